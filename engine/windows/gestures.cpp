// Gestures of the viewer windows' drawing widgets.  What the user could
// also type (a zoom rectangle, a picked point, a reference line) becomes a
// logged command; gestures that only move the view change it directly.
#include <X11/Intrinsic.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/shell/input.h"
#include "engine/shell/messages.h"
#include "engine/shell/util.h"
#include "brek/brek.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/lights.h"
#include "engine/windows/view.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "engine/windows/anim.h"
#include "engine/windows/slicetool.h"
#include "engine/windows/viewer.h"
#include "engine/windows/windows_internal.h"
#include "engine/windows/window_hooks.h"
#include "ruv/RuvDraw.h"
#include "ruv/ruv.h"

namespace {
// Callbacks from a drawing widget arrive here and end in a changed view, a pick, a slice or a
// line-out. The 3-D ones pass through gesture3 to ViewTransform3d, the 2-D ones through ZoomPan2d,
// and rectangles, points and lines are first turned from widget coordinates into the window's own
// by WindowToWorld. A new view is tested before it counts: a refused one is reported and not
// passed on to locked windows or redrawn. Slice dragging and 3-D gestures keep state between
// callbacks in the statics below, so a start or press must come before its moves and its release.
constexpr int DRIVER_GLR = 3, DRIVER_X11 = 4, DRIVER_MESA = 7;

// The driver a window had when each 3-D gesture kind began (100..105).
int gesture_driver[6] = {};
// The slice-tool drag.
float drag_x = 0, drag_y = 0, drag_last_y = 0;
// Set on the press by to_quick_driver and read on the release by restore_driver; a single value
// serves all windows, so it holds for one drag at a time.
int drag_driver = 0;
// Per window: true once the slice tool has been applied at its present position. A move clears it,
// so the release knows whether there is still work to do.
bool applied[16] = {};

// Keeps the defer-redraw flag of the caller and works with it off.
struct RedrawNow {
    // The flag as the caller had it. The destructor puts it back, so a callback's early returns
    // need no clean-up and nested uses unwind in order.
    int saved;
    RedrawNow() : saved(SetDeferRedraw(0)) {}
    ~RedrawNow() { SetDeferRedraw(saved); }
};

// Mesa counts as slow in every case, GLR only when it runs without hardware acceleration.
bool slow_driver(int driver) { return driver == DRIVER_MESA || (driver == DRIVER_GLR && !PIsHardwareAccelerated()); }

// Switches a window drawn in software to the Xlib driver for a drag.
int to_quick_driver(int slot) {
    int driver = GetDisplayDriver(slot + 1);
    if (slow_driver(driver)) {
        // Both calls are needed: one changes the driver of the workstation, the other the engine's
        // record of it, which GetDisplayDriver reads back in restore_driver.
        PSetDriver(slot + 1, DRIVER_X11);
        SetDisplayDriver(slot + 1, DRIVER_X11);
    }
    return driver;
}

void restore_driver(int slot, int driver) {
    if (GetDisplayDriver(slot + 1) == driver) return;
    PSetDriver(slot + 1, driver);
    SetDisplayDriver(slot + 1, driver);
}

RuvDrawCallbackData *data_of(XtPointer call) { return static_cast<RuvDrawCallbackData *>(call); }

// AnimTick goes first; only when it returns 0 is the window drawn here, so one step does not draw
// twice.
void redraw_unless_animated(int slot) {
    if (!AnimTick(slot)) UpdateDisplay(slot);
}

// A gesture keeps making steps while its button is held (a held zoom many
// a second), and each step past the view's limit is refused: the refusal
// is said once, until the window takes a step again or a gesture begins.
bool refusal_said[MAX_DISPLAYS] = {};

void refuse_step(int slot, const char *op, const std::string &what) {
    if (!refusal_said[slot]) RefuseSingularView(op, what.c_str());
    refusal_said[slot] = true;
}

// Arguments beyond those the format names are ignored, so one signature serves one to four
// numbers. Text past 199 characters is cut off.
std::string format_text(const char *format, double a, double b = 0, double c = 0, double d = 0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// Common body of the four 3-D callbacks. With navigate mode 1 the start suspends animation, draws
// the slice tool box and moves to the quick driver, and the end undoes this; in other modes only
// the steps do work. Steps go to ViewTransform3d.
void gesture3(XtPointer call, int kind) {
    RedrawNow keep;
    RuvDrawCallbackData *cb = data_of(call);
    int slot = cb->iwkid - 1;
    if (slot < 0 || slot >= 16) return;
    // Indexed by gesture kind, not by window: the start stores the driver here and the end of the
    // same kind reads it back.
    int &remembered = gesture_driver[kind - GESTURE_ZOOM3];
    bool bbox = GetViewNavigate(slot) == 1;
    if (cb->reason != RUVDRAW_STEP) refusal_said[slot] = false;
    if (cb->reason == RUVDRAW_START) {
        if (bbox) {
            AnimSuspend(slot);
            DrawSliceToolBox(slot);
            remembered = to_quick_driver(slot);
            UpdateDisplay(slot);
        }
    } else if (cb->reason == RUVDRAW_END) {
        if (bbox) {
            ShowFrameRoot(slot);
            restore_driver(slot, remembered);
            UpdateDisplay(slot);
            AnimResume(slot);
        }
        // Done at the end in every mode, because ViewTransform3d passes single steps on to locked
        // windows only when navigate mode is 0.
        PropagateLockedView(slot);
    } else {
        ViewTransform3d(cb->iwkid, kind, cb->matrix);
    }
}

void multiply(const float a[16], const float b[16], float out[16]) {
    int err = 0;
    PComposeMatrix3(a, b, &err, out);
}

// m about the point (cx, cy, cz): T(c) m T(-c).
void about(const float m[16], float cx, float cy, float cz, float out[16]) {
    int err = 0;
    float to[16], back[16], t[16];
    PTranslate3(-cx, -cy, -cz, &err, to);
    PTranslate3(cx, cy, cz, &err, back);
    // The rightmost factor acts first: the centre goes to the origin, m is applied there, then the
    // centre goes back. Swapping the two products would make m act about another point.
    multiply(m, to, t);
    multiply(back, t, out);
}

}  // namespace

std::string GestureNumber(double value) { return command_number(value); }

// The world coordinates of the window's point: its own plus the window's
// origin (a far slice's), with the digits that read back as its own.
namespace {
std::string WorldNumber(double own, double origin) { return world_number(own + origin, origin); }
}  // namespace

// x and y are already world coordinates; the origin is only handed on for choosing the digits.
// WinzoomLine differs: it takes the window's own coordinates and adds the origin itself.
std::string PickptLine(int ws, double x, double y) {
    double o[2];
    GetWorldOrigin2d(ws - 1, o);
    return "pickpt " + std::to_string(ws) + " " + world_number(x, o[0]) + " " + world_number(y, o[1]) + "\n";
}

std::string WinzoomLine(int ws, double xmin, double ymin, double xmax, double ymax) {
    double o[2];
    GetWindowAxesOrigin(ws - 1, o);
    return "winzoom " + std::to_string(ws) + " " + WorldNumber(xmin, o[0]) + " " + WorldNumber(ymin, o[1]) + " " +
           WorldNumber(xmax, o[0]) + " " + WorldNumber(ymax, o[1]) + "\n";
}

void WindowToWorld(int slot, float x, float y, float *wx, float *wy) {
    float X0, X1, Y0, Y1, xmin, xmax, ymin, ymax;
    GetView2dViewport(slot, &X0, &X1, &Y0, &Y1);
    GetView2dWindow(slot, &xmin, &xmax, &ymin, &ymax);
    x = std::min(std::max(x, X0), X1);
    y = std::min(std::max(y, Y0), Y1);
    *wx = X1 > X0 ? xmin + (x - X0) / (X1 - X0) * (xmax - xmin) : xmin;
    *wy = Y1 > Y0 ? ymin + (y - Y0) / (Y1 - Y0) * (ymax - ymin) : ymin;
}

void WindowPointToWorld(int slot, float x, float y, double *wx, double *wy) {
    float own[2];
    WindowToWorld(slot, x, y, &own[0], &own[1]);
    // The origin is added in double: a float sum would lose the small differences between points
    // when the origin is large.
    double o[2];
    GetWindowAxesOrigin(slot, o);
    *wx = own[0] + o[0];
    *wy = own[1] + o[1];
}

// Returns the pick hook's result; a negative one causes no redraw. The hook runs whether or not
// log is set.
int PickPoint(int ws, double wx, double wy, float x, float y, int log, void *result) {
    int slot = ws - 1;
    // With flipped axes the point is exchanged before it is logged, and the hook gets the
    // exchanged values too. Without log the caller's order is kept, so such a caller must pass the
    // point in the order the hook expects.
    if (log && GetViewFlipXY(slot) == 1) std::swap(wx, wy), std::swap(x, y);
    if (log && GetDisplayRank(slot) != 3) log_write(PickptLine(ws, wx, wy).c_str());
    int zone = window_hooks().pick(slot, wx, wy, x, y, result);
    // The letter drawn at once goes to the front of a GL window, which may
    // keep nothing else of the picture; the window is drawn again with its
    // pick plot.  A sliced pick draws no letter and redraws with its slice.
    if (zone >= 0 && GetDisplay2dMode(slot) != MODE_SLICEPICK && DisplayHasWorkstation(slot))
        UpdateDisplay(slot);
    return zone;
}

void ZoomOutWindow(const float w[4], const float r[4], float out[4]) {
    float wx0 = w[0], wx1 = w[1], wy0 = w[2], wy1 = w[3];
    float rw = r[2] - r[0], rh = r[3] - r[1];
    float a0 = wx0, a1 = wx1, b0 = wy0, b1 = wy1;
    float ww = wx1 - wx0, wh = wy1 - wy0;
    // The window is first widened about its centre, in one direction only, to the rectangle's
    // aspect ratio. The whole old view then fits inside the rectangle.
    if (rw / rh > ww / wh) {
        float half = wh * rw / rh / 2, c = (wx0 + wx1) / 2;
        a0 = c - half, a1 = c + half;
    } else {
        float half = ww * rh / rw / 2, c = (wy0 + wy1) / 2;
        b0 = c - half, b1 = c + half;
    }
    // G and H are the rectangle's lower corner carried over into the widened window, W and V its
    // size there.
    float G = a0 + (r[0] - wx0) / ww * (a1 - a0), W = rw / ww * (a1 - a0);
    float H = b0 + (r[1] - wy0) / wh * (b1 - b0), V = rh / wh * (b1 - b0);
    out[0] = a0 + (a1 - a0) * (a0 - G) / W;
    out[1] = a0 + (a1 - a0) * (a1 - G) / W;
    out[2] = b0 + (b1 - b0) * (b0 - H) / V;
    out[3] = b0 + (b1 - b0) * (b1 - H) / V;
}

// Changes w (xmin, xmax, ymin, ymax) in place. Panning subtracts, so the picture follows the
// pointer: window 0..10, data 0.2 and extent 0.5 shift by 10 * 0.1 / 0.5 = 2 to -2..8. Zooming by
// 2 turns 0..10 into 2.5..7.5 about the centre. A zoom factor of zero or less leaves w as it was.
void ZoomPanWindow(int kind, const float data[3], float dx_extent, float dy_extent, float w[4]) {
    if (kind == GESTURE_PAN2) {
        float sx = (w[1] - w[0]) * (data[0] / 2) / dx_extent, sy = (w[3] - w[2]) * (data[1] / 2) / dy_extent;
        w[0] -= sx, w[1] -= sx, w[2] -= sy, w[3] -= sy;
    } else if (kind == GESTURE_ZOOM2 && data[0] > 0) {
        for (int i = 0; i < 4; i += 2) {
            float c = (w[i] + w[i + 1]) / 2, h = (w[i + 1] - w[i]) / 2 / data[0];
            w[i] = c - h, w[i + 1] = c + h;
        }
    }
}

// The corners may come in any order. For a rank 3 window they are positions in the 0..1 window,
// otherwise the window's own coordinates without its origin. The slot is made active for the work
// and the former one is set again at the end, also after a refusal.
void ZoomWindowRect(int ws, const float c1[2], const float c2[2], int log, int zoom_out) {
    int slot = ws - 1;
    float r[4] = {std::min(c1[0], c2[0]), std::min(c1[1], c2[1]), std::max(c1[0], c2[0]), std::max(c1[1], c2[1])};
    // A rectangle without area says nothing about a view.
    if (!(r[2] > r[0]) || !(r[3] > r[1])) return;
    int previous = GetActiveDisplay();
    if (winset(slot) != 0) return;
    // Logged before the zoom is tried, so a refused zoom is in the log as well.
    if (log) log_write(WinzoomLine(ws, r[0], r[1], r[2], r[3]).c_str());
    double o[2];
    GetWindowAxesOrigin(slot, o);
    std::string what = format_text("zooming to %g %g %g %g", r[0] + o[0], r[1] + o[1], r[2] + o[0], r[3] + o[1]);
    bool taken;
    if (GetDisplayRank(slot) == 3) {
        // The rectangle's centre moved to the window's centre and its size
        // to the window's (or the reverse to zoom out), as one change.
        float s = ((r[2] - r[0]) + (r[3] - r[1])) / 2, cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
        // The scale uses the mean of width and height, since x and y must grow alike. A rectangle
        // of 0.2 by 0.2 gives a factor of 5 zooming in and 0.2 zooming out.
        float f = zoom_out ? s : 1 / s;
        const float scale[16] = {f, 0, 0, 0, 0, f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        float pan[16], zoom[16], map[16];
        int err = 0;
        about(scale, 0.5f, 0.5f, 0, zoom);
        if (!zoom_out) {
            PTranslate3(0.5f - cx, 0.5f - cy, 0, &err, pan);
            // Zooming in, the pan acts first and brings the rectangle's centre to 0.5, the fixed
            // point of the scale. Zooming out, the scale acts first and the shrunken view is then
            // moved onto the rectangle's centre.
            multiply(zoom, pan, map);
        } else {
            PTranslate3(cx - 0.5f, cy - 0.5f, 0, &err, pan);
            multiply(pan, zoom, map);
        }
        taken = !err && ComposeView3d(slot, nullptr, map);
    } else {
        float w[4];
        GetView2dWindow(slot, &w[0], &w[1], &w[2], &w[3]);
        // Reordered from the corner order of r to the xmin, xmax, ymin, ymax order of the window
        // calls.
        float out[4] = {r[0], r[2], r[1], r[3]};
        if (zoom_out) ZoomOutWindow(w, r, out);
        // The test comes first, so a window that can't be inverted is never set and the old one
        // stays.
        taken = View2dWindowInvertible(slot, out) && SetViewWindow2d(slot, 1, out[0], out[1], out[2], out[3]);
    }
    if (!taken) {
        RefuseSingularView("winzoom", what.c_str());
    } else {
        PropagateLockedView(slot);
        window_hooks().annotate(slot);
        ApplyView(slot);
        if (DisplayHasWorkstation(previous)) redraw_unless_animated(slot);
    }
    winset(previous);
}

// One step of a 2-D zoom or pan on slot ws - 1. Only a step that is taken clears refusal_said
// here; otherwise ViewerPressEH clears it at the next button press.
void ZoomPan2d(int ws, int kind, const float data[3]) {
    int slot = ws - 1;
    int previous = GetActiveDisplay();
    if (winset(slot) != 0) return;
    float w[4], X0, X1, Y0, Y1;
    GetView2dWindow(slot, &w[0], &w[1], &w[2], &w[3]);
    GetView2dViewport(slot, &X0, &X1, &Y0, &Y1);
    // ZoomPanWindow and the refusal text divide by these extents, so an empty viewport makes the
    // step do nothing.
    if (X1 > X0 && Y1 > Y0) {
        ZoomPanWindow(kind, data, X1 - X0, Y1 - Y0, w);
        if (!View2dWindowInvertible(slot, w)) {
            if (kind == GESTURE_ZOOM2)
                refuse_step(slot, "zoom", format_text("zooming by %g", data[0]));
            else  // as fractions of the window, as pan takes them
                refuse_step(slot, "pan",
                            format_text("panning by %g %g", data[0] / 2 / (X1 - X0), data[1] / 2 / (Y1 - Y0)));
            winset(previous);
            return;
        }
        refusal_said[slot] = false;
        SetViewWindow2d(slot, 1, w[0], w[1], w[2], w[3]);
        window_hooks().annotate(slot);
        PropagateLockedView(slot);
        ApplyView(slot);
        if (DisplayHasWorkstation(previous)) redraw_unless_animated(slot);
    }
    winset(previous);
}

// Turns one step's matrix into a rotation, a mapping or both and hands them to ComposeView3d
// together, so the step is taken or refused as a whole. Elements 12 to 14 of the matrix are the
// translation. An unknown kind or a bad slot changes nothing.
void ViewTransform3d(int ws, int kind, const float matrix[16]) {
    int slot = ws - 1;
    DisplayState *d = GetDisplayState(slot);
    if (!d) return;
    const ViewState &v = d->view;
    float m[16], rot[16], map[16];
    std::memcpy(m, matrix, sizeof m);
    const float *rotate = nullptr, *mapping = nullptr;
    const char *op = "";
    std::string what;
    switch (kind) {
    case GESTURE_ZOOM3:
        // The zoom is meant for x and y; a depth factor of 1 leaves z unscaled.
        m[10] = 1;
        about(m, 0.5f, 0.5f, 0, map);
        mapping = map;
        op = "zoom3", what = format_text("zooming by %g", m[0]);
        break;
    case GESTURE_PAN3:
        m[10] = 1;
        mapping = m;
        op = "pan", what = format_text("panning by %g %g", m[12], m[13]);
        break;
    case GESTURE_ROT3: {
        if (v.center_set)
            about(m, v.center[0], v.center[1], v.center[2], rot);
        else
            std::memcpy(rot, m, sizeof rot);
        rotate = rot;
        // The diagonal of a rotation sums to 1 + 2 cos(angle): a sum of 1 gives cosine 0, thus 90
        // degrees. Rounding can push the value just past 1, where acos returns NaN, hence the
        // limits.
        double cosine = std::max(-1.0, std::min(1.0, (m[0] + m[5] + m[10] - 1) / 2.0));
        op = "rotation", what = format_text("rotating by %g degrees", std::acos(cosine) / DEG_TO_RAD);
        break;
    }
    case GESTURE_SPACEMOUSE: {
        std::memcpy(rot, m, sizeof rot);
        // The space mouse sends rotation and translation in one matrix. The translation is taken
        // out here and used below as pan and zoom, else it would act twice.
        rot[12] = rot[13] = rot[14] = 0;
        rotate = rot;
        float pan[16], zoom[16];
        int err = 0;
        PTranslate3(m[12], m[13], 0, &err, pan);
        // Motion in z becomes a scale about the window's centre: m[14] = 2 gives a factor of 0.8,
        // m[14] = -2 gives 1.2.
        float f = 1 - m[14] / 10;
        float z[16] = {f, 0, 0, 0, 0, f, 0, 0, 0, 0, f, 0, 0, 0, 0, 1};
        about(z, 0.5f, 0.5f, 0, zoom);
        multiply(zoom, pan, map);
        mapping = map;
        op = "space mouse", what = "this motion";
        break;
    }
    default:
        return;
    }
    if (!ComposeView3d(slot, rotate, mapping)) {
        refuse_step(slot, op, what);
        return;
    }
    refusal_said[slot] = false;
    // In the other modes locked windows wait for the end of the gesture, where gesture3 updates
    // them once.
    if (GetViewNavigate(slot) == 0) PropagateLockedView(slot);
    ApplyView(slot);
    redraw_unless_animated(slot);
}

// Cuts the segment in place. For a 0..1 viewport, (-1, 0.5) to (1, 0.5) has t0 = 0.5 and t1 = 1,
// so it starts at (0, 0.5). Returns false when nothing or a single point is left; a segment wholly
// outside comes back with p2 equal to p1.
bool ClipSegmentToViewport(float p1[2], float p2[2], const float vp[4]) {
    // Liang-Barsky against x0..x1, y0..y1.
    float dx = p2[0] - p1[0], dy = p2[1] - p1[1];
    float t0 = 0, t1 = 1;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {p1[0] - vp[0], vp[1] - p1[0], p1[1] - vp[2], vp[3] - p1[1]};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge: it is either outside for its whole length or not
        // limited by the edge at all, and dividing by zero is avoided.
        if (p[i] == 0) {
            if (q[i] < 0) {
                p2[0] = p1[0], p2[1] = p1[1];
                return false;
            }
            continue;
        }
        float t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1) {
        p2[0] = p1[0], p2[1] = p1[1];
        return false;
    }
    // Both ends are worked out before either is stored, because b still needs the old p1.
    float a[2] = {p1[0] + t0 * dx, p1[1] + t0 * dy}, b[2] = {p1[0] + t1 * dx, p1[1] + t1 * dy};
    p1[0] = a[0], p1[1] = a[1], p2[0] = b[0], p2[1] = b[1];
    return !(p1[0] == p2[0] && p1[1] == p2[1]);
}

// For this callback RUVDRAW_STEP is the press, RUVDRAW_END the release, and any other reason a
// move in between. What they do depends on the window's mode: slice pick, centre pick or a plain
// point pick.
void ViewerLocatorCB(Widget, XtPointer, XtPointer call) {
    RedrawNow keep;
    RuvDrawCallbackData *cb = data_of(call);
    int slot = cb->iwkid - 1;
    if (slot < 0 || slot >= 16) return;
    int mode = GetDisplay2dMode(slot);
    float wx, wy;
    if (mode == MODE_SLICEPICK) {
        if (cb->reason == RUVDRAW_STEP) {
            drag_x = cb->x, drag_y = drag_last_y = cb->y;
            drag_driver = to_quick_driver(slot);
        } else if (cb->reason == RUVDRAW_END) {
            restore_driver(slot, drag_driver);
            AnimSuspend(slot);
            // A release within 0.1 of the press in both directions counts as a click, which picks
            // and slices at that point. A longer drag applies the slice tool where the moves left
            // it, unless that is already done.
            if (std::fabs(cb->x - drag_x) <= 0.1f && std::fabs(cb->y - drag_y) <= 0.1f) {
                // Two forms of the same point: the slice tool takes the window's own coordinates,
                // the pick and its logged command take the world's with the origin added.
                WindowToWorld(slot, cb->x, cb->y, &wx, &wy);
                double world[2];
                WindowPointToWorld(slot, cb->x, cb->y, &world[0], &world[1]);
                PickPoint(cb->iwkid, world[0], world[1], cb->x, cb->y, 1, nullptr);
                applied[slot] = ApplySliceTool(slot, 1, wx, wy) == 0;
            } else if (!applied[slot]) {
                applied[slot] = ApplySliceTool(slot, 0, 0, 0) == 0;
            }
        } else {
            // Only the motion since the last callback is passed on, as MoveSliceToolPlane is
            // called anew for each move; the distance from the press would add up several times.
            float dy = cb->y - drag_last_y;
            if (GetDisplayState(slot)->view.flipxy < 1) dy = -dy;
            MoveSliceToolPlane(slot, dy);
            applied[slot] = false;
            UpdateDisplay(slot);
            drag_last_y = cb->y;
        }
    } else if (mode == MODE_CENTERPICK) {
        if (cb->reason == RUVDRAW_STEP) {
            double depth = 0;
            PGetZBufferValue(cb->iwkid, cb->x, cb->y, &depth);
            // The two ends of the depth range mean that no surface was drawn at this pixel, so
            // there is no point to map back.
            if (depth == 0 || depth == 1) {
                ErrorMsg("(center3) - The picked point doesn't contain a surface.");
                return;
            }
            int index = 0, err = 0;
            GetViewIndex(slot, &index);
            double wxyz[3];
            PMapDeviceToWorld3(cb->iwkid, index, cb->x, cb->y, depth, &err, &wxyz[0], &wxyz[1], &wxyz[2]);
            float world[3] = {static_cast<float>(wxyz[0]), static_cast<float>(wxyz[1]), static_cast<float>(wxyz[2])};
            if (err) {
                ErrorMsg("(center3) - Internal error, couldn't determine the depth at the picked point.");
                return;
            }
            std::printf("The new center of rotation is: (%g, %g, %g)\n", world[0], world[1], world[2]);
            std::fflush(stdout);
            SetViewCenter3d(slot, 1, world);
        } else if (cb->reason == RUVDRAW_END) {
            // The mode lasts for one click: the release returns to navigation even when the press
            // found no surface.
            SetDisplay2dMode(slot, MODE_NAVIGATE);
            UpdateWindowEventMode(slot);
        }
    } else if (cb->reason == RUVDRAW_STEP) {
        double world[2];
        WindowPointToWorld(slot, cb->x, cb->y, &world[0], &world[1]);
        PickPoint(cb->iwkid, world[0], world[1], cb->x, cb->y, 1, nullptr);
    }
}

void ViewerLineCB(Widget, XtPointer, XtPointer call) {
    RedrawNow keep;
    RuvDrawCallbackData *cb = data_of(call);
    int slot = cb->iwkid - 1;
    float vp[4];
    GetView2dViewport(slot, &vp[0], &vp[1], &vp[2], &vp[3]);
    float p1[2] = {cb->x1, cb->y1}, p2[2] = {cb->x2, cb->y2};
    // Clipping must come before WindowToWorld, which limits x and y separately and would bend the
    // line's direction if an end lay outside the viewport.
    if (!ClipSegmentToViewport(p1, p2, vp)) {
        ErrorMsg("The reference line specified was outside the current viewport.");
        return;
    }
    float w1[2], w2[2];
    WindowToWorld(slot, p1[0], p1[1], &w1[0], &w1[1]);
    WindowToWorld(slot, p2[0], p2[1], &w2[0], &w2[1]);
    // The line's ends in the world: the window's own coordinates plus its
    // origin, in the window's axes (the line-out exchanges them).
    double o[2];
    GetWindowAxesOrigin(slot, o);
    const double e1[2] = {w1[0] + o[0], w1[1] + o[1]}, e2[2] = {w2[0] + o[0], w2[1] + o[1]};
    window_hooks().lineout_from_drag(cb->iwkid, e1, e2, 1, 1);
}

void ViewerRectCB(Widget, XtPointer, XtPointer call) {
    RedrawNow keep;
    RuvDrawCallbackData *cb = data_of(call);
    int slot = cb->iwkid - 1;
    float c1[2] = {cb->x1, cb->y1}, c2[2] = {cb->x2, cb->y2};
    // A rank 3 window keeps the widget's coordinates, since ZoomWindowRect works about the
    // window's centre at 0.5 there. A modifier key held during the drag selects zooming out.
    if (GetDisplayRank(slot) != 3) {
        WindowToWorld(slot, cb->x1, cb->y1, &c1[0], &c1[1]);
        WindowToWorld(slot, cb->x2, cb->y2, &c2[0], &c2[1]);
    }
    ZoomWindowRect(cb->iwkid, c1, c2, 1, cb->modifier != 0);
}

void ViewerZoom3CB(Widget, XtPointer, XtPointer call) { gesture3(call, GESTURE_ZOOM3); }
void ViewerPan3CB(Widget, XtPointer, XtPointer call) { gesture3(call, GESTURE_PAN3); }
void ViewerRot3CB(Widget, XtPointer, XtPointer call) { gesture3(call, GESTURE_ROT3); }
void ViewerSpacemouse3CB(Widget, XtPointer, XtPointer call) { gesture3(call, GESTURE_SPACEMOUSE); }

void ViewerZoom2CB(Widget, XtPointer, XtPointer call) {
    RedrawNow keep;
    RuvDrawCallbackData *cb = data_of(call);
    // The first diagonal element, the x scale, serves as the factor for both axes.
    float data[3] = {cb->matrix[0], 0, 0};
    ZoomPan2d(cb->iwkid, GESTURE_ZOOM2, data);
}

void ViewerPan2CB(Widget, XtPointer, XtPointer call) {
    RedrawNow keep;
    RuvDrawCallbackData *cb = data_of(call);
    float data[3] = {cb->matrix[12], cb->matrix[13], 0};
    ZoomPan2d(cb->iwkid, GESTURE_PAN2, data);
}

// Lets a new press report a refusal again. For other events iwkid stays 0 and fails the range
// test, which also keeps the index inside refusal_said.
void ViewerPressEH(Widget w, XtPointer, XEvent *event, Boolean *) {
    int iwkid = 0;
    if (event->type == ButtonPress) XtVaGetValues(w, XtNiwkid, &iwkid, nullptr);
    if (iwkid >= 1 && iwkid <= MAX_DISPLAYS) refusal_said[iwkid - 1] = false;
}

void ViewerCreateCB(Widget, XtPointer, XtPointer call) {
    RedrawNow keep;
    int slot = data_of(call)->iwkid - 1;
    SetWindowColorTable(slot);
    SetWindowLights(slot);
}
