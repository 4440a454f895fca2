// Height-field surfaces (shaded and wireframe) of rectilinear, curvilinear
// and ucd blocks, and the arrow glyphs of vector plots.
#include "engine/plots/surf_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/data/zone_walk.h"
#include "engine/shell/messages.h"
#include "engine/windows/view.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"

// Turns block coordinates, heights and zone lists into normals, colour indices, lines and
// polygons, and hands these to the drawing calls. The rectilinear and curvilinear entry points
// share one path, where a rect flag decides how coordinates are indexed, while ucd blocks are read
// group by group through ZoneWalk. A shaded surface gets either height colours or vertex normals
// before its mesh is sent. A hidden-line wireframe first paints a colour 0 surface under one view
// index, then draws its lines under the other, so attributes must be set before the primitives
// they govern. Arrows and most wire lines collect in buffers that need a last flush.
void vec_cross(const float *a, const float *b, float *out)
{
    // The whole product is formed in r before out is written, so out may be the same array as a or
    // b.
    float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    out[0] = r[0], out[1] = r[1], out[2] = r[2];
}

void vec_add(const float *a, const float *b, float *out)
{
    // Works component by component, so out may be a itself; the normal sums below rely on this to
    // accumulate in place.
    for (int c = 0; c < 3; ++c)
        out[c] = a[c] + b[c];
}

void vec_negate(float *a)
{
    for (int c = 0; c < 3; ++c)
        a[c] = -a[c];
}

