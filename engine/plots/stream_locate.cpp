// Cell location and sampling in quad blocks, and the small numerics the
// ucd locators and the topology share.
#include <cmath>
#include <cstdio>

#include "engine/plots/stream.h"

namespace {

// Finds where a point lies inside a cell of a quad block and interpolates the vector field there.
// The locate functions turn a point into fractions of a given cell, the walks step from cell to
// cell until the fractions fall within 0 to 1, and the samplers weight the values at the cell's
// corners by them. A walk starts from the fractions it is handed, so locate must have run for the
// same cell, point and origin. Rectilinear blocks need one division per axis, while curvilinear
// ones solve a quadratic. Coordinates and values are read as float arrays.
inline const float *fcoord(const QMD *b, int axis)
{
    return static_cast<const float *>(b->mesh->coords[axis]);
}

inline const float *fval(const QMD *b, int comp)
{
    return static_cast<const float *>(b->vars[0]->vals[comp]);
}

}  // namespace

// Returns 1 with both roots set, equal ones for a linear equation or a double root, and 0 with r1
// and r2 untouched when there is no real root. For 1, -3, 2 the value q is 2, so the roots are 2 /
// 1 = 2 and 2 / 2 = 1.
int quadratic_solve(double a, double b, double c, double *r1, double *r2)
{
    if (a == 0) {
        if (b == 0) {
            fputs("Hmm, no solution in quadratic_solve\n", stdout);
            return 0;
        }
        *r1 = *r2 = -c / b;
        return 1;
    }
    double D = b * b - 4 * a * c;
    if (D > 0) {
        // The form that avoids cancellation between b and the root.
        double q = b > 0 ? -0.5 * (b + std::sqrt(D)) : -0.5 * (b - std::sqrt(D));
        *r1 = q / a;
        *r2 = q != 0 ? c / q : 0;
        return 1;
    }
    if (D < 0)
        return 0;
    *r1 = *r2 = -b / (2 * a);
    return 1;
}

// Solves row[0] s + row[1] t + row[2] s t = row[3] for both rows at once. The rows are overwritten
// on the way. On a return of 0, s and t keep their old values.
int bilinear_invert(double rows[2][4], double *s, double *t)
{
    double *A = rows[0], *B = rows[1];
    // A becomes the row with the larger s coefficient, so if B[0] is not 0, neither is A[0] and
    // the factor k below cannot wipe out B.
    if (std::fabs(rows[1][0]) > std::fabs(rows[0][0])) {
        A = rows[1];
        B = rows[0];
    }
    if (B[0] != 0) {
        double k = -A[0] / B[0];
        for (int n = 0; n < 4; n++)
            B[n] = B[n] * k + A[n];
        B[0] = 0;
    }
    if (B[2] != 0) {
        // With its s term gone, B gives s = (B[3] - B[1] t) / (B[2] t); putting that into A and
        // multiplying by B[2] t leaves this quadratic in t.
        double r[2];
        if (!quadratic_solve(B[2] * A[1] - B[1] * A[2], A[2] * B[3] - B[2] * A[3] - B[1] * A[0],
                             B[3] * A[0], &r[0], &r[1]))
            return 0;
        // s of a root; ok is false where the chosen form divides by zero.
        auto s_of = [&](double tt, bool *ok) {
            // Either row yields s, and the one with the larger divisor is used, as a small divisor
            // would magnify rounding errors.
            double d = A[0] + A[2] * tt;
            if (std::fabs(d) < std::fabs(B[2] * tt)) {
                *ok = true;
                return (B[3] - B[1] * tt) / (B[2] * tt);
            }
            *ok = d != 0;
            return *ok ? (A[3] - A[1] * tt) / d : 1e10;
        };
        bool in0 = r[0] >= 0 && r[0] <= 1, in1 = r[1] >= 0 && r[1] <= 1;
        // Both roots can lie in range, and then the one whose s is nearer the middle of the cell
        // wins. A root without a usable divisor has s = 1e10 and loses to one that has it.
        if (in0 && in1) {
            bool ok0, ok1;
            double s0 = s_of(r[0], &ok0), s1 = s_of(r[1], &ok1);
            if (std::fabs(s0 - 0.5) < std::fabs(s1 - 0.5)) {
                *s = s0;
                *t = r[0];
            } else {
                *s = s1;
                *t = r[1];
            }
            return 1;
        }
        // If neither root is in range the second is used; the values outside 0 to 1 then tell a
        // walk which way to step.
        double tt = in0 ? r[0] : r[1];
        bool ok;
        double ss = s_of(tt, &ok);
        if (!ok)
            return 0;
        *s = ss;
        *t = tt;
        return 1;
    }
    if (B[1] == 0)
        return 0;
    // Without an s t term B gives t directly. For a square of side 2 and the point (1, 0.5) from
    // its corner, t = 0.5 / 2 = 0.25 and s = 1 / 2 = 0.5.
    double tt = B[3] / B[1];
    double d = A[0] + A[2] * tt;
    if (d == 0)
        return 0;
    *s = (A[3] - A[1] * tt) / d;
    *t = tt;
    return 1;
}

