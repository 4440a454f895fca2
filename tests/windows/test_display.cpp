// Display slots: creation, deletion, activation and what a window copies
// from the active one at its first activation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/link_lines.h"
#include "engine/program/startup.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/view.h"
#include "engine/windows/annot.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "tests/windows/windows_fixture.h"

namespace {

TEST_F(WindowsTest, FirstActivationCopiesTheActiveWindowsState)
{
    // The path need not exist: the test follows the entry's path and opens nothing itself.
    AddTimeState(0, nullptr, TS_KIND_FILE, "/nowhere/a.brek", "/");
    SetViewLongitude(0, 30);
    SetDisplay2dMode(0, 168);
    std::vector<int> colors = {2, 1, 5};
    // Of these three numbers, the last is the colour found in the stored list, which has a count
    // of 1.
    CmdArg arg = ints_arg(36, colors);
    SetBndOption(&arg);
    SetBanner("top", 1, "banner", nullptr, 0, 0, 3);
    // A window starts with one frame, so two more make three. Going to index 1 picks the middle
    // one, which differs from both the first and the last.
    NewFrame(0);
    NewFrame(0);
    GotoFrame(0, 1);

    winnew(1);
    // Set between creation and activation, so that the copy from slot 0 has a value it could
    // wrongly overwrite.
    SetViewLock(1, 1);
    Output o = capture([] { EXPECT_EQ(ActivateDisplay(1), 0); });
    EXPECT_EQ(o.out, "") << "activation lines only in front-end message mode";
    EXPECT_EQ(GetActiveDisplay(), 1);
    EXPECT_STREQ(GetWindowDBPath(1), "/nowhere/a.brek");
    EXPECT_EQ(GetDisplay2dMode(1), 168);
    EXPECT_EQ(GetDisplayState(1)->view.longitude, 30);
    EXPECT_EQ(GetDisplayState(1)->view.view_lock, 1) << "the new window keeps its own lock flag";
    EXPECT_STREQ(GetDisplayState(1)->annot.top.text, "banner");
    EXPECT_EQ(GetFrameCount(1), 3);
    EXPECT_EQ(GetFrameIndex(1), 1);
    // The colour lists are copied, not shared.
    ColorList &mine = GetDisplayState(1)->options.bnd.colors;
    ASSERT_EQ(mine.count, 1);
    EXPECT_NE(mine.colors, GetDisplayState(0)->options.bnd.colors.colors);
    // Writing through one list and reading the other proves the copy is deep: slot 0 must still
    // hold 5.
    mine.colors[0] = 9;
    EXPECT_EQ(GetDisplayState(0)->options.bnd.colors.colors[0], 5);

    // A second activation copies nothing.
    ActivateDisplay(0);
    // A new value in the source makes a repeated copy visible: slot 1 would then show 60 instead
    // of 30.
    SetViewLongitude(0, 60);
    ActivateDisplay(1);
    EXPECT_EQ(GetDisplayState(1)->view.longitude, 30);
}

TEST_F(WindowsTest, NocopyActivationKeepsTheResetStateUntilThePlainOne)
{
    SetViewLatitude(0, 45);
    winnew(2);
    // winset makes the slot active but copies nothing, so the latitude is still 0 and not 45. It
    // does not use up the first copy either: the later ActivateDisplay still brings the 45 over.
    EXPECT_EQ(winset(2), 0);
    EXPECT_EQ(GetActiveDisplay(), 2);
    EXPECT_EQ(GetDisplayState(2)->view.latitude, 0);
    // Slot 0 has to be active again, because the copy is taken from the active window.
    winset(0);
    ActivateDisplay(2);
    EXPECT_EQ(GetDisplayState(2)->view.latitude, 45);
}

TEST_F(WindowsTest, DeletedWindowsCopyAgainWhenMadeAgain)
{
    winnew(3);
    ActivateDisplay(3);
    // Another window is made active first, so the slot being deleted is not the current one.
    ActivateDisplay(0);
    EXPECT_EQ(windel(3, 1), 0);
    EXPECT_EQ(DisplayExists(3), 0);
    Output o = capture([] { EXPECT_EQ(windel(3, 1), -1); });
    EXPECT_EQ(o.err, "Korvex Error: (windel) -- Illegal window ID\n");
    // A value slot 3 did not have in its first life, so finding 10 there proves a fresh copy and
    // not leftover state.
    SetViewLatitude(0, 10);
    winnew(3);
    ActivateDisplay(3);
    EXPECT_EQ(GetDisplayState(3)->view.latitude, 10);
}

TEST_F(WindowsTest, BadSlotsAreRefusedWithTheOperationsName)
{
    // Each lambda captures nothing and so converts to a plain function pointer. The expected text
    // is written out per row because the name in a message can differ from the function called:
    // GetWindowViewindex2 reports itself without the digit.
    struct Case {
        const char *expected;
        void (*call)();
    } cases[] = {
        {"(DisplayExists) -- Illegal window ID", [] { EXPECT_EQ(DisplayExists(26), 0); }},
        {"(GetDisplayRank) -- Illegal window ID", [] { EXPECT_EQ(GetDisplayRank(-1), 0); }},
        {"(SetDisplay2dMode) -- Illegal window ID", [] { SetDisplay2dMode(40, 152); }},
        {"(GetWindowViewindex) -- Illegal window ID", [] { GetWindowViewindex2(26); }},
        {"(GetWindowViewindex0) -- Illegal window ID", [] { GetWindowViewindex0(26); }},
        {"(winset) -- Illegal window ID", [] { EXPECT_EQ(winset(5), -1); }},
        {"(SetDisplayRank) -- Illegal rank", [] { SetDisplayRank(0, 4); }},
        {"Illegal option to optim2d.", [] { SetOptim2d("maybe"); }},
    };
    for (const Case &c : cases) {
        Output o = capture(c.call);
        EXPECT_EQ(o.err, std::string("Korvex Error: ") + c.expected + "\n");
    }
    // A refused activation returns 2 and not the -1 of winset, so callers must not test for a
    // negative result here.
    EXPECT_EQ(ActivateDisplay(26), 2);
    EXPECT_EQ(ActivateDisplay(7), 2) << "a slot that does not exist";
    // The rank of 4 refused in the table above has left the old rank in place.
    EXPECT_EQ(GetDisplayRank(0), 2);
}

TEST_F(WindowsTest, SlotsAreListedAndNumberedAsTheFrontEndExpects)
{
    winnew(4);
    // A file display takes a slot in the same numbering, so it is listed along with the windows.
    CreateFileDisplay(17);
    int n = 0;
    int *list = ListDisplays(&n);
    ASSERT_EQ(n, 3);
    // Slot 0 exists from the start, and the list is in ascending order.
    EXPECT_EQ(std::vector<int>(list, list + n), (std::vector<int>{0, 4, 17}));
    std::free(list);
    // The lowest unused slot: 0 is taken, and the gap before 4 is used first.
    EXPECT_EQ(GetFreeDisplay(), 1);
    // The workstation number is the slot plus one, so slot 4 gives 5.
    EXPECT_EQ(GetWindowWorkstation(4), 5);
    EXPECT_EQ(GetWindowViewindex3(4), 3);
    EXPECT_TRUE(DisplayHasWorkstation(17));
    windel(17, 0);
}

TEST_F(WindowsTest, WinnumMakesMissingWindowsAndDeletesNone)
{
    // Slot 0 is there already, so asking for four windows adds slots 1, 2 and 3.
    EXPECT_EQ(winnum(4), 0);
    int n = 0;
    int *list = ListDisplays(&n);
    EXPECT_EQ(std::vector<int>(list, list + n), (std::vector<int>{0, 1, 2, 3}));
    std::free(list);
    winnew(9);
    winnew(10);
    winnum(4);
    list = ListDisplays(&n);
    // Four windows from winnum plus slots 9 and 10 make six.
    EXPECT_EQ(n, 6) << "windows beyond n stay";
    std::free(list);
    EXPECT_EQ(GetActiveDisplay(), 0) << "the new windows are not activated";
    EXPECT_EQ(winnum(3), -1);
}

TEST_F(WindowsTest, ClearEmptiesEveryFrameAndKeepsTheRing)
{
    NewFrame(0);
    // Each of the two frames gets a plot, so a clear that emptied only the current one would be
    // caught when frame 0 is looked at below.
    NewPlot(0, PLOT_PC);
    GotoFrame(0, 1);
    NewPlot(0, PLOT_MESH);
    SetDisplayRank(0, 3);
    EXPECT_EQ(clear(0), 0);
    EXPECT_EQ(GetFrameCount(0), 2);
    EXPECT_FALSE(DisplayHasPlots(0));
    GotoFrame(0, 0);
    EXPECT_FALSE(DisplayHasPlots(0));
    // Clearing also takes the rank from 3 back to 2.
    EXPECT_EQ(GetDisplayRank(0), 2);
}

TEST_F(WindowsTest, PowerwallSettingsKeepTheirRanges)
{
    Output o = capture([] { EXPECT_EQ(SetPowerwallLayout(7), -1); });
    EXPECT_EQ(o.err, "Korvex Error: Invalid Layout mode. Layout must be a value from 1 to 6.\n");
    SetPowerwallLayout(4);
    EXPECT_EQ(SetPowerwallTile(3), 3);
    // Takes no tile number: the window is given the tile chosen just before with SetPowerwallTile,
    // here 3. The order of the two calls therefore matters.
    MapWindowToPowerwallTile(2);
    EXPECT_EQ(GetPowerwallWindowTile(2), 3);
    // Tile 5 does not exist under layout 4. The call falls back to tile 1 and returns it instead
    // of an error.
    EXPECT_EQ(SetPowerwallTile(5), 1) << "beyond the layout";
    SetPowerwallLayout(2);
    EXPECT_EQ(GetPowerwallWindowTile(2), 1) << "a new layout maps every window to tile 1";
    EXPECT_EQ(GetPowerwallOpen(), 0);
    EXPECT_EQ(PostDisplayToPowerwall(2, 0), -1) << "nothing is posted while the wall is closed";
    o = capture([] { Show(73); });
    EXPECT_EQ(o.out, "Foutput Options:\n\n\ttype=\tps\n\n\trootname=\tkorvex\n\n\tbanner=\t\n\n");
}

TEST_F(WindowsTest, ResetsOfTheWholeWindowViewAndLegend)
{
    SetViewLongitude(0, 20);
    SetBanner("top", 1, "t", nullptr, 0, 0, 3);
    // Gives the boundary options a colour that differs from the default of -1, so the resets below
    // show which of them reaches the options.
    CmdArg a = int_arg(103, 6);
    SetBndOption(&a);
    // The three resets reach further step by step. This one clears the annotation and keeps the
    // view, the next clears the view and keeps the options, and the last clears the options too.
    Reset(104);
    EXPECT_EQ(GetDisplayState(0)->annot.top.on, 0);
    EXPECT_EQ(GetDisplayState(0)->view.longitude, 20);
    Reset(274);
    EXPECT_EQ(GetDisplayState(0)->view.longitude, 0);
    EXPECT_EQ(GetDisplayState(0)->options.bnd.color, 6);
    Reset(4);
    EXPECT_EQ(GetDisplayState(0)->options.bnd.color, -1);
}

// Last in this file: front-end message mode stays on for the process.
TEST_F(WindowsTest, ActivationIsAnnouncedWithTheZeroBasedSlot)
{
    // Writable arrays, since argv is an array of non-const char pointers. As in main, a null
    // pointer ends it and is not counted in argc.
    char prog[] = "korvexx", v[] = "-v";
    char *argv[] = {prog, v, nullptr};
    int argc = 2;
    ParseEarlyArgs(&argc, argv);
    ASSERT_TRUE(GetFrontEndMode());
    winnew(5);
    Output o = capture([] { ActivateDisplay(5); });
    char expected[32];
    // Built from the shared format and then compared with the literal text too, so a change to the
    // format itself is noticed as well.
    std::snprintf(expected, sizeof expected, LINK_ACTIVATE, 5);
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(o.out, "activate 5\n");
    o = capture([] { ActivateDisplay(5); });
    EXPECT_EQ(o.out, "") << "the active window is not announced again";
    // Turns the announcement off, so even a real change from slot 5 to slot 0 prints nothing.
    SetActivateNotify(0);
    o = capture([] { ActivateDisplay(0); });
    EXPECT_EQ(o.out, "");
}

}  // namespace
