// Drives the front end's windows by widget name in a test program: the
// windows are built once per program on the test display (a test
// environment in window_driver.cpp), then found, pressed, toggled and typed
// into as the user would.
#ifndef KVX_TESTS_GUI_WINDOW_DRIVER_H
#define KVX_TESTS_GUI_WINDOW_DRIVER_H

#include <X11/Intrinsic.h>

#include <string>

namespace kvxtest {

extern XtAppContext driver_app;
extern Widget driver_top;

Widget find(const char *name);
// Calls a push button's activate callbacks (a test failure when missing).
void activate(const char *name);
// Sets a toggle as the user would (its callbacks run).
void toggle(const char *name, bool on);
// Types into a text field (value-changed runs) and optionally presses Return.
void type(const char *name, const char *text, bool enter);
// Keys as the user types them into a text field where its cursor stands:
// each through the field's own self-insert action, with the key code the
// display gives the character, so that the field's limits and callbacks
// apply as they do to a keyboard.
void keys(Widget field, const char *text);
// Return in a text field, through its own activate action.
void press_return(Widget field);
// A text field's text, or "<none>" when there is no such field.
std::string text_of(const char *name);
// Whether the call trace holds the call.
bool called(const std::string &call);
// Frees the plots of every window.
void clear_plots();
void flush_events();

}  // namespace kvxtest

#endif
