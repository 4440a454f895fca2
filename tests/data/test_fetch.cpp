// Reading file objects into an MWD: classification of names, the quad, ucd
// and point block readers, and the multi-block fetch with the window's
// block and group selection, on the sample database and on files written
// here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/data/mwd_file.h"
#include "brek/brek.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/view.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"
#include "engine/windows/anim.h"
#include "engine/curves/lineout.h"
#include "tests/data/data_fixtures.h"
#include "tests/data/mvdb_fixtures.h"
#include "tests/fixtures/hostile.h"
#include "tests/fixtures/samples.h"

using namespace kvx_samples;

namespace {

using Names = std::vector<const char *>;

// Releases the whole object through MWD_Free rather than delete. Holding each result in a MwdPtr
// also means that a fatal assertion, which returns from the test at once, still frees it.
// unique_ptr does not call the deleter on a null pointer, so a refused read needs no special care.
struct MwdDeleter {
    void operator()(MWD *m) const { MWD_Free(m); }
};
using MwdPtr = std::unique_ptr<MWD, MwdDeleter>;

// Files of multi-block objects over a.brek and b.brek (see write()).
struct MultiFiles {
    mf::TempDir dir;

    // The work sits in write() because the ASSERT macros expand to a plain return on failure. They
    // therefore need a function returning void and do not compile inside a constructor.
    MultiFiles() { write(); }

    // a.brek and b.brek hold, in directories of their own: quad blocks
    // q0..q3 (3 x 3 nodes from (2b, 0); groups 0, 0, 1 and none), ucd
    // blocks u0, u1 (3 x 2 nodes from (10u, 0)) and point blocks p0, p1
    // (4 points from (10p, 5)).  root.brek holds the multi-block objects.
    void write()
    {
        // Both files stay open while the blocks are dealt out in turn: q0, q2, u0 and p0 go to
        // a.brek, and q1, q3, u1 and p1 to b.brek. Neighbouring blocks of a multi-block object
        // thus lie in different files.
        DBfile *files[2] = {mf::create(dir.file("a.brek")), mf::create(dir.file("b.brek"))};
        for (int b = 0; b < 4; b++) {
            DBfile *f = files[b % 2];
            // The blocks store their objects under the same short names (mesh, var, mat), so each
            // needs a directory of its own. The return to the root directory afterwards lets the
            // next absolute path start from a known place.
            mf::enter(f, "/q" + std::to_string(b));
            mf::Options opts;
            // Integer division gives groups 0, 0 and 1 for b = 0, 1 and 2. Block q3 gets no option
            // at all, which GroupSelection needs in order to see how a block without a group is
            // treated.
            if (b < 3)
                opts.add_int(OPT_GROUP_NO, b / 2);
            mf::put_quad_block(f, 2 * b, 0, 3, 3, opts.list());
            DBSetDir(f, "/");
        }
        for (int b = 0; b < 2; b++) {
            mf::enter(files[b], "/u" + std::to_string(b));
            mf::put_ucd_block(files[b], 10 * b, 0, 3, 2);
            DBSetDir(files[b], "/");
            mf::enter(files[b], "/p" + std::to_string(b));
            mf::put_point_block(files[b], 10 * b, 5, 4);
            DBSetDir(files[b], "/");
        }
        DBClose(files[0]);
        DBClose(files[1]);

        DBfile *root = mf::create(dir.file("root.brek"));
        // Builds the member names in block order, alternating the files as the loops above did.
        // For example members("q", 4, "mesh") gives a.brek:/q0/mesh, b.brek:/q1/mesh,
        // a.brek:/q2/mesh and b.brek:/q3/mesh.
        auto members = [](const char *prefix, int n, const char *object) {
            std::vector<std::string> names;
            for (int b = 0; b < n; b++)
                names.push_back(std::string(b % 2 ? "b.brek" : "a.brek") + ":/" + prefix +
                                std::to_string(b) + "/" + object);
            return names;
        };
        mf::put_multi(root, "qmesh", "qvar", members("q", 4, "mesh"), members("q", 4, "var"),
                      DB_QUADMESH, DB_QUADVAR);
        mf::put_multi(root, nullptr, "qzvar", {}, members("q", 4, "zvar"), 0, DB_QUADVAR);
        std::vector<std::string> mats = members("q", 4, "mat");
        // The pointers refer to the text inside mats, so they are gathered only once that vector
        // is complete, and mats has to live until DBPutMultimat returns. Growing mats afterwards
        // could move the strings and leave the pointers dangling.
        std::vector<const char *> matp;
        for (const std::string &m : mats)
            matp.push_back(m.c_str());
        ASSERT_EQ(DBPutMultimat(root, "qmat", 4, matp.data(), nullptr), 0);
        mf::put_multi(root, "umesh", "uvar", members("u", 2, "mesh"), members("u", 2, "var"),
                      DB_UCDMESH, DB_UCDVAR);
        mf::put_multi(root, "pmesh", "pvar", members("p", 2, "mesh"), members("p", 2, "var"),
                      DB_POINTMESH, DB_POINTVAR);
        // With this option the blocks of the object count from 0: its third block is number 2,
        // where in an object of origin 1 it is number 3. BlockNumbersFromTheObjectsOrigin depends
        // on the difference.
        mf::Options zero;
        zero.add_int(OPT_BLOCKORIGIN, 0);
        mf::put_multi(root, "zero", nullptr, members("q", 4, "mesh"), {}, DB_QUADMESH, 0,
                      zero.list());
        // Three members against the four of qmesh, so that reading the two together meets a block
        // count that does not match.
        std::vector<std::string> three = members("q", 3, "var");
        mf::put_multi(root, nullptr, "shortvar", {}, three, 0, DB_QUADVAR);
        // The objects from here on are malformed or unusual on purpose, and writing them succeeds
        // because the member names are stored as text. This one has as its only member a
        // multi-block mesh of the same file.
        mf::put_multi(root, "nested", nullptr, {"root.brek:/qmesh"}, {}, DB_MULTIMESH, 0);
        // The first member exists and the second lies in a file that is never created, so the
        // failure comes from a later block and not from the first one.
        mf::put_multi(root, "missing", nullptr, {"a.brek:/q0/mesh", "gone.brek:/mesh"}, {},
                      DB_QUADMESH, 0);
        mf::put_multi(root, "damaged", nullptr, {"junk.brek:/mesh"}, {}, DB_QUADMESH, 0);
        // A member name without a file part is looked up in the root file itself. There /sine is a
        // curve, which exists but is no mesh data.
        mf::put_multi(root, "wrongkind", nullptr, {"/sine"}, {}, DB_QUADMESH, 0);
        // Both members are declared as quad meshes although the second is a ucd mesh. A reader
        // that trusted the declared type would take u0 for the wrong kind.
        mf::put_multi(root, "mixedkinds", nullptr, {"a.brek:/q0/mesh", "a.brek:/u0/mesh"}, {},
                      DB_QUADMESH, 0);
        float x[3] = {0, 1, 2}, y[3] = {0, 1, 4};
        ASSERT_EQ(DBPutCurve(root, "sine", x, y, DB_FLOAT, 3, nullptr), 0);
        DBClose(root);

        // This file exists but holds plain text, so opening it fails on its content, where
        // gone.brek fails because nothing is there.
        FILE *junk = std::fopen(dir.file("junk.brek").c_str(), "w");
        std::fputs("not a Brek file at all\n", junk);
        std::fclose(junk);
    }
};

// The sample objects are written once for the suite, since the tests only read them. The fixture
// itself is built anew for each test, so rc and err start fresh there, and each call of read()
// overwrites both. Check them before the next read.
class FetchTest : public mf::WindowTest {
protected:
    static MultiFiles *multi;
    static void SetUpTestSuite() { multi = new MultiFiles; }
    static void TearDownTestSuite()
    {
        delete multi;
        multi = nullptr;
    }
    DBfile *window_multi() { return window_file(multi->dir.file("root.brek")); }

