// The message window: errors, warnings and messages, and the preferences
// that decide which of them show.
#ifndef KVX_GUI_MESSAGE_WINDOW_H
#define KVX_GUI_MESSAGE_WINDOW_H

#include <X11/Intrinsic.h>

// kind 0 error, 1 warning, 2 message.
void show_message(int kind, const char *text);
void errorInit(Widget top);
void errorReadConfig();
void errorWriteConfig();
void errorShow();
void errorDismissCB(Widget w, XtPointer client, XtPointer call);
void errorReleaseNotesCB(Widget w, XtPointer client, XtPointer call);
void errorIconCB(Widget w, XtPointer client, XtPointer call);
Widget errorCreateShell(Widget parent, const char *geometry);
int error_window_pending();
int error_window_up();

extern int pref_display_warnings;  // applied preference "Display warnings"
extern int pref_display_messages;  // applied preference "Display messages"

#endif
