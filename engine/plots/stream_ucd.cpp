// Zone location and sampling in ucd blocks: triangles and quadrilaterals
// in 2-D; hexahedra located by Newton's method in 3-D, the other solids
// sampled by node weights.
#include <cmath>
#include <cstdio>

#include "engine/plots/stream.h"

namespace {

constexpr int WALK_MOVES = 50;
constexpr int NEWTON_UPDATES = 10;
constexpr double NEWTON_TOL = 1e-3;  // of the zone's largest bounding-box side

inline const int *zone_nodes(const UMD *b, int offset) { return b->mesh->zones->nodelist + offset; }

inline const float *ucoord(const UMD *b, int axis)
{
    return static_cast<const float *>(b->mesh->coords[axis]);
}

// The eight trilinear weights of (s, t, u), by corner.
inline void hex_weights(double s, double t, double u, float w[8])
{
    w[0] = float((1 - s) * (1 - t) * u);
    w[1] = float(s * (1 - t) * u);
    w[2] = float(s * t * u);
    w[3] = float((1 - s) * t * u);
    w[4] = float((1 - s) * (1 - t) * (1 - u));
    w[5] = float(s * (1 - t) * (1 - u));
    w[6] = float(s * t * (1 - u));
    w[7] = float((1 - s) * t * (1 - u));
}

// Interpolates F at the zone's nodes with the zone's coordinates: node
// weights for 4, 5, 6 nodes, trilinear for 8.  false for other counts.
inline bool zone_interp(const float *F, const int *nodes, int n, const ZoneCoords *zc, float *out)
{
    if (n == 8) {
        float w[8];
        hex_weights(zc->c[0], zc->c[1], zc->c[2], w);
        float v = 0;
        for (int k = 0; k < 8; k++) v += w[k] * F[nodes[k]];
        *out = v;
        return true;
    }
    if (n < 4 || n > 6) return false;
    double v = 0;
    for (int k = 0; k < n; k++) v += zc->c[k] * F[nodes[k]];
    *out = float(v);
    return true;
}

void hex_points(const UMD *b, const int *nodes, float P[8][3])
{
    for (int k = 0; k < 8; k++)
        for (int a = 0; a < 3; a++) P[k][a] = ucoord(b, a)[nodes[k]];
}

void hex_map(const double coef[7][3], const float P4[3], double s, double t, double u,
             double X[3])
{
    for (int a = 0; a < 3; a++)
        X[a] = P4[a] + coef[0][a] * s + coef[1][a] * t + coef[2][a] * u + coef[3][a] * s * t +
               coef[4][a] * s * u + coef[5][a] * t * u + coef[6][a] * s * t * u;
}

}  // namespace

// ---------------------------------------------------------------------------
// Two dimensions.

int tri_barycentric(const float P0[2], const float P1[2], const float P2[2], float x, float y,
                    ZoneCoords *zc)
{
    double det = (double(P0[0]) - P2[0]) * (double(P1[1]) - P2[1]) -
                 (double(P1[0]) - P2[0]) * (double(P0[1]) - P2[1]);
    if (det == 0) return 0;
    double w0 = ((x - double(P2[0])) * (double(P1[1]) - P2[1]) -
                 (double(P1[0]) - P2[0]) * (y - double(P2[1]))) / det;
    double w1 = ((double(P0[0]) - P2[0]) * (y - double(P2[1])) -
                 (x - double(P2[0])) * (double(P0[1]) - P2[1])) / det;
    zc->c[0] = w0;
    zc->c[1] = w1;
    zc->c[2] = 1 - w0 - w1;
    return 1;
}

int um2_locate(const EdgeAdjacency *adj, const UMD *b, int zone, float x, float y,
               ZoneCoords *zc)
{
    const int *nd = zone_nodes(b, adj->offset[zone]);
    const float *X = ucoord(b, 0), *Y = ucoord(b, 1);
    if (adj->count[zone] == 4) {
        double rows[2][4] = {{double(X[nd[3]]) - X[nd[0]], double(X[nd[1]]) - X[nd[0]],
                              double(X[nd[0]]) + X[nd[2]] - X[nd[1]] - X[nd[3]],
                              double(x) - X[nd[0]]},
                             {double(Y[nd[3]]) - Y[nd[0]], double(Y[nd[1]]) - Y[nd[0]],
                              double(Y[nd[0]]) + Y[nd[2]] - Y[nd[1]] - Y[nd[3]],
                              double(y) - Y[nd[0]]}};
        return bilinear_invert(rows, &zc->c[0], &zc->c[1]);
    }
    if (adj->count[zone] < 3) return 0;
    const float P0[2] = {X[nd[0]], Y[nd[0]]}, P1[2] = {X[nd[1]], Y[nd[1]]},
                P2[2] = {X[nd[2]], Y[nd[2]]};
    return tri_barycentric(P0, P1, P2, x, y, zc);
}

