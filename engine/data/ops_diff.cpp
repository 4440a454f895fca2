// Difference operators: grad, div, curl, poten, mag and dot of quad and ucd
// variables.  Rectilinear quad meshes use finite differences (one-sided at
// the borders, central inside), curvilinear ones the area- or
// volume-weighted mean of the gradients of the triangles or tetrahedra
// around each node; ucd meshes give one gradient per zone from the zone's
// own geometry.  Every derivative is exact for a field that is linear in
// the coordinates.
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/mwd_util.h"
#include "engine/data/zone_walk.h"
#include "engine/shell/messages.h"
#include "engine/data/mwd_quad.h"
#include "engine/data/mwd_ucd.h"

namespace {

// Component arrays are stored as void pointers. The cast does no conversion, so a caller must hold
// float data before it comes here.
const float *fvals(void *const *vals, int c) { return static_cast<const float *>(vals[c]); }

// Expands along the first vector, with the three vectors as the rows. Swapping two rows flips the
// sign, so the callers that need a volume take the absolute value.
double det3(const double a[3], const double b[3], const double c[3])
{
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
           a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// Solves the 3x3 system rows . g = rhs (rows are edge vectors); false for
// a singular matrix.
bool solve3(const double rows[3][3], const double rhs[3], double g[3], double *det_out)
{
    // Cramer's rule: unknown k is the determinant with column k replaced by rhs, divided by the
    // determinant of the rows. det_out is set before the singular test, so it holds 0 when the
    // function returns false, while g is left untouched.
    double det = det3(rows[0], rows[1], rows[2]);
    if (det_out)
        *det_out = det;
    // Only an exact zero counts as singular, so a very thin element still gets a gradient, which
    // may be large. In curv_gradient the volume weight balances this, because det cancels out of
    // weight times gradient.
    if (det == 0)
        return false;
    for (int k = 0; k < 3; k++) {
        double m[3][3];
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                m[r][c] = c == k ? rhs[r] : rows[r][c];
        g[k] = det3(m[0], m[1], m[2]) / det;
    }
    return true;
}

// --- Quad meshes ----------------------------------------------------------

// Derivative of component c along axis k on a rectilinear mesh, for every
// point: one-sided at the two ends of the axis, central inside.  Rows along
// the first axis are contiguous, so every case runs along them.
void rect_derivative(const DBquadvar *v, const DBquadmesh *m, int c, int k, float *out)
{
    // On a rectilinear mesh coords[k] is a one-dimensional array with one entry per index along
    // axis k, whereas values are found through the strides. Axes beyond ndims count as one layer
    // with stride 0, so the same loops serve 1-D, 2-D and 3-D variables.
    int nd = v->ndims;
    const float *val = fvals(v->vals, c);
    const float *x = static_cast<const float *>(m->coords[k]);
    int nk = v->dims[k];
    int n0 = v->dims[0], n1 = nd > 1 ? v->dims[1] : 1, n2 = nd > 2 ? v->dims[2] : 1;
    long s0 = v->stride[0], s1 = nd > 1 ? v->stride[1] : 0, s2 = nd > 2 ? v->stride[2] : 0;
    // One point, or no coordinates, gives no distance to divide by, so the derivative is 0
    // everywhere along this axis.
    if (nk < 2 || !x) {
        for (long p = 0; p < v->nels; p++)
            out[p] = 0;
        return;
    }
    // Per index along the axis: the neighbours' offsets and 1 / distance.
    std::vector<int> lo(nk), hi(nk);
    std::vector<double> inv(nk);
    // At an end the missing neighbour is replaced by the point itself, which makes the difference
    // one-sided. For x = 0, 1, 3 this gives lo = 0, 0, 1, hi = 1, 2, 2 and inv = 1, 1/3, 1/2.
    for (int i = 0; i < nk; i++) {
        lo[i] = i == 0 ? 0 : i - 1;
        hi[i] = i == nk - 1 ? nk - 1 : i + 1;
        double dx = static_cast<double>(x[hi[i]]) - x[lo[i]];
        // Two coinciding coordinates give a derivative of 0 instead of an infinity that would
        // spread into the result.
        inv[i] = dx != 0 ? 1.0 / dx : 0.0;
    }
    long sk = v->stride[k];
    for (int i2 = 0; i2 < n2; i2++)
        for (int i1 = 0; i1 < n1; i1++) {
            long row = i1 * s1 + i2 * s2;
            // Inside this branch v is the start of the row's values and hides the parameter of the
            // same name. The ends are written apart from the loop; nk >= 2 keeps them distinct,
            // and with exactly two points the loop body does not run and both ends get the same
            // slope.
            if (k == 0) {
                // The ends one-sided, the inside central along the row.
                const float *v = val + row;
                float *o = out + row;
                o[0] = static_cast<float>((static_cast<double>(v[hi[0] * s0]) - v[lo[0] * s0]) * inv[0]);
                for (int i = 1; i + 1 < n0; i++)
                    o[i * s0] = static_cast<float>((static_cast<double>(v[(i + 1) * s0]) - v[(i - 1) * s0]) * inv[i]);
                const int e = n0 - 1;
                o[e * s0] = static_cast<float>((static_cast<double>(v[hi[e] * s0]) - v[lo[e] * s0]) * inv[e]);
            } else {
                // Along a row the index on axis k stays fixed, so the neighbour offsets and the
                // factor are worked out once per row. At a border one of the offsets is 0, and the
                // point's own value takes the place of the missing neighbour.
                int i = k == 1 ? i1 : i2;
                long dhi = (hi[i] - i) * sk, dlo = (lo[i] - i) * sk;
                double f = inv[i];
                for (int i0 = 0; i0 < n0; i0++) {
                    long p = row + i0 * s0;
                    out[p] = static_cast<float>((static_cast<double>(val[p + dhi]) - val[p + dlo]) * f);
                }
            }
        }
}

// Gradient of component c on a curvilinear mesh: the weighted mean of the
// element gradients around each node.
void curv_gradient(const DBquadvar *v, const DBquadmesh *m, int c, std::vector<std::vector<double>> &g)
{
    // Coordinates are read at the same offset p as the values, so here, unlike on a rectilinear
    // mesh, each coordinate array must hold one entry per node in the variable's layout. g[a][p]
    // collects weighted gradients and w[p] the weights; the division comes last.
    int nd = v->ndims;
    const float *val = fvals(v->vals, c);
    long n = v->nels;
    g.assign(nd, std::vector<double>(n, 0.0));
    std::vector<double> w(n, 0.0);
    const float *X[3] = {static_cast<const float *>(m->coords[0]), static_cast<const float *>(m->coords[1]),
                         nd > 2 ? static_cast<const float *>(m->coords[2]) : nullptr};
    const int *s = v->stride;
    if (nd == 2) {
        // Corners of a cell in cyclic order; each corner with its two
        // neighbours makes one triangle.
        static const int ci[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int j = 0; j + 1 < v->dims[1]; j++)
            for (int i = 0; i + 1 < v->dims[0]; i++) {
                long p[4];
                for (int q = 0; q < 4; q++)
                    p[q] = static_cast<long>(i + ci[q][0]) * s[0] + static_cast<long>(j + ci[q][1]) * s[1];
                for (int q = 0; q < 4; q++) {
                    // The next and the previous corner in cyclic order; adding 3 modulo 4 steps
                    // back by one. For q = 0 the triangle is (i, j), (i+1, j), (i, j+1), and its
                    // gradient is credited to its first corner only.
                    long p0 = p[q], p1 = p[(q + 1) % 4], p2 = p[(q + 3) % 4];
                    double dx1 = X[0][p1] - static_cast<double>(X[0][p0]), dy1 = X[1][p1] - static_cast<double>(X[1][p0]);
                    double dx2 = X[0][p2] - static_cast<double>(X[0][p0]), dy2 = X[1][p2] - static_cast<double>(X[1][p0]);
                    double dv1 = val[p1] - static_cast<double>(val[p0]), dv2 = val[p2] - static_cast<double>(val[p0]);
                    // det is twice the signed area of the triangle. Its sign follows the direction
                    // in which the cell is wound, but it also appears in the numerators below, so
                    // the gradient does not depend on the winding.
                    double det = dx1 * dy2 - dx2 * dy1;
                    // A triangle collapsed to a line has no gradient and adds no weight; the node
                    // still gets its mean from the other cells around it.
                    if (det == 0)
                        continue;
                    double area = std::fabs(det) / 2;
                    g[0][p0] += area * (dv1 * dy2 - dv2 * dy1) / det;
                    g[1][p0] += area * (dv2 * dx1 - dv1 * dx2) / det;
                    w[p0] += area;
                }
            }
    } else {
        for (int k = 0; k + 1 < v->dims[2]; k++)
            for (int j = 0; j + 1 < v->dims[1]; j++)
                for (int i = 0; i + 1 < v->dims[0]; i++)
                    for (int corner = 0; corner < 8; corner++) {
                        // The three bits of corner are its offsets along the axes: corner 5 is
                        // binary 101, which gives (1, 0, 1).
                        int o[3] = {corner & 1, (corner >> 1) & 1, (corner >> 2) & 1};
                        long p0 = static_cast<long>(i + o[0]) * s[0] + static_cast<long>(j + o[1]) * s[1] +
                                  static_cast<long>(k + o[2]) * s[2];
                        double rows[3][3], rhs[3];
                        for (int e = 0; e < 3; e++) {
                            int q[3] = {o[0], o[1], o[2]};
                            // Flipping one offset moves along one cell edge to the neighbouring
                            // corner. From (1, 0, 1) the three neighbours are (0, 0, 1), (1, 1, 1)
                            // and (1, 0, 0), which together with the corner form a tetrahedron.
                            q[e] = 1 - q[e];
                            long p1 = static_cast<long>(i + q[0]) * s[0] + static_cast<long>(j + q[1]) * s[1] +
                                      static_cast<long>(k + q[2]) * s[2];
                            for (int a = 0; a < 3; a++)
                                rows[e][a] = X[a][p1] - static_cast<double>(X[a][p0]);
                            rhs[e] = val[p1] - static_cast<double>(val[p0]);
                        }
                        double gr[3], det;
                        if (!solve3(rows, rhs, gr, &det))
                            continue;
                        // Three edges from one corner span a tetrahedron of volume |det| / 6. The
                        // absolute value matters because flipping offsets gives left-handed edge
                        // triples at half of the corners, and signed weights would cancel each
                        // other.
                        double vol = std::fabs(det) / 6;
                        for (int a = 0; a < 3; a++)
                            g[a][p0] += vol * gr[a];
                        w[p0] += vol;
                    }
    }
    // A node with no usable element around it has weight 0 and keeps the gradient 0 set at the
    // start.
    for (long p = 0; p < n; p++)
        if (w[p] != 0)
            for (int a = 0; a < nd; a++)
                g[a][p] /= w[p];
}

// Potential of a 2-component field on a 2-D rectilinear mesh, by the
// trapezoid rule along the first row and then up each column.
void rect_poten(const DBquadvar *v, const DBquadmesh *m, float *out)
{
    // The potential is 0 at the first node. Component 0 is integrated along the first row, and
    // each column then starts from that row's sum, so the row loop must run first. With u = 2
    // everywhere and x = 0, 1, 3 the row becomes 0, 2, 6. The gradient of the result gives back
    // the field only where the field is free of curl.
    const float *x = static_cast<const float *>(m->coords[0]), *y = static_cast<const float *>(m->coords[1]);
    const float *u = fvals(v->vals, 0), *w = fvals(v->vals, 1);
    int nx = v->dims[0], ny = v->dims[1];
    long s0 = v->stride[0], s1 = v->stride[1];
    // Sums are kept in double and packed as i + nx * j, whatever the strides of the variable;
    // rounding to float happens once, in the final copy, and does not build up along the path.
    std::vector<double> acc(static_cast<size_t>(nx) * ny, 0.0);
    for (int i = 1; i < nx; i++) {
        double h = static_cast<double>(x[i]) - x[i - 1];
        acc[i] = acc[i - 1] + h * (static_cast<double>(u[(i - 1) * s0]) + u[i * s0]) / 2;
    }
    for (int i = 0; i < nx; i++)
        for (int j = 1; j < ny; j++) {
            double h = static_cast<double>(y[j]) - y[j - 1];
            acc[i + static_cast<size_t>(nx) * j] = acc[i + static_cast<size_t>(nx) * (j - 1)] +
                h * (static_cast<double>(w[i * s0 + (j - 1) * s1]) + w[i * s0 + j * s1]) / 2;
        }
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++)
            out[i * s0 + j * s1] = static_cast<float>(acc[i + static_cast<size_t>(nx) * j]);
}

bool quad_is_nodal(const DBquadvar *v)
{
    // An alignment of 0 along each axis means that the values sit on the nodes; a single shifted
    // axis is enough to fail.
    for (int d = 0; d < v->ndims; d++)
        if (v->align[d] != 0.0f)
            return false;
    return true;
}

// --- Ucd meshes ------------------------------------------------------------

// The gradient of one zone from its nodes: false when the shape has no
// rule here.
bool zone_gradient(int ndims, int shapetype, int size, const int *nodes, const float *const *X,
                   const float *v, double g[3])
{
    // Both helpers take positions within the zone, 0 to size - 1, and look up the mesh node
    // through the zone's list. Coordinates and values share that node number, so v must be node
    // centred.
    auto d = [&](int a, int n1, int n0) { return static_cast<double>(X[a][nodes[n1]]) - X[a][nodes[n0]]; };
    auto dv = [&](int n1, int n0) { return static_cast<double>(v[nodes[n1]]) - v[nodes[n0]]; };
    // In 2-D the number of nodes alone chooses the rule, and shapetype is not consulted; in 3-D
    // type and size must both match.
    if (ndims == 2 && size == 3) {
        double dx1 = d(0, 1, 0), dy1 = d(1, 1, 0), dx2 = d(0, 2, 0), dy2 = d(1, 2, 0);
        double dv1 = dv(1, 0), dv2 = dv(2, 0);
        double det = dx1 * dy2 - dx2 * dy1;
        if (det == 0)
            return false;
        g[0] = (dv1 * dy2 - dv2 * dy1) / det;
        g[1] = (dx1 * dv2 - dx2 * dv1) / det;
        return true;
    }
    // Opposite edges are averaged: 0-1 with 3-2 for the first direction, 0-3 with 1-2 for the
    // second. This needs the nodes in cyclic order. For the unit square (0,0), (1,0), (1,1), (0,1)
    // the two averages are (1, 0) and (0, 1), so det is 1.
    if (ndims == 2 && size == 4) {
        // Bilinear quadrilateral, derivatives at its centre.
        double jx[2], jy[2], jv[2];
        jx[0] = (d(0, 1, 0) + d(0, 2, 3)) / 2; jy[0] = (d(1, 1, 0) + d(1, 2, 3)) / 2; jv[0] = (dv(1, 0) + dv(2, 3)) / 2;
        jx[1] = (d(0, 3, 0) + d(0, 2, 1)) / 2; jy[1] = (d(1, 3, 0) + d(1, 2, 1)) / 2; jv[1] = (dv(3, 0) + dv(2, 1)) / 2;
        double det = jx[0] * jy[1] - jx[1] * jy[0];
        if (det == 0)
            return false;
        g[0] = (jv[0] * jy[1] - jv[1] * jy[0]) / det;
        g[1] = (jx[0] * jv[1] - jx[1] * jv[0]) / det;
        return true;
    }
    if (ndims != 3)
        return false;
    // The three edges from node 0 fix the gradient exactly; a flat tetrahedron makes solve3 return
    // false.
    if (shapetype == DB_ZONETYPE_TET && size == 4) {
        double rows[3][3], rhs[3];
        for (int e = 0; e < 3; e++) {
            for (int a = 0; a < 3; a++)
                rows[e][a] = d(a, e + 1, 0);
            rhs[e] = dv(e + 1, 0);
        }
        return solve3(rows, rhs, g, nullptr);
    }
    if (shapetype == DB_ZONETYPE_HEX && size == 8) {
        // Trilinear derivatives at the centre: the Jacobian of x, y, z and
        // the value with respect to the local directions.
        auto local = [&](auto p) {
            // The terms are the four body diagonals, combined with signs that keep one local
            // direction and cancel the other two. Nodes 0 to 3 must go round one face, with 4 to 7
            // opposite them. On a unit cube x gives 4 / 8 = 0.5 for xi and 0 for the others, since
            // local coordinates run from -1 to 1. The scale is the same in rows and rhs and drops
            // out of the gradient.
            double xi = (p(6) - p(0)) + (p(5) - p(3)) - (p(7) - p(1)) - (p(4) - p(2));
            double eta = (p(6) - p(0)) - (p(5) - p(3)) + (p(7) - p(1)) - (p(4) - p(2));
            double zeta = (p(6) - p(0)) + (p(5) - p(3)) + (p(7) - p(1)) + (p(4) - p(2));
            return std::array<double, 3>{xi / 8, eta / 8, zeta / 8};
        };
        std::array<double, 3> J[3], Jv;
        for (int a = 0; a < 3; a++)
            J[a] = local([&](int q) { return static_cast<double>(X[a][nodes[q]]); });
        Jv = local([&](int q) { return static_cast<double>(v[nodes[q]]); });
        // rows: local direction r gives (dx/dr, dy/dr, dz/dr) . grad = dv/dr
        double rows[3][3], rhs[3];
        for (int r = 0; r < 3; r++) {
            for (int a = 0; a < 3; a++)
                rows[r][a] = J[a][r];
            rhs[r] = Jv[r];
        }
        return solve3(rows, rhs, g, nullptr);
    }
    if ((shapetype == DB_ZONETYPE_PYRAMID && size == 5) || (shapetype == DB_ZONETYPE_PRISM && size == 6)) {
        // Least-squares plane through the zone's nodes (exact for linear
        // fields): normal equations of v = c + g . (x - x0).
        double A[4][4] = {}, b[4] = {};
        // Offsets are taken from node 0 to keep the sums small, so node 0 itself adds only the row
        // 1, 0, 0, 0 with value 0. The nodes have equal weight, and the four unknowns are the
        // constant followed by the three gradient components.
        for (int q = 0; q < size; q++) {
            double row[4] = {1, d(0, q, 0), d(1, q, 0), d(2, q, 0)};
            double val = dv(q, 0);
            for (int r = 0; r < 4; r++) {
                b[r] += row[r] * val;
                for (int c = 0; c < 4; c++)
                    A[r][c] += row[r] * row[c];
            }
        }
        // Gaussian elimination with partial pivoting.
        int idx[4] = {0, 1, 2, 3};
        // The largest remaining entry of the column becomes the pivot, and b is swapped along with
        // A so that each equation keeps its right side. An exactly zero pivot means that the nodes
        // do not fix a gradient, as when they lie in one plane.
        for (int col = 0; col < 4; col++) {
            int piv = col;
            for (int r = col + 1; r < 4; r++)
                if (std::fabs(A[r][col]) > std::fabs(A[piv][col]))
                    piv = r;
            if (A[piv][col] == 0)
                return false;
            std::swap(A[piv], A[col]);
            std::swap(b[piv], b[col]);
            for (int r = col + 1; r < 4; r++) {
                double f = A[r][col] / A[col][col];
                for (int c = col; c < 4; c++)
                    A[r][c] -= f * A[col][c];
                b[r] -= f * b[col];
            }
        }
        // Back substitution from the last unknown upwards. x[0] is the fitted constant at node 0
        // and is dropped; x[1] to x[3] are the gradient.
        double x[4];
        for (int r = 3; r >= 0; r--) {
            double s = b[r];
            for (int c = r + 1; c < 4; c++)
                s -= A[r][c] * x[c];
            x[r] = s / A[r][r];
        }
        (void)idx;
        for (int a = 0; a < 3; a++)
            g[a] = x[a + 1];
        return true;
    }
    return false;
}

}  // namespace

