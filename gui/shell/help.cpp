// The help window and the help hooks every widget carries.
#include "gui/shell/help.h"

#include "common/safe_file.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/query.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Marks "no help file" in current_file. The comparisons go by content, so a topic whose file is
// "NONE" counts as having no help too.
constexpr const char *NO_HELP_FILE = "NONE";
// The slot right after the line width pictures, which take 18 to 21.
constexpr int HELP_ICON_SLOT = 22;

// All null until the window is first built; FillHelpText tests help_text for that. create_widgets
// sets the last three, while helpShow sets shell.
Widget shell = nullptr, title_label = nullptr, help_text = nullptr, notes_text = nullptr;
std::string current_file = NO_HELP_FILE;
int up = 0, iconic = 1;

const char *const help_icon[] = {
    "16 16 2 1", ". c None", "X c #1c4cd2",
    "................", ".....XXXXXX.....", "....XX....XX....", "...XX......XX...", "...........XX...",
    "...........XX...", "..........XX....", ".........XX.....", "........XX......", ".......XX.......",
    ".......XX.......", "................", ".......XX.......", ".......XX.......", "................",
    "................"};

// A whole file, or false when it cannot be opened.
bool read_whole(const std::string &path, std::string &text) {
    // text is left alone when the file cannot be opened, so the caller can put its own message
    // there; an empty file gives true and empty text.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// Returns the text widget and not the scrolled window around it, because the callers fill and read
// the text. Placing the pane in the form therefore goes through XtParent of the result.
Widget scrolled_text(Widget form, const char *window, const char *text, int rows, bool editable, int help) {
    Widget sw = XtVaCreateManagedWidget(window, xmScrolledWindowWidgetClass, form, XmNscrollingPolicy,
                                        XmAPPLICATION_DEFINED, XmNvisualPolicy, XmVARIABLE,
                                        XmNscrollBarDisplayPolicy, XmSTATIC, XmNshadowThickness, 0, nullptr);
    set_help(sw, help);
    Widget t = XtVaCreateManagedWidget(text, xmTextWidgetClass, sw, XmNeditMode, XmMULTI_LINE_EDIT, XmNcolumns, 48,
                                       XmNrows, rows, XmNwordWrap, True, XmNscrollHorizontal, False,
                                       XmNcursorPositionVisible, editable, XmNeditable, editable, nullptr);
    set_help(t, help);
    return t;
}

Widget create_widgets(Widget parent) {
    register_xmstring_converters(XtWidgetToApplicationContext(parent));
    // The form is created unmanaged and managed only after its children are in place, so it works
    // out their layout once instead of after each addition.
    Widget form = XtVaCreateWidget("helpForm", xmFormWidgetClass, parent, XmNfractionBase, 100, nullptr);
    set_help(form, 329);
    Widget icon = XtVaCreateManagedWidget("helpIcon", xmLabelWidgetClass, form, XmNlabelType, XmPIXMAP,
                                          XmNlabelPixmap, make_widget_pixmap(form, help_icon), XmNrecomputeSize,
                                          False, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 10,
                                          XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 40, nullptr);
    set_help(icon, 329);
    Widget on = XtVaCreateManagedWidget("helpHelpOnLabel", xmLabelWidgetClass, form, XmNtopAttachment,
                                        XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, icon, XmNleftAttachment,
                                        XmATTACH_WIDGET, XmNleftWidget, icon, XmNleftOffset, 10, nullptr);
    set_label_text(on, "Help on:");
    set_help(on, 327);
    title_label = XtVaCreateManagedWidget("helpLabel", xmLabelWidgetClass, form, XmNtopAttachment, XmATTACH_WIDGET,
                                          XmNtopWidget, on, XmNleftAttachment, XmATTACH_OPPOSITE_WIDGET,
                                          XmNleftWidget, on, nullptr);
    set_label_text(title_label, "No Help Available");
    set_help(title_label, 327);
    Widget dismiss = XtVaCreateManagedWidget("helpDismissButton", xmPushButtonWidgetClass, form,
                                             XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 10,
                                             XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 10, nullptr);
    set_label_text(dismiss, "Dismiss");
    set_help(dismiss, 3);
    XtAddCallback(dismiss, XmNactivateCallback, helpDismissCB, nullptr);
    // This label splits the window: its top sits at 70 of the form's 100 fractions, the help text
    // fills the space above it, and the notes fill the space below, down to the Dismiss button.
    // Both panes attach to it, so it has to exist before them.
    Widget user = XtVaCreateManagedWidget("helpUserLabel", xmLabelWidgetClass, form, XmNtopAttachment,
                                          XmATTACH_POSITION, XmNtopPosition, 70, XmNleftAttachment, XmATTACH_FORM,
                                          XmNleftOffset, 10, nullptr);
    set_label_text(user, "User Notes");
    set_help(user, 328);
    help_text = scrolled_text(form, "helpTextScrolledWindow", "helpSystemText", 19, false, 326);
    XtVaSetValues(XtParent(help_text), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, title_label, XmNtopOffset, 10,
                  XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 10, XmNrightAttachment, XmATTACH_FORM,
                  XmNrightOffset, 10, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, user, XmNbottomOffset, 5,
                  nullptr);
    notes_text = scrolled_text(form, "helpUserScrolledWindow", "helpUserText", 5, true, 328);
    XtVaSetValues(XtParent(notes_text), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, user, XmNtopOffset, 5,
                  XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 10, XmNrightAttachment, XmATTACH_FORM,
                  XmNrightOffset, 10, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, dismiss,
                  XmNbottomOffset, 10, nullptr);
    // Runs on every change of the text, whether typed or set with XmTextSetString, so filling the
    // pane for a topic also reaches the save.
    XtAddCallback(notes_text, XmNvalueChangedCallback, saveUserNotesCB, nullptr);
    XtManageChild(form);
    return form;
}

}  // namespace

