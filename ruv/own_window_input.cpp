/*
 * The input loop of Ruv's own windows: event modes with their cursors,
 * 3-D rotation with spinning, panning and zooming, 2-D panning and
 * zooming, locator picks, rubber-band lines and rectangles, and lines of
 * text from standard input.  A caller asks xwin_await_event for the next
 * event and reads its result with a getter.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "ruv/drivers/xdrivers.h"
#include "ruv/RuvDrawP.h"
#include "ruv/ruvdraw.h"

namespace {

// One byte of TEXT_MAX is kept for the closing zero, so a single read takes at most 255 bytes.
enum { CURSORS = 15, TEXT_MAX = 256 };
/* Cursors by index; 0..6 are those of the event modes. */
enum {
    // These values index the array that ruv_cursors returns, so they have to keep its order.
    CUR_TOP_LEFT = 7,
    CUR_TOP_RIGHT = 8,
    CUR_BOTTOM_LEFT = 9,
    CUR_BOTTOM_RIGHT = 10,
    CUR_LINE = 11,
    CUR_PAN = 12,
    CUR_ROTATE = 13,
    CUR_ZOOM = 14
};

/* Classes of the last result. */
enum { R_NONE, R_ZOOM_IN, R_ZOOM_OUT, R_ROTATE, R_PAN, R_TEXT, R_LOCATOR, R_LINE, R_RECT };

// What is remembered per workstation, at index ws - 1, from one event to the next.
struct XwinInput {
    int mode;               /* 0..6 */
    // Setting this to -1 forces the next show_cursor to define the cursor, which it skips when the
    // wanted one is already shown.
    int cursor;             /* shown now, -1 none */
    Window window, cursor_window;
    int spinning;
    float spin[16];         /* the last rotation increment */
};

// State shared by all windows, since there is one pointer and one latest result. The getters read
// from here, so a result has to be fetched before the next xwin_await_event replaces it.
struct InputState {
    int px, py, ox, oy;     /* pointer now and before (root pixels) */
    unsigned mask;
    // False makes the next motion the start of a gesture: it supplies the first point of a
    // rotation or pan, or the anchor of a band.
    bool prev_valid;
    bool hold_spin;         /* no spinning while a button is held */
    Window last_window;
    bool zoom_in, zoom_out, line, rect;
    int ax, ay, ex, ey;     /* band anchor and end (window pixels) */
    RuvZoom zoom;
    int result;
    float matrix[16];
    float coords[4];
    char text[TEXT_MAX];
    // Once set, descriptor 0 is no longer watched; at its end it would count as readable for good
    // and keep the loop from sleeping.
    bool stdin_ended;
};

XwinInput inputs[RUV_MAX_WORKSTATIONS];
InputState in;
bool ready = false;
Cursor cursors[CURSORS];
// spin_count is the number of workstations whose spinning flag is set, and both have to change
// together. spin_index is where the next search for a spinning one starts.
int spin_count = 0, spin_index = 0;
GC band_gc = nullptr;

bool valid(int ws)
{
    return ws >= 1 && ws <= RUV_MAX_WORKSTATIONS;
}

// A nonzero entry 2 is the sign that the table is filled, which is why xwin_input_reset clears the
// table.
void make_cursors()
{
    if (!ruv_x.display || cursors[2])
        return;
    const Cursor *all = ruv_cursors(ruv_x.display);
    for (int i = 0; i < CURSORS; i++)
        cursors[i] = all[i];
}

void show_cursor(int ws, int cursor)
{
    if (!valid(ws))
        return;
    // Cursor 0 asks for the cursor of the event mode: in mode 4 it becomes 4. Gestures use this to
    // put back the normal cursor when they end.
    XwinInput &r = inputs[ws - 1];
    if (cursor == 0 && r.mode != 0)
        cursor = r.mode;
    if (r.cursor == cursor || !r.cursor_window || !ruv_x.display || cursor < 0 ||
        cursor >= CURSORS)
        return;
    r.cursor = cursor;
    XDefineCursor(ruv_x.display, r.cursor_window, cursors[cursor]);
}

// The test of the flag makes repeated calls harmless: spin_count goes down once per spin.
void stop_spin(int ws)
{
    if (!valid(ws) || !inputs[ws - 1].spinning)
        return;
    inputs[ws - 1].spinning = 0;
    spin_count--;
}

