// Windows made and deleted keep nothing.  A windowed engine reads the lines
// of a cycle (a window made, bare or with a plot drawn in it, and deleted)
// as a terminal gives them: one line a read, the next one waiting already,
// so that the toolkit, which hands a readable input to its callback before
// it serves any event, serves no window event in between; or as a script
// gives them, read one after another with no wait at all.  After a warm-up,
// more cycles leave the engine holding what it held: the X events waiting,
// the toolkit's shells, the X server's resources of the engine's connection
// (windows, pixmaps, graphics contexts, colour maps, cursors, shared
// memory, GL contexts), the drawing library's open workstations and
// structures, and the heap in use; a deleted window's toolbar buttons
// leave no hints behind, nor its labels their text drawings.
//
// The suite runs it on the server's 24-bit screen (driver 9) and again on
// its 8-bit one (driver 7 and the colour cube).
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/Xlibint.h>
#include <X11/extensions/XResproto.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/address_sanitizer.h"
#include "common/xui/hints.h"
#include "common/xui/xft_draws.h"
#include "engine/lang/symtab.h"
#include "engine/shell/input.h"
#include "engine/program/mainloop.h"
#include "ruv/ruv.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/proc_status.h"
#include "tests/support/text_drawings.h"
#include "tests/viewer/engine_display.h"

