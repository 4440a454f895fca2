// The cut of structured blocks, rectilinear and curvilinear: the cut
// edges numbered layer by layer as they are found, the zones' polygons
// from the hexahedron's cut cases, and the faces on the sides of the
// block's real range that lie in the plane.
#include "engine/operators/slice_internal.h"

#include <algorithm>
#include <unordered_map>

#include "engine/data/zone_shapes.h"
#include "engine/operators/slice_cases.h"

using namespace slice_internal;

namespace slice_internal {

// The positions of the ends of a cut edge of a curvilinear block (a
// rectilinear block's cut places its points as it finds them).
void structured_ends(const void *ctx, int a, int b, double *pa, double *pb)
{
    const Structured *s = static_cast<const Structured *>(ctx);
    for (int c = 0; c < 3; c++) {
        pa[c] = s->x[c][a];
        pb[c] = s->x[c][b];
    }
}

}  // namespace slice_internal

namespace {

void add_polygon(Cut &cut, const int *pts, int n, int zone, int max_size);

// Splits a polygon of more vertices than the groups hold into a quad and
// the rest (a plane cut of a rectilinear zone is at most a hexagon, but
// rounding in the sign test can give any case).
void split_polygon(Cut &cut, const int *pts, int n, int zone, int max_size)
{
    int quad[4] = {pts[0], pts[1], pts[2], pts[3]};
    add_polygon(cut, quad, 4, zone, max_size);
    int rest[kMaxPoly];
    rest[0] = pts[0];
    for (int v = 3; v < n; v++)
        rest[v - 2] = pts[v];
    add_polygon(cut, rest, n - 2, zone, max_size);
}

inline void add_polygon(Cut &cut, const int *pts, int n, int zone, int max_size)
{
    if (n > max_size) {
        split_polygon(cut, pts, n, zone, max_size);
        return;
    }
    std::vector<int> &g = cut.verts[n - 3];
    for (int v = 0; v < n; v++)
        g.push_back(pts[v]);
    cut.zones[n - 3].push_back(zone);
}

// The i range [from, to] outside of which the rows keep one sign each and
// all agree: node positions for edges between two rows, cell positions
// (cell i between nodes i and i + 1) for the rows of a cell.
template <int n>
inline void changing_span(const RowSign *const *rows, bool cells, int lo, int hi, int &from, int &to)
{
    bool same_lo = true, same_hi = true;
    int a = hi + 1, b = lo - 1;
    for (int r = 0; r < n; r++) {
        same_lo = same_lo && rows[r]->s_lo == rows[0]->s_lo;
        same_hi = same_hi && rows[r]->s_hi == rows[0]->s_hi;
        a = std::min(a, rows[r]->a);
        b = std::max(b, rows[r]->b);
    }
    const int last = cells ? hi - 1 : hi;
    from = same_lo ? a : lo;
    to = same_hi ? b - (cells ? 1 : 0) : last;
    from = std::max(from, lo);
    to = std::min(to, last);
}

// Calls face(f) for every face on the sides of a structured block's real
// range that lies in the plane, of a real zone whose other corners lie on
// the positive side (positive) or the negative side.  A side with a ghost
// layer beyond it is a side like any other: ghost zones never hide a real
// face (the block a ghost zone stands for gives what lies against it, and
// the seams between blocks give each face once).  sides: bit 2 a + end
// for the side at the low (end 0) or high end of axis a that may hold
// nodes on the plane.
template <typename F>
void structured_plane_faces(const Structured &s, const PlaneField &field, const int *lo, const int *hi,
                            bool positive, F face, unsigned sides = 63)
{
    for (int a = 0; a < 3; a++)
        if (hi[a] <= lo[a])
            return;
    // Per node of a side: -1, 0, 1 below, on, above the plane; 2 for a
    // node of no value.
    auto state = [&](const int *ijk) -> signed char {
        const double f = field.value(ijk[0], ijk[1], ijk[2]);
        return f == 0 ? 0 : f > 0 ? 1 : f < 0 ? -1 : 2;
    };
    const signed char beyond = positive ? 1 : -1;
    std::vector<signed char> side, inner;
    for (int a = 0; a < 3; a++) {
        const int u = (a + 1) % 3, v = (a + 2) % 3;
        const int nu = hi[u] - lo[u] + 1, nv = hi[v] - lo[v] + 1;
        if (!field.may_hold_side(a))
            continue;
        for (int end = 0; end < 2; end++) {
            if (!((sides >> (2 * a + end)) & 1))
                continue;
            const int layer[2] = {end ? hi[a] : lo[a], end ? hi[a] - 1 : lo[a] + 1};
            auto node = [&](int l, int iu, int iv, int *ijk) {
                ijk[a] = layer[l];
                ijk[u] = lo[u] + iu;
                ijk[v] = lo[v] + iv;
            };
            side.assign(static_cast<std::size_t>(nu) * nv, 2);
            bool any = false;
            for (int iv = 0; iv < nv; iv++)
                for (int iu = 0; iu < nu; iu++) {
                    int ijk[3];
                    node(0, iu, iv, ijk);
                    side[iu + static_cast<std::size_t>(nu) * iv] = state(ijk);
                    any = any || side[iu + static_cast<std::size_t>(nu) * iv] == 0;
                }
            if (!any)
                continue;
            inner.assign(static_cast<std::size_t>(nu) * nv, 2);
            for (int iv = 0; iv < nv; iv++)
                for (int iu = 0; iu < nu; iu++) {
                    int ijk[3];
                    node(1, iu, iv, ijk);
                    inner[iu + static_cast<std::size_t>(nu) * iv] = state(ijk);
                }
            const int corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int zv = 0; zv + 1 < nv; zv++)
                for (int zu = 0; zu + 1 < nu; zu++) {
                    bool on = true, away = false, across = false;
                    for (const auto &c : corner) {
                        const std::size_t at = zu + c[0] + static_cast<std::size_t>(nu) * (zv + c[1]);
                        on = on && side[at] == 0;
                        away = away || inner[at] == beyond;
                        across = across || (inner[at] != 0 && inner[at] != beyond);
                    }
                    if (!on || !away || across)
                        continue;
                    PlaneFace f;
                    f.n = 4;
                    f.ghost = false;
                    for (int q = 0; q < 4; q++) {
                        int ijk[3];
                        node(0, zu + corner[q][0], zv + corner[q][1], ijk);
                        f.node[q] = static_cast<int>(ijk[0] + static_cast<long>(s.nx) * (ijk[1] + static_cast<long>(s.ny) * ijk[2]));
                        structured_node(s, ijk[0], ijk[1], ijk[2], f.at[q]);
                    }
                    int z[3];
                    z[a] = end ? hi[a] - 1 : lo[a];
                    z[u] = lo[u] + zu;
                    z[v] = lo[v] + zv;
                    f.zone = z[0] + z[1] * (s.nx - 1) + z[2] * (s.nx - 1) * (s.ny - 1);
                    face(f);
                }
        }
    }
}

}  // namespace

