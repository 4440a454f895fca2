// The RQV wire: sockets with time limits, XDR record streams over them, the
// message codecs, one exchange, and one object query.

#include "brek/rqv.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

// Opens TCP connections in either direction, lays an XDR record stream over each and passes typed
// messages through it. A connection starts in rqv_connect_service, or in server_listen followed by
// server_accept; make_stream then ties the socket to read_socket and write_socket, which the
// stream calls to fill and drain its buffers. A query runs from rqv_request_object through
// rqv_exchange, after which the caller's decoder reads the object out of the same record as the
// reply. Since XDR calls report only success or failure, rqv_timed_out carries the news of an
// expired wait up to the code that chooses rqv_errno.
rqv_conn rqv_sockets[RQV_NSLOTS];
int rqv_errno = 0;
// Used when KVX_RQV_LISTEN is unset or empty; the loopback default admits only connections from
// the same host.
char rqv_listen_address[64] = "127.0.0.1";
// Bounds a connect, the wait in server_accept and each single wait for room to send, not an
// exchange as a whole.
int rqv_timeout_ms = 10000;
int rqv_silence_ms = 60000;
bool rqv_timed_out = false;
rqv_refusal rqv_refused;

namespace {

// Returns -1 so that a caller can record the code and fail in one statement. Success does not
// clear rqv_errno, so it has a meaning only after a failure.
int fail(int code)
{
    rqv_errno = code;
    return -1;
}

// The port of "rqvd" or "rqvc": the environment's KVX_RQV_DAEMON_PORT or
// KVX_RQV_CLIENT_PORT where it holds a port number (users who share a
// host each with a daemon of their own), else the services database's,
// else the fixed one.
int service_port(const char *service, int fallback)
{
    const char *setting = getenv(std::strcmp(service, "rqvd") == 0 ? "KVX_RQV_DAEMON_PORT" : "KVX_RQV_CLIENT_PORT");
    if (setting && *setting) {
        char *end = nullptr;
        // strtol reports overflow only through errno, hence the reset. The whole string must be a
        // number in range: 7000 is taken, while 7000x, 0 and 70000 fall through to the services
        // database.
        errno = 0;
        long port = std::strtol(setting, &end, 10);
        if (errno == 0 && *end == '\0' && port > 0 && port <= 65535)
            return static_cast<int>(port);
    }
    struct servent *s = getservbyname(service, "tcp");
    return s ? ntohs(static_cast<uint16_t>(s->s_port)) : fallback;
}

// Read from the steady clock, so that setting the system time neither shortens nor stretches a
// wait.
long long now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits until the socket is ready for `events`, at most limit_ms in all
// (a signal does not start the wait again); false on timeout or error.
bool wait_for(int sock, short events, int limit_ms)
{
    struct pollfd p = {sock, events, 0};
    // The deadline is fixed once: with a limit of 10000 and a signal after 3000 ms, the next poll
    // gets about 7000.
    long long deadline = now_ms() + limit_ms;
    for (;;) {
        // A negative timeout would make poll wait without end, so a deadline already past becomes
        // 0, a mere look.
        long long wait = std::max(0LL, deadline - now_ms());
        int n = poll(&p, 1, static_cast<int>(wait));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            rqv_timed_out = true;
        // A hang-up or error counts as ready, because the call that follows on the socket then
        // returns at once with the real outcome.
        return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

// Each read waits for the peer's next bytes at most rqv_silence_ms: an
// answer that keeps arriving is taken however long it takes as a whole.
int read_socket(void *handle, void *buf, int len)
{
    rqv_conn *conn = static_cast<rqv_conn *>(handle);
    if (!wait_for(conn->sock, POLLIN, rqv_silence_ms))
        return -1;
    for (;;) {
        ssize_t n = read(conn->sock, buf, static_cast<size_t>(len));
        if (n < 0 && errno == EINTR)
            continue;
        // The record stream takes only -1 as failure; given 0 it would ask for more bytes again
        // and again.
        return n > 0 ? static_cast<int>(n) : -1;  // end of stream is a failure here
    }
}

// Sends the whole buffer in as many pieces as the socket takes, with a fresh time limit for each
// wait. The stream treats a result other than len as a failed write, so the answer is len or -1.
int write_socket(void *handle, void *buf, int len)
{
    int sock = static_cast<rqv_conn *>(handle)->sock;
    const char *p = static_cast<const char *>(buf);
    int left = len;
    while (left > 0) {
        if (!wait_for(sock, POLLOUT, rqv_timeout_ms))
            return -1;
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE
        // and by default end the process.
        ssize_t n = send(sock, p, static_cast<size_t>(left), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        p += n;
        left -= static_cast<int>(n);
    }
    return len;
}

// The stream keeps conn as its handle, so conn must stay at the same address until it is closed,
// and must hold no live stream on entry. The generation rises with each new stream and survives
// closing, which tells a reused slot from its earlier connection.
void make_stream(rqv_conn *conn, int sock)
{
    conn->sock = sock;
    xdrrec_create(&conn->xdrs, 0, 0, conn, read_socket, write_socket);
    conn->xdrs.x_op = XDR_ENCODE;
    conn->stream = true;
    conn->generation++;
}

// Connects with the time limit.
bool connect_timed(int sock, const sockaddr_in &addr)
{
    // Non-blocking only for the connect, so that wait_for and not the kernel sets the limit. On
    // failure the flags stay changed, as the caller closes the socket.
    int flags = fcntl(sock, F_GETFL, 0);
    fcntl(sock, F_SETFL, flags | O_NONBLOCK);
    int rc = connect(sock, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    if (rc != 0 && errno != EINPROGRESS)
        return false;
    if (rc != 0) {
        if (!wait_for(sock, POLLOUT, rqv_timeout_ms))
            return false;
        // A refused connection also makes the socket writable; SO_ERROR tells whether the connect
        // succeeded.
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
            return false;
    }
    fcntl(sock, F_SETFL, flags);
    return true;
}

// XDR widens each char to four bytes, so a text takes 4 * RQV_TEXT bytes on the wire whatever its
// length.
bool_t xdr_text_chars(XDR *xdrs, char *text)
{
    return xdr_vector(xdrs, text, RQV_TEXT, sizeof(char), reinterpret_cast<xdrproc_t>(xdr_char));
}

}  // namespace

int rqvd_connect(const char *host, rqv_conn *conn)
{
    return rqv_connect_service(host, "rqvd", RQV_DAEMON_PORT, conn);
}

// Returns the socket, or -1 with RQV_E_CONNECT, in which case conn is untouched. Only the first
// IPv4 address of the host is tried.
int rqv_connect_service(const char *host, const char *service, int fallback_port, rqv_conn *conn)
{
    if (!host || !host[0])
        return fail(RQV_E_CONNECT);
    struct hostent *h = gethostbyname(host);
    if (!h || h->h_addrtype != AF_INET || !h->h_addr_list[0])
        return fail(RQV_E_CONNECT);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(service_port(service, fallback_port)));
    memcpy(&addr.sin_addr, h->h_addr_list[0], sizeof addr.sin_addr);
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return fail(RQV_E_CONNECT);
    if (!connect_timed(sock, addr)) {
        close(sock);
        return fail(RQV_E_CONNECT);
    }
    make_stream(conn, sock);
    return sock;
}

int server_listen(void)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(service_port("rqvc", RQV_CLIENT_PORT)));
    // The environment names another address for a simulation elsewhere.
    const char *env = getenv("KVX_RQV_LISTEN");
    const char *address = env && env[0] ? env : rqv_listen_address;
    if (inet_pton(AF_INET, address, &addr.sin_addr) != 1)
        return fail(RQV_E_CONNECT);
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return fail(RQV_E_CONNECT);
    int on = 1;
    // Lets the port be bound again while connections of an earlier listener still linger in
    // TIME_WAIT.
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(sock, 5) != 0) {
        close(sock);
        return fail(RQV_E_CONNECT);
    }
    return sock;
}

