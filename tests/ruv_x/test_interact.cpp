// Gesture arithmetic without a display: normalised points, the trackball,
// pan and zoom increments on an injected clock, and the space-mouse
// increments and thinning through a fake device layer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <vector>

#include "ruv/ruvdraw.h"

namespace {

// Calls the gesture functions directly with plain numbers and checks the points, quaternions and 4
// x 4 matrices they return, where elements 12 to 14 hold the translation. Time and the space mouse
// come through two globals, ruv_zoom_clock and ruv_spacemouse, which the tests point at fakes.
// Both are shared by the whole process, so whoever replaces one has to put the default back before
// the next test.
TEST(Points, LocatorIsOverTheWidthLinesOverTheHeight)
{
    float x, y;
    ruv_locator_point(200, 50, 400, &x, &y);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.875f);
    ruv_line_point(200, 50, 400, 200, &x, &y);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.75f);
    ruv_centred_point(0, 200, 400, 200, &x, &y);
    EXPECT_FLOAT_EQ(x, -1.0f);
    EXPECT_FLOAT_EQ(y, -1.0f);
    // An own window's locator: pixel (0, H - 1) is the origin.
    xwin_locator_point(0, 99, 100, 100, &x, &y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    xwin_locator_point(99, 0, 100, 100, &x, &y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);
}

TEST(Trackball, EqualPointsGiveTheIdentity)
{
    float q[4], m[16];
    ruv_trackball(q, 0.3f, -0.2f, 0.3f, -0.2f);
    // Without movement the quaternion is all zeros, not the unit (0, 0, 0, 1), and
    // ruv_quat_to_matrix has to turn that into the identity too.
    for (float c : q)
        EXPECT_EQ(c, 0.0f);
    ruv_quat_to_matrix(m, q);
    EXPECT_TRUE(ruv_is_identity(m));
}

TEST(Trackball, ADragGivesARotation)
{
    struct Case {
        float ox, oy, cx, cy;
    } cases[] = {{0, 0, 0.1f, 0}, {0.5f, 0.5f, 0.4f, 0.7f}, {-0.9f, 0.9f, 0.9f, -0.9f}};
    for (const Case &c : cases) {
        float q[4], m[16];
        ruv_trackball(q, c.ox, c.oy, c.cx, c.cy);
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-6);
        ruv_quat_to_matrix(m, q);
        EXPECT_FALSE(ruv_is_identity(m));
        // Orthonormal: the rows of the 3 x 3 part are unit and orthogonal.
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) {
                double dot = 0;
                for (int k = 0; k < 3; k++)
                    dot += m[4 * i + k] * m[4 * j + k];
                EXPECT_NEAR(dot, i == j ? 1 : 0, 1e-5);
            }
        EXPECT_EQ(m[15], 1.0f);
        EXPECT_EQ(m[12], 0.0f);
    }
    // A drag across the whole ball turns by at most 180 degrees.
    float q[4];
    // q[3] is the cosine of half the angle, so a value not below zero means a half angle of at
    // most 90 degrees. The small margin allows for rounding.
    ruv_trackball(q, -1, 0, 1, 0);
    EXPECT_GE(q[3], -1e-6f);
}

TEST(Identity, ToleranceIsOneThousandth)
{
    // The values lie just inside and just outside 0.001, on the diagonal (0, 5, 15) and off it (1,
    // 12, 14). Comparisons with NaN are false, so the check must treat a failed comparison as "not
    // the identity".
    struct Case {
        int index;
        float value;
        bool identity;
    } cases[] = {{0, 1.0009f, true}, {0, 1.0011f, false}, {5, 0.9991f, true}, {15, 0.998f, false},
                 {1, 0.0009f, true}, {12, -0.0011f, false}, {14, NAN, false}};
    for (const Case &c : cases) {
        float m[16];
        // A zoom by 1 serves as the identity, in which one element is then changed.
        ruv_zoom_matrix(m, 1);
        m[c.index] = c.value;
        EXPECT_EQ(ruv_is_identity(m) != 0, c.identity) << c.index << " " << c.value;
    }
}

