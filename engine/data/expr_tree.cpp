// Expression trees: the per-statement pools, the builders the command
// handlers call, deep copy and free, the source-form printer and the texts
// that name a tree or a leaf.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/mwd_util.h"
#include "engine/shell/messages.h"
#include "engine/shell/util.h"

namespace {

// Trees are built in fixed pools, so construction needs no allocation for nodes or leaf records. A
// reference is one int: node slot i is i + 1, leaf slot i is ~i, and 0 means no operand. The first
// node is therefore 1 and the first leaf -1. Nodes hold pointers into these arrays, so a slot must
// not move or be reused while a tree still refers to it.
ExpNode node_pool[EXPR_POOL_SIZE];
ExpLeaf leaf_pool[EXPR_POOL_SIZE];
int nodes_used = 0;
int leaves_used = 0;
// Raised by the first full-pool or full-node report and lowered only by expr_pools_reset, so one
// statement prints the message once however many builders fail after it.
int parse_failed = 0;
int last_node = 0;   // reference of the node built last

// The evaluation context.
std::string eval_text;
// Nothing here lowers this again: after the outermost evaluation ends, eval_text still holds its
// expression until the next outermost expr_eval_enter replaces it.
bool eval_text_set = false;

// Releases what a pool leaf owns but not the leaf itself, which is an array slot.
void free_leaf_value(ExpLeaf *leaf)
{
    // The typed numbers go before the ownership test because a single float held in place has
    // owned 0 and may still carry a typed array; testing first would leak it.
    std::free(leaf->typed);
    leaf->typed = nullptr;
    if (!leaf->owned || !leaf->value.ptr)
        return;
    if (leaf->type == EXPR_LEAF_STRINGS) {
        char **list = static_cast<char **>(leaf->value.ptr);
        for (int i = 0; i < leaf->len; i++)
            std::free(list[i]);
    } else if (leaf->type == EXPR_LEAF_NODE) {
        // A pool leaf's node is a byte copy whose operands stay in the pools.
        std::free(leaf->value.ptr);
        leaf->value.ptr = nullptr;
        return;
    }
    std::free(leaf->value.ptr);
    leaf->value.ptr = nullptr;
}

// The next leaf of the pool, or none after the "too many terms" report.
ExpLeaf *next_leaf(int *ref)
{
    // The reference is 0 on failure, and the leaf builders pass it straight back. append_operand
    // then skips it as an absent operand.
    if (leaves_used >= EXPR_POOL_SIZE) {
        *ref = exptree_parse_error(101);
        return nullptr;
    }
    ExpLeaf *leaf = &leaf_pool[leaves_used];
    // A slot starts zeroed, so until the builder fills it in, its pointers are null and
    // free_leaf_value finds nothing to release. The slot counts as used as soon as this function
    // returns.
    std::memset(leaf, 0, sizeof *leaf);
    *ref = ~leaves_used;
    leaves_used++;
    return leaf;
}

// Appends an operand reference to a node: false after the report when the
// node or the pools have no room.
bool append_operand(ExpNode *node, int ref)
{
    // Absent operands take no slot, so later ones move down: the references {0, -1} put the first
    // pool leaf in leaves[0]. Leaves and child nodes also go into separate arrays, each keeping
    // its own order but not the order between the two kinds.
    if (ref == 0)
        return true;
    if (ref < 0) {
        ExpLeaf *leaf = exptree_leaf(ref);
        if (!leaf)
            return true;
        if (node->nleaves >= EXPR_MAX_LEAVES) {
            exptree_parse_error(101);
            return false;
        }
        // The pointer is stored, not a copy, so the same pool leaf may hang under several nodes.
        // That is harmless because expr_pools_reset releases values by walking the pool and not
        // the trees.
        node->leaves[node->nleaves++] = leaf;
        return true;
    }
    ExpNode *child = exptree_node(ref);
    if (!child)
        return true;
    if (node->nchildren >= EXPR_MAX_CHILDREN) {
        exptree_parse_error(101);
        return false;
    }
    node->children[node->nchildren++] = child;
    return true;
}

// The accepted numbers are 1 to 59 without 22 and 24. Type 0, which a zeroed node has, is refused.
// Widen this test when a type is added, since describe relies on it as well as the builders.
bool known_type(int type) { return type >= 1 && type <= 59 && type != 22 && type != 24; }

// A new node of the pool with its operands, or 0.
int build_node(int type, const int *refs, int count)
{
    if (nodes_used >= EXPR_POOL_SIZE)
        return exptree_parse_error(101);
    ExpNode *node = &node_pool[nodes_used];
    std::memset(node, 0, sizeof *node);
    node->type = type;
    // The slot is claimed only after every operand fits. On failure nodes_used and last_node are
    // unchanged, and the next build clears and reuses the same slot; leaves already made stay in
    // their pool until the reset.
    for (int i = 0; i < count; i++)
        if (!append_operand(node, refs[i]))
            return 0;
    nodes_used++;
    last_node = nodes_used;
    return nodes_used;
}

// Both the id and the value type must agree before value.ptr is read as a node. The walkers in
// this file accept the null this gives for any other leaf, so they can pass the result on
// unchecked.
const ExpNode *leaf_tree(const ExpLeaf *leaf)
{
    if (!leaf || leaf->id != LEAF_TREE || leaf->type != EXPR_LEAF_NODE)
        return nullptr;
    return static_cast<const ExpNode *>(leaf->value.ptr);
}

// The "ix=..." family and the ranges leaf end with the block and group.
std::string block_group(const int *v, int len)
{
    std::string s;
    // A negative number means the user gave none, and each of the two is tested alone: {-1, 2}
    // gives ", group=2".
    if (len > 0 && v[0] >= 0)
        s += str_printf(", block=%d", v[0]);
    if (len > 1 && v[1] >= 0)
        s += str_printf(", group=%d", v[1]);
    return s;
}

// Values 0 and 1 are the block and group, and the index starts at value 2. With five values {1,
// -1, 4, 9, 2}, an LEAF_IX leaf reads "ix={4,9,2}, block=1"; with three or four only value 2 is
// shown. The axis lookup needs LEAF_IX, LEAF_IY and LEAF_IZ to be consecutive and in that order.
std::string index_slice(const ExpLeaf *leaf)
{
    static const char *const axes[3] = {"ix", "iy", "iz"};
    const char *axis = axes[leaf->id - LEAF_IX];
    const int *v = leaf_ints(leaf);
    int n = leaf->type == EXPR_LEAF_INT ? leaf->len : 0;
    std::string s;
    if (n >= 5)
        s = str_printf("%s={%d,%d,%d}", axis, v[2], v[3], v[4]);
    else if (n >= 3)
        s = str_printf("%s=%d", axis, v[2]);
    else
        s = str_printf("%s=", axis);
    return s + block_group(v, n);
}

// Printed form (print true) or label text of a leaf; false when the id has
// none.
bool leaf_text(const ExpLeaf *leaf, bool print, std::string &s, std::vector<std::string> *frags);

void print_tree(const ExpNode *node, std::vector<std::string> &out);

// A tree leaf is printed by recursion into the same fragment list; other leaves add at most one
// fragment. Leaves with empty text add none, so the separators print_tree writes around them
// remain.
void print_leaf(const ExpLeaf *leaf, std::vector<std::string> &out)
{
    if (!leaf)
        return;
    if (leaf->id == LEAF_TREE) {
        print_tree(leaf_tree(leaf), out);
        return;
    }
    std::string s;
    if (leaf_text(leaf, true, s, nullptr) && !s.empty())
        out.push_back(s);
}

// Value k of a float leaf as the printed form ("%f") and the label ("%g")
// write it where that reads back as the number the user gave (the typed
// double the leaf keeps, else its float), else with the digits that do.
std::string leaf_number(const ExpLeaf *leaf, int k, bool print)
{
    // typed runs parallel to the float values, so the same k indexes both and must be below the
    // leaf's len.
    if (leaf->typed)
        return exact_number(leaf->typed[k], !print);
    const float f = leaf_floats(leaf)[k];
    return print ? command_number(f) : world_number(f, 0, true);
}

// Serves two callers: print_leaf asks for the source form and exptree_leaf_string for a label. The
// flag changes how floats are written and whether the ids without a label succeed. LEAF_TREE has
// no case because both callers deal with it before coming here.
bool leaf_text(const ExpLeaf *leaf, bool print, std::string &s, std::vector<std::string> *)
{
    s.clear();
    int n = leaf->len;
    switch (leaf->id) {
    case LEAF_NAME:
        s = leaf->type == EXPR_LEAF_STRING && leaf->value.ptr ? static_cast<const char *>(leaf->value.ptr) : "";
        return true;
    case LEAF_MATLIST: {
        const int *v = leaf_ints(leaf);
        // Only whole triples are written: seven values give two triples and the seventh is left
        // out.
        for (int i = 0; i + 2 < n; i += 3)
            s += str_printf(" %d:%d:%d", v[i], v[i + 1], v[i + 2]);
        return true;
    }
    case LEAF_IX: case LEAF_IY: case LEAF_IZ:
        s = index_slice(leaf);
        return true;
    case LEAF_XX: case LEAF_YY: case LEAF_ZZ:
    case LEAF_PX: case LEAF_PY: case LEAF_PZ: {
        static const char *const names[6] = {"xx", "yy", "zz", "px", "py", "pz"};
        // The names are indexed by distance from LEAF_XX, so the six ids must stay consecutive in
        // the order of the table.
        s = std::string(names[leaf->id - LEAF_XX]) + "=" + leaf_number(leaf, 0, print);
        return true;
    }
    case LEAF_FLOATS:
        if (leaf->type == EXPR_LEAF_INT) {
            const int *v = leaf_ints(leaf);
            for (int i = 0; i < n; i++)
                s += str_printf(" %d", v[i]);
        } else {
            for (int i = 0; i + 2 < n; i += 3)
                for (int k = i; k < i + 3; k++)
                    s += " " + leaf_number(leaf, k, print);
        }
        return true;
    case LEAF_VALUES: case LEAF_COMPONENT: case LEAF_CLIP_PLANE: case LEAF_CLIP_DIST:
        // True with empty text makes print_leaf add nothing, while false makes exptree_leaf_string
        // return null.
        return print;   // printed as nothing; no label text
    case LEAF_STRINGLIST: {
        char *const *list = static_cast<char *const *>(leaf->value.ptr);
        for (int i = 0; list && i < n; i++)
            s += list[i] ? list[i] : "";
        return true;
    }
    case LEAF_REFLECT: case LEAF_SYMMETRY: {
        const int *v = leaf_ints(leaf);
        for (int i = 0; i < n; i++)
            s += str_printf(" %d", v[i]);
        return true;
    }
    case LEAF_MATSPEC: {
        const int *v = leaf_ints(leaf);
        if (n >= 6)
            s = str_printf("%d:%d:%d, %d:%d:%d", v[0], v[1], v[2], v[3], v[4], v[5]);
        return true;
    }
    case LEAF_BLOCK:
        s = str_printf("block=%d", leaf_ints(leaf)[0]);
        return true;
    case LEAF_GROUP:
        s = str_printf("group=%d", leaf_ints(leaf)[0]);
        return true;
    case LEAF_RANGES: {
        const int *v = leaf_ints(leaf);
        // The first two values are the block and group, so the triples start at 2: {3, -1, 1, 5,
        // 2} gives " 1:5:2, block=3".
        for (int i = 2; i + 2 < n; i += 3)
            s += str_printf(" %d:%d:%d", v[i], v[i + 1], v[i + 2]);
        s += block_group(v, n);
        return true;
    }
    default:
        return false;
    }
}

// Null when the node has fewer operands, so callers can ask for a fixed slot of a node built with
// too few. The index must not be negative.
const ExpLeaf *L(const ExpNode *n, int i) { return i < n->nleaves ? n->leaves[i] : nullptr; }
const ExpNode *C(const ExpNode *n, int i) { return i < n->nchildren ? n->children[i] : nullptr; }

// A constant's "%g", or the digits that give the number typed back.
std::string constant_text(const ExpLeaf *leaf)
{
    // Prefers the typed double because the float has lost digits: 0.1 is stored as a float near
    // 0.10000000149.
    return leaf->typed ? exact_number(leaf->typed[0], true) : str_printf("%g", leaf_floats(leaf)[0]);
}

// Counts the print_tree calls now open, across expanded definitions as well as operands. Only the
// EXP_VAR case tests it.
int print_depth = 0;
std::vector<const ExpNode *> defs_printed;  // definitions being printed, outermost first

// Definitions that refer to others are printed with the others' trees in
// their place.  Definitions that reuse one another (d1 is d0+d0, d2 is
// d1+d1, ...) would double the text with each one: past this many
// fragments the references print as names.
constexpr size_t PRINT_FRAGMENTS_MAX = 4096;

// Any type not listed falls to "newpointvar", so a type added to the matching case group in
// print_tree needs its own line here.
const char *two_operand_name(int type)
{
    switch (type) {
    case EXP_INSEL: return "insel";
    case EXP_OSLICE: return "oslice";
    case EXP_ASLICE: return "aslice";
    case EXP_REFLECT: return "reflect";
    case EXP_MATSEL: return "matsel";
    case EXP_GSLICE: return "gslice";
    case EXP_SEGMENT: return "segment";
    case EXP_REMAP: return "remap";
    case EXP_RESRAD: return "resrad";
    case EXP_DOT: return "dot";
    case EXP_DISPCOORD: return "dispcoord";
    case EXP_MATVF: return "matvf";
    case EXP_COMP: return "comp";
    default: return "newpointvar";
    }
}

// Appends the source form in reading order. Arithmetic and parentheses recurse through child
// nodes, while functions and mesh operators recurse through tree leaves by way of print_leaf.
// Fragments carry their own blanks, so 1 + 2 joins to " 1 +  2" with a double blank;
// expr_eval_enter squeezes these for its messages.
void print_tree(const ExpNode *node, std::vector<std::string> &out)
{
    if (!node)
        return;
    print_depth++;
    char op[8];
    switch (node->type) {
    case EXP_VAR: {
        const ExpLeaf *leaf = L(node, 0);
        const char *name = leaf && leaf->type == EXPR_LEAF_STRING ? static_cast<const char *>(leaf->value.ptr) : "";
        const ExpNode *def = defvar_lookup(name);
        // A defvar that refers to itself, directly or not, prints its name
        // where it comes back.
        const bool again = std::find(defs_printed.begin(), defs_printed.end(), def) != defs_printed.end();
        // A reference is expanded only if it has a definition that is not already open, with depth
        // and fragment room left. Otherwise the name is printed, which ends the recursion. The
        // fragment count is tested only at references, so an expansion begun just below the limit
        // can still finish past it.
        if (def && !again && print_depth < EXPR_EVAL_DEPTH_MAX && out.size() < PRINT_FRAGMENTS_MAX) {
            // The list works as a stack, so only a definition nested inside itself is cut short.
            // In d0+d0 the first expansion is popped before the second begins, and both print in
            // full.
            defs_printed.push_back(def);
            print_tree(def, out);
            defs_printed.pop_back();
        } else {
            out.push_back(str_printf(" readvar(%s)", name));
        }
        break;
    }
    case EXP_FLOAT:
        if (L(node, 0))
            out.push_back(" " + constant_text(L(node, 0)));
        break;
    case EXP_INT:
        if (L(node, 0))
            out.push_back(str_printf(" %i", leaf_ints(L(node, 0))[0]));
        break;
    case EXP_ADD: case EXP_SUB: case EXP_MUL: case EXP_DIV: case EXP_POW:
        exptree_opname(node->type, op);
        // No parentheses are added around operands: grouping written by the user is an EXP_PAREN
        // node of its own and prints itself.
        print_tree(C(node, 0), out);
        out.push_back(str_printf(" %s ", op));
        print_tree(C(node, 1), out);
        break;
    case EXP_PLUS: case EXP_MINUS:
        exptree_opname(node->type, op);
        out.push_back(str_printf(" %s (", op));
        print_tree(C(node, 0), out);
        out.push_back(")");
        break;
    case EXP_PAREN:
        out.push_back("(");
        print_tree(C(node, 0), out);
        out.push_back(")");
        break;
    case EXP_ABS: case EXP_SQRT: case EXP_LN: case EXP_LOG:
    case EXP_GRAD: case EXP_DIVERGENCE: case EXP_CURL: case EXP_POTEN: case EXP_MAG:
        exptree_opname(node->type, op);
        out.push_back(str_printf(" %s(", op));
        print_leaf(L(node, 0), out);
        out.push_back(")");
        break;
    case EXP_INSEL: case EXP_OSLICE: case EXP_ASLICE: case EXP_REFLECT: case EXP_MATSEL:
    case EXP_GSLICE: case EXP_SEGMENT: case EXP_REMAP: case EXP_RESRAD: case EXP_DOT: case EXP_DISPCOORD:
    case EXP_MATVF: case EXP_COMP: case EXP_NEWPOINTVAR:
        // name(L0,L1): the data operand, then a parameter or second operand.
        out.push_back(str_printf(" %s(", two_operand_name(node->type)));
        print_leaf(L(node, 0), out);
        out.push_back(",");
        print_leaf(L(node, 1), out);
        out.push_back(")");
        break;
    case EXP_FUNCALL: case EXP_REFLECTP: case EXP_CLIPP: case EXP_SYMMETRY:
        out.push_back(str_printf(" %s(", node->name));
        for (int i = 0; i < node->nleaves; i++) {
            if (i > 0)
                out.push_back(",");
            print_leaf(node->leaves[i], out);
        }
        out.push_back(")");
        break;
    case EXP_COMPOSITE:
        out.push_back(" {");
        for (int i = 0; i < node->nleaves; i++) {
            if (i > 0)
                out.push_back(",");
            print_leaf(node->leaves[i], out);
        }
        out.push_back("}");
        break;
    case EXP_COORD0: case EXP_COORD1: case EXP_COORD2:
        // The digit is the distance from EXP_COORD0, so the three coordinate types must be
        // consecutive.
        out.push_back(str_printf(" coord%d(", node->type - EXP_COORD0));
        print_leaf(L(node, 0), out);
        out.push_back(")");
        break;
    case EXP_SPECMF: case EXP_SPECMF_TRUE: case EXP_SPECMF_FALSE:
        out.push_back(" specmf(");
        print_leaf(L(node, 0), out);
        out.push_back(",");
        print_leaf(L(node, 1), out);
        out.push_back(node->type == EXP_SPECMF ? ")" : node->type == EXP_SPECMF_TRUE ? ",true)" : ",false)");
        break;
    case EXP_ADDVF: {
        out.push_back(" addvf(");
        print_leaf(L(node, 0), out);
        const ExpLeaf *p = L(node, 1);
        float v0 = 0, v1 = 0;
        // Both numbers come from one float leaf; without at least two floats they print as zeros.
        // The first is cut to a whole number, so {2, 1.5} gives ",2,1.500000)".
        if (p && p->type == EXPR_LEAF_FLOAT && p->len >= 2) {
            v0 = leaf_floats(p)[0];
            v1 = leaf_floats(p)[1];
        }
        out.push_back(str_printf(",%d,%f)", static_cast<int>(v0), v1));
        break;
    }
    case EXP_CONST_NODAL: case EXP_CONST_ZONAL:
        out.push_back(" const(");
        print_leaf(L(node, 0), out);
        out.push_back(",");
        print_leaf(L(node, 1), out);
        out.push_back(node->type == EXP_CONST_NODAL ? ",nodal)" : ",zonal)");
        break;
    case EXP_NEWPOINTMESH:
        out.push_back(" newpointmesh(");
        print_leaf(L(node, 0), out);
        out.push_back(")");
        break;
    default:
        break;   // makereg, point2ucd and the trigonometric functions print nothing
    }
    // Cases leave the switch by break so that this line is reached. A return inside a case would
    // leave the counter raised for later prints too, until definitions stopped expanding and
    // printed as names.
    print_depth--;
}

char *describe(const ExpNode *node, const char *fallback, int mode, int depth);

char *describe_operand(const ExpNode *node, const char *fallback, int mode, int depth)
{
    return describe(leaf_tree(L(node, 0)), fallback, mode, depth + 1);
}

// Finds a short name by going down the first operand of mesh operators until it meets a variable,
// a constant or a type with a fixed answer. The result is a heap string on each path, and the
// caller frees it. Past depth 64, or without a node, the answer is the fallback.
char *describe(const ExpNode *node, const char *fallback, int mode, int depth)
{
    if (!node || depth > 64)
        return mwd_strdup(fallback ? fallback : "");
    int t = node->type;
    switch (t) {
    case EXP_VAR: {
        const ExpLeaf *leaf = L(node, 0);
        // The variable's own name is the answer; its definition is not looked up, unlike in
        // print_tree and varnames.
        return mwd_strdup(leaf && leaf->type == EXPR_LEAF_STRING ? static_cast<const char *>(leaf->value.ptr) : "");
    }
    case EXP_FLOAT:
        return mwd_strdup(L(node, 0) ? constant_text(L(node, 0)).c_str() : "0");
    case EXP_INT:
        return mwd_strdup(str_printf("%i", L(node, 0) ? leaf_ints(L(node, 0))[0] : 0).c_str());
    case EXP_OSLICE:
        // Only mode 1 adds the slice itself: operand "p" with slice values {-1, -1, 3} on LEAF_IX
        // gives "p, ix=3". In other modes the slice is passed over like the remaining mesh
        // operators.
        if (mode == 1) {
            char *d = describe_operand(node, fallback, mode, depth);
            const char *first = d && *d ? d : (fallback ? fallback : "");
            char *label = L(node, 1) ? exptree_leaf_string(L(node, 1)) : nullptr;
            std::string s = str_printf("%s, %s", first, label ? label : "");
            // first may point into d, so d can be freed only once the text has been formatted into
            // s.
            std::free(d);
            std::free(label);
            return mwd_strdup(s.c_str());
        }
        return describe_operand(node, fallback, mode, depth);
    case EXP_INSEL: case EXP_ASLICE: case EXP_REFLECT: case EXP_REMAP: case EXP_MATSEL:
    case EXP_GSLICE: case EXP_COORD0: case EXP_COORD1: case EXP_COORD2: case EXP_DISPCOORD:
    case EXP_SEGMENT: case EXP_COMP:
        return describe_operand(node, fallback, mode, depth);
    case EXP_MAKEREG:
        return mwd_strdup("regular_mesh");
    case EXP_PAREN: {
        char *d = describe(C(node, 0), fallback, mode, depth + 1);
        std::string s = str_printf("(%s)", d ? d : "");
        std::free(d);
        return mwd_strdup(s.c_str());
    }
    default:
        // Arithmetic and functions have no short name. Mode 0 reports that as an empty string,
        // which expr_eval_enter takes as its cue to use the source form; other modes give the
        // fallback.
        if (!known_type(t) || t == EXP_POINT2UCD)
            return mwd_strdup(fallback ? fallback : "");
        return mwd_strdup(mode == 0 ? "" : (fallback ? fallback : ""));
    }
}

// The node's own type is compared before the switch, so a search for EXP_VAR or EXP_FLOAT succeeds
// even though those nodes end the walk. Definitions behind variables are not opened, and nodes
// outside the arithmetic group are followed only through their first leaf.
int has_type(const ExpNode *node, int type, int depth)
{
    if (!node || depth > 64)
        return 0;
    if (node->type == type)
        return 1;
    switch (node->type) {
    case EXP_VAR: case EXP_FLOAT:
        return 0;
    case EXP_ADD: case EXP_SUB: case EXP_MUL: case EXP_DIV: case EXP_POW:
        return has_type(C(node, 0), type, depth + 1) || has_type(C(node, 1), type, depth + 1);
    case EXP_PLUS: case EXP_MINUS: case EXP_PAREN:
        return has_type(C(node, 0), type, depth + 1);
    default:
        return has_type(leaf_tree(L(node, 0)), type, depth + 1);
    }
}

// Entries already counted in the list take part in the duplicate test, so one list can gather
// names over several trees. Added names are heap copies that belong to the list's owner. The
// walkers go on after -1, so names beyond max are left out.
int add_unique_name(const char *name, char **list, int *count, int max)
{
    if (!name || !*name)
        return 0;
    for (int i = 0; i < *count; i++)
        if (list[i] && std::strcmp(list[i], name) == 0)
            return 0;
    if (*count >= max)
        return -1;
    list[(*count)++] = mwd_strdup(name);
    return 0;
}

void varnames(const ExpNode *node, char **list, int *count, int max, int depth);

// The definitions whose names one walk has taken already, with the depth
// it took them at: a definition reached again no shallower adds no name,
// and the walk stays as long as the definitions it reaches, however often
// they reuse one another.
std::vector<std::pair<const ExpNode *, int>> names_taken;

// A leaf can give names in three ways: as a name, as a list of names, or as a tree to be walked.
// Numeric leaves add nothing.
void leaf_varnames(const ExpLeaf *leaf, char **list, int *count, int max, int depth)
{
    if (!leaf)
        return;
    if (leaf->id == LEAF_NAME && leaf->type == EXPR_LEAF_STRING)
        add_unique_name(static_cast<const char *>(leaf->value.ptr), list, count, max);
    else if (leaf->id == LEAF_STRINGLIST && leaf->type == EXPR_LEAF_STRINGS) {
        char *const *names = static_cast<char *const *>(leaf->value.ptr);
        for (int i = 0; names && i < leaf->len; i++)
            add_unique_name(names[i], list, count, max);
    } else if (leaf->id == LEAF_TREE)
        varnames(leaf_tree(leaf), list, count, max, depth + 1);
}

// Gathers the variables a tree finally reads. A name with a definition is replaced by the names
// inside that definition and is not listed itself; a name without one is listed as it stands.
void varnames(const ExpNode *node, char **list, int *count, int max, int depth)
{
    if (!node || depth > EXPR_EVAL_DEPTH_MAX)
        return;
    switch (node->type) {
    case EXP_VAR: {
        const ExpLeaf *leaf = L(node, 0);
        const char *name = leaf && leaf->type == EXPR_LEAF_STRING ? static_cast<const char *>(leaf->value.ptr) : nullptr;
        const ExpNode *def = name ? defvar_lookup(name) : nullptr;
        if (def) {
            // A definition taken at depth 3 is skipped when met at depth 5 but walked again at
            // depth 1, because the shallower start may reach parts the depth limit cut off before.
            for (const auto &taken : names_taken)
                if (taken.first == def && taken.second <= depth)
                    return;
            // Recorded before the recursion, so a definition that refers to itself meets its own
            // entry at a greater depth and stops.
            names_taken.emplace_back(def, depth);
            varnames(def, list, count, max, depth + 1);
        } else
            add_unique_name(name, list, count, max);
        break;
    }
    case EXP_ADD: case EXP_SUB: case EXP_MUL: case EXP_DIV: case EXP_POW:
        varnames(C(node, 0), list, count, max, depth + 1);
        varnames(C(node, 1), list, count, max, depth + 1);
        break;
    case EXP_PLUS: case EXP_MINUS: case EXP_PAREN:
        varnames(C(node, 0), list, count, max, depth + 1);
        break;
    case EXP_ABS: case EXP_SQRT: case EXP_LN: case EXP_LOG: case EXP_COORD0: case EXP_COORD1:
    case EXP_COORD2: case EXP_COMP:
        leaf_varnames(L(node, 0), list, count, max, depth);
        break;
    case EXP_INSEL: case EXP_OSLICE: case EXP_ASLICE: case EXP_REFLECT: case EXP_MATSEL:
    case EXP_GSLICE: case EXP_SEGMENT: case EXP_REMAP: case EXP_RESRAD:
        leaf_varnames(L(node, 0), list, count, max, depth);
        leaf_varnames(L(node, 1), list, count, max, depth);
        break;
    default:
        // Every other node (functions, vector operators, composites, mesh
        // operators) reads the variables of each of its operand leaves.
        for (int i = 0; i < node->nleaves; i++)
            leaf_varnames(node->leaves[i], list, count, max, depth);
        break;
    }
}

}  // namespace

