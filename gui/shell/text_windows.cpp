// The three text windows: the command line (typed engine commands), the
// command log (every text queued for the engine) and the output window
// (engine output no handler took, and every message).
#include "gui/shell/text_windows.h"
#include "gui/shell/shown_names.h"

#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/help.h"
#include "gui/shell/main_window.h"
#include "gui/shell/notepad.h"
#include "gui/shell/reader.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_config.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A scrolling log text: lines counted; past 11 lines each new line
// scrolls the view up by one.
struct LogText {
    // Null until the owning window builds its widgets; until then log_append counts lines but
    // draws nothing.
    Widget text;
    int lines;
};

// Counts the newlines first, inserts the text at the end, then scrolls once for each counted line
// beyond the eleventh. With lines at 10, a text holding three newlines takes the count to 13 and
// scrolls twice, at 12 and at 13. Text without a newline is inserted but moves neither the count
// nor the view.
void log_append(LogText &log, const char *text) {
    int newlines = 0;
    for (const char *c = text; *c; ++c) newlines += *c == '\n' ? 1 : 0;
    if (log.text) {
        XmTextPosition end = XmTextGetLastPosition(log.text);
        // The engine's and the user's text, in the text's own font.
        const std::string shown = shown_text(log.text, text);
        XmTextInsert(log.text, end, const_cast<char *>(shown.c_str()));
    }
    for (int i = 0; i < newlines; ++i) {
        ++log.lines;
        if (log.lines > 11 && log.text) XmTextScroll(log.text, 1);
    }
}

Widget make_button(const char *name, const char *label, Widget parent, XtCallbackProc cb, int topic) {
    Widget b = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, parent, nullptr);
    set_label_text(b, label);
    XtAddCallback(b, XmNactivateCallback, cb, nullptr);
    set_help(b, topic);
    return b;
}

// The parameter "above" is the widget that will sit under the text; null stretches the text to the
// form's bottom edge instead. A widget passed here must already exist, which is why these windows
// are built from the bottom up.
Widget make_log_text(const char *name, Widget form, Widget above, int columns, int rows, int topic) {
    Arg args[8];
    int n = 0;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); ++n;
    XtSetArg(args[n], XmNeditable, False); ++n;
    // With 0 columns no size is set here; commandInit gives the text and its scrolled window their
    // sizes afterwards.
    if (columns) {
        XtSetArg(args[n], XmNcolumns, columns); ++n;
        XtSetArg(args[n], XmNrows, rows); ++n;
    }
    Widget text = XmCreateScrolledText(form, const_cast<char *>(name), args, static_cast<Cardinal>(n));
    set_help(text, topic);
    set_help(XtParent(text), topic);
    // XmCreateScrolledText returns the text itself, whose parent is the scrolled window. That
    // parent is the form's child, so the attachments belong on it; set on the text they would not
    // affect the form's layout.
    XtVaSetValues(XtParent(text), XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 10, XmNleftAttachment,
                  XmATTACH_FORM, XmNleftOffset, 10, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 10,
                  XmNbottomAttachment, above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNbottomWidget, above,
                  XmNbottomOffset, 10, nullptr);
    XtManageChild(text);
    return text;
}

// ---- command line ----

struct {
    Widget shell;
    WindowSettings settings;
    int up;
    int iconic;
    LogText history;
    Widget field, post_button, history_window;
} cli = {nullptr, {"+26+660", 0, 0, 0}, 0, 1, {nullptr, 0}, nullptr, nullptr, nullptr};

