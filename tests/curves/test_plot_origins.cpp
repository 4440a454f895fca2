// One 2-D origin per plot, through korvexx: a window showing an
// orthogonal slice of data far from 0 beside a plot of data that no slice
// flattened (a 2-D block of the same file, or of another file opened into
// the window) draws, picks and lines out each where it lies, before and
// after the slice is deleted; two far slices in one window (4000 and
// 9000, four million and minus four million) are both shown where they
// lie, picked and lined out at world points of each.  The pictures are
// read back against those of each plot drawn alone from the same world
// window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/command_output.h"

namespace plot_origins {

std::string num(double v)
{
    char t[64];
    std::snprintf(t, sizeof t, "%.17g", v);
    return t;
}

// A rectilinear block of unit zones with nodes at at[a] + 0 .. n - 1 along
// each of its ndims axes; its zone variable names the zone, i + 10 j +
// 100 k (plus base).
void put_block(DBfile *f, const std::string &mesh, const std::string &var, int ndims, int n, const double *at,
               float base = 0)
{
    std::vector<float> axis[3];
    for (int a = 0; a < ndims; a++)
        for (int i = 0; i < n; i++) axis[a].push_back(static_cast<float>(at[a] + i));
    std::vector<float> zone;
    for (int k = 0; k < (ndims == 3 ? n - 1 : 1); k++)
        for (int j = 0; j < n - 1; j++)
            for (int i = 0; i < n - 1; i++) zone.push_back(base + static_cast<float>(i + 10 * j + 100 * k));
    const int dims[3] = {n, n, n}, zdims[3] = {n - 1, n - 1, n - 1};
    const void *coords[3] = {axis[0].data(), axis[1].data(), axis[2].data()};
    ASSERT_EQ(DBPutQuadmesh(f, mesh.c_str(), nullptr, coords, dims, ndims, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, var.c_str(), mesh.c_str(), zone.data(), zdims, ndims, nullptr, 0, DB_FLOAT,
                            DB_ZONECENT, nullptr),
              0);
}

// Blocks of one file: name, dimensions and where their first node lies.
struct Placed {
    const char *mesh, *var;
    int ndims;
    double x, y;
};

void write_file(const std::string &path, const std::vector<Placed> &blocks)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "placed blocks", DB_HXF);
    ASSERT_NE(f, nullptr);
    for (const Placed &b : blocks) {
        const double at[3] = {b.x, b.y, b.x};
        put_block(f, b.mesh, b.var, b.ndims, 5, at);
    }
    ASSERT_EQ(DBClose(f), 0);
}

// The pick reports of a run, in order (letter, variable, file, position
// and zone as printed), and the line-outs' points.
struct Seen {
    std::vector<std::string> picks;
    std::vector<std::vector<double>> curves;
    std::vector<std::string> windows;   // "Window = ..." lines of show view
};

Seen seen(const std::string &out)
{
    Seen s;
    std::istringstream in(out);
    bool curve = false;
    static const std::regex pick(R"(([A-Za-z]): .*)");
    for (std::string line; std::getline(in, line);) {
        const size_t prompt = line.rfind("-> ");
        if (prompt != std::string::npos) line = line.substr(prompt + 3);
        if (line.rfind("Display curve", 0) == 0) {
            curve = true;
            s.curves.emplace_back();
            continue;
        }
        if (curve) {
            std::istringstream xy(line);
            std::vector<double> v;
            for (double d; xy >> d;) v.push_back(d);
            if (v.size() == 2) {
                s.curves.back().insert(s.curves.back().end(), v.begin(), v.end());
                continue;
            }
            curve = false;
        }
        if (line.rfind("Window = ", 0) == 0)
            s.windows.push_back(line);
        else if (std::regex_match(line, pick) && (line.find(" from ") != std::string::npos ||
                                                   line.find("is not in a zone") != std::string::npos))
            s.picks.push_back(line);
    }
    return s;
}

