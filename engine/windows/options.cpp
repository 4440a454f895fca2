// Plot options: one record per plot kind in every window, their defaults,
// and one parser table per kind that stores an option command's argument
// into the active window's record.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/windows/option_arg.h"
#include "engine/data/expr.h"
#include "engine/shell/messages.h"
#include "engine/windows/windows_internal.h"

namespace {

// One choice for the whole program, not one per window. -1 means no window is remembered;
// dist_outwin writes both variables and the accessors further down share them.
int lineout_window = -1;
bool lineout_new_window = false;

// Keyword ids of the option words.
enum OptionKeyword {
    // apply matches these numbers against CmdArg::option, so they must agree with the ids the
    // command handlers send. OPT_OFF is different: it arrives as the value of an operation
    // argument and appears in no field table.
    OPT_BASE = 16, OPT_CLEAN = 30, OPT_COLORS = 36, OPT_DENSITY = 54, OPT_ERR = 65,
    OPT_HEADSIZE = 83, OPT_HJUST = 87, OPT_IX1 = 96, OPT_IY1 = 97, OPT_IX2 = 99, OPT_IY2 = 100,
    OPT_LABEL = 101, OPT_LC = 103, OPT_LEGEND = 104, OPT_LEVEL = 105, OPT_LIT = 106,
    OPT_LOGICAL = 112, OPT_LS = 115, OPT_LT = 116, OPT_MAXSTEPS = 125, OPT_METHOD = 127,
    OPT_NAME = 130, OPT_NLABELS = 132, OPT_NLEVELS = 133, OPT_NODE = 134, OPT_NUMPOINTS = 136,
    OPT_NUMVEC = 138, OPT_OPAQUE = 139, OPT_REPLINE = 143, OPT_REPPLOT = 144, OPT_OUTWIN = 145,
    OPT_PCT = 148, OPT_POP = 158, OPT_RL = 182, OPT_SCALE = 189, OPT_SEPARATE = 190,
    OPT_SHADEVAR = 195, OPT_PTSIZE = 205, OPT_SKEW = 206, OPT_SOURCE = 209, OPT_STEP = 218,
    OPT_STRING = 220, OPT_SURFCOL = 223, OPT_TC = 224, OPT_THT = 225, OPT_MIN = 241,
    OPT_MAX = 240, OPT_OFF = 242, OPT_TYPE = 265, OPT_VAR = 270, OPT_VJUST = 277,
    OPT_WIRECOL = 293, OPT_XOFFSET = 295, OPT_X1 = 298, OPT_Y1 = 299, OPT_X2 = 300,
    OPT_Y2 = 301, OPT_YOFFSET = 303, OPT_ZONE = 306
};

// Values some parsers give a meaning.
constexpr int SURF_SHADED = 194, SURF_WIRE = 292, SURF_BOTH = 23;
// lights.cpp and option_print.cpp compare the surface modes and colours with the same numbers
// under their own definitions, so a change here has to be made there too.
constexpr int MODE_ON = 101, MODE_OFF = 102, COLOR_BY_Z = 100;
// Marks a limit that the user gave; a limit equal to OPTION_UNSET gets mode 0.
constexpr int OPTION_SET = 3;
// The largest item a colour list grows to.
constexpr int MAX_COLOR_ITEM = MAX_MATERIAL_NUMBER;

// Selects the branch in apply that converts the argument and decides how many bytes are written at
// the field's offset. A kind that does not match the member's type would overwrite its neighbours.
enum FieldKind {
    F_INT,       // 32 bits copied unconverted
    F_FLOAT,     // 32 bits copied unconverted
    F_DOUBLE,    // a double argument, or a float one widened
    F_NAME,      // one name
    F_VAR,       // variable and given name together (offset of the first)
    F_MIN,       // limit, then its mode (offset of the limit; mode 2 fields on)
    F_MAX,
    F_POP,       // plot operation list
    F_COLORS,    // colour list
    F_LEVELS,    // levels: array at offset, count after it, mode LEVEL
    F_PCTS,      // percentages
    F_NLEVELS,   // the number of levels
    F_SPECIAL,   // the kind's own rule
};

// One row of a parser table. offset counts from the start of the kind's own record; special is set
// for F_SPECIAL rows and null for the others, and its result becomes the result of apply.
struct OptionField {
    int keyword;
    FieldKind kind;
    size_t offset;
    int (*special)(void *record, const CmdArg *arg);
};

// ---------------------------------------------------------- value access

const int *int_values(const CmdArg *a, int *n)
{
    *n = a->len;
    // A wrong type or an empty argument gives null and a count of 0, so a loop over the count does
    // not run.
    if (a->type != CMD_INT || a->len < 1)
        return *n = 0, nullptr;
    // A single value lies inside the union itself and several lie in an array it points to. Either
    // way the pointer is good only as long as the argument is.
    return a->len == 1 ? &a->value.i : a->value.ints;
}

const float *float_values(const CmdArg *a, int *n)
{
    *n = a->len;
    if (a->type != CMD_FLOAT || a->len < 1)
        return *n = 0, nullptr;
    return a->len == 1 ? &a->value.f : a->value.floats;
}

// Reads the first number of an int or float argument, whether stored inline or as an array. Other
// types give 0.
float first_float(const CmdArg *a)
{
    if (a->type == CMD_INT)
        return static_cast<float>(a->len > 1 && a->value.ints ? a->value.ints[0] : a->value.i);
    int n;
    const float *v = float_values(a, &n);
    return v ? v[0] : 0.0f;
}

// dst must have room for NAME_LEN characters. Null text becomes an empty name and longer text is
// cut, though apply has already refused option text that would not fit.
void copy_name(char *dst, const char *text)
{
    std::snprintf(dst, NAME_LEN, "%s", text ? text : "");
}

// An argument that is not a string reads as empty text, so storing it as a name empties the name.
const char *text_of(const CmdArg *a) { return a->type == CMD_STRING ? a->value.text : ""; }

// ---------------------------------------------------------- shared rules

// A window's option records own their operation nodes: a replaced, reset
// or copied-over operation is freed, a copied one duplicated.
void free_pops(PlotOps *ops)
{
    if (!ops)
        return;
    // Clearing the nodes and the count makes a second call harmless: it finds nothing left to
    // free.
    for (int i = 0; i < ops->count && i < MAX_PLOT_OPS; ++i) {
        exptree_free(ops->ops[i].node);
        ops->ops[i].node = nullptr;
    }
    ops->count = 0;
}

// Has to follow a plain copy of the record, when both records still point at the same nodes. Until
// it has run, freeing the operations of one would leave the other with dangling pointers.
void dup_pops(PlotOps *ops)
{
    for (int i = 0; ops && i < ops->count && i < MAX_PLOT_OPS; ++i)
        ops->ops[i].node = exptree_dup(ops->ops[i].node);
}

// The operation list of a kind's record in a window's options, or none.
PlotOps *window_pops(PlotOptions &o, int kind)
{
    // Curve, pick, line-out, reference and reference line records have no operation list and give
    // null, which free_pops and dup_pops accept. A new kind with operations must be added here, or
    // its nodes are neither freed nor duplicated.
    switch (kind) {
    case PLOT_BND: return &o.bnd.pops;
    case PLOT_SMAT: return &o.smat.pops;
    case PLOT_ISO: return &o.iso.pops;
    case PLOT_PC: return &o.pc.pops;
    case PLOT_MESH: return &o.mesh.pops;
    case PLOT_SURF: return &o.surf.pops;
    case PLOT_VEC: return &o.vec.pops;
    case PLOT_STREAM: return &o.stream.pops;
    case PLOT_RIBBON: return &o.ribbon.pops;
    case PLOT_TOPOL: return &o.topol.pops;
    case PLOT_LABEL: return &o.label.pops;
    case PLOT_RECT: return &o.rect.pops;
    case PLOT_BLOCK: return &o.block.pops;
    default: return nullptr;
    }
}

// Keeps a single operation: a new one replaces what was there, and the record takes over the node,
// so the caller must not free it afterwards.
void store_pop(PlotOps *ops, const CmdArg *a)
{
    // If the argument carries the node already stored, freeing the old list would destroy the node
    // about to be stored again.
    bool same = ops->count > 0 && ops->ops[0].node == a->value.node;
    if (!same)
        free_pops(ops);
    // The word off arrives as an integer, not as an expression; the old list is already freed and
    // nothing replaces it.
    if (a->type == CMD_INT && a->len == 1 && a->value.i == OPT_OFF) {
        ops->count = 0;
        return;
    }
    PlotOp &op = ops->ops[0];
    op.option = a->option;
    op.type = a->type;
    op.len = a->len;
    op.nbytes = a->nbytes;
    op.owned = a->owned;
    op.node = a->value.node;
    ops->count = 1;
}

// The first value tells how many integers follow, and those are pairs of item and colour. For {4,
// 1, 7, 3, 9} there are two pairs and the list grows to 3 entries: item 1 gets 7, item 3 gets 9,
// and item 2, if new, gets 0.
void store_colors(ColorList *list, const CmdArg *a)
{
    int len;
    const int *v = int_values(a, &len);
    if (!v)
        return;
    int n = v[0];
    if (n < 0)
        n = 0;
    if (n > len - 1)
        n = len - 1;   // never read past what the argument holds
    // An odd count leaves its last item without a colour; the whole pairs are still stored and the
    // leftover is reported at the end.
    int pairs = n / 2;
    int largest = 0;
    // The first pass only finds the largest accepted item, so the list is enlarged at most once
    // and an oversized item cannot cause a huge allocation.
    for (int p = 0; p < pairs; ++p) {
        int item = v[1 + 2 * p];
        if (item > MAX_COLOR_ITEM) {
            ErrorMsgf("Color item %d is above the largest item, %d; it is ignored.", item, MAX_COLOR_ITEM);
            continue;
        }
        if (item > largest)
            largest = item;
    }
    if (largest > list->count) {
        // On failure realloc leaves the old block alone, and the list still points to it with its
        // old count when the exception leaves.
        int *grown = static_cast<int *>(std::realloc(list->colors, sizeof(int) * largest));
        if (!grown)
            throw std::bad_alloc();
        // New entries are zeroed because realloc leaves them undefined, and items between the
        // given ones may not be set below.
        std::memset(grown + list->count, 0, sizeof(int) * (largest - list->count));
        list->colors = grown;
        list->count = largest;
    }
    for (int p = 0; p < pairs; ++p) {
        int item = v[1 + 2 * p], color = v[2 + 2 * p];
        // Items count from 1 and the array from 0. Items of 0 or less are skipped without a
        // message, negative colours become 0, and when an item occurs twice the later pair wins.
        if (item > 0 && item <= MAX_COLOR_ITEM)
            list->colors[item - 1] = color < 0 ? 0 : color;
    }
    if (n % 2)
        ErrorMsg("Could not set the last color. No color index was provided.");
}

// Accepts floats, or integers that it converts. Any other type ends with a count of 0, which
// empties the list.
void store_list(float *values, int *count, const CmdArg *a, const char *what)
{
    int n;
    const float *v = float_values(a, &n);
    if (!v) {
        int ni;
        const int *iv = int_values(a, &ni);
        n = ni;
        // When the argument is neither type, iv is null and n is 0, so the pointer is not read.
        for (int i = 0; i < n && i < MAX_LEVELS; ++i)
            values[i] = static_cast<float>(iv[i]);
    } else {
        for (int i = 0; i < n && i < MAX_LEVELS; ++i)
            values[i] = v[i];
    }
    if (n > MAX_LEVELS) {
        std::string w = std::string("Only the first 30 ") + what + " are kept.";
        WarningMsg(w.c_str());
        // The count is clamped to what was actually stored, so readers can loop up to it.
        n = MAX_LEVELS;
    }
    *count = n;
}

// ---------------------------------------------------------- special rules

// A colour word of a surface: 102 switches the part off, any other index
// switches it on with that colour.
void part_color(int &mode, int &color, int value)
{
    // Off changes only the mode and keeps the old colour in the record, so readers must test the
    // mode before they use the colour.
    if (value == MODE_OFF) {
        mode = MODE_OFF;
        return;
    }
    mode = MODE_ON;
    color = value;
}

int surf_col(void *r, const CmdArg *a)
{
    SurfOptions &s = *static_cast<SurfOptions *>(r);
    part_color(s.shade_mode, s.shade_color, a->value.i);
    return 1;
}

int wire_col(void *r, const CmdArg *a)
{
    SurfOptions &s = *static_cast<SurfOptions *>(r);
    part_color(s.wire_mode, s.wire_color, a->value.i);
    return 1;
}

// Sets both parts to match the type. Shaded and both colour the surface by z; they differ in
// whether the wires are on, and the wire colour is left as it was. Any other number is stored
// while the modes stay unchanged.
int surf_type(void *r, const CmdArg *a)
{
    SurfOptions &s = *static_cast<SurfOptions *>(r);
    s.type = a->value.i;
    if (s.type == SURF_SHADED || s.type == SURF_BOTH) {
        s.shade_mode = MODE_ON;
        s.shade_color = COLOR_BY_Z;
        s.wire_mode = s.type == SURF_BOTH ? MODE_ON : MODE_OFF;
    } else if (s.type == SURF_WIRE) {
        // A pure wire surface starts with colour 0, whatever a wire colour option set earlier, so
        // the colour has to be given after the type.
        s.shade_mode = MODE_OFF;
        s.wire_mode = MODE_ON;
        s.wire_color = 0;
    }
    return 1;
}

// Needs its own rule because "pin" is a short form: it is stored as pinmeshinfo in both name
// fields, and every other name is stored as it came.
int mesh_var(void *r, const CmdArg *a)
{
    MeshOptions &m = *static_cast<MeshOptions *>(r);
    const char *t = text_of(a);
    copy_name(m.var, std::strcmp(t, "pin") == 0 ? "pinmeshinfo" : t);
    copy_name(m.given, m.var);
    return 1;
}

int label_type(void *r, const CmdArg *a)
{
    LabelOptions &l = *static_cast<LabelOptions *>(r);
    // All flags are cleared first, so the text replaces the earlier type instead of adding to it.
    // "nz" turns on both labels, and empty text turns on none.
    l.type_n = l.type_z = l.type_f = l.type_e = l.type_s = 0;
    for (const char *p = text_of(a); *p; ++p) {
        if (*p == 'n')
            l.type_n = 1;
        else if (*p == 'z')
            l.type_z = 1;
        else if (*p == 'e' || *p == 'f' || *p == 's')
            ErrorMsg("(label) -- label type not yet implemented");
        else
            ErrorMsg("(label) -- Unknown label/type value");
    }
    return 1;
}

// Shared by nodes and zones. Only integer arguments are taken; for others the record is unchanged
// and 0 is returned.
int store_index(int *values, int *count, const CmdArg *a)
{
    int n;
    const int *v = int_values(a, &n);
    if (!v)
        return 0;
    // A lone OPTION_UNSET clears the selection; only the count is reset and the old values stay
    // behind it.
    if (n == 1 && v[0] == static_cast<int>(OPTION_UNSET)) {
        *count = 0;
        return 1;
    }
    // The record has room for three indices, so for five given values the first three are kept and
    // the count becomes 3.
    for (int i = 0; i < n && i < 3; ++i)
        values[i] = v[i];
    *count = n < 3 ? n : 3;
    return 1;
}

int label_node(void *r, const CmdArg *a)
{
    LabelOptions &l = *static_cast<LabelOptions *>(r);
    return store_index(l.node, &l.nnode, a);
}

int label_zone(void *r, const CmdArg *a)
{
    LabelOptions &l = *static_cast<LabelOptions *>(r);
    return store_index(l.zone, &l.nzone, a);
}

int label_base(void *r, const CmdArg *a)
{
    LabelOptions &l = *static_cast<LabelOptions *>(r);
    double base = first_float(a);
    // Logarithms need a base above 1, so 1, 0, negative values and non-numeric arguments, which
    // read as 0, all become 2. The call still reports success.
    if (base <= 1.0) {
        ErrorMsg("(label) -- invalid logorithm base (reset to 2)");
        base = 2.0;
    }
    l.base = base;
    return 1;
}

int pick_var(void *r, const CmdArg *a)
{
    // The pick data of the active window is released before the name changes, as the record being
    // edited is the active window's.
    free_pick_data(GetActiveDisplay());
    copy_name(static_cast<PickOptions *>(r)->var, text_of(a));
    return 1;
}

int dist_outwin(void *r, const CmdArg *a)
{
    // The line-out window itself is chosen by the curve layer from this:
    // window 0 asks for a new window at the first line-out, and so does -1,
    // the front end's word for it.
    int outwin = a->value.i == -1 ? -1 : a->value.i - 1;
    // The user counts windows from 1 and the record from 0, so window 3 is stored as 2, and both 0
    // and -1 are stored as -1.
    static_cast<DistOptions *>(r)->outwin = outwin;
    if (outwin == -1) {
        SetLineoutNewWindow(1);
    } else {
        // Naming a window drops the one remembered from earlier line-outs and withdraws any
        // pending request for a new one.
        SetLineoutWindow(-1);
        SetLineoutNewWindow(0);
    }
    return 1;
}

// ---------------------------------------------------------- tables

#define F(kw, kind, type, field) {kw, kind, offsetof(type, field), nullptr}
// Special rules receive the whole record, so their offset stays 0; the type argument only
// documents which record the function casts to.
#define S(kw, type, fn) {kw, F_SPECIAL, 0, fn}

// F_VAR rows write the given name NAME_LEN bytes after the variable name, so in each record listed
// this way the two fields must stay adjacent and in that order.
const OptionField BND_FIELDS[] = {
    F(OPT_LEGEND, F_INT, BndOptions, legend), F(OPT_LC, F_INT, BndOptions, color),
    F(OPT_LS, F_INT, BndOptions, style),      F(OPT_LT, F_FLOAT, BndOptions, thick),
    F(OPT_VAR, F_VAR, BndOptions, var),       F(OPT_POP, F_POP, BndOptions, pops),
    F(OPT_COLORS, F_COLORS, BndOptions, colors),
};
const OptionField SMAT_FIELDS[] = {
    F(OPT_LEGEND, F_INT, SmatOptions, legend), F(OPT_TYPE, F_INT, SmatOptions, type),
    F(OPT_VAR, F_VAR, SmatOptions, var),       F(OPT_CLEAN, F_INT, SmatOptions, clean),
    F(OPT_POP, F_POP, SmatOptions, pops),      F(OPT_COLORS, F_COLORS, SmatOptions, colors),
};
// The only table with the level and percentage kinds; apply handles those by casting the record to
// IsoOptions, so they cannot be used for another record.
const OptionField ISO_FIELDS[] = {
    F(OPT_LEGEND, F_INT, IsoOptions, legend), F(OPT_LC, F_INT, IsoOptions, color),
    F(OPT_LS, F_INT, IsoOptions, style),      F(OPT_LT, F_FLOAT, IsoOptions, thick),
    F(OPT_MIN, F_MIN, IsoOptions, min),       F(OPT_MAX, F_MAX, IsoOptions, max),
    F(OPT_SCALE, F_INT, IsoOptions, scale),   F(OPT_PCT, F_PCTS, IsoOptions, pct),
    F(OPT_LEVEL, F_LEVELS, IsoOptions, levels), F(OPT_NLEVELS, F_NLEVELS, IsoOptions, nlevels),
    F(OPT_ERR, F_FLOAT, IsoOptions, err),     F(OPT_VAR, F_VAR, IsoOptions, var),
    F(OPT_POP, F_POP, IsoOptions, pops),      F(OPT_COLORS, F_COLORS, IsoOptions, colors),
};
// The point size word sets factor here. The skew is a double, so it needs F_DOUBLE: a four-byte
// copy would fill only half of it.
const OptionField PC_FIELDS[] = {
    F(OPT_LEGEND, F_INT, PcOptions, legend), F(OPT_MIN, F_MIN, PcOptions, min),
    F(OPT_MAX, F_MAX, PcOptions, max),       F(OPT_SCALE, F_INT, PcOptions, scale),
    F(OPT_TYPE, F_INT, PcOptions, type),     F(OPT_PTSIZE, F_FLOAT, PcOptions, factor),
    F(OPT_LIT, F_INT, PcOptions, lit),       F(OPT_SKEW, F_DOUBLE, PcOptions, skew),
    F(OPT_VAR, F_VAR, PcOptions, var),       F(OPT_POP, F_POP, PcOptions, pops),
};
// The variable goes through mesh_var and not F_VAR, for the sake of the short mesh name.
const OptionField MESH_FIELDS[] = {
    F(OPT_LEGEND, F_INT, MeshOptions, legend),  F(OPT_LC, F_INT, MeshOptions, color),
    F(OPT_LS, F_INT, MeshOptions, style),       F(OPT_LT, F_FLOAT, MeshOptions, thick),
    F(OPT_PTSIZE, F_FLOAT, MeshOptions, ptsize), F(OPT_ERR, F_FLOAT, MeshOptions, err),
    F(OPT_OPAQUE, F_INT, MeshOptions, opaque),  S(OPT_VAR, MeshOptions, mesh_var),
    F(OPT_POP, F_POP, MeshOptions, pops),
};
// Type, surface colour and wire colour all write the same modes, so their special rules depend on
// the order in which the options arrive.
const OptionField SURF_FIELDS[] = {
    F(OPT_LEGEND, F_INT, SurfOptions, legend), F(OPT_MIN, F_MIN, SurfOptions, min),
    F(OPT_MAX, F_MAX, SurfOptions, max),       F(OPT_SCALE, F_INT, SurfOptions, scale),
    F(OPT_VAR, F_VAR, SurfOptions, var),       S(OPT_TYPE, SurfOptions, surf_type),
    S(OPT_SURFCOL, SurfOptions, surf_col),     S(OPT_WIRECOL, SurfOptions, wire_col),
    F(OPT_POP, F_POP, SurfOptions, pops),
};
// As with the fills, the point size word is stored in factor.
const OptionField VEC_FIELDS[] = {
    F(OPT_LEGEND, F_INT, VecOptions, legend),     F(OPT_LC, F_INT, VecOptions, color),
    F(OPT_LS, F_INT, VecOptions, style),          F(OPT_LT, F_FLOAT, VecOptions, thick),
    F(OPT_MIN, F_MIN, VecOptions, min),           F(OPT_MAX, F_MAX, VecOptions, max),
    F(OPT_PTSIZE, F_FLOAT, VecOptions, factor),   F(OPT_HEADSIZE, F_FLOAT, VecOptions, headsize),
    F(OPT_NUMVEC, F_INT, VecOptions, numvec),     F(OPT_VAR, F_VAR, VecOptions, var),
    F(OPT_POP, F_POP, VecOptions, pops),
};
const OptionField STREAM_FIELDS[] = {
    F(OPT_LEGEND, F_INT, StreamOptions, legend),    F(OPT_LC, F_INT, StreamOptions, color),
    F(OPT_LS, F_INT, StreamOptions, style),         F(OPT_LT, F_FLOAT, StreamOptions, thick),
    F(OPT_DENSITY, F_FLOAT, StreamOptions, density), F(OPT_METHOD, F_INT, StreamOptions, method),
    F(OPT_MAXSTEPS, F_INT, StreamOptions, maxsteps), F(OPT_STEP, F_FLOAT, StreamOptions, step),
    F(OPT_ERR, F_FLOAT, StreamOptions, err),        F(OPT_VAR, F_VAR, StreamOptions, var),
    F(OPT_SHADEVAR, F_NAME, StreamOptions, shadevar), F(OPT_POP, F_POP, StreamOptions, pops),
};
const OptionField RIBBON_FIELDS[] = {
    F(OPT_LEGEND, F_INT, RibbonOptions, legend),     F(OPT_DENSITY, F_FLOAT, RibbonOptions, density),
    F(OPT_METHOD, F_INT, RibbonOptions, method),     F(OPT_NUMPOINTS, F_INT, RibbonOptions, numpoints),
    F(OPT_MAXSTEPS, F_INT, RibbonOptions, maxsteps), F(OPT_STEP, F_FLOAT, RibbonOptions, step),
    F(OPT_ERR, F_FLOAT, RibbonOptions, err),         F(OPT_VAR, F_VAR, RibbonOptions, var),
    F(OPT_SHADEVAR, F_NAME, RibbonOptions, shadevar), F(OPT_POP, F_POP, RibbonOptions, pops),
};
const OptionField TOPOL_FIELDS[] = {
    F(OPT_LEGEND, F_INT, TopolOptions, legend),     F(OPT_LC, F_INT, TopolOptions, color),
    F(OPT_LS, F_INT, TopolOptions, style),          F(OPT_LT, F_FLOAT, TopolOptions, thick),
    F(OPT_VAR, F_VAR, TopolOptions, var),           F(OPT_SHADEVAR, F_NAME, TopolOptions, shadevar),
    F(OPT_POP, F_POP, TopolOptions, pops),
};
// The label text is an F_NAME and so is bound by the same length limit as a variable name.
const OptionField LABEL_FIELDS[] = {
    F(OPT_TC, F_INT, LabelOptions, color),          F(OPT_THT, F_FLOAT, LabelOptions, height),
    S(OPT_TYPE, LabelOptions, label_type),          F(OPT_STRING, F_NAME, LabelOptions, string),
    F(OPT_VAR, F_VAR, LabelOptions, var),           S(OPT_NODE, LabelOptions, label_node),
    S(OPT_ZONE, LabelOptions, label_zone),          F(OPT_XOFFSET, F_FLOAT, LabelOptions, xoffset),
    F(OPT_YOFFSET, F_FLOAT, LabelOptions, yoffset), F(OPT_HJUST, F_INT, LabelOptions, hjust),
    F(OPT_VJUST, F_INT, LabelOptions, vjust),       F(OPT_POP, F_POP, LabelOptions, pops),
    S(OPT_BASE, LabelOptions, label_base),          F(OPT_NLABELS, F_INT, LabelOptions, nlabels),
    F(OPT_LEGEND, F_INT, LabelOptions, legend),
};
const OptionField CURVE_FIELDS[] = {
    F(OPT_LC, F_INT, CurveOptions, color),   F(OPT_LS, F_INT, CurveOptions, style),
    F(OPT_LT, F_FLOAT, CurveOptions, thick), F(OPT_LABEL, F_INT, CurveOptions, label),
    F(OPT_LEGEND, F_INT, CurveOptions, legend),
};
const OptionField RECT_FIELDS[] = {
    F(OPT_LC, F_INT, RectOptions, color),      F(OPT_LS, F_INT, RectOptions, style),
    F(OPT_LT, F_FLOAT, RectOptions, thick),    F(OPT_SOURCE, F_INT, RectOptions, source),
    F(OPT_OUTWIN, F_INT, RectOptions, outwin), F(OPT_VAR, F_NAME, RectOptions, var),
    F(OPT_POP, F_POP, RectOptions, pops),
};
// A new pick variable makes the collected pick data stale, hence the special rule in place of
// F_NAME.
const OptionField PICK_FIELDS[] = {
    F(OPT_TC, F_INT, PickOptions, color), S(OPT_VAR, PickOptions, pick_var),
};
const OptionField REF_FIELDS[] = {
    F(OPT_RL, F_NAME, RefOptions, rl), F(OPT_VAR, F_NAME, RefOptions, var),
};
// Coordinates are kept in double precision, while the matching indices are separate integer
// fields.
const OptionField REFL_FIELDS[] = {
    F(OPT_X1, F_DOUBLE, RefLineAtts, x1),      F(OPT_Y1, F_DOUBLE, RefLineAtts, y1),
    F(OPT_X2, F_DOUBLE, RefLineAtts, x2),      F(OPT_Y2, F_DOUBLE, RefLineAtts, y2),
    F(OPT_IX1, F_INT, RefLineAtts, ix1),       F(OPT_IY1, F_INT, RefLineAtts, iy1),
    F(OPT_IX2, F_INT, RefLineAtts, ix2),       F(OPT_IY2, F_INT, RefLineAtts, iy2),
    F(OPT_LC, F_INT, RefLineAtts, color),      F(OPT_LS, F_INT, RefLineAtts, style),
    F(OPT_LT, F_FLOAT, RefLineAtts, thick),    F(OPT_NAME, F_NAME, RefLineAtts, name),
    F(OPT_LEGEND, F_INT, RefLineAtts, legend), F(OPT_LOGICAL, F_INT, RefLineAtts, logical),
};
const OptionField DIST_FIELDS[] = {
    F(OPT_REPLINE, F_INT, DistOptions, repline), F(OPT_REPPLOT, F_INT, DistOptions, repplot),
    F(OPT_LOGICAL, F_INT, DistOptions, logical), S(OPT_OUTWIN, DistOptions, dist_outwin),
    F(OPT_LC, F_INT, DistOptions, color),        F(OPT_LS, F_INT, DistOptions, style),
    F(OPT_LT, F_FLOAT, DistOptions, thick),      F(OPT_LEGEND, F_INT, DistOptions, legend),
};
// The variable word names the mesh here: mesh and given take the places that var and given have in
// the other records.
const OptionField BLOCK_FIELDS[] = {
    F(OPT_TYPE, F_INT, BlockOptions, type),        F(OPT_LEGEND, F_INT, BlockOptions, legend),
    F(OPT_LC, F_INT, BlockOptions, color),         F(OPT_LS, F_INT, BlockOptions, style),
    F(OPT_LT, F_FLOAT, BlockOptions, thick),       F(OPT_PTSIZE, F_FLOAT, BlockOptions, ptsize),
    F(OPT_SEPARATE, F_INT, BlockOptions, separate), F(OPT_VAR, F_VAR, BlockOptions, mesh),
    F(OPT_POP, F_POP, BlockOptions, pops),         F(OPT_COLORS, F_COLORS, BlockOptions, colors),
};
#undef F
#undef S

// Connects a plot kind with its record inside PlotOptions and with the table that parses it.
struct OptionKind {
    int plot_type;
    size_t offset;               // of the record in PlotOptions
    const OptionField *fields;
    int nfields;
    const char *unknown;         // refusal of an option the kind does not know
};

// The field count comes from sizeof, which works because the tables are true arrays; a pointer in
// their place would give a wrong count.
#define K(type, member, table, msg) \
    {type, offsetof(PlotOptions, member), table, int(sizeof table / sizeof table[0]), msg}
// Must hold each kind that a setter below passes to apply, which uses the row without testing that
// one was found.
const OptionKind KINDS[] = {
    K(PLOT_BND, bnd, BND_FIELDS, "Unknown BND option"),
    K(PLOT_SMAT, smat, SMAT_FIELDS, "Unknown BNDFILL option"),
    K(PLOT_ISO, iso, ISO_FIELDS, "Unknown ISO option"),
    K(PLOT_PC, pc, PC_FIELDS, "Unknown ISOFILL option"),
    K(PLOT_MESH, mesh, MESH_FIELDS, "Unknown MESH option"),
    K(PLOT_SURF, surf, SURF_FIELDS, "Unknown SURF option"),
    K(PLOT_VEC, vec, VEC_FIELDS, "Unknown VEC option"),
    K(PLOT_STREAM, stream, STREAM_FIELDS, "Unknown STREAM option"),
    K(PLOT_RIBBON, ribbon, RIBBON_FIELDS, "Unknown RIBBON option"),
    K(PLOT_TOPOL, topol, TOPOL_FIELDS, "Unknown TOPOL option"),
    K(PLOT_LABEL, label, LABEL_FIELDS, "Unknown LABEL option"),
    K(PLOT_BLOCK, block, BLOCK_FIELDS, "Unknown BLOCK option"),
    K(PLOT_RECT, rect, RECT_FIELDS, "Unknown RECT option"),
    K(PLOT_PICK, pick, PICK_FIELDS, "Unknown PICK option"),
    K(PLOT_CURVE, curve, CURVE_FIELDS, "Unknown CURVE option"),
    K(PLOT_DIST, dist, DIST_FIELDS, "Unknown DIST option"),
    K(PLOT_REF, ref, REF_FIELDS, "Unknown REF option"),
    K(PLOT_REFL, refl, REFL_FIELDS, "Unknown REFLINE option"),
};
#undef K

// apply reaches a limit's mode by pointer arithmetic, not by name. With four-byte fields in the
// order min, max, min_mode, max_mode, both modes lie 8 bytes after their limits, and the build
// stops if a record is rearranged.
#define KVX_LIMIT_LAYOUT(T)                                                             \
    static_assert(offsetof(T, min_mode) == offsetof(T, min) + 2 * sizeof(float) &&     \
                      offsetof(T, max_mode) == offsetof(T, max) + 2 * sizeof(float),   \
                  "limit modes lie two fields after their limits");
KVX_LIMIT_LAYOUT(IsoOptions)
KVX_LIMIT_LAYOUT(PcOptions)
KVX_LIMIT_LAYOUT(SurfOptions)
KVX_LIMIT_LAYOUT(VecOptions)
#undef KVX_LIMIT_LAYOUT

const OptionKind *kind_of(int type)
{
    for (const OptionKind &k : KINDS)
        if (k.plot_type == type)
            return &k;
    // Null for an unlisted kind; GetPlotOptions depends on this to refuse one.
    return nullptr;
}

// The common path of all option setters: find the kind, find the row for the keyword, then store
// according to the row's field kind. Returns 1 when the option was taken and 0 when it was
// refused, with a message for an unknown option or overlong text.
int apply(int type, CmdArg *arg)
{
    const OptionKind *k = kind_of(type);
    if (!arg)
        return 0;
    // The record is always the active window's, so a command that should affect another window has
    // to make that window active first.
    char *record = reinterpret_cast<char *>(&display_states[GetActiveDisplay()].options) + k->offset;
    const OptionField *f = nullptr;
    for (int i = 0; i < k->nfields; ++i)
        if (k->fields[i].keyword == arg->option)
            f = &k->fields[i];
    if (!f) {
        ErrorMsg(k->unknown);
        return 0;
    }
    // Names live in fixed fields; one that does not fit is refused whole
    // rather than stored cut.
    if (arg->type == CMD_STRING && arg->value.text && std::strlen(arg->value.text) >= static_cast<size_t>(NAME_LEN)) {
        ErrorMsgf("The option text is longer than %d characters; it is not used.", NAME_LEN - 1);
        return 0;
    }
    char *field = record + f->offset;
    switch (f->kind) {
    case F_INT:
    case F_FLOAT:
        // The bits are copied as they are, so the handler must already have converted the number:
        // an integer sent to a float field would be stored as its bit pattern and not as its
        // value. The field must hold a single value.
        std::memcpy(field, &arg->value, 4);
        break;
    case F_DOUBLE: {
        // Coordinates sent as doubles keep their full precision; an integer 2 or a float is
        // widened instead.
        double d = arg->type == CMD_DOUBLE ? arg->value.d : first_float(arg);
        std::memcpy(field, &d, sizeof d);
        break;
    }
    case F_NAME: copy_name(field, text_of(arg)); break;
    case F_VAR:
        // Both names start out equal, which lets later code change the variable and still know
        // what the user typed.
        copy_name(field, text_of(arg));
        copy_name(field + NAME_LEN, text_of(arg));
        break;
    case F_MIN:
    case F_MAX: {
        float v = first_float(arg);
        std::memcpy(field, &v, sizeof v);
        // Each limit's mode lies two fields after it: min, max, min mode, max mode.
        int *mode = reinterpret_cast<int *>(field + 2 * sizeof(float));
        *mode = v == OPTION_UNSET ? 0 : OPTION_SET;
        break;
    }
    case F_POP: store_pop(reinterpret_cast<PlotOps *>(field), arg); break;
    case F_COLORS: store_colors(reinterpret_cast<ColorList *>(field), arg); break;
    case F_PCTS:
    case F_LEVELS:
    case F_NLEVELS: {
        // All three options set level_mode, so the last one given decides, while the lists stored
        // by the others stay in the record.
        IsoOptions &iso = *reinterpret_cast<IsoOptions *>(record);
        if (f->kind == F_PCTS) {
            store_list(iso.pct, &iso.npct, arg, "percentages");
            iso.level_mode = 2;
        } else if (f->kind == F_LEVELS) {
            store_list(iso.levels, &iso.nlevels, arg, "levels");
            iso.level_mode = 1;
        } else {
            // Only a count is stored here; it is not checked against MAX_LEVELS, so code that
            // indexes the arrays by it has to apply that cap itself.
            iso.nlevels = arg->value.i;
            iso.level_mode = 3;
        }
        break;
    }
    case F_SPECIAL: return f->special(record, arg);
    }
    return 1;
}

// Leaves an empty list that store_colors can grow again, since realloc of a null pointer
// allocates.
void clear_colors(ColorList &c)
{
    std::free(c.colors);
    c.colors = nullptr;
    c.count = 0;
}

PlotOptions &opts(int slot) { return display_states[slot].options; }

// Defaults of each kind.
void reset_bnd(int s)
{
    BndOptions &o = opts(s).bnd;
    // The colour list has to go before the record is overwritten, or the only pointer to it is
    // lost. Operation nodes are not freed in these reset functions; their callers do that first.
    clear_colors(o.colors);
    o = BndOptions();
    o.legend = 1, o.color = -1, o.style = 1, o.thick = 1.0f;
    copy_name(o.var, "material"), copy_name(o.given, "material");
}
void reset_smat(int s)
{
    SmatOptions &o = opts(s).smat;
    clear_colors(o.colors);
    o = SmatOptions();
    o.legend = 1;
    copy_name(o.var, "material"), copy_name(o.given, "material");
}
void reset_iso(int s)
{
    IsoOptions &o = opts(s).iso;
    clear_colors(o.colors);
    o = IsoOptions();
    o.legend = 1, o.color = 1, o.style = 1, o.thick = 1.0f;
    // A limit equal to OPTION_UNSET counts as not given.
    o.min = o.max = OPTION_UNSET;
    copy_name(o.var, "d"), copy_name(o.given, "d");
}
void reset_pc(int s)
{
    PcOptions &o = opts(s).pc;
    o = PcOptions();
    // Fills start out lit: lit 1 is the value SetPlotLighting looks for.
    o.legend = 1, o.min = o.max = OPTION_UNSET, o.type = 307, o.factor = 0.5f, o.lit = 1, o.skew = 1.0;
    copy_name(o.var, "d"), copy_name(o.given, "d");
}
void reset_mesh(int s)
{
    MeshOptions &o = opts(s).mesh;
    o = MeshOptions();
    o.legend = 1, o.color = 1, o.style = 1, o.thick = 1.0f, o.ptsize = 0.5f, o.opaque = 1;
    copy_name(o.var, "default"), copy_name(o.given, "default");
}
void reset_surf(int s)
{
    SurfOptions &o = opts(s).surf;
    o = SurfOptions();
    o.legend = 1, o.min = o.max = OPTION_UNSET;
    copy_name(o.var, "d"), copy_name(o.given, "d");
    // The same state surf_type produces for a shaded surface, so a reset and an explicit type
    // agree. Because the colour comes from z, such a surface is drawn without lights.
    o.type = SURF_SHADED, o.shade_mode = MODE_ON, o.shade_color = COLOR_BY_Z, o.wire_mode = MODE_OFF;
}
void reset_vec(int s)
{
    VecOptions &o = opts(s).vec;
    o = VecOptions();
    o.legend = 1, o.color = 1, o.style = 1, o.thick = 1.0f, o.min = o.max = OPTION_UNSET;
    o.factor = 0.25f, o.headsize = 0.25f, o.numvec = 400;
    copy_name(o.var, "velocity"), copy_name(o.given, "velocity");
}
void reset_stream(int s)
{
    StreamOptions &o = opts(s).stream;
    // Taken out before the assignment below wipes the record.
    std::string given = o.given;   // the given name outlives a reset
    o = StreamOptions();
    o.legend = 1, o.color = 1, o.style = 1, o.thick = 1.0f, o.density = 1.0f;
    o.method = 178, o.maxsteps = 50, o.step = 0.1f;
    copy_name(o.var, "velocity");
    copy_name(o.given, given.c_str());
}
void reset_ribbon(int s)
{
    RibbonOptions &o = opts(s).ribbon;
    o = RibbonOptions();
    o.legend = 1, o.density = 1.0f, o.method = 178, o.numpoints = 2, o.maxsteps = 50, o.step = 0.1f;
    copy_name(o.var, "velocity"), copy_name(o.given, "velocity");
}
void reset_topol(int s)
{
    TopolOptions &o = opts(s).topol;
    o = TopolOptions();
    o.legend = 1, o.color = 1, o.style = 1, o.thick = 1.0f;
    copy_name(o.var, "velocity"), copy_name(o.given, "velocity");
}
void reset_label(int s)
{
    LabelOptions &o = opts(s).label;
    o = LabelOptions();
    // Node labels are the default type.
    o.color = 1, o.height = 0.01f, o.type_n = 1;
    copy_name(o.string, "*");
    copy_name(o.var, "default"), copy_name(o.given, "default");
    // 236 is the centre code for both directions.
    o.hjust = 236, o.vjust = 236, o.base = 2.0, o.nlabels = 200, o.legend = 1;
}
void reset_curve(int s)
{
    CurveOptions &o = opts(s).curve;
    o = CurveOptions();
    o.color = -1, o.style = 1, o.thick = 1.0f, o.label = 1;
}
void reset_rect(int s)
{
    RectOptions &o = opts(s).rect;
    o = RectOptions();
    o.color = -1, o.style = 1, o.thick = 1.0f, o.outwin = 2;
    copy_name(o.var, "d");
}
void reset_pick(int s)
{
    // Pick data is held outside the record, so assigning a fresh one would not release it.
    free_pick_data(s);
    opts(s).pick = PickOptions();
}
void reset_ref(int s)
{
    RefOptions &o = opts(s).ref;
    o = RefOptions();
    copy_name(o.rl, "a"), copy_name(o.var, "d");
}
void reset_refl(int s)
{
    RefLineAtts &o = opts(s).refl;
    o = RefLineAtts();
    // -1 marks the indices as not given, as 0 could be mistaken for a real one.
    o.ix1 = o.iy1 = o.ix2 = o.iy2 = -1;
    o.color = -1, o.style = 1, o.thick = 1.0f;
    copy_name(o.name, "cycle");
}
void reset_dist(int s)
{
    DistOptions &o = opts(s).dist;
    o = DistOptions();
    // dist_outwin cannot produce -2, so this value stays distinct from -1, the request for a new
    // window.
    o.repplot = 1, o.outwin = -2, o.color = -1, o.style = 1, o.thick = 1.0f;
}
void reset_block(int s)
{
    BlockOptions &o = opts(s).block;
    clear_colors(o.colors);
    o = BlockOptions();
    // 71 is the type that show_block prints as filled.
    o.type = 71, o.legend = 1, o.color = -1, o.style = 1, o.thick = 1.0f, o.ptsize = 0.05f, o.separate = 1;
    copy_name(o.mesh, "default"), copy_name(o.given, "default");
}

// Pairs a kind with its reset. The table also serves as the list of all kinds when operations are
// freed or duplicated, so a kind left out would share its nodes between windows after a copy.
struct KindReset {
    int type;
    void (*reset)(int slot);
};
// In the order a window's options are reset.
const KindReset RESETS[] = {
    {PLOT_BND, reset_bnd},     {PLOT_SMAT, reset_smat},     {PLOT_RECT, reset_rect},
    {PLOT_PICK, reset_pick},   {PLOT_ISO, reset_iso},       {PLOT_PC, reset_pc},
    {PLOT_MESH, reset_mesh},   {PLOT_SURF, reset_surf},     {PLOT_VEC, reset_vec},
    {PLOT_STREAM, reset_stream}, {PLOT_TOPOL, reset_topol}, {PLOT_RIBBON, reset_ribbon},
    {PLOT_LABEL, reset_label}, {PLOT_CURVE, reset_curve},   {PLOT_REF, reset_ref},
    {PLOT_REFL, reset_refl},   {PLOT_DIST, reset_dist},     {PLOT_BLOCK, reset_block},
};

// Turns a pointer shared by a plain record copy into a list of the copy's own. It must not free
// the old pointer, which belongs to the source.
void dup_colors(ColorList &c)
{
    if (!c.colors || c.count <= 0) {
        c.colors = nullptr;
        c.count = 0;
        return;
    }
    int *copy = static_cast<int *>(std::malloc(sizeof(int) * c.count));
    if (!copy) {
        // The list is the original's until copied: the copy holds none.
        c.colors = nullptr;
        c.count = 0;
        throw std::bad_alloc();
    }
    std::memcpy(copy, c.colors, sizeof(int) * c.count);
    c.colors = copy;
}

}  // namespace

