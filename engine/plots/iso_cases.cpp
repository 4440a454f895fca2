// The case tables of every cell shape, their triangle counts, the rows
// turned to face increasing values, node flags and the case-code builders
// of the solids.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/plots/kernels.h"
#include "brek/value_memory.h"
#include "engine/plots/plots_internal.h"
#include "engine/plots/shapes.h"
#include "engine/shell/messages.h"

#include "engine/plots/iso_cases.inc"

static_assert(kvx_shapes::HEX.case_offset == ISO_HEX_CASES, "hexahedron rows");
static_assert(kvx_shapes::PRISM.case_offset == ISO_PRISM_CASES, "prism rows");
static_assert(kvx_shapes::PYRAMID.case_offset == ISO_PYR_CASES, "pyramid rows");
static_assert(kvx_shapes::TET.case_offset == ISO_TET_CASES, "tetrahedron rows");
static_assert(ISO_ROW_LEN == 3 * ISO_MAX_TRIS + 1, "a row holds its triangles and a closing 0");

void *plots_alloc(size_t bytes)
{
    void *p = malloc(bytes ? bytes : 1);
    if (!p) {
        db_ReleaseKeeps();
        p = malloc(bytes ? bytes : 1);
    }
    if (!p) throw std::bad_alloc();
    return p;
}

void *plots_realloc(void *p, size_t bytes)
{
    void *q = realloc(p, bytes ? bytes : 1);
    if (!q) {
        db_ReleaseKeeps();
        q = realloc(p, bytes ? bytes : 1);
    }
    if (!q) throw std::bad_alloc();
    return q;
}

void normalise3(float *n)
{
    float len = static_cast<float>(std::sqrt(static_cast<double>(n[0]) * n[0] +
                                             static_cast<double>(n[1]) * n[1] +
                                             static_cast<double>(n[2]) * n[2]));
    if (len != 0 && std::isfinite(len)) {
        n[0] /= len;
        n[1] /= len;
        n[2] /= len;
    } else {
        n[0] = n[1] = n[2] = 0;
    }
}

namespace {

struct OrientedRows {
    int rows[ISO_CASE_ROWS][ISO_ROW_LEN];

    OrientedRows()
    {
        memcpy(rows, iso_cases, sizeof rows);
        orient(kvx_shapes::TET);
        orient(kvx_shapes::PYRAMID);
        orient(kvx_shapes::PRISM);
        orient(kvx_shapes::HEX);
    }

    // The triangles of a row are first made to agree with one another
    // (neighbours sharing an edge run it in opposite directions); then each
    // connected piece is turned as a whole so that, in the reference cell
    // with crossings at the edge midpoints, its triangles' normals point
    // along their edges' directions from the end below the level to the end
    // above, in sum.
    void orient(const kvx_shapes::Shape &s)
    {
        for (int code = 0; code < (1 << s.ncorners); code++) {
            int *row = rows[s.case_offset + code];
            int n = 0;
            while (n < ISO_MAX_TRIS && row[3 * n]) n++;
            int piece[ISO_MAX_TRIS] = {-1, -1, -1, -1, -1};
            for (int seed = 0; seed < n; seed++) {
                if (piece[seed] >= 0) continue;
                piece[seed] = seed;
                bool grown = true;
                while (grown) {
                    grown = false;
                    for (int a = 0; a < n; a++)
                        for (int b = 0; b < n; b++)
                            if (piece[a] == seed && piece[b] < 0 && agree(row + 3 * a, row + 3 * b)) {
                                piece[b] = seed;
                                grown = true;
                            }
                }
                float vote = 0;
                for (int t = 0; t < n; t++)
                    if (piece[t] == seed) vote += facing(s, code, row + 3 * t);
                if (vote < 0)
                    for (int t = 0; t < n; t++)
                        if (piece[t] == seed) std::swap(row[3 * t + 1], row[3 * t + 2]);
            }
        }
    }

    // When triangles a and b share an edge, turns b so that it runs that
    // edge against a; false when they share none.
    static bool agree(const int *a, int *b)
    {
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) {
                const int a0 = a[i], a1 = a[(i + 1) % 3], b0 = b[j], b1 = b[(j + 1) % 3];
                if (a0 == b0 && a1 == b1) {
                    std::swap(b[1], b[2]);
                    return true;
                }
                if (a0 == b1 && a1 == b0) return true;
            }
        return false;
    }