// Sets up all workstations once, taking over windows that are already open. The callers make sure
// there is a display first, as the setup is not repeated and the cursors need one.
void first_use()
{
    if (ready)
        return;
    ready = true;
    make_cursors();
    for (int ws = 1; ws <= RUV_MAX_WORKSTATIONS; ws++) {
        XwinInput &r = inputs[ws - 1];
        r = XwinInput();
        r.mode = 6;
        r.cursor = -1;
        r.window = ruv_x.windows[ws - 1];
        r.cursor_window = ruv_x.cursor_windows[ws - 1];
        if (r.window)
            show_cursor(ws, 6);
    }
    in.zoom.factor = 1;
}

// Forgets a gesture or band under way without drawing anything. Spinning is left alone, so callers
// that want it ended also call stop_spin.
void reset_state()
{
    in.zoom_in = in.zoom_out = in.line = in.rect = false;
    in.prev_valid = false;
}

int ws_size(int ws, int *w, int *h)
{
    *w = *h = 1;
    // Both sides are raised to at least 1 because callers divide by them.
    int r = wsl_get_size(ws, w, h);
    if (*w < 1) *w = 1;
    if (*h < 1) *h = 1;
    return r;
}

/* ---- Gestures ------------------------------------------------------------ */

void centred(int ws, int rx, int ry, float *cx, float *cy)
{
    // Turns root pixels into -1..1 across the window with y upwards. With the window at x = 100
    // and 400 wide, a pointer at 300 gives 2 * 200 / 400 - 1 = 0. The pointer may lie outside,
    // which gives values beyond that range.
    RuvWorkstation &w = ruv_workstations[ws - 1];
    int width = w.width > 0 ? w.width : 1, height = w.height > 0 ? w.height : 1;
    *cx = 2.0f * (rx - w.x) / width - 1;
    *cy = 1 - 2.0f * (ry - w.y) / height;
}

/* The pointer now and before, centred; without a previous point both are
 * the current one, and the gesture's cursor is shown. */
void pointer_points(int ws, int cursor, float *cx, float *cy, float *ox, float *oy)
{
    centred(ws, in.px, in.py, cx, cy);
    if (in.prev_valid) {
        centred(ws, in.ox, in.oy, ox, oy);
    } else {
        *ox = *cx;
        *oy = *cy;
        show_cursor(ws, cursor);
    }
}

// Makes the rotation from the previous pointer position to the present one. It is kept per
// workstation as well as in the result, because xwin_await_event repeats it while the workstation
// spins.
void rotate(int ws)
{
    float cx, cy, ox, oy;
    pointer_points(ws, CUR_ROTATE, &cx, &cy, &ox, &oy);
    float q[4];
    ruv_trackball(q, ox, oy, cx, cy);
    ruv_quat_to_matrix(inputs[ws - 1].spin, q);
    std::memcpy(in.matrix, inputs[ws - 1].spin, sizeof in.matrix);
    in.result = R_ROTATE;
    in.prev_valid = true;
}

// Like rotate, but the step goes only into the result: a pan does not continue by itself.
void pan(int ws)
{
    float cx, cy, ox, oy;
    pointer_points(ws, CUR_PAN, &cx, &cy, &ox, &oy);
    ruv_pan_matrix(in.matrix, ox, oy, cx, cy);
    in.result = R_PAN;
    in.prev_valid = true;
}

// Direction 1 zooms in, 2 zooms out. in.zoom carries the progress from step to step, so a held
// button goes on from where the last step ended.
void zoom_step(int direction)
{
    ruv_zoom_matrix(in.matrix, xwin_zoom_step(&in.zoom, direction));
    in.result = direction == 1 ? R_ZOOM_IN : R_ZOOM_OUT;
}

/* Starting a zoom: one step into the result. */
void start_zoom(int ws, bool zoom_in)
{
    // The call with -1 goes before the first real step, as it also does when a held zoom ends.
    xwin_zoom_step(&in.zoom, -1);
    zoom_step(zoom_in ? 1 : 2);
    in.prev_valid = false;
    stop_spin(ws);
    // Exactly one of the two flags is set; xwin_await_event goes on with the zoom from them while
    // button 2 is held.
    in.zoom_in = zoom_in;
    in.zoom_out = !zoom_in;
    show_cursor(ws, CUR_ZOOM);
}

