// Contour lines of 2-D data: marching squares over quad blocks, zone
// segments over ucd blocks, one colour per level or one for all.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/plots/kernels.h"
#include "engine/plots/plot_iso.h"
#include "engine/plots/plots_internal.h"
#include "engine/shell/messages.h"
#include "engine/windows/color.h"
#include "ruv/ruv.h"
#include "engine/data/mwd_points.h"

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

// Appends the segments of cell i of row j, whose code is neither 0 nor 15.
inline void emit_cell(int rectilinear, int i, int j, int code, const float *x, const float *y,
                      const float *hx_j, const float *hy_j, const float *hx_j1, const float *hy_j1,
                      const float *vx, const float *vy, float *batch_x, float *batch_y, int *npoints)
{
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

// Marching squares a row pair at a time on bit rows: bit b of a row stands
// for node first i + b.  The crossed cells of a row pair are those with a
// crossed edge, found a word at a time, so that the nodes and cells that
// cross nothing cost a few word operations per 64; with several levels,
// the least and greatest value of each block of 64 nodes of a row tell the
// blocks all on one side of a level without comparing their nodes.
constexpr int WORD = 64;

// A float threshold that compares as the level does: v >= lf exactly when
// the float v, taken as a double, is >= level.
float level_threshold(double level)
{
    float f = static_cast<float>(level);
    if (static_cast<double>(f) < level) f = std::nextafter(f, HUGE_VALF);
    return f;
}

// Bit k set where v[k] >= lf, for k < n <= 64.
uint64_t compare_bits(const float *v, int n, float lf)
{
    uint64_t bits = 0;
    int k = 0;
#ifdef __SSE2__
    if (n == WORD) {
        const __m128 l = _mm_set1_ps(lf);
        for (; k < WORD; k += 16) {
            const uint64_t m = static_cast<uint64_t>(_mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(v + k), l))) |
                               static_cast<uint64_t>(_mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(v + k + 4), l))) << 4 |
                               static_cast<uint64_t>(_mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(v + k + 8), l))) << 8 |
                               static_cast<uint64_t>(_mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(v + k + 12), l))) << 12;
            bits |= m << k;
        }
        return bits;
    }
#endif
    for (; k < n; k++)
        if (v[k] >= lf) bits |= uint64_t(1) << k;
    return bits;
}

// The least and greatest number among v[0..n) (+inf and -inf when there is
// none), and whether a value is not a number.
void block_bounds(const float *v, int n, float *lo, float *hi, unsigned char *nan)
{
    float a = HUGE_VALF, b = -HUGE_VALF;
    bool odd = false;
    int k = 0;
#ifdef __SSE2__
    if (n == WORD) {
        const __m128 inf = _mm_set1_ps(HUGE_VALF), ninf = _mm_set1_ps(-HUGE_VALF);
        __m128 mn = inf, mx = ninf, bad = _mm_setzero_ps();
        for (; k < WORD; k += 4) {
            const __m128 x = _mm_loadu_ps(v + k);
            const __m128 ord = _mm_cmpord_ps(x, x);
            bad = _mm_or_ps(bad, _mm_cmpunord_ps(x, x));
            mn = _mm_min_ps(mn, _mm_or_ps(_mm_and_ps(ord, x), _mm_andnot_ps(ord, inf)));
            mx = _mm_max_ps(mx, _mm_or_ps(_mm_and_ps(ord, x), _mm_andnot_ps(ord, ninf)));
        }
        float m[4], M[4];
        _mm_storeu_ps(m, mn);
        _mm_storeu_ps(M, mx);
        a = std::min(std::min(m[0], m[1]), std::min(m[2], m[3]));
        b = std::max(std::max(M[0], M[1]), std::max(M[2], M[3]));
        odd = _mm_movemask_ps(bad) != 0;
        k = WORD;
    }
#endif
    for (; k < n; k++) {
        if (v[k] != v[k]) {
            odd = true;
            continue;
        }
        a = std::min(a, v[k]);
        b = std::max(b, v[k]);
    }
    *lo = a, *hi = b, *nan = odd;
}

// Working rows of iso_lines_quad2, kept from call to call.
struct QuadRows {
    std::vector<uint64_t> flags_a, flags_b, cross_a, cross_b, vert, cells;
    std::vector<float> hx_a, hy_a, hx_b, hy_b, vx, vy, bx, by;
    std::vector<float> lo, hi;          // per row and block of the index box
    std::vector<unsigned char> nan;
};
QuadRows quad_rows;

}  // namespace

