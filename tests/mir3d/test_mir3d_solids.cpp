// Every material's surface is a closed solid on blocks where zones of one
// material touch zones of another and mixed zones, and where fractions tie:
// an exact checker of closure and winding over the surface's own
// triangles, itself tested on known-wrong surfaces, run on seeded layouts
// of rectilinear, curvilinear and ucd blocks of every zone shape; and the
// same surfaces made with helper threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/plots/mir/mir_pass.h"
#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir3d.h"
#include "tests/mir3d/samples3d.h"

namespace {

// Closure of one material's triangles, every one of them (interfaces
// towards other materials included).  Corners within 2e-6 are one point;
// a face given once each way (a face towards unselected material) counts
// once, wound either way.  Closed: every edge is used an even number of
// times, and an edge of faces given one way only is run as often one way
// as the other.
struct Solid {
    int triangles = 0;
    int unbalanced = 0;  // edges that break the rule
    int repeated = 0;    // copies of faces beyond one each way
    double volume = 0;   // enclosed, by the faces given one way
};

Solid material_solid(const MaterialSurface *s, int m)
{
    std::vector<std::array<double, 3>> pts;
    struct CellHash {
        size_t operator()(const std::array<long long, 3> &c) const
        {
            return static_cast<size_t>(c[0] * 73856093LL ^ c[1] * 19349663LL ^ c[2] * 83492791LL);
        }
    };
    std::unordered_map<std::array<long long, 3>, std::vector<int>, CellHash> cells;
    const double tol = 2e-6;
    auto point = [&](const SurfaceVertex &v) {
        const double p[3] = {v.x, v.y, v.z};
        std::array<long long, 3> c;
        for (int a = 0; a < 3; a++) c[a] = static_cast<long long>(std::floor(p[a] / (2 * tol)));
        for (int i = -1; i <= 1; i++)
            for (int j = -1; j <= 1; j++)
                for (int k = -1; k <= 1; k++) {
                    auto f = cells.find({c[0] + i, c[1] + j, c[2] + k});
                    if (f == cells.end()) continue;
                    for (int q : f->second)
                        if (std::fabs(pts[q][0] - p[0]) <= tol && std::fabs(pts[q][1] - p[1]) <= tol &&
                            std::fabs(pts[q][2] - p[2]) <= tol)
                            return q;
                }
        pts.push_back({p[0], p[1], p[2]});
        cells[c].push_back(static_cast<int>(pts.size()) - 1);
        return static_cast<int>(pts.size()) - 1;
    };
    // (sorted corners, corners as given), sorted, so that the copies of a
    // face come together.
    std::vector<std::pair<std::array<int, 3>, std::array<int, 3>>> tris;
    for (int z = 0; z < s->nzones; z++) {
        const SurfaceList<SurfaceTriangle> l = s->tris[m][z];
        for (int t = 0; t < l.count; t++) {
            const SurfaceTriangle &tr = l.items[t];
            std::array<int, 3> c;
            for (int q = 0; q < 3; q++) c[q] = point(s->verts[m][tr.zone[q]].items[tr.index[q]]);
            if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
            std::array<int, 3> key = c;
            std::sort(key.begin(), key.end());
            tris.push_back({key, c});
        }
    }
    std::sort(tris.begin(), tris.end());
    // Even turns of the sorted corners keep the winding.
    auto winding = [](const std::array<int, 3> &c) {
        const int lo = static_cast<int>(std::min_element(c.begin(), c.end()) - c.begin());
        return c[(lo + 1) % 3] < c[(lo + 2) % 3];
    };
    Solid r;
    struct Edge {
        int runs = 0;  // (a < b) runs a to b less runs b to a, of faces given one way
        int uses = 0;
        bool both = false;  // used by a face given each way
    };
    std::map<std::pair<int, int>, Edge> edges;
    for (size_t f = 0; f < tris.size();) {
        size_t end = f + 1;
        while (end < tris.size() && tris[end].first == tris[f].first) end++;
        // One face, given one way, or each way (then wound either way).
        bool one_way = true;
        for (size_t k = f; k < end; k++) one_way = one_way && winding(tris[k].second) == winding(tris[f].second);
        const bool both = !one_way;
        r.repeated += static_cast<int>(end - f) - (both ? 2 : 1);
        const std::array<int, 3> c = tris[f].second;
        f = end;
        r.triangles++;
        for (int q = 0; q < 3; q++) {
            const int a = c[q], b = c[(q + 1) % 3];
            Edge &e = edges[{std::min(a, b), std::max(a, b)}];
            e.uses++;
            e.both = e.both || both;
            if (!both) e.runs += a < b ? 1 : -1;
        }
        if (both) continue;
        const auto &p = pts[c[0]], &u = pts[c[1]], &w = pts[c[2]];
        r.volume += (p[0] * (u[1] * w[2] - u[2] * w[1]) - p[1] * (u[0] * w[2] - u[2] * w[0]) +
                     p[2] * (u[0] * w[1] - u[1] * w[0])) /
                    6.0;
    }
    for (const auto &e : edges)
        r.unbalanced += e.second.uses % 2 != 0 || (!e.second.both && e.second.runs != 0);
    return r;
}

const float kBary[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
const float kW[8] = {1, 0, 0, 0, 0, 0, 0, 0};

// A surface of one material and one zone holding the given triangles.
MaterialSurface *surface_of(const std::vector<std::array<std::array<float, 3>, 3>> &tris)
{
    auto *s = static_cast<MaterialSurface *>(std::calloc(1, sizeof(MaterialSurface)));
    const int mats[2] = {1, 0}, neigh[1] = {0};
    init_material_surface(s, 2, mats, 1);
    const CornerWeightTable table = {{kW, kW, kW, kW}};
    for (const auto &t : tris)
        add_surface_triangle(s, 0, 1, 1, 0, 1, neigh, t[0].data(), kBary[0], t[1].data(), kBary[1],
                             t[2].data(), kBary[2], 0, &table);
    return s;
}

// The checker on surfaces known to be right and wrong: a tetrahedron, the
// same with a face missing, with a face turned over, with a face split at
// the midpoint of an edge that its neighbour keeps whole, and given twice
// with a face towards unselected material given each way.
TEST(Mir3dSolidChecker, TellsClosedFromOpenSurfaces)
{
    const std::array<float, 3> a = {0, 0, 0}, b = {1, 0, 0}, c = {0, 1, 0}, d = {0, 0, 1},
                               mid = {0.5f, 0.5f, 0};
    const std::vector<std::array<std::array<float, 3>, 3>> tet = {
        {a, c, b}, {a, b, d}, {a, d, c}, {b, c, d}};
    struct Case {
        const char *name;
        std::vector<std::array<std::array<float, 3>, 3>> tris;
        int unbalanced;
        double volume;
    } cases[] = {
        {"closed", tet, 0, 1.0 / 6},
        {"a face missing", {tet[0], tet[1], tet[2]}, 3, -1},
        {"a face turned over", {tet[0], tet[1], tet[2], {b, d, c}}, 3, -1},
        {"a face split, its neighbour whole", {tet[1], tet[2], tet[3], {a, c, mid}, {a, mid, b}}, 3, -1},
        {"a face given each way", {tet[0], tet[1], tet[2], tet[3], {b, d, c}}, 0, -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        MaterialSurface *s = surface_of(k.tris);
        const Solid r = material_solid(s, 0);
        EXPECT_EQ(r.unbalanced, k.unbalanced);
        if (k.volume >= 0) {
            EXPECT_NEAR(std::fabs(r.volume), k.volume, 1e-6);
        }
        mir_free_surface(s);
    }
}

// Seeded 3 x 3 x 3 blocks whose zones are material 1, material 2, or a mix
// of the two (fractions drawn freely, or from quarters, so that the levels
// of the two materials tie at nodes, face centres and edge midpoints).
Grid3 seeded_block(unsigned seed, bool quarters)
{
    std::mt19937 rng(seed);
    Grid3 g = make_slab(3, 0.5);
    for (Fractions &f : g.cell) {
        const unsigned kind = rng() % 4;
        const float v = quarters ? 0.25f * static_cast<float>(1 + rng() % 3)
                                 : 0.05f + 0.9f * static_cast<float>(rng() % 1000) / 1000.0f;
        f = kind == 0 ? Fractions{{1, 1.0f}}
            : kind == 1 ? Fractions{{2, 1.0f}}
                        : Fractions{{1, v}, {2, 1 - v}};
    }
    return g;
}

enum class Kind { RECT, CURV, HEX, TET, PRISM, PYRAMID };

MaterialSurface *surface(const Grid3 &g, Kind kind, int level, int nsel)
{
    static const int sel[2] = {1, 2};
    if (kind == Kind::RECT || kind == Kind::CURV) {
        const MatArrays m = quad_material(g);
        const int nd[3] = {g.n + 1, g.n + 1, g.n + 1}, zd[3] = {g.n, g.n, g.n};
        const int lo[3] = {0, 0, 0}, hi[3] = {g.n, g.n, g.n};
        const bool curv = kind == Kind::CURV;
        return get_material_surface_quad3(
            curv ? g.x.data() : g.axis.data(), curv ? g.y.data() : g.axis.data(),
            curv ? g.z.data() : g.axis.data(), nd, zd, lo, hi, m.matlist.data(), m.mix_mat.data(),
            m.mix_next.data(), m.mix_vf.data(), m.mixlen(), sel, nsel, 1, 0, curv, level);
    }
    const UcdKind uk = kind == Kind::HEX     ? UcdKind::HEX
                       : kind == Kind::TET   ? UcdKind::TET
                       : kind == Kind::PRISM ? UcdKind::PRISM
                                             : UcdKind::PYRAMID;
    const Ucd3Sample u = make_ucd3(g, uk);
    return plot_bound_ucd3_new(u.x.data(), u.y.data(), u.z.data(), static_cast<int>(u.x.size()),
                               u.nzones, 0, u.nzones - 1, static_cast<int>(u.nodelist.size()), 1,
                               u.nodelist.data(), u.shapecnt.data(), u.shapesize.data(),
                               u.shapetype.data(), u.mat.matlist.data(), u.mat.mix_mat.data(),
                               u.mat.mix_next.data(), u.mat.mix_vf.data(), u.mat.mixlen(), sel,
                               nsel, 1, 0, level);
}

struct LayoutCase {
    const char *name;
    Kind kind;
    bool quarters;
};
// (Quarters on tetrahedra and prisms are left out: their node means of
// quarters come out a rounding apart rather than tied.)
const LayoutCase kLayouts[] = {
    {"rect", Kind::RECT, false},       {"rect_quarters", Kind::RECT, true},
    {"curv", Kind::CURV, false},       {"hex", Kind::HEX, false},
    {"hex_quarters", Kind::HEX, true}, {"tet", Kind::TET, false},
    {"prism", Kind::PRISM, false},     {"pyramid", Kind::PYRAMID, false},
};

class Mir3dLayouts : public ::testing::TestWithParam<LayoutCase> {};

// Material 1 alone and both materials, levels 1 to 3: every material's
// surface is closed.
TEST_P(Mir3dLayouts, EveryMaterialIsClosed)
{
    const LayoutCase &c = GetParam();
    for (unsigned seed = 1; seed <= 8; seed++) {
        const Grid3 g = seeded_block(seed, c.quarters);
        for (int level = 1; level <= 3; level++)
            for (int nsel = 1; nsel <= 2; nsel++) {
                MaterialSurface *s = surface(g, c.kind, level, nsel);
                ASSERT_NE(s, nullptr);
                for (int m = 0; m < nsel; m++) {
                    const Solid r = material_solid(s, m);
                    EXPECT_EQ(r.unbalanced, 0) << "seed " << seed << " level " << level
                                               << " selected " << nsel << " material " << m + 1;
                }
                mir_free_surface(s);
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeded, Mir3dLayouts, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase> &i) {
                             return std::string(i.param.name);
                         });

// Everything a surface holds, in its order: per material and zone the
// vertices (every field) and the triangles.
std::vector<float> surface_dump(const MaterialSurface *s)
{
    std::vector<float> d;
    for (int m = 0; m < s->nmat; m++)
        for (int z = 0; z < s->nzones; z++) {
            const SurfaceList<SurfaceVertex> vl = s->verts[m][z];
            const SurfaceList<SurfaceTriangle> tl = s->tris[m][z];
            d.insert(d.end(), {static_cast<float>(m), static_cast<float>(z), static_cast<float>(vl.count),
                               static_cast<float>(tl.count)});
            for (int i = 0; i < vl.count; i++) {
                const SurfaceVertex v = vl.items[i];
                d.insert(d.end(), {v.x, v.y, v.z, v.nx, v.ny, v.nz, static_cast<float>(v.category),
                                   static_cast<float>(v.boundary), static_cast<float>(v.uses)});
                d.insert(d.end(), v.weights, v.weights + 8);
            }
            for (int t = 0; t < tl.count; t++) {
                const SurfaceTriangle tr = tl.items[t];
                d.push_back(static_cast<float>(tr.other));
                for (int q = 0; q < 3; q++)
                    d.insert(d.end(), {static_cast<float>(tr.zone[q]), static_cast<float>(tr.index[q])});
            }
        }
    return d;
}

// Helper threads make the same structured surfaces, vertex for vertex and
// triangle for triangle, where clean zones' faces take points of the cut
// zones beside them: batches of one zone and of seven, two and three
// helpers, on the seeded layouts at every level.
TEST(Mir3dHelpers, SeededBlocksAreTheSameWithHelperThreads)
{
    struct Helpers {
        int helpers, batch;
    };
    for (const Kind kind : {Kind::RECT, Kind::CURV})
        for (const bool quarters : {false, true})
            for (unsigned seed = 1; seed <= 8; seed++) {
                const Grid3 g = seeded_block(seed, quarters);
                for (int level = 1; level <= 3; level++)
                    for (int nsel = 1; nsel <= 2; nsel++) {
                        MaterialSurface *alone = surface(g, kind, level, nsel);
                        const std::vector<float> want = surface_dump(alone);
                        mir_free_surface(alone);
                        for (const Helpers h : {Helpers{2, 1}, Helpers{3, 7}}) {
                            mir_set_pass_helpers(h.helpers, 0, h.batch);
                            MaterialSurface *s = surface(g, kind, level, nsel);
                            mir_set_pass_helpers(-1, 16384, 256);
                            const std::vector<float> got = surface_dump(s);
                            mir_free_surface(s);
                            ASSERT_EQ(got.size(), want.size());
                            EXPECT_EQ(std::memcmp(got.data(), want.data(), sizeof(float) * got.size()), 0)
                                << (kind == Kind::RECT ? "rect" : "curv") << (quarters ? " quarters" : "")
                                << " seed " << seed << " level " << level << " selected " << nsel << ", "
                                << h.helpers << " helpers, batches of " << h.batch;
                        }
                    }
            }
}

}  // namespace
