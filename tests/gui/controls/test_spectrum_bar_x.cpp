// The spectrum bar widget on an X server: its layout, the validation of
// its resources, the functions that set and read points and colours, the
// strip as drawn (read back by xwd and ImageMagick, at 24 and at 8 bits),
// and real pointer and key gestures (xdotool).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <Xm/BaseClassP.h>
#include <Xm/Form.h>
#include <Xm/PrimitiveP.h>
#include <Xm/XmP.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gui/controls/color_tables.h"
#include "gui/controls/spectrum_bar.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/controls/spectrum_bar_values.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One callback as it arrived. The fields are copied out of the widget's struct, so a test can
// check order, position and timing long after the callback has returned.
struct Call {
    int reason, value, pixel, index;
    float position;
    std::chrono::steady_clock::time_point at;
};
// At file scope because record() is a plain Xt callback with no fixture to write to. SetUp()
// empties it, and tests empty it again between gestures so that counts and indexes start from
// zero.
std::vector<Call> calls;

// Registered on all six callback lists, so the reason is what tells the entries apart afterwards.
// The time is taken here, when the callback runs, not when the event was made.
void record(Widget, XtPointer, XtPointer data) {
    auto *cb = static_cast<XmSpectrumBarCallbackStruct *>(data);
    calls.push_back({cb->reason, cb->value, cb->pixel, cb->index, cb->position, std::chrono::steady_clock::now()});
}

int count(int reason) {
    int n = 0;
    for (const Call &c : calls) n += c.reason == reason;
    return n;
}

// The name of screen 0 or 1 of the test server.
std::string screen_name(int screen) {
    std::string name = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ":0";
    // The search for a dot starts at the last colon, so dots in a host name are not taken for the
    // screen separator: "my.host:1.0" is cut to "my.host:1" before the wanted screen is added. A
    // name without a screen number has no dot there and is kept whole.
    std::size_t colon = name.rfind(':'), dot = name.find('.', colon == std::string::npos ? 0 : colon);
    if (dot != std::string::npos) name.erase(dot);
    return name + "." + std::to_string(screen);
}

// The 64 colours of four levels per component, for the 8-bit screen.
Pixel cube[64];
// Rounds each component to the nearest of four levels and returns the matching pixel from cube.
// For (1, 0.5, 0) the levels are 3, 2 and 0, so the index is 48 + 8 + 0 = 56. The clamp keeps the
// index within 0 to 63 even for components outside 0 to 1. cube must have been filled by make() on
// the 8-bit screen first.
Pixel cube_color(float r, float g, float b) {
    auto level = [](float c) { return std::min(3, std::max(0, static_cast<int>(3 * c + 0.5f))); };
    return cube[level(r) * 16 + level(g) * 4 + level(b)];
}

