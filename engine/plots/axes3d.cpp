// The 3-D axis box of a window: box edges, ticks, labels, titles and grid
// lines in world coordinates in the plots' view, so that the box turns,
// pans and zooms with the plots.  Labels and titles are annotation text
// that stays screen-aligned.
#include <cmath>
#include <string>

#include "engine/plots/annot.h"
#include "engine/windows/windows.h"
#include "ruv/ruv.h"

namespace {

struct Box {
    int tickloc = 1, grid = 0, ticks = 0, labels = 0;   // masks: 1 x, 2 y, 4 z
    std::string label[3], units[3];
    double lo[3], hi[3], d[3];
};
Box box;

// The mask of a 3-D axis-set option code; -1 for a code naming no set.
int axis_mask(int code)
{
    switch (code) {
    case 105: return 1;
    case 106: return 2;
    case 111: return 4;
    case 107: return 3;
    case 113: return 5;
    case 104: return 6;
    case 112: return 7;
    case 108: return 0;
    default: return -1;
    }
}

void line3(const double a[3], const double b[3])
{
    float x[2] = {static_cast<float>(a[0]), static_cast<float>(b[0])};
    float y[2] = {static_cast<float>(a[1]), static_cast<float>(b[1])};
    float z[2] = {static_cast<float>(a[2]), static_cast<float>(b[2])};
    PPolyline3(2, x, y, z);
}

// The axis a side points its ticks along, and the remaining axis.
void side_axes(int axis, int side, int *p, int *q)
{
    static const int POINT[3][2] = {{1, 2}, {0, 2}, {1, 0}};
    *p = POINT[axis][side];
    *q = 3 - axis - *p;
}

void ticks(int axis, double start, double step, double length, int side)
{
    int p, q;
    side_axes(axis, side, &p, &q);
    double a0, a1;
    if (box.tickloc == 2)
        a0 = 0, a1 = -length;
    else if (box.tickloc == 3)
        a0 = -length, a1 = length;
    else
        a0 = 0, a1 = length;
    ForEachTick(start, step, box.hi[axis], [&](double v) {
        for (int upper = 0; upper < 2; ++upper) {
            double base = upper ? box.hi[p] : box.lo[p];
            double s = upper ? -1 : 1;
            for (int qi = 0; qi < 2; ++qi) {
                double u[3], w[3];
                u[axis] = w[axis] = v;
                u[q] = w[q] = qi ? box.hi[q] : box.lo[q];
                u[p] = base + s * a0;
                w[p] = base + s * a1;
                line3(u, w);
            }
        }
    });
}

void grid(int axis, double start, double step, int side)
{
    int p, q;
    side_axes(axis, side, &p, &q);
    ForEachTick(start, step, box.hi[axis], [&](double v) {
        for (int upper = 0; upper < 2; ++upper) {
            double u[3], w[3];
            u[axis] = w[axis] = v;
            u[p] = w[p] = upper ? box.hi[p] : box.lo[p];
            u[q] = box.lo[q];
            w[q] = box.hi[q];
            line3(u, w);
        }
    });
}

void text3(double x, double y, double z, const char *t) { PAnnotText3(x, y, z, 0, 0, 0, t); }

void labels(int axis, double start, double step, double length)
{
    LabelFmt fmt = LabelFormat(box.hi[axis], start, step);
    const double x0 = box.lo[0], x1 = box.hi[0], y0 = box.lo[1], y1 = box.hi[1], z0 = box.lo[2], z1 = box.hi[2];
    const double l = length;
    ForEachTick(start, step, box.hi[axis], [&](double v) {
        std::string t = AxisLabelText(fmt, v, box.d[axis]);
        const char *s = t.c_str();
        if (axis == 0) {
            if (box.tickloc != 1) {
                double a[3] = {v, y0 - l, z0}, b[3] = {v, y0, z0}, c[3] = {v, y0 - l, z1}, e[3] = {v, y0, z1};
                line3(a, b), line3(c, e);
            }
            PSetAnnotCharHeight(0.011);
            PSetAnnotTextAlign(2, 1);
            text3(v, y0 - l, z0, s), text3(v, y0 - l, z1, s);
            PSetAnnotTextAlign(2, 5);
            text3(v, y1 + l, z0, s), text3(v, y1 + l, z1, s);
        } else if (axis == 1) {
            if (box.tickloc != 1) {
                double a[3] = {x0 - l, v, z0}, b[3] = {x0, v, z0}, c[3] = {x0 - l, v, z1}, e[3] = {x0, v, z1};
                line3(a, b), line3(c, e);
            }
            PSetAnnotCharHeight(0.011);
            PSetAnnotTextAlign(3, 3);
            text3(x0 - l, v, z0, s), text3(x0 - l, v, z1, s);
            PSetAnnotTextAlign(1, 3);
            text3(x1 + l, v, z0, s), text3(x1 + l, v, z1, s);
        } else {
            PSetAnnotCharHeight(0.011);
            PSetAnnotCharUpVector(0.0, 1.0);
            PSetAnnotTextAlign(2, 3);
            text3(x0 - l, y0 - l, v, s), text3(x1 + l, y0 - l, v, s);
            text3(x0 - l, y1 + l, v, s), text3(x1 + l, y1 + l, v, s);
        }
    });
    std::string title = AxisTitle(box.label[axis].c_str(), box.units[axis].c_str(),
                                  static_cast<int>(fmt.exponent), fmt.used);
    if (title.empty())
        return;
    const char *s = title.c_str();
    double xm = (x0 + x1) / 2, ym = (y0 + y1) / 2, zm = (z0 + z1) / 2;
    PSetAnnotTextAlign(2, 3);
    if (axis == 0) {
        text3(xm, y0 - 4 * l, z1, s), text3(xm, y1 + 4 * l, z0, s);
        text3(xm, y0 - 4 * l, z0, s), text3(xm, y1 + 4 * l, z1, s);
    } else if (axis == 1) {
        text3(x0 - 4 * l, ym, z1, s), text3(x1 + 4 * l, ym, z0, s);
        text3(x0 - 4 * l, ym, z0, s), text3(x1 + 4 * l, ym, z1, s);
    } else {
        text3(x1 + 4 * l, y1, zm, s), text3(x1 + 4 * l, y0, zm, s);
        text3(x0 - 4 * l, y0, zm, s), text3(x0 - 4 * l, y1, zm, s);
    }
}

void edges(int axis)
{
    int p = (axis + 1) % 3, q = (axis + 2) % 3;
    for (int qi = 0; qi < 2; ++qi)
        for (int pi = 0; pi < 2; ++pi) {
            double a[3], b[3];
            a[axis] = box.lo[axis], b[axis] = box.hi[axis];
            a[p] = b[p] = pi ? box.hi[p] : box.lo[p];
            a[q] = b[q] = qi ? box.hi[q] : box.lo[q];
            line3(a, b);
        }
}

}  // namespace

