// Streams through tetrahedra, pyramids and prisms: every face of every
// solid leads the walk into the zone across it, located points interpolate
// back to themselves, and a helix traced through hexahedral, tetrahedral
// and mixed meshes follows the analytic one and ends where it leaves them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/plots/stream.h"
#include "stream_blocks.h"

namespace {

// The helix field: a turn about the axis x = y = 1 and a rise of RISE per
// unit time.
constexpr double RISE = 0.3;
void helix(double x, double y, double, double v[4])
{
    v[0] = -(y - 1);
    v[1] = x - 1;
    v[2] = RISE;
}

// Column patterns over a 4 x 4 grid of [0, 2] x [0, 2].
char all_hex(int, int) { return 'h'; }
char all_tet(int, int) { return 't'; }
char mixed(int i, int j) { return "hpyt"[(i + 2 * j) % 4]; }

struct Mesh {
    std::unique_ptr<UcdBlock> u;
    ZoneAdjacency *adj = nullptr;
    Mesh(const std::function<char(int, int)> &column, double top, int layers)
        : u(solid_block(axis(0, 2, 5), axis(0, 2, 5), axis(0, top, layers + 1), column, helix, 3))
    {
        FILE *null = std::fopen("/dev/null", "w");
        adj = um3_adjacency(&u->mesh, null);
        std::fclose(null);
    }
    ~Mesh() { um3_adjacency_free(adj); }
    Mesh(const Mesh &) = delete;
    Mesh &operator=(const Mesh &) = delete;
    const float *P(int a) const { return u->coord[a].data(); }
    const int *nodes(int zone) const { return u->nodelist.data() + adj->offset[zone]; }
    void centroid(int zone, double c[3]) const
    {
        const int n = adj->count[zone];
        for (int a = 0; a < 3; a++) {
            c[a] = 0;
            for (int k = 0; k < n; k++) c[a] += P(a)[nodes(zone)[k]] / n;
        }
    }
    // The tracers' own location: coordinates in the zone, then the walk.
    int locate(int *zone, ZoneCoords *zc, const double p[3]) const
    {
        const float x = float(p[0]), y = float(p[1]), z = float(p[2]);
        if (adj->count[*zone] == 8) {
            float Q[8][3];
            for (int k = 0; k < 8; k++)
                for (int a = 0; a < 3; a++) Q[k][a] = P(a)[nodes(*zone)[k]];
            if (!hex_guess(Q, x, y, z, zc) || !hex_invert(adj, &u->umd, *zone, zc, x, y, z))
                return 0;
        }
        return um3_walk(adj, &u->umd, zone, zc, x, y, z);
    }
    // The zone whose centroid lies nearest p, and the point located from it.
    int find(const double p[3], ZoneCoords *zc) const
    {
        int best = 0;
        double d2 = 1e300;
        for (int z = 0; z < adj->nzones; z++) {
            double c[3];
            centroid(z, c);
            double d = 0;
            for (int a = 0; a < 3; a++) d += (c[a] - p[a]) * (c[a] - p[a]);
            if (d < d2) d2 = d, best = z;
        }
        return locate(&best, zc, p) == 1 ? best : -1;
    }
};

TEST(SolidWalk, MixedMeshHasEveryShapeFaceToFace)
{
    Mesh m(mixed, 1, 2);
    ASSERT_NE(m.adj, nullptr);
    EXPECT_EQ(m.u->shapesize, (std::vector<int>{8, 6, 5, 4}));
    // Inner faces are matched: a face is on the block's boundary exactly
    // when it lies on the box's surface.
    int inner = 0;
    for (int zone = 0; zone < m.adj->nzones; zone++) {
        const int n = m.adj->count[zone];
        for (int f = 0; f < (n == 4 ? 4 : n == 8 ? 6 : 5); f++) {
            int c[4];
            const int k = um3_face_corners(n, f, c);
            bool outer[3][2] = {{true, true}, {true, true}, {true, true}};
            const double hi[3] = {2, 2, 1};
            for (int q = 0; q < k; q++)
                for (int a = 0; a < 3; a++) {
                    const float v = m.P(a)[m.nodes(zone)[c[q]]];
                    outer[a][0] = outer[a][0] && v == 0;
                    outer[a][1] = outer[a][1] && v == float(hi[a]);
                }
            bool on_box = false;
            for (auto &o : outer) on_box = on_box || o[0] || o[1];
            const int next = m.adj->neighbour[m.adj->first_face[zone] + f];
            EXPECT_EQ(next < 0, on_box) << "zone " << zone << " face " << f;
            inner += next >= 0;
        }
    }
    EXPECT_GT(inner, 200);
}

TEST(SolidWalk, EveryFaceLeadsIntoTheZoneAcrossIt)
{
    Mesh m(mixed, 1, 2);
    int crossed[9] = {0};
    for (int zone = 0; zone < m.adj->nzones; zone++) {
        const int n = m.adj->count[zone];
        double C[3];
        m.centroid(zone, C);
        for (int f = 0; f < (n == 4 ? 4 : n == 8 ? 6 : 5); f++) {
            int c[4];
            const int k = um3_face_corners(n, f, c);
            // Just beyond the middle of the face.
            double p[3];
            for (int a = 0; a < 3; a++) {
                double Q = 0;
                for (int q = 0; q < k; q++) Q += m.P(a)[m.nodes(zone)[c[q]]] / k;
                p[a] = Q + 0.02 * (Q - C[a]);
            }
            int at = zone;
            ZoneCoords zc = {{0.5, 0.5, 0.5, 0, 0, 0}};
            const int next = m.adj->neighbour[m.adj->first_face[zone] + f];
            const int r = m.locate(&at, &zc, p);
            if (next < 0) {
                EXPECT_EQ(r, -1) << "zone " << zone << " face " << f;
                continue;
            }
            ASSERT_EQ(r, 1) << "zone " << zone << " face " << f;
            EXPECT_EQ(at, next) << "zone " << zone << " (" << n << " nodes) face " << f;
            float x, y, z;
            ASSERT_EQ(um3_position(m.adj, &m.u->umd, at, &zc, &x, &y, &z, nullptr), 1);
            EXPECT_NEAR(x, p[0], 1e-5);
            EXPECT_NEAR(y, p[1], 1e-5);
            EXPECT_NEAR(z, p[2], 1e-5);
            crossed[n]++;
        }
    }
    for (int n : {4, 5, 6, 8}) EXPECT_GT(crossed[n], 20) << n << " nodes";
}

TEST(SolidWalk, LocatedPointsInterpolateBackToThemselves)
{
    Mesh m(mixed, 1, 2);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(0.02, 0.98);
    for (int k = 0; k < 2000; k++) {
        const double p[3] = {2 * d(rng), 2 * d(rng), d(rng)};
        ZoneCoords zc;
        const int zone = m.find(p, &zc);
        ASSERT_GE(zone, 0) << p[0] << " " << p[1] << " " << p[2];
        const int n = m.adj->count[zone];
        float x, y, z, v[3];
        ASSERT_EQ(um3_position(m.adj, &m.u->umd, zone, &zc, &x, &y, &z, nullptr), 1);
        EXPECT_NEAR(x, p[0], 2e-6);
        EXPECT_NEAR(y, p[1], 2e-6);
        EXPECT_NEAR(z, p[2], 2e-6);
        if (n != 8) {
            double sum = 0;
            for (int c = 0; c < n; c++) {
                sum += zc.c[c];
                EXPECT_GT(zc.c[c], -1e-6) << "a point inside has no negative weight";
            }
            EXPECT_NEAR(sum, 1, 1e-12);
        }
        // The field is linear: every zone interpolates it exactly.
        ASSERT_EQ(um3_sample(m.adj, &m.u->umd, zone, &zc, &v[0], &v[1], &v[2]), 1);
        EXPECT_NEAR(v[0], -(p[1] - 1), 1e-5);
        EXPECT_NEAR(v[1], p[0] - 1, 1e-5);
    }
}

// The helix from (1.5, 1, z0): radius 0.5 about x = y = 1, rising RISE per
// unit time, traced with fixed rk4 steps of h through each mesh; the
// largest distance of a traced point from the analytic one at its time.
double helix_error(const Mesh &m, double z0, float h, int steps, std::vector<float> *xs,
                   std::vector<float> *zs, int *count)
{
    const double p0[3] = {1.5, 1, z0};
    ZoneCoords zc;
    const int zone = m.find(p0, &zc);
    EXPECT_GE(zone, 0);
    if (zone < 0) return 1e9;
    std::vector<float> y(steps);
    xs->assign(steps, 0);
    zs->assign(steps, 0);
    EXPECT_EQ(um3_trace(m.adj, &m.u->umd, zone, &zc, STREAM_RK4, h, steps, xs->data(), y.data(),
                        zs->data(), nullptr, count),
              1);
    double worst = 0;
    for (int g = 0; g < *count; g++) {
        const double t = g * double(h);
        const double e = std::hypot(std::hypot((*xs)[g] - (1 + 0.5 * std::cos(t)),
                                               y[g] - (1 + 0.5 * std::sin(t))),
                                    (*zs)[g] - (z0 + RISE * t));
        worst = std::fmax(worst, e);
    }
    return worst;
}

TEST(SolidTrace, HelixIsTheSameInEveryMesh)
{
    // One turn and a fifth rises 2.26 of the height 2.5.  The midpoints of
    // the tracers' fourth-order step lag by about h / 2 of the radius per
    // unit time; the meshes add next to nothing to that.
    const float h = 0.01f;
    const int steps = int(1.2 * 2 * M_PI / h);
    struct Case {
        const char *name;
        char (*column)(int, int);
    } cases[] = {{"hexahedra", all_hex}, {"tetrahedra", all_tet}, {"mixed", mixed}};
    std::vector<float> x0, z0;
    for (const Case &c : cases) {
        Mesh m(c.column, 2.5, 5);
        std::vector<float> x, z;
        int count = 0;
        const double err = helix_error(m, 0.1, h, steps, &x, &z, &count);
        EXPECT_EQ(count, steps) << c.name;
        EXPECT_LT(err, 0.01) << c.name;
        if (x0.empty()) {
            x0 = x, z0 = z;
            continue;
        }
        for (int g = 0; g < count; g++) {
            ASSERT_NEAR(x[g], x0[g], 1e-4) << c.name << " point " << g;
            ASSERT_NEAR(z[g], z0[g], 1e-4) << c.name << " point " << g;
        }
    }
}

TEST(SolidTrace, HelixEndsWhereItLeavesTheMesh)
{
    // A lid at z = 1: the line ends within a step of it (the last step's
    // stage point, which lies as high as its end, leaves the mesh).
    const float h = 0.01f;
    for (char (*column)(int, int) : {all_hex, all_tet, mixed}) {
        Mesh m(column, 1, 2);
        std::vector<float> x, z;
        int count = 0;
        const double err = helix_error(m, 0.1, h, 1000, &x, &z, &count);
        EXPECT_LT(err, 0.01);
        EXPECT_NEAR(count, 0.9 / RISE / h, 1.5);
        ASSERT_GT(count, 0);
        EXPECT_NEAR(z[count - 1], 1, 1.5 * RISE * h);
    }
}

}  // namespace
