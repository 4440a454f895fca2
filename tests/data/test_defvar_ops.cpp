// Defined variables on data: the named fetch of file and defined variables,
// exact derivatives of linear fields on every mesh kind, the element-wise
// kernels with their faults kept to the faulty elements, and the material
// selection and volume fractions of the sample database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/commands/handle_defvar.h"
#include "engine/data/expr.h"
#include "engine/data/mwd_cache.h"
#include "engine/operators/matsel3d.h"
#include "engine/data/mwd_util.h"
#include "brek/brek.h"
#include "brek/value_memory.h"
#include "engine/windows/dbstate.h"
#include "ruv/ruv.h"
#include "engine/windows/anim.h"
#include "engine/curves/lineout.h"
#include "engine/operators/meshops.h"
#include "engine/operators/slice.h"
#include "tests/data/data_fixtures.h"
#include "tests/data/mvdb_fixtures.h"
#include "tests/fixtures/samples.h"

namespace {

using fx::Point;

// Fixture for tests that need window 0 with a sample database open. Definitions are kept outside
// the fixture object, so they are cleared before and after each test; without that a name such as
// "t" or "k" from one test would still be defined in the next.
class DefvarData : public mf::WindowTest {
protected:
    void SetUp() override
    {
        mf::WindowTest::SetUp();
        defvar_clear_all();
        // The files' stored definitions are replayed as the engine's
        // start-up has them replayed.
        defvar_set_replayer(defvar_replay);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the definitions go first, while the window
        // the base class set up is still there.
        defvar_clear_all();
        mf::WindowTest::TearDown();
    }
};

// Gives the name of variable v in the first block, taking the first kind the record has: quad,
// then ucd, then point. The record must hold at least one block, since the last case indexes
// pmd[0] without looking at a count.
const char *var_name(const MWD *m, int v)
{
    if (m->nqmesh)
        return m->qmd[0]->vars[v]->name;
    return m->numesh ? m->umd[0]->vars[v]->name : m->pmd[0]->vars[v]->name;
}

TEST_F(DefvarData, GetReturnsFileThenDefinedVariablesInOrder)
{
    DBfile *db = window_sample(kvx_samples::QUAD_FILE);
    // The constant stands on the left so that the order of the operands shows: 2-x and x-2 would
    // differ in sign.
    ASSERT_EQ(defvar_replay(0, "d2", "2-rect2d_dist"), 0);
    ASSERT_EQ(defvar_replay(0, "rot2", "rect2d_rot*2"), 0);
    const char *names[] = {"rect2d_dist", "d2", "rot2"};
    MWD *m = nullptr;
    // The order of the names asked for is the order of the variables in the block, whatever the
    // mix of file and defined ones. The index into vars below relies on this.
    ASSERT_EQ(MWD_Get(db, names, 3, &m), 0);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->nqmesh, 1);
    QMD *q = m->qmd[0];
    ASSERT_EQ(q->nvars, 3);
    EXPECT_STREQ(q->vars[0]->name, "rect2d_dist");
    // Fetched together with others, a defined variable carries the name built from its expression,
    // not its label "d2"; the single fetch further down gives the label.
    EXPECT_STREQ(q->vars[1]->name, "(2-rect2d_dist)");
    EXPECT_STREQ(q->vars[2]->name, "(rect2d_rot*2)");
    // A constant applied to a variable of two components works on both and keeps the count.
    EXPECT_EQ(q->vars[2]->nvals, 2);
    const float *a = fx::vals(q->vars[0]), *d = fx::vals(q->vars[1]);
    for (int n = 0; n < q->vars[0]->nels; n++)
        EXPECT_FLOAT_EQ(d[n], 2 - a[n]);
    MWD_Free(m);

    // A defined variable alone is named by its label.
    const char *one[] = {"d2"};
    // The pointer is free to be used again here because the first record was released just above;
    // MWD_Get hands over a new record that the caller must free.
    ASSERT_EQ(MWD_Get(db, one, 1, &m), 0);
    EXPECT_STREQ(var_name(m, 0), "d2");
    MWD_Free(m);
}

// mag of a three-component variable of 2^21 floats a component (8 MB):
// its operands and its result, given back, are kept whole, and the next
// evaluation computes into one of those blocks instead of fresh memory.
TEST_F(DefvarData, AnExpressionsLargeBlocksServeItsNextEvaluation)
{
    // 128 nodes a side give 128 * 128 * 128 = 2097152 = 2^21 values a component, and at 4 bytes
    // each that is 8 MB.
    const int n = 128;
    // The process id in the name keeps two runs at the same time from writing the same file.
    // TMPDIR is used when it is set, /tmp otherwise.
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/kvx_defvar_blocks_" + std::to_string(getpid()) + ".brek";
    {
        // The writing has a scope of its own, so the file is closed and the three large source
        // arrays are gone before the window opens the file and the kept blocks are counted.
        DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "blocks", DB_HXF);
        ASSERT_NE(f, nullptr);
        std::vector<float> x(n);
        for (int i = 0; i < n; i++)
            x[i] = static_cast<float>(i);
        const void *coords[3] = {x.data(), x.data(), x.data()};
        int dims[3] = {n, n, n};
        ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
        std::vector<std::vector<float>> c(3, std::vector<float>(static_cast<size_t>(n) * n * n));
        // Component k at node i is (i + k) % 7 - 3, a whole number from -3 to 3. The expected
        // magnitude can therefore be worked out from i alone, after these arrays are gone.
        for (int k = 0; k < 3; k++)
            for (size_t i = 0; i < c[k].size(); i++)
                c[k][i] = static_cast<float>((i + k) % 7) - 3;
        const void *vals[3] = {c[0].data(), c[1].data(), c[2].data()};
        const char *names[3] = {"v_x", "v_y", "v_z"};
        ASSERT_EQ(DBPutQuadvar(f, "v", "mesh", 3, names, vals, dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr),
                  0);
        DBClose(f);
    }
    DBfile *db = window_file(path);
    // Nothing is kept between evaluations by the data cache: its blocks go
    // back to the keep of value blocks as soon as they are freed.
    struct NoDataCache {
        // A limit of one byte leaves no room for an entry. The destructor puts the limit back to 0
        // even when an ASSERT leaves the test early, so later tests don't run with the tiny limit.
        NoDataCache() { MWD_CacheSetLimit(1); }
        ~NoDataCache() { MWD_CacheSetLimit(0); }
    } no_data_cache;
    ASSERT_EQ(defvar_replay(0, "magv", "mag(v)"), 0);
    const char *names[] = {"magv"};
    MWD *m = nullptr;
    // The first evaluation does no more than fill the keep: its record is freed at once, and the
    // count taken next is the starting point for the second evaluation.
    ASSERT_EQ(MWD_Get(db, names, 1, &m), 0);
    MWD_Free(m);
    int kept = 0;
    db_KeptValues(&kept, nullptr);
    // Three component blocks and one result make four. The test asks for at least that many, since
    // other blocks may be in the keep as well.
    EXPECT_GE(kept, 4);
    ASSERT_EQ(MWD_Get(db, names, 1, &m), 0);
    const float *v = static_cast<const float *>(m->qmd[0]->vars[0]->vals[0]);
    // The nodes tried include the first and the last of the block, so a reused block that is too
    // short or only partly filled would show. At i = 5 the components are 2, 3 and -3, giving the
    // root of 4 + 9 + 9 = 22.
    for (size_t i : {size_t{0}, size_t{1}, size_t{5}, size_t{n} * n * n - 1}) {
        const float a = static_cast<float>(i % 7) - 3, b = static_cast<float>((i + 1) % 7) - 3,
                    c = static_cast<float>((i + 2) % 7) - 3;
        // Exact equality is meant: the squares and their sum are small whole numbers that a float
        // holds exactly, so the one rounding is that of the square root, done the same way on both
        // sides.
        EXPECT_EQ(v[i], std::sqrt(a * a + b * b + c * c)) << i;
    }
    int left = 0;
    db_KeptValues(&left, nullptr);
    // The operands and the result took four kept blocks; the operands gave
    // theirs back.
    EXPECT_EQ(left, kept - 1);
    // The record is freed after the count and not before, because the block it holds is the one
    // missing from the keep.
    MWD_Free(m);
    std::remove(path.c_str());
}

