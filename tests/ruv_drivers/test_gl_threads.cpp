// The count of rendering threads set for Mesa's renderer before it starts
// (ruv/drivers/gl_threads.h): untouched where all its threads fit twice
// over, the count that fits where a limit on the address space leaves room
// for fewer, and none where the renderer's own start leaves no room.  Each
// case runs in a child, whose limit and environment are its own.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "common/address_sanitizer.h"
#include "ruv/drivers/gl_threads.h"

namespace {

constexpr long MB = 1L << 20;

// The child's exit status: 0 when check held, 1 when it did not, with
// what it found written to standard error.
int in_child(const std::function<bool()> &check)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(check() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

long address_space_bytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 7, "VmSize:") == 0)
            return std::atol(line.c_str() + 7) * 1024;
    return -1;
}

// The size of a thread's stack as the C library gives it by default.
[[maybe_unused]] long stack_bytes()
{
    struct rlimit stack = {};
    getrlimit(RLIMIT_STACK, &stack);
    return stack.rlim_cur == RLIM_INFINITY ? 8 * MB : static_cast<long>(stack.rlim_cur);
}

[[maybe_unused]] bool limit_to(long room)
{
    const rlim_t bytes = static_cast<rlim_t>(address_space_bytes() + room);
    const struct rlimit limit = {bytes, bytes};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

std::string setting()
{
    const char *v = std::getenv("LP_NUM_THREADS");
    return v ? v : "(unset)";
}

bool report(bool ok, const std::string &what)
{
    if (!ok)
        std::fprintf(stderr, "%s\n", what.c_str());
    return ok;
}

TEST(GlThreads, WithoutALimitTheUsersSettingStays)
{
    EXPECT_EQ(in_child([] {
                  unsetenv("LP_NUM_THREADS");
                  const int count = gl_fit_render_threads(GL_GLX_START_BYTES);
                  return report(count >= 0 && setting() == "(unset)", "count " + std::to_string(count) + ", " + setting());
              }),
              0);
    EXPECT_EQ(in_child([] {
                  setenv("LP_NUM_THREADS", "3", 1);
                  const int count = gl_fit_render_threads(GL_GLX_START_BYTES);
                  return report(count == 3 && setting() == "3", "count " + std::to_string(count) + ", " + setting());
              }),
              0);
}

TEST(GlThreads, UnderALimitTheCountIsWhatFitsTwiceOver)
{
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would count";
#else
    // Room for the start and about twenty stacks: the count of six asks
    // for twice fourteen threads, and gets four threads' worth.
    EXPECT_EQ(in_child([] {
                  setenv("LP_NUM_THREADS", "6", 1);
                  const long start = 16 * MB;
                  if (!limit_to(start + 20 * (stack_bytes() + 64 * 1024)))
                      return report(false, "no limit");
                  const int count = gl_fit_render_threads(static_cast<std::size_t>(start));
                  const bool ok = count > 0 && count < 6 && setting() == std::to_string(count);
                  return report(ok, "count " + std::to_string(count) + ", " + setting());
              }),
              0);
    // No room for the renderer's own start: it draws on the calling thread.
    EXPECT_EQ(in_child([] {
                  unsetenv("LP_NUM_THREADS");
                  if (!limit_to(64 * MB))
                      return report(false, "no limit");
                  const int count = gl_fit_render_threads(GL_GLX_START_BYTES);
                  return report(count == 0 && setting() == "0", "count " + std::to_string(count) + ", " + setting());
              }),
              0);
#endif
}

}  // namespace
