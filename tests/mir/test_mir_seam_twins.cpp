// 2-D material pictures of quad blocks split by a seam against the same
// grid as one block, through korvexx.  A disc of material 1 in material 2
// lies across the seam at x = 1.5; the blocks on either side carry one
// ghost zone layer at the seam that holds the true materials of the zones
// across it, mixed zones included.  The filled materials (smat) and the
// boundaries (bnd) of both twins, rectilinear and curvilinear, must be the
// same picture, pixel for pixel (read from the pictures' bytes), and the
// boundary segments written to "bnd.output" the same set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/ppm_pixels.h"

namespace {

// The whole grid: NX x NY zones over [0, 3] x [0, 2], split after column
// SPLIT (x = 1.5).
constexpr int NX = 12, NY = 8, SPLIT = 6;
constexpr double CX = 1.5, CY = 1.0, RADIUS = 0.7;

// Node (i, j) of the whole grid; the curvilinear grid is bent, the same
// way for both twins.
void node(bool curv, int i, int j, double *x, double *y)
{
    *x = 3.0 * i / NX;
    *y = 2.0 * j / NY;
    if (curv) {
        const double x0 = *x, y0 = *y;
        *x = x0 + 0.04 * std::sin(2.0 * y0);
        *y = y0 + 0.05 * std::sin(1.7 * x0) + 0.03 * x0;
    }
}

// The fraction of zone (i, j) inside the disc, by samples of the zone's
// bilinear map.
float disc_fraction(bool curv, int i, int j)
{
    double px[4], py[4];
    node(curv, i, j, &px[0], &py[0]);
    node(curv, i + 1, j, &px[1], &py[1]);
    node(curv, i, j + 1, &px[2], &py[2]);
    node(curv, i + 1, j + 1, &px[3], &py[3]);
    constexpr int S = 24;
    int inside = 0;
    for (int a = 0; a < S; ++a)
        for (int b = 0; b < S; ++b) {
            const double u = (a + 0.5) / S, v = (b + 0.5) / S;
            const double x = (1 - u) * (1 - v) * px[0] + u * (1 - v) * px[1] + (1 - u) * v * px[2] + u * v * px[3];
            const double y = (1 - u) * (1 - v) * py[0] + u * (1 - v) * py[1] + (1 - u) * v * py[2] + u * v * py[3];
            inside += (x - CX) * (x - CX) + (y - CY) * (y - CY) < RADIUS * RADIUS;
        }
    return static_cast<float>(inside) / (S * S);
}

// Global zone columns first .. last - 1 (ghost ones included) as a block
// in the file's current directory: "mesh" and "mat", with lo and hi ghost
// zone layers along x.
void write_block(DBfile *f, bool curv, int first, int last, int lo, int hi)
{
    const int nx = last - first + 1, ny = NY + 1, dims[2] = {nx, ny}, zdims[2] = {nx - 1, NY};
    std::vector<float> ax, ay, cx, cy;
    for (int i = 0; i < nx; ++i) {
        double x, y;
        node(false, first + i, 0, &x, &y);
        ax.push_back(static_cast<float>(x));
    }
    for (int j = 0; j < ny; ++j) ay.push_back(static_cast<float>(2.0 * j / NY));
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            double x, y;
            node(true, first + i, j, &x, &y);
            cx.push_back(static_cast<float>(x));
            cy.push_back(static_cast<float>(y));
        }
    DBoptlist *opts = DBMakeOptlist(4);
    int lo_off[2] = {lo, 0}, hi_off[2] = {hi, 0};
    if (lo || hi) {
        DBAddOption(opts, OPT_LO_OFFSET, lo_off);
        DBAddOption(opts, OPT_HI_OFFSET, hi_off);
    }
    const void *coords[2] = {curv ? cx.data() : ax.data(), curv ? cy.data() : ay.data()};
    ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, const_cast<int *>(dims), 2, DB_FLOAT,
                            curv ? DB_NONCOLLINEAR : DB_COLLINEAR, opts),
              0);
    std::vector<int> matlist, mix_mat, mix_next, mix_zone;
    std::vector<float> mix_vf;
    for (int j = 0; j < NY; ++j)
        for (int i = first; i < last; ++i) {
            const float v = disc_fraction(curv, i, j);
            if (v == 0 || v == 1) {
                matlist.push_back(v == 1 ? 1 : 2);
                continue;
            }
            const int k = static_cast<int>(mix_mat.size());
            matlist.push_back(-(k + 1));
            mix_mat.insert(mix_mat.end(), {1, 2});
            mix_vf.insert(mix_vf.end(), {v, 1 - v});
            mix_next.insert(mix_next.end(), {k + 2, 0});
            mix_zone.insert(mix_zone.end(), 2, static_cast<int>(matlist.size()) - 1);
        }
    const int matnos[2] = {1, 2};
    ASSERT_EQ(DBPutMaterial(f, "mat", "mesh", 2, matnos, matlist.data(), zdims, 2, mix_next.data(),
                            mix_mat.data(), mix_zone.data(), mix_vf.data(), static_cast<int>(mix_mat.size()),
                            DB_FLOAT, nullptr),
              0);
    DBFreeOptlist(opts);
}

