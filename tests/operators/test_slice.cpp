// Plane slices of rectilinear, curvilinear and ucd blocks: the polygons'
// areas add up to the section of the block's box computed here on its own
// (plane against the box's twelve edges), linear fields are reproduced at
// the cut points, every cut edge gives one point, and flattening puts the
// points in the plane frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/window_db.h"
#include "engine/operators/slice.h"
#include "engine/windows/display.h"
#include "tests/data/data_fixtures.h"

namespace {

using V3 = std::array<double, 3>;

V3 sub(const V3 &a, const V3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 cross(const V3 &a, const V3 &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const V3 &a, const V3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const V3 &a) { return std::sqrt(dot(a, a)); }

// Area of the section of the hexahedron with corners c (structured corner
// order) by the plane n.x = n.o: the convex polygon through the points
// where the plane crosses the edges.
double section_area(const std::array<V3, 8> &c, const V3 &n, const V3 &o)
{
    // Corners 0 to 3 run round the bottom face and 4 to 7 round the top in the same sense, so the
    // first eight edges are the two loops and the last four join them. box_corners() has to keep
    // this order.
    const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {3, 7}, {2, 6}};
    std::vector<V3> pts;
    for (const auto &e : edges) {
        double fa = dot(n, sub(c[e[0]], o)), fb = dot(n, sub(c[e[1]], o));
        // Zero counts as the positive side, so a corner lying on the plane falls on one side only.
        // Past this test the two signs differ, so fa - fb cannot be zero in the division below.
        if ((fa < 0) == (fb < 0))
            continue;
        // With fa = -1 and fb = 3, t = -1 / -4 = 0.25, a quarter of the way from the first corner
        // to the second.
        double t = fa / (fa - fb);
        pts.push_back({c[e[0]][0] + t * (c[e[1]][0] - c[e[0]][0]), c[e[0]][1] + t * (c[e[1]][1] - c[e[0]][1]),
                       c[e[0]][2] + t * (c[e[1]][2] - c[e[0]][2])});
    }
    // The mean of the points lies inside the convex polygon, so the angle about it orders the
    // points along the boundary.
    V3 m = {0, 0, 0};
    for (const V3 &p : pts)
        for (int k = 0; k < 3; k++)
            m[k] += p[k] / pts.size();
    // The first point is read without a test, so callers must pass a plane that really cuts the
    // box.
    V3 u = sub(pts[0], m);
    // u and w are perpendicular and span the plane. w is longer than u by the length of n, which
    // need not be 1; that stretches the angles but leaves their order round the polygon as it was.
    V3 w = cross(n, u);
    std::sort(pts.begin(), pts.end(), [&](const V3 &a, const V3 &b) {
        return std::atan2(dot(sub(a, m), w), dot(sub(a, m), u)) < std::atan2(dot(sub(b, m), w), dot(sub(b, m), u));
    });
    V3 s = {0, 0, 0};
    for (std::size_t k = 0; k < pts.size(); k++) {
        // Each cross product is twice the area vector of the triangle m, pts[k], pts[k + 1], and
        // the modulo closes the ring. All the vectors point the same way because of the sort, so
        // the length of the sum is twice the polygon's area.
        V3 x = cross(sub(pts[k], m), sub(pts[(k + 1) % pts.size()], m));
        for (int q = 0; q < 3; q++)
            s[q] += x[q];
    }
    return norm(s) / 2;
}

V3 point(const DBucdmesh *m, int n)
{
    // Coordinates a mesh doesn't have stay 0, so a flattened, two-dimensional cut goes through the
    // same vector code as one left in space.
    V3 p = {0, 0, 0};
    for (int c = 0; c < m->ndims; c++)
        p[c] = static_cast<const float *>(m->coords[c])[n];
    return p;
}

// Calls f(first vertex offset, size, polygon) for every polygon.
template <typename F>
void each_polygon(const DBzonelist *zl, F f)
{
    // off counts entries of the node list and z counts polygons. Both run on across the shape
    // groups, since the groups share one node list and one numbering.
    long off = 0;
    int z = 0;
    for (int g = 0; g < zl->nshapes; g++)
        for (int k = 0; k < zl->shapecnt[g]; k++, z++, off += zl->shapesize[g])
            f(off, zl->shapesize[g], z);
}

double total_area(const MWD *mwd)
{
    double area = 0;
    for (int b = 0; b < mwd->numesh; b++) {
        const DBucdmesh *m = mwd->umd[b]->mesh;
        each_polygon(m->zones, [&](long off, int size, int) {
            // A fan of triangles from the polygon's first vertex. The cross products are summed as
            // vectors before the norm is taken, so the result is right for any flat polygon,
            // whichever way it is wound.
            V3 s = {0, 0, 0}, p0 = point(m, m->zones->nodelist[off]);
            for (int v = 1; v + 1 < size; v++) {
                V3 x = cross(sub(point(m, m->zones->nodelist[off + v]), p0),
                             sub(point(m, m->zones->nodelist[off + v + 1]), p0));
                for (int q = 0; q < 3; q++)
                    s[q] += x[q];
            }
            area += norm(s) / 2;
        });
    }
    return area;
}

// Points of the three slice points for a plane through o with normal n,
// up given; dims 3.
MWD *slice(MWD *mwd, const V3 &o, const V3 &n, const V3 &up, int dims)
{
    // The cut is made in place: the pointer returned is the one passed in, and the caller still
    // has to free it.
    float origin[3] = {float(o[0]), float(o[1]), float(o[2])}, normal[3] = {float(n[0]), float(n[1]), float(n[2])},
          u[3] = {float(up[0]), float(up[1]), float(up[2])}, points[9];
    // These are EXPECT and not ASSERT because a gtest ASSERT can only be used in a function
    // returning void. The points depend on the window's extents, so they have to be computed
    // before the cut changes them.
    EXPECT_EQ(CalcSlicePoints(origin, normal, u, dims, mwd->min_extents, mwd->max_extents, points), 0);
    EXPECT_EQ(ArbitrarySlice(mwd, dims, points), 0);
    return mwd;
}

MWD *three_d(std::vector<QMD *> q, std::vector<UMD *> u = {})
{
    MWD *m = fx::mwd(q, u);
    // Both dimensions are set to 3 here, as ArbitrarySlice and OrthogonalSlice refuse data that is
    // not three-dimensional.
    m->nspace = m->ndims = 3;
    return m;
}

// The spacing is uneven on purpose of the checks: a value interpolated by index instead of by
// position would not match the linear field. There are 5 x 4 x 4 = 80 nodes and 4 x 3 x 3 = 36
// zones.
const std::vector<float> kx = {0, 0.5f, 1.5f, 2, 3.25f}, ky = {0, 1, 1.75f, 3}, kz = {0, 0.6f, 1.2f, 2};

// Linear interpolation along an edge gives this field exactly, so its value at a cut point can be
// worked out from the point's position alone.
double linear(const V3 &p) { return 2 * p[0] + 3 * p[1] - p[2] + 1; }

// A rectilinear or (through the affine map) curvilinear block on the
// coordinates kx, ky, kz, with a linear nodal field, a zonal field holding
// the zone number and a material of zone number + 1.
V3 affine(const V3 &p) { return {p[0] + 0.3 * p[1], 0.8 * p[1] - 0.2 * p[2], 0.5 * p[0] + p[2] + 0.1}; }

// The curvilinear map is affine, so faces stay flat and the whole block is still a hexahedron with
// straight edges. That is what lets section_area() work from its eight corners only.
QMD *block(bool curvilinear)
{
    DBquadmesh *m;
    if (curvilinear)
        m = fx::curv_mesh(3, {5, 4, 4}, [](int i, int j, int k) {
            V3 p = affine({kx[i], ky[j], kz[k]});
            return fx::Point{float(p[0]), float(p[1]), float(p[2])};
        });
    else
        m = fx::rect_mesh({kx, ky, kz});
    // The field has to be evaluated at the mapped position, not at the grid's own, or it would not
    // be linear in the coordinates the cut points are given in.
    auto pos = [&](int i, int j, int k) {
        V3 p = {kx[i], ky[j], kz[k]};
        return curvilinear ? affine(p) : p;
    };
    DBquadvar *node = fx::quad_var("f", 3, fx::node_dims(m), false, 1,
                                   [&](int, int i, int j, int k) { return float(linear(pos(i, j, k))); });
    // The value is the zone's number with x running fastest: zone (3, 2, 2) has 3 + 8 + 24 = 35,
    // the last of the 36. The tests compare it with zoneno.
    DBquadvar *zone = fx::quad_var("z", 3, fx::zone_dims(m), true, 1,
                                   [](int, int i, int j, int k) { return float(i + 4 * j + 12 * k); });
    QMD *q = fx::qmd(m, {node, zone});
    // One entry for each zone, in the same order as the zonal field, so zone 0 has material 1 and
    // zone 35 has material 36.
    std::vector<int> list(4 * 3 * 3);
    for (std::size_t z = 0; z < list.size(); z++)
        list[z] = static_cast<int>(z) + 1;
    q->mat = fx::material(3, fx::zone_dims(m), list);
    return q;
}

std::array<V3, 8> box_corners(bool curvilinear)
{
    std::array<V3, 8> c;
    const double X[2] = {kx.front(), kx.back()}, Y[2] = {ky.front(), ky.back()}, Z[2] = {kz.front(), kz.back()};
    // Each row picks the low or high end along x, y and z. The order is the one the edge table of
    // section_area() and the zone corners in ucd_block() use.
    const int off[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int n = 0; n < 8; n++) {
        // The far corner (3.25, 3, 2) becomes (4.15, 2, 3.725) under the affine map.
        V3 p = {X[off[n][0]], Y[off[n][1]], Z[off[n][2]]};
        c[n] = curvilinear ? affine(p) : p;
    }
    return c;
}

// A point on the plane and its normal, which need not have unit length.
struct Plane {
    V3 o, n;
};
// None of the normals is parallel to the up vector (0, 0, 1) the tests pass, which would be
// refused for a flattened cut. The last plane is parallel to z, so in the rectilinear block it
// cuts no edge running along z.
const Plane kPlanes[] = {
    {{1.3, 1.1, 0.71}, {1, 1, 1}},
    {{1.0, 1.4, 0.9}, {0.2, -0.7, 0.4}},
    {{2.1, 0.3, 1.1}, {1, 0.05, 0}},
};

TEST(ArbitrarySlice, StructuredAreasFieldsAndPoints)
{
    for (bool curvilinear : {false, true}) {
        for (const Plane &pl : kPlanes) {
            SCOPED_TRACE(testing::Message() << (curvilinear ? "curv " : "rect ") << pl.n[0] << " " << pl.n[1]);
            // With dims 3 the cut points stay in world coordinates, so they can be put straight
            // into linear() and into the plane's equation.
            MWD *mwd = slice(three_d({block(curvilinear)}), pl.o, pl.n, {0, 0, 1}, 3);
            ASSERT_EQ(mwd->numesh, 1);
            const UMD *u = mwd->umd[0];
            double want = section_area(box_corners(curvilinear), pl.n, pl.o);
            // The tolerance is relative to the area because the mesh holds its coordinates as
            // floats while the expected value is computed in double.
            EXPECT_NEAR(total_area(mwd), want, 1e-5 * want);
            // Linear nodal field at the cut points (none of these planes comes
            // within 0.001 of an edge end).
            const float *f = static_cast<const float *>(u->vars[0]->vals[0]);
            for (int n = 0; n < u->mesh->nnodes; n++)
                ASSERT_NEAR(f[n], linear(point(u->mesh, n)), 1e-4) << n;
            // Every point lies on the plane; zonal values and materials are
            // those of the zone the polygon was cut from.
            for (int n = 0; n < u->mesh->nnodes; n++)
                ASSERT_NEAR(dot(pl.n, sub(point(u->mesh, n), pl.o)), 0.0, 1e-5);
            // Variable 0 is the nodal field and variable 1 the zonal one, in the order block()
            // hands them over.
            const float *z = static_cast<const float *>(u->vars[1]->vals[0]);
            for (int p = 0; p < u->mesh->zones->nzones; p++) {
                EXPECT_EQ(z[p], float(u->mesh->zones->zoneno[p]));
                EXPECT_EQ(u->mat->matlist[p], u->mesh->zones->zoneno[p] + 1);
            }
            // One point per cut edge of the grid.
            int cut = 0;
            // A node on the plane counts as positive, the same rule section_area() uses.
            auto f_at = [&](int i, int j, int k) {
                V3 p = {kx[i], ky[j], kz[k]};
                return dot(pl.n, sub(curvilinear ? affine(p) : p, pl.o)) >= 0;
            };
            for (int k = 0; k < 4; k++)
                for (int j = 0; j < 4; j++)
                    for (int i = 0; i < 5; i++) {
                        // Each edge is counted once, from its lower node. The bound is tested
                        // first so that the right-hand call never reads past the end of kx; the
                        // two lines below do the same for ky and kz.
                        cut += i < 4 && f_at(i, j, k) != f_at(i + 1, j, k);
                        cut += j < 3 && f_at(i, j, k) != f_at(i, j + 1, k);
                        cut += k < 3 && f_at(i, j, k) != f_at(i, j, k + 1);
                    }
            EXPECT_EQ(u->mesh->nnodes, cut);
            ASSERT_NE(u->mesh->faces, nullptr);
            EXPECT_EQ(u->mesh->faces->nfaces, u->mesh->zones->nzones);
            // The cut is a surface, so ndims drops to 2, while nspace stays 3 because the points
            // were not flattened.
            EXPECT_EQ(mwd->ndims, 2);
            EXPECT_EQ(mwd->nspace, 3);
            MWD_Free(mwd);
        }
    }
}

TEST(ArbitrarySlice, NodeValuesClampNearEdgeEnds)
{
    // x = 1.5004 lies 0.0004 of an edge past the node plane x = 1.5: the
    // points sit at 1.5004, the values are the node plane's.
    MWD *mwd = slice(three_d({block(false)}), {1.5004, 0, 0}, {1, 0, 0}, {0, 0, 1}, 3);
    const UMD *u = mwd->umd[0];
    const float *f = static_cast<const float *>(u->vars[0]->vals[0]);
    for (int n = 0; n < u->mesh->nnodes; n++) {
        V3 p = point(u->mesh, n);
        // Only the values are clamped. The positions must stay on the plane asked for.
        EXPECT_NEAR(p[0], 1.5004, 1e-6);
        EXPECT_NEAR(f[n], linear({1.5, p[1], p[2]}), 1e-5);
    }
    MWD_Free(mwd);
}

// A ucd block over the grid: the zones of the first x column as hexahedra,
// the others each split into six tetrahedra about the main diagonal.
UMD *ucd_block()
{
    std::vector<fx::Point> nodes;
    for (int k = 0; k < 4; k++)
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 5; i++)
                nodes.push_back({kx[i], ky[j], kz[k]});
    // Node numbers run with x fastest, as the loops above push them: id(4, 3, 3) = 4 + 15 + 60 =
    // 79, the last of the 80.
    auto id = [](int i, int j, int k) { return i + 5 * j + 20 * k; };
    std::vector<int> hexes, tets;
    for (int k = 0; k < 3; k++)
        for (int j = 0; j < 3; j++)
            for (int i = 0; i < 4; i++) {
                int c[8] = {id(i, j, k), id(i + 1, j, k), id(i + 1, j + 1, k), id(i, j + 1, k),
                            id(i, j, k + 1), id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)};
                // The first column gives 3 x 3 = 9 hexahedra, the other 27 cells give 27 x 6 = 162
                // tetrahedra.
                if (i == 0) {
                    hexes.insert(hexes.end(), c, c + 8);
                } else {
                    // Every tetrahedron holds corners 0 and 6, the ends of the main diagonal.
                    // Opposite faces of a cell are split along parallel diagonals, 0-7 and 1-6
                    // across x for instance, so neighbouring cells agree on the diagonal of their
                    // common face and share its cut point.
                    const int t[6][4] = {{0, 1, 2, 6}, {0, 2, 3, 6}, {0, 3, 7, 6}, {0, 7, 4, 6}, {0, 4, 5, 6}, {0, 5, 1, 6}};
                    for (const auto &q : t)
                        for (int v : q)
                            tets.push_back(c[v]);
                }
            }
    // The hexahedra go in first and the tetrahedra as a second group, so one mesh holds zones of
    // both sizes.
    DBucdmesh *m = fx::ucd_mesh(3, nodes, DB_ZONETYPE_HEX, 8, hexes);
    fx::add_zone_group(m, DB_ZONETYPE_TET, 4, tets);
    // The count is taken after the second group is added, since the zonal field needs a value for
    // the zones of both groups.
    int nz = m->zones->nzones;
    DBucdvar *f = fx::ucd_var("f", DB_NODECENT, 80, 1, [&](int, int n) {
        return float(linear({nodes[n][0], nodes[n][1], nodes[n][2]}));
    });
    DBucdvar *z = fx::ucd_var("z", DB_ZONECENT, nz, 1, [](int, int n) { return float(n); });
    return fx::umd(m, {f, z});
}