// Fills out with the derivative of component c along one axis, one value per zone, and returns how
// many zones were skipped. Skipped zones are not written, so the caller must clear out beforehand
// and give it room for nzones values. The variable must be node centred. A missing mesh, variable
// or zone list returns 0 with nothing written.
int DBUV_gradient(const DBucdmesh *mesh, const DBucdvar *var, float *out, int axis, int c)
{
    if (!mesh || !var || !mesh->zones || (mesh->ndims != 2 && mesh->ndims != 3))
        return 0;
    const DBzonelist *zl = mesh->zones;
    const float *X[3] = {static_cast<const float *>(mesh->coords[0]), static_cast<const float *>(mesh->coords[1]),
                         mesh->ndims > 2 ? static_cast<const float *>(mesh->coords[2]) : nullptr};
    const float *v = fvals(var->vals, c);
    int skipped = 0;
    ZoneWalk walk(zl);
    for (ZoneGroup grp; walk.next(&grp);) {
        const int type = grp.type;
        ZoneNodes zones(zl->nodelist, grp);
        const int *nodes;
        int size;
        for (long zone = grp.first_zone; zones.next(&nodes, &size); zone++) {
            // Stops when the groups list more zones than nzones, which is the size out was made
            // for.
            if (zone >= zl->nzones)
                return skipped;
            // Polyhedral zones have no rule in zone_gradient. A node number must also lie within
            // both the mesh and the variable, since it indexes the coordinates as well as the
            // values.
            bool inside = !grp.polyhedral;
            for (int q = 0; q < size; q++)
                if (nodes[q] < 0 || nodes[q] >= mesh->nnodes || nodes[q] >= var->nels)
                    inside = false;
            double g[3] = {0, 0, 0};
            if (inside && zone_gradient(mesh->ndims, type, size, nodes, X, v, g))
                out[zone] = static_cast<float>(g[axis]);
            else
                skipped++;
        }
    }
    return skipped;
}

