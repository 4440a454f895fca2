// Orthogonal slices (oslice) of a curvilinear block and of the same grid
// as a ucd block of hexahedra (and of a rectilinear block on its axes),
// placed at the origin and four million units
// from it, through korvexx: the picks of a lattice over the slice and the
// line-outs of a table of lines across it are the same at both places.
// The grid leans, so that the plane cuts its zones' edges between their
// nodes, where floats of coordinates four million units out would move the
// cut points by up to an eighth of a unit.  Picks and lines are typed in
// world coordinates at both places, and reported in them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "tests/engine/engine_test_util.h"

namespace oslice_far {

constexpr int N = 8;   // nodes along each axis
const double OFFSETS[] = {0, 4e6};

// Uneven spacings, all multiples of a quarter, as is the lean: the grid is
// stored exactly at four million, where a float steps by a quarter.
double node(int i) { return 1.25 * i + 0.25 * (i % 3); }

// Node (i, j, k) from the grid's corner: x and y lean with k.
void place(int i, int j, int k, double *p)
{
    p[0] = node(i) + 0.25 * k + 0.25 * (j % 2);
    p[1] = node(j) - 0.25 * k;
    p[2] = node(k) + 0.25 * (i % 2);
}

// The leaning grid as a curvilinear block and as a ucd block; a
// rectilinear block on the grid's axes (it cannot lean) stays rectilinear
// on the slice and takes the same coordinates from the plane's origin.
enum class Block { CURVILINEAR, UCD, RECTILINEAR };
struct Case {
    const char *name;
    Block block;
};
const Case CASES[] = {{"curvilinear", Block::CURVILINEAR}, {"ucd", Block::UCD}, {"rectilinear", Block::RECTILINEAR}};

// The zone variable zv names the zone (i + 10 j + 100 k); the node
// variable nv is x + 2 y + 3 z from the grid's corner.
void write_grid(const std::string &path, Block block, double offset)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "leaning grid", DB_HXF);
    ASSERT_NE(f, nullptr);
    std::vector<float> x, y, z, nv, zv;
    for (int k = 0; k < N; k++)
        for (int j = 0; j < N; j++)
            for (int i = 0; i < N; i++) {
                double p[3];
                place(i, j, k, p);
                x.push_back(static_cast<float>(offset + p[0]));
                y.push_back(static_cast<float>(offset + p[1]));
                z.push_back(static_cast<float>(offset + p[2]));
                nv.push_back(static_cast<float>(p[0] + 2 * p[1] + 3 * p[2]));
            }
    for (int k = 0; k + 1 < N; k++)
        for (int j = 0; j + 1 < N; j++)
            for (int i = 0; i + 1 < N; i++) zv.push_back(static_cast<float>(i + 10 * j + 100 * k));
    const void *coords[3] = {x.data(), y.data(), z.data()};
    if (block == Block::RECTILINEAR) {
        std::vector<float> axis(N);
        for (int i = 0; i < N; i++) axis[i] = static_cast<float>(offset + node(i));
        for (int k = 0, n = 0; k < N; k++)
            for (int j = 0; j < N; j++)
                for (int i = 0; i < N; i++, n++) nv[n] = static_cast<float>(node(i) + 2 * node(j) + 3 * node(k));
        const void *axes[3] = {axis.data(), axis.data(), axis.data()};
        const int dims[3] = {N, N, N}, zdims[3] = {N - 1, N - 1, N - 1};
        ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, axes, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
        ASSERT_EQ(DBPutQuadvar1(f, "nv", "mesh", nv.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
        ASSERT_EQ(DBPutQuadvar1(f, "zv", "mesh", zv.data(), zdims, 3, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
    } else if (block == Block::CURVILINEAR) {
        const int dims[3] = {N, N, N}, zdims[3] = {N - 1, N - 1, N - 1};
        ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 3, DB_FLOAT, DB_NONCOLLINEAR, nullptr), 0);
        ASSERT_EQ(DBPutQuadvar1(f, "nv", "mesh", nv.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
        ASSERT_EQ(DBPutQuadvar1(f, "zv", "mesh", zv.data(), zdims, 3, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
    } else {
        std::vector<int> nodelist;
        for (int k = 0; k + 1 < N; k++)
            for (int j = 0; j + 1 < N; j++)
                for (int i = 0; i + 1 < N; i++)
                    for (int layer = 0; layer < 2; layer++) {
                        const int o = N * N * (k + layer);
                        for (int c : {i + N * j, i + 1 + N * j, i + 1 + N * (j + 1), i + N * (j + 1)})
                            nodelist.push_back(o + c);
                    }
        const int nzones = static_cast<int>(zv.size()), nnodes = static_cast<int>(nv.size());
        const int type = DB_ZONETYPE_HEX, size = 8;
        ASSERT_EQ(DBPutZonelist2(f, "zl", nzones, 3, nodelist.data(), static_cast<int>(nodelist.size()), 0, 0, 0,
                                 &type, &size, &nzones, 1, nullptr),
                  0);
        ASSERT_EQ(DBPutUcdmesh(f, "mesh", 3, nullptr, coords, nnodes, nzones, "zl", nullptr, DB_FLOAT, nullptr), 0);
        ASSERT_EQ(DBPutUcdvar1(f, "nv", "mesh", nv.data(), nnodes, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
        ASSERT_EQ(DBPutUcdvar1(f, "zv", "mesh", zv.data(), nzones, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
    }
    ASSERT_EQ(DBClose(f), 0);
}

// Planes by percentages of the extents: across z (the lean moves the cut
// points along x and y) and across x (it cuts edges of every direction).
const char *const PLANES[] = {"pz=47", "px=38"};

// Lines across the plane, along its two axes from the grid's corner: (a1, b1)
// to (a2, b2).
const double LINES[][4] = {
    {0.3, 0.45, 9.6, 8.9}, {-0.5, 4.13, 11, 4.13}, {5.07, -0.5, 5.07, 11}, {9.7, 0.2, 0.6, 9.3},
    {1.1, 2.3, 7.9, 3.1},  {2.2, 8.8, 8.4, 1.7},   {0.7, 6.6, 10.2, 6.9},  {3.3, 0.1, 3.9, 10.4},
};

// One run's picks, each report with the numbers of its points taken out,
// and the points of the curve of each line.
struct Seen {
    std::vector<std::string> reports;
    std::vector<std::vector<double>> points;   // of each report, from the offset
    std::vector<std::vector<double>> curves;   // x, y, x, y, ... of each line
};

Seen look(const std::string &dir, Block block, double offset, const char *plane)
{
    write_grid(dir + "/grid.brek", block, offset);
    std::string script = "open grid.brek\ndefvar s oslice(zv, " + std::string(plane) + ")\ndefvar t oslice(nv, " +
                         plane + ")\npc var=s\nplot pc\npick var=zv\n";
    char line[256];
    for (int b = 0; b < 13; b++)
        for (int a = 0; a < 13; a++) {
            std::snprintf(line, sizeof line, "pickpt 1 %.4f %.4f\n", offset - 0.3 + 0.9013 * a,
                          offset - 0.4 + 0.8877 * b);
            script += line;
        }
    for (const char *var : {"s", "t"}) {
        script += "dist var=" + std::string(var) + " outwin=0 repline=on\n";
        for (const auto &l : LINES) {
            std::snprintf(line, sizeof line, "distline 1 %.4f %.4f %.4f %.4f\ndisp A -1 100\n", offset + l[0],
                          offset + l[1], offset + l[2], offset + l[3]);
            script += line;
        }
    }
    const kvxtest::RunResult r = kvxtest::run_headless(dir, script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << offset;
    Seen seen;
    // Each report or curve follows the prompt of its command.
    static const std::regex prompt("[0-9]+-> ");
    static const std::regex at("at \\(([^,]+),([^,]+),([^)]+)\\)|\\(([^,]+), ([^,]+), ([^)]+)\\) is not");
    std::sregex_token_iterator it(r.out.begin(), r.out.end(), prompt, -1), end;
    for (; it != end; ++it) {
        std::string text = *it;
        if (text.find("from grid.brek") != std::string::npos || text.find("is not in a zone") != std::string::npos) {
            std::smatch m;
            std::vector<double> p;
            if (std::regex_search(text, m, at)) {
                for (int c = 1; c <= 6; c++)
                    if (m[c].matched) p.push_back(std::stod(m[c]) - offset);
                text = m.prefix().str() + "#" + m.suffix().str();
            }
            seen.reports.push_back(text);
            seen.points.push_back(p);
        } else if (text.rfind("Display curve A", 0) == 0) {
            std::istringstream in(text.substr(text.find('\n') + 1));
            std::vector<double> xy;
            for (double v; in >> v;) xy.push_back(v);
            seen.curves.push_back(xy);
        }
    }
    return seen;
}

class OsliceFar : public ::testing::TestWithParam<Case> {};

TEST_P(OsliceFar, PicksAndLineOutsAreThoseAtTheOrigin)
{
    int found = 0, samples = 0;
    for (const char *plane : PLANES) {
        SCOPED_TRACE(plane);
        std::vector<Seen> at;
        for (double offset : OFFSETS) {
            kvxtest::TempDir dir;
            at.push_back(look(dir.path(), GetParam().block, offset, plane));
            ASSERT_EQ(at.back().reports.size(), 169u) << offset;
            ASSERT_EQ(at.back().curves.size(), 2 * sizeof LINES / sizeof LINES[0]) << offset;
        }
        const Seen &base = at[0], &far = at[1];
        for (size_t n = 0; n < base.reports.size(); n++) {
            EXPECT_EQ(far.reports[n], base.reports[n]) << "pick " << n;
            ASSERT_EQ(far.points[n].size(), base.points[n].size()) << "pick " << n;
            for (size_t c = 0; c < base.points[n].size(); c++)
                EXPECT_NEAR(far.points[n][c], base.points[n][c], 1e-3) << "pick " << n;
            found += base.reports[n].find("from grid.brek") != std::string::npos;
        }
        for (size_t n = 0; n < base.curves.size(); n++) {
            ASSERT_EQ(far.curves[n].size(), base.curves[n].size()) << "line " << n;
            for (size_t k = 0; k < base.curves[n].size(); k++)
                EXPECT_NEAR(far.curves[n][k], base.curves[n][k], 2e-4 * std::max(1.0, std::fabs(base.curves[n][k])))
                    << "line " << n << " value " << k;
            samples += static_cast<int>(base.curves[n].size() / 2);
        }
    }
    // Most of the lattice falls on the slice, and the lines cross many zones.
    EXPECT_GT(found, 169);
    EXPECT_GT(samples, 200);
}

INSTANTIATE_TEST_SUITE_P(Blocks, OsliceFar, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

}  // namespace oslice_far
