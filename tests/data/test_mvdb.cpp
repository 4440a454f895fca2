// Multi-file databases: "file:path" names, member names made absolute,
// the cache of member files, the lookups of mesh names, types, materials
// and species, and the readers that bring arrays into first-index-fastest
// order.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/data/mwd_file.h"
#include "brek/brek.h"
#include "engine/windows/dbstate.h"
#include "ruv/ruv.h"
#include "engine/windows/anim.h"
#include "tests/data/data_fixtures.h"
#include "tests/data/mvdb_fixtures.h"
#include "tests/fixtures/samples.h"

namespace {

using MvdbTest = mf::WindowTest;

// ---------------------------------------------------------------------------
// Names

struct NameCase {
    const char *name;
    // 0 for a "file:path" name and -1 for others, in the manner of a return code, so it must not
    // be tested as a truth value.
    int is_mvdb;
    int file_rc;
    const char *file_part;
    int split_rc;
    const char *path;
    const char *file;
};

TEST(MvdbNames, FormsOfNames)
{
    // The first colon divides the name, so "a:b:c" is path "/b:c" in file "a", and a path without
    // a leading slash gets one. An empty path makes the split fail with both parts empty. With
    // nothing before the colon, or no colon at all, the whole name comes back as the path and the
    // split still succeeds.
    const NameCase cases[] = {
        {"blk1.dat:/mesh", 0, 0, "blk1.dat", 0, "/mesh", "blk1.dat"},
        {"blk1.dat:mesh", 0, 0, "blk1.dat", 0, "/mesh", "blk1.dat"},
        {"dir/blk1.dat:/d/mesh", 0, 0, "dir/blk1.dat", 0, "/d/mesh", "dir/blk1.dat"},
        {"a:b:c", 0, 0, "a", 0, "/b:c", "a"},
        {"blk1.dat:", -1, 0, "blk1.dat", -1, "", ""},
        {":mesh", -1, 0, "", 0, ":mesh", ""},
        {"mesh", -1, -1, "", 0, "mesh", ""},
        {"/dir/mesh", -1, -1, "", 0, "/dir/mesh", ""},
        {"", -1, -1, "", 0, "", ""},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_mvdb_name(c.name), c.is_mvdb);
        std::string file, path;
        EXPECT_EQ(mvdb_file_part(c.name, file), c.file_rc);
        EXPECT_EQ(file, c.file_part);
        EXPECT_EQ(split_mvdb_name(c.name, path, file), c.split_rc);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(file, c.file);
    }
    EXPECT_EQ(is_mvdb_name(nullptr), -1);
}

TEST(MvdbNames, Dirname)
{
    // The cut is at the last slash. "/a" succeeds with an empty directory, which differs from "a",
    // where there is no slash: that returns -1 and leaves the output as it was.
    const struct {
        const char *path;
        int rc;
        const char *dir;
    } cases[] = {{"/a/b", 0, "/a"}, {"a/b/c", 0, "a/b"}, {"/a", 0, ""}, {"a", -1, "keep"}};
    for (const auto &c : cases) {
        std::string out = "keep";
        EXPECT_EQ(mvdb_dirname(c.path, out), c.rc) << c.path;
        EXPECT_EQ(out, c.dir) << c.path;
    }
}

// Member names of an object read from "objfile:..." become names that
// open_mvdb finds from the root file.
TEST(MvdbNames, MembersMadeAbsolute)
{
    // Three rules apply. A member without a file part gets the object's file in front, one with a
    // relative file gets that file's directory, and one with an absolute file is kept. For
    // "/root.dat" the directory is empty but present, so "b.dat" becomes "/b.dat"; "root.dat" has
    // none, so "b.dat" stays.
    const struct {
        const char *objfile;
        std::vector<std::string> members, want;
    } cases[] = {
        {"a/root.dat",
         {"mesh1", "b.dat:/mesh", "/abs/c.dat:/mesh", "sub/d.dat:/m"},
         {"a/root.dat:mesh1", "a/b.dat:/mesh", "/abs/c.dat:/mesh", "a/sub/d.dat:/m"}},
        {"/root.dat", {"b.dat:/mesh", "/m"}, {"/b.dat:/mesh", "/root.dat:/m"}},
        {"root.dat", {"b.dat:/mesh", "m1"}, {"b.dat:/mesh", "root.dat:m1"}},
    };
    for (const auto &c : cases) {
        // The names are separate heap strings because the call may put new pointers in the list.
        // Afterwards they are read and freed through the list, not through the pointers first
        // stored.
        std::vector<char *> names;
        for (const std::string &m : c.members)
            names.push_back(strdup(m.c_str()));
        prefix_mvdb_names(names.data(), int(names.size()), c.objfile);
        for (size_t i = 0; i < names.size(); i++) {
            EXPECT_EQ(names[i], c.want[i]) << c.objfile;
            std::free(names[i]);
        }
    }
    char *plain[1] = {strdup("b.dat:/mesh")};
    // With an empty object file there is nothing to put in front, so even a relative file name is
    // kept.
    prefix_mvdb_names(plain, 1, "");
    EXPECT_STREQ(plain[0], "b.dat:/mesh");
    std::free(plain[0]);
}