// Sets up the header, arrays and name of out first and then computes. From that point a return of
// -1 leaves out holding them, so the caller still has to release it. A missing operand returns 0
// and an operator outside grad to dot returns -1, both before out is touched.
int DBQV_dataop(int op, DBquadvar *out, DBquadvar *a, DBquadvar *b, DBquadmesh *mesh)
{
    if (!a || (op == EXP_DOT && !b))
        return 0;
    if (op < EXP_GRAD || op > EXP_DOT)
        return -1;
    char name[8];
    exptree_opname(op, name);
    int nd = a->ndims;
    // grad gives one component per axis, curl gives three in 3-D and one in 2-D, and the other
    // operators give a scalar.
    int ncomp = op == EXP_GRAD ? nd : (op == EXP_CURL && nd == 3) ? 3 : 1;
    QV_CopyHeader(out, a);
    out->datatype = DB_FLOAT;
    // Every operator but poten writes each value of its components.
    out->vals = op == EXP_POTEN ? mwd_float_arrays(ncomp, a->nels) : mwd_filled_float_arrays(ncomp, a->nels);
    out->nvals = ncomp;
    out->mixvals = nullptr;
    out->mixlen = 0;
    out->name = mwd_strdup(mwd_format("%s(%s)", name, a->name ? a->name : "").c_str());
    // mag and dot work value by value and need no mesh, so they are handled before the mesh
    // checks. dot runs over the components of a; further components of b are ignored.
    if (op == EXP_MAG || op == EXP_DOT) {
        if (op == EXP_DOT && b->nvals < a->nvals) {
            exptree_eval_error(a->name ? a->name : "", 51);
            return -1;
        }
        return array_magdot(op, static_cast<float *>(out->vals[0]), a->vals, op == EXP_DOT ? b->vals : nullptr,
                            a->nvals, a->nels);
    }
    if (!mesh || (nd != 2 && nd != 3)) {
        mwd_error("(%s) -- Only 2-D and 3-D quad variables have derivatives.", name);
        return -1;
    }
    if (!quad_is_nodal(a)) {
        mwd_error("(%s) -- The variable %s is not node centered.", name, a->name ? a->name : "");
        return -1;
    }
    bool rect = mesh->coordtype == DB_COLLINEAR;
    // The derivative routines walk the mesh coordinates with the variable's dimensions, so the two
    // must agree on each axis before any of them runs.
    for (int d = 0; d < nd; d++)
        if (mesh->dims[d] != a->dims[d] || !mesh->coords[d]) {
            mwd_error("(%s) -- The variable %s does not match its mesh.", name, a->name ? a->name : "");
            return -1;
        }
    // Only a 2-D rectilinear mesh with at least two components is integrated. In the other cases
    // the result keeps the zeros it was allocated with and the call still returns 0.
    if (op == EXP_POTEN) {
        if (rect && nd == 2 && a->nvals >= 2)
            rect_poten(a, mesh, static_cast<float *>(out->vals[0]));
        return 0;
    }
    // grad reads component 0 only, while div and curl pair component c with axis c and need one
    // component per axis.
    int need = op == EXP_GRAD ? 1 : nd;
    if (a->nvals < need) {
        mwd_error("(%s) -- The variable %s has fewer components than the mesh has dimensions.", name,
                  a->name ? a->name : "");
        return -1;
    }
    long n = a->nels;
    if (rect) {
        auto D = [&](int c, int k, float *o) { rect_derivative(a, mesh, c, k, o); };
        auto at = [&](int comp) { return static_cast<float *>(out->vals[comp]); };
        if (op == EXP_GRAD) {
            for (int k = 0; k < nd; k++)
                D(0, k, at(k));
            return 0;
        }
        std::vector<float> t1(n), t2(n);
        // Writes derivative (c1, k1) plus sign times derivative (c2, k2) into one result
        // component. t1 and t2 are overwritten by each call, so nothing may be kept in them
        // between calls.
        auto combine = [&](int comp, int c1, int k1, int c2, int k2, double sign) {
            D(c1, k1, t1.data());
            D(c2, k2, t2.data());
            float *o = at(comp);
            for (long p = 0; p < n; p++)
                o[p] = static_cast<float>(t1[p] + sign * t2[p]);
        };
        // combine handles two terms, so in 3-D the third, dw/dz, is added in a second pass. t1 is
        // free for reuse by then.
        if (op == EXP_DIVERGENCE) {
            combine(0, 0, 0, 1, 1, 1);
            if (nd == 3) {
                D(2, 2, t1.data());
                float *o = at(0);
                for (long p = 0; p < n; p++)
                    o[p] = static_cast<float>(static_cast<double>(o[p]) + t1[p]);
            }
        } else if (nd == 2) {
            combine(0, 1, 0, 0, 1, -1);
        } else {
            // The curl in cyclic order: dw/dy - dv/dz, du/dz - dw/dx, dv/dx - du/dy. The arguments
            // are component then axis, so (2, 1) is dw/dy.
            combine(0, 2, 1, 1, 2, -1);
            combine(1, 0, 2, 2, 0, -1);
            combine(2, 1, 0, 0, 1, -1);
        }
        return 0;
    }
    // D[c][k]: derivative of component c along axis k.
    int ncomps = op == EXP_GRAD ? 1 : nd;
    // curv_gradient yields the derivatives along all axes in one pass, so they are all kept: a 3-D
    // curl or divergence holds nine double arrays of n values while it runs.
    std::vector<std::vector<std::vector<double>>> D(ncomps);
    for (int c = 0; c < ncomps; c++)
        curv_gradient(a, mesh, c, D[c]);
    auto put = [&](int comp, auto f) {
        float *o = static_cast<float *>(out->vals[comp]);
        for (long p = 0; p < n; p++)
            o[p] = static_cast<float>(f(p));
    };
    if (op == EXP_GRAD) {
        for (int k = 0; k < nd; k++)
            put(k, [&](long p) { return D[0][k][p]; });
    } else if (op == EXP_DIVERGENCE) {
        put(0, [&](long p) {
            double s = 0;
            for (int k = 0; k < nd; k++) s += D[k][k][p];
            return s;
        });
    } else if (nd == 2) {
        put(0, [&](long p) { return D[1][0][p] - D[0][1][p]; });
    } else {
        put(0, [&](long p) { return D[2][1][p] - D[1][2][p]; });
        put(1, [&](long p) { return D[0][2][p] - D[2][0][p]; });
        put(2, [&](long p) { return D[1][0][p] - D[0][1][p]; });
    }
    return 0;
}

