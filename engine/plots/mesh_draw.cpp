// Mesh drawing: the lines of rectilinear, curvilinear and ucd blocks, the
// opaque fill behind 3-D meshes and the markers of point meshes, emitted
// through small fixed buffers so that a large block becomes many small
// elements.
#include <algorithm>
#include <vector>

#include "engine/data/zone_walk.h"
#include "engine/plots/kernels.h"
#include "engine/plots/plot.h"
#include "engine/shell/messages.h"
#include "ruv/ruv.h"

namespace {

// Turns mesh blocks into polylines, fill areas and feature edges for the graphics layer.
// Rectilinear and curvilinear routines take inclusive node index ranges, while the ucd ones walk a
// nodelist shape by shape. The 3-D line and fill routines mostly push segments or closed loops
// into a local batch, which sends itself when full and must be flushed once more before the
// routine returns. Feature drawing instead builds a temporary PolyMesh, hands it to
// draw_feature_edges and frees it. The marker size below is the one piece of state kept between
// calls, shared by the point mesh routines and the marker drawers.
float point_size = 1.0f;   // marker size; a marker's half-width is 0.03 of it
constexpr float MARKER_HALF_WIDTH = 0.03f;

// Disjoint 3-D segments, sent 128 at a time.
struct SegmentBatch {
    // Two points for each segment, so the arrays hold MESH_SEGMENT_BATCH whole segments.
    float x[2 * MESH_SEGMENT_BATCH], y[2 * MESH_SEGMENT_BATCH], z[2 * MESH_SEGMENT_BATCH];
    int n = 0;   // points held
    // Both ends are stored before the full test, so n is even between calls and there is room for
    // a whole segment on entry. No segment is ever split over two batches.
    void add(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        x[n] = x0, y[n] = y0, z[n] = z0, ++n;
        x[n] = x1, y[n] = y1, z[n] = z1, ++n;
        if (n == 2 * MESH_SEGMENT_BATCH)
            flush();
    }
    // The caller has to flush after its last add, or the segments of a partly filled batch are
    // never drawn. An empty batch sends nothing, so an extra flush does no harm.
    void flush()
    {
        if (n > 0)
            PDisjointPolyline3(n / 2, x, y, z);
        n = 0;
    }
};

// Closed loops gathered into one fill-area set (or hollow set) of at most
// 256 points; a loop longer than that is a set of its own.
struct LoopBatch {
    float x[MESH_POINT_BATCH], y[MESH_POINT_BATCH], z[MESH_POINT_BATCH];
    // Index of the last point of each loop, inclusive. Two quads take five points each and give
    // ends 4 and 9. A loop uses at least one point, so this array cannot fill up before the point
    // arrays do.
    int ends[MESH_POINT_BATCH];
    int n = 0, loops = 0;
    bool hollow;
    explicit LoopBatch(bool h) : hollow(h) {}
    // Room for a loop of size + 1 points.
    bool fits(int size) const { return n + size + 1 <= MESH_POINT_BATCH; }
    // Takes the corners by node number from the full coordinate arrays; nodes holds size entries
    // and need not repeat the first one, as put closes the loop.
    void add(const float *cx, const float *cy, const float *cz, const int *nodes, int size)
    {
        put(size, [&](int k, float &px, float &py, float &pz) {
            const int node = nodes[k];
            px = cx[node], py = cy[node], pz = cz[node];
        });
    }
    // For corners already gathered into small arrays, as the sides of a rectilinear block are,
    // where no single node index gives all three coordinates.
    void add_points(const float *px, const float *py, const float *pz, int size)
    {
        put(size, [&](int k, float &qx, float &qy, float &qz) { qx = px[k], qy = py[k], qz = pz[k]; });
    }
    // Sends the gathered loops as one set and empties the batch. It is needed after the last add
    // as well, since put flushes only when the next loop does not fit.
    void flush()
    {
        if (loops > 0)
            emit(loops, ends, x, y, z);
        n = loops = 0;
    }

private:
    // A loop of size points closed by its first, point(k, x, y, z) giving
    // point k; one longer than the batch holds goes out on its own.
    template <class Point>
    void put(int size, Point point)
    {
        // The closing point counts too: with 256 points, 51 quads fill 255, and the 52nd sends
        // them off and starts a new batch.
        if (!fits(size))
            flush();
        // The batch is empty by now, so a loop that still does not fit is longer than the whole
        // batch. Flushing first has kept it behind the loops added before it.
        if (!fits(size)) {
            std::vector<float> lx(size + 1), ly(size + 1), lz(size + 1);
            // The index wraps at k == size, which repeats point 0 and closes the loop. Size must
            // be at least 1 for the remainder to be defined; the callers pass 3 or more.
            for (int k = 0; k <= size; ++k)
                point(k % size, lx[k], ly[k], lz[k]);
            // Ends are inclusive, so the last of size + 1 points has index size.
            const int end = size;
            emit(1, &end, lx.data(), ly.data(), lz.data());
            return;
        }
        for (int k = 0; k <= size; ++k, ++n)
            point(k % size, x[n], y[n], z[n]);
        // The loop above has already moved n one past the closing point.
        ends[loops++] = n - 1;
    }
    void emit(int sets, const int *set_ends, const float *px, const float *py, const float *pz) const
    {
        if (hollow)
            PHollowFillAreaSet3(sets, set_ends, px, py, pz);
        else
            PFillAreaSet3(sets, set_ends, px, py, pz);
    }
};

// Node number of (i, j, k) in node arrays of dims[0] x dims[1] nodes.
inline int node3(const int *dims, int i, int j, int k) { return i + dims[0] * (j + dims[1] * k); }

}  // namespace

