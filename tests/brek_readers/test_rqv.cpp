// The live-simulation link against a daemon and simulations played by a
// python peer that speaks the wire with struct alone: the open handshake,
// the table of contents, variables, every object record, pause and
// continue, faults, time limits and the connection table.  A time limit is
// short only where a test waits for it to run out; elsewhere it only ends a
// hang, long enough for any loaded machine.

#include "readers_fixture.h"

#include "brek/rqv.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <memory>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

using Strings = std::vector<std::string>;

class RqvTest : public ReaderFileTest {
protected:
    pid_t peer = -1;
    int peer_out = -1;
    std::vector<DBfile *> files;

    void SetUp() override
    {
        ReaderFileTest::SetUp();
        rqv_timeout_ms = 20000;
        rqv_silence_ms = 20000;
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        peer = fork();
        ASSERT_GE(peer, 0);
        if (peer == 0) {
            dup2(out[1], 1);
            close(out[0]);
            std::string script = std::string(KVX_SOURCE_DIR) + "/tests/fixtures/rqv_peer.py";
            execl(KVX_PYTHON_EXE, KVX_PYTHON_EXE, script.c_str(), "300", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(out[1]);
        peer_out = out[0];
        // The peer says "ready" once its daemon listens.
        std::string line;
        while (line.find('\n') == std::string::npos) {
            struct pollfd p = {peer_out, POLLIN, 0};
            ASSERT_EQ(poll(&p, 1, 60000), 1) << "the peer did not start";
            char c[64];
            ssize_t n = read(peer_out, c, sizeof c);
            ASSERT_GT(n, 0) << "the peer ended";
            line.append(c, static_cast<size_t>(n));
        }
        ASSERT_EQ(line, "ready\n");
    }
    void TearDown() override
    {
        for (DBfile *f : files)
            DBClose(f);
        if (peer > 0) {
            kill(peer, SIGTERM);
            waitpid(peer, nullptr, 0);
        }
        if (peer_out >= 0)
            close(peer_out);
        for (rqv_conn &c : rqv_sockets)
            rqv_close_connection(&c);
        rqv_close_connection(&rqv_control);
        rqv_timeout_ms = 10000;
        rqv_silence_ms = 60000;
        ReaderFileTest::TearDown();
    }
    DBfile *open(const char *sim)
    {
        DBfile *f = DBOpen(sim, DB_RQV, DB_READ);
        if (f)
            files.push_back(f);
        return f;
    }
    void forget(DBfile *f)
    {
        files.erase(std::remove(files.begin(), files.end(), f), files.end());
    }
};

TEST_F(RqvTest, OpenListAndClose)
{
    DBfile *f = open("sim1");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, DB_RQV);
    EXPECT_STREQ(f->name, "sim1");
    EXPECT_EQ(db_rqv_SlotId(f), 0);
    DBtoc *toc = DBGetToc(f);
    ASSERT_NE(toc, nullptr);
    Strings q(toc->qmesh_names, toc->qmesh_names + toc->nqmesh);
    EXPECT_EQ(q, Strings{"qm"});
    EXPECT_EQ(toc->nqvar, 1);
    EXPECT_EQ(toc->nucdmesh, 1);
    EXPECT_EQ(toc->nucdvar, 1);
    EXPECT_EQ(toc->nmat, 1);
    EXPECT_EQ(toc->nmultimesh, 1);
    EXPECT_EQ(toc->nmultimatspecies, 0);  // type 523 is not listed, nor 999
    char dir[DB_PATH_MAX];
    ASSERT_EQ(DBGetDir(f, dir), 0);
    EXPECT_STREQ(dir, "/");
    CaptureStdout();
    DBFilters(f, stdout);
    fflush(stdout);
    EXPECT_EQ(GetCapturedStdout(), "RQV Device Driver\n");
    forget(f);
    EXPECT_EQ(DBClose(f), 0);
    EXPECT_EQ(rqv_sockets[0].sock, -1);
    EXPECT_TRUE(reports().empty());
}

TEST_F(RqvTest, Variables)
{
    DBfile *f = open("sim1");
    ASSERT_NE(f, nullptr);
    int *i = static_cast<int *>(DBGetVar(f, "ival"));
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(*i, 7);
    free(i);
    double *d = static_cast<double *>(DBGetVar(f, "dval"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(*d, 1.25);
    free(d);
    char *t = static_cast<char *>(DBGetVar(f, "text"));
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "hello");
    free(t);
    EXPECT_EQ(DBGetVarLength(f, "ival"), 10);
    EXPECT_EQ(DBGetVarByteLength(f, "ival"), 40);
    EXPECT_EQ(DBInqMeshtype(f, "ival"), 510);
    // The type is that of the value the simulation sends.
    EXPECT_EQ(DBGetVarType(f, "ival"), DB_INTEGER);
    EXPECT_EQ(DBGetVarType(f, "fval"), DB_FLOAT);
    EXPECT_EQ(DBGetVarType(f, "dval"), DB_DOUBLE);
    EXPECT_EQ(DBGetVarType(f, "text"), DB_CHAR);
    char mesh[DB_PATH_MAX];
    ASSERT_EQ(DBInqMeshname(f, "text", mesh), 0);
    EXPECT_STREQ(mesh, "mesh");
    EXPECT_TRUE(reports().empty());

    // An answer of a type the question does not allow (a mesh name that
    // is no text, a length or mesh type that is no integer) is not the
    // answer to it: the link is out of step and is closed.  The others
    // keep it.
    const struct {
        std::function<bool(DBfile *)> call;
        const char *report;
        bool closes;
    } cases[] = {
        {[](DBfile *g) { return DBGetVar(g, "odd") == nullptr; },
         "db_rqv_GetVar: Not implemented: unknown data type", false},
        {[](DBfile *g) { return DBGetVarType(g, "odd") < 0; },
         "db_rqv_GetVarType: Not implemented: unknown data type", false},
        {[](DBfile *g) { return DBGetVarLength(g, "fval") < 0; },
         "db_rqv_GetVarLength: Protocol error: integer expected", true},
        {[](DBfile *g) { return DBInqMeshtype(g, "fval") < 0; },
         "db_rqv_InqMeshtype: Internal error: integer expected", true},
        {[&](DBfile *g) { return DBInqMeshname(g, "fval", mesh) < 0; },
         "db_rqv_InqMeshname: Internal error: character expected", true},
        {[](DBfile *g) { return DBGetVar(g, "missing") == nullptr; },
         "db_rqv_GetVar: Protocol error: error reading variable", false},
        {[](DBfile *g) { int x; return DBReadVar(g, "missing", &x) < 0; },
         "db_rqv_ReadVar: Object not found: received an error reply", false},
        // A read needs the length it is held to: this simulation answers
        // the question of it with a float.
        {[](DBfile *g) { float x; return DBReadVar(g, "fval", &x) < 0; },
         "db_rqv_ReadVar: Protocol error: integer expected", true},
        {[](DBfile *g) { return DBSetDir(g, "/state1") < 0; },
         "db_rqv_SetDir: Not implemented: /state1", false},
    };
    for (const auto &c : cases) {
        DBfile *g = open("sim1");
        ASSERT_NE(g, nullptr);
        reports().clear();
        EXPECT_TRUE(c.call(g)) << c.report;
        EXPECT_EQ(reports(), Strings{c.report});
        EXPECT_EQ(db_rqv_SlotId(g) < 0, c.closes) << c.report;
        // Replies of status 1 keep the connection.
        if (!c.closes) {
            EXPECT_EQ(DBGetVarLength(g, "ival"), 10) << c.report;
        }
        forget(g);
        DBClose(g);
    }
}

TEST_F(RqvTest, ObjectRecords)
{
    DBfile *f = open("sim1");
    ASSERT_NE(f, nullptr);
    DBucdmesh *m = DBGetUcdmesh(f, "mesh");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "mesh");
    EXPECT_EQ(m->nnodes, 4);
    EXPECT_EQ(m->dtime, 1.5);
    EXPECT_EQ(static_cast<float *>(m->coords[1])[2], 1.0f);
    EXPECT_EQ(m->coords[2], nullptr);  // ndims 2
    ASSERT_NE(m->zones, nullptr);
    EXPECT_EQ(m->zones->nzones, 1);
    ASSERT_NE(m->faces, nullptr);
    EXPECT_EQ(m->faces->nfaces, 4);
    DBFreeUcdmesh(m);

    DBucdvar *uv = DBGetUcdvar(f, "uv");
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv->dtime, 1.5);
    EXPECT_EQ(uv->nels, 4);
    EXPECT_EQ(static_cast<float *>(uv->vals[0])[3], 3.0f);
    DBFreeUcdvar(uv);

