/*
 * Interaction on Ruv's screens: the increments a mouse gesture produces
 * (trackball rotation, pan, zoom), the space-mouse layer, the scheduler of
 * work functions the RuvDraw widget runs through one toolkit work
 * procedure, and Ruv's own top-level windows with their input loop.
 *
 * Matrices are 16 floats in the storage order of the view matrices: m12,
 * m13, m14 a translation, m0, m5, m10 a scale.  Pixel points count from
 * the window's top-left corner.
 */
#ifndef KVX_RUV_RUVDRAW_H
#define KVX_RUV_RUVDRAW_H

#include "ruv/ruv.h"

typedef struct _WidgetRec *Widget;
typedef union _XEvent XEvent;

/* ------------------------------------------------------------------------
 * Gesture arithmetic
 * ------------------------------------------------------------------------ */

/* The bit pattern FFD5D19B: a point field that holds no point. */
enum { RUV_NO_POINT = -2764389 };

/* X event state bits the gestures look at. */
enum {
    RUV_MASK_SHIFT = 1,
    RUV_MASK_MOD1 = 8,        /* Meta or Alt */
    RUV_MASK_BUTTON1 = 256,
    RUV_MASK_BUTTON2 = 512
};

/* Pixel (px, py) of a W x H window, centred: (2 px / W - 1, 1 - 2 py / H). */
void ruv_centred_point(int px, int py, int width, int height, float *cx, float *cy);
/* Line and rectangle points: (px / W, 1 - py / H). */
void ruv_line_point(int px, int py, int width, int height, float *x, float *y);
/* Locator points: (px / W, 1 - py / W), both over the width. */
void ruv_locator_point(int px, int py, int width, float *x, float *y);

/* The rotation between two centred points on the trackball, as a unit
 * quaternion (x, y, z, w); (0, 0, 0, 0) when the points are equal. */
void ruv_trackball(float q[4], float ox, float oy, float cx, float cy);
/* The rotation matrix of a quaternion; the zero quaternion gives the
 * identity. */
void ruv_quat_to_matrix(float m[16], const float q[4]);
/* True when the diagonal lies within 0.001 of 1 and the rest within 0.001
 * of 0. */
int ruv_is_identity(const float m[16]);
/* The pan increment: the identity with m12 = cx - ox, m13 = cy - oy. */
void ruv_pan_matrix(float m[16], float ox, float oy, float cx, float cy);
/* diag(factor, factor, factor, 1). */
void ruv_zoom_matrix(float m[16], float factor);

/* The clock of zoom steps: seconds on a monotonic clock, so that a held
 * button zooms at the same pace whatever the process does meanwhile.  Tests
 * put their own clock here. */
typedef double (*RuvClockFn)(void);
extern RuvClockFn ruv_zoom_clock;
double ruv_monotonic_seconds(void);

/* A zoom in progress. */
struct RuvZoom {
    double last;     /* clock at the previous step */
    float factor;    /* compounded factor of the last step */
    int steps;       /* steps since the reset */
};

/* Longest gap between two zoom steps that is taken as it is (seconds): a
 * step after a stall does not jump the view. */
#define RUV_ZOOM_MAX_GAP 0.25

/* The widget's step: in (1) or out (0 in); first restarts at 1.01 or 0.99,
 * later steps compound by 1 +- 0.1 dt. */
float ruvdraw_zoom_step(RuvZoom *z, int zoom_in, int first);
/* The own-window loop's step: direction < 0 resets; 1 in, 2 out, other
 * directions 1.  k = dt x 33 x 0.001 with dt = 0.03 on the first step. */
float xwin_zoom_step(RuvZoom *z, int direction);

/* ------------------------------------------------------------------------
 * Space mouse
 * ------------------------------------------------------------------------ */

/* What one device message says. */
enum { RUV_SM_NONE = 0, RUV_SM_MOTION = 1, RUV_SM_PRESS = 2, RUV_SM_RELEASE = 3 };

/* The six calls the widget makes on the device's library; the platform has
 * no such library, so Ruv's own layer reports no device.  Tests install a
 * layer of their own. */
struct RuvSpaceMouse {
    /* non-zero when a device is there and sends its events to window */
    int (*init)(Display *display, unsigned long window);
    int (*close)(Display *display);
    /* one client message: RUV_SM_*; the six values (x, y, z, a, b, c) or
     * the button number */
    int (*translate)(Display *display, XEvent *event, double values[6], int *button);
    /* queued motion messages dropped */
    int (*remove_motion)(Display *display);
    /* motion messages queued now */
    int (*queued_motion)(Display *display);
    /* takes the next queued motion message: 1 and its values, or 0 */
    int (*next_motion)(Display *display, double values[6]);
};
extern const RuvSpaceMouse *ruv_spacemouse;
extern const RuvSpaceMouse ruv_spacemouse_none;

/* The increment of six device values (each first truncated). */
void ruv_spacemouse_matrix(float m[16], const double values[6]);

/* A burst of device motion outside space-mouse mode: the first message's
 * increment, then the queued ones thinned (every b-th applied, b = queue
 * length / 4 + 1, recomputed when the queue does not shrink by b).  apply
 * is called with each increment applied; the number applied. */
int ruv_spacemouse_burst(Display *display, const double first[6],
                         void (*apply)(void *closure, const float m[16]), void *closure);

