// The copyright and credits windows of the Help menu.
#ifndef KVX_GUI_CREDITS_H
#define KVX_GUI_CREDITS_H

#include <X11/Intrinsic.h>

#include <string>

// The rights file's text as the window shows it: a line end that follows
// another character becomes a blank, so lines join into paragraphs and
// each empty line stays one line break.
std::string fold_copyright_text(const std::string &file);

void copyrightInit();
void copyrightReadConfig();
void copyrightWriteConfig();
void copyrightShow();
void copyrightCreate();
void copyrightReadFile();
Widget copyrightCreateShell(Widget parent, const char *geometry);
void copyrightDismissCB(Widget w, XtPointer client, XtPointer call);

// creditsShow (below) from the Help menu; from the message window's
// icon the window is modal until its Dismiss.
void creditsInit();
void creditsReadConfig();
void creditsWriteConfig();
void creditsShowModal();
Widget creditsCreateShell(Widget parent, const char *geometry);
void creditsDismissCB(Widget w, XtPointer client, XtPointer call);
int credits_grabbed();

// The label texts, in the "::" compound-string syntax.
extern const char *const CREDITS_QUOTE;
extern const char *const CREDITS_LIST;

void creditsShow();

#endif
