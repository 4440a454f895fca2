// Draws the stream plot of the sample rotation field off screen and writes
// DIR/stream.ppm and DIR/stream.txt for check_stream_picture.py: the
// picture size, the stream colour, the map from world to device, and the
// points of every drawn stream.
//
// usage: kvx_stream_picture DIR
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/lang/keyword.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/view.h"
#include "engine/windows/display_state.h"
#include "engine/program/layers.h"
#include "ruv/ruv.h"
#include "tests/plots_draw/elements.h"
#include "tests/plots_draw/scene.h"

namespace {
constexpr int STREAM_COLOR = 4;
}

int main(int argc, char **argv)
{
    InstallLayers();
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvx_stream_picture DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    if (!scene::open_sample("quad.brek"))
        return 1;
    StreamOptions &o = GetDisplayState(0)->options.stream;
    std::strncpy(o.var, "rect2d_rot", NAME_LEN - 1);
    o.color = STREAM_COLOR;
    if (Plot(KW_STREAM) != 0 || scene::save(dir + "/stream") != 0) {
        std::fprintf(stderr, "the stream plot was not drawn\n");
        return 1;
    }
    FILE *f = std::fopen((dir + "/stream.txt").c_str(), "w");
    if (!f)
        return 1;
    std::fprintf(f, "size %d %d\n", scene::WIDTH, scene::HEIGHT);
    const ViewState &v = GetDisplayState(0)->view;
    for (int i = 0; i < 32; ++i)
        std::fprintf(f, "palette %.6f %.6f %.6f\n", v.palette[0][i], v.palette[1][i], v.palette[2][i]);
    std::fprintf(f, "color %d\n", STREAM_COLOR);
    // World points at device (0,0,0), (1,0,0), (0,1,0), (0,0,1) of the
    // plots' view: the map is affine for parallel views.
    const double dev[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int failures = 0;
    for (const auto &d : dev) {
        int err = 0;
        double w[3] = {0, 0, 0};
        PMapDeviceToWorld3(1, 1, d[0], d[1], d[2], &err, &w[0], &w[1], &w[2]);
        failures += err != 0;
        std::fprintf(f, "device %.9g %.9g %.9g %.9g %.9g %.9g\n", d[0], d[1], d[2], w[0], w[1], w[2]);
    }
    PlotNode *node = FindPlot(0, PLOT_STREAM, 1);
    for (RuvElement *e : elements::of(node ? node->geometry : 0)) {
        if (e->type != RUV_EL_POLYLINE_SET_DATA)
            continue;
        auto *p = elements::data<RuvPolylineSetData>(e);
        const int n = p->ends[p->lines - 1] + 1;
        std::fprintf(f, "stream");
        for (int k = 0; k < n; ++k)
            std::fprintf(f, " %.9g %.9g", p->coords[k], p->coords[n + k]);
        std::fprintf(f, "\n");
    }
    std::fclose(f);
    return failures ? 1 : 0;
}