// A size of 0 leaves the previous size in force, so a caller can pass 0 to mean no change. The
// value stays set for later calls.
void set_point_size(float size)
{
    if (size != 0)
        point_size = size;
}
float get_point_size() { return point_size; }

// Each grid line of a rectilinear mesh is straight, so its two end points are enough. All lines of
// constant i go out as one polyline set, then all lines of constant j. An empty range draws
// nothing and still returns 0.
int plot_mesh_rect2(const float *x, const float *y, int imin, int imax, int jmin, int jmax)
{
    int ni = imax - imin + 1, nj = jmax - jmin + 1;
    if (ni < 1 || nj < 1)
        return 0;
    // Both passes share the buffers, so they are sized for the longer one, with two points to a
    // line.
    int m = std::max(ni, nj);
    std::vector<float> px(2 * m), py(2 * m);
    std::vector<int> ends(m);
    for (int i = imin; i <= imax; ++i) {
        int l = i - imin;
        px[2 * l] = px[2 * l + 1] = x[i];
        py[2 * l] = y[jmin], py[2 * l + 1] = y[jmax];
        // Inclusive index of the line's second point: 1, 3, 5 and so on.
        ends[l] = 2 * l + 1;
    }
    PPolylineSetWData(0, 1, ni, ends.data(), px.data(), py.data(), nullptr);
    for (int j = jmin; j <= jmax; ++j) {
        int l = j - jmin;
        px[2 * l] = x[imin], px[2 * l + 1] = x[imax];
        py[2 * l] = py[2 * l + 1] = y[j];
        ends[l] = 2 * l + 1;
    }
    PPolylineSetWData(0, 1, nj, ends.data(), px.data(), py.data(), nullptr);
    return 0;
}

// Grid lines may bend, so each one passes through all its nodes, read in place from the node
// arrays by stride. A line of constant i steps by nx and a line of constant j by 1. With nx = 10,
// i = 2 and jmin = 1 the first line reads nodes 12, 22, 32 and on.
int plot_mesh_curv2(const float *x, const float *y, int nx, int imin, int imax, int jmin, int jmax)
{
    for (int i = imin; i <= imax; ++i)
        PPolylineWStride(x + i + nx * jmin, y + i + nx * jmin, jmax - jmin + 1, nx);
    for (int j = jmin; j <= jmax; ++j)
        PPolylineWStride(x + imin + nx * j, y + imin + nx * j, imax - imin + 1, 1);
    return 0;
}