// The absolute value makes the result independent of the turn of the corners.
float tri_area(const float P[2], const float Q[2], const float R[2])
{
    return std::fabs((Q[0] - P[0]) * (R[1] - P[1]) - (Q[1] - P[1]) * (R[0] - P[0])) * 0.5f;
}

// Cuts the quad along P0-P2, so the corners must be given in order around it.
float quad_area(const float P0[2], const float P1[2], const float P2[2], const float P3[2])
{
    return tri_area(P0, P1, P2) + tri_area(P2, P3, P0);
}

// ---------------------------------------------------------------------------
// Rectilinear blocks: one division per axis.  A node's coordinate enters
// as its distance from the origin, worked out in double, so that a point
// held relative to the block's own origin is located as finely far from 0
// as near it.

namespace {

// A null origin means that points are held in the block's own coordinates.
inline double from(const float *A, long n, const double *origin, int axis)
{
    return origin ? double(A[n]) - origin[axis] : double(A[n]);
}

}  // namespace

// A point outside the cell is no error: between nodes at 2 and 4, x = 5 gives s = 1.5, which sends
// rm2_walk onward. Nodes i + 1 and j + 1 must exist.
int rm2_locate(const QMD *b, int i, int j, double x, double y, double *s, double *t, const double *origin)
{
    const float *X = fcoord(b, 0), *Y = fcoord(b, 1);
    *s = (x - from(X, i, origin, 0)) / (static_cast<double>(X[i + 1]) - X[i]);
    *t = (y - from(Y, j, origin, 1)) / (static_cast<double>(Y[j + 1]) - Y[j]);
    return 1;
}

namespace {

// Moves index n along one axis until the coordinate c of v lies in its
// cell: 1, or -1 past the valid cells lo .. hi - 1.
inline int walk_axis(const float *A, int lo, int hi, int *n, double *c, double v, const double *origin,
                     int axis)
{
    // The sign follows the index direction, so falling coordinates work too: for nodes 10, 8, 6
    // and v = 7, cell 0 gives 1.5 and cell 1 gives 0.5.
    auto local = [&](int k) { return (v - from(A, k, origin, axis)) / (static_cast<double>(A[k + 1]) - A[k]); };
    while (*c < 0) {
        // On -1 the index is left one step outside the range and c still belongs to the cell
        // before, so neither may be used for sampling.
        if (--*n < lo) return -1;
        *c = local(*n);
    }
    // Exactly 0 and exactly 1 both count as inside, so a point on a shared node stays where it is
    // and does not bounce between two cells.
    while (*c > 1) {
        if (++*n > hi - 1) return -1;
        *c = local(*n);
    }
    return 1;
}

}  // namespace

int rm2_walk(const QMD *b, int *i, int *j, double *s, double *t, double x, double y, const double *origin)
{
    const DBquadmesh *m = b->mesh;
    // The axes are independent here, so one pass over each is enough.
    if (walk_axis(fcoord(b, 0), m->min_index[0], m->max_index[0], i, s, x, origin, 0) < 0) return -1;
    return walk_axis(fcoord(b, 1), m->min_index[1], m->max_index[1], j, t, y, origin, 1);
}

int rm2_sample(const QMD *b, int i, int j, double s, double t, float *vx, float *vy)
{
    const int *st = b->mesh->stride;
    // The four weights add up to 1: s = 0.25 and t = 0.5 give 0.375, 0.125, 0.375 and 0.125.
    const float w00 = float((1 - s) * (1 - t)), w10 = float(s * (1 - t)),
                w01 = float((1 - s) * t), w11 = float(s * t);
    long n = long(i) * st[0] + long(j) * st[1];
    const float *U = fval(b, 0), *V = fval(b, 1);
    *vx = w00 * U[n] + w10 * U[n + st[0]] + w01 * U[n + st[1]] + w11 * U[n + st[0] + st[1]];
    *vy = w00 * V[n] + w10 * V[n + st[0]] + w01 * V[n + st[1]] + w11 * V[n + st[0] + st[1]];
    return 1;
}

int rm3_locate(const QMD *b, const int cell[3], double x, double y, double z, double coords[3],
               const double *origin)
{
    const double p[3] = {x, y, z};
    for (int a = 0; a < 3; a++) {
        const float *A = fcoord(b, a);
        coords[a] = (p[a] - from(A, cell[a], origin, a)) / (static_cast<double>(A[cell[a] + 1]) - A[cell[a]]);
    }
    return 1;
}

