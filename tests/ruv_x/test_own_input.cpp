// Ruv's own windows under the test server: the input loop's event codes
// driven by xdotool, reading standard input until its end, and driver 9
// refused on a server without GLX.
#include <gtest/gtest.h>

#include <unistd.h>

#include <GL/glx.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ruv/ruvdraw.h"
#include "ruv/x_pixels.h"
#include "x_test_util.h"

namespace {

const int W = 200, H = 200;

// Runs xdotool with the arguments and waits for it: its events are queued
// on Ruv's connection before the loop is asked.
void xdotool(const std::string &args)
{
    std::string command = "timeout 10 xdotool " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The window's root position for xdotool.
std::string at(int ws, int x, int y)
{
    Window child;
    int rx, ry;
    XTranslateCoordinates(ruv_x.display, ruv_x.windows[ws - 1], DefaultRootWindow(ruv_x.display),
                          x, y, &rx, &ry, &child);
    return std::to_string(rx) + " " + std::to_string(ry);
}

// The next event, or 0 when none came within the alarm.
int next_event(int *ws)
{
    alarm(15);
    int code = 0;
    xwin_await_event(ws, &code);
    alarm(0);
    return code;
}

class OwnInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v xdotool >/dev/null") != 0)
            GTEST_SKIP() << "xdotool missing";
        // Standard input stays open and silent unless a test writes to it.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        saved_stdin_ = dup(0);
        dup2(fds[0], 0);
        close(fds[0]);
        input_ = fds[1];
        ASSERT_TRUE(xtest::open_ruv_on_screen(0)) << "needs the test server";
        ASSERT_TRUE(xtest::open_window(1, RUV_DRIVER_XLIB, W, H));
    }
    void TearDown() override
    {
        xtest::close_ruv();
        if (input_ >= 0)
            close(input_);
        if (saved_stdin_ >= 0) {
            dup2(saved_stdin_, 0);
            close(saved_stdin_);
        }
    }
    // Writes text to standard input, then ends it.
    void type_and_end(const std::string &text)
    {
        ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(input_);
        input_ = -1;
    }
    int saved_stdin_ = -1;
    int input_ = -1;
};

TEST_F(OwnInput, LocatorLineAndRectangle)
{
    int ws = 0, status;
    float x, y, x1, y1, x2, y2;
    PSetEventMode(1, 2);
    xdotool("mousemove " + at(1, 50, 150) + " click 1");
    EXPECT_EQ(next_event(&ws), XWIN_LOCATOR);
    EXPECT_EQ(ws, 1);
    xwin_get_locator(&status, &x, &y);
    EXPECT_FLOAT_EQ(x, 0.25f);
    EXPECT_FLOAT_EQ(y, 0.25f);

    // The band starts at the first motion of the drag.
    PSetEventMode(1, 3);
    xdotool("mousemove " + at(1, 20, 20) + " mousedown 1 mousemove " + at(1, 20, 40));
    EXPECT_EQ(next_event(&ws), XWIN_LINE);
    xdotool("mousemove " + at(1, 100, 100) + " mouseup 1");
    EXPECT_EQ(next_event(&ws), XWIN_LINE);
    EXPECT_EQ(next_event(&ws), XWIN_LINE);
    xwin_get_line(&status, &x1, &y1, &x2, &y2);
    EXPECT_FLOAT_EQ(x1, 0.1f);
    EXPECT_FLOAT_EQ(y1, 0.8f);
    EXPECT_FLOAT_EQ(x2, 0.5f);
    EXPECT_FLOAT_EQ(y2, 0.5f);
    xwin_get_rect(&status, &x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 0.0f);

    PSetEventMode(1, 4);
    xdotool("mousemove " + at(1, 160, 160) + " mousedown 1 mousemove " + at(1, 150, 150));
    EXPECT_EQ(next_event(&ws), XWIN_RECT);
    xdotool("mousemove " + at(1, 50, 100) + " mouseup 1");
    EXPECT_EQ(next_event(&ws), XWIN_RECT);
    EXPECT_EQ(next_event(&ws), XWIN_RECT);
    xwin_get_rect(&status, &x1, &y1, &x2, &y2);
    EXPECT_FLOAT_EQ(x1, 0.75f);
    EXPECT_FLOAT_EQ(y1, 0.25f);
    EXPECT_FLOAT_EQ(x2, 0.25f);
    EXPECT_FLOAT_EQ(y2, 0.5f);
}