// Draws every selected zone as its own closed polyline, so an edge shared by two zones is drawn
// twice. Polyhedral groups are passed over.
int plot_mesh_ucd2(const float *x, const float *y, const int *shapecnt, const int *shapesize,
                   int nshapes, const int *nodelist, int first_zone, int last_zone,
                   const int *shapetype)
{
    // The buffers are reused for all zones and need the largest node count plus the closing point.
    // Polyhedral shapes are left out because the loop below never copies them.
    int largest = 0;
    for (int s = 0; s < nshapes; ++s)
        if (!shapetype || shapetype[s] != DB_ZONETYPE_POLYHEDRON)
            largest = std::max(largest, shapesize[s]);
    std::vector<float> px(largest + 1), py(largest + 1);
    ZoneWalk walk(nodelist, -1, nshapes, shapecnt, shapesize, shapetype);
    for (ZoneGroup g; walk.next(&g);) {
        const int size = g.size;
        // A group is taken or skipped whole, judged by the number of its first zone. Rejecting
        // sizes below 1 also keeps the remainder below from dividing by zero.
        if (g.first_zone < first_zone || g.first_zone > last_zone || size < 1 || g.polyhedral)
            continue;
        for (int z = 0; z < g.count; ++z) {
            const int *nodes = g.zone_nodes(nodelist, z);
            for (int k = 0; k <= size; ++k) {
                px[k] = x[nodes[k % size]];
                py[k] = y[nodes[k % size]];
            }
            PPolyline(size + 1, px.data(), py.data());
        }
    }
    return 0;
}

int outline_mesh_rect2(const float *x, const float *y, int imin, int imax, int jmin, int jmax)
{
    const float px[5] = {x[imin], x[imin], x[imax], x[imax], x[imin]};
    const float py[5] = {y[jmin], y[jmax], y[jmax], y[jmin], y[jmin]};
    PPolyline(5, px, py);
    return 0;
}

// Follows the four border lines through all their nodes, since the border of a curvilinear block
// need not be straight.
int outline_mesh_curv2(const float *x, const float *y, int nx, int imin, int imax, int jmin,
                       int jmax)
{
    int ni = imax - imin + 1, nj = jmax - jmin + 1;
    // One pair of buffers serves both directions, so it has the length of the longer side.
    std::vector<float> px(std::max(ni, nj)), py(px.size());
    for (int j : {jmin, jmax}) {
        for (int i = imin; i <= imax; ++i)
            px[i - imin] = x[i + nx * j], py[i - imin] = y[i + nx * j];
        PPolyline(ni, px.data(), py.data());
    }
    for (int i : {imin, imax}) {
        for (int j = jmin; j <= jmax; ++j)
            px[j - jmin] = x[i + nx * j], py[j - jmin] = y[i + nx * j];
        PPolyline(nj, px.data(), py.data());
    }
    return 0;
}

// Draws only the grid lines lying on the six sides of the block, not those inside. Lines are
// straight here, so one segment spans the block from side to side. Each pair of opposite sides
// gets its lines in both directions, which draws the block's edges more than once.
int plot_mesh_rect3(const float *x, const float *y, const float *z, const int *min, const int *max)
{
    SegmentBatch b;
    const int i0 = min[0], i1 = max[0], j0 = min[1], j1 = max[1], k0 = min[2], k1 = max[2];
    for (int i : {i0, i1}) {
        for (int j = j0; j <= j1; ++j)
            b.add(x[i], y[j], z[k0], x[i], y[j], z[k1]);
        for (int k = k0; k <= k1; ++k)
            b.add(x[i], y[j0], z[k], x[i], y[j1], z[k]);
    }
    for (int j : {j0, j1}) {
        for (int i = i0; i <= i1; ++i)
            b.add(x[i], y[j], z[k0], x[i], y[j], z[k1]);
        for (int k = k0; k <= k1; ++k)
            b.add(x[i0], y[j], z[k], x[i1], y[j], z[k]);
    }
    for (int k : {k0, k1}) {
        for (int i = i0; i <= i1; ++i)
            b.add(x[i], y[j0], z[k], x[i], y[j1], z[k]);
        for (int j = j0; j <= j1; ++j)
            b.add(x[i0], y[j], z[k], x[i1], y[j], z[k]);
    }
    b.flush();
    return 0;
}

