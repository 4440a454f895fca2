// The curve plot of each window: one polyline per shown curve, the label
// letters along the curves that ask for them, and the list of curves the
// window's curve legend shows.
#include "engine/curves/curve_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/curves/curves.h"
#include "engine/data/mwd.h"
#include "engine/plots/annot.h"
#include "engine/shell/input.h"
#include "engine/shell/messages.h"
#include "engine/shell/util.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/view.h"
#include "engine/windows/annot.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"

int auto_plot = 1;

namespace {

constexpr int MARKER_COPIES = 6;

// Windows draw in single precision, and their views take sums and squares
// of their extents: values of a larger size, from the point the window's
// curves are drawn from, would make them infinite.
constexpr double CURVE_DRAW_MAX = 1e37;

// The world point each window's curves are drawn from (x, y): curves far
// from 0 for their size are drawn as near 0, so that the floats of the
// drawing keep their steps.  Chosen at each draw of the window's curves.
double curve_origin[MAX_DISPLAYS][2];

bool listed_in(const Curve &c, int window) {
    return c.npts > 0 && c.mark >= 0 && c.window == window && c.color != CURVE_COLOR_HIDDEN;
}

// Whether a window could draw the curve from some point: finite, and of a
// size floats hold.
bool drawable_anywhere(const Curve &c) {
    return std::isfinite(c.xmin) && std::isfinite(c.xmax) && std::isfinite(c.ymin) && std::isfinite(c.ymax) &&
           c.xmax - c.xmin <= CURVE_DRAW_MAX && c.ymax - c.ymin <= CURVE_DRAW_MAX;
}

// Whether the window draws the curve from its curves' origin.
bool drawable(const Curve &c, int window) {
    const double *o = curve_origin[window];
    return drawable_anywhere(c) && std::fabs(c.xmin - o[0]) <= CURVE_DRAW_MAX &&
           std::fabs(c.xmax - o[0]) <= CURVE_DRAW_MAX && std::fabs(c.ymin - o[1]) <= CURVE_DRAW_MAX &&
           std::fabs(c.ymax - o[1]) <= CURVE_DRAW_MAX;
}

// A curve the window draws: listed in it, and of values it can draw.
bool shown_in(const Curve &c, int window) { return listed_in(c, window) && drawable(c, window); }

// The origin of one axis of curves spanning lo..hi: none near 0 for their
// size; a single value (a constant, one x) is seen with a unit either side.
double axis_origin(double lo, double hi) {
    if (!(lo <= hi)) return 0;
    const double o = hi > lo ? MWD_AxisOrigin(lo, hi) : MWD_AxisOrigin(lo - 1, hi + 1);
    return std::isfinite(o) ? o : 0;
}

// The union of the x (lo[0], hi[0]) and y (lo[1], hi[1]) extents of the
// curves that take; lo and hi are left as they are when none does.
template <typename Take>
bool curves_extents(Take take, double lo[2], double hi[2]) {
    bool any = false;
    for (const Curve &c : dataset) {
        if (!take(c)) continue;
        if (!any) {
            lo[0] = c.xmin, hi[0] = c.xmax, lo[1] = c.ymin, hi[1] = c.ymax;
            any = true;
            continue;
        }
        lo[0] = std::min(lo[0], c.xmin), hi[0] = std::max(hi[0], c.xmax);
        lo[1] = std::min(lo[1], c.ymin), hi[1] = std::max(hi[1], c.ymax);
    }
    return any;
}

// Chooses the window's curve origin from the curves it could draw: the
// world point that the curves' x and y extents are drawn from.
void choose_curve_origin(int window) {
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    const bool any = curves_extents(
        [window](const Curve &c) { return listed_in(c, window) && drawable_anywhere(c); }, lo, hi);
    for (int a = 0; a < 2; ++a) curve_origin[window][a] = any ? axis_origin(lo[a], hi[a]) : 0;
}

// Whether the window holds nothing but curves (and what goes with them:
// the plots that follow reference lines, pick letters): its curves then
// place it.  Curves drawn beside plots of data are drawn from the place
// those give the window.
bool curves_place_window(int window) {
    for (const PlotNode *p = GetPlotList(window); p; p = p->next)
        if (p->type != PLOT_CURVE && p->type != PLOT_REF && p->type != PLOT_PICK) return false;
    return true;
}

bool owns_curves(int window) {
    for (const Curve &c : dataset)
        if (c.npts > 0 && c.window == window) return true;
    return false;
}

void copy_curve_options(int window, PlotNode *plot) {
    if (const void *o = GetPlotOptions(window, PLOT_CURVE))
        std::memcpy(static_cast<void *>(&plot->options.curve), o, sizeof(CurveOptions));
}

// A curve as it was drawn into a window's structure.  Points can change in
// place (sorted, scaled, swapped), so they are known by a hash.
struct DrawnCurve {
    int index, mark, color, style, width, markers, npts;
    const double *xp, *yp;
    std::uint64_t points;
    bool operator==(const DrawnCurve &o) const {
        return index == o.index && mark == o.mark && color == o.color && style == o.style && width == o.width &&
               markers == o.markers && npts == o.npts && xp == o.xp && yp == o.yp && points == o.points;
    }
};

// Every curve shown is hashed at every draw of its window, so the points
// go through four independent lanes.  Each lane shifts by its own count:
// lanes alike would be turned into vector code, which on the baseline
// instruction set multiplies 64-bit words by shifts and adds, at half the
// speed of the plain multiplications.
std::uint64_t hash_points(const double *x, const double *y, int n) {
    std::uint64_t h[4] = {0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull,
                          0x27d4eb2f165667c5ull};
    static const int shift[4] = {29, 31, 27, 30};
    auto step = [](std::uint64_t &lane, const double &v, int s) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        lane = (lane ^ bits) * 0x100000001b3ull;
        lane ^= lane >> s;
    };
    auto mix = [&](const double *v, int count) {
        int i = 0;
        for (; i + 4 <= count; i += 4)
            for (int l = 0; l < 4; ++l) step(h[l], v[i + l], shift[l]);
        for (; i < count; ++i) step(h[0], v[i], shift[0]);
    };
    mix(x, n);
    // The lanes end apart from x before y, so that swapped arrays differ.
    h[1] ^= 0x5bd1e995ull * static_cast<std::uint64_t>(n + 1);
    mix(y, n);
    std::uint64_t out = static_cast<std::uint64_t>(n);
    for (std::uint64_t lane : h) {
        out = (out ^ lane) * 0x100000001b3ull;
        out ^= out >> 29;
    }
    return out;
}

