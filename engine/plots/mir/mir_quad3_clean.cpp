// The faces of a structured block's clean zones towards other materials,
// and the zones of a filled picture whose triangles need not be kept.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/plots/mir/mir_hidden.h"
#include "engine/plots/mir/mir_quad3.h"
#include "engine/plots/mir/mir_store.h"
#include "engine/plots/mir/mir_zone_threads.h"
#include "engine/plots/plots_internal.h"

namespace mir_quad3 {

namespace {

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


}  // namespace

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
    const int *ml = zf_.matlist;
    // The layers of zones in pieces, one thread each for a large block,
    // each piece's zones with faces in memory order.
    const long layers = q.hi[2] > q.lo[2] ? q.hi[2] - q.lo[2] : 0;
    const int npieces = 1 + mir_pass_helpers(layers * q.zx * q.zy);
    std::vector<std::vector<int>> with_faces(static_cast<size_t>(npieces));
    mir_in_pieces(npieces, [&](int p) {
        std::vector<int> &found = with_faces[static_cast<size_t>(p)];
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
                    found.push_back(static_cast<int>(z));
                    return;
                }
            }
        };
        const int k_end = q.lo[2] + static_cast<int>(mir_piece_begin(layers, npieces, p + 1, 1));
        for (int k = q.lo[2] + static_cast<int>(mir_piece_begin(layers, npieces, p, 1)); k < k_end; k++)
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
    });
    // Put in the order of the passes.
    PassOrder order;
    for (const std::vector<int> &found : with_faces)
        for (const int z : found) {
            int i, j, k;
            q.indices(z, &i, &j, &k);
            order.add(q, i, j, k);
        }
    order.sort(q, &zones_, &nzones_);
}

namespace {

// The clean zones' faces as helper threads add them: a zone beside a cut
// zone, whose faces take points of the surface, is left to the engine's
// thread.
class CleanFacesWork : public MirZoneWork {
public:
    explicit CleanFacesWork(const CleanFaces &clean) : clean_(clean) {}
    void *open_helper() override { return nullptr; }
    void close_helper(void *) override {}
    int helper_zone(void *, long e) override { return clean_.add_zone(e, true); }
    void engine_zone(long e) override { clean_.add_zone(e, false); }

private:
    const CleanFaces &clean_;
};

}  // namespace

void CleanFaces::add()
{
    reserve_surface_zones(q_.s, q_.s->zones->nplaces + nzones_);
    CleanFacesWork work(*this);
    if (mir_run_zone_threads(q_.s, work, nzones_, mir_pass_batch(), mir_pass_helpers(nzones_))) return;
    for (long e = 0; e < nzones_; e++) add_zone(e, false);
}

int CleanFaces::add_zone(long e, bool helper) const
{
    const Quad3 &q = q_;
    const ZoneFractions &zf = zf_;
    static const float kBary[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const int zone = zones_[e];
    const long z = zone;
    int i, j, k;
    q.indices(z, &i, &j, &k);
    const int m = clean_material(z);
    const unsigned side = boundary_sides(q, i, j, k);
    int neigh[27];
    const int nneigh = neighbourhood(q, i, j, k, neigh);
    int cut_near = -1;  // whether a zone of the neighbourhood is cut, found when needed
    if (helper) {
        cut_near = any_cut(q, neigh, nneigh);
        if (cut_near) return 1;
    }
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
    return 0;
}

namespace {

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

}  // namespace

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
    // In pieces of whole words, one thread each for a large block.
    const long nwords = (nzones + 63) / 64;
    const int npieces = 1 + mir_pass_helpers(nzones);
    mir_in_pieces(npieces, [&](int p) {
        const long end = mir_piece_begin(nwords, npieces, p + 1, 1);
        for (long w = mir_piece_begin(nwords, npieces, p, 1); w < end; w++) {
            const ZoneFractions::RankWord &r = zf.rank[w];
            const long z0 = 64 * w;
            for (long z = z0; null_used && z < std::min(nzones, z0 + 64); z++)
                if (!((r.bits >> (z & 63)) & 1) && zf_filler(&zf, z) == zf.n) open.add(z);
            long at = r.before;
            for (unsigned long long b = r.bits; b; b &= b - 1, at++)
                if (open_zone(zf, zf.work, at) || (zf.target && open_zone(zf, zf.target, at)))
                    open.add(z0 + __builtin_ctzll(b));
        }
    });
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

}  // namespace mir_quad3