void make_band_gc()
{
    if (band_gc || !ruv_x.display)
        return;
    Display *d = ruv_x.display;
    int screen = DefaultScreen(d);
    XColor red{}, exact;
    unsigned long fg = WhitePixel(d, screen);
    // Red is used when the colormap can supply it, otherwise white.
    if (XAllocNamedColor(d, DefaultColormap(d, screen), "red", &red, &exact))
        fg = red.pixel;
    XGCValues v{};
    // With exclusive or, drawing the same band twice restores the pixels: 0x0F with 0xF0 gives
    // 0xFF, and with 0xF0 again 0x0F. The band can thus move without the picture being redrawn.
    v.function = GXxor;
    v.foreground = fg;
    v.background = BlackPixel(d, screen);
    v.line_width = 1;
    band_gc = XCreateGC(d, DefaultRootWindow(d), GCFunction | GCForeground | GCBackground |
                                                     GCLineWidth, &v);
}

void draw_band(Window w, bool rect)
{
    if (rect) {
        // The corner is the smaller of each coordinate pair because XDrawRectangle takes unsigned
        // sizes: anchor 50 and end 20 give x = 20 and width 30.
        int x = in.ax < in.ex ? in.ax : in.ex, y = in.ay < in.ey ? in.ay : in.ey;
        unsigned dw = static_cast<unsigned>(in.ax < in.ex ? in.ex - in.ax : in.ax - in.ex);
        unsigned dh = static_cast<unsigned>(in.ay < in.ey ? in.ey - in.ay : in.ay - in.ey);
        XDrawRectangle(ruv_x.display, w, band_gc, x, y, dw, dh);
    } else {
        XDrawLine(ruv_x.display, w, band_gc, in.ax, in.ay, in.ex, in.ey);
    }
}

// The first call of a band only sets its anchor; later ones move its end. x and y are window
// pixels, and coords holds the anchor in 0 and 1 and the end in 2 and 3.
void band_to(int ws, int x, int y, bool rect)
{
    make_band_gc();
    Window w = ruv_x.windows[ws - 1];
    int width, height;
    ws_size(ws, &width, &height);
    if (!in.prev_valid) {
        in.ax = in.ex = x;
        in.ay = in.ey = y;
        ruv_line_point(x, y, width, height, &in.coords[0], &in.coords[1]);
        in.coords[2] = in.coords[0];
        in.coords[3] = in.coords[1];
        in.prev_valid = true;
        show_cursor(ws, rect ? CUR_BOTTOM_RIGHT : CUR_LINE);
        return;
    }
    // An unmoved end needs no drawing, which also spares flicker while xwin_await_event polls the
    // pointer.
    if (x == in.ex && y == in.ey)
        return;
    // This has to come before in.ex and in.ey change, since the old band is taken off by drawing
    // it over the same pixels.
    if (band_gc && w)
        draw_band(w, rect);
    in.ex = x;
    in.ey = y;
    ruv_line_point(x, y, width, height, &in.coords[2], &in.coords[3]);
    if (band_gc && w)
        draw_band(w, rect);
    if (rect) {
        // Window y grows downwards, so a smaller y means the top. From anchor (50, 50) to end (20,
        // 80) the cursor is that of the bottom left corner.
        bool left = in.ex < in.ax, top = in.ey < in.ay;
        show_cursor(ws, top ? (left ? CUR_TOP_LEFT : CUR_TOP_RIGHT)
                            : (left ? CUR_BOTTOM_LEFT : CUR_BOTTOM_RIGHT));
    }
}

/* A finished line or rectangle: the window redrawn without the band.  A
 * rectangle without width or height is no rectangle. */
bool end_band(int ws, bool rect)
{
    RuvControlTable *t = ruv_workstations[ws - 1].controls;
    if (ruv_x.display && ruv_x.windows[ws - 1])
        XClearWindow(ruv_x.display, ruv_x.windows[ws - 1]);
    if (t && t->expose)
        t->expose(ws, 0, 0, 0, 0);
    show_cursor(ws, 0);
    in.prev_valid = false;
    // Read before the flags are cleared: without a band under way the window is redrawn but there
    // is no result.
    bool had = rect ? in.rect : in.line;
    in.line = in.rect = false;
    if (!had)
        return false;
    if (rect && (in.ex == in.ax || in.ey == in.ay))
        return false;
    in.result = rect ? R_RECT : R_LINE;
    return true;
}