// Like plot_mesh_rect3 this draws only the sides, but a grid line may bend at every node, so it is
// cut into one segment for each pair of neighbouring nodes. The min and max indices are inclusive,
// and dims gives the size of the full node arrays, not of the range.
int plot_mesh_curv3(const float *x, const float *y, const float *z, const int *min, const int *max,
                    const int *dims)
{
    int single = 0;
    for (int d = 0; d < 3; ++d)
        single += min[d] == max[d];
    // With two or more directions only one node thick there are no faces left, just a line or a
    // single node.
    if (single >= 2) {
        // A line of nodes: one polyline in pieces of 256 points, each
        // piece starting at the last point of the one before.
        int axis = min[0] != max[0] ? 0 : min[1] != max[1] ? 1 : 2;
        float px[MESH_POINT_BATCH], py[MESH_POINT_BATCH], pz[MESH_POINT_BATCH];
        int n = 0;
        int idx[3] = {min[0], min[1], min[2]};
        for (int t = min[axis]; t <= max[axis]; ++t) {
            idx[axis] = t;
            int node = node3(dims, idx[0], idx[1], idx[2]);
            px[n] = x[node], py[n] = y[node], pz[n] = z[node], ++n;
            if (n == MESH_POINT_BATCH) {
                PPolyline3(n, px, py, pz);
                // The last point is carried over so that the pieces join. For 300 nodes the first
                // piece has 256 points and the second 45, the carried one and the 44 that remain.
                px[0] = px[n - 1], py[0] = py[n - 1], pz[0] = pz[n - 1];
                n = 1;
            }
        }
        // One point left is only the carried one, already drawn with the last full piece.
        if (n > 1)
            PPolyline3(n, px, py, pz);
        return 0;
    }
    SegmentBatch b;
    auto seg = [&](int a, int c) { b.add(x[a], y[a], z[a], x[c], y[c], z[c]); };
    const int i0 = min[0], i1 = max[0], j0 = min[1], j1 = max[1], k0 = min[2], k1 = max[2];
    for (int i : {i0, i1}) {
        // The node loop stops one short because each segment reaches to k + 1; the loops over the
        // lines themselves include both ends.
        for (int j = j0; j <= j1; ++j)
            for (int k = k0; k < k1; ++k)
                seg(node3(dims, i, j, k), node3(dims, i, j, k + 1));
        for (int k = k0; k <= k1; ++k)
            for (int j = j0; j < j1; ++j)
                seg(node3(dims, i, j, k), node3(dims, i, j + 1, k));
    }
    for (int j : {j0, j1}) {
        for (int i = i0; i <= i1; ++i)
            for (int k = k0; k < k1; ++k)
                seg(node3(dims, i, j, k), node3(dims, i, j, k + 1));
        for (int k = k0; k <= k1; ++k)
            for (int i = i0; i < i1; ++i)
                seg(node3(dims, i, j, k), node3(dims, i + 1, j, k));
    }
    for (int k : {k0, k1}) {
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i < i1; ++i)
                seg(node3(dims, i, j, k), node3(dims, i + 1, j, k));
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j < j1; ++j)
                seg(node3(dims, i, j, k), node3(dims, i, j + 1, k));
    }
    b.flush();
    return 0;
}

