// The argument tests of the DBPut writers, in their order: for each writer
// a valid call that writes, and for the k-th test a call that fails every
// test from the k-th on, which must report the k-th and nothing else.
#include "hxf_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Checks in which order the DBPut writers test their arguments and what each failed test reports.
// A test case fills a local Args through a reset lambda, wraps one writer in a call lambda and
// lists the failures in the order the writer must find them. check_order breaks the arguments from
// one place in that list to its end, calls the writer and compares the collected reports with the
// single line expected. The lambdas refer to the same Args, so a reset has to undo the damage of
// one round before the next. Some calls build on objects that earlier valid calls wrote, so the
// sequence inside a test case matters.
const char BADARGS[] = "Invalid argument";
// Expected for a name that holds a forbidden character, such as "c.d" or "u m". An empty or null
// name gets BADARGS instead.
const char BADNAME[] = "Invalid variable name - only alphanumeric and `_'";

struct Spoil {
    const char *text;               // the message
    // The end of the expected report, which tells the failing argument. It must match the writer's
    // wording exactly, since whole lines are compared.
    const char *detail;
    std::function<void()> spoil;    // makes the argument fail its test
};

// For an argument that is null, empty, out of range or of the wrong kind.
Spoil bad(const char *detail, std::function<void()> f)
{
    return {BADARGS, detail, std::move(f)};
}

// For a name that is present but has a character the library does not allow.
Spoil bad_name(const char *detail, std::function<void()> f)
{
    return {BADNAME, detail, std::move(f)};
}

class PutArgsTest : public HxfOpenFileTest {
protected:
    // reset() makes every argument valid; call() runs the writer.
    void check_order(const char *fname, const std::function<void()> &reset,
                     const std::function<int()> &call, const std::vector<Spoil> &tests,
                     bool valid_writes = true)
    {
        // Round k leaves the tests before k passing and fails the rest, so a report of the k-th
        // shows that it is made before the later ones. For DBPutCurve, round 0 spoils the name and
        // the count and expects the name; round 1 spoils the count alone and expects the count.
        for (size_t k = 0; k < tests.size(); k++) {
            reset();
            // The spoils run in list order on the same arguments. One that writes a field an
            // earlier spoil has set must therefore keep that earlier failure in place.
            for (size_t j = k; j < tests.size(); j++)
                tests[j].spoil();
            reports().clear();
            // Fetched in each round, before the refused call, so that the pointer can be compared
            // afterwards.
            DBtoc *toc = DBGetToc(f);
            EXPECT_EQ(call(), -1) << fname << " test " << k;
            // For example "DBPutCurve: Invalid argument: number of values".
            std::string want = std::string(fname) + ": " + tests[k].text + ": " + tests[k].detail;
            // Comparing the whole list also catches a writer that goes on after its first failure
            // and reports a second one.
            EXPECT_EQ(reports(), std::vector<std::string>{want}) << fname << " test " << k;
            // A refused call writes nothing and keeps the table of contents.
            EXPECT_EQ(f->toc, toc) << fname << " test " << k;
        }
        // The valid call comes last, when the refused calls are over, and shows that reset()
        // really gives arguments that pass. Without it a round could fail for a reason that is not
        // in the list.
        if (valid_writes) {
            reset();
            reports().clear();
            EXPECT_EQ(call(), 0) << fname;
            // The streamed part is evaluated only when the expectation fails, so reports()[0] is
            // read only if there is a report.
            EXPECT_TRUE(reports().empty()) << fname << ": " << reports()[0];
            // A write that succeeds must drop the table of contents fetched in the loop, because
            // that table does not know the new object.
            EXPECT_EQ(f->toc, nullptr) << fname << " keeps its table of contents";
        }
    }
};

