// The programs the engine starts and waits for.
#include "engine/shell/child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "common/spawn_program.h"

namespace {

// The signals the engine ignores during the wait, as it found them.
constexpr int WAIT_IGNORED[] = {SIGINT, SIGQUIT};

}  // namespace

int RunProgramAndWait(const char *path, char *const argv[], bool search) {
    std::fflush(nullptr);
    // Ignored before the program starts, so that a Ctrl-C at any moment of
    // the run reaches the program alone.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction found[2];
    for (int k = 0; k < 2; ++k) ::sigaction(WAIT_IGNORED[k], &ignore, &found[k]);
    pid_t pid = -1;
    int error = SpawnProgram(&pid, path, argv, search, nullptr);
    int status = -1;
    if (error == 0) {
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                error = errno;
                status = -1;
                break;
            }
        }
    }
    for (int k = 0; k < 2; ++k) ::sigaction(WAIT_IGNORED[k], &found[k], nullptr);
    if (status == -1) errno = error;
    return status;
}
