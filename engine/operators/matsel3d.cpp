// Material selection of 3-D data: every quad and ucd block is replaced by
// a ucd block whose face list is the surface of the selected materials,
// either triangles carrying the block's variable (weights of the zone's
// nodes for node values, the piece's zone for zone values) or, for outline
// plots, the triangles merged into polygons zone by zone.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <queue>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_util.h"
#include "engine/operators/matsel3d.h"
#include "engine/data/zone_walk.h"
#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir3d.h"
#include "engine/plots/mir/mir_frame.h"
#include "engine/plots/mir/mir_ghosts.h"
#include "engine/plots/mir/mir_seams.h"
#include "engine/shell/messages.h"

namespace {

// A directed edge (a, b) of the triangles of one category.
struct CatEdge {
    // Vertices in the order the triangle runs them, so (1, 2) and (2, 1) are different edges; the
    // category keeps triangles of different categories from meeting.
    int a, b, category;
    bool operator==(const CatEdge &o) const { return a == o.a && b == o.b && category == o.category; }
};
// Mixes the same three fields that operator== compares, so equal edges get equal hashes. The casts
// through uint32_t keep a negative number from spreading its sign over the other half.
struct CatEdgeHash {
    size_t operator()(const CatEdge &e) const
    {
        uint64_t h = (static_cast<uint64_t>(static_cast<uint32_t>(e.a)) << 32) | static_cast<uint32_t>(e.b);
        h ^= static_cast<uint64_t>(static_cast<uint32_t>(e.category)) * 0x9e3779b97f4a7c15ULL;
        h ^= h >> 29;
        h *= 0xbf58476d1ce4e5b9ULL;
        return static_cast<size_t>(h ^ (h >> 32));
    }
};
// Puts a in the upper 32 bits and b in the lower, so direction counts: (1, 2) gives 4294967298 and
// (2, 1) gives 8589934593. No category is needed, as a polygon has a single one.
uint64_t edge_key(int a, int b)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

// The triangles that run one directed edge, in order, and the first of
// them that may not be taken yet.
struct EdgeTriangles {
    // Filled in rising triangle number, so the first one not taken is also the lowest.
    std::vector<int> k;
    // Moves forward only: a taken triangle is never given back, so the entries before it need no
    // second look.
    size_t next = 0;
};

}  // namespace

