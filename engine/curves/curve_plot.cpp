// The curve plot of each window: one polyline per shown curve, the label
// letters along the curves that ask for them, and the list of curves the
// window's curve legend shows.
#include "engine/curves/curve_plot.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/curves/curves.h"
#include "engine/plots/annot.h"
#include "engine/shell/util.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/windows.h"
#include "ruv/ruv.h"

int auto_plot = 1;

namespace {

constexpr int MARKER_COPIES = 6;

bool shown_in(const Curve &c, int window) {
    return c.npts > 0 && c.mark >= 0 && c.window == window && c.color != CURVE_COLOR_HIDDEN;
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
    if (global_transform) ApplyGlobalTransform();
    PExecuteStruct(plot->geometry);
    PCloseStruct();
    return plot;
}

void plot_curves() {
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
        UpdateDisplay(window);
    }
    if (DisplayExists(active)) winset(active);
}

void draw_window_curves(int window, PlotNode *plot) {
    remove_marked_curves(window);
    SetAxesLabels("Distance", "Value", "Z Axis", "", "", "");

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
    PEmptyStruct(plot->geometry);
    POpenStruct(plot->geometry);
    int view = 1;
    GetViewIndex(window, &view);
    PSetViewIndex(view);
    PSetAnnotStyle(0);
    PSetAnnotTextAlign(3, 5);
    PSetAnnotCharHeight(0.02);
    PSetAnnotTextPath(0);
    std::vector<float> x, y;
    for (const Curve &c : dataset) {
        if (!shown_in(c, window)) continue;
        PSetLineColorIndex(c.color);
        PSetLineStyle(c.style);
        PSetLineWidth(c.width);
        x.assign(c.xp, c.xp + c.npts);
        y.assign(c.yp, c.yp + c.npts);
        PPolyline(c.npts, x.data(), y.data());
        if (data_id && c.marker == 1) {
            PSetTextColorIndex(c.color);
            draw_curve_markers(c.xp, c.yp, c.npts, c.mark);
        }
    }
    PSetLineColorIndex(1);
    PSetLineStyle(1);
    PSetLineWidth(1);
    PSetTextColorIndex(1);
    PCloseStruct();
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
