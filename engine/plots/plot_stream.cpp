// The stream and ribbon plots: the options and colour range of the plot,
// one scratch record reused for every line, and the seeder of each block.
#include <cmath>

#include "engine/plots/plot_stream.h"
#include "engine/plots/stream.h"
#include "engine/shell/messages.h"
#include "engine/windows/lights.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"

namespace {

void map_colours(const float *values, int n, float cmin, float cmax, int *indices)
{
    MapColorIndices(values, n, cmin, cmax, indices, GetNumTableColors(), 1.0, PC_SCALE_LINEAR);
}

// Component count of the first variable of the reference block (the first
// quad block, else the first ucd block); -1 without either.
int reference_components(const MWD *d)
{
    if (d->nqmesh > 0)
        return first_var_components(d->qmd[0]);
    if (d->numesh > 0)
        return first_var_components(d->umd[0]);
    return -1;
}

// Colouring by the component after the velocity when the reference
// variable has it; false for data without quad and ucd blocks.
bool start_record(const MWD *d, int ncolour, StreamRecord *rec)
{
    int n = reference_components(d);
    if (n < 0)
        return false;
    rec->colouring = n == ncolour + 1;
    if (rec->colouring) {
        MWD_VarRange(d, 0, ncolour, &rec->cmin, &rec->cmax);
        rec->map_colours = map_colours;
    }
    return true;
}

float extent(const float *lo, const float *hi, int a) { return hi[a] - lo[a]; }

bool density_ok(float density)
{
    if (!(density > STREAM_DENSITY_MAX))
        return true;
    ErrorMsgf("density must be at most %d", STREAM_DENSITY_MAX);
    return false;
}

int plot_streams(PlotData *pd, int dims, const char *who)
{
    const StreamOptions &o = *static_cast<StreamOptions *>(pd->atts);
    const MWD *d = pd->data;
    StreamRecord rec;
    if (!start_record(d, dims, &rec)) {
        ErrorMsgf("(%s) -- No quad or ucd blocks to plot.", who);
        return -1;
    }
    float vmin[3] = {0, 0, 0}, vmax[3] = {0, 0, 0};
    for (int c = 0; c < dims; ++c)
        MWD_VarRange(d, 0, c, &vmin[c], &vmax[c]);
    if (dims == 3 && rec.colouring)
        PSetLineShadeMethod(2);
    PSetLineColorIndex(o.color);
    PSetLineStyle(o.style);
    PSetLineWidth(o.thick);
    if (stream_record_size(&rec, o.maxsteps, 1, false) != 0 || !density_ok(o.density))
        return -1;

    // Step and tolerance scaled to the block's size and the field's speed.
    auto factors = [&](const float *lo, const float *hi, float *step, float *tol) {
        if (dims == 2)
            stream_factors2(extent(lo, hi, 0), extent(lo, hi, 1), vmin[0], vmax[0], vmin[1],
                            vmax[1], step, tol);
        else
            stream_factors3(extent(lo, hi, 0), extent(lo, hi, 1), extent(lo, hi, 2), vmin[0],
                            vmax[0], vmin[1], vmax[1], vmin[2], vmax[2], step, tol);
    };
    for (int b = 0; b < d->nqmesh; ++b) {
        const QMD *q = d->qmd[b];
        float step, tol;
        factors(q->mesh->min_extents, q->mesh->max_extents, &step, &tol);
        if (dims == 2)
            qm2_seed_streams(q, o.density, o.method, o.step * step, o.maxsteps, o.err * tol, &rec);
        else
            qm3_seed_streams(q, o.density, o.method, o.step * step, o.maxsteps, o.err * tol, &rec);
    }
    for (int b = 0; b < d->numesh; ++b) {
        const UMD *u = d->umd[b];
        float step, tol;
        factors(u->mesh->min_extents, u->mesh->max_extents, &step, &tol);
        if (dims == 2)
            um2_seed_streams(u, o.density, o.method, o.step * step, o.maxsteps, o.err * tol, &rec);
        else
            um3_seed_streams(u, o.density, o.method, o.step * step, o.maxsteps, o.err * tol, &rec);
    }
    return 0;
}

}  // namespace

int PlotStream2(PlotData *pd) { return plot_streams(pd, 2, "PlotStream2"); }

int PlotStream3(PlotData *pd) { return plot_streams(pd, 3, "PlotStream3"); }

int PlotRibbon(PlotData *pd)
{
    const RibbonOptions &o = *static_cast<RibbonOptions *>(pd->atts);
    const MWD *d = pd->data;
    StreamRecord rec;
    if (!start_record(d, 3, &rec)) {
        ErrorMsg("(PlotRibbon) -- No quad or ucd blocks to plot.");
        return -1;
    }
    PSetInteriorStyle(1);
    PSetInteriorShadingMethod(2);
    SetMaterialAttrs(GetActiveDisplay(), 0, nullptr, 0, -1);
    if (stream_record_size(&rec, o.maxsteps, o.numpoints, true) != 0 || !density_ok(o.density))
        return -1;
    if (d->nqmesh > 0)
        WarningMsg("(PlotRibbon) -- Ribbons are traced in ucd blocks only; the quad blocks get "
                   "none.");
    // Ribbons take the options as they stand: no factors.
    for (int b = 0; b < d->numesh; ++b)
        um3_seed_ribbons(d->umd[b], o.density, o.numpoints, o.method, o.step, o.maxsteps, o.err,
                         &rec);
    return 0;
}
