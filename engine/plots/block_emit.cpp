// The primitive emitters of the block plots: bounding boxes, filled and
// wireframe drawings and points of rectilinear, curvilinear and
// unstructured blocks.  Element sizes stay bounded: polylines of at most
// 255 or 256 points, fill-area sets of at most 252 (curvilinear) or 255
// (unstructured) vertices.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/data/zone_walk.h"
#include "engine/plots/face_sets.h"
#include "engine/plots/kernels.h"
#include "engine/shell/messages.h"
#include "ruv/ruv.h"

namespace {

// Turns blocks of rectilinear, curvilinear or unstructured zones into drawing primitives, or into
// bounds, one function per kind of block, style and dimension. Structured blocks are read between
// min_index and max_index: rectilinear ones from per-axis coordinate arrays at the two end
// indices, curvilinear ones from node arrays addressed by curv_node. Unstructured blocks go
// through for_ucd_zones, and the fills check their node lists before drawing. Long curves pass
// through Pieces and 3-D faces through FaceSets; both hold data back, so a final send() is needed.
// Functions that can fail return -1, the others return 0.
constexpr int CURV_LINE_POINTS = 256;  // points per polyline piece
constexpr int UCD_LINE_POINTS = 255;
constexpr int CURV_SET_VERTICES = 252;  // 63 quadrilaterals
constexpr int UCD_SET_VERTICES = 255;
// In the units of the coordinates: a point size of 2 gives a half width of 0.06 and so a square
// 0.12 wide.
constexpr float POINT_HALF = 0.03f;     // half width of a point square per point size

// A polyline sent in pieces of at most `limit` points, each piece starting
// with the last point of the one before.
struct Pieces {
    int limit;
    bool three;
    std::vector<float> x, y, z;
    Pieces(int limit_, bool three_) : limit(limit_), three(three_) {}
    // Keeping the last point as the start of the next piece leaves no gap in the line. With a
    // limit of 256, a line of 300 points goes out as 256 points and then 45, the 256th being in
    // both.
    void add(float a, float b, float c)
    {
        x.push_back(a);
        y.push_back(b);
        z.push_back(c);
        if (static_cast<int>(x.size()) == limit) {
            send();
            x.assign(1, a);
            y.assign(1, b);
            z.assign(1, c);
        }
    }
    // Sends what has gathered and empties the buffers, so the next add() starts an unconnected
    // line. A single point is dropped: it is either a one-point line or the carried-over point of
    // a line that ended exactly at the limit. Nothing calls this on destruction, so the user must.
    void send()
    {
        if (x.size() >= 2) {
            if (three)
                PPolyline3(static_cast<int>(x.size()), x.data(), y.data(), z.data());
            else
                PPolyline(static_cast<int>(x.size()), x.data(), y.data());
        }
        x.clear();
        y.clear();
        z.clear();
    }
};

// Widens the bounds to take in a point; they must already hold a starting value. A NaN coordinate
// leaves a bound as it was, since std::min and std::max keep their first argument when the
// comparison is false.
void extend(float *mn, float *mx, float a, float b, float c)
{
    const float p[3] = {a, b, c};
    for (int k = 0; k < 3; k++) {
        mn[k] = std::min(mn[k], p[k]);
        mx[k] = std::max(mx[k], p[k]);
    }
}

// The index runs fastest along i, with nx nodes to a row and nxy to a k layer. The products are
// formed as long, so they are not limited to the range of int where long is wider.
long curv_node(const QuadBlock *b, int i, int j, int k)
{
    return i + static_cast<long>(b->nx) * j + static_cast<long>(b->nxy) * k;
}

// A block without a z array lies in the plane z = 0.
float zc(const QuadBlock *b, long n) { return b->z ? b->z[n] : 0; }

// Calls fn(node) for the nodes of the sides of a curvilinear block (each
// side once; an axis of a single index has one side).
template <class Fn>
void for_side_nodes(const QuadBlock *b, int dims, Fn fn)
{
    // Index limits are inclusive. In two dimensions k stays 0 whatever min_index[2] holds.
    const int *lo = b->min_index, *hi = b->max_index;
    const int k0 = dims == 3 ? lo[2] : 0, k1 = dims == 3 ? hi[2] : 0;
    for (int k = k0; k <= k1; k++)
        for (int j = lo[1]; j <= hi[1]; j++)
            for (int i = lo[0]; i <= hi[0];) {
                fn(curv_node(b, i, j, k));
                // In two dimensions k has no sides, so j alone decides. With i from 0 to 5 an
                // inner row gives nodes 0 and 5, while a row on a j or k side gives all six.
                const bool inner_jk = j != lo[1] && j != hi[1] && (dims == 2 || (k != k0 && k != k1));
                // Inside the block on j and k, only the two i sides count.
                i = inner_jk && i == lo[0] && hi[0] > lo[0] ? hi[0] : i + 1;
            }
}

// Zones of a ucd block, each as fn(nodes, count); polyhedral groups are
// stepped over.
template <class Fn>
void for_ucd_zones(const UcdBlock *b, Fn fn)
{
    ZoneWalk walk(b->nodelist, -1, b->nshapes, b->shapecnt, b->shapesize, b->shapetype);
    for (ZoneGroup g; walk.next(&g);) {
        // A negative lo switches the range off. Otherwise lo and hi are inclusive and compared
        // with the group's first zone, so a group is taken or skipped whole.
        const bool counted = b->lo < 0 || (g.first_zone >= b->lo && g.first_zone <= b->hi);
        for (int z = 0; counted && !g.polyhedral && z < g.count; z++)
            fn(g.zone_nodes(b->nodelist, z), g.size);
    }
}

// Lets the fill functions index the coordinate arrays straight from the node list. It covers the
// zones for_ucd_zones would visit, so nodes outside the lo to hi range are not looked at. The
// first problem found is reported under the caller's name.
bool ucd_nodes_ok(const UcdBlock *b, const char *who)
{
    // Negative counts and sizes are turned away first, because the walks below step through the
    // node list by them.
    for (int g = 0; g < b->nshapes; g++)
        if (b->shapecnt[g] < 0 || b->shapesize[g] < 0) {
            ErrorMsgf("%s: bad shape count %d or size %d", who, b->shapecnt[g], b->shapesize[g]);
            return false;
        }
    ZoneWalk walk(b->nodelist, -1, b->nshapes, b->shapecnt, b->shapesize, b->shapetype);
    // The walk is run to its end for its effect on bad(), which is asked only afterwards.
    for (ZoneGroup g; walk.next(&g);) {}
    if (walk.bad()) {
        ErrorMsgf("%s: the polyhedra of a shape group run past its node list", who);
        return false;
    }
    bool ok = true;
    int bad = 0;
    for_ucd_zones(b, [&](const int *nd, int n) {
        // The callback cannot stop the walk, so once ok is false the remaining zones fall through
        // and bad keeps the first offending node.
        for (int k = 0; k < n && ok; k++)
            if (nd[k] < 0 || nd[k] >= b->nnodes) {
                ok = false;
                bad = nd[k];
            }
    });
    if (!ok) ErrorMsgf("%s: node %d out of range", who, bad);
    return ok;
}

// Unlike the fills, this passes over nodes that are out of range and takes the bounds of the rest.
void ucd_bbox(const UcdBlock *b, float *mn, float *mx)
{
    bool first = true;
    for_ucd_zones(b, [&](const int *nd, int n) {
        for (int k = 0; k < n; k++) {
            const int p = nd[k];
            if (p < 0 || p >= b->nnodes) continue;
            const float z = b->z ? b->z[p] : 0;
            // The first usable node seeds the bounds, so they never take in an origin that is not
            // part of the block.
            if (first) {
                mn[0] = mx[0] = b->x[p];
                mn[1] = mx[1] = b->y[p];
                mn[2] = mx[2] = z;
                first = false;
            }
            extend(mn, mx, b->x[p], b->y[p], z);
        }
    });
    // With no usable node the box is a point at the origin rather than unset memory.
    if (first) mn[0] = mn[1] = mn[2] = mx[0] = mx[1] = mx[2] = 0;
}

}  // namespace

