// What every test program does before its tests run.  It starts from the
// state a test starts from (clean_start.h), and it takes ports of its own
// for the live-simulation link, in place of the fixed ports of the daemon
// (8143) and of the listener a simulation connects back to (8144): test
// runs side by side on one host (two build trees, two users) would
// otherwise meet there, a front end starting up in one run listing the
// simulations another run's stand-in daemon serves, or a stand-in failing
// to listen where another listens.
//
// Two loopback ports that no one else holds are bound here and named in
// KVX_RQV_DAEMON_PORT and KVX_RQV_CLIENT_PORT, which the programs the
// tests start inherit.  The sockets stay bound, not listening, for the
// program's life: nothing else may take the ports, a connection to them is
// refused at once while no test serves them, and a stand-in daemon or an
// engine binds them beside these sockets (SO_REUSEADDR) to serve.
//
// And it watches its own end: a program whose tests have ended but that
// does not exit (a static object's destructor, a handler run at exit, a
// thread waited for) would hold its runner until the runner's own limit
// with nothing said; two minutes after its tests ended, it says so,
// shows where its main thread is, and aborts.
#include <arpa/inet.h>
#include <execinfo.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/clean_start.h"

namespace {

// A loopback port bound here for good, or 0.
int hold_port() {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    const int on = 1;
    // The port is chosen among those no socket holds, and only then opened
    // to the sockets that serve it.
    if (::bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::getsockname(sock, reinterpret_cast<sockaddr *>(&addr), &length) != 0) {
        ::close(sock);
        return 0;
    }
    return ntohs(addr.sin_port);
}

void say(const char *text) {
    for (std::size_t left = std::strlen(text); left > 0;) {
        const ssize_t n = ::write(2, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

// In the thread that has not let the program end: its stack, then the end.
void show_stack_and_abort(int) {
    say("The thread that holds it:\n");
    void *frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), 2);
    ::signal(SIGABRT, SIG_DFL);
    ::abort();
}

// How long a program may take to exit once its tests have ended: a hang
// guard only, generous for a sanitizer's leak check on a loaded machine.
constexpr std::chrono::seconds EXIT_LIMIT{120};

class ExitWatch : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest &) override {
        // The first call loads the unwinder, which may allocate: not in
        // the signal handler, where the allocator's lock may be held.
        void *frame[1];
        ::backtrace(frame, 1);
        std::thread([main = ::pthread_self()] {
            std::this_thread::sleep_for(EXIT_LIMIT);
            say("The tests ended two minutes ago, and the program has not exited.\n");
            struct sigaction show {};
            show.sa_handler = show_stack_and_abort;
            ::sigaction(SIGABRT, &show, nullptr);
            ::pthread_kill(main, SIGABRT);
            // The main thread may hold the signal blocked.
            std::this_thread::sleep_for(std::chrono::seconds(10));
            ::signal(SIGABRT, SIG_DFL);
            ::abort();
        }).detach();
    }
};

struct ProgramStart {
    ProgramStart() {
        kvx_clean_start();
        for (const char *name : {"KVX_RQV_DAEMON_PORT", "KVX_RQV_CLIENT_PORT"})
            if (const int port = hold_port()) ::setenv(name, std::to_string(port).c_str(), 1);
        // Open MPI's mpirun, started by the tests of parallel starts, looks
        // for graphics cards through hwloc, whose "gl" part opens every X
        // display it finds on this host (:0, :1, ...): those of other tests
        // too, and when one of those servers ends while mpirun holds its
        // connection, Xlib ends mpirun with status 1.
        ::setenv("HWLOC_COMPONENTS", "-gl", 1);
        ::testing::UnitTest::GetInstance()->listeners().Append(new ExitWatch);
    }
} program_start;

}  // namespace
