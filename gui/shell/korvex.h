// korvex, the front end.  This folder, gui/shell, is its shell and its
// link to the engine: start-up and exit, the engine's process and its two
// connections, the output reader and message table, the send queue, the
// plot list model and the plot command builder, the window registry, the
// main window, file selection and browsing, the settings file, help, and
// the message, command-log, command-line and output windows.  It also
// holds what every window is built on: the window frame (attr_window.h,
// control_window.h), the colour buttons (palette_colors.h) and the widget
// helpers (widgets.h).
//
// The two window folders, gui/plotwin (plot and operator windows) and
// gui/controls (control, colour and output windows), call the shell and
// never each other: a call from one to the other is declared here
// (registry.h).  The shell calls the windows' entry points: their init,
// show and settings functions, the registry's table, and the reader's
// dispatch of engine messages.
//
// This header: the version, start-up and exit.
#ifndef KVX_GUI_KORVEX_H
#define KVX_GUI_KORVEX_H

#include <X11/Intrinsic.h>

// ---------------------------------------------------------------------------
// Version
// ---------------------------------------------------------------------------

constexpr const char *KORVEX_VERSION = "4.1.1";

// ---------------------------------------------------------------------------
// Start-up and exit
// ---------------------------------------------------------------------------

// Window-manager allowances, by the X server's vendor string.
struct WindowManagerAllowance {
    int x_offset, y_offset;
    int title_height, border;
};
WindowManagerAllowance wm_allowance(const char *vendor);

// The main window's placement for a screen of width x height and the
// geometry option (or none): fills the main window's geometry text.
struct MainPlacement {
    int screen_width, screen_height;
    int x_offset, y_offset;
    char geometry[64];
};
MainPlacement place_main_window(int screen_width, int screen_height,
                                const WindowManagerAllowance &wm, const char *geometry);

constexpr int PRIVATE_COLOR_CELLS = 84;
constexpr int INTERFACE_COLORS = 20;
extern int private_colormap;       // 1 on a colour-mapped default visual
extern Colormap colormap_in_use;
extern int first_private_cell;
extern int posting_allowed;

// Hands the resources "korvex*ruvDraw.background" and "...foreground" to
// the palette as the engine's default window colours when they differ
// from the front end's own colours (and are not white and black); bit 0
// of the result for a background, bit 1 for a foreground.
int set_engine_default_colors(Display *display);

// The whole front end; korvex's main.  Returns only when the toolkit's
// main loop returns.
int korvex_main(int argc, char **argv);
// Called once after the engine's first prompt, before the main loop (a
// seam for tests that drive the front end in process).
void korvex_set_started_hook(void (*hook)(XtAppContext app));

void init_deferred_windows();
void exit_cleanup();

Cursor create_busy_cursor(Widget w);
int set_busy_cursor(int flag);

#endif
