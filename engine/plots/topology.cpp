// Critical points of 2-D vector fields, their classes and the separatrices
// of saddles; saddles and extrema of scalar fields on rectilinear blocks.
#include <cmath>
#include <cstdio>
#include <functional>

#include "engine/plots/stream.h"
#include "engine/shell/messages.h"

// Zeros of a vector field are found cell by cell: corner values become two bilinear equations,
// their common roots are classified by the Jacobian there, and saddles are followed through the
// stream tracer into polylines. topol_quad and topol_ucd are the ways in; both empty the
// TopoResult, after which each cell adds its counts, marks and lines. The result also remembers
// the points found so far, which is how neighbouring cells agree on a shared zero. Scalar blocks
// skip the root finding, compare corner and node values instead and leave the counts at zero.
// Printing reads the counts alone, so it follows a topol call.
int QuadraticRoots(double a, double b, double c, double roots[2])
{
    if (a == 0) {
        if (b == 0) return c != 0 ? -1 : 0;
        roots[0] = roots[1] = -c / b;
        return 1;
    }
    double disc = b * b - 4 * a * c;
    if (disc > 0) {
        roots[0] = (-b + std::sqrt(disc)) / (2 * a);
        roots[1] = (-b - std::sqrt(disc)) / (2 * a);
        return 2;
    }
    // A double root is reported once, so BilinearZeros does not hand the same zero to its caller
    // twice.
    if (disc == 0) {
        roots[0] = roots[1] = -b / (2 * a);
        return 1;
    }
    return 0;
}

// A double root counts as two here, unlike in QuadraticRoots, so a true quadratic returns 2 and
// both entries can be read. A complex pair is conjugate: coefficients 1, -2, 5 give disc = -16, re
// = 1 and 1, im = 2 and -2.
int QuadraticRootsComplex(double a, double b, double c, double re[2], double im[2])
{
    im[0] = im[1] = 0;
    if (a == 0) {
        if (b == 0) return c != 0 ? -1 : 0;
        re[0] = re[1] = -c / b;
        return 1;
    }
    double disc = b * b - 4 * a * c;
    if (disc >= 0) {
        re[0] = (-b + std::sqrt(disc)) / (2 * a);
        re[1] = (-b - std::sqrt(disc)) / (2 * a);
    } else {
        re[0] = re[1] = -b / (2 * a);
        im[0] = std::sqrt(-disc) / (2 * a);
        im[1] = -im[0];
    }
    return 2;
}

// Solves c0 s + c1 t + c2 s t = c3 together with the same equation in d. Each gives t as a
// quotient in s; setting the quotients equal and multiplying out leaves the quadratic A, B, C in
// s. For u = s - 0.5 and v = t - 0.5, c is (1, 0, 0, 0.5) and d is (0, 1, 0, 0.5): A = 0, B = -1,
// C = 0.5, hence s = 0.5, and the second equation gives t = 0.5. Roots outside the cell are
// returned too.
int BilinearZeros(const double c[4], const double d[4], double s[2], double t[2])
{
    double A = c[2] * d[0] - c[0] * d[2];
    double B = c[3] * d[2] - d[1] * c[0] - d[3] * c[2] + d[0] * c[1];
    double C = c[3] * d[1] - d[3] * c[1];
    int n = QuadraticRoots(A, B, C, s);
    if (n <= 0) return n;
    for (int k = 0; k < n; k++) {
        // Either equation yields t, and the larger divisor loses less to rounding. If both
        // divisors are zero the result is infinite or NaN, which the range test in cell_points
        // turns away.
        double cu = c[1] + c[2] * s[k], cv = d[1] + d[2] * s[k];
        t[k] = std::fabs(cu) > std::fabs(cv) ? (c[3] - s[k] * c[0]) / cu
                                               : (d[3] - s[k] * d[0]) / cv;
    }
    return n;
}

