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
#include "engine/plots/mir/mir_quad3.h"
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

namespace mir_quad3 {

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
void node_levels_at(Quad3 &q, int a, int b, int c, float *out)
{
    const ZoneFractions &zf = *q.zf;
    std::vector<float> &f = q.node_buf;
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
// zone's volume, or -1 after an overflow.  (With the block's scratch, a
// zone allocates nothing.)
double decompose_zone_in(Quad3 &q, int zone, const float *fraction, double *total, int mode)
{
    const ZoneFractions &zf = *q.zf;
    int i, j, k;
    q.indices(zone, &i, &j, &k);
    int neigh[27];
    const int nneigh = neighbourhood(q, i, j, k, neigh);
    float *corner_levels = q.corner_buf.data();  // 8 corners x nuse
    zone_corner_levels(q, i, j, k, corner_levels);
    const bool ties = mode && zone_ties(q, zone, i, j, k, corner_levels, fraction);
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
    return decompose_zone_in(*static_cast<Quad3 *>(data), zone, fraction, total, mode);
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
    const double v = decompose_zone_in(static_cast<LentQuad3 *>(worker)->q, zone, fraction, nullptr, 1);
    return v < 0 ? -1 : 0;
}

}  // namespace mir_quad3

using namespace mir_quad3;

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
