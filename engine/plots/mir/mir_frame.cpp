// The span of a plot's data: the nodes of the real zones of all its blocks.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/data/mwd.h"
#include "engine/data/zone_walk.h"
#include "engine/plots/mir/mir_frame.h"

namespace {

// Each real zone of zl (those within its index range, ghosts left out):
// f(its group, its nodes, their count).
template <class F> void each_real_zone(const DBzonelist *zl, F f)
{
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        ZoneNodes zones(zl->nodelist, g);
        const int *nodes;
        int count;
        // z counts the ghost zones as well, so it stays the zone's number in the list and can be
        // held against the index range.
        for (long z = g.first_zone; zones.next(&nodes, &count); z++)
            if (z >= zl->min_index && z <= zl->max_index) f(g, nodes, count);
    }
}

// The limits start inverted, so the first finite value on an axis sets both of them; an axis that
// gets none keeps lo above hi.
struct Span {
    float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    void add(int axis, float v)
    {
        // An infinity would stretch the span without bound, and a NaN has no order for min and
        // max.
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
        // Held to the nodes that exist, so a range reaching past the dimensions cannot read
        // outside the arrays.
        lo[a] = std::max(0, m->min_index[a]);
        hi[a] = std::min(m->dims[a] - 1, m->max_index[a]);
        // Leaves before anything was added: a block counts on all its axes or not at all.
        if (hi[a] < lo[a]) return;
    }
    // A collinear mesh has one short array per axis, so each axis is walked alone instead of over
    // every node.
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
                // The first index runs fastest. Axes the mesh lacks have one node and the range 0
                // to 0, so their loops run once.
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
        // A node number out of range is left out by itself; the zone's other nodes still count.
        if (n < 0 || n >= m->nnodes) return;
        for (int a = 0; a < m->ndims; a++) s->add(a, static_cast<const float *>(m->coords[a])[n]);
    };
    const DBzonelist *zl = m->zones;
    // Without a zone list there is no telling real nodes from ghost ones, so all of them count.
    if (!zl || !zl->nodelist) {
        for (int n = 0; n < m->nnodes; n++) node(n);
        return;
    }
    each_real_zone(zl, [&](const ZoneGroup &, const int *nodes, int count) {
        for (int c = 0; c < count; c++) node(nodes[c]);
    });
}

// The shortest of the distances offered that has a length (zones the
// floats collapsed have none).
struct Shortest {
    double length = HUGE_VAL;
    void add(const float *const c[3], int nd, long p, long q)
    {
        double d2 = 0;
        for (int a = 0; a < nd; a++) {
            // One operand is widened first, so the difference is taken in double and close
            // coordinates do not lose it to float rounding.
            const double d = static_cast<double>(c[a][q]) - c[a][p];
            d2 += d * d;
        }
        // The test on d2 leaves out coinciding points, and also NaN, which compares false. A
        // length still at HUGE_VAL loses to any finite distance.
        if (d2 > 0 && d2 < length * length) length = std::sqrt(d2);
    }
};

}  // namespace

double mir_quad_zone_edge(const DBquadmesh *m)
{
    Shortest s;
    if (!m || m->datatype != DB_FLOAT || m->ndims < 1 || m->ndims > 3) return s.length;
    int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};  // real nodes, both included
    long n[3] = {1, 1, 1};
    const float *c[3] = {nullptr, nullptr, nullptr};
    for (int a = 0; a < m->ndims; a++) {
        if (!m->coords[a] || m->dims[a] < 1) return s.length;
        c[a] = static_cast<const float *>(m->coords[a]);
        n[a] = m->dims[a];
        lo[a] = std::max(0, m->min_index[a]);
        hi[a] = std::min(m->dims[a] - 1, m->max_index[a]);
        if (hi[a] < lo[a]) return s.length;
    }
    if (m->coordtype == DB_COLLINEAR) {
        for (int a = 0; a < m->ndims; a++)
            for (int i = lo[a]; i < hi[a]; i++) {
                // Taken as absolute, since coordinates may run downwards along an axis.
                const double d = std::fabs(static_cast<double>(c[a][i + 1]) - c[a][i]);
                if (d > 0 && d < s.length) s.length = d;
            }
        return s.length;
    }
    // How far the next node lies in the arrays along each axis.
    const long stride[3] = {1, n[0], n[0] * n[1]};
    for (long k = lo[2]; k <= hi[2]; k++)
        for (long j = lo[1]; j <= hi[1]; j++)
            for (long i = lo[0]; i <= hi[0]; i++) {
                const long at = i + n[0] * (j + n[1] * k), idx[3] = {i, j, k};
                // Each edge is measured once, from its lower end. The last real node has no edge
                // onwards: real nodes 1 to 3 give the edges 1-2 and 2-3, and none into the ghost
                // layer.
                for (int a = 0; a < m->ndims; a++)
                    if (idx[a] < hi[a]) s.add(c, m->ndims, at, at + stride[a]);
            }
    return s.length;
}

