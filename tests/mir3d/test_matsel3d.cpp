// 3-D material selection: blocks replaced by ucd blocks holding the
// selected materials' surfaces, with the variable carried onto them or the
// triangles merged into polygons; ucd zone lists that cannot be used fail
// the surface with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brek/brek.h"
#include "engine/data/expr.h"
#include "engine/operators/matsel3d.h"
#include "engine/data/mwd.h"
#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir3d.h"
#include "tests/mir3d/samples3d.h"

namespace {


float linear(float x, float y, float z) { return 2 * x + 3 * y - z + 1; }

// One curvilinear quad block of the grid with its material and, when
// given, a node field.
MWD *quad_mwd(const Grid3 &g, bool with_field)
{
    const int n = g.n, nn = n + 1;
    MWD *mwd = MWD_New();
    QMD *q = QMD_New();
    DBquadmesh *m = DBAllocQuadmesh();
    m->coordtype = DB_NONCOLLINEAR;
    m->datatype = DB_FLOAT;
    m->ndims = m->nspace = 3;
    m->coords[0] = copy_of(g.x);
    m->coords[1] = copy_of(g.y);
    m->coords[2] = copy_of(g.z);
    m->nnodes = nn * nn * nn;
    for (int a = 0; a < 3; a++) {
        m->dims[a] = nn;
        m->min_index[a] = 0;
        m->max_index[a] = n;
        m->max_extents[a] = 1;
    }
    q->mesh = m;
    const MatArrays ma = quad_material(g);
    DBmaterial *mat = DBAllocMaterial();
    mat->ndims = 3;
    for (int a = 0; a < 3; a++) mat->dims[a] = n;
    mat->stride[0] = 1;
    mat->stride[1] = n;
    mat->stride[2] = n * n;
    mat->nmat = 2;
    mat->matnos = copy_of(std::vector<int>{1, 2});
    mat->matlist = copy_of(ma.matlist);
    mat->mixlen = ma.mixlen();
    mat->datatype = DB_FLOAT;
    mat->mix_vf = copy_of(ma.mix_vf);
    mat->mix_next = copy_of(ma.mix_next);
    mat->mix_mat = copy_of(ma.mix_mat);
    q->mat = mat;
    if (with_field) {
        DBquadvar *v = DBAllocQuadvar();
        v->datatype = DB_FLOAT;
        v->ndims = 3;
        v->nvals = 1;
        v->nels = nn * nn * nn;
        for (int a = 0; a < 3; a++) v->dims[a] = nn;
        std::vector<float> f(v->nels);
        for (int k = 0; k < v->nels; k++) f[k] = linear(g.x[k], g.y[k], g.z[k]);
        v->vals = static_cast<void **>(std::malloc(sizeof(void *)));
        v->vals[0] = copy_of(f);
        q->vars = static_cast<DBquadvar **>(std::malloc(sizeof(DBquadvar *)));
        q->vars[0] = v;
        q->nvars = 1;
    }
    mwd->qmd = static_cast<QMD **>(std::malloc(sizeof(QMD *)));
    mwd->qmd[0] = q;
    mwd->nqmesh = 1;
    mwd->ndims = mwd->nspace = 3;
    return mwd;
}

// A node field that is linear in space reaches every surface node exactly:
// the points' weights over their zone's corners reproduce the position.
TEST(Matsel3d, LinearNodeFieldIsCarriedOntoTheSurface)
{
    const Grid3 g = make_grid3(5, sphere_material, 5);
    MWD *mwd = quad_mwd(g, true);
    const int sel[1] = {1};
    ASSERT_EQ(MWD_Matsel3D(mwd, sel, 1, 0), 0);
    ASSERT_EQ(mwd->nqmesh, 0);
    ASSERT_EQ(mwd->numesh, 1);
    const UMD *u = mwd->umd[0];
    const DBucdmesh *m = u->mesh;
    ASSERT_GT(m->nnodes, 0);
    ASSERT_EQ(u->nvars, 1);
    const DBucdvar *v = u->vars[0];
    EXPECT_EQ(v->centering, DB_NODECENT);
    ASSERT_EQ(v->nels, m->nnodes);
    const float *x = static_cast<const float *>(m->coords[0]), *y = static_cast<const float *>(m->coords[1]),
                *z = static_cast<const float *>(m->coords[2]);
    const float *f = static_cast<const float *>(v->vals[0]);
    for (int k = 0; k < m->nnodes; k++)
        ASSERT_NEAR(f[k], linear(x[k], y[k], z[k]), 1e-5) << "node " << k;
    const DBfacelist *fl = m->faces;
    ASSERT_NE(fl, nullptr);
    ASSERT_EQ(fl->nshapes, 1);
    EXPECT_EQ(fl->shapesize[0], 3);
    EXPECT_EQ(fl->nfaces, fl->shapecnt[0]);
    for (int k = 0; k < fl->lnodelist; k++) {
        ASSERT_GE(fl->nodelist[k], 0);
        ASSERT_LT(fl->nodelist[k], m->nnodes);
    }
    MWD_Free(mwd);
}

// One ucd block of the grid's cells as zones of one kind, with its
// material and a node field.
MWD *ucd_mwd(const Grid3 &g, UcdKind kind, float (*field)(float, float, float))
{
    const Ucd3Sample u = make_ucd3(g, kind);
    MWD *mwd = MWD_New();
    UMD *b = UMD_New();
    DBucdmesh *m = DBAllocUcdmesh();
    m->datatype = DB_FLOAT;
    m->ndims = 3;
    const int nnodes = static_cast<int>(u.x.size());
    m->nnodes = nnodes;
    m->coords[0] = copy_of(u.x);
    m->coords[1] = copy_of(u.y);
    m->coords[2] = copy_of(u.z);
    for (int a = 0; a < 3; a++) m->max_extents[a] = 1;
    DBzonelist *zl = DBAllocZonelist();
    zl->ndims = 3;
    zl->nzones = u.nzones;
    zl->nshapes = static_cast<int>(u.shapecnt.size());
    zl->shapecnt = copy_of(u.shapecnt);
    zl->shapesize = copy_of(u.shapesize);
    zl->shapetype = copy_of(u.shapetype);
    zl->nodelist = copy_of(u.nodelist);
    zl->lnodelist = static_cast<int>(u.nodelist.size());
    zl->min_index = 0;
    zl->max_index = u.nzones - 1;
    m->zones = zl;
    b->mesh = m;
    DBmaterial *mat = DBAllocMaterial();
    mat->ndims = 1;
    mat->dims[0] = u.nzones;
    mat->stride[0] = 1;
    mat->nmat = 2;
    mat->matnos = copy_of(std::vector<int>{1, 2});
    mat->matlist = copy_of(u.mat.matlist);
    mat->mixlen = u.mat.mixlen();
    mat->datatype = DB_FLOAT;
    mat->mix_vf = copy_of(u.mat.mix_vf);
    mat->mix_next = copy_of(u.mat.mix_next);
    mat->mix_mat = copy_of(u.mat.mix_mat);
    b->mat = mat;
    DBucdvar *v = DBAllocUcdvar();
    v->datatype = DB_FLOAT;
    v->ndims = 3;
    v->nvals = 1;
    v->nels = nnodes;
    v->centering = DB_NODECENT;
    std::vector<float> f(static_cast<size_t>(nnodes));
    for (int k = 0; k < nnodes; k++) f[k] = field(u.x[k], u.y[k], u.z[k]);
    v->vals = static_cast<void **>(std::malloc(sizeof(void *)));
    v->vals[0] = copy_of(f);
    b->vars = static_cast<DBucdvar **>(std::malloc(sizeof(DBucdvar *)));
    b->vars[0] = v;
    b->nvars = 1;
    mwd->umd = static_cast<UMD **>(std::malloc(sizeof(UMD *)));
    mwd->umd[0] = b;
    mwd->numesh = 1;
    mwd->ndims = mwd->nspace = 3;
    return mwd;
}

// The same on ucd zones of every kind, at every subdivision level: each
// surface node's value is a weighted mean of the values of its zone's
// nodes, so that a field linear in space is met exactly there and no
// value falls outside the field's range.
TEST(Matsel3d, LinearNodeFieldIsCarriedOntoUcdSurfaces)
{
    const Grid3 g = make_grid3(4, sphere_material, 5);
    const int saved = MirSubdiv;
    for (UcdKind kind : {UcdKind::HEX, UcdKind::TET, UcdKind::PRISM, UcdKind::PYRAMID, UcdKind::MIXED})
        for (int level = 1; level <= 3; level++) {
            MirSubdiv = level;
            MWD *mwd = ucd_mwd(g, kind, linear);
            for (int selected = 1; selected <= 2; selected++) {
                MWD *copy = MWD_Copy(mwd);
                ASSERT_NE(copy, nullptr);
                const int sel[1] = {selected};
                ASSERT_EQ(MWD_Matsel3D(copy, sel, 1, 0), 0);
                ASSERT_EQ(copy->numesh, 1);
                const UMD *u = copy->umd[0];
                const DBucdmesh *m = u->mesh;
                ASSERT_GT(m->nnodes, 0);
                const float *x = static_cast<const float *>(m->coords[0]),
                            *y = static_cast<const float *>(m->coords[1]),
                            *z = static_cast<const float *>(m->coords[2]);
                const float *f = static_cast<const float *>(u->vars[0]->vals[0]);
                int off = 0;
                for (int k = 0; k < m->nnodes; k++) off += std::fabs(f[k] - linear(x[k], y[k], z[k])) > 1e-4f;
                EXPECT_EQ(off, 0) << "kind " << static_cast<int>(kind) << " level " << level << " material "
                                  << selected << " of " << m->nnodes << " nodes";
                MWD_Free(copy);
            }
            MWD_Free(mwd);
        }
    MirSubdiv = saved;
}

// Polygon mode: the same surface merged zone by zone, groups by increasing
// vertex count, every node in range and no variables.
TEST(Matsel3d, PolygonModeMergesTrianglesPerZone)
{
    const Grid3 g = make_grid3(5, sphere_material, 5);
    MWD *mwd = quad_mwd(g, true);
    const int sel[1] = {1};
    ASSERT_EQ(MWD_Matsel3D(mwd, sel, 1, 1), 0);
    ASSERT_EQ(mwd->numesh, 1);
    const UMD *u = mwd->umd[0];
    EXPECT_EQ(u->nvars, 0);
    const DBfacelist *fl = u->mesh->faces;
    ASSERT_GT(fl->nfaces, 0);
    long len = 0;
    int faces = 0;
    for (int gi = 0; gi < fl->nshapes; gi++) {
        if (gi > 0) {
            EXPECT_GT(fl->shapesize[gi], fl->shapesize[gi - 1]);
        }
        len += static_cast<long>(fl->shapesize[gi]) * fl->shapecnt[gi];
        faces += fl->shapecnt[gi];
    }
    EXPECT_EQ(len, fl->lnodelist);
    EXPECT_EQ(faces, fl->nfaces);
    for (long k = 0; k < len; k++) ASSERT_LT(fl->nodelist[k], u->mesh->nnodes);
    for (int k = 0; k < fl->nfaces; k++) EXPECT_LT(fl->zoneno[k], 125);
    MWD_Free(mwd);
}

TEST(Matsel3d, TwoTrianglesMergeIntoAQuadrilateral)
{
    // (a, b, c) + (c, b, d) -> a, b, d, c
    const auto polys = merge_surface_triangles({10, 11, 12, 12, 11, 13}, {1, 1});
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0], (std::vector<int>{10, 11, 13, 12}));
    // Another category stays apart.
    EXPECT_EQ(merge_surface_triangles({10, 11, 12, 12, 11, 13}, {1, 2}).size(), 2u);
    // More than 400 triangles of one zone merge without a limit.
    std::vector<int> fan, cats;
    for (int k = 0; k < 450; k++) {
        fan.insert(fan.end(), {0, k + 1, k + 2});
        cats.push_back(3);
    }
    const auto big = merge_surface_triangles(fan, cats);
    ASSERT_EQ(big.size(), 1u);
    EXPECT_EQ(big[0].size(), 452u);
}

