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
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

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

struct ProgramStart {
    ProgramStart() {
        kvx_clean_start();
        for (const char *name : {"KVX_RQV_DAEMON_PORT", "KVX_RQV_CLIENT_PORT"})
            if (const int port = hold_port()) ::setenv(name, std::to_string(port).c_str(), 1);
    }
} program_start;

}  // namespace
