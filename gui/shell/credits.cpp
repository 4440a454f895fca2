// The copyright window (the installation's rights file) and the credits
// window (a picture, a quotation and the credits), both of the Help menu.
#include "gui/shell/credits.h"

#include "gui/shell/help.h"
#include "gui/shell/main_window.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_config.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The copyright window.
Widget copyright_shell = nullptr;
Widget copyright_text = nullptr;
WindowSettings copyright_settings = {"+100+200", 0, 0, 0};
int copyright_up = 0;
int copyright_iconic = 1;

// The credits window.
Widget credits_shell = nullptr;
// Kept because the modal grab is placed on the form, not the shell, and has to be removed from the
// same widget.
Widget credits_form = nullptr;
WindowSettings credits_settings = {"+200+300", 0, 0, 0};
int credits_up = 0;
int credits_iconic = 1;
// Is 1 exactly while credits_form holds the grab, so that the grab is added once and removed once.
int credits_modal = 0;

constexpr int CREDITS_PIXMAP_SLOT = 12;
// An XPM picture: 24 by 24 pixels, 3 colours, one character per pixel. The three colour lines and
// the 24 rows of 24 characters must agree with that first string when the picture is edited.
const char *const credits_picture[] = {
    "24 24 3 1", ". c None", "X c #d21e1c", "o c #ffd000",
    "........................", "...........oo...........", "..........oooo..........", ".........oXXXXo.........",
    "........oXXXXXXo........", ".......oXXXXXXXXo.......", "......oXXXXXXXXXXo......", ".....oXXXXXXXXXXXXo.....",
    "....oXXXXXXXXXXXXXXo....", "...oXXXXXXXXXXXXXXXXo...", "..oXXXXXXXXXXXXXXXXXXo..", ".oXXXXXXXXXXXXXXXXXXXXo.",
    ".oXXXXXXXXXXXXXXXXXXXXo.", "..oXXXXXXXXXXXXXXXXXXo..", "...oXXXXXXXXXXXXXXXXo...", "....oXXXXXXXXXXXXXXo....",
    ".....oXXXXXXXXXXXXo.....", "......oXXXXXXXXXXo......", ".......oXXXXXXXXo.......", "........oXXXXXXo........",
    ".........oXXXXo.........", "..........oooo..........", "...........oo...........", "........................"};

// Leaves the button without attachments; the caller sets them to suit its own form.
Widget dismiss_button(const char *name, Widget parent, XtCallbackProc cb) {
    Widget b = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, parent, nullptr);
    set_label_text(b, "Dismiss");
    set_help(b, 3);
    XtAddCallback(b, XmNactivateCallback, cb, nullptr);
    return b;
}

void raise_shell(Widget shell) {
    popup_window(shell);
}

Widget copyright_widgets(Widget shell) {
    register_xmstring_converters(XtWidgetToApplicationContext(shell));
    // Created unmanaged and managed only after its children exist, so the form works out its
    // layout once, with everything in place.
    Widget form = XtVaCreateWidget("copyrightForm", xmFormWidgetClass, shell, nullptr);
    set_help(form, 330);
    // Made before the text area, although it sits below it, because the scrolled window's bottom
    // attachment has to name an existing widget.
    Widget dismiss = dismiss_button("copyrightDismissButton", form, copyrightDismissCB);
    XtVaSetValues(dismiss, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 10, XmNbottomAttachment, XmATTACH_FORM,
                  XmNbottomOffset, 10, nullptr);
    Widget scrolled = XtVaCreateManagedWidget(
        "copyrightScrolledWindow", xmScrolledWindowWidgetClass, form, XmNscrollingPolicy, XmAPPLICATION_DEFINED,
        XmNvisualPolicy, XmVARIABLE, XmNscrollBarDisplayPolicy, XmSTATIC, XmNshadowThickness, 0, XmNtopAttachment,
        XmATTACH_FORM, XmNtopOffset, 10, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 10, XmNrightAttachment,
        XmATTACH_FORM, XmNrightOffset, 10, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, dismiss,
        XmNbottomOffset, 10, nullptr);
    set_help(scrolled, 330);
    // Words wrap only in multi-line mode with horizontal scrolling off, so these resources belong
    // together. Not editable stops the user's typing, but XmTextInsert still works.
    copyright_text = XtVaCreateManagedWidget("copyrightText", xmTextWidgetClass, scrolled, XmNeditMode,
                                             XmMULTI_LINE_EDIT, XmNcolumns, 70, XmNrows, 30, XmNwordWrap, True,
                                             XmNscrollHorizontal, False, XmNeditable, False, nullptr);
    set_help(copyright_text, 330);
    XtManageChild(form);
    return form;
}