// J holds du/dx, du/dy, dv/dx, dv/dy, and the eigenvalues are the roots of lambda^2 - (a + d)
// lambda + (ad - bc). dirs is written only when the eigenvalues are real and not both near zero,
// so it must not be read for a focus, a center or TOPO_NONE.
int ClassifyCriticalPoint(const double J[4], double offset, double eig_re[2], double eig_im[2],
                          double dirs[2][2])
{
    const double a = J[0], b = J[1], c = J[2], d = J[3];
    if (QuadraticRootsComplex(1, -(a + d), a * d - b * c, eig_re, eig_im) != 2) return TOPO_NONE;
    if (eig_im[0] != 0 && eig_im[1] != 0) {
        // Conjugate eigenvalues share their real part, half the trace. J = (0, -1, 1, 0) gives
        // plus and minus i, a center; (1, -1, 1, 1) gives 1 plus and minus i, a repelling focus. A
        // center needs a real part of exactly zero, and only NaN gets past all three tests.
        if (eig_re[0] == 0 && eig_re[1] == 0) return TOPO_CENTER;
        if (eig_re[0] >= 0 && eig_re[1] >= 0) return TOPO_FOCUS_REPEL;
        if (eig_re[0] <= 0 && eig_re[1] <= 0) return TOPO_FOCUS_ATTR;
        printf("Hmm.. don't know what is was..\n");
        printf("eigenvalues: (%g %g) (%g %g)\n", eig_re[0], eig_im[0], eig_re[1], eig_im[1]);
        return TOPO_NONE;
    }
    if (std::fabs(eig_re[0]) < 1e-6 && std::fabs(eig_re[1]) < 1e-6) return TOPO_NONE;
    // Lengths below this are rounding left over from the eigenvalue, not a
    // direction.
    const double scale = std::fmax(std::fmax(std::fabs(a), std::fabs(b)),
                                   std::fmax(std::fabs(c), std::fabs(d)));
    const double negligible = 1e-9 * scale;
    // For J = (2, 0, 0, -1) the eigenvalues are 2 and -1. The first candidate is (0, 0) for lambda
    // = 2, so (3, 0) is taken instead; for -1 it is (0, -3) and is kept. The directions stored are
    // (offset, 0) and (0, -offset).
    for (int k = 0; k < 2; k++) {
        // Eigenvector of lambda: (b, lambda - a), or (lambda - d, c) where
        // that one vanishes (b = 0 and lambda = a, as for a diagonal
        // Jacobian).
        double ex = b, ey = eig_re[k] - a;
        if (std::hypot(ex, ey) <= negligible) {
            ex = eig_re[k] - d;
            ey = c;
        }
        double len = std::sqrt(ex * ex + ey * ey);
        // Both candidates vanish for a multiple of the identity, where no direction is singled
        // out; zeros are stored rather than dividing by zero.
        dirs[k][0] = len > 0 ? offset * ex / len : 0;
        dirs[k][1] = len > 0 ? offset * ey / len : 0;
    }
    if (eig_re[0] > 0 && eig_re[1] > 0) return TOPO_NODE_REPEL;
    if (eig_re[0] < 0 && eig_re[1] < 0) return TOPO_NODE_ATTR;
    return TOPO_SADDLE;
}

