// The registrations of the curve commands: the fourth group of the symbol
// table.  Every row names its handler, the shape of its arguments and, for
// the function families, the numeric kernel the handler applies.
#include <cmath>

#include "engine/commands/registry.h"
#include "engine/commands/handle_curve.h"
#include "engine/commands/handle_lang.h"
#include "engine/curves/curve_math.h"
#include "engine/curves/curves.h"
#include "engine/lang/argtype.h"
#include "engine/lang/symtab.h"

namespace {

// Argument shapes of the rows.
enum Shape {
    // The notes beside the shapes read as argument type, then count. Brackets mark optional
    // arguments and `w` marks the ARG_WORD flag, so `29, [29 x 79]` is one required argument
    // followed by up to 79 optional ones. Each value needs its own case in add_row, which turns it
    // into req, opt and repeat calls.
    NONE,           // no argument
    CURVES,         // 29, [29 x 79]
    // For commands where the first curve plays a role of its own, such as the minuend of `dif` or
    // the dividend of `div`. It must be a single curve, and at least one more argument has to
    // follow.
    CURVE_CURVES,   // 28, 29, [29 x 78]
    CURVES_NUMBER,  // 0 x 2, [0 x 78]: the handler checks the types
    MENU_NUMBERS,   // 1, [1 x 79]
    // The first argument is open to any type because the commands using this shape also accept the
    // word `de` in place of a minimum, and then no second argument follows.
    LIMITS,         // 0, [3]
    // Differs from CURVE_MINMAX in its first argument only: `disp` accepts a CURVES argument,
    // while `int` accepts one single curve.
    CURVE_RANGE,    // 29, 3 x 2
    CURVE_MINMAX,   // 28, 3 x 2
    COMMAND_WORDS,  // 2w, [2w x 79]
    FILE_CURVES,    // 2w, 29, [29 x 78]
    FILE_ONLY,      // 2w
    ONE_CURVE,      // 28
    TWO_CURVES,     // 28 x 2
    // Lets commands that differ only in the type of their second argument share one shape. The
    // type travels in CurveRow::second, so a row of this shape has to be wrapped in with_second.
    CURVE_AND,      // 28, then the row's second type
    BOOLEAN,        // 4
    SPAN,           // 3 x 2, [1]
};

using F1 = double (*)(double);
using F2 = double (*)(double, double);
using F3 = double (*)(double, int);

// One command as plain data, turned into a symbol table entry by add_row. The rows are filled by
// position, so reordering or inserting members changes what the braced rows and the helper
// functions below assign. The default values let a row stop after `help`.
struct CurveRow {
    const char *name;
    // Several rows may share one handler. The function families do so and differ by kernel, while
    // aliases such as `der` and `derivative` repeat the same handler under another name.
    SymHandler handler;
    Shape shape;
    // Kept as a pattern: the `%s` is still in the text when add_row passes it on, so a row does
    // not repeat its own name here.
    const char *help;
    int second = 0;  // CURVE_AND: the type of the second argument
    // At most one of the three kernels is set in a row, and its signature must be the one the
    // row's handler works with. All three stay null for commands that compute without a kernel,
    // such as `append`.
    F1 f1 = nullptr;
    F2 f2 = nullptr;
    // The second parameter is an int, as for the order of a Bessel function; `jn` and `yn` and
    // their x forms use this slot.
    F3 f3 = nullptr;
};

// Builds a row for a one-argument function of y. Every such row gets the same handler, so the
// kernel alone decides what the command computes. The explicit 0 fills `second` so that `f` lands
// in f1.
CurveRow y_kernel(const char *name, F1 f, const char *what) {
    return {name, handle_curve_t001, CURVES, what, 0, f};
}
// The counterpart for x: same shape and same kernel slot, but another handler. That is why `sin`
// and `sinx` can both pass std::sin, and why a change to curve_ln affects `ln` and `lnx` alike.
CurveRow x_kernel(const char *name, F1 f, const char *what) {
    return {name, handle_curve_t002, CURVES, what, 0, f};
}
// Builds a row for a function of a coordinate and a number. The caller passes the handler because
// this one helper serves both the y and the x commands. The nullptr skips f1 so that `f` lands in
// f2. Operand order is up to the kernel: by their help texts, a y of 3 with the number 2 gives 9
// under `pow` but 8 under `powa`.
CurveRow number_kernel(const char *name, SymHandler h, F2 f, const char *what) {
    return {name, h, CURVES_NUMBER, what, 0, nullptr, f};
}
// Like number_kernel, but the kernel takes an integer and goes into f3, hence the two nullptr
// before it. The shape accepts any type for the trailing argument, so registration does not
// guarantee that it is an integer.
CurveRow order_kernel(const char *name, SymHandler h, F3 f, const char *what) {
    return {name, h, CURVES_NUMBER, what, 0, nullptr, nullptr, f};
}
// Builds a row for an operator that combines curves. It shares the f2 slot with number_kernel but
// has a different handler, so curve_divide serves both `divy` and `div`. The shape is a parameter
// because sum and product treat their curves alike (CURVES), while difference and quotient need
// the first one apart (CURVE_CURVES).
CurveRow binary(const char *name, Shape shape, F2 f, const char *what) {
    return {name, handle_curve_t007, shape, what, 0, nullptr, f};
}

// The parameter type picks the double overload: std::fabs and its like also exist for float and
// long double, and a bare name stands for the whole set. The curve_ functions are passed without
// this wrapper.
F1 lib1(double (*f)(double)) { return f; }
// The same selection for two-argument functions; in the table it is applied to std::pow.
F2 lib2(double (*f)(double, double)) { return f; }

// Registers one row: sym_add starts the entry, the switch describes its positional arguments, then
// the kernel and help text are attached. The calls in a chain follow the order in which the user
// types the arguments.
void add_row(const CurveRow &r) {
    SymDef d = sym_add(r.name, r.handler);
    // There is no default branch, so a shape added to the enum without a case here would register
    // a command with no argument description, just as NONE does.
    switch (r.shape) {
    case NONE: break;
    // repeat adds further copies of the optional argument before it. Here that makes 1 required +
    // 1 optional + 78 repeated = 80 arguments at most.
    case CURVES: d.req(ARGTYPE_CURVES).opt(ARGTYPE_CURVES).repeat(78); break;
    // Two required arguments leave one repeat fewer than in CURVES: 1 + 1 + 1 + 77 = 80. Keep that
    // sum when changing any of these counts, since all the repeating shapes share the same limit.
    case CURVE_CURVES: d.req(ARGTYPE_CURVE).req(ARGTYPE_CURVES).opt(ARGTYPE_CURVES).repeat(77); break;
    // The number comes last, after a varying number of curves, so no fixed position can be given
    // its type. In `dy a 3` it is the second argument, in `dy a b 3` the third. Requiring two
    // arguments still ensures room for one curve and the number.
    case CURVES_NUMBER: d.req(ARGTYPE_ANY).req(ARGTYPE_ANY).opt(ARGTYPE_ANY).repeat(77); break;
    case MENU_NUMBERS: d.req(ARGTYPE_INTEGER).opt(ARGTYPE_INTEGER).repeat(78); break;
    // A single argument passes this description, whatever its type, so it is the handler that has
    // to tell `de` from a lone minimum.
    case LIMITS: d.req(ARGTYPE_ANY).opt(ARGTYPE_NUMBER); break;
    case CURVE_RANGE: d.req(ARGTYPE_CURVES).req(ARGTYPE_NUMBER).req(ARGTYPE_NUMBER); break;
    case CURVE_MINMAX: d.req(ARGTYPE_CURVE).req(ARGTYPE_NUMBER).req(ARGTYPE_NUMBER); break;
    case COMMAND_WORDS: d.req(ARGTYPE_SYMBOL, ARG_WORD).opt(ARGTYPE_SYMBOL, ARG_WORD).repeat(78); break;
    case FILE_CURVES:
        // The file name comes first and takes one of the 80 places, which leaves 79 for curves: 1
        // required, 1 optional and 77 repeated.
        d.req(ARGTYPE_SYMBOL, ARG_WORD).req(ARGTYPE_CURVES).opt(ARGTYPE_CURVES).repeat(77);
        break;
    case FILE_ONLY: d.req(ARGTYPE_SYMBOL, ARG_WORD); break;
    case ONE_CURVE: d.req(ARGTYPE_CURVE); break;
    // Both arguments have the same type, so a swapped pair is not noticed here; `ifft` takes the
    // real part first and the imaginary part second.
    case TWO_CURVES: d.req(ARGTYPE_CURVE).req(ARGTYPE_CURVE); break;
    // This is the one place where `second` is read. A row that skipped with_second would register
    // type 0, the number the shape notes use for an argument of any type, and the check would be
    // lost without a compile error.
    case CURVE_AND: d.req(ARGTYPE_CURVE).req(r.second); break;
    case BOOLEAN: d.req(ARGTYPE_BOOLEAN); break;
    // The optional third argument is an integer, unlike the two limits, because `span` takes it as
    // a number of points.
    case SPAN: d.req(ARGTYPE_NUMBER).req(ARGTYPE_NUMBER).opt(ARGTYPE_INTEGER); break;
    }
    // The kernel overload is chosen by the static type of the pointer, which is why the row keeps
    // three typed members and not one generic pointer. Null members are skipped, so a row without
    // a kernel makes none of these calls.
    if (r.f1) d.kernel(r.f1);
    if (r.f2) d.kernel(r.f2);
    if (r.f3) d.kernel(r.f3);
    d.help(r.help);
}

// Takes the row by value, changes the copy and returns it, so it can wrap a braced row directly
// inside the table. It does not look at the shape: on a row that is not CURVE_AND the type would
// be stored and then ignored.
CurveRow with_second(CurveRow r, int type) {
    r.second = type;
    return r;
}

}  // namespace

