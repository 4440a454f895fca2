// Vector and 4 x 4 matrix arithmetic of the lighting preview renderer:
// products, the inverse, a look-at, a perspective projection, a
// placement, the viewport of a pixmap and a virtual trackball.
//
// Matrices are row by row (m[0..3] the first row); points are column
// vectors, so A x B applies B first.
#ifndef KVX_GUI_M3D_MATH_H
#define KVX_GUI_M3D_MATH_H

struct M3dVector {
    float x, y, z, w;
};

struct M3dMatrix {
    float m[16];
};

M3dVector m3d_vector(float x, float y, float z);
M3dVector m3d_scale(M3dVector v, float s);
float m3d_length(M3dVector v);
M3dVector m3d_normalize(M3dVector v);
M3dVector m3d_negate(M3dVector v);
float m3d_dot(M3dVector a, M3dVector b);
M3dVector m3d_sub(M3dVector a, M3dVector b);
M3dVector m3d_cross(M3dVector a, M3dVector b);
// A point (divided by the fourth row's w') and a direction (upper left
// 3 x 3 only).
M3dVector m3d_transform_point(const M3dMatrix &m, M3dVector p);
M3dVector m3d_transform_direction(const M3dMatrix &m, M3dVector d);

M3dMatrix m3d_identity();
M3dMatrix m3d_zero();
M3dMatrix m3d_mat_mul(const M3dMatrix &a, const M3dMatrix &b);
// The inverse; the identity for a singular matrix.
M3dMatrix m3d_mat_invert(const M3dMatrix &m);
M3dMatrix m3d_look_at(M3dVector eye, M3dVector centre, M3dVector up);
M3dMatrix m3d_perspective(float near_plane, float far_plane, float fov);
M3dMatrix m3d_place(M3dVector position, M3dVector target, M3dVector up);
// Projected -1..1 to the middle square of a w x h pixmap, y down.
M3dMatrix m3d_viewport(int width, int height);
M3dMatrix m3d_trackball(float x0, float y0, float x1, float y1);

#endif
