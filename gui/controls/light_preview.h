// The lighting window's preview renderer: a small software 3-D renderer
// that lights and transforms lines and triangles as they are added and
// paints them far to near into an X pixmap (painter's algorithm, no depth
// buffer).  One renderer per program; its state is module-static.
//
// Misuse (creating twice, using before creating, a light number outside
// 1..8) prints a message on standard error and aborts.
#ifndef KVX_GUI_LIGHT_PREVIEW_H
#define KVX_GUI_LIGHT_PREVIEW_H

#include <X11/Xlib.h>

#include "gui/controls/m3d_math.h"

enum {
    M3D_LINE = 0,         // v[0], v[1] end points, v[2] colour
    M3D_TRIANGLE = 1,     // v[0..2] corners, v[3] colour
    M3D_LIT_TRIANGLE = 2  // v[0..2] corners, v[3] normal, v[4] colour (worked out when added)
};

enum {
    M3D_LIGHT_NONE = 0,
    M3D_LIGHT_AMBIENT = 1,
    M3D_LIGHT_MODEL = 2,  // directional, shading in model coordinates
    M3D_LIGHT_VIEW = 3    // directional, shading in viewing coordinates
};

struct M3dPrimitive {
    M3dVector v[5];
};

struct M3dSortKey {
    float depth;
    int type;
    int primitive;  // index into the store, stable across growth
};

struct M3dLight {
    int type;
    M3dVector direction;  // unit length, or zero
    float r, g, b;
};

// The display the renderer draws on (the front end's connection); set
// before m3d_create.
void m3d_set_display(Display *display);

void m3d_create(int width, int height);
void m3d_destroy();
void m3d_resize(int width, int height);
void m3d_set_model_matrix(const M3dMatrix &m);
void m3d_set_view_matrix(const M3dMatrix &m);
void m3d_set_projection_matrix(const M3dMatrix &m);
void m3d_set_background(float r, float g, float b);
void m3d_set_light(int n, int type, float x, float y, float z, float r, float g, float b);
void m3d_clear();
void m3d_add_primitive(int type, const M3dPrimitive &p);
void m3d_add_primitives(int count, int type, const M3dPrimitive *p);
void m3d_flush();
Pixmap m3d_get_buffer();

M3dPrimitive m3d_make_line(const float p0[3], const float p1[3], const float colour[3]);
M3dPrimitive m3d_make_triangle(const float p0[3], const float p1[3], const float p2[3], const float colour[3]);
M3dPrimitive m3d_make_lit_triangle(const float p0[3], const float p1[3], const float p2[3], const float normal[3]);

// The store as it stands: primitives added since the last clear, the
// room allocated, and a stored (lit, screen-space) primitive.
int m3d_store_count();
int m3d_store_capacity();
const M3dPrimitive &m3d_stored(int index);
// A key of the store; after a flush the keys stand in drawing order.
const M3dSortKey &m3d_key(int index);
// The pixmap's size (0 x 0 without one).
int m3d_width();
int m3d_height();

#endif
