// Parse cells: the one value record of the command language.  A statement
// is parsed into a tree of cells, every argument a handler receives is a
// cell tree, and every value a handler returns is one.
//
// A call is a list cell whose car is a function cell and whose cdr lists the
// argument cells; a list value {a b c} is a call of the internal symbol List.
// A tree owns everything below it (cars, cdrs, invoked-as names), never the
// symbol-table entries its function cells point to.  Whoever receives a tree
// frees it with pt_freetree.
#ifndef KVX_ENGINE_PT_H
#define KVX_ENGINE_PT_H

struct SymTabEntry;

enum PtCellType {
    NUM_NODE = 1,    // a number
    SYM_NODE = 2,    // a name, word or quoted string
    CONS_NODE = 3,   // list cell: car an element, cdr the rest of the list
    FUNC_NODE = 4,   // a symbol-table entry and the name it was invoked as
    EXPR_NODE = 5,   // index of a defvar expression node
    CURVE_NODE = 6,  // index of a curve
};

struct PtCell {
    int type;            // PtCellType; never 0 in a live cell
    char *text;          // owned, never null: the symbol or number text,
                         // "<-LIST->", "<-EXP %d->" or the curve label
    double value;        // a number's value
    int ivalue;          // integer view: the truncated or rounded number, a
                         // keyword id, an expression node or curve index
    PtCell *car;         // CONS_NODE
    PtCell *cdr;         // CONS_NODE
    SymTabEntry *entry;  // FUNC_NODE, not owned
    char *invoked_as;    // FUNC_NODE: owned copy, or none for the entry's name
};

// Constructors.  A cell that finds no memory throws std::bad_alloc; the
// cells a constructor is given are its own whatever happens (freed then).
PtCell *pt_new_num(const char *text);      // value read from the text
PtCell *pt_new_d(double x);                // text "%g"
PtCell *pt_new_i(int n);                   // text "%d"
PtCell *pt_new_sym(const char *text);
PtCell *pt_new_expr(int node);             // text "<-EXP %d->"
PtCell *pt_new_curve(int index, const char *label);
PtCell *pt_new_cons(PtCell *car, PtCell *cdr);
PtCell *pt_new_func(SymTabEntry *entry, const char *invoked_as);

// Deep copy of any tree (none gives none).
PtCell *pt_copy(const PtCell *tree);
// Frees one cell and what it owns directly (not its car or cdr).
void pt_freenode(PtCell *cell);
// Frees a whole tree; returns none, so that `t = pt_freetree(t)` clears t.
PtCell *pt_freetree(PtCell *tree);
// What make() gives, tree freed when it throws (memory ran out): the cells
// a constructor is to take, held while what else it needs is made.
template <typename Make>
auto pt_holding(PtCell *tree, Make make) -> decltype(make()) {
    try {
        return make();
    } catch (...) {
        pt_freetree(tree);
        throw;
    }
}
// Writes the tree to standard output without a newline ("NULL", "[NUM %g]",
// "[SYM %s]", "(car.cdr)", "[FUNC name invoked as x]", "[NODETYPE-%d]").
void pt_print(const PtCell *tree);

// Replaces a cell's text with a copy of the given one.
void pt_set_text(PtCell *cell, const char *text);
// The nearest integer, halves away from zero, clamped to +-2147483647.
int round_to_int(double x);
// x truncated toward zero, clamped to the int range; 0 for NaN.
int pt_truncate(double x);

// Cells alive now: made and not yet freed.  Tests use it to prove that a
// run of statements gives back every cell it made.
long pt_live_cells();

#endif