// The merge as a plain search: for each triangle added, every triangle in
// order and every edge of the polygon.  The reference for small cases.
std::vector<std::vector<int>> merge_by_search(const std::vector<int> &tris, const std::vector<int> &cats)
{
    std::vector<std::vector<int>> out;
    std::vector<char> taken(cats.size(), 0);
    for (size_t first = 0; first < cats.size(); first++) {
        if (taken[first]) continue;
        taken[first] = 1;
        std::vector<int> poly(tris.begin() + 3 * first, tris.begin() + 3 * first + 3);
        for (bool added = true; added;) {
            added = false;
            for (size_t k = 0; k < cats.size() && !added; k++) {
                if (taken[k] || cats[k] != cats[first]) continue;
                const int X = tris[3 * k], Y = tris[3 * k + 1], Z = tris[3 * k + 2];
                for (size_t i = 0; i < poly.size() && !added; i++) {
                    const int a = poly[i], b = poly[(i + 1) % poly.size()];
                    const int c = a == Y && b == X ? Z : a == Z && b == Y ? X : a == X && b == Z ? Y : -1;
                    if (c < 0) continue;
                    poly.insert(poly.begin() + static_cast<long>(i) + 1, c);
                    taken[k] = 1;
                    added = true;
                }
            }
        }
        for (bool spike = true; spike && poly.size() >= 3;) {
            spike = false;
            const size_t n = poly.size();
            for (size_t i = 0; i < n && !spike; i++)
                if (poly[i] == poly[(i + 2) % n]) {
                    const size_t a = (i + 1) % n, b = (i + 2) % n;
                    poly.erase(poly.begin() + static_cast<long>(std::max(a, b)));
                    poly.erase(poly.begin() + static_cast<long>(std::min(a, b)));
                    spike = true;
                }
        }
        out.push_back(poly);
    }
    return out;
}