DrawnCurve drawn_form(int index) {
    const Curve &c = dataset[index];
    return {index, c.mark, c.color, c.style, c.width, data_id && c.marker == 1 ? 1 : 0, c.npts, c.xp, c.yp,
            hash_points(c.xp, c.yp, c.npts)};
}

// What a window's curve structure holds: its curves, in drawing order,
// then the label CURVES_END, the attribute resets and the legend (which
// the annotation rebuilds).  A curve made after them is put in before the
// label, which is found without walking the structure, so that one more
// curve costs the same however many are drawn; any other change draws the
// structure anew.
constexpr int CURVES_END = 0x43757276;   // "Curv"
struct WindowCurves {
    int geometry = 0;        // the structure, 0 when nothing is drawn
    const void *first = nullptr;   // its first element when drawn
    int view = 0;
    double from[2] = {0, 0}; // the world point the curves were drawn from
    std::vector<DrawnCurve> curves;
};
WindowCurves window_curves[MAX_DISPLAYS];

// Windows whose new curves wait for the statements already waiting.
bool waiting_redraw[MAX_DISPLAYS];

// A curve left out of its window is said so once, not at every redraw,
// until its values change.
void say_left_out(int index) {
    Curve &c = dataset[index];
    const std::uint64_t points = hash_points(c.xp, c.yp, c.npts);
    if (c.left_out_said && c.left_out_points == points) return;
    c.left_out_said = true;
    c.left_out_points = points;
    ErrorMsgf("curve %s has values beyond %g, which windows cannot draw; it is left out", curve_label(index),
              CURVE_DRAW_MAX);
}

// The points from the world point `from`, worked out in double and
// rounded to float once.
void put_curve(const Curve &c, const double from[2]) {
    PSetLineColorIndex(c.color);
    PSetLineStyle(c.style);
    PSetLineWidth(c.width);
    std::vector<float> x(static_cast<size_t>(c.npts)), y(x.size());
    for (int i = 0; i < c.npts; ++i) {
        x[static_cast<size_t>(i)] = static_cast<float>(c.xp[i] - from[0]);
        y[static_cast<size_t>(i)] = static_cast<float>(c.yp[i] - from[1]);
    }
    PPolyline(c.npts, x.data(), y.data());
    if (data_id && c.marker == 1) {
        PSetTextColorIndex(c.color);
        draw_curve_markers(c.xp, c.yp, c.npts, c.mark, from);
    }
}