    // MWD_Read of the names; the result code in rc, what went to standard
    // error in err.
    MwdPtr read(DBfile *db, Names names)
    {
        // A pointer that is neither null nor valid shows whether MWD_Read clears its result on
        // failure. Had it started as null, a call that never touched it would pass the check
        // below.
        MWD *out = reinterpret_cast<MWD *>(1);
        err = fx::err_of([&] { rc = MWD_Read(db, names.data(), int(names.size()), &out); });
        // This covers -2, where the selection leaves nothing to read, as well as -1 for an error.
        // In both cases the caller must get no object.
        if (rc != 0) {
            EXPECT_EQ(out, nullptr);
        }
        return MwdPtr(out);
    }
    int rc = 0;
    std::string err;
};

MultiFiles *FetchTest::multi = nullptr;

// ---------------------------------------------------------------------------
// Classification

TEST_F(FetchTest, KindOfTheNamedData)
{
    // The window's file is the quad sample. Names with a file part, such as ucd.brek:ucd3d_dist,
    // reach into other sample files without changing the window's own file.
    DBfile *db = window_sample(QUAD_FILE);
    const struct {
        Names names;
        int kind;
    } cases[] = {
        {{"rect2d", "rect2d_dist"}, MWD_KIND_QUAD},
        {{"rect2d_lin"}, MWD_KIND_QUAD},
        {{"/curv/curv2d"}, MWD_KIND_QUAD},
        {{"mat2d"}, MWD_KIND_QUAD},
        {{"spec2d"}, MWD_KIND_QUAD},
        {{"ucd.brek:ucd3d_dist"}, MWD_KIND_UCD},
        {{"ucd.brek:ucd3d_mat"}, MWD_KIND_UCD},
        {{"point.brek:pts_dist"}, MWD_KIND_POINT},
        {{"multi.brek:/dist"}, MWD_KIND_MULTI},
        {{"multi.brek:/mat"}, MWD_KIND_MULTI},
    };
    for (const auto &c : cases) {
        // MWD_CheckTypes fills in one type for each name, so the array must be at least as long as
        // the name list.
        std::vector<int> types(c.names.size());
        EXPECT_EQ(MWD_CheckTypes(db, c.names.data(), int(c.names.size()), types.data()), c.kind)
            << c.names[0];
    }
    // One list may mix a mesh, a variable, a material and a species and still be of one kind. The
    // single types stay distinct, and for the mesh the type is that of its coordinates,
    // DB_COLLINEAR, rather than DB_QUADMESH.
    Names names = {"rect2d", "rect2d_dist", "mat2d", "spec2d"};
    int types[4];
    EXPECT_EQ(MWD_CheckTypes(db, names.data(), 4, types), MWD_KIND_QUAD);
    EXPECT_EQ(types[0], DB_COLLINEAR);
    EXPECT_EQ(types[1], DB_QUADVAR);
    EXPECT_EQ(types[2], DB_MATERIAL);
    EXPECT_EQ(types[3], DB_MATSPECIES);
}

TEST_F(FetchTest, NamesThatGiveNoKind)
{
    DBfile *db = window_sample(QUAD_FILE);
    // The rows fail for different reasons: two kinds in one list, a name that is not there, an
    // object that exists but is a curve, a null entry, and an empty list.
    const struct {
        Names names;
        const char *message;
    } cases[] = {
        {{"rect2d_dist", "ucd.brek:ucd3d_dist"}, "(MWD_CheckTypes) Could not resolve type of mesh data."},
        {{"no_such_thing"}, "(MWD_CheckTypes) Invalid variable no_such_thing."},
        {{"curves.brek:/sine"}, "(MWD_CheckTypes) Invalid variable curves.brek:/sine."},
        {{"rect2d", nullptr}, "(MWD_CheckTypes) Internal Error.  Null value."},
        {{}, "(MWD_CheckTypes) Internal Error.  Bad arguments."},
    };
    for (const auto &c : cases) {
        int types[4];
        // Starting at 0 makes sure that the -1 checked below was returned by the call.
        int kind = 0;
        std::string e = fx::err_of([&] {
            kind = MWD_CheckTypes(db, c.names.data(), int(c.names.size()), types);
        });
        EXPECT_EQ(kind, -1) << c.message;
        EXPECT_NE(e.find(std::string("Korvex Error: ") + c.message), std::string::npos) << e;
    }
}

// ---------------------------------------------------------------------------
// Single blocks

TEST_F(FetchTest, QuadBlockWithItsVariables)
{
    DBfile *db = window_sample(QUAD_FILE);
    // Only variables are named here, so the mesh has to be found through them. Both belong to the
    // same mesh, which is why a single block with two variables comes back.
    MwdPtr m = read(db, {"rect2d_dist", "rect2d_lin"});
    ASSERT_EQ(rc, 0) << err;
    ASSERT_EQ(m->nqmesh, 1);
    EXPECT_EQ(m->numesh + m->npmesh, 0);
    const QMD *q = m->qmd[0];
    ASSERT_EQ(q->nvars, 2);
    EXPECT_EQ(q->mat, nullptr);  // every material selected, none named
    EXPECT_EQ(q->matspecies, nullptr);
    const DBquadvar *dist = q->vars[0], *lin = q->vars[1];
    // The first index runs fastest. This variable has a value for each node, so a row is RECT2D_NX
    // values long.
    for (int j = 0; j < RECT2D_NY; j++)
        for (int i = 0; i < RECT2D_NX; i++)
            EXPECT_NEAR(fx::vals(dist)[i + RECT2D_NX * j], dist2d(rect2d_x(i), rect2d_y(j)), 1e-5);
    // This one has a value for each zone: one fewer than the nodes along both axes, hence the
    // shorter row length. The expected value is taken at the middle of the zone, 0.1 and 0.125
    // beyond its lower left node.
    for (int j = 0; j + 1 < RECT2D_NY; j++)
        for (int i = 0; i + 1 < RECT2D_NX; i++)
            EXPECT_NEAR(fx::vals(lin)[i + (RECT2D_NX - 1) * j],
                        lin2d(rect2d_x(i) + 0.1f, rect2d_y(j) + 0.125f), 1e-5);
    EXPECT_EQ(m->nspace, 2);
    EXPECT_EQ(m->ndims, 2);
    EXPECT_FLOAT_EQ(m->min_extents[0], 0);
    EXPECT_FLOAT_EQ(m->max_extents[0], 2);
    EXPECT_FLOAT_EQ(m->max_extents[1], 2);
    EXPECT_EQ(m->cycle, CYCLE);
    EXPECT_FLOAT_EQ(m->time, TIME);
    EXPECT_DOUBLE_EQ(m->dtime, DTIME);
    // A count of 0 marks a result that did not come from a multi-block object, even though it
    // holds one mesh block. The name is then that of the mesh, not of the variable that was asked
    // for.
    EXPECT_EQ(m->nblocks, 0);
    EXPECT_STREQ(m->name, q->mesh->name);
}

TEST_F(FetchTest, UcdAndPointBlocks)
{
    DBfile *db = window_sample(UCD_FILE);
    MwdPtr u = read(db, {"ucd3d_dist"});
    ASSERT_EQ(rc, 0) << err;
    ASSERT_EQ(u->numesh, 1);
    EXPECT_EQ(u->umd[0]->mesh->nnodes, UCD3D_NNODES);
    EXPECT_EQ(u->nspace, 3);
    EXPECT_FLOAT_EQ(u->max_extents[2], 1.5f);
    EXPECT_EQ(u->umd[0]->mesh->zones->nzones, UCD3D_NZONES);

    db = window_sample(POINT_FILE);
    // Three names give two variables, because pts is the mesh itself. The variables keep the order
    // of the names, so vars[0] is pts_dist and vars[1] is pts_vel with its three components.
    MwdPtr p = read(db, {"pts", "pts_dist", "pts_vel"});
    ASSERT_EQ(rc, 0) << err;
    ASSERT_EQ(p->npmesh, 1);
    const PMD *b = p->pmd[0];
    ASSERT_EQ(b->nvars, 2);
    EXPECT_EQ(b->mesh->nels, PTS_N);
    EXPECT_EQ(b->vars[1]->nvals, 3);
    const float *z = static_cast<const float *>(b->mesh->coords[2]);
    for (int k = 0; k < PTS_N; k++)
        EXPECT_NEAR(fx::vals(b->vars[0])[k], std::sqrt(1 + z[k] * z[k]), 1e-5);
    EXPECT_EQ(p->nspace, 3);
}

// A ucd block's 1-origin zone list and a material's 1-origin mix zones
// come back 0-origin, shifted once however often they are read; a
// variable with mixed values brings its material when asked to.
TEST_F(FetchTest, OneOriginListsAndMixedValues)
{
    mf::TempDir dir;
    DBfile *f = mf::create(dir.file("mix.brek"));
    mf::put_ucd_block(f, 0, 0, 3, 2);
    // Zone 1 holds material 1 alone. Zone 2 is mixed: -1 leads to mix entry 1, whose mix_next of 2
    // leads to entry 2, where 0 ends the chain. Both entries name zone 2, counted from 1, and
    // their fractions 0.25 and 0.75 add up to 1.
    int matnos[2] = {1, 2}, matlist[2] = {1, -1}, zdims[1] = {2};
    int mix_next[2] = {2, 0}, mix_mat[2] = {1, 2}, mix_zone[2] = {2, 2};
    float mix_vf[2] = {0.25f, 0.75f}, zvals[2] = {5, 6}, mixvals[2] = {7, 8};
    mf::Options origin;
    origin.add_int(OPT_ORIGIN, 1);
    ASSERT_EQ(DBPutMaterial(f, "mat", "mesh", 2, matnos, matlist, zdims, 1, mix_next, mix_mat,
                            mix_zone, mix_vf, 2, DB_FLOAT, origin.list()),
              0);
    ASSERT_EQ(DBPutUcdvar1(f, "zmix", "mesh", zvals, 2, mixvals, 2, DB_FLOAT, DB_ZONECENT,
                           nullptr),
              0);
    DBClose(f);
    DBfile *db = window_file(dir.file("mix.brek"));

    // The second pass reads the same objects of the same open file again. If a list already
    // shifted were shifted once more, node 0 would turn into -1 and mix zone 1 into 0.
    for (int pass = 0; pass < 2; pass++) {
        MwdPtr m = read(db, {"var", "mat"});
        ASSERT_EQ(rc, 0) << err;
        const UMD *u = m->umd[0];
        const DBzonelist *zl = u->mesh->zones;
        // Zone 0 of the 3 x 2 grid: nodes 0, 1, 4, 3.
        EXPECT_EQ(zl->nodelist[0], 0);
        EXPECT_EQ(zl->nodelist[2], 4);
        ASSERT_NE(u->mat, nullptr);
        EXPECT_EQ(u->mat->mix_zone[0], 1);
        EXPECT_EQ(u->mat->mix_zone[1], 1);
    }
    // Read before the switch is turned on, so the mixed values alone must not bring in the
    // material. The same name is read again below with the switch on, and only that setting
    // differs between the two.
    MwdPtr plain = read(db, {"zmix"});
    ASSERT_EQ(rc, 0) << err;
    EXPECT_EQ(plain->umd[0]->mat, nullptr);
    MWD_SetReadMixMat(1);
    MwdPtr with = read(db, {"zmix"});
    ASSERT_EQ(rc, 0) << err;
    ASSERT_NE(with->umd[0]->mat, nullptr);
    EXPECT_EQ(with->umd[0]->mat->nmat, 2);
    MwdPtr unmixed = read(db, {"var"});  // no mixed values: no material
    EXPECT_EQ(unmixed->umd[0]->mat, nullptr);
}

TEST_F(FetchTest, MaterialsAndSpeciesFollowTheSelection)
{
    DBfile *db = window_sample(QUAD_FILE);
    // A material can come in by three routes: only some materials are selected, a species is
    // selected, or a material or species is named outright. A species brings its material along in
    // each case, so spec is never true without mat.
    const struct {
        const char *what;
        std::function<void()> select;
        Names names;
        bool mat, spec;
    } cases[] = {
        {"all materials", [] {}, {"rect2d_dist"}, false, false},
        {"some materials", [] { SetDBNoMats(0); int one = 1; SetDBMats(0, &one, 1, 0); },
         {"rect2d_dist"}, true, false},
        {"species", [] { int one = 1; SetDBMatspecies(0, 1, &one, 1, 0); }, {"rect2d_dist"},
         true, true},
        {"named material", [] {}, {"rect2d_dist", "mat2d"}, true, false},
        {"named species", [] {}, {"spec2d"}, true, true},
    };
    for (const auto &c : cases) {
        // Undoes what an earlier row selected. Otherwise the species chosen in the third row would
        // still be in force for the named material row, which expects none.
        ResetDBMatspecies(0);
        c.select();
        MwdPtr m = read(db, c.names);
        ASSERT_EQ(rc, 0) << c.what << err;
        const QMD *q = m->qmd[0];
        EXPECT_EQ(q->mat != nullptr, c.mat) << c.what;
        EXPECT_EQ(q->matspecies != nullptr, c.spec) << c.what;
        if (q->mat) {
            // The counts are those of the whole material even where just one material is selected.
            // The selection decides whether the material is read and does not cut it down.
            EXPECT_EQ(q->mat->nmat, MAT2D_NMAT) << c.what;
            EXPECT_EQ(q->mat->mixlen, MAT2D_MIXLEN) << c.what;
        }
        if (q->matspecies) {
            EXPECT_EQ(q->matspecies->nspecies_mf, 6) << c.what;
        }
    }
}

// A species the data library refuses is named in the refusal, with the
// library's reason; its material was read.
TEST_F(FetchTest, ARefusedSpeciesIsNamed)
{
    mf::TempDir dir;
    DBfile *f = mf::create(dir.file("spec.brek"));
    mf::put_quad_block(f, 0, 0, 3, 3);
    // Two dims stored, a thousand counted.
    DBobject *obj = DBMakeObject("spec", DB_MATSPECIES, 10);
    DBAddStrComponent(obj, "matname", "mat");
    // The first pair spells out its type so that the element type of the braced list can be
    // deduced; the other entries are then converted to it.
    for (auto [comp, value] : {std::pair<const char *, int>{"ndims", 1000}, {"nmat", 1}, {"nspecies_mf", 1},
                               {"mixlen", 0}, {"datatype", DB_FLOAT}})
        DBAddIntComponent(obj, comp, value);
    int dims[2] = {2, 2}, two = 2;
    DBWriteComponent(f, obj, "dims", "spec", "integer", dims, 1, &two);
    ASSERT_EQ(DBWriteObject(f, obj, 0), 0);
    DBFreeObject(obj);
    DBClose(f);
    DBfile *db = window_file(dir.file("spec.brek"));
    // Silences the library's own reports, so that err holds nothing but the engine's line and can
    // be compared as a whole. The library's reason still reaches the end of that line.
    DBSetErrorLevel(DB_REPORT_SUSPEND, nullptr);
    read(db, {"spec"});
    DBSetErrorLevel(DB_REPORT_RESUME, nullptr);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, "Korvex Error: (QMD_Get) Could not read material species spec: ndims of spec\n");
}

