/*
 * Builds small quad and ucd meshes in memory, with node values sampled from a function. Each
 * builder fills the block's own vectors with coordinates, values and, for ucd, a zone list, then
 * finish_quad or ucd_finish points the library structs at that storage. The structs only borrow
 * it, so finishing comes last, and a vector that grows or is replaced later needs the block
 * finished again. Nodes are numbered with i fastest, then j, then k, and the zone lists rely on
 * that.
 */
#include "stream_blocks.h"

#include <algorithm>

// Both ends are included, so axis(0, 4, 5) gives 0, 1, 2, 3, 4. n must be at least 2, because the
// spacing divides by n - 1.
std::vector<float> axis(double lo, double hi, int n)
{
    std::vector<float> a(n);
    for (int k = 0; k < n; k++) a[k] = float(lo + (hi - lo) * k / (n - 1));
    return a;
}

namespace {

void extents(const std::vector<float> *coord, int nd, float *lo, float *hi)
{
    for (int a = 0; a < 3; a++) {
        lo[a] = hi[a] = 0;
        // Unused and empty axes keep the range 0 to 0; on an empty one min_element would return
        // end(), which must not be dereferenced.
        if (a < nd && !coord[a].empty()) {
            lo[a] = *std::min_element(coord[a].begin(), coord[a].end());
            hi[a] = *std::max_element(coord[a].begin(), coord[a].end());
        }
    }
}

// Expects coord and vals to be filled already; coordtype says whether coord holds one list per
// axis or one entry per node.
void finish_quad(QuadBlock *q, int nd, const int *dims, int coordtype, int ncomp)
{
    DBquadmesh &m = q->mesh;
    m.ndims = nd;
    m.coordtype = coordtype;
    m.datatype = DB_FLOAT;
    long n = 1, st = 1;
    for (int a = 0; a < 3; a++) {
        m.dims[a] = a < nd ? dims[a] : 1;
        // The stride is the product of the sizes before this axis: dims 21, 17, 13 give strides 1,
        // 21, 357 and 4641 nodes.
        m.stride[a] = int(st);
        st *= m.dims[a];
        m.min_index[a] = 0;
        m.max_index[a] = m.dims[a] - 1;
        m.coords[a] = a < nd ? q->coord[a].data() : nullptr;
        if (a < nd) n *= dims[a];
    }
    m.nnodes = int(n);
    extents(q->coord, nd, m.min_extents, m.max_extents);
    for (int c = 0; c < ncomp; c++) q->valp[c] = q->vals[c].data();
    q->var.vals = q->valp;
    q->var.nvals = ncomp;
    q->var.nels = int(n);
    q->var.datatype = DB_FLOAT;
    q->var.ndims = nd;
    q->qmd.mesh = &q->mesh;
    q->qmd.vars = &q->varp;
    q->qmd.nvars = 1;
}

void put_values(std::vector<float> *vals, int ncomp, const VecField &f, double x, double y,
                double z)
{
    // Zeroed because a field may set fewer components than are stored. ncomp can be at most 4, the
    // size of v.
    double v[4] = {0, 0, 0, 0};
    f(x, y, z, v);
    for (int c = 0; c < ncomp; c++) vals[c].push_back(float(v[c]));
}

}  // namespace

std::unique_ptr<QuadBlock> rect_block(const std::vector<std::vector<float>> &axes,
                                      const VecField &f, int ncomp)
{
    auto q = std::make_unique<QuadBlock>();
    int nd = int(axes.size()), dims[3] = {1, 1, 1};
    for (int a = 0; a < nd; a++) {
        q->coord[a] = axes[a];
        dims[a] = int(axes[a].size());
    }
    // With two axes this loop runs once and z is 0, without reading axes[2]. The push order has to
    // agree with the strides set in finish_quad.
    for (int k = 0; k < dims[2]; k++)
        for (int j = 0; j < dims[1]; j++)
            for (int i = 0; i < dims[0]; i++)
                put_values(q->vals, ncomp, f, axes[0][i], axes[1][j], nd == 3 ? axes[2][k] : 0);
    finish_quad(q.get(), nd, dims, DB_COLLINEAR, ncomp);
    return q;
}

