// Material pictures with correcting iterations (mir iter=1 to 3) of a
// grid split into blocks whose ghost layers hold the zones across the
// seams (tests/mir/seam_grid.h), against the same grid as one block,
// through korvexx.  Each pass of the iterations moves every mixed zone's
// fractions; a ghost zone must move with the zone it stands for, and the
// passes must stop together, or the blocks' pieces stop meeting at the
// seam.  2-D: the filled materials and the boundaries, pixel for pixel,
// and each material's area in pixels.  3-D: the surface
// of material 1 and its selection saved as STL: facets, enclosed volume
// and closure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/engine_test_util.h"
#include "tests/mir/seam_grid.h"
#include "tests/support/ppm_pixels.h"

namespace {

using seam_grid::Layout;
using seam_grid::Storage;

// The grid as one block in dir/one and split in dir/split.
void write_twins(const kvxtest::TempDir &dir, const Layout &l)
{
    dir.write("one/grid.brek", ""), dir.write("split/grid.brek", "");
    seam_grid::write(dir.file("one/grid.brek"), l, false);
    seam_grid::write(dir.file("split/grid.brek"), l, true);
}

// ---------------------------------------------------------------------------
// 2-D

// The smat and bnd pictures of grid.brek in dir at 0 to 3 iterations,
// smatN.ppm and bndN.ppm, in one engine run.
void pictures_2d(const std::string &dir)
{
    std::string script = "open grid.brek\n";
    for (int iter = 0; iter <= 3; iter++) {
        const std::string n = std::to_string(iter);
        script += "mir iter=" + n + "\nsmat var=mat\nplot smat\nsavewin filename=smat" + n +
                  " type=ppm\nsavewin\nnewplot\nbnd var=mat\nplot bnd\nsavewin filename=bnd" + n +
                  " type=ppm\nsavewin\nnewplot\n";
    }
    const kvxtest::RunResult r = kvxtest::run_headless(dir, script);
    EXPECT_EQ(r.err, "") << dir;
}

// The pictures right of the legend and above the date.
const ppm::Region kPlot = {250, 0, 774, 900};

ppm::Picture picture(const std::string &dir, const std::string &name)
{
    const ppm::Picture p = ppm::read(dir + "/" + name + ".ppm");
    EXPECT_TRUE(p.ok()) << dir << "/" << name;
    return p;
}

class SeamIterations2d : public ::testing::TestWithParam<Layout> {};

// The filled materials are the same picture and so each material covers
// the same area; the boundaries are the same lines.  (Where two blocks'
// lines end at one pixel of a seam, which colour is drawn last there may
// differ from the one block's order; the lines' pixels may not.)
TEST_P(SeamIterations2d, DrawTheOneBlockPicture)
{
    kvxtest::TempDir dir;
    write_twins(dir, GetParam());
    const std::string one = dir.file("one"), split = dir.file("split");
    // The twins' engines run side by side.
    std::thread beside([&] { pictures_2d(split); });
    pictures_2d(one);
    beside.join();
    std::vector<ppm::Picture> smat_one;
    for (int iter = 0; iter <= 3; iter++) {
        SCOPED_TRACE("iterations " + std::to_string(iter));
        const std::string n = std::to_string(iter);
        smat_one.push_back(picture(one, "smat" + n));
        const ppm::Picture smat_split = picture(split, "smat" + n);
        EXPECT_EQ(ppm::differing(smat_one.back(), smat_split, kPlot), 0);
        const std::map<unsigned, long> a = ppm::colours(smat_one.back(), kPlot);
        EXPECT_EQ(a.size(), 5u);  // three materials, the background and the axes
        EXPECT_EQ(ppm::colours(smat_split, kPlot), a);
        EXPECT_EQ(ppm::differing_coverage(picture(one, "bnd" + n), picture(split, "bnd" + n), kPlot), 0);
    }
    // The iterations move the interfaces.
    EXPECT_GT(ppm::differing(smat_one.front(), smat_one.back(), kPlot), 100);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SeamIterations2d,
                         ::testing::Values(Layout{"rect2x2", 2, Storage::RECT, 2, 2, false},
                                           Layout{"rect2x1every", 2, Storage::RECT, 2, 1, true},
                                           Layout{"ucd2x2", 2, Storage::UCD, 2, 2, false},
                                           Layout{"ucd1x2every", 2, Storage::UCD, 1, 2, true}),
                         [](const ::testing::TestParamInfo<Layout> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// 3-D

// The facets of an ASCII STL file, the volume they enclose and the edges
// that only one facet uses (a surface open there).
struct Solid {
    int facets = 0;
    double volume = 0;
    int open_edges = 0;
};

Solid read_stl(const std::string &path)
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
            for (int a = 0; a < 3; a++) p[at][a] = std::atof(xyz[a].c_str());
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

// What is saved: the surface of material 1 at 0 to 3 iterations, the
// surfaces of all materials at 3, and material 1 selected under a
// pseudocolour plot at 0 to 3 iterations.
const char *const kSolids[] = {"material 1, 0 iterations", "material 1, 1 iteration", "material 1, 2 iterations",
                               "material 1, 3 iterations", "all materials, 3 iterations",
                               "material 1 selected, 0 iterations", "material 1 selected, 1 iteration",
                               "material 1 selected, 2 iterations", "material 1 selected, 3 iterations"};

std::vector<Solid> solids(const std::string &dir, int subdiv)
{
    std::string script = "open grid.brek\nmaterials 1\n";
    const std::string level = " subdiv=" + std::to_string(subdiv);
    auto save = [&](int k) { script += "savewin filename=s" + std::to_string(k) + " type=stl\nsavewin\nnewplot\n"; };
    for (int iter = 0; iter <= 3; iter++) {
        script += "mir iter=" + std::to_string(iter) + level + "\nsmat var=mat\nplot smat\n";
        save(iter);
    }
    script += "materials all\nsmat var=mat\nplot smat\n";
    save(4);
    script += "materials 1\n";
    for (int iter = 0; iter <= 3; iter++) {
        script += "mir iter=" + std::to_string(iter) + level + "\npc var=zv\nplot pc\n";
        save(5 + iter);
    }
    const kvxtest::RunResult r = kvxtest::run_headless(dir, script);
    EXPECT_EQ(r.err, "") << dir;
    std::vector<Solid> out;
    for (size_t k = 0; k < sizeof kSolids / sizeof kSolids[0]; k++)
        out.push_back(read_stl(dir + "/s" + std::to_string(k) + ".stl"));
    return out;
}

// Structured blocks split at even zones cut their zones into the level-1
// tetrahedra of the whole grid (which alternate from each block's first
// real zone); levels 2 and 3 cut every zone alike.
struct Case3d {
    Layout layout;
    int subdiv;
};
void PrintTo(const Case3d &c, std::ostream *os) { *os << c.layout.name << " subdiv " << c.subdiv; }

class SeamIterations3d : public ::testing::TestWithParam<Case3d> {};

TEST_P(SeamIterations3d, MakeTheOneBlockSurface)
{
    kvxtest::TempDir dir;
    write_twins(dir, GetParam().layout);
    const std::vector<Solid> want = solids(dir.file("one"), GetParam().subdiv);
    const std::vector<Solid> got = solids(dir.file("split"), GetParam().subdiv);
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); k++) {
        SCOPED_TRACE(kSolids[k]);
        EXPECT_GT(want[k].facets, 100);
        EXPECT_EQ(want[k].open_edges, 0);
        EXPECT_EQ(got[k].open_edges, 0);
        EXPECT_EQ(got[k].facets, want[k].facets);
        EXPECT_NEAR(got[k].volume, want[k].volume, 1e-5 * std::fabs(want[k].volume));
    }
    // The iterations change the volume of material 1, and of its
    // selection from ucd blocks (structured blocks are selected without
    // iterations).
    EXPECT_GT(std::fabs(want[3].volume - want[0].volume), 1e-3 * want[0].volume);
    if (GetParam().layout.storage == Storage::UCD) {
        EXPECT_GT(std::fabs(want[8].volume - want[5].volume), 1e-3 * want[5].volume);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SeamIterations3d,
    ::testing::Values(Case3d{Layout{"ucd2x2", 3, Storage::UCD, 2, 2, false}, 1},
                      Case3d{Layout{"ucd2x1every", 3, Storage::UCD, 2, 1, true}, 2},
                      Case3d{Layout{"rect2x2", 3, Storage::RECT, 2, 2, false}, 1},
                      Case3d{Layout{"rect1x1every", 3, Storage::RECT, 1, 1, true}, 3}),
    [](const ::testing::TestParamInfo<Case3d> &i) {
        return std::string(i.param.layout.name) + "_subdiv" + std::to_string(i.param.subdiv);
    });

}  // namespace