TEST(ArbitrarySlice, UcdAreasFieldsAndSharedPoints)
{
    for (const Plane &pl : kPlanes) {
        SCOPED_TRACE(pl.n[1]);
        // Here the block goes into the ucd list. The areas must still add up to the plain box's
        // section, as hexahedra and tetrahedra together fill the same box.
        MWD *mwd = slice(three_d({}, {ucd_block()}), pl.o, pl.n, {0, 0, 1}, 3);
        ASSERT_EQ(mwd->numesh, 1);
        const UMD *u = mwd->umd[0];
        double want = section_area(box_corners(false), pl.n, pl.o);
        EXPECT_NEAR(total_area(mwd), want, 1e-5 * want);
        const float *f = static_cast<const float *>(u->vars[0]->vals[0]);
        for (int n = 0; n < u->mesh->nnodes; n++)
            ASSERT_NEAR(f[n], linear(point(u->mesh, n)), 1e-4);
        const float *z = static_cast<const float *>(u->vars[1]->vals[0]);
        for (int p = 0; p < u->mesh->zones->nzones; p++)
            EXPECT_EQ(z[p], float(u->mesh->zones->zoneno[p]));
        // Distinct cut edges of the source zones.
        const UMD *src = ucd_block();
        // Zones sharing an edge all meet it. Storing it as (lower node, higher node) in a set
        // counts it once, whichever way round a zone lists it.
        std::set<std::pair<int, int>> edges;
        const int hex_e[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {3, 7}, {2, 6}};
        // The corner order is 0, 1, 2 for the base and 3 for the apex. All six pairs of corners
        // are edges.
        const int tet_e[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
        auto side = [&](int n) { return dot(pl.n, sub(point(src->mesh, n), pl.o)) >= 0; };
        each_polygon(src->mesh->zones, [&](long off, int size, int) {
            const int *nd = src->mesh->zones->nodelist + off;
            // Eight nodes mean a hexahedron with twelve edges; the only other zones in this block
            // are tetrahedra, with six.
            int ne = size == 8 ? 12 : 6;
            for (int e = 0; e < ne; e++) {
                int a = nd[size == 8 ? hex_e[e][0] : tet_e[e][0]], b = nd[size == 8 ? hex_e[e][1] : tet_e[e][1]];
                if (side(a) != side(b))
                    edges.insert({std::min(a, b), std::max(a, b)});
            }
        });
        EXPECT_EQ(u->mesh->nnodes, static_cast<int>(edges.size()));
        // This second block was never put into a window, so MWD_Free below does not reach it.
        UMD_Free(const_cast<UMD *>(src));
        MWD_Free(mwd);
    }
}

TEST(ArbitrarySlice, FlatteningUsesThePlaneFrame)
{
    MWD *mwd = three_d({block(false)});
    // With the normal along x and z as up, the plane's first axis is y and its second z. The
    // origin has y = z = 0, so the flattened coordinates equal the world's y and z.
    slice(mwd, {1.7, 0, 0}, {1, 0, 0}, {0, 0, 1}, 2);
    ASSERT_EQ(mwd->numesh, 1);
    const UMD *u = mwd->umd[0];
    EXPECT_EQ(u->mesh->ndims, 2);
    EXPECT_EQ(mwd->nspace, 2);
    const float *f = static_cast<const float *>(u->vars[0]->vals[0]);
    for (int n = 0; n < u->mesh->nnodes; n++) {
        V3 p = point(u->mesh, n);   // (y, z)
        EXPECT_NEAR(f[n], linear({1.7, p[0], p[1]}), 1e-4);
    }
    // The extents are the cut's own, here from the origin's corner of the
    // y-z face to the opposite one.
    EXPECT_FLOAT_EQ(u->mesh->min_extents[0], 0.0f);
    EXPECT_FLOAT_EQ(u->mesh->min_extents[1], 0.0f);
    EXPECT_NEAR(u->mesh->max_extents[0], ky.back(), 1e-5);
    EXPECT_NEAR(u->mesh->max_extents[1], kz.back(), 1e-5);
    // The plane is perpendicular to x, so it cuts the full y-z face, 3 * 2 = 6.
    EXPECT_NEAR(total_area(mwd), (ky.back() * kz.back()), 1e-5);
    MWD_Free(mwd);

    // An origin inside the face: the cut and its extents reach to both
    // sides of it, and the whole face is kept.
    for (int dims : {2, 3}) {
        mwd = three_d({block(false)});
        slice(mwd, {1.7, 1, 0.5}, {1, 0, 0}, {0, 0, 1}, dims);
        ASSERT_EQ(mwd->numesh, 1);
        EXPECT_NEAR(total_area(mwd), (ky.back() * kz.back()), 1e-5);
        if (dims == 2) {
            // The face spans y 0 to 3 and z 0 to 2. Measured from the origin's y = 1 and z = 0.5
            // that is -1 to 2 and -0.5 to 1.5.
            const float want_lo[2] = {-1, -0.5f}, want_hi[2] = {ky.back() - 1, kz.back() - 0.5f};
            for (int c = 0; c < 2; c++) {
                EXPECT_NEAR(mwd->umd[0]->mesh->min_extents[c], want_lo[c], 1e-5) << c;
                EXPECT_NEAR(mwd->umd[0]->mesh->max_extents[c], want_hi[c], 1e-5) << c;
                // The window's extents are compared as well as the block's, as both have to follow
                // the cut.
                EXPECT_NEAR(mwd->min_extents[c], want_lo[c], 1e-5) << c;
                EXPECT_NEAR(mwd->max_extents[c], want_hi[c], 1e-5) << c;
            }
        }
        MWD_Free(mwd);
    }

    float plane[4], M[16], W[16], U[3] = {0, 0, 1}, O[3] = {1, 2, 3}, R[3] = {1, 3, 3}, out[3];
    CalcSlicePlane(U, O, R, plane);
    CalcSliceMatrices(U, O, R, M, W);
    // The plane's own (0, 0) taken back to the world must be the point O, here with no rounding at
    // all.
    SliceTransformPoint(0, 0, W, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(out[2], 3.0f);
}

TEST(ArbitrarySlice, UpVectorsAndMessages)
{
    float o[3] = {0, 0, 0}, n[3] = {0, 0, 1}, lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1}, pts[9];
    const std::string same =
        "Korvex Error: (CalcSlicePoints) -- Your up vector and your normal are the same vector.  They must be "
        "different for the slice to proceed.\n";
    // The normal is (0, 0, 1) and up is (0, 0, 2) or (0, 0, -2). Neither the length nor the sign
    // of up matters, only that the two are parallel.
    for (float sign : {1.0f, -1.0f}) {
        float up[3] = {0, 0, 2 * sign};
        std::string err = fx::err_of([&] { EXPECT_EQ(CalcSlicePoints(o, n, up, 2, lo, hi, pts), -1); });
        EXPECT_EQ(err, same);
        // Three-dimensional slices take (1, 0, 0) as up for the z normal.
        ASSERT_EQ(CalcSlicePoints(o, n, up, 3, lo, hi, pts), 0);
        for (float p : pts)
            EXPECT_FALSE(std::isnan(p));
        // L is the diagonal of the box from lo to hi, the square root of 3 for the unit cube. O is
        // at zero, so the first coordinate of U is L itself.
        EXPECT_NEAR(pts[0], std::sqrt(3.0f), 1e-6);   // U = O + L (1, 0, 0)
    }
    // pts still holds the valid points of the loop's last call, so the refusal comes from the
    // two-dimensional mesh and not from the plane.
    MWD *flat = fx::mwd({fx::qmd(fx::rect_mesh({{0, 1}, {0, 1}}))});
    flat->nspace = flat->ndims = 2;
    std::string err = fx::err_of([&] { EXPECT_EQ(ArbitrarySlice(flat, 2, pts), -1); });
    EXPECT_EQ(err, "Korvex Error: (ArbitrarySlice) -- Only implemented for 3D meshes.\n");
    MWD_Free(flat);
    QMD *q = block(false);
    // The old variable is freed before its slot is overwritten, as nothing else would release it
    // afterwards.
    DBFreeQuadvar(q->vars[0]);
    q->vars[0] = fx::quad_var("v", 3, fx::node_dims(q->mesh), false, 2, [](int, int, int, int) { return 1.0f; });
    MWD *two = three_d({q});
    float up[3] = {0, 1, 0};
    // Up is now y, so these points are accepted and the call below gets as far as the
    // two-component vector.
    ASSERT_EQ(CalcSlicePoints(o, n, up, 2, two->min_extents, two->max_extents, pts), 0);
    err = fx::err_of([&] { EXPECT_EQ(ArbitrarySlice(two, 2, pts), -1); });
    EXPECT_EQ(err, "Korvex Error: (ArbitrarySlice) -- Vector must have 3 components.\n");
    MWD_Free(two);
    // Points whose directions span no plane, or lean on one another, are
    // refused whatever their size, and so is a frame whose axes are not
    // perpendicular.
    const struct {
        // The points are U, O and R, three floats each, and a null message means the slice must
        // succeed. The second row has the arms of the first, moved out to 1e6; its plane misses
        // the block, which is not an error. In the third R equals O, so one direction has no
        // length. In the fourth the arms are (0, 1, 0) and (1, 0.01, 0), whose cosine is 0.01 /
        // sqrt(1.0001) = 0.0099995.
        float points[9];
        const char *err;
    } refused[] = {
        {{0, 1, 0, 0, 0, 0, 1, 0, 0}, nullptr},
        {{1e6f, 1e6f + 1, 1e6f, 1e6f, 1e6f, 1e6f, 1e6f + 1, 1e6f, 1e6f}, nullptr},
        {{0, 2, 0, 0, 0, 0, 0, 0, 0}, "Korvex Error: (ArbitrarySlice) -- The slice's three points do not span a plane.\n"},
        {{0, 1, 0, 0, 0, 0, 1, 0.01f, 0},
         "Korvex Error: (ArbitrarySlice) -- The slice's directions are not perpendicular: the cosine of their angle "
         "is 0.0099995.\n"},
    };
    for (const auto &c : refused) {
        MWD *three = three_d({block(false)});
        err = fx::err_of([&] { EXPECT_EQ(ArbitrarySlice(three, 2, c.points), c.err ? -1 : 0); });
        // A slice that succeeds must print nothing, so its output is compared with the empty
        // string.
        EXPECT_EQ(err, c.err ? c.err : "");
        MWD_Free(three);
    }
    SliceFrame f;
    const float origin[3] = {1, 1, 1}, normal[3] = {0, 0, 1}, up3[3] = {0, 1, 0};
    ASSERT_EQ(CalcSliceFrame(origin, normal, up3, 2, lo, hi, &f), 0);
    // The frame was valid as computed; tilting its y axis by 0.01 spoils it, and the frame entry
    // point must notice as well.
    f.y[0] = 0.01;
    MWD *three = three_d({block(false)});
    err = fx::err_of([&] { EXPECT_EQ(ArbitrarySliceFrame(three, 2, &f), -1); });
    // rfind from position 0 tests for a prefix, so any wording of the reason after it is accepted.
    EXPECT_EQ(err.rfind("Korvex Error: (ArbitrarySlice) -- The slice's ", 0), 0u) << err;
    MWD_Free(three);
}

}  // namespace

