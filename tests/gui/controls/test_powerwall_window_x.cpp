// The powerwall window in this process on an X server: the lines Apply
// sends (goldens), the configuration file check, the settings (clamped
// mappings, geometries), the layout picture's cells, tile lookup, the
// real engine taking the lines, and a button-2 drag of a token onto a
// tile made with xdotool (Motif drag and drop).
#include <gtest/gtest.h>

#include <Xm/Xm.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/controls/powerwall_window.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/window_driver.h"

namespace {

using namespace kvxtest;
using Strings = std::vector<std::string>;

Strings messages() { return shown_messages(); }

void parse(const std::string &text) { config_parse_text(text.c_str(), text.size()); }

class Powerwall : public ::testing::Test {
protected:
    void SetUp() override {
        static bool actions = false;
        if (!actions) powerwallRegisterActions(driver_app);
        actions = true;
        powerwall_window_reset();
        config_free();
        reset_link_state();
        reset_main_settings();
        reset_window_table();
        window_table[1].open = window_table[1].in_use = 1;
        active_window = 1;
        dir = make_temp_dir();
        old_dir = current_dir();
        ASSERT_EQ(chdir(dir.c_str()), 0);
        unsetenv("VAREDEZAZIZEZEZ");
        write_file(dir + "/zem.config", "");
        capture.start();
    }
    void TearDown() override {
        capture.stop();
        if (chdir(old_dir.c_str()) != 0) ADD_FAILURE() << old_dir;
        powerwall_window_reset();
        config_free();
        remove_tree(dir);
    }
    std::string apply() {
        gui_calls().clear();
        activate("powerwallApplyButton");
        return capture.take();
    }
    std::string dir, old_dir;
    CommandCapture capture;
};

TEST_F(Powerwall, ApplySendsWhatChanged) {
    powerwallInit();
    powerwallShow();
    powerwall_select_layout(4);
    powerwall_drop_token(0, 1);
    powerwall_drop_token(1, 1);
    powerwall_drop_token(2, 2);
    powerwall_drop_token(15, 4);
    powerwall_drop_token(16, 1);
    toggle("powerwallEnabledToggleButton", true);
    EXPECT_EQ(capture.take(), "") << "Auto update is off";
    // The first Apply of layout 4.
    EXPECT_EQ(apply(), "powerwall layout=4;\n"
                       "powerwall winset=1, mapwin={ 1 2};\n"
                       "powerwall winset=2, mapwin={ 3};\n"
                       "powerwall winset=4, mapwin={ 16};\n"
                       "powerwall winset=1, follow=on, replot=off, mode=on\n");
    EXPECT_EQ(messages(), (Strings{"0 The environment variable VAREDEZAZIZEZEZ is not set. It should contain the name "
                                   "of the powerwall configuration file.\n\nKorvex will use the default powerwall "
                                   "configuration file \"zem.config\"."}));
    // A repeat: only the last line.
    EXPECT_EQ(apply(), "powerwall winset=1, follow=on, replot=off\n");
    // A layout change while on: off first, on again at the end.
    powerwall_select_layout(2);
    powerwall_drop_token(16, 2);
    toggle("powerwallReplotToggleButton", true);
    EXPECT_EQ(apply(), "powerwall mode=off\n"
                       "powerwall layout=2;\n"
                       "powerwall winset=2, follow=on, replot=on, mode=on\n");
    // Off.
    toggle("powerwallEnabledToggleButton", false);
    EXPECT_EQ(apply(), "powerwall mode=off\n");
    // Without a configuration file nothing is sent and nothing applied.
    unlink((dir + "/zem.config").c_str());
    toggle("powerwallEnabledToggleButton", true);
    EXPECT_EQ(apply(), "");
    EXPECT_EQ(powerwall_applied_state().mode, 0);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("Korvex cannot open the default powerwall configuration file \"zem.config\"."),
              std::string::npos);
    // A named file that is missing, then one that is there.
    setenv("VAREDEZAZIZEZEZ", "wall.cfg", 1);
    EXPECT_EQ(apply(), "");
    EXPECT_EQ(messages().front(), "0 The powerwall configuration file \"wall.cfg\" was not found.");
    write_file(dir + "/wall.cfg", "");
    EXPECT_NE(apply(), "");
    EXPECT_TRUE(messages().empty());
    unsetenv("VAREDEZAZIZEZEZ");
}

TEST_F(Powerwall, AutoUpdateAndUnmapping) {
    main_settings.auto_update = 1;
    powerwallInit();
    powerwallShow();
    powerwall_drop_token(4, 1);
    EXPECT_EQ(capture.take(), "powerwall winset=1, mapwin={ 5};\npowerwall winset=1, follow=off, replot=off\n");
    powerwall_drop_token(16, 1);
    EXPECT_EQ(capture.take(), "powerwall winset=1, follow=on, replot=off\n");
    // A window token back to the tray does not apply; the follow token does.
    powerwall_drop_token(4, 0);
    EXPECT_EQ(capture.take(), "");
    powerwall_drop_token(16, 0);
    EXPECT_EQ(capture.take(), "powerwall winset=1, follow=off, replot=off\n");
    EXPECT_EQ(powerwall_window_state().follow, 0);
    EXPECT_EQ(powerwall_window_state().current_tile, 0);
    // Unmap all applies.
    powerwall_drop_token(2, 1);
    capture.take();
    powerwall_unmap_all();
    EXPECT_EQ(capture.take(), "powerwall winset=1, follow=off, replot=off\n");
    for (int i = 0; i < POWERWALL_TOKENS; ++i) EXPECT_EQ(powerwall_window_state().mapping[1][i], 0);
    main_settings.auto_update = 0;
}