// The grid as one block, or as two blocks with a ghost layer at the seam.
void write_grid(const std::string &path, bool curv, bool split)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "seam twins", DB_HXF);
    ASSERT_NE(f, nullptr);
    if (!split) {
        write_block(f, curv, 0, NX, 0, 0);
        DBClose(f);
        return;
    }
    ASSERT_EQ(DBMkDir(f, "/block0"), 0);
    ASSERT_EQ(DBSetDir(f, "/block0"), 0);
    write_block(f, curv, 0, SPLIT + 1, 0, 1);
    ASSERT_EQ(DBMkDir(f, "/block1"), 0);
    ASSERT_EQ(DBSetDir(f, "/block1"), 0);
    write_block(f, curv, SPLIT - 1, NX, 1, 0);
    ASSERT_EQ(DBSetDir(f, "/"), 0);
    const char *meshes[2] = {"/block0/mesh", "/block1/mesh"}, *mats[2] = {"/block0/mat", "/block1/mat"};
    const int types[2] = {DB_QUADMESH, DB_QUADMESH};
    ASSERT_EQ(DBPutMultimesh(f, "mesh", 2, meshes, types, nullptr), 0);
    ASSERT_EQ(DBPutMultimat(f, "mat", 2, mats, nullptr), 0);
    DBClose(f);
}

// The lines of a text, sorted: the segments whatever block drew them.
std::string sorted_lines(const std::string &text)
{
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string &l : lines) out += l + "\n";
    return out;
}

// The smat and bnd pictures of grid.brek in dir, right of the legend and
// above the date, and the sorted boundary segments.
std::string pictures(const std::string &dir)
{
    const kvxtest::RunResult r =
        kvxtest::run_headless(dir, "open grid.brek\nsmat var=mat\nplot smat\nsavewin filename=smat type=ppm\n"
                                   "savewin\nnewplot\nbnd var=mat print=true\nplot bnd\n"
                                   "savewin filename=bnd type=ppm\nsavewin\n");
    EXPECT_EQ(r.err, "") << dir;
    return sorted_lines(kvxtest::read_file(dir + "/bnd.output"));
}

struct Case {
    const char *name;
    bool curv;
};

class SeamTwins2d : public ::testing::TestWithParam<Case> {};

// The quad algorithm averages each mixed zone's neighbours onto its
// corners; at the seam those neighbours are the ghost zones, as they are
// the next zones in one block.  Mirrored neighbours there would pull the
// disc's outline into a point at the seam.
TEST_P(SeamTwins2d, DrawTheOneBlockPicture)
{
    kvxtest::TempDir dir;
    dir.write("one/grid.brek", ""), dir.write("two/grid.brek", "");
    write_grid(dir.file("one/grid.brek"), GetParam().curv, false);
    write_grid(dir.file("two/grid.brek"), GetParam().curv, true);
    const std::string want = pictures(dir.file("one")), got = pictures(dir.file("two"));
    EXPECT_GT(std::count(want.begin(), want.end(), '\n'), 40) << want;
    EXPECT_EQ(got, want);
    // Right of the legend and above the date.
    const ppm::Region plot = {250, 0, 774, 900};
    for (const char *name : {"smat", "bnd"}) {
        const ppm::Picture one = ppm::read(dir.file(std::string("one/") + name + ".ppm"));
        const ppm::Picture two = ppm::read(dir.file(std::string("two/") + name + ".ppm"));
        ASSERT_TRUE(one.ok()) << name;
        // Both materials show.
        EXPECT_GE(ppm::colours(one, plot).size(), 3u) << name;
        EXPECT_EQ(ppm::differing(one, two, plot), 0) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Meshes, SeamTwins2d, ::testing::Values(Case{"rect", false}, Case{"curv", true}),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

}  // namespace
