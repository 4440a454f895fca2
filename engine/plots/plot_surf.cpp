// The surface plot: a 2-D variable drawn as a height field, shaded (by
// height or lit), as a wireframe, or both.
#include <algorithm>
#include <cmath>

#include "engine/data/mwd_cache.h"
#include "engine/plots/surf_draw.h"
#include "engine/shell/messages.h"
#include "engine/windows/lights.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"
#include "engine/data/mwd_points.h"

namespace {

constexpr int SURF_ON = 101;           // shade and wire switches
constexpr int SURF_BY_HEIGHT = 100;    // shading colour: by height

const float *coord(void *const *coords, int axis) { return static_cast<const float *>(coords[axis]); }

// Values to heights: the limits lo..hi (logarithms with a log scale) span
// 0..span.  With a log scale a value at or below 0 takes the lower
// limit's height rather than a non-finite one.
struct HeightMap {
    double lo, hi, span;
    bool log;
    float operator()(float v) const
    {
        double h = v;
        if (log)
            h = v > 0 ? std::log10(static_cast<double>(v)) : lo;
        if (hi != lo)
            h = (h - lo) * span / (hi - lo);
        return static_cast<float>(h);
    }
};

void to_heights(float *values, long n, const HeightMap &map)
{
    for (long i = 0; i < n; ++i)
        values[i] = map(values[i]);
}

}  // namespace

int Surface(PlotData *pd)
{
    SurfOptions &o = *static_cast<SurfOptions *>(pd->atts);
    MWD *d = pd->data;
    bool shade = o.shade_mode == SURF_ON, wire = o.wire_mode == SURF_ON;
    int hidden = wire && !shade ? 1 : 0;
    int shade_color = shade && o.shade_color != SURF_BY_HEIGHT ? o.shade_color : -1;
    if (shade_color > 1)
        SetMaterialAttrs(GetActiveDisplay(), shade_color - 2, nullptr, 0, -1);

    float lo = 0, hi = 0;
    if (d->range_set == 1)
        lo = d->data_min, hi = d->data_max;
    else
        MWD_VarRange(d, 0, 0, &lo, &hi);
    o.data_min = lo, o.data_max = hi;
    float min = o.min != OPTION_UNSET ? o.min : lo;
    float max = o.max != OPTION_UNSET ? o.max : hi;
    o.min = min, o.max = max;
    HeightMap map{min, max, 0.0, o.scale != 0};
    if (map.log) {
        if (!(min > 0) || !(max > 0)) {
            ErrorMsg("(Surface) - You have non-positive data values, so a log plot won't work.  "
                     "You must use the limits option to restrict the data limits to positive values.");
            return -1;
        }
        map.lo = std::log10(static_cast<double>(min));
        map.hi = std::log10(static_cast<double>(max));
    }
    map.span = std::max(d->max_extents[0] - d->min_extents[0], d->max_extents[1] - d->min_extents[1]);
    // The heights of the limits themselves.
    float zmin = static_cast<float>(map.hi != map.lo ? 0.0 : map.lo);
    float zmax = static_cast<float>(map.hi != map.lo ? map.span : map.hi);

    for (int b = 0; b < d->nqmesh; ++b) {
        QMD *q = d->qmd[b];
        if (q->nvars < 1 || !q->vars[0]->vals)
            continue;
        const DBquadmesh *m = q->mesh;
        DBquadvar *v = q->vars[0];
        int nx = v->dims[0], ny = v->ndims > 1 ? v->dims[1] : 1;
        // The values become heights in place: in arrays of the plot's own.
        mwd_own_quadvar(v);
        float *z = static_cast<float *>(v->vals[0]);
        if (!z || static_cast<long>(nx) * ny > v->nels)
            continue;
        to_heights(z, static_cast<long>(nx) * ny, map);
        const float *x = coord(m->coords, 0), *y = coord(m->coords, 1);
        bool rect = m->coordtype == DB_COLLINEAR;
        // The mesh's coordinate arrays must cover the variable's nodes.
        if (rect ? (m->dims[0] < nx || m->dims[1] < ny) : (m->dims[0] != nx || m->dims[1] < ny))
            continue;
        int i0 = v->min_index[0], i1 = v->max_index[0], j0 = v->min_index[1], j1 = v->max_index[1];
        if (shade)
            (rect ? surf_shaded_rect : surf_shaded_curv)(x, y, nx, ny, i0, i1, j0, j1, z, zmin, zmax,
                                                         shade_color);
        if (wire)
            (rect ? surf_wire_rect : surf_wire_curv)(x, y, z, nx, ny, i0, i1, j0, j1, hidden,
                                                     o.wire_color);
    }
    if (d->npmesh > 0)
        MWD_PMD_to_UMD(d);
    for (int b = 0; b < d->numesh; ++b) {
        UMD *u = d->umd[b];
        if (u->nvars < 1 || !u->vars[0]->vals)
            continue;
        const DBucdmesh *m = u->mesh;
        DBucdvar *v = u->vars[0];
        mwd_own_ucdvar(v);
        float *z = static_cast<float *>(v->vals[0]);
        const DBzonelist *zl = m->zones;
        // Node heights only: the surface is lifted at its nodes.
        if (!z || !zl || v->nels < m->nnodes)
            continue;
        to_heights(z, v->nels, map);
        const float *x = coord(m->coords, 0), *y = coord(m->coords, 1);
        if (shade)
            surf_shaded_ucd(x, y, z, m->nnodes, zl, zmin, zmax, shade_color);
        if (wire)
            surf_wire_ucd(x, y, z, zl->shapecnt, zl->shapesize, zl->nshapes, zl->min_index,
                          zl->max_index, zl->nodelist, hidden, o.wire_color, zl->shapetype);
    }
    return 0;
}
