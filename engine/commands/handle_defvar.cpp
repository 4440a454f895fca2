// The defvar and tdefvar commands, the expression builders of the defvar
// language (one handler per operator and function, each building one node
// in the statement's pools and returning an expression cell), the plot
// operator functions of the pop option, and the safe replay of stored
// definitions.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/commands/defvar_builders.h"
#include "engine/commands/cmdrec.h"
#include "engine/commands/handle_defvar.h"
#include "engine/commands/handle_frame.h"
#include "engine/lang/keyword.h"
#include "engine/data/expr.h"
#include "engine/lang/argtype.h"
#include "engine/lang/eval.h"
#include "engine/lang/lex.h"
#include "engine/lang/parse.h"
#include "engine/lang/syntax.h"
#include "engine/shell/debug.h"
#include "engine/shell/input.h"
#include "engine/shell/messages.h"
#include "engine/shell/util.h"
#include "engine/windows/options.h"
#include "engine/windows/segcache.h"
#include "engine/windows/display.h"

namespace {

// A tree freed however its holder ends.
struct FreeTree {
    // Run by unique_ptr for a non-null tree alone. defvar_replay holds both the parsed and the
    // evaluated tree this way, so an exception thrown while evaluating or defining still frees
    // them.
    void operator()(PtCell *t) const { pt_freetree(t); }
};
using Tree = std::unique_ptr<PtCell, FreeTree>;

// Positional arguments are counted from 0 here, while the messages count from 1: that is why the
// builders pass i + 1 as the argument number.
PtCell *pos(int nn, PtCell **a, int i) { return handle_positional(nn, a, i); }
bool is_num(const PtCell *c) { return c && c->type == NUM_NODE; }

void trace(const char *inv, SymTabEntry *e, int nn, int np, PtCell **a)
{
    if (DebugFlags.handle)
        sym_print_call(inv, e, nn, np, a);
}

// Node numbers start at 1 for a usable node. A failed build becomes a null cell, and a builder
// that needs this operand then returns null as well, so one failure collapses the whole expression
// up to its root.
PtCell *expr_cell(int node) { return node > 0 ? pt_new_expr(node) : nullptr; }

// A float leaf of one number the user gave, which keeps it as typed.
int typed_leaf(int id, double value) { return exptree_typed_leaf(id, &value, 1); }

// The operand as a node-copy leaf (0 when it has none).
int operand_leaf(PtCell *c)
{
    // Failure changes its sign here: arg_to_expr reports it as -1, but the builders test a leaf
    // against 0, so a cell that is no expression has to come out as 0.
    int node = arg_to_expr(c);
    return node > 0 ? exptree_node_leaf(LEAF_TREE, node) : 0;
}

// A function node: E as a node-copy leaf, then the parameter leaf.
PtCell *function_node(int type, PtCell *e, int param = 0)
{
    // The operand hangs below the node as a leaf and not as a child, unlike in operator_node. A
    // param of 0 means the function has no parameter leaf.
    if (!e)
        return nullptr;
    int leaf = operand_leaf(e);
    if (leaf == 0)
        return nullptr;
    return expr_cell(exptree_new_node(type, leaf, param));
}

// An operator node over its operands' nodes as children.
PtCell *operator_node(int type, PtCell *a, PtCell *b)
{
    // EXP_MINUS is the one type accepted with a single operand; for the others a null b means that
    // the right operand failed to build. Without this test, a broken a + b would turn into a node
    // over a alone.
    if (!a || (type != EXP_MINUS && !b))
        return nullptr;
    int na = arg_to_expr(a);
    int nb = b ? arg_to_expr(b) : 0;
    // A null b is the unary case and leaves nb at 0, meaning no second child. A b that is given
    // but gives no node stops the build.
    if (na <= 0 || (b && nb <= 0))
        return nullptr;
    return expr_cell(exptree_new_node(type, na, nb));
}

// Combines two numbers at once into a number cell, or else builds an operator node. The fold can
// decline through its bool: 6/3 gives the number 2, while 6/0 sets ok to false and falls through
// to an EXP_DIV node over two float nodes.
PtCell *binary(int type, int nn, PtCell **args, double (*fold)(double, double, bool *))
{
    PtCell *a = pos(nn, args, 0), *b = pos(nn, args, 1);
    if (!a || !b)
        return nullptr;
    if (is_num(a) && is_num(b)) {
        bool ok = true;
        double v = fold(a->value, b->value, &ok);
        if (ok)
            return pt_new_d(v);
    }
    return operator_node(type, a, b);
}

// Elementary functions: folded for numbers that meet the condition.
PtCell *unary(int type, int nn, PtCell **args, bool (*cond)(double), double (*f)(double))
{
    // A number outside the condition is not an error: sqrt(4) folds to 2, but sqrt(-4) becomes an
    // EXP_SQRT node over a float node. The same happens to cos(-1), because cos, sin, tan and atan
    // also fold from 0 upwards only.
    PtCell *a = pos(nn, args, 0);
    if (!a)
        return nullptr;
    if (is_num(a) && cond && cond(a->value))
        return pt_new_d(f(a->value));
    return function_node(type, a);
}

// These conditions are false for a NaN, since comparisons with it fail, so such a number goes into
// a node and is not folded.
bool non_negative(double x) { return x >= 0; }
bool positive(double x) { return x > 0; }
// acos and asin fold only inside their domain: a number above 1 would
// fold into a NaN.
bool unit_interval(double x) { return x >= 0 && x <= 1; }

// Numbers of an integer argument (one or a list) that an int cannot hold
// are refused rather than clamped to a different selection.
bool ints_fit(const PtCell *cell, int argno, const char *inv)
{
    // Cells that are not numbers pass, as there is nothing to measure in them. The bound is on the
    // magnitude, so 2147483647 and -2147483647 are accepted, while -2147483648 is refused although
    // an int could hold it.
    auto fits = [&](const PtCell *c) {
        if (!c || c->type != NUM_NODE || std::fabs(c->value) <= 2147483647.0)
            return true;
        handle_arg_error(argno, c->text, inv, "is too large for an integer");
        return false;
    };
    // A list is checked item by item and stops at the first number that does not fit, so one
    // message is given per argument.
    if (cell && pt_is_list(cell)) {
        for (const PtCell *a = pt_call_args(cell); a; a = a->cdr)
            if (!fits(a->car))
                return false;
        return true;
    }
    return fits(cell);
}

// Reads one selection argument into a range triple (begin, end, skip);
// false after the message.
bool range_triple(PtCell *cell, int argno, const char *inv, int out[3])
{
    // This has to come before arg_int_list, because after the conversion to int an oversized
    // number could no longer be told from a valid one.
    if (!ints_fit(cell, argno, inv))
        return false;
    // There is room for a fourth number although three are the limit, so that a list that is too
    // long is noticed and refused instead of being cut to its first three.
    int v[4] = {0, 0, 0, 0};
    int n = cell ? arg_int_list(cell, v, 4) : 0;
    if (n == 0) {
        handle_arg_error(argno, "{}", inv, "is an empty list");
        return false;
    }
    if (n >= 4) {
        ErrorMsgf("arg-%d `%d:%d:%d...' of function `%s' is invalid", argno, v[0], v[1], v[2], inv);
        return false;
    }
    // Missing parts are filled in from the left: 5 gives (5, 5, 1), 2:8 gives (2, 8, 1) and 2:8:3
    // gives (2, 8, 3). The order of begin and end is not looked at here; material_triple does that
    // for materials.
    out[0] = v[0];
    out[1] = n > 1 ? v[1] : v[0];
    out[2] = n > 2 ? v[2] : 1;
    return true;
}

bool is_word(const PtCell *c, const char *w) { return c && c->type == SYM_NODE && std::strcmp(c->text, w) == 0; }

// block and group (both -1 unless given); false when both are given.
bool block_group(SymTabEntry *e, PtCell **args, const char *inv, int out[2])
{
    // The value -1 stands for "not given", so block=-1 beside a group passes the test below, while
    // block=0 beside a group is refused. out is filled in either case, and callers read it after a
    // true result.
    PtCell *b = sym_named_arg(e, args, "block"), *g = sym_named_arg(e, args, "group");
    out[0] = b ? arg_int(b) : -1;
    out[1] = g ? arg_int(g) : -1;
    if (b && g && out[0] >= 0) {
        ErrorMsgf("function `%s': block and group may not both be specified.", inv);
        return false;
    }
    return true;
}

}  // namespace