namespace {

inline const float *qcoord(const QMD *b, int a) { return static_cast<const float *>(b->mesh->coords[a]); }
// Reads the block's first variable only. The cast needs float values, which topol_quad checks
// before it enters either quad path.
inline const float *qval(const QMD *b, int c) { return static_cast<const float *>(b->vars[0]->vals[c]); }

// Derivative along axis a at node index p of a rectilinear block, one-sided
// at the block's first and last node.
double node_derivative(const QMD *b, const float *F, int a, int i, int j)
{
    const DBquadmesh *m = b->mesh;
    const float *X = qcoord(b, a);
    int p = a == 0 ? i : j;
    // An inner node takes the slope across both neighbours: X = 0, 1, 3 with F = 0, 1, 9 gives 9 /
    // 3 = 3 at the middle node and 1 / 1 = 1 at the first. An axis with a single node has hi equal
    // to lo and gets 0 below, not a division by zero.
    int lo = p > 0 ? p - 1 : 0, hi = p < m->dims[a] - 1 ? p + 1 : m->dims[a] - 1;
    if (hi == lo) return 0;
    // Taking p's own share out of the index leaves the start of the grid line through the node, so
    // that adding q strides of axis a reaches the line's node q.
    long base = long(i) * m->stride[0] + long(j) * m->stride[1] - long(p) * m->stride[a];
    return (double(F[base + long(hi) * m->stride[a]]) - F[base + long(lo) * m->stride[a]]) /
           (double(X[hi]) - X[lo]);
}

// A cell's corners in the order (0,0), (1,0), (0,1), (1,1) of (s, t).
struct Corners {
    // Bit 0 of an index is the step in s and bit 1 the step in t. The code that fills these arrays
    // and the code that weighs them both depend on that order.
    double x[4], y[4], u[4], v[4];
};

// Rewrites the interpolant as c0 s + c1 t + c2 s t - c3, the form BilinearZeros expects; c3
// therefore carries the first corner's value with its sign turned.
void cell_coeffs(const double f[4], double c[4])
{
    c[0] = f[1] - f[0];
    c[1] = f[2] - f[0];
    c[2] = f[3] - f[2] - f[1] + f[0];
    c[3] = -f[0];
}

double bilerp(const double f[4], double s, double t)
{
    return (1 - s) * (1 - t) * f[0] + s * (1 - t) * f[1] + (1 - s) * t * f[2] + s * t * f[3];
}

// Jacobian of the field from the cell's own bilinear maps of position and
// field; false where the position map is singular.
bool own_jacobian(const Corners &k, double s, double t, double J[4])
{
    // Slopes along s and t by differences of opposite edges, blended by the other coordinate. The
    // chain rule then turns them into x and y slopes: in an upright cell 2 wide, a rise of u by 1
    // along s gives du/dx = 0.5.
    auto ds = [&](const double f[4]) { return (f[1] - f[0]) * (1 - t) + (f[3] - f[2]) * t; };
    auto dt = [&](const double f[4]) { return (f[2] - f[0]) * (1 - s) + (f[3] - f[1]) * s; };
    double xs = ds(k.x), xt = dt(k.x), ys = ds(k.y), yt = dt(k.y);
    double det = xs * yt - xt * ys;
    if (det == 0) return false;
    // (s, t) derivatives of (x, y): inverse of [[xs, xt], [ys, yt]].
    double sx = yt / det, sy = -xt / det, tx = -ys / det, ty = xs / det;
    double us = ds(k.u), ut = dt(k.u), vs = ds(k.v), vt = dt(k.v);
    J[0] = us * sx + ut * tx;
    J[1] = us * sy + ut * ty;
    J[2] = vs * sx + vt * tx;
    J[3] = vs * sy + vt * ty;
    return true;
}

// Traces one separatrix from (s, t) of the cell with the first step along
// dir: count points into x and y.
using SepTracer = std::function<int(double s, double t, const float dir[2], float h, float *x,
                                    float *y, int *count)>;
using CellJacobian = std::function<bool(double s, double t, double J[4])>;

// Asks and records in one call: a point that is new is remembered at once, so a second call with
// it returns true. Callers should ask only about points they are going to keep.
bool seen_before(TopoResult *r, float x, float y, double tolerance)
{
    for (size_t i = 0; i < r->found_x.size(); i++)
        if (std::fabs(r->found_x[i] - x) <= tolerance && std::fabs(r->found_y[i] - y) <= tolerance)
            return true;
    r->found_x.push_back(x);
    r->found_y.push_back(y);
    return false;
}

// Takes one cell from its corner values to entries in the result. The caller supplies the Jacobian
// and the tracer, so structured blocks and ucd zones share these steps.
void cell_points(const Corners &k, double offset, const CellJacobian &jac,
                 const SepTracer &trace, TopoResult *r)
{
    double c[4], d[4], s[2], t[2];
    cell_coeffs(k.u, c);
    cell_coeffs(k.v, d);
    int n = BilinearZeros(c, d, s, t);
    for (int z = 0; z < n; z++) {
        // Both ends are included, or a zero lying on a shared edge could be lost by every cell.
        // Written as a negated test so that NaN is skipped as well.
        if (!(s[z] >= 0 && s[z] <= 1 && t[z] >= 0 && t[z] <= 1)) continue;
        double J[4], re[2], im[2], dirs[2][2];
        if (!jac(s[z], t[z], J)) continue;
        int cls = ClassifyCriticalPoint(J, offset, re, im, dirs);
        // Dropped before seen_before records it, so a neighbouring cell that can classify the same
        // point still gets its turn.
        if (cls == TOPO_NONE) continue;
        float px = float(bilerp(k.x, s[z], t[z])), py = float(bilerp(k.y, s[z], t[z]));
        // A zero on an edge or a node is found by every cell around it: it
        // is one point, counted and drawn once.
        if (seen_before(r, px, py, offset * 1e-3)) continue;
        r->counts[cls]++;
        // Saddles get no mark; they show through their separatrices alone.
        if (cls != TOPO_SADDLE) {
            r->mark_x.push_back(px);
            r->mark_y.push_back(py);
            r->mark_class.push_back(cls);
            continue;
        }
        // Along a positive eigenvalue forwards, along a negative one backwards.
        float x[TOPO_TRACE_POINTS], y[TOPO_TRACE_POINTS];
        for (int e = 0; e < 2; e++) {
            float h = re[e] > 0 ? TOPO_STEP : -TOPO_STEP;
            // An eigenvector has no preferred sign, so each is followed both ways: up to four
            // lines leave a saddle.
            for (int sign : {1, -1}) {
                const float dir[2] = {float(sign * dirs[e][0]), float(sign * dirs[e][1])};
                int count = 0;
                trace(s[z], t[z], dir, h, x, y, &count);
                // The number of points decides whether there is a line; the tracer's return value
                // is not used.
                if (count <= 0) continue;
                // Lines are stored interleaved as x0, y0, x1, y1, so three points take six floats.
                std::vector<float> line(2 * size_t(count));
                for (int g = 0; g < count; g++) {
                    line[2 * g] = x[g];
                    line[2 * g + 1] = y[g];
                }
                r->lines.push_back(std::move(line));
            }
        }
    }
}

// TOPO_NONE as a class marks a plain dot, and counts is left alone.
void add_dot(TopoResult *r, float x, float y)
{
    r->mark_x.push_back(x);
    r->mark_y.push_back(y);
    r->mark_class.push_back(TOPO_NONE);
}

// Two passes: cells whose diagonal corners both lie below or both above the other two get a saddle
// line, then inner nodes are compared with their four neighbours. Only rectilinear blocks are
// handled, as X and Y are indexed by i and j alone.
void scalar_quad(const QMD *b, TopoResult *r)
{
    const DBquadmesh *m = b->mesh;
    if (m->coordtype != DB_COLLINEAR) return;
    const float *X = qcoord(b, 0), *Y = qcoord(b, 1), *F = qval(b, 0);
    const long si = m->stride[0], sj = m->stride[1];
    for (int i = m->min_index[0]; i < m->max_index[0]; i++)
        for (int j = m->min_index[1]; j < m->max_index[1]; j++) {
            long n = i * si + j * sj;
            double f00 = F[n], f10 = F[n + si], f01 = F[n + sj], f11 = F[n + si + sj];
            // The comparisons are strict, so A below is not zero and p and q fall between 0 and 1.
            bool low = f00 < f01 && f00 < f10 && f11 < f01 && f11 < f10;
            bool high = f00 > f01 && f00 > f10 && f11 > f01 && f11 > f10;
            if (!low && !high) continue;
            // The saddle of the bilinear interpolant: df/ds = 0 at t = p,
            // df/dt = 0 at s = q.
            double A = f00 + f11 - f01 - f10, p = (f00 - f10) / A, q = (f00 - f01) / A;
            // With f00 = 0, f10 = 1, f01 = 3, f11 = 0, A is -4, p = 0.25 and q = 0.75: the saddle
            // lies three quarters along x and one quarter along y.
            float mx = float(X[i] + q * (double(X[i + 1]) - X[i]));
            float my = float(Y[j] + p * (double(Y[j + 1]) - Y[j]));
            // Either way the line joins the two lower corners through the saddle: for low these
            // are (0,0) and (1,1), for high (1,0) and (0,1).
            if (f01 > f11)
                r->lines.push_back({X[i], Y[j], mx, my, X[i + 1], Y[j + 1]});
            else
                r->lines.push_back({X[i + 1], Y[j], mx, my, X[i], Y[j + 1]});
        }
    // The outermost nodes are left out because each test reads a neighbour on all four sides.
    for (int i = m->min_index[0] + 1; i < m->max_index[0]; i++)
        for (int j = m->min_index[1] + 1; j < m->max_index[1]; j++) {
            long n = i * si + j * sj;
            float o = F[n], l = F[n - si], rr = F[n + si], lo = F[n - sj], up = F[n + sj];
            // Minimum, maximum, then the two saddles along the axes. Equality passes, so every
            // inner node of a flat region is marked.
            bool mark = (o <= l && o <= rr && o <= lo && o <= up) ||
                        (o >= l && o >= rr && o >= lo && o >= up) ||
                        (o >= l && o >= rr && o <= lo && o <= up) ||
                        (o <= l && o <= rr && o >= lo && o >= up);
            if (mark) add_dot(r, X[i], Y[j]);
        }
}

void vector_quad(const QMD *b, TopoResult *r)
{
    const DBquadmesh *m = b->mesh;
    const bool rect = m->coordtype == DB_COLLINEAR;
    StreamMesh sm;
    if (!(rect ? stream_mesh_rm2(&sm, b) : stream_mesh_cm2(&sm, b))) return;
    // One hundredth of the shorter side of the mesh. It sets the length of a separatrix's starting
    // direction and, times 1e-3, the distance within which two zeros are one: a 10 by 20 mesh
    // gives 0.1 and 0.0001.
    const double offset = std::fmin(double(m->max_extents[0]) - m->min_extents[0],
                                     double(m->max_extents[1]) - m->min_extents[1]) / 100;
    const float *X = qcoord(b, 0), *Y = qcoord(b, 1), *U = qval(b, 0), *V = qval(b, 1);
    const long si = m->stride[0], sj = m->stride[1];
    for (int i = m->min_index[0]; i < m->max_index[0]; i++)
        for (int j = m->min_index[1]; j < m->max_index[1]; j++) {
            const long n[4] = {i * si + j * sj, (i + 1) * si + j * sj, i * si + (j + 1) * sj,
                               (i + 1) * si + (j + 1) * sj};
            Corners k;
            for (int c = 0; c < 4; c++) {
                // Rectilinear blocks keep one coordinate per grid index, the others one per node.
                k.x[c] = rect ? X[c & 1 ? i + 1 : i] : X[n[c]];
                k.y[c] = rect ? Y[c & 2 ? j + 1 : j] : Y[n[c]];
                k.u[c] = U[n[c]];
                k.v[c] = V[n[c]];
            }
            // Captures the cell by reference, which holds because cell_points uses it only within
            // this turn of the loop. Rectilinear cells blend node derivatives that reach into
            // neighbouring cells; other cells use their own corners alone.
            CellJacobian jac = [&](double s, double t, double J[4]) {
                if (!rect) return own_jacobian(k, s, t, J);
                QuadCellJacobian(b, i, j, s, t, J);
                return true;
            };
            SepTracer trace = [&](double s, double t, const float dir[2], float h, float *x,
                                  float *y, int *count) {
                StreamPoint pt = {{i, j, 0}, {{s, t, 0, 0, 0, 0}}};
                const float v0[3] = {dir[0], dir[1], 0};
                return stream_trace_dir(&sm, pt, v0, STREAM_RK4A, h * float(sm.unit), TOPO_TRACE_POINTS, x, y,
                                        nullptr, nullptr, count);
            };
            cell_points(k, offset, jac, trace, r);
        }
}

}  // namespace