int GetLineoutWindow() { return lineout_window; }
void SetLineoutWindow(int slot) { lineout_window = slot; }
int GetLineoutNewWindow() { return lineout_new_window ? 1 : 0; }
// Any nonzero value counts as on, and the getter returns exactly 0 or 1.
void SetLineoutNewWindow(int on) { lineout_new_window = on != 0; }

// The setters differ only in the kind they pass; all act on the active window and return what
// apply returns.
int SetBndOption(CmdArg *a) { return apply(PLOT_BND, a); }
int SetBndfillOption(CmdArg *a) { return apply(PLOT_SMAT, a); }
int SetIsoOption(CmdArg *a) { return apply(PLOT_ISO, a); }
int SetIsofillOption(CmdArg *a) { return apply(PLOT_PC, a); }
int SetMeshOption(CmdArg *a) { return apply(PLOT_MESH, a); }
int SetSurfOption(CmdArg *a) { return apply(PLOT_SURF, a); }
int SetVecOption(CmdArg *a) { return apply(PLOT_VEC, a); }
int SetStreamOption(CmdArg *a) { return apply(PLOT_STREAM, a); }
int SetRibbonOption(CmdArg *a) { return apply(PLOT_RIBBON, a); }
int SetTopolOption(CmdArg *a) { return apply(PLOT_TOPOL, a); }
int SetLabelOption(CmdArg *a) { return apply(PLOT_LABEL, a); }
int SetBlockOption(CmdArg *a) { return apply(PLOT_BLOCK, a); }
int SetRectOption(CmdArg *a) { return apply(PLOT_RECT, a); }
int SetPickOption(CmdArg *a) { return apply(PLOT_PICK, a); }
int SetCurveOption(CmdArg *a) { return apply(PLOT_CURVE, a); }
int SetDistOption(CmdArg *a) { return apply(PLOT_DIST, a); }
int SetRefOption(CmdArg *a) { return apply(PLOT_REF, a); }
int SetReflineOption(CmdArg *a) { return apply(PLOT_REFL, a); }