namespace {

// Hands back zeroed memory that the receiver releases with std::free. The zeros matter: nodes that
// no later step writes keep a zero normal, and the ucd sums start from them.
float *new_normals(long n)
{
    // At least one float is requested even for an empty block, so a null result can only mean that
    // allocation failed.
    float *out = static_cast<float *>(std::calloc(n > 0 ? 3 * n : 1, sizeof(float)));
    if (!out)
        throw std::bad_alloc();
    return out;
}

// A node of a structured block, as a point.
struct GridPoints {
    // For a rectilinear block x is indexed by i alone and y by j alone; otherwise both hold one
    // value per node, as z does. A null z stands for a flat block.
    const float *x, *y, *z;
    int nx;
    bool rect;
    void at(int i, int j, float *p) const
    {
        // i varies fastest: with nx = 4, node (1, 2) is entry 1 + 4 * 2 = 9. The cast keeps the
        // product from being computed as int.
        long n = i + static_cast<long>(nx) * j;
        p[0] = rect ? x[i] : x[n];
        p[1] = rect ? y[j] : y[n];
        p[2] = z ? z[n] : 0.0f;
    }
};

// The edge from (i, j) to (i2, j2), zero when absent.
void edge(const GridPoints &g, int i, int j, int i2, int j2, bool present, float *e)
{
    // Clearing e first lets a missing neighbour yield a zero edge. Every cross product with that
    // edge is then zero, so border nodes need no special case in grid_normals.
    e[0] = e[1] = e[2] = 0.0f;
    if (!present)
        return;
    float p[3], q[3];
    g.at(i, j, p);
    g.at(i2, j2, q);
    for (int c = 0; c < 3; ++c)
        e[c] = q[c] - p[c];
}

// Sums the cross products of neighbouring edges around each node, one per adjoining cell, then
// scales the sum to unit length. The products are not normalized first, so larger cells weigh
// more. Indices are inclusive, and cells outside the range have no influence.
float *grid_normals(const GridPoints &g, int ny, int imin, int imax, int jmin, int jmax,
                    bool left_handed)
{
    float *out = new_normals(static_cast<long>(g.nx) * ny);
    for (int i = imin; i <= imax; ++i)
        for (int j = jmin; j <= jmax; ++j) {
            float fi[3], bi[3], fj[3], bj[3], n[3] = {0, 0, 0}, t[3];
            edge(g, i, j, i + 1, j, i < imax, fi);
            edge(g, i, j, i - 1, j, i > imin, bi);
            edge(g, i, j, i, j + 1, j < jmax, fj);
            edge(g, i, j, i, j - 1, j > jmin, bj);
            // The pairs go round the node in one direction so their products agree in sign. On a
            // flat unit grid fj = (0,1,0) and bi = (-1,0,0) give (0,0,1), as do the other three
            // pairs; a corner node keeps just one nonzero product.
            vec_cross(fj, bi, t), vec_add(n, t, n);
            vec_cross(bi, bj, t), vec_add(n, t, n);
            vec_cross(bj, fi, t), vec_add(n, t, n);
            vec_cross(fi, fj, t), vec_add(n, t, n);
            // Where the grid runs the other way round in x and y the sums point down, so they are
            // turned to the same side as for a right-handed grid.
            if (left_handed)
                vec_negate(n);
            float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // Results are stored at the node's place in the full block, not packed to the range,
            // so they line up with x, y and z in the mesh call.
            float *o = out + 3 * (i + static_cast<long>(g.nx) * j);
            // A zero sum, as on a single row or column, is stored unchanged to avoid dividing by
            // zero.
            for (int c = 0; c < 3; ++c)
                o[c] = len > 0 ? n[c] / len : n[c];
        }
    return out;
}

int table_colors() { return GetNumTableColors(); }

// Maps all n heights, including those outside the real index range, so that a colour has the same
// index as its node. An empty block gives an empty vector.
std::vector<int> height_colors(const float *z, long n, float zmin, float zmax)
{
    std::vector<int> colors(n > 0 ? n : 0);
    MapColorIndices(z, static_cast<int>(n), zmin, zmax, colors.data(), table_colors(), 1.0,
                    PC_SCALE_LINEAR);
    return colors;
}

// Looks up a view index of the active display. Hiding surfaces and ucd fills use the first one,
// wire lines the second.
int view_index(bool second)
{
    int index = 0;
    int slot = GetActiveDisplay();
    if (second)
        GetViewIndex2(slot, &index);
    else
        GetViewIndex(slot, &index);
    return index;
}

// Common body of the two structured shaded surfaces. Full-block arrays are passed along with a
// start node and node counts: imin = 2 and imax = 5 ask for 4 nodes from node 2. The return value
// is always 0.
int shaded_grid(bool rect, const float *x, const float *y, int nx, int ny, int imin, int imax,
                int jmin, int jmax, const float *z, float zmin, float zmax, int color_mode)
{
    PSetInteriorStyle(1);
    PSetInteriorShadingMethod(2);
    long n = static_cast<long>(nx) * ny;
    // Both mesh calls take the same arguments, so the choice is made once; they differ in whether
    // x and y are per axis or per node.
    auto mesh = rect ? PRectMeshWData3 : PQuadMeshWData3;
    if (color_mode < 0) {
        std::vector<int> colors = height_colors(z, n, zmin, zmax);
        mesh(0, RUV_DATA_COLOR, nx, ny, imin, jmin, imax - imin + 1, jmax - jmin + 1, 0, nullptr,
             nullptr, x, y, z, colors.data(), nullptr);
    } else {
        float *normals = rect ? surf_normals_rect(x, y, z, nx, ny, imin, imax, jmin, jmax)
                              : surf_normals_curv(x, y, z, nx, ny, imin, imax, jmin, jmax);
        mesh(0, RUV_DATA_NORMAL, nx, ny, imin, jmin, imax - imin + 1, jmax - jmin + 1, 0, nullptr,
             nullptr, x, y, z, nullptr, normals);
        // The normals array was allocated for this call alone, so it is released here once the
        // mesh has been sent.
        std::free(normals);
    }
    return 0;
}

// The opaque surface in colour 0 that hides the lines behind it.
void hiding_surface(bool rect, const float *x, const float *y, const float *z, int nx, int ny,
                    int imin, int imax, int jmin, int jmax)
{
    // The view index, z-buffer mode and colour have to be in place before the mesh call, and the
    // caller sends its lines afterwards.
    PSetViewIndex(view_index(false));
    PSetZBufferMode(1);
    PSetInteriorColorIndex(0);
    auto mesh = rect ? PRectMeshWData3 : PQuadMeshWData3;
    mesh(0, RUV_DATA_NONE, nx, ny, imin, jmin, imax - imin + 1, jmax - jmin + 1, 0, nullptr,
         nullptr, x, y, z, nullptr, nullptr);
}

// Whole lines gathered into polyline sets of at most capacity points.
class LineSets {
public:
    explicit LineSets(long capacity) : capacity_(capacity) {}
    void add(const std::vector<float> &lx, const std::vector<float> &ly,
             const std::vector<float> &lz)
    {
        // The test comes before the insertion so that a line is never split between two sets. A
        // line longer than the capacity still goes in when the buffer is empty.
        if (!x_.empty() && static_cast<long>(x_.size() + lx.size()) > capacity_)
            flush();
        x_.insert(x_.end(), lx.begin(), lx.end());
        y_.insert(y_.end(), ly.begin(), ly.end());
        z_.insert(z_.end(), lz.begin(), lz.end());
        // Each entry is the index of a line's last point, not a count: lines of 3 and 4 points
        // give 2 and 6.
        ends_.push_back(static_cast<int>(x_.size()) - 1);
    }
    // Nothing is sent on destruction, so the owner must call this after the last add. With no
    // lines waiting it does nothing.
    void flush()
    {
        if (!ends_.empty())
            PPolylineSetWData3(0, 1, static_cast<int>(ends_.size()), ends_.data(), x_.data(),
                               y_.data(), z_.data(), nullptr);
        x_.clear(), y_.clear(), z_.clear(), ends_.clear();
    }

private:
    long capacity_;
    std::vector<float> x_, y_, z_;
    std::vector<int> ends_;
};

// Zone loops of a ucd block for one wireframe pass.
class LoopBuffer {
public:
    // The mode is fixed for the buffer's lifetime: filled areas when fill is true, outlines
    // otherwise. Each pass therefore makes its own buffer.
    explicit LoopBuffer(bool fill) : fill_(fill) {}
    void add(const float *x, const float *y, const float *z, const int *nodes, int size)
    {
        // A closed loop takes size + 1 points, so a zone of 256 or more nodes cannot fit and is
        // left out.
        if (size + 1 > SURF_LOOP_BUFFER)
            return;
        if (static_cast<int>(x_.size()) + size + 1 > SURF_LOOP_BUFFER)
            flush();
        // Running k up to size wraps back to the first node and closes the loop: four nodes give
        // 0, 1, 2, 3, 0. The remainder needs size to be at least 1, which the caller checks.
        for (int k = 0; k <= size; ++k) {
            int n = nodes[k % size];
            x_.push_back(x[n]), y_.push_back(y[n]), z_.push_back(z[n]);
        }
        ends_.push_back(static_cast<int>(x_.size()) - 1);
        // Triangles take 4 points each, so 62 of them reach 248 and stay buffered, while the 63rd
        // makes 252 and sends the set.
        if (x_.size() > static_cast<size_t>(SURF_LOOP_SEND))
            flush();
    }
    void flush()
    {
        if (ends_.empty())
            return;
        int n = static_cast<int>(ends_.size());
        if (fill_)
            PFillAreaSet3(n, ends_.data(), x_.data(), y_.data(), z_.data());
        else
            PPolylineSetWData3(0, 1, n, ends_.data(), x_.data(), y_.data(), z_.data(), nullptr);
        x_.clear(), y_.clear(), z_.clear(), ends_.clear();
    }

private:
    bool fill_;
    std::vector<float> x_, y_, z_;
    std::vector<int> ends_;
};

// Both bounds are inclusive. Callers pass a group's first zone, so a group is taken or left out as
// a whole.
bool zone_group_inside(int zone, int first, int last) { return zone >= first && zone <= last; }

}  // namespace

