// The engine's process and its two connections: the launcher, the
// listening socket, the accepted pair, and the engine's end.
#include "gui/shell/engine_link.h"

#include "gui/controls/movie_window.h"
#include "gui/shell/korvex.h"
#include "gui/shell/reader.h"
#include "common/install_dir.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/link_lines.h"

extern char **environ;

pid_t engine_pid = -1;
int engine_output_socket = -1;
int engine_input_socket = -1;
int quit_sent = 0;

namespace {

// Room for a burst of connections: one that overflows the queue is taken
// a second or more later, and the engine's two could come in the wrong
// order behind it.
constexpr int BACKLOG = 64;
constexpr int HOST_NAME_SIZE = 256;
// Connections waiting to show the token, and how long each may take.  A
// newcomer is never refused for want of room: the oldest waiting
// connection that has sent nothing gives way (the engine writes its token
// as soon as it is connected), so that connections opened ahead of the
// engine's cannot keep it out.
constexpr std::size_t MAX_CANDIDATES = 32;
constexpr long CANDIDATE_TIMEOUT_MS = 10000;

int child_pipe[2] = {-1, -1};
int connect_timeout_ms = ENGINE_CONNECT_TIMEOUT_MS;
XtAppContext link_app = nullptr;
std::string launcher_prefix;
std::string executable_path;
std::string link_token;

// A connection that has not yet shown the token.
struct Candidate {
    int fd;
    long deadline;
    std::string got;
};

// Compares whole lines in a time that does not depend on where they differ.
bool same_line(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Reads what a candidate has sent, never past the token line, and judges
// only the whole line (a byte-wise verdict would tell a guesser how far
// it got).  1: the token; -1: refused (another line, closed, error); 0:
// more to come.
int read_candidate(Candidate &c) {
    const std::string want = link_token + "\n";
    char buffer[64];
    std::size_t room = want.size() - c.got.size();
    ssize_t n = ::recv(c.fd, buffer, room < sizeof buffer ? room : sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (n <= 0) return -1;
    c.got.append(buffer, static_cast<std::size_t>(n));
    if (c.got.size() < want.size()) return 0;
    return same_line(c.got, want) ? 1 : -1;
}

// The child's environment: this process's, with the token in place of any
// inherited one.
std::vector<std::string> child_environment() {
    std::vector<std::string> env;
    const std::string key = std::string(KVX_LINK_TOKEN_ENV) + "=";
    for (char **e = environ; e && *e; ++e)
        if (std::strncmp(*e, key.c_str(), key.size()) != 0) env.push_back(*e);
    env.push_back(key + link_token);
    return env;
}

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
[[noreturn]] void exec_child(EngineLauncher launcher, const std::vector<std::string> &argv,
                             const std::vector<std::string> &env) {
    ::closefrom(3);
    signal(SIGCHLD, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::vector<char *> words;
    for (const std::string &w : argv) words.push_back(const_cast<char *>(w.c_str()));
    words.push_back(nullptr);
    std::vector<char *> environment;
    for (const std::string &e : env) environment.push_back(const_cast<char *>(e.c_str()));
    environment.push_back(nullptr);
    // The engine is run by its path or through the inherited search path,
    // never from the working directory by accident.
    ::execvpe(words[0], words.data(), environment.data());
    if (launcher == EngineLauncher::Direct)
        std::fputs("ERROR: Unable to run korvexx.  Was the -x executable specified correctly?\n", stderr);
    ::_exit(255);
}

// Whether a directory of PATH holds the program (empty entries, which
// would mean the working directory, are passed over).
bool on_path(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string engine_program(const char *executable) {
    std::string name = executable ? executable : "";
    if (name.empty() || name.find('/') != std::string::npos || on_path(name)) return name;
    std::string own = kvx_own_program_dir() + "/" + name;
    return ::access(own.c_str(), X_OK) == 0 ? own : name;
}

namespace {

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
    engine_new_token();
    std::vector<std::string> argv =
        engine_child_argv(launcher, executable, processors, partition, host, port, engine_args);
    std::vector<std::string> env = child_environment();
    launcher_prefix.clear();
    if (launcher != EngineLauncher::Direct) {
        // The movie's own engine runs connect to no front end: no token.
        for (std::size_t i = 0; i < argv.size() && argv[i] != executable; ++i) {
            if (argv[i] == "-x" && i + 1 < argv.size() && argv[i + 1] == KVX_LINK_TOKEN_ENV) {
                ++i;
                continue;
            }
            launcher_prefix += argv[i] + " ";
        }
        movieSetLauncher(launcher_prefix.c_str());
    }
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        std::printf("Couldn't execute korvexx (fork() failed).\n");
        std::exit(1);
    }
    if (pid == 0) exec_child(launcher, argv, env);
    engine_pid = pid;
    executable_path = executable;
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
    // mpirun hands the token on to ranks it starts on other hosts.
    if (launcher == EngineLauncher::Mpirun) argv = {"mpirun", "-np", count, "-x", KVX_LINK_TOKEN_ENV};
    if (launcher == EngineLauncher::Prun) argv = {"prun", "-p", partition ? partition : "", "-n", count};
    argv.insert(argv.end(), {executable, "-stdio", host, std::to_string(port)});
    if (!engine_args.empty()) argv.insert(argv.end(), engine_args.begin() + 1, engine_args.end());
    return argv;
}

const std::string &engine_launcher_prefix() { return launcher_prefix; }
const std::string &engine_executable() { return executable_path; }

int engine_listen(bool loopback_only, int first, int last, int *port) {
    for (int p = first; p <= last; ++p) {
        // A socket for each port tried: one that bound a port cannot be
        // bound to another.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a;
        std::memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(p));
        a.sin_addr.s_addr = htonl(loopback_only ? INADDR_LOOPBACK : INADDR_ANY);
        // Another front end starting at the same moment may bind the same
        // port beside this one (neither listens yet) and listen first: the
        // port is then taken, as one that does not bind.
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd, BACKLOG) == 0) {
            *port = p;
            return fd;
        }
        int saved = errno;
        ::close(fd);
        if (saved != EADDRINUSE && saved != EACCES) {
            errno = saved;
            return -1;
        }
    }
    errno = EADDRINUSE;
    return -1;
}

namespace {

// The connections accepted so far and those still to show the token.
struct AcceptState {
    int accepted[2] = {-1, -1};
    int count = 0;
    std::vector<Candidate> candidates;  // in the order they came
};

// Takes in what candidate i has sent.  True when it has left the list:
// taken as the engine's next connection, or refused and closed.
bool serve_candidate(AcceptState &s, std::size_t i) {
    int verdict = read_candidate(s.candidates[i]);
    if (verdict == 0) return false;
    int fd = s.candidates[i].fd;
    s.candidates.erase(s.candidates.begin() + static_cast<long>(i));
    if (verdict < 0) {
        ::close(fd);
        return true;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    s.accepted[s.count++] = fd;
    if (s.count == 1) engine_output_socket = fd;
    return true;
}

// Makes room for a newcomer in a full list.  What every candidate has
// sent is taken in first, so that a token already on its way is not lost;
// then the oldest that has sent nothing goes, or, when each has sent part
// of a line, the oldest.
void make_room(AcceptState &s) {
    for (std::size_t i = 0; i < s.candidates.size() && s.count < 2;)
        if (!serve_candidate(s, i)) ++i;
    if (s.candidates.size() < MAX_CANDIDATES) return;
    std::size_t victim = 0;
    for (std::size_t i = 0; i < s.candidates.size(); ++i)
        if (s.candidates[i].got.empty()) {
            victim = i;
            break;
        }
    ::close(s.candidates[victim].fd);
    s.candidates.erase(s.candidates.begin() + static_cast<long>(victim));
}

}  // namespace

int engine_accept_pair(int listener, bool loopback_only, int timeout_ms) {
    AcceptState s;
    std::vector<Candidate> &candidates = s.candidates;
    int &count = s.count;
    long deadline = now_ms() + timeout_ms;
    while (count < 2) {
        long now = now_ms();
        long left = deadline - now;
        if (left <= 0) break;
        // A connection that has not shown the token in time is dropped.
        for (std::size_t i = 0; i < candidates.size();) {
            if (candidates[i].deadline > now) {
                left = std::min(left, candidates[i].deadline - now);
                ++i;
                continue;
            }
            ::close(candidates[i].fd);
            candidates.erase(candidates.begin() + static_cast<long>(i));
        }
        std::vector<pollfd> p = {{listener, POLLIN, 0}, {child_pipe[0], POLLIN, 0}};
        for (const Candidate &c : candidates) p.push_back({c.fd, POLLIN, 0});
        int n = ::poll(p.data(), p.size(), static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        // Connections are served before the child's end: an engine that
        // connected, wrote and ended has its last words read before its
        // end is reported.  Candidates are judged in the order they came.
        bool busy = false;
        for (std::size_t i = 0; i < candidates.size() && count < 2;) {
            if (!(p[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) {
                ++i;
                continue;
            }
            busy = true;
            if (serve_candidate(s, i))
                p.erase(p.begin() + static_cast<long>(i) + 2);
            else
                ++i;
        }
        if (count < 2 && (p[0].revents & POLLIN)) {
            busy = true;
            sockaddr_storage peer;
            socklen_t len = sizeof peer;
            int fd = ::accept4(listener, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);
            if (fd >= 0 && loopback_only && !loopback_peer(peer)) {
                ::close(fd);
            } else if (fd >= 0) {
                if (candidates.size() >= MAX_CANDIDATES) make_room(s);
                if (count < 2)
                    candidates.push_back({fd, now_ms() + CANDIDATE_TIMEOUT_MS, std::string()});
                else
                    ::close(fd);
            }
        }
        if (!busy && child_pipe[0] >= 0 && (p[1].revents & POLLIN)) engine_child_event();
    }
    for (const Candidate &c : candidates) ::close(c.fd);
    if (count < 2) {
        for (int fd : s.accepted)
            if (fd >= 0) ::close(fd);
        engine_output_socket = -1;
        return -1;
    }
    engine_output_socket = s.accepted[0];
    engine_input_socket = s.accepted[1];
    return 0;
}

const std::string &engine_new_token() {
    unsigned char bytes[KVX_LINK_TOKEN_LENGTH / 2];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::printf("Couldn't make the engine link's key, errno = %d\n", errno);
            std::exit(1);
        }
        got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    link_token.clear();
    for (unsigned char b : bytes) {
        link_token += digits[b >> 4];
        link_token += digits[b & 15];
    }
    return link_token;
}

const std::string &engine_link_token() { return link_token; }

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
        // front end in order too; one that ended before its first prompt
        // is a start that failed, whatever its status.
        if (WEXITSTATUS(status) == 0 && first_prompt_seen) code = 0;
    } else if (WIFSIGNALED(status)) {
        std::printf("The Korvex Command Line Interface (korvexx) was ended by signal %d.\n", WTERMSIG(status));
    }
    std::fflush(stdout);
    std::exit(code);
}

void launch_engine(const char *executable, const std::vector<std::string> &engine_args) {
    std::string program = engine_program(executable);
    launch(EngineLauncher::Direct, program.c_str(), 1, nullptr, engine_args);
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
    // The movie runs the engine that was started, by the same path: a
    // bare name that PATH does not give would not be found again.
    movieSetEngine(executable_path.c_str());
}

XtAppContext engine_link_app() { return link_app; }
