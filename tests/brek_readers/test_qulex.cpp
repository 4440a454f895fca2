// The qulex filter: installing and removing it, its virtual directories and
// their listings, mesh inquiries, and every derived variable against numpy
// on the stored words (principal stresses from numpy.linalg.eigvalsh).

#include "readers_fixture.h"

#include "brek/qulex.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

using Strings = std::vector<std::string>;

// Copies the names into strings, keeping their order, so that a listing can be compared by value
// and no longer depends on the table of contents it came from.
Strings names_of(char **list, int n)
{
    Strings v;
    for (int i = 0; i < n; i++)
        v.push_back(list[i]);
    return v;
}

// The two numbers must stay different: open_qulex tells node-centred from zone-centred data by the
// length of the vector alone.
enum { NODES = 8, ZONES = 6 };

// Stored variables of a qulex file: name -> values; node-centred when the
// name is a node vector's.
struct Stored {
    // Values are kept as floats whatever type they are written in; the two sets below only choose
    // that type. A name in neither is written as floats, and one in both as doubles.
    std::map<std::string, std::vector<float>> values;
    std::set<std::string> doubles;   // written as doubles
    std::set<std::string> ints;      // written as integers
};

// A test describes its stored variables, open_qulex writes and reopens them as f, and listing and
// read look at f through the filter. The current directory of f is state shared by these calls:
// read finds a variable only where the last DBSetDir left it.
class QulexTest : public ReaderFileTest {
protected:
    DBfile *f = nullptr;

    void SetUp() override
    {
        ReaderFileTest::SetUp();
        // Has to come before the file is opened, since the open looks up the filter named in
        // "_filters" among those registered.
        ASSERT_EQ(DBFilterRegistration("qulex", nullptr, f_qulex_open), 0);
    }
    void TearDown() override
    {
        // The file is closed while the filter is still registered and before the base fixture
        // tidies up. The registration belongs to no file, so it would otherwise outlast the test.
        if (f)
            DBClose(f);
        DBFilterRegistration("qulex", nullptr, nullptr);
        ReaderFileTest::TearDown();
    }

    // Writes the stored variables with a mesh, "cycle" 12, "dtime" 0.1 and
    // "_filters", and opens the file through the probe.
    DBfile *open_qulex(const Stored &s, const std::string &filters = "qulex")
    {
        DBfile *w = create("run1");
        float x[NODES], y[NODES];
        for (int i = 0; i < NODES; i++) {
            x[i] = static_cast<float>(i % 4);
            y[i] = static_cast<float>(i / 4);
        }
        const void *coords[2] = {x, y};
        int nodes[4 * ZONES], size = 4, count = ZONES;
        // Only the counts matter to the tests, not the shape of the zones. The modulo keeps node
        // numbers below NODES: zone 5 takes 5, 6, 7, 0.
        for (int z = 0; z < ZONES; z++)
            for (int k = 0; k < 4; k++)
                nodes[4 * z + k] = (z + k) % NODES;
        EXPECT_EQ(DBPutZonelist(w, "zl", ZONES, 2, nodes, 4 * ZONES, 0, &size, &count, 1), 0);
        EXPECT_EQ(DBPutUcdmesh(w, "mesh", 2, nullptr, coords, NODES, ZONES, "zl", nullptr,
                               DB_FLOAT, nullptr), 0);
        for (const auto &v : s.values) {
            int n = static_cast<int>(v.second.size());
            // Any length other than NODES counts as zone-centred, including the nine values one
            // test stores on purpose.
            int cent = n == NODES ? DB_NODECENT : DB_ZONECENT;
            if (s.doubles.count(v.first)) {
                // Widening a float to double is exact, so narrowing it again gives the same stored
                // word.
                std::vector<double> d(v.second.begin(), v.second.end());
                EXPECT_EQ(DBPutUcdvar1(w, v.first.c_str(), "mesh", d.data(), n, nullptr, 0,
                                       DB_DOUBLE, cent, nullptr), 0);
            } else if (s.ints.count(v.first)) {
                std::vector<int> d(v.second.begin(), v.second.end());
                EXPECT_EQ(DBPutUcdvar1(w, v.first.c_str(), "mesh", d.data(), n, nullptr, 0,
                                       DB_INTEGER, cent, nullptr), 0);
            } else {
                EXPECT_EQ(DBPutUcdvar1(w, v.first.c_str(), "mesh", v.second.data(), n, nullptr,
                                       0, DB_FLOAT, cent, nullptr), 0);
            }
        }
        // The length leaves out the terminating zero: "qulex" is stored as five characters.
        int cycle = 12, one = 1, len = static_cast<int>(filters.size());
        double dtime = 0.1;
        EXPECT_EQ(DBWrite(w, "cycle", &cycle, &one, 1, DB_INTEGER), 0);
        EXPECT_EQ(DBWrite(w, "dtime", &dtime, &one, 1, DB_DOUBLE), 0);
        EXPECT_EQ(DBWrite(w, "_filters", filters.data(), &len, 1, DB_CHAR), 0);
        EXPECT_EQ(DBClose(w), 0);
        // The writing handle is closed first, so the file is complete when it is opened again; the
        // filter comes in only at this second open.
        f = DBOpen(path("run1").c_str(), DB_UNKNOWN, DB_READ);
        EXPECT_NE(f, nullptr);
        return f;
    }
    // Leaves f in dir, which lets a following read use the names just listed. A missing table of
    // contents gives an empty list.
    Strings listing(const char *dir)
    {
        EXPECT_EQ(DBSetDir(f, dir), 0) << dir;
        DBtoc *toc = DBGetToc(f);
        return toc ? names_of(toc->ucdvar_names, toc->nucdvar) : Strings{};
    }
    // An empty vector means the variable was not found. The values are cast to float without a
    // look at datatype, so this is for variables delivered as floats.
    std::vector<float> read(const char *var)
    {
        DBucdvar *v = DBGetUcdvar(f, var);
        if (!v)
            return {};
        std::vector<float> out(static_cast<float *>(v->vals[0]),
                               static_cast<float *>(v->vals[0]) + v->nels);
        DBFreeUcdvar(v);
        return out;
    }
};

