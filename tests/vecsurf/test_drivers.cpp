// The vector and surface drivers on hand-built blocks, read back from the
// elements they emit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/plots/surf_draw.h"
#include "engine/shell/messages.h"
#include "tests/plots_draw/elements.h"
#include "tests/plots_draw/scene.h"
#include "tests/vecsurf/blocks.h"

namespace {

using elements::data;
using blocks::of_type;
using elements::record;

class VecSurfDriverTest : public ::testing::Test {
protected:
    void SetUp() override { scene::start(); }
};

// Unset limits leave PlotVector2 to find them from the data; it writes them back into this struct.
VecOptions vec_options(int numvec)
{
    VecOptions o{};
    o.color = 5, o.style = 1, o.thick = 1;
    o.min = o.max = OPTION_UNSET;
    o.factor = 1, o.headsize = 0.25f;
    o.numvec = numvec;
    return o;
}

TEST(VecStep, StepsAreRoundedAndNeverBelowOne)
{
    struct Case {
        double count, wanted;
        int step;
    } cases[] = {{100, 30, 3}, {20, 20, 1}, {20, 1, 20}, {100, 0, 1}, {5, 100, 1}, {7, 2, 4}};
    // The quotient is rounded to nearest: 100 / 30 = 3.33 gives 3 and 7 / 2 = 3.5 gives 4. A
    // wanted count of 0, or one above the count, gives 1.
    for (const Case &c : cases)
        EXPECT_EQ(vec_step(c.count, c.wanted), c.step) << c.count << " / " << c.wanted;
}

TEST_F(VecSurfDriverTest, UcdNodeValuesAreSampledByTheStep)
{
    blocks::Ucd b(100, 3);
    VecOptions o = vec_options(30);
    b.link(&o);
    VecPoints pts;
    // Step 3 takes nodes 0, 3, ..., 99, which is 34 points; the last is a node on the step, not an
    // added end point.
    EXPECT_EQ(vec_points_ucd3(&b.umd, 30, &pts), 34);
    EXPECT_EQ(pts.x[1], 3.0f);
    EXPECT_EQ(pts.x.back(), 99.0f);
    EXPECT_EQ(vec_points_ucd3(&b.umd, 0, &pts), 100);
}

TEST_F(VecSurfDriverTest, QuadArrowsPerAxisFollowNumvec)
{
    blocks::Quad b(21, 21, 2);
    VecOptions o = vec_options(400);
    b.link(&o);
    VecPoints pts;
    // 400 wanted: 20 per axis, a step of 1 over 0..20.
    EXPECT_EQ(vec_points_quad2(&b.qmd, 20, &pts), 21 * 21);
    // One per axis: the step is the whole range, so the corners.
    EXPECT_EQ(vec_points_quad2(&b.qmd, 1, &pts), 4);
    // From index 1 a single point per axis is expected: a step of 20, the full mesh range, would
    // next reach 21, past max_index 20. A step cut to the remaining 19 would hit node 20 and give
    // 4 points.
    b.var.min_index[0] = b.var.min_index[1] = 1;
    EXPECT_EQ(vec_points_quad2(&b.qmd, 1, &pts), 1);
}

TEST_F(VecSurfDriverTest, UniformFieldDrawsParallelArrowsOfTheScaledLength)
{
    blocks::Quad b(5, 5, 2);
    for (float &u : b.comps[0])
        u = 2.0f;   // magnitude 2 everywhere, along +x
    VecOptions o = vec_options(25);
    b.link(&o);
    auto els = record([&] { EXPECT_EQ(PlotVector2(&b.pd), 0); });
    EXPECT_EQ(o.min, 2.0f);   // the limits are written back
    EXPECT_EQ(o.max, 2.0f);
    auto lines = of_type(els, RUV_EL_DISJOINT_POLYLINE);
    ASSERT_EQ(lines.size(), 1u);
    const RuvDisjointData *d = data<RuvDisjointData>(lines[0]);
    // Each arrow is three segments: the shaft and two head strokes. With 5 wanted per axis over a
    // range of 4 the step is 1, so all 25 nodes get one.
    ASSERT_EQ(d->segments, 3 * 25);
    // n = 5 per axis; factor = 1 * 2 / 5 * diagonal / 2, arrow = 2 * factor.
    double length = 2.0 * (2.0 / 5 * std::sqrt(32.0) / 2.0);
    // Coordinates come as all x, then all y, two per segment, so y starts at 150 here and arrow a
    // at 6 * a. The expected length works out at 2 * 0.4 * 2.828 = 2.263.
    const float *x = d->coords, *y = d->coords + 2 * d->segments;
    for (int a = 0; a < 25; ++a) {
        EXPECT_NEAR(x[6 * a + 1] - x[6 * a], length, 1e-4);
        EXPECT_EQ(y[6 * a + 1], y[6 * a]);
    }
}

TEST_F(VecSurfDriverTest, WrongComponentCountsAndAZeroMaximum)
{
    blocks::Quad b(3, 3, 3);
    VecOptions o = vec_options(9);
    b.link(&o);
    testing::internal::CaptureStderr();
    auto els = record([&] { EXPECT_EQ(PlotVector2(&b.pd), -1); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Korvex Error: (PlotVector2) -- Vector does not have 2 components.\n");
    EXPECT_TRUE(els.empty());
    blocks::Quad two(3, 3, 2);   // all zero: nothing drawn, no failure
    two.link(&o);
    els = record([&] { EXPECT_EQ(PlotVector2(&two.pd), 0); });
    EXPECT_TRUE(els.empty());
}

SurfOptions surf_options(int shade, int shade_color, int wire)
{
    // A nonzero flag becomes 101 and zero 102; the shade and wire parts are switched separately.
    // Unset limits leave the range to the data.
    SurfOptions o{};
    o.min = o.max = OPTION_UNSET;
    o.shade_mode = shade ? 101 : 102, o.shade_color = shade_color;
    o.wire_mode = wire ? 101 : 102, o.wire_color = 3;
    return o;
}

const RuvMeshData *surface_mesh(const std::vector<RuvElement *> &els)
{
    auto meshes = of_type(els, RUV_EL_RECT_MESH_DATA3);
    // Null unless there is exactly one mesh, so a missing or doubled surface stops a caller that
    // checks for null.
    return meshes.size() == 1 ? data<RuvMeshData>(meshes[0]) : nullptr;
}

TEST_F(VecSurfDriverTest, HeightsSpanTheLargerExtent)
{
    blocks::Quad b(11, 5, 1);   // x extent 10, y extent 4
    // Values run from 0 to 1 along x and are alike in every row; scaled to the larger extent, 10,
    // the end of a row must stand at z = 10.
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 11; ++i)
            b.comps[0][i + 11 * j] = i / 10.0f;
    SurfOptions o = surf_options(1, 100, 0);
    b.link(&o);
    auto els = record([&] { EXPECT_EQ(Surface(&b.pd), 0); });
    const RuvMeshData *m = surface_mesh(els);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->vertex_flag, RUV_DATA_COLOR);
    EXPECT_NEAR(m->z[0], 0.0f, 1e-6);
    EXPECT_NEAR(m->z[10], 10.0f, 1e-5);
    // Coloured by height: indices rise along x.
    for (int i = 1; i < 11; ++i)
        EXPECT_GE(m->vertex_colors[i], m->vertex_colors[i - 1]);
    EXPECT_GT(m->vertex_colors[10], m->vertex_colors[0]);
    EXPECT_EQ(of_type(els, RUV_EL_POLYLINE_SET_DATA3).size(), 0u);
}

TEST_F(VecSurfDriverTest, ConstantDataKeepsItsValuesAndColoursAlike)
{
    blocks::Quad b(4, 4, 1);
    // With no range to scale by, the heights stay at 7 instead of being stretched to the extent,
    // and the colour index must not depend on a division by that zero range.
    for (float &v : b.comps[0])
        v = 7.0f;
    SurfOptions o = surf_options(1, 100, 0);
    b.link(&o);
    auto els = record([&] { Surface(&b.pd); });
    const RuvMeshData *m = surface_mesh(els);
    ASSERT_NE(m, nullptr);
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(m->z[n], 7.0f);
        EXPECT_EQ(m->vertex_colors[n], 32);
    }
}