// Valid arguments for every writer, reset before each call.
struct Args {
    // The object's own name, and the name of the mesh or material it refers to.
    const char *name, *other;
    // The counts n, m and k change their meaning from writer to writer; the comments in the reset
    // lambdas give it where it is not plain. Args{} zeroes all fields, so a field that a reset
    // does not set, such as origin, lo or hi, goes to the writer as 0.
    int n, m, k, ndims, origin, lo, hi, datatype, type;
    // Integer lists in whatever role a test gives them. They start as null, which is also how most
    // of them are spoiled.
    const int *ints, *ints2, *ints3, *ints4, *ints5;
    const void *values, *values2;
    const char *const *texts;
    const void *const *arrays;
    const void *const *arrays2;
};

// The shared inputs have four entries where a test uses a length of 4, so the valid calls describe
// arrays that really exist.
const int I4[4] = {1, 2, 3, 4};
const int ONES[4] = {1, 1, 1, 1};
const int SIZE4[1] = {4};
const float F4[4] = {1, 2, 3, 4};
const char *const NAMES[2] = {"a", "b"};
// Three pointers to the same four floats, enough for up to three coordinate arrays or variable
// components.
const void *const ARR[3] = {F4, F4, F4};

TEST_F(PutArgsTest, CompoundarrayTests)
{
    Args a;
    auto reset = [&] {
        a = Args{};
        a.name = "ca";
        a.texts = NAMES;
        // The element lengths 1 and 1 add up to the 2 values given in m.
        a.ints = ONES;
        a.n = 2;
        a.values = F4;
        a.m = 2;
    };
    check_order("DBPutCompoundarray", reset,
                [&] {
                    return DBPutCompoundarray(f, a.name, a.texts, a.ints, a.n, a.values, a.m,
                                              DB_FLOAT, nullptr);
                },
                {bad("array name", [&] { a.name = ""; }),
                 bad("element names", [&] { a.texts = nullptr; }),
                 bad("number of elements", [&] { a.n = 0; }),
                 bad("values pointer", [&] { a.values = nullptr; }),
                 bad("number of values", [&] { a.m = -1; })});
    // The list above breaks the name by emptying it. This call keeps all other arguments valid and
    // puts a '-' in the name, which must give the other message with the same detail.
    reset();
    a.name = "a-b";
    reports().clear();
    EXPECT_EQ(DBPutCompoundarray(f, a.name, a.texts, a.ints, a.n, a.values, a.m, DB_FLOAT,
                                 nullptr),
              -1);
    EXPECT_EQ(reports(),
              std::vector<std::string>{std::string("DBPutCompoundarray: ") + BADNAME + ": array name"});
}

TEST_F(PutArgsTest, CurveTests)
{
    Args a;
    auto reset = [&] {
        a = Args{};
        a.name = "c";
        // As many values as F4 holds, and F4 serves as both coordinate arrays.
        a.n = 4;
    };
    check_order("DBPutCurve", reset,
                [&] { return DBPutCurve(f, a.name, F4, F4, DB_FLOAT, a.n, nullptr); },
                {bad_name("curve name", [&] { a.name = "c.d"; }),
                 bad("number of values", [&] { a.n = 0; })});
}

