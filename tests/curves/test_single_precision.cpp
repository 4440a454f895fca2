// What single precision does to data far from 0 for its zone size, through
// korvexx: a mesh whose double coordinates the floats move by more than a
// thousandth of a zone is named once, with how far out it lies; points
// typed into pickpt and distline are taken as typed, so a pick or a line
// between two floats is found where it lies; and line-out print-outs read
// back at every scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "tests/engine/engine_test_util.h"

namespace single_precision {

// A 2-D rectilinear block of n x n nodes from (x0, x0) by d, its
// coordinates stored as doubles or as floats; the zone variable zv names
// the zone (i + 100 j), the node variable nv is the node's i.
void write_grid(const std::string &path, double x0, double d, int n, bool doubles)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "grid", DB_HXF);
    ASSERT_NE(f, nullptr);
    std::vector<double> axis(static_cast<size_t>(n));
    std::vector<float> axis_f(axis.size()), zv, nv;
    for (int i = 0; i < n; i++) axis[i] = x0 + d * i, axis_f[i] = static_cast<float>(axis[i]);
    for (int j = 0; j + 1 < n; j++)
        for (int i = 0; i + 1 < n; i++) zv.push_back(static_cast<float>(i + 100 * j));
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) nv.push_back(static_cast<float>(i));
    const int dims[2] = {n, n}, zdims[2] = {n - 1, n - 1};
    const void *coords_d[2] = {axis.data(), axis.data()}, *coords_f[2] = {axis_f.data(), axis_f.data()};
    ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, doubles ? coords_d : coords_f, dims, 2,
                            doubles ? DB_DOUBLE : DB_FLOAT, DB_COLLINEAR, nullptr),
              0);
    ASSERT_EQ(DBPutQuadvar1(f, "zv", "mesh", zv.data(), zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "nv", "mesh", nv.data(), dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    ASSERT_EQ(DBClose(f), 0);
}

std::string num(double v)
{
    char t[64];
    std::snprintf(t, sizeof t, "%.17g", v);
    return t;
}

int count(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// ---------------------------------------------------------------- warning

struct WarnCase {
    const char *name;
    double x0, d;
    bool doubles;
    const char *said;   // the part of the warning that tells how far out; none: no warning
};

// A file's mesh read by two plots and a pick, then a second file with the
// same mesh name: each is named once.
TEST(SinglePrecision, AMeshMovedByTheFloatsIsNamedOnce)
{
    const WarnCase cases[] = {
        // Floats step by 4.8e-7 at 4: nodes move by up to a quarter zone.
        {"micrometre cells at 4 m", 4, 1e-6, true, "lies 4e+06 of its smallest zone edges from 0"},
        {"nanometre cells at -4 mm", -4e-3, 1e-9, true, "lies 4e+06 of its smallest zone edges from 0"},
        // Every node a float: nothing moves.
        {"unit zones at 4e6", 4e6, 1, true, nullptr},
        // Tenths move by a float step, far below a thousandth of a zone.
        {"tenths at 0", 0, 0.1, true, nullptr},
        // The file's own floats: nothing is narrowed here.
        {"micrometre cells at 4 m stored as floats", 4, 1e-6, false, nullptr},
    };
    for (const WarnCase &c : cases) {
        SCOPED_TRACE(c.name);
        kvxtest::TempDir dir;
        write_grid(dir.file("a.brek"), c.x0, c.d, 9, c.doubles);
        write_grid(dir.file("b.brek"), c.x0, c.d, 9, c.doubles);
        const std::string at = num(c.x0 + 2.5 * c.d);
        const kvxtest::RunResult r = kvxtest::run_headless(
            dir.path(), "open a.brek\npc var=zv\nplot pc\nmesh\nplot mesh\npick var=zv\npickpt 1 " + at + " " + at +
                            "\nopen b.brek\nplot pc\n");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string a = "Korvex Warning: Mesh mesh of a.brek ", b = "Korvex Warning: Mesh mesh of b.brek ";
        EXPECT_EQ(count(r.err, a), c.said ? 1 : 0) << r.err;
        EXPECT_EQ(count(r.err, b), c.said ? 1 : 0) << r.err;
        EXPECT_EQ(count(r.err, "Korvex Warning:"), c.said ? 2 : 0) << r.err;
        if (c.said) {
            EXPECT_NE(r.err.find(a + c.said), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("Recentre the data nearer 0"), std::string::npos) << r.err;
        }
    }
}

// A mesh a billion of its zones from 0: the floats collapse its zones, and
// the engine says so, and how many, before it says the window has no area.
TEST(SinglePrecision, ZonesTheFloatsCollapseAreNamed)
{
    kvxtest::TempDir dir;
    write_grid(dir.file("a.brek"), 1e9, 1, 9, true);
    const kvxtest::RunResult r = kvxtest::run_headless(dir.path(), "open a.brek\npc var=zv\nplot pc\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Korvex Warning: Mesh mesh of a.brek lies too far from 0 for its zone size"),
              std::string::npos)
        << r.err;
    // Measured on the file's unit zones: the floats, a step of 64 apart
    // there, move the nodes by up to 8 and leave no zone an area.
    EXPECT_NE(r.err.find("its coordinates move by up to 8 of such an edge, and all 64 of its zones are left with no "
                         "area."),
              std::string::npos)
        << r.err;
}

// A mesh of nx x ny (x nz) nodes at x0 + dx i, x0 + dy j (x0 + dz k), its
// coordinates stored as doubles: rectilinear, curvilinear, or unstructured
// (quadrilaterals, hexahedra in 3-D).
enum class Kind { rect, curv, ucd };

void write_mesh(const std::string &path, Kind kind, double x0, const double *d, const int *n, int ndims)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "mesh", DB_HXF);
    ASSERT_NE(f, nullptr);
    const int nz = ndims == 3 ? n[2] : 1;
    std::vector<double> axis[3], node[3];
    for (int a = 0; a < ndims; a++)
        for (int i = 0; i < n[a]; i++) axis[a].push_back(x0 + d[a] * i);
    for (int k = 0; k < nz; k++)
        for (int j = 0; j < n[1]; j++)
            for (int i = 0; i < n[0]; i++) {
                const int at[3] = {i, j, k};
                for (int a = 0; a < ndims; a++) node[a].push_back(axis[a][at[a]]);
            }
    const void *coords[3] = {axis[0].data(), axis[1].data(), axis[2].data()};
    const void *nodes[3] = {node[0].data(), node[1].data(), node[2].data()};
    if (kind != Kind::ucd) {
        ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, kind == Kind::rect ? coords : nodes, n, ndims, DB_DOUBLE,
                                kind == Kind::rect ? DB_COLLINEAR : DB_NONCOLLINEAR, nullptr),
                  0);
    } else {
        auto at = [&](int i, int j, int k) { return i + n[0] * (j + n[1] * k); };
        std::vector<int> list;
        int zones = 0;
        for (int k = 0; k + 1 < std::max(nz, 2); k++)
            for (int j = 0; j + 1 < n[1]; j++)
                for (int i = 0; i + 1 < n[0]; i++, zones++) {
                    list.insert(list.end(), {at(i, j, k), at(i + 1, j, k), at(i + 1, j + 1, k), at(i, j + 1, k)});
                    if (ndims == 3)
                        list.insert(list.end(),
                                    {at(i, j, k + 1), at(i + 1, j, k + 1), at(i + 1, j + 1, k + 1), at(i, j + 1, k + 1)});
                }
        int type[1] = {ndims == 3 ? DB_ZONETYPE_HEX : DB_ZONETYPE_QUAD}, size[1] = {ndims == 3 ? 8 : 4},
            count[1] = {zones};
        ASSERT_EQ(DBPutZonelist2(f, "zl", zones, ndims, list.data(), static_cast<int>(list.size()), 0, 0, 0, type, size,
                                 count, 1, nullptr),
                  0);
        ASSERT_EQ(DBPutUcdmesh(f, "mesh", ndims, nullptr, nodes, n[0] * n[1] * nz, zones, "zl", nullptr, DB_DOUBLE,
                               nullptr),
                  0);
    }
    ASSERT_EQ(DBClose(f), 0);
}

