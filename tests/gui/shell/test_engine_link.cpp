// The engine's process and connections, against the fake engine: the
// child's argument vectors (direct, mpirun, prun), the roles of the two
// connections, one line per prompt, and every way the engine can end.
#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/link_lines.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/engine_link.h"
#include "gui/shell/reader.h"
#include "gui/shell/send_queue.h"
#include "tests/gui/gui_test_util.h"

namespace {

using Words = std::vector<std::string>;

// The lines the engine received without the save, print and animation
// windows' options and the lighting window's lights, which go out at the
// first prompt when this process has not initialised its windows before.
Words without_window_startup(Words lines) {
    const Words startup = window_startup_lines();
    Words out;
    for (const std::string &l : lines)
        if (std::find(startup.begin(), startup.end(), l) == startup.end()) out.push_back(l);
    return out;
}
using ::testing::ExitedWithCode;

const Words engine_args = {"korvexx", "-v", "-Korvex_version", "4.1.1"};

// The child's words after the launcher's: executable, link, arguments.
Words engine_words(const Words &argv, const char *executable) {
    Words expected = {executable, "-stdio", host_name()};
    if (argv.size() < 4) return expected;
    expected.push_back(argv[3]);
    expected.insert(expected.end(), engine_args.begin() + 1, engine_args.end());
    return expected;
}

void expect_port(const Words &argv) {
    ASSERT_GE(argv.size(), 4u);
    int port = std::atoi(argv[3].c_str());
    EXPECT_GE(port, ENGINE_FIRST_PORT);
    EXPECT_LE(port, ENGINE_LAST_PORT);
    EXPECT_EQ(argv[3], std::to_string(port));
}

// Ends the front end's process with a code when a check fails inside it.
void require(bool ok, int code) {
    if (!ok) std::_Exit(code);
}

// Listening sockets this process holds.  (Probing the port from outside
// would not do: once closed, the port may serve another test's listener.)
int listening_sockets() {
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        int on = 0;
        socklen_t len = sizeof on;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &on, &len) == 0 && on) ++count;
    }
    return count;
}

