/*
 * What the file drivers share: the default colour list, the loops of the
 * set elements and the identity matrix.
 */
#ifndef KVX_RUV_DRIVERS_DRIVER_UTIL_H
#define KVX_RUV_DRIVERS_DRIVER_UTIL_H

#include "ruv/ruv.h"

/* The colours a driver's table starts with: entry 0 the background (0, 0,
 * 1), entry 1 the foreground (1, 1, 1), then the palette. */
enum { RUV_DEFAULT_COLORS = 32 };
extern const float ruv_default_colors[RUV_DEFAULT_COLORS][3];

/* Loop i of a set element whose ends give the last point index of each of
 * its loops: points first..last, clipped to the points the element holds
 * (the last end plus one).  False when the loop has no point. */
inline bool ruv_loop_range(const int *ends, int loops, int i, int *first, int *last)
{
    if (!ends || i < 0 || i >= loops)
        return false;
    int points = ends[loops - 1] + 1;
    int f = i == 0 ? 0 : ends[i - 1] + 1;
    int l = ends[i];
    if (f < 0)
        f = 0;
    if (l > points - 1)
        l = points - 1;
    *first = f;
    *last = l;
    return f <= l;
}

/* Points of all loops of a set element. */
inline int ruv_set_points(const int *ends, int loops)
{
    return ends && loops > 0 && ends[loops - 1] >= 0 ? ends[loops - 1] + 1 : 0;
}

/* The three vertex numbers of triangle t of a triangle mesh, null when
 * one of them names no vertex of the mesh. */
inline const int *ruv_triangle_corners(const RuvTriMeshData *d, int t)
{
    const int *c = d->corners + 3 * static_cast<std::size_t>(t);
    for (int k = 0; k < 3; k++)
        if (c[k] < 0 || c[k] >= d->vertices)
            return nullptr;
    return c;
}

inline void ruv_identity(float m[16])
{
    for (int i = 0; i < 16; i++)
        m[i] = i % 5 == 0 ? 1.0f : 0.0f;
}

#endif
