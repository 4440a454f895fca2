// A long windowed session keeps nothing per cycle.  The cycle of a soak
// (open a file, a 3-D block plot, a saved picture, a curve made, saved and
// deleted, a window made and deleted) comes in on standard input as lines
// read together, as a script piped into korvexx sends them; after a
// warm-up, twenty more cycles leave the window definitions, the structures
// holding elements, the curves, the X events waiting and the heap in use
// where they were.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xatom.h>
#include <Xm/Xm.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/curves/curves.h"
#include "engine/data/expr.h"
#include "engine/lang/symtab.h"
#include "engine/shell/input.h"
#include "engine/program/mainloop.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/viewer.h"
#include "ruv/ruv.h"
#include "tests/engine/engine_test_util.h"
#include "tests/viewer/engine_display.h"

namespace {

// What a session holds that a cycle could leave behind.
struct Held {
    int definitions = 0;    // defined-variable entries, window ones included
    int drawn_structures = 0;  // Ruv structures holding elements
    int curves = 0;
    int queued_events = 0;  // X events read and not yet served
    size_t heap = 0;        // bytes in use
};

// Cycles before the first count (the first ones fill the renderer's and the
// toolkits' caches), cycles between the counts, and cycles a count takes.
// The other counts are exact and the heap's bound goes by the cycle: what
// a cycle left over it (the events, 150 KB) is over it in ten cycles as in
// twenty.
constexpr int WARM_UP = 4, CYCLES = 10, SAMPLES = 3;

class LongSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Windows in an area of 300 x 300: what a cycle leaves does not
        // grow with the windows' size, while the drawing and the saved
        // pictures do.
        kvxtest::open_engine_display(&app_, &display_, nullptr, "300x300+0+0");
        ASSERT_NE(display_, nullptr);
        sym_init();
        ASSERT_EQ(::pipe(pipe_), 0);
        ASSERT_EQ(::dup2(pipe_[0], STDIN_FILENO), STDIN_FILENO);
        input_init(nullptr);
    }

    std::string cycle() const
    {
        std::string samples = KVX_BINARY_DIR "/samples/";
        return "open \"" + samples + "quad.brek\"\n"
               "block var=rect3d\n"
               "plot block\n"
               "savewin filename=\"" + dir_.file("picture") + "\" type=tif\n"
               "savewin\n"
               "span 0 1 50\n"
               "save \"" + dir_.file("curves.txt") + "\" A\n"
               "del A\n"
               "winnew\n"
               "open \"" + samples + "quad.brek\"\n"
               "pc var=rect2d_lin\n"
               "plot pc\n"
               "windel\n"
               "delete block\n";
    }

    // Runs the cycles as korvexx's input callback would: each call serves
    // what one read brought, and the toolkit's loop serves no X event in
    // between (it hands over one per call, and the next lines are ready).
    void run_cycles(int n)
    {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += cycle();
        EXPECT_EQ(run_lines(text), "");
    }

    // What the lines reported.
    std::string run_lines(const std::string &text)
    {
        EXPECT_LT(text.size(), 65536u) << "the pipe holds the whole text";
        EXPECT_EQ(::write(pipe_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        return kvxtest::captured(2, [&] {
            kvxtest::captured(1, [&] {
                while (unread() > 0 || input_stdin_pending())
                    DrainInput();
            });
        });
    }

    int unread() const
    {
        int n = 0;
        ::ioctl(STDIN_FILENO, FIONREAD, &n);
        return n;
    }

    // Held after each of a few more cycles, with the least heap seen: a
    // picture's buffers can still be in use when a cycle ends.
    Held settle()
    {
        Held least;
        for (int i = 0; i < SAMPLES; ++i) {
            run_cycles(1);
            Held h = held();
            if (i == 0 || h.heap < least.heap)
                least = h;
        }
        return least;
    }

    Held held() const
    {
        Held h;
        h.definitions = defvar_count();
        for (int i = 0; i < ruv_struct_count(); ++i)
            h.drawn_structures += ruv_struct_at(i)->first != nullptr;
        for (const Curve &c : dataset)
            h.curves += c.npts > 0;
        h.queued_events = XEventsQueued(display_, QueuedAfterReading);
        h.heap = mallinfo2().uordblks;
        return h;
    }

    XtAppContext app_ = nullptr;
    Display *display_ = nullptr;
    int pipe_[2] = {-1, -1};
    kvxtest::TempDir dir_;
};

// The events of one new window's widgets: several hundred.
constexpr int ONE_WINDOWS_EVENTS = 1000;
// Bytes a cycle may leave in the toolkits' own records (the widget set's
// per-window drawing and translation records, the GL library's per-window
// entries) and in the structure store, which keeps the identifier of every
// plot made for the rest of the run: 4 to 5 KB.  Before, the events alone
// left 150 KB.
constexpr size_t CYCLE_HEAP_BYTES = 8192;

TEST_F(LongSession, MoreCyclesLeaveWhatTheSessionHoldsAsItWas)
{
    run_cycles(WARM_UP);
    Held warm = settle();
    run_cycles(CYCLES);
    Held after = settle();
    EXPECT_EQ(after.definitions, warm.definitions) << "a deleted window's definitions are dropped";
    EXPECT_EQ(after.drawn_structures, warm.drawn_structures);
    EXPECT_EQ(after.curves, warm.curves);
    EXPECT_LT(after.queued_events, ONE_WINDOWS_EVENTS) << "events are served between lines";
    EXPECT_LT(after.heap, warm.heap + CYCLES * CYCLE_HEAP_BYTES)
        << "the heap grew by " << (static_cast<double>(after.heap) - warm.heap) / (CYCLES + SAMPLES) << " bytes a cycle";
}

// A greyed toolbar icon and the colormap of a drawing area are made once
// and shared: made for each window, they stayed with the X server after it.
TEST_F(LongSession, WindowsShareTheirGreyedIconsAndColormaps)
{
    ASSERT_EQ(run_lines("winnew\nwinnew\n"), "");
    Pixmap greyed[2] = {};
    Colormap colormap[2] = {};
    for (int i = 0; i < 2; ++i) {
        Widget navigate = XtNameToWidget(GetViewerShell(i + 1), "*navigate_mode");
        ASSERT_NE(navigate, nullptr);
        XtVaGetValues(navigate, XmNlabelInsensitivePixmap, &greyed[i], nullptr);
        XtVaGetValues(GetViewerDrawWidget(i + 1), XmNcolormap, &colormap[i], nullptr);
    }
    EXPECT_NE(greyed[0], static_cast<Pixmap>(XmUNSPECIFIED_PIXMAP));
    EXPECT_EQ(greyed[0], greyed[1]);
    EXPECT_EQ(colormap[0], colormap[1]);
    ASSERT_EQ(run_lines("windel 3\nwindel 2\nwinnew\n"), "");
    Pixmap again = 0;
    XtVaGetValues(XtNameToWidget(GetViewerShell(1), "*navigate_mode"), XmNlabelInsensitivePixmap, &again, nullptr);
    EXPECT_EQ(again, greyed[0]) << "the icon outlives the windows it was made for";
}

// The polylines a window's curve plot holds.
int curve_polylines(int slot)
{
    PlotNode *plot = FindPlot(slot, PLOT_CURVE, 1);
    int n = 0;
    if (const RuvStructure *s = plot ? ruv_struct_find(plot->geometry) : nullptr)
        for (const RuvElement *e = s->first; e; e = e->next)
            n += e->type == RUV_EL_POLYLINE;
    return n;
}

// Curves made by lines read together are drawn once, after the last: a
// window that redrew every curve for each new one took longer for every
// curve it already showed.  The plot holds every curve all the same, and
// the next line that gives no curve finds the window drawn.
TEST_F(LongSession, CurvesMadeByLinesReadTogetherAreDrawnOnce)
{
    int slot = GetActiveDisplay();
    int held = curve_polylines(slot);
    std::string spans;
    for (int i = 1; i <= 25; ++i)
        spans += "span 0 " + std::to_string(i) + " 20\n";
    int before = WorkstationUpdates();
    EXPECT_EQ(run_lines(spans), "");
    EXPECT_EQ(WorkstationUpdates(), before + 1);
    EXPECT_EQ(curve_polylines(slot), held + 25);
    EXPECT_EQ(GetFramePending(slot), 0);

    // A curve followed by a line that makes none: drawn once, before the
    // prompt.
    before = WorkstationUpdates();
    EXPECT_EQ(run_lines("span 0 30 20\necho \"made\"\n"), "");
    EXPECT_EQ(WorkstationUpdates(), before + 1);
    EXPECT_EQ(curve_polylines(slot), held + 26);
    EXPECT_EQ(GetFramePending(slot), 0);
}

// What a window's event handler saw while a command ran: the redraws
// done by then, at each call.
struct EventsSeen {
    std::vector<int> updates;
};
void note_event(Widget, XtPointer data, XEvent *, Boolean *)
{
    static_cast<EventsSeen *>(data)->updates.push_back(WorkstationUpdates());
}

// A rotation takes as many steps as it is asked for, with windows as
// without (one turn in half-degree steps draws 720 pictures), and its
// window stays live: events that come while it turns are served between
// its steps, not only after the last.  A button pressed meanwhile runs no
// gesture inside the command; it waits at the head of the queue and is
// served once the command has ended, at the prompt.  Absurd counts are
// still refused.
TEST_F(LongSession, ALongRotationServesWindowEventsBetweenItsSteps)
{
    Widget draw = GetViewerDrawWidget(0);
    ASSERT_NE(draw, nullptr);
    EventsSeen properties, presses;
    XtAddEventHandler(draw, PropertyChangeMask, False, note_event, &properties);
    XtAddEventHandler(draw, ButtonPressMask, False, note_event, &presses);
    Atom note = XInternAtom(display_, "KVX_TEST_NOTE", False);
    const unsigned char text[] = "turning";
    XChangeProperty(display_, XtWindow(draw), note, XA_STRING, 8, PropModeReplace, text, 7);
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.window = XtWindow(draw);
    press.xbutton.button = Button1;
    press.xbutton.x = press.xbutton.y = 10;
    XSendEvent(display_, XtWindow(draw), False, ButtonPressMask, &press);
    XSync(display_, False);

    int before = WorkstationUpdates();
    EXPECT_EQ(run_lines("rotx 0.5 720\n"), "");
    EXPECT_EQ(WorkstationUpdates(), before + 720);
    ASSERT_EQ(properties.updates.size(), 1u) << "the window's event was not served while it turned";
    EXPECT_LT(properties.updates[0], before + 720);
    ASSERT_EQ(presses.updates.size(), 1u) << "the held button press was lost or served twice";
    EXPECT_EQ(presses.updates[0], before + 720) << "a button press was handled inside the rotation";
    XtRemoveEventHandler(draw, PropertyChangeMask, False, note_event, &properties);
    XtRemoveEventHandler(draw, ButtonPressMask, False, note_event, &presses);

    before = WorkstationUpdates();
    EXPECT_EQ(run_lines("roty 1 10001\n"), "Korvex Error: (roty) -- COUNT must be at most 10000.\n");
    EXPECT_EQ(WorkstationUpdates(), before);
}

}  // namespace
