// The block slicers against a plain cut written here: every zone's corner
// signs from the plane equation at every node, its polygons from the case
// tables, one point per cut edge.  On a table of blocks and planes (axes
// ascending, descending and out of order, ghost layers, curvilinear and
// mixed ucd zones, planes through nodes and planes missing the block) the
// slice must give the same polygons in the same order, from the same
// zones, with bit-equal points, and share exactly the points the edges
// share.  Zones that only touch the plane with an edge or a node give no
// polygon.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/zone_shapes.h"
#include "engine/operators/slice.h"
#include "engine/operators/slice_cases.h"
#include "tests/data/data_fixtures.h"

namespace {

using Edge = std::pair<int, int>;  // node ends, in the order the point is interpolated

struct RefPoly {
    int zone;
    std::vector<Edge> edges;
};

struct RefCut {
    std::vector<std::vector<RefPoly>> groups;  // by the slice's shape groups
};

struct Nodes {
    std::vector<std::array<double, 3>> at;
};

// A node nearer the plane than 2^-20 of its block's size lies on it: its
// value is nought (and its sign positive).
double on_plane(const Nodes &nodes, const float *plane)
{
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}, diag = 0, n = 0;
    for (const auto &p : nodes.at)
        for (int c = 0; c < 3; c++)
            lo[c] = std::min(lo[c], p[c]), hi[c] = std::max(hi[c], p[c]);
    for (int c = 0; c < 3; c++)
        diag += (hi[c] - lo[c]) * (hi[c] - lo[c]), n += double(plane[c]) * plane[c];
    return std::ldexp(std::sqrt(n) * std::sqrt(diag), -20);
}

double plane_value(const float *plane, const std::array<double, 3> &p, double tol)
{
    const double f = plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
    return std::fabs(f) <= tol ? 0.0 : f;
}

// The point where the plane crosses edge e, as the slicers place it.
std::array<float, 3> crossing(const Nodes &nodes, const float *plane, double tol, const Edge &e)
{
    const auto &a = nodes.at[e.first], &b = nodes.at[e.second];
    const double fa = plane_value(plane, a, tol), fb = plane_value(plane, b, tol);
    const double t = fb != fa ? -fa / (fb - fa) : 0.0;
    std::array<float, 3> p;
    for (int c = 0; c < 3; c++)
        p[c] = static_cast<float>(a[c] + t * (b[c] - a[c]));
    return p;
}

// A polygon of more vertices than the groups hold becomes a quad and the
// rest, as the structured slicers store it.
void add_split(RefCut &cut, const RefPoly &p, int max_size)
{
    if (static_cast<int>(p.edges.size()) > max_size) {
        add_split(cut, {p.zone, {p.edges.begin(), p.edges.begin() + 4}}, max_size);
        RefPoly rest{p.zone, {p.edges[0]}};
        rest.edges.insert(rest.edges.end(), p.edges.begin() + 3, p.edges.end());
        add_split(cut, rest, max_size);
        return;
    }
    cut.groups[p.edges.size() - 3].push_back(p);
}

// The polygons of one zone of the given shape and corner nodes.  A zone
// whose positive corners all lie on the plane (on) and hold no whole face
// of it touches the plane with an edge or a node: no polygon.
std::vector<RefPoly> cut_zone(SliceShape shape, const int *corner, const std::vector<bool> &sign,
                              const std::vector<bool> &on, int zone)
{
    const SliceShapeInfo &info = slice_shape(shape);
    int code = 0, on_mask = 0;
    for (int c = 0; c < info.ncorners; c++) {
        code |= sign[corner[c]] << c;
        on_mask |= on[corner[c]] << c;
    }
    std::vector<RefPoly> out;
    if (code != 0 && code == on_mask) {
        const kvx_shapes::ZoneShape &sh = *kvx_shapes::ZONE_SHAPES[shape];
        bool face = false;
        for (int f = 0; f < sh.nfaces; f++) {
            bool all = true;
            for (int v = 0; v < sh.face_size[f]; v++)
                all = all && ((on_mask >> sh.faces[f][v]) & 1);
            face = face || all;
        }
        if (!face)
            return out;
    }
    const SliceCase &sc = info.cases[code];
    for (int p = 0; p < sc.npolys; p++) {
        RefPoly poly{zone, {}};
        for (int v = 0; v < sc.nverts[p]; v++) {
            const int e = sc.edges[p][v] - 1;
            poly.edges.push_back({corner[info.edge[e][0]], corner[info.edge[e][1]]});
        }
        out.push_back(poly);
    }
    return out;
}