class SpectrumBarTest : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }
    void TearDown() override { drop(); }

    // Destroying the shell takes the form and the bar with it, so both pointers are cleared
    // together. The null test lets a test drop its bar early and TearDown() call this again. The
    // display and the application context stay for the next make().
    void drop() {
        if (!shell) return;
        XtDestroyWidget(shell);
        shell = bar = nullptr;
        serve(20);
    }

    // A realised bar W x H on a screen, at the top left corner.  The
    // program keeps one connection per screen: Motif's caches outlive a
    // closed display.
    void make(int screen, int width, int height, std::vector<Arg> extra = {}) {
        static XtAppContext shared_app = nullptr;
        static Display *displays[2] = {nullptr, nullptr};
        if (!shared_app) {
            XtToolkitInitialize();
            shared_app = XtCreateApplicationContext();
        }
        app = shared_app;
        if (!displays[screen]) {
            // XtOpenDisplay may take options out of argc and argv, so it gets writable locals and
            // not string literals.
            int argc = 1;
            char name[] = "kvxbar";
            char *argv[] = {name, nullptr};
            displays[screen] =
                XtOpenDisplay(app, screen_name(screen).c_str(), "kvxbar", "KvxBar", nullptr, 0, &argc, argv);
        }
        display = displays[screen];
        ASSERT_NE(display, nullptr);
        std::vector<Arg> shell_args(3);
        XtSetArg(shell_args[0], XmNgeometry, "+0+0");
        XtSetArg(shell_args[1], XmNx, 0);
        XtSetArg(shell_args[2], XmNy, 0);
        // The 8-bit screen gets a colormap of its own with the 64 cube colours. Bits 4 and 5 of i
        // are red, 2 and 3 green, 0 and 1 blue, the same order cube_color() uses for its index;
        // the two must change together. A level times 85 gives 0, 85, 170 or 255, and times 257
        // widens it to 16 bits, so 255 becomes 65535.
        if (DefaultDepth(display, DefaultScreen(display)) == 8) {
            Colormap map = XCreateColormap(display, DefaultRootWindow(display), DefaultVisual(display, DefaultScreen(display)),
                                           AllocNone);
            for (int i = 0; i < 64; ++i) {
                XColor c;
                c.red = static_cast<unsigned short>((i >> 4) * 85 * 257);
                c.green = static_cast<unsigned short>(((i >> 2) & 3) * 85 * 257);
                c.blue = static_cast<unsigned short>((i & 3) * 85 * 257);
                c.flags = DoRed | DoGreen | DoBlue;
                ASSERT_TRUE(XAllocColor(display, map, &c));
                cube[i] = c.pixel;
            }
            // The colormap is passed as a creation argument so that the shell's window and the
            // widgets below it start with it. The vector may move when it grows, so its data() is
            // taken only in the create call below.
            shell_args.push_back({});
            XtSetArg(shell_args.back(), XmNcolormap, map);
        }
        shell = XtAppCreateShell("kvxbar", "KvxBar", topLevelShellWidgetClass, display, shell_args.data(),
                                 static_cast<Cardinal>(shell_args.size()));
        Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, nullptr);
        std::vector<Arg> args(4);
        XtSetArg(args[0], XmNorientation, XmHORIZONTAL);
        XtSetArg(args[1], XmNwidth, width);
        XtSetArg(args[2], XmNheight, height);
        XtSetArg(args[3], XmNshadowThickness, 2);
        // The caller's arguments come after the defaults, so a resource named twice takes the
        // caller's value: the vertical test overrides XmNorientation this way and the strip tests
        // XmNshadowThickness.
        args.insert(args.end(), extra.begin(), extra.end());
        bar = XmCreateSpectrumBar(form, "bar", args.data(), static_cast<Cardinal>(args.size()));
        ASSERT_NE(bar, nullptr);
        for (const char *list : {XmNvalueChangedCallback, XmNdragCallback, XmNpageIncrementCallback,
                                 XmNpageDecrementCallback, XmNincrementCallback, XmNdecrementCallback})
            XtAddCallback(bar, list, record, nullptr);
        XtManageChild(bar);
        XtRealizeWidget(shell);
        XtPopup(shell, XtGrabNone);
        // Waits for the window and all its ancestors to be mapped, in at most 200 rounds of 10 ms
        // or a little more. Reading the window back or pointing at it before that would find
        // nothing there.
        for (int i = 0; i < 200; ++i) {
            XWindowAttributes a;
            XGetWindowAttributes(display, XtWindow(bar), &a);
            if (a.map_state == IsViewable) break;
            serve(10);
        }
        serve(50);
    }

    // Runs the event loop for about the given time, and at least once even for 0 ms. XSync makes
    // the server handle what was sent and brings the resulting events in, so XtAppPending sees
    // them. Timers are served as well, which the button's repeat depends on. The short sleep keeps
    // the loop from taking a whole processor.
    void serve(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            XSync(display, False);
            while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < end);
    }

    // Serves the bar's events until done() holds; false when it still does
    // not after a minute (a hang guard, far beyond any loaded machine).
    template <class Done> bool serve_until(Done done) {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The condition is tested first, so one that already holds returns at once without serving
        // any event.
        while (!done()) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            serve(5);
        }
        return true;
    }

    // Runs xdotool with the words given while serving the bar's events.
    void gesture(const std::vector<std::string> &words) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), words.begin(), words.end());
        // xdotool runs as a child so that this process can go on answering the events it causes.
        // Waiting for it in one blocking call would leave drags and repeat timers unserved until
        // the gesture was over.
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<char *> a;
            for (const std::string &w : argv) a.push_back(const_cast<char *>(w.c_str()));
            a.push_back(nullptr);
            execvp("xdotool", a.data());
            // _Exit skips the exit handlers and buffers copied from the parent, which belong to
            // the test program and its X connection. The status 127 then fails the exit check in
            // the parent.
            std::_Exit(127);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // With WNOHANG, waitpid returns 0 while the child still runs, so each round serves events
        // for 2 ms and looks again. The deadline ends the test when xdotool hangs.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            serve(2);
            ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "xdotool did not end";
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed";
        // xdotool may end before its last events have reached the bar, so they get 150 ms more
        // before the caller looks at calls.
        serve(150);
    }

    // Root coordinates of a point of the bar, as xdotool words.
    std::vector<std::string> at(int x, int y) {
        // The position is asked of the server each time, so it stays right wherever the shell was
        // placed. The result starts with its own "mousemove" word and can be joined to other
        // xdotool words with then().
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(display, XtWindow(bar), DefaultRootWindow(display), x, y, &rx, &ry, &child);
        return {"mousemove", std::to_string(rx), std::to_string(ry)};
    }

    SpectrumBarLayout layout() {
        SpectrumBarLayout l{};
        EXPECT_TRUE(spectrum_bar_layout(bar, &l));
        return l;
    }

    std::vector<ColorControlPoint> points(int *selected = nullptr) { return spectrum_bar_points(bar, selected); }
    Bytes colors(int n) { return spectrum_bar_colors(bar, n); }
    float selected_position() {
        int s = 0;
        return points(&s)[static_cast<std::size_t>(s)].position;
    }

    // The bar's window as RGB rows, read back by xwd and ImageMagick.
    Bytes read_back(int *width, int *height) {
        XWindowAttributes a;
        XGetWindowAttributes(display, XtWindow(bar), &a);
        *width = a.width;
        *height = a.height;
        std::string dir = make_temp_dir();
        // The window id, directory and display go in as $1, $2 and $3 rather than being pasted
        // into the script, so the shell does not interpret their characters. The word "sh" fills
        // $0.
        ProgramResult r = run_program({"/bin/sh", "-c",
                                       "xwd -silent -display \"$3\" -id \"$1\" -out \"$2/bar.xwd\" && "
                                       "convert \"$2/bar.xwd\" -depth 8 \"rgb:$2/bar.rgb\"",
                                       "sh", std::to_string(XtWindow(bar)), dir, DisplayString(display)});
        EXPECT_EQ(r.status, 0) << r.err;
        std::string raw = read_file(dir + "/bar.rgb");
        remove_tree(dir);
        // Raw RGB has no header or row padding, so the size is exactly three bytes a pixel: 120000
        // for a 400 x 100 bar. Callers index into the rows on that basis.
        EXPECT_EQ(raw.size(), 3u * a.width * a.height);
        return Bytes(raw.begin(), raw.end());
    }

    XtAppContext app = nullptr;
    Display *display = nullptr;
    Widget shell = nullptr, bar = nullptr;
};

