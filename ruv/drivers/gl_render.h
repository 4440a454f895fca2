/*
 * The GL renderer the OpenGL drivers share: the element functions of every
 * element type, the GL state a traversal state stands for, structure
 * execution and the frame.
 *
 * An element function reads the current traversal state, draws through
 * `ruvgl` (gl_api.h) and puts back every GL setting it changes for its own
 * drawing, so that the next element finds the state the attribute elements
 * left.  ruvgl_apply_state rebuilds the GL state that the traversal state
 * governs at the start of each posted structure and after each executed
 * one.
 *
 * Colours: an index from the traversal state is sent only when it differs
 * from the context's color_cache; an index from element data is always
 * sent.  Either way the cache ends holding the last index sent.
 */
#ifndef KVX_RUV_DRIVERS_GL_RENDER_H
#define KVX_RUV_DRIVERS_GL_RENDER_H

#include "ruv/drivers/gl_api.h"
#include "ruv/drivers/gl_color.h"
#include "ruv/drivers/driver_util.h"

/* The element table of the GL drivers (types 0..21, 23..31, 50..83, 85,
 * 90..95 and the two without a creating call); ruvgl_init_elements fills it
 * (again) and returns it.  Drivers 8 and 9 use it as their own; the Mesa
 * window driver copies it and replaces 85, 94 and 95. */
extern RuvElementTable ruvgl_element_table;
RuvElementTable *ruvgl_init_elements(void);

/* The parts of the table, one per module. */
void ruvgl_primitive_elements(RuvElementTable *table);   /* output primitives */
void ruvgl_data_elements(RuvElementTable *table);        /* primitives with data */
void ruvgl_attribute_elements(RuvElementTable *table);   /* 50..95 */

/* ---- Frames ---------------------------------------------------------- */

/* Makes the driver's context of ws current, binds its GL table and clears
 * (ruvgl_clear); false when there is nothing to draw into. */
typedef bool (*RuvGLBeginFn)(int ws);

/* One frame of ws: a fresh traversal context, the depth cue off for the
 * frame when the workstation suppresses it, begin, ruvgl_apply_state,
 * ruvgl_set_depth_cue and wsl_traverse.  Nothing for a closed or unknown
 * workstation.  Returns the system's depth-cue type, put back. */
int ruvgl_redraw(int ws, RuvGLBeginFn begin);

/* Viewport and scissor the whole width x height, depth cleared to 1 and
 * colour to the workstation's background (alpha 0). */
void ruvgl_clear(int ws, int width, int height);

/* The arrays elements keep for their next call (a mesh's vertex colours
 * and drawable corners, a polyline's window positions) are given back by
 * ruv_release_gl_arrays, but not while an element that uses them runs: it
 * holds a RuvGLArraysInUse meanwhile.  Each module gives back its own and
 * says how many bytes. */
struct RuvGLArraysInUse {
    RuvGLArraysInUse();
    ~RuvGLArraysInUse();
    RuvGLArraysInUse(const RuvGLArraysInUse &) = delete;
    RuvGLArraysInUse &operator=(const RuvGLArraysInUse &) = delete;
};
std::size_t ruvgl_release_mesh_arrays(void);      /* gl_data.cpp */
std::size_t ruvgl_release_polyline_arrays(void);  /* gl_primitives.cpp */

/* Control slot 31 and the body of PExecuteStruct: push a copy of the
 * current state, run the elements, pop, ruvgl_apply_state. */
int ruvgl_execute_structure(RuvTraversalContext *ctx, RuvElement *first);
/* The elements alone (PReferenceStruct). */
void ruvgl_run_elements(RuvTraversalContext *ctx, RuvElement *first);

/* The GL state of the current traversal state: colour, lines, viewport,
 * projection, modelview with the lights, material, depth test, culling,
 * front face. */
void ruvgl_apply_state(RuvTraversalContext *ctx);

/* ---- Pieces the elements share ---------------------------------------- */

/* 2 dashed, 3 dotted, 4 dash-dotted: a stipple; anything else solid. */
void ruvgl_set_line_style(int type);

/* Annotation text under a view other than 0: text coordinates taken as
 * normalised projection coordinates, eye distances those of the view. */
