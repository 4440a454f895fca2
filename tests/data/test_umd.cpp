// Ucd meshes and variables: conformity, re-centring, copies, extents,
// displacement, coordinate and constant variables; zone-to-node averages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/data/data_fixtures.h"
#include "engine/data/mwd_matfrac.h"
#include "engine/data/mwd_ucd.h"

namespace {

using fx::Point;

// A 10 x 10 node grid of 81 quads at unit spacing.
DBucdmesh *grid10() { return fx::ucd_grid(10, 10, false, [](int i, int j) { return Point{float(i), float(j), 0}; }); }

TEST(UcdConformity, MeshesAndVariables)
{
    DBucdmesh *a = grid10(), *b = grid10();
    EXPECT_EQ(DBEquivUcdMesh(a, b), 0);
    // One shape type changed is enough: node count, zone count and node list are still the same.
    b->zones->shapetype[0] = DB_ZONETYPE_POLYGON;
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(DBEquivUcdMesh(a, b), -1); }),
              "Korvex Error: UCD meshes do not have the equivalent zone lists\n");
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(DBEquivUcdMesh(nullptr, b), -1); }),
              "Korvex Error: UCD meshes not equivalent because one is empty\n");

    auto f = [](int, int n) { return float(n); };
    // The grid has 100 nodes and 81 zones, so each variable has just the number of values its
    // centring calls for.
    DBucdvar *nodal = fx::ucd_var("n", DB_NODECENT, 100, 1, f);
    DBucdvar *zonal = fx::ucd_var("z", DB_ZONECENT, 81, 1, f);
    // Different centrings conform, in either order, as long as each variable fits the mesh.
    EXPECT_EQ(DBEquivUcdVar(nodal, zonal, a), 0);
    EXPECT_EQ(DBEquivUcdVar(zonal, nodal, a), 0);
    // Only the labels are exchanged. Now 100 values claim to lie on 81 zones and 81 values on 100
    // nodes, so the sizes fail against the mesh.
    nodal->centering = DB_ZONECENT;
    zonal->centering = DB_NODECENT;
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(DBEquivUcdVar(nodal, zonal, a), -1); }),
              "Korvex Error: UCD meshes do not have the equivalent dimensions\n");
    // Neither node nor zone centring, so this is turned down for the centring itself, with a
    // message of its own.
    nodal->centering = 112;
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(DBEquivUcdVar(nodal, zonal, a), -1); }),
              "Korvex Error: UCD vars do not have conformable centering\n");
    DBFreeUcdvar(nodal);
    DBFreeUcdvar(zonal);
    DBFreeUcdmesh(a);
    DBFreeUcdmesh(b);
}

TEST(UcdCenter, AlignGoesTowardsZones)
{
    DBucdmesh *m = grid10();
    // A linear nodal field x + 2y: the zone mean is the value at the centre.
    DBucdvar *n = fx::ucd_var("n", DB_NODECENT, 100, 1, [](int, int k) { return float(k % 10) + 2.0f * (k / 10); });
    DBucdvar *z = fx::ucd_var("z", DB_ZONECENT, 81, 1, [](int, int k) { return float(k); });
    // The nodal variable is converted in place although it is the second argument; the zonal one
    // keeps its centring.
    ASSERT_EQ(DBUV_align(z, n, m), 0);
    EXPECT_EQ(n->centering, DB_ZONECENT);
    EXPECT_EQ(n->nels, 81);
    // Nine zones to a row, so zone % 9 is the column and zone / 9 the row.
    for (int zone = 0; zone < 81; zone++)
        EXPECT_FLOAT_EQ(fx::vals(n)[zone], (zone % 9 + 0.5f) + 2.0f * (zone / 9 + 0.5f));
    EXPECT_EQ(z->centering, DB_ZONECENT);
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(DBUV_align(z, nullptr, m), -1); }),
              "Korvex Error: (DBUV_align) Invalid alignment arguments\n");
    DBFreeUcdvar(n);
    DBFreeUcdvar(z);
    DBFreeUcdmesh(m);
}

TEST(UcdCenter, OneQuadZoneTakesTheMeanOfItsNodes)
{
    DBucdmesh *m = fx::ucd_mesh(2, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, DB_ZONETYPE_QUAD, 4, {0, 1, 2, 3});
    const float v[4] = {1, 2, 3, 6};
    DBucdvar *n = fx::ucd_var("n", DB_NODECENT, 4, 1, [&](int, int k) { return v[k]; });
    ASSERT_EQ(UV_Center(n, m, DB_ZONECENT), 0);
    EXPECT_EQ(n->nels, 1);
    // (1 + 2 + 3 + 6) / 4 = 3.
    EXPECT_EQ(fx::vals(n)[0], 3.0f);
    // Asking for the centring the variable already has is a success, not an error.
    EXPECT_EQ(UV_Center(n, m, DB_ZONECENT), 0);
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(UV_Center(n, m, 112), -1); }),
              "Korvex Error: (UV_Center) Unable to center UV to centering value 112\n");
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(UV_Center(nullptr, m, 111), -1); }),
              "Korvex Error: (UV_Center) Cannot center a null UV\n");
    // Back to the nodes: every node touches the one zone.
    ASSERT_EQ(UV_Center(n, m, DB_NODECENT), 0);
    EXPECT_EQ(n->nels, 4);
    // The original 1, 2, 3, 6 do not come back: averaging to the zone has lost them, and each node
    // gets the value of the one zone it touches.
    EXPECT_EQ(std::vector<float>(fx::vals(n), fx::vals(n) + 4), (std::vector<float>{3, 3, 3, 3}));
    DBFreeUcdvar(n);
    DBFreeUcdmesh(m);
}