// The values of variable 0 of every block, in block order.
std::vector<float> all_values(const MWD *m)
{
    // Collects component 0 alone, quad blocks first, then ucd, then point, so two records compare
    // equal when they have the same blocks in the same order. A record without blocks gives an
    // empty vector.
    std::vector<float> out;
    // The block types differ but name their members alike, so one generic lambda serves the three
    // arrays. With a count of 0 the array is not touched, so a null one does no harm.
    auto take = [&](auto *const *blocks, int n) {
        for (int b = 0; b < n; b++) {
            const auto *var = blocks[b]->vars[0];
            const float *v = static_cast<const float *>(var->vals[0]);
            out.insert(out.end(), v, v + var->nels);
        }
    };
    take(m->qmd, m->nqmesh);
    take(m->umd, m->numesh);
    take(m->pmd, m->npmesh);
    return out;
}

// A definition that one evaluation reaches several times is evaluated
// once, and the copies its later uses get are whole, for every kind of
// block: r2 = (r0+r0)-r0 gives r0's values.
TEST_F(DefvarData, ADefinitionReusedInOneEvaluationIsEvaluatedOnce)
{
    const struct {
        const char *file, *var;
    } cases[] = {
        {kvx_samples::QUAD_FILE, "rect2d_lin"},
        {kvx_samples::QUAD_FILE, "/curv/curv3d_sum"},
        {kvx_samples::UCD_FILE, "ucd3d_dist"},
        {kvx_samples::POINT_FILE, "pts_dist"},
        {kvx_samples::MULTI_ROOT, "dist"},
    };
    // Each round opens another file or variable, so that the copying of a reused value is tried on
    // quad, ucd and point blocks and on a database of several blocks.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.var);
        DBfile *db = window_sample(c.file);
        // The name is put in quotes inside the expression because one of them is a path,
        // "/curv/curv3d_sum", whose slashes would otherwise stand for division.
        ASSERT_EQ(defvar_replay(0, "r0", ("\"" + std::string(c.var) + "\"").c_str()), 0);
        ASSERT_EQ(defvar_replay(0, "r1", "r0+r0"), 0);
        ASSERT_EQ(defvar_replay(0, "r2", "r1-r0"), 0);
        const char *r2[] = {"r2"}, *var[] = {c.var};
        MWD *got = nullptr, *want = nullptr;
        // The counter is a running total over the whole process, so only the difference says what
        // this fetch did.
        long before = defvar_evaluations();
        ASSERT_EQ(MWD_Get(db, r2, 1, &got), 0);
        // r0, r1 and r2 are evaluated once each, which makes 3. Evaluating at each use would give
        // 5: r2 once, r1 once, and r0 three times, twice for r1 and once for r2.
        EXPECT_EQ(defvar_evaluations() - before, 3);
        ASSERT_EQ(MWD_Get(db, var, 1, &want), 0);
        EXPECT_EQ(got->nqmesh, want->nqmesh);
        EXPECT_EQ(got->numesh, want->numesh);
        EXPECT_EQ(got->npmesh, want->npmesh);
        std::vector<float> g = all_values(got), w = all_values(want);
        // Two empty vectors would also be equal, so the comparison below means something only when
        // there are values.
        EXPECT_FALSE(w.empty());
        // Adding a float to itself is exact short of overflow, and so is taking the same value off
        // again. The values can be compared without a tolerance, and a damaged copy of r0 can't
        // hide in one.
        EXPECT_EQ(g, w);
        MWD_Free(got);
        MWD_Free(want);
        // The next round defines r0, r1 and r2 for another file and counts evaluations anew, so
        // nothing of this round may stay.
        defvar_clear_all();
    }
}

TEST_F(DefvarData, GetRefusesWhatGivesNoData)
{
    DBfile *db = window_sample(kvx_samples::QUAD_FILE);
    ASSERT_EQ(defvar_replay(0, "k", "1+x0"), 0);   // x0 does not exist
    // This one evaluates without trouble, to the number 6; it is refused further on because a
    // number has no mesh to put in a record.
    ASSERT_EQ(defvar_replay(0, "c", "2*3"), 0);
    ASSERT_EQ(defvar_replay(0, "u", "\"ucd.brek:/ucd3d_dist\"+1"), 0);
    MWD *m = nullptr;
    const char *c[] = {"c"};
    // The failure has three signs that belong together: -1 from the call, one message, and the
    // output pointer still null, so a caller has nothing to free.
    std::string err = fx::err_of([&] { EXPECT_EQ(MWD_Get(db, c, 1, &m), -1); });
    EXPECT_EQ(err, "Korvex Error: (MWD_Get) Defvar variable c does not evaluate to a mesh variable.\n");
    EXPECT_EQ(m, nullptr);
    // A "file:path" name resolves beside the window's database; its ucd
    // block does not go with the quad data of the file variable.
    const char *mixed[] = {"rect2d_dist", "u"};
    err = fx::err_of([&] { EXPECT_EQ(MWD_Get(db, mixed, 2, &m), -1); });
    EXPECT_EQ(err, "Korvex Error: (MWD_Get) Given names are not of compatible.\n\n");
    EXPECT_EQ(m, nullptr);
    const char *u[] = {"u"};
    // Fetched alone, the same variable works. This shows that the refusal just before came from
    // the mix of block kinds and not from the path in the name.
    ASSERT_EQ(MWD_Get(db, u, 1, &m), 0);
    EXPECT_EQ(m->numesh, 1);
    MWD_Free(m);
    const char *none[] = {"k"};
    fx::err_of([&] { EXPECT_EQ(MWD_Get(db, none, 1, &m), -1); });
    // The array is not empty here; the count of 0 alone leads to this message, which differs from
    // the one for a name that cannot be evaluated.
    err = fx::err_of([&] { EXPECT_EQ(MWD_Get(db, none, 0, &m), -1); });
    EXPECT_EQ(err, "Korvex Error: (MWD_Get) No mesh or variable names supplied.\n");
}

