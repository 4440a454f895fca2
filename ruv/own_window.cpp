/*
 * Ruv's own top-level windows: made by the screen drivers when a
 * workstation is opened without the toolkit, closed, moved and hinted
 * here, with reading the locator and standard input while the windows
 * stay drawn.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "ruv/drivers/xdrivers.h"
#include "ruv/ruvdraw.h"

namespace {

/* Events of an own window: those of the input loop and of the drivers. */
const long OWN_EVENTS = KeyPressMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask |
                        Button2MotionMask | ExposureMask | StructureNotifyMask;

// Border width in pixels. A position given to X is that of the border's outer corner, so creation
// takes 8 off each coordinate: a requested x of 100 becomes 92 and the drawing area starts at 100.
const int OWN_BORDER = 8;
const int DEFAULT_SIDE = 400;
const int MIN_SIDE = 100;
const int SQUARE_MAX = 984;
const int FREE_MAX_W = 1279, FREE_MAX_H = 1024;

// Workstation numbers count from 1 while the tables count from 0, hence the ws - 1 wherever a
// table is indexed after this test.
bool valid(int ws)
{
    return ws >= 1 && ws <= RUV_MAX_WORKSTATIONS;
}

// Null for a number out of range as well as for a workstation without a table, so one test by the
// caller covers both.
RuvControlTable *controls_of(int ws)
{
    return valid(ws) ? ruv_workstations[ws - 1].controls : nullptr;
}

}  // namespace

// Opens the display on the first call and keeps it in ruv_x. After a failed opening the pointer
// stays null and the descriptor is -1, so the next call tries again.
Display *xwin_display(void)
{
    if (!ruv_x.display) {
        ruv_x.display = XOpenDisplay(nullptr);
        ruv_x.fd = ruv_x.display ? ConnectionNumber(ruv_x.display) : -1;
    }
    return ruv_x.display;
}

// True means the call was refused and the error already reported; the caller then only has to
// return its neutral value.
bool xwin_refused_under_xt(const char *function)
{
    if (ruv_window_mode != 1)
        return false;
    std::string reason = std::string("cannot call ") + function + " when using Xt";
    ruv_error(function, reason.c_str());
    return true;
}

// Mode 1 keeps the window square, with sides from 100 to 984; any other mode leaves the shape
// free, up to 1279 by 1024.
void xwin_size_hint_values(int mode, int *min_w, int *min_h, int *max_w, int *max_h, int *fixed)
{
    *min_w = *min_h = MIN_SIDE;
    *fixed = mode == 1;
    *max_w = mode == 1 ? SQUARE_MAX : FREE_MAX_W;
    *max_h = mode == 1 ? SQUARE_MAX : FREE_MAX_H;
}

