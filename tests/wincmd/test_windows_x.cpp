// The window commands on a server of their own under twm: winnum's grid,
// winicon and windeicon as the window manager sees them (WM_STATE read by
// xprop), and wingrow and winshrink (geometry read by xwininfo).  Each test
// runs in a process of its own (the display is opened once per process).
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "engine/lang/symtab.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/viewer.h"
#include "engine/windows/windows.h"
#include "ruv/ruv.h"
#include "ruv/ruvdraw.h"
#include "tests/engine/lang_test_util.h"
#include "tests/viewer/engine_display.h"

namespace {

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The output of a command naming a window by its id ("%lu").
std::string tool_output(const char *format, Window w)
{
    char command[160];
    std::snprintf(command, sizeof command, format, static_cast<unsigned long>(w));
    std::string text;
    if (FILE *p = popen(command, "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, p))
            text += line;
        pclose(p);
    }
    return text;
}

using kvxtest::Geometry;
using kvxtest::xwininfo;

class WindowCommandsX : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvxtest::open_engine_display(&app, &display);
        ASSERT_NE(display, nullptr);
        sym_init();
    }
    void pump(double seconds)
    {
        double end = now() + seconds;
        while (now() < end) {
            while (XtAppPending(app))
                XtAppProcessEvent(app, XtIMAll);
            usleep(5000);
        }
    }
    void run(const std::string &text)
    {
        testing::internal::CaptureStdout();
        kvxtest::Ran r = kvxtest::run_statements(text);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(r.err, "") << text;
        XSync(display, False);
    }
    Window window(int slot) { return XtWindow(GetViewerShell(slot)); }
    // Waits (bounded) until the test holds for the slot's window.
    template <typename Test> bool wait_for(Test test, double seconds = 10)
    {
        double end = now() + seconds;
        while (now() < end) {
            pump(0.05);
            XSync(display, False);
            if (test())
                return true;
        }
        return false;
    }
    std::string wm_state(int slot) { return tool_output("xprop -id %lu WM_STATE 2>/dev/null", window(slot)); }
    XtAppContext app = nullptr;
    Display *display = nullptr;
};

TEST_F(WindowCommandsX, WinnumFourMakesATwoByTwoGrid)
{
    run("winnum 4\n");
    std::set<int> xs, ys;
    bool placed = wait_for([&] {
        xs.clear(), ys.clear();
        for (int slot = 0; slot < 4; ++slot) {
            if (!GetViewerShell(slot))
                return false;
            Geometry g = xwininfo(window(slot));
            if (!g.viewable)
                return false;
            xs.insert(g.x), ys.insert(g.y);
        }
        return xs.size() == 2 && ys.size() == 2;
    });
    EXPECT_TRUE(placed) << xs.size() << " columns, " << ys.size() << " rows";
    EXPECT_FALSE(DisplayExists(4));
}

TEST_F(WindowCommandsX, WiniconAndWindeiconChangeTheWindowState)
{
    run("winnew\n");
    ASSERT_TRUE(wait_for([&] { return wm_state(1).find("Normal") != std::string::npos; })) << wm_state(1);
    run("winicon 2\n");
    EXPECT_TRUE(wait_for([&] { return wm_state(1).find("Iconic") != std::string::npos; })) << wm_state(1);
    EXPECT_NE(wm_state(0).find("Normal"), std::string::npos);
    run("windeicon 2\n");
    EXPECT_TRUE(wait_for([&] { return wm_state(1).find("Normal") != std::string::npos; })) << wm_state(1);
    run("winicon all\n");
    EXPECT_TRUE(wait_for([&] {
        return wm_state(0).find("Iconic") != std::string::npos && wm_state(1).find("Iconic") != std::string::npos;
    }));
}

TEST_F(WindowCommandsX, WingrowTakesTheScreenAndWinshrinkGivesItBack)
{
    Geometry before;
    ASSERT_TRUE(wait_for([&] { return (before = xwininfo(window(0))).viewable; }));
    run("wingrow\n");
    Geometry grown;
    EXPECT_TRUE(wait_for([&] { return (grown = xwininfo(window(0))).width > before.width; }))
        << before.width << " " << grown.width;
    run("winshrink\n");
    Geometry after;
    EXPECT_TRUE(wait_for([&] { return (after = xwininfo(window(0))).width == before.width; }))
        << before.width << " " << after.width;
}

// Both windows drawn the same after the second takes the first's view,
// palette and lights, and after a rotation of a locked pair.
TEST_F(WindowCommandsX, LockedAndCopiedWindowsShowTheSamePicture)
{
    const std::string quad = std::string(KVX_BINARY_DIR) + "/samples/quad.brek";
    const std::string plot = "open \"" + quad + "\"\npc var=rect3d_lin\nplot pc\n";
    // Two cells of one size, so that the pictures can be compared pixel for
    // pixel (a window cascaded from a full cell is smaller).
    run(plot + "winnum 2\nwinset 2\n" + plot +
        "winset 1\nbg 0.2 0.3 0.4\nlightsrc 1 on ambient 0.3 0.3 0.3\nrotx 25\n");
    std::string dir = testing::TempDir();
    auto same = [&](const char *stem) {
        std::string a = dir + stem + "1", b = dir + stem + "2";
        UpdateDisplay(0);
        UpdateDisplay(1);
        pump(0.2);
        if (PSaveWorkstationImage(1, a.c_str(), "ppm", "") != 0 || PSaveWorkstationImage(2, b.c_str(), "ppm", "") != 0)
            return false;
        std::string command = std::string(KVX_PYTHON_EXE) + " " + KVX_SOURCE_DIR +
                              "/tests/wincmd/check_window_pictures.py near '" + a + ".ppm' '" + b + ".ppm'";
        return std::system(command.c_str()) == 0;
    };
    EXPECT_FALSE(same("apart"));
    run("copyatt 1 2 view palette lighting\n");
    EXPECT_TRUE(same("copied"));
    run("lock view 1 2\nroty 40\n");
    EXPECT_TRUE(same("locked"));
}

}  // namespace