// Whether the record still describes the structure: the same one, for the
// same view and origin, beginning with the same element.  (That it still
// holds the label is seen when the pointer is set there.)
bool record_holds(const WindowCurves &w, int geometry, int view, const double from[2]) {
    if (w.geometry != geometry || w.view != view || w.from[0] != from[0] || w.from[1] != from[1]) return false;
    const RuvStructure *s = ruv_struct_find(geometry);
    return s && s->first == w.first;
}

void redraw_windows(bool now) {
    int active = GetActiveDisplay();
    for (int window = 0; window < MAX_DISPLAYS; ++window) {
        if (!DisplayExists(window) || !owns_curves(window)) continue;
        winset(window);
        PlotNode *plot = FindOrMakeCurvePlot(window, 0);
        if (!plot) continue;
        draw_window_curves(window, plot);
        // The curve plot is a drawn plot of the window: without that its
        // axes and curve legend stay empty.
        SetLegendTitleValid(window, 1);
        Annotate(window);
        AnnotateInfo(window);
        if (now) {
            waiting_redraw[window] = false;
            UpdateDisplay(window);
        } else {
            waiting_redraw[window] = true;
            SetFramePending(window, 1);
        }
    }
    if (DisplayExists(active)) winset(active);
}

}  // namespace

PlotNode *FindOrMakeCurvePlot(int window, int global_transform) {
    PlotNode *plot = FindPlot(window, PLOT_CURVE, 1);
    if (plot) {
        copy_curve_options(window, plot);
        return plot;
    }
    plot = NewPlot(window, PLOT_CURVE);
    if (!plot) return nullptr;
    copy_curve_options(window, plot);
    POpenStruct(plot->plots_struct);
    PSetElementPointer(0);
    PSetElementPointerAtLabel(plot->label2);
    if (global_transform) ApplyPlotTransform(window, plot);
    PExecuteStruct(plot->geometry);
    PCloseStruct();
    return plot;
}

void plot_curves() { redraw_windows(true); }

void plot_curves_after_statement() {
    // Statements already read and waiting (lines that came together, a
    // script) go first: the windows are drawn once, after the last.
    bool more = WindowsEnabled() && (input_ready() || input_stdin_pending());
    redraw_windows(!more);
}

void draw_waiting_curve_windows() {
    for (int window = 0; window < MAX_DISPLAYS; ++window) {
        if (!waiting_redraw[window]) continue;
        waiting_redraw[window] = false;
        if (DisplayExists(window) && GetFramePending(window)) UpdateDisplay(window);
    }
}