    DBquadmesh *q = DBGetQuadmesh(f, "qm");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->ndims, 2);
    EXPECT_NE(q->coords[1], nullptr);
    EXPECT_EQ(q->coords[2], nullptr);  // three arrays came, two are kept
    EXPECT_STREQ(q->labels[0], "X");
    DBFreeQuadmesh(q);

    // 2,500 doubles arrive as floats; the data type word says double.
    DBquadvar *qv = DBGetQuadvar(f, "qv");
    ASSERT_NE(qv, nullptr);
    EXPECT_EQ(qv->datatype, DB_FLOAT);
    ASSERT_EQ(qv->nels, 2500);
    for (int k : {0, 1023, 1024, 2047, 2048, 2499})
        EXPECT_EQ(static_cast<float *>(qv->vals[0])[k], static_cast<float>(k * 0.1)) << k;
    DBFreeQuadvar(qv);
    qv = DBGetQuadvar(f, "chars");
    ASSERT_NE(qv, nullptr);
    EXPECT_EQ(static_cast<float *>(qv->vals[0])[0], 65.0f);
    EXPECT_EQ(static_cast<float *>(qv->vals[0])[1], -56.0f);
    DBFreeQuadvar(qv);

    DBmaterial *mat = DBGetMaterial(f, "mat");
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->stride[0], 1);
    EXPECT_EQ(mat->stride[1], 2);
    EXPECT_EQ(mat->stride[2], -1);
    EXPECT_EQ(mat->datatype, DB_FLOAT);
    EXPECT_EQ(static_cast<float *>(mat->mix_vf)[1], 0.75f);
    DBFreeMaterial(mat);

    DBmultimesh *mm = DBGetMultimesh(f, "mm");
    ASSERT_NE(mm, nullptr);
    ASSERT_EQ(mm->nblocks, 3);
    EXPECT_STREQ(mm->meshnames[0], "blk_1");
    EXPECT_EQ(strlen(mm->meshnames[1]), 64u);
    EXPECT_STREQ(mm->meshnames[2], "blk_3");
    EXPECT_EQ(mm->dirids[2], 0);
    DBFreeMultimesh(mm);
    DBmultimatspecies *ms = DBGetMultimatspecies(f, "mms");
    ASSERT_NE(ms, nullptr);
    EXPECT_STREQ(ms->specnames[0], "sp1");
    DBFreeMultimatspecies(ms);
    EXPECT_TRUE(reports().empty());

    // Blocks are read by their names: an empty name field refuses the
    // record, and the link stays in step.
    EXPECT_EQ(DBGetMultimesh(f, "unnamed"), nullptr);
    EXPECT_EQ(reports(), Strings{"db_rqv_GetMultimesh: Low-level function call failed: meshnames of unnamed: "
                                 "block 2 has no name"});
    mm = DBGetMultimesh(f, "mm");
    EXPECT_NE(mm, nullptr);
    DBFreeMultimesh(mm);
}