// A variable's real index box is cut to its mesh's: zones end one before
// the mesh's last real node.
TEST_F(FetchTest, VariableBoxesLieWithinTheMesh)
{
    mf::TempDir dir;
    DBfile *f = mf::create(dir.file("ghost.brek"));
    // Five by four nodes bound four by three zones. The values play no part here and stay zero,
    // since only the index boxes are checked.
    float x[5] = {0, 1, 2, 3, 4}, y[4] = {0, 1, 2, 3}, n[20] = {}, z[12] = {};
    const void *coords[2] = {x, y};
    int dims[2] = {5, 4}, zdims[2] = {4, 3};
    mf::Options ghosts;
    // One layer is cut off at the low end of axis 0 and one at the high end of axis 1. The real
    // nodes therefore run from 1 to 4 and from 0 to 2. Only the mesh gets these offsets; the
    // variables are written without them.
    ghosts.add_ints(OPT_LO_OFFSET, {1, 0}).add_ints(OPT_HI_OFFSET, {0, 1});
    ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR,
                            ghosts.list()),
              0);
    ASSERT_EQ(DBPutQuadvar1(f, "zonal", "mesh", z, zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT,
                            nullptr),
              0);
    ASSERT_EQ(DBPutQuadvar1(f, "nodal", "mesh", n, dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT,
                            nullptr),
              0);
    DBClose(f);
    DBfile *db = window_file(dir.file("ghost.brek"));
    MwdPtr m = read(db, {"zonal", "nodal"});
    ASSERT_EQ(rc, 0) << err;
    const QMD *q = m->qmd[0];
    ASSERT_EQ(q->mesh->min_index[0], 1);
    ASSERT_EQ(q->mesh->max_index[1], 2);
    const DBquadvar *zonal = q->vars[0], *nodal = q->vars[1];
    // Real nodes 1 to 4 enclose zones 1 to 3, and nodes 0 to 2 enclose zones 0 and 1. The nodal
    // variable keeps the node ranges themselves, 1 to 4 and 0 to 2.
    EXPECT_EQ(zonal->min_index[0], 1);
    EXPECT_EQ(zonal->min_index[1], 0);
    EXPECT_EQ(zonal->max_index[0], 3);
    EXPECT_EQ(zonal->max_index[1], 1);
    EXPECT_EQ(nodal->min_index[0], 1);
    EXPECT_EQ(nodal->max_index[0], 4);
    EXPECT_EQ(nodal->max_index[1], 2);
}

