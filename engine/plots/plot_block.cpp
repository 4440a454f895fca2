// The block plot: every block of the data in its own colour, filled or as
// its outline.
#include <cmath>
#include <vector>

#include "engine/data/zone_walk.h"
#include "engine/plots/kernels.h"
#include "engine/plots/surf_draw.h"
#include "engine/shell/messages.h"
#include "engine/windows/lights.h"
#include "engine/windows/color.h"
#include "ruv/ruv.h"
#include "engine/data/mwd_points.h"

namespace {

// The option type picks the path through the drivers. Filled and wireframe blocks are emitted as
// the loops meet them. Internal blocks are first gathered as records of edges (Edges2) or faces
// (Faces3), and internal2 or internal3 then compares them pair by pair, because what two blocks
// share is known only when both have been collected. Point meshes are drawn as points whatever the
// type. Emitters return nonzero to stop the loops, and the drivers pass that value on.
constexpr int BLOCK_FILLED = 71, BLOCK_INTERNAL = 92, BLOCK_WIREFRAME = 294;
// As the colour option this means no fixed colour: each block then takes the table colour of its
// own index.
constexpr int LINE_OFF = -1;

const float *coord(void *const *coords, int axis) { return static_cast<const float *>(coords[axis]); }

// Turns the file's block number into a zero-based colour index. With blockorigin 1, block 3 gives
// 2; a number below the origin gives 0 instead of a negative index. Colours thus follow the block
// number, not the position in the loop, so a block keeps its colour when others are deselected.
int block_index(const MWD *d, int block_no)
{
    int b = block_no - d->blockorigin;
    return b < 0 ? 0 : b;
}

// Gives the kernels a view of the mesh: the coordinate pointers are the mesh's own, so the
// QuadBlock is valid only as long as the mesh data. dims is the dimension of the plot, and axes at
// or above it get the index range 0..0 and, for z, no array.
QuadBlock quad_block(const DBquadmesh *m, int dims)
{
    QuadBlock b{};
    b.x = coord(m->coords, 0), b.y = coord(m->coords, 1);
    b.z = dims == 3 ? coord(m->coords, 2) : nullptr;
    for (int a = 0; a < 3; ++a)
        b.min_index[a] = a < dims ? m->min_index[a] : 0, b.max_index[a] = a < dims ? m->max_index[a] : 0;
    // Strides come from the full node counts, not from min_index..max_index, because the arrays
    // are laid out over the whole mesh even where a smaller box is drawn.
    b.nx = m->dims[0];
    b.nxy = m->dims[0] * (m->ndims > 1 ? m->dims[1] : 1);
    return b;
}

// types: the zone list's shape types; none for a face list.
UcdBlock ucd_block(const DBucdmesh *m, const int *nodelist, const int *sizes, const int *counts,
                   int nshapes, int lo, int hi, int dims, const int *types = nullptr)
{
    UcdBlock b{};
    b.x = coord(m->coords, 0), b.y = coord(m->coords, 1);
    b.z = dims == 3 ? coord(m->coords, 2) : nullptr;
    b.nnodes = m->nnodes;
    b.nodelist = nodelist, b.shapesize = sizes, b.shapecnt = counts, b.nshapes = nshapes;
    b.lo = lo, b.hi = hi;
    b.shapetype = types;
    return b;
}

// Shrinks what follows about the centre of the box min..max by the
// factors, so that neighbouring blocks stand apart.
void separate_about(const float *min, const float *max, const double *factor)
{
    double c[3];
    for (int a = 0; a < 3; ++a)
        c[a] = 0.5 * (static_cast<double>(min[a]) + max[a]);
    float to[16], shrink[16], back[16], m[16];
    int err = 0;
    PTranslate3(-c[0], -c[1], -c[2], &err, to);
    PScale3(factor[0], factor[1], factor[2], &err, shrink);
    PTranslate3(c[0], c[1], c[2], &err, back);
    PComposeMatrix3(shrink, to, &err, m);     // to first, then shrink
    PComposeMatrix3(back, m, &err, m);        // then back
    PSetGlobalTransform3(m);
}

// The z factor is 1 in 2-D, so flat plots are scaled in x and y alone.
constexpr double SEPARATE2[3] = {0.98, 0.98, 1.0}, SEPARATE3[3] = {0.99, 0.99, 0.99};

// Sets line and interior colour together, so that the caller need not know whether outlines or
// fills follow.
void set_color2(const BlockOptions &o, int index)
{
    int c = GetDefaultColorIndex(index, o.colors.colors, o.colors.count, -1);
    PSetLineColorIndex(c);
    PSetInteriorColorIndex(c);
}

// The edges of one 2-D block that can meet another's: the four sides of a
// quad block (segments along each side), every zone edge of a ucd block.
// (Sliced 3-D data: every edge of every face of a ucd block, with z.)
struct Edges2 {
    int block = 0;
    bool quad = false;
    float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
    std::vector<float> x, y, z;       // segment s: points 2s and 2s + 1; z only in 3-D
    std::vector<int> side_start;      // quad blocks: 5 entries
    int segments() const { return static_cast<int>(x.size() / 2); }
    bool empty() const { return x.empty(); }
    void add(float x0, float y0, float x1, float y1)
    {
        x.push_back(x0), x.push_back(x1), y.push_back(y0), y.push_back(y1);
    }
    void add3(const float *a, const float *b)
    {
        add(a[0], a[1], b[0], b[1]);
        z.push_back(a[2]), z.push_back(b[2]);
    }
    // Call it after the last segment has been added: boxes_meet and separate_about read this box.
    // The first point seeds both limits, so the initial zeros do not widen the box; without points
    // they simply stay.
    void finish_box()
    {
        for (size_t p = 0; p < x.size(); ++p) {
            const float c[3] = {x[p], y[p], z.empty() ? 0.0f : z[p]};
            for (int a = 0; a < 3; ++a) {
                if (p == 0 || c[a] < min[a]) min[a] = c[a];
                if (p == 0 || c[a] > max[a]) max[a] = c[a];
            }
        }
    }
    // The record points into this object's vectors. It has to be used before the object is changed
    // or destroyed, which is why callers build it just before the emitter call. Blocks that are
    // not quads report no sides.
    SegmentRecord record() const
    {
        SegmentRecord r{};
        r.nsegments = segments();
        r.x = x.data(), r.y = y.data(), r.z = z.empty() ? nullptr : z.data();
        r.nsides = quad ? static_cast<int>(side_start.size()) - 1 : 0;
        r.side_start = quad ? side_start.data() : nullptr;
        return r;
    }
};

Edges2 quad_edges(const QuadBlock &q, bool rect, int index)
{
    Edges2 e;
    e.block = index, e.quad = true;
    // A collinear mesh stores one x per i and one y per j; a curvilinear one stores both for every
    // node, so there the index runs over the full rows of nx nodes.
    auto point = [&](int i, int j, float *p) {
        long n = i + static_cast<long>(q.nx) * j;
        p[0] = rect ? q.x[i] : q.x[n];
        p[1] = rect ? q.y[j] : q.y[n];
    };
    int i0 = q.min_index[0], i1 = q.max_index[0], j0 = q.min_index[1], j1 = q.max_index[1];
    float a[2], b[2];
    e.side_start.push_back(0);
    for (int i : {i0, i1}) {
        for (int j = j0; j < j1; ++j) {
            point(i, j, a), point(i, j + 1, b);
            e.add(a[0], a[1], b[0], b[1]);
        }
        e.side_start.push_back(e.segments());
    }
    for (int j : {j0, j1}) {
        for (int i = i0; i < i1; ++i) {
            point(i, j, a), point(i + 1, j, b);
            e.add(a[0], a[1], b[0], b[1]);
        }
        e.side_start.push_back(e.segments());
    }
    e.finish_box();
    return e;
}

// Takes the edges of every zone, so an edge between two zones of the block is entered once for
// each. No attempt is made to find the outer border: an inner edge is dropped later unless the
// neighbour has a matching one.
Edges2 ucd_edges(const UcdBlock &u, int index)
{
    Edges2 e;
    e.block = index;
    ZoneWalk walk(u.nodelist, -1, u.nshapes, u.shapecnt, u.shapesize, u.shapetype);
    for (ZoneGroup g; walk.next(&g);) {
        const int size = g.size;
        // The range is tested on the group's first zone, so a group is taken or left as a whole.
        // Polyhedral groups are passed over because their node entries do not run round a polygon
        // as the loop below expects.
        if (g.first_zone >= u.lo && g.first_zone <= u.hi && !g.polyhedral)
            for (int z = 0; z < g.count; ++z) {
                const int *zn = g.zone_nodes(u.nodelist, z);
                for (int k = 0; k < size; ++k) {
                    // The remainder closes the polygon: for size 4 the edges are 0-1, 1-2, 2-3 and
                    // 3-0. An edge with a node number outside the mesh is left out, and the zone's
                    // other edges stay.
                    int n0 = zn[k], n1 = zn[(k + 1) % size];
                    if (n0 >= 0 && n0 < u.nnodes && n1 >= 0 && n1 < u.nnodes)
                        e.add(u.x[n0], u.y[n0], u.x[n1], u.y[n1]);
                }
            }
    }
    e.finish_box();
    return e;
}

// Boxes that overlap with a length on all but at most one axis: blocks
// touching only at a corner (or, in 3-D, along an edge) are not
// neighbours.  An axis on which both boxes are flat (the normal of a
// sliced plane) does not count: there the blocks are surfaces, and those
// meeting along an edge are neighbours.
bool boxes_meet(const float *amin, const float *amax, const float *bmin, const float *bmax, int dims)
{
    int flat = 0;
    for (int a = 0; a < dims; ++a) {
        if (amin[a] > bmax[a] || bmin[a] > amax[a])
            return false;
        float lo = amin[a] > bmin[a] ? amin[a] : bmin[a], hi = amax[a] < bmax[a] ? amax[a] : bmax[a];
        // Two slices in the plane z = 0 that meet along x = 1 would otherwise count both z and x
        // and be rejected.
        bool both_flat = amin[a] == amax[a] && bmin[a] == bmax[a];
        flat += lo == hi && !both_flat;
    }
    return flat <= 1;
}

// The tolerance applies to each axis separately and is an absolute distance in plot coordinates,
// not relative to the size of the block.
bool same_point(float ax, float ay, float bx, float by)
{
    return std::fabs(ax - bx) < BLOCK_COINCIDE && std::fabs(ay - by) < BLOCK_COINCIDE;
}

// Compares end points in both orders, since two blocks may run along their common border in
// opposite directions. Each call scans all the segments of b, so the cost for a side grows with
// the product of both counts.
bool segment_in(const Edges2 &a, int s, const Edges2 &b)
{
    float ax0 = a.x[2 * s], ay0 = a.y[2 * s], ax1 = a.x[2 * s + 1], ay1 = a.y[2 * s + 1];
    for (int t = 0; t < b.segments(); ++t) {
        float bx0 = b.x[2 * t], by0 = b.y[2 * t], bx1 = b.x[2 * t + 1], by1 = b.y[2 * t + 1];
        if ((same_point(ax0, ay0, bx0, by0) && same_point(ax1, ay1, bx1, by1)) ||
            (same_point(ax0, ay0, bx1, by1) && same_point(ax1, ay1, bx0, by0)))
            return true;
    }
    return false;
}

// The sides of quad block a that share any segment with b, drawn whole.
// Every segment of a side is tested (a neighbour may touch only the far
// end of a long side); the side goes to the emitter starting at the
// shared segment, which it then draws entire.
int shared_sides2(const Edges2 &a, const Edges2 &b)
{
    for (size_t k = 0; k + 1 < a.side_start.size(); ++k) {
        int first = a.side_start[k], end = a.side_start[k + 1];
        for (int s = first; s < end; ++s) {
            if (!segment_in(a, s, b))
                continue;
            Edges2 side;
            side.quad = true;
            for (int t = 0; t < end - first; ++t) {
                // Rotates the side so that the shared segment comes first. With first 4, end 7 and
                // s 5 the segments are taken as 5, 6, 4: all of them, each once.
                int from = first + (s - first + t) % (end - first);
                side.add(a.x[2 * from], a.y[2 * from], a.x[2 * from + 1], a.y[2 * from + 1]);
            }
            side.side_start = {0, side.segments()};
            SegmentRecord sr = side.record(), br = b.record();
            int r = block_shared_sides2(&sr, &br);
            if (r != 0)
                return r;
            // One match is enough, as the whole side has now been emitted; going on would draw it
            // again for each further shared segment.
            break;
        }
    }
    return 0;
}

// Runs over ordered pairs, so a border between blocks 0 and 1 is emitted twice: once from block
// 0's edges and once from block 1's, each under its own block's colour and shrinking. With
// separation on, the two copies then lie apart. Both loops must therefore stay full, not just j >
// i.
int internal2(const BlockOptions &o, const std::vector<Edges2> &records, bool fixed)
{
    for (size_t i = 0; i < records.size(); ++i) {
        const Edges2 &a = records[i];
        if (o.separate)
            separate_about(a.min, a.max, SEPARATE2);
        if (!fixed)
            set_color2(o, a.block);
        for (size_t j = 0; j < records.size(); ++j) {
            const Edges2 &b = records[j];
            if (i == j || !boxes_meet(a.min, a.max, b.min, b.max, 2))
                continue;
            int r = 0;
            // The form of a alone picks the emitter, because it is a's edges that are drawn; b may
            // be a quad or a ucd block and serves for comparison.
            if (a.quad) {
                r = shared_sides2(a, b);
            } else {
                SegmentRecord ar = a.record(), br = b.record();
                r = block_shared_edges_ucd2(&ar, &br);
            }
            if (r != 0)
                return r;
        }
    }
    return 0;
}


// The faces of one 3-D block that can meet another's: the six sides of a
// quad block (cells as quadrilaterals, opposite sides running in opposite
// directions), the external faces of a ucd block.
struct Faces3 {
    int block = 0;
    bool quad = false;
    float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
    std::vector<float> x, y, z;
    std::vector<int> size, nodes;
    std::vector<int> side_start;      // quad blocks: 7 entries
    int faces() const { return static_cast<int>(size.size()); }
    bool empty() const { return size.empty(); }
    int add_node(const float *p)
    {
        x.push_back(p[0]), y.push_back(p[1]), z.push_back(p[2]);
        return static_cast<int>(x.size()) - 1;
    }
    // Takes the nodes that the faces refer to, not all stored ones: ucd_faces copies every node of
    // the mesh, and those used by no face would enlarge the box, shift the centre of separation
    // and let distant blocks pass boxes_meet.
    void box_of_used()
    {
        bool first = true;
        for (int n : nodes) {
            const float c[3] = {x[n], y[n], z[n]};
            for (int a = 0; a < 3; ++a) {
                if (first || c[a] < min[a]) min[a] = c[a];
                if (first || c[a] > max[a]) max[a] = c[a];
            }
            first = false;
        }
    }
    // Borrows the vectors just as the edge record does: adding a node or face, or destroying the
    // object, invalidates it.
    FaceRecord record() const
    {
        FaceRecord r{};
        r.nfaces = faces();
        r.face_size = size.data(), r.nodelist = nodes.data();
        r.x = x.data(), r.y = y.data(), r.z = z.data();
        r.nnodes = static_cast<int>(x.size());
        r.nsides = quad ? static_cast<int>(side_start.size()) - 1 : 0;
        r.side_start = quad ? side_start.data() : nullptr;
        return r;
    }
};

// Builds the sides in the order i0, i1, j0, j1, k0, k1, each with its own copy of its nodes, so
// nodes on the block's edges occur several times. Matching must therefore go by coordinates, not
// by node number. An axis with a single node layer leaves the sides that span it without faces,
// but side_start still gets their entries.
Faces3 quad_faces(const QuadBlock &q, bool rect, int index)
{
    Faces3 f;
    f.block = index, f.quad = true;
    auto point = [&](const int *ijk, float *p) {
        long n = ijk[0] + static_cast<long>(q.nx) * ijk[1] + static_cast<long>(q.nxy) * ijk[2];
        p[0] = rect ? q.x[ijk[0]] : q.x[n];
        p[1] = rect ? q.y[ijk[1]] : q.y[n];
        p[2] = rect ? q.z[ijk[2]] : q.z[n];
    };
    const int *lo = q.min_index, *hi = q.max_index;
    f.side_start.push_back(0);
    for (int axis = 0; axis < 3; ++axis) {
        // The side's two free axes in order: i sides (j, k), j sides
        // (i, k), k sides (i, j).
        int ua = axis == 0 ? 1 : 0, va = axis == 2 ? 1 : 2;
        for (int end = 0; end < 2; ++end) {
            int ijk[3];
            ijk[axis] = end ? hi[axis] : lo[axis];
            int nu = hi[ua] - lo[ua] + 1, nv = hi[va] - lo[va] + 1;
            int base = static_cast<int>(f.x.size());
            for (int u = 0; u < nu; ++u)
                for (int v = 0; v < nv; ++v) {
                    float p[3];
                    ijk[ua] = lo[ua] + u, ijk[va] = lo[va] + v;
                    point(ijk, p);
                    f.add_node(p);
                }
            // The sides i = i0, j = j1 and k = k0 run one way, the others
            // the other.
            bool first_order = (axis == 1) ? end == 1 : end == 0;
            for (int u = 0; u + 1 < nu; ++u)
                for (int v = 0; v + 1 < nv; ++v) {
                    // v runs fastest in the side's node grid. With nv 4, u 1 and v 2 the corners
                    // are base + 6, 7, 10 and 11, giving the face 6, 7, 11, 10 in the first order
                    // and 6, 10, 11, 7 in the other.
                    int ab = base + u * nv + v, ab1 = ab + 1, a1b = ab + nv, a1b1 = a1b + 1;
                    f.size.push_back(4);
                    if (first_order)
                        f.nodes.insert(f.nodes.end(), {ab, ab1, a1b1, a1b});
                    else
                        f.nodes.insert(f.nodes.end(), {ab, a1b, a1b1, ab1});
                }
            f.side_start.push_back(f.faces());
        }
    }
    f.box_of_used();
    return f;
}

// A ucd block's face list, over the mesh's node numbers.
Faces3 ucd_faces(const UcdBlock &u, int index)
{
    Faces3 f;
    f.block = index;
    // All nodes are copied in order, used or not, so that the numbers in the face list index the
    // copy without renumbering.
    for (int n = 0; n < u.nnodes; ++n) {
        const float p[3] = {u.x[n], u.y[n], u.z[n]};
        f.add_node(p);
    }
    const int *nodes = u.nodelist;
    for (int s = 0; s < u.nshapes; ++s) {
        int size = u.shapesize[s] > 0 ? u.shapesize[s] : 0, count = u.shapecnt[s];
        // The step to the next face stands in the loop header so that it is also taken when a face
        // is skipped; otherwise every later face would be read from the wrong place.
        for (int k = 0; k < count; ++k, nodes += size) {
            bool ok = true;
            for (int c = 0; c < size; ++c)
                ok = ok && nodes[c] >= 0 && nodes[c] < u.nnodes;
            if (!ok)
                continue;
            f.size.push_back(size);
            f.nodes.insert(f.nodes.end(), nodes, nodes + size);
        }
    }
    f.box_of_used();
    return f;
}

// Every edge of every face of a sliced ucd block.
Edges2 ucd_face_edges(const UcdBlock &u, int index)
{
    Edges2 e;
    e.block = index;
    const int *nodes = u.nodelist;
    for (int s = 0; s < u.nshapes; ++s) {
        int size = u.shapesize[s] > 0 ? u.shapesize[s] : 0, count = u.shapecnt[s];
        for (int k = 0; k < count; ++k, nodes += size)
            for (int c = 0; c < size; ++c) {
                int n0 = nodes[c], n1 = nodes[(c + 1) % size];
                if (n0 < 0 || n0 >= u.nnodes || n1 < 0 || n1 >= u.nnodes)
                    continue;
                const float a[3] = {u.x[n0], u.y[n0], u.z[n0]}, b[3] = {u.x[n1], u.y[n1], u.z[n1]};
                e.add3(a, b);
            }
    }
    e.finish_box();
    return e;
}

// The sides of quad block a that share any face with b, drawn whole.  As
// in 2-D, every face of a side is tried; the side goes to the emitter
// starting at the shared face.
int shared_sides3(const Faces3 &a, const Faces3 &b)
{
    FaceRecord ar = a.record(), br = b.record();
    for (size_t k = 0; k + 1 < a.side_start.size(); ++k) {
        int first = a.side_start[k], end = a.side_start[k + 1];
        int hit = block_first_shared_face(&ar, first, end, &br);
        if (hit < 0)
            continue;
        Faces3 side;
        side.quad = true;
        // The node arrays are copied complete, so the face node numbers taken from a stay valid in
        // the new record.
        side.x = a.x, side.y = a.y, side.z = a.z;
        // start[f] is the place of face f's first node in the node list, the running sum of the
        // face sizes; for quadrilaterals 0, 4, 8 and so on.
        std::vector<long> start(1, 0);
        for (int f = 0; f < a.faces(); ++f)
            start.push_back(start.back() + a.size[f]);
        for (int t = 0; t < end - first; ++t) {
            // hit is an index into all of a's faces, so first is subtracted before rotating. With
            // first 6, end 10 and hit 8 the order is 8, 9, 6, 7.
            int f = first + (hit - first + t) % (end - first);
            side.size.push_back(a.size[f]);
            side.nodes.insert(side.nodes.end(), a.nodes.begin() + start[f],
                              a.nodes.begin() + start[f + 1]);
        }
        side.side_start = {0, side.faces()};
        FaceRecord sr = side.record();
        int r = block_shared_sides3(&sr, &br);
        if (r != 0)
            return r;
    }
    return 0;
}

// The 3-D counterpart of internal2, shared by volume blocks (Faces3) and slices (Edges2); a record
// type needs min, max and block. pair emits what a shares with b in a's colour, and a nonzero
// result ends the plot. Here too each border is visited from both sides.
template <typename Record, typename Colour, typename Pair>
int internal3(const BlockOptions &o, const std::vector<Record> &records, Colour colour, Pair pair)
{
    for (size_t i = 0; i < records.size(); ++i) {
        const Record &a = records[i];
        if (o.separate)
            separate_about(a.min, a.max, SEPARATE3);
        colour(a.block);
        for (size_t j = 0; j < records.size(); ++j) {
            const Record &b = records[j];
            if (i == j || !boxes_meet(a.min, a.max, b.min, b.max, 3))
                continue;
            int r = pair(a, b);
            if (r != 0)
                return r;
        }
    }
    return 0;
}

// The ucd blocks of 3-D data that have a face list: each in its colour,
// filled, as its wireframe, or (internal type) kept as the record that
// make_record makes of it.
template <typename Record, typename Colour, typename Make>
int ucd_blocks3(const BlockOptions &o, const MWD *d, Colour material, std::vector<Record> &records,
                Make make_record)
{
    bool filled = o.type == BLOCK_FILLED, internal = o.type == BLOCK_INTERNAL;
    int result = 0;
    for (int b = 0; b < d->numesh && result == 0; ++b) {
        const DBucdmesh *m = d->umd[b]->mesh;
        int index = block_index(d, m->block_no);
        material(index);
        const DBfacelist *f = m->faces;
        if (!f)
            continue;
        UcdBlock u = ucd_block(m, f->nodelist, f->shapesize, f->shapecnt, f->nshapes, -1, -1, 3);
        // Internal blocks leave before the separation below, since internal3 sets the shrinking
        // itself for each record when it draws. Empty records are dropped because their box would
        // be a mere point at the origin.
        if (internal) {
            Record r = make_record(u, index);
            if (!r.empty())
                records.push_back(std::move(r));
            continue;
        }
        // Filled blocks are drawn at full size; the separation option acts on wireframes and
        // internal borders.
        if (o.separate && !filled) {
            float mn[3], mx[3];
            if (block_bbox_ucd3(&u, mn, mx) == 0)
                separate_about(mn, mx, SEPARATE3);
        }
        result = filled ? block_fill_ucd3(&u) : block_wire_ucd3(&u);
    }
    return result;
}

void block3_attributes(const BlockOptions &o)
{
    if (o.type == BLOCK_WIREFRAME) {
        PSetLineStyle(o.style);
        PSetLineWidth(o.thick);
    } else {
        PSetInteriorStyle(1);
        PSetInteriorShadingMethod(2);
    }
}

}  // namespace