// Shapes of two nodes are edges, joined into polylines where one starts at the node the last one
// ended on. Larger shapes become hollow loops. Polylines go out along the way and loops only when
// their batch fills or at the end, so the drawing order is not the nodelist order.
int plot_mesh_ucd3(const float *x, const float *y, const float *z, const int *shapecnt,
                   const int *shapesize, int nshapes, const int *nodelist)
{
    constexpr int CHAIN = MESH_POINT_BATCH - 1;
    LoopBatch loops(true);
    float cx[CHAIN], cy[CHAIN], cz[CHAIN];
    int n = 0, last = -1;
    // A chain of a single point, left over after a full piece was sent, is dropped without
    // drawing.
    auto send_chain = [&]() {
        if (n > 1)
            PPolyline3(n, cx, cy, cz);
        n = 0;
    };
    const int *nodes = nodelist;
    for (int s = 0; s < nshapes; ++s) {
        int size = shapesize[s];
        // The node pointer advances for shapes of any size, including those that draw nothing, so
        // it stays in step with the nodelist.
        for (int f = 0; f < shapecnt[s]; ++f, nodes += size) {
            if (size == 2) {
                // Edges (4,7), (7,9), (2,3) give the polyline 4, 7, 9 and then a new one 2, 3.
                // Only the direct order is joined: (4,7) followed by (9,7) starts a new chain.
                if (n == 0 || nodes[0] != last) {
                    send_chain();
                    cx[0] = x[nodes[0]], cy[0] = y[nodes[0]], cz[0] = z[nodes[0]];
                    n = 1;
                }
                cx[n] = x[nodes[1]], cy[n] = y[nodes[1]], cz[n] = z[nodes[1]], ++n;
                last = nodes[1];
                // A full chain is sent and its last point becomes the first of the next piece. The
                // node in last is unchanged, so the following edge can still join on.
                if (n == CHAIN) {
                    PPolyline3(n, cx, cy, cz);
                    cx[0] = cx[n - 1], cy[0] = cy[n - 1], cz[0] = cz[n - 1];
                    n = 1;
                }
            } else if (size > 2) {
                loops.add(x, y, z, nodes, size);
            }
        }
        // Chains do not run on from one shape entry into the next, even if the nodes would meet.
        send_chain();
        last = -1;
    }
    loops.flush();
    return 0;
}

// Draws the twelve edges of the box, four along each axis, each as a polyline of two points taken
// from the corner coordinates.
int outline_mesh_rect3(const float *x, const float *y, const float *z, const int *min,
                       const int *max)
{
    const int i[2] = {min[0], max[0]}, j[2] = {min[1], max[1]}, k[2] = {min[2], max[2]};
    for (int a : i)
        for (int b : j) {
            const float px[2] = {x[a], x[a]}, py[2] = {y[b], y[b]}, pz[2] = {z[k[0]], z[k[1]]};
            PPolyline3(2, px, py, pz);
        }
    for (int a : i)
        for (int c : k) {
            const float px[2] = {x[a], x[a]}, py[2] = {y[j[0]], y[j[1]]}, pz[2] = {z[c], z[c]};
            PPolyline3(2, px, py, pz);
        }
    for (int b : j)
        for (int c : k) {
            const float px[2] = {x[i[0]], x[i[1]]}, py[2] = {y[b], y[b]}, pz[2] = {z[c], z[c]};
            PPolyline3(2, px, py, pz);
        }
    return 0;
}