// Every stored variable a qulex file may hold, with random values; the
// deviatoric stresses of bricks are traceless.
Stored everything(unsigned seed)
{
    // A fixed seed makes the values repeat from run to run, provided the fill calls keep their
    // order, since all draw from one generator.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f), pos(0.5f, 3.0f);
    Stored s;
    auto fill = [&](const std::string &name, int n) {
        std::vector<float> v(static_cast<size_t>(n));
        for (float &x : v)
            x = u(rng);
        s.values[name] = v;
    };
    for (const char *p : {"acc", "disp", "heatflux", "vel"})
        for (const char *c : {"_x", "_y", "_z"})
            fill(std::string(p) + c, NODES);
    for (const char *n : {"density", "equivalent_plastic_strain", "energy", "lighting_time",
                          "pressure", "relative_volume", "shear_modulus", "shock_viscosity",
                          "sigtmts", "yield", "zonal_temperature", "dev_stress_xx", "dev_stress_yy",
                          "dev_stress_xy", "dev_stress_yz", "dev_stress_xz", "internal_energy",
                          "m_xx_bending", "m_yy_bending", "m_xy_bending", "n_xx_normal",
                          "n_yy_normal", "n_xy_normal", "q_xx_shear", "q_yy_shear"})
        fill(n, ZONES);
    // Needs xx and yy to be filled already. With xx = 10 and yy = 5, zz becomes -15 and the trace
    // is zero; zeroing all components of zone 0 further down keeps it so.
    std::vector<float> zz(ZONES);
    for (int i = 0; i < ZONES; i++)
        zz[i] = -(s.values["dev_stress_xx"][i] + s.values["dev_stress_yy"][i]);
    s.values["dev_stress_zz"] = zz;
    std::vector<float> t(ZONES);
    // Drawn from 0.5 to 3 rather than from the wide range, because the surface stresses divide by
    // the thickness and would grow without bound near zero.
    for (float &x : t)
        x = pos(rng);
    t[1] = 0.0f;  // a shell without thickness has no surface stress
    s.values["thickness"] = t;
    for (const char *p : {"low_", "mid_", "upp_"}) {
        fill(std::string(p) + "equivalent_plastic_strain", ZONES);
        for (const char *c : {"xx", "yy", "zz", "xy", "yz", "zx"}) {
            fill(std::string(p) + "strain_" + c, ZONES);
            fill(std::string(p) + "tot_stress_" + c, ZONES);
        }
    }
    // Zone 0 at rest, zone 2 hydrostatic: invariants below the threshold.
    for (const char *c : {"xx", "yy", "zz", "xy", "yz", "xz"})
        s.values[std::string("dev_stress_") + c][0] = 0.0f;
    // Equal normal stresses without shear leave no deviatoric part. Only the middle layer is set
    // this way; the lower and upper layers keep their random values in zone 2.
    for (const char *c : {"xx", "yy", "zz"})
        s.values[std::string("mid_tot_stress_") + c][2] = -3.0f;
    for (const char *c : {"xy", "yz", "zx"})
        s.values[std::string("mid_tot_stress_") + c][2] = 0.0f;
    // Drawn from several families of inputs, so that the conversion from doubles is exercised in
    // more than one kernel.
    s.doubles = {"pressure", "vel_x", "thickness", "low_tot_stress_xx"};
    return s;
}

