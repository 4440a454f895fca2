/*
 * rqv_sim.h -- the simulation's side of the live link: a simulation that
 * links the Brek library registers itself with the RQV daemon, connects
 * back to a reader when the daemon asks it to, and answers that reader's
 * requests with the object records it encodes here (rqv_sim.cpp,
 * rqv_encode.cpp).  The wire, the codecs and the connection tables are
 * those of rqv.h.
 *
 * A simulation, in the order it calls:
 *   slot = rqv_sim_connect(host, user, name, ...)   registered; the daemon
 *                                                    connection is in
 *                                                    rqv_sim_daemon_sockets[slot]
 *   rqv_read_request(&rqv_sim_daemon_sockets[slot])  the daemon's request
 *                                                    RQV_CALLBACK names the
 *                                                    reader's host
 *   rqv_callback_connect(host, &rqv_sockets[slot])   connected to the reader
 *   rqv_read_request(&rqv_sockets[slot]); rqv_request_fields(...)
 *   rqv_send_object / rqv_send_ok_reply / rqv_send_error_reply
 * Every read waits at most rqv_silence_ms for the peer's next bytes, so a
 * simulation waits with rqv_sim_wait for requests before it reads them.
 * A plain poll on the sockets is not enough: reading one record may take
 * in the next one too (the daemon's callback can arrive right behind the
 * reply to the registration), and such a record waits in the stream, not
 * the socket.
 */
#ifndef BREK_RQV_SIM_H
#define BREK_RQV_SIM_H

#include "brek/rqv.h"

/* The daemon connections made by rqv_sim_connect, by slot, and the host
 * the last registration went to. */
extern rqv_conn rqv_sim_daemon_sockets[RQV_NSLOTS];
extern char rqv_sim_host[RQV_TEXT];

/* The objects a simulation offers, carried in its registration: n names,
 * n second names (the mesh of each object), n object type ids, and two
 * words the daemon keeps. */
struct rqv_sim_objects {
    int n;
    char *const *names;
    char *const *second_names;
    const int *codes;
    int word1, word2;
};

/* The connect information of a registration (tag 2). */
bool rqv_encode_registration(XDR *xdrs, const char *user, const char *simulation,
                             const rqv_sim_objects *objects);

/* Registers with the daemon on host: 0..15, the slot whose connections
 * this simulation uses, or -1 (rqv_errno; 203 when every slot is taken;
 * the failure is printed on standard error). */
int rqv_sim_connect(const char *host, const char *user, const char *simulation,
                    const rqv_sim_objects *objects);

/* Connects to the reader's "rqvc" service on host, the stream made in
 * decode mode: the socket, or -1. */
int rqv_callback_connect(const char *host, rqv_conn *conn);

/* Whether the stream of conn already holds the start of a record that the
 * socket will not show again. */
bool rqv_buffered(rqv_conn *conn);

/* Waits at most timeout_ms (0: only looks) until a request can be read on
 * one of the n connections, whether in its stream already or on its socket
 * (which also shows a connection the other side has closed).  Connections
 * whose socket is -1 are passed over.  ready[i] tells connection i; the
 * result is how many are ready, 0 after the timeout, -1 on error. */
int rqv_sim_wait(rqv_conn *const *conns, int n, int timeout_ms, bool *ready);

/* Reads the next request on conn into the library's request record: 0, or
 * -1 (rqv_errno 204; the connection is closed). */
int rqv_read_request(rqv_conn *conn);
extern rqv_request rqv_request_record;

/* The code, the kind and the name of the request last read; the name is
 * padded with blanks to width characters and ended there (text holds
 * width + 1). */
void rqv_request_fields(int *code, int *kind, char *text, int width);

/* A reply of status 0 that ends its record, on the connection of slot 0:
 * the answer to a request that needs no more (pause, continue, close).
 * 0, or -1 after "rqv: Error writing reply." on standard error. */
int rqv_send_ok_reply(void);
/* A reply of status 1 with the error code, ending its record: 0 or -1. */
int rqv_send_error_reply(rqv_conn *conn, int error);

/* The encoder of an answer: writes the record, non-zero on success. */
typedef bool (*rqv_encoder)(XDR *xdrs, const void *record);
/* Answers a query: a reply of status 0 and the record in one XDR record.
 * A record the encoder refuses is answered with status 1 (code 204)
 * instead, the stream left whole.  0 when the record went out. */
int rqv_send_object(rqv_conn *conn, rqv_encoder encode, const void *record);

/* Object encoders, the mirrors of the decoders of rqv.h: each writes one
 * record (rqv_toc, rqv_var or the Brek record of its kind). */
bool rqv_encode_toc(XDR *xdrs, const void *record);
bool rqv_encode_var(XDR *xdrs, const void *record);
bool rqv_encode_quadmesh(XDR *xdrs, const void *record);
bool rqv_encode_quadvar(XDR *xdrs, const void *record);
bool rqv_encode_ucdmesh(XDR *xdrs, const void *record);
bool rqv_encode_ucdvar(XDR *xdrs, const void *record);
bool rqv_encode_material(XDR *xdrs, const void *record);
bool rqv_encode_facelist(XDR *xdrs, const void *record);
bool rqv_encode_zonelist(XDR *xdrs, const void *record);
bool rqv_encode_multimesh(XDR *xdrs, const void *record);
bool rqv_encode_multivar(XDR *xdrs, const void *record);
bool rqv_encode_multimat(XDR *xdrs, const void *record);
bool rqv_encode_multimatspecies(XDR *xdrs, const void *record);

/* The library's counter, one higher at each call. */
int rqv_next_count(void);

/* Sleeps the given whole seconds (nothing for 0 or less), holding off the
 * interrupt, quit and illegal-instruction signals meanwhile. */
void rqv_sleep(int seconds);

#endif /* BREK_RQV_SIM_H */
