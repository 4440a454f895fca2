// The cut of ucd blocks: one point per polygon vertex from the cut cases
// of each zone's shape, merged by edge; the faces of zones that lie in the
// plane; ghost zones' polygons in groups of their own.
#include "engine/operators/slice_internal.h"

#include <algorithm>

#include "engine/data/zone_shapes.h"
#include "engine/data/zone_walk.h"
#include "engine/operators/slice_cases.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"

using namespace slice_internal;

namespace slice_internal {

void ucd_ends(const void *ctx, int a, int b, double *pa, double *pb)
{
    ucd_pos(ctx, a, pa);
    ucd_pos(ctx, b, pb);
}

}  // namespace slice_internal

namespace {

int shape_of(int type, int size)
{
    switch (type) {
    case DB_ZONETYPE_TET: return size == 4 ? SLICE_TET : -1;
    case DB_ZONETYPE_PYRAMID: return size == 5 ? SLICE_PYRAMID : -1;
    case DB_ZONETYPE_PRISM: return size == 6 ? SLICE_PRISM : -1;
    case DB_ZONETYPE_HEX: return size == 8 ? SLICE_HEX : -1;
    default: return -1;
    }
}

// Point numbers of cut edges, keyed by their two ends in either order: an
// open-addressing table sized once for the vertices to merge.
class EdgePoints {
public:
    explicit EdgePoints(std::size_t nverts)
    {
        std::size_t cap = 16;
        while (cap < 2 * nverts)
            cap *= 2;
        keys_.assign(cap, kEmpty);
        points_.resize(cap);
        mask_ = cap - 1;
    }
    // The point of edge (a, b), or the slot to store one in.
    int *find(int a, int b)
    {
        const std::uint64_t lo = static_cast<std::uint32_t>(a < b ? a : b), hi = static_cast<std::uint32_t>(a < b ? b : a);
        const std::uint64_t key = lo << 32 | hi;
        std::size_t h = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask_;
        while (keys_[h] != kEmpty && keys_[h] != key)
            h = (h + 1) & mask_;
        if (keys_[h] == kEmpty) {
            keys_[h] = key;
            points_[h] = -1;
        }
        return &points_[h];
    }

private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t(0);
    std::vector<std::uint64_t> keys_;
    std::vector<int> points_;
    std::size_t mask_;
};

int popcount(unsigned v)
{
    int n = 0;
    for (; v; v &= v - 1)
        n++;
    return n;
}

// The faces of a zone of a known shape (nd its nodes, code its signs,
// on_mask the corners on the plane) that lie in the plane, when its other
// corners lie on the positive side (positive) or the negative side.
template <typename F>
void zone_plane_faces(const UcdPos &up, int shape, const int *nd, unsigned code, unsigned on_mask, bool positive,
                      F face)
{
    const kvx_shapes::ZoneShape &sh = *kvx_shapes::ZONE_SHAPES[shape];
    const unsigned all = (1u << sh.ncorners) - 1;
    // Positive side: every corner on or beyond, some beyond; negative side:
    // the corners on are the only positive ones, some lie beyond the
    // other way.
    if (popcount(on_mask) < 3 || on_mask == all || (positive ? code != all : code != on_mask))
        return;
    for (int fi = 0; fi < sh.nfaces; fi++) {
        PlaneFace f;
        f.n = sh.face_size[fi];
        bool on = true;
        for (int v = 0; v < f.n && on; v++)
            on = (on_mask >> sh.faces[fi][v]) & 1;
        if (!on)
            continue;
        for (int v = 0; v < f.n; v++) {
            f.node[v] = nd[sh.faces[fi][v]];
            ucd_pos(&up, f.node[v], f.at[v]);
        }
        face(f);
    }
}

// The shape of a zone group (-1: not cut).
int group_shape(const DBzonelist *zl, const ZoneGroup &g)
{
    if (g.polyhedral)
        return -1;
    const int size = g.size;
    return zl->shapetype ? shape_of(g.type, size)
                         : shape_of(size == 4 ? DB_ZONETYPE_TET : size == 5 ? DB_ZONETYPE_PYRAMID
                                    : size == 6 ? DB_ZONETYPE_PRISM : DB_ZONETYPE_HEX, size);
}

// Calls face(f) for every face in the plane of a real zone of the block
// on the negative side of it, and of a ghost zone (f.ghost) when
// ghosts_too.
template <typename F>
void ucd_negative_faces(const DBzonelist *zl, const UcdPos &up, unsigned nnodes, const std::vector<NodeState> &state,
                        bool ghosts_too, F face)
{
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        const int shape = group_shape(zl, g);
        const bool ghost = g.first_zone < zl->min_index || g.first_zone > zl->max_index;
        if (shape < 0 || (ghost && !ghosts_too))
            continue;
        ZoneNodes zones(zl->nodelist, g);
        const int *nd;
        int nn;
        for (int zone = static_cast<int>(g.first_zone); zones.next(&nd, &nn); zone++) {
            unsigned acc = 0;
            bool inside = nn <= 8;
            for (int c = 0; c < nn && inside; c++) {
                inside = static_cast<unsigned>(nd[c]) < nnodes;
                if (inside)
                    acc |= static_cast<unsigned>(state[nd[c]]) << c;
            }
            if (inside)
                zone_plane_faces(up, shape, nd, acc & 0xff, acc >> 8, false, [&](PlaneFace &f) {
                    f.zone = zone;
                    f.ghost = ghost;
                    face(f);
                });
        }
    }
}

}  // namespace

