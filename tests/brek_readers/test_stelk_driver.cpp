// Driver 3: a Stelk family through the public calls.  Values of every
// variable of every state against numpy's, computed by the fixture writer
// from the raw words; directories, tables of contents, meshes, material,
// named values and the errors of each operation.

#include "readers_fixture.h"

#include "brek/db_drivers.h"
#include "brek/stelk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Holds the one file a test has open. open_case stores the handle in f, pwd and cycle ask that
// handle, and TearDown closes whatever is left. A test that opens a second family closes the first
// itself, since open_case overwrites f without closing it.
class StelkDriverTest : public ReaderFileTest {
protected:
    DBfile *f = nullptr;

    void TearDown() override
    {
        // A test that closes f inside a loop also sets it to null, so an early exit before the
        // next open does not lead to a second close here. The file is closed before the base
        // fixture's own teardown runs.
        if (f)
            DBClose(f);
        ReaderFileTest::TearDown();
    }
    DBfile *open_case(const std::string &name, int driver = DB_STELK)
    {
        f = DBOpen(stelk_family(name).c_str(), driver, DB_READ);
        // An EXPECT, so the null handle still reaches the caller. Tests wrap the call in
        // ASSERT_TRUE to stop there instead of using a null file.
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    std::string pwd()
    {
        // Starts as an empty string, so if DBGetDir writes nothing the result matches none of the
        // directories the tests compare with.
        char buf[DB_PATH_MAX] = "";
        DBGetDir(f, buf);
        return buf;
    }
    int cycle()
    {
        // The return code is ignored. -99 stays in place when nothing is read, and it differs from
        // -1, which is a genuine answer at the top directory.
        int c = -99;
        DBReadVar(f, "cycle", &c);
        return c;
    }
};

// Copies the names into strings, so the result does not depend on how long the list lives. With n
// of 0 the list is not touched and may be null.
std::vector<std::string> names_of(char **list, int n)
{
    std::vector<std::string> v;
    for (int i = 0; i < n; i++)
        v.push_back(list[i]);
    return v;
}

using Strings = std::vector<std::string>;

void free_var(DBucdvar *v)
{
    DBFreeUcdvar(v);
}
using Ucdvar = std::unique_ptr<DBucdvar, decltype(&free_var)>;

// The caller owns the variable through the returned pointer. A failed read gives an empty pointer,
// for which unique_ptr does not call free_var. A plain name is looked up in the current directory
// of f, so DBSetDir has to come first.
Ucdvar get_var(DBfile *f, const char *name)
{
    return Ucdvar(DBGetUcdvar(f, name), free_var);
}

// Every variable the writer computed, read back through the driver, and
// every variable a directory lists has been computed by the writer.
void check_against_numpy(DBfile *f, const std::string &expect_dir)
{
    // Filled while the values are checked, then compared with the tables of contents in the second
    // loop.
    std::map<std::string, std::set<std::string>> expected_names;  // directory -> names
    int checked = 0;
    for (const std::string &file : directory_names(expect_dir)) {
        // A file name is state, directory and variable joined by double underscores, plus a four
        // character suffix. For "1__nodal__disp_x.f32" a is 1 and b is 8, which gives state 1,
        // "nodal" and "disp_x". Single underscores inside a variable name do no harm, because only
        // the first two double ones are searched for.
        size_t a = file.find("__"), b = file.find("__", a + 2);
        ASSERT_NE(b, std::string::npos) << file;
        int state = std::stoi(file.substr(0, a));
        std::string sub = file.substr(a + 2, b - a - 2);
        std::string var = file.substr(b + 2, file.size() - b - 2 - 4);
        char dir[64];
        snprintf(dir, sizeof dir, "/state%02d", state);
        // A "-" in the directory part marks a variable that sits directly in the state's
        // directory, as in a thermal family. State 1 with "nodal" becomes "/state01/nodal".
        std::string path = sub == "-" ? dir : std::string(dir) + "/" + sub;
        expected_names[path].insert(var);
        ASSERT_EQ(DBSetDir(f, path.c_str()), 0) << path;
        std::vector<float> want = read_floats(expect_dir + "/" + file);
        Ucdvar v = get_var(f, var.c_str());
        ASSERT_TRUE(v) << path << " " << var;
        // The length and the type are settled before the loop below, which reads want.size()
        // floats through got.
        ASSERT_EQ(v->nels, static_cast<int>(want.size())) << path << " " << var;
        ASSERT_EQ(v->datatype, DB_FLOAT);
        // The tolerance follows the largest expected magnitude but never drops below that for 1.
        // An array peaking at 100 may be off by 0.002, and one of tiny values or zeros by 2e-5, so
        // rounding in a near-zero entry beside large ones does not fail the test.
        double scale = 1.0;
        for (float w : want)
            scale = std::max(scale, std::fabs(double(w)));
        const float *got = static_cast<const float *>(v->vals[0]);
        for (size_t i = 0; i < want.size(); i++)
            ASSERT_NEAR(got[i], want[i], 2e-5 * scale) << path << " " << var << "[" << i << "]";
        checked++;
    }
    // Without this an empty directory of expected files would pass with nothing compared.
    EXPECT_GT(checked, 0);
    for (const auto &d : expected_names) {
        ASSERT_EQ(DBSetDir(f, d.first.c_str()), 0);
        DBtoc *toc = DBGetToc(f);
        ASSERT_NE(toc, nullptr);
        Strings listed = names_of(toc->ucdvar_names, toc->nucdvar);
        // Compared as sets, so both a missing and an extra name fail, while the order of listing
        // is left to TablesOfContents. Only directories with at least one expected file come up
        // here.
        EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), d.second) << d.first;
    }
}

