/*
 * Text layout with the two built-in fonts.  Drivers hand over a string, its
 * anchor and the text attributes; these functions place every glyph and
 * give the driver polylines (stroke font) or triangles (filled font), so
 * text looks the same on every driver.
 *
 * With h the height, e the expansion, s the spacing and (ux, uy) the up
 * vector, a glyph's x axis runs along the baseline (uy, -ux) scaled by h e
 * and its y axis along the up vector scaled by h; the pen advances by
 * a = h (e + s) per character.
 */
#include "ruv/ruv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const float HALIGN[] = {0.0f, 0.0f, -0.5f, -1.0f};
const float VALIGN[] = {0.0f, -1.0f, -1.0f, -0.5f, 0.0f, 0.0f};

/* The filled font is drawn 1.5 times the height and advances by its own
 * widths scaled by 1.3. */
const double FILL_SCALE = 1.5;
const double FILL_ADVANCE = 1.3;

/* The filled font's stand-in advances like a digit; its marks are bars of
 * this width in capital heights. */
const double STAND_IN_ADVANCE = 0.556;
const double FILL_MARK_WIDTH = 0.07;

/* Where the strokes of a text go: a 2-D callback, or a 3-D one with every
 * point at z. */
struct StrokeSink {
    RuvPolylineFn fn2;
    RuvPolyline3Fn fn3;
    float z;
};

/* Pen and axes of one line of text. */
struct Pen {
    double x, y;        /* glyph origin */
    double ax, ay;      /* glyph x axis: (uy, -ux) times the glyph width scale */
    double bx, by;      /* glyph y axis: (ux, uy) times the glyph height */
    double step_x, step_y;  /* advance of one character */
};

void emit(const StrokeSink &sink, int n, float *x, float *y)
{
    if (n < 2)
        return;
    if (sink.fn3) {
        float z[RUV_STROKE_MAX_POINTS];
        for (int i = 0; i < n; i++)
            z[i] = sink.z;
        sink.fn3(n, x, y, z);
    } else if (sink.fn2) {
        sink.fn2(n, x, y);
    }
}

/* A box a glyph's parts lie in, in units of the glyph. */
struct Box {
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    void add(float x, float y)
    {
        lo[0] = std::min(lo[0], x);
        lo[1] = std::min(lo[1], y);
        hi[0] = std::max(hi[0], x);
        hi[1] = std::max(hi[1], y);
    }
    bool empty() const { return lo[0] > hi[0]; }
};

/* A mark's polylines: points (x, y) in units of the font's capital
 * height, x from the middle of the letter, y up from where the mark sits
 * (above the letter, or on the baseline for the marks below it). */
struct MarkShape {
    int strokes;
    int points[2];
    float xy[2][7][2];
};