TEST_F(DefvarData, StoredDefinitionsOfTheSampleReplay)
{
    DBfile *db = window_sample(kvx_samples::QUAD_FILE);
    // Reading the stored definitions hands them to the replayer that SetUp installed, and that is
    // what makes them known to the lookup and the fetch below.
    ASSERT_EQ(defvar_read_file(0, db), 0);
    EXPECT_EQ(exptree_source(defvar_lookup("rect2d_dist2")), " readvar(rect2d_dist) *  readvar(rect2d_dist)");
    const char *names[] = {"rect2d_lin1"};
    MWD *m = nullptr;
    ASSERT_EQ(MWD_Get(db, names, 1, &m), 0);
    // The values run with i fastest over 10 by 8 zones of 0.2 by 0.25. Zone (0, 0) has its centre
    // at (0.1, 0.125), so 0.2 + 0.375 + 2 = 2.575 is expected there.
    const DBquadvar *v = m->qmd[0]->vars[0];
    // Zone (i, j): 2x + 3y + 1 at the centre, plus 1.
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 10; i++)
            EXPECT_NEAR(fx::vals(v)[i + 10 * j], 2 * (0.2 * i + 0.1) + 3 * (0.25 * j + 0.125) + 2, 1e-5);
    MWD_Free(m);
}

// --- Derivatives of linear fields ------------------------------------------

// f = 3x - 2y + 5z + 1 (z left out in 2-D) at each point; coordinates are
// dyadic so that every value is exact in single precision.
double linear(const Point &p, int nd) { return 3 * p[0] - 2 * p[1] + (nd > 2 ? 5 * p[2] : 0) + 1; }
// Rotation-like vector field: (y, 2x + z, 4x) (z terms in 3-D only).
double vec(const Point &p, int c, int nd)
{
    // With nd = 2 the field is (y, 2x). The last component is not asked for then, because the
    // callers make as many components as there are dimensions.
    if (c == 0) return p[1];
    if (c == 1) return 2 * p[0] + (nd > 2 ? p[2] : 0);
    return 4 * p[0];
}

// The tolerance is relative, with a floor of 1 so that a wanted 0 still gets 1e-12. It is far
// below the rounding of single precision, so the check passes only for results that are exact in
// floats.
void expect_all(const DBquadvar *v, int c, double want)
{
    for (int n = 0; n < v->nels; n++)
        ASSERT_NEAR(fx::vals(v, c)[n], want, 1e-12 * std::max(std::fabs(want), 1.0)) << "component " << c << " point " << n;
}
// The same check for the ucd type, whose message counts zones. In both overloads a failed ASSERT
// leaves this helper only, and the calling test goes on with its next check.
void expect_all(const DBucdvar *v, int c, double want)
{
    for (int n = 0; n < v->nels; n++)
        ASSERT_NEAR(fx::vals(v, c)[n], want, 1e-12 * std::max(std::fabs(want), 1.0)) << "component " << c << " zone " << n;
}

// grad, div, curl of the fields on the block (quad or ucd) of an MWD made
// by make(scalar?), checked against the exact values.
template <typename Make>
void check_operators(Make make, int nd)
{
    // These are the coefficients of x, y and z in linear(); its constant 1 has no derivative and
    // drops out.
    const double grad[3] = {3, -2, 5};
    // make is called twice, for the scalar and for the vector field, and each call builds a mesh
    // of its own. The two records can therefore be freed independently at the end.
    MWD *s = make(true), *v = make(false);
    MWD *out = nullptr;
    // The operator writes a new record to out and leaves its operand to the caller, so each result
    // is freed before out is used for the next one.
    ASSERT_EQ(mwd_dataop(EXP_GRAD, s, nullptr, &out), 0);
    // Looks for the result in the kind of block that make built, so quad and ucd tests can share
    // this template.
    auto check = [&](MWD *r, int c, double want) {
        if (r->nqmesh)
            expect_all(r->qmd[0]->vars[0], c, want);
        else
            expect_all(r->umd[0]->vars[0], c, want);
    };
    // In two dimensions the gradient has two components, and the 5 for z is not looked at.
    for (int k = 0; k < nd; k++)
        check(out, k, grad[k]);
    MWD_Free(out);
    // No component of the field depends on its own coordinate, so the divergence is 0 in both
    // dimensions although the other derivatives are not.
    ASSERT_EQ(mwd_dataop(EXP_DIVERGENCE, v, nullptr, &out), 0);
    check(out, 0, nd == 2 ? 0 : 0);   // d(y)/dx + d(2x+z)/dy + d(4x)/dz
    MWD_Free(out);
    // In 2-D the curl is the single number d(2x)/dx - d(y)/dy = 1; in 3-D it has three components,
    // each the difference of two derivatives.
    ASSERT_EQ(mwd_dataop(EXP_CURL, v, nullptr, &out), 0);
    if (nd == 2)
        check(out, 0, 2 - 1);
    else {
        check(out, 0, 0 - 1);   // d(4x)/dy - d(2x+z)/dz
        check(out, 1, 0 - 4);   // d(y)/dz - d(4x)/dx
        check(out, 2, 2 - 1);   // d(2x+z)/dx - d(y)/dy
    }
    MWD_Free(out);
    MWD_Free(s);
    MWD_Free(v);
}

TEST(DefvarDerivatives, RectilinearIsExact)
{
    for (int nd = 2; nd <= 3; nd++) {
        SCOPED_TRACE(nd);
        // The spacing is uneven on purpose: a difference formula that took the steps as equal
        // would still be right on an even grid and go wrong here.
        std::vector<std::vector<float>> axes = {{0, 0.5f, 0.75f, 2, 2.25f}, {-1, 0, 0.25f, 1}, {0, 1, 1.5f}};
        // Cuts the list to x and y for the 2-D round, which is what makes the mesh
        // two-dimensional.
        axes.resize(nd);
        check_operators(
            [&](bool scalar) {
                DBquadmesh *m = fx::rect_mesh(axes);
                auto dims = fx::node_dims(m);
                auto at = [&](int i, int j, int k) {
                    return Point{axes[0][i], axes[1][j], nd > 2 ? axes[2][k] : 0.0f};
                };
                // Nodal data, with one component for the scalar field or one per dimension for the
                // vector field, each value taken from the position of its node.
                DBquadvar *v = fx::quad_var(scalar ? "f" : "w", nd, dims, false, scalar ? 1 : nd,
                                            [&](int c, int i, int j, int k) {
                                                Point p = at(i, j, k);
                                                return static_cast<float>(scalar ? linear(p, nd) : vec(p, c, nd));
                                            });
                // Mesh and variable leave here inside the record, and it is the MWD_Free in
                // check_operators that ends their life.
                return fx::mwd({fx::qmd(m, {v})});
            },
            nd);
    }
}

TEST(DefvarDerivatives, CurvilinearIsExact)
{
    for (int nd = 2; nd <= 3; nd++) {
        SCOPED_TRACE(nd);
        // A sheared, stretched grid.
        auto at = [](int i, int j, int k) {
            // The factors are sums of powers of two, so node positions are exact in a float: node
            // (1, 1, 1) lies at (0.75, 1.125, 0.625).
            return Point{0.5f * i + 0.25f * j, 0.25f * i + 0.75f * j + 0.125f * k, 0.5f * k + 0.125f * i};
        };
        std::array<int, 3> dims = {5, 4, nd > 2 ? 3 : 1};
        check_operators(
            [&](bool scalar) {
                DBquadmesh *m = fx::curv_mesh(nd, dims, [&](int i, int j, int k) {
                    Point p = at(i, j, k);
                    // With two dimensions k stays 0, yet the formula would still give z = 0.125 i.
                    // Setting it to 0 keeps the mesh in its plane.
                    if (nd == 2) p[2] = 0;
                    return p;
                });
                DBquadvar *v = fx::quad_var(scalar ? "f" : "w", nd, dims, false, scalar ? 1 : nd,
                                            [&](int c, int i, int j, int k) {
                                                Point p = at(i, j, k);
                                                if (nd == 2) p[2] = 0;
                                                return static_cast<float>(scalar ? linear(p, nd) : vec(p, c, nd));
                                            });
                return fx::mwd({fx::qmd(m, {v})});
            },
            nd);
    }
}

