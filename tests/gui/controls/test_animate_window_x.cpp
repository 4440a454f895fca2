// The animation window in this process on an X server: its slider scale,
// the rate text that is sent, Auto update, a window switch and its
// settings section.
#include <gtest/gtest.h>

#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cstring>
#include <cmath>
#include <string>
#include <vector>

#include "gui/controls/animate_window.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/window_driver.h"

namespace {

// The windows this program opened (test_output_windows_x.cpp).
Widget find(const char *name) { return named_widget(kvxtest::driver_top, name); }

// Drives the animation window through its own widgets and compares the command lines it sends. The
// helpers set a widget's value and then call its callbacks directly, as a user's action would; the
// window code updates animate_current() and sends a line, which the fixture's capture collects.
// Reading the capture also empties it, so each check sees only what was sent since the one before.
// The widgets must exist before a helper looks for them, so tests that use them call animateShow
// first, mostly through shown().
void set_text(const char *text, bool enter) {
    Widget w = find("animateSpeedTextField");
    ASSERT_NE(w, nullptr);
    XmTextFieldSetString(w, const_cast<char *>(text));
    if (enter) {
        XmAnyCallbackStruct cb = {};
        cb.reason = XmCR_ACTIVATE;
        XtCallCallbacks(w, XmNactivateCallback, &cb);
    }
}

std::string field() {
    // The text field hands out a copy that the caller must free with XtFree.
    char *t = XmTextFieldGetString(find("animateSpeedTextField"));
    std::string s = t;
    XtFree(t);
    return s;
}

int slider() {
    int v = -1;
    XtVaGetValues(find("animateSpeedScrollBar"), XmNvalue, &v, nullptr);
    return v;
}

void move_slider(int value, int reason) {
    Widget w = find("animateSpeedScrollBar");
    // Setting the resource runs no callbacks, so the list for the given reason is called by hand.
    // A drag and a finished move have separate lists, and the window answers them differently:
    // only the finished move sends a line.
    XtVaSetValues(w, XmNvalue, value, nullptr);
    XmScrollBarCallbackStruct cb = {};
    cb.reason = reason;
    cb.value = value;
    XtCallCallbacks(w, reason == XmCR_DRAG ? XmNdragCallback : XmNvalueChangedCallback, &cb);
}

// Each test starts with empty settings, windows 1 and 2 open and window 1 active, which is why the
// expected lines begin with "winset 1".
class Animate : public ::testing::Test {
protected:
    void SetUp() override {
        animate_reset_window();
        config_free();
        reset_main_settings();
        reset_window_table();
        for (int w = 1; w <= 2; ++w) window_table[w].open = window_table[w].in_use = 1;
        active_window = 1;
        // Started last, so that the capture holds nothing from the resets above.
        capture.start();
    }
    void TearDown() override {
        capture.stop();
        // Empty hooks take the place of the animation window's, so that none are left behind for
        // the next test.
        set_control_window_hooks(CONTROL_ANIMATION, {});
        animate_reset_window();
        config_free();
    }
    // Opens the window and throws away the lines that start-up sends, so that a test's first
    // sent() holds only its own.
    void shown() {
        animateInit();
        animateShow();
        capture.take();
    }
    std::string sent() { return capture.take(); }
    CommandCapture capture;
};

// The scale is logarithmic with 76 steps to a factor of ten, rate = 0.1 * 10^(position / 76):
// position 152 gives 0.1 * 100 = 10. The tolerance grows with the rate because the scale spans
// three powers of ten.
TEST_F(Animate, SliderScaleAndRateText) {
    const struct {
        int position;
        float fps;
    } cases[] = {{0, 0.1f}, {76, 1.0f}, {152, 10.0f}, {228, 100.0f}};
    for (const auto &c : cases) {
        EXPECT_NEAR(animate_position_rate(c.position), c.fps, c.fps * 1e-5) << c.position;
        EXPECT_EQ(animate_rate_position(animate_position_rate(c.position)), c.position) << c.position;
    }
    // Rates off the scale go to its nearer end, and so does 0, which has no logarithm.
    EXPECT_EQ(animate_rate_position(500), 228);
    EXPECT_EQ(animate_rate_position(0), 0);
    EXPECT_EQ(animate_rate_position(-3), 0);
    char text[32];
    // Below 1 the text has one decimal, and from 1 up it is a whole number.
    animate_rate_text(0.46f, text, sizeof text);
    EXPECT_STREQ(text, "0.5");
    animate_rate_text(2.15f, text, sizeof text);
    EXPECT_STREQ(text, "2");
}

// With the speed toggle off the line carries the fixed text "fps=0." in place of a formatted rate,
// and the slider is greyed out.
TEST_F(Animate, StartUpSendsTheDefaultLine) {
    animateInit();
    EXPECT_EQ(sent(), "winset 1;animate cache=off,fps=0.\n");
    animateShow();
    EXPECT_EQ(sent(), "winset 1;animate cache=off,fps=0.\n") << "creation sends once more";
    EXPECT_FALSE(XtIsSensitive(find("animateSpeedScrollBar")));
}

TEST_F(Animate, TheSentRateIsTheShownRate) {
    shown();
    main_settings.auto_update = 1;
    // Passing True as the last argument makes the toggle run its callbacks, so with auto update on
    // the line goes out at once, with the default rate of 2.
    XmToggleButtonSetState(find("animateSpeedOnToggleButton"), True, True);
    EXPECT_EQ(sent(), "winset 1;animate cache=off,fps=2.000000\n");
    EXPECT_TRUE(XtIsSensitive(find("animateSpeedScrollBar")));
    // For 2.5 the slider goes to 76 * log10(2.5 / 0.1), about 106, where the rounded 2 would give
    // 99. At the low end 0.049 would round to 0.0 and so keeps its digits, while 0.05 rounds to
    // 0.1.
    const struct {
        const char *typed, *shown, *line;
        int position;
    } cases[] = {// The slider shows the typed rate; the field and the line the read one.
                 {"2.5", "2", "fps=2.000000", 106},
                 {"0.25", "0.2", "fps=0.200000", 30},
                 {"500", "500", "fps=500.000000", 228},
                 {"0", "0", "fps=0.000000", 0},
                 // A rate above 0 is never shown or sent as 0, which asks
                 // for no fixed rate.
                 {"0.0000123", "1.23e-05", "fps=1.23e-05", 0},
                 {"0.04", "0.04", "fps=0.040000", 0},
                 {"0.049", "0.049", "fps=0.049000", 0},
                 {"0.05", "0.1", "fps=0.100000", 0}};
    for (const auto &c : cases) {
        set_text(c.typed, true);
        EXPECT_EQ(field(), c.shown) << c.typed;
        EXPECT_EQ(sent(), std::string("winset 1;animate cache=off,") + c.line + "\n") << c.typed;
        EXPECT_EQ(slider(), c.position) << c.typed;
    }
    move_slider(76, XmCR_DRAG);
    EXPECT_EQ(field(), "1");
    EXPECT_EQ(sent(), "") << "a drag only rewrites the text";
    // The slider's lowest position means 0.1, not 0.
    move_slider(0, XmCR_VALUE_CHANGED);
    EXPECT_EQ(field(), "0.1");
    EXPECT_EQ(sent(), "winset 1;animate cache=off,fps=0.100000\n");
    XmToggleButtonSetState(find("animateCacheToggleButton"), True, True);
    EXPECT_EQ(sent(), "winset 1;animate cache=on,fps=0.100000\n");
    // Auto update has already sent every change, so Apply finds nothing to send.
    XtCallCallbacks(find("animateApplyButton"), XmNactivateCallback, nullptr);
    EXPECT_EQ(sent(), "") << "nothing waits";
}

TEST_F(Animate, ATinyRateKeepsItsValue) {
    shown();
    // The values are cache, fps and speedOn, in that order. Six decimals would turn 1e-7 into
    // 0.000000, which asks for no fixed rate, so such a rate is sent with nine significant digits,
    // enough to give back the same float.
    animate_current() = {0, 1e-7f, 1};
    animateSendCommand();
    EXPECT_EQ(sent(), "winset 1;animate cache=off,fps=1.00000001e-07\n");
    char text[32];
    animate_rate_text(1e-7f, text, sizeof text);
    EXPECT_STREQ(text, "1e-07");
    animate_rate_text(0.0f, text, sizeof text);
    EXPECT_STREQ(text, "0.0") << "no fixed rate";
}

// A typed rate above 0 that a float holds only as 0 is refused whole: the
// rate in force stays, in the field and in the line, with a message.
TEST_F(Animate, ARateTooSmallForAFloatIsRefused) {
    shown();
    main_settings.auto_update = 1;
    XmToggleButtonSetState(find("animateSpeedOnToggleButton"), True, True);
    set_text("5", true);
    // The first line comes from the toggle with the default rate, the second from the typed 5.
    EXPECT_EQ(sent(), "winset 1;animate cache=off,fps=2.000000\nwinset 1;animate cache=off,fps=5.000000\n");
    gui_messages_quiet(true);
    // Cleared so that shown_messages() below holds the refusal alone.
    gui_calls().clear();
    set_text("1e-50", true);
    EXPECT_EQ(field(), "5");
    EXPECT_EQ(animate_current().fps, 5.0f);
    // A refused entry still sends a line, with the rate in force.
    EXPECT_EQ(sent(), "winset 1;animate cache=off,fps=5.000000\n");
    EXPECT_EQ(shown_messages(), std::vector<std::string>{"0 The speed \"1e-50\" was not taken.  A rate above 0 that "
                                                         "small cannot be told from 0, no fixed rate."});
    // Without Return the text only sits in the field until Apply reads it, which must refuse it in
    // the same way.
    set_text("1e-50", false);
    XtCallCallbacks(find("animateApplyButton"), XmNactivateCallback, nullptr);
    EXPECT_EQ(sent(), "winset 1;animate cache=off,fps=5.000000\n") << "nor by Apply";
    EXPECT_EQ(field(), "5");
    gui_messages_quiet(false);
}

// A typed rate past the float range (or no number at all) is refused like
// one too small to tell from 0, by Return and by Apply; a rate of 0 or
// below is taken and asks for no fixed rate, as it always did.
TEST_F(Animate, RatesPastTheFloatRangeAreRefused) {
    shown();
    main_settings.auto_update = 1;
    XmToggleButtonSetState(find("animateSpeedOnToggleButton"), True, True);
    gui_messages_quiet(true);
    const char *const large = "A rate that large is past the largest rate that can be sent.";
    // 3.5e38 fits a double but is past the largest float, about 3.4e38, so the limit must be
    // checked against float; 1e400 is past both.
    const struct {
        const char *typed, *rule;  // rule: null when taken
        const char *line;          // the line sent
    } cases[] = {
        {"1e400", large, "fps=5.000000"},
        {"-1e400", large, "fps=5.000000"},
        {"inf", large, "fps=5.000000"},
        {"3.5e38", large, "fps=5.000000"},
        {"nan", "It must be a number.", "fps=5.000000"},
        {"1e-50", "A rate above 0 that small cannot be told from 0, no fixed rate.", "fps=5.000000"},
        {"100000", nullptr, "fps=100000.000000"},
        {"0", nullptr, "fps=0.000000"},
        {"-3", nullptr, "fps=-3.000000"},
    };
    for (const auto &c : cases) {
        for (bool by_apply : {false, true}) {
            // Puts 5 back in force before each entry, since a rate taken by an earlier case would
            // otherwise be the one a refusal falls back to. The line this sends is thrown away.
            set_text("5", true);
            sent();
            gui_calls().clear();
            set_text(c.typed, !by_apply);
            if (by_apply) XtCallCallbacks(find("animateApplyButton"), XmNactivateCallback, nullptr);
            const std::string what = std::string(c.typed) + (by_apply ? " by Apply" : " by Return");
            EXPECT_EQ(sent(), std::string("winset 1;animate cache=off,") + c.line + "\n") << what;
            if (c.rule) {
                EXPECT_EQ(animate_current().fps, 5.0f) << what;
                EXPECT_EQ(field(), "5") << what;
                EXPECT_EQ(shown_messages(), std::vector<std::string>{std::string("0 The speed \"") + c.typed +
                                                                     "\" was not taken.  " + c.rule})
                    << what;
            } else {
                EXPECT_EQ(shown_messages(), std::vector<std::string>{}) << what;
                EXPECT_TRUE(std::isfinite(animate_current().fps)) << what;
            }
        }
    }
    gui_messages_quiet(false);
}

// Window 2 takes over window 1's settings on the first visit and then gets its own. Going back
// must bring 5 and the cache toggle back into the widgets, and the second visit must find 10 and
// not inherit again. The settings are assigned directly, so any line in the capture would come
// from the switch.
TEST_F(Animate, AWindowSwitchRestoresEachWindowsSettingsAndSendsNothing) {
    shown();
    animate_current() = {1, 5.0f, 1};
    set_active_window(2, 0);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(animate_current().fps, 5.0f) << "a new window inherits";
    EXPECT_EQ(animate_current().cache, 1);
    animate_current() = {0, 10.0f, 0};
    set_active_window(1, 0);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(animate_current().fps, 5.0f);
    EXPECT_EQ(field(), "5");
    EXPECT_TRUE(XmToggleButtonGetState(find("animateCacheToggleButton")));
    set_active_window(2, 0);
    EXPECT_EQ(animate_current().fps, 10.0f);
    EXPECT_EQ(animate_current().speedOn, 0);
    EXPECT_EQ(sent(), "");
}

TEST_F(Animate, SettingsRoundTrip) {
    config_add_entry("animate", "speed", "10");
    config_add_entry("animate", "speedstate", "on");
    // A word that is neither on nor off leaves the cache at its default, off.
    config_add_entry("animate", "cache", "maybe");
    animateInit();
    EXPECT_EQ(sent(), "winset 1;animate cache=off,fps=10.000000\n");
    animateShow();
    EXPECT_EQ(slider(), 152);
    XtCallCallbacks(find("animateDismissButton"), XmNactivateCallback, nullptr);
    sent();
    // Assigned directly, 0.25 misses the rounding that a typed rate gets (0.25 becomes 0.2), so
    // the saved text must carry it in full.
    animate_current() = {1, 0.25f, 1};
    // Emptied so that the saved text holds only what animateWriteConfig adds. Below, both the
    // settings and the window are cleared again, so that the values can come back only from that
    // text.
    config_free();
    animateWriteConfig();
    std::string text = config_format();
    config_free();
    animate_reset_window();
    config_parse_text(text.c_str(), text.size());
    animateInit();
    EXPECT_EQ(sent(), "winset 1;animate cache=on,fps=0.250000\n") << text;
}

}  // namespace
