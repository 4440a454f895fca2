/*
 * GL output primitives: lines, areas, text and annotation text, and the
 * element types not drawn by the GL drivers.  The primitives that carry
 * per-point or per-facet data are in gl_data.cpp.
 *
 * 2-D primitives put every vertex at the state's default z and draw with
 * glVertex3fv like the 3-D ones, except text, whose fonts draw at z = 0.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ruv/drivers/gl_render.h"
#include "ruv/matrix.h"

namespace {

/* The strokes of one text element, gathered and drawn in one call: one
 * glBegin/glEnd pair a stroke cost the software renderers a draw each, a
 * dozen and more for every label. */
struct Strokes {
    std::vector<float> xyz;
    std::vector<GLint> first;
    std::vector<GLsizei> count;
};

Strokes &strokes()
{
    static Strokes &s = *new Strokes;
    return s;
}

void gather_stroke(int n, const float *x, const float *y, const float *z)
{
    if (n <= 0)
        return;
    Strokes &s = strokes();
    s.first.push_back(static_cast<GLint>(s.xyz.size() / 3));
    s.count.push_back(n);
    for (int i = 0; i < n; i++) {
        s.xyz.push_back(x[i]);
        s.xyz.push_back(y[i]);
        s.xyz.push_back(z ? z[i] : 0.0f);
    }
}

/* glBegin(mode), vertices first..last of coordinates laid out x[n], y[n]
 * (, z[n]), glEnd.  2-D points (three_d false) get z. */
void draw_points(GLenum mode, const float *coords, int n, int first, int last, bool three_d,
                 float z)
{
    const RuvGL &gl = *ruvgl;
    const float *x = coords, *y = coords + n, *zs = coords + 2 * static_cast<long>(n);
    gl.Begin(mode);
    for (int i = first; i <= last; i++) {
        const float v[3] = {x[i], y[i], three_d ? zs[i] : z};
        gl.Vertex3fv(v);
    }
    gl.End();
}

/* One primitive per loop of a set element; the ends come from element
 * data unchecked, and each loop is kept inside the points it holds. */
void draw_items(GLenum mode, int items, const int *ends, const float *coords, bool three_d,
                float z)
{
    int n = ruv_set_points(ends, items);
    int first, last;
    for (int k = 0; k < items; k++)
        if (ruv_loop_range(ends, items, k, &first, &last))
            draw_points(mode, coords, n, first, last, three_d, z);
}

void points_all(GLenum mode, const RuvPointsData *d, bool three_d, float z)
{
    if (d->n > 0)
        draw_points(mode, d->coords, d->n, 0, d->n - 1, three_d, z);
}

/* ---- Lines -------------------------------------------------------------- */

/* A 2-D polyline of at least THIN_FROM points is thinned before it is drawn:
 * a point is left out where the line drawn past it passes within
 * THIN_PIXELS of it in the window, far below what rasterizing can show.  A
 * software renderer pays for every segment, and a curve of many points on
 * a straight or slowly bending stretch then costs what its pixels cost. */
constexpr int THIN_FROM = 16;
constexpr double THIN_PIXELS = 1.0 / 32;

/* The window positions of the points under the current matrices and
 * viewport; false when a point is not finite there or lies behind the eye
 * (the polyline is then drawn as it is). */
bool window_positions(const float *x, const float *y, int n, float z, std::vector<double> &wx,
                      std::vector<double> &wy)
{
    const RuvGL &gl = *ruvgl;
    GLfloat mv[16], pr[16];
    GLint vp[4];
    gl.GetFloatv(GL_MODELVIEW_MATRIX, mv);
    gl.GetFloatv(GL_PROJECTION_MATRIX, pr);
    gl.GetIntegerv(GL_VIEWPORT, vp);
    double m[16];  /* pr * mv, column-major */
    ruv_matrix_product<double>(mv, pr, m);
    wx.resize(n);
    wy.resize(n);
    for (int i = 0; i < n; i++) {
        const double px = x[i], py = y[i];
        const double cx = m[0] * px + m[4] * py + m[8] * z + m[12];
        const double cy = m[1] * px + m[5] * py + m[9] * z + m[13];
        const double cw = m[3] * px + m[7] * py + m[11] * z + m[15];
        if (!(cw > 0))
            return false;
        wx[i] = vp[0] + (cx / cw + 1) * 0.5 * vp[2];
        wy[i] = vp[1] + (cy / cw + 1) * 0.5 * vp[3];
        if (!std::isfinite(wx[i]) || !std::isfinite(wy[i]))
            return false;
    }
    return true;
}

