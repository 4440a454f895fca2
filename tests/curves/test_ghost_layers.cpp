// Blocks with ghost layers: one grid stored as one block or as 2 x 1 and
// 2 x 2 blocks, each block once with a layer of ghost nodes and zones (on
// every side, or at the seams between blocks alone) and once without,
// gives the same picks and line-outs.  The ghost entries hold values no
// real entry has, so a report or a curve that shows one is plainly wrong;
// the base index of every block is its first stored node's place in the
// whole grid, so that the reports of both twins name the same zones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "engine/curves/pick.h"
#include "engine/data/expr.h"
#include "engine/data/mwd.h"
#include "engine/operators/slice.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/windows.h"
#include "ruv/ruv.h"
#include "tests/engine/engine_test_util.h"
#include "tests/plots_draw/scene.h"

namespace ghost_layers {

// Nodes of the whole grid along x, y and z.
constexpr int N[3] = {7, 5, 4};
// Ghost entries hold GHOST plus their index; real values stay far below.
constexpr float GHOST = 1000;

// Unevenly spaced, rising; defined beyond the grid for the outer ghosts.
float coord(int axis, int i) {
    const float t = static_cast<float>(i);
    return axis == 0 ? t + 0.1f * t * t : axis == 1 ? 0.5f * t + 0.05f * t * t : 0.3f * t + 0.05f * t * t;
}
float node_value(const float p[3]) { return 2 * p[0] + 3 * p[1] + p[0] * p[1] + p[2] * p[2]; }
float zone_value(const float p[3]) { return p[0] * p[0] + 10 * p[1] + 5 * p[2]; }

enum class Storage { RECT, CURV, UCD };

// Where a block has a layer of ghost nodes and zones.
enum class Ghosts { NONE, EVERY_SIDE, SEAMS };

struct Layout {
    const char *name;
    int ndims;      // 2 or 3
    int bx, by;     // blocks along x and y
    Storage storage;
    Ghosts ghosts = Ghosts::EVERY_SIDE;   // of the ghosted twin
};
void PrintTo(const Layout &l, std::ostream *os) { *os << l.name; }

// The first and last global node of part p of `parts` along an axis.
void span(int axis, int parts, int p, int *first, int *last) {
    const int zones = N[axis] - 1;
    *first = zones * p / parts;
    *last = zones * (p + 1) / parts;
}

// Option lists whose values live as long as the list.
struct Options {
    DBoptlist *list = DBMakeOptlist(8);
    int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0}, base[3] = {1, 1, 1};
    ~Options() { DBFreeOptlist(list); }
};

