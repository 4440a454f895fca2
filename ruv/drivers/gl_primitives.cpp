/*
 * GL output primitives: lines, areas, text and annotation text, and the
 * element types not drawn by the GL drivers.  The primitives that carry
 * per-point or per-facet data are in gl_data.cpp.
 *
 * 2-D primitives put every vertex at the state's default z and draw with
 * glVertex3fv like the 3-D ones, except text, whose fonts draw at z = 0.
 */
#include <cstdio>

#include "ruv/drivers/gl_render.h"

namespace {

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

void polyline(RuvTraversalContext *ctx, void *data)
{
    const RuvTraversalState *s = ruvgl_state(ctx);
    ruvgl_state_color(ctx, s->line_color);
    ruvgl_fog_off();
    points_all(GL_LINE_STRIP, static_cast<RuvPointsData *>(data), false, s->default_z);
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

    AnnotFrame(RuvTraversalContext *c, bool two_d) : ctx(c), s(ruvgl_state(c)), flat(two_d)
    {
        ruvgl_state_color(ctx, s->text.color);
        plain_lines(s);
        if (s->view_index != 0)
            ruvgl_annot_begin(ctx);
        if (flat)
            ruvgl_fog_off();
        ruvgl_lighting_off(s);
    }
    ~AnnotFrame()
    {
        state_lines(s);
        if (s->view_index != 0)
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
}

void annot_text3(RuvTraversalContext *ctx, void *data)
{
    AnnotFrame f(ctx, false);
    const RuvAnnotTextData *d = static_cast<RuvAnnotTextData *>(data);
    PStrokeAnnotText(d->x, d->y, d->z, d->string, f.s->view_mapping, f.s->view_orientation,
                     f.s->global_transform, &f.s->annot, &f.s->text, ruvgl_text_polyline3);
}

void annot_text_set(RuvTraversalContext *ctx, void *data)
{
    AnnotFrame f(ctx, true);
    const RuvAnnotTextSetData *d = static_cast<RuvAnnotTextSetData *>(data);
    PStrokeAnnotTextSet(d->count, d->refs, f.s->default_z, d->strings, d->size,
                        f.s->view_mapping, f.s->view_orientation, f.s->global_transform,
                        &f.s->annot, &f.s->text, ruvgl_text_polyline3);
}

void annot_text_set3(RuvTraversalContext *ctx, void *data)
{
    AnnotFrame f(ctx, false);
    const RuvAnnotTextSetData *d = static_cast<RuvAnnotTextSetData *>(data);
    PStrokeAnnotTextSet3(d->count, d->refs, d->strings, d->size, f.s->view_mapping,
                         f.s->view_orientation, f.s->global_transform, &f.s->annot,
                         &f.s->text, ruvgl_text_polyline3);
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
    const RuvGL &gl = *ruvgl;
    gl.Begin(GL_LINE_STRIP);
    for (int i = 0; i < n; i++) {
        const float v[2] = {x[i], y[i]};
        gl.Vertex2fv(v);
    }
    gl.End();
}

void ruvgl_text_polyline3(int n, float *x, float *y, float *z)
{
    const RuvGL &gl = *ruvgl;
    gl.Begin(GL_LINE_STRIP);
    for (int i = 0; i < n; i++) {
        const float v[3] = {x[i], y[i], z[i]};
        gl.Vertex3fv(v);
    }
    gl.End();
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
