/*
 * The RuvDraw widget: one Ruv workstation in a toolkit window.  A direct
 * subclass of Core; realizing it creates the window, opens workstation
 * `iwkid` on it and binds it to a screen driver (4 Xlib, 7 Mesa into the
 * window, 9 GLX).  Mouse and space-mouse gestures become callbacks with a
 * RuvDrawCallbackData record; the widget never changes a view itself.
 */
#ifndef KVX_RUV_RUVDRAW_WIDGET_H
#define KVX_RUV_RUVDRAW_WIDGET_H

#include <X11/Intrinsic.h>

#include "ruv/ruvdraw.h"

extern WidgetClass ruvDrawWidgetClass;

/* Resource names (the class names capitalise them). */
#define XtNlocatorCallback ((char *)"locatorCallback")
#define XtNlineCallback ((char *)"lineCallback")
#define XtNrectCallback ((char *)"rectCallback")
#define XtNzoom3Callback ((char *)"zoom3Callback")
#define XtNzoom2Callback ((char *)"zoom2Callback")
#define XtNpan3Callback ((char *)"pan3Callback")
#define XtNpan2Callback ((char *)"pan2Callback")
#define XtNrot3Callback ((char *)"rot3Callback")
#define XtNspacemouse3Callback ((char *)"spacemouse3Callback")
#ifndef XtNpopupCallback
#define XtNpopupCallback ((char *)"popupCallback")
#endif
#define XtNcreateCallback ((char *)"createCallback")
#define XtNiwkid ((char *)"iwkid")
#define XtNeventMode ((char *)"eventMode")
#define XtNspinMode ((char *)"spinMode")
#define XtNdimension ((char *)"dimension")
#define XtNdoubleBuffer ((char *)"doubleBuffer")
#define XtNselectedDriver ((char *)"selectedDriver")
#define XtNdriver ((char *)"driver")
#define XtNuseOverlay ((char *)"useOverlay")
#define XtNoverlayWindow ((char *)"overlayWindow")
#define XtNoverlayColormap ((char *)"overlayColormap")
#define XtNoverlayDepth ((char *)"overlayDepth")
#define XtNoverlayVisual ((char *)"overlayVisual")
#ifndef XtNcursor
#define XtNcursor ((char *)"cursor")
#endif
#ifndef XtNvisual
#define XtNvisual ((char *)"visual")
#endif
/* XtNforeground and XtNdestroyCallback as the toolkit names them. */

/* Reasons of the callbacks. */
enum {
    RUVDRAW_DRAG = 38,       /* locator drag */
    RUVDRAW_STEP = 40,       /* press, popup, finished line or rectangle, a step */
    RUVDRAW_CREATE = 41,
    RUVDRAW_DESTROY = 42,
    RUVDRAW_START = 43,      /* interaction start */
    RUVDRAW_END = 44         /* interaction or locator end */
};

/* Event modes. */
enum {
    RUVDRAW_VIEW3 = 0, RUVDRAW_VIEW2 = 1, RUVDRAW_LOCATOR = 2, RUVDRAW_LINE = 3,
    RUVDRAW_RECT = 4, RUVDRAW_LOCATOR2 = 5, RUVDRAW_INVALID = 6
};

/* The call data of every callback; zeroed before it is filled. */
struct RuvDrawCallbackData {
    int reason;
    XEvent *event;           /* null for create, destroy and work-procedure steps */
    int iwkid;
    float x1, y1;            /* line and rectangle: the anchor */
    float x2, y2;            /* line and rectangle: the end */
    float x, y;              /* locator */
    float matrix[16];        /* increment; the identity at start and end */
    int modifier;            /* rectangle: Shift or Meta/Alt held at press or release */
};

/* Whether the display's server lists "GLX", and whether its default screen
 * has colour. */
void ruv_probe_server(Display *display, int *glx, int *color);

/* Binds the widget's window to its workstation (the drivers' window
 * creation calls it). */
void RuvDrawOpenWorkstation(Widget widget, int type);

#endif