/* The points of the thinned polyline, in order, first and last kept.  From
 * each kept point the line runs on while every point passed lies within
 * THIN_PIXELS of the line to the next: the directions that keep them so
 * narrow to a cone, and the run ends at the last point inside it (or
 * where the points turn back towards the kept one). */
void thin_points(const std::vector<double> &wx, const std::vector<double> &wy, std::vector<int> &keep)
{
    const int n = static_cast<int>(wx.size());
    const double eps = THIN_PIXELS;
    keep.assign(1, 0);
    auto cross = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };
    for (int a = 0; a < n - 1;) {
        bool cone = false;
        double lox = 0, loy = 0, hix = 0, hiy = 0, far = 0;
        int j = a + 1;
        for (; j < n; j++) {
            const double vx = wx[j] - wx[a], vy = wy[j] - wy[a], d = std::hypot(vx, vy);
            if (d <= eps)
                continue;
            if (d < far - eps)
                break;
            if (cone && (cross(lox, loy, vx, vy) < 0 || cross(vx, vy, hix, hiy) < 0))
                break;
            const double ux = vx / d, uy = vy / d, sn = eps / d, cs = std::sqrt(1 - sn * sn);
            const double lx = ux * cs + uy * sn, ly = uy * cs - ux * sn;  /* turned clockwise */
            const double hx = ux * cs - uy * sn, hy = uy * cs + ux * sn;  /* anticlockwise */
            if (!cone || cross(lox, loy, lx, ly) > 0)
                lox = lx, loy = ly;
            if (!cone || cross(hx, hy, hix, hiy) > 0)
                hix = hx, hiy = hy;
            cone = true;
            far = std::max(far, d);
        }
        a = std::max(j - 1, a + 1);
        keep.push_back(a);
    }
}

/* The window positions of a long polyline's points and the points kept,
 * kept from one polyline to the next. */
struct PolylineWindows {
    std::vector<double> x, y;
    std::vector<int> keep;
};

PolylineWindows &polyline_windows()
{
    static PolylineWindows &w = *new PolylineWindows;
    return w;
}

void polyline(RuvTraversalContext *ctx, void *data)
{
    const RuvTraversalState *s = ruvgl_state(ctx);
    const RuvPointsData *d = static_cast<RuvPointsData *>(data);
    ruvgl_state_color(ctx, s->line_color);
    ruvgl_fog_off();
    const RuvGLArraysInUse in_use;
    std::vector<double> &wx = polyline_windows().x, &wy = polyline_windows().y;
    std::vector<int> &keep = polyline_windows().keep;
    const float *x = d->coords, *y = d->coords + d->n;
    if (d->n >= THIN_FROM && window_positions(x, y, d->n, s->default_z, wx, wy)) {
        thin_points(wx, wy, keep);
        const RuvGL &gl = *ruvgl;
        gl.Begin(GL_LINE_STRIP);
        for (int i : keep) {
            const float v[3] = {x[i], y[i], s->default_z};
            gl.Vertex3fv(v);
        }
        gl.End();
    } else {
        points_all(GL_LINE_STRIP, d, false, s->default_z);
    }
    ruvgl_fog_on();
}

void polyline3(RuvTraversalContext *ctx, void *data)
{
    const RuvTraversalState *s = ruvgl_state(ctx);
    ruvgl_state_color(ctx, s->line_color);
    ruvgl_lighting_off(s);
    points_all(GL_LINE_STRIP, static_cast<RuvPointsData *>(data), true, 0);
    ruvgl_lighting_on(s);
}

void disjoint_lines(const RuvDisjointData *d, bool three_d, float z)
{
    if (d->segments > 0)
        draw_points(GL_LINES, d->coords, 2 * d->segments, 0, 2 * d->segments - 1, three_d, z);
}