// Ends the life of every reference and pool pointer handed out so far. A tree that must outlast
// this call has to be copied with exptree_dup first, including trees inside node leaves, whose
// operands still lie in the pools. Values are freed before the slots are cleared, since clearing
// loses the pointers.
void expr_pools_reset(void)
{
    for (int i = 0; i < leaves_used; i++) {
        free_leaf_value(&leaf_pool[i]);
        std::memset(&leaf_pool[i], 0, sizeof leaf_pool[i]);
    }
    for (int i = 0; i < nodes_used; i++)
        std::memset(&node_pool[i], 0, sizeof node_pool[i]);
    nodes_used = leaves_used = 0;
    parse_failed = 0;
    last_node = 0;
}

int exptree_parse_failed(void) { return parse_failed; }
int exptree_pool_nodes(void) { return nodes_used; }
int exptree_pool_leaves(void) { return leaves_used; }

int exptree_parse_error(int code)
{
    // Other codes print nothing and leave the failure flag alone.
    if (code != 101)
        return -1;
    if (!parse_failed)
        ErrorMsg("Expression parse error\n   Too many terms.\n");
    parse_failed = 1;
    // No operand: a full pool never hands out a reference that could be
    // taken for a node or a leaf.
    return 0;
}

// Node references count from 1, so 1 is slot 0. Zero, leaf references and numbers beyond the slots
// in use give null.
ExpNode *exptree_node(int ref)
{
    return ref > 0 && ref <= nodes_used ? &node_pool[ref - 1] : nullptr;
}