const unsigned B1 = Button1Mask, B2 = Button2Mask, M1 = Mod1Mask;

/* One X event: true with *code set when it makes a result. */
bool handle(XEvent *e, int *ws_out, int *code)
{
    // Exposures and geometry changes are served here first and make no result for the caller.
    if (xwin_serve_event(e))
        return false;
    Window w = e->xany.window;
    int ws = ruv_window_to_wsid(w);
    if (ws < 0)
        return false;
    XwinInput &r = inputs[ws - 1];
    // Later turns of the loop have no event to go by; they find the workstation of a held zoom, a
    // band or typed text through this window.
    in.last_window = w;
    *ws_out = ws;
    int m = r.mode;
    if (e->type == ButtonPress) {
        unsigned mods = e->xbutton.state & (ShiftMask | ControlMask | Mod1Mask);
        unsigned b = e->xbutton.button;
        int width, height;
        ws_size(ws, &width, &height);
        // In mode 2 a press of any button is a pick. The y axis is turned upwards: y = 50 in a
        // window 200 high gives 0.75.
        if (m == 2) {
            in.coords[0] = static_cast<float>(e->xbutton.x) / width;
            in.coords[1] = 1 - static_cast<float>(e->xbutton.y) / height;
            in.result = R_LOCATOR;
            *code = XWIN_LOCATOR;
            return true;
        }
        if (m == 3 || m == 4) {
            bool rect = m == 4;
            // A plain press of button 1 only shows the cursor; the anchor is set by the first
            // motion, in band_to.
            if (b == 1 && mods == 0 && !(rect ? in.rect : in.line)) {
                show_cursor(ws, rect ? CUR_BOTTOM_RIGHT : CUR_LINE);
                return false;
            }
            // Any press while the band is under way finishes it. If end_band finds no usable
            // rectangle, the state is reset below.
            if (rect ? in.rect : in.line) {
                if (end_band(ws, rect)) {
                    *code = rect ? XWIN_RECT : XWIN_LINE;
                    return true;
                }
            }
        } else if (m == 0 || m == 1) {
            // Button 2 zooms in, with Mod1 it zooms out, and the press itself already gives the
            // first step.
            if (b == 2 && (mods == 0 || mods == M1)) {
                start_zoom(ws, mods == 0);
                *code = m == 1 ? XWIN_ZOOM2 : XWIN_ZOOM3;
                return true;
            }
            // Button 1 gives no result yet; rotation or panning begins with the first motion.
            if (b == 1 && mods == 0)
                show_cursor(ws, m == 1 ? CUR_PAN : CUR_ROTATE);
            else if (b == 1 && mods == M1)
                show_cursor(ws, CUR_PAN);
            else {
                xwin_zoom_step(&in.zoom, -1);
                show_cursor(ws, 0);
            }
        }
        // A press without a result starts from a clean state and stops a spin, so a click halts a
        // turning picture.
        reset_state();
        stop_spin(ws);
        return false;
    }
    if (e->type == ButtonRelease) {
        if (in.line || in.rect) {
            // Kept in a local because end_band clears both flags.
            bool rect = in.rect;
            if (end_band(ws, rect)) {
                *code = rect ? XWIN_RECT : XWIN_LINE;
                return true;
            }
            return false;
        }
        // Spinning is not stopped here: a picture rotated with button 1 goes on turning after the
        // release.
        reset_state();
        show_cursor(ws, 0);
        return false;
    }
    if (e->type == MotionNotify) {
        /* Queued motions are dropped; the newest one's point and buttons
         * stand for them all.  The buttons are those held at the motion,
         * not when the loop last asked: the press may still have been
         * queued behind the query. */
        XEvent newer;
        while (XCheckTypedWindowEvent(ruv_x.display, w, MotionNotify, &newer))
            e->xmotion = newer.xmotion;
        in.mask = e->xmotion.state;
        // Only these three bits decide the gesture, so Shift, Control or a lock key held at the
        // same time makes no difference.
        unsigned mask = in.mask & (B1 | B2 | M1);
        if (m == 0 || m == 1) {
            if (m == 0 && mask == B1) {
                rotate(ws);
                // The count rises only when the flag was clear, as many motions belong to one
                // rotation.
                if (!r.spinning) {
                    r.spinning = 1;
                    spin_count++;
                }
                *code = XWIN_ROTATE3;
                return true;
            }
            // In mode 0 panning needs Mod1 with button 1, because button 1 alone rotates; in mode
            // 1 it works with or without Mod1.
            if ((m == 0 && mask == (B1 | M1)) || (m == 1 && (mask == B1 || mask == (B1 | M1)))) {
                pan(ws);
                stop_spin(ws);
                *code = m == 1 ? XWIN_PAN2 : XWIN_PAN3;
                return true;
            }
            if (mask == B2 || mask == (B2 | M1)) {
                if (!in.zoom_in && !in.zoom_out)
                    start_zoom(ws, mask == B2);
                else
                    zoom_step(mask == B2 ? 1 : 2);
                *code = m == 1 ? XWIN_ZOOM2 : XWIN_ZOOM3;
                return true;
            }
            // With nothing held only the gesture is closed and a spin goes on. Any other
            // combination, such as buttons 1 and 2 together, also ends spin and zoom.
            if (mask == 0) {
                in.prev_valid = false;
            } else {
                stop_spin(ws);
                in.zoom_in = in.zoom_out = false;
            }
            show_cursor(ws, 0);
            return false;
        }
        if ((m == 3 || m == 4) && mask == B1) {
            bool rect = m == 4;
            band_to(ws, e->xmotion.x, e->xmotion.y, rect);
            if (rect)
                in.rect = true;
            else
                in.line = true;
            // Every motion reports the band as it stands, so the caller can follow it; the release
            // reports it once more as finished.
            in.result = rect ? R_RECT : R_LINE;
            *code = rect ? XWIN_RECT : XWIN_LINE;
            return true;
        }
        if (m == 2 || m == 5 || m == 6)
            stop_spin(ws);
    }
    return false;
}