// Each entry is a position followed by red, green and blue. Blue, cyan, green, yellow and red
// stand at even quarters, so 0.25 or a midpoint such as 0.875 is easy to check by hand.
const std::vector<ColorControlPoint> HOT = {
    {0, 0, 0, 1}, {0.25f, 0, 1, 1}, {0.5f, 0, 1, 0}, {0.75f, 1, 1, 0}, {1, 1, 0, 0}};

TEST_F(SpectrumBarTest, LayoutOfAHorizontalBar) {
    struct Case {
        int width, height, shadow, control;
        int mw, mh;
        SpectrumBarRect area, strip;
    } cases[] = {
        {400, 100, 2, 1, 23, 38, {9, 2, 383, 38}, {20, 40, 360, 50}},
        {400, 100, 0, 1, 25, 40, {8, 0, 385, 40}, {20, 40, 360, 50}},
        {400, 100, 2, 0, 23, 38, {-9, 52, 396, 38}, {40, 2, 320, 50}},
    };
    // In the first two cases the strip covers the travel of a marker's centre. With a shadow of 2
    // it starts at 9 + 11 = 20 and is 383 - 23 = 360 wide; with no shadow it starts at 8 + 12 = 20
    // and is 385 - 25 = 360 wide.
    make(0, 400, 100);
    for (const Case &c : cases) {
        // One bar serves all cases. Both resources are set each time, so no case depends on what
        // the one before it left.
        XtVaSetValues(bar, XmNshadowThickness, c.shadow, XmNcontrolOrientation, c.control, nullptr);
        SpectrumBarLayout l = layout();
        EXPECT_EQ(l.markerWidth, c.mw);
        EXPECT_EQ(l.markerHeight, c.mh);
        EXPECT_EQ(std::vector<int>({l.area.x, l.area.y, l.area.width, l.area.height}),
                  std::vector<int>({c.area.x, c.area.y, c.area.width, c.area.height}));
        EXPECT_EQ(std::vector<int>({l.strip.x, l.strip.y, l.strip.width, l.strip.height}),
                  std::vector<int>({c.strip.x, c.strip.y, c.strip.width, c.strip.height}));
    }
}