TEST_F(StelkDriverTest, EveryVariableMatchesNumpy)
{
    for (const char *name : {"structural", "structural_split", "thermal", "fluid", "shells",
                             "large"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(open_case(name));
        // A fatal assertion inside the helper returns from the helper only. The close below still
        // runs and the next family is still tried, with SCOPED_TRACE naming the family in the
        // message.
        check_against_numpy(f, expect_dir(name));
        DBClose(f);
        f = nullptr;
    }
    // Matching values are not enough: no read along the way may have reported an error either.
    EXPECT_TRUE(reports().empty());
}

TEST_F(StelkDriverTest, StressEdgeCases)
{
    ASSERT_TRUE(open_case("structural"));
    // State 0 has no deleted elements, so a solid's number is also its index in the values. In
    // state 1, where solid 1 is gone, later solids move down by one.
    ASSERT_EQ(DBSetDir(f, "/state00/stress"), 0);
    // Solid 0 at rest, solid 1 under hydrostatic pressure 3, solid 2 under
    // uniaxial stress 100.
    const struct {
        const char *var;
        int solid;
        double value;
    } cases[] = {
        {"pressure", 0, 0}, {"stress_eff", 0, 0}, {"princ_dev_stress_1", 0, 0},
        {"princ_stress_1", 0, 0}, {"princ_stress_3", 0, 0},
        {"pressure", 1, 3}, {"stress_eff", 1, 0}, {"princ_stress_1", 1, -3},
        {"princ_stress_2", 1, -3}, {"princ_stress_3", 1, -3},
        {"princ_stress_1", 2, 100}, {"princ_stress_2", 2, 0}, {"princ_stress_3", 2, 0},
        {"stress_eff", 2, 100}, {"max_shear_stress", 2, 50},
    };
    // With -3 on the diagonal the pressure is 9 / 3 = 3, each principal stress is -3, and nothing
    // deviates from the mean, so the effective stress is 0. For uniaxial 100 the maximum shear is
    // (100 - 0) / 2 = 50. The solid at rest checks that zero input gives 0 and not a NaN from a
    // division.
    for (const auto &c : cases) {
        Ucdvar v = get_var(f, c.var);
        ASSERT_TRUE(v) << c.var;
        EXPECT_EQ(v->centering, DB_ZONECENT);
        EXPECT_NEAR(static_cast<float *>(v->vals[0])[c.solid], c.value, 1e-4)
            << c.var << " " << c.solid;
    }
    ASSERT_EQ(DBSetDir(f, "../shell"), 0);
    Ucdvar s1 = get_var(f, "surf_stress_1"), s2 = get_var(f, "surf_stress_2");
    ASSERT_TRUE(s1 && s2);
    // The two surfaces differ by the sign of the bending part: 5 + 6 = 11 and 5 - 6 = -1.
    // ShellSurfaceStresses in test_stelk_family.cpp gets the same pair from a single record.
    EXPECT_FLOAT_EQ(static_cast<float *>(s1->vals[0])[0], 11.0f);
    EXPECT_FLOAT_EQ(static_cast<float *>(s2->vals[0])[0], -1.0f);
}

TEST_F(StelkDriverTest, TheProbeFindsFamiliesThird)
{
    for (const char *name : {"structural", "thermal", "aligned"}) {
        // DB_UNKNOWN leaves the choice of driver to the library, so f->type shows which one
        // accepted the file.
        ASSERT_TRUE(open_case(name, DB_UNKNOWN));
        EXPECT_EQ(f->type, DB_STELK);
        DBClose(f);
        f = nullptr;
    }
    ASSERT_TRUE(open_case("fluid"));
    // Capture starts after the open, so only what DBFilters prints to the stream it is handed gets
    // searched.
    CaptureStdout();
    FILE *out = stdout;
    DBFilters(f, out);
    fflush(out);
    EXPECT_NE(GetCapturedStdout().find("Stelk Device Driver\n"), std::string::npos);
}

TEST_F(StelkDriverTest, OpenFailures)
{
    write_text_file("notes.txt", "not a plot file\n");
    // The result is not stored in f, so there is nothing for TearDown to close. The file exists
    // and is readable here, so the failure comes from its content.
    EXPECT_EQ(DBOpen(path("notes.txt").c_str(), DB_STELK, DB_READ), nullptr);
    EXPECT_EQ(reports(), Strings{"db_stel_Open: Low-level function call failed: db_stel_open"});
    // Reports pile up until cleared. The next comparison is with the whole list and would
    // otherwise still find the first message in it.
    reports().clear();
    // Calls the driver's own open function, without DBOpen around it. A missing file gets a report
    // with its path, unlike the unreadable content above.
    EXPECT_EQ(db_stel_Open(path("absent.plt").c_str(), DB_READ), nullptr);
    EXPECT_EQ(reports(), Strings{"db_stel_Open: File not found or invalid permissions: " +
                                 path("absent.plt")});
}

TEST_F(StelkDriverTest, TopDirectoryOfManyStates)
{
    ASSERT_TRUE(open_case("many"));
    // A freshly opened family stands at the top, outside any state, which is why the cycle is -1.
    EXPECT_EQ(pwd(), "/");
    EXPECT_EQ(cycle(), -1);
    DBtoc *toc = DBGetToc(f);
    ASSERT_NE(toc, nullptr);
    Strings dirs = names_of(toc->dir_names, toc->ndir);
    // 120 states need three digits, so the names are padded to state000 and up, where the three
    // states of the structural family get two. The size is asserted first because the lines below
    // index the list.
    ASSERT_EQ(dirs.size(), 120u);
    EXPECT_EQ(dirs.front(), "state000");
    EXPECT_EQ(dirs[7], "state007");
    EXPECT_EQ(dirs.back(), "state119");
    EXPECT_EQ(toc->nucdmesh, 0);
    // The number is what selects a state, not the spelling: "state7" reaches state 7, and the
    // directory is then reported under its padded name.
    ASSERT_EQ(DBSetDir(f, "state7"), 0);
    EXPECT_EQ(pwd(), "/state007");
    EXPECT_EQ(cycle(), 7);
    ASSERT_EQ(DBSetDir(f, "/state5"), 0);
    EXPECT_EQ(cycle(), 5);
    float t = -1;
    ASSERT_EQ(DBReadVar(f, "time", &t), 0);
    EXPECT_FLOAT_EQ(t, 5.0f);
}

TEST_F(StelkDriverTest, DirectoryChanges)
{
    ASSERT_TRUE(open_case("structural"));
    const struct {
        // The path is applied from the directory in from. Rows that succeed cover "..", absolute
        // paths, climbing out of one state into another, and doubled slashes. Rows that fail cover
        // a trailing slash, a state past the last (the family has 0 to 2), a missing or malformed
        // number, an unknown directory, a level too deep, and ".".
        const char *from, *path, *to;  // to NULL: the change fails
    } cases[] = {
        {"/", "state01/stress", "/state01/stress"},
        {"/state02/shell", "..", "/state02"},
        {"/state02", "..", "/"},
        {"/state01/stress", "../nodal", "/state01/nodal"},
        {"/", "/state01/stress/../../state02", "/state02"},
        {"/", "//state01//shell", "/state01/shell"},
        {"/", "/state02/", nullptr},
        {"/", "/state03", nullptr},
        {"/", "/state", nullptr},
        {"/", "/stateX", nullptr},
        {"/", "/state01/shells", nullptr},
        {"/", "/state01/stress/more", nullptr},
        {"/", "/state1x", nullptr},
        {"/state01", "./stress", nullptr},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(DBSetDir(f, c.from), 0) << c.from;
        // Cleared after moving to the start, so the list holds only what the change under test
        // reports.
        reports().clear();
        int rc = DBSetDir(f, c.path);
        if (c.to) {
            EXPECT_EQ(rc, 0) << c.from << " + " << c.path;
            EXPECT_EQ(pwd(), c.to) << c.from << " + " << c.path;
        } else {
            EXPECT_EQ(rc, -1) << c.from << " + " << c.path;
            // A failed change leaves the directory as it was, even when the first part of the path
            // was good: "/state01/shells" from "/" must not end up in "/state01".
            EXPECT_EQ(pwd(), c.from) << c.from << " + " << c.path;
            EXPECT_EQ(reports(),
                      Strings{"db_stel_SetDir: Low-level function call failed: db_stel_cd"});
        }
    }
}

TEST_F(StelkDriverTest, TablesOfContents)
{
    ASSERT_TRUE(open_case("structural"));
    ASSERT_EQ(DBSetDir(f, "/state00"), 0);
    // Fetched again after each directory change, since the contents describe the directory the
    // file is in at the time of the call.
    DBtoc *toc = DBGetToc(f);
    EXPECT_EQ(names_of(toc->ucdmesh_names, toc->nucdmesh), Strings{"mesh1"});
    EXPECT_EQ(names_of(toc->mat_names, toc->nmat), Strings{"mat1"});
    // Compared as a list, so the order counts, with "rates" last.
    EXPECT_EQ(names_of(toc->dir_names, toc->ndir),
              (Strings{"almansi", "green", "inf_strain", "nodal", "shell", "stress", "rates"}));
    EXPECT_EQ(toc->nucdvar, 0);
    ASSERT_EQ(DBSetDir(f, "almansi"), 0);
    toc = DBGetToc(f);
    // almansi is listed as a directory for this family although it has nothing in it. Entering it
    // succeeds and the four counts are all 0.
    EXPECT_EQ(toc->nucdvar + toc->nucdmesh + toc->nmat + toc->ndir, 0);
    ASSERT_EQ(DBSetDir(f, "../stress"), 0);
    toc = DBGetToc(f);
    Strings stress = names_of(toc->ucdvar_names, toc->nucdvar);
    ASSERT_EQ(stress.size(), 16u);
    EXPECT_EQ(stress.front(), "stress_xx");
    EXPECT_EQ(stress.back(), "princ_stress_3");
    EXPECT_EQ(toc->nucdmesh, 0);
    reports().clear();
    EXPECT_EQ(DBGetUcdvar(f, "thickness"), nullptr);  // a shell variable
    EXPECT_EQ(reports(),
              Strings{"db_stel_GetUcdvar: Low-level function call failed: stelk_readvar"});

    DBClose(f);
    ASSERT_TRUE(open_case("thermal"));
    reports().clear();
    // A thermal family has no directories below a state. Its variables are listed in the state
    // itself, beside the mesh and the material, as the checks below show.
    EXPECT_EQ(DBSetDir(f, "/state00/nodal"), -1);
    EXPECT_EQ(reports(), Strings{"db_stel_SetDir: Low-level function call failed: db_stel_cd"});
    ASSERT_EQ(DBSetDir(f, "/state00"), 0);
    toc = DBGetToc(f);
    EXPECT_EQ(names_of(toc->ucdmesh_names, toc->nucdmesh), Strings{"mesh1"});
    EXPECT_EQ(names_of(toc->mat_names, toc->nmat), Strings{"mat1"});
    EXPECT_EQ(names_of(toc->ucdvar_names, toc->nucdvar),
              (Strings{"temperature", "flux_x", "flux_y", "flux_z"}));
    EXPECT_EQ(toc->ndir, 0);
}

TEST_F(StelkDriverTest, TheMeshOfAStateWithDeletedElements)
{
    // State 1: solid 1 and shell 0 deleted.
    ASSERT_TRUE(open_case("structural"));
    ASSERT_EQ(DBSetDir(f, "/state01"), 0);
    DBucdmesh *m = DBGetUcdmesh(f, "mesh1");
    ASSERT_NE(m, nullptr);
    // Takes over the mesh, so a fatal assertion further down still frees it along with its zones
    // and faces.
    std::unique_ptr<DBucdmesh, decltype(&DBFreeUcdmesh)> own(m, DBFreeUcdmesh);
    EXPECT_STREQ(m->name, "mesh1");
    EXPECT_EQ(m->cycle, 1);
    EXPECT_FLOAT_EQ(m->time, 0.75f);
    EXPECT_EQ(m->block_no, 1);
    EXPECT_EQ(m->coord_sys, 120);
    EXPECT_STREQ(m->units[0], "cm");
    EXPECT_STREQ(m->labels[2], "z");
    EXPECT_EQ(m->datatype, DB_FLOAT);
    EXPECT_EQ(m->ndims, 3);
    EXPECT_EQ(m->nnodes, 25);
    // Extents of the geometry, without the node no element uses.
    const float lo[3] = {0, 0, 0}, hi[3] = {5, 1, 1};
    for (int a = 0; a < 3; a++) {
        EXPECT_FLOAT_EQ(m->min_extents[a], lo[a]);
        EXPECT_FLOAT_EQ(m->max_extents[a], hi[a]);
    }
    // Coordinates of the state: geometry plus displacement.
    std::vector<float> geo = read_floats(path("structural.plt"));
    std::vector<float> disp_x = read_floats(expect_dir("structural") + "/1__nodal__disp_x.f32");
    // Word 64 of the file is where the 256 byte header ends, and three coordinates per node
    // follow. The x of node 2 is therefore word 64 + 6 = 70. Nodes are not thinned out by
    // deletion, so file, mesh and displacement share one index.
    for (int i = 0; i < 25; i++)
        EXPECT_NEAR(static_cast<float *>(m->coords[0])[i] - geo[64 + 3 * i], disp_x[i], 1e-5);

    DBzonelist *z = m->zones;
    ASSERT_NE(z, nullptr);
    // Active solids, then shells, then beams. All are stored as hexahedra of 8 nodes, which is why
    // there is a single shape and 8 * 8 = 64 node entries.
    EXPECT_EQ(z->nzones, 4 + 2 + 2);
    EXPECT_EQ(z->nshapes, 1);
    EXPECT_EQ(z->shapesize[0], 8);
    EXPECT_EQ(z->shapecnt[0], 8);
    EXPECT_EQ(z->lnodelist, 64);
    EXPECT_EQ(z->shapetype[0], DB_ZONETYPE_HEX);
    // Solid 2 (the second active one): nodes 8..15 counted from 0.
    EXPECT_EQ(std::vector<int>(z->nodelist + 8, z->nodelist + 16),
              (std::vector<int>{8, 9, 10, 11, 12, 13, 14, 15}));
    // Shell 1 twice, then beam 0 (nodes 1 and 21 from 1) four times.
    EXPECT_EQ(std::vector<int>(z->nodelist + 32, z->nodelist + 40),
              (std::vector<int>{4, 5, 9, 8, 4, 5, 9, 8}));
    // Zones 0 to 3 are solids, 4 and 5 shells, 6 and 7 beams, so beam 0 starts at entry 6 * 8 =
    // 48.
    EXPECT_EQ(std::vector<int>(z->nodelist + 48, z->nodelist + 56),
              (std::vector<int>{0, 20, 0, 20, 0, 20, 0, 20}));

    DBfacelist *fl = m->faces;
    ASSERT_NE(fl, nullptr);
    // Solid 0 alone (6 faces); solids 2, 3, 4 in a row, 2 and 3 of
    // different materials (18 faces less the pair shared by 3 and 4).
    const int solid_faces = 6 + 16;
    // Faces come in two shapes: quadrilaterals for the solids and the 2 shells, 22 + 2 = 24, then
    // one two-node face for each of the 2 beams. That makes 26 faces and 4 * 24 + 2 * 2 = 100 node
    // entries.
    EXPECT_EQ(fl->nshapes, 2);
    EXPECT_EQ(fl->shapecnt[0], solid_faces + 2);
    EXPECT_EQ(fl->shapesize[0], 4);
    EXPECT_EQ(fl->shapecnt[1], 2);
    EXPECT_EQ(fl->shapesize[1], 2);
    EXPECT_EQ(fl->nfaces, solid_faces + 4);
    EXPECT_EQ(fl->lnodelist, 4 * (solid_faces + 2) + 2 * 2);
    // The solid faces come first and must refer to the zones of the four active solids. Behind
    // them, each shell and beam contributes one face, in zone order.
    for (int i = 0; i < solid_faces; i++)
        EXPECT_TRUE(fl->zoneno[i] >= 0 && fl->zoneno[i] < 4) << i;
    EXPECT_EQ(std::vector<int>(fl->zoneno + solid_faces, fl->zoneno + fl->nfaces),
              (std::vector<int>{4, 5, 6, 7}));

    DBmaterial *mat = DBGetMaterial(f, "mat1");
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->dims[0], 8);
    EXPECT_EQ(mat->ndims, 3);
    EXPECT_EQ(mat->nmat, 2);
    EXPECT_EQ(std::vector<int>(mat->matnos, mat->matnos + 2), (std::vector<int>{2, 5}));
    // One material per zone in the mesh's zone order: four solids, two shells, two beams. Zones 1
    // and 2 differ (2 and 5) while 2 and 3 agree, which is what the face count above relies on.
    EXPECT_EQ(std::vector<int>(mat->matlist, mat->matlist + 8),
              (std::vector<int>{2, 2, 5, 5, 5, 2, 2, 5}));
    EXPECT_EQ(mat->mixlen, 0);
    EXPECT_EQ(mat->datatype, DB_FLOAT);
    DBFreeMaterial(mat);

    // The zone variables of the meshes that leave deleted elements out.
    ASSERT_EQ(DBSetDir(f, "stress"), 0);
    // Stress covers solids and shells, the shell directory shells only, so deletion shortens the
    // arrays to 6 and 2. Nodal arrays keep all 25 nodes. Lengths have to agree with the mesh a
    // variable belongs to.
    EXPECT_EQ(get_var(f, "stress_xx")->nels, 4 + 2);
    ASSERT_EQ(DBSetDir(f, "../shell"), 0);
    EXPECT_EQ(get_var(f, "thickness")->nels, 2);
    ASSERT_EQ(DBSetDir(f, "../nodal"), 0);
    EXPECT_EQ(get_var(f, "vel_x")->nels, 25);
}

