// Tetrahedral carving, the surface accumulator and the correction passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/plots/mir/mir2d.h"
#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir_tets.h"
#include "engine/plots/mir/mir_pass.h"
#include "mir_fixtures.h"
#include "mir_state.h"
#include "tests/plots/drawn.h"

namespace {

using MirTets = MirTest;

double volume(const MaterialTet &t)
{
    return tetrahedron_volume(t.x[0], t.x[1], t.x[2], t.x[3], t.y[0], t.y[1], t.y[2], t.y[3],
                              t.z[0], t.z[1], t.z[2], t.z[3]);
}

using P3 = std::array<double, 3>;
const int kFace[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {2, 1, 3}};

std::array<P3, 3> face_points(const MaterialTet &t, int f)
{
    std::array<P3, 3> p;
    for (int k = 0; k < 3; k++) {
        const int c = kFace[f][k];
        p[k] = {t.x[c], t.y[c], t.z[c]};
    }
    return p;
}

double face_area(const std::array<P3, 3> &p)
{
    const P3 a = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const P3 b = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const P3 c = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

bool same_face(std::array<P3, 3> a, std::array<P3, 3> b)
{
    auto key = [](std::array<P3, 3> &p) { std::sort(p.begin(), p.end()); };
    key(a);
    key(b);
    for (int k = 0; k < 3; k++)
        for (int c = 0; c < 3; c++)
            if (std::fabs(a[k][c] - b[k][c]) > 1e-5) return false;
    return true;
}

MaterialTet zone_tet(int material, const float level[4])
{
    const float x[4] = {0, 2, 0, 0}, y[4] = {0, 0, 1.5f, 0}, z[4] = {0, 0, 0, 1.2f};
    MaterialTet t{};
    t.material = material;
    for (int c = 0; c < 4; c++) {
        t.x[c] = x[c];
        t.y[c] = y[c];
        t.z[c] = z[c];
        t.level[c] = level[c];
        for (int k = 0; k < 4; k++) t.w[c][k] = c == k;
        t.face[c] = -(c + 1);
    }
    return t;
}

TEST_F(MirTets, EveryOwnerPatternConservesVolumeAndPairsItsCuts)
{
    TetList &tets = mir_tet_list();  // this thread's pieces
    const float la[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    for (int pattern = 0; pattern < 8; pattern++) {
        SCOPED_TRACE(pattern);
        int owner[4] = {0, pattern & 1, (pattern >> 1) & 1, (pattern >> 2) & 1};
        float lb[4];
        for (int c = 0; c < 4; c++) lb[c] = owner[c] ? 0.8f + 0.05f * c : 0.3f - 0.05f * c;
        const MaterialTet a = zone_tet(0, la), b = zone_tet(1, lb);
        tets.count = 0;
        ASSERT_EQ(mergetets(owner, &a, &b), 0);
        const double parent = volume(a);
        double sum = 0;
        for (int p = 0; p < tets.count; p++) sum += volume(tets.tet[p]);
        EXPECT_NEAR(sum, parent, 1e-5 * parent);
        // One corner apart from the other three: four pieces, else six.
        const bool one_apart = pattern == 1 || pattern == 2 || pattern == 4 || pattern == 7;
        EXPECT_EQ(tets.count, pattern == 0 ? 1 : one_apart ? 4 : 6);
        // Pieces of the zone's face k add up to that face; every cut face
        // meets a face of a piece of the other material that names it.
        double on_face[4] = {0, 0, 0, 0};
        for (int p = 0; p < tets.count; p++) {
            const MaterialTet &t = tets.tet[p];
            for (int f = 0; f < 4; f++) {
                if (t.face[f] < 0) on_face[-t.face[f] - 1] += face_area(face_points(t, f));
                if (t.face[f] <= 0) continue;
                EXPECT_EQ(t.face[f] - 1, 1 - t.material);
                bool paired = false;
                for (int q = 0; q < tets.count && !paired; q++)
                    for (int g = 0; g < 4 && !paired; g++)
                        paired = tets.tet[q].face[g] == t.material + 1 &&
                                 same_face(face_points(t, f), face_points(tets.tet[q], g));
                EXPECT_TRUE(paired) << "piece " << p << " face " << f;
            }
        }
        for (int f = 0; f < 4; f++) {
            const double whole = face_area(face_points(a, f));
            EXPECT_NEAR(on_face[f], whole, 1e-5 * whole) << f;
        }
    }
}

struct Corners {
    std::vector<std::vector<float>> levels;  // [corner][material]
    TetCorner c[4];
    explicit Corners(std::vector<std::vector<float>> l) : levels(std::move(l))
    {
        const float x[4] = {0, 1, 0, 0}, y[4] = {0, 0, 1, 0}, z[4] = {0, 0, 0, 1};
        for (int k = 0; k < 4; k++) c[k] = {x[k], y[k], z[k], levels[k].data()};
    }
};

const float kW0[8] = {1, 0, 0, 0, 0, 0, 0, 0}, kW1[8] = {0, 1, 0, 0, 0, 0, 0, 0},
            kW2[8] = {0, 0, 1, 0, 0, 0, 0, 0}, kW3[8] = {0, 0, 0, 1, 0, 0, 0, 0};
const CornerWeightTable kTable = {{kW0, kW1, kW2, kW3}};

int decompose(MaterialSurface *s, const Corners &c, int nmat, const int *mats,
              const float *fraction, double *total, int mode, int kind = 2, int flag = 1)
{
    std::vector<int> absent(nmat, flag);
    const int *const ab[4] = {absent.data(), absent.data(), absent.data(), absent.data()};
    const int kinds[4] = {kind, kind, kind, kind};
    const int across[4] = {-2, -2, -2, -2};
    const int zone = 0;
    return decompose_tet_materials(s, 0, 1, &zone, nmat, mats, c.c, &kTable, ab, kinds, across,
                                   fraction, total, mode);
}

// A tetrahedron carved with its pieces held, and its interfaces added
// afterwards, gives the surface that adding them at once gives; dropped,
// it adds nothing.
TEST_F(MirTets, HeldPiecesGiveTheSurfaceAddedAtOnce)
{
    const int mats[4] = {2, 3, 5, 7};
    const float frac[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    for (int seed = 0; seed < 20; seed++) {
        std::vector<std::vector<float>> lv(4, std::vector<float>(4));
        for (int c = 0; c < 4; c++)
            for (int m = 0; m < 4; m++)
                lv[c][m] = static_cast<float>((seed * 37 + c * 11 + m * 7) % 23) / 23.0f;
        const Corners corners(lv);
        MaterialSurface now, held, dropped;
        init_material_surface(&now, 4, mats, 1);
        init_material_surface(&held, 4, mats, 1);
        init_material_surface(&dropped, 4, mats, 1);
        ASSERT_EQ(decompose(&now, corners, 4, mats, frac, nullptr, 1), 0);
        ASSERT_EQ(decompose(&held, corners, 4, mats, frac, nullptr, MIR_CARVE_HOLD), 0);
        mir_hold_emit(&held);
        ASSERT_EQ(decompose(&dropped, corners, 4, mats, frac, nullptr, MIR_CARVE_HOLD), 0);
        mir_hold_drop();
        mir_hold_emit(&dropped);
        int triangles = 0;
        for (int m = 0; m < 4; m++) {
            const SurfaceList<SurfaceVertex> va = now.verts[m][0], vb = held.verts[m][0];
            const SurfaceList<SurfaceTriangle> ta = now.tris[m][0], tb = held.tris[m][0];
            ASSERT_EQ(va.count, vb.count) << seed;
            ASSERT_EQ(ta.count, tb.count) << seed;
            EXPECT_EQ(dropped.tris[m][0].count, 0) << seed;
            triangles += ta.count;
            for (int i = 0; i < va.count; i++) {
                const SurfaceVertex a = va.items[i], b = vb.items[i];
                const float pa[7] = {a.x, a.y, a.z, a.nx, a.ny, a.nz, float(a.uses)},
                            pb[7] = {b.x, b.y, b.z, b.nx, b.ny, b.nz, float(b.uses)};
                EXPECT_EQ(std::memcmp(pa, pb, sizeof pa), 0) << seed;
                EXPECT_EQ(std::memcmp(a.weights, b.weights, sizeof a.weights), 0) << seed;
                EXPECT_EQ(a.category, b.category) << seed;
                EXPECT_EQ(a.boundary, b.boundary) << seed;
            }
            for (int i = 0; i < ta.count; i++) {
                const SurfaceTriangle a = ta.items[i], b = tb.items[i];
                EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << seed;
            }
        }
        EXPECT_GT(triangles, 0) << seed;
        free_material_surface(&now);
        free_material_surface(&held);
        free_material_surface(&dropped);
    }
}

TEST_F(MirTets, OneMaterialTiesAndTakeovers)
{
    TetList &tets = mir_tet_list();  // this thread's pieces
    const int mats[3] = {4, 6, 9};
    {
        const Corners c({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
        const float frac[3] = {1, 0, 0};
        double total[3] = {0, 0, 0};
        ASSERT_EQ(decompose(nullptr, c, 3, mats, frac, total, 0), 0);
        ASSERT_EQ(tets.count, 1);
        for (int f = 0; f < 4; f++) EXPECT_EQ(tets.tet[0].face[f], -(f + 1));
        EXPECT_NEAR(total[0], 1.0 / 6, 1e-7);
        // Equal levels of a second material: the first keeps everything.
        const float frac2[3] = {0.5f, 0.5f, 0};
        ASSERT_EQ(decompose(nullptr, c, 3, mats, frac2, total, 0), 0);
        ASSERT_EQ(tets.count, 1);
        EXPECT_EQ(tets.tet[0].material, 0);
    }
    {
        // Material 1 cuts corner 1 off; material 2, higher everywhere, takes
        // every piece and clears the cut codes.
        const Corners c({{0.6f, 0.1f, 5}, {0.2f, 0.9f, 5}, {0.6f, 0.1f, 5}, {0.6f, 0.1f, 5}});
        const float frac[3] = {0.5f, 0.3f, 0.2f};
        const float frac01[3] = {0.5f, 0.3f, 0};
        double total[3] = {0, 0, 0};
        ASSERT_EQ(decompose(nullptr, c, 3, mats, frac01, total, 0), 0);
        EXPECT_EQ(tets.count, 4);
        EXPECT_NEAR(total[0] + total[1], 1.0 / 6, 1e-6);
        ASSERT_EQ(decompose(nullptr, c, 3, mats, frac, total, 0), 0);
        EXPECT_EQ(tets.count, 4);
        for (int p = 0; p < tets.count; p++) {
            EXPECT_EQ(tets.tet[p].material, 2);
            for (int f = 0; f < 4; f++) EXPECT_LE(tets.tet[p].face[f], 0);
        }
    }
}

// The carving fails without a word: the passes that call it tell how
// many zones that leaves out.
TEST_F(MirTets, TooManyPiecesFail)
{
    TetList &tets = mir_tet_list();  // this thread's pieces
    const int nm = 200;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(0, 1);
    std::vector<std::vector<float>> lv(4);
    std::vector<int> mats(nm);
    std::vector<float> frac(nm, 1.0f / nm);
    for (int m = 0; m < nm; m++) {
        mats[m] = m + 1;
        for (auto &c : lv) c.push_back(d(rng));
    }
    const Corners c(lv);
    std::vector<double> total(nm, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(decompose(nullptr, c, nm, mats.data(), frac.data(), total.data(), 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_LE(tets.count, MIR_MAX_TETS);
}

TEST_F(MirTets, InterfacesOfTwoMaterialsMatch)
{
    const int mats[2] = {3, 5};
    const Corners c({{0.9f, 0.1f}, {0.1f, 0.9f}, {0.8f, 0.2f}, {0.7f, 0.3f}});
    const float frac[2] = {0.5f, 0.5f};
    MaterialSurface s;
    init_material_surface(&s, 2, mats, 1);
    ASSERT_EQ(decompose(&s, c, 2, mats, frac, nullptr, 1), 0);
    double cut[2] = {0, 0}, outer[2] = {0, 0};
    for (int m = 0; m < 2; m++) {
        const auto &tl = s.tris[m][0];
        for (int t = 0; t < tl.count; t++) {
            std::array<P3, 3> p;
            for (int k = 0; k < 3; k++) {
                const SurfaceVertex &v = s.verts[m][tl.items[t].zone[k]].items[tl.items[t].index[k]];
                p[k] = {v.x, v.y, v.z};
                EXPECT_EQ(v.category, tl.items[t].other == 1 - m ? 1 : 3);
            }
            (tl.items[t].other == 1 - m ? cut : outer)[m] += face_area(p);
        }
    }
    EXPECT_GT(cut[0], 0);
    EXPECT_NEAR(cut[0], cut[1], 1e-5);
    // Both materials together close the tetrahedron's surface.
    const double surface = 0.5 * 3 + std::sqrt(3.0) / 2;
    EXPECT_NEAR(outer[0] + outer[1], surface, 1e-5);
    free_material_surface(&s);
}

TEST(MirFractions, ZoneFractionTable)
{
    const MatArrays a = make_material({{{3, 0.6f}, {7, 0.4f}},
                                       {},
                                       {{3, 0.9999995f}, {5, 0.0000005f}},
                                       {{3, 0.99999f}, {8, 0.00001f}},
                                       {{5, 1.0f}},
                                       {{3, 0.5f}, {3, 0.2f}, {5, 0.5f}}});
    const int sel[3] = {3, 0, 5};
    ZoneFractions zf;
    ASSERT_EQ(build_zone_fractions(&zf, a.matlist.data(), a.mix_mat.data(), a.mix_next.data(),
                                   a.mix_vf.data(), a.mixlen(), 6, sel, 3, 2),
              0);
    EXPECT_EQ(std::vector<int>(zf.table, zf.table + 3), (std::vector<int>{3, 5, 0}));
    EXPECT_EQ(zf.nuse, 3);
    auto f = [&](int m, int z) { return zf_fraction(&zf, zf.work, m, z); };
    EXPECT_EQ(f(0, 0), 0.6f);
    EXPECT_EQ(zf_present(&zf, 0), 2);
    EXPECT_EQ(f(2, 0), static_cast<float>(1 - static_cast<double>(0.6f)));
    EXPECT_EQ(f(2, 1), 1.0f);
    EXPECT_EQ(zf_present(&zf, 2), 2);
    EXPECT_EQ(f(2, 2), 0.0f);  // 0.9999995 + 0.0000005 fills the zone
    EXPECT_EQ(zf_present(&zf, 3), 2);
    EXPECT_NEAR(f(2, 3), 0.00001f, 1e-7);
    EXPECT_EQ(f(1, 4), 1.0f);
    EXPECT_EQ(zf_present(&zf, 4), 1);
    EXPECT_EQ(f(0, 5), 0.5f);  // the first entry of material 3 counts
    EXPECT_EQ(zf_fraction(&zf, zf.target, 0, 0), 0.6f);
    free_zone_fractions(&zf);

    // Only 3 selected, zone 2 then filled by 3 alone at 0.9999995.
    const int sel3[1] = {3};
    ASSERT_EQ(build_zone_fractions(&zf, a.matlist.data() + 2, a.mix_mat.data(), a.mix_next.data(),
                                   a.mix_vf.data(), a.mixlen(), 1, sel3, 1, 0),
              0);
    EXPECT_FALSE(zf.unfilled);
    EXPECT_EQ(zf.nuse, 1);
    free_zone_fractions(&zf);
}

// Clean zones read their material through the list: numbers past any
// lookup table, numbers selected twice, unselected numbers and 0.
TEST(MirFractions, CleanZonesByMaterialNumber)
{
    const MatArrays a = make_material({{{5000, 1.0f}},
                                       {{7, 1.0f}},
                                       {{3, 1.0f}},
                                       {},
                                       {{3, 0.5f}, {5000, 0.5f}}});
    const int sel[3] = {3, 5000, 3};
    ZoneFractions zf;
    ASSERT_EQ(build_zone_fractions(&zf, a.matlist.data(), a.mix_mat.data(), a.mix_next.data(),
                                   a.mix_vf.data(), a.mixlen(), 5, sel, 3, 1),
              0);
    ASSERT_EQ(zf.nuse, 4);  // 3, 5000, 3 and the null material
    const struct {
        float f[4];
        int present;
    } want[5] = {{{0, 1, 0, 0}, 1}, {{0, 0, 0, 1}, 1}, {{1, 0, 1, 0}, 1},
                 {{0, 0, 0, 1}, 1}, {{0.5f, 0.5f, 0.5f, 0}, 3}};
    for (int z = 0; z < 5; z++) {
        float all[4];
        zf_fractions(&zf, zf.target, z, all);
        for (int m = 0; m < 4; m++) {
            EXPECT_EQ(zf_fraction(&zf, zf.work, m, z), want[z].f[m]) << "zone " << z << " index " << m;
            EXPECT_EQ(all[m], want[z].f[m]) << "zone " << z << " index " << m;
        }
        EXPECT_EQ(zf_present(&zf, z), want[z].present) << "zone " << z;
    }
    free_zone_fractions(&zf);
}

TEST_F(MirTets, AccumulatorSharesVerticesAcrossZones)
{
    const int mats[2] = {1, 0};
    MaterialSurface s;
    init_material_surface(&s, 2, mats, 2);
    const float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 0.2f};
    mir_set_frame(&s, mir_block_frame(lo, hi));
    const float w[4] = {1, 0, 0, 0};
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0}, d[3] = {1, 1, 0.2f};
    const int hood0[2] = {0, 1}, hood1[2] = {1, 0};
    add_surface_triangle(&s, 0, -1, 1, 0, 2, hood0, a, w, b, w, c, w, 0, &kTable);
    add_surface_triangle(&s, 0, -1, 1, 1, 2, hood1, b, w, d, w, c, w, 0, &kTable);
    EXPECT_EQ(s.verts[0][0].count, 3);
    EXPECT_EQ(s.verts[0][1].count, 1);  // only d is new
    const SurfaceVertex &vb = s.verts[0][0].items[1];
    EXPECT_EQ(vb.uses, 2);
    EXPECT_EQ(vb.boundary, 1);
    EXPECT_EQ(s.verts[0][0].items[0].boundary, 0);
    EXPECT_GT(vb.nz, 0.9f);
    EXPECT_LT(vb.nz, 1.0f);  // the mean of two normals
    // The same points facing the other way make new vertices.
    add_surface_triangle(&s, 0, -1, 1, 0, 2, hood0, a, w, c, w, b, w, 0, &kTable);
    EXPECT_EQ(s.verts[0][0].count, 6);
    // Collinear points add nothing.
    const float e[3] = {2, 0, 0};
    add_surface_triangle(&s, 0, -1, 1, 0, 2, hood0, a, w, b, w, e, w, 0, &kTable);
    EXPECT_EQ(s.verts[0][0].count, 6);
    EXPECT_EQ(s.tris[0][0].count, 2);
    free_material_surface(&s);
}

// A block's frame: its origin is 0 unless the block lies four extents or
// more from 0 along an axis, and then the multiple of the least power of
// two at or above the extent next below it, so that coordinate less origin
// is exact; the merge distance is 2^-20 of the block's diagonal wherever
// it lies and whatever its units.
TEST_F(MirTets, BlockFrames)
{
    struct Case {
        float lo, hi;  // on every axis
        float origin;
    };
    const Case cases[] = {
        {0, 3, 0},           {-1, 2, 0},          {1, 3, 0},           {2, 3, 0},
        {4, 5, 4},           {4.5f, 5.5f, 4},     {100, 103, 100},     {101, 103, 100},
        {-103, -101, -104},  {-3, -2, 0},         {-8, -2, 0},         {-9, -8, -9},
        {4e6f, 4e6f + 8, 4e6f}, {4e6f + 0.5f, 4e6f + 6.5f, 4e6f}, {-4e6f - 8, -4e6f, -4e6f - 8},
        {-4e6f, -4e6f + 8.5f, -4e6f}, {0x1p-30f, 0x1p-29f, 0}, {1e-9f, 1.3e-9f, 0}, {1e-9f, 1.1e-9f, 0x1p-30f},
        {5, 5, 5},           {-2e-9f, 1e-9f, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + " .. " + std::to_string(c.hi));
        const float lo[3] = {c.lo, c.lo, c.lo}, hi[3] = {c.hi, c.hi, c.hi};
        const MirFrame f = mir_block_frame(lo, hi);
        const double extent = static_cast<double>(c.hi) - c.lo;
        for (int a = 0; a < 3; a++) EXPECT_EQ(f.origin[a], c.origin);
        EXPECT_FLOAT_EQ(f.same, static_cast<float>(0x1p-20 * std::sqrt(3.0) * extent));
        // A float of the block less the origin is its exact difference.
        for (int k = 0; k <= 1000; k++) {
            const float x = k == 1000 ? c.hi : static_cast<float>(c.lo + extent * k / 1000);
            for (const float y : {x, std::nextafter(x, HUGE_VALF)}) {
                if (y > c.hi) continue;
                EXPECT_EQ(static_cast<double>(y - f.origin[0]), static_cast<double>(y) - f.origin[0]) << y;
            }
        }
    }
    // An axis with no span, or none finite, adds nothing.
    const float lo[3] = {0, 7, NAN}, hi[3] = {4, 7, NAN};
    const MirFrame f = mir_block_frame(lo, hi);
    EXPECT_EQ(f.origin[1], 7.0f);
    EXPECT_EQ(f.origin[2], 0.0f);
    EXPECT_FLOAT_EQ(f.same, static_cast<float>(0x1p-20 * 4));
}

// A corner merges with a neighbour's vertex closer than the merge distance
// in every coordinate, at every placement and scale of the block (given
// in the frame, as the front ends give them).
TEST_F(MirTets, AccumulatorMergeDistance)
{
    struct Case {
        float dx, dy, dz;  // in merge distances
        bool merged;
    };
    const Case cases[] = {
        {0, 0, 0, true},      {0.9f, 0, 0, true},     {0, -0.9f, 0.9f, true},
        {1.2f, 0, 0, false},  {0, 0, -1.2f, false},   {0.5f, 0.5f, 2, false},
    };
    struct Block {
        double origin, scale;
    };
    const Block blocks[] = {{0, 1}, {0, 0x1p-30}, {0, 1e-9}, {0, 1e-6}, {4e6, 1}, {-4e6, 1}, {0, 1e6}};
    const int mats[1] = {1};
    const float w[4] = {1, 0, 0, 0};
    const int hood0[1] = {0}, hood1[2] = {1, 0};
    for (const Block &bl : blocks)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(bl.origin) + " + " + std::to_string(bl.scale) + " x: " +
                         std::to_string(c.dx) + " " + std::to_string(c.dy) + " " + std::to_string(c.dz));
            MaterialSurface s;
            init_material_surface(&s, 1, mats, 2);
            const float lo[3] = {static_cast<float>(bl.origin), static_cast<float>(bl.origin),
                                 static_cast<float>(bl.origin)};
            const float top = static_cast<float>(bl.origin + 2 * bl.scale);
            const float hi[3] = {top, top, top};
            mir_set_frame(&s, mir_block_frame(lo, hi));
            const float d = s.frame.same, b = static_cast<float>(bl.scale), e = 0.25f * b;
            // Two triangles facing the same way that meet at one corner only,
            // zone 0's below and left of it, zone 1's above and right.
            const float p[3] = {b, b, b}, q[3] = {b - e, b, b}, r[3] = {b, b - e, b};
            const float p2[3] = {b + c.dx * d, b + c.dy * d, b + c.dz * d}, q2[3] = {b + e, b, b},
                        r2[3] = {b + e, b + e, b};
            add_surface_triangle(&s, 0, -1, 1, 0, 1, hood0, p, w, q, w, r, w, 0, &kTable);
            // Zone 1 looks at itself first, then at zone 0.
            add_surface_triangle(&s, 0, -1, 1, 1, 2, hood1, p2, w, q2, w, r2, w, 0, &kTable);
            EXPECT_EQ(s.verts[0][1].count, c.merged ? 2 : 3);
            const SurfaceTriangle &t = s.tris[0][1].items[0];
            EXPECT_EQ(t.zone[0], c.merged ? 0 : 1);
            EXPECT_EQ(s.verts[0][0].items[0].uses, c.merged ? 2 : 1);
            // Readers see the vertex in the world.
            EXPECT_EQ(s.verts[0][0].items[0].x, b + s.frame.origin[0]);
            free_material_surface(&s);
        }
}

// Zones filled in turn keep their own rows whole, through moves and many
// chunks of storage.
TEST_F(MirTets, AccumulatorRowsOfZonesFilledInTurn)
{
    const int mats[2] = {1, 2}, nzones = 3, per_zone = 700;
    MaterialSurface s;
    init_material_surface(&s, 2, mats, nzones);
    const float w[4] = {0, 1, 0, 0};
    for (int t = 0; t < nzones * per_zone; t++) {
        const int zone = t % nzones, m = (t / nzones) % 2, hood[1] = {zone};
        const float x = static_cast<float>(t);
        const float a[3] = {x, 0, 0}, b[3] = {x, 1, 0}, c[3] = {x, 0, 1};
        add_surface_triangle(&s, m, -1, 1, zone, 1, hood, a, w, b, w, c, w, 0, &kTable);
    }
    for (int z = 0; z < nzones; z++)
        for (int m = 0; m < 2; m++) {
            SCOPED_TRACE("zone " + std::to_string(z) + " material " + std::to_string(m));
            const SurfaceList<SurfaceVertex> v = s.verts[m][z];
            const SurfaceList<SurfaceTriangle> tl = s.tris[m][z];
            ASSERT_EQ(tl.count, per_zone / 2);
            ASSERT_EQ(v.count, 3 * tl.count);
            for (int k = 0; k < tl.count; k++) {
                const float x = static_cast<float>(z + nzones * (m + 2 * k));
                for (int q = 0; q < 3; q++) {
                    ASSERT_EQ(tl.items[k].zone[q], z);
                    ASSERT_EQ(tl.items[k].index[q], 3 * k + q);
                    const SurfaceVertex &p = v.items[3 * k + q];
                    ASSERT_EQ(p.x, x);
                    ASSERT_EQ(p.y, q == 1 ? 1.0f : 0.0f);
                    ASSERT_EQ(p.uses, 1);
                }
            }
        }
    free_material_surface(&s);
}

// Rows filled in turns of many triangles run on past the first page of a
// material's store (2^17 vertices): each zone reads back its own vertices
// in order with their weights, and a corner made last still finds the
// first vertex of a zone around it.
TEST_F(MirTets, AccumulatorRowsPastAPageOfTheStore)
{
    const int mats[1] = {1}, nzones = 2, turn = 1000, turns = 46;  // 138000 vertices
    MaterialSurface s;
    init_material_surface(&s, 1, mats, nzones);
    const float lo[3] = {0, 0, 0}, hi[3] = {turn * turns, 2, 2};
    mir_set_frame(&s, mir_block_frame(lo, hi));
    const float w[4] = {0.25f, 0, 0.75f, 0};
    for (int t = 0; t < turn * turns; t++) {
        const int zone = (t / turn) % nzones, hood[1] = {zone};
        const float x = static_cast<float>(t);
        const float a[3] = {x, 0, 0}, b[3] = {x, 1, 0}, c[3] = {x, 0, 1};
        add_surface_triangle(&s, 0, -1, 1, zone, 1, hood, a, w, b, w, c, w, 0, &kTable);
    }
    const float weights[8] = {0.25f, 0, 0.75f, 0, 0, 0, 0, 0};
    for (int z = 0; z < nzones; z++) {
        SCOPED_TRACE("zone " + std::to_string(z));
        const SurfaceList<SurfaceVertex> v = s.verts[0][z];
        const SurfaceList<SurfaceTriangle> tl = s.tris[0][z];
        ASSERT_EQ(tl.count, turn * turns / nzones);
        ASSERT_EQ(v.count, 3 * tl.count);
        for (int k = 0; k < tl.count; k++) {
            const float x = static_cast<float>((k / turn * nzones + z) * turn + k % turn);
            for (int q = 0; q < 3; q++) {
                ASSERT_EQ(tl.items[k].zone[q], z);
                ASSERT_EQ(tl.items[k].index[q], 3 * k + q);
                const SurfaceVertex p = v.items[3 * k + q];
                ASSERT_EQ(p.x, x);
                ASSERT_EQ(p.z, q == 2 ? 1.0f : 0.0f);
                ASSERT_EQ(p.uses, 1);
                ASSERT_EQ(std::memcmp(p.weights, weights, sizeof weights), 0);
            }
        }
    }
    const int hood[2] = {1, 0};
    const float a[3] = {0, 0, 0}, b[3] = {0, 2, 0}, c[3] = {0, 0, 2};
    add_surface_triangle(&s, 0, -1, 1, 1, 2, hood, a, w, b, w, c, w, 0, &kTable);
    const SurfaceList<SurfaceTriangle> tl = s.tris[0][1];
    EXPECT_EQ(tl.items[tl.count - 1].zone[0], 0);
    EXPECT_EQ(tl.items[tl.count - 1].index[0], 0);
    EXPECT_EQ(tl.items[tl.count - 1].zone[1], 1);
    EXPECT_EQ(s.verts[0][0].items[0].uses, 2);
    EXPECT_EQ(s.verts[0][0].items[0].boundary, 1);
    free_material_surface(&s);
}

TEST_F(MirTets, SurfacesDrawIn250TriangleSets)
{
    const int mats[3] = {3, 5, 0};
    MaterialSurface s;
    init_material_surface(&s, 3, mats, 1);
    const float w[4] = {1, 0, 0, 0};
    const int hood[1] = {0};
    for (int t = 0; t < 251; t++) {
        const float a[3] = {float(t), 0, 0}, b[3] = {float(t) + 1, 0, 0}, c[3] = {float(t), 1, 0};
        add_surface_triangle(&s, 0, 2, 1, 0, 1, hood, a, w, b, w, c, w, 0, &kTable);
    }
    // Between 3 and 5: left out of filled pictures.
    const float a[3] = {0, 0, 5}, b[3] = {1, 0, 5}, c[3] = {0, 1, 5};
    add_surface_triangle(&s, 0, 1, 1, 0, 1, hood, a, w, b, w, c, w, 0, &kTable);
    add_surface_triangle(&s, 1, 0, 1, 0, 1, hood, a, w, b, w, c, w, 0, &kTable);
    drawmaterialsurface(&s, nullptr, 0, 0, 1);
    std::vector<int> sets;
    PCloseStruct();
    for (RuvElement *e = ruv_struct_first(1); e; e = e->next)
        if (e->type == RUV_EL_FILL_AREA_SET_DATA3) {
            auto *d = static_cast<RuvFillAreaSetWData *>(ruv_element_data(e));
            sets.push_back(d->sets);
            EXPECT_EQ(d->vertex_flag, 2);
            EXPECT_EQ(d->ends[d->sets - 1], 3 * d->sets - 1);
        }
    EXPECT_EQ(sets, (std::vector<int>{250, 1}));
    free_material_surface(&s);
}

// Front-end hooks over zones whose "volumes" follow a fixed rule.
struct FakeFront {
    int zones;
    float bias;  // totals are fraction + bias * (material index - 0.5)
    int calls = 0, recomputes = 0;
};

TEST(MirPasses, PassesStopBelowOneThousandth)
{
    const MatArrays a = make_material({{{1, 0.3f}, {2, 0.7f}}, {{1, 1.0f}}, {{1, 0.6f}, {2, 0.4f}}});
    const int sel[2] = {1, 2};
    for (float bias : {0.0f, 0.5f}) {
        ZoneFractions zf;
        ASSERT_EQ(build_zone_fractions(&zf, a.matlist.data(), a.mix_mat.data(), a.mix_next.data(),
                                       a.mix_vf.data(), a.mixlen(), 3, sel, 2, 3),
                  0);
        FakeFront ff{3, bias};
        PassHooks h;
        h.data = &ff;
        h.zone_count = [](void *d) { return static_cast<FakeFront *>(d)->zones; };
        h.zone_at = [](void *, int k) { return k; };
        h.decompose_zone = [](void *d, int, const float *fraction, double *total, int mode) {
            auto *f = static_cast<FakeFront *>(d);
            f->calls++;
            if (!mode)
                for (int m = 0; m < 2; m++) total[m] = (fraction[m] + f->bias * (m - 0.5)) * 2.0;
            return 2.0;
        };
        h.recompute = [](void *d) { static_cast<FakeFront *>(d)->recomputes++; };
        ASSERT_EQ(run_interface_passes(nullptr, &zf, 3, &h), 0);
        if (bias == 0) {
            EXPECT_EQ(ff.calls, 2 * 3);  // one measuring pass, then the final one
            EXPECT_EQ(ff.recomputes, 0);
            EXPECT_EQ(zf_fraction(&zf, zf.work, 0, 0), 0.3f);
        } else {
            EXPECT_EQ(ff.calls, 4 * 3);
            EXPECT_EQ(ff.recomputes, 3);
            EXPECT_NE(zf_fraction(&zf, zf.work, 0, 0), 0.3f);
            EXPECT_EQ(zf_fraction(&zf, zf.work, 0, 1), 1.0f);  // clean zones are not corrected
        }
        free_zone_fractions(&zf);
    }
}

// In the final pass a zone of more than five materials is carved once,
// its pieces held until the whole zone fits (mode MIR_CARVE_HOLD), so
// that a zone whose pieces do not fit the list is left out with nothing of
// it drawn: the other zones are drawn, and one message counts the zones
// left out.  A zone that fits is not carved a second time.
TEST(MirPasses, ZonesThatOverflowAreLeftOut)
{
    // Zone 1 holds seven materials, zones 3 and 4 six; zones 0 and 2 two.
    std::vector<std::vector<std::pair<int, float>>> zones(5);
    zones[0] = zones[2] = {{1, 0.5f}, {2, 0.5f}};
    for (int m = 1; m <= 7; m++) zones[1].push_back({m, 1.0f / 7});
    for (int m = 1; m <= 6; m++) zones[3].push_back({m, 1.0f / 6});
    zones[4] = zones[3];
    const MatArrays a = make_material(zones);
    const int sel[7] = {1, 2, 3, 4, 5, 6, 7};
    for (int iter : {0, 2}) {
        SCOPED_TRACE(iter);
        ZoneFractions zf;
        ASSERT_EQ(build_zone_fractions(&zf, a.matlist.data(), a.mix_mat.data(), a.mix_next.data(),
                                       a.mix_vf.data(), a.mixlen(), 5, sel, 7, iter),
                  0);
        // Zones 1 and 3 overflow: (zone, mode) of every call.
        static std::vector<std::pair<int, int>> calls;
        calls.clear();
        PassHooks h;
        h.data = nullptr;
        h.zone_count = [](void *) { return 5; };
        h.zone_at = [](void *, int k) { return k; };
        h.decompose_zone = [](void *, int z, const float *, double *, int mode) {
            calls.push_back({z, mode});
            return z % 2 ? -1.0 : 1.0;
        };
        h.recompute = nullptr;
        testing::internal::CaptureStderr();
        EXPECT_EQ(run_interface_passes(nullptr, &zf, iter, &h), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Korvex Error: Error in boundnew3 : number of tetrahedrons is greater than the maximum "
                  "of 4096 in 2 zones, left out of the surface\n");
        // The final pass: zones of more than five materials are carved once,
        // held.
        const std::vector<std::pair<int, int>> last(calls.end() - 5, calls.end());
        EXPECT_EQ(last, (std::vector<std::pair<int, int>>{
                            {0, 1}, {1, MIR_CARVE_HOLD}, {2, 1}, {3, MIR_CARVE_HOLD}, {4, MIR_CARVE_HOLD}}))
            << last.size();
        free_zone_fractions(&zf);
    }
}

}  // namespace

namespace {

// Two materials of exactly equal fractions whose corner levels are drawn
// from {0.25, 0.5, 0.75}, every combination: levels tie at corners in
// most.  A material that gets no volume in the tetrahedron gets no surface
// either (no fin of zero thickness), the cut faces of the two materials
// match, and their outer faces close the tetrahedron.
TEST_F(MirTets, TiedLevelsLeaveNoFins)
{
    const int mats[2] = {3, 5};
    const float vals[3] = {0.25f, 0.5f, 0.75f};
    const float frac[2] = {0.5f, 0.5f};
    const double surface = 0.5 * 3 + std::sqrt(3.0) / 2;
    int dominated = 0;
    for (int code = 0; code < 6561; code++) {
        std::vector<std::vector<float>> lv(4, std::vector<float>(2));
        for (int c = 0, k = code; c < 4; c++)
            for (int m = 0; m < 2; m++, k /= 3) lv[c][m] = vals[k % 3];
        const Corners c(lv);
        double total[2] = {0, 0};
        ASSERT_EQ(decompose(nullptr, c, 2, mats, frac, total, 0), 0);
        MaterialSurface s;
        init_material_surface(&s, 2, mats, 1);
        ASSERT_EQ(decompose(&s, c, 2, mats, frac, nullptr, 1), 0);
        double cut[2] = {0, 0}, outer[2] = {0, 0};
        for (int m = 0; m < 2; m++) {
            const auto &tl = s.tris[m][0];
            for (int t = 0; t < tl.count; t++) {
                std::array<P3, 3> p;
                for (int q = 0; q < 3; q++) {
                    const SurfaceVertex &v = s.verts[m][tl.items[t].zone[q]].items[tl.items[t].index[q]];
                    p[q] = {v.x, v.y, v.z};
                }
                (tl.items[t].other == 1 - m ? cut : outer)[m] += face_area(p);
            }
        }
        free_material_surface(&s);
        SCOPED_TRACE(code);
        EXPECT_NEAR(total[0] + total[1], 1.0 / 6, 1e-6);
        for (int m = 0; m < 2; m++)
            if (total[m] < 1e-9) {
                dominated++;
                EXPECT_LT(cut[m] + outer[m], 1e-9) << "material " << m;
            }
        EXPECT_NEAR(cut[0], cut[1], 1e-5);
        EXPECT_NEAR(outer[0] + outer[1], surface, 1e-5);
    }
    EXPECT_GT(dominated, 0);
}

}  // namespace
