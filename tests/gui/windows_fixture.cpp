// The windows of the test program, built once (see windows_fixture.h).
#include "tests/gui/windows_fixture.h"

#include <X11/Shell.h>
#include <Xm/PushB.h>
#include <Xm/Xm.h>

#include "common/xui/xft_draws.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/text_windows.h"
#include "gui/shell/widgets.h"
#include "tests/gui/gui_test_util.h"

XtAppContext app = nullptr;
Widget top = nullptr;

namespace {

// The windows are built once for the whole program, as the front end does.
class Windows : public ::testing::Environment {
public:
    void SetUp() override {
        // Must come before XtOpenDisplay, which looks in the home directory for the user's X
        // resources. With a directory that does not exist, personal defaults cannot alter the
        // widgets under test.
        setenv("HOME", "/nonexistent-kvx-home", 1);
        XtToolkitInitialize();
        app = XtCreateApplicationContext();
        int argc = 1;
        char name[] = "korvex";
        // XtOpenDisplay may remove options it recognises from argc and argv, so both are writable
        // and the list ends in null.
        char *argv[] = {name, nullptr};
        Display *d = XtOpenDisplay(app, nullptr, "korvex", "Korvex", nullptr, 0, &argc, argv);
        // Without a display this returns from SetUp at once, and gtest then runs none of the
        // tests.
        ASSERT_NE(d, nullptr);
        ReleaseTextDrawingsOnDestroy(d);
        // A 1 by 1 shell that is not mapped when managed: realizing it gives a window to work from
        // without showing anything.
        top = XtVaAppCreateShell("korvex", "Korvex", applicationShellWidgetClass, d, XmNmappedWhenManaged, False,
                                 XmNwidth, 1, XmNheight, 1, nullptr);
        XtRealizeWidget(top);
        reset_link_state();
        init_free_table();
        reset_window_table();
        reset_main_settings();
        // Window 1 is marked open after the table reset, which could undo it, and before the
        // windows are built.
        window_table[1].open = 1;
        korvex_top_level = top;
        register_xmstring_converters(app);
        commandInit();
        main_window_init(top, "371x556+5+5");
        outputInit();
        errorInit(top);
    }
};

::testing::Environment *const windows = ::testing::AddGlobalTestEnvironment(new Windows);

}  // namespace

Widget find(const char *name) {
    std::string path = std::string("*") + name;
    // The leading "*" matches the name at any depth. The main shell is searched first, so a name
    // present under both shells gives the main shell's widget.
    Widget w = XtNameToWidget(main_shell_widget(), path.c_str());
    if (!w) w = XtNameToWidget(top, path.c_str());
    return w;
}

void activate(const char *name) {
    Widget w = find(name);
    ASSERT_NE(w, nullptr) << name;
    XmPushButtonCallbackStruct cb = {};
    // A zeroed event is passed instead of null, so callbacks that look at the event have something
    // to read.
    XEvent event = {};
    cb.reason = XmCR_ACTIVATE;
    cb.event = &event;
    XtCallCallbacks(w, XmNactivateCallback, &cb);
}

void flush_events() {
    while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
}

std::string standard_light_lines() {
    std::string lines = "lightsrc 1 on  directional 1.00 1.00 1.00   -1.40 -1.00 -0.70;\n"
                        "lightsrc 2 on  directional 1.00 1.00 1.00    1.40  1.00  0.70;\n";
    // Adds six lines to the two above, eight lights in all.
    for (int n = 3; n <= 8; ++n) lines += "lightsrc " + std::to_string(n) + " off ambient     0.20 0.20 0.20;\n";
    return lines;
}

std::string label_text(Widget w) {
    // The label string fetched here is a copy, and the unparsed text is a further allocation; each
    // has its own free call below.
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    auto text = static_cast<char *>(
        XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string result = text ? text : "";
    XtFree(text);
    XmStringFree(s);
    return result;
}

void clear_window_plots(int window) {
    // Unlinks the head before freeing it, so the table never points at a freed record, and the
    // loop ends with an empty list.
    while (PlotRecord *p = window_table[window].plots) {
        window_table[window].plots = p->next;
        free_plot(p);
    }
    refresh_plot_list();
}
