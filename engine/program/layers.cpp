// The engine's layers wired together; see layers.h.
#include "engine/program/layers.h"

#include "engine/commands/handle_defvar.h"
#include "engine/commands/registry.h"
#include "engine/curves/curve_plot.h"
#include "engine/curves/curves.h"
#include "engine/curves/lineout.h"
#include "engine/curves/pick.h"
#include "engine/data/expr.h"
#include "engine/lang/symtab.h"
#include "engine/operators/meshops.h"
#include "engine/plots/annot.h"
#include "engine/plots/plot.h"
#include "engine/program/mainloop.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/window_hooks.h"

namespace {

// The commands, in the order their entries of one name are kept.
const SymGroup command_groups[] = {sym_init_arithmetic, sym_init_korvex, sym_init_curve};

// Filled by position, so the order must follow the members of ExprOperators. InstallLayers hands
// out its address, which stays good because the table lives as long as the program.
const ExprOperators expr_operators = {ApplyExprMeshop, Resrad};

// Lets one hook serve both kinds of reference plot: PLOT_REFL goes to the line, and whatever other
// type arrives is drawn as a curve.
int draw_reference(int type, int slot, PlotNode *node)
{
    return type == PLOT_REFL ? PlotReferenceLine(slot, node) : PlotReferenceCurve(slot, node);
}

WindowHooks window_services()
{
    // Value-initialised first, so a pointer member added to WindowHooks but not set here does not
    // hold an indeterminate value.
    WindowHooks h{};
    h.draw = DoPlot;
    h.extents = GetPlotExtents;
    h.clip_ops = do_clip_ops;
    h.annotate = Annotate;
    h.annotate_info = AnnotateInfo;
    h.reset_legends = ResetLegends;
    h.update_legends = UpdateLegends;
    h.legend_db_frames = GetLegendDBFrames;
    h.reset_legend_db_info = ResetLegendDBInfo;
    h.time_format = GetTimeFormat;
    h.draw_reference = draw_reference;
    h.print_addplot_refl = PrintAddplotRefl;
    h.set_refline_replotting = SetRefLineReplotting;
    h.update_ref_windows = UpdateRefWindows;
    h.free_ref_cache = FreeRefCache;
    h.free_pick_data = FreePickData;
    h.delete_window_curves = delete_window_curves;
    h.pick = Do3dQuery;
    h.lineout_from_drag = LineoutFromDrag;
    h.curve_legend = curve_legend_list;
    return h;
}

}  // namespace

// Must run before a command is looked up, an expression evaluated or a window drawn, since each of
// these reaches the upper layers through what is set here.
void InstallLayers()
{
    // The count comes from the array itself, so a new group needs only its entry in
    // command_groups.
    sym_set_groups(command_groups, static_cast<int>(sizeof command_groups / sizeof command_groups[0]));
    expr_set_operators(&expr_operators);
    // A data file opened before any statement runs (the command line's)
    // replays its stored definitions.
    defvar_set_replayer(defvar_replay);
    SetWindowHooks(window_services());
    InstallStatementHooks();
}