// Turns a cell into the number of an expression node. A number becomes an EXP_FLOAT node over a
// typed leaf, a name becomes an EXP_VAR node, and an expression cell gives the node it already
// holds, so nothing is built twice. Other cell types, lists among them, give -1, and so does a
// failed build; the result is never 0.
int arg_to_expr(PtCell *cell)
{
    if (!cell)
        return -1;
    int node = 0;
    if (cell->type == NUM_NODE)
        node = exptree_new_node(EXP_FLOAT, typed_leaf(LEAF_VALUES, cell->value), 0);
    else if (cell->type == SYM_NODE)
        node = exptree_new_node(EXP_VAR, exptree_string_leaf(LEAF_NAME, cell->text), 0);
    else if (cell->type == EXPR_NODE)
        node = cell->ivalue;
    else
        return -1;
    return node > 0 ? node : -1;
}

// The name given here becomes part of handle_expr_NAME, the same spelling that is_builder pastes
// together from KVX_DEFVAR_BUILDERS. A builder missing from that list still works in a typed
// defvar, but a stored definition that calls it is refused by defvar_replay.
#define KVX_BUILDER(name)                                                                                  \
    PtCell *handle_expr_##name(const char *inv, SymTabEntry *e, int nn, int np, PtCell **args)

// Sums, differences and products fold for whatever two numbers they get, so their lambdas leave ok
// as it was. As soon as one side is a name or an expression, a node is built: 2 + 3 is the number
// 5, 2 + p is an EXP_ADD node.
KVX_BUILDER(add)
{
    trace(inv, e, nn, np, args);
    return binary(EXP_ADD, nn, args, [](double a, double b, bool *) { return a + b; });
}
KVX_BUILDER(subtract)
{
    trace(inv, e, nn, np, args);
    return binary(EXP_SUB, nn, args, [](double a, double b, bool *) { return a - b; });
}
KVX_BUILDER(multiply)
{
    trace(inv, e, nn, np, args);
    return binary(EXP_MUL, nn, args, [](double a, double b, bool *) { return a * b; });
}
KVX_BUILDER(divide)
{
    trace(inv, e, nn, np, args);
    // With ok false the returned 0.0 is thrown away by binary; it merely keeps the division by
    // zero from being carried out.
    return binary(EXP_DIV, nn, args, [](double a, double b, bool *ok) {
        *ok = b != 0;
        return *ok ? a / b : 0.0;
    });
}
KVX_BUILDER(power)
{
    trace(inv, e, nn, np, args);
    // A negative base stays a node; so does 0 to a negative power, which
    // would fold into an infinity.
    return binary(EXP_POW, nn, args, [](double a, double b, bool *ok) {
        *ok = a > 0 || (a == 0 && b >= 0);
        // Traced: 2 to the -1 gives 0.5, 0 to the 2 gives 0 without calling pow, and 0 to the 0
        // reaches pow, which gives 1. For -2 to the 2 or 0 to the -1 ok is false, the 0.0 is
        // dropped and an EXP_POW node is built.
        return !*ok ? 0.0 : (a == 0 && b > 0) ? 0.0 : std::pow(a, b);
    });
}
KVX_BUILDER(negative)
{
    trace(inv, e, nn, np, args);
    PtCell *a = pos(nn, args, 0);
    // A negated number stays a number cell, so -5 can still be folded by an enclosing operator or
    // read by arg_num in a builder that takes plain numbers. A missing operand fails is_num and
    // then yields null from operator_node.
    if (is_num(a))
        return pt_new_d(-a->value);
    return operator_node(EXP_MINUS, a, nullptr);
}
// The elementary functions, folded for numbers that meet the condition.
#define KVX_FOLDING_FUNCTION(name, type, cond, f)                                                          \
    KVX_BUILDER(name)                                                                                      \
    {                                                                                                      \
        trace(inv, e, nn, np, args);                                                                       \
        return unary(type, nn, args, cond, [](double x) { return f; });                                    \
    }
// Angles are in radians; ln is the natural logarithm and log the one to base 10. The inverse
// functions go through atan2: acos(0.5) is atan2(0.866, 0.5), about 1.047, and acos(0) is atan2(1,
// 0), half of pi, with no division by zero.
KVX_FOLDING_FUNCTION(sqrt, EXP_SQRT, non_negative, std::sqrt(x))
KVX_FOLDING_FUNCTION(cos, EXP_COS, non_negative, std::cos(x))
KVX_FOLDING_FUNCTION(sin, EXP_SIN, non_negative, std::sin(x))
KVX_FOLDING_FUNCTION(tan, EXP_TAN, non_negative, std::tan(x))
KVX_FOLDING_FUNCTION(atan, EXP_ATAN, non_negative, std::atan2(x, 1.0))
KVX_FOLDING_FUNCTION(acos, EXP_ACOS, unit_interval, std::atan2(std::sqrt(1 - x * x), x))
KVX_FOLDING_FUNCTION(asin, EXP_ASIN, unit_interval, std::atan2(x, std::sqrt(1 - x * x)))
KVX_FOLDING_FUNCTION(ln, EXP_LN, positive, std::log(x))
KVX_FOLDING_FUNCTION(log, EXP_LOG, positive, std::log10(x))
#undef KVX_FOLDING_FUNCTION

#define KVX_PLAIN_FUNCTION(name, type)                                                                     \
    KVX_BUILDER(name)                                                                                      \
    {                                                                                                      \
        trace(inv, e, nn, np, args);                                                                       \
        return function_node(type, pos(nn, args, 0));                                                      \
    }
KVX_PLAIN_FUNCTION(abs, EXP_ABS)
KVX_PLAIN_FUNCTION(grad, EXP_GRAD)
KVX_PLAIN_FUNCTION(div, EXP_DIVERGENCE)
KVX_PLAIN_FUNCTION(curl, EXP_CURL)
KVX_PLAIN_FUNCTION(poten, EXP_POTEN)
KVX_PLAIN_FUNCTION(mag, EXP_MAG)
KVX_PLAIN_FUNCTION(coord0, EXP_COORD0)
KVX_PLAIN_FUNCTION(coord1, EXP_COORD1)
KVX_PLAIN_FUNCTION(coord2, EXP_COORD2)
KVX_PLAIN_FUNCTION(newpointmesh, EXP_NEWPOINTMESH)
#undef KVX_PLAIN_FUNCTION