int um2_walk(const EdgeAdjacency *adj, const UMD *b, int *zone, ZoneCoords *zc, float x,
             float y)
{
    if (!um2_locate(adj, b, *zone, x, y, zc)) return 0;
    int came = -1;
    for (int move = 0; move < WALK_MOVES; move++) {
        const double *c = zc->c;
        int e;
        if (adj->count[*zone] == 3) {
            if (c[0] < 0 && c[0] < c[1] && c[0] < c[2]) e = 1;
            else if (c[1] < 0 && c[1] < c[2]) e = 2;
            else if (c[2] < 0) e = 0;
            else return 1;
        } else if (adj->count[*zone] == 4) {
            if (c[0] < 0) e = 0;
            else if (c[0] > 1) e = 2;
            else if (c[1] < 0) e = 3;
            else if (c[1] > 1) e = 1;
            else return 1;
        } else {
            return 1;
        }
        int next = adj->neighbour[adj->offset[*zone] + e];
        if (next < 0) return -1;
        if (next == came) return 1;
        came = *zone;
        *zone = next;
        if (!um2_locate(adj, b, *zone, x, y, zc)) return 0;
    }
    return 1;
}

namespace {

float um2_interp(const float *F, const int *nd, int n, const ZoneCoords *zc)
{
    const double s = zc->c[0], t = zc->c[1];
    if (n == 4)
        return float((1 - s) * (1 - t) * F[nd[0]] + s * (1 - t) * F[nd[3]] +
                     (1 - s) * t * F[nd[1]] + s * t * F[nd[2]]);
    return float(zc->c[0] * F[nd[0]] + zc->c[1] * F[nd[1]] + zc->c[2] * F[nd[2]]);
}

}  // namespace

void um2_sample(const EdgeAdjacency *adj, const UMD *b, int zone, const ZoneCoords *zc,
                float *vx, float *vy)
{
    const int *nd = zone_nodes(b, adj->offset[zone]);
    const int n = adj->count[zone];
    *vx = um2_interp(static_cast<const float *>(b->vars[0]->vals[0]), nd, n, zc);
    *vy = um2_interp(static_cast<const float *>(b->vars[0]->vals[1]), nd, n, zc);
}

// The colour or seed position of a 2-D zone: the sampling rules on any array.
float um2_value(const EdgeAdjacency *adj, const UMD *b, int zone, const ZoneCoords *zc,
                const float *F)
{
    return um2_interp(F, zone_nodes(b, adj->offset[zone]), adj->count[zone], zc);
}

// ---------------------------------------------------------------------------
// Three dimensions.

int um3_sample(const ZoneAdjacency *adj, const UMD *b, int zone, const ZoneCoords *zc, float *vx,
               float *vy, float *vz)
{
    const int *nd = zone_nodes(b, adj->offset[zone]);
    const int n = adj->count[zone];
    float *out[3] = {vx, vy, vz};
    for (int c = 0; c < 3; c++)
        if (!zone_interp(static_cast<const float *>(b->vars[0]->vals[c]), nd, n, zc, out[c])) {
            fputs("unknown zone type in um3_sample\n", stdout);
            return 0;
        }
    return 1;
}

int um3_position(const ZoneAdjacency *adj, const UMD *b, int zone, const ZoneCoords *zc,
                 float *x, float *y, float *z, float *colour)
{
    const int *nd = zone_nodes(b, adj->offset[zone]);
    const int n = adj->count[zone];
    float *out[3] = {x, y, z};
    for (int a = 0; a < 3; a++)
        if (!zone_interp(ucoord(b, a), nd, n, zc, out[a])) {
            fprintf(stderr, "Can't handle %d-sided zones\n", n);
            return 0;
        }
    if (colour)
        zone_interp(static_cast<const float *>(b->vars[0]->vals[3]), nd, n, zc, colour);
    return 1;
}

void hex_coeffs(const float P[8][3], double coef[7][3])
{
    for (int a = 0; a < 3; a++) {
        double A = double(P[5][a]) - P[4][a], B = double(P[7][a]) - P[4][a];
        double E = double(P[1][a]) - P[0][a] - A;
        coef[0][a] = A;
        coef[1][a] = B;
        coef[2][a] = double(P[0][a]) - P[4][a];
        coef[3][a] = double(P[6][a]) - P[7][a] - A;
        coef[4][a] = E;
        coef[5][a] = double(P[3][a]) - P[0][a] - B;
        coef[6][a] = double(P[7][a]) + P[2][a] - P[3][a] - P[6][a] - E;
    }
}

void hex_jacobian(const double coef[7][3], double s, double t, double u, double J[3][3])
{
    for (int a = 0; a < 3; a++) {
        J[a][0] = coef[0][a] + t * coef[3][a] + u * coef[4][a] + t * u * coef[6][a];
        J[a][1] = coef[1][a] + s * coef[3][a] + u * coef[5][a] + s * u * coef[6][a];
        J[a][2] = coef[2][a] + s * coef[4][a] + t * coef[5][a] + s * t * coef[6][a];
    }
}