ExpLeaf *exptree_leaf(int ref)
{
    // Undoes the complement made in next_leaf: -1 is slot 0 and -3 is slot 2.
    int k = ~ref;
    return ref < 0 && k < leaves_used ? &leaf_pool[k] : nullptr;
}

// Either operand may be a leaf reference, a node reference or 0 for none; append_operand sorts
// them by sign.
int exptree_new_node(int type, int a, int b)
{
    if (!known_type(type))
        ErrorMsg("(defvar) -- Unknown expression type.\n");
    int refs[2] = {a, b};
    return build_node(type, refs, 2);
}

int exptree_new_nary(int type, const int *refs, int count)
{
    // The types from EXP_COS to EXP_ATAN are also reported here, a range exptree_new_node does not
    // test for.
    if (!known_type(type) || (type >= EXP_COS && type <= EXP_ATAN))
        ErrorMsg("(defvar) -- Unknown expression type.\n");
    return build_node(type, refs, count < 0 ? 0 : count);
}

// A failed build leaves the earlier reference in place, so a nonzero result alone does not show
// that the latest build worked. It is 0 after a reset.
int exptree_last_node(void) { return last_node; }

namespace {
// A leaf with one value held in place.
template <typename T>
int value_leaf(int id, int type, T value)
{
    int ref;
    ExpLeaf *leaf = next_leaf(&ref);
    if (!leaf)
        return ref;
    *leaf = ExpLeaf{id, type, 1, 4, 0, {0}, nullptr};
    // The bytes sit inside the leaf with owned 0, so the free routines leave value alone and
    // exptree_copy carries it over by plain assignment. The recorded size of 4 bytes assumes T is
    // a four-byte type, as int and float are here.
    std::memcpy(&leaf->value, &value, sizeof value);
    return ref;
}

// A leaf owning a copy of len values.
template <typename T>
int array_leaf(int id, int type, const T *values, int len)
{
    int ref;
    ExpLeaf *leaf = next_leaf(&ref);
    if (!leaf)
        return ref;
    int n = len < 0 ? 0 : len;
    *leaf = ExpLeaf{id, type, n, static_cast<int>(sizeof(T)) * n, 1, {0}, nullptr};
    // The leaf is already marked owned but its pointer is still null, a state free_leaf_value
    // accepts. A length of zero or less gives a leaf with no values, and values is then never
    // read.
    T *copy = mwd_new_array<T>(n);
    if (n > 0)
        std::memcpy(copy, values, sizeof(T) * n);
    leaf->value.ptr = copy;
    return ref;
}
}  // namespace

