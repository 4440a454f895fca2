// Print jobs: the command "lpr -P PRINTER" started with fork and exec,
// reading a document through a pipe.  While a job runs SIGPIPE is ignored,
// so a command that stops reading shows up as EPIPE on a write.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

#include "ruv/ruv_image.h"

namespace {

struct PrintJob {
    bool active = false;
    int fd = -1;          // write end of the command's input
    pid_t pid = -1;
    struct sigaction old_sigpipe;
};

PrintJob job;

// The child: its input from the pipe, output and errors discarded, every
// other descriptor closed, then the command.  Reports an exec failure as
// its errno through status_fd (closed on a successful exec).
[[noreturn]] void run_child(int in_fd, int null_fd, int status_fd, char *const argv[], int max_fd) {
    dup2(in_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    if (close_range(3, status_fd - 1, 0) != 0 || close_range(status_fd + 1, ~0U, 0) != 0) {
        for (int f = 3; f < max_fd; f++)
            if (f != status_fd) close(f);
    }
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, nullptr);
    execvp(argv[0], argv);
    int e = errno;
    ssize_t n = write(status_fd, &e, sizeof e);
    (void)n;
    _exit(127);
}

void close_all(std::initializer_list<int> fds) {
    for (int f : fds)
        if (f >= 0) close(f);
}

}  // namespace

int ps_open_print_pipe(const char *printer) {
    if (job.active) return -1;
    std::string lpr = "lpr", dash_p = "-P", name = printer ? printer : "";
    char *const argv[] = {&lpr[0], &dash_p[0], &name[0], nullptr};

    struct rlimit lim;
    int max_fd = getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY &&
                         lim.rlim_cur < 65536
                     ? (int)lim.rlim_cur
                     : 65536;

    // Descriptors above 2, so that the child's dup2 onto 0, 1 and 2 never
    // overwrites one of its own sources.
    int in[2] = {-1, -1}, status[2] = {-1, -1};
    int null_fd = -1;
    int tmp[2];
    bool ok = true;
    if (pipe2(tmp, O_CLOEXEC) == 0) {
        in[0] = fcntl(tmp[0], F_DUPFD_CLOEXEC, 3);
        in[1] = fcntl(tmp[1], F_DUPFD_CLOEXEC, 3);
        close_all({tmp[0], tmp[1]});
    }
    if (pipe2(tmp, O_CLOEXEC) == 0) {
        status[0] = fcntl(tmp[0], F_DUPFD_CLOEXEC, 3);
        status[1] = fcntl(tmp[1], F_DUPFD_CLOEXEC, 3);
        close_all({tmp[0], tmp[1]});
    }
    int n = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (n >= 0) {
        null_fd = fcntl(n, F_DUPFD_CLOEXEC, 3);
        close(n);
    }
    ok = in[0] >= 0 && in[1] >= 0 && status[0] >= 0 && status[1] >= 0 && null_fd >= 0;
    if (!ok) {
        close_all({in[0], in[1], status[0], status[1], null_fd});
        return -1;
    }

    pid_t pid = fork();
    if (pid == 0) run_child(in[0], null_fd, status[1], argv, max_fd);
    close_all({in[0], status[1], null_fd});
    if (pid < 0) {
        close_all({in[1], status[0]});
        return -1;
    }

    int child_errno = 0;
    ssize_t got;
    do {
        got = read(status[0], &child_errno, sizeof child_errno);
    } while (got < 0 && errno == EINTR);
    close(status[0]);
    if (got != 0) {  // exec failed (or the status pipe broke)
        close(in[1]);
        int st;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }

    struct sigaction ign = {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, &job.old_sigpipe);
    job.active = true;
    job.fd = in[1];
    job.pid = pid;
    return in[1];
}

int ps_write_all(int fd, const void *data, size_t n) {
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (w == 0) {
            errno = EIO;
            return -1;
        }
        p += w;
        n -= (size_t)w;
    }
    return 0;
}

int ps_finish_print(int fd) {
    if (!job.active) {
        if (fd >= 0) close(fd);
        return -1;
    }
    close(job.fd);
    if (fd >= 0 && fd != job.fd) close(fd);
    int st = 0;
    pid_t r;
    do {
        r = waitpid(job.pid, &st, 0);
    } while (r < 0 && errno == EINTR);
    sigaction(SIGPIPE, &job.old_sigpipe, nullptr);
    job.active = false;
    job.fd = -1;
    job.pid = -1;
    return r > 0 && WIFEXITED(st) && WEXITSTATUS(st) == 0 ? 0 : -1;
}
