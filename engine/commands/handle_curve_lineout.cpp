// The line-out and pick commands: the option commands of curves' kin
// (dist, ref, refl, rect) and the actions distline, rectline, pickpt and
// pickzone, each acting on a window given by number (1 to 16).
#include <cstdio>

#include "engine/commands/cmdrec.h"
#include "engine/commands/handle_curve.h"
#include "engine/commands/handle_frame.h"
#include "engine/curves/lineout.h"
#include "engine/curves/pick.h"
#include "engine/data/expr.h"
#include "engine/lang/pt.h"
#include "engine/plots/annot.h"
#include "engine/shell/messages.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/viewer.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/segcache.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/display.h"
#include "engine/windows/view.h"

namespace {

enum Enc { INT, FLOAT, DOUBLE, STRING };
struct OptionArg {
    const char *keyword;
    int option;
    Enc enc;
};

constexpr int OPT_VAR = 270;

// Whether a plot's variables hold a segment operator.
bool uses_segment(PlotNode *p) {
    if (p->type == PLOT_COMPANION || p->type == PLOT_PICK || p->type == PLOT_CURVE || p->type == PLOT_REF ||
        p->type == PLOT_REFL)
        return false;
    char *names[MAX_PLOT_VARS], *files[MAX_PLOT_VARS];
    int count = 0, nfiles = 0;
    bool found = false;
    if (PlotVars_Get(p->type, p, names, &count, files, &nfiles) == 0)
        for (int i = 0; i < count && !found; ++i) found = defvar_has_type(names[i], EXP_SEGMENT) != 0;
    FreePlotVars(names, count);
    FreePlotVars(files, nfiles);
    return found;
}

// The segments of a window that start from the picked zone (no seed zone
// of their own) are drawn again from the zone now picked.
void redraw_segments_of_pick(int slot) {
    if (GetSegmentSeedZone(slot) != -1) return;
    int previous = GetActiveDisplay();
    winset(slot);
    bool any = false;
    for (PlotNode *p = GetPlotList(slot); p && !any; p = p->next) any = uses_segment(p);
    if (any && RedrawAllPlots(0) == 0) {
        Annotate(slot);
        AnnotateInfo(slot);
        UpdateDisplay(slot);
    }
    winset(previous);
}

// Appends one record argument per named argument present, in table order.
void build(CmdRecord *rec, SymTabEntry *entry, PtCell **args, const OptionArg *rows, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        PtCell *cell = sym_named_arg(entry, args, rows[i].keyword);
        if (!cell) continue;
        switch (rows[i].enc) {
        case INT: cmd_add_int(rec, rows[i].option, arg_int(cell)); break;
        case FLOAT: cmd_add_float(rec, rows[i].option, static_cast<float>(arg_num(cell))); break;
        case DOUBLE: cmd_add_double(rec, rows[i].option, arg_num(cell)); break;
        case STRING: cmd_add_string(rec, rows[i].option, arg_text(cell)); break;
        }
    }
}

// Builds the record and applies its arguments in order with the setter.
template <size_t N>
void apply_options(int id, SymTabEntry *entry, PtCell **args, const OptionArg (&rows)[N], int (*setter)(CmdArg *)) {
    CmdRecord rec;
    cmd_init(&rec, id, CMD_OPTION);
    build(&rec, entry, args, rows, N);
    for (int i = 0; i < rec.narg; ++i) setter(&rec.arg[i]);
    FreeCmdArgs(&rec);
}

// WINNUM X1 Y1 X2 Y2 as the window number and two points, in world
// coordinates.
int window_and_points(int n_named, PtCell **args, double p1[2], double p2[2]) {
    int window = arg_int(handle_positional(n_named, args, 0));
    p1[0] = arg_num(handle_positional(n_named, args, 1));
    p1[1] = arg_num(handle_positional(n_named, args, 2));
    p2[0] = arg_num(handle_positional(n_named, args, 3));
    p2[1] = arg_num(handle_positional(n_named, args, 4));
    return window;
}

// A world point in the window's own coordinates, those from its origin.
void to_window(int window, const double world[2], double out[2]) {
    double o[2];
    GetWorldOrigin2d(window - 1, o);
    out[0] = world[0] - o[0];
    out[1] = world[1] - o[1];
}
void to_window(int window, const double world[2], float out[2]) {
    double p[2];
    to_window(window, world, p);
    out[0] = static_cast<float>(p[0]);
    out[1] = static_cast<float>(p[1]);
}

}  // namespace

