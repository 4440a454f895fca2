// The integrators and tracers.  One design serves every block kind: a
// member is a table of its location, sampling and seed operations with the
// constants of its adaptive methods, and the steps below call through it.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "engine/plots/stream.h"
#include "engine/shell/messages.h"

// Traces a streamline through a block of any supported kind by repeating one step: sample the
// velocity, compute the next point, locate its cell, store it. A StreamMesh is filled by one of
// the stream_mesh_ functions, which check the block and attach the table of operations for its
// kind; the shared steppers and tracers reach the block through that table. Work is done in
// doubles relative to the block's first node, and world floats appear just at the edges. The
// public tracers by block kind build the mesh, pack the seed into a StreamPoint and pass both on.
struct StreamOps {
    int ndims;
    int colour_comp;  // the colour component
    // Seed position (and colour) of a point from its cell and coordinates,
    // relative to the block's origin.
    int (*position)(const StreamMesh *m, const StreamPoint *pt, double p[3], float *colour);
    // Locates p (relative to the origin) starting from pt's cell and walks
    // there: 1, 0 or -1.
    int (*locate)(const StreamMesh *m, StreamPoint *pt, const double p[3]);
    // Velocity at a located point; 0 means there is none, and the step then ends as STEP_LOST.
    int (*sample)(const StreamMesh *m, const StreamPoint *pt, float v[3]);
    void (*colour)(const StreamMesh *m, const StreamPoint *pt, float *c);
    // Once the step is shorter than this, halving stops and the result is taken whatever its
    // error.
    float hmin[3];    // eulera, rk2a, rk4a; in the block's unit
    // Largest difference, on any axis, between one full step and two half steps that is accepted.
    float tol;
    // An accepted step shorter than this is doubled for the next call.
    float grow[3];    // eulera, rk2a, rk4a
    bool carry_h;     // the tracer adapts the caller's step in place
    bool dir_restart; // the chosen-direction tracer restarts from the call's step
    const char *unknown_method;
    bool unknown_to_stdout;
};