TEST_F(RqvTest, CountsBeyondTheirArraysAreRefused)
{
    const struct {
        std::function<bool(DBfile *)> read;  // true when a record came back
        const char *report;
    } cases[] = {
        {[](DBfile *g) { DBucdvar *v = DBGetUcdvar(g, "liar"); DBFreeUcdvar(v); return v != nullptr; },
         "db_rqv_GetUcdvar: Protocol error: error reading ucdvar"},
        {[](DBfile *g) { DBquadvar *v = DBGetQuadvar(g, "liar"); DBFreeQuadvar(v); return v != nullptr; },
         "db_rqv_GetQuadvar: Protocol error: error reading quadvar"},
        {[](DBfile *g) { DBmultimesh *v = DBGetMultimesh(g, "liar"); DBFreeMultimesh(v); return v != nullptr; },
         "db_rqv_GetMultimesh: Protocol error: error reading multimesh"},
        {[](DBfile *g) { DBucdmesh *v = DBGetUcdmesh(g, "badnodes"); DBFreeUcdmesh(v); return v != nullptr; },
         "db_rqv_GetUcdmesh: Protocol error: error reading UCD mesh"},
        {[](DBfile *g) { DBucdvar *v = DBGetUcdvar(g, "huge"); DBFreeUcdvar(v); return v != nullptr; },
         "db_rqv_GetUcdvar: Protocol error: error reading ucdvar"},
        {[](DBfile *g) { DBucdvar *v = DBGetUcdvar(g, "short"); DBFreeUcdvar(v); return v != nullptr; },
         "db_rqv_GetUcdvar: Protocol error: error reading ucdvar"},
        // x coordinates of a type no reader knows: a count and no values.
        {[](DBfile *g) { DBquadmesh *v = DBGetQuadmesh(g, "type9"); DBFreeQuadmesh(v); return v != nullptr; },
         "db_rqv_GetQuadmesh: Protocol error: error reading quadmesh"},
    };
    for (const auto &c : cases) {
        DBfile *f = open("sim1");
        ASSERT_NE(f, nullptr);
        reports().clear();
        EXPECT_FALSE(c.read(f)) << c.report;
        EXPECT_EQ(reports(), Strings{c.report});
        forget(f);
        DBClose(f);
    }
}

TEST_F(RqvTest, ShapeCountsNoSumCanHoldAreRefusedAsFilesRefuseThem)
{
    // Groups of 2^31 - 1 shapes of 2^31 - 1 nodes: the first alone needs
    // (2^31 - 1)^2 entries of a node list of 4.  The record was read to its
    // end: the link stays.
    const std::string need = "shapecnt of %: its shapes need 4611686014132420609 nodelist entries, lnodelist is 4";
    auto fault = [&](const char *name) {
        std::string f = need;
        return f.replace(f.find('%'), 1, name);
    };
    const struct {
        std::function<bool(DBfile *)> read;  // true when a record came back
        const char *fname, *name;
    } cases[] = {
        {[](DBfile *g) { DBzonelist *z = DBGetZonelist(g, "zoverflow"); DBFreeZonelist(z); return z != nullptr; },
         "db_rqv_GetZonelist", "zoverflow"},
        {[](DBfile *g) { DBucdmesh *m = DBGetUcdmesh(g, "zoverflow"); DBFreeUcdmesh(m); return m != nullptr; },
         "db_rqv_GetUcdmesh", "zoverflow"},
        {[](DBfile *g) { DBfacelist *l = DBGetFacelist(g, "foverflow"); DBFreeFacelist(l); return l != nullptr; },
         "db_rqv_GetFacelist", "foverflow"},
        {[](DBfile *g) { DBucdmesh *m = DBGetUcdmesh(g, "foverflow"); DBFreeUcdmesh(m); return m != nullptr; },
         "db_rqv_GetUcdmesh", "foverflow"},
    };
    DBfile *f = open("sim1");
    ASSERT_NE(f, nullptr);
    for (const auto &c : cases) {
        std::string report = std::string(c.fname) + ": Low-level function call failed: " + fault(c.name);
        reports().clear();
        EXPECT_FALSE(c.read(f)) << report;
        EXPECT_EQ(reports(), Strings{report});
        EXPECT_EQ(DBErrorFault(), fault(c.name));
        EXPECT_EQ(DBGetVarLength(f, "ival"), 10) << report;
    }
}

