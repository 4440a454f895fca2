// Vector, surface and block plots of the sample database drawn off screen, saved
// as PPM and checked with numpy (check_pictures.py in this directory).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/lang/keyword.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/options.h"
#include "engine/windows/view.h"
#include "engine/windows/display_state.h"
#include "ruv/ruv.h"
#include "tests/plots_draw/scene.h"

namespace {

// Copies a name into a fixed option field of NAME_LEN bytes. A longer name is cut to NAME_LEN - 1
// characters, and the last byte is set by hand because strncpy writes no terminator when the
// source fills its count.
void set_name(char *field, const char *name)
{
    std::strncpy(field, name, NAME_LEN - 1);
    field[NAME_LEN - 1] = '\0';
}

// The directory is made on the way; mkdir -p accepts one that exists, so each test can call this
// without regard to order.
std::string out_dir()
{
    std::string d = std::string(KVX_BINARY_DIR) + "/tests/vecsurf/pictures";
    std::system(("mkdir -p '" + d + "'").c_str());
    return d;
}

// Palette, the world-to-device map of the plots' view, and extra lines.
bool write_info(const std::string &path, int color, const std::string &extra)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    // Read from the live state of slot 0, so call this only after the plot and any ApplyView, or
    // the map will not be the picture's.
    const ViewState &v = GetDisplayState(0)->view;
    std::fprintf(f, "size %d %d\n", scene::WIDTH, scene::HEIGHT);
    std::fprintf(f, "color %.6f %.6f %.6f\n", v.palette[0][color], v.palette[1][color], v.palette[2][color]);
    // The device origin and a unit step along each axis: four points fix an affine map, each
    // column being a step's world point minus the origin's.
    const double dev[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto &d : dev) {
        int err = 0;
        double w[3] = {0, 0, 0};
        PMapDeviceToWorld3(1, 1, d[0], d[1], d[2], &err, &w[0], &w[1], &w[2]);
        std::fprintf(f, "device %.9g %.9g %.9g %.9g %.9g %.9g\n", d[0], d[1], d[2], w[0], w[1], w[2]);
    }
    std::fputs(extra.c_str(), f);
    std::fclose(f);
    return true;
}

// Returns the raw status of system(), which is 0 only when the script ran and exited with 0. The
// picture and the stem's .txt must be written first.
int check(const std::string &kind, const std::string &stem)
{
    std::string cmd = "/usr/bin/python3 '" KVX_SOURCE_DIR "/tests/vecsurf/check_pictures.py' " + kind +
                      " '" + stem + "'";
    return std::system(cmd.c_str());
}

// In the vectors line, 0.2 and 0.25 fit a side of 2 cut into 10 and 8 intervals, whose nodes
// number 11 and 9.
TEST(VecSurfPictures, ArrowsOfARotationFollowTheField)
{
    ASSERT_TRUE(scene::open_sample("quad.brek"));
    VecOptions &o = GetDisplayState(0)->options.vec;
    set_name(o.var, "rect2d_rot");
    o.numvec = 25, o.factor = 0.5f, o.color = 7, o.headsize = 0.25f;
    o.min = o.max = OPTION_UNSET;
    ASSERT_EQ(Plot(KW_VEC), 0);
    std::string stem = out_dir() + "/vec_rot";
    ASSERT_EQ(scene::save(stem), 0);
    // numvec 25: 5 arrows wanted per axis, so steps of 2 over 0..10 and 0..8.
    ASSERT_TRUE(write_info(stem + ".txt", 7, "vectors 0.2 0.25 2 2 11 9\n"));
    EXPECT_EQ(check("vec", stem), 0);
}

TEST(VecSurfPictures, AFilledBlockTakesTheFirstBlockColour)
{
    ASSERT_TRUE(scene::open_sample("quad.brek"));
    BlockOptions &o = GetDisplayState(0)->options.block;
    set_name(o.mesh, "rect2d");
    // With the colour left at -1 the engine chooses; the test expects palette entry 2, which
    // write_info records below.
    o.type = 71, o.color = -1;
    ASSERT_EQ(Plot(KW_BLOCK), 0);
    std::string stem = out_dir() + "/block_rect";
    ASSERT_EQ(scene::save(stem), 0);
    ASSERT_TRUE(write_info(stem + ".txt", 2, "box 0 2 0 2\n"));
    EXPECT_EQ(check("block", stem), 0);
}

}  // namespace

namespace {

TEST(VecSurfPictures, HeightColouredSurfaceRisesInColourWithHeight)
{
    ASSERT_TRUE(scene::open_sample("quad.brek"));
    SurfOptions &o = GetDisplayState(0)->options.surf;
    set_name(o.var, "rect2d_dist");
    o.shade_mode = 101, o.shade_color = 100, o.wire_mode = 102;
    o.min = o.max = OPTION_UNSET;
    o.scale = 0;
    ASSERT_EQ(Plot(KW_SURF), 0);
    // The check reads a pixel's height off its row: the surface is turned
    // from its first, oblique view to be seen from the side, along x.
    ViewState &view = GetDisplayState(0)->view;
    const float along_x[3] = {1, 0, 0}, z_up[3] = {0, 0, 1};
    std::memcpy(view.vpn, along_x, sizeof along_x);
    std::memcpy(view.vup, z_up, sizeof z_up);
    // The fields set above are plain memory; this call applies them, and must come before the
    // save.
    ASSERT_EQ(ApplyView(0), 0);
    std::string stem = out_dir() + "/surf_dist";
    ASSERT_EQ(scene::save(stem), 0);
    std::string palette;
    const ViewState &v = GetDisplayState(0)->view;
    // Height picks the colour here, so the whole palette is written, in index order, rather than
    // one entry.
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "palette %.6f %.6f %.6f\n", v.palette[0][i], v.palette[1][i],
                      v.palette[2][i]);
        palette += line;
    }
    ASSERT_TRUE(write_info(stem + ".txt", 2, palette));
    EXPECT_EQ(check("surf", stem), 0);
}

}  // namespace
