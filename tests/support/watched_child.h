// A program started with its standard output on a pipe that is read as
// it comes, for tests and benchmarks that wait for what it prints.
#ifndef KVX_TESTS_SUPPORT_WATCHED_CHILD_H
#define KVX_TESTS_SUPPORT_WATCHED_CHILD_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/spawn.h"

struct KvxWatchedChild {
    pid_t pid = -1;
    int out = -1;
    std::string seen;   // all it printed so far

    explicit KvxWatchedChild(const std::vector<std::string> &argv)
    {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0)
            return;
        KvxSpawn s;
        s.argv = argv;
        s.out = p[1];
        pid = kvx_spawn(s);
        close(p[1]);
        out = p[0];
    }
    ~KvxWatchedChild()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            close(out);
    }
    KvxWatchedChild(const KvxWatchedChild &) = delete;
    KvxWatchedChild &operator=(const KvxWatchedChild &) = delete;

    // Waits until it has printed text; a minute without output ends the
    // wait on a child that hangs.
    bool wait_for(const std::string &text)
    {
        while (seen.find(text) == std::string::npos) {
            struct pollfd p = {out, POLLIN, 0};
            if (poll(&p, 1, 60000) != 1)
                return false;
            char c[4096];
            const ssize_t n = read(out, c, sizeof c);
            if (n <= 0)
                return false;
            seen.append(c, static_cast<size_t>(n));
        }
        return true;
    }
};

#endif