namespace {

// The braces zero the fields not set here. The callers then fill the one their kind reads: index
// for kind 0, coord for kind 1, percent for kind 2.
OrthoSliceRequest request(int kind, int axis)
{
    OrthoSliceRequest r{};
    r.kind = kind;
    r.axis = axis;
    r.block = r.group = -1;
    return r;
}

TEST(OrthogonalSlice, ZoneCentreOfAUniformMesh)
{
    // Uniform x = 0..5 step 1: ix=2 cuts at 2.5, node values are the mean
    // of node planes 2 and 3, zone values and materials those of zone layer 2.
    DBquadmesh *m = fx::rect_mesh({fx::axis(6, 0, 1), fx::axis(4, 0, 2), fx::axis(3, 0, 3)});
    // The i * i term is not linear, so the mean of the two node planes, (4 + 9) / 2 = 6.5, can be
    // told from the field's value at x = 2.5, which is 6.25.
    DBquadvar *node = fx::quad_var("n", 3, fx::node_dims(m), false, 1, [](int, int i, int j, int k) { return float(i * i + 10 * j + 100 * k); });
    DBquadvar *zone = fx::quad_var("z", 3, fx::zone_dims(m), true, 1, [](int, int i, int j, int k) { return float(i + 10 * j + 100 * k); });
    QMD *q = fx::qmd(m, {node, zone});
    std::vector<int> list;
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 3; j++)
            for (int i = 0; i < 5; i++)
                list.push_back(i + 10 * j + 100 * k);
    q->mat = fx::material(3, fx::zone_dims(m), list);
    MWD *mwd = three_d({q});
    OrthoSliceRequest r = request(0, 0);
    r.index = 2;
    ASSERT_EQ(OrthogonalSlice(mwd, &r), 0);
    ASSERT_EQ(mwd->nqmesh, 1);
    const QMD *s = mwd->qmd[0];
    EXPECT_EQ(mwd->nspace, 2);
    EXPECT_EQ(mwd->ndims, 2);
    // The cut axis drops out and the others move up in order, so y, with 4 nodes, comes first and
    // z, with 3, second.
    ASSERT_EQ(s->mesh->dims[0], 4);   // y
    ASSERT_EQ(s->mesh->dims[1], 3);   // z
    EXPECT_EQ(static_cast<const float *>(s->mesh->coords[0])[3], 6.0f);
    EXPECT_STREQ(s->mesh->labels[0], m->labels[0]);
    for (int k = 0; k < 3; k++)
        for (int j = 0; j < 4; j++)
            EXPECT_FLOAT_EQ(fx::vals(s->vars[0])[j + 4 * k], (4 + 9) / 2.0f + 10 * j + 100 * k);
    // Zonal data is copied from layer 2, not averaged, so exact comparison is right here.
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(fx::vals(s->vars[1])[j + 3 * k], float(2 + 10 * j + 100 * k));
            EXPECT_EQ(s->mat->matlist[j + 3 * k], 2 + 10 * j + 100 * k);
        }
    EXPECT_EQ(mwd->min_extents[0], 0.0f);
    // Extent 1 belongs to z, whose three nodes at step 3 end at 6.
    EXPECT_EQ(mwd->max_extents[1], 6.0f);
    MWD_Free(mwd);
}