int exptree_int_leaf(int id, int value) { return value_leaf(id, EXPR_LEAF_INT, value); }
int exptree_float_leaf(int id, float value) { return value_leaf(id, EXPR_LEAF_FLOAT, value); }

int exptree_int_array_leaf(int id, const int *values, int len)
{
    return array_leaf(id, EXPR_LEAF_INT, values, len);
}

int exptree_float_array_leaf(int id, const float *values, int len)
{
    return array_leaf(id, EXPR_LEAF_FLOAT, values, len);
}

namespace {
// The typed numbers beside the floats of the leaf ref just made.
int keep_typed(int ref, const double *values, int len)
{
    // After a full pool ref is 0, exptree_leaf gives null and the 0 is passed on unchanged.
    ExpLeaf *leaf = exptree_leaf(ref);
    if (leaf && len > 0)
        leaf->typed = mwd_dup_array(values, len);
    return ref;
}
}  // namespace

// Stores each number twice: as a float for the code that reads leaf_floats, and as the original
// double so that leaf_number and constant_text can write back what was typed.
int exptree_typed_leaf(int id, const double *values, int len)
{
    // One number is held in place, as exptree_float_leaf holds it.
    if (len == 1)
        return keep_typed(exptree_float_leaf(id, static_cast<float>(values[0])), values, 1);
    std::vector<float> floats(len > 0 ? len : 0);
    for (int k = 0; k < len; k++)
        floats[k] = static_cast<float>(values[k]);
    return keep_typed(exptree_float_array_leaf(id, floats.data(), len), values, len);
}