// A ucd block of the nodes and one shape group, with the fields at the
// nodes.
MWD *ucd_block(int nd, const std::vector<Point> &nodes, int shape, int size, const std::vector<int> &list,
               bool scalar)
{
    DBucdmesh *m = fx::ucd_mesh(nd, nodes, shape, size, list);
    int n = static_cast<int>(nodes.size());
    // The fields are evaluated at the positions the mesh was made from, so mesh and values agree
    // node by node; the connectivity in list plays no part in them.
    DBucdvar *v = fx::ucd_var(scalar ? "f" : "w", DB_NODECENT, n, scalar ? 1 : nd, [&](int c, int k) {
        return static_cast<float>(scalar ? linear(nodes[k], nd) : vec(nodes[k], c, nd));
    });
    return fx::mwd({}, {fx::umd(m, {v})});
}

TEST(DefvarDerivatives, UcdShapesAreExact)
{
    struct Case {
        const char *what;
        int nd, shape, size;
        std::vector<Point> nodes;
        std::vector<int> list;
    };
    // A unit cube with nodes 2 and 6 pushed out to x = 1.5 and node 6 raised to z = 1.25. A rule
    // that is right for straight boxes alone would miss the gradient here.
    const std::vector<Point> cube = {{0, 0, 0}, {1, 0, 0}, {1.5f, 1, 0}, {0, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {1.5f, 1, 1.25f}, {0, 1, 1}};
    // The length of the node list over the nodes per zone gives the number of zones: 6 / 3 = 2
    // triangles that share an edge, 8 / 4 = 2 tets that share a face, and one zone in each of the
    // other cases.
    const Case cases[] = {
        {"triangles", 2, DB_ZONETYPE_TRIANGLE, 3, {{0, 0, 0}, {2, 0.5f, 0}, {0.25f, 1, 0}, {2, 2, 0}}, {0, 1, 2, 1, 3, 2}},
        {"quads", 2, DB_ZONETYPE_QUAD, 4, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {0, 1, 2, 3}},
        {"tets", 3, DB_ZONETYPE_TET, 4, {{0, 0, 0}, {1, 0.5f, 0}, {0, 1, 0.25f}, {0.5f, 0.5f, 2}, {2, 2, 2}},
         {0, 1, 2, 3, 1, 2, 3, 4}},
        {"hexes", 3, DB_ZONETYPE_HEX, 8, cube, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"pyramids", 3, DB_ZONETYPE_PYRAMID, 5, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}},
         {0, 1, 2, 3, 4}},
        {"prisms", 3, DB_ZONETYPE_PRISM, 6, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1.5f}},
         {0, 1, 2, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        check_operators([&](bool scalar) { return ucd_block(c.nd, c.nodes, c.shape, c.size, c.list, scalar); }, c.nd);
    }
}

TEST(DefvarDerivatives, PointBlocksAndUnknownShapesAreReported)
{
    DBpointmesh *pm = fx::point_mesh(2, {{0, 0, 0}, {1, 1, 0}});
    MWD *p = fx::mwd({}, {}, {fx::pmd(pm, {fx::point_var("f", 2, 1, [](int, int n) { return float(n); })})});
    MWD *out = nullptr;
    // Points have no connections to take differences along, so the whole operation fails and
    // nothing is given back.
    EXPECT_EQ(mwd_dataop(EXP_GRAD, p, nullptr, &out), -1);
    EXPECT_EQ(out, nullptr);
    MWD_Free(p);
    // A polygon zone has no gradient rule: said so, never silent zeros.
    MWD *u = ucd_block(2, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 2, 0}, {0, 1, 0}}, DB_ZONETYPE_POLYGON, 5,
                       {0, 1, 2, 3, 4}, true);
    // Unlike the point block, this is a warning: the call returns 0 and out holds a record that
    // has to be freed.
    std::string err = fx::err_of([&] { EXPECT_EQ(mwd_dataop(EXP_GRAD, u, nullptr, &out), 0); });
    EXPECT_EQ(err, "Korvex Warning: (grad) -- 1 zones of f have a shape without a gradient; they are left 0.\n");
    MWD_Free(out);
    MWD_Free(u);
}

TEST(DefvarDerivatives, PotentialOfAGradientFieldByTrapezoids)
{
    std::vector<std::vector<float>> axes = {{0, 0.5f, 1, 2}, {0, 0.25f, 1}};
    DBquadmesh *m = fx::rect_mesh(axes);
    // grad of x^2 + x y: (2x + y, x); trapezoids integrate it exactly
    // along straight lines of a field linear along them.
    DBquadvar *v = fx::quad_var("g", 2, fx::node_dims(m), false, 2, [&](int c, int i, int j, int) {
        // On the line y = 0 from x = 0 to 0.5 the first component goes from 0 to 1, and the
        // trapezoid (0 + 1) / 2 * 0.5 = 0.25 is x^2 exactly.
        float x = axes[0][i], y = axes[1][j];
        return c == 0 ? 2 * x + y : x;
    });
    MWD *in = fx::mwd({fx::qmd(m, {v})});
    MWD *out = nullptr;
    ASSERT_EQ(mwd_dataop(EXP_POTEN, in, nullptr, &out), 0);
    // The potential is taken as 0 at the first node, as x^2 + x y is at (0, 0). At the far corner
    // (2, 1) it reaches 4 + 2 = 6.
    const DBquadvar *r = out->qmd[0]->vars[0];
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 4; i++) {
            double x = axes[0][i], y = axes[1][j];
            EXPECT_NEAR(fx::vals(r)[i + 4 * j], x * x + x * y, 1e-6) << i << "," << j;
        }
    MWD_Free(out);
    MWD_Free(in);
}

// --- Kernels ----------------------------------------------------------------

TEST(DefvarKernels, AFaultStaysInItsElement)
{
    // The third pair is 3 / 0 and gives 0, while the later 5 / 0.5 = 10 is still computed: a fault
    // neither stops the loop nor spreads. The return value is then not 0.
    const float a[5] = {1, 2, 3, 4, 5}, b[5] = {1, 2, 0, 4, 0.5f};
    float out[5];
    EXPECT_EQ(vec_div(out, a, 5, b, 5), 2);
    EXPECT_EQ(std::vector<float>(out, out + 5), (std::vector<float>{1, 1, 0, 1, 10}));
    // A negative base is fine with a whole exponent, (-2)^3 = -8, but not with 1/3, which gives
    // the 0 of a fault. 0^0 counts as 1 and is no fault.
    const float base[4] = {-2, 4, -8, 0}, ex[4] = {3, 0.5f, 1.0f / 3, 0};
    EXPECT_EQ(vec_pow(out, base, 4, ex, 4), 2);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{-8, 2, 0, 1}));
    // The zeros below have different reasons. For the logarithm, to base 10, both -1 and 0 are
    // faults; for the root only -1 is, and the root of 0 is a true 0. The return value differs
    // between the two functions.
    const float x[3] = {-1, 100, 0};
    EXPECT_EQ(array_mathfn(EXP_LOG, out, x, 3, EVT_FLOAT), 3);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0, 2, 0}));
    EXPECT_EQ(array_mathfn(EXP_SQRT, out, x, 3, EVT_FLOAT), 5);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0, 10, 0}));
}

