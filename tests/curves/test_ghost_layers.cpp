// Blocks with ghost layers give the same picks and line-outs as the same
// grid stored without them (tests/curves/ghost_grid.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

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
#include "tests/curves/ghost_grid.h"
#include "tests/engine/engine_test_util.h"
#include "tests/plots_draw/scene.h"

namespace ghost_layers {

using ghost_grid::count_of;
using ghost_grid::GHOST;
using ghost_grid::Ghosts;
using ghost_grid::largest_number;
using ghost_grid::Layout;
using ghost_grid::Storage;
using ghost_grid::Twins;
using ghost_grid::write_twins;

// A pick report without the numbers of stored zones and nodes: the ghost
// entries of a ucd block shift those of its real ones.
std::string without_stored_numbers(const std::string &report) {
    static const std::regex zone_line(R"(zone = \d+, nodes = [\d ]*\n)"), node(R"(node \d+ = )");
    return std::regex_replace(std::regex_replace(report, zone_line, ""), node, "node = ");
}

struct Point2 {
    float x, y;
};
// Points beyond the grid (the first OUTSIDE of them; some in the band the
// outer ghost layers cover), then points inside: beside and on the seams
// of the blocks, on grid nodes and in the corners.
constexpr int OUTSIDE = 7;
const Point2 PICKS[] = {
    {-3, 1}, {-0.5f, 1}, {11, 1.5f}, {13, 1.5f}, {4, -0.3f}, {4, 3}, {-0.5f, -0.3f},
    {0.5f, 0.3f}, {1, 1.5f}, {3.5f, 1}, {4.2f, 1}, {4.2f, 1.3f}, {3.7f, 1.3f}, {8, 0.3f}, {8, 2.5f},
    {5, 2}, {2, 2.6f}, {9.5f, 0.1f}, {3.9f, 1.2f}, {2.4f, 0.55f},
};

// Lines from outside to outside, rising and falling, along the axes (on a
// seam and beside it), inside one block near a seam, and through nodes.
const float LINES[][4] = {
    {-2, -0.8f, 12, 3.5f}, {-1, 3.2f, 11, -0.3f}, {-2, 1, 12, 1}, {0.5f, 1.2f, 9, 1.2f},
    {4.2f, -1, 4.2f, 4}, {3.9f, 0.3f, 3.9f, 2.5f}, {3, 0.7f, 4.8f, 1.6f}, {1.1f, 0.55f, 5.6f, 1.95f},
};
constexpr int NLINES = sizeof LINES / sizeof LINES[0];

std::string pick_script(const char *var) {
    std::string s = std::string("pick var=") + var + "\n";
    char line[96];
    for (const Point2 &p : PICKS) {
        std::snprintf(line, sizeof line, "pickpt 1 %g %g\n", static_cast<double>(p.x), static_cast<double>(p.y));
        s += line;
    }
    return s;
}

std::string lineout_script() {
    std::string s;
    char line[160];
    int curves = 0;
    for (const char *var : {"nv", "zv"}) {
        s += std::string("dist var=") + var + " outwin=0\n";
        for (int k = 0; k < NLINES; ++k, ++curves) {
            std::snprintf(line, sizeof line, "refl x1=%g y1=%g x2=%g y2=%g name=l%d\nplot refl\n",
                          static_cast<double>(LINES[k][0]), static_cast<double>(LINES[k][1]),
                          static_cast<double>(LINES[k][2]), static_cast<double>(LINES[k][3]), curves);
            s += line;
        }
    }
    for (int c = 0; c < curves; ++c) s += std::string("disp ") + static_cast<char>('A' + c) + " 0 100\n";
    return s;
}

class Ghosts2d : public ::testing::TestWithParam<Layout> {};

TEST_P(Ghosts2d, PicksAreThoseOfTheGridWithoutGhosts) {
    kvxtest::TempDir dir;
    const Twins t = write_twins(dir, GetParam());
    const std::string script = "open grid.brek\n" + pick_script("zv") + pick_script("nv");
    const kvxtest::RunResult want = ghost_grid::run(t.plain, script), got = ghost_grid::run(t.ghosted, script);
    EXPECT_EQ(want.err, "");
    EXPECT_EQ(count_of(want.out, "is not in a zone"), 2 * OUTSIDE) << want.out;
    EXPECT_EQ(got.err, want.err);
    if (GetParam().storage == Storage::UCD) {
        const std::string w = without_stored_numbers(want.out);
        EXPECT_LT(largest_number(w), GHOST) << w;
        EXPECT_EQ(without_stored_numbers(got.out), w);
    } else {
        EXPECT_LT(largest_number(want.out), GHOST) << want.out;
        EXPECT_EQ(got.out, want.out);
    }
}

TEST_P(Ghosts2d, LineOutsAreThoseOfTheGridWithoutGhosts) {
    kvxtest::TempDir dir;
    const Twins t = write_twins(dir, GetParam());
    const std::string script = "open grid.brek\n" + lineout_script();
    const kvxtest::RunResult want = ghost_grid::run(t.plain, script), got = ghost_grid::run(t.ghosted, script);
    EXPECT_EQ(want.err, "");
    EXPECT_EQ(count_of(want.out, "Display curve "), 2 * NLINES) << want.out;
    EXPECT_LT(largest_number(want.out), GHOST) << want.out;
    EXPECT_EQ(got.err, want.err);
    EXPECT_EQ(got.out, want.out);
}

// The pixels of a binary PPM picture (P6, 255 levels) as rows of RGB, with
// its size; an empty list when the file is not such a picture.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};
Picture read_ppm(const std::string &path) {
    Picture pic;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return pic;
    int levels = 0;
    if (std::fscanf(f, "P6 %d %d %d", &pic.width, &pic.height, &levels) == 3 && levels == 255 &&
        std::fgetc(f) != EOF && pic.width > 0 && pic.height > 0) {
        pic.rgb.resize(static_cast<size_t>(pic.width) * pic.height * 3);
        if (std::fread(pic.rgb.data(), 1, pic.rgb.size(), f) != pic.rgb.size()) pic.rgb.clear();
    }
    std::fclose(f);
    return pic;
}

// The pseudocolour plot draws the real zones of every block, and only
// those: with ghost layers at the seams alone the view is the same, and
// the pictures cover the same pixels (the masks of what is not white right
// of the legend, the date rows left out, read from the pictures' bytes;
// the legend's numbers of ucd blocks count their ghost values).
TEST_P(Ghosts2d, PseudocolourPlotsCoverTheRealZones) {
    if (GetParam().bx * GetParam().by == 1) GTEST_SKIP() << "a single block has no seams";
    if (GetParam().ghosts == Ghosts::SEAMS) GTEST_SKIP() << "drawn with ghost layers at the seams alone in any case";
    kvxtest::TempDir dir;
    Layout seams = GetParam();
    seams.ghosts = Ghosts::SEAMS;
    const Twins t = write_twins(dir, seams);
    // One engine draws the plain twin, then the ghosted one in the window
    // cleared and its view reset, as an engine of its own would; minmax
    // shows that the second picture comes from the second file.
    std::string script;
    for (const char *twin : {"plain", "ghosted"})
        script += std::string("open ") + twin + "/grid.brek\npc var=zv\nplot pc\nsavewin filename=" + twin +
                  "/pic type=ppm\nsavewin\nclear\nreset view\n";
    const kvxtest::RunResult r = ghost_grid::run(dir.path(), script + "minmax zv\n");
    EXPECT_EQ(r.err, "");
    const size_t report = r.out.find("zv -- Min = ");
    ASSERT_NE(report, std::string::npos) << r.out;
    EXPECT_GE(largest_number(r.out.substr(report)), GHOST) << r.out;
    Picture pics[2];
    for (int k = 0; k < 2; ++k) {
        const std::string where = k ? t.ghosted : t.plain;
        pics[k] = read_ppm(where + "/pic.ppm");
        ASSERT_FALSE(pics[k].rgb.empty()) << where << "/pic.ppm";
    }
    // 774 x 960 pixels from (250, 0): right of the legend, above the date.
    constexpr int LEFT = 250, WIDTH = 774, HEIGHT = 960;
    ASSERT_EQ(pics[0].width, pics[1].width);
    ASSERT_EQ(pics[0].height, pics[1].height);
    ASSERT_GE(pics[0].width, LEFT + WIDTH);
    ASSERT_GE(pics[0].height, HEIGHT);
    long differing = 0, drawn = 0;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = LEFT; x < LEFT + WIDTH; ++x) {
            const size_t at = (static_cast<size_t>(y) * pics[0].width + x) * 3;
            bool painted[2];
            for (int k = 0; k < 2; ++k) {
                const unsigned char *p = &pics[k].rgb[at];
                painted[k] = p[0] != 255 || p[1] != 255 || p[2] != 255;
            }
            differing += painted[0] != painted[1];
            drawn += painted[0];
        }
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(differing, 0) << "of " << drawn << " pixels drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Ghosts2d,
    ::testing::Values(Layout{"rect1x1", 2, 1, 1, Storage::RECT}, Layout{"rect2x1", 2, 2, 1, Storage::RECT},
                      Layout{"rect2x2", 2, 2, 2, Storage::RECT},
                      Layout{"rect2x2seams", 2, 2, 2, Storage::RECT, Ghosts::SEAMS},
                      Layout{"curv2x2", 2, 2, 2, Storage::CURV},
                      Layout{"ucd1x1", 2, 1, 1, Storage::UCD}, Layout{"ucd2x2", 2, 2, 2, Storage::UCD}),
    [](const ::testing::TestParamInfo<Layout> &i) { return std::string(i.param.name); });