// Functions of two expression operands: the second as a node-copy leaf.
#define KVX_TWO_OPERANDS(name, type)                                                                       \
    KVX_BUILDER(name)                                                                                      \
    {                                                                                                      \
        trace(inv, e, nn, np, args);                                                                       \
        PtCell *a = pos(nn, args, 0), *b = pos(nn, args, 1);                                               \
        if (!a || !b)                                                                                      \
            return nullptr;                                                                                \
        int second = operand_leaf(b);                                                                      \
        return second ? function_node(type, a, second) : nullptr;                                          \
    }
KVX_TWO_OPERANDS(dot, EXP_DOT)
KVX_TWO_OPERANDS(remap, EXP_REMAP)
KVX_TWO_OPERANDS(resrad, EXP_RESRAD)
KVX_TWO_OPERANDS(newpointvar, EXP_NEWPOINTVAR)
#undef KVX_TWO_OPERANDS

namespace {
// An n-ary node of a node-copy leaf per argument; none when one is missing.
PtCell *nary_operands(int type, int nn, int np, PtCell **args)
{
    // The leaves are collected first and the node is made last, so a missing or unusable argument
    // in the middle gives no node at all instead of one with fewer operands. No arguments give
    // none either.
    std::vector<int> refs;
    for (int i = 0; i < np; i++) {
        PtCell *c = pos(nn, args, i);
        if (!c)
            return nullptr;
        int leaf = operand_leaf(c);
        if (!leaf)
            return nullptr;
        refs.push_back(leaf);
    }
    if (refs.empty())
        return nullptr;
    return expr_cell(exptree_new_nary(type, refs.data(), static_cast<int>(refs.size())));
}
}  // namespace

KVX_BUILDER(compv)
{
    trace(inv, e, nn, np, args);
    return nary_operands(EXP_COMPOSITE, nn, np, args);
}
KVX_BUILDER(dispcoord)
{
    trace(inv, e, nn, np, args);
    return nary_operands(EXP_DISPCOORD, nn, np, args);
}

KVX_BUILDER(point2ucd)
{
    trace(inv, e, nn, np, args);
    // Most builders return null silently when an operand is missing, since that failure was met
    // further down. Here the number of arguments is checked by the handler itself, so both the
    // empty and the overfull call get their own message.
    if (np < 1 || !pos(nn, args, 0)) {
        ErrorMsgf("No arguments given to function `%s'", inv);
        return nullptr;
    }
    if (np > 1) {
        ErrorMsgf("Too many arguments given to function `%s'", inv);
        return nullptr;
    }
    return function_node(EXP_POINT2UCD, pos(nn, args, 0));
}

KVX_BUILDER(comp)
{
    trace(inv, e, nn, np, args);
    PtCell *a = pos(nn, args, 0), *i = pos(nn, args, 1);
    if (!a || !i)
        return nullptr;
    int leaf = operand_leaf(a);
    if (!leaf)
        return nullptr;
    // The component number is kept in an int leaf as the node's parameter, beside the leaf that
    // holds the operand.
    return expr_cell(exptree_new_node(EXP_COMP, leaf, exptree_int_leaf(LEAF_COMPONENT, arg_int(i))));
}

KVX_BUILDER(addvf)
{
    trace(inv, e, nn, np, args);
    PtCell *a = pos(nn, args, 0), *m = pos(nn, args, 1), *vf = pos(nn, args, 2);
    if (!a || !m || !vf)
        return nullptr;
    int leaf = operand_leaf(a);
    if (!leaf)
        return nullptr;
    // One leaf carries both parameters, so the integer m is stored as a float ahead of vf. A float
    // holds whole numbers exactly up to 16777216. Whoever reads the leaf depends on this order.
    float values[2] = {static_cast<float>(arg_int(m)), static_cast<float>(arg_num(vf))};
    return expr_cell(exptree_new_node(EXP_ADDVF, leaf, exptree_float_array_leaf(LEAF_VALUES, values, 2)));
}

KVX_BUILDER(reflect)
{
    trace(inv, e, nn, np, args);
    PtCell *a = pos(nn, args, 0);
    if (!a)
        return nullptr;
    // One flag for each of the six limits, set at code - 1: code 3 sets flags[2]. The order of the
    // arguments is therefore lost, a repeated limit changes nothing, and a code outside 1 to 6 is
    // passed over.
    int flags[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 1; i < np; i++) {
        PtCell *c = pos(nn, args, i);
        int code = c ? c->ivalue : 0;
        if (code >= 1 && code <= 6)
            flags[code - 1] = 1;
    }
    int leaf = operand_leaf(a);
    if (!leaf)
        return nullptr;
    return expr_cell(exptree_new_node(EXP_REFLECT, leaf, exptree_int_array_leaf(LEAF_REFLECT, flags, 6)));
}

KVX_BUILDER(makereg)
{
    trace(inv, e, nn, np, args);
    std::vector<double> v;
    for (int i = 0; i < np && pos(nn, args, i); i++)
        v.push_back(arg_num(pos(nn, args, i)));
    // The numbers are taken in threes. With 7 numbers the remainder is 1 and the message names
    // triplet 7 / 3 + 1 = 3, the one left unfinished.
    if (v.size() % 3 != 0) {
        ErrorMsgf("triplet %d of function `%s' is incomplete", static_cast<int>(v.size() / 3) + 1, inv);
        return nullptr;
    }
    return expr_cell(
        exptree_new_node(EXP_MAKEREG, exptree_typed_leaf(LEAF_FLOATS, v.data(), static_cast<int>(v.size())), 0));
}

namespace {
// Both texts hold exactly one %s, which report_with_name needs: it replaces that one and looks for
// no other. Keep it there when rewording.
const char *const ASLICE_TOO_FEW_2D =
    "You indicated you want to map the slice to 2D by typing '2' as your last argument; however, you didn't "
    "provide enough arguments.  When you want to map the slice to 2D, you must supply at least 10 arguments to "
    "`%s'.  The format is\n defvar \"d010\" aslice(\"mat1\",0. 0. 0.,1. 0. 0.,0. 0. 1., 2);\n where the first "
    "argument is the variable name, the first group of three numbers is the origin, the second group of three "
    "numbers is the normal, and the third group of three numbers is the up axis.  An optional last argument "
    "indicates whether to map the slice into 2D or not, where 2 means to map to 2D and 3 means to leave the "
    "slice in 3D.  If the argument is not supplied, the slice will be mapped to 2D.";
const char *const ASLICE_TOO_FEW =
    "You didn't provide enough arguments.  When you use the aslice command, and you leave off the optional last "
    "argument, you are saying you want to map the slice to 2D.  To do so, you must supply at least 10 arguments "
    "to `%s'.  The format is\n defvar \"d010\" aslice(\"mat1\",0. 0. 0.,1. 0. 0.,0. 0. 1., 2);\n where the first "
    "argument is the variable name, the first group of three numbers is the origin, the second group of three "
    "numbers is the normal, and the third group of three numbers is the up axis.  An optional last argument "
    "indicates whether to map the slice into 2D or not, where 2 means to map to 2D and 3 means to leave the "
    "slice in 3D.  If you decide to leave the slice in 3D, then you should supply 8 arguments.  In that case, "
    "you give the variable, the first three numbers forming the origin, the three numbers forming the normal, "
    "and the number '3'.";

// The slice and segment builders cut the data that the slice tool is
// cutting already: in slice pick mode they refuse (true) with their message.
bool refused_in_slice_pick(const char *message, bool allowed = false)
{
    // Without the display library there is no window to be in the mode.
    if (!windows_initialised() || allowed || GetDisplay2dMode(GetActiveDisplay()) != MODE_SLICEPICK)
        return false;
    // Reached only when the display library is running, the caller made no exception and the
    // active window is in slice pick mode. The true result tells the builder to return null before
    // it has built or stored anything.
    ErrorMsg(message);
    return true;
}

void report_with_name(const char *text, const char *inv)
{
    // The name is put in by hand and the finished text goes to ErrorMsg, not through a format. The
    // text must contain %s: if find gave npos, replace would throw.
    std::string s = text;
    size_t at = s.find("%s");
    s.replace(at, 2, inv);
    ErrorMsg(s.c_str());
}
}  // namespace