float *surf_normals_rect(const float *x, const float *y, const float *z, int nx, int ny, int imin,
                         int imax, int jmin, int jmax)
{
    GridPoints g{x, y, z, nx, true};
    // A single column or row has no handedness of its own: taken as right.
    float dx = nx > 1 ? x[1] - x[0] : 1.0f, dy = ny > 1 ? y[1] - y[0] : 1.0f;
    // One descending axis makes the grid left-handed, two cancel out: steps of -1 and 1 multiply
    // to -1 and flip the normals, -1 and -1 do not. A zero step counts as left-handed.
    return grid_normals(g, ny, imin, imax, jmin, jmax, !(dx * dy > 0));
}

float *surf_normals_curv(const float *x, const float *y, const float *z, int nx, int ny, int imin,
                         int imax, int jmin, int jmax)
{
    // z is left null for now so that the orientation test below sees only the x, y layout and not
    // the heights.
    GridPoints g{x, y, nullptr, nx, false};
    bool left = false;
    // The test needs a second column and row; without them the block is taken as right-handed.
    if (imin + 1 < nx && jmin + 1 < ny) {
        float p0[3], p1[3], p2[3], a[3], b[3], c[3];
        g.at(imin + 1, jmin + 1, p0);
        g.at(imin + 1, jmin, p1);
        g.at(imin, jmin, p2);
        // Both edges start at (imin + 1, jmin), a towards higher j and b towards lower i. On a
        // plain unit grid they are (0,1,0) and (-1,0,0), whose product has z = 1, meaning
        // right-handed. This one cell decides for the whole block.
        for (int k = 0; k < 3; ++k)
            a[k] = p0[k] - p1[k], b[k] = p2[k] - p1[k];
        vec_cross(a, b, c);
        left = !(c[2] > 0);
    }
    // The heights must be in place before the normals are computed, or every normal would be that
    // of a flat sheet.
    g.z = z;
    return grid_normals(g, ny, imin, imax, jmin, jmax, left);
}