void disjoint_polyline(RuvTraversalContext *ctx, void *data)
{
    const RuvTraversalState *s = ruvgl_state(ctx);
    ruvgl_state_color(ctx, s->line_color);
    ruvgl_fog_off();
    disjoint_lines(static_cast<RuvDisjointData *>(data), false, s->default_z);
    ruvgl_fog_on();
}

void disjoint_polyline3(RuvTraversalContext *ctx, void *data)
{
    const RuvTraversalState *s = ruvgl_state(ctx);
    ruvgl_state_color(ctx, s->line_color);
    ruvgl_lighting_off(s);
    disjoint_lines(static_cast<RuvDisjointData *>(data), true, 0);
    ruvgl_lighting_on(s);
}

/* ---- Areas -------------------------------------------------------------- */

void fill_area(RuvTraversalContext *ctx, void *data)
{
    const RuvTraversalState *s = ruvgl_state(ctx);
    ruvgl_state_color(ctx, s->interior_color);
    ruvgl_fog_off();
    ruvgl_lighting_off(s);
    points_all(GL_POLYGON, static_cast<RuvPointsData *>(data), false, s->default_z);
    ruvgl_fog_on();
    ruvgl_lighting_on(s);
}

void fill_area3(RuvTraversalContext *ctx, void *data)
{
    const RuvTraversalState *s = ruvgl_state(ctx);
    ruvgl_state_color(ctx, s->interior_color);
    points_all(GL_POLYGON, static_cast<RuvPointsData *>(data), true, 0);
}

void fill_area_set(RuvTraversalContext *ctx, void *data)
{
    const RuvTraversalState *s = ruvgl_state(ctx);
    const RuvFillAreaSetData *d = static_cast<RuvFillAreaSetData *>(data);
    ruvgl_state_color(ctx, s->interior_color);
    draw_items(GL_POLYGON, d->sets, d->ends, d->coords, false, s->default_z);
}

void fill_area_set3(RuvTraversalContext *ctx, void *data)
{
    const RuvTraversalState *s = ruvgl_state(ctx);
    const RuvFillAreaSetData *d = static_cast<RuvFillAreaSetData *>(data);
    ruvgl_state_color(ctx, s->interior_color);
    draw_items(GL_POLYGON, d->sets, d->ends, d->coords, true, 0);
}

void hollow_fill_area_set3(RuvTraversalContext *ctx, void *data)
{
    const RuvTraversalState *s = ruvgl_state(ctx);
    const RuvFillAreaSetData *d = static_cast<RuvFillAreaSetData *>(data);
    ruvgl_state_color(ctx, s->interior_color);
    ruvgl_lighting_off(s);
    draw_items(GL_LINE_LOOP, d->sets, d->ends, d->coords, true, 0);
    ruvgl_lighting_on(s);
}

/* ---- Text --------------------------------------------------------------- */

/* Text draws with width 1 and solid lines; the state's are put back
 * after it. */
void plain_lines(const RuvTraversalState *s)
{
    if (s->line_width != 1)
        ruvgl->LineWidth(1.0f);
    if (s->line_type != 1)
        ruvgl->Disable(GL_LINE_STIPPLE);
}

void state_lines(const RuvTraversalState *s)
{
    if (s->line_width != 1)
        ruvgl->LineWidth(s->line_width);
    if (s->line_type != 1)
        ruvgl_set_line_style(s->line_type);
}

void text(RuvTraversalContext *ctx, void *data)
{
    const RuvTraversalState *s = ruvgl_state(ctx);
    const RuvTextData *d = static_cast<RuvTextData *>(data);
    const RuvGL &gl = *ruvgl;
    ruvgl_fog_off();
    ruvgl_lighting_off(s);
    ruvgl_state_color(ctx, s->text.color);
    plain_lines(s);
    if (s->text.font == 1) {
        if (s->zbuffer_mode != 0)
            gl.Disable(GL_DEPTH_TEST);
        PFillText(d->x, d->y, d->string, &s->text, gl.fill_text_triangle, gl.fill_text_begin,
                  gl.fill_text_end);
        if (s->zbuffer_mode != 0)
            gl.Enable(GL_DEPTH_TEST);
    } else {
        PStrokeText(d->x, d->y, d->string, &s->text, ruvgl_text_polyline);
        ruvgl_draw_text_strokes();
    }
    state_lines(s);
    ruvgl_fog_on();
    ruvgl_lighting_on(s);
}