void iso_lines_quad2(int rectilinear, const float *levels, int nlevels, const float *values,
                     int row, int first_i, int last_i, int first_j, int last_j, const float *x,
                     const float *y)
{
    if (nlevels < 1 || last_i < first_i || last_j < first_j || first_i < 0 || first_j < 0)
        return;
    QuadRows &q = quad_rows;
    const size_t n = static_cast<size_t>(std::max(last_i + 1, row));
    const int count = last_i - first_i + 1;  // nodes of a row
    const int words = (count + WORD - 1) / WORD;
    const int rows = last_j - first_j + 1;
    for (auto *v : {&q.flags_a, &q.flags_b, &q.cross_a, &q.cross_b, &q.vert, &q.cells})
        v->assign(words + 1, 0);
    for (auto *v : {&q.hx_a, &q.hy_a, &q.hx_b, &q.hy_b, &q.vx, &q.vy}) v->resize(n);
    q.bx.resize(CONTOUR_BATCH_POINTS);
    q.by.resize(CONTOUR_BATCH_POINTS);
    auto node_row = [&](int j) { return values + static_cast<long>(row) * j + first_i; };
    // Bit masks of the nodes of a row and of its cells (nodes 0..count-2).
    auto word_mask = [&](int w, int bits) {
        const int left = bits - w * WORD;
        return left >= WORD ? ~uint64_t(0) : left <= 0 ? uint64_t(0) : (uint64_t(1) << left) - 1;
    };
    const bool bounded = nlevels > 1;
    if (bounded) {
        q.lo.resize(static_cast<size_t>(rows) * words);
        q.hi.resize(q.lo.size());
        q.nan.resize(q.lo.size());
        for (int r = 0; r < rows; ++r) {
            const float *v = node_row(first_j + r);
            for (int w = 0; w < words; ++w) {
                const size_t at = static_cast<size_t>(r) * words + w;
                block_bounds(v + w * WORD, std::min(WORD, count - w * WORD), &q.lo[at], &q.hi[at],
                             &q.nan[at]);
            }
        }
    }
    // The flags of row j; false when none is set.
    auto row_flags = [&](int j, float lf, uint64_t *f) {
        const float *v = node_row(j);
        uint64_t any = 0;
        for (int w = 0; w < words; ++w) {
            const int left = std::min(WORD, count - w * WORD);
            uint64_t bits;
            const size_t at = static_cast<size_t>(j - first_j) * words + w;
            if (bounded && !(q.hi[at] >= lf))
                bits = 0;
            else if (bounded && q.lo[at] >= lf && !q.nan[at])
                bits = word_mask(0, left);
            else
                bits = compare_bits(v + w * WORD, left, lf);
            f[w] = bits;
            any |= bits;
        }
        return any != 0;
    };
    // The crossed edges (b, b+1) of a row with flags f, and their points.
    auto row_crossings = [&](int j, double level, const uint64_t *f, uint64_t *c, float *hx, float *hy) {
        const long base = static_cast<long>(row) * j;
        for (int w = 0; w < words; ++w) {
            c[w] = (f[w] ^ (f[w] >> 1 | f[w + 1] << 63)) & word_mask(w, count - 1);
            for (uint64_t m = c[w]; m; m &= m - 1) {
                const int i = first_i + w * WORD + __builtin_ctzll(m);
                float a = values[base + i], b = values[base + i + 1];
                float t = static_cast<float>((level - a) / (b - a));
                if (rectilinear) {
                    hx[i] = x[i] + t * (x[i + 1] - x[i]);
                } else {
                    long p = base + i;
                    hx[i] = x[p] + t * (x[p + 1] - x[p]);
                    hy[i] = y[p] + t * (y[p + 1] - y[p]);
                }
            }
        }
    };
    float *bx = q.bx.data(), *by = q.by.data();
    int npoints = 0;
    for (int l = 0; l < nlevels; ++l) {
        const double level = levels[l];
        const float lf = level_threshold(level);
        uint64_t *fj = q.flags_a.data(), *fj1 = q.flags_b.data();
        uint64_t *cj = q.cross_a.data(), *cj1 = q.cross_b.data();
        float *hxj = q.hx_a.data(), *hyj = q.hy_a.data(), *hxj1 = q.hx_b.data(), *hyj1 = q.hy_b.data();
        bool set_j = row_flags(first_j, lf, fj);
        row_crossings(first_j, level, fj, cj, hxj, hyj);
        for (int j = first_j; j < last_j; ++j) {
            const bool set_j1 = row_flags(j + 1, lf, fj1);
            if (set_j || set_j1) {
                row_crossings(j + 1, level, fj1, cj1, hxj1, hyj1);
                uint64_t *vert = q.vert.data(), *cells = q.cells.data();
                const long base = static_cast<long>(row) * j;
                for (int w = 0; w < words; ++w) {
                    vert[w] = fj[w] ^ fj1[w];
                    // The crossings on the edges from row j to row j+1, as
                    // iso_vedge_points makes them.
                    for (uint64_t m = vert[w]; m; m &= m - 1) {
                        const int i = first_i + w * WORD + __builtin_ctzll(m);
                        const long p = base + i, r = p + row;
                        const float t = crossing_t(level, values[p], values[r]);
                        if (rectilinear) {
                            q.vy[i] = y[j] + t * (y[j + 1] - y[j]);
                        } else {
                            q.vx[i] = x[p] + t * (x[r] - x[p]);
                            q.vy[i] = y[p] + t * (y[r] - y[p]);
                        }
                    }
                }
                // A cell is crossed when one of its four edges is.
                for (int w = 0; w < words; ++w)
                    cells[w] = (cj[w] | cj1[w] | vert[w] | (vert[w] >> 1 | vert[w + 1] << 63)) &
                               word_mask(w, count - 1);
                for (int w = 0; w < words; ++w)
                    for (uint64_t m = cells[w]; m; m &= m - 1) {
                        const int b = w * WORD + __builtin_ctzll(m);
                        auto flag = [&](const uint64_t *f, int k) { return static_cast<int>(f[k / WORD] >> (k % WORD) & 1); };
                        const int code = 8 * flag(fj, b) + flag(fj, b + 1) + 4 * flag(fj1, b) + 2 * flag(fj1, b + 1);
                        emit_cell(rectilinear, first_i + b, j, code, x, y, hxj, hyj, hxj1, hyj1, q.vx.data(),
                                  q.vy.data(), bx, by, &npoints);
                    }
            } else {
                std::fill(cj1, cj1 + words, 0);
            }
            std::swap(fj, fj1);
            std::swap(cj, cj1);
            std::swap(hxj, hxj1);
            std::swap(hyj, hyj1);
            set_j = set_j1;
        }
    }
    flush_batch(bx, by, &npoints);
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
