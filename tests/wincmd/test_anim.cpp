// Animation frames: frames added over copies of the sample database, built
// when first shown, stepped, emptied when caching is off, and played with
// an injected clock and a recorded timeout in place of the toolkit's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/windows/anim.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/display.h"
#include "ruv/ruvdraw.h"
#include "tests/engine/engine_test_util.h"
#include "tests/wincmd/wincmd_test.h"

namespace {

struct timeval fake_now = {1000, 0};
void fake_clock(struct timeval *tv) { *tv = fake_now; }
void set_now(double seconds)
{
    fake_now.tv_sec = static_cast<long>(seconds);
    fake_now.tv_usec = static_cast<long>((seconds - static_cast<double>(fake_now.tv_sec)) * 1e6 + 0.5);
}
double clock_start(int slot)
{
    const AnimState *a = GetAnimState(slot);
    return a->clock_sec + a->clock_usec * 1e-6;
}

_WidgetRec *const FAKE_WIDGET = reinterpret_cast<_WidgetRec *>(0x1000);
_WidgetRec *fake_widget(int slot) { return slot == 0 ? FAKE_WIDGET : nullptr; }
int armed_slot = -1;
unsigned long armed_ms = 0;
void record_timeout(int slot, unsigned long ms) { armed_slot = slot, armed_ms = ms; }

class Anim : public CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        AnimReset();
        AnimSetClock(fake_clock);
        set_now(1000);
        for (int i = 0; i < 5; ++i)
            std::filesystem::copy_file(std::string(KVX_BINARY_DIR) + "/samples/quad.brek",
                                       dir.file("f" + std::to_string(i) + ".brek"));
    }
    void TearDown() override
    {
        AnimStop(0);
        AnimSetClock(nullptr);
        AnimSetWidgetLookup(nullptr);
        AnimSetTimeoutHook(nullptr);
        ruvdraw_work_reset();
        WindowsTest::TearDown();
    }
    // The window opens f0 and adds f1 .. f(n-1), with a pc plot in frame 0.
    void frames(int n, const char *extra = "")
    {
        std::string text = "open \"" + dir.file("f0.brek") + "\"\n";
        for (int i = 1; i < n; ++i)
            text += "addframe \"" + dir.file("f" + std::to_string(i) + ".brek") + "\"\n";
        text += "pc var=rect2d_lin\nplot pc\n";
        text += extra;
        kvxtest::Ran r = run(text);
        ASSERT_EQ(r.err, "");
        ASSERT_EQ(AnimGetFrameCount(0), n);
    }
    // Plots of each frame of window 1, from the first frame.
    static std::vector<int> plots_per_frame()
    {
        std::vector<int> counts;
        PlotFrame *first = GetFirstFrame(0), *f = first;
        do {
            int n = 0;
            for (PlotNode *p = f->list; p; p = p->next)
                ++n;
            counts.push_back(n);
            f = f->next;
        } while (f != first);
        return counts;
    }
    kvxtest::TempDir dir;
};

TEST_F(Anim, AddframeBeforeOpenIsRefused)
{
    kvxtest::Ran r = run("addframe nofile.brek\n");
    EXPECT_NE(r.err.find("The file, nofile.brek, doesn't exist."), std::string::npos) << r.err;
    EXPECT_EQ(GetFrameCount(0), 1);
}

TEST_F(Anim, AddframeExpandsHomeAndTakesADirectory)
{
    frames(1);
    setenv("HOME", dir.path().c_str(), 1);
    EXPECT_EQ(run("addframe \"~/f1.brek:/curv\"\n").err, "");
    const DisplayDBState *db = GetDisplayDBState(0);
    const TimeState *ts = db->first->next;
    EXPECT_EQ(ts->path, dir.file("f1.brek"));
    EXPECT_EQ(ts->dir, "/curv");
    EXPECT_EQ(GetAnimState(0)->to_build, 1);
}

