// The RuvDraw widget under the test server: resources corrected, the driver
// chosen and the workstation opened at realize, pictures on each driver,
// gestures dispatched through its action, zooming and spinning from its
// work function, the space mouse through a fake device layer, and the two
// window modes excluding each other.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ruv/RuvDrawP.h"
#include "ruv/x_pixels.h"
#include "x_test_util.h"

namespace {

// Drives real RuvDraw widgets on an X server and checks what their callbacks, resources and
// windows show. For each test the Widgets fixture builds a fresh Xt context, display and shell;
// make creates a widget and hooks record to its callbacks, and realize maps it, which has to come
// before input or drawing. press, move and release hand made-up events straight to the widget's
// action, and the work function is run by hand, so nothing depends on the timing of an event loop.
// Results collect in the globals events, which and warnings, cleared in SetUp.
XtAppContext app = nullptr;
Display *display = nullptr;
std::vector<std::string> warnings;
// events and which are filled together, so equal indices describe the same call as long as both
// are cleared together.
std::vector<RuvDrawCallbackData> events;
std::vector<std::string> which;

void on_warning(String message)
{
    warnings.push_back(message);
}

void record(Widget, XtPointer name, XtPointer data)
{
    // The call data is copied because it belongs to the caller. The event pointer inside it is
    // copied only as a pointer, so later it is good for a test against null and not for reading
    // the event.
    events.push_back(*static_cast<RuvDrawCallbackData *>(data));
    which.push_back(static_cast<const char *>(name));
}

double fake_now = 0;
double fake_clock() { return fake_now; }

class Widgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The library keeps its state in globals, so what an earlier test left behind is reset
        // before anything is opened.
        ruv_reset();
        xwin_input_reset();
        ruv_x_reset();
        ruvdraw_work_reset();
        warnings.clear();
        events.clear();
        which.clear();
        XtToolkitInitialize();
        app = XtCreateApplicationContext();
        // Collects toolkit warnings in a vector, where tests can compare their text and number.
        XtAppSetWarningHandler(app, on_warning);
        int argc = 0;
        display = XtOpenDisplay(app, nullptr, "korvexx", "Korvex", nullptr, 0, &argc, nullptr);
        // A failure here skips the test body, but TearDown still runs, which is why it checks
        // shell and app for null.
        ASSERT_NE(display, nullptr) << "needs the test server";
        RuvDrawSetAppContext(app);
        POpenPhigs(nullptr, 0, nullptr);
        shell = XtAppCreateShell("korvexx", "Korvex", applicationShellWidgetClass, display,
                                 nullptr, 0);
    }
    void TearDown() override
    {
        xtest::pin_gl_driver();
        // Outside event dispatching a widget is destroyed at once.
        for (Widget s : extra_shells)
            XtDestroyWidget(s);
        extra_shells.clear();
        if (shell)
            XtDestroyWidget(shell);
        ruvdraw_work_reset();
        ruv_reset();
        xwin_input_reset();
        if (app)
            XtDestroyApplicationContext(app);
        app = nullptr;
        display = nullptr;
        ruv_x_reset();
        // The zoom test replaces the clock and leaves it to this line to put the real one back.
        ruv_zoom_clock = ruv_monotonic_seconds;
    }

    Widget make(int iwkid, int mode, const char *driver, int width = 200, int height = 200,
                int dimension = 2, int spin = 0, Widget parent = nullptr)
    {
        Arg args[8];
        int n = 0;
        // The increment stands outside XtSetArg because that macro evaluates its first argument
        // twice.
        XtSetArg(args[n], XtNiwkid, iwkid); n++;
        XtSetArg(args[n], XtNeventMode, mode); n++;
        XtSetArg(args[n], XtNwidth, width); n++;
        XtSetArg(args[n], XtNheight, height); n++;
        XtSetArg(args[n], XtNdimension, dimension); n++;
        XtSetArg(args[n], XtNspinMode, spin); n++;
        // With a null driver the resource is not set at all, which leaves the choice to the
        // widget.
        if (driver) {
            XtSetArg(args[n], XtNdriver, driver); n++;
        }
        Widget w = XtCreateManagedWidget("ruvDraw", ruvDrawWidgetClass, parent ? parent : shell,
                                         args, n);
        static const char *const NAMES[] = {
            XtNlocatorCallback, XtNlineCallback, XtNrectCallback, XtNzoom3Callback,
            XtNzoom2Callback, XtNpan3Callback, XtNpan2Callback, XtNrot3Callback,
            XtNspacemouse3Callback, XtNpopupCallback, XtNcreateCallback, XtNdestroyCallback};
        for (const char *name : NAMES)
            XtAddCallback(w, name, record, const_cast<char *>(name));
        return w;
    }

    void realize(Widget w)
    {
        // Realizes the fixture's own shell only; widgets under extra_shells need their shells
        // realized separately.
        XtRealizeWidget(shell);
        ASSERT_TRUE(xtest::wait_mapped(XtWindow(w), 5));
        // Handles what mapping the window has queued, so that it cannot mix with the events a test
        // makes.
        while (XtAppPending(app))
            XtAppProcessEvent(app, XtIMAll);
    }

    static XEvent button(Widget w, int type, unsigned button, unsigned state, int x, int y)
    {
        // Fields not set below stay zero, time and root position among them.
        XEvent e{};
        e.type = type;
        e.xbutton.display = XtDisplay(w);
        e.xbutton.window = XtWindow(w);
        e.xbutton.button = button;
        e.xbutton.state = state;
        e.xbutton.x = x;
        e.xbutton.y = y;
        return e;
    }
    static void act(Widget w, XEvent e)
    {
        // Calls the action directly, past the translation table and the server. The server's own
        // button and key state therefore does not change.
        XtCallActionProc(w, const_cast<char *>("ruvInput"), &e, nullptr, 0);
    }
    static void press(Widget w, unsigned b, unsigned state, int x, int y)
    {
        act(w, button(w, ButtonPress, b, state, x, y));
    }
    static void release(Widget w, unsigned b, unsigned state, int x, int y)
    {
        act(w, button(w, ButtonRelease, b, state, x, y));
    }
    static void move(Widget w, unsigned state, int x, int y)
    {
        XEvent e = button(w, MotionNotify, 0, state, x, y);
        // Sets the fields again through xmotion, the member of the union that belongs to a motion
        // event.
        e.xmotion.state = state;
        e.xmotion.x = x;
        e.xmotion.y = y;
        act(w, e);
    }
    int count(const char *name)
    {
        int n = 0;
        for (const std::string &s : which)
            n += s == name;
        return n;
    }
    uint32_t centre_pixel(Widget w)
    {
        // Waits until the server has carried out all drawing requests, so the pixel read back is
        // the finished one.
        XSync(display, False);
        // Pixel (100, 100) is the centre of a 200 x 200 window, the size make gives by default.
        XImage *im = XGetImage(display, XtWindow(w), 100, 100, 1, 1, AllPlanes, ZPixmap);
        unsigned long p = im ? XGetPixel(im, 0, 0) : 0;
        if (im)
            XDestroyImage(im);
        int r, g, b;
        x11_pixel_to_rgb(p, &r, &g, &b);
        return static_cast<uint32_t>(r << 16 | g << 8 | b);
    }

    Widget shell = nullptr;
    std::vector<Widget> extra_shells;
};