namespace {

// ---------------------------------------------------------------------------
// Structured members.  Node values of rectilinear blocks and curvilinear
// coordinates are addressed through the strides; curvilinear values at
// i + j * dims[0].

inline float bilin(const float *F, long n, long di, long dj, double s, double t)
{
    // Here s runs along di and t along dj. At s = 0.25 and t = 0 the result is 0.75 of F[n] plus
    // 0.25 of F[n + di].
    return float((1 - s) * (1 - t) * F[n] + s * (1 - t) * F[n + di] + (1 - s) * t * F[n + dj] +
                 s * t * F[n + di + dj]);
}

// The same for coordinates, from the origin o.
inline double bilin_from(const float *F, double o, long n, long di, long dj, double s, double t)
{
    // The origin is taken off each corner before weighting, so a block far from zero doesn't spend
    // its digits on the offset. Corners at 1000 and 1002 with origin 1000 and s = 0.5, t = 0 give
    // 1.
    return (1 - s) * (1 - t) * (F[n] - o) + s * (1 - t) * (F[n + di] - o) + (1 - s) * t * (F[n + dj] - o) +
           s * t * (F[n + di + dj] - o);
}

int rm2_position(const StreamMesh *m, const StreamPoint *pt, double p[3], float *colour)
{
    const int i = pt->cell[0], j = pt->cell[1];
    const double s = pt->lc.c[0], t = pt->lc.c[1];
    p[0] = (1 - s) * (m->X[i] - m->origin[0]) + s * (m->X[i + 1] - m->origin[0]);
    p[1] = (1 - t) * (m->Y[j] - m->origin[1]) + t * (m->Y[j + 1] - m->origin[1]);
    p[2] = 0;
    // Goes through the table, and is skipped when the caller passed no place for a colour.
    if (colour) m->ops->colour(m, pt, colour);
    return 1;
}
int rm2_loc(const StreamMesh *m, StreamPoint *pt, const double p[3])
{
    // Coordinates are first worked out for the cell the point is in now. The walk then starts from
    // them and updates both cell and coordinates.
    rm2_locate(m->q, pt->cell[0], pt->cell[1], p[0], p[1], &pt->lc.c[0], &pt->lc.c[1], m->origin);
    return rm2_walk(m->q, &pt->cell[0], &pt->cell[1], &pt->lc.c[0], &pt->lc.c[1], p[0], p[1], m->origin);
}
int rm2_samp(const StreamMesh *m, const StreamPoint *pt, float v[3])
{
    v[2] = 0;
    return rm2_sample(m->q, pt->cell[0], pt->cell[1], pt->lc.c[0], pt->lc.c[1], &v[0], &v[1]);
}
void rm2_colour(const StreamMesh *m, const StreamPoint *pt, float *c)
{
    // The third component, V[2], is the colour in 2-D, after the two of the velocity.
    long n = long(pt->cell[0]) * m->stride[0] + long(pt->cell[1]) * m->stride[1];
    *c = bilin(m->V[2], n, m->stride[0], m->stride[1], pt->lc.c[0], pt->lc.c[1]);
}

int cm2_position(const StreamMesh *m, const StreamPoint *pt, double p[3], float *colour)
{
    const long nx = m->q->mesh->dims[0];
    // Node of the cell's low corner, with i running fastest. For nx = 10, cell (2, 3) has node 32
    // and its neighbours 33, 42 and 43.
    long n = pt->cell[0] + pt->cell[1] * nx;
    p[0] = bilin_from(m->X, m->origin[0], n, 1, nx, pt->lc.c[0], pt->lc.c[1]);
    p[1] = bilin_from(m->Y, m->origin[1], n, 1, nx, pt->lc.c[0], pt->lc.c[1]);
    p[2] = 0;
    if (colour) m->ops->colour(m, pt, colour);
    return 1;
}
int cm2_loc(const StreamMesh *m, StreamPoint *pt, const double p[3])
{
    // A failed location leaves no coordinates to walk from, so it is reported as 0 and the walk
    // isn't tried.
    if (!cm2_locate(m->q, pt->cell[0], pt->cell[1], p[0], p[1], &pt->lc.c[0], &pt->lc.c[1], m->origin))
        return 0;
    return cm2_walk(m->q, &pt->cell[0], &pt->cell[1], &pt->lc.c[0], &pt->lc.c[1], p[0], p[1], m->origin);
}
int cm2_samp(const StreamMesh *m, const StreamPoint *pt, float v[3])
{
    v[2] = 0;
    return cm2_sample(m->q, pt->cell[0], pt->cell[1], pt->lc.c[0], pt->lc.c[1], &v[0], &v[1]);
}
void cm2_colour(const StreamMesh *m, const StreamPoint *pt, float *c)
{
    const long nx = m->q->mesh->dims[0];
    *c = bilin(m->V[2], pt->cell[0] + pt->cell[1] * nx, 1, nx, pt->lc.c[0], pt->lc.c[1]);
}

int rm3_position(const StreamMesh *m, const StreamPoint *pt, double p[3], float *colour)
{
    const float *A[3] = {m->X, m->Y, m->Z};
    // The axes are independent in a rectilinear block, so each coordinate is a plain interpolation
    // between two nodes of its own array.
    for (int a = 0; a < 3; a++) {
        const int n = pt->cell[a];
        p[a] = (1 - pt->lc.c[a]) * (A[a][n] - m->origin[a]) + pt->lc.c[a] * (A[a][n + 1] - m->origin[a]);
    }
    if (colour) m->ops->colour(m, pt, colour);
    return 1;
}
int rm3_loc(const StreamMesh *m, StreamPoint *pt, const double p[3])
{
    rm3_locate(m->q, pt->cell, p[0], p[1], p[2], pt->lc.c, m->origin);
    return rm3_walk(m->q, pt->cell, pt->lc.c, p[0], p[1], p[2], m->origin);
}
int rm3_samp(const StreamMesh *m, const StreamPoint *pt, float v[3])
{
    return rm3_sample(m->q, pt->cell, pt->lc.c, &v[0], &v[1], &v[2]);
}
void rm3_colour(const StreamMesh *m, const StreamPoint *pt, float *c)
{
    const double *lc = pt->lc.c;
    long n0 = long(pt->cell[0]) * m->stride[0] + long(pt->cell[1]) * m->stride[1] +
              long(pt->cell[2]) * m->stride[2];
    float v = 0;
    // The three bits of k pick a corner: k = 5 is the upper one in i and k and the lower one in j.
    // The eight weights add up to 1, and at the cell's middle each is 0.125.
    for (int k = 0; k < 8; k++) {
        int di = k & 1, dj = (k >> 1) & 1, dk = (k >> 2) & 1;
        float w = float((di ? lc[0] : 1 - lc[0]) * (dj ? lc[1] : 1 - lc[1]) *
                        (dk ? lc[2] : 1 - lc[2]));
        v += w * m->V[3][n0 + di * m->stride[0] + dj * m->stride[1] + dk * long(m->stride[2])];
    }
    *c = v;
}

// ---------------------------------------------------------------------------
// Unstructured members.

int um2_position(const StreamMesh *m, const StreamPoint *pt, double p[3], float *colour)
{
    um2_point(m->adj2, m->u, pt->cell[0], &pt->lc, m->origin, p);
    p[2] = 0;
    if (colour) m->ops->colour(m, pt, colour);
    return 1;
}
int um2_loc(const StreamMesh *m, StreamPoint *pt, const double p[3])
{
    // The walk is called directly, with no separate location step before it as the other members
    // have.
    return um2_walk(m->adj2, m->u, &pt->cell[0], &pt->lc, p[0], p[1], m->origin);
}
int um2_samp(const StreamMesh *m, const StreamPoint *pt, float v[3])
{
    v[2] = 0;
    um2_sample(m->adj2, m->u, pt->cell[0], &pt->lc, &v[0], &v[1]);
    return 1;
}
void um2_colour(const StreamMesh *m, const StreamPoint *pt, float *c)
{
    *c = um2_value(m->adj2, m->u, pt->cell[0], &pt->lc, m->V[2]);
}

int um3_pos(const StreamMesh *m, const StreamPoint *pt, double p[3], float *colour)
{
    // Unlike the other members this can fail, and seed_point then gives up the line before
    // anything is stored.
    if (!um3_point(m->adj3, m->u, pt->cell[0], &pt->lc, m->origin, p)) return 0;
    if (colour) m->ops->colour(m, pt, colour);
    return 1;
}
int um3_loc(const StreamMesh *m, StreamPoint *pt, const double p[3])
{
    // The inversion supplies the coordinates the walk starts from, so the walk is not tried
    // without them.
    if (!hex_invert(m->adj3, m->u, pt->cell[0], &pt->lc, p[0], p[1], p[2], m->origin)) return 0;
    return um3_walk(m->adj3, m->u, &pt->cell[0], &pt->lc, p[0], p[1], p[2], m->origin);
}
int um3_samp(const StreamMesh *m, const StreamPoint *pt, float v[3])
{
    return um3_sample(m->adj3, m->u, pt->cell[0], &pt->lc, &v[0], &v[1], &v[2]);
}
void um3_colour(const StreamMesh *m, const StreamPoint *pt, float *c)
{
    float x, y, z;
    // The position comes along with the colour and is thrown away.
    um3_position(m->adj3, m->u, pt->cell[0], &pt->lc, &x, &y, &z, c);
}

// The entries follow the order of StreamOps. With dir_restart set, a chosen-direction trace drops
// the step its first move adapted and goes back to the call's.
const StreamOps RM2_OPS = {2, 2, rm2_position, rm2_loc, rm2_samp, rm2_colour,
                           {1e-7f, 1e-7f, 1e-5f}, 1e-4f, {20, 50, 3000}, false, true,
                           "Unknown method in rm2_step_dir\n", false};
const StreamOps CM2_OPS = {2, 2, cm2_position, cm2_loc, cm2_samp, cm2_colour,
                           {1e-7f, 1e-7f, 1e-7f}, 1e-4f, {3000, 10, 3000}, false, true,
                           "Unknown method in cm2_step_dir\n", false};
// Neither flag is set: a chosen-direction trace goes on with the step left by its first move, and
// the caller's step isn't changed.
const StreamOps UM2_OPS = {2, 2, um2_position, um2_loc, um2_samp, um2_colour,
                           {1e-5f, 1e-5f, 1e-5f}, 1e-4f, {3000, 3000, 3000}, false, false,
                           "Unknown method in um2_step_dir\n", false};
// The one member with carry_h set, so the step adapted along one line is handed back to the caller
// for the next.
const StreamOps RM3_OPS = {3, 3, rm3_position, rm3_loc, rm3_samp, rm3_colour,
                           {1e-6f, 1e-6f, 1e-6f}, 1e-3f, {300, 300, 300}, true, false,
                           "unknown advection method\n", true};
const StreamOps UM3_OPS = {3, 3, um3_pos, um3_loc, um3_samp, um3_colour,
                           {1e-6f, 1e-6f, 1e-6f}, 1e-3f, {300, 300, 300}, false, false,
                           "unknown advection method\n", true};

// ---------------------------------------------------------------------------
// Block checks.

bool var_ok(const void *const *vals, int nvals, int datatype, long nels, int ncomp, long need)
{
    // The values are read as floats through a cast later, so another type has to be refused here,
    // as does an array shorter than the node count.
    if (!vals || nvals < ncomp || datatype != DB_FLOAT || nels < need) return false;
    for (int c = 0; c < ncomp; c++)
        if (!vals[c]) return false;
    return true;
}

// Keeps the velocity components and the one after them, which is the colour, and nulls the rest.
// In 2-D with two components V[2] is null, and the tracers then leave colour off.
void fill_vals(StreamMesh *m, void *const *vals, int nvals, int ncomp)
{
    for (int c = 0; c < 4; c++)
        m->V[c] = c < nvals && c <= ncomp ? static_cast<const float *>(vals[c]) : nullptr;
}

// Checks the block first and fills the mesh afterwards, so a refused block leaves *m as it was.
bool quad_ok(StreamMesh *m, const QMD *b, const StreamOps *ops, bool rect)
{
    const int nd = ops->ndims;
    const DBquadmesh *q = b ? b->mesh : nullptr;
    const DBquadvar *v = b && b->nvars > 0 ? b->vars[0] : nullptr;
    if (!q || !v || q->ndims != nd || (q->coordtype == DB_COLLINEAR) != rect ||
        q->datatype != DB_FLOAT) {
        ErrorMsg("Can't trace streams in this block");
        return false;
    }
    long nnodes = 1;
    for (int a = 0; a < nd; a++) {
        // The highest index must be a node that exists, and there must be at least one cell along
        // each axis. This is what lets the members read node i + 1 and divide by the number of
        // cells.
        if (q->min_index[a] < 0 || q->max_index[a] >= q->dims[a] ||
            q->max_index[a] <= q->min_index[a] || !q->coords[a]) {
            ErrorMsg("Can't trace streams in this block");
            return false;
        }
        // Counts the nodes of the whole array, not just of the index range, because the variable
        // is indexed by the full dimensions.
        nnodes *= q->dims[a];
    }
    if (!var_ok(v->vals, v->nvals, v->datatype, v->nels, nd, nnodes)) {
        ErrorMsg("Can't trace streams in this block");
        return false;
    }
    *m = StreamMesh();
    m->ops = ops;
    // The mesh borrows the block and its arrays, so they have to outlive it.
    m->q = b;
    m->X = static_cast<const float *>(q->coords[0]);
    m->Y = static_cast<const float *>(q->coords[1]);
    m->Z = nd == 3 ? static_cast<const float *>(q->coords[2]) : nullptr;
    fill_vals(m, v->vals, v->nvals, nd);
    int cells[3] = {0, 0, 0};
    for (int a = 0; a < 3; a++) {
        m->stride[a] = q->stride[a];
        m->lo[a] = q->min_index[a];
        m->hi[a] = q->max_index[a];
        cells[a] = q->max_index[a] - q->min_index[a];
        // The first node is the origin even when min_index is higher. Unused axes get 0.
        m->origin[a] = a < nd ? static_cast<const float *>(q->coords[a])[0] : 0;
    }
    m->unit = stream_unit(q->min_extents, q->max_extents, nd, cells, 0);
    return true;
}

bool ucd_ok(StreamMesh *m, const UMD *b, const StreamOps *ops)
{
    const DBucdmesh *q = b ? b->mesh : nullptr;
    const DBucdvar *v = b && b->nvars > 0 ? b->vars[0] : nullptr;
    if (!q || !v || !q->zones || q->ndims != ops->ndims || q->datatype != DB_FLOAT ||
        !var_ok(v->vals, v->nvals, v->datatype, v->nels, ops->ndims, q->nnodes)) {
        ErrorMsg("Can't trace streams in this block");
        return false;
    }
    *m = StreamMesh();
    m->ops = ops;
    m->u = b;
    m->X = static_cast<const float *>(q->coords[0]);
    m->Y = static_cast<const float *>(q->coords[1]);
    m->Z = ops->ndims == 3 ? static_cast<const float *>(q->coords[2]) : nullptr;
    fill_vals(m, v->vals, v->nvals, ops->ndims);
    m->nodelist = q->zones->nodelist;
    // A mesh without nodes has no first node to read, so its origin is 0.
    for (int a = 0; a < 3; a++)
        m->origin[a] = a < ops->ndims && q->nnodes > 0 ? static_cast<const float *>(q->coords[a])[0] : 0;
    // There are no cells along axes here, so the null pointer selects the measure per zone.
    m->unit = stream_unit(q->min_extents, q->max_extents, ops->ndims, nullptr, q->zones->nzones);
    return true;
}

// Index into hmin and grow. Any other method falls to the last entry, so it is meant for the three
// adaptive ones, and step_dir calls it for those alone.
inline int adaptive_index(int method)
{
    return method == STREAM_EULERA ? 0 : method == STREAM_RK2A ? 1 : 2;
}

}  // namespace

