// The engine's process and its two connections: the launcher (direct,
// mpirun or prun), the listener and the accepted pair, and the child's exit.
#ifndef KVX_GUI_ENGINE_LINK_H
#define KVX_GUI_ENGINE_LINK_H

#include <X11/Intrinsic.h>
#include <sys/types.h>
#include <string>
#include <vector>

// The first port tried and the last; a listener binds the first free one.
constexpr int ENGINE_FIRST_PORT = 10000;
constexpr int ENGINE_LAST_PORT = 32766;
// How long the launcher waits for the engine's two connections.
constexpr int ENGINE_CONNECT_TIMEOUT_MS = 60000;

enum class EngineLauncher { Direct, Mpirun, Prun };

extern pid_t engine_pid;
extern int engine_output_socket;  // accepted first: the engine's stdout/stderr
extern int engine_input_socket;   // accepted second: the engine's stdin
extern int quit_sent;

// The launcher for a processor count and partition (none: nullptr).
EngineLauncher choose_launcher(int processors, const char *partition);
// The child's argument vector; engine_args[0] is a placeholder.
std::vector<std::string> engine_child_argv(EngineLauncher launcher, const char *executable,
                                           int processors, const char *partition,
                                           const std::string &host, int port,
                                           const std::vector<std::string> &engine_args);
// "mpirun -np 2 " and the like, for the movie window's own engine runs;
// empty for a direct start.
const std::string &engine_launcher_prefix();
// The engine program started: for a direct start the path engine_program
// gave, else the executable as given to the launcher.
const std::string &engine_executable();

// A listening IPv4 socket on the first port from first to last that binds
// (loopback only or all addresses); returns the socket and sets *port, or
// -1 with errno.  The socket is close-on-exec.
int engine_listen(bool loopback_only, int first, int last, int *port);
// Accepts the engine's output and input connections (in that order) within
// timeout_ms, refusing peers that are not loopback when loopback_only.
// Watches the child-exit pipe meanwhile.  Returns 0, or -1 on timeout.
// A connection counts only once it has sent the token line (see
// common/link_lines.h); any other is closed, and waiting goes on.  No
// newcomer is refused for want of room: when too many wait, the oldest
// that has sent nothing is closed.
int engine_accept_pair(int listener, bool loopback_only, int timeout_ms);
// A fresh token for the next start (each launch makes one), and the one in
// force.
const std::string &engine_new_token();
const std::string &engine_link_token();
void engine_set_connect_timeout(int timeout_ms);

// The application context start_engine was given (for wait_engine_idle).
XtAppContext engine_link_app();

void start_engine(XtAppContext app, const char *executable, int processors,
                  const char *partition, const std::vector<std::string> &engine_args);
// The engine a direct start runs: the executable as given, unless it is a
// bare name that no directory of PATH holds and the front end's own
// directory does, which gives that one (an installation's korvex runs its
// own korvexx).
std::string engine_program(const char *executable);
void launch_engine(const char *executable, const std::vector<std::string> &engine_args);
void launch_engine_mpirun(const char *executable, int processors,
                          const std::vector<std::string> &engine_args);
void launch_engine_prun(const char *executable, int processors, const char *partition,
                        const std::vector<std::string> &engine_args);

// SIGCHLD only writes a byte to this pipe; the front end reaps children
// when it reads the pipe (engine_child_event).
int engine_child_pipe();
void engine_child_event();
[[noreturn]] void report_engine_exit(int status);

#endif
