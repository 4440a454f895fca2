// The word on meshes that single precision moved.  Blocks keep their
// coordinates in floats; double data read into them keep every digit at
// most placements and scales, but far enough from 0 for their zone size a
// float no longer tells neighbouring nodes apart, and the pictures, picks
// and line-outs of such a mesh are those of its nodes moved.  That is said
// once for each mesh of a file, the first time it is read, measured on the
// file's own coordinates: the mesh is read again as stored for that (the
// floats may have collapsed its smallest zones, whose edges then say
// nothing), and the zones the floats leave with no area are counted.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_file.h"
#include "engine/data/zone_walk.h"
#include "engine/shell/messages.h"
#include "engine/shell/no_memory.h"

namespace {

// Moves up to this part of the mesh's smallest zone edge go unsaid.
constexpr double UNSAID_PART = 1e-3;

// Node n's coordinates, in double, of a mesh's float or double arrays; a
// rectilinear mesh's node from its axes (node (i, j, k) at i + d0 (j + d1 k)).
struct Coords {
    const void *x[3] = {nullptr, nullptr, nullptr};
    bool doubles = false, axes = false;
    int nd = 0;
    long dims[3] = {1, 1, 1};

    bool ok() const
    {
        for (int c = 0; c < nd; ++c)
            if (!x[c])
                return false;
        return nd > 0;
    }
    double value(int c, long i) const
    {
        return doubles ? static_cast<const double *>(x[c])[i] : static_cast<const float *>(x[c])[i];
    }
    void at(long n, double *p) const
    {
        const long ijk[3] = {n % dims[0], (n / dims[0]) % dims[1], n / (dims[0] * dims[1])};
        for (int c = 0; c < nd; ++c)
            p[c] = value(c, axes ? ijk[c] : n);
    }
    double distance(long a, long b) const
    {
        double p[3], q[3], d2 = 0;
        at(a, p);
        at(b, q);
        for (int c = 0; c < nd; ++c)
            d2 += (q[c] - p[c]) * (q[c] - p[c]);
        return std::sqrt(d2);
    }
};

template <typename Mesh>
Coords coords_of(const Mesh *m)
{
    Coords c;
    c.nd = std::clamp(m->ndims, 0, 3);
    c.doubles = m->datatype == DB_DOUBLE;
    for (int a = 0; a < c.nd; ++a)
        c.x[a] = m->coords[a];
    return c;
}

Coords coords_of_quad(const DBquadmesh *m)
{
    Coords c = coords_of(m);
    c.axes = m->coordtype == DB_COLLINEAR;
    for (int a = 0; a < c.nd; ++a)
        c.dims[a] = std::max(m->dims[a], 1);
    return c;
}

// Whether a zone's nodes span an area (nd 2) or a volume (nd 3): not all on
// one line or one plane.  Exact for floats' differences; the products of a
// volume are judged relative to their size.
bool spans(const Coords &c, const long *nodes, int n)
{
    if (n <= c.nd)
        return false;
    double p0[3] = {0, 0, 0}, d[3] = {0, 0, 0}, e[3] = {0, 0, 0};
    c.at(nodes[0], p0);
    auto diff = [&](long node, double *out) {
        double p[3] = {0, 0, 0};
        c.at(node, p);
        for (int a = 0; a < 3; ++a)
            out[a] = p[a] - p0[a];
    };
    int k = 1;
    for (; k < n; ++k) {
        diff(nodes[k], d);
        if (d[0] != 0 || d[1] != 0 || d[2] != 0)
            break;
    }
    if (c.nd == 1)
        return k < n;
    double normal[3] = {0, 0, 0};
    for (++k; k < n; ++k) {
        diff(nodes[k], e);
        normal[0] = d[1] * e[2] - d[2] * e[1];
        normal[1] = d[2] * e[0] - d[0] * e[2];
        normal[2] = d[0] * e[1] - d[1] * e[0];
        if (c.nd == 2 ? normal[2] != 0 : normal[0] != 0 || normal[1] != 0 || normal[2] != 0)
            break;
    }
    if (k >= n || c.nd == 2)
        return k < n;
    const double size = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    for (++k; k < n; ++k) {
        diff(nodes[k], e);
        const double out = normal[0] * e[0] + normal[1] * e[1] + normal[2] * e[2];
        const double length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
        if (std::fabs(out) > 1e-12 * size * length)
            return true;
    }
    return false;
}

// The shortest edge seen that has a length (edges of no length are those
// of degenerate zones, or of zones the floats collapsed), and the zones
// that span an area in the stored coordinates and none in the floats.
struct Measure {
    double edge = INFINITY;
    bool zero = false;   // an edge of no length seen
    int collapsed = 0, zones = 0;
    void add(double d)
    {
        if (d > 0 && d < edge)
            edge = d;
        zero = zero || d == 0;
    }
};

// Calls zone(nodes, count) for every zone of a structured mesh, its nodes
// the corners in the order i, then j, then k.
template <typename F>
void each_quad_zone(const Coords &c, F zone)
{
    const long *dims = c.dims;
    long z[3];
    const long last[3] = {std::max(dims[0] - 1, 1L), c.nd > 1 ? std::max(dims[1] - 1, 1L) : 1,
                          c.nd > 2 ? std::max(dims[2] - 1, 1L) : 1};
    for (int a = 0; a < c.nd; ++a)
        if (dims[a] < 2)
            return;
    long nodes[8];
    const int corners = 1 << c.nd;
    for (z[2] = 0; z[2] < last[2]; ++z[2])
        for (z[1] = 0; z[1] < last[1]; ++z[1])
            for (z[0] = 0; z[0] < last[0]; ++z[0]) {
                for (int q = 0; q < corners; ++q) {
                    long at[3] = {z[0] + (q & 1), z[1] + ((q >> 1) & 1), z[2] + ((q >> 2) & 1)};
                    nodes[q] = at[0] + dims[0] * (at[1] + dims[1] * at[2]);
                }
                zone(nodes, corners);
            }
}

// A structured mesh: its edges along each axis from every node; its zones
// as stored and as floats.
Measure measure_quad(const Coords &stored, const Coords *floats)
{
    Measure s;
    if (!stored.ok() || (floats && !floats->ok()))
        return s;
    const long *dims = stored.dims;
    if (stored.axes) {
        for (int a = 0; a < stored.nd; ++a)
            for (long i = 0; i + 1 < dims[a]; ++i)
                s.add(std::fabs(stored.value(a, i + 1) - stored.value(a, i)));
    } else {
        const long stride[3] = {1, dims[0], dims[0] * dims[1]};
        for (long n = 0; n < dims[0] * dims[1] * dims[2]; ++n) {
            const long at[3] = {n % dims[0], (n / dims[0]) % dims[1], n / stride[2]};
            for (int a = 0; a < stored.nd; ++a)
                if (at[a] + 1 < dims[a])
                    s.add(stored.distance(n, n + stride[a]));
        }
    }
    if (floats)
        each_quad_zone(stored, [&](const long *nodes, int n) {
            s.zones++;
            if (spans(stored, nodes, n) && !spans(*floats, nodes, n))
                s.collapsed++;
        });
    return s;
}

// An unstructured mesh: every pair of a zone's nodes for the solids and
// small polygons (their edges among them, and nothing shorter than an edge
// in a zone that is not folded), the outline of a larger zone.
Measure measure_ucd(const DBucdmesh *m, const Coords &stored, const Coords *floats)
{
    Measure s;
    const DBzonelist *zl = m->zones;
    if (!zl || !zl->nodelist || !stored.ok() || (floats && !floats->ok()))
        return s;
    constexpr int ALL_PAIRS = 8;
    std::vector<long> at;
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        ZoneNodes zones(zl->nodelist, g);
        const int *nodes;
        int size;
        while (zones.next(&nodes, &size)) {
            bool inside = size > 0;
            at.clear();
            for (int v = 0; v < size && inside; ++v) {
                const long p = static_cast<long>(nodes[v]) - zl->origin;
                inside = p >= 0 && p < m->nnodes;
                at.push_back(p);
            }
            if (!inside)
                continue;
            for (int v = 0; v < size; ++v) {
                if (size <= ALL_PAIRS)
                    for (int w = v + 1; w < size; ++w)
                        s.add(stored.distance(at[v], at[w]));
                else
                    s.add(stored.distance(at[v], at[(v + 1) % size]));
            }
            if (floats) {
                s.zones++;
                if (spans(stored, at.data(), size) && !spans(*floats, at.data(), size))
                    s.collapsed++;
            }
        }
    }
    return s;
}

