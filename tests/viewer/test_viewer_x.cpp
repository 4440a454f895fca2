// Viewer windows on a server of their own under twm: the driver line,
// placement in the screen's layout cells, cascading, stereo geometry, the
// popup menu and toolbar driven by widget name, and a window manager's
// close.  Each test runs in a process of its own (the display is opened
// once per process).
#include <gtest/gtest.h>

#include <Xm/Xm.h>
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/Xatom.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/shell/input.h"
#include "engine/windows/viewer.h"
#include "engine/windows/view.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "ruv/RuvDraw.h"
#include "ruv/ruv.h"
#include "ruv/ruvdraw.h"
#include "tests/viewer/engine_display.h"

namespace {

std::vector<std::string> sent;
void record(const char *line) { sent.push_back(line); }

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

using kvxtest::Geometry;
using kvxtest::xwininfo;

class ViewerX : public ::testing::Test {
protected:
    void SetUp() override {
        char dir_template[] = "/tmp/kvx-viewer.XXXXXX";
        dir = mkdtemp(dir_template);
        log_path = dir + "/korvex.log";
        input_init(log_path.c_str());
        out = kvxtest::open_engine_display(&app, &display);
        ASSERT_NE(display, nullptr);
        viewer_run_command = ::record;
        sent.clear();
    }
    void TearDown() override {
        log_close();
        std::string rm = "rm -rf '" + dir + "'";
        if (std::system(rm.c_str()) != 0) ADD_FAILURE() << rm;
    }
    void pump(double seconds) {
        double end = now() + seconds;
        while (now() < end) {
            while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
            usleep(5000);
        }
    }
    // The window's geometry once it is viewable and placed as wanted.
    Geometry settled(int slot, int x, int y, int width) {
        return settled_when(slot, [&](const Geometry &g) { return g.x == x && g.y == y && g.width == width; });
    }
    // The window's geometry once it is viewable and placed as placed()
    // wants (or as it was last seen, should that not come within the hang
    // guard).
    template <typename Placed>
    Geometry settled_when(int slot, Placed placed) {
        Geometry g;
        double end = now() + 8;
        while (now() < end) {
            pump(0.05);
            XSync(display, False);
            g = xwininfo(XtWindow(GetViewerShell(slot)));
            if (g.viewable && placed(g)) break;
        }
        return g;
    }
    // Window 1's drawing area, placed, in rubber-band zoom mode.
    Window rectangle_mode_window() {
        const ViewerCell c = GetLayoutCells(0)[0];
        settled(0, c.x + GetDecorations().left, c.y + GetDecorations().top, c.width);
        SetViewerEventMode(0, RUVDRAW_RECT);
        pump(0.2);
        return XtWindow(GetViewerDrawWidget(0));
    }
    std::string log_text() {
        std::ifstream f(log_path);
        // The lines written after the log's own header.
        std::string text, line;
        while (std::getline(f, line))
            if (line.rfind("# ", 0) != 0) text += line + "\n";
        return text;
    }
    std::string dir, log_path, out;
    XtAppContext app = nullptr;
    Display *display = nullptr;
};

void press(Widget w) {
    ASSERT_NE(w, nullptr);
    XtCallCallbacks(w, XmNactivateCallback, nullptr);
}

TEST_F(ViewerX, DriverLineAndPlacement) {
    const char *expected = std::getenv("KVX_EXPECT_DRIVER");
    std::string line = std::string("Graphics driver used for window 0: \"") + (expected ? expected : "Open GL") + "\"\n";
    EXPECT_NE(out.find(line), std::string::npos) << out;

    // The one cell of the 819-pixel square at the right of the screen; twm
    // puts the frame where the shell asks, the window inside it.
    Decorations d = GetDecorations();
    EXPECT_GT(d.top, d.left) << "twm's title bar was measured";
    const ViewerCell c = GetLayoutCells(0)[0];
    EXPECT_EQ(c.x, 1280 - 819 + d.left);
    EXPECT_EQ(c.y, d.top);
    Geometry g = settled(0, c.x + d.left, c.y + d.top, c.width);
    EXPECT_EQ(g.x, c.x + d.left);
    EXPECT_EQ(g.y, c.y + d.top);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.width);
    EXPECT_GE(g.x - d.left, 1280 - 819);
    EXPECT_LE(g.x + g.width + d.right, 1280);

