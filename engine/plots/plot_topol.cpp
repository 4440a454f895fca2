// The topology plot: critical points as dots (small squares), saddles with their four
// separatrices, scalar cell saddles and node extrema; the counts of each
// vector block go to standard output after the block.
#include <cmath>
#include <cstdio>

#include "engine/plots/plot_stream.h"
#include "engine/plots/stream.h"
#include "ruv/ruv.h"

namespace {

// Half the side of the square drawn on a critical point: a line of two
// equal points is a dot to some drivers and nothing to GL.
float dot_half_width(const float *min, const float *max)
{
    return std::fmin(max[0] - min[0], max[1] - min[1]) / 200;
}

void draw(const TopoResult &r, float half)
{
    for (size_t k = 0; k < r.mark_x.size(); ++k) {
        const float x[2] = {r.mark_x[k], r.mark_x[k]}, y[2] = {r.mark_y[k], r.mark_y[k]};
        PPolyline(2, x, y);
        const float sx[4] = {x[0] - half, x[0] + half, x[0] + half, x[0] - half};
        const float sy[4] = {y[0] - half, y[0] - half, y[0] + half, y[0] + half};
        PFillArea(4, sx, sy);
    }
    for (const std::vector<float> &line : r.lines) {
        const int n = int(line.size() / 2);
        std::vector<float> x(n), y(n);
        for (int g = 0; g < n; ++g)
            x[g] = line[2 * g], y[g] = line[2 * g + 1];
        PPolyline(n, x.data(), y.data());
    }
}

}  // namespace

int PlotTopology2(PlotData *pd)
{
    const TopolOptions &o = *static_cast<TopolOptions *>(pd->atts);
    const MWD *d = pd->data;
    PSetLineColorIndex(o.color);
    PSetLineStyle(o.style);
    PSetLineWidth(o.thick);
    PSetInteriorStyle(1);
    PSetInteriorColorIndex(o.color);
    // A block of the wrong kind has had its message; the others still draw.
    for (int b = 0; b < d->nqmesh; ++b) {
        const QMD *q = d->qmd[b];
        TopoResult r;
        if (topol_quad(q, &r) != 0)
            continue;
        draw(r, dot_half_width(q->mesh->min_extents, q->mesh->max_extents));
        if (first_var_components(q) == 2)
            topol_print_quad(stdout, &r);
    }
    for (int b = 0; b < d->numesh; ++b) {
        const UMD *u = d->umd[b];
        TopoResult r;
        if (topol_ucd(u, &r) != 0)
            continue;
        draw(r, dot_half_width(u->mesh->min_extents, u->mesh->max_extents));
        if (first_var_components(u) == 2)
            topol_print_ucd(stdout, &r);
    }
    std::fflush(stdout);
    return 0;
}

int PlotTopology3(PlotData *)
{
    std::printf("topol3\n");
    std::fflush(stdout);
    return 0;
}
