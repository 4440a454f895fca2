// The simulation side of the live link without a daemon: every object
// encoder read back by the reader's decoder, records the encoders refuse,
// an answer sent over a socket pair, the request fields, the counter and
// the sleep.

#include <gtest/gtest.h>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brek/rqv_sim.h"

namespace {

// Encodes into memory and decodes the bytes again; false when either
// side refuses.
bool round_trip(rqv_encoder encode, const void *record, rqv_decoder decode, void *out)
{
    std::vector<char> buf(1 << 16);
    XDR x;
    xdrmem_create(&x, buf.data(), static_cast<u_int>(buf.size()), XDR_ENCODE);
    bool ok = encode(&x, record);
    u_int size = xdr_getpos(&x);
    xdr_destroy(&x);
    if (!ok)
        return false;
    xdrmem_create(&x, buf.data(), size, XDR_DECODE);
    ok = decode(&x, out) && xdr_getpos(&x) == size;
    xdr_destroy(&x);
    return ok;
}

char s_mesh[] = "mesh", s_x[] = "x", s_y[] = "y", s_cm[] = "cm", s_v[] = "v", s_kg[] = "kg",
     s_mass[] = "mass", s_mat[] = "mat", s_b1[] = "blk_1", s_b2[] = "dir/blk_2";

TEST(RqvEncode, QuadMeshOfDoublesArrivesAsFloats)
{
    double x[3] = {0, 0.5, 1}, y[2] = {0, 2};
    DBquadmesh m = {};
    m.id = 2;
    m.block_no = 1;
    m.name = s_mesh;
    m.cycle = 5;
    m.time = 2.5f;
    m.coordtype = DB_COLLINEAR;
    m.coords[0] = x;
    m.coords[1] = y;
    m.datatype = DB_DOUBLE;
    m.labels[0] = s_x;
    m.labels[1] = s_y;
    m.units[0] = s_cm;
    m.ndims = m.nspace = 2;
    m.nnodes = 6;
    m.dims[0] = 3;
    m.dims[1] = 2;
    m.dims[2] = 1;
    m.max_index[0] = 2;
    m.max_index[1] = 1;
    m.max_extents[0] = 1;
    m.max_extents[1] = 2;
    DBquadmesh *got = nullptr;
    ASSERT_TRUE(round_trip(rqv_encode_quadmesh, &m, rqv_decode_quadmesh, &got));
    EXPECT_EQ(got->id, 2);
    EXPECT_EQ(got->block_no, 1);
    EXPECT_STREQ(got->name, "mesh");
    EXPECT_EQ(got->cycle, 5);
    EXPECT_EQ(got->time, 2.5f);
    EXPECT_EQ(got->datatype, DB_FLOAT);
    EXPECT_EQ(got->coordtype, DB_COLLINEAR);
    EXPECT_EQ(std::vector<float>(static_cast<float *>(got->coords[0]), static_cast<float *>(got->coords[0]) + 3),
              (std::vector<float>{0, 0.5f, 1}));
    EXPECT_EQ(static_cast<float *>(got->coords[1])[1], 2.0f);
    EXPECT_EQ(got->coords[2], nullptr);
    EXPECT_STREQ(got->labels[1], "y");
    EXPECT_STREQ(got->units[0], "cm");
    EXPECT_EQ(got->max_extents[1], 2.0f);
    EXPECT_EQ(got->dims[0], 3);
    EXPECT_EQ(got->max_index[1], 1);
    DBFreeQuadmesh(got);
}

TEST(RqvEncode, QuadAndUcdVariables)
{
    int ivals[4] = {1, -2, 3, 4};
    void *qv[1] = {ivals};
    DBquadvar q = {};
    q.id = 3;
    q.name = s_v;
    q.units = s_kg;
    q.label = s_mass;
    q.vals = qv;
    q.nvals = 1;
    q.datatype = DB_INTEGER;
    q.nels = 4;
    q.ndims = 2;
    q.dims[0] = q.dims[1] = 2;
    q.align[0] = q.align[1] = 0.5f;
    DBquadvar *gq = nullptr;
    ASSERT_TRUE(round_trip(rqv_encode_quadvar, &q, rqv_decode_quadvar, &gq));
    EXPECT_STREQ(gq->label, "mass");
    EXPECT_EQ(gq->datatype, DB_FLOAT);
    EXPECT_EQ(gq->nels, 4);
    EXPECT_EQ(static_cast<float *>(gq->vals[0])[1], -2.0f);
    EXPECT_EQ(gq->align[1], 0.5f);
    DBFreeQuadvar(gq);

    double dvals[3] = {0.25, 1.5, -4};
    void *uv[1] = {dvals};
    DBucdvar u = {};
    u.name = s_v;
    u.time = 1.5f;
    u.vals = uv;
    u.nvals = 1;
    u.datatype = DB_DOUBLE;
    u.nels = 3;
    u.ndims = 2;
    u.centering = DB_ZONECENT;
    DBucdvar *gu = nullptr;
    ASSERT_TRUE(round_trip(rqv_encode_ucdvar, &u, rqv_decode_ucdvar, &gu));
    EXPECT_EQ(gu->dtime, 1.5);
    EXPECT_EQ(gu->datatype, DB_FLOAT);
    EXPECT_EQ(gu->centering, DB_ZONECENT);
    EXPECT_EQ(static_cast<float *>(gu->vals[0])[2], -4.0f);
    DBFreeUcdvar(gu);
}

TEST(RqvEncode, UcdMeshZoneListAndFaceList)
{
    float x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1};
    DBucdmesh m = {};
    m.name = s_mesh;
    m.coords[0] = x;
    m.coords[1] = y;
    m.datatype = DB_FLOAT;
    m.ndims = 2;
    m.nnodes = 4;
    DBucdmesh *gm = nullptr;
    ASSERT_TRUE(round_trip(rqv_encode_ucdmesh, &m, rqv_decode_ucdmesh, &gm));
    EXPECT_EQ(gm->nnodes, 4);
    EXPECT_EQ(static_cast<float *>(gm->coords[1])[2], 1.0f);
    EXPECT_EQ(gm->coords[2], nullptr);
    DBFreeUcdmesh(gm);