// mag and dot keep the layout of the operand, while the derivatives give one value per zone
// whatever the operand's centring. poten is refused here. As with quad variables, a failure after
// the header copy leaves out filled in for the caller to release.
int DBUV_dataop(int op, DBucdvar *out, DBucdvar *a, DBucdvar *b, DBucdmesh *mesh)
{
    if (!a || (op == EXP_DOT && !b))
        return 0;
    if (op < EXP_GRAD || op > EXP_DOT || op == EXP_POTEN)
        return -1;
    char name[8];
    exptree_opname(op, name);
    UV_CopyHeader(out, a);
    out->datatype = DB_FLOAT;
    out->mixvals = nullptr;
    out->mixlen = 0;
    out->name = mwd_strdup(mwd_format("%s(%s)", name, a->name ? a->name : "").c_str());
    if (op == EXP_MAG || op == EXP_DOT) {
        out->vals = mwd_float_arrays(1, a->nels);
        out->nvals = 1;
        if (op == EXP_DOT && b->nvals < a->nvals) {
            exptree_eval_error(a->name ? a->name : "", 51);
            return -1;
        }
        return array_magdot(op, static_cast<float *>(out->vals[0]), a->vals, op == EXP_DOT ? b->vals : nullptr,
                            a->nvals, a->nels);
    }
    // Without a mesh nd is 0, and grad would then ask for 0 components. The count is raised to 1
    // so that out is well formed even when the dimension check below returns -1.
    int nd = mesh ? mesh->ndims : 0;
    int nzones = mesh && mesh->zones ? mesh->zones->nzones : 0;
    int ncomp = op == EXP_GRAD ? nd : (op == EXP_CURL && nd == 3) ? 3 : 1;
    out->vals = mwd_float_arrays(ncomp > 0 ? ncomp : 1, nzones);
    out->nvals = ncomp > 0 ? ncomp : 1;
    // These replace what the header copy took from a, so they must follow it: the size is now the
    // number of zones and the centring is by zone.
    out->nels = nzones;
    out->centering = DB_ZONECENT;
    if (nd != 2 && nd != 3) {
        mwd_error("(%s) -- Only 2-D and 3-D ucd variables have derivatives.", name);
        return -1;
    }
    int need = op == EXP_GRAD ? 1 : nd;
    if (a->nvals < need) {
        mwd_error("(%s) -- The variable %s has fewer components than the mesh has dimensions.", name,
                  a->name ? a->name : "");
        return -1;
    }
    // A zone-centred variable is first averaged to the nodes.
    DBucdvar *src = a;
    DBucdvar *nodal = nullptr;
    if (a->centering != DB_NODECENT) {
        // The averaging works on a private copy, so the caller's variable keeps its centring. The
        // copy is freed on failure and again as soon as the derivatives are taken.
        nodal = mwd_checked(DBAllocUcdvar());
        UV_Copy(nodal, a);
        if (UV_Center(nodal, mesh, DB_NODECENT) != 0) {
            DBFreeUcdvar(nodal);
            return -1;
        }
        src = nodal;
    }
    int ncomps = op == EXP_GRAD ? 1 : nd;
    // Derivative of component c along axis k is stored at c * nd + k; in 3-D, dv/dz is entry 1 * 3
    // + 2 = 5. The zero fill is what gives skipped zones their 0.
    std::vector<std::vector<float>> D(ncomps * nd, std::vector<float>(nzones, 0.0f));
    // Overwritten by each call and not summed: whether a zone is skipped depends on its shape,
    // nodes and geometry, not on the component or axis, so each pass returns the same count.
    int skipped = 0;
    for (int c = 0; c < ncomps; c++)
        for (int k = 0; k < nd; k++)
            skipped = DBUV_gradient(mesh, src, D[c * nd + k].data(), k, c);
    if (nodal)
        DBFreeUcdvar(nodal);
    // The count covers zones of zero area or volume and zones with node numbers out of range, as
    // well as shapes that have no rule.
    if (skipped > 0) {
        WarningMsg(ShownFormatf("(%s) -- %d zones of %s have a shape without a gradient; they are left 0.", name,
                              skipped, a->name ? a->name : "").c_str());
    }
    auto Dk = [&](int c, int k, int z) { return static_cast<double>(D[c * nd + k][z]); };
    for (int z = 0; z < nzones; z++) {
        // grad uses component 0 alone, so the index c * nd + k reduces to k.
        if (op == EXP_GRAD) {
            for (int k = 0; k < nd; k++)
                static_cast<float *>(out->vals[k])[z] = D[k][z];
        } else if (op == EXP_DIVERGENCE) {
            double s = 0;
            for (int k = 0; k < nd; k++) s += Dk(k, k, z);
            static_cast<float *>(out->vals[0])[z] = static_cast<float>(s);
        } else if (nd == 2) {
            static_cast<float *>(out->vals[0])[z] = static_cast<float>(Dk(1, 0, z) - Dk(0, 1, z));
        } else {
            static_cast<float *>(out->vals[0])[z] = static_cast<float>(Dk(2, 1, z) - Dk(1, 2, z));
            static_cast<float *>(out->vals[1])[z] = static_cast<float>(Dk(0, 2, z) - Dk(2, 0, z));
            static_cast<float *>(out->vals[2])[z] = static_cast<float>(Dk(1, 0, z) - Dk(0, 1, z));
        }
    }
    return 0;
}
