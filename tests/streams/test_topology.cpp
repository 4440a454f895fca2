// Critical points of 2-D vector fields: roots, zeros, classes, saddles and
// their separatrices, centres, and the same counts on every block kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/plots/stream.h"
#include "stream_blocks.h"

namespace {

// Checks the search for critical points at two levels: the root, zero and classification routines
// on hand-picked numbers, then topol_quad and topol_ucd on small generated blocks. Both block
// calls fill a TopoResult with counts per class, marks with a position and class, and lines stored
// as flat x, y pairs. In the vector tests a saddle gives four lines and no mark, while a centre
// gives a mark. printed turns the counts into text so that whole reports can be compared.
TEST(Topology, QuadraticRoots)
{
    double r[2];
    // The constant equation 1 = 0 returns -1, but 0 = 0 returns 0, the same value as a quadratic
    // without real roots such as x^2 + 1 below.
    EXPECT_EQ(QuadraticRoots(0, 0, 1, r), -1);
    EXPECT_EQ(QuadraticRoots(0, 0, 0, r), 0);
    EXPECT_EQ(QuadraticRoots(0, 2, -4, r), 1);
    EXPECT_DOUBLE_EQ(r[0], 2);
    EXPECT_EQ(QuadraticRoots(1, -3, 2, r), 2);
    EXPECT_DOUBLE_EQ(r[0], 2);
    EXPECT_DOUBLE_EQ(r[1], 1);
    EXPECT_EQ(QuadraticRoots(1, 0, 1, r), 0);
    double re[2], im[2];
    EXPECT_EQ(QuadraticRootsComplex(1, 0, 1, re, im), 2);
    EXPECT_DOUBLE_EQ(re[0], 0);
    // The roots are i and -i. Only their size and opposite signs are checked, so either may come
    // first.
    EXPECT_DOUBLE_EQ(std::fabs(im[0]), 1);
    EXPECT_DOUBLE_EQ(im[0], -im[1]);
}

TEST(Topology, BilinearZeros)
{
    // u = s - 0.25 (c0 s = 0.25), v = t - 0.75.
    const double c[4] = {1, 0, 0, 0.25}, d[4] = {0, 1, 0, 0.75};
    // Two slots each, because a pair of bilinear equations can have two isolated solutions.
    double s[2], t[2];
    ASSERT_EQ(BilinearZeros(c, d, s, t), 1);
    EXPECT_DOUBLE_EQ(s[0], 0.25);
    EXPECT_DOUBLE_EQ(t[0], 0.75);
}

TEST(Topology, Classes)
{
    struct Case {
        double J[4];
        int cls;
    };
    // J is stored by rows as a, b, c, d. The eigenvalues are 1 and -1 for the saddle, +-i for the
    // centre, 1 +- i and -1 +- i for the foci, and 2, 1 and -2, -1 for the nodes. The last matrix
    // is too close to zero to get a class.
    const Case cases[] = {
        {{0, 1, 1, 0}, TOPO_SADDLE},       {{0, -1, 1, 0}, TOPO_CENTER},
        {{1, -1, 1, 1}, TOPO_FOCUS_REPEL}, {{-1, -1, 1, -1}, TOPO_FOCUS_ATTR},
        {{2, 0, 0, 1}, TOPO_NODE_REPEL},   {{-2, 0, 0, -1}, TOPO_NODE_ATTR},
        {{1e-8, 0, 0, 1e-8}, TOPO_NONE},
    };
    for (const Case &k : cases) {
        double re[2], im[2], dirs[2][2];
        EXPECT_EQ(ClassifyCriticalPoint(k.J, 1, re, im, dirs), k.cls) << k.J[0] << k.J[1];
    }
    // Directions: (b, lambda - a) normalised to the offset; where that is
    // zero, (lambda - d, c).
    double re[2], im[2], dirs[2][2];
    const double saddle[4] = {0, 1, 1, 0};
    // With a = 0 and b = 1, eigenvalue 1 gives (1, 1) and eigenvalue -1 gives (1, -1). Each is
    // scaled to length 0.5, and the larger eigenvalue comes first.
    ASSERT_EQ(ClassifyCriticalPoint(saddle, 0.5, re, im, dirs), TOPO_SADDLE);
    EXPECT_DOUBLE_EQ(re[0], 1);
    EXPECT_NEAR(dirs[0][0], 0.5 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(dirs[0][1], 0.5 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(dirs[1][0], 0.5 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(dirs[1][1], -0.5 / std::sqrt(2.0), 1e-12);
    // Here b = 0 and a = 1, so (b, lambda - a) vanishes for lambda = 1 and the second form gives
    // (1 + 1, 0), along x. For lambda = -1 the first form still works: (0, -2), which normalises
    // to (0, -1).
    const double diag[4] = {1, 0, 0, -1};
    ASSERT_EQ(ClassifyCriticalPoint(diag, 1, re, im, dirs), TOPO_SADDLE);
    EXPECT_DOUBLE_EQ(dirs[0][0], 1);
    EXPECT_DOUBLE_EQ(dirs[0][1], 0);
    EXPECT_DOUBLE_EQ(dirs[1][0], 0);
    EXPECT_DOUBLE_EQ(dirs[1][1], -1);
}

std::string printed(const TopoResult &r, bool ucd)
{
    char *text = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&text, &len);
    if (ucd) topol_print_ucd(f, &r);
    else topol_print_quad(f, &r);
    // The stream must be closed before text is read, since open_memstream only brings the pointer
    // and length up to date on a flush or close. The buffer then belongs to the caller, so it is
    // copied and freed.
    fclose(f);
    std::string s = text;
    free(text);
    return s;
}

// The Jacobian is {0, 1, 1, 0} everywhere: the flow leaves the origin along (1, 1) and arrives
// along (1, -1).
void saddle_field(double x, double y, double, double v[4])
{
    v[0] = y;
    v[1] = x;
}

// The Jacobian {0, -1, 1, 0} has eigenvalues +-i, so the flow circles the origin without
// spiralling in or out.
void centre_field(double x, double y, double, double v[4])
{
    v[0] = -y;
    v[1] = x;
}

TEST(Topology, SaddleAndItsSeparatrices)
{
    // Five cells a side, symmetric about the origin.
    auto q = rect_block({axis(-1, 1, 6), axis(-1, 1, 6)}, saddle_field, 2);
    // With cells 0.4 wide the origin is the middle of the centre cell, away from nodes and edges.
    TopoResult r;
    ASSERT_EQ(topol_quad(&q->qmd, &r), 0);
    EXPECT_EQ(printed(r, false),
              "1 saddles\n0 focus_repel\n0 focus_attr\n0 node_repel\n0 node_attr\n0 center\n");
    // The saddle is represented by its separatrices alone; it adds no mark.
    EXPECT_TRUE(r.mark_x.empty());
    ASSERT_EQ(r.lines.size(), 4u);
    // Outgoing separatrices run forward along (1, 1) both ways, incoming ones
    // backward along (1, -1) (a negative step from +(1, -1) heads to
    // (-1, 1)); each moves away from the saddle.
    const double sign[4][2] = {{1, 1}, {-1, -1}, {-1, 1}, {1, -1}};
    for (int k = 0; k < 4; k++) {
        const std::vector<float> &l = r.lines[k];
        ASSERT_GE(l.size(), 20u) << k;
        // Index of the last point's x; its y follows at last + 1.
        size_t last = l.size() - 2;
        EXPECT_GT(l[last] * sign[k][0], 0.9) << k;  // reaches the block's edge
        EXPECT_GT(l[last + 1] * sign[k][1], 0.9) << k;
        // The cross product with the expected direction is zero on the diagonal, so every point
        // has to stay on its separatrix and not just the end.
        for (size_t g = 0; g < l.size(); g += 2)
            EXPECT_NEAR(l[g] * sign[k][1] - l[g + 1] * sign[k][0], 0, 1e-3) << k << " " << g;
    }
}

TEST(Topology, SaddlesWithADiagonalJacobianKeepTheirSeparatrices)
{
    // (sin pi x, sin pi y) over [-1.15, 1.15]^2: saddles at (0, +-1) and
    // (+-1, 0), where the Jacobian is diagonal up to rounding.  Every
    // separatrix leaves its saddle along an axis: the outgoing ones of
    // (0, 1) run along y = 1 to the sinks at (+-1, 1).
    for (int n : {47, 40}) {
        // With 47 nodes the spacing is 2.3 / 46 = 0.05, so the zeros fall on grid nodes up to
        // rounding. With 40 it is about 0.059 and they lie inside cells.
        auto q = rect_block({axis(-1.15, 1.15, n), axis(-1.15, 1.15, n)},
                            [](double x, double y, double, double v[4]) {
                                v[0] = std::sin(M_PI * x);
                                v[1] = std::sin(M_PI * y);
                            },
                            2);
        TopoResult r;
        ASSERT_EQ(topol_quad(&q->qmd, &r), 0);
        ASSERT_EQ(r.counts[TOPO_SADDLE], 4) << n;
        // Four separatrices for each of the four saddles.
        ASSERT_EQ(r.lines.size(), 16u) << n;
        int reaching_sinks = 0;
        for (size_t k = 0; k < r.lines.size(); k++) {
            const std::vector<float> &l = r.lines[k];
            ASSERT_GE(l.size(), 2u);
            const float x0 = l[0], y0 = l[1], x1 = l[l.size() - 2], y1 = l[l.size() - 1];
            // A direction of zero length would leave the whole line at its starting point, which
            // this distance rules out.
            EXPECT_GT(std::hypot(x1 - x0, y1 - y0), 0.1) << n << " line " << k << " stays at its saddle";
            // Along an axis: one coordinate stays that of the saddle.
            bool along_x = std::fabs(y1 - y0) < 1e-3, along_y = std::fabs(x1 - x0) < 1e-3;
            EXPECT_TRUE(along_x || along_y) << n << " line " << k;
            // Both coordinates must be near +-1, which only the corner sinks satisfy. Incoming
            // separatrices are traced backward, towards the source at the origin or out of the
            // block, so they are not counted.
            if (std::fabs(std::fabs(x1) - 1) < 0.02 && std::fabs(std::fabs(y1) - 1) < 0.02) reaching_sinks++;
        }
        // The two outgoing separatrices of each saddle end in the sinks at
        // the corners (+-1, +-1).
        EXPECT_EQ(reaching_sinks, 8) << n;
    }
}

TEST(Topology, CentreOnQuadAndUcd)
{
    auto q = rect_block({axis(-1, 1, 6), axis(-1, 1, 6)}, centre_field, 2);
    TopoResult r;
    ASSERT_EQ(topol_quad(&q->qmd, &r), 0);
    EXPECT_EQ(printed(r, false),
              "0 saddles\n0 focus_repel\n0 focus_attr\n0 node_repel\n0 node_attr\n1 center\n");
    ASSERT_EQ(r.mark_x.size(), 1u);
    EXPECT_NEAR(r.mark_x[0], 0, 1e-6);
    EXPECT_EQ(r.mark_class[0], TOPO_CENTER);

    auto u = ucd2_block(axis(-1, 1, 6), axis(-1, 1, 6), centre_field, 2, false);
    // r still holds the quad result here, so the single centre expected below also shows that
    // topol_ucd does not add to earlier counts.
    ASSERT_EQ(topol_ucd(&u->umd, &r), 0);
    // The unstructured report differs from the quad one: it says "centers" and has an extra line
    // for boundary points, so the two texts cannot be compared directly.
    EXPECT_EQ(printed(r, true), "0 saddles\n0 focus_repel\n0 focus_attr\n0 node_repel\n"
                                "0 node_attr\n1 centers\n0 boundary points\n");
}

TEST(Topology, NearZeroJacobianGivesNoMark)
{
    auto q = rect_block({axis(-1, 1, 6), axis(-1, 1, 6)},
                        [](double x, double y, double, double v[4]) {
                            // The field does vanish at the origin, but its Jacobian is the matrix
                            // that the Classes test expects to be TOPO_NONE. The call still
                            // succeeds and leaves counts, marks and lines empty.
                            v[0] = 1e-8 * x;
                            v[1] = 1e-8 * y;
                        },
                        2);
    TopoResult r;
    ASSERT_EQ(topol_quad(&q->qmd, &r), 0);
    EXPECT_TRUE(r.mark_x.empty());
    EXPECT_TRUE(r.lines.empty());
    for (int c : r.counts) EXPECT_EQ(c, 0);
}

TEST(Topology, SameCountsOnEveryBlockKind)
{
    // Zeros at (0.5, 0) (repelling node) and (-0.5, 0) (saddle).
    auto field = [](double x, double y, double, double v[4]) {
        // The Jacobian is diag(2x, 1): diag(1, 1) at x = 0.5 and diag(-1, 1) at x = -0.5.
        // Interpolating x^2 between the nodes 0.2 and 0.6 moves the zero to about 0.46, which is
        // why counts are compared and not positions.
        v[0] = x * x - 0.25;
        v[1] = y;
    };
    auto rect = rect_block({axis(-1, 1, 6), axis(-1, 1, 6)}, field, 2);
    // The identity map puts the curvilinear nodes where the rectilinear ones are, so a difference
    // could only come from how the block kind is handled.
    auto curv = curv_block(axis(-1, 1, 6), axis(-1, 1, 6),
                           [](double a, double b, double *p) { p[0] = a; p[1] = b; }, field, 2);
    auto ucd = ucd2_block(axis(-1, 1, 6), axis(-1, 1, 6), field, 2, false);
    TopoResult r;
    ASSERT_EQ(topol_quad(&rect->qmd, &r), 0);
    const std::string want = printed(r, false);
    EXPECT_EQ(r.counts[TOPO_SADDLE], 1);
    EXPECT_EQ(r.counts[TOPO_NODE_REPEL], 1);
    const size_t lines = r.lines.size();
    EXPECT_EQ(lines, 4u);
    ASSERT_EQ(topol_quad(&curv->qmd, &r), 0);
    EXPECT_EQ(printed(r, false), want);
    EXPECT_EQ(r.lines.size(), lines);
    ASSERT_EQ(topol_ucd(&ucd->umd, &r), 0);
    // Counts are checked one by one because the unstructured report has a different text from
    // want.
    EXPECT_EQ(r.counts[TOPO_SADDLE], 1);
    EXPECT_EQ(r.counts[TOPO_NODE_REPEL], 1);
    EXPECT_EQ(r.lines.size(), lines);
}

TEST(Topology, AZeroOnANodeOrAnEdgeIsOnePoint)
{
    // Rotation about (1, 1), a node of the grid; and about (1, 0.9), on
    // the edge x = 1 between two cells.
    for (double cy : {1.0, 0.9}) {
        auto field = [cy](double x, double y, double, double v[4]) {
            v[0] = -(y - cy);
            v[1] = x - 1;
        };
        // The spacing is 0.2 in x and 0.25 in y. So (1, 1) is a node shared by four cells, while
        // (1, 0.9) lies between the nodes at y = 0.75 and y = 1 on an edge shared by two.
        auto rect = rect_block({axis(0, 2, 11), axis(0, 2, 9)}, field, 2);
        auto ucd = ucd2_block(axis(0, 2, 11), axis(0, 2, 9), field, 2, false);
        TopoResult r;
        ASSERT_EQ(topol_quad(&rect->qmd, &r), 0);
        // Every cell touching the zero could report it, up to four times at the node; it must be
        // counted and marked once.
        EXPECT_EQ(r.counts[TOPO_CENTER], 1) << cy;
        EXPECT_EQ(r.mark_x.size(), 1u) << cy;
        ASSERT_EQ(topol_ucd(&ucd->umd, &r), 0);
        EXPECT_EQ(r.counts[TOPO_CENTER], 1) << cy;
    }
}

TEST(Topology, ScalarSaddleSitsWhereTheGradientVanishes)
{
    // One unit cell: f00 = 0, f10 = 1, f01 = 2, f11 = -1; the bilinear
    // saddle is at s = 0.5, t = 0.25.
    auto q = rect_block({axis(0, 1, 2), axis(0, 1, 2)},
                        [](double x, double y, double, double v[4]) {
                            // This expands to x + 2y - 4xy, whose gradient (1 - 4y, 2 - 4x)
                            // vanishes at (0.5, 0.25).
                            v[0] = (1 - x) * (1 - y) * 0 + x * (1 - y) * 1 + (1 - x) * y * 2 -
                                   x * y;
                        },
                        1);
    TopoResult r;
    ASSERT_EQ(topol_quad(&q->qmd, &r), 0);
    ASSERT_EQ(r.lines.size(), 1u);
    // The one line runs from corner (0, 0) through the saddle to corner (1, 1). The saddle value
    // is 0.5, and these are the two corners below it, with 0 and -1.
    EXPECT_EQ(r.lines[0], (std::vector<float>{0, 0, 0.5f, 0.25f, 1, 1}));
}

TEST(Topology, OtherComponentCountsAreRefused)
{
    // Three components are refused; the tests above use one for scalar fields and two for vector
    // fields.
    auto q = rect_block({axis(0, 1, 2), axis(0, 1, 2)},
                        [](double, double, double, double v[4]) { v[0] = v[1] = v[2] = 0; }, 3);
    TopoResult r;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(topol_quad(&q->qmd, &r), -1);
    std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Can only plot scalar and vector topology"), std::string::npos);
}

}  // namespace