Coords ucd_coords(const DBucdmesh *m)
{
    Coords c = coords_of(m);
    c.dims[0] = std::max(m->nnodes, 1);
    return c;
}

// The narrowed mesh measured on the stored mesh, as far as the two agree
// in shape.
void record(DBquadmesh *m, const DBquadmesh *stored)
{
    // Nodes are taken first index fastest: a curvilinear mesh stored the
    // other way is measured on its floats.
    if (stored->ndims != m->ndims || stored->coordtype != m->coordtype ||
        (m->coordtype == DB_NONCOLLINEAR && (m->major_order != 0 || stored->major_order != 0)))
        return;
    for (int a = 0; a < m->ndims && a < 3; ++a)
        if (stored->dims[a] != m->dims[a])
            return;
    const Coords floats = coords_of_quad(m);
    const Measure s = measure_quad(coords_of_quad(stored), &floats);
    if (std::isfinite(s.edge)) {
        m->stored_edge = s.edge;
        m->collapsed_zones = s.collapsed;
        m->measured_zones = s.zones;
    }
}

void record(DBucdmesh *m, const DBucdmesh *stored)
{
    if (stored->ndims != m->ndims || stored->nnodes != m->nnodes)
        return;
    const Coords floats = ucd_coords(m);
    const Measure s = measure_ucd(m, ucd_coords(stored), &floats);
    if (std::isfinite(s.edge)) {
        m->stored_edge = s.edge;
        m->collapsed_zones = s.collapsed;
        m->measured_zones = s.zones;
    }
}

