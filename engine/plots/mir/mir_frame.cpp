// The span of a plot's data: the nodes of the real zones of all its blocks.
#include <algorithm>
#include <cmath>

#include "engine/data/mwd.h"
#include "engine/data/zone_walk.h"
#include "engine/plots/mir/mir_frame.h"

namespace {

struct Span {
    float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    void add(int axis, float v)
    {
        if (!std::isfinite(v)) return;
        lo[axis] = std::min(lo[axis], v);
        hi[axis] = std::max(hi[axis], v);
    }
};

void quad_span(const DBquadmesh *m, Span *s)
{
    if (!m || m->datatype != DB_FLOAT || m->ndims < 1 || m->ndims > 3) return;
    int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};  // real nodes, both included
    long n[3] = {1, 1, 1};
    for (int a = 0; a < m->ndims; a++) {
        if (!m->coords[a] || m->dims[a] < 1) return;
        n[a] = m->dims[a];
        lo[a] = std::max(0, m->min_index[a]);
        hi[a] = std::min(m->dims[a] - 1, m->max_index[a]);
        if (hi[a] < lo[a]) return;
    }
    if (m->coordtype == DB_COLLINEAR) {
        for (int a = 0; a < m->ndims; a++) {
            const float *c = static_cast<const float *>(m->coords[a]);
            for (int i = lo[a]; i <= hi[a]; i++) s->add(a, c[i]);
        }
        return;
    }
    for (long k = lo[2]; k <= hi[2]; k++)
        for (long j = lo[1]; j <= hi[1]; j++)
            for (long i = lo[0]; i <= hi[0]; i++) {
                const long at = i + n[0] * (j + n[1] * k);
                for (int a = 0; a < m->ndims; a++) s->add(a, static_cast<const float *>(m->coords[a])[at]);
            }
}

void ucd_span(const DBucdmesh *m, Span *s)
{
    if (!m || m->datatype != DB_FLOAT || m->ndims < 1 || m->ndims > 3 || m->nnodes <= 0) return;
    for (int a = 0; a < m->ndims; a++)
        if (!m->coords[a]) return;
    auto node = [&](int n) {
        if (n < 0 || n >= m->nnodes) return;
        for (int a = 0; a < m->ndims; a++) s->add(a, static_cast<const float *>(m->coords[a])[n]);
    };
    const DBzonelist *zl = m->zones;
    if (!zl || !zl->nodelist) {
        for (int n = 0; n < m->nnodes; n++) node(n);
        return;
    }
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        ZoneNodes zones(zl->nodelist, g);
        const int *nodes;
        int count;
        for (long z = g.first_zone; zones.next(&nodes, &count); z++) {
            if (z < zl->min_index || z > zl->max_index) continue;
            for (int c = 0; c < count; c++) node(nodes[c]);
        }
    }
}

}  // namespace

MirFrame mir_data_frame(const MWD *mwd)
{
    Span s;
    if (mwd) {
        for (int b = 0; b < mwd->nqmesh; b++)
            if (mwd->qmd[b]) quad_span(mwd->qmd[b]->mesh, &s);
        for (int b = 0; b < mwd->numesh; b++)
            if (mwd->umd[b]) ucd_span(mwd->umd[b]->mesh, &s);
    }
    return mir_block_frame(s.lo, s.hi);
}