/* Types 0, 1, 30, 31: the frame around one annotation text element. */
struct AnnotFrame {
    RuvTraversalContext *ctx;
    const RuvTraversalState *s;
    bool flat;  /* 2-D: fog off too */

    bool view_space;  /* the matrices of the view's normalized space loaded */

    AnnotFrame(RuvTraversalContext *c, bool two_d, bool in_world = false)
        : ctx(c), s(ruvgl_state(c)), flat(two_d), view_space(s->view_index != 0 && !in_world)
    {
        ruvgl_state_color(ctx, s->text.color);
        plain_lines(s);
        if (view_space)
            ruvgl_annot_begin(ctx);
        if (flat)
            ruvgl_fog_off();
        ruvgl_lighting_off(s);
    }
    ~AnnotFrame()
    {
        state_lines(s);
        if (view_space)
            ruvgl_annot_end(ctx);
        ruvgl_lighting_on(s);
        if (flat)
            ruvgl_fog_on();
    }
};

void annot_text(RuvTraversalContext *ctx, void *data)
{
    AnnotFrame f(ctx, true);
    const RuvAnnotTextData *d = static_cast<RuvAnnotTextData *>(data);
    PStrokeAnnotText(d->x, d->y, f.s->default_z, d->string, f.s->view_mapping,
                     f.s->view_orientation, f.s->global_transform, &f.s->annot, &f.s->text,
                     ruvgl_text_polyline3);
    ruvgl_draw_text_strokes();
}

void annot_text3(RuvTraversalContext *ctx, void *data)
{
    AnnotFrame f(ctx, false);
    const RuvAnnotTextData *d = static_cast<RuvAnnotTextData *>(data);
    PStrokeAnnotText(d->x, d->y, d->z, d->string, f.s->view_mapping, f.s->view_orientation,
                     f.s->global_transform, &f.s->annot, &f.s->text, ruvgl_text_polyline3);
    ruvgl_draw_text_strokes();
}

/* Annotation text lies in the view's normalized space, which the drivers
 * reach by loading other matrices around it (ruvgl_annot_begin).  A
 * software renderer pays for every change of matrices with a flush of all
 * it holds, twice an element; the labels along every curve are one 2-D
 * text set each.  Their strokes are carried back into world coordinates
 * instead, through the inverse of the world-to-view product, and drawn
 * under the matrices already loaded.  False when the product has no
 * inverse (the strokes are then left as they are). */
bool strokes_to_world(RuvTraversalContext *ctx)
{
    const RuvTraversalState *s = ruvgl_state(ctx);
    const float *factors[5] = {s->view_mapping, ctx->eye_matrix2, ctx->eye_matrix, s->view_orientation,
                               s->global_transform};
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, inv[16];
    for (const float *f : factors)
        ruv_matrix_product<double>(f, m, m);
    if (ruv_invert_matrix(m, inv) != 0)
        return false;
    const std::vector<float> &xyz = strokes().xyz;
    static std::vector<float> &world = *new std::vector<float>;
    world.resize(xyz.size());
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) {
        const double x = xyz[i], y = xyz[i + 1], z = xyz[i + 2];
        double out[4];
        for (int r = 0; r < 4; r++)
            out[r] = inv[r] * x + inv[4 + r] * y + inv[8 + r] * z + inv[12 + r];
        for (int r = 0; r < 3; r++) {
            const double v = out[r] / out[3];
            if (!std::isfinite(v))
                return false;
            world[i + r] = static_cast<float>(v);
        }
    }
    strokes().xyz.swap(world);
    return true;
}

