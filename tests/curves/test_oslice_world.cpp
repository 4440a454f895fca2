// World coordinates wherever the data lies, through korvexx: an
// orthogonal slice of one small block placed at 0, at 3990 and 4010 (either
// side of where the slice is cut from a round number near the data) and
// four million units out gives the same picks typed in world coordinates,
// the same line-out along a world line, a 2-D window set by wp and shown
// by "show view" in world coordinates, and axis labels of the world (the
// pages' text read back by Ghostscript); two slices drawn into one window
// share its frame, and a window set before its slice or flipped keeps the
// world's limits.  Tick labels of a 2-D grid a million and four million
// units out tell their ticks apart, and pick positions at 1e-9 read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/command_output.h"

namespace oslice_world {

// A rectilinear block of unit zones: nodes at offset + (0 .. n-1) along
// each of its axes (exact floats at every offset used here); the zone
// variable zv names the zone, i + 10 j + 100 k.
void put_block(DBfile *f, const char *mesh, const char *var, int ndims, int n, const double offset[3],
               double unit = 1)
{
    std::vector<float> axis[3];
    for (int a = 0; a < ndims; a++)
        for (int i = 0; i < n; i++) axis[a].push_back(static_cast<float>(offset[a] + unit * i));
    std::vector<float> zone;
    for (int k = 0; k < (ndims == 3 ? n - 1 : 1); k++)
        for (int j = 0; j < n - 1; j++)
            for (int i = 0; i < n - 1; i++) zone.push_back(static_cast<float>(i + 10 * j + 100 * k));
    const int dims[3] = {n, n, n}, zdims[3] = {n - 1, n - 1, n - 1};
    const void *coords[3] = {axis[0].data(), axis[1].data(), axis[2].data()};
    ASSERT_EQ(DBPutQuadmesh(f, mesh, nullptr, coords, dims, ndims, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, var, mesh, zone.data(), zdims, ndims, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
}

void write_block(const std::string &path, double x, int ndims, int n, double unit = 1)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "placed block", DB_HXF);
    ASSERT_NE(f, nullptr);
    const double at[3] = {x, x, x};
    put_block(f, "mesh", "zv", ndims, n, at, unit);
    ASSERT_EQ(DBClose(f), 0);
}

std::string num(double v)
{
    char t[64];
    std::snprintf(t, sizeof t, "%.17g", v);
    return t;
}

// The texts of each page of a PostScript file, as Ghostscript reads them.
std::vector<std::vector<std::string>> page_texts(const std::string &path)
{
    const std::string xml = kvx_command_output("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -dTextFormat=0 "
                                               "-sOutputFile=- '" + path + "'");
    std::vector<std::vector<std::string>> pages;
    static const std::regex span(R"(<page|<span [^>]*>((?:.|\n)*?)</span>)"), ch(R"re(c="([^"]*)")re");
    for (std::sregex_iterator it(xml.begin(), xml.end(), span), end; it != end; ++it) {
        if (!(*it)[1].matched) {
            pages.emplace_back();
            continue;
        }
        std::string text, inside = (*it)[1];
        for (std::sregex_iterator c(inside.begin(), inside.end(), ch); c != std::sregex_iterator(); ++c)
            text += (*c)[1];
        if (!pages.empty()) pages.back().push_back(text);
    }
    return pages;
}

int count(const std::vector<std::string> &texts, const std::string &t)
{
    int n = 0;
    for (const std::string &s : texts) n += s == t;
    return n;
}

// Where the block lies, and how its labels of the values from offset to
// offset + 4 read: divided by 10^exponent with so many decimals.
struct Place {
    double offset;
    int exponent, decimals;   // the labels' (exponent 0: none)
    const char *title;        // the exponent in the axes' titles ("": none)
    double plane;             // how near the plane lies to 60 % of the block
    // The x axis's labels where those of its step would touch: their step
    // on the whole block (and their decimals) and on its middle.
    double x_whole;
    int x_decimals;
    double x_middle;
};
// At 3990 the block lies near enough to 0 to be cut in its own floats
// (which step by 1/4096 there); at 4010 and four million it is cut from
// a round number near it, exactly as at 0.
const Place PLACES[] = {{0, 0, 1, "", 1e-6, 0.5, 1, 0.2},
                        {3990, 3, 4, "10e3", 2.5e-4, 0.5, 4, 0.4},
                        {4010, 3, 4, "10e3", 1e-6, 0.5, 4, 0.4},
                        {4e6, 6, 7, "10e6", 1e-6, 1, 6, 0.4}};

// The labels lo, lo + step, ... hi as the axes print them.
std::vector<std::string> labels(const Place &p, double lo, double hi, double step, int decimals)
{
    std::vector<std::string> out;
    for (double v = lo; v <= hi + step / 2; v += step) {
        char t[64];
        if (p.exponent == 0 && v == 0)
            std::snprintf(t, sizeof t, "0");
        else
            std::snprintf(t, sizeof t, "%.*f", decimals, v / std::pow(10.0, p.exponent));
        out.push_back(t);
    }
    return out;
}

class OsliceWorld : public ::testing::TestWithParam<Place> {};

// The slice of the whole block at z = 60 % and the window set to the
// middle of it: both axes labelled with the world's numbers, and the window
// shown as the world's.
TEST_P(OsliceWorld, AxisLabelsAndWindowAreTheWorlds)
{
    const Place &p = GetParam();
    const double X = p.offset;
    kvxtest::TempDir dir;
    write_block(dir.file("grid.brek"), X, 3, 5);
    const std::string script = "foutput type=ps rootname=axes\nopen grid.brek\ndefvar s oslice(zv, pz=60)\n"
                               "pc var=s\nplot pc\nredraw\nwp " + num(X + 1) + " " + num(X + 3) + " " + num(X + 1) +
                               " " + num(X + 3) + "\nredraw\nshow view\n";
    const kvxtest::RunResult r = kvxtest::run_headless(dir.path(), script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::vector<std::string>> pages = page_texts(dir.file("axes0000.ps"));
    ASSERT_GE(pages.size(), 2u);
    // The whole block: labels every half unit; the middle: every fifth (the
    // last, reached by adding steps, lies a rounding beyond the window).
    // The x axis takes a coarser step where the labels of those would
    // touch (far out, and on the middle of the block beside 4000).
    const std::vector<std::string> &whole = pages.front(), &middle = pages.back();
    auto expect_labels = [&](const std::vector<std::string> &page, const std::vector<std::string> &y_axis,
                             const std::vector<std::string> &x_axis) {
        std::map<std::string, int> want;
        for (const std::string &t : y_axis) want[t]++;
        for (const std::string &t : x_axis) want[t]++;
        for (const auto &[t, n] : want) EXPECT_EQ(count(page, t), n) << t;
    };
    expect_labels(whole, labels(p, X, X + 4, 0.5, p.decimals), labels(p, X, X + 4, p.x_whole, p.x_decimals));
    const double x_first = p.x_middle * std::ceil(1 / p.x_middle - 1e-9);
    expect_labels(middle, labels(p, X + 1, X + 2.8, 0.2, p.decimals),
                  labels(p, X + x_first, X + 2.8, p.x_middle, p.decimals));
    for (const std::string &t : labels(p, X, X + 0.5, 0.5, p.decimals)) EXPECT_EQ(count(middle, t), 0) << t;
    for (const char *axis : {"X Axis", "Y Axis"})
        EXPECT_EQ(count(whole, *p.title ? axis + std::string(" (") + p.title + ")" : axis), 1) << axis;
    static const std::regex window(R"(Window = (\S+) (\S+) (\S+) (\S+))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, window)) << r.out;
    for (int k = 0; k < 4; k++) EXPECT_EQ(std::stod(m[1 + k]), X + (k % 2 ? 3 : 1)) << m[0];
}

// What one run reports: the picks (their texts with the positions taken
// out, and the positions less the offset) and the line-out's points.
struct Seen {
    std::vector<std::string> reports;
    std::vector<std::vector<double>> at;
    std::vector<double> curve;
};

Seen picks_and_line(double X)
{
    kvxtest::TempDir dir;
    write_block(dir.file("grid.brek"), X, 3, 5);
    auto at = [&](double a, double b) { return num(X + a) + " " + num(X + b); };
    const std::string script = "open grid.brek\ndefvar s oslice(zv, pz=60)\npc var=s\nplot pc\npick var=zv\n"
                               "pickpt 1 " + at(1.25, 2.75) + "\npickpt 1 " + at(-1, 1) + "\npick var=s\npickpt 1 " +
                               at(3.5, 0.5) + "\ndist var=s outwin=0\ndistline 1 " + at(0.5, 1.5) + " " +
                               at(3.5, 1.5) + "\ndisp A -1 100\n";
    const kvxtest::RunResult r = kvxtest::run_headless(dir.path(), script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << X;
    Seen seen;
    static const std::regex report(R"(([A-Za-z]: (?:.* from grid\.brek at )?)\(([^)]*)\)(.*))");
    std::istringstream in(r.out);
    bool curve = false;
    for (std::string line; std::getline(in, line);) {
        const size_t prompt = line.rfind("-> ");
        if (prompt != std::string::npos) line = line.substr(prompt + 3);
        std::smatch m;
        if (line.rfind("Display curve A", 0) == 0) {
            curve = true;
        } else if (curve) {
            std::istringstream xy(line);
            for (double v; xy >> v;) seen.curve.push_back(v);
        } else if (std::regex_match(line, m, report)) {
            seen.reports.push_back(m[1].str() + "#" + m[3].str());
            std::vector<double> point;
            std::istringstream xyz(std::regex_replace(m[2].str(), std::regex(","), " "));
            for (double v; xyz >> v;) point.push_back(v - X);
            seen.at.push_back(point);
        }
    }
    return seen;
}

// Picks typed in world coordinates find the zone under them and report
// where they are in the world; the pick outside the block says where it
// missed; the line-out along a world line crosses the zones under it.
TEST_P(OsliceWorld, PicksAndLineOutsTakeAndShowTheWorlds)
{
    const Place &p = GetParam();
    const Seen seen = picks_and_line(p.offset);
    const std::vector<std::string> want = {"A: zv from grid.brek at # (1,2,2) = 221",
                                           "B: # is not in a zone.",
                                           "C: zv, pz=60 from grid.brek at # (3,0) = 203"};
    EXPECT_EQ(seen.reports, want);
    const std::vector<std::vector<double>> where = {{1.25, 2.75, 2.4}, {-1, 1, 2.4}, {3.5, 0.5}};
    ASSERT_EQ(seen.at.size(), where.size());
    for (size_t n = 0; n < where.size(); n++) {
        ASSERT_EQ(seen.at[n].size(), where[n].size()) << n;
        for (size_t c = 0; c < where[n].size(); c++)
            EXPECT_NEAR(seen.at[n][c], where[n][c], c == 2 ? p.plane : 1e-6) << n;
    }
    // Through the centres of zones (0..3, 1, 2): distance along the line,
    // and the zone's value.
    const std::vector<double> line = {0, 210, 1, 211, 2, 212, 3, 213};
    ASSERT_EQ(seen.curve.size(), line.size());
    for (size_t k = 0; k < line.size(); k++) EXPECT_NEAR(seen.curve[k], line[k], 1e-6) << k;
}

INSTANTIATE_TEST_SUITE_P(Places, OsliceWorld, ::testing::ValuesIn(PLACES),
                         [](const ::testing::TestParamInfo<Place> &i) { return "at" + std::to_string(i.index); });

// Two blocks a hundred units apart, four million out, whose slices taken
// alone would be cut from different round numbers: drawn into one window
// they share its frame, and a pick on either finds its zone.
TEST(OsliceWorldFrame, TwoSlicesInOneWindowShareItsOrigin)
{
    const double X = 4e6;
    kvxtest::TempDir dir;
    DBfile *f = DBCreate(dir.file("grid.brek").c_str(), DB_CLOBBER, 0, "two blocks", DB_HXF);
    ASSERT_NE(f, nullptr);
    const double near[3] = {X, X, X}, far[3] = {X + 96, X + 96, X};
    put_block(f, "m1", "z1", 3, 5, near);
    put_block(f, "m2", "z2", 3, 5, far);
    ASSERT_EQ(DBClose(f), 0);
    const std::string script =
        "open grid.brek\ndefvar a oslice(z1, pz=60)\ndefvar b oslice(z2, pz=60)\npc var=a\nplot pc\npc var=b\n"
        "plot pc\npick var=b\npickpt 1 " + num(X + 97.25) + " " + num(X + 98.75) + "\npick var=a\npickpt 1 " +
        num(X + 1.25) + " " + num(X + 2.75) + "\nshow view\n";
    const kvxtest::RunResult r = kvxtest::run_headless(dir.path(), script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("A: z2, pz=60 from grid.brek at (4000097.250000,4000098.750000) (1,2) = 221"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("B: z1, pz=60 from grid.brek at (4000001.250000,4000002.750000) (1,2) = 221"),
              std::string::npos)
        << r.out;
    static const std::regex window(R"(Window = (\S+) (\S+) (\S+) (\S+))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, window)) << r.out;
    for (int k = 0; k < 4; k++) EXPECT_EQ(std::stod(m[1 + k]), X + (k % 2 ? 100 : 0)) << m[0];
}

// A 2-D grid of unit zones a million and four million units out: labels
// every two units, each its own number.
TEST(TickLabels, FarOutTellTheirTicksApart)
{
    for (double X : {1e6, 4e6}) {
        kvxtest::TempDir dir;
        write_block(dir.file("grid.brek"), X, 2, 11);
        const kvxtest::RunResult r = kvxtest::run_headless(
            dir.path(), "foutput type=ps rootname=axes\nopen grid.brek\npc var=zv\nplot pc\nredraw\n");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::vector<std::string>> pages = page_texts(dir.file("axes0000.ps"));
        ASSERT_FALSE(pages.empty());
        for (int k = 0; k <= 5; k++) {
            char t[32];
            std::snprintf(t, sizeof t, "%.6f", (X + 2 * k) / 1e6);
            EXPECT_EQ(count(pages.front(), t), 2) << t;
        }
        EXPECT_EQ(count(pages.front(), "X Axis (10e6)"), 1);
        EXPECT_EQ(count(pages.front(), "Y Axis (10e6)"), 1);
    }
}

// Pick positions read back as the numbers typed, at 1e-9 as at 1: "%f"
// where it does, as many digits as they need where it does not; a number
// typed with more digits than its float needs keeps them.
TEST(PickPositions, ReadBackAtEveryScale)
{
    const struct {
        double unit;
        const char *inside, *outside;
        const char *found, *missed;
    } cases[] = {
        {1, "1.5 2.5", "6 1", "A: zv from grid.brek at (1.500000,2.500000) (1,2) = 21",
         "B: (6.000000, 1.000000) is not in a zone."},
        {1e-9, "1.5e-09 2.5e-09", "6e-09 1e-09", "A: zv from grid.brek at (1.5e-09,2.5e-09) (1,2) = 21",
         "B: (6e-09, 1e-09) is not in a zone."},
        {3e-7, "4.5e-07 7.5e-07", "1.8e-06 3e-07", "A: zv from grid.brek at (4.5e-07,7.5e-07) (1,2) = 21",
         "B: (1.8e-06, 3e-07) is not in a zone."},
        {1e-9, "1.5000000000000002e-09 2.5000000001e-09", "6.0000000000000001e-09 1e-09",
         "A: zv from grid.brek at (1.5000000000000002e-09,2.5000000001e-09) (1,2) = 21",
         "B: (6e-09, 1e-09) is not in a zone."},
    };
    for (const auto &c : cases) {
        kvxtest::TempDir dir;
        write_block(dir.file("grid.brek"), 0, 2, 5, c.unit);
        const std::string script = std::string("open grid.brek\npc var=zv\nplot pc\npick var=zv\npickpt 1 ") + c.inside +
                                   "\npickpt 1 " + c.outside + "\n";
        const kvxtest::RunResult r = kvxtest::run_headless(dir.path(), script);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.found), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.missed), std::string::npos) << r.out;
    }
}


// A window set by wp before the slice is drawn keeps its world limits once
// the slice gives the window its origin; flipxy exchanges the window's axes
// and picks still take the data's.
TEST(OsliceWorldFrame, WindowSetBeforeTheSliceAndFlippedStaysTheWorlds)
{
    const double X = 4e6;
    kvxtest::TempDir dir;
    write_block(dir.file("grid.brek"), X, 3, 5);
    // Last, a line whose ends are the same: no line; and one whose ends
    // differ by less than the window's floats tell apart: a line a
    // billionth long, on which no zone has its middle.
    const std::string script = "open grid.brek\ndefvar s oslice(zv, pz=60)\nwp " + num(X + 1) + " " + num(X + 3) + " " +
                               num(X + 1.5) + " " + num(X + 3.5) + "\npc var=s\nplot pc\nshow view\nflipxy on\n"
                               "show view\npick var=zv\npickpt 1 " + num(X + 1.25) + " " + num(X + 2.75) +
                               "\ndist var=s outwin=0\ndistline 1 " + num(X + 1) + " " + num(X + 1) + " " +
                               num(X + 1) + " " + num(X + 1) + "\ndistline 1 " + num(X + 1) + " " + num(X + 1) + " " +
                               num(X + 1 + 1e-9) + " " + num(X + 1) + "\n";
    const kvxtest::RunResult r = kvxtest::run_headless(dir.path(), script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Korvex Error: (Reference) -- The reference line has no length.\n"
                     "Korvex Error: (Reference) -- No zones were intersected by the reference line.\n");
    // Typed before the window had its origin, the limits were kept as
    // floats there: quarters, exact at four million.
    EXPECT_NE(r.out.find("Window = 4000001 4000003 4000001.5 4000003.5\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Window = 4000001.5 4000003.5 4000001 4000003\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("A: zv from grid.brek at (4000001.250000,4000002.750000,4000002.400000) (1,2,2) = 221"),
              std::string::npos)
        << r.out;
}

}  // namespace oslice_world