TEST(Pan, TranslationOfTheCentredPoints)
{
    float m[16];
    // The translation is the end point minus the start point: 0.4 - 0.1 = 0.3 and -0.3 - 0.2 =
    // -0.5.
    ruv_pan_matrix(m, 0.1f, 0.2f, 0.4f, -0.3f);
    EXPECT_FLOAT_EQ(m[12], 0.3f);
    EXPECT_FLOAT_EQ(m[13], -0.5f);
    EXPECT_EQ(m[14], 0.0f);
    // With the translation cleared, the rest of the matrix must be the identity.
    m[12] = m[13] = 0;
    EXPECT_TRUE(ruv_is_identity(m));
}

double fake_now = 0;
double fake_clock() { return fake_now; }

// Runs the zoom steps on fake_now, so the gaps between them are exact. TearDown restores the real
// clock even when a check has failed.
class Zoom : public ::testing::Test {
protected:
    void SetUp() override
    {
        ruv_zoom_clock = fake_clock;
        fake_now = 100;
    }
    void TearDown() override { ruv_zoom_clock = ruv_monotonic_seconds; }
};

TEST_F(Zoom, WidgetStepsCompoundWithTheTimeBetweenThem)
{
    RuvZoom z{};
    EXPECT_FLOAT_EQ(ruvdraw_zoom_step(&z, 1, 1), 1.01f);
    fake_now += 0.1;
    // The factor is multiplied by 1 + 0.1 * gap: after 0.1 s, 1.01 * 1.01 = 1.0201. Zooming out
    // uses 1 - 0.1 * gap, so 0.2 s gives 0.98.
    EXPECT_NEAR(ruvdraw_zoom_step(&z, 1, 0), 1.01 * 1.01, 1e-6);
    // Zooming out restarts at 0.99.
    EXPECT_FLOAT_EQ(ruvdraw_zoom_step(&z, 0, 1), 0.99f);
    fake_now += 0.2;
    EXPECT_NEAR(ruvdraw_zoom_step(&z, 0, 0), 0.99 * 0.98, 1e-6);
    // A stall counts as the longest gap, and never makes the factor
    // negative.
    fake_now += 30;
    // Uncapped, 30 s would give 1 - 0.1 * 30 = -2 and mirror the picture.
    float f = ruvdraw_zoom_step(&z, 0, 0);
    EXPECT_NEAR(f, 0.99 * 0.98 * (1 - 0.1 * RUV_ZOOM_MAX_GAP), 1e-6);
    EXPECT_GT(f, 0);
    // A clock that went back gives no change.
    fake_now -= 5;
    EXPECT_FLOAT_EQ(ruvdraw_zoom_step(&z, 1, 0), f);
}

TEST_F(Zoom, OwnWindowStepsStartFromThirtyMilliseconds)
{
    RuvZoom z{};
    EXPECT_FLOAT_EQ(xwin_zoom_step(&z, -1), 1.0f);
    // -1 resets the factor to 1. The step after it has no earlier time to measure from and counts
    // as 0.03 s at a rate of 0.033 per second, giving 1.00099; later steps use the real gap.
    EXPECT_NEAR(xwin_zoom_step(&z, 1), 1 + 0.03 * 0.033, 1e-7);
    fake_now += 0.1;
    EXPECT_NEAR(xwin_zoom_step(&z, 1), (1 + 0.03 * 0.033) * (1 + 0.1 * 0.033), 1e-7);
    xwin_zoom_step(&z, -1);
    EXPECT_NEAR(xwin_zoom_step(&z, 2), 1 - 0.03 * 0.033, 1e-7);
    EXPECT_FLOAT_EQ(xwin_zoom_step(&z, 3), 1.0f);
}

TEST(ZoomClock, RunsWhileTheProcessWaits)
{
    double before = ruv_monotonic_seconds();
    // A clock of processor time would hardly move during the sleep and would fail here.
    usleep(20000);
    EXPECT_GE(ruv_monotonic_seconds() - before, 0.019);
}