// Near the origin a slice's coordinates are the world's; data lying far
// from it against its size is cut relative to a round number near it (a
// multiple of a power of ten at least ten times the data's size), so that
// floats keep the slice's coordinates as exact as at the origin, and the
// window's slice maps them back to the world in double precision.
TEST(OrthogonalSlice, FarFromTheOriginCoordinatesAreFromARoundNumberNearTheData)
{
    struct Case {
        double offset;   // of the mesh's corner
        // The mesh is 6 wide along y and z, so the round number is a multiple of 100. A corner at
        // 4e6 + 75 is nearest to 4e6 + 100, which puts the slice's first coordinate at -25; at 50
        // and -7 the data is close enough to the origin for world coordinates.
        double origin;   // of the plane along y and z
    } cases[] = {{0, 0}, {50, 0}, {-7, 0}, {1e5 + 3, 1e5}, {4e6, 4e6}, {-4e6 - 2, -4e6}, {4e6 + 75, 4e6 + 100}};
    for (const Case &c : cases) {
        DBquadmesh *m = fx::rect_mesh({fx::axis(6, 0, 1), fx::axis(4, static_cast<float>(c.offset), 2),
                                       fx::axis(3, static_cast<float>(c.offset), 3)});
        DBquadvar *zone = fx::quad_var("z", 3, fx::zone_dims(m), true, 1, [](int, int i, int j, int k) { return float(i + 10 * j + 100 * k); });
        MWD *mwd = three_d({fx::qmd(m, {zone})});
        OrthoSliceRequest r = request(0, 0);
        r.index = 2;
        ASSERT_EQ(OrthogonalSlice(mwd, &r), 0) << c.offset;
        ASSERT_EQ(mwd->nqmesh, 1);
        const float *y = static_cast<const float *>(mwd->qmd[0]->mesh->coords[0]);
        const float *z = static_cast<const float *>(mwd->qmd[0]->mesh->coords[1]);
        for (int j = 0; j < 4; j++)
            EXPECT_EQ(y[j], static_cast<float>(static_cast<float>(c.offset) + 2.0 * j - c.origin)) << c.offset;
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(z[k], static_cast<float>(static_cast<float>(c.offset) + 3.0 * k - c.origin)) << c.offset;
        EXPECT_EQ(mwd->min_extents[0], static_cast<float>(static_cast<float>(c.offset) - c.origin)) << c.offset;
        SliceTransformExact e;
        // The mapping is read from the active display's window, where OrthogonalSlice leaves it,
        // so the slice has to come first.
        ASSERT_EQ(GetWindowSliceExact(GetActiveDisplay(), &e), 0);
        double world[3];
        // Layer 2 is cut at x = 2.5, and the two plane coordinates are added to the origin along y
        // and z. Near 4e6 neighbouring floats are 0.25 apart, so the mapping is done in double.
        SliceTransformPoint(1.5, 2.5, e.to_world, world);
        EXPECT_EQ(world[0], 2.5) << c.offset;
        EXPECT_EQ(world[1], c.origin + 1.5) << c.offset;
        EXPECT_EQ(world[2], c.origin + 2.5) << c.offset;
        MWD_Free(mwd);
    }
}

