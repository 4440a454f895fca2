// Driver 0: files of the older layout through the public calls: open and
// the probe, tables of contents, directories, variables, attributes and
// every object reader, with damaged records.

#include "legacy_writer.h"
#include "readers_fixture.h"

#include "brek/db_drivers.h"
#include "brek/legacy.h"

#include <cstring>
#include <functional>
#include <memory>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

using Strings = std::vector<std::string>;
using LW = LegacyWriter;

// Copies the names into strings so that lists compare by content; with n = 0 the list pointer is
// not touched.
Strings names_of(char **list, int n)
{
    Strings v;
    for (int i = 0; i < n; i++)
        v.push_back(list[i]);
    return v;
}

// Holds the one open file of a test. A test that closes f itself must set it to null, or
// TearDown() closes it a second time.
class CdfDriverTest : public ReaderFileTest {
protected:
    DBfile *f = nullptr;
    void TearDown() override
    {
        if (f)
            DBClose(f);
        // Single precision is a setting of the library, not of the file, so it is put back here
        // for the tests that follow.
        DBForceSingle(0);
        ReaderFileTest::TearDown();
    }
    // Writes to the same path at each call and overwrites f, so a file opened before must be
    // closed first. The write is checked with EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    DBfile *open(const LegacyWriter &w, int driver = DB_NETCDF)
    {
        EXPECT_TRUE(w.write(path("old.brek"))) << HX_err;
        f = DBOpen(path("old.brek").c_str(), driver, DB_READ);
        return f;
    }
    std::string pwd()
    {
        // Starts empty, so a call that fills in nothing gives an empty string.
        char buf[DB_PATH_MAX] = "";
        DBGetDir(f, buf);
        return buf;
    }
};

LegacyWriter sample()
{
    return legacy_sample();
}

TEST_F(CdfDriverTest, TheProbeOpensTheOlderLayoutAsDriverZero)
{
    // DB_UNKNOWN leaves the choice of driver to the probe; the other tests ask for driver zero
    // directly.
    ASSERT_TRUE(open(sample(), DB_UNKNOWN));
    EXPECT_EQ(f->type, DB_NETCDF);
    CaptureStdout();
    DBFilters(f, stdout);
    // Text still in the stdio buffer would miss the capture, so it is flushed before the capture
    // is read.
    fflush(stdout);
    EXPECT_NE(GetCapturedStdout().find("NetCDF Device Driver\n"), std::string::npos);
    EXPECT_TRUE(reports().empty());
}

TEST_F(CdfDriverTest, OpenFailures)
{
    // Calls the driver itself, so the reports hold its message alone, with the path of the missing
    // file.
    EXPECT_EQ(db_cdf_Open(path("absent").c_str(), DB_READ), nullptr);
    EXPECT_EQ(reports(), Strings{"db_cdf_Open: File not found or invalid permissions: " +
                                 path("absent")});
    reports().clear();
    // This file exists and is a valid one of the current layout, so the refusal comes from its
    // contents; the message then carries no path.
    DBfile *h = create("plain.brek");
    DBClose(h);
    reports().clear();
    EXPECT_EQ(DBOpen(path("plain.brek").c_str(), DB_NETCDF, DB_READ), nullptr);
    EXPECT_EQ(reports(), Strings{"db_cdf_Open: File not found or invalid permissions"});
}

TEST_F(CdfDriverTest, TablesOfContents)
{
    ASSERT_TRUE(open(sample()));
    DBtoc *toc = DBGetToc(f);
    EXPECT_EQ(names_of(toc->dir_names, toc->ndir), Strings{"a"});
    EXPECT_EQ(names_of(toc->ucdmesh_names, toc->nucdmesh), Strings{"mesh"});
    EXPECT_EQ(names_of(toc->ucdvar_names, toc->nucdvar), (Strings{"uv", "uvmix"}));
    EXPECT_EQ(names_of(toc->ptvar_names, toc->nptvar), Strings{"pv"});
    EXPECT_EQ(names_of(toc->multimesh_names, toc->nmultimesh), Strings{"multi"});
    // The zone list has no list of its own in the table of contents and is expected among the
    // general objects, as is the face list in directory a.
    EXPECT_EQ(names_of(toc->obj_names, toc->nobj), Strings{"zl"});
    // The table covers the current directory only: b is not listed in the root and appears after
    // this step.
    ASSERT_EQ(DBSetDir(f, "a"), 0);
    toc = DBGetToc(f);
    EXPECT_EQ(names_of(toc->qmesh_names, toc->nqmesh), (Strings{"q1", "q2"}));
    EXPECT_EQ(names_of(toc->mat_names, toc->nmat), Strings{"mat"});
    EXPECT_EQ(names_of(toc->obj_names, toc->nobj), Strings{"faces"});
    EXPECT_EQ(names_of(toc->dir_names, toc->ndir), Strings{"b"});
}

