// The yes/no question dialog, and small services many windows share:
// compound strings to text, path parts, the parent directories of a path
// and the test whether a text starts like a number.
//
// Questions are asked one at a time: a question asked while another is
// shown waits until that one is answered, so that every question gets
// exactly one answer, from the user's reply to that question.
#include "gui/shell/query.h"
#include "gui/shell/shown_names.h"

#include "gui/shell/call_trace.h"
#include "gui/shell/help.h"
#include "gui/shell/main_window.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_config.h"

#include <sys/stat.h>

#include <Xm/DrawnB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace {

// Puts yes/no questions to the user through one reusable popup, and offers text and path helpers
// that share no state with it. ask_yes_no appends to the queue, whose front entry is the one on
// display; both buttons and answer_yes_no end in answer, which removes the front entry, calls its
// function and brings up the next. The popup is built at the first question that finds a parent
// widget, and building it sets the text widget that questions are written into. Among the path
// helpers, make_parent_dirs recurses through dir_name and takes its components from base_name.
struct Question {
    std::string text;
    void (*answer)(int);
};

Widget query_shell = nullptr;
Widget query_text = nullptr;
// The question shown is the front one; the others wait in order.
std::deque<Question> questions;

// The first string is the XPM header: 16 by 16 pixels, 3 colours, one character per pixel. The
// rows below must keep to those sizes.
const char *const korvex_icon[] = {
    "16 16 3 1", ". c None", "X c #1c4cd2", "o c #f0f0f0",
    "................", ".XXXXXXXXXXXXXX.", ".XooooooooooooX.", ".XoXXooooooXXoX.",
    ".XoXXooooXXoooX.", ".XoXXooXXoooooX.", ".XoXXXXoooooooX.", ".XoXXXooooooooX.",
    ".XoXXXXoooooooX.", ".XoXXooXXoooooX.", ".XoXXooooXXoooX.", ".XoXXooooooXXoX.",
    ".XooooooooooooX.", ".XooooooooooooX.", ".XXXXXXXXXXXXXX.", "................"};

void show_front_question() {
    // answer calls this after each reply, so an empty queue is a normal case and leaves the popup
    // down.
    if (questions.empty()) return;
    if (!query_shell) {
        // Without windows (no display opened yet) the question waits for
        // its answer without a dialog.
        Widget parent = main_shell_widget() ? main_shell_widget() : korvex_top_level;
        if (!parent) return;
        query_shell = queryCreateShell(parent, "+16+96");
    }
    // The shell is kept from one question to the next, so its text is replaced before each popup;
    // otherwise the previous question would still be there.
    widget_set_text(query_text, questions.front().text.c_str());
    XtPopup(query_shell, XtGrabExclusive);
}

void answer(int reply) {
    if (questions.empty()) return;
    if (query_shell) XtPopdown(query_shell);
    // The entry is copied because pop_front destroys it, and it is removed before its function
    // runs. A function that asks a follow-up therefore finds the answered question gone: with one
    // other question waiting, the follow-up becomes the second and is shown after it.
    Question q = questions.front();
    questions.pop_front();
    if (q.answer) q.answer(reply);
    show_front_question();
}

Widget button(const char *name, const char *label, Widget form, XtCallbackProc cb) {
    Widget b = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, form, nullptr);
    set_label_text(b, label);
    set_help(b, 22);
    XtAddCallback(b, XmNactivateCallback, cb, nullptr);
    return b;
}

}  // namespace

void ask_yes_no(const char *question, void (*reply)(int)) {
    gui_trace("ask_yes_no", question ? question : "");
    questions.push_back({question ? question : "", reply});
    // A size of 1 means that no question was on display before this one. Otherwise the popup
    // belongs to an earlier question, and answer brings this one up in its turn.
    if (questions.size() == 1) show_front_question();
}

void answer_yes(Widget, XtPointer, XtPointer) { answer(1); }
void answer_no(Widget, XtPointer, XtPointer) { answer(2); }

int query_pending_count() { return static_cast<int>(questions.size()); }

// The argument is a flag while the reply handed on is 1 or 2: answer_yes_no(0) calls the
// question's function with 2.
int answer_yes_no(int yes) {
    if (questions.empty()) return 0;
    answer(yes ? 1 : 2);
    return 1;
}

void query_reset() {
    questions.clear();
    if (query_shell) XtPopdown(query_shell);
}

