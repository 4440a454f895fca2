// Point blocks: conformity and copies, constant, coordinate and
// displacement operations, merging and triangulation into a ucd block,
// point meshes made from variables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "tests/data/data_fixtures.h"
#include "engine/data/mwd_points.h"

namespace {

using fx::Point;

// A 2-D point block of n points on a parabola-free curve (no three on a
// line), offset by base, with the variable value base + index.
PMD *cloud(int n, float base, bool with_var = true)
{
    std::vector<Point> pts;
    // x rises by one per point, so no two points of a block coincide, and blocks whose bases are
    // far enough apart share no position. With base 0 the first four y values are 0, 2.1, 4.4 and
    // 1.9.
    for (int i = 0; i < n; i++)
        pts.push_back(Point{base + float(i), float((i * 7) % 5) + 0.1f * i * i, 0});
    DBpointmesh *m = fx::point_mesh(2, pts);
    if (!with_var)
        return fx::pmd(m);
    return fx::pmd(m, {fx::point_var("p", n, 1, [base](int, int k) { return base + float(k); })});
}

TEST(PointRecords, ConformityTests)
{
    DBmeshvar *s = fx::point_var("s", 4, 1, [](int, int) { return 0.0f; });
    DBmeshvar *v = fx::point_var("v", 4, 3, [](int, int) { return 0.0f; });
    DBmeshvar *w = fx::point_var("w", 4, 2, [](int, int) { return 0.0f; });
    // One component against three passes, while three against two is refused below: a scalar
    // conforms to a vector, but two vectors must have the same number of components.
    EXPECT_EQ(DBEquivPointVar(s, v), 0);
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(DBEquivPointVar(v, w), -1); }),
              "Korvex Error: Point variables do not have conformable data arrays\n");
    // The components of s and w, one against two, would pass as they did for s and v, so the
    // changed dims[0] is what the next call refuses.
    w->dims[0] = 3;
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(DBEquivPointVar(s, w), -1); }),
              "Korvex Error: Point variables do not have equivalent dimensions\n");
    DBFreeMeshvar(s);
    DBFreeMeshvar(v);
    DBFreeMeshvar(w);
    DBpointmesh *a = fx::point_mesh(2, {{0, 0, 0}, {1, 1, 0}});
    DBpointmesh *b = fx::point_mesh(2, {{0, 0, 0}});
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(DBEquivPointMesh(a, b), -1); }),
              "Korvex Error: Point meshes do no have the same number of elements.\n");
    DBpointmesh *c = DBAllocPointmesh();
    EXPECT_EQ(DBCopyPointMesh(c, a), 0);
    EXPECT_EQ(DBEquivPointMesh(a, c), 0);
    // The copy needs coordinate arrays of its own, since a and c are both freed at the end.
    EXPECT_NE(c->coords[1], a->coords[1]);
    EXPECT_EQ(static_cast<float *>(c->coords[1])[1], 1.0f);
    DBFreePointmesh(a);
    DBFreePointmesh(b);
    DBFreePointmesh(c);
}

TEST(PointOperators, ConstantCoordinateAndDisplacement)
{
    PMD *p = cloud(4, 0);
    const float values[2] = {1, 2};
    ASSERT_EQ(PM_CreateConst(p, values, 2), 0);
    // The name is built from the values themselves, each printed with six decimals.
    EXPECT_STREQ(p->vars[0]->name, "{1.000000,2.000000}");
    EXPECT_EQ(fx::vals(p->vars[0], 1)[3], 2.0f);
    EXPECT_EQ(p->vars[0]->centering, DB_NODECENT);
    DBmeshvar *before = p->vars[0];
    // The mesh is 2-D, so axis 2 has no coordinate. The call returns 1 and must leave the variable
    // in place, which the pointer comparison checks.
    EXPECT_EQ(PM_Coord(p, 2), 1);
    EXPECT_EQ(p->vars[0], before);
    ASSERT_EQ(PM_Coord(p, 0), 0);
    EXPECT_STREQ(p->vars[0]->name, "xcoord");
    EXPECT_EQ(fx::vals(p->vars[0])[3], 3.0f);

    // The displacements sit on a mesh whose points are all at 0, so the result can only come from
    // p's own coordinates plus the variable: x from 0 to 3, moved by 10, gives extents 10 to 13.
    PMD *d = fx::pmd(fx::point_mesh(2, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}),
                     {fx::point_var("d", 4, 2, [](int c, int) { return c ? -100.0f : 10.0f; })});
    ASSERT_EQ(PM_DispCoord(p, d), 0);
    EXPECT_EQ(p->mesh->min_extents[0], 10.0f);
    EXPECT_EQ(p->mesh->max_extents[0], 13.0f);
    // Only the centering changes, so the refusal is due to that alone; the result here is 1, not
    // -1.
    d->vars[0]->centering = DB_ZONECENT;
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(PM_DispCoord(p, d), 1); }),
              "Korvex Error: (DISPCOORD) The second argument does not have node centered data.\n");
    PMD_Free(p);
    PMD_Free(d);
}