int rm3_walk(const QMD *b, int cell[3], double coords[3], double x, double y, double z, const double *origin)
{
    const double p[3] = {x, y, z};
    const DBquadmesh *m = b->mesh;
    // Stops at the first axis that leaves the block; axes before it have already moved.
    for (int a = 0; a < 3; a++)
        if (walk_axis(fcoord(b, a), m->min_index[a], m->max_index[a], &cell[a], &coords[a], p[a], origin, a) <
            0)
            return -1;
    return 1;
}

int rm3_sample(const QMD *b, const int cell[3], const double coords[3], float *vx, float *vy,
               float *vz)
{
    const int *st = b->mesh->stride;
    const double s = coords[0], t = coords[1], u = coords[2];
    long n0 = long(cell[0]) * st[0] + long(cell[1]) * st[1] + long(cell[2]) * st[2];
    float w[8];
    long off[8];
    for (int c = 0; c < 8; c++) {
        // The bits of c pick the near or far node on each axis: c = 5 is far in the first and
        // third, with weight s (1 - t) u.
        int di = c & 1, dj = (c >> 1) & 1, dk = (c >> 2) & 1;
        w[c] = float((di ? s : 1 - s) * (dj ? t : 1 - t) * (dk ? u : 1 - u));
        off[c] = n0 + di * st[0] + dj * st[1] + dk * long(st[2]);
    }
    float *out[3] = {vx, vy, vz};
    for (int comp = 0; comp < 3; comp++) {
        const float *V = fval(b, comp);
        float v = 0;
        for (int c = 0; c < 8; c++)
            v += w[c] * V[off[c]];
        *out[comp] = v;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Curvilinear blocks: each cell's bilinear map is inverted.

int cm2_locate(const QMD *b, int i, int j, double x, double y, double *s, double *t, const double *origin)
{
    const int *st = b->mesh->stride;
    const float *X = fcoord(b, 0), *Y = fcoord(b, 1);
    long n00 = long(i) * st[0] + long(j) * st[1], n10 = n00 + st[0], n01 = n00 + st[1],
         n11 = n00 + st[0] + st[1];
    // One row per coordinate, taken relative to node n00. The third entry measures how far the
    // cell is from a parallelogram and is 0 for one. The origin matters only in the last entry, as
    // it cancels in the differences.
    double rows[2][4] = {
        {double(X[n10]) - X[n00], double(X[n01]) - X[n00],
         double(X[n00]) + X[n11] - X[n01] - X[n10], x - from(X, n00, origin, 0)},
        {double(Y[n10]) - Y[n00], double(Y[n01]) - Y[n00],
         double(Y[n00]) + Y[n11] - Y[n01] - Y[n10], y - from(Y, n00, origin, 1)}};
    return bilinear_invert(rows, s, t);
}

// Returns 1 when the walk ends in a cell, -1 when it leaves the valid index range and 0 when a
// cell's map cannot be inverted.
int cm2_walk(const QMD *b, int *i, int *j, double *s, double *t, double x, double y, const double *origin)
{
    const DBquadmesh *m = b->mesh;
    // Moves in t can carry s out of [0, 1] in a skewed cell, so the s and t
    // passes repeat (a few rounds) until both hold.
    for (int round = 0; round < 8; round++) {
        while (*s < 0) {
            if (--*i < m->min_index[0]) return -1;
            // s and t depend on each other, so every step solves for both again in the new cell.
            if (!cm2_locate(b, *i, *j, x, y, s, t, origin)) return 0;
        }
        while (*s > 1) {
            if (++*i > m->max_index[0] - 1) return -1;
            if (!cm2_locate(b, *i, *j, x, y, s, t, origin)) return 0;
        }
        while (*t < 0) {
            if (--*j < m->min_index[1]) return -1;
            if (!cm2_locate(b, *i, *j, x, y, s, t, origin)) return 0;
        }
        while (*t > 1) {
            if (++*j > m->max_index[1] - 1) return -1;
            if (!cm2_locate(b, *i, *j, x, y, s, t, origin)) return 0;
        }
        if (*s >= 0 && *s <= 1) break;
    }
    return 1;
}

int cm2_sample(const QMD *b, int i, int j, double s, double t, float *vx, float *vy)
{
    const int nx = b->mesh->dims[0];
    long n00 = i + long(j) * nx;
    float *out[2] = {vx, vy};
    // Blends along s on the near and far sides, then along t between them: s = 0.5 and t = 0.25
    // weight the near nodes 0.375 each and the far ones 0.125 each.
    for (int c = 0; c < 2; c++) {
        const float *V = fval(b, c);
        *out[c] = float((1 - t) * ((1 - s) * V[n00] + s * V[n00 + 1]) +
                        t * ((1 - s) * V[n00 + nx] + s * V[n00 + nx + 1]));
    }
    return 1;
}