// Sets query_text, which show_front_question writes to, so it has to run before a question is
// shown. The form is managed last, once its children and their attachments are in place, so that
// it is laid out with all of them.
Widget queryCreateWidgets(Widget parent) {
    register_xmstring_converters(XtWidgetToApplicationContext(parent));
    Widget form = XtVaCreateWidget("queryMessageForm", xmFormWidgetClass, parent, nullptr);
    set_help(form, 22);
    Widget icon = XtVaCreateManagedWidget("queryKorvexButton", xmDrawnButtonWidgetClass, form, XmNlabelType,
                                          XmPIXMAP, XmNlabelPixmap, make_widget_pixmap(form, korvex_icon),
                                          XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 10, XmNleftAttachment,
                                          XmATTACH_FORM, XmNleftOffset, 10, nullptr);
    set_help(icon, 22);
    Widget label = XtVaCreateManagedWidget("queryMessageLabel", xmLabelWidgetClass, form, XmNleftAttachment,
                                           XmATTACH_WIDGET, XmNleftWidget, icon, XmNleftOffset, 10,
                                           XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget, icon,
                                           nullptr);
    // A question is no error: the label names the dialog, as its title does.
    set_label_text(label, "Query");
    set_help(label, 22);
    // A scrolled text as XmCreateScrolledText makes it, under its own name.
    Widget scrolled = XtVaCreateManagedWidget("queryScrolledWindow", xmScrolledWindowWidgetClass, form,
                                              XmNscrollingPolicy, XmAPPLICATION_DEFINED, XmNvisualPolicy,
                                              XmVARIABLE, XmNscrollBarDisplayPolicy, XmSTATIC, XmNshadowThickness, 0,
                                              nullptr);
    Arg args[8];
    int n = 0;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); ++n;
    XtSetArg(args[n], XmNcolumns, 51); ++n;
    XtSetArg(args[n], XmNrows, 6); ++n;
    XtSetArg(args[n], XmNwordWrap, True); ++n;
    XtSetArg(args[n], XmNscrollHorizontal, False); ++n;
    XtSetArg(args[n], XmNeditable, False); ++n;
    query_text = XmCreateText(scrolled, const_cast<char *>("queryMessageText"), args, static_cast<Cardinal>(n));
    // The attachments go on the scrolled window because that is the form's child; the text widget
    // lies inside it.
    XtVaSetValues(scrolled, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, icon, XmNtopOffset, 10,
                  XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 10, XmNrightAttachment, XmATTACH_FORM,
                  XmNrightOffset, 10, nullptr);
    set_help(scrolled, 22);
    set_help(query_text, 22);
    XtManageChild(query_text);
    Widget no = button("queryMessageNoButton", "No", form, answer_no);
    Widget yes = button("queryMessageYesButton", "Yes", form, answer_yes);
    XtVaSetValues(yes, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, scrolled, XmNtopOffset, 10,
                  XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 10, XmNleftAttachment, XmATTACH_FORM,
                  XmNleftOffset, 10, nullptr);
    // No takes its top edge from Yes, so both buttons must exist before this and Yes alone fixes
    // the height of the row.
    XtVaSetValues(no, XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, yes, XmNrightAttachment,
                  XmATTACH_FORM, XmNrightOffset, 10, nullptr);
    XtManageChild(form);
    return form;
}

Widget queryCreateShell(Widget parent, const char *geometry) {
    Widget shell = create_window_shell("queryShell", parent, "Query", "Query", geometry, nullptr, 22);
    queryCreateWidgets(shell);
    apply_private_colors(shell);
    return shell;
}

// Joins segments until one carries the separator flag, whose own text still counts: "ab", then
// "cd" with a separator, then "ef" gives "abcd". A segment that is present but empty yields an
// empty text rather than null.
char *xmstring_to_text(XmString string) {
    if (!string) return nullptr;
    XmStringContext context;
    if (!XmStringInitContext(&context, string)) return nullptr;
    std::string text;
    bool any = false;
    for (;;) {
        char *segment = nullptr;
        XmStringCharSet charset = nullptr;
        XmStringDirection direction;
        Boolean separator = False;
        if (!XmStringGetNextSegment(context, &segment, &charset, &direction, &separator)) break;
        if (segment) {
            text += segment;
            any = true;
            XtFree(segment);
        }
        XtFree(charset);
        if (separator) break;
    }
    XmStringFreeContext(context);
    return any ? strdup(text.c_str()) : nullptr;
}

// Trailing slashes go first, then the last component, then the slashes before it: "a//b/" becomes
// "a//b", "a/" and at last "a". "usr/" has no slash left after the first step and gives ".", while
// "/usr" is cut to nothing and gives "/".
std::string dir_name(const std::string &path) {
    if (path.empty() || path.find('/') == std::string::npos) return ".";
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p == "/") return "/";
    std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    p.resize(slash);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p.empty() ? "/" : p;
}

std::string base_name(const std::string &path) {
    if (path.empty()) return ".";
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p == "/") return "/";
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Recurses to the outermost directory first, since mkdir makes one level only. For "a/b/c" and an
// empty buffer the calls reach "a", whose directory "." ends the recursion; on the way back the
// buffer grows to "a/" and "a/b/", each made in turn. The last component, "c", is not created.
void make_parent_dirs(const std::string &path, std::string &buffer) {
    std::string dir = dir_name(path);
    if (dir == "." || dir == "/") return;
    make_parent_dirs(dir, buffer);
    buffer += base_name(dir);
    buffer += '/';
    mkdir(buffer.c_str(), 0770);  // an existing directory is fine
}

// Looks at the start alone, so "-.5" and "3abc" give 1 while "+-3" and "." give 0.
int is_number_text(const char *text) {
    if (!text) return 0;
    const char *c = text;
    if (*c == '+' || *c == '-') ++c;
    if (*c == '.') ++c;
    // The cast keeps a character with its high bit set from reaching isdigit as a negative value,
    // for which its behaviour is undefined.
    return std::isdigit(static_cast<unsigned char>(*c)) ? 1 : 0;
}
