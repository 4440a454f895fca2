// Contour lines of 2-D blocks: marching-squares cases, colours per level
// or shared, batches of 256 segments, skipped blocks and the log refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

class Contour2DTest : public ::testing::Test {
protected:
    void SetUp() override { elems_begin(); }
    void TearDown() override { ruv_reset(); }

    int draw(MWD *d, IsoOptions *o, std::vector<Elem> *out)
    {
        return draw_plot(Contour2D, d, o, out);
    }
};

const int UNIT[2] = {2, 2};

MWD *unit_cell(int coordtype, const std::vector<float> &v)
{
    if (coordtype == DB_COLLINEAR)
        return quad_block(coordtype, UNIT, 2, {0, 1}, {0, 1}, {}, v);
    return quad_block(coordtype, UNIT, 2, {0, 1, 0, 1}, {0, 0, 1, 1}, {}, v);
}

IsoOptions one_level(float level, int color)
{
    IsoOptions o = default_iso();
    o.level_mode = 1;
    o.nlevels = 1;
    o.levels[0] = level;
    o.color = color;
    return o;
}

struct CellCase {
    const char *name;
    std::vector<float> values;   // (0,0) (1,0) (0,1) (1,1)
    std::vector<float> coords;   // x of every point, then y
};

TEST_F(Contour2DTest, CellCasesOnRectilinearAndCurvilinearBlocks)
{
    const CellCase cases[] = {
        // code 2: right edge to top edge, halfway along each
        {"code 2", {0, 0, 0, 1}, {1, 0.5f, 0.5f, 1}},
        // code 10: right-to-bottom and top-to-left, the low corners cut off
        {"code 10", {1, 0, 0, 1}, {1, 0.5f, 0.5f, 0, 0.5f, 0, 1, 0.5f}},
        // code 5: right-to-top and left-to-bottom
        {"code 5", {0, 1, 1, 0}, {1, 0.5f, 0, 0.5f, 0.5f, 1, 0.5f, 0}},
        {"level everywhere", {0.5f, 0.5f, 0.5f, 0.5f}, {}},
    };
    for (int coordtype : {DB_COLLINEAR, DB_NONCOLLINEAR}) {
        for (const CellCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (coordtype == DB_COLLINEAR ? " rect" : " curv"));
            elems_begin();
            IsoOptions o = one_level(0.5f, 5);
            std::vector<Elem> el;
            ASSERT_EQ(draw(unit_cell(coordtype, c.values), &o, &el), 0);
            auto lines = of_type(el, RUV_EL_DISJOINT_POLYLINE);
            if (c.coords.empty()) {
                EXPECT_TRUE(lines.empty());
                continue;
            }
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].coords, c.coords);
        }
    }
}

// v = x on an nx by ny grid of unit spacing: every level a + 0.5 crosses
// every row of cells once.
MWD *ramp(int coordtype, int nx, int ny)
{
    int dims[2] = {nx, ny};
    std::vector<float> x, y, v;
    if (coordtype == DB_COLLINEAR) {
        for (int i = 0; i < nx; ++i) x.push_back(static_cast<float>(i));
        for (int j = 0; j < ny; ++j) y.push_back(static_cast<float>(j));
    }
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            if (coordtype != DB_COLLINEAR)
                x.push_back(static_cast<float>(i)), y.push_back(static_cast<float>(j));
            v.push_back(static_cast<float>(i));
        }
    return quad_block(coordtype, dims, 2, x, y, {}, v);
}

TEST_F(Contour2DTest, ColourPerLevelFlushesEachLevelAlone)
{
    IsoOptions o = default_iso();
    o.level_mode = 1;
    o.nlevels = 3;
    o.levels[0] = 0.5f, o.levels[1] = 1.5f, o.levels[2] = 2.5f;
    int colors[2] = {9, 0};   // level 1 takes 9; level 2 the palette's 3
    o.colors.colors = colors;
    o.colors.count = 2;
    std::vector<Elem> el;
    ASSERT_EQ(draw(ramp(DB_COLLINEAR, 4, 3), &o, &el), 0);
    std::vector<int> seen;   // colour, then the segments drawn in it
    for (const Elem &e : el) {
        if (e.type == RUV_EL_LINE_COLOR) seen.push_back(e.value);
        if (e.type == RUV_EL_DISJOINT_POLYLINE) seen.push_back(-e.points / 2);
    }
    EXPECT_EQ(seen, (std::vector<int>{9, -2, 3, -2, 4, -2}));
}

TEST_F(Contour2DTest, FixedColourSharesOneBatch)
{
    IsoOptions o = default_iso();
    o.color = 6;
    o.style = 2;
    o.level_mode = 1;
    o.nlevels = 3;
    o.levels[0] = 0.5f, o.levels[1] = 1.5f, o.levels[2] = 2.5f;
    std::vector<Elem> el;
    ASSERT_EQ(draw(ramp(DB_COLLINEAR, 4, 3), &o, &el), 0);
    auto colors = of_type(el, RUV_EL_LINE_COLOR);
    ASSERT_EQ(colors.size(), 1u);
    EXPECT_EQ(colors[0].value, 6);
    ASSERT_EQ(of_type(el, RUV_EL_LINE_STYLE).size(), 1u);
    EXPECT_EQ(of_type(el, RUV_EL_LINE_STYLE)[0].value, 2);
    auto lines = of_type(el, RUV_EL_DISJOINT_POLYLINE);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].points, 12);
}