TEST_F(OwnInput, ThreeDeeAndTwoDeeViewGestures)
{
    int ws = 0;
    float m[16];
    PSetEventMode(1, 0);
    xdotool("mousemove " + at(1, 100, 100) + " mousedown 1 mousemove " + at(1, 110, 100));
    EXPECT_EQ(next_event(&ws), XWIN_ROTATE3);
    xdotool("mousemove " + at(1, 140, 100));
    EXPECT_EQ(next_event(&ws), XWIN_ROTATE3);
    EXPECT_EQ(xwin_get_matrix(m), 3);
    EXPECT_FALSE(ruv_is_identity(m));
    // After the release the rotation spins on while nothing is pending.
    xdotool("mouseup 1");
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(next_event(&ws), XWIN_ROTATE3);
    // A press stops it; button 2 zooms in while held.
    xdotool("click 3 mousemove " + at(1, 100, 100) + " mousedown 2");
    EXPECT_EQ(next_event(&ws), XWIN_ZOOM3);
    EXPECT_EQ(next_event(&ws), XWIN_ZOOM3);
    EXPECT_EQ(xwin_get_matrix(m), 1);
    EXPECT_GT(m[0], 1.0f);
    xdotool("mouseup 2 keydown alt mousedown 1 mousemove " + at(1, 120, 90));
    EXPECT_EQ(next_event(&ws), XWIN_PAN3);
    EXPECT_EQ(xwin_get_matrix(m), 4);
    xdotool("mouseup 1 keyup alt");

    PSetEventMode(1, 1);
    xdotool("mousemove " + at(1, 100, 100) + " mousedown 2");
    EXPECT_EQ(next_event(&ws), XWIN_ZOOM2);
    xdotool("mouseup 2 mousedown 1 mousemove " + at(1, 110, 120));
    EXPECT_EQ(next_event(&ws), XWIN_PAN2);
    // The first step of a drag has no previous point yet.
    EXPECT_EQ(xwin_get_matrix(m), 4);
    EXPECT_FLOAT_EQ(m[12], 0.0f);
    xdotool("mousemove " + at(1, 130, 120));
    EXPECT_EQ(next_event(&ws), XWIN_PAN2);
    xwin_get_matrix(m);
    EXPECT_NEAR(m[12], 0.2f, 1e-5);
    EXPECT_FLOAT_EQ(m[13], 0.0f);
    xdotool("mouseup 1");
}

TEST_F(OwnInput, TextLinesThenTheEndOfInput)
{
    std::string text(300, 'a');
    type_and_end(text + "\n");
    int ws;
    char buffer[256];
    EXPECT_EQ(next_event(&ws), XWIN_TEXT);
    xwin_get_text(buffer);
    EXPECT_EQ(std::string(buffer).size(), 255u);
    EXPECT_EQ(next_event(&ws), XWIN_TEXT);
    xwin_get_text(buffer);
    EXPECT_EQ(std::string(buffer), std::string(45, 'a') + "\n");
    EXPECT_EQ(next_event(&ws), XWIN_END_OF_INPUT);
}

TEST_F(OwnInput, ReadReturnsAtTheEndOfInput)
{
    type_and_end("ab");
    char buffer[8];
    alarm(15);
    EXPECT_EQ(PRead(buffer, sizeof buffer), 2);
    EXPECT_EQ(PRead(buffer, sizeof buffer), 0);
    alarm(0);
}