// Block (a, c) of the layout into the file's current directory as "mesh",
// node variable "nv" and zone variable "zv".
void write_block(DBfile *f, const Layout &l, int a, int c, Ghosts ghosts) {
    const int nd = l.ndims;
    int first[3] = {0, 0, 0}, last[3] = {0, 0, 0}, real_first[3] = {0, 0, 0}, real_last[3] = {0, 0, 0};
    int n[3] = {1, 1, 1}, zn[3] = {1, 1, 1}, lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (int axis = 0; axis < nd; ++axis) {
        if (axis == 0)
            span(0, l.bx, a, &real_first[0], &real_last[0]);
        else if (axis == 1)
            span(1, l.by, c, &real_first[1], &real_last[1]);
        else
            span(2, 1, 0, &real_first[2], &real_last[2]);
        if (ghosts == Ghosts::EVERY_SIDE) {
            lo[axis] = hi[axis] = 1;
        } else if (ghosts == Ghosts::SEAMS && axis < 2) {
            const int part = axis == 0 ? a : c, parts = axis == 0 ? l.bx : l.by;
            lo[axis] = part > 0, hi[axis] = part < parts - 1;
        }
        first[axis] = real_first[axis] - lo[axis], last[axis] = real_last[axis] + hi[axis];
        n[axis] = last[axis] - first[axis] + 1, zn[axis] = n[axis] - 1;
    }
    auto real_node = [&](const int g[3]) {
        for (int axis = 0; axis < nd; ++axis)
            if (g[axis] < real_first[axis] || g[axis] > real_last[axis]) return false;
        return true;
    };
    auto real_zone = [&](const int g[3]) {
        for (int axis = 0; axis < nd; ++axis)
            if (g[axis] < real_first[axis] || g[axis] >= real_last[axis]) return false;
        return true;
    };
    auto point = [&](const int g[3], bool half, float p[3]) {
        for (int axis = 0; axis < 3; ++axis)
            p[axis] = axis < nd ? (coord(axis, g[axis]) + (half ? coord(axis, g[axis] + 1) : coord(axis, g[axis]))) / 2
                                : 0.0f;
    };
    std::vector<float> nv, zv;
    std::vector<float> cx[3];
    for (int k = 0; k < n[2]; ++k)
        for (int j = 0; j < n[1]; ++j)
            for (int i = 0; i < n[0]; ++i) {
                const int g[3] = {first[0] + i, first[1] + j, first[2] + k};
                float p[3];
                point(g, false, p);
                for (int axis = 0; axis < nd; ++axis) cx[axis].push_back(p[axis]);
                nv.push_back(real_node(g) ? node_value(p) : GHOST + static_cast<float>(nv.size()));
            }
    for (int k = 0; k < zn[2]; ++k)
        for (int j = 0; j < zn[1]; ++j)
            for (int i = 0; i < zn[0]; ++i) {
                const int g[3] = {first[0] + i, first[1] + j, first[2] + k};
                float p[3];
                point(g, true, p);
                zv.push_back(real_zone(g) ? zone_value(p) : GHOST + static_cast<float>(zv.size()));
            }
    Options o;
    for (int axis = 0; axis < nd; ++axis) o.lo[axis] = lo[axis], o.hi[axis] = hi[axis], o.base[axis] = 1 + first[axis];
    if (ghosts != Ghosts::NONE) {
        DBAddOption(o.list, OPT_LO_OFFSET, o.lo);
        DBAddOption(o.list, OPT_HI_OFFSET, o.hi);
    }
    if (l.storage == Storage::UCD) {
        // Quads or hexahedra, the ghost zones split between the front and
        // the back of the zone list.
        std::vector<int> real, ghost;
        for (int k = 0; k < zn[2]; ++k)
            for (int j = 0; j < zn[1]; ++j)
                for (int i = 0; i < zn[0]; ++i) {
                    const int g[3] = {first[0] + i, first[1] + j, first[2] + k};
                    (real_zone(g) ? real : ghost).push_back(i + zn[0] * (j + zn[1] * k));
                }
        const int front = static_cast<int>(ghost.size() / 2);
        std::vector<int> order(ghost.begin(), ghost.begin() + front);
        order.insert(order.end(), real.begin(), real.end());
        order.insert(order.end(), ghost.begin() + front, ghost.end());
        std::vector<int> nodelist;
        std::vector<float> zone_values;
        for (int z : order) {
            const int i = z % zn[0], j = z / zn[0] % zn[1], k = z / zn[0] / zn[1];
            for (int layer = 0; layer < (nd == 3 ? 2 : 1); ++layer) {
                const int o = n[0] * n[1] * (k + layer);
                for (int corner : {i + n[0] * j, i + 1 + n[0] * j, i + 1 + n[0] * (j + 1), i + n[0] * (j + 1)})
                    nodelist.push_back(o + corner);
            }
            zone_values.push_back(zv[static_cast<size_t>(z)]);
        }
        const int nzones = static_cast<int>(order.size());
        const int type = nd == 3 ? DB_ZONETYPE_HEX : DB_ZONETYPE_QUAD, size = nd == 3 ? 8 : 4;
        ASSERT_EQ(DBPutZonelist2(f, "zl", nzones, nd, nodelist.data(), static_cast<int>(nodelist.size()), 0, front,
                                 static_cast<int>(ghost.size()) - front, &type, &size, &nzones, 1, nullptr),
                  0);
        const void *coords[3] = {cx[0].data(), cx[1].data(), cx[2].data()};
        const int nnodes = static_cast<int>(nv.size());
        ASSERT_EQ(DBPutUcdmesh(f, "mesh", nd, nullptr, coords, nnodes, nzones, "zl", nullptr, DB_FLOAT, nullptr), 0);
        ASSERT_EQ(DBPutUcdvar1(f, "nv", "mesh", nv.data(), nnodes, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
        ASSERT_EQ(DBPutUcdvar1(f, "zv", "mesh", zone_values.data(), nzones, nullptr, 0, DB_FLOAT, DB_ZONECENT,
                               nullptr),
                  0);
        return;
    }
    DBAddOption(o.list, OPT_BASEINDEX, o.base);
    std::vector<float> axes[3];
    const void *coords[3];
    if (l.storage == Storage::RECT) {
        for (int axis = 0; axis < nd; ++axis) {
            for (int i = 0; i < n[axis]; ++i) axes[axis].push_back(coord(axis, first[axis] + i));
            coords[axis] = axes[axis].data();
        }
    } else {
        for (int axis = 0; axis < nd; ++axis) coords[axis] = cx[axis].data();
    }
    ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, n, nd, DB_FLOAT,
                            l.storage == Storage::RECT ? DB_COLLINEAR : DB_NONCOLLINEAR, o.list),
              0);
    ASSERT_EQ(DBPutQuadvar1(f, "nv", "mesh", nv.data(), n, nd, nullptr, 0, DB_FLOAT, DB_NODECENT, o.list), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "zv", "mesh", zv.data(), zn, nd, nullptr, 0, DB_FLOAT, DB_ZONECENT, o.list), 0);
}

