// The simulation's side of the live link: registration with the daemon,
// the connection back to a reader, requests read and answered, the
// library's counter and its sleep.

#include "brek/rqv_sim.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <vector>

rqv_conn rqv_sim_daemon_sockets[RQV_NSLOTS];
char rqv_sim_host[RQV_TEXT];
rqv_request rqv_request_record;

namespace {

int counter = 0;

int fail(int code)
{
    rqv_errno = code;
    return -1;
}

int broken(rqv_conn *conn, const char *message)
{
    if (message)
        fputs(message, stderr);
    rqv_close_connection(conn);
    return fail(RQV_E_XDR);
}

// A slot is free while neither a reader's nor a registration's connection
// holds it.
int free_slot(void)
{
    for (int i = 0; i < RQV_NSLOTS; i++)
        if (rqv_sockets[i].sock < 0 && rqv_sim_daemon_sockets[i].sock < 0)
            return i;
    return -1;
}

struct EncodeCall {
    rqv_encoder encode;
    const void *record;
};

bool_t encode_call(XDR *xdrs, void *call)
{
    const EncodeCall *c = static_cast<const EncodeCall *>(call);
    return c->encode(xdrs, c->record);
}

}  // namespace

int rqv_sim_connect(const char *host, const char *user, const char *simulation,
                    const rqv_sim_objects *objects)
{
    int slot = free_slot();
    if (slot < 0)
        return fail(RQV_E_SLOTS);
    rqv_conn *conn = &rqv_sim_daemon_sockets[slot];
    if (rqvd_connect(host, conn) < 0)
        return -1;
    XDR *x = &conn->xdrs;
    x->x_op = XDR_ENCODE;
    if (!rqv_encode_registration(x, user, simulation, objects) || !xdrrec_endofrecord(x, 1))
        return broken(conn, "rqv: Error writing connect information.\n");
    x->x_op = XDR_DECODE;
    if (!xdrrec_skiprecord(x))
        return broken(conn, "rqv: Error skipping record.\n");
    rqv_reply reply = {0, 0};
    if (!xdr_rqv_reply(x, &reply))
        return broken(conn, "rqv: Error reading reply.\n");
    if (reply.status == 1) {
        rqv_close_connection(conn);
        return fail(reply.error);
    }
    snprintf(rqv_sim_host, sizeof rqv_sim_host, "%s", host);
    return slot;
}

int rqv_callback_connect(const char *host, rqv_conn *conn)
{
    int sock = rqv_connect_service(host, "rqvc", RQV_CLIENT_PORT, conn);
    if (sock >= 0)
        conn->xdrs.x_op = XDR_DECODE;
    return sock;
}

bool rqv_buffered(rqv_conn *conn)
{
    // Once the record last read has been taken whole, the end-of-stream
    // test of the record stream looks only at its buffer: false there
    // means bytes of a further record are waiting in it.
    return conn->sock >= 0 && conn->stream && !xdrrec_eof(&conn->xdrs);
}

int rqv_sim_wait(rqv_conn *const *conns, int n, int timeout_ms, bool *ready)
{
    if (n < 0 || (n > 0 && (!conns || !ready)))
        return -1;
    std::vector<pollfd> fds(static_cast<size_t>(n));
    int count = 0;
    for (int i = 0; i < n; i++) {
        ready[i] = conns[i]->sock >= 0 && rqv_buffered(conns[i]);
        count += ready[i];
        fds[static_cast<size_t>(i)] = {conns[i]->sock, POLLIN, 0};
    }
    // With a request already buffered the sockets are only looked at.
    int polled;
    do
        polled = poll(fds.data(), static_cast<nfds_t>(n), count > 0 ? 0 : timeout_ms);
    while (polled < 0 && errno == EINTR);
    if (polled < 0)
        return -1;
    for (int i = 0; i < n; i++)
        if (!ready[i] && (fds[static_cast<size_t>(i)].revents & (POLLIN | POLLHUP | POLLERR))) {
            ready[i] = true;
            count++;
        }
    return count;
}

