// Blocks with ghost layers against the same real zones without them
// (tests/curves/ghost_grid.h), through korvexx: the range a pseudocolour
// plot colours by (its legend's "Max:" and "Min:" as Ghostscript reads
// them from the PostScript the plot writes) and the window it is framed
// in; the facets and the enclosed volume of a material selection and of
// the material surfaces, saved as STL; and zone line-outs across several
// blocks against the grid stored as a single block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/curves/ghost_grid.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/command_output.h"
#include "tests/support/ppm_pixels.h"

namespace ghost_twins {

using ghost_grid::GhostMats;
using ghost_grid::Ghosts;
using ghost_grid::Layout;
using ghost_grid::Storage;

std::string command_output(const std::string &command) { return kvx_command_output(command); }

// The pictures right of the legend and above the date.
const ppm::Region kPlot = {250, 0, 774, 900};

// The lines of a text that hold a word, with runs of spaces made one.
std::string lines_with(const std::string &text, const std::vector<std::string> &words)
{
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        bool wanted = false;
        for (const std::string &w : words) wanted = wanted || line.find(w) != std::string::npos;
        if (!wanted) continue;
        std::string squeezed;
        for (char c : line)
            if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
        out += squeezed + "\n";
    }
    return out;
}

// ---------------------------------------------------------------------------
// Ranges and frames

// A pseudocolour plot of each variable, all materials and material 1, and
// of slices of them through a 3-D grid: for each, its legend's range and
// the window it is framed in.
std::string range_script(int ndims)
{
    std::string s = "open grid.brek\n";
    int plot = 0;
    auto pc = [&](const std::string &var, const char *materials) {
        s += std::string("materials ") + materials + "\nfoutput type=ps rootname=r" + std::to_string(plot++) +
             "\npc var=" + var + "\nplot pc\nshow view\nnewplot\n";
    };
    for (const char *var : {"zv", "nv"})
        for (const char *materials : {"all", "1"}) pc(var, materials);
    if (ndims == 3)
        for (const char *var : {"zv", "nv"}) {
            s += std::string("defvar s") + var + " aslice(" + var + ", 0,0,0.6, 0,0,1, 0,1,0)\n";
            pc(std::string("s") + var, "all");
        }
    return s;
}

// What the range script shows: the legends' ranges and the frames.
std::string ranges(const std::string &dir, int ndims)
{
    const kvxtest::RunResult r = ghost_grid::run(dir, range_script(ndims));
    EXPECT_EQ(r.err, "") << dir;
    std::string files;
    for (int p = 0; p < (ndims == 3 ? 6 : 4); ++p) files += " '" + dir + "/r" + std::to_string(p) + "0000.ps'";
    const std::string texts = command_output("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=-" + files);
    return lines_with(texts, {"Max:", "Min:"}) + lines_with(r.out, {"Window3 ="});
}

class GhostRanges : public ::testing::TestWithParam<Layout> {};