TEST_F(StelkDriverTest, MeshesSelectElementKinds)
{
    ASSERT_TRUE(open_case("shells"));
    ASSERT_EQ(DBSetDir(f, "/state00"), 0);
    DBucdmesh *m = DBGetUcdmesh(f, "shell_mesh");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->zones->nzones, 10);
    EXPECT_EQ(m->zones->lnodelist, 80);
    // A shell has only four nodes for eight places, so the second four repeat the first.
    for (int k = 0; k < 10; k++)
        for (int j = 0; j < 4; j++)
            EXPECT_EQ(m->zones->nodelist[8 * k + j], m->zones->nodelist[8 * k + 4 + j]);
    // Shells alone give one quadrilateral each and no second shape, as there are no beams.
    EXPECT_EQ(m->faces->nfaces, 10);
    EXPECT_EQ(m->faces->nshapes, 1);
    DBFreeUcdmesh(m);

    DBClose(f);
    ASSERT_TRUE(open_case("structural"));
    ASSERT_EQ(DBSetDir(f, "/state00"), 0);
    const struct {
        const char *mesh;
        // Expected zones in state 0, where all 5 solids, 3 shells and 2 beams are present: mesh1
        // takes them all, hs_mesh the solids and shells (5 + 3), and the others one kind each.
        int zones;
    } cases[] = {{"mesh1", 10}, {"hs_mesh", 8}, {"hex_mesh", 5}, {"shell_mesh", 3},
                 {"beam_mesh", 2}};
    for (const auto &c : cases) {
        DBucdmesh *um = DBGetUcdmesh(f, c.mesh);
        ASSERT_NE(um, nullptr) << c.mesh;
        EXPECT_EQ(um->zones->nzones, c.zones) << c.mesh;
        EXPECT_EQ(DBInqMeshtype(f, c.mesh), DB_UCDMESH);
        DBFreeUcdmesh(um);
    }
}