TEST(PointToUcd, ThreeBlocksBecomeOneTriangulatedBlock)
{
    // The x ranges 0 to 3, 10 to 14 and 20 to 25 do not overlap, so no point is dropped as a
    // duplicate and 4 + 5 + 6 = 15 nodes remain.
    MWD *m = fx::mwd({}, {}, {cloud(4, 0), cloud(5, 10), cloud(6, 20)});
    ASSERT_EQ(MWD_PMD_to_UMD(m), 0);
    EXPECT_EQ(m->npmesh, 0);
    ASSERT_EQ(m->numesh, 1);
    const UMD *u = m->umd[0];
    EXPECT_EQ(u->mesh->nnodes, 15);
    EXPECT_EQ(u->mesh->ndims, 2);
    const DBzonelist *zl = u->mesh->zones;
    ASSERT_NE(zl, nullptr);
    EXPECT_EQ(zl->nshapes, 1);
    EXPECT_EQ(zl->shapesize[0], 3);
    EXPECT_EQ(zl->shapetype[0], DB_ZONETYPE_TRIANGLE);
    EXPECT_GT(zl->nzones, 0);
    EXPECT_EQ(zl->lnodelist, 3 * zl->nzones);
    // max_index is the last real zone, inclusive, so this value means that no triangle at the end
    // of the list is a ghost.
    EXPECT_EQ(zl->max_index, zl->nzones - 1);
    // Every point is a vertex of some triangle.
    std::set<int> used(zl->nodelist, zl->nodelist + zl->lnodelist);
    EXPECT_EQ(used.size(), 15u);
    ASSERT_EQ(u->nvars, 1);
    EXPECT_EQ(u->vars[0]->centering, DB_NODECENT);
    EXPECT_EQ(u->vars[0]->nels, 15);
    const float *v = fx::vals(u->vars[0]);
    // Values follow the order of the blocks: index 4 is the first point of the second block (10 +
    // 0) and index 14 the last of the third (20 + 5).
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[4], 10.0f);
    EXPECT_EQ(v[14], 25.0f);
    MWD_Free(m);
}

TEST(PointToUcd, FirstBlockWithoutVariablesMergesWithoutThem)
{
    // The first block decides: the second block's variable is dropped, yet its points still count,
    // giving 4 + 5 = 9 nodes.
    MWD *m = fx::mwd({}, {}, {cloud(4, 0, false), cloud(5, 10)});
    ASSERT_EQ(MWD_PMD_to_UMD(m), 0);
    ASSERT_EQ(m->numesh, 1);
    EXPECT_EQ(m->umd[0]->mesh->nnodes, 9);
    EXPECT_EQ(m->umd[0]->nvars, 0);
    MWD_Free(m);
}

TEST(PointToUcd, ThreeDimensionalPointsAreRefused)
{
    MWD *m = fx::mwd({}, {}, {fx::pmd(fx::point_mesh(3, {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}))});
    std::string err = fx::err_of([&] { EXPECT_EQ(MWD_PMD_to_UMD(m), 1); });
    EXPECT_EQ(err, "Korvex Error: (MWD_PMD_to_UMD) point2ucd only works on 2d point meshes.\n"
                   "Korvex Error: (MWD_PMD_to_UMD) Error creating ucdmesh.\n");
    // A refused conversion leaves the point block where it was, so MWD_Free still releases it.
    EXPECT_EQ(m->npmesh, 1);
    EXPECT_EQ(m->numesh, 0);
    MWD_Free(m);
}

// Only points exactly on one line give no triangles; points left out of the
// triangulation are counted.
TEST(PointToUcd, WhatTheTriangulationMakesOfItsPointsIsSaid)
{
    // The second case is a rectangle 1000 long and 0.0005 high with its centre: very thin, but not
    // on one line, so it gives four triangles and no message. In the third, two repeats leave
    // three distinct points and one triangle. In the fourth, one repeat leaves two points, so the
    // warning is followed by the error.
    const struct {
        std::vector<Point> pts;
        int zones;
        const char *err;
    } cases[] = {
        {{{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}},
         0,
         "Korvex Error: (delaunay) all points lie on one line; no triangles.\n"},
        {{{0, 0, 0}, {1000, 0, 0}, {1000, 0.0005f, 0}, {0, 0.0005f, 0}, {500, 0.00025f, 0}}, 4, ""},
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}},
         1,
         "Korvex Warning: (delaunay) 2 points at the position of an earlier point left out.\n"},
        {{{1, 1, 0}, {2, 2, 0}, {1, 1, 0}},
         0,
         "Korvex Warning: (delaunay) 1 point at the position of an earlier point left out.\n"
         "Korvex Error: (delaunay) fewer than three distinct points; no triangles.\n"},
    };
    for (const auto &c : cases) {
        MWD *m = fx::mwd({}, {}, {fx::pmd(fx::point_mesh(2, c.pts))});
        // Even with no triangles the call returns 0 and makes a ucd block with an empty zone list;
        // only the message tells the cases apart.
        std::string err = fx::err_of([&] { EXPECT_EQ(MWD_PMD_to_UMD(m), 0); });
        EXPECT_EQ(err, c.err);
        ASSERT_EQ(m->numesh, 1);
        EXPECT_EQ(m->umd[0]->mesh->zones->nzones, c.zones);
        MWD_Free(m);
    }
}

