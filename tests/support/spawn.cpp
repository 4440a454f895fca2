#include "tests/support/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "tests/support/clean_start.h"

extern char **environ;

namespace {

// The length of the NAME= part of a NAME=VALUE setting (all of it without '=').
size_t name_length(const char *setting)
{
    const char *eq = std::strchr(setting, '=');
    return eq ? static_cast<size_t>(eq - setting) + 1 : std::strlen(setting);
}

// In the child: fd becomes target (/dev/null for KVX_SPAWN_NULL).
void place(int fd, int target)
{
    if (fd == KVX_SPAWN_KEEP) return;
    if (fd == KVX_SPAWN_NULL) {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0) _exit(127);
        fd = null;
    }
    if (fd != target) dup2(fd, target);
}

// In the child: the signal's default action, by the kernel's own call,
// which also sets the two signals the C library keeps for its threads and
// refuses to set (a parent may have left them ignored).
void default_action(int sig)
{
    struct {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        unsigned long mask;
    } action = {SIG_DFL, 0, nullptr, 0};
    syscall(SYS_rt_sigaction, sig, &action, nullptr, sizeof action.mask);
}

}  // namespace

pid_t kvx_spawn(const KvxSpawn &s)
{
    if (s.argv.empty()) return -1;
    // Everything the child needs is made before the fork: between fork and
    // exec a child of a threaded process may only make system calls.
    std::vector<char *> argv;
    for (const std::string &a : s.argv) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    if (!s.env_only)
        for (char **e = environ; *e; ++e) {
            bool replaced = false;
            for (const std::string &set : s.env)
                replaced |= std::strncmp(*e, set.c_str(), name_length(set.c_str())) == 0 &&
                            name_length(*e) == name_length(set.c_str());
            if (!replaced) envp.push_back(*e);
        }
    for (const std::string &set : s.env) envp.push_back(const_cast<char *>(set.c_str()));
    envp.push_back(nullptr);

    // The highest descriptor the child may hold, for kernels without
    // close_range.
    const int last_fd = kvx_last_descriptor();

    const pid_t pid = fork();
    if (pid != 0) return pid;
    place(s.in, 0);
    place(s.out, 1);
    place(s.err, 2);
    if (!s.dir.empty() && chdir(s.dir.c_str()) != 0) _exit(126);
    for (int fd : s.close_fds) close(fd);
    // The child starts as from a fresh login, whatever this process was
    // given by the shell or the test runner that started it: only the
    // three standard descriptors (the test runner keeps its log open, a
    // shell may hold deleted files), every signal at its default and none
    // blocked.
    if (close_range(3, ~0u, 0) != 0)
        for (int fd = 3; fd <= last_fd; ++fd) close(fd);
    for (int sig = 1; sig < NSIG; ++sig) default_action(sig);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}