const MarkShape &mark_shape(int mark)
{
    static const MarkShape shapes[] = {
        {0, {0, 0}, {}},
        /* grave */ {1, {2, 0}, {{{-0.12f, 0.2f}, {0.06f, 0.0f}}}},
        /* acute */ {1, {2, 0}, {{{-0.06f, 0.0f}, {0.12f, 0.2f}}}},
        /* circumflex */ {1, {3, 0}, {{{-0.16f, 0.0f}, {0.0f, 0.18f}, {0.16f, 0.0f}}}},
        /* tilde */ {1, {4, 0}, {{{-0.2f, 0.02f}, {-0.1f, 0.14f}, {0.1f, 0.04f}, {0.2f, 0.16f}}}},
        /* diaeresis */ {2, {2, 2}, {{{-0.14f, 0.02f}, {-0.14f, 0.14f}}, {{0.14f, 0.02f}, {0.14f, 0.14f}}}},
        /* ring */ {1, {7, 0}, {{{-0.07f, 0.0f}, {-0.1f, 0.08f}, {-0.07f, 0.16f}, {0.07f, 0.16f},
                                 {0.1f, 0.08f}, {0.07f, 0.0f}, {-0.07f, 0.0f}}}},
        /* cedilla */ {1, {5, 0}, {{{0.0f, 0.0f}, {0.04f, -0.1f}, {0.1f, -0.16f}, {0.02f, -0.26f},
                                    {-0.08f, -0.24f}}}},
        /* caron */ {1, {3, 0}, {{{-0.16f, 0.18f}, {0.0f, 0.0f}, {0.16f, 0.18f}}}},
        /* macron */ {1, {2, 0}, {{{-0.2f, 0.08f}, {0.2f, 0.08f}}}},
        /* breve */ {1, {4, 0}, {{{-0.16f, 0.18f}, {-0.1f, 0.03f}, {0.1f, 0.03f}, {0.16f, 0.18f}}}},
        /* dot */ {1, {2, 0}, {{{0.0f, 0.02f}, {0.0f, 0.14f}}}},
        /* ogonek */ {1, {4, 0}, {{{0.0f, 0.0f}, {-0.08f, -0.12f}, {0.0f, -0.22f}, {0.08f, -0.2f}}}},
        /* double acute */ {2, {2, 2}, {{{-0.16f, 0.0f}, {-0.04f, 0.2f}}, {{0.06f, 0.0f}, {0.18f, 0.2f}}}},
    };
    static_assert(sizeof shapes / sizeof shapes[0] == RUV_MARK_STROKE, "a shape per mark");
    return shapes[mark > 0 && mark < RUV_MARK_STROKE ? mark : 0];
}

/* The line through a letter with a stroke (slash or bar): from each end a
 * fraction of the letter's box (x, y) and an offset in capital heights
 * (x), for the letters that take one. */
void stroke_mark_line(unsigned char glyph, const Box &b, float cap, float out[2][2])
{
    struct Line {
        char glyph;
        float fx0, ax0, fy0, fx1, ax1, fy1;
    };
    static const Line lines[] = {
        {'D', 0.0f, -0.12f, 0.5f, 0.0f, 0.22f, 0.5f},   {'d', 1.0f, -0.22f, 0.8f, 1.0f, 0.12f, 0.8f},
        {'H', 0.0f, -0.1f, 0.72f, 1.0f, 0.1f, 0.72f},   {'h', 0.0f, -0.12f, 0.8f, 0.0f, 0.22f, 0.8f},
        {'T', 0.5f, -0.2f, 0.5f, 0.5f, 0.2f, 0.5f},     {'t', 0.3f, -0.16f, 0.42f, 0.3f, 0.16f, 0.42f},
        {'L', 0.0f, -0.12f, 0.3f, 0.0f, 0.22f, 0.6f},   {'l', 0.5f, -0.15f, 0.35f, 0.5f, 0.15f, 0.65f},
        {'O', 0.0f, -0.04f, -0.05f, 1.0f, 0.04f, 1.05f}, {'o', 0.0f, -0.04f, -0.05f, 1.0f, 0.04f, 1.05f},
    };
    Line l = {0, 0.0f, -0.05f, 0.5f, 1.0f, 0.05f, 0.5f};
    for (const Line &c : lines)
        if (c.glyph == static_cast<char>(glyph))
            l = c;
    const float w = b.hi[0] - b.lo[0], h = b.hi[1] - b.lo[1];
    out[0][0] = b.lo[0] + l.fx0 * w + l.ax0 * cap;
    out[0][1] = b.lo[1] + l.fy0 * h;
    out[1][0] = b.lo[0] + l.fx1 * w + l.ax1 * cap;
    out[1][1] = b.lo[1] + l.fy1 * h;
}

/* Calls line(n, x, y) with each polyline of the character's mark, in units
 * of the glyph: the letter's parts lie in b, cap is the font's capital
 * height. */
