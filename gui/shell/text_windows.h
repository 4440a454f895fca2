// The command-line, command-log and output windows.
#ifndef KVX_GUI_TEXT_WINDOWS_H
#define KVX_GUI_TEXT_WINDOWS_H

#include <X11/Intrinsic.h>

// Identifies the command line in the notepad calls: posting, unposting and asking for its
// position.
constexpr int CLI_NOTEPAD_KEY = 5;
// Characters the field accepts; cliTextActivateCB adds the newline afterwards, so a full field
// yields 512.
constexpr int CLI_FIELD_LIMIT = 511;
void cliInit();
void cliReadConfig();
void cliWriteConfig();
void cliCreate();
void cliShow();
void cliPostCB(Widget w, XtPointer client, XtPointer call);
void cliDismissCB(Widget w, XtPointer client, XtPointer call);
// Builds the form inside a notepad page and returns it, while cliUnpostedCB rebuilds the separate
// shell.
Widget cliPostedCB(Widget parent);
void cliUnpostedCB(Widget parent);
void cliTextActivateCB(Widget w, XtPointer client, XtPointer call);

void commandInit();
void commandReadConfig();
void commandWriteConfig();
void commandShow();
void commandDismissCB(Widget w, XtPointer client, XtPointer call);
void command_log_append(const char *text);

void outputInit();
void outputReadConfig();
void outputWriteConfig();
void outputShow();
void outputDismissCB(Widget w, XtPointer client, XtPointer call);
void output_indicator_reset();
// Null, empty or blank-line text is ignored.
void output_append_text(const char *text);
// 1 while the output button shows the new-output icon.
int output_indicator_state();
extern const char *const output_icon_normal[];
extern const char *const output_icon_new[];

#endif