// The layout into path: a single block at the root, or the blocks in
// directories /block0, /block1, ... under multi-block objects.
void write_grid(const std::string &path, const Layout &l, Ghosts ghosts) {
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "ghost layers", DB_HXF);
    ASSERT_NE(f, nullptr);
    const int blocks = l.bx * l.by;
    if (blocks == 1) {
        write_block(f, l, 0, 0, ghosts);
        DBClose(f);
        return;
    }
    std::vector<std::string> names[3];
    for (int b = 0; b < blocks; ++b) {
        const std::string dir = "/block" + std::to_string(b);
        ASSERT_EQ(DBMkDir(f, dir.c_str()), 0);
        ASSERT_EQ(DBSetDir(f, dir.c_str()), 0);
        write_block(f, l, b % l.bx, b / l.bx, ghosts);
        ASSERT_EQ(DBSetDir(f, "/"), 0);
        for (const char *o : {"mesh", "nv", "zv"}) names[o[0] == 'm' ? 0 : o[0] == 'n' ? 1 : 2].push_back(dir + "/" + o);
    }
    std::vector<const char *> ptrs[3];
    for (int o = 0; o < 3; ++o)
        for (const std::string &s : names[o]) ptrs[o].push_back(s.c_str());
    const bool ucd = l.storage == Storage::UCD;
    std::vector<int> mesh_types(static_cast<size_t>(blocks), ucd ? DB_UCDMESH : DB_QUADMESH);
    std::vector<int> var_types(static_cast<size_t>(blocks), ucd ? DB_UCDVAR : DB_QUADVAR);
    ASSERT_EQ(DBPutMultimesh(f, "mesh", blocks, ptrs[0].data(), mesh_types.data(), nullptr), 0);
    ASSERT_EQ(DBPutMultivar(f, "nv", blocks, ptrs[1].data(), var_types.data(), nullptr), 0);
    ASSERT_EQ(DBPutMultivar(f, "zv", blocks, ptrs[2].data(), var_types.data(), nullptr), 0);
    DBClose(f);
}

