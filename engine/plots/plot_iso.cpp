// Contour lines of 2-D data: marching squares over quad blocks, zone
// segments over ucd blocks, one colour per level or one for all.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/plots/kernels.h"
#include "engine/plots/plot_iso.h"
#include "engine/shell/messages.h"
#include "ruv/ruv.h"

namespace {

// Edges crossed by each cell code, in emission order; consecutive pairs are
// segments.  Corner bits: 8 (i, j), 1 (i+1, j), 4 (i, j+1), 2 (i+1, j+1).
// Edges: 1 right, 2 top, 3 left, 4 bottom.  The saddles (5, 10) keep the
// corners at or above the level joined.
const int cell_edges[16][5] = {
    {0},          {1, 4, 0},    {1, 2, 0},    {2, 4, 0},
    {2, 3, 0},    {1, 2, 3, 4}, {1, 3, 0},    {3, 4, 0},
    {3, 4, 0},    {1, 3, 0},    {1, 4, 2, 3}, {2, 3, 0},
    {2, 4, 0},    {1, 2, 0},    {1, 4, 0},    {0},
};

void flush_batch(float *bx, float *by, int *npoints)
{
    if (*npoints > 0)
        PDisjointPolyline(*npoints / 2, bx, by);
    *npoints = 0;
}

}  // namespace

void gen_row_flags(const float *values, int row, int first_i, int last_i, int j, double level,
                   unsigned char *flags)
{
    const float *v = values + static_cast<long>(row) * j;
    for (int i = first_i; i <= last_i; ++i)
        flags[i] = v[i] >= level ? 1 : 0;   // NaN compares false
}

void iso_hedge_points(int rectilinear, const float *values, int row, int first_i, int last_i,
                      const float *x, int j, const float *y, double level,
                      const unsigned char *flags, float *cross_x, float *cross_y)
{
    const long base = static_cast<long>(row) * j;
    for (int i = first_i; i < last_i; ++i) {
        if (flags[i] == flags[i + 1])
            continue;
        float a = values[base + i], b = values[base + i + 1];
        float t = static_cast<float>((level - a) / (b - a));
        if (rectilinear) {
            cross_x[i] = x[i] + t * (x[i + 1] - x[i]);
        } else {
            long p = base + i;
            cross_x[i] = x[p] + t * (x[p + 1] - x[p]);
            cross_y[i] = y[p] + t * (y[p + 1] - y[p]);
        }
    }
}

void gen_row_codes(const unsigned char *flags_j, const unsigned char *flags_j1, int first_i,
                   int last_i, unsigned char *codes)
{
    for (int i = first_i; i < last_i; ++i)
        codes[i] = static_cast<unsigned char>(8 * flags_j[i] + flags_j[i + 1] + 4 * flags_j1[i] +
                                              2 * flags_j1[i + 1]);
}

void emit_quad_segments(int rectilinear, int first_i, int last_i, int j,
                        const unsigned char *codes, const float *x, const float *y,
                        const float *hx_j, const float *hy_j, const float *hx_j1,
                        const float *hy_j1, const float *vx, const float *vy, float *batch_x,
                        float *batch_y, int *npoints)
{
    for (int i = first_i; i < last_i; ++i) {
        int code = codes[i];
        if (code == 0 || code == 15)
            continue;
        for (int k = 0; k < 4 && cell_edges[code][k]; ++k) {
            float px, py;
            switch (cell_edges[code][k]) {
            case 1:
                px = rectilinear ? x[i + 1] : vx[i + 1], py = vy[i + 1];
                break;
            case 2:
                px = hx_j1[i], py = rectilinear ? y[j + 1] : hy_j1[i];
                break;
            case 3:
                px = rectilinear ? x[i] : vx[i], py = vy[i];
                break;
            default:
                px = hx_j[i], py = rectilinear ? y[j] : hy_j[i];
                break;
            }
            batch_x[*npoints] = px, batch_y[*npoints] = py;
            // Segments are point pairs from an even start, so a full batch
            // always ends on a whole segment.
            if (++*npoints == CONTOUR_BATCH_POINTS)
                flush_batch(batch_x, batch_y, npoints);
        }
    }
}

void iso_lines_quad2(int rectilinear, const float *levels, int nlevels, const float *values,
                     int row, int first_i, int last_i, int first_j, int last_j, const float *x,
                     const float *y)
{
    if (nlevels < 1 || last_i < first_i || last_j < first_j || first_i < 0 || first_j < 0)
        return;
    size_t n = static_cast<size_t>(std::max(last_i + 1, row));
    std::vector<unsigned char> flags_a(n), flags_b(n), codes(n);
    std::vector<float> hx_a(n), hy_a(n), hx_b(n), hy_b(n), vx(n), vy(n);
    std::vector<float> bx(CONTOUR_BATCH_POINTS), by(CONTOUR_BATCH_POINTS);
    int npoints = 0;
    for (int l = 0; l < nlevels; ++l) {
        double level = levels[l];
        unsigned char *fj = flags_a.data(), *fj1 = flags_b.data();
        float *hxj = hx_a.data(), *hyj = hy_a.data(), *hxj1 = hx_b.data(), *hyj1 = hy_b.data();
        gen_row_flags(values, row, first_i, last_i, first_j, level, fj);
        iso_hedge_points(rectilinear, values, row, first_i, last_i, x, first_j, y, level, fj, hxj,
                         hyj);
        for (int j = first_j; j < last_j; ++j) {
            gen_row_flags(values, row, first_i, last_i, j + 1, level, fj1);
            iso_hedge_points(rectilinear, values, row, first_i, last_i, x, j + 1, y, level, fj1,
                             hxj1, hyj1);
            iso_vedge_points(rectilinear, values, nullptr, x, row, first_i, last_i, y, j, level,
                             fj, fj1, vx.data(), vy.data(), nullptr, 0, 0);
            gen_row_codes(fj, fj1, first_i, last_i, codes.data());
            emit_quad_segments(rectilinear, first_i, last_i, j, codes.data(), x, y, hxj, hyj,
                               hxj1, hyj1, vx.data(), vy.data(), bx.data(), by.data(), &npoints);
            std::swap(fj, fj1);
            std::swap(hxj, hxj1);
            std::swap(hyj, hyj1);
        }
    }
    flush_batch(bx.data(), by.data(), &npoints);
}