TEST_F(Widgets, ResourcesOutOfRangeAreCorrected)
{
    // Every argument is out of range: ID 0 becomes 1, mode 7 becomes 6, dimension 1 becomes 2, and
    // the zero width is replaced by 474.
    Widget w = make(0, 7, nullptr, 0, 0, 1);
    RuvDrawPart *p = ruvdraw_part(w);
    EXPECT_EQ(p->iwkid, 1);
    EXPECT_EQ(p->event_mode, 6);
    EXPECT_EQ(p->dimension, 2);
    EXPECT_EQ(w->core.width, 474);
    // Guards the three indexed reads that follow.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "RuvDraw: invalid event mode.  Using PINVALID.\n\n");
    EXPECT_EQ(warnings[1], "RuvDraw: invalid dimension.  Using 2D.\n\n");
    EXPECT_EQ(warnings[2], "RuvDraw: invalid workstation ID. Using iwkid=1\n\n");
    // An ID above the range is replaced by 1, just like the 0 before it.
    Widget w27 = make(27, 0, nullptr);
    EXPECT_EQ(ruvdraw_part(w27)->iwkid, 1);
    // The workstation cannot be changed afterwards.
    XtVaSetValues(w, XtNiwkid, 5, nullptr);
    EXPECT_EQ(p->iwkid, 1);
    EXPECT_EQ(warnings.back(), "RuvDraw: workstation ID cannot be changed.\n\n");
}

