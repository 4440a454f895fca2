// Room for the labels of the 2-D axes, read from PostScript saves of
// korvexx: the labels of an axis never touch, far from 0 and on a narrow
// axis alike, every label lies in the window and within its frame, and an
// axis with room for its labels keeps the step it always had.  The saves
// hold each text at its place with its width on the page (0 to 65536 in
// both directions across the window).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "tests/engine/engine_test_util.h"

namespace axis_room {

constexpr double PAGE = 65536;
constexpr double CHAR_H = 0.01 * PAGE;
// The 2-D viewport of a window: its frame.
constexpr double FRAME_X0 = 0.25 * PAGE, FRAME_X1 = 0.95 * PAGE, FRAME_Y0 = 0.2 * PAGE, FRAME_Y1 = 0.9 * PAGE;

// A 2-D rectilinear block of nx x ny nodes from (x0, y0) by (dx, dy), in
// floats, with a zone variable zv.
void write_grid(const std::string &path, double x0, double y0, double dx, double dy, int nx, int ny)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "grid", DB_HXF);
    ASSERT_NE(f, nullptr);
    std::vector<float> x, y, zv;
    for (int i = 0; i < nx; i++) x.push_back(static_cast<float>(x0 + dx * i));
    for (int j = 0; j < ny; j++) y.push_back(static_cast<float>(y0 + dy * j));
    for (int j = 0; j + 1 < ny; j++)
        for (int i = 0; i + 1 < nx; i++) zv.push_back(static_cast<float>(i + j));
    const int dims[2] = {nx, ny}, zdims[2] = {nx - 1, ny - 1};
    const void *coords[2] = {x.data(), y.data()};
    ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "zv", "mesh", zv.data(), zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
    ASSERT_EQ(DBClose(f), 0);
}

// One text of a page: where it starts (its baseline's left end), its
// width, and whether it is turned.
struct Text {
    double x, y, w;
    bool turned;
    std::string s;
};

// The texts of the first page of a save.
std::vector<Text> first_page(const std::string &ps)
{
    std::vector<Text> out;
    static const std::regex text(R"(rectclip (-?\d+) (-?\d+) moveto (-?\d+) rotate [^\n]*\n\((.*)\) dup stringwidth )"
                                 R"(pop dup 0 gt \{(\d+) exch div)");
    const size_t end = ps.find("%%Page:", ps.find("%%Page:") + 1);
    const std::string page = ps.substr(0, end);
    for (std::sregex_iterator it(page.begin(), page.end(), text), e; it != e; ++it)
        out.push_back(Text{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[5]), (*it)[3] != "0", (*it)[4]});
    return out;
}

bool number(const std::string &s) { return std::regex_match(s, std::regex(R"(-?\d+(\.\d+)?)")); }

// The labels of the y axis: numbers that end where most numbers beside
// the frame end (they are aligned at their right ends, left of it, within
// what a narrow last glyph leaves out; the colour legend's lie far to the
// left), bottom to top.
std::vector<Text> y_labels(const std::vector<Text> &texts)
{
    std::map<long, int> ends;
    for (const Text &t : texts)
        if (!t.turned && number(t.s) && t.x + t.w < FRAME_X0 && t.x + t.w > FRAME_X0 - 3 * CHAR_H)
            ends[std::lround(t.x + t.w)]++;
    if (ends.empty())
        return {};
    const long end = std::max_element(ends.begin(), ends.end(), [](const auto &a, const auto &b) {
                         return a.second < b.second;
                     })->first;
    std::vector<Text> column;
    for (const Text &t : texts)
        if (!t.turned && number(t.s) && std::fabs(t.x + t.w - end) <= 0.5 * CHAR_H) column.push_back(t);
    std::sort(column.begin(), column.end(), [](const Text &a, const Text &b) { return a.y < b.y; });
    return column;
}

// The labels of the x axis: the other numbers in the rows below the frame,
// left to right.
std::vector<Text> x_labels(const std::vector<Text> &texts)
{
    const std::vector<Text> ys = y_labels(texts);
    std::vector<Text> row;
    for (const Text &t : texts) {
        const bool y_label = std::any_of(ys.begin(), ys.end(), [&](const Text &y) { return y.x == t.x && y.y == t.y; });
        if (!t.turned && number(t.s) && t.y < FRAME_Y0 && !y_label) row.push_back(t);
    }
    std::sort(row.begin(), row.end(), [](const Text &a, const Text &b) { return a.x < b.x; });
    return row;
}

std::string listing(const std::vector<Text> &labels)
{
    std::string s;
    for (const Text &t : labels) s += t.s + " at " + std::to_string(t.x) + "," + std::to_string(t.y) + "; ";
    return s;
}