TEST_F(StelkDriverTest, MaterialComponentsAndNamedValues)
{
    ASSERT_TRUE(open_case("structural"));
    ASSERT_EQ(DBSetDir(f, "/state01"), 0);
    // The component comes back as a block the caller owns and releases with free, as do the values
    // from DBGetVar below.
    int *nmat = static_cast<int *>(DBGetComponent(f, "mat1", "nmat"));
    ASSERT_NE(nmat, nullptr);
    EXPECT_EQ(*nmat, 2);
    free(nmat);
    int *matnos = static_cast<int *>(DBGetComponent(f, "mat1", "matnos"));
    ASSERT_NE(matnos, nullptr);
    EXPECT_EQ(matnos[0], 2);
    EXPECT_EQ(matnos[1], 5);
    free(matnos);

    const struct {
        const char *name;
        // Length counts elements and bytes their storage, so a four byte number has 1 and 4. The
        // texts count their terminator: "structural test" has 15 characters and a length of 16.
        int length, bytes;
    } lengths[] = {{"time", 1, 4}, {"cycle", 1, 4}, {"noreg", 1, 4},
                   {"_fileinfo", 16, 16}, {"_korvexinfo", 32, 32}};
    for (const auto &c : lengths) {
        EXPECT_EQ(DBInqVarExists(f, c.name), 1) << c.name;
        EXPECT_EQ(DBGetVarLength(f, c.name), c.length) << c.name;
        EXPECT_EQ(DBGetVarByteLength(f, c.name), c.bytes) << c.name;
    }
    // The state directory does not know stress_xx, which belongs to its stress directory.
    EXPECT_EQ(DBInqVarExists(f, "stress_xx"), 0);
    char *info = static_cast<char *>(DBGetVar(f, "_fileinfo"));
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info, "structural test");
    free(info);
    char *kinfo = static_cast<char *>(DBGetVar(f, "_korvexinfo"));
    ASSERT_NE(kinfo, nullptr);
    EXPECT_STREQ(kinfo, "filled-boundary mat1;mesh mesh1");
    free(kinfo);
    int noreg = 0;
    ASSERT_EQ(DBReadVar(f, "noreg", &noreg), 0);
    EXPECT_EQ(noreg, 2);
    float *t = static_cast<float *>(DBGetVar(f, "time"));
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(*t, 0.75f);
    free(t);

    char mesh[DB_PATH_MAX];
    // Mesh names come back as full paths, so they can be used from another directory. The mesh
    // depends on the variable: stress is defined on hs_mesh, shell values on shell_mesh.
    ASSERT_EQ(DBInqMeshname(f, "mat1", mesh), 0);
    EXPECT_STREQ(mesh, "/state01/mesh1");
    EXPECT_EQ(DBInqMeshtype(f, "mat1"), DB_MATERIAL);
    ASSERT_EQ(DBSetDir(f, "stress"), 0);
    ASSERT_EQ(DBInqMeshname(f, "stress_xx", mesh), 0);
    EXPECT_STREQ(mesh, "/state01/hs_mesh");
    EXPECT_EQ(DBInqMeshtype(f, "princ_stress_1"), DB_UCDVAR);
    ASSERT_EQ(DBSetDir(f, "../shell"), 0);
    ASSERT_EQ(DBInqMeshname(f, "thickness", mesh), 0);
    EXPECT_STREQ(mesh, "/state01/shell_mesh");
    // A slashed name reaches into its directory.
    ASSERT_EQ(DBSetDir(f, "/"), 0);
    Ucdvar v = get_var(f, "/state02/stress/stress_eff");
    ASSERT_TRUE(v);
    // Reading through a slashed name must leave the current directory where it was.
    EXPECT_EQ(pwd(), "/");
    EXPECT_TRUE(reports().empty());
}

