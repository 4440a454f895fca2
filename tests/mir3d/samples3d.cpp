/*
 * Builds small grids on the unit cube with known material fractions and turns them into
 * unstructured zone lists and boundary faces. A grid starts as nodes from empty_grid, then gets
 * one fraction list per cell, either sampled from a material function or computed exactly for a
 * slab. make_ucd3 reads those nodes and cells and splits each cell into zones that inherit its
 * fractions. Everything relies on one numbering, with i fastest, then j, then k, for nodes and
 * cells alike, so that plain index arithmetic links the grid, the zone lists and the faces.
 */
#include "tests/mir3d/samples3d.h"

#include <algorithm>
#include <cmath>
#include <map>

// The spacing is uniform and equal on the three axes, so the first interval stands for all of
// them; n must be at least 1 for axis[1] to exist.
double Grid3::cell_volume() const
{
    const double h = axis[1] - axis[0];
    return h * h * h;
}

namespace {

// Fills only the nodes; the caller must push n * n * n entries into cell, i fastest. Node (i, j,
// k) lands at i + m * (j + m * k) with m = n + 1, which make_ucd3 computes again.
Grid3 empty_grid(int n)
{
    Grid3 g;
    g.n = n;
    for (int i = 0; i <= n; i++) g.axis.push_back(static_cast<float>(i) / n);
    for (int k = 0; k <= n; k++)
        for (int j = 0; j <= n; j++)
            for (int i = 0; i <= n; i++) {
                g.x.push_back(g.axis[i]);
                g.y.push_back(g.axis[j]);
                g.z.push_back(g.axis[k]);
            }
    return g;
}

}  // namespace

// The centre is off the middle of the cube, but the sphere stays inside it, reaching from 0.22 to
// 0.82 in y. Points exactly on the surface count as material 2.
int sphere_material(double x, double y, double z)
{
    const double dx = x - 0.47, dy = y - 0.52, dz = z - 0.49;
    return dx * dx + dy * dy + dz * dz < 0.3 * 0.3 ? 1 : 2;
}

// Compares squared distances from the centre: at (0.7, 0.5, 0.5) r2 is 0.04, between 0.0256 and
// 0.1296, which gives material 2.
int nested_material(double x, double y, double z)
{
    const double dx = x - 0.5, dy = y - 0.5, dz = z - 0.5, r2 = dx * dx + dy * dy + dz * dz;
    return r2 < 0.16 * 0.16 ? 1 : r2 < 0.36 * 0.36 ? 2 : 3;
}

Grid3 make_grid3(int n, const MaterialAt &mat, int s)
{
    Grid3 g = empty_grid(n);
    const double h = 1.0 / n;
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                std::map<int, int> count;
                for (int c = 0; c < s * s * s; c++) {
                    // Splits c into three sample indices, each taken at the middle of its subcell:
                    // with s = 5, c = 37 gives a = 2, b = 2, d = 1, which is 0.5, 0.5 and 0.3 of
                    // the way across the cell.
                    const int a = c % s, b = (c / s) % s, d = c / (s * s);
                    count[mat((i + (a + 0.5) / s) * h, (j + (b + 0.5) / s) * h,
                              (k + (d + 0.5) / s) * h)]++;
                }
                std::map<int, int> seen;
                // Probes 0 to 7 are the corners, with bits 0, 1 and 2 of c choosing the far side
                // in x, y and z; probe 8 is the centre.
                for (int c = 0; c < 9; c++) {
                    const double f = c == 8 ? 0.5 : 0;
                    const double px = (i + (c == 8 ? f : (c & 1))) * h,
                                 py = (j + (c == 8 ? f : ((c >> 1) & 1))) * h,
                                 pz = (k + (c == 8 ? f : ((c >> 2) & 1))) * h;
                    seen[mat(px, py, pz)]++;
                }
                Fractions fr;
                if (count.size() == 1 && seen.size() > 1) {
                    const int own = count.begin()->first;
                    int other = own;
                    // The map is ordered by material number, so if several others were seen, the
                    // highest one is kept.
                    for (auto &e : seen)
                        if (e.first != own) other = e.first;
                    fr = {{own, 0.98f}, {other, 0.02f}};
                } else {
                    for (auto &e : count)
                        fr.push_back({e.first, static_cast<float>(e.second) / (s * s * s)});
                }
                g.cell.push_back(fr);
            }
    return g;
}

