// Structured cell location: the quadratic, the bilinear inverse, areas and
// the rectilinear and curvilinear walks.
#include <gtest/gtest.h>

#include "engine/plots/stream.h"
#include "stream_blocks.h"

namespace {

struct QuadCase {
    double a, b, c;
    int ok;
    double r1, r2;
};

TEST(QuadraticSolve, Cases)
{
    const QuadCase cases[] = {
        {1, -3, 2, 1, 2, 1},  // two roots, the larger first
        {1, 2, 1, 1, -1, -1}, // double root
        {1, 0, 1, 0, 0, 0},   // none
        {0, 2, -4, 1, 2, 2},  // linear: the root twice
    };
    for (const QuadCase &k : cases) {
        double r1 = 0, r2 = 0;
        ASSERT_EQ(quadratic_solve(k.a, k.b, k.c, &r1, &r2), k.ok) << k.a << " " << k.b;
        if (k.ok) {
            EXPECT_DOUBLE_EQ(r1, k.r1);
            EXPECT_DOUBLE_EQ(r2, k.r2);
        }
    }
    testing::internal::CaptureStdout();
    double r1, r2;
    EXPECT_EQ(quadratic_solve(0, 0, 1, &r1, &r2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hmm, no solution in quadratic_solve\n");
}

TEST(BilinearInvert, UnitSquareGivesOffsets)
{
    // Cell with X00 = (2, 3): rows of an axis-aligned unit square.
    const float x = 2.3f, y = 3.8f;
    double rows[2][4] = {{1, 0, 0, x - 2.0}, {0, 1, 0, y - 3.0}};
    double s, t;
    ASSERT_EQ(bilinear_invert(rows, &s, &t), 1);
    EXPECT_NEAR(s, x - 2.0, 1e-12);
    EXPECT_NEAR(t, y - 3.0, 1e-12);
}

TEST(BilinearInvert, ParallelogramTakesLinearBranch)
{
    // Corners (0,0), (2,0), (1,1), (3,1): c3 = 0 on both rows.
    double rows[2][4] = {{2, 1, 0, 1.5 + 0.25 * 2}, {0, 1, 0, 0.5}};
    // Point s = 0.75, t = 0.5: x = 2 s + t = 2, y = t = 0.5.
    rows[0][3] = 2.0;
    double s, t;
    ASSERT_EQ(bilinear_invert(rows, &s, &t), 1);
    EXPECT_NEAR(s, 0.75, 1e-12);
    EXPECT_NEAR(t, 0.5, 1e-12);
}

TEST(BilinearInvert, DegenerateCellFails)
{
    double rows[2][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    double s, t;
    EXPECT_EQ(bilinear_invert(rows, &s, &t), 0);
}

TEST(Areas, TriangleAndQuad)
{
    const float P[2] = {0, 0}, Q[2] = {2, 0}, R[2] = {2, 3}, S[2] = {0, 3};
    EXPECT_FLOAT_EQ(tri_area(P, Q, R), 3);
    EXPECT_FLOAT_EQ(tri_area(P, R, Q), 3);
    EXPECT_FLOAT_EQ(quad_area(P, Q, R, S), 6);
}

VecField zero_field() { return [](double, double, double, double v[4]) { v[0] = v[1] = 0; }; }

TEST(RectWalk, FaceStaysPastLastLeaves)
{
    auto q = rect_block({axis(0, 4, 5), axis(0, 2, 3)}, zero_field(), 2);
    int i = 1, j = 0;
    double s, t;
    // The cell's midpoint.
    rm2_locate(&q->qmd, i, j, 1.5f, 0.5f, &s, &t);
    EXPECT_DOUBLE_EQ(s, 0.5);
    EXPECT_DOUBLE_EQ(t, 0.5);
    // A point on the cell's right face stays in the cell.
    rm2_locate(&q->qmd, i, j, 2.0f, 1.0f, &s, &t);
    EXPECT_EQ(rm2_walk(&q->qmd, &i, &j, &s, &t, 2.0f, 1.0f), 1);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, 0);
    // Walking to a far cell.
    rm2_locate(&q->qmd, i, j, 3.25f, 1.5f, &s, &t);
    EXPECT_EQ(rm2_walk(&q->qmd, &i, &j, &s, &t, 3.25f, 1.5f), 1);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(j, 1);
    EXPECT_NEAR(s, 0.25, 1e-12);
    // Beyond the last cell.
    rm2_locate(&q->qmd, i, j, 4.5f, 1.5f, &s, &t);
    EXPECT_EQ(rm2_walk(&q->qmd, &i, &j, &s, &t, 4.5f, 1.5f), -1);
    EXPECT_EQ(i, 4);

    auto q3 = rect_block({axis(0, 1, 3), axis(0, 1, 3), axis(0, 1, 3)}, zero_field(), 3);
    int cell[3] = {0, 0, 0};
    double c[3];
    rm3_locate(&q3->qmd, cell, 0.75f, 0.25f, 1.5f, c);
    EXPECT_EQ(rm3_walk(&q3->qmd, cell, c, 0.75f, 0.25f, 1.5f), -1);
    EXPECT_EQ(cell[0], 1);  // settled before the third axis left
    EXPECT_EQ(cell[2], 2);
}

TEST(CurvWalk, FindsCellOfSkewedGrid)
{
    auto map = [](double a, double b, double *p) {
        p[0] = a + 0.3 * b;
        p[1] = b + 0.1 * a * a;
    };
    auto q = curv_block(axis(0, 4, 9), axis(0, 4, 9), map, zero_field(), 2);
    // The image of (a, b) = (2.25, 3.1) lies in cell (4, 6).
    double p[2];
    map(2.25, 3.1, p);
    int i = 0, j = 0;
    double s, t;
    ASSERT_EQ(cm2_locate(&q->qmd, i, j, float(p[0]), float(p[1]), &s, &t), 1);
    ASSERT_EQ(cm2_walk(&q->qmd, &i, &j, &s, &t, float(p[0]), float(p[1])), 1);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(j, 6);
    EXPECT_GE(s, 0);
    EXPECT_LE(s, 1);
    EXPECT_GE(t, 0);
    EXPECT_LE(t, 1);
}

}  // namespace