// Shape counts that do not add up to the zones of a list (groups of no
// nodes that count 2^31 - 1 zones, or groups that cover half of them) would
// have the walkers of the list go by other zones than it has: the live
// record is refused as the same list in a file is, for the same reason.
TEST_F(RqvTest, ShapeCountsThatDoNotAddUpToTheListAreRefusedAsFilesRefuseThem)
{
    const struct {
        const char *name, *why;
        bool faces;
    } cases[] = {
        {"zcountsover", "the shape counts add up to 2147483651, nzones is 4", false},
        {"zcountsshort", "the shape counts add up to 2, nzones is 4", false},
        {"fcountsover", "the shape counts add up to 2147483651, nfaces is 4", true},
    };
    // The same lists in a file.
    DBfile *file = create();
    ASSERT_NE(file, nullptr);
    const int nodes[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}, quad = DB_ZONETYPE_QUAD;
    const int over_cnt[2] = {4, 0x7FFFFFFF}, over_size[2] = {4, 0}, short_cnt[1] = {2}, short_size[1] = {4};
    const int types[2] = {quad, quad}, face_cnt[2] = {4, 0x7FFFFFFF}, face_size[2] = {2, 0};
    ASSERT_EQ(DBPutZonelist2(file, "zcountsover", 4, 2, nodes, 16, 0, 0, 0, types, over_size, over_cnt, 2, nullptr), 0);
    ASSERT_EQ(DBPutZonelist2(file, "zcountsshort", 4, 2, nodes, 8, 0, 0, 0, types, short_size, short_cnt, 1, nullptr),
              0);
    ASSERT_EQ(DBPutFacelist(file, "fcountsover", 4, 3, nodes, 8, 0, nullptr, face_size, face_cnt, 2, nullptr,
                            nullptr, 0),
              0);
    DBfile *live = open("sim1");
    ASSERT_NE(live, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fault = std::string("shapecnt of ") + c.name + ": " + c.why;
        auto list = [&](DBfile *g) {
            if (c.faces) {
                DBfacelist *l = DBGetFacelist(g, c.name);
                DBFreeFacelist(l);
                return l != nullptr;
            }
            DBzonelist *z = DBGetZonelist(g, c.name);
            DBFreeZonelist(z);
            return z != nullptr;
        };
        reports().clear();
        EXPECT_FALSE(list(file));
        EXPECT_EQ(DBErrorFault(), fault);
        reports().clear();
        EXPECT_FALSE(list(live));
        EXPECT_EQ(reports(), Strings{std::string(c.faces ? "db_rqv_GetFacelist" : "db_rqv_GetZonelist") +
                                     ": Low-level function call failed: " + fault});
        EXPECT_EQ(DBErrorFault(), fault);
        // The mesh of the list is refused with it; the link stays.
        reports().clear();
        DBucdmesh *m = DBGetUcdmesh(live, c.name);
        EXPECT_EQ(m, nullptr);
        DBFreeUcdmesh(m);
        EXPECT_EQ(reports(), Strings{"db_rqv_GetUcdmesh: Low-level function call failed: " + fault});
        EXPECT_EQ(DBGetVarLength(live, "ival"), 10);
    }
    DBClose(file);
}