    int cnt[1] = {1}, size[1] = {4}, nodes[4] = {0, 1, 2, 3};
    DBzonelist z = {};
    z.ndims = 2;
    z.nzones = 1;
    z.nshapes = 1;
    z.shapecnt = cnt;
    z.shapesize = size;
    z.nodelist = nodes;
    z.lnodelist = 4;
    DBzonelist *gz = nullptr;
    ASSERT_TRUE(round_trip(rqv_encode_zonelist, &z, rqv_decode_zonelist, &gz));
    EXPECT_EQ(std::vector<int>(gz->nodelist, gz->nodelist + 4), (std::vector<int>{0, 1, 2, 3}));
    DBFreeZonelist(gz);

    int fnodes[8] = {0, 1, 1, 2, 2, 3, 3, 0}, fcnt[1] = {4}, fsize[1] = {2}, zoneno[4] = {0, 0, 0, 0};
    DBfacelist f = {};
    f.ndims = 2;
    f.nfaces = 4;
    f.nodelist = fnodes;
    f.lnodelist = 8;
    f.nshapes = 1;
    f.shapecnt = fcnt;
    f.shapesize = fsize;
    f.zoneno = zoneno;
    DBfacelist *gf = nullptr;
    ASSERT_TRUE(round_trip(rqv_encode_facelist, &f, rqv_decode_facelist, &gf));
    EXPECT_EQ(gf->nfaces, 4);
    EXPECT_EQ(gf->nodelist[7], 0);
    EXPECT_EQ(gf->types, nullptr);
    ASSERT_NE(gf->zoneno, nullptr);
    DBFreeFacelist(gf);
}