// ---------------------------------------------------------------------------
// Storage order

TEST(MvdbTranspose, TwoDimensionsLastIndexFastest)
{
    // dims (3, 2) stored j fastest: element (i, j) at j + 2 i holds 10 i + j.
    int *a = static_cast<int *>(std::malloc(6 * sizeof(int)));
    // The block holds 0, 1, 10, 11, 20, 21. First index fastest it must become 0, 10, 20, 1, 11,
    // 21, with the strides going from (2, 1) to (1, 3).
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 2; j++)
            a[j + 2 * i] = 10 * i + j;
    // The call may put another block in the slot, so the array has to come from malloc, and the
    // result is read and freed through arrays[0]. The pointer a must not be used after the call.
    void *arrays[1] = {a};
    int dims[3] = {3, 2, 0}, stride[3] = {2, 1, 0}, major = 1;
    transpose_mvdb_arrays(arrays, 1, dims, 2, stride, &major, DB_INTEGER);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(stride[0], 1);
    EXPECT_EQ(stride[1], 3);
    EXPECT_EQ(stride[2], 0);
    const int *t = static_cast<int *>(arrays[0]);
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(t[i + 3 * j], 10 * i + j);
    std::free(arrays[0]);
}

TEST(MvdbTranspose, ThreeDimensionsOfEveryElementSize)
{
    const int ni = 2, nj = 3, nk = 4;
    for (int type : {DB_FLOAT, DB_DOUBLE, DB_SHORT}) {
        SCOPED_TRACE(type);
        size_t size = type == DB_DOUBLE ? 8 : type == DB_SHORT ? 2 : 4;
        std::vector<void *> arrays;
        // The two arrays differ by 1 in all their values, so results swapped between them would
        // show up.
        for (int c = 0; c < 2; c++) {
            char *a = static_cast<char *>(std::malloc(ni * nj * nk * size));
            for (int i = 0; i < ni; i++)
                for (int j = 0; j < nj; j++)
                    for (int k = 0; k < nk; k++) {
                        // The digits of the value are the indices, so a misplaced element tells
                        // where it came from. The largest, 100 + 20 + 3 + 1 = 124, fits in a
                        // short.
                        double v = 100 * i + 10 * j + k + c;
                        // Element (1, 0, 2) is at 2 + 4 * 0 + 12 * 1 = 14 here, and must be found
                        // at 1 + 2 * 0 + 6 * 2 = 13 after the call.
                        char *p = a + (k + nk * j + nj * nk * i) * size;
                        if (type == DB_FLOAT)
                            *reinterpret_cast<float *>(p) = float(v);
                        else if (type == DB_DOUBLE)
                            *reinterpret_cast<double *>(p) = v;
                        else
                            *reinterpret_cast<short *>(p) = short(v);
                    }
            arrays.push_back(a);
        }
        arrays.push_back(nullptr);  // an absent array is passed over
        int dims[3] = {ni, nj, nk}, stride[3] = {nj * nk, nk, 1}, major = 1;
        transpose_mvdb_arrays(arrays.data(), 3, dims, 3, stride, &major, type);
        EXPECT_EQ(major, 0);
        EXPECT_EQ(stride[1], ni);
        EXPECT_EQ(stride[2], ni * nj);
        EXPECT_EQ(arrays[2], nullptr);
        for (int c = 0; c < 2; c++) {
            const char *a = static_cast<const char *>(arrays[c]);
            for (int k = 0; k < nk; k++)
                for (int j = 0; j < nj; j++)
                    for (int i = 0; i < ni; i++) {
                        const char *p = a + (i + ni * j + ni * nj * k) * size;
                        double got = type == DB_FLOAT    ? *reinterpret_cast<const float *>(p)
                                     : type == DB_DOUBLE ? *reinterpret_cast<const double *>(p)
                                                         : *reinterpret_cast<const short *>(p);
                        EXPECT_EQ(got, 100 * i + 10 * j + k + c);
                    }
            std::free(arrays[c]);
        }
    }
}