// Serves both homes of the command line, its own shell and a notepad page. A run overwrites the
// widget pointers in cli, so the callbacks act on the newest set of widgets.
Widget cli_create_widgets(Widget parent) {
    register_xmstring_converters(XtWidgetToApplicationContext(parent));
    Widget form = XtVaCreateWidget("cliInnerForm", xmFormWidgetClass, parent, nullptr);
    set_help(form, 433);
    Widget dismiss = make_button("cliDismissButton", "Dismiss", form, cliDismissCB, 3);
    XtVaSetValues(dismiss, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 10, XmNrightAttachment,
                  XmATTACH_FORM, XmNrightOffset, 10, nullptr);
    cli.post_button = make_button("cliPostButton", "Post", form, cliPostCB, 14);
    XtVaSetValues(cli.post_button, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 10, XmNrightAttachment,
                  XmATTACH_WIDGET, XmNrightWidget, dismiss, XmNrightOffset, 10, nullptr);
    cli.field = XtVaCreateManagedWidget("cliTextField", xmTextFieldWidgetClass, form, XmNcolumns, 35,
                                        XmNmaxLength, CLI_FIELD_LIMIT, XmNleftAttachment, XmATTACH_FORM,
                                        XmNleftOffset, 10, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 10,
                                        XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, dismiss,
                                        XmNbottomOffset, 10, nullptr);
    XtAddCallback(cli.field, XmNactivateCallback, cliTextActivateCB, nullptr);
    set_help(cli.field, 432);
    cli.history.text = make_log_text("cliText", form, cli.field, 35, 6, 431);
    cli.history.lines = 0;
    // The scrolled window, not the text, is kept here so that cliPostedCB can hide the history
    // together with its scroll bars.
    cli.history_window = XtParent(cli.history.text);
    XtManageChild(form);
    return form;
}

void cli_create_shell(Widget parent, const char *geometry) {
    cli.shell = create_window_shell("cliShell", parent, "Command Line Interface", "CLI", geometry, &cli.iconic,
                                    433);
    // The shell can also be destroyed from outside cliPostCB; clearing the pointer here lets the
    // null tests in cliShow and cliInit see that a new one is needed.
    XtAddCallback(cli.shell, XmNdestroyCallback, [](Widget, XtPointer, XtPointer) { cli.shell = nullptr; },
                  nullptr);
    Widget form = XtVaCreateManagedWidget("cliForm", xmFormWidgetClass, cli.shell, nullptr);
    set_help(form, 433);
    cli_create_widgets(form);
    apply_private_colors(cli.shell);
}

void cli_unpost() {
    cli.settings.posted = 0;
    // cliUnpostedCB creates the shell that popup_window needs next, so the page has to be taken
    // down first.
    notepad_unpost(CLI_NOTEPAD_KEY, cliUnpostedCB);
    popup_window(cli.shell);
}

// ---- command log and output: a shell with a log text and Dismiss ----

struct LogWindow {
    Widget shell;
    WindowSettings settings;
    int up;
    int iconic;
    LogText log;
};

LogWindow command = {nullptr, {"+16+96", 0, 0, 0}, 0, 1, {nullptr, 0}};
LogWindow output = {nullptr, {"+16+96", 0, 0, 0}, 0, 1, {nullptr, 0}};
int output_indicator = 0;

// Builds the window "<prefix>Shell" with "<prefix>Form", "<prefix>Text"
// above "<prefix>DismissButton"; columns 0 leaves the text's size to the
// caller.
void build_log_window(LogWindow &w, const std::string &prefix, const char *title, const char *icon_name, int topic,
                      XtCallbackProc dismiss_cb, int columns, int rows) {
    read_window_settings(prefix.c_str(), &w.settings);
    w.shell = create_window_shell((prefix + "Shell").c_str(), korvex_top_level, title, icon_name, w.settings.geometry,
                                  &w.iconic, topic);
    Widget form = XtVaCreateWidget((prefix + "Form").c_str(), xmFormWidgetClass, w.shell, nullptr);
    set_help(form, topic);
    Widget dismiss = make_button((prefix + "DismissButton").c_str(), "Dismiss", form, dismiss_cb, 3);
    XtVaSetValues(dismiss, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 10, XmNleftAttachment,
                  XmATTACH_FORM, XmNleftOffset, 10, nullptr);
    w.log.text = make_log_text((prefix + "Text").c_str(), form, dismiss, columns, rows, topic);
    XtManageChild(form);
}

void show_log_window(LogWindow &w) {
    popup_window(w.shell);
    w.up = 1;
}

void dismiss_log_window(LogWindow &w) {
    // Popping down hides the shell without destroying it, so the log text and its line count
    // survive until the next show.
    if (w.shell) XtPopdown(w.shell);
    w.up = 0;
}

void set_output_indicator(int state) {
    // Stored before the button test, so output_indicator_state reports the state even while no
    // button exists.
    output_indicator = state;
    Widget button = main_output_button();
    if (!button) return;
    Pixmap pm = make_widget_pixmap(button, state ? output_icon_new : output_icon_normal);
    XtVaSetValues(button, XmNlabelPixmap, pm, nullptr);
}

}  // namespace