int PO_PlotBlock2(PlotData *pd)
{
    const BlockOptions &o = *static_cast<BlockOptions *>(pd->atts);
    const MWD *d = pd->data;
    bool filled = o.type == BLOCK_FILLED, internal = o.type == BLOCK_INTERNAL;
    std::vector<Edges2> records;
    PSetInteriorStyle(1);
    PSetLineStyle(o.style);
    PSetLineWidth(o.thick);
    bool fixed = o.color != LINE_OFF;
    // A fixed colour is set once here and the loops leave it alone; otherwise each block sets its
    // own just before it is drawn.
    if (fixed) {
        PSetLineColorIndex(o.color);
        PSetInteriorColorIndex(o.color);
    }
    int result = 0;
    for (int b = 0; b < d->nqmesh && result == 0; ++b) {
        const DBquadmesh *m = d->qmd[b]->mesh;
        if (!fixed)
            set_color2(o, block_index(d, m->block_no));
        QuadBlock q = quad_block(m, 2);
        bool rect = m->coordtype == DB_COLLINEAR;
        if (internal) {
            records.push_back(quad_edges(q, rect, block_index(d, m->block_no)));
            continue;
        }
        if (o.separate && !filled) {
            float mn[3], mx[3];
            (rect ? block_bbox_rect2 : block_bbox_curv2)(&q, mn, mx);
            separate_about(mn, mx, SEPARATE2);
        }
        result = filled ? (rect ? block_fill_rect2(&q) : block_fill_curv2(&q))
                        : (rect ? block_wire_rect2(&q) : block_wire_curv2(&q));
    }
    for (int b = 0; b < d->numesh && result == 0; ++b) {
        const DBucdmesh *m = d->umd[b]->mesh;
        const DBzonelist *zl = m->zones;
        if (!zl)
            continue;
        if (!fixed)
            set_color2(o, block_index(d, m->block_no));
        // In 2-D the zone list itself is drawn, limited to min_index..max_index, and the shape
        // types go along for the zone walk; the 3-D plot uses the face list instead.
        UcdBlock u = ucd_block(m, zl->nodelist, zl->shapesize, zl->shapecnt, zl->nshapes,
                               zl->min_index, zl->max_index, 2, zl->shapetype);
        if (internal) {
            Edges2 e = ucd_edges(u, block_index(d, m->block_no));
            if (e.segments() > 0)
                records.push_back(e);
            continue;
        }
        if (o.separate && !filled) {
            float mn[3], mx[3];
            if (block_bbox_ucd2(&u, mn, mx) == 0)
                separate_about(mn, mx, SEPARATE2);
        }
        result = filled ? block_fill_ucd2(&u) : block_wire_ucd2(&u);
    }
    for (int b = 0; b < d->npmesh && result == 0; ++b) {
        const DBpointmesh *m = d->pmd[b]->mesh;
        if (!fixed)
            set_color2(o, block_index(d, m->block_no));
        const PointRange r = PM_RealPoints(m);
        result = block_points2(PM_RealCoord(m, 0), PM_RealCoord(m, 1), r.count, o.ptsize);
    }
    // Has to follow the quad and ucd loops, so that a quad block can also be compared with a ucd
    // block.
    if (internal && result == 0)
        result = internal2(o, records, fixed);
    return result;
}

