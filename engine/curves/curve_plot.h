// The curve plot (plot type 9) of each window that owns curves.
#ifndef KVX_ENGINE_CURVES_CURVE_PLOT_H
#define KVX_ENGINE_CURVES_CURVE_PLOT_H

#include <vector>

#include "engine/windows/window_hooks.h"

struct PlotNode;

extern int auto_plot;   // the statement loop redraws curves after a curve result

// Redraws the curve plot of every window that owns curves; the active
// window is the same afterwards.
void plot_curves();
// The same after a statement that gave a curve (auto_plot): while further
// statements are already waiting (lines read together, a script), the
// plots are brought up to date but the windows are only marked, and drawn
// by draw_waiting_curve_windows after the next statement that gives no
// curve, or by the last that gives one.  A run of curves typed or piped in
// together is drawn once.
void plot_curves_after_statement();
void draw_waiting_curve_windows();
// Removes the window's curves marked for removal, then fills the plot's
// extents and structure with the window's shown curves (a curve added
// after those already drawn is put in after them; anything else draws the
// structure anew).
void draw_window_curves(int window, PlotNode *plot);
// Six copies of the label along a curve, into the open structure, at
// the points' coordinates from the world point `from`.
void draw_curve_markers(const double *x, const double *y, int npts, int mark, const double from[2]);
// The window's first curve plot, its options refreshed from the window;
// made and linked into the frame when there is none (with the global
// transform when asked).  None when no plot can be made.
PlotNode *FindOrMakeCurvePlot(int window, int global_transform);

// The window's shown curves whose legend flag is set, in table order.
std::vector<CurveLegendEntry> curve_legend_list(int window);

#endif
