// Arrow glyphs and surface drawing, read back from the elements they emit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/plots/surf_draw.h"
#include "tests/plots_draw/elements.h"
#include "tests/plots_draw/scene.h"

namespace {

using elements::count;
using elements::data;
using elements::record;

class GlyphTest : public ::testing::Test {
protected:
    void SetUp() override { scene::start(); }
};

std::vector<RuvElement *> of_type(const std::vector<RuvElement *> &els, int type)
{
    std::vector<RuvElement *> out;
    for (RuvElement *e : els)
        if (e->type == type)
            out.push_back(e);
    return out;
}

TEST_F(GlyphTest, TwoDimensionalArrowsGoOutThreeHundredAtATime)
{
    int n = 301;
    std::vector<float> x(n), y(n, 0.0f), u(n, 1.0f), v(n, 0.0f);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(i);
    auto els = record([&] { draw_arrows2(x.data(), y.data(), u.data(), v.data(), n, 30, 0.2f, 0, 0); });
    auto lines = of_type(els, RUV_EL_DISJOINT_POLYLINE);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(data<RuvDisjointData>(lines[0])->segments, 900);
    EXPECT_EQ(data<RuvDisjointData>(lines[1])->segments, 3);
}

TEST_F(GlyphTest, TwoDimensionalArrowTipAndHeadFollowTheVector)
{
    // P = (1, 2), vector (3, 4): m = 5, e = (0.6, 0.8); factor 2 -> L = 10.
    float x = 1, y = 2, u = 3, v = 4;
    double angle = 30, s = 0.25;
    auto els = record([&] { draw_arrows2(&x, &y, &u, &v, 1, angle, s, 0, 2); });
    auto lines = of_type(els, RUV_EL_DISJOINT_POLYLINE);
    ASSERT_EQ(lines.size(), 1u);
    const RuvDisjointData *d = data<RuvDisjointData>(lines[0]);
    ASSERT_EQ(d->segments, 3);
    const float *px = d->coords, *py = d->coords + 6;
    double ex = 0.6, ey = 0.8, L = 10, tx = 1 + L * ex, ty = 2 + L * ey;
    double c1 = 1 - s, c2 = s * std::tan(angle * M_PI / 180), qx = -ey, qy = ex;
    const double want[6][2] = {{1, 2},
                               {tx, ty},
                               {1 + L * (c1 * ex + c2 * qx), 2 + L * (c1 * ey + c2 * qy)},
                               {tx, ty},
                               {tx, ty},
                               {1 + L * (c1 * ex - c2 * qx), 2 + L * (c1 * ey - c2 * qy)}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(px[k], want[k][0], 1e-4) << k;
        EXPECT_NEAR(py[k], want[k][1], 1e-4) << k;
    }
}

TEST_F(GlyphTest, ZeroVectorsAndNegativeHeadSizes)
{
    float x = 5, y = 6, zero = 0, one = 1;
    // A zero 2-D vector: three segments all at the point.
    auto els = record([&] { draw_arrows2(&x, &y, &zero, &zero, 1, 30, 0.3f, 0, 1); });
    auto d = data<RuvDisjointData>(of_type(els, RUV_EL_DISJOINT_POLYLINE).at(0));
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE(d->coords[k] == 5 && d->coords[6 + k] == 6);
    // A negative head size is no head: the head segments collapse onto the tip.
    els = record([&] { draw_arrows2(&x, &y, &one, &zero, 1, 30, -1, 0, 1); });
    d = data<RuvDisjointData>(of_type(els, RUV_EL_DISJOINT_POLYLINE).at(0));
    EXPECT_FLOAT_EQ(d->coords[2], 6.0f);
    EXPECT_FLOAT_EQ(d->coords[5], 6.0f);
    // A zero 3-D vector draws nothing.
    float z = 0;
    els = record([&] { draw_arrows3(&x, &y, &z, &zero, &zero, &zero, 1, 20, 0.3f, 0, 1); });
    EXPECT_EQ(count(els, RUV_EL_DISJOINT_POLYLINE3), 0);
    EXPECT_EQ(count(els, RUV_EL_FILL_AREA_SET_DATA3), 0);
}

// The half-width of a 3-D arrow's head over its length along the shaft,
// as drawn, in degrees.
double drawn_head_angle(float angle)
{
    float x = 0, y = 0, z = 0, u = 1, v = 0, w = 0;
    auto els = record([&] { draw_arrows3(&x, &y, &z, &u, &v, &w, 1, angle, 0.5f, 0, 1); });
    auto heads = of_type(els, RUV_EL_FILL_AREA_SET_DATA3);
    if (heads.size() != 1)
        return -1;
    const RuvFillAreaSetWData *h = data<RuvFillAreaSetWData>(heads[0]);
    // First vertex of triangle 0 is Q0 = L*(c1*e + c2*A), A = (0, 1, 0).
    const float *q0 = h->vertices;
    return std::atan2(q0[1], 1.0 - q0[0]) * 180 / M_PI;
}

TEST_F(GlyphTest, ThreeDimensionalHeadAngleIsClampedToTenAndEighty)
{
    EXPECT_NEAR(drawn_head_angle(5), 10, 1e-3);
    EXPECT_NEAR(drawn_head_angle(85), 80, 1e-3);
    EXPECT_NEAR(drawn_head_angle(45), 45, 1e-3);
}

TEST_F(GlyphTest, ThreeDimensionalArrowAlongXUsesTheYAndZAxesForItsHead)
{
    float x = 1, y = 2, z = 3, u = 2, v = 0, w = 0;
    auto els = record([&] { draw_arrows3(&x, &y, &z, &u, &v, &w, 1, 45, 0.5f, 0, 0); });
    auto shafts = of_type(els, RUV_EL_DISJOINT_POLYLINE3);
    ASSERT_EQ(shafts.size(), 1u);
    const RuvDisjointData *s = data<RuvDisjointData>(shafts[0]);
    // Tip at P + L*e with L = m = 2.
    EXPECT_FLOAT_EQ(s->coords[1], 3.0f);
    EXPECT_FLOAT_EQ(s->coords[3], 2.0f);
    EXPECT_FLOAT_EQ(s->coords[5], 3.0f);
    const RuvFillAreaSetWData *h = data<RuvFillAreaSetWData>(of_type(els, RUV_EL_FILL_AREA_SET_DATA3).at(0));
    ASSERT_EQ(h->sets, 6);
    EXPECT_EQ(h->ends[0], 2);
    EXPECT_EQ(h->ends[1], 5);
    // c1 = 0.5, c2 = 0.5: Q0 = P + 2*(0.5, 0.5, 0), Q1 = P + 2*(0.5, 0.25, 0.433).
    const float *q = h->vertices;
    EXPECT_NEAR(q[0], 2, 1e-5);
    EXPECT_NEAR(q[1], 3, 1e-5);
    EXPECT_NEAR(q[2], 3, 1e-5);
    const float *q1 = h->vertices + 6;
    EXPECT_NEAR(q1[1], 2 + 2 * 0.25, 1e-5);
    EXPECT_NEAR(q1[2], 3 + 2 * 0.5 * std::sin(M_PI / 3), 1e-5);
    // Facet normal of triangle 0: direction from the tail to Q0.
    EXPECT_NEAR(h->facets[0], 0.5, 1e-5);
    EXPECT_NEAR(h->facets[1], 0.5, 1e-5);
}

TEST_F(GlyphTest, ThreeDimensionalBatchesHoldThreeHundredShaftsAndSixtyHeads)
{
    int n = 301;
    std::vector<float> x(n, 0), y(n, 0), z(n, 0), u(n, 0), v(n, 0), w(n, 1);
    auto els = record([&] {
        draw_arrows3(x.data(), y.data(), z.data(), u.data(), v.data(), w.data(), n, 20, 0.2f, 0, 1);
    });
    auto shafts = of_type(els, RUV_EL_DISJOINT_POLYLINE3);
    ASSERT_EQ(shafts.size(), 2u);
    EXPECT_EQ(data<RuvDisjointData>(shafts[0])->segments, 300);
    EXPECT_EQ(data<RuvDisjointData>(shafts[1])->segments, 1);
    auto heads = of_type(els, RUV_EL_FILL_AREA_SET_DATA3);
    ASSERT_EQ(heads.size(), 6u);
    EXPECT_EQ(data<RuvFillAreaSetWData>(heads[0])->sets, 360);
    EXPECT_EQ(data<RuvFillAreaSetWData>(heads[5])->sets, 6);
}

}  // namespace