// Reads the coordinates at the end indices without searching between them, so mn is the lower
// corner only where the coordinates ascend with the index.
int block_bbox_rect2(const QuadBlock *b, float mn[3], float mx[3])
{
    mn[0] = b->x[b->min_index[0]];
    mn[1] = b->y[b->min_index[1]];
    mx[0] = b->x[b->max_index[0]];
    mx[1] = b->y[b->max_index[1]];
    mn[2] = mx[2] = 0;
    return 0;
}

int block_bbox_rect3(const QuadBlock *b, float mn[3], float mx[3])
{
    // Has to come first, as it sets both z bounds to 0.
    block_bbox_rect2(b, mn, mx);
    mn[2] = b->z[b->min_index[2]];
    mx[2] = b->z[b->max_index[2]];
    return 0;
}

// Only the nodes on the block's sides are examined, starting from its lowest corner; inner nodes
// do not widen the box.
static void curv_bbox(const QuadBlock *b, int dims, float *mn, float *mx)
{
    const long n0 = curv_node(b, b->min_index[0], b->min_index[1], dims == 3 ? b->min_index[2] : 0);
    mn[0] = mx[0] = b->x[n0];
    mn[1] = mx[1] = b->y[n0];
    mn[2] = mx[2] = dims == 3 ? zc(b, n0) : 0;
    for_side_nodes(b, dims, [&](long n) { extend(mn, mx, b->x[n], b->y[n], dims == 3 ? zc(b, n) : 0); });
}