// A label that keeps its size: it takes the size of its text as it is
// made, so the text has to be there from the start.
Widget credits_label(const char *name, Widget parent, const char *text) {
    XmString s = text_to_xmstring(text);
    Widget l = XtVaCreateManagedWidget(name, xmLabelWidgetClass, parent, XmNlabelString, s, XmNrecomputeSize, False,
                                       nullptr);
    // The label holds its own copy of the string, so this one can be released.
    XmStringFree(s);
    set_help(l, 331);
    return l;
}

Widget credits_widgets(Widget shell) {
    register_xmstring_converters(XtWidgetToApplicationContext(shell));
    Widget form = XtVaCreateWidget("creditsForm", xmFormWidgetClass, shell, nullptr);
    set_help(form, 331);
    Widget picture = XtVaCreateManagedWidget("creditsKorvexPicLabel", xmLabelWidgetClass, form, XmNlabelType,
                                             XmPIXMAP, XmNlabelPixmap, make_widget_pixmap(form, credits_picture),
                                             XmNrecomputeSize, False, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset,
                                             10, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 10, nullptr);
    set_help(picture, 331);
    Widget quote = XtVaCreateManagedWidget("creditsQuoteLabel", xmLabelWidgetClass, form, nullptr);
    set_label_text(quote, CREDITS_QUOTE);
    set_help(quote, 331);
    // Held between the picture and the form's right edge, so the quotation takes up any extra
    // width.
    XtVaSetValues(quote, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 10, XmNleftAttachment, XmATTACH_WIDGET,
                  XmNleftWidget, picture, XmNleftOffset, 10, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 10,
                  nullptr);
    Widget list = XtVaCreateManagedWidget("creditsListForm", xmFormWidgetClass, form, XmNshadowType,
                                          XmSHADOW_ETCHED_IN, XmNshadowThickness, 3, XmNtopAttachment,
                                          XmATTACH_WIDGET, XmNtopWidget, quote, XmNtopOffset, 10, XmNleftAttachment,
                                          XmATTACH_FORM, XmNleftOffset, 10, XmNrightAttachment, XmATTACH_FORM,
                                          XmNrightOffset, 10, nullptr);
    set_help(list, 331);
    Widget list_label = credits_label("creditsListLabel", list, CREDITS_LIST);
    // Attached on all four sides, so the label fills the etched frame as the window is resized,
    // even though it does not recompute its own size.
    XtVaSetValues(list_label, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 5, XmNbottomAttachment, XmATTACH_FORM,
                  XmNbottomOffset, 5, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 5, XmNrightAttachment,
                  XmATTACH_FORM, XmNrightOffset, 5, nullptr);
    // Tied to the list above and to the form's bottom edge. The list has no bottom attachment, so
    // extra height goes to this strip rather than to the credits.
    Widget controls = XtVaCreateManagedWidget("creditsControlAreaForm", xmFormWidgetClass, form, XmNtopAttachment,
                                              XmATTACH_WIDGET, XmNtopWidget, list, XmNtopOffset, 10,
                                              XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                              XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 10, nullptr);
    set_help(controls, 331);
    Widget dismiss = dismiss_button("creditsDismissButton", controls, creditsDismissCB);
    XtVaSetValues(dismiss, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 10, XmNtopAttachment, XmATTACH_FORM,
                  nullptr);
    XtManageChild(form);
    return form;
}

}  // namespace

const char *const CREDITS_QUOTE =
    ":::t\"It's a rare problem which can't be solved \":t\"by the suitable application\":t\"of high explosives.\"";
const char *const CREDITS_LIST =
    ":::t\"Korvex\":t\"\":t\"brought to you by:\":t\"\":t\"\":t\"The Korvex developers\":t\"\""
    "\"...and the letter `B'\"";