TEST_F(VecSurfDriverTest, LogSurfaces)
{
    blocks::Quad b(3, 3, 1);
    SurfOptions o = surf_options(1, 100, 0);
    o.scale = 1;
    b.link(&o);
    testing::internal::CaptureStderr();
    // The block is still all zeros and the limits unset, so no logarithm can be taken.
    EXPECT_EQ(Surface(&b.pd), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Korvex Error: (Surface) - You have non-positive data values, so a log plot won't work.  "
              "You must use the limits option to restrict the data limits to positive values.\n");
    // With positive limits a non-positive value takes the lower limit's height.
    for (int n = 0; n < 9; ++n)
        b.comps[0][n] = static_cast<float>(n * 10);
    // Assigned in place, since b.pd.atts still points at o; the new heights likewise go into
    // storage the records already point to, so no second link() is needed.
    o = surf_options(1, 100, 0);
    o.scale = 1, o.min = 10, o.max = 80;
    auto els = record([&] { EXPECT_EQ(Surface(&b.pd), 0); });
    const RuvMeshData *m = surface_mesh(els);
    ASSERT_NE(m, nullptr);
    // Node 0 holds 0, raised to the limit 10 and so height 0. Node 8 holds 80, the upper limit,
    // and takes the full height 2, the extent of a 3 x 3 block.
    EXPECT_EQ(m->z[0], 0.0f);
    EXPECT_NEAR(m->z[8], 2.0f, 1e-5);
    // The data range goes into the option copy beside the limits.
    EXPECT_EQ(o.data_min, 0.0);
    EXPECT_EQ(o.data_max, 80.0);
    EXPECT_EQ(o.min, 10.0f);
}