// The last argument says whether the block must be collinear; a block of the other kind is
// refused.
bool stream_mesh_rm2(StreamMesh *m, const QMD *b) { return quad_ok(m, b, &RM2_OPS, true); }
bool stream_mesh_cm2(StreamMesh *m, const QMD *b) { return quad_ok(m, b, &CM2_OPS, false); }
bool stream_mesh_rm3(StreamMesh *m, const QMD *b) { return quad_ok(m, b, &RM3_OPS, true); }
bool stream_mesh_um2(StreamMesh *m, const UMD *b, const EdgeAdjacency *adj)
{
    // The adjacency is tested first and attached last, as filling the mesh resets it. The mesh
    // does not own it.
    if (!adj || !ucd_ok(m, b, &UM2_OPS)) return false;
    m->adj2 = adj;
    return true;
}
bool stream_mesh_um3(StreamMesh *m, const UMD *b, const ZoneAdjacency *adj)
{
    if (!adj || !ucd_ok(m, b, &UM3_OPS)) return false;
    m->adj3 = adj;
    return true;
}

// A power of two close to the block's typical edge length. step_dir multiplies its limits by it,
// so they hold for small and large blocks alike.
double stream_unit(const float *lo, const float *hi, int nd, const int *cells, long zones)
{
    // The measure whose nd-th root is the edge: the shortest axis's mean
    // edge (n = 1), or the block's measure per zone (n = nd).
    double measure = 0;
    int n = 1;
    if (cells) {
        for (int a = 0; a < nd; a++) {
            const double e = (double(hi[a]) - lo[a]) / cells[a];
            // Empty or non-finite axes are passed over. A measure of 0 means that none has been
            // found yet.
            if (e > 0 && std::isfinite(e) && (measure == 0 || e < measure)) measure = e;
        }
    } else if (zones > 0 && nd > 0) {
        measure = 1;
        for (int a = 0; a < nd; a++) measure *= double(hi[a]) - lo[a];
        measure /= double(zones);
        n = nd;
    }
    // With nothing usable the limits are left unscaled.
    if (!(measure > 0) || !std::isfinite(measure)) return 1;
    // The exponent nearest log2(measure) / n, worked out so that scaling the
    // block by a power of two scales its unit alike: measure = m 2^e with
    // e = n a + b, 0 <= b < n, so that the root is 2^(a + (b + log2 m) / n).
    int e;
    const double m = std::frexp(measure, &e);
    // Integer division rounds toward zero, so a negative e takes another route to round down: e =
    // -3 and n = 2 give a = -2 and b = 1.
    const int a = e >= 0 ? e / n : -((-e + n - 1) / n), b = e - n * a;
    // For a volume of 100 per zone, frexp gives 0.78125 and e = 7, so a = 2 and b = 1. The rounded
    // part is 0.64 / 3, which goes to 0, and the unit is 4, near the cube root of 4.64.
    return std::ldexp(1.0, a + static_cast<int>(std::lround((b + std::log2(m)) / n)));
}