TEST_F(Contour2DTest, BatchesHoldExactly256Segments)
{
    // 600 rows of cells and two levels sharing one colour: 1200 segments
    // in elements of 256 and a last one of the rest.
    IsoOptions o = default_iso();
    o.color = 4;
    o.level_mode = 1;
    o.nlevels = 2;
    o.levels[0] = 0.25f, o.levels[1] = 0.75f;
    for (int coordtype : {DB_COLLINEAR, DB_NONCOLLINEAR}) {
        elems_begin();
        std::vector<Elem> el;
        ASSERT_EQ(draw(ramp(coordtype, 2, 601), &o, &el), 0);
        std::vector<int> sizes;
        for (const Elem &e : of_type(el, RUV_EL_DISJOINT_POLYLINE)) sizes.push_back(e.points / 2);
        EXPECT_EQ(sizes, (std::vector<int>{256, 256, 256, 256, 176})) << coordtype;
    }
}

TEST_F(Contour2DTest, OtherCoordinateTypesAreSkipped)
{
    IsoOptions o = one_level(0.5f, 5);
    MWD *d = unit_cell(DB_COLLINEAR, {0, 0, 0, 1});
    d->qmd[0]->mesh->coordtype = 132;
    add_blocks(d, unit_cell(DB_COLLINEAR, {0, 0, 0, 1}));
    std::vector<Elem> el;
    ASSERT_EQ(draw(d, &o, &el), 0);
    EXPECT_EQ(of_type(el, RUV_EL_DISJOINT_POLYLINE).size(), 1u);
}

TEST_F(Contour2DTest, LogScaleOnNonPositiveDataIsRefused)
{
    IsoOptions o = default_iso();
    o.scale = 1;
    std::vector<Elem> el;
    CaptureStderr();
    EXPECT_EQ(draw(ramp(DB_COLLINEAR, 4, 3), &o, &el), -1);
    EXPECT_EQ(GetCapturedStderr(),
              "Korvex Error: (Contour 2D) - You have non-positive data values, so a log plot "
              "won't work.  You must use the limits option to restrict the data limits to "
              "positive values.\n");
    EXPECT_TRUE(of_type(el, RUV_EL_DISJOINT_POLYLINE).empty());
    // The range was stored for the legend all the same.
    EXPECT_EQ(o.data_min, 0);
    EXPECT_EQ(o.data_max, 3);

    // A positive minimum makes the same data drawable.
    elems_begin();
    o.min = 1;
    ASSERT_EQ(draw(ramp(DB_COLLINEAR, 4, 3), &o, &el), 0);
    EXPECT_FALSE(of_type(el, RUV_EL_DISJOINT_POLYLINE).empty());
}

TEST_F(Contour2DTest, NoLevelsDrawNothing)
{
    IsoOptions o = default_iso();
    o.level_mode = 3;
    o.nlevels = 0;
    std::vector<Elem> el;
    EXPECT_EQ(draw(ramp(DB_COLLINEAR, 4, 3), &o, &el), 0);
    EXPECT_TRUE(of_type(el, RUV_EL_DISJOINT_POLYLINE).empty());
}

TEST_F(Contour2DTest, UcdBlocksDrawEachLevel)
{
    // Two triangles of the unit square, v = x.
    IsoOptions o = default_iso();
    o.level_mode = 1;
    o.nlevels = 2;
    o.levels[0] = 0.25f, o.levels[1] = 0.75f;
    std::vector<Elem> el;
    ASSERT_EQ(draw(ucd_block(2, {0, 1, 1, 0}, {0, 0, 1, 1}, {}, 3, DB_ZONETYPE_TRIANGLE,
                             {0, 1, 2, 0, 2, 3}, {0, 1, 1, 0}),
                   &o, &el),
              0);
    std::vector<int> seen;
    for (const Elem &e : el) {
        if (e.type == RUV_EL_LINE_COLOR) seen.push_back(e.value);
        if (e.type == RUV_EL_DISJOINT_POLYLINE) seen.push_back(-e.points / 2);
    }
    EXPECT_EQ(seen, (std::vector<int>{2, -2, 3, -2}));
}

TEST_F(Contour2DTest, BlocksThatDoNotFitTheirArraysAreSkipped)
{
    // The variable claims more rows than it holds values for.
    IsoOptions o = one_level(0.5f, 5);
    MWD *d = ramp(DB_COLLINEAR, 4, 3);
    d->qmd[0]->vars[0]->nels = 5;
    std::vector<Elem> el;
    EXPECT_EQ(draw(d, &o, &el), 0);
    EXPECT_TRUE(of_type(el, RUV_EL_DISJOINT_POLYLINE).empty());
}

}  // namespace
