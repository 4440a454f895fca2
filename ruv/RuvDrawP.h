/*
 * The RuvDraw widget's records, for the widget and the screen drivers that
 * choose its visual and create its window.
 */
#ifndef KVX_RUV_RUVDRAW_P_H
#define KVX_RUV_RUVDRAW_P_H

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/Xutil.h>

#include "ruv/RuvDraw.h"

struct RuvDrawClassPart {
    int unused;
};

struct RuvDrawClassRec {
    CoreClassPart core_class;
    RuvDrawClassPart ruvdraw_class;
};

extern RuvDrawClassRec ruvDrawClassRec;

/* Interaction states. */
enum {
    RUVDRAW_IDLE = 0, RUVDRAW_ROTATING = 1, RUVDRAW_SPINNING = 2, RUVDRAW_PANNING = 3,
    RUVDRAW_ZOOM_IN = 4, RUVDRAW_ZOOM_OUT = 5, RUVDRAW_LINING = 6, RUVDRAW_BOXING = 7,
    RUVDRAW_SPACEMOUSE = 8
};

struct RuvDrawPart {
    XtCallbackList locator_callback;
    XtCallbackList line_callback;
    XtCallbackList rect_callback;
    XtCallbackList zoom3_callback;
    XtCallbackList zoom2_callback;
    XtCallbackList pan3_callback;
    XtCallbackList pan2_callback;
    XtCallbackList rot3_callback;
    XtCallbackList spacemouse3_callback;
    XtCallbackList popup_callback;
    XtCallbackList create_callback;
    XtCallbackList destroy_callback;
    int iwkid;                   /* workstation 1..26 */
    int event_mode;              /* 0..6 */
    int spin_mode;               /* 0 off, 1 on */
    int dimension;               /* 2 or 3 */
    Pixel foreground;
    int double_buffer;
    int selected_driver;         /* output: the driver type chosen */
    String driver;               /* the wish: "ogl", "sgl", "x11", "glr", "glrx" */
    Cursor cursor;               /* the current cursor */
    XVisualInfo *visual;         /* the chosen visual */
    int overlay_kind;            /* 0 an overlay plane, 1 a popup plane */
    Boolean use_overlay;         /* rubber bands in an overlay window */
    Window overlay_window;       /* cursor and rubber bands go here */
    Colormap overlay_colormap;
    GC band_gc;                  /* exclusive-or drawing on overlay_window */
    int overlay_depth;
    XVisualInfo *overlay_visual;
    /* private */
    int cell_flag;               /* 1: the band's colour is a private cell */
    int state;                   /* RUVDRAW_IDLE .. */
    int last_x, last_y;          /* pixels; RUV_NO_POINT when none */
    int anchor_x, anchor_y;
    float matrix[16];            /* the increment */
    GC draw_gc;
    RuvZoom zoom;
    int rect_modifier;           /* Shift or Mod1 held at the rectangle's press */
};

struct RuvDrawRec {
    CorePart core;
    RuvDrawPart ruvdraw;
};

typedef RuvDrawRec *RuvDrawWidget;

inline RuvDrawPart *ruvdraw_part(Widget w)
{
    return &reinterpret_cast<RuvDrawWidget>(w)->ruvdraw;
}

/* The widget's cursors by index: 0..6 those of the event modes, then the
 * corners (7 top-left, 8 top-right, 9 bottom-left, 10 bottom-right), 11 a
 * top-left arrow, 12 the four-way arrow, 13 the exchange cursor, 14 the
 * zoom cursor; all red on grey.  Made once per process. */
enum { RUV_CURSORS = 15 };
const Cursor *ruv_cursors(Display *display);
void ruv_cursors_reset(void);

/* The screen drivers' side of the widget. */
int mglx_choose_visual(Widget w);
void mglx_create_window(Widget w, XtValueMask *mask, XSetWindowAttributes *attributes);
int mglx_rubber_band_pixel(int ws, int x, int y, XColor *color, unsigned long *pixel, float *r,
                           float *g, float *b);
int glx_choose_visual(Widget w);
void glx_create_window(Widget w, XtValueMask *mask, XSetWindowAttributes *attributes);
int glx_rubber_band_pixel(int ws, int x, int y, XColor *color, unsigned long *pixel, float *r,
                          float *g, float *b);
int x11_rubber_band_pixel(int ws, int x, int y, XColor *color, unsigned long *pixel);
void x11_init_color_table(int ws);

/* The widget's gestures: the action and its work function. */
void RuvDrawInputAction(Widget w, XEvent *event, String *params, Cardinal *count);
int ruvdraw_interaction_work(Widget w, int first);
/* Erases a band of the current mode, if one is drawn. */
void ruvdraw_erase_band(Widget w);
/* Space-mouse client messages and focus changes. */
void ruvdraw_spacemouse_message(Widget w, XtPointer, XEvent *event, Boolean *);
void ruvdraw_spacemouse_focus(Widget w, XtPointer, XEvent *event, Boolean *);

#endif