// The same grid without and with ghost layers, in two directories of dir.
struct Twins {
    std::string plain, ghosted;
};
Twins write_twins(const kvxtest::TempDir &dir, const Layout &l) {
    dir.write("plain/grid.brek", ""), dir.write("ghosted/grid.brek", "");
    Twins t{dir.file("plain"), dir.file("ghosted")};
    write_grid(t.plain + "/grid.brek", l, Ghosts::NONE);
    write_grid(t.ghosted + "/grid.brek", l, l.ghosts);
    return t;
}

// A pick report without the numbers of stored zones and nodes: the ghost
// entries of a ucd block shift those of its real ones.
std::string without_stored_numbers(const std::string &report) {
    static const std::regex zone_line(R"(zone = \d+, nodes = [\d ]*\n)"), node(R"(node \d+ = )");
    return std::regex_replace(std::regex_replace(report, zone_line, ""), node, "node = ");
}

kvxtest::RunResult run(const std::string &dir, const std::string &script) {
    kvxtest::RunOptions o;
    o.args = {"-nowin"};
    o.input = script;
    o.cwd = dir;
    o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", dir}, {"VEZODURIVA", dir}};
    return kvxtest::run_engine(o);
}

// The largest number in a text (0 when there is none).
double largest_number(const std::string &text) {
    static const std::regex number(R"(-?\d+(\.\d+)?(e[-+]\d+)?)");
    double most = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it)
        most = std::max(most, std::fabs(std::atof(it->str().c_str())));
    return most;
}

int count_of(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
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
    const kvxtest::RunResult want = run(t.plain, script), got = run(t.ghosted, script);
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
    const kvxtest::RunResult want = run(t.plain, script), got = run(t.ghosted, script);
    EXPECT_EQ(want.err, "");
    EXPECT_EQ(count_of(want.out, "Display curve "), 2 * NLINES) << want.out;
    EXPECT_LT(largest_number(want.out), GHOST) << want.out;
    EXPECT_EQ(got.err, want.err);
    EXPECT_EQ(got.out, want.out);
}

// The pseudocolour plot draws the real zones of every block, and only
// those: with ghost layers at the seams alone the view is the same, and
// the pictures cover the same pixels (ImageMagick compares the masks of
// what is drawn right of the legend, the date rows left out; the legend's
// numbers of ucd blocks count their ghost values).
TEST_P(Ghosts2d, PseudocolourPlotsCoverTheRealZones) {
    if (GetParam().bx * GetParam().by == 1) GTEST_SKIP() << "a single block has no seams";
    if (GetParam().ghosts == Ghosts::SEAMS) GTEST_SKIP() << "drawn with ghost layers at the seams alone in any case";
    kvxtest::TempDir dir;
    Layout seams = GetParam();
    seams.ghosts = Ghosts::SEAMS;
    const Twins t = write_twins(dir, seams);
    const std::string script = "open grid.brek\npc var=zv\nplot pc\nsavewin filename=pic type=ppm\nsavewin\n";
    std::string masks[2];
    for (int k = 0; k < 2; ++k) {
        const std::string where = k ? t.ghosted : t.plain;
        const kvxtest::RunResult r = run(where, script);
        EXPECT_EQ(r.err, "");
        masks[k] = where + "/mask.pbm";
        const int made = std::system(("convert " + where + "/pic.ppm -crop 774x960+250+0 +repage -fill black "
                                      "+opaque white " + masks[k]).c_str());
        ASSERT_EQ(made, 0);
    }
    FILE *p = popen(("compare -metric AE " + masks[0] + " " + masks[1] + " null: 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char text[64] = "";
    ASSERT_NE(std::fgets(text, sizeof text, p), nullptr);
    pclose(p);
    EXPECT_STREQ(text, "0");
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
    const kvxtest::RunResult want = run(t.plain, script), got = run(t.ghosted, script);
    EXPECT_EQ(want.err, "");
    EXPECT_EQ(count_of(want.out, "is not in a zone"), 2 * OUTSIDE) << want.out;
    EXPECT_LT(largest_number(want.out), GHOST) << want.out;
    EXPECT_EQ(got.err, want.err);
    EXPECT_EQ(got.out, want.out);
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