template <class Line>
void mark_lines(const RuvTextChar &c, const Box &b, float cap, Line line)
{
    if (c.mark == RUV_MARK_NONE || b.empty())
        return;
    float x[7], y[7];
    if (c.mark == RUV_MARK_STROKE) {
        float p[2][2];
        stroke_mark_line(c.glyph, b, cap, p);
        x[0] = p[0][0], y[0] = p[0][1], x[1] = p[1][0], y[1] = p[1][1];
        line(2, x, y);
        return;
    }
    const MarkShape &m = mark_shape(c.mark);
    const bool below = c.mark == RUV_MARK_CEDILLA || c.mark == RUV_MARK_OGONEK;
    const float cx = c.mark == RUV_MARK_OGONEK ? b.hi[0] - 0.08f * cap : (b.lo[0] + b.hi[0]) / 2;
    const float base = below ? 0.0f : b.hi[1] + 0.1f * cap;
    // Narrow letters (i, l) take narrower marks.
    const float across = std::min(1.0f, std::max(0.6f, (b.hi[0] - b.lo[0]) / (0.55f * cap)));
    for (int k = 0; k < m.strokes; k++) {
        for (int i = 0; i < m.points[k]; i++) {
            x[i] = cx + m.xy[k][i][0] * cap * across;
            y[i] = base + m.xy[k][i][1] * cap;
        }
        line(m.points[k], x, y);
    }
}

/* The stand-in's box, in capital heights: from x0 to x1, baseline to top. */
const float STAND_IN_BOX[5][2] = {{0.06f, 0.0f}, {0.74f, 0.0f}, {0.74f, 1.0f}, {0.06f, 1.0f}, {0.06f, 0.0f}};

/* Capital height and x-height of the stroke font (the tops of 'H' and 'x'). */
float stroke_top(const RuvStrokeFont &font, int c)
{
    float top = 0;
    for (int p = font.stroke_start[font.char_start[c]]; p < font.stroke_start[font.char_start[c + 1]]; p++)
        top = std::max(top, font.y[p]);
    return top;
}

/* The strokes of one character at the pen. */
void stroke_char(const RuvStrokeFont &font, const RuvTextChar &c, const Pen &pen,
                 const StrokeSink &sink)
{
    static const float cap = stroke_top(font, 'H'), x_height = stroke_top(font, 'x');
    auto at = [&](int n, const float *gx, const float *gy) {
        float x[RUV_STROKE_MAX_POINTS], y[RUV_STROKE_MAX_POINTS];
        for (int i = 0; i < n; i++) {
            x[i] = static_cast<float>(pen.x + pen.ax * gx[i] + pen.bx * gy[i]);
            y[i] = static_cast<float>(pen.y + pen.ay * gx[i] + pen.by * gy[i]);
        }
        emit(sink, n, x, y);
    };
    if (c.stand_in) {
        float x[5], y[5];
        for (int i = 0; i < 5; i++) {
            x[i] = STAND_IN_BOX[i][0] * cap;
            y[i] = STAND_IN_BOX[i][1] * cap;
        }
        at(5, x, y);
        return;
    }
    const unsigned char g = c.glyph < 128 ? c.glyph : 0;
    Box box;
    for (int k = font.char_start[g]; k < font.char_start[g + 1]; k++) {
        const int first = font.stroke_start[k], last = font.stroke_start[k + 1];
        float low = 1e30f;
        for (int p = first; p < last; p++)
            low = std::min(low, font.y[p]);
        if (c.dotless && low > x_height)
            continue;  /* the dot of i and j */
        float x[RUV_STROKE_MAX_POINTS], y[RUV_STROKE_MAX_POINTS];
        int n = 0;
        for (int p = first; p < last; p++) {
            if (n == RUV_STROKE_MAX_POINTS) {
                emit(sink, n, x, y);
                x[0] = x[n - 1];
                y[0] = y[n - 1];
                n = 1;
            }
            box.add(font.x[p], font.y[p]);
            x[n] = static_cast<float>(pen.x + pen.ax * font.x[p] + pen.bx * font.y[p]);
            y[n] = static_cast<float>(pen.y + pen.ay * font.x[p] + pen.by * font.y[p]);
            n++;
        }
        emit(sink, n, x, y);
    }
    mark_lines(c, box, cap, at);
}

/* A line of stroke text anchored at (X, Y), one cell per character.  width
 * is the string width used for the horizontal alignment. */