    // Four windows: 2 x 2, one cell side and the frame apart.  (twm puts
    // a moved window's frame a little differently from a new one's, so the
    // windows are compared with each other.)
    winnum(4);
    const ViewerCell c0 = GetLayoutCells(1)[0];
    Geometry w[4];
    for (int slot = 0; slot < 4; ++slot) {
        const ViewerCell cell = GetLayoutCells(1)[static_cast<size_t>(slot)];
        double end = now() + 8;
        while (now() < end) {
            pump(0.05);
            XSync(display, False);
            w[slot] = xwininfo(XtWindow(GetViewerShell(slot)));
            if (w[slot].viewable && w[slot].width == cell.width &&
                std::abs(w[slot].x - cell.x) <= d.left + d.right && std::abs(w[slot].y - cell.y) <= d.top + d.bottom)
                break;
        }
        EXPECT_EQ(w[slot].width, cell.width) << slot;
        EXPECT_EQ(w[slot].height, cell.width) << slot;
    }
    EXPECT_EQ(w[3].x - w[2].x, c0.width + d.left + d.right);
    EXPECT_EQ(w[2].y, w[3].y);
    EXPECT_EQ(w[3].y - w[1].y, c0.width + d.top + d.bottom);
    EXPECT_EQ(w[3].x, w[1].x);
    EXPECT_LE(std::abs(w[0].x - w[2].x), d.left);
    EXPECT_GE(w[0].x, 1280 - 819);

    // A fifth cascades from the single cell by 32 pixels.
    winnew(4);
    Geometry fifth = settled(4, g.x + 32, g.y + 32, GetLayoutCells(1)[0].width);
    EXPECT_EQ(fifth.x, g.x + 32);
    EXPECT_EQ(fifth.y, g.y + 32);
    EXPECT_EQ(fifth.width, GetLayoutCells(1)[0].width);
    EXPECT_EQ(GetViewerWindowState(4), 1);
}

// Windows 2 and 3, made while the one cell is taken, cascade 32 pixels
// apart and keep their frames on the 1280x1024 screen, close button and
// all: they are smaller where they would run past its edge.
TEST_F(ViewerX, CascadedWindowsStayOnTheScreen) {
    const ViewerCell c = GetLayoutCells(0)[0];
    Decorations d = GetDecorations();
    ViewerArea usable = UsableSquare({0, 0, 1280, 1024}, false);
    settled(0, c.x + d.left, c.y + d.top, c.width);
    for (int slot = 1; slot <= 2; ++slot) {
        winnew(slot);
        ViewerCell want = CascadeCell(c, c, slot, usable, d);
        EXPECT_EQ(want.x, c.x + 32 * slot);
        Geometry g = settled(slot, want.x + d.left, want.y + d.top, want.width);
        EXPECT_TRUE(g.viewable) << slot;
        EXPECT_EQ(g.x, want.x + d.left) << slot;
        EXPECT_EQ(g.y, want.y + d.top) << slot;
        EXPECT_EQ(g.width, want.width) << slot;
        EXPECT_EQ(g.height, want.width) << slot;
        EXPECT_LE(g.x + g.width + d.right, 1280) << slot << ": the frame runs past the screen's right edge";
        EXPECT_LE(g.y + g.height + d.bottom, 1024) << slot;
    }
}

