/*
 * rqv.h -- the live link to running simulations: XDR messages in
 * record-marked TCP records, the daemon handshake that makes a simulation
 * connect back, the table of simulation connections, and the decoding of
 * the object records a simulation sends (rqv_wire.cpp, rqv_records.cpp).
 * The RQV driver (rqv_driver.cpp, driver 4) reads a simulation as a file.
 *
 * Safety.  The listener that a simulation connects back to binds the
 * address rqv_listen_address, the loopback address unless set otherwise, or
 * the address in the environment variable KVX_RQV_LISTEN (a simulation on
 * another host needs the address of an interface it can reach).  The
 * ports of the daemon and of that listener are those of the services
 * "rqvd" and "rqvc", unless the environment variables KVX_RQV_DAEMON_PORT
 * and KVX_RQV_CLIENT_PORT give others.
 * Connecting, accepting and every write wait at most rqv_timeout_ms.  A
 * read waits for the peer's next bytes at most rqv_silence_ms: a peer
 * silent that long has failed the exchange, while an answer that keeps
 * arriving, however slowly, is read to its end.  Every counted array
 * received is bounded and checked against the counts of its record;
 * texts of fixed fields are terminated before use; texts longer than a
 * fixed field are refused, not cut; a typed array of a type no reader
 * knows is refused.  An answer that cannot be the answer to its question
 * (bytes left in its record, another object's name, a value of a type the
 * question does not allow) shows a simulation out of step with its reader:
 * the link is closed at the first.
 */
#ifndef BREK_RQV_H
#define BREK_RQV_H

#include "brek/brek_internal.h"

#include <rpc/xdr.h>

#include <string>

enum {
    RQV_NSLOTS = 16,
    RQV_TEXT = 256,            /* char[256] fields, terminator included */
    RQV_FIELD = 64,            /* one name in a char<> list */
    RQV_CHUNK = 1024,          /* value conversion chunk */
    RQV_ARRAY_MAX = 1 << 26,   /* elements of one received array */
    RQV_NAMES_MAX = 1 << 20,   /* entries of a received name list */
    RQV_TEXT_MAX = 1 << 16,    /* the longest text variable a simulation
                                  may announce */
    RQV_DAEMON_PORT = 8143,    /* "rqvd" when the services database has none */
    RQV_CLIENT_PORT = 8144     /* "rqvc" likewise */
};

/* Request codes and kinds. */
enum {
    RQV_QUERY = 832,
    RQV_CONTINUE = 830,
    RQV_PAUSE = 831,
    RQV_CLOSE = 833,
    RQV_CALLBACK = 5,
    RQV_OPEN_DONE = 4,
    RQV_KIND_TOC = 806,
    RQV_KIND_CONTROLINFO = 834,
    RQV_KIND_VALUE = 840,
    RQV_KIND_MESHNAME = 841,
    RQV_KIND_MESHTYPE = 842,
    RQV_KIND_LENGTH = 843,
    RQV_KIND_BYTELENGTH = 844
};

/* rqv_errno codes. */
enum {
    RQV_E_CONNECT = 201,
    RQV_E_SLOTS = 203,
    RQV_E_XDR = 204,
    RQV_E_STATE = 207,
    RQV_E_TIMEOUT = 208        /* an exchange's answer did not arrive in time */
};

struct rqv_request {
    int code;
    int tag;
    int kind;
    char name[RQV_TEXT];
};

struct rqv_reply {
    int status;                /* 0 success, 1 failure */
    int error;                 /* with status 1 */
};

/* One value: type 0 int, 1 float, 2 double, 3 text. */
struct rqv_var {
    int type;
    int disc;
    int i;
    float f;
    double d;
    char text[RQV_TEXT];
};

/* A typed array received as floats. */
struct rqv_values {
    int type;
    unsigned count;
    float *values;             /* malloc'd; count floats */
};

/* A connection: socket (-1 free), its record stream, and a generation that
 * changes whenever the slot is taken, so that a file can tell its own
 * connection from a later one in the same slot. */
struct rqv_conn {
    int sock = -1;
    XDR xdrs;
    bool stream = false;
    unsigned generation = 0;
};

extern rqv_conn rqv_sockets[RQV_NSLOTS];
extern int rqv_errno;
/* Settings. */
extern char rqv_listen_address[64];
extern int rqv_timeout_ms;   /* one connect, accept or write */
extern int rqv_silence_ms;   /* the longest a peer may send nothing while
                                a read waits: a minute */
/* The last failure of the wire was a wait that ran out of time. */
extern bool rqv_timed_out;

/* Connections.  Each returns the socket (stream made, encode mode) or -1. */
int rqvd_connect(const char *host, rqv_conn *conn);
/* The same for any service of the services database (fallback_port when
 * it has none). */
int rqv_connect_service(const char *host, const char *service, int fallback_port, rqv_conn *conn);
int server_listen(void);
int server_accept(int listener, rqv_conn *conn);
void rqv_close_connection(rqv_conn *conn);