void ruvgl_annot_begin(RuvTraversalContext *ctx);
void ruvgl_annot_end(RuvTraversalContext *ctx);

/* The matrices as they go to GL, column-major like the stored ones. */
void ruvgl_ortho_matrix(const float clip[6], float out[16]);   /* clip limits to the viewport */
void ruvgl_stereo_matrix(const float clip[6], float out[16]);  /* the same, x narrowed */
void ruvgl_eye_matrices(RuvTraversalContext *ctx, const float mapping[16]);

/* Viewport, scissor and projection of the current state; square: the box
 * is moved into the centred square of a window that is not square (the
 * view index element). */
void ruvgl_set_viewport(RuvTraversalContext *ctx, int square);

/* The material of the current interior colour and area properties. */
void ruvgl_set_material(RuvTraversalContext *ctx);

/* The modelview with the lights placed (viewer-fixed ones in eye space,
 * the others in the view's world coordinates), each light and lighting on
 * or off by the state, and the global transform last. */
void ruvgl_set_lights(RuvTraversalContext *ctx);

/* Depth test, culling (0 none, 1 back, 2 front) and front face (0
 * counter-clockwise, 1 clockwise) by the state's modes; other modes leave
 * culling and the front face as they are. */
void ruvgl_set_zbuffer(int mode);
void ruvgl_set_cull(int mode);
void ruvgl_set_front_face(int mode);

/* Clip planes cut what is drawn in world coordinates: selecting the
 * screen view (index 0) turns the planes the structures set off, and any
 * other view, selected or current again at the end of a structure, turns
 * them on.  A frame starts without planes. */
void ruvgl_clip_planes_for_view(int view_index, bool selected);
void ruvgl_clip_planes_reset(void);

/* The current state's traversal-state record and the colour table of the
 * context's workstation. */
inline RuvTraversalState *ruvgl_state(RuvTraversalContext *ctx)
{
    return tsl_current(ctx->tsl);
}

/* glColor4ubv of a packed colour: its bytes in memory order R, G, B, A. */
inline void ruvgl_send_packed(uint32_t packed)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    ruvgl->Color4ubv(reinterpret_cast<const GLubyte *>(&packed));
#else
    const GLubyte bytes[4] = {static_cast<GLubyte>(packed), static_cast<GLubyte>(packed >> 8),
                              static_cast<GLubyte>(packed >> 16),
                              static_cast<GLubyte>(packed >> 24)};
    ruvgl->Color4ubv(bytes);
#endif
}

/* A colour index of the traversal state, through the cache. */
inline void ruvgl_state_color(RuvTraversalContext *ctx, int index)
{
    index = ruvgl_color_index(index);
    if (index == ctx->color_cache)
        return;
    ruvgl_send_packed(ruvgl_color_table(ctx->ws)->packed[index]);
    ctx->color_cache = index;
}

/* A colour index from element data, always sent. */
inline void ruvgl_data_color(RuvTraversalContext *ctx, const RuvGLColorTable *table, int index)
{
    index = ruvgl_color_index(index);
    ruvgl_send_packed(table->packed[index]);
    ctx->color_cache = index;
}

/* Fog off around 2-D drawing: off now; on again only while depth cueing. */
void ruvgl_fog_off(void);
void ruvgl_fog_on(void);
/* Lighting off and on around unlit drawing, both only with lights on. */
void ruvgl_lighting_off(const RuvTraversalState *s);
void ruvgl_lighting_on(const RuvTraversalState *s);

/* Callbacks of the text routines: they gather the strokes, which
 * ruvgl_draw_text_strokes draws in one call. */
void ruvgl_text_polyline(int n, float *x, float *y);
void ruvgl_text_polyline3(int n, float *x, float *y, float *z);
void ruvgl_draw_text_strokes(void);
/* Filled text: pass 0 fills the triangles; pass 1 outlines them smoothed. */
int ruvgl_fill_text_begin(int flag);
void ruvgl_fill_text_triangle(float v[6]);
int ruvgl_fill_text_end(int flag);
/* The GLX driver's: pass 1 fills again with smoothed polygon edges. */
int ruvgl_smooth_text_begin(int flag);
void ruvgl_smooth_text_triangle(float v[6]);
int ruvgl_smooth_text_end(int flag);

#endif
