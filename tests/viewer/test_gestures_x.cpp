// Gestures of a viewer window that would leave its view singular, on the
// suite's own server: a zoom held with the middle button, driven through
// the drawing widget's own handlers with its clock set by the test, and a
// step of every other gesture route given to the window's callbacks.  Each
// refused step keeps the view, the refusal is said once per gesture, and
// the view takes typed commands afterwards.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "engine/lang/symtab.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "engine/windows/view.h"
#include "engine/windows/viewer.h"
#include "ruv/RuvDraw.h"
#include "ruv/RuvDrawP.h"
#include "ruv/ruv.h"
#include "ruv/ruvdraw.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/lang_test_util.h"
#include "tests/viewer/engine_display.h"

namespace {

double fake_now = 0;
double fake_clock() { return fake_now; }

// A view as the steps change it: the 3-D matrices and the 2-D window.
struct Snapshot {
    float rotation[16], mapping[16], window[4];
    bool operator==(const Snapshot &o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

Snapshot snapshot(int slot)
{
    Snapshot s;
    const ViewState &v = GetDisplayState(slot)->view;
    std::memcpy(s.rotation, v.rotation_matrix, sizeof s.rotation);
    std::memcpy(s.mapping, v.mapping_matrix, sizeof s.mapping);
    GetView2dWindow(slot, &s.window[0], &s.window[1], &s.window[2], &s.window[3]);
    return s;
}

// The refusals among what the engine wrote.
std::vector<std::string> refusals(const std::string &text)
{
    static const std::regex line("\\([a-z0-9 ]+\\) -- [^\\n]* would make the view singular; nothing done\\.");
    std::vector<std::string> found;
    for (std::sregex_iterator i(text.begin(), text.end(), line), end; i != end; ++i)
        found.push_back(i->str());
    return found;
}

class SingularGestures : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvxtest::open_engine_display(&app, &display);
        ASSERT_NE(display, nullptr);
        sym_init();
        draw = GetViewerDrawWidget(0);
        ASSERT_NE(draw, nullptr);
    }
    void TearDown() override { ruv_zoom_clock = ruv_monotonic_seconds; }
    // Everything the engine wrote while f ran.
    template <typename F> std::string output(F &&f)
    {
        std::string out;
        std::string err = kvxtest::captured(2, [&] { out = kvxtest::captured(1, f); });
        return out + err;
    }
    std::string run(const std::string &text)
    {
        kvxtest::Ran r = kvxtest::run_statements(text);
        serve_x();
        return r.out + r.err;
    }
    // The X events waiting now (the toolkit's work procedures do not run).
    void serve_x()
    {
        XSync(display, False);
        while (XtAppPending(app) & XtIMXEvent)
            XtAppProcessEvent(app, XtIMXEvent);
    }
    void plot(const char *var)
    {
        const std::string quad = std::string(KVX_BINARY_DIR) + "/samples/quad.brek";
        EXPECT_EQ(refusals(run("open \"" + quad + "\"\npc var=" + var + "\nplot pc\n")).size(), 0u);
    }
    // A button press or release on the drawing widget, through its own
    // handlers; state is the buttons and modifiers held before it.
    void button(int type, unsigned button, unsigned state = 0)
    {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.state = state;
        e.xbutton.display = display;
        e.xbutton.window = XtWindow(draw);
        e.xbutton.root = DefaultRootWindow(display);
        e.xbutton.same_screen = True;
        e.xbutton.button = button;
        e.xbutton.x = e.xbutton.y = 100;
        XtDispatchEvent(&e);
    }
    XtAppContext app = nullptr;
    Display *display = nullptr;
    Widget draw = nullptr;
};

bool have_xdotool() { return std::system("command -v xdotool >/dev/null") == 0; }

// The middle button held in a 3-D window zooms in one step each time the
// widget's work procedure runs: 1.01 on the first, then the factor grows by
// 1 + 0.1 dt with the time held, and each step multiplies the view.  Held on
// (a quarter second between steps), the zoom reaches the view's limit: the
// steps past it are refused with one message, the view stays as it was,
// and a turn typed afterwards is taken.
TEST_F(SingularGestures, AHeldZoomStopsAtTheViewsLimit)
{
    if (!have_xdotool())
        GTEST_SKIP() << "xdotool missing";
    plot("rect3d_lin");
    int mode = -1;
    XtVaGetValues(draw, XtNeventMode, &mode, nullptr);
    ASSERT_EQ(mode, RUVDRAW_VIEW3);
    ruv_zoom_clock = fake_clock;
    fake_now = 100;
    // The widget asks the server whether the button is held; the press
    // itself is given to the widget here, away from the pointer.
    ASSERT_EQ(std::system("timeout 10 xdotool mousemove 0 0 mousedown 2"), 0);
    button(ButtonPress, 2);
    const float *mapping = GetDisplayState(0)->view.mapping_matrix;
    std::string said = output([] { ruvdraw_run_work(); });
    EXPECT_EQ(mapping[0], 1.01f) << "the first step";
    fake_now += 0.25;
    said += output([] { ruvdraw_run_work(); });
    EXPECT_FLOAT_EQ(mapping[0], 1.01f * (1.01f * 1.025f)) << "the second step, a quarter second later";

    int steps = 2, refused = 0;
    Snapshot kept{};
    while (steps < 400 && refused < 20) {
        Snapshot before = snapshot(0);
        fake_now += 0.25;
        said += output([] { ruvdraw_run_work(); });
        ++steps;
        if (snapshot(0) == before) {
            if (refused++ == 0)
                kept = before;
        } else {
            ASSERT_EQ(refused, 0) << "a step taken after one was refused";
        }
    }
    ASSERT_EQ(refused, 20) << "no step was refused in " << steps;
    EXPECT_TRUE(snapshot(0) == kept);
    std::vector<std::string> r = refusals(said);
    ASSERT_EQ(r.size(), 1u) << said;
    EXPECT_TRUE(std::regex_match(r[0], std::regex("\\(zoom3\\) -- zooming by [0-9.]+ would make the view "
                                                  "singular; nothing done\\.")))
        << r[0];
    for (float x : GetDisplayState(0)->view.mapping_matrix)
        EXPECT_TRUE(std::isfinite(x));

    ASSERT_EQ(std::system("timeout 10 xdotool mouseup 2"), 0);
    output([&] { button(ButtonRelease, 2, Button2Mask); });
    output([] { ruvdraw_run_work(); });
    EXPECT_EQ(ruvdraw_part(draw)->state, RUVDRAW_IDLE);
    serve_x();
    Snapshot zoomed = snapshot(0);
    std::string typed = run("rotx 10\n");
    EXPECT_EQ(refusals(typed).size(), 0u) << typed;
    EXPECT_FALSE(snapshot(0) == zoomed) << "the turn was not taken";
}

// One step of each gesture route, from the window's own callbacks, given
// again and again past the view's limit.
struct Route {
    const char *what;
    int rank;
    const char *setup;                 // typed before the gesture
    void (*callback)(Widget, XtPointer, XtPointer);
    bool framed;                       // a 3-D gesture, with its start and end
    bool held;                         // steps of one gesture (else each step is one)
    RuvDrawCallbackData step;
    const char *refusal;               // the message, as a pattern
    const char *after;                 // a command the view takes afterwards
};

RuvDrawCallbackData matrix_step(std::initializer_list<std::pair<int, float>> entries)
{
    RuvDrawCallbackData d{};
    d.reason = RUVDRAW_STEP;
    d.iwkid = 1;
    for (int i = 0; i < 16; ++i)
        d.matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    for (const auto &e : entries)
        d.matrix[e.first] = e.second;
    return d;
}

RuvDrawCallbackData rectangle(float x1, float y1, float x2, float y2, int zoom_out)
{
    RuvDrawCallbackData d = matrix_step({});
    d.x1 = x1, d.y1 = y1, d.x2 = x2, d.y2 = y2, d.modifier = zoom_out;
    return d;
}

TEST_F(SingularGestures, EveryRouteRefusesASingularStep)
{
    const float big = 3e38f;
    const Route routes[] = {
        {"3-D zoom", 3, "", ViewerZoom3CB, true, true, matrix_step({{0, 1e30f}, {5, 1e30f}, {10, 1e30f}}),
         "\\(zoom3\\) -- zooming by 1e\\+30 would", "rotx 10"},
        {"3-D pan", 3, "", ViewerPan3CB, true, true, matrix_step({{12, big}, {13, big}}),
         "\\(pan\\) -- panning by 3e\\+38 3e\\+38 would", "rotx 10"},
        {"3-D turn about a far centre", 3, "zoom3 1e9\ncenter3 1e30 1e30 1e30\n", ViewerRot3CB, true, true,
         matrix_step({{0, 0}, {1, 1}, {4, -1}, {5, 0}}), "\\(rotation\\) -- rotating by 90 degrees would",
         "rotx 10"},
        {"space mouse", 3, "", ViewerSpacemouse3CB, true, true, matrix_step({{14, 10}}),
         "\\(space mouse\\) -- this motion would", "rotx 10"},
        {"3-D zoom rectangle", 3, "", ViewerRectCB, false, false, rectangle(0, 0, 1e-30f, 1e-30f, 0),
         "\\(winzoom\\) -- zooming to 0 0 1e-30 1e-30 would", "rotx 10"},
        {"2-D zoom", 2, "", ViewerZoom2CB, false, true, matrix_step({{0, 1e30f}}),
         "\\(zoom\\) -- zooming by 1e\\+30 would", "pan 0.1 0"},
        {"2-D pan", 2, "", ViewerPan2CB, false, true, matrix_step({{12, big}, {13, big}}),
         "\\(pan\\) -- panning by [0-9.e+]+ [0-9.e+]+ would", "pan 0.1 0"},
        {"2-D zoom-out rectangle", 2, "", ViewerRectCB, false, false, rectangle(0.5f, 0.5f, 0.5000001f, 0.5000001f, 1),
         "\\(winzoom\\) -- zooming to [-0-9.e+ ]+ would", "pan 0.1 0"},
    };
    int rank = 0;
    for (const Route &route : routes) {
        SCOPED_TRACE(route.what);
        if (route.rank != rank) {
            run("clear\n");
            plot(route.rank == 3 ? "rect3d_lin" : "rect2d_lin");
            rank = route.rank;
        }
        run("reset\n");
        EXPECT_EQ(refusals(run(route.setup)).size(), 0u);
        // A new gesture: a 3-D one starts with its callback, a 2-D one with
        // a press (of button 1, which starts a pan without a callback).
        RuvDrawCallbackData start = matrix_step({});
        start.reason = RUVDRAW_START;
        std::string said;
        if (route.framed)
            said += output([&] { route.callback(draw, nullptr, &start); });
        else if (route.held)
            button(ButtonPress, 1);
        Snapshot kept{};
        int refused = 0;
        for (int i = 0; i < 12; ++i) {
            Snapshot before = snapshot(0);
            RuvDrawCallbackData step = route.step;
            said += output([&] { route.callback(draw, nullptr, &step); });
            if (snapshot(0) == before) {
                if (refused++ == 0)
                    kept = before;
            } else {
                ASSERT_EQ(refused, 0) << "a step taken after one was refused";
            }
        }
        RuvDrawCallbackData end = start;
        end.reason = RUVDRAW_END;
        if (route.framed)
            said += output([&] { route.callback(draw, nullptr, &end); });
        ASSERT_GT(refused, 0) << said;
        EXPECT_TRUE(snapshot(0) == kept);
        std::vector<std::string> r = refusals(said);
        ASSERT_EQ(r.size(), route.held ? 1u : static_cast<size_t>(refused)) << said;
        EXPECT_TRUE(std::regex_search(r[0], std::regex(std::string("^") + route.refusal))) << r[0];
        Snapshot refusing = snapshot(0);
        std::string typed = run(std::string(route.after) + "\n");
        EXPECT_EQ(refusals(typed).size(), 0u) << typed;
        EXPECT_FALSE(snapshot(0) == refusing) << route.after << " was not taken";
    }
}

}  // namespace