// ---------------------------------------------------------------------------
// Steps, on points relative to the block's origin.

namespace {

// Moves by the velocity found halfway. For p = 0, h = 1 and v = 2 the midpoint is 1, and a
// velocity of 4 there gives pn = 4. Returns 1, or the 0 or -1 of a midpoint that couldn't be used.
int step_rk2(const StreamMesh *m, const StreamPoint *pt, double h, const float v[3], const double p[3],
             double pn[3])
{
    const int nd = m->ops->ndims;
    double mid[3] = {0, 0, 0};
    float vm[3];
    for (int a = 0; a < nd; a++) mid[a] = p[a] + h / 2 * v[a];
    // Locating changes the cell, so it works on a copy, and the caller's point stays where the
    // step began.
    StreamPoint c = *pt;
    int r = m->ops->locate(m, &c, mid);
    if (r != 1) return r;
    if (!m->ops->sample(m, &c, vm)) return 0;
    for (int a = 0; a < nd; a++) pn[a] = p[a] + h * vm[a];
    return 1;
}

// Samples three further points besides the start. If one of them can't be located or sampled, the
// step ends there and pn is left unwritten.
int step_rk4(const StreamMesh *m, const StreamPoint *pt, double h, const float v[3], const double p[3],
             double pn[3])
{
    const int nd = m->ops->ndims;
    double P1[3] = {0, 0, 0}, P2[3] = {0, 0, 0}, P3[3] = {0, 0, 0};
    float k2[3], k3[3], k4[3];
    // Each stage point is located from its own copy of the current cell.
    auto stage = [&](const double *P, float *k) {
        StreamPoint c = *pt;
        int r = m->ops->locate(m, &c, P);
        if (r != 1) return r;
        return m->ops->sample(m, &c, k) ? 1 : 0;
    };
    int r;
    for (int a = 0; a < nd; a++) P1[a] = p[a] + h / 2 * v[a];
    if ((r = stage(P1, k2)) != 1) return r;
    // The second midpoint moves on from the first.
    for (int a = 0; a < nd; a++) P2[a] = P1[a] + h / 2 * k2[a];
    if ((r = stage(P2, k3)) != 1) return r;
    for (int a = 0; a < nd; a++) P3[a] = p[a] + h * k3[a];
    if ((r = stage(P3, k4)) != 1) return r;
    // The four weights are 1/6, 1/3, 1/3 and 1/6 and add up to 1, so a uniform flow moves by h
    // times its velocity.
    for (int a = 0; a < nd; a++)
        pn[a] = p[a] + h * (0.1666666667 * v[a] + 0.3333333333 * k2[a] + 0.3333333333 * k3[a] +
                            0.1666666667 * k4[a]);
    return 1;
}

// Computes the next point from a given velocity v, then moves pt there. If a stage fails, pt and
// *h keep their values. Once the new point is computed, *h is updated even if that point turns out
// to lie outside.
int step_dir(const StreamMesh *m, StreamPoint *pt, int method, float *h, const float v[3], const double p[3],
             double pn[3], float *colour)
{
    const StreamOps *ops = m->ops;
    const int nd = ops->ndims;
    float hh = *h;
    pn[2] = 0;
    int r;
    switch (method) {
    case STREAM_EULER:
        for (int a = 0; a < nd; a++) pn[a] = p[a] + double(hh) * v[a];
        break;
    case STREAM_RK2:
    case STREAM_RK4:
        r = method == STREAM_RK2 ? step_rk2(m, pt, hh, v, p, pn) : step_rk4(m, pt, hh, v, p, pn);
        // The steppers speak in 1, 0 and -1. A stage outside the block is told apart from a step
        // that itself ends outside, because in the first case there is no new point to store.
        if (r != 1) return r == 0 ? STEP_LOST : STEP_STAGE_OUT;
        break;
    case STREAM_EULERA:
    case STREAM_RK2A:
    case STREAM_RK4A: {
        const int k = adaptive_index(method);
        // The limits in the block's unit.
        const double hmin = ops->hmin[k] * m->unit, grow = ops->grow[k] * m->unit, tol = ops->tol * m->unit;
        // Euler steps are written out in the loop and don't use this choice.
        auto one = method == STREAM_RK2A ? step_rk2 : step_rk4;
        double full[3] = {0, 0, 0}, half1[3] = {0, 0, 0}, two_half[3] = {0, 0, 0};
        float vh[3];
        // Compares one full step with two halves and halves the step until they agree. A step of
        // 0.4 that is too coarse is tried again as 0.2, from the same starting point.
        for (;;) {
            if (method == STREAM_EULERA) {
                for (int a = 0; a < nd; a++) {
                    full[a] = p[a] + double(hh) * v[a];
                    half1[a] = p[a] + double(hh) / 2 * v[a];
                }
            } else {
                if ((r = one(m, pt, hh, v, p, full)) != 1) return r == 0 ? STEP_LOST : STEP_STAGE_OUT;
                if ((r = one(m, pt, hh / 2, v, p, half1)) != 1)
                    return r == 0 ? STEP_LOST : STEP_STAGE_OUT;
            }
            // The velocity for the second half is sampled where the first half ended, on a copy so
            // that a rejected try leaves pt alone.
            StreamPoint c = *pt;
            if ((r = ops->locate(m, &c, half1)) != 1) return r == 0 ? STEP_LOST : STEP_STAGE_OUT;
            if (!ops->sample(m, &c, vh)) return STEP_LOST;
            if (method == STREAM_EULERA) {
                for (int a = 0; a < nd; a++) two_half[a] = half1[a] + double(hh) / 2 * vh[a];
            } else if ((r = one(m, &c, hh / 2, vh, half1, two_half)) != 1) {
                return r == 0 ? STEP_LOST : STEP_STAGE_OUT;
            }
            double err = 0;
            for (int a = 0; a < nd; a++) err = std::fmax(err, std::fabs(two_half[a] - full[a]));
            // The absolute value lets a negative step be tested the same way. The lower limit also
            // ends the halving where the two results won't agree.
            if (std::fabs(hh) < hmin || err < tol) break;
            hh /= 2;
        }
        // The doubling affects the next call alone. The point returned below is the one reached
        // with the step before doubling.
        if (std::fabs(hh) < grow) hh *= 2;
        // The two half steps are kept, as the finer of the two results.
        for (int a = 0; a < nd; a++) pn[a] = two_half[a];
        break;
    }
    default:
        // The stream is abandoned: no step is defined for the code.
        fputs(ops->unknown_method, ops->unknown_to_stdout ? stdout : stderr);
        return STEP_LOST;
    }
    *h = hh;
    // Here pt itself moves on, which is what the next step starts from. Any result but 1 is handed
    // on as it is, so the STEP_ codes have to agree with those of locate.
    r = ops->locate(m, pt, pn);
    if (r != 1) return r;
    if (colour) ops->colour(m, pt, colour);
    return STEP_TAKEN;
}

int step(const StreamMesh *m, StreamPoint *pt, int method, float *h, const double p[3], double pn[3],
         float *colour)
{
    float v[3];
    // Without a velocity at the present point no step is begun, and the line counts as lost.
    if (!m->ops->sample(m, pt, v)) return STEP_LOST;
    return step_dir(m, pt, method, h, v, p, pn, colour);
}

// A world coordinate as a float: one beyond the floats (a step that left
// the block by far) is held at the largest.
float to_float(double v)
{
    // Converting a double beyond the range of float is undefined in C++, so the limits are applied
    // before the cast.
    return v > FLT_MAX ? FLT_MAX : v < -FLT_MAX ? -FLT_MAX : float(v);
}

// World points of the steps' callers, and back.
void relative(const StreamMesh *m, const float p[3], double out[3])
{
    // Axes beyond the block's dimensions are set to 0, whatever the caller has in them.
    for (int a = 0; a < 3; a++) out[a] = a < m->ops->ndims ? p[a] - m->origin[a] : 0;
}

void world(const StreamMesh *m, const double p[3], float out[3])
{
    for (int a = 0; a < 3; a++) out[a] = a < m->ops->ndims ? to_float(m->origin[a] + p[a]) : 0;
}

// One step of the method from the world point p, taken relative to the
// block's first node; the point reached in world coordinates.
template <typename Step>
int world_step(Step step, const StreamMesh *m, const StreamPoint *pt, double h, const float v[3], const float p[3],
               float pn[3])
{
    double q[3], qn[3] = {0, 0, 0};
    relative(m, p, q);
    const int r = step(m, pt, h, v, q, qn);
    // Just a completed step writes pn; on 0 or -1 the caller's array is left as it was.
    if (r == 1) world(m, qn, pn);
    return r;
}

}  // namespace

