// The programs the engine starts and waits for.
#include "engine/shell/child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

// The signals the engine ignores during the wait, as it found them.
constexpr int WAIT_IGNORED[] = {SIGINT, SIGQUIT};

// In the new process, before start: what the engine ignores or catches for
// itself goes back to its default.  A signal the engine was started to
// ignore stays ignored, as it would for any program the caller starts.
void default_signals(const struct sigaction (&found)[2]) {
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGFPE, SIG_DFL);
    for (int k = 0; k < 2; ++k)
        std::signal(WAIT_IGNORED[k], found[k].sa_handler == SIG_IGN ? SIG_IGN : SIG_DFL);
}

}  // namespace

int RunChildAndWait(void (*start)(void *arg), void *arg) {
    std::fflush(nullptr);
    // Ignored before the fork, so that a Ctrl-C at any moment of the run
    // reaches the program alone.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction found[2];
    for (int k = 0; k < 2; ++k) ::sigaction(WAIT_IGNORED[k], &ignore, &found[k]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        default_signals(found);
        start(arg);
        ::_exit(127);
    }
    int status = -1;
    if (pid > 0) {
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                status = -1;
                break;
            }
        }
    }
    for (int k = 0; k < 2; ++k) ::sigaction(WAIT_IGNORED[k], &found[k], nullptr);
    return status;
}
