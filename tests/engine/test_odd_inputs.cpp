// Objects that lack what their kind needs, counts at the ends of the
// ints, names that are no files and numbers past the floats, typed into
// korvexx -nowin: each ends in a message that names the command and says
// why, and the engine goes on.  Each file is written here, beside the run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "engine_test_util.h"
#include "tests/brek_readers/legacy_writer.h"

namespace {

// The statement after the script, and what it prints: the engine got there.
const char DONE[] = "echo done\n";

kvxtest::RunResult run(const kvxtest::TempDir &dir, const std::string &script) {
    kvxtest::RunOptions o = kvxtest::headless_options(dir.path(), script + DONE);
    // A guard against an engine that waits for ever, far beyond any run.
    o.timeout_seconds = 120;
    return kvxtest::run_engine(o);
}

void expect_went_on(const kvxtest::RunResult &r) {
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("done"), std::string::npos) << r.out;
}

DBfile *create(const std::string &path) {
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "odd inputs", DB_HXF);
    EXPECT_NE(f, nullptr);
    return f;
}

// "mesh": 4 x 4 nodes at 0, 1, 2, 3 on each axis, so 9 zones.
void put_mesh(DBfile *f, const char *name = "mesh") {
    static const float c[4] = {0, 1, 2, 3};
    const void *coords[2] = {c, c};
    int dims[2] = {4, 4};
    ASSERT_EQ(DBPutQuadmesh(f, name, nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
}

// "v": zone values 0 .. 8 on "mesh", with mixlen mixed entries whose
// values are not stored.
void put_zone_var(DBfile *f, int mixlen) {
    float v[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    int zdims[2] = {3, 3};
    ASSERT_EQ(DBPutQuadvar1(f, "v", "mesh", v, zdims, 2, nullptr, mixlen, DB_FLOAT, DB_ZONECENT, nullptr), 0);
}

// "mat" on "mesh": materials 1 and 2, zone 4 mixed half and half.
void put_mixed_material(DBfile *f) {
    int matnos[2] = {1, 2}, zdims[2] = {3, 3};
    int matlist[9] = {1, 1, 1, 1, -1, 2, 2, 2, 2};
    int mix_mat[2] = {1, 2}, mix_next[2] = {2, 0}, mix_zone[2] = {4, 4};
    float mix_vf[2] = {0.5f, 0.5f};
    ASSERT_EQ(DBPutMaterial(f, "mat", "mesh", 2, matnos, matlist, zdims, 2, mix_next, mix_mat, mix_zone, mix_vf, 2,
                            DB_FLOAT, nullptr),
              0);
}

// ------------------------------------------------------------------ objects

// A material of no zones on the mesh of 9: its list is empty.
void put_listless_material(DBfile *f, const char *name, const char *mesh) {
    int matnos[2] = {1, 2}, none[1] = {0}, unused = 0;
    ASSERT_EQ(DBPutMaterial(f, name, mesh, 2, matnos, &unused, none, 1, nullptr, nullptr, nullptr, nullptr, 0,
                            DB_FLOAT, nullptr),
              0);
}

// "mat" on "mesh" with "v" in nolist.brek; "material" on "hydro_mesh"
// with the density "d" and the node velocities "u" and "v" that the
// rectangle line-outs read in hydro.brek.
void write_listless_materials(const kvxtest::TempDir &dir) {
    DBfile *f = create(dir.file("nolist.brek"));
    put_mesh(f);
    put_zone_var(f, 0);
    put_listless_material(f, "mat", "mesh");
    DBClose(f);
    f = create(dir.file("hydro.brek"));
    put_mesh(f, "hydro_mesh");
    float d[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1}, uv[16] = {};
    int zdims[2] = {3, 3}, ndims[2] = {4, 4};
    ASSERT_EQ(DBPutQuadvar1(f, "d", "hydro_mesh", d, zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
    for (const char *name : {"u", "v"})
        ASSERT_EQ(DBPutQuadvar1(f, name, "hydro_mesh", uv, ndims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    put_listless_material(f, "material", "hydro_mesh");
    DBClose(f);
}

TEST(OddInputs, PicksAndLineOutsRefuseAMaterialWithoutItsList) {
    kvxtest::TempDir dir;
    write_listless_materials(dir);
    const std::string refusal = "Length of material data (0) is inconsistent with number of zones (9).";
    struct Case {
        const char *script, *who, *then;
    } const cases[] = {
        {"open nolist.brek\npick var=mat\npickpt 1 1.5 1.5\n", "Query", ""},
        {"open nolist.brek\nmaterials 1\npick var=v\npickpt 1 1.5 1.5\n", "Query", ""},
        {"open nolist.brek\nmaterials 1\ndist var=v outwin=0\nrefl x1=0 y1=1.5 x2=3 y2=1.5 name=h\nplot refl\n",
         "GetDistData", ""},
        {"open hydro.brek\nmaterials 1\nrect var=mass outwin=1\nrectline 1 0 0 3 3\n", "RectLine",
         "Korvex Error: (RectLine) -- Error obtaining rectline data.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        kvxtest::RunResult r = run(dir, c.script);
        expect_went_on(r);
        EXPECT_EQ(r.err, std::string("Korvex Error: (") + c.who + ") -- " + refusal + "\n" + c.then);
    }
}

// A variable with mixed entries whose values are missing, on a quad mesh
// ("v") and on a ucd mesh ("u").
void write_missing_mixed_values(const std::string &path) {
    DBfile *f = create(path);
    put_mesh(f);
    put_zone_var(f, 10);
    put_mixed_material(f);
    float x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1};
    const void *coords[2] = {x, y};
    int nodes[4] = {0, 1, 2, 3}, size = 4, one = 1, type = DB_ZONETYPE_QUAD;
    ASSERT_EQ(DBPutZonelist2(f, "uzl", 1, 2, nodes, 4, 0, 0, 0, &type, &size, &one, 1, nullptr), 0);
    ASSERT_EQ(DBPutUcdmesh(f, "umesh", 2, nullptr, coords, 4, 1, "uzl", nullptr, DB_FLOAT, nullptr), 0);
    float u[1] = {1};
    ASSERT_EQ(DBPutUcdvar1(f, "u", "umesh", u, 1, nullptr, 5, DB_FLOAT, DB_ZONECENT, nullptr), 0);
    int matnos[2] = {1, 2}, matlist[1] = {1}, zones[1] = {1};
    ASSERT_EQ(DBPutMaterial(f, "umat", "umesh", 2, matnos, matlist, zones, 1, nullptr, nullptr, nullptr, nullptr, 0,
                            DB_FLOAT, nullptr),
              0);
    DBClose(f);
}

TEST(OddInputs, AVariableWhoseMixedValuesAreMissingIsRefusedWhereverItIsRead) {
    kvxtest::TempDir dir;
    write_missing_mixed_values(dir.file("nomix.brek"));
    struct Case {
        const char *script, *err;
    } const cases[] = {
        {"materials 1\npc var=v\nplot pc\n",
         "Korvex Error: (QMD_Get) Couldn't get variable v: it has 10 mixed entries but its component 0 holds no "
         "mixed values.\n"},
        {"minmax v\n",
         "Korvex Error: (QMD_Get) Couldn't get variable v: it has 10 mixed entries but its component 0 holds no "
         "mixed values.\n"},
        {"materials 1\npc var=u\nplot pc\n",
         "Korvex Error: (UMD_Get) Couldn't get variable u: it has 5 mixed entries but its component 0 holds no "
         "mixed values.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        kvxtest::RunResult r = run(dir, std::string("open nomix.brek\n") + c.script);
        expect_went_on(r);
        EXPECT_EQ(r.err.substr(0, std::string(c.err).size()), c.err) << r.err;
    }
}

// ------------------------------------------------------------------ counts

// Two blocks /b0/mesh and /b1/mesh (each "mesh" with zone values "v"),
// and multi-block objects over them: "mm" and "mv" numbered from the
// largest int, "one" and "onev" (the first block alone) from it too, and
// "gv" with almost 2^31 groups.
void write_multi_blocks(const std::string &path) {
    DBfile *f = create(path);
    for (const char *dir : {"b0", "b1"}) {
        ASSERT_EQ(DBMkDir(f, dir), 0);
        ASSERT_EQ(DBSetDir(f, dir), 0);
        put_mesh(f);
        put_zone_var(f, 0);
        ASSERT_EQ(DBSetDir(f, "/"), 0);
    }
    const char *meshes[2] = {"/b0/mesh", "/b1/mesh"}, *vars[2] = {"/b0/v", "/b1/v"};
    int mtypes[2] = {DB_QUADMESH, DB_QUADMESH}, vtypes[2] = {DB_QUADVAR, DB_QUADVAR};
    int last = INT_MAX, groups = INT_MAX - 1;
    DBoptlist *top = DBMakeOptlist(2);
    DBAddOption(top, OPT_BLOCKORIGIN, &last);
    ASSERT_EQ(DBPutMultimesh(f, "mm", 2, meshes, mtypes, top), 0);
    ASSERT_EQ(DBPutMultivar(f, "mv", 2, vars, vtypes, top), 0);
    ASSERT_EQ(DBPutMultimesh(f, "one", 1, meshes, mtypes, top), 0);
    ASSERT_EQ(DBPutMultivar(f, "onev", 1, vars, vtypes, top), 0);
    DBFreeOptlist(top);
    DBoptlist *many = DBMakeOptlist(2);
    DBAddOption(many, OPT_NGROUPS, &groups);
    ASSERT_EQ(DBPutMultivar(f, "gv", 2, vars, vtypes, many), 0);
    DBFreeOptlist(many);
    DBClose(f);
}

TEST(OddInputs, BlockNumbersStopAtTheLargestInt) {
    kvxtest::TempDir dir;
    write_multi_blocks(dir.file("multi.brek"));
    kvxtest::RunResult r = run(dir, "open multi.brek\npc var=mv\nplot pc\nmesh var=mm\nplot mesh\n");
    expect_went_on(r);
    EXPECT_EQ(r.err,
              "Korvex Error: (MBMD_Get) The 2 blocks of mv, numbered from 2147483647, run past the largest block "
              "number, 2147483647.\n"
              "Korvex Error: (MBMD_Get) The 2 blocks of mm, numbered from 2147483647, run past the largest block "
              "number, 2147483647.\n");
    // One block numbered with the largest int is drawn and listed.
    r = run(dir, "open multi.brek\npc var=onev\nplot pc\nshow blocks\n");
    expect_went_on(r);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Active block numbers (1 total):"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2147483647"), std::string::npos) << r.out;
}

// A file of the older layout whose multi-block mesh names none of its
// blocks (its name text cannot be read): the mesh is refused with a
// message naming it, for minmax and a plot alike, and the engine goes on
// to its other objects.
TEST(OddInputs, AMultiBlockMeshThatNamesNoneOfItsBlocksIsRefused) {
    kvxtest::TempDir dir;
    ASSERT_TRUE(legacy_sample_unnamed_blocks().write(dir.file("m.brek")));
    const kvxtest::RunResult r = run(dir, "open m.brek\nminmax multi\nmesh var=multi\nplot mesh\nminmax uv\n");
    expect_went_on(r);
    const std::string refusal =
        "Korvex Error: (MBMD_Get) Could not read multi-block mesh multi: meshnames of multi: 0 names for 2 blocks.\n";
    EXPECT_EQ(r.err, refusal + "Korvex Error: (minmax) -- Couldn't find requested variable.\n" + refusal);
    EXPECT_NE(r.out.find("uv -- Min = "), std::string::npos) << r.out;
}

TEST(OddInputs, GroupsAreNoMoreThanTheBlocks) {
    kvxtest::TempDir dir;
    write_multi_blocks(dir.file("multi.brek"));
    kvxtest::RunResult r = run(dir, "open multi.brek\npc var=gv\nplot pc\nshow groups\n");
    expect_went_on(r);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Active group numbers (2 total):"), std::string::npos) << r.out;
}

// ------------------------------------------------------------------ names

TEST(OddInputs, ANameThatIsNoRegularFileIsRefusedAtOnce) {
    kvxtest::TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    DBfile *f = create(dir.file("plain.brek"));
    put_mesh(f);
    DBClose(f);
    struct Case {
        const char *script, *err;
    } const cases[] = {
        {"open fifo\n", "Korvex Error: (Open) -- Cannot open fifo: it is a FIFO, not a regular file.\n"},
        {"replace fifo\n", "Korvex Error: (Open) -- Cannot open fifo: it is a FIFO, not a regular file.\n"},
        {"open folder\n", "Korvex Error: (Open) -- Cannot open folder: it is a directory, not a regular file.\n"},
        {"addframe fifo\n", "Korvex Error: The file, fifo, is a FIFO, not a regular file; no frame is added.\n"},
        {"open plain.brek\naddframe fifo\n",
         "Korvex Error: The file, fifo, is a FIFO, not a regular file; no frame is added.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        kvxtest::RunResult r = run(dir, c.script);
        expect_went_on(r);
        EXPECT_EQ(r.err, c.err);
    }
    // The window keeps the file it had.
    kvxtest::RunResult r = run(dir, "open plain.brek\nreplace fifo\ninq\n");
    expect_went_on(r);
    EXPECT_NE(r.out.find("plain.brek"), std::string::npos) << r.out;
}

// ------------------------------------------------------------------ numbers

// What "show view" says of the window, after a plot of "v" on "mesh" that
// frames it and each command of a script.
std::string window_line(const std::string &out) {
    size_t at = out.rfind("Window = ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

TEST(OddInputs, WindowsAFloatCannotHoldAreRefused) {
    kvxtest::TempDir dir;
    DBfile *f = create(dir.file("plain.brek"));
    put_mesh(f);
    put_zone_var(f, 0);
    DBClose(f);
    struct Case {
        const char *command, *err;
    } const cases[] = {
        {"wp -1e39 1e39 0 1", "(wp) -- The limit -1e+39 is beyond what a float holds (3.40282e+38 at most); nothing done."},
        {"wp 1e300 1.0000001e300 0 2",
         "(wp) -- The limit 1e+300 is beyond what a float holds (3.40282e+38 at most); nothing done."},
        {"wp -1e-310 1e-310 0 2",
         "(wp) -- The limits -1e-310 and 1e-310 are the same float (0), which leaves nothing between them; nothing "
         "done."},
        {"wp 0 1 1 1.00000001",
         "(wp) -- The limits 1 and 1.00000001 are the same float (1), which leaves nothing between them; nothing done."},
        {"wp3 0 1 0 1 0 1e39",
         "(wp3) -- The limit 1e+39 is beyond what a float holds (3.40282e+38 at most); nothing done."},
        {"domain -1e39 1", "(domain) -- The limit -1e+39 is beyond what a float holds (3.40282e+38 at most); nothing "
                           "done."},
        {"range 0 1e-50",
         "(range) -- The limits 0 and 1e-50 are the same float (0), which leaves nothing between them; nothing "
         "done."},
    };
    const std::string frame = "open plain.brek\npc var=v\nplot pc\nshow view\n";
    kvxtest::RunResult before = run(dir, frame);
    expect_went_on(before);
    const std::string framed = window_line(before.out);
    ASSERT_NE(framed, "") << before.out;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        kvxtest::RunResult r = run(dir, frame + c.command + "\nshow view\n");
        expect_went_on(r);
        EXPECT_EQ(r.err, std::string("Korvex Error: ") + c.err + "\n");
        EXPECT_EQ(window_line(r.out), framed);
    }
}

TEST(OddInputs, ASpanAcrossTheDoublesKeepsItsEnds) {
    kvxtest::TempDir dir;
    kvxtest::RunResult r = run(dir, "span -1e308 1e308 3\nsave wide.txt A\n");
    expect_went_on(r);
    // Drawn, it would pass what a window takes (each redraw says so).
    EXPECT_NE(r.err.find("Korvex Error: curve A has values beyond 1e+37, which windows cannot draw; it is left out\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(kvxtest::read_file(dir.file("wide.txt")),
              "# straight line\n-1e+308 -1e+308\n0 0\n1e+308 1e+308\n\n");
}

// What a fresh engine reads from a curve file: the file's first curve
// selected and saved again; err is what the run must say.
std::string read_back(const kvxtest::TempDir &dir, const std::string &file, const std::string &err = "") {
    kvxtest::RunResult r = run(dir, "read " + file + "\nselect 1\nsave back.txt A\n");
    expect_went_on(r);
    EXPECT_EQ(r.err, err);
    return kvxtest::read_file(dir.file("back.txt"));
}

TEST(OddInputs, ReadTakesThePointsSaveWritesThatAreNotNumbers) {
    kvxtest::TempDir dir;
    kvxtest::RunResult r = run(dir, "span -1 1 5\nsqrt A\nsave c_nan.txt A\n");
    expect_went_on(r);
    EXPECT_EQ(r.err, "");
    const std::string saved = kvxtest::read_file(dir.file("c_nan.txt"));
    ASSERT_EQ(saved, "# straight line\n-1 -nan\n-0.5 -nan\n0 0\n0.5 0.7071067811865476\n1 1\n\n");
    // The curve read back is the curve saved, its five points each.
    EXPECT_EQ(read_back(dir, "c_nan.txt"), saved);
    // Infinities and the other spellings strtod reads come back too; a
    // line that is no point ends its curve, keeping the points before it.
    kvxtest::TempDir hand;
    hand.write("odd.txt", "# odd\n1 inf\n-INF 2\nnan 3\n+Infinity -NaN\n4 5\n6 seven\n8 9\n");
    const std::string unplotted =
        "Korvex Error: curve A has values beyond 1e+37, which windows cannot draw; it is left out\n";
    EXPECT_EQ(read_back(hand, "odd.txt", unplotted),
              "# odd\n1 inf\n-inf 2\nnan 3\ninf -nan\n4 5\n\n");
}

}  // namespace