TEST_F(CdfDriverTest, Directories)
{
    ASSERT_TRUE(open(sample()));
    EXPECT_EQ(pwd(), "/");
    ASSERT_EQ(DBSetDir(f, "a/b"), 0);
    EXPECT_EQ(pwd(), "/a/b");
    // The id is the one LegacyWriter::dir() gave to b, the second directory added.
    EXPECT_EQ(f->dirid, 2);
    ASSERT_EQ(DBSetDir(f, ".."), 0);
    EXPECT_EQ(pwd(), "/a");
    reports().clear();
    // The first step, b, exists and only c fails; the directory must still be /a afterwards, not
    // /a/b.
    EXPECT_EQ(DBSetDir(f, "b/c"), -1);
    EXPECT_EQ(reports(), Strings{"db_cdf_SetDir: Not a directory"});
    EXPECT_EQ(pwd(), "/a");
    // A blank path leads to the root.
    ASSERT_EQ(DBSetDir(f, " "), 0);
    EXPECT_EQ(pwd(), "/");
    reports().clear();
    // Going above the root is an error here, not a stay in the root.
    EXPECT_EQ(DBSetDir(f, "../.."), -1);
    EXPECT_EQ(reports(), Strings{"db_cdf_SetDir: Not a directory"});
    ASSERT_EQ(DBSetDir(f, "/a/./b"), 0);
    EXPECT_EQ(pwd(), "/a/b");
    ASSERT_NE(DBGetToc(f), nullptr);  // changing by id needs a table of contents
    ASSERT_EQ(DBSetDirID(f, 1), 0);
    EXPECT_EQ(pwd(), "/a");
    reports().clear();
    ASSERT_NE(DBGetToc(f), nullptr);
    EXPECT_EQ(DBSetDirID(f, 9), -1);
    EXPECT_EQ(reports(), Strings{"db_cdf_SetDirID: Not a directory"});
}

// a has parent 2 and b has parent 1, so following parents never reaches the root's 0. A path built
// by walking upwards must still come to an end and fit the buffer.
TEST_F(CdfDriverTest, CyclicDirectoryParentsEndTheWalk)
{
    LW w;
    w.dir("a", 2);
    w.dir("b", 1);
    ASSERT_TRUE(open(w));
    ASSERT_EQ(DBSetDirID(f, 1), 0);
    std::string p = pwd();
    EXPECT_LT(p.size(), static_cast<size_t>(DB_PATH_MAX));
    EXPECT_EQ(DBSetDir(f, "/"), 0);
    DBtoc *toc = DBGetToc(f);
    // Neither directory has the root as its parent, so the root lists none.
    EXPECT_EQ(toc->ndir, 0);
}

TEST_F(CdfDriverTest, Variables)
{
    ASSERT_TRUE(open(sample()));
    EXPECT_EQ(DBInqVarExists(f, "ten"), 1);
    EXPECT_EQ(DBInqVarExists(f, "eleven"), 0);
    EXPECT_EQ(DBGetVarType(f, "ten"), DB_DOUBLE);
    EXPECT_EQ(DBGetVarLength(f, "ten"), 10);
    // Ten doubles of 8 bytes each.
    EXPECT_EQ(DBGetVarByteLength(f, "ten"), 80);
    double *ten = static_cast<double *>(DBGetVar(f, "ten"));
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten[9], 9.0);
    // The array returned by DBGetVar() belongs to the caller, as does the one from DBGetAtt()
    // below.
    free(ten);
    reports().clear();
    EXPECT_EQ(DBGetVar(f, "eleven"), nullptr);
    ASSERT_FALSE(reports().empty());
    // Only the first report is pinned, since a failed read may add further ones.
    EXPECT_EQ(reports().front(), "db_cdf_GetVarByteLength: Low-level function call failed: ncvarid");
    reports().clear();
    int x;
    EXPECT_EQ(DBReadVar1(f, "ten", 0, &x), -1);
    EXPECT_EQ(reports(), Strings{"db_cdf_ReadVar1: Not implemented: mismatched parameters to `ncvarget1'"});
    double scale = 0;
    ASSERT_EQ(DBReadAtt(f, "ten", "scale", &scale), 0);
    EXPECT_EQ(scale, 2.5);
    double *att = static_cast<double *>(DBGetAtt(f, "ten", "scale"));
    ASSERT_NE(att, nullptr);
    EXPECT_EQ(*att, 2.5);
    free(att);
    reports().clear();
    // The variable exists and only the attribute is missing, so the report names the attribute
    // call.
    EXPECT_EQ(DBGetAtt(f, "ten", "offset"), nullptr);
    EXPECT_EQ(reports(), Strings{"db_cdf_GetAtt: Low-level function call failed: ncattget"});
}