// Takes over the listener and closes it whether or not a peer arrived, so each server_listen
// serves one connection and the caller must not use the listener again.
int server_accept(int listener, rqv_conn *conn)
{
    int sock = -1;
    if (wait_for(listener, POLLIN, rqv_timeout_ms))
        sock = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    shutdown(listener, SHUT_RDWR);
    close(listener);
    if (sock < 0)
        return fail(RQV_E_CONNECT);
    make_stream(conn, sock);
    return sock;
}

// May be called again on a closed connection: the stream flag and the -1 socket keep either from
// being released twice.
void rqv_close_connection(rqv_conn *conn)
{
    if (conn->stream)
        xdr_destroy(&conn->xdrs);
    conn->stream = false;
    if (conn->sock >= 0) {
        shutdown(conn->sock, SHUT_RDWR);
        close(conn->sock);
    }
    conn->sock = -1;
}

// Encoding refuses a text that leaves no room for its terminator; decoding forces one into the
// last byte, whatever the peer sent.
bool_t xdr_rqv_text(XDR *xdrs, char *text)
{
    if (xdrs->x_op == XDR_ENCODE) {
        if (strnlen(text, RQV_TEXT) >= RQV_TEXT)
            return FALSE;
        // The zeroed copy keeps whatever follows the terminator in the caller's buffer off the
        // wire.
        char field[RQV_TEXT] = {0};
        strcpy(field, text);
        return xdr_text_chars(xdrs, field);
    }
    if (!xdr_text_chars(xdrs, text))
        return FALSE;
    text[RQV_TEXT - 1] = '\0';
    return TRUE;
}

