// On the test server: icons become pixmaps with the engine's pixels, and a
// hint shows after its delay and hides after eleven motions.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/xui/hints.h"
#include "common/xui/xpm.h"

namespace {

// Runs the icon and hint code against a real X display and reads the results back from the server.
// Each test gets its own application context, connection and unrealized shell from the fixture.
// Tests that need a window realize the shell first, and pump() then dispatches Xt events so that
// timers can fire. Toolkit warnings gather in a list at file level, because an Xt warning handler
// receives the message and no user data; the list is emptied before each test.
std::vector<std::string> warnings;
void on_warning(String message) { warnings.push_back(message); }

class Xui : public ::testing::Test {
protected:
    // A failed assertion here ends SetUp with shell still null and skips the test body, but
    // TearDown still runs, hence its null checks.
    void SetUp() override {
        warnings.clear();
        XtToolkitInitialize();
        app = XtCreateApplicationContext();
        XtAppSetWarningHandler(app, on_warning);
        int argc = 0;
        // XtOpenDisplay takes argc by pointer, so an empty command line still needs a variable.
        // The null display string selects the server named by the DISPLAY environment variable.
        display = XtOpenDisplay(app, nullptr, "korvex", "Korvex", nullptr, 0, &argc, nullptr);
        ASSERT_NE(display, nullptr) << "needs the test server";
        shell = XtVaAppCreateShell("korvex", "Korvex", applicationShellWidgetClass, display, XtNwidth, 100,
                                   XtNheight, 60, XtNx, 200, XtNy, 300, nullptr);
    }
    void TearDown() override {
        // Outside event dispatching a widget is destroyed at once.
        if (shell) XtDestroyWidget(shell);
        // This also closes the display opened in the context, so the shell has to be destroyed
        // before it.
        if (app) XtDestroyApplicationContext(app);
    }
    void pump(double seconds) {
        timespec start, now;
        clock_gettime(CLOCK_MONOTONIC, &start);
        // Pending work is drained before the clock is read, so even a wait of zero seconds
        // dispatches what is already due.
        for (;;) {
            while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
            clock_gettime(CLOCK_MONOTONIC, &now);
            // The nanosecond difference may be negative and still sums correctly: from 10.9 s to
            // 11.1 s gives 1 - 0.8 = 0.2.
            if ((now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) * 1e-9 >= seconds) return;
            usleep(5000);
        }
    }
    XtAppContext app = nullptr;
    Display *display = nullptr;
    Widget shell = nullptr;
};

// The header reads width 3, height 1, 3 colours, 1 character per pixel. That makes five strings:
// header, three colours and one row.
const char *const ICON[] = {
    "3 1 3 1",
    "r c #FF0000",
    "g c #00FF00",
    ". c None",
    "rg."};

TEST_F(Xui, IconPixelsAndMask) {
    int screen = DefaultScreen(display);
    Visual *visual = DefaultVisual(display, screen);
    // The checks below read pixel values as red, green and blue bits, which holds for a TrueColor
    // visual only.
    if (visual->c_class != TrueColor) GTEST_SKIP() << "default screen is not TrueColor";
    SetupPixelPacking(display, visual);
    XpmSetPseudoColor(0, 0);
    XpmAttributes a;
    a.valuemask = XPM_VISUAL | XPM_COLORMAP | XPM_DEPTH;
    a.visual = visual;
    a.colormap = DefaultColormap(display, screen);
    a.depth = static_cast<unsigned>(DefaultDepth(display, screen));
    Pixmap pixmap = 0, mask = 0;
    ASSERT_EQ(CreatePixmapFromData(display, RootWindow(display, screen), ICON, 5, &pixmap, &mask, &a), XPM_SUCCESS);
    EXPECT_EQ(a.width, 3u);
    // XPM_SIZE was not in the mask passed in, so the call itself must have reported the size.
    EXPECT_TRUE(a.valuemask & XPM_SIZE);
    ASSERT_NE(mask, 0u);
    XImage *img = XGetImage(display, pixmap, 0, 0, 3, 1, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    // 16711680 is 0xff0000, the red of the first pixel; the mask drops any bits above the low 24.
    EXPECT_EQ(XGetPixel(img, 0, 0) & 0xffffff, 16711680u);
    EXPECT_EQ(XGetPixel(img, 1, 0) & 0xffffff, 0x00ff00u);
    EXPECT_EQ(XGetPixel(img, 2, 0) & 0xffffff, 0u);
    XDestroyImage(img);
    // The mask is one plane deep: 1 marks a drawn pixel, 0 the transparent third one.
    XImage *bits = XGetImage(display, mask, 0, 0, 3, 1, 1, XYPixmap);
    EXPECT_EQ(XGetPixel(bits, 0, 0), 1u);
    EXPECT_EQ(XGetPixel(bits, 2, 0), 0u);
    XDestroyImage(bits);
    XFreePixmap(display, pixmap);
    XFreePixmap(display, mask);
}

TEST_F(Xui, AllocatedColoursOfTheFrontEnd) {
    int screen = DefaultScreen(display);
    XpmAttributes a;
    a.mode = XPM_ALLOCATE_PIXELS;
    const char *const named[] = {"1 1 1 1", "a c red", "a"};
    Pixmap pixmap = 0;
    ASSERT_EQ(CreatePixmapFromData(display, RootWindow(display, screen), named, 3, &pixmap, nullptr, &a), XPM_SUCCESS);
    XFreePixmap(display, pixmap);
    const char *const bad[] = {"1 1 1 1", "a c nosuchcolourname", "a"};
    EXPECT_EQ(CreatePixmapFromData(display, RootWindow(display, screen), bad, 3, &pixmap, nullptr, &a),
              XPM_COLOR_FAILED);
}

TEST_F(Xui, UnknownPixelCodeWarns) {
    XtRealizeWidget(shell);
    // One colour is declared, yet the row also uses b, which has no definition.
    const char *const broken[] = {"2 1 1 1", "a c #000000", "ab"};
    EXPECT_EQ(CreateIconPixmap(shell, broken), 2u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Could not create pixmap.");
}

// Fills in just the type, display and window; the rest stays zero. The widget must be realized, or
// the window is 0.
XEvent crossing(Widget w, int type) {
    XEvent e{};
    e.type = type;
    e.xany.display = XtDisplay(w);
    e.xany.window = XtWindow(w);
    return e;
}

bool mapped(Display *d, Window w) {
    // The query is a round trip, so the server has handled earlier requests on this connection by
    // the time it answers.
    XWindowAttributes at;
    XGetWindowAttributes(d, w, &at);
    return at.map_state == IsViewable;
}

TEST_F(Xui, HintShowsAfterItsDelayAndHidesAfterElevenMotions) {
    XtRealizeWidget(shell);
    InitHints(display, HINT_BELOW, nullptr);
    ASSERT_TRUE(HintsAvailable()) << "the hint font is missing";
    SetHintsActive(1);
    AddHint(shell, "Collapse toolbar");
    Boolean go_on = True;

    // Left before the delay: nothing shows.
    XEvent enter = crossing(shell, EnterNotify), leave = crossing(shell, LeaveNotify),
           motion = crossing(shell, MotionNotify);
    // Events go straight to the handler and never through the server, so the pointer's real
    // position plays no part.
    HintEventHandler(shell, nullptr, &enter, &go_on);
    pump(0.1);
    EXPECT_EQ(HintState(), 1);
    HintEventHandler(shell, nullptr, &leave, &go_on);
    // In all 0.3 s have passed since the enter, so a timer left running by the leave would have
    // shown the hint by now.
    pump(0.2);
    EXPECT_EQ(HintState(), 0);
    EXPECT_FALSE(mapped(display, HintWindow()));

    HintEventHandler(shell, nullptr, &enter, &go_on);
    pump(0.12);
    EXPECT_EQ(HintState(), 1) << "not before 200 ms";
    // This brings the wait to about 0.32 s, past the 200 ms delay, and the state goes from 1
    // (waiting) to 2 (shown).
    pump(0.2);
    EXPECT_EQ(HintState(), 2);
    XSync(display, False);
    EXPECT_TRUE(mapped(display, HintWindow()));
    for (int i = 0; i < 10; ++i) HintEventHandler(shell, nullptr, &motion, &go_on);
    EXPECT_EQ(HintState(), 2) << "ten motions keep it";
    HintEventHandler(shell, nullptr, &motion, &go_on);
    EXPECT_EQ(HintState(), 0);
    XSync(display, False);
    EXPECT_FALSE(mapped(display, HintWindow()));
    CloseHints();
    EXPECT_FALSE(HintsAvailable());
}

}  // namespace
