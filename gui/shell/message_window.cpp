// The message window: one message at a time, later ones counted until
// Dismiss.  Every message is also logged in the output window.
#include "gui/shell/message_window.h"
#include "gui/shell/shown_names.h"

#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/credits.h"
#include "gui/shell/help.h"
#include "gui/shell/registry.h"
#include "gui/shell/text_windows.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_config.h"

#include <Xm/DrawnB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Builds a single reusable popup at start-up and feeds it messages for the rest of the run.
// errorInit reads the stored geometry, then creates the shell and its widgets, whose handles stay
// in the statics here. show_message is the way in for text: it logs, applies the user's
// preferences, and then either fills the widgets and calls errorShow or just updates the count.
// errorDismissCB resets that state, so the next message gets the window to itself.
Widget shell = nullptr;
WindowSettings settings = {"+100+250", 0, 0, 0};
// Messages accepted since the last Dismiss, including the one on display; with 3 pending, the
// label reads "2 more messages."
int pending = 0;
int up = 0;
int iconic = 1;
Widget kind_label = nullptr, message_text = nullptr, more_label = nullptr, notes_button = nullptr;

// XPM data: 16 by 16 pixels, 2 colours, one character per pixel. The two colour lines and 16 rows
// that follow must agree with that header.
const char *const message_icon[] = {
    "16 16 2 1", ". c None", "X c #d21e1c",
    "................", "......XXXX......", "....XXXXXXXX....", "...XXXXXXXXXX...",
    "..XXXXX..XXXXX..", "..XXXXX..XXXXX..", ".XXXXXX..XXXXXX.", ".XXXXXX..XXXXXX.",
    ".XXXXXX..XXXXXX.", ".XXXXXXXXXXXXXX.", "..XXXXX..XXXXX..", "..XXXXX..XXXXX..",
    "...XXXXXXXXXX...", "....XXXXXXXX....", "......XXXX......", "................"};

// Builds the form from top to bottom, each row attached to the widget above it, so the creation
// order matters: an attachment needs its neighbour's handle. The form is managed last, once all
// its children exist.
Widget create_widgets(Widget parent) {
    register_xmstring_converters(XtWidgetToApplicationContext(parent));
    Widget form = XtVaCreateWidget("errorForm", xmFormWidgetClass, parent, nullptr);
    set_help(form, 19);
    Pixmap icon = make_widget_pixmap(form, message_icon);
    Widget icon_button = XtVaCreateManagedWidget(
        "errorKorvexButton", xmDrawnButtonWidgetClass, form, XmNlabelType, XmPIXMAP, XmNlabelPixmap, icon,
        XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 10, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 10,
        nullptr);
    XtAddCallback(icon_button, XmNactivateCallback, errorIconCB, nullptr);
    set_help(icon_button, 19);
    // Bottom-aligned with the icon rather than hung below it, so the heading sits beside the
    // picture.
    kind_label = XtVaCreateManagedWidget("errorErrorLabel", xmLabelWidgetClass, form, XmNleftAttachment,
                                         XmATTACH_WIDGET, XmNleftWidget, icon_button, XmNleftOffset, 10,
                                         XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget,
                                         icon_button, nullptr);
    set_label_text(kind_label, "Error!");
    set_help(kind_label, 19);
    Arg args[12];
    int n = 0;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); ++n;
    XtSetArg(args[n], XmNcolumns, 51); ++n;
    XtSetArg(args[n], XmNrows, 6); ++n;
    XtSetArg(args[n], XmNwordWrap, True); ++n;
    // With sideways scrolling off, long lines wrap at word breaks instead of running out of view.
    XtSetArg(args[n], XmNscrollHorizontal, False); ++n;
    XtSetArg(args[n], XmNeditable, False); ++n;
    message_text = XmCreateScrolledText(form, const_cast<char *>("errorErrorMessageText"), args,
                                        static_cast<Cardinal>(n));
    // XmCreateScrolledText returns the text widget, but the form's direct child is the scrolled
    // window around it, so the attachments must go on that parent.
    Widget scrolled = XtParent(message_text);
    XtVaSetValues(scrolled, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, icon_button, XmNtopOffset, 10,
                  XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 10, XmNrightAttachment, XmATTACH_FORM,
                  XmNrightOffset, 10, nullptr);
    set_help(scrolled, 19);
    set_help(message_text, 19);
    more_label = XtVaCreateManagedWidget("errorNErrorsLabel", xmLabelWidgetClass, form, XmNleftAttachment,
                                         XmATTACH_FORM, XmNleftOffset, 10, XmNtopAttachment, XmATTACH_WIDGET,
                                         XmNtopWidget, scrolled, XmNtopOffset, 5, nullptr);
    set_label_text(more_label, "1 more message.");
    set_help(more_label, 19);
    Widget dismiss = XtVaCreateManagedWidget("errorDismissButton", xmPushButtonWidgetClass, form,
                                             XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, more_label,
                                             XmNtopOffset, 10, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset,
                                             10, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 10, nullptr);
    set_label_text(dismiss, "Dismiss");
    XtAddCallback(dismiss, XmNactivateCallback, errorDismissCB, nullptr);
    set_help(dismiss, 3);
    notes_button = XtVaCreateManagedWidget("errorReleaseNotesButton", xmPushButtonWidgetClass, form,
                                           XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, dismiss,
                                           XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, dismiss,
                                           XmNleftOffset, 20, nullptr);
    set_label_text(notes_button, "Read release notes");
    XtAddCallback(notes_button, XmNactivateCallback, errorReleaseNotesCB, nullptr);
    set_help(notes_button, 20);
    // The XmCreate functions return unmanaged widgets, so the text needs this call to appear.
    XtManageChild(message_text);
    XtManageChild(form);
    return form;
}

}  // namespace