TEST_F(OwnInput, UnknownEventModeIsReported)
{
    testing::internal::CaptureStderr();
    PSetEventMode(1, 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "PSetEventMode: unrecognized mode: 7\n");
}

// Run by own_server.sh on a server without GLX.
TEST(NoGlx, DriverNineIsRefusedAndTheOthersStillOpen)
{
    if (!std::getenv("KVX_OWN_SERVER"))
        GTEST_SKIP() << "only on a server without GLX";
    ASSERT_TRUE(xtest::open_ruv_on_screen(0));
    EXPECT_EQ(ruv_choose_driver(nullptr, ruv_x.display), RUV_DRIVER_MESA_WINDOW);
    testing::internal::CaptureStdout();
    PSetWorkstationAttr(1, -1, -1, 100, 100, "t");
    POpenWorkstation(1, nullptr, RUV_DRIVER_GLX);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(wsl_is_closed(1), 0);
    EXPECT_NE(out.find("RuvDraw: GLX is not supported.\n"), std::string::npos);
    EXPECT_TRUE(xtest::open_window(2, RUV_DRIVER_MESA_WINDOW, 100, 100));
    xtest::close_ruv();
}

// Run by own_server.sh on a screen of depth 30: the Xlib and Mesa window
// drivers refuse the workstation with their messages, and the process goes
// on (the off-screen driver still opens).
TEST(BadDepth, OwnWindowsAreRefusedNotFatal)
{
    if (!std::getenv("KVX_OWN_SERVER"))
        GTEST_SKIP() << "only on a screen of depth 30";
    ASSERT_TRUE(xtest::open_ruv_on_screen(0));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    PSetWorkstationAttr(1, -1, -1, 100, 100, "t");
    POpenWorkstation(1, nullptr, RUV_DRIVER_XLIB);
    PSetWorkstationAttr(2, -1, -1, 100, 100, "t");
    POpenWorkstation(2, nullptr, RUV_DRIVER_MESA_WINDOW);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("ruv: can't work with depth=30\n"), std::string::npos) << out;
    EXPECT_NE(err.find("cannot create windows.\n"), std::string::npos) << err;
    EXPECT_NE(wsl_is_closed(1), 0);
    EXPECT_NE(wsl_is_closed(2), 0);
    PSetWorkstationAttr(3, -1, -1, 100, 100, "t");
    POpenWorkstation(3, nullptr, RUV_DRIVER_OFFSCREEN);
    EXPECT_EQ(wsl_is_closed(3), 0);
    xtest::close_ruv();
}

// The direct-rendering probe of the GLX driver forks a child that opens a
// connection of its own and leaves with _exit: the process's exit handlers
// run once, in the process itself.
const char *const EXIT_LOG = "glx_probe_exit.log";

void note_exit()
{
    FILE *f = std::fopen(EXIT_LOG, "a");
    if (f) {
        std::fputs("exit\n", f);
        std::fclose(f);
    }
}

TEST(GlxProbeDeathTest, TheChildRunsNoExitHandlers)
{
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        GTEST_SKIP() << "needs the test server";
    int eb, vb;
    bool glx = glXQueryExtension(d, &eb, &vb);
    XCloseDisplay(d);
    if (!glx || std::getenv("KVX_OWN_SERVER"))
        GTEST_SKIP() << "the server has no GLX";
    std::remove(EXIT_LOG);
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            std::atexit(note_exit);
            bool opened = xtest::open_ruv_on_screen(0) &&
                          xtest::open_window(1, RUV_DRIVER_GLX, 80, 80);
            // The parent's connection still answers after the probe.
            XSync(ruv_x.display, False);
            std::exit(opened ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    FILE *f = std::fopen(EXIT_LOG, "r");
    ASSERT_NE(f, nullptr);
    int lines = 0;
    char line[16];
    while (std::fgets(line, sizeof line, f))
        lines++;
    std::fclose(f);
    EXPECT_EQ(lines, 1);
    std::remove(EXIT_LOG);
}

}  // namespace