// Gives -1 when the window has been closed since or none was used yet.
int workstation_of(Window w)
{
    int ws = ruv_window_to_wsid(w);
    return ws;
}

}  // namespace

// Brings the input state in line with ruv_x after a window was made or destroyed; the table entry
// tells which. A new window starts in mode 6 without spinning.
void xwin_init_input(int ws)
{
    if (!valid(ws))
        return;
    if (!ready) {
        if (!ruv_x.display)
            return;
        first_use();
    }
    XwinInput &r = inputs[ws - 1];
    if (ruv_x.windows[ws - 1]) {
        r.window = ruv_x.windows[ws - 1];
        r.cursor_window = ruv_x.cursor_windows[ws - 1];
        r.mode = 6;
        r.cursor = -1;
        show_cursor(ws, 6);
        if (r.spinning)
            stop_spin(ws);
    } else if (r.window) {
        // Stopped before the entry is emptied, so that spin_count does not go on counting a
        // workstation without a window.
        stop_spin(ws);
        r.window = r.cursor_window = None;
        r.mode = 6;
        r.cursor = -1;
    }
}

void PSetEventMode(int ws, int mode)
{
    if (!ruv_x.display)
        return;
    first_use();
    if (!valid(ws))
        return;
    // Modes 1000 and 1001 are switches for all workstations: they turn hold_spin on and off and
    // leave the event mode as it is.
    if (mode == 1000) {
        in.hold_spin = true;
        return;
    }
    if (mode == 1001) {
        in.hold_spin = false;
        return;
    }
    if (mode < 0 || mode > 6) {
        std::fprintf(stderr, "PSetEventMode: unrecognized mode: %d\n", mode);
        return;
    }
    XwinInput &r = inputs[ws - 1];
    // Asking for the mode already set changes nothing, so a spin continues. Mode 6 is the
    // exception: it stops the spin and defines the cursor again.
    if (mode == r.mode && mode != 6)
        return;
    stop_spin(ws);
    r.mode = mode;
    r.cursor = -1;
    show_cursor(ws, mode);
}