TEST(RqvEncode, MaterialKeepsItsMixedZones)
{
    int matnos[2] = {1, 2}, matlist[3] = {1, -1, 2}, next[2] = {2, 0}, mat[2] = {1, 2}, zone[2] = {1, 1};
    float vf[2] = {0.25f, 0.75f};
    DBmaterial m = {};
    m.name = s_mat;
    m.ndims = 1;
    m.dims[0] = 3;
    m.stride[0] = 1;
    m.nmat = 2;
    m.matnos = matnos;
    m.matlist = matlist;
    m.mixlen = 2;
    m.datatype = DB_FLOAT;
    m.mix_vf = vf;
    m.mix_next = next;
    m.mix_mat = mat;
    m.mix_zone = zone;
    DBmaterial *g = nullptr;
    ASSERT_TRUE(round_trip(rqv_encode_material, &m, rqv_decode_material, &g));
    EXPECT_EQ(g->stride[0], 1);
    EXPECT_EQ(std::vector<int>(g->matlist, g->matlist + 3), (std::vector<int>{1, -1, 2}));
    EXPECT_EQ(static_cast<float *>(g->mix_vf)[1], 0.75f);
    EXPECT_EQ(g->mix_next[0], 2);
    DBFreeMaterial(g);
}

TEST(RqvEncode, TableOfContentsAndMultiBlockNames)
{
    char *names[3] = {s_mesh, s_b1, nullptr};
    int types[3] = {DB_QUADMESH, DB_MULTIMESH, DB_QUADVAR};
    rqv_toc toc;
    toc.n = 3;
    toc.names = names;
    toc.types = types;
    rqv_toc *got = nullptr;
    ASSERT_TRUE(round_trip(rqv_encode_toc, &toc, rqv_decode_toc, &got));
    ASSERT_EQ(got->n, 3);
    EXPECT_STREQ(got->names[1], "blk_1");
    EXPECT_EQ(got->names[2], nullptr);   // an empty field
    EXPECT_EQ(got->types[1], DB_MULTIMESH);
    rqv_free_toc(got);

    char *blocks[2] = {s_b1, s_b2};
    int ids[2] = {7, 8}, mtypes[2] = {DB_QUADMESH, DB_UCDMESH};
    DBmultimesh mm = {};
    mm.id = 4;
    mm.nblocks = 2;
    mm.meshids = ids;
    mm.meshnames = blocks;
    mm.meshtypes = mtypes;
    DBmultimesh *gm = nullptr;
    ASSERT_TRUE(round_trip(rqv_encode_multimesh, &mm, rqv_decode_multimesh, &gm));
    EXPECT_STREQ(gm->meshnames[1], "dir/blk_2");
    EXPECT_EQ(gm->meshids[1], 8);
    EXPECT_EQ(gm->meshtypes[1], DB_UCDMESH);
    DBFreeMultimesh(gm);

    DBmultivar mv = {};
    mv.nvars = 2;
    mv.varnames = blocks;
    mv.vartypes = mtypes;
    DBmultivar *gv = nullptr;
    ASSERT_TRUE(round_trip(rqv_encode_multivar, &mv, rqv_decode_multivar, &gv));
    EXPECT_STREQ(gv->varnames[0], "blk_1");
    DBFreeMultivar(gv);

    DBmultimat mt = {};
    mt.nmats = 2;
    mt.matnames = blocks;
    DBmultimat *gt = nullptr;
    ASSERT_TRUE(round_trip(rqv_encode_multimat, &mt, rqv_decode_multimat, &gt));
    EXPECT_STREQ(gt->matnames[1], "dir/blk_2");
    DBFreeMultimat(gt);

    DBmultimatspecies ms = {};
    ms.nspec = 1;
    ms.specnames = blocks;
    DBmultimatspecies *gs = nullptr;
    ASSERT_TRUE(round_trip(rqv_encode_multimatspecies, &ms, rqv_decode_multimatspecies, &gs));
    EXPECT_STREQ(gs->specnames[0], "blk_1");
    DBFreeMultimatspecies(gs);
}

