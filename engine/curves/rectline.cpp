// Rectangle line-outs: for every x column of cells inside a rectangle of a
// 2-D window, the sum of the variable's values over the rows inside it, as
// a curve of the rect options' output window; the rectangle's outline is
// drawn into the input window's curve plot.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/curves/curve_plot.h"
#include "engine/curves/curves.h"
#include "engine/curves/lineout.h"
#include "engine/data/expr.h"
#include "engine/data/mwd.h"
#include "engine/shell/messages.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/windows.h"
#include "ruv/ruv.h"

namespace {

// Cell indices along one axis of count nodes holding lo and hi.
void cell_range(const float *c, int count, double lo, double hi, int *first, int *last) {
    *first = 0;
    *last = count - 2;
    for (int i = 0; i + 1 < count; ++i)
        if (c[i] <= lo && lo < c[i + 1]) {
            *first = i;
            break;
        }
    for (int i = 0; i + 1 < count; ++i)
        if (c[i] < hi && hi <= c[i + 1]) {
            *last = i;
            break;
        }
}

struct MwdHolder {
    MWD *mwd = nullptr;
    ~MwdHolder() { MWD_Free(mwd); }
};

int rect_line_sum(DBfile *db, const char *name, double xmin, double xmax, double ymin, double ymax,
                  std::vector<double> *x, std::vector<double> *y) {
    MwdHolder h;
    const char *names[1] = {name};
    int status = MWD_Get(db, names, 1, &h.mwd);
    if (status == -1) return -1;
    if (status == -2) {
        ErrorMsg("(RectLine) No blocks selected in mesh.\n");
        return -1;
    }
    const MWD *d = h.mwd;
    if (!d) return -1;
    if (d->nspace != 2) {
        ErrorMsg("(RectLine) -- Variable must be 2d.");
        return -1;
    }
    if (d->nqmesh <= 0 || d->numesh > 0 || d->npmesh > 0 || d->qmd[0]->nvars != 1 || !d->qmd[0]->vars[0] ||
        d->qmd[0]->vars[0]->nvals != 1) {
        ErrorMsg("(RectLine) -- Variable must be a quad mesh.");
        return -1;
    }
    const DBquadmesh *m = d->qmd[0]->mesh;
    const DBquadvar *var = d->qmd[0]->vars[0];
    const float *X = static_cast<const float *>(m->coords[0]), *Y = static_cast<const float *>(m->coords[1]);
    const float *vals = static_cast<const float *>(var->vals[0]);
    const int nx = m->dims[0], ny = m->dims[1];
    const bool nodal = var->align[0] == 0.0f;
    // A rectangle that misses the mesh covers none of it.
    if (nx < 2 || ny < 2 || xmax < X[0] || xmin > X[nx - 1] || ymax < Y[0] || ymin > Y[ny - 1]) {
        ErrorMsg("(RectLine) -- The limits were outside of the mesh.");
        return -1;
    }
    int i0, i1, j0, j1;
    cell_range(X, nx, xmin, xmax, &i0, &i1);
    cell_range(Y, ny, ymin, ymax, &j0, &j1);
    i0 = std::max(i0, var->min_index[0]), i1 = std::min(i1, var->max_index[0]);
    j0 = std::max(j0, var->min_index[1]), j1 = std::min(j1, var->max_index[1]);
    if (nodal) ++i1, ++j1;
    i1 = std::min(i1, var->dims[0] - 1), j1 = std::min(j1, var->dims[1] - 1);
    if (!(i0 < nx && i1 >= 0 && j0 < ny && j1 >= 0) || i0 > i1 || j0 > j1) {
        ErrorMsg("(RectLine) -- The limits were outside of the mesh.");
        return -1;
    }
    for (int i = i0; i <= i1; ++i) {
        x->push_back(nodal ? X[i] : (static_cast<double>(X[i]) + X[i + 1]) / 2);
        double sum = 0;
        for (int j = j0; j <= j1; ++j) sum += vals[j * var->dims[0] + i];
        y->push_back(sum);
    }
    return 0;
}

void draw_rect_outline(int structure, int color, int style, double width, const float c1[2], const float c2[2]) {
    POpenStruct(structure);
    PSetLineColorIndex(color);
    PSetLineStyle(style);
    PSetLineWidth(width);
    float x[5] = {c1[0], c2[0], c2[0], c1[0], c1[0]}, y[5] = {c1[1], c1[1], c2[1], c2[1], c1[1]};
    PPolyline(5, x, y);
    PCloseStruct();
}

}  // namespace

int RectLine(int window, const float corner1[2], const float corner2[2]) {
    const RectOptions *o = static_cast<const RectOptions *>(GetPlotOptions(window, PLOT_RECT));
    const double xmin = std::min(corner1[0], corner2[0]), xmax = std::max(corner1[0], corner2[0]);
    const double ymin = std::min(corner1[1], corner2[1]), ymax = std::max(corner1[1], corner2[1]);
    if (xmin == xmax || ymin == ymax) {
        ErrorMsg("(RectLine) -- Rectangular region has no area.");
        return -1;
    }
    if (!o || !DisplayExists(window)) {
        ErrorMsg("(RectLine) -- Illegal input display.");
        return -1;
    }
    const RectOptions rect = *o;
    const int out = rect.outwin - 1;
    if (out < 0 || out >= MAX_WINDOWS || !DisplayExists(out)) {
        ErrorMsg("(RectLine) -- Illegal output display.");
        return -1;
    }
    std::vector<double> x, y;
    DBfile *db = GetWindowDB(window);
    if (!db) {
        ErrorMsg("(RectLine) -- Cannot plot until a database is opened.");
        ErrorMsg("(RectLine) -- Error obtaining rectline data.");
        return -1;
    }
    if (rect_line_sum(db, rect.var, xmin, xmax, ymin, ymax, &x, &y) != 0) {
        ErrorMsg("(RectLine) -- Error obtaining rectline data.");
        return -1;
    }
    PlotNode *plot = FindPlot(window, PLOT_CURVE, 1);
    if (!plot) {
        if (ActivateDisplay(window) != 0) {
            ErrorMsg("(RectLine) -- Internal error.");
            return -1;
        }
        plot = FindOrMakeCurvePlot(window, 1);
        if (!plot) {
            ErrorMsg("(RectLine) -- Internal error.");
            return -1;
        }
        POpenStruct(plot->geometry);
        int view = 1;
        GetViewIndex(window, &view);
        PSetViewIndex(view);
        PCloseStruct();
    }
    if (x.empty()) {
        ErrorMsg("(RectLine) -- Rectangular region contains no data.");
        return -1;
    }
    if (ActivateDisplay(out) != 0) {
        ErrorMsg("(RectLine) -- Internal error.");
        return -1;
    }
    std::string name = std::string("rectline - ") + rect.var;
    int curve = create_curve(static_cast<int>(x.size()), x.data(), y.data(), name.c_str(), 1, 0);
    if (curve >= 0) {
        if (rect.color != -1) set_curve_color(curve, rect.color);
        set_curve_style(curve, rect.style);
        set_curve_width(curve, static_cast<int>(rect.thick + 0.5f));
        int color = get_curve_color(curve);
        draw_rect_outline(plot->geometry, color == -1 ? 1 : color, rect.style, rect.thick, corner1, corner2);
    }
    if (ActivateDisplay(window) != 0) {
        ErrorMsg("(RectLine) -- Internal error.");
        return -1;
    }
    if (out != window) UpdateDisplay(window);
    return curve;
}