void stroke_line(double X, double Y, const std::vector<RuvTextChar> &chars, double h, double e,
                 double ux, double uy, double a, double width, int halign, int valign,
                 const StrokeSink &sink)
{
    double H = ruv_halign_factor(halign), v = ruv_valign_factor(valign);
    Pen pen;
    pen.x = X + v * h * ux + uy * width * H;
    pen.y = Y + v * h * uy - ux * width * H;
    pen.ax = h * e * uy;
    pen.ay = -h * e * ux;
    pen.bx = h * ux;
    pen.by = h * uy;
    pen.step_x = a * uy;
    pen.step_y = -a * ux;
    const RuvStrokeFont &font = ruv_stroke_font();
    for (const RuvTextChar &c : chars) {
        stroke_char(font, c, pen, sink);
        pen.x += pen.step_x;
        pen.y += pen.step_y;
    }
}

/* (x, y, z, 1) through global, orientation and mapping, divided by w;
 * false when w is 0. */
bool to_screen(double x, double y, double z, const float *mapping, const float *orientation,
               const float *global, double out[3])
{
    double p[4] = {x, y, z, 1};
    const float *m[3] = {global, orientation, mapping};
    for (const float *mat : m) {
        double q[4];
        for (int c = 0; c < 4; c++)
            q[c] = p[0] * mat[c] + p[1] * mat[4 + c] + p[2] * mat[8 + c] + p[3] * mat[12 + c];
        std::memcpy(p, q, sizeof p);
    }
    if (p[3] == 0)
        return false;
    for (int i = 0; i < 3; i++)
        out[i] = p[i] / p[3];
    return true;
}

/* Annotation text of n characters at a screen point; the width counts the
 * spacing after the last character. */
void annot_line(const double at[2], float z, const char *text, std::size_t n,
                const RuvAnnotAttributes *annot, const RuvTextAttributes *attr,
                RuvPolyline3Fn polyline)
{
    double h = annot->height, e = attr->expansion, s = attr->spacing;
    double a = h * (e + s);
    StrokeSink sink = {nullptr, polyline, z};
    const std::vector<RuvTextChar> chars = ruv_text_chars(text, n);
    stroke_line(at[0], at[1], chars, h, e, annot->up[0], annot->up[1], a,
                static_cast<double>(chars.size()) * a, annot->halign, annot->valign, sink);
}

/* The next string of a packed buffer of size bytes; pos moves past it. */
const char *next_string(const char *strings, int size, int *pos, std::size_t *length)
{
    static const char empty[] = "";
    if (!strings || *pos >= size) {
        *length = 0;
        return empty;
    }
    const char *s = strings + *pos;
    const void *nul = std::memchr(s, '\0', static_cast<std::size_t>(size - *pos));
    *length = nul ? static_cast<std::size_t>(static_cast<const char *>(nul) - s)
                  : static_cast<std::size_t>(size - *pos);
    *pos += static_cast<int>(*length) + 1;
    return s;
}

/* Annotation text sets: records of (x, y, dx, dy) with every stroke at z,
 * or (three_d) of (x, y, z, dx, dy, dz) with the strokes at the screen z
 * plus dz. */
void annot_text_set(int count, const float *refs, bool three_d, float z, const char *strings,
                    int size, const float *mapping, const float *orientation,
                    const float *global, const RuvAnnotAttributes *annot,
                    const RuvTextAttributes *attr, RuvPolyline3Fn polyline)
{
    if (!refs || !annot || !attr)
        return;
    const int per = three_d ? 6 : 4, offset = per / 2;
    int pos = 0;
    for (int i = 0; i < count; i++) {
        const float *r = refs + per * i;
        std::size_t n;
        const char *s = next_string(strings, size, &pos, &n);
        double p[3];
        if (!to_screen(r[0], r[1], three_d ? r[2] : 0, mapping, orientation, global, p))
            continue;
        p[0] += r[offset];
        p[1] += r[offset + 1];
        float at_z = three_d ? static_cast<float>(p[2] + r[5]) : z;
        annot_line(p, at_z, s, n, annot, attr, polyline);
    }
}

