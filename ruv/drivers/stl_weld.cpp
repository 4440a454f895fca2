/*
 * Welding: corners that the arithmetic of different zones put a rounding
 * apart become one vertex, and every corner gets the id of its vertex.
 * The frame's points are distinct floats already (the driver holds each
 * once), so only such twins are left to find.
 */
#include "ruv/drivers/stl_builder.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace stl_build {

namespace {

/* Cells of the search hold corners of one level of reach: those whose
 * reach is at most 2^level, in cells CELL times that wide, so that a
 * corner near a side of its cell is rare. */
constexpr int CELL_SHIFT = 3;

int level_of(double reach)
{
    int e;
    std::frexp(reach, &e);  /* reach < 2^e */
    return e;
}

/* The cell of a coordinate at a level, held within a range that keeps it
 * exact. */
long long cell_coord(double v, int level)
{
    const double c = std::floor(std::ldexp(v, -(level + CELL_SHIFT))), limit = 0x1p62;
    return static_cast<long long>(std::min(std::max(c, -limit), limit));
}

uint64_t cell_hash(int level, long long x, long long y, long long z)
{
    return hash3(static_cast<uint64_t>(x) ^ (static_cast<uint64_t>(static_cast<unsigned>(level)) << 48),
                 static_cast<uint64_t>(y), static_cast<uint64_t>(z));
}

}  // namespace

/* How far each corner's twins may lie (rounding_reach at its magnitude and
 * among the facets at it), then the pairs of corners within reach of
 * each other on every axis, found in cells of their levels of reach; the
 * corners of those pairs are then gathered into vertices in the order
 * posted, each joining the vertex of the first corner posted within its
 * reach, unless a corner of that vertex lies beyond the reach of either.
 * Facets whose corners become one vertex (slivers of the float step, made
 * where several zones compute one point) are no faces. */