// Blends the derivatives at the four corner nodes with bilinear weights. Valid for rectilinear
// blocks only, since node_derivative takes coordinates by grid index.
void QuadCellJacobian(const QMD *b, int i, int j, double s, double t, double J[4])
{
    const float *F[2] = {qval(b, 0), qval(b, 1)};
    const double w[4] = {(1 - s) * (1 - t), s * (1 - t), (1 - s) * t, s * t};
    for (int c = 0; c < 2; c++)
        for (int a = 0; a < 2; a++) {
            double v = 0;
            // Corner k is node (i + (k & 1), j + (k >> 1)), matching the order of w; k = 2 is (i,
            // j + 1).
            for (int k = 0; k < 4; k++) v += w[k] * node_derivative(b, F[c], a, i + (k & 1), j + (k >> 1));
            J[2 * c + a] = v;
        }
}

// Also forgets the points found before; otherwise a second run on the same result would take its
// zeros for repeats.
static void reset(TopoResult *r)
{
    *r = TopoResult();
    for (int &c : r->counts) c = 0;
}

int topol_quad(const QMD *b, TopoResult *r)
{
    reset(r);
    // A missing block or variable counts as no values and so ends in the same error and -1 as a
    // wrong number of components.
    const int nvals = b && b->nvars > 0 && b->vars[0] ? b->vars[0]->nvals : 0;
    if (nvals != 1 && nvals != 2) {
        ErrorMsg("Can only plot scalar and vector topology");
        return -1;
    }
    // Not an error: the caller gets 0 and an empty result.
    if (b->mesh->ndims != 2 || b->vars[0]->datatype != DB_FLOAT) return 0;
    if (nvals == 1) scalar_quad(b, r);
    else vector_quad(b, r);
    return 0;
}