int stream_step_rk2(const StreamMesh *m, const StreamPoint *pt, double h, const float v[3],
                    const float p[3], float pn[3])
{
    return world_step(step_rk2, m, pt, h, v, p, pn);
}

int stream_step_rk4(const StreamMesh *m, const StreamPoint *pt, double h, const float v[3],
                    const float p[3], float pn[3])
{
    return world_step(step_rk4, m, pt, h, v, p, pn);
}

int stream_step_dir(const StreamMesh *m, StreamPoint *pt, int method, float *h, const float v[3],
                    const float p[3], float pn[3], float *colour)
{
    double q[3], qn[3] = {0, 0, 0};
    relative(m, p, q);
    const int r = step_dir(m, pt, method, h, v, q, qn, colour);
    // pn is written whatever the result, so the return code has to be looked at before it is used
    // as a point.
    world(m, qn, pn);
    return r;
}

int stream_step(const StreamMesh *m, StreamPoint *pt, int method, float *h, const float p[3],
                float pn[3], float *colour)
{
    double q[3], qn[3] = {0, 0, 0};
    relative(m, p, q);
    const int r = step(m, pt, method, h, q, qn, colour);
    // As in stream_step_dir, a result must be checked before pn is trusted to be a point reached.
    world(m, qn, pn);
    return r;
}