Grid3 make_slab(int n, double a)
{
    Grid3 g = empty_grid(n);
    const double h = 1.0 / n;
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                // The part of the cell's width below a, clamped to 0..1: for n = 3 and a = 0.5,
                // the raw values 1.5, 0.5 and -0.5 give a full cell, a half and half cell and an
                // empty one. Full and empty cells get a single entry, so no zero fraction is
                // stored.
                const double f = std::min(1.0, std::max(0.0, (a - i * h) / h));
                if (f >= 1)
                    g.cell.push_back({{1, 1.0f}});
                else if (f <= 0)
                    g.cell.push_back({{2, 1.0f}});
                else
                    g.cell.push_back({{1, static_cast<float>(f)}, {2, static_cast<float>(1 - f)}});
            }
    return g;
}

MatArrays quad_material(const Grid3 &g)
{
    return make_material(g.cell);
}

namespace {

// The triple product of the edges from a, six times the tetrahedron's volume. It is positive when
// d lies on the side that (b - a) x (c - a) points to, and swapping two nodes flips its sign;
// make_ucd3 uses only the sign.
float signed_volume(const Ucd3Sample &u, int a, int b, int c, int d)
{
    const float p[3] = {u.x[b] - u.x[a], u.y[b] - u.y[a], u.z[b] - u.z[a]},
                q[3] = {u.x[c] - u.x[a], u.y[c] - u.y[a], u.z[c] - u.z[a]},
                r[3] = {u.x[d] - u.x[a], u.y[d] - u.y[a], u.z[d] - u.z[a]};
    return p[0] * (q[1] * r[2] - q[2] * r[1]) - p[1] * (q[0] * r[2] - q[2] * r[0]) +
           p[2] * (q[0] * r[1] - q[1] * r[0]);
}

}  // namespace

