// Zone location and sampling in ucd blocks: triangles and quadrilaterals
// in 2-D; in 3-D hexahedra located by Newton's method in (s, t, u), the
// other solids by their face planes and natural coordinates turned into
// node weights.
#include <cmath>
#include <cstdio>

#include "engine/plots/shapes.h"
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

// A node's coordinate as its distance from the origin (none: 0), in
// double: points held relative to a block's own origin are located as
// finely far from 0 as near it.
inline double from(const UMD *b, int axis, int node, const double *origin)
{
    const double c = ucoord(b, axis)[node];
    return origin ? c - origin[axis] : c;
}

void hex_points(const UMD *b, const int *nodes, const double *origin, double P[8][3])
{
    for (int k = 0; k < 8; k++)
        for (int a = 0; a < 3; a++) P[k][a] = from(b, a, nodes[k], origin);
}

void coeffs(const double P[8][3], double coef[7][3])
{
    for (int a = 0; a < 3; a++) {
        double A = P[5][a] - P[4][a], B = P[7][a] - P[4][a];
        double E = P[1][a] - P[0][a] - A;
        coef[0][a] = A;
        coef[1][a] = B;
        coef[2][a] = P[0][a] - P[4][a];
        coef[3][a] = P[6][a] - P[7][a] - A;
        coef[4][a] = E;
        coef[5][a] = P[3][a] - P[0][a] - B;
        coef[6][a] = P[7][a] + P[2][a] - P[3][a] - P[6][a] - E;
    }
}

void hex_map(const double coef[7][3], const double P4[3], double s, double t, double u,
             double X[3])
{
    for (int a = 0; a < 3; a++)
        X[a] = P4[a] + coef[0][a] * s + coef[1][a] * t + coef[2][a] * u + coef[3][a] * s * t +
               coef[4][a] * s * u + coef[5][a] * t * u + coef[6][a] * s * t * u;
}

// ---------------------------------------------------------------------------
// Tetrahedra, pyramids and prisms.  A walk decides by the face planes: the
// face function g_f is 0 on the plane of face f (through the mean of its
// corners, normal by Newell's rule) and 1 at the zone's centroid, so the
// most negative one names the face the point lies furthest beyond, in units
// of the zone's own depth; for a tetrahedron it is four times the weight of
// the node opposite.  A point inside every plane gets node weights from
// the zone's natural coordinates, which agree with the neighbours on every
// shared face: linear on triangles, bilinear on quadrilaterals as in a
// hexahedron.

constexpr double FACE_EPS = 1e-9;     // g below -FACE_EPS lies beyond the face
constexpr int SOLID_UPDATES = 30;
constexpr double SOLID_TOL = 1e-7;    // of the zone's largest bounding-box side

struct Solid {
    const kvx_shapes::Shape *shape;
    int n;
    double P[6][3];
    double size;  // largest bounding-box side
};

bool solid_load(const UMD *b, const int *nodes, int n, const double *origin, Solid *s)
{
    s->shape = kvx_shapes::shape_of_size(n);
    if (!s->shape || n > 6) return false;
    s->n = n;
    double lo[3], hi[3];
    for (int k = 0; k < n; k++)
        for (int a = 0; a < 3; a++) {
            s->P[k][a] = from(b, a, nodes[k], origin);
            lo[a] = k == 0 || s->P[k][a] < lo[a] ? s->P[k][a] : lo[a];
            hi[a] = k == 0 || s->P[k][a] > hi[a] ? s->P[k][a] : hi[a];
        }
    s->size = 0;
    for (int a = 0; a < 3; a++) s->size = hi[a] - lo[a] > s->size ? hi[a] - lo[a] : s->size;
    return s->size > 0 && std::isfinite(s->size);
}

