#include "gui/shell/window_config.h"

#include "gui/shell/config.h"
#include "gui/shell/help.h"
#include "gui/shell/korvex.h"

#include <X11/Shell.h>
#include <X11/IntrinsicP.h>
#include <X11/ShellP.h>
#include <X11/Xutil.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Room kept for a window manager's frame around a window placed on screen.
constexpr int FRAME_ALLOWANCE = 30;

// A managed push button in the tree whose name holds word.
Widget find_button(Widget w, const char *word) {
    if (XmIsPushButton(w) && XtIsManaged(w) && std::strstr(XtName(w), word)) return w;
    if (!XtIsComposite(w)) return nullptr;
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; ++i)
        if (Widget found = find_button(children[i], word)) return found;
    return nullptr;
}

// A window manager's close does what the window's own Dismiss does (its
// Cancel, or a question's No, where it has no Dismiss), so the window's
// state follows and it opens again when asked.
void wm_close_cb(Widget shell, XtPointer, XtPointer) {
    for (const char *word : {"Dismiss", "CancelButton", "NoButton"}) {
        if (Widget button = find_button(shell, word)) {
            XmPushButtonCallbackStruct cb = {};
            cb.reason = XmCR_ACTIVATE;
            XtCallCallbacks(button, XmNactivateCallback, &cb);
            return;
        }
    }
    XtPopdown(shell);
}

// The outermost window holding w: the frame a window manager put around
// it, or w itself.
Window outermost(Display *d, Window w) {
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count)) return w;
        if (children) XFree(children);
        if (!parent || parent == root) return w;
        w = parent;
    }
}

// A window that would reach past the screen's right or bottom edge is
// moved in, so that its controls stay in reach.  A window on the screen
// already is judged by the frame it has; one not yet shown by its own box
// and room for a frame.  A place the user gave stays the user's (moved
// in), so a window manager keeps it rather than asking for a place.
void keep_on_screen(Widget shell) {
    if (!XtIsRealized(shell)) XtRealizeWidget(shell);
    Position x = 0, y = 0;
    Dimension width = 0, height = 0;
    XtVaGetValues(shell, XmNx, &x, XmNy, &y, XmNwidth, &width, XmNheight, &height, nullptr);
    int screen_width = WidthOfScreen(XtScreen(shell)), screen_height = HeightOfScreen(XtScreen(shell));
    int left = x, top = y, right = x + width + FRAME_ALLOWANCE, bottom = y + height + FRAME_ALLOWANCE;
    Display *d = XtDisplay(shell);
    Window frame = outermost(d, XtWindow(shell));
    XWindowAttributes a;
    if (frame != XtWindow(shell) && XGetWindowAttributes(d, frame, &a)) {
        left = a.x;
        top = a.y;
        right = a.x + a.width + 2 * a.border_width;
        bottom = a.y + a.height + 2 * a.border_width;
    }
    int dx = right > screen_width ? std::max(-left, screen_width - right) : 0;
    int dy = bottom > screen_height ? std::max(-top, screen_height - bottom) : 0;
    if (dx >= 0 && dy >= 0) return;
    int nx = x + std::min(dx, 0), ny = y + std::min(dy, 0);
    WMShellWidget wm = reinterpret_cast<WMShellWidget>(shell);
    bool user_placed = wm->wm.size_hints.flags & USPosition;
    XtVaSetValues(shell, XmNx, static_cast<Position>(nx), XmNy, static_cast<Position>(ny), nullptr);
    if (!user_placed) return;
    wm->wm.size_hints.flags = (wm->wm.size_hints.flags & ~PPosition) | USPosition;
    XSizeHints hints;
    long supplied = 0;
    if (!XGetWMNormalHints(XtDisplay(shell), XtWindow(shell), &hints, &supplied)) return;
    hints.flags = (hints.flags & ~PPosition) | USPosition;
    XSetWMNormalHints(XtDisplay(shell), XtWindow(shell), &hints);
}

}  // namespace

