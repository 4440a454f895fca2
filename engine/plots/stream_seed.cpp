// Seeding streams and ribbons in quad and ucd blocks.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/plots/stream.h"
#include "engine/shell/messages.h"

// Scatters random seeds through a block's cells, traces a line from each and hands the line to the
// plotting calls. A caller first sizes the record with stream_record_size, and the seeders refuse
// a record that is too small. A seeder then builds a tracing mesh, restarts the random sequence
// from a fixed seed and walks the cells, asking stream_seed_count how many seeds each one gets.
// Points, colours and counts pass through the one shared record, which the next line overwrites,
// so a line has to be drawn before another is traced.
int stream_record_size(StreamRecord *rec, int maxsteps, int numpoints, bool ribbons)
{
    if (maxsteps < 1) {
        ErrorMsg("maxsteps must be at least 1");
        return -1;
    }
    if (ribbons && numpoints < 2) {
        ErrorMsg("numpoints must be at least 2");
        return -1;
    }
    if (maxsteps > STREAM_MAXSTEPS_MAX) {
        ErrorMsgf("maxsteps must be at most %d", STREAM_MAXSTEPS_MAX);
        return -1;
    }
    if (ribbons && numpoints > RIBBON_NUMPOINTS_MAX) {
        ErrorMsgf("numpoints must be at most %d", RIBBON_NUMPOINTS_MAX);
        return -1;
    }
    // The cast comes first so that the product is formed in size_t rather than int. A ribbon needs
    // room for all its lines at once: 1000 steps and 8 points give 8000 slots, while a stream
    // needs just 1000.
    const size_t n = size_t(maxsteps) * (ribbons ? numpoints : 1);
    rec->x.assign(n, 0);
    rec->y.assign(n, 0);
    rec->z.assign(n, 0);
    // Without colouring these two stay empty, so colour_out must hand the tracers a null pointer
    // instead of the vector's data.
    rec->colour.assign(rec->colouring ? n : 0, 0);
    rec->index.assign(rec->colouring ? n : 0, 0);
    rec->counts.assign(ribbons ? numpoints : 1, 0);
    return 0;
}

namespace {

// Step that carries the fastest flow along one axis over 1/divisor of the extent. With extent 10,
// velocities from -2 to 4 and divisor 50 it is 10 / (4 * 50) = 0.05.
float axis_factor(float extent, float vmin, float vmax, float divisor)
{
    // A component that is zero throughout would divide by zero. The large value lets the other
    // axes win the minimum taken by the callers.
    if (vmin == 0 && vmax == 0) return 100000;
    return extent / (std::fmax(std::fabs(vmin), std::fabs(vmax)) * divisor);
}

}  // namespace

// The axis crossed soonest sets the step, hence the minimum over both. If neither component moves,
// the step factor is the 100000 of axis_factor.
void stream_factors2(float dx, float dy, float vxmin, float vxmax, float vymin, float vymax,
                     float *step_factor, float *tol_factor)
{
    *step_factor = std::fmin(axis_factor(dx, vxmin, vxmax, 50), axis_factor(dy, vymin, vymax, 50));
    // The thinning tolerance is a share of the block's size.
    *tol_factor = std::fmax(dx, dy);
}

// As in 2-D, but z is divided by 100 rather than 50, so at equal extent and speed it asks for half
// the step: extent 10 and speed 1 give 0.1 along z and 0.2 along x.
void stream_factors3(float dx, float dy, float dz, float vxmin, float vxmax, float vymin,
                     float vymax, float vzmin, float vzmax, float *step_factor,
                     float *tol_factor)
{
    *step_factor = std::fmin(std::fmin(axis_factor(dx, vxmin, vxmax, 50),
                                       axis_factor(dy, vymin, vymax, 50)),
                             axis_factor(dz, vzmin, vzmax, 100));
    *tol_factor = std::fmax(std::fmax(dx, dy), dz);
}

// Pushes the uniform draw toward 1: 0.25 becomes 0.5.
double random_sqrt() { return std::sqrt(drand48()); }