int exptree_string_leaf(int id, const char *text)
{
    int ref;
    ExpLeaf *leaf = next_leaf(&ref);
    if (!leaf)
        return ref;
    // Null text becomes an empty string. The size counts the terminator, so "abc" has len 1 and 4
    // bytes; exptree_copy duplicates by that size and would lose the terminator without it.
    const char *t = text ? text : "";
    *leaf = ExpLeaf{id, EXPR_LEAF_STRING, 1, static_cast<int>(std::strlen(t)) + 1, 1, {0}, nullptr};
    leaf->value.ptr = mwd_strdup(t);
    return ref;
}

// Wraps a node so it can be the operand of a function or mesh operator. The node is copied as it
// is now, so later changes to the original do not show in the leaf, but its operand pointers still
// lead into the pools. A reference that is not a node gives 0 and uses no leaf slot.
int exptree_node_leaf(int id, int node_ref)
{
    ExpNode *src = exptree_node(node_ref);
    if (!src)
        return 0;
    int ref;
    ExpLeaf *leaf = next_leaf(&ref);
    if (!leaf)
        return ref;
    *leaf = ExpLeaf{id, EXPR_LEAF_NODE, 1, static_cast<int>(sizeof(ExpNode)), 1, {0}, nullptr};
    ExpNode *copy = mwd_new_array<ExpNode>(1);
    std::memcpy(copy, src, sizeof *copy);
    leaf->value.ptr = copy;
    return ref;
}