// Adds up one cross product per zone corner at each node, then divides by the number of corners.
// The result is a mean and is not scaled to unit length, unlike the structured normals. Polyhedral
// groups are passed over.
float *surf_normals_ucd(const float *x, const float *y, const float *z, int nnodes,
                        const DBzonelist *zones)
{
    float *out = new_normals(nnodes);
    std::vector<int> corners(nnodes > 0 ? nnodes : 0, 0);
    auto point = [&](int n, float *p) { p[0] = x[n], p[1] = y[n], p[2] = z[n]; };
    bool first = true, clockwise = false;
    ZoneWalk walk(zones);
    for (ZoneGroup g; walk.next(&g);) {
        const int size = g.size;
        for (int zn = 0; !g.polyhedral && zn < g.count; ++zn) {
            const int *nodes = g.zone_nodes(zones->nodelist, zn);
            // A zone with fewer than 3 nodes, or with a node number outside the arrays, is skipped
            // whole before any coordinate is read.
            bool valid = size >= 3;
            for (int k = 0; k < size && valid; ++k)
                valid = nodes[k] >= 0 && nodes[k] < nnodes;
            if (!valid)
                continue;
            // The first valid zone settles the winding for the whole block. The z part of the
            // product depends only on x and y, so steep heights cannot change the answer.
            if (first) {
                float p0[3], p1[3], pl[3], a[3], b[3], c[3];
                point(nodes[0], p0), point(nodes[1], p1), point(nodes[size - 1], pl);
                for (int k = 0; k < 3; ++k)
                    a[k] = p1[k] - p0[k], b[k] = pl[k] - p0[k];
                vec_cross(a, b, c);
                clockwise = !(c[2] > 0);
                first = false;
            }
            for (int k = 0; k < size; ++k) {
                // Adding size - 1 instead of subtracting 1 keeps the index from going negative:
                // for size 4 and k = 0 the previous corner is 3.
                int n = nodes[k], next = nodes[(k + 1) % size], prev = nodes[(k + size - 1) % size];
                float p[3], q[3], r[3], a[3], b[3], c[3];
                point(n, p), point(next, q), point(prev, r);
                for (int d = 0; d < 3; ++d)
                    a[d] = q[d] - p[d], b[d] = r[d] - p[d];
                // Edge to the next node times edge to the previous one: at the corner of a
                // counterclockwise unit square (1,0,0) and (0,1,0) give (0,0,1).
                vec_cross(a, b, c);
                vec_add(out + 3 * n, c, out + 3 * n);
                ++corners[n];
            }
        }
    }
    for (int n = 0; n < nnodes; ++n) {
        // Nodes that no valid zone uses have a count of 0; they skip the division and keep a zero
        // normal.
        for (int c = 0; c < 3 && corners[n] > 0; ++c)
            out[3 * n + c] /= corners[n];
        if (clockwise)
            vec_negate(out + 3 * n);
    }
    return out;
}

