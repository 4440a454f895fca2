#include "tests/support/clean_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

void kvx_clean_start()
{
    ::umask(022);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) ::signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
        struct rlimit files {};
        const int last = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                             ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20)) - 1
                             : 65535;
        for (int fd = 3; fd <= last; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}