KVX_CURVE_HANDLER(handle_dist) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    if (PtCell *var = sym_named_arg(entry, args, "var")) {
        CmdRecord rec;
        cmd_init(&rec, 58, CMD_OPTION);
        cmd_add_string(&rec, OPT_VAR, arg_text(var));
        SetRefOption(&rec.arg[0]);
        FreeCmdArgs(&rec);
    }
    static const OptionArg rows[] = {{"lc", 103, INT},      {"ls", 115, INT},      {"lt", 116, FLOAT},
                                     {"repline", 143, INT}, {"repplot", 144, INT}, {"logical", 112, INT},
                                     {"outwin", 145, INT},  {"legend", 104, INT}};
    apply_options(58, entry, args, rows, SetDistOption);
    return nullptr;
}

KVX_CURVE_HANDLER(handle_ref) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    static const OptionArg rows[] = {{"rl", 182, STRING}, {"var", OPT_VAR, STRING}};
    apply_options(170, entry, args, rows, SetRefOption);
    return nullptr;
}

KVX_CURVE_HANDLER(handle_refl) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    if (PtCell *inform = sym_named_arg(entry, args, "inform")) SetRefLineInform(arg_int(inform));
    static const OptionArg rows[] = {
        {"x1", 298, DOUBLE}, {"y1", 299, DOUBLE}, {"x2", 300, DOUBLE}, {"y2", 301, DOUBLE}, {"ix1", 96, INT},
        {"iy1", 97, INT},   {"ix2", 99, INT},   {"iy2", 100, INT},  {"lc", 103, INT},     {"ls", 115, INT},
        {"lt", 116, FLOAT}, {"name", 130, STRING}, {"legend", 104, INT}, {"logical", 112, INT}};
    apply_options(171, entry, args, rows, SetReflineOption);
    return nullptr;
}

KVX_CURVE_HANDLER(handle_rect) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    static const OptionArg rows[] = {
        {"lc", 103, INT}, {"ls", 115, INT}, {"lt", 116, FLOAT}, {"var", OPT_VAR, STRING}, {"outwin", 145, INT}};
    CmdRecord rec;
    cmd_init(&rec, 168, CMD_OPTION);
    build(&rec, entry, args, rows, sizeof rows / sizeof rows[0]);
    ExecCmd(&rec);
    return nullptr;
}

KVX_CURVE_HANDLER(handle_distline) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    double p1[2], p2[2];
    int window = window_and_points(n_named, args, p1, p2);
    LineoutFromDrag(window, p1, p2, 0, 1);
    return nullptr;
}

KVX_CURVE_HANDLER(handle_rectline) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    double w1[2], w2[2];
    int window = window_and_points(n_named, args, w1, w2);
    int curve = RectLine(window - 1, w1, w2);
    return curve < 0 ? nullptr : curve_cell(curve);
}

KVX_CURVE_HANDLER(handle_pickpt) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int window = arg_int(handle_positional(n_named, args, 0));
    const double world[2] = {arg_num(handle_positional(n_named, args, 1)), arg_num(handle_positional(n_named, args, 2))};
    // A 3-D window's point is given in the window, 0 to 1 across it, as a
    // click gives it: whatever the data's origin.  A 2-D window's is the
    // world point, which the window has in its own coordinates.  The pick
    // takes the world point as it was typed, and reports it so.
    float p[2] = {static_cast<float>(world[0]), static_cast<float>(world[1])};
    const bool three = window >= 1 && window <= MAX_DISPLAYS && DisplayExists(window - 1) &&
                       GetDisplayRank(window - 1) == 3;
    if (!three) to_window(window, world, p);
    const TypedPickPoint typed;
    PickPoint(window, world[0], world[1], p[0], p[1], 0, nullptr);
    return nullptr;
}

KVX_CURVE_HANDLER(handle_pickzone) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    PtCell *w = handle_positional(n_named, args, 0), *z = handle_positional(n_named, args, 1);
    if (!w || !z) return nullptr;
    int window = arg_int(w);
    if (window < 1 || window > MAX_WINDOWS || !DisplayExists(window - 1)) {
        ErrorMsgf("(pickzone) -- Window %d does not exist.", window);
        return nullptr;
    }
    SetSegmentPickZone(window - 1, arg_int(z));
    if (PtCell *b = handle_positional(n_named, args, 2)) SetSegmentPickBlock(window - 1, arg_int(b));
    redraw_segments_of_pick(window - 1);
    return nullptr;
}
