// The windows of a test program, built once (see window_driver.h).
#include <gtest/gtest.h>

#include "tests/gui/window_driver.h"

#include <X11/keysym.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include "gui/shell/call_trace.h"
#include "gui/shell/plot_list.h"
#include "tests/gui/gui_test_util.h"

namespace kvxtest {

// Both globals stay null until the environment's SetUp has run, so the helpers that use them work
// inside tests but not in static initialisers.
XtAppContext driver_app = nullptr;
Widget driver_top = nullptr;

namespace {

// Registered during static initialisation, so gtest builds the windows before the first test
// without any call from main. gtest owns the object; do not delete it.
class Windows : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(open_front_end_windows(&driver_app, &driver_top)); }
};
::testing::Environment *const windows = ::testing::AddGlobalTestEnvironment(new Windows);

}  // namespace

Widget find(const char *name) { return named_widget(driver_top, name); }

void activate(const char *name) { ASSERT_TRUE(activate_widget(find(name))) << name; }

void toggle(const char *name, bool on) {
    Widget w = find(name);
    ASSERT_NE(w, nullptr) << name;
    // The last argument asks Motif to run the value-changed callbacks; with False the toggle would
    // change silently.
    XmToggleButtonSetState(w, on, True);
}

void type(const char *name, const char *text, bool enter) {
    Widget w = find(name);
    ASSERT_NE(w, nullptr) << name;
    XmTextFieldSetString(w, const_cast<char *>(text));
    if (enter) {
        // Only the reason is filled in. The event pointer stays null, so an activate callback
        // reached this way must not read through it.
        XmAnyCallbackStruct cb = {};
        cb.reason = XmCR_ACTIVATE;
        XtCallCallbacks(w, XmNactivateCallback, &cb);
    }
}

// An ASSERT returns from this helper only: a missing key code stops the typing, while the calling
// test goes on.
void keys(Widget w, const char *text) {
    ASSERT_NE(w, nullptr);
    Display *d = XtDisplay(w);
    for (const char *c = text; *c; ++c) {
        // A printable Latin-1 character is its own key symbol.
        KeySym symbol = static_cast<unsigned char>(*c);
        XEvent e{};
        e.xkey.type = KeyPress;
        e.xkey.display = d;
        // XtWindow gives 0 until the widget is realized, so the field's window must exist before
        // keys are sent.
        e.xkey.window = XtWindow(w);
        e.xkey.root = DefaultRootWindow(d);
        e.xkey.same_screen = True;
        e.xkey.keycode = XKeysymToKeycode(d, symbol);
        ASSERT_NE(e.xkey.keycode, 0u) << *c;
        XtCallActionProc(w, "self-insert", &e, nullptr, 0);
    }
}

void press_return(Widget w) {
    ASSERT_NE(w, nullptr);
    XEvent e{};
    e.xkey.type = KeyPress;
    e.xkey.display = XtDisplay(w);
    e.xkey.window = XtWindow(w);
    e.xkey.root = DefaultRootWindow(e.xkey.display);
    e.xkey.same_screen = True;
    e.xkey.keycode = XKeysymToKeycode(e.xkey.display, XK_Return);
    XtCallActionProc(w, "activate", &e, nullptr, 0);
}

std::string text_of(const char *name) {
    Widget w = find(name);
    if (!w) return "<none>";
    char *t = XmTextFieldGetString(w);
    std::string s = t;
    // Motif hands out a copy that the caller frees, which is why the text goes into the
    // std::string first.
    XtFree(t);
    return s;
}

bool called(const std::string &call) {
    for (const std::string &c : gui_calls())
        if (c == call) return true;
    return false;
}

void clear_plots() {
    for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) {
        PlotRecord *p = window_table[w].plots;
        while (p) {
            // The link is read before free_plot, because the record cannot be used afterwards.
            PlotRecord *next = p->next;
            free_plot(p);
            p = next;
        }
        // Drops the head pointer, which would otherwise still lead to freed records. The plot list
        // on screen is not refreshed here.
        window_table[w].plots = nullptr;
    }
}

void flush_events() {
    while (XtAppPending(driver_app)) XtAppProcessEvent(driver_app, XtIMAll);
}

}  // namespace kvxtest