double mir_ucd_zone_edge(const DBucdmesh *m)
{
    Shortest s;
    if (!m || m->datatype != DB_FLOAT || m->ndims < 1 || m->ndims > 3 || m->nnodes <= 0) return s.length;
    const float *c[3] = {nullptr, nullptr, nullptr};
    for (int a = 0; a < m->ndims; a++) {
        if (!m->coords[a]) return s.length;
        c[a] = static_cast<const float *>(m->coords[a]);
    }
    const DBzonelist *zl = m->zones;
    // No zones means no edges, although ucd_span still counts the nodes of such a block.
    if (!zl || !zl->nodelist) return s.length;
    // A hexahedron's twelve edges; every pair of the nodes of the other
    // solids and small polygons (their edges among them); the outline of a
    // larger zone.
    static const int HEX[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                   {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    each_real_zone(zl, [&](const ZoneGroup &g, const int *nodes, int count) {
        bool inside = count > 0;
        // One bad node number leaves the whole zone out, as its edges need both their ends.
        for (int v = 0; v < count && inside; v++) inside = nodes[v] >= 0 && nodes[v] < m->nnodes;
        if (!inside) return;
        if (count == 8 && g.type == DB_ZONETYPE_HEX) {
            for (const auto &e : HEX) s.add(c, m->ndims, nodes[e[0]], nodes[e[1]]);
        } else if (count <= 8) {
            for (int v = 0; v < count; v++)
                for (int w = v + 1; w < count; w++) s.add(c, m->ndims, nodes[v], nodes[w]);
        } else {
            for (int v = 0; v < count; v++) s.add(c, m->ndims, nodes[v], nodes[(v + 1) % count]);
        }
    });
    return s.length;
}

// Goes over all blocks twice in effect: for the span, which sets the frame, and for the smallest
// edge, which may only lower the merging distance. A smallest edge of 0.08 holds it to 0.005 at
// most. The lower bound keeps it above zero when that part of a tiny edge rounds to nothing in
// float. With no edge found the distance stays as mir_block_frame gave it.
MirFrame mir_data_frame(const MWD *mwd)
{
    Span s;
    double edge = HUGE_VAL;
    if (mwd) {
        for (int b = 0; b < mwd->nqmesh; b++)
            if (mwd->qmd[b]) {
                quad_span(mwd->qmd[b]->mesh, &s);
                edge = std::min(edge, mir_quad_zone_edge(mwd->qmd[b]->mesh));
            }
        for (int b = 0; b < mwd->numesh; b++)
            if (mwd->umd[b]) {
                ucd_span(mwd->umd[b]->mesh, &s);
                edge = std::min(edge, mir_ucd_zone_edge(mwd->umd[b]->mesh));
            }
    }
    MirFrame f = mir_block_frame(s.lo, s.hi);
    // Points closer than a part of the smallest zone edge are one point at
    // most: a thin zone keeps its sides apart.
    if (edge < HUGE_VAL)
        f.same = std::max(std::min(f.same, static_cast<float>(MIR_SAME_EDGE_PART * edge)),
                          std::numeric_limits<float>::denorm_min());
    return f;
}
