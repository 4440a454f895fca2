// The programs the engine starts and waits for.
#include "engine/shell/child.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

extern char **environ;

namespace {

// The signals the engine ignores during the wait, as it found them.
constexpr int WAIT_IGNORED[] = {SIGINT, SIGQUIT};

// The signals ignored when the engine started, taken before any code of
// the engine's sets one (the engine never catches a signal it was started
// to ignore).
struct StartSignals {
    sigset_t ignored;
    StartSignals() {
        sigemptyset(&ignored);
        for (int sig = 1; sig < NSIG; ++sig) {
            struct sigaction found;
            if (::sigaction(sig, nullptr, &found) == 0 && found.sa_handler == SIG_IGN) sigaddset(&ignored, sig);
        }
    }
};

const StartSignals at_start;

// Adds sig to set, also one of the two signals the C library keeps for
// its threads (which sigaddset refuses): those too begin at their
// defaults in a program the engine starts, as the kernel leaves them at
// an exec, rather than ignored as the C library's posix_spawn leaves
// them.  The set is the C library's array of words, a bit a signal.
void add_signal(sigset_t *set, int sig) {
    if (sigaddset(set, sig) == 0) return;
    unsigned long *words = reinterpret_cast<unsigned long *>(set);
    const int bits = 8 * static_cast<int>(sizeof *words);
    if ((sig - 1) / bits < static_cast<int>(sizeof(sigset_t) / sizeof *words))
        words[(sig - 1) / bits] |= 1ul << ((sig - 1) % bits);
}

// How the new process begins: every signal that the engine did not find
// ignored at its default, none blocked.
struct SpawnSignals {
    posix_spawnattr_t attr;
    int error;
    SpawnSignals() {
        error = posix_spawnattr_init(&attr);
        if (error) return;
        sigset_t defaults, none;
        sigemptyset(&defaults);
        sigemptyset(&none);
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP && sigismember(&at_start.ignored, sig) != 1)
                add_signal(&defaults, sig);
        error = posix_spawnattr_setsigdefault(&attr, &defaults);
        if (!error) error = posix_spawnattr_setsigmask(&attr, &none);
        if (!error) error = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnSignals() {
        if (error == 0) posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

int RunProgramAndWait(const char *path, char *const argv[], bool search) {
    std::fflush(nullptr);
    SpawnSignals spawn;
    if (spawn.error) {
        errno = spawn.error;
        return -1;
    }
    // Ignored before the program starts, so that a Ctrl-C at any moment of
    // the run reaches the program alone.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction found[2];
    for (int k = 0; k < 2; ++k) ::sigaction(WAIT_IGNORED[k], &ignore, &found[k]);
    pid_t pid = -1;
    int error = search ? posix_spawnp(&pid, path, nullptr, &spawn.attr, argv, environ)
                       : posix_spawn(&pid, path, nullptr, &spawn.attr, argv, environ);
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