TEST_F(FetchTest, SingleBlockTimesAndFailures)
{
    mf::TempDir dir;
    DBfile *f = mf::create(dir.file("t.brek"));
    mf::Options times;
    // The single precision time is stored as 0 and the double as 2.5, so the two disagree. The 2.5
    // found in m->time below can only have come from the double.
    times.add_float(OPT_TIME, 0).add_double(OPT_DTIME, 2.5).add_int(OPT_CYCLE, 12);
    mf::put_point_block(f, 0, 0, 3, times.list());
    float v[3] = {1, 2, 3};
    // The library writes a variable without asking for its mesh to exist, so the missing mesh
    // shows only when the variable is read.
    ASSERT_EQ(DBPutPointvar1(f, "lost", "no_mesh", v, 3, DB_FLOAT, nullptr), 0);
    // Here the variable has no mesh name at all, where lost names a mesh that is not there. The
    // two must give different messages.
    DBobject *obj = DBMakeObject("meshless", DB_POINTVAR, 4);
    ASSERT_EQ(DBAddIntComponent(obj, "nels", 3), 0);
    ASSERT_EQ(DBWriteObject(f, obj, 0), 0);
    DBFreeObject(obj);
    DBClose(f);
    DBfile *db = window_file(dir.file("t.brek"));

    MwdPtr m = read(db, {"var"});
    ASSERT_EQ(rc, 0) << err;
    EXPECT_FLOAT_EQ(m->time, 2.5f);
    EXPECT_DOUBLE_EQ(m->dtime, 2.5);
    EXPECT_EQ(m->cycle, 12);
    EXPECT_EQ(m->nspace, 2);

    read(db, {"lost"});
    EXPECT_EQ(rc, -1);
    EXPECT_NE(err.find("(PMD_Get) Could not read mesh no_mesh."), std::string::npos) << err;
    read(db, {"meshless"});
    EXPECT_EQ(rc, -1);
    EXPECT_NE(err.find("(PMD_Get) No mesh to read."), std::string::npos) << err;
    // The refusal comes from MWD_Read itself. MWD_CheckTypes has a message of its own for an empty
    // list, as NamesThatGiveNoKind shows.
    read(db, {});
    EXPECT_EQ(rc, -1);
    EXPECT_NE(err.find("(MWD_Read) No mesh or variable names supplied."), std::string::npos);
}

