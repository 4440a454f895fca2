// Zone location in ucd blocks: weights, bilinear and trilinear inverses,
// the face-distance guess and the walks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/plots/stream.h"
#include "stream_blocks.h"

namespace {

void zero(double, double, double, double v[4]) { v[0] = v[1] = v[2] = 0; }

TEST(UcdLocate2, CentroidAndCentre)
{
    auto tris = ucd2_block(axis(0, 1, 2), axis(0, 1, 2), zero, 2, true);
    const DBzonelist &zl = tris->zl;
    EdgeAdjacency *a = um2_adjacency(zl.nshapes, zl.shapecnt, zl.shapesize, zl.nodelist,
                                     zl.lnodelist, tris->mesh.nnodes);
    ASSERT_NE(a, nullptr);
    // Zone 0: (0,0), (0,1), (1,1).
    ZoneCoords zc;
    ASSERT_EQ(um2_locate(a, &tris->umd, 0, 1 / 3.0f, 2 / 3.0f, &zc), 1);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(zc.c[k], 1 / 3.0, 1e-7);
    // Just across the edge opposite node 0 (edge 1: nodes 1-2): the walk
    // crosses into zone 1.
    int zone = 0;
    ASSERT_EQ(um2_walk(a, &tris->umd, &zone, &zc, 0.6f, 0.5f), 1);
    EXPECT_EQ(zone, 1);
    EXPECT_EQ(um2_walk(a, &tris->umd, &zone, &zc, 1.5f, 0.5f), -1);
    um2_adjacency_free(a);

    auto quads = ucd2_block(axis(0, 2, 3), axis(0, 2, 3), zero, 2, false);
    const DBzonelist &zq = quads->zl;
    a = um2_adjacency(zq.nshapes, zq.shapecnt, zq.shapesize, zq.nodelist, zq.lnodelist,
                      quads->mesh.nnodes);
    ASSERT_EQ(um2_locate(a, &quads->umd, 3, 1.5f, 1.5f, &zc), 1);
    EXPECT_NEAR(zc.c[0], 0.5, 1e-12);
    EXPECT_NEAR(zc.c[1], 0.5, 1e-12);
    zone = 0;
    ASSERT_EQ(um2_walk(a, &quads->umd, &zone, &zc, 1.25f, 0.75f), 1);
    EXPECT_EQ(zone, 2);  // zones run along y first: (0,0), (0,1), (1,0), (1,1)
    EXPECT_NEAR(zc.c[0], 0.25, 1e-7);
    EXPECT_NEAR(zc.c[1], 0.75, 1e-7);
    um2_adjacency_free(a);
}

// One axis-aligned unit cube with P4 at the origin.
struct UnitCube {
    UcdBlock u;
    ZoneAdjacency *adj;
    UnitCube()
    {
        const float P[8][3] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
                               {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        for (const auto &p : P)
            for (int a = 0; a < 3; a++) u.coord[a].push_back(p[a]);
        for (int c = 0; c < 3; c++) u.vals[c].assign(8, float(c + 1));
        u.nodelist = {0, 1, 2, 3, 4, 5, 6, 7};
        u.shapecnt = {1};
        u.shapesize = {8};
        u.shapetype = {DB_ZONETYPE_HEX};
        ucd_finish(&u, 3, 3);
        FILE *null = fopen("/dev/null", "w");
        adj = um3_adjacency(&u.mesh, null);
        fclose(null);
    }
    ~UnitCube() { um3_adjacency_free(adj); }
};

TEST(UcdLocate3, UnitCubeNewtonAndGuess)
{
    UnitCube cube;
    ZoneCoords zc = {{0, 0, 0, 0, 0, 0}};
    ASSERT_EQ(hex_invert(cube.adj, &cube.u.umd, 0, &zc, 0.25f, 0.5f, 0.75f), 1);
    // A linear map: the first update lands exactly.
    EXPECT_NEAR(zc.c[0], 0.25, 1e-12);
    EXPECT_NEAR(zc.c[1], 0.5, 1e-12);
    EXPECT_NEAR(zc.c[2], 0.75, 1e-12);

    const float P[8][3] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
                           {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    ZoneCoords g;
    ASSERT_EQ(hex_guess(P, 0.25f, 0.5f, 0.75f, &g), 1);
    EXPECT_NEAR(g.c[0], 0.25, 1e-7);
    EXPECT_NEAR(g.c[1], 0.5, 1e-7);
    EXPECT_NEAR(g.c[2], 0.75, 1e-7);

    float x, y, z;
    ASSERT_EQ(um3_position(cube.adj, &cube.u.umd, 0, &zc, &x, &y, &z, nullptr), 1);
    EXPECT_NEAR(x, 0.25, 1e-6);
    EXPECT_NEAR(z, 0.75, 1e-6);
    float v[3];
    ASSERT_EQ(um3_sample(cube.adj, &cube.u.umd, 0, &zc, &v[0], &v[1], &v[2]), 1);
    EXPECT_NEAR(v[2], 3, 1e-6);

    // A point beyond the face s = 1 leaves the block there.
    int zone = 0;
    ASSERT_EQ(hex_invert(cube.adj, &cube.u.umd, 0, &zc, 1.5f, 0.5f, 0.5f), 1);
    EXPECT_EQ(um3_walk(cube.adj, &cube.u.umd, &zone, &zc, 1.5f, 0.5f, 0.5f), -1);
}

TEST(UcdLocate3, ResidualScalesWithTheZone)
{
    // The same trilinear point in copies scaled by 1e-4 and 1e4: both are
    // located to the same relative accuracy.
    for (double scale : {1e-4, 1.0, 1e4}) {
        auto u = ucd3_block(axis(0, scale, 2), axis(0, scale * 2, 2), axis(0, scale, 2), zero, 3);
        // Skew one corner so that the map is not linear.
        u->coord[0][7] = float(scale * 1.3);
        FILE *null = fopen("/dev/null", "w");
        ZoneAdjacency *a = um3_adjacency(&u->mesh, null);
        fclose(null);
        ZoneCoords want = {{0.3, 0.6, 0.2, 0, 0, 0}}, zc = {{0.5, 0.5, 0.5, 0, 0, 0}};
        float x, y, z;
        ASSERT_EQ(um3_position(a, &u->umd, 0, &want, &x, &y, &z, nullptr), 1);
        ASSERT_EQ(hex_invert(a, &u->umd, 0, &zc, x, y, z), 1) << scale;
        for (int k = 0; k < 3; k++) EXPECT_NEAR(zc.c[k], want.c[k], 2e-3) << scale;
        um3_adjacency_free(a);
    }
}

TEST(UcdLocate3, UnknownShapesAreReported)
{
    UnitCube cube;
    cube.adj->count[0] = 7;  // as a zone of a count no shape has
    ZoneCoords zc = {{0.5, 0.5, 0.5, 0, 0, 0}};
    float v[3];
    testing::internal::CaptureStdout();
    EXPECT_EQ(um3_sample(cube.adj, &cube.u.umd, 0, &zc, &v[0], &v[1], &v[2]), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unknown zone type in um3_sample\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(um3_position(cube.adj, &cube.u.umd, 0, &zc, &v[0], &v[1], &v[2], nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't handle 7-sided zones\n");
}

}  // namespace