std::unique_ptr<QuadBlock> curv_block(const std::vector<float> &a, const std::vector<float> &b,
                                      const std::function<void(double, double, double *)> &map,
                                      const VecField &f, int ncomp)
{
    auto q = std::make_unique<QuadBlock>();
    int dims[3] = {int(a.size()), int(b.size()), 1};
    for (int j = 0; j < dims[1]; j++)
        for (int i = 0; i < dims[0]; i++) {
            double p[2];
            map(a[i], b[j], p);
            q->coord[0].push_back(float(p[0]));
            q->coord[1].push_back(float(p[1]));
            // Samples the field at the rounded float position, the one stored in coord, so value
            // and coordinate belong together.
            put_values(q->vals, ncomp, f, float(p[0]), float(p[1]), 0);
        }
    finish_quad(q.get(), 2, dims, DB_NONCOLLINEAR, ncomp);
    return q;
}

// Can be called again on the same block, since counts and pointers are recomputed from the
// vectors. The three shape vectors must run parallel, one entry per group of zones.
void ucd_finish(UcdBlock *u, int ndims, int ncomp)
{
    DBzonelist &zl = u->zl;
    zl.ndims = ndims;
    zl.nshapes = int(u->shapecnt.size());
    zl.shapecnt = u->shapecnt.data();
    zl.shapesize = u->shapesize.data();
    zl.shapetype = u->shapetype.data();
    zl.nodelist = u->nodelist.data();
    zl.lnodelist = int(u->nodelist.size());
    // Counted from the groups because nodelist has no fixed length per zone: groups of 1, 2 and 1
    // make 4 zones, with indices 0 to 3.
    zl.nzones = 0;
    for (int c : u->shapecnt) zl.nzones += c;
    zl.max_index = zl.nzones - 1;
    DBucdmesh &m = u->mesh;
    m.ndims = ndims;
    m.datatype = DB_FLOAT;
    m.nnodes = int(u->coord[0].size());
    for (int a = 0; a < 3; a++) m.coords[a] = a < ndims ? u->coord[a].data() : nullptr;
    extents(u->coord, ndims, m.min_extents, m.max_extents);
    m.zones = &zl;
    for (int c = 0; c < ncomp; c++) u->valp[c] = u->vals[c].data();
    u->var.vals = u->valp;
    u->var.nvals = ncomp;
    u->var.nels = m.nnodes;
    u->var.datatype = DB_FLOAT;
    u->var.ndims = ndims;
    u->var.centering = DB_NODECENT;
    u->umd.mesh = &m;
    u->umd.vars = &u->varp;
    u->umd.nvars = 1;
}