KVX_BUILDER(aslice)
{
    trace(inv, e, nn, np, args);
    // Of the builders that refuse in slice pick mode, this is the one with an exception: the
    // active window can allow the slice. The windows are asked about it only after they have been
    // initialised.
    if (refused_in_slice_pick("You cannot apply an arbitrary slice when your 3D window is in the pick mode.",
                              windows_initialised() && GetPickAsliceAllowed(GetActiveDisplay())))
        return nullptr;
    PtCell *a = pos(nn, args, 0);
    if (!a)
        return nullptr;
    // The count includes the variable itself. So 8 is the variable, origin, normal and the closing
    // 3; 10 is the variable, origin, normal and up axis; 11 is the same with the closing 2 or 3.
    int count = 0;
    while (count < np && pos(nn, args, count))
        count++;
    float dim = 2;
    int numbers;   // numbers after E that are geometry
    bool derive_up = false;
    if (count == 11) {
        // A closing value of 2 maps the slice to 2D and any other number leaves it in 3D, so the
        // leaf holds no dim but 2 or 3.
        dim = arg_num(pos(nn, args, 10)) == 2 ? 2 : 3;
        numbers = 9;
    } else if (count == 8) {
        // With 8 arguments there is no up axis, which a 2D mapping needs, so a closing 2 is
        // refused with the longer explanation. Any other closing number counts as 3D, and the up
        // axis is filled in below.
        if (arg_num(pos(nn, args, 7)) == 2) {
            report_with_name(ASLICE_TOO_FEW_2D, inv);
            return nullptr;
        }
        dim = 3;
        numbers = 6;
        derive_up = true;
    } else if (count >= 10) {
        numbers = 9;
    } else {
        report_with_name(ASLICE_TOO_FEW, inv);
        return nullptr;
    }
    // The numbers are kept as typed beside the leaf's floats: the plane is
    // placed at the origin given, wherever it lies.
    std::vector<double> v;
    for (int i = 1; i <= numbers; i++)
        v.push_back(arg_num(pos(nn, args, i)));
    if (derive_up) {
        // At this point v holds the origin in 0 to 2 and the normal in 3 to 5. A normal of (1, 0,
        // 0) gets the up axis (0, 0, 1). For a normal of (0, 0, 1) that axis would be parallel to
        // it and fix no direction in the plane, so (0, 1, 0) is taken.
        bool along_z = std::fabs(v[3]) < 0.000001 && std::fabs(v[4]) < 0.000001 && std::fabs(v[5] - 1) < 0.000001;
        v.push_back(0);
        v.push_back(along_z ? 1 : 0);
        v.push_back(along_z ? 0 : 1);
    }
    // The leaf is always ten numbers long, whichever form was typed: three of origin, three of
    // normal, three of up axis, then dim. The fixed length 10 passed below relies on both branches
    // having brought v to nine.
    v.push_back(dim);
    int leaf = operand_leaf(a);
    if (!leaf)
        return nullptr;
    return expr_cell(exptree_new_node(EXP_ASLICE, leaf, exptree_typed_leaf(LEAF_FLOATS, v.data(), 10)));
}

KVX_BUILDER(gslice)
{
    trace(inv, e, nn, np, args);
    if (refused_in_slice_pick("You cannot apply a cut plane when your 3D window is in the pick mode."))
        return nullptr;
    WarningMsg("The gslice command still works, but its functionality has been taken over by the aslice "
               "command.  You should switch to using aslice since the gslice command will eventually go away.  "
               "To learn how to use aslice, look in the Korvex Command Line Interface manual under defvar, or, "
               "type 'help aslice' at the prompt.");
    PtCell *a = pos(nn, args, 0);
    // At least one full triplet has to be there. The loop below then takes as many further numbers
    // as were given, up to the first missing argument.
    if (!a || !pos(nn, args, 1) || !pos(nn, args, 2) || !pos(nn, args, 3))
        return nullptr;
    std::vector<double> v;
    int i = 1;
    for (; i < np && pos(nn, args, i); i++)
        v.push_back(arg_num(pos(nn, args, i)));
    // Four numbers leave one over, and the message names triplet 4 / 3 + 1 = 2.
    if (v.size() % 3 != 0) {
        ErrorMsgf("triplet %d of function `%s' is incomplete", static_cast<int>(v.size() / 3) + 1, inv);
        return nullptr;
    }
    int leaf = operand_leaf(a);
    if (!leaf)
        return nullptr;
    return expr_cell(exptree_new_node(EXP_GSLICE, leaf,
                                      exptree_typed_leaf(LEAF_FLOATS, v.data(), static_cast<int>(v.size()))));
}

KVX_BUILDER(segment)
{
    trace(inv, e, nn, np, args);
    if (refused_in_slice_pick("You cannot apply the segment operator when your 3D window is in the pick mode.  "
                              "You can, however, return to the navigate mode, apply the operator, and then "
                              "return to the pick mode."))
        return nullptr;
    PtCell *a = pos(nn, args, 0);
    if (!a)
        return nullptr;
    // The request belongs to the window and is stored at once, whether or
    // not the definition succeeds.
    int slot = GetActiveDisplay();
    PtCell *zone = sym_named_arg(e, args, "zone"), *layer = sym_named_arg(e, args, "layer"),
           *index = sym_named_arg(e, args, "index");
    // An option left out is stored as its default, zone 1 and block -1, so that a value from an
    // earlier segment call in the same window does not carry over into this one.
    SetSegmentSeedZone(slot, zone ? arg_int(zone) : 1);
    int value = layer ? arg_int(layer) : 0;
    PtCell *block = sym_named_arg(e, args, "block");
    SetSegmentBlock(slot, block ? arg_int(block) : -1);
    int bg[2];
    // The block has been stored by now but the group has not: when both are given, the window
    // keeps its earlier group and the definition fails.
    if (!block_group(e, args, inv, bg))
        return nullptr;
    SetSegmentGroup(slot, bg[1]);
    if (index) {
        int v[4];
        // There is room for four numbers so that a fourth one is counted and refused. The seed
        // index is stored only when exactly three were read.
        if (arg_int_list(index, v, 4) != 3) {
            ErrorMsgf("must specify 3 arguments to 'index' in function `%s'.", inv);
            return nullptr;
        }
        SetSegmentSeedIndex(slot, v[0], v[1], v[2]);
    }
    // Without an index the seed index stored earlier stays in the window, and this flag is what
    // says it does not apply. It has to be written in both cases.
    SetSegmentUseIndex(slot, index ? 1 : 0);
    int leaf = operand_leaf(a);
    if (!leaf)
        return nullptr;
    // The layer, 0 when not given, is the one parameter that travels in the node; zone, block,
    // group and index are found in the window. The leaf carries an int array although its id is
    // LEAF_FLOATS.
    return expr_cell(exptree_new_node(EXP_SEGMENT, leaf, exptree_int_array_leaf(LEAF_FLOATS, &value, 1)));
}