// A 3-D ucd mesh whose face list lacks the groups the plots walk, a ucd
// variable that is neither nodal nor zonal and a mesh of one dimension are
// refused with a message instead of being handed to the plots.
TEST_F(FetchTest, UcdListsAndCentringsThePlotsCannotUseAreRefused)
{
    mf::TempDir dir;
    DBfile *f = mf::create(dir.file("tet.brek"));
    float x[4] = {0, 1, 0, 0}, y[4] = {0, 0, 1, 0}, z[4] = {0, 0, 0, 1}, v[4] = {1, 2, 3, 4};
    const void *coords[3] = {x, y, z};
    // The mesh is a single tetrahedron of four nodes. Its surface is four triangles, so the face
    // list below holds 4 x 3 = 12 node numbers in one group of shapes.
    int zones[4] = {0, 1, 2, 3}, four[1] = {4}, one[1] = {1};
    int faces[12] = {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2}, three[1] = {3}, nfaces[1] = {4};
    ASSERT_EQ(DBPutZonelist(f, "zl", 1, 3, zones, 4, 0, four, one, 1), 0);
    ASSERT_EQ(DBPutFacelist(f, "fl", 4, 3, faces, 12, 0, nullptr, three, nfaces, 1, nullptr, nullptr, 0), 0);
    // The same face list stored without one of its group arrays.
    for (const char *missing : {"shapecnt", "shapesize"}) {
        std::string name = std::string("fl_no_") + missing;
        DBobject *obj = DBMakeObject(name.c_str(), DB_FACELIST, 10);
        for (auto [comp, value] : {std::pair<const char *, int>{"ndims", 3}, {"nfaces", 4}, {"nshapes", 1},
                                   {"ntypes", 0}, {"lnodelist", 12}, {"origin", 0}})
            DBAddIntComponent(obj, comp, value);
        int n = 12, k = 1;
        DBWriteComponent(f, obj, "nodelist", name.c_str(), "integer", faces, 1, &n);
        // Just one of the two group arrays is left out in each round, while the counts in the
        // object stay complete. The refusal can then be put down to the missing array alone.
        if (std::string(missing) != "shapecnt")
            DBWriteComponent(f, obj, "shapecnt", name.c_str(), "integer", nfaces, 1, &k);
        if (std::string(missing) != "shapesize")
            DBWriteComponent(f, obj, "shapesize", name.c_str(), "integer", three, 1, &k);
        ASSERT_EQ(DBWriteObject(f, obj, 0), 0);
        DBFreeObject(obj);
        // Each incomplete face list gets a mesh of its own over the same coordinates and zones, so
        // that a refused row can name it.
        std::string mesh = std::string("mesh_no_") + missing;
        ASSERT_EQ(DBPutUcdmesh(f, mesh.c_str(), 3, nullptr, coords, 4, 1, "zl", name.c_str(), DB_FLOAT, nullptr),
                  0);
    }
    ASSERT_EQ(DBPutUcdmesh(f, "mesh", 3, nullptr, coords, 4, 1, "zl", "fl", DB_FLOAT, nullptr), 0);
    ASSERT_EQ(DBPutUcdvar1(f, "nodal", "mesh", v, 4, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    // Four values match the four nodes, so the size of the variable is right and only its
    // centering of 112 is at fault.
    ASSERT_EQ(DBPutUcdvar1(f, "edges", "mesh", v, 4, nullptr, 0, DB_FLOAT, 112, nullptr), 0);
    // A quad mesh of one dimension has no second axis for a plot to read.
    int line_dims[1] = {4};
    const void *line_coords[1] = {x};
    ASSERT_EQ(DBPutQuadmesh(f, "line", nullptr, line_coords, line_dims, 1, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    DBClose(f);
    DBfile *db = window_file(dir.file("tet.brek"));

    // The sound mesh shares its coordinates and zone list with the refused ones. Reading it first
    // shows that these parts are accepted.
    read(db, {"nodal"});
    ASSERT_EQ(rc, 0) << err;
    const struct {
        const char *name, *message;
    } refused[] = {
        {"mesh_no_shapecnt", "(UMD_Get) Could not read mesh mesh_no_shapecnt: its face list has no shapecnt."},
        {"mesh_no_shapesize", "(UMD_Get) Could not read mesh mesh_no_shapesize: its face list has no shapesize."},
        {"edges", "(UMD_Get) Couldn't get variable edges: its centering 112 is neither 110 (nodes) nor 111 (zones)."},
        {"line", "(QMD_Get) Could not read mesh line: it has 1 dimension, not 2 or 3."},
    };
    for (const auto &c : refused) {
        read(db, {c.name});
        EXPECT_EQ(rc, -1) << c.name;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

// Quad meshes whose real node ranges leave their dimensions or whose space
// is not their dimensions, and variables whose values do not fit their
// meshes or hold none, are refused with a message naming them; what else
// the files hold is read.
TEST_F(FetchTest, IndexRangesAndSizesThatLieAreRefused)
{
    using namespace kvx_hostile;
    const std::string misfit = "(QMD_Get) Couldn't get variable bad: its ";
    // Node values must match the nodes exactly, while zone values may have the size of the zones
    // or of the nodes. A 3 x 3 node mesh has 2 x 2 zones, so 1 x 1 zone values fit neither. Rows
    // with an empty message read a sound object, often from a file that also has a refused one.
    const struct {
        const char *file, *name;
        std::string message;   // empty: read
    } cases[] = {
        {QUAD3D_MIN_INDEX, "mesh",
         "(QMD_Get) Could not read mesh mesh: its real nodes 65535 to 2 along axis 2 do not lie within its 3 nodes."},
        {QUAD3D_MAX_INDEX, "var",
         "(QMD_Get) Could not read mesh mesh: its real nodes 0 to -4 along axis 0 do not lie within its 3 nodes."},
        {QUAD2D_MIN_INDEX, "var",
         "(QMD_Get) Could not read mesh mesh: its real nodes 65535 to 2 along axis 1 do not lie within its 3 nodes."},
        {QUAD2D_MAX_INDEX, "zvar",
         "(QMD_Get) Could not read mesh mesh: its real nodes 0 to -2147483648 along axis 0 do not lie within its 3 "
         "nodes."},
        {CURV3D_MAX_INDEX, "mesh",
         "(QMD_Get) Could not read mesh mesh: its real nodes 0 to -4 along axis 2 do not lie within its 3 nodes."},
        {QUAD3D_NO_ALIGN, "bad", misfit + "2 x 2 x 2 node values do not fit the 3 x 3 x 3 nodes of its mesh mesh."},
        {QUAD3D_NO_ALIGN, "zvar", ""},
        {QUAD3D_SMALL_VAR, "bad", misfit + "2 x 2 x 2 node values do not fit the 3 x 3 x 3 nodes of its mesh mesh."},
        {QUAD3D_SMALL_VAR, "var", ""},
        {QUAD2D_SMALL_VAR, "bad", misfit + "2 x 2 node values do not fit the 3 x 3 nodes of its mesh mesh."},
        {QUAD2D_ONE_VALUE, "bad",
         misfit + "1 x 1 zone values fit neither the 2 x 2 zones nor the 3 x 3 nodes of its mesh mesh."},
        {QUAD2D_ONE_VALUE, "zvar", ""},
        {UCD_SHORT_VARS, "bad_node",
         "(UMD_Get) Couldn't get variable bad_node: its 2 values do not fit the 6 nodes of its mesh umesh."},
        {UCD_SHORT_VARS, "bad_zone",
         "(UMD_Get) Couldn't get variable bad_zone: its 1 value fits neither the 2 zones nor the 2 real zones of its "
         "mesh umesh."},
        {UCD_SHORT_VARS, "unode", ""},
        {UCD_SHORT_VARS, "uzone", ""},
        // The plots choose their drawing by nspace and read its axes.
        {QUAD2D_NSPACE3, "var", "(QMD_Get) Could not read mesh mesh: it has 2 dimensions but says its space has 3."},
        {CURV2D_NSPACE3, "mesh", "(QMD_Get) Could not read mesh mesh: it has 2 dimensions but says its space has 3."},
        {QUAD3D_NSPACE2, "zvar", "(QMD_Get) Could not read mesh mesh: it has 3 dimensions but says its space has 2."},
        {QUAD2D_NO_VALUES, "bad", "(QMD_Get) Couldn't get variable bad: it holds no values (0 components)."},
        {QUAD2D_NO_VALUES, "var", ""},
        // Zone lists: the library's reason follows the mesh's name.
        {UCD_NODE_LIES, "sound", ""},
        {UCD_NODE_LIES, "far",
         "(UMD_Get) Could not read mesh far: nodelist of zl_far: entry 7 is node 999, outside the mesh's nodes "
         "0 to 5."},
        {UCD_NODE_LIES, "negative",
         "(UMD_Get) Could not read mesh negative: nodelist of zl_negative: entry 4 is node -7, outside the "
         "mesh's nodes 0 to 5."},
        {UCD_NODE_LIES, "overrun",
         "(UMD_Get) Could not read mesh overrun: shapecnt of zl_overrun: its shapes need 16 nodelist entries, "
         "lnodelist is 8."},
        {UCD_NODE_LIES, "short",
         "(UMD_Get) Could not read mesh short: nodelist of zl_short: 6 entries stored, 8 needed."},
        // Texts stored without their closing zero byte are taken as far as
        // they were stored: the mesh id's four bytes name "mesh"; the
        // species' second matname, "mat!", names no material.
        {MESHID_INT, "var", ""},
        {MATNAME_TWICE, "mat", ""},
        {MATNAME_TWICE, "spec", "(MWD_CheckTypes) Could not resolve type of mesh data."},
    };
    for (const auto &c : cases) {
        // Many rows use the same object names, so a failure has to show the file as well.
        SCOPED_TRACE(std::string(c.file) + " " + c.name);
        DBfile *db = window_file(std::string(KVX_BINARY_DIR) + "/hostile/" + c.file);
        // The library stays silent, as the engine has it once a file is open.
        DBSetErrorLevel(DB_REPORT_SUSPEND, nullptr);
        MwdPtr m = read(db, {c.name});
        DBSetErrorLevel(DB_REPORT_RESUME, nullptr);
        // With the library silent, both outcomes can be compared exactly: a sound object must
        // print nothing, and a refused one must print a single line.
        if (c.message.empty()) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(err, "Korvex Error: " + c.message + "\n");
        }
    }
}

// ---------------------------------------------------------------------------
// Multi-block objects

TEST_F(FetchTest, SampleMultiBlockMeshOverTwoFiles)
{
    DBfile *db = window_sample(MULTI_ROOT);
    // Three names give blocks with one variable each, since the mesh and the material are held
    // apart from the variables.
    MwdPtr m = read(db, {"mesh", "dist", "mat"});
    ASSERT_EQ(rc, 0) << err;
    ASSERT_EQ(m->nqmesh, MULTI_NBLOCKS);
    EXPECT_EQ(m->nblocks, MULTI_NBLOCKS);
    EXPECT_EQ(m->blockorigin, 1);
    EXPECT_EQ(m->nspace, 3);
    EXPECT_EQ(m->cycle, 7);
    EXPECT_FLOAT_EQ(m->time, 0.5f);
    EXPECT_STREQ(m->name, "mesh");
    for (int e = 0; e < 3; e++)
        EXPECT_FLOAT_EQ(m->min_extents[e], 0);
    // The extents enclose the blocks read as a whole: each block covers only a part of the box
    // from (0, 0, 0) to (2, 2, 1).
    EXPECT_FLOAT_EQ(m->max_extents[0], 2);
    EXPECT_FLOAT_EQ(m->max_extents[1], 2);
    EXPECT_FLOAT_EQ(m->max_extents[2], 1);
    for (int b = 0; b < MULTI_NBLOCKS; b++) {
        const QMD *q = m->qmd[b];
        // Block numbers count from the object's origin of 1, while the array index b counts from
        // 0.
        EXPECT_EQ(q->mesh->block_no, b + 1);
        ASSERT_EQ(q->nvars, 1);
        ASSERT_NE(q->mat, nullptr);
        const int n = MULTI_N;
        for (int k = 0; k < n; k++)
            for (int j = 0; j < n; j++)
                for (int i = 0; i < n; i++) {
                    // The expected value is the distance from (1, 1, 0.5), the centre of the whole
                    // box. The formula is the same for each block, so a block put in the wrong
                    // place would show up as wrong values.
                    double x = multi_x(b, i), y = multi_y(b, j), z = multi_z(k);
                    EXPECT_NEAR(fx::vals(q->vars[0])[i + n * (j + n * k)],
                                std::sqrt((x - 1) * (x - 1) + (y - 1) * (y - 1) +
                                          (z - 0.5) * (z - 0.5)),
                                1e-5);
                }
        // Zone (0, 0, 0): material 1 left of x = 1, else 2 below y = 1.
        EXPECT_EQ(q->mat->matlist[0], b % 2 == 0 ? 1 : b < 2 ? 2 : 3);
    }
    // The fetch also leaves the object's origin in the state of window 0, where later block
    // selections are counted from it.
    EXPECT_EQ(GetDisplayDBState(0)->blockorigin, 1);
}

TEST_F(FetchTest, BlockSelection)
{
    DBfile *db = window_sample(MULTI_ROOT);
    // Number 5 lies beyond the blocks of this object and is dropped without a message, so one
    // block remains.
    int some[2] = {2, 5};
    SetDBNoBlocks(0);
    SetDBBlocks(0, some, 2, 0);
    MwdPtr m = read(db, {"mesh", "dist"});
    ASSERT_EQ(rc, 0) << err;
    ASSERT_EQ(m->nqmesh, 1);
    EXPECT_EQ(m->qmd[0]->mesh->block_no, 2);
    // This is the number of blocks in the object, not of those read. The extents on the other hand
    // cover only what was read, and block 2 begins at x = 1.
    EXPECT_EQ(m->nblocks, MULTI_NBLOCKS);
    EXPECT_FLOAT_EQ(m->min_extents[0], 1);

    int outside[2] = {7, 9};
    // The new list replaces the old one; if block 2 were still selected, the read would succeed. A
    // selection that matches no block gives -2 without a message, which keeps it apart from an
    // error.
    SetDBBlocks(0, outside, 2, 0);
    read(db, {"mesh", "dist"});
    EXPECT_EQ(rc, -2);
    EXPECT_EQ(err, "");

    // Having no blocks selected at all gives -2 as well, but this time with a warning from
    // GetBlocks.
    SetDBNoBlocks(0);
    read(db, {"mesh", "dist"});
    EXPECT_EQ(rc, -2);
    EXPECT_NE(err.find("Korvex Warning: (GetBlocks) No data blocks are selected."),
              std::string::npos)
        << err;
}

TEST_F(FetchTest, GroupSelection)
{
    DBfile *db = window_multi();
    MwdPtr all = read(db, {"qmesh", "qvar"});
    ASSERT_EQ(rc, 0) << err;
    ASSERT_EQ(all->nqmesh, 4);

    // Blocks 1 to 4 are in groups 0, 0, 1 and none. A block must pass both selections: groups 0
    // and 1 with blocks 1 and 3 keep 1 and 3, while group 7 with blocks 1 to 3 keeps nothing, as
    // block 4, the one without a group, is not selected.
    const struct {
        std::vector<int> groups, blocks;
        std::vector<int> kept;  // block numbers read
    } cases[] = {
        {{1}, {}, {3, 4}},
        {{7}, {}, {4}},  // the block of no group is always read
        {{0, 1}, {1, 3}, {1, 3}},
        {{7}, {1, 2, 3}, {}},
    };
    for (const auto &c : cases) {
        SetDBNoGroups(0);
        SetDBGroups(0, c.groups.data(), int(c.groups.size()), 0);
        // Goes back to all blocks, so that a row without a block list does not inherit the list of
        // the row before it.
        ResetDBBlocks(0);
        if (!c.blocks.empty()) {
            SetDBNoBlocks(0);
            SetDBBlocks(0, c.blocks.data(), int(c.blocks.size()), 0);
        }
        MwdPtr m = read(db, {"qmesh", "qvar"});
        if (c.kept.empty()) {
            EXPECT_EQ(rc, -2);
            EXPECT_EQ(err, "");
            continue;
        }
        ASSERT_EQ(rc, 0) << err;
        std::vector<int> kept;
        for (int b = 0; b < m->nqmesh; b++)
            kept.push_back(m->qmd[b]->mesh->block_no);
        EXPECT_EQ(kept, c.kept);
    }
    // Group 7 of the last row is still the selection of window 0, so 7 is accepted and 8 is not. A
    // window number of -1 stands for no window, and group 99 passes there.
    EXPECT_EQ(DBGroupSelected(-1, 99), 1);
    EXPECT_EQ(DBGroupSelected(0, 7), 1);
    EXPECT_EQ(DBGroupSelected(0, 8), 0);
}

TEST_F(FetchTest, MultiBlockUcdPointAndVariablesAlone)
{
    DBfile *db = window_multi();
    MwdPtr u = read(db, {"umesh", "uvar"});
    ASSERT_EQ(rc, 0) << err;
    ASSERT_EQ(u->numesh, 2);
    EXPECT_EQ(u->nspace, 2);
    for (int b = 0; b < 2; b++) {
        const UMD *blk = u->umd[b];
        EXPECT_EQ(blk->mesh->zones->nodelist[0], 0);
        const float *x = static_cast<const float *>(blk->mesh->coords[0]);
        const float *y = static_cast<const float *>(blk->mesh->coords[1]);
        // The value at a node is x + 10 y, so it can be checked against the coordinates of its own
        // block. Variables attached to the wrong block would differ by 10.
        for (int n = 0; n < blk->mesh->nnodes; n++)
            EXPECT_FLOAT_EQ(fx::vals(blk->vars[0])[n], x[n] + 10 * y[n]);
        EXPECT_FLOAT_EQ(x[0], 10.0f * b);
    }
    EXPECT_FLOAT_EQ(u->max_extents[0], 12);

    MwdPtr p = read(db, {"pvar"});  // the meshes come from the variables
    ASSERT_EQ(rc, 0) << err;
    ASSERT_EQ(p->npmesh, 2);
    EXPECT_EQ(p->pmd[1]->mesh->nels, 4);
    // Point 3 of the second block lies at x = 10 + 3 and y = 5, which gives 13 + 10 * 5 = 63. With
    // no mesh among the names, the result is named after the variable.
    EXPECT_FLOAT_EQ(fx::vals(p->pmd[1]->vars[0])[3], 13 + 50);
    EXPECT_STREQ(p->name, "pvar");

    MwdPtr z = read(db, {"qzvar", "qmat"});
    ASSERT_EQ(rc, 0) << err;
    ASSERT_EQ(z->nqmesh, 4);
    EXPECT_NE(z->qmd[3]->mat, nullptr);
    EXPECT_FLOAT_EQ(fx::vals(z->qmd[3]->vars[0])[3], 1003);
}

// Each block is read as what its members are.
TEST_F(FetchTest, BlocksOfDifferentKinds)
{
    DBfile *db = window_multi();
    MwdPtr m = read(db, {"mixedkinds"});
    ASSERT_EQ(rc, 0) << err;
    EXPECT_EQ(m->nqmesh, 1);
    EXPECT_EQ(m->numesh, 1);
    // The number follows the place of the block in the object, not its place among the blocks of
    // its kind: it is the first ucd block but the second member.
    EXPECT_EQ(m->umd[0]->mesh->block_no, 2);
}

TEST_F(FetchTest, BlockNumbersFromTheObjectsOrigin)
{
    DBfile *db = window_multi();
    MwdPtr m = read(db, {"zero"});
    ASSERT_EQ(rc, 0) << err;
    EXPECT_EQ(m->blockorigin, 0);
    EXPECT_EQ(m->qmd[2]->mesh->block_no, 2);
    EXPECT_EQ(GetDisplayDBState(0)->blockorigin, 0);
    // Selected block numbers count from the origin now stored.
    int two = 2;
    SetDBNoBlocks(0);
    SetDBBlocks(0, &two, 1, 0);
    m = read(db, {"zero"});
    ASSERT_EQ(rc, 0) << err;
    ASSERT_EQ(m->nqmesh, 1);
    // Counted from 0, number 2 is the third block, which starts at x = 4. Had the number been
    // counted from 1, it would have been the second block, at x = 2.
    EXPECT_FLOAT_EQ(m->min_extents[0], 4);
}

TEST_F(FetchTest, BadMultiBlockObjects)
{
    DBfile *db = window_multi();
    // The object called missing stands here twice because one read of it prints two messages, one
    // for the file and one for the name; each row checks one of them.
    const struct {
        Names names;
        std::string message;
    } cases[] = {
        {{"nested"},
         "(MBMD_Get) Multi-block object cannot be a part of another mult-block object."},
        {{"missing"}, "(open_mvdb) -- Cannot open file: '" + multi->dir.file("gone.brek") + "'"},
        {{"missing"}, "(MWD_CheckTypes) Invalid variable gone.brek:/mesh."},
        {{"damaged"}, "(open_mvdb) -- Cannot open file: '" + multi->dir.file("junk.brek") + "'"},
        {{"wrongkind"}, "(MWD_CheckTypes) Invalid variable /sine."},
        {{"qmesh", "shortvar"}, "(MBMD_Get) Multi-block object shortvar has 3 blocks, not 4."},
        {{"qmesh", "nothing"}, "(MWD_CheckTypes) Invalid variable nothing."},
    };
    for (const auto &c : cases) {
        read(db, c.names);
        EXPECT_EQ(rc, -1) << c.message;
        EXPECT_NE(err.find("Korvex Error: " + c.message), std::string::npos) << err;
    }
    // Calling MBMD_Get directly passes by the classification in MWD_Read, which would already have
    // refused such a type. The function has to turn down an unsuitable type and an empty name list
    // by itself.
    const char *mesh = "qmesh";
    int bad_type = DB_CURVE;
    MWD *out = nullptr;
    std::string e = fx::err_of([&] { EXPECT_EQ(MBMD_Get(db, &mesh, 1, &bad_type, &out), -1); });
    EXPECT_NE(e.find("(MBMD_Get) Invalid variable qmesh."), std::string::npos) << e;
    EXPECT_EQ(MBMD_Get(db, &mesh, 0, &bad_type, &out), -1);
}

// A multi-block mesh as a driver that does not name every block would hand
// it out: no name list at all, or none for the last block.
int unnamed_last_block = 0;  // 0: the list goes, else: the last name
DBmultimesh *(*driver_multimesh)(DBfile *, const char *) = nullptr;
// Gets the object from the driver's own function and then takes names away, leaving nblocks as it
// was. It calls through driver_multimesh, which must therefore be set before this function is put
// into the driver table.
DBmultimesh *unnamed_multimesh(DBfile *f, const char *name)
{
    DBmultimesh *m = driver_multimesh(f, name);
    // With no object or no blocks there is no last name to take away, and the index below would be
    // -1.
    if (!m || m->nblocks < 1)
        return m;
    if (unnamed_last_block) {
        // The entry is freed and then set to null, so that freeing the object later does not
        // release the same name twice. The branch below does the same for the whole list, names
        // first.
        std::free(m->meshnames[m->nblocks - 1]);
        m->meshnames[m->nblocks - 1] = nullptr;
    } else {
        for (int b = 0; b < m->nblocks; b++)
            std::free(m->meshnames[b]);
        std::free(m->meshnames);
        m->meshnames = nullptr;
    }
    return m;
}

// The block loop reads each block by its name: an object without one for
// every block is refused with a message naming it, before a block is read.
TEST_F(FetchTest, MultiBlockObjectsThatDoNotNameEveryBlockAreRefused)
{
    DBfile *db = window_multi();
    driver_multimesh = db->ops.get_multimesh;
    db->ops.get_multimesh = unnamed_multimesh;
    const char *mesh = "qmesh";
    const int type = DB_MULTIMESH;
    // With 0 the whole list is gone and none of the 4 names is counted; with 1 only the last is
    // gone and 3 are counted.
    for (int last : {0, 1}) {
        unnamed_last_block = last;
        MWD *out = nullptr;
        int got = 0;
        const std::string e = fx::err_of([&] { got = MBMD_Get(db, &mesh, 1, &type, &out); });
        EXPECT_EQ(got, -1);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(e, std::string("Korvex Error: (MBMD_Get) Multi-block object qmesh names ") + (last ? "3" : "0") +
                         " of its 4 blocks.\n");
    }
    // With the driver's function back in place the same call succeeds, so the refusals above came
    // from the missing names and did no lasting harm to the open file.
    db->ops.get_multimesh = driver_multimesh;
    MWD *out = nullptr;
    EXPECT_EQ(MBMD_Get(db, &mesh, 1, &type, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->nqmesh, 4);
    MWD_Free(out);
}

// 64 blocks dealt out over 17 member files (block b in file b mod 17), more
// files than the cache holds: each file is opened once per fetch, and the
// blocks come back in the order of the object.
TEST_F(FetchTest, BlocksOverManyFilesOpenEachFileOnce)
{
    // 64 = 3 * 17 + 13, so files 0 to 12 hold four blocks each and files 13 to 16 hold three.
    // Consecutive blocks lie in different files, and reading them in plain order would come back
    // to files the cache has since dropped.
    const int nfiles = 17, nblocks = 64;
    mf::TempDir dir;
    std::vector<DBfile *> files;
    for (int f = 0; f < nfiles; f++)
        files.push_back(mf::create(dir.file("m" + std::to_string(f) + ".brek")));
    std::vector<std::string> meshes, vars;
    for (int b = 0; b < nblocks; b++) {
        DBfile *f = files[b % nfiles];
        mf::enter(f, "/b" + std::to_string(b));
        mf::put_quad_block(f, 3 * b, 0, 2, 2);
        DBSetDir(f, "/");
        // Block 20, for example, is in file 20 mod 17 = 3, and its member names start with
        // m3.brek:/b20/.
        std::string member = "m" + std::to_string(b % nfiles) + ".brek:/b" + std::to_string(b) + "/";
        meshes.push_back(member + "mesh");
        vars.push_back(member + "var");
    }
    for (DBfile *f : files)
        DBClose(f);
    DBfile *root = mf::create(dir.file("root.brek"));
    mf::put_multi(root, "mesh", "var", meshes, vars, DB_QUADMESH, DB_QUADVAR);
    DBClose(root);
    DBfile *db = window_file(dir.file("root.brek"));

    // Selected numbers count from 1, so number 64 is b = 63, in file 63 mod 17 = 12. The numbers
    // are out of order on purpose: grouping the reads by file must not change the order of the
    // blocks in the result.
    const struct {
        std::vector<int> selected;  // block numbers; empty: all
        int opens;
    } cases[] = {
        {{}, nfiles},
        {{64, 1, 18, 2, 35, 52}, 3},  // in files 12, 0, 0, 1, 0, 0
    };
    for (const auto &c : cases) {
        ResetDBBlocks(0);
        if (!c.selected.empty()) {
            SetDBNoBlocks(0);
            SetDBBlocks(0, c.selected.data(), int(c.selected.size()), 0);
        }
        // Empties the cache, so that files left open by an earlier round do not lower the count.
        // The counter keeps running, which is why the difference is taken.
        mvdb_close_all();
        long opens = mvdb_cache()->opens;
        MwdPtr m = read(db, {"mesh", "var"});
        ASSERT_EQ(rc, 0) << err;
        EXPECT_EQ(mvdb_cache()->opens - opens, c.opens);
        // The blocks in the order of the selection, whatever the order of
        // the reads.
        std::vector<int> expected = c.selected, numbers;
        // Fills in 1 to 64 when there is no selection. With a selection the second condition is
        // false at once, and the list stays as chosen.
        for (int b = 1; expected.size() < size_t(nblocks) && c.selected.empty(); b++)
            expected.push_back(b);
        ASSERT_EQ(m->nqmesh, int(expected.size()));
        for (int i = 0; i < m->nqmesh; i++) {
            const QMD *q = m->qmd[i];
            int number = q->mesh->block_no;
            numbers.push_back(number);
            // Block number n starts at x = 3 (n - 1), so number 18 starts at 51. The variable at
            // the next node is one more, which ties both the mesh and its values to the block
            // number.
            EXPECT_FLOAT_EQ(static_cast<const float *>(q->mesh->coords[0])[0], 3.0f * (number - 1));
            EXPECT_FLOAT_EQ(fx::vals(q->vars[0])[1], 3.0f * (number - 1) + 1);
        }
        EXPECT_EQ(numbers, expected);
    }
}

TEST_F(FetchTest, GetBlocksOfTheWindowsSelection)
{
    int mode = -1, range[2], count, *list = nullptr;
    // The second argument is the index of the last block, so 3 means four blocks. With all of them
    // selected the answer is mode 0, a plain range from 0 to 3, and no list is allocated.
    EXPECT_EQ(GetBlocks(0, 3, &mode, range, &count, &list), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], 3);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(list, nullptr);

    SetDBOrigins(0, 1, 1);
    // With an origin of 1 these become the indices 3, -1, 1 and 8. Only 3 and 1 lie within 0 to 3,
    // and they keep the order in which they were chosen.
    int chosen[4] = {4, 0, 2, 9};
    SetDBNoBlocks(0);
    SetDBBlocks(0, chosen, 4, 0);
    EXPECT_EQ(GetBlocks(0, 3, &mode, range, &count, &list), 0);
    EXPECT_EQ(mode, 2);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[0], 3);
    EXPECT_EQ(list[1], 1);
    // In mode 2 the range counts positions in the list, not blocks: two entries give 0 to 1. The
    // list belongs to the caller, who has to free it.
    EXPECT_EQ(range[1], 1);
    std::free(list);

    // A last index of -1 means an object without blocks. That is an error, unlike a selection that
    // happens to leave nothing.
    std::string e = fx::err_of([&] { EXPECT_EQ(GetBlocks(0, -1, &mode, range, &count, &list), -1); });
    EXPECT_NE(e.find("Korvex Error: (GetBlocks) No data blocks."), std::string::npos) << e;
    SetDBOrigins(MAX_DISPLAYS, 5, 5);  // not a window: nothing happens
    EXPECT_EQ(GetDisplayDBState(0)->blockorigin, 1);
}

}  // namespace