std::vector<bool> signs(const Nodes &nodes, const float *plane)
{
    const double tol = on_plane(nodes, plane);
    std::vector<bool> s;
    for (const auto &p : nodes.at)
        s.push_back(plane_value(plane, p, tol) >= 0);
    return s;
}

std::vector<bool> ons(const Nodes &nodes, const float *plane)
{
    const double tol = on_plane(nodes, plane);
    std::vector<bool> s;
    for (const auto &p : nodes.at)
        s.push_back(plane_value(plane, p, tol) == 0);
    return s;
}

// Structured: every edge interpolated from its lower node number.
RefCut structured_ref(const Nodes &nodes, const int *dims, const int *lo, const int *hi, const float *plane,
                      int max_size)
{
    const std::vector<bool> sign = signs(nodes, plane), on = ons(nodes, plane);
    RefCut cut;
    cut.groups.resize(max_size - 2);
    const int nx = dims[0], ny = dims[1];
    for (int k = lo[2]; k < hi[2]; k++)
        for (int j = lo[1]; j < hi[1]; j++)
            for (int i = lo[0]; i < hi[0]; i++) {
                const int n = i + nx * (j + ny * k), L = nx * ny;
                const int corner[8] = {n, n + 1, n + 1 + nx, n + nx, n + L, n + 1 + L, n + 1 + nx + L, n + nx + L};
                for (RefPoly p : cut_zone(SLICE_HEX, corner, sign, on, i + j * (nx - 1) + k * (nx - 1) * (ny - 1))) {
                    for (Edge &e : p.edges)
                        if (e.first > e.second)
                            std::swap(e.first, e.second);
                    add_split(cut, p, max_size);
                }
            }
    return cut;
}

// Ucd: ghost polygons first, each edge interpolated in the order its first
// polygon meets it; polygons above seven vertices are dropped.  A face in
// the plane of a zone on the positive side (every other corner beyond
// it) is given after the cut polygons of its group, as a polygon of its
// nodes running counterclockwise seen from the positive side (from its
// first corner), unless a zone on the negative side holds the same face.
RefCut ucd_ref(const Nodes &nodes, const DBzonelist *zl, const float *plane)
{
    const std::vector<bool> sign = signs(nodes, plane), on = ons(nodes, plane);
    RefCut cut;
    cut.groups.resize(10);
    struct Face {
        RefPoly poly;
        bool ghost;
    };
    std::vector<Face> faces;
    std::set<std::vector<int>> against;
    long off = 0;
    for (int g = 0, zone = 0; g < zl->nshapes; g++) {
        const int size = zl->shapesize[g];
        const SliceShape shape = size == 4 ? SLICE_TET : size == 5 ? SLICE_PYRAMID : size == 6 ? SLICE_PRISM : SLICE_HEX;
        const bool ghost = zone < zl->min_index || zone > zl->max_index;
        for (int z = 0; z < zl->shapecnt[g]; z++, zone++, off += size) {
            const int *nd = zl->nodelist + off;
            for (const RefPoly &p : cut_zone(shape, nd, sign, on, zone))
                if (p.edges.size() <= 7)
                    cut.groups[(ghost ? 0 : 5) + p.edges.size() - 3].push_back(p);
            bool positive = true, negative = true, flat = true;
            for (int c = 0; c < size; c++) {
                positive = positive && sign[nd[c]];
                negative = negative && (on[nd[c]] || !sign[nd[c]]);
                flat = flat && on[nd[c]];
            }
            if (flat || !(positive || negative))
                continue;
            const kvx_shapes::ZoneShape &sh = *kvx_shapes::ZONE_SHAPES[shape];
            for (int f = 0; f < sh.nfaces; f++) {
                std::vector<int> corners;
                for (int v = 0; v < sh.face_size[f]; v++)
                    if (on[nd[sh.faces[f][v]]])
                        corners.push_back(nd[sh.faces[f][v]]);
                if (static_cast<int>(corners.size()) != sh.face_size[f])
                    continue;
                if (negative) {
                    std::sort(corners.begin(), corners.end());
                    against.insert(corners);
                    continue;
                }
                double normal[3] = {0, 0, 0};
                const int n = static_cast<int>(corners.size());
                for (int v = 0; v < n; v++) {
                    const auto &a = nodes.at[corners[v]], &b = nodes.at[corners[(v + 1) % n]];
                    normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
                    normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
                    normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
                }
                if (normal[0] * plane[0] + normal[1] * plane[1] + normal[2] * plane[2] < 0)
                    std::reverse(corners.begin() + 1, corners.end());
                RefPoly poly{zone, {}};
                for (int c : corners)
                    poly.edges.push_back({c, c});
                faces.push_back({poly, ghost});
            }
        }
    }
    for (const Face &f : faces) {
        std::vector<int> key;
        for (const Edge &e : f.poly.edges)
            key.push_back(e.first);
        std::sort(key.begin(), key.end());
        if (!against.count(key))
            cut.groups[(f.ghost ? 0 : 5) + f.poly.edges.size() - 3].push_back(f.poly);
    }
    std::map<Edge, Edge> first;
    for (auto &grp : cut.groups)
        for (RefPoly &p : grp)
            for (Edge &e : p.edges)
                e = first.emplace(Edge{std::min(e.first, e.second), std::max(e.first, e.second)}, e).first->second;
    return cut;
}

