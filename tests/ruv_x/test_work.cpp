// The RuvDraw widget's work functions: priorities, promotion, the cyclic
// scheduler and the limit of 32 entries per list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ruv/ruvdraw.h"

namespace {

// The tests register three callbacks under made-up widget handles, step the scheduler by hand and
// compare text. fa and fb log each call as letter, widget and first flag, so "A1:0" is fa on W1 on
// a later call. The fixture's lists() prints the active entries, a bar and then the waiting ones.
// The work lists and the log outlive a single test, so they are cleared around each fixture test.
Widget W1 = reinterpret_cast<Widget>(0x1000);
Widget W2 = reinterpret_cast<Widget>(0x2000);

std::vector<std::string> calls;
// Compared with the length of the whole log, so fb's calls count too; 1000 keeps fa from
// finishing.
int finish_after = 1000;

int fa(Widget w, int first)
{
    calls.push_back(std::string("A") + (w == W1 ? "1" : "2") + ":" + std::to_string(first));
    return static_cast<int>(calls.size()) >= finish_after;
}
int fb(Widget w, int first)
{
    calls.push_back(std::string("B") + (w == W1 ? "1" : "2") + ":" + std::to_string(first));
    return 0;
}
int fc(Widget, int) { return 0; }

class Work : public ::testing::Test {
protected:
    void SetUp() override
    {
        ruvdraw_work_reset();
        calls.clear();
        finish_after = 1000;
    }
    void TearDown() override { ruvdraw_work_reset(); }
    std::string lists()
    {
        const RuvDrawWorkEntry *a, *w;
        int ac, wc;
        ruvdraw_work_lists(&a, &ac, &w, &wc);
        std::string s;
        for (int i = 0; i < ac; i++)
            s += name(a[i]) + " ";
        s += "|";
        for (int i = 0; i < wc; i++)
            s += " " + name(w[i]);
        return s;
    }
    // A star marks an entry whose first flag is still set. A function other than fa or fb prints
    // as C, and a widget other than W1 as 2.
    static std::string name(const RuvDrawWorkEntry &e)
    {
        return std::string(e.function == fa ? "A" : e.function == fb ? "B" : "C") +
               (e.widget == W1 ? "1" : "2") + "/" + std::to_string(e.priority) +
               (e.first ? "*" : "");
    }
};

TEST_F(Work, AddingTheSameFunctionAgainRefreshesIt)
{
    RuvDrawAddWorkFunction(W1, fa, 5);
    EXPECT_EQ(ruvdraw_run_work(), 0);
    EXPECT_EQ(lists(), "A1/5 |");
    // Adding again replaces priority 5 with 3 and sets the first flag again, so the log holds
    // "A1:1" twice.
    RuvDrawAddWorkFunction(W1, fa, 3);
    EXPECT_EQ(lists(), "A1/3* |");
    ruvdraw_run_work();
    EXPECT_EQ(calls, (std::vector<std::string>{"A1:1", "A1:1"}));
}

TEST_F(Work, AStrongerFunctionWaitsOutTheWeakerOne)
{
    RuvDrawAddWorkFunction(W1, fa, 5);
    ruvdraw_run_work();
    // The smaller number is the stronger priority: 1 displaces 5.
    RuvDrawAddWorkFunction(W1, fb, 1);
    EXPECT_EQ(lists(), "B1/1* | A1/5");
    ruvdraw_run_work();
    RuvDrawRemoveWorkFunction(W1, fb);
    // A comes back with the flag it had.
    EXPECT_EQ(lists(), "A1/5 |");
    // A weaker one waits; a tie goes to the new function.
    RuvDrawAddWorkFunction(W1, fb, 9);
    EXPECT_EQ(lists(), "A1/5 | B1/9*");
    RuvDrawAddWorkFunction(W1, fc, 5);
    EXPECT_EQ(lists(), "C1/5* | B1/9* A1/5");
    // Removing the active one promotes the smallest priority waiting.
    RuvDrawRemoveWorkFunction(W1, fc);
    // A stands behind B in the waiting list, so the choice goes by priority, 5 before 9, and not
    // by position.
    EXPECT_EQ(lists(), "A1/5 | B1/9*");
    // Re-adding the active function with a waiting one of smaller
    // priority swaps them.
    RuvDrawAddWorkFunction(W1, fa, 20);
    EXPECT_EQ(lists(), "B1/9* | A1/20*");
}

TEST_F(Work, TheSchedulerTakesTheWidgetsInTurn)
{
    RuvDrawAddWorkFunction(W1, fa, 1);
    RuvDrawAddWorkFunction(W2, fb, 1);
    // The third logged call is A's second, because B's first falls between them; fa then returns 1
    // and its entry goes.
    finish_after = 3;
    EXPECT_EQ(ruvdraw_run_work(), 0);
    EXPECT_EQ(ruvdraw_run_work(), 0);
    EXPECT_EQ(ruvdraw_run_work(), 0);  // A finishes here
    EXPECT_EQ(lists(), "B2/1 |");
    EXPECT_EQ(ruvdraw_run_work(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"A1:1", "B2:1", "A1:0", "B2:0"}));
    RuvDrawRemoveWorkFunction(W2, fb);
    // With no active entry left the result is 1 instead of 0.
    EXPECT_EQ(ruvdraw_run_work(), 1);
}

TEST_F(Work, DestroyingAWidgetDropsItsEntriesWithoutPromotion)
{
    RuvDrawAddWorkFunction(W1, fa, 1);
    RuvDrawAddWorkFunction(W1, fb, 4);
    RuvDrawAddWorkFunction(W2, fc, 2);
    ruvdraw_remove_widget_work(W1);
    EXPECT_EQ(lists(), "C2/2* |");
}

// Handles lie 16 apart, so each widget gets one active fa. Priority 5 loses to 1, which sends fb
// to the waiting list; this needs waiting to be no larger than active.
void add_many(int active, int waiting)
{
    for (int i = 0; i < active; i++)
        RuvDrawAddWorkFunction(reinterpret_cast<Widget>(0x10000 + 16 * i), fa, 1);
    for (int i = 0; i < waiting; i++) {
        Widget w = reinterpret_cast<Widget>(0x10000 + 16 * i);
        RuvDrawAddWorkFunction(w, fb, 5);
    }
}

TEST(WorkLimit, ThirtyTwoOfEachAreHeld)
{
    ruvdraw_work_reset();
    add_many(RUV_MAX_WORK, RUV_MAX_WORK);
    const RuvDrawWorkEntry *a, *w;
    int ac, wc;
    ruvdraw_work_lists(&a, &ac, &w, &wc);
    EXPECT_EQ(ac, 32);
    EXPECT_EQ(wc, 32);
    ruvdraw_work_reset();
}

TEST(WorkLimitDeathTest, AThirtyThirdActiveFunctionEndsTheProgram)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The statement runs in a child process, so the exit and the filled lists don't reach this
    // one.
    EXPECT_EXIT(add_many(RUV_MAX_WORK + 1, 0), ::testing::ExitedWithCode(1),
                "RuvDraw: Too many work functions");
    // Both lists are full here. The first widget's active fa has priority 1, so fc at 5 must wait
    // and becomes the 33rd waiting entry.
    EXPECT_EXIT(
        {
            add_many(RUV_MAX_WORK, RUV_MAX_WORK);
            RuvDrawAddWorkFunction(reinterpret_cast<Widget>(0x10000), fc, 5);
        },
        ::testing::ExitedWithCode(1), "Too many work functions");
}

}  // namespace