/* The filled font's capital height and x-height (the tops of 'H' and 'x'). */
float fill_top(const RuvFillFont &font, int c)
{
    float top = 0;
    for (int e = font.first[c]; e < font.first[c] + 3 * font.triangles[c]; e++)
        top = std::max(top, font.y[font.yi[e]]);
    return top;
}

/* A character the filled font cannot draw: a stand-in, or a sign that the
 * stroke font alone has. */
bool fill_stand_in(const RuvFillFont &font, const RuvTextChar &c)
{
    return c.stand_in || (!c.ascii && font.triangles[c.glyph] == 0 && font.advance[c.glyph] == 0);
}

/* The advance of a character, in units of the glyph size. */
double fill_advance(const RuvFillFont &font, const RuvTextChar &c)
{
    return fill_stand_in(font, c) ? STAND_IN_ADVANCE : font.advance[c.glyph < 128 ? c.glyph : 0];
}

/* A polyline of the filled font: each segment a bar of two triangles. */
template <class Put>
void fill_polyline(int n, const float *x, const float *y, double half, Put put)
{
    for (int i = 0; i + 1 < n; i++) {
        double dx = x[i + 1] - x[i], dy = y[i + 1] - y[i];
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length == 0)
            continue;
        dx *= half / length;
        dy *= half / length;
        const double a[2] = {x[i] - dx, y[i] - dy}, b[2] = {x[i + 1] + dx, y[i + 1] + dy};
        const double q[4][2] = {{a[0] - dy, a[1] + dx}, {a[0] + dy, a[1] - dx},
                                {b[0] + dy, b[1] - dx}, {b[0] - dy, b[1] + dx}};
        put({{q[0][0], q[0][1]}, {q[1][0], q[1][1]}, {q[2][0], q[2][1]}});
        put({{q[0][0], q[0][1]}, {q[2][0], q[2][1]}, {q[3][0], q[3][1]}});
    }
}

/* The triangles of one character in units of the glyph size, through
 * put(corners). */
template <class Put>
void fill_char(const RuvFillFont &font, const RuvTextChar &c, Put put)
{
    static const float cap = fill_top(font, 'H'), x_height = fill_top(font, 'x');
    const double half = FILL_MARK_WIDTH * cap / 2;
    auto line = [&](int n, const float *x, const float *y) { fill_polyline(n, x, y, half, put); };
    if (fill_stand_in(font, c)) {
        float x[5], y[5];
        for (int i = 0; i < 5; i++) {
            x[i] = static_cast<float>(STAND_IN_BOX[i][0] * STAND_IN_ADVANCE);
            y[i] = STAND_IN_BOX[i][1] * cap;
        }
        line(5, x, y);
        return;
    }
    const unsigned char g = c.glyph < 128 ? c.glyph : 0;
    Box box;
    for (int t = 0; t < font.triangles[g]; t++) {
        double q[3][2];
        float low = 1e30f;
        for (int k = 0; k < 3; k++) {
            const int entry = font.first[g] + 3 * t + k;
            q[k][0] = font.x[font.xi[entry]];
            q[k][1] = font.y[font.yi[entry]];
            low = std::min(low, static_cast<float>(q[k][1]));
        }
        if (c.dotless && low > x_height)
            continue;  /* the dot of i and j */
        for (int k = 0; k < 3; k++)
            box.add(static_cast<float>(q[k][0]), static_cast<float>(q[k][1]));
        put(q);
    }
    mark_lines(c, box, cap, line);
}

}  // namespace

float ruv_halign_factor(int index)
{
    return index >= 0 && index < 4 ? HALIGN[index] : 0.0f;
}

float ruv_valign_factor(int index)
{
    return index >= 0 && index < 6 ? VALIGN[index] : 0.0f;
}

