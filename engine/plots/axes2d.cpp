// The 2-D axes of a window: frame, ticks, labels, titles and grid lines,
// computed in world coordinates and drawn in the screen-space annotation
// view through the window's 2-D viewport.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/plots/annot.h"
#include "engine/windows/view.h"
#include "ruv/ruv.h"

namespace {

struct Axes2D {
    int tickloc, grid, ticks, pair, labels;
    std::string xlabel, xunits, ylabel, yunits;
    double wx0, wx1, wy0, wy1;  // mapping window, world
    float vx0, vx1, vy0, vy1;   // viewport, display fractions
    double width, height;

    double map_x(double x) const { return vx0 + (x - wx0) / (wx1 - wx0) * (vx1 - vx0); }
    double map_y(double y) const { return vy0 + (y - wy0) / (wy1 - wy0) * (vy1 - vy0); }
    void line(double x1, double y1, double x2, double y2) const
    {
        float x[2] = {static_cast<float>(map_x(x1)), static_cast<float>(map_x(x2))};
        float y[2] = {static_cast<float>(map_y(y1)), static_cast<float>(map_y(y2))};
        PPolyline(2, x, y);
    }
    // Offsets of a tick from its frame line, by tick location; sign is +1
    // where inside points to larger values.
    void tick_span(double length, int sign, double *a, double *b) const
    {
        if (tickloc == 2)
            *a = 0, *b = -sign * length;
        else if (tickloc == 3)
            *a = -length, *b = length;
        else
            *a = 0, *b = sign * length;
    }
};

constexpr double CHAR_H = static_cast<double>(0.01f);

// A label's width on the display: its characters (ASCII, as printed) and
// the blanks between them, not the one after the last, as the text is
// aligned without it.
double label_width(const std::string &text)
{
    const double n = static_cast<double>(text.size());
    return n > 0 ? CHAR_H * (n * (1 + ANNOT_CHAR_SPACING) - ANNOT_CHAR_SPACING) : 0;
}

// Room the labels of an axis keep between them: a blank between two x
// labels, half a character height between two y labels.
constexpr double X_LABEL_GAP = CHAR_H * (1 + ANNOT_CHAR_SPACING);
constexpr double Y_LABEL_GAP = 0.5 * CHAR_H;

// Where the labels of an axis go on the display and how far each reaches
// along it from there.
struct AxisLabels {
    bool x;         // the x axis, else the y axis
    double extent;  // the axis range (the zero test of a label)
    double hi;      // the window's upper end on the axis

    double at(const Axes2D &c, double v) const { return x ? c.map_x(v) : c.map_y(v); }
    double half(const std::string &text) const { return x ? 0.5 * label_width(text) : 0.5 * CHAR_H; }

    // Whether two neighbouring labels from start by step would touch.
    bool touch(const Axes2D &c, double start, double step) const
    {
        const LabelFmt fmt = LabelFormat(hi, start, step);
        const double gap = x ? X_LABEL_GAP : Y_LABEL_GAP;
        bool first = true, touching = false;
        double last_at = 0, last_half = 0;
        ForEachTick(start, step, hi, [&](double v) {
            if (touching)
                return;
            const double a = at(c, v), h = half(AxisLabelText(fmt, v, extent));
            touching = !first && std::fabs(a - last_at) < last_half + h + gap;
            first = false, last_at = a, last_half = h;
        });
        return touching;
    }
};

// The label step of an axis made coarser while its labels would touch:
// 2, 5, 10, 20, 50 ... times the step it had, so that the labels stay on
// its major ticks.  A step that does not make them touch is kept, so an
// axis with room for its labels is drawn as it always was.
void readable_labels(const Axes2D &c, const AxisLabels &axis, double lo, TickSteps *t)
{
    static const double FACTORS[3] = {2, 5, 10};
    const double first = t->label, range = axis.hi - lo;
    double step = first, start = t->label_start;
    for (int k = 0; k < 60 && step < range && axis.touch(c, start, step); ++k) {
        step = first * FACTORS[k % 3] * std::pow(10.0, k / 3);
        start = LabelStart(lo, step);
    }
    t->label = step, t->label_start = start;
}

// Whether a text of the given half width centred at (x, y), half a
// character height above and below, lies in the window.
bool in_window(double x, double y, double half_width)
{
    return x - half_width >= 0 && x + half_width <= 1 && y - 0.5 * CHAR_H >= 0 && y + 0.5 * CHAR_H <= 1;
}

void x_ticks(const Axes2D &c, double start, double step, double length)
{
    double a, b;
    c.tick_span(length, 1, &a, &b);
    ForEachTick(start, step, c.wx1, [&](double x) { c.line(x, c.wy0 + a, x, c.wy0 + b); });
    if (c.pair == 2) {
        c.tick_span(length, -1, &a, &b);
        ForEachTick(start, step, c.wx1, [&](double x) { c.line(x, c.wy1 + a, x, c.wy1 + b); });
    }
}

void y_ticks(const Axes2D &c, double start, double step, double length)
{
    double a, b;
    c.tick_span(length, 1, &a, &b);
    ForEachTick(start, step, c.wy1, [&](double y) { c.line(c.wx0 + a, y, c.wx0 + b, y); });
    if (c.pair == 2) {
        c.tick_span(length, -1, &a, &b);
        ForEachTick(start, step, c.wy1, [&](double y) { c.line(c.wx1 + a, y, c.wx1 + b, y); });
    }
}

void x_labels(const Axes2D &c, double start, double step, double length)
{
    PSetTextAlignment(2, 1);
    LabelFmt fmt = LabelFormat(c.wx1, start, step);
    double yl = c.wy0 - length;
    ForEachTick(start, step, c.wx1, [&](double v) {
        if (c.tickloc != 1)
            c.line(v, yl, v, c.wy0);
        // Aligned at its top: its middle lies half a height lower.
        const std::string text = AxisLabelText(fmt, v, c.width);
        const double x = c.map_x(v), y = c.map_y(yl) - 0.5 * CHAR_H;
        if (in_window(x, y - 0.5 * CHAR_H, 0.5 * label_width(text)))
            PText(x, y, text.c_str());
    });
    std::string title = AxisTitle(c.xlabel.c_str(), c.xunits.c_str(), static_cast<int>(fmt.exponent), fmt.used);
    if (!title.empty())
        PText(c.vx0 + 0.5 * (c.vx1 - c.vx0), c.map_y(yl) - 2.5 * CHAR_H, title.c_str());
}

void y_labels(const Axes2D &c, double start, double step, double length)
{
    PSetTextAlignment(3, 3);
    LabelFmt fmt = LabelFormat(c.wy1, start, step);
    double xl = c.wx0 - length;
    ForEachTick(start, step, c.wy1, [&](double v) {
        if (c.tickloc != 1)
            c.line(xl, v, c.wx0, v);
        // Aligned at its right end.
        const std::string text = AxisLabelText(fmt, v, c.height);
        const double x = c.map_x(xl) - 0.5 * 1.25 * CHAR_H, y = c.map_y(v), w = label_width(text);
        if (in_window(x - 0.5 * w, y, 0.5 * w))
            PText(x, y, text.c_str());
    });
    std::string title = AxisTitle(c.ylabel.c_str(), c.yunits.c_str(), static_cast<int>(fmt.exponent), fmt.used);
    if (!title.empty()) {
        PSetTextAlignment(2, 5);
        PSetCharUpVector(-1.0, 0.0);
        PText(c.map_x(xl) - (fmt.width + 1.5) * 1.25 * CHAR_H, c.vy0 + 0.5 * (c.vy1 - c.vy0), title.c_str());
    }
}

}  // namespace