namespace slice_internal {

// Cuts the zones of a ucd block; false when the zone list does not fit the
// node count.  ghosts: polygons cut from ghost zones (first of the ten
// groups).
bool ucd_cut(const DBucdmesh *m, const double *plane, bool with_ghosts, SeamFaces *seams, Cut &cut, int *ghosts)
{
    const DBzonelist *zl = m->zones;
    cut.init(2 * kGroups);
    *ghosts = 0;
    if (!zl || m->nnodes <= 0)
        return true;
    if (zl->nshapes < 0)
        return false;
    for (int g = 0; g < zl->nshapes; g++)
        if (zl->shapecnt[g] < 0 || zl->shapesize[g] < 0) {
            ErrorMsgf("gen_edge_list: bad shape count %d or size %d", zl->shapecnt[g], zl->shapesize[g]);
            return false;
        }
    const unsigned nnodes = static_cast<unsigned>(m->nnodes);
    UcdPos up{{static_cast<const float *>(m->coords[0]), static_cast<const float *>(m->coords[1]),
               static_cast<const float *>(m->coords[2])}};
    double box_lo[3], box_hi[3];
    ucd_box(up, m->nnodes, box_lo, box_hi);
    cut.tol = on_plane_tolerance(plane, box_lo, box_hi);
    std::vector<NodeState> state;
    ucd_node_states(up, m->nnodes, plane, cut.tol, state);
    // Vertices carry their edge ends until the points are merged; a
    // node-point has both ends at its node.
    std::vector<std::vector<int>> va(cut.ngroups), vb(cut.ngroups);
    // Faces in the plane of zones on its positive side.
    std::vector<PlaneFace> faces;
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        const bool ghost = g.first_zone < zl->min_index || g.first_zone > zl->max_index;
        const int shape = group_shape(zl, g);
        const bool sliced = shape >= 0 && (!ghost || with_ghosts);
        const SliceShapeInfo *info = shape >= 0 ? &slice_shape(static_cast<SliceShape>(shape)) : nullptr;
        const unsigned all = info ? (1u << info->ncorners) - 1 : 0;
        ZoneNodes zones(zl->nodelist, g);
        const int *nd;
        int nn;
        for (int zone = static_cast<int>(g.first_zone); zones.next(&nd, &nn); zone++) {
            unsigned acc = 0;
            for (int c = 0; c < nn; c++) {
                if (static_cast<unsigned>(nd[c]) >= nnodes) {
                    ErrorMsgf("gen_edge_list: node %d out of range", nd[c]);
                    *ghosts = 0;
                    return false;
                }
                if (sliced)
                    acc |= static_cast<unsigned>(state[nd[c]]) << c;
            }
            if (!sliced)
                continue;
            const unsigned code = acc & 0xff, on_mask = acc >> 8;
            if (code == all && on_mask)
                zone_plane_faces(up, shape, nd, code, on_mask, true, [&](PlaneFace &f) {
                    f.zone = zone;
                    f.ghost = ghost;
                    faces.push_back(f);
                });
            // Touching the plane with an edge or a node alone (see
            // structured_cut).
            if (code && code == on_mask && !holds_face(*kvx_shapes::ZONE_SHAPES[shape], on_mask))
                continue;
            const SliceCase &sc = info->cases[code];
            for (int p = 0; p < sc.npolys; p++) {
                const int n = sc.nverts[p];
                if (n > kMaxPoly)
                    continue;
                const int grp = (ghost ? 0 : kGroups) + n - 3;
                for (int v = 0; v < n; v++) {
                    const int e = sc.edges[p][v] - 1;
                    va[grp].push_back(nd[info->edge[e][0]]);
                    vb[grp].push_back(nd[info->edge[e][1]]);
                }
                cut.zones[grp].push_back(zone);
                if (ghost)
                    (*ghosts)++;
            }
        }
    }
    if (walk.bad()) {
        ErrorMsg("gen_edge_list: the zone list runs past its node list");
        *ghosts = 0;
        return false;
    }
    // The faces no zone of the block on the negative side lies against
    // (nor another block's), each once, running as the cut's polygons run.
    // A ghost zone hides only a ghost zone's face (whose cut it gives);
    // ghost zones never hide a real face.
    if (!faces.empty()) {
        std::set<FaceKey> keys, own, own_ghost;
        for (const PlaneFace &f : faces)
            keys.insert(face_key(f.at, f.n));
        ucd_negative_faces(zl, up, nnodes, state, with_ghosts, [&](const PlaneFace &f) {
            const FaceKey key = face_key(f.at, f.n);
            if (keys.count(key))
                (f.ghost ? own_ghost : own).insert(key);
        });
        faces.erase(std::remove_if(faces.begin(), faces.end(),
                                   [&](const PlaneFace &f) { return f.ghost && own_ghost.count(face_key(f.at, f.n)); }),
                    faces.end());
        give_plane_faces(faces, own, seams, [&](PlaneFace &f) {
            orient_face(f, plane);
            const int grp = (f.ghost ? 0 : kGroups) + f.n - 3;
            for (int v = 0; v < f.n; v++) {
                va[grp].push_back(f.node[v]);
                vb[grp].push_back(f.node[v]);
            }
            cut.zones[grp].push_back(f.zone);
            if (f.ghost)
                (*ghosts)++;
        });
    }
    // Merge the points of each edge (and of each node), numbered in vertex
    // order.
    std::size_t nverts = 0;
    for (int g = 0; g < cut.ngroups; g++)
        nverts += va[g].size();
    EdgePoints table(nverts);
    for (int g = 0; g < cut.ngroups; g++) {
        cut.verts[g].resize(va[g].size());
        for (std::size_t v = 0; v < va[g].size(); v++) {
            const int a = va[g][v], b = vb[g][v];
            int *known = table.find(a, b);
            if (*known >= 0) {
                cut.verts[g][v] = *known;
                continue;
            }
            cut.A.push_back(a);
            cut.B.push_back(b);
            cut.verts[g][v] = *known = static_cast<int>(cut.A.size()) - 1;
        }
    }
    return true;
}

void negative_faces_of(const UMD *u, const SliceMap &map, const std::set<FaceKey> &keys, std::set<FaceKey> *found)
{
    const DBucdmesh *m = u->mesh;
    if (!m->zones || m->nnodes <= 0)
        return;
    const UcdPos up{{static_cast<const float *>(m->coords[0]), static_cast<const float *>(m->coords[1]),
                     static_cast<const float *>(m->coords[2])}};
    double lo[3], hi[3];
    ucd_box(up, m->nnodes, lo, hi);
    std::vector<NodeState> state;
    ucd_node_states(up, m->nnodes, map.plane, on_plane_tolerance(map.plane, lo, hi), state);
    ucd_negative_faces(m->zones, up, static_cast<unsigned>(m->nnodes), state, false, [&](const PlaneFace &f) {
        const FaceKey key = face_key(f.at, f.n);
        if (keys.count(key))
            found->insert(key);
    });
}

}  // namespace slice_internal