// Covers each side with one rectangle, as the sides of a rectilinear block are flat. The six loops
// take 30 points, which fit in one batch and go out together at the flush.
int fill_mesh_rect3(const float *x, const float *y, const float *z, const int *min, const int *max)
{
    LoopBatch b(false);
    const int i0 = min[0], i1 = max[0], j0 = min[1], j1 = max[1], k0 = min[2], k1 = max[2];
    for (int i : {i0, i1}) {
        // Corners run around the side, not across it; swapping two neighbours would give a
        // crossed, bow-tie shape.
        const float px[4] = {x[i], x[i], x[i], x[i]}, py[4] = {y[j0], y[j1], y[j1], y[j0]},
                    pz[4] = {z[k0], z[k0], z[k1], z[k1]};
        b.add_points(px, py, pz, 4);
    }
    for (int j : {j0, j1}) {
        const float px[4] = {x[i0], x[i1], x[i1], x[i0]}, py[4] = {y[j], y[j], y[j], y[j]},
                    pz[4] = {z[k0], z[k0], z[k1], z[k1]};
        b.add_points(px, py, pz, 4);
    }
    for (int k : {k0, k1}) {
        const float px[4] = {x[i0], x[i0], x[i1], x[i1]}, py[4] = {y[j0], y[j1], y[j1], y[j0]},
                    pz[4] = {z[k], z[k], z[k], z[k]};
        b.add_points(px, py, pz, 4);
    }
    b.flush();
    return 0;
}

// Fills the sides one cell face at a time, so that the fill follows the bends of the grid and
// matches the lines of plot_mesh_curv3.
int fill_mesh_curv3(const float *x, const float *y, const float *z, const int *min, const int *max,
                    const int *dims)
{
    // A block one node thick in some direction encloses no volume and gets no fill.
    for (int d = 0; d < 3; ++d)
        if (min[d] == max[d])
            return 0;
    LoopBatch b(false);
    auto quad = [&](int a, int c, int d, int e) {
        const int nodes[4] = {a, c, d, e};
        b.add(x, y, z, nodes, 4);
    };
    const int i0 = min[0], i1 = max[0], j0 = min[1], j1 = max[1], k0 = min[2], k1 = max[2];
    for (int i : {i0, i1})
        for (int j = j0; j < j1; ++j)
            for (int k = k0; k < k1; ++k)
                quad(node3(dims, i, j, k), node3(dims, i, j + 1, k), node3(dims, i, j + 1, k + 1),
                     node3(dims, i, j, k + 1));
    for (int j : {j0, j1})
        for (int i = i0; i < i1; ++i)
            for (int k = k0; k < k1; ++k)
                quad(node3(dims, i, j, k), node3(dims, i + 1, j, k), node3(dims, i + 1, j, k + 1),
                     node3(dims, i, j, k + 1));
    for (int k : {k0, k1})
        for (int i = i0; i < i1; ++i)
            for (int j = j0; j < j1; ++j)
                quad(node3(dims, i, j, k), node3(dims, i, j + 1, k), node3(dims, i + 1, j + 1, k),
                     node3(dims, i + 1, j, k));
    b.flush();
    return 0;
}

// Shapes of one or two nodes have no area and are not filled, but their nodes must still be
// stepped over to reach the next shape.
int fill_mesh_ucd3(const float *x, const float *y, const float *z, const int *shapecnt,
                   const int *shapesize, int nshapes, const int *nodelist)
{
    LoopBatch b(false);
    const int *nodes = nodelist;
    for (int s = 0; s < nshapes; ++s)
        for (int f = 0; f < shapecnt[s]; ++f, nodes += shapesize[s])
            if (shapesize[s] > 2)
                b.add(x, y, z, nodes, shapesize[s]);
    b.flush();
    return 0;
}