// ---------------------------------------------------------------------------
// Tracers.

namespace {

// A line being traced: its points written as world floats, the point the
// steps go on from held relative to the origin in double.
struct Line {
    const StreamMesh *m;
    float *x, *y, *z, *colour;
    // Going on from the stored floats instead would add their rounding to the line at every step.
    double at[3];
    void put(int g, const double p[3])
    {
        for (int a = 0; a < 3; a++) at[a] = p[a];
        x[g] = to_float(m->origin[0] + p[0]);
        y[g] = to_float(m->origin[1] + p[1]);
        // 2-D tracers pass no z array.
        if (z) z[g] = to_float(m->origin[2] + p[2]);
    }
    // A null result makes the steps skip the colour.
    float *col(int g) const { return colour ? &colour[g] : nullptr; }
};

// Steps from point `from` until maxsteps points are stored or the line ends.
int trace_on(const StreamMesh *m, StreamPoint *pt, int method, float *h, int maxsteps, int from,
             Line &line, int *count)
{
    double pn[3];
    // A step from point g writes point g + 1, so the last start is maxsteps - 2. With maxsteps = 1
    // the loop doesn't run and the count is 1.
    for (int g = from; g <= maxsteps - 2; g++) {
        const double p[3] = {line.at[0], line.at[1], line.at[2]};
        int r = step(m, pt, method, h, p, pn, line.col(g + 1));
        // A stage outside the block gives no new point, while a step that left the block does, and
        // that end point is kept.
        if (r != STEP_STAGE_OUT) line.put(g + 1, pn);
        switch (r) {
        // Points 0 to g are kept. At g = 0 that would be the seed alone, which is reported as no
        // line.
        case STEP_STAGE_OUT: *count = g == 0 ? 0 : g + 1; return 1;
        // Includes the point beyond the edge: leaving on the first step, g = 0, gives 2 points.
        case STEP_LEFT: *count = g + 2; return 1;
        // A lost point discards the whole line, even the points already written.
        case STEP_LOST: *count = 0; return 0;
        default: break;
        }
    }
    *count = maxsteps;
    return 1;
}

// Writes the seed as point 0 and sets line.at, which trace_on starts from, so it has to run first.
bool seed_point(const StreamMesh *m, const StreamPoint *pt, Line &line)
{
    double p[3] = {0, 0, 0};
    if (!m->ops->position(m, pt, p, line.col(0))) return false;
    line.put(0, p);
    return true;
}

}  // namespace