// Blocks until there is a result and returns its code, also stored through the pointers that are
// not null. Each turn tries a held zoom, then a spin, then a band under way, and only then waits
// for input. Under Xt or without a display it returns 0 at once.
int xwin_await_event(int *ws_out, int *code_out)
{
    int ws = 0, code = 0;
    if (xwin_refused_under_xt("PRead") || !ruv_x.display) {
        if (ws_out) *ws_out = 0;
        if (code_out) *code_out = 0;
        return 0;
    }
    first_use();
    Display *d = ruv_x.display;
    for (;;) {
        Window root, child;
        int wx, wy;
        unsigned mask = 0;
        // The last position is saved before the new one is asked; rotate and pan take their step
        // from this pair, not from the coordinates in the motion event.
        in.ox = in.px;
        in.oy = in.py;
        XQueryPointer(d, DefaultRootWindow(d), &root, &child, &in.px, &in.py, &wx, &wy, &mask);
        in.mask = mask;
        // n tells whether an event or typed text is waiting, found without blocking. Spinning and
        // band tracking give way to such input.
        int n = XPending(d) ? 1 : 0;
        if (!n) {
            fd_set set;
            FD_ZERO(&set);
            if (!in.stdin_ended)
                FD_SET(0, &set);
            FD_SET(ruv_x.fd, &set);
            timeval zero = {0, 0};
            n = select(ruv_x.fd + 1, &set, nullptr, nullptr, &zero);
            if (n < 0)
                n = 0;
        }
        int last_ws = workstation_of(in.last_window);
        unsigned b = mask & (B1 | B2 | M1);
        /* A zoom goes on while button 2 is held. */
        if ((in.zoom_in || in.zoom_out) && last_ws > 0) {
            int m = inputs[last_ws - 1].mode;
            // Pressing or releasing Mod1 while button 2 is held reverses the zoom, which then
            // starts anew. As long as the button is held, each call returns a further step without
            // any motion.
            bool want_in = b == B2, want_out = b == (B2 | M1);
            if (want_in || want_out) {
                if (want_in != in.zoom_in) {
                    start_zoom(last_ws, want_in);
                } else {
                    zoom_step(want_in ? 1 : 2);
                }
                ws = last_ws;
                code = m == 1 ? XWIN_ZOOM2 : XWIN_ZOOM3;
                break;
            }
            // Button 2 is no longer held, or is combined with another: the zoom ends and the
            // mode's cursor comes back.
            xwin_zoom_step(&in.zoom, -1);
            in.zoom_in = in.zoom_out = false;
            show_cursor(last_ws, 0);
        }
        // While nothing is waiting, each call returns the last rotation step again, which keeps
        // the picture turning. A held button suspends this only when hold_spin is set.
        if (spin_count > 0 && n == 0 && (!(mask & (B1 | B2)) || !in.hold_spin)) {
            bool found = false;
            for (int k = 0; k < RUV_MAX_WORKSTATIONS && !found; k++) {
                // The search starts after the workstation served last, so several spinning ones
                // take turns: with 2 and 4 spinning, the results alternate between them.
                int i = (spin_index + k) % RUV_MAX_WORKSTATIONS;
                if (!inputs[i].spinning)
                    continue;
                std::memcpy(in.matrix, inputs[i].spin, sizeof in.matrix);
                in.result = R_ROTATE;
                in.last_window = inputs[i].window;
                ws = i + 1;
                spin_index = (i + 1) % RUV_MAX_WORKSTATIONS;
                found = true;
            }
            if (found) {
                code = XWIN_ROTATE3;
                break;
            }
        }
        if ((in.line || in.rect) && (mask & B1) && n == 0 && last_ws > 0) {
            Window r2, c2;
            int rx, ry, x, y;
            unsigned m2;
            // While button 1 is held the band follows the pointer by polling it in window pixels.
            // The loop goes round without returning, and the pause of 10 ms keeps it from taking
            // all the processor time.
            XQueryPointer(d, in.last_window, &r2, &c2, &rx, &ry, &x, &y, &m2);
            band_to(last_ws, x, y, in.rect);
            XFlush(d);
            usleep(10000);
            continue;
        }
        fd_set set;
        FD_ZERO(&set);
        bool watch_stdin = !in.stdin_ended && !XPending(d);
        if (watch_stdin)
            FD_SET(0, &set);
        FD_SET(ruv_x.fd, &set);
        if (!XPending(d)) {
            int r = select(ruv_x.fd + 1, &set, nullptr, nullptr, nullptr);
            // An interrupting signal only starts a new turn; any other failure of select is
            // reported as the end of input.
            if (r < 0 && errno != EINTR) {
                code = XWIN_END_OF_INPUT;
                break;
            }
            if (r <= 0)
                continue;
        }
        if (watch_stdin && FD_ISSET(0, &set)) {
            std::memset(in.text, 0, sizeof in.text);
            // The buffer was zeroed and its last byte is not read into, so the text is always
            // terminated. A longer input stays for the next call.
            ssize_t got = read(0, in.text, TEXT_MAX - 1);
            // Text has no window of its own, so it is credited to the workstation used last, or to
            // -1 when there was none.
            ws = workstation_of(in.last_window);
            if (got > 0) {
                in.result = R_TEXT;
                code = XWIN_TEXT;
                break;
            }
            /* The end of input is reported once; the windows go on. */
            in.stdin_ended = true;
            code = XWIN_END_OF_INPUT;
            break;
        }
        bool done = false;
        // Stops at the first event that makes a result; the others stay queued for the next call.
        while (!done && XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            done = handle(&e, &ws, &code);
        }
        if (done)
            break;
    }
    if (ws_out) *ws_out = ws;
    if (code_out) *code_out = code;
    return code;
}