namespace {

// The X server's count of each kind of resource that the connection holds,
// by the kind's name, read with the X-Resource extension; empty when the
// server has none.
std::map<std::string, unsigned> server_resources(Display *dpy)
{
    std::map<std::string, unsigned> counts;
    int major = 0, first_event = 0, first_error = 0;
    if (!XQueryExtension(dpy, "X-Resource", &major, &first_event, &first_error))
        return counts;
    std::vector<xXResType> types;
    LockDisplay(dpy);
    xXResQueryClientResourcesReq *req;
    GetReq(XResQueryClientResources, req);
    req->reqType = static_cast<CARD8>(major);
    req->XResReqType = X_XResQueryClientResources;
    req->xid = static_cast<CARD32>(dpy->resource_base);
    xXResQueryClientResourcesReply rep;
    if (_XReply(dpy, reinterpret_cast<xReply *>(&rep), 0, xFalse)) {
        types.resize(rep.num_types);
        for (xXResType &t : types)
            _XRead(dpy, reinterpret_cast<char *>(&t), sizeof t);
    }
    UnlockDisplay(dpy);
    SyncHandle();
    for (const xXResType &t : types) {
        char *name = XGetAtomName(dpy, t.resource_type);
        counts[name ? name : "?"] = t.count;
        XFree(name);
    }
    return counts;
}

std::string listed(const std::map<std::string, unsigned> &counts)
{
    std::string text;
    for (const auto &[name, n] : counts)
        text += name + "=" + std::to_string(n) + " ";
    return text;
}

// This process's resident size in kB, -1 when it cannot be read.
long resident_kb() { return kvx_status_kb(getpid(), "VmRSS"); }

// What the engine holds that a cycle could leave behind.
struct Held {
    int queued_events = 0;                        // X events read and not yet served
    int queue_entries = 0;                        // Xlib's queue entries, in use or kept for reuse
    int popups = 0;                               // shells of the application (windows, menus)
    std::map<std::string, unsigned> resources;    // on the X server
    int open_workstations = 0;
    int structures = 0;
    size_t heap = 0;                              // bytes in use, Xlib's queue entries left out
    size_t queue_bytes = 0;                       // those entries' bytes
};

// Cycles before the first count (the first ones fill the toolkits' and the
// renderer's caches), cycles between two counts, typed and in a script, and
// cycles a count takes.  The counts are exact and the heap's bound goes by
// the cycle: what a cycle leaves over the bound (the text drawings a
// deleted window kept, the events left queued) is over it in every span.
// A span is long enough that the heap's own steps (an arena grown by a few
// kilobytes once) stay under the bound of its cycles.  A script's first
// span takes what grows once; its later spans of 20 carry its bound, a
// kilobyte a cycle where the toolkits keep 0.7 KB, and need that length for
// the margin.
constexpr int WARM_UP = 3, CYCLES = 10, SCRIPT_CYCLES = 10, SAMPLES = 3;
// Cycles after which an exact count is compared.
constexpr int EXACT_CYCLES = 3;
// The events of one new window's widgets: a few hundred.
constexpr int ONE_WINDOWS_EVENTS = 1000;
// Bytes a cycle may leave in the toolkits' own records, which they keep for
// every window they have drawn in after it is gone (the widget set's
// context entries of the buttons it made, the GL dispatch library's entry
// of each drawing window): under a kilobyte, where the text drawings the
// widget set kept were another one to four.  The events left waiting left
// 120 KB a cycle.  A keep that grows once to its working size (the
// renderer's text strokes, 0.5 MB, or keeps that grow while a loaded
// machine lets work pile up) does so in one or two of three spans of
// cycles, what a cycle leaves in all three.
constexpr size_t CYCLE_HEAP_BYTES = 2048;

// How the engine reads the lines of the cycles.
enum class Input { Terminal, Script };

// Heap in use that the cycles hold, as an engine's data would: a deleted
// window gives the heap's free pages back only while they are a quarter of
// what is in use, which a bare test process reaches at every window, and
// each give-back flushes the page tables of every core (most of a cycle's
// time on a loaded machine).  The counts are of the heap in use, which a
// give-back leaves as it is; the give-back has a test of its own.  Blocks
// below the size the heap maps apart, never touched: no page is taken.
class HeapHeld {
public:
    HeapHeld()
    {
        for (char *&b : blocks_)
            b = static_cast<char *>(std::malloc(BLOCK));
    }
    ~HeapHeld()
    {
        for (char *b : blocks_)
            std::free(b);
    }
    HeapHeld(const HeapHeld &) = delete;
    HeapHeld &operator=(const HeapHeld &) = delete;

private:
    static constexpr size_t BLOCK = 16384, BLOCKS = 8192;   // 128 MB
    std::vector<char *> blocks_ = std::vector<char *>(BLOCKS);
};

class WindowCycle : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Windows in an area of 300 x 300: what a window leaves does not
        // grow with its size, while the renderer's work of clearing and
        // drawing does.
        kvxtest::open_engine_display(&app_, &display_, nullptr, "300x300+0+0");
        sym_init();
        ASSERT_EQ(::pipe(pipe_), 0);
        ASSERT_EQ(::dup2(pipe_[0], STDIN_FILENO), STDIN_FILENO);
        input_init(nullptr);
    }

    void SetUp() override { ASSERT_NE(display_, nullptr); }

    // Each line written alone and read by one call of the input callback,
    // which returns once the line has run: no other event is served, as
    // when the toolkit always finds the next line waiting.  What the lines
    // reported on the errors.
    std::string run_lines_one_by_one(const std::vector<std::string> &lines)
    {
        return kvxtest::captured(2, [&] {
            kvxtest::captured(1, [&] {
                for (const std::string &line : lines) {
                    EXPECT_EQ(::write(pipe_[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
                    StdinInputCB();
                }
            });
        });
    }

    std::vector<std::string> cycle(bool plot) const
    {
        if (!plot)
            return {"winnew\n", "windel\n"};
        return {"winnew\n", "open \"" KVX_BINARY_DIR "/samples/quad.brek\"\n", "pc var=rect2d_lin\n", "plot pc\n",
                "windel\n"};
    }

    // The lines of n cycles typed, or written to a script that one typed
    // line sources.
    void run_cycles(bool plot, int n, Input input = Input::Terminal)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < n; ++i)
            for (const std::string &line : cycle(plot))
                lines.push_back(line);
        if (input == Input::Terminal) {
            EXPECT_EQ(run_lines_one_by_one(lines), "");
            return;
        }
        std::string text;
        for (const std::string &line : lines)
            text += line;
        const std::string script = scripts_.write("cycles.kvx", text);
        EXPECT_EQ(run_lines_one_by_one({"source \"" + script + "\"\n"}), "");
    }

    Held held() const
    {
        Held h;
        h.queued_events = XEventsQueued(display_, QueuedAlready);
        // Xlib keeps every entry its queue ever had, for reuse: its longest
        // queue.
        // The entries are the heap's: how many it keeps follows how long
        // the queue once grew while the machine was loaded, bounded by a
        // check of their own, so the heap's count leaves them out.
        for (const _XQEvent *list : {display_->head, display_->qfree})
            for (const _XQEvent *e = list; e; e = e->next) {
                ++h.queue_entries;
                h.queue_bytes += malloc_usable_size(const_cast<_XQEvent *>(e));
            }
        h.popups = static_cast<int>(XtParent(GetViewerShell(0))->core.num_popups);
        h.resources = server_resources(display_);
        for (int ws = 1; ws <= RUV_MAX_WORKSTATIONS; ++ws)
            h.open_workstations += wsl_is_closed(ws) == 0;
        h.structures = ruv_struct_count();
        h.heap = mallinfo2().uordblks - h.queue_bytes;
        return h;
    }

    // Held after each of a few more cycles, with the least heap seen: the
    // renderer's buffers of a window can still be in use as a cycle ends.
    Held settle(bool plot, Input input)
    {
        Held least;
        for (int i = 0; i < SAMPLES; ++i) {
            run_cycles(plot, 1, input);
            Held h = held();
            if (i == 0 || h.heap < least.heap)
                least = h;
        }
        return least;
    }

    // After a warm-up, three spans of cycles leave the engine holding what
    // it held before them.  A script's later spans are twice as long as its
    // first, so that what grows with the length of a script shows as well.
    void expect_cycles_keep_nothing(Input input)
    {
        ASSERT_FALSE(server_resources(display_).empty()) << "the X server has no X-Resource extension";
        const HeapHeld busy;
        const int span = input == Input::Script ? SCRIPT_CYCLES : CYCLES;
        const int second_span = input == Input::Script ? 2 * span : span;
        for (bool plot : {false, true}) {
            SCOPED_TRACE(plot ? "windows with a plot" : "bare windows");
            run_cycles(plot, WARM_UP, input);
            Held warm = settle(plot, input);
            run_cycles(plot, span, input);
            Held middle = settle(plot, input);
            run_cycles(plot, second_span, input);
            Held later = settle(plot, input);
            run_cycles(plot, second_span, input);
            Held after = settle(plot, input);
            EXPECT_LT(after.queued_events, ONE_WINDOWS_EVENTS) << "events are served after every line";
            EXPECT_LT(after.queue_entries, ONE_WINDOWS_EVENTS) << "Xlib's queue held the events of many windows";
            EXPECT_EQ(after.popups, warm.popups) << "shells of the deleted windows stay";
            EXPECT_EQ(listed(after.resources), listed(warm.resources)) << "X resources of the deleted windows stay";
            EXPECT_EQ(after.open_workstations, warm.open_workstations);
            EXPECT_EQ(after.structures, warm.structures);
            const double first = static_cast<double>(middle.heap) - warm.heap,
                         second = static_cast<double>(later.heap) - middle.heap,
                         third = static_cast<double>(after.heap) - later.heap,
                         grown = (std::min)({first, second, third});
            EXPECT_LT(grown, span * CYCLE_HEAP_BYTES)
                << "the heap grew by " << grown / (span + SAMPLES) << " bytes a cycle; in use "
                << warm.heap << ", " << middle.heap << ", " << later.heap << ", " << after.heap
                << " bytes beside Xlib's queue entries: " << warm.queue_entries << ", "
                << middle.queue_entries << ", " << later.queue_entries << ", " << after.queue_entries;
        }
    }

    static XtAppContext app_;
    static Display *display_;
    static int pipe_[2];
    kvxtest::TempDir scripts_;
};