TEST_F(CdfDriverTest, UcdVariablesAndTheirValues)
{
    ASSERT_TRUE(open(sample()));
    DBucdvar *v = DBGetUcdvar(f, "uv");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->nvals, 2);
    // uv stores no datatype component, and one of its arrays is double; float is still the
    // expected answer.
    EXPECT_EQ(v->datatype, DB_FLOAT);
    // The object names two mixed arrays, but its mixlen is 0, so they must not be delivered.
    EXPECT_EQ(v->mixvals, nullptr);
    // Stored as doubles, delivered as the floats the datatype says.
    EXPECT_EQ(static_cast<float *>(v->vals[0])[3], 4.0f);
    EXPECT_EQ(static_cast<float *>(v->vals[1])[0], 5.0f);
    DBFreeUcdvar(v);
    v = DBGetUcdvar(f, "uvmix");
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->mixvals, nullptr);
    EXPECT_EQ(static_cast<float *>(v->mixvals[1])[4], 10.0f);
    DBFreeUcdvar(v);
    DBmeshvar *p = DBGetPointvar(f, "pv");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nvals, 3);
    // The third array of pv is the coordinate array x, 0 1 1 0, so index 1 gives 1.
    EXPECT_EQ(static_cast<float *>(p->vals[2])[1], 1.0f);
    DBFreeMeshvar(p);
    reports().clear();
    EXPECT_EQ(DBGetUcdvar(f, "none"), nullptr);
    EXPECT_EQ(reports(), Strings{"db_cdf_GetUcdvar: Low-level function call failed: ncobjid"});
}

TEST_F(CdfDriverTest, MeshesAndMaterials)
{
    ASSERT_TRUE(open(sample()));
    DBucdmesh *m = DBGetUcdmesh(f, "mesh");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->cycle, 7);
    EXPECT_EQ(m->nnodes, 4);
    ASSERT_NE(m->zones, nullptr);
    // With a single zone both the first and the last index are 0.
    EXPECT_EQ(m->zones->min_index, 0);
    EXPECT_EQ(m->zones->max_index, 0);
    EXPECT_EQ(m->faces, nullptr);
    EXPECT_EQ(static_cast<float *>(m->coords[1])[2], 1.0f);
    EXPECT_EQ(std::vector<float>(m->min_extents, m->min_extents + 2), (std::vector<float>{0, 0}));
    EXPECT_EQ(std::vector<float>(m->max_extents, m->max_extents + 2), (std::vector<float>{1, 1}));
    DBFreeUcdmesh(m);
    char mesh[DB_PATH_MAX] = "";
    // The name is found through the stored meshid 1, the second object of the root.
    ASSERT_EQ(DBInqMeshname(f, "uv", mesh), 0);
    EXPECT_STREQ(mesh, "mesh");

    DBmultimesh *mm = DBGetMultimesh(f, "multi");
    ASSERT_NE(mm, nullptr);
    ASSERT_EQ(mm->nblocks, 2);
    EXPECT_STREQ(mm->meshnames[0], "m1");
    EXPECT_STREQ(mm->meshnames[1], "m2");
    DBFreeMultimesh(mm);

    ASSERT_EQ(DBSetDir(f, "/a"), 0);
    reports().clear();
    // Asking for a multi-block mesh under the name of another kind of object gives null without a
    // report.
    EXPECT_EQ(DBGetMultimesh(f, "q2"), nullptr);
    EXPECT_TRUE(reports().empty());
    // q2 is recorded as DB_QUADMESH, yet its coordtype component decides the answer. An object
    // without one, such as mat, gives its recorded type.
    EXPECT_EQ(DBInqMeshtype(f, "q2"), DB_COLLINEAR);
    EXPECT_EQ(DBInqMeshtype(f, "mat"), DB_MATERIAL);
    DBquadmesh *q = DBGetQuadmesh(f, "q2");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->dims[1], 3);
    EXPECT_EQ(static_cast<float *>(q->coords[0])[2], 2.0f);
    DBFreeQuadmesh(q);

    // Mixed volume fractions stored as doubles arrive as floats, with or
    // without single precision forced.
    for (int single : {0, 1}) {
        DBForceSingle(single);
        DBmaterial *mat = DBGetMaterial(f, "mat");
        ASSERT_NE(mat, nullptr) << single;
        EXPECT_EQ(mat->datatype, DB_FLOAT);
        EXPECT_EQ(mat->nmat, 2);
        // The negative entry marks the mixed zone and must arrive unchanged.
        EXPECT_EQ(mat->matlist[2], -1);
        EXPECT_EQ(static_cast<float *>(mat->mix_vf)[1], 0.75f);
        EXPECT_EQ(mat->stride[0], 1);
        DBFreeMaterial(mat);
    }
}