TEST(UcdCenter, FacesWithoutZonesBecomeTheirOwnZones)
{
    DBucdmesh *m = fx::ucd_mesh(2, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, DB_ZONETYPE_TRIANGLE, 3, {0, 1, 2});
    DBFreeZonelist(m->zones);
    // Cleared after the free, so that freeing the mesh at the end does not meet the old pointer.
    m->zones = nullptr;
    DBfacelist *fl = DBAllocFacelist();
    // Two line segments, 0-1 and 1-2, with zoneno left unset on purpose.
    fl->nfaces = 2;
    fl->lnodelist = 4;
    fl->nodelist = static_cast<int *>(calloc(4, sizeof(int)));
    int nodes[4] = {0, 1, 1, 2};
    std::memcpy(fl->nodelist, nodes, sizeof nodes);
    fl->nshapes = 1;
    fl->shapecnt = static_cast<int *>(calloc(1, sizeof(int)));
    fl->shapesize = static_cast<int *>(calloc(1, sizeof(int)));
    fl->shapecnt[0] = 2;
    fl->shapesize[0] = 2;
    m->faces = fl;
    DBucdvar *n = fx::ucd_var("n", DB_NODECENT, 3, 1, [](int, int k) { return float(4 * k); });
    ASSERT_EQ(UV_Center(n, m, DB_ZONECENT), 0);
    EXPECT_EQ(n->nels, 2);
    // The nodes hold 0, 4 and 8, so the segments get (0 + 4) / 2 = 2 and (4 + 8) / 2 = 6.
    EXPECT_EQ(fx::vals(n)[0], 2.0f);
    EXPECT_EQ(fx::vals(n)[1], 6.0f);
    // The centring filled in the missing zone numbers, each face being its own zone. The way back
    // below depends on them.
    ASSERT_NE(fl->zoneno, nullptr);
    EXPECT_EQ(fl->zoneno[1], 1);
    // And back through the faces' zone numbers.
    UV_ZoneToNode(n, m, DB_NODECENT);
    // Node 1 belongs to both segments and gets (2 + 6) / 2 = 4; the end nodes take over their
    // single neighbour.
    EXPECT_EQ(std::vector<float>(fx::vals(n), fx::vals(n) + 3), (std::vector<float>{2, 4, 6}));
    DBFreeUcdvar(n);
    DBFreeUcdmesh(m);
}

TEST(UcdZoneToNode, MeansOfTheZonesAroundEachNode)
{
    // Three triangles share node 0; node 4 belongs to none.
    const int nodelist[9] = {0, 1, 2, 0, 2, 3, 0, 3, 1};
    // One group of shapes: three zones of three nodes, which accounts for the nine entries of
    // nodelist.
    const int cnt[1] = {3}, size[1] = {3};
    const float zone[3] = {1, 0, 0};
    int counts[5];
    float out[5];
    UcdZoneToNode(zone, nodelist, cnt, size, 1, 5, counts, out);
    // Node 0 lies in all three triangles, (1 + 0 + 0) / 3. Node 1 lies in the first and the last,
    // (1 + 0) / 2.
    EXPECT_FLOAT_EQ(out[0], 1.0f / 3);
    EXPECT_EQ(out[1], 0.5f);
    // No zone touches this node; it gets zero and not the result of dividing by a count of zero.
    EXPECT_EQ(out[4], 0.0f);
    EXPECT_EQ(counts[0], 3);
    // Triangle t now reads zone[index[t]], so the 1 moves to the last triangle, 0-3-1. Node 3
    // shares it with the second triangle and gets 0.5, while node 2 sees zeros alone.
    const int index[3] = {2, 2, 0};
    UcdZoneToNodeIndexed(zone, index, nodelist, cnt, size, 1, 5, counts, out);
    EXPECT_FLOAT_EQ(out[0], 1.0f / 3);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 0.5f);
}

TEST(UcdZoneToNode, NodeNumbersOutsideTheMeshArePassedOver)
{
    // The mesh has nodes 0 to 2, so 7 must not be used as an index. Node 2 appears in no zone and
    // ends at 0, but the other two corners still get their 5.
    DBucdmesh *m = fx::ucd_mesh(2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, DB_ZONETYPE_TRIANGLE, 3, {0, 1, 7});
    DBucdvar *z = fx::ucd_var("z", DB_ZONECENT, 1, 1, [](int, int) { return 5.0f; });
    UV_ZoneToNode(z, m, DB_NODECENT);
    EXPECT_EQ(z->nels, 3);
    EXPECT_EQ(std::vector<float>(fx::vals(z), fx::vals(z) + 3), (std::vector<float>{5, 5, 0}));
    DBFreeUcdvar(z);
    DBFreeUcdmesh(m);
}