TEST_F(StelkDriverTest, AFamilyWithoutStates)
{
    // With no states there are no directories, and the top itself offers the mesh and the material
    // from the geometry. The cycle stays at -1.
    ASSERT_TRUE(open_case("nostates"));
    DBtoc *toc = DBGetToc(f);
    EXPECT_EQ(names_of(toc->ucdmesh_names, toc->nucdmesh), Strings{"mesh1"});
    EXPECT_EQ(names_of(toc->mat_names, toc->nmat), Strings{"mat1"});
    EXPECT_EQ(toc->ndir, 0);
    DBucdmesh *m = DBGetUcdmesh(f, "mesh1");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->zones->nzones, 2);
    EXPECT_EQ(m->faces->nfaces, 10 + 2);  // two materials: the shared face twice
    EXPECT_EQ(m->cycle, -1);
    DBFreeUcdmesh(m);
    char mesh[DB_PATH_MAX];
    ASSERT_EQ(DBInqMeshname(f, "mat1", mesh), 0);
    // Without a state in front, the name carries no path, unlike the "/state01/mesh1" of a family
    // with states.
    EXPECT_STREQ(mesh, "mesh1");
    EXPECT_EQ(DBInqMeshtype(f, "mesh1"), DB_UCDMESH);
    EXPECT_EQ(DBInqMeshtype(f, "mat1"), DB_MATERIAL);
    reports().clear();
    // hex_mesh is accepted in a state of the structural family but is unknown here.
    EXPECT_EQ(DBInqMeshtype(f, "hex_mesh"), -1);
    EXPECT_EQ(reports(), Strings{"db_stel_InqMeshtype: Object not found: hex_mesh"});
    DBmaterial *mat = DBGetMaterial(f, "mat1");
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(std::vector<int>(mat->matlist, mat->matlist + 2), (std::vector<int>{4, 9}));
    DBFreeMaterial(mat);
}