// Triangles of a few shared nodes in two categories, in random order and
// turn, join as the plain search joins them.
TEST(Matsel3d, MergingFollowsThePlainSearch)
{
    unsigned seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
    };
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE(round);
        const int n = 1 + next(40), nodes = 4 + next(12);
        std::vector<int> tris, cats;
        for (int k = 0; k < n; k++) {
            for (int c = 0; c < 3; c++) tris.push_back(next(nodes));
            cats.push_back(next(2));
        }
        EXPECT_EQ(merge_surface_triangles(tris, cats), merge_by_search(tris, cats));
    }
}

// A fan whose next triangle always comes last: the plain search went
// through every triangle left and every edge for each one added, some
// 10^11 steps here; the merge follows the shared edges.
TEST(Matsel3d, AFanInTheWorstOrderMergesAsAnyOther)
{
    const int n = 10000;
    std::vector<int> tris = {0, 1, 2}, cats = {7};
    for (int k = n - 1; k >= 1; k--) {
        tris.insert(tris.end(), {0, k + 1, k + 2});
        cats.push_back(7);
    }
    const auto polys = merge_surface_triangles(tris, cats);
    ASSERT_EQ(polys.size(), 1u);
    ASSERT_EQ(polys[0].size(), static_cast<size_t>(n + 2));
    for (int v = 0; v < n + 2; v++) EXPECT_EQ(polys[0][static_cast<size_t>(v)], v);
}