// Returns a pointer into the window's live record, not a copy: the caller must not free it, and
// writes through it take effect at once. The caller casts it to the record type of the kind it
// asked for.
void *GetPlotOptions(int slot, int kind)
{
    const OptionKind *k = kind_of(kind);
    if (!k || !ValidDisplayId(slot))
        return nullptr;
    return reinterpret_cast<char *>(&display_states[slot].options) + k->offset;
}

// Reads the options stored with the plot itself, which are separate from those of its window.
// Without a plot, or for a kind not in the switch, the result is null and the count 0.
PlotOps *GetPlotOps(int kind, int *count, PlotNode *plot)
{
    PlotOps *ops = nullptr;
    if (plot) {
        PlotOptionRecord &r = plot->options;
        switch (kind) {
        case PLOT_BND: ops = &r.bnd.pops; break;
        case PLOT_SMAT: ops = &r.smat.pops; break;
        case PLOT_RECT: ops = &r.rect.pops; break;
        case PLOT_ISO: ops = &r.iso.pops; break;
        case PLOT_PC: ops = &r.pc.pops; break;
        case PLOT_SURF: ops = &r.surf.pops; break;
        case PLOT_MESH: ops = &r.mesh.pops; break;
        case PLOT_BLOCK: ops = &r.block.pops; break;
        case PLOT_VEC: ops = &r.vec.pops; break;
        case PLOT_LABEL: ops = &r.label.pops; break;
        default: break;
        }
    }
    if (count)
        *count = ops ? ops->count : 0;
    return ops;
}