TEST_F(SpectrumBarTest, TheClassIsAPrimitiveThatMotifTakesForAScrollBar) {
    make(0, 400, 100);
    EXPECT_STREQ(XtClass(bar)->core_class.class_name, "XmSpectrumBar");
    EXPECT_TRUE(XmIsPrimitive(bar));
    // Motif's own scroll bar test looks at this class bit and not at the class name, so the bar
    // passes for a scroll bar although its class is a different one.
    EXPECT_TRUE(_XmIsFastSubclass(XtClass(bar), XmSCROLL_BAR_BIT));
    EXPECT_FALSE(XmIsSpectrumBar(shell));
    // XtVaGetValues writes through these pointers in the resource's own size, so the types must
    // match: unsigned char for the enumerations, Dimension for the thickness. Traversal and
    // highlight start at values other than those expected, so a resource that was not written
    // would show.
    unsigned char direction = 0, navigation = 0;
    Boolean traversal = True;
    Dimension highlight = 9;
    int repeat = 0, initial = 0;
    XtVaGetValues(bar, XmNprocessingDirection, &direction, XmNnavigationType, &navigation, XmNtraversalOn, &traversal,
                  XmNhighlightThickness, &highlight, XmNrepeatDelay, &repeat, XmNinitialDelay, &initial, nullptr);
    EXPECT_EQ(direction, XmMAX_ON_RIGHT);
    EXPECT_EQ(navigation, XmSTICKY_TAB_GROUP);
    EXPECT_FALSE(traversal);
    EXPECT_EQ(highlight, 0);
    EXPECT_EQ(repeat, 50);
    EXPECT_EQ(initial, 250);
}

TEST_F(SpectrumBarTest, ResourcesAreValidated) {
    make(0, 400, 100, {{XmNvalue, 150}});
    int value = -1, minimum = -1, maximum = -1, repeat = 0;
    XtVaGetValues(bar, XmNvalue, &value, nullptr);
    EXPECT_EQ(value, 0) << "above the maximum at creation: the minimum";
    XtVaSetValues(bar, XmNvalue, 150, nullptr);
    XtVaGetValues(bar, XmNvalue, &value, nullptr);
    EXPECT_EQ(value, 100) << "above the maximum later: the maximum";
    // A minimum above the maximum is refused as a pair: neither 50 nor 10 is kept, and both read
    // back as 0 and 100.
    XtVaSetValues(bar, XmNminimum, 50, XmNmaximum, 10, XmNrepeatDelay, 0, nullptr);
    XtVaGetValues(bar, XmNminimum, &minimum, XmNmaximum, &maximum, XmNrepeatDelay, &repeat, nullptr);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 100);
    EXPECT_EQ(repeat, 50) << "an invalid delay keeps the old one";
    // A set value moves the selected point to the value's coordinate.
    EXPECT_FLOAT_EQ(selected_position(), 360.0f / 383.0f);
    // Values from 0 to 100 spread over the 360 pixels a marker can travel (383 less its width of
    // 23), while a position is a fraction of the area's full 383. So 30 gives 30 * 3.6 = 108
    // pixels, and 100 gave the 360 above.
    XtVaSetValues(bar, XmNvalue, 30, nullptr);
    EXPECT_FLOAT_EQ(selected_position(), 108.0f / 383.0f);
    // A direction that does not fit the orientation keeps its sense; one
    // of the other sense mirrors the value within, and it reads the same.
    unsigned char direction = 0;
    XtVaSetValues(bar, XmNprocessingDirection, XmMAX_ON_TOP, nullptr);
    XtVaGetValues(bar, XmNprocessingDirection, &direction, XmNvalue, &value, nullptr);
    EXPECT_EQ(direction, XmMAX_ON_RIGHT);
    EXPECT_EQ(value, 30);
    // With the maximum at the left the same value lies at the mirrored place: (100 - 30) * 3.6 =
    // 252 pixels.
    XtVaSetValues(bar, XmNprocessingDirection, XmMAX_ON_LEFT, nullptr);
    XtVaGetValues(bar, XmNprocessingDirection, &direction, XmNvalue, &value, nullptr);
    EXPECT_EQ(direction, XmMAX_ON_LEFT);
    EXPECT_EQ(value, 30);
    EXPECT_FLOAT_EQ(selected_position(), 252.0f / 383.0f);
    // Setting a value goes through the same mirroring: (100 - 20) * 3.6 = 288 pixels, while the
    // value still reads back as 20.
    XtVaSetValues(bar, XmNvalue, 20, nullptr);
    XtVaGetValues(bar, XmNvalue, &value, nullptr);
    EXPECT_EQ(value, 20);
    EXPECT_FLOAT_EQ(selected_position(), 288.0f / 383.0f);
}