TEST(MvdbTranspose, LeavesFirstIndexFastestAndOneDimensionAlone)
{
    // This array is on the stack, so the call may neither free it nor replace it in the two cases
    // that need no work.
    int a[4] = {1, 2, 3, 4};
    void *arrays[1] = {a};
    int dims[3] = {2, 2, 0}, stride[3] = {1, 2, 0}, major = 0;
    transpose_mvdb_arrays(arrays, 1, dims, 2, stride, &major, DB_INTEGER);
    EXPECT_EQ(arrays[0], a);
    major = 1;
    transpose_mvdb_arrays(arrays, 1, dims, 1, stride, &major, DB_INTEGER);
    EXPECT_EQ(arrays[0], a);
    // With one dimension there is nothing to reorder, and the flag keeps its value too: a caller
    // may still see major order 1 afterwards.
    EXPECT_EQ(major, 1);
}

// ---------------------------------------------------------------------------
// Opening member files and the cache

// Small files to open: f0.brek, f1.brek, ... in the directory.
std::vector<std::string> make_files(const mf::TempDir &dir, int n)
{
    // The names are returned without the directory, since the tests use them as relative member
    // names. The files themselves are written into dir.
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) {
        names.push_back("f" + std::to_string(i) + ".brek");
        DBfile *f = mf::create(dir.file(names.back()));
        mf::put_point_block(f, 0, 0, 3);
        DBClose(f);
    }
    return names;
}

bool cached(const std::string &file)
{
    // This looks at the cache entries directly instead of calling open_mvdb, which would open a
    // missing file and change the very state being checked. The file must be given as stored, with
    // its directory.
    MvdbCache *c = mvdb_cache();
    for (int s = 0; s < c->count; s++)
        if (c->names[s] == file)
            return true;
    return false;
}

TEST_F(MvdbTest, MemberFilesLieBesideTheWindowsFile)
{
    mf::TempDir dir;
    make_files(dir, 1);
    // No root.brek is written here: only its directory matters, as the place where relative member
    // files are looked for.
    SetTimeState(0, nullptr, 5, dir.file("root.brek").c_str());
    int status = 9;
    DBfile *f = open_mvdb("f0.brek:/mesh", &status);
    ASSERT_NE(f, nullptr);
    // Status 0 means that the file was opened by this call, 1 that it came from the cache, and -1
    // that the name is not a usable "file:path". The 9 set beforehand is none of these, so a
    // status left unset is noticed.
    EXPECT_EQ(status, 0);
    // The entry is stored under the full path, not under the name that was passed in.
    EXPECT_TRUE(cached(dir.file("f0.brek")));
    // The path after the colon plays no part in the lookup, so "/mesh" and "mesh" share one open
    // file.
    EXPECT_EQ(open_mvdb("f0.brek:mesh", &status), f);
    EXPECT_EQ(status, 1);
    // An absolute file name is taken as it is, and is another cache entry.
    EXPECT_NE(open_mvdb((dir.file("f0.brek") + ":/mesh").c_str(), &status), nullptr);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(open_mvdb("mesh", &status), nullptr);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(open_mvdb(nullptr, &status), nullptr);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(open_mvdb("f0.brek:", &status), nullptr);
    EXPECT_EQ(status, -1);
}