TEST_F(VecSurfDriverTest, WireframeAloneHidesItsBackLines)
{
    blocks::Quad b(3, 2, 1);
    SurfOptions o = surf_options(0, 100, 1);
    b.link(&o);
    auto els = record([&] { Surface(&b.pd); });
    std::vector<int> t = elements::types(els);
    // A type that is absent gives t.size(), so a missing mesh fails the comparison; the mesh has
    // to go out first to cover the lines behind it.
    auto first = [&](int type) { return std::find(t.begin(), t.end(), type) - t.begin(); };
    ASSERT_LT(first(RUV_EL_RECT_MESH_DATA3), first(RUV_EL_POLYLINE_SET_DATA3));
    EXPECT_EQ(surface_mesh(els)->vertex_flag, RUV_DATA_NONE);
    // Columns then rows: 3 lines of 2 points, then 2 lines of 3.
    auto sets = of_type(els, RUV_EL_POLYLINE_SET_DATA3);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(data<RuvPolylineSetData>(sets[0])->lines, 3);
    EXPECT_EQ(data<RuvPolylineSetData>(sets[1])->lines, 2);
}

}  // namespace

namespace {

BlockOptions block_options(int type, int color)
{
    // The types used below are 71 for filled, 92 for internal boundaries and 294 for wireframe. A
    // color of -1 leaves the choice to the list or the block index.
    BlockOptions o{};
    o.type = type, o.color = color, o.style = 1, o.thick = 1, o.ptsize = 1;
    return o;
}

// The interior colours a block plot sets, in order.
std::vector<int> interior_colors(const std::vector<RuvElement *> &els)
{
    std::vector<int> out;
    for (RuvElement *e : els)
        if (e->type == RUV_EL_INTERIOR_COLOR)
            out.push_back(elements::int_value(e));
    return out;
}

TEST_F(VecSurfDriverTest, BlockColoursComeFromTheListOrTheBlockIndex)
{
    struct Case {
        int block_no, lc;
        std::vector<int> list;
        int want;
    } cases[] = {
        {1, -1, {}, 2},        // index 0
        {31, -1, {}, 2},       // index 30 wraps
        {2, -1, {}, 3},
        {1, -1, {9}, 9},       // the list entry
        {1, 6, {9}, 6},        // 2-D: lc wins over the list
    };
    // The index is block_no - blockorigin. Index 0 gives 2, index 1 gives 3 and index 30 is back
    // at 2.
    for (const Case &c : cases) {
        blocks::Quad b(3, 3, 1);
        BlockOptions o = block_options(71, c.lc);
        std::vector<int> list = c.list;
        o.colors.count = static_cast<int>(list.size());
        o.colors.colors = list.empty() ? nullptr : list.data();
        b.link(&o);
        b.mesh.block_no = c.block_no;
        b.mwd.blockorigin = 1;
        auto els = record([&] { EXPECT_EQ(PO_PlotBlock2(&b.pd), 0); });
        std::vector<int> colors = interior_colors(els);
        ASSERT_FALSE(colors.empty());
        EXPECT_EQ(colors.back(), c.want) << "block " << c.block_no << " lc " << c.lc;
    }
}

// Two rectilinear blocks, the second's coordinates shifted by (dx, dy);
// the segments of the internal plot's polylines, as drawn.
std::vector<float> internal_points(blocks::Quad &a, blocks::Quad &b, float dx, float dy)
{
    // This struct and the array of both blocks are locals that a's records point to, so the wiring
    // holds for this one plot and a needs a new link() before another.
    BlockOptions o = block_options(92, -1);
    a.link(&o), b.link(&o);
    // Shifting in place keeps the mesh pointers valid; the extents copied by link() do not follow.
    for (float &x : b.x)
        x += dx;
    for (float &y : b.y)
        y += dy;
    a.mesh.block_no = 1, b.mesh.block_no = 2;
    QMD *both[2] = {&a.qmd, &b.qmd};
    // a's MWD is turned into a record of two blocks and is the one plotted; b's own MWD goes
    // unused.
    a.mwd.nqmesh = 2, a.mwd.qmd = both, a.mwd.blockorigin = 1;
    std::vector<float> xs;
    auto els = record([&] { EXPECT_EQ(PO_PlotBlock2(&a.pd), 0); });
    for (RuvElement *e : els)
        if (e->type == RUV_EL_DISJOINT_POLYLINE || e->type == RUV_EL_POLYLINE) {
            // Both kinds put all x before all y. A polyline has n points and a disjoint one two
            // per segment, so the first n floats are the x values.
            const float *c = e->type == RUV_EL_POLYLINE ? data<RuvPointsData>(e)->coords
                                                        : data<RuvDisjointData>(e)->coords;
            int n = e->type == RUV_EL_POLYLINE ? data<RuvPointsData>(e)->n
                                               : 2 * data<RuvDisjointData>(e)->segments;
            xs.insert(xs.end(), c, c + n);   // x only
        }
    return xs;
}

TEST_F(VecSurfDriverTest, InternalBlocksDrawSharedSidesButNotSharedCorners)
{
    {
        blocks::Quad a(3, 3, 1), b(3, 3, 1);   // side by side along x = 2
        std::vector<float> xs = internal_points(a, b, 2, 0);
        ASSERT_FALSE(xs.empty());
        for (float x : xs)
            EXPECT_EQ(x, 2.0f);
    }
    {
        blocks::Quad a(3, 3, 1), b(3, 3, 1);   // only the corner (2, 2) shared
        EXPECT_TRUE(internal_points(a, b, 2, 2).empty());
    }
}

TEST_F(VecSurfDriverTest, AnInterfaceFarAlongALongSideIsFound)
{
    // a's side x = 2 has 14 segments; b touches only the last two of them.
    blocks::Quad a(3, 15, 1), b(3, 3, 1);
    // b's y values 0..2 become 12..14, the far end of a's 0..14, so a search that stops early
    // along the side would miss the match.
    std::vector<float> xs = internal_points(a, b, 2, 12);
    ASSERT_FALSE(xs.empty());
    for (float x : xs)
        EXPECT_EQ(x, 2.0f);
    // The whole of a's side goes out: 14 segments as well as b's 2.
    EXPECT_GE(xs.size(), 2u * 14u);
}

}  // namespace

