// Normals, areas and volumes of the material kernels' small triangles and
// tetrahedra, the same at every scale: the edge vectors are first brought
// near unit length by a power of two, which changes no digit of a product
// or a quotient, so that neither the products nor their squares leave the
// float range (a nanometre triangle's squared cross product is below the
// smallest float).  At unit size the factor is 1 and every result is what
// the plain float expression gives.
#ifndef KVX_PLOTS_MIR_NORMAL_H
#define KVX_PLOTS_MIR_NORMAL_H

#include <cmath>

// The power of two that brings the largest of the n magnitudes into
// [0.5, 1): 1 for none, or where the magnitudes are already near 1.
inline double mir_unit_factor(const float *v, int n)
{
    // A NaN leaves m as it was, as fmax would, without its call.
    float m = 0;
    for (int k = 0; k < n; k++) {
        const float a = std::fabs(v[k]);
        m = a > m ? a : m;
    }
    if (!(m > 0) || !std::isfinite(m) || (m >= 0x1p-20f && m <= 0x1p20f)) return 1;
    int e;
    std::frexp(m, &e);
    return std::ldexp(1.0, -e);
}

// ab = (a x b) as float products of the edge vectors a and b, brought near
// unit length by the factor f (returned): the true cross product is ab / f^2.
inline double mir_cross(const float a[3], const float b[3], float ab[3])
{
    const float ends[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
    const double f = mir_unit_factor(ends, 6);
    float u[3], v[3];
    for (int k = 0; k < 3; k++) {
        u[k] = static_cast<float>(a[k] * f);
        v[k] = static_cast<float>(b[k] * f);
    }
    ab[0] = u[1] * v[2] - u[2] * v[1];
    ab[1] = u[2] * v[0] - u[0] * v[2];
    ab[2] = u[0] * v[1] - u[1] * v[0];
    return f;
}

// The unit normal of a x b into n; false, n untouched, when a x b is 0.
inline bool mir_unit_normal(const float a[3], const float b[3], float n[3])
{
    float c[3];
    mir_cross(a, b, c);
    const float len2 = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
    if (len2 == 0) return false;
    const float len = std::sqrt(len2);
    for (int k = 0; k < 3; k++) n[k] = c[k] / len;
    return true;
}

// Half the length of a x b: the area of the triangle they span.
inline float mir_triangle_area(const float a[3], const float b[3])
{
    float c[3];
    const double f = mir_cross(a, b, c);
    const float half = 0.5f * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    return static_cast<float>(half / (f * f));
}

#endif