TEST_F(Anim, SteppingBuildsTheFrameShownAndSetframeToTheCurrentDoesNothing)
{
    frames(3, "animate cache=on\n");
    EXPECT_EQ(plots_per_frame(), (std::vector<int>{1, 0, 0}));
    run("nextframe\n");
    EXPECT_EQ(GetFrameIndex(0), 1);
    EXPECT_EQ(std::string(GetWindowDBPath(0)), dir.file("f1.brek"));
    EXPECT_EQ(plots_per_frame(), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(GetAnimState(0)->to_build, 1);
    PlotNode *shown = GetPlotList(0);
    run("setframe 1\n");
    EXPECT_EQ(GetPlotList(0), shown);
    run("prevframe\nprevframe\n");
    EXPECT_EQ(GetFrameIndex(0), 2);
    EXPECT_EQ(plots_per_frame(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(GetAnimState(0)->to_build, 0);
    run("setframe 0\n");
    EXPECT_EQ(GetFrameIndex(0), 0);
    EXPECT_EQ(std::string(GetWindowDBPath(0)), dir.file("f0.brek"));
}

TEST_F(Anim, CacheOffEmptiesEveryFrameButTheOneShown)
{
    frames(3, "animate cache=on\nnextframe\nnextframe\n");
    EXPECT_EQ(plots_per_frame(), (std::vector<int>{1, 1, 1}));
    run("animate cache=off\n");
    EXPECT_EQ(GetFrameIndex(0), 2);
    EXPECT_EQ(plots_per_frame(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(GetAnimState(0)->to_build, 2);
    run("nextframe\n");
    EXPECT_EQ(plots_per_frame(), (std::vector<int>{1, 0, 0}));
}

TEST_F(Anim, AHiddenPlotStaysHiddenInFramesBuiltLater)
{
    frames(2, "hide pc1\nnextframe\n");
    ASSERT_EQ(GetFrameIndex(0), 1);
    PlotNode *pc = FindPlot(0, PLOT_PC, 1);
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(pc->hidden, 1);
}

TEST_F(Anim, BuildingAFrameRedrawsTheWindowsOfItsReferenceLines)
{
    frames(2, "animate cache=on\ndist var=rect2d_dist outwin=0\nrefl x1=0 y1=0.5 x2=2 y2=0.5 name=h\n"
              "plot refl\nwinset 1\n");
    ASSERT_TRUE(DisplayExists(1));
    // Inside a batch of statements window 1 is only marked, but window 2,
    // whose curve the frame's line recomputed, is drawn at once (it was
    // waiting for a redraw).
    SetFramePending(1, 1);
    run("nextframe;\n");
    ASSERT_EQ(GetFrameIndex(0), 1);
    EXPECT_EQ(GetFramePending(0), 1);
    EXPECT_EQ(GetFramePending(1), 0);
    EXPECT_EQ(GetActiveDisplay(), 0);
}

TEST_F(Anim, ANewPlotMarksTheOtherFramesToBuild)
{
    frames(3, "animate cache=on\nnextframe\nnextframe\nnextframe\n");
    EXPECT_EQ(GetAnimState(0)->to_build, 0);
    run("mesh var=rect2d\nplot mesh\n");
    EXPECT_EQ(GetAnimState(0)->to_build, 2);
    run("nextframe\n");
    // Frame 1 gets the mesh (and its companion) beside its pc.
    EXPECT_EQ(plot_types(0), (std::vector<int>{PLOT_PC, PLOT_COMPANION, PLOT_MESH}));
}

TEST_F(Anim, PlayerWithARateShowsTheFrameDue)
{
    frames(5, "animate cache=on\nnextframe\nnextframe\nnextframe\nnextframe\nnextframe\n");
    ASSERT_EQ(GetAnimState(0)->to_build, 0);
    ASSERT_EQ(GetFrameIndex(0), 0);
    run("animate fps=2\nplay\n");
    ASSERT_EQ(GetAnimState(0)->playing, 1);
    set_now(clock_start(0) + 1.6);
    EXPECT_EQ(AnimTick(0), 1);
    EXPECT_EQ(GetFrameIndex(0), 3);
    EXPECT_EQ(AnimTick(0), 0);   // still frame 3's turn
    run("stop\n");
    EXPECT_EQ(GetAnimState(0)->playing, 0);
    EXPECT_EQ(AnimTick(0), 0);
    run("rplay\n");
    set_now(clock_start(0) + 1.6);
    EXPECT_EQ(AnimTick(0), 1);
    EXPECT_EQ(GetFrameIndex(0), 1);
}

TEST_F(Anim, PlayerWithoutARateStepsOneFramePerTick)
{
    frames(3, "animate cache=on\nnextframe\nnextframe\nnextframe\nplay\n");
    for (int want : {1, 2, 0, 1}) {
        EXPECT_EQ(AnimTick(0), 1);
        EXPECT_EQ(GetFrameIndex(0), want);
    }
    run("setframe 0\n");   // refused while playing
    EXPECT_EQ(GetFrameIndex(0), 1);
}

TEST_F(Anim, ANewWindowTakesTheAnimationStateAtItsFirstActivation)
{
    frames(3, "animate fps=4 cache=on\nplay\nwinnew\n");
    ASSERT_EQ(GetActiveDisplay(), 1);
    const AnimState *a = GetAnimState(1);
    EXPECT_EQ(a->frame_count, 3);
    EXPECT_FLOAT_EQ(a->period, 0.25f);
    EXPECT_EQ(a->cache, 1);
    EXPECT_EQ(a->playing, 0);
    EXPECT_EQ(a->to_build, 2);
    EXPECT_EQ(GetFrameCount(1), 3);
    EXPECT_EQ(GetAnimState(0)->playing, 1);
}

TEST_F(Anim, PlayWithOneFrameDoesNothing)
{
    frames(1, "play\n");
    EXPECT_EQ(GetAnimState(0)->playing, 0);
}

TEST_F(Anim, OpenEndsTheAnimation)
{
    frames(3, "play\n");
    run("open \"" + dir.file("f4.brek") + "\"\n");
    EXPECT_EQ(GetAnimState(0)->playing, 0);
    EXPECT_EQ(AnimGetFrameCount(0), 1);
    EXPECT_EQ(GetFrameCount(0), 1);
}

// Opening the file the window shows keeps it open, in its directory, but
// drops the other frames as any open does: a family sent again in another
// order (the front end opens the file shown and adds the rest) gives the
// frames in the new order, not the new ones after the old.
TEST_F(Anim, OpenOfTheFileShownStartsTheFramesAgain)
{
    frames(3, "nextframe\n");
    const std::string f1 = dir.file("f1.brek");
    ASSERT_EQ(std::string(GetWindowDBPath(0)), f1);
    DBfile *kept = GetWindowDB(0);
    EXPECT_EQ(run("open \"" + f1 + "\"\n").err, "");
    EXPECT_EQ(AnimGetFrameCount(0), 1);
    EXPECT_EQ(GetFrameCount(0), 1);
    EXPECT_EQ(GetWindowDB(0), kept) << "the same file, still open";
    EXPECT_EQ(run("addframe \"" + dir.file("f2.brek") + "\"\naddframe \"" + dir.file("f0.brek") + "\"\n").err, "");
    ASSERT_EQ(AnimGetFrameCount(0), 3);
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        shown.push_back(GetWindowDBPath(0));
        run("nextframe\n");
    }
    EXPECT_EQ(shown, (std::vector<std::string>{f1, dir.file("f2.brek"), dir.file("f0.brek"), f1}));
}

// With no frame due, the player leaves the work list for a timeout of the
// time left, rather than being called again and again.
TEST_F(Anim, PlayerWaitsOffTheWorkListWhenNoFrameIsDue)
{
    AnimSetWidgetLookup(fake_widget);
    AnimSetTimeoutHook(record_timeout);
    frames(3, "animate cache=on\nnextframe\nnextframe\nnextframe\nanimate fps=4\nplay\n");
    const RuvDrawWorkEntry *active, *waiting;
    int na = 0, nw = 0;
    ruvdraw_work_lists(&active, &na, &waiting, &nw);
    ASSERT_EQ(na, 1);
    EXPECT_EQ(active[0].widget, FAKE_WIDGET);
    set_now(clock_start(0) + 0.1);
    ruvdraw_run_work();
    ruvdraw_work_lists(&active, &na, &waiting, &nw);
    EXPECT_EQ(na, 0);
    EXPECT_EQ(armed_slot, 0);
    EXPECT_GE(armed_ms, 149u);
    EXPECT_LE(armed_ms, 151u);
    // A frame due keeps the player on the list.
    AnimResume(0);
    set_now(clock_start(0) + 0.3);
    ruvdraw_run_work();
    ruvdraw_work_lists(&active, &na, &waiting, &nw);
    EXPECT_EQ(na, 1);
    EXPECT_EQ(GetFrameIndex(0), 1);
}

}  // namespace