// The triangle added at each step is the first one, in the order given,
// that meets an edge of the polygon, and it goes in at the first such edge.
// It is found through the triangles' edges rather than by going through
// all of them for every one added: the work grows with the triangles times
// the polygon's size, not with their cube.
std::vector<std::vector<int>> merge_surface_triangles(const std::vector<int> &tris,
                                                      const std::vector<int> &cats)
{
    std::vector<std::vector<int>> out;
    const int count = static_cast<int>(cats.size());
    std::unordered_map<CatEdge, EdgeTriangles, CatEdgeHash> by_edge;
    by_edge.reserve(3 * static_cast<size_t>(count));
    for (int k = 0; k < count; k++)
        for (int e = 0; e < 3; e++)
            by_edge[{tris[3 * k + e], tris[3 * k + (e + 1) % 3], cats[k]}].k.push_back(k);
    std::vector<char> taken(count, 0);
    std::unordered_map<uint64_t, int> present;  // the polygon's directed edges, counted
    // Lowest number on top. An entry may be stale or repeated, so each one is checked again when
    // it comes out.
    std::priority_queue<int, std::vector<int>, std::greater<int>> candidates;
    int category = 0, left = count;
    // A polygon edge (a, b) is met by the first triangle not yet taken
    // that runs it (b, a).
    auto offer = [&](int a, int b) {
        // Neighbours with the same orientation run their shared edge in opposite directions, hence
        // the swap.
        auto it = by_edge.find({b, a, category});
        if (it == by_edge.end()) return;
        EdgeTriangles &l = it->second;
        while (l.next < l.k.size() && taken[l.k[l.next]]) l.next++;
        if (l.next < l.k.size()) candidates.push(l.k[l.next]);
    };
    auto add_edge = [&](int a, int b) {
        present[edge_key(a, b)]++;
        offer(a, b);
    };
    auto drop_edge = [&](int a, int b) {
        auto it = present.find(edge_key(a, b));
        // A polygon that touches itself can run one edge twice, so the edge leaves the map only
        // when its last run is dropped.
        if (it != present.end() && --it->second == 0) present.erase(it);
    };
    // Each list holding a triangle taken offers its next one where the
    // polygon meets it.
    auto take = [&](int k) {
        taken[k] = 1;
        left--;
        for (int e = 0; e < 3; e++) {
            const int u = tris[3 * k + e], v = tris[3 * k + (e + 1) % 3];
            // The polygon edge (v, u) had its offer when it was added, perhaps k itself. With k
            // gone, the next triangle on that list has to be offered, or this edge could miss it.
            if (present.count(edge_key(v, u))) offer(v, u);
        }
    };
    // Everything below first is taken, so the search for the next seed never starts over, and left
    // > 0 makes sure that it finds one.
    int first = 0;
    while (left > 0) {
        while (taken[first]) first++;
        std::vector<int> poly = {tris[3 * first], tris[3 * first + 1], tris[3 * first + 2]};
        // Set before take and add_edge, since offer looks edges up under the current category.
        category = cats[first];
        present.clear();
        candidates = {};
        // Taken before its edges go in, so that the seed is not offered as its own neighbour.
        take(first);
        for (int i = 0; i < 3; i++) add_edge(poly[i], poly[(i + 1) % 3]);
        while (left > 0 && !candidates.empty()) {
            const int k = candidates.top();
            candidates.pop();
            // Several edges can offer the same triangle, so it may come out again after it went
            // in.
            if (taken[k]) continue;
            const int X = tris[3 * k], Y = tris[3 * k + 1], Z = tris[3 * k + 2];
            const int n = static_cast<int>(poly.size());
            int at = -1, insert = -1;
            // Looks for the first polygon edge that k runs backwards; insert is the corner of k
            // off that edge. Polygon 1, 2, 3 and triangle 2, 1, 4 meet at edge (1, 2), insert is
            // 4, and the polygon becomes 1, 4, 2, 3.
            for (int i = 0; i < n && at < 0; i++) {
                const int a = poly[i], b = poly[(i + 1) % n];
                if (a == Y && b == X) insert = Z;
                else if (a == Z && b == Y) insert = X;
                else if (a == X && b == Z) insert = Y;
                // Vertex numbers must not be negative, as -1 marks that no edge has matched yet.
                if (insert >= 0) at = i;
            }
            // k stays untaken: a later edge can offer it again, or it starts a polygon of its own.
            if (at < 0) continue;  // the edge that offered it has gone
            const int a = poly[at], b = poly[(at + 1) % n];
            take(k);
            drop_edge(a, b);
            poly.insert(poly.begin() + at + 1, insert);
            add_edge(a, insert);
            add_edge(insert, b);
        }
        // Spikes: a vertex followed by another and then by itself again.
        bool changed = true;
        // Removing one spike can leave another where it stood, so the search restarts after each
        // removal.
        while (changed && poly.size() >= 3) {
            changed = false;
            const int n = static_cast<int>(poly.size());
            for (int i = 0; i < n && !changed; i++)
                if (poly[i] == poly[(i + 2) % n]) {
                    const int a = (i + 1) % n, b = (i + 2) % n;
                    // In 1, 2, 3, 2, 4 the match is at i = 1 and positions 2 and 3 go, leaving 1,
                    // 2, 4. The higher position goes first so that the lower one still points at
                    // its own vertex.
                    poly.erase(poly.begin() + std::max(a, b));
                    poly.erase(poly.begin() + std::min(a, b));
                    changed = true;
                }
        }
        out.push_back(std::move(poly));
    }
    return out;
}


char *matsel_strdup(const char *text) { return mwd_strdup(text); }

void matsel_out_of_memory() { throw std::bad_alloc(); }

namespace {

// Adds up the node-list entries the groups claim and tests the sum against lnodelist before an
// entry is read; each entry must then lie in 0 to nnodes - 1. count receives the number of shapes,
// for the caller to compare with its own total.
bool groups_fit(int nshapes, const int *shapecnt, const int *shapesize, const int *nodelist,
                int lnodelist, int nnodes, long *count)
{
    if (nshapes < 0 || (nshapes > 0 && (!shapecnt || !shapesize || !nodelist))) return false;
    long len = 0;
    *count = 0;
    for (int g = 0; g < nshapes; g++) {
        if (shapecnt[g] < 0 || shapesize[g] < 0) return false;
        len += static_cast<long>(shapecnt[g]) * shapesize[g];
        *count += shapecnt[g];
    }
    if (len > lnodelist) return false;
    for (long k = 0; k < len; k++)
        if (nodelist[k] < 0 || nodelist[k] >= nnodes) return false;
    return true;
}

}  // namespace

// A null list is refused. Entries of polyhedral groups are not tested as node numbers, and the
// groups may hold fewer zones than nzones but not more.
bool ucd_zonelist_fits(const DBzonelist *zl, int nnodes)
{
    if (!zl || zl->nshapes < 0 || (zl->nshapes > 0 && (!zl->shapecnt || !zl->shapesize)))
        return false;
    long zones = 0;
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        zones += g.count;
        for (long k = g.start; k < g.start + g.length; k++)
            if (!g.polyhedral && (zl->nodelist[k] < 0 || zl->nodelist[k] >= nnodes)) return false;
    }
    return !walk.bad() && zones <= zl->nzones;
}

