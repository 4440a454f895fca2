// Reading and writing the usual keys of a window's settings section.
#ifndef KVX_GUI_WINDOW_CONFIG_H
#define KVX_GUI_WINDOW_CONFIG_H

#include <X11/Intrinsic.h>

struct WindowSettings {
    char geometry[80];
    int visible;
    int posted;
    int postposition;
};

// Reads "geometry" (merged), "visible" and, for windows that can be
// posted, "posted" and "postposition".
void read_window_settings(const char *section, WindowSettings *s);
// Stores the shell's geometry and map state (when it has a window), then
// writes "geometry" and "visible".
void write_window_settings(const char *section, Widget shell, WindowSettings *s);
// The shell of a window: a top-level popup shell whose window-manager
// close presses the window's Dismiss (or Cancel, or a question's No), the
// geometry, the private colours' colormap, the map-state handler and the
// help hook.
Widget create_window_shell(const char *name, Widget parent, const char *title, const char *icon_name,
                           const char *geometry, int *iconic, int help_topic);
// Gives the shell a minimum size, and a base size of 0 so that a size in
// its geometry is the size it gets (the toolkit takes a geometry's size
// from the base size, and without one from the minimum size).
void set_minimum_size(Widget shell, int width, int height);
// Lays the shell's controls out (realizing it, unmapped) at the size they
// ask for, which becomes the shell's minimum size; then gives it the size
// in its geometry, but never less than that.
void size_to_controls(Widget shell, const char *geometry);
// Pops the shell up, mapped and raised, moved in first where it would
// reach past the screen's right or bottom edge.
void popup_window(Widget shell);

void shellMapStateCB(Widget w, XtPointer flag, XEvent *event, Boolean *go_on);

#endif