namespace {

TEST_F(VecSurfDriverTest, SeparatedWireframesShrinkAboutTheirBoxButFilledBlocksDoNot)
{
    for (int type : {71, 294}) {
        blocks::Quad b(3, 3, 1);   // box [0, 2] x [0, 2]
        BlockOptions o = block_options(type, -1);
        o.separate = 1;
        b.link(&o);
        auto els = record([&] { EXPECT_EQ(PO_PlotBlock2(&b.pd), 0); });
        auto transforms = blocks::of_type(els, RUV_EL_GLOBAL_TRANSFORM3);
        if (type == 71) {
            EXPECT_TRUE(transforms.empty());
            continue;
        }
        ASSERT_EQ(transforms.size(), 1u);
        const float *m = data<RuvMatrixData>(transforms[0])->m;
        int err = 0;
        float x, y, z;
        // The corner (0, 2) moves toward the centre (1, 1) by a factor of 0.98: 1 - 0.98 = 0.02
        // and 1 + 0.98 = 1.98.
        PTransformPoint3(0, 2, 0, m, &err, &x, &y, &z);
        EXPECT_NEAR(x, 0.02f, 1e-6);
        EXPECT_NEAR(y, 1.98f, 1e-6);
        EXPECT_NEAR(z, 0.0f, 1e-6);
    }
}

}  // namespace

namespace {

TEST_F(VecSurfDriverTest, ThreeDimensionalArrowsTakeTheLineColourOrTen)
{
    struct Case {
        int lc, want;
    } cases[] = {{1, 10}, {0, 10}, {-1, 10}, {5, 5}};
    for (const Case &c : cases) {
        blocks::Ucd b(10, 3);
        // Zero wanted gives a step of 1, and the block's components are all 1, so no node is
        // dropped as a zero vector.
        VecOptions o = vec_options(0);
        o.color = c.lc;
        b.link(&o);
        auto els = record([&] { EXPECT_EQ(PlotVector3(&b.pd), 0); });
        std::vector<int> colors = interior_colors(els);
        ASSERT_FALSE(colors.empty()) << c.lc;
        EXPECT_EQ(colors.front(), c.want) << "lc " << c.lc;
        // Every node gets an arrow: ten shafts.
        auto shafts = of_type(els, RUV_EL_DISJOINT_POLYLINE3);
        ASSERT_EQ(shafts.size(), 1u);
        EXPECT_EQ(data<RuvDisjointData>(shafts[0])->segments, 10);
    }
}

}  // namespace