// Overwrites dst without freeing anything, so dst must not own a tree. The copy has its own
// leaves, values and child nodes, and no longer depends on the pools for anything the source
// leaves own.
void exptree_copy(const ExpNode *src, ExpNode *dst)
{
    if (!src || !dst)
        return;
    std::memset(dst, 0, sizeof *dst);
    dst->type = src->type;
    std::memcpy(dst->name, src->name, sizeof dst->name);
    dst->nleaves = src->nleaves;
    dst->nchildren = src->nchildren;
    // dst can be freed with exptree_free at every step: a copy that runs
    // out of memory is freed whole by exptree_dup.
    for (int i = 0; i < src->nleaves; i++) {
        const ExpLeaf *s = src->leaves[i];
        if (!s)
            continue;
        ExpLeaf *d = mwd_new_array<ExpLeaf>(1);
        *d = *s;
        // The assignment above also copied the source's pointers. They are cleared before the leaf
        // is attached to dst, because exptree_free on a half-made copy would otherwise release
        // memory that belongs to the source.
        if (s->owned)
            d->value.ptr = nullptr;
        d->typed = nullptr;
        dst->leaves[i] = d;
        if (s->typed && s->len > 0)
            d->typed = mwd_dup_array(s->typed, s->len);
        if (s->owned && s->value.ptr) {
            if (s->type == EXPR_LEAF_STRINGS) {
                char **list = mwd_new_array<char *>(s->len > 0 ? s->len : 1);
                d->value.ptr = list;
                char *const *from = static_cast<char *const *>(s->value.ptr);
                for (int k = 0; k < s->len; k++)
                    list[k] = mwd_strdup(from[k]);
            } else if (s->type == EXPR_LEAF_NODE) {
                // A pool leaf holds only a byte copy of its node; here it becomes a full tree of
                // its own. That is why exptree_free recurses into node leaves while
                // free_leaf_value must not.
                d->value.ptr = exptree_dup(static_cast<const ExpNode *>(s->value.ptr));
            } else {
                d->value.ptr = mwd_dup(s->value.ptr, s->nbytes > 0 ? s->nbytes : 1, 1);
            }
        }
    }
    for (int i = 0; i < src->nchildren; i++)
        dst->children[i] = exptree_dup(src->children[i]);
}

