/*
 * The space-mouse layer.  The platform has no device library, so Ruv's own
 * layer answers that no device is attached; the increment of a device
 * message and the thinning of a burst of them are the widget's and are
 * written here against the layer's calls.
 */
#include "ruv/ruvdraw.h"

#include <cmath>

namespace {

int none_init(Display *, unsigned long) { return 0; }
int none_close(Display *) { return 0; }
int none_translate(Display *, XEvent *, double values[6], int *button)
{
    for (int i = 0; i < 6; i++)
        values[i] = 0;
    if (button)
        *button = 0;
    return RUV_SM_NONE;
}
int none_remove(Display *) { return 0; }
int none_queued(Display *) { return 0; }
int none_next(Display *, double *) { return 0; }

/* Degrees of one device unit of rotation. */
const double DEGREES_PER_UNIT = 0.025;
const double RADIANS_PER_DEGREE = 0.017453292;
/* Device units of translation per unit of the view. */
const double UNITS_PER_SHIFT = 1000;

}  // namespace

const RuvSpaceMouse ruv_spacemouse_none = {none_init,   none_close,  none_translate,
                                           none_remove, none_queued, none_next};
const RuvSpaceMouse *ruv_spacemouse = &ruv_spacemouse_none;

void ruv_spacemouse_matrix(float m[16], const double values[6])
{
    double v[6];
    for (int i = 0; i < 6; i++)
        v[i] = std::trunc(values[i]);
    double scale = DEGREES_PER_UNIT * RADIANS_PER_DEGREE;
    double P = -v[3] * scale, Q = -v[4] * scale, R = v[5] * scale;
    double cP = std::cos(P), sP = std::sin(P), cQ = std::cos(Q), sQ = std::sin(Q);
    double cR = std::cos(R), sR = std::sin(R);
    for (int i = 0; i < 16; i++)
        m[i] = 0;
    m[0] = static_cast<float>(cQ * cR);
    m[1] = static_cast<float>(-cQ * sR);
    m[2] = static_cast<float>(sQ);
    m[4] = static_cast<float>(cP * sR + sP * sQ * cR);
    m[5] = static_cast<float>(cP * cR - sP * sQ * sR);
    m[6] = static_cast<float>(-cQ * sP);
    m[8] = static_cast<float>(sP * sR - cP * sQ * cR);
    m[9] = static_cast<float>(cP * sQ * sR + sP * cR);
    m[10] = static_cast<float>(cQ * cP);
    m[12] = static_cast<float>(v[0] / UNITS_PER_SHIFT);
    m[13] = static_cast<float>(v[1] / UNITS_PER_SHIFT);
    m[14] = static_cast<float>(v[2] / UNITS_PER_SHIFT);
    m[15] = 1;
}

int ruv_spacemouse_burst(Display *display, const double first[6],
                         void (*apply)(void *closure, const float m[16]), void *closure)
{
    const RuvSpaceMouse *sm = ruv_spacemouse;
    float m[16];
    ruv_spacemouse_matrix(m, first);
    apply(closure, m);
    int applied = 1;
    int queued = sm->queued_motion(display);
    int every = queued / 4 + 1;
    int skip = 0;   /* the first queued message is applied */
    double values[6];
    while (sm->next_motion(display, values)) {
        if (skip > 0) {
            skip--;
            continue;
        }
        ruv_spacemouse_matrix(m, values);
        apply(closure, m);
        applied++;
        int now = sm->queued_motion(display);
        if (queued - now < every)
            every = now / 4 + 1;
        queued = now;
        skip = every - 1;
    }
    return applied;
}