namespace {

const char *const LOG_REFUSED_2D =
    "(Contour 2D) - You have non-positive data values, so a log plot won't work.  You must use "
    "the limits option to restrict the data limits to positive values.";

const float *fcoord(void *const *coords, int axis) { return static_cast<const float *>(coords[axis]); }

// Whether the variable's index box lies inside its own values and, for
// the coordinates, inside the mesh: a block that does not fit is skipped
// rather than read past its arrays.
bool quad_fits(const DBquadmesh *m, const DBquadvar *v)
{
    if (!v || !v->vals || !v->vals[0] || !m->coords[0] || !m->coords[1])
        return false;
    int row = v->dims[0];
    for (int a = 0; a < 2; ++a)
        if (v->min_index[a] < 0 || v->max_index[a] >= v->dims[a] || v->dims[a] > m->dims[a])
            return false;
    return static_cast<long>(row) * v->dims[1] <= v->nels;
}

}  // namespace

// Shared by the 2-D and 3-D plots: the data range stored for the legend,
// the effective limits, and the log refusal.  False after the refusal.
bool contour_range(PlotData *pd, IsoOptions *o, const char *refusal)
{
    const MWD *d = pd->data;
    float lo, hi;
    if (d->range_set == 1)
        lo = d->data_min, hi = d->data_max;
    else
        MWD_VarRange(d, 0, 0, &lo, &hi);
    o->data_min = lo, o->data_max = hi;
    float min = o->min != OPTION_UNSET ? o->min : lo;
    if (o->scale == 1 && !(min > 0)) {
        ErrorMsg(refusal);
        return false;
    }
    return true;
}

int contour_nvars(const MWD *d)
{
    if (d->nqmesh > 0)
        return d->qmd[0]->nvars;
    if (d->numesh > 0)
        return d->umd[0]->nvars;
    return 0;
}

int Contour2D(PlotData *pd)
{
    MWD *d = pd->data;
    IsoOptions *o = static_cast<IsoOptions *>(pd->atts);
    if (d->npmesh > 0 && MWD_PMD_to_UMD(d) == -1)
        return -1;
    if (contour_nvars(d) < 1)
        return -1;
    if (!contour_range(pd, o, LOG_REFUSED_2D))
        return -1;
    bool per_level = o->color == -1;
    if (!per_level)
        PSetLineColorIndex(o->color);
    PSetLineStyle(o->style);
    PSetLineWidth(o->thick);

    float *levels = nullptr;
    int nlevels = 0;
    CalcContourLevels(o, static_cast<float>(o->data_min), static_cast<float>(o->data_max), o->min,
                      o->max, &levels, &nlevels, o->scale);
    auto level_color = [&](int i) {
        PSetLineColorIndex(GetDefaultColorIndex(i, o->colors.colors, o->colors.count, -1));
    };

    for (int b = 0; b < d->nqmesh && nlevels > 0; ++b) {
        const DBquadmesh *m = d->qmd[b]->mesh;
        if (m->coordtype != DB_COLLINEAR && m->coordtype != DB_NONCOLLINEAR)
            continue;
        const DBquadvar *v = d->qmd[b]->nvars > 0 ? d->qmd[b]->vars[0] : nullptr;
        if (!quad_fits(m, v))
            continue;
        int rect = m->coordtype == DB_COLLINEAR;
        const float *vals = static_cast<const float *>(v->vals[0]);
        auto draw = [&](const float *lv, int n) {
            iso_lines_quad2(rect, lv, n, vals, v->dims[0], v->min_index[0], v->max_index[0],
                            v->min_index[1], v->max_index[1], fcoord(m->coords, 0),
                            fcoord(m->coords, 1));
        };
        if (per_level) {
            for (int i = 0; i < nlevels; ++i) {
                level_color(i);
                draw(levels + i, 1);
            }
        } else {
            draw(levels, nlevels);
        }
    }

    int status = 0;
    for (int b = 0; b < d->numesh && nlevels > 0; ++b) {
        const DBucdmesh *m = d->umd[b]->mesh;
        const DBzonelist *z = m->zones;
        const DBucdvar *v = d->umd[b]->nvars > 0 ? d->umd[b]->vars[0] : nullptr;
        if (!z || !v || !v->vals || !v->vals[0] || v->nels < m->nnodes || !m->coords[0] ||
            !m->coords[1])
            continue;
        for (int i = 0; i < nlevels; ++i) {
            if (per_level)
                level_color(i);
            if (iso_lines_ucd2(static_cast<const float *>(v->vals[0]), levels[i],
                               fcoord(m->coords, 0), fcoord(m->coords, 1), m->nnodes, z->nodelist,
                               z->shapecnt, z->shapesize, z->nshapes, z->min_index,
                               z->max_index, z->shapetype) == -1) {
                status = -1;
                break;
            }
        }
    }
    std::free(levels);
    return status;
}
