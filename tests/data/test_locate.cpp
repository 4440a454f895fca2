// Point location in rectilinear, curvilinear and ucd meshes: the cases of
// the walks, and random points against a brute-force search over every
// zone (a horizontal ray test, independent of the locators' own ways).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/data/data_fixtures.h"
#include "engine/data/mwd_locate.h"

namespace {

using fx::Point;

// Whether (x, y) lies inside the polygon, by the parity of crossings of a
// ray to the right.
bool inside(const std::vector<Point> &poly, double x, double y)
{
    bool in = false;
    // b starts at the last node and then trails a by one, so the closing edge is tested too. For
    // an empty polygon poly.size() - 1 wraps round, but the loop never runs and the answer is
    // false.
    for (size_t a = 0, b = poly.size() - 1; a < poly.size(); b = a++) {
        double ya = poly[a][1], yb = poly[b][1];
        // A node level with y counts as not above it, so a ray through a node where the outline
        // passes from below to above is counted once. Horizontal edges fail this test, which keeps
        // yb - ya from being zero in the division below.
        if ((ya > y) != (yb > y)) {
            double xc = poly[a][0] + (y - ya) * (poly[b][0] - poly[a][0]) / (yb - ya);
            if (x < xc)
                in = !in;
        }
    }
    return in;
}

TEST(LocateRect, CountsTheNodesBelowThePoint)
{
    // Only nodes strictly below are counted, so a point on a node belongs to the zone under it:
    // 1.5 gives 2 (nodes 0 and 1), but 1 gives 1. Before the first node the result is 0, past the
    // last it is the node count, 4.
    DBquadmesh *m = fx::rect_mesh({{0, 1, 2, 3}});
    const float xs[5] = {1.5f, 1, -1, 3, 4};
    const int want[5] = {2, 1, 0, 3, 4};
    for (int n = 0; n < 5; n++) {
        int i, j, k;
        QM_LocateRect(m, xs[n], 0, 0, &i, &j, &k);
        EXPECT_EQ(i, want[n]) << xs[n];
        EXPECT_EQ(j, 1);
        EXPECT_EQ(k, 1);
    }
    // A last index of -1 leaves no node on the axis to count, so x = 2, which has two nodes below
    // it, gives 0.
    m->max_index[0] = -1;
    int i, j, k;
    QM_LocateRect(m, 2, 0, 0, &i, &j, &k);
    EXPECT_EQ(i, 0);
    // The same call on the same emptied axis gives 1 once nspace is 4, so that case must not
    // depend on the node range.
    m->nspace = 4;
    QM_LocateRect(m, 2, 0, 0, &i, &j, &k);
    EXPECT_EQ(i, 1);
    DBFreeQuadmesh(m);
}

// An axis stored high to low locates every point in the same zone: zone n
// of a rising axis of s nodes is zone s - n of the axis reversed, and a
// point beyond one end is beyond the other.
TEST(LocateRect, FallingAxesFindTheZoneOfTheRisingOnes)
{
    std::vector<float> ax = {0, 0.5f, 2, 2.25f, 4, 7}, ay = {-3, -1, 0, 5}, az = {1, 1.5f, 3};
    // Only x and z are reversed. With y still rising, one mesh mixes both directions, so the
    // direction has to be found axis by axis.
    std::vector<float> rx(ax.rbegin(), ax.rend()), rz(az.rbegin(), az.rend());
    DBquadmesh *up = fx::rect_mesh({ax, ay, az}), *down = fx::rect_mesh({rx, ay, rz});
    // Some probes fall exactly on nodes, where the tie must go the other way on a falling axis. At
    // 2 the rising x axis has 2 nodes below (0 and 0.5), so the falling one must give 6 - 2 = 4,
    // counting 7, 4, 2.25 and 2 itself.
    std::vector<float> probes = {-4, -3, -1, 0, 0.25f, 0.5f, 1, 1.5f, 2, 2.25f, 3, 4, 5, 7, 8};
    for (float p : probes) {
        int a[3], b[3];
        QM_LocateRect(up, p, p, p, &a[0], &a[1], &a[2]);
        QM_LocateRect(down, p, p, p, &b[0], &b[1], &b[2]);
        EXPECT_EQ(b[0], 6 - a[0]) << p;
        EXPECT_EQ(b[1], a[1]) << p;
        EXPECT_EQ(b[2], 3 - a[2]) << p;
    }
    DBFreeQuadmesh(up);
    DBFreeQuadmesh(down);
}

TEST(LocateRect, AgreesWithBruteForceOnRandomPoints)
{
    std::vector<float> ax = {0, 0.5f, 2, 2.25f, 4, 7}, ay = {-3, -1, 0, 5}, az = {1, 1.5f, 3};
    DBquadmesh *m = fx::rect_mesh({ax, ay, az});
    std::mt19937 rng(7);
    // The factor runs half an extent beyond both ends, so about half the values on an axis lie
    // outside it: x, from 0 to 7, is probed from -3.5 to 10.5.
    std::uniform_real_distribution<float> u(-0.5f, 1.5f);
    const std::vector<float> *axes[3] = {&ax, &ay, &az};
    for (int n = 0; n < 500; n++) {
        float p[3];
        for (int d = 0; d < 3; d++)
            p[d] = axes[d]->front() + u(rng) * (axes[d]->back() - axes[d]->front());
        int got[3];
        QM_LocateRect(m, p[0], p[1], p[2], &got[0], &got[1], &got[2]);
        for (int d = 0; d < 3; d++) {
            const std::vector<float> &a = *axes[d];
            int want = static_cast<int>(a.size());  // past the last node
            for (int z = -1; z < static_cast<int>(a.size()) - 1; z++) {
                float lo = z < 0 ? -INFINITY : a[z], hi = a[z + 1];
                // The interval is open below and closed above, the same tie rule as the locator's.
                // On the x axis, 2 lies in (0.5, 2], which is z = 1, so 2 is wanted. z = -1 stands
                // for the space before the first node.
                if (lo < p[d] && p[d] <= hi)
                    want = z + 1;
            }
            EXPECT_EQ(got[d], want) << "axis " << d << " at " << p[d];
        }
    }
    DBFreeQuadmesh(m);
}

TEST(LocateCurv, WalksFromTheBoundaryCrossings)
{
    DBquadmesh *m = fx::curv_mesh(2, {3, 3, 1}, [](int i, int j, int) { return Point{float(i), float(j), 0}; });
    int zi[12], zj[12], side[12], count;
    // The line is x = 0.5. It meets the outline of the 2 x 2 unit zones at the bottom of zone (0,
    // 0), side 4, and at the top of zone (0, 1), side 2.
    LineCoeffs line = {1, 0, -0.5f};
    QM_BoundaryCrossings(static_cast<float *>(m->coords[0]), static_cast<float *>(m->coords[1]), 0, 2,
                         0, 2, 3, &line, zi, zj, side, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ((std::vector<int>{zi[0], zj[0], side[0]}), (std::vector<int>{0, 0, 4}));
    EXPECT_EQ((std::vector<int>{zi[1], zj[1], side[1]}), (std::vector<int>{0, 1, 2}));
    QM_DropCrossing(0, 1, zi, zj, side, &count);
    EXPECT_EQ(count, 0);
    int i, j;
    QM_LocateCurv(m, 0.5f, 1.5f, &i, &j);
    // QM_LocateCurv counts zones from one, while the crossings above count from zero: the point
    // lies in zone (0, 1), reported as 1, 2. Outside the mesh both are -1.
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, 2);
    QM_LocateCurv(m, 5, 5, &i, &j);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(j, -1);
    DBFreeQuadmesh(m);
}

TEST(LocateCurv, DropCrossingRemovesTheStartAndTheExit)
{
    int zi[4] = {0, 1, 2, 3}, zj[4] = {0, 0, 0, 0}, side[4] = {4, 4, 2, 2}, count = 4;
    QM_DropCrossing(1, 0, zi, zj, side, &count);
    ASSERT_EQ(count, 2);
    // The crossings left, 2 and 3, come back as 3, 2. Gaps are filled from the end of the list, so
    // its order must not be relied on.
    EXPECT_EQ(zi[0], 3);
    EXPECT_EQ(zi[1], 2);
}

// A wavy curvilinear grid with a ring of ghost nodes.
DBquadmesh *wavy_mesh(int nx, int ny)
{
    DBquadmesh *m = fx::curv_mesh(2, {nx, ny, 1}, [](int i, int j, int) {
        // The x shift depends on j alone and the y shift on i alone, so neighbours along i stay 1
        // apart in x and neighbours along j 1 apart in y. The zones are thus parallelograms that
        // neither fold nor overlap.
        return Point{i + 0.25f * std::sin(0.7f * j) + 0.05f * j, j + 0.25f * std::sin(0.9f * i), 0};
    });
    m->min_index[0] = m->min_index[1] = 1;
    m->max_index[0] = nx - 2;
    m->max_index[1] = ny - 2;
    return m;
}

TEST(LocateCurv, AgreesWithBruteForceOnRandomPoints)
{
    const int nx = 12, ny = 9;
    DBquadmesh *m = wavy_mesh(nx, ny);
    const float *x = static_cast<float *>(m->coords[0]), *y = static_cast<float *>(m->coords[1]);
    auto node = [&](int i, int j) { return Point{x[j * nx + i], y[j * nx + i], 0}; };
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> ux(-1, nx), uy(-1, ny);
    int found = 0;
    for (int n = 0; n < 2000; n++) {
        float px = ux(rng), py = uy(rng);
        int want_i = -1, want_j = -1;
        // Ghost zones are left out, so a point in one of them is expected to give -1. The wanted
        // indices are counted from one, as the locator's are.
        for (int j = 1; j < ny - 2; j++)
            for (int i = 1; i < nx - 2; i++)
                if (inside({node(i, j), node(i, j + 1), node(i + 1, j + 1), node(i + 1, j)}, px, py)) {
                    want_i = i + 1;
                    want_j = j + 1;
                }
        int i, j;
        QM_LocateCurv(m, px, py, &i, &j);
        EXPECT_EQ(i, want_i) << px << "," << py;
        EXPECT_EQ(j, want_j) << px << "," << py;
        found += want_i > 0;
    }
    // This guards against a run in which nearly all points miss. The 9 x 6 real zones have an area
    // of about 54 in a sampled area of 13 x 10, so some 830 of the 2000 points should hit.
    EXPECT_GT(found, 600);
    DBFreeQuadmesh(m);
}

// A ucd mesh of distorted triangles and quads, a 40-gon and a star of 48
// nodes (not convex); the first zone is a ghost.
DBucdmesh *mixed_ucd(std::vector<std::vector<Point>> &polys)
{
    auto at = [](int i, int j) {
        return Point{i + 0.3f * std::sin(1.3f * j), j + 0.3f * std::cos(0.8f * i), 0};
    };
    DBucdmesh *tri = fx::ucd_grid(8, 6, true, at);
    std::vector<Point> nodes;
    for (int n = 0; n < tri->nnodes; n++)
        nodes.push_back(Point{static_cast<float *>(tri->coords[0])[n], static_cast<float *>(tri->coords[1])[n], 0});
    // The node numbers stay valid because the triangle grid's nodes are the first ones in the
    // combined list. They are copied, as the grid is freed next.
    std::vector<int> tris(tri->zones->nodelist, tri->zones->nodelist + tri->zones->lnodelist);
    DBFreeUcdmesh(tri);
    std::vector<int> quads;
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 4; i++) {
            int base = static_cast<int>(nodes.size());
            Point o = {10.0f + 1.1f * i, float(j), 0};
            nodes.push_back(o);
            nodes.push_back(Point{o[0] + 1.0f, o[1] + 0.1f * i, 0});
            nodes.push_back(Point{o[0] + 0.9f, o[1] + 1.0f, 0});
            nodes.push_back(Point{o[0] - 0.1f * j, o[1] + 0.8f, 0});
            quads.insert(quads.end(), {base, base + 1, base + 2, base + 3});
        }
    std::vector<int> polygon, star;
    std::vector<Point> all = nodes;
    for (int n = 0; n < 40; n++) {
        polygon.push_back(static_cast<int>(all.size()));
        all.push_back(Point{20 + 3 * std::cos(2 * float(M_PI) * n / 40), 3 + 3 * std::sin(2 * float(M_PI) * n / 40), 0});
    }
    for (int n = 0; n < 48; n++) {
        star.push_back(static_cast<int>(all.size()));
        float r = n % 2 ? 1.0f : 3.0f;
        all.push_back(Point{28 + r * std::cos(2 * float(M_PI) * n / 48 + 0.01f), 3 + r * std::sin(2 * float(M_PI) * n / 48 + 0.01f), 0});
    }
    // The order of the groups sets the zone numbers: triangles, 12 quads, polygon, star. The test
    // relies on the last two being npolys - 2 and npolys - 1, and polys must be filled in the same
    // order.
    DBucdmesh *full = fx::ucd_mesh(2, all, DB_ZONETYPE_TRIANGLE, 3, tris);
    fx::add_zone_group(full, DB_ZONETYPE_QUAD, 4, quads);
    fx::add_zone_group(full, DB_ZONETYPE_POLYGON, 40, polygon);
    fx::add_zone_group(full, DB_ZONETYPE_POLYGON, 48, star);
    full->zones->min_index = 1;
    // The zones' corner lists, in zone order.
    auto add_polys = [&](const std::vector<int> &list, int size) {
        for (size_t z = 0; z < list.size() / size; z++) {
            std::vector<Point> p;
            for (int n = 0; n < size; n++)
                p.push_back(all[list[z * size + n]]);
            polys.push_back(p);
        }
    };
    add_polys(tris, 3);
    add_polys(quads, 4);
    add_polys(polygon, 40);
    add_polys(star, 48);
    return full;
}

