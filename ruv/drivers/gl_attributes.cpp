/*
 * GL attribute elements, views and global transforms, user-defined
 * elements and the execution and reference of structures.
 *
 * An attribute element stores its value in the current traversal state;
 * the primitives read it when they draw.  Those that also change GL state
 * at once say so.
 */
#include <cstdio>
#include <cstring>

#include "ruv/drivers/gl_render.h"

namespace {

/* The clip planes the structures have set and not cleared, one bit each,
 * and whether the screen view has turned them off. */
unsigned clip_mask;
// Like the mask, this belongs to the process and not to a traversal state. While it is set,
// clip_plane still records new planes but leaves them disabled.
bool clip_suspended;

RuvTraversalState *state(RuvTraversalContext *ctx)
{
    return ruvgl_state(ctx);
}

// The readers below cast without a check: the element's code alone decides the type of its data,
// so each function must use the reader that matches what its element stores.
int int_of(void *data)
{
    return static_cast<RuvIntData *>(data)->value;
}

float float_of(void *data)
{
    return static_cast<RuvFloatData *>(data)->value;
}

const RuvInt2Data &pair_of(void *data)
{
    return *static_cast<RuvInt2Data *>(data);
}

const RuvFloat2Data &vector_of(void *data)
{
    return *static_cast<RuvFloat2Data *>(data);
}

/* Elements that only store one value. */
#define RUVGL_STORE(name, field, read)                                  \
    void name(RuvTraversalContext *ctx, void *data)                     \
    {                                                                   \
        state(ctx)->field = read(data);                                 \
    }

RUVGL_STORE(line_color, line_color, int_of)
RUVGL_STORE(line_shade, line_shading, int_of)
RUVGL_STORE(marker_color, marker_color, int_of)
RUVGL_STORE(annot_style, annot.style, int_of)
RUVGL_STORE(annot_height, annot.height, float_of)
RUVGL_STORE(annot_path, annot.path, int_of)
RUVGL_STORE(text_font, text.font, int_of)
RUVGL_STORE(text_precision, text.precision, int_of)
RUVGL_STORE(char_expansion, text.expansion, float_of)
RUVGL_STORE(char_spacing, text.spacing, float_of)
RUVGL_STORE(text_color, text.color, int_of)
RUVGL_STORE(char_height, text.height, float_of)
RUVGL_STORE(text_path, text.path, int_of)
RUVGL_STORE(interior_style, interior_style, int_of)
RUVGL_STORE(interior_color, interior_color, int_of)
RUVGL_STORE(interior_shading, interior_shading, int_of)
RUVGL_STORE(interior_reflect, interior_reflect, int_of)
RUVGL_STORE(default_z, default_z, float_of)

#undef RUVGL_STORE

void annot_align(RuvTraversalContext *ctx, void *data)
{
    state(ctx)->annot.halign = pair_of(data).h;
    state(ctx)->annot.valign = pair_of(data).v;
}

void text_align(RuvTraversalContext *ctx, void *data)
{
    state(ctx)->text.halign = pair_of(data).h;
    state(ctx)->text.valign = pair_of(data).v;
}

void annot_up(RuvTraversalContext *ctx, void *data)
{
    state(ctx)->annot.up[0] = vector_of(data).x;
    state(ctx)->annot.up[1] = vector_of(data).y;
}

void char_up(RuvTraversalContext *ctx, void *data)
{
    state(ctx)->text.up[0] = vector_of(data).x;
    state(ctx)->text.up[1] = vector_of(data).y;
}

// Stored and also passed to GL at once, so the library's context must be current when the element
// runs.
void line_style(RuvTraversalContext *ctx, void *data)
{
    state(ctx)->line_type = int_of(data);
    ruvgl_set_line_style(int_of(data));
}

void line_width(RuvTraversalContext *ctx, void *data)
{
    state(ctx)->line_width = float_of(data);
    ruvgl->LineWidth(float_of(data));
}

void marker_type(RuvTraversalContext *, void *)
{
    std::printf("PSetMarkerType not yet implemented\n\n");
}

void marker_scale(RuvTraversalContext *, void *)
{
    std::printf("PSetMarkerScale not yet implemented\n\n");
}

void interior_style_index(RuvTraversalContext *, void *)
{
    std::printf("PSetInteriorStyleIndex not yet implemented\n\n");
}

void area_properties(RuvTraversalContext *ctx, void *data)
{
    const RuvAreaPropertiesData *d = static_cast<RuvAreaPropertiesData *>(data);
    RuvTraversalState *s = state(ctx);
    s->ambient = d->ambient;
    s->diffuse = d->diffuse;
    s->specular = d->specular;
    s->specular_color_type = d->specular_color_type;
    s->specular_color = d->specular_color;
    s->specular_exponent = d->specular_exponent;
    s->transparency = d->transparency;
    // Gets only the context, so all the fields above must be stored before this call.
    ruvgl_set_material(ctx);
}

/* Light indices outside 0..7 are left out. */
void light_state(RuvTraversalContext *ctx, void *data)
{
    const RuvLightStateData *d = static_cast<RuvLightStateData *>(data);
    RuvTraversalState *s = state(ctx);
    // Testing the flag before changing it keeps lights_on equal to the number of flags set, even
    // with repeats: for the list 2, 2 with light 2 off, the first sets the flag and adds one, the
    // second does nothing.
    for (int k = 0; k < d->on_count; k++) {
        int i = d->on[k];
        if (i >= 0 && i < RUV_LIGHTS && s->light_flags[i] == 0) {
            s->light_flags[i] = 1;
            s->lights_on++;
        }
    }
    // Handled after the on list, so a light named in both ends up off.
    for (int k = 0; k < d->off_count; k++) {
        int i = d->off[k];
        if (i >= 0 && i < RUV_LIGHTS && s->light_flags[i] == 1) {
            s->light_flags[i] = 0;
            s->lights_on--;
        }
    }
    // Called once after both lists, so GL sees the final set of lights and none of the steps
    // between.
    ruvgl_set_lights(ctx);
}

void zbuffer_mode(RuvTraversalContext *ctx, void *data)
{
    state(ctx)->zbuffer_mode = int_of(data);
    ruvgl_set_zbuffer(int_of(data));
}

void cull_mode(RuvTraversalContext *ctx, void *data)
{
    state(ctx)->cull_mode = int_of(data);
    ruvgl_set_cull(int_of(data));
}

void front_face(RuvTraversalContext *ctx, void *data)
{
    state(ctx)->front_face = int_of(data);
    ruvgl_set_front_face(int_of(data));
}

// The number of planes that clip_mask can track: GL's own limit, capped at 32 for the bits of the
// mask. It asks GL at each call, so a context must be current; n stays 0 if GL writes nothing.
int clip_planes()
{
    GLint n = 0;
    ruvgl->GetIntegerv(GL_MAX_CLIP_PLANES, &n);
    return n < 32 ? n : 32;
}

void clip_plane(RuvTraversalContext *, void *data)
{
    const RuvClipPlaneData *d = static_cast<RuvClipPlaneData *>(data);
    if (d->index < 0 || d->index >= clip_planes())
        return;
    // GL keeps the side where the equation is not negative, so flag 0 negates all four
    // coefficients to keep the other side. The plane (0, 0, 1, -2) keeps z >= 2; with flag 0 it
    // becomes (0, 0, -1, 2) and keeps z <= 2.
    double sign = d->flag != 0 ? 1 : -1;
    const GLdouble eq[4] = {sign * d->plane[0], sign * d->plane[1], sign * d->plane[2],
                            sign * d->plane[3]};
    GLenum plane = GL_CLIP_PLANE0 + static_cast<GLenum>(d->index);
    // GL transforms the equation by the modelview in force at this moment, so the plane is fixed
    // by the view and global transform that came before it, and later ones do not move it.
    ruvgl->ClipPlane(plane, eq);
    // Recorded even while the planes are suspended, so that ruvgl_clip_planes_for_view can enable
    // this one when another view is selected.
    clip_mask |= 1u << d->index;
    if (!clip_suspended)
        ruvgl->Enable(plane);
}

// A negative value clears all planes, and a value beyond the last plane clears none.
void clear_clip_plane(RuvTraversalContext *, void *data)
{
    int n = int_of(data), planes = clip_planes();
    for (int i = 0; i < planes; i++)
        if (n < 0 || i == n) {
            // The bit must go together with the GL state; if it stayed, the next return from view
            // 0 would enable the plane again.
            clip_mask &= ~(1u << i);
            ruvgl->Disable(GL_CLIP_PLANE0 + static_cast<GLenum>(i));
        }
}

/* The modelview of the view and global transform. */
void view_modelview(RuvTraversalContext *ctx)
{
    // Builds eye matrix * orientation * global transform. GL multiplies on the right, so a vertex
    // goes through the global transform first, then the orientation, then the eye matrix. It
    // starts from a load, so repeated calls do not accumulate.
    const RuvGL &gl = *ruvgl;
    const RuvTraversalState *s = state(ctx);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadMatrixf(ctx->eye_matrix);
    gl.MultMatrixf(s->view_orientation);
    gl.MultMatrixf(s->global_transform);
}

/* A view index that names no view of the workstation keeps the current
 * view. */
void view_index(RuvTraversalContext *ctx, void *data)
{
    // An unknown view returns before anything is changed, including the suspension of the clip
    // planes.
    int v = int_of(data);
    const RuvViewRep *view = view_table_find(ctx->ws, v);
    if (!view)
        return;
    RuvTraversalState *s = state(ctx);
    s->view_index = v;
    std::memcpy(s->view_orientation, view->orientation, sizeof s->view_orientation);
    std::memcpy(s->view_mapping, view->mapping, sizeof s->view_mapping);
    std::memcpy(s->view_mapping_right, view->mapping_right, sizeof s->view_mapping_right);
    std::memcpy(s->clip_limits, view->clip, sizeof s->clip_limits);
    s->xy_clip = view->xy_clip;
    s->back_clip = view->back_clip;
    s->front_clip = view->front_clip;
    // The steps below work from the context and the state, so the view's matrices and limits must
    // be copied first; view_modelview reads the orientation just stored.
    ruvgl_eye_matrices(ctx, s->view_mapping);
    ruvgl_set_viewport(ctx, 1);
    view_modelview(ctx);
    // Selecting view 0 suspends the structures' clip planes, and selecting any other view brings
    // them back.
    ruvgl_clip_planes_for_view(v, true);
}

// Replaces the earlier global transform instead of multiplying onto it, then rebuilds the
// modelview from the stored view. It serves both the plain and the "3" element.
void global_transform(RuvTraversalContext *ctx, void *data)
{
    std::memcpy(state(ctx)->global_transform, static_cast<RuvMatrixData *>(data)->m,
                sizeof(RuvMatrixData::m));
    view_modelview(ctx);
}

/* The callback sees copies of the view matrices and clip limits: an
 * element it runs may move the traversal state. */
void user_defined(RuvTraversalContext *ctx, void *data)
{
    const RuvUserDefinedData *d = static_cast<RuvUserDefinedData *>(data);
    if (!d->draw)
        return;
    const RuvTraversalState *s = state(ctx);
    float orientation[16], mapping[16], clip[6];
    std::memcpy(orientation, s->view_orientation, sizeof orientation);
    std::memcpy(mapping, s->view_mapping, sizeof mapping);
    std::memcpy(clip, s->clip_limits, sizeof clip);
    // Zero unless wsl_get_size fills them in, so the callback never sees indeterminate sizes.
    int width = 0, height = 0;
    wsl_get_size(ctx->ws, &width, &height);
    // The context and the element table go along so that the callback can run elements of its own
    // through them.
    d->draw(d->data, orientation, mapping, clip, width, height, ctx, &ruvgl_element_table);
}

void label(RuvTraversalContext *, void *) {}

// An id that names no known structure is skipped silently, so the traversal goes on with the next
// element.
void execute_struct(RuvTraversalContext *ctx, void *data)
{
    int id = int_of(data);
    if (ruv_struct_known(id))
        ruvgl_execute_structure(ctx, ruv_struct_first(id));
}

// Starts from the same first element as execute_struct, but hands it straight to
// ruvgl_run_elements in place of ruvgl_execute_structure.
void reference_struct(RuvTraversalContext *ctx, void *data)
{
    int id = int_of(data);
    if (ruv_struct_known(id))
        ruvgl_run_elements(ctx, ruv_struct_first(id));
}

}  // namespace