KVX_BUILDER(oslice)
{
    trace(inv, e, nn, np, args);
    if (refused_in_slice_pick("You cannot apply an orthogonal slice when your 3D window is in the pick mode."))
        return nullptr;
    PtCell *a = pos(nn, args, 0);
    if (!a)
        return nullptr;
    int bg[2];
    if (!block_group(e, args, inv, bg))
        return nullptr;
    // Block and group come first in the leaf of an index slice, followed by its one or three
    // numbers: ix=5 gives {-1, -1, 5}. A slice by coordinate makes a leaf of a single number and
    // does not use this list.
    std::vector<int> values = {bg[0], bg[1]};
    // present counts the direction arguments over both loops. A second one would overwrite slice,
    // but the count is then 2 and the call is refused below, so which of them came last does not
    // matter.
    int slice = 0, present = 0;
    static const char *const idx[3] = {"ix", "iy", "iz"};
    for (int k = 0; k < 3; k++) {
        PtCell *c = sym_named_arg(e, args, idx[k]);
        if (!c)
            continue;
        present++;
        int v[4];
        PtCell *items[4];
        int n = arg_list_items(c, items, 4);
        // The conversion stops at four items, the size of both arrays. The tests on n that follow
        // let only 1 or 3 through to the insert, so no unset part of v is read.
        for (int i = 0; i < n && i < 4; i++)
            v[i] = arg_int(items[i]);
        if (n == 2) {
            ErrorMsgf("cannot specify a 2D index to '%s' in function `%s'.", idx[k], inv);
            return nullptr;
        }
        if (n != 1 && n != 3) {
            ErrorMsgf("must specify 1 or 3 arguments to '%s' in function `%s'.", idx[k], inv);
            return nullptr;
        }
        values.insert(values.end(), v, v + n);
        // The direction is kept in the leaf id: LEAF_IX + k requires the ids for ix, iy and iz to
        // be consecutive and in the order of idx.
        slice = exptree_int_array_leaf(LEAF_IX + k, values.data(), static_cast<int>(values.size()));
    }
    static const char *const coords[6] = {"xx", "yy", "zz", "px", "py", "pz"};
    for (int k = 0; k < 6; k++) {
        PtCell *c = sym_named_arg(e, args, coords[k]);
        if (!c)
            continue;
        present++;
        // The same rule holds for six ids counted from LEAF_XX: xx, yy, zz, px, py, pz must follow
        // one another in the order of coords. The number is kept as typed, as a slice position
        // must not move by rounding to a float.
        slice = typed_leaf(LEAF_XX + k, arg_num(c));
    }
    if (present != 1) {
        ErrorMsgf("function `%s' has no dirspec named argument", inv);
        return nullptr;
    }
    int leaf = operand_leaf(a);
    if (!leaf)
        return nullptr;
    return expr_cell(exptree_new_node(EXP_OSLICE, leaf, slice));
}

KVX_BUILDER(insel)
{
    trace(inv, e, nn, np, args);
    PtCell *a = pos(nn, args, 0);
    if (!a)
        return nullptr;
    int bg[2];
    if (!block_group(e, args, inv, bg))
        return nullptr;
    // The leaf starts with block and group and then has three numbers for each selection. With
    // neither named argument given, the selections 2:4 and 7 make {-1, -1, 2, 4, 1, 7, 7, 1}.
    std::vector<int> values = {bg[0], bg[1]};
    for (int i = 1; i < np && pos(nn, args, i); i++) {
        int t[3];
        if (!range_triple(pos(nn, args, i), i + 1, inv, t))
            return nullptr;
        values.insert(values.end(), t, t + 3);
    }
    int leaf = operand_leaf(a);
    if (!leaf)
        return nullptr;
    return expr_cell(exptree_new_node(EXP_INSEL, leaf,
                                      exptree_int_array_leaf(LEAF_RANGES, values.data(), static_cast<int>(values.size()))));
}

namespace {
// matvf and specmf selections: "all", or a checked range triple.
bool material_triple(PtCell *c, int argno, const char *inv, int t[3], const char *below_one)
{
    // The word is stored as three times -1. This cannot be mistaken for a typed selection, because
    // a begin or end below 1 is refused further down.
    if (is_word(c, "all")) {
        t[0] = t[1] = t[2] = -1;
        return true;
    }
    if (!range_triple(c, argno, inv, t))
        return false;
    if (t[0] < 1 || t[1] < 1) {
        if (below_one)
            ErrorMsg(below_one);
        else
            ErrorMsgf("function `%s': Materials are numbered from 1.", inv);
        return false;
    }
    // Repaired silently, not refused: 5:3 becomes 5:5, and a skip of 0 or less becomes 1, so the
    // triple handed on has begin <= end and a skip that moves forward. matsel, in contrast,
    // reports a reversed range as an error.
    if (t[1] < t[0])
        t[1] = t[0];
    if (t[2] < 1)
        t[2] = 1;
    return true;
}
}  // namespace

KVX_BUILDER(matvf)
{
    trace(inv, e, nn, np, args);
    PtCell *a = pos(nn, args, 0), *first = pos(nn, args, 1);
    if (!a || !first)
        return nullptr;
    std::vector<int> values;
    // When the first selection is the word all, the ones after it are not even read, so a mistake
    // in them gives no message.
    if (is_word(first, "all")) {
        values = {-1, -1, -1};
    } else {
        for (int i = 1; i < np && pos(nn, args, i); i++) {
            int t[3];
            if (!material_triple(pos(nn, args, i), i + 1, inv, t, nullptr))
                return nullptr;
            values.insert(values.end(), t, t + 3);
        }
    }
    int leaf = operand_leaf(a);
    if (!leaf)
        return nullptr;
    return expr_cell(exptree_new_node(EXP_MATVF, leaf,
                                      exptree_int_array_leaf(LEAF_MATLIST, values.data(), static_cast<int>(values.size()))));
}