XtAppContext WindowCycle::app_ = nullptr;
Display *WindowCycle::display_ = nullptr;
int WindowCycle::pipe_[2] = {-1, -1};

TEST_F(WindowCycle, MoreWindowsMadeAndDeletedLeaveWhatTheEngineHoldsAsItWas)
{
    expect_cycles_keep_nothing(Input::Terminal);
}

// A script runs its lines one after another, with no turn of the toolkit's
// loop between them: the events of every window it made and deleted stayed
// queued until its end, and Xlib kept the memory of that queue (100 KB a
// window).
TEST_F(WindowCycle, AScriptsWindowsMadeAndDeletedLeaveWhatTheEngineHoldsAsItWas)
{
    expect_cycles_keep_nothing(Input::Script);
}

// The user's input to the windows waits for a script's end, as it waits for
// a command's: here the window manager asks to close window 2 as a script
// begins that keeps drawing in it.
TEST_F(WindowCycle, AWindowClosedWhileAScriptRunsGoesOnlyAfterIt)
{
    EXPECT_EQ(run_lines_one_by_one({"winnew\n"}), "");
    const int slot = GetActiveDisplay();
    Widget shell = GetViewerShell(slot);
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(GetViewerShell(0), nullptr) << "window 1 is there besides it";
    XClientMessageEvent close{};
    close.type = ClientMessage;
    close.window = XtWindow(shell);
    close.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    close.format = 32;
    close.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    close.data.l[1] = CurrentTime;
    ASSERT_NE(XSendEvent(display_, close.window, False, NoEventMask, reinterpret_cast<XEvent *>(&close)), 0);
    XSync(display_, False);
    const std::string window = std::to_string(slot + 1);
    std::string text;
    for (int i = 0; i < 3; ++i)
        text += "winset " + window + "\nopen \"" KVX_BINARY_DIR "/samples/quad.brek\"\npc var=rect2d_lin\nplot pc\nclear\n";
    const std::string script = scripts_.write("draw.kvx", text);
    EXPECT_EQ(run_lines_one_by_one({"source \"" + script + "\"\n"}), "") << "the window went while the script ran";
    for (int i = 0; i < 200 && GetViewerShell(slot); ++i)
        run_lines_one_by_one({"\n"});
    EXPECT_EQ(GetViewerShell(slot), nullptr) << "the window manager's request was lost";
}