void DrawVBOX(int slot)
{
    DisplayState *ds = GetDisplayState(slot);
    if (!ds)
        return;
    PSetAnnotCharHeight(0.011);
    PSetTextColorIndex(1);
    const AxesAtts &a = ds->annot.legend[LEGEND_AXES].axes;
    box.tickloc = a.tickloc3d == 100 ? 2 : a.tickloc3d == 102 ? 3 : 1;
    int m;
    if ((m = axis_mask(a.gridax3d)) >= 0)
        box.grid = m;
    if ((m = axis_mask(a.tickax3d)) >= 0)
        box.ticks = m;
    if ((m = axis_mask(a.axlab3d)) >= 0)
        box.labels = m;
    for (int i = 0; i < 3; ++i)
        box.label[i] = a.labels[i], box.units[i] = a.labels[3 + i];
    SetAnnotTextStyle(1);

    if (!MappingWindowHasArea(slot, "DrawVBOX"))
        return;
    const ViewState &view = ds->view;
    const float *lim = view.window3d_mode == 1 || view.window3d_mode == 2 ? view.window3d : view.extents;
    for (int i = 0; i < 3; ++i) {
        box.lo[i] = lim[2 * i], box.hi[i] = lim[2 * i + 1];
        box.d[i] = box.hi[i] - box.lo[i];
    }
    PSetZBufferMode(1);
    PSetViewIndex(GetWindowViewindex1(slot));
    for (int i = 0; i < 3; ++i)
        if (box.d[i] != 0)
            edges(i);
    double major = 0.02 * (box.d[0] + box.d[1] + box.d[2]) / 3, minor = major / 2;
    for (int i = 0; i < 3; ++i) {
        if (box.d[i] == 0)
            continue;
        TickSteps t = NiceTicks3(box.lo[i], box.hi[i]);
        int bit = 1 << i;
        if (box.ticks & bit)
            for (int side = 0; side < 2; ++side) {
                ticks(i, t.major_start, t.major, major, side);
                ticks(i, t.minor_start, t.minor, minor, side);
            }
        if (box.labels & bit)
            labels(i, t.label_start, t.label, major);
        if (box.grid & bit)
            for (int side = 0; side < 2; ++side)
                grid(i, t.major_start, t.major, side);
    }
}