// A block is read by its name: a multi-block record whose name field for a
// block is empty is refused for it, whole (the link stays in step), with
// the component and the block.
TEST(RqvEncode, MultiBlockRecordsNameEveryBlock)
{
    char *blocks[2] = {s_b1, nullptr};
    int ids[2] = {7, 8}, types[2] = {DB_QUADMESH, DB_QUADMESH};
    DBmultimesh mm = {};
    mm.nblocks = 2;
    mm.meshids = ids;
    mm.meshnames = blocks;
    mm.meshtypes = types;
    DBmultivar mv = {};
    mv.nvars = 2;
    mv.varnames = blocks;
    mv.vartypes = types;
    DBmultimat mt = {};
    mt.nmats = 2;
    mt.matnames = blocks;
    DBmultimatspecies ms = {};
    ms.nspec = 2;
    ms.specnames = blocks;
    const struct {
        rqv_encoder encode;
        const void *record;
        rqv_decoder decode;
        const char *component;
    } cases[] = {{rqv_encode_multimesh, &mm, rqv_decode_multimesh, "meshnames"},
                 {rqv_encode_multivar, &mv, rqv_decode_multivar, "varnames"},
                 {rqv_encode_multimat, &mt, rqv_decode_multimat, "matnames"},
                 {rqv_encode_multimatspecies, &ms, rqv_decode_multimatspecies, "specnames"}};
    for (const auto &c : cases) {
        rqv_refused = rqv_refusal();
        void *got = nullptr;
        EXPECT_FALSE(round_trip(c.encode, c.record, c.decode, &got)) << c.component;
        EXPECT_EQ(got, nullptr) << c.component;
        EXPECT_EQ(rqv_refused.component, c.component);
        EXPECT_EQ(rqv_refused.why, "block 1 has no name");
    }
    rqv_refused = rqv_refusal();
}

// Records whose names or counts cannot go out as they are.
TEST(RqvEncode, RefusesWhatWouldNotComeBackAsSent)
{
    std::string long_name(300, 'a'), wide_name(65, 'b');
    char blank_name[] = "two words";
    float x[2] = {0, 1};
    DBquadmesh m = {};
    m.name = &long_name[0];
    m.coordtype = DB_COLLINEAR;
    m.coords[0] = x;
    m.datatype = DB_FLOAT;
    m.ndims = 1;
    m.dims[0] = 2;
    std::vector<char> buf(1 << 16);
    auto encodes = [&](rqv_encoder e, const void *r) {
        XDR x;
        xdrmem_create(&x, buf.data(), static_cast<u_int>(buf.size()), XDR_ENCODE);
        bool ok = e(&x, r);
        xdr_destroy(&x);
        return ok;
    };
    EXPECT_FALSE(encodes(rqv_encode_quadmesh, &m)) << "a name longer than its field";
    m.name = s_mesh;
    EXPECT_TRUE(encodes(rqv_encode_quadmesh, &m));
    m.ndims = 4;
    EXPECT_FALSE(encodes(rqv_encode_quadmesh, &m)) << "no such number of dimensions";

    char *names[1] = {&wide_name[0]};
    DBmultimat mt = {};
    mt.nmats = 1;
    mt.matnames = names;
    EXPECT_FALSE(encodes(rqv_encode_multimat, &mt)) << "a name wider than 64 characters";
    names[0] = blank_name;
    EXPECT_FALSE(encodes(rqv_encode_multimat, &mt)) << "a blank would end the name";

    DBzonelist z = {};
    z.nshapes = 2;   // no arrays for two shapes
    EXPECT_FALSE(encodes(rqv_encode_zonelist, &z));
    z.nshapes = -1;
    EXPECT_FALSE(encodes(rqv_encode_zonelist, &z));
}

// Ends calls that hang: unless released first, it runs `end_hang` a
// minute after it was made, and again every second until it is released,
// and remembers that it had to.  A call that should return at once is
// checked by order, not by its time: it is released before the guard has
// acted.  No loaded machine takes a minute over a call that returns at
// once, and calls that wait are ended.
class HangGuard {
public:
    explicit HangGuard(std::function<void()> end_hang)
        : thread_([this, end_hang] {
              std::unique_lock<std::mutex> lock(mutex_);
              std::chrono::milliseconds wait = std::chrono::minutes(1);
              while (!changed_.wait_for(lock, wait, [this] { return released_; })) {
                  acted_ = true;
                  end_hang();
                  wait = std::chrono::seconds(1);
              }
          })
    {
    }
    ~HangGuard() { release(); }
    // Whether the call returned before the guard had to end it.
    bool release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        changed_.notify_one();
        if (thread_.joinable())
            thread_.join();
        return !acted_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false, acted_ = false;
    std::thread thread_;   // last: it starts once the rest is made
};