// Pushes the draw toward 1 more strongly than the square root does: 0.125 becomes 0.5.
double random_cbrt()
{
    double u = drand48();
    return u == 0 ? 0 : std::pow(u, 0.33333333333);
}

// Turns an expected number into a whole one by chance, so that the mean over many cells is kept.
// For E = 2.3, n starts at 2 and becomes 3 in about 30 of 100 calls.
int stream_seed_count(double E)
{
    // Written as a negated range so that NaN fails it as well. The bounds also keep the conversion
    // to int below in range.
    if (!(E > -1e9 && E < 1e9)) return 0;  // no measure or no density
    int n = int(E);
    // One draw is used up for each E in range, even 0, so the callers' random sequence moves on by
    // one for a cell that gets no seeds.
    if (drand48() <= E - n) n++;
    // A negative E leaves n at zero or below, which becomes no seeds.
    return n > 0 ? n : 0;
}

namespace {

float extent(const float *lo, const float *hi, int a) { return hi[a] - lo[a]; }

// Colours of the line just traced, then its drawing.
void draw_line(StreamRecord *rec, int dims, int count, float tol)
{
    // Stays null unless colours were mapped, so the plot calls get either a full set of indices or
    // none.
    const int *idx = nullptr;
    if (rec->colouring && rec->map_colours && count > 0) {
        rec->map_colours(rec->colour.data(), count, rec->cmin, rec->cmax, rec->index.data());
        idx = rec->index.data();
    }
    rec->counts[0] = count;
    if (dims == 2)
        plotstream(rec->x.data(), rec->y.data(), idx, rec->counts.data(), 1, tol);
    else
        plotstream3(rec->x.data(), rec->y.data(), rec->z.data(), idx, rec->counts.data(), 1, tol);
    // Counts lines handed to the plot calls, including those whose count came back as 0.
    rec->traced++;
}

float *colour_out(StreamRecord *rec) { return rec->colouring ? rec->colour.data() : nullptr; }

// Zones that no seed is traced from are named once per plot, by the first
// of them: the count of its edges or faces (nodes, for shapes the tracers
// know).
void untraced(StreamRecord *rec, const char *format, int n)
{
    if (rec->untraced_named) return;
    rec->untraced_named = true;
    // The format comes from the callers and must hold exactly one %d, for n.
    printf(format, n);
}

// The count a 3-D zone is named by: its faces for a polyhedron.
int zone_size(const DBucdmesh *um, const ZoneAdjacency *adj, int zone)
{
    // For a polyhedron the count is a marker, not a number of nodes. Its face count is read from
    // the first nodelist entry of the zone.
    const int n = adj->count[zone];
    return n == UM3_POLYHEDRON ? um->zones->nodelist[adj->offset[zone]] : n;
}

// Guards the raw pointers given to the tracers, which write up to maxsteps points a line without
// knowing the vectors' sizes. Streams ask for one line, ribbons for numpoints of them.
bool sized(const StreamRecord *rec, int maxsteps, int lines)
{
    // The test for maxsteps below 1 has to come first, since a negative value cast to size_t would
    // turn into a huge one.
    if (maxsteps < 1 || rec->x.size() < size_t(maxsteps) * lines || rec->counts.size() < size_t(lines) ||
        (rec->colouring && rec->colour.size() < size_t(maxsteps) * lines)) {
        ErrorMsg("maxsteps must be at least 1");
        return false;
    }
    return true;
}

// Node weights or local coordinates of one seed in a 3-D zone of n nodes;
// false for counts no shape has.
bool solid_seed(int n, ZoneCoords *zc)
{
    double *w = zc->c;
    // Cleared up front because a hexahedron sets just the first three entries and a smaller shape
    // leaves its tail unused.
    for (int k = 0; k < 6; k++) w[k] = 0;
    switch (n) {
    case 4: {
        // The four weights add up to 1, each taken from what the earlier ones left. With w[0] =
        // 0.5, w[1] = 0.4 and u = 0.3, the remaining 0.1 splits into 0.03 and 0.07.
        w[0] = random_cbrt();
        w[1] = random_sqrt() * (1 - w[0]);
        double u = drand48();
        w[2] = u * (1 - w[0] - w[1]);
        w[3] = (1 - w[0] - w[1]) - w[2];
        return true;
    }
    case 5:
    case 6: {
        // Each draw takes a share of the remainder K, and the last weight gets the rest, so the
        // sum is 1. For 5 nodes and draws of 0.5 the weights are 0.5, 0.25, 0.125, 0.0625 and
        // 0.0625. A 6-node zone takes one share more before the last two.
        w[0] = drand48();
        w[1] = drand48() * (1 - w[0]);
        w[2] = drand48() * (1 - w[0] - w[1]);
        double K = 1 - w[0] - w[1] - w[2];
        if (n == 6) {
            w[3] = drand48() * K;
            K -= w[3];
        }
        w[n - 2] = drand48() * K;
        w[n - 1] = K - w[n - 2];
        return true;
    }
    case 8:
        // These are local coordinates along three directions, each from 0 up to 1, not weights, so
        // they need not add up to 1.
        w[0] = drand48();
        w[1] = drand48();
        w[2] = drand48();
        return true;
    default:
        return false;
    }
}

}  // namespace