// Makes, registers and maps the window of a workstation. None is returned on failure, and ruv_x is
// changed only after the last step that can fail.
unsigned long xwin_create_window(int ws, void *visual_ptr, int depth, unsigned long colormap)
{
    Display *d = xwin_display();
    if (!d || !valid(ws))
        return None;
    Visual *visual = static_cast<Visual *>(visual_ptr);
    // The -1 values mark what was not given: a negative value left after the call selects the
    // defaults below.
    int x = -1, y = -1, w = -1, h = -1;
    char title[RUV_TITLE_MAX + 1] = "";
    wsl_get_attributes(ws, &x, &y, &w, &h, title);
    XSizeHints hints{};
    // One missing side discards the other too: 600 by -1 becomes 400 by 400. The flags tell the
    // window manager whether the size is the program's (PSize) or the user's (USSize).
    if (w < 0 || h < 0) {
        w = h = DEFAULT_SIDE;
        hints.flags = PSize;
    } else {
        hints.flags = USSize;
    }
    // The position is also taken or dropped as a pair: x = -1 with y = 50 gives 0, 0 as a mere
    // proposal of the program.
    if (x < 0 || y < 0) {
        x = y = 0;
        hints.flags |= PPosition;
    } else {
        x -= OWN_BORDER;
        y -= OWN_BORDER;
        hints.flags |= USPosition;
    }
    // Zero passes the tests for negative values above, but the X server refuses a window without
    // width or height.
    if (w < 1 || h < 1)
        return None;
    // Border pixel and colormap are given explicitly because their defaults are copied from the
    // parent, which fails with BadMatch when the visual or depth differs from that of the root
    // window.
    XSetWindowAttributes a{};
    a.border_pixel = 0;
    a.background_pixel = 0;
    a.colormap = colormap;
    Window win = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w),
                               static_cast<unsigned>(h), OWN_BORDER, depth, InputOutput, visual,
                               CWBorderPixel | CWBackPixel | CWColormap, &a);
    if (!win)
        return None;
    // The workstation number is appended to the title, so windows with equal titles can be told
    // apart: "Plot" on workstation 3 shows as "Plot3".
    std::string name = std::string(title) + std::to_string(ws);
    char *names[1] = {const_cast<char *>(name.c_str())};
    XTextProperty text{};
    if (!XStringListToTextProperty(names, 1, &text)) {
        std::fprintf(stderr, "structure allocation for window name failed.\n");
        // Nothing has been entered in ruv_x yet, so destroying the window is all the undoing
        // needed.
        XDestroyWindow(d, win);
        return None;
    }
    hints.x = x;
    hints.y = y;
    hints.width = w;
    hints.height = h;
    hints.min_width = hints.min_height = MIN_SIDE;
    hints.max_width = hints.max_height = SQUARE_MAX;
    // Equal smallest and largest aspect ratios of 1:1 ask for a square window from the start;
    // xwin_set_size_hints can lift this later.
    hints.min_aspect.x = hints.min_aspect.y = hints.max_aspect.x = hints.max_aspect.y = 1;
    hints.flags |= PMinSize | PMaxSize | PAspect;
    XWMHints wm{};
    wm.flags = InputHint | StateHint;
    wm.input = True;
    wm.initial_state = NormalState;
    // The same text serves as window name and icon name. The properties are handed over in this
    // call, so the text can be freed right after it.
    XSetWMProperties(d, win, &text, &text, nullptr, 0, &hints, &wm, nullptr);
    XFree(text.value);
    // With True the atom is only looked up, not created: None means that no client has made it,
    // and then the protocol is not set.
    Atom del = XInternAtom(d, "WM_DELETE_WINDOW", True);
    if (del != None)
        XSetWMProtocols(d, win, &del, 1);
    // Events are selected before the window is mapped; otherwise the first exposure could pass
    // unseen and the window stay undrawn.
    XSelectInput(d, win, OWN_EVENTS);
    // The tables have to be filled before xwin_init_input, which reads the window and its cursor
    // window from them.
    ruv_x.windows[ws - 1] = win;
    ruv_x.cursor_windows[ws - 1] = win;
    ruv_x.current_window = win;
    xwin_init_input(ws);
    XMapWindow(d, win);
    XFlush(d);
    return win;
}

// Closes the window of a workstation and does nothing when there is none, so a second call is
// harmless.
void xwin_destroy_window(int ws)
{
    if (!valid(ws) || !ruv_x.windows[ws - 1])
        return;
    Window win = ruv_x.windows[ws - 1];
    if (ruv_x.display)
        XDestroyWindow(ruv_x.display, win);
    ruv_x.windows[ws - 1] = None;
    ruv_x.cursor_windows[ws - 1] = None;
    if (ruv_x.current_window == win) {
        ruv_x.current_window = None;
        // The lowest numbered window left becomes the current one: with 1, 2 and 3 open, closing a
        // current 1 selects 2. Without any left it stays None.
        for (int i = 0; i < RUV_MAX_WORKSTATIONS; i++)
            if (ruv_x.windows[i]) {
                ruv_x.current_window = ruv_x.windows[i];
                break;
            }
    }
    // Called after the table entry is cleared, since the empty entry is how xwin_init_input learns
    // that the window is gone.
    xwin_init_input(ws);
    if (ruv_x.display)
        XFlush(ruv_x.display);
}