KVX_BUILDER(matsel)
{
    trace(inv, e, nn, np, args);
    PtCell *a = pos(nn, args, 0), *first = pos(nn, args, 1);
    if (!a)
        return nullptr;
    std::vector<int> values;
    // Here all is written out as the numbers 1 to EXPR_MAX_MATERIALS. matsel stores single
    // materials and matvf stores range triples under the same leaf id LEAF_MATLIST: 2:4 is {2, 3,
    // 4} here and {2, 4, 1} there, so a reader of the leaf has to go by the node type.
    if (is_word(first, "all")) {
        for (int m = 1; m <= EXPR_MAX_MATERIALS; m++)
            values.push_back(m);
    } else {
        for (int i = 1; i < np && pos(nn, args, i); i++) {
            int v[3];
            if (!ints_fit(pos(nn, args, i), i + 1, inv))
                return nullptr;
            // Three slots are enough to see that more than a begin and an end were given, which is
            // refused: a skip has no meaning for matsel.
            int n = arg_int_list(pos(nn, args, i), v, 3);
            if (n == 0) {
                handle_arg_error(i + 1, "{}", inv, "is an empty list");
                return nullptr;
            }
            if (n == 3) {
                ErrorMsgf("arg-%d `%d:%d:%d...' of function `%s' is not a range", i + 1, v[0], v[1], v[2], inv);
                return nullptr;
            }
            int lo = v[0], hi = n == 2 ? v[1] : v[0];
            if (hi < lo) {
                ErrorMsgf("arg-%d `%d:%d' of function `%s' is malformed range", i + 1, lo, hi, inv);
                return nullptr;
            }
            // Counted wide, so that a range ending at the largest int ends.
            for (long long m = lo; m <= hi; m++) {
                // The limit is on the total over all the arguments, not on each range, and
                // repeated materials count again. Testing before the push keeps the list from
                // passing EXPR_MAX_MATERIALS and ends a huge range early.
                if (static_cast<int>(values.size()) >= EXPR_MAX_MATERIALS) {
                    ErrorMsgf(n == 1 ? "range to large in function `%s'" : "range too large in function `%s'", inv);
                    return nullptr;
                }
                values.push_back(static_cast<int>(m));
            }
        }
    }
    int leaf = operand_leaf(a);
    if (!leaf)
        return nullptr;
    return expr_cell(exptree_new_node(EXP_MATSEL, leaf,
                                      exptree_int_array_leaf(LEAF_MATLIST, values.data(), static_cast<int>(values.size()))));
}

KVX_BUILDER(specmf)
{
    trace(inv, e, nn, np, args);
    PtCell *a = pos(nn, args, 0), *m = pos(nn, args, 1), *s = pos(nn, args, 2), *flag = pos(nn, args, 3);
    if (!a || !m || !s)
        return nullptr;
    int v[6];
    const char *below = "Species and materials are numbered from 1.";
    // The material triple goes into v[0] to v[2] and the species triple into v[3] to v[5]. The
    // species are read only after the materials were accepted, so a call with both wrong gets one
    // message.
    if (!material_triple(m, 2, inv, v, below) || !material_triple(s, 3, inv, v + 3, below))
        return nullptr;
    // The flag has three states, each with its own node type: not given, given and nonzero, given
    // and zero. It is not stored in the leaf, so leaving it out differs from giving 0.
    int type = !flag ? EXP_SPECMF : arg_int(flag) ? EXP_SPECMF_TRUE : EXP_SPECMF_FALSE;
    int leaf = operand_leaf(a);
    if (!leaf)
        return nullptr;
    return expr_cell(exptree_new_node(type, leaf, exptree_int_array_leaf(LEAF_MATSPEC, v, 6)));
}

KVX_BUILDER(const)
{
    trace(inv, e, nn, np, args);
    PtCell *a = pos(nn, args, 0), *value = pos(nn, args, 1), *centering = pos(nn, args, 2);
    if (!a || !value)
        return nullptr;
    // Up to three components are allowed; the fourth slot is there so that a longer list is seen
    // and refused.
    PtCell *items[4];
    int n = arg_list_items(value, items, 4);
    float v[4];
    for (int i = 0; i < n; i++)
        v[i] = static_cast<float>(arg_num(items[i]));
    if (n == 0) {
        handle_arg_error(1, "{}", inv, "is an empty list");
        return nullptr;
    }
    if (n >= 4) {
        ErrorMsgf("arg-%d `{%f,%f,%f,...}' of function `%s' is invalid: cannot specify more than 3 components to "
                  "a vector.", 1, v[0], v[1], v[2], inv);
        return nullptr;
    }
    // The centering when none is named: a single number is zonal, two or three components are
    // nodal. The third argument overrides this either way, so a vector can be made zonal and a
    // scalar nodal.
    int type = n == 1 ? EXP_CONST_ZONAL : EXP_CONST_NODAL;
    if (centering) {
        const char *w = arg_text(centering);
        if (!std::strcmp(w, "nodal") || !std::strcmp(w, "node") || !std::strcmp(w, "n"))
            type = EXP_CONST_NODAL;
        else if (!std::strcmp(w, "zonal") || !std::strcmp(w, "zone") || !std::strcmp(w, "z"))
            type = EXP_CONST_ZONAL;
        else {
            ErrorMsgf("arg-%d `%s' of function `%s' must be `zonal' or `nodal'", 2, w, inv);
            return nullptr;
        }
    }
    int leaf = operand_leaf(a);
    if (!leaf)
        return nullptr;
    return expr_cell(exptree_new_node(type, leaf, exptree_float_array_leaf(LEAF_VALUES, v, n)));
}

#undef KVX_BUILDER

// ---------------------------------------------------------------------------
// The plot operator functions of the pop option.

namespace {
// The n-ary plot operation of the leaves; the symbol t, or none.
PtCell *plot_operation(int type, const std::vector<int> &refs)
{
    // The operation itself is not in the cell returned: it stays behind as the last node made, and
    // the symbol t says that it is there. arg_pop_option fetches it from that place, so no other
    // node may be built in between.
    if (exptree_new_nary(type, refs.data(), static_cast<int>(refs.size())) <= 0)
        return nullptr;
    return pt_new_sym("t");
}

// One int leaf per positional argument (its converted code).
std::vector<int> code_leaves(int id, int nn, int np, PtCell **args)
{
    // The codes are taken from ivalue, where the argument conversion has put them. Order and
    // repetition are kept, in contrast to the flags of the reflect builder.
    std::vector<int> refs;
    for (int i = 0; i < np && pos(nn, args, i); i++)
        refs.push_back(exptree_int_leaf(id, pos(nn, args, i)->ivalue));
    return refs;
}
}  // namespace

PtCell *handle_clipp(const char *inv, SymTabEntry *e, int nn, int np, PtCell **args)
{
    trace(inv, e, nn, np, args);
    std::vector<int> refs;
    // The distance, when given, comes before the planes in the list of leaves. Its own leaf id
    // tells it apart from them.
    if (PtCell *d = sym_named_arg(e, args, "dist"))
        refs.push_back(typed_leaf(LEAF_CLIP_DIST, arg_num(d)));
    int count = 0;
    while (count < np && pos(nn, args, count))
        count++;
    // Five numbers make one plane from the first three; at i = 3 only two are left, so the message
    // names triplet 3 / 3 + 1 = 2 and no operation is built.
    for (int i = 0; i < count; i += 3) {
        if (count - i < 3) {
            ErrorMsgf("triplet %d of function `%s' is incomplete", i / 3 + 1, inv);
            return nullptr;
        }
        double v[3] = {arg_num(pos(nn, args, i)), arg_num(pos(nn, args, i + 1)), arg_num(pos(nn, args, i + 2))};
        refs.push_back(exptree_typed_leaf(LEAF_CLIP_PLANE, v, 3));
    }
    return plot_operation(EXP_CLIPP, refs);
}

PtCell *handle_reflectp(const char *inv, SymTabEntry *e, int nn, int np, PtCell **args)
{
    trace(inv, e, nn, np, args);
    std::vector<int> refs = code_leaves(LEAF_REFLECT, nn, np, args);
    static const char *const axes[3] = {"x", "y", "z"};
    // The limit codes come first, then the planes named by x, y and z. The axis is held in the
    // leaf id, LEAF_XX + k, which print_plot_operation turns back into a letter.
    for (int k = 0; k < 3; k++)
        if (PtCell *c = sym_named_arg(e, args, axes[k]))
            refs.push_back(typed_leaf(LEAF_XX + k, arg_num(c)));
    return plot_operation(EXP_REFLECTP, refs);
}

