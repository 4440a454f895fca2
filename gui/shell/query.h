// The yes/no question dialog and the small services many windows share.
#ifndef KVX_GUI_QUERY_H
#define KVX_GUI_QUERY_H

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <string>

// ask_yes_no (below): the answer function gets 1 for Yes, 2 for No,
// exactly once.  A question asked while another is shown waits for it.
void answer_yes(Widget w, XtPointer client, XtPointer call);
void answer_no(Widget w, XtPointer client, XtPointer call);
// Questions shown or waiting (tests).
int query_pending_count();
// Answers the question shown (1 yes, 0 no) as its button would; 0 when
// none is asked (tests).
int answer_yes_no(int yes);
// Drops every question without an answer (tests).
void query_reset();
Widget queryCreateShell(Widget parent, const char *geometry);
Widget queryCreateWidgets(Widget parent);

// The first line of a compound string (its text segments up to the first
// separator), malloc'd; none when it has no text.
char *xmstring_to_text(XmString string);
// "." for an empty path or one without "/"; a/b/c gives a/b, /usr gives /.
std::string dir_name(const std::string &path);
// The last component once trailing slashes are removed; "/" for "/".
std::string base_name(const std::string &path);
// Creates every directory of the path's directory part, outermost first,
// mode 0770, appending each component and "/" to buffer (start it empty
// for a relative path, "/" for an absolute one).
void make_parent_dirs(const std::string &path, std::string &buffer);
// 1 when the text starts with an optional sign, an optional point, a digit.
int is_number_text(const char *text);

void ask_yes_no(const char *question, void (*answer)(int));

#endif
