// Slices on the data's edges.  A plane that holds faces of zones, on the
// outside of a block or inside it, gives each such face once, as one
// polygon, whichever way its normal points: rectilinear, curvilinear and
// ucd blocks (hexahedra, prisms, tetrahedra), faces of a turned grid whose
// float nodes lie on the plane only to within their rounding, and faces on
// the seam between two blocks.  Orthogonal slices across a falling
// rectilinear axis give the plane of the same block with the axis rising.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "engine/data/expr.h"
#include "engine/operators/slice.h"
#include "tests/data/data_fixtures.h"
#include "tests/engine/engine_test_util.h"

namespace slice_edges {

using V3 = std::array<double, 3>;

double dot(const V3 &a, const V3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

MWD *three_d(std::vector<QMD *> q, std::vector<UMD *> u = {})
{
    MWD *m = fx::mwd(q, u);
    m->nspace = m->ndims = 3;
    return m;
}

// The slice the expression makes: the plane's frame from its origin,
// normal and up vector, the blocks cut by it.
void aslice(MWD *mwd, const V3 &o, const V3 &n, int dims)
{
    const double up[3] = {std::fabs(n[2]) > 0.9 ? 1.0 : 0.0, 0, std::fabs(n[2]) > 0.9 ? 0.0 : 1.0};
    SliceFrame f;
    ASSERT_EQ(CalcSliceFrame(o.data(), n.data(), up, dims, mwd->min_extents, mwd->max_extents, &f), 0);
    ASSERT_EQ(ArbitrarySliceFrame(mwd, dims, &f), 0);
}

V3 point(const DBucdmesh *m, int n)
{
    V3 p = {0, 0, 0};
    for (int c = 0; c < m->ndims; c++)
        p[c] = static_cast<const float *>(m->coords[c])[n];
    return p;
}

// One polygon of a slice: its block, zone list position, corners.
struct Polygon {
    int block, index;
    std::vector<int> nodes;
};

std::vector<Polygon> polygons(const MWD *mwd)
{
    std::vector<Polygon> out;
    for (int b = 0; b < mwd->numesh; b++) {
        const DBzonelist *zl = mwd->umd[b]->mesh->zones;
        long off = 0;
        for (int g = 0, z = 0; g < zl->nshapes; g++)
            for (int k = 0; k < zl->shapecnt[g]; k++, z++, off += zl->shapesize[g])
                out.push_back({b, z, std::vector<int>(zl->nodelist + off, zl->nodelist + off + zl->shapesize[g])});
    }
    return out;
}

// The area vector of a polygon (3-D slices; 2-D ones have z 0).
V3 area_vector(const DBucdmesh *m, const std::vector<int> &nodes)
{
    V3 s = {0, 0, 0};
    const V3 p0 = point(m, nodes[0]);
    for (size_t v = 1; v + 1 < nodes.size(); v++) {
        const V3 a = point(m, nodes[v]), b = point(m, nodes[v + 1]);
        const V3 e = {a[0] - p0[0], a[1] - p0[1], a[2] - p0[2]}, f = {b[0] - p0[0], b[1] - p0[1], b[2] - p0[2]};
        s[0] += (e[1] * f[2] - e[2] * f[1]) / 2;
        s[1] += (e[2] * f[0] - e[0] * f[2]) / 2;
        s[2] += (e[0] * f[1] - e[1] * f[0]) / 2;
    }
    return s;
}

// The shape of the grids below: nodes at (X[i], Y[j], Z[k]), sheared in
// y and z along x when `lean` (so that the faces across x stay planes at
// x = X[i] but no other face lies along an axis).
const std::vector<float> X = {0, 1, 2.5f, 3}, Y = {0, 0.5f, 2, 3}, Z = {0, 1, 1.5f, 2};
constexpr int NX = 4, NY = 4, NZ = 4;

V3 grid_node(int i, int j, int k, bool lean)
{
    return {X[i], Y[j] + (lean ? 0.25 * X[i] : 0.0), Z[k] - (lean ? 0.125 * X[i] : 0.0)};
}
double field(const V3 &p) { return 2 * p[0] - p[1] + 3 * p[2] + 1; }

// Zone (i, j, k) numbered i + 3 j + 9 k; its zonal value and material say
// it.
int zone_number(int i, int j, int k) { return i + (NX - 1) * (j + (NY - 1) * k); }

enum class Kind { RECT, CURV, HEX, PRISM, TET };
const char *kind_name(Kind k)
{
    static const char *const names[] = {"rectilinear", "curvilinear", "ucd hexahedra", "ucd prisms",
                                        "ucd tetrahedra"};
    return names[static_cast<int>(k)];
}

QMD *quad_block(bool curvilinear, const std::vector<float> &x = X)
{
    DBquadmesh *m;
    if (curvilinear)
        m = fx::curv_mesh(3, {NX, NY, NZ}, [](int i, int j, int k) {
            const V3 p = grid_node(i, j, k, true);
            return fx::Point{float(p[0]), float(p[1]), float(p[2])};
        });
    else
        m = fx::rect_mesh({x, Y, Z});
    auto at = [&](int i, int j, int k) { return curvilinear ? grid_node(i, j, k, true) : V3{x[i], Y[j], Z[k]}; };
    DBquadvar *node = fx::quad_var("f", 3, fx::node_dims(m), false, 1,
                                   [&](int, int i, int j, int k) { return float(field(at(i, j, k))); });
    DBquadvar *zone = fx::quad_var("z", 3, fx::zone_dims(m), true, 1,
                                   [](int, int i, int j, int k) { return float(zone_number(i, j, k)); });
    QMD *q = fx::qmd(m, {node, zone});
    std::vector<int> list((NX - 1) * (NY - 1) * (NZ - 1));
    for (size_t z = 0; z < list.size(); z++)
        list[z] = static_cast<int>(z) + 1;
    q->mat = fx::material(3, fx::zone_dims(m), list);
    return q;
}

// The leaning grid as ucd zones: each cell a hexahedron, two prisms (their
// triangular ends across x) or six tetrahedra about its main diagonal.
// Every zone keeps its cell's number.
UMD *ucd_block(Kind kind)
{
    std::vector<fx::Point> nodes;
    for (int k = 0; k < NZ; k++)
        for (int j = 0; j < NY; j++)
            for (int i = 0; i < NX; i++) {
                const V3 p = grid_node(i, j, k, true);
                nodes.push_back({float(p[0]), float(p[1]), float(p[2])});
            }
    auto id = [](int i, int j, int k) { return i + NX * (j + NY * k); };
    std::vector<int> list, cells;
    for (int k = 0; k + 1 < NZ; k++)
        for (int j = 0; j + 1 < NY; j++)
            for (int i = 0; i + 1 < NX; i++) {
                const int c[8] = {id(i, j, k),         id(i + 1, j, k),         id(i + 1, j + 1, k),
                                  id(i, j + 1, k),     id(i, j, k + 1),         id(i + 1, j, k + 1),
                                  id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)};
                if (kind == Kind::HEX) {
                    list.insert(list.end(), c, c + 8);
                    cells.push_back(zone_number(i, j, k));
                } else if (kind == Kind::PRISM) {
                    // Base quadrilateral 0-1-2-3, corner 4 over the base's
                    // edge 0-3, corner 5 over 1-2: the ends 0-3-4 and 1-2-5
                    // lie across x.
                    const int p[2][6] = {{c[0], c[1], c[2], c[3], c[7], c[6]}, {c[4], c[5], c[1], c[0], c[7], c[6]}};
                    for (const auto &q : p) {
                        list.insert(list.end(), q, q + 6);
                        cells.push_back(zone_number(i, j, k));
                    }
                } else {
                    const int t[6][4] = {{0, 1, 2, 6}, {0, 2, 3, 6}, {0, 3, 7, 6},
                                         {0, 7, 4, 6}, {0, 4, 5, 6}, {0, 5, 1, 6}};
                    for (const auto &q : t) {
                        for (int v : q)
                            list.push_back(c[v]);
                        cells.push_back(zone_number(i, j, k));
                    }
                }
            }
    const int size = kind == Kind::HEX ? 8 : kind == Kind::PRISM ? 6 : 4;
    const int type = kind == Kind::HEX ? DB_ZONETYPE_HEX : kind == Kind::PRISM ? DB_ZONETYPE_PRISM : DB_ZONETYPE_TET;
    DBucdmesh *m = fx::ucd_mesh(3, nodes, type, size, list);
    const int nz = static_cast<int>(cells.size());
    DBucdvar *f = fx::ucd_var("f", DB_NODECENT, static_cast<int>(nodes.size()), 1, [&](int, int n) {
        return float(field({nodes[n][0], nodes[n][1], nodes[n][2]}));
    });
    DBucdvar *z = fx::ucd_var("z", DB_ZONECENT, nz, 1, [&](int, int n) { return float(cells[n]); });
    UMD *u = fx::umd(m, {f, z});
    std::vector<int> mats(nz);
    for (int n = 0; n < nz; n++)
        mats[n] = cells[n] + 1;
    u->mat = fx::material(1, {nz, 1, 1}, mats);
    return u;
}

MWD *grid(Kind kind)
{
    if (kind == Kind::RECT || kind == Kind::CURV)
        return three_d({quad_block(kind == Kind::CURV)});
    return three_d({}, {ucd_block(kind)});
}

// Each polygon's nodes hold the field where they lie, its zonal value and
// material name the cell it was cut from, and its corners lie on the
// plane x = x0 (3-D slices).
void check_values(const MWD *mwd, double x0)
{
    for (int b = 0; b < mwd->numesh; b++) {
        const UMD *u = mwd->umd[b];
        const DBucdmesh *m = u->mesh;
        const float *f = fx::vals(u->vars[0]);
        for (int n = 0; n < m->nnodes; n++) {
            const V3 p = point(m, n);
            ASSERT_NEAR(p[0], x0, 1e-6) << n;
            ASSERT_NEAR(f[n], field(p), 1e-4) << n;
        }
        if (u->nvars < 2 || !u->mat)
            continue;
        const float *z = fx::vals(u->vars[1]);
        for (int p = 0; p < m->zones->nzones; p++)
            EXPECT_EQ(u->mat->matlist[p], int(z[p]) + 1) << p;
    }
}

// The cells (i of the zone) the polygons were cut from.
std::multiset<int> cut_cells(const MWD *mwd)
{
    std::multiset<int> i;
    for (int b = 0; b < mwd->numesh; b++) {
        const UMD *u = mwd->umd[b];
        const float *z = fx::vals(u->vars[1]);
        for (int p = 0; p < u->mesh->zones->nzones; p++)
            i.insert(int(z[p]) % (NX - 1));
    }
    return i;
}

// The planes x = X[0], X[1] (inside) and X[3], each both ways.  The cells
// that give the faces: those on the outside's inner side, or inside the
// mesh those on the negative side of the plane.
struct EdgePlane {
    int node;    // the plane x = X[node]
    double nx;   // normal (nx, 0, 0)
    int cell;    // i of the cells that give the faces
};
const EdgePlane EDGE_PLANES[] = {{0, 1, 0}, {0, -1, 0}, {1, 1, 0}, {1, -1, 1}, {3, 1, 2}, {3, -1, 2}};

class FacesInThePlane : public ::testing::TestWithParam<Kind> {};

TEST_P(FacesInThePlane, AreGivenOnceWhicheverWayTheNormalPoints)
{
    const Kind kind = GetParam();
    // Polygons of one layer of faces across x: one per face (the cells'
    // faces are two triangles each in prisms and tetrahedra).
    const int faces = (NY - 1) * (NZ - 1) * (kind == Kind::TET || kind == Kind::PRISM ? 2 : 1);
    const double area = (Y.back() - Y.front()) * (Z.back() - Z.front());
    for (const EdgePlane &e : EDGE_PLANES) {
        SCOPED_TRACE(testing::Message() << kind_name(kind) << ": x = " << X[e.node] << ", normal " << e.nx);
        const V3 o = {X[e.node], 0.7, 0.4}, n = {e.nx, 0, 0};
        MWD *mwd = grid(kind);
        aslice(mwd, o, n, 3);
        const std::vector<Polygon> polys = polygons(mwd);
        ASSERT_EQ(static_cast<int>(polys.size()), faces);
        V3 sum = {0, 0, 0};
        for (const Polygon &p : polys) {
            const V3 a = area_vector(mwd->umd[p.block]->mesh, p.nodes);
            // Every polygon runs as the cut's do: counterclockwise seen
            // from the positive side.
            EXPECT_GT(dot(a, n), 0) << p.index;
            for (int c = 0; c < 3; c++)
                sum[c] += a[c];
        }
        EXPECT_NEAR(std::fabs(sum[0]), area, 1e-5 * area);
        check_values(mwd, X[e.node]);
        const std::multiset<int> cells = cut_cells(mwd);
        EXPECT_EQ(cells.count(e.cell), cells.size());
        MWD_Free(mwd);

        // Flattened: the same polygons.
        mwd = grid(kind);
        aslice(mwd, o, n, 2);
        EXPECT_EQ(polygons(mwd).size(), polys.size());
        EXPECT_EQ(mwd->nspace, 2);
        MWD_Free(mwd);
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, FacesInThePlane,
                         ::testing::Values(Kind::RECT, Kind::CURV, Kind::HEX, Kind::PRISM, Kind::TET),
                         [](const ::testing::TestParamInfo<Kind> &i) {
                             std::string name = kind_name(i.param);
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// The faces across z of the rectilinear grid, and across y (the grid does
// not lean there), on its outside and inside, both ways.
TEST(FacesInThePlane, AcrossEveryAxisOfARectilinearBlock)
{
    const std::vector<float> *axes[3] = {&X, &Y, &Z};
    for (int a = 0; a < 3; a++)
        for (int node : {0, 2, 3})
            for (double sign : {1.0, -1.0}) {
                SCOPED_TRACE(testing::Message() << "axis " << a << " node " << node << " normal " << sign);
                V3 o = {0.3, 0.7, 0.4}, n = {0, 0, 0};
                o[a] = (*axes[a])[node];
                n[a] = sign;
                MWD *mwd = grid(Kind::RECT);
                aslice(mwd, o, n, 3);
                ASSERT_EQ(mwd->numesh, 1);
                EXPECT_EQ(mwd->umd[0]->mesh->zones->nzones, 9);
                double area = 0;
                for (const Polygon &p : polygons(mwd))
                    area += dot(area_vector(mwd->umd[0]->mesh, p.nodes), n);
                const double want = (X.back() - X.front()) * (Y.back() - Y.front()) * (Z.back() - Z.front()) /
                                    ((*axes[a]).back() - (*axes[a]).front());
                EXPECT_NEAR(area, want, 1e-5 * want);
                MWD_Free(mwd);
            }
}

// The grids with ghost layers: the cells at i = 0 and those at j = 2 are
// ghosts, so that the real domain's faces x = X[1] and y = Y[2] border a
// ghost layer.  A quad block says so by its real node range; a ucd block
// holds its ghost zones in groups of their own, before and after its real
// ones.
MWD *ghost_grid(Kind kind)
{
    if (kind == Kind::RECT || kind == Kind::CURV) {
        QMD *q = quad_block(kind == Kind::CURV);
        q->mesh->min_index[0] = 1;
        q->mesh->max_index[1] = NY - 2;
        return three_d({q});
    }
    // The groups the cells fall in: ghosts at i = 0, real, ghosts at j = 2.
    UMD *all = ucd_block(kind);
    const DBzonelist *zl = all->mesh->zones;
    const int size = zl->shapesize[0], per_cell = kind == Kind::HEX ? 1 : kind == Kind::PRISM ? 2 : 6;
    std::vector<int> lists[3], cells[3];
    for (int z = 0; z < zl->nzones; z++) {
        const int cell = z / per_cell, i = cell % (NX - 1), j = cell / (NX - 1) % (NY - 1);
        const int g = i == 0 ? 0 : j == NY - 2 ? 2 : 1;
        lists[g].insert(lists[g].end(), zl->nodelist + z * size, zl->nodelist + (z + 1) * size);
        cells[g].push_back(cell);
    }
    std::vector<fx::Point> nodes;
    for (int n = 0; n < all->mesh->nnodes; n++) {
        const V3 p = point(all->mesh, n);
        nodes.push_back({float(p[0]), float(p[1]), float(p[2])});
    }
    DBucdmesh *m = fx::ucd_mesh(3, nodes, zl->shapetype[0], size, lists[0]);
    fx::add_zone_group(m, zl->shapetype[0], size, lists[1]);
    fx::add_zone_group(m, zl->shapetype[0], size, lists[2]);
    m->zones->min_index = static_cast<int>(cells[0].size());
    m->zones->max_index = static_cast<int>(cells[0].size() + cells[1].size()) - 1;
    UMD_Free(all);
    std::vector<int> order;
    for (const std::vector<int> &c : cells) order.insert(order.end(), c.begin(), c.end());
    const int nz = static_cast<int>(order.size());
    DBucdvar *f = fx::ucd_var("f", DB_NODECENT, static_cast<int>(nodes.size()), 1, [&](int, int n) {
        return float(field({nodes[n][0], nodes[n][1], nodes[n][2]}));
    });
    DBucdvar *z = fx::ucd_var("z", DB_ZONECENT, nz, 1, [&](int, int n) { return float(order[n]); });
    UMD *u = fx::umd(m, {f, z});
    std::vector<int> mats(nz);
    for (int n = 0; n < nz; n++) mats[n] = order[n] + 1;
    u->mat = fx::material(1, {nz, 1, 1}, mats);
    return three_d({}, {u});
}

// The real polygons of a slice: those its zone lists hold between their
// real limits.
std::vector<Polygon> real_polygons(const MWD *mwd)
{
    std::vector<Polygon> out;
    for (const Polygon &p : polygons(mwd)) {
        const DBzonelist *zl = mwd->umd[p.block]->mesh->zones;
        if (p.index >= zl->min_index && p.index <= zl->max_index) out.push_back(p);
    }
    return out;
}

class GhostBorderedFaces : public ::testing::TestWithParam<Kind> {};

// A face of the real domain beside a ghost layer is given whichever way
// the normal points, into the real zones as well as into the ghosts:
// ghost zones never hide a real face.  The faces are those of the real
// cells next to the layer.
TEST_P(GhostBorderedFaces, AreGivenEitherWay)
{
    const Kind kind = GetParam();
    const int halves = kind == Kind::TET || kind == Kind::PRISM ? 2 : 1;
    struct Face {
        int axis;
        double at;
        int cell;   // i (axis x) or j (axis y) of the cells that give it
    };
    // Real cells: i 1..2, j 0..1, k 0..2.
    for (const Face &face : {Face{0, X[1], 1}, Face{1, Y[2], 1}})
        for (double sign : {1.0, -1.0}) {
            SCOPED_TRACE(testing::Message() << kind_name(kind) << ": axis " << face.axis << " at " << face.at
                                            << ", normal " << sign);
            V3 o = {1.7, 1.3, 0.9}, n = {0, 0, 0};
            o[face.axis] = face.at;
            n[face.axis] = sign;
            // The leaning grids hold the faces across x only.
            if (face.axis == 1 && kind != Kind::RECT)
                continue;
            MWD *mwd = ghost_grid(kind);
            aslice(mwd, o, n, 3);
            const std::vector<Polygon> polys = real_polygons(mwd);
            ASSERT_EQ(static_cast<int>(polys.size()), 2 * 3 * halves);
            for (const Polygon &p : polys) {
                const UMD *u = mwd->umd[p.block];
                EXPECT_GT(dot(area_vector(u->mesh, p.nodes), n), 0) << p.index;
                const int cell = int(fx::vals(u->vars[1])[p.index]);
                EXPECT_EQ(face.axis == 0 ? cell % (NX - 1) : cell / (NX - 1) % (NY - 1), face.cell) << p.index;
            }
            MWD_Free(mwd);
        }
}

INSTANTIATE_TEST_SUITE_P(Blocks, GhostBorderedFaces,
                         ::testing::Values(Kind::RECT, Kind::CURV, Kind::HEX, Kind::PRISM, Kind::TET),
                         [](const ::testing::TestParamInfo<Kind> &i) {
                             std::string name = kind_name(i.param);
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// A grid turned about z by 30 degrees, its nodes rounded to floats: the
// planes of its faces across i pass through the nodes only to within
// their rounding.  Each face is still given once, as the exact grid's.
TEST(FacesInThePlane, OfATurnedGridWhoseNodesAreRounded)
{
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    auto turned = [&](int i, int j, int k) {
        const double u = 0.1 + 0.7 * i, v = 0.3 * j, w = 0.45 * k;
        return V3{c * u - s * v, s * u + c * v, w};
    };
    for (int b = 0; b < 2; b++) {
        const bool curvilinear = b == 0;
        for (int layer : {0, 1, 3})
            for (double sign : {1.0, -1.0}) {
                SCOPED_TRACE(testing::Message() << (curvilinear ? "curvilinear" : "ucd") << " layer " << layer
                                                << " normal " << sign);
                std::vector<fx::Point> nodes;
                for (int k = 0; k < NZ; k++)
                    for (int j = 0; j < NY; j++)
                        for (int i = 0; i < NX; i++) {
                            const V3 p = turned(i, j, k);
                            nodes.push_back({float(p[0]), float(p[1]), float(p[2])});
                        }
                MWD *mwd;
                if (curvilinear) {
                    mwd = three_d({fx::qmd(fx::curv_mesh(3, {NX, NY, NZ}, [&](int i, int j, int k) {
                        return nodes[i + NX * (j + NY * k)];
                    }))});
                } else {
                    std::vector<int> list;
                    for (int k = 0; k + 1 < NZ; k++)
                        for (int j = 0; j + 1 < NY; j++)
                            for (int i = 0; i + 1 < NX; i++)
                                for (int q : {0, 1, 3, 2, 4, 5, 7, 6}) {
                                    const int di = q & 1, dj = (q >> 1) & 1, dk = q >> 2;
                                    list.push_back(i + di + NX * (j + dj + NY * (k + dk)));
                                }
                    mwd = three_d({}, {fx::umd(fx::ucd_mesh(3, nodes, DB_ZONETYPE_HEX, 8, list))});
                }
                // Through a node of the layer, as a user would give it.
                const fx::Point &at = nodes[layer + NX];
                const V3 o = {at[0], at[1], at[2]}, n = {sign * c, sign * s, 0};
                aslice(mwd, o, n, 3);
                const std::vector<Polygon> polys = polygons(mwd);
                EXPECT_EQ(polys.size(), 9u);
                double area = 0;
                for (const Polygon &p : polys) {
                    const V3 a = area_vector(mwd->umd[p.block]->mesh, p.nodes);
                    EXPECT_GT(dot(a, n), 0);
                    area += dot(a, n);
                }
                EXPECT_NEAR(area, 0.3 * 3 * 0.45 * 3, 1e-5);
                MWD_Free(mwd);
            }
    }
}

// Two blocks side by side along x, meeting at x = 1, as rectilinear
// blocks, as ucd blocks, and as rectilinear or ucd blocks that each hold a
// layer of the other's zones as ghosts.  A plane on the seam gives its faces
// once, from one block, both ways; a plane on the outside gives the outer
// faces.  The window's copies for picks hold the same polygons.
enum class Pair { RECT, UCD, GHOSTS, CURV, MIXED, UCD_GHOSTS };

MWD *pair_of_blocks(Pair pair)
{
    const std::vector<float> left = {0, 0.5f, 1}, right = {1, 1.5f, 2}, left_g = {0, 0.5f, 1, 1.5f},
                             right_g = {0.5f, 1, 1.5f, 2};
    auto rect = [](const std::vector<float> &x, int lo, int hi) {
        DBquadmesh *m = fx::rect_mesh({x, Y, Z});
        m->min_index[0] = lo;
        m->max_index[0] = hi;
        DBquadvar *f = fx::quad_var("f", 3, fx::node_dims(m), false, 1, [&](int, int i, int j, int k) {
            return float(field({x[i], Y[j], Z[k]}));
        });
        return fx::qmd(m, {f});
    };
    auto curv = [](const std::vector<float> &x) {
        DBquadmesh *m = fx::curv_mesh(3, {3, NY, NZ}, [&](int i, int j, int k) { return fx::Point{x[i], Y[j], Z[k]}; });
        DBquadvar *f = fx::quad_var("f", 3, fx::node_dims(m), false, 1, [&](int, int i, int j, int k) {
            return float(field({x[i], Y[j], Z[k]}));
        });
        return fx::qmd(m, {f});
    };
    if (pair == Pair::CURV)
        return three_d({curv(left), curv(right)});
    if (pair == Pair::MIXED)
        return three_d({rect(left, 0, 2), curv(right)});
    if (pair == Pair::GHOSTS)
        return three_d({rect(left_g, 0, 2), rect(right_g, 1, 3)});
    if (pair == Pair::RECT)
        return three_d({rect(left, 0, 2), rect(right, 0, 2)});
    // Hexahedra of the cells along x; with ghost the cells at i = ghost
    // are ghost zones, a group of their own before or after the real ones.
    auto ucd = [](const std::vector<float> &x, int ghost = -1) {
        const int nx = static_cast<int>(x.size());
        std::vector<fx::Point> nodes;
        for (int k = 0; k < NZ; k++)
            for (int j = 0; j < NY; j++)
                for (int i = 0; i < nx; i++)
                    nodes.push_back({x[i], Y[j], Z[k]});
        std::vector<int> lists[3];
        auto id = [nx](int i, int j, int k) { return i + nx * (j + NY * k); };
        for (int k = 0; k + 1 < NZ; k++)
            for (int j = 0; j + 1 < NY; j++)
                for (int i = 0; i + 1 < nx; i++)
                    for (int n : {id(i, j, k), id(i + 1, j, k), id(i + 1, j + 1, k), id(i, j + 1, k),
                                  id(i, j, k + 1), id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)})
                        lists[i != ghost ? 1 : i == 0 ? 0 : 2].push_back(n);
        DBucdvar *f = fx::ucd_var("f", DB_NODECENT, static_cast<int>(nodes.size()), 1, [&](int, int n) {
            return float(field({nodes[n][0], nodes[n][1], nodes[n][2]}));
        });
        const int first = lists[0].empty() ? 1 : 0;
        DBucdmesh *m = fx::ucd_mesh(3, nodes, DB_ZONETYPE_HEX, 8, lists[first]);
        for (int g = first + 1; g < 3; g++)
            if (!lists[g].empty())
                fx::add_zone_group(m, DB_ZONETYPE_HEX, 8, lists[g]);
        m->zones->min_index = static_cast<int>(lists[0].size()) / 8;
        m->zones->max_index = m->zones->min_index + static_cast<int>(lists[1].size()) / 8 - 1;
        return fx::umd(m, {f});
    };
    if (pair == Pair::UCD_GHOSTS)
        return three_d({}, {ucd(left_g, 2), ucd(right_g, 0)});
    return three_d({}, {ucd(left), ucd(right)});
}

TEST(FacesInThePlane, OnTheSeamBetweenBlocksAreGivenOnce)
{
    const double face = (Y.back() - Y.front()) * (Z.back() - Z.front());
    for (Pair pair : {Pair::RECT, Pair::UCD, Pair::GHOSTS, Pair::CURV, Pair::MIXED, Pair::UCD_GHOSTS})
        for (double x0 : {0.0, 1.0, 2.0})
            for (double sign : {1.0, -1.0}) {
                SCOPED_TRACE(testing::Message() << "pair " << static_cast<int>(pair) << " x = " << x0 << " normal "
                                                << sign);
                const V3 o = {x0, 0.2, 0.3}, n = {sign, 0, 0};
                MWD *mwd = pair_of_blocks(pair);
                aslice(mwd, o, n, 3);
                const std::vector<Polygon> polys = real_polygons(mwd);
                EXPECT_EQ(polys.size(), 9u);
                std::set<int> blocks;
                double area = 0;
                for (const Polygon &p : polys) {
                    area += dot(area_vector(mwd->umd[p.block]->mesh, p.nodes), n);
                    blocks.insert(p.block);
                }
                EXPECT_NEAR(area, face, 1e-5 * face);
                EXPECT_EQ(blocks.size(), 1u);
                check_values(mwd, x0);
                MWD_Free(mwd);

                // The copies picks cut with the window's slice.
                mwd = pair_of_blocks(pair);
                SliceFrame f;
                const double up[3] = {0, 0, 1};
                ASSERT_EQ(CalcSliceFrame(o.data(), n.data(), up, 2, mwd->min_extents, mwd->max_extents, &f), 0);
                double plane[4] = {f.z[0], f.z[1], f.z[2], -dot({f.z[0], f.z[1], f.z[2]}, o)}, M[16] = {};
                const double *axes[3] = {f.x, f.y, f.z};
                for (int r = 0; r < 3; r++)
                    for (int c = 0; c < 3; c++)
                        M[4 * r + c] = axes[c][r];
                for (int c = 0; c < 3; c++)
                    M[12 + c] = -dot({axes[c][0], axes[c][1], axes[c][2]}, o);
                M[15] = 1;
                std::vector<UMD *> copies = SliceBlocks(mwd, 2, M, plane);
                ASSERT_EQ(static_cast<int>(copies.size()), mwd->nqmesh + mwd->numesh);
                int count = 0;
                for (UMD *u : copies) {
                    const DBzonelist *zl = u->mesh->zones;
                    count += zl && zl->nzones > 0 ? zl->max_index - zl->min_index + 1 : 0;
                    UMD_Free(u);
                }
                EXPECT_EQ(count, 9);
                MWD_Free(mwd);
            }
}

// ---------------------------------------------------------------------------
// Orthogonal slices across a falling axis.

OrthoSliceRequest request(int kind, int axis)
{
    OrthoSliceRequest r{};
    r.kind = kind;
    r.axis = axis;
    r.block = r.group = -1;
    return r;
}

// A rectilinear block whose axis `axis` falls or rises, with a node field
// and a zone field of the same values at the same places either way, and
// the material of the zone field.
MWD *ramp_block(int axis, bool falling)
{
    std::vector<std::vector<float>> ax = {{0, 1, 2.5f, 3, 4.5f}, {0, 0.5f, 2, 3}, {-1, 0, 1.5f}};
    const std::vector<std::vector<float>> rising = ax;
    const int n = static_cast<int>(ax[axis].size());
    if (falling)
        std::reverse(ax[axis].begin(), ax[axis].end());
    DBquadmesh *m = fx::rect_mesh(ax);
    // Index along the rising axis of node (or zone) i.
    auto rise = [&](int i, int count) { return falling ? count - 1 - i : i; };
    auto at = [&](int i, int j, int k) {
        int ijk[3] = {i, j, k};
        ijk[axis] = rise(ijk[axis], n);
        return V3{rising[0][ijk[0]], rising[1][ijk[1]], rising[2][ijk[2]]};
    };
    DBquadvar *f = fx::quad_var("f", 3, fx::node_dims(m), false, 1, [&](int, int i, int j, int k) {
        const V3 p = at(i, j, k);
        return float(p[0] + 10 * p[1] + 100 * p[2]);
    });
    const std::array<int, 3> zd = fx::zone_dims(m);
    auto cell = [&](int i, int j, int k) {
        int ijk[3] = {i, j, k};
        ijk[axis] = rise(ijk[axis], n - 1);
        return ijk[0] + 4 * ijk[1] + 12 * ijk[2];
    };
    DBquadvar *z = fx::quad_var("z", 3, zd, true, 1, [&](int, int i, int j, int k) { return float(cell(i, j, k)); });
    QMD *q = fx::qmd(m, {f, z});
    std::vector<int> list;
    for (int k = 0; k < zd[2]; k++)
        for (int j = 0; j < zd[1]; j++)
            for (int i = 0; i < zd[0]; i++)
                list.push_back(cell(i, j, k) + 1);
    q->mat = fx::material(3, zd, list);
    return three_d({q});
}

TEST(OrthogonalSlice, AcrossAFallingAxisGivesTheRisingAxisPlane)
{
    const int zones[3] = {4, 3, 2};
    for (int axis = 0; axis < 3; axis++) {
        const float lo = axis == 2 ? -1.0f : 0.0f, hi = axis == 0 ? 4.5f : axis == 1 ? 3.0f : 1.5f;
        struct Form {
            int kind;   // 0 zone, 1 coordinate, 2 percent
            double v;
        };
        std::vector<Form> forms = {{1, lo + 0.3 * (hi - lo)}, {1, 1.0}, {1, lo}, {1, hi}, {1, hi + 5},
                                   {2, 0},   {2, 37},   {2, 100}};
        for (int z = 0; z < zones[axis]; z++)
            forms.push_back({0, double(z)});
        for (const Form &form : forms) {
            SCOPED_TRACE(testing::Message() << "axis " << axis << " form " << form.kind << " at " << form.v);
            MWD *sliced[2];
            for (int falling = 0; falling < 2; falling++) {
                OrthoSliceRequest r = request(form.kind, axis);
                // A zone is named by its index: along the falling axis the
                // same zone counts from the other end.
                r.index = static_cast<int>(form.v);
                if (form.kind == 0 && falling)
                    r.index = zones[axis] - 1 - r.index;
                r.coord = static_cast<float>(form.v);
                r.percent = static_cast<float>(form.v);
                sliced[falling] = ramp_block(axis, falling);
                ASSERT_EQ(OrthogonalSlice(sliced[falling], &r), 0);
                ASSERT_EQ(sliced[falling]->nqmesh, 1) << "falling " << falling;
            }
            const QMD *a = sliced[0]->qmd[0], *b = sliced[1]->qmd[0];
            for (int c = 0; c < 2; c++) {
                ASSERT_EQ(a->mesh->dims[c], b->mesh->dims[c]);
                for (int i = 0; i < a->mesh->dims[c]; i++)
                    EXPECT_EQ(static_cast<const float *>(a->mesh->coords[c])[i],
                              static_cast<const float *>(b->mesh->coords[c])[i]);
            }
            for (int v = 0; v < 2; v++) {
                ASSERT_EQ(a->vars[v]->nels, b->vars[v]->nels);
                for (int e = 0; e < a->vars[v]->nels; e++)
                    EXPECT_FLOAT_EQ(fx::vals(a->vars[v])[e], fx::vals(b->vars[v])[e]) << "var " << v << " at " << e;
            }
            for (int e = 0; e < a->mat->dims[0] * a->mat->dims[1]; e++)
                EXPECT_EQ(a->mat->matlist[e], b->mat->matlist[e]) << e;
            for (MWD *m : sliced)
                MWD_Free(m);
        }
    }
}

// The plane across x as an orthogonal slice makes it, the blocks cut by
// it all at once: the seam's faces once, from one block; a rectilinear
// block left to the caller gives its faces in the plane itself, so that
// the curvilinear block beside it gives none of them.
TEST(FacesInThePlane, OfBlocksCutByAFrameTogetherAreGivenOnce)
{
    for (Pair pair : {Pair::UCD, Pair::CURV, Pair::MIXED})
        for (double x0 : {0.0, 1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << "pair " << static_cast<int>(pair) << " x = " << x0);
            MWD *mwd = pair_of_blocks(pair);
            SliceFrame f{{x0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 1, 1};
            std::vector<UMD *> cut = ArbSliceBlocksFrame(mwd, 2, &f, true);
            ASSERT_EQ(cut.size(), 2u);
            int count = 0;
            for (UMD *u : cut)
                if (u) {
                    count += u->mesh->zones ? u->mesh->zones->nzones : 0;
                    UMD_Free(u);
                }
            EXPECT_EQ(cut[0] == nullptr, pair == Pair::MIXED);
            EXPECT_EQ(count, pair == Pair::MIXED && x0 < 2 ? 0 : 9);
            MWD_Free(mwd);
        }
}

// An orthogonal slice across x at the two blocks' seam and at their outer
// ends: the faces there once each.
TEST(FacesInThePlane, OfAnOrthogonalSliceOnTheSeamAreGivenOnce)
{
    for (Pair pair : {Pair::UCD, Pair::CURV, Pair::MIXED})
        for (double x0 : {0.0, 1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << "pair " << static_cast<int>(pair) << " x = " << x0);
            MWD *mwd = pair_of_blocks(pair);
            OrthoSliceRequest r{};
            r.kind = 1;
            r.axis = 0;
            r.block = r.group = -1;
            r.coord = static_cast<float>(x0);
            ASSERT_EQ(OrthogonalSlice(mwd, &r), 0);
            int faces = 0;
            for (int b = 0; b < mwd->nqmesh; b++)
                faces += (mwd->qmd[b]->mesh->dims[0] - 1) * (mwd->qmd[b]->mesh->dims[1] - 1);
            for (int b = 0; b < mwd->numesh; b++)
                faces += mwd->umd[b]->mesh->zones->nzones;
            EXPECT_EQ(faces, 9);
            MWD_Free(mwd);
        }
}

// ---------------------------------------------------------------------------
// Through korvexx: what a user saw.

// The grid (not leaning) in a file, as a rectilinear, curvilinear or ucd
// block; x rising, or falling (rectilinear).
void write_grid_file(const std::string &path, Kind kind, bool falling = false, float shift = 0)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "edges", DB_HXF);
    ASSERT_NE(f, nullptr);
    std::vector<float> x = X, px, py, pz, d, zv;
    for (float &v : x)
        v += shift;
    if (falling)
        std::reverse(x.begin(), x.end());
    for (int k = 0; k < NZ; k++)
        for (int j = 0; j < NY; j++)
            for (int i = 0; i < NX; i++) {
                px.push_back(x[i]), py.push_back(Y[j]), pz.push_back(Z[k]);
                d.push_back(float(field({x[i], Y[j], Z[k]})));
            }
    for (int k = 0; k + 1 < NZ; k++)
        for (int j = 0; j + 1 < NY; j++)
            for (int i = 0; i + 1 < NX; i++)
                zv.push_back(float(zone_number(falling ? NX - 2 - i : i, j, k)));
    const int dims[3] = {NX, NY, NZ}, zdims[3] = {NX - 1, NY - 1, NZ - 1};
    if (kind == Kind::RECT || kind == Kind::CURV) {
        const void *rect[3] = {x.data(), Y.data(), Z.data()}, *curv[3] = {px.data(), py.data(), pz.data()};
        ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, kind == Kind::CURV ? curv : rect, dims, 3, DB_FLOAT,
                                kind == Kind::CURV ? DB_NONCOLLINEAR : DB_COLLINEAR, nullptr),
                  0);
        ASSERT_EQ(DBPutQuadvar1(f, "d", "mesh", d.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
        ASSERT_EQ(DBPutQuadvar1(f, "zv", "mesh", zv.data(), zdims, 3, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr),
                  0);
    } else {
        std::vector<int> list;
        auto id = [](int i, int j, int k) { return i + NX * (j + NY * k); };
        for (int k = 0; k + 1 < NZ; k++)
            for (int j = 0; j + 1 < NY; j++)
                for (int i = 0; i + 1 < NX; i++)
                    for (int n : {id(i, j, k), id(i + 1, j, k), id(i + 1, j + 1, k), id(i, j + 1, k), id(i, j, k + 1),
                                  id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)})
                        list.push_back(n);
        const int nz = static_cast<int>(zv.size()), nn = static_cast<int>(d.size());
        const int type = DB_ZONETYPE_HEX, size = 8;
        ASSERT_EQ(DBPutZonelist2(f, "zl", nz, 3, list.data(), static_cast<int>(list.size()), 0, 0, 0, &type, &size,
                                 &nz, 1, nullptr),
                  0);
        const void *coords[3] = {px.data(), py.data(), pz.data()};
        ASSERT_EQ(DBPutUcdmesh(f, "mesh", 3, nullptr, coords, nn, nz, "zl", nullptr, DB_FLOAT, nullptr), 0);
        ASSERT_EQ(DBPutUcdvar1(f, "d", "mesh", d.data(), nn, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
        ASSERT_EQ(DBPutUcdvar1(f, "zv", "mesh", zv.data(), nz, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
    }
    ASSERT_EQ(DBClose(f), 0);
}

// The range minmax reports for a variable; false when it reports none.
bool range_of(const std::string &out, const std::string &name, double *mn, double *mx)
{
    const std::string head = name + " -- Min = ";
    const size_t at = out.find(head);
    int n0, n1;
    return at != std::string::npos &&
           std::sscanf(out.c_str() + at + head.size(), "%lg (%*s %d)   Max = %lg (%*s %d)", mn, &n0, mx, &n1) == 4;
}

// aslice on the outer faces and an inner face of each kind of block, the
// normal into the mesh and out of it: the field's range on the face.
TEST(SliceEdgesThroughKorvexx, AsliceOnFacesBothWays)
{
    for (Kind kind : {Kind::RECT, Kind::CURV, Kind::HEX}) {
        SCOPED_TRACE(kind_name(kind));
        kvxtest::TempDir dir;
        write_grid_file(dir.file("grid.brek"), kind);
        std::string script = "open grid.brek\n";
        char line[200];
        int k = 0;
        for (const EdgePlane &e : EDGE_PLANES) {
            std::snprintf(line, sizeof line, "defvar s%d aslice(d, %g,1.3,0.7, %g,0,0, 0,0,1)\nminmax s%d\n", k,
                          X[e.node], e.nx, k);
            script += line;
            k++;
        }
        const kvxtest::RunResult r = kvxtest::run_headless(dir.path(), script);
        EXPECT_EQ(r.err, "");
        k = 0;
        for (const EdgePlane &e : EDGE_PLANES) {
            double mn = 0, mx = 0;
            ASSERT_TRUE(range_of(r.out, "s" + std::to_string(k), &mn, &mx)) << "plane " << k << "\n" << r.out;
            EXPECT_NEAR(mn, field({X[e.node], Y.back(), Z.front()}), 1e-5) << "plane " << k;
            EXPECT_NEAR(mx, field({X[e.node], Y.front(), Z.back()}), 1e-5) << "plane " << k;
            k++;
        }
    }
}

// oslice at both ends of the extents of curvilinear and ucd blocks (the
// grid from x = 1, where the plane placed a hair inside the extents
// rounds onto the outer nodes), and through an inner face.
TEST(SliceEdgesThroughKorvexx, OsliceOnTheOuterFaces)
{
    for (Kind kind : {Kind::RECT, Kind::CURV, Kind::HEX}) {
        SCOPED_TRACE(kind_name(kind));
        kvxtest::TempDir dir;
        write_grid_file(dir.file("grid.brek"), kind, false, 1);
        const kvxtest::RunResult r = kvxtest::run_headless(
            dir.path(), "open grid.brek\ndefvar a oslice(d, px=0)\nminmax a\ndefvar b oslice(d, px=100)\nminmax b\n"
                        "defvar c oslice(d, xx=2)\nminmax c\n");
        EXPECT_EQ(r.err, "");
        const struct {
            const char *name;
            double x;
        } want[] = {{"a", 1}, {"b", 4}, {"c", 2}};
        for (const auto &w : want) {
            double mn = 0, mx = 0;
            ASSERT_TRUE(range_of(r.out, w.name, &mn, &mx)) << w.name << "\n" << r.out;
            EXPECT_NEAR(mn, field({w.x, Y.back(), Z.front()}), 1e-5) << w.name;
            EXPECT_NEAR(mx, field({w.x, Y.front(), Z.back()}), 1e-5) << w.name;
        }
    }
}

// oslice across the falling x axis in its three forms: the same ranges of
// the node field and of the zone field as across the same block with x
// rising (the zones named by index count from the other end).
TEST(SliceEdgesThroughKorvexx, OsliceAcrossAFallingAxis)
{
    const char *const forms[][2] = {{"xx=0.4", "xx=0.4"}, {"xx=2.5", "xx=2.5"}, {"px=0", "px=0"},
                                    {"px=55", "px=55"},   {"px=100", "px=100"}, {"ix=0", "ix=2"},
                                    {"ix=1", "ix=1"},     {"ix=2", "ix=0"}};
    std::string out[2];
    for (int falling = 0; falling < 2; falling++) {
        kvxtest::TempDir dir;
        write_grid_file(dir.file("grid.brek"), Kind::RECT, falling);
        std::string script = "open grid.brek\n";
        int k = 0;
        for (const auto &f : forms) {
            const std::string n = std::to_string(k++), form = f[falling];
            script += "defvar n" + n + " oslice(d, " + form + ")\nminmax n" + n + "\n";
            script += "defvar z" + n + " oslice(zv, " + form + ")\nminmax z" + n + "\n";
        }
        const kvxtest::RunResult r = kvxtest::run_headless(dir.path(), script);
        EXPECT_EQ(r.err, "") << "falling " << falling;
        out[falling] = r.out;
    }
    for (size_t k = 0; k < sizeof forms / sizeof forms[0]; k++)
        for (const char *v : {"n", "z"}) {
            const std::string name = v + std::to_string(k);
            double mn[2], mx[2];
            for (int falling = 0; falling < 2; falling++)
                ASSERT_TRUE(range_of(out[falling], name, &mn[falling], &mx[falling]))
                    << name << " falling " << falling << "\n" << out[falling];
            EXPECT_EQ(mn[1], mn[0]) << name;
            EXPECT_EQ(mx[1], mx[0]) << name;
        }
}

}  // namespace slice_edges