int block_bbox_curv2(const QuadBlock *b, float mn[3], float mx[3])
{
    curv_bbox(b, 2, mn, mx);
    return 0;
}

int block_bbox_curv3(const QuadBlock *b, float mn[3], float mx[3])
{
    curv_bbox(b, 3, mn, mx);
    return 0;
}

int block_bbox_ucd2(const UcdBlock *b, float mn[3], float mx[3])
{
    ucd_bbox(b, mn, mx);
    return 0;
}

int block_bbox_ucd3(const UcdBlock *faces, float mn[3], float mx[3])
{
    ucd_bbox(faces, mn, mx);
    return 0;
}

int block_fill_rect2(const QuadBlock *b)
{
    const float x0 = b->x[b->min_index[0]], x1 = b->x[b->max_index[0]];
    const float y0 = b->y[b->min_index[1]], y1 = b->y[b->max_index[1]];
    const float x[4] = {x0, x0, x1, x1}, y[4] = {y0, y1, y1, y0};
    PFillArea(4, x, y);
    return 0;
}

// Each zone is a quadrilateral of its own, its corners taken in order around it. The loops stop
// one short of max_index because a zone also uses the nodes at i + 1 and j + 1: indices 2 to 5
// give three zones, and an axis of a single index gives none.
int block_fill_curv2(const QuadBlock *b)
{
    for (int j = b->min_index[1]; j < b->max_index[1]; j++)
        for (int i = b->min_index[0]; i < b->max_index[0]; i++) {
            const long n[4] = {curv_node(b, i, j, 0), curv_node(b, i, j + 1, 0),
                               curv_node(b, i + 1, j + 1, 0), curv_node(b, i + 1, j, 0)};
            float x[4], y[4];
            for (int k = 0; k < 4; k++) {
                x[k] = b->x[n[k]];
                y[k] = b->y[n[k]];
            }
            PFillArea(4, x, y);
        }
    return 0;
}

int block_fill_ucd2(const UcdBlock *b)
{
    if (!ucd_nodes_ok(b, "block_fill_ucd2")) return -1;
    std::vector<float> x, y;
    for_ucd_zones(b, [&](const int *nd, int n) {
        // Points and line segments have no area to fill.
        if (n < 3) return;
        x.resize(n);
        y.resize(n);
        for (int k = 0; k < n; k++) {
            x[k] = b->x[nd[k]];
            y[k] = b->y[nd[k]];
        }
        PFillArea(n, x.data(), y.data());
    });
    return 0;
}