TEST_F(ViewerX, StereoGeometryAndBack) {
    const ViewerCell c = GetLayoutCells(0)[0];
    Decorations d = GetDecorations();
    Geometry before = settled(0, c.x + d.left, c.y + d.top, c.width);
    ASSERT_TRUE(before.viewable);
    SetDisplayStereoWindow(0, 1);
    // At 0, 0: the window lies within the frame's thickness of the corner.
    Geometry g = settled_when(0, [&](const Geometry &s) {
        return s.width == 1279 && s.height == 1024 && s.x <= d.left && s.y <= d.top;
    });
    EXPECT_EQ(g.width, 1279);
    EXPECT_EQ(g.height, 1024);
    EXPECT_LE(g.x, d.left);
    EXPECT_LE(g.y, d.top);
    SetDisplayStereoWindow(0, 0);
    Geometry after = settled_when(0, [&](const Geometry &s) {
        return s.width == before.width && s.height == before.height &&
               std::abs(s.x - before.x) <= d.left + d.right && std::abs(s.y - before.y) <= d.top + d.bottom;
    });
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_LE(std::abs(after.x - before.x), d.left + d.right);
    EXPECT_LE(std::abs(after.y - before.y), d.top + d.bottom);
    int max_width = 0, max_height = 0;   // the shell's limits are ints
    XtVaGetValues(GetViewerShell(0), XtNmaxWidth, &max_width, XtNmaxHeight, &max_height, nullptr);
    EXPECT_EQ(max_width, 984);
    EXPECT_EQ(max_height, 984);
}

TEST_F(ViewerX, PopupAndToolbarSendCommands) {
    winnew(1);
    pump(0.2);
    ASSERT_EQ(GetActiveDisplay(), 0);
    // The pulldowns of a popup menu live in the popup's menu shell.
    Widget menu2 = GetViewerPopupMenu(1), menu1 = GetViewerPopupMenu(0), shell2 = XtParent(menu2);
    press(XtNameToWidget(menu2, "clearButton"));
    press(XtNameToWidget(menu1, "clearButton"));
    press(XtNameToWidget(shell2, "*invertButton"));
    press(XtNameToWidget(shell2, "*viewButton0"));
    press(XtNameToWidget(GetToolbarForm(0), "lock"));
    press(XtNameToWidget(GetToolbarForm(1), "active_button"));
    press(XtNameToWidget(GetToolbarForm(0), "active_button"));   // already active: nothing
    press(XtNameToWidget(GetToolbarForm(0), "reset_view"));
    EXPECT_EQ(sent, (std::vector<std::string>{"winset 2;clear;winset 1\n", "clear\n", "winset 2;invert\n",
                                              "winset 1\n", "copyatt 1 2 view\n", "lock view 1\n", "winset 2\n",
                                              "reset win\n"}));
}

TEST_F(ViewerX, WindowManagerCloseLogsOnlyWindel) {
    winnew(1);
    const ViewerCell c = GetLayoutCells(0)[0];
    settled(0, c.x + GetDecorations().left, c.y + GetDecorations().top, c.width);
    double end = now() + 5;
    while (now() < end && !xwininfo(XtWindow(GetViewerShell(1))).viewable) pump(0.05);
    Window w = XtWindow(GetViewerShell(1));
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, w, False, NoEventMask, &e);
    XFlush(display);
    end = now() + 5;
    while (now() < end && DisplayExists(1)) pump(0.05);
    EXPECT_FALSE(DisplayExists(1));
    EXPECT_EQ(GetActiveDisplay(), 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(log_text(), "windel 2\n");

    // The last window ignores the window manager's close.
    w = XtWindow(GetViewerShell(0));
    e.xclient.window = w;
    XSendEvent(display, w, False, NoEventMask, &e);
    pump(0.5);
    EXPECT_TRUE(DisplayExists(0));
}

// xdotool's pointer: a drag with button 1 from one point of the window to
// another (fractions of its size), or a click.
void drag(Window w, double x1, double y1, double x2, double y2) {
    Geometry g = xwininfo(w);
    char command[512];
    int ax = g.x + static_cast<int>(x1 * g.width), ay = g.y + static_cast<int>(y1 * g.height);
    int bx = g.x + static_cast<int>(x2 * g.width), by = g.y + static_cast<int>(y2 * g.height);
    std::snprintf(command, sizeof command,
                  "timeout 10 xdotool mousemove %d %d sleep 0.1 mousedown 1 sleep 0.1 mousemove %d %d sleep 0.1 "
                  "mousemove %d %d sleep 0.1 mouseup 1",
                  ax, ay, (ax + bx) / 2, (ay + by) / 2, bx, by);
    ASSERT_EQ(std::system(command), 0) << command;
}

