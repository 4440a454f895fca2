// Division of one sub-zone among its materials.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/plots/mir/mir_poly.h"
#include "mir_state.h"
#include "tests/plots/drawn.h"

namespace {

using MirPoly = MirTest;

// Corners of the unit square in the order (0,0), (1,0), (0,1), (1,1). Areas computed on it are
// fractions of the whole, and mapping onto it leaves u, v coordinates as they are.
const float kUx[4] = {0, 1, 0, 1}, kUy[4] = {0, 0, 1, 1};

// The corrected value as a float, to the 7 digits a float holds.
std::string corrected(float f)
{
    // At 7 significant digits the longest text, with sign, point and exponent, is well under 32
    // characters.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(mir_correct_fraction(f)));
    return buf;
}

TEST(MirCorrection, CubicValuesAsFloats)
{
    EXPECT_EQ(corrected(0.5f), "0.4984625");
    EXPECT_EQ(corrected(0.1f), "0.2021397");
    EXPECT_EQ(corrected(0.9f), "0.7946413");
}

// Corner levels per material, in corner order (0,0), (1,0), (0,1), (1,1).
struct PartCase {
    const char *name;
    std::vector<std::vector<float>> levels;  // [material][corner]
    std::vector<int> owners;                 // material of each polygon, in list order
    std::vector<float> areas;                // per material
    std::vector<int> vertices;               // per polygon
};

// Each case is worked out on the unit square, where a material owns the part in which its level is
// highest and a tie stays with the earlier one unless the later one takes the whole polygon. With
// 0.5 everywhere against 0, 1, 1, 1, the old material keeps only corner (0,0). The cuts fall
// halfway along its two edges, leaving a triangle of area 0.5 * 0.5 / 2 = 0.125 and a pentagon of
// 0.875.
TEST_F(MirPoly, PartitionCases)
{
    const std::vector<PartCase> cases = {
        {"one material", {{0.3f, 0.4f, 0.5f, 0.6f}}, {0}, {1}, {4}},
        {"equal levels stay with the first", {{0.5f, 0.2f, 0.7f, 0.1f}, {0.5f, 0.2f, 0.7f, 0.1f}},
         {0}, {1, 0}, {4}},
        {"new minimum at old maximum takes all",
         {{0.1f, 0.5f, 0.2f, 0.3f}, {0.5f, 0.6f, 0.5f, 0.7f}}, {1}, {0, 1}, {4}},
        {"two and two: the old one is main", {{0.5f, 0.5f, 0.5f, 0.5f}, {0, 1, 0, 1}}, {0, 1},
         {0.5f, 0.5f}, {4, 4}},
        {"crossings on vertices add no points", {{0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 1, 0, 0.5f}},
         {0, 1}, {0.5f, 0.5f}, {3, 3}},
        {"three of the new one: the new one is main",
         {{0.5f, 0.5f, 0.5f, 0.5f}, {0, 1, 1, 1}}, {1, 0}, {0.125f, 0.875f}, {5, 3}},
        {"two runs of the other material", {{0.5f, 0.5f, 0.5f, 0.5f}, {0, 1, 1, 0}}, {0, 1, 1},
         {0.75f, 0.25f}, {6, 3, 3}},
    };
    const int mats[2] = {1, 2};
    for (const PartCase &c : cases) {
        SCOPED_TRACE(c.name);
        const int nm = static_cast<int>(c.levels.size());
        // The table lists levels by material, but the partition wants one array per corner indexed
        // by material, so the loops below transpose it.
        std::vector<float> corner[4], presence(nm, 1), area(nm, 0);
        for (int k = 0; k < 4; k++)
            for (int m = 0; m < nm; m++) corner[k].push_back(c.levels[m][k]);
        const float *const lv[4] = {corner[0].data(), corner[1].data(), corner[2].data(),
                                    corner[3].data()};
        partition_subzone2(nm, mats, nullptr, 0, kUx, kUy, lv, 1, 1, nullptr, presence.data(),
                           area.data(), 0);
        const PolygonList *l = mir_last_polygons();
        // Must stop the test on a mismatch, because the loop below indexes the expected owners and
        // vertices by polygon number.
        ASSERT_EQ(l->count, static_cast<int>(c.owners.size()));
        for (int p = 0; p < l->count; p++) {
            EXPECT_EQ(l->poly[p].material, c.owners[p]) << p;
            EXPECT_EQ(l->poly[p].n, c.vertices[p]) << p;
        }
        // Areas are per material, not per polygon: in the last case two triangles of 0.125 add up
        // to 0.25.
        for (int m = 0; m < nm; m++) EXPECT_NEAR(area[m], c.areas[m], 1e-6) << m;
    }
}

TEST_F(MirPoly, SideFlagsChooseTheDrawnSides)
{
    // One material on a 2 x 1 sub-zone; bottom flag 0 draws the bottom side,
    // left flag 1 keeps the left, the absent right and top never draw.
    const int mats[1] = {4};
    // With a single material all four corners can share one array of one level.
    const float lv0[1] = {1}, *const lv[4] = {lv0, lv0, lv0, lv0};
    const float px[4] = {0, 2, 0, 2}, py[4] = {0, 0, 1, 1}, pres[1] = {1};
    const int zero[1] = {0}, one[1] = {1};
    const SideFlags sf = {{zero, nullptr, nullptr, one}};
    float area[1] = {0};
    partition_subzone2(1, mats, nullptr, 0, px, py, lv, 1, 0, &sf, pres, area, 1);
    EXPECT_FLOAT_EQ(area[0], 2);
    auto el = drawn_end(1);
    std::vector<std::vector<float>> lines;
    for (const DrawnElement &e : el)
        if (e.type == RUV_EL_POLYLINE) lines.push_back(e.coords);
    ASSERT_EQ(lines.size(), 1u);
    // Coordinates are stored as both x values, then both y values, so this is the line from (0,0)
    // to (2,0).
    EXPECT_EQ(lines[0], (std::vector<float>{0, 2, 0, 0}));
    // The line colour is material 4's default.
    bool coloured = false;
    // Each colour element overwrites the result, so the last line colour in the structure decides.
    for (RuvElement *e = ruv_struct_first(1); e; e = e->next)
        if (e->type == RUV_EL_LINE_COLOR)
            coloured = static_cast<RuvIntData *>(ruv_element_data(e))->value == 5;
    EXPECT_TRUE(coloured);
}

TEST_F(MirPoly, EdgesNearTheSidesCountAsSides)
{
    PolygonList *l = new PolygonList;
    reset_polygon_list(l);
    l->count = 1;
    MaterialPolygon &p = l->poly[0];
    p.material = 0;
    p.n = 4;
    // Edge k runs from vertex k to the next one, and both ends must be near the same side. Edge 1
    // has u = 0.9995 at both ends and counts as side 1, the right one. Edge 0 starts 0.0005 above
    // the bottom but ends at 0.1, so it lies on no side and gets -1.
    const float u[4] = {0.2f, 0.9995f, 0.9995f, 0.2f}, v[4] = {0.0005f, 0.1f, 0.9f, 0.9995f};
    for (int k = 0; k < 4; k++) {
        p.x[k] = u[k];
        p.y[k] = v[k];
    }
    map_polygons2(l, kUx, kUy);
    EXPECT_EQ(p.side[0], -1);
    EXPECT_EQ(p.side[1], 1);
    EXPECT_EQ(p.side[2], -1);
    EXPECT_EQ(p.side[3], -1);
    // A distance of 0.002 from the side is too far, while 0.0005 is near enough.
    p.x[1] = p.x[2] = 0.998f;
    p.x[0] = p.x[3] = 0.9995f;
    p.y[0] = 0.1f;
    map_polygons2(l, kUx, kUy);
    EXPECT_EQ(p.side[0], -1);  // 0.9995 to 0.998
    EXPECT_EQ(p.side[3], 1);   // both at 0.9995
    delete l;
}

TEST_F(MirPoly, CrossingNotFoundUsesTheMidpoint)
{
    MaterialPolygon m{}, o{};
    m.n = o.n = 4;
    m.material = 0;
    o.material = 1;
    // Vertices go round the outline here, unlike the corner order of kUx and kUy.
    const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
    const float lm[4] = {0, 1, 1, 0}, lo[4] = {0.5f, 1.5f, 0.2f, -1};  // parallel on edge 0
    for (int k = 0; k < 4; k++) {
        m.x[k] = o.x[k] = u[k];
        m.y[k] = o.y[k] = v[k];
        m.level[k] = lm[k];
        o.level[k] = lo[k];
    }
    // The classes claim a change between vertices 0 and 1, yet the levels differ by 0.5 at both
    // ends of that edge, so no crossing exists to be found. This forces the fallback.
    const int cls[4] = {0, 1, 0, 0};
    PolygonList *out = new PolygonList;
    reset_polygon_list(out);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(mergepolygons(out, cls, 0, &m, &o));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("(mergepolygons) Internal Error in material interface algorithm: "
                       "Intersection was detected but not found!  T=-1.000000"),
              std::string::npos)
        << err;
    ASSERT_GE(out->count, 1);
    EXPECT_EQ(out->poly[0].x[1], 0.5f);  // the midpoint of the first edge
    EXPECT_EQ(out->poly[0].y[1], 0.0f);
    delete out;
}

