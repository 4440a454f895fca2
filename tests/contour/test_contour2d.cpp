// Contour lines of 2-D blocks: marching-squares cases, colours per level
// or shared, batches of 256 segments, skipped blocks and the log refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/plots/kernels.h"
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

// Marching squares as it was first written, one level and one row pair at
// a time, every cell looked at: the reference of the kernel, which works a
// word of 64 nodes at a time.

// Edges crossed by each cell code, in emission order; consecutive pairs are
// segments.  Corner bits: 8 (i, j), 1 (i+1, j), 4 (i, j+1), 2 (i+1, j+1).
// Edges: 1 right, 2 top, 3 left, 4 bottom.  The saddles (5, 10) keep the
// corners at or above the level joined.
const int kCellEdges[16][5] = {
    {0},          {1, 4, 0},    {1, 2, 0},    {2, 4, 0},
    {2, 3, 0},    {1, 2, 3, 4}, {1, 3, 0},    {3, 4, 0},
    {3, 4, 0},    {1, 3, 0},    {1, 4, 2, 3}, {2, 3, 0},
    {2, 4, 0},    {1, 2, 0},    {1, 4, 0},    {0},
};

void row_flags(const float *values, int row, int first_i, int last_i, int j, double level,
               unsigned char *flags)
{
    const float *v = values + static_cast<long>(row) * j;
    for (int i = first_i; i <= last_i; ++i)
        flags[i] = v[i] >= level ? 1 : 0;   // NaN compares false
}

// Crossings on the edges along row j.
void row_crossings(int rect, const float *values, int row, int first_i, int last_i, const float *x, int j,
                   const float *y, double level, const unsigned char *flags, float *cross_x, float *cross_y)
{
    const long base = static_cast<long>(row) * j;
    for (int i = first_i; i < last_i; ++i) {
        if (flags[i] == flags[i + 1]) continue;
        float a = values[base + i], b = values[base + i + 1];
        float t = static_cast<float>((level - a) / (b - a));
        if (rect) {
            cross_x[i] = x[i] + t * (x[i + 1] - x[i]);
        } else {
            long p = base + i;
            cross_x[i] = x[p] + t * (x[p + 1] - x[p]);
            cross_y[i] = y[p] + t * (y[p + 1] - y[p]);
        }
    }
}

// The segments of the cells first_i..last_i-1 of row j, into batches of
// CONTOUR_BATCH_POINTS points drawn as they fill.
void row_segments(int rect, int first_i, int last_i, int j, const unsigned char *flags_j,
                  const unsigned char *flags_j1, const float *x, const float *y, const float *hx_j,
                  const float *hy_j, const float *hx_j1, const float *hy_j1, const float *vx, const float *vy,
                  float *batch_x, float *batch_y, int *npoints)
{
    for (int i = first_i; i < last_i; ++i) {
        const int code = 8 * flags_j[i] + flags_j[i + 1] + 4 * flags_j1[i] + 2 * flags_j1[i + 1];
        for (int k = 0; k < 4 && kCellEdges[code][k]; ++k) {
            float px, py;
            switch (kCellEdges[code][k]) {
            case 1: px = rect ? x[i + 1] : vx[i + 1], py = vy[i + 1]; break;
            case 2: px = hx_j1[i], py = rect ? y[j + 1] : hy_j1[i]; break;
            case 3: px = rect ? x[i] : vx[i], py = vy[i]; break;
            default: px = hx_j[i], py = rect ? y[j] : hy_j[i]; break;
            }
            batch_x[*npoints] = px, batch_y[*npoints] = py;
            if (++*npoints == CONTOUR_BATCH_POINTS) {
                PDisjointPolyline(*npoints / 2, batch_x, batch_y);
                *npoints = 0;
            }
        }
    }
}

// The lines of the reference over every node of the index box, into the
// open structure.
void lines_by_rows(int rect, const float *levels, int nlevels, const float *v, int row, int i0,
                   int i1, int j0, int j1, const float *x, const float *y)
{
    const size_t n = static_cast<size_t>(std::max(i1 + 1, row));
    std::vector<unsigned char> fj(n), fj1(n);
    std::vector<float> hxj(n), hyj(n), hxj1(n), hyj1(n), vx(n), vy(n);
    std::vector<float> bx(CONTOUR_BATCH_POINTS), by(CONTOUR_BATCH_POINTS);
    int npoints = 0;
    for (int l = 0; l < nlevels; ++l) {
        row_flags(v, row, i0, i1, j0, levels[l], fj.data());
        row_crossings(rect, v, row, i0, i1, x, j0, y, levels[l], fj.data(), hxj.data(), hyj.data());
        for (int j = j0; j < j1; ++j) {
            row_flags(v, row, i0, i1, j + 1, levels[l], fj1.data());
            row_crossings(rect, v, row, i0, i1, x, j + 1, y, levels[l], fj1.data(), hxj1.data(), hyj1.data());
            iso_vedge_points(rect, v, nullptr, x, row, i0, i1, y, j, levels[l], fj.data(), fj1.data(),
                             vx.data(), vy.data(), nullptr, 0, 0);
            row_segments(rect, i0, i1, j, fj.data(), fj1.data(), x, y, hxj.data(), hyj.data(), hxj1.data(),
                         hyj1.data(), vx.data(), vy.data(), bx.data(), by.data(), &npoints);
            fj.swap(fj1), hxj.swap(hxj1), hyj.swap(hyj1);
        }
    }
    if (npoints > 0) PDisjointPolyline(npoints / 2, bx.data(), by.data());
}