TEST(SpaceMouse, OurLayerReportsNoDevice)
{
    EXPECT_EQ(ruv_spacemouse, &ruv_spacemouse_none);
    EXPECT_EQ(ruv_spacemouse->init(nullptr, 0), 0);
    EXPECT_EQ(ruv_spacemouse->queued_motion(nullptr), 0);
}

TEST(SpaceMouse, IncrementOfTheSixValues)
{
    float m[16];
    const double still[6] = {0, 0, 0, 0.9, -0.9, 0.5};
    ruv_spacemouse_matrix(m, still);
    EXPECT_TRUE(ruv_is_identity(m));
    // Translations are cut to whole units and divided by 1000, so -2000.7 gives -2.0 and not
    // -2.0007.
    const double moved[6] = {1000, -2000.7, 500, 0, 0, 3600};
    ruv_spacemouse_matrix(m, moved);
    EXPECT_FLOAT_EQ(m[12], 1.0f);
    EXPECT_FLOAT_EQ(m[13], -2.0f);
    EXPECT_FLOAT_EQ(m[14], 0.5f);
    // c = 3600 units is 90 degrees about z.
    EXPECT_NEAR(m[0], 0, 1e-6);
    EXPECT_NEAR(m[1], -1, 1e-6);
    EXPECT_NEAR(m[4], 1, 1e-6);
    EXPECT_NEAR(m[10], 1, 1e-6);
    // The same 90 degrees about x, turned the other way.
    const double tilt[6] = {0, 0, 0, -3600, 0, 0};
    ruv_spacemouse_matrix(m, tilt);
    EXPECT_NEAR(m[5], 0, 1e-6);
    EXPECT_NEAR(m[6], -1, 1e-6);
}

// A device with a queue of motion messages; message i moves x by i units
// of the view.
struct FakeQueue {
    int next = 1, last = 0;
} fake_queue;

// With next = 1 and last = 0 the count is 0, an empty queue.
int fake_queued(Display *) { return fake_queue.last - fake_queue.next + 1; }
int fake_next(Display *, double v[6])
{
    if (fake_queue.next > fake_queue.last)
        return 0;
    for (int i = 0; i < 6; i++)
        v[i] = 0;
    // Message i becomes a translation of i, so the m[12] kept by record tells which message was
    // applied.
    v[0] = 1000.0 * fake_queue.next++;
    return 1;
}
int fake_init(Display *, unsigned long) { return 1; }

void record(void *closure, const float m[16])
{
    static_cast<std::vector<int> *>(closure)->push_back(static_cast<int>(std::lround(m[12])));
}

TEST(SpaceMouse, BurstsAreThinned)
{
    // Starts from the default layer, so the functions not replaced below keep working entries.
    RuvSpaceMouse fake = ruv_spacemouse_none;
    fake.init = fake_init;
    fake.queued_motion = fake_queued;
    fake.next_motion = fake_next;
    ruv_spacemouse = &fake;
    // The first motion, -1, is applied in every case. Of 20 queued messages only every fifth is
    // applied, and the rest are taken off the queue unused.
    struct Case {
        int queued;
        std::vector<int> applied;
    } cases[] = {{0, {-1}}, {3, {-1, 1, 2, 3}}, {20, {-1, 1, 6, 11, 16}}};
    for (const Case &c : cases) {
        fake_queue.next = 1;
        fake_queue.last = c.queued;
        std::vector<int> applied;
        const double first[6] = {-1000, 0, 0, 0, 0, 0};
        EXPECT_EQ(ruv_spacemouse_burst(nullptr, first, record, &applied),
                  static_cast<int>(c.applied.size()));
        EXPECT_EQ(applied, c.applied) << c.queued;
        EXPECT_EQ(fake_queued(nullptr), 0);
    }
    // fake is a local variable, so the global must stop pointing at it before the test returns.
    ruv_spacemouse = &ruv_spacemouse_none;
}

}  // namespace