// These two silence the popup and the terminal copy only; the output window still logs the
// message. Errors have no such switch.
int pref_display_warnings = 1;
int pref_display_messages = 1;

int error_window_pending() { return pending; }
int error_window_up() { return up; }

void errorReadConfig() { read_window_settings("error", &settings); }

void errorWriteConfig() {
    // Without a realized window there is no live geometry to ask for, so the settings already held
    // are written back.
    if (shell && XtWindow(shell)) {
        int visible = 0;
        get_window_geometry(shell, settings.geometry, &visible);
    }
    config_set_value("error", "geometry", settings.geometry);
}

// The widgets must exist before the colours are applied and the size is worked out from the
// controls.
Widget errorCreateShell(Widget parent, const char *geometry) {
    register_pixmap_slot(13, message_icon);
    shell = create_window_shell("errorShell", parent, "Information", "Information", geometry, &iconic, 19);
    create_widgets(shell);
    apply_private_colors(shell);
    // Never so small that Dismiss leaves the window.
    size_to_controls(shell, geometry);
    return shell;
}

void errorInit(Widget top) {
    errorReadConfig();
    errorCreateShell(top, settings.geometry);
    // Unmanaged only after errorCreateShell has sized the window, so the button still counts as a
    // managed child during that step. show_message brings it back when needed.
    XtUnmanageChild(notes_button);
}

void errorShow() {
    popup_window(shell);
    up = 1;
}

// Zeroing the count makes the next message replace the text instead of adding to "more messages".
// The null checks let this run before the widgets are created.
void errorDismissCB(Widget, XtPointer, XtPointer) {
    pending = 0;
    if (notes_button) XtUnmanageChild(notes_button);
    if (shell) XtPopdown(shell);
    up = 0;
}

// Dismisses first, so the message window is down and its count cleared before the notes open.
void errorReleaseNotesCB(Widget w, XtPointer client, XtPointer call) {
    errorDismissCB(w, client, call);
    relnotesShow();
}

void errorIconCB(Widget, XtPointer, XtPointer) { creditsShowModal(); }

// Kind 0 is an error, 1 a warning and 2 a plain message; any other value is traced and then
// dropped. A null text is treated as empty.
void show_message(int kind, const char *text) {
    if (!text) text = "";
    gui_trace("show_message", std::to_string(kind) + " " + text);
    static const char *const prefixes[] = {"Error: ", "Warning: ", "Message: "};
    if (kind >= 0 && kind <= 2) {
        // Texts that end their own line get no second line end.
        std::string line = std::string(prefixes[kind]) + text;
        // The prefix is never empty, so back() has a character to look at even when the text is
        // empty.
        if (line.back() != '\n') line += '\n';
        output_append_text(line.c_str());
    }
    // Unknown kinds come out false here, which keeps the table lookups by kind below within their
    // three entries.
    bool shown = kind == 0 || (kind == 1 && pref_display_warnings) || (kind == 2 && pref_display_messages);
    if (!shown) return;
    if (!shell) {
        // Before the window exists (settings read at start-up): the terminal.
        if (!gui_messages_are_quiet())
            std::fprintf(stderr, "korvex %s%s%s", prefixes[kind], text,
                         *text && text[std::strlen(text) - 1] == '\n' ? "" : "\n");
        // Leaves pending alone, so messages sent to the terminal don't count as "more" once the
        // window exists.
        return;
    }
    // n is the count before this message: 0 means the window is free, while 2 means one is on
    // display and one is already waiting, giving "2 more messages."
    int n = pending++;
    if (n > 0) {
        char more[64];
        if (n == 1)
            std::snprintf(more, sizeof more, "1 more message.");
        else
            std::snprintf(more, sizeof more, "%d more messages.", n);
        set_label_text(more_label, more);
        XtSetMappedWhenManaged(more_label, True);
        // The window may be covered by others, so a new arrival brings it forward. Its text stays
        // that of the first message; the later one can be read in the output window.
        if (XtWindow(shell)) XRaiseWindow(XtDisplay(shell), XtWindow(shell));
        return;
    }
    // Hidden, the label keeps its place: Dismiss below it stays in the
    // window's layout.
    XtSetMappedWhenManaged(more_label, False);
    static const char *const kinds[] = {"Error!", "Warning!", "Message!"};
    set_label_text(kind_label, kinds[kind]);
    // Compares just the first 23 characters, the length of that phrase, so whatever follows it may
    // vary. The button stays until errorDismissCB removes it.
    if (kind == 2 && std::strncmp(text, "Korvex has been updated", 23) == 0) XtManageChild(notes_button);
    widget_set_text(message_text, text);
    errorShow();
}