// The marching squares of a block draw exactly what its row routines draw
// a row pair at a time, in the same order and batches: on fields with
// stretches far from every level, values at a level, values that are not
// numbers, index boxes inside larger rows, and levels beyond the data.
TEST_F(Contour2DTest, BlocksDrawWhatTheirRowsDraw)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char *name;
        int nx, ny;          // nodes of the arrays
        int i0, i1, j0, j1;  // index box
        std::vector<float> levels;
        double nan_share, level_share;  // of the nodes
    } cases[] = {
        {"one level", 150, 40, 0, 149, 0, 39, {30}, 0, 0},
        {"levels in and beyond the data", 200, 70, 0, 199, 0, 69, {-5, 10, 10, 37.25f, 80, 1e9f, -inf, inf}, 0, 0},
        {"an index box inside larger rows", 300, 50, 17, 250, 3, 41, {12, 25, 31}, 0, 0},
        {"values at a level and not numbers", 131, 64, 0, 130, 0, 63, {20, 30}, 0.02, 0.05},
        {"one column", 64, 20, 9, 9, 0, 19, {10, 20}, 0, 0},
        {"one row", 64, 20, 0, 63, 5, 5, {10, 20}, 0, 0},
        {"a row of exactly 64 nodes", 64, 30, 0, 63, 0, 29, {10, 20, 30}, 0.01, 0.01},
        {"a row of 65 nodes", 65, 30, 0, 64, 0, 29, {10, 20, 30}, 0.01, 0.01},
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<double> share(0, 1);
    for (const Case &c : cases) {
        // Rings round a point with a slow ramp: long stretches far from
        // every level, and crossings in short runs.
        std::vector<float> v(static_cast<size_t>(c.nx) * c.ny), ax(c.nx), ay(c.ny), cx(v.size()), cy(v.size());
        for (int j = 0; j < c.ny; ++j)
            for (int i = 0; i < c.nx; ++i) {
                const size_t p = static_cast<size_t>(j) * c.nx + i;
                v[p] = static_cast<float>(std::hypot(i - 0.4 * c.nx, j - 0.6 * c.ny) + 0.05 * i);
                const double u = share(random);
                if (u < c.nan_share)
                    v[p] = nan;
                else if (u < c.nan_share + c.level_share)
                    v[p] = c.levels[p % c.levels.size()];
                cx[p] = static_cast<float>(i + 0.3 * std::sin(j)), cy[p] = static_cast<float>(j + 0.2 * i);
            }
        for (int i = 0; i < c.nx; ++i) ax[i] = static_cast<float>(i * i) / c.nx;
        for (int j = 0; j < c.ny; ++j) ay[j] = static_cast<float>(j) * 0.5f;
        for (int rect : {1, 0}) {
            SCOPED_TRACE(std::string(c.name) + (rect ? " rect" : " curv"));
            const float *x = rect ? ax.data() : cx.data(), *y = rect ? ay.data() : cy.data();
            const int nl = static_cast<int>(c.levels.size());
            elems_begin();
            iso_lines_quad2(rect, c.levels.data(), nl, v.data(), c.nx, c.i0, c.i1, c.j0, c.j1, x, y);
            std::vector<Elem> got = elems_end();
            elems_begin();
            lines_by_rows(rect, c.levels.data(), nl, v.data(), c.nx, c.i0, c.i1, c.j0, c.j1, x, y);
            std::vector<Elem> want = elems_end();
            ASSERT_EQ(got.size(), want.size());
            size_t segments = 0;
            for (size_t e = 0; e < got.size(); ++e) {
                EXPECT_EQ(got[e].type, want[e].type);
                EXPECT_EQ(got[e].points, want[e].points);
                // Alike to the bit, NaN included.
                ASSERT_EQ(got[e].coords.size(), want[e].coords.size());
                EXPECT_EQ(std::memcmp(got[e].coords.data(), want[e].coords.data(),
                                      got[e].coords.size() * sizeof(float)),
                          0)
                    << "element " << e;
                segments += want[e].points / 2;
            }
            // A box of cells draws something.
            if (c.i1 > c.i0 && c.j1 > c.j0) {
                EXPECT_GT(segments, 0u);
            }
            // One level at a time, as a plot with a colour per level draws.
            elems_begin();
            for (int l = 0; l < nl; ++l)
                iso_lines_quad2(rect, &c.levels[l], 1, v.data(), c.nx, c.i0, c.i1, c.j0, c.j1, x, y);
            got = elems_end();
            elems_begin();
            for (int l = 0; l < nl; ++l)
                lines_by_rows(rect, &c.levels[l], 1, v.data(), c.nx, c.i0, c.i1, c.j0, c.j1, x, y);
            want = elems_end();
            ASSERT_EQ(got.size(), want.size());
            for (size_t e = 0; e < got.size(); ++e)
                EXPECT_EQ(std::memcmp(got[e].coords.data(), want[e].coords.data(),
                                      got[e].coords.size() * sizeof(float)),
                          0)
                    << "level by level, element " << e;
        }
    }
}

}  // namespace