// The word is measured on the file's own coordinates: a 0.1 x 0.05 mesh at
// four million, where a float steps by a quarter, moves its nodes by up to
// 0.1, two of its smallest zone edges (not 0.4 of the quarter left between
// the nodes the floats kept apart), and 46 of its 50 zones keep no area
// (4 of 10 columns and 1 of 5 rows keep a width): so said of each kind of
// mesh, and of its hexahedra in 3-D.
TEST(SinglePrecision, TheWordIsMeasuredOnTheFileAndCountsTheZonesLeftWithNoArea)
{
    const double d[3] = {0.1, 0.05, 1};
    const int n[3] = {11, 6, 2};
    const struct {
        const char *name;
        Kind kind;
        int ndims;
        const char *said;
    } cases[] = {
        {"rectilinear", Kind::rect, 2, "and 46 of its 50 zones are left with no area."},
        {"curvilinear", Kind::curv, 2, "and 46 of its 50 zones are left with no area."},
        {"unstructured", Kind::ucd, 2, "and 46 of its 50 zones are left with no area."},
        {"hexahedra", Kind::ucd, 3, "and 46 of its 50 zones are left with no volume."},
        {"rectilinear 3-D", Kind::rect, 3, "and 46 of its 50 zones are left with no volume."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        kvxtest::TempDir dir;
        write_mesh(dir.file("a.brek"), c.kind, 4e6, d, n, c.ndims);
        const kvxtest::RunResult r = kvxtest::run_headless(dir.path(), "open a.brek\nmesh var=mesh\nplot mesh\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(count(r.err, "Korvex Warning:"), 1) << r.err;
        EXPECT_NE(r.err.find("Korvex Warning: Mesh mesh of a.brek lies 8e+07 of its smallest zone edges from 0: kept "
                             "in single precision, as meshes are, its coordinates move by up to 2 of such an edge, " +
                             std::string(c.said) + "  Recentre the data nearer 0 to keep its digits."),
                  std::string::npos)
            << r.err;
    }
}

// ----------------------------------------------------------- typed points

// Where a block lies and how large its zones are: each float-exact, and
// the typed point 1.2 zones in lies between two floats, nearer the node
// at 1 zone, so that a float of it would find the zone before.
struct Place {
    const char *name;
    double x0, d;
};
const Place PLACES[] = {
    {"quarter zones at 4e6", 4e6, 0.25},        // a float steps by a quarter there
    {"quarter zones at -4e6", -4e6, 0.25},
    {"1/1024 zones at 4096", 4096, 1.0 / 1024},  // half a zone per float step
    {"2^-30 zones at 0", 0, std::ldexp(1.0, -30)},
};

void PrintTo(const Place &p, std::ostream *os) { *os << p.name; }

class TypedPoints : public ::testing::TestWithParam<Place> {};

// pickpt at 1.2 zones in finds zone (1, 1) and reports the point typed;
// distline from 1.2 to 5.2 zones along the middle of row 3 crosses the
// nodes 2 to 5 at 0.8, 1.8, 2.8 and 3.8 zones from its start, where the
// node variable is 2 to 5, and disp prints those distances so that they
// read back.
TEST_P(TypedPoints, PicksAndLinesAreTakenAsTyped)
{
    const Place &p = GetParam();
    kvxtest::TempDir dir;
    write_grid(dir.file("g.brek"), p.x0, p.d, 9, false);
    const double at = p.x0 + 1.2 * p.d, row = p.x0 + 3.5 * p.d;
    const std::string script = "open g.brek\npc var=zv\nplot pc\npick var=zv\npickpt 1 " + num(at) + " " + num(at) +
                               "\ndist var=nv outwin=0\ndistline 1 " + num(at) + " " + num(row) + " " +
                               num(p.x0 + 5.2 * p.d) + " " + num(row) + "\ndisp A -1 1e9\n";
    const kvxtest::RunResult r = kvxtest::run_headless(dir.path(), script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    static const std::regex report(R"(A: zv from g\.brek at \(([^,]+),([^)]+)\) \(1,1\) = 101)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, report)) << r.out;
    for (int k = 1; k <= 2; k++)
        EXPECT_EQ(static_cast<float>(std::stod(m[k])), static_cast<float>(at)) << m[0];

    const size_t shown = r.out.find("Display curve A ");
    ASSERT_NE(shown, std::string::npos) << r.out;
    std::istringstream in(r.out.substr(r.out.find('\n', shown) + 1));
    std::vector<double> s, v;
    for (std::string line; std::getline(in, line) && line.find_first_not_of(' ') != std::string::npos;) {
        std::istringstream xy(line);
        double a, b;
        ASSERT_TRUE(xy >> a >> b) << line;
        s.push_back(a / p.d), v.push_back(b);
    }
    ASSERT_GE(s.size(), 4u) << r.out;
    // Every crossing of a node, at its distance and value; the line starts
    // at 1.2 and ends at 5.2.
    for (int node = 2; node <= 5; node++) {
        bool seen = false;
        for (size_t k = 0; k < s.size(); k++)
            seen = seen || (std::fabs(s[k] - (node - 1.2)) < 1e-6 && std::fabs(v[k] - node) < 1e-5);
        EXPECT_TRUE(seen) << "node " << node << " in\n" << r.out.substr(shown);
    }
    EXPECT_NEAR(v.front(), 1.2, 1e-5);
    EXPECT_NEAR(s.front(), 0, 1e-9);
    EXPECT_NEAR(s.back(), 4, 1e-5);
    EXPECT_NEAR(v.back(), 5.2, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Places, TypedPoints, ::testing::ValuesIn(PLACES),
                         [](const ::testing::TestParamInfo<Place> &i) {
                             std::string n = i.param.name;
                             for (char &c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace single_precision