TEST_F(MvdbTest, OldestMemberFileIsClosedFirst)
{
    mf::TempDir dir;
    const int n = MVDB_CACHE_SLOTS;
    // One file more than there are slots, so that the last one has to push another out.
    std::vector<std::string> files = make_files(dir, n + 1);
    SetTimeState(0, nullptr, 5, dir.file("root.brek").c_str());
    auto status_of = [](const std::string &file) {
        int status = 9;
        open_mvdb((file + ":/mesh").c_str(), &status);
        return status;
    };
    // The counter keeps running across calls, so only its growth from here on is compared.
    long opens = mvdb_cache()->opens;
    for (int i = 0; i < n; i++)
        EXPECT_EQ(status_of(files[i]), 0) << i;
    EXPECT_EQ(mvdb_cache()->count, n);
    EXPECT_EQ(status_of(files[0]), 1);  // a hit does not make a file younger
    EXPECT_EQ(status_of(files[n]), 0);
    EXPECT_FALSE(cached(dir.file(files[0])));
    // A hit on files[1] does not save it: it is now the oldest entry and is the one closed when
    // files[0] comes back in.
    EXPECT_EQ(status_of(files[1]), 1);
    EXPECT_EQ(status_of(files[0]), 0);  // reopened in place of files[1]
    EXPECT_FALSE(cached(dir.file(files[1])));
    EXPECT_EQ(status_of(files[2]), 1);
    EXPECT_EQ(mvdb_cache()->count, n);
    // The opens are n to fill the cache, one for files[n] and one for files[0] again. The three
    // hits add none.
    EXPECT_EQ(mvdb_cache()->opens - opens, n + 2);
}

TEST_F(MvdbTest, OnlyRegularMemberFilesWithDataAreOpened)
{
    mf::TempDir dir;
    // Opening a fifo for reading normally blocks until a writer appears, so the kind of file has
    // to be checked before the open, or this test would hang.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("subdir").c_str(), 0700), 0);
    std::fclose(std::fopen(dir.file("empty.brek").c_str(), "w"));  // as /proc's files look
    SetTimeState(0, nullptr, 5, dir.file("root.brek").c_str());
    for (const char *member : {"fifo", "subdir", "missing.brek", "empty.brek"}) {
        int status = 9;
        std::string err = fx::err_of([&] {
            EXPECT_EQ(open_mvdb((std::string(member) + ":/mesh").c_str(), &status), nullptr);
        });
        // Status -3 tells a file that cannot be opened from a malformed name, which gives -1. The
        // message has the full path, not the relative name.
        EXPECT_EQ(status, -3) << member;
        EXPECT_NE(err.find("Korvex Error: (open_mvdb) -- Cannot open file: '" + dir.file(member) +
                           "'"),
                  std::string::npos)
            << err;
    }
    // Failed opens must leave no entry behind, or a later call would take a null file for a hit.
    EXPECT_EQ(mvdb_cache()->count, 0);
}

TEST_F(MvdbTest, CacheRefusesOverlongNames)
{
    DBfile *f = DBOpen(mf::sample(kvx_samples::POINT_FILE).c_str(), DB_UNKNOWN, DB_READ);
    ASSERT_NE(f, nullptr);
    // This is the longest name accepted, so adding a single character crosses the limit.
    std::string longest(MVDB_NAME_MAX - 1, 'a');
    std::string err = fx::err_of([&] {
        // A refused file is not taken over: f is still open and is handed to the cache again
        // below. Only after the successful call does the cache own it.
        EXPECT_EQ(add_mvdb((longest + "b").c_str(), "a", f), -1);
    });
    EXPECT_NE(err.find("(add_mvdb) -- File name too long."), std::string::npos) << err;
    EXPECT_EQ(add_mvdb(longest.c_str(), "a", f), 0);  // the cache closes it
    EXPECT_EQ(mvdb_cache()->count, 1);
}

// ---------------------------------------------------------------------------
// Lookups on the sample database