inline double dot3(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The face the point lies furthest beyond and its face function; false for
// a zone with a face of no area or a centroid on a face plane.
bool solid_exit(const Solid &s, const double p[3], int *face, double *gmin)
{
    double C[3] = {0, 0, 0};
    for (int k = 0; k < s.n; k++)
        for (int a = 0; a < 3; a++) C[a] += s.P[k][a] / s.n;
    for (int f = 0; f < s.shape->nfaces; f++) {
        const int m = s.shape->face_size[f];
        const int *c = s.shape->faces[f];
        double nrm[3] = {0, 0, 0}, Q[3] = {0, 0, 0};
        for (int k = 0; k < m; k++) {
            const double *A = s.P[c[k]], *B = s.P[c[(k + 1) % m]];
            nrm[0] += (A[1] - B[1]) * (A[2] + B[2]);
            nrm[1] += (A[2] - B[2]) * (A[0] + B[0]);
            nrm[2] += (A[0] - B[0]) * (A[1] + B[1]);
            for (int a = 0; a < 3; a++) Q[a] += A[a] / m;
        }
        const double dc[3] = {C[0] - Q[0], C[1] - Q[1], C[2] - Q[2]};
        const double dp[3] = {p[0] - Q[0], p[1] - Q[1], p[2] - Q[2]};
        const double depth = dot3(nrm, dc);
        if (depth == 0 || !std::isfinite(depth)) return false;
        const double g = dot3(nrm, dp) / depth;
        if (f == 0 || g < *gmin) {
            *gmin = g;
            *face = f;
        }
    }
    return true;
}

// Solves J x = r (3 x 3, by the adjugate); false when J is singular.
bool solve3(const double J[3][3], const double r[3], double x[3])
{
    double A[3][3];
    A[0][0] = J[1][1] * J[2][2] - J[1][2] * J[2][1];
    A[0][1] = J[0][2] * J[2][1] - J[0][1] * J[2][2];
    A[0][2] = J[0][1] * J[1][2] - J[0][2] * J[1][1];
    A[1][0] = J[1][2] * J[2][0] - J[1][0] * J[2][2];
    A[1][1] = J[0][0] * J[2][2] - J[0][2] * J[2][0];
    A[1][2] = J[0][2] * J[1][0] - J[0][0] * J[1][2];
    A[2][0] = J[1][0] * J[2][1] - J[1][1] * J[2][0];
    A[2][1] = J[0][1] * J[2][0] - J[0][0] * J[2][1];
    A[2][2] = J[0][0] * J[1][1] - J[0][1] * J[1][0];
    const double det = J[0][0] * A[0][0] + J[0][1] * A[1][0] + J[0][2] * A[2][0];
    if (det == 0 || !std::isfinite(det)) return false;
    for (int a = 0; a < 3; a++) x[a] = (A[a][0] * r[0] + A[a][1] * r[1] + A[a][2] * r[2]) / det;
    return true;
}

// Newton's method on F(q) = 0 from q; F fills the residual and the
// Jacobian (columns by unknown).  Settles when the residual is below tol.
template <class Fn> bool newton3(Fn F, double q[3], double tol)
{
    double r[3], J[3][3], dq[3];
    for (int it = 0; it <= SOLID_UPDATES; it++) {
        F(q, r, J);
        if (std::sqrt(dot3(r, r)) <= tol) return true;
        if (it == SOLID_UPDATES || !solve3(J, r, dq)) return false;
        for (int a = 0; a < 3; a++) q[a] -= dq[a];
    }
    return false;
}

// Node weights of p in the zone by its natural coordinates: barycentric in
// a tetrahedron; in a pyramid (s, t) on the bilinear base (P0 (0,0), P1
// (1,0), P2 (1,1), P3 (0,1)) and the height u towards the apex P4; in a
// prism barycentric (a, b, c) on the triangles (P0, P3, P4) and (P1, P2,
// P5) and the height z between them.  false when they cannot be found.
bool solid_weights(const Solid &s, const double p[3], ZoneCoords *zc)
{
    const auto &P = s.P;
    const double tol = SOLID_TOL * s.size;
    double *w = zc->c;
    if (s.n == 4) {
        double J[3][3], r[3], q[3];
        for (int a = 0; a < 3; a++) {
            for (int k = 0; k < 3; k++) J[a][k] = P[k + 1][a] - P[0][a];
            r[a] = p[a] - P[0][a];
        }
        if (!solve3(J, r, q)) return false;
        w[0] = 1 - q[0] - q[1] - q[2];
        for (int k = 0; k < 3; k++) w[k + 1] = q[k];
        w[4] = w[5] = 0;
        return true;
    }
    if (s.n == 5) {
        // The ray from the apex through p meets the base at B(s, t) =
        // A + lambda (p - A), and 1 - u = 1 / lambda.
        const double *A = P[4];
        double d[3], e1[3], e2[3], e3[3];
        for (int a = 0; a < 3; a++) {
            d[a] = p[a] - A[a];
            e1[a] = P[1][a] - P[0][a];
            e2[a] = P[3][a] - P[0][a];
            e3[a] = P[0][a] - P[1][a] + P[2][a] - P[3][a];
        }
        const double dist = std::sqrt(dot3(d, d));
        for (int k = 0; k < 6; k++) w[k] = 0;
        if (dist <= tol) {
            w[4] = 1;
            return true;
        }
        double mid[3];
        for (int a = 0; a < 3; a++) mid[a] = (P[0][a] + P[1][a] + P[2][a] + P[3][a]) / 4 - A[a];
        double q[3] = {0.5, 0.5, std::sqrt(dot3(mid, mid)) / dist};
        auto F = [&](const double *v, double *r, double J[3][3]) {
            for (int a = 0; a < 3; a++) {
                r[a] = P[0][a] + v[0] * e1[a] + v[1] * e2[a] + v[0] * v[1] * e3[a] - A[a] -
                       v[2] * d[a];
                J[a][0] = e1[a] + v[1] * e3[a];
                J[a][1] = e2[a] + v[0] * e3[a];
                J[a][2] = -d[a];
            }
        };
        if (!newton3(F, q, tol) || !(q[2] > 0)) return false;
        const double S = q[0], T = q[1], U = 1 - 1 / q[2];
        w[0] = (1 - S) * (1 - T) * (1 - U);
        w[1] = S * (1 - T) * (1 - U);
        w[2] = S * T * (1 - U);
        w[3] = (1 - S) * T * (1 - U);
        w[4] = U;
        return true;
    }
    // Prism: X = (1 - z) (a P0 + b P3 + c P4) + z (a P1 + b P2 + c P5).
    double q[3] = {1 / 3.0, 1 / 3.0, 0.5};
    auto F = [&](const double *v, double *r, double J[3][3]) {
        const double a = v[0], b = v[1], c = 1 - a - b, z = v[2];
        for (int k = 0; k < 3; k++) {
            const double lo = a * P[0][k] + b * P[3][k] + c * P[4][k];
            const double hi = a * P[1][k] + b * P[2][k] + c * P[5][k];
            r[k] = (1 - z) * lo + z * hi - p[k];
            J[k][0] = (1 - z) * (P[0][k] - P[4][k]) + z * (P[1][k] - P[5][k]);
            J[k][1] = (1 - z) * (P[3][k] - P[4][k]) + z * (P[2][k] - P[5][k]);
            J[k][2] = hi - lo;
        }
    };
    if (!newton3(F, q, tol)) return false;
    const double a = q[0], b = q[1], c = 1 - a - b, z = q[2];
    w[0] = a * (1 - z);
    w[1] = a * z;
    w[2] = b * z;
    w[3] = b * (1 - z);
    w[4] = c * (1 - z);
    w[5] = c * z;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Two dimensions.

namespace {

int tri_weights(const double P[3][2], double x, double y, ZoneCoords *zc)
{
    double det = (P[0][0] - P[2][0]) * (P[1][1] - P[2][1]) - (P[1][0] - P[2][0]) * (P[0][1] - P[2][1]);
    if (det == 0) return 0;
    double w0 = ((x - P[2][0]) * (P[1][1] - P[2][1]) - (P[1][0] - P[2][0]) * (y - P[2][1])) / det;
    double w1 = ((P[0][0] - P[2][0]) * (y - P[2][1]) - (x - P[2][0]) * (P[0][1] - P[2][1])) / det;
    zc->c[0] = w0;
    zc->c[1] = w1;
    zc->c[2] = 1 - w0 - w1;
    return 1;
}

}  // namespace

int tri_barycentric(const float P0[2], const float P1[2], const float P2[2], float x, float y,
                    ZoneCoords *zc)
{
    const double P[3][2] = {{P0[0], P0[1]}, {P1[0], P1[1]}, {P2[0], P2[1]}};
    return tri_weights(P, x, y, zc);
}

int um2_locate(const EdgeAdjacency *adj, const UMD *b, int zone, double x, double y, ZoneCoords *zc,
               const double *origin)
{
    const int *nd = zone_nodes(b, adj->offset[zone]);
    const float *X = ucoord(b, 0), *Y = ucoord(b, 1);
    if (adj->count[zone] == 4) {
        double rows[2][4] = {{double(X[nd[3]]) - X[nd[0]], double(X[nd[1]]) - X[nd[0]],
                              double(X[nd[0]]) + X[nd[2]] - X[nd[1]] - X[nd[3]],
                              x - from(b, 0, nd[0], origin)},
                             {double(Y[nd[3]]) - Y[nd[0]], double(Y[nd[1]]) - Y[nd[0]],
                              double(Y[nd[0]]) + Y[nd[2]] - Y[nd[1]] - Y[nd[3]],
                              y - from(b, 1, nd[0], origin)}};
        return bilinear_invert(rows, &zc->c[0], &zc->c[1]);
    }
    if (adj->count[zone] < 3) return 0;
    double P[3][2];
    for (int k = 0; k < 3; k++) {
        P[k][0] = from(b, 0, nd[k], origin);
        P[k][1] = from(b, 1, nd[k], origin);
    }
    return tri_weights(P, x, y, zc);
}

int um2_walk(const EdgeAdjacency *adj, const UMD *b, int *zone, ZoneCoords *zc, double x, double y,
             const double *origin)
{
    if (!um2_locate(adj, b, *zone, x, y, zc, origin)) return 0;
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
        if (!um2_locate(adj, b, *zone, x, y, zc, origin)) return 0;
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

void um2_point(const EdgeAdjacency *adj, const UMD *b, int zone, const ZoneCoords *zc, const double *origin,
               double p[2])
{
    const int *nd = zone_nodes(b, adj->offset[zone]);
    const double s = zc->c[0], t = zc->c[1];
    for (int a = 0; a < 2; a++) {
        auto F = [&](int k) { return from(b, a, nd[k], origin); };
        p[a] = adj->count[zone] == 4
                   ? (1 - s) * (1 - t) * F(0) + s * (1 - t) * F(3) + (1 - s) * t * F(1) + s * t * F(2)
                   : zc->c[0] * F(0) + zc->c[1] * F(1) + zc->c[2] * F(2);
    }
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

int um3_point(const ZoneAdjacency *adj, const UMD *b, int zone, const ZoneCoords *zc, const double *origin,
              double p[3])
{
    const int *nd = zone_nodes(b, adj->offset[zone]);
    const int n = adj->count[zone];
    if (n != 8 && (n < 4 || n > 6)) {
        fprintf(stderr, "Can't handle %d-sided zones\n", n);
        return 0;
    }
    const double s = zc->c[0], t = zc->c[1], u = zc->c[2];
    const double w8[8] = {(1 - s) * (1 - t) * u, s * (1 - t) * u,       s * t * u,       (1 - s) * t * u,
                          (1 - s) * (1 - t) * (1 - u), s * (1 - t) * (1 - u), s * t * (1 - u), (1 - s) * t * (1 - u)};
    for (int a = 0; a < 3; a++) {
        double v = 0;
        for (int k = 0; k < n; k++) v += (n == 8 ? w8[k] : zc->c[k]) * from(b, a, nd[k], origin);
        p[a] = v;
    }
    return 1;
}

void hex_coeffs(const float P[8][3], double coef[7][3])
{
    double D[8][3];
    for (int k = 0; k < 8; k++)
        for (int a = 0; a < 3; a++) D[k][a] = P[k][a];
    coeffs(D, coef);
}

void hex_jacobian(const double coef[7][3], double s, double t, double u, double J[3][3])
{
    for (int a = 0; a < 3; a++) {
        J[a][0] = coef[0][a] + t * coef[3][a] + u * coef[4][a] + t * u * coef[6][a];
        J[a][1] = coef[1][a] + s * coef[3][a] + u * coef[5][a] + s * u * coef[6][a];
        J[a][2] = coef[2][a] + s * coef[4][a] + t * coef[5][a] + s * t * coef[6][a];
    }
}

int hex_invert(const ZoneAdjacency *adj, const UMD *b, int zone, ZoneCoords *zc, double x, double y, double z,
               const double *origin)
{
    if (adj->count[zone] != 8) return 1;
    double P[8][3];
    hex_points(b, zone_nodes(b, adj->offset[zone]), origin, P);
    double size = 0;
    for (int a = 0; a < 3; a++) {
        double lo = P[0][a], hi = P[0][a];
        for (int k = 1; k < 8; k++) {
            lo = P[k][a] < lo ? P[k][a] : lo;
            hi = P[k][a] > hi ? P[k][a] : hi;
        }
        size = hi - lo > size ? hi - lo : size;
    }
    const double tol = NEWTON_TOL * size;
    double coef[7][3];
    coeffs(P, coef);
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
        double dc[3];
        if (!solve3(J, r, dc)) return 0;
        for (int a = 0; a < 3; a++) c[a] += dc[a];
    }
    return 1;
}

namespace {

double distance_to_face(const double *Q[4], const double p[3])
{
    double n[3] = {0, 0, 0};
    for (int k = 0; k < 4; k++) {
        const double *a = Q[k], *b = Q[(k + 1) % 4];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len == 0) return 0;
    return (n[0] * (p[0] - Q[0][0]) + n[1] * (p[1] - Q[0][1]) + n[2] * (p[2] - Q[0][2])) / len;
}

int guess(const double P[8][3], const double p[3], ZoneCoords *zc)
{
    static const int faces[3][2][4] = {{{0, 3, 7, 4}, {1, 2, 6, 5}},
                                       {{0, 4, 5, 1}, {3, 7, 6, 2}},
                                       {{4, 7, 6, 5}, {0, 3, 2, 1}}};
    for (int a = 0; a < 3; a++) {
        const int *f0 = faces[a][0], *f1 = faces[a][1];
        const double *Q0[4] = {P[f0[0]], P[f0[1]], P[f0[2]], P[f0[3]]};
        const double *Q1[4] = {P[f1[0]], P[f1[1]], P[f1[2]], P[f1[3]]};
        double d0 = std::fabs(distance_to_face(Q0, p));
        double d1 = std::fabs(distance_to_face(Q1, p));
        if (d0 + d1 == 0) return 0;
        zc->c[a] = d0 / (d0 + d1);
    }
    return 1;
}

}  // namespace

double face_distance(const float Q0[3], const float Q1[3], const float Q2[3], const float Q3[3],
                     const float p[3])
{
    const float *F[4] = {Q0, Q1, Q2, Q3};
    double D[4][3];
    const double *Q[4] = {D[0], D[1], D[2], D[3]};
    for (int k = 0; k < 4; k++)
        for (int a = 0; a < 3; a++) D[k][a] = F[k][a];
    const double q[3] = {p[0], p[1], p[2]};
    return distance_to_face(Q, q);
}

int hex_guess(const float P[8][3], float x, float y, float z, ZoneCoords *zc)
{
    double D[8][3];
    for (int k = 0; k < 8; k++)
        for (int a = 0; a < 3; a++) D[k][a] = P[k][a];
    const double p[3] = {x, y, z};
    return guess(D, p, zc);
}

int um3_walk(const ZoneAdjacency *adj, const UMD *b, int *zone, ZoneCoords *zc, double x, double y, double z,
             const double *origin)
{
    const double p[3] = {x, y, z};
    int came = -1;  // the zone left last, for decisions made by face planes
    for (int move = 0;; move++) {
        const int n = adj->count[*zone];
        int f = 0;
        if (n == 8) {
            if (move == WALK_MOVES) return 1;
            const double *c = zc->c;
            if (c[0] < 0) f = 5;
            else if (c[0] > 1) f = 3;
            else if (c[1] < 0) f = 2;
            else if (c[1] > 1) f = 4;
            else if (c[2] < 0) f = 1;
            else if (c[2] > 1) f = 0;
            else return 1;
        } else if (n >= 4 && n <= 6) {
            Solid sol;
            double g = 0;
            if (!solid_load(b, zone_nodes(b, adj->offset[*zone]), n, origin, &sol) ||
                !solid_exit(sol, p, &f, &g))
                return 0;
            const int next = adj->neighbour[adj->first_face[*zone] + f];
            // Inside, out of moves, or sent back across a face that the zone
            // behind sees differently (a warped quadrilateral): the point
            // settles here.
            if (!(g < -FACE_EPS) || move == WALK_MOVES || (next >= 0 && next == came))
                return solid_weights(sol, p, zc) ? 1 : 0;
        } else {
            fputs("Can't handle non-hexahedral meshes\n", stderr);
            return 1;
        }
        const int next = adj->neighbour[adj->first_face[*zone] + f];
        if (next < 0) return -1;
        came = *zone;
        *zone = next;
        if (adj->count[next] == 8) {
            double P[8][3];
            hex_points(b, zone_nodes(b, adj->offset[next]), origin, P);
            if (!guess(P, p, zc) || !hex_invert(adj, b, next, zc, x, y, z, origin)) return 0;
        }
    }
}
