// Plane slices (aslice) through korvexx on a 6 x 6 x 6 node field, with
// node spacing 1 and 51 at the origin and spacing 1 a million units away
// from it: every plane of a table is made, whatever the size of the
// coordinates, and the slice of a linear field spans what the field spans
// on the section of the box (its extremes at the points where the plane
// crosses the box's edges, computed here).  A plane that cannot be made is
// refused with a message that says why.  The cut planes of gslice are the
// same at the origin and four million units away from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "tests/engine/engine_test_util.h"

namespace slice_planes {

constexpr int N = 6;

struct Grid {
    const char *name;
    double offset, spacing;
    bool curvilinear;
};
inline void PrintTo(const Grid &g, std::ostream *os) { *os << g.name; }

// The field, linear in the coordinates relative to the grid's corner.
double field(const Grid &g, const std::array<double, 3> &p)
{
    return (p[0] - g.offset) + 2 * (p[1] - g.offset) + 3 * (p[2] - g.offset);
}

void write_grid(const std::string &path, const Grid &g)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "plane slices", DB_HXF);
    ASSERT_NE(f, nullptr);
    std::vector<float> axis(N), x, y, z, d;
    for (int i = 0; i < N; i++) axis[i] = static_cast<float>(g.offset + g.spacing * i);
    for (int k = 0; k < N; k++)
        for (int j = 0; j < N; j++)
            for (int i = 0; i < N; i++) {
                x.push_back(axis[i]), y.push_back(axis[j]), z.push_back(axis[k]);
                d.push_back(static_cast<float>(field(g, {axis[i], axis[j], axis[k]})));
            }
    const int dims[3] = {N, N, N};
    const void *rect[3] = {axis.data(), axis.data(), axis.data()}, *curv[3] = {x.data(), y.data(), z.data()};
    ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, g.curvilinear ? curv : rect, dims, 3, DB_FLOAT,
                            g.curvilinear ? DB_NONCOLLINEAR : DB_COLLINEAR, nullptr),
              0);
    ASSERT_EQ(DBPutQuadvar1(f, "d", "mesh", d.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    DBClose(f);
}

struct Plane {
    double o[3];  // in units of the spacing from the grid's corner
    double n[3];
};
// Ten planes through the field: the first is the one that large spacings
// lost; the others lean every way.
const Plane PLANES[] = {
    {{2.5, 2.5, 2.5}, {1, 0.7, 1}},      {{2.5, 2.5, 2.5}, {0.3, -0.8, 0.52}}, {{1.7, 2.2, 3.1}, {-1, 0.1, 0.4}},
    {{2.5, 1.5, 2.5}, {0.05, 1, 0.02}},  {{3.2, 2.5, 2.1}, {1, 1, 1}},         {{2.0, 3.0, 2.0}, {0.9, -0.4, -0.2}},
    {{2.5, 2.5, 1.3}, {0.01, 0.02, 1}},  {{1.1, 4.0, 2.5}, {-0.6, 0.6, 0.5}},  {{4.0, 1.0, 3.0}, {0.2, 0.9, -0.7}},
    {{2.5, 2.5, 2.5}, {0.577, 0.577, -0.577}},
};

// The field's extremes on the section of the box: at the points where the
// plane crosses the box's edges.  The plane is where its numbers were
// typed: a million and 1.7 is not moved to the float a million and 1.6875.
std::array<double, 2> section_range(const Grid &g, const Plane &p)
{
    const double lo = g.offset, hi = g.offset + g.spacing * (N - 1);
    double o[3], n[3];
    for (int a = 0; a < 3; a++)
        o[a] = g.offset + g.spacing * p.o[a], n[a] = p.n[a];
    std::array<double, 2> r = {1e300, -1e300};
    for (int a = 0; a < 3; a++)
        for (int c = 0; c < 4; c++) {
            // The edge along axis a at the other two axes' ends c.
            std::array<double, 3> from, to;
            const int u = (a + 1) % 3, v = (a + 2) % 3;
            from[a] = lo, to[a] = hi;
            from[u] = to[u] = c & 1 ? hi : lo;
            from[v] = to[v] = c & 2 ? hi : lo;
            double fa = 0, fb = 0;
            for (int k = 0; k < 3; k++) fa += n[k] * (from[k] - o[k]), fb += n[k] * (to[k] - o[k]);
            if ((fa > 0) == (fb > 0)) continue;
            const double t = fa / (fa - fb);
            std::array<double, 3> at;
            for (int k = 0; k < 3; k++) at[k] = from[k] + t * (to[k] - from[k]);
            r[0] = std::min(r[0], field(g, at));
            r[1] = std::max(r[1], field(g, at));
        }
    return r;
}

std::string slice_script(const Grid &g)
{
    std::string s = "open grid.brek\n";
    char line[256];
    int k = 0;
    for (const Plane &p : PLANES) {
        double o[3];
        for (int a = 0; a < 3; a++) o[a] = g.offset + g.spacing * p.o[a];
        std::snprintf(line, sizeof line, "defvar s%d aslice(d, %.9g,%.9g,%.9g, %g,%g,%g, 0,0,1)\nminmax s%d\n", k,
                      o[0], o[1], o[2], p.n[0], p.n[1], p.n[2], k);
        s += line;
        k++;
    }
    return s;
}

class SlicePlanes : public ::testing::TestWithParam<Grid> {};

TEST_P(SlicePlanes, AreMadeAtAnyScaleAndSpanTheSection)
{
    kvxtest::TempDir dir;
    const Grid g = GetParam();
    dir.write("grid.brek", "");
    write_grid(dir.file("grid.brek"), g);
    const kvxtest::RunResult r = kvxtest::run_headless(dir.path(), slice_script(g));
    EXPECT_EQ(r.err, "");
    const double span = 6 * g.spacing * (N - 1);
    for (size_t k = 0; k < sizeof PLANES / sizeof PLANES[0]; k++) {
        const std::string head = "s" + std::to_string(k) + " -- Min = ";
        const size_t at = r.out.find(head);
        ASSERT_NE(at, std::string::npos) << "plane " << k << "\n" << r.out;
        double mn = 0, mx = 0;
        int n0 = 0, n1 = 0;
        ASSERT_EQ(std::sscanf(r.out.c_str() + at + head.size(), "%lg (node %d)   Max = %lg (node %d)", &mn, &n0, &mx,
                              &n1),
                  4)
            << r.out.substr(at, 80);
        const std::array<double, 2> want = section_range(g, PLANES[k]);
        EXPECT_NEAR(mn, want[0], 1e-5 * span) << "plane " << k;
        EXPECT_NEAR(mx, want[1], 1e-5 * span) << "plane " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Grids, SlicePlanes,
                         ::testing::Values(Grid{"spacing1", 0, 1, false}, Grid{"spacing51", 0, 51, false},
                                           Grid{"offset1e6", 1e6, 1, false},
                                           Grid{"offset1e6curvilinear", 1e6, 1, true}),
                         [](const ::testing::TestParamInfo<Grid> &i) { return std::string(i.param.name); });

// The cut planes of gslice, which the engine places itself from the box's
// centre, lie where they lie at the origin four million units away too:
// the field's extremes on each are the same, at the same nodes of the cut.
TEST(GslicePlanes, AreTheSameAtAnyDistanceFromTheOrigin)
{
    const double planes[][3] = {{30, 20, 0.3}, {-60, 45, -0.2}, {10, 80, 0.5}, {120, -30, 0.1}, {0, 0, 0.37}};
    std::string script = "open grid.brek\n";
    for (size_t k = 0; k < sizeof planes / sizeof planes[0]; k++) {
        char line[160];
        std::snprintf(line, sizeof line, "defvar g%zu gslice(d, %g, %g, %g)\nminmax g%zu\n", k, planes[k][0],
                      planes[k][1], planes[k][2], k);
        script += line;
    }
    struct Extremes {
        double min, max;
        int at_min, at_max;
    };
    std::vector<std::vector<Extremes>> at;
    for (double offset : {0.0, 4e6}) {
        kvxtest::TempDir dir;
        write_grid(dir.file("grid.brek"), Grid{"", offset, 1, false});
        const kvxtest::RunResult r = kvxtest::run_headless(dir.path(), script);
        EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
        std::vector<Extremes> found;
        for (size_t k = 0; k < sizeof planes / sizeof planes[0]; k++) {
            const std::string head = "g" + std::to_string(k) + " -- Min = ";
            const size_t pos = r.out.find(head);
            ASSERT_NE(pos, std::string::npos) << "plane " << k << "\n" << r.out;
            Extremes e{};
            ASSERT_EQ(std::sscanf(r.out.c_str() + pos + head.size(), "%lg (node %d)   Max = %lg (node %d)", &e.min,
                                  &e.at_min, &e.max, &e.at_max),
                      4);
            found.push_back(e);
        }
        at.push_back(found);
    }
    for (size_t k = 0; k < at[0].size(); k++) {
        EXPECT_NEAR(at[1][k].min, at[0][k].min, 1e-4) << "plane " << k;
        EXPECT_NEAR(at[1][k].max, at[0][k].max, 1e-4) << "plane " << k;
        EXPECT_EQ(at[1][k].at_min, at[0][k].at_min) << "plane " << k;
        EXPECT_EQ(at[1][k].at_max, at[0][k].at_max) << "plane " << k;
    }
}

// Planes that cannot be made say why, and make no variable.
TEST(SlicePlanesRefused, SayWhy)
{
    kvxtest::TempDir dir;
    dir.write("grid.brek", "");
    write_grid(dir.file("grid.brek"), Grid{"spacing1", 0, 1, false});
    const kvxtest::RunResult r = kvxtest::run_headless(
        dir.path(), "open grid.brek\ndefvar a aslice(d, 2,2,2, 0,0,0, 0,0,1)\nminmax a\n"
                    "defvar b aslice(d, 2,2,2, 0,0,1, 0,0,0)\nminmax b\n"
                    "defvar c aslice(d, 2,2,2, 0,0,1, 0,0,-3)\nminmax c\n");
    EXPECT_NE(r.err.find("(CalcSlicePoints) -- The normal has no direction: it must have a finite, non-zero length "
                         "for the slice to proceed."),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("(CalcSlicePoints) -- Your up vector has no direction.  It must have a finite, non-zero "
                         "length for the slice to proceed."),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("(CalcSlicePoints) -- Your up vector and your normal are the same vector.  They must be "
                         "different for the slice to proceed."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find(" -- Min = "), std::string::npos) << r.out;
}

}  // namespace slice_planes
