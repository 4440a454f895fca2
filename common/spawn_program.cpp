// Starting the programs the engine runs; see spawn_program.h.
#include "common/spawn_program.h"

#include <csignal>

extern char **environ;

namespace {

// The signals ignored when the program started, taken before any code of
// the program's sets one (it never catches a signal it was started to
// ignore).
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
// defaults in a program started here, as the kernel leaves them at an
// exec, rather than ignored as the C library's posix_spawn leaves them.
// The set is the C library's array of words, a bit a signal.
void add_signal(sigset_t *set, int sig) {
    if (sigaddset(set, sig) == 0) return;
    unsigned long *words = reinterpret_cast<unsigned long *>(set);
    const int bits = 8 * static_cast<int>(sizeof *words);
    if ((sig - 1) / bits < static_cast<int>(sizeof(sigset_t) / sizeof *words))
        words[(sig - 1) / bits] |= 1ul << ((sig - 1) % bits);
}

// How the new process begins: every signal that was not found ignored at
// its default, none blocked.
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

int SpawnProgram(pid_t *pid, const char *path, char *const argv[], bool search,
                 const posix_spawn_file_actions_t *actions) {
    SpawnSignals spawn;
    if (spawn.error) return spawn.error;
    return search ? posix_spawnp(pid, path, actions, &spawn.attr, argv, environ)
                  : posix_spawn(pid, path, actions, &spawn.attr, argv, environ);
}
