// Material pictures at every scale: one small grid of four materials
// (tests/mir/scaled_grid.h) at unit scale, at 2^-20 and 2^-30 (float-exact
// copies) and at 1e-6 and 1e-9, through korvexx, one engine run per kind of
// block.  2-D: each material's pixels in the filled picture, iterations 0
// to 3, within 1% of the unit grid's (the frame's decimal rounding moves
// the picture by a pixel or so).  3-D: each material's surface saved as
// STL, iterations 0 to 3: closed where the unit surface is (edges used by
// an odd number of facets, as many as at unit scale), and its volume, in
// units of the scale, within 1% of the unit surface's; the float-exact
// copies have the unit surface's facets.  (Blocks far from 0 are the
// in-process tests of tests/mir/test_mir_placed.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/engine_test_util.h"
#include "tests/mir/scaled_grid.h"
#include "tests/support/ppm_pixels.h"

namespace {

using scaled_grid::Storage;

struct Placement {
    const char *name;
    double origin, scale;
    bool exact;  // the unit grid's floats, shifted or scaled exactly
};
const Placement kPlacements[] = {
    {"unit", 0, 1, true},       {"p2m20", 0, 0x1p-20, true}, {"p2m30", 0, 0x1p-30, true}, {"e6", 0, 1e-6, false},
    {"e9", 0, 1e-9, false},
};
constexpr int kIterations = 4;  // 0 to 3

struct Kind {
    const char *name;
    int ndims;
    Storage storage;
};
void PrintTo(const Kind &k, std::ostream *os) { *os << k.name; }

// 2-D: each material's pixels in the picture, above the legend and the date
// rows (the legend names the materials in their colours).
std::map<unsigned, long> colours(const std::string &ppm_file)
{
    const ppm::Picture p = ppm::read(ppm_file);
    EXPECT_TRUE(p.ok()) << ppm_file;
    return ppm::colours(p, {0, 0, p.width, p.height * 85 / 100});
}

// ---------------------------------------------------------------------------
// 3-D: facets of an ASCII STL file

struct Solid {
    int facets = 0;
    int open_edges = 0;  // edges used by an odd number of facets
    double volume = 0;
};

// The volume in the grid's own units: each vertex less the origin, over
// the scale.
Solid read_stl(const std::string &path, const Placement &pl)
{
    Solid s;
    std::istringstream in(kvxtest::read_file(path));
    std::map<std::pair<std::string, std::string>, int> uses;
    std::string corner[3];
    double p[3][3];
    int at = 0;
    for (std::string word; in >> word;) {
        if (word == "facet") {
            ++s.facets;
            at = 0;
        } else if (word == "vertex" && at < 3) {
            std::string xyz[3];
            in >> xyz[0] >> xyz[1] >> xyz[2];
            corner[at] = xyz[0] + " " + xyz[1] + " " + xyz[2];
            for (int a = 0; a < 3; a++) p[at][a] = (std::atof(xyz[a].c_str()) - pl.origin) / pl.scale;
            if (++at < 3) continue;
            s.volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                         p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                         p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
                        6;
            for (int e = 0; e < 3; e++) {
                const std::string &a = corner[e], &b = corner[(e + 1) % 3];
                uses[a < b ? std::make_pair(a, b) : std::make_pair(b, a)]++;
            }
        }
    }
    for (const auto &u : uses) s.open_edges += u.second % 2;
    return s;
}

std::string picture_name(const Placement &p, int iter, int material)
{
    return std::string(p.name) + "_" + std::to_string(iter) + (material ? "_" + std::to_string(material) : "");
}

class MaterialScales : public ::testing::TestWithParam<Kind> {};

TEST_P(MaterialScales, DrawTheUnitPicture)
{
    const Kind &k = GetParam();
    kvxtest::TempDir dir;
    std::string script;
    for (const Placement &p : kPlacements) {
        const std::string file = std::string(p.name) + ".brek";
        dir.write(file, "");
        ASSERT_TRUE(scaled_grid::write(dir.file(file), scaled_grid::make(k.ndims, k.storage, p.origin, p.scale)));
        script += "open " + file + "\n";
        for (int iter = 0; iter < kIterations; iter++) {
            script += "mir iter=" + std::to_string(iter) + "\n";
            if (k.ndims == 2) {
                script += "smat var=mat\nplot smat\nsavewin filename=" + picture_name(p, iter, 0) +
                          " type=ppm\nsavewin\nnewplot\n";
                continue;
            }
            for (int m = 1; m <= scaled_grid::MATERIALS; m++)
                script += "materials " + std::to_string(m) + "\nsmat var=mat\nplot smat\nsavewin filename=" +
                          picture_name(p, iter, m) + " type=stl\nsavewin\nnewplot\n";
            script += "materials all\n";
        }
    }
    const kvxtest::RunResult r = kvxtest::run_headless(dir.path(), script);
    EXPECT_EQ(r.err, "");
    for (int iter = 0; iter < kIterations; iter++) {
        SCOPED_TRACE("iterations " + std::to_string(iter));
        if (k.ndims == 2) {
            // The materials' colours: all but the background and the axes.
            std::map<unsigned, long> want = colours(dir.file(picture_name(kPlacements[0], iter, 0) + ".ppm"));
            want.erase(0x000000);
            want.erase(0xffffff);
            ASSERT_EQ(want.size(), static_cast<size_t>(scaled_grid::MATERIALS));
            for (const auto &c : want) EXPECT_GT(c.second, 1000) << std::hex << c.first;
            for (const Placement &p : kPlacements) {
                SCOPED_TRACE(p.name);
                const std::map<unsigned, long> got = colours(dir.file(picture_name(p, iter, 0) + ".ppm"));
                for (const auto &c : want) {
                    const auto g = got.find(c.first);
                    const long n = g == got.end() ? 0 : g->second;
                    EXPECT_NEAR(n, c.second, 0.01 * c.second) << std::hex << c.first;
                }
            }
            continue;
        }
        for (int m = 1; m <= scaled_grid::MATERIALS; m++) {
            SCOPED_TRACE("material " + std::to_string(m));
            const Solid want = read_stl(dir.file(picture_name(kPlacements[0], iter, m) + ".stl"), kPlacements[0]);
            if (m < scaled_grid::MATERIALS || iter > 0) {
                EXPECT_GT(want.facets, 40);
            }
            for (const Placement &p : kPlacements) {
                SCOPED_TRACE(p.name);
                const Solid got = read_stl(dir.file(picture_name(p, iter, m) + ".stl"), p);
                EXPECT_EQ(got.open_edges, want.open_edges);
                EXPECT_NEAR(got.volume, want.volume, 0.01 * want.volume);
                if (p.exact) {
                    EXPECT_EQ(got.facets, want.facets);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MaterialScales,
                         ::testing::Values(Kind{"rect2d", 2, Storage::RECT}, Kind{"curv2d", 2, Storage::CURV},
                                           Kind{"ucd2d", 2, Storage::UCD}, Kind{"rect3d", 3, Storage::RECT},
                                           Kind{"curv3d", 3, Storage::CURV}, Kind{"ucd3d", 3, Storage::UCD}),
                         [](const ::testing::TestParamInfo<Kind> &i) { return std::string(i.param.name); });

}  // namespace
