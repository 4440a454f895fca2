// The window commands on a server of their own under twm: winnum's grid,
// winicon and windeicon as the window manager sees them (WM_STATE read by
// xprop), and wingrow and winshrink (geometry read by xwininfo).  Each test
// runs in a process of its own (the display is opened once per process).
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "engine/lang/symtab.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/viewer.h"
#include "engine/windows/display.h"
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

// The output of a shell command.
std::string output_of(const std::string &command)
{
    std::string text;
    if (FILE *p = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, p))
            text += line;
        pclose(p);
    }
    return text;
}

// The output of a command naming a window by its id ("%lu").
std::string tool_output(const char *format, Window w)
{
    char command[160];
    std::snprintf(command, sizeof command, format, static_cast<unsigned long>(w));
    return output_of(command);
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

// The X11 screen driver, chosen by the user's resources as a user would.
class X11WindowX : public WindowCommandsX {
protected:
    void SetUp() override
    {
        resources = testing::TempDir() + "kvx-x11-resources";
        FILE *f = std::fopen(resources.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("korvex*ruvDraw.driver: x11\n", f);
        std::fclose(f);
        setenv("XENVIRONMENT", resources.c_str(), 1);
        WindowCommandsX::SetUp();
    }
    void TearDown() override
    {
        unsetenv("XENVIRONMENT");
        std::remove(resources.c_str());
    }
    std::string resources;
};

// A save that captures the X11 driver's window saves the drawing: where the
// toolbar lies over the window's top right corner, the picture (read back
// by ImageMagick) shows the background the window is drawn with there, not
// a black block; below the toolbar it is the window as the screen shows it.
TEST_F(X11WindowX, CapturedPictureIsTheDrawingUnderTheToolbar)
{
    int driver = 0;
    XtVaGetValues(GetViewerDrawWidget(0), XtNselectedDriver, &driver, nullptr);
    ASSERT_EQ(driver, 4) << "the X11 driver";
    const std::string quad = std::string(KVX_BINARY_DIR) + "/samples/quad.brek";
    std::string stem = testing::TempDir() + "kvx-x11-capture";
    run("open \"" + quad + "\"\nlegend all=off\nbg 0.2 0.4 0.6\npc var=rect2d_lin\nplot pc\n");
    ASSERT_TRUE(wait_for([&] { return xwininfo(window(0)).viewable; }));
    UpdateDisplay(0);
    pump(0.3);
    run("savewin filename=\"" + stem + "\" type=ppm capture=on\nsavewin\n");
    // The toolbar's box in the drawing's coordinates.
    Widget draw = GetViewerDrawWidget(0), toolbar = GetToolbarForm(0);
    Position dx = 0, dy = 0, tx = 0, ty = 0;
    XtTranslateCoords(draw, 0, 0, &dx, &dy);
    XtTranslateCoords(toolbar, 0, 0, &tx, &ty);
    Dimension tw = 0, th = 0;
    XtVaGetValues(toolbar, XtNwidth, &tw, XtNheight, &th, nullptr);
    ASSERT_GT(tw, 100) << "the toolbar is shown";
    char crop[96];
    std::snprintf(crop, sizeof crop, "%dx%d+%d+%d", tw, th, tx - dx, ty - dy);
    std::string histogram =
        output_of("convert '" + stem + ".ppm' -crop " + crop + " +repage -format %c histogram:info:- 2>&1");
    // One colour: the background, 0.2 0.4 0.6 as bytes.
    EXPECT_NE(histogram.find("(51,102,153)"), std::string::npos) << histogram;
    EXPECT_EQ(std::count(histogram.begin(), histogram.end(), '\n'), 1) << histogram;
    // Below the toolbar: the screen's picture of the window, pixel for pixel.
    std::string screen = testing::TempDir() + "kvx-x11-screen.ppm";
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(XtWindow(draw)));
    Dimension width = 0, height = 0;
    XtVaGetValues(draw, XtNwidth, &width, XtNheight, &height, nullptr);
    std::snprintf(crop, sizeof crop, "%dx%d+0+%d", width, height - (ty - dy + th), ty - dy + th);
    std::string differ;
    // The server may still be drawing the window (ten seconds at most).
    wait_for([&] {
        if (std::system(("import -window " + std::string(id) + " -depth 8 'ppm:" + screen + "'").c_str()) != 0)
            return false;
        differ = output_of("compare -metric AE '" + stem + ".ppm[" + crop + "]' '" + screen + "[" + crop +
                           "]' null: 2>&1");
        return differ == "0";
    });
    EXPECT_EQ(differ, "0") << "pixels that differ from the screen's";
    std::string colours = output_of("convert '" + stem + ".ppm' -format %k info:- 2>&1");
    EXPECT_GT(std::atoi(colours.c_str()), 20) << "the plot is in the picture";
    std::remove((stem + ".ppm").c_str());
    std::remove(screen.c_str());
}

}  // namespace