int surf_ucd_trimesh(const float *x, const float *y, const float *z, int nnodes,
                     const DBzonelist *zones, const float *normals, const int *colors,
                     std::vector<int> *triangles, std::vector<float> *records)
{
    triangles->clear();
    records->clear();
    ZoneWalk walk(zones);
    for (ZoneGroup g; walk.next(&g);) {
        const int size = g.size;
        // The group's first zone is checked against the list's min_index and max_index, which
        // keeps groups outside the real zones out of the mesh.
        if (!g.polyhedral && zone_group_inside(g.first_zone, zones->min_index, zones->max_index))
            for (int zn = 0; zn < g.count; ++zn) {
                const int *zn_nodes = g.zone_nodes(zones->nodelist, zn);
                bool valid = true;
                for (int k = 0; k < size && valid; ++k)
                    valid = zn_nodes[k] >= 0 && zn_nodes[k] < nnodes;
                // The fan turns on the zone's first node: five nodes give (0,1,2), (0,2,3) and
                // (0,3,4). Zones of one or two nodes give nothing.
                for (int t = 0; valid && t + 2 < size; ++t) {
                    triangles->push_back(zn_nodes[0]);
                    triangles->push_back(zn_nodes[t + 1]);
                    triangles->push_back(zn_nodes[t + 2]);
                }
            }
    }
    // Nodes used by no triangle get a record too, because the triangles refer to records by node
    // number.
    for (int n = 0; n < nnodes; ++n) {
        records->insert(records->end(), {x[n], y[n], z[n]});
        // Records are 6 floats long with normals and 4 without. Normals take precedence over
        // colours, and with neither the fourth float is 0.
        if (normals)
            records->insert(records->end(), normals + 3 * n, normals + 3 * n + 3);
        else
            records->push_back(colors ? static_cast<float>(colors[n]) : 0.0f);
    }
    return static_cast<int>(triangles->size() / 3);
}

int surf_shaded_rect(const float *x, const float *y, int nx, int ny, int imin, int imax, int jmin,
                     int jmax, const float *z, float zmin, float zmax, int color_mode)
{
    return shaded_grid(true, x, y, nx, ny, imin, imax, jmin, jmax, z, zmin, zmax, color_mode);
}

int surf_shaded_curv(const float *x, const float *y, int nx, int ny, int imin, int imax, int jmin,
                     int jmax, const float *z, float zmin, float zmax, int color_mode)
{
    return shaded_grid(false, x, y, nx, ny, imin, imax, jmin, jmax, z, zmin, zmax, color_mode);
}

int surf_shaded_ucd(const float *x, const float *y, const float *z, int nnodes,
                    const DBzonelist *zones, float zmin, float zmax, int color_mode)
{
    PSetViewIndex(view_index(false));
    PSetZBufferMode(1);
    PSetInteriorStyle(1);
    PSetInteriorShadingMethod(2);
    // The attributes above are already set when this returns early, so even an empty block changes
    // them.
    if (!zones || zones->nzones < 1 || nnodes < 1)
        return 0;
    std::vector<int> colors;
    float *normals = nullptr;
    // kind has to agree with the record layout that surf_ucd_trimesh builds: colour for 4 floats,
    // normal for 6.
    int kind = RUV_DATA_COLOR;
    if (color_mode < 0) {
        colors = height_colors(z, nnodes, zmin, zmax);
    } else {
        normals = surf_normals_ucd(x, y, z, nnodes, zones);
        kind = RUV_DATA_NORMAL;
    }
    std::vector<int> triangles;
    std::vector<float> records;
    int count = surf_ucd_trimesh(x, y, z, nnodes, zones, normals, colors.data(), &triangles,
                                 &records);
    PTriMeshWData3(0, kind, count, nnodes, 0, triangles.data(), nullptr, records.data());
    // In colour mode normals is still null, and freeing null does nothing.
    std::free(normals);
    return 0;
}