// 3-D: picks in a 2-D window on an orthogonal slice of the grid, through
// korvexx; the nearest zone under the cursor of a 3-D window and the zone
// a slice plane cut in a 2-D window, in process on the off-screen driver.
class Ghosts3d : public ::testing::TestWithParam<Layout> {};

TEST_P(Ghosts3d, PicksOnAnOrthogonalSliceAreThoseOfTheGridWithoutGhosts) {
    if (GetParam().storage != Storage::RECT) GTEST_SKIP() << "other blocks slice into ucd blocks";
    kvxtest::TempDir dir;
    const Twins t = write_twins(dir, GetParam());
    const std::string script = "open grid.brek\ndefvar zs oslice(zv, zz=0.6)\ndefvar ns oslice(nv, zz=0.6)\n" +
                               pick_script("zs") + pick_script("ns");
    const kvxtest::RunResult want = ghost_grid::run(t.plain, script), got = ghost_grid::run(t.ghosted, script);
    EXPECT_EQ(want.err, "");
    EXPECT_EQ(count_of(want.out, "is not in a zone"), 2 * OUTSIDE) << want.out;
    EXPECT_LT(largest_number(want.out), GHOST) << want.out;
    EXPECT_EQ(got.err, want.err);
    EXPECT_EQ(got.out, want.out);
}