// The seed is taken by value and moved along the line, so the caller's copy stays put. Returns 0
// with a count of 0 for a line that can't be started or is lost.
int stream_trace(const StreamMesh *m, StreamPoint pt, int method, float *h, int maxsteps,
                 float *x, float *y, float *z, float *colour, int *count)
{
    *count = 0;
    if (maxsteps < 1) return 0;
    // A block without a colour component is traced all the same, and the colour array is then left
    // untouched.
    if (!m->V[m->ops->colour_comp]) colour = nullptr;
    Line line = {m, x, y, m->ops->ndims == 3 ? z : nullptr, colour, {0, 0, 0}};
    if (!seed_point(m, &pt, line)) return 0;
    float own = *h;
    // Either the caller's step or a private copy is adapted, as the member asks.
    float *hp = m->ops->carry_h ? h : &own;
    return trace_on(m, &pt, method, hp, maxsteps, 0, line, count);
}

// Makes the first move along v0 instead of the velocity at the seed, then goes on as an ordinary
// trace from point 1.
int stream_trace_dir(const StreamMesh *m, StreamPoint pt, const float v0[3], int method, float h,
                     int maxsteps, float *x, float *y, float *z, float *colour, int *count)
{
    *count = 0;
    if (maxsteps < 1) return 0;
    if (!m->V[m->ops->colour_comp]) colour = nullptr;
    Line line = {m, x, y, m->ops->ndims == 3 ? z : nullptr, colour, {0, 0, 0}};
    if (!seed_point(m, &pt, line)) return 0;
    // There is no room for the point that the first move would write.
    if (maxsteps == 1) {
        *count = 1;
        return 1;
    }
    float hh = h;
    double pn[3];
    const double p[3] = {line.at[0], line.at[1], line.at[2]};
    // The first move uses the adaptive Euler method whatever method was asked for, which takes
    // over from point 1.
    int r = step_dir(m, &pt, STREAM_EULERA, &hh, v0, p, pn, line.col(1));
    if (r != STEP_STAGE_OUT) line.put(1, pn);
    // The count is still 0 here, since the seed alone makes no line.
    if (r == STEP_STAGE_OUT) return 1;
    if (r == STEP_LEFT) {
        *count = 2;
        return 1;
    }
    if (r == STEP_LOST) return 0;
    // Without this the line would go on with the step that the first move had halved or doubled.
    if (m->ops->dir_restart) hh = h;
    return trace_on(m, &pt, method, &hh, maxsteps, 1, line, count);
}

