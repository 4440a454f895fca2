// The multi-block records: construction and release, material and species
// copies, header copies, variable ranges, labels, extents, merging,
// renaming and the one-time shift of 1-origin index lists.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/mwd_ucd.h"
#include "tests/data/data_fixtures.h"

namespace {

using fx::Point;

// A 2-D quad block of 5 x 4 nodes with a linear nodal field f = 1 + 2x + 3y
// (one component per entry of comps).
QMD *linear_quad_block(int ncomp = 1)
{
    DBquadmesh *m = fx::rect_mesh({fx::axis(5, 0, 1), fx::axis(4, 0, 0.5f)});
    DBquadvar *v = fx::quad_var("f", 2, fx::node_dims(m), false, ncomp,
                                [](int c, int i, int j, int) { return 1 + 2 * i + 1.5f * j + c; });
    return fx::qmd(m, {v});
}

TEST(MwdRecords, NewRecordsAreEmptyWithOriginsOne)
{
    MWD *m = MWD_New();
    EXPECT_EQ(m->blockorigin, 1);
    EXPECT_EQ(m->grouporigin, 1);
    EXPECT_EQ(m->nqmesh + m->numesh + m->npmesh, 0);
    EXPECT_EQ(m->name, nullptr);
    MWD_Free(m);
    MWD_Free(nullptr);
    QMD_Free(nullptr);
    UMD_Free(nullptr);
    PMD_Free(nullptr);
    PMD *p = PMD_New();
    EXPECT_EQ(p->mesh, nullptr);
    EXPECT_EQ(p->nvars, 0);
    PMD_Free(p);
}

TEST(MwdRecords, FreeReleasesEveryBlockKind)
{
    QMD *q = linear_quad_block();
    q->mat = fx::material(2, fx::zone_dims(q->mesh), std::vector<int>(12, 1));
    q->matspecies = fx::species(2, fx::zone_dims(q->mesh));
    DBucdmesh *um = fx::ucd_grid(3, 3, true, [](int i, int j) { return Point{float(i), float(j), 0}; });
    UMD *u = fx::umd(um, {fx::ucd_var("u", DB_NODECENT, 9, 2, [](int c, int n) { return float(c + n); })});
    PMD *p = fx::pmd(fx::point_mesh(2, {{0, 0, 0}, {1, 1, 0}}),
                     {fx::point_var("p", 2, 1, [](int, int n) { return float(n); })});
    MWD *m = fx::mwd({q}, {u}, {p});
    MWD_Free(m);  // the sanitizer build finds anything left behind
}

TEST(MwdCopies, MaterialAndSpeciesAreCopiedDeeply)
{
    QMD *src = linear_quad_block();
    src->mat = fx::material(2, {4, 3, 1}, {1, 2, -1, 1, 1, 2, 2, -3, 1, 1, 2, 2},
                            {{1, 0.25f, 2}, {2, 0.75f, 0}, {1, 0.5f, 4}, {2, 0.5f, 0}});
    src->matspecies = fx::species(2, {4, 3, 1});
    src->matspecies->mixlen = 2;  // shorter than the material's mix arrays
    src->matspecies->mix_speclist = static_cast<int *>(calloc(2, sizeof(int)));
    src->matspecies->mix_speclist[0] = 5;
    src->matspecies->mix_speclist[1] = 6;
    QMD *dst = QMD_New();
    ASSERT_EQ(QMD_CopyMatSpecies(dst, src), 0);
    ASSERT_NE(dst->mat, src->mat);
    EXPECT_STREQ(dst->mat->name, "mat");
    EXPECT_EQ(dst->mat->mixlen, 4);
    EXPECT_EQ(std::memcmp(dst->mat->matlist, src->mat->matlist, 12 * sizeof(int)), 0);
    EXPECT_EQ(static_cast<float *>(dst->mat->mix_vf)[1], 0.75f);
    EXPECT_EQ(dst->mat->mix_next[2], 4);
    ASSERT_NE(dst->matspecies, nullptr);
    // The species' mixed list is indexed by the material's mix entries:
    // it gets their length, holding what the species has.
    EXPECT_EQ(dst->matspecies->mix_speclist[1], 6);
    EXPECT_EQ(dst->matspecies->mix_speclist[3], 0);
    EXPECT_EQ(dst->matspecies->speclist[11], 1);
    EXPECT_EQ(QMD_CopyMatSpecies(src, src), 0);
    EXPECT_EQ(QMD_CopyMatSpecies(dst, nullptr), -1);
    UMD *source = UMD_New();
    std::string err = fx::err_of([&] { EXPECT_EQ(UMD_CopyMatSpecies(nullptr, source), -1); });
    EXPECT_EQ(err, "Korvex Error: (UMD_CopyMatSpecies) Sink is NULL\n");
    UMD_Free(source);
    QMD_Free(src);
    QMD_Free(dst);
}

TEST(MwdCopies, CopyHeaderSharesBlocksButNotCounts)
{
    MWD *src = fx::mwd({linear_quad_block()});
    src->nblocks = 8;
    src->ngroups = 2;
    src->cycle = 7;
    MWD *dst = MWD_New();
    dst->nblocks = 3;
    MWD_CopyHeader(dst, src);
    EXPECT_EQ(dst->qmd, src->qmd);
    EXPECT_EQ(dst->nqmesh, 1);
    EXPECT_EQ(dst->cycle, 7);
    EXPECT_EQ(dst->nblocks, 3);
    EXPECT_EQ(dst->ngroups, 0);
    EXPECT_STREQ(dst->name, "data");
    EXPECT_NE(dst->name, src->name);
    free(dst->name);
    free(dst);
    MWD_Free(src);
}

TEST(MwdRange, EmptyVariablesGiveTheHugeBounds)
{
    QMD *q = linear_quad_block();
    q->vars[0]->nels = 0;
    MWD *m = fx::mwd({q});
    float mn, mx;
    MWD_VarRange(m, 0, 0, &mn, &mx);
    EXPECT_EQ(mn, 3.4028235e38f);
    EXPECT_EQ(mx, -3.4028235e38f);
    q->vars[0]->nels = 20;
    MWD_Free(m);
}

TEST(MwdRange, QuadGhostsAreLeftOutUcdAndPointValuesAllCount)
{
    QMD *q = linear_quad_block(2);
    DBquadvar *v = q->vars[0];
    v->min_index[0] = 1;  // ghost column i = 0 and ghost row j = 3
    v->max_index[1] = 2;
    MWD *m = fx::mwd({q});
    float mn, mx;
    MWD_VarRange(m, 0, 1, &mn, &mx);
    EXPECT_EQ(mn, 1 + 2 + 1.0f);        // i = 1, j = 0, component 1
    EXPECT_EQ(mx, 1 + 8 + 3.0f + 1.0f);  // i = 4, j = 2
    MWD_Free(m);

    DBucdmesh *um = fx::ucd_grid(2, 2, false, [](int i, int j) { return Point{float(i), float(j), 0}; });
    UMD *u = fx::umd(um, {fx::ucd_var("u", DB_NODECENT, 4, 1, [](int, int n) { return -10.0f * n; })});
    PMD *p = fx::pmd(fx::point_mesh(2, {{0, 0, 0}}), {fx::point_var("p", 1, 1, [](int, int) { return 99.0f; })});
    m = fx::mwd({linear_quad_block()}, {u}, {p});
    MWD_VarRange(m, 0, 0, &mn, &mx);
    EXPECT_EQ(mn, -30.0f);
    EXPECT_EQ(mx, 99.0f);
    MWD_Free(m);
}

// The range a plain loop over the real values in their order gives:
//     if (x < mn) mn = x;  if (x > mx) mx = x;
// from the huge bounds.  NaN values are left out (a NaN first included),
// of -0 and +0 the first met stays, infinities count.
struct LoopRange {
    float mn = MWD_HUGE, mx = -MWD_HUGE;
    void add(float x)
    {
        if (x < mn)
            mn = x;
        if (x > mx)
            mx = x;
    }
};

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Value patterns over element numbers n, each with what it tries.
struct Pattern {
    const char *what;
    float (*at)(int n);
};
const float NaN = std::nanf("");
const float INF = HUGE_VALF;
const Pattern patterns[] = {
    {"NaNs among the values", [](int n) { return n % 7 == 3 ? NaN : 100.0f * std::sin(0.37f * n); }},
    {"a NaN first", [](int n) { return n % 53 == 0 ? NaN : 1.0f + n % 11; }},
    {"NaN only", [](int) { return NaN; }},
    {"+0 before -0, nothing below", [](int n) { return n % 9 == 4 ? 0.0f : n % 9 == 6 ? -0.0f : 1.0f + n; }},
    {"-0 before +0, nothing below", [](int n) { return n % 9 == 4 ? -0.0f : n % 9 == 6 ? 0.0f : 1.0f + n; }},
    {"-0 before +0, nothing above", [](int n) { return n % 9 == 4 ? -0.0f : n % 9 == 6 ? 0.0f : -1.0f - n; }},
    {"+0 before -0, nothing above", [](int n) { return n % 9 == 4 ? 0.0f : n % 9 == 6 ? -0.0f : -1.0f - n; }},
    {"a zero last", [](int n) { return n % 61 == 60 ? -0.0f : 5.0f; }},
    {"infinities", [](int n) { return n % 29 == 17 ? -INF : n % 29 == 23 ? INF : float(n); }},
    {"beyond the huge bounds", [](int n) { return n % 2 ? INF : -INF; }},
    {"the largest floats", [](int n) { return n % 3 ? MWD_HUGE : -MWD_HUGE; }},
};

void expect_range(const MWD *m, const LoopRange &want, const std::string &what)
{
    float mn = 1, mx = 1;
    MWD_VarRange(m, 0, 0, &mn, &mx);
    EXPECT_TRUE(same_bits(mn, want.mn)) << what << ": min " << mn << " want " << want.mn;
    EXPECT_TRUE(same_bits(mx, want.mx)) << what << ": max " << mx << " want " << want.mx;
}

// The range is what the plain loop gives, to the bit, whatever the values
// (NaN, signed zeros, infinities) and whichever real box of a quad block
// counts: rows of every length, ghosts on each side, one element.
TEST(MwdRange, QuadRangeIsThePlainLoopsOverTheRealBox)
{
    const std::array<int, 3> dims = {37, 6, 3};
    struct Box {
        int lo[3], hi[3];
    } boxes[] = {
        {{0, 0, 0}, {36, 5, 2}},   // every element, one run
        {{1, 0, 0}, {35, 5, 2}},   // ghost columns
        {{0, 1, 1}, {36, 4, 1}},   // ghost rows and planes
        {{3, 2, 0}, {19, 3, 2}},   // rows of 17
        {{5, 5, 2}, {5, 5, 2}},    // one element
    };
    for (const Pattern &p : patterns)
        for (const Box &b : boxes) {
            DBquadvar *v = fx::quad_var("f", 3, dims, false, 1, [&](int, int i, int j, int k) {
                return p.at(i + dims[0] * (j + dims[1] * k));
            });
            LoopRange want;
            for (int d = 0; d < 3; d++) {
                v->min_index[d] = b.lo[d];
                v->max_index[d] = b.hi[d];
            }
            for (int k = b.lo[2]; k <= b.hi[2]; k++)
                for (int j = b.lo[1]; j <= b.hi[1]; j++)
                    for (int i = b.lo[0]; i <= b.hi[0]; i++)
                        want.add(p.at(i + dims[0] * (j + dims[1] * k)));
            DBquadmesh *mesh = fx::rect_mesh({fx::axis(37, 0, 1), fx::axis(6, 0, 1), fx::axis(3, 0, 1)});
            MWD *m = fx::mwd({fx::qmd(mesh, {v})});
            expect_range(m, want, std::string(p.what) + ", box from " + std::to_string(b.lo[0]));
            MWD_Free(m);
        }
}

// The same over every value of a ucd and a point variable, over the nodes
// real zones use when the ucd mesh has ghost zones, and over the blocks
// folded one after another.
TEST(MwdRange, UcdAndPointRangesAreThePlainLoops)
{
    for (const Pattern &p : patterns)
        for (bool ghosts : {false, true}) {
            DBucdmesh *um = fx::ucd_grid(9, 7, false, [](int i, int j) { return Point{float(i), float(j), 0}; });
            if (ghosts) {
                // Zones of the first and last rows are ghosts.
                um->zones->min_index = 8;
                um->zones->max_index = 8 * 5 - 1;
            }
            const int nodes = 9 * 7, points = 45;
            UMD *u = fx::umd(um, {fx::ucd_var("u", DB_NODECENT, nodes, 1, [&](int, int n) { return p.at(n); })});
            PMD *pt = fx::pmd(fx::point_mesh(1, std::vector<Point>(points, Point{0, 0, 0})),
                              {fx::point_var("u", points, 1, [&](int, int n) { return p.at(1000 - n); })});
            const std::vector<char> real = UM_RealNodes(um);
            LoopRange want, block;
            for (int n = 0; n < nodes; n++)
                if (real.empty() || real[n])
                    block.add(p.at(n));
            // Each block's range, folded as the blocks come.
            want = block;
            block = LoopRange();
            for (int n = 0; n < points; n++)
                block.add(p.at(1000 - n));
            if (block.mn < want.mn)
                want.mn = block.mn;
            if (block.mx > want.mx)
                want.mx = block.mx;
            MWD *m = fx::mwd({}, {u}, {pt});
            expect_range(m, want, std::string(p.what) + (ghosts ? ", ghost zones" : ""));
            MWD_Free(m);
        }
}

TEST(MwdRange, MagnitudeUsesTheVariablesDimensions)
{
    // Components (3, 4, 12) everywhere: magnitude 5 with two components.
    DBquadmesh *mesh = fx::rect_mesh({fx::axis(3, 0, 1), fx::axis(3, 0, 1)});
    DBquadvar *v = fx::quad_var("v", 2, fx::node_dims(mesh), false, 3,
                                [](int c, int i, int, int) { return c == 0 ? 3.0f * (i + 1) : (c == 1 ? 4.0f * (i + 1) : 12.0f); });
    MWD *m = fx::mwd({fx::qmd(mesh, {v})});
    float mn = -1, mx = -1;
    EXPECT_EQ(MWD_VarMagRange(m, 0, &mn, &mx), 0);
    EXPECT_EQ(mn, 5.0f);
    EXPECT_EQ(mx, 15.0f);
    MWD_Free(m);
}

// A variable with fewer components than dimensions (a scalar on a 3-D mesh)
// gives the range of the magnitude of what it has; with nothing to measure
// the outputs are the "no range" values of MWD_VarRange, and the result
// says so.
TEST(MwdRange, MagnitudeOfFewerComponentsThanDimensions)
{
    DBquadmesh *mesh = fx::rect_mesh({fx::axis(3, 0, 1), fx::axis(2, 0, 1), fx::axis(2, 0, 1)});
    DBquadvar *scalar = fx::quad_var("s", 3, fx::node_dims(mesh), false, 1,
                                     [](int, int i, int j, int k) { return 2.0f * i - 3.0f * j - 4.0f * k; });
    DBquadvar *pair = fx::quad_var("p", 3, fx::node_dims(mesh), false, 2,
                                   [](int c, int i, int, int) { return c == 0 ? 3.0f * i : 4.0f * i; });
    DBucdvar *u = fx::ucd_var("u", DB_NODECENT, 3, 1, [](int, int n) { return 10.0f - 20.0f * n; });
    u->ndims = 3;
    DBucdmesh *um = fx::ucd_grid(2, 2, false, [](int i, int j) { return Point{float(i), float(j), 0}; });
    MWD *m = fx::mwd({fx::qmd(mesh, {scalar, pair})}, {fx::umd(um, {u, fx::ucd_var("v", DB_NODECENT, 3, 1,
                                                                                   [](int, int) { return 0.0f; })})});
    m->umd[0]->vars[1]->ndims = 3;
    struct Case {
        int var;
        float min, max;
    } cases[] = {
        {0, 0.0f, 30.0f},   // |2i - 3j - 4k| over the quad block, |10 - 20n| over the ucd block
        {1, 0.0f, 10.0f},   // (3i, 4i) on the quad block; 0 on the ucd block
    };
    for (const Case &c : cases) {
        float mn = -1, mx = -1;
        EXPECT_EQ(MWD_VarMagRange(m, c.var, &mn, &mx), 0) << c.var;
        EXPECT_EQ(mn, c.min) << c.var;
        EXPECT_EQ(mx, c.max) << c.var;
    }
    MWD_Free(m);

    MWD *empty = MWD_New();
    DBquadmesh *m2 = fx::rect_mesh({fx::axis(2, 0, 1), fx::axis(2, 0, 1)});
    DBquadvar *none = fx::quad_var("n", 2, fx::node_dims(m2), false, 1, [](int, int, int, int) { return 1.0f; });
    none->ndims = 4;  // no magnitude of four components
    MWD *four = fx::mwd({fx::qmd(m2, {none})});
    for (const MWD *x : {static_cast<const MWD *>(nullptr), static_cast<const MWD *>(empty),
                         static_cast<const MWD *>(four)}) {
        float mn = -1, mx = -1;
        EXPECT_EQ(MWD_VarMagRange(x, 0, &mn, &mx), -1);
        EXPECT_EQ(mn, MWD_HUGE);
        EXPECT_EQ(mx, -MWD_HUGE);
    }
    MWD_Free(empty);
    MWD_Free(four);
}

TEST(MwdLabel, PrefersTheLabelThenTheNameThenTheMaterial)
{
    QMD *q = linear_quad_block();
    MWD *m = fx::mwd({q});
    char *s = MWD_GetVarLabel(m, 0);
    EXPECT_STREQ(s, "f");
    free(s);
    q->vars[0]->label = strdup("Density");
    s = MWD_GetVarLabel(m, 0);
    EXPECT_STREQ(s, "Density");
    free(s);
    // A block with only a material names the material.
    DBFreeQuadvar(q->vars[0]);
    free(q->vars);
    q->vars = nullptr;
    q->nvars = 0;
    q->mat = fx::material(2, fx::zone_dims(q->mesh), std::vector<int>(12, 1));
    s = MWD_GetVarLabel(m, 0);
    EXPECT_STREQ(s, "mat");
    free(s);
    MWD_Free(m);
}

TEST(MwdExtents, UnionOfEveryBlockKind)
{
    QMD *q = fx::qmd(fx::rect_mesh({fx::axis(3, -1, 1), fx::axis(2, 0, 1)}));
    DBucdmesh *um = fx::ucd_grid(2, 2, false, [](int i, int j) { return Point{5.0f + i, -3.0f + j, 0}; });
    PMD *p = fx::pmd(fx::point_mesh(3, {{0, 0, -2}, {0, 9, 4}}));
    MWD *m = fx::mwd({q}, {fx::umd(um)}, {p});
    EXPECT_EQ(m->min_extents[0], -1.0f);
    EXPECT_EQ(m->max_extents[0], 6.0f);
    EXPECT_EQ(m->min_extents[1], -3.0f);
    EXPECT_EQ(m->max_extents[1], 9.0f);
    EXPECT_EQ(m->min_extents[2], -2.0f);
    EXPECT_EQ(m->max_extents[2], 4.0f);
    MWD_Free(m);
    MWD *none = MWD_New();
    none->min_extents[0] = 42;
    MWD_CalcExtents(none);
    EXPECT_EQ(none->min_extents[0], 42.0f);
    MWD_Free(none);
}

TEST(MwdMerge, ComponentsJoinIntoTheFirstVariable)
{
    DBquadmesh *mesh = fx::rect_mesh({fx::axis(2, 0, 1)});
    std::vector<DBquadvar *> vars;
    int base = 0;
    for (int n : {1, 2, 3}) {
        DBquadvar *v = fx::quad_var(n == 1 ? "first" : "other", 1, {2, 1, 1}, true, n,
                                    [base](int c, int i, int, int) { return float(10 * (base + c) + i); });
        v->mixlen = 2;
        v->mixvals = static_cast<void **>(calloc(n, sizeof(void *)));
        for (int c = 0; c < n; c++) {
            v->mixvals[c] = calloc(2, sizeof(float));
            static_cast<float *>(v->mixvals[c])[0] = float(base + c);
        }
        vars.push_back(v);
        base += n;
    }
    vars[1]->mixlen = 5;  // mixed values of another length are not taken over
    MWD *m = fx::mwd({fx::qmd(mesh, vars)});
    EXPECT_EQ(MWD_MergeComponents(m), 0);
    QMD *q = m->qmd[0];
    ASSERT_EQ(q->nvars, 1);
    DBquadvar *v = q->vars[0];
    EXPECT_STREQ(v->name, "first");
    ASSERT_EQ(v->nvals, 6);
    for (int c = 0; c < 6; c++) {
        EXPECT_EQ(fx::vals(v, c)[1], 10.0f * c + 1);
        float mix = static_cast<float *>(v->mixvals[c])[0];
        EXPECT_EQ(mix, c == 1 || c == 2 ? 0.0f : float(c));
    }
    MWD_Free(m);
}

TEST(MwdName, RenamesVariablesOrMeshAndMaterial)
{
    QMD *withvars = linear_quad_block();
    QMD *bare = fx::qmd(fx::rect_mesh({fx::axis(3, 0, 1), fx::axis(3, 0, 1)}));
    bare->mat = fx::material(2, {2, 2, 1}, {1, 1, 1, 1});
    PMD *p = fx::pmd(fx::point_mesh(2, {{0, 0, 0}}));
    MWD *m = fx::mwd({withvars, bare}, {}, {p});
    MWD_SetName(m, "speed");
    EXPECT_STREQ(withvars->vars[0]->name, "speed");
    EXPECT_STREQ(withvars->mesh->name, "quadmesh");
    EXPECT_STREQ(bare->mesh->name, "speed");
    EXPECT_STREQ(bare->mat->name, "speed");
    EXPECT_STREQ(p->mesh->name, "speed");
    MWD_SetName(m, nullptr);
    MWD_Free(m);
}

TEST(MwdOrigins, OneOriginListsBecomeZeroOriginOnce)
{
    DBucdmesh *m = fx::ucd_mesh(2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, DB_ZONETYPE_TRIANGLE, 3, {1, 2, 3});
    m->zones->origin = 1;
    m->faces = DBAllocFacelist();
    m->faces->origin = 1;
    m->faces->nfaces = 1;
    m->faces->lnodelist = 2;
    m->faces->nodelist = static_cast<int *>(calloc(2, sizeof(int)));
    m->faces->nodelist[0] = 1;
    m->faces->nodelist[1] = 2;
    m->faces->zoneno = static_cast<int *>(calloc(1, sizeof(int)));
    m->faces->zoneno[0] = 1;
    UM_ZeroOrigin(m);
    UM_ZeroOrigin(m);
    EXPECT_EQ(m->zones->origin, 0);
    EXPECT_EQ(std::vector<int>(m->zones->nodelist, m->zones->nodelist + 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(m->faces->nodelist[0], 0);
    EXPECT_EQ(m->faces->zoneno[0], 0);
    DBFreeUcdmesh(m);

    DBmaterial *mat = fx::material(1, {2, 1, 1}, {-1, 1}, {{1, 0.5f, 2}, {2, 0.5f, 0}});
    mat->origin = 1;
    mat->mix_zone[0] = mat->mix_zone[1] = 1;
    MAT_ZeroOrigin(mat);
    MAT_ZeroOrigin(mat);
    EXPECT_EQ(mat->mix_zone[0], 0);
    EXPECT_EQ(mat->mix_zone[1], 0);
    EXPECT_EQ(mat->origin, 0);
    DBFreeMaterial(mat);
}

}  // namespace

// Data far from 0 for its size is moved near a round origin of its own,
// each coordinate in double; data near 0, or of any scale around 0, stays.
TEST(MwdPlacement, FarDataTakesARoundOriginNearItAndKeepsItsPoints)
{
    struct Case {
        double offset, scale;  // a node at unit u lies at offset + scale u
        double origin;         // the origin each axis takes (0: none)
    } cases[] = {
        {0, 1, 0},
        {4e6, 1, 4e6},
        {-4e6, 1, -4e6},
        {0, std::ldexp(1.0, -20), 0},
        {0, std::ldexp(1.0, -30), 0},
        {7, 1, 0},                          // near 0 for its size
        {4.0, std::ldexp(1.0, -20), 4.0},   // micrometre zones 4 m out
        {-4e-3, std::ldexp(1.0, -30), -4e-3},
    };
    for (const Case &c : cases) {
        std::vector<std::vector<float>> axes;
        for (int a = 0; a < 3; a++) {
            std::vector<float> v;
            for (int i = 0; i < 4 + a; i++)
                v.push_back(static_cast<float>(c.offset + c.scale * (0.25 * i + a)));
            axes.push_back(v);
        }
        MWD *m = fx::mwd({fx::qmd(fx::rect_mesh(axes))});
        m->nspace = m->ndims = 3;
        const int moved = MWD_PlaceNearOrigin(m);
        const std::string what = "offset " + std::to_string(c.offset) + " scale " + std::to_string(c.scale);
        EXPECT_EQ(moved, c.origin != 0 ? 1 : 0) << what;
        EXPECT_EQ(m->origin_set, c.origin != 0 ? 1 : 0) << what;
        const DBquadmesh *q = m->qmd[0]->mesh;
        for (int a = 0; a < 3; a++) {
            const double o = m->origin_set ? m->origin[a] : 0;
            EXPECT_NEAR(o, c.origin, 1e-3 * std::fabs(c.origin)) << what;
            const float *x = static_cast<const float *>(q->coords[a]);
            for (size_t i = 0; i < axes[a].size(); i++) {
                // Within a float step of what is left, the same world point.
                const double left = static_cast<double>(axes[a][i]) - o;
                EXPECT_NEAR(x[i], left, std::fabs(left) * 1e-7) << what;
            }
            EXPECT_NEAR(m->min_extents[a] + o, axes[a].front(), std::fabs(c.scale) * 1e-3) << what;
            EXPECT_NEAR(m->max_extents[a] + o, axes[a].back(), std::fabs(c.scale) * 1e-3) << what;
        }
        // Placed data is not placed again.
        EXPECT_EQ(MWD_PlaceNearOrigin(m), 0) << what;
        MWD_Free(m);
    }
}