void DrawAxes2D(int slot, int tickloc, int gridaxes, int tickaxes, int tickpair, int labelaxes,
                const char *xlabel, const char *xunits, const char *ylabel, const char *yunits)
{
    Axes2D c;
    c.tickloc = tickloc, c.grid = gridaxes, c.ticks = tickaxes, c.pair = tickpair, c.labels = labelaxes;
    c.xlabel = xlabel ? xlabel : "", c.xunits = xunits ? xunits : "";
    c.ylabel = ylabel ? ylabel : "", c.yunits = yunits ? yunits : "";
    // The window's own coordinates are those from its origin (a far
    // slice's): ticks and labels fall on the world's round numbers.
    float w[4];
    double origin[2];
    GetView2dWindow(slot, &w[0], &w[1], &w[2], &w[3]);
    GetWindowAxesOrigin(slot, origin);
    c.wx0 = w[0] + origin[0], c.wx1 = w[1] + origin[0];
    c.wy0 = w[2] + origin[1], c.wy1 = w[3] + origin[1];
    GetView2dViewport(slot, &c.vx0, &c.vx1, &c.vy0, &c.vy1);
    c.width = static_cast<double>(w[1]) - w[0];
    c.height = static_cast<double>(w[3]) - w[2];
    if (c.width == 0 || c.height == 0)
        return;
    double extent = std::max(c.vx1 - c.vx0, c.vy1 - c.vy0);

    c.line(c.wx0, c.wy0, c.wx1, c.wy0);
    c.line(c.wx1, c.wy0, c.wx1, c.wy1);
    c.line(c.wx1, c.wy1, c.wx0, c.wy1);
    c.line(c.wx0, c.wy1, c.wx0, c.wy0);

    TickSteps xs = NiceTicks(c.wx0, c.wx1, (c.vx1 - c.vx0) / extent);
    TickSteps ys = NiceTicks(c.wy0, c.wy1, (c.vy1 - c.vy0) / extent);
    double x_major = 0.02 * c.height, x_minor = 0.02 * c.height * 0.5;
    double y_major = 0.02 * c.width, y_minor = 0.02 * c.width * 0.5;
    PSetCharHeight(CHAR_H);

    if (c.ticks & 1) {
        x_ticks(c, xs.major_start, xs.major, x_major);
        x_ticks(c, xs.minor_start, xs.minor, x_minor);
    }
    if (c.labels & 1) {
        readable_labels(c, AxisLabels{true, c.width, c.wx1}, c.wx0, &xs);
        x_labels(c, xs.label_start, xs.label, x_major);
    }
    if (c.grid & 1)
        ForEachTick(xs.major_start, xs.major, c.wx1, [&](double x) { c.line(x, c.wy0, x, c.wy1); });

    if (c.ticks & 2) {
        y_ticks(c, ys.major_start, ys.major, y_major);
        y_ticks(c, ys.minor_start, ys.minor, y_minor);
    }
    if (c.labels & 2) {
        readable_labels(c, AxisLabels{false, c.height, c.wy1}, c.wy0, &ys);
        y_labels(c, ys.label_start, ys.label, y_major);
    }
    if (c.grid & 2)
        ForEachTick(ys.major_start, ys.major, c.wy1, [&](double y) { c.line(c.wx0, y, c.wx1, y); });
}