Ucd3Sample make_ucd3(const Grid3 &g, UcdKind kind)
{
    Ucd3Sample u;
    u.x = g.x;
    u.y = g.y;
    u.z = g.z;
    const int n = g.n, m = n + 1;
    auto node = [&](int i, int j, int k) { return i + m * (j + m * k); };
    std::vector<Fractions> zones;
    const UcdKind kinds[4] = {UcdKind::HEX, UcdKind::TET, UcdKind::PRISM, UcdKind::PYRAMID};
    for (int pass = 0; pass < 4; pass++) {
    // A mixed block takes the kinds in turn from cell to cell, each kind's
    // zones in a group of their own.
    const UcdKind cell_kind = kind == UcdKind::MIXED ? kinds[pass] : kind;
    // A single kind needs one pass; further passes would add the same zones again.
    if (kind != UcdKind::MIXED && pass > 0) break;
    const size_t before = zones.size();
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                if (kind == UcdKind::MIXED && kinds[(i + j + k) % 4] != cell_kind) continue;
                // Hides the parameter, so that MIXED never reaches the branches below, where the
                // last else takes whatever is not a hexahedron, tetrahedron or prism.
                const UcdKind kind = cell_kind;
                const Fractions &fr = g.cell[i + n * (j + n * k)];
                int h[8];
                for (int c = 0; c < 8; c++) {
                    // Corners 0 to 3 go round the lower k face and 4 to 7 lie above them in the
                    // same order, so corner c + 4 is directly over corner c.
                    static const int di[8] = {0, 1, 1, 0, 0, 1, 1, 0}, dj[8] = {0, 0, 1, 1, 0, 0, 1, 1};
                    h[c] = node(i + di[c], j + dj[c], k + (c >= 4));
                }
                // Nodes and fractions are appended together, which keeps the material list in step
                // with the zone order.
                auto add = [&](std::vector<int> nd) {
                    u.nodelist.insert(u.nodelist.end(), nd.begin(), nd.end());
                    zones.push_back(fr);
                };
                if (kind == UcdKind::HEX) {
                    add({h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]});
                } else if (kind == UcdKind::TET) {
                    // Six tetrahedra round the diagonal from corner 0 to corner 6.
                    static const int path[6][2] = {{1, 2}, {1, 5}, {3, 2}, {3, 7}, {4, 5}, {4, 7}};
                    // Every cell uses the same diagonal, so neighbours cut their shared face along
                    // the same line. Path {1, 2} already has a positive volume, while {1, 5} is
                    // negative and becomes corners 0, 1, 6, 5.
                    for (const auto &p : path) {
                        std::vector<int> t = {h[0], h[p[0]], h[p[1]], h[6]};
                        if (signed_volume(u, t[0], t[1], t[2], t[3]) < 0) std::swap(t[2], t[3]);
                        add(t);
                    }
                } else if (kind == UcdKind::PRISM) {
                    // Two prisms along z, split by the plane through corners 0, 2, 4, 6.
                    const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
                    for (const auto &t : tri) {
                        int a0 = h[t[0]], a1 = h[t[1]], a2 = h[t[2]];
                        int b0 = h[t[0] + 4], b1 = h[t[1] + 4], b2 = h[t[2] + 4];
                        // Both ends are swapped together, so that each a node stays paired with
                        // the b node above it.
                        if (signed_volume(u, a0, b0, a1, a2) < 0) {
                            std::swap(a1, a2);
                            std::swap(b1, b2);
                        }
                        add({a0, b0, b1, a1, a2, b2});
                    }
                } else {
                    // The new centre node follows all nodes so far, the first at index m * m * m.
                    // It must be stored before the loop over the faces, since signed_volume reads
                    // its coordinates through this index.
                    const int c = static_cast<int>(u.x.size());
                    u.x.push_back((g.axis[i] + g.axis[i + 1]) / 2);
                    u.y.push_back((g.axis[j] + g.axis[j + 1]) / 2);
                    u.z.push_back((g.axis[k] + g.axis[k + 1]) / 2);
                    static const int faces[6][4] = {{0, 1, 2, 3}, {1, 5, 6, 2}, {2, 6, 7, 3},
                                                    {3, 7, 4, 0}, {0, 4, 5, 1}, {7, 6, 5, 4}};
                    for (const auto &f : faces) {
                        std::vector<int> p = {h[f[0]], h[f[1]], h[f[2]], h[f[3]], c};
                        // Exchanging the two neighbours of p[0] reverses the turn of the base and
                        // leaves the apex last.
                        if (signed_volume(u, p[0], p[1], p[3], p[4]) < 0) std::swap(p[1], p[3]);
                        add(p);
                    }
                }
            }
    const int count = static_cast<int>(zones.size() - before);
    // A small mixed grid may have no cell for some kind: with n = 1 only the hexahedron occurs,
    // and no empty group is written.
    if (count == 0) continue;
    u.shapecnt.push_back(count);
    u.shapesize.push_back(cell_kind == UcdKind::HEX ? 8 : cell_kind == UcdKind::TET ? 4 : cell_kind == UcdKind::PRISM ? 6 : 5);
    u.shapetype.push_back(cell_kind == UcdKind::HEX ? 38 : cell_kind == UcdKind::TET ? 34 : cell_kind == UcdKind::PRISM ? 36 : 35);
    }
    u.nzones = static_cast<int>(zones.size());
    u.mat = make_material(zones);
    return u;
}

// The sample must come from make_ucd3 with kind HEX on the same grid: only then is zone z also
// cell z, with its nodes at 8 * z. The result has 6 * n * n faces, 54 for n = 3.
FaceList3 outer_faces(const Grid3 &g, const Ucd3Sample &hex)
{
    static const int faces[6][4] = {{0, 1, 2, 3}, {1, 5, 6, 2}, {2, 6, 7, 3},
                                    {3, 7, 4, 0}, {0, 4, 5, 1}, {7, 6, 5, 4}};
    // Face f looks at the neighbour one step along: -k, +i, +j, -i, -j, +k.
    static const int step[6][3] = {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    FaceList3 out;
    const int n = g.n;
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                const int z = i + n * (j + n * k);
                for (int f = 0; f < 6; f++) {
                    const int a = i + step[f][0], b = j + step[f][1], c = k + step[f][2];
                    // A neighbour inside the grid means the face is shared, so it is left out;
                    // with n = 3, cell (0, 0, 0) keeps its -k, -i and -j faces.
                    if (a >= 0 && a < n && b >= 0 && b < n && c >= 0 && c < n) continue;
                    for (int q : faces[f]) out.nodelist.push_back(hex.nodelist[8 * z + q]);
                    out.zoneno.push_back(z);
                    out.nfaces++;
                }
            }
    return out;
}