TEST_F(Widgets, EachDriverOpensTheWorkstationAndDraws)
{
    int glx, color;
    // The drivers expected in cases 3 and 4 depend on whether this server offers GLX.
    ruv_probe_server(display, &glx, &color);
    struct Case {
        int iwkid;
        const char *driver;
        int want;
    } cases[] = {{1, "glrx", RUV_DRIVER_MESA_WINDOW},
                 {2, "x11", RUV_DRIVER_XLIB},
                 {3, "sglpix", glx ? RUV_DRIVER_GLX : RUV_DRIVER_MESA_WINDOW},
                 {4, nullptr, glx ? RUV_DRIVER_GLX : RUV_DRIVER_MESA_WINDOW}};
    std::vector<Widget> ws;
    for (const Case &c : cases) {
        // One shell each: a shell manages one child.
        Widget parent = shell;
        if (c.iwkid > 1) {
            // Side by side, so that each window can be read back.
            Arg at[1];
            // The windows are 200 wide, so steps of 210 keep them from covering each other; a
            // covered window could not be read back reliably.
            XtSetArg(at[0], XtNx, 210 * (c.iwkid - 1));
            parent = XtAppCreateShell("korvexx", "Korvex", applicationShellWidgetClass, display,
                                      at, 1);
            extra_shells.push_back(parent);
        }
        Widget w = make(c.iwkid, 6, c.driver, 200, 200, 2, 0, parent);
        int selected = 0;
        // The chosen driver can already be read here, before the widget is realized.
        XtVaGetValues(w, XtNselectedDriver, &selected, nullptr);
        EXPECT_EQ(selected, c.want) << c.iwkid;
        ws.push_back(w);
    }
    for (Widget s : extra_shells)
        XtRealizeWidget(s);
    realize(ws[0]);
    for (Widget w : ws)
        ASSERT_TRUE(xtest::wait_mapped(XtWindow(w), 5));
    EXPECT_EQ(ruv_window_mode, 1);
    EXPECT_EQ(count(XtNcreateCallback), 4);
    // One structure with a filled unit square is built once and then posted to all four
    // workstations, so each driver has to draw the same picture.
    POpenStruct(1);
    PSetInteriorColorIndex(2);
    const float x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1};
    PFillArea(4, x, y);
    PCloseStruct();
    for (const Case &c : cases) {
        EXPECT_EQ(wsl_is_closed(c.iwkid), 0);
        EXPECT_EQ(wsl_get_driver_type(c.iwkid), c.want);
        PPostStruct(c.iwkid, 1, 0);
        PUpdateWorkstation(c.iwkid, 0);
        EXPECT_EQ(centre_pixel(ws[c.iwkid - 1]), 0xFF0000u) << c.iwkid;
    }
    // Own windows are refused while widgets hold the workstations.
    testing::internal::CaptureStdout();
    PSetWorkstationAttr(9, -1, -1, 100, 100, "own");
    POpenWorkstation(9, nullptr, RUV_DRIVER_XLIB);
    char buffer[4];
    EXPECT_EQ(PRead(buffer, 4), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "POpenWorkstation: Ignoring function, cannot call POpenWorkstation when using "
              "Xt.\nPOpenWorkstation: Ignoring function, error opening workstation.\n"
              "PRead: Ignoring function, cannot call PRead when using Xt.\n");
    EXPECT_NE(wsl_is_closed(9), 0);
    // Destroying a widget closes its workstation.
    XtDestroyWidget(extra_shells[0]);
    // The first extra shell held workstation 2. It leaves the list so that TearDown does not
    // destroy it a second time.
    extra_shells.erase(extra_shells.begin());
    EXPECT_NE(wsl_is_closed(2), 0);
    EXPECT_EQ(events.back().reason, 42);
    EXPECT_EQ(events.back().iwkid, 2);
}

