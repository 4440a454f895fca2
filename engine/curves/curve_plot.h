// The curve plot (plot type 9) of each window that owns curves.
#ifndef KVX_ENGINE_CURVES_CURVE_PLOT_H
#define KVX_ENGINE_CURVES_CURVE_PLOT_H

#include <vector>

struct PlotNode;

extern int auto_plot;   // the statement loop redraws curves after a curve result

// Redraws the curve plot of every window that owns curves; the active
// window is the same afterwards.
void plot_curves();
// Removes the window's curves marked for removal, then fills the plot's
// extents and structure with the window's shown curves.
void draw_window_curves(int window, PlotNode *plot);
// Six copies of the label along a curve, into the open structure.
void draw_curve_markers(const double *x, const double *y, int npts, int mark);
// The window's first curve plot, its options refreshed from the window;
// made and linked into the frame when there is none (with the global
// transform when asked).  None when no plot can be made.
PlotNode *FindOrMakeCurvePlot(int window, int global_transform);

// One curve of the window's curve legend; the texts are the table's own.
struct CurveLegendEntry {
    float ymin, ymax;
    const char *label;
    const char *name;
    const char *file;   // may be none
    float time;
    int cycle;
};
// The window's shown curves whose legend flag is set, in table order.
std::vector<CurveLegendEntry> curve_legend_list(int window);

#endif