// The number is searched for and not used as an index, so the table may have gaps or stand in any
// order; of two entries with the same number the first wins.
const HelpTopic *find_help_topic(int number) {
    for (int i = 0; i < help_topic_count; ++i)
        if (help_topics[i].number == number) return &help_topics[i];
    return nullptr;
}

std::string help_directory() {
    // With KORVEXHELPHOME unset and VEZODURIVA at /opt/kvx the result is /opt/kvx/help; only the
    // second variable gets the suffix.
    if (const char *dir = std::getenv("KORVEXHELPHOME")) return dir;
    if (const char *home = std::getenv("VEZODURIVA")) return std::string(home) + "/help";
    return "";
}

std::string help_home_directory() {
    const char *home = std::getenv("HOME");
    // An empty HOME counts as unset and falls through to the password entry of the real user id.
    if (home && *home) return home;
    struct passwd *pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

// Leaves it to the caller to store the shell. Each call points the file's label and text pointers
// at the newest window, so an earlier one would no longer be filled.
Widget helpCreateShell(Widget parent, const char *geometry) {
    register_pixmap_slot(HELP_ICON_SLOT, help_icon);
    Widget s = create_window_shell("helpShell", parent, "Korvex Help", "Korvex Help", geometry, &iconic, 329);
    create_widgets(s);
    apply_private_colors(s);
    return s;
}

void helpShow() {
    // Built on first use and then kept: dismissing only pops the window down, so later calls show
    // the same widgets again. korvex_top_level has to exist by the first call.
    if (!shell) shell = helpCreateShell(korvex_top_level, "+900+300");
    popup_window(shell);
    up = 1;
}

void helpDismissCB(Widget, XtPointer, XtPointer) {
    if (shell) XtPopdown(shell);
    up = 0;
}

void ShowHelpTopic(int topic) {
    // Comes first because it creates the title label and the text panes; otherwise FillHelpText
    // would return early on first use and the title would go to a null widget. An unknown topic
    // still opens the window, with the no-help texts.
    helpShow();
    const HelpTopic *t = find_help_topic(topic);
    FillHelpText(t ? t->file : NO_HELP_FILE);
    set_label_text(title_label, t ? t->title : "No Help Available");
}

void FillHelpText(const char *name) {
    if (!help_text) return;
    // Has to change before the notes pane is filled: filling it runs saveUserNotesCB, which picks
    // its file from current_file. The other way round, the new topic's notes would be written over
    // the previous topic's file.
    current_file = name ? name : NO_HELP_FILE;
    if (current_file == NO_HELP_FILE) {
        XmTextSetString(help_text, const_cast<char *>("No help available on selection."));
        XmTextSetString(notes_text, const_cast<char *>("No help available on selection."));
        XmTextShowPosition(help_text, 0);
        XmTextShowPosition(notes_text, 0);
        return;
    }
    std::string dir = help_directory();
    if (dir.empty()) {
        show_message(0, "You must set the KORVEXHELPHOME or VEZODURIVA environmental variable.");
        return;
    }
    std::string text;
    if (!read_whole(dir + "/" + current_file, text)) text = "Help file could not be found.";
    XmTextSetString(help_text, const_cast<char *>(text.c_str()));
    std::string notes;
    if (!read_whole(help_home_directory() + "/.KorvexHelp/" + current_file, notes)) notes = "No user notes yet typed.";
    XmTextSetString(notes_text, const_cast<char *>(notes.c_str()));
    XmTextShowPosition(help_text, 0);
    XmTextShowPosition(notes_text, 0);
}

void saveUserNotesCB(Widget, XtPointer, XtPointer) {
    if (current_file == NO_HELP_FILE) {
        show_message(1, "No helpfile for selection.");
        return;
    }
    char *text = XmTextGetString(notes_text);
    std::string notes = text ? text : "";
    XtFree(text);
    // FillHelpText puts this placeholder into the pane itself, and that alone runs this callback.
    // Without the return, merely looking at a topic would create a notes file holding the
    // placeholder. The text must match the one set there exactly.
    if (notes == "No user notes yet typed.") return;
    std::string path = help_home_directory() + "/.KorvexHelp";
    // Once the directory exists this call fails without effect; if it could not be made, the write
    // below fails and reports it.
    mkdir(path.c_str(), 0770);
    path += "/";
    // The finished path has to equal the one FillHelpText reads, .KorvexHelp/ followed by
    // current_file, or saved notes would not come back.
    make_parent_dirs(current_file, path);
    path += base_name(current_file);
    // The notes file is never reached through a symbolic link, and a failed
    // save keeps the notes written before.
    if (safe_write_file(path.c_str(), notes, 0660, SAFE_NO_LINK) != 0) {
        std::string message = "Cannot create file \"" + path + "\".";
        show_message(0, message.c_str());
        std::printf("***ERROR:    Cannot create file \"%s\".\n   File:     korvex/help_cb\n"
                    "   Function: saveUserNotesCB()\n\n",
                    path.c_str());
        return;
    }
}

void helpShowTopic(int topic) { ShowHelpTopic(topic); }

// The topic number travels in the client data pointer itself, not in memory it points to; set_help
// packs it the same way.
void helpCB(Widget, XtPointer topic, XtPointer) { ShowHelpTopic(static_cast<int>(reinterpret_cast<long>(topic))); }

void widgetHelpEventCB(Widget w, XtPointer topic, XEvent *event, Boolean *) {
    switch (event->type) {
    case ButtonRelease:
        if (event->xbutton.button == Button3) ShowHelpTopic(static_cast<int>(reinterpret_cast<long>(topic)));
        break;
    case MotionNotify: hint_motion(); break;
    case EnterNotify: hint_enter(w); break;
    case LeaveNotify: hint_hide(); break;
    default: break;
    }
}

void set_help(Widget w, int topic) {
    XtPointer t = reinterpret_cast<XtPointer>(static_cast<long>(topic));
    XtAddCallback(w, XmNhelpCallback, helpCB, t);
    // Gadgets have no window of their own to receive events, so they get the help callback alone.
    // This mask delivers button releases only; the motion, enter and leave cases of
    // widgetHelpEventCB need a registration with a wider mask.
    if (XtIsWidget(w)) XtAddEventHandler(w, ButtonReleaseMask, False, widgetHelpEventCB, t);
}