TEST_F(Widgets, LocatorLineRectangleAndPopup)
{
    Widget w = make(1, RUVDRAW_LOCATOR, "glrx", 400, 200);
    realize(w);
    press(w, 1, 0, 200, 50);
    // The first event is the create callback from realize, so the press is number 1.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(which[1], XtNlocatorCallback);
    EXPECT_EQ(events[1].reason, 40);
    EXPECT_FLOAT_EQ(events[1].x, 0.5f);
    // The locator divides both axes by the width: (400 - 50) / 400 = 0.875.
    EXPECT_FLOAT_EQ(events[1].y, 0.875f);
    // Motion is reported in locator mode even with no button held.
    move(w, 0, 100, 100);
    EXPECT_EQ(events.back().reason, 38);
    release(w, 1, Button1Mask, 100, 100);
    EXPECT_EQ(events.back().reason, 44);
    EXPECT_FLOAT_EQ(events.back().x, 0.25f);

    XtVaSetValues(w, XtNeventMode, RUVDRAW_LINE, nullptr);
    events.clear();
    which.clear();
    // A press and release on the same spot is no line, so the callback must not be called.
    press(w, 1, 0, 40, 40);
    release(w, 1, Button1Mask, 40, 40);
    EXPECT_EQ(count(XtNlineCallback), 0);
    press(w, 1, 0, 40, 40);
    move(w, Button1Mask, 100, 150);
    release(w, 1, Button1Mask, 100, 150);
    ASSERT_EQ(count(XtNlineCallback), 1);
    // Lines divide y by the height, unlike the locator: 40 / 400 = 0.1 and (200 - 40) / 200 = 0.8,
    // then 100 / 400 = 0.25 and (200 - 150) / 200 = 0.25.
    EXPECT_FLOAT_EQ(events.back().x1, 0.1f);
    EXPECT_FLOAT_EQ(events.back().y1, 0.8f);
    EXPECT_FLOAT_EQ(events.back().x2, 0.25f);
    EXPECT_FLOAT_EQ(events.back().y2, 0.25f);

    XtVaSetValues(w, XtNeventMode, RUVDRAW_RECT, nullptr);
    const Cursor *cursors = ruv_cursors(display);
    press(w, 1, 0, 200, 100);
    move(w, Button1Mask, 100, 40);
    EXPECT_EQ(ruvdraw_part(w)->cursor, cursors[7]);  // dragged up and left
    release(w, 1, Button1Mask | ShiftMask, 100, 40);
    ASSERT_EQ(count(XtNrectCallback), 1);
    // The modifier comes from the Shift bit in the state of the release event.
    EXPECT_EQ(events.back().modifier, 1);
    EXPECT_FLOAT_EQ(events.back().x1, 0.5f);
    EXPECT_FLOAT_EQ(events.back().y2, 0.8f);
    // A rectangle without height gives nothing.
    press(w, 1, 0, 200, 100);
    move(w, Button1Mask, 100, 100);
    release(w, 1, Button1Mask, 100, 100);
    EXPECT_EQ(count(XtNrectCallback), 1);

    XtVaSetValues(w, XtNeventMode, RUVDRAW_INVALID, nullptr);
    press(w, 1, 0, 10, 10);
    // The popup still answers to button 3 in the invalid mode.
    press(w, 3, 0, 10, 10);
    EXPECT_EQ(which.back(), XtNpopupCallback);
    EXPECT_EQ(events.back().reason, 40);
}

TEST_F(Widgets, RotationSpinsAfterAMovingRelease)
{
    Widget w = make(1, RUVDRAW_VIEW3, "glrx", 200, 200, 3, 1);
    realize(w);
    events.clear();
    which.clear();
    // At rest at the release: no extra step and no spin.
    press(w, 1, 0, 100, 100);
    move(w, Button1Mask, 120, 100);
    // Repeating the position makes the last increment an identity. It is not reported, and the
    // release finds nothing to go on spinning with.
    move(w, Button1Mask, 120, 100);
    release(w, 1, Button1Mask, 120, 100);
    std::vector<int> reasons;
    for (const RuvDrawCallbackData &d : events)
        reasons.push_back(d.reason);
    // A gesture reports 43 at its start, 40 for each step and 44 at its end.
    EXPECT_EQ(reasons, (std::vector<int>{43, 40, 44}));
    // The work function follows the Xt convention: 1 means it is done, 0 that it wants to be
    // called again.
    EXPECT_EQ(ruvdraw_run_work(), 1);
    // Moving at the release: the last step again, then spinning.
    events.clear();
    press(w, 1, 0, 100, 100);
    move(w, Button1Mask, 130, 100);
    release(w, 1, Button1Mask, 130, 100);
    // Start, the step of the move, that step repeated at the release, and the end.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2].reason, 40);
    EXPECT_EQ(std::vector<float>(events[2].matrix, events[2].matrix + 16),
              std::vector<float>(events[1].matrix, events[1].matrix + 16));
    EXPECT_EQ(events[3].reason, 44);
    events.clear();
    EXPECT_EQ(ruvdraw_run_work(), 0);
    EXPECT_EQ(ruvdraw_run_work(), 0);
    ASSERT_EQ(events.size(), 2u);
    // A spin step has no X event behind it, so callbacks must expect a null event.
    EXPECT_EQ(events[0].event, nullptr);
    EXPECT_FALSE(ruv_is_identity(events[0].matrix));
    // The next press stops it.
    press(w, 2, ShiftMask | ControlMask, 10, 10);
    EXPECT_EQ(ruvdraw_part(w)->state, RUVDRAW_IDLE);
}