ExpNode *exptree_dup(const ExpNode *src)
{
    if (!src)
        return nullptr;
    ExpNode *n = mwd_new_array<ExpNode>(1);
    try {
        exptree_copy(src, n);
    } catch (...) {
        exptree_free(n);
        throw;
    }
    return n;
}

// For heap trees such as exptree_dup returns: it frees the leaf records and the node itself, so a
// pool node must never be passed. Null operands are skipped, which lets it clean up a copy that
// stopped halfway.
void exptree_free(ExpNode *node)
{
    if (!node)
        return;
    for (int i = 0; i < node->nleaves; i++) {
        ExpLeaf *leaf = node->leaves[i];
        if (!leaf)
            continue;
        std::free(leaf->typed);
        if (leaf->owned && leaf->value.ptr) {
            if (leaf->type == EXPR_LEAF_STRINGS) {
                char **list = static_cast<char **>(leaf->value.ptr);
                for (int k = 0; k < leaf->len; k++)
                    std::free(list[k]);
                std::free(list);
            } else if (leaf->type == EXPR_LEAF_NODE) {
                exptree_free(static_cast<ExpNode *>(leaf->value.ptr));
            } else {
                std::free(leaf->value.ptr);
            }
        }
        std::free(leaf);
    }
    for (int i = 0; i < node->nchildren; i++)
        exptree_free(node->children[i]);
    std::free(node);
}

std::string exptree_source(const ExpNode *node)
{
    std::vector<std::string> frags;
    print_tree(node, frags);
    std::string s;
    for (const std::string &f : frags)
        s += f;
    return s;
}

void exptree_print(const ExpNode *node)
{
    std::vector<std::string> frags;
    print_tree(node, frags);
    // A definition may come from a file: its names are shown as a terminal
    // may be given them.
    for (const std::string &f : frags)
        InfoMsg(ShownText(f.c_str()).c_str());
    InfoMsg("\n");
}

// The caller frees the result with std::free, as expr_eval_enter does.
char *exptree_describe(const ExpNode *node, const char *fallback, int mode)
{
    return describe(node, fallback, mode, 0);
}

char *exptree_leaf_string(const ExpLeaf *leaf)
{
    if (!leaf)
        return nullptr;
    // An operand without a short name, such as a sum, gives an empty string here, not "unknown",
    // because mode 0 is used.
    if (leaf->id == LEAF_TREE)
        return exptree_describe(leaf_tree(leaf), "unknown", 0);
    std::string s;
    if (!leaf_text(leaf, false, s, nullptr))
        return nullptr;
    return mwd_strdup(s.c_str());
}