// The position of a path is its directory id. The numbers in front of the script's file names and
// the values of f->dirid both index this array, so its order must not change.
const char *const dir_paths[] = {"/", "/node", "/brick", "/shell", "/brick/hydro",
                                 "/brick/stress", "/shell/lower", "/shell/middle",
                                 "/shell/upper", "/shell/other", "/other"};

TEST_F(QulexTest, EveryDerivedVariableMatchesNumpy)
{
    Stored s = everything(3);
    ASSERT_TRUE(open_qulex(s));
    std::string in = path("stored"), out = path("expected");
    ASSERT_EQ(mkdir(in.c_str(), 0700), 0);
    // The script works from the same float words that went into the file, so both sides start from
    // equal inputs.
    for (const auto &v : s.values) {
        std::vector<char> bytes(reinterpret_cast<const char *>(v.second.data()),
                                reinterpret_cast<const char *>(v.second.data() + v.second.size()));
        write_bytes(in + "/" + v.first + ".f32", bytes);
    }
    ASSERT_TRUE(run_fixture_script("qulex_expected.py", {in, out}));
    int checked = 0;
    for (const std::string &file : directory_names(out)) {
        size_t sep = file.find("__");
        int dir = std::stoi(file.substr(0, sep));
        // File names read "1__acc_magnitude.f32". The 6 taken off is two underscores plus the four
        // characters of ".f32": here 20 - 1 - 6 = 13, the length of acc_magnitude.
        std::string var = file.substr(sep + 2, file.size() - sep - 6);
        ASSERT_EQ(DBSetDir(f, dir_paths[dir]), 0);
        std::vector<float> want = read_floats(out + "/" + file), got = read(var.c_str());
        // Must stop the test on a mismatch, because the loop below indexes got by the size of
        // want; a variable that could not be read arrives here as an empty vector.
        ASSERT_EQ(got.size(), want.size()) << dir_paths[dir] << "/" << var;
        // The tolerance follows the largest expected value but never drops below 2e-5: a largest
        // value of 100 allows 0.002. Small entries beside large ones would fail a purely relative
        // check through rounding alone.
        double scale = 1;
        for (float w : want)
            scale = std::max(scale, std::fabs(double(w)));
        for (size_t i = 0; i < want.size(); i++)
            EXPECT_NEAR(got[i], want[i], 2e-5 * scale) << dir_paths[dir] << "/" << var << "[" << i << "]";
        checked++;
    }
    // /node 4, /brick/hydro 1, /brick/stress 11, each shell layer 9, /shell/other 9.
    EXPECT_EQ(checked, 4 + 1 + 11 + 3 * 9 + 9);
    EXPECT_TRUE(reports().empty());
}

