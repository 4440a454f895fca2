// The geometry of a structured block for its material surfaces: corners,
// neighbourhoods, the mesh's boundary, and the zone fractions averaged to
// the nodes and to face and edge centres.
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/plots/mir/mir_quad3.h"

namespace mir_quad3 {

namespace {

// out[i], i < count: the mean of the zone values r[q][ii] over ii (i - 1
// and i, or i alone when !two, clamped into 0..zx - 1; slowest) and the
// rows r[0..nr) in order, summed in that order.
void mean_line(float *out, int count, bool two, const float *const r[4], int nr, int zx)
{
    const float n = static_cast<float>(nr * (two ? 2 : 1));
    auto at = [&](int ia, int ib) {
        float sum = 0;
        for (int q = 0; q < nr; q++) sum += r[q][ia];
        if (two)
            for (int q = 0; q < nr; q++) sum += r[q][ib];
        return sum / n;
    };
    auto clampx = [&](int v) { return v < 0 ? 0 : v >= zx ? zx - 1 : v; };
    if (!two) {
        for (int i = 0; i < count; i++) out[i] = at(clampx(i), 0);
        return;
    }
    for (int i = 0; i < count; i++) {
        if (i == 1 && zx > 1) {
            // Away from the ends ii runs over i - 1 and i unclamped.
            const int last = count - 1 < zx ? count - 1 : zx;
#ifdef __SSE2__
            // Four at a time, each lane summed in the same order.
            const __m128 div = _mm_set1_ps(n);
            for (; i + 4 <= last; i += 4) {
                __m128 sum = _mm_setzero_ps();
                for (int q = 0; q < nr; q++) sum = _mm_add_ps(sum, _mm_loadu_ps(r[q] + i - 1));
                for (int q = 0; q < nr; q++) sum = _mm_add_ps(sum, _mm_loadu_ps(r[q] + i));
                _mm_storeu_ps(out + i, _mm_div_ps(sum, div));
            }
#endif
            for (; i < last; i++) out[i] = at(i - 1, i);
            if (i >= count) break;
        }
        out[i] = at(clampx(i - 1), clampx(i));
    }
}

}  // namespace

void corner_pos_of(const Quad3 &q, int i, int j, int k, int c, float p[3])
{
    q.corner_pos(i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1), p);
}

// The same corner in the surface's frame, where the zone is carved.
void corner_in_frame(const Quad3 &q, int i, int j, int k, int c, float p[3])
{
    corner_pos_of(q, i, j, k, c, p);
    for (int a = 0; a < 3; a++) p[a] -= q.s->frame.origin[a];
}

// Mean of the working fractions of the zones i0..i1 x j0..j1 x k0..k1
// around each face and edge centre (levels 2 and 3), indices clamped into
// the block, summed with i slowest and k fastest.
void average(Quad3 &q)
{
    const ZoneFractions &zf = *q.zf;
    // The rows of fractions read out for one mean_line.
    std::vector<float> row_buf(static_cast<size_t>(4) * q.zx);
    for (int m = 0; m < zf.nuse; m++) {
        // The zone rows (j, k) over j0..j1 x k0..k1 (j slowest), clamped.
        auto rows = [&](int j0, int j1, int k0, int k1, const float *r[4]) {
            int nr = 0;
            for (int j = j0; j <= j1; j++)
                for (int k = k0; k <= k1; k++) {
                    const long z0 = q.zid(0, clampi(j, q.zy), clampi(k, q.zz));
                    float *out = row_buf.data() + static_cast<long>(nr) * q.zx;
                    for (int i = 0; i < q.zx; i++) out[i] = zf_fraction(&zf, zf.work, m, z0 + i);
                    r[nr++] = out;
                }
            return nr;
        };
        const float *r[4];
        if (q.level >= 2) {
            float *fv = q.face.data() + m * q.nface;
            long f = 0;
            for (int k = 0; k < q.zz; k++)
                for (int j = 0; j < q.zy; j++, f += q.nx)
                    mean_line(fv + f, q.nx, true, r, rows(j, j, k, k, r), q.zx);
            for (int k = 0; k < q.zz; k++)
                for (int j = 0; j < q.ny; j++, f += q.zx)
                    mean_line(fv + f, q.zx, false, r, rows(j - 1, j, k, k, r), q.zx);
            for (int k = 0; k < q.nz; k++)
                for (int j = 0; j < q.zy; j++, f += q.zx)
                    mean_line(fv + f, q.zx, false, r, rows(j, j, k - 1, k, r), q.zx);
        }
        if (q.level >= 3) {
            float *ev = q.edge.data() + m * q.nedge;
            long e = 0;
            for (int k = 0; k < q.nz; k++)
                for (int j = 0; j < q.ny; j++, e += q.zx)
                    mean_line(ev + e, q.zx, false, r, rows(j - 1, j, k - 1, k, r), q.zx);
            for (int k = 0; k < q.nz; k++)
                for (int j = 0; j < q.zy; j++, e += q.nx)
                    mean_line(ev + e, q.nx, true, r, rows(j, j, k - 1, k, r), q.zx);
            for (int k = 0; k < q.zz; k++)
                for (int j = 0; j < q.ny; j++, e += q.nx)
                    mean_line(ev + e, q.nx, true, r, rows(j - 1, j, k, k, r), q.zx);
        }
    }
}

