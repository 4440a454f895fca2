// Matrices, view evaluation and its error numbers, the view table, and
// window points mapped back to world coordinates (checked against numpy).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "recording_driver.h"

namespace {

// Fixture for the tests that need the library open: rec::open_ruv() runs before each TEST_F body
// and ruv_reset() after it, so the view table and workstations are set up afresh by the test that
// uses them. The matrix tests build 4x4 float arrays with the P... calls and push points through
// transform() to see what the matrix does. The later tests store such matrices as views and map
// window points back through them. The plain TEST cases for the pixel box and the matrix inverse
// call their functions without opening the library.
class View : public ::testing::Test {
protected:
    void SetUp() override { rec::open_ruv(); }
    void TearDown() override { ruv_reset(); }
};

// Maps one point through m and expects success. The error starts at -1 so that a call which
// forgets to write it fails as well. Use it for matrices whose w is not zero; with w = 0 the call
// reports 1 and the expectation here fails.
void transform(const float m[16], double x, double y, double z, float out[3])
{
    int error = -1;
    PTransformPoint3(x, y, z, m, &error, &out[0], &out[1], &out[2]);
    EXPECT_EQ(error, 0);
}

// The signs fix the handedness for the three axes, each turned against the right-hand rule: a
// quarter turn about z takes (1, 0, 0) to (0, -1, 0), about x it takes +y to -z, and about y it
// takes +x to +z. The 1e-6 margin covers the cosine of pi/2, which is not exactly 0 in floating
// point.
TEST_F(View, RotationsTurnClockwise)
{
    float m[16], p[3];
    int error = -1;
    PRotateZ(M_PI / 2, &error, m);
    EXPECT_EQ(error, 0);
    transform(m, 1, 0, 0, p);
    EXPECT_NEAR(p[0], 0, 1e-6);
    EXPECT_NEAR(p[1], -1, 1e-6);
    EXPECT_NEAR(p[2], 0, 1e-6);
    PRotateX(M_PI / 2, &error, m);
    transform(m, 0, 1, 0, p);
    EXPECT_NEAR(p[2], -1, 1e-6);
    PRotateY(M_PI / 2, &error, m);
    transform(m, 1, 0, 0, p);
    EXPECT_NEAR(p[2], 1, 1e-6);
}

TEST_F(View, ComposeAppliesTheSecondFirst)
{
    float t[16], s[16], r[16], p[3];
    int error = -1;
    PTranslate3(1, 2, 3, &error, t);
    PScale3(2, 2, 2, &error, s);
    // With s as the second argument, (1, 1, 1) is doubled to (2, 2, 2) and then moved to (3, 4,
    // 5). The other order would give (4, 6, 8), so the three expectations below also pin the
    // argument order.
    PComposeMatrix3(t, s, &error, r);
    EXPECT_EQ(error, 0);
    transform(r, 1, 1, 1, p);  // scaled, then translated
    EXPECT_FLOAT_EQ(p[0], 3);
    EXPECT_FLOAT_EQ(p[1], 4);
    EXPECT_FLOAT_EQ(p[2], 5);
    EXPECT_FLOAT_EQ(r[12], 1);  // translation in elements 12..14
    // Here t is both input and output. The product has to be finished before t is overwritten, or
    // later elements would be computed from results instead of from the translation.
    PComposeMatrix3(t, s, &error, t);  // the result may be an argument
    EXPECT_FLOAT_EQ(t[0], 2);
    EXPECT_FLOAT_EQ(t[12], 1);
}

TEST_F(View, TransformDividesByW)
{
    float m[16];
    int error;
    PScale3(1, 1, 1, &error, m);
    // For a scale matrix w comes from element 15 alone, so w is 2 for every point and y = 4 is
    // returned as 4 / 2 = 2.
    m[15] = 2;
    float p[3];
    transform(m, 2, 4, 6, p);
    EXPECT_FLOAT_EQ(p[1], 2);
    m[15] = 0;
    // Called directly and not through transform(), which expects error 0. With w = 0 the
    // coordinates come back undivided, so y stays 4.
    PTransformPoint3(2, 4, 6, m, &error, &p[0], &p[1], &p[2]);
    EXPECT_EQ(error, 1);  // no division by zero
    EXPECT_FLOAT_EQ(p[1], 4);
}

// The storage product a.b.
std::vector<float> product(std::vector<std::vector<float>> ms)
{
    // Multiplies from left to right in row-major storage. Points are row vectors, so the first
    // matrix of the list acts first. The list must hold at least one matrix, because ms[0] is read
    // unconditionally.
    std::vector<float> r = ms[0];
    for (std::size_t i = 1; i < ms.size(); i++) {
        // A fresh zeroed buffer for each factor: the inner loop accumulates with +=, and r is
        // still being read while the new product is formed.
        std::vector<float> t(16, 0);
        for (int row = 0; row < 4; row++)
            for (int col = 0; col < 4; col++)
                for (int k = 0; k < 4; k++)
                    t[4 * row + col] += r[4 * row + k] * ms[i][4 * k + col];
        r = t;
    }
    return r;
}

// Steps applied to a row vector in turn: scale, rotate x, y, z, all about
// the fixed point, then the shift.
TEST_F(View, BuildTransformAppliesItsStepsInTurn)
{
    float m[16];
    int error = -1;
    // The arguments are the fixed point (1, 2, 3), the shift (4, 5, 6), the angles about x, y and
    // z, and the scale factors (2, 3, 4). All differ, so a swapped pair changes the matrix.
    PBuildTransformMatrix3(1, 2, 3, 4, 5, 6, 0.3, 0.5, 0.7, 2, 3, 4, &error, m);
    EXPECT_EQ(error, 0);
    std::vector<float> t_shift(16), t_fixed(16), rz(16), ry(16), rx(16), t_back(16), s(16);
    PTranslate3(4, 5, 6, &error, t_shift.data());
    PTranslate3(1, 2, 3, &error, t_fixed.data());
    PRotateZ(0.7, &error, rz.data());
    PRotateY(0.5, &error, ry.data());
    PRotateX(0.3, &error, rx.data());
    PTranslate3(-1, -2, -3, &error, t_back.data());
    PScale3(2, 3, 4, &error, s.data());
    // t_back brings the fixed point to the origin, where scaling and turning leave it alone;
    // t_fixed returns it and t_shift moves it on. The fixed point (1, 2, 3) therefore ends at (5,
    // 7, 9).
    std::vector<float> expected = product({t_back, s, rx, ry, rz, t_fixed, t_shift});
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(m[i], expected[i], 1e-5) << i;
}

// Turning about a point: the point stays (or moves by the shift alone),
// and another point keeps its distance from it, turned as PRotateZ turns
// it about the origin (clockwise for a positive angle).
TEST_F(View, BuildTransformKeepsItsFixedPointFixed)
{
    const double pi = std::acos(-1.0);
    // Each row gives the call's arguments, a point and where it must land. In the first row (3, 1,
    // 0) lies (1, 0, 0) from the fixed point, is turned to (0, -1, 0) and lands on (2, 0, 0). In
    // the doubling row the offset (1, 2, 0) becomes (2, 4, 0), giving (3, 5, 1).
    struct Case {
        const char *name;
        double fixed[3], shift[3], angle[3], scale[3];
        float point[3], expected[3];
    } cases[] = {
        {"quarter turn about z at (2, 1, 0)", {2, 1, 0}, {0, 0, 0}, {0, 0, pi / 2}, {1, 1, 1},
         {3, 1, 0}, {2, 0, 0}},
        {"the fixed point itself", {2, 1, 5}, {0, 0, 0}, {0.3, 0.5, 0.7}, {2, 3, 4},
         {2, 1, 5}, {2, 1, 5}},
        {"the fixed point shifted", {2, 1, 5}, {10, 20, 30}, {0.3, 0.5, 0.7}, {2, 3, 4},
         {2, 1, 5}, {12, 21, 35}},
        {"doubled away from the fixed point", {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {2, 2, 2},
         {2, 3, 1}, {3, 5, 1}},
        {"half turn about x at (0, 1, 1)", {0, 1, 1}, {0, 0, 0}, {pi, 0, 0}, {1, 1, 1},
         {4, 2, 1}, {4, 0, 1}},
    };
    for (const Case &c : cases) {
        // Names the row in failure messages, including those raised inside transform(), which
        // knows nothing of the case.
        SCOPED_TRACE(c.name);
        float m[16], p[3];
        int error = -1;
        PBuildTransformMatrix3(c.fixed[0], c.fixed[1], c.fixed[2], c.shift[0], c.shift[1],
                               c.shift[2], c.angle[0], c.angle[1], c.angle[2], c.scale[0],
                               c.scale[1], c.scale[2], &error, m);
        EXPECT_EQ(error, 0);
        transform(m, c.point[0], c.point[1], c.point[2], p);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(p[k], c.expected[k], 1e-5) << k;
    }
}

TEST_F(View, OrientationMatrix)
{
    float m[16], p[3];
    int error = -1;
    // Looking down the x axis from (5, 0, 0) with z up.
    PEvalViewOrientationMatrix3(5, 0, 0, 1, 0, 0, 0, 0, 1, &error, m);
    EXPECT_EQ(error, 0);
    // The point is one unit along the up vector from the reference point (5, 0, 0), so it becomes
    // (0, 1, 0). The next point is one unit along the normal and gets n = 1.
    transform(m, 5, 0, 1, p);
    EXPECT_NEAR(p[0], 0, 1e-6);  // u
    EXPECT_NEAR(p[1], 1, 1e-6);  // v: along the up vector
    EXPECT_NEAR(p[2], 0, 1e-6);  // n
    transform(m, 6, 0, 0, p);
    EXPECT_NEAR(p[2], 1, 1e-6);

    // Error 58 covers an up vector parallel to the normal, a zero normal and a zero up vector. The
    // last row shows that up need not be perpendicular to the normal: (0, 1, 1) still has a part
    // across (0, 0, 1), and that is enough.
    const struct {
        double n[3], up[3];
        int error;
    } cases[] = {
        {{0, 0, 1}, {0, 0, 2}, 58}, {{0, 0, 0}, {0, 1, 0}, 58}, {{0, 1, 0}, {0, 0, 0}, 58},
        {{0, 0, 1}, {0, 1, 1}, 0},
    };
    for (const auto &c : cases) {
        PEvalViewOrientationMatrix3(0, 0, 0, c.n[0], c.n[1], c.n[2], c.up[0], c.up[1], c.up[2],
                                    &error, m);
        EXPECT_EQ(error, c.error);
    }
    // The planar call takes a reference point and an up vector, and has its own number, 63, for a
    // zero up vector.
    PEvalViewOrientationMatrix(0, 0, 0, 0, &error, m);
    EXPECT_EQ(error, 63);
    PEvalViewOrientationMatrix(1, 2, 0, 1, &error, m);
    EXPECT_EQ(error, 0);
    // The reference point (1, 2) must land on the origin, hence the negated translation.
    EXPECT_FLOAT_EQ(m[12], -1);
    EXPECT_FLOAT_EQ(m[13], -2);
    // Closes the library early to see error 2. TearDown calls ruv_reset() again, so a second reset
    // in a row must be harmless.
    ruv_reset();
    PEvalViewOrientationMatrix(1, 2, 0, 1, &error, m);
    EXPECT_EQ(error, 2);
}

TEST_F(View, MappingErrorsInOrder)
{
    const float unit[4] = {0, 1, 0, 1};
    const float reversed[4] = {1, 0, 0, 1};
    const float vp[6] = {0, 1, 0, 1, 0, 1};
    const float vp_reversed[6] = {0, 1, 1, 0, 0, 1};
    const float vp_outside[6] = {0, 1.5f, 0, 1, 0, 1};
    // Several rows break more than one rule, and the expected number tells which check comes
    // first. The window (329) beats the viewport order (330), which beats a projection point
    // between the clip planes (334), and that beats a viewport beyond 1 (-119). A projection point
    // at 0.5 is strictly between back 0 and front 1 and gives 334; at 1 it lies on the front plane
    // and gives -122. The checks apply although the projection type passed below is the parallel
    // one, 0.
    const struct {
        const float *window, *viewport;
        double prp_z, view, back, front;
        int error;
    } cases[] = {
        {unit, vp, 2, 1, 0, 1, 0},                 // the engine's default view
        {reversed, vp_reversed, 0.5, 1, 0, 1, 329},
        {unit, vp_reversed, 0.5, 1, 0, 1, 330},
        {unit, vp_outside, 0.5, 1, 0, 1, 334},
        {unit, vp, 0.5, 1, 0, 1, 334},
        {unit, vp, 2, 2, 0, 1, 335},
        {unit, vp, 2, 1, 1, 0, 336},
        {unit, vp_outside, 2, 1, 0, 1, -119},
        {unit, vp, 2, 1, 1, 1, -120},
        {unit, vp, 2, 3, 0, 1, -121},
        {unit, vp, -2, -3, 0, 1, -121},
        {unit, vp, 1, 0.5, 0, 1, -122},
    };
    for (const auto &c : cases) {
        float m[16];
        // A recognisable fill, so that a rejected call which writes to its output shows up in
        // m[0].
        for (float &v : m)
            v = 42;
        int error = -1;
        PEvalViewMappingMatrix3(c.window, c.viewport, 0, 0, 0, c.prp_z, c.view, c.back, c.front,
                                &error, m);
        EXPECT_EQ(error, c.error) << c.prp_z << " " << c.view << " " << c.back << " " << c.front;
        if (c.error) {
            EXPECT_EQ(m[0], 42);  // left untouched
        }
    }
}

TEST_F(View, ParallelAndPerspectiveMappings)
{
    const float window[4] = {-2, 2, -1, 1};
    const float vp[6] = {0, 1, 0, 0.5f, 0, 1};
    float m[16], p[3];
    int error;
    // Scales the window's 4 x 2 area and the depth range -1 to 1 onto the viewport: x by 1/4, y by
    // 0.5/2 = 1/4 and z by 1/2. The two opposite corners tested below must land on (0, 0, 0) and
    // (1, 0.5, 1).
    PEvalViewMappingMatrix3(window, vp, 0, 0, 0, 5, 1, -1, 1, &error, m);
    ASSERT_EQ(error, 0);
    transform(m, -2, -1, -1, p);
    EXPECT_NEAR(p[0], 0, 1e-6);
    EXPECT_NEAR(p[1], 0, 1e-6);
    EXPECT_NEAR(p[2], 0, 1e-6);
    transform(m, 2, 1, 1, p);
    EXPECT_NEAR(p[0], 1, 1e-6);
    EXPECT_NEAR(p[1], 0.5, 1e-6);
    EXPECT_NEAR(p[2], 1, 1e-6);

    // Perspective: the centre of the view stays put at any depth, and
    // nearer points spread out further.
    float q[16];
    const float full[6] = {0, 1, 0, 1, 0, 1};
    PEvalViewMappingMatrix3(window, full, 1, 0, 0, 5, 1, -1, 1, &error, q);
    ASSERT_EQ(error, 0);
    // The projection point (0, 0, 5) and these points share the axis x = y = 0, which passes
    // through the window's centre, so depth must not move them sideways.
    for (double z : {-1.0, 0.0, 1.0}) {
        transform(q, 0, 0, z, p);
        EXPECT_NEAR(p[0], 0.5, 1e-6);
        EXPECT_NEAR(p[1], 0.5, 1e-6);
    }
    // Seen from z = 5 the view plane at z = 1 is 4 away and the far point at z = -1 is 6 away. By
    // similar triangles x = 2 shrinks there to 2 * 4 / 6 = 1.33, so it lies nearer the centre than
    // the same edge at z = 1.
    float near_edge[3], far_edge[3];
    transform(q, 2, 1, 1, near_edge);
    transform(q, 2, 1, -1, far_edge);
    EXPECT_GT(near_edge[0], far_edge[0]);  // farther is smaller

    float left[16], right[16];
    PEvalStereoViewMappingMatrix3(window, vp, 0, 0, 0, 5, 1, -1, 1, 0.1, &error, left, right);
    ASSERT_EQ(error, 0);
    float lp[3], rp[3];
    transform(left, 0, 0, 0, lp);
    transform(right, 0, 0, 0, rp);
    // The eyes sit at equal distances on either side, so the origin moves left in one image as far
    // as it moves right in the other; the two x values average to 0.5.
    EXPECT_NEAR(lp[0] + rp[0], 1.0, 1e-5);  // symmetric about the centre
    PEvalStereoViewMappingMatrix3(window, vp, 0, 0, 0, 5, 1, -1, 1, 0, &error, left, right);
    EXPECT_NE(error, 0);  // no eye separation to divide by

    float r8[8];
    // The planar call packs its eight results as the four window limits followed by the four
    // viewport limits: r8[0] is window[0] and r8[7] is vp[3]. It needs just four viewport values,
    // as bad_vp below shows.
    PEvalViewMappingMatrix(window, vp, &error, r8);
    EXPECT_EQ(error, 0);
    EXPECT_FLOAT_EQ(r8[0], -2);
    EXPECT_FLOAT_EQ(r8[7], 0.5f);
    const float bad_vp[4] = {0, 2, 0, 1};
    PEvalViewMappingMatrix(window, bad_vp, &error, r8);
    EXPECT_EQ(error, -119);
}

TEST_F(View, ViewTable)
{
    // View 0 can be found for workstation 7 although nothing was opened or set there: it is the
    // built-in default view.
    const RuvViewRep *d = view_table_find(7, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->mapping[14], 1);
    EXPECT_FLOAT_EQ(d->mapping_right[0], 0);
    EXPECT_EQ(d->front_clip, 1);
    float o[16], m[16], r[16];
    int error;
    PTranslate3(1, 0, 0, &error, o);
    PScale3(2, 2, 2, &error, m);
    PScale3(3, 3, 3, &error, r);
    const float clip[6] = {0.1f, 0.9f, 0, 1, 0, 1};
    // View 0 is refused with 1, so the default view cannot be replaced; views 2 and 6 below are
    // accepted with 0.
    EXPECT_EQ(PSetViewRep3(3, 0, o, m, clip, 1, 0, 0), 1);
    EXPECT_EQ(PSetViewRep3(3, 2, o, m, clip, 1, 0, 0), 0);
    EXPECT_EQ(PSetStereoViewRep3(4, 2, o, m, r, clip, 0, 1, 1), 0);
    // A view set without stereo has its one mapping in the right eye's matrix too (scale 2), while
    // the stereo call keeps the separate one (scale 3).
    EXPECT_FLOAT_EQ(view_table_find(3, 2)->mapping_right[0], 2);
    EXPECT_FLOAT_EQ(view_table_find(4, 2)->mapping_right[0], 3);
    // A view other than 0 belongs to the workstation it was set on; view 2 of workstations 3 and 4
    // is not found on 5.
    EXPECT_EQ(view_table_find(5, 2), nullptr);

    int update = -1, xy, back, front;
    float oo[16], mm[16], cc[6];
    PInquireViewRep3(3, 2, 0, &error, &update, oo, mm, cc, &xy, &back, &front);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(update, 0);
    EXPECT_FLOAT_EQ(oo[12], 1);
    EXPECT_FLOAT_EQ(cc[0], 0.1f);
    EXPECT_EQ(xy, 1);
    PInquireViewRep3(3, 5, 0, &error, &update, oo, mm, cc, &xy, &back, &front);
    EXPECT_EQ(error, 1);
    // An undefined view is error 1, but view 0 can be inquired even on workstation 9, where
    // nothing was set.
    PInquireViewRep3(9, 0, 0, &error, &update, oo, mm, cc, &xy, &back, &front);
    EXPECT_EQ(error, 0);

    // The planar form takes a 3x3 orientation and a window and viewport of four limits each. The
    // window 0..2 goes onto 0..1, so x = 2 must map to 1 once the entry is stored as a 4x4 matrix.
    const float o9[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float map8[8] = {0, 2, 0, 2, 0, 1, 0, 1};
    const float clip4[4] = {0, 1, 0, 1};
    EXPECT_EQ(PSetViewRepresentaton(3, 6, o9, map8, clip4, 1), 0);
    float p[3];
    transform(view_table_find(3, 6)->mapping, 2, 2, 0, p);
    EXPECT_NEAR(p[0], 1, 1e-6);
}

TEST_F(View, DeviceToWorldOfTheDefaultView)
{
    POpenWorkstation(1, nullptr, 8);
    PSetWorkstationAttr(1, 0, 0, 101, 101, "t");
    int error = -1;
    double x, y, z;
    // Depth 0.5 comes back as z = -0.5 because the default mapping adds 1 to z (mapping[14],
    // checked in ViewTable): -0.5 + 1 = 0.5.
    PMapDeviceToWorld3(1, 0, 0.5, 0.5, 0.5, &error, &x, &y, &z);
    EXPECT_EQ(error, 0);
    EXPECT_NEAR(x, 0.5, 1e-9);
    EXPECT_NEAR(y, 0.5, 1e-9);
    EXPECT_NEAR(z, -0.5, 1e-9);

    // A singular view and an unknown one report error 1.
    float o[16] = {}, m[16];
    PScale3(1, 1, 1, &error, m);
    const float clip[6] = {0, 1, 0, 1, 0, 1};
    PSetViewRep3(1, 3, o, m, clip, 1, 1, 1);
    // A marker value: on error the coordinates must be left as the caller had them.
    x = 7;
    PMapDeviceToWorld3(1, 3, 0.5, 0.5, 0.5, &error, &x, &y, &z);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(x, 7);
    PMapDeviceToWorld3(1, 4, 0.5, 0.5, 0.5, &error, &x, &y, &z);
    EXPECT_EQ(error, 1);
}

// The pixel box of a view, with the centred square of a window that is not
// square.
TEST(ViewViewport, Boxes)
{
    // A box is the first pixel in x and y, then width and height. Limits are scaled by size - 1
    // and both end pixels count. For 600 x 400 with clip 0.5..1, the centred square starts at x =
    // 100; 0.5 * 399 = 199.5 is cut to 199, so the box starts at 299 and holds 399 - 199 + 1 = 201
    // pixels. The same + 1 gives a 1 x 1 window a box of one pixel, not zero.
    const struct {
        int w, h;
        float clip[4];
        int square;
        int box[4];
    } cases[] = {
        {600, 400, {0, 1, 0, 1}, 1, {100, 0, 400, 400}},
        {600, 400, {0.5f, 1, 0, 1}, 1, {299, 0, 201, 400}},
        {600, 400, {0, 1, 0, 1}, 0, {0, 0, 600, 400}},
        {400, 600, {0, 1, 0, 1}, 1, {0, 100, 400, 400}},
        {101, 101, {0.2f, 0.8f, 0.1f, 0.9f}, 1, {20, 10, 61, 81}},  // 100 x 0.9f is 90 in floats
        {1, 1, {0, 1, 0, 1}, 1, {0, 0, 1, 1}},
    };
    for (const auto &c : cases) {
        int box[4];
        ruv_view_viewport(c.w, c.h, c.clip, c.square, box);
        EXPECT_EQ(std::vector<int>(box, box + 4), std::vector<int>(c.box, c.box + 4))
            << c.w << "x" << c.h << " " << c.clip[0];
    }
}

// Clip limits made from huge or non-finite numbers (a view of data near the
// largest double) give boxes outside the window but no overflow (which the
// sanitizer build reports); a NaN limit counts as 0.
TEST(ViewViewport, HugeAndNonFiniteClipsStayInRange)
{
    const float huge = 1e30f, inf = std::numeric_limits<float>::infinity(),
                nan = std::numeric_limits<float>::quiet_NaN();
    // Covers limits far outside the window, the same in reversed order, and infinite or NaN ends,
    // each with and without the centred square.
    const float clips[][4] = {
        {-huge, huge, -huge, huge}, {huge, huge, -huge, -huge}, {-inf, inf, 0, 1}, {0, 1, -inf, nan},
    };
    const int sizes[][2] = {{600, 400}, {400, 600}, {4096, 4096}, {1, 1}};
    for (const auto &clip : clips)
        for (const auto &size : sizes)
            for (int square = 0; square < 2; square++) {
                int box[4];
                ruv_view_viewport(size[0], size[1], clip, square, box);
                // A box may leave the window but by no more than 64 times its longer side, 38400
                // for 600 x 400. The long long type lets llabs take the magnitude of any int
                // without overflowing.
                const long long bound = 64LL * std::max(size[0], size[1]);
                for (int v : box)
                    EXPECT_LE(std::llabs(v), bound) << size[0] << "x" << size[1] << " " << clip[0];
            }
    int box[4];
    // With NaN read as 0, x runs from 0 to 1 and covers 101 pixels, while y runs from 0 to 0 and
    // keeps a single row.
    const float with_nan[4] = {nan, 1, 0, nan};
    ruv_view_viewport(101, 101, with_nan, 0, box);
    EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{0, 0, 101, 1}));
}

TEST(Inverse, MatchesIdentityProduct)
{
    const double a[16] = {2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 4, 0, 5, 6, 7, 1};
    double inv[16];
    // Must stop the test on failure, since inv would otherwise be read without having been filled.
    ASSERT_EQ(ruv_invert_matrix(a, inv), 0);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            double s = 0;
            for (int k = 0; k < 4; k++)
                s += a[4 * r + k] * inv[4 * k + c];
            EXPECT_NEAR(s, r == c ? 1 : 0, 1e-12);
        }
    // The second row is twice the first, so no inverse exists and the call must return 1.
    const double singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(ruv_invert_matrix(singular, inv), 1);
}