/* ------------------------------------------------------------------------
 * Work functions of the RuvDraw widget
 * ------------------------------------------------------------------------ */

/* Called with the widget and the first-call flag; non-zero when done. */
typedef int (*RuvDrawWorkFn)(Widget widget, int first);

enum { RUV_MAX_WORK = 32 };   /* entries of the active and the waiting list */

struct RuvDrawWorkEntry {
    Widget widget;
    RuvDrawWorkFn function;
    int priority;             /* the smaller wins */
    unsigned char first;      /* 1 until the function was called once */
};

struct _XtAppStruct;
void RuvDrawSetAppContext(struct _XtAppStruct *app);
void RuvDrawAddWorkFunction(Widget widget, RuvDrawWorkFn function, int priority);
void RuvDrawRemoveWorkFunction(Widget widget, RuvDrawWorkFn function);
/* Drops every entry of the widget, without promotion (its destruction). */
void ruvdraw_remove_widget_work(Widget widget);
/* One call of the scheduler: 1 when it has nothing left (the toolkit drops
 * it). */
int ruvdraw_run_work(void);
/* The lists as they stand, for tests. */
int ruvdraw_work_lists(const RuvDrawWorkEntry **active, int *active_count,
                       const RuvDrawWorkEntry **waiting, int *waiting_count);
/* Empty lists, no application context. */
void ruvdraw_work_reset(void);

/* ------------------------------------------------------------------------
 * Ruv's own windows
 * ------------------------------------------------------------------------ */

/* Ruv's display, opened on first need (the connection of ruv_x); null when
 * there is none to open. */
Display *xwin_display(void);

/* A top-level window for an own-window workstation of the given visual:
 * position and size from the workstation's attributes (-1 lets the window
 * manager choose; 400 x 400 when the size is not given), border 8, the
 * title followed by ws as its name, size hints with the 1:1 aspect, input
 * hints and WM_DELETE_WINDOW, the events of the input loop selected.  It
 * becomes ws's window and cursor window and the current window; the window
 * is mapped.  None when it cannot be made (a message on standard error). */
unsigned long xwin_create_window(int ws, void *visual, int depth, unsigned long colormap);

/* The refusal of an own-window call made while the widgets own the
 * windows: prints "<function>: Ignoring function, cannot call <function>
 * when using Xt." and returns true. */
bool xwin_refused_under_xt(const char *function);

/* Control slots the three screen drivers share for own windows: 4 moves
 * and resizes, 6 sets the size hints, 15 reads the locator (status 1 and
 * view 0), 8 does nothing.  Each returns the closed flag of a workstation
 * that is not open, and refuses while widgets own the windows. */
int xwin_set_attributes_slot(int ws, int x, int y, int width, int height, const char *title);
int xwin_set_aspect_slot(int ws, int mode);
int xwin_request_locator_slot(int ws, int *status, int *view, float *x, float *y);
int xwin_set_banner_slot(int ws, const char *text);

void xwin_destroy_window(int ws);
void xwin_move_resize(int ws, int x, int y, int width, int height);
void xwin_set_size_hints(int ws, int aspect_mode);
/* The hints a mode gives: minimum, maximum and whether the aspect is 1:1. */
void xwin_size_hint_values(int aspect_mode, int *min_w, int *min_h, int *max_w, int *max_h,
                           int *fixed_aspect);
/* Waits for a press in ws's window (serving exposures and resizes) and
 * gives it as (px / (W - 1), (H - py - 1) / (H - 1)).  0, or -1 when the
 * window is gone or the connection ended. */
int xwin_read_locator(int ws, float *x, float *y);
/* The press point in those terms. */
void xwin_locator_point(int px, int py, int width, int height, float *x, float *y);
int ruv_window_to_wsid(unsigned long window);
long ruv_cursor_window(int ws);

/* Reads standard input while keeping the windows drawn.  The count read;
 * 0 at the end of input (or when refused). */
int PRead(char *buffer, int size);
int xwin_read_input(char *buffer, int size);
/* One X event of an own window: exposures and resizes reach the
 * workstation's driver.  True when it was one of those. */
bool xwin_serve_event(XEvent *event);

/* ------------------------------------------------------------------------
 * The own-window input loop
 * ------------------------------------------------------------------------ */

enum {
    XWIN_TEXT = 1,
    XWIN_LOCATOR = 2,
    XWIN_LINE = 3,
    XWIN_RECT = 4,
    XWIN_ZOOM3 = 100,
    XWIN_PAN3 = 101,
    XWIN_ROTATE3 = 102,
    XWIN_ZOOM2 = 103,
    XWIN_PAN2 = 104,
    XWIN_END_OF_INPUT = -1     /* standard input ended and nothing else is pending */
};

void xwin_init_input(int ws);
void PSetEventMode(int ws, int mode);
/* Waits for the next event; *code as above.  Returns *code. */
int xwin_await_event(int *ws, int *code);
int xwin_get_matrix(float m[16]);
void xwin_get_locator(int *status, float *x, float *y);
void xwin_get_line(int *status, float *x1, float *y1, float *x2, float *y2);
void xwin_get_rect(int *status, float *x1, float *y1, float *x2, float *y2);
void xwin_get_text(char *buffer);
/* Back to the state at program start (for tests). */
void xwin_input_reset(void);

#endif
