/*
 * The GL state of a traversal state, structure execution and the frame of
 * a GL workstation.
 *
 * Matrices go to GL as they are stored (column-major, translation in
 * 12..14).  The projection is O x view mapping x eye_matrix2 and the
 * modelview eye_matrix x view orientation x global transform: eye_matrix2
 * undoes eye_matrix, so the product is that of the view alone, while
 * lights, normals and fog work in an eye space whose z grows away from the
 * front of the view.
 */
#include <cmath>
#include <cstring>

#include "ruv/drivers/gl_library.h"
#include "ruv/drivers/gl_render.h"

RuvElementTable ruvgl_element_table;

namespace {

/* The stereo frame: two passes of 1280 x 492 pixels, the first in rows
 * 532..1023 and the second in rows 0..491. */
const int STEREO_WIDTH = 1280;
const int STEREO_HEIGHT = 492;
const int STEREO_UPPER_ROW = 532;
/* x narrowed by 491 / 640 in the stereo projection. */
const float STEREO_NARROWING = 0.7671875f;

/* a / b, 0 for b = 0, so that a degenerate view gives no infinities. */
float ratio(float a, float b)
{
    return b != 0 ? a / b : 0.0f;
}

/* The mean of a mapping's x and y magnification, 1 when it is 0 or not a
 * number. */
float magnification(const float m[16])
{
    float s = (m[0] + m[5]) / 2;
    return std::isfinite(s) && s != 0 ? s : 1.0f;
}

/* Steps 4 and 5 of the state: the modelview up to the view orientation,
 * with the viewer-fixed lights placed in eye space and the others in the
 * view's world coordinates, and each light and lighting on or off. */
void lights_and_view(RuvTraversalContext *ctx)
{
    const RuvGL &gl = *ruvgl;
    const RuvTraversalState *s = ruvgl_state(ctx);
    int ws = ctx->ws;
    bool fixed[RUV_LIGHTS];
    for (int i = 0; i < RUV_LIGHTS; i++) {
        const RuvLightRep *l = light_table_find(ws, i);
        fixed[i] = l && l->viewer_fixed;
    }
    float identity[16];
    ruv_identity(identity);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadMatrixf(identity);
    for (int i = 0; i < RUV_LIGHTS; i++)
        if (s->light_flags[i] == 1 && fixed[i])
            ruvgl_set_light(ws, i);
    gl.MultMatrixf(ctx->eye_matrix);
    gl.MultMatrixf(s->view_orientation);
    for (int i = 0; i < RUV_LIGHTS; i++)
        if (s->light_flags[i] == 1 && !fixed[i])
            ruvgl_set_light(ws, i);
    for (int i = 0; i < RUV_LIGHTS; i++) {
        GLenum light = GL_LIGHT0 + static_cast<GLenum>(i);
        if (s->light_flags[i] == 1)
            gl.Enable(light);
        else
            gl.Disable(light);
    }
    if (s->lights_on > 0)
        gl.Enable(GL_LIGHTING);
    else
        gl.Disable(GL_LIGHTING);
}

}  // namespace

RuvElementTable *ruvgl_init_elements(void)
{
    std::memset(&ruvgl_element_table, 0, sizeof ruvgl_element_table);
    ruvgl_primitive_elements(&ruvgl_element_table);
    ruvgl_data_elements(&ruvgl_element_table);
    ruvgl_attribute_elements(&ruvgl_element_table);
    return &ruvgl_element_table;
}

void ruvgl_ortho_matrix(const float clip[6], float o[16])
{
    float w = clip[1] - clip[0], h = clip[3] - clip[2];
    std::memset(o, 0, 16 * sizeof(float));
    o[0] = ratio(2, w);
    o[5] = ratio(2, h);
    o[10] = -2;
    o[12] = ratio(-(clip[0] + clip[1]), w);
    o[13] = ratio(-(clip[2] + clip[3]), h);
    o[14] = 1;
    o[15] = 1;
}

void ruvgl_stereo_matrix(const float clip[6], float o[16])
{
    ruvgl_ortho_matrix(clip, o);
    o[0] *= STEREO_NARROWING;
    o[12] *= STEREO_NARROWING;
}