// A non-zero view always ends the suspension. View 0 starts it only when selected is true;
// otherwise the planes stay as they were.
void ruvgl_clip_planes_for_view(int view_index, bool selected)
{
    bool suspend = clip_suspended;
    if (view_index != 0)
        suspend = false;
    else if (selected)
        suspend = true;
    // Without a change there is nothing to switch, and the GL calls are saved.
    if (suspend == clip_suspended)
        return;
    clip_suspended = suspend;
    int planes = clip_planes();
    for (int i = 0; i < planes; i++) {
        // Only planes that a structure has set are switched; enabling the others would clip
        // against equations no structure gave.
        if (!(clip_mask & (1u << i)))
            continue;
        GLenum plane = GL_CLIP_PLANE0 + static_cast<GLenum>(i);
        if (suspend)
            ruvgl->Disable(plane);
        else
            ruvgl->Enable(plane);
    }
}

// Disables all the planes clip_planes() counts, not just those in the mask, so GL and the two
// variables agree afterwards even if they had drifted apart. The context to be reset must be
// current.
void ruvgl_clip_planes_reset(void)
{
    int planes = clip_planes();
    for (int i = 0; i < planes; i++)
        ruvgl->Disable(GL_CLIP_PLANE0 + static_cast<GLenum>(i));
    clip_mask = 0;
    clip_suspended = false;
}