// Window points of several views and window shapes mapped back to the
// world, compared with the same computation done by numpy.
TEST_F(View, DeviceToWorldMatchesNumpy)
{
    // One view and window shape per row. The clip limits, window proportions and projection type
    // vary together, and no up vector is parallel to its eye direction, which would be error 58.
    struct Setup {
        int width, height;
        float clip[4];
        double eye[3], up[3];
        int perspective;
    } setups[] = {
        {101, 101, {0, 1, 0, 1}, {0, 0, 5}, {0, 1, 0}, 0},
        {101, 101, {0.2f, 0.8f, 0.1f, 0.9f}, {3, 2, 5}, {0, 0, 1}, 1},
        {160, 101, {0, 1, 0, 1}, {1, -4, 2}, {0, 0, 1}, 1},
        {101, 160, {0.25f, 1, 0.5f, 1}, {-2, 1, 3}, {0, 1, 0}, 0},
        {200, 120, {0.5f, 1, 0.2f, 0.6f}, {0, 5, 0}, {1, 0, 0}, 1},
    };
    POpenWorkstation(1, nullptr, 8);
    std::ostringstream input;
    std::vector<double> ours;
    int view = 1;
    for (const Setup &s : setups) {
        int error;
        float orient[16], map[16];
        // The reference point is the origin, and eye serves as the plane normal, so its direction
        // matters here and not its distance.
        PEvalViewOrientationMatrix3(0, 0, 0, s.eye[0], s.eye[1], s.eye[2], s.up[0], s.up[1],
                                    s.up[2], &error, orient);
        ASSERT_EQ(error, 0);
        const float window[4] = {-1.5f, 1.5f, -1, 1.2f};
        const float vp[6] = {0, 1, 0, 1, 0, 1};
        // The projection point at 6 lies beyond the front plane at 2 and the view plane at 3 lies
        // between them, which satisfies the order checks of MappingErrorsInOrder.
        PEvalViewMappingMatrix3(window, vp, s.perspective, 0, 0, 6, 3, -2, 2, &error, map);
        ASSERT_EQ(error, 0);
        const float clip[6] = {s.clip[0], s.clip[1], s.clip[2], s.clip[3], 0, 1};
        PSetViewRep3(1, view, orient, map, clip, 1, 1, 1);
        PSetWorkstationAttr(1, 0, 0, s.width, s.height, "t");
        for (double fx : {0.1, 0.5, 0.77})
            for (double fy : {0.3, 0.5, 0.95})
                for (double depth : {0.0, 0.4, 1.0}) {
                    double w[3];
                    PMapDeviceToWorld3(1, view, fx, fy, depth, &error, &w[0], &w[1], &w[2]);
                    ASSERT_EQ(error, 0);
                    ours.insert(ours.end(), w, w + 3);
                    // Nine significant digits carry a float through text and back unchanged, so
                    // the script works on the same matrices.
                    input.precision(9);
                    // One line per point, 41 numbers: window size, clip, orientation, mapping,
                    // then the point. This order is shared with device_to_world.py and must change
                    // in both places together.
                    input << s.width << ' ' << s.height;
                    for (float c : s.clip)
                        input << ' ' << c;
                    for (float v : orient)
                        input << ' ' << v;
                    for (float v : map)
                        input << ' ' << v;
                    input << ' ' << fx << ' ' << fy << ' ' << depth << '\n';
                }
        view++;
    }
    std::string in_path = testing::TempDir() + "ruv_d2w_in.txt";
    std::string out_path = testing::TempDir() + "ruv_d2w_out.txt";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the command below reads it.
    std::ofstream(in_path) << input.str();
    std::string cmd = std::string(KVX_PYTHON) + " " + KVX_SOURCE_DIR +
                      "/tests/ruv/device_to_world.py < " + in_path + " > " + out_path;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream out(out_path);
    std::vector<double> theirs;
    for (double v; out >> v;)
        theirs.push_back(v);
    // Five views with 27 points each give 135 lines and 405 numbers. Reading stops at the end or
    // at the first thing that is not a number, so this check catches short output and keeps the
    // indexes below in range.
    ASSERT_EQ(theirs.size(), ours.size());
    // The margin is absolute near zero and relative for large values: 1e-4 at 0, but 1e-3 for a
    // coordinate of 9.
    for (std::size_t i = 0; i < ours.size(); i++)
        EXPECT_NEAR(ours[i], theirs[i], 1e-4 * (1 + std::fabs(theirs[i]))) << i;
}

TEST_F(View, PrimitiveCounts)
{
    // Starting at -1 shows that the zeros were written by the call and were not there before.
    int lines = -1, polys = -1;
    PResetPrimitiveCounts();
    PGetPrimitiveCounts(&lines, &polys);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(polys, 0);
}

}  // namespace