/* Message codecs (both directions); non-zero on success. */
bool_t xdr_rqv_request(XDR *xdrs, rqv_request *r);
bool_t xdr_rqv_reply(XDR *xdrs, rqv_reply *r);
bool_t xdr_rqv_var(XDR *xdrs, rqv_var *v);
/* Decoding only: the array arrives as floats. */
bool_t xdr_rqv_values(XDR *xdrs, rqv_values *v);
/* A char[256] text; encoding refuses a text of 256 characters or more. */
bool_t xdr_rqv_text(XDR *xdrs, char *text);
/* Encodes connect information of tag 0 or 1. */
bool_t xdr_rqv_connect_info(XDR *xdrs, int tag, const char *user, const char *simulation);

/* Moves to the next incoming record (xdrrec_skiprecord); false on
 * failure. */
bool rqv_next_record(rqv_conn *conn);

/* One exchange: send the request, end the record, skip to the reply and
 * read it.  0; -1 with rqv_errno (and the reply's code in *reply_error
 * for status 1).  A failure other than status 1 closes the connection. */
int rqv_exchange(rqv_conn *conn, const rqv_request &req, int *reply_error);

/* A decoder of the answer that follows a query's reply.  The answer must
 * be the whole of its record: one that leaves bytes unread is not the
 * answer asked for, and is refused. */
typedef bool (*rqv_decoder)(XDR *xdrs, void *record);
/* Why the last decoder refused a record that it read whole for what the
 * record holds: the component at fault and what is wrong with it, as the
 * file readers say it (the caller names the object).  Empty (no component)
 * when the decoder refused no such record. */
struct rqv_refusal {
    std::string component;
    std::string why;
};
extern rqv_refusal rqv_refused;
/* One query on slot: 0 when the decoder filled the record; -1 otherwise.
 * Every failure closes the connection but two, after which the link is
 * still in step: a reply of status 1, and a record refused for what it
 * holds (rqv_refused). */
int rqv_request_object(int slot, const char *name, int kind, rqv_decoder decode, void *record);

/* A counted XDR array (T<>) of at most max elements, into new memory
 * (malloc) that grows with what arrives. */
bool rqv_read_array(XDR *xdrs, void **out, u_int *count, u_int max, u_int elsize,
                    xdrproc_t element);

/* The name in a 64-character field: the characters before the first blank,
 * at most 64; NULL for an empty name. */
char *rqv_field_name(const char *field);

/* Object decoders: each fills a new record into *(T **)record. */
bool rqv_decode_toc(XDR *xdrs, void *record);          /* rqv_toc */
bool rqv_decode_var(XDR *xdrs, void *record);          /* rqv_var */
bool rqv_decode_quadmesh(XDR *xdrs, void *record);
bool rqv_decode_quadvar(XDR *xdrs, void *record);
bool rqv_decode_ucdmesh(XDR *xdrs, void *record);
bool rqv_decode_ucdvar(XDR *xdrs, void *record);
bool rqv_decode_material(XDR *xdrs, void *record);
bool rqv_decode_facelist(XDR *xdrs, void *record);
bool rqv_decode_zonelist(XDR *xdrs, void *record);
bool rqv_decode_multimesh(XDR *xdrs, void *record);
bool rqv_decode_multivar(XDR *xdrs, void *record);
bool rqv_decode_multimat(XDR *xdrs, void *record);
bool rqv_decode_multimatspecies(XDR *xdrs, void *record);

/* The table of contents of a simulation. */
struct rqv_toc {
    int n = 0;
    char **names = nullptr;    /* n names (absent for empty fields) */
    int *types = nullptr;      /* n object type ids */
};
void rqv_free_toc(rqv_toc *toc);

/* The control connection (the front end's): the simulations the daemon
 * knows, with their objects. */
struct rqv_control_list {
    int nsims = 0;
    char **sim_names = nullptr;  /* nsims */
    int *nobjs = nullptr;        /* nsims: objects of each simulation */
    int nobj_total = 0;
    char **obj_names = nullptr;  /* nobj_total, the first simulation's first */
    int *obj_types = nullptr;    /* nobj_total object type ids */
    int *extra1 = nullptr;       /* nsims: two per-simulation words, carried */
    int *extra2 = nullptr;
};
void rqv_free_control_list(rqv_control_list *list);
extern rqv_conn rqv_control;
/* The socket (for the caller's event loop), or -1. */
int rqv_control_open(rqv_control_list *list);
int rqv_control_info(rqv_control_list *list);
/* The code of the daemon's next notice (834: the list changed; 835: a
 * simulation has news), or -1. */
int rqv_control_read_request(void);
/* 0 and a new copy of the name of the simulation with news, or -1. */
int rqv_control_sim_id(char **text);
int rqv_control_close(void);

#endif /* BREK_RQV_H */
