// engine/curves: curves and their plots, curve files, line-outs, picks and
// reference lines.  It samples engine/data (with engine/operators and
// engine/plots), draws for engine/windows and reports through engine/shell.
//
// The curve table: every one-dimensional curve of the engine lives in one
// of 1000 entries.  A labelled curve carries one of the labels A..Z, AA..ZZ,
// AAA..ALL (case-insensitive), belongs to a display slot and is drawn in its
// curve plot; a menu curve (mark -1) came from a curve file and waits in the
// curve menu.  An entry is free exactly when its npts is 0, and a free entry
// owns nothing.
//
// Creating a curve may fail (the table is full, or the curve would have no
// points): the creators then return -1, have reported why, made nothing and
// freed any arrays they were handed.
#ifndef KVX_ENGINE_CURVES_H
#define KVX_ENGINE_CURVES_H

#include <cstdint>

constexpr int CURVE_LIMIT = 1000;       // entries and labels
constexpr int CURVE_NAME_WIDTH = 25;    // names in the lst and menu listings
constexpr int CURVE_COLOR_CYCLE = 30;   // colours 2..31
constexpr int CURVE_COLOR_HIDDEN = -1;
constexpr int CURVE_COLOR_REMOVE = -2;  // removed at the window's next curve draw
constexpr double CURVE_HUGE = 1e30;     // sentinel of the kernels and empty ranges
constexpr int CURVE_POINTS_MAX = 10000000;  // points of a curve a command makes
constexpr int CURVE_ORDER_MAX = 10000;      // magnitude of a Bessel function's order
constexpr int CURVE_FIT_ORDER_MAX = 100;    // order of a fitted polynomial

struct Curve {
    int mark;            // label index 0..999; -1 for a menu curve
    char *name;          // owned
    double xmin, xmax;
    double ymin, ymax;
    int npts;            // 0: the entry is free
    double *xp, *yp;     // owned (malloc), npts each, in stored order
    int color;           // 2..31 from the cycle, -1 hidden, -2 to be removed
    int width;
    int style;           // 1 solid, 2 dash, 3 dot, 4 dotdash
    int window;          // owner display slot, 0-based
    int marker;          // 1: label letters drawn along the curve
    int legend;          // 1: listed in the curve legend
    char *file;          // owned, may be none: data file of a line-out
    float time;          // problem time of a line-out
    int cycle;           // cycle of a line-out
    // Said to be left out of its window (values windows cannot draw), for
    // the points of that hash: said once until they change.
    bool left_out_said;
    std::uint64_t left_out_points;
};

extern Curve dataset[CURVE_LIMIT];
extern int data_id;      // label markers are drawn only while it is on

// Table operations.
void init_curves();
int create_curve(int npts, double *x, double *y, const char *name, int copy, int announce);
int copy_curve(int index);
int recreate_curve(int index, int npts, double *x, double *y, const char *name, int copy);
// A menu curve (no label, next cycle colour, width 1, style 1, the active
// window) with copies of the points; -1 as create_curve.
int create_menu_curve(int npts, const double *x, const double *y, const char *name);
void delete_window_curves(int window);
// Deletes the window's curves marked for removal (color -2); every
// window's for a negative window.
void remove_marked_curves(int window);
// Frees one entry (arrays and strings) and gives its label back.
void free_curve(int index);
int set_curve_shown(const char *label, int flag);
int set_curve_color(int index, int color);
int set_curve_style(int index, int style);
int set_curve_width(int index, int width);
int get_curve_color(int index);
int set_curve_source(int index, const char *file, float time, int cycle);
int announce_curve(int index, int lineout);

// Lookups.
int curve_label_used(const char *text);
int is_curve_label(const char *text);
int find_curve(const char *text);
int curve_exists(int index);
const char *curve_label(int index);      // none for a free or menu entry
const char *curve_mark_text(int mark);   // "NoName" for -1

// Shared operations.
int find_free_curve();                   // -1 after "too many curves (limit 1000)"
int next_mark();
int next_curve_color();
void value_range(const double *values, int n, double *min, double *max);
void curve_extents(const double *x, const double *y, int n, double *xmin, double *xmax,
                   double *ymin, double *ymax);
void sort_curve_by_x(int index);
void sort_curve_if_unsorted(const double *x, int n, int index);

// Names used in lines for the front end.
const char *ColorIndexName(int color);
const char *LineStyleName(int style);

#endif