// Joins the lines of a paragraph so that the text widget can wrap them to its own width. The first
// newline of a run becomes a space and the others stay: "a\nb\n\nc" gives "a b \nc". A newline at
// the very start is kept.
std::string fold_copyright_text(const std::string &file) {
    std::string text;
    char previous = '\0';
    for (char c : file) {
        if (c == '\n' && previous != '\n' && previous != '\0')
            text += ' ';
        else
            text += c;
        // Remembers the character from the file, not the space written for it; otherwise the
        // second newline of a blank line would be folded as well.
        previous = c;
    }
    return text;
}

void copyrightReadConfig() { read_window_settings("copyright", &copyright_settings); }
void copyrightWriteConfig() { write_window_settings("copyright", copyright_shell, &copyright_settings); }

void copyrightInit() {
    // Once the shell exists, a further call neither reads the settings again nor raises the
    // window.
    if (copyright_shell) return;
    copyrightReadConfig();
    if (copyright_settings.visible) copyrightShow();
}

void copyrightReadFile() {
    const char *home = std::getenv("VEZODURIVA");
    if (!home || !copyright_text) return;
    std::string path = std::string(home) + "/COPYRIGHT";
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return;
    std::string file;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) file.append(chunk, n);
    std::fclose(f);
    std::string text = fold_copyright_text(file);
    // Inserts the text in pieces of at most 79 characters, each at the current end so the order is
    // kept: 200 characters go in as 79, 79 and 42.
    for (std::size_t at = 0; at < text.size(); at += 79) {
        std::string piece = text.substr(at, 79);
        XmTextInsert(copyright_text, XmTextGetLastPosition(copyright_text), const_cast<char *>(piece.c_str()));
    }
}

Widget copyrightCreateShell(Widget parent, const char *geometry) {
    Widget shell = create_window_shell("copyrightShell", parent, "Copyright", "Copyright", geometry,
                                       &copyright_iconic, 330);
    copyright_widgets(shell);
    apply_private_colors(shell);
    return shell;
}

void copyrightCreate() {
    copyright_shell = copyrightCreateShell(korvex_top_level, copyright_settings.geometry);
    // Must follow the creation of the shell, which makes the text widget. The file is read once
    // per shell; showing the window again reuses the text.
    copyrightReadFile();
}

void copyrightShow() {
    // The window is built the first time it is shown, so a session that never opens it does not
    // read the file.
    if (!copyright_shell) copyrightCreate();
    raise_shell(copyright_shell);
    copyright_up = 1;
}

void copyrightDismissCB(Widget, XtPointer, XtPointer) {
    // The shell is only popped down, not destroyed, so the next show finds its widgets and text as
    // they were.
    if (copyright_shell) XtPopdown(copyright_shell);
    copyright_up = 0;
}

void creditsReadConfig() { read_window_settings("credits", &credits_settings); }
void creditsWriteConfig() { write_window_settings("credits", credits_shell, &credits_settings); }

void creditsInit() {
    creditsReadConfig();
    if (credits_settings.visible) creditsShow();
}

Widget creditsCreateShell(Widget parent, const char *geometry) {
    register_pixmap_slot(CREDITS_PIXMAP_SLOT, credits_picture);
    Widget shell = create_window_shell("creditsShell", parent, "Roll the Credits!", "Credits", geometry,
                                       &credits_iconic, 331);
    // Must be stored before creditsShowModal can place its grab; without a form that function
    // shows the window but does not make it modal.
    credits_form = credits_widgets(shell);
    apply_private_colors(shell);
    return shell;
}

void creditsShow() {
    if (!credits_shell) credits_shell = creditsCreateShell(korvex_top_level, credits_settings.geometry);
    raise_shell(credits_shell);
    credits_up = 1;
}

// Shows the window first, then confines the application's input to the form and its children with
// an exclusive grab. Calling it again while the window is modal only raises it.
void creditsShowModal() {
    creditsShow();
    if (!credits_modal && credits_form) {
        XtAddGrab(credits_form, True, False);
        credits_modal = 1;
    }
}

void creditsDismissCB(Widget, XtPointer, XtPointer) {
    // The grab goes before the window does; left in place, it would keep the application's other
    // windows from getting input with nothing on screen to dismiss.
    if (credits_modal) {
        XtRemoveGrab(credits_form);
        credits_modal = 0;
    }
    if (credits_shell) XtPopdown(credits_shell);
    credits_up = 0;
}

int credits_grabbed() { return credits_modal; }