// The part of a saved window that holds the plots, inside the frame's
// ticks: the labels of far data have other digits, the legends lie to the
// left and the last rows hold the date.
const char *const PLOTS = "172x172+67+29";

// A picture of the window into NAME.ppm, small enough to read back fast.
std::string save(const std::string &name)
{
    return "savewin filename=" + name + " type=ppm xres=256 yres=256\nsavewin\n";
}

// How many pixels of two pictures differ there, by more than the last
// bit of a colour that the drawing interpolates in floats from either
// place.
long differing(const std::string &a, const std::string &b)
{
    const std::string text = kvx_command_output("compare -metric AE -fuzz 1% -crop " + std::string(PLOTS) + " '" + a +
                                                "' '" + b + "' null: 2>&1");
    return std::strtol(text.c_str(), nullptr, 10);
}

// How many pixels there are saturated colours in each picture, those of
// the plots (the frame, ticks and letters are grey).
std::vector<long> coloured(const std::vector<std::string> &pictures)
{
    std::string command = "convert";
    for (const std::string &p : pictures) command += " '" + p + "'";
    command += " -crop " + std::string(PLOTS) + " +repage -colorspace HSL -channel G -separate +channel "
               "-threshold 50% -format '%[fx:mean*w*h] ' info:";
    std::istringstream in(kvx_command_output(command));
    std::vector<long> n;
    for (double v; in >> v;) n.push_back(std::lround(v));
    return n;
}

kvxtest::RunResult run(const kvxtest::TempDir &dir, const std::string &script)
{
    kvxtest::RunResult r = kvxtest::run_headless(dir.path(), script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << script;
    return r;
}

}  // namespace plot_origins

