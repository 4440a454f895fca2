// Label culling: at every redraw a grid of about the wanted number of cells
// is laid over the visible part of the window, its cell size snapped to a
// power of the base so that it changes only in steps as the view zooms, and
// only the first label of each cell is drawn.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "engine/data/matrix.h"
#include "engine/plots/labels.h"
#include "engine/shell/debug.h"
#include "engine/shell/messages.h"

namespace {

void *grow(void *p, size_t bytes)
{
    void *q = std::realloc(p, bytes ? bytes : 1);
    if (!q)
        throw std::bad_alloc();
    return q;
}

// The element calls of the driver doing the traversal.
struct Driver {
    RuvTraversalContext *ctx;
    RuvElementTable *table;
    void call(int type, void *data) const { table->fn[type](ctx, data); }
    void integer(int type, int value) const
    {
        RuvIntData d{value};
        call(type, &d);
    }
};

void set_text_attributes(const Driver &d, const RelabelSet *s)
{
    d.integer(RUV_EL_ANNOT_STYLE, s->style);
    RuvInt2Data align{s->halign, s->valign};
    d.call(RUV_EL_ANNOT_ALIGN, &align);
    RuvFloatData height{s->height};
    d.call(RUV_EL_ANNOT_HEIGHT, &height);
    d.integer(RUV_EL_ANNOT_PATH, s->path);
    d.integer(RUV_EL_TEXT_COLOR, s->color);
}

// Texts of the set, in label order; a text without its terminator within
// the set's bytes ends the list.
std::vector<const char *> texts_of(const RelabelSet *s)
{
    std::vector<const char *> t;
    t.reserve(s->nlabels);
    const char *p = s->texts, *end = s->texts + s->text_bytes;
    for (int n = 0; n < s->nlabels && p < end; ++n) {
        size_t len = strnlen(p, static_cast<size_t>(end - p));
        if (p + len == end)
            break;
        t.push_back(p);
        p += len + 1;
    }
    return t;
}

// The chosen labels as one 2-D annotation text set.
struct Chosen {
    std::vector<float> refs;
    std::vector<char> strings;
    int count = 0;
    void add(const float *pos, const char *text)
    {
        refs.insert(refs.end(), pos, pos + 4);
        strings.insert(strings.end(), text, text + std::strlen(text) + 1);
        ++count;
    }
    void draw(const Driver &d)
    {
        if (count == 0)
            return;
        RuvAnnotTextSetData set{count, static_cast<int>(strings.size()), refs.data(),
                                strings.data()};
        d.call(RUV_EL_ANNOT_TEXT_SET, &set);
    }
};

// (x, y, z, 1) as a row vector times m.
void row_times(const float *p, const float *m, float *out)
{
    for (int c = 0; c < 4; ++c)
        out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}

// Occupied cells: a dense array while the grid is small next to the
// labels, else a set of the cells taken, so memory follows the labels
// held whatever the cell count asks.
class Cells {
public:
    Cells(double nx, double ny, int labels) : nx_(static_cast<long long>(nx))
    {
        double n = nx * ny;
        dense_ = n <= 4.0 * labels + 4096.0;
        if (dense_)
            taken_.assign(static_cast<size_t>(n), 0);
    }
    bool take(long long col, long long row)
    {
        long long cell = row * nx_ + col;
        if (dense_) {
            if (taken_[cell])
                return false;
            taken_[cell] = 1;
            return true;
        }
        return sparse_.insert(cell).second;
    }

private:
    long long nx_;
    bool dense_;
    std::vector<unsigned char> taken_;
    std::unordered_set<long long> sparse_;
};

}  // namespace

int RelabelAddLabels(RelabelSet *set, int ndims, int count, const float *positions,
                     int text_bytes, const char *texts)
{
    if (count <= 0)
        return 0;
    if (text_bytes <= 0 || !positions || !texts)
        return -1;
    if (!set) {
        if (ndims == 2)
            PAnnotTextSet(count, positions, text_bytes, texts);
        else
            PAnnotTextSet3(count, positions, text_bytes, texts);
        return 0;
    }
    if (set->ndims == 0)
        set->ndims = ndims;
    if (set->ndims != ndims) {
        ErrorMsg("(RelabelAddLabels) -- labels of another dimension in one set.");
        return -1;
    }
    size_t per = 2 * static_cast<size_t>(ndims);
    size_t held = static_cast<size_t>(set->nlabels) * per;
    set->positions = static_cast<float *>(grow(set->positions, (held + count * per) * sizeof(float)));
    std::memcpy(set->positions + held, positions, count * per * sizeof(float));
    set->texts = static_cast<char *>(grow(set->texts, set->text_bytes + text_bytes));
    std::memcpy(set->texts + set->text_bytes, texts, text_bytes);
    set->text_bytes += text_bytes;
    set->nlabels += count;
    return 0;
}

void relabel_free(void *p)
{
    RelabelSet *set = static_cast<RelabelSet *>(p);
    if (!set)
        return;
    std::free(set->positions);
    std::free(set->texts);
    std::free(set);
}