// The output button's two icons: a page, and the page with a fresh mark.
const char *const output_icon_normal[] = {
    "16 16 7 1", ". c None", "a c #fefefc", "b c #0276ac", "c c #54a1c3", "d c #bed6e1", "e c #575755",
    "f c #222221",
    "................", "..fffffffff.....", "..faaaaaaaff....", "..faeeeeeafaf...", "..faaaaaaafff...",
    "..faeeeeeaaaf...", "..faaaaaaaaaf...", "..faeeeeeeeaf...", "..faaaaaaaaaf...", "..faeeeeeeeaf...",
    "..faaaaaaaaaf...", "..faeeeeeeeaf...", "..faaaaaaaaaf...", "..fffffffffff...", "................",
    "................"};
const char *const output_icon_new[] = {
    "16 16 7 1", ". c None", "a c #fefefc", "b c #d21e1c", "c c #e16365", "d c #efabaa", "e c #575755",
    "f c #222221",
    "................", "..fffffffff.bb..", "..faaaaaaaffbb..", "..faeeeeeafabb..", "..faaaaaaafff...",
    "..faeeeeeaaabb..", "..faaaaaaaaaf...", "..faeeeeeeeaf...", "..faaaaaaaaaf...", "..faeeeeeeeaf...",
    "..faaaaaaaaaf...", "..faeeeeeeeaf...", "..faaaaaaaaaf...", "..fffffffffff...", "................",
    "................"};

// ---- command line ----

void cliReadConfig() { read_window_settings("cli", &cli.settings); }

// The geometry is refreshed only from a realized, unposted window, as XtWindow is zero before
// that; otherwise the stored one is written back. A posted command line saves its notepad position
// in place of its visible flag.
void cliWriteConfig() {
    if (!cli.settings.posted && cli.shell && XtWindow(cli.shell))
        get_window_geometry(cli.shell, cli.settings.geometry, &cli.settings.visible);
    config_set_value("cli", "posted", cli.settings.posted ? "true" : "false");
    config_set_value("cli", "geometry", cli.settings.geometry);
    if (!cli.settings.posted) {
        config_set_value("cli", "visible", cli.settings.visible ? "true" : "false");
    } else {
        cli.settings.postposition = notepad_position(CLI_NOTEPAD_KEY);
        config_set_value("cli", "postposition", std::to_string(cli.settings.postposition).c_str());
    }
}

void cliCreate() { cli_create_shell(korvex_top_level, cli.settings.geometry); }

void cliInit() {
    cliReadConfig();
    if (cli.settings.posted) {
        if (!cli.shell) cliCreate();
        notepad_post_at(cli.settings.postposition, CLI_NOTEPAD_KEY, "Command Line Interface", cliPostedCB);
    } else if (cli.settings.visible) {
        cliShow();
    }
}

// For a posted command line, showing means moving it back to its own shell, which cli_unpost also
// pops up. Otherwise the shell is built on first use and reused after a dismissal, keeping its
// history.
void cliShow() {
    if (cli.settings.posted) {
        cli_unpost();
        return;
    }
    if (!cli.shell) cliCreate();
    popup_window(cli.shell);
    cli.up = 1;
}

// The same button posts and unposts: settings.posted picks the direction, and cliPostedCB changes
// the label to match.
void cliPostCB(Widget, XtPointer, XtPointer) {
    if (cli.settings.posted) {
        cli_unpost();
        return;
    }
    cli.settings.posted = 1;
    if (cli.shell) {
        // The geometry has to be read while the shell still exists; cliUnpostedCB uses it to bring
        // the window back to the same place.
        get_window_geometry(cli.shell, cli.settings.geometry, &cli.settings.visible);
        // Xt puts off the actual destruction until the current event has been dispatched, so the
        // pressed button stays valid during this callback. The pointer is cleared at once so that
        // later code does not use the dying shell.
        XtDestroyWidget(cli.shell);
        cli.shell = nullptr;
    }
    notepad_post(CLI_NOTEPAD_KEY, "Command Line Interface", cliPostedCB);
}

