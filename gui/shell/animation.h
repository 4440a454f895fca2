// The animation controls of the main window's file panel: the time scale
// (0..1000), the time text and the five frame buttons, and the engine's
// "Newframe" message.
#ifndef KVX_GUI_ANIMATION_H
#define KVX_GUI_ANIMATION_H

#include <X11/Intrinsic.h>

constexpr int TIME_SCALE_MAX = 1000;

// Writes a time for the time text (at least 16 bytes).
void format_time_value(char *buffer, double x);
// The time scale's position of an open-files entry for the active window.
int scale_position(int index);
void send_setframe(int window);
void show_window_state(int index);
void refresh_time_controls();
// The time controls after a window switch (part of refresh_main_window).
void refresh_window_time_controls();
void time_scale_cb(Widget w, XtPointer client, XtPointer call);
void time_text_cb(Widget w, XtPointer client, XtPointer call);
// The frame buttons: 0 one back, 1 play backward, 2 play, 3 stop, 4 one
// forward.
void animation_button(int button);
// "Newframe W F": 0 done, -1 malformed, -2 frame out of range.
int proc_newframe_message(char *line);

#endif