TEST_F(ViewerX, ZoomRectangleAndPickAreLogged) {
    Window draw = rectangle_mode_window();
    drag(draw, 0.2, 0.6, 0.6, 0.4);
    pump(0.5);
    std::string log = log_text();
    ASSERT_EQ(log.rfind("winzoom 1 ", 0), 0u) << log;
    float x0, y0, x1, y1;
    ASSERT_EQ(std::sscanf(log.c_str(), "winzoom 1 %f %f %f %f", &x0, &y0, &x1, &y1), 4) << log;
    EXPECT_LT(x0, x1);
    EXPECT_LT(y0, y1);
    float w[4];
    GetView2dWindow(0, &w[0], &w[1], &w[2], &w[3]);
    EXPECT_FLOAT_EQ(w[0], x0);
    EXPECT_FLOAT_EQ(w[1], x1);

    SetViewerEventMode(0, RUVDRAW_LOCATOR);
    pump(0.2);
    drag(draw, 0.5, 0.5, 0.5, 0.5);
    pump(0.5);
    log = log_text();
    EXPECT_NE(log.find("\npickpt 1 "), std::string::npos) << log;
    EXPECT_TRUE(sent.empty());
}

// A rotation in bounding-box navigation draws with the Xlib driver while
// it lasts and gives the window its software renderer back at the end.
TEST_F(ViewerX, NavigateDragPutsTheDriverBack) {
    if (GetDisplayDriver(1) != 7) GTEST_SKIP() << "needs the software renderer";
    Widget draw = GetViewerDrawWidget(0);
    SetDisplayRank(0, 3);
    SetViewNavigate(0, 1);
    float before[16];
    std::memcpy(before, GetDisplayState(0)->view.rotation_matrix, sizeof before);
    RuvDrawCallbackData cb{};
    cb.iwkid = 1;
    for (int i = 0; i < 16; ++i) cb.matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    cb.reason = RUVDRAW_START;
    ViewerRot3CB(draw, nullptr, &cb);
    EXPECT_EQ(GetDisplayDriver(1), 4);
    // A quarter turn about z.
    cb.reason = RUVDRAW_STEP;
    cb.matrix[0] = 0, cb.matrix[1] = 1, cb.matrix[4] = -1, cb.matrix[5] = 0;
    ViewerRot3CB(draw, nullptr, &cb);
    EXPECT_NE(std::memcmp(before, GetDisplayState(0)->view.rotation_matrix, sizeof before), 0);
    cb.reason = RUVDRAW_END;
    ViewerRot3CB(draw, nullptr, &cb);
    EXPECT_EQ(GetDisplayDriver(1), 7);
    pump(0.2);
}

// The log of a zoom rectangle, given back to the engine without windows,
// sets the same 2-D window.
TEST_F(ViewerX, ZoomRectangleLogReplaysWithoutWindows) {
    Window draw = rectangle_mode_window();
    float before[4], w[4];
    GetView2dWindow(0, &before[0], &before[1], &before[2], &before[3]);
    drag(draw, 0.3, 0.7, 0.55, 0.35);
    pump(0.5);
    ASSERT_EQ(log_text().rfind("winzoom 1 ", 0), 0u) << log_text();
    GetView2dWindow(0, &w[0], &w[1], &w[2], &w[3]);
    ASSERT_TRUE(w[0] != before[0] && w[1] != before[1]) << "the zoom did not change the window";

    std::string replay = dir + "/replay.kvx";
    std::string copy = "cp '" + log_path + "' '" + replay + "'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    std::string command = "cd '" + dir + "' && printf 'show view\\n' | env -u DISPLAY VEZODURIVA='" + dir +
                          "' HOME='" + dir + "' timeout 30 " KVX_KORVEXX " -nowin replay.kvx 2>&1";
    std::string shown;
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512];
    while (std::fgets(line, sizeof line, p)) shown += line;
    ASSERT_EQ(pclose(p), 0) << shown;
    std::size_t at = shown.find("Window = ");
    ASSERT_NE(at, std::string::npos) << shown;
    float r[4];
    ASSERT_EQ(std::sscanf(shown.c_str() + at, "Window = %f %f %f %f", &r[0], &r[1], &r[2], &r[3]), 4) << shown;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[i], w[i], 1e-5 * (1 + std::fabs(w[i]))) << i << "\n" << shown;
}

}  // namespace
