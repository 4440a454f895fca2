// Writes inverted cells and traced lines for the numpy and VTK checks.
//   kvx_stream_dump quads <n>
//     per line: the corners (0,0) (1,0) (0,1) (1,1), a point, s t ok
//   kvx_stream_dump lines <block> <h> <maxsteps>
//     rk4 lines from fixed seeds; "line <count>" then x y z per point.
// Blocks (the checker builds the same ones): rect3, curv2, ucd3 with
// varying fields; urect2, ucurv2, uucd3 with uniform ones.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/plots/stream.h"
#include "engine/program/layers.h"
#include "stream_blocks.h"

namespace {

// Turns round the line x = 0.5, y = 0.6 while rising, with v[2] between 0.2 and 0.3 over the unit
// cube. The fourth component keeps the zero from put_values.
void field3(double x, double y, double z, double v[4])
{
    v[0] = -(y - 0.5) + 0.1;
    v[1] = x - 0.5;
    v[2] = 0.2 + 0.1 * z;
}

// Spirals round (0.45, 0.545), where both components vanish, and slowly outward because the 0.1 *
// x term adds divergence.
void field2(double x, double y, double, double v[4])
{
    v[0] = -(y - 0.5) + 0.1 * x;
    v[1] = (x - 0.5) + 0.05;
}

void uniform2(double, double, double, double v[4])
{
    v[0] = 0.6;
    v[1] = 0.3;
}

void uniform3(double, double, double, double v[4])
{
    v[0] = 0.3;
    v[1] = 0.2;
    v[2] = 0.5;
}

// The corners of the unit square stay put and its middle moves to (0.6, 0.6). The grid can't fold:
// the Jacobian 1 - 0.01 pi^2 cos(pi a) cos(pi b) never drops below about 0.90.
void curv_map(double a, double b, double *p)
{
    p[0] = a + 0.1 * std::sin(M_PI * b);
    p[1] = b + 0.1 * std::sin(M_PI * a);
}

int quads(int n)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> d(-0.2, 0.2), u(0.0, 1.0);
    for (int k = 0; k < n; k++) {
        double c[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        // Sizes range from 0.01 to 100, evenly in the exponent. The corner shifts of up to 0.2
        // keep each cell convex: two sides at a corner have a cross product of at least 0.6 * 0.6
        // - 0.4 * 0.4 = 0.2 before scaling.
        double scale = std::pow(10.0, 4 * u(rng) - 2);
        for (auto &p : c) {
            p[0] = (p[0] + d(rng)) * scale + 3;
            p[1] = (p[1] + d(rng)) * scale - 2;
        }
        float X[4], Y[4];
        for (int q = 0; q < 4; q++) {
            X[q] = float(c[q][0]);
            Y[q] = float(c[q][1]);
        }
        double s0 = u(rng), t0 = u(rng);
        // Uses the rounded corners, not c, so the point belongs to the very cell that is printed
        // and inverted.
        double px = (1 - s0) * (1 - t0) * X[0] + s0 * (1 - t0) * X[1] + (1 - s0) * t0 * X[2] +
                    s0 * t0 * X[3];
        double py = (1 - s0) * (1 - t0) * Y[0] + s0 * (1 - t0) * Y[1] + (1 - s0) * t0 * Y[2] +
                    s0 * t0 * Y[3];
        // One row per axis: the coefficients of s, t and st, then the right-hand side, from P - P0
        // = s(P1 - P0) + t(P2 - P0) + st(P0 + P3 - P2 - P1).
        double rows[2][4] = {{double(X[1]) - X[0], double(X[2]) - X[0],
                              double(X[0]) + X[3] - X[2] - X[1], px - X[0]},
                             {double(Y[1]) - Y[0], double(Y[2]) - Y[0],
                              double(Y[0]) + Y[3] - Y[2] - Y[1], py - Y[0]}};
        double s = 0, t = 0;
        int ok = bilinear_invert(rows, &s, &t);
        // Nine digits bring a float back exactly and seventeen a double, so a reader gets the same
        // numbers.
        for (int q = 0; q < 4; q++) printf("%.9g %.9g ", X[q], Y[q]);
        printf("%.17g %.17g %.17g %.17g %d\n", px, py, s, t, ok);
    }
    return 0;
}

void print_line(const float *x, const float *y, const float *z, int count)
{
    printf("line %d\n", count);
    for (int g = 0; g < count; g++) printf("%.9g %.9g %.9g\n", x[g], y[g], z ? z[g] : 0.0f);
}

int lines(const std::string &kind, float h, int maxsteps)
{
    std::vector<float> x(maxsteps), y(maxsteps), z(maxsteps);
    int count;
    const double seeds[5][3] = {
        {0.31, 0.47, 0.12}, {0.62, 0.23, 0.55}, {0.15, 0.71, 0.33}, {0.77, 0.58, 0.81}, {0.5, 0.9, 0.4}};
    const bool uniform = kind == "uucd3" || kind == "urect2" || kind == "ucurv2";
    if (kind == "rect3" || kind == "ucd3" || kind == "uucd3") {
        VecField f = uniform ? VecField(uniform3) : VecField(field3);
        auto q = rect_block({axis(0, 1, 21), axis(0, 1, 17), axis(0, 1, 13)}, f, 3);
        auto u = ucd3_block(axis(0, 1, 11), axis(0, 1, 11), axis(0, 1, 11), f, 3);
        // um3_adjacency writes a report to the file it is given; /dev/null keeps it out of the
        // dumped lines.
        FILE *null = fopen("/dev/null", "w");
        ZoneAdjacency *adj = um3_adjacency(&u->mesh, null);
        fclose(null);
        for (const auto &sd : seeds) {
            // The step is passed to rm3_trace by address, so a fresh copy makes each seed start
            // from h.
            float hh = h;
            if (kind == "rect3") {
                const int n[3] = {20, 16, 12};
                int cell[3];
                double c[3];
                for (int a = 0; a < 3; a++) {
                    // n counts cells, one less than the axis points. On x, 0.31 * 20 = 6.2 gives
                    // cell 6 and fraction 0.2.
                    cell[a] = int(sd[a] * n[a]);
                    c[a] = sd[a] * n[a] - cell[a];
                }
                rm3_trace(&q->qmd, cell, c, STREAM_RK4, &hh, maxsteps, x.data(), y.data(),
                          z.data(), nullptr, &count);
            } else {
                int i = int(sd[0] * 10), j = int(sd[1] * 10), k = int(sd[2] * 10);
                // P4 at the origin of (s, t, u) is the node (i, j, k + 1).
                ZoneCoords zc = {{sd[0] * 10 - i, sd[1] * 10 - j, 1 - (sd[2] * 10 - k), 0, 0, 0}};
                // Relies on ucd3_block's zone order: seed (0.31, 0.47, 0.12) lies in cell (3, 4,
                // 1), which is zone 3 + 10 * (4 + 10 * 1) = 143, with u = 1 - 0.2 = 0.8.
                um3_trace(adj, &u->umd, i + 10 * (j + 10 * k), &zc, STREAM_RK4, hh, maxsteps,
                          x.data(), y.data(), z.data(), nullptr, &count);
            }
            print_line(x.data(), y.data(), z.data(), count);
        }
        um3_adjacency_free(adj);
        return 0;
    }
    if (kind == "curv2" || kind == "ucurv2" || kind == "urect2") {
        VecField f = uniform ? VecField(uniform2) : VecField(field2);
        auto c = curv_block(axis(0, 1, 21), axis(0, 1, 21), curv_map, f, 2);
        auto r = rect_block({axis(0, 1, 11), axis(0, 1, 11)}, f, 2);
        for (const auto &sd : seeds) {
            if (kind == "urect2") {
                int i = int(sd[0] * 10), j = int(sd[1] * 10);
                rm2_trace(&r->qmd, i, j, sd[0] * 10 - i, sd[1] * 10 - j, STREAM_RK4, h, maxsteps,
                          x.data(), y.data(), nullptr, &count);
            } else {
                // Here a seed is a place in the grid's parameters, not a position: the first falls
                // in cell (6, 9) at 0.2 and 0.4, which curv_map puts near (0.41, 0.55).
                int i = int(sd[0] * 20), j = int(sd[1] * 20);
                cm2_trace(&c->qmd, i, j, sd[0] * 20 - i, sd[1] * 20 - j, STREAM_RK4, h, maxsteps,
                          x.data(), y.data(), nullptr, &count);
            }
            print_line(x.data(), y.data(), nullptr, count);
        }
        return 0;
    }
    fprintf(stderr, "unknown block %s\n", kind.c_str());
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    InstallLayers();
    if (argc == 3 && !strcmp(argv[1], "quads")) return quads(atoi(argv[2]));
    if (argc == 5 && !strcmp(argv[1], "lines"))
        return lines(argv[2], float(atof(argv[3])), atoi(argv[4]));
    fprintf(stderr, "usage: kvx_stream_dump quads <n> | lines <block> <h> <maxsteps>\n");
    return 2;
}
