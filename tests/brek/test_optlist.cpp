// Option lists.

#include "fake_driver.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {
// Follows an option list through making, filling, clearing and freeing, then checks the calls that
// are refused. Errors are read from standard error, so each capture has to start before the
// failing call.
class OptlistTest : public BrekAllLevelTest {};
}  // namespace

TEST_F(OptlistTest, MakeAddClearFree)
{
    int cycle5 = 5, cycle7 = 7;
    DBoptlist *opts = DBMakeOptlist(2);
    ASSERT_NE(opts, nullptr);
    EXPECT_EQ(opts->maxopts, 2);
    EXPECT_EQ(opts->nopts, 0);
    EXPECT_EQ(DBAddOption(opts, OPT_CYCLE, &cycle5), 0);
    // A repeated option takes a second slot instead of replacing the first.
    EXPECT_EQ(DBAddOption(opts, OPT_CYCLE, &cycle7), 0);
    EXPECT_EQ(opts->options[0], OPT_CYCLE);
    // The list keeps the caller's pointer, not the value, so the variable must outlive its use.
    EXPECT_EQ(opts->values[0], &cycle5);
    EXPECT_EQ(opts->values[1], &cycle7);
    CaptureStderr();
    // The capacity of 2 is fixed: a third option is refused and nopts stays at 2.
    EXPECT_EQ(DBAddOption(opts, OPT_TIME, &cycle5), -1);
    EXPECT_EQ(GetCapturedStderr(), "DBAddOption: Invalid argument: optlist nopts\n");
    EXPECT_EQ(opts->nopts, 2);
    EXPECT_EQ(DBClearOptlist(opts), 0);
    EXPECT_EQ(opts->nopts, 0);
    EXPECT_EQ(opts->options[1], 0);
    EXPECT_EQ(opts->values[1], nullptr);
    EXPECT_EQ(cycle7, 7);
    CaptureStderr();
    // Clearing an already empty list is an error, yet the list stays usable, as the next add
    // shows.
    EXPECT_EQ(DBClearOptlist(opts), -1);
    EXPECT_EQ(GetCapturedStderr(), "DBClearOptlist: Invalid argument: optlist pointer\n");
    EXPECT_EQ(DBAddOption(opts, OPT_ORIGIN, &cycle5), 0);
    EXPECT_EQ(DBFreeOptlist(opts), 0);
    EXPECT_EQ(DBFreeOptlist(DBMakeOptlist(1)), 0);
}

TEST_F(OptlistTest, Refusals)
{
    // One capture spans all four calls, so the messages must come in call order.
    CaptureStderr();
    EXPECT_EQ(DBMakeOptlist(0), nullptr);
    EXPECT_EQ(DBFreeOptlist(nullptr), -1);
    EXPECT_EQ(DBClearOptlist(nullptr), -1);
    EXPECT_EQ(DBAddOption(nullptr, OPT_CYCLE, nullptr), -1);
    EXPECT_EQ(GetCapturedStderr(), "DBMakeOptlist: Invalid argument: maxopts\n"
                                   "DBFreeOptlist: Invalid argument: optlist pointer\n"
                                   "DBClearOptlist: Invalid argument: optlist pointer\n"
                                   "DBAddOption: Invalid argument: optlist pointer\n");
}
