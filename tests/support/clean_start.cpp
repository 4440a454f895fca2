#include "tests/support/clean_start.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

void kvx_clean_start()
{
    ::umask(022);
    // Mesa compiles the shaders of a picture once for the whole run, not
    // once for every engine whose home is a test's fresh folder; a run
    // that keeps Mesa from its disk cache keeps it so.
    if (!::getenv("MESA_SHADER_CACHE_DISABLE")) ::setenv("MESA_SHADER_CACHE_DIR", KVX_SHADER_CACHE, 1);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) ::signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
        const int last = kvx_last_descriptor();
        for (int fd = 3; fd <= last; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}