TEST_F(StelkDriverTest, ErrorsOfEachOperation)
{
    ASSERT_TRUE(open_case("structural"));
    char mesh[DB_PATH_MAX];
    char buf[64];
    const struct {
        const char *dir;
        // The lambdas capture mesh and buf by reference, so both are declared ahead of the table
        // and live as long as it does.
        std::function<bool(DBfile *)> call;  // true when the call failed
        const char *report;
    } cases[] = {
        {"/", [&](DBfile *d) { return !DBGetComponent(d, "mat1", "nmat"); },
         "db_stel_GetComponent: Stelk database state error"},
        {"/state00/stress", [&](DBfile *d) { return !DBGetComponent(d, "mat1", "nmat"); },
         "db_stel_GetComponent: Object not found"},
        {"/state00", [&](DBfile *d) { return !DBGetComponent(d, "mesh1", "nmat"); },
         "db_stel_GetComponent: Not implemented: obj_name!=\"mat1\""},
        {"/state00", [&](DBfile *d) { return !DBGetComponent(d, "mat1", "dims"); },
         "db_stel_GetComponent: Not implemented: comp_name!=\"nmat\" or comp_name!=\"matnos\""},
        {"/", [&](DBfile *d) { return !DBGetMaterial(d, "mat1"); },
         "db_stel_GetMaterial: Stelk database state error"},
        {"/state00/shell", [&](DBfile *d) { return !DBGetMaterial(d, "mat1"); },
         "db_stel_GetMaterial: Object not found"},
        {"/", [&](DBfile *d) { return !DBGetUcdmesh(d, "mesh1"); },
         "db_stel_GetUcdmesh: Stelk database state error"},
        {"/state00/nodal", [&](DBfile *d) { return !DBGetUcdmesh(d, "mesh1"); },
         "db_stel_GetUcdmesh: Object not found"},
        {"/state00", [&](DBfile *d) { return !DBGetUcdmesh(d, "mesh2"); },
         "db_stel_GetUcdmesh: Object not found: imesh"},
        {"/", [&](DBfile *d) { return !DBGetUcdvar(d, "stress_xx"); },
         "db_stel_GetUcdvar: Stelk database state error"},
        {"/state00", [&](DBfile *d) { return !DBGetUcdvar(d, "stress_xx"); },
         "db_stel_GetUcdvar: Object not found"},
        {"/state00/almansi", [&](DBfile *d) { return !DBGetUcdvar(d, "stress_xx"); },
         "db_stel_GetUcdvar: Low-level function call failed: stelk_readvar"},
        {"/state00", [&](DBfile *d) { return DBReadVar(d, "title", buf) < 0; },
         "db_stel_ReadVar: Not implemented: title"},
        {"/state00", [&](DBfile *d) { return DBGetVarLength(d, "dtime") < 0; },
         "db_stel_GetVarLength: Not implemented: dtime"},
        {"/state00", [&](DBfile *d) { return DBGetVarByteLength(d, "dtime") < 0; },
         "db_stel_GetVarByteLength: Not implemented: dtime"},
        {"/", [&](DBfile *d) { return DBInqMeshname(d, "mat1", mesh) < 0; },
         "db_stel_InqMeshname: Stelk database state error"},
        {"/", [&](DBfile *d) { return DBInqMeshtype(d, "mat1") < 0; },
         "db_stel_InqMeshtype: Stelk database state error"},
        {"/state00", [&](DBfile *d) { return DBInqMeshname(d, "stress_xx", mesh) < 0; },
         "db_stel_InqMeshname: Object not found: stress_xx"},
        {"/state00/nodal", [&](DBfile *d) { return DBInqMeshtype(d, "stress_xx") < 0; },
         "db_stel_InqMeshtype: Object not found: stress_xx"},
    };
    // The rows follow the order of the driver's checks: at "/" there is no state, in a wrong
    // directory the object is not found, and an unsupported name is reported as such. stress_xx in
    // almansi gets past the directory check and fails only in the read.
    for (const auto &c : cases) {
        ASSERT_EQ(DBSetDir(f, c.dir), 0) << c.dir;
        reports().clear();
        EXPECT_TRUE(c.call(f)) << c.report;
        // Must hold before front() is called. Only the first report is compared, so further ones
        // may follow it.
        ASSERT_FALSE(reports().empty()) << c.report;
        EXPECT_EQ(reports().front(), c.report);
    }
}

}  // namespace
