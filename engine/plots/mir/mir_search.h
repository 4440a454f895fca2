// The arithmetic of the accumulator's search for a triangle's corners
// among the vertices of its neighbourhood, several lanes at a time where
// the processor has them: corners against vertices, bounds against
// bounds, a corner's weights of the zone's corners.
#ifndef KVX_PLOTS_MIR_SEARCH_H
#define KVX_PLOTS_MIR_SEARCH_H

#include <cmath>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/plots/mir/mir_store.h"
#include "engine/plots/mir/mir_surface.h"

// The three corners of a triangle, laid out for corner_hits.
struct CornerKeys {
#ifdef __SSE2__
    __m128 x, y, z;  // lanes: corners 0, 1, 2 and a copy of corner 2
    CornerKeys(const float p1[3], const float p2[3], const float p3[3])
        : x(_mm_setr_ps(p1[0], p2[0], p3[0], p3[0])), y(_mm_setr_ps(p1[1], p2[1], p3[1], p3[1])),
          z(_mm_setr_ps(p1[2], p2[2], p3[2], p3[2]))
    {
    }
#else
    float p[3][3];
    CornerKeys(const float p1[3], const float p2[3], const float p3[3])
        : p{{p1[0], p1[1], p1[2]}, {p2[0], p2[1], p2[2]}, {p3[0], p3[1], p3[2]}}
    {
    }
#endif
};

// Bit q set when corner q lies within the merge distance of v on every
// axis: all nine comparisons at once, without branches.
inline unsigned corner_hits(const CornerKeys &c, const SurfaceKey &v, float within)
{
#ifdef __SSE2__
    const __m128 abs = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)), same = _mm_set1_ps(within);
    const __m128 nx = _mm_cmplt_ps(_mm_and_ps(_mm_sub_ps(c.x, _mm_set1_ps(v.x)), abs), same);
    const __m128 ny = _mm_cmplt_ps(_mm_and_ps(_mm_sub_ps(c.y, _mm_set1_ps(v.y)), abs), same);
    const __m128 nz = _mm_cmplt_ps(_mm_and_ps(_mm_sub_ps(c.z, _mm_set1_ps(v.z)), abs), same);
    return static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(_mm_and_ps(nx, ny), nz))) & 7u;
#else
    unsigned hits = 0;
    for (int q = 0; q < 3; q++)
        hits |= static_cast<unsigned>((std::fabs(c.p[q][0] - v.x) < within) &
                                      (std::fabs(c.p[q][1] - v.y) < within) &
                                      (std::fabs(c.p[q][2] - v.z) < within))
                << q;
    return hits;
#endif
}

// The bounds of a triangle's corners widened by more than the merge
// distance: by twice it and a 2^-21 part of the bound, more than the
// rounding of the float sums can take back, so that a row whose vertices
// all lie beyond them holds none within the merge distance of a corner.
// (A NaN coordinate, which meets nothing, may leave a bound NaN, and then
// no row is passed over.)
struct RowReach {
    float lo[4], hi[4];
    RowReach(const float p1[3], const float p2[3], const float p3[3], float within)
    {
#ifdef __SSE2__
        const __m128 a = _mm_setr_ps(p1[0], p1[1], p1[2], 0), b = _mm_setr_ps(p2[0], p2[1], p2[2], 0),
                     c = _mm_setr_ps(p3[0], p3[1], p3[2], 0);
        const __m128 mn = _mm_min_ps(_mm_min_ps(a, b), c), mx = _mm_max_ps(_mm_max_ps(a, b), c);
        const __m128 abs = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 base = _mm_set1_ps(2 * within), part = _mm_set1_ps(1.0f / (1 << 21));
        _mm_storeu_ps(lo, _mm_sub_ps(mn, _mm_add_ps(base, _mm_mul_ps(_mm_and_ps(mn, abs), part))));
        _mm_storeu_ps(hi, _mm_add_ps(mx, _mm_add_ps(base, _mm_mul_ps(_mm_and_ps(mx, abs), part))));
#else
        for (int k = 0; k < 3; k++) {
            const float mn = std::fmin(std::fmin(p1[k], p2[k]), p3[k]);
            const float mx = std::fmax(std::fmax(p1[k], p2[k]), p3[k]);
            lo[k] = mn - (2 * within + std::fabs(mn) * (1.0f / (1 << 21)));
            hi[k] = mx + (2 * within + std::fabs(mx) * (1.0f / (1 << 21)));
        }
        lo[3] = hi[3] = 0;
#endif
    }
    // Whether the vertices of a row (its bounds lo, hi) all keep clear of
    // the corners.
    template <class Row> bool clear_of(const Row &r) const
    {
#ifdef __SSE2__
        const __m128 rlo = _mm_loadu_ps(r.lo);
        const __m128 rhi = _mm_loadu_ps(r.hi);
        const __m128 out = _mm_or_ps(_mm_cmpgt_ps(rlo, _mm_loadu_ps(hi)),
                                     _mm_cmplt_ps(rhi, _mm_loadu_ps(lo)));
        return _mm_movemask_ps(out) != 0;
#else
        return (r.lo[0] > hi[0]) | (r.hi[0] < lo[0]) | (r.lo[1] > hi[1]) | (r.hi[1] < lo[1]) |
               (r.lo[2] > hi[2]) | (r.hi[2] < lo[2]);
#endif
    }
};

// out[i] = w[0] * table->w[0][i] + ... + w[3] * table->w[3][i], summed in
// that order.
inline void corner_weights(const float w[4], const CornerWeightTable *table, float out[8])
{
#ifdef __SSE2__
    for (int h = 0; h < 8; h += 4) {
        __m128 sum = _mm_mul_ps(_mm_set1_ps(w[0]), _mm_loadu_ps(table->w[0] + h));
        for (int c = 1; c < 4; c++)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w[c]), _mm_loadu_ps(table->w[c] + h)));
        _mm_storeu_ps(out + h, sum);
    }
#else
    for (int i = 0; i < 8; i++)
        out[i] = w[0] * table->w[0][i] + w[1] * table->w[1][i] + w[2] * table->w[2][i] +
                 w[3] * table->w[3][i];
#endif
}

// Bit i set when w[i] is not +0.
inline unsigned kept_weights(const float w[8])
{
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w)), zero);
    const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w + 4)), zero);
    const unsigned zeros = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(a))) |
                           static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(b))) << 4;
    return ~zeros & 0xffu;
#else
    unsigned mask = 0;
    for (int i = 0; i < 8; i++) {
        std::uint32_t bits;
        std::memcpy(&bits, &w[i], sizeof bits);
        mask |= static_cast<unsigned>(bits != 0) << i;
    }
    return mask;
#endif
}

// Whether the n numbers at a and b are the same.
inline bool same_ints(const int *a, const int *b, int n)
{
    int k = 0;
#ifdef __SSE2__
    for (; k + 4 <= n; k += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + k));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(x, y)) != 0xffff) return false;
    }
#endif
    for (; k < n; k++)
        if (a[k] != b[k]) return false;
    return true;
}

// v[0..2] / d, each quotient rounded as a division of its own.
inline void divide3(float v[3], float d)
{
#ifdef __SSE2__
    float out[4];
    _mm_storeu_ps(out, _mm_div_ps(_mm_setr_ps(v[0], v[1], v[2], 0), _mm_set1_ps(d)));
    v[0] = out[0];
    v[1] = out[1];
    v[2] = out[2];
#else
    for (int c = 0; c < 3; c++) v[c] /= d;
#endif
}

#endif