// Builds the block's surface as a PolyMesh in which neighbouring faces refer to the same vertices,
// including along the edges where two sides meet, then passes it on with cos_limit. Vertices must
// all be added before the faces, which look up their numbers.
int feature_mesh_curv3(const float *x, const float *y, const float *z, const int *min, const int *max,
                       const int *dims, float cos_limit)
{
    const int i0 = min[0], i1 = max[0], j0 = min[1], j1 = max[1], k0 = min[2], k1 = max[2];
    const int ni = i1 - i0, nj = j1 - j0, nk = k1 - k0;
    // Here ni, nj and nk count cells, not nodes. A block of 2 x 2 x 2 cells has 24 faces and 2 *
    // (3 * 4 + 1 * 1) = 26 vertices, which is its 27 nodes less the one in the middle.
    int faces = 2 * (ni * nj + nj * nk + nk * ni);
    int verts = 2 * ((ni + 1) * (nj + nk) + (nk - 1) * (nj - 1));
    // A flat or empty range can bring the counts to 0 or below, so at least 1 is passed.
    PolyMesh *mesh = PolyMesh_New(faces > 0 ? faces : 1, verts > 0 ? verts : 1);
    // Surface nodes numbered in the order they become vertices: the k
    // sides whole, the j sides without their k edges, the i sides inside.
    std::vector<int> vertex(static_cast<size_t>(dims[0]) * dims[1] * dims[2], -1);
    auto add = [&](int i, int j, int k) {
        int n = node3(dims, i, j, k);
        // When min equals max in a direction both sides are the same nodes, and this test keeps
        // them from being added twice.
        if (vertex[n] >= 0)
            return;
        const float p[3] = {x[n], y[n], z[n]};
        vertex[n] = PolyMesh_AddVertex(mesh, p);
    };
    for (int k : {k0, k1})
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                add(i, j, k);
    // The k loop leaves out k0 and k1, whose nodes were added with the k sides.
    for (int j : {j0, j1})
        for (int k = k0 + 1; k < k1; ++k)
            for (int i = i0; i <= i1; ++i)
                add(i, j, k);
    // Both j and k leave out their ends here, so only nodes inside the i sides remain.
    for (int i : {i0, i1})
        for (int j = j0 + 1; j < j1; ++j)
            for (int k = k0 + 1; k < k1; ++k)
                add(i, j, k);
    // Takes node numbers and translates them; each corner must lie on the surface, or its entry
    // would still be -1.
    auto face = [&](int a, int b, int c, int d) {
        const int v[4] = {vertex[a], vertex[b], vertex[c], vertex[d]};
        PolyMesh_AddFace(mesh, 4, v);
    };
    for (int k : {k0, k1})
        for (int j = j0; j < j1; ++j)
            for (int i = i0; i < i1; ++i)
                face(node3(dims, i, j, k), node3(dims, i, j + 1, k), node3(dims, i + 1, j + 1, k),
                     node3(dims, i + 1, j, k));
    for (int j : {j0, j1})
        for (int k = k0; k < k1; ++k)
            for (int i = i0; i < i1; ++i)
                face(node3(dims, i, j, k), node3(dims, i, j, k + 1), node3(dims, i + 1, j, k + 1),
                     node3(dims, i + 1, j, k));
    for (int i : {i0, i1})
        for (int j = j0; j < j1; ++j)
            for (int k = k0; k < k1; ++k)
                face(node3(dims, i, j, k), node3(dims, i, j, k + 1), node3(dims, i, j + 1, k + 1),
                     node3(dims, i, j + 1, k));
    draw_feature_edges(mesh, cos_limit);
    PolyMesh_Free(mesh);
    return 0;
}

// Builds the mesh from the nodelist directly, without the renumbering that feature_mesh_curv3
// needs.
int feature_mesh_ucd3(const float *x, const float *y, const float *z, int nnodes, const int *shapecnt,
                      const int *shapesize, int nshapes, const int *nodelist, float cos_limit)
{
    int shapes = 0;
    for (int s = 0; s < nshapes; ++s)
        shapes += shapecnt[s];
    PolyMesh *mesh = PolyMesh_New(shapes > 0 ? shapes : 1, nnodes > 0 ? nnodes : 1);
    // All nodes are added in node order, used by a shape or not, because the faces below pass
    // nodelist entries on as vertex numbers.
    for (int n = 0; n < nnodes; ++n) {
        const float p[3] = {x[n], y[n], z[n]};
        PolyMesh_AddVertex(mesh, p);
    }
    const int *nodes = nodelist;
    for (int s = 0; s < nshapes; ++s)
        for (int f = 0; f < shapecnt[s]; ++f, nodes += shapesize[s])
            PolyMesh_AddFace(mesh, shapesize[s], nodes);
    draw_feature_edges(mesh, cos_limit);
    PolyMesh_Free(mesh);
    return 0;
}

