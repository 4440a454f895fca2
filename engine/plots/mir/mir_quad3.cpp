// Material surfaces of a 3-D structured block: zone fractions averaged to
// nodes (and face and edge centres at the finer levels), mixed zones cut
// into 5, 24 or 48 tetrahedra and carved by material, clean zones adding
// their faces towards other materials whole.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir_large.h"
#include "engine/plots/mir/mir_hidden.h"
#include "engine/plots/mir/mir_tets.h"
#include "engine/plots/mir/mir_pass.h"
#include "engine/plots/mir/mir3d.h"
#include "engine/plots/mir/mir_seams.h"
#include "engine/plots/mir/mir_store.h"
#include "engine/plots/plots_internal.h"

double mir_zone_tet(MaterialSurface *s, const ZoneFractions *zf, int zone, int nneigh,
                    const int *neigh, const TetCorner corner[4], const CornerWeightTable *table,
                    const MirFaceRecord *const face[4], const float *fraction, double *total,
                    int mode)
{
    const int *absent[4];
    int kind[4], across[4];
    for (int u = 0; u < 4; u++) {
        absent[u] = face[u]->absent;
        kind[u] = face[u]->kind;
        across[u] = face[u]->across;
    }
    if (decompose_tet_materials(s, zone, nneigh, neigh, zf->nuse, zf->table, corner, table, absent,
                                kind, across, fraction, total, mode) != 0)
        return -1;
    if (mode) return 0;  // the final pass adds up no volume
    return tetrahedron_volume(corner[0].x, corner[1].x, corner[2].x, corner[3].x, corner[0].y,
                              corner[1].y, corner[2].y, corner[3].y, corner[0].z, corner[1].z,
                              corner[2].z, corner[3].z);
}

