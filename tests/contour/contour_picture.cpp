// Draws a contour plot of a node field of the sample database in window 1,
// saves it through the off-screen driver as DIR/NAME.ppm, and writes
// DIR/NAME.txt for contour_pictures.py: the palette, the map from world
// to device, the grid and its node values, and each level with its colour.
//
// usage: kvx_contour_picture DIR
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/data/mwd.h"
#include "engine/data/mwd_file.h"
#include "engine/plots/plot_iso.h"
#include "engine/lang/keyword.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/options.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/view.h"
#include "engine/windows/color.h"
#include "engine/windows/display_state.h"
#include "engine/program/layers.h"
#include "ruv/ruv.h"
#include "tests/plots_draw/scene.h"

namespace {

// The picture is saved first, and the text is then written from the same window's view and
// options, so the two describe one plot. Returns 0 on success, and nonzero when a step fails.
int picture(const std::string &dir, const std::string &name, const char *file, const char *var)
{
    if (!scene::open_sample(file))
        return 1;
    IsoOptions &o = GetDisplayState(0)->options.iso;
    std::strncpy(o.var, var, NAME_LEN - 1);
    o.color = -1;   // one colour per level
    // The order matters: the save is only tried once the plot has succeeded.
    if (Plot(KW_ISO) != 0 || scene::save(dir + "/" + name) != 0)
        return 1;
    FILE *f = std::fopen((dir + "/" + name + ".txt").c_str(), "w");
    if (!f)
        return 1;
    std::fprintf(f, "size %d %d\n", scene::WIDTH, scene::HEIGHT);
    const ViewState &v = GetDisplayState(0)->view;
    for (int i = 0; i < PALETTE_SIZE; ++i)
        std::fprintf(f, "palette %.6f %.6f %.6f\n", v.palette[0][i], v.palette[1][i], v.palette[2][i]);
    // The device origin and one point along each device axis. For an affine map these four are
    // enough: each of the last three world points minus the first gives the step for one axis.
    const double dev[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int failed = 0;
    for (const auto &d : dev) {
        int err = 0;
        double w[3] = {0, 0, 0};
        PMapDeviceToWorld3(1, 1, d[0], d[1], d[2], &err, &w[0], &w[1], &w[2]);
        // A failed mapping is remembered, not returned at once, so the rest of the text is still
        // written.
        failed |= err;
        std::fprintf(f, "device %.9g %.9g %.9g %.9g %.9g %.9g\n", d[0], d[1], d[2], w[0], w[1], w[2]);
    }
    MWD *data = nullptr;
    const char *names[1] = {var};
    // Exactly one quad block is required, because the code below looks at qmd[0] alone.
    if (MWD_Read(GetWindowDB(0), names, 1, &data) != 0 || data->nqmesh != 1) {
        std::fclose(f);
        return 1;
    }
    const DBquadmesh *m = data->qmd[0]->mesh;
    const DBquadvar *qv = data->qmd[0]->vars[0];
    // The mesh is read as float axis coordinates: dims[0] values of x and dims[1] of y, not one
    // pair per node. The node values below number dims[0] * dims[1].
    const float *x = static_cast<const float *>(m->coords[0]);
    const float *y = static_cast<const float *>(m->coords[1]);
    std::fprintf(f, "dims %d %d\n", m->dims[0], m->dims[1]);
    for (int i = 0; i < m->dims[0]; ++i) std::fprintf(f, "x %.9g\n", x[i]);
    for (int j = 0; j < m->dims[1]; ++j) std::fprintf(f, "y %.9g\n", y[j]);
    const float *vals = static_cast<const float *>(qv->vals[0]);
    for (int n = 0; n < m->dims[0] * m->dims[1]; ++n) std::fprintf(f, "value %.9g\n", vals[n]);
    float lo, hi;
    MWD_VarRange(data, 0, 0, &lo, &hi);
    float *levels = nullptr;
    int count = 0;
    // levels is allocated by this call and released with std::free below. The limits and the scale
    // come from the same options as the plot.
    CalcContourLevels(&o, lo, hi, o.min, o.max, &levels, &count, o.scale);
    // Each line pairs a level with a colour index, not with an RGB triple; the palette lines above
    // hold the colours.
    for (int i = 0; i < count; ++i)
        std::fprintf(f, "level %.9g %d\n", levels[i],
                     GetDefaultColorIndex(i, o.colors.colors, o.colors.count, -1));
    std::free(levels);
    MWD_Free(data);
    std::fclose(f);
    return failed;
}

}  // namespace

int main(int argc, char **argv)
{
    InstallLayers();
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvx_contour_picture DIR\n");
        return 2;
    }
    // The first rect2d_dist names the output files, the last one the variable to read.
    return picture(argv[1], "rect2d_dist", "quad.brek", "rect2d_dist");
}
