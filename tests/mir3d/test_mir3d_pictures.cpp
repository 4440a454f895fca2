// The 3-D material pictures end to end: bnd and smat plots of the sample
// ucd block (hexahedra, pyramids, prisms and tetrahedra, one mixed zone)
// drawn off screen with each algorithm, and a pseudocolor plot of one
// selected material, read back as pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/lang/keyword.h"
#include "engine/data/expr.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/options.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/display_state.h"
#include "tests/plots_draw/scene.h"

namespace {

// Colours other than the background's in a binary PPM, and how many pixels
// hold them.
struct Seen {
    int pixels = 0;
    std::set<long> colours;
};

Seen read_ppm(const std::string &path)
{
    Seen s;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    if (magic != "P6" || w <= 0 || h <= 0) return s;
    std::string data(static_cast<size_t>(w) * h * 3, '\0');
    in.read(&data[0], static_cast<std::streamsize>(data.size()));
    const auto px = [&](size_t k) {
        return (long(static_cast<unsigned char>(data[3 * k])) << 16) |
               (long(static_cast<unsigned char>(data[3 * k + 1])) << 8) |
               long(static_cast<unsigned char>(data[3 * k + 2]));
    };
    const long background = px(0);
    for (size_t k = 0; k < static_cast<size_t>(w) * h; k++)
        if (px(k) != background) {
            s.pixels++;
            s.colours.insert(px(k));
        }
    return s;
}

int plot_material(int keyword, const char *var)
{
    DisplayState *d = GetDisplayState(0);
    char *name = keyword == KW_SMAT ? d->options.smat.var : d->options.bnd.var;
    std::snprintf(name, NAME_LEN, "%s", var);
    return Plot(keyword);
}

class Mir3dScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        MirAlgorithm = 0;
        MirSubdiv = 1;
        ASSERT_TRUE(scene::open_sample("ucd.brek"));
    }
    void TearDown() override { MirAlgorithm = 0; }
};

TEST_F(Mir3dScene, SmatAndBndDrawWithEitherAlgorithm)
{
    struct Case {
        const char *what;
        int keyword, old, level;
    };
    const Case cases[] = {
        {"smat new 1", KW_SMAT, 0, 1}, {"smat new 3", KW_SMAT, 0, 3},
        {"smat old", KW_SMAT, 1, 1},   {"bnd new 2", KW_BND, 0, 2},
        {"bnd old", KW_BND, 1, 1},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(scene::open_sample("ucd.brek"));
        MirAlgorithm = c.old;
        MirSubdiv = c.level;
        ASSERT_EQ(plot_material(c.keyword, "ucd3d_mat"), 0) << c.what;
        const std::string stem = std::string("mir3d_") + std::to_string(&c - cases);
        ASSERT_EQ(scene::save(stem), 0) << c.what;
        const Seen s = read_ppm(stem + ".ppm");
        EXPECT_GT(s.pixels, 500) << c.what;
        if (c.keyword == KW_SMAT) {
            EXPECT_GE(s.colours.size(), 3u) << c.what;
        }
    }
}

// A pseudocolor plot with one material selected draws the surface of that
// material's zones (the new selection replaces the block).
TEST_F(Mir3dScene, PseudocolorOfOneSelectedMaterial)
{
    const int one[1] = {3};
    SetDBNoMats(0);
    SetDBMats(0, one, 1, 0);
    ASSERT_EQ(scene::plot_pc("ucd3d_lin", 1, 0), 0);
    ASSERT_EQ(scene::save("mir3d_pc"), 0);
    const Seen part = read_ppm("mir3d_pc.ppm");
    ASSERT_TRUE(scene::open_sample("ucd.brek"));
    SetDBNoMats(0);
    SetDBMats(0, nullptr, 0, 1);
    ASSERT_EQ(scene::plot_pc("ucd3d_lin", 1, 0), 0);
    ASSERT_EQ(scene::save("mir3d_pc_all"), 0);
    const Seen all = read_ppm("mir3d_pc_all.ppm");
    EXPECT_GT(part.pixels, 0);
    EXPECT_LT(part.pixels, all.pixels);
}

// In two dimensions the old selection masks like the new one: the same
// picture of a zone field with material 1 selected, and another without a
// selection.
TEST_F(Mir3dScene, OldSelectionMasks2dBlocksLikeTheNew)
{
    const int one[1] = {1};
    Seen seen[3];
    for (int k = 0; k < 3; k++) {
        ASSERT_TRUE(scene::open_sample("quad.brek"));
        SetDBNoMats(0);
        if (k < 2)
            SetDBMats(0, one, 1, 0);
        else
            SetDBMats(0, nullptr, 0, 1);
        MirAlgorithm = k == 1;
        ASSERT_EQ(scene::plot_pc("rect2d_lin", 1, 0), 0) << k;
        const std::string stem = "mir2d_sel_" + std::to_string(k);
        ASSERT_EQ(scene::save(stem), 0);
        seen[k] = read_ppm(stem + ".ppm");
    }
    EXPECT_GT(seen[0].pixels, 1000);
    EXPECT_EQ(seen[0].pixels, seen[1].pixels);
    EXPECT_EQ(seen[0].colours, seen[1].colours);
    EXPECT_NE(seen[0].colours, seen[2].colours);
}

}  // namespace