TEST(OrthogonalSlice, VectorsAlongYKeepZThenX)
{
    QMD *q = block(false);
    DBFreeQuadvar(q->vars[0]);
    // Component c is c + 1 everywhere, so (x, y, z) = (1, 2, 3). Being constant, it shows the
    // order of the components whatever the interpolation.
    q->vars[0] = fx::quad_var("v", 3, fx::node_dims(q->mesh), false, 3, [](int c, int, int, int) { return float(c + 1); });
    MWD *mwd = three_d({q});
    OrthoSliceRequest r = request(1, 1);
    r.coord = 1.2f;
    ASSERT_EQ(OrthogonalSlice(mwd, &r), 0);
    const DBquadvar *v = mwd->qmd[0]->vars[0];
    ASSERT_EQ(v->nvals, 2);
    // Cutting along y drops the 2 and leaves z then x, so 3 comes before 1.
    EXPECT_EQ(fx::vals(v, 0)[0], 3.0f);
    EXPECT_EQ(fx::vals(v, 1)[0], 1.0f);
    EXPECT_EQ(mwd->range_set, 1);
    MWD_Free(mwd);
}

TEST(OrthogonalSlice, CurvilinearAndUcdBlocksBecomePolygons)
{
    for (bool ucd : {false, true}) {
        MWD *mwd = ucd ? three_d({}, {ucd_block()}) : three_d({block(true)});
        OrthoSliceRequest r = request(2, 2);
        r.percent = 50;
        ASSERT_EQ(OrthogonalSlice(mwd, &r), 0);
        ASSERT_EQ(mwd->numesh, 1);
        const DBucdmesh *m = mwd->umd[0]->mesh;
        EXPECT_EQ(m->ndims, 2);
        // Cut along z: the flattened points are their world (x, y).
        const float *f = static_cast<const float *>(mwd->umd[0]->vars[0]->vals[0]);
        // Half way along z is (0 + 2) / 2 = 1 for the ucd block. The values are checked for that
        // block only: the loop's condition skips the curvilinear one.
        double zmid = ucd ? (kz.front() + kz.back()) / 2 : 0;
        for (int n = 0; n < m->nnodes && ucd; n++) {
            V3 p = point(m, n);
            EXPECT_NEAR(f[n], linear({p[0], p[1], zmid}), 1e-4);
        }
        MWD_Free(mwd);
    }
}