// Neighbouring x labels keep at least a character height between them, y
// labels a character height and a half between their baselines; each
// lies in the window with its value in the frame.
void expect_readable(const std::vector<Text> &xs, const std::vector<Text> &ys)
{
    for (size_t k = 0; k + 1 < xs.size(); k++)
        EXPECT_GE(xs[k + 1].x - (xs[k].x + xs[k].w), CHAR_H) << listing(xs);
    for (size_t k = 0; k + 1 < ys.size(); k++) EXPECT_GE(ys[k + 1].y - ys[k].y, 1.5 * CHAR_H) << listing(ys);
    for (const Text &t : xs) {
        EXPECT_GE(t.x, 0) << t.s;
        EXPECT_LE(t.x + t.w, PAGE) << t.s;
        // Centred on its value.
        EXPECT_GE(t.x + t.w / 2, FRAME_X0 - 0.5 * CHAR_H) << listing(xs);
        EXPECT_LE(t.x + t.w / 2, FRAME_X1 + 0.5 * CHAR_H) << listing(xs);
    }
    for (const Text &t : ys) {
        EXPECT_GE(t.x, 0) << t.s;
        // Half a height about its value.
        EXPECT_GE(t.y + CHAR_H / 2, FRAME_Y0 - 0.6 * CHAR_H) << listing(ys);
        EXPECT_LE(t.y + CHAR_H / 2, FRAME_Y1 + 0.6 * CHAR_H) << listing(ys);
    }
}

struct Case {
    const char *name;
    double x0, y0, dx, dy;
    int nx, ny;
    const char *plot;       // the pc command
    int min_x, min_y;       // labels each axis keeps at least
};

const Case CASES[] = {
    // Half units four million out: nine-character labels every half unit
    // would overlap on the x axis.
    {"half units at 4e6", 4e6, 4e6, 0.5, 0.5, 9, 9, "pc var=zv", 4, 8},
    {"half units at -4e6", -4e6, -4e6, 0.5, 0.5, 9, 9, "pc var=zv", 4, 8},
    // Reflected about its bottom, the block is a little less than twice as
    // tall as wide: its x axis is short, yet not short enough for the
    // coarser steps of a short side, and labels every 0.2 would touch.
    {"narrow reflected axis", 0, 0, 0.25, 0.25, 9, 8, "pc var=zv pop=reflectp(ymin)", 5, 7},
    // Nanometre cells four millimetres from 0, below and above it: the
    // first label lies in the frame, not a cell before it.
    {"nanometre cells at -4 mm", -4e-3, -4e-3, 1e-9, 1e-9, 9, 9, "pc var=zv", 4, 8},
    {"nanometre cells at 4 mm", 4e-3, 4e-3, 1e-9, 1e-9, 9, 9, "pc var=zv", 4, 8},
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class AxisRoom : public ::testing::TestWithParam<Case> {};

TEST_P(AxisRoom, LabelsNeverTouchAndStayInTheWindow)
{
    const Case &c = GetParam();
    kvxtest::TempDir dir;
    write_grid(dir.file("g.brek"), c.x0, c.y0, c.dx, c.dy, c.nx, c.ny);
    const kvxtest::RunResult r = kvxtest::run_headless(
        dir.path(), "foutput type=ps rootname=axes\nopen g.brek\n" + std::string(c.plot) + "\nplot pc\nredraw\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Text> texts = first_page(kvxtest::read_file(dir.file("axes0000.ps")));
    const std::vector<Text> xs = x_labels(texts), ys = y_labels(texts);
    EXPECT_GE(static_cast<int>(xs.size()), c.min_x) << listing(xs);
    EXPECT_GE(static_cast<int>(ys.size()), c.min_y) << listing(ys);
    expect_readable(xs, ys);
}

INSTANTIATE_TEST_SUITE_P(Axes, AxisRoom, ::testing::ValuesIn(CASES), [](const ::testing::TestParamInfo<Case> &i) {
    std::string n = i.param.name;
    for (char &ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// Axes with room for their labels keep every label their step gives: unit
// zones from 0 to 2 by 0.2 on both axes, and a window of unit zones a
// million out by 2 (the labels of eight characters have room there).
TEST(AxisRoom, AxesWithRoomKeepTheirSteps)
{
    const struct {
        double x0, d;
        int n;
        std::vector<std::string> labels;
    } cases[] = {
        {0, 0.25, 9, {"0", "0.2", "0.4", "0.6", "0.8", "1.0", "1.2", "1.4", "1.6", "1.8", "2.0"}},
        {1e6, 1, 11, {"1.000000", "1.000002", "1.000004", "1.000006", "1.000008", "1.000010"}},
    };
    for (const auto &c : cases) {
        kvxtest::TempDir dir;
        write_grid(dir.file("g.brek"), c.x0, c.x0, c.d, c.d, c.n, c.n);
        const kvxtest::RunResult r =
            kvxtest::run_headless(dir.path(), "foutput type=ps rootname=axes\nopen g.brek\npc var=zv\nplot pc\nredraw\n");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<Text> texts = first_page(kvxtest::read_file(dir.file("axes0000.ps")));
        for (const std::vector<Text> &axis : {x_labels(texts), y_labels(texts)}) {
            std::vector<std::string> got;
            for (const Text &t : axis) got.push_back(t.s);
            EXPECT_EQ(got, c.labels) << listing(axis);
        }
        expect_readable(x_labels(texts), y_labels(texts));
    }
}

}  // namespace axis_room
