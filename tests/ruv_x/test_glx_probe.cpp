// The GLX driver's direct-rendering probe runner: a child that succeeds,
// fails, aborts or is killed gives its verdict; one that gives no answer in
// its time gives none (on a loaded machine a slow child is not a broken
// library), and is ended.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ruv/drivers/xdrivers.h"

namespace {

int child_succeeds(const char *) { return 0; }
int child_fails(const char *) { return 1; }
int child_aborts(const char *)
{
    std::abort();
}
int child_is_killed(const char *)
{
    raise(SIGSEGV);
    return 0;
}
int child_never_answers(const char *)
{
    for (;;)
        pause();
}
// The argument reaches the child.
int child_sees_its_argument(const char *arg) { return std::strcmp(arg, "probe") == 0 ? 0 : 1; }

TEST(GlxProbe, EachChildGivesItsVerdict)
{
    struct Case {
        const char *what;
        int (*child)(const char *);
        int tenths, verdict;
    } cases[] = {
        {"a direct context made", child_succeeds, 600, 0},
        {"a direct context refused", child_fails, 600, 1},
        {"the library aborting", child_aborts, 600, 1},
        {"the child crashing", child_is_killed, 600, 1},
        {"the argument passed on", child_sees_its_argument, 600, 0},
        {"no answer in its time", child_never_answers, 1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(glx_probe_child(c.child, "probe", c.tenths), c.verdict);
        // Every child is gone, the silent one too.
        int status;
        EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
}

}  // namespace