// Only tag 0 carries a kind and a name. With another tag the record ends after the tag, and a
// decoded request keeps the kind and name it held before.
bool_t xdr_rqv_request(XDR *xdrs, rqv_request *r)
{
    enum_t tag = r->tag;
    if (!xdr_int(xdrs, &r->code) || !xdr_enum(xdrs, &tag))
        return FALSE;
    r->tag = tag;
    if (tag != 0)
        return TRUE;
    return xdr_int(xdrs, &r->kind) && xdr_rqv_text(xdrs, r->name);
}

// Status 0 has no further field here, so an object may follow in the same record; status 1 is
// followed by the error code, and other values fail.
bool_t xdr_rqv_reply(XDR *xdrs, rqv_reply *r)
{
    enum_t status = r->status;
    if (!xdr_enum(xdrs, &status))
        return FALSE;
    r->status = status;
    if (status == 0)
        return TRUE;
    if (status != 1)
        return FALSE;
    return xdr_int(xdrs, &r->error);
}

// The second word, not the type, selects which value follows. An unknown one succeeds without
// reading a value.
bool_t xdr_rqv_var(XDR *xdrs, rqv_var *v)
{
    enum_t type = v->type, disc = v->disc;
    if (!xdr_enum(xdrs, &type) || !xdr_enum(xdrs, &disc))
        return FALSE;
    v->type = type;
    v->disc = disc;
    switch (disc) {
    case 0: return xdr_int(xdrs, &v->i);
    case 1: return xdr_float(xdrs, &v->f);
    case 2: return xdr_double(xdrs, &v->d);
    case 3: return xdr_rqv_text(xdrs, v->text);
    default: return TRUE;
    }
}

