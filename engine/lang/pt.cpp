// Parse cells: constructors, copy, release and the debug print.
#include "engine/lang/pt.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "ruv/ruv.h"
#include "engine/lang/symtab.h"

namespace {

// Makes, copies, frees and prints the cells that statements, arguments and results are built from.
// The constructors go through new_cell and releases through pt_freenode, and these two keep
// live_cells in step, so a cell freed another way would leave the count wrong. Trees are walked
// along cdr by iteration and into car by recursion. When memory runs out, what was half built is
// freed before std::bad_alloc goes on to the caller.
long live_cells = 0;

[[noreturn]] void out_of_memory() { throw std::bad_alloc(); }

char *copy_text(const char *text) {
    if (!text) text = "";
    size_t n = std::strlen(text);
    char *s = static_cast<char *>(std::malloc(n + 1));
    if (!s) out_of_memory();
    std::memcpy(s, text, n + 1);
    return s;
}

PtCell *new_cell(int type, const char *text) {
    PtCell *c = static_cast<PtCell *>(std::calloc(1, sizeof(PtCell)));
    if (!c) out_of_memory();
    // Counted before the text is copied, because pt_freenode in the handler below takes one off
    // again. The calloc above leaves the pointers null, so that early release has nothing wrong to
    // free.
    ++live_cells;
    c->type = type;
    try {
        c->text = copy_text(text);
    } catch (...) {
        pt_freenode(c);
        throw;
    }
    return c;
}

// A cell's invoked name copied in; the cell is freed when memory runs out.
void set_invoked_as(PtCell *c, const char *invoked_as) {
    try {
        c->invoked_as = copy_text(invoked_as);
    } catch (...) {
        pt_freenode(c);
        throw;
    }
}

// Copies one cell's own fields; car and cdr are left to the caller.
PtCell *copy_node(const PtCell *c) {
    PtCell *n = new_cell(c->type, c->text);
    n->value = c->value;
    n->ivalue = c->ivalue;
    n->entry = c->entry;
    if (c->invoked_as) set_invoked_as(n, c->invoked_as);
    return n;
}

}  // namespace

int pt_truncate(double x) {
    if (std::isnan(x)) return 0;
    // The limits are tested before the cast, since converting a double outside the int range is
    // undefined in C++. Inside it the fraction is dropped: -2.7 gives -2.
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(x);
}

int round_to_int(double x) {
    if (std::isnan(x)) return 0;
    if (x < -2147483647.0) return -2147483647;
    if (x > 2147483647.0) return 2147483647;
    // Rounding works on the magnitude, so halves go away from zero on both sides: 2.5 gives 3 and
    // -2.5 gives -3.
    double r = x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5);
    return static_cast<int>(r);
}

PtCell *pt_new_num(const char *text) {
    PtCell *c = new_cell(NUM_NODE, text);
    // strtod reads the longest numeric prefix and gives 0 when there is none; the cell's text
    // keeps the whole string.
    c->value = std::strtod(c->text, nullptr);
    c->ivalue = pt_truncate(c->value);
    return c;
}

PtCell *pt_new_d(double x) {
    char buf[64];
    // "%g" keeps six significant digits: 1234567 gets the text "1.23457e+06", while value stays
    // exact. Calculations must read value, not the text.
    std::snprintf(buf, sizeof buf, "%g", x);
    PtCell *c = new_cell(NUM_NODE, buf);
    c->value = x;
    c->ivalue = pt_truncate(x);
    return c;
}

PtCell *pt_new_i(int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", n);
    PtCell *c = new_cell(NUM_NODE, buf);
    c->value = n;
    c->ivalue = n;
    return c;
}

PtCell *pt_new_sym(const char *text) { return new_cell(SYM_NODE, text); }

PtCell *pt_new_expr(int node) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "<-EXP %d->", node);
    PtCell *c = new_cell(EXPR_NODE, buf);
    c->value = node;
    c->ivalue = node;
    return c;
}

PtCell *pt_new_curve(int index, const char *label) {
    PtCell *c = new_cell(CURVE_NODE, label);
    c->value = index;
    c->ivalue = index;
    return c;
}

