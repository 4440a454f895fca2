// The word on meshes that single precision moved.  Blocks keep their
// coordinates in floats; double data read into them keep every digit at
// most placements and scales, but far enough from 0 for their zone size a
// float no longer tells neighbouring nodes apart, and the pictures, picks
// and line-outs of such a mesh are those of its nodes moved.  That is said
// once for each mesh of a file, the first time it is read.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/mwd_file.h"
#include "engine/data/zone_walk.h"
#include "engine/shell/messages.h"

namespace {

// Moves up to this part of the mesh's smallest zone edge go unsaid.
constexpr double UNSAID_PART = 1e-3;

// The shortest edge seen that has a length (edges of no length are those
// of degenerate zones, or of zones the floats collapsed).
struct Shortest {
    double length = INFINITY;
    void add(double d)
    {
        if (d > 0 && d < length)
            length = d;
    }
};

const float *axis_coords(void *const *coords, int axis) { return static_cast<const float *>(coords[axis]); }

double quad_shortest_edge(const DBquadmesh *m)
{
    Shortest s;
    const int nd = std::clamp(m->ndims, 0, 3);
    for (int a = 0; a < nd; ++a)
        if (!m->coords[a] || m->dims[a] < 1)
            return s.length;
    if (m->coordtype == DB_COLLINEAR) {
        for (int a = 0; a < nd; ++a) {
            const float *c = axis_coords(m->coords, a);
            for (int i = 0; i + 1 < m->dims[a]; ++i)
                s.add(std::fabs(static_cast<double>(c[i + 1]) - c[i]));
        }
        return s.length;
    }
    // Node (i, j, k) at i + d0 (j + d1 k), as the blocks keep them.
    const long dims[3] = {m->dims[0], nd > 1 ? m->dims[1] : 1, nd > 2 ? m->dims[2] : 1};
    const long stride[3] = {1, dims[0], dims[0] * dims[1]};
    for (long k = 0; k < dims[2]; ++k)
        for (long j = 0; j < dims[1]; ++j)
            for (long i = 0; i < dims[0]; ++i) {
                const long n = i + stride[1] * j + stride[2] * k, at[3] = {i, j, k};
                for (int a = 0; a < nd; ++a) {
                    if (at[a] + 1 >= dims[a])
                        continue;
                    double d2 = 0;
                    for (int c = 0; c < nd; ++c) {
                        const float *x = axis_coords(m->coords, c);
                        const double d = static_cast<double>(x[n + stride[a]]) - x[n];
                        d2 += d * d;
                    }
                    s.add(std::sqrt(d2));
                }
            }
    return s.length;
}

double ucd_shortest_edge(const DBucdmesh *m)
{
    Shortest s;
    const int nd = std::clamp(m->ndims, 0, 3);
    const DBzonelist *zl = m->zones;
    if (!zl || !zl->nodelist || nd < 1)
        return s.length;
    for (int a = 0; a < nd; ++a)
        if (!m->coords[a])
            return s.length;
    auto distance = [&](int p, int q) {
        double d2 = 0;
        for (int c = 0; c < nd; ++c) {
            const float *x = axis_coords(m->coords, c);
            const double d = static_cast<double>(x[q]) - x[p];
            d2 += d * d;
        }
        return std::sqrt(d2);
    };
    // Every pair of a zone's nodes for the solids and small polygons (their
    // edges among them, and nothing shorter than an edge in a zone that is
    // not folded); the outline of a larger zone.
    constexpr int ALL_PAIRS = 8;
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        ZoneNodes zones(zl->nodelist, g);
        const int *nodes;
        int size;
        while (zones.next(&nodes, &size)) {
            bool inside = size > 0;
            for (int v = 0; v < size && inside; ++v)
                inside = nodes[v] - zl->origin >= 0 && nodes[v] - zl->origin < m->nnodes;
            if (!inside)
                continue;
            for (int v = 0; v < size; ++v) {
                const int p = nodes[v] - zl->origin;
                if (size <= ALL_PAIRS)
                    for (int w = v + 1; w < size; ++w)
                        s.add(distance(p, nodes[w] - zl->origin));
                else
                    s.add(distance(p, nodes[(v + 1) % size] - zl->origin));
            }
        }
    }
    return s.length;
}

// How far from 0 the mesh's extents reach.
template <typename Mesh>
double reach(const Mesh *m)
{
    double r = 0;
    for (int a = 0; a < std::clamp(m->ndims, 0, 3); ++a)
        r = std::max({r, std::fabs(static_cast<double>(m->min_extents[a])),
                      std::fabs(static_cast<double>(m->max_extents[a]))});
    return r;
}

// One mesh moved by more than is left unsaid.
struct Moved {
    std::string name;
    double part = 0;     // the largest move, in smallest zone edges (infinite: the zones collapsed)
    double far = 0;      // the mesh's reach from 0, in smallest zone edges
};

template <typename Mesh>
void look(const Mesh *m, double shortest, std::vector<Moved> *moved)
{
    if (!m || !(m->narrowed > 0))
        return;
    const double part = std::isfinite(shortest) ? m->narrowed / shortest : INFINITY;
    if (part > UNSAID_PART)
        moved->push_back(Moved{m->name ? m->name : "", part, reach(m) / shortest});
}

// The meshes already told of: their file and name.
std::set<std::pair<std::string, std::string>> &told()
{
    static std::set<std::pair<std::string, std::string>> meshes;
    return meshes;
}

}  // namespace

void mwd_warn_narrowed(const DBfile *db, const MWD *mwd)
{
    if (!db || !mwd)
        return;
    std::vector<Moved> moved;
    for (int b = 0; b < mwd->nqmesh; ++b)
        if (const QMD *q = mwd->qmd[b]; q && q->mesh && q->mesh->narrowed > 0)
            look(q->mesh, quad_shortest_edge(q->mesh), &moved);
    for (int b = 0; b < mwd->numesh; ++b)
        if (const UMD *u = mwd->umd[b]; u && u->mesh && u->mesh->narrowed > 0)
            look(u->mesh, ucd_shortest_edge(u->mesh), &moved);
    const std::string file = db->name ? db->name : "";
    std::vector<Moved> fresh;
    for (const Moved &m : moved)
        if (told().insert({file, m.name}).second)
            fresh.push_back(m);
    if (fresh.empty())
        return;
    const Moved &worst =
        *std::max_element(fresh.begin(), fresh.end(), [](const Moved &a, const Moved &b) { return a.part < b.part; });
    std::string more;
    if (fresh.size() > 1)
        more = ShownFormatf(" (and %zu more blocks like it)", fresh.size() - 1);
    if (std::isfinite(worst.part))
        WarningMsg(ShownFormatf("Mesh %s of %s%s lies %.2g of its smallest zone edges from 0: kept in single "
                                "precision, as meshes are, its coordinates move by up to %.2g of such an edge.  "
                                "Recentre the data nearer 0 to keep its digits.",
                                worst.name.c_str(), file.c_str(), more.c_str(), worst.far, worst.part)
                       .c_str());
    else
        WarningMsg(ShownFormatf("Mesh %s of %s%s lies too far from 0 for its zone size: kept in single precision, "
                                "as meshes are, its zones collapse.  Recentre the data nearer 0 to keep its digits.",
                                worst.name.c_str(), file.c_str(), more.c_str())
                       .c_str());
}
