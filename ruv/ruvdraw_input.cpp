/*
 * The RuvDraw widget's gestures: mouse buttons and motion through the
 * "ruvInput" action, by event mode, into increments and normalised points
 * handed to the callbacks; rubber bands drawn by exclusive-or; zooming and
 * spinning from the widget's work function; the space mouse's messages.
 */
#include <X11/IntrinsicP.h>

#include <cstdio>
#include <cstring>

#include "ruv/RuvDrawP.h"
#include "ruv/x_pixels.h"

namespace {

/* Cursor indices besides the modes'. */
enum { C_TOP_LEFT = 7, C_TOP_RIGHT = 8, C_BOTTOM_LEFT = 9, C_BOTTOM_RIGHT = 10, C_ARROW = 11,
       C_FLEUR = 12, C_EXCHANGE = 13, C_ZOOM = 14 };

const unsigned SHIFT = ShiftMask, MOD1 = Mod1Mask, B1 = Button1Mask, B2 = Button2Mask;

/* One flag for the process: the space mouse drives the view. */
bool spacemouse_mode = false;

// Keeps the chosen cursor in the widget even while there is no overlay window; an existing overlay
// window gets it at once.
void set_cursor(Widget w, int index)
{
    RuvDrawPart *p = ruvdraw_part(w);
    p->cursor = ruv_cursors(XtDisplay(w))[index];
    if (p->overlay_window)
        XDefineCursor(XtDisplay(w), p->overlay_window, p->cursor);
}

// The event mode itself is the index into the cursor table, so the table's leading entries have to
// stay in the order of the modes, below the C_ indices.
void mode_cursor(Widget w)
{
    set_cursor(w, ruvdraw_part(w)->event_mode);
}

void identity(float m[16])
{
    ruv_zoom_matrix(m, 1);
}

// Hands one event to a callback list. The matrix is copied into the callback data, so a callback
// that changes its copy leaves the widget's increment alone; without a matrix the callback gets
// the identity. The event is null for steps that come from the work function, so callbacks must
// not rely on it.
void call(Widget w, XtCallbackList list, int reason, XEvent *event, const float *matrix = nullptr)
{
    RuvDrawPart *p = ruvdraw_part(w);
    RuvDrawCallbackData data{};
    data.reason = reason;
    data.event = event;
    data.iwkid = p->iwkid;
    if (matrix)
        std::memcpy(data.matrix, matrix, sizeof data.matrix);
    else
        identity(data.matrix);
    XtCallCallbackList(w, list, &data);
}

// Motion and button events hold their coordinates in different members of the event union, so the
// type decides which one is read.
void point_of(XEvent *e, int *x, int *y)
{
    if (e->type == MotionNotify) {
        *x = e->xmotion.x;
        *y = e->xmotion.y;
    } else {
        *x = e->xbutton.x;
        *y = e->xbutton.y;
    }
}

/* The size the trackball takes: a stereo window of 1279 x 1024 turns as
 * its upper half. */
void ball_size(Widget w, int *width, int *height)
{
    *width = w->core.width;
    *height = w->core.height;
    if (*width == 1279 && *height == 1024)
        *height = 491;
}

// Turns the move from the last point to (x, y) into a rotation in p->matrix, then makes (x, y) the
// last point. The matrix therefore holds one increment, not the rotation since the press; adding
// it up is left to the callback.
void rotate_to(Widget w, int x, int y)
{
    RuvDrawPart *p = ruvdraw_part(w);
    int width, height;
    ball_size(w, &width, &height);
    float cx, cy, ox, oy;
    ruv_centred_point(x, y, width, height, &cx, &cy);
    // With no last point the gesture starts afresh here: equal points give the zero quaternion and
    // so the identity, which motion does not send on. Without this test the sentinel would be used
    // as a pixel position and the view would jump.
    if (p->last_x == RUV_NO_POINT) {
        ox = cx;
        oy = cy;
    } else {
        ruv_centred_point(p->last_x, p->last_y, width, height, &ox, &oy);
    }
    float q[4];
    ruv_trackball(q, ox, oy, cx, cy);
    ruv_quat_to_matrix(p->matrix, q);
    p->last_x = x;
    p->last_y = y;
}

// Like rotate_to, but for a translation and over the full window size. In a window 400 wide, a
// move from x = 100 to x = 120 goes from -0.5 to -0.4, so m12 becomes 0.1.
void pan_to(Widget w, int x, int y)
{
    RuvDrawPart *p = ruvdraw_part(w);
    float cx, cy, ox, oy;
    ruv_centred_point(x, y, w->core.width, w->core.height, &cx, &cy);
    if (p->last_x == RUV_NO_POINT) {
        ox = cx;
        oy = cy;
    } else {
        ruv_centred_point(p->last_x, p->last_y, w->core.width, w->core.height, &ox, &oy);
    }
    ruv_pan_matrix(p->matrix, ox, oy, cx, cy);
    p->last_x = x;
    p->last_y = y;
}

/* ---- Rubber bands -------------------------------------------------------- */

bool has_points(const RuvDrawPart *p)
{
    // A single field holding RUV_NO_POINT is enough to make the band undrawable, which is how
    // ruvdraw_erase_band retires it by resetting the anchor alone.
    return p->last_x != RUV_NO_POINT && p->last_y != RUV_NO_POINT &&
           p->anchor_x != RUV_NO_POINT && p->anchor_y != RUV_NO_POINT;
}

// Draws the band from the anchor to (x, y). Because the drawing is exclusive-or, a second call
// with the same points removes it, so calls have to come in pairs.
void draw_band(Widget w, int x, int y)
{
    RuvDrawPart *p = ruvdraw_part(w);
    if (!p->band_gc || !p->overlay_window)
        return;
    Display *d = XtDisplay(w);
    if (p->event_mode == RUVDRAW_LINE) {
        XDrawLine(d, p->overlay_window, p->band_gc, p->anchor_x, p->anchor_y, x, y);
    } else {
        // X wants a top-left corner and an unsigned size, while the pointer may be on either side
        // of the anchor. Anchor (50, 40) and pointer (20, 60) give left 20, top 40, width 30 and
        // height 20.
        int left = x < p->anchor_x ? x : p->anchor_x, top = y < p->anchor_y ? y : p->anchor_y;
        unsigned dw = static_cast<unsigned>(x < p->anchor_x ? p->anchor_x - x : x - p->anchor_x);
        unsigned dh = static_cast<unsigned>(y < p->anchor_y ? p->anchor_y - y : y - p->anchor_y);
        XDrawRectangle(d, p->overlay_window, p->band_gc, left, top, dw, dh);
    }
}

// Removes the band at the last point, draws it at the new one and remembers that one for the next
// removal. The last point must be updated after both drawings, or the old band could not be found
// again.
void move_band(Widget w, int x, int y)
{
    RuvDrawPart *p = ruvdraw_part(w);
    if (!has_points(p))
        return;
    // Right after the press the last point equals the anchor and no band has been drawn; drawing
    // here would leave a mark instead of removing one. The test before the new band keeps to the
    // same rule.
    if (p->last_x != p->anchor_x || p->last_y != p->anchor_y)
        draw_band(w, p->last_x, p->last_y);
    if (x != p->anchor_x || y != p->anchor_y)
        draw_band(w, x, y);
    if (p->event_mode == RUVDRAW_RECT) {
        // The two comparisons differ on purpose of the tie: with the pointer on the anchor, right
        // is true and bottom false, which gives the top-right cursor that the press has already
        // set.
        bool right = x >= p->anchor_x, bottom = y > p->anchor_y;
        set_cursor(w, bottom ? (right ? C_BOTTOM_RIGHT : C_BOTTOM_LEFT)
                             : (right ? C_TOP_RIGHT : C_TOP_LEFT));
    }
    p->last_x = x;
    p->last_y = y;
}

/* The band's colour: exclusive-or with the pixel under the press, so that
 * the band shows over what is drawn there. */
void prepare_band(Widget w, int x, int y)
{
    RuvDrawPart *p = ruvdraw_part(w);
    if (!p->band_gc)
        return;
    Display *d = XtDisplay(w);
    int ws = p->iwkid;
    int type = wsl_get_driver_type(ws);
    XColor under{};
    unsigned long pixel = 0;
    float r = 0, g = 0, b = 0;
    // Stays 0 for a driver type not listed below, and the graphics context then keeps its colour.
    // With the overlay in use, the two GL drivers are asked with (-1, -1) instead of the press
    // point.
    int result = 0;
    if (type == RUV_DRIVER_XLIB)
        result = x11_rubber_band_pixel(ws, x, y, &under, &pixel);
    else if (type == RUV_DRIVER_MESA_WINDOW)
        result = mglx_rubber_band_pixel(ws, p->use_overlay ? -1 : x, p->use_overlay ? -1 : y,
                                        &under, &pixel, &r, &g, &b);
    else if (type == RUV_DRIVER_GLX)
        result = glx_rubber_band_pixel(ws, p->use_overlay ? -1 : x, p->use_overlay ? -1 : y,
                                       &under, &pixel, &r, &g, &b);
    if (result == 1) {
        // Exclusive-or with under ^ pixel turns the pixel under the press into the wanted one and
        // back again. With under = 5 and pixel = 3 the foreground is 6: 5 ^ 6 = 3 when drawn, 3 ^
        // 6 = 5 when erased.
        XSetForeground(d, p->band_gc, under.pixel ^ pixel);
    } else if (result == 2 && p->cell_flag) {
        // Here the foreground pixel stays as it is and its colour cell is changed instead, so the
        // pixel number is first read back from the graphics context.
        XGCValues v;
        XGetGCValues(d, p->band_gc, GCForeground, &v);
        XColor c{};
        c.pixel = v.foreground;
        // X colour components have 16 bits: 0 to 1 is spread over 0 to 65535 and truncated, so 0.5
        // becomes 32767.
        c.red = static_cast<unsigned short>(r * 65535);
        c.green = static_cast<unsigned short>(g * 65535);
        c.blue = static_cast<unsigned short>(b * 65535);
        // XStoreColor changes just the components flagged here.
        c.flags = DoRed | DoGreen | DoBlue;
        XStoreColor(d, p->overlay_colormap, &c);
        XInstallColormap(d, p->overlay_colormap);
    }
}

/* ---- Zooming -------------------------------------------------------------- */

void start_zoom(Widget w, int state, bool announce)
{
    // Sets up a zoom and leaves the steps to ruvdraw_interaction_work, which runs while the button
    // is held, with or without pointer motion. With announce set, the zoom3 callback first gets a
    // START.
    RuvDrawPart *p = ruvdraw_part(w);
    p->state = state;
    set_cursor(w, C_ZOOM);
    if (announce)
        call(w, p->zoom3_callback, RUVDRAW_START, nullptr);
    identity(p->matrix);
    RuvDrawAddWorkFunction(w, ruvdraw_interaction_work, 1);
}

// The callback data's matrix stays all zeros here, not the identity that call and locator supply.
void popup(Widget w, XEvent *e)
{
    RuvDrawPart *p = ruvdraw_part(w);
    RuvDrawCallbackData data{};
    data.reason = RUVDRAW_STEP;
    data.event = e;
    data.iwkid = p->iwkid;
    XtCallCallbackList(w, p->popup_callback, &data);
}

/* Ends a 3-D gesture with reason 44 to the callback of its state. */
void end_gesture(Widget w, XEvent *e)
{
    RuvDrawPart *p = ruvdraw_part(w);
    if (p->state == RUVDRAW_ROTATING)
        call(w, p->rot3_callback, RUVDRAW_END, e);
    else if (p->state == RUVDRAW_PANNING)
        call(w, p->pan3_callback, RUVDRAW_END, e);
    else if (p->state == RUVDRAW_ZOOM_IN || p->state == RUVDRAW_ZOOM_OUT)
        call(w, p->zoom3_callback, RUVDRAW_END, e);
    // A state without a branch above, such as spinning, also ends here, but no callback hears of
    // it.
    p->state = RUVDRAW_IDLE;
    mode_cursor(w);
}

// Both coordinates are divided by the width, so one unit is equally long in x and y. In a 400 x
// 200 window, pixel (100, 50) gives (0.25, 0.875), and the bottom edge lies at 0.5, not 0.
void locator(Widget w, int reason, XEvent *e, int x, int y)
{
    RuvDrawPart *p = ruvdraw_part(w);
    RuvDrawCallbackData data{};
    data.reason = reason;
    data.event = e;
    data.iwkid = p->iwkid;
    ruv_locator_point(x, y, w->core.width, &data.x, &data.y);
    identity(data.matrix);
    XtCallCallbackList(w, p->locator_callback, &data);
}

/* ---- Press, motion, release ----------------------------------------------- */

void press(Widget w, XEvent *e)
{
    RuvDrawPart *p = ruvdraw_part(w);
    // A press stops a running spin or zoom before anything else is decided; the branches that
    // start a zoom add the work function again.
    if (p->state == RUVDRAW_SPINNING || p->state == RUVDRAW_ZOOM_IN ||
        p->state == RUVDRAW_ZOOM_OUT)
        RuvDrawRemoveWorkFunction(w, ruvdraw_interaction_work);
    // Lock keys and held buttons are masked out so that they do not disturb the exact comparisons
    // below. Control is kept, so that Control with a button matches none of the plain or
    // Shift/Meta gestures.
    unsigned m = e->xbutton.state & (SHIFT | MOD1 | ControlMask);
    unsigned b = e->xbutton.button;
    int x, y;
    point_of(e, &x, &y);
    bool shift_or_meta = m == SHIFT || m == MOD1;
    switch (p->event_mode) {
    case RUVDRAW_VIEW3:
        if (m == 0 && b == 1) {
            p->state = RUVDRAW_ROTATING;
            p->last_x = x;
            p->last_y = y;
            // Clears the increment of an earlier gesture: a release without motion in between must
            // find the identity, or it would send that old rotation and perhaps start a spin.
            identity(p->matrix);
            set_cursor(w, C_EXCHANGE);
            call(w, p->rot3_callback, RUVDRAW_START, e);
        } else if (shift_or_meta && b == 1) {
            p->state = RUVDRAW_PANNING;
            p->last_x = x;
            p->last_y = y;
            identity(p->matrix);
            set_cursor(w, C_FLEUR);
            call(w, p->pan3_callback, RUVDRAW_START, e);
        } else if ((m == 0 || shift_or_meta) && b == 2) {
            p->state = m == 0 ? RUVDRAW_ZOOM_IN : RUVDRAW_ZOOM_OUT;
            set_cursor(w, C_ZOOM);
            call(w, p->zoom3_callback, RUVDRAW_START, e);
            identity(p->matrix);
            // The steps come from the work function, which asks the server for the buttons and
            // modifiers itself; motion events play no part in a zoom.
            RuvDrawAddWorkFunction(w, ruvdraw_interaction_work, 1);
        } else if (m == 0 && b == 3) {
            popup(w, e);
        } else if (m == MOD1) {
            // Reached by the space mouse's synthesized press, whose button is 0 and whose state is
            // Mod1 alone, so it passes by the tests for buttons 1 to 3.
            p->state = RUVDRAW_SPACEMOUSE;
            set_cursor(w, C_EXCHANGE);
            call(w, p->spacemouse3_callback, RUVDRAW_START, e);
        } else {
            end_gesture(w, e);
        }
        break;
    case RUVDRAW_VIEW2:
        if ((m == 0 || shift_or_meta) && b == 1) {
            // Unlike the 3-D pan, the 2-D pan sends no START, and its release no END; the pan2
            // callback sees steps only.
            p->state = RUVDRAW_PANNING;
            p->last_x = x;
            p->last_y = y;
            set_cursor(w, C_FLEUR);
            identity(p->matrix);
        } else if ((m == 0 || shift_or_meta) && b == 2) {
            start_zoom(w, m == 0 ? RUVDRAW_ZOOM_IN : RUVDRAW_ZOOM_OUT, false);
        } else if (m == 0 && b == 3) {
            popup(w, e);
        } else {
            p->state = RUVDRAW_IDLE;
            mode_cursor(w);
        }
        break;
    case RUVDRAW_LINE:
        if (m == 0 && b == 1) {
            p->state = RUVDRAW_LINING;
            // Anchor and last point start out equal, which tells the band functions that nothing
            // has been drawn yet.
            p->last_x = p->anchor_x = x;
            p->last_y = p->anchor_y = y;
            set_cursor(w, C_ARROW);
            prepare_band(w, x, y);
        } else if (m == 0 && b == 3) {
            popup(w, e);
        } else {
            // The band has to be erased while the state is still LINING, since ruvdraw_erase_band
            // draws nothing in another state.
            if (p->state == RUVDRAW_LINING)
                ruvdraw_erase_band(w);
            p->state = RUVDRAW_IDLE;
            mode_cursor(w);
        }
        break;
    case RUVDRAW_RECT:
        if ((m == 0 || shift_or_meta) && b == 1) {
            // The modifier is remembered from the press because the user may let go of the key
            // before the button; release combines both moments.
            p->rect_modifier = shift_or_meta;
            p->state = RUVDRAW_BOXING;
            p->last_x = p->anchor_x = x;
            p->last_y = p->anchor_y = y;
            set_cursor(w, C_TOP_RIGHT);
            prepare_band(w, x, y);
        } else if (m == 0 && b == 3) {
            // This test comes before the zoom branch, so pressing button 2 during a drag gives up
            // the rectangle instead of starting a zoom.
            popup(w, e);
        } else if (p->state == RUVDRAW_BOXING) {
            ruvdraw_erase_band(w);
            p->state = RUVDRAW_IDLE;
            mode_cursor(w);
        } else if ((m == 0 || shift_or_meta) && b == 2) {
            // START goes out for a 3-D view only, to match the END that release sends under the
            // same condition.
            start_zoom(w, m == 0 ? RUVDRAW_ZOOM_IN : RUVDRAW_ZOOM_OUT, p->dimension == 3);
        } else {
            p->state = RUVDRAW_IDLE;
            mode_cursor(w);
        }
        break;
    case RUVDRAW_LOCATOR:
    case RUVDRAW_LOCATOR2:
        if (m == 0 && b == 1) {
            p->state = RUVDRAW_IDLE;
            p->last_x = x;
            p->last_y = y;
            locator(w, RUVDRAW_STEP, e, x, y);
        } else if (m == 0 && b == 3) {
            popup(w, e);
        } else {
            p->state = RUVDRAW_IDLE;
            mode_cursor(w);
        }
        break;
    default:
        if (m == 0 && b == 3)
            popup(w, e);
        break;
    }
}

void motion(Widget w, XEvent *e)
{
    RuvDrawPart *p = ruvdraw_part(w);
    /* Only the newest queued motion of the window counts. */
    XEvent newer;
    // The caller's event is overwritten, so the callbacks get the newest position, and the button
    // state tested below is the newest one too.
    while (XCheckTypedWindowEvent(XtDisplay(w), XtWindow(w), MotionNotify, &newer))
        e->xmotion = newer.xmotion;
    unsigned m = e->xmotion.state & (SHIFT | MOD1 | ControlMask | B1 | B2 | Button3Mask);
    int x, y;
    point_of(e, &x, &y);
    switch (p->event_mode) {
    case RUVDRAW_VIEW3:
        if (m == B1 && p->state == RUVDRAW_ROTATING) {
            rotate_to(w, x, y);
            // Moves too small to turn the view are not reported, which includes the first one
            // after a lost last point.
            if (!ruv_is_identity(p->matrix))
                call(w, p->rot3_callback, RUVDRAW_STEP, e, p->matrix);
        } else if ((m == (B1 | MOD1) || m == (B1 | SHIFT)) && p->state == RUVDRAW_PANNING) {
            pan_to(w, x, y);
            call(w, p->pan3_callback, RUVDRAW_STEP, e, p->matrix);
        } else if (m == MOD1) {
            // The increment here was put in place by apply_increment; the pointer position is not
            // used.
            if (!ruv_is_identity(p->matrix))
                call(w, p->spacemouse3_callback, RUVDRAW_STEP, e, p->matrix);
        } else {
            // Buttons or modifiers no longer fit the gesture. Forgetting the last point makes a
            // resumed drag begin where the pointer is then, instead of jumping over the distance
            // in between.
            p->last_x = p->last_y = RUV_NO_POINT;
        }
        break;
    case RUVDRAW_VIEW2:
        if ((m == B1 || m == (B1 | SHIFT) || m == (B1 | MOD1)) && p->state == RUVDRAW_PANNING) {
            pan_to(w, x, y);
            call(w, p->pan2_callback, RUVDRAW_STEP, e, p->matrix);
        } else {
            p->last_x = p->last_y = RUV_NO_POINT;
        }
        break;
    case RUVDRAW_LOCATOR:
    case RUVDRAW_LOCATOR2:
        // Buttons are not looked at: pointer motion in a locator mode is reported as a drag
        // whether or not one is held.
        p->state = RUVDRAW_IDLE;
        p->last_x = x;
        p->last_y = y;
        locator(w, RUVDRAW_DRAG, e, x, y);
        break;
    case RUVDRAW_LINE:
        if (m == B1 && p->state == RUVDRAW_LINING)
            move_band(w, x, y);
        else
            p->state = RUVDRAW_IDLE;
        break;
    case RUVDRAW_RECT:
        if ((m == B1 || m == (B1 | MOD1) || m == (B1 | SHIFT)) && p->state == RUVDRAW_BOXING)
            move_band(w, x, y);
        else
            p->state = RUVDRAW_IDLE;
        break;
    default:
        break;
    }
}

/* Line and rectangle ends, normalised over the height. */
void band_data(Widget w, RuvDrawCallbackData *data)
{
    // Reads anchor and last point, so it has to run before ruvdraw_erase_band resets the anchor.
    // In a 400 x 200 window, pixel (100, 50) becomes (0.25, 0.75).
    RuvDrawPart *p = ruvdraw_part(w);
    ruv_line_point(p->anchor_x, p->anchor_y, w->core.width, w->core.height, &data->x1, &data->y1);
    ruv_line_point(p->last_x, p->last_y, w->core.width, w->core.height, &data->x2, &data->y2);
}

// X reports the state as it was just before the event, so the button being released is still in
// the mask: a plain release of button 1 has m equal to B1, not 0.
void release(Widget w, XEvent *e)
{
    RuvDrawPart *p = ruvdraw_part(w);
    unsigned m = e->xbutton.state & (SHIFT | MOD1 | ControlMask | B1 | B2 | Button3Mask);
    unsigned b = e->xbutton.button;
    switch (p->event_mode) {
    case RUVDRAW_VIEW3:
        if (m == B1 && b == 1) {
            if (ruv_is_identity(p->matrix)) {
                p->state = RUVDRAW_IDLE;
            } else {
                float last[16];
                std::memcpy(last, p->matrix, sizeof last);
                // The last increment is sent once more; in spin mode it then stays in p->matrix
                // for the work function to repeat.
                call(w, p->rot3_callback, RUVDRAW_STEP, e, last);
                p->state = p->spin_mode == 1 ? RUVDRAW_SPINNING : RUVDRAW_IDLE;
                // Added without spin mode as well; the state is then idle and the function reports
                // itself done at its next call.
                RuvDrawAddWorkFunction(w, ruvdraw_interaction_work, 1);
            }
            mode_cursor(w);
            // END marks the end of the drag, not of the rotation: a spinning widget goes on
            // sending steps after it.
            call(w, p->rot3_callback, RUVDRAW_END, e);
        } else if ((m == (B1 | MOD1) || m == (B1 | SHIFT)) && b == 1) {
            mode_cursor(w);
            p->state = RUVDRAW_IDLE;
            call(w, p->pan3_callback, RUVDRAW_END, e);
        } else if (b == 2 && (m == B2 || m == (B2 | MOD1) || m == (B2 | SHIFT))) {
            mode_cursor(w);
            // Going idle is what stops the zoom: the work function sees the state at its next call
            // and returns 1.
            p->state = RUVDRAW_IDLE;
            call(w, p->zoom3_callback, RUVDRAW_END, e);
        } else if (m == MOD1) {
            call(w, p->spacemouse3_callback, RUVDRAW_END, e);
            set_cursor(w, RUVDRAW_VIEW3);
        } else {
            end_gesture(w, e);
        }
        break;
    case RUVDRAW_VIEW2:
        mode_cursor(w);
        p->state = RUVDRAW_IDLE;
        break;
    case RUVDRAW_LOCATOR:
    case RUVDRAW_LOCATOR2:
        p->state = RUVDRAW_IDLE;
        // Reports the last point stored by a press or motion, not the position in the release
        // event.
        locator(w, RUVDRAW_END, e, p->last_x, p->last_y);
        break;
    case RUVDRAW_LINE:
        if (p->state == RUVDRAW_LINING) {
            // For a line, a difference in one direction is enough, whereas the rectangle below
            // needs both. This and band_data come before the erasure, which resets the anchor.
            bool moved = p->last_x != p->anchor_x || p->last_y != p->anchor_y;
            RuvDrawCallbackData data{};
            if (m == B1 && b == 1 && moved)
                band_data(w, &data);
            ruvdraw_erase_band(w);
            if (m == B1 && b == 1 && moved) {
                data.reason = RUVDRAW_STEP;
                data.event = e;
                data.iwkid = p->iwkid;
                identity(data.matrix);
                XtCallCallbackList(w, p->line_callback, &data);
            }
        }
        mode_cursor(w);
        p->state = RUVDRAW_IDLE;
        break;
    case RUVDRAW_RECT:
        if (b == 1 && (m == B1 || m == (B1 | MOD1) || m == (B1 | SHIFT)) &&
            p->state == RUVDRAW_BOXING) {
            /* A rectangle without width or height is no rectangle. */
            bool spans = p->last_x != p->anchor_x && p->last_y != p->anchor_y;
            RuvDrawCallbackData data{};
            band_data(w, &data);
            ruvdraw_erase_band(w);
            if (spans) {
                data.reason = RUVDRAW_STEP;
                data.event = e;
                data.iwkid = p->iwkid;
                // Shift or Meta counts if it was held at the press or at the release.
                data.modifier = p->rect_modifier || (m & (MOD1 | SHIFT)) != 0;
                identity(data.matrix);
                XtCallCallbackList(w, p->rect_callback, &data);
            }
        } else if (b == 2 && (m == B2 || m == (B2 | MOD1) || m == (B2 | SHIFT))) {
            if (p->dimension == 3)
                call(w, p->zoom3_callback, RUVDRAW_END, e);
        } else if (p->state == RUVDRAW_BOXING) {
            ruvdraw_erase_band(w);
        }
        mode_cursor(w);
        p->state = RUVDRAW_IDLE;
        break;
    default:
        break;
    }
}

/* ---- Space mouse ---------------------------------------------------------- */

XEvent synthesized(Widget w, int type)
{
    // Zeroing leaves button 0 and position (0, 0). With Mod1 as the whole state, press, motion and
    // release take their space-mouse branches in the 3-D view mode.
    XEvent e{};
    e.type = type;
    e.xany.display = XtDisplay(w);
    e.xany.window = XtWindow(w);
    if (type == MotionNotify)
        e.xmotion.state = MOD1;
    else
        e.xbutton.state = MOD1;
    return e;
}

void apply_increment(void *closure, const float m[16])
{
    Widget w = static_cast<Widget>(closure);
    // The matrix must be in the widget before motion runs, because the space-mouse branch there
    // sends p->matrix and computes nothing itself.
    std::memcpy(ruvdraw_part(w)->matrix, m, sizeof(float) * 16);
    XEvent e = synthesized(w, MotionNotify);
    motion(w, &e);
}

}  // namespace