    // Normal of the triangle dotted with the sum of its edges' upward
    // directions, in the reference cell.
    static float facing(const kvx_shapes::Shape &s, int code, const int *tri)
    {
        const float (*ref)[3] = s.corner;  // a cell of positive handedness
        float p[3][3], up[3] = {0, 0, 0};
        for (int v = 0; v < 3; v++) {
            const int *e = s.edges[tri[v] - 1];
            const bool a_set = (code >> e[0]) & 1;
            for (int c = 0; c < 3; c++) {
                p[v][c] = 0.5f * (ref[e[0]][c] + ref[e[1]][c]);
                const float d = ref[e[1]][c] - ref[e[0]][c];
                up[c] += a_set ? -d : d;
            }
        }
        float u[3], w[3];
        for (int c = 0; c < 3; c++) {
            u[c] = p[1][c] - p[0][c];
            w[c] = p[2][c] - p[0][c];
        }
        const float nrm[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                              u[0] * w[1] - u[1] * w[0]};
        return nrm[0] * up[0] + nrm[1] * up[1] + nrm[2] * up[2];
    }
};

}  // namespace

const int *iso_oriented_row(int row)
{
    static const OrientedRows oriented;
    return oriented.rows[row];
}

// The smallest float t with t >= iso, so that for every float v (NaN
// included) v >= t exactly when double(v) >= iso.
static float float_threshold(double iso)
{
    if (iso != iso) return NAN;
    if (iso > FLT_MAX) return HUGE_VALF;
    if (iso < -FLT_MAX) return iso == -HUGE_VAL ? -HUGE_VALF : -FLT_MAX;
    const float t = static_cast<float>(iso);
    return static_cast<double>(t) < iso ? std::nextafter(t, HUGE_VALF) : t;
}

void gen_node_flags(const float *values, double iso, long n, unsigned char *flags)
{
    const float t = float_threshold(iso);
    long i = 0;
#ifdef __SSE2__
    const __m128 tv = _mm_set1_ps(t);
    const __m128i one = _mm_set1_epi8(1);
    for (; i + 16 <= n; i += 16) {
        // NaN compares false.
        const __m128i a = _mm_castps_si128(_mm_cmpge_ps(_mm_loadu_ps(values + i), tv));
        const __m128i b = _mm_castps_si128(_mm_cmpge_ps(_mm_loadu_ps(values + i + 4), tv));
        const __m128i c = _mm_castps_si128(_mm_cmpge_ps(_mm_loadu_ps(values + i + 8), tv));
        const __m128i d = _mm_castps_si128(_mm_cmpge_ps(_mm_loadu_ps(values + i + 12), tv));
        const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(flags + i), _mm_and_si128(bytes, one));
    }
#endif
    for (; i < n; i++) flags[i] = values[i] >= t;
}

static void gen_shape_codes(const unsigned char *flags, const int *nodes, int count, int size,
                            unsigned char *codes)
{
    for (int z = 0; z < count; z++) {
        const int *nd = nodes + static_cast<long>(z) * size;
        int code = 0;
        for (int c = 0; c < size; c++) code |= flags[nd[c]] << c;
        codes[z] = static_cast<unsigned char>(code);
    }
}

void gen_tet_codes(const unsigned char *flags, const int *nodes, int count, unsigned char *codes)
{
    gen_shape_codes(flags, nodes, count, 4, codes);
}

void gen_pyramid_codes(const unsigned char *flags, const int *nodes, int count,
                       unsigned char *codes)
{
    gen_shape_codes(flags, nodes, count, 5, codes);
}

void gen_prism_codes(const unsigned char *flags, const int *nodes, int count,
                     unsigned char *codes)
{
    gen_shape_codes(flags, nodes, count, 6, codes);
}

void gen_hex_codes(const unsigned char *flags, const int *nodes, int count, unsigned char *codes)
{
    gen_shape_codes(flags, nodes, count, 8, codes);
}

void gen_codes3(const unsigned char *flags, const int *nodes, int count, unsigned char *codes)
{
    gen_shape_codes(flags, nodes, count, 3, codes);
}

void gen_codes4(const unsigned char *flags, const int *nodes, int count, unsigned char *codes)
{
    gen_shape_codes(flags, nodes, count, 4, codes);
}

void gen_codes5(const unsigned char *flags, const int *nodes, int count, unsigned char *codes)
{
    gen_shape_codes(flags, nodes, count, 5, codes);
}

void gen_codes6(const unsigned char *flags, const int *nodes, int count, unsigned char *codes)
{
    gen_shape_codes(flags, nodes, count, 6, codes);
}