// Each marker is a filled square centred on its point. At the default size of 1 it is 0.06 wide in
// the units of the coordinates.
void draw_markers2(int count, const float *x, const float *y)
{
    float h = MARKER_HALF_WIDTH * point_size;
    for (int p = 0; p < count; ++p) {
        const float px[4] = {x[p] - h, x[p] - h, x[p] + h, x[p] + h};
        const float py[4] = {y[p] + h, y[p] - h, y[p] - h, y[p] + h};
        PFillArea(4, px, py);
    }
}

// Each marker is three filled squares through the point, one parallel to each coordinate plane, so
// that it does not vanish when seen edge-on to one of them.
void draw_markers3(int count, const float *x, const float *y, const float *z)
{
    float h = MARKER_HALF_WIDTH * point_size;
    for (int p = 0; p < count; ++p) {
        // Offsets of the four corners in order around the square; the same two arrays serve all
        // three planes.
        const float a[4] = {-h, -h, h, h}, c[4] = {h, -h, -h, h};
        float px[4], py[4], pz[4];
        for (int k = 0; k < 4; ++k)
            px[k] = x[p] + a[k], py[k] = y[p] + c[k], pz[k] = z[p];
        PFillArea3(4, px, py, pz);
        for (int k = 0; k < 4; ++k)
            px[k] = x[p] + a[k], py[k] = y[p], pz[k] = z[p] + c[k];
        PFillArea3(4, px, py, pz);
        for (int k = 0; k < 4; ++k)
            px[k] = x[p], py[k] = y[p] + a[k], pz[k] = z[p] + c[k];
        PFillArea3(4, px, py, pz);
    }
}

namespace {
// Markers one colour at a time: the interior colour is set again only
// where a point's colour differs from the one before.
template <typename Draw> void markers_by_color(const int *colors, int count, Draw draw)
{
    // Reads the first colour before the loop, so count must be at least 1; both callers reject
    // smaller counts beforehand.
    int current = colors[0];
    PSetInteriorColorIndex(current);
    for (int p = 0; p < count; ++p) {
        if (colors[p] != current) {
            current = colors[p];
            PSetInteriorColorIndex(current);
        }
        draw(p);
    }
}
}  // namespace

// Draws with one colour for all points or, when colors is given, with one for each point, in which
// case color is ignored. Missing coordinates or no points give an error message and -1, before the
// marker size or the colour is touched.
int plot_mesh_point2(const float *x, const float *y, const int *colors, int count, float size,
                     int color)
{
    if (!x || !y || count < 1) {
        ErrorMsg("(plot_mesh_point2) Bad point mesh data.");
        return -1;
    }
    // A size of 0 keeps the size of an earlier call.
    set_point_size(size);
    if (!colors) {
        // A negative colour stands for none chosen and becomes index 1.
        PSetInteriorColorIndex(color < 0 ? 1 : color);
        draw_markers2(count, x, y);
    } else {
        // Markers are drawn one by one here, as the colour may have to change between any two
        // points.
        markers_by_color(colors, count, [&](int p) { draw_markers2(1, x + p, y + p); });
    }
    return 0;
}

// The 3-D counterpart of plot_mesh_point2, with the same rules for size and colour; z is required
// as well.
int plot_mesh_point3(const float *x, const float *y, const float *z, const int *colors, int count,
                     float size, int color)
{
    if (!x || !y || !z || count <= 0) {
        ErrorMsg("(plot_mesh_point3) Bad point mesh data.");
        return -1;
    }
    set_point_size(size);
    if (!colors) {
        PSetInteriorColorIndex(color < 0 ? 1 : color);
        draw_markers3(count, x, y, z);
    } else {
        markers_by_color(colors, count, [&](int p) { draw_markers3(1, x + p, y + p, z + p); });
    }
    return 0;
}