// slot is handed to SetMaterialAttrs with the block's index and the colour options, which replaces
// the plain colour setting of the 2-D plot. The quad records and then the ucd ones go into one
// list, so borders between the two kinds are found as well.
int PO_PlotBlock3(int slot, PlotData *pd)
{
    const BlockOptions &o = *static_cast<BlockOptions *>(pd->atts);
    const MWD *d = pd->data;
    bool filled = o.type == BLOCK_FILLED, internal = o.type == BLOCK_INTERNAL;
    block3_attributes(o);
    auto material = [&](int index) {
        SetMaterialAttrs(slot, index, o.colors.colors, o.colors.count, o.color);
    };
    std::vector<Faces3> records;
    int result = 0;
    for (int b = 0; b < d->nqmesh && result == 0; ++b) {
        const DBquadmesh *m = d->qmd[b]->mesh;
        int index = block_index(d, m->block_no);
        material(index);
        QuadBlock q = quad_block(m, 3);
        bool rect = m->coordtype == DB_COLLINEAR;
        if (internal) {
            Faces3 f = quad_faces(q, rect, index);
            if (f.faces() > 0)
                records.push_back(std::move(f));
            continue;
        }
        if (o.separate && !filled) {
            float mn[3], mx[3];
            (rect ? block_bbox_rect3 : block_bbox_curv3)(&q, mn, mx);
            separate_about(mn, mx, SEPARATE3);
        }
        result = filled ? (rect ? block_fill_rect3(&q) : block_fill_curv3(&q))
                        : (rect ? block_wire_rect3(&q) : block_wire_curv3(&q));
    }
    if (result == 0)
        result = ucd_blocks3(o, d, material, records, ucd_faces);
    if (internal && result == 0)
        result = internal3(o, records, material, [](const Faces3 &a, const Faces3 &b) {
            if (a.quad)
                return shared_sides3(a, b);
            FaceRecord ar = a.record(), br = b.record();
            return block_shared_faces_ucd3(&ar, &br);
        });
    records.clear();
    for (int b = 0; b < d->npmesh && result == 0; ++b) {
        const DBpointmesh *m = d->pmd[b]->mesh;
        // The list goes in as the lights to switch off, so that the points show their plain
        // colour. It names lights 0 to 7: if MAX_LIGHTS grew, the added entries would be 0 and the
        // new lights would stay as they were. The change lasts for what follows in the structure,
        // which is why points come after the surfaces.
        const int all[MAX_LIGHTS] = {0, 1, 2, 3, 4, 5, 6, 7};
        PSetLightSourceState(0, nullptr, MAX_LIGHTS, all);
        PSetInteriorStyle(1);
        PSetInteriorShadingMethod(2);
        // In the second case o.color is LINE_OFF, so the call passes the same -1 as set_color2 and
        // yields the 2-D colour for the block.
        int c = o.color != LINE_OFF
                    ? o.color
                    : GetDefaultColorIndex(block_index(d, m->block_no), o.colors.colors,
                                           o.colors.count, o.color);
        PSetLineColorIndex(c);
        PSetInteriorColorIndex(c);
        const PointRange r = PM_RealPoints(m);
        result = block_points3(PM_RealCoord(m, 0), PM_RealCoord(m, 1),
                               PM_RealCoord(m, 2), r.count, o.ptsize);
    }
    return result;
}

int PO_PlotBlockSliced3(int slot, PlotData *pd)
{
    const BlockOptions &o = *static_cast<BlockOptions *>(pd->atts);
    const MWD *d = pd->data;
    bool internal = o.type == BLOCK_INTERNAL;
    block3_attributes(o);
    // The message does not end the plot: quad blocks are left out and the ucd blocks are still
    // drawn.
    if (d->nqmesh > 0)
        ErrorMsg("(PO_PlotBlockSliced3) Internal Error: Expected only UCD meshes after a slice "
                 "operation.");
    auto material = [&](int index) {
        SetMaterialAttrs(slot, index, o.colors.colors, o.colors.count, o.color);
    };
    std::vector<Edges2> records;
    // The face list of a sliced block holds the polygons of the cut, so filled and wireframe types
    // go through the same path as volume blocks; the internal type alone differs, by keeping
    // edges.
    int result = ucd_blocks3(o, d, material, records, ucd_face_edges);
    if (internal && result == 0)
        result = internal3(o, records, material, [](const Edges2 &a, const Edges2 &b) {
            SegmentRecord ar = a.record(), br = b.record();
            return block_shared_edges3(&ar, &br);
        });
    return result;
}