// The widget set draws a button's label through an Xft drawing that it
// makes for the button's window and keeps by window; a destroyed button's
// drawing was kept for good, some ten of them (a kilobyte) for every window
// made and deleted.
TEST_F(WindowCycle, ADeletedWindowsTextDrawingsGo)
{
    ASSERT_TRUE(TextDrawingsKept()) << "the widget set keeps no text drawings: nothing to see";
    run_cycles(true, WARM_UP);
    const int before = kvxtest::live_text_drawings();
    EXPECT_EQ(run_lines_one_by_one({"winnew\n", "open \"" KVX_BINARY_DIR "/samples/quad.brek\"\n", "pc var=rect2d_lin\n",
                                    "plot pc\n"}),
              "");
    // The window's labels drawn at last.
    for (int i = 0; i < 200 && XtAppPending(app_); ++i)
        XtAppProcessEvent(app_, XtIMAll);
    EXPECT_GT(kvxtest::live_text_drawings(), before) << "the window drew no label: nothing to see";
    EXPECT_EQ(run_lines_one_by_one({"windel\n"}), "");
    EXPECT_EQ(kvxtest::live_text_drawings(), before);
    // The count is exact: a drawing kept by each window shows after the
    // first of a few more.
    run_cycles(true, EXACT_CYCLES);
    EXPECT_EQ(kvxtest::live_text_drawings(), before);
}

// A toolbar button's hint goes with its window: the hints kept every
// button of every window, and a hint waiting to show for a button of a
// window deleted meanwhile would have been drawn for a widget that was gone.
TEST_F(WindowCycle, ADeletedWindowsToolbarButtonsLeaveNoHints)
{
    ASSERT_TRUE(HintsAvailable()) << "the hint font is missing";
    EXPECT_EQ(run_lines_one_by_one({"winnew\n"}), "");
    const int slot = GetActiveDisplay();
    ASSERT_NE(GetViewerShell(slot), nullptr);
    std::vector<Widget> buttons;
    for (const char *name : {"*arrows", "*navigate_mode", "*zoom_mode", "*reset_view", "*lock", "*active_button"}) {
        Widget w = XtNameToWidget(GetViewerShell(slot), name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_NE(FindHint(w), nullptr) << name;
        buttons.push_back(w);
    }
    // The pointer rests on a button: its hint waits to show.
    XEvent enter{};
    enter.type = EnterNotify;
    Boolean go_on = True;
    HintEventHandler(buttons[1], nullptr, &enter, &go_on);
    EXPECT_EQ(HintState(), 1);

    EXPECT_EQ(run_lines_one_by_one({"windel\n"}), "");
    for (Widget w : buttons)
        EXPECT_EQ(FindHint(w), nullptr);
    EXPECT_EQ(HintState(), 0) << "the waiting hint was for a button that is gone";
    EXPECT_TRUE(HintTreeBalanced());
}

// A deleted window gives the heap's free pages back.  The heap carves a
// window's widgets and buffers from its free space further on each time,
// and the pages it had used and freed stayed with the engine: a few
// hundred kilobytes more for each window made and deleted.  Here the free
// pages are the test's own, touched, freed behind a block still held so
// that the heap cannot simply shorten itself.
TEST_F(WindowCycle, ADeletedWindowGivesTheHeapsFreePagesBack)
{
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's allocator keeps what is freed itself";
#endif
    EXPECT_EQ(run_lines_one_by_one({"winnew\n"}), "");
    constexpr size_t BLOCK = 8192, BLOCKS = 4096;   // 32 MB, each block well below the size the heap maps apart
    std::vector<char *> blocks;
    for (size_t i = 0; i < BLOCKS; ++i) {
        blocks.push_back(static_cast<char *>(std::malloc(BLOCK)));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), 1, BLOCK);
    }
    char *held = static_cast<char *>(std::malloc(BLOCK));
    ASSERT_NE(held, nullptr);
    for (char *b : blocks)
        std::free(b);
    const long before = resident_kb();
    EXPECT_EQ(run_lines_one_by_one({"windel\n"}), "");
    const long after = resident_kb();
    std::free(held);
    ASSERT_GT(before, 0);
    EXPECT_GT(before - after, 24 * 1024) << "resident " << before << " kB before the window was deleted, " << after
                                         << " kB after";
}

}  // namespace