TEST(DefvarKernels, EveryTypeConverts)
{
    const double d[3] = {1.5, -2.7, 3};
    const short s[3] = {1, -2, 300};
    // The last value is too large for a 32-bit int but is a power of two, so a float holds it
    // exactly. A conversion that went through int would lose it.
    const long l[3] = {7, -8, 1L << 40};
    float f[3];
    int i[3];
    EXPECT_EQ(convert_array(d, 3, EVT_DOUBLE, f, EVT_FLOAT), 0);
    EXPECT_EQ(std::vector<float>(f, f + 3), (std::vector<float>{1.5f, -2.7f, 3}));
    // Conversion to int cuts towards zero and does not round: 1.5 becomes 1 and -2.7 becomes -2.
    EXPECT_EQ(convert_array(d, 3, EVT_DOUBLE, i, EVT_INT), 0);
    EXPECT_EQ(std::vector<int>(i, i + 3), (std::vector<int>{1, -2, 3}));
    EXPECT_EQ(convert_array(s, 3, EVT_SHORT, f, EVT_FLOAT), 0);
    EXPECT_EQ(std::vector<float>(f, f + 3), (std::vector<float>{1, -2, 300}));
    EXPECT_EQ(convert_array(l, 3, EVT_LONG, f, EVT_FLOAT), 0);
    EXPECT_EQ(f[2], static_cast<float>(1L << 40));
    // The first 3 is the count and the second the type code, one the function does not know; it
    // refuses with -1.
    std::string err = fx::err_of([&] { EXPECT_EQ(convert_array(d, 3, 3, f, EVT_FLOAT), -1); });
    EXPECT_EQ(err, "Korvex Error: (convert_array) Invalid data type\n");
}

// The name of a result of two variables holds both names: results of
// results would double it with each step, so it is cut at 1024 characters;
// an operand of no components is refused.
TEST(DefvarKernels, NamesOfResultsAreBoundedAndOperandsHoldValues)
{
    std::vector<std::vector<float>> axes = {{0, 1, 2}, {0, 1}};
    auto block = [&](const std::string &name, int nvals) {
        DBquadmesh *m = fx::rect_mesh(axes);
        return fx::qmd(m, {fx::quad_var(name.c_str(), 2, fx::node_dims(m), false, nvals,
                                         [](int, int i, int j, int) { return float(i + 3 * j); })});
    };
    MWD *a = fx::mwd({block(std::string(600, 'a'), 1)});
    MWD *out = nullptr;
    // Uncut, the name would have 1 + 600 + 1 + 600 + 1 = 1203 characters. The same record on both
    // sides is allowed and is left unchanged.
    ASSERT_EQ(mwd_arithop_mwd(EXP_ADD, a, a, &out), 0);
    std::string name = out->qmd[0]->vars[0]->name;
    EXPECT_EQ(name.size(), 1024u);
    EXPECT_EQ(name.substr(0, 602), "(" + std::string(600, 'a') + "+");
    // The mark of the cut counts towards the limit: 1021 characters of the name and then three
    // dots make 1024.
    EXPECT_EQ(name.substr(1021), "...");
    // Value 4 is the node i = 1, j = 1, with 1 + 3 = 4, doubled by the sum. Cutting the name does
    // not touch the data.
    EXPECT_EQ(fx::vals(out->qmd[0]->vars[0])[4], 8);
    MWD_Free(out);
    MWD *short_names = fx::mwd({block("s", 1)});
    ASSERT_EQ(mwd_arithop_mwd(EXP_ADD, short_names, short_names, &out), 0);
    EXPECT_STREQ(out->qmd[0]->vars[0]->name, "(s+s)");
    MWD_Free(out);

    MWD *empty = fx::mwd({block("e", 1)});
    DBquadvar *e = empty->qmd[0]->vars[0];
    // The arrays are freed by hand and the pointer and count cleared with them. If they stayed
    // set, the MWD_Free further down would release the same memory a second time.
    mwd_free_arrays(e->vals, e->nvals);
    e->vals = nullptr;
    e->nvals = 0;
    std::string err = fx::err_of([&] { EXPECT_EQ(mwd_arithop_mwd(EXP_ADD, empty, short_names, &out), -1); });
    EXPECT_EQ(err, "Korvex Error: (DBQV_arithop_DBQV) Variable e holds no values.\n");
    EXPECT_EQ(out, nullptr);
    // The empty operand is now on the right: both sides are checked, and the message names the
    // variable at fault in either place.
    err = fx::err_of([&] { EXPECT_EQ(mwd_arithop_mwd(EXP_MUL, short_names, empty, &out), -1); });
    EXPECT_EQ(err, "Korvex Error: (DBQV_arithop_DBQV) Variable e holds no values.\n");
    MWD_Free(empty);
    MWD_Free(short_names);
    MWD_Free(a);
}

TEST(DefvarKernels, ScalarMinusVectorAndNames)
{
    std::vector<std::vector<float>> axes = {{0, 1, 2}, {0, 1}};
    auto block = [&](const char *name, int nvals, float base) {
        DBquadmesh *m = fx::rect_mesh(axes);
        return fx::qmd(m, {fx::quad_var(name, 2, fx::node_dims(m), false, nvals,
                                         [=](int c, int i, int j, int) { return base + c * 10 + i + 3 * j; })});
    };
    MWD *s = fx::mwd({block("s", 1, 100)}), *v = fx::mwd({block("v", 3, 0)});
    MWD *out = nullptr;
    // The scalar goes with each of the three components in turn and stays on the left. At node 0,
    // component 2 gives 100 - 20 = 80.
    ASSERT_EQ(mwd_arithop_mwd(EXP_SUB, s, v, &out), 0);
    const DBquadvar *r = out->qmd[0]->vars[0];
    EXPECT_STREQ(r->name, "(s-v)");
    ASSERT_EQ(r->nvals, 3);
    for (int c = 0; c < 3; c++)
        for (int n = 0; n < r->nels; n++)
            EXPECT_EQ(fx::vals(r, c)[n], fx::vals(s->qmd[0]->vars[0])[n] - fx::vals(v->qmd[0]->vars[0], c)[n]);
    MWD_Free(out);
    float two = 2, zero = 0;
    ASSERT_EQ(mwd_arithop_const(EXP_SUB, s, &two, EVT_FLOAT, EVT_FLOAT, &out), 0);
    EXPECT_STREQ(out->qmd[0]->vars[0]->name, "(2-s)");
    MWD_Free(out);
    // The constant 0 is a case of its own for the name: taking s from 0 is written as a negation,
    // "-s" and not "(0-s)".
    ASSERT_EQ(mwd_arithop_const(EXP_SUB, s, &zero, EVT_FLOAT, EVT_FLOAT, &out), 0);
    EXPECT_STREQ(out->qmd[0]->vars[0]->name, "-s");
    MWD_Free(out);
    // Different block counts do not conform.
    MWD *two_blocks = fx::mwd({block("a", 1, 0), block("b", 1, 0)});
    // One block against two is refused before there is a result, instead of working on the blocks
    // that have a partner.
    std::string err = fx::err_of([&] { EXPECT_EQ(mwd_arithop_mwd(EXP_ADD, s, two_blocks, &out), -1); });
    EXPECT_EQ(err, "Korvex Error: Cannot perform MWD arithmetic operation. Non-conformable operands\n");
    MWD_Free(two_blocks);
    MWD_Free(s);
    MWD_Free(v);
}