namespace {

// Draws every line of constant i, then every line of constant j, within the inclusive range.
// Curvilinear lines are sent straight from the arrays; rectilinear ones are built first.
int wire_grid(bool rect, const float *x, const float *y, const float *z, int nx, int ny, int imin,
              int imax, int jmin, int jmax, int hidden, int color)
{
    // The hiding surface goes first, since it changes the view index that the lines then set for
    // themselves.
    if (hidden)
        hiding_surface(rect, x, y, z, nx, ny, imin, imax, jmin, jmax);
    PSetViewIndex(view_index(true));
    PSetLineColorIndex(color);
    int ni = imax - imin + 1, nj = jmax - jmin + 1;
    if (ni < 1 || nj < 1)
        return 0;
    if (!rect) {
        for (int i = imin; i <= imax; ++i) {
            // Nodes along a line of constant i lie nx entries apart: with nx = 10, i = 2 and jmin
            // = 3 the line starts at 32 and goes on to 42. Lines of constant j are contiguous,
            // hence stride 1.
            long at = i + static_cast<long>(nx) * jmin;
            PPolylineWStride3(x + at, y + at, z + at, nj, nx);
        }
        for (int j = jmin; j <= jmax; ++j) {
            long at = imin + static_cast<long>(nx) * j;
            PPolylineWStride3(x + at, y + at, z + at, ni, 1);
        }
        return 0;
    }
    long m = std::max(ni, nj), all = static_cast<long>(ni) * nj;
    long capacity = m > 5000 ? m : all < 5000 ? all : (5000 / m) * 5000;
    LineSets sets(capacity);
    std::vector<float> lx, ly, lz;
    // x and y hold one value per column or row, so no stride can describe a line; the fixed
    // coordinate is repeated for each point instead.
    for (int i = imin; i <= imax; ++i) {
        lx.assign(nj, x[i]), ly.clear(), lz.clear();
        for (int j = jmin; j <= jmax; ++j)
            ly.push_back(y[j]), lz.push_back(z[i + static_cast<long>(nx) * j]);
        sets.add(lx, ly, lz);
    }
    // Emptying the buffer here keeps lines of the two directions in separate sets.
    sets.flush();
    for (int j = jmin; j <= jmax; ++j) {
        lx.clear(), ly.assign(ni, y[j]), lz.clear();
        for (int i = imin; i <= imax; ++i)
            lx.push_back(x[i]), lz.push_back(z[i + static_cast<long>(nx) * j]);
        sets.add(lx, ly, lz);
    }
    sets.flush();
    return 0;
}

}  // namespace

int surf_wire_rect(const float *x, const float *y, const float *z, int nx, int ny, int imin,
                   int imax, int jmin, int jmax, int hidden, int color)
{
    return wire_grid(true, x, y, z, nx, ny, imin, imax, jmin, jmax, hidden, color);
}

int surf_wire_curv(const float *x, const float *y, const float *z, int nx, int ny, int imin,
                   int imax, int jmin, int jmax, int hidden, int color)
{
    return wire_grid(false, x, y, z, nx, ny, imin, imax, jmin, jmax, hidden, color);
}

