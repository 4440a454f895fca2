// Label plots and 3-D internal block plots of the sample databases through
// the plot command's path: labels drawn off screen (text pixels counted in
// the saved picture with numpy, culled against unculled), and the
// interfaces between the blocks of the multi-block sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/lang/keyword.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/view.h"
#include "engine/windows/display_state.h"
#include "ruv/ruv.h"
#include "engine/plots/labels.h"
#include "tests/plots_draw/elements.h"
#include "tests/plots_draw/scene.h"

namespace {

void set_name(char *field, const char *name)
{
    std::strncpy(field, name, NAME_LEN - 1);
    field[NAME_LEN - 1] = '\0';
}

std::string out_dir()
{
    std::string d = std::string(KVX_BINARY_DIR) + "/tests/labels/pictures";
    std::system(("mkdir -p '" + d + "'").c_str());
    return d;
}

// The text colour, the device-to-world map of the labels' view, and the
// anchor of every label the plot holds, beside STEM.ppm.
bool write_info(const std::string &stem, int color, int geometry)
{
    FILE *f = std::fopen((stem + ".txt").c_str(), "w");
    if (!f)
        return false;
    const ViewState &v = GetDisplayState(0)->view;
    std::fprintf(f, "size %d %d\n", scene::WIDTH, scene::HEIGHT);
    std::fprintf(f, "color %.6f %.6f %.6f\n", v.palette[0][color], v.palette[1][color],
                 v.palette[2][color]);
    int view = 0;
    GetViewIndex2(0, &view);
    const double dev[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto &d : dev) {
        int err = 0;
        double w[3] = {0, 0, 0};
        PMapDeviceToWorld3(1, view, d[0], d[1], d[2], &err, &w[0], &w[1], &w[2]);
        std::fprintf(f, "device %.9g %.9g %.9g %.9g %.9g %.9g\n", d[0], d[1], d[2], w[0], w[1], w[2]);
    }
    for (RuvElement *e : elements::of(geometry)) {
        if (e->type == RUV_EL_USER_DEFINED) {
            auto *set = static_cast<RelabelSet *>(elements::data<RuvUserDefinedData>(e)->data);
            for (int n = 0; n < set->nlabels; ++n)
                std::fprintf(f, "anchor %.9g %.9g\n", set->positions[4 * n], set->positions[4 * n + 1]);
        } else if (e->type == RUV_EL_ANNOT_TEXT_SET) {
            auto *d = elements::data<RuvAnnotTextSetData>(e);
            for (int n = 0; n < d->count; ++n)
                std::fprintf(f, "anchor %.9g %.9g\n", d->refs[4 * n], d->refs[4 * n + 1]);
        }
    }
    std::fclose(f);
    return true;
}

// The text pixels of the saved picture (all near a label's anchor), or -1.
long label_picture(int nlabels, const char *name)
{
    if (!scene::open_sample("quad.brek"))
        return -1;
    LabelOptions &o = GetDisplayState(0)->options.label;
    set_name(o.var, "rect2d");
    o.type_n = 1, o.type_z = 0;
    o.color = 4, o.height = 0.03f;
    o.nlabels = nlabels;
    if (Plot(KW_LABEL) != 0)
        return -1;
    std::string stem = out_dir() + "/" + name;
    if (scene::save(stem) != 0 || !write_info(stem, 4, FindPlot(0, PLOT_LABEL, 1)->geometry))
        return -1;
    std::string cmd = "/usr/bin/python3 '" KVX_SOURCE_DIR "/tests/labels/check_labels.py' '" + stem + "'";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    long n = -1;
    if (std::fscanf(p, "%ld", &n) != 1)
        n = -1;
    return pclose(p) == 0 ? n : -1;
}

TEST(LabelPictures, CulledLabelsDrawFewerTextsThanAll)
{
    long all = label_picture(0, "labels_all");
    long culled = label_picture(4, "labels_culled");
    // 99 numbers against a handful: text pixels in the text colour, each
    // near a label's anchor, far fewer once culled.
    EXPECT_GT(all, 500);
    EXPECT_GT(culled, 0);
    EXPECT_LT(culled * 4, all);
}

TEST(BlockPictures, InternalBlocksOfTheMultiBlockSampleShowTheirInterfaces)
{
    ASSERT_TRUE(scene::open_sample("multi.brek"));
    BlockOptions &o = GetDisplayState(0)->options.block;
    set_name(o.mesh, "mesh");
    o.type = 92, o.color = -1;
    ASSERT_EQ(Plot(KW_BLOCK), 0);
    PlotNode *node = FindPlot(0, PLOT_BLOCK, 1);
    ASSERT_NE(node, nullptr);
    // Blocks of 4 x 4 x 4 cells at (0|1, 0|1): each meets two others on a
    // whole side (16 faces) and the diagonal one only along an edge.
    int faces = 0;
    for (RuvElement *e : elements::of(node->geometry)) {
        if (e->type != RUV_EL_FILL_AREA_SET_DATA3)
            continue;
        auto *d = elements::data<RuvFillAreaSetWData>(e);
        faces += d->sets;
        for (int v = 0; v <= d->ends[d->sets - 1]; ++v) {
            float x = d->vertices[3 * v], y = d->vertices[3 * v + 1];
            EXPECT_TRUE(x == 1.0f || y == 1.0f) << x << " " << y;
        }
    }
    EXPECT_EQ(faces, 4 * 2 * 16);
}

}  // namespace