int block_wire_rect2(const QuadBlock *b)
{
    const float x0 = b->x[b->min_index[0]], x1 = b->x[b->max_index[0]];
    const float y0 = b->y[b->min_index[1]], y1 = b->y[b->max_index[1]];
    // The first corner is repeated because a polyline does not close itself.
    const float x[5] = {x0, x0, x1, x1, x0}, y[5] = {y0, y1, y1, y0, y0};
    PPolyline(5, x, y);
    return 0;
}

// A grid line of a curvilinear block from node index a to b (inclusive)
// along axis (0 i, 1 j, 2 k), the other indices fixed, in pieces.
static void curv_line(const QuadBlock *b, int axis, int i, int j, int k, int a, int e, bool three)
{
    Pieces p(CURV_LINE_POINTS, three);
    for (int t = a; t <= e; t++) {
        // The running index replaces the one passed for the chosen axis, so callers may give any
        // value there.
        const long n = curv_node(b, axis == 0 ? t : i, axis == 1 ? t : j, axis == 2 ? t : k);
        p.add(b->x[n], b->y[n], three ? zc(b, n) : 0);
    }
    p.send();
}

// Draws the four sides as separate lines. On an axis of a single index the lines along it have one
// point and are dropped, and the other two coincide.
int block_wire_curv2(const QuadBlock *b)
{
    const int *lo = b->min_index, *hi = b->max_index;
    curv_line(b, 0, 0, lo[1], 0, lo[0], hi[0], false);
    curv_line(b, 0, 0, hi[1], 0, lo[0], hi[0], false);
    curv_line(b, 1, lo[0], 0, 0, lo[1], hi[1], false);
    curv_line(b, 1, hi[0], 0, 0, lo[1], hi[1], false);
    return 0;
}

int block_wire_ucd2(const UcdBlock *b)
{
    EdgeTable t;
    if (calc_edges(b->nnodes, b->nshapes, b->shapesize, b->shapecnt, b->nodelist, b->lo, b->hi,
                   &t, b->shapetype) != 0)
        return -1;
    // Edges are stored under one of their end nodes, with the other end in upper. Node a owns
    // count[a] consecutive slots from first[a]: a first of 10 and a count of 3 mean slots 10, 11
    // and 12.
    for (int a = 0; a < t.nnodes; a++)
        for (int s = 0; s < t.count[a]; s++) {
            const int i = t.first[a] + s;
            if (t.mult[i] != 1) continue;
            const float x[2] = {b->x[a], b->x[t.upper[i]]}, y[2] = {b->y[a], b->y[t.upper[i]]};
            PPolyline(2, x, y);
        }
    free_edge_table(&t);
    return 0;
}

int block_points2(const float *x, const float *y, int n, float point_size)
{
    const float h = POINT_HALF * point_size;
    for (int p = 0; p < n; p++) {
        const float sx[4] = {x[p] + h, x[p] + h, x[p] - h, x[p] - h};
        const float sy[4] = {y[p] + h, y[p] - h, y[p] - h, y[p] + h};
        PFillArea(4, sx, sy);
    }
    return 0;
}

// Draws three squares through each point, one per coordinate plane. A lone square would vanish
// when seen edge-on; with three at right angles, at least one faces the viewer.
int block_points3(const float *x, const float *y, const float *z, int n, float point_size)
{
    const float h = POINT_HALF * point_size;
    // Offsets of the four corners in order around the square, used for whichever two axes span the
    // plane.
    const float u[4] = {h, h, -h, -h}, v[4] = {h, -h, -h, h};
    for (int p = 0; p < n; p++) {
        float sx[4], sy[4], sz[4];
        for (int k = 0; k < 4; k++) {  // xy plane
            sx[k] = x[p] + u[k];
            sy[k] = y[p] + v[k];
            sz[k] = z[p];
        }
        PFillArea3(4, sx, sy, sz);
        for (int k = 0; k < 4; k++) {  // xz plane
            sx[k] = x[p] + u[k];
            sy[k] = y[p];
            sz[k] = z[p] + v[k];
        }
        PFillArea3(4, sx, sy, sz);
        for (int k = 0; k < 4; k++) {  // yz plane
            sx[k] = x[p];
            sy[k] = y[p] + u[k];
            sz[k] = z[p] + v[k];
        }
        PFillArea3(4, sx, sy, sz);
    }
    return 0;
}