// The slice holds the reference's polygons, in order, with their points.
void expect_same(const UMD *u, const RefCut &ref, const Nodes &nodes, const float *plane, const std::string &what)
{
    SCOPED_TRACE(what);
    const DBucdmesh *m = u->mesh;
    const DBzonelist *zl = m->zones;
    ASSERT_NE(zl, nullptr);
    ASSERT_EQ(zl->nshapes, static_cast<int>(ref.groups.size()));
    const double tol = on_plane(nodes, plane);
    std::map<Edge, int> node_of;
    std::map<int, Edge> edge_of;
    long off = 0;
    int zone = 0, polys = 0;
    for (int g = 0; g < zl->nshapes; g++) {
        ASSERT_EQ(zl->shapecnt[g], static_cast<int>(ref.groups[g].size())) << "group " << g;
        for (const RefPoly &p : ref.groups[g]) {
            ASSERT_EQ(zl->shapesize[g], static_cast<int>(p.edges.size()));
            EXPECT_EQ(zl->zoneno[zone], p.zone) << "polygon " << zone;
            for (const Edge &e : p.edges) {
                const int n = zl->nodelist[off++];
                const Edge key{std::min(e.first, e.second), std::max(e.first, e.second)};
                // One point per cut edge, and one edge per point.
                EXPECT_EQ(node_of.emplace(key, n).first->second, n);
                EXPECT_EQ(edge_of.emplace(n, key).first->second, key);
                const std::array<float, 3> want = crossing(nodes, plane, tol, e);
                for (int c = 0; c < 3; c++)
                    EXPECT_EQ(static_cast<const float *>(m->coords[c])[n], want[c]) << "polygon " << zone;
            }
            zone++;
            polys++;
        }
    }
    EXPECT_EQ(zl->nzones, polys);
    EXPECT_EQ(m->nnodes, static_cast<int>(node_of.size()));
}

void plane_points(const float *o, const float *n, const float *lo, const float *hi, float *points, float *plane)
{
    const float up[3] = {0, 0, 1};
    ASSERT_EQ(CalcSlicePoints(o, n, up, 3, lo, hi, points), 0);
    CalcSlicePlane(points, points + 3, points + 6, plane);
}

struct StructuredCase {
    const char *what;
    std::vector<float> x, y, z;
    bool curvilinear;
    std::array<int, 3> lo, hi;  // real node range; hi -1: the last node
    std::array<float, 3> origin, normal;
};

std::vector<float> ramp(int n, float step, float start = 0)
{
    std::vector<float> v;
    for (int i = 0; i < n; i++)
        v.push_back(start + step * i + 0.01f * (i % 3));
    return v;
}