void RuvDrawInputAction(Widget w, XEvent *event, String *, Cardinal *)
{
    switch (event->type) {
    case ButtonPress:
        press(w, event);
        break;
    case ButtonRelease:
        release(w, event);
        break;
    case MotionNotify:
        motion(w, event);
        break;
    default:
        break;
    }
}

// Removes a drawn band by drawing it a second time, then drops the anchor. Callers must still have
// the drawing state set and must have read the points they need. A repeated call draws nothing,
// since has_points then fails.
void ruvdraw_erase_band(Widget w)
{
    RuvDrawPart *p = ruvdraw_part(w);
    bool drawing = (p->event_mode == RUVDRAW_LINE && p->state == RUVDRAW_LINING) ||
                   (p->event_mode == RUVDRAW_RECT && p->state == RUVDRAW_BOXING);
    if (drawing && has_points(p) && (p->last_x != p->anchor_x || p->last_y != p->anchor_y))
        draw_band(w, p->last_x, p->last_y);
    mode_cursor(w);
    p->anchor_x = p->anchor_y = RUV_NO_POINT;
}

// Does one step of a spin or zoom per call. A return of 1 ends the work; 0 keeps it scheduled.
int ruvdraw_interaction_work(Widget w, int first)
{
    RuvDrawPart *p = ruvdraw_part(w);
    if (p->state == RUVDRAW_SPINNING) {
        // Repeats the increment left by the release; nothing here ends the spin, which lasts until
        // the state changes, for example by a press.
        call(w, p->rot3_callback, RUVDRAW_STEP, nullptr, p->matrix);
        return 0;
    }
    if (p->state != RUVDRAW_ZOOM_IN && p->state != RUVDRAW_ZOOM_OUT)
        return 1;
    Window root, child;
    int rx, ry, wx, wy;
    // The pointer is queried afresh because a held button produces no events. Button 2 alone zooms
    // in, with either Shift or Meta out; with both, or with the button up, the zoom ends.
    unsigned mask = 0;
    XQueryPointer(XtDisplay(w), XtWindow(w), &root, &child, &rx, &ry, &wx, &wy, &mask);
    unsigned held = mask & (B2 | MOD1 | SHIFT);
    bool in = held == B2, out = held == (B2 | MOD1) || held == (B2 | SHIFT);
    if (!in && !out) {
        p->state = RUVDRAW_IDLE;
        RuvDrawRemoveWorkFunction(w, ruvdraw_interaction_work);
        return 0;
    }
    // The modifier changed while the button was held. Zooming in with Shift now down gives in =
    // false against a state of ZOOM_IN, so the state turns to ZOOM_OUT; this call sends no step.
    if (in != (p->state == RUVDRAW_ZOOM_IN)) {
        p->state = in ? RUVDRAW_ZOOM_IN : RUVDRAW_ZOOM_OUT;
        RuvDrawAddWorkFunction(w, ruvdraw_interaction_work, 1);
        return 0;
    }
    ruv_zoom_matrix(p->matrix, ruvdraw_zoom_step(&p->zoom, in, first));
    // Stays null in the other event modes, where the step is computed but not sent.
    XtCallbackList list = nullptr;
    if (p->event_mode == RUVDRAW_VIEW3)
        list = p->zoom3_callback;
    else if (p->event_mode == RUVDRAW_VIEW2)
        list = p->zoom2_callback;
    else if (p->event_mode == RUVDRAW_RECT)
        list = p->dimension == 3 ? p->zoom3_callback : p->zoom2_callback;
    if (list)
        call(w, list, RUVDRAW_STEP, nullptr, p->matrix);
    return 0;
}