void ruvgl_eye_matrices(RuvTraversalContext *ctx, const float mapping[16])
{
    float s = magnification(mapping);
    float tx = mapping[12], ty = mapping[13], tz = mapping[14];
    ruv_identity(ctx->eye_matrix);
    ruv_identity(ctx->eye_matrix2);
    ctx->eye_matrix[10] = ctx->eye_matrix2[10] = -1;
    ctx->eye_matrix[12] = tx / s;
    ctx->eye_matrix[13] = ty / s;
    ctx->eye_matrix2[12] = -tx / s;
    ctx->eye_matrix2[13] = -ty / s;
    ctx->eye_matrix[14] = ctx->eye_matrix2[14] = (1 - tz) / s;
}

void ruvgl_set_viewport(RuvTraversalContext *ctx, int square)
{
    const RuvGL &gl = *ruvgl;
    const RuvTraversalState *s = ruvgl_state(ctx);
    RuvWorkstation *w = &ruv_workstations[ctx->ws - 1];
    int box[4];
    float o[16];
    const float *mapping = s->view_mapping;
    if (w->stereo_mode == 0) {
        ruv_view_viewport(w->width, w->height, s->clip_limits, square, box);
        ruvgl_ortho_matrix(s->clip_limits, o);
    } else {
        box[0] = 0;
        box[1] = w->eye == 1 ? STEREO_UPPER_ROW : 0;
        box[2] = STEREO_WIDTH;
        box[3] = STEREO_HEIGHT;
        ruvgl_stereo_matrix(s->clip_limits, o);
        if (w->eye != 1)
            mapping = s->view_mapping_right;
    }
    gl.Viewport(box[0], box[1], box[2], box[3]);
    gl.Scissor(box[0], box[1], box[2], box[3]);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(o);
    gl.MultMatrixf(mapping);
    gl.MultMatrixf(ctx->eye_matrix2);
}

void ruvgl_set_material(RuvTraversalContext *ctx)
{
    const RuvGL &gl = *ruvgl;
    const RuvTraversalState *s = ruvgl_state(ctx);
    const RuvGLColorTable *t = ruvgl_color_table(ctx->ws);
    int c = ruvgl_color_index(s->interior_color);
    int model = s->interior_reflect;
    auto scaled = [&](int i, float k, bool on, float out[4]) {
        out[0] = on ? t->red[i] * k : 0;
        out[1] = on ? t->green[i] * k : 0;
        out[2] = on ? t->blue[i] * k : 0;
        out[3] = 1;
    };
    float ambient[4], diffuse[4], specular[4];
    static const float NONE[4] = {0, 0, 0, 1};
    scaled(c, s->ambient, model >= 2, ambient);
    scaled(c, s->diffuse, model >= 3, diffuse);
    scaled(ruvgl_color_index(s->specular_color), s->specular, model >= 4, specular);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, NONE);
    gl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, model >= 4 ? s->specular_exponent : 0.0f);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
}

void ruvgl_set_zbuffer(int mode)
{
    if (mode != 0)
        ruvgl->Enable(GL_DEPTH_TEST);
    else
        ruvgl->Disable(GL_DEPTH_TEST);
}

void ruvgl_set_cull(int mode)
{
    const RuvGL &gl = *ruvgl;
    switch (mode) {
    case 0:
        gl.Disable(GL_CULL_FACE);
        break;
    case 1:
    case 2:
        gl.CullFace(mode == 1 ? GL_BACK : GL_FRONT);
        gl.Enable(GL_CULL_FACE);
        break;
    default:
        break;
    }
}

void ruvgl_set_front_face(int mode)
{
    if (mode == 0)
        ruvgl->FrontFace(GL_CCW);
    else if (mode == 1)
        ruvgl->FrontFace(GL_CW);
}

void ruvgl_set_lights(RuvTraversalContext *ctx)
{
    lights_and_view(ctx);
    ruvgl->MultMatrixf(ruvgl_state(ctx)->global_transform);
}

void ruvgl_apply_state(RuvTraversalContext *ctx)
{
    const RuvGL &gl = *ruvgl;
    const RuvTraversalState *s = ruvgl_state(ctx);
    ctx->color_cache = ruvgl_color_index(s->line_color);
    ruvgl_send_packed(ruvgl_color_table(ctx->ws)->packed[ctx->color_cache]);
    gl.LineWidth(s->line_width);
    if (s->line_type == 1)
        gl.Disable(GL_LINE_STIPPLE);
    else
        ruvgl_set_line_style(s->line_type);
    ruvgl_eye_matrices(ctx, s->view_mapping);
    ruvgl_set_viewport(ctx, 0);
    ruvgl_set_light_model();
    lights_and_view(ctx);
    ruvgl_set_material(ctx);
    ruvgl_set_zbuffer(s->zbuffer_mode);
    ruvgl_set_cull(s->cull_mode);
    ruvgl_set_front_face(s->front_face);
    ruvgl_clip_planes_for_view(s->view_index, false);
    gl.MultMatrixf(s->global_transform);
}