int label_cull_draw(void *p, float *orientation, float *mapping, float *clip_limits, int, int,
                    RuvTraversalContext *ctx, RuvElementTable *table)
{
    const RelabelSet *s = static_cast<const RelabelSet *>(p);
    if (!s || s->nlabels <= 0 || s->ndims != 2)
        return 0;
    Driver d{ctx, table};
    std::vector<const char *> texts = texts_of(s);
    size_t longest = 0;
    for (const char *t : texts)
        longest = std::max(longest, std::strlen(t));
    // Without any text there is nothing to draw, nor a cell shape.
    if (longest == 0)
        return 0;
    set_text_attributes(d, s);
    int n = static_cast<int>(texts.size());
    auto all = [&]() {
        Chosen out;
        for (int i = 0; i < n; ++i)
            out.add(s->positions + 4 * i, texts[i]);
        out.draw(d);
        return 0;
    };

    // The visible part in the labels' own coordinates: through the plot's
    // global transform (its shift to where the window shows it) too.
    float view[16], r[16], inverse[16];
    matrix_multiply4(orientation, mapping, view);
    const RuvTraversalState *state = ctx && ctx->tsl ? tsl_current(ctx->tsl) : nullptr;
    if (state)
        matrix_multiply4(state->global_transform, view, r);
    else
        std::memcpy(r, view, sizeof r);
    if (matrix_invert4(r, inverse) != 0) {
        ErrorMsg("View matrix singular -- should never get here!");
        return all();
    }
    const float lo[3] = {clip_limits[0], clip_limits[2], clip_limits[4]};
    const float hi[3] = {clip_limits[1], clip_limits[3], clip_limits[5]};
    float w0[4], w1[4];
    row_times(lo, inverse, w0);
    row_times(hi, inverse, w1);
    double x0 = w0[0], x1 = w1[0], y0 = w0[1], y1 = w1[1], z0 = w0[2], z1 = w1[2];
    double dx = x1 - x0, dy = y1 - y0;
    double aspect = 0.8 * static_cast<double>(longest);
    double base = s->base < 1.0 ? 1.001 : s->base;
    double q = s->cells;
    double ratio = dx / dy;
    double w, h;
    if (ratio >= 1) {
        w = std::pow(base, std::floor(std::log(dx / std::sqrt(q * ratio / aspect)) / std::log(base)));
        h = w / aspect;
    } else {
        h = std::pow(base, std::floor(std::log(dy / std::sqrt(q * aspect / ratio)) / std::log(base)));
        w = h * aspect;
    }
    // A window of no width or height (or a base of exactly 1) gives no
    // cells: everything is drawn.
    if (!(dx > 0) || !(dy > 0) || !std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0))
        return all();
    double gx = s->xmin + std::floor((x0 - s->xmin) / w) * w;
    double gy = s->ymin + std::floor((y0 - s->ymin) / h) * h;
    double nx = std::ceil(dx / w) + 1, ny = std::ceil(dy / h) + 1;
    if (!(nx * ny < 1e15))
        return all();

    Cells cells(nx, ny, n);
    Chosen out;
    for (int i = 0; i < n; ++i) {
        const float *pos = s->positions + 4 * i;
        double fc = (pos[0] - gx) / w, fr = (pos[1] - gy) / h;
        if (!(fc > -1 && fc < nx) || !(fr > -1 && fr < ny))
            continue;
        long long col = static_cast<long long>(fc), row = static_cast<long long>(fr);
        if (col < 0 || row < 0 || col >= nx || row >= ny)
            continue;
        if (cells.take(col, row))
            out.add(pos, texts[i]);
    }
    out.draw(d);

    if (DebugFlags.label) {
        long long cols = static_cast<long long>(nx), rows = static_cast<long long>(ny);
        float px[2], py[2];
        RuvPointsData line{2, nullptr};
        float coords[4];
        line.coords = coords;
        for (long long c = 0; c < cols; ++c) {
            px[0] = px[1] = static_cast<float>(gx + c * w);
            py[0] = static_cast<float>(gy), py[1] = static_cast<float>(gy + ny * h);
            coords[0] = px[0], coords[1] = px[1], coords[2] = py[0], coords[3] = py[1];
            d.call(RUV_EL_POLYLINE, &line);
        }
        for (long long rr = 0; rr < rows; ++rr) {
            py[0] = py[1] = static_cast<float>(gy + rr * h);
            px[0] = static_cast<float>(gx), px[1] = static_cast<float>(gx + nx * w);
            coords[0] = px[0], coords[1] = px[1], coords[2] = py[0], coords[3] = py[1];
            d.call(RUV_EL_POLYLINE, &line);
        }
        std::printf("Label debugging:\n");
        std::printf("   Cells requested:   %d\n", s->cells);
        std::printf("   Cells displayed:   %d\n", static_cast<int>(nx * ny));
        std::printf("   Labels displayed:  %d\n", out.count);
        std::printf("   Total labels:      %d\n", s->nlabels);
        std::printf("   Cells (offset + N * size):\n");
        std::printf("      X: %g + %d * %g\n", gx, static_cast<int>(nx), w);
        std::printf("      Y: %g + %d * %g\n", gy, static_cast<int>(ny), h);
        std::printf("      aspect ratio:   %g\n", aspect);
        std::printf("      logorithm base: %g\n", s->base);
        std::printf("   Data (extents in world coordinates):\n");
        std::printf("      X: %g %g\n", s->xmin, s->xmax);
        std::printf("      Y: %g %g\n", s->ymin, s->ymax);
        std::printf("      Z: %g %g\n", s->zmin, s->zmax);
        std::printf("   Window (extents in world coordinates):\n");
        std::printf("      X: %g %g, dx=%g\n", x0, x1, dx);
        std::printf("      Y: %g %g, dy=%g\n", y0, y1, dy);
        std::printf("      Z: %g %g\n", z0, z1);
        std::printf("      aspect ratio (x/y): %g\n", ratio);
        std::fflush(stdout);
    }
    return 0;
}