TEST_F(Powerwall, LayoutsKeepTheirOwnMappings) {
    powerwallInit();
    powerwallShow();
    powerwall_select_layout(6);
    powerwall_drop_token(0, 3);
    powerwall_drop_token(1, 6);
    powerwall_select_layout(2);
    powerwall_drop_token(0, 2);
    powerwall_select_layout(6);
    EXPECT_EQ(powerwall_window_state().mapping[6][0], 3);
    EXPECT_EQ(powerwall_window_state().mapping[6][1], 6);
    powerwall_select_layout(2);
    EXPECT_EQ(powerwall_window_state().mapping[2][0], 2);
    EXPECT_EQ(powerwall_window_state().mapping[2][1], 0);
    // A drop beyond the layout's tiles is refused.
    powerwall_drop_token(3, 5);
    EXPECT_EQ(powerwall_window_state().mapping[2][3], 0);
    // The tokens shown: window 1 on the wall, window 2 in the tray.
    flush_events();
    EXPECT_TRUE(XtIsManaged(find("pwtoken0")));
    EXPECT_FALSE(XtIsManaged(find("kvxtoken0")));
    EXPECT_TRUE(XtIsManaged(find("kvxtoken1")));
}

TEST_F(Powerwall, SettingsAreClampedAndRoundTrip) {
    parse("powerwall.layout 9\npowerwall.mode on\npowerwall.replot on\n"
          "powerwall.powerwallmapping3 1,2,3,9,0,0,0,0,0,0,0,0,0,0,0,0,2\n"
          "powerwall.powerwallmapping2 1,2,3,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
          "powerwall.powerwallmapping7 1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\n"
          "powerwall.geometry 560x560+10+20\npowerwall.visible false\n");
    powerwallInit();
    const PowerwallState &a = powerwall_applied_state();
    EXPECT_EQ(a.layout, 1) << "outside 1..6";
    EXPECT_EQ(a.mode, 1);
    EXPECT_EQ(a.replot, 1);
    const int three[4] = {1, 2, 3, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.mapping[3][i], three[i]) << i;
    EXPECT_EQ(a.mapping[3][16], 2);
    EXPECT_EQ(a.mapping[2][2], 0) << "layout 2 has no tile 3";
    EXPECT_EQ(powerwall_window_state().mapping[2][1], 2);
    std::string first = expect_settings_round_trip(powerwallWriteConfig, [] {
        powerwall_window_reset();
        powerwallInit();
    });
    EXPECT_NE(first.find("powerwallmapping3 "), std::string::npos);
    EXPECT_NE(first.find("1,2,3,0,0,0,0,0,0,0,0,0,0,0,0,0,2"), std::string::npos);
    EXPECT_NE(first.find("+10+20\n"), std::string::npos) << first;

    const struct {
        const char *stored, *used;
    } geometries[] = {{"+5+6", "+5+6"}, {"0x0+5+6", "560x560+5+6"}, {"600x700+1+2", "600x700+1+2"},
                      {"junk", "kept"}};
    for (const auto &g : geometries) {
        char text[80] = "kept";
        powerwall_read_geometry(g.stored, text, sizeof text);
        EXPECT_STREQ(text, g.used) << g.stored;
    }
}

TEST_F(Powerwall, PicturesFindCellsAndTiles) {
    // A 620 x 80 picture: cells 102 wide from x 8, 72 high from y 8.
    const int cells[][3] = {{8, 8, 1},   {103, 40, 0}, {110, 40, 2}, {520, 40, 6}, {619, 40, 0},
                            {7, 40, 0},  {50, 72, 0},  {50, 71, 1}, {602, 20, 6}};
    for (const auto &c : cells) EXPECT_EQ(powerwall_layout_cell(c[0], c[1], 620, 80), c[2]) << c[0] << "," << c[1];
    powerwallInit();
    powerwallShow();
    flush_events();
    powerwall_select_layout(5);
    Dimension w = 0, h = 0;
    XtVaGetValues(find("powerwallBigLayoutForm"), XmNwidth, &w, XmNheight, &h, nullptr);
    ASSERT_GT(w, 100);
    // The middle of the wall's left half is tile 1; a corner outside the wall none.
    EXPECT_EQ(powerwallTileAt(w / 4, h / 2), 1);
    EXPECT_EQ(powerwallTileAt(w * 7 / 8 - 2, h / 2 + 20), 5);
    EXPECT_EQ(powerwallTileAt(0, 0), 0);
    const float *t = powerwall_tile(6, 4);
    EXPECT_FLOAT_EQ(t[0], 1.0f / 3);
    EXPECT_FLOAT_EQ(t[3], 1.0f);
}