int rqv_read_request(rqv_conn *conn)
{
    if (conn->sock < 0)
        return fail(RQV_E_STATE);
    XDR *x = &conn->xdrs;
    x->x_op = XDR_DECODE;
    if (!xdrrec_skiprecord(x) || !xdr_rqv_request(x, &rqv_request_record))
        return broken(conn, nullptr);
    return 0;
}

void rqv_request_fields(int *code, int *kind, char *text, int width)
{
    *code = rqv_request_record.code;
    *kind = rqv_request_record.kind;
    if (!text || width < 0)
        return;
    size_t len = strnlen(rqv_request_record.name, RQV_TEXT - 1);
    size_t w = static_cast<size_t>(width);
    if (len > w)
        len = w;
    memcpy(text, rqv_request_record.name, len);
    memset(text + len, ' ', w - len);
    text[w] = '\0';
}

namespace {

int send_reply(rqv_conn *conn, int status, int error)
{
    if (conn->sock < 0)
        return fail(RQV_E_STATE);
    XDR *x = &conn->xdrs;
    x->x_op = XDR_ENCODE;
    rqv_reply reply = {status, error};
    if (!xdr_rqv_reply(x, &reply) || !xdrrec_endofrecord(x, 1))
        return fail(RQV_E_XDR);
    return 0;
}

}  // namespace

int rqv_send_ok_reply(void)
{
    if (send_reply(&rqv_sockets[0], 0, 0) != 0) {
        fputs("rqv: Error writing reply.\n", stderr);
        return -1;
    }
    return 0;
}

int rqv_send_error_reply(rqv_conn *conn, int error)
{
    return send_reply(conn, 1, error);
}

int rqv_send_object(rqv_conn *conn, rqv_encoder encode, const void *record)
{
    if (conn->sock < 0)
        return fail(RQV_E_STATE);
    // The record is written into memory first: one the encoder refuses
    // must not leave half a record on the wire.
    EncodeCall call = {encode, record};
    unsigned long size = xdr_sizeof(reinterpret_cast<xdrproc_t>(encode_call), &call);
    std::vector<char> bytes(size ? size : 1);
    bool ok = size > 0 && size <= static_cast<unsigned long>(0x7fffffff);
    if (ok) {
        XDR mem;
        xdrmem_create(&mem, bytes.data(), static_cast<u_int>(size), XDR_ENCODE);
        ok = encode_call(&mem, &call) && xdr_getpos(&mem) == size;
        xdr_destroy(&mem);
    }
    if (!ok) {
        rqv_send_error_reply(conn, RQV_E_XDR);
        return fail(RQV_E_XDR);
    }
    XDR *x = &conn->xdrs;
    x->x_op = XDR_ENCODE;
    rqv_reply reply = {0, 0};
    if (!xdr_rqv_reply(x, &reply) || !xdr_opaque(x, bytes.data(), static_cast<u_int>(size)) ||
        !xdrrec_endofrecord(x, 1))
        return fail(RQV_E_XDR);
    return 0;
}

int rqv_next_count(void)
{
    return ++counter;
}

namespace {
void wake(int) {}
}  // namespace

void rqv_sleep(int seconds)
{
    if (seconds <= 0)
        return;
    struct sigaction action = {}, previous = {};
    action.sa_handler = wake;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &previous);
    // The alarm is held off until the wait begins, so that one due before
    // the wait cannot be lost.
    sigset_t alarm_only, saved;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    sigprocmask(SIG_BLOCK, &alarm_only, &saved);
    alarm(static_cast<unsigned>(seconds));
    sigset_t during = saved;
    sigdelset(&during, SIGALRM);
    sigaddset(&during, SIGINT);
    sigaddset(&during, SIGQUIT);
    sigaddset(&during, SIGILL);
    sigsuspend(&during);
    // Woken by another signal: the alarm must not reach the old handler.
    alarm(0);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
}