// ---------------------------------------------------------------------------
// The tracers by block kind.

int rm2_trace(const QMD *b, int i, int j, double s, double t, int method, float h, int maxsteps,
              float *x, float *y, float *colour, int *count)
{
    // The mesh is built and the block checked on each call, so a bad block gives 0 and no points.
    StreamMesh m;
    *count = 0;
    if (!stream_mesh_rm2(&m, b)) return 0;
    StreamPoint pt = {{i, j, 0}, {{s, t, 0, 0, 0, 0}}};
    return stream_trace(&m, pt, method, &h, maxsteps, x, y, nullptr, colour, count);
}

int cm2_trace(const QMD *b, int i, int j, double s, double t, int method, float h, int maxsteps,
              float *x, float *y, float *colour, int *count)
{
    StreamMesh m;
    *count = 0;
    if (!stream_mesh_cm2(&m, b)) return 0;
    StreamPoint pt = {{i, j, 0}, {{s, t, 0, 0, 0, 0}}};
    return stream_trace(&m, pt, method, &h, maxsteps, x, y, nullptr, colour, count);
}

int rm3_trace(const QMD *b, const int cell[3], const double coords[3], int method, float *h,
              int maxsteps, float *x, float *y, float *z, float *colour, int *count)
{
    StreamMesh m;
    *count = 0;
    if (!stream_mesh_rm3(&m, b)) return 0;
    StreamPoint pt = {{cell[0], cell[1], cell[2]}, {{coords[0], coords[1], coords[2], 0, 0, 0}}};
    // The caller's h is passed straight through and comes back as the step the line ended on,
    // ready for the next one.
    return stream_trace(&m, pt, method, h, maxsteps, x, y, z, colour, count);
}

int um2_trace(const EdgeAdjacency *adj, const UMD *b, int zone, const ZoneCoords *zc, int method,
              float h, int maxsteps, float *x, float *y, float *colour, int *count)
{
    StreamMesh m;
    *count = 0;
    if (!stream_mesh_um2(&m, b, adj)) return 0;
    StreamPoint pt = {{zone, 0, 0}, *zc};
    return stream_trace(&m, pt, method, &h, maxsteps, x, y, nullptr, colour, count);
}

int um3_trace(const ZoneAdjacency *adj, const UMD *b, int zone, const ZoneCoords *zc, int method,
              float h, int maxsteps, float *x, float *y, float *z, float *colour, int *count)
{
    StreamMesh m;
    *count = 0;
    if (!stream_mesh_um3(&m, b, adj)) return 0;
    // A seed zone collapsed onto its first node gives no line (only the
    // positions that exist in the zone are looked at).
    const int *nd = m.nodelist + adj->offset[zone];
    const int n = adj->count[zone];
    // The counts are tested first so that no entry beyond the zone's own nodes is read. The result
    // is 1 with a count of 0, not a failure.
    if ((n > 2 && nd[0] == nd[2]) || (n > 4 && nd[0] == nd[4])) return 1;
    StreamPoint pt = {{zone, 0, 0}, *zc};
    if (n == 5 || n == 6) {
        // Seed weights may be any that give the point; the samples along
        // the line use the zone's natural ones, so the seed does too.
        double p[3];
        // The walk works on a copy, since it may change the zone or weights before it fails.
        StreamPoint at = pt;
        if (!um3_point(adj, b, zone, zc, m.origin, p)) return 0;
        int r = um3_walk(adj, b, &at.cell[0], &at.lc, p[0], p[1], p[2], m.origin);
        if (r == 0) return 0;
        // On -1 the seed keeps the zone and weights it was given, and the trace goes on from them.
        if (r == 1) pt = at;
    }
    return stream_trace(&m, pt, method, &h, maxsteps, x, y, z, colour, count);
}

int rm2_trace_dir(const QMD *b, int i, int j, double s, double t, float vx0, float vy0,
                  int method, float h, int maxsteps, float *x, float *y, float *colour,
                  int *count)
{
    StreamMesh m;
    *count = 0;
    if (!stream_mesh_rm2(&m, b)) return 0;
    StreamPoint pt = {{i, j, 0}, {{s, t, 0, 0, 0, 0}}};
    // The third component is filled in because the shared tracer takes three; 2-D steps do not
    // read it.
    const float v0[3] = {vx0, vy0, 0};
    return stream_trace_dir(&m, pt, v0, method, h, maxsteps, x, y, nullptr, colour, count);
}

int um2_trace_dir(const EdgeAdjacency *adj, const UMD *b, int zone, const ZoneCoords *zc,
                  int method, float h, float vx0, float vy0, int maxsteps, float *x, float *y,
                  float *colour, int *count)
{
    StreamMesh m;
    *count = 0;
    // Each call attaches the caller's adjacency to a mesh that lasts for this line alone, and
    // ownership stays with the caller.
    if (!stream_mesh_um2(&m, b, adj)) return 0;
    StreamPoint pt = {{zone, 0, 0}, *zc};
    const float v0[3] = {vx0, vy0, 0};
    return stream_trace_dir(&m, pt, v0, method, h, maxsteps, x, y, nullptr, colour, count);
}
