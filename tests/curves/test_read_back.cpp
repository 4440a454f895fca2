// Numbers a user may copy, through korvexx, read back as the numbers they
// stand for: "show view" of a 2-D block lying four million units out
// either way or at a scale of 2^-30 (its window limits, unsliced and
// sliced), and the name of a slice placed by a coordinate there, in its
// pick reports, its definition's listing and its legend (the page's text
// read back by Ghostscript).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/command_output.h"

namespace read_back {

std::string num(double v)
{
    char t[64];
    std::snprintf(t, sizeof t, "%.17g", v);
    return t;
}

// Where a block of 4 zones a side lies and how large its zones are; the
// coordinate of the slice across x, in zone units from the block's first
// node, between two of its nodes' floats.
struct Place {
    const char *name;
    double at, unit;
};
const Place PLACES[] = {{"far", 4e6, 1}, {"far_below", -4e6, 1}, {"tiny", 0, 0x1p-30}};

// A 2-D block (m2, z2) and a 3-D one (m3, z3), of the same nodes
// at + unit * (0 .. 4) on every axis.
void write_blocks(const std::string &path, const Place &p)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "placed blocks", DB_HXF);
    ASSERT_NE(f, nullptr);
    std::vector<float> axis;
    for (int i = 0; i < 5; i++) axis.push_back(static_cast<float>(p.at + p.unit * i));
    const void *coords[3] = {axis.data(), axis.data(), axis.data()};
    const int dims[3] = {5, 5, 5}, zdims[3] = {4, 4, 4};
    std::vector<float> zone(64);
    for (int k = 0; k < 64; k++) zone[k] = static_cast<float>(k % 4 + 10 * (k / 4 % 4) + 100 * (k / 16));
    for (int n : {2, 3}) {
        const std::string mesh = "m" + std::to_string(n), var = "z" + std::to_string(n);
        ASSERT_EQ(DBPutQuadmesh(f, mesh.c_str(), nullptr, coords, dims, n, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
        ASSERT_EQ(DBPutQuadvar1(f, var.c_str(), mesh.c_str(), zone.data(), zdims, n, nullptr, 0, DB_FLOAT,
                                DB_ZONECENT, nullptr),
                  0);
    }
    ASSERT_EQ(DBClose(f), 0);
}

// The numbers of every "NAME = ..." line of the output, in order.
std::vector<std::vector<std::string>> fields(const std::string &out, const std::string &name)
{
    std::vector<std::vector<std::string>> all;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(name + " = ");
        if (at == std::string::npos) continue;
        std::istringstream words(line.substr(at + name.size() + 3));
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        all.push_back(w);
    }
    return all;
}

// Whether a text reads back as the float v.
bool reads_back(const std::string &text, double v)
{
    char *end = nullptr;
    const double back = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && static_cast<float>(back) == static_cast<float>(v);
}

class ReadBack : public ::testing::TestWithParam<Place> {};

// The window's limits, unsliced and sliced (the slice keeps the block's y
// and z, which lie where x does), read back as the floats they are.
TEST_P(ReadBack, ShowViewWindowLimits)
{
    const Place &p = GetParam();
    kvxtest::TempDir dir;
    write_blocks(dir.file("grid.brek"), p);
    const kvxtest::RunResult r = kvxtest::run_headless(
        dir.path(), "open grid.brek\npc var=z2\nplot pc\nshow view\nclear\ndefvar s oslice(z3, px=50)\npc var=s\n"
                    "plot pc\nshow view\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const double lo = p.at, hi = p.at + 4 * p.unit;
    const std::vector<std::vector<std::string>> window = fields(r.out, "Window"), window3 = fields(r.out, "Window3");
    ASSERT_EQ(window.size(), 2u) << r.out;
    ASSERT_EQ(window3.size(), 2u) << r.out;
    for (int k = 0; k < 2; k++) {
        ASSERT_EQ(window[k].size(), 4u);
        ASSERT_EQ(window3[k].size(), 6u);
        for (int i = 0; i < 4; i++) {
            EXPECT_TRUE(reads_back(window[k][i], i % 2 ? hi : lo)) << window[k][i];
            EXPECT_TRUE(reads_back(window3[k][i], i % 2 ? hi : lo)) << window3[k][i];
        }
    }
}

// A slice at a coordinate between nodes is named by it in its pick
// reports, its definition and its legend, with digits that read back as
// the float it is.
TEST_P(ReadBack, SliceNames)
{
    const Place &p = GetParam();
    kvxtest::TempDir dir;
    write_blocks(dir.file("grid.brek"), p);
    const double at = p.at + 0.5 * p.unit, also = p.at + 1.5 * p.unit, pick_y = p.at + 2.5 * p.unit;
    const std::string script = "foutput type=ps rootname=legend\nopen grid.brek\ndefvar s oslice(z3, xx=" + num(at) +
                               ")\ndefvar t oslice(z3, xx=" + num(also) + ")\ndefvar s\ndefvar t\npc var=s\nplot pc\nredraw\n"
                               "pick var=s\npickpt 1 " + num(pick_y) + " " + num(pick_y) + "\npick var=t\npickpt 1 " +
                               num(pick_y) + " " + num(pick_y) + "\n";
    const kvxtest::RunResult r = kvxtest::run_headless(dir.path(), script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // "z3, xx=NUMBER" of the pick reports and the legend, and "xx=NUMBER"
    // of the definitions' listings.
    static const std::regex named(R"(z3, xx=([-+0-9.e]+))"), listed(R"(\nxx=([-+0-9.e]+)\n)");
    std::vector<std::string> seen;
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), named), end; it != end; ++it) seen.push_back((*it)[1]);
    ASSERT_EQ(seen.size(), 2u) << r.out;
    EXPECT_TRUE(reads_back(seen[0], at)) << seen[0];
    EXPECT_TRUE(reads_back(seen[1], also)) << seen[1];
    std::vector<std::string> defined;
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), listed), end; it != end; ++it)
        defined.push_back((*it)[1]);
    ASSERT_EQ(defined.size(), 2u) << r.out;
    EXPECT_TRUE(reads_back(defined[0], at)) << defined[0];
    EXPECT_TRUE(reads_back(defined[1], also)) << defined[1];
    const std::string page = kvx_command_output("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- '" +
                                                dir.file("legend0000.ps") + "'");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(page, m, named)) << page;
    EXPECT_TRUE(reads_back(m[1], at)) << m[1];
}

INSTANTIATE_TEST_SUITE_P(Places, ReadBack, ::testing::ValuesIn(PLACES),
                         [](const ::testing::TestParamInfo<Place> &i) { return std::string(i.param.name); });

}  // namespace read_back