bool ucd_facelist_fits(const DBfacelist *fl, int nnodes)
{
    // Compared only when groups_fit returned true, which is when it is sure to have been set.
    long faces;
    return fl && groups_fit(fl->nshapes, fl->shapecnt, fl->shapesize, fl->nodelist,
                                 fl->lnodelist, nnodes, &faces) &&
           faces <= fl->nfaces;
}

namespace {

// Frees the surface on every way out of the function that holds it, an exception included.
struct SurfaceOwner {
    MaterialSurface *s = nullptr;
    ~SurfaceOwner() { mir_free_surface(s); }
};

// Makes a ucd block with coordinates, extents and a face list that is still empty; fill_triangles
// or fill_polygons completes it.
template <class Mesh>
UMD *new_surface_block(const Mesh *src, int origin, const SurfaceZoneOrder &rd)
{
    UMD *u = UMD_New();
    DBucdmesh *m = surface_mesh_header(src);
    m->origin = origin;
    m->nnodes = static_cast<int>(rd.vertex_count());
    float *c[3];
    for (int a = 0; a < 3; a++) {
        c[a] = mwd_new_array<float>(rd.vertex_count() > 0 ? rd.vertex_count() : 1);
        m->coords[a] = c[a];
        m->min_extents[a] = 0;
        m->max_extents[a] = 0;
    }
    long n = 0;
    // Vertices are numbered by running through the rows in order: after a first row of 4, the next
    // row starts at 4. The nodal values in fill_triangles are written in the same order, so both
    // loops must change together.
    for (const SurfaceZoneOrder::Row &row : rd.rows())
        for (int p = 0; p < row.vcount; p++, n++) {
            float xyz[3];
            rd.position(row, p, xyz);
            for (int a = 0; a < 3; a++) {
                c[a][n] = xyz[a];
                if (n == 0 || xyz[a] < m->min_extents[a]) m->min_extents[a] = xyz[a];
                if (n == 0 || xyz[a] > m->max_extents[a]) m->max_extents[a] = xyz[a];
            }
        }
    DBfacelist *f = mwd_checked(DBAllocFacelist());
    f->ndims = 3;
    f->origin = origin;
    m->faces = f;
    u->mesh = m;
    return u;
}

// The variable carried onto the triangles.
struct VarSource {
    const void *var = nullptr;
    int nvals = 0;
    bool nodal = false;
    float *const *vals = nullptr;
    float *const *mixvals = nullptr;
    int mixlen = 0, use_specmf = 0;
    long nels = 0;
    const int *zone_of = nullptr;  // the variable's zone of each zone of the surface's zone list
};

// Triangle mode: one group of triangles; the variable through node weights
// (node) or per piece (zone).  nodes_of(z, c) gives node c of zone z, or -1.
template <class NodesOf>
void fill_triangles(UMD *u, const MaterialSurface *s, const SurfaceZoneOrder &rd,
                    const VarSource &vs, const DBmaterial *mat, const int *sel, int nsel,
                    NodesOf nodes_of, DBucdvar *var)
{
    DBfacelist *f = u->mesh->faces;
    long ntri = 0;
    // A piece is one material within one zone, so a zone holding two selected materials can give
    // two pieces, each with its own value.
    std::vector<const SurfaceZoneOrder::Row *> pieces;  // the rows with triangles
    for (const SurfaceZoneOrder::Row &row : rd.rows())
        if (row.tcount > 0) {
            pieces.push_back(&row);
            ntri += row.tcount;
        }
    f->nshapes = 1;
    f->shapecnt = mwd_new_array<int>(1);
    f->shapesize = mwd_new_array<int>(1);
    f->shapecnt[0] = static_cast<int>(ntri);
    f->shapesize[0] = 3;
    f->nfaces = static_cast<int>(ntri);
    f->lnodelist = static_cast<int>(3 * ntri);
    f->nodelist = mwd_new_array<int>(3 * ntri + 1);
    f->zoneno = mwd_new_array<int>(ntri + 1);
    const bool zonal = var && !vs.nodal;
    long t = 0;
    for (size_t p = 0; p < pieces.size(); p++)
        for (int k = 0; k < pieces[p]->tcount; k++, t++) {
            int category;
            rd.triangle(*pieces[p], k, f->nodelist + 3 * t, &category);
            // The number of the piece, not of the source zone, because zone values are stored one
            // per piece below.
            f->zoneno[t] = zonal ? static_cast<int>(p) : 0;
        }
    if (!var) return;
    var->nels = vs.nodal ? static_cast<int>(rd.vertex_count()) : static_cast<int>(pieces.size());
    var->centering = vs.nodal ? DB_NODECENT : DB_ZONECENT;
    var->vals = mwd_new_array<void *>(vs.nvals > 0 ? vs.nvals : 1);
    for (int c = 0; c < vs.nvals; c++) {
        float *out = mwd_new_array<float>(var->nels > 0 ? var->nels : 1);
        var->vals[c] = out;
        const float *in = vs.vals[c];
        if (vs.nodal) {
            long n = 0;
            for (const SurfaceZoneOrder::Row &row : rd.rows())
                for (int p = 0; p < row.vcount; p++, n++) {
                    float weight[8];
                    rd.weights(row, p, weight);
                    double sum = 0;
                    for (int k = 0; k < 8; k++) {
                        // A corner the zone does not have comes back as -1 and adds nothing.
                        // Weights 0.25 and 0.75 on values 8 and 4 give 2 + 3 = 5.
                        const long node = nodes_of(row.zone, k);
                        if (node >= 0 && node < vs.nels) sum += in[node] * weight[k];
                    }
                    out[n] = static_cast<float>(sum);
                }
            continue;
        }
        for (size_t p = 0; p < pieces.size(); p++) {
            const int m = pieces[p]->material, z = pieces[p]->zone;
            // The surface's zone numbers may differ from the variable's: zone_of translates them,
            // and with none the number serves as it is. A zone past the values gets 0.
            const long vz = vs.zone_of ? vs.zone_of[z] : z;
            float value = vz < vs.nels ? in[vz] : 0;
            const int e = mat && z < mwd_product(mat->dims, mat->ndims) ? mat->matlist[z] : 0;
            // A negative matlist entry points into the mixed arrays, counted from 1: -5 starts the
            // chain at index 4. Only then, and only for a use_specmf of 1000, is the zone's value
            // adjusted.
            if (e < 0 && vs.use_specmf == 1000) {
                const int number = s->mats[m];
                const bool mixed_values = vs.mixvals && vs.mixvals[c] && vs.mixlen > 0;
                double vf = 0;
                bool found = false;
                // Follows the zone's materials through mix_next, where a 0 becomes -1 and ends the
                // loop; guard ends it as well if the links run in a circle.
                for (int k = -e - 1, guard = 0; k >= 0 && k < mat->mixlen && guard <= mat->mixlen;
                     k = mat->mix_next[k] - 1, guard++) {
                    const int mm = mat->mix_mat[k];
                    // The first entry for the piece's own material supplies the value; later ones
                    // are ignored.
                    if (mixed_values && mm == number && !found) {
                        if (k < vs.mixlen) value = vs.mixvals[c][k];
                        found = true;
                    }
                    // Selection entries of 0 are skipped, and the break counts a material once
                    // even if it is selected twice.
                    for (int q = 0; q < nsel; q++)
                        if (sel[q] == mm && sel[q] != 0) {
                            vf += static_cast<const float *>(mat->mix_vf)[k];
                            break;
                        }
                }
                // With no mixed values the zone's value is scaled by the selected share: 10 with
                // fractions 0.25 and 0.5 selected becomes 7.5.
                if (!mixed_values) value = static_cast<float>(value * vf);
            }
            out[p] = value;
        }
    }
}

// Polygon mode: the triangles of each material and zone merged along
// shared edges of one category, grouped by vertex count.
void fill_polygons(UMD *u, const SurfaceZoneOrder &rd)
{
    struct Poly {
        std::vector<int> v;
        int zone;
    };
    std::vector<Poly> polys;
    for (const SurfaceZoneOrder::Row &row : rd.rows()) {
        // Started afresh for each row, so a polygon never crosses from one row's zone and material
        // into another's.
        std::vector<int> tris, cats;
        for (int k = 0; k < row.tcount; k++) {
            int corner[3], category;
            rd.triangle(row, k, corner, &category);
            tris.insert(tris.end(), corner, corner + 3);
            cats.push_back(category);
        }
        for (std::vector<int> &p : merge_surface_triangles(tris, cats))
            polys.push_back({std::move(p), row.zone});
    }
    // The groups need polygons of equal size side by side; a stable sort keeps those of one size
    // in row order.
    std::stable_sort(polys.begin(), polys.end(),
                     [](const Poly &a, const Poly &b) { return a.v.size() < b.v.size(); });
    DBfacelist *f = u->mesh->faces;
    std::vector<int> sizes, counts;
    long total = 0;
    for (const Poly &p : polys) {
        // Sizes 3, 3, 4 give the groups 3 and 4 with counts 2 and 1, and a total of 10 entries.
        if (sizes.empty() || sizes.back() != static_cast<int>(p.v.size())) {
            sizes.push_back(static_cast<int>(p.v.size()));
            counts.push_back(0);
        }
        counts.back()++;
        total += static_cast<long>(p.v.size());
    }
    f->nshapes = static_cast<int>(sizes.size());
    f->shapesize = mwd_new_array<int>(sizes.size() + 1);
    f->shapecnt = mwd_new_array<int>(sizes.size() + 1);
    std::copy(sizes.begin(), sizes.end(), f->shapesize);
    std::copy(counts.begin(), counts.end(), f->shapecnt);
    f->nfaces = static_cast<int>(polys.size());
    f->lnodelist = static_cast<int>(total);
    f->nodelist = mwd_new_array<int>(total + 1);
    f->zoneno = mwd_new_array<int>(polys.size() + 1);
    long at = 0;
    for (size_t p = 0; p < polys.size(); p++) {
        for (int v : polys[p].v) f->nodelist[at++] = v;
        // The source zone's own number is kept here, while zone values in triangle mode need the
        // number of the piece.
        f->zoneno[p] = polys[p].zone;
    }
}

template <class Var>
bool float_values(const Var *v)
{
    // The arrays are later read as float without conversion, so other data types are refused here,
    // as is a missing component.
    if (v->datatype != DB_FLOAT || v->nvals < 0 || (v->nvals > 0 && !v->vals)) return false;
    for (int c = 0; c < v->nvals; c++)
        if (!v->vals[c]) return false;
    return true;
}

// A block's surface as a ucd block (none when triangle mode finds no
// triangle); -1 when the surface cannot be made.
template <class Mesh, class Var, class NodesOf>
int surface_block(const Mesh *mesh, int origin, const DBmaterial *mat, Var *const *vars,
                  int nvars, MaterialSurface *s, const int *sel, int nsel, int polygons,
                  NodesOf nodes_of, const int *zone_of, UMD **out)
{
    const SurfaceZoneOrder rd(s);
    bool any = false;
    for (const SurfaceZoneOrder::Row &row : rd.rows()) any = any || row.tcount > 0;
    // *out stays null, as the callers set it, and the block then vanishes from the result. Polygon
    // mode goes on and makes a block even when there is nothing to put in it.
    if (!polygons && !any) return 0;
    UMD *u = new_surface_block(mesh, origin, rd);
    if (polygons) {
        fill_polygons(u, rd);
        *out = u;
        return 0;
    }
    VarSource vs;
    DBucdvar *var = nullptr;
    if (nvars == 1) {
        const Var *src = vars[0];
        vs.var = src;
        vs.nvals = src->nvals;
        vs.vals = reinterpret_cast<float *const *>(src->vals);
        vs.nels = src->nels;
        vs.mixvals = src->mixlen > 0 ? reinterpret_cast<float *const *>(src->mixvals) : nullptr;
        vs.mixlen = src->mixlen;
        vs.use_specmf = src->use_specmf;
        vs.zone_of = zone_of;
        // Quad variables tell node values from zone values by align, ucd variables by centering.
        if constexpr (std::is_same<Var, DBquadvar>::value)
            vs.nodal = src->align[0] == 0.0f;
        else
            vs.nodal = src->centering == DB_NODECENT;
        var = surface_var_header(src);
        u->vars = mwd_new_array<DBucdvar *>(1);
        u->vars[0] = var;
        u->nvars = 1;
    }
    fill_triangles(u, s, rd, vs, mat, sel, nsel, nodes_of, var);
    *out = u;
    return 0;
}

template <class Block>
bool usable(const Block *b)
{
    if (!b || !b->mesh || !b->mat || b->nvars > 1 || b->mesh->datatype != DB_FLOAT) return false;
    if (b->nvars == 1 && (!b->vars || !b->vars[0] || !float_values(b->vars[0]))) return false;
    for (int a = 0; a < 3; a++)
        if (!b->mesh->coords[a]) return false;
    return b->mat->matlist != nullptr && (b->mat->mixlen <= 0 || b->mat->datatype == DB_FLOAT);
}

int quad_surface(const QMD *q, const DBmaterial *seen, const int *sel, int nsel, int polygons,
                 const MirSeams *seams, const MirFrame *frame, UMD **out)
{
    *out = nullptr;
    if (!usable(q) || q->mesh->ndims != 3) return -1;
    const DBquadmesh *m = q->mesh;
    // A material handed in by the caller takes the place of the block's own, for the surface and
    // for the values alike.
    const DBmaterial *mat = seen ? seen : q->mat;
    const int zd[3] = {mat->dims[0], mat->ndims > 1 ? mat->dims[1] : 1,
                       mat->ndims > 2 ? mat->dims[2] : 1};
    if (mat->ndims != 3) return -1;
    SurfaceOwner own;
    own.s = get_material_surface_quad3(
        static_cast<const float *>(m->coords[0]), static_cast<const float *>(m->coords[1]),
        static_cast<const float *>(m->coords[2]), m->dims, zd, m->min_index, m->max_index,
        mat->matlist, mat->mix_mat, mat->mix_next, static_cast<const float *>(mat->mix_vf),
        mat->mixlen, sel, nsel, 1, 0, m->coordtype == DB_NONCOLLINEAR, MirSubdiv, seams, frame);
    if (!own.s) return -1;
    const long nx = m->dims[0], ny = m->dims[1];
    // The bits of c step along x, y and z, with x running fastest. On 3 by 3 by 3 nodes, zone 5 of
    // 2 by 2 by 2 is i 1, j 0, k 1, and its corner 7 is node 2 + 3 * (1 + 3 * 2) = 23.
    auto nodes_of = [&](int z, int c) -> long {
        const int i = z % zd[0], j = (z / zd[0]) % zd[1], k = z / (zd[0] * zd[1]);
        return (i + (c & 1)) + nx * ((j + ((c >> 1) & 1)) + ny * (k + ((c >> 2) & 1)));
    };
    return surface_block(m, m->origin, mat, q->vars, q->nvars, own.s, sel, nsel, polygons,
                         nodes_of, nullptr, out);
}

// No mixed zones: the outer faces of the selected materials' real zones
// (v: the block's zones as the material interfaces take them).  The block
// keeps the nodes and zones of those faces alone, so that its variable
// holds the values they show and no other.
int clean_surface(const UMD *src, const MirGhosts::Ucd &v, const int *sel, int nsel, UMD **out)
{
    const DBucdmesh *m = src->mesh;
    const DBfacelist *fl = v.faces;
    const DBzonelist *zl = v.zones;
    const DBmaterial *mat = v.mat;
    const long nzones = mwd_product(mat->dims, mat->ndims);
    // Faces of zones outside min_index to max_index are left out; without a zone list every zone
    // counts as real.
    auto real = [&](int zone) { return !zl || (zone >= zl->min_index && zone <= zl->max_index); };
    DBfacelist *f = mwd_checked(DBAllocFacelist());
    f->ndims = 3;
    f->origin = fl->origin;
    f->nshapes = fl->nshapes;
    f->shapesize = mwd_dup_array(fl->shapesize, fl->nshapes);
    // Counted up from zero as faces are kept, so the new array has to start out zeroed.
    f->shapecnt = mwd_new_array<int>(fl->nshapes + 1);
    f->lnodelist = fl->lnodelist;
    f->nodelist = mwd_new_array<int>(fl->lnodelist + 1);
    f->zoneno = mwd_new_array<int>(fl->nfaces + 1);
    // The source's node and zone of each one kept, and the place each
    // source node and zone takes among them.
    std::vector<int> nodes, zones, node_at(m->nnodes > 0 ? m->nnodes : 0, -1), zone_at(nzones, -1);
    long in = 0, outpos = 0;
    int face = 0, kept = 0;
    for (int g = 0; g < fl->nshapes; g++) {
        const int size = fl->shapesize[g], cnt = fl->shapecnt[g];
        // With the selection outside and the faces inside, each group lists its faces in the order
        // of the selection: 3, 1 puts those of material 3 first.
        for (int k = 0; k < nsel; k++) {
            if (sel[k] == 0) continue;
            for (int q = 0; q < cnt; q++) {
                const int zone = fl->zoneno[face + q];
                if (zone < 0 || zone >= nzones || mat->matlist[zone] != sel[k] || !real(zone)) continue;
                for (int c = 0; c < size; c++) {
                    const int node = fl->nodelist[in + static_cast<long>(q) * size + c];
                    // A node gets the next free number the first time it is met: source nodes 7,
                    // 3, 7 become 0, 1, 0.
                    if (node_at[node] < 0) {
                        node_at[node] = static_cast<int>(nodes.size());
                        nodes.push_back(node);
                    }
                    f->nodelist[outpos++] = node_at[node];
                }
                if (zone_at[zone] < 0) {
                    zone_at[zone] = static_cast<int>(zones.size());
                    zones.push_back(zone);
                }
                f->zoneno[kept++] = zone_at[zone];
                f->shapecnt[g]++;
            }
        }
        // Moved past all the group's faces, kept or not, since face and in follow the source
        // lists.
        face += cnt;
        in += static_cast<long>(cnt) * size;
    }
    f->nfaces = kept;
    UMD *u = UMD_New();
    DBucdmesh *nm = surface_mesh_header(m);
    const long nn = static_cast<long>(nodes.size());
    for (int a = 0; a < 3; a++) {
        const float *c = static_cast<const float *>(m->coords[a]);
        float *nc = mwd_new_array<float>(nn > 0 ? nn : 1);
        for (long n = 0; n < nn; n++) nc[n] = c[nodes[n]];
        nm->coords[a] = nc;
        // Taken from the whole source mesh, so the kept nodes may fill only part of this box.
        nm->min_extents[a] = m->min_extents[a];
        nm->max_extents[a] = m->max_extents[a];
    }
    nm->nnodes = static_cast<int>(nn);
    nm->origin = fl->origin;
    nm->faces = f;
    u->mesh = nm;
    if (src->nvars == 1) {
        const DBucdvar *var = src->vars[0];
        DBucdvar *nv = surface_var_header(var);
        const bool nodal = var->centering == DB_NODECENT;
        // Both list source numbers in their new order, so value e belongs to new node or zone e,
        // as the face list now names them.
        const std::vector<int> &from = nodal ? nodes : zones;
        nv->nels = static_cast<int>(from.size());
        nv->centering = var->centering;
        nv->vals = mwd_new_array<void *>(var->nvals > 0 ? var->nvals : 1);
        for (int c = 0; c < var->nvals; c++) {
            const float *x = static_cast<const float *>(var->vals[c]);
            float *nx = mwd_new_array<float>(from.empty() ? 1 : from.size());
            // An element beyond the values shows as the first table colour.
            for (size_t e = 0; e < from.size(); e++) {
                const long at = !nodal && v.zone_of ? v.zone_of[from[e]] : from[e];
                nx[e] = at < var->nels ? x[at] : std::nanf("");
            }
            nv->vals[c] = nx;
        }
        u->vars = mwd_new_array<DBucdvar *>(1);
        u->vars[0] = nv;
        u->nvars = 1;
    }
    *out = u;
    return 0;
}

// The face list is usable: counts fit, zone numbers present.
bool facelist_ok(const DBfacelist *f, int nnodes)
{
    return f && f->nshapes > 0 && f->zoneno && ucd_facelist_fits(f, nnodes);
}

// The block's zones (v: as the material interfaces take them) can be
// used; then whether they are cut (some zone is mixed, or the mesh has
// no face list).
bool ucd_usable(const UMD *b, const MirGhosts::Ucd &v)
{
    // b is tested before its mesh is read, and v.zones before its nzones. The last test makes sure
    // that the material's dimensions cover each zone.
    return usable(b) && ucd_zonelist_fits(b->mesh->zones, b->mesh->nnodes) &&
           ucd_zonelist_fits(v.zones, b->mesh->nnodes) && mwd_product(v.mat->dims, v.mat->ndims) >= v.zones->nzones;
}
bool ucd_cut(const UMD *b, const MirGhosts::Ucd &v)
{
    // Reads v.mat and the mesh without a test of its own, so ucd_usable must have passed first.
    return !(v.mat->mixlen <= 0 && facelist_ok(v.faces, b->mesh->nnodes));
}

// The surface of a block whose zones are cut, started; null after a
// message.
MirUcd3Job *ucd_job(const UMD *b, const MirGhosts::Ucd &v, const int *sel, int nsel, const MirSeams *seams,
                    const MirFrame *frame)
{
    const DBucdmesh *m = b->mesh;
    const DBzonelist *zl = v.zones;
    const DBmaterial *mat = v.mat;
    // Only starts the work: the correcting passes are still to be run on the job before
    // mir_ucd3_finish makes the surface.
    return mir_ucd3_start(static_cast<const float *>(m->coords[0]), static_cast<const float *>(m->coords[1]),
                          static_cast<const float *>(m->coords[2]), m->nnodes, zl->nzones, zl->min_index,
                          zl->max_index, zl->lnodelist, zl->nshapes, zl->nodelist, zl->shapecnt, zl->shapesize,
                          zl->shapetype, mat->matlist, mat->mix_mat, mat->mix_next,
                          static_cast<const float *>(mat->mix_vf), mat->mixlen, sel, nsel, 1, MirIterations,
                          MirSubdiv, seams, frame);
}

// v: the block's zones as the material interfaces take them.  job: the
// block's surface with its correcting passes run (taken over), or none.
int ucd_surface(const UMD *b, const MirGhosts::Ucd &v, const int *sel, int nsel, int polygons,
                const MirSeams *seams, const MirFrame *frame, MirUcd3Job *job, UMD **out)
{
    *out = nullptr;
    // The job belongs to this function from the start, so each return ahead of mir_ucd3_finish has
    // to drop it.
    if (!ucd_usable(b, v)) {
        if (job) mir_ucd3_drop(job);
        return -1;
    }
    const DBucdmesh *m = b->mesh;
    const DBzonelist *zl = v.zones;
    const DBmaterial *mat = v.mat;
    if (!ucd_cut(b, v)) {
        if (job) mir_ucd3_drop(job);
        return clean_surface(b, v, sel, nsel, out);
    }
    // No shared run took this block in, so it is corrected alone, with no links to others.
    if (!job) {
        job = ucd_job(b, v, sel, nsel, seams, frame);
        if (!job) return -1;
        const MirPassBlock alone = mir_ucd3_passes(job);
        run_correcting_passes(&alone, 1, nullptr, 0, MirIterations);
    }
    SurfaceOwner own;
    own.s = mir_ucd3_finish(job);
    if (!own.s) return -1;
    // First node-list entry of every zone.
    std::vector<long> start(zl->nzones, -1);
    std::vector<int> size(zl->nzones, 0);
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);)
        for (int k = 0; !g.polyhedral && k < g.count && g.first_zone + k < zl->nzones; k++) {
            // Zone first_zone + k begins k * size entries into its group: with a start of 40 and a
            // size of 8, k 2 begins at 56. Polyhedral zones keep -1 and so give no nodes to weigh.
            start[g.first_zone + k] = g.start + static_cast<long>(k) * g.size;
            size[g.first_zone + k] = g.size;
        }
    auto nodes_of = [&](int z, int c) -> long {
        // A zone of fewer than eight nodes answers -1 for the rest, which fill_triangles skips: a
        // size of 4 does so for c 4 to 7.
        if (z < 0 || z >= zl->nzones || start[z] < 0 || c >= size[z]) return -1;
        return zl->nodelist[start[z] + c];
    };
    const int origin = m->faces ? m->faces->origin : zl->origin;
    return surface_block(m, origin, mat, b->vars, b->nvars, own.s, sel, nsel, polygons, nodes_of,
                         v.zone_of, out);
}

}  // namespace