// Ghost zones, and nodes that only ghost zones use, hold values of either
// sign far beyond the real ones: a range or a frame that takes one in
// differs from the twin's.
TEST_P(GhostRanges, AreThoseOfTheTwinWithoutGhosts)
{
    kvxtest::TempDir dir;
    const ghost_grid::Twins t = ghost_grid::write_twins(dir, GetParam());
    const std::string want = ranges(t.plain, GetParam().ndims), got = ranges(t.ghosted, GetParam().ndims);
    const int plots = GetParam().ndims == 3 ? 6 : 4;
    EXPECT_EQ(ghost_grid::count_of(want, "Max: "), plots) << want;
    EXPECT_EQ(ghost_grid::count_of(want, "Min: "), plots) << want;
    EXPECT_EQ(ghost_grid::count_of(want, "Window3 = 0 9.6 0 2.8 "), plots) << want;
    EXPECT_LT(ghost_grid::largest_number(want), ghost_grid::GHOST) << want;
    EXPECT_EQ(got, want);
    // minmax searches every zone, ghosts included.
    const kvxtest::RunResult all = ghost_grid::run(t.ghosted, "open grid.brek\nminmax zv\n");
    const size_t report = all.out.find("zv -- Min = ");
    ASSERT_NE(report, std::string::npos) << all.out;
    EXPECT_GE(ghost_grid::largest_number(all.out.substr(report)), ghost_grid::GHOST) << all.out;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, GhostRanges,
    ::testing::Values(Layout{"ucd2d", 2, 1, 1, Storage::UCD, Ghosts::EVERY_SIDE, true},
                      Layout{"ucd2d2x2", 2, 2, 2, Storage::UCD, Ghosts::EVERY_SIDE, true},
                      Layout{"ucd3d", 3, 1, 1, Storage::UCD, Ghosts::EVERY_SIDE, true},
                      Layout{"rect2d", 2, 1, 1, Storage::RECT, Ghosts::EVERY_SIDE, true}),
    [](const ::testing::TestParamInfo<Layout> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Material selections and material surfaces

// The facets of an ASCII STL file and the volume they enclose.
struct Solid {
    int facets = 0;
    double volume = 0;
};

Solid read_stl(const std::string &path)
{
    Solid s;
    std::istringstream in(kvxtest::read_file(path));
    double p[3][3];
    int corner = 0;
    for (std::string word; in >> word;) {
        if (word == "facet") {
            ++s.facets;
            corner = 0;
        } else if (word == "vertex" && corner < 3) {
            in >> p[corner][0] >> p[corner][1] >> p[corner][2];
            if (++corner == 3)
                s.volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                             p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                             p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
                            6;
        }
    }
    return s;
}

// The engine's closing "minmax zv" in out shows the ghost values: what it
// drew after its second open came from the ghosted twin.
void expect_ghosts_read_last(const std::string &out)
{
    const size_t report = out.find("zv -- Min = ");
    EXPECT_NE(report, std::string::npos) << out;
    if (report != std::string::npos) {
        EXPECT_GE(ghost_grid::largest_number(out.substr(report)), ghost_grid::GHOST) << out;
    }
}

// Material 1 selected under a pseudocolour plot, the surfaces and the
// boundaries of every material, by the new algorithm and by the old one,
// of each twin, by one engine: the plain twin, then, in the window cleared
// and its view reset, the ghosted one (the files of each twin are those an
// engine of its own writes).  The ghosted twin's minmax shows its ghost
// values: the second files are made from the second file opened.
struct TwinSolids {
    std::vector<Solid> plain, ghosted;
};
TwinSolids material_solids(const kvxtest::TempDir &dir)
{
    std::string script;
    std::vector<std::string> names;
    for (const char *twin : {"plain", "ghosted"}) {
        const std::string d = twin;
        script += "open " + d + "/grid.brek\n";
        auto save = [&](const std::string &name) {
            script += "savewin filename=" + d + "/" + name + " type=stl\nsavewin\nnewplot\n";
            if (d == "plain") names.push_back(name);
        };
        for (const char *algorithm : {"new", "old"}) {
            script += std::string("mir algorithm=") + algorithm + "\nmaterials 1\npc var=zv\nplot pc\n";
            save(std::string("selected_") + algorithm);
            script += "materials all\nsmat var=mat\nplot smat\n";
            save(std::string("surfaces_") + algorithm);
            script += "bnd var=mat\nplot bnd\n";
            save(std::string("boundaries_") + algorithm);
        }
        script += "clear\nreset view\n";
    }
    const kvxtest::RunResult r = ghost_grid::run(dir.path(), script + "minmax zv\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ghost_grid::count_of(r.out, "Error"), 0) << r.out;
    expect_ghosts_read_last(r.out);
    TwinSolids solids;
    for (const std::string &name : names) {
        solids.plain.push_back(read_stl(dir.file("plain/" + name + ".stl")));
        solids.ghosted.push_back(read_stl(dir.file("ghosted/" + name + ".stl")));
    }
    return solids;
}

class GhostMaterials : public ::testing::TestWithParam<Layout> {};

// Faces between real zones and outer ghost zones are the mesh's boundary,
// where the surfaces close; faces towards ghost zones at the seams between
// blocks lie inside it.  A ghost zone at a seam counts as the zone the
// next block holds there, whatever material it holds itself, and the
// other ghost zones not at all: every layout draws what the grid draws as
// a single block without ghosts, by the new algorithm and by the old one.
TEST_P(GhostMaterials, DrawWhatTheWholeGridDraws)
{
    kvxtest::TempDir dir;
    const ghost_grid::Twins t = ghost_grid::write_twins(dir, GetParam(), true);
    const TwinSolids solids = material_solids(dir);
    const std::vector<Solid> &want = solids.plain, &got = solids.ghosted;
    // Material 1 fills zone columns 0 to 2 less the part of the mixed one.
    const double x0 = ghost_grid::coord(0, 0), x2 = ghost_grid::coord(0, 2), x3 = ghost_grid::coord(0, 3);
    const double section = ghost_grid::coord(1, ghost_grid::N[1] - 1) * ghost_grid::coord(2, ghost_grid::N[2] - 1);
    EXPECT_NEAR(want[0].volume, (x2 - x0 + 0.6 * (x3 - x2)) * section, 0.05 * section);
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_GT(want[k].facets, k < 2 ? 100 : 40) << k;
        EXPECT_EQ(got[k].facets, want[k].facets) << k;
        EXPECT_NEAR(got[k].volume, want[k].volume, 1e-4 * std::fabs(want[k].volume) + 1e-6) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, GhostMaterials,
    ::testing::Values(Layout{"rect", 3, 1, 1, Storage::RECT, Ghosts::EVERY_SIDE, true},
                      Layout{"curv", 3, 1, 1, Storage::CURV, Ghosts::EVERY_SIDE, true},
                      Layout{"ucd", 3, 1, 1, Storage::UCD, Ghosts::EVERY_SIDE, true},
                      Layout{"rect2x2", 3, 2, 2, Storage::RECT, Ghosts::EVERY_SIDE, true},
                      Layout{"curv2x2", 3, 2, 2, Storage::CURV, Ghosts::EVERY_SIDE, true},
                      Layout{"ucd2x2", 3, 2, 2, Storage::UCD, Ghosts::EVERY_SIDE, true},
                      Layout{"ucd2x2seams", 3, 2, 2, Storage::UCD, Ghosts::SEAMS, true},
                      Layout{"rect1x2seams", 3, 1, 2, Storage::RECT, Ghosts::SEAMS, true},
                      Layout{"rect_other", 3, 1, 1, Storage::RECT, Ghosts::EVERY_SIDE, true, GhostMats::OTHER},
                      Layout{"curv_other", 3, 1, 1, Storage::CURV, Ghosts::EVERY_SIDE, true, GhostMats::OTHER},
                      Layout{"ucd_other", 3, 1, 1, Storage::UCD, Ghosts::EVERY_SIDE, true, GhostMats::OTHER},
                      Layout{"rect2x2_other", 3, 2, 2, Storage::RECT, Ghosts::EVERY_SIDE, true, GhostMats::OTHER},
                      Layout{"curv2x2seams_other", 3, 2, 2, Storage::CURV, Ghosts::SEAMS, true, GhostMats::OTHER},
                      Layout{"ucd2x2_other", 3, 2, 2, Storage::UCD, Ghosts::EVERY_SIDE, true, GhostMats::OTHER}),
    [](const ::testing::TestParamInfo<Layout> &i) { return std::string(i.param.name); });

// The old algorithm's filled materials and boundaries of a 3-D grid, seen
// turned about two axes, as smat.ppm and bnd.ppm of each twin, by one
// engine: the plain twin, then, in the window cleared and its view reset,
// the ghosted one (each twin's pictures are those an engine of its own
// draws, the date aside).  The ghosted twin's minmax shows its ghost
// values: the second pictures are drawn from the second file.
void old_pictures(const kvxtest::TempDir &dir)
{
    std::string script;
    for (const char *twin : {"plain", "ghosted"}) {
        const std::string d = twin;
        script += "open " + d + "/grid.brek\nmir algorithm=old\nsmat var=mat\nplot smat\nrotx 30\nroty 20\n"
                  "savewin filename=" + d + "/smat type=ppm\nsavewin\nnewplot\nbnd var=mat\nplot bnd\n"
                  "savewin filename=" + d + "/bnd type=ppm\nsavewin\nclear\nreset view\n";
    }
    const kvxtest::RunResult r = ghost_grid::run(dir.path(), script + "minmax zv\n");
    EXPECT_EQ(r.err, "");
    const size_t report = r.out.find("zv -- Min = ");
    ASSERT_NE(report, std::string::npos) << r.out;
    EXPECT_GE(ghost_grid::largest_number(r.out.substr(report)), ghost_grid::GHOST) << r.out;
}

// The pictures above the legend and the date.
const ppm::Region kAboveLegend = {0, 0, 1024, 800};

// The old algorithm takes in the ghost layers at seams: the surfaces of
// the blocks run on across the seams, without a channel between them,
// their shading taken by central differences there as in a single block,
// and the pictures are those of the grid in one block, pixel for pixel.
TEST_P(GhostMaterials, OldAlgorithmPicturesAreThoseOfTheWholeGrid)
{
    kvxtest::TempDir dir;
    const ghost_grid::Twins t = ghost_grid::write_twins(dir, GetParam(), true);
    old_pictures(dir);
    for (const char *name : {"smat", "bnd"}) {
        const std::string file = std::string("/") + name + ".ppm";
        const ppm::Picture want = ppm::read(t.plain + file), got = ppm::read(t.ghosted + file);
        ASSERT_TRUE(want.ok()) << name;
        ASSERT_GE(want.width, 1024) << name;
        ASSERT_GE(want.height, 800) << name;
        // The surfaces cover a part of the picture.
        const double covered = static_cast<double>(ppm::drawn(want, kAboveLegend)) / (1024 * 800);
        EXPECT_GT(covered, 0.02) << name;
        EXPECT_EQ(ppm::differing(want, got, kAboveLegend), 0) << name;
    }
}

// The same for the boundaries and filled materials of 2-D blocks, ucd,
// rectilinear and curvilinear: the boundaries written to "bnd.output" and
// the pictures smat.ppm, right of the legend and above the date, are the
// same.  One engine draws both twins, the ghosted one in the window
// cleared and its view reset; each boundary plot appends its lines to the
// one "bnd.output", the plain twin's first.  The ghosted twin's minmax
// shows its ghost values: the second plots are drawn from the second file.
std::string pictures_2d(const kvxtest::TempDir &dir)
{
    std::string script;
    for (const char *twin : {"plain", "ghosted"}) {
        const std::string d = twin;
        script += "open " + d + "/grid.brek\nsmat var=mat\nplot smat\nsavewin filename=" + d +
                  "/smat type=ppm\nsavewin\nnewplot\nbnd var=mat print=true\nplot bnd\nclear\nreset view\n";
    }
    const kvxtest::RunResult r = ghost_grid::run(dir.path(), script + "minmax zv\n");
    EXPECT_EQ(r.err, "");
    expect_ghosts_read_last(r.out);
    return kvxtest::read_file(dir.file("bnd.output"));
}

TEST_P(GhostMaterials, Draw2dWhatTheWholeGridDraws)
{
    Layout l = GetParam();
    l.ndims = 2;
    kvxtest::TempDir dir;
    const ghost_grid::Twins t = ghost_grid::write_twins(dir, l, true);
    // The plain twin's lines, then the ghosted one's: the same text twice.
    const std::string both = pictures_2d(dir);
    const std::string want = both.substr(0, both.size() / 2), got = both.substr(both.size() / 2);
    EXPECT_GT(ghost_grid::count_of(want, "\n"), 10) << want;
    EXPECT_EQ(got, want);
    const ppm::Picture plain = ppm::read(t.plain + "/smat.ppm");
    ASSERT_TRUE(plain.ok());
    ASSERT_GE(plain.width, 250 + 774);
    ASSERT_GE(plain.height, 900);
    EXPECT_EQ(ppm::differing(plain, ppm::read(t.ghosted + "/smat.ppm"), kPlot), 0);
}

// ---------------------------------------------------------------------------
// Vectors

// Vector plots of node and zone vectors: in 3-D the facets of their
// glyphs, in 2-D the picture right of the legend and above the date.
std::vector<int> vector_facets(const std::string &dir, int ndims)
{
    std::string script = "open grid.brek\n";
    const char *vars[2] = {"defvar v {nv, nv*0.5, nv*0.25}\n", "defvar v {zv, zv*0.5, zv*0.25}\n"};
    const char *vars2d[2] = {"defvar v {nv, nv*0.5}\n", "defvar v {zv, zv*0.5}\n"};
    for (int k = 0; k < 2; k++)
        script += std::string(ndims == 3 ? vars[k] : vars2d[k]) + "vec var=v\nplot vec\nsavewin filename=v" +
                  std::to_string(k) + " type=" + (ndims == 3 ? "stl" : "ppm") + "\nsavewin\nnewplot\n";
    const kvxtest::RunResult r = ghost_grid::run(dir, script);
    EXPECT_EQ(r.err, "") << dir;
    std::vector<int> facets;
    for (int k = 0; k < 2; k++) {
        const std::string v = dir + "/v" + std::to_string(k);
        if (ndims == 3) {
            facets.push_back(read_stl(v + ".stl").facets);
            continue;
        }
    }
    return facets;
}

class GhostVectors : public ::testing::TestWithParam<Layout> {};

// Ghost nodes and zones hold values far beyond the real ones: a vector
// drawn there is plainly longer than any of the twin's.
TEST_P(GhostVectors, AreThoseOfTheTwinWithoutGhosts)
{
    kvxtest::TempDir dir;
    const int nd = GetParam().ndims;
    const ghost_grid::Twins t = ghost_grid::write_twins(dir, GetParam());
    const std::vector<int> want = vector_facets(t.plain, nd), got = vector_facets(t.ghosted, nd);
    EXPECT_EQ(got, want);
    for (int f : want) EXPECT_GT(f, 100);
    if (nd != 2) return;
    for (const char *v : {"/v0.ppm", "/v1.ppm"}) {
        const ppm::Picture plain = ppm::read(t.plain + v);
        ASSERT_TRUE(plain.ok()) << v;
        EXPECT_EQ(ppm::differing(plain, ppm::read(t.ghosted + v), kPlot), 0) << v;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, GhostVectors,
                         ::testing::Values(Layout{"ucd2d", 2, 1, 1, Storage::UCD},
                                           Layout{"ucd2d2x2", 2, 2, 2, Storage::UCD},
                                           Layout{"ucd3d", 3, 1, 1, Storage::UCD},
                                           Layout{"ucd3d2x2", 3, 2, 2, Storage::UCD},
                                           Layout{"rect3d2x2", 3, 2, 2, Storage::RECT}),
                         [](const ::testing::TestParamInfo<Layout> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Point meshes

// The plots of a point mesh: pseudocolour (its legend's range and, in
// 2-D, its window), mesh, block, labels, vectors and contours (2-D, of the
// points' triangles), each as its picture p<k>.ppm, whether it draws right
// of the legend and above the date, a pick and a line-out; then minmax,
// whose report is kept apart (all: everything the run printed from it on).
struct PointPlots {
    std::string text;
    std::string minmax;
};
PointPlots point_plots(const std::string &dir, int ndims)
{
    std::vector<std::string> plots = {"pc var=nv\nplot pc", "mesh var=mesh\nplot mesh", "block var=mesh\nplot block",
                                      "label var=nv\nplot label"};
    if (ndims == 2) {
        plots.push_back("defvar v {nv, nv*0.5}\nvec var=v\nplot vec");
        plots.push_back("iso var=nv\nplot iso");
    }
    std::string script = "open grid.brek\nfoutput type=ps rootname=r\n";
    for (size_t k = 0; k < plots.size(); k++)
        script += plots[k] + "\nshow view\nsavewin filename=p" + std::to_string(k) + " type=ppm\nsavewin\nnewplot\n";
    script += "pick var=nv\npickpt 1 1 0.5\ndist var=nv outwin=0\nrefl x1=0.5 y1=0.3 x2=4.5 y2=1.0 name=a\nplot refl\n";
    script += "minmax nv\n";
    const kvxtest::RunResult r = ghost_grid::run(dir, script);
    PointPlots out;
    const size_t report = r.out.find("nv -- Min = ");
    out.minmax = report == std::string::npos ? "" : r.out.substr(report);
    std::string &text = out.text;
    text = lines_with(r.err + r.out.substr(0, report), {"Window3 =", "Error", "error", "zone", "curve"});
    for (size_t k = 0; k < plots.size(); k++) {
        // How much is drawn, so that a blank picture does not pass.
        const ppm::Picture p = ppm::read(dir + "/p" + std::to_string(k) + ".ppm");
        text += "p" + std::to_string(k) + " drawn: " + (p.ok() && ppm::drawn(p, kPlot) > 100 ? "1" : "0") + "\n";
    }
    const std::string texts = command_output("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- '" + dir +
                                             "/r0000.ps'");
    text += lines_with(texts, {"Max:", "Min:"});
    return out;
}

class GhostPoints : public ::testing::TestWithParam<Layout> {};

// Ghost points hold values far beyond the real ones and lie beyond the
// real points: they stay out of every picture, frame and range.  minmax
// still looks at every point.  (The twins' engines run side by side.)
TEST_P(GhostPoints, AreThoseOfTheTwinWithoutGhosts)
{
    kvxtest::TempDir dir;
    const int nd = GetParam().ndims;
    const ghost_grid::Twins t = ghost_grid::write_twins(dir, GetParam());
    PointPlots ghosted;
    std::thread beside([&] { ghosted = point_plots(t.ghosted, nd); });
    const PointPlots plain = point_plots(t.plain, nd);
    beside.join();
    const std::string &want = plain.text, &got = ghosted.text;
    EXPECT_EQ(ghost_grid::count_of(want, " drawn: 1"), nd == 2 ? 6 : 4) << want;
    EXPECT_GE(ghost_grid::count_of(want, "Max: "), 1) << want;
    if (nd == 2) {
        EXPECT_EQ(ghost_grid::count_of(want, "Window3 = 0 9.6 0 2.8 "), 6) << want;
    }
    EXPECT_LT(ghost_grid::largest_number(want), ghost_grid::GHOST) << want;
    EXPECT_EQ(got, want);
    for (int k = 0; k < (nd == 2 ? 6 : 4); k++) {
        const std::string p = "/p" + std::to_string(k) + ".ppm";
        EXPECT_EQ(ppm::differing(ppm::read(t.plain + p), ppm::read(t.ghosted + p), kPlot), 0) << p;
    }
    ASSERT_FALSE(ghosted.minmax.empty());
    EXPECT_GE(ghost_grid::largest_number(ghosted.minmax), ghost_grid::GHOST) << ghosted.minmax;
}

INSTANTIATE_TEST_SUITE_P(Layouts, GhostPoints,
                         ::testing::Values(Layout{"points2d", 2, 1, 1, Storage::POINT},
                                           Layout{"points2d2x2", 2, 2, 2, Storage::POINT},
                                           Layout{"points3d", 3, 1, 1, Storage::POINT}),
                         [](const ::testing::TestParamInfo<Layout> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Material numbers the data does not hold

// Material 7 alone, then 2 and 9, then 2 alone, each plotted and drawn
// again: the engine's messages and the legends' ranges.
std::string absent_materials(const std::string &dir)
{
    const kvxtest::RunResult r = ghost_grid::run(
        dir, "open grid.brek\nfoutput type=ps rootname=r\nmaterials 7\npc var=zv\nplot pc\nnewplot\npc var=nv\nplot pc\n"
             "newplot\nmaterials 2,9\npc var=nv\nplot pc\nredraw\nnewplot\nmaterials 2\npc var=nv\nplot pc\n");
    // The display files written, read by one Ghostscript run.
    std::string files;
    for (int k = 0; k < 4; k++) {
        const std::string file = dir + "/r000" + std::to_string(k) + ".ps";
        if (FILE *f = std::fopen(file.c_str(), "rb")) {
            std::fclose(f);
            files += " '" + file + "'";
        }
    }
    const std::string texts =
        files.empty() ? "" : command_output("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=-" + files);
    return lines_with(r.err + r.out, {"Error", "Warning"}) + lines_with(texts, {"Max:", "Min:", "Constant"});
}

class AbsentMaterials : public ::testing::TestWithParam<Layout> {};

// A number the data's materials do not hold is named once for each
// materials command; what it selects is nothing, never the largest float
// that stands for unselected values.
TEST_P(AbsentMaterials, AreNamedOnceAndSelectNothing)
{
    kvxtest::TempDir dir;
    const ghost_grid::Twins t = ghost_grid::write_twins(dir, GetParam(), true);
    const std::string want = absent_materials(t.plain), got = absent_materials(t.ghosted);
    EXPECT_EQ(ghost_grid::count_of(want, "Material 7 is not among the materials of the data: it selects nothing."), 1)
        << want;
    EXPECT_EQ(ghost_grid::count_of(want, "Material 9 is not among the materials of the data: it selects nothing."), 1)
        << want;
    EXPECT_EQ(ghost_grid::count_of(want, "Error"), 2 + 2) << want;  // and the two plots of nothing
    EXPECT_EQ(ghost_grid::count_of(want, "Variable contains no plottable information"), 2) << want;
    // Materials 2 and 9 show what material 2 alone does, every time.
    const size_t first = want.find("Max: ");
    ASSERT_NE(first, std::string::npos) << want;
    const std::string range = want.substr(first, want.find("\n", want.find("Min: ", first)) - first);
    EXPECT_GE(ghost_grid::count_of(want, range), 2) << want;
    EXPECT_EQ(ghost_grid::count_of(want, range), ghost_grid::count_of(want, "Max: ")) << want;
    EXPECT_LT(ghost_grid::largest_number(want), ghost_grid::GHOST) << want;
    EXPECT_EQ(want.find(": inf"), std::string::npos) << want;
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AbsentMaterials,
                         ::testing::Values(Layout{"rect2d", 2, 1, 1, Storage::RECT, Ghosts::EVERY_SIDE, true},
                                           Layout{"ucd2d", 2, 1, 1, Storage::UCD, Ghosts::EVERY_SIDE, true},
                                           Layout{"rect3d", 3, 1, 1, Storage::RECT, Ghosts::EVERY_SIDE, true},
                                           Layout{"ucd3d2x2", 3, 2, 2, Storage::UCD, Ghosts::EVERY_SIDE, true}),
                         [](const ::testing::TestParamInfo<Layout> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Zone line-outs across blocks

// Zone line-outs along a row and across it, each reaching one zone into
// the second block of 2 x 1 (x from 0.5 to 4.5; block 1 starts at x =
// 3.9), and one inside a single zone of that block, which gives a flat
// curve from 0 to L.
std::string lineouts(const std::string &dir)
{
    const kvxtest::RunResult r = ghost_grid::run(dir, "open grid.brek\ndist var=zv outwin=0\n"
                                                      "refl x1=0.5 y1=0.3 x2=4.5 y2=0.3 name=a\nplot refl\n"
                                                      "refl x1=0.5 y1=0.3 x2=4.5 y2=1.0 name=b\nplot refl\n"
                                                      "refl x1=4.2 y1=0.3 x2=4.5 y2=0.35 name=c\nplot refl\n"
                                                      "disp A 0 100\ndisp B 0 100\ndisp C 0 100\n");
    EXPECT_EQ(r.err, "") << dir;
    return r.out.substr(r.out.find("Display curve A"));
}

class BlockLineouts : public ::testing::TestWithParam<Layout> {};

TEST_P(BlockLineouts, AreThoseOfTheGridInOneBlock)
{
    kvxtest::TempDir dir;
    const ghost_grid::Twins t = ghost_grid::write_twins(dir, GetParam(), true);
    const std::string want = lineouts(t.plain), got = lineouts(t.ghosted);
    // Four zones along the row; the flat curve of the single zone starts
    // at 0.
    EXPECT_EQ(ghost_grid::count_of(want.substr(0, want.find("Display curve B")), "\n "), 4) << want;
    EXPECT_NE(want.find("Display curve C 0.000000 100.000000\n        0.000000"), std::string::npos) << want;
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BlockLineouts,
                         ::testing::Values(Layout{"ucd2x1", 2, 2, 1, Storage::UCD, Ghosts::NONE},
                                           Layout{"ucd2x1ghosts", 2, 2, 1, Storage::UCD, Ghosts::EVERY_SIDE},
                                           Layout{"curv2x1", 2, 2, 1, Storage::CURV, Ghosts::NONE}),
                         [](const ::testing::TestParamInfo<Layout> &i) { return std::string(i.param.name); });

}  // namespace ghost_twins