// Unlike cli_unpost, dismissing a posted command line is not followed by a popup: cliUnpostedCB
// still rebuilds the shell for a later cliShow.
void cliDismissCB(Widget, XtPointer, XtPointer) {
    if (cli.settings.posted) {
        cli.settings.posted = 0;
        notepad_unpost(CLI_NOTEPAD_KEY, cliUnpostedCB);
    } else if (cli.shell) {
        XtPopdown(cli.shell);
    }
    cli.up = 0;
}

Widget cliPostedCB(Widget parent) {
    Widget form = cli_create_widgets(parent);
    cli.up = 0;
    set_label_text(cli.post_button, "Unpost");
    // The posted form shows just the field and the buttons; typed commands are still added to the
    // hidden history text.
    XtUnmanageChild(cli.history_window);
    // The field is the top of the posted form.
    XtVaSetValues(cli.field, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 0, nullptr);
    return form;
}

// cli_create_shell runs cli_create_widgets again, so the button reads "Post" once more and the
// history starts empty with a zero line count.
void cliUnpostedCB(Widget parent) {
    cli_create_shell(parent, cli.settings.geometry);
    XtManageChild(cli.history_window);
    cli.settings.posted = 0;
}

// Runs when Return is pressed in the field. Backslashes become spaces and one newline ends the
// command: typing "run a\b" logs and sends "run a b" plus a newline. An empty field still sends a
// bare newline.
void cliTextActivateCB(Widget, XtPointer, XtPointer) {
    std::string text = widget_get_text(cli.field);
    XmTextFieldSetString(cli.field, const_cast<char *>(""));
    for (char &c : text)
        if (c == '\\') c = ' ';
    text += "\n";
    log_append(cli.history, text.c_str());
    send_command(text.c_str());
}

// ---- command log ----

void commandReadConfig() { read_window_settings("command", &command.settings); }
void commandWriteConfig() { write_window_settings("command", command.shell, &command.settings); }

void commandInit() {
    build_log_window(command, "command", "Command log", "Command", 305, commandDismissCB, 0, 0);
    XtVaSetValues(command.log.text, XmNwidth, 581, XmNheight, 194, nullptr);
    XtVaSetValues(XtParent(command.log.text), XmNwidth, 600, XmNheight, 213, nullptr);
    apply_private_colors(command.shell);
    if (command.settings.visible) commandShow();
}

void commandShow() { show_log_window(command); }
void commandDismissCB(Widget, XtPointer, XtPointer) { dismiss_log_window(command); }

void command_log_append(const char *text) {
    gui_trace("command_log_append", text);
    log_append(command.log, text);
}

// ---- output ----

void outputReadConfig() { read_window_settings("output", &output.settings); }
void outputWriteConfig() { write_window_settings("output", output.shell, &output.settings); }

// The backlog in gui_output_text becomes the content of the new text widget, so output_append_text
// may be called before this; log_append has already counted those lines.
void outputInit() {
    build_log_window(output, "output", "Output", "Output", 75, outputDismissCB, 70, 9);
    // Text logged before the window existed.
    widget_set_text(output.log.text, gui_output_text().c_str());
    apply_private_colors(output.shell);
    if (output.settings.visible) outputShow();
}

void outputShow() { show_log_window(output); }

void outputDismissCB(Widget, XtPointer, XtPointer) {
    dismiss_log_window(output);
    output_indicator_reset();
}

void output_indicator_reset() { set_output_indicator(0); }
int output_indicator_state() { return output_indicator; }

void output_append_text(const char *text) {
    if (!text || !*text) return;
    // Looks past leading blanks and drops the whole text if a newline comes next: two blanks and a
    // newline leave no trace, while "  done" is kept with its blanks.
    const char *c = text;
    while (*c == ' ' || *c == '\t') ++c;
    if (*c == '\n') return;
    // The buffer is filled whether or not the window exists. outputInit reads it once to catch up,
    // and later text reaches the widget through log_append.
    gui_output_text() += text;
    log_append(output.log, text);
    // Until the engine's first prompt the windows cannot be seen (the main
    // loop has not started): an engine that ends early is read on the
    // terminal.
    if (!first_prompt_seen && !gui_messages_are_quiet()) {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
    // Set even while the window is open; dismissing it brings back the normal icon.
    set_output_indicator(1);
}