// The buffer must hold at least 6 bytes, for "poten" and its terminator. The tables need EXP_ABS
// to EXP_LOG and EXP_GRAD to EXP_DOT to be consecutive in table order. An unknown type gives an
// empty string and -1.
int exptree_opname(int type, char *out)
{
    static const char *const names[] = {"abs", "sqrt", "ln", "log"};
    static const char *const dataops[] = {"grad", "div", "curl", "poten", "mag", "dot"};
    const char *s = nullptr;
    switch (type) {
    case EXP_ADD: case EXP_PLUS: s = "+"; break;
    case EXP_SUB: case EXP_MINUS: s = "-"; break;
    case EXP_MUL: s = "*"; break;
    case EXP_DIV: s = "/"; break;
    case EXP_POW: s = "^"; break;
    default:
        if (type >= EXP_ABS && type <= EXP_LOG)
            s = names[type - EXP_ABS];
        else if (type >= EXP_GRAD && type <= EXP_DOT)
            s = dataops[type - EXP_GRAD];
        break;
    }
    std::strcpy(out, s ? s : "");
    return s ? 0 : -1;
}

int exptree_has_type(const ExpNode *node, int type) { return has_type(node, type, 0); }

int exptree_varnames(const ExpNode *node, char **list, int *count, int max)
{
    // Entries left from another walk would make this one skip definitions it has not visited.
    // Clearing again at the end keeps no pointers to definitions that may later be freed.
    names_taken.clear();
    varnames(node, list, count, max, 0);
    names_taken.clear();
    return 0;
}

// Follows first operands down to the nearest EXP_MATSEL and returns its materials in a heap array
// the caller frees. A variable ends the search without its definition being opened. When no
// selection is found the list is null and the count 0, and the return value is 0 either way.
int exptree_matlist(const ExpNode *node, int **list, int *count)
{
    *list = nullptr;
    *count = 0;
    for (int depth = 0; node && depth < 64; depth++) {
        if (node->type == EXP_VAR)
            return 0;
        if (node->type == EXP_MATSEL) {
            int *out = mwd_new_array<int>(EXPR_MAX_MATERIALS);
            const ExpLeaf *p = L(node, 1);
            int n = 0;
            if (p && p->type == EXPR_LEAF_INT) {
                const int *v = leaf_ints(p);
                // Numbers outside 1 to EXPR_MAX_MATERIALS are dropped and repeats are kept: {0, 2,
                // 2} gives {2, 2} with count 2 when the limit is at least 2.
                for (int i = 0; i < p->len && n < EXPR_MAX_MATERIALS; i++)
                    if (v[i] >= 1 && v[i] <= EXPR_MAX_MATERIALS)
                        out[n++] = v[i];
            }
            *list = out;
            *count = n;
            return 0;
        }
        node = leaf_tree(L(node, 0));
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Evaluation errors.

namespace {
// Codes without a text, such as 6, give null, and exptree_eval_error then returns -1 without
// printing.
const char *eval_code_text(int code)
{
    switch (code) {
    case 1: return "   Division by zero.";
    case 2: return "   ln(a), a < 0.";
    case 3: return "   log(a), a <= 0.";
    case 4: return "   a^b, a<0 and b not a whole number.";
    case 5: return "   sqrt(a), a <= 0.";
    case 7: return "   acos(a), a < -1.0 or a > 1.0.";
    case 8: return "   asin(a), a < -1.0 or a > 1.0.";
    case 51: return "   a <op> b, a and b not conformable.";
    case 52: return "   Invalid data type";
    case 53: return "   Invalid arithmetic operator ";
    case 54: return "   Invalid composite variable component";
    default: return nullptr;
    }
}
}  // namespace

// Needs an expression recorded by expr_eval_enter, as the message quotes it beside the offending
// term. Returns 0 once the message has been issued.
int exptree_eval_error(const char *term, int code)
{
    const char *text = eval_code_text(code);
    if (!eval_text_set || !term || !text)
        return -1;
    std::string msg = "Expression evaluation error\n   Expression is: " + ShownText(eval_text.c_str()) + "\n" +
                      text + "\n   Offending term is: " + ShownText(term) + "\n";
    // A warning's evaluation goes on: say what the values become, so that a
    // range of zeros afterwards is not taken for data.
    if (code < 50)
        WarningMsg((msg + "   The values it gives are set to 0.\n").c_str());
    else
        ErrorMsg(msg.c_str());
    return 0;
}

// The pointer leads into eval_text, so it should be used or copied before the next outermost
// evaluation changes that string.
const char *exptree_eval_text(void) { return eval_text_set ? eval_text.c_str() : nullptr; }

// The evaluator's entry and exit (expr_eval.cpp) keep the context here.
int expr_eval_enter(const ExpNode *tree);
void expr_eval_leave(void);

namespace {
int eval_depth = 0;
}

int exptree_eval_depth(void) { return eval_depth; }

// Only the outermost call records the text, so an error deep inside a nested evaluation still
// quotes the whole expression. Each call needs one expr_eval_leave; without it the depth never
// returns to 0 and later messages go on quoting this expression. The result is the new depth, 1
// for the outermost.
int expr_eval_enter(const ExpNode *tree)
{
    if (eval_depth == 0) {
        char *d = exptree_describe(tree, "unknown", 0);
        eval_text = d ? d : "";
        std::free(d);
        // An operator has no short description: the message shows the
        // expression's source form, one blank between its words, instead of
        // an empty line.
        if (eval_text.empty()) {
            std::string source = exptree_source(tree);
            // A blank is kept only after a word, so leading and repeated ones vanish: " 1 +  2"
            // becomes "1 + 2". One trailing blank can remain, and it is removed after the loop.
            for (char c : source) {
                bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
                if (!blank)
                    eval_text += c;
                else if (!eval_text.empty() && eval_text.back() != ' ')
                    eval_text += ' ';
            }
            if (!eval_text.empty() && eval_text.back() == ' ')
                eval_text.pop_back();
        }
        eval_text_set = true;
    }
    return ++eval_depth;
}

void expr_eval_leave(void)
{
    // A leave without a matching enter is ignored; a negative depth would keep the next outermost
    // call from recording its text.
    if (eval_depth > 0)
        eval_depth--;
}