TEST_F(Powerwall, WindowSwitchSendsNothing) {
    powerwallInit();
    powerwallShow();
    powerwall_drop_token(2, 1);
    capture.take();
    window_table[2].open = window_table[2].in_use = 1;
    set_active_window(2, 0);
    EXPECT_EQ(capture.take(), "");
    EXPECT_EQ(powerwall_window_state().mapping[1][2], 1);
    set_active_window(1, 0);
}

// The engine keeps the settings and refuses mode=on.
TEST_F(Powerwall, RealEngineTakesTheLines) {
    powerwallInit();
    powerwallShow();
    powerwall_select_layout(4);
    powerwall_drop_token(2, 2);
    toggle("powerwallEnabledToggleButton", true);
    std::string lines = apply();
    ProgramResult r = run_engine_script(KVX_KORVEXX, lines + "quit\n");
    EXPECT_EQ(r.status, 0);
    std::string all = r.out + r.err;
    EXPECT_NE(all.find("Cannot set powerwall mode. Powerwall display unavailable."), std::string::npos) << all;
    int errors = 0;
    for (std::size_t at = all.find("Error"); at != std::string::npos; at = all.find("Error", at + 1)) ++errors;
    EXPECT_EQ(errors, 1) << "only the refused mode: " << all;
}

// A real pointer gesture: button 2 down on window 3's token in the tray,
// moved onto tile 2 of layout 2, released.  Under Auto update the drop
// applies and sends the mapping.
TEST_F(Powerwall, DragOfATokenOntoATile) {
    // A real gesture needs the server to itself: the test runs in its own
    // Xvfb with twm, alone (powerwall_drag_twm.sh).
    if (!std::getenv("KVX_TWM_INSIDE")) GTEST_SKIP() << "run by powerwall_drag_twm.sh";
    if (system("command -v xdotool > /dev/null") != 0) GTEST_SKIP() << "no xdotool";
    main_settings.auto_update = 1;
    parse("powerwall.layout 2\n");
    powerwallInit();
    powerwallShow();
    Widget token = find("kvxtoken2"), big = find("powerwallBigLayoutForm");
    ASSERT_TRUE(token && big);
    // The points are read once the window is shown and its layout has
    // settled: the same twice in a row, 100 ms apart.
    Position tx = 0, ty = 0, bx = 0, by = 0;
    std::string last;
    for (int i = 0; i < 100; ++i) {
        for (int k = 0; k < 10; ++k) {
            flush_events();
            usleep(10000);
        }
        XSync(XtDisplay(big), False);
        XWindowAttributes a;
        bool viewable = XtWindow(big) && XGetWindowAttributes(XtDisplay(big), XtWindow(big), &a) &&
                        a.map_state == IsViewable && XtIsManaged(token);
        Dimension w = 0, h = 0;
        XtVaGetValues(big, XmNwidth, &w, XmNheight, &h, nullptr);
        XtTranslateCoords(token, 12, 10, &tx, &ty);
        XtTranslateCoords(big, static_cast<Position>(w * 3 / 4), static_cast<Position>(h / 2), &bx, &by);
        std::string now = std::to_string(tx) + " " + std::to_string(ty) + " " + std::to_string(bx) + " " +
                          std::to_string(by);
        if (viewable && now == last) break;
        last = now;
    }
    ASSERT_TRUE(XtIsManaged(token));
    capture.take();
    // One xdotool run makes the whole gesture: the drag runs its own event
    // loop from the button press to the drop.  The pauses let a slow run
    // (sanitizers, a loaded machine) start the drag before the pointer moves.
    std::string command = "xdotool mousemove " + std::to_string(tx) + " " + std::to_string(ty) +
                          " sleep 0.5 mousedown 2 sleep 1.5";
    for (int k = 1; k <= 8; ++k)
        command += " mousemove " + std::to_string(tx + (bx - tx) * k / 8) + " " +
                   std::to_string(ty + (by - ty) * k / 8) + " sleep 0.25";
    command += " sleep 0.5 mouseup 2";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl("/bin/sh", "/bin/sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = -1;
    for (int i = 0; i < 3000 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
        while (XtAppPending(driver_app)) XtAppProcessEvent(driver_app, XtIMAll);
        usleep(10000);
    }
    std::string sent;
    for (int i = 0; i < 500 && sent.find("follow") == std::string::npos; ++i) {
        while (XtAppPending(driver_app)) XtAppProcessEvent(driver_app, XtIMAll);
        sent += capture.take();
        usleep(10000);
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sent, "powerwall layout=2;\npowerwall winset=2, mapwin={ 3};\npowerwall winset=1, follow=off, replot=off\n");
    EXPECT_EQ(powerwall_window_state().mapping[2][2], 2);
    main_settings.auto_update = 0;
}

}  // namespace