void with_recording_launchers() {
    std::string path = std::string(KVX_SOURCE_DIR) + "/tests/gui/bin:" + (getenv("PATH") ? getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
}

TEST(EngineArgv, LauncherChoiceAndVectors) {
    EXPECT_EQ(choose_launcher(1, "batch"), EngineLauncher::Direct);
    EXPECT_EQ(choose_launcher(4, nullptr), EngineLauncher::Mpirun);
    EXPECT_EQ(choose_launcher(2, "batch"), EngineLauncher::Prun);
    EXPECT_EQ(engine_child_argv(EngineLauncher::Direct, "/opt/k/korvexx", 1, nullptr, "h", 10001, engine_args),
              (Words{"/opt/k/korvexx", "-stdio", "h", "10001", "-v", "-Korvex_version", "4.1.1"}));
    EXPECT_EQ(engine_child_argv(EngineLauncher::Mpirun, "korvexx", 4, nullptr, "h", 10000, {"korvexx"}),
              (Words{"mpirun", "-np", "4", "-x", "KORVEX_LINK_TOKEN", "korvexx", "-stdio", "h", "10000"}));
    EXPECT_EQ(engine_child_argv(EngineLauncher::Prun, "korvexx", 8, "batch", "h", 32766, {"korvexx", "a.brk"}),
              (Words{"prun", "-p", "batch", "-n", "8", "korvexx", "-stdio", "h", "32766", "a.brk"}));
}

TEST(EngineListen, PortSearchSkipsTakenPorts) {
    int first = 0;
    int taken = engine_listen(true, 20000, ENGINE_LAST_PORT, &first);
    ASSERT_GE(taken, 0);
    int next = 0;
    int fd = engine_listen(true, first, ENGINE_LAST_PORT, &next);
    ASSERT_GE(fd, 0);
    EXPECT_GT(next, first);
    int none = 0;
    EXPECT_EQ(engine_listen(true, first, first, &none), -1);
    EXPECT_EQ(errno, EADDRINUSE);
    close(fd);
    close(taken);
}

// A non-loopback address of this machine, or "" when it has none.
std::string outside_address() {
    ifaddrs *all = nullptr;
    std::string found;
    if (getifaddrs(&all) != 0) return found;
    for (ifaddrs *a = all; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        in_addr in = reinterpret_cast<sockaddr_in *>(a->ifa_addr)->sin_addr;
        if ((ntohl(in.s_addr) >> 24) == 127) continue;
        found = inet_ntoa(in);
        break;
    }
    freeifaddrs(all);
    return found;
}

// A connection from address; with a first line, that line is sent at once.
int connect_from(const std::string &address, int port, const std::string &first = "") {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    if (!first.empty() && write(fd, first.data(), first.size()) != static_cast<ssize_t>(first.size())) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string token_line() { return engine_link_token() + "\n"; }

// The engine's first connection became the output socket, its second the
// input socket.
void expect_roles(int out, int in) {
    EXPECT_EQ(write(out, "o", 1), 1);
    char c = 0;
    EXPECT_EQ(read(engine_output_socket, &c, 1), 1);
    EXPECT_EQ(c, 'o');
    EXPECT_EQ(write(engine_input_socket, "i", 1), 1);
    EXPECT_EQ(read(in, &c, 1), 1);
    EXPECT_EQ(c, 'i');
}

// Whether the front end has closed its end of a connection (and sent
// nothing on it).
bool closed_by_front_end(int fd) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return false;
    char c = 0;
    ssize_t n = read(fd, &c, 1);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

TEST(EngineAccept, LoopbackOnlyRefusesOtherPeersAndTimesOut) {
    std::string outside = outside_address();
    if (outside.empty()) GTEST_SKIP() << "this machine has no address besides loopback";
    int port = 0;
    int listener = engine_listen(false, 21000, ENGINE_LAST_PORT, &port);
    ASSERT_GE(listener, 0);
    engine_new_token();
    int a = connect_from(outside, port, token_line()), b = connect_from(outside, port, token_line());
    ASSERT_GE(a, 0);
    EXPECT_EQ(engine_accept_pair(listener, true, 300), -1) << "peers not on loopback are refused";
    int c = connect_from(outside, port, token_line()), d = connect_from(outside, port, token_line());
    EXPECT_EQ(engine_accept_pair(listener, false, 20000), 0) << "a parallel start takes any peer";
    for (int fd : {a, b, c, d, listener, engine_output_socket, engine_input_socket}) close(fd);
    engine_output_socket = engine_input_socket = -1;
}

TEST(EngineAccept, FirstConnectionIsTheEnginesOutput) {
    int port = 0;
    int listener = engine_listen(true, 21000, ENGINE_LAST_PORT, &port);
    ASSERT_GE(listener, 0);
    engine_new_token();
    int out = connect_from("127.0.0.1", port, token_line()), in = connect_from("127.0.0.1", port, token_line());
    ASSERT_EQ(engine_accept_pair(listener, true, 20000), 0);
    expect_roles(out, in);
    for (int fd : {out, in, listener, engine_output_socket, engine_input_socket}) close(fd);
    engine_output_socket = engine_input_socket = -1;
}

// Only connections that open with this start's token count: a squatter
// that connects first (silent, with a wrong line, with a guess cut short,
// or with the last start's token) is closed unanswered, and the engine's
// own pair is still taken, output first.
TEST(EngineAccept, OnlyConnectionsWithTheTokenAreTaken) {
    int port = 0;
    int listener = engine_listen(true, 21000, ENGINE_LAST_PORT, &port);
    ASSERT_GE(listener, 0);
    const std::string old_token = engine_new_token();
    const std::string token = engine_new_token();
    ASSERT_EQ(token.size(), KVX_LINK_TOKEN_LENGTH);
    ASSERT_NE(token, old_token);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    const std::string refused[] = {"1-> ", std::string(KVX_LINK_TOKEN_LENGTH, '0') + "\n", old_token + "\n",
                                   token.substr(0, 5), token + "x"};
    std::vector<int> squatters;
    int silent = -1, out = -1, in = -1;
    // The connections come while the front end accepts, as they would.
    std::thread peers([&] {
        for (const std::string &line : refused) squatters.push_back(connect_from("127.0.0.1", port, line));
        silent = connect_from("127.0.0.1", port);
        // The cut guess gives up and goes; the silent one stays connected.
        shutdown(squatters[3], SHUT_WR);
        out = connect_from("127.0.0.1", port, token_line());
        in = connect_from("127.0.0.1", port, token_line());
    });
    int accepted = engine_accept_pair(listener, true, 20000);
    peers.join();
    ASSERT_EQ(accepted, 0);
    for (std::size_t i = 0; i < squatters.size(); ++i)
        EXPECT_TRUE(closed_by_front_end(squatters[i])) << refused[i];
    EXPECT_TRUE(closed_by_front_end(silent)) << "closed once the engine is in";
    expect_roles(out, in);
    for (int fd : squatters) close(fd);
    for (int fd : {silent, out, in, listener, engine_output_socket, engine_input_socket}) close(fd);
    engine_output_socket = engine_input_socket = -1;
}

// Whether the listener's queue of connections not yet accepted is empty
// (waits at most ten seconds).
bool queue_drained(int listener) {
    for (int i = 0; i < 10000; ++i) {
        tcp_info info = {};
        socklen_t len = sizeof info;
        if (getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return false;
        if (info.tcpi_unacked == 0) return true;  // a listener's accept queue
        usleep(1000);
    }
    return false;
}

// Connections that another local program opens as the front end starts
// listening, more than it keeps waiting at once, some with a byte of a
// guess and the rest silent: none of them keeps the engine out.  Each is
// accepted before the next comes, as a program that waits for the front
// end would make them.
TEST(EngineAccept, WaitingConnectionsGiveWayToTheEngine) {
    int port = 0;
    int listener = engine_listen(true, 21000, ENGINE_LAST_PORT, &port);
    ASSERT_GE(listener, 0);
    engine_new_token();
    std::vector<int> squatters;
    int out = -1, in = -1;
    bool drained = true;
    std::thread peers([&] {
        for (int i = 0; i < 100; ++i) {
            squatters.push_back(connect_from("127.0.0.1", port, i < 40 ? "0" : ""));
            drained = drained && queue_drained(listener);
        }
        out = connect_from("127.0.0.1", port, token_line());
        in = connect_from("127.0.0.1", port, token_line());
    });
    int accepted = engine_accept_pair(listener, true, 20000);
    peers.join();
    EXPECT_TRUE(drained);
    ASSERT_EQ(accepted, 0) << "the engine was kept out";
    expect_roles(out, in);
    int closed = 0;
    for (int fd : squatters) closed += closed_by_front_end(fd) ? 1 : 0;
    EXPECT_EQ(closed, 100);
    for (int fd : squatters) close(fd);
    for (int fd : {out, in, listener, engine_output_socket, engine_input_socket}) close(fd);
    engine_output_socket = engine_input_socket = -1;
}

// The same through the whole start: forty silent connections opened just
// before the engine's own, and the front end still starts and serves it.
TEST(EngineLink, SilentConnectionsAheadOfTheEngineDoNotBlockTheStart) {
    FakeEngine fake("squat 40\nserve\n");
    EXPECT_EXIT(serve_front_end(fake, fake_engine_path(), 1, nullptr, engine_args,
                                [] { send_command("echo in\n"); }, [] { send_quit(); }),
                ExitedWithCode(0), "^$");
    EXPECT_EQ(without_window_startup(fake.received()), (Words{"line echo in", "line quit"}));
}

// Without the token the engine never gets in: the front end waits until
// its time limit and says so.  The fake engine would wait two minutes,
// far beyond the limit however loaded the machine: the front end ends it.
TEST(EngineLink, AnEngineWithoutTheTokenIsNotTaken) {
    FakeEngine fake("wrongtoken\nsleep 120000\n");
    EXPECT_EXIT(serve_front_end(fake, fake_engine_path(), 1, nullptr, engine_args,
                                [] { engine_set_connect_timeout(1000); }, nullptr),
                ExitedWithCode(1),
                "^The Korvex Command Line Interface \\(korvexx\\) did not connect within 1 seconds\\.\n$");
}

// A program named like the engine in the working directory is not run
// when the search path does not name the working directory.
TEST(EngineLink, EngineIsNotTakenFromTheWorkingDirectory) {
    FakeEngine fake("serve\n");
    write_file(fake.dir + "/korvexx", "#!/bin/sh\necho ran > \"$KVX_FAKE_DIR/ran\"\n");
    chmod((fake.dir + "/korvexx").c_str(), 0755);
    EXPECT_EXIT(serve_front_end(fake, "korvexx", 1, nullptr, engine_args,
                                [&] {
                                    require(chdir(fake.dir.c_str()) == 0, 3);
                                    setenv("PATH", "/usr/bin:/bin", 1);
                                },
                                nullptr),
                ExitedWithCode(1),
                "^ERROR: Unable to run korvexx\\.  Was the -x executable specified correctly\\?\n"
                "The Korvex Command Line Interface \\(korvexx\\) exited with an exit status of 255\\.\n$");
    EXPECT_TRUE(read_file(fake.dir + "/ran").empty());
}

TEST(EngineLink, DirectStartOneLinePerPromptQuitIsSilent) {
    FakeEngine fake("say started\\n\nquiet 300\nserve\n");
    EXPECT_EXIT(serve_front_end(
                    fake, fake_engine_path(), 1, "batch", engine_args,
                    [] {
                        send_command("echo 1\n");
                        send_command("winset 1;");
                        send_command("echo 2\n");
                    },
                    [] {
                        require(engine_launcher_prefix().empty(), 3);
                        require(listening_sockets() == 0, 4);
                        send_quit();
                    }),
                ExitedWithCode(0), "^$");
    Words argv = fake.argv();
    expect_port(argv);
    EXPECT_EQ(argv, engine_words(argv, fake_engine_path()));
    EXPECT_EQ(without_window_startup(fake.received()), (Words{"quiet", "line echo 1", "line winset 1;echo 2", "line quit"}));
}

TEST(EngineLink, QueueBeyondItsFirstSizeGoesOutOneLinePerPrompt) {
    FakeEngine fake("serve\n");
    Words expected;
    for (int i = 0; i < 22; ++i) expected.push_back("line echo " + std::string(1000, 'a' + i));
    EXPECT_EXIT(serve_front_end(
                    fake, fake_engine_path(), 1, nullptr, engine_args,
                    [] {
                        for (int i = 0; i < 22; ++i)
                            send_command(("echo " + std::string(1000, 'a' + i) + "\n").c_str());
                    },
                    [] {
                        require(command_queue.size == 65536, 3);
                        send_quit();
                    }),
                ExitedWithCode(0), "^$");
    expected.push_back("line quit");
    EXPECT_EQ(without_window_startup(fake.received()), expected);
}

TEST(EngineLink, MpirunStandInGetsTheExactVector) {
    FakeEngine fake("serve\n");
    EXPECT_EXIT(serve_front_end(fake, fake_engine_path(), 4, nullptr, engine_args, with_recording_launchers,
                                [] {
                                    require(engine_launcher_prefix() == "mpirun -np 4 ", 3);
                                    send_quit();
                                }),
                ExitedWithCode(0), "^$");
    Words launcher = fake.launcher();
    ASSERT_GE(launcher.size(), 6u);
    EXPECT_EQ(Words(launcher.begin(), launcher.begin() + 5), (Words{"mpirun", "-np", "4", "-x", "KORVEX_LINK_TOKEN"}));
    Words tail(launcher.begin() + 5, launcher.end());
    expect_port(tail);
    EXPECT_EQ(tail, engine_words(tail, fake_engine_path()));
    EXPECT_EQ(fake.argv(), tail);
}

TEST(EngineLink, PrunStandInGetsTheExactVector) {
    FakeEngine fake("serve\n");
    EXPECT_EXIT(serve_front_end(fake, fake_engine_path(), 2, "batch", engine_args, with_recording_launchers,
                                [] {
                                    require(engine_launcher_prefix() == "prun -p batch -n 2 ", 3);
                                    send_quit();
                                }),
                ExitedWithCode(0), "^$");
    Words launcher = fake.launcher();
    ASSERT_GE(launcher.size(), 6u);
    EXPECT_EQ(Words(launcher.begin(), launcher.begin() + 5), (Words{"prun", "-p", "batch", "-n", "2"}));
    Words tail(launcher.begin() + 5, launcher.end());
    EXPECT_EQ(tail, engine_words(tail, fake_engine_path()));
    EXPECT_EQ(fake.argv(), tail);
}

// Debian's Open MPI runs two ranks; the first connects back.
TEST(EngineLink, RealMpirunTwoRanks) {
    if (access("/usr/bin/mpirun", X_OK) != 0) GTEST_SKIP() << "mpirun is not installed";
    FakeEngine fake("serve\n");
    EXPECT_EXIT(serve_front_end(fake, fake_engine_path(), 2, nullptr, engine_args,
                                [] {
                                    setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
                                    setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
                                    setenv("OMPI_MCA_rmaps_base_oversubscribe", "1", 1);
                                    send_command("echo mpi\n");
                                },
                                [] { send_quit(); }),
                ExitedWithCode(0), "");
    Words argv = fake.argv(0);
    expect_port(argv);
    EXPECT_EQ(argv, engine_words(argv, fake_engine_path()));
    EXPECT_EQ(fake.argv(1), argv);
    EXPECT_EQ(without_window_startup(fake.received()), (Words{"line echo mpi", "line quit"}));
}

TEST(EngineLink, VersionRefusedShowsTheVersionLines) {
    FakeEngine fake(
        "stderr The CLI is unable to run due to:\\n    The GUI is version 9.9.9,\\n    while the CLI is version "
        "4.1.1.\\n\nexit 5\n");
    EXPECT_EXIT(serve_front_end(fake, fake_engine_path(), 1, nullptr, engine_args, nullptr, nullptr),
                ExitedWithCode(1),
                "^Korvex is unable to run due to:\n    The GUI is version 4\\.1\\.1,\n    while the CLI is a "
                "different version\\.\n\nPlease check that Korvex has been installed correctly\\.\n$");
}

// A front end served in a child process of its own, started at once and
// judged later, so that the cases that wait out the connection time limit
// wait side by side: its exit status and what it wrote.
struct ServedFrontEnd {
    pid_t pid = -1;
    int output = -1;  // the read end of the child's standard output and error
};

ServedFrontEnd start_served(const FakeEngine &fake, const char *executable) {
    ServedFrontEnd s;
    int p[2];
    if (pipe(p) != 0) return s;
    fflush(nullptr);
    s.pid = fork();
    if (s.pid == 0) {
        close(p[0]);
        dup2(p[1], 2);
        close(p[1]);
        serve_front_end(fake, executable, 1, nullptr, engine_args, [] { engine_set_connect_timeout(1000); }, nullptr);
        std::_Exit(97);
    }
    close(p[1]);
    s.output = p[0];
    return s;
}

// Whether the child ended with the code and wrote what the pattern (an
// extended regular expression, as EXPECT_EXIT takes) matches.
::testing::AssertionResult ended_with(ServedFrontEnd s, int code, const char *pattern) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(s.output, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buf, static_cast<std::size_t>(n));
    close(s.output);
    int status = 0;
    while (waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != code)
        return ::testing::AssertionFailure() << "status " << status << ", want exit " << code << "; wrote:\n" << text;
    if (!std::regex_search(text, std::regex(pattern, std::regex::extended)))
        return ::testing::AssertionFailure() << "wrote:\n" << text << "\nnot matching:\n" << pattern;
    return ::testing::AssertionSuccess();
}

TEST(EngineLink, EngineEndsWithoutQuit) {
    struct Case {
        const char *script;
        const char *executable;
        int code;
        const char *output;
    } cases[] = {
        {"prompt\nexit 3\n", nullptr, 1,
         "^The Korvex Command Line Interface \\(korvexx\\) exited with an exit status of 3\\.\n$"},
        {"prompt\nexit 0\n", nullptr, 0,
         "^The Korvex Command Line Interface \\(korvexx\\) exited with an exit status of 0\\.\n$"},
        // Before its first prompt, any end is a start that failed.
        {"exit 0\n", nullptr, 1,
         "^The Korvex Command Line Interface \\(korvexx\\) exited with an exit status of 0\\.\n$"},
        {"", "/nonexistent/korvexx", 1,
         "^ERROR: Unable to run korvexx\\.  Was the -x executable specified correctly\\?\n"
         "The Korvex Command Line Interface \\(korvexx\\) exited with an exit status of 255\\.\n$"},
        {"noconnect\nsleep 120000\n", nullptr, 1,
         "^The Korvex Command Line Interface \\(korvexx\\) did not connect within 1 seconds\\.\n$"},
        {"connect1\nsleep 120000\n", nullptr, 1,
         "^The Korvex Command Line Interface \\(korvexx\\) did not connect within 1 seconds\\.\n$"},
    };
    // Every case's front end runs at once, each with its own fake engine.
    std::vector<std::unique_ptr<FakeEngine>> fakes;
    std::vector<ServedFrontEnd> served;
    for (const Case &c : cases) {
        fakes.push_back(std::make_unique<FakeEngine>(c.script));
        served.push_back(start_served(*fakes.back(), c.executable ? c.executable : fake_engine_path()));
        ASSERT_GT(served.back().pid, 0);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(ended_with(served[i], cases[i].code, cases[i].output)) << cases[i].script;
}

TEST(EngineLink, KilledEngineIsReported) {
    FakeEngine fake("serve\n");
    EXPECT_EXIT(serve_front_end(fake, fake_engine_path(), 1, nullptr, engine_args, nullptr,
                                [] { kill(engine_pid, SIGKILL); }),
                ExitedWithCode(1), "^The Korvex Command Line Interface \\(korvexx\\) was ended by signal 9\\.\n$");
}

TEST(EngineLink, OtherChildrenDoNotEndTheFrontEnd) {
    FakeEngine fake("serve\n");
    EXPECT_EXIT(serve_front_end(fake, fake_engine_path(), 1, nullptr, engine_args, nullptr,
                                [] {
                                    pid_t movie = fork();
                                    if (movie == 0) std::_Exit(0);
                                    // The movie script's end is seen and passed over:
                                    // it has ended (and is left to be reaped) before
                                    // the front end looks.
                                    siginfo_t ended{};
                                    waitid(P_PID, static_cast<id_t>(movie), &ended, WEXITED | WNOWAIT);
                                    engine_child_event();
                                    send_command("echo after\n");
                                    send_quit();
                                }),
                ExitedWithCode(0), "^$");
    EXPECT_EQ(without_window_startup(fake.received()), (Words{"line echo after", "line quit"}));
}

// The real engine's lines, as it writes them without the front end,
// read by the front end's reader: prompts, errors, warnings and output.
TEST(EngineContract, RealEngineLinesThroughTheReader) {
    std::string home = make_temp_dir();
    std::string korvexx = std::string(KVX_BINARY_DIR) + "/bin/korvexx";
    write_file(home + "/input", "echo \"plain (12) text\"\nnosuchcommand\n");
    // Standard output and standard error share one connection under the
    // front end; here they share one pipe.
    ProgramResult r = run_program({"/bin/sh", "-c", "\"$0\" -nowin -v < \"$1\" 2>&1", korvexx, home + "/input"},
                                  {"HOME=" + home, "VEZODURIVA=" + home});
    remove_tree(home);
    ASSERT_EQ(r.status, 0) << r.err;
    reset_link_state();
    engine_output_received(r.out.data(), r.out.size());
    EXPECT_EQ(engine_idle, 1) << r.out;
    EXPECT_NE(gui_output_text().find("plain (12) text\n"), std::string::npos) << r.out;
    ASSERT_FALSE(gui_calls().empty()) << r.out;
    EXPECT_EQ(gui_calls()[0].rfind("show_message 0 ", 0), 0u) << gui_calls()[0];
    EXPECT_EQ(gui_output_text().find("-> "), std::string::npos) << "prompts are not output: " << gui_output_text();
}

}  // namespace