int block_fill_rect3(const QuadBlock *b)
{
    const float x[2] = {b->x[b->min_index[0]], b->x[b->max_index[0]]};
    const float y[2] = {b->y[b->min_index[1]], b->y[b->max_index[1]]};
    const float z[2] = {b->z[b->min_index[2]], b->z[b->max_index[2]]};
    std::vector<float> facets, vertices;
    std::vector<int> ends;
    // Per axis, the lower face with normal +axis and the upper face with
    // -axis, its vertices in reverse order.
    for (int axis = 0; axis < 3; axis++)
        for (int side = 0; side < 2; side++) {
            float q[4][3];
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            // For the x axis these corners run through (y, z) as (0,0), (1,0), (1,1), (0,1), which
            // is counter-clockwise about +x and so agrees with the lower face's normal. Taking u
            // and w cyclically makes the same hold for y and z.
            const int cu[4] = {0, 1, 1, 0}, cw[4] = {0, 0, 1, 1};
            for (int k = 0; k < 4; k++) {
                const int kk = side ? 3 - k : k;
                int idx[3];
                idx[axis] = side;
                idx[u] = cu[kk];
                idx[w] = cw[kk];
                q[k][0] = x[idx[0]];
                q[k][1] = y[idx[1]];
                q[k][2] = z[idx[2]];
            }
            for (int k = 0; k < 4; k++) vertices.insert(vertices.end(), q[k], q[k] + 3);
            float nrm[3] = {0, 0, 0};
            nrm[axis] = side ? -1.0f : 1.0f;
            facets.insert(facets.end(), nrm, nrm + 3);
            // Each entry is the index of a face's last vertex, not a count: 3, 7, 11 and so on up
            // to 23.
            ends.push_back(static_cast<int>(vertices.size() / 3) - 1);
        }
    PFillAreaSetWData3(RUV_DATA_NORMAL, RUV_DATA_NONE, 0, facets.data(), 6, ends.data(),
                       vertices.data());
    return 0;
}

// Number of axes on which the block has a single index.
static int flat_axes(const QuadBlock *b)
{
    int n = 0;
    for (int a = 0; a < 3; a++) n += b->min_index[a] == b->max_index[a];
    return n;
}

int block_fill_curv3(const QuadBlock *b)
{
    const int *lo = b->min_index, *hi = b->max_index;
    if (flat_axes(b) >= 2) {
        // A line: the nodes along its one long axis (or a single node).
        int axis = 0;
        // If all three axes are flat, axis stays 0 and the line has one point, which Pieces does
        // not send.
        for (int a = 0; a < 3; a++)
            if (lo[a] != hi[a]) axis = a;
        curv_line(b, axis, lo[0], lo[1], lo[2], lo[axis], hi[axis], true);
        return 0;
    }
    FaceSets sets(CURV_SET_VERTICES);
    for (int axis = 0; axis < 3; axis++) {
        const int u = axis == 0 ? 1 : 0, w = axis == 2 ? 1 : 2;
        for (int side = 0; side < 2; side++) {
            // The two sides of a flat axis are the same sheet, which would otherwise be drawn
            // twice.
            if (side == 1 && lo[axis] == hi[axis]) break;  // one side only
            const int fixed = side ? hi[axis] : lo[axis];
            // A flat axis leaves this loop or the inner one empty for the faces of the other axes.
            // A block of indices 0 to 4, 0 to 5 and 3 to 3 therefore gives just its 20
            // quadrilaterals at k = 3.
            for (int b1 = lo[w]; b1 < hi[w]; b1++)
                for (int a1 = lo[u]; a1 < hi[u]; a1++) {
                    float px[4], py[4], pz[4];
                    const int du[4] = {0, 1, 1, 0}, dw[4] = {0, 0, 1, 1};
                    for (int k = 0; k < 4; k++) {
                        int idx[3];
                        idx[axis] = fixed;
                        idx[u] = a1 + du[k];
                        idx[w] = b1 + dw[k];
                        const long n = curv_node(b, idx[0], idx[1], idx[2]);
                        px[k] = b->x[n];
                        py[k] = b->y[n];
                        pz[k] = zc(b, n);
                    }
                    sets.add(4, px, py, pz);
                    sets.make_room(4);
                }
        }
    }
    sets.send();
    return 0;
}