TEST_F(MvdbTest, MeshNamesRelativeToTheVariable)
{
    DBfile *db = window_sample(kvx_samples::QUAD_FILE);
    // The mesh name takes the form of the variable's name. A bare name gives a bare one, an
    // absolute one gets the variable's directory, and a file prefix is kept with the path made
    // absolute. The last case shows that materials are looked up as well as variables.
    const struct {
        const char *var;
        const char *mesh;
    } cases[] = {{"rect2d_dist", "rect2d"},
                 {"/rect2d_dist", "/rect2d"},
                 {"/curv/curv2d_r", "/curv/curv2d"},
                 {"quad.brek:/curv/curv2d_r", "quad.brek:/curv/curv2d"},
                 {"quad.brek:curv/curv2d_r", "quad.brek:/curv/curv2d"},
                 {"mat2d", "rect2d"}};
    for (const auto &c : cases) {
        std::string mesh;
        EXPECT_EQ(InqMeshname(db, c.var, mesh), 0) << c.var;
        EXPECT_EQ(mesh, c.mesh) << c.var;
    }
    std::string mesh = "untouched";
    // A null name is not an error: it returns 0 but leaves the output alone, so 0 by itself does
    // not prove that a name was found.
    EXPECT_EQ(InqMeshname(db, nullptr, mesh), 0);
    EXPECT_EQ(mesh, "untouched");
    fx::err_of([&] {
        // Code 2 is for a file that cannot be opened, 1 for a malformed name or a missing
        // variable. The output must survive all three failures.
        EXPECT_EQ(InqMeshname(db, "nowhere.brek:/rect2d_dist", mesh), 2);
        EXPECT_EQ(InqMeshname(db, "quad.brek:", mesh), 1);
        EXPECT_EQ(InqMeshname(db, "no_such_var", mesh), 1);
    });
    EXPECT_EQ(mesh, "untouched");
}

TEST_F(MvdbTest, MeshNameAtBreksLimitIsRefused)
{
    mf::TempDir dir;
    DBfile *f = mf::create(dir.file("long.brek"));
    std::string meshname(DB_PATH_MAX + 40, 'm');
    // Brek's writers refuse such a name; another writer may have stored one
    // in a variable of its own.
    int len = int(meshname.size()) + 1;
    // The name is written as a plain char array whose length includes the closing null. The object
    // made below refers to it by path as its "meshid" component, which is where the lookup finds
    // it.
    ASSERT_EQ(DBWrite(f, "v_meshid", meshname.c_str(), &len, 1, DB_CHAR), 0);
    DBobject *obj = DBMakeObject("v", DB_UCDVAR, 4);
    ASSERT_EQ(DBAddVarComponent(obj, "meshid", "/v_meshid"), 0);
    ASSERT_EQ(DBWriteObject(f, obj, 0), 0);
    DBFreeObject(obj);
    DBClose(f);
    DBfile *db = open(dir.file("long.brek"));
    std::string mesh;
    std::string err = fx::err_of([&] { EXPECT_EQ(InqMeshname(db, "v", mesh), 1); });
    EXPECT_NE(err.find("Korvex Error: (InqMeshname) Char string overflow"), std::string::npos) << err;
}

TEST_F(MvdbTest, ObjectTypes)
{
    DBfile *db = window_sample(kvx_samples::QUAD_FILE);
    // For quad meshes the type is the kind of coordinates, collinear or not. Status 1 is a
    // malformed name, 2 a file that cannot be opened and 3 a missing object. A null name gives
    // type 0 with status 0, so callers must look at the type as well.
    const struct {
        const char *name;
        int type, status;
    } cases[] = {
        {"rect2d", DB_COLLINEAR, 0},       {"rect2d_dist", DB_QUADVAR, 0},
        {"/curv/curv2d", DB_NONCOLLINEAR, 0}, {"mat2d", DB_MATERIAL, 0},
        {"spec2d", DB_MATSPECIES, 0},      {"ucd.brek:/ucd3d", DB_UCDMESH, 0},
        {"ucd.brek:ucd3d_dist", DB_UCDVAR, 0}, {"point.brek:/pts", DB_POINTMESH, 0},
        {"point.brek:/pts_dist", DB_POINTVAR, 0}, {"multi.brek:/mesh", DB_MULTIMESH, 0},
        {"multi.brek:/dist", DB_MULTIVAR, 0}, {"multi.brek:/mat", DB_MULTIMAT, 0},
        {"no_such_object", 0, 3},          {"nowhere.brek:/x", 0, 2},
        {"quad.brek:", 0, 1},              {nullptr, 0, 0},
    };
    for (const auto &c : cases) {
        // Neither starting value is an expected result, so an output that is not set fails the
        // test.
        int status = 9, type = -9;
        fx::err_of([&] { type = InqMeshtype(db, c.name, &status); });
        EXPECT_EQ(type, c.type) << (c.name ? c.name : "none");
        EXPECT_EQ(status, c.status) << (c.name ? c.name : "none");
    }
}