// Decodes only. Ints, floats, doubles and chars (types 0 to 3) all end up as floats in one
// calloc'd array the caller owns; on failure values stays null and count 0.
bool_t xdr_rqv_values(XDR *xdrs, rqv_values *v)
{
    enum_t type = 0;
    u_int n = 0;
    v->values = nullptr;
    v->count = 0;
    if (xdrs->x_op != XDR_DECODE || !xdr_enum(xdrs, &type) || !xdr_u_int(xdrs, &n) ||
        n > RQV_ARRAY_MAX)
        return FALSE;
    // Values of a type no reader knows cannot be read, and zeros in their
    // place would be taken for data: the array is refused.
    if (type < 0 || type > 3)
        return FALSE;
    v->type = type;
    // Floats grow with what arrives.
    std::vector<float> out;
    bool ok = true;
    if (type == 1) {
        for (u_int i = 0; ok && i < n; i++) {
            float f = 0;
            ok = xdr_float(xdrs, &f);
            out.push_back(f);
        }
    } else {
        union {
            int i[RQV_CHUNK];
            double d[RQV_CHUNK];
            char c[RQV_CHUNK];
        } chunk;
        for (u_int done = 0; ok && done < n;) {
            u_int chunk_max = RQV_CHUNK;
            // The last chunk takes the remainder: with n two and a half times RQV_CHUNK, the
            // passes read a full chunk, another and a half.
            u_int k = n - done < chunk_max ? n - done : chunk_max;
            if (type == 0) {
                ok = xdr_vector(xdrs, reinterpret_cast<char *>(chunk.i), k, sizeof(int),
                                reinterpret_cast<xdrproc_t>(xdr_int));
                for (u_int j = 0; ok && j < k; j++)
                    out.push_back(static_cast<float>(chunk.i[j]));
            } else if (type == 2) {
                ok = xdr_vector(xdrs, reinterpret_cast<char *>(chunk.d), k, sizeof(double),
                                reinterpret_cast<xdrproc_t>(xdr_double));
                for (u_int j = 0; ok && j < k; j++)
                    out.push_back(static_cast<float>(chunk.d[j]));
            } else {
                ok = xdr_vector(xdrs, chunk.c, k, sizeof(char),
                                reinterpret_cast<xdrproc_t>(xdr_char));
                // Plain char is unsigned on some platforms; through signed char the byte 0xFF
                // becomes -1 on all of them.
                for (u_int j = 0; ok && j < k; j++)
                    out.push_back(static_cast<float>(static_cast<signed char>(chunk.c[j])));
            }
            done += k;
        }
    }
    if (!ok)
        return FALSE;
    // One element at least, so that an empty array yields a non-null pointer with count 0.
    float *values = static_cast<float *>(calloc(n ? n : 1, sizeof(float)));
    if (!values)
        return FALSE;
    if (!out.empty())
        memcpy(values, out.data(), out.size() * sizeof(float));
    v->count = n;
    v->values = values;
    return TRUE;
}

// The tag goes out twice, as an int and as an enum, then the user, and for tag 1 also the
// simulation, a null one as an empty text.
bool_t xdr_rqv_connect_info(XDR *xdrs, int tag, const char *user, const char *simulation)
{
    char u[RQV_TEXT], s[RQV_TEXT];
    if (strlen(user) >= RQV_TEXT || (simulation && strlen(simulation) >= RQV_TEXT))
        return FALSE;
    strcpy(u, user);
    enum_t t = tag;
    int kind = tag;
    if (!xdr_int(xdrs, &kind) || !xdr_enum(xdrs, &t) || !xdr_rqv_text(xdrs, u))
        return FALSE;
    if (tag != 1)
        return TRUE;
    strcpy(s, simulation ? simulation : "");
    return xdr_rqv_text(xdrs, s);
}

// Skips what is left unread of the current record, so a decoder that stopped early does not shift
// the next message.
bool rqv_next_record(rqv_conn *conn)
{
    rqv_timed_out = false;
    return xdrrec_skiprecord(&conn->xdrs);
}

