// 3-D picks on the off-screen driver: the depth buffer gives the surface
// point under the cursor, the nearest zone is reported and recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/curves/pick.h"
#include "engine/operators/slice.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/segcache.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "ruv/ruv.h"
#include "tests/engine/engine_test_util.h"
#include "tests/plots_draw/scene.h"

namespace {

class Pick3d : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scene::open_sample("quad.brek"));
        ASSERT_EQ(scene::plot_pc("rect3d_lin", 1, 0), 0);
        ASSERT_EQ(GetDisplayRank(0), 3);
        PUpdateWorkstation(1, 1);   // the depth buffer is the last drawing's
        std::snprintf(GetDisplayState(0)->options.pick.var, NAME_LEN, "%s", "rect3d_lin");
        FreePickData(0);
        ResetPickLetter();
    }
};

TEST_F(Pick3d, TheSurfaceUnderTheCursorGivesTheNearestZone) {
    int zone = -1;
    std::string err = kvxtest::captured(2, [&] { zone = Do3dQuery(0, 0, 0, 0.5f, 0.5f, nullptr); });
    EXPECT_EQ(err, "");
    ASSERT_GE(zone, 0);
    EXPECT_EQ(GetSegmentPickZone(0), zone);
    // rect3d: 9 x 8 x 7 nodes, zones numbered i + 8 (j + 7 k).
    const std::string &text = LastPickText();
    int i = zone % 56 % 8, j = zone % 56 / 8, k = zone / 56;
    char want[64];
    std::snprintf(want, sizeof want, " (%d,%d,%d) = ", i, j, k);
    EXPECT_EQ(text.rfind("A: ", 0), 0u) << text;
    EXPECT_NE(text.find(want), std::string::npos) << text;
    // The picked point lies on the box the zones fill, and the value is
    // the zone's x + 2y + 3z at its centre.
    double x, y, z;
    std::sscanf(text.c_str() + text.find("at (") + 4, "%lf,%lf,%lf", &x, &y, &z);
    const double lo[3] = {0.25, 0, 0}, hi[3] = {2, 1.5, 1.5}, p[3] = {x, y, z};
    bool on_face = false;
    for (int a = 0; a < 3; ++a) {
        EXPECT_GE(p[a], lo[a] - 0.05);
        EXPECT_LE(p[a], hi[a] + 0.05);
        on_face = on_face || std::fabs(p[a] - lo[a]) < 0.05 || std::fabs(p[a] - hi[a]) < 0.05;
    }
    EXPECT_TRUE(on_face) << x << " " << y << " " << z;
    double value = 0;
    std::sscanf(text.c_str() + text.find(" = ") + 3, "%lf", &value);
    EXPECT_NEAR(value, 0.25 * (i + 0.5) + 2 * 0.25 * (j + 0.5) + 3 * 0.25 * (k + 0.5), 1e-5);
    // The pick plot holds the letter.
    ASSERT_NE(FindPlot(0, PLOT_PICK, 1), nullptr);
}

TEST_F(Pick3d, TheBackgroundHasNoSurface) {
    int zone = 0;
    std::string err = kvxtest::captured(2, [&] { zone = Do3dQuery(0, 0, 0, 0.01f, 0.01f, nullptr); });
    EXPECT_EQ(zone, -1);
    EXPECT_EQ(err, "Korvex Error: (Do3dQuery) - The picked point doesn't contain a surface.\n");
}

}  // namespace

namespace {

// A 2-D window showing a slice of 3-D data picks the zone the slice cut.
TEST(SlicedPick, TheCutZoneIsReportedAtItsWorldPoint) {
    ASSERT_TRUE(scene::open_sample("quad.brek"));
    ASSERT_EQ(GetDisplayRank(0), 2);
    std::snprintf(GetDisplayState(0)->options.pick.var, NAME_LEN, "%s", "rect3d_lin");
    // The plane z = 0.6, its frame along x and y.
    const float points[9] = {0, 1, 0.6f, 0, 0, 0.6f, 1, 0, 0.6f};
    StoreSliceTransform(points);
    ResetPickLetter();
    std::string out = kvxtest::captured(1, [] { EXPECT_EQ(Do3dQuery(0, 0.6f, 0.4f, 0.6f, 0.4f, nullptr), 0); });
    // Zone (2, 1, 2): x + 2y + 3z at (0.625, 0.375, 0.625).
    EXPECT_EQ(out, "A: rect3d_lin from quad.brek at (0.600000,0.400000,0.600000) (2,1,2) = 3.25\n");
    out = kvxtest::captured(1, [] { Do3dQuery(0, 5, 5, 5, 5, nullptr); });
    EXPECT_EQ(out, "B: (5.000000, 5.000000, 0.600000) is not in a zone.\n");
    ResetSliceTransform(0);
    FreePickData(0);
}

}  // namespace

namespace {

// In slice-pick mode a 3-D window finds the slice polygon under the
// cursor on the screen; the report has a blank for its letter.
TEST(SlicedPick, SlicePickModeFindsThePolygonOnTheScreen) {
    ASSERT_TRUE(scene::open_sample("quad.brek"));
    ASSERT_EQ(scene::plot_pc("rect3d_lin", 1, 0), 0);
    ASSERT_EQ(GetDisplayRank(0), 3);
    PUpdateWorkstation(1, 1);
    std::snprintf(GetDisplayState(0)->options.pick.var, NAME_LEN, "%s", "rect3d_lin");
    const float points[9] = {0, 1, 0.6f, 0, 0, 0.6f, 1, 0, 0.6f};
    StoreSliceTransform(points);
    SetDisplay2dMode(0, MODE_SLICEPICK);
    ResetPickLetter();
    int zone = -1;
    std::string out = kvxtest::captured(1, [&] { zone = Do3dQuery(0, 0, 0, 0.5f, 0.5f, nullptr); });
    ASSERT_GE(zone, 0) << out;
    EXPECT_EQ(zone / 56, 2);   // the layer of zones between z = 0.5 and 0.75
    EXPECT_EQ(out.rfind(" : rect3d_lin from quad.brek at (", 0), 0u) << out;
    EXPECT_NE(out.find(",0.625000) ("), std::string::npos) << out;
    EXPECT_EQ(GetSegmentPickZone(0), zone);
    SetDisplay2dMode(0, 278);
    ResetSliceTransform(0);
    FreePickData(0);
}

}  // namespace

namespace {

TEST(SlicedPick, UcdZonesAreReportedByTheirOrdinal) {
    ASSERT_TRUE(scene::open_sample("ucd.brek"));
    std::snprintf(GetDisplayState(0)->options.pick.var, NAME_LEN, "%s", "ucd3d_lin");
    const float points[9] = {0, 1, 0.5f, 0, 0, 0.5f, 1, 0, 0.5f};
    StoreSliceTransform(points);
    ResetPickLetter();
    std::string out = kvxtest::captured(1, [] { Do3dQuery(0, 0.5f, 0.5f, 0.5f, 0.5f, nullptr); });
    // Zone 0, the hex [0,1]^3: x + 2y + 3z at its centre is 3.
    EXPECT_EQ(out, "A: ucd3d_lin from ucd.brek at (0.500000,0.500000,0.500000) = 3\n"
                   "zone = 0, nodes = 0 1 4 3 9 10 13 12 \n");
    ResetSliceTransform(0);
    FreePickData(0);
}

}  // namespace