TEST_F(MirPoly, NullMaterialCountsButDrawsNothing)
{
    const int mats[2] = {3, 0};
    // Material 3 has level 1 at u = 0 and 0 at u = 1, the null material the reverse, so they meet
    // at u = 0.5.
    const float c0[2] = {1, 0}, c1[2] = {0, 1};
    const float *const lv[4] = {c0, c1, c0, c1};
    const float pres[2] = {1, 1};
    const int zero[2] = {0, 0};
    const SideFlags sf = {{zero, zero, zero, zero}};
    // Both passes draw into the same structure, so the counts after the loop are totals over the
    // two. The areas start from zero in each pass.
    for (int fill = 0; fill < 2; fill++) {
        float area[2] = {0, 0};
        partition_subzone2(2, mats, nullptr, 0, kUx, kUy, lv, 1, fill, &sf, pres, area, 1);
        EXPECT_NEAR(area[0], 0.5, 1e-6);
        EXPECT_NEAR(area[1], 0.5, 1e-6);
    }
    int fills = 0, lines = 0;
    for (const DrawnElement &e : drawn_end(1)) {
        fills += e.type == RUV_EL_FILL_AREA;
        if (e.type == RUV_EL_POLYLINE) {
            lines++;
            // Material 3 holds u < 0.5: none of its lines lies right of the cut.
            for (int k = 0; k < 2; k++) EXPECT_LE(e.coords[k], 0.5f + 1e-6f);
        }
    }
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(lines, 4);  // bottom, interface, top, left
}