// A failed send or read closes the connection, since the stream's position is then unknown. A
// reply of status 1 arrived whole, so the connection stays open and the peer's code becomes
// rqv_errno.
int rqv_exchange(rqv_conn *conn, const rqv_request &req, int *reply_error)
{
    rqv_request r = req;
    XDR *x = &conn->xdrs;
    rqv_timed_out = false;
    x->x_op = XDR_ENCODE;
    // The 1 flushes the record at once; left in the buffer, the request would not reach the peer
    // while this side waits for its reply.
    if (!xdr_rqv_request(x, &r) || !xdrrec_endofrecord(x, 1)) {
        rqv_close_connection(conn);
        return fail(rqv_timed_out ? RQV_E_TIMEOUT : RQV_E_XDR);
    }
    x->x_op = XDR_DECODE;
    rqv_reply reply = {0, 0};
    if (!rqv_next_record(conn) || !xdr_rqv_reply(x, &reply)) {
        rqv_close_connection(conn);
        return fail(rqv_timed_out ? RQV_E_TIMEOUT : RQV_E_XDR);
    }
    if (reply.status == 1) {
        if (reply_error)
            *reply_error = reply.error;
        return fail(reply.error);
    }
    return 0;
}

int rqv_request_object(int slot, const char *name, int kind, rqv_decoder decode, void *record)
{
    if (slot < 0 || slot >= RQV_NSLOTS || rqv_sockets[slot].sock < 0)
        return fail(RQV_E_STATE);
    if (!name || strlen(name) >= RQV_TEXT)
        return fail(RQV_E_XDR);
    rqv_conn *conn = &rqv_sockets[slot];
    rqv_request req = {RQV_QUERY, 0, kind, {0}};
    strcpy(req.name, name);
    // Cleared before each query, so that a component found after decoding belongs to this one.
    rqv_refused = rqv_refusal();
    if (rqv_exchange(conn, req, nullptr) != 0)
        return -1;
    if (!decode(&conn->xdrs, record)) {
        // A refusal that names a component leaves the connection open, and the next record read
        // skips the rest of this one. Any other decoding failure closes it.
        if (rqv_refused.component.empty())
            rqv_close_connection(conn);
        return fail(rqv_timed_out ? RQV_E_TIMEOUT : RQV_E_XDR);
    }
    return 0;
}

bool rqv_read_array(XDR *xdrs, void **out, u_int *count, u_int max, u_int elsize,
                    xdrproc_t element)
{
    *out = nullptr;
    *count = 0;
    u_int n = 0;
    if (!xdr_u_int(xdrs, &n) || n > max)
        return false;
    // The storage grows with what arrives, not with what the count claims.
    std::vector<char> data;
    const u_int step = 1u << 16;
    for (u_int done = 0; done < n;) {
        // For n = 100000 the passes take 65536 and then 34464 elements.
        u_int k = n - done < step ? n - done : step;
        size_t at = data.size();
        // The new bytes are zero, which matters to filters such as xdr_string that allocate only
        // when they find a null pointer.
        data.resize(at + static_cast<size_t>(k) * elsize);
        for (u_int i = 0; i < k; i++)
            if (!element(xdrs, data.data() + at + static_cast<size_t>(i) * elsize, 0))
                return false;
        done += k;
    }
    // An empty array stays absent, as the XDR library leaves it.
    if (n == 0)
        return true;
    void *p = malloc(data.size());
    if (!p)
        return false;
    memcpy(p, data.data(), data.size());
    *out = p;
    *count = n;
    return true;
}

// Copies a fixed-width field up to its first blank or terminator, so "ab  " gives "ab" in three
// malloc'd bytes the caller frees. An empty field gives null, as does a failed allocation.
char *rqv_field_name(const char *field)
{
    size_t n = 0;
    while (n < RQV_FIELD && field[n] != ' ' && field[n] != '\0')
        n++;
    if (n == 0)
        return nullptr;
    char *p = static_cast<char *>(malloc(n + 1));
    if (!p)
        return nullptr;
    memcpy(p, field, n);
    p[n] = '\0';
    return p;
}