int surf_wire_ucd(const float *x, const float *y, const float *z, const int *shapecnt,
                  const int *shapesize, int nshapes, int first_zone, int last_zone,
                  const int *nodelist, int hidden, int color, const int *shapetype)
{
    // With hidden set, pass 0 fills the zones in colour 0 and pass 1 outlines them; otherwise only
    // the outlines are drawn.
    for (int pass = hidden ? 0 : 1; pass < 2; ++pass) {
        bool fill = pass == 0;
        if (fill) {
            PSetViewIndex(view_index(false));
            PSetZBufferMode(1);
            PSetInteriorColorIndex(0);
        } else {
            PSetViewIndex(view_index(true));
            PSetLineColorIndex(color);
        }
        LoopBuffer loops(fill);
        // A walk is used up by its loop, so each pass starts a new one.
        ZoneWalk walk(nodelist, -1, nshapes, shapecnt, shapesize, shapetype);
        for (ZoneGroup g; walk.next(&g);)
            if (g.size > 0 && !g.polyhedral &&
                zone_group_inside(g.first_zone, first_zone, last_zone))
                for (int zn = 0; zn < g.count; ++zn)
                    loops.add(x, y, z, g.zone_nodes(nodelist, zn), g.size);
        loops.flush();
    }
    return 0;
}

// ------------------------------------------------------------- arrows

namespace {

constexpr double PI = 3.14159265358979323846;

// A nonzero fixed length overrides the factor. For magnitude 2 and factor 3 the length is 6, but
// with fixed 5 it is 5.
double arrow_length(double m, float fixed, float factor)
{
    if (fixed != 0)
        return fixed;
    return factor != 0 ? m * factor : m;
}

}  // namespace

int draw_arrows2(const float *x, const float *y, const float *u, const float *v, int count,
                 float angle, float head, float fixed, float factor)
{
    double theta = angle * (4.0 * std::atan(1.0)) / 180.0;
    double s = head > 0 ? head : 0.0;
    // c1 is how far along the shaft the barbs end and c2 how far to the side, both as fractions of
    // the length. A head of 0.25 at 45 degrees gives 0.75 and 0.25.
    double c1 = 1.0 - s, c2 = s * std::tan(theta);
    std::vector<float> bx, by;
    auto flush = [&] {
        if (!bx.empty())
            PDisjointPolyline(static_cast<int>(bx.size() / 2), bx.data(), by.data());
        bx.clear(), by.clear();
    };
    for (int n = 0; n < count; ++n) {
        double m = std::hypot(static_cast<double>(u[n]), static_cast<double>(v[n]));
        // A zero vector gets a zero direction instead of a division by zero. All its points then
        // fall on the base, even with a fixed length.
        double ex = m > 0 ? u[n] / m : 0.0, ey = m > 0 ? v[n] / m : 0.0;
        double L = arrow_length(m, fixed, factor);
        double px = -ey, py = ex;
        double tx = x[n] + L * ex, ty = y[n] + L * ey;
        // The side direction is the shaft turned by 90 degrees. From the origin with u = 4, v = 0,
        // length 4 and the fractions 0.75 and 0.25, the barbs end at (3, 1) and (3, -1).
        double ax = x[n] + L * (c1 * ex + c2 * px), ay = y[n] + L * (c1 * ey + c2 * py);
        double cx = x[n] + L * (c1 * ex - c2 * px), cy = y[n] + L * (c1 * ey - c2 * py);
        // Points are read in pairs as separate segments, so the tip appears three times: the end
        // of the shaft and the start of each barb.
        const double seg[6][2] = {{x[n], y[n]}, {tx, ty}, {ax, ay}, {tx, ty}, {tx, ty}, {cx, cy}};
        for (const auto &p : seg)
            bx.push_back(static_cast<float>(p[0])), by.push_back(static_cast<float>(p[1]));
        // Equality is enough because each arrow adds exactly 6 points.
        if (bx.size() == static_cast<size_t>(6 * ARROW_BATCH))
            flush();
    }
    flush();
    return 0;
}

