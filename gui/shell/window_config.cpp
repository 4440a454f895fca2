#include "gui/shell/window_config.h"

#include "gui/shell/config.h"
#include "gui/shell/help.h"
#include "gui/shell/korvex.h"

#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstring>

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
    XtSetArg(args[n], XmNdeleteResponse, XmUNMAP); ++n;
    XtSetArg(args[n], XmNgeometry, geometry); ++n;
    if (private_colormap) {
        XtSetArg(args[n], XmNcolormap, colormap_in_use); ++n;
    }
    Widget shell = XtCreatePopupShell(name, topLevelShellWidgetClass, parent, args, static_cast<Cardinal>(n));
    if (iconic) {
        *iconic = 1;
        XtAddEventHandler(shell, StructureNotifyMask, False, shellMapStateCB, iconic);
    }
    XtAddEventHandler(shell, ButtonReleaseMask, False, widgetHelpEventCB,
                      reinterpret_cast<XtPointer>(static_cast<long>(help_topic)));
    return shell;
}

void popup_window(Widget shell) {
    if (!shell) return;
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