TEST_F(RqvTest, AnAnswerSentTwiceClosesTheLinkAtTheFirstThatDoesNotFit)
{
    // Each simulation sends every answer about one name twice.  The first
    // call takes its answer; the second takes the copy, which is not the
    // answer to its question (another object's record, a value of another
    // type, a record of another kind), and closes the link.
    char mesh[DB_PATH_MAX];
    const struct {
        const char *sim;
        std::function<bool(DBfile *)> first, second;  // true when it succeeded
        const char *report;                             // of the second
    } cases[] = {
        {"simtwice_uv", [](DBfile *g) { DBucdvar *v = DBGetUcdvar(g, "uv"); DBFreeUcdvar(v); return v != nullptr; },
         [](DBfile *g) { DBucdvar *v = DBGetUcdvar(g, "uv2"); DBFreeUcdvar(v); return v != nullptr; },
         "db_rqv_GetUcdvar: Protocol error: error reading ucdvar"},
        {"simtwice_qm", [](DBfile *g) { DBquadmesh *m = DBGetQuadmesh(g, "qm"); DBFreeQuadmesh(m); return m != nullptr; },
         [](DBfile *g) { DBmaterial *m = DBGetMaterial(g, "mat"); DBFreeMaterial(m); return m != nullptr; },
         "db_rqv_GetMaterial: Protocol error: error reading material"},
        {"simtwice_ival", [](DBfile *g) { return DBGetVarLength(g, "ival") == 10; },
         [&](DBfile *g) { return DBInqMeshname(g, "text", mesh) == 0; },
         "db_rqv_InqMeshname: Internal error: character expected"},
        {"simtwice_text", [](DBfile *g) { char *t = static_cast<char *>(DBGetVar(g, "text")); free(t); return t != nullptr; },
         [](DBfile *g) { return DBGetVarLength(g, "ival") == 10; },
         "db_rqv_GetVarLength: Protocol error: integer expected"},
        // The table of contents read at the open, then its copy in the
        // place of a value.
        {"simtwice_toc", [](DBfile *) { return true; },
         [](DBfile *g) { int *i = static_cast<int *>(DBGetVar(g, "ival")); free(i); return i != nullptr; },
         "db_rqv_GetVar: Protocol error: error reading variable"},
    };
    for (const auto &c : cases) {
        DBfile *f = open(c.sim);
        ASSERT_NE(f, nullptr) << c.sim;
        reports().clear();
        EXPECT_TRUE(c.first(f)) << c.sim;
        EXPECT_TRUE(reports().empty()) << c.sim;
        EXPECT_FALSE(c.second(f)) << c.sim;
        EXPECT_EQ(reports(), Strings{c.report}) << c.sim;
        EXPECT_EQ(db_rqv_SlotId(f), -1) << c.sim;
        forget(f);
        DBClose(f);
    }
    // The same questions of a simulation that answers each once.
    DBfile *f = open("sim1");
    ASSERT_NE(f, nullptr);
    reports().clear();
    for (const auto &c : cases) {
        EXPECT_TRUE(c.first(f)) << c.sim;
        EXPECT_TRUE(c.second(f)) << c.sim;
    }
    EXPECT_TRUE(reports().empty()) << reports().front();
}

TEST_F(RqvTest, FaultsAndTheConnection)
{
    DBfile *f = open("sim1");
    ASSERT_NE(f, nullptr);
    // Status 1: the connection stays.
    EXPECT_EQ(DBGetUcdvar(f, "fail"), nullptr);
    EXPECT_EQ(rqv_errno, 12);
    EXPECT_GE(db_rqv_SlotId(f), 0);
    EXPECT_EQ(DBGetVarLength(f, "ival"), 10);
    // Status 2 cannot be read: the connection is closed, and later requests
    // fail without sending anything.
    reports().clear();
    EXPECT_EQ(DBGetUcdvar(f, "broken"), nullptr);
    EXPECT_EQ(rqv_errno, RQV_E_XDR);
    EXPECT_EQ(db_rqv_SlotId(f), -1);
    reports().clear();
    EXPECT_EQ(DBGetVarLength(f, "ival"), -1);
    EXPECT_EQ(reports(), Strings{"db_rqv_GetVarLength: Protocol error: error reading variable"});
    reports().clear();
    EXPECT_EQ(DBPause(f), -1);
    EXPECT_EQ(reports(), Strings{"db_rqv_Pause: Protocol error: connection closed"});
}

TEST_F(RqvTest, AFreedSlotReusedByANewOpenIsNotReachedByTheOldFile)
{
    DBfile *old = open("sim1");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(DBGetUcdvar(old, "broken"), nullptr);
    DBfile *fresh = open("sim2");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(db_rqv_SlotId(fresh), 0);  // the slot the old file had
    reports().clear();
    EXPECT_EQ(DBGetVarLength(old, "ival"), -1);
    EXPECT_EQ(reports(), Strings{"db_rqv_GetVarLength: Protocol error: error reading variable"});
    EXPECT_EQ(DBGetVarLength(fresh, "ival"), 10);
    // Closing the old file leaves the new connection alone.
    forget(old);
    DBClose(old);
    EXPECT_EQ(DBGetVarLength(fresh, "ival"), 10);
}

TEST_F(RqvTest, PauseAndContinue)
{
    DBfile *f = open("sim1");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(DBPause(f), 0);
    EXPECT_EQ(DBContinue(f), 0);
    DBfile *g = open("simstubborn");
    ASSERT_NE(g, nullptr);
    reports().clear();
    EXPECT_EQ(DBPause(g), -1);
    EXPECT_EQ(reports(), Strings{"db_rqv_Pause: Protocol error: Received an error reply"});
    EXPECT_EQ(DBContinue(g), 0);  // the connection stays
}

