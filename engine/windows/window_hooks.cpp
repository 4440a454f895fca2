// The hooks of the folders above the windows; see window_hooks.h.
#include "engine/windows/window_hooks.h"

namespace {

int no_draw(DBfile *, int, int, PlotNode *, PlotNode *, char **, int, PlotExtents *) { return -1; }
float *no_extents(const PlotExtents *, int, PlotNode *) { return nullptr; }
int no_clip(const PlotExtents *, int, PlotNode *) { return -1; }
void no_slot(int) {}
int no_frames(int) { return 0; }
const char *no_format() { return "%g"; }
int no_reference(int, int, PlotNode *) { return -1; }
void no_print(const RefLineAtts *, int) {}
void no_flag(int) {}
void nothing() {}
int no_pick(int, double, double, float, float, void *) { return -1; }
void no_drag(int, const double *, const double *, int, int) {}
std::vector<CurveLegendEntry> no_curves(int) { return {}; }

// The initialisers are positional, so they must follow the member order of WindowHooks. Swapping
// two members of the same signature would still compile.
const WindowHooks empty = {no_draw, no_extents, no_clip, no_slot, no_slot, no_slot, no_slot, no_frames, no_slot, no_format,
                           no_reference, no_print, no_flag, nothing, no_slot, no_slot, no_slot, no_pick, no_drag, no_curves};

WindowHooks installed = empty;

// A null pointer selects the fallback, not the value already in *to.
template <typename F> void take(F *to, F from, F fallback) { *to = from ? from : fallback; }

}  // namespace

void SetWindowHooks(const WindowHooks &h)
{
    take(&installed.draw, h.draw, empty.draw);
    take(&installed.extents, h.extents, empty.extents);
    take(&installed.clip_ops, h.clip_ops, empty.clip_ops);
    take(&installed.annotate, h.annotate, empty.annotate);
    take(&installed.annotate_info, h.annotate_info, empty.annotate_info);
    take(&installed.reset_legends, h.reset_legends, empty.reset_legends);
    take(&installed.update_legends, h.update_legends, empty.update_legends);
    take(&installed.legend_db_frames, h.legend_db_frames, empty.legend_db_frames);
    take(&installed.reset_legend_db_info, h.reset_legend_db_info, empty.reset_legend_db_info);
    take(&installed.time_format, h.time_format, empty.time_format);
    take(&installed.draw_reference, h.draw_reference, empty.draw_reference);
    take(&installed.print_addplot_refl, h.print_addplot_refl, empty.print_addplot_refl);
    take(&installed.set_refline_replotting, h.set_refline_replotting, empty.set_refline_replotting);
    take(&installed.update_ref_windows, h.update_ref_windows, empty.update_ref_windows);
    take(&installed.free_ref_cache, h.free_ref_cache, empty.free_ref_cache);
    take(&installed.free_pick_data, h.free_pick_data, empty.free_pick_data);
    take(&installed.delete_window_curves, h.delete_window_curves, empty.delete_window_curves);
    take(&installed.pick, h.pick, empty.pick);
    take(&installed.lineout_from_drag, h.lineout_from_drag, empty.lineout_from_drag);
    take(&installed.curve_legend, h.curve_legend, empty.curve_legend);
}

// Refers to the live table, so a reference kept by a caller shows later installations too.
const WindowHooks &window_hooks() { return installed; }