void sym_init_curve() {
    // Curve arguments name curves of the curve table.
    ArgLookups curves = {};
    // These four functions come from the curve code and are handed over as pointers, so that
    // arguments can be matched against curves. Members of ArgLookups not assigned here keep the
    // empty value given by the `= {}` above.
    curves.curve_exists = curve_exists;
    curves.curve_label_used = curve_label_used;
    curves.is_curve_label = is_curve_label;
    curves.find_curve = find_curve;
    pt_set_arg_lookups(curves);
    // The array lives only until this function returns, but names and help texts are string
    // literals and the kernels are functions, so pointers to them stay valid afterwards. Aliases
    // are full rows of their own: a change to `dom` has to be repeated for `domain` and `time` if
    // they are to stay alike.
    const CurveRow rows[] = {
        // Functions of y, in place.
        y_kernel("abs", lib1(std::fabs), "%s CURVES [...]\nReplaces every y value by its absolute value."),
        y_kernel("acos", lib1(std::acos), "%s CURVES [...]\nReplaces every y value by its arc cosine."),
        y_kernel("asin", lib1(std::asin), "%s CURVES [...]\nReplaces every y value by its arc sine."),
        y_kernel("atan", lib1(std::atan), "%s CURVES [...]\nReplaces every y value by its arc tangent."),
        y_kernel("cos", lib1(std::cos), "%s CURVES [...]\nReplaces every y value by its cosine."),
        y_kernel("cosh", lib1(std::cosh), "%s CURVES [...]\nReplaces every y value by its hyperbolic cosine."),
        y_kernel("exp", lib1(std::exp), "%s CURVES [...]\nReplaces every y value by e to that power."),
        y_kernel("ln", curve_ln, "%s CURVES [...]\nNatural logarithm of every y value (-1e30 where y <= 0)."),
        y_kernel("log10", lib1(std::log10), "%s CURVES [...]\nBase-10 logarithm of every y value."),
        y_kernel("random", curve_random, "%s CURVES [...]\nReplaces every y value by a random number in [0, 1)."),
        y_kernel("recip", curve_recip, "%s CURVES [...]\nReciprocal of every y value (1e30 where y is 0)."),
        y_kernel("sin", lib1(std::sin), "%s CURVES [...]\nReplaces every y value by its sine."),
        y_kernel("sinh", lib1(std::sinh), "%s CURVES [...]\nReplaces every y value by its hyperbolic sine."),
        y_kernel("sqr", curve_sqr, "%s CURVES [...]\nSquares every y value."),
        y_kernel("sqrt", lib1(std::sqrt), "%s CURVES [...]\nSquare root of every y value."),
        y_kernel("tan", lib1(std::tan), "%s CURVES [...]\nReplaces every y value by its tangent."),
        y_kernel("tanh", lib1(std::tanh), "%s CURVES [...]\nReplaces every y value by its hyperbolic tangent."),
        // Functions of x, in place.
        x_kernel("absx", lib1(std::fabs), "%s CURVES [...]\nReplaces every x value by its absolute value."),
        x_kernel("acosx", lib1(std::acos), "%s CURVES [...]\nReplaces every x value by its arc cosine."),
        x_kernel("asinx", lib1(std::asin), "%s CURVES [...]\nReplaces every x value by its arc sine."),
        x_kernel("atanx", lib1(std::atan), "%s CURVES [...]\nReplaces every x value by its arc tangent."),
        x_kernel("coshx", lib1(std::cosh), "%s CURVES [...]\nReplaces every x value by its hyperbolic cosine."),
        x_kernel("cosx", lib1(std::cos), "%s CURVES [...]\nReplaces every x value by its cosine."),
        x_kernel("expx", lib1(std::exp), "%s CURVES [...]\nReplaces every x value by e to that power."),
        x_kernel("lnx", curve_ln, "%s CURVES [...]\nNatural logarithm of every x value (-1e30 where x <= 0)."),
        x_kernel("log10x", lib1(std::log10), "%s CURVES [...]\nBase-10 logarithm of every x value."),
        x_kernel("recipx", curve_recip, "%s CURVES [...]\nReciprocal of every x value (1e30 where x is 0)."),
        x_kernel("sinhx", lib1(std::sinh), "%s CURVES [...]\nReplaces every x value by its hyperbolic sine."),
        x_kernel("sinx", lib1(std::sin), "%s CURVES [...]\nReplaces every x value by its sine."),
        x_kernel("sqrtx", lib1(std::sqrt), "%s CURVES [...]\nSquare root of every x value."),
        x_kernel("sqrx", curve_sqr, "%s CURVES [...]\nSquares every x value."),
        x_kernel("tanhx", lib1(std::tanh), "%s CURVES [...]\nReplaces every x value by its hyperbolic tangent."),
        x_kernel("tanx", lib1(std::tan), "%s CURVES [...]\nReplaces every x value by its tangent."),
        // y or x with a number, in place.
        number_kernel("divy", handle_curve_t003, curve_divide, "%s CURVES [...] DIVISOR\nDivides every y value by DIVISOR (not 0)."),
        number_kernel("dy", handle_curve_t003, curve_add, "%s CURVES [...] DELTA\nAdds DELTA to every y value."),
        number_kernel("my", handle_curve_t003, curve_multiply, "%s CURVES [...] DIVISOR\nMultiplies every y value by the number."),
        number_kernel("pow", handle_curve_t003, lib2(std::pow), "%s CURVES [...] POWER\nRaises every y value to POWER."),
        number_kernel("powa", handle_curve_t003, curve_power, "%s CURVES [...] N\nRaises N to the power of every y value."),
        number_kernel("powr", handle_curve_t003, lib2(std::pow), "%s CURVES [...] POWER\nRaises every y value to POWER."),
        number_kernel("divx", handle_curve_t004, curve_divide, "%s CURVES [...] DIVISOR\nDivides every x value by DIVISOR (not 0)."),
        number_kernel("dx", handle_curve_t004, curve_add, "%s CURVES [...] DELTA\nAdds DELTA to every x value."),
        number_kernel("mx", handle_curve_t004, curve_multiply, "%s CURVES [...] DIVISOR\nMultiplies every x value by the number."),
        number_kernel("powax", handle_curve_t004, curve_power, "%s CURVES [...] N\nRaises N to the power of every x value."),
        number_kernel("powrx", handle_curve_t004, lib2(std::pow), "%s CURVES [...] POWER\nRaises every x value to POWER."),
        number_kernel("powx", handle_curve_t004, lib2(std::pow), "%s CURVES [...] POWER\nRaises every x value to POWER."),
        order_kernel("jn", handle_curve_t005, curve_jn, "%s CURVES [...] N\nBessel function of the first kind of order N of every y value."),
        order_kernel("yn", handle_curve_t005, curve_yn, "%s CURVES [...] N\nBessel function of the second kind of order N of every y value."),
        order_kernel("jnx", handle_curve_t006, curve_jn, "%s CURVES [...] N\nBessel function of the first kind of order N of every x value."),
        order_kernel("ynx", handle_curve_t006, curve_yn, "%s CURVES [...] N\nBessel function of the second kind of order N of every x value."),
        // Binary operators: new curves over the shared x range.
        binary("+", CURVES, curve_sum, "%s CURVES [...]\nThe sum of the curves over their shared x range."),
        binary("*", CURVES, curve_multiply, "%s CURVES [...]\nThe product of the curves over their shared x range."),
        binary("prod", CURVES, curve_multiply, "%s CURVES [...]\nThe product of the curves over their shared x range."),
        binary("sum", CURVES, curve_sum, "%s CURVES [...]\nThe sum of the curves over their shared x range."),
        binary("-", CURVE_CURVES, curve_difference, "%s CURVE CURVES [...]\nThe first curve less the others."),
        binary("/", CURVE_CURVES, curve_divide, "%s CURVE CURVES [...]\nThe first curve divided by the others."),
        binary("dif", CURVE_CURVES, curve_difference, "%s CURVE CURVES [...]\nThe first curve less the others."),
        binary("div", CURVE_CURVES, curve_divide, "%s CURVE CURVES [...]\nThe first curve divided by the others."),
        binary("quot", CURVE_CURVES, curve_divide, "%s CURVE CURVES [...]\nThe first curve divided by the others."),
        binary("ratio", CURVE_CURVES, curve_divide, "%s CURVE CURVES [...]\nThe first curve divided by the others."),
        // The other curve commands.
        {"append", handle_curve_append, CURVES, "%s CURVES [...]\nOne curve of all points; the mean where curves overlap."},
        {"autoplot", handle_curve_autoplot, BOOLEAN, "%s BOOLEAN\nRedraw the curves after every command that gives a curve."},
        {"average", handle_curve_mean, CURVES, "%s CURVES [...]\nThe sum of the curves divided by their number."},
        with_second({"clabel", handle_curve_clabel, CURVE_AND, "%s CURVE NEW_LABEL\nGives the curve a new name."}, ARGTYPE_SYMBOL),
        with_second({"clegend", handle_curve_clegend, CURVE_AND, "%s CURVE [ON:OFF]\nLists the curve in the legend or not."}, ARGTYPE_BOOLEAN),
        with_second({"color", handle_curve_color, CURVE_AND, "%s CURVE COLOR\nSets the curve's colour."}, ARGTYPE_COLOR_INDEX),
        {"copy", handle_curve_copy, CURVES, "%s CURVES [...]\nA labelled copy of each curve."},
        {"cur", handle_curve_select, MENU_NUMBERS, "%s CURVENUM [...]\nCopies menu curves into labelled curves."},
        {"data_id", handle_curve_data_id, BOOLEAN, "%s BOOLEAN\nDraw the curves' label markers or not."},
        {"del", handle_curve_del, CURVES, "%s CURVES [...]\nDeletes the curves at their window's next curve draw."},
        {"der", handle_curve_deriv, CURVES, "%s CURVES [...]\nThe derivative of each curve."},
        {"derivative", handle_curve_deriv, CURVES, "%s CURVES [...]\nThe derivative of each curve."},
        {"disp", handle_curve_display, CURVE_RANGE, "%s CURVES MINX MAXX\nPrints the points with x in [MINX, MAXX]."},
        {"display", handle_curve_display, CURVE_RANGE, "%s CURVES MINX MAXX\nPrints the points with x in [MINX, MAXX]."},
        {"dom", handle_curve_domain, LIMITS, "%s MIN MAX\nSets the x range shown; `de' resets it."},
        {"domain", handle_curve_domain, LIMITS, "%s MIN MAX\nSets the x range shown; `de' resets it."},
        {"dos", handle_curve_unix, COMMAND_WORDS, "%s COMMAND\nRuns a shell command line."},
        {"dupx", handle_curve_dupx, CURVES, "%s CURVES [...]\nA new curve with y equal to x for each curve."},
        {"expunge", handle_curve_expunge, MENU_NUMBERS, "%s CURVENUM [...]\nDeletes menu curves."},
        {"fft", handle_curve_fft, ONE_CURVE, "%s CURVE\nFourier transform: real and imaginary part curves."},
        with_second({"fit", handle_curve_fit, CURVE_AND, "%s CURVE N\nLeast-squares polynomial of order N."}, ARGTYPE_INTEGER),
        {"fit_curve", handle_curve_fitc, CURVE_CURVES, "%s CURVE CURVES [...]\nLeast-squares combination of curves (make their x equal with dupx)."},
        with_second({"getx", handle_curve_getx, CURVE_AND, "%s CURVE YVAL\nPrints the x where the curve takes YVAL."}, ARGTYPE_NUMBER),
        with_second({"gety", handle_curve_gety, CURVE_AND, "%s CURVE XVAL\nPrints the y where the curve takes XVAL."}, ARGTYPE_NUMBER),
        {"ifft", handle_curve_ifft, TWO_CURVES, "%s REAL IMAGINARY\nInverse Fourier transform."},
        {"int", handle_curve_integ, CURVE_MINMAX, "%s CURVE MINX MAXX\nRunning integral from MINX to MAXX."},
        {"integrate", handle_curve_integ, CURVE_MINMAX, "%s CURVE MINX MAXX\nRunning integral from MINX to MAXX."},
        {"kill", handle_curve_expunge, MENU_NUMBERS, "%s CURVENUM [...]\nDeletes menu curves."},
        with_second({"lnstyle", handle_curve_lnstyle, CURVE_AND, "%s CURVE STYLE\nSets the curve's line style."}, ARGTYPE_LINE_STYLE),
        with_second({"lnwidth", handle_curve_lnwidth, CURVE_AND, "%s CURVE WIDTH\nSets the curve's line width."}, ARGTYPE_INTEGER),
        {"lst", handle_curve_lst, NONE, "%s\nLists the labelled curves."},
        {"m", handle_curve_menu, NONE, "%s\nLists the menu curves."},
        with_second({"marker", handle_curve_marker, CURVE_AND, "%s CURVE [ON:OFF]\nDraws the label along the curve or not."}, ARGTYPE_BOOLEAN),
        {"menu", handle_curve_menu, NONE, "%s\nLists the menu curves."},
        {"p", handle_curve_p, NONE, "%s\nRedraws the curves."},
        {"ran", handle_curve_range, LIMITS, "%s MIN MAX\nSets the y range shown; `de' resets it."},
        {"range", handle_curve_range, LIMITS, "%s MIN MAX\nSets the y range shown; `de' resets it."},
        {"read", handle_curve_read, FILE_ONLY, "%s FILE\nReads a curve file into the menu."},
        {"rev", handle_curve_rev, CURVES, "%s CURVES [...]\nSwaps x and y of each curve."},
        {"save", handle_curve_save, FILE_CURVES, "%s FILE CURVE [...]\nAppends the curves to a curve file."},
        {"select", handle_curve_select, MENU_NUMBERS, "%s CURVENUM [...]\nCopies menu curves into labelled curves."},
        {"smo", handle_curve_smo, CURVES_NUMBER, "%s CURVES [...] N\nSmooths the curves with a window of N points."},
        {"smooth", handle_curve_smooth, CURVES, "%s CURVES [...]\nSmooths the curves with a window of 3 points."},
        {"smooth5", handle_curve_smooth5, CURVES, "%s CURVES [...]\nSmooths the curves with a window of 5 points."},
        {"sort", handle_curve_sort, CURVES, "%s CURVES [...]\nOrders the points of each curve by x."},
        {"span", handle_curve_span, SPAN, "%s MIN MAX [NPTS]\nThe straight line y = x from MIN to MAX."},
        {"stats", handle_curve_stats, CURVES, "%s CURVES [...]\nPrints the means and standard deviations."},
        {"time", handle_curve_domain, LIMITS, "%s MIN MAX\nSets the x range shown; `de' resets it."},
        {"unix", handle_curve_unix, COMMAND_WORDS, "%s COMMAND\nRuns a shell command line."},
        {"write", handle_curve_save, FILE_CURVES, "%s FILE CURVES [...]\nAppends the curves to a curve file."},
    };
    // Registration follows the order of the array, so the function families come first and the
    // other commands after them.
    for (const CurveRow &r : rows) add_row(r);
    // Registered by hand because a CurveRow can describe positional arguments only, while this
    // command takes its options as name=value pairs. Each name is tied to its own argument type,
    // and no positional argument is declared.
    sym_add("curve", handle_curve)
        .named("lc", ARGTYPE_COLOR_INDEX)
        .named("ls", ARGTYPE_LINE_STYLE)
        .named("lt", ARGTYPE_LINE_THICKNESS)
        .named("legend", ARGTYPE_BOOLEAN)
        .named("label", ARGTYPE_BOOLEAN)
        .help("%s lc=COLOR ls=STYLE lt=THICKNESS legend=BOOL\n"
              "Sets the options of the active window's curve plots; label=BOOL draws the curve labels.");
    // Also outside the table, as no Shape stands for a single optional symbol. Its handler is not
    // one of the curve handlers, and since the argument is optional, handle_warning can be reached
    // without a string.
    sym_add("warning", handle_warning).opt(ARGTYPE_SYMBOL).help(
        "%s [\"warning string\"]\n"
        "Reports the string as a warning: \"Korvex Warning: \" and the string, on standard error.");
}