const std::vector<StructuredCase> &structured_cases()
{
    static const std::vector<StructuredCase> cases = {
        {"oblique", ramp(30, 0.5f), ramp(20, 0.7f), ramp(25, 0.3f), false, {0, 0, 0}, {-1, -1, -1},
         {6.1f, 5.3f, 3.2f}, {1, 0.6f, 0.3f}},
        {"normal against x", ramp(30, 0.5f), ramp(20, 0.7f), ramp(25, 0.3f), false, {0, 0, 0}, {-1, -1, -1},
         {6.1f, 5.3f, 3.2f}, {-1, 0.2f, -0.9f}},
        {"through nodes", ramp(12, 1), ramp(9, 1), ramp(7, 1), false, {0, 0, 0}, {-1, -1, -1},
         {4, 3, 2}, {0, 0, 1}},
        {"through nodes, oblique", {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5}, false, {0, 0, 0},
         {-1, -1, -1}, {3, 2, 2}, {1, 1, 1}},
        {"along x", ramp(16, 1), ramp(9, 1), ramp(7, 1), false, {0, 0, 0}, {-1, -1, -1}, {4, 3.5f, 2.5f},
         {0, 1, 0}},
        {"across x only", ramp(16, 1), ramp(9, 1), ramp(7, 1), false, {0, 0, 0}, {-1, -1, -1}, {6.5f, 3, 2},
         {1, 0, 0}},
        {"descending x", ramp(21, -0.4f, 8), ramp(13, 0.5f), ramp(11, 0.6f), false, {0, 0, 0}, {-1, -1, -1},
         {4, 3, 3}, {0.8f, -0.5f, 0.4f}},
        {"x out of order", {0, 2, 1, 3, 5, 4, 6, 7, 9, 8}, ramp(13, 0.5f), ramp(11, 0.6f), false, {0, 0, 0},
         {-1, -1, -1}, {4.5f, 3, 3}, {1, 0.3f, 0.2f}},
        {"ghost layers", ramp(18, 0.5f), ramp(15, 0.5f), ramp(14, 0.5f), false, {2, 1, 3}, {15, 12, 11},
         {4, 3.5f, 3.3f}, {0.4f, 1, -0.7f}},
        {"missing the block", ramp(10, 1), ramp(10, 1), ramp(10, 1), false, {0, 0, 0}, {-1, -1, -1},
         {40, 40, 40}, {1, 1, 1}},
        {"curvilinear", ramp(17, 0.5f), ramp(14, 0.6f), ramp(12, 0.4f), true, {0, 0, 0}, {-1, -1, -1},
         {5, 4, 3}, {0.3f, 1, 0.5f}},
        {"curvilinear ghost layers", ramp(17, 0.5f), ramp(14, 0.6f), ramp(12, 0.4f), true, {1, 2, 1},
         {14, 12, 10}, {5, 4, 3}, {1, -0.2f, 0.5f}},
    };
    return cases;
}

// The shear of the curvilinear cases (not affine in the node numbers, so
// that zones are not parallelepipeds).
fx::Point sheared(float x, float y, float z) { return {x + 0.25f * y + 0.02f * z * z, y + 0.1f * z, z - 0.03f * x * y}; }

TEST(SliceKernel, StructuredBlocksCutAsEveryZoneAlone)
{
    for (const StructuredCase &c : structured_cases()) {
        const int dims[3] = {int(c.x.size()), int(c.y.size()), int(c.z.size())};
        DBquadmesh *m = c.curvilinear
                            ? fx::curv_mesh(3, {dims[0], dims[1], dims[2]},
                                            [&](int i, int j, int k) { return sheared(c.x[i], c.y[j], c.z[k]); })
                            : fx::rect_mesh({c.x, c.y, c.z});
        int lo[3], hi[3];
        for (int d = 0; d < 3; d++) {
            lo[d] = m->min_index[d] = c.lo[d];
            hi[d] = m->max_index[d] = c.hi[d] < 0 ? dims[d] - 1 : c.hi[d];
        }
        QMD *q = fx::qmd(m);
        Nodes nodes;
        for (int k = 0; k < dims[2]; k++)
            for (int j = 0; j < dims[1]; j++)
                for (int i = 0; i < dims[0]; i++) {
                    const long n = i + dims[0] * (j + static_cast<long>(dims[1]) * k);
                    if (c.curvilinear)
                        nodes.at.push_back({static_cast<const float *>(m->coords[0])[n],
                                            static_cast<const float *>(m->coords[1])[n],
                                            static_cast<const float *>(m->coords[2])[n]});
                    else
                        nodes.at.push_back({c.x[i], c.y[j], c.z[k]});
                }
        float points[9], plane[4];
        plane_points(c.origin.data(), c.normal.data(), m->min_extents, m->max_extents, points, plane);
        UMD *u = c.curvilinear ? ArbSliceCurv(q, 3, points) : ArbSliceRect(q, 3, points);
        const RefCut ref = structured_ref(nodes, dims, lo, hi, plane, c.curvilinear ? 7 : 6);
        expect_same(u, ref, nodes, plane, c.what);
        if (std::string(c.what) != "missing the block") {
            EXPECT_GT(u->mesh->zones->nzones, 0) << c.what;
        }
        UMD_Free(u);
        QMD_Free(q);
    }
}