// Draws zones of two nodes as lines and the others as faces gathered into sets. The z array is
// read directly here, so it must be present.
int block_fill_ucd3(const UcdBlock *faces)
{
    if (!ucd_nodes_ok(faces, "block_fill_ucd3")) return -1;
    // The size of the next face is not known while one is being added, so room is made for the
    // largest that can come. Two-node shapes are left out because they never enter a set.
    int largest = 0;
    for (int g = 0; g < faces->nshapes; g++)
        if (faces->shapesize[g] != 2) largest = std::max(largest, faces->shapesize[g]);
    FaceSets sets(UCD_SET_VERTICES);
    Pieces line(UCD_LINE_POINTS, true);
    // No node has this index once the list is checked, so the first segment begins a new line.
    int last_end = -1;
    std::vector<float> px, py, pz;
    for_ucd_zones(faces, [&](const int *nd, int n) {
        if (n == 2) {
            // Line segments chain while each begins where the last ended.
            if (nd[0] != last_end) {
                line.send();
                line.add(faces->x[nd[0]], faces->y[nd[0]], faces->z[nd[0]]);
            }
            line.add(faces->x[nd[1]], faces->y[nd[1]], faces->z[nd[1]]);
            last_end = nd[1];
            return;
        }
        px.resize(n);
        py.resize(n);
        pz.resize(n);
        for (int k = 0; k < n; k++) {
            px[k] = faces->x[nd[k]];
            py[k] = faces->y[nd[k]];
            pz[k] = faces->z[nd[k]];
        }
        sets.add(n, px.data(), py.data(), pz.data());
        sets.make_room(largest);
    });
    line.send();
    sets.send();
    return 0;
}

int block_wire_rect3(const QuadBlock *b)
{
    const float x[2] = {b->x[b->min_index[0]], b->x[b->max_index[0]]};
    const float y[2] = {b->y[b->min_index[1]], b->y[b->max_index[1]]};
    const float z[2] = {b->z[b->min_index[2]], b->z[b->max_index[2]]};
    std::vector<float> px, py, pz;
    for (int axis = 0; axis < 3; axis++)
        for (int c = 0; c < 4; c++)
            for (int end = 0; end < 2; end++) {
                int idx[3];
                idx[axis] = end;
                // The two bits of c pick one of the four edges along the axis. For x, c = 2 means
                // lower y and upper z.
                idx[(axis + 1) % 3] = c & 1;
                idx[(axis + 2) % 3] = c >> 1;
                px.push_back(x[idx[0]]);
                py.push_back(y[idx[1]]);
                pz.push_back(z[idx[2]]);
            }
    // The count is of segments, so 12 goes with 24 points, taken in pairs.
    PDisjointPolyline3(12, px.data(), py.data(), pz.data());
    return 0;
}

// Follows the block's twelve edges node by node, since they may be curved. Those along an axis of
// a single index have one point and draw nothing.
int block_wire_curv3(const QuadBlock *b)
{
    const int *lo = b->min_index, *hi = b->max_index;
    for (int axis = 0; axis < 3; axis++) {
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        for (int c = 0; c < 4; c++) {
            int idx[3] = {0, 0, 0};
            idx[u] = c & 1 ? hi[u] : lo[u];
            idx[w] = c >> 1 ? hi[w] : lo[w];
            curv_line(b, axis, idx[0], idx[1], idx[2], lo[axis], hi[axis], true);
        }
    }
    return 0;
}