// Record streams over a socket pair, as the library makes them over TCP.
int read_fd(void *handle, void *buf, int len)
{
    ssize_t n = read(static_cast<rqv_conn *>(handle)->sock, buf, static_cast<size_t>(len));
    return n > 0 ? static_cast<int>(n) : -1;
}

int write_fd(void *handle, void *buf, int len)
{
    ssize_t n = write(static_cast<rqv_conn *>(handle)->sock, buf, static_cast<size_t>(len));
    return n > 0 ? static_cast<int>(n) : -1;
}

struct Pair {
    rqv_conn a, b;
    Pair()
    {
        int sv[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        for (rqv_conn *c : {&a, &b}) {
            c->sock = c == &a ? sv[0] : sv[1];
            xdrrec_create(&c->xdrs, 0, 0, c, read_fd, write_fd);
            c->stream = true;
        }
    }
    ~Pair()
    {
        rqv_close_connection(&a);
        rqv_close_connection(&b);
    }
};

TEST(RqvSim, RefusedRecordIsAnsweredWithAnErrorAndTheStreamStaysWhole)
{
    Pair p;
    char long_name[300];
    memset(long_name, 'n', sizeof long_name - 1);
    long_name[sizeof long_name - 1] = '\0';
    DBmultimat bad = {};
    bad.nmats = 0;
    DBmultimat good = bad;
    good.id = 9;
    char *name[1] = {long_name};
    bad.nmats = 1;
    bad.matnames = name;
    EXPECT_EQ(rqv_send_object(&p.a, rqv_encode_multimat, &bad), -1);
    EXPECT_EQ(rqv_errno, 204);
    EXPECT_EQ(rqv_send_object(&p.a, rqv_encode_multimat, &good), 0);

    XDR *x = &p.b.xdrs;
    x->x_op = XDR_DECODE;
    rqv_reply reply = {0, 0};
    ASSERT_TRUE(xdrrec_skiprecord(x));
    ASSERT_TRUE(xdr_rqv_reply(x, &reply));
    EXPECT_EQ(reply.status, 1);
    EXPECT_EQ(reply.error, 204);
    ASSERT_TRUE(xdrrec_skiprecord(x));
    ASSERT_TRUE(xdr_rqv_reply(x, &reply));
    EXPECT_EQ(reply.status, 0);
    DBmultimat *got = nullptr;
    ASSERT_TRUE(rqv_decode_multimat(x, &got));
    EXPECT_EQ(got->id, 9);
    DBFreeMultimat(got);
}

TEST(RqvSim, RequestFieldsArePaddedToTheirWidth)
{
    Pair p;
    rqv_request req = {RQV_QUERY, 0, DB_QUADVAR, "temp"};
    XDR *x = &p.b.xdrs;
    x->x_op = XDR_ENCODE;
    ASSERT_TRUE(xdr_rqv_request(x, &req));
    ASSERT_TRUE(xdrrec_endofrecord(x, 1));
    ASSERT_EQ(rqv_read_request(&p.a), 0);
    int code = 0, kind = 0;
    char text[9];
    rqv_request_fields(&code, &kind, text, 8);
    EXPECT_EQ(code, RQV_QUERY);
    EXPECT_EQ(kind, DB_QUADVAR);
    EXPECT_STREQ(text, "temp    ");
    char narrow[3];
    rqv_request_fields(&code, &kind, narrow, 2);
    EXPECT_STREQ(narrow, "te");
    // The other side gone: the read fails and the connection is closed.
    rqv_close_connection(&p.b);
    EXPECT_EQ(rqv_read_request(&p.a), -1);
    EXPECT_EQ(p.a.sock, -1);
}

TEST(RqvSim, TheWaitSeesARequestThatArrivedBehindTheLastOne)
{
    // The daemon's reply and its callback in one write: reading the first
    // takes in the second, and the socket has nothing more to show.
    Pair daemon, reader;
    XDR *x = &daemon.b.xdrs;
    x->x_op = XDR_ENCODE;
    rqv_request first = {RQV_PAUSE, 2, 0, ""}, second = {RQV_CALLBACK, 0, 0, "127.0.0.1"};
    ASSERT_TRUE(xdr_rqv_request(x, &first) && xdrrec_endofrecord(x, 0));
    ASSERT_TRUE(xdr_rqv_request(x, &second) && xdrrec_endofrecord(x, 1));
    ASSERT_EQ(rqv_read_request(&daemon.a), 0);
    EXPECT_EQ(rqv_request_record.code, RQV_PAUSE);
    struct pollfd socket_only = {daemon.a.sock, POLLIN, 0};
    ASSERT_EQ(poll(&socket_only, 1, 0), 0) << "the test needs the request in the stream alone";
    EXPECT_TRUE(rqv_buffered(&daemon.a));

    rqv_conn gone;   // a free connection is passed over
    rqv_conn *conns[3] = {&gone, &reader.a, &daemon.a};
    bool ready[3];
    // With a request at hand the wait only looks at the sockets: it does
    // not wait out the two minutes it is given.  A wait on them would be
    // ended by a byte the guard sends the reader's socket, and see it.
    {
        int other_side = reader.b.sock;
        HangGuard guard([other_side] { EXPECT_EQ(write(other_side, "x", 1), 1); });
        EXPECT_EQ(rqv_sim_wait(conns, 3, 120000, ready), 1);
        EXPECT_TRUE(guard.release()) << "the wait waited on the sockets";
    }
    EXPECT_FALSE(ready[0]);
    EXPECT_FALSE(ready[1]);
    EXPECT_TRUE(ready[2]);
    ASSERT_EQ(rqv_read_request(&daemon.a), 0);
    EXPECT_EQ(rqv_request_record.code, RQV_CALLBACK);
    EXPECT_STREQ(rqv_request_record.name, "127.0.0.1");
    EXPECT_FALSE(rqv_buffered(&daemon.a));
    EXPECT_EQ(rqv_sim_wait(conns, 3, 0, ready), 0);

    // A request on a socket, and a reader gone away, are seen as well.
    x = &reader.b.xdrs;
    x->x_op = XDR_ENCODE;
    ASSERT_TRUE(xdr_rqv_request(x, &first) && xdrrec_endofrecord(x, 1));
    rqv_close_connection(&daemon.b);
    EXPECT_EQ(rqv_sim_wait(conns, 3, 5000, ready), 2);
    EXPECT_TRUE(ready[1]);
    EXPECT_TRUE(ready[2]);
    EXPECT_EQ(rqv_read_request(&daemon.a), -1);
}

TEST(RqvSim, EveryTakenSlotRefusesARegistration)
{
    for (int i = 0; i < RQV_NSLOTS; i++)
        (i % 2 ? rqv_sockets : rqv_sim_daemon_sockets)[i].sock = 1000 + i;
    EXPECT_EQ(rqv_sim_connect("localhost", "user", "sim", nullptr), -1);
    EXPECT_EQ(rqv_errno, 203);
    for (int i = 0; i < RQV_NSLOTS; i++)
        rqv_sockets[i].sock = rqv_sim_daemon_sockets[i].sock = -1;
}

TEST(RqvSim, CounterAndSleep)
{
    int first = rqv_next_count();
    EXPECT_EQ(rqv_next_count(), first + 1);

    // No time to sleep: the calls return at once, where a sleep would wait
    // for an alarm that is not set (or set for years to come).  The
    // guard's alarm ends such a wait.
    {
        pthread_t caller = pthread_self();
        HangGuard guard([caller] { pthread_kill(caller, SIGALRM); });
        rqv_sleep(0);
        rqv_sleep(-3);
        EXPECT_TRUE(guard.release()) << "a sleep of no time waited";
    }

    // The alarm ends the sleep, not before its second (a loaded machine
    // can only make it later), and the process's own alarm handling comes
    // back afterwards.
    signal(SIGALRM, SIG_IGN);
    auto start = std::chrono::steady_clock::now();
    rqv_sleep(1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    struct sigaction now = {};
    sigaction(SIGALRM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    EXPECT_EQ(alarm(0), 0u);
    signal(SIGALRM, SIG_DFL);
}

}  // namespace