PtCell *pt_new_cons(PtCell *car, PtCell *cdr) {
    PtCell *c;
    // Both trees belong to this call from the start, so the caller must not free them after a
    // throw.
    try {
        c = new_cell(CONS_NODE, "<-LIST->");
    } catch (...) {
        pt_freetree(car);
        pt_freetree(cdr);
        throw;
    }
    c->car = car;
    c->cdr = cdr;
    return c;
}

PtCell *pt_new_func(SymTabEntry *entry, const char *invoked_as) {
    if (!entry) FatalMsg("(pt_new_func) -- a function cell needs a symbol table entry.");
    PtCell *c = new_cell(FUNC_NODE, entry->name);
    c->entry = entry;
    if (invoked_as) set_invoked_as(c, invoked_as);
    return c;
}

void pt_set_text(PtCell *cell, const char *text) {
    // The copy is made before the old text is freed, so text may point into the cell's own text,
    // and a failed copy leaves the cell unchanged.
    char *s = copy_text(text);
    std::free(cell->text);
    cell->text = s;
}

// Cars are copied by recursion (their depth is the nesting of the
// statement), cdr chains by iteration (their length is an argument count).
PtCell *pt_copy(const PtCell *tree) {
    PtCell *head = nullptr;
    PtCell **tail = &head;
    try {
        for (const PtCell *c = tree; c; c = c->type == CONS_NODE ? c->cdr : nullptr) {
            PtCell *n = copy_node(c);
            *tail = n;
            // The new cell is already linked to head before its car is copied. If that nested copy
            // throws, freeing head also frees this cell, whose cdr is still null and ends the
            // chain.
            tail = &n->cdr;
            if (c->type == CONS_NODE) n->car = pt_copy(c->car);
        }
    } catch (...) {
        // A copy that runs out of memory half made is freed.
        pt_freetree(head);
        throw;
    }
    return head;
}

void pt_freenode(PtCell *cell) {
    if (!cell) return;
    std::free(cell->text);
    std::free(cell->invoked_as);
    // The strings must be freed first, as this wipes the pointers to them.
    std::memset(cell, 0, sizeof *cell);
    std::free(cell);
    --live_cells;
}

PtCell *pt_freetree(PtCell *tree) {
    while (tree) {
        // The cdr is read before the cell is released. A cell may hang in one place only; one
        // shared by two parents would be freed twice.
        PtCell *next = tree->type == CONS_NODE ? tree->cdr : nullptr;
        if (tree->type == CONS_NODE) pt_freetree(tree->car);
        pt_freenode(tree);
        tree = next;
    }
    return nullptr;
}

void pt_print(const PtCell *tree) {
    if (!tree) {
        std::fputs("NULL", stdout);
        return;
    }
    switch (tree->type) {
    case NUM_NODE:
        std::printf("[NUM %g]", tree->value);
        break;
    case SYM_NODE:
        std::printf("[SYM %s]", tree->text);
        break;
    case CONS_NODE: {
        // (car.(car.(car.cdr))): the cdr chain by iteration.
        int open = 0;
        // A list of 1 and 2 prints as "([NUM 1].([NUM 2].NULL))": one parenthesis opens per list
        // cell, and all close after the final cdr.
        const PtCell *c = tree;
        for (; c && c->type == CONS_NODE; c = c->cdr, ++open) {
            std::fputs("(", stdout);
            pt_print(c->car);
            std::fputs(".", stdout);
        }
        pt_print(c);
        while (open-- > 0) std::fputs(")", stdout);
        break;
    }
    case FUNC_NODE: {
        const char *name = tree->entry ? tree->entry->name : nullptr;
        std::fputs("[FUNC", stdout);
        if (name)
            std::printf(" %s", name);
        else
            std::fputs(" anonymous function", stdout);
        if (tree->invoked_as && (!name || std::strcmp(name, tree->invoked_as) != 0))
            std::printf(" invoked as %s", tree->invoked_as);
        std::fputs("]", stdout);
        break;
    }
    default:
        std::printf("[NODETYPE-%d]", tree->type);
        break;
    }
}

long pt_live_cells() { return live_cells; }