// Draws the edges where the surface bends sharply or which have just one usable face, leaving out
// those between nearly flat neighbours. The first pass over the faces compares normals at each
// edge and marks the edges to hide; the second draws the unmarked ones.
int block_wire_ucd3(const UcdBlock *faces)
{
    UcdBlock all = *faces;
    // The copy shares the arrays and only lifts the zone range, so that the walk below visits the
    // same zones the edge table is built from.
    all.lo = -1;
    EdgeTable t;
    if (calc_edges(all.nnodes, all.nshapes, all.shapesize, all.shapecnt, all.nodelist, -1, 0,
                   &t, all.shapetype) != 0)
        return -1;
    // The slots of the last node end the table, so its first plus its count is the total.
    const long nslots = t.nnodes ? t.first[t.nnodes - 1] + t.count[t.nnodes - 1] : 0;
    constexpr int MAX_NORMALS = 6;
    std::vector<float> normals(nslots * MAX_NORMALS * 3);
    std::vector<int> held(nslots, 0);
    std::vector<char> marked(nslots, 0);
    // Finds the slot of an edge given its nodes in either order, as edges are stored under the
    // lower one; -1 if the table has no such edge.
    auto slot = [&](int a, int b) {
        const int lo = std::min(a, b), hi = std::max(a, b);
        for (int s = 0; s < t.count[lo]; s++)
            if (t.upper[t.first[lo] + s] == hi) return static_cast<long>(t.first[lo] + s);
        return -1L;
    };
    for_ucd_zones(&all, [&](const int *nd, int n) {
        if (n < 3) return;
        const float *x = all.x, *y = all.y, *z = all.z;
        const float u[3] = {x[nd[1]] - x[nd[0]], y[nd[1]] - y[nd[0]], z[nd[1]] - z[nd[0]]};
        const float w[3] = {x[nd[2]] - x[nd[0]], y[nd[2]] - y[nd[0]], z[nd[2]] - z[nd[0]]};
        // The cross product of two sides from the first node; only the first three nodes decide
        // the face's normal.
        float q[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        // A face whose first three nodes lie on a line has no direction to compare, so it has no
        // say in hiding its edges.
        if (len == 0 || !std::isfinite(len)) return;
        for (float &c : q) c /= len;
        for (int k = 0; k < n; k++) {
            const long s = slot(nd[k], nd[(k + 1) % n]);
            if (s < 0) continue;
            float *held_n = normals.data() + s * MAX_NORMALS * 3;
            if (!marked[s])
                for (int h = 0; h < held[s]; h++) {
                    const float d = q[0] * held_n[3 * h] + q[1] * held_n[3 * h + 1] + q[2] * held_n[3 * h + 2];
                    // For unit normals d is the cosine of the angle between them, so faces whose
                    // planes differ by less than 60 degrees hide their edge. Both signs count
                    // because neighbours may list their nodes in opposite directions. Coplanar
                    // faces give 1 or -1 and hide the edge; the faces of a cube give 0 and keep
                    // it.
                    if (d < -0.5f || d > 0.5f) marked[s] = 1;
                }
            // A normal is stored after the comparison, so that a face is not matched with itself.
            // When all places are taken, further faces are still compared with the normals held
            // but not added.
            if (held[s] < MAX_NORMALS) {
                std::copy(q, q + 3, held_n + 3 * held[s]);
                held[s]++;
            }
        }
    });
    for (int a = 0; a < t.nnodes; a++)
        for (int s = 0; s < t.count[a]; s++) {
            const long i = t.first[a] + s;
            if (marked[i]) continue;
            const int b = t.upper[i];
            const float x[2] = {all.x[a], all.x[b]}, y[2] = {all.y[a], all.y[b]},
                        z[2] = {all.z[a], all.z[b]};
            PPolyline3(2, x, y, z);
        }
    free_edge_table(&t);
    return 0;
}