int hex_invert(const ZoneAdjacency *adj, const UMD *b, int zone, ZoneCoords *zc, float x,
               float y, float z)
{
    if (adj->count[zone] != 8) return 1;
    float P[8][3];
    hex_points(b, zone_nodes(b, adj->offset[zone]), P);
    double size = 0;
    for (int a = 0; a < 3; a++) {
        float lo = P[0][a], hi = P[0][a];
        for (int k = 1; k < 8; k++) {
            lo = P[k][a] < lo ? P[k][a] : lo;
            hi = P[k][a] > hi ? P[k][a] : hi;
        }
        size = double(hi) - lo > size ? double(hi) - lo : size;
    }
    const double tol = NEWTON_TOL * size;
    double coef[7][3];
    hex_coeffs(P, coef);
    const double p[3] = {x, y, z};
    double *c = zc->c;
    double X[3], r[3];
    auto residual = [&]() {
        hex_map(coef, P[4], c[0], c[1], c[2], X);
        for (int a = 0; a < 3; a++) r[a] = p[a] - X[a];
        return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    };
    for (int updates = 0; residual() > tol; updates++) {
        if (updates == NEWTON_UPDATES) return 0;
        double J[3][3];
        hex_jacobian(coef, c[0], c[1], c[2], J);
        double A[3][3];  // adjugate
        A[0][0] = J[1][1] * J[2][2] - J[1][2] * J[2][1];
        A[0][1] = J[0][2] * J[2][1] - J[0][1] * J[2][2];
        A[0][2] = J[0][1] * J[1][2] - J[0][2] * J[1][1];
        A[1][0] = J[1][2] * J[2][0] - J[1][0] * J[2][2];
        A[1][1] = J[0][0] * J[2][2] - J[0][2] * J[2][0];
        A[1][2] = J[0][2] * J[1][0] - J[0][0] * J[1][2];
        A[2][0] = J[1][0] * J[2][1] - J[1][1] * J[2][0];
        A[2][1] = J[0][1] * J[2][0] - J[0][0] * J[2][1];
        A[2][2] = J[0][0] * J[1][1] - J[0][1] * J[1][0];
        double det = J[0][0] * A[0][0] + J[0][1] * A[1][0] + J[0][2] * A[2][0];
        if (det == 0 || !std::isfinite(det)) return 0;
        for (int a = 0; a < 3; a++)
            c[a] += (A[a][0] * r[0] + A[a][1] * r[1] + A[a][2] * r[2]) / det;
    }
    return 1;
}

double face_distance(const float Q0[3], const float Q1[3], const float Q2[3], const float Q3[3],
                     const float p[3])
{
    const float *Q[4] = {Q0, Q1, Q2, Q3};
    double n[3] = {0, 0, 0};
    for (int k = 0; k < 4; k++) {
        const float *a = Q[k], *b = Q[(k + 1) % 4];
        n[0] += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
        n[1] += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
        n[2] += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
    }
    double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len == 0) return 0;
    return (n[0] * (double(p[0]) - Q0[0]) + n[1] * (double(p[1]) - Q0[1]) +
            n[2] * (double(p[2]) - Q0[2])) / len;
}

int hex_guess(const float P[8][3], float x, float y, float z, ZoneCoords *zc)
{
    static const int faces[3][2][4] = {{{0, 3, 7, 4}, {1, 2, 6, 5}},
                                       {{0, 4, 5, 1}, {3, 7, 6, 2}},
                                       {{4, 7, 6, 5}, {0, 3, 2, 1}}};
    const float p[3] = {x, y, z};
    for (int a = 0; a < 3; a++) {
        const int *f0 = faces[a][0], *f1 = faces[a][1];
        double d0 = std::fabs(face_distance(P[f0[0]], P[f0[1]], P[f0[2]], P[f0[3]], p));
        double d1 = std::fabs(face_distance(P[f1[0]], P[f1[1]], P[f1[2]], P[f1[3]], p));
        if (d0 + d1 == 0) return 0;
        zc->c[a] = d0 / (d0 + d1);
    }
    return 1;
}

int um3_walk(const ZoneAdjacency *adj, const UMD *b, int *zone, ZoneCoords *zc, float x, float y,
             float z)
{
    for (int move = 0; move < WALK_MOVES; move++) {
        if (adj->count[*zone] != 8) {
            fputs("Can't handle non-hexahedral meshes\n", stderr);
            return 1;
        }
        const double *c = zc->c;
        int f;
        if (c[0] < 0) f = 5;
        else if (c[0] > 1) f = 3;
        else if (c[1] < 0) f = 2;
        else if (c[1] > 1) f = 4;
        else if (c[2] < 0) f = 1;
        else if (c[2] > 1) f = 0;
        else return 1;
        int next = adj->neighbour[adj->first_face[*zone] + f];
        if (next < 0) return -1;
        *zone = next;
        const int n = adj->count[next];
        if (n != 8) {
            // Entering another solid: its centre, until it can be located.
            for (int k = 0; k < 6; k++) zc->c[k] = k < n ? 1.0 / n : 0;
            continue;
        }
        float P[8][3];
        hex_points(b, zone_nodes(b, adj->offset[next]), P);
        if (!hex_guess(P, x, y, z, zc) || !hex_invert(adj, b, next, zc, x, y, z)) return 0;
    }
    return 1;
}