TEST(UcdCopy, MeshWithItsListsIsCopiedDeeply)
{
    DBucdmesh *src = grid10();
    // One entry per node. The last one is set, so that a copy which stops short is noticed.
    src->gnodeno = static_cast<int *>(calloc(100, sizeof(int)));
    src->gnodeno[99] = 7;
    src->edges = DBAllocEdgelist();
    src->edges->nedges = 1;
    src->edges->edge_beg = static_cast<int *>(calloc(1, sizeof(int)));
    src->edges->edge_end = static_cast<int *>(calloc(1, sizeof(int)));
    src->edges->edge_end[0] = 3;
    src->faces = DBMakeExternalFacelist(src->zones->nodelist, 100, 0, src->zones->shapesize,
                                        src->zones->shapecnt, 1, nullptr, 0);
    ASSERT_NE(src->faces, nullptr);
    DBucdmesh *dst = DBAllocUcdmesh();
    ASSERT_EQ(UM_Copy(dst, src), 0);
    EXPECT_NE(dst->zones, src->zones);
    // 81 quads of 4 nodes each.
    EXPECT_EQ(dst->zones->lnodelist, 324);
    EXPECT_EQ(std::memcmp(dst->zones->nodelist, src->zones->nodelist, 324 * sizeof(int)), 0);
    EXPECT_EQ(dst->faces->nfaces, src->faces->nfaces);
    EXPECT_EQ(std::memcmp(dst->faces->zoneno, src->faces->zoneno, src->faces->nfaces * sizeof(int)), 0);
    EXPECT_EQ(dst->edges->edge_end[0], 3);
    EXPECT_EQ(dst->gnodeno[99], 7);
    EXPECT_STREQ(dst->units[1], "mm");
    EXPECT_EQ(DBEquivUcdMesh(dst, src), 0);
    // The source goes first and the copy after it; an array shared by the two would be released
    // twice.
    DBFreeUcdmesh(src);
    DBFreeUcdmesh(dst);
    EXPECT_EQ(fx::err_of([] { EXPECT_EQ(ZL_Copy(nullptr, nullptr), -1); }),
              "Korvex Error: (ZL_Copy) Source/sink for copy is NULL\n");
}

TEST(UcdOperators, ConstantsCoordinatesAndDisplacement)
{
    // Eleven by six nodes give 66 nodes and 10 * 5 = 50 zones, the sizes expected below.
    UMD *u = fx::umd(fx::ucd_grid(11, 6, false, [](int i, int j) { return Point{float(i), float(j), 0}; }));
    const float values[3] = {1, 2, 3};
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(UM_CreateConst(u, 1, values, 3), 1); }),
              "Korvex Error: (UM_CreateConst) The number of constant dimensions is greater than "
              "the dimensions of the mesh.\n");
    ASSERT_EQ(UM_CreateConst(u, 1, values, 2), 0);
    EXPECT_STREQ(u->vars[0]->name, "{1.000000,2.000000}");
    EXPECT_EQ(u->vars[0]->nels, 50);
    EXPECT_EQ(u->vars[0]->nvals, 2);
    EXPECT_EQ(u->vars[0]->centering, DB_ZONECENT);

    ASSERT_EQ(UMD_CoordVar(u, 1), 0);
    EXPECT_STREQ(u->vars[0]->name, "ycoord");
    EXPECT_EQ(u->vars[0]->nels, 66);
    // Node 65 is the last one, in the top row, where y is 5.
    EXPECT_EQ(fx::vals(u->vars[0])[65], 5.0f);
    EXPECT_EQ(UMD_CoordVar(u, 2), 1);

    // Node n lies in column n % 11, so each node moves right by 0.5 and down by its own column
    // number.
    UMD *d = fx::umd(fx::ucd_grid(11, 6, false, [](int i, int j) { return Point{float(i), float(j), 0}; }),
                     {fx::ucd_var("d", DB_NODECENT, 66, 2, [](int c, int n) { return c == 0 ? 0.5f : -float(n % 11); })});
    ASSERT_EQ(UMD_DispCoord(u, d), 0);
    EXPECT_EQ(u->mesh->min_extents[0], 0.5f);
    // The lowest point is the right end of the bottom row, 0 - 10 = -10.
    EXPECT_EQ(u->mesh->min_extents[1], -10.0f);
    d->vars[0]->centering = DB_ZONECENT;
    EXPECT_EQ(fx::err_of([&] { EXPECT_EQ(UMD_DispCoord(u, d), 1); }),
              "Korvex Error: (DISPCOORD) The second argument does not have node centered data.\n");
    // The nodes of u have moved and those of d have not, yet they compare as equal: positions do
    // not count here.
    EXPECT_EQ(UM_Compare(u->mesh, d->mesh), 0);
    UMD_Free(u);
    UMD_Free(d);
}

}  // namespace