// --- Material selection -------------------------------------------------------

TEST_F(DefvarData, MatselOfTheSampleMixedMaterials)
{
    DBfile *db = window_sample(kvx_samples::QUAD_FILE);
    int one = 1;
    SetDBNoMats(0);   // as the materials command selects: clear, then list
    SetDBMats(0, &one, 1, 0);
    const char *names[] = {"rect2d_lin"};
    MWD *m = nullptr;
    ASSERT_EQ(MWD_Get(db, names, 1, &m), 0);
    // The fetch must bring the material data along with the variable, since the selection that
    // follows works on this record and needs to know what each zone holds.
    ASSERT_NE(m->qmd[0]->mat, nullptr);
    ASSERT_EQ(MWD_MatselNew(m, &one, 1, 0), 0);
    const float *v = fx::vals(m->qmd[0]->vars[0]);
    const float fill = kvx_samples::lin2d(0.1f, 0.125f);   // smallest value of material 1
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 10; i++) {
            // The centre of zone (i, j) for widths of 0.2 and 0.25, the point where the sample's
            // formula gives the value of the zone.
            float x = 0.2f * i + 0.1f, y = 0.25f * j + 0.125f;
            // Columns 0..3 are material 1 and column 4 mixes 1 and 2:
            // both keep their values; the others take the fill.
            float want = i <= 4 ? kvx_samples::lin2d(x, y) : fill;
            EXPECT_NEAR(v[i + 10 * j], want, 1e-5) << i << "," << j;
        }
    MWD_Free(m);
}

TEST_F(DefvarData, MatvfOfTheSample)
{
    DBfile *db = window_sample(kvx_samples::QUAD_FILE);
    ASSERT_EQ(defvar_replay(0, "vf", "matvf(rect2d, 1:2)"), 0);
    // Together the two definitions cover the three materials, whose fractions add up to 1 in a
    // zone. So vf3 has to be 1 - vf everywhere.
    ASSERT_EQ(defvar_replay(0, "vf3", "matvf(rect2d, 3)"), 0);
    for (const char *name : {"vf", "vf3"}) {
        const char *names[] = {name};
        MWD *m = nullptr;
        ASSERT_EQ(MWD_Get(db, names, 1, &m), 0);
        const DBquadvar *v = m->qmd[0]->vars[0];
        EXPECT_EQ(v->nels, 80);
        for (int j = 0; j < 8; j++)
            for (int i = 0; i < 10; i++) {
                // Column 4 is mixed, but of materials 1 and 2, so their sum is still 1. Column 6
                // is the one shared with material 3, half and half, and from column 7 on nothing
                // of 1 and 2 is left.
                float a = i < 4 ? 1 : i == 4 ? 1 : i == 5 ? 1 : i == 6 ? 0.5f : 0;
                float want = std::string(name) == "vf" ? a : 1 - a;
                EXPECT_FLOAT_EQ(fx::vals(v)[i + 10 * j], want) << name << " " << i << "," << j;
            }
        MWD_Free(m);
    }
}

TEST(DefvarMatsel, UcdBlocksInTwoDimensionsAreSelected)
{
    // Two quads side by side, materials 1 and 2.
    DBucdmesh *m = fx::ucd_grid(3, 2, false, [](int i, int j) { return Point{float(i), float(j), 0}; });
    // The zones hold 10 and 11 and the nodes 1 to 6, so a value that was replaced by a negative
    // fill can't be mistaken for one that was kept.
    DBucdvar *z = fx::ucd_var("z", DB_ZONECENT, 2, 1, [](int, int n) { return 10.0f + n; });
    DBucdvar *n = fx::ucd_var("n", DB_NODECENT, 6, 1, [](int, int k) { return 1.0f + k; });
    UMD *u = fx::umd(m, {z, n});
    u->mat = fx::material(1, {2, 1, 1}, {1, 2});
    MWD *mwd = fx::mwd({}, {u});
    mwd->ndims = 2;
    int sel = 2;
    float fills[3] = {-1, -1, -1};
    // The zonal variable takes -5 and the nodal one -1 from fills; being different, they show
    // which fill went where. Nodes 1 and 4 lie on both quads and keep their values, because one of
    // their zones is selected.
    ASSERT_EQ(UV_Matsel2D(u, &sel, 1, -5, fills), 0);
    EXPECT_EQ(std::vector<float>(fx::vals(z), fx::vals(z) + 2), (std::vector<float>{-5, 11}));
    // Nodes 0 and 3 touch only the zone of material 1.
    EXPECT_EQ(std::vector<float>(fx::vals(n), fx::vals(n) + 6), (std::vector<float>{-1, 2, 3, -1, 5, 6}));
    MWD_Free(mwd);
}

TEST(DefvarMatsel, CheckMatselMessages)
{
    // st points at the live state of window 0, so a copy is put aside and written back at the end.
    // The checks in between are EXPECTs, which don't leave the test early and so can't skip that.
    DisplayDBState *st = GetDisplayDBState(0);
    DisplayDBState saved = *st;
    st->allmats = 0;
    // Two materials with a species chosen is ambiguous and is refused; cutting the list to the one
    // that the species refers to makes the same call pass.
    st->mats = {1, 2};
    st->specmats = {1};
    std::string err = fx::err_of([] { EXPECT_EQ(CheckMatsel(0), -1); });
    EXPECT_EQ(err, "Korvex Error: (CheckMatsel) -- Can select species only if 1 or no material referenced in "
                   "material selection\n");
    st->mats = {1};
    EXPECT_EQ(CheckMatsel(0), 0);
    st->mats = {2};
    err = fx::err_of([] { EXPECT_EQ(CheckMatsel(0), -1); });
    EXPECT_EQ(err, "Korvex Error: (CheckMatsel) -- Material referenced in species selection must match material "
                   "referenced in material selection\n");
    *st = saved;
}

}  // namespace