TEST_F(MvdbTest, MaterialAndSpeciesOfTheObjectsDirectory)
{
    DBfile *db = window_sample(kvx_samples::QUAD_FILE);
    std::string out;
    // The result is absolute even for a relative mesh name, and a file prefix on the mesh is
    // carried over to the material.
    EXPECT_EQ(mvdb_FindMaterial(db, "rect2d", out), 0);
    EXPECT_EQ(out, "/mat2d");
    EXPECT_EQ(mvdb_FindMaterial(db, "quad.brek:/rect2d", out), 0);
    EXPECT_EQ(out, "quad.brek:/mat2d");
    EXPECT_EQ(mvdb_FindMatspecies(db, "/mat2d", out), 0);
    EXPECT_EQ(out, "/spec2d");
    out = "untouched";
    // The material found above lies in the root directory, and the search does not go from /curv
    // to there. A failure leaves the output as it was.
    EXPECT_EQ(mvdb_FindMaterial(db, "/curv/curv2d", out), -1);
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(mvdb_FindMaterial(db, nullptr, out), -1);
    EXPECT_EQ(mvdb_FindMaterial(nullptr, "rect2d", out), -1);
    // The file's own directory is left as it was.
    ASSERT_EQ(DBSetDir(db, "/curv"), 0);
    EXPECT_EQ(mvdb_FindMaterial(db, "/rect2d", out), 0);
    EXPECT_EQ(out, "/mat2d");
    char cwd[DB_PATH_MAX];
    ASSERT_EQ(DBGetDir(db, cwd), 0);
    EXPECT_STREQ(cwd, "/curv");
    DBSetDir(db, "/");
}

TEST_F(MvdbTest, SpeciesNameTheirMaterial)
{
    DBfile *db = window_sample(kvx_samples::QUAD_FILE);
    std::string buf;
    // The form of the species name decides that of the material name: bare, absolute, or with the
    // file prefix and an absolute path. An object that is not a species gives null.
    EXPECT_STREQ(SpeciesMatname(db, "spec2d", buf), "mat2d");
    EXPECT_STREQ(SpeciesMatname(db, "/spec2d", buf), "/mat2d");
    EXPECT_STREQ(SpeciesMatname(db, "quad.brek:spec2d", buf), "quad.brek:/mat2d");
    fx::err_of([&] { EXPECT_EQ(SpeciesMatname(db, "rect2d_dist", buf), nullptr); });
}

// ---------------------------------------------------------------------------
// Object readers