// Slices through the ghost layers at the seams (and outside) of 3-D
// grids: x = 4.5 lies in block 0's ghost layer and block 1's real zones,
// y = 1.5 likewise across the seam in y; the plane z = 0.6 and an oblique
// plane cut every block's real zones.  Each slice as an orthogonal and as
// an arbitrary slice, with points in the slice's own plane.
struct SliceCase {
    const char *of;           // the slice of a variable V
    float picks[5][2];        // the first one outside the grid
    float line[4];
};
const SliceCase SLICES[] = {
    {"oslice(V, xx=4.5)", {{3.5f, 0.5f}, {0.3f, 0.5f}, {1.0f, 0.2f}, {1.7f, 0.9f}, {2.5f, 1.2f}}, {0.2f, 0.1f, 2.5f, 1.2f}},
    {"aslice(V, 4.5,0,0, 1,0,0, 0,0,1)", {{3.5f, 0.5f}, {0.3f, 0.5f}, {1.0f, 0.2f}, {1.7f, 0.9f}, {2.5f, 1.2f}},
     {0.2f, 0.1f, 2.5f, 1.2f}},
    {"oslice(V, yy=1.5)", {{1.5f, 4.0f}, {0.5f, 4.2f}, {0.2f, 1.0f}, {1.0f, 7.0f}, {0.7f, 3.95f}}, {0.1f, 0.5f, 1.3f, 9.0f}},
    {"oslice(V, zz=0.6)", {{-1.0f, 1.0f}, {0.5f, 0.3f}, {4.2f, 1.3f}, {8.0f, 2.5f}, {3.9f, 1.2f}}, {0.5f, 0.2f, 9.0f, 2.6f}},
    {"aslice(V, 0,0,0.3, -0.1,0.05,1, 0,1,0)", {{-5.0f, 0.0f}, {4.0f, 1.0f}, {2.0f, 2.0f}, {6.0f, 0.5f}, {4.5f, 2.5f}},
     {0.5f, 0.5f, 8.0f, 2.0f}},
};

// A report without the indices of zones and nodes: they count from the
// first stored node, ghost ones included.
std::string without_indices(const std::string &report) {
    static const std::regex indices(R"(\(-?\d+(,-?\d+)+\))");
    return std::regex_replace(without_stored_numbers(report), indices, "()");
}

TEST_P(Ghosts3d, PicksAndLineOutsOnSlicesThroughGhostLayersAreThoseOfTheGridWithoutGhosts) {
    kvxtest::TempDir dir;
    const Twins t = write_twins(dir, GetParam());
    std::string script = "open grid.brek\n";
    char line[160];
    int curves = 0;
    for (const SliceCase &c : SLICES)
        for (const char *var : {"zv", "nv"}) {
            std::string of = c.of;
            of.replace(of.find('V'), 1, var);
            script += "defvar s" + std::to_string(curves) + " " + of + "\npick var=s" + std::to_string(curves) + "\n";
            for (const auto &p : c.picks) {
                std::snprintf(line, sizeof line, "pickpt 1 %g %g\n", static_cast<double>(p[0]), static_cast<double>(p[1]));
                script += line;
            }
            std::snprintf(line, sizeof line, "dist var=s%d outwin=0\nrefl x1=%g y1=%g x2=%g y2=%g name=l%d\nplot refl\n",
                          curves, static_cast<double>(c.line[0]), static_cast<double>(c.line[1]),
                          static_cast<double>(c.line[2]), static_cast<double>(c.line[3]), curves);
            script += line;
            curves++;
        }
    for (int c = 0; c < curves; c++) script += std::string("disp ") + static_cast<char>('A' + c) + " 0 100\n";
    const kvxtest::RunResult want = ghost_grid::run(t.plain, script), got = ghost_grid::run(t.ghosted, script);
    EXPECT_EQ(want.err, "");
    EXPECT_EQ(got.err, want.err);
    const std::string w = without_indices(want.out);
    EXPECT_EQ(count_of(w, "is not in a zone"), curves) << w;
    EXPECT_EQ(count_of(w, "Display curve "), curves) << w;
    EXPECT_LT(largest_number(w), GHOST) << w;
    EXPECT_EQ(without_indices(got.out), w);
}