TEST_F(QulexTest, KernelCases)
{
    // The numbers can be checked by hand. Deviators 2, -1, -1 give a von Mises stress of sqrt(1.5
    // * (4 + 1 + 1)) = 3 and a maximum shear of (2 - -1) / 2 = 1.5. The surface results fit 2/2
    // plus and minus 6 * 1 / 2², that is 2.5 and -0.5.
    const struct {
        const char *what;
        void (*kernel)(float *, float **, int, int);
        std::vector<float> in;  // one value per input
        // Handed to the kernel as its last parameter; for the stress kernels it picks the quantity
        // to compute, and for the resultants the surface.
        int arg;
        double expect;
    } cases[] = {
        {"magnitude", f_qulex_magnitude, {3, 4, 0}, 0, 5},
        {"twoj doubles every square", f_qulex_twoj, {1, 1, 1, 1, 1, 1}, 0, std::sqrt(12.0)},
        {"total stress", f_qulex_brick_stress, {10, 4}, 0, 6},
        {"von Mises", f_qulex_brick_stress, {2, -1, -1, 0, 0, 0}, 3, 3},
        {"principal deviatoric 1", f_qulex_brick_stress, {2, -1, -1, 0, 0, 0}, 5, 2},
        {"principal deviatoric 3", f_qulex_brick_stress, {2, -1, -1, 0, 0, 0}, 7, -1},
        {"maximum shear", f_qulex_brick_stress, {2, -1, -1, 0, 0, 0}, 4, 1.5},
        {"at rest: shear", f_qulex_brick_stress, {0, 0, 0, 0, 0, 0, 5}, 4, 0},
        {"at rest: principal total", f_qulex_brick_stress, {0, 0, 0, 0, 0, 0, 5}, 8, 0},
        {"shell pressure", f_qulex_shell_stress, {-3, -3, -3, 0, 0, 0}, 0, 3},
        {"shell hydrostatic von Mises", f_qulex_shell_stress, {-3, -3, -3, 0, 0, 0}, 1, 0},
        {"upper surface", f_qulex_shell_resultant, {1, 2, 2}, 0, 2.5},
        {"lower surface", f_qulex_shell_resultant, {1, 2, 2}, 1, -0.5},
    };
    for (const auto &c : cases) {
        std::vector<std::vector<float>> inputs;
        std::vector<float *> ptrs;
        for (float v : c.in)
            inputs.push_back(std::vector<float>(4, v));
        for (auto &v : inputs)
            ptrs.push_back(v.data());
        // No case expects -99, so a position the kernel skips shows up as a failure.
        std::vector<float> out(4, -99.0f);
        c.kernel(out.data(), ptrs.data(), 4, c.arg);
        // Every position has its value (the surface stresses included).
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(out[i], c.expect, 1e-5) << c.what << " [" << i << "]";
    }
    // Seven inputs are the most any case above passes: six stresses and the pressure. The
    // selectors below name no quantity, and such a call must leave the output as it was.
    float x = 1, *in[7] = {&x, &x, &x, &x, &x, &x, &x}, out = -99;
    f_qulex_brick_stress(&out, in, 1, 11);
    f_qulex_shell_stress(&out, in, 1, 9);
    f_qulex_shell_resultant(&out, in, 1, 9);
    EXPECT_EQ(out, -99.0f);
}

TEST_F(QulexTest, VirtualDirectories)
{
    Stored s;
    // Only node 0 is set, to 3, 4 and 0, which makes its magnitude exactly 5.
    s.values["acc_x"] = {3, 0, 0, 0, 0, 0, 0, 0};
    s.values["acc_y"] = {4, 0, 0, 0, 0, 0, 0, 0};
    s.values["acc_z"] = std::vector<float>(NODES, 0.0f);
    s.values["mid_strain_xx"] = std::vector<float>(ZONES, 0.5f);
    s.values["sigtmts"] = std::vector<float>(ZONES, 1.0f);
    s.values["extra"] = std::vector<float>(ZONES, 2.0f);
    ASSERT_TRUE(open_qulex(s));
    DBtoc *toc = DBGetToc(f);
    ASSERT_NE(toc, nullptr);
    // The file itself holds one mesh called "mesh"; these names come from the filter and do not
    // depend on what is stored.
    EXPECT_EQ(names_of(toc->ucdmesh_names, toc->nucdmesh),
              (Strings{"beam_mesh", "hex_mesh", "hs_mesh", "mesh1", "shell_mesh"}));
    EXPECT_EQ(names_of(toc->mat_names, toc->nmat), Strings{"mat1"});
    EXPECT_EQ(names_of(toc->dir_names, toc->ndir), (Strings{"brick", "node", "other", "shell"}));
    // The derived name follows the stored ones, and it is listed here with all three of its
    // components present.
    EXPECT_EQ(listing("/node"), (Strings{"acc_x", "acc_y", "acc_z", "acc_magnitude"}));
    EXPECT_EQ(read("acc_magnitude")[0], 5.0f);
    EXPECT_EQ(listing("/shell/middle"), Strings{"strain_xx"});
    DBucdvar *v = DBGetUcdvar(f, "strain_xx");
    ASSERT_NE(v, nullptr);
    // The variable carries the name it was asked for, not the stored mid_strain_xx.
    EXPECT_STREQ(v->name, "strain_xx");
    EXPECT_EQ(static_cast<float *>(v->vals[0])[0], 0.5f);
    DBFreeUcdvar(v);
    // No low_ variable was stored, so the directory exists but lists nothing.
    EXPECT_EQ(listing("/shell/lower"), Strings{});
    // The listed name is spelled differently from the stored "sigtmts"; both spellings are exact
    // and must not be made alike.
    EXPECT_EQ(listing("/brick/hydro"), Strings{"sigmts"});
    // mid_strain_xx is shown in /shell/middle under a name of its own.
    EXPECT_EQ(listing("/other"), Strings{"extra"});
    char mesh[DB_PATH_MAX] = "";
    ASSERT_EQ(DBSetDir(f, "/node"), 0);
    EXPECT_EQ(DBInqMeshtype(f, "acc_magnitude"), DB_UCDVAR);
    // A derived variable reports the stored mesh of the file, not one of the names listed at the
    // root.
    ASSERT_EQ(DBInqMeshname(f, "acc_magnitude", mesh), 0);
    EXPECT_STREQ(mesh, "mesh");
    reports().clear();
    EXPECT_EQ(DBGetUcdvar(f, "vel_x"), nullptr);
    EXPECT_EQ(reports(), Strings{"f_qulex_GetUcdvar: Object not found: vel_x"});
}

