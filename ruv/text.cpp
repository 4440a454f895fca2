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

#include <cstring>

namespace {

const float HALIGN[] = {0.0f, 0.0f, -0.5f, -1.0f};
const float VALIGN[] = {0.0f, -1.0f, -1.0f, -0.5f, 0.0f, 0.0f};

/* The filled font is drawn 1.5 times the height and advances by its own
 * widths scaled by 1.3. */
const double FILL_SCALE = 1.5;
const double FILL_ADVANCE = 1.3;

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

/* The strokes of one character at the pen. */
void stroke_glyph(const RuvStrokeFont &font, unsigned char c, const Pen &pen,
                  const StrokeSink &sink)
{
    if (c > 127)
        return;
    for (int k = font.char_start[c]; k < font.char_start[c + 1]; k++) {
        float x[RUV_STROKE_MAX_POINTS], y[RUV_STROKE_MAX_POINTS];
        int n = 0;
        for (int p = font.stroke_start[k]; p < font.stroke_start[k + 1]; p++) {
            if (n == RUV_STROKE_MAX_POINTS) {
                emit(sink, n, x, y);
                x[0] = x[n - 1];
                y[0] = y[n - 1];
                n = 1;
            }
            x[n] = static_cast<float>(pen.x + pen.ax * font.x[p] + pen.bx * font.y[p]);
            y[n] = static_cast<float>(pen.y + pen.ay * font.x[p] + pen.by * font.y[p]);
            n++;
        }
        emit(sink, n, x, y);
    }
}

/* A line of stroke text anchored at (X, Y).  width is the string width
 * used for the horizontal alignment. */
void stroke_line(double X, double Y, const char *text, std::size_t n, double h, double e,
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
    for (std::size_t i = 0; i < n; i++) {
        stroke_glyph(font, static_cast<unsigned char>(text[i]), pen, sink);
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
    stroke_line(at[0], at[1], text, n, h, e, annot->up[0], annot->up[1], a,
                static_cast<double>(n) * a, annot->halign, annot->valign, sink);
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
    std::size_t n = std::strlen(text);
    double h = attr->height, e = attr->expansion, s = attr->spacing;
    double a = h * (e + s);
    double width = static_cast<double>(n) * a - s * h;
    StrokeSink sink = {polyline, nullptr, 0};
    stroke_line(x, y, text, n, h, e, attr->up[0], attr->up[1], a, width, attr->halign,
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
    std::size_t n = std::strlen(text);
    double h = attr->height, e = attr->expansion, s = attr->spacing;
    double ux = attr->up[0], uy = attr->up[1];
    double a = h * (e + s);
    double g = FILL_SCALE * h;
    double width = static_cast<double>(n) * a - s * h;
    double H = ruv_halign_factor(attr->halign), v = ruv_valign_factor(attr->valign);
    double x0 = x + v * g * ux + uy * width * H;
    double y0 = y + v * g * uy - ux * width * H;
    for (int pass = 0; pass < 2; pass++) {
        int more = begin ? begin(pass) : 0;
        double px = x0, py = y0;
        for (std::size_t i = 0; i < n; i++) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            int first = font.first[c];
            for (int t = 0; t < font.triangles[c] && triangle; t++) {
                float v6[6];
                for (int k = 0; k < 3; k++) {
                    int entry = first + 3 * t + k;
                    double qx = font.x[font.xi[entry]], qy = font.y[font.yi[entry]];
                    v6[2 * k] = static_cast<float>(px + g * e * uy * qx + g * ux * qy);
                    v6[2 * k + 1] = static_cast<float>(py - g * e * ux * qx + g * uy * qy);
                }
                triangle(v6);
            }
            double step = font.advance[c] * FILL_ADVANCE * a;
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
    if (font != 1)
        return 1.25f * static_cast<float>(std::strlen(text));
    const RuvFillFont &f = ruv_fill_font();
    double sum = 0;
    for (const char *c = text; *c; c++)
        sum += f.advance[static_cast<unsigned char>(*c)];
    return static_cast<float>(1.6 * sum);
}
