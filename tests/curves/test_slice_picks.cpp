// Picks on plane slices of one grid placed at 0, a million and four
// million units from the origin, through korvexx: the slice of each place
// is the same, and so is every pick of a lattice over it, on two planes,
// whether the slice was cut for the plot or its plot was deleted and drawn
// again from the value kept between plots.  Each pick names the zone that
// holds the point it reports, found here from the grid's own axes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "tests/engine/engine_test_util.h"

namespace slice_picks {

constexpr int N = 8;          // nodes along each axis
constexpr int LATTICE = 17;   // picks along each axis of the plane
constexpr double OFFSETS[] = {0, 1e6, 4e6};

// Uneven spacings, all multiples of a quarter: the grid is stored exactly
// at four million, where a float steps by a quarter.
double node(int i) { return 1.25 * i + 0.25 * (i % 3); }

// The zone value names the zone: i + 10 j + 100 k.
void write_grid(const std::string &path, double offset)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "slice picks", DB_HXF);
    ASSERT_NE(f, nullptr);
    std::vector<float> axis(N), zone;
    for (int i = 0; i < N; i++) axis[i] = static_cast<float>(offset + node(i));
    for (int k = 0; k < N - 1; k++)
        for (int j = 0; j < N - 1; j++)
            for (int i = 0; i < N - 1; i++) zone.push_back(static_cast<float>(i + 10 * j + 100 * k));
    const int dims[3] = {N, N, N}, zdims[3] = {N - 1, N - 1, N - 1};
    const void *coords[3] = {axis.data(), axis.data(), axis.data()};
    ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "zv", "mesh", zone.data(), zdims, 3, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
    DBClose(f);
}

struct Plane {
    double origin[3];   // from the grid's corner
    float normal[3];
};
const Plane PLANES[] = {
    {{4.25, 4.5, 4.75}, {1, 0.7f, 1}},
    {{3.5, 5.25, 4}, {0.3f, -0.8f, 0.52f}},
};

// One pick as reported: the point, the zone and its value; no zone for a
// point outside the slice.
struct Pick {
    bool found = false;
    double at[3] = {0, 0, 0};
    int zone[3] = {-1, -1, -1};
    double value = 0;
};

// The ways a window comes to show the slice: plotted once, or plotted,
// deleted (which empties the window) and plotted again from the value kept
// between plots.
const char *const ROUTES[] = {"", "delete pc\npc var=s\nplot pc\n"};

std::vector<Pick> picks(const std::string &dir, double offset, const Plane &p, const char *route = "")
{
    write_grid(dir + "/grid.brek", offset);
    char line[256];
    std::snprintf(line, sizeof line, "defvar s aslice(zv, %.2f,%.2f,%.2f, %g,%g,%g, 0,0,1)\n",
                  offset + p.origin[0], offset + p.origin[1], offset + p.origin[2], p.normal[0], p.normal[1],
                  p.normal[2]);
    std::string script = "open grid.brek\n" + std::string(line) + "pc var=s\nplot pc\npick var=zv\n" + route;
    // The lattice over the slice, in the plane's own coordinates, off the
    // round numbers of the grid.
    for (int b = 0; b < LATTICE; b++)
        for (int a = 0; a < LATTICE; a++) {
            std::snprintf(line, sizeof line, "pickpt 1 %.4f %.4f\n", -5.9 + 0.7213 * a, -5.7 + 0.6877 * b);
            script += line;
        }
    const kvxtest::RunResult r = kvxtest::run_headless(dir, script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << offset;
    // Each report follows the prompt on its line.
    std::vector<Pick> out;
    static const std::regex found(R"([A-Za-z]: zv from grid\.brek at \(([^,]+),([^,]+),([^)]+)\) \((\d+),(\d+),(\d+)\) = (\S+))");
    static const std::regex outside(R"([A-Za-z]: \(.*\) is not in a zone\.)");
    std::istringstream in(r.out);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        Pick k;
        if (std::regex_search(text, m, found)) {
            k.found = true;
            for (int a = 0; a < 3; a++) {
                k.at[a] = std::stod(m[1 + a]);
                k.zone[a] = std::stoi(m[4 + a]);
            }
            k.value = std::stod(m[7]);
            out.push_back(k);
        } else if (std::regex_search(text, outside)) {
            out.push_back(k);
        }
    }
    return out;
}

// The zone along one axis that holds x (from the grid's corner), or -1;
// -2 where x lies within tol of a node, on the line between two zones.
int zone_of(double x, double tol)
{
    for (int i = 0; i < N; i++)
        if (std::fabs(x - node(i)) <= tol) return -2;
    for (int i = 0; i + 1 < N; i++)
        if (x > node(i) && x < node(i + 1)) return i;
    return -1;
}