TEST_F(QulexTest, DirectoryChanges)
{
    ASSERT_TRUE(open_qulex(Stored()));
    // Each relative path starts where the last successful step ended, so the order matters: ".."
    // leads from /shell/upper to 3, and "../brick/stress" from there to 5. "node" fails because it
    // is looked for under /shell.
    const struct {
        const char *path;
        int dirid;  // -1: fails
    } steps[] = {
        {"/shell/upper", 8}, {"..", 3}, {"../brick/stress", 5}, {"/brick/upper", -1},
        {"/", 0}, {"other", 10}, {"/shell/other", 9}, {"./..", 3}, {"node", -1},
        {"/brick/hydro/..", 2}, {"/nowhere", -1},
    };
    int dirid = 0;
    for (const auto &s : steps) {
        reports().clear();
        int rc = DBSetDir(f, s.path);
        if (s.dirid < 0) {
            EXPECT_EQ(rc, -1) << s.path;
            EXPECT_EQ(reports(), Strings{std::string("f_qulex_SetDir: Not a directory: ") + s.path});
        } else {
            EXPECT_EQ(rc, 0) << s.path;
            dirid = s.dirid;
        }
        // After a failed step dirid still holds the earlier value, so a refused change must leave
        // the directory alone.
        EXPECT_EQ(f->dirid, dirid) << s.path;
    }
    char buf[DB_PATH_MAX];
    for (int id : {5, 10, 9}) {
        ASSERT_NE(DBGetToc(f), nullptr);
        ASSERT_EQ(f->ops.set_dir_id, nullptr);  // the HXF driver has none: nor has the filter
        // The id is set directly, with no DBSetDir in between, so DBGetDir has to work out the
        // path from dirid alone.
        f->dirid = id;
        ASSERT_EQ(DBGetDir(f, buf), 0);
        EXPECT_STREQ(buf, dir_paths[id]);
    }
    f->dirid = 0;
    reports().clear();
    // Lies outside the eleven known directories. The id is put back to the root afterwards, before
    // TearDown closes the file.
    f->dirid = 42;
    EXPECT_EQ(DBGetDir(f, buf), -1);
    EXPECT_EQ(reports(), Strings{"f_qulex_GetDir: Not a directory: internal directory error"});
    f->dirid = 0;
}

