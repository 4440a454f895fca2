/*
 * Gesture arithmetic shared by the RuvDraw widget and the own-window input
 * loop: normalised points, the trackball, pan and zoom increments.
 */
#include "ruv/ruvdraw.h"

#include <cmath>
#include <ctime>

namespace {

/* The trackball's shape: a ball that flattens towards the rim. */
const double BALL = 0.512;
// Larger values make the height fall off faster away from the centre.
const double BALL_SPREAD = 3.5;
/* Pointer travel over the ball that makes a half-angle of 90 degrees. */
const double BALL_TRAVEL = 1.6;

// Height is 1 at the centre and about 0.128 at distance 1. It stays positive everywhere, so points
// outside the window still lift.
void lift(double x, double y, double p[3])
{
    p[0] = x;
    p[1] = y;
    p[2] = BALL / (BALL_SPREAD * (x * x + y * y) + BALL);
}

}  // namespace

void ruv_centred_point(int px, int py, int width, int height, float *cx, float *cy)
{
    *cx = 2.0f * px / width - 1.0f;
    *cy = 1.0f - 2.0f * py / height;
}

void ruv_line_point(int px, int py, int width, int height, float *x, float *y)
{
    *x = static_cast<float>(px) / width;
    *y = 1.0f - static_cast<float>(py) / height;
}

// Both axes are divided by the width, which keeps the scale equal: in a 400 by 200 window y runs
// from 1 at the top to 0.5 at the bottom.
void ruv_locator_point(int px, int py, int width, float *x, float *y)
{
    *x = static_cast<float>(px) / width;
    *y = 1.0f - static_cast<float>(py) / width;
}

void ruv_trackball(float q[4], float ox, float oy, float cx, float cy)
{
    q[0] = q[1] = q[2] = q[3] = 0;
    // No movement leaves all zeros, which ruv_quat_to_matrix turns into the identity.
    if (ox == cx && oy == cy)
        return;
    double n[3], o[3];
    lift(cx, cy, n);
    lift(ox, oy, o);
    // The cross product of the new and old points is perpendicular to both, and its order sets the
    // direction of the turn.
    double axis[3] = {n[1] * o[2] - n[2] * o[1], n[2] * o[0] - n[0] * o[2],
                      n[0] * o[1] - n[1] * o[0]};
    double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (len > 0)
        for (double &a : axis)
            a /= len;
    double d[3] = {n[0] - o[0], n[1] - o[1], n[2] - o[2]};
    double t = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / BALL_TRAVEL;
    // asin needs an argument of at most 1. A travel of 0.8 gives t = 0.5, a half-angle of 30
    // degrees and a turn of 60; 1.6 or more gives 180.
    if (t > 1)
        t = 1;
    if (t < -1)
        t = -1;
    double h = std::asin(t);
    double r[4] = {axis[0] * std::sin(h), axis[1] * std::sin(h), axis[2] * std::sin(h),
                   std::cos(h)};
    double norm = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
    for (int i = 0; i < 4; i++)
        q[i] = static_cast<float>(r[i] / norm);
}

// q holds the axis part in 0..2 and the cosine in 3, and must have unit length or be all zero.
void ruv_quat_to_matrix(float m[16], const float q[4])
{
    // Multiples of 5 are the diagonal. The last row and column keep these values.
    for (int i = 0; i < 16; i++)
        m[i] = i % 5 == 0 ? 1.0f : 0.0f;
    if (q[0] == 0 && q[1] == 0 && q[2] == 0 && q[3] == 0)
        return;
    m[0] = 1 - 2 * (q[1] * q[1] + q[2] * q[2]);
    m[1] = 2 * (q[0] * q[1] - q[2] * q[3]);
    m[2] = 2 * (q[2] * q[0] + q[1] * q[3]);
    m[4] = 2 * (q[0] * q[1] + q[2] * q[3]);
    m[5] = 1 - 2 * (q[2] * q[2] + q[0] * q[0]);
    m[6] = 2 * (q[1] * q[2] - q[0] * q[3]);
    m[8] = 2 * (q[2] * q[0] - q[1] * q[3]);
    m[9] = 2 * (q[1] * q[2] + q[0] * q[3]);
    m[10] = 1 - 2 * (q[1] * q[1] + q[0] * q[0]);
}

int ruv_is_identity(const float m[16])
{
    const float tol = 0.001f;
    for (int i = 0; i < 16; i++) {
        float want = i % 5 == 0 ? 1.0f : 0.0f;
        // Written as a negated range test so that a NaN element counts as not identity.
        if (!(m[i] >= want - tol && m[i] <= want + tol))
            return 0;
    }
    return 1;
}

void ruv_pan_matrix(float m[16], float ox, float oy, float cx, float cy)
{
    // Factor 1 gives the identity, to which the translation is added in elements 12 and 13.
    ruv_zoom_matrix(m, 1);
    m[12] = cx - ox;
    m[13] = cy - oy;
}

void ruv_zoom_matrix(float m[16], float factor)
{
    for (int i = 0; i < 16; i++)
        m[i] = 0;
    m[0] = m[5] = m[10] = factor;
    m[15] = 1;
}

double ruv_monotonic_seconds(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Both zoom steps read the time through this pointer, so replacing it changes their clock
// together.
RuvClockFn ruv_zoom_clock = ruv_monotonic_seconds;

namespace {

/* Seconds since the previous step, kept to 0..RUV_ZOOM_MAX_GAP. */
double gap(RuvZoom *z, double now)
{
    double dt = now - z->last;
    // The negated test also catches NaN, besides a clock that stands still or runs back.
    if (!(dt > 0))
        dt = 0;
    if (dt > RUV_ZOOM_MAX_GAP)
        dt = RUV_ZOOM_MAX_GAP;
    return dt;
}

}  // namespace

// The first step is a fixed 1 percent. Later ones compound at 10 percent per second of elapsed
// time: a gap of 0.05 s multiplies the factor by 1.005.
float ruvdraw_zoom_step(RuvZoom *z, int zoom_in, int first)
{
    double now = ruv_zoom_clock();
    if (first) {
        z->factor = zoom_in ? 1.01f : 0.99f;
        z->steps = 1;
    } else {
        double dt = gap(z, now);
        z->factor = static_cast<float>(z->factor * (zoom_in ? 1 + 0.1 * dt : 1 - 0.1 * dt));
        z->steps++;
    }
    z->last = now;
    return z->factor;
}

// Direction 1 enlarges, 2 shrinks, a negative one resets, and others return 1 with the state
// untouched.
float xwin_zoom_step(RuvZoom *z, int direction)
{
    if (direction < 0) {
        z->steps = 0;
        z->factor = 1;
        return 1;
    }
    if (direction != 1 && direction != 2)
        return 1;
    double now = ruv_zoom_clock();
    // The first step has no earlier time to measure from, so it assumes 0.03 s: k is 0.00099 and
    // the factor 1.00099.
    double dt = z->steps == 0 ? 0.03 : gap(z, now);
    double k = dt * 33 * 0.001;
    double step = direction == 1 ? 1 + k : 1 - k;
    z->factor = z->steps == 0 ? static_cast<float>(step) : static_cast<float>(z->factor * step);
    z->steps++;
    z->last = now;
    return z->factor;
}