TEST_F(RqvTest, OpenFailuresAndTimeLimits)
{
    reports().clear();
    EXPECT_EQ(open("nosuch"), nullptr);
    EXPECT_EQ(reports(), Strings{"db_rqv_Open: Object not found: received an error reply"});
    // The daemon answers, and no simulation ever connects back: the wait
    // for it, shortened, runs out.  Connecting to the daemon and writing
    // to it wait for nothing.
    reports().clear();
    rqv_timeout_ms = 500;
    EXPECT_EQ(open("nocallback"), nullptr);
    rqv_timeout_ms = 20000;
    EXPECT_EQ(reports(), Strings{"db_rqv_Open: Low-level function call failed: server_accept (timed out)"});
    for (const rqv_conn &c : rqv_sockets)
        EXPECT_EQ(c.sock, -1);
    // A table of contents that cannot be read: no file, no connection.
    reports().clear();
    EXPECT_EQ(open("simbrokentoc"), nullptr);
    EXPECT_EQ(reports(), Strings{"db_rqv_NewToc: Protocol error: error reading table of contents"});
    for (const rqv_conn &c : rqv_sockets)
        EXPECT_EQ(c.sock, -1);
    // A simulation that stops answering, for longer than the silence
    // allowed, shortened.
    DBfile *f = open("sim1");
    ASSERT_NE(f, nullptr);
    reports().clear();
    rqv_silence_ms = 500;
    EXPECT_EQ(DBGetUcdvar(f, "silent"), nullptr);
    rqv_silence_ms = 20000;
    EXPECT_EQ(reports(), Strings{"db_rqv_GetUcdvar: Protocol error: error reading ucdvar (timed out)"});
    EXPECT_EQ(db_rqv_SlotId(f), -1);
    // Names too long for their field are refused, not cut.
    reports().clear();
    EXPECT_EQ(open(std::string(300, 's').c_str()), nullptr);
    EXPECT_EQ(reports(), Strings{"db_rqv_Open: Protocol error: error writing connect information"});
}

TEST_F(RqvTest, AQuadMeshOfNoKnownDimensionIsRefused)
{
    // 2-D dims and coordinates, and an ndims that says otherwise: the
    // record is refused (and its connection closed, as for any record that
    // cannot be read).
    for (const char *name : {"ndims0", "ndims_1", "ndims4", "ndims1000000"}) {
        DBfile *f = open("sim1");
        ASSERT_NE(f, nullptr);
        reports().clear();
        EXPECT_EQ(DBGetQuadmesh(f, name), nullptr) << name;
        EXPECT_EQ(reports(), Strings{"db_rqv_GetQuadmesh: Protocol error: error reading quadmesh"}) << name;
        forget(f);
        DBClose(f);
    }
    // ndims 1 is a 1-D mesh, as a file may hold one: its one axis only.
    DBfile *f = open("sim1");
    ASSERT_NE(f, nullptr);
    DBquadmesh *m = DBGetQuadmesh(f, "ndims1");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ndims, 1);
    EXPECT_NE(m->coords[0], nullptr);
    EXPECT_EQ(m->coords[1], nullptr);
    DBFreeQuadmesh(m);
}

TEST_F(RqvTest, AnAnswerThatKeepsArrivingIsReadHoweverLongItTakes)
{
    // The silence allowed, shortened from its minute to half a second: a
    // hundred times the 5 ms between two of the 150 pieces of
    // trickle5x150's answers, shorter than the 0.745 s one of them takes
    // at least in all.
    rqv_silence_ms = 500;
    DBfile *f = open("simtrickle5x150");
    ASSERT_NE(f, nullptr);
    DBquadvar *qv = DBGetQuadvar(f, "qv");
    ASSERT_NE(qv, nullptr) << reports().front();
    ASSERT_EQ(qv->nels, 2500);
    EXPECT_EQ(static_cast<float *>(qv->vals[0])[2499], static_cast<float>(2499 * 0.1));
    DBFreeQuadvar(qv);
    EXPECT_GE(db_rqv_SlotId(f), 0);
    // Answers of slow150 that together take longer than the silence
    // allowed (six of at least 0.15 s each) are all taken.
    DBfile *g = open("slow150");
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(DBGetVarLength(g, "ival"), 10) << i;
    EXPECT_TRUE(reports().empty()) << reports().front();
}

TEST_F(RqvTest, TheSeventeenthSimulationFindsNoSlot)
{
    for (int k = 0; k < RQV_NSLOTS; k++)
        ASSERT_NE(open(("sim" + std::to_string(k)).c_str()), nullptr) << k;
    reports().clear();
    EXPECT_EQ(open("sim16"), nullptr);
    EXPECT_EQ(reports(), Strings{"db_rqv_Open: Too many server connections"});
}

TEST_F(RqvTest, AZoneListRecordMakesEveryZoneReal)
{
    DBfile *f = open("zones1");
    ASSERT_NE(f, nullptr);
    DBucdmesh *m = DBGetUcdmesh(f, "umesh");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->zones, nullptr);
    EXPECT_EQ(m->zones->nzones, 2);
    EXPECT_EQ(m->zones->min_index, 0);
    EXPECT_EQ(m->zones->max_index, 1);
    DBFreeUcdmesh(m);
    EXPECT_TRUE(reports().empty());
}