// Returns -1 if the record is too small or the block can't be traced, and 0 otherwise, also when
// the block has no area and nothing is drawn.
int qm2_seed_streams(const QMD *b, float density, int method, float step, int maxsteps,
                     float tol, StreamRecord *rec)
{
    StreamMesh m;
    const DBquadmesh *q = b->mesh;
    const bool rect = q->coordtype == DB_COLLINEAR;
    if (!sized(rec, maxsteps, 1) || !(rect ? stream_mesh_rm2(&m, b) : stream_mesh_cm2(&m, b)))
        return -1;
    const double area = double(extent(q->min_extents, q->max_extents, 0)) *
                        extent(q->min_extents, q->max_extents, 1);
    if (!(area > 0)) return 0;
    // Seeds per unit area, so a cell expects its share of the block's area. If density *
    // STREAM_DENSITY is 50 and the block's area 100, a cell of area 4 expects 2 seeds.
    const double D = density * STREAM_DENSITY / area;
    // The fixed seed gives the same block the same streams on each redraw. Adding, dropping or
    // reordering a draw below moves the seeds that follow it.
    srand48(STREAM_SEED_QUAD);
    const float *X = m.X, *Y = m.Y;
    // The indices bound nodes, and cell i lies between nodes i and i + 1, so the loops stop one
    // short of max_index.
    for (int i = q->min_index[0]; i < q->max_index[0]; i++)
        for (int j = q->min_index[1]; j < q->max_index[1]; j++) {
            double cell;
            if (rect) {
                cell = (double(X[i + 1]) - X[i]) * (double(Y[j + 1]) - Y[j]);
            } else {
                long n00 = long(i) * m.stride[0] + long(j) * m.stride[1];
                // The corners go round the cell, not row by row, as the outline passed to
                // quad_area.
                const long n[4] = {n00, n00 + m.stride[0], n00 + m.stride[0] + m.stride[1],
                                   n00 + m.stride[1]};
                float P[4][2];
                for (int c = 0; c < 4; c++) {
                    P[c][0] = X[n[c]];
                    P[c][1] = Y[n[c]];
                }
                cell = quad_area(P[0], P[1], P[2], P[3]);
            }
            for (int k = stream_seed_count(D * cell); k > 0; k--) {
                // Separate declarators are evaluated in order, which fixes which draw goes to s
                // and which to t.
                double s = drand48(), t = drand48();
                StreamPoint pt = {{i, j, 0}, {{s, t, 0, 0, 0, 0}}};
                float h = step;
                int count;
                stream_trace(&m, pt, method, &h, maxsteps, rec->x.data(), rec->y.data(), nullptr,
                             colour_out(rec), &count);
                draw_line(rec, 2, count, tol);
            }
        }
    return 0;
}