// The meshes already told of: their file and name.
std::set<std::pair<std::string, std::string>> &told()
{
    static std::set<std::pair<std::string, std::string>> meshes;
    return meshes;
}

std::string file_name(const DBfile *db) { return db && db->name ? db->name : ""; }

// A mesh's edges as its floats hold them; whether its stored coordinates
// can be laid beside them node for node.
Measure float_measure(const DBquadmesh *m) { return measure_quad(coords_of_quad(m), nullptr); }
Measure float_measure(const DBucdmesh *m) { return measure_ucd(m, ucd_coords(m), nullptr); }
bool measurable(const DBquadmesh *m) { return m->coordtype == DB_COLLINEAR || m->major_order == 0; }
bool measurable(const DBucdmesh *) { return true; }

// Whether the word is sure to be left unsaid: every edge has a length in
// floats, and the floats moved each end of an edge by so little against
// the shortest that the stored edge (at least the float edge less both
// moves) is more than the unsaid part's worth of moves long.  Most double
// data are so, and are read once.
template <typename Mesh>
bool surely_unsaid(const Mesh *m)
{
    const Measure f = float_measure(m);
    return !f.zero && std::isfinite(f.edge) && m->narrowed * (1 + 2 * UNSAID_PART) <= UNSAID_PART * f.edge;
}

template <typename Mesh>
void measure_stored(const DBfile *db, DBfile *file, const char *path, Mesh *m, Mesh *(*get)(DBfile *, const char *),
                    void (*free_mesh)(Mesh *))
{
    // A live simulation is asked for each object once in a state: its
    // meshes are measured as they came.
    if (!m || !(m->narrowed > 0) || !file || file->type == DB_RQV || !path || !measurable(m) ||
        told().count({file_name(db), m->name ? m->name : ""}) || surely_unsaid(m))
        return;
    // The floats were the library's choice for this read; the file's own
    // coordinates come with the choice undone for one more.
    struct AsStored {
        AsStored() { DBForceSingle(0); }
        ~AsStored() { DBForceSingle(1); }
    };
    Mesh *stored;
    {
        const NoMemoryWatch watch;
        const AsStored as_stored;
        stored = get(file, path);
        if (watch.ran_out() && stored)
            free_mesh(stored);
        watch.check();
    }
    if (!stored)
        return;
    struct Freed {
        Mesh *m;
        void (*f)(Mesh *);
        ~Freed() { f(m); }
    } freed{stored, free_mesh};
    record(m, stored);
}