int topol_ucd(const UMD *b, TopoResult *r)
{
    reset(r);
    const int nvals = b && b->nvars > 0 && b->vars[0] ? b->vars[0]->nvals : 0;
    if (nvals != 1 && nvals != 2) {
        ErrorMsg("Can only plot scalar and vector topology");
        return -1;
    }
    const DBucdmesh *m = b->mesh;
    const DBzonelist *zl = m->zones;
    if (nvals == 1 || m->ndims != 2 || !zl) return 0;
    EdgeAdjacency *adj = um2_adjacency(zl->nshapes, zl->shapecnt, zl->shapesize, zl->nodelist,
                                       zl->lnodelist, m->nnodes, zl->shapetype);
    StreamMesh sm;
    if (!adj || !stream_mesh_um2(&sm, b, adj)) {
        um2_adjacency_free(adj);
        return 0;
    }
    const double offset = std::fmin(double(m->max_extents[0]) - m->min_extents[0],
                                     double(m->max_extents[1]) - m->min_extents[1]) / 100;
    const float *U = static_cast<const float *>(b->vars[0]->vals[0]);
    const float *V = static_cast<const float *>(b->vars[0]->vals[1]);
    for (int zone = 0; zone < adj->nzones; zone++) {
        // The bilinear solution needs four corners, so other zones add nothing.
        if (adj->count[zone] != 4) continue;
        const int *nd = zl->nodelist + adj->offset[zone];
        // s runs from the first node to the fourth, t to the second.
        const int corner[4] = {nd[0], nd[3], nd[1], nd[2]};
        Corners k;
        for (int c = 0; c < 4; c++) {
            k.x[c] = sm.X[corner[c]];
            k.y[c] = sm.Y[corner[c]];
            k.u[c] = U[corner[c]];
            k.v[c] = V[corner[c]];
        }
        CellJacobian jac = [&](double s, double t, double J[4]) { return own_jacobian(k, s, t, J); };
        SepTracer trace = [&](double s, double t, const float dir[2], float h, float *x, float *y,
                              int *count) {
            StreamPoint pt = {{zone, 0, 0}, {{s, t, 0, 0, 0, 0}}};
            const float v0[3] = {dir[0], dir[1], 0};
            return stream_trace_dir(&sm, pt, v0, STREAM_RK4A, h * float(sm.unit), TOPO_TRACE_POINTS, x, y, nullptr,
                                    nullptr, count);
        };
        cell_points(k, offset, jac, trace, r);
    }
    // The stream mesh was built with adj, so it is freed only after the last trace.
    um2_adjacency_free(adj);
    return 0;
}

static void print_counts(FILE *out, const TopoResult *r)
{
    fprintf(out, "%d saddles\n", r->counts[TOPO_SADDLE]);
    fprintf(out, "%d focus_repel\n", r->counts[TOPO_FOCUS_REPEL]);
    fprintf(out, "%d focus_attr\n", r->counts[TOPO_FOCUS_ATTR]);
    fprintf(out, "%d node_repel\n", r->counts[TOPO_NODE_REPEL]);
    fprintf(out, "%d node_attr\n", r->counts[TOPO_NODE_ATTR]);
}

void topol_print_quad(FILE *out, const TopoResult *r)
{
    print_counts(out, r);
    fprintf(out, "%d center\n", r->counts[TOPO_CENTER]);
}

// Wording differs from the quad report, which prints "center", so the two cannot simply be merged
// without changing the output.
void topol_print_ucd(FILE *out, const TopoResult *r)
{
    print_counts(out, r);
    fprintf(out, "%d centers\n", r->counts[TOPO_CENTER]);
    fprintf(out, "%d boundary points\n", 0);
}
