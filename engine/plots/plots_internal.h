// Helpers shared by the kernels of this directory.
#ifndef KVX_PLOTS_INTERNAL_H
#define KVX_PLOTS_INTERNAL_H

#include <cstddef>

// malloc/realloc that throw std::bad_alloc when memory runs out (a zero
// size gives a valid 1-byte block).
void *plots_alloc(size_t bytes);
void *plots_realloc(void *p, size_t bytes);

// Interpolation parameter of the crossing of level on the edge from a value
// va to vb whose flags differ: always within 0..1, never NaN (a NaN end puts
// the crossing on the other end).
inline float crossing_t(double level, float va, float vb)
{
    if (va != va) return 1.0f;
    if (vb != vb) return 0.0f;
    double t = (level - va) / (static_cast<double>(vb) - va);
    if (!(t >= 0)) return 0.0f;
    if (t > 1) return 1.0f;
    return static_cast<float>(t);
}

// (a - o) . ((b - o) x (c - o)) for nodes of the coordinate arrays x, y, z:
// positive when the three edges from o turn right-handed.
inline double handedness(const float *x, const float *y, const float *z, long o, long a, long b,
                         long c)
{
    const double u[3] = {x[a] - x[o], y[a] - y[o], z[a] - z[o]};
    const double v[3] = {x[b] - x[o], y[b] - y[o], z[b] - z[o]};
    const double w[3] = {x[c] - x[o], y[c] - y[o], z[c] - z[o]};
    return u[0] * (v[1] * w[2] - v[2] * w[1]) + u[1] * (v[2] * w[0] - v[0] * w[2]) +
           u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// Divides (n[0], n[1], n[2]) by its single-precision length; a zero or
// non-finite normal becomes (0, 0, 0).
void normalise3(float *n);

// Adds each triangle's (P1 - P0) x (P2 - P0) to the normals (the last three
// floats) of its three vertices.
void sum_face_normals(float *verts, int stride, const int *tris, int ntris);

// Newell normal of the polygon through the mesh vertices vert[0..n-1],
// divided by its single-precision length when that is not 0.
struct PolyMesh;
void newell_normal(const PolyMesh *m, const int *vert, int n, float *out);

#endif