void read_window_settings(const char *section, WindowSettings *s) {
    for (ConfigEntry *e = config_find_section(section); e; e = e->next) {
        if (!std::strcmp(e->key, "geometry")) {
            merge_geometry(e->value, s->geometry);
        } else if (!std::strcmp(e->key, "visible")) {
            if (!std::strcmp(e->value, "true")) {
                s->visible = 1;
                s->posted = 0;
            } else if (!std::strcmp(e->value, "false")) {
                s->visible = 0;
            }
        } else if (!std::strcmp(e->key, "posted")) {
            if (!std::strcmp(e->value, "true")) {
                s->posted = 1;
                s->visible = 0;
            } else if (!std::strcmp(e->value, "false")) {
                s->posted = 0;
            }
        } else if (!std::strcmp(e->key, "postposition")) {
            std::sscanf(e->value, "%d", &s->postposition);
        }
    }
}

void write_window_settings(const char *section, Widget shell, WindowSettings *s) {
    if (shell && XtWindow(shell)) get_window_geometry(shell, s->geometry, &s->visible);
    config_set_value(section, "geometry", s->geometry);
    config_set_value(section, "visible", s->visible ? "true" : "false");
}

Widget create_window_shell(const char *name, Widget parent, const char *title, const char *icon_name,
                           const char *geometry, int *iconic, int help_topic) {
    Arg args[8];
    int n = 0;
    XtSetArg(args[n], XmNtitle, title); ++n;
    XtSetArg(args[n], XmNiconName, icon_name); ++n;
    XtSetArg(args[n], XmNdeleteResponse, XmDO_NOTHING); ++n;
    XtSetArg(args[n], XmNgeometry, geometry); ++n;
    if (private_colormap) {
        XtSetArg(args[n], XmNcolormap, colormap_in_use); ++n;
    }
    Widget shell = XtCreatePopupShell(name, topLevelShellWidgetClass, parent, args, static_cast<Cardinal>(n));
    Atom delete_window = XmInternAtom(XtDisplay(shell), const_cast<char *>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(shell, delete_window, wm_close_cb, nullptr);
    if (iconic) {
        *iconic = 1;
        XtAddEventHandler(shell, StructureNotifyMask, False, shellMapStateCB, iconic);
    }
    XtAddEventHandler(shell, ButtonReleaseMask, False, widgetHelpEventCB,
                      reinterpret_cast<XtPointer>(static_cast<long>(help_topic)));
    return shell;
}

void set_minimum_size(Widget shell, int width, int height) {
    XtVaSetValues(shell, XmNminWidth, width, XmNminHeight, height, XmNbaseWidth, 0, XmNbaseHeight, 0, nullptr);
}

void size_to_controls(Widget shell, const char *geometry) {
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
    int flags = XParseGeometry(geometry ? geometry : "", &x, &y, &width, &height);
    // The toolkit keeps the text until the shell is realized: a place
    // alone, so that the controls choose the size.
    static char place[48];
    place[0] = '\0';
    if ((flags & XValue) && (flags & YValue))
        std::snprintf(place, sizeof place, "%c%d%c%d", (flags & XNegative) ? '-' : '+', std::abs(x),
                      (flags & YNegative) ? '-' : '+', std::abs(y));
    XtVaSetValues(shell, XmNgeometry, place[0] ? place : nullptr, nullptr);
    XtRealizeWidget(shell);
    Dimension least_width = 0, least_height = 0;
    XtVaGetValues(shell, XmNwidth, &least_width, XmNheight, &least_height, nullptr);
    set_minimum_size(shell, least_width, least_height);
    if ((flags & WidthValue) && (flags & HeightValue))
        XtVaSetValues(shell, XmNwidth, static_cast<Dimension>(std::max<unsigned>(width, least_width)), XmNheight,
                      static_cast<Dimension>(std::max<unsigned>(height, least_height)), nullptr);
}

void popup_window(Widget shell) {
    if (!shell) return;
    keep_on_screen(shell);
    XtPopup(shell, XtGrabNone);
    if (XtWindow(shell)) {
        XMapRaised(XtDisplay(shell), XtWindow(shell));
    }
}

void shellMapStateCB(Widget, XtPointer flag, XEvent *event, Boolean *) {
    auto *iconic = static_cast<int *>(flag);
    if (event->type == UnmapNotify) *iconic = 1;
    if (event->type == MapNotify) *iconic = 0;
}
