// The integrators and tracers: single steps, adaptive step sizes, line
// ends, step sizes between streams and refused arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/plots/stream.h"
#include "stream_blocks.h"

namespace {

// Traces lines through small blocks whose velocity follows a simple formula, so that the expected
// points, counts and step sizes can be worked out by hand. Blocks are built from axes and a
// velocity function. The tests then either hand a block to a tracer for a whole line, or wrap it
// in a StreamMesh and take single steps. A tracer reports twice: its return value says whether the
// request was accepted, and count says how many points the line has, so the tests check both. The
// uniform field serves for step sizes and line ends, the rotation for accuracy over thousands of
// steps.
void east(double, double, double, double v[4])
{
    v[0] = 1;
    v[1] = v[2] = 0;
}

// A cell index plus the fractions within that cell. On cells one unit wide at(4, 0, 0.5, 0.5) is
// the position (4.5, 0.5). The third index and the other coordinates stay zero for 2D blocks.
StreamPoint at(int i, int j, double s, double t)
{
    StreamPoint pt = {{i, j, 0}, {{s, t, 0, 0, 0, 0}}};
    return pt;
}

TEST(Tracer, MaxstepsOneIsTheSeedAlone)
{
    auto q = rect_block({axis(0, 10, 11), axis(0, 1, 2)}, east, 2);
    float x[4], y[4];
    // Starts at a value no trace can give, so the check shows that the call wrote it.
    int count = -1;
    EXPECT_EQ(rm2_trace(&q->qmd, 2, 0, 0.5, 0.5, STREAM_RK4, 0.1f, 1, x, y, nullptr, &count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_FLOAT_EQ(x[0], 2.5f);
    EXPECT_FLOAT_EQ(y[0], 0.5f);
    // Below one point nothing is traced.
    EXPECT_EQ(rm2_trace(&q->qmd, 2, 0, 0.5, 0.5, STREAM_RK4, 0.1f, 0, x, y, nullptr, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST(Tracer, Rk4OnUniformFieldMovesByH)
{
    auto q = rect_block({axis(0, 10, 11), axis(0, 1, 2)}, east, 2);
    StreamMesh m;
    ASSERT_TRUE(stream_mesh_rm2(&m, &q->qmd));
    for (float h : {0.3f, -0.3f}) {  // a negative step runs against the field
        StreamPoint pt = at(4, 0, 0.5, 0.5);
        // The caller supplies the velocity at the start here, and p has to name the same place as
        // pt: cell 4 plus 0.5 is 4.5.
        const float v[3] = {1, 0, 0}, p[3] = {4.5f, 0.5f, 0};
        // The step takes its size by pointer and may change it, so it gets a copy. The exact
        // comparison below shows that this method leaves it alone.
        float pn[3], hh = h;
        ASSERT_EQ(stream_step_dir(&m, &pt, STREAM_RK4, &hh, v, p, pn, nullptr), STEP_TAKEN);
        EXPECT_FLOAT_EQ(pn[0], 4.5f + h);
        EXPECT_FLOAT_EQ(pn[1], 0.5f);
        EXPECT_EQ(hh, h);
    }
}

// h after each of n eulera steps on the uniform field from h0.
std::vector<float> eulera_steps(const StreamMesh &m, StreamPoint pt, float p0, float h0, int n)
{
    std::vector<float> hs;
    // p0 must be the x of pt, as the two describe one point: halfway into a cell 10 wide is 5, and
    // 0.005 into one 10000 wide is 50.
    float h = h0, p[3] = {p0, 0.5f, 0}, pn[3];
    for (int k = 0; k < n; k++) {
        // A step that is not taken ends the list early, so the caller's comparison fails on
        // length.
        if (stream_step(&m, &pt, STREAM_EULERA, &h, p, pn, nullptr) != STEP_TAKEN) break;
        hs.push_back(h);
        p[0] = pn[0];
        p[1] = pn[1];
    }
    return hs;
}

TEST(Tracer, EuleraDoublesToItsLimit)
{
    // Cells are 10 wide here. From 1.25 four doublings give exactly 20, where the size then stays,
    // so the floats can be compared exactly.
    auto r = rect_block({axis(0, 1000, 101), axis(0, 1, 2)}, east, 2);
    StreamMesh m;
    ASSERT_TRUE(stream_mesh_rm2(&m, &r->qmd));
    EXPECT_EQ(eulera_steps(m, at(0, 0, 0.5, 0.5), 5, 1.25f, 6),
              (std::vector<float>{2.5f, 5, 10, 20, 20, 20}));

    // The map is the identity, so this is a plain grid held as a curvilinear block, with cells
    // 10000 wide. Six doublings take 46.875 to exactly 3000, the level expected here.
    auto c = curv_block(axis(0, 100000, 11), axis(0, 1, 2),
                        [](double a, double b, double *p) { p[0] = a; p[1] = b; }, east, 2);
    ASSERT_TRUE(stream_mesh_cm2(&m, &c->qmd));
    EXPECT_EQ(eulera_steps(m, at(0, 0, 0.005, 0.5), 50, 46.875f, 8),
              (std::vector<float>{93.75f, 187.5f, 375, 750, 1500, 3000, 3000, 3000}));
}

TEST(Tracer, LeavingTheBlockEndsTheLine)
{
    auto q = rect_block({axis(0, 10, 11), axis(0, 1, 2)}, east, 2);
    float x[10], y[10];
    int count;
    // The first full step ends outside: seed and outside point.
    EXPECT_EQ(rm2_trace(&q->qmd, 9, 0, 0.9, 0.5, STREAM_EULER, 0.3f, 10, x, y, nullptr, &count), 1);
    // The seed is at 9.9 and the block ends at 10, so the step of 0.3 reaches 10.2, and that point
    // is kept.
    EXPECT_EQ(count, 2);
    EXPECT_FLOAT_EQ(x[1], 10.2f);
    // The first half step leaves: no line.
    EXPECT_EQ(rm2_trace(&q->qmd, 9, 0, 0.9, 0.5, STREAM_RK2, 0.4f, 10, x, y, nullptr, &count), 1);
    // The midpoint 9.9 + 0.2 = 10.1 is already outside. The call still returns 1, so only count
    // tells that there is no line.
    EXPECT_EQ(count, 0);
    // Later: the points before the step that left.
    EXPECT_EQ(rm2_trace(&q->qmd, 8, 0, 0.1, 0.5, STREAM_RK2, 0.8f, 10, x, y, nullptr, &count), 1);
    EXPECT_EQ(count, 3);  // 8.1, 8.9, 9.7; the next midpoint is 10.1
}

TEST(Tracer, StepCarriesAcrossStreamsOnlyIn3dRect)
{
    // Cells are 100 wide along x, which leaves the short steps below room to double.
    auto q3 = rect_block({axis(0, 1000, 11), axis(0, 1, 2), axis(0, 1, 2)}, east, 3);
    float x[8], y[8], z[8], h = 0.5f;
    int count;
    const int cell[3] = {0, 0, 0};
    const double c[3] = {0.0, 0.5, 0.5};
    ASSERT_EQ(rm3_trace(&q3->qmd, cell, c, STREAM_EULERA, &h, 4, x, y, z, nullptr, &count), 1);
    // Four points are three steps: 0.5 grows to 1, 2 and 4.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(h, 4.0f);  // doubled at each of the three steps
    ASSERT_EQ(rm3_trace(&q3->qmd, cell, c, STREAM_EULERA, &h, 2, x, y, z, nullptr, &count), 1);
    EXPECT_FLOAT_EQ(x[1] - x[0], 4.0f);  // the next stream starts from it

    auto q2 = rect_block({axis(0, 1000, 11), axis(0, 1, 2)}, east, 2);
    float a[4], b[4];
    // This line only lets the step grow. Had the 2D tracer kept the grown size, the next line
    // would start with 4 instead of 0.5.
    ASSERT_EQ(rm2_trace(&q2->qmd, 0, 0, 0.0, 0.5, STREAM_EULERA, 0.5f, 4, a, b, nullptr, &count), 1);
    ASSERT_EQ(rm2_trace(&q2->qmd, 0, 0, 0.0, 0.5, STREAM_EULERA, 0.5f, 2, x, y, nullptr, &count), 1);
    EXPECT_FLOAT_EQ(x[1] - x[0], 0.5f);
}

TEST(Tracer, UnknownMethodAbandonsTheStream)
{
    auto q = rect_block({axis(0, 10, 11), axis(0, 1, 2)}, east, 2);
    float x[4], y[4], z[4];
    int count = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(rm2_trace(&q->qmd, 2, 0, 0.5, 0.5, 99, 0.1f, 4, x, y, nullptr, &count), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unknown method in rm2_step_dir\n");
    EXPECT_EQ(count, 0);

    auto q3 = rect_block({axis(0, 10, 11), axis(0, 1, 2), axis(0, 1, 2)}, east, 3);
    const int cell[3] = {2, 0, 0};
    const double c[3] = {0.5, 0.5, 0.5};
    float h = 0.1f;
    // The 3D tracer reports on standard output, the 2D one on standard error, so each needs its
    // own capture, begun before the call.
    testing::internal::CaptureStdout();
    EXPECT_EQ(rm3_trace(&q3->qmd, cell, c, 65, &h, 4, x, y, z, nullptr, &count), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unknown advection method\n");
    EXPECT_EQ(count, 0);
}

TEST(Tracer, ColourFollowsThePoint)
{
    auto q = rect_block({axis(0, 10, 11), axis(0, 1, 2)},
                        [](double x, double, double, double v[4]) {
                            v[0] = 1;
                            v[1] = 0;
                            // The third value is the colour. It is linear in x, so interpolation
                            // between nodes reproduces it: the points 2.5, 2.75 and 3 give 5, 5.5
                            // and 6.
                            v[2] = 2 * x;
                        },
                        3);
    float x[3], y[3], col[3];
    int count;
    ASSERT_EQ(rm2_trace(&q->qmd, 2, 0, 0.5, 0.5, STREAM_EULER, 0.25f, 3, x, y, col, &count), 1);
    ASSERT_EQ(count, 3);
    for (int g = 0; g < 3; g++) EXPECT_NEAR(col[g], 2 * x[g], 1e-5);
}

// Points of a rotation about (1, 1) stay on their circle for a whole turn.
// The fourth-order step moves its second midpoint on from the first, which
// leaves a second-order local error (2/3 h^2 A^2 p for v = A p): the radius
// drifts by about h per turn, so the steps are small.
void rotation(double x, double y, double, double v[4])
{
    // The speed equals the distance from the centre, so a turn takes 2 pi at any radius.
    v[0] = -(y - 1);
    v[1] = x - 1;
    v[2] = 0;
}

// Gives 0 for an empty line, so callers check count as well.
double worst_radius_error(const float *x, const float *y, int count, double r)
{
    double worst = 0;
    for (int g = 0; g < count; g++)
        worst = std::fmax(worst, std::fabs(std::hypot(x[g] - 1.0, y[g] - 1.0) - r));
    return worst;
}

TEST(Tracer, RotationClosesOnEveryBlockKind)
{
    // A turn needs about 6283 steps. These points make 6399, a little over one turn.
    const int n = 6400;  // 2 pi / 0.001 steps and some more
    std::vector<float> x(n), y(n), z(n);
    int count;
    // Seed at (1.5, 1): radius 0.5.
    auto r2 = rect_block({axis(0, 2, 21), axis(0, 2, 21)}, rotation, 2);
    // Nodes are 0.1 apart, so node (15, 10) with zero fractions is the seed.
    ASSERT_EQ(rm2_trace(&r2->qmd, 15, 10, 0.0, 0.0, STREAM_RK4, 0.001f, n, x.data(), y.data(),
                        nullptr, &count), 1);
    EXPECT_EQ(count, n);
    EXPECT_LT(worst_radius_error(x.data(), y.data(), count, 0.5), 1e-3);

    auto c2 = curv_block(axis(0, 2, 21), axis(0, 2, 21),
                         [](double a, double b, double *p) {
                             p[0] = a + 0.05 * std::sin(3 * b);
                             p[1] = b + 0.05 * std::sin(2 * a);
                         },
                         rotation, 2);
    StreamMesh m;
    ASSERT_TRUE(stream_mesh_cm2(&m, &c2->qmd));
    float h = 0.001f;
    ASSERT_EQ(stream_trace(&m, at(15, 10, 0.0, 0.0), STREAM_RK4, &h, n, x.data(), y.data(),
                           nullptr, nullptr, &count), 1);
    EXPECT_EQ(count, n);
    // The bent grid moves the seed to about (1.507, 1.007), so the radius is taken from the first
    // point.
    double r0 = std::hypot(x[0] - 1.0, y[0] - 1.0);
    // A seed near the centre would hardly move and pass the next check whatever the tracer did.
    EXPECT_GT(r0, 0.4);
    EXPECT_LT(worst_radius_error(x.data(), y.data(), count, r0), 1e-3);

    auto u3 = ucd3_block(axis(0, 2, 11), axis(0, 2, 11), axis(0, 1, 3), rotation, 3);
    FILE *null = fopen("/dev/null", "w");
    // The stream is needed only while the adjacency is built, and is closed before the trace.
    ZoneAdjacency *adj = um3_adjacency(&u3->mesh, null);
    fclose(null);
    ASSERT_NE(adj, nullptr);
    // Zone of cell (7, 5, 0); its P4 (corner 4) is node (7, 5, 1) at z = 0.5.
    int zone = 7 + 10 * (5 + 10 * 0);
    // Cell 7 spans x from 1.4 to 1.6, and the zero puts the seed on the face y = 1.0 between two
    // zones.
    ZoneCoords zc = {{0.5, 0.0, 0.5, 0, 0, 0}};  // (1.5, 1.0, 0.25)
    ASSERT_EQ(um3_trace(adj, &u3->umd, zone, &zc, STREAM_RK4, 0.001f, n, x.data(), y.data(),
                        z.data(), nullptr, &count), 1);
    EXPECT_EQ(count, n);
    EXPECT_NEAR(x[0], 1.5, 1e-6);
    EXPECT_NEAR(z[0], 0.25, 1e-6);
    EXPECT_LT(worst_radius_error(x.data(), y.data(), count, 0.5), 1e-3);
    for (int g = 0; g < count; g++) ASSERT_NEAR(z[g], 0.25, 1e-5);
    um3_adjacency_free(adj);
}

}  // namespace

namespace {

TEST(Tracer, ScaledHexBlocksTraceScaledStreams)
{
    // The rotation block scaled by 1e-4 and 1e4: the same turn, scaled.
    for (double k : {1e-4, 1e4}) {
        auto u3 = ucd3_block(axis(0, 2 * k, 11), axis(0, 2 * k, 11), axis(0, k, 3),
                             [k](double x, double y, double, double v[4]) {
                                 // The velocity scales with the block, so a turn still takes 2 pi
                                 // and the same step and point count serve both sizes.
                                 v[0] = -(y - k);
                                 v[1] = x - k;
                                 v[2] = 0;
                             },
                             3);
        FILE *null = fopen("/dev/null", "w");
        ZoneAdjacency *adj = um3_adjacency(&u3->mesh, null);
        fclose(null);
        ASSERT_NE(adj, nullptr);
        const int n = 6400;
        std::vector<float> x(n), y(n), z(n);
        ZoneCoords zc = {{0.5, 0.0, 0.5, 0, 0, 0}};
        int count;
        ASSERT_EQ(um3_trace(adj, &u3->umd, 7 + 10 * 5, &zc, STREAM_RK4, 0.001f, n, x.data(),
                            y.data(), z.data(), nullptr, &count), 1) << k;
        EXPECT_EQ(count, n) << k;
        double worst = 0;
        for (int g = 0; g < count; g++)
            worst = std::fmax(worst, std::fabs(std::hypot(x[g] - k, y[g] - k) - 0.5 * k));
        // The tolerance scales too: at 1e-4 the radius is 5e-5, and a fixed 1e-3 would accept any
        // point near the circle.
        EXPECT_LT(worst, 1e-3 * k) << k;
        um3_adjacency_free(adj);
    }
}

}  // namespace