TEST_F(MvdbTest, ReadersGiveStatusForEachFailure)
{
    DBfile *db = window_sample(kvx_samples::QUAD_FILE);
    int status = 9;
    // A null name gives a null object with status 0, so a caller has to test the pointer and not
    // only the status.
    EXPECT_EQ(mvdb_GetQuadmesh(db, nullptr, &status), nullptr);
    EXPECT_EQ(status, 0);
    fx::err_of([&] {
        // The readers do not share one set of codes: a missing object is status 3 for a quad mesh
        // but 2 for a quad variable. A file that cannot be opened is 2 as well.
        EXPECT_EQ(mvdb_GetQuadmesh(db, "no_such_mesh", &status), nullptr);
        EXPECT_EQ(status, 3);
        EXPECT_EQ(mvdb_GetQuadvar(db, "no_such_var", &status), nullptr);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(mvdb_GetUcdmesh(db, "nowhere.brek:/ucd3d", &status), nullptr);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(mvdb_GetMultimesh(db, "multi.brek:", &status), nullptr);
        EXPECT_EQ(status, 1);
    });
    DBucdmesh *um = mvdb_GetUcdmesh(db, "ucd.brek:ucd3d", &status);
    ASSERT_NE(um, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(um->nnodes, kvx_samples::UCD3D_NNODES);
    DBFreeUcdmesh(um);
}

TEST_F(MvdbTest, MembersOfAnObjectInAnotherFileNameThatFile)
{
    mf::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    DBfile *f = mf::create(dir.file("sub/inner.brek"));
    mf::put_multi(f, "mm", nullptr, {"/b0/mesh", "other.brek:/mesh", "/abs.brek:/mesh"}, {},
                  DB_QUADMESH, DB_QUADVAR);
    DBClose(f);
    SetTimeState(0, nullptr, 5, dir.file("root.brek").c_str());
    int status;
    // No current file is needed, because the name brings its own.
    DBmultimesh *mm = mvdb_GetMultimesh(nullptr, "sub/inner.brek:/mm", &status);
    ASSERT_NE(mm, nullptr);
    ASSERT_EQ(mm->nblocks, 3);
    // The prefix is the file name as it was passed in, relative to the window's directory, so that
    // open_mvdb can resolve the member in the same way as its parent.
    EXPECT_STREQ(mm->meshnames[0], "sub/inner.brek:/b0/mesh");
    EXPECT_STREQ(mm->meshnames[1], "sub/other.brek:/mesh");
    EXPECT_STREQ(mm->meshnames[2], "/abs.brek:/mesh");
    DBFreeMultimesh(mm);
}

// Arrays stored last index fastest come back first index fastest.
TEST_F(MvdbTest, ReadersTransposeLastIndexFastestArrays)
{
    mf::TempDir dir;
    DBfile *f = mf::create(dir.file("order.brek"));
    mf::Options order;
    // The option declares the storage order of the arrays; the loops below must really lay them
    // out that way.
    order.add_int(OPT_MAJOR_ORDER, 1);
    // Node (i, j) of a 3 x 2 curvilinear mesh is at (i, 10 j); stored j
    // fastest.
    float x[6], y[6], v[6];
    int matlist[2];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 2; j++) {
            // Node (1, 0) is stored at 0 + 2 * 1 = 2 and must come back at 1 + 3 * 0 = 1, with
            // value 1 in v. Node (0, 1) goes from 1 to 3, with value 10.
            x[j + 2 * i] = float(i);
            y[j + 2 * i] = float(10 * j);
            v[j + 2 * i] = float(i + 10 * j);
        }
    // With a single zone along j both orders are the same, so the list must come back unchanged
    // and only the major order tells that the reader handled it.
    matlist[0] = 1;  // zones (0, 0) and (1, 0) of a 2 x 1 zone grid
    matlist[1] = 2;
    const void *coords[2] = {x, y};
    int dims[2] = {3, 2}, zdims[2] = {2, 1}, matnos[2] = {1, 2};
    ASSERT_EQ(DBPutQuadmesh(f, "curv", nullptr, coords, dims, 2, DB_FLOAT, DB_NONCOLLINEAR,
                            order.list()),
              0);
    // A collinear mesh has one coordinate list per axis, so only the first 3 values of x and the
    // first 2 of y count here. The test looks at its order and strides, not at the coordinates.
    ASSERT_EQ(DBPutQuadmesh(f, "rect", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR,
                            order.list()),
              0);
    ASSERT_EQ(DBPutQuadvar1(f, "v", "curv", v, dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT,
                            order.list()),
              0);
    ASSERT_EQ(DBPutMaterial(f, "mat", "curv", 2, matnos, matlist, zdims, 2, nullptr, nullptr,
                            nullptr, nullptr, 0, DB_FLOAT, order.list()),
              0);
    DBClose(f);
    DBfile *db = open(dir.file("order.brek"));
    int status;

    // First index fastest over the 3 x 2 nodes.
    auto first_fastest = [](int major_order, const int *stride) {
        EXPECT_EQ(major_order, 0);
        EXPECT_EQ(stride[0], 1);
        EXPECT_EQ(stride[1], 3);
        // The stride of the unused third dimension stays 0.
        EXPECT_EQ(stride[2], 0);
    };
    DBquadmesh *m = mvdb_GetQuadmesh(db, "curv", &status);
    ASSERT_NE(m, nullptr);
    first_fastest(m->major_order, m->stride);
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(static_cast<float *>(m->coords[0])[i + 3 * j], i);
            EXPECT_EQ(static_cast<float *>(m->coords[1])[i + 3 * j], 10 * j);
        }
    DBFreeQuadmesh(m);

    m = mvdb_GetQuadmesh(db, "rect", &status);
    ASSERT_NE(m, nullptr);
    first_fastest(m->major_order, m->stride);
    DBFreeQuadmesh(m);

    DBquadvar *qv = mvdb_GetQuadvar(db, "v", &status);
    ASSERT_NE(qv, nullptr);
    first_fastest(qv->major_order, qv->stride);
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(fx::vals(qv)[i + 3 * j], i + 10 * j);
    DBFreeQuadvar(qv);

    DBmaterial *mat = mvdb_GetMaterial(db, "mat", &status);
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->major_order, 0);
    EXPECT_EQ(mat->matlist[0], 1);
    EXPECT_EQ(mat->matlist[1], 2);
    DBFreeMaterial(mat);
}

}  // namespace