int draw_arrows3(const float *x, const float *y, const float *z, const float *u, const float *v,
                 const float *w, int count, float angle, float head, float fixed, float factor)
{
    // Limiting the angle to 10 to 80 degrees keeps the tangent positive and well short of its pole
    // at 90.
    double degrees = std::min(80.0, std::max(10.0, static_cast<double>(angle)));
    double theta = degrees * PI / 180.0;
    double s = head > 0 ? head : 0.0;
    double c1 = 1.0 - s, c2 = s * std::tan(theta);
    std::vector<float> sx, sy, sz, heads, normals;
    std::vector<int> ends;
    auto flush_shafts = [&] {
        if (!sx.empty())
            PDisjointPolyline3(static_cast<int>(sx.size() / 2), sx.data(), sy.data(), sz.data());
        sx.clear(), sy.clear(), sz.clear();
    };
    auto flush_heads = [&] {
        if (!ends.empty())
            PFillAreaSetWData3(RUV_DATA_NORMAL, RUV_DATA_NONE, 0, normals.data(),
                               static_cast<int>(ends.size()), ends.data(), heads.data());
        heads.clear(), normals.clear(), ends.clear();
    };
    for (int n = 0; n < count; ++n) {
        double m = std::sqrt(static_cast<double>(u[n]) * u[n] + static_cast<double>(v[n]) * v[n] +
                             static_cast<double>(w[n]) * w[n]);
        // Without a direction no head can be oriented, so zero vectors are left out here, unlike
        // in draw_arrows2. The negated test also drops NaN.
        if (!(m > 0))
            continue;
        double L = arrow_length(m, fixed, factor);
        double e[3] = {u[n] / m, v[n] / m, w[n] / m};
        double r = std::sqrt(e[1] * e[1] + e[2] * e[2]);
        double a[3] = {0, 1, 0}, b[3] = {0, 0, 1};
        // a and b are unit vectors at right angles to e and to each other, spanning the base of
        // the head. For e = (0,0,1) they become (0,1,0) and (-1,0,0). When e lies along x, r is 0
        // and the y and z axes set above serve instead.
        if (r > 0) {
            a[0] = 0, a[1] = e[2] / r, a[2] = -e[1] / r;
            b[0] = -r, b[1] = e[0] * e[1] / r, b[2] = e[0] * e[2] / r;
        }
        double p[3] = {x[n], y[n], z[n]}, t[3];
        for (int c = 0; c < 3; ++c)
            t[c] = p[c] + L * e[c];
        sx.push_back(x[n]), sy.push_back(y[n]), sz.push_back(z[n]);
        sx.push_back(static_cast<float>(t[0])), sy.push_back(static_cast<float>(t[1]));
        sz.push_back(static_cast<float>(t[2]));
        if (sx.size() == static_cast<size_t>(2 * ARROW_BATCH))
            flush_shafts();
        double dir[6][3], q[6][3];
        for (int k = 0; k < 6; ++k) {
            double ck = std::cos(k * PI / 3.0), sk = std::sin(k * PI / 3.0);
            for (int c = 0; c < 3; ++c) {
                // dir leads from the arrow's base to a corner of the head's hexagonal rim, in
                // units of the arrow length; the corners are 60 degrees apart.
                dir[k][c] = c1 * e[c] + c2 * (ck * a[c] + sk * b[c]);
                q[k][c] = p[c] + L * dir[k][c];
            }
        }
        for (int k = 0; k < 6; ++k) {
            // Each triangle joins two neighbouring rim corners to the tip, and the remainder links
            // the sixth corner back to the first. The rim itself is not filled.
            const double *tri[3] = {q[k], t, q[(k + 1) % 6]};
            for (const double *pt : tri)
                for (int c = 0; c < 3; ++c)
                    heads.push_back(static_cast<float>(pt[c]));
            for (int c = 0; c < 3; ++c)
                normals.push_back(static_cast<float>(dir[k][c]));
            // The index of the triangle's last point, so the entries run 2, 5, 8 and start again
            // after each flush.
            ends.push_back(static_cast<int>(heads.size() / 3) - 1);
        }
        if (ends.size() == static_cast<size_t>(6 * ARROW_HEAD_BATCH))
            flush_heads();
    }
    // Shafts and heads are sent at different counts, 300 arrows against 60, so each buffer needs
    // its own final flush.
    flush_shafts();
    flush_heads();
    return 0;
}