int qm3_seed_streams(const QMD *b, float density, int method, float step, int maxsteps,
                     float tol, StreamRecord *rec)
{
    StreamMesh m;
    const DBquadmesh *q = b->mesh;
    // The size is checked before the coordinate type, so a record too small fails even for a block
    // that gets no streams.
    if (!sized(rec, maxsteps, 1)) return -1;
    if (q->coordtype != DB_COLLINEAR) return 0;  // curvilinear 3-D blocks get no streams
    if (!stream_mesh_rm3(&m, b)) return -1;
    double vol = 1;
    for (int a = 0; a < 3; a++) vol *= extent(q->min_extents, q->max_extents, a);
    if (!(vol > 0)) return 0;
    const double D = density * STREAM_DENSITY / vol;
    srand48(STREAM_SEED_QUAD);
    float h = step;  // carried from stream to stream in this block
    for (int i = q->min_index[0]; i < q->max_index[0]; i++)
        for (int j = q->min_index[1]; j < q->max_index[1]; j++)
            for (int k = q->min_index[2]; k < q->max_index[2]; k++) {
                double cell = (double(m.X[i + 1]) - m.X[i]) * (double(m.Y[j + 1]) - m.Y[j]) *
                              (double(m.Z[k + 1]) - m.Z[k]);
                for (int n = stream_seed_count(D * cell); n > 0; n--) {
                    double s = drand48(), t = drand48(), u = drand48();
                    StreamPoint pt = {{i, j, k}, {{s, t, u, 0, 0, 0}}};
                    int count;
                    // The tracer writes its adapted step back through &h, because the rectilinear
                    // 3-D member carries it. A line therefore starts with the step the line before
                    // it ended on.
                    stream_trace(&m, pt, method, &h, maxsteps, rec->x.data(), rec->y.data(),
                                 rec->z.data(), colour_out(rec), &count);
                    draw_line(rec, 3, count, tol);
                }
            }
    return 0;
}

int um2_seed_streams(const UMD *b, float density, int method, float step, int maxsteps,
                     float tol, StreamRecord *rec)
{
    const DBucdmesh *um = b->mesh;
    const DBzonelist *zl = um->zones;
    if (!sized(rec, maxsteps, 1) || !zl) return -1;
    // Owned by this function and kept by pointer in the mesh, so it must outlive the last trace
    // and be freed on each way out after this.
    EdgeAdjacency *adj = um2_adjacency(zl->nshapes, zl->shapecnt, zl->shapesize, zl->nodelist,
                                       zl->lnodelist, um->nnodes, zl->shapetype);
    StreamMesh m;
    if (!adj || !stream_mesh_um2(&m, b, adj)) {
        um2_adjacency_free(adj);
        return -1;
    }
    const double area = double(extent(um->min_extents, um->max_extents, 0)) *
                        extent(um->min_extents, um->max_extents, 1);
    srand48(STREAM_SEED_UCD);
    // The area test sits in the loop condition so that a block without area skips the zones but
    // still reaches the freeing call. It also keeps the division by area below from being reached.
    for (int zone = 0; area > 0 && zone < adj->nzones; zone++) {
        const int n = adj->count[zone];
        const int *nd = zl->nodelist + adj->offset[zone];
        if (n != 3 && n != 4) {
            untraced(rec, "can't trace from zone with %d edges\n", n);
            continue;
        }
        float P[4][2];
        for (int c = 0; c < n; c++) {
            P[c][0] = m.X[nd[c]];
            P[c][1] = m.Y[nd[c]];
        }
        double meas = n == 3 ? tri_area(P[0], P[1], P[2]) : quad_area(P[0], P[1], P[2], P[3]);
        for (int k = stream_seed_count(density * STREAM_DENSITY / area * meas); k > 0; k--) {
            StreamPoint pt = {{zone, 0, 0}, {{0, 0, 0, 0, 0, 0}}};
            double *w = pt.lc.c;
            if (n == 3) {
                // A triangle takes three weights that add up to 1, a quadrilateral two free local
                // coordinates.
                w[0] = random_sqrt();
                double u = drand48();
                w[1] = u * (1 - w[0]);
                w[2] = (1 - w[0]) - w[1];
            } else {
                w[0] = drand48();
                w[1] = drand48();
            }
            float h = step;
            int count;
            stream_trace(&m, pt, method, &h, maxsteps, rec->x.data(), rec->y.data(), nullptr,
                         colour_out(rec), &count);
            draw_line(rec, 2, count, tol);
        }
    }
    um2_adjacency_free(adj);
    return 0;
}