TEST_F(SpectrumBarTest, AVerticalBarStepsAlongItsHeight) {
    make(0, 100, 400, {{XmNorientation, XmVERTICAL}});
    SpectrumBarLayout l = layout();
    EXPECT_EQ(std::vector<int>({l.area.x, l.area.y, l.area.width, l.area.height}),
              std::vector<int>({42, 2, 38, 396}));
    EXPECT_EQ(std::vector<int>({l.strip.x, l.strip.y, l.strip.width, l.strip.height}),
              std::vector<int>({2, 40, 50, 320}));
    unsigned char direction = 0;
    XtVaGetValues(bar, XmNprocessingDirection, &direction, nullptr);
    EXPECT_EQ(direction, XmMAX_ON_BOTTOM);
    XmSpectrumBarSetControlPoints(bar, 1, 5, HOT.data(), 0, 1);
    // The actions are called directly with a made-up key event, so the test needs neither keyboard
    // focus nor xdotool.
    XEvent key{};
    key.type = KeyPress;
    // The action's parameter names the orientation its key binding is meant for: "1" does nothing
    // in this vertical bar, "0" steps the point.
    String horizontal[] = {const_cast<char *>("1")}, vertical[] = {const_cast<char *>("0")};
    XtCallActionProc(bar, "IncrementUpOrLeft", &key, horizontal, 1);
    EXPECT_TRUE(calls.empty()) << "the horizontal bars' keys";
    XtCallActionProc(bar, "IncrementDownOrRight", &key, vertical, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].reason, XmCR_INCREMENT);
    EXPECT_FLOAT_EQ(calls[0].position, 100.0f / 396.0f) << "0.25 is 99 of the area's 396 pixels: one more";
    EXPECT_EQ(colors(320).size(), 3u * 320);
}