void ruvgl_annot_begin(RuvTraversalContext *ctx)
{
    const RuvGL &gl = *ruvgl;
    const RuvTraversalState *s = ruvgl_state(ctx);
    float a = magnification(s->view_mapping), c = 1 / a;
    float o[16];
    ruvgl_ortho_matrix(s->clip_limits, o);
    const float n[16] = {a, 0, 0, 0, 0, a, 0, 0, 0, 0, -a, 0, 0, 0, 1, 1};
    const float p[16] = {c, 0, 0, 0, 0, c, 0, 0, 0, 0, -c, 0, 0, 0, c, 1};
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(o);
    gl.MultMatrixf(n);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadMatrixf(p);
}

void ruvgl_annot_end(RuvTraversalContext *ctx)
{
    const RuvGL &gl = *ruvgl;
    const RuvTraversalState *s = ruvgl_state(ctx);
    float o[16];
    ruvgl_ortho_matrix(s->clip_limits, o);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(o);
    gl.MultMatrixf(s->view_mapping);
    gl.MultMatrixf(ctx->eye_matrix2);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadMatrixf(ctx->eye_matrix);
    gl.MultMatrixf(s->view_orientation);
    gl.MultMatrixf(s->global_transform);
}

int ruvgl_execute_structure(RuvTraversalContext *ctx, RuvElement *first)
{
    if (!ruvgl)
        return 1;
    /* A stereo frame draws every posted structure once per eye: the first
     * structure of a pass must not inherit the other eye's projection. */
    if (ctx->tsl->top < 0 && ruv_workstations[ctx->ws - 1].stereo_mode != 0)
        ruvgl_apply_state(ctx);
    ruv_execute_elements(ctx, &ruvgl_element_table, first);
    ruvgl_apply_state(ctx);
    return 0;
}

void ruvgl_run_elements(RuvTraversalContext *ctx, RuvElement *first)
{
    ruv_run_elements(ctx, &ruvgl_element_table, first);
}

void ruvgl_clear(int ws, int width, int height)
{
    const RuvGL &gl = *ruvgl;
    const RuvGLColorTable *t = ruvgl_color_table(ws);
    gl.Viewport(0, 0, width, height);
    gl.Scissor(0, 0, width, height);
    gl.ClearDepth(1.0);
    gl.ClearColor(t->red[0], t->green[0], t->blue[0], 0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

namespace {

int arrays_in_use = 0;  /* elements running that use the kept arrays */

}  // namespace

RuvGLArraysInUse::RuvGLArraysInUse()
{
    arrays_in_use++;
}

RuvGLArraysInUse::~RuvGLArraysInUse()
{
    arrays_in_use--;
}

std::size_t ruv_release_gl_arrays(void)
{
    if (arrays_in_use > 0)
        return 0;
    return ruvgl_release_mesh_arrays() + ruvgl_release_polyline_arrays();
}

int ruvgl_redraw(int ws, RuvGLBeginFn begin)
{
    if (wsl_is_closed(ws) != 0)
        return ruv_depth_cue.type;
    ruv_need_drawing_room();
    /* The stack and the depth cue as they were however the frame ends: an
     * element that runs out of memory throws std::bad_alloc to the caller. */
    struct Frame {
        RuvTslStack stack{};
        int saved = ruv_depth_cue.type;
        ~Frame()
        {
            tsl_free(&stack);
            ruv_depth_cue.type = saved;
        }
    } frame;
    RuvTraversalContext ctx;
    ruv_context_init(&ctx, &frame.stack, ws);
    if (ruv_depth_cue.suppress[ws - 1])
        ruv_depth_cue.type = 0;
    if (frame.stack.records && begin(ws) && ruvgl) {
        ruvgl_clip_planes_reset();
        ruvgl_apply_state(&ctx);
        ruvgl_set_depth_cue(ws);
        wsl_traverse(&ctx, ws);
    }
    return frame.saved;
}