namespace {

// Shared by the 3-D ucd seeders: the adjacency, the tracing mesh and the
// expected seeds of one zone.
struct Ucd3 {
    // Owned here and freed by the destructor, so the seeders can return from anywhere. The mesh m
    // points to it too, and a Ucd3 must not be copied, or both copies would free it.
    ZoneAdjacency *adj = nullptr;
    StreamMesh m;
    ~Ucd3() { um3_adjacency_free(adj); }
    bool open(const UMD *b)
    {
        if (!b->mesh->zones) return false;
        adj = um3_adjacency(b->mesh, stdout);
        return adj && stream_mesh_um3(&m, b, adj);
    }
};

// Volume of the box around the block, which the zones need not fill.
double block_volume(const DBucdmesh *um)
{
    double v = 1;
    for (int a = 0; a < 3; a++) v *= extent(um->min_extents, um->max_extents, a);
    return v;
}

}  // namespace

int um3_seed_streams(const UMD *b, float density, int method, float step, int maxsteps,
                     float tol, StreamRecord *rec)
{
    Ucd3 u;
    if (!sized(rec, maxsteps, 1) || !u.open(b)) return -1;
    const double V = block_volume(b->mesh);
    const int nz = u.adj->nzones;
    if (!(V > 0) || nz == 0) return 0;
    // Every zone expects the same share, whatever its size.
    const double E = density * STREAM_DENSITY / nz;
    srand48(STREAM_SEED_UCD);
    bool any = false;
    for (int zone = 0; zone < nz; zone++) {
        // Until the first known shape turns up, zones are given an expectation of 0, which still
        // uses one draw each. After it, unknown zones get their share too and are reported through
        // untraced.
        const int n = u.adj->count[zone];
        const bool known = n == 4 || n == 5 || n == 6 || n == 8;
        any = any || known;
        for (int k = stream_seed_count(any ? E : 0); k > 0; k--) {
            ZoneCoords zc;
            if (!known || !solid_seed(n, &zc)) {
                untraced(rec, "can't trace from zone with %d faces\n", zone_size(b->mesh, u.adj, zone));
                continue;
            }
            int count;
            // The result can go unchecked, since a failed trace leaves count at 0.
            um3_trace(u.adj, b, zone, &zc, method, step, maxsteps, rec->x.data(), rec->y.data(),
                      rec->z.data(), colour_out(rec), &count);
            draw_line(rec, 3, count, tol);
        }
    }
    return 0;
}

