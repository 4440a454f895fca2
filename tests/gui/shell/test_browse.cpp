// Browsing data files written by our own Brek writer: variable listings,
// stored defined variables, hidden and block directories, search paths,
// numbered directories and file times.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "hxf/hxf.h"
#include "gui/shell/browse.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/open_files.h"
#include "tests/gui/gui_test_util.h"

namespace {

using Strings = std::vector<std::string>;
using Ints = std::vector<int>;

// A 3x3 rectangular mesh with a zonal scalar and a two-component vector.
void put_mesh(DBfile *f, const std::string &mesh, const std::string &var, const std::string &vec) {
    // Three nodes a side bound two zones a side, so the zonal data has zdims 2x2 and z holds 2 * 2
    // = 4 values.
    float x[3] = {0, 1, 2}, y[3] = {0, 1, 2};
    const void *coords[2] = {x, y};
    int dims[2] = {3, 3}, zdims[2] = {2, 2};
    // A failed ASSERT inside a void helper returns from the helper alone; the calling test goes
    // on, with the failure recorded.
    ASSERT_EQ(DBPutQuadmesh(f, mesh.c_str(), nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    float z[4] = {1, 2, 3, 4};
    // An empty var or vec leaves that object out, so a caller can write a bare mesh with two empty
    // strings.
    if (!var.empty()) {
        ASSERT_EQ(DBPutQuadvar1(f, var.c_str(), mesh.c_str(), z, zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT,
                                nullptr),
                  0);
    }
    // Both components point at the same four values: the tests look at names and kinds, so the
    // numbers need not differ.
    if (!vec.empty()) {
        const char *names[2] = {"vx", "vy"};
        const void *vals[2] = {z, z};
        ASSERT_EQ(DBPutQuadvar(f, vec.c_str(), mesh.c_str(), 2, names, vals, zdims, 2, nullptr, 0, DB_FLOAT,
                               DB_ZONECENT, nullptr),
                  0);
    }
}

// Writes text as a one-dimensional char array in the file's current directory. The length is
// text.size(), so no closing NUL is stored and a reader has to go by the array's length.
void put_text(DBfile *f, const char *name, const std::string &text) {
    int len = static_cast<int>(text.size());
    ASSERT_EQ(DBWrite(f, name, text.c_str(), &len, 1, DB_CHAR), 0);
}

// Gives each test a temporary directory of its own and keeps in made the names of the files to
// forget afterwards. The preference and the call trace live outside the fixture, so they are reset
// here to keep one test from affecting the next.
class Browse : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        DBSetErrorLevel(DB_REPORT_NONE, nullptr);
        pref_show_hidden_vars = 0;
        gui_messages_quiet(true);
        // messages() reads this shared trace, so calls left by an earlier test would otherwise
        // show up in the expectations of this one.
        gui_calls().clear();
    }
    void TearDown() override {
        // Forgetting comes before the directory is removed, so the browse code is not left holding
        // entries for deleted files.
        forget_all();
        pref_show_hidden_vars = 0;
        remove_tree(dir);
    }
    // A name can be in made twice (change.brk is created twice) or be forgotten already by the
    // test itself, so forgetting has to tolerate repeats. Files read from elsewhere, such as the
    // samples, are not covered.
    void forget_all() {
        for (const std::string &n : made) forget_browse_file(dir.c_str(), n.c_str());
    }
    // Records the name before creating, so teardown covers it even if DBCreate fails. The caller
    // checks for null and must close the file. DB_CLOBBER lets a test create the same name again
    // over the old file.
    DBfile *create(const std::string &name) {
        made.push_back(name);
        return DBCreate((dir + "/" + name).c_str(), DB_CLOBBER, 0, "browse test", DB_HXF);
    }
    // Picks the user messages out of the traced calls, in call order. They add up until
    // gui_calls() is cleared, so a later expectation in a test includes the earlier messages.
    Strings messages() const {
        Strings out;
        // rfind with position 0 can match at the start only, which makes it a prefix test.
        for (const std::string &c : gui_calls())
            if (c.rfind("show_message", 0) == 0) out.push_back(c);
        return out;
    }
    std::string dir;
    Strings made;
};

// Blocks in domain_0..domain_3 under a multi-block mesh, a plain
// directory, and stored defined variables.
TEST_F(Browse, ListingWithDefinedVariablesHiddenAndBlockDirectories) {
    DBfile *f = create("blocks.brk");
    ASSERT_NE(f, nullptr);
    put_mesh(f, "quad", "p10", "vel");
    put_mesh(f, "quad2", "p2", "");
    Strings blocks;
    // Each pass enters its directory, writes a mesh and steps back up, so the next DBMkDir works
    // from the root again. The recorded path is absolute, such as "/domain_0/m".
    for (int b = 0; b < 4; ++b) {
        std::string d = "domain_" + std::to_string(b);
        ASSERT_EQ(DBMkDir(f, d.c_str()), 0);
        ASSERT_EQ(DBSetDir(f, d.c_str()), 0);
        put_mesh(f, "m", "", "");
        ASSERT_EQ(DBSetDir(f, ".."), 0);
        blocks.push_back("/" + d + "/m");
    }
    // These pointers refer to the strings held in blocks, so blocks must not grow or change before
    // DBPutMultimesh has run.
    const char *names[4] = {blocks[0].c_str(), blocks[1].c_str(), blocks[2].c_str(), blocks[3].c_str()};
    int types[4] = {DB_QUADMESH, DB_QUADMESH, DB_QUADMESH, DB_QUADMESH};
    ASSERT_EQ(DBPutMultimesh(f, "whole", 4, names, types, nullptr), 0);
    ASSERT_EQ(DBMkDir(f, "sub"), 0);
    ASSERT_EQ(DBSetDir(f, "sub"), 0);
    put_mesh(f, "inner", "q", "");
    // The stored definitions belong in the root directory, so the current directory must be reset
    // before they are written.
    ASSERT_EQ(DBSetDir(f, "/"), 0);
    // Four entries: the blank after each ';' is dropped; "bogus" is skipped.
    put_text(f, "_korvex_defvars", "ds scalar p10+1; dv vector {p10,p10}; dm mesh quad; dx bogus p10;");
    DBClose(f);

    FileInfo info;
    ASSERT_EQ(read_file_info(dir.c_str(), "blocks.brk", &info), 0);
    // Directories' contents first; each kind keeps its places (meshes, then
    // variables, then the stored ones) and is in name order within them.
    EXPECT_EQ(info.vars.names, (Strings{"sub/inner", "sub/q", "dm", "quad", "quad2", "ds", "p2", "dv", "p10", "vel",
                                        "whole"}));
    // Kinds are 2 material, 4 mesh, 8 scalar, 16 vector. Before sorting, the root gives three
    // meshes, two scalars and a vector, then the stored ds, dv and dm: 4 4 4 8 8 16 8 16 4. The
    // mesh places are filled with dm, quad, quad2 and whole, so whole lands last. Numbers within
    // names compare by value, which puts p2 before p10.
    EXPECT_EQ(info.vars.types, (Ints{4, 8, 4, 4, 4, 8, 8, 16, 8, 16, 4}));
    EXPECT_EQ(info.nblocks, 4);
    // The multi-block mesh was written without options, and the origin is then 1, although the
    // directory names count from 0.
    EXPECT_EQ(info.blockorigin, 1);
    EXPECT_EQ(messages(), Strings{});

    // With hidden variables shown, the block directories come too.
    pref_show_hidden_vars = 1;
    // Forgotten so that the next read builds the listing anew under the changed preference.
    forget_browse_file(dir.c_str(), "blocks.brk");
    ASSERT_EQ(read_file_info(dir.c_str(), "blocks.brk", &info), 0);
    Strings expected = {"domain_0/m", "domain_1/m", "domain_2/m", "domain_3/m", "sub/inner"};
    // Stops the test before begin() + 5 could run past the end of a short listing.
    ASSERT_GE(info.vars.names.size(), 5u);
    Strings got(info.vars.names.begin(), info.vars.names.begin() + 5);
    EXPECT_EQ(got, expected);
}

// Members of multi-block objects named "file:path" are read from their
// own file, beside the root file, as the engine reads them: the sample
// database's multi-block material, and a material, species and vector
// variable whose blocks lie in another file.  A member file that is no
// regular file (a pipe here) is not opened: the member counts as missing.
TEST_F(Browse, MembersInOtherFilesAreReadFromTheirFiles) {
    FileInfo info;
    ASSERT_EQ(read_file_info(KVX_SAMPLES, "multi.brek", &info), 0);
    // The sample file is not in made, so teardown would not forget it.
    forget_browse_file(KVX_SAMPLES, "multi.brek");
    EXPECT_EQ(info.nmat, 3);
    EXPECT_EQ(info.matnos, (Ints{1, 2, 3}));
    EXPECT_EQ(messages(), Strings{});

    DBfile *f = create("blk.brk");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(DBMkDir(f, "b0"), 0);
    ASSERT_EQ(DBSetDir(f, "b0"), 0);
    put_mesh(f, "m", "", "vel");
    // The material numbers are neither consecutive nor from 1, so a result of 4 and 7 shows that
    // the stored numbers came through and not mere positions. matlist has one number for each of
    // the four zones.
    int matnos[2] = {4, 7}, matlist[4] = {4, 7, 7, 4}, zdims[2] = {2, 2};
    ASSERT_EQ(DBPutMaterial(f, "mat", "m", 2, matnos, matlist, zdims, 2, nullptr, nullptr, nullptr, nullptr, 0,
                            DB_FLOAT, nullptr),
              0);
    int nmatspec[2] = {2, 1}, speclist[4] = {1, 0, 0, 3};
    float mf[3] = {0.25f, 0.75f, 1};
    ASSERT_EQ(DBPutMatspecies(f, "spec", "mat", 2, nmatspec, speclist, zdims, 2, 3, mf, nullptr, 0, DB_FLOAT,
                              nullptr),
              0);
    DBClose(f);
    // Added by hand because DBCreate is called directly here; teardown forgets just the names in
    // made.
    made.push_back("root.brk");
    f = DBCreate((dir + "/root.brk").c_str(), DB_CLOBBER, 0, "browse test", DB_HXF);
    ASSERT_NE(f, nullptr);
    // The part before the colon is the file name and the part after it the path inside that file.
    // The species path has no leading slash, unlike the others.
    const char *mesh[1] = {"blk.brk:/b0/m"}, *vel[1] = {"blk.brk:/b0/vel"}, *mat[1] = {"blk.brk:/b0/mat"},
               *spec[1] = {"blk.brk:b0/spec"};
    int meshtype[1] = {DB_QUADMESH}, vartype[1] = {DB_QUADVAR};
    ASSERT_EQ(DBPutMultimesh(f, "m", 1, mesh, meshtype, nullptr), 0);
    ASSERT_EQ(DBPutMultivar(f, "vel", 1, vel, vartype, nullptr), 0);
    ASSERT_EQ(DBPutMultimat(f, "mat", 1, mat, nullptr), 0);
    DBoptlist *opts = DBMakeOptlist(2);
    // nmat and nmatspec are handed over by address, so they stay in scope until the species object
    // has been written.
    int nmat = 2;
    DBAddOption(opts, OPT_NMAT, &nmat);
    DBAddOption(opts, OPT_NMATSPEC, nmatspec);
    ASSERT_EQ(DBPutMultimatspecies(f, "spec", 1, spec, opts), 0);
    DBFreeOptlist(opts);
    DBClose(f);
    ASSERT_EQ(read_file_info(dir.c_str(), "root.brk", &info), 0);
    // The multi-block material was written without options, so its count and numbers can come only
    // from the member in blk.brk.
    EXPECT_EQ(info.nmat, 2);
    EXPECT_EQ(info.matnos, (Ints{4, 7}));
    EXPECT_EQ(info.nmatspec, (Ints{2, 1}));
    ASSERT_EQ(info.vars.names, (Strings{"mat", "m", "vel"}));
    // DB_QUADVAR says nothing of the number of components, so kind 16 for vel has to be learned
    // from the member as well. The species object is not listed as a variable.
    EXPECT_EQ(info.vars.types, (Ints{2, 4, 16}));
    EXPECT_EQ(messages(), Strings{});
    forget_browse_file(dir.c_str(), "root.brk");

    gui_calls().clear();
    // Opening a pipe for reading normally waits for a writer, and none comes here: code that
    // opened it would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((dir + "/pipe.brk").c_str(), 0600), 0);
    made.push_back("piped.brk");
    f = DBCreate((dir + "/piped.brk").c_str(), DB_CLOBBER, 0, "browse test", DB_HXF);
    ASSERT_NE(f, nullptr);
    const char *piped[1] = {"pipe.brk:/b0/mat"};
    ASSERT_EQ(DBPutMultimat(f, "mat", 1, piped, nullptr), 0);
    DBClose(f);
    ASSERT_EQ(read_file_info(dir.c_str(), "piped.brk", &info), 0);
    // A missing member does not fail the read: the count is 0 and one message names the member by
    // its full path.
    EXPECT_EQ(info.nmat, 0);
    EXPECT_EQ(messages(), (Strings{"show_message 0 The submaterial " + dir +
                                   "/pipe.brk:/b0/mat of multimaterial mat did not exist or was invalid (no nmat)."}));
}

TEST_F(Browse, DefinedVariableTextParsing) {
    // An entry reads "name kind expression;". The comma in "{x,y}" does not end it, and an unknown
    // kind drops that entry alone, with the parsing going on after it.
    struct Case {
        std::string text;
        Strings names;
        Ints types;
    } cases[] = {
        {" a scalar x+1; b vector {x,y}; c mesh m; d bogus x;", {"a", "b", "c"}, {8, 16, 4}},
        {"m1 material mat;", {"m1"}, {2}},
        // An entry without its closing ';' ends the parsing.
        {"a scalar x; b scalar y", {"a"}, {8}},
        {"", {}, {}},
    };
    for (const Case &c : cases) {
        // A new listing for each case, so that nothing from the case before can be counted.
        VariableListing out;
        parse_stored_defvars(c.text, &out);
        EXPECT_EQ(out.names, c.names) << c.text;
        EXPECT_EQ(out.types, c.types) << c.text;
    }
}

// A search path of two directories with an empty part between them: only
// those two are listed, whatever other directories the file has.
TEST_F(Browse, SearchPathNamesTheDirectoriesListed) {
    DBfile *f = create("search.brk");
    ASSERT_NE(f, nullptr);
    for (const char *d : {"one", "two", "three"}) {
        ASSERT_EQ(DBMkDir(f, d), 0);
        ASSERT_EQ(DBSetDir(f, d), 0);
        // The mesh is named after its directory, so that a listed name tells where it was found.
        put_mesh(f, std::string("m_") + d, "", "");
        ASSERT_EQ(DBSetDir(f, "/"), 0);
    }
    ASSERT_EQ(DBMkDir(f, "deep"), 0);
    ASSERT_EQ(DBSetDir(f, "deep"), 0);
    ASSERT_EQ(DBMkDir(f, "er"), 0);
    ASSERT_EQ(DBSetDir(f, "er"), 0);
    put_mesh(f, "m_deep", "", "");
    // A search path naming its own directory is not descended into again.
    put_text(f, "_korvex_searchpath", ".");
    ASSERT_EQ(DBSetDir(f, "/"), 0);
    // "deep/er" reaches two levels down. The order of the parts does not set the order of the
    // listing: "two" stands first here, yet its mesh comes out last.
    put_text(f, "_korvex_searchpath", "two;;one;deep/er");
    DBClose(f);
    FileInfo info;
    ASSERT_EQ(read_file_info(dir.c_str(), "search.brk", &info), 0);
    // Both names[0] and end() - 2 below need a listing that is long enough.
    ASSERT_GE(info.vars.names.size(), 3u);
    EXPECT_EQ(info.vars.names[0], "deep/er/m_deep");
    EXPECT_EQ(Strings(info.vars.names.end() - 2, info.vars.names.end()), (Strings{"one/m_one", "two/m_two"}));
    for (const std::string &n : info.vars.names) EXPECT_EQ(n.find("three"), std::string::npos) << n;
    // The browse file is back at its root: a second listing is the same.
    FileInfo again;
    ASSERT_EQ(read_file_info(dir.c_str(), "search.brk", &again), 0);
    EXPECT_EQ(again.vars.names, info.vars.names);
}

TEST_F(Browse, NumberedDirectoriesOfTheRoot) {
    DBfile *f = create("states.brk");
    ASSERT_NE(f, nullptr);
    char name[16];
    // Thirteen directories, 0 to 12. The two-digit padding gives "state00" to "state12", seven
    // characters and a NUL, which fit in name.
    for (int s = 0; s <= 12; ++s) {
        std::snprintf(name, sizeof name, "state%02d", s);
        ASSERT_EQ(DBMkDir(f, name), 0);
        ASSERT_EQ(DBSetDir(f, name), 0);
        put_mesh(f, "mesh", "p", "");
        ASSERT_EQ(DBSetDir(f, "/"), 0);
    }
    DBClose(f);
    std::vector<std::string> dirs;
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int others = -1;
    ASSERT_EQ(list_file_directories(dir.c_str(), "states.brk", &dirs, &others), 0);
    ASSERT_EQ(dirs.size(), 13u);
    EXPECT_EQ(dirs.front(), "state00");
    EXPECT_EQ(dirs.back(), "state12");
    EXPECT_EQ(others, 0);
    // A directory inside the file is browsed as an entry of its own.
    FileInfo info;
    ASSERT_EQ(read_file_info(dir.c_str(), "states.brk/state03", &info), 0);
    EXPECT_EQ(info.vars.names, (Strings{"mesh", "p"}));
    // A directory that does not exist still returns 0; the failure shows in the message and the
    // empty listing. info holds "mesh" and "p" from the read before, so the call must also clear
    // old names.
    ASSERT_EQ(read_file_info(dir.c_str(), "states.brk/nosuch", &info), 0);
    EXPECT_TRUE(info.vars.names.empty());
    EXPECT_EQ(messages(), (Strings{"show_message 0 (Open) -- Invalid file type.\n"}));
}

// Directories whose names begin with '.' are hidden from the variable
// listing and from the directories of the root, unless hidden variables
// are shown; shown, they are entered and counted.
TEST_F(Browse, DotDirectoriesAreHidden) {
    const std::string path = dir + "/dots.brk";
    DBfile *f = create("dots.brk");
    ASSERT_NE(f, nullptr);
    put_mesh(f, "quad", "p", "");
    for (const char *d : {"state00", "state01"}) {
        ASSERT_EQ(DBMkDir(f, d), 0);
        ASSERT_EQ(DBSetDir(f, d), 0);
        put_mesh(f, "m", "q", "");
        ASSERT_EQ(DBSetDir(f, "/"), 0);
    }
    DBClose(f);
    // Brek makes no directory named with a '.'; the file library makes
    // them, empty.
    HXFfile *h = HX_open(path.c_str(), "a");
    ASSERT_NE(h, nullptr);
    // ".state00" ends in digits like the real state directories, to check that it is not taken for
    // one of them.
    for (const char *d : {".scratch", ".state00"}) ASSERT_TRUE(HX_mkdir(h, d)) << d;
    HX_close(h);
    // With hidden variables off, others is 2: quad and p. With them on, the two dot directories
    // are added, giving 4, and ".state00" still is not in numbered. The variable lists are equal
    // because the dot directories are empty.
    struct Case {
        int show_hidden;
        Strings vars, numbered;
        int others;
    } cases[] = {
        {0, {"state00/m", "state00/q", "state01/m", "state01/q", "quad", "p"}, {"state00", "state01"}, 2},
        {1,
         {"state00/m", "state00/q", "state01/m", "state01/q", "quad", "p"},
         {"state00", "state01"},
         4},
    };
    for (const Case &c : cases) {
        pref_show_hidden_vars = c.show_hidden;
        forget_browse_file(dir.c_str(), "dots.brk");
        FileInfo info;
        ASSERT_EQ(read_file_info(dir.c_str(), "dots.brk", &info), 0);
        EXPECT_EQ(info.vars.names, c.vars) << "show hidden " << c.show_hidden;
        Strings numbered;
        int others = -1;
        ASSERT_EQ(list_file_directories(dir.c_str(), "dots.brk", &numbered, &others), 0);
        EXPECT_EQ(numbered, c.numbered) << "show hidden " << c.show_hidden;
        EXPECT_EQ(others, c.others) << "the mesh, the variable and the directories left: show hidden "
                                    << c.show_hidden;
    }
    EXPECT_EQ(messages(), Strings{});
}

TEST_F(Browse, SplitNumberedNames) {
    // Names sharing a stem are gathered in their input order, so cyc10 stays ahead of cyc3, and
    // the bare "state" joins its numbered fellows. Single names with different stems, a plain
    // number, and "cyc2x" with text after its digits stay behind.
    struct Case {
        Strings dirs, numbered, rest;
    } cases[] = {
        {{"state0", "mesh", "state1", "state"}, {"state0", "state1", "state"}, {"mesh"}},
        {{"a1", "b2", "7"}, {}, {"a1", "b2", "7"}},
        {{"cyc10", "cyc2x", "cyc3"}, {"cyc10", "cyc3"}, {"cyc2x"}},
    };
    for (const Case &c : cases) {
        // The call removes the numbered names from dirs itself, so it works on a copy of the
        // case's list.
        Strings dirs = c.dirs, numbered;
        split_numbered_names(dirs, &numbered);
        EXPECT_EQ(numbered, c.numbered);
        EXPECT_EQ(dirs, c.rest);
    }
}

TEST_F(Browse, FileTimes) {
    // dtime wins when both are present. A readable file with neither gives 0, which is distinct
    // from NO_FILE_TIME.
    struct Case {
        const char *name;
        bool has_dtime, has_time;
        double expected;
    } cases[] = {
        {"both.brk", true, true, 1.5}, {"dt.brk", true, false, 1.5}, {"t.brk", false, true, 1.25},
        {"none.brk", false, false, 0},
    };
    for (const Case &c : cases) {
        DBfile *f = create(c.name);
        ASSERT_NE(f, nullptr);
        int one = 1;
        double dtime = 1.5;
        // The two values differ so that the result tells which variable was read, and 1.25 is
        // exact in float, so widening it to double loses nothing.
        float time = 1.25f;
        if (c.has_dtime) {
            ASSERT_EQ(DBWrite(f, "dtime", &dtime, &one, 1, DB_DOUBLE), 0);
        }
        if (c.has_time) {
            ASSERT_EQ(DBWrite(f, "time", &time, &one, 1, DB_FLOAT), 0);
        }
        put_mesh(f, "mesh", "", "");
        DBClose(f);
        EXPECT_DOUBLE_EQ(read_file_time(dir.c_str(), c.name), c.expected) << c.name;
    }
    EXPECT_EQ(messages(), Strings{});
    EXPECT_EQ(read_file_time(dir.c_str(), "missing.brk"), NO_FILE_TIME);
    // The file itself exists here; the directory inside it does not, and the message then names
    // just that directory.
    EXPECT_EQ(read_file_time(dir.c_str(), "both.brk/nosuch"), NO_FILE_TIME);
    EXPECT_EQ(messages(), (Strings{"show_message 0 Unable to read the time from the file missing.brk",
                                   "show_message 0 Unable to read the time from the directory /nosuch"}));
}

// A file rewritten on disk is read again once it has been forgotten.
TEST_F(Browse, ForgottenFileIsReadAgain) {
    DBfile *f = create("change.brk");
    put_mesh(f, "mesh", "a", "");
    DBClose(f);
    FileInfo info;
    read_file_info(dir.c_str(), "change.brk", &info);
    EXPECT_EQ(info.vars.names, (Strings{"mesh", "a"}));
    // Written over the first version before that one is forgotten. The variable changes from "a"
    // to "b", so the listing shows which version was read.
    f = create("change.brk");
    put_mesh(f, "mesh", "b", "");
    DBClose(f);
    forget_browse_file(dir.c_str(), "change.brk");
    read_file_info(dir.c_str(), "change.brk", &info);
    EXPECT_EQ(info.vars.names, (Strings{"mesh", "b"}));
}

TEST_F(Browse, UnreadableFilesGiveMessagesAndEmptyResults) {
    write_file(dir + "/junk.brk", "not a data file\n");
    std::vector<std::string> dirs;
    int others = -1;
    // On failure the outputs are still set: dirs is empty and others becomes 0, not the -1 it
    // started with.
    list_file_directories(dir.c_str(), "junk.brk", &dirs, &others);
    EXPECT_TRUE(dirs.empty());
    EXPECT_EQ(others, 0);
    FileInfo info;
    EXPECT_EQ(read_file_info(dir.c_str(), "junk.brk", &info), 0);
    EXPECT_TRUE(info.vars.names.empty());
    Strings m = messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], "show_message 0 (Open) -- Invalid file type.\n");
    // Just the common prefix of the second message is checked; its remaining text is left open.
    EXPECT_EQ(m[1].rfind("show_message 0 (Open) -- ", 0), 0u);
    // Root can read a file whatever its mode, so the permission case means something only for
    // other users.
    if (geteuid() != 0) {
        write_file(dir + "/locked.brk", "x");
        chmod((dir + "/locked.brk").c_str(), 0);
        list_file_directories(dir.c_str(), "locked.brk", &dirs, &others);
        // "x" is no data file either, so this message shows that the permission is reported ahead
        // of the file type. back() is used because the earlier messages are still in the trace.
        EXPECT_EQ(messages().back(), "show_message 0 (Open) -- File lacks read permission.\n");
    }
}

TEST_F(Browse, DefaultPlotPairs) {
    // Pairs may be parted by ';', a newline or plain blanks. The mask tells the kinds a plot
    // accepts, in the bits used for listings: label has 12 = 8 + 4, scalars and meshes. An unknown
    // type is kept as type -1 with mask 0, while a type with no variable after it gives no pair.
    struct Case {
        std::string text;
        std::vector<std::string> pairs;  // "TYPE MASK VARIABLE"
    } cases[] = {
        {"pseudocolor p; mesh quad;", {"14 8 p", "12 4 quad"}},
        {"  refline r;unknown x;vector  v\n", {"19 0 r", "-1 0 x", "17 16 v"}},
        {"label lv filled-boundary mat", {"11 12 lv", "15 2 mat"}},
        {"pseudocolor", {}},
        {"pseudocolor ;", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> got;
        // Each plot is flattened to one string so that whole lists can be compared and a failure
        // prints readably.
        for (const DefaultPlot &p : default_plot_pairs(c.text))
            got.push_back(std::to_string(p.type) + " " + std::to_string(p.mask) + " " + p.variable);
        EXPECT_EQ(got, c.pairs) << c.text;
    }
}

}  // namespace