void annot_text_set(RuvTraversalContext *ctx, void *data)
{
    const RuvTraversalState *s = ruvgl_state(ctx);
    const RuvAnnotTextSetData *d = static_cast<RuvAnnotTextSetData *>(data);
    PStrokeAnnotTextSet(d->count, d->refs, s->default_z, d->strings, d->size, s->view_mapping,
                        s->view_orientation, s->global_transform, &s->annot, &s->text,
                        ruvgl_text_polyline3);
    AnnotFrame f(ctx, true, s->view_index != 0 && strokes_to_world(ctx));
    ruvgl_draw_text_strokes();
}

void annot_text_set3(RuvTraversalContext *ctx, void *data)
{
    AnnotFrame f(ctx, false);
    const RuvAnnotTextSetData *d = static_cast<RuvAnnotTextSetData *>(data);
    PStrokeAnnotTextSet3(d->count, d->refs, d->strings, d->size, f.s->view_mapping,
                         f.s->view_orientation, f.s->global_transform, &f.s->annot,
                         &f.s->text, ruvgl_text_polyline3);
    ruvgl_draw_text_strokes();
}

/* ---- Types the GL drivers do not draw --------------------------------------- */

void not_drawn(const char *name)
{
    std::printf("%s not yet implemented\n\n", name);
}

void polymarker(RuvTraversalContext *ctx, void *)
{
    ruvgl_state_color(ctx, ruvgl_state(ctx)->marker_color);
    not_drawn("PPolymarker");
}

void polymarker3(RuvTraversalContext *ctx, void *)
{
    ruvgl_state_color(ctx, ruvgl_state(ctx)->marker_color);
    not_drawn("PPolymarker3");
}

void text3(RuvTraversalContext *ctx, void *)
{
    ruvgl_state_color(ctx, ruvgl_state(ctx)->text.color);
    not_drawn("PText3");
}

void fill_area_data(RuvTraversalContext *ctx, void *)
{
    ruvgl_state_color(ctx, ruvgl_state(ctx)->interior_color);
    not_drawn("PFillAreaWData");
}

void fill_area_data3(RuvTraversalContext *ctx, void *)
{
    ruvgl_state_color(ctx, ruvgl_state(ctx)->interior_color);
    not_drawn("PFillAreaWData3");
}

void fill_area_set_data(RuvTraversalContext *ctx, void *)
{
    ruvgl_state_color(ctx, ruvgl_state(ctx)->interior_color);
    not_drawn("PFillAreaSetWData");
}

void cell_array3(RuvTraversalContext *, void *)
{
    not_drawn("PCellArray3");
}

/* Filled text: pass 1 outlines each triangle. */
bool outline_text = false;

}  // namespace

void ruvgl_fog_off(void)
{
    ruvgl->Disable(GL_FOG);
}

void ruvgl_fog_on(void)
{
    if (ruv_depth_cue.type != 0)
        ruvgl->Enable(GL_FOG);
}

void ruvgl_lighting_off(const RuvTraversalState *s)
{
    if (s->lights_on > 0)
        ruvgl->Disable(GL_LIGHTING);
}

void ruvgl_lighting_on(const RuvTraversalState *s)
{
    if (s->lights_on > 0)
        ruvgl->Enable(GL_LIGHTING);
}

void ruvgl_set_line_style(int type)
{
    const RuvGL &gl = *ruvgl;
    GLushort pattern;
    switch (type) {
    case 2: pattern = 0xFF00; break;
    case 3: pattern = 0xC0C0; break;
    case 4: pattern = 0xF0C0; break;
    default:
        gl.Disable(GL_LINE_STIPPLE);
        return;
    }
    gl.LineStipple(1, pattern);
    gl.Enable(GL_LINE_STIPPLE);
}

void ruvgl_text_polyline(int n, float *x, float *y)
{
    gather_stroke(n, x, y, nullptr);
}

void ruvgl_text_polyline3(int n, float *x, float *y, float *z)
{
    gather_stroke(n, x, y, z);
}

void ruvgl_draw_text_strokes(void)
{
    Strokes &s = strokes();
    if (s.first.empty())
        return;
    const RuvGL &gl = *ruvgl;
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.VertexPointer(3, GL_FLOAT, 0, s.xyz.data());
    gl.MultiDrawArrays(GL_LINE_STRIP, s.first.data(), s.count.data(), static_cast<GLsizei>(s.first.size()));
    gl.DisableClientState(GL_VERTEX_ARRAY);
    s.xyz.clear();
    s.first.clear();
    s.count.clear();
}