void draw_window_curves(int window, PlotNode *plot) {
    remove_marked_curves(window);
    SetAxesLabels("Distance", "Value", "Z Axis", "", "", "");
    // The curves are drawn from their own origin where they place the
    // window (as a plot of data far from 0 is), else from the window's.
    const bool own = curves_place_window(window);
    if (own) {
        choose_curve_origin(window);
    } else {
        double o[3];
        GetDisplayOrigin(window, o);
        curve_origin[window][0] = o[0], curve_origin[window][1] = o[1];
    }
    const double from[2] = {curve_origin[window][0], curve_origin[window][1]};
    for (int i = 0; i < CURVE_LIMIT; ++i) {
        if (!listed_in(dataset[i], window)) continue;
        if (drawable(dataset[i], window))
            dataset[i].left_out_said = false;
        else
            say_left_out(i);
    }

    // The extents in double, then from the origin as floats: with the
    // origin 0 they are the floats of the curves' own.
    double lo[2] = {0, 0}, hi[2] = {1, 1};
    const bool any = curves_extents([window](const Curve &c) { return shown_in(c, window); }, lo, hi);
    float xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    if (any) {
        xmin = static_cast<float>(lo[0] - from[0]), xmax = static_cast<float>(hi[0] - from[0]);
        ymin = static_cast<float>(lo[1] - from[1]), ymax = static_cast<float>(hi[1] - from[1]);
    }
    float dx = (xmax - xmin) / 50, dy = (ymax - ymin) / 50;
    float e[6] = {xmin - dx, xmax + dx, ymin - dy, ymax + dy, 0, 1};
    if (e[2] == e[3]) e[2] = ymin - 1, e[3] = ymax + 1;
    // Curves of one x value (a single point) get the same room in x: a
    // window without width has no axes and no picture.
    if (e[0] == e[1]) e[0] = xmin - 1, e[1] = xmax + 1;
    std::memcpy(plot->extents, e, sizeof plot->extents);
    std::memcpy(plot->data_extents, e, sizeof plot->data_extents);
    plot->nspace = 1;
    plot->status = 0;
    // The plot's structure is measured from the origin.  Curves that place
    // the window give it their origin and their extents: the window's are
    // gathered anew, so that it takes the origin and shows the curves it
    // has (not those deleted), wherever they lie.
    if (own) {
        plot->origin_kind = PLOT_ORIGIN_DATA;
        for (int a = 0; a < 3; ++a) plot->data_origin[a] = plot->origin[a] = a < 2 ? from[a] : 0;
        ResetDataExtents(window);
    } else {
        plot->origin_kind = PLOT_ORIGIN_WINDOW;
        GetDisplayOrigin(window, plot->origin);
    }

    // The window's extents and view first: they rewrite other structures.
    UpdateWindowExtents(window);
    int view = 1;
    GetViewIndex(window, &view);
    std::vector<DrawnCurve> now;
    for (int i = 0; i < CURVE_LIMIT; ++i)
        if (shown_in(dataset[i], window)) now.push_back(drawn_form(i));
    WindowCurves &w = window_curves[window];
    bool add = record_holds(w, plot->geometry, view, from) && w.curves.size() <= now.size() &&
               std::equal(w.curves.begin(), w.curves.end(), now.begin());
    if (add) {
        POpenStruct(plot->geometry);
        PSetElementPointer(0);
        PSetElementPointerAtLabel(CURVES_END);
        add = ruv_element_type() == RUV_EL_LABEL;
        if (add)
            POffsetElementPointer(-1);
        else
            PCloseStruct();
    }
    const size_t first = add ? w.curves.size() : 0;
    if (!add) {
        PEmptyStruct(plot->geometry);
        POpenStruct(plot->geometry);
        PSetViewIndex(view);
        PSetAnnotStyle(0);
        PSetAnnotTextAlign(3, 5);
        PSetAnnotCharHeight(0.02);
        PSetAnnotTextPath(0);
    }
    for (size_t k = first; k < now.size(); ++k) put_curve(dataset[now[k].index], from);
    if (!add) {
        PLabel(CURVES_END);
        PSetLineColorIndex(1);
        PSetLineStyle(1);
        PSetLineWidth(1);
        PSetTextColorIndex(1);
    }
    PCloseStruct();
    const RuvStructure *s = ruv_struct_find(plot->geometry);
    w.geometry = plot->geometry;
    w.first = s ? s->first : nullptr;
    w.view = view;
    w.from[0] = from[0], w.from[1] = from[1];
    w.curves = std::move(now);
}

void draw_curve_markers(const double *x, const double *y, int npts, int mark, const double from[2]) {
    if (mark < 0 || npts <= 0) return;
    const char *label = curve_mark_text(mark);
    const size_t len = std::strlen(label) + 1;
    std::string buffer;
    for (int k = 0; k < MARKER_COPIES; ++k) buffer.append(label, len);
    const int step = npts / MARKER_COPIES;
    const int start = static_cast<int>(rand_range(0, 1) * step);
    float refs[4 * MARKER_COPIES];
    for (int k = 0; k < MARKER_COPIES; ++k) {
        // rand_range stays below 1, so the index stays below npts.
        int i = std::min(step * k + start, npts - 1);
        refs[4 * k] = static_cast<float>(x[i] - from[0]);
        refs[4 * k + 1] = static_cast<float>(y[i] - from[1]);
        refs[4 * k + 2] = 0;
        refs[4 * k + 3] = 0;
    }
    PAnnotTextSet(MARKER_COPIES, refs, static_cast<int>(buffer.size()), buffer.data());
}

std::vector<CurveLegendEntry> curve_legend_list(int window) {
    std::vector<CurveLegendEntry> list;
    for (const Curve &c : dataset) {
        if (!shown_in(c, window) || !c.legend) continue;
        list.push_back({static_cast<float>(c.ymin), static_cast<float>(c.ymax), curve_mark_text(c.mark), c.name,
                        c.file, c.time, c.cycle});
    }
    return list;
}