// Each block is read by its name: a multi-block mesh whose name text is
// stored under another type (so that none is read, or one that holds no
// name) or names fewer blocks than it counts is refused, and the report
// names the object.
TEST_F(CdfDriverTest, MultiBlockMeshesNameEveryBlock)
{
    LW as_ints = sample(), short_list = sample();
    for (auto &v : as_ints.vars)
        if (v.name == "mm_names") {
            // The old type has to be saved before the next line replaces it. The data variable
            // stays six chars while the record claims six ints, and write() pads its buffer to 24
            // bytes to match elsize.
            v.stored_type = v.type;  // six characters, read as six ints
            v.type = DB_INTEGER;
            v.elsize = 4;
        }
    for (auto &v : short_list.vars)
        if (v.name == "mm_names") {
            // Data, count and dimension all shrink to 3, so the text itself is readable and only
            // the number of names is wrong.
            v.data.resize(3);  // ";m1"
            v.nels = 3;
        }
    for (auto &d : short_list.dims)
        if (d.name == "mm_names_n")
            d.size = 3;
    // Each case keeps its own copy of the file contents, and the report is compared as the only
    // one made.
    const struct {
        const char *what;
        LW file;
        const char *report;
    } cases[] = {
        {"a text that cannot be read", legacy_sample_unnamed_blocks(),
         "db_cdf_GetMultimesh: Low-level function call failed: meshnames of multi: 0 names for 2 blocks"},
        {"a text of characters made ints", as_ints,
         "db_cdf_GetMultimesh: Low-level function call failed: meshnames of multi: 0 names for 2 blocks"},
        {"one name for two blocks", short_list,
         "db_cdf_GetMultimesh: Low-level function call failed: meshnames of multi: 1 names for 2 blocks"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(open(c.file)) << c.what;
        reports().clear();
        EXPECT_EQ(DBGetMultimesh(f, "multi"), nullptr) << c.what;
        EXPECT_EQ(reports(), Strings{c.report}) << c.what;
        // The next round writes to the same path, so the file is closed here; the null keeps
        // TearDown() from closing it again.
        DBClose(f);
        f = nullptr;
    }
}

// Each case spoils one stored value and expects a null result with some report. The spoilers reach
// components by position, for example comps[1] is nnodes in mesh and nels in uv, so reordering
// them in legacy_sample() would damage a different value.
TEST_F(CdfDriverTest, DamagedRecordsAreNotHandedOut)
{
    const struct {
        const char *what;
        std::function<void(LW &)> spoil;
        // The readers release what they got before they answer, so a case that fails does not
        // leave a record behind.
        std::function<bool(DBfile *)> read;  // true when a record came back
    } cases[] = {
        {"zone node beyond the mesh",
         [](LW &w) {
             // The zone's nodes become 0, 1, 9, 3 in a mesh whose nodes run from 0 to 3.
             for (auto &v : w.vars)
                 if (v.name == "zl_nodes")
                     reinterpret_cast<int *>(v.data.data())[2] = 9;
         },
         [](DBfile *d) { DBucdmesh *m = DBGetUcdmesh(d, "mesh"); DBFreeUcdmesh(m); return m != nullptr; }},
        {"more nodes than coordinates",
         [](LW &w) { for (auto &o : w.objs) if (o.name == "mesh") o.comps[1].value = 40; },
         [](DBfile *d) { DBucdmesh *m = DBGetUcdmesh(d, "mesh"); DBFreeUcdmesh(m); return m != nullptr; }},
        {"more values than the arrays hold",
         [](LW &w) { for (auto &o : w.objs) if (o.name == "uv") o.comps[1].value = 400; },
         [](DBfile *d) { DBucdvar *v = DBGetUcdvar(d, "uv"); DBFreeUcdvar(v); return v != nullptr; }},
        {"more than ten value arrays",
         [](LW &w) { for (auto &o : w.objs) if (o.name == "uv") o.comps[2].value = 11; },
         [](DBfile *d) { DBucdvar *v = DBGetUcdvar(d, "uv"); DBFreeUcdvar(v); return v != nullptr; }},
        {"more blocks than names and ids",
         [](LW &w) { for (auto &o : w.objs) if (o.name == "multi") o.comps[0].value = 5; },
         [](DBfile *d) { DBmultimesh *m = DBGetMultimesh(d, "multi"); DBFreeMultimesh(m); return m != nullptr; }},
    };
    for (const auto &c : cases) {
        // A new sample for each case keeps the damage of one out of the next.
        LW w = sample();
        c.spoil(w);
        ASSERT_TRUE(open(w)) << c.what;
        reports().clear();
        EXPECT_FALSE(c.read(f)) << c.what;
        // Only the presence of a report is required here, so its wording may change without
        // breaking this test.
        EXPECT_FALSE(reports().empty()) << c.what;
        DBClose(f);
        f = nullptr;
    }
}

}  // namespace
