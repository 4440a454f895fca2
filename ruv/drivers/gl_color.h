/*
 * The per-workstation colour tables of the screen drivers, and the control
 * slots that fill and change them, light sources and depth cue for the GL
 * drivers.
 *
 * The GL drivers (7, 8, 9) draw with `packed`; the Xlib driver keeps X pixel
 * values there while it drives a workstation, and ruvgl_driver_changed puts
 * the GL packing back.  The float components are the master copy.
 */
#ifndef KVX_RUV_DRIVERS_GL_COLOR_H
#define KVX_RUV_DRIVERS_GL_COLOR_H

#include <cstdint>

#include "ruv/ruv.h"

struct RuvGLColorTable {
    int count;                       /* entries: 256 */
    float red[RUV_COLORS];           /* 0..1 */
    float green[RUV_COLORS];
    float blue[RUV_COLORS];
    /* The colour as four bytes in memory order R, G, B, 255: R + G x 256 +
     * B x 65536 + 255 x 16777216, each byte the truncation of the component
     * times 255. */
    uint32_t packed[RUV_COLORS];
};

/* ruv_gl_color_tables[ws - 1]: entry 0 the background, 1 the foreground,
 * 2..255 the palette. */
extern RuvGLColorTable ruv_gl_color_tables[RUV_MAX_WORKSTATIONS];

/* The table of a workstation; a table of no use to anyone (all zero) for
 * an identifier outside 1..26, so that callers need not check. */
RuvGLColorTable *ruvgl_color_table(int ws);

/* A colour index made safe for the 256-entry tables: below 0 gives 0,
 * above 255 gives 255.  Indices from the traversal state and from element
 * data all go through it. */
inline int ruvgl_color_index(int index)
{
    return index < 0 ? 0 : index >= RUV_COLORS ? RUV_COLORS - 1 : index;
}

/* The same for a colour index held as a float: truncated toward zero
 * (NaN gives 0). */
inline int ruvgl_float_color_index(float value)
{
    if (!(value > 0))
        return 0;
    if (value >= RUV_COLORS)
        return RUV_COLORS - 1;
    return static_cast<int>(value);
}

/* The GL packing of a colour: each component times 255, truncated into a
 * byte (out-of-range components are kept to 0..255), alpha 255. */
uint32_t ruvgl_pack(float r, float g, float b);

/* Fills the table of a workstation that opens: entries 0 and 1 from the
 * default background and foreground, 2..31 the default colour list, 32..255
 * the background. */
void ruvgl_init_color_table(int ws);

/* Control slots 10, 11, 35..39 (off-screen and Mesa window drivers). */
int ruvgl_set_color_rep(int ws, int index, double r, double g, double b);
int ruvgl_set_color_table(int ws, int start, const float *r, const float *g,
                          const float *b, int n);
int ruvgl_invert_image(int ws);
int ruvgl_set_background(int ws, double r, double g, double b);  /* sets count too */
int ruvgl_set_foreground(int ws, double r, double g, double b);
int ruvgl_get_color(int ws, int which, float *r, float *g, float *b, uint32_t *pixel);
int ruvgl_driver_changed(int ws);

/* The GLX driver's variants of slots 36..38: count left as it is, and the
 * pixel of get_color an X pixel of the visual's format. */
int ruvgl_glx_set_background(int ws, double r, double g, double b);
int ruvgl_glx_set_foreground(int ws, double r, double g, double b);
int ruvgl_glx_get_color(int ws, int which, float *r, float *g, float *b, uint32_t *pixel);

/* Slot 12 on whatever context is current (the GLX driver's); the
 * off-screen driver makes the workstation's context current first
 * (osmesa_set_light_rep). */
int ruvgl_set_light_rep(int ws, int index, int type, int mode, int viewer_fixed,
                        const float *color, const float *direction, const float *position,
                        const float *coefficients, double exponent, double spread);

/* Ruv's light model on the current context: no ambient light of the
 * model's own, a viewer at infinity, both sides of a face lit.  Every
 * frame sets it, so that a new context (a reopened workstation, a GLX
 * window) lights as the one a light was first defined in. */
void ruvgl_set_light_model(void);

/* Light i of the workstation's light table into GL_LIGHT0 + i, placed by the
 * modelview current now; nothing when the table has no such light. */
void ruvgl_set_light(int ws, int index);

/* The system's depth cue as GL fog, in the workstation's background
 * colour. */
void ruvgl_set_depth_cue(int ws);

#endif
