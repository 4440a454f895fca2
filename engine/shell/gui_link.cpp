// The link to the front end.
#include "engine/shell/gui_link.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/link_lines.h"
#include "engine/shell/messages.h"
#include "engine/shell/run_settings.h"

namespace {

constexpr const char *LOCALHOST = "localhost";
// A numeric IPv4 address, so a front end on this machine has to listen on IPv4 loopback.
constexpr const char *LOOPBACK = "127.0.0.1";

struct Address {
    sockaddr_storage addr;
    socklen_t len = 0;
};

// The first address of the host; the front end's own machine is reached
// at the loopback address without asking a resolver.
bool look_up(const std::string &name, int port, Address &out) {
    const char *node = name == LOCALHOST ? LOOPBACK : name.c_str();
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(node, nullptr, &hints, &found) != 0 || !found) return false;
    // Copied out because freeaddrinfo releases the list. No service name was given to getaddrinfo,
    // so the port is still unset here and is filled in below by address family.
    std::memcpy(&out.addr, found->ai_addr, found->ai_addrlen);
    out.len = found->ai_addrlen;
    ::freeaddrinfo(found);
    uint16_t net_port = htons(static_cast<uint16_t>(port));
    if (out.addr.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in *>(&out.addr)->sin_port = net_port;
    else if (out.addr.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6 *>(&out.addr)->sin6_port = net_port;
    else
        return false;
    return true;
}

int open_socket(const Address &a) {
    // Close-on-exec keeps this descriptor out of programs the engine starts. The dup2 copies made
    // in ConnectToGUI do not carry the flag, so those programs still inherit the link as their
    // standard streams.
    int fd = ::socket(a.addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// A connect interrupted by a signal goes on by itself; wait for its end.
bool connect_to(int fd, const Address &a) {
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&a.addr), a.len) == 0) return true;
    if (errno != EINTR && errno != EINPROGRESS) return false;
    // The socket turns writable when the connect ends, whether it succeeded or failed, so SO_ERROR
    // must be read afterwards to tell which.
    pollfd p = {fd, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0)
        if (errno != EINTR) return false;
    int error = 0;
    socklen_t len = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
}

[[noreturn]] void give_up() { Terminate(EXIT_LINK_FAILURE); }

// The token line, written whole before anything else on a connection.
bool send_token(int fd, const std::string &line) {
    std::size_t done = 0;
    // send may take only part of the line, so done marks where the next call resumes. An empty
    // line sends nothing and counts as success.
    while (done < line.size()) {
        // MSG_NOSIGNAL is needed because SIGPIPE is not yet ignored during the first connection; a
        // closed peer then gives an error return instead of ending the process.
        ssize_t n = ::send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void unable_to_connect(int fd, const char *host, const char *port) {
    std::printf("Unable to connect to GUI at \"%s\" at port %s.\n", host, port);
    if (fd >= 0) ::close(fd);
    give_up();
}

}  // namespace

std::string gui_link_host(const char *host) {
    // One byte longer than the size passed to gethostname and zeroed, so even a cut name stays
    // terminated.
    char own[GUI_LINK_HOSTNAME_MAX + 1] = {0};
    if (host && ::gethostname(own, GUI_LINK_HOSTNAME_MAX) == 0 && std::strcmp(own, host) == 0) return LOCALHOST;
    return host ? host : "";
}

int gui_link_port(const char *text) {
    if (!text || !*text) return -1;
    long port = 0;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return -1;
        port = port * 10 + (*p - '0');
        // Tested after each digit, so a long text cannot overflow: "65536" is refused at its last
        // digit, while "0080" gives 80.
        if (port > 65535) return -1;
    }
    return port >= 1 ? static_cast<int>(port) : -1;
}

std::string gui_link_token_line() {
    const char *token = std::getenv(KVX_LINK_TOKEN_ENV);
    std::string line = token ? token : "";
    // Programs the engine starts (shell commands, a movie) get no key.
    ::unsetenv(KVX_LINK_TOKEN_ENV);
    // A line break inside the token would make it more than one line on the link, so such a token
    // is treated as none.
    if (line.empty() || line.find_first_of("\r\n") != std::string::npos) return "";
    return line + "\n";
}

void ConnectToGUI(const char *host, const char *port) {
    // Read once and kept for both connections, since the call removes the variable and a second
    // call would return "".
    std::string token = gui_link_token_line();
    int number = gui_link_port(port);
    Address address;
    // A bad port is looked up as 0, so an unknown host is reported before the port is refused
    // below.
    if (!look_up(gui_link_host(host), number > 0 ? number : 0, address)) {
        std::printf("Unable to look up \"%s\".  Unable to contact GUI.\n", host);
        give_up();
    }
    if (number < 0) unable_to_connect(-1, host, port);

    int out = open_socket(address);
    if (out < 0) {
        std::fputs("Unable to open socket\n", stdout);
        give_up();
    }
    if (!connect_to(out, address) || !send_token(out, token)) unable_to_connect(out, host, port);
    // Writes to a front end that has gone away must not kill the engine.
    std::signal(SIGPIPE, SIG_IGN);
    // Buffered output must leave while descriptor 1 is still the old one; otherwise it would reach
    // the front end.
    std::fflush(nullptr);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::close(out);

    // Standard output is already the first connection, so failure messages from here on go to the
    // front end.
    int in = open_socket(address);
    if (in < 0) {
        std::printf("Unable to open socket to GUI at \"%s\" at port %s.\n", host, port);
        give_up();
    }
    if (!connect_to(in, address) || !send_token(in, token)) unable_to_connect(in, host, port);
    ::dup2(in, STDIN_FILENO);
    ::close(in);
}