TEST(SlicePicks, AreTheSameAtAnyDistanceFromTheOrigin)
{
    int checked = 0;
    for (const Plane &plane : PLANES) {
        std::vector<std::vector<Pick>> at;
        std::vector<std::string> what;
        for (const char *route : ROUTES)
            for (double offset : OFFSETS) {
                kvxtest::TempDir dir;
                at.push_back(picks(dir.path(), offset, plane, route));
                what.push_back(std::to_string(offset) + (*route ? " plotted again" : ""));
                ASSERT_EQ(at.back().size(), static_cast<size_t>(LATTICE * LATTICE)) << what.back();
            }
        int inside = 0;
        for (int n = 0; n < LATTICE * LATTICE; n++) {
            const Pick &base = at[0][n];
            inside += base.found;
            for (size_t o = 0; o < at.size(); o++) {
                const Pick &k = at[o][n];
                const double offset = OFFSETS[o % (sizeof OFFSETS / sizeof OFFSETS[0])];
                ASSERT_EQ(k.found, base.found) << "pick " << n << " at " << what[o];
                if (!k.found) continue;
                for (int a = 0; a < 3; a++) {
                    EXPECT_EQ(k.zone[a], base.zone[a]) << "pick " << n << " at " << what[o];
                    EXPECT_NEAR(k.at[a] - offset, base.at[a], 1e-3) << "pick " << n << " at " << what[o];
                }
                EXPECT_EQ(k.value, k.zone[0] + 10 * k.zone[1] + 100 * k.zone[2]) << "pick " << n;
                // The zone holds the point, unless the point lies on a face
                // between two zones.
                bool on_face = false;
                for (int a = 0; a < 3; a++) {
                    const int z = zone_of(k.at[a] - offset, 1e-5);
                    on_face = on_face || z == -2;
                    if (z != -2) {
                        EXPECT_EQ(k.zone[a], z) << "pick " << n << " axis " << a << " at " << what[o];
                    }
                }
                checked += !on_face;
            }
        }
        // Most of the lattice falls on the slice.
        EXPECT_GT(inside, LATTICE * LATTICE / 3);
    }
    EXPECT_GT(checked, 1200);
}

// Picks typed exactly at the origins of slanted slices, which lie on
// nodes, edges and faces of the grid: the point lies on the corners and
// sides of the slice's polygons, and still in one of them.  The pick
// variable is the slice itself, and the 3-D variable cut by the window's
// slice; at 0 and four million units out.
TEST(SlicePicks, AtASlantedSliceOriginFindAZone)
{
    const struct {
        double origin[3];   // from the grid's corner: on an edge or a face of a zone
        int normal[3], up[3];
    } cases[] = {
        {{3.0, 3.75, 5.5}, {1, 1, 1}, {0, 0, 1}},   {{3.0, 3.75, 5.5}, {1, 2, 3}, {0, 1, 0}},
        {{3.0, 3.75, 5.5}, {-1, 2, -1}, {0, 0, 1}}, {{3.0, 3.75, 4.25}, {3, -2, 1}, {0, 1, 0}},
        {{3.0, 3.2, 4.25}, {-2, 1, 1}, {0, 0, 1}},  {{3.0, 3.2, 4.25}, {2, 3, 5}, {0, 0, 1}},
        {{3.5, 1.5, 2.75}, {1, 2, 3}, {0, 0, 1}},   {{3.5, 1.5, 2.75}, {1, -1, 2}, {1, 0, 0}},
        {{3.5, 1.5, 2.75}, {-1, -1, 1}, {0, 0, 1}}, {{3.5, 1.5, 2.75}, {2, 3, 5}, {1, 0, 0}},
    };
    for (double offset : {0.0, 4e6}) {
        kvxtest::TempDir dir;
        write_grid(dir.file("grid.brek"), offset);
        std::string script = "open grid.brek\n";
        char line[256];
        int k = 0;
        for (const auto &c : cases) {
            std::snprintf(line, sizeof line, "defvar s%d aslice(zv, %.17g,%.17g,%.17g, %d,%d,%d, %d,%d,%d)\n", k,
                          offset + c.origin[0], offset + c.origin[1], offset + c.origin[2], c.normal[0], c.normal[1],
                          c.normal[2], c.up[0], c.up[1], c.up[2]);
            script += line;
            std::snprintf(line, sizeof line, "pc var=s%d\nplot pc\npick var=s%d\npickpt 1 0 0\npick var=zv\n"
                                             "pickpt 1 0 0\nclear\n", k, k);
            script += line;
            k++;
        }
        const kvxtest::RunResult r = kvxtest::run_headless(dir.path(), script);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << offset;
        static const std::regex found(R"([A-Za-z]: (s\d+|zv) from grid\.brek at )");
        int picked = 0;
        for (std::sregex_iterator it(r.out.begin(), r.out.end(), found), end; it != end; ++it) picked++;
        EXPECT_EQ(picked, 2 * k) << offset << "\n" << r.out;
        EXPECT_EQ(r.out.find("is not in a zone"), std::string::npos) << offset << "\n" << r.out;
    }
}

}  // namespace slice_picks