struct Picks3d {
    std::vector<std::string> nearest, sliced;
};

Picks3d picks_3d(const std::string &file) {
    Picks3d r;
    scene::start();
    int opened = -1;
    kvxtest::captured(1, [&] { opened = Open(file.c_str()); });
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(scene::plot_pc("zv", 1, 0), 0);
    EXPECT_EQ(GetDisplayRank(0), 3);
    PUpdateWorkstation(1, 1);
    std::snprintf(GetDisplayState(0)->options.pick.var, NAME_LEN, "%s", "zv");
    FreePickData(0);
    ResetPickLetter();
    for (float sx : {0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f})
        for (float sy : {0.42f, 0.5f, 0.58f}) {
            std::string err = kvxtest::captured(2, [&] { Do3dQuery(0, 0, 0, sx, sy, nullptr); });
            r.nearest.push_back(err.empty() ? LastPickText() : err);
        }
    FreePickData(0);
    scene::start();
    kvxtest::captured(1, [&] { opened = Open(file.c_str()); });
    EXPECT_EQ(opened, 0);
    std::snprintf(GetDisplayState(0)->options.pick.var, NAME_LEN, "%s", "zv");
    // The plane z = 0.6, its frame along x and y.
    const float points[9] = {0, 1, 0.6f, 0, 0, 0.6f, 1, 0, 0.6f};
    StoreSliceTransform(points);
    ResetPickLetter();
    for (const Point2 &p : PICKS)
        r.sliced.push_back(kvxtest::captured(1, [&] { Do3dQuery(0, p.x, p.y, p.x, p.y, nullptr); }));
    ResetSliceTransform(0);
    FreePickData(0);
    return r;
}

TEST_P(Ghosts3d, NearestAndSlicedPicksAreThoseOfTheGridWithoutGhosts) {
    kvxtest::TempDir dir;
    const Twins t = write_twins(dir, GetParam());
    Picks3d want = picks_3d(t.plain + "/grid.brek"), got = picks_3d(t.ghosted + "/grid.brek");
    if (GetParam().storage == Storage::UCD)
        for (Picks3d *p : {&want, &got})
            for (std::vector<std::string> *reports : {&p->nearest, &p->sliced})
                for (std::string &r : *reports) r = without_stored_numbers(r);
    int surfaces = 0;
    for (const std::string &s : want.nearest) surfaces += s.find(" = ") != std::string::npos;
    EXPECT_GE(surfaces, 12);
    ASSERT_EQ(got.nearest.size(), want.nearest.size());
    for (size_t k = 0; k < want.nearest.size(); ++k) {
        EXPECT_LT(largest_number(want.nearest[k]), GHOST) << want.nearest[k];
        EXPECT_EQ(got.nearest[k], want.nearest[k]) << k;
    }
    ASSERT_EQ(got.sliced.size(), want.sliced.size());
    int outside = 0;
    for (size_t k = 0; k < want.sliced.size(); ++k) {
        outside += count_of(want.sliced[k], "is not in a zone");
        EXPECT_LT(largest_number(want.sliced[k]), GHOST) << want.sliced[k];
        EXPECT_EQ(got.sliced[k], want.sliced[k]) << k;
    }
    EXPECT_EQ(outside, OUTSIDE);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Ghosts3d,
                         ::testing::Values(Layout{"rect1x1", 3, 1, 1, Storage::RECT},
                                           Layout{"rect2x2", 3, 2, 2, Storage::RECT},
                                           Layout{"rect2x2seams", 3, 2, 2, Storage::RECT, Ghosts::SEAMS},
                                           Layout{"curv2x2", 3, 2, 2, Storage::CURV},
                                           Layout{"ucd2x2seams", 3, 2, 2, Storage::UCD, Ghosts::SEAMS}),
                         [](const ::testing::TestParamInfo<Layout> &i) { return std::string(i.param.name); });

}  // namespace ghost_layers