TEST(PointToUcd, SquareWithItsCentreGivesFourTriangles)
{
    DBpointmesh *pm = fx::point_mesh(2, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 0}});
    int *tri = nullptr;
    const float *coords[2] = {static_cast<float *>(pm->coords[0]), static_cast<float *>(pm->coords[1])};
    ASSERT_EQ(PM_Triangulate(5, coords, &tri), 4);
    // Index 4 is the centre, and each of the four triangles joins it to one side of the square, so
    // it must be among the three corners of each triple.
    for (int t = 0; t < 4; t++)
        EXPECT_TRUE(tri[3 * t] == 4 || tri[3 * t + 1] == 4 || tri[3 * t + 2] == 4);
    free(tri);
    // A count of 4 leaves out the centre, the last point, so the square splits along a diagonal
    // into two triangles. Each call hands back a new array for the caller to free, so the first is
    // freed before tri is reused.
    ASSERT_EQ(PM_Triangulate(4, coords, &tri), 2);
    free(tri);
    DBFreePointmesh(pm);
}

TEST(PointMeshes, NewPointMeshFromAVectorVariable)
{
    // The vector's components become the point coordinates: node (i, j) goes to (i, -j), so the
    // six nodes span x from 0 to 2 and y from -1 to 0.
    DBquadmesh *qm = fx::rect_mesh({fx::axis(3, 0, 1), fx::axis(2, 0, 1)});
    DBquadvar *v = fx::quad_var("vel", 2, {3, 2, 1}, false, 2,
                                [](int c, int i, int j, int) { return c == 0 ? float(i) : -float(j); });
    MWD *src = fx::mwd({fx::qmd(qm, {v})}, {}, {cloud(3, 0, false)});
    src->cycle = 4;
    MWD *pm = MWD_NewPointMesh(src);
    ASSERT_EQ(pm->npmesh, 1);  // the point block without variables is skipped
    EXPECT_EQ(pm->nspace, 2);
    EXPECT_EQ(pm->ndims, 2);
    EXPECT_EQ(pm->cycle, 4);
    const DBpointmesh *m = pm->pmd[0]->mesh;
    EXPECT_EQ(m->ndims, 2);
    EXPECT_EQ(m->nels, 6);
    EXPECT_EQ(m->min_extents[1], -1.0f);
    EXPECT_EQ(m->units[2], nullptr);
    // The points have no third coordinate, and the block set takes -1 to 1 as its extents on that
    // axis.
    EXPECT_EQ(pm->min_extents[2], -1.0f);
    EXPECT_EQ(pm->max_extents[2], 1.0f);
    EXPECT_EQ(pm->max_extents[0], 2.0f);

    // Each point block takes the first variable of a matching block.
    MWD *wrong = fx::mwd({}, {}, {cloud(6, 0), cloud(6, 1)});
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(MWD_CreatePointVar(pm, wrong), -1); }),
              "Korvex Error: MWD_CreatePointVar : there are different numbers of domains in the "
              "variable than there are in the mesh.\n");
    MWD *bare = fx::mwd({}, {}, {cloud(6, 0, false)});
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(MWD_CreatePointVar(pm, bare), -1); }),
              "Korvex Error: Internal error in MWD_CreatePointVar().\n");
    MWD_Free(bare);
    MWD *one = fx::mwd({}, {}, {cloud(6, 7)});
    ASSERT_EQ(MWD_CreatePointVar(pm, one), 0);
    ASSERT_EQ(pm->pmd[0]->nvars, 1);
    // The last of the six points carries 7 + 5 = 12.
    EXPECT_EQ(fx::vals(pm->pmd[0]->vars[0])[5], 12.0f);
    // src is freed before pm, and one after it, so no array may belong to two of them.
    MWD_Free(src);
    MWD_Free(pm);
    MWD_Free(wrong);
    MWD_Free(one);
}

}  // namespace