namespace {

// Ring corners of the six zone faces, counter-clockwise seen from outside.
const int kFaceRing[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
const int kFaceStep[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

// The block as every thread of its passes sees it.
struct Quad3Block {
    const float *x, *y, *z;
    int nx, ny, nz;  // node dimensions
    int zx, zy, zz;  // zone dimensions
    int lo[3], hi[3];
    int closed, curvilinear, level;
    const MirSeams *seams;  // none: every ghost layer is an outer one
    ZoneFractions *zf;
    MaterialSurface *s;
    long nface, nedge;
    // Zone z's indices.
    void indices(long z, int *i, int *j, int *k) const
    {
        *i = static_cast<int>(z % zx);
        *j = static_cast<int>((z / zx) % zy);
        *k = static_cast<int>(z / (static_cast<long>(zx) * zy));
    }
    // Whether zone z is in the real range (and so cut when it is mixed).
    bool decomposed(long z) const
    {
        int a, b, c;
        indices(z, &a, &b, &c);
        return real(a, b, c);
    }

    // Whether zone (i, j, k) is in the real range.
    bool real(int i, int j, int k) const
    {
        return i >= lo[0] && i < hi[0] && j >= lo[1] && j < hi[1] && k >= lo[2] && k < hi[2];
    }

    long zid(int i, int j, int k) const { return i + static_cast<long>(zx) * (j + static_cast<long>(zy) * k); }
    long nid(int i, int j, int k) const { return i + static_cast<long>(nx) * (j + static_cast<long>(ny) * k); }
    bool inside(int i, int j, int k) const
    {
        return i >= 0 && i < zx && j >= 0 && j < zy && k >= 0 && k < zz;
    }
    void corner_pos(int i, int j, int k, float p[3]) const
    {
        if (curvilinear) {
            const long n = nid(i, j, k);
            p[0] = x[n];
            p[1] = y[n];
            p[2] = z[n];
        } else {
            p[0] = x[i];
            p[1] = y[j];
            p[2] = z[k];
        }
    }
};

struct Quad3 : Quad3Block {
    MirLargeArray<float> face, edge;  // [material][item], all written by average
    MirLargeArray<int> zones;  // mixed zones decomposed, in order
    long nzones_cut = 0;
    // Scratch per zone.
    std::vector<int> absent_buf;  // 8 face records' absence flags
    std::vector<float> level_buf;
    std::vector<float> corner_buf;
    std::vector<float> around_buf;  // 27 zones x nuse
    MirZoneTies ties;  // the final pass's zones with ties
    std::vector<float> across_buf;
    std::vector<float> tie_buf;  // nuse
    // Room in the scratch for a zone of nuse materials.
    void make_scratch(int nuse)
    {
        absent_buf.assign(7 * (nuse + 1), 0);
        level_buf.assign(6 * (nuse + 1), 0.0f);
        corner_buf.assign(8 * (nuse + 1), 0.0f);
        around_buf.assign(27 * (nuse + 1) + 3, 0.0f);
        tie_buf.assign(nuse + 1, 0.0f);
    }
};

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

int clampi(int v, int n) { return v < 0 ? 0 : v >= n ? n - 1 : v; }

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

// The record of a face of a zone that looks at zone z across it (-1: the
// mesh's boundary), or, self, at the zone itself.
void face_record(Quad3 &q, long z, bool self, MirFaceRecord *r, int *flags)
{
    const ZoneFractions &zf = *q.zf;
    if (self) {
        r->kind = 0;
        r->across = -1;
        for (int m = 0; m < zf.nuse; m++) flags[m] = 0;
    } else if (z < 0) {
        r->kind = 2;
        r->across = -2;
        for (int m = 0; m < zf.nuse; m++) flags[m] = q.closed;
    } else {
        r->kind = 1;
        r->across = 0;
        const long at = zf_own(&zf, z);
        if (at < 0) {
            const int l = zf_filler(&zf, z);
            r->across = l;
            for (int m = 0; m < zf.nuse; m++) flags[m] = m != l;
        } else {
            const float *w = zf.work + at;
            for (int m = 0; m < zf.nuse; m++) {
                const float v = w[m * zf.nown];
                if (v > w[r->across * zf.nown]) r->across = m;
                flags[m] = v == 0;
            }
        }
    }
    r->absent = flags;
}

// The mean working fraction of each material at the 8 corners of zone
// (i, j, k), out[corner * nuse + m]: at node (a, b, c) the mean of the zones
// a - 1..a x b - 1..b x c - 1..c, indices clamped into the block, summed
// with the first index slowest and the last fastest.
void zone_corner_levels(Quad3 &q, int i, int j, int k, float *out)
{
    const ZoneFractions &zf = *q.zf;
    long at[27];  // zones i - 1..i + 1 x j - 1..j + 1 x k - 1..k + 1 (k slowest), clamped
    for (int c = 0; c < 3; c++)
        for (int b = 0; b < 3; b++)
            for (int a = 0; a < 3; a++)
                at[a + 3 * (b + 3 * c)] = q.zid(clampi(i - 1 + a, q.zx), clampi(j - 1 + b, q.zy),
                                              clampi(k - 1 + c, q.zz));
    float *fr = q.around_buf.data();  // [zone of the 27][material]
    for (int n = 0; n < 27; n++) zf_fractions(&zf, zf.work, at[n], fr + n * zf.nuse);
    int m = 0;
#ifdef __SSE2__
    // Four materials at a time, each lane summed in the same order (lanes
    // past the last material read on into room to spare and are dropped).
    for (; m < zf.nuse; m += 4)
        for (int c = 0; c < 8; c++) {
            const int a = c & 1, b = (c >> 1) & 1, d = (c >> 2) & 1;
            __m128 sum = _mm_setzero_ps();
            for (int ia = a; ia <= a + 1; ia++)
                for (int jb = b; jb <= b + 1; jb++)
                    for (int kd = d; kd <= d + 1; kd++)
                        sum = _mm_add_ps(sum, _mm_loadu_ps(fr + (ia + 3 * (jb + 3 * kd)) * zf.nuse + m));
            alignas(16) float lanes[4];
            _mm_store_ps(lanes, _mm_div_ps(sum, _mm_set1_ps(8.0f)));
            for (int l = 0; l < 4 && m + l < zf.nuse; l++) out[c * zf.nuse + m + l] = lanes[l];
        }
#endif
    for (; m < zf.nuse; m++) {
        float v[27];
        for (int n = 0; n < 27; n++) v[n] = fr[n * zf.nuse + m];
        for (int c = 0; c < 8; c++) {
            const int a = c & 1, b = (c >> 1) & 1, d = (c >> 2) & 1;
            float sum = 0;
            for (int ia = a; ia <= a + 1; ia++)
                for (int jb = b; jb <= b + 1; jb++)
                    for (int kd = d; kd <= d + 1; kd++) sum += v[ia + 3 * (jb + 3 * kd)];
            out[c * zf.nuse + m] = sum / 8.0f;
        }
    }
}

// Where a tetrahedron of a zone lies: the zone corner at each of its
// corners (-1 for a centre or a midpoint), and the zone across each of its
// faces (-1 for a face inside the zone or on the block boundary).
struct TetPlace {
    int corner[4];
    long across[4];
};

// Each tetrahedron of zone (i, j, k) in order, with its corners, corner
// weights, face records and place, to run(corners, table, faces, place);
// false when run fails.  corner_levels: the materials' levels at the
// zone's 8 corners.
template <class Run>
bool zone_tets(Quad3 &q, int zone, int i, int j, int k, const float *corner_levels, Run &&run)
{
    const ZoneFractions &zf = *q.zf;
    const int nuse = zf.nuse;
    float cp[8][3];
    for (int c = 0; c < 8; c++) corner_in_frame(q, i, j, k, c, cp[c]);
    auto node_levels = [&](int c, float *out) {
        std::memcpy(out, corner_levels + c * nuse, sizeof(float) * nuse);
    };
    float *lv = q.level_buf.data();  // 4 corners x nuse
    MirFaceRecord rec[7];
    int *flags = q.absent_buf.data();  // 7 x nuse
    if (q.level == 1) {
        static const int kTets[5][4] = {{0, 1, 4, 2}, {1, 3, 7, 2}, {1, 5, 4, 7}, {7, 6, 4, 2}, {1, 4, 2, 7}};
        // Face looks at: 0 inside, else 1 + side (0 low i .. 5 high k) before mirroring.
        static const int kLook[5][4] = {{3, 1, 5, 0}, {2, 0, 5, 4}, {3, 0, 2, 6}, {6, 0, 4, 1}, {0, 0, 0, 0}};
        // The pattern alternates from the first real zone on, so that
        // layers of ghost zones do not mirror it.
        const int ri = i - q.lo[0], rj = j - q.lo[1], rk = k - q.lo[2];
        const int p = (ri & 1) + 2 * (rj & 1) + 4 * (rk & 1);
        const int sx = (ri & 1) ? -1 : 1, sy = (rj & 1) ? -1 : 1, sz = (rk & 1) ? -1 : 1;
        const bool swap = (ri + rj + rk) % 2 == 0;
        long look[6];  // the zone each side of the table looks at
        face_record(q, -1, true, &rec[0], flags);
        for (int side = 0; side < 6; side++) {
            const int d = side / 2, sgn = (side & 1) ? 1 : -1;
            const int st = d == 0 ? sx : d == 1 ? sy : sz;
            look[side] = zone_across(q, i, j, k, 2 * d + (sgn * st > 0));
            face_record(q, look[side], false, &rec[1 + side], flags + (1 + side) * nuse);
        }
        for (int t = 0; t < 5; t++) {
            int corner[4];
            const MirFaceRecord *f[4];
            TetPlace place;
            for (int u = 0; u < 4; u++) {
                corner[u] = kTets[t][u] ^ p;
                f[u] = &rec[kLook[t][u]];
                place.across[u] = kLook[t][u] ? look[kLook[t][u] - 1] : -1;
            }
            if (swap) {
                std::swap(corner[2], corner[3]);
                std::swap(f[0], f[2]);
                std::swap(place.across[0], place.across[2]);
            }
            for (int u = 0; u < 4; u++) place.corner[u] = corner[u];
            TetCorner tc[4];
            float w[4][8];
            CornerWeightTable table;
            for (int u = 0; u < 4; u++) {
                tc[u] = {cp[corner[u]][0], cp[corner[u]][1], cp[corner[u]][2], lv + u * nuse};
                node_levels(corner[u], lv + u * nuse);
                for (int c = 0; c < 8; c++) w[u][c] = c == corner[u] ? 1.0f : 0.0f;
                table.w[u] = w[u];
            }
            if (!run(tc, &table, f, place)) return false;
        }
        return true;
    }
    // Levels 2 and 3: zone centre, face centres, edge midpoints.
    MirFaceRecord inside;
    face_record(q, -1, true, &inside, flags);
    float zw[8], zc[3] = {0, 0, 0};
    for (int c = 0; c < 8; c++) {
        zw[c] = 0.125f;
        for (int a = 0; a < 3; a++) zc[a] += cp[c][a];
    }
    for (float &v : zc) v *= 0.125f;
    float *zl = lv, *fl = lv + nuse, *ql = lv + 2 * nuse, *el = lv + 4 * nuse;
    zf_fractions(&zf, zf.work, zone, zl);
    for (int f = 0; f < 6; f++) {
        const long across = zone_across(q, i, j, k, f);
        MirFaceRecord fr;
        face_record(q, across, false, &fr, flags + nuse);
        const long gf = grid_face(q, i, j, k, f);
        for (int m = 0; m < nuse; m++) fl[m] = q.face[m * q.nface + gf];
        float fc[3] = {0, 0, 0}, fw[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (int e = 0; e < 4; e++) {
            fw[kFaceRing[f][e]] = 0.25f;
            for (int a = 0; a < 3; a++) fc[a] += cp[kFaceRing[f][e]][a];
        }
        for (float &v : fc) v *= 0.25f;
        const MirFaceRecord *recs[4] = {&inside, &inside, &inside, &fr};
        for (int e = 0; e < 4; e++) {
            const int c0 = kFaceRing[f][e], c1 = kFaceRing[f][(e + 1) % 4];
            float w0[8] = {0, 0, 0, 0, 0, 0, 0, 0}, w1[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            w0[c0] = 1;
            w1[c1] = 1;
            node_levels(c0, ql);
            node_levels(c1, ql + nuse);
            const TetCorner Z = {zc[0], zc[1], zc[2], zl}, F = {fc[0], fc[1], fc[2], fl},
                            Q0 = {cp[c0][0], cp[c0][1], cp[c0][2], ql},
                            Q1 = {cp[c1][0], cp[c1][1], cp[c1][2], ql + nuse};
            if (q.level == 2) {
                const TetCorner tc[4] = {Z, F, Q0, Q1};
                const CornerWeightTable table = {{zw, fw, w0, w1}};
                const TetPlace place = {{-1, -1, c0, c1}, {-1, -1, -1, across}};
                if (!run(tc, &table, recs, place)) return false;
                continue;
            }
            const long ge = grid_edge(q, i, j, k, c0, c1);
            for (int m = 0; m < nuse; m++) el[m] = q.edge[m * q.nedge + ge];
            float ew[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            ew[c0] = ew[c1] = 0.5f;
            const TetCorner E = {0.5f * (cp[c0][0] + cp[c1][0]), 0.5f * (cp[c0][1] + cp[c1][1]),
                                 0.5f * (cp[c0][2] + cp[c1][2]), el};
            const TetCorner t0[4] = {Z, F, Q0, E}, t1[4] = {Z, F, E, Q1};
            const CornerWeightTable w0t = {{zw, fw, w0, ew}}, w1t = {{zw, fw, ew, w1}};
            const TetPlace p0 = {{-1, -1, c0, -1}, {-1, -1, -1, across}},
                           p1 = {{-1, -1, -1, c1}, {-1, -1, -1, across}};
            if (!run(t0, &w0t, recs, p0) || !run(t1, &w1t, recs, p1)) return false;
        }
    }
    return true;
}

// Whether two materials present tie for the highest level at a point of
// zone (i, j, k) whose levels its tetrahedra take: a corner and, at levels
// 2 and 3, the zone centre, a face centre or an edge midpoint.
bool zone_ties(Quad3 &q, int zone, int i, int j, int k, const float *corner_levels,
               const float *fraction)
{
    const ZoneFractions &zf = *q.zf;
    const int nuse = zf.nuse;
    for (int c = 0; c < 8; c++)
        if (mir_point_ties(corner_levels + c * nuse, nuse, fraction)) return true;
    if (q.level == 1) return false;
    float *l = q.tie_buf.data();
    zf_fractions(&zf, zf.work, zone, l);
    if (mir_point_ties(l, nuse, fraction)) return true;
    for (int f = 0; f < 6; f++) {
        const long gf = grid_face(q, i, j, k, f);
        for (int m = 0; m < nuse; m++) l[m] = q.face[m * q.nface + gf];
        if (mir_point_ties(l, nuse, fraction)) return true;
        if (q.level < 3) continue;
        for (int e = 0; e < 4; e++) {
            const long ge = grid_edge(q, i, j, k, kFaceRing[f][e], kFaceRing[f][(e + 1) % 4]);
            for (int m = 0; m < nuse; m++) l[m] = q.edge[m * q.nedge + ge];
            if (mir_point_ties(l, nuse, fraction)) return true;
        }
    }
    return false;
}

// The mean working fraction of each material over the zones around node
// (a, b, c), indices clamped into the block, summed as zone_corner_levels
// sums them.
void node_levels_at(const Quad3 &q, int a, int b, int c, float *out)
{
    const ZoneFractions &zf = *q.zf;
    std::vector<float> f(zf.nuse);
    for (int m = 0; m < zf.nuse; m++) out[m] = 0;
    for (int ia = a - 1; ia <= a; ia++)
        for (int jb = b - 1; jb <= b; jb++)
            for (int kc = c - 1; kc <= c; kc++) {
                zf_fractions(&zf, zf.work,
                             q.zid(clampi(ia, q.zx), clampi(jb, q.zy), clampi(kc, q.zz)), f.data());
                for (int m = 0; m < zf.nuse; m++) out[m] += f[m];
            }
    for (int m = 0; m < zf.nuse; m++) out[m] /= 8.0f;
}

// A tetrahedron of zone (i, j, k) held for the ties: for each face on a
// face the zone shares with a zone that is cut too, the levels at the
// corner of the tetrahedron across it in that zone.  Of two zones the one
// with the lower number emits an interface on their face.
void collect_tet(Quad3 &q, int zone, int i, int j, int k, const TetCorner tc[4],
                 const MirFaceRecord *const f[4], const TetPlace &place)
{
    const ZoneFractions &zf = *q.zf;
    std::vector<float> &lv = q.across_buf;
    lv.assign(static_cast<size_t>(4) * zf.nuse, 0.0f);
    const float *across[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int u = 0; u < 4; u++) {
        const long n = place.across[u];
        if (n < 0 || (n < zone && zf_present(&zf, n) > 1 && q.decomposed(n))) continue;
        float *out = lv.data() + u * zf.nuse;
        const int fourth = place.corner[MIR_TET_OPPOSITE[u]];
        if (q.level > 1 || fourth < 0) {
            zf_fractions(&zf, zf.work, n, out);  // the centre of the zone across
        } else {
            // The corner of the face next to the fourth corner along an
            // edge, and the node one step beyond it out of the zone.
            int apex = -1;
            for (int e = 0; e < 3; e++) {
                const int c = place.corner[MIR_TET_FACE[u][e]];
                if (c >= 0 && __builtin_popcount(static_cast<unsigned>(c ^ fourth)) == 1) apex = c;
            }
            if (apex < 0) continue;
            const int d = apex ^ fourth;
            const int na = i + (apex & 1), nb = j + ((apex >> 1) & 1), nc = k + ((apex >> 2) & 1);
            const int s = (apex & d) ? 1 : -1;  // from the fourth corner to the apex
            node_levels_at(q, na + (d == 1 ? s : 0), nb + (d == 2 ? s : 0), nc + (d == 4 ? s : 0), out);
        }
        across[u] = out;
    }
    q.ties.collect(tc, f, across);
}

// The zone's tetrahedra (mode as decompose_tet_materials takes it): the
// zone's volume, -1 after an overflow, or -2 for a zone with ties left
// alone (leave_ties) before anything of it is done.
double decompose_zone_in(Quad3 &q, int zone, const float *fraction, double *total, int mode,
                         bool leave_ties)
{
    const ZoneFractions &zf = *q.zf;
    int i, j, k;
    q.indices(zone, &i, &j, &k);
    int neigh[27];
    const int nneigh = neighbourhood(q, i, j, k, neigh);
    float *corner_levels = q.corner_buf.data();  // 8 corners x nuse
    zone_corner_levels(q, i, j, k, corner_levels);
    const bool ties = mode && zone_ties(q, zone, i, j, k, corner_levels, fraction);
    if (ties && leave_ties) return -2;
    if (ties) {
        q.ties.reset(zf.nuse);
        zone_tets(q, zone, i, j, k, corner_levels,
                  [&](const TetCorner tc[4], const CornerWeightTable *, const MirFaceRecord *const f[4],
                      const TetPlace &place) {
                      collect_tet(q, zone, i, j, k, tc, f, place);
                      return true;
                  });
        q.ties.resolve(fraction);
    }
    double volume = 0;
    int ordinal = 0;
    const bool ok = zone_tets(
        q, zone, i, j, k, corner_levels,
        [&](const TetCorner tc[4], const CornerWeightTable *t, const MirFaceRecord *const f[4],
            const TetPlace &) {
            const MirFaceRecord *g[4] = {f[0], f[1], f[2], f[3]};
            if (ties)
                for (int u = 0; u < 4; u++)
                    if (const MirFaceRecord *r = q.ties.record(ordinal, u)) g[u] = r;
            ordinal++;
            const double v = mir_zone_tet(q.s, &zf, zone, nneigh, neigh, tc, t, g, fraction, total, mode);
            if (v < 0) return false;
            volume += v;
            return true;
        });
    return ok ? volume : -1;
}

double decompose_zone(void *data, int zone, const float *fraction, double *total, int mode)
{
    return decompose_zone_in(*static_cast<Quad3 *>(data), zone, fraction, total, mode, false);
}

// Zones are visited with i slowest and k fastest.  Found in memory order
// (k slowest), each with its key i * zy + j, they are put in that order by
// a stable counting sort on the keys.  (The lists are large blocks, kept
// for the next surface.)
struct PassOrder {
    MirLargeArray<int> zones, keys;
    long count = 0, cap = 0;
    void add(const Quad3 &q, int i, int j, int k)
    {
        if (count == cap) {
            const long fresh = cap ? 2 * cap : 4096;
            for (MirLargeArray<int> *a : {&zones, &keys}) {
                MirLargeArray<int> more;
                more.allocate(static_cast<size_t>(fresh));
                if (count) std::memcpy(more.data(), a->data(), sizeof(int) * count);
                std::swap(a->items, more.items);
            }
            cap = fresh;
        }
        zones[count] = static_cast<int>(q.zid(i, j, k));
        keys[count++] = i * q.zy + j;
    }
    void sort(const Quad3 &q, MirLargeArray<int> *out, long *nout)
    {
        const long nkeys = static_cast<long>(q.zx) * q.zy;
        MirLargeArray<int> start;
        start.allocate(static_cast<size_t>(nkeys + 1));
        std::memset(start.data(), 0, sizeof(int) * (nkeys + 1));
        for (long n = 0; n < count; n++) start[keys[n] + 1]++;
        for (long b = 1; b <= nkeys; b++) start[b] += start[b - 1];
        out->allocate(static_cast<size_t>(count ? count : 1));
        for (long n = 0; n < count; n++) (*out)[start[keys[n]]++] = zones[n];
        *nout = count;
    }
};

// Whether a zone of the neighbourhood was cut into tetrahedra.
bool any_cut(const Quad3 &q, const int *neigh, int nneigh)
{
    for (int k = 0; k < nneigh; k++)
        if (zf_present(q.zf, neigh[k]) > 1) return true;
    return false;
}

// The points of one edge of a clean face in order, with their weights
// over the face's four corners.
struct EdgeChain {
    int count = 0;
    bool has_mid = false;
    float p[MirEdgePoints::kRoom + 3][3], w[MirEdgePoints::kRoom + 3][4];
    void add(const float *at, const float *weights)
    {
        std::memcpy(p[count], at, sizeof p[0]);
        std::memcpy(w[count], weights, sizeof w[0]);
        count++;
    }
    void add_mid(const float *at, const float *weights)
    {
        add(at, weights);
        has_mid = true;
    }
    void add_between(const MirEdgePoint &x, int e, int e1)
    {
        float weights[4] = {0, 0, 0, 0};
        weights[e] = 1 - x.t;
        weights[e1] = x.t;
        add(x.p, weights);
    }
};

// Faces of the clean zones towards other materials (and, closed, on the
// block boundary), two triangles each; towards the null material both
// windings (one in a picture's surface).  The zones with faces are found when made, in the order of the
// passes; their faces are added after the cut zones' triangles.
class CleanFaces {
public:
    explicit CleanFaces(Quad3 &q);
    long count() const { return nzones_; }
    int zone(long e) const { return zones_[static_cast<size_t>(e)]; }
    void add();

private:
    // The material of a zone filled here, or -1.
    int clean_material(long z) const;
    // The first material that fills a zone, -2 for none.
    int full(long z) const;
    // Face f of zone z, filled by m, is emitted on the block's sides when
    // closed, and towards a zone filled by another material; n is the
    // material across (-2 none).
    bool face_wanted(long z, unsigned side, int f, int m, int *n, bool *boundary) const;

    Quad3 &q_;
    const ZoneFractions &zf_;
    long step_[6];
    MirLargeArray<int> zones_;
    long nzones_ = 0;
};

int CleanFaces::clean_material(long z) const
{
    const int nullm = zf_.n;  // index of the null material
    const long at = zf_own(&zf_, z);
    if (at < 0) {
        const int l = zf_filler(&zf_, z);
        return l == nullm ? -1 : l;
    }
    const float *w = zf_.work + at;
    if (zf_.present[at] != 1 || (zf_.nuse > zf_.n && w[nullm * zf_.nown] != 0)) return -1;
    for (int t = 0; t < zf_.nuse; t++)
        if (w[t * zf_.nown] != 0) return t == nullm ? -1 : t;
    return -1;
}

int CleanFaces::full(long z) const
{
    const long at = zf_own(&zf_, z);
    if (at < 0) return zf_filler(&zf_, z);
    const float *w = zf_.work + at;
    for (int t = 0; t < zf_.nuse; t++)
        if (w[t * zf_.nown] == 1) return t;
    return -2;
}

bool CleanFaces::face_wanted(long z, unsigned side, int f, int m, int *n, bool *boundary) const
{
    *boundary = (side >> f) & 1;
    *n = *boundary ? -2 : full(z + step_[f]);
    return *boundary ? q_.closed != 0 : *n >= 0 && *n != m;
}

CleanFaces::CleanFaces(Quad3 &q)
    : q_(q), zf_(*q.zf),
      step_{-1, 1, -static_cast<long>(q.zx), q.zx, -static_cast<long>(q.zx) * q.zy,
            static_cast<long>(q.zx) * q.zy}
{
    // Found in memory order, put in the order of the passes.
    const long *step = step_;
    PassOrder found;
    const int *ml = zf_.matlist;
    auto consider = [&](int i, int j, int k) {
        const long z = q.zid(i, j, k);
        const unsigned side = boundary_sides(q, i, j, k);
        if (!side) {
            // Among zones of its own material entry a zone has no faces.
            const int e = ml[z];
            if (e >= 0 && ml[z + step[0]] == e && ml[z + step[1]] == e && ml[z + step[2]] == e &&
                ml[z + step[3]] == e && ml[z + step[4]] == e && ml[z + step[5]] == e)
                return;
        }
        const int m = clean_material(z);
        if (m < 0) return;
        for (int f = 0; f < 6; f++) {
            int n;
            bool boundary;
            if (face_wanted(z, side, f, m, &n, &boundary)) {
                found.add(q, i, j, k);
                return;
            }
        }
    };
    for (int k = q.lo[2]; k < q.hi[2]; k++)
        for (int j = q.lo[1]; j < q.hi[1]; j++) {
            int i = q.lo[0];
#ifdef __SSE2__
            if (k > q.lo[2] && k < q.hi[2] - 1 && j > q.lo[1] && j < q.hi[1] - 1) {
                // Away from the sides, four zones at a time: those of a
                // material entry shared by their six neighbours are passed.
                for (; i < q.lo[0] + 1 && i < q.hi[0]; i++) consider(i, j, k);
                const int last = q.hi[0] - 1;  // zones before it are inside
                for (; i + 4 <= last; i += 4) {
                    const int *e = ml + q.zid(i, j, k);
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(e));
                    __m128i same = _mm_cmpgt_epi32(v, _mm_set1_epi32(-1));
                    for (int f = 0; f < 6; f++)
                        same = _mm_and_si128(same, _mm_cmpeq_epi32(v, _mm_loadu_si128(
                                                 reinterpret_cast<const __m128i *>(e + step[f]))));
                    const unsigned pass = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(same)));
                    for (int a = 0; a < 4; a++)
                        if (!((pass >> a) & 1)) consider(i + a, j, k);
                }
            }
#endif
            for (; i < q.hi[0]; i++) consider(i, j, k);
        }
    found.sort(q, &zones_, &nzones_);
}

void CleanFaces::add()
{
    Quad3 &q = q_;
    const ZoneFractions &zf = zf_;
    static const float kBary[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    reserve_surface_zones(q.s, q.s->zones->nplaces + nzones_);
    for (long e = 0; e < nzones_; e++) {
        const int zone = zones_[e];
        const long z = zone;
        int i, j, k;
        q.indices(z, &i, &j, &k);
        const int m = clean_material(z);
        const unsigned side = boundary_sides(q, i, j, k);
        int neigh[27];
        const int nneigh = neighbourhood(q, i, j, k, neigh);
        int cut_near = -1;  // whether a zone of the neighbourhood is cut, found when needed
        for (int f = 0; f < 6; f++) {
            int n;
            bool boundary;
            if (!face_wanted(z, side, f, m, &n, &boundary)) continue;
            float p[4][3], w[4][8];
            CornerWeightTable table;
            for (int e = 0; e < 4; e++) {
                const int corner = kFaceRing[f][e];
                corner_in_frame(q, i, j, k, corner, p[e]);
                for (int cc = 0; cc < 8; cc++) w[e][cc] = cc == corner ? 1.0f : 0.0f;
                table.w[e] = w[e];
            }
            const int cat = boundary ? 3 : 1;
            const bool both = n >= 0 && zf.table[n] == 0 && !mir_one_side(q.s);
            // Where a cut zone beside the face ends triangles of m on an
            // edge of the face, the face takes those points too, so that
            // no edge of the surface ends in the middle of another.
            if (cut_near < 0) cut_near = any_cut(q, neigh, nneigh);
            MirEdgePoints extra[4];
            bool split = false;
            if (cut_near > 0)
                for (int e = 0; e < 4; e++) {
                    mir_points_on_edge(q.s, m, neigh, nneigh, p[e], p[(e + 1) % 4], &extra[e]);
                    split = split || extra[e].count > 0;
                }
            if (q.level == 3 || split) {
                // A fan from the face centre over the ring of corners, the
                // points on the edges and, at level 3, the edge midpoints,
                // as the neighbouring cut zones split their faces.
                float fc[3], fw[4] = {0.25f, 0.25f, 0.25f, 0.25f};
                for (int a = 0; a < 3; a++)
                    fc[a] = 0.25f * (p[0][a] + p[1][a] + p[2][a] + p[3][a]);
                for (int e = 0; e < 4; e++) {
                    const int e1 = (e + 1) % 4;
                    EdgeChain chain;
                    chain.add(p[e], kBary[e]);
                    float mid[3], mw[4] = {0, 0, 0, 0};
                    for (int a = 0; a < 3; a++) mid[a] = 0.5f * (p[e][a] + p[e1][a]);
                    mw[e] = mw[e1] = 0.5f;
                    for (int k = 0; k < extra[e].count; k++) {
                        const MirEdgePoint &x = extra[e].point[k];
                        const float same = q.s->frame.same;
                        if (q.level == 3 && std::fabs(x.p[0] - mid[0]) < same &&
                            std::fabs(x.p[1] - mid[1]) < same && std::fabs(x.p[2] - mid[2]) < same)
                            continue;  // the midpoint, placed below
                        if (q.level == 3 && !chain.has_mid && x.t > 0.5f)
                            chain.add_mid(mid, mw);
                        chain.add_between(x, e, e1);
                    }
                    if (q.level == 3 && !chain.has_mid) chain.add_mid(mid, mw);
                    chain.add(p[e1], kBary[e1]);
                    auto tri3 = [&](int u, int v) {
                        add_surface_triangle(q.s, m, n, cat, static_cast<int>(z), nneigh, neigh,
                                             fc, fw, chain.p[u], chain.w[u], chain.p[v],
                                             chain.w[v], 1, &table);
                    };
                    for (int k = 0; k + 1 < chain.count; k++) tri3(k + 1, k);
                    if (both)
                        for (int k = 0; k + 1 < chain.count; k++) tri3(k, k + 1);
                }
                continue;
            }
            auto tri = [&](int u, int v, int x) {
                add_surface_triangle(q.s, m, n, cat, static_cast<int>(z), nneigh, neigh,
                                     p[u], kBary[u], p[v], kBary[v], p[x], kBary[x], 1,
                                     &table);
            };
            tri(0, 2, 1);
            tri(0, 3, 2);
            if (both) {
                tri(0, 1, 2);
                tri(0, 2, 3);
            }
        }
    }
}

// Whether the fractions of own zone at leave it to the null material in
// part or to no material.
bool open_zone(const ZoneFractions &zf, const float *of, long at)
{
    float most = 0;
    for (int m = 0; m < zf.nuse; m++) {
        const float v = of[m * zf.nown + at];
        if (v != v || (m == zf.n && v != 0)) return true;
        most = std::max(most, v);
    }
    return !(most > 0);
}

// The zones of a filled picture's surface whose triangles between two
// drawn materials need not be kept: those of the zones that add triangles
// (the cut zones and the clean zones with faces) that no chain of such
// zones, each within two zones of the next, links to a zone that may add a
// triangle the picture draws.  A zone's triangles read and change the
// vertices of its neighbourhood alone, so two zones further apart touch
// none of the same.  A zone may add a drawn triangle when it lies on the
// mesh's boundary, or within two zones of one left to the null material or
// to none (its levels and its neighbours' come from those zones);
// elsewhere all its triangles lie between two drawn materials.  adds is
// left holding them; their count.
long hidden_zones(const Quad3 &q, const CleanFaces &clean, bool all, MirZoneSet *adds)
{
    const ZoneFractions &zf = *q.zf;
    const long nzones = static_cast<long>(q.zx) * q.zy * q.zz;
    const bool null_used = zf.nuse > zf.n;
    MirZoneSet open(q.zx, q.zy, q.zz), shows(q.zx, q.zy, q.zz);
    for (long w = 0; w < (nzones + 63) / 64; w++) {
        const ZoneFractions::RankWord &r = zf.rank[w];
        const long z0 = 64 * w;
        for (long z = z0; null_used && z < std::min(nzones, z0 + 64); z++)
            if (!((r.bits >> (z & 63)) & 1) && zf_filler(&zf, z) == zf.n) open.add(z);
        long at = r.before;
        for (unsigned long long b = r.bits; b; b &= b - 1, at++)
            if (open_zone(zf, zf.work, at) || (zf.target && open_zone(zf, zf.target, at)))
                open.add(z0 + __builtin_ctzll(b));
    }
    const bool any_open = !open.empty();
    auto consider = [&](long z) {
        adds->add(z);
        int i, j, k;
        q.indices(z, &i, &j, &k);
        if (!all && (boundary_sides(q, i, j, k) || (any_open && open.near(z, 2)))) shows.add(z);
    };
    for (long k = 0; k < q.nzones_cut; k++) consider(q.zones[static_cast<size_t>(k)]);
    for (long e = 0; e < clean.count(); e++) consider(clean.zone(e));
    return adds->keep_unlinked(shows);
}

int hook_count(void *data) { return static_cast<int>(static_cast<Quad3 *>(data)->nzones_cut); }
int hook_zone(void *data, int k) { return static_cast<Quad3 *>(data)->zones[k]; }
void hook_recompute(void *data) { average(*static_cast<Quad3 *>(data)); }

// The block as another thread of the final pass sees it: its arrays lent,
// scratch of its own.
struct LentQuad3 {
    Quad3 q;
    explicit LentQuad3(const Quad3 &b)
    {
        static_cast<Quad3Block &>(q) = b;
        q.face.items = b.face.items;
        q.edge.items = b.edge.items;
        q.make_scratch(b.zf->nuse);
    }
    ~LentQuad3()
    {
        q.face.items = nullptr;
        q.edge.items = nullptr;
    }
};

void *hook_open_worker(void *data) { return new LentQuad3(*static_cast<Quad3 *>(data)); }
void hook_close_worker(void *worker) { delete static_cast<LentQuad3 *>(worker); }
int hook_final_zone(void *worker, int zone, const float *fraction)
{
    const double v = decompose_zone_in(static_cast<LentQuad3 *>(worker)->q, zone, fraction, nullptr, 1, true);
    return v == -2 ? 1 : v < 0 ? -1 : 0;
}

}  // namespace

// A structured block's surface between its start and its final pass.
struct MirQuad3Job {
    Quad3 q;
    ZoneFractions zf;
    bool passes = false;  // the fractions were made: the passes run
    bool for_filled = false, hide_all = false, for_drawing = false;
    int iter = 0;
    MaterialSurface *s = nullptr;
    PassHooks hooks{};
    ~MirQuad3Job()
    {
        if (passes) free_zone_fractions(&zf);
        mir_free_surface(s);
    }
};

MirQuad3Job *mir_quad3_start(const float *x, const float *y, const float *z, const int ndims[3],
                             const int zdims[3], const int lo[3], const int hi[3],
                             const int *matlist, const int *mix_mat, const int *mix_next,
                             const float *mix_vf, int mixlen, const int *sel, int nsel,
                             int closed, int iter, int curvilinear, int level,
                             const MirSeams *seams, const MirFrame *frame)
{
    auto *job = new MirQuad3Job;
    auto *s = static_cast<MaterialSurface *>(plots_alloc(sizeof(MaterialSurface)));
    std::memset(s, 0, sizeof *s);
    job->s = s;
    job->iter = iter;
    Quad3 &q = job->q;
    q.x = x;
    q.y = y;
    q.z = z;
    q.nx = ndims[0];
    q.ny = ndims[1];
    q.nz = ndims[2];
    q.zx = zdims[0];
    q.zy = zdims[1];
    q.zz = zdims[2];
    for (int a = 0; a < 3; a++) {
        q.lo[a] = lo[a];
        q.hi[a] = hi[a];
    }
    q.closed = closed;
    q.seams = seams;
    q.curvilinear = curvilinear;
    q.level = level < 1 ? 1 : level > 3 ? 3 : level;
    const long nzones = static_cast<long>(q.zx) * q.zy * q.zz;
    ZoneFractions &zf = job->zf;
    if (q.zx < 1 || q.zy < 1 || q.zz < 1 || q.nx < 2 || q.ny < 2 || q.nz < 2 || nzones > 0x7fffffff ||
        build_zone_fractions(&zf, matlist, mix_mat, mix_next, mix_vf, mixlen,
                             static_cast<int>(nzones), sel, nsel, iter) != 0) {
        int zero = 0;
        init_material_surface(s, 1, &zero, 0);
        return job;
    }
    job->passes = true;
    init_material_surface(s, zf.n + 1, zf.table, static_cast<int>(nzones));
    if (frame) {
        mir_set_frame(s, *frame);
    } else {
        const long n[3] = {q.nx, q.ny, q.nz}, nodes = static_cast<long>(q.nx) * q.ny * q.nz;
        const float *c[3] = {x, y, z};
        float lo[3], hi[3];
        for (int a = 0; a < 3; a++) mir_span(c[a], curvilinear ? nodes : n[a], &lo[a], &hi[a]);
        mir_set_frame(s, mir_block_frame(lo, hi));
    }
    q.zf = &zf;
    q.s = s;
    // Zones beyond the node or zone dimensions are not visited.
    for (int a = 0; a < 3; a++) {
        const int zd = zdims[a], nd = ndims[a];
        if (q.lo[a] < 0) q.lo[a] = 0;
        if (q.hi[a] > zd) q.hi[a] = zd;
        if (q.hi[a] > nd - 1) q.hi[a] = nd - 1;
    }
    q.nface = static_cast<long>(q.nx) * q.zy * q.zz + static_cast<long>(q.zx) * q.ny * q.zz +
              static_cast<long>(q.zx) * q.zy * q.nz;
    q.nedge = static_cast<long>(q.zx) * q.ny * q.nz + static_cast<long>(q.nx) * q.zy * q.nz +
              static_cast<long>(q.nx) * q.ny * q.zz;
    if (q.level >= 2) q.face.allocate(q.nface * zf.nuse);
    if (q.level >= 3) q.edge.allocate(q.nedge * zf.nuse);
    q.make_scratch(zf.nuse);
    average(q);
    {
        // The zones with fractions of their own of each row, from the bits
        // that mark them.
        PassOrder mixed;
        for (int k = q.lo[2]; k < q.hi[2]; k++)
            for (int j = q.lo[1]; j < q.hi[1]; j++) {
                const long z0 = q.zid(0, j, k);
                for (long z = z0 + q.lo[0], end = z0 + q.hi[0]; z < end;) {
                    const ZoneFractions::RankWord &w = zf.rank[z >> 6];
                    const long word_end = std::min(end, (z | 63) + 1);
                    unsigned long long bits = w.bits >> (z & 63);
                    if (word_end - z < 64) bits &= (1ULL << (word_end - z)) - 1;
                    for (; bits; bits &= bits - 1) {
                        const long at = z + __builtin_ctzll(bits);
                        if (zf_present(&zf, at) > 1) mixed.add(q, static_cast<int>(at - z0), j, k);
                    }
                    z = word_end;
                }
            }
        mixed.sort(q, &q.zones, &q.nzones_cut);
        reserve_surface_zones(s, q.nzones_cut);
    }
    job->hooks = {&job->q, hook_count, hook_zone, decompose_zone, hook_recompute,
                  hook_open_worker, hook_close_worker, hook_final_zone};
    return job;
}

MirPassBlock mir_quad3_passes(MirQuad3Job *job)
{
    return {job->s, job->passes ? &job->zf : nullptr, &job->hooks};
}

void mir_quad3_for_filled(MirQuad3Job *job) { job->for_filled = true; }

namespace {

// The surface of a job made for a drawing laid out in slabs of about a
// sixteenth of the block's layers of zones.
void lay_out_for_drawing(MirQuad3Job *job)
{
    const Quad3 &q = job->q;
    const long layer = static_cast<long>(q.zx) * q.zy;
    const long layers = (q.zz + 15) / 16;
    mir_surface_for_drawing(job->s, layers * layer, layer + q.zx + 1);
}

}  // namespace

void mir_quad3_for_drawing(MirQuad3Job *job)
{
    job->for_drawing = true;
    if (job->passes) lay_out_for_drawing(job);
}

void mir_quad3_hide_all(MirQuad3Job *job)
{
    job->for_filled = true;
    job->hide_all = true;
}

MaterialSurface *mir_quad3_finish(MirQuad3Job *job)
{
    const std::unique_ptr<MirQuad3Job> own(job);  // freed, with its surface, should memory run out
    MaterialSurface *s = job->s;
    if (job->passes) {
        Quad3 &q = job->q;
        CleanFaces clean(q);
        MirHiddenZones hidden;
        struct Unhide {
            MaterialSurface *s;
            ~Unhide() { s->hidden = nullptr; }
        } unhide{s};
        std::unique_ptr<MirZoneSet> zones;
        if (job->for_filled) {
            zones = std::make_unique<MirZoneSet>(q.zx, q.zy, q.zz);
            if (hidden_zones(q, clean, job->hide_all, zones.get()) > 0) {
                hidden.zones = zones.get();
                s->hidden = &hidden;
            }
        }
        run_final_pass(mir_quad3_passes(job), job->iter);
        clean.add();
        if (s->hidden && hidden.missed.load()) {
            // A triangle the picture draws came to a zone taken as hidden:
            // the surface is made again, whole.
            const MirFrame frame = s->frame;
            free_material_surface(s);
            init_material_surface(s, job->zf.n + 1, job->zf.table,
                                  static_cast<int>(static_cast<long>(q.zx) * q.zy * q.zz));
            mir_set_frame(s, frame);
            if (job->for_drawing) lay_out_for_drawing(job);
            reserve_surface_zones(s, q.nzones_cut);
            run_final_pass(mir_quad3_passes(job), job->iter);
            clean.add();
        }
    }
    mir_surface_built(s);
    job->s = nullptr;
    return s;
}

void mir_quad3_drop(MirQuad3Job *job) { delete job; }

MaterialSurface *get_material_surface_quad3(const float *x, const float *y, const float *z,
                                            const int ndims[3], const int zdims[3],
                                            const int lo[3], const int hi[3], const int *matlist,
                                            const int *mix_mat, const int *mix_next,
                                            const float *mix_vf, int mixlen, const int *sel,
                                            int nsel, int closed, int iter, int curvilinear,
                                            int level, const MirSeams *seams, const MirFrame *frame)
{
    MirQuad3Job *job = mir_quad3_start(x, y, z, ndims, zdims, lo, hi, matlist, mix_mat, mix_next,
                                       mix_vf, mixlen, sel, nsel, closed, iter, curvilinear, level,
                                       seams, frame);
    const MirPassBlock b = mir_quad3_passes(job);
    if (b.zf) run_correcting_passes(&b, 1, nullptr, 0, iter);
    return mir_quad3_finish(job);
}

int plot_material_surface_quad3(const float *x, const float *y, const float *z,
                                const int ndims[3], const int zdims[3], const int lo[3],
                                const int hi[3], const int *matlist, const int *mix_mat,
                                const int *mix_next, const float *mix_vf, int mixlen,
                                const int *sel, int nsel, const int *colors, int ncolors,
                                int color_flag, int filled, int iter, int curvilinear, int level,
                                const MirSeams *seams, const MirFrame *frame)
{
    MirQuad3Job *job = mir_quad3_start(x, y, z, ndims, zdims, lo, hi, matlist, mix_mat, mix_next, mix_vf,
                                       mixlen, sel, nsel, filled, iter, curvilinear, level, seams, frame);
    mir_quad3_for_drawing(job);
    const MirPassBlock b = mir_quad3_passes(job);
    if (b.zf) run_correcting_passes(&b, 1, nullptr, 0, iter);
    return mir_draw_and_free_surface(mir_quad3_finish(job), colors, ncolors, color_flag, filled);
}