TEST_F(PutArgsTest, FacelistTests)
{
    Args a;
    auto reset = [&] {
        a = Args{};
        a.name = "fl";
        // One face of four nodes: shape size 4 times shape count 1 gives the 4 entries of the node
        // list. With ntypes 0 the two type lists passed as null are accepted.
        a.n = 1;        // nfaces
        a.ndims = 3;
        a.ints = I4;    // nodelist
        a.m = 4;        // lnodelist
        a.ints2 = SIZE4; // shapesize
        a.ints3 = ONES;  // shapecnt
        a.k = 1;        // nshapes
        a.type = 0;     // ntypes
    };
    // The length is tested before the list itself, so round 3 sets lnodelist to -1 and nodelist to
    // null and must report lnodelist. Round 4 has the length 4 again and reports the null list.
    check_order("DBPutFacelist", reset,
                [&] {
                    return DBPutFacelist(f, a.name, a.n, a.ndims, a.ints, a.m, a.origin, nullptr,
                                         a.ints2, a.ints3, a.k, nullptr, nullptr, a.type);
                },
                {bad("facelist name", [&] { a.name = nullptr; }),
                 bad("nfaces", [&] { a.n = -1; }),
                 bad("ndims", [&] { a.ndims = -1; }),
                 bad("lnodelist", [&] { a.m = -1; }),
                 bad("nodelist", [&] { a.ints = nullptr; }),
                 bad("origin", [&] { a.origin = -1; }),
                 bad("nshapes", [&] { a.k = -1; }),
                 bad("shapesize", [&] { a.ints2 = nullptr; }),
                 bad("shapecnt", [&] { a.ints3 = nullptr; }),
                 bad("ntypes", [&] { a.type = -1; })});
    // lnodelist 0 with no node list passes the tests.
    reports().clear();
    // With nshapes 0 the shapesize and shapecnt arrays may be null as well, although both were
    // refused above when nshapes was 1.
    EXPECT_EQ(DBPutFacelist(f, "empty", 0, 2, nullptr, 0, 0, nullptr, nullptr, nullptr, 0,
                            nullptr, nullptr, 0),
              0);
    EXPECT_TRUE(reports().empty());
}

TEST_F(PutArgsTest, MaterialAndSpeciesTests)
{
    Args a;
    auto reset = [&] {
        a = Args{};
        a.name = "mat";
        a.other = "mesh";
        a.n = 2;           // nmat
        a.ints = I4;       // matnos
        a.ints2 = ONES;    // matlist
        // Only whether ints3 and ints4 are null counts here. The call lambda passes the local dims
        // or mix_next in their place, so the numbers in I4 and ONES do not reach the writer
        // through these two fields.
        a.ints3 = I4;      // dims
        a.ndims = 1;
        a.m = 1;           // mixlen
        a.ints4 = ONES;    // mix_next
        a.ints5 = ONES;    // mix_mat
        a.values = F4;     // mix_vf
    };
    // One dimension of 4 zones, matching the four entries of ONES used as matlist, and a mixed
    // list of one entry, matching mixlen 1.
    static const int mix_next[1] = {0}, dims[1] = {4};
    check_order("DBPutMaterial", reset,
                [&] {
                    // Turns the two switch fields into the real arrays or into null. The zone list
                    // of the mixed data is null in all calls, and the valid call shows that this
                    // is accepted.
                    return DBPutMaterial(f, a.name, a.other, a.n, a.ints, a.ints2,
                                         a.ints3 ? dims : nullptr, a.ndims,
                                         a.ints4 ? mix_next : nullptr, a.ints5, nullptr, a.values,
                                         a.m, DB_FLOAT, nullptr);
                },
                {bad("material name", [&] { a.name = ""; }),
                 bad_name("mesh name", [&] { a.other = "m+"; }),
                 bad("nmat", [&] { a.n = -1; }),
                 bad("matnos", [&] { a.ints = nullptr; }),
                 bad("ndims", [&] { a.ndims = 0; }),
                 bad("dims", [&] { a.ints3 = nullptr; }),
                 bad("matlist", [&] { a.ints2 = nullptr; }),
                 bad("mixlen", [&] { a.m = -1; }),
                 bad("mix_next", [&] { a.ints4 = nullptr; }),
                 bad("mix_mat", [&] { a.ints5 = nullptr; }),
                 bad("mix_vf", [&] { a.values = nullptr; })});

    // Works on the same Args as the material part, and starts from Args{} so that no material
    // argument is left over. Here ints3 is the real dims array and is passed on as it is.
    auto reset_species = [&] {
        a = Args{};
        a.name = "spec";
        a.other = "mat";
        a.n = 1;          // nmat
        a.ints = ONES;    // nmatspec
        a.ints2 = ONES;   // speclist
        a.ints3 = dims;
        a.ndims = 1;
        a.k = 1;          // nspecies_mf
        a.values = F4;
        // With mixlen 0 the null mix_speclist is accepted in the valid call. The last spoil sets
        // mixlen to 2 so that the null list becomes a failure, but keeps a negative mixlen.
        // Otherwise the round for mixlen, which sets -1 first, would have its failure repaired and
        // would report mix_speclist.
        a.m = 0;          // mixlen
        a.ints4 = nullptr;
    };
    // Spoils ndims with 4, above the largest allowed number of dimensions, where the material test
    // used 0, below the smallest.
    check_order("DBPutMatspecies", reset_species,
                [&] {
                    return DBPutMatspecies(f, a.name, a.other, a.n, a.ints, a.ints2, a.ints3,
                                           a.ndims, a.k, a.values, a.ints4, a.m, DB_FLOAT,
                                           nullptr);
                },
                {bad("matspecies name", [&] { a.name = ""; }),
                 bad("material name", [&] { a.other = nullptr; }),
                 bad("nmat", [&] { a.n = -1; }),
                 bad("nmatspec", [&] { a.ints = nullptr; }),
                 bad("speclist", [&] { a.ints2 = nullptr; }),
                 bad("ndims", [&] { a.ndims = 4; }),
                 bad("dims", [&] { a.ints3 = nullptr; }),
                 bad("nspecies_mf", [&] { a.k = -1; }),
                 bad("species_mf", [&] { a.values = nullptr; }),
                 bad("mixlen", [&] { a.m = -1; }),
                 bad("mix_speclist", [&] { a.m = a.m < 0 ? a.m : 2; })});
}

