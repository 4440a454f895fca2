// The frame pieces the control windows share (block, group and species
// selection, animation, expressions): windows without Reset or Make
// default whose settings hold only the template's keys.
#ifndef KVX_GUI_CONTROL_WINDOW_H
#define KVX_GUI_CONTROL_WINDOW_H

#include <X11/Intrinsic.h>

#include "gui/shell/attr_window.h"

// Out of the notepad, shell destroyed, state and widgets forgotten.
void control_reset(AttrWindow &w);
// The template's keys of the window's section (posted, postposition,
// geometry, visible).
void control_read_config(AttrWindow &w);
void control_write_config(AttrWindow &w);
// The start-up of a window whose shell exists from the start: built, then
// posted into the notepad or shown as the settings say.
void control_init_shell(AttrWindow &w, void (*show)());

enum ControlButtons { CONTROL_APPLY = 1, CONTROL_DISMISS = 2, CONTROL_POST = 4 };
// The control area "<prefix>ControlAreaForm" with the buttons asked for,
// in the order Apply, Dismiss, Post.  Apply runs the callback given, or,
// for none, the window's apply unless Auto update is on.
Widget control_area(AttrWindow &w, Widget parent, unsigned buttons, XtCallbackProc apply = nullptr);

// Settings values "on" and "off"; anything else leaves the flag.
void control_read_on_off(const char *value, int *flag);

#endif
