// The lighting window: every engine window's eight light sources as the
// front end keeps them, the commands that send them, the settings
// section "light", and the window with its shaded preview.
#ifndef KVX_GUI_LIGHT_WINDOW_H
#define KVX_GUI_LIGHT_WINDOW_H

#include <X11/Intrinsic.h>

#include <cstddef>

#include "gui/controls/light_commands.h"
#include "gui/controls/m3d_math.h"
#include "gui/shell/window_manage.h"

void lightInit(Widget parent);
void lightReadConfig();
void lightWriteConfig();
void lightShow();
void lightApply();
// The lights of the working copy: all, or those changed since the last
// apply; "redraw" after them with redraw.
void lightSendCommand(int all, int redraw);
// "winset N nocopy" and the eight stored lights of window N.
void lightSendWindow(int window = active_window);
// The active window's stored lighting becomes the working copy.
void lightLoadWindow(int window);
// The engine copied a window's lighting (windows 1..16).
void lightCopyWindow(int from, int to);
void lightUpdateWidgets();
void lightDrawPreview();

// A saved "WxH+X+Y" comes back at its size, never below the window's
// minimum 446 x 298; "+X+Y" stays; anything else leaves the geometry.
void light_read_geometry(const char *value, char *geometry, std::size_t size);

// The state behind the window (tests).
LightLayout *light_layout(int window);  // applied, windows 1..16
LightLayout &light_working();
int *light_changed();                    // [0] layout, [1..8] lights
int light_saved(int window, int index);  // marked for the settings
const char *light_geometry();
int light_window_up();
// The scene rotation and the preview's event handling as the drawing
// surface receives it.
M3dMatrix light_rotation();
void light_preview_event(XEvent *event);
// Draws the preview scene of a layout into the renderer's pixmap with the
// scene rotation R (the renderer must exist).
void light_render_scene(const LightLayout &layout, const M3dMatrix &rotation);
// Forgets every window's lighting and the settings state (tests).
void light_reset_all();

#endif