TEST_F(PutArgsTest, MultiBlockTests)
{
    Args a;
    // The base for all four writers of this test case: two blocks, called "a" and "b", with two
    // types taken from the start of I4.
    auto reset = [&] {
        a = Args{};
        a.name = "mm";
        a.n = 2;
        a.texts = NAMES;
        a.ints = I4;
    };
    check_order("DBPutMultimesh", reset,
                [&] { return DBPutMultimesh(f, a.name, a.n, a.texts, a.ints, nullptr); },
                {bad("multimesh name", [&] { a.name = ""; }), bad("nmesh", [&] { a.n = -1; }),
                 bad("mesh names", [&] { a.texts = nullptr; }),
                 bad("mesh types", [&] { a.ints = nullptr; })});
    // Reuses the arguments of the multimesh and changes only the name, so each writer creates an
    // object of its own in the file.
    auto reset_var = [&] {
        reset();
        a.name = "mv";
    };
    check_order("DBPutMultivar", reset_var,
                [&] { return DBPutMultivar(f, a.name, a.n, a.texts, a.ints, nullptr); },
                {bad("multivar name", [&] { a.name = ""; }), bad("nvar", [&] { a.n = -1; }),
                 bad("varnames", [&] { a.texts = nullptr; }),
                 bad("vartypes", [&] { a.ints = nullptr; })});
    // DBPutMultimat and DBPutMultimatspecies take no list of types, so the ints set by reset() go
    // unused and their lists have only three tests.
    auto reset_mat = [&] {
        reset();
        a.name = "mmat";
    };
    check_order("DBPutMultimat", reset_mat,
                [&] { return DBPutMultimat(f, a.name, a.n, a.texts, nullptr); },
                {bad("multimat name", [&] { a.name = ""; }), bad("nmats", [&] { a.n = -1; }),
                 bad("material-names", [&] { a.texts = nullptr; })});
    auto reset_spec = [&] {
        reset();
        a.name = "mspec";
    };
    check_order("DBPutMultimatspecies", reset_spec,
                [&] { return DBPutMultimatspecies(f, a.name, a.n, a.texts, nullptr); },
                {bad("multimatspecies name", [&] { a.name = ""; }),
                 bad("nspec", [&] { a.n = -1; }),
                 bad("species-names", [&] { a.texts = nullptr; })});
    // No blocks and no arrays pass the tests.
    reports().clear();
    // With nmesh 2 either null array was refused above; the count 0 is what makes them acceptable.
    EXPECT_EQ(DBPutMultimesh(f, "none", 0, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(reports().empty());
}

TEST_F(PutArgsTest, PointTests)
{
    Args a;
    auto reset = [&] {
        a = Args{};
        a.name = "pm";
        // Two dimensions use the first two pointers of ARR, each with the 4 values that nels
        // announces.
        a.ndims = 2;
        a.arrays = ARR;
        a.n = 4;
    };
    check_order("DBPutPointmesh", reset,
                [&] { return DBPutPointmesh(f, a.name, a.ndims, a.arrays, a.n, DB_FLOAT, nullptr); },
                {bad("pointmesh name", [&] { a.name = ""; }), bad("ndims", [&] { a.ndims = 4; }),
                 bad("coords", [&] { a.arrays = nullptr; }), bad("nels", [&] { a.n = 0; })});
    auto reset_var = [&] {
        a = Args{};
        a.name = "pv";
        a.other = "pm";
        a.k = 1;
        a.arrays = ARR;
        a.n = 4;
    };
    // A zero is refused for nvars, and a negative number for nels; the mesh above covered zero for
    // nels. The mesh name "pm" is that of the mesh just written.
    check_order("DBPutPointvar", reset_var,
                [&] {
                    return DBPutPointvar(f, a.name, a.other, a.k, a.arrays, a.n, DB_FLOAT,
                                         nullptr);
                },
                {bad("pointvar name", [&] { a.name = ""; }),
                 bad("pointmesh name", [&] { a.other = ""; }), bad("nvars", [&] { a.k = 0; }),
                 bad("vars", [&] { a.arrays = nullptr; }), bad("nels", [&] { a.n = -2; })});
}

TEST_F(PutArgsTest, QuadTests)
{
    Args a;
    // Two by two nodes make 4, the number of values behind each pointer in ARR. A noncollinear
    // mesh has one coordinate per node in each array, so larger dims would read past F4.
    static const int dims[2] = {2, 2};
    auto reset = [&] {
        a = Args{};
        a.name = "qm";
        a.arrays = ARR;
        a.ints = dims;
        a.ndims = 2;
        a.datatype = DB_FLOAT;
        a.type = DB_NONCOLLINEAR;
    };
    // The wrong datatype and coordtype are real constants of the library that do not belong in
    // these places, and the detail of their reports states the allowed values. The coordinate
    // names are null even in the valid call.
    check_order("DBPutQuadmesh", reset,
                [&] {
                    return DBPutQuadmesh(f, a.name, nullptr, a.arrays, a.ints, a.ndims,
                                         a.datatype, a.type, nullptr);
                },
                {bad("quadmesh name", [&] { a.name = ""; }), bad("ndims", [&] { a.ndims = 0; }),
                 bad("dims", [&] { a.ints = nullptr; }),
                 bad("datatype must be DB_FLOAT or DB_DOUBLE", [&] { a.datatype = DB_INTEGER; }),
                 bad("coordtype must be DB_COLLINEAR or DB_NONCOLLINEAR",
                     [&] { a.type = DB_QUADMESH; })});
    static const char *const varnames[1] = {"qv"};
    auto reset_var = [&] {
        a = Args{};
        a.name = "qv";
        a.other = "qm";
        a.k = 1;
        a.texts = varnames;
        a.arrays = ARR;
        a.ints = dims;
        a.ndims = 2;
        // With mixlen 0 the null mixvars passes. Its spoil sets mixlen to 3 unless it is already
        // negative, so that in the round for mixlen the -1 survives and is the failure reported.
        a.m = 0;
    };
    check_order("DBPutQuadvar", reset_var,
                [&] {
                    return DBPutQuadvar(f, a.name, a.other, a.k, a.texts, a.arrays, a.ints,
                                        a.ndims, a.arrays2, a.m, DB_FLOAT, DB_NODECENT, nullptr);
                },
                {bad("quadvar name", [&] { a.name = ""; }),
                 bad("quadmesh name", [&] { a.other = nullptr; }),
                 bad("nvars", [&] { a.k = 4; }), bad("varname", [&] { a.texts = nullptr; }),
                 bad("vars", [&] { a.arrays = nullptr; }), bad("ndims", [&] { a.ndims = 0; }),
                 bad("dims", [&] { a.ints = nullptr; }), bad("mixlen", [&] { a.m = -1; }),
                 bad("mixvars", [&] { a.m = a.m < 0 ? a.m : 3; })});
}

TEST_F(PutArgsTest, UcdTests)
{
    Args a;
    auto reset = [&] {
        a = Args{};
        a.name = "um";
        a.ndims = 2;
        a.arrays = ARR;
        a.n = 4;
        // One zone. The names of the zone list and the face list are null in all calls, which the
        // writer accepts.
        a.m = 1;
    };
    check_order("DBPutUcdmesh", reset,
                [&] {
                    return DBPutUcdmesh(f, a.name, a.ndims, nullptr, a.arrays, a.n, a.m, nullptr,
                                        nullptr, DB_FLOAT, nullptr);
                },
                {bad("UCDmesh name", [&] { a.name = ""; }), bad("ndims", [&] { a.ndims = 0; }),
                 bad("coords", [&] { a.arrays = nullptr; }), bad("nnodes", [&] { a.n = -1; }),
                 bad("nzones", [&] { a.m = -1; })});
    // A submesh reports under the UCD mesh's name; its parent exists now.
    auto reset_sub = [&] {
        a = Args{};
        a.name = "sub";
        a.other = "um";
        a.m = 1;
    };
    // The first argument is the name expected in the reports, not the function called. This check
    // must stay behind the one for the mesh, whose valid call writes the parent "um".
    check_order("DBPutUcdmesh", reset_sub,
                [&] { return DBPutUcdsubmesh(f, a.name, a.other, a.m, nullptr, nullptr, nullptr); },
                {bad("mesh name", [&] { a.name = ""; }),
                 bad("parent mesh name", [&] { a.other = ""; }), bad("nzones", [&] { a.m = -1; })});
    static const char *const varnames[2] = {"u0", "u1"};
    auto reset_var = [&] {
        a = Args{};
        a.name = "uv";
        a.other = "um";
        // Two components, so varnames has two entries and the first two pointers of ARR are used.
        // The mixed length stays 0 from Args{}, which allows the null mixed values.
        a.k = 2;
        a.texts = varnames;
        a.arrays = ARR;
        a.n = 4;
    };
    check_order("DBPutUcdvar", reset_var,
                [&] {
                    return DBPutUcdvar(f, a.name, a.other, a.k, a.texts, a.arrays, a.n, nullptr,
                                       a.m, DB_FLOAT, DB_NODECENT, nullptr);
                },
                {bad("UCDvar name", [&] { a.name = ""; }),
                 bad_name("UCDmesh name", [&] { a.other = "u m"; }),
                 bad("nvars", [&] { a.k = 0; }), bad("varnames", [&] { a.texts = nullptr; }),
                 bad("vars", [&] { a.arrays = nullptr; }), bad("nels", [&] { a.n = 0; }),
                 bad("mixlen", [&] { a.m = -1; })});
}

TEST_F(PutArgsTest, ZonelistTests)
{
    Args a;
    // One quadrilateral: a single shape of 4 nodes, used once, which accounts for all 4 entries of
    // the node list.
    static const int size[1] = {4}, cnt[1] = {1}, type[1] = {DB_ZONETYPE_QUAD};
    auto reset = [&] {
        a = Args{};
        a.name = "zl";
        a.n = 1;          // nzones
        a.ndims = 2;
        a.ints = I4;      // nodelist
        a.m = 4;          // lnodelist
        a.ints2 = size;
        a.ints3 = cnt;
        a.ints4 = type;
        a.k = 1;          // nshapes
    };
    // Both zone list writers start with these tests in this order. Here lnodelist 0 is refused
    // with nzones 1, and origin is spoiled with 2, above its range, where the face list test used
    // -1.
    std::vector<Spoil> head = {
        bad("zonelist name", [&] { a.name = ""; }), bad("nzones", [&] { a.n = -1; }),
        bad("ndims", [&] { a.ndims = -1; }), bad("lnodelist", [&] { a.m = 0; }),
        bad("nodelist", [&] { a.ints = nullptr; }), bad("origin", [&] { a.origin = 2; })};
    // The copied spoils still refer to the same Args, so one list of starting tests serves both
    // writers.
    std::vector<Spoil> tests = head;
    tests.insert(tests.end(), {bad("nshapes", [&] { a.k = -1; }),
                               bad("shape size", [&] { a.ints2 = nullptr; }),
                               bad("shape count", [&] { a.ints3 = nullptr; })});
    check_order("DBPutZonelist", reset,
                [&] {
                    return DBPutZonelist(f, a.name, a.n, a.ndims, a.ints, a.m, a.origin, a.ints2,
                                         a.ints3, a.k);
                },
                tests);
    // A different name keeps the second writer's object apart from the "zl" written by the first.
    auto reset2 = [&] {
        reset();
        a.name = "zl2";
    };
    tests = head;
    // DBPutZonelist2 tests its two offsets between the origin and the shapes, and the shape type
    // before size and count. The offsets are 0 in the valid call, as reset() leaves them.
    tests.insert(tests.end(), {bad("lo_offset", [&] { a.lo = -1; }),
                               bad("hi_offset", [&] { a.hi = -1; }),
                               bad("nshapes", [&] { a.k = -1; }),
                               bad("shape type", [&] { a.ints4 = nullptr; }),
                               bad("shape size", [&] { a.ints2 = nullptr; }),
                               bad("shape count", [&] { a.ints3 = nullptr; })});
    check_order("DBPutZonelist2", reset2,
                [&] {
                    return DBPutZonelist2(f, a.name, a.n, a.ndims, a.ints, a.m, a.origin, a.lo,
                                          a.hi, a.ints4, a.ints2, a.ints3, a.k, nullptr);
                },
                tests);
}

TEST_F(PutArgsTest, AbsentFileAndEmptySlot)
{
    static const int dims[1] = {4};
    reports().clear();
    // All other arguments are valid, so the absent file is the only thing that can be reported.
    EXPECT_EQ(DBPutCurve(nullptr, "c", F4, F4, DB_FLOAT, 4, nullptr), -1);
    // The shorthands have no tests of their own: the full writer reports.
    EXPECT_EQ(DBPutQuadvar1(nullptr, "v", "m", F4, dims, 1, nullptr, 0, DB_FLOAT, DB_NODECENT,
                            nullptr),
              -1);
    // The extra parentheses are needed because the preprocessor would take the comma inside the
    // braces as one between macro arguments.
    EXPECT_EQ(reports(), (std::vector<std::string>{
                             "DBPutCurve: File not found or invalid permissions",
                             "DBPutQuadvar: File not found or invalid permissions"}));
    // A driver without the slot.
    reports().clear();
    auto saved = f->ops.put_curve;
    // Arguments and file are valid, so the call gets as far as looking for the driver's function
    // and must report its absence instead of calling through a null pointer.
    f->ops.put_curve = nullptr;
    EXPECT_EQ(DBPutCurve(f, "c", F4, F4, DB_FLOAT, 4, nullptr), -1);
    // The slot goes back before the fixture uses the file again. EXPECT_EQ does not leave the test
    // when it fails, so this line is reached either way.
    f->ops.put_curve = saved;
    EXPECT_EQ(reports(), std::vector<std::string>{"DBPutCurve: Not implemented: " + path("t.brek")});
}

}  // namespace