// Traces numpoints lines from starts spaced around each seed, across the flow there, and draws
// them together as one ribbon.
int um3_seed_ribbons(const UMD *b, float density, int numpoints, int method, float step,
                     int maxsteps, float tol, StreamRecord *rec)
{
    Ucd3 u;
    if (numpoints < 2) {
        ErrorMsg("numpoints must be at least 2");
        return -1;
    }
    if (!sized(rec, maxsteps, numpoints) || !u.open(b)) return -1;
    const double V = block_volume(b->mesh);
    const int nz = u.adj->nzones;
    if (!(V > 0) || nz == 0) return 0;
    // The ribbon's radius is 1/80 of the edge of a cube of the block's volume: V = 512 gives about
    // 8 / 80 = 0.1. V cancels in D * V / nz below, so the zones share the seeds equally.
    const double D = density * RIBBON_DENSITY / V, r = std::pow(V, 0.333333) / 80;
    const double PI = 3.14159265358979;
    srand48(STREAM_SEED_UCD);
    for (int zone = 0; zone < nz; zone++) {
        for (int k = stream_seed_count(D * V / nz); k > 0; k--) {
            const int n = u.adj->count[zone];
            ZoneCoords zc;
            if (!solid_seed(n, &zc)) {
                untraced(rec, "can't trace from zone with %d faces\n", zone_size(b->mesh, u.adj, zone));
                continue;
            }
            float v[3];
            double p[3];  // from the block's origin
            if (!um3_sample(u.adj, b, zone, &zc, &v[0], &v[1], &v[2]) ||
                !um3_point(u.adj, b, zone, &zc, u.m.origin, p))
                continue;
            double e1[3], e2[3];
            // Builds unit vectors e1 and e2 at right angles to the velocity and to each other,
            // with e1 level in z. For v = (3, 4, 0) they are (-0.8, 0.6, 0) and (0, 0, 1).
            if (v[0] != 0 || v[1] != 0) {
                double l1 = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1]);
                e1[0] = -v[1] / l1;
                e1[1] = v[0] / l1;
                e1[2] = 0;
                double c[3] = {-double(v[0]) * v[2], -double(v[1]) * v[2],
                               double(v[0]) * v[0] + double(v[1]) * v[1]};
                double l2 = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
                for (int a = 0; a < 3; a++) e2[a] = c[a] / l2;
            } else {
                // With no x or y component l1 would be zero, so fixed axes are used. The sign of
                // e2 follows v[2] to keep the turning sense about the flow.
                e1[0] = 1;
                e1[1] = e1[2] = 0;
                e2[0] = e2[2] = 0;
                e2[1] = v[2] > 0 ? 1 : -1;
            }
            long at = 0;
            bool dropped = false;
            for (int l = 0; l < numpoints && !dropped; l++) {
                double q[3];
                for (int a = 0; a < 3; a++) {
                    // Two points lie on either side of the seed along e1. More of them are spread
                    // evenly on a circle, so 4 points sit at 0, 90, 180 and 270 degrees.
                    if (numpoints == 2) {
                        q[a] = p[a] + (l == 0 ? r : -r) * e1[a];
                    } else {
                        double th = l * 2 * PI / numpoints;
                        q[a] = p[a] + r * std::cos(th) * e1[a] + r * std::sin(th) * e2[a];
                    }
                }
                // Each line starts its search from the seed's own zone, so the walk works on
                // copies.
                int z = zone;
                ZoneCoords c = zc;
                // A start point Newton's method cannot reach ends the block's ribbons.
                if (!hex_invert(u.adj, b, z, &c, q[0], q[1], q[2], u.m.origin)) return 0;
                // One start outside the block drops the whole ribbon. Lines already traced for it
                // are overwritten by the next one, as at goes back to 0.
                if (um3_walk(u.adj, b, &z, &c, q[0], q[1], q[2], u.m.origin) < 1) {
                    dropped = true;
                    break;
                }
                int count;
                um3_trace(u.adj, b, z, &c, method, step, maxsteps, rec->x.data() + at,
                          rec->y.data() + at, rec->z.data() + at,
                          rec->colouring ? rec->colour.data() + at : nullptr, &count);
                rec->counts[l] = count;
                // The lines are packed end to end, not at multiples of maxsteps. After counts of
                // 10 and 7 the third line starts at 17.
                at += count;
            }
            if (dropped) continue;
            const int *idx = nullptr;
            if (rec->colouring && rec->map_colours && at > 0) {
                rec->map_colours(rec->colour.data(), int(at), rec->cmin, rec->cmax,
                                 rec->index.data());
                idx = rec->index.data();
            }
            plotribbon3(rec->x.data(), rec->y.data(), rec->z.data(), idx, rec->counts.data(), 1,
                        numpoints, tol);
            rec->traced++;
        }
    }
    return 0;
}
