// What a window asks of the folders above it.  A window drawn anew (a
// plot command, a redraw, an animation frame, a change of view, a gesture,
// the slice tool) draws its plots and its annotation through the plots'
// dispatcher and annotation, and the line-outs and picks kept for a window
// live with the curves.  The program installs these at its start, as an
// event loop is given what it calls before each wait; until then each one
// does nothing and draws nothing.
#ifndef KVX_ENGINE_WINDOWS_WINDOW_HOOKS_H
#define KVX_ENGINE_WINDOWS_WINDOW_HOOKS_H

#include <vector>

#include "brek/brek.h"

struct PlotNode;
struct PlotExtents;
struct RefLineAtts;

// One curve of a curve window's legend; the texts are the curve table's own.
struct CurveLegendEntry {
    float ymin, ymax;
    const char *label;
    const char *name;
    const char *file;   // may be none
    float time;
    int cycle;
};

struct WindowHooks {
    // -- the plots: drawing a plot node, annotation and legends
    // Draws the plot of `names` into the open structure (DoPlot).
    int (*draw)(DBfile *db, int type, int slot, PlotNode *node, PlotNode *companion, char **names, int count,
                PlotExtents *extents);
    // The six extents of a drawn plot, malloc'd, or none (GetPlotExtents).
    float *(*extents)(const PlotExtents *extents, int type, PlotNode *node);
    // The plot's clip operations around its structure (do_clip_ops).
    int (*clip_ops)(const PlotExtents *extents, int geometry, PlotNode *node);
    void (*annotate)(int slot);              // axes, title, legends' frame
    void (*annotate_info)(int slot);         // the database and time lines
    void (*reset_legends)(int slot);         // the legend slots, before an animation frame
    void (*update_legends)(int slot);        // after a replot
    int (*legend_db_frames)(int slot);       // frames whose database lines the legend keeps
    void (*reset_legend_db_info)(int slot);
    const char *(*time_format)();            // the checked time format

    // -- the curves: reference lines, line-outs and picks of a window
    // Draws a reference line (PLOT_REFL) or a distance curve (PLOT_REF).
    int (*draw_reference)(int type, int slot, PlotNode *node);
    void (*print_addplot_refl)(const RefLineAtts *atts, int replot);
    void (*set_refline_replotting)(int flag);
    void (*update_ref_windows)();            // windows that show line-outs of others
    void (*free_ref_cache)(int slot);        // the line-outs' data of a window
    void (*free_pick_data)(int slot);        // the picks' data of a window
    void (*delete_window_curves)(int slot);  // a window deleted: its curves go
    // A pick at world (wx, wy) (a 2-D window's, in the data's axes), screen
    // (sx, sy): the zone, or -1 (Do3dQuery).  A typed point comes as the
    // double it was typed.
    int (*pick)(int slot, double wx, double wy, float sx, float sy, void *result);
    // A line-out along a line dragged in window `ws` (1-based), world coordinates.
    void (*lineout_from_drag)(int ws, const double p1[2], const double p2[2], int flip_test, int new_line);
    // The window's shown curves whose legend flag is set, in table order.
    std::vector<CurveLegendEntry> (*curve_legend)(int slot);
};

// Installs the hooks; a member left empty does nothing.
void SetWindowHooks(const WindowHooks &hooks);
// The installed hooks, every member callable.
const WindowHooks &window_hooks();

#endif
