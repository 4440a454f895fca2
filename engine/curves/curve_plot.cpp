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
// of their extents: values of a larger size would make them infinite.
constexpr double CURVE_DRAW_MAX = 1e37;

bool drawable(const Curve &c) {
    return std::fabs(c.xmin) <= CURVE_DRAW_MAX && std::fabs(c.xmax) <= CURVE_DRAW_MAX &&
           std::fabs(c.ymin) <= CURVE_DRAW_MAX && std::fabs(c.ymax) <= CURVE_DRAW_MAX;
}

bool listed_in(const Curve &c, int window) {
    return c.npts > 0 && c.mark >= 0 && c.window == window && c.color != CURVE_COLOR_HIDDEN;
}

// A curve the window draws: listed in it, and of values it can draw.
bool shown_in(const Curve &c, int window) { return listed_in(c, window) && drawable(c); }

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

void put_curve(const Curve &c) {
    PSetLineColorIndex(c.color);
    PSetLineStyle(c.style);
    PSetLineWidth(c.width);
    std::vector<float> x(c.xp, c.xp + c.npts), y(c.yp, c.yp + c.npts);
    PPolyline(c.npts, x.data(), y.data());
    if (data_id && c.marker == 1) {
        PSetTextColorIndex(c.color);
        draw_curve_markers(c.xp, c.yp, c.npts, c.mark);
    }
}

// Whether the record still describes the structure: the same one, for the
// same view, beginning with the same element.  (That it still holds the
// label is seen when the pointer is set there.)
bool record_holds(const WindowCurves &w, int geometry, int view) {
    if (w.geometry != geometry || w.view != view) return false;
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
    for (int i = 0; i < CURVE_LIMIT; ++i) {
        if (!listed_in(dataset[i], window)) continue;
        if (drawable(dataset[i]))
            dataset[i].left_out_said = false;
        else
            say_left_out(i);
    }

    float xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    bool any = false;
    for (const Curve &c : dataset) {
        if (!shown_in(c, window)) continue;
        float x0 = static_cast<float>(c.xmin), x1 = static_cast<float>(c.xmax);
        float y0 = static_cast<float>(c.ymin), y1 = static_cast<float>(c.ymax);
        if (!any) {
            xmin = x0, xmax = x1, ymin = y0, ymax = y1;
            any = true;
            continue;
        }
        xmin = std::min(xmin, x0), xmax = std::max(xmax, x1);
        ymin = std::min(ymin, y0), ymax = std::max(ymax, y1);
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

    // The window's extents and view first: they rewrite other structures.
    UpdateWindowExtents(window);
    int view = 1;
    GetViewIndex(window, &view);
    std::vector<DrawnCurve> now;
    for (int i = 0; i < CURVE_LIMIT; ++i)
        if (shown_in(dataset[i], window)) now.push_back(drawn_form(i));
    WindowCurves &w = window_curves[window];
    bool add = record_holds(w, plot->geometry, view) && w.curves.size() <= now.size() &&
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
    size_t from = add ? w.curves.size() : 0;
    if (!add) {
        PEmptyStruct(plot->geometry);
        POpenStruct(plot->geometry);
        PSetViewIndex(view);
        PSetAnnotStyle(0);
        PSetAnnotTextAlign(3, 5);
        PSetAnnotCharHeight(0.02);
        PSetAnnotTextPath(0);
    }
    for (size_t k = from; k < now.size(); ++k) put_curve(dataset[now[k].index]);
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
    w.curves = std::move(now);
}

void draw_curve_markers(const double *x, const double *y, int npts, int mark) {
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
        refs[4 * k] = static_cast<float>(x[i]);
        refs[4 * k + 1] = static_cast<float>(y[i]);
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