TEST_F(MirPoly, ManyMaterialsNeverOverrunTheLists)
{
    const int nm = 400;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(0, 1);
    std::vector<int> mats(nm);
    std::vector<float> corner[4], pres(nm, 1), area(nm, 0);
    for (int m = 0; m < nm; m++) {
        // Numbering from 1 keeps the null material, number 0, out of the mix.
        mats[m] = m + 1;
        for (auto &c : corner) c.push_back(d(rng));
    }
    const float *const lv[4] = {corner[0].data(), corner[1].data(), corner[2].data(),
                                corner[3].data()};
    const float px[4] = {0, 3, 0, 3}, py[4] = {0, 0, 2, 2};
    partition_subzone2(nm, mats.data(), nullptr, 0, px, py, lv, 1, 1, nullptr, pres.data(),
                       area.data(), 1);
    const PolygonList *l = mir_last_polygons();
    EXPECT_LE(l->count, MIR_POLY_COUNT);
    double total = 0;
    for (float a : area) total += a;
    // The areas must still cover the whole 3 x 2 sub-zone, even though some pieces met the
    // capacity limits.
    EXPECT_NEAR(total, 6.0, 6e-5);
    for (int p = 0; p < l->count; p++) EXPECT_LE(l->poly[p].n, MIR_POLY_VERTS);
    // Shows that the limits were really reached; otherwise the bounds checked above could hold
    // without being tested.
    EXPECT_GT(mir_capacity_skips, 0);
}

}  // namespace