// Builds the new blocks aside and swaps them in only when every block has succeeded, so a return
// of -1 leaves mwd's own blocks in place.
int MWD_Matsel3D(MWD *mwd, const int *mats, int count, int polygons)
{
    if (!mwd) return -1;
    std::vector<UMD *> made;
    auto fail = [&] {
        for (UMD *u : made) UMD_Free(u);
        return -1;
    };
    const MirSeams seams(mwd);
    const MirGhosts ghosts(mwd);
    const MirFrame frame = mir_data_frame(mwd);
    // Where ghost zones stand for real zones, the correcting passes of
    // the ucd blocks whose zones are cut run together.
    std::vector<MirUcd3Job *> jobs(static_cast<size_t>(mwd->numesh), nullptr);
    // Drops the jobs still held on an early return or an exception. It refers to the vector
    // itself, so entries set to null later are passed over.
    struct Jobs {
        std::vector<MirUcd3Job *> &j;
        ~Jobs()
        {
            for (MirUcd3Job *job : j)
                if (job) mir_ucd3_drop(job);
        }
    } held{jobs};
    // Without passes or links the jobs stay null, and ucd_surface starts and corrects each block
    // by itself.
    if (MirIterations > 0 && !ghosts.links().empty()) {
        std::vector<MirPassBlock> blocks;
        for (int b = 0; b < mwd->numesh; b++) {
            const MirGhosts::Ucd v = ghosts.ucd(b);
            if (ucd_usable(mwd->umd[b], v) && ucd_cut(mwd->umd[b], v)) {
                jobs[b] = ucd_job(mwd->umd[b], v, mats, count, &seams, &frame);
                if (!jobs[b]) return fail();
            }
            // Blocks without a job still get an entry, because the links name blocks by number and
            // blocks[b] has to be block b.
            blocks.push_back(jobs[b] ? mir_ucd3_passes(jobs[b]) : MirPassBlock{nullptr, nullptr, nullptr});
        }
        std::vector<MirPassLink> links;
        // Links with a quad block at either end are left out, as this run holds ucd blocks alone.
        for (const MirGhosts::Link &l : ghosts.links())
            if (!l.quad && !l.source_quad) links.push_back({l.block, l.zone, l.source_block, l.source_zone});
        run_correcting_passes(blocks.data(), static_cast<int>(blocks.size()), links.data(), links.size(),
                              MirIterations);
    }
    for (int b = 0; b < mwd->nqmesh; b++) {
        UMD *u = nullptr;
        if (quad_surface(mwd->qmd[b], ghosts.quad_material(b), mats, count, polygons, &seams, &frame, &u) != 0)
            return fail();
        if (u) made.push_back(u);
    }
    for (int b = 0; b < mwd->numesh; b++) {
        UMD *u = nullptr;
        MirUcd3Job *job = jobs[b];
        // Cleared before the call, because ucd_surface takes the job over and held would otherwise
        // drop it a second time.
        jobs[b] = nullptr;
        if (ucd_surface(mwd->umd[b], ghosts.ucd(b), mats, count, polygons, &seams, &frame, job, &u) != 0)
            return fail();
        if (u) made.push_back(u);
    }
    // The old blocks are freed only now, since the loops above still read them.
    for (int b = 0; b < mwd->nqmesh; b++) QMD_Free(mwd->qmd[b]);
    for (int b = 0; b < mwd->numesh; b++) UMD_Free(mwd->umd[b]);
    std::free(mwd->qmd);
    std::free(mwd->umd);
    mwd->qmd = nullptr;
    mwd->nqmesh = 0;
    mwd->numesh = static_cast<int>(made.size());
    mwd->umd = mwd->numesh ? mwd_new_array<UMD *>(made.size()) : nullptr;
    for (size_t k = 0; k < made.size(); k++) mwd->umd[k] = made[k];
    return 0;
}

int MWD_MatselNew(MWD *mwd, const int *mats, int count, int polygons)
{
    // The selection changes the data in place: data kept between plots
    // is copied first.
    MWD_Unshare(mwd);
    if (!mwd)
        return -1;
    // Only data of three dimensions gets a surface; the rest goes to MWD_Matsel.
    if (mwd->ndims == 3)
        return MWD_Matsel3D(mwd, mats, count, polygons);
    return MWD_Matsel(mwd, mats, count, polygons);
}