void PStrokeText(double x, double y, const char *text, const RuvTextAttributes *attr,
                 RuvPolylineFn polyline)
{
    if (!text || !attr)
        return;
    const std::vector<RuvTextChar> chars = ruv_text_chars(text, std::strlen(text));
    double h = attr->height, e = attr->expansion, s = attr->spacing;
    double a = h * (e + s);
    double width = static_cast<double>(chars.size()) * a - s * h;
    StrokeSink sink = {polyline, nullptr, 0};
    stroke_line(x, y, chars, h, e, attr->up[0], attr->up[1], a, width, attr->halign,
                attr->valign, sink);
}

void PFillText(double x, double y, const char *text, const RuvTextAttributes *attr,
               RuvTriangleFn triangle, RuvPassFn begin, RuvPassFn end)
{
    if (!attr)
        return;
    if (!text)
        text = "";
    const RuvFillFont &font = ruv_fill_font();
    const std::vector<RuvTextChar> chars = ruv_text_chars(text, std::strlen(text));
    double h = attr->height, e = attr->expansion, s = attr->spacing;
    double ux = attr->up[0], uy = attr->up[1];
    double a = h * (e + s);
    double g = FILL_SCALE * h;
    double width = static_cast<double>(chars.size()) * a - s * h;
    double H = ruv_halign_factor(attr->halign), v = ruv_valign_factor(attr->valign);
    double x0 = x + v * g * ux + uy * width * H;
    double y0 = y + v * g * uy - ux * width * H;
    for (int pass = 0; pass < 2; pass++) {
        int more = begin ? begin(pass) : 0;
        double px = x0, py = y0;
        for (const RuvTextChar &c : chars) {
            // Glyph point (qx, qy) on the page.
            auto put = [&](const double (&q)[3][2]) {
                float v6[6];
                for (int k = 0; k < 3; k++) {
                    v6[2 * k] = static_cast<float>(px + g * e * uy * q[k][0] + g * ux * q[k][1]);
                    v6[2 * k + 1] = static_cast<float>(py - g * e * ux * q[k][0] + g * uy * q[k][1]);
                }
                triangle(v6);
            };
            if (triangle)
                fill_char(font, c, put);
            double step = fill_advance(font, c) * FILL_ADVANCE * a;
            px += step * uy;
            py -= step * ux;
        }
        if (end)
            end(pass);
        if (pass == 0 && !more)
            break;
    }
}

void PStrokeAnnotText(double x, double y, double z, const char *text, const float mapping[16],
                      const float orientation[16], const float global[16],
                      const RuvAnnotAttributes *annot, const RuvTextAttributes *attr,
                      RuvPolyline3Fn polyline)
{
    double p[3];
    if (!text || !annot || !attr || !to_screen(x, y, z, mapping, orientation, global, p))
        return;
    annot_line(p, static_cast<float>(p[2]), text, std::strlen(text), annot, attr, polyline);
}

void PStrokeAnnotTextSet(int count, const float *refs, float z, const char *strings, int size,
                         const float mapping[16], const float orientation[16],
                         const float global[16], const RuvAnnotAttributes *annot,
                         const RuvTextAttributes *attr, RuvPolyline3Fn polyline)
{
    annot_text_set(count, refs, false, z, strings, size, mapping, orientation, global, annot,
                   attr, polyline);
}

void PStrokeAnnotTextSet3(int count, const float *refs, const char *strings, int size,
                          const float mapping[16], const float orientation[16],
                          const float global[16], const RuvAnnotAttributes *annot,
                          const RuvTextAttributes *attr, RuvPolyline3Fn polyline)
{
    annot_text_set(count, refs, true, 0, strings, size, mapping, orientation, global, annot,
                   attr, polyline);
}

float PGetTextWidth(int font, const char *text)
{
    if (!text)
        return 0.0f;
    const std::vector<RuvTextChar> chars = ruv_text_chars(text, std::strlen(text));
    if (font != 1)
        return 1.25f * static_cast<float>(chars.size());
    const RuvFillFont &f = ruv_fill_font();
    double sum = 0;
    for (const RuvTextChar &c : chars)
        sum += fill_advance(f, c);
    return static_cast<float>(1.6 * sum);
}