int ruvgl_fill_text_begin(int flag)
{
    const RuvGL &gl = *ruvgl;
    if (flag) {
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.Enable(GL_BLEND);
        gl.Enable(GL_LINE_SMOOTH);
        gl.Hint(GL_LINE_SMOOTH_HINT, GL_NICEST);
        gl.LineWidth(0.5f);
        outline_text = true;
    } else {
        outline_text = false;
        gl.Begin(GL_TRIANGLES);
    }
    return 1;
}

void ruvgl_fill_text_triangle(float v[6])
{
    const RuvGL &gl = *ruvgl;
    if (outline_text)
        gl.Begin(GL_LINE_LOOP);
    gl.Vertex2fv(v);
    gl.Vertex2fv(v + 2);
    gl.Vertex2fv(v + 4);
    if (outline_text)
        gl.End();
}

int ruvgl_fill_text_end(int flag)
{
    const RuvGL &gl = *ruvgl;
    if (flag) {
        gl.Disable(GL_LINE_SMOOTH);
        gl.Disable(GL_BLEND);
        gl.LineWidth(1.0f);
    } else {
        gl.End();
    }
    return 0;
}

int ruvgl_smooth_text_begin(int flag)
{
    const RuvGL &gl = *ruvgl;
    if (flag) {
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.Enable(GL_BLEND);
        gl.Enable(GL_POLYGON_SMOOTH);
        gl.Hint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    }
    gl.Begin(GL_TRIANGLES);
    return 1;
}

void ruvgl_smooth_text_triangle(float v[6])
{
    const RuvGL &gl = *ruvgl;
    gl.Vertex2fv(v);
    gl.Vertex2fv(v + 2);
    gl.Vertex2fv(v + 4);
}

int ruvgl_smooth_text_end(int flag)
{
    const RuvGL &gl = *ruvgl;
    gl.End();
    if (flag) {
        gl.Disable(GL_POLYGON_SMOOTH);
        gl.Disable(GL_BLEND);
    }
    return 0;
}

void ruvgl_primitive_elements(RuvElementTable *t)
{
    RuvElementFn *fn = t->fn;
    fn[RUV_EL_ANNOT_TEXT] = annot_text;
    fn[RUV_EL_ANNOT_TEXT3] = annot_text3;
    fn[RUV_EL_POLYLINE] = polyline;
    fn[RUV_EL_POLYLINE3] = polyline3;
    fn[RUV_EL_POLYMARKER] = polymarker;
    fn[RUV_EL_POLYMARKER3] = polymarker3;
    fn[RUV_EL_TEXT] = text;
    fn[RUV_EL_TEXT3] = text3;
    fn[RUV_EL_FILL_AREA] = fill_area;
    fn[RUV_EL_FILL_AREA3] = fill_area3;
    fn[RUV_EL_FILL_AREA_DATA] = fill_area_data;
    fn[RUV_EL_FILL_AREA_DATA3] = fill_area_data3;
    fn[RUV_EL_FILL_AREA_SET] = fill_area_set;
    fn[RUV_EL_FILL_AREA_SET3] = fill_area_set3;
    fn[RUV_EL_FILL_AREA_SET_DATA] = fill_area_set_data;
    fn[RUV_EL_CELL_ARRAY3] = cell_array3;
    fn[RUV_EL_DISJOINT_POLYLINE] = disjoint_polyline;
    fn[RUV_EL_DISJOINT_POLYLINE3] = disjoint_polyline3;
    fn[RUV_EL_HOLLOW_FILL_AREA_SET3] = hollow_fill_area_set3;
    fn[RUV_EL_ANNOT_TEXT_SET] = annot_text_set;
    fn[RUV_EL_ANNOT_TEXT_SET3] = annot_text_set3;
}

std::size_t ruvgl_release_polyline_arrays(void)
{
    PolylineWindows &w = polyline_windows();
    const std::size_t bytes =
        sizeof(double) * (w.x.capacity() + w.y.capacity()) + sizeof(int) * w.keep.capacity();
    w = PolylineWindows();
    return bytes;
}