TEST(LocateUcd, AgreesWithBruteForceOnRandomPoints)
{
    std::vector<std::vector<Point>> polys;
    DBucdmesh *m = mixed_ucd(polys);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> ux(-1, 32), uy(-1, 7);
    int in_polygon = 0, in_star = 0;
    const int npolys = static_cast<int>(polys.size());
    for (int n = 0; n < 3000; n++) {
        float px = ux(rng), py = uy(rng);
        int want = -1;
        // The search starts past the ghost zone and stops at the first hit, so the lowest zone
        // number is wanted where zones overlap. The top row of quads does so slightly: the second
        // quad has a corner at (10.9, 2.8), where the first reaches to x = 10.92.
        for (int z = 1; z < npolys && want < 0; z++)
            if (inside(polys[z], px, py))
                want = z;
        int got;
        UM_LocateZone2(m, px, py, &got);
        EXPECT_EQ(got, want) << px << "," << py;
        in_polygon += want == npolys - 2;
        in_star += want == npolys - 1;
    }
    EXPECT_GT(in_polygon, 50);
    EXPECT_GT(in_star, 20);
    DBFreeUcdmesh(m);
}

TEST(LocateUcd, SharedVerticalEdgeGoesToTheRightZone)
{
    DBucdmesh *m = fx::ucd_grid(3, 2, false, [](int i, int j) { return Point{float(i), float(j), 0}; });
    int z;
    // Zone numbers of ucd meshes count from zero. x = 1 is the edge between zones 0 and 1, and
    // exactly one of them may claim it.
    UM_LocateZone2(m, 1, 0.5f, &z);
    EXPECT_EQ(z, 1);
    UM_LocateZone2(m, 5, 0.5f, &z);
    EXPECT_EQ(z, -1);
    m->zones->max_index = 0;  // zone 1 is a ghost: passed over
    UM_LocateZone2(m, 1.5f, 0.5f, &z);
    EXPECT_EQ(z, -1);
    DBFreeUcdmesh(m);
}

}  // namespace