// No selected material in the block: no block in triangle mode, a block
// without faces in polygon mode.
TEST(Matsel3d, AbsentMaterialGivesNoBlockOrAnEmptyOne)
{
    const Grid3 g = make_slab(3, 0.5);
    const int sel[1] = {7};
    MWD *a = quad_mwd(g, false);
    ASSERT_EQ(MWD_Matsel3D(a, sel, 1, 0), 0);
    EXPECT_EQ(a->numesh, 0);
    EXPECT_EQ(a->nqmesh, 0);
    MWD_Free(a);
    MWD *b = quad_mwd(g, false);
    ASSERT_EQ(MWD_Matsel3D(b, sel, 1, 1), 0);
    ASSERT_EQ(b->numesh, 1);
    EXPECT_EQ(b->umd[0]->mesh->faces->nfaces, 0);
    MWD_Free(b);
}

// A block with two variables fails the selection and stays as it was.
TEST(Matsel3d, TwoVariablesFailAndKeepTheData)
{
    const Grid3 g = make_slab(3, 0.5);
    MWD *mwd = quad_mwd(g, true);
    QMD *q = mwd->qmd[0];
    q->vars = static_cast<DBquadvar **>(std::realloc(q->vars, 2 * sizeof(DBquadvar *)));
    q->vars[1] = nullptr;
    q->nvars = 2;
    const int sel[1] = {1};
    EXPECT_EQ(MWD_Matsel3D(mwd, sel, 1, 0), -1);
    EXPECT_EQ(mwd->nqmesh, 1);
    EXPECT_EQ(mwd->numesh, 0);
    q->nvars = 1;
    MWD_Free(mwd);
}

// Zone lists the surfaces cannot use fail with a message instead of
// ending the engine.
TEST(Matsel3d, BadUcdZoneListsFailTheSurface)
{
    const float x[8] = {0, 1, 1, 0, 0, 1, 1, 0}, y[8] = {0, 0, 1, 1, 0, 0, 1, 1},
                z[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const int matlist[1] = {1}, sel[1] = {1};
    struct Case {
        const char *what;
        int type, size, count, lnodelist;
        std::vector<int> nodes;
    };
    const Case cases[] = {
        {"shape type 37", 37, 8, 1, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"node out of range", 38, 8, 1, 8, {0, 1, 2, 3, 4, 5, 6, 99}},
        {"node list too short", 38, 8, 1, 6, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"more zones than the material", 38, 8, 2, 16, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case &c : cases) {
        MaterialSurface *s = plot_bound_ucd3_new(x, y, z, 8, 1, 0, 0, c.lnodelist, 1,
                                                 c.nodes.data(), &c.count, &c.size, &c.type,
                                                 matlist, nullptr, nullptr, nullptr, 0, sel, 1,
                                                 1, 0, 1);
        EXPECT_EQ(s, nullptr) << c.what;
    }
    // The same hexahedron, well formed, is closed by its six faces.
    const int nodes[8] = {0, 1, 2, 3, 4, 5, 6, 7}, cnt = 1, size = 8, type = 38;
    MaterialSurface *s = plot_bound_ucd3_new(x, y, z, 8, 1, 0, 0, 8, 1, nodes, &cnt, &size, &type,
                                             matlist, nullptr, nullptr, nullptr, 0, sel, 1, 1, 0, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tris[0][0].count, 12);
    free_material_surface(s);
    std::free(s);
}

}  // namespace