TEST_F(SpectrumBarTest, PointsColoursAndTheirFunctions) {
    make(0, 400, 100);
    int selected = -1;
    std::vector<ColorControlPoint> p = points(&selected);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(selected, 0) << "black at 0 starts selected";
    // A new bar holds two points, the fewest it may have, so this remove is refused.
    XmSpectrumBarRemoveControlPoint(bar, 1);
    EXPECT_EQ(points().size(), 2u);
    EXPECT_TRUE(calls.empty()) << "two points stay, nothing reported";
    // The new point goes halfway between the selected one and its right neighbour, (0 + 1) / 2 =
    // 0.5, and becomes the selected one.
    XmSpectrumBarAddControlPoint(bar, 1, 0, 0, 1);
    p = points(&selected);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(selected, 1);
    EXPECT_FLOAT_EQ(p[1].position, 0.5f);
    EXPECT_FLOAT_EQ(p[1].red, 1.0f);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].reason, XmCR_VALUE_CHANGED);
    EXPECT_EQ(calls[0].index, 0) << "the index the selected point had";
    // The selected point last: the new one goes halfway to its left.
    XmSpectrumBarSetControlPoints(bar, 4, 5, HOT.data(), 0, 1);
    // Halfway between 0.75 and 1 is 0.875; the new point takes index 4 and pushes the red one to
    // 5. The last argument is 0 here and this add reports nothing: the second recorded call below
    // is the remove's, at position 1.
    XmSpectrumBarAddControlPoint(bar, 0, 0, 0, 0);
    p = points(&selected);
    EXPECT_EQ(selected, 4);
    EXPECT_FLOAT_EQ(p[4].position, 0.875f);
    XmSpectrumBarRemoveControlPoint(bar, 1);
    p = points(&selected);
    EXPECT_EQ(p.size(), 5u);
    EXPECT_EQ(selected, 5 - 1) << "the point that was selected before";
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].index, 4) << "the remove reports the newly selected point";
    EXPECT_FLOAT_EQ(calls[1].position, 1.0f);
    XmSpectrumBarSetSelectedColor(bar, 0.5f, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(points()[4].green, 0.5f);

    // Refused arguments change nothing.
    XmSpectrumBarSetControlPoints(bar, 0, 1, HOT.data(), 0, 1);
    // The refusals cover a single point, a selected index beyond the five points and a null array.
    // The grey set above shows that nothing was loaded, since the last point of HOT has no green.
    XmSpectrumBarSetControlPoints(bar, 6, 5, HOT.data(), 0, 1);
    XmSpectrumBarSetControlPoints(bar, 0, 5, nullptr, 0, 1);
    EXPECT_EQ(points().size(), 5u);
    EXPECT_FLOAT_EQ(points()[4].green, 0.5f);
    EXPECT_EQ(XmSpectrumBarGetColors(bar, 1), nullptr);
    EXPECT_EQ(XmSpectrumBarGetColors(shell, 10), nullptr);
    // The complaints about a wrong widget go to standard output, so they are captured and compared
    // in full. n starts at 7 to show that the refused call sets it to 0.
    testing::internal::CaptureStdout();
    ColorControlPoint *none = nullptr;
    int n = 7;
    XmSpectrumBarGetValues(shell, &selected, &none, &n);
    XmSpectrumBarSetSelectedColor(shell, 0, 0, 0);
    XmSpectrumBarSetDrawProperties(shell, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "(XmSpectrumBarGetValues) w - is not a SpectrumBar widget.\n"
              "(XmSpectrumBarSetSelectedColor) w - is not a SpectrumBar widget.\n"
              "(XmSpectrumBarSetDrawProperties) w - is not a SpectrumBar widget.\n");
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(n, 0);

    // Colours set directly are sampled until a control-point function.
    Bytes from_points = colors(7);
    // Three colours sampled at five places give the colours 0, 0, 1, 1 and 2, which is 3 * j / 5
    // in whole numbers.
    const unsigned char direct[] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    XmSpectrumBarSetColors(bar, direct, 3);
    EXPECT_EQ(colors(5), Bytes({10, 20, 30, 10, 20, 30, 40, 50, 60, 40, 50, 60, 70, 80, 90}));
    // The point already has this grey, so the only effect to be seen is that sampling goes back to
    // the control points, and the seven colours must equal those taken before.
    XmSpectrumBarSetSelectedColor(bar, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(colors(7), from_points) << "the points are back";
    EXPECT_EQ(calls.size(), 2u) << "no function but add and remove reports";
}

// The strip's inner pixels against the bar's own sampling: colour for colour
// at 24 bits, and at 8 bits through the ordered dither of four levels.
struct StripCase {
    int shadow;
    std::vector<ColorControlPoint> points;
    int equal, smooth;
};
// The points at 0.3 and 0.31 lie less than four pixels apart on a strip of 356, so a drawing that
// rounds an interval's ends differently from the sampling shows up here. The spacing is uneven on
// purpose of the case, and one colour is not a pure one.
const std::vector<ColorControlPoint> FOUR = {{0, 1, 0, 0}, {0.3f, 0.2f, 0.9f, 0.4f}, {0.31f, 0, 0, 1}, {1, 1, 1, 1}};

class SpectrumBarStrip : public SpectrumBarTest {
protected:
    // Makes a bar with the case's shadow and points, asks it for one colour per inner column, and
    // compares every inner pixel of the real window with that colour. At 24 bits all lines of a
    // column must match it exactly; on screen 1 the expected value is dithered first.
    void check(int screen, const StripCase &c) {
        SCOPED_TRACE(c.shadow);
        make(screen, 400, 100, {{XmNshadowThickness, c.shadow}});
        if (screen == 1) XtVaSetValues(bar, XmNcolorFunction, cube_color, nullptr);
        XmSpectrumBarSetControlPoints(bar, 0, static_cast<int>(c.points.size()), c.points.data(), c.equal, c.smooth);
        serve(50);
        SpectrumBarLayout l = layout();
        // The shadow is drawn inside the strip on all four sides, so it is left out of the
        // comparison: a strip 360 wide with a shadow of 2 has 356 columns to check.
        int e = c.shadow, inner_w = l.strip.width - 2 * e, inner_h = l.strip.height - 2 * e;
        if (c.shadow == 0) {
            EXPECT_EQ(inner_w, 360);
        }
        Bytes sampled = colors(inner_w);
        ASSERT_EQ(sampled.size(), 3u * inner_w);
        int width = 0, height = 0;
        Bytes image = read_back(&width, &height);
        ASSERT_EQ(image.size(), 3u * width * height);
        // Thresholds 0 to 15, each once, indexed by column and then by line. Swapping the two
        // indexes would give a different pattern.
        static const int M[4][4] = {{15, 7, 13, 5}, {3, 11, 1, 9}, {12, 4, 14, 6}, {0, 8, 2, 10}};
        int wrong = 0;
        for (int a = 0; a < inner_h; ++a) {
            for (int j = 0; j < inner_w; ++j) {
                // The image holds the whole bar window in rows, so the strip's origin and the
                // shadow are added before the column and line.
                const unsigned char *got =
                    &image[3 * (static_cast<std::size_t>(l.strip.y + e + a) * width + l.strip.x + e + j)];
                for (int k = 0; k < 3; ++k) {
                    int want = sampled[3 * j + k];
                    // Scales 0 to 255 to 0 to 48, adds the threshold and keeps the level in
                    // sixteenths. For 128 that is 24 + 0 to 15, so thresholds of 8 and more give
                    // level 2 (170) and the others level 1 (85), half the pixels each. 0 stays 0,
                    // and 255 gives level 3 under every threshold.
                    if (screen == 1) want = ((48 * want / 255 + M[j % 4][a % 4]) >> 4) * 85;
                    // Each mismatch is counted, but only the first four are printed, so a wholly
                    // wrong strip does not flood the log.
                    if (got[k] != want && ++wrong < 5)
                        ADD_FAILURE() << "column " << j << " line " << a << " component " << k << ": " << int(got[k])
                                      << " for " << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        // The next case makes its bar at the same corner of the screen, so this one goes first and
        // cannot cover it.
        drop();
    }
};

TEST_F(SpectrumBarStrip, TheDrawnStripIsTheSampledColours) {
    for (const StripCase &c : {StripCase{0, HOT, 0, 1}, StripCase{2, HOT, 1, 0}, StripCase{2, FOUR, 0, 0}})
        check(0, c);
}

TEST_F(SpectrumBarStrip, AtEightBitsTheStripIsDithered) {
    for (const StripCase &c : {StripCase{0, HOT, 0, 1}, StripCase{2, FOUR, 0, 1}}) check(1, c);
}

// Three points, the middle one (green at 0.5) selected: its marker's centre
// is at x = 9 + 11 + 180 in a 400 x 100 bar.
class SpectrumBarGesture : public SpectrumBarTest {
protected:
    void SetUp() override {
        SpectrumBarTest::SetUp();
        // Skipping in SetUp() keeps the test body from running, so a machine without xdotool
        // reports a skip and no failure.
        if (std::system("command -v xdotool >/dev/null") != 0) {
            GTEST_SKIP() << "xdotool missing";
        }
        // Traversal is off by default, and the key tests need the bar to take the keyboard focus.
        // The repeat delay of 100 ms is the interval the paging test counts with.
        make(0, 400, 100, {{XmNtraversalOn, True}, {XmNrepeatDelay, 100}});
        const ColorControlPoint three[] = {{0, 1, 0, 0}, {0.5f, 0, 1, 0}, {1, 0, 0, 1}};
        XmSpectrumBarSetControlPoints(bar, 1, 3, three, 0, 1);
        // The pointer's events reach the bar only once its window is
        // viewable and drawn; a loaded machine can take a while.
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        XWindowAttributes a{};
        do {
            serve(20);
            XGetWindowAttributes(display, XtWindow(bar), &a);
        } while (a.map_state != IsViewable && std::chrono::steady_clock::now() < give_up);
        ASSERT_EQ(a.map_state, IsViewable) << "the bar never showed";
        serve(100);
        // Whatever was reported while the bar was set up and shown is dropped, so each test counts
        // only its own gestures.
        calls.clear();
    }
    std::vector<std::string> then(std::vector<std::string> a, const std::vector<std::string> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

TEST_F(SpectrumBarGesture, ADragReportsMovesAndOneChange) {
    std::vector<std::string> words = at(200, 20);
    words = then(words, {"mousedown", "1", "sleep", "0.1"});
    // The pauses let the moves arrive as separate motion events. How many of them become drag
    // callbacks is still open, so the test asks for at least one.
    for (int x : {215, 230, 245, 260}) words = then(then(words, at(x, 20)), {"sleep", "0.05"});
    words = then(words, {"mouseup", "1"});
    gesture(words);
    EXPECT_GE(count(XmCR_DRAG), 1);
    EXPECT_EQ(count(XmCR_VALUE_CHANGED), 1);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().reason, XmCR_VALUE_CHANGED);
    // The marker followed the pointer 60 pixels from 9 + 191 to 260.
    EXPECT_FLOAT_EQ(selected_position(), 251.0f / 383.0f);
    EXPECT_FLOAT_EQ(calls.back().position, 251.0f / 383.0f);
    // The pixel is the pointer's place in the bar's window, not in the area: 251 + 9 = 260.
    EXPECT_EQ(calls.back().pixel, 260);
}

TEST_F(SpectrumBarGesture, AClickBesideTheMarkerPagesAndHoldingRepeats) {
    // The selected point at 0.5 stands at 191 whole pixels of 383, so x = 100 is left of its
    // marker and the click moves it to 191 - 23 = 168.
    gesture(then(at(100, 20), {"click", "1"}));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].reason, XmCR_PAGE_DECREMENT);
    // One marker width (23) of the area's 383 pixels.
    EXPECT_FLOAT_EQ(selected_position(), 168.0f / 383.0f);
    // x = 300 is right of the marker, so the point goes back by the same step: 168 + 23 = 191.
    gesture(then(at(300, 20), {"click", "1"}));
    EXPECT_EQ(calls.back().reason, XmCR_PAGE_INCREMENT);
    EXPECT_FLOAT_EQ(selected_position(), 191.0f / 383.0f);

    // Held until the repeat has stepped twice, however long a loaded
    // machine takes to get there: one step at the press, the next after
    // 250 + 100 ms, then every 100 ms (the point reaches 0 after ten steps
    // at the most).  Each delay runs from the timer's start, which comes
    // after the press; a step's callback may run late, so a gap between
    // two callbacks says nothing (one delayed callback and the next on
    // time come closer than 100 ms), but step i comes no earlier than
    // 350 + 100 (i - 1) ms after the moment before the press (less 5 ms:
    // the toolkit times its timers by another clock than the test).
    calls.clear();
    const auto before_press = std::chrono::steady_clock::now();
    gesture(then(at(60, 20), {"mousedown", "1"}));
    const bool repeated = serve_until([&] { return calls.size() >= 3; });
    // The button is released before the result is asserted, so a failed wait does not leave it
    // held down for the next test.
    gesture({"mouseup", "1"});
    ASSERT_TRUE(repeated) << calls.size() << " steps while held";
    EXPECT_LE(calls.size(), 10u);
    for (const Call &c : calls) EXPECT_EQ(c.reason, XmCR_PAGE_DECREMENT);
    // Step 0 is the press itself and has no delay to check. Step 1 may come no earlier than 345
    // ms, step 2 no earlier than 445 ms.
    for (std::size_t i = 1; i < calls.size(); ++i)
        EXPECT_GE(calls[i].at - before_press, std::chrono::milliseconds(345 + 100 * static_cast<long>(i - 1))) << "step " << i;
    std::size_t steps = calls.size();
    // 300 ms is three repeat intervals, enough for a timer left running to add a call.
    serve(300);
    EXPECT_EQ(calls.size(), steps) << "the release ends the repeat";
}

TEST_F(SpectrumBarGesture, EscapeDuringADragPutsThePointAtZero) {
    std::vector<std::string> words = then(at(200, 20), {"mousedown", "1", "sleep", "0.1"});
    // The pointer moves again after Escape with the button still down, and is released only then.
    // Neither may report anything more: the one value change is the cancel's own.
    words = then(then(words, at(240, 20)), {"sleep", "0.1", "key", "Escape", "sleep", "0.1"});
    words = then(then(words, at(260, 20)), {"sleep", "0.1", "mouseup", "1"});
    gesture(words);
    EXPECT_GE(count(XmCR_DRAG), 1);
    EXPECT_EQ(count(XmCR_VALUE_CHANGED), 1);
    EXPECT_EQ(selected_position(), 0.0f);
    EXPECT_EQ(calls.back().reason, XmCR_VALUE_CHANGED) << "nothing after the cancel";
}

TEST_F(SpectrumBarGesture, KeysAndButtonTwo) {
    // Left steps one pixel's worth in a horizontal bar; Up does nothing.
    gesture(then(at(200, 20), {"click", "1", "key", "Left", "key", "Up"}));
    ASSERT_EQ(count(XmCR_DECREMENT), 1);
    EXPECT_EQ(calls.size(), 2u) << "the click selected the marker it was on: one value change";
    EXPECT_FLOAT_EQ(selected_position(), 190.0f / 383.0f);
    calls.clear();
    // Button 2 puts the selected point's marker under the pointer.
    gesture(then(at(120, 20), {"mousedown", "2", "sleep", "0.05", "mouseup", "2"}));
    EXPECT_EQ(count(XmCR_DRAG), 1);
    EXPECT_EQ(count(XmCR_VALUE_CHANGED), 1);
    // The pointer's 120 less the area's start at 9 and half a marker, 11, leaves 100 pixels.
    EXPECT_FLOAT_EQ(selected_position(), (120.0f - 11 - 9) / 383.0f);
    // Equally spaced points cannot be picked or moved.
    XmSpectrumBarSetDrawProperties(bar, 1, 1);
    calls.clear();
    // The button stays down between the two xdotool runs, so together they make a full drag from
    // the middle marker to x = 300. A point that could be picked would report at least one call.
    gesture(then(at(200, 20), {"mousedown", "1", "sleep", "0.05"}));
    gesture(then(at(300, 20), {"mouseup", "1"}));
    EXPECT_TRUE(calls.empty());
}

}  // namespace