// Grid face of zone (i, j, k) on side f (index into the face values).
long grid_face(const Quad3 &q, int i, int j, int k, int f)
{
    const long a = static_cast<long>(q.nx) * q.zy * q.zz, b = static_cast<long>(q.zx) * q.ny * q.zz;
    switch (f) {
    case 0: case 1:
        return (i + (f == 1)) + static_cast<long>(q.nx) * (j + static_cast<long>(q.zy) * k);
    case 2: case 3:
        return a + i + static_cast<long>(q.zx) * ((j + (f == 3)) + static_cast<long>(q.ny) * k);
    default:
        return a + b + i + static_cast<long>(q.zx) * (j + static_cast<long>(q.zy) * (k + (f == 5)));
    }
}

// Grid edge from corner c0 to corner c1 of zone (i, j, k).
long grid_edge(const Quad3 &q, int i, int j, int k, int c0, int c1)
{
    const int lo = c0 < c1 ? c0 : c1, d = c0 ^ c1;
    const int di = lo & 1, dj = (lo >> 1) & 1, dk = (lo >> 2) & 1;
    const long a = static_cast<long>(q.zx) * q.ny * q.nz, b = static_cast<long>(q.nx) * q.zy * q.nz;
    if (d == 1) return i + static_cast<long>(q.zx) * ((j + dj) + static_cast<long>(q.ny) * (k + dk));
    if (d == 2) return a + (i + di) + static_cast<long>(q.nx) * (j + static_cast<long>(q.zy) * (k + dk));
    return a + b + (i + di) + static_cast<long>(q.nx) * ((j + dj) + static_cast<long>(q.ny) * k);
}

// The 27-zone neighbourhood inside the block, di slowest and dk fastest.
int neighbourhood(const Quad3 &q, int i, int j, int k, int out[27])
{
    int n = 0;
    if (i > 0 && i < q.zx - 1 && j > 0 && j < q.zy - 1 && k > 0 && k < q.zz - 1) {
        // Away from the block's sides every neighbour is inside.
        const int z = static_cast<int>(q.zid(i, j, k)), sj = q.zx, sk = q.zx * q.zy;
        for (int di = -1; di <= 1; di++)
            for (int dj = -1; dj <= 1; dj++)
                for (int dk = -1; dk <= 1; dk++) out[n++] = z + di + dj * sj + dk * sk;
        return n;
    }
    for (int di = -1; di <= 1; di++)
        for (int dj = -1; dj <= 1; dj++)
            for (int dk = -1; dk <= 1; dk++)
                if (q.inside(i + di, j + dj, k + dk))
                    out[n++] = static_cast<int>(q.zid(i + di, j + dj, k + dk));
    return n;
}

// The zone across face f of real zone (i, j, k), or -1 when the face lies
// on the mesh's boundary: on the block's side, or towards a ghost zone
// that is not at a seam with another block (an outer ghost layer).
long zone_across(const Quad3 &q, int i, int j, int k, int f)
{
    const int a = i + kFaceStep[f][0], b = j + kFaceStep[f][1], c = k + kFaceStep[f][2];
    if (!q.inside(a, b, c)) return -1;
    if (q.real(a, b, c)) return q.zid(a, b, c);
    if (!q.seams) return -1;
    float p[4][3];
    for (int e = 0; e < 4; e++) corner_pos_of(q, i, j, k, kFaceRing[f][e], p[e]);
    return q.seams->has(p, 4) ? q.zid(a, b, c) : -1;
}

// Bit f: face f of real zone (i, j, k) lies on the mesh's boundary
// (zone_across gives -1).
unsigned boundary_sides(const Quad3 &q, int i, int j, int k)
{
    unsigned bits = static_cast<unsigned>(i == q.lo[0]) | static_cast<unsigned>(i == q.hi[0] - 1) << 1 |
                    static_cast<unsigned>(j == q.lo[1]) << 2 | static_cast<unsigned>(j == q.hi[1] - 1) << 3 |
                    static_cast<unsigned>(k == q.lo[2]) << 4 | static_cast<unsigned>(k == q.hi[2] - 1) << 5;
    for (int f = 0; q.seams && f < 6; f++)
        if (((bits >> f) & 1) && zone_across(q, i, j, k, f) >= 0) bits &= ~(1u << f);
    return bits;
}

}  // namespace mir_quad3