void Builder::weld()
{
    const StlArray<StlFacet> &facets = frame->facet;
    const StlArray<StlPoint> &point = frame->point;
    const int n = static_cast<int>(point.size());

    /* The longest edge of the facets at each corner, then its reach. */
    reach.assign(point.size(), 0);
    for (const StlFacet &t : facets)
        for (int k = 0; k < 3; k++) {
            const int a = t.v[k], b = t.v[(k + 1) % 3];
            const Vec d = sub(point[a], point[b]);
            /* (Held as a float: the longest edges of floats near their
             * largest are cut to the largest float.) */
            const float l = static_cast<float>(std::min(std::sqrt(dot(d, d)), double(FLT_MAX)));
            reach[a] = std::max(reach[a], l);
            reach[b] = std::max(reach[b], l);
        }
    for (int p = 0; p < n; p++)
        if (reach[p] > 0)
            reach[p] = static_cast<float>(std::min(rounding_reach(magnitude(point[p]), reach[p]), double(FLT_MAX)));

    /* The corners by cells of their levels: a chain from the first one met
     * in each cell, by cell_next. */
    auto cell_key = [&](int p, int level, long long c[3]) {
        const Vec v = point[p];
        c[0] = cell_coord(v.x, level), c[1] = cell_coord(v.y, level), c[2] = cell_coord(v.z, level);
        return cell_hash(level, c[0], c[1], c[2]);
    };
    cell_next.assign(point.size(), -1);
    cell_index.reset(point.size());
    for (int p = 0; p < n; p++) {
        if (!(reach[p] > 0))
            continue;
        const int level = level_of(reach[p]);
        long long c[3];
        const uint64_t h = cell_key(p, level, c);
        const int first = cell_index.find_or_add(
            h,
            [&](int q) {
                long long d[3];
                return level_of(reach[q]) == level && (cell_key(q, level, d), d[0] == c[0] && d[1] == c[1] && d[2] == c[2]);
            },
            p);
        if (first != p)
            cell_next[p] = cell_next[first], cell_next[first] = p;
    }
    /* Within reach of each other: the lesser of their reaches on every
     * axis. */
    auto within = [&](int a, int b) {
        const double r = std::min(reach[a], reach[b]);
        const StlPoint &p = point[a], &q = point[b];
        return std::fabs(double(p.x) - q.x) <= r && std::fabs(double(p.y) - q.y) <= r &&
               std::fabs(double(p.z) - q.z) <= r;
    };
    /* Each pair is looked for from the corner of the higher level (the
     * later one at the same level), among the two levels below too: twins
     * whose reaches differ more than that stay apart. */
    near_pairs.clear();
    for (int a = 0; a < n; a++) {
        if (!(reach[a] > 0))
            continue;
        const int top = level_of(reach[a]);
        const Vec v = point[a];
        const double at[3] = {v.x, v.y, v.z};
        for (int level = top; level >= top - 2; level--) {
            const double r = std::min(static_cast<double>(reach[a]), std::ldexp(1.0, level));
            long long lo[3], hi[3];
            for (int x = 0; x < 3; x++)
                lo[x] = cell_coord(at[x] - r, level), hi[x] = cell_coord(at[x] + r, level);
            for (long long i = lo[0]; i <= hi[0]; i++)
                for (long long j = lo[1]; j <= hi[1]; j++)
                    for (long long k = lo[2]; k <= hi[2]; k++) {
                        const long long c[3] = {i, j, k};
                        const int first = cell_index.find(cell_hash(level, i, j, k), [&](int q) {
                            long long d[3];
                            return level_of(reach[q]) == level &&
                                   (cell_key(q, level, d), d[0] == c[0] && d[1] == c[1] && d[2] == c[2]);
                        });
                        for (int b = first; b >= 0; b = cell_next[b])
                            if (b != a && (level < top || b < a) && within(a, b))
                                near_pairs.push_back({std::max(a, b), std::min(a, b)});
                    }
        }
    }
    if (lean)
        cell_index.release();
    done(cell_next, lean);
    cluster.assign(point.size(), -1);
    cluster_next.assign(point.size(), -1);
    if (near_pairs.empty()) {
        done(reach, lean);
        return;
    }
    std::sort(near_pairs.begin(), near_pairs.end());

    for (std::size_t x = 0; x < near_pairs.size();) {
        const int a = near_pairs[x].first;
        std::size_t y = x;
        for (; y < near_pairs.size() && near_pairs[y].first == a; y++) {
        }
        for (std::size_t z = x; z < y && cluster[a] < 0; z++) {
            const int b = near_pairs[z].second, head = cluster[b] >= 0 ? cluster[b] : b;
            bool fits = true;
            for (int m = head; m >= 0 && fits; m = cluster_next[m])
                fits = within(a, m);
            if (!fits)
                continue;
            /* a joins at the end of the chain of its vertex. */
            cluster[head] = head;
            int last = head;
            while (cluster_next[last] >= 0)
                last = cluster_next[last];
            cluster_next[last] = a;
            cluster[a] = head;
        }
        x = y;
    }
    done(near_pairs, lean);
    done(reach, lean);
}

/* Vertex ids in the order the corners come: a corner takes the id of the
 * first corner of its vertex. */
void Builder::vertex_ids()
{
    StlArray<StlFacet> &facets = frame->facet;
    const StlArray<StlPoint> &point = frame->point;
    /* As many vertices as points at most, and a few more for the middles
     * of facets split where T-junctions are mended. */
    vertex_pos.clear();
    vertex_pos.reserve(point.size() + point.size() / 64 + 16);
    id_of.assign(point.size(), -1);
    for (StlFacet &t : facets)
        for (int &v : t.v) {
            const int head = cluster[v] >= 0 ? cluster[v] : v;
            if (id_of[head] < 0) {
                id_of[head] = static_cast<int>(vertex_pos.size());
                vertex_pos.push_back(point[head]);
            }
            v = id_of[head];
        }
    for (auto *a : {&id_of, &cluster, &cluster_next})
        done(*a, lean);
}

}  // namespace stl_build