// One mesh moved by more than is left unsaid.
struct Moved {
    std::string name;
    double part = 0;     // the largest move, in smallest zone edges (infinite: the zones collapsed)
    double far = 0;      // the mesh's reach from 0, in smallest zone edges
    int collapsed = 0, zones = 0, nd = 2;
};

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

// The mesh's smallest zone edge: the stored coordinates' where they were
// measured, else the floats'.
template <typename Mesh>
double shortest(const Mesh *m)
{
    return m->stored_edge > 0 ? m->stored_edge : float_measure(m).edge;
}

template <typename Mesh>
void look(const Mesh *m, std::vector<Moved> *moved)
{
    if (!m || !(m->narrowed > 0))
        return;
    const double edge = shortest(m);
    const double part = std::isfinite(edge) ? m->narrowed / edge : INFINITY;
    if (part > UNSAID_PART)
        moved->push_back(Moved{m->name ? m->name : "", part, reach(m) / edge, m->stored_edge > 0 ? m->collapsed_zones : 0,
                               m->measured_zones, std::clamp(m->ndims, 1, 3)});
}

}  // namespace

void mwd_measure_narrowed(const DBfile *db, DBfile *file, const char *path, DBquadmesh *m)
{
    measure_stored(db, file, path, m, DBGetQuadmesh, mwd_free_quadmesh);
}

void mwd_measure_narrowed(const DBfile *db, DBfile *file, const char *path, DBucdmesh *m)
{
    measure_stored(db, file, path, m, DBGetUcdmesh, mwd_free_ucdmesh);
}

void mwd_warn_narrowed(const DBfile *db, const MWD *mwd)
{
    if (!db || !mwd)
        return;
    std::vector<Moved> moved;
    for (int b = 0; b < mwd->nqmesh; ++b)
        if (const QMD *q = mwd->qmd[b]; q && q->mesh)
            look(q->mesh, &moved);
    for (int b = 0; b < mwd->numesh; ++b)
        if (const UMD *u = mwd->umd[b]; u && u->mesh)
            look(u->mesh, &moved);
    const std::string file = file_name(db);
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
    const char *room = worst.nd == 3 ? "volume" : worst.nd == 1 ? "length" : "area";
    const std::string recentre = "  Recentre the data nearer 0 to keep its digits.";
    if (!std::isfinite(worst.part)) {
        WarningMsg((ShownFormatf("Mesh %s of %s%s lies too far from 0 for its zone size: kept in single precision, "
                                "as meshes are, its zones collapse.",
                                worst.name.c_str(), file.c_str(), more.c_str()) +
                   recentre)
                       .c_str());
    } else if (worst.collapsed > 0 && worst.collapsed == worst.zones) {
        WarningMsg((ShownFormatf("Mesh %s of %s%s lies too far from 0 for its zone size, %.2g of its smallest zone "
                                "edges: kept in single precision, as meshes are, its coordinates move by up to %.2g "
                                "of such an edge, and all %d of its zones are left with no %s.",
                                worst.name.c_str(), file.c_str(), more.c_str(), worst.far, worst.part,
                                worst.zones, room) +
                   recentre)
                       .c_str());
    } else if (worst.collapsed > 0) {
        WarningMsg((ShownFormatf("Mesh %s of %s%s lies %.2g of its smallest zone edges from 0: kept in single "
                                "precision, as meshes are, its coordinates move by up to %.2g of such an edge, and "
                                "%d of its %d zones are left with no %s.",
                                worst.name.c_str(), file.c_str(), more.c_str(), worst.far, worst.part,
                                worst.collapsed, worst.zones, room) +
                   recentre)
                       .c_str());
    } else {
        WarningMsg((ShownFormatf("Mesh %s of %s%s lies %.2g of its smallest zone edges from 0: kept in single "
                                "precision, as meshes are, its coordinates move by up to %.2g of such an edge.",
                                worst.name.c_str(), file.c_str(), more.c_str(), worst.far, worst.part) +
                   recentre)
                       .c_str());
    }
}
