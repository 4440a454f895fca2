// Print jobs: the command "lpr -P PRINTER" started as every program of the
// engine's is (common/spawn_program.h), reading a document through a pipe.
// While a job runs SIGPIPE is ignored, so a command that stops reading
// shows up as EPIPE on a write.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

#include "common/spawn_program.h"
#include "ruv/ruv_image.h"

namespace {

struct PrintJob {
    bool active = false;
    int fd = -1;          // write end of the command's input
    pid_t pid = -1;
    struct sigaction old_sigpipe;
};

PrintJob job;

void close_all(std::initializer_list<int> fds) {
    for (int f : fds)
        if (f >= 0) close(f);
}

}  // namespace

int ps_open_print_pipe(const char *printer) {
    if (job.active) return -1;
    std::string lpr = "lpr", dash_p = "-P", name = printer ? printer : "";
    char *const argv[] = {&lpr[0], &dash_p[0], &name[0], nullptr};

    // Descriptors above 2, so that the new process's dup2 onto 0, 1 and 2
    // never overwrites one of its own sources.
    int in[2] = {-1, -1};
    int null_fd = -1;
    int tmp[2];
    if (pipe2(tmp, O_CLOEXEC) == 0) {
        in[0] = fcntl(tmp[0], F_DUPFD_CLOEXEC, 3);
        in[1] = fcntl(tmp[1], F_DUPFD_CLOEXEC, 3);
        close_all({tmp[0], tmp[1]});
    }
    int n = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (n >= 0) {
        null_fd = fcntl(n, F_DUPFD_CLOEXEC, 3);
        close(n);
    }
    if (in[0] < 0 || in[1] < 0 || null_fd < 0) {
        close_all({in[0], in[1], null_fd});
        return -1;
    }

    // The command's input from the pipe, its output and errors discarded,
    // every other descriptor closed.
    posix_spawn_file_actions_t actions;
    pid_t pid = -1;
    int error = posix_spawn_file_actions_init(&actions);
    if (error == 0) {
        if (posix_spawn_file_actions_adddup2(&actions, in[0], 0) != 0 ||
            posix_spawn_file_actions_adddup2(&actions, null_fd, 1) != 0 ||
            posix_spawn_file_actions_adddup2(&actions, null_fd, 2) != 0 ||
            posix_spawn_file_actions_addclosefrom_np(&actions, 3) != 0)
            error = ENOMEM;
        if (error == 0) error = SpawnProgram(&pid, argv[0], argv, true, &actions);
        posix_spawn_file_actions_destroy(&actions);
    }
    close_all({in[0], null_fd});
    if (error != 0) {
        close(in[1]);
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