// Hexahedra, prisms, pyramids and tetrahedra over a small grid, with ghost
// zones at both ends of the zone list.
UMD *mixed_ucd(Nodes &nodes)
{
    const int N = 7;
    std::vector<fx::Point> pts;
    for (int k = 0; k < N; k++)
        for (int j = 0; j < N; j++)
            for (int i = 0; i < N; i++) {
                pts.push_back(sheared(0.5f * i, 0.5f * j, 0.5f * k));
                nodes.at.push_back({pts.back()[0], pts.back()[1], pts.back()[2]});
            }
    auto id = [&](int i, int j, int k) { return i + N * (j + N * k); };
    std::vector<int> hexes, prisms, pyramids, tets;
    for (int k = 0; k + 1 < N; k++)
        for (int j = 0; j + 1 < N; j++)
            for (int i = 0; i + 1 < N; i++) {
                const int c[8] = {id(i, j, k), id(i + 1, j, k), id(i + 1, j + 1, k), id(i, j + 1, k),
                                  id(i, j, k + 1), id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)};
                switch ((i + 2 * j + k) % 4) {
                case 0: hexes.insert(hexes.end(), c, c + 8); break;
                case 1: prisms.insert(prisms.end(), {c[0], c[1], c[2], c[3], c[4], c[5]}); break;
                case 2: pyramids.insert(pyramids.end(), {c[0], c[1], c[2], c[3], c[6]}); break;
                default: tets.insert(tets.end(), {c[0], c[1], c[3], c[4]}); break;
                }
            }
    DBucdmesh *m = fx::ucd_mesh(3, pts, DB_ZONETYPE_HEX, 8, hexes);
    fx::add_zone_group(m, DB_ZONETYPE_PRISM, 6, prisms);
    fx::add_zone_group(m, DB_ZONETYPE_PYRAMID, 5, pyramids);
    fx::add_zone_group(m, DB_ZONETYPE_TET, 4, tets);
    // The hexahedra are ghosts, and so are the tetrahedra.
    m->zones->min_index = static_cast<int>(hexes.size() / 8);
    m->zones->max_index = m->zones->nzones - static_cast<int>(tets.size() / 4) - 1;
    const int nn = static_cast<int>(pts.size());
    return fx::umd(m, {fx::ucd_var("f", DB_NODECENT, nn, 1, [](int, int n) { return float(n); })});
}

TEST(SliceKernel, UcdBlocksCutAsEveryZoneAlone)
{
    const struct {
        const char *what;
        std::array<float, 3> origin, normal;
    } planes[] = {
        {"oblique", {1.4f, 1.6f, 1.3f}, {1, 0.6f, 0.3f}},
        {"through nodes", {1.5f, 1.5f, 1.5f}, {0, 0, 1}},
        {"steep", {1.2f, 1.7f, 1.9f}, {-0.2f, 1, 0.05f}},
        {"missing the block", {30, 30, 30}, {1, 1, 1}},
    };
    for (const auto &c : planes) {
        Nodes nodes;
        UMD *src = mixed_ucd(nodes);
        float points[9], plane[4];
        plane_points(c.origin.data(), c.normal.data(), src->mesh->min_extents, src->mesh->max_extents, points,
                     plane);
        UMD *u = ArbSliceUcd(src, 3, points);
        expect_same(u, ucd_ref(nodes, src->mesh->zones, plane), nodes, plane, c.what);
        if (std::string(c.what) != "missing the block") {
            EXPECT_GT(u->mesh->zones->min_index, 0) << c.what;  // ghost polygons
            EXPECT_GT(u->mesh->zones->nzones, u->mesh->zones->min_index) << c.what;
        }
        UMD_Free(u);
        UMD_Free(src);
    }
}

// A node number beyond the mesh leaves the block's slice empty.
TEST(SliceKernel, UcdZoneListBeyondTheNodesCutsNothing)
{
    Nodes nodes;
    UMD *src = mixed_ucd(nodes);
    src->mesh->zones->nodelist[src->mesh->zones->lnodelist - 1] = src->mesh->nnodes;
    float points[9], plane[4];
    const float o[3] = {1.4f, 1.6f, 1.3f}, n[3] = {1, 0.6f, 0.3f};
    plane_points(o, n, src->mesh->min_extents, src->mesh->max_extents, points, plane);
    UMD *u = ArbSliceUcd(src, 3, points);
    EXPECT_EQ(u->mesh->zones->nzones, 0);
    EXPECT_EQ(u->mesh->nnodes, 0);
    EXPECT_EQ(u->mesh->zones->min_index, 0);
    UMD_Free(u);
    UMD_Free(src);
}

}  // namespace