// The device is taken when the widget gains the focus and given back when it loses it, so its
// events go to the focused widget's window.
void ruvdraw_spacemouse_focus(Widget w, XtPointer, XEvent *event, Boolean *)
{
    Display *d = XtDisplay(w);
    if (event->type == FocusIn) {
        if (!ruv_spacemouse->init(d, XtWindow(w)))
            std::fputs("No driver is running.\n", stderr);
    } else if (event->type == FocusOut) {
        ruv_spacemouse->close(d);
    }
}

void ruvdraw_spacemouse_message(Widget w, XtPointer, XEvent *event, Boolean *)
{
    if (event->type != ClientMessage)
        return;
    Display *d = XtDisplay(w);
    double values[6];
    int button = 0;
    int kind = ruv_spacemouse->translate(d, event, values, &button);
    if (kind == RUV_SM_PRESS && (button == 10 || button == 11)) {
        // Either button toggles the mode. Switching on sends a START through press and switching
        // off an END through release; the motions in between are the steps of one long gesture.
        // The flag is shared, so it holds for other widgets of the process too.
        spacemouse_mode = !spacemouse_mode;
        if (spacemouse_mode) {
            XEvent e = synthesized(w, ButtonPress);
            press(w, &e);
        } else {
            // motion's space-mouse branch sends whatever increment the widget holds, so the last
            // one is replaced by the identity, which that branch skips.
            identity(ruvdraw_part(w)->matrix);
            XEvent e = synthesized(w, ButtonRelease);
            release(w, &e);
        }
    } else if (kind == RUV_SM_MOTION) {
        if (spacemouse_mode) {
            // Motion still queued is dropped, so the view does not lag behind the device; the
            // message already in hand supplies the increment.
            ruv_spacemouse->remove_motion(d);
            float m[16];
            ruv_spacemouse_matrix(m, values);
            apply_increment(w, m);
        } else {
            // Outside the mode a burst is a gesture of its own: START, the thinned increments as
            // steps, then END.
            XEvent e = synthesized(w, ButtonPress);
            press(w, &e);
            ruv_spacemouse_burst(d, values, apply_increment, w);
            XEvent r = synthesized(w, ButtonRelease);
            release(w, &r);
        }
    }
}