TEST_F(RqvTest, NamesFromTheRootReachTheSimulation)
{
    // The one directory of a simulation is "/": a name from there is the
    // same object, asked again and again.
    DBfile *f = open("zones1");
    ASSERT_NE(f, nullptr);
    for (const char *name : {"/umat", "umat", "/umat"}) {
        DBmaterial *mat = DBGetMaterial(f, name);
        ASSERT_NE(mat, nullptr) << name;
        EXPECT_EQ(mat->matlist[1], 2) << name;
        DBFreeMaterial(mat);
    }
    DBucdvar *v = DBGetUcdvar(f, "/uzv");
    ASSERT_NE(v, nullptr);
    DBFreeUcdvar(v);
    EXPECT_TRUE(reports().empty()) << reports().front();
    char dir[DB_PATH_MAX];
    ASSERT_EQ(DBGetDir(f, dir), 0);
    EXPECT_STREQ(dir, "/");
}

TEST_F(RqvTest, TheDriverTellsWhetherAVariableExistsItsTypeAndNoComponents)
{
    DBfile *f = open("zones1");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(DBInqVarExists(f, "time"), 1);
    EXPECT_EQ(DBInqVarExists(f, "umesh"), 1);
    EXPECT_EQ(DBInqVarExists(f, "dtime"), 0);
    EXPECT_EQ(DBGetVarType(f, "cycle"), DB_INTEGER);
    EXPECT_EQ(DBGetVarType(f, "time"), DB_FLOAT);
    EXPECT_EQ(DBGetVarType(f, "_fileinfo"), DB_CHAR);
    EXPECT_EQ(DBGetComponentType(f, "umesh", "cycle"), DB_NOTYPE);
    EXPECT_TRUE(reports().empty()) << reports().front();
    DBfile *d = open("zonesd1");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DBGetVarType(d, "time"), DB_DOUBLE);
    // An answer nobody can read is still reported.
    DBfile *b = open("sim1");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(DBInqVarExists(b, "broken"), 0);
    EXPECT_EQ(reports(), Strings{"db_rqv_InqVarExists: Protocol error: error reading variable"});
}

TEST_F(RqvTest, AReadIsHeldToWhatTheSimulationAnnounced)
{
    // Sound answers: numbers of their announced width, the text in a
    // buffer of its announced length.
    DBfile *f = open("zones1");
    ASSERT_NE(f, nullptr);
    int cycle = 0;
    float time = 0;
    ASSERT_EQ(DBReadVar(f, "cycle", &cycle), 0);
    EXPECT_EQ(cycle, 7);
    ASSERT_EQ(DBReadVar(f, "time", &time), 0);
    EXPECT_EQ(time, 0.75f);
    int len = DBGetVarLength(f, "_fileinfo");
    ASSERT_EQ(len, 22);
    std::vector<char> info(static_cast<size_t>(len));
    ASSERT_EQ(DBReadVar(f, "_fileinfo", info.data()), 0);
    EXPECT_EQ(std::string(info.data(), info.size()), "two zones, served live");
    DBfile *d = open("zonesd1");
    ASSERT_NE(d, nullptr);
    double wide = 0;
    ASSERT_EQ(DBReadVar(d, "time", &wide), 0);
    EXPECT_EQ(wide, 0.75);
    EXPECT_TRUE(reports().empty()) << reports().front();

    // Each liar's answer is refused with its message and written nowhere:
    // the buffers are sized by what was announced, on the heap, so that
    // the sanitizer sees a write past them.
    const char *unlike = "db_rqv_ReadVar: Protocol error: value unlike its announced type or length";
    const struct {
        const char *sim, *var;
        bool ask_length;      // the caller sizes its buffer by the length
        size_t buffer;        // otherwise by the type it expects
        const char *report;
    } cases[] = {
        {"lieinfo", "_fileinfo", true, 0, unlike},            // 255 characters for 1
        {"liechange", "_fileinfo", true, 0, unlike},          // 1 announced, 255 when asked again
        {"liecycle", "cycle", false, sizeof(int), unlike},    // a text for an int
        {"liedouble", "cycle", false, sizeof(int), unlike},   // a double for an int
        {"liehuge", "_fileinfo", true, 0, "db_rqv_GetVarLength: Protocol error: variable too long"},
    };
    for (const auto &c : cases) {
        DBfile *g = open(c.sim);
        ASSERT_NE(g, nullptr) << c.sim;
        reports().clear();
        size_t size = c.buffer;
        if (c.ask_length) {
            int n = DBGetVarLength(g, c.var);
            if (n < 0) {
                EXPECT_EQ(reports(), Strings{c.report}) << c.sim;
                continue;
            }
            size = static_cast<size_t>(n) + 1;
        }
        std::unique_ptr<char[]> buffer(new char[size]);
        EXPECT_EQ(DBReadVar(g, c.var, buffer.get()), -1) << c.sim;
        EXPECT_EQ(reports(), Strings{c.report}) << c.sim;
        // A refusal keeps the connection.
        EXPECT_GE(db_rqv_SlotId(g), 0) << c.sim;
    }
    DBfile *g = open("liehuge");
    ASSERT_NE(g, nullptr);
    reports().clear();
    EXPECT_EQ(DBGetVarByteLength(g, "_fileinfo"), -1);
    EXPECT_EQ(reports(), Strings{"db_rqv_GetVarByteLength: Protocol error: variable too long"});
}

