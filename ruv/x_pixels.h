/*
 * Ruv's X state and the X pixel values of colours.
 *
 * The X-based drivers (Xlib, Mesa window, GLX), the RuvDraw widget and
 * Ruv's own windows share one record of the display, the visual in use and
 * the per-workstation windows.  The pixel format of a true-colour visual is
 * ruv_pixel_packing (ruv.h), set by x11_init_pixel_format; colour-index
 * visuals use a 4 x 4 x 4 colour cube of 64 cells from `base_pixel` of
 * ruv_display_defaults in its `colormap`.
 */
#ifndef KVX_RUV_X_PIXELS_H
#define KVX_RUV_X_PIXELS_H

#include <X11/Xlib.h>

#include "ruv/ruv.h"

struct RuvXState {
    Display *display;            /* Ruv's display; null until one is opened or given */
    int fd;                      /* its connection's descriptor, -1 without one */
    Visual *visual;              /* the visual in use */
    int depth;                   /* its depth: 1, 8, 12, 15, 16 or 24 */
    int color_index;             /* 1: a colormapped visual (no colour masks) */
    int cube_owned;              /* 1: the cube's 64 cells may be stored into */
    Window windows[RUV_MAX_WORKSTATIONS];         /* per workstation, None when none */
    Window cursor_windows[RUV_MAX_WORKSTATIONS];  /* per workstation, None when none */
    GC gcs[RUV_MAX_WORKSTATIONS];                 /* per workstation, null when none */
    Window current_window;       /* those of the workstation being drawn */
    GC current_gc;
    int color_ws;                /* workstation whose colour table is current */
};
extern RuvXState ruv_x;

/* Back to the state at program start, after its display was closed (for
 * tests). */
void ruv_x_reset(void);

enum {
    RUV_CUBE_LEVELS = 4,             /* levels per component */
    RUV_CUBE_CELLS = 64,             /* cells of the cube */
    RUV_CUBE_PRIVATE_OFFSET = 80     /* in a private map the cube starts at size - 80 */
};

/* The pixel format of a true-colour visual into ruv_pixel_packing; the
 * format code 0 (0x00RRGGBB), 1 (0x00BBGGRR) or 2 (general shifts).  A null
 * display takes the host's byte order. */
int x11_init_pixel_format(Display *display, const Visual *visual);

/* A colour of bytes 0..255 as a pixel of the current format.  Shifts and
 * keep counts that do not fit a 32-bit pixel (PSetColorApprox can store
 * any) drop their component instead of shifting out of range. */
unsigned long x11_rgb_to_pixel(int r, int g, int b);
/* The same from floats 0..1: each the value times 255 truncated, below 0
 * giving 0 and above 254 giving 255. */
unsigned long x11_float_rgb_to_pixel(float r, float g, float b);
/* The inverse conversions; format 2 gives each field as stored (not
 * widened to 8 bits) in x11_pixel_to_rgb. */
void x11_pixel_to_rgb(unsigned long pixel, int *r, int *g, int *b);
void x11_pixel_to_float_rgb(unsigned long pixel, float *r, float *g, float *b);

/* A colormap holding the cube for a colour-index visual, and its base
 * pixel: 64 consecutive writable cells of the default colormap when they
 * can be had, else a private colormap of the visual (at most 256 entries)
 * with the default map's entries copied in and the cube at size - 80.
 * Selects ws's colour table and sets the cube-owned flag.  0, or -1 when
 * neither can be had (a visual whose cells cannot be written). */
int x11_setup_colormap(Display *display, Window root, Visual *visual, Colormap *colormap,
                       int *base_pixel, int ws);

/* The cube cell of a colour (components 0..1): 16 q(r) + 4 q(g) + q(b) +
 * base_pixel, q(c) = trunc(3c + 0.5) kept to 0..3. */
unsigned long x11_cube_pixel(float r, float g, float b);

/* Stores the cube's 64 colours (levels 0, 1/3, 2/3, 1) into the cells from
 * base_pixel of ruv_display_defaults' colormap, when the cube is owned.
 * 0, or -1 when nothing was stored. */
int x11_store_color_cube(Display *display);

#endif