namespace {

// --- Evaluation of constants and whole-record operators ----------------------

TEST_F(DefvarData, ConstantsEvaluateWithWarnings)
{
    window_sample(kvx_samples::QUAD_FILE);
    struct Case {
        const char *expr;
        int kind;
        float value;
        const char *warning;   // the offending term, or none
    };
    // Here 1/3 is shown as 0.333333, as the warning prints it. A faulty operation still gives a
    // number, 0, so the status stays 0 and the warning is the one sign of trouble.
    const Case cases[] = {
        {"1/0", EVAL_FLOAT, 0, "0"},
        {"(-8)^(1/3)", EVAL_FLOAT, 0, "0.333333"},
        {"(-2)^3", EVAL_FLOAT, -8, nullptr},
        {"sqrt(-4)", EVAL_FLOAT, 0, "-4"},
        {"2*(3+4)", EVAL_FLOAT, 14, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        ASSERT_EQ(defvar_replay(0, "k", c.expr), 0);
        EvalResult r;
        std::string err = fx::err_of([&] { r = defvar_eval("k"); });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_FLOAT_EQ(r.fval, c.value);
        if (c.warning)
            EXPECT_NE(err.find(std::string("   Offending term is: ") + c.warning + "\n"), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
    }
    // A failure inside parentheses fails the whole expression.
    ASSERT_EQ(defvar_replay(0, "f", "2*(nosuch+1)"), 0);
    EvalResult r;
    fx::err_of([&] { r = defvar_eval("f"); });
    // A missing variable, unlike a bad number, is a failure: the status is 1 and there is no
    // record to free.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.mwd, nullptr);
    // A definition that refers to itself stops with a message.
    ASSERT_EQ(defvar_replay(0, "loop", "loop+1"), 0);
    // Following the definition would never end, so the evaluation has to notice that it has come
    // back to a name it is still working on.
    std::string err = fx::err_of([&] { r = defvar_eval("loop"); });
    EXPECT_NE(r.status, 0);
    EXPECT_NE(err.find("Defined variable: loop refers to itself."), std::string::npos);
}

// A warning names the expression it comes from, an operator's included.
TEST_F(DefvarData, AWarningShowsItsExpression)
{
    window_sample(kvx_samples::QUAD_FILE);
    // The fault is in an operation between data and a constant, so the message has to come with
    // the text of an expression that reads a file variable.
    ASSERT_EQ(defvar_replay(0, "d1", "rect2d_lin/0"), 0);
    EvalResult r;
    std::string err = fx::err_of([&] { r = defvar_eval("d1"); });
    EXPECT_EQ(r.status, 0);
    // The warning does not take the result away: the record exists, belongs to the caller and has
    // to be freed.
    MWD_Free(r.mwd);
    EXPECT_NE(err.find("   Expression is: readvar(rect2d_lin) / 0\n   Division by zero.\n   Offending term is: 0\n"
                       "   The values it gives are set to 0.\n"),
              std::string::npos)
        << err;
}

TEST(DefvarRecords, MixedBlockKindsAndRecordOperators)
{
    std::vector<std::vector<float>> axes = {{0, 1, 2}, {0, 1}};
    DBquadmesh *qm = fx::rect_mesh(axes);
    DBquadvar *qv = fx::quad_var("f", 2, fx::node_dims(qm), false, 1, [](int, int i, int j, int) { return float(i + 3 * j); });
    DBpointmesh *pm = fx::point_mesh(2, {{0, 0, 0}, {1, 2, 0}, {3, 1, 0}});
    DBmeshvar *pv = fx::point_var("f", 3, 1, [](int, int n) { return 10.0f + n; });
    // One record with a quad and a point block, so that each operator below has to walk over both
    // kinds. A loop over quad blocks alone would leave the points unchanged or missing.
    MWD *m = fx::mwd({fx::qmd(qm, {qv})}, {}, {fx::pmd(pm, {pv})});
    MWD *out = nullptr;
    float two = 2;
    // The last flag says on which side the data stand, and the name "(f*2)" follows it. Node 4 of
    // the quad gives 4 * 2 = 8 and point 2 gives 12 * 2 = 24.
    ASSERT_EQ(mwd_arithop_const(EXP_MUL, m, &two, EVT_FLOAT, EXPR_DATA_LEFT, &out), 0);
    EXPECT_STREQ(out->qmd[0]->vars[0]->name, "(f*2)");
    EXPECT_EQ(fx::vals(out->qmd[0]->vars[0])[4], 8);
    EXPECT_EQ(fx::vals(out->pmd[0]->vars[0])[2], 24);
    MWD_Free(out);
    ASSERT_EQ(mwd_mathfn(EXP_SQRT, m, &out), 0);
    EXPECT_FLOAT_EQ(fx::vals(out->pmd[0]->vars[0])[1], std::sqrt(11.0f));
    EXPECT_STREQ(out->pmd[0]->vars[0]->name, "sqrt(f)");
    MWD_Free(out);
    // A nodal constant of two values: one 2-component variable per block.
    const float values[2] = {1, 2};
    // This and the calls after it change m itself instead of giving a new record, so their order
    // matters: the components tried next are the ones made here.
    ASSERT_EQ(MWD_Const(m, 0, values, 2), 0);
    ASSERT_EQ(m->qmd[0]->vars[0]->nvals, 2);
    ASSERT_EQ(m->pmd[0]->vars[0]->nvals, 2);
    EXPECT_EQ(fx::vals(m->pmd[0]->vars[0], 1)[2], 2);
    // comp of a missing component and coord2 of 2-D data fail.
    EXPECT_EQ(MWD_Comp(m, 2), 1);
    EXPECT_NE(MWD_Coord(m, 2), 0);
    // Components count from 0, so of two components 1 is the last one. That it still works here
    // shows that the two failed calls left the record usable.
    EXPECT_EQ(MWD_Comp(m, 1), 0);
    EXPECT_EQ(fx::vals(m->qmd[0]->vars[0])[0], 2);
    MWD_Free(m);
}

TEST(DefvarRecords, DispcoordChecks)
{
    std::vector<std::vector<float>> axes = {{0, 1, 2}, {0, 1}};
    // Every node or zone is moved by 0.5 (c + 1) along axis c: 0.5 in x and 1 in y.
    auto block = [&](int nvals, bool zonal) {
        DBquadmesh *qm = fx::rect_mesh(axes);
        auto dims = zonal ? fx::zone_dims(qm) : fx::node_dims(qm);
        return fx::mwd({fx::qmd(qm, {fx::quad_var("d", 2, dims, zonal, nvals, [](int c, int, int, int) {
                                          return 0.5f * (c + 1);
                                      })})});
    };
    MWD *mesh = block(1, false), *three = block(3, false), *zonal = block(2, true), *good = block(2, false);
    std::string err = fx::err_of([&] { EXPECT_EQ(MWD_DispCoord(mesh, three), 1); });
    EXPECT_EQ(err, "Korvex Error: (DISPCOORD) - The number of components in the second argument did\nnot match "
                   "the dimensionality of the mesh in the first.\n");
    err = fx::err_of([&] { EXPECT_EQ(MWD_DispCoord(mesh, zonal), 1); });
    EXPECT_NE(err.find("node centered"), std::string::npos) << err;
    EXPECT_EQ(MWD_DispCoord(mesh, good), 0);
    // The two refused calls must not have moved the mesh: x starts at 0 + 0.5 = 0.5 and y ends at
    // 1 + 1 = 2, which is one displacement and no more.
    EXPECT_FLOAT_EQ(mesh->min_extents[0], 0.5f);
    EXPECT_FLOAT_EQ(mesh->max_extents[1], 2.0f);
    for (MWD *m : {mesh, three, zonal, good})
        MWD_Free(m);
}

}  // namespace

namespace {

TEST_F(DefvarData, MeshOperatorsReachTheirLayer)
{
    DBfile *db = window_sample(kvx_samples::QUAD_FILE);
    struct Case {
        const char *expr;
        const char *message;
    };
    const Case cases[] = {
        {"oslice(rect2d_dist, ix=2)", "Korvex Error: (OrthogonalSlice) -- The mesh dimension must 3.\n"},
        {"insel(rect2d_dist, 1:3, 1:3, block=1)",
         "Korvex Error: (IndexSelect) -- cannot specify a block or group in a single-block mesh.\n"},
        {"insel(rect2d_dist, 1:3)",
         "Korvex Error: (IndexSelect) -- Number of selection dimensions less than the number of data "
         "dimensions.\n"},
        {"resrad(rect2d_dist, rect2d_lin)", "Korvex Error: (RESRAD) : Second argument not a scalar\n"},
        {"aslice(rect2d_dist, 0,0,0, 0,0,1, 0,1,0)",
         "Korvex Error: (ArbitrarySlice) -- Only implemented for 3D meshes.\n"},
        // remap has no implementation: its empty result is an error.
        {"remap(rect2d_dist, rect2d_lin)",
         "Korvex Error: (MWD_Get) Defvar variable t does not evaluate to a mesh variable.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        // The same name is defined anew in each round, and the fetch must use the latest
        // expression.
        ASSERT_EQ(defvar_replay(0, "t", c.expr), 0);
        const char *names[] = {"t"};
        MWD *m = nullptr;
        std::string err = fx::err_of([&] { EXPECT_EQ(MWD_Get(db, names, 1, &m), -1); });
        // The whole text is compared, so the message of the operator has to stand alone, without a
        // second, general one from the layers above it.
        EXPECT_EQ(err, c.message);
        EXPECT_EQ(m, nullptr);
    }
    // Operators that are built give their data: quad blocks, or the ucd
    // blocks of a slice.
    struct Built {
        const char *expr;
        int nqmesh, numesh;
    };
    // A slice along a grid index is still a block of rows and columns and stays quad; a cut by a
    // free plane has no such order and comes back as a ucd mesh.
    const Built built[] = {
        {"insel(rect2d_dist, 1:3, 1:3)", 1, 0},
        {"reflect(rect2d_dist, xmin)", 1, 0},
        {"resrad(rect2d_dist, 0.5)", 1, 0},
        {"oslice(rect3d_dist, ix=2)", 1, 0},
        {"aslice(rect3d_dist, 1,1,1, 1,0,0, 0,0,1)", 0, 1},
    };
    for (const Built &b : built) {
        SCOPED_TRACE(b.expr);
        ASSERT_EQ(defvar_replay(0, "t", b.expr), 0);
        const char *names[] = {"t"};
        MWD *m = nullptr;
        std::string err = fx::err_of([&] { EXPECT_EQ(MWD_Get(db, names, 1, &m), 0); });
        EXPECT_EQ(err, "");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->nqmesh, b.nqmesh);
        EXPECT_EQ(m->numesh, b.numesh);
        MWD_Free(m);
    }
    // matsel leaves the data as they are.
    ASSERT_EQ(defvar_replay(0, "s", "matsel(rect2d_lin, 2)"), 0);
    const char *names[] = {"s", "rect2d_lin"};
    MWD *m = nullptr;
    // Both are fetched in one call and so sit in the same block, where their values can be
    // compared zone by zone.
    ASSERT_EQ(MWD_Get(db, names, 2, &m), 0);
    ASSERT_EQ(m->qmd[0]->nvars, 2);
    for (int n = 0; n < 80; n++)
        EXPECT_EQ(fx::vals(m->qmd[0]->vars[0])[n], fx::vals(m->qmd[0]->vars[1])[n]);
    MWD_Free(m);
}

TEST(DefvarMatsel, ABlockThatFailsIsReported)
{
    std::vector<std::vector<float>> axes = {{0, 1, 2}, {0, 1, 2}};
    // A block of 2 by 2 zones with the values 0, 1, 2, 3 and the materials 1, 2, 1, 2; the broken
    // one has an index range that ends too early.
    auto block = [&](bool broken) {
        DBquadmesh *qm = fx::rect_mesh(axes);
        DBquadvar *v = fx::quad_var("z", 2, fx::zone_dims(qm), true, 1, [](int, int i, int j, int) { return float(i + 2 * j); });
        if (broken)
            v->max_index[0] = 0;   // no longer fits its mesh
        QMD *q = fx::qmd(qm, {v});
        q->mat = fx::material(2, {2, 2, 1}, {1, 2, 1, 2});
        return q;
    };
    // The broken block comes second so that the first one has been worked on when the failure
    // occurs. Blocks count from 0, so the message speaks of block 1.
    MWD *m = fx::mwd({block(false), block(true)});
    m->ndims = 2;
    int sel = 1;
    std::string err = fx::err_of([&] { EXPECT_EQ(MWD_MatselNew(m, &sel, 1, 0), -1); });
    EXPECT_EQ(err, "Korvex Error: Quad variable's dimensions not consistent with its mesh's dimensions. "
                   "(zone-centered indexing invalidates the variable)\n"
                   "Korvex Error: (MWD_Matsel) -- Material selection failed in quad block 1.\n");
    // The first block was selected: material 2 zones take the fill, the
    // smallest value of material 1 (0).
    EXPECT_EQ(std::vector<float>(fx::vals(m->qmd[0]->vars[0]), fx::vals(m->qmd[0]->vars[0]) + 4),
              (std::vector<float>{0, 0, 2, 0}));
    // A failed selection leaves the record with the caller, partly changed, and it must still be
    // freed.
    MWD_Free(m);
}

TEST(DefvarPools, AFullPoolGivesNoOperand)
{
    expr_pools_reset();
    // Leaves are numbered below 0 and nodes above it, so a single int can tell the two apart, and
    // 0 is left to mean that there is none.
    for (int i = 0; i < EXPR_POOL_SIZE; i++)
        ASSERT_LT(exptree_float_leaf(LEAF_VALUES, 1.0f), 0);
    std::string err = fx::err_of([] { EXPECT_EQ(exptree_float_leaf(LEAF_VALUES, 1.0f), 0); });
    EXPECT_EQ(err, "Korvex Error: Expression parse error\n   Too many terms.\n\n");
    EXPECT_EQ(exptree_parse_failed(), 1);
    // Once the parse has failed, a further request also gets 0, but without printing the message
    // again.
    err = fx::err_of([] { EXPECT_EQ(exptree_int_leaf(LEAF_COMPONENT, 1), 0); });
    EXPECT_EQ(err, "");   // said once per statement
    expr_pools_reset();
    // The reset clears the mark of failure as well as the pools; otherwise the statement after a
    // failed one would be taken as failed too.
    EXPECT_EQ(exptree_parse_failed(), 0);
    int leaf = exptree_float_leaf(LEAF_VALUES, 2.0f);
    // Only the first node gets the leaf with the value 2; the others are there to fill the pool,
    // so that the request after the loop finds no room.
    for (int i = 0; i < EXPR_POOL_SIZE; i++)
        ASSERT_GT(exptree_new_node(EXP_FLOAT, i == 0 ? leaf : 0, 0), 0);
    fx::err_of([] { EXPECT_EQ(exptree_new_node(EXP_FLOAT, 0, 0), 0); });
    // Nodes count from 1, so the last number is the size of the pool itself, and the refused
    // request did not move it.
    EXPECT_EQ(exptree_last_node(), EXPR_POOL_SIZE);
    // A copy outlives the statement; freeing it leaves the pools alone.
    ExpNode *copy = exptree_dup(exptree_node(1));
    expr_pools_reset();
    // Read after the reset, the copy still prints its value, so it holds the leaf itself and not a
    // place in the pool.
    EXPECT_EQ(exptree_source(copy), " 2");
    exptree_free(copy);
    // An unknown type is reported, yet a node is still handed out: the result is above 0, unlike
    // that of a full pool.
    err = fx::err_of([] { EXPECT_GT(exptree_new_node(22, 0, 0), 0); });
    EXPECT_EQ(err, "Korvex Error: (defvar) -- Unknown expression type.\n\n");
    char name[8];
    // An unknown operator gives -1 and also empties the buffer, so a caller that prints the name
    // without looking at the result does not read an uninitialized array.
    EXPECT_EQ(exptree_opname(14, name), -1);
    EXPECT_STREQ(name, "");
    // The pools are shared by the whole program; leaving them in use would take room from whatever
    // is parsed next.
    expr_pools_reset();
}

}  // namespace