TEST(RqvValues, ArraysArriveAsFloats)
{
    // The decoder on bytes made here: 2,500 doubles, then chars.
    std::vector<char> buf(64 * 1024);
    XDR x;
    xdrmem_create(&x, buf.data(), static_cast<u_int>(buf.size()), XDR_ENCODE);
    int type = 2, n = 2500;
    xdr_int(&x, &type);
    xdr_int(&x, &n);
    for (int i = 0; i < n; i++) {
        double d = i / 3.0;
        xdr_double(&x, &d);
    }
    type = 3;
    n = 2;
    xdr_int(&x, &type);
    xdr_int(&x, &n);
    for (char c : {static_cast<char>(65), static_cast<char>(200)})
        xdr_char(&x, &c);
    type = 1;
    n = 0x7FFFFFF0;  // far more than can follow
    xdr_int(&x, &type);
    xdr_int(&x, &n);
    xdr_destroy(&x);
    xdrmem_create(&x, buf.data(), static_cast<u_int>(buf.size()), XDR_DECODE);
    rqv_values v;
    ASSERT_TRUE(xdr_rqv_values(&x, &v));
    ASSERT_EQ(v.count, 2500u);
    EXPECT_EQ(v.values[2499], static_cast<float>(2499 / 3.0));
    free(v.values);
    ASSERT_TRUE(xdr_rqv_values(&x, &v));
    EXPECT_EQ(v.values[0], 65.0f);
    EXPECT_EQ(v.values[1], -56.0f);
    free(v.values);
    EXPECT_FALSE(xdr_rqv_values(&x, &v));
    EXPECT_EQ(v.values, nullptr);
    xdr_destroy(&x);
}

TEST(RqvValues, AnArrayOfATypeNoReaderKnowsIsRefused)
{
    // Types 0 to 3 are int, float, double and char; any other has no
    // values a reader could take, even with a count of none.
    for (int type : {-1, 4, 9}) {
        for (int n : {0, 3}) {
            std::vector<char> buf(64);
            XDR x;
            xdrmem_create(&x, buf.data(), static_cast<u_int>(buf.size()), XDR_ENCODE);
            xdr_int(&x, &type);
            xdr_int(&x, &n);
            xdr_destroy(&x);
            xdrmem_create(&x, buf.data(), static_cast<u_int>(buf.size()), XDR_DECODE);
            rqv_values v;
            EXPECT_FALSE(xdr_rqv_values(&x, &v)) << type << " " << n;
            EXPECT_EQ(v.values, nullptr);
            xdr_destroy(&x);
        }
    }
}

TEST(RqvFields, NamesEndAtTheFirstBlank)
{
    std::string blk = "blk_1" + std::string(59, ' ');
    std::unique_ptr<char, decltype(&free)> a(rqv_field_name(blk.c_str()), free);
    EXPECT_STREQ(a.get(), "blk_1");
    std::string full(64, 'q');
    full += "tail";
    std::unique_ptr<char, decltype(&free)> b(rqv_field_name(full.c_str()), free);
    EXPECT_EQ(std::string(b.get()), std::string(64, 'q'));
    EXPECT_EQ(rqv_field_name(std::string(64, ' ').c_str()), nullptr);
}

}  // namespace

namespace {

TEST_F(RqvTest, TheControlConnection)
{
    rqv_control_list list;
    int sock = rqv_control_open(&list);
    ASSERT_GE(sock, 0);
    ASSERT_EQ(list.nsims, 2);
    EXPECT_STREQ(list.sim_names[1], "sim2");
    ASSERT_EQ(list.nobj_total, 3);
    EXPECT_STREQ(list.obj_names[2], "qm");
    EXPECT_EQ(list.obj_types[0], DB_UCDMESH);
    EXPECT_EQ(list.extra2[1], 4);
    rqv_free_control_list(&list);
    // A second open leaves the first alone.
    rqv_control_list again;
    EXPECT_EQ(rqv_control_open(&again), -1);
    EXPECT_EQ(rqv_errno, RQV_E_STATE);
    EXPECT_EQ(rqv_control.sock, sock);
    // The daemon's notice, then the name of the simulation with news.
    EXPECT_EQ(rqv_control_read_request(), 835);
    char *name = nullptr;
    ASSERT_EQ(rqv_control_sim_id(&name), 0);
    EXPECT_STREQ(name, "sim1");
    free(name);
    ASSERT_EQ(rqv_control_info(&list), 0);
    EXPECT_EQ(list.nsims, 2);
    rqv_free_control_list(&list);
    EXPECT_EQ(rqv_control_close(), 0);
    EXPECT_EQ(rqv_control.sock, -1);
    EXPECT_EQ(rqv_control_info(&list), -1);
    EXPECT_EQ(rqv_errno, RQV_E_STATE);
}

}  // namespace