namespace plot_origins {

std::string f6(double v)
{
    char t[64];
    std::snprintf(t, sizeof t, "%f", v);
    return t;
}

// The four numbers of a "Window = " line.
std::vector<double> window_of(const std::string &line)
{
    std::istringstream in(line.substr(std::string("Window = ").size()));
    std::vector<double> v;
    for (double d; in >> d;) v.push_back(d);
    return v;
}

// A slice of a 3-D block far from 0 (cut from a round number near it) and
// a 2-D block beside it, of the same file or of another opened into the
// window after the slice was drawn.
struct Beside {
    const char *name;
    bool other_file;
    std::vector<double> far;   // where the blocks lie, as well as at 0
};
const Beside BESIDE[] = {{"same_file", false, {4e6, -4e6}}, {"other_file", true, {4e6}}};

struct BesideRun {
    Seen seen;
    std::string both, after;   // pictures with both plots, and once the slice went
};

BesideRun run_beside(const kvxtest::TempDir &dir, double X, bool other_file)
{
    auto at = [&](double a, double b) { return num(X + a) + " " + num(X + b); };
    std::string script;
    if (other_file) {
        write_file(dir.file("a.brek"), {{"m3", "z3", 3, X, X}});
        write_file(dir.file("b.brek"), {{"m2", "z2", 2, X + 6, X}});
        script = "open a.brek\ndefvar s oslice(z3, pz=60)\npc var=s\nplot pc\nopen b.brek\n";
    } else {
        write_file(dir.file("grid.brek"), {{"m3", "z3", 3, X, X}, {"m2", "z2", 2, X + 6, X}});
        script = "open grid.brek\ndefvar s oslice(z3, pz=60)\npc var=s\nplot pc\n";
    }
    script += "pc var=z2\nplot pc\nshow view\n" + save("both") + "pick var=z2\npickpt 1 " + at(7.5, 1.5) + "\n";
    if (!other_file) script += "pick var=s\npickpt 1 " + at(1.5, 2.5) + "\npick var=z2\n";
    script += "dist var=z2 outwin=0\ndistline 1 " + at(6.5, 1.5) + " " + at(9.5, 1.5) +
              "\ndisp A -1 100\ndelete pc1\n" + save("after") + "pickpt 1 " + at(8.5, 2.5) + "\ndistline 1 " + at(7.5, 0.5) + " " + at(7.5, 3.5) + "\ndisp B -1 100\nshow view\n";
    BesideRun r;
    r.seen = seen(run(dir, script).out);
    r.both = dir.file("both.ppm");
    r.after = dir.file("after.ppm");
    return r;
}

class FarSliceBeside : public ::testing::TestWithParam<Beside> {};

// Drawn, picked and lined out where each lies, before and after the slice
// is deleted, four million units out either way as at 0.
TEST_P(FarSliceBeside, EachPlotStaysWhereItsDataLies)
{
    const bool other = GetParam().other_file;
    kvxtest::TempDir near;
    const BesideRun at0 = run_beside(near, 0, other);
    // The slice's part and the 2-D block's, alike.
    const std::vector<long> n = coloured({at0.both, at0.after});
    ASSERT_EQ(n.size(), 2u);
    EXPECT_GT(n[1], 2000);
    EXPECT_NEAR(n[0], 2 * n[1], n[1] / 10);
    for (double X : GetParam().far) {
        kvxtest::TempDir dir;
        const BesideRun r = run_beside(dir, X, other);
        const char *file = other ? "b.brek" : "grid.brek";
        std::vector<std::string> picks = {std::string("A: z2 from ") + file + " at (" + f6(X + 7.5) + "," +
                                          f6(X + 1.5) + ") (1,1) = 11"};
        if (!other)
            picks.push_back("B: z3, pz=60 from grid.brek at (" + f6(X + 1.5) + "," + f6(X + 2.5) + ") (1,2) = 221");
        picks.push_back(std::string(other ? "B" : "C") + ": z2 from " + file + " at (" + f6(X + 8.5) + "," +
                        f6(X + 2.5) + ") (2,2) = 22");
        EXPECT_EQ(r.seen.picks, picks) << X;
        const std::vector<std::vector<double>> curves = {{0, 10, 1, 11, 2, 12, 3, 13}, {0, 1, 1, 11, 2, 21, 3, 31}};
        EXPECT_EQ(r.seen.curves, curves) << X;
        // The window spans both blocks, and stays so once the slice went.
        ASSERT_EQ(r.seen.windows.size(), 2u) << X;
        EXPECT_EQ(r.seen.windows[0], r.seen.windows[1]);
        EXPECT_EQ(window_of(r.seen.windows[0]), (std::vector<double>{X, X + 10, X, X + 4})) << r.seen.windows[0];
        // The pictures are those at 0.
        EXPECT_EQ(differing(r.both, at0.both), 0) << X;
        EXPECT_EQ(differing(r.after, at0.after), 0) << X;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FarSliceBeside, ::testing::ValuesIn(BESIDE),
                         [](const ::testing::TestParamInfo<Beside> &i) { return std::string(i.param.name); });

// Two slices of blocks whose first nodes lie at x1 and x2 on every axis.
struct TwoSlices {
    double x1, x2;
};

Seen run_two(const kvxtest::TempDir &dir, const TwoSlices &t)
{
    write_file(dir.file("grid.brek"), {{"m1", "z1", 3, t.x1, t.x1}, {"m2", "z2", 3, t.x2, t.x2}});
    auto at = [](double x, double a, double b) { return num(x + a) + " " + num(x + b); };
    const std::string script =
        "open grid.brek\ndefvar a oslice(z1, pz=60)\ndefvar b oslice(z2, pz=60)\npc var=a\nplot pc\npc var=b\n"
        "plot pc\nshow view\npick var=a\npickpt 1 " + at(t.x1, 1.25, 2.75) + "\npick var=b\npickpt 1 " +
        at(t.x2, 3.5, 0.5) + "\ndist var=a outwin=0\ndistline 1 " + at(t.x1, 0.5, 1.5) + " " + at(t.x1, 3.5, 1.5) +
        "\ndisp A -1 100\ndist var=b\ndistline 1 " + at(t.x2, 0.5, 2.5) + " " + at(t.x2, 3.5, 2.5) +
        "\ndisp B -1 100\ndelete pc2\nshow view\npick var=a\npickpt 1 " + at(t.x1, 2.5, 0.5) + "\ndist var=a\n"
        "distline 1 " + at(t.x1, 1.5, 0.5) + " " + at(t.x1, 1.5, 3.5) + "\ndisp C -1 100\n";
    return seen(run(dir, script).out);
}

class FarSlicesTogether : public ::testing::TestWithParam<TwoSlices> {};

// Both are shown where they lie, picked and lined out at world points of
// each; the window stays as it was once the second is deleted, and the
// first is still picked and lined out.
TEST_P(FarSlicesTogether, EachIsShownPickedAndLinedOutWhereItLies)
{
    const TwoSlices &t = GetParam();
    kvxtest::TempDir dir;
    const Seen s = run_two(dir, t);
    const std::vector<std::string> picks = {
        "A: z1, pz=60 from grid.brek at (" + f6(t.x1 + 1.25) + "," + f6(t.x1 + 2.75) + ") (1,2) = 221",
        "B: z2, pz=60 from grid.brek at (" + f6(t.x2 + 3.5) + "," + f6(t.x2 + 0.5) + ") (3,0) = 203",
        "C: z1, pz=60 from grid.brek at (" + f6(t.x1 + 2.5) + "," + f6(t.x1 + 0.5) + ") (2,0) = 202"};
    EXPECT_EQ(s.picks, picks);
    const std::vector<std::vector<double>> curves = {
        {0, 210, 1, 211, 2, 212, 3, 213}, {0, 220, 1, 221, 2, 222, 3, 223}, {0, 201, 1, 211, 2, 221, 3, 231}};
    EXPECT_EQ(s.curves, curves);
    ASSERT_EQ(s.windows.size(), 2u);
    EXPECT_EQ(s.windows[0], s.windows[1]);
    const double lo = std::min(t.x1, t.x2), hi = std::max(t.x1, t.x2) + 4;
    EXPECT_EQ(window_of(s.windows[0]), (std::vector<double>{lo, hi, lo, hi})) << s.windows[0];
}

INSTANTIATE_TEST_SUITE_P(Places, FarSlicesTogether,
                         ::testing::Values(TwoSlices{4000, 9000}, TwoSlices{4e6, -4e6}, TwoSlices{-4e6, 4e6}),
                         [](const ::testing::TestParamInfo<TwoSlices> &i) { return "at" + std::to_string(i.index); });

// The pictures of two slices side by side, one cut from a round number
// near it and the other in its own floats (4010 and 4000), together and
// each alone once the other is deleted (the second drawn again), are
// those of the same blocks at 10 and 0.
TEST(FarSlicesTogether, PicturesAreThoseNearZero)
{
    auto pictures = [](const kvxtest::TempDir &dir, double x) {
        write_file(dir.file("grid.brek"), {{"m1", "z1", 3, x, x}, {"m2", "z2", 3, x + 10, x}});
        run(dir, "open grid.brek\ndefvar a oslice(z1, pz=60)\ndefvar b oslice(z2, pz=60)\npc var=a\nplot pc\n"
                 "pc var=b\nplot pc\n" + save("both") + "delete pc2\n" + save("first") + "plot pc\ndelete pc1\n" +
                 save("second"));
    };
    kvxtest::TempDir near, far;
    pictures(near, 0);
    pictures(far, 4000);
    const std::vector<long> n = coloured({near.file("both.ppm"), near.file("first.ppm"), near.file("second.ppm")});
    ASSERT_EQ(n.size(), 3u);
    EXPECT_GT(n[1], 1000);
    EXPECT_EQ(n[1], n[2]);
    EXPECT_EQ(n[0], n[1] + n[2]);
    for (const char *p : {"both.ppm", "first.ppm", "second.ppm"})
        EXPECT_EQ(differing(far.file(p), near.file(p)), 0) << p;
}

}  // namespace plot_origins