TEST(OrthogonalSlice, Messages)
{
    struct Case {
        int kind;
        float percent;
        int index;
        // Sets ndims to 2 on an otherwise good block, to reach the dimension test.
        bool flat;
        const char *message;
    };
    const Case cases[] = {
        {2, 100.5f, 0, false, "Korvex Error: (OrthogonalSlice) -- Percent out of range.\n"},
        {2, -1.0f, 0, false, "Korvex Error: (OrthogonalSlice) -- Percent out of range.\n"},
        {0, 0, 4, false, "Korvex Error: (OrthogonalSlice) -- Zone index out of range.\n"},
        {2, 50, 0, true, "Korvex Error: (OrthogonalSlice) -- The mesh dimension must 3.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        MWD *mwd = three_d({block(false)});
        if (c.flat)
            mwd->ndims = 2;
        OrthoSliceRequest r = request(c.kind, 0);
        r.percent = c.percent;
        r.index = c.index;
        std::string err = fx::err_of([&] { EXPECT_EQ(OrthogonalSlice(mwd, &r), -1); });
        EXPECT_EQ(err, c.message);
        MWD_Free(mwd);
    }
    // Both ends of the range are allowed: 0 and 100 percent cut on the outer faces x = 0 and x =
    // 3.25 and must still give a slice.
    for (float percent : {0.0f, 100.0f}) {
        MWD *mwd = three_d({block(false)});
        OrthoSliceRequest r = request(2, 0);
        r.percent = percent;
        EXPECT_EQ(OrthogonalSlice(mwd, &r), 0);
        EXPECT_EQ(mwd->nqmesh, 1);
        MWD_Free(mwd);
    }
}

}  // namespace