TEST_F(Widgets, ZoomFollowsTheHeldButtonOnTheInjectedClock)
{
    if (std::system("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "xdotool missing";
    ruv_zoom_clock = fake_clock;
    fake_now = 50;
    Widget w = make(1, RUVDRAW_VIEW3, "glrx", 200, 200, 3);
    realize(w);
    events.clear();
    which.clear();
    // The zoom asks the server which button and keys are down. press only calls the action, so
    // xdotool has to hold the real ones as well.
    ASSERT_EQ(std::system("timeout 10 xdotool keydown shift mousedown 2"), 0);
    press(w, 2, ShiftMask, 100, 100);
    EXPECT_EQ(events.back().reason, 43);
    EXPECT_EQ(ruvdraw_run_work(), 0);
    EXPECT_FLOAT_EQ(events.back().matrix[0], 0.99f);
    fake_now += 0.1;
    ruvdraw_run_work();
    // After 0.1 s the factor is multiplied by 1 - 0.1 * 0.1 = 0.99, giving 0.9801.
    EXPECT_NEAR(events.back().matrix[0], 0.99 * 0.99, 1e-6);
    // Shift let go with the button held: zooming in, from 1.01 again.
    ASSERT_EQ(std::system("timeout 10 xdotool keyup shift"), 0);
    ruvdraw_run_work();
    ruvdraw_run_work();
    // The second run leaves 1.01 unchanged because fake_now has not moved between the two.
    EXPECT_FLOAT_EQ(events.back().matrix[0], 1.01f);
    ASSERT_EQ(std::system("timeout 10 xdotool mouseup 2"), 0);
    ruvdraw_run_work();
    // No release event was sent to the widget; the work function alone noticed that the button was
    // up.
    EXPECT_EQ(ruvdraw_part(w)->state, RUVDRAW_IDLE);
    const RuvDrawWorkEntry *a, *wl;
    int ac, wc;
    ruvdraw_work_lists(&a, &ac, &wl, &wc);
    EXPECT_EQ(ac, 0);
}

// A device layer of the test's own: every client message is one motion of
// 1000 units in x, with 8 more queued.
int queued = 0;
int fake_init(Display *, unsigned long) { return 1; }
int fake_close(Display *) { return 0; }
int fake_translate(Display *, XEvent *, double v[6], int *button)
{
    for (int i = 0; i < 6; i++)
        v[i] = 0;
    v[0] = 1000;
    *button = 0;
    // The queue fills when the message is translated, so the widget finds 8 more motions waiting
    // just after the first.
    queued = 8;
    return RUV_SM_MOTION;
}
int fake_remove(Display *) { queued = 0; return 0; }
int fake_queued(Display *) { return queued; }
int fake_next(Display *, double v[6])
{
    if (queued == 0)
        return 0;
    queued--;
    for (int i = 0; i < 6; i++)
        v[i] = 0;
    // Queued motions go along y and the message's own along x, so the matrices show which kind a
    // step came from.
    v[1] = 2000;
    return 1;
}

TEST_F(Widgets, SpaceMouseMessagesBecomeThinnedIncrements)
{
    // The functions are given by position and must keep the order of the members of RuvSpaceMouse.
    const RuvSpaceMouse fake = {fake_init, fake_close, fake_translate,
                                fake_remove, fake_queued, fake_next};
    // The fake layer is installed before the widget exists, so the widget uses it from its
    // creation on.
    ruv_spacemouse = &fake;
    Widget w = make(1, RUVDRAW_VIEW3, "glrx", 200, 200, 3);
    realize(w);
    events.clear();
    which.clear();
    XEvent e{};
    e.type = ClientMessage;
    e.xclient.display = display;
    e.xclient.window = XtWindow(w);
    e.xclient.format = 32;
    // The message goes directly to the toolkit, not through the server, and its callbacks have run
    // when the call returns.
    XtDispatchEvent(&e);
    // Restored before the checks: a failing ASSERT would leave the test with the global pointing
    // at a local variable.
    ruv_spacemouse = &ruv_spacemouse_none;
    // Start, the message's own step, 4 of the 8 queued (b = 3, then 2), end.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().reason, 43);
    EXPECT_EQ(events.back().reason, 44);
    EXPECT_FLOAT_EQ(events[1].matrix[12], 1.0f);
    // The start and end are reported through the same callback list, so two calls are taken off
    // the count.
    int steps = count(XtNspacemouse3Callback) - 2;
    EXPECT_EQ(steps, 1 + 4);
    EXPECT_FLOAT_EQ(events[2].matrix[13], 2.0f);
}

}  // namespace