// The caller owns the result and releases it with free. A bad slot gives null, while running out
// of memory throws.
PickOptions *CopyPickOptions(int slot)
{
    if (!ValidDisplayId(slot))
        return nullptr;
    PickOptions *copy = static_cast<PickOptions *>(std::malloc(sizeof(PickOptions)));
    if (!copy)
        throw std::bad_alloc();
    *copy = display_states[slot].options.pick;
    return copy;
}

// These four records are the ones with colour lists. A new list must be added here and in
// CopyPlotOptions, or it leaks or ends up shared by two windows.
void free_option_colors(PlotOptions *o)
{
    clear_colors(o->bnd.colors);
    clear_colors(o->smat.colors);
    clear_colors(o->iso.colors);
    clear_colors(o->block.colors);
}

// Gives the target window its own full set of options in three steps: free what it owns, copy the
// records byte for byte or member by member, then duplicate the lists and nodes that both now
// point to.
void CopyPlotOptions(int from, int to)
{
    // Copying a window onto itself has to stop here, since the next step would free the very lists
    // that are to be copied.
    if (from == to || !ValidDisplayId(from) || !ValidDisplayId(to))
        return;
    PlotOptions &dst = display_states[to].options;
    free_option_colors(&dst);
    for (const KindReset &r : RESETS)
        free_pops(window_pops(dst, r.type));
    // From here until the duplicates are made, both windows point to the same lists and nodes, so
    // nothing may be freed in between.
    dst = display_states[from].options;
    dup_colors(dst.bnd.colors);
    dup_colors(dst.smat.colors);
    dup_colors(dst.iso.colors);
    dup_colors(dst.block.colors);
    for (const KindReset &r : RESETS)
        dup_pops(window_pops(dst, r.type));
}

void ResetPlotOptions(int slot)
{
    if (!ValidDisplayId(slot))
        return;
    for (const KindReset &r : RESETS) {
        // Freed before the reset, which overwrites the record and with it the only pointers to the
        // nodes.
        free_pops(window_pops(opts(slot), r.type));
        r.reset(slot);
    }
}

// Resets one kind and leaves the others alone. Returns 1 when done and 0 for a bad slot or a kind
// without a reset.
int ResetPlotOptionsOfKind(int slot, int kind)
{
    if (!ValidDisplayId(slot))
        return 0;
    for (const KindReset &r : RESETS)
        if (r.type == kind) {
            free_pops(window_pops(opts(slot), r.type));
            r.reset(slot);
            return 1;
        }
    return 0;
}

