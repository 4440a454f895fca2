// The registrations of the defvar expression language's operators and
// functions.
#include "engine/commands/defvar_builders.h"
#include "engine/commands/registry.h"
#include "engine/lang/argtype.h"

namespace {
// Describes the expression language of defvar to the symbol table, so that a parsed expression can
// be checked and handed to its builder. Each row ties an operator or function name to a
// handle_expr_ builder, which returns an expression cell or a folded number. Operands that are
// expressions have the type E with ARG_EXPR, while plain numbers, index ranges and words have
// types of their own. Nothing is computed on mesh data here; the rows just fix which arguments
// reach a builder, and in what order.
constexpr int E = ARGTYPE_DEFVAR;
}  // namespace

// The line every operator's help gives after its usage.
#define ONLY_IN_DEFVAR "This operator is only available in the \"defvar\" command.\n"

// Capitalised names such as Add belong to the grammar, whose users write the sign shown in the
// help; lower-case names are typed as function calls. A new function needs its name in
// KVX_DEFVAR_BUILDERS, which declares the builder, the builder's definition, and a row here.
void sym_init_arithmetic() {
    // Operators and the internal commands of the expression grammar.
    sym_add("Add", handle_expr_add, SYM_OPERATOR).req(E, ARG_EXPR).repeat(1).help(
        "EXPR1 + EXPR2\n"
        ONLY_IN_DEFVAR
        "The sum of two expressions.");
    // One required and up to 79 optional expressions, 80 in all. Like Negative it passes no kind
    // to sym_add and so gets the default one, not SYM_OPERATOR.
    sym_add("Compv", handle_expr_compv).req(E, ARG_EXPR).opt(E, ARG_EXPR).repeat(78);
    // A required operand and repeat(1) make exactly two, dividend first. ONLY_IN_DEFVAR is joined
    // to its neighbours as adjacent string literals, so it must remain a literal and keep its own
    // newline.
    sym_add("Divide", handle_expr_divide, SYM_OPERATOR).req(E, ARG_EXPR).repeat(1).help(
        "EXPR1 / EXPR2\n"
        ONLY_IN_DEFVAR
        "The quotient of two expressions.");
    sym_add("Multiply", handle_expr_multiply, SYM_OPERATOR).req(E, ARG_EXPR).repeat(1).help(
        "EXPR1 * EXPR2\n"
        ONLY_IN_DEFVAR
        "The product of two expressions.");
    // Unary minus has an entry apart from Subtract because that one requires two operands.
    sym_add("Negative", handle_expr_negative).req(E, ARG_EXPR).help(
        "-EXPR\n"
        ONLY_IN_DEFVAR
        "The negated expression.");
    // Grouping changes the result, which is why a chain has to be spelled out: (2^3)^2 is 64, but
    // 2^(3^2) is 512.
    sym_add("Power", handle_expr_power, SYM_OPERATOR).req(E, ARG_EXPR).repeat(1).help(
        "EXPR1 ^ EXPR2\n"
        ONLY_IN_DEFVAR
        "EXPR1 raised to the power EXPR2.  Chains need parentheses: (a^b)^c.");
    sym_add("Subtract", handle_expr_subtract, SYM_OPERATOR).req(E, ARG_EXPR).repeat(1).help(
        "EXPR1 - EXPR2\n"
        ONLY_IN_DEFVAR
        "The difference of two expressions.");

    // Functions.
    sym_add("abs", handle_expr_abs, SYM_FUNCTION).req(E, ARG_EXPR).help(
        "abs( EXPR )\n"
        ONLY_IN_DEFVAR
        "The absolute value of an expression.");
    // The inverse functions return radians and sin, cos and tan take them, so they can be nested
    // without conversion. acos of 0 gives about 1.5708, not 90.
    sym_add("acos", handle_expr_acos, SYM_FUNCTION).req(E, ARG_EXPR).help(
        "acos( EXPR )\n"
        ONLY_IN_DEFVAR
        "The arc cosine of an expression, in radians.");
    // The material number must be an integer while the fraction may be any number, hence two
    // separate types, as in addvf(x, 3, 0.25).
    sym_add("addvf", handle_expr_addvf, SYM_FUNCTION).req(E, ARG_EXPR).req(ARGTYPE_INTEGER)
        .req(ARGTYPE_NUMBER).help(
        "%s( EXPR, mat, vf )\n"
        ONLY_IN_DEFVAR
        "Adds material number mat with volume fraction vf to the material data of EXPR.");
    sym_add("asin", handle_expr_asin, SYM_FUNCTION).req(E, ARG_EXPR).help(
        "asin( EXPR )\n"
        ONLY_IN_DEFVAR
        "The arc sine of an expression, in radians.");
    // The first number and repeat(5) make six required numbers, three for ORIGIN followed by three
    // for NORMAL. They are separate arguments, not two lists.
    sym_add("aslice", handle_expr_aslice, SYM_FUNCTION).req(E, ARG_EXPR).req(ARGTYPE_NUMBER).repeat(5)
        .opt(ARGTYPE_NUMBER).repeat(3).help(
        "aslice( EXPR, ORIGIN, NORMAL, UPAXIS)\n"
        ONLY_IN_DEFVAR
        "An arbitrary slice through EXPR: the plane through the point ORIGIN with the normal\n"
        "NORMAL (three numbers each), optionally with the direction UPAXIS that points up.");
    sym_add("atan", handle_expr_atan, SYM_FUNCTION).req(E, ARG_EXPR).help(
        "atan( EXPR )\n"
        ONLY_IN_DEFVAR
        "The arc tangent of an expression, in radians.");
    // Counting from 0 means that comp(v, 1) is the second component, in step with the names coord0
    // to coord2.
    sym_add("comp", handle_expr_comp, SYM_FUNCTION).req(E, ARG_EXPR).req(ARGTYPE_INTEGER).help(
        "comp( EXPR, component )\n"
        ONLY_IN_DEFVAR
        "One component (counted from 0) of a vector expression.");
    // EXPR supplies the mesh, and its values do not enter the result. A single number gives a
    // scalar field and a list such as {1, 0, 0} a vector field. The optional word chooses between
    // zonal and nodal values.
    sym_add("const", handle_expr_const, SYM_FUNCTION).req(E, ARG_EXPR).req(ARGTYPE_NUMBER_OR_LIST)
        .opt(ARGTYPE_SYMBOL).help(
        "const( EXPR, VALUE, [zonal | nodal])\n"
        ONLY_IN_DEFVAR
        "A constant field on the mesh of EXPR: a number, or a list of two or three numbers\n"
        "for a vector.");
    sym_add("coord0", handle_expr_coord0, SYM_FUNCTION).req(E, ARG_EXPR).help(
        "coord0( MESH )\n"
        ONLY_IN_DEFVAR
        "The first coordinate of the nodes of MESH.");
    sym_add("coord1", handle_expr_coord1, SYM_FUNCTION).req(E, ARG_EXPR).help(
        "coord1( MESH )\n"
        ONLY_IN_DEFVAR
        "The second coordinate of the nodes of MESH.");
    sym_add("coord2", handle_expr_coord2, SYM_FUNCTION).req(E, ARG_EXPR).help(
        "coord2( MESH )\n"
        ONLY_IN_DEFVAR
        "The third coordinate of the nodes of MESH.");
    sym_add("cos", handle_expr_cos, SYM_FUNCTION).req(E, ARG_EXPR).help(
        "cos( EXPR )\n"
        ONLY_IN_DEFVAR
        "The cosine of an expression given in radians.");
    sym_add("curl", handle_expr_curl, SYM_FUNCTION).req(E, ARG_EXPR);
    // Mesh and vector have the same type E, so the type cannot reveal swapped operands; their
    // meaning rests on position, mesh first.
    sym_add("dispcoord", handle_expr_dispcoord, SYM_FUNCTION).req(E, ARG_EXPR).repeat(1).help(
        "dispcoord( MESH, VECTOR )\n"
        ONLY_IN_DEFVAR
        "MESH with its nodes moved by the node vector VECTOR.");
    sym_add("div", handle_expr_div, SYM_FUNCTION).req(E, ARG_EXPR);
    sym_add("dot", handle_expr_dot, SYM_FUNCTION).req(E, ARG_EXPR).repeat(1);
    sym_add("grad", handle_expr_grad, SYM_FUNCTION).req(E, ARG_EXPR);
    // One number and repeat(2) make the three required values: longitude, latitude, radius.
    sym_add("gslice", handle_expr_gslice, SYM_FUNCTION).req(E, ARG_EXPR).req(ARGTYPE_NUMBER).repeat(2).help(
        "gslice( EXPR, LONG, LAT, RAD)\n"
        ONLY_IN_DEFVAR
        "A cut plane given by its longitude, latitude and radius; aslice replaces it.");
    // Each positional argument after EXPR is an index or a range for one axis, in the order i, j,
    // k. group and block are named so that they cannot be mistaken for another range.
    sym_add("insel", handle_expr_insel, SYM_FUNCTION).req(E, ARG_EXPR).req(ARGTYPE_INTEGER_OR_LIST)
        .opt(ARGTYPE_INTEGER_OR_LIST).repeat(77).named("group", ARGTYPE_INTEGER)
        .named("block", ARGTYPE_INTEGER).help(
        "insel( EXPR, ibeg[:iend[:iskip]] [,jbeg[:jend[:jskip]] [,kbeg[:kend[:kskip]] "
        "[group=GROUP | block=BLOCK])\n"
        ONLY_IN_DEFVAR
        "Selects index ranges of the blocks of a structured mesh.");
    sym_add("ln", handle_expr_ln, SYM_FUNCTION).req(E, ARG_EXPR).help(
        "ln( EXPR )\n"
        ONLY_IN_DEFVAR
        "The natural logarithm of an expression.");
    // Base 10, unlike the C function of the same name: log(100) is 2, while ln(100) is about
    // 4.605.
    sym_add("log", handle_expr_log, SYM_FUNCTION).req(E, ARG_EXPR).help(
        "log( EXPR )\n"
        ONLY_IN_DEFVAR
        "The base-10 logarithm of an expression.");
    sym_add("mag", handle_expr_mag, SYM_FUNCTION).req(E, ARG_EXPR);
    // The one function here without an expression operand: its arguments are all plain numbers. At
    // least three are required (1 + 2), and up to 77 more may follow (1 + 76), which again makes
    // 80.
    sym_add("makereg", handle_expr_makereg, SYM_FUNCTION).req(ARGTYPE_NUMBER).repeat(2)
        .opt(ARGTYPE_NUMBER).repeat(76);
    // The first selector has the type ARGTYPE_ANY, so it may be something other than an integer or
    // a list, and its checking falls to the builder. Later selectors must be integers or lists.
    sym_add("matsel", handle_expr_matsel, SYM_FUNCTION).req(E, ARG_EXPR).req(ARGTYPE_ANY)
        .opt(ARGTYPE_INTEGER_OR_LIST).repeat(77).help(
        "matsel( EXPR, MATERIAL_NUMBERS )\n"
        ONLY_IN_DEFVAR
        "EXPR restricted to the zones of the given materials.");
    // Takes the same arguments as matsel but yields a volume fraction, not a restricted
    // expression.
    sym_add("matvf", handle_expr_matvf, SYM_FUNCTION).req(E, ARG_EXPR).req(ARGTYPE_ANY)
        .opt(ARGTYPE_INTEGER_OR_LIST).repeat(77).help(
        "matvf( EXPR, beg [:end [:skip ] ] )\n"
        ONLY_IN_DEFVAR
        "The summed volume fraction of the given materials.");
    sym_add("newpointmesh", handle_expr_newpointmesh, SYM_FUNCTION).req(E, ARG_EXPR).help(
        "newpointmesh( EXPR )\n"
        ONLY_IN_DEFVAR
        "A point mesh made of the nodes of EXPR.");
    // As with dispcoord, both operands have the type E, so the mesh has to come first.
    sym_add("newpointvar", handle_expr_newpointvar, SYM_FUNCTION).req(E, ARG_EXPR).repeat(1).help(
        "newpointvar( MESH, EXPR )\n"
        ONLY_IN_DEFVAR
        "EXPR as a variable on the point mesh MESH.");
    // All but the expression is named, because the name carries both the axis and the unit: ix=5
    // is an index, xx=5 a coordinate and px=5 a percentage of the extent. The index forms also
    // accept a list; coordinates and percentages take one number. The row cannot say that the
    // forms exclude each other.
    sym_add("oslice", handle_expr_oslice, SYM_FUNCTION).req(E, ARG_EXPR).named("group", ARGTYPE_INTEGER)
        .named("block", ARGTYPE_INTEGER).named("ix", ARGTYPE_INTEGER_OR_LIST)
        .named("iy", ARGTYPE_INTEGER_OR_LIST).named("iz", ARGTYPE_INTEGER_OR_LIST)
        .named("xx", ARGTYPE_NUMBER).named("yy", ARGTYPE_NUMBER).named("zz", ARGTYPE_NUMBER)
        .named("px", ARGTYPE_NUMBER).named("py", ARGTYPE_NUMBER).named("pz", ARGTYPE_NUMBER).help(
        "oslice( EXPR, ix=i | iy=j | iz=k | ix={i,j,k} | iy={i,j,k} | iz={i,j,k} | xx=x | yy=y | "
        "zz=z | px=XPCT | py=YPCT | pz=ZPCT [, group=GROUP | block=BLOCK]\n"
        ONLY_IN_DEFVAR
        "A slice across one axis, at an index, a coordinate or a percentage of the extent.");
    sym_add("point2ucd", handle_expr_point2ucd, SYM_FUNCTION).req(E, ARG_EXPR).help(
        "point2ucd( MESH )\n"
        ONLY_IN_DEFVAR
        "The point mesh MESH as an unstructured mesh of point zones.");
    sym_add("poten", handle_expr_poten, SYM_FUNCTION).req(E, ARG_EXPR);
    // One required face, one optional and four repeats make six, enough to name every face of a
    // 3-D extent in a single call.
    sym_add("reflect", handle_expr_reflect, SYM_FUNCTION).req(E, ARG_EXPR).req(ARGTYPE_REFLECTP)
        .opt(ARGTYPE_REFLECTP).repeat(4).help(
        "reflect( EXPR, xmin, xmax, ymin, ymax, zmin, zmax )\n"
        ONLY_IN_DEFVAR
        "EXPR together with its mirror images across the named faces of its extent.");
    sym_add("remap", handle_expr_remap, SYM_FUNCTION).req(E, ARG_EXPR).repeat(1);
    // RADIUS is typed as an expression, not as ARGTYPE_NUMBER, so it reaches the builder in the
    // same form as EXPR.
    sym_add("resrad", handle_expr_resrad, SYM_FUNCTION).req(E, ARG_EXPR).repeat(1).help(
        "resrad( EXPR, RADIUS )\n"
        ONLY_IN_DEFVAR
        "EXPR averaged over the given resolution radius.");
    // EXPR is the sole positional argument, which is what makes segment(EXPR, ZONE, LAYER) fail.
    // The help spells out its defvar sentence because the 3-D condition is part of it; a new
    // wording of ONLY_IN_DEFVAR must be repeated here by hand.
    sym_add("segment", handle_expr_segment, SYM_FUNCTION).req(E, ARG_EXPR).named("block", ARGTYPE_INTEGER)
        .named("group", ARGTYPE_INTEGER).named("zone", ARGTYPE_INTEGER).named("layer", ARGTYPE_INTEGER)
        .named("index", ARGTYPE_INTEGER_OR_LIST).help(
        "segment( EXPR, zone=ZONE, layer=LAYER [, block=BLOCK | group=GROUP] [, index={I J K}] )\n"
        "This operator is only available in the \"defvar\" command, and for 3-D plots only.\n"
        "The zones of a 3-D mesh within LAYER layers around the seed zone ZONE (or the zone at "
        "the logical index I J K) of block BLOCK or group GROUP.  The seed and the layers are "
        "named arguments: segment(EXPR, ZONE, LAYER) with positional numbers is refused.");
    sym_add("sin", handle_expr_sin, SYM_FUNCTION).req(E, ARG_EXPR).help(
        "sin( EXPR )\n"
        ONLY_IN_DEFVAR
        "The sine of an expression given in radians.");
    // Material and species both come from the ARGTYPE_ANY argument and its repeat(1), so their
    // order alone tells them apart.
    sym_add("specmf", handle_expr_specmf, SYM_FUNCTION).req(E, ARG_EXPR).req(ARGTYPE_ANY).repeat(1)
        .opt(ARGTYPE_BOOLEAN).help(
        "specmf( EXPR, material, species)\n"
        ONLY_IN_DEFVAR
        "The mass fraction of the given species of a material.");
    sym_add("sqrt", handle_expr_sqrt, SYM_FUNCTION).req(E, ARG_EXPR).help(
        "sqrt( EXPR )\n"
        ONLY_IN_DEFVAR
        "The square root of an expression.");
    sym_add("tan", handle_expr_tan, SYM_FUNCTION).req(E, ARG_EXPR).help(
        "tan( EXPR )\n"
        ONLY_IN_DEFVAR
        "The tangent of an expression given in radians.");
}