namespace slice_internal {

// The cut of the zones lo..hi of a structured block into cut (made ready
// for its groups).  Only two node layers of signs are held at a time, and
// rows of one sign cost no more than their ends.
void structured_cut(const Structured &s, const int *lo, const int *hi, const double *plane, SeamFaces *seams,
                    Cut &cut)
{
    const int nx = s.nx, ny = s.ny, max_size = cut.ngroups + 2;
    const long layer = static_cast<long>(nx) * ny;
    double box_lo[3], box_hi[3];
    structured_box(s, box_lo, box_hi);
    cut.tol = on_plane_tolerance(plane, box_lo, box_hi);
    const double tol = cut.tol;
    const PlaneField field(s, plane, tol);
    LayerSigns signs[2];
    for (LayerSigns &l : signs) {
        l.sign.reset(new unsigned char[layer]);
        l.rows.resize(ny);
        l.nx = nx;
    }
    // Point numbers of the cut edges along x and y of two layers and along
    // z between them; an entry is read only for an edge cut in its layer.
    // The tables keep their room for the next cut.
    std::vector<int> &tables = cut_keep().tables;
    if (tables.capacity() > CUT_KEPT_BYTES / sizeof(int))
        std::vector<int>().swap(tables);
    tables.assign(5 * layer, -1);
    int *xe[2] = {tables.data(), tables.data() + layer}, *ye[2] = {tables.data() + 2 * layer, tables.data() + 3 * layer};
    int *ze = tables.data() + 4 * layer;
    // The point on the edge from node (i, j, k) one node on along axis; a
    // rectilinear block places it at once, from its axes.
    const long step[3] = {1, nx, layer};
    auto point = [&](int i, int j, int k, int axis) {
        const long a = k * layer + static_cast<long>(j) * nx + i;
        cut.A.push_back(static_cast<int>(a));
        cut.B.push_back(static_cast<int>(a + step[axis]));
        if (s.rect) {
            const int at[3] = {i, j, k};
            double pa[3], pb[3];
            for (int c = 0; c < 3; c++)
                pa[c] = pb[c] = s.x[c][at[c]];
            pb[axis] = s.x[axis][at[axis] + 1];
            cut.at.push_back(place_on_edge(pa, pb, plane, tol));
        }
        return static_cast<int>(cut.A.size()) - 1;
    };
    // The sides of the real range that have nodes on the plane.
    unsigned sides_on = 0;
    auto layer_edges = [&](int k, int slot) {
        const LayerSigns &L = signs[slot];
        field.layer(k, lo, hi, signs[slot]);
        for (int j = lo[1]; j <= hi[1]; j++) {
            const unsigned on = L.rows[j].on;
            sides_on |= (on & ROW_ON_FIRST ? 1u : 0u) | (on & ROW_ON_LAST ? 2u : 0u);
            if (on & ROW_ON_ANY)
                sides_on |= (j == lo[1] ? 4u : 0u) | (j == hi[1] ? 8u : 0u) | (k == lo[2] ? 16u : 0u) |
                            (k == hi[2] ? 32u : 0u);
        }
        for (int j = lo[1]; j <= hi[1]; j++) {
            const RowSign *row = &L.rows[j];
            int from, to;
            changing_span<1>(&row, true, lo[0], hi[0], from, to);
            for (int i = from; i <= to; i++)
                if (L.at(j, i) != L.at(j, i + 1))
                    xe[slot][j * nx + i] = point(i, j, k, 0);
        }
        for (int j = lo[1]; j < hi[1]; j++) {
            const RowSign *rows[2] = {&L.rows[j], &L.rows[j + 1]};
            int from, to;
            changing_span<2>(rows, false, lo[0], hi[0], from, to);
            for (int i = from; i <= to; i++)
                if (L.at(j, i) != L.at(j + 1, i))
                    ye[slot][j * nx + i] = point(i, j, k, 1);
        }
    };
    // A zone whose positive corners all lie on the plane touches it: its
    // case gives the face it holds there, and nothing of worth when they
    // hold no whole face (only an edge or a node, a polygon of no area).
    const kvx_shapes::ZoneShape &hex = kvx_shapes::ZONE_HEX;
    auto touches_only = [&](int code, int i, int j, int k) {
        for (int c = 0; c < 8; c++)
            if ((code >> c) & 1) {
                const double f = field.value(i + (hex.corner[c][0] > 0), j + (hex.corner[c][1] > 0),
                                             k + (hex.corner[c][2] > 0));
                if (f != 0)
                    return false;
            }
        return !holds_face(hex, static_cast<unsigned>(code));
    };
    const SliceCase *cases = SliceHexCases();
    int cur = 0;
    layer_edges(lo[2], cur);
    for (int k = lo[2]; k < hi[2]; k++) {
        const int next = 1 - cur;
        layer_edges(k + 1, next);
        const LayerSigns &L0 = signs[cur], &L1 = signs[next];
        for (int j = lo[1]; j <= hi[1]; j++) {
            const RowSign *rows[2] = {&L0.rows[j], &L1.rows[j]};
            int from, to;
            changing_span<2>(rows, false, lo[0], hi[0], from, to);
            for (int i = from; i <= to; i++)
                if (L0.at(j, i) != L1.at(j, i))
                    ze[j * nx + i] = point(i, j, k, 2);
        }
        for (int j = lo[1]; j < hi[1]; j++) {
            const RowSign *rows[4] = {&L0.rows[j], &L0.rows[j + 1], &L1.rows[j], &L1.rows[j + 1]};
            int from, to;
            changing_span<4>(rows, true, lo[0], hi[0], from, to);
            for (int i = from; i <= to; i++) {
                const int code = L0.at(j, i) | L0.at(j, i + 1) << 1 | L0.at(j + 1, i + 1) << 2 |
                                 L0.at(j + 1, i) << 3 | L1.at(j, i) << 4 | L1.at(j, i + 1) << 5 |
                                 L1.at(j + 1, i + 1) << 6 | L1.at(j + 1, i) << 7;
                const SliceCase &sc = cases[code];
                if (sc.npolys == 0 || touches_only(code, i, j, k))
                    continue;
                const int at = j * nx + i;
                const int edge_point[13] = {-1,
                                            xe[cur][at], ye[cur][at + 1], xe[cur][at + nx], ye[cur][at],
                                            xe[next][at], ye[next][at + 1], xe[next][at + nx], ye[next][at],
                                            ze[at], ze[at + 1], ze[at + nx], ze[at + nx + 1]};
                const int zone = i + j * (nx - 1) + k * (nx - 1) * (ny - 1);
                for (int p = 0; p < sc.npolys; p++) {
                    int pts[SLICE_MAX_VERTS];
                    for (int v = 0; v < sc.nverts[p]; v++)
                        pts[v] = edge_point[sc.edges[p][v]];
                    add_polygon(cut, pts, sc.nverts[p], zone, max_size);
                }
            }
        }
        cur = next;
    }
    // Faces on the sides of the block's real range that lie in the plane,
    // of zones on its positive side; a node-point (both ends the node) at
    // each corner.
    std::vector<PlaneFace> faces;
    structured_plane_faces(s, field, lo, hi, true, [&](const PlaneFace &f) { faces.push_back(f); }, sides_on);
    if (faces.empty())
        return;
    std::set<FaceKey> keys, own;
    for (const PlaneFace &f : faces)
        keys.insert(face_key(f.at, f.n));
    structured_plane_faces(s, field, lo, hi, false, [&](const PlaneFace &f) {
        const FaceKey key = face_key(f.at, f.n);
        if (keys.count(key))
            own.insert(key);
    });
    std::unordered_map<int, int> node_points;
    give_plane_faces(faces, own, seams, [&](PlaneFace &f) {
        orient_face(f, plane);
        int pts[4];
        for (int v = 0; v < f.n; v++) {
            auto known = node_points.find(f.node[v]);
            if (known != node_points.end()) {
                pts[v] = known->second;
                continue;
            }
            cut.A.push_back(f.node[v]);
            cut.B.push_back(f.node[v]);
            if (s.rect)
                cut.at.push_back(place_on_edge(f.at[v], f.at[v], plane, tol));
            pts[v] = node_points[f.node[v]] = static_cast<int>(cut.A.size()) - 1;
        }
        add_polygon(cut, pts, f.n, f.zone, max_size);
    });
}

// The faces in the plane, among keys, of zones of a block on the plane's
// negative side (found); of zones on either side (both).
void negative_faces_of(const QMD *q, const SliceMap &map, const std::set<FaceKey> &keys, std::set<FaceKey> *found,
                       bool both)
{
    const DBquadmesh *m = q->mesh;
    const Structured s{m->dims[0], m->dims[1], m->dims[2],
                       {static_cast<const float *>(m->coords[0]), static_cast<const float *>(m->coords[1]),
                        static_cast<const float *>(m->coords[2])},
                       m->coordtype == DB_COLLINEAR};
    if (m->ndims != 3 || !s.x[0] || !s.x[1] || !s.x[2])
        return;
    double lo[3], hi[3];
    structured_box(s, lo, hi);
    const PlaneField field(s, map.plane, on_plane_tolerance(map.plane, lo, hi));
    auto note = [&](const PlaneFace &f) {
        const FaceKey key = face_key(f.at, f.n);
        if (keys.count(key))
            found->insert(key);
    };
    structured_plane_faces(s, field, m->min_index, m->max_index, false, note);
    if (both)
        structured_plane_faces(s, field, m->min_index, m->max_index, true, note);
}

}  // namespace slice_internal
