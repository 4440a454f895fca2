// The link to the front end: a listener on 127.0.0.1 plays the front end,
// accepts the engine's two connections in their order and drives it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/link_lines.h"
#include "engine/shell/gui_link.h"
#include "engine_test_util.h"

namespace {

using kvxtest::TempDir;

constexpr int WAIT_MS = 20000;

// A front end's listening socket on the loopback address.
class Listener {
public:
    explicit Listener(int backlog = 5) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd_, backlog) != 0)
            throw std::runtime_error("listen failed");
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { close(); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    std::string port() const { return std::to_string(port_); }
    // The next connection, or -1 when none came in time.
    int accept(int ms = WAIT_MS) {
        pollfd p = {fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return -1;
        return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Reads from fd until the text holds want (or the peer closed or time ran
// out); everything read so far.
std::string read_until(int fd, const std::string &want, std::string &buffer, int ms = WAIT_MS) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (buffer.find(want) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p = {fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        buffer.append(buf, static_cast<size_t>(n));
    }
    return buffer;
}

// Takes the part of buffer up to and including want.
std::string take(std::string &buffer, const std::string &want) {
    size_t at = buffer.find(want);
    if (at == std::string::npos) return "<missing " + want + "> " + buffer;
    std::string s = buffer.substr(0, at + want.size());
    buffer.erase(0, at + want.size());
    return s;
}

void send(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// The exit status of a child, or -1 when it did not end in time.
int wait_exit(pid_t pid, int ms = WAIT_MS) {
    for (int waited = 0; waited < ms; waited += 10) {
        int st = 0;
        if (::waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// The engine started as a front end starts it, with its standard
// descriptors on /dev/null; extra holds more environment entries.
pid_t start_engine(const TempDir &dir, const std::string &host, const std::string &port,
                   const std::vector<std::string> &extra = {}) {
    std::string exe = kvxtest::engine_path();
    std::string home = "HOME=" + dir.path(), install = "VEZODURIVA=" + dir.path();
    std::vector<char *> envp = {const_cast<char *>("PATH=/usr/bin:/bin"), const_cast<char *>(home.c_str()),
                                const_cast<char *>(install.c_str())};
    for (const std::string &e : extra) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
        std::signal(SIGPIPE, SIG_DFL);  // as a front end leaves it
        char *argv[] = {const_cast<char *>(exe.c_str()), const_cast<char *>("-nowin"), const_cast<char *>("-stdio"),
                        const_cast<char *>(host.c_str()), const_cast<char *>(port.c_str()), nullptr};
        ::execve(exe.c_str(), argv, envp.data());
        ::_exit(127);
    }
    return pid;
}

class Link : public ::testing::Test {
protected:
    void SetUp() override { old_pipe_ = std::signal(SIGPIPE, SIG_IGN); }
    void TearDown() override {
        for (int fd : {out_, in_})
            if (fd >= 0) ::close(fd);
        if (pid_ > 0) wait_exit(pid_, 1000);
        std::signal(SIGPIPE, old_pipe_);
    }
    // Starts the engine and accepts its output, then its input connection.
    void connect(const std::string &host = "127.0.0.1", const std::vector<std::string> &extra = {}) {
        pid_ = start_engine(dir_, host, listener_.port(), extra);
        out_ = listener_.accept();
        in_ = listener_.accept();
        ASSERT_GE(out_, 0);
        ASSERT_GE(in_, 0);
    }
    // The engine's output up to and including want.
    std::string next(const std::string &want) {
        read_until(out_, want, got_);
        return take(got_, want);
    }
    int finish() {
        int status = wait_exit(pid_);
        pid_ = -1;
        return status;
    }
    TempDir dir_;
    Listener listener_;
    pid_t pid_ = -1;
    int out_ = -1, in_ = -1;
    std::string got_;
    void (*old_pipe_)(int) = nullptr;
};

TEST_F(Link, StatementsGoInAndOutputAndPromptsComeBack) {
    connect();
    EXPECT_EQ(next("1-> "), "1-> ");
    send(in_, "echo \"hello\"\n");
    EXPECT_EQ(next("2-> "), "hello\n2-> ");
    send(in_, "error \"bad\"; warning \"careful\"\n");
    EXPECT_EQ(next("3-> "), "Korvex Error: bad\nKorvex Warning: careful\n3-> ");
    send(in_, "quit\n");
    EXPECT_EQ(read_until(out_, "<end>", got_), "");  // the connection closes
    EXPECT_EQ(finish(), 0);
}

TEST_F(Link, TheMachinesOwnNameIsReachedAsLocalhost) {
    char host[GUI_LINK_HOSTNAME_MAX + 1] = {0};
    ASSERT_EQ(::gethostname(host, GUI_LINK_HOSTNAME_MAX), 0);
    EXPECT_EQ(gui_link_host(host), "localhost");
    EXPECT_EQ(gui_link_host("elsewhere.example"), "elsewhere.example");
    connect(host);
    EXPECT_EQ(next("1-> "), "1-> ");
    send(in_, "end\n");
    EXPECT_EQ(finish(), 0);
}

TEST_F(Link, GarbageFromTheFrontEndIsOnlyBadInput) {
    connect();
    read_until(out_, "1-> ", got_);
    got_.clear();
    std::string garbage("\x01\xff\xfe\0\0\x7f", 6);
    garbage += "\"unterminated \\\n";
    garbage += std::string(100000, 'z') + "\n";
    garbage += "((((((((({{{{{[[[[ ;;; ==== , \n";
    garbage += std::string("\0\0\0\n", 4);
    send(in_, garbage);
    send(in_, "echo \"still here\"\n");
    read_until(out_, "still here\n", got_);
    EXPECT_NE(got_.find("still here\n"), std::string::npos) << got_.substr(0, 500);
    send(in_, "quit\n");
    EXPECT_EQ(finish(), 0);
}

TEST_F(Link, ALineWithANulIsRefusedAndStillPrompted) {
    connect();
    EXPECT_EQ(next("1-> "), "1-> ");
    send(in_, std::string("echo \"a\0b\"\r\n", 12));
    EXPECT_EQ(next("1-> "), "Korvex Error: Input line holds a NUL character (input ignored).\n1-> ");
    send(in_, "echo \"c\"\r\n");
    EXPECT_EQ(next("2-> "), "c\n2-> ");
    send(in_, "quit\n");
    EXPECT_EQ(finish(), 0);
}

TEST_F(Link, AFrontEndThatGoesAwayEndsTheEngineInOrder) {
    connect();
    read_until(out_, "1-> ", got_);
    // Output to a connection the front end has closed fails; the engine
    // goes on and ends at the end of its input.
    ::close(out_);
    out_ = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 0; i < 20; ++i) {
        send(in_, "echo \"line of output that nobody reads\"\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(in_);
    in_ = -1;
    EXPECT_EQ(finish(), 0);  // not killed by SIGPIPE
}

TEST_F(Link, ARefusedConnectionEndsTheEngineWith255) {
    std::string port;
    {
        Listener gone;
        port = gone.port();
    }
    kvxtest::RunOptions o;
    o.args = {"-nowin", "-stdio", "127.0.0.1", port};
    o.cwd = dir_.path();
    o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", dir_.path()}, {"VEZODURIVA", dir_.path()}};
    kvxtest::RunResult r = kvxtest::run_engine(o);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Unable to connect to GUI at \"127.0.0.1\" at port " + port + ".\n");
    EXPECT_EQ(r.err, "");

    o.args = {"-nowin", "-stdio", "127.0.0.1", "http"};
    r = kvxtest::run_engine(o);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Unable to connect to GUI at \"127.0.0.1\" at port http.\n");
}

// Whether a connection to the loopback port is being opened and has had
// no answer yet (SYN_SENT in the kernel's table).
bool connecting_to(const std::string &port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const std::size_t colon = remote.find(':');
        if (colon != std::string::npos && state == "02" &&
            std::stoul(remote.substr(colon + 1), nullptr, 16) == std::stoul(port))
            return true;
    }
    return false;
}

// A front end that takes only one connection: the engine waits in its
// second connect, and when that is refused it says so on the first
// connection and ends with 255.
TEST_F(Link, ARefusedSecondConnectionIsReportedOnTheFirst) {
    // A queue of one: while the first connection waits in it, the second
    // connect gets no answer and tries again a second later.  That second
    // connect is waited for, however long the engine takes to get there,
    // and only then is the first taken and the listener closed.
    Listener one(0);
    pid_ = start_engine(dir_, "127.0.0.1", one.port());
    bool waiting = false;
    for (int waited = 0; !waiting && waited < WAIT_MS; waited += 10) {
        waiting = connecting_to(one.port());
        if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(waiting) << "the engine made no second connect";
    EXPECT_EQ(::waitpid(pid_, nullptr, WNOHANG), 0);  // still waiting
    out_ = one.accept();
    one.close();
    ASSERT_GE(out_, 0);
    EXPECT_EQ(next(".\n"), "Unable to connect to GUI at \"127.0.0.1\" at port " + one.port() + ".\n");
    EXPECT_EQ(finish(), 255);
}

// The descriptors ConnectToGUI leaves: 1 and 2 the first connection, 0 the
// second, all with TCP_NODELAY.
TEST_F(Link, DescriptorsAfterConnecting) {
    pid_ = ::fork();
    if (pid_ == 0) {
        ConnectToGUI("127.0.0.1", listener_.port().c_str());
        auto nodelay = [](int fd) {
            int on = 0;
            socklen_t len = sizeof on;
            return ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0 ? on : -1;
        };
        auto local_port = [](int fd) {
            sockaddr_in a = {};
            socklen_t len = sizeof a;
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
            return static_cast<int>(ntohs(a.sin_port));
        };
        std::printf("nodelay %d %d %d same %d %d\n", nodelay(0) != 0, nodelay(1) != 0, nodelay(2) != 0,
                    local_port(1) == local_port(2), local_port(0) != local_port(1));
        std::fflush(stdout);
        char c = 0;
        ssize_t n = ::read(0, &c, 1);
        std::fprintf(stderr, "read %c\n", n == 1 ? c : '?');
        ::_exit(0);
    }
    out_ = listener_.accept();
    in_ = listener_.accept();
    ASSERT_GE(out_, 0);
    ASSERT_GE(in_, 0);
    EXPECT_EQ(next("\n"), "nodelay 1 1 1 same 1 1\n");
    send(in_, "x");
    EXPECT_EQ(read_until(out_, "read x\n", got_), "read x\n");
    EXPECT_EQ(finish(), 0);
}

// With a token in its environment the engine opens each connection with
// the token line; what follows is the link as before.
TEST_F(Link, EachConnectionBeginsWithTheToken) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    ASSERT_EQ(token.size(), KVX_LINK_TOKEN_LENGTH);
    connect("127.0.0.1", {std::string(KVX_LINK_TOKEN_ENV) + "=" + token});
    EXPECT_EQ(next("1-> "), token + "\n1-> ");
    std::string from_input;
    EXPECT_EQ(read_until(in_, "\n", from_input), token + "\n");
    // The engine's own children do not inherit the key.
    send(in_, "sh \"echo [${KORVEX_LINK_TOKEN-unset}]\"\n");
    EXPECT_EQ(next("2-> "), "[unset]\n2-> ");
    send(in_, "quit\n");
    EXPECT_EQ(finish(), 0);
}

TEST(LinkToken, TakenOutOfTheEnvironmentOnce) {
    ::setenv(KVX_LINK_TOKEN_ENV, "feedbeef", 1);
    EXPECT_EQ(gui_link_token_line(), "feedbeef\n");
    EXPECT_EQ(std::getenv(KVX_LINK_TOKEN_ENV), nullptr);
    EXPECT_EQ(gui_link_token_line(), "");
    ::setenv(KVX_LINK_TOKEN_ENV, "two\nlines", 1);
    EXPECT_EQ(gui_link_token_line(), "");
}

// Under a parallel launcher only rank 0 serves: any other rank ends at once
// with status 0, neither touching the log of the rank that serves nor
// connecting.
TEST_F(Link, OnlyTheFirstRankConnects) {
    const std::string log = dir_.path() + "/%korvex.log";
    const std::string kept = "# the serving rank's log\n";
    const struct {
        const char *env;
        bool serves;
    } cases[] = {{"OMPI_COMM_WORLD_RANK=1", false}, {"PMI_RANK=3", false}, {"RMS_RANK=2", false},
                 {"OMPI_COMM_WORLD_RANK=0", true},  {"PMI_RANK=0", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.env);
        dir_.write("%korvex.log", kept);
        pid_t pid = start_engine(dir_, "127.0.0.1", listener_.port(), {c.env});
        if (!c.serves) {
            EXPECT_EQ(wait_exit(pid), 0);
            EXPECT_EQ(listener_.accept(200), -1);
            EXPECT_EQ(kvxtest::read_file(log), kept);
            continue;
        }
        pid_ = pid;
        out_ = listener_.accept();
        in_ = listener_.accept();
        ASSERT_GE(out_, 0);
        ASSERT_GE(in_, 0);
        EXPECT_EQ(next("1-> "), "1-> ");
        send(in_, "quit\n");
        EXPECT_EQ(finish(), 0);
        EXPECT_NE(kvxtest::read_file(log), kept);
        for (int *fd : {&out_, &in_}) {
            ::close(*fd);
            *fd = -1;
        }
        got_.clear();
    }
}

TEST(LinkPort, OnlyDecimalPortsInRange) {
    const struct {
        const char *text;
        int port;
    } cases[] = {{"1", 1},     {"10000", 10000}, {"65535", 65535}, {"0", -1},  {"65536", -1},
                 {"", -1},     {"12a", -1},      {"-5", -1},       {" 80", -1}, {"99999999999999999999", -1}};
    for (const auto &c : cases) EXPECT_EQ(gui_link_port(c.text), c.port) << c.text;
    EXPECT_EQ(gui_link_port(nullptr), -1);
}

}  // namespace