TEST_F(QulexTest, DescribeUninstallAndInstallAgain)
{
    ASSERT_TRUE(open_qulex(Stored(), "qulex"));
    CaptureStdout();
    DBFilters(f, stdout);
    fflush(stdout);
    std::string text = GetCapturedStdout();
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "qulex [QULEX filter]\n");
    // A second install on the same file is refused and changes nothing.
    reports().clear();
    // Compared byte for byte afterwards, so that even a single operation replaced by the refused
    // install would be noticed.
    DBfileOps before = f->ops;
    EXPECT_EQ(f_qulex_open(f, "qulex"), -1);
    EXPECT_EQ(reports(), Strings{"f_qulex_open: Not implemented: filter `qulex' inserted into "
                                 "database `" + path("run1") + "' more than once"});
    EXPECT_EQ(memcmp(&before, &f->ops, sizeof before), 0);

    // Once the filter is gone the driver's own operations answer again, which the raw listing
    // below shows: no directories, but plain variables.
    ASSERT_EQ(DBUninstall(f), 0);
    EXPECT_EQ(f->ops.uninstall, nullptr);
    DBtoc *toc = DBGetToc(f);
    ASSERT_NE(toc, nullptr);
    EXPECT_EQ(toc->ndir, 0);  // the HXF driver's own listing
    EXPECT_GT(toc->nvar, 0);
    // Without a name the filter describes itself as QULEX-FILTER; the name given at the first
    // install is not remembered.
    ASSERT_EQ(f_qulex_open(f, nullptr), 0);
    CaptureStdout();
    DBFilters(f, stdout);
    fflush(stdout);
    text = GetCapturedStdout();
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "QULEX-FILTER [QULEX filter]\n");
    EXPECT_GT(text.size(), std::string("QULEX-FILTER [QULEX filter]\n").size());
}

TEST_F(QulexTest, InputsOfTheWrongKind)
{
    Stored s;
    for (const char *c : {"vel_x", "vel_y", "vel_z"})
        s.values[c] = std::vector<float>(NODES, 1.0f);
    // One integer input among three is enough to refuse the magnitude; the message names the value
    // array, `vel_y_data', and its type 16.
    s.ints = {"vel_y"};
    for (const char *c : {"acc_x", "acc_y", "acc_z"})
        s.values[c] = std::vector<float>(NODES, 1.0f);
    s.values["acc_z"].push_back(1.0f);  // nine values against eight
    ASSERT_TRUE(open_qulex(s));
    ASSERT_EQ(DBSetDir(f, "/node"), 0);
    reports().clear();
    EXPECT_EQ(DBGetUcdvar(f, "vel_magnitude"), nullptr);
    EXPECT_EQ(reports(), Strings{"f_qulex_GetUcdvar: Internal error: expecting a DB_FLOAT (19) or "
                                 "DB_DOUBLE (20) type for `vel_y_data' (got 16)"});
    // Cleared between the two requests, since each comparison expects exactly one report.
    reports().clear();
    EXPECT_EQ(DBGetUcdvar(f, "acc_magnitude"), nullptr);
    EXPECT_EQ(reports(), Strings{"f_qulex_GetUcdvar: Internal error: mismatched variable sizes"});
}

TEST_F(QulexTest, ComputedVariablesTakeIdsCycleAndTime)
{
    Stored s;
    for (const char *c : {"vel_x", "vel_y", "vel_z"})
        s.values[c] = std::vector<float>(NODES, 2.0f);
    ASSERT_TRUE(open_qulex(s));
    ASSERT_EQ(DBSetDir(f, "/node"), 0);
    // Both results are held together so that their ids can be compared; each is a separate object
    // and is freed on its own.
    DBucdvar *a = DBGetUcdvar(f, "vel_magnitude");
    DBucdvar *b = DBGetUcdvar(f, "vel_magnitude");
    ASSERT_TRUE(a && b);
    // Every computed variable uses up two ids, its own and one for its mesh: if a has n, its mesh
    // has n + 1 and b starts at n + 2.
    EXPECT_EQ(b->id, a->id + 2);
    EXPECT_EQ(a->meshid, a->id + 1);
    EXPECT_EQ(a->cycle, 12);
    // The exact comparison holds only if the value never passes through a float, which would turn
    // 0.1 into about 0.1000000015.
    EXPECT_EQ(a->dtime, 0.1);  // read as the double it is
    // The file stores "dtime" but no "time", so the single-precision time has to come from the
    // double.
    EXPECT_FLOAT_EQ(a->time, 0.1f);
    EXPECT_EQ(a->centering, DB_NODECENT);
    EXPECT_EQ(a->datatype, DB_FLOAT);
    DBFreeUcdvar(a);
    DBFreeUcdvar(b);
}

}  // namespace