// Fills only the slots of the elements in this file and leaves the table's other slots alone. A
// new attribute element needs its line here to be reached through the table.
void ruvgl_attribute_elements(RuvElementTable *t)
{
    RuvElementFn *fn = t->fn;
    fn[RUV_EL_LINE_STYLE] = line_style;
    fn[RUV_EL_LINE_WIDTH] = line_width;
    fn[RUV_EL_LINE_COLOR] = line_color;
    fn[RUV_EL_LINE_SHADE] = line_shade;
    fn[RUV_EL_MARKER_TYPE] = marker_type;
    fn[RUV_EL_MARKER_SCALE] = marker_scale;
    fn[RUV_EL_MARKER_COLOR] = marker_color;
    fn[RUV_EL_ANNOT_STYLE] = annot_style;
    fn[RUV_EL_ANNOT_ALIGN] = annot_align;
    fn[RUV_EL_ANNOT_HEIGHT] = annot_height;
    fn[RUV_EL_ANNOT_UP] = annot_up;
    fn[RUV_EL_ANNOT_PATH] = annot_path;
    fn[RUV_EL_TEXT_FONT] = text_font;
    fn[RUV_EL_TEXT_PRECISION] = text_precision;
    fn[RUV_EL_CHAR_EXPANSION] = char_expansion;
    fn[RUV_EL_CHAR_SPACING] = char_spacing;
    fn[RUV_EL_TEXT_COLOR] = text_color;
    fn[RUV_EL_CHAR_HEIGHT] = char_height;
    fn[RUV_EL_CHAR_UP] = char_up;
    fn[RUV_EL_TEXT_PATH] = text_path;
    fn[RUV_EL_TEXT_ALIGN] = text_align;
    fn[RUV_EL_INTERIOR_STYLE] = interior_style;
    fn[RUV_EL_INTERIOR_STYLE_INDEX] = interior_style_index;
    fn[RUV_EL_INTERIOR_COLOR] = interior_color;
    fn[RUV_EL_INTERIOR_SHADING] = interior_shading;
    fn[RUV_EL_INTERIOR_REFLECT] = interior_reflect;
    fn[RUV_EL_AREA_PROPERTIES] = area_properties;
    fn[RUV_EL_LIGHT_STATE] = light_state;
    fn[RUV_EL_ZBUFFER_MODE] = zbuffer_mode;
    fn[RUV_EL_CULL_MODE] = cull_mode;
    fn[RUV_EL_CLIP_PLANE] = clip_plane;
    fn[RUV_EL_CLEAR_CLIP_PLANE] = clear_clip_plane;
    fn[RUV_EL_FRONT_FACE] = front_face;
    fn[RUV_EL_DEFAULT_Z] = default_z;
    fn[RUV_EL_USER_DEFINED] = user_defined;
    fn[RUV_EL_VIEW_INDEX] = view_index;
    fn[RUV_EL_GLOBAL_TRANSFORM] = global_transform;
    fn[RUV_EL_GLOBAL_TRANSFORM3] = global_transform;
    fn[RUV_EL_LABEL] = label;
    fn[RUV_EL_SOLVED_ZONE_EDGE] = label;  /* the STL driver's alone */
    fn[RUV_EL_EXECUTE_STRUCT] = execute_struct;
    fn[RUV_EL_REFERENCE_STRUCT] = reference_struct;
}