// Sizes below 1 are ignored because X rejects them. Here x and y are passed on as given and place
// the outer corner of the border.
void xwin_move_resize(int ws, int x, int y, int width, int height)
{
    if (!valid(ws) || !ruv_x.windows[ws - 1] || !ruv_x.display || width < 1 || height < 1)
        return;
    XMoveResizeWindow(ruv_x.display, ruv_x.windows[ws - 1], x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XRaiseWindow(ruv_x.display, ruv_x.windows[ws - 1]);
    XFlush(ruv_x.display);
}

void xwin_set_size_hints(int ws, int mode)
{
    if (!valid(ws) || !ruv_x.windows[ws - 1] || !ruv_x.display)
        return;
    XSizeHints hints{};
    int fixed;
    xwin_size_hint_values(mode, &hints.min_width, &hints.min_height, &hints.max_width,
                          &hints.max_height, &fixed);
    hints.flags = PMinSize | PMaxSize;
    if (fixed) {
        hints.min_aspect.x = hints.min_aspect.y = hints.max_aspect.x = hints.max_aspect.y = 1;
        hints.flags |= PAspect;
    }
    // This replaces the whole set of normal hints, so a mode without PAspect also ends the square
    // shape asked for at creation.
    XSetWMNormalHints(ruv_x.display, ruv_x.windows[ws - 1], &hints);
    XFlush(ruv_x.display);
}

int ruv_window_to_wsid(unsigned long window)
{
    // Unused table entries hold None, which is 0, so a zero window would otherwise match the first
    // free workstation.
    if (!window)
        return -1;
    for (int i = 0; i < RUV_MAX_WORKSTATIONS; i++)
        if (ruv_x.windows[i] == window)
            return i + 1;
    return -1;
}

// Gives -1 for a number out of range, but 0 for a valid workstation that has no window.
long ruv_cursor_window(int ws)
{
    return valid(ws) ? static_cast<long>(ruv_x.cursor_windows[ws - 1]) : -1;
}

// Serves exposures and changes of geometry, which every reading loop has to deal with. True means
// the event is used up; false leaves it to the caller.
bool xwin_serve_event(XEvent *e)
{
    if (e->type == Expose) {
        // The count tells how many exposures of the same series still follow: of counts 2, 1, 0
        // only the last one can repaint.
        if (e->xexpose.count != 0)
            return true;
        int ws = ruv_window_to_wsid(e->xexpose.window);
        /* A later exposure of the same window repaints it all the same. */
        XEvent next;
        // XPending is asked first because XPeekEvent would block on an empty queue.
        if (XPending(ruv_x.display) && XPeekEvent(ruv_x.display, &next) &&
            next.type == Expose && next.xexpose.window == e->xexpose.window)
            return true;
        RuvControlTable *t = controls_of(ws);
        if (t && t->expose)
            t->expose(ws, 0, 0, 0, 0);
        return true;
    }
    if (e->type == ConfigureNotify) {
        int ws = ruv_window_to_wsid(e->xconfigure.window);
        if (ws < 0)
            return true;
        // The new geometry is recorded before the driver's resize is called, so that the driver
        // does not work from the old one.
        wsl_set_geometry(ws, e->xconfigure.x, e->xconfigure.y, e->xconfigure.width,
                         e->xconfigure.height);
        RuvControlTable *t = controls_of(ws);
        if (t && t->resize)
            t->resize(ws);
        return true;
    }
    return false;
}

// Maps window pixels to 0..1 with y upwards. In a window 101 pixels high, row 0 gives 1, row 50
// gives 0.5 and row 100 gives 0. A side of one pixel gives 0 instead of a division by zero.
void xwin_locator_point(int px, int py, int width, int height, float *x, float *y)
{
    *x = width > 1 ? static_cast<float>(px) / (width - 1) : 0;
    *y = height > 1 ? static_cast<float>(height - py - 1) / (height - 1) : 0;
}

namespace {

/* Waits until the X connection (and standard input when stdin_too) has
 * something; the ready set, or -1 when the connection is gone. */
int wait_ready(bool stdin_too, bool *stdin_ready, bool *x_ready)
{
    for (;;) {
        // The set is rebuilt on each turn because select overwrites it with the descriptors that
        // are ready.
        fd_set set;
        FD_ZERO(&set);
        int top = 0;
        if (stdin_too) {
            FD_SET(0, &set);
        }
        if (ruv_x.display) {
            FD_SET(ruv_x.fd, &set);
            top = ruv_x.fd;
        }
        int n = select(top + 1, &set, nullptr, nullptr, nullptr);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            continue;
        *stdin_ready = stdin_too && FD_ISSET(0, &set);
        *x_ready = ruv_x.display && FD_ISSET(ruv_x.fd, &set);
        return n;
    }
}

/* Handles every queued event with handle; true when it asked to stop. */
template <class F>
bool drain(F handle)
{
    /* XPending reads what the server sent; a connection that ended gives
     * an I/O error, which the handler of the program deals with. */
    while (XPending(ruv_x.display)) {
        XEvent e;
        XNextEvent(ruv_x.display, &e);
        // Stopping here leaves the remaining events queued for the next reader.
        if (handle(&e))
            return true;
    }
    return false;
}

}  // namespace

// Blocks until a button is pressed in this window and gives the point in 0..1. It returns -1, with
// x and y untouched, when there is no window or waiting fails.
int xwin_read_locator(int ws, float *x, float *y)
{
    if (!valid(ws) || !ruv_x.windows[ws - 1] || !ruv_x.display)
        return -1;
    Window win = ruv_x.windows[ws - 1];
    int px = 0, py = 0;
    bool found = false;
    while (!found) {
        // The queue is emptied before waiting: events Xlib has already read no longer show on the
        // descriptor, so select could sleep while the press lies in the queue.
        found = drain([&](XEvent *e) {
            if (e->type == ButtonPress && e->xbutton.window == win) {
                px = e->xbutton.x;
                py = e->xbutton.y;
                return true;
            }
            xwin_serve_event(e);
            return false;
        });
        if (found)
            break;
        bool in = false, xr = false;
        if (wait_ready(false, &in, &xr) < 0)
            return -1;
    }
    int w = 0, h = 0;
    // The size is asked after the press, so a resize served during the wait is taken into account.
    wsl_get_size(ws, &w, &h);
    xwin_locator_point(px, py, w, h, x, y);
    return 0;
}

// Gives the number of bytes read, or 0 at the end of input or on failure. The bytes are not
// terminated by a zero; the caller has to go by the count.
int xwin_read_input(char *buffer, int size)
{
    if (size <= 0)
        return 0;
    if (!ruv_x.display) {
        ssize_t n = read(0, buffer, static_cast<std::size_t>(size));
        return n > 0 ? static_cast<int>(n) : 0;
    }
    for (;;) {
        // The handler does not ask to stop, so the whole queue is served before each wait. When
        // only X woke the loop, the next turn comes back here.
        drain([](XEvent *e) {
            xwin_serve_event(e);
            return false;
        });
        bool in = false, xr = false;
        if (wait_ready(true, &in, &xr) < 0)
            return 0;
        if (in) {
            ssize_t n = read(0, buffer, static_cast<std::size_t>(size));
            /* The end of input (or a failed read) ends the loop: nothing
             * more will come. */
            return n > 0 ? static_cast<int>(n) : 0;
        }
    }
}

int PRead(char *buffer, int size)
{
    if (xwin_refused_under_xt("PRead"))
        return 0;
    return xwin_read_input(buffer, size);
}

// A nonzero answer from wsl_is_closed is passed on as the result. A refusal under Xt is reported
// but still returns 0; the title is not used.
int xwin_set_attributes_slot(int ws, int x, int y, int width, int height, const char *)
{
    int closed = wsl_is_closed(ws);
    if (closed != 0)
        return closed;
    if (!xwin_refused_under_xt("PSetWorkstationAttr"))
        xwin_move_resize(ws, x, y, width, height);
    return 0;
}

int xwin_set_aspect_slot(int ws, int mode)
{
    int closed = wsl_is_closed(ws);
    if (closed != 0)
        return closed;
    if (!xwin_refused_under_xt("PSetWorkstationAspectMode"))
        xwin_set_size_hints(ws, mode);
    return 0;
}

// The return value is 0 even when no point was read, so the caller has to look at status: 1 with a
// point, 0 without. Null outputs are skipped, and a refusal under Xt leaves them all untouched.
int xwin_request_locator_slot(int ws, int *status, int *view, float *x, float *y)
{
    int closed = wsl_is_closed(ws);
    if (closed != 0)
        return closed;
    if (xwin_refused_under_xt("PRequestLocator"))
        return 0;
    float lx = 0, ly = 0;
    int r = xwin_read_locator(ws, &lx, &ly);
    if (status) *status = r == 0 ? 1 : 0;
    if (view) *view = 0;
    if (x) *x = lx;
    if (y) *y = ly;
    return 0;
}

int xwin_set_banner_slot(int, const char *)
{
    return 0;
}
