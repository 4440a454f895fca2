// The engine's process and its two connections: the launcher, the
// listening socket, the accepted pair, and the engine's end.
#include "gui/shell/engine_link.h"

#include "gui/controls/movie_window.h"
#include "gui/shell/korvex.h"
#include "gui/shell/reader.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

pid_t engine_pid = -1;
int engine_output_socket = -1;
int engine_input_socket = -1;
int quit_sent = 0;

namespace {

constexpr int BACKLOG = 5;
constexpr int HOST_NAME_SIZE = 256;

int child_pipe[2] = {-1, -1};
int connect_timeout_ms = ENGINE_CONNECT_TIMEOUT_MS;
XtAppContext link_app = nullptr;
std::string launcher_prefix;
std::string executable_path;

// SIGCHLD only notes the event; the front end reaps and reports from its
// own loop.  write() is async-signal-safe; errno is kept for the code the
// signal interrupted.
void engine_exit_handler(int) {
    int saved = errno;
    char byte = 0;
    ssize_t ignored = ::write(child_pipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

void install_child_handler() {
    if (child_pipe[0] >= 0) return;
    if (::pipe2(child_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::printf("Couldn't open a pipe, errno = %d\n", errno);
        std::exit(1);
    }
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = engine_exit_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &sa, nullptr);
}

bool loopback_peer(const sockaddr_storage &peer) {
    if (peer.ss_family == AF_INET) {
        const sockaddr_in *in = reinterpret_cast<const sockaddr_in *>(&peer);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (peer.ss_family == AF_INET6) {
        const sockaddr_in6 *in6 = reinterpret_cast<const sockaddr_in6 *>(&peer);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
        return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

long now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

void drain_child_pipe() {
    char bytes[64];
    while (::read(child_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

void child_input_cb(XtPointer, int *, XtInputId *) { engine_child_event(); }

void output_input_cb(XtPointer, int *, XtInputId *id) {
    // At the end of the stream the socket stays readable: stop watching
    // it; the engine's end arrives through SIGCHLD.
    if (read_engine_output() <= 0) XtRemoveInput(*id);
}

// The child: close every inherited descriptor but the standard three,
// restore the signal dispositions the front end changed, and run the
// program named by the vector's first word.
[[noreturn]] void exec_child(EngineLauncher launcher, const std::vector<std::string> &argv) {
    ::closefrom(3);
    signal(SIGCHLD, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::vector<char *> words;
    for (const std::string &w : argv) words.push_back(const_cast<char *>(w.c_str()));
    words.push_back(nullptr);
    // The engine is run by its path or through the inherited search path,
    // never from the working directory by accident.
    ::execvp(words[0], words.data());
    if (launcher == EngineLauncher::Direct)
        std::fputs("ERROR: Unable to run korvexx.  Was the -x executable specified correctly?\n", stderr);
    ::_exit(255);
}

void launch(EngineLauncher launcher, const char *executable, int processors, const char *partition,
            const std::vector<std::string> &engine_args) {
    bool loopback_only = launcher == EngineLauncher::Direct;
    int port = 0;
    int listener = engine_listen(loopback_only, ENGINE_FIRST_PORT, ENGINE_LAST_PORT, &port);
    if (listener < 0) {
        if (errno == EADDRINUSE)
            std::printf("Unable to find an unused port\n");
        else
            std::printf("Couldn't open a socket, errno = %d\n", errno);
        std::exit(1);
    }
    char host[HOST_NAME_SIZE + 1] = {0};
    if (::gethostname(host, HOST_NAME_SIZE) != 0) {
        std::printf("Unable to get local host name\n");
        std::exit(1);
    }
    install_child_handler();
    std::vector<std::string> argv =
        engine_child_argv(launcher, executable, processors, partition, host, port, engine_args);
    launcher_prefix.clear();
    if (launcher != EngineLauncher::Direct) {
        for (const std::string &w : argv) {
            if (w == executable) break;
            launcher_prefix += w + " ";
        }
        movieSetLauncher(launcher_prefix.c_str());
    }
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        std::printf("Couldn't execute korvexx (fork() failed).\n");
        std::exit(1);
    }
    if (pid == 0) exec_child(launcher, argv);
    engine_pid = pid;
    if (engine_accept_pair(listener, loopback_only, connect_timeout_ms) != 0) {
        std::printf("The Korvex Command Line Interface (korvexx) did not connect within %d seconds.\n",
                    connect_timeout_ms / 1000);
        ::kill(engine_pid, SIGTERM);
        std::exit(1);
    }
    ::close(listener);
}

}  // namespace

EngineLauncher choose_launcher(int processors, const char *partition) {
    if (processors == 1) return EngineLauncher::Direct;
    return partition ? EngineLauncher::Prun : EngineLauncher::Mpirun;
}

std::vector<std::string> engine_child_argv(EngineLauncher launcher, const char *executable, int processors,
                                           const char *partition, const std::string &host, int port,
                                           const std::vector<std::string> &engine_args) {
    std::vector<std::string> argv;
    std::string count = std::to_string(processors);
    if (launcher == EngineLauncher::Mpirun) argv = {"mpirun", "-np", count};
    if (launcher == EngineLauncher::Prun) argv = {"prun", "-p", partition ? partition : "", "-n", count};
    argv.insert(argv.end(), {executable, "-stdio", host, std::to_string(port)});
    if (!engine_args.empty()) argv.insert(argv.end(), engine_args.begin() + 1, engine_args.end());
    return argv;
}

const std::string &engine_launcher_prefix() { return launcher_prefix; }
const std::string &engine_executable() { return executable_path; }

int engine_listen(bool loopback_only, int first, int last, int *port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    for (int p = first; p <= last; ++p) {
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a;
        std::memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(p));
        a.sin_addr.s_addr = htonl(loopback_only ? INADDR_LOOPBACK : INADDR_ANY);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            if (::listen(fd, BACKLOG) != 0) {
                int saved = errno;
                ::close(fd);
                errno = saved;
                return -1;
            }
            *port = p;
            return fd;
        }
        if (errno != EADDRINUSE && errno != EACCES) {
            int saved = errno;
            ::close(fd);
            errno = saved;
            return -1;
        }
    }
    ::close(fd);
    errno = EADDRINUSE;
    return -1;
}

int engine_accept_pair(int listener, bool loopback_only, int timeout_ms) {
    int accepted[2] = {-1, -1};
    int count = 0;
    long deadline = now_ms() + timeout_ms;
    while (count < 2) {
        long left = deadline - now_ms();
        if (left <= 0) break;
        pollfd p[2] = {{listener, POLLIN, 0}, {child_pipe[0], POLLIN, 0}};
        int n = ::poll(p, child_pipe[0] >= 0 ? 2 : 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        // Connections waiting are taken first: an engine that connected,
        // wrote and ended has its last words read before its end is
        // reported.
        if (!(p[0].revents & POLLIN)) {
            if (child_pipe[0] >= 0 && (p[1].revents & POLLIN)) engine_child_event();
            continue;
        }
        sockaddr_storage peer;
        socklen_t len = sizeof peer;
        int fd = ::accept4(listener, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) continue;
        if (loopback_only && !loopback_peer(peer)) {
            ::close(fd);
            continue;
        }
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        accepted[count++] = fd;
        if (count == 1) engine_output_socket = fd;
    }
    if (count < 2) {
        for (int fd : accepted)
            if (fd >= 0) ::close(fd);
        engine_output_socket = -1;
        return -1;
    }
    engine_output_socket = accepted[0];
    engine_input_socket = accepted[1];
    return 0;
}

void engine_set_connect_timeout(int timeout_ms) { connect_timeout_ms = timeout_ms; }

int engine_child_pipe() { return child_pipe[0]; }

void engine_child_event() {
    drain_child_pipe();
    for (;;) {
        int status = 0;
        pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid < 0 && errno == EINTR) continue;
        if (pid <= 0) return;
        if (pid == engine_pid) {
            // What the engine wrote before it ended (its version lines,
            // a last error) is shown before its end is reported.
            for (int i = 0; i < 1000 && engine_output_socket >= 0; ++i) {
                pollfd p = {engine_output_socket, POLLIN, 0};
                if (::poll(&p, 1, 0) <= 0 || read_engine_output() <= 0) break;
            }
            report_engine_exit(status);
        }
    }
}

void report_engine_exit(int status) {
    if (quit_sent) std::exit(0);
    int code = 1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 5) {
        std::printf("Korvex is unable to run due to:\n");
        std::printf("    The GUI is version %s,\n", KORVEX_VERSION);
        std::printf("    while the CLI is a different version.\n");
        std::printf("\n");
        std::printf("Please check that Korvex has been installed correctly.\n");
    } else if (WIFEXITED(status)) {
        std::printf("The Korvex Command Line Interface (korvexx) exited with an exit status of %d.\n",
                    WEXITSTATUS(status));
        // An engine that ended in order by a command of its own ends the
        // front end in order too.
        if (WEXITSTATUS(status) == 0) code = 0;
    } else if (WIFSIGNALED(status)) {
        std::printf("The Korvex Command Line Interface (korvexx) was ended by signal %d.\n", WTERMSIG(status));
    }
    std::fflush(stdout);
    std::exit(code);
}

void launch_engine(const char *executable, const std::vector<std::string> &engine_args) {
    launch(EngineLauncher::Direct, executable, 1, nullptr, engine_args);
}

void launch_engine_mpirun(const char *executable, int processors, const std::vector<std::string> &engine_args) {
    launch(EngineLauncher::Mpirun, executable, processors, nullptr, engine_args);
}

void launch_engine_prun(const char *executable, int processors, const char *partition,
                        const std::vector<std::string> &engine_args) {
    launch(EngineLauncher::Prun, executable, processors, partition, engine_args);
}

void start_engine(XtAppContext app, const char *executable, int processors, const char *partition,
                  const std::vector<std::string> &engine_args) {
    init_symbol_table();
    // A write to an engine that has gone away must not end the front end:
    // the engine's end is reported through SIGCHLD.
    signal(SIGPIPE, SIG_IGN);
    switch (choose_launcher(processors, partition)) {
    case EngineLauncher::Direct: launch_engine(executable, engine_args); break;
    case EngineLauncher::Mpirun: launch_engine_mpirun(executable, processors, engine_args); break;
    case EngineLauncher::Prun: launch_engine_prun(executable, processors, partition, engine_args); break;
    }
    bool open = true;
    while (!first_prompt_seen) {
        pollfd p[2] = {{child_pipe[0], POLLIN, 0}, {engine_output_socket, POLLIN, 0}};
        int n = ::poll(p, open ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (p[0].revents & POLLIN) engine_child_event();
        if (open && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) open = read_engine_output() > 0;
    }
    link_app = app;
    if (app) {
        if (open) XtAppAddInput(app, engine_output_socket, reinterpret_cast<XtPointer>(XtInputReadMask),
                                output_input_cb, nullptr);
        XtAppAddInput(app, child_pipe[0], reinterpret_cast<XtPointer>(XtInputReadMask), child_input_cb, nullptr);
    }
    executable_path = executable;
    movieSetEngine(executable);
}

XtAppContext engine_link_app() { return link_app; }
