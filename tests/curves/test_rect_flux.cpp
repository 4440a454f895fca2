// Rectangle line-outs of the flux quantities on a small hydro file of
// constant fields, against their closed forms in cylindrical geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "engine_test_util.h"

namespace {

// hydro_mesh: x 0, 1, 2.5, 3 (axial), y 0.5, 1, 2 (radius); density 2,
// node velocities u 3 and v 4; every zone of material 1 (of 1 and 2).
constexpr double RHO = 2, U = 3, V = 4;
const float XS[4] = {0, 1, 2.5f, 3}, YS[3] = {0.5f, 1, 2};

// The hydro file's fields on its 4 x 3 hydro_mesh, already in f.
void put_hydro_fields(DBfile *f) {
    int dims[2] = {4, 3}, zdims[2] = {3, 2};
    std::vector<float> d(6, static_cast<float>(RHO)), u(12, static_cast<float>(U)), v(12, static_cast<float>(V));
    ASSERT_EQ(DBPutQuadvar1(f, "d", "hydro_mesh", d.data(), zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "u", "hydro_mesh", u.data(), dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "v", "hydro_mesh", v.data(), dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    const int matnos[2] = {1, 2};
    std::vector<int> matlist(6, 1);
    ASSERT_EQ(DBPutMaterial(f, "material", "hydro_mesh", 2, matnos, matlist.data(), zdims, 2, nullptr, nullptr,
                            nullptr, nullptr, 0, DB_FLOAT, nullptr),
              0);
}

void write_hydro(const std::string &path) {
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "flux", DB_HXF);
    ASSERT_NE(f, nullptr);
    const void *coords[2] = {XS, YS};
    int dims[2] = {4, 3};
    ASSERT_EQ(DBPutQuadmesh(f, "hydro_mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    put_hydro_fields(f);
    DBClose(f);
}

std::vector<std::vector<double>> read_curves(const std::string &path) {
    std::vector<std::vector<double>> curves;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# ", 0) == 0) {
            curves.emplace_back();
        } else if (!line.empty() && !curves.empty()) {
            double x, y;
            std::istringstream(line) >> x >> y;
            curves.back().push_back(y);
        }
    }
    return curves;
}

kvxtest::RunResult run(const kvxtest::TempDir &dir, const std::string &script) {
    return kvxtest::run_headless(dir.path(), script);
}

TEST(RectFlux, ElevenQuantitiesOfConstantFieldsHaveTheirClosedForms) {
    kvxtest::TempDir dir;
    write_hydro(dir.file("hydro.brek"));
    const char *names[] = {"mass", "masstuft", "summass", "mom", "summom", "uvel",
                           "avgu", "ke",       "sumke",   "sumtke", "radius"};
    std::string script = "open hydro.brek\nmaterials 1\n";
    for (const char *n : names) script += std::string("rect var=") + n + " outwin=1\nrectline 1 -1 0 4 3\n";
    script += "save out.txt A B C D E F G H I J K\n";
    kvxtest::RunResult r = run(dir, script);
    EXPECT_EQ(r.err, "");
    std::vector<std::vector<double>> got = read_curves(dir.file("out.txt"));
    ASSERT_EQ(got.size(), 11u);
    // Per column: M = rho pi dx (R1^2 - R0^2) over both rows.
    const double dx[3] = {1, 1.5, 0.5}, area = 4.0 - 0.25, speed2 = U * U + V * V;
    std::vector<std::vector<double>> want(11);
    double run_m = 0, run_p = 0, run_e = 0;
    for (int i = 0; i < 3; ++i) {
        double M = RHO * M_PI * dx[i] * area, E = M * speed2 / 2;
        run_m += M, run_p += M * U, run_e += E;
        const double column[11] = {M,     M / dx[i], run_m, M * U / dx[i], run_p, U,
                                   U,     E / dx[i], run_e, run_e,         std::sqrt(1.0 - 0.25)};
        for (int q = 0; q < 11; ++q) want[static_cast<size_t>(q)].push_back(column[q]);
    }
    for (int q = 0; q < 11; ++q) {
        ASSERT_EQ(got[static_cast<size_t>(q)].size(), 3u) << names[q];
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[static_cast<size_t>(q)][static_cast<size_t>(i)], want[static_cast<size_t>(q)][static_cast<size_t>(i)],
                        2e-5 * std::fabs(want[static_cast<size_t>(q)][static_cast<size_t>(i)]))
                << names[q] << " column " << i;
    }
}

TEST(RectFlux, NeedsOneMaterial) {
    kvxtest::TempDir dir;
    write_hydro(dir.file("hydro.brek"));
    kvxtest::RunResult r = run(dir, "open hydro.brek\nrect var=mass outwin=1\nrectline 1 0 0 3 2\n"
                                    "materials 1 2\nrectline 1 0 0 3 2\nlst\n");
    EXPECT_EQ(r.err, "Korvex Error: (RectLine) -- A single material must be selected.\n"
                     "Korvex Error: (RectLine) -- Error obtaining rectline data.\n"
                     "Korvex Error: (RectLine) -- A single material must be selected.\n"
                     "Korvex Error: (RectLine) -- Error obtaining rectline data.\n");
}

// hydro_mesh of 5 x 4 nodes with density and node velocities that vary
// from zone to zone and node to node, zones of materials 1 and 2, stored
// with each axis rising or falling (fx, fy).
void write_varied_hydro(const std::string &path, bool fx, bool fy) {
    const int nx = 5, ny = 4;
    const float xs[nx] = {0, 0.5f, 1.5f, 2, 3.5f}, ys[ny] = {0.25f, 1, 1.5f, 3};
    auto I = [&](int i) { return fx ? nx - 1 - i : i; };
    auto J = [&](int j) { return fy ? ny - 1 - j : j; };
    std::vector<float> X(nx), Y(ny), d, u, v;
    std::vector<int> matlist;
    for (int i = 0; i < nx; ++i) X[static_cast<size_t>(i)] = xs[I(i)];
    for (int j = 0; j < ny; ++j) Y[static_cast<size_t>(j)] = ys[J(j)];
    for (int j = 0; j < ny - 1; ++j)
        for (int i = 0; i < nx - 1; ++i) {
            const int ri = fx ? nx - 2 - i : i, rj = fy ? ny - 2 - j : j;   // the zone in rising order
            d.push_back(1.0f + ri + 0.5f * rj * rj);
            matlist.push_back((ri + rj) % 3 == 0 ? 2 : 1);
        }
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            u.push_back(1.0f + 0.3f * I(i) - 0.2f * J(j));
            v.push_back(0.5f * I(i) * J(j) - 1.0f);
        }
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "flux", DB_HXF);
    ASSERT_NE(f, nullptr);
    const void *coords[2] = {X.data(), Y.data()};
    int dims[2] = {nx, ny}, zdims[2] = {nx - 1, ny - 1};
    ASSERT_EQ(DBPutQuadmesh(f, "hydro_mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "d", "hydro_mesh", d.data(), zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "u", "hydro_mesh", u.data(), dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "v", "hydro_mesh", v.data(), dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    const int matnos[2] = {1, 2};
    ASSERT_EQ(DBPutMaterial(f, "material", "hydro_mesh", 2, matnos, matlist.data(), zdims, 2, nullptr, nullptr,
                            nullptr, nullptr, 0, DB_FLOAT, nullptr),
              0);
    DBClose(f);
}

// Axes stored high to low give the curves of the same file stored low to
// high: the same columns from low x to high, the same sums.
TEST(RectFlux, FallingAxesGiveTheCurvesOfRisingOnes) {
    const char *names[] = {"mass", "masstuft", "summass", "mom", "summom", "uvel",
                           "avgu", "ke",       "sumke",   "sumtke", "radius"};
    std::string script = "open hydro.brek\nmaterials 1\n";
    for (const char *n : names) script += std::string("rect var=") + n + " outwin=1\nrectline 1 0.2 0.5 3.2 2.7\n";
    script += "save out.txt A B C D E F G H I J K\n";
    std::vector<std::vector<std::vector<double>>> got;
    for (int order = 0; order < 4; ++order) {
        kvxtest::TempDir dir;
        write_varied_hydro(dir.file("hydro.brek"), order & 1, order & 2);
        kvxtest::RunResult r = run(dir, script);
        EXPECT_EQ(r.err, "") << order;
        got.push_back(read_curves(dir.file("out.txt")));
        ASSERT_EQ(got.back().size(), 11u) << order;
    }
    for (int order = 1; order < 4; ++order)
        for (int q = 0; q < 11; ++q) {
            ASSERT_EQ(got[static_cast<size_t>(order)][static_cast<size_t>(q)].size(), 4u) << names[q];
            EXPECT_EQ(got[static_cast<size_t>(order)][static_cast<size_t>(q)], got[0][static_cast<size_t>(q)])
                << names[q] << " order " << order;
        }
}

// A unit grid of 4 x 3 nodes stored rectilinear ("grid", node variable
// "nv" = i + 4 j, zone variable "zv") and as its curvilinear copy ("cgrid",
// "cnv", "czv"), and the hydro file's fields on a curvilinear hydro_mesh.
void write_curvilinear_copies(const std::string &path) {
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "curvilinear", DB_HXF);
    ASSERT_NE(f, nullptr);
    const float ax[4] = {0, 1, 2, 3}, ay[3] = {0, 1, 2};
    std::vector<float> cx, cy, nv, zv;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) {
            cx.push_back(ax[i]);
            cy.push_back(ay[j]);
            nv.push_back(static_cast<float>(i + 4 * j));
        }
    for (int z = 0; z < 6; ++z) zv.push_back(static_cast<float>(10 * z));
    int dims[2] = {4, 3}, zdims[2] = {3, 2};
    const void *axes[2] = {ax, ay}, *nodes[2] = {cx.data(), cy.data()};
    ASSERT_EQ(DBPutQuadmesh(f, "grid", nullptr, axes, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    ASSERT_EQ(DBPutQuadmesh(f, "cgrid", nullptr, nodes, dims, 2, DB_FLOAT, DB_NONCOLLINEAR, nullptr), 0);
    ASSERT_EQ(DBPutQuadmesh(f, "hydro_mesh", nullptr, nodes, dims, 2, DB_FLOAT, DB_NONCOLLINEAR, nullptr), 0);
    for (const char *mesh : {"grid", "cgrid"}) {
        const bool c = mesh[0] == 'c';
        ASSERT_EQ(DBPutQuadvar1(f, c ? "cnv" : "nv", mesh, nv.data(), dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT,
                                nullptr),
                  0);
        ASSERT_EQ(DBPutQuadvar1(f, c ? "czv" : "zv", mesh, zv.data(), zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT,
                                nullptr),
                  0);
    }
    put_hydro_fields(f);
    DBClose(f);
}

// The cells' columns and rows are a rectilinear mesh's axes: a curvilinear
// block, whose coordinates are one value per node, is refused (the values
// read as axes would sum other rows, or miss a rectangle inside the mesh),
// for sums and flux quantities alike; the engine goes on, and the same
// rectangle on the rectilinear twin sums its columns.
TEST(RectFlux, CurvilinearBlocksAreRefused) {
    kvxtest::TempDir dir;
    write_curvilinear_copies(dir.file("grid.brek"));
    kvxtest::RunResult r = run(dir, "open grid.brek\nrect var=cnv outwin=1\nrectline 1 0 0 3 2\n"
                                    "rect var=czv\nrectline 1 0.5 0.5 2.5 1.5\n"
                                    "materials 1\nrect var=mass\nrectline 1 0 0 3 2\n"
                                    "rect var=nv\nrectline 1 0 0 3 2\nrect var=zv\nrectline 1 0.5 0.5 2.5 1.5\n"
                                    "save out.txt A B\n");
    const std::string sum = "Korvex Error: (RectLine) -- Variable must be on a rectilinear mesh, not a curvilinear one.\n"
                            "Korvex Error: (RectLine) -- Error obtaining rectline data.\n";
    EXPECT_EQ(r.err, sum + sum +
                         "Korvex Error: (RectLine) -- hydro_mesh must be a rectilinear mesh, not a curvilinear one.\n"
                         "Korvex Error: (RectLine) -- Error obtaining rectline data.\n");
    const std::vector<std::vector<double>> got = read_curves(dir.file("out.txt"));
    ASSERT_EQ(got.size(), 2u) << r.out;
    // Node columns: 3 i + 12; zone columns: z and z + 3 of 10 z each.
    EXPECT_EQ(got[0], (std::vector<double>{12, 15, 18, 21}));
    EXPECT_EQ(got[1], (std::vector<double>{30, 50, 70}));
}

}  // namespace
