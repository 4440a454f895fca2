// Rectilinear meshes whose axes are stored high to low: the same block
// stored with each axis rising or falling gives the same view extents,
// picture, picks and line-outs.  A pick reports the zone's indices as the
// file stores them, so those are left out of the comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "engine/curves/pick.h"
#include "engine/data/expr.h"
#include "engine/data/mwd.h"
#include "engine/operators/slice.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/options.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "ruv/ruv.h"
#include "tests/engine/engine_test_util.h"
#include "tests/plots_draw/scene.h"
#include "tests/support/ppm_pixels.h"

namespace {

// Node coordinates along each axis, rising and unevenly spaced.
std::vector<float> axis(int a, int n) {
    std::vector<float> c(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i);
        c[static_cast<size_t>(i)] = a == 0 ? t + 0.1f * t * t : a == 1 ? 0.5f * t : 0.2f * t + 0.1f * t * t;
    }
    return c;
}

float node_value(float x, float y, float z) { return 2 * x + 3 * y + x * y + z * z + 0.5f * x * z; }
float zone_value(float x, float y, float z) { return x * x + 10 * y + 5 * z; }

// A block of `dims` nodes ("mesh", node variable "nv", zone variable
// "zv"); falls[a] stores axis a from its high end, values following.
// ends_as_extents stores the coordinates of the first and last nodes as
// the extents, the way round they come, as other writers do.
void write_block(const std::string &path, const std::vector<int> &dims, const bool falls[3],
                 bool ends_as_extents = false) {
    const int nd = static_cast<int>(dims.size());
    int n[3] = {1, 1, 1}, zn[3] = {1, 1, 1};
    std::vector<float> rising[3], stored[3];
    for (int a = 0; a < nd; ++a) {
        n[a] = dims[static_cast<size_t>(a)], zn[a] = n[a] - 1;
        rising[a] = axis(a, n[a]);
        stored[a] = rising[a];
        if (falls[a]) std::reverse(stored[a].begin(), stored[a].end());
    }
    auto c = [&](int a, int i) { return a < nd ? stored[a][static_cast<size_t>(i)] : 0.0f; };
    auto mid = [&](int a, int i) { return a < nd ? (c(a, i) + c(a, i + 1)) / 2 : 0.0f; };
    std::vector<float> nv, zv;
    for (int k = 0; k < n[2]; ++k)
        for (int j = 0; j < n[1]; ++j)
            for (int i = 0; i < n[0]; ++i) nv.push_back(node_value(c(0, i), c(1, j), c(2, k)));
    for (int k = 0; k < zn[2]; ++k)
        for (int j = 0; j < zn[1]; ++j)
            for (int i = 0; i < zn[0]; ++i) zv.push_back(zone_value(mid(0, i), mid(1, j), mid(2, k)));
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "falling axes", DB_HXF);
    ASSERT_NE(f, nullptr);
    const void *coords[3] = {stored[0].data(), stored[1].data(), stored[2].data()};
    ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, n, nd, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    if (ends_as_extents) {
        float first[3], last[3];
        for (int a = 0; a < nd; ++a) first[a] = stored[a].front(), last[a] = stored[a].back();
        ASSERT_EQ(DBWrite(f, "/mesh_min_extents", first, &nd, 1, DB_FLOAT), 0);
        ASSERT_EQ(DBWrite(f, "/mesh_max_extents", last, &nd, 1, DB_FLOAT), 0);
    }
    ASSERT_EQ(DBPutQuadvar1(f, "nv", "mesh", nv.data(), n, nd, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "zv", "mesh", zv.data(), zn, nd, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
    DBClose(f);
}

struct Order {
    const char *name;
    bool falls[3];
};
const Order RISING = {"rising", {false, false, false}};
void PrintTo(const Order &o, std::ostream *os) { *os << o.name; }

kvxtest::RunResult run(const std::string &dir, const std::string &script) {
    return kvxtest::run_headless(dir, script);
}

// The lines of the engine's output without prompts and the zone indices of
// the picks, sorted: a node pick lists the zone's corners in the file's
// order.
std::vector<std::string> normalised(const std::string &out) {
    static const std::regex prompt(R"(\d+-> )"), indices(R"(\(\d+(,\d+)*\))");
    std::vector<std::string> lines;
    std::istringstream in(std::regex_replace(std::regex_replace(out, prompt, ""), indices, "(-)"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// 2-D: picks inside, on node lines and outside; distance line-outs of
// both variables along sloped, axis-parallel and node-crossing lines,
// ends inside and outside the block; rectangle line-outs.
const char *const SCRIPT_2D =
    "open block.brek\n"
    "pick var=zv\npickpt 1 1.3 0.7\npickpt 1 2.4 1.0\npickpt 1 0 0\npickpt 1 7.5 2\npickpt 1 8 1\npickpt 1 -1 1\n"
    "pick var=nv\npickpt 1 1.3 0.7\npickpt 1 5.0 1.9\npickpt 1 3 -0.1\n"
    "dist var=nv outwin=0\n"
    "refl x1=0.2 y1=0.3 x2=6 y2=1.9 name=a\nplot refl\n"
    "refl x1=-1 y1=2.5 x2=9 y2=-0.2 name=b\nplot refl\n"
    "refl x1=0.5 y1=1.25 x2=7 y2=1.25 name=c\nplot refl\n"
    "refl x1=2.4 y1=-1 x2=2.4 y2=3 name=d\nplot refl\n"
    "refl x1=1.1 y1=0.5 x2=3.9 y2=1.5 name=e\nplot refl\n"
    "dist var=zv\n"
    "refl x1=0.2 y1=0.3 x2=6 y2=1.9 name=f\nplot refl\n"
    "refl x1=-1 y1=2.5 x2=9 y2=-0.2 name=g\nplot refl\n"
    "refl x1=0.5 y1=1.25 x2=7 y2=1.25 name=h\nplot refl\n"
    "refl x1=3 y1=-1 x2=3 y2=3 name=i\nplot refl\n"
    "rect var=nv outwin=1\nrectline 1 0.5 0.2 4.5 1.7\nrectline 1 -1 -1 9 3\n"
    "rect var=zv\nrectline 1 4.5 1.7 0.5 0.2\n"
    "disp A 0 100\ndisp B 0 100\ndisp C 0 100\ndisp D 0 100\ndisp E 0 100\ndisp F 0 100\ndisp G 0 100\n"
    "disp H 0 100\ndisp I 0 100\ndisp J 0 100\ndisp K 0 100\ndisp L 0 100\n";

class FallingAxes2d : public ::testing::TestWithParam<Order> {};

TEST_P(FallingAxes2d, PicksAndLineOutsAreThoseOfTheRisingBlock) {
    kvxtest::TempDir dir;
    const std::string up = dir.file("rising"), down = dir.file("falling");
    dir.write("rising/block.brek", ""), dir.write("falling/block.brek", "");
    write_block(up + "/block.brek", {6, 5}, RISING.falls);
    write_block(down + "/block.brek", {6, 5}, GetParam().falls);
    kvxtest::RunResult want = run(up, SCRIPT_2D), got = run(down, SCRIPT_2D);
    EXPECT_EQ(want.err, "");
    EXPECT_EQ(got.err, "");
    // Four picks lie outside the block; every line-out has its samples.
    const std::vector<std::string> lines = normalised(want.out);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.find("is not in a zone") != std::string::npos; }),
              4)
        << want.out;
    EXPECT_NE(want.out.find("Display curve L"), std::string::npos) << want.out;
    EXPECT_EQ(normalised(got.out), normalised(want.out)) << got.out;
}

// The picture of the zone variable and the mesh: the view spans the same
// extents the same way round.  The last rows hold the date.
TEST_P(FallingAxes2d, ThePictureIsThatOfTheRisingBlock) {
    kvxtest::TempDir dir;
    const char *script =
        "open block.brek\npc var=zv type=zone\nplot pc\nmesh var=mesh\nplot mesh\n"
        "savewin filename=pic type=ppm\nsavewin\n";
    std::string pictures[2];
    const bool *orders[2] = {RISING.falls, GetParam().falls};
    for (int k = 0; k < 2; ++k) {
        const std::string d = dir.file(k ? "falling" : "rising");
        dir.write((k ? "falling" : "rising") + std::string("/block.brek"), "");
        write_block(d + "/block.brek", {6, 5}, orders[k], true);
        kvxtest::RunResult r = run(d, script);
        ASSERT_EQ(r.err, "");
        pictures[k] = d + "/pic.ppm";
    }
    const ppm::Picture rising = ppm::read(pictures[0]);
    ASSERT_TRUE(rising.ok());
    EXPECT_EQ(ppm::differing(rising, ppm::read(pictures[1]), {0, 0, scene::WIDTH, 360}), 0);
}

INSTANTIATE_TEST_SUITE_P(Orders, FallingAxes2d,
                         ::testing::Values(Order{"x", {true, false, false}}, Order{"y", {false, true, false}},
                                           Order{"xy", {true, true, false}}),
                         [](const ::testing::TestParamInfo<Order> &i) { return std::string(i.param.name); });

// 3-D, in process on the off-screen driver: the view's extents, the
// nearest zone under the cursor, and the zone a slice cut in a 2-D window.
struct Picks3d {
    float extents[6];
    std::vector<std::string> nearest, sliced;
};

std::string without_indices(const std::string &text) {
    static const std::regex indices(R"(\(\d+(,\d+)*\) = )");
    return std::regex_replace(text, indices, "(-) = ");
}

Picks3d picks_3d(const std::string &file) {
    Picks3d r{};
    scene::start();
    int opened = -1;
    kvxtest::captured(1, [&] { opened = Open(file.c_str()); });
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(scene::plot_pc("zv", 1, 0), 0);
    EXPECT_EQ(GetDisplayRank(0), 3);
    std::copy(GetDisplayState(0)->view.extents, GetDisplayState(0)->view.extents + 6, r.extents);
    PUpdateWorkstation(1, 1);
    std::snprintf(GetDisplayState(0)->options.pick.var, NAME_LEN, "%s", "zv");
    FreePickData(0);
    ResetPickLetter();
    for (float sx : {0.35f, 0.5f, 0.62f})
        for (float sy : {0.4f, 0.5f, 0.58f}) {
            std::string err = kvxtest::captured(2, [&] { Do3dQuery(0, 0, 0, sx, sy, nullptr); });
            r.nearest.push_back(err.empty() ? without_indices(LastPickText()) : err);
        }
    FreePickData(0);
    scene::start();
    kvxtest::captured(1, [&] { opened = Open(file.c_str()); });
    EXPECT_EQ(opened, 0);
    std::snprintf(GetDisplayState(0)->options.pick.var, NAME_LEN, "%s", "zv");
    // The plane z = 0.45, its frame along x and y.
    const float points[9] = {0, 1, 0.45f, 0, 0, 0.45f, 1, 0, 0.45f};
    StoreSliceTransform(points);
    ResetPickLetter();
    for (float x : {0.2f, 0.55f, 1.4f, 1.79f})
        for (float y : {0.1f, 0.5f, 0.7f}) {
            std::string out = kvxtest::captured(1, [&] { Do3dQuery(0, x, y, x, y, nullptr); });
            r.sliced.push_back(without_indices(out));
        }
    ResetSliceTransform(0);
    FreePickData(0);
    return r;
}

class FallingAxes3d : public ::testing::TestWithParam<Order> {};

TEST_P(FallingAxes3d, ExtentsAndPicksAreThoseOfTheRisingBlock) {
    kvxtest::TempDir dir;
    dir.write("rising/block.brek", ""), dir.write("falling/block.brek", "");
    write_block(dir.file("rising/block.brek"), {5, 4, 4}, RISING.falls);
    write_block(dir.file("falling/block.brek"), {5, 4, 4}, GetParam().falls, true);
    const Picks3d want = picks_3d(dir.file("rising/block.brek")), got = picks_3d(dir.file("falling/block.brek"));
    const float box[6] = {0, axis(0, 5).back(), 0, axis(1, 4).back(), 0, axis(2, 4).back()};
    for (int e = 0; e < 6; ++e) {
        EXPECT_FLOAT_EQ(want.extents[e], box[e]) << e;
        EXPECT_FLOAT_EQ(got.extents[e], box[e]) << e;
    }
    ASSERT_EQ(got.nearest.size(), want.nearest.size());
    for (size_t k = 0; k < want.nearest.size(); ++k) {
        EXPECT_NE(want.nearest[k].find(" = "), std::string::npos) << want.nearest[k];
        EXPECT_EQ(got.nearest[k].substr(3), want.nearest[k].substr(3)) << k;   // past the letter
    }
    for (size_t k = 0; k < want.sliced.size(); ++k) {
        EXPECT_EQ(want.sliced[k].find("not in a zone"), std::string::npos) << want.sliced[k];
        EXPECT_EQ(got.sliced[k].substr(3), want.sliced[k].substr(3)) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, FallingAxes3d,
                         ::testing::Values(Order{"x", {true, false, false}}, Order{"z", {false, false, true}},
                                           Order{"xz", {true, false, true}}, Order{"xyz", {true, true, true}}),
                         [](const ::testing::TestParamInfo<Order> &i) { return std::string(i.param.name); });

}  // namespace