PtCell *handle_symmetry(const char *inv, SymTabEntry *e, int nn, int np, PtCell **args)
{
    trace(inv, e, nn, np, args);
    return plot_operation(EXP_SYMMETRY, code_leaves(LEAF_SYMMETRY, nn, np, args));
}

ExpNode *arg_pop_option(const PtCell *cell)
{
    // Null is returned both for off and for a bad value; the message is what tells them apart for
    // the user.
    if (cell && cell->type == SYM_NODE && std::strcmp(cell->text, "off") == 0)
        return nullptr;
    // The operation is looked up as the last node made, see plot_operation. It is copied because
    // it sits in the statement's pools, which are reset and used again, while the option has to
    // outlast the statement.
    if (cell && cell->type == SYM_NODE && std::strcmp(cell->text, "t") == 0)
        return exptree_dup(exptree_node(exptree_last_node()));
    ErrorMsgf("invalid value for `plot' named argument");
    return nullptr;
}

namespace {
// Indexed by code - 1, as the limit codes run from 1 to 6, whereas the octant codes run from 0 to
// 7 and index their table directly.
const char *const LIMIT_NAMES[6] = {"xmin", "xmax", "ymin", "ymax", "zmin", "zmax"};
// The position is a bit pattern: bit 0 puts an n in the first place, bit 1 in the second, bit 2 in
// the third. So 5, which is 4 + 1, is npn. Reordering the table would print wrong names.
const char *const OCTANT_NAMES[8] = {"ppp", "npp", "pnp", "nnp", "ppn", "npn", "pnn", "nnn"};

// "\t\t\t%s\n", one line of an operation's arguments.
void argument_line(const char *text) { InfoMsg(("\t\t\t" + std::string(text) + "\n").c_str()); }

// An owned leaf keeps its numbers behind a pointer and the first of them is read; otherwise the
// int is held in the leaf itself.
int leaf_int(const ExpLeaf *l) { return l->owned ? *static_cast<const int *>(l->value.ptr) : l->value.i; }

// The arguments of a pop operation as the option printers show them; the
// windows call it for each stored operation.
void print_plot_operation(const PlotOp *op)
{
    const ExpNode *node = op->node;
    if (node->type != EXP_REFLECTP && node->type != EXP_SYMMETRY) {
        ErrorMsg("Unknown reflection option\n");
        return;
    }
    if (node->type == EXP_SYMMETRY) {
        InfoMsg("\t\t Symmetry Plot Operations:\n");
        for (int i = 0; i < node->nleaves; i++) {
            int octant = leaf_int(node->leaves[i]);
            if (octant < 0 || octant > 7)
                InfoMsg("Unknown symmetry option\n");
            else
                argument_line(OCTANT_NAMES[octant]);
        }
        return;
    }
    InfoMsg("\t\t Reflect Plot Operations:\n");
    for (int i = 0; i < node->nleaves; i++) {
        const ExpLeaf *l = node->leaves[i];
        // A leaf that is not an int gets code 0, which is outside the limit range 1 to 6, so the
        // bits of a float are not read as a code.
        int code = l->type == EXPR_LEAF_INT ? leaf_int(l) : 0;
        if (l->id >= LEAF_XX && l->id <= LEAF_ZZ && l->type == EXPR_LEAF_FLOAT) {
            // The plane as the user gave it.
            const std::string plane = exact_number(leaf_double(l, 0), true);
            argument_line(str_printf("%c = %s", "xyz"[l->id - LEAF_XX], plane.c_str()).c_str());
        } else if (l->id == LEAF_REFLECT && code >= 1 && code <= 6) {
            argument_line(LIMIT_NAMES[code - 1]);
        } else if (l->id == LEAF_SYMMETRY && code >= 0 && code <= 7) {
            argument_line(OCTANT_NAMES[code]);
        } else {
            InfoMsg("Unknown reflection option\n");
        }
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// defvar and tdefvar.

namespace {
// The first of + - * / in a name, or 0.
char special_char(const char *name)
{
    // The loop stops before the terminator, which matters because strchr would also find the 0
    // that ends its own string. For a-b+c the result is the minus sign, the first one met.
    for (const char *p = name; *p; p++)
        if (std::strchr("+-*/", *p))
            return *p;
    return 0;
}

// The root of the expression argument (turned into a node when it is a
// number or a name), or none.
ExpNode *expression_root(PtCell *c)
{
    if (!c)
        return nullptr;
    // A number or a name has no node yet; arg_to_expr makes it, and it is then the last one. An
    // expression cell needs nothing, since its node was made when its builder ran.
    if (c->type != EXPR_NODE && arg_to_expr(c) <= 0)
        return nullptr;
    // This relies on operands being built before the operator above them, so the root of a
    // finished expression is the last node. Building any node between the evaluation and this call
    // would return the wrong root.
    return exptree_node(exptree_last_node());
}
}  // namespace

PtCell *handle_defvar(const char *inv, SymTabEntry *e, int nn, int np, PtCell **args)
{
    CmdRecord rec;
    cmd_init(&rec, KW_DEFVAR, CMD_DEFVAR);
    trace(inv, e, nn, np, args);
    PtCell *name = pos(nn, args, 0), *expr = pos(nn, args, 1);
    if (name) {
        if (char c = special_char(arg_text(name))) {
            ErrorMsgf("special character `%c' not allowed in variable name", c);
            return nullptr;
        }
        cmd_add_string(&rec, KW_DEFVAR, arg_text(name));
    }
    // The record's operands decide what the executor is asked for: none, a name alone, or a name
    // followed by an expression. The name is therefore added first, and the expression must follow
    // it.
    if (name && expr) {
        ExpNode *root = expression_root(expr);
        rec.error_mark = exptree_parse_failed();
        // A statement whose expression could not be built defines nothing:
        // its root would be a partial tree.
        if (!root || rec.error_mark)
            return nullptr;
        // The operand is filled in by hand as a pointer to the root. No copy is made here, so the
        // node still belongs to the statement's pools while ExecCmd runs.
        CmdArg *arg = &rec.arg[rec.narg++];
        arg->option = KW_DEFVAR;
        arg->type = CMD_EXPR;
        arg->len = 1;
        arg->nbytes = static_cast<int>(sizeof(ExpNode));
        arg->value.node = root;
    } else if (name && np > 1) {
        return nullptr;   // the expression collapsed
    }
    ExecCmd(&rec);
    return nullptr;
}

PtCell *handle_tdefvar(const char *inv, SymTabEntry *e, int nn, int np, PtCell **args)
{
    trace(inv, e, nn, np, args);
    PtCell *w = pos(nn, args, 0), *name = pos(nn, args, 1), *expr = pos(nn, args, 2);
    if (!w || !name || !expr)
        return nullptr;
    // The name is checked before the root is looked up, as in defvar: a name such as a-b would
    // read as a subtraction when used in a later expression.
    if (char c = special_char(arg_text(name))) {
        ErrorMsgf("special character `%c' not allowed in variable name", c);
        return nullptr;
    }
    ExpNode *root = expression_root(expr);
    if (!root || exptree_parse_failed())
        return nullptr;
    // Unlike defvar, this defines at once without going through a command record, and the window
    // number is passed on as typed.
    defvar_define(arg_int(w), arg_text(name), root);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Stored definitions: text from a data file never becomes statements.

namespace {
bool is_identifier(const char *s)
{
    // A null or an empty name is refused here too, since the terminator is neither a letter nor an
    // underscore. The casts are needed because isalpha and isalnum are undefined for negative char
    // values.
    if (!s || !(std::isalpha(static_cast<unsigned char>(*s)) || *s == '_'))
        return false;
    for (const char *p = s; *p; p++)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_')
            return false;
    return true;
}

bool is_builder(SymHandler h)
{
// Expands to one comparison for each name in KVX_DEFVAR_BUILDERS. Handlers are compared, not
// names, so an entry under another name passes if it runs a listed builder. The plot operations,
// defvar and tdefvar are not of this form and are turned down.
#define KVX_IS_BUILDER(name) if (h == handle_expr_##name) return true;
    KVX_DEFVAR_BUILDERS(KVX_IS_BUILDER)
#undef KVX_IS_BUILDER
    return h == handle_assign;   // named arguments and lists
}

// Only calls of expression builders (and List, Assign) may run.
bool expression_only(const PtCell *t)
{
    if (!t)
        return true;
    // A listed handler is not enough: an entry marked as a command is refused unless it is the
    // list entry, Compv or Negative. Names and numbers pass, as evaluating them runs no handler
    // from this tree.
    if (t->type == FUNC_NODE)
        return t->entry && is_builder(t->entry->handler) &&
               (t->entry->disc != SYM_COMMAND || t->entry == sym_list_entry() ||
                std::strcmp(t->entry->name, "Compv") == 0 || std::strcmp(t->entry->name, "Negative") == 0);
    // Both halves are walked, so one disallowed function deep inside an operand makes the whole
    // definition fail.
    if (t->type == CONS_NODE)
        return expression_only(t->car) && expression_only(t->cdr);
    return true;
}
}  // namespace

int defvar_replay(int window_plus_1, const char *name, const char *expression)
{
    if (!is_identifier(name) || !expression || !*expression) {
        ErrorMsgf("(defvar) -- Stored definition of `%s' refused: bad name.", name ? name : "");
        return -1;
    }
    // The text is screened before the lexer sees it. A semicolon or a control character such as a
    // newline could end the statement and start another, and an odd number of quotes would leave a
    // string open past the end of the pushed line.
    int quotes = 0;
    for (const char *p = expression; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == ';' || c < 0x20 || c == 0x7f || c == '\\') {
            ErrorMsgf("(defvar) -- Stored definition of `%s' refused: bad expression.", name);
            return -1;
        }
        quotes += c == '"';
    }
    if (quotes % 2 != 0) {
        ErrorMsgf("(defvar) -- Stored definition of `%s' refused: bad expression.", name);
        return -1;
    }
    sym_init();
    // Nodes left from the current statement are dropped here, so the last node read by
    // expression_root below can only come from this definition. The caller must not need earlier
    // nodes after this call.
    expr_pools_reset();
    // The statement that opened the file has been read to its end, so the
    // lexer holds no look-ahead: the pushed line is read next.
    std::string text = std::string(expression) + "\n";
    // The newline ends the statement for the lexer, so that parsing stops at the end of the stored
    // text and does not run on into the user's next line.
    input_push_string(text.c_str());
    PtCell *parsed = nullptr;
    bool complete = false;
    try {
        parsed = pt_parse_lone_expression(ARG_EXPR);
        // Asked before the rest is dropped. For a text like p q the parser takes p and the next
        // token is q, not the end, so complete is false and the definition is refused although p
        // alone would be valid.
        complete = lex_token(0) == TOK_EOS;
        // Drop whatever is left of the pushed line, its end included.
        while (lex_token(0) != TOK_EOS)
            lex_consume(1);
        // The end token is consumed as well; left in place, it would be read as the end of an
        // empty statement later.
        lex_consume(1);
    } catch (...) {
        // Memory ran out: the line is dropped all the same, so that no
        // part of a stored definition is ever read as a statement, and
        // dropping it takes no memory.
        pt_freetree(parsed);
        // The look-ahead is cleared along with the pushed line, since tokens already taken from
        // that line would otherwise survive it and be read as part of the next statement.
        lex_reset();
        input_drop_pushed_line();
        throw;
    }
    const Tree tree(parsed);
    int rc = -1;
    // The tree is checked in full before pt_eval is called, because evaluation is what runs the
    // handlers. Turned round, a refused call would already have taken effect.
    if (tree && complete && expression_only(tree.get())) {
        const Tree value(pt_eval(tree.get()));
        ExpNode *root = expression_root(value.get());
        // When evaluation gave no root or a builder failed, rc stays at -1 without a further
        // message from here; the text was an expression, but nothing could be built from it.
        if (root && !exptree_parse_failed())
            rc = defvar_define(window_plus_1, name, root);
    } else {
        ErrorMsgf("(defvar) -- Stored definition of `%s' refused: not an expression.", name);
    }
    return rc;
}

void sym_init_defvar_commands()
{
    // Both hooks are handed over before the commands are registered: the windows print stored pop
    // operations through the first, and stored definitions are run through the second.
    SetPlotOpPrinter(print_plot_operation);
    defvar_set_replayer(defvar_replay);
    // Both arguments are optional, as the number given selects between listing, printing and
    // defining in handle_defvar. tdefvar requires its three arguments because it can only define.
    sym_add("defvar", handle_defvar).opt(ARGTYPE_SYMBOL).opt(ARGTYPE_DEFVAR, ARG_EXPR).help(
        "%s VARNAME=EXPRESSION\n"
        "%s VARNAME EXPRESSION\n"
        "%s [VARNAME]\n"
        "Defines VARNAME as a variable computed from EXPRESSION for every window; both forms "
        "define it alike.  With VARNAME alone, prints its definition; without arguments, lists "
        "the defined variables.");
    sym_add("tdefvar", handle_tdefvar).req(ARGTYPE_INTEGER).req(ARGTYPE_SYMBOL).req(ARGTYPE_DEFVAR, ARG_EXPR).help(
        "%s WINDOW NAME EXPRESSION\n"
        "Defines NAME as a variable computed from EXPRESSION for one window (0: every window).");
    // This and the two entries after it are functions rather than commands: they are called inside
    // the pop option and leave their result for arg_pop_option.
    sym_add("clipp", handle_clipp, SYM_FUNCTION).opt(ARGTYPE_NUMBER).repeat(77).named("dist", ARGTYPE_NUMBER).help(
        "clipp( [dist=DIST,] LONG, LAT, RAD [, ...] )\n"
        "A plot operation for the pop option: clipping planes given by the longitude, latitude and "
        "radius of their normals.");
    sym_add("reflectp", handle_reflectp, SYM_FUNCTION).opt(ARGTYPE_REFLECTP).repeat(5)
        .named("x", ARGTYPE_NUMBER).named("y", ARGTYPE_NUMBER).named("z", ARGTYPE_NUMBER).help(
        "reflectp( xmin | xmax | ymin | ymax | zmin | zmax ... [, x=X] [, y=Y] [, z=Z] )\n"
        "A plot operation for the pop option: reflection about axis lines.");
    sym_add("symmetry", handle_symmetry, SYM_FUNCTION).opt(ARGTYPE_OCTANT).repeat(7).help(
        "symmetry( OCTANT ... )\n"
        "A plot operation for the pop option: mirror images into the given symmetry octants.");
}