std::unique_ptr<UcdBlock> ucd2_block(const std::vector<float> &a, const std::vector<float> &b,
                                     const VecField &f, int ncomp, bool triangles)
{
    auto u = std::make_unique<UcdBlock>();
    const int ni = int(a.size()), nj = int(b.size());
    for (int j = 0; j < nj; j++)
        for (int i = 0; i < ni; i++) {
            u->coord[0].push_back(a[i]);
            u->coord[1].push_back(b[j]);
            put_values(u->vals, ncomp, f, a[i], b[j], 0);
        }
    auto n = [&](int i, int j) { return i + j * ni; };
    // Zones run with j fastest here, unlike the nodes, so quad (i, j) is zone j + i * (nj - 1).
    for (int i = 0; i + 1 < ni; i++)
        for (int j = 0; j + 1 < nj; j++) {
            // With ni = 3 and nj = 2 the first quad is 0, 3, 4, 1. Its triangles 0-3-4 and 0-4-1
            // keep the same turn.
            int q[4] = {n(i, j), n(i, j + 1), n(i + 1, j + 1), n(i + 1, j)};
            if (triangles)
                u->nodelist.insert(u->nodelist.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
            else
                u->nodelist.insert(u->nodelist.end(), q, q + 4);
        }
    int zones = (ni - 1) * (nj - 1);
    u->shapecnt = {triangles ? 2 * zones : zones};
    u->shapesize = {triangles ? 3 : 4};
    u->shapetype = {triangles ? int(DB_ZONETYPE_TRIANGLE) : int(DB_ZONETYPE_QUAD)};
    ucd_finish(u.get(), 2, ncomp);
    return u;
}

std::unique_ptr<UcdBlock> ucd3_block(const std::vector<float> &a, const std::vector<float> &b,
                                     const std::vector<float> &c, const VecField &f, int ncomp)
{
    auto u = std::make_unique<UcdBlock>();
    const int ni = int(a.size()), nj = int(b.size()), nk = int(c.size());
    for (int k = 0; k < nk; k++)
        for (int j = 0; j < nj; j++)
            for (int i = 0; i < ni; i++) {
                u->coord[0].push_back(a[i]);
                u->coord[1].push_back(b[j]);
                u->coord[2].push_back(c[k]);
                put_values(u->vals, ncomp, f, a[i], b[j], c[k]);
            }
    auto n = [&](int i, int j, int k) { return i + ni * (j + nj * k); };
    // Cell (i, j, k) becomes zone i + (ni - 1) * (j + (nj - 1) * k). The dump tool computes its
    // starting zones from this order, so the loop nesting must stay.
    for (int k = 0; k + 1 < nk; k++)
        for (int j = 0; j + 1 < nj; j++)
            for (int i = 0; i + 1 < ni; i++)
                u->nodelist.insert(u->nodelist.end(),
                                   {n(i, j, k), n(i + 1, j, k), n(i + 1, j + 1, k), n(i, j + 1, k),
                                    n(i, j, k + 1), n(i + 1, j, k + 1), n(i + 1, j + 1, k + 1),
                                    n(i, j + 1, k + 1)});
    u->shapecnt = {(ni - 1) * (nj - 1) * (nk - 1)};
    u->shapesize = {8};
    u->shapetype = {int(DB_ZONETYPE_HEX)};
    ucd_finish(u.get(), 3, ncomp);
    return u;
}

namespace {

// Determinant of the three edges from corner[0] to the other corners, positive when they are
// right-handed in that order.
double hand(const std::vector<float> *coord, const int *nodes, const int corner[4])
{
    double e[3][3];
    for (int k = 0; k < 3; k++)
        for (int a = 0; a < 3; a++)
            e[k][a] = double(coord[a][nodes[corner[k + 1]]]) - coord[a][nodes[corner[0]]];
    return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
           e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
           e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
}

// Turns a zone of the data library's corner order the right way out.
void orient(const std::vector<float> *coord, std::vector<int> &z)
{
    // Indexed by the zone's node count, so only sizes 4, 5, 6 and 8 have usable rows. Each row
    // names a corner and the three nodes joined to it by edges.
    static const int corners[9][4] = {{}, {}, {}, {}, {0, 1, 2, 3}, {0, 1, 3, 4}, {0, 1, 3, 4},
                                      {}, {0, 1, 3, 4}};
    if (hand(coord, z.data(), corners[z.size()]) > 0) return;
    // Each swap mirrors the zone but keeps its edges. A pyramid reverses its base and leaves the
    // apex last; a prism, whose triangles are 0-3-4 and 1-2-5, reverses both together; a
    // hexahedron trades its two end faces.
    switch (z.size()) {
    case 4: std::swap(z[1], z[2]); break;
    case 5: std::swap(z[1], z[3]); break;
    case 6: std::swap(z[3], z[4]), std::swap(z[2], z[5]); break;
    default:
        for (int k = 0; k < 4; k++) std::swap(z[k], z[k + 4]);
    }
}

}  // namespace

std::unique_ptr<UcdBlock> solid_block(const std::vector<float> &a, const std::vector<float> &b,
                                      const std::vector<float> &c,
                                      const std::function<char(int i, int j)> &column,
                                      const VecField &f, int ncomp)
{
    auto u = std::make_unique<UcdBlock>();
    const int ni = int(a.size()), nj = int(b.size()), nk = int(c.size());
    // Returns the new node's index. Grid nodes go in first so that n(i, j, k) finds them; cell
    // centres follow from index ni * nj * nk on.
    auto add_node = [&](double x, double y, double z) {
        u->coord[0].push_back(float(x));
        u->coord[1].push_back(float(y));
        u->coord[2].push_back(float(z));
        put_values(u->vals, ncomp, f, float(x), float(y), float(z));
        return int(u->coord[0].size()) - 1;
    };
    for (int k = 0; k < nk; k++)
        for (int j = 0; j < nj; j++)
            for (int i = 0; i < ni; i++) add_node(a[i], b[j], c[k]);
    auto n = [&](int i, int j, int k) { return i + ni * (j + nj * k); };
    // A blank stands for no cell. The guard keeps column from being called outside the grid.
    auto kind = [&](int i, int j) {
        return i < 0 || j < 0 || i >= ni - 1 || j >= nj - 1 ? ' ' : column(i, j);
    };
    std::vector<std::vector<int>> groups[4];  // hexahedra, prisms, pyramids, tetrahedra
    auto put = [&](int g, std::vector<int> z) {
        orient(u->coord, z);
        groups[g].push_back(z);
    };
    for (int k = 0; k + 1 < nk; k++)
        for (int j = 0; j + 1 < nj; j++)
            for (int i = 0; i + 1 < ni; i++) {
                const char K = kind(i, j);
                if (K == 'h') {
                    put(0, {n(i, j, k), n(i + 1, j, k), n(i + 1, j + 1, k), n(i, j + 1, k),
                            n(i, j, k + 1), n(i + 1, j, k + 1), n(i + 1, j + 1, k + 1),
                            n(i, j + 1, k + 1)});
                    continue;
                }
                if (K == 'p') {
                    // On increasing axes both prisms have a negative determinant as listed (-1 for
                    // a unit cell), so orient mirrors them.
                    put(1, {n(i, j, k), n(i, j, k + 1), n(i + 1, j + 1, k + 1), n(i + 1, j + 1, k),
                            n(i + 1, j, k), n(i + 1, j, k + 1)});
                    put(1, {n(i, j, k), n(i, j, k + 1), n(i, j + 1, k + 1), n(i, j + 1, k),
                            n(i + 1, j + 1, k), n(i + 1, j + 1, k + 1)});
                    continue;
                }
                // Any letter but 'h' and 'p' gets here, and one other than 't' is treated as 'y'.
                const int centre = add_node((double(a[i]) + a[i + 1]) / 2, (double(b[j]) + b[j + 1]) / 2,
                                            (double(c[k]) + c[k + 1]) / 2);
                // The six faces as cycles, with the column across each (the
                // cell's own column above and below).
                struct Face {
                    int q[4];
                    char across;
                    bool level;
                } faces[6] = {
                    {{n(i, j, k), n(i, j + 1, k), n(i, j + 1, k + 1), n(i, j, k + 1)}, kind(i - 1, j), false},
                    {{n(i + 1, j, k), n(i + 1, j, k + 1), n(i + 1, j + 1, k + 1), n(i + 1, j + 1, k)},
                     kind(i + 1, j), false},
                    {{n(i, j, k), n(i, j, k + 1), n(i + 1, j, k + 1), n(i + 1, j, k)}, kind(i, j - 1), false},
                    {{n(i, j + 1, k), n(i + 1, j + 1, k), n(i + 1, j + 1, k + 1), n(i, j + 1, k + 1)},
                     kind(i, j + 1), false},
                    {{n(i, j, k), n(i + 1, j, k), n(i + 1, j + 1, k), n(i, j + 1, k)}, K, true},
                    {{n(i, j, k + 1), n(i, j + 1, k + 1), n(i + 1, j + 1, k + 1), n(i + 1, j, k + 1)}, K,
                     true},
                };
                for (const Face &F : faces) {
                    // A 't' cell keeps a side face whole where the neighbour is 'h', 'p' or 'y',
                    // because those have a quadrilateral there and two triangles would not match
                    // it.
                    const bool cut = K == 't' && (F.across == 't' || F.across == ' ' || F.level);
                    if (!cut) {
                        put(2, {F.q[0], F.q[1], F.q[2], F.q[3], centre});
                        continue;
                    }
                    // Starting from the smallest node makes both cells pick the same diagonal,
                    // though they list the face in opposite directions. With ni = 3 and nj = 2,
                    // cells 0 and 1 hold their common face as 1, 7, 10, 4 and 1, 4, 10, 7; both
                    // cut along 1-10.
                    int m = 0;
                    for (int q = 1; q < 4; q++)
                        if (F.q[q] < F.q[m]) m = q;
                    const int d0 = F.q[m], d1 = F.q[(m + 1) % 4], d2 = F.q[(m + 2) % 4],
                              d3 = F.q[(m + 3) % 4];
                    put(3, {d0, d1, d2, centre});
                    put(3, {d0, d2, d3, centre});
                }
            }
    const int types[4] = {DB_ZONETYPE_HEX, DB_ZONETYPE_PRISM, DB_ZONETYPE_PYRAMID, DB_ZONETYPE_TET};
    // Zones end up ordered by shape, so in a mixed grid their indices don't follow the cells.
    // Empty groups are skipped because the size is read from a group's first zone.
    for (int g = 0; g < 4; g++) {
        if (groups[g].empty()) continue;
        for (const auto &z : groups[g]) u->nodelist.insert(u->nodelist.end(), z.begin(), z.end());
        u->shapecnt.push_back(int(groups[g].size()));
        u->shapesize.push_back(int(groups[g][0].size()));
        u->shapetype.push_back(types[g]);
    }
    ucd_finish(u.get(), 3, ncomp);
    return u;
}

// Builds four plain hexahedra, then rewrites the middle two as polyhedra on the same nodes and
// values.
std::unique_ptr<UcdBlock> polyhedra_row(const VecField &f)
{
    auto u = ucd3_block(axis(0, 4, 5), axis(0, 1, 2), axis(0, 1, 2), f, 3);
    const std::vector<int> hexes = u->nodelist;
    std::vector<int> list(hexes.begin(), hexes.begin() + 8);
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1},
                             {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
    for (int cube = 1; cube <= 2; cube++) {
        // A polyhedron is its face count, then a node count and the nodes for each face: 1 + 6 *
        // (1 + 4) = 31 entries, so two fill the 62 given as shapesize. The four zones start at 0,
        // 8, 39 and 70.
        list.push_back(6);
        for (const auto &face : faces) {
            list.push_back(4);
            for (int c : face) list.push_back(hexes[8 * cube + c]);
        }
    }
    list.insert(list.end(), hexes.begin() + 24, hexes.end());
    u->nodelist = list;
    u->shapecnt = {1, 2, 1};
    u->shapesize = {8, 62, 8};
    u->shapetype = {DB_ZONETYPE_HEX, DB_ZONETYPE_POLYHEDRON, DB_ZONETYPE_HEX};
    // Needed a second time, because the first finish described the zone list that was just
    // replaced.
    ucd_finish(u.get(), 3, 3);
    return u;
}