// Returns the class of the result: 1 zoom in, 2 zoom out, 3 rotation, 4 pan. The range test relies
// on these standing together in the enum. After any other result the matrix is that of zoom factor
// 1 and the return value is 0.
int xwin_get_matrix(float m[16])
{
    if (in.result >= R_ZOOM_IN && in.result <= R_PAN) {
        std::memcpy(m, in.matrix, sizeof in.matrix);
        return in.result;
    }
    ruv_zoom_matrix(m, 1);
    return 0;
}

// The coordinates are 0 unless the last result was a pick. The status is set to 0 in both cases,
// and null pointers are skipped.
void xwin_get_locator(int *status, float *x, float *y)
{
    bool ok = in.result == R_LOCATOR;
    if (status) *status = 0;
    if (x) *x = ok ? in.coords[0] : 0;
    if (y) *y = ok ? in.coords[1] : 0;
}

namespace {
void get_band(int cls, int *status, float *x1, float *y1, float *x2, float *y2)
{
    // The class has to match, so asking for a line after a rectangle gives zeros, not the corners
    // of the rectangle.
    bool ok = in.result == cls;
    if (status) *status = 0;
    if (x1) *x1 = ok ? in.coords[0] : 0;
    if (y1) *y1 = ok ? in.coords[1] : 0;
    if (x2) *x2 = ok ? in.coords[2] : 0;
    if (y2) *y2 = ok ? in.coords[3] : 0;
}
}  // namespace

void xwin_get_line(int *status, float *x1, float *y1, float *x2, float *y2)
{
    get_band(R_LINE, status, x1, y1, x2, y2);
}

void xwin_get_rect(int *status, float *x1, float *y1, float *x2, float *y2)
{
    get_band(R_RECT, status, x1, y1, x2, y2);
}

// The buffer has to hold TEXT_MAX bytes. When the last result was not text it receives an empty
// string.
void xwin_get_text(char *buffer)
{
    if (in.result == R_TEXT)
        std::memcpy(buffer, in.text, std::strlen(in.text) + 1);
    else
        buffer[0] = 0;
}

// Puts the input state back to that before first use, so that a display opened later is set up
// anew. The band's graphics context can only be freed while its display is still open.
void xwin_input_reset(void)
{
    if (band_gc && ruv_x.display)
        XFreeGC(ruv_x.display, band_gc);
    band_gc = nullptr;
    // Emptied so that make_cursors fetches new cursors; the old ones belong to the display they
    // were made for.
    for (Cursor &c : cursors)
        c = 0;
    ruv_cursors_reset();
    std::memset(inputs, 0, sizeof inputs);
    in = InputState();
    ready = false;
    spin_count = spin_index = 0;
}
