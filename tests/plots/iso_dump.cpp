// Writes the iso-surface kernels' inputs and outputs for the VTK
// comparison (iso_vs_vtk.py): a rectilinear sphere, a warped curvilinear
// copy and a grid of tetrahedra, pyramids, prisms and hexahedra; then
// seeded noise, whose cells reach every case, on a rectilinear block, its
// warped copy, its cells as hexahedra, as prisms and as a conforming mix of
// all four solids, and the two stacked cells of an ambiguous face.
//
// Usage: kvx_iso_dump DIR.  Files per case NAME: NAME_meta.txt (one line of
// numbers), NAME_points.f32 (x y z per node), NAME_values.f32,
// NAME_verts.f32 (our IsoVertex list), NAME_tris.i32, for zone grids
// NAME_cells.i32 (shape type, node count, nodes, per zone) and for
// rectilinear noise blocks NAME_axes.f32 (the x, then y, then z axis).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/plots/kernels.h"
#include "engine/plots/shapes.h"
#include "engine/program/layers.h"

namespace {

std::string dir;

template <class T>
void write(const std::string &name, const std::vector<T> &v)
{
    FILE *f = fopen((dir + "/" + name).c_str(), "wb");
    if (!f || fwrite(v.data(), sizeof(T), v.size(), f) != v.size()) {
        fprintf(stderr, "kvx_iso_dump: cannot write %s\n", name.c_str());
        exit(1);
    }
    fclose(f);
}

void write_meta(const std::string &name, const std::string &text)
{
    FILE *f = fopen((dir + "/" + name + "_meta.txt").c_str(), "w");
    fprintf(f, "%s\n", text.c_str());
    fclose(f);
}

void write_surface(const std::string &name, float *verts, int nverts, int stride, int *tris,
                   int ntris)
{
    write(name + "_verts.f32", std::vector<float>(verts, verts + static_cast<long>(nverts) * stride));
    write(name + "_tris.i32", std::vector<int>(tris, tris + 3L * ntris));
    free(verts);
    free(tris);
}

double dist(double x, double y, double z, const double *c)
{
    return std::sqrt((x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1]) + (z - c[2]) * (z - c[2]));
}

void structured()
{
    const int n = 64;
    const double c[3] = {31.6, 32.2, 31.9}, iso = 20;
    std::vector<float> axis(n), values, px, py, pz, points;
    for (int i = 0; i < n; i++) axis[i] = float(i);
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                values.push_back(static_cast<float>(dist(i, j, k, c)));
                // The warped copy: every node moved, the field kept.
                const float x = i + 1.5f * std::sin(j * 0.1f), y = j + 1.0f * std::sin(k * 0.13f),
                            z = k + 0.8f * std::sin(i * 0.07f);
                px.push_back(x);
                py.push_back(y);
                pz.push_back(z);
                points.insert(points.end(), {x, y, z});
            }
    write("rect_values.f32", values);
    write("curv_values.f32", values);
    write("curv_points.f32", points);
    // Dimensions, level, the centre of the distance field.
    write_meta("rect", "64 64 64 20 31.6 32.2 31.9");
    write_meta("curv", "64 64 64 20 31.6 32.2 31.9");
    float *v;
    int *t, nv, nt;
    gen_iso_rect(iso, values.data(), n, n, n, axis.data(), axis.data(), axis.data(), &v, &nv, &t, &nt);
    write_surface("rect", v, nv, 6, t, nt);
    gen_iso_curv(iso, values.data(), n, n, n, px.data(), py.data(), pz.data(), &v, &nv, &t, &nt);
    write_surface("curv", v, nv, 6, t, nt);
}

struct Grid {
    std::vector<float> x, y, z;
    std::vector<int> groups[4];  // tets, pyramids, prisms, hexes: node lists
    int add(float a, float b, float c)
    {
        x.push_back(a);
        y.push_back(b);
        z.push_back(c);
        return static_cast<int>(x.size()) - 1;
    }
    // Appends a zone, turning it to positive handedness.
    void zone(const kvx_shapes::Shape &s, int g, std::vector<int> nd)
    {
        auto hand = [&]() {
            const int o = nd[s.hand[0]], a = nd[s.hand[1]], b = nd[s.hand[2]], c = nd[s.hand[3]];
            const double u[3] = {x[a] - x[o], y[a] - y[o], z[a] - z[o]};
            const double v[3] = {x[b] - x[o], y[b] - y[o], z[b] - z[o]};
            const double w[3] = {x[c] - x[o], y[c] - y[o], z[c] - z[o]};
            return u[0] * (v[1] * w[2] - v[2] * w[1]) + u[1] * (v[2] * w[0] - v[0] * w[2]) +
                   u[2] * (v[0] * w[1] - v[1] * w[0]);
        };
        if (hand() < 0) {
            if (s.type == kvx_shapes::TYPE_TET) std::swap(nd[1], nd[2]);
            if (s.type == kvx_shapes::TYPE_PYRAMID) std::swap(nd[1], nd[3]);
        }
        groups[g].insert(groups[g].end(), nd.begin(), nd.end());
    }
};

// Writes a zone grid with its node values and our surface of it at iso;
// meta_tail ends the meta line (after the node and zone counts).
void contour_zones(const std::string &name, const Grid &g, const std::vector<float> &values,
                   double iso, const std::string &meta_tail)
{
    const int types[4] = {34, 35, 36, 38}, sizes[4] = {4, 5, 6, 8};
    std::vector<int> nodelist, cells;
    int shapecnt[4], nzones = 0;
    for (int t = 0; t < 4; t++) {
        shapecnt[t] = static_cast<int>(g.groups[t].size()) / sizes[t];
        nzones += shapecnt[t];
        nodelist.insert(nodelist.end(), g.groups[t].begin(), g.groups[t].end());
        for (int z = 0; z < shapecnt[t]; z++) {
            cells.push_back(types[t]);
            cells.push_back(sizes[t]);
            cells.insert(cells.end(), g.groups[t].begin() + z * sizes[t],
                         g.groups[t].begin() + (z + 1) * sizes[t]);
        }
    }
    const int nnodes = static_cast<int>(g.x.size());
    std::vector<float> points;
    for (int p = 0; p < nnodes; p++) points.insert(points.end(), {g.x[p], g.y[p], g.z[p]});
    write(name + "_values.f32", values);
    write(name + "_points.f32", points);
    write(name + "_cells.i32", cells);
    write_meta(name, std::to_string(nnodes) + " " + std::to_string(nzones) + meta_tail);
    int *start, *upper, nedges;
    if (gen_edge_list(nodelist.data(), shapecnt, sizes, 4, nnodes, &start, &upper, &nedges) != 0)
        exit(1);
    float *v;
    int *t, nv, nt;
    if (gen_iso_ucd(iso, values.data(), nullptr, 0, 0, nodelist.data(), nzones, shapecnt, sizes,
                    types, 4, 0, nzones, start, upper, nedges, g.x.data(), g.y.data(), g.z.data(),
                    nnodes, &v, &nv, &t, &nt) != 0)
        exit(1);
    write_surface(name, v, nv, 6, t, nt);
    free(start);
    free(upper);
}

void zones()
{
    const int n = 20;
    const double c[3] = {10.3, 9.8, 10.1}, iso = 7;
    Grid g;
    auto node = [&](int i, int j, int k) { return i + (n + 1) * (j + (n + 1) * k); };
    for (int k = 0; k <= n; k++)
        for (int j = 0; j <= n; j++)
            for (int i = 0; i <= n; i++) g.add(float(i), float(j), float(k));
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                int cn[8];
                for (int q = 0; q < 8; q++) {
                    const int di = (q == 1 || q == 2 || q == 5 || q == 6), dj = (q == 2 || q == 3 || q == 6 || q == 7);
                    cn[q] = node(i + di, j + dj, k + q / 4);
                }
                switch ((i + 2 * j + 3 * k) % 4) {
                case 0:
                    g.zone(kvx_shapes::HEX, 3, {cn[0], cn[1], cn[2], cn[3], cn[4], cn[5], cn[6], cn[7]});
                    break;
                case 1:
                    g.zone(kvx_shapes::PRISM, 2, {cn[0], cn[4], cn[5], cn[1], cn[2], cn[6]});
                    g.zone(kvx_shapes::PRISM, 2, {cn[0], cn[4], cn[6], cn[2], cn[3], cn[7]});
                    break;
                default: {
                    const int e = g.add(i + 0.5f, j + 0.5f, k + 0.5f);
                    for (int f = 0; f < 6; f++) {
                        const int *fc = kvx_shapes::HEX.faces[f];
                        const int b[4] = {cn[fc[0]], cn[fc[1]], cn[fc[2]], cn[fc[3]]};
                        if ((i + 2 * j + 3 * k) % 4 == 2) {
                            g.zone(kvx_shapes::PYRAMID, 1, {b[0], b[1], b[2], b[3], e});
                        } else {
                            g.zone(kvx_shapes::TET, 0, {b[0], b[1], b[2], e});
                            g.zone(kvx_shapes::TET, 0, {b[0], b[2], b[3], e});
                        }
                    }
                }
                }
            }
    const int nnodes = static_cast<int>(g.x.size());
    std::vector<float> values;
    for (int p = 0; p < nnodes; p++) values.push_back(static_cast<float>(dist(g.x[p], g.y[p], g.z[p], c)));
    contour_zones("ucd", g, values, iso, " 7 10.3 9.8 10.1");
}

// Seeded noise in [0, 1), the same on every machine.
struct Noise {
    unsigned seed;
    float next()
    {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) & 0xffff) / 65536.0f;
    }
};

// A noise block of ni x nj x nk nodes on jittered axes.
struct NoiseBlock {
    int ni, nj, nk;
    std::vector<float> axis[3], values;
    NoiseBlock(int a, int b, int c, unsigned seed) : ni(a), nj(b), nk(c)
    {
        Noise n{seed};
        const int dims[3] = {ni, nj, nk};
        for (int d = 0; d < 3; d++)
            for (int i = 0; i < dims[d]; i++) axis[d].push_back(float(i) + 0.4f * n.next());
        for (long p = 0; p < static_cast<long>(ni) * nj * nk; p++) values.push_back(n.next());
    }
    int node(int i, int j, int k) const { return i + ni * (j + nj * k); }
    // The corners of cell (i, j, k) in the hexahedron's order.
    void corners(int i, int j, int k, int cn[8]) const
    {
        for (int q = 0; q < 8; q++) {
            const int di = q == 1 || q == 2 || q == 5 || q == 6, dj = q == 2 || q == 3 || q == 6 || q == 7;
            cn[q] = node(i + di, j + dj, k + q / 4);
        }
    }
    // The nodes as a zone grid (no zones yet).
    Grid grid() const
    {
        Grid g;
        for (int k = 0; k < nk; k++)
            for (int j = 0; j < nj; j++)
                for (int i = 0; i < ni; i++) g.add(axis[0][i], axis[1][j], axis[2][k]);
        return g;
    }
};

void write_structured(const std::string &name, const NoiseBlock &b, double iso, bool curvilinear,
                      const std::vector<float> &values)
{
    write(name + "_values.f32", values);
    std::vector<float> axes;
    for (int d = 0; d < 3; d++) axes.insert(axes.end(), b.axis[d].begin(), b.axis[d].end());
    write(name + "_axes.f32", axes);
    char meta[96];
    snprintf(meta, sizeof meta, "%d %d %d %.9g", b.ni, b.nj, b.nk, iso);
    write_meta(name, meta);
    float *v;
    int *t, nv, nt;
    if (!curvilinear) {
        gen_iso_rect(iso, values.data(), b.ni, b.nj, b.nk, b.axis[0].data(), b.axis[1].data(),
                     b.axis[2].data(), &v, &nv, &t, &nt);
    } else {
        // A smooth warp of every node, the field kept.
        std::vector<float> px, py, pz, points;
        for (int k = 0; k < b.nk; k++)
            for (int j = 0; j < b.nj; j++)
                for (int i = 0; i < b.ni; i++) {
                    const float x = b.axis[0][i] + 0.3f * std::sin(b.axis[1][j] * 0.4f),
                                y = b.axis[1][j] + 0.2f * std::sin(b.axis[2][k] * 0.3f),
                                z = b.axis[2][k] + 0.25f * std::sin(b.axis[0][i] * 0.5f);
                    px.push_back(x);
                    py.push_back(y);
                    pz.push_back(z);
                    points.insert(points.end(), {x, y, z});
                }
        write(name + "_points.f32", points);
        gen_iso_curv(iso, values.data(), b.ni, b.nj, b.nk, px.data(), py.data(), pz.data(), &v,
                     &nv, &t, &nt);
    }
    write_surface(name, v, nv, 6, t, nt);
}

// The cells of a noise block as zones: hexahedra, two prisms each, or a
// conforming mix of all four solids (see mixed_cell).
enum class Cells { HEX, PRISM, MIXED };

// Cell (i, j, k) of the mix: the two lowest layers are cut into six
// tetrahedra along the cell's main diagonal, so that every side is halved
// along its diagonal from its lowest corner, as the neighbours halve it;
// the third layer puts pyramids on a centre node over the top and the four
// sides and two tetrahedra on the halved bottom; above, whole rows along x
// are prism pairs with their triangles on the x sides, and the other cells
// alternate between hexahedra and six pyramids on a centre node.
void mixed_cell(const NoiseBlock &b, Grid &g, std::vector<float> &values, Noise &n, int i, int j,
                int k)
{
    int cn[8];
    b.corners(i, j, k, cn);
    auto centre = [&]() {
        values.push_back(n.next());
        return g.add((b.axis[0][i] + b.axis[0][i + 1]) / 2, (b.axis[1][j] + b.axis[1][j + 1]) / 2,
                     (b.axis[2][k] + b.axis[2][k + 1]) / 2);
    };
    if (k < 2) {
        // Paths from corner 0 to corner 6, one axis at a time; corner_of
        // takes x + 2y + 4z to the corner.
        static const int order[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                        {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        static const int corner_of[8] = {0, 1, 3, 2, 4, 5, 7, 6};
        for (const auto &o : order) {
            int at = 0;
            std::vector<int> nd = {cn[0]};
            for (int s = 0; s < 3; s++) {
                at |= 1 << o[s];
                nd.push_back(cn[corner_of[at]]);
            }
            g.zone(kvx_shapes::TET, 0, nd);
        }
        return;
    }
    if (k == 2) {
        const int e = centre();
        for (int f = 1; f < 6; f++) {
            const int *fc = kvx_shapes::HEX.faces[f];
            g.zone(kvx_shapes::PYRAMID, 1, {cn[fc[0]], cn[fc[1]], cn[fc[2]], cn[fc[3]], e});
        }
        g.zone(kvx_shapes::TET, 0, {cn[0], cn[1], cn[2], e});
        g.zone(kvx_shapes::TET, 0, {cn[0], cn[2], cn[3], e});
        return;
    }
    if ((j + k) % 3 == 0) {
        // Triangles (0 3 7) and (0 7 4) on the side x = i, their copies
        // one step along x on the side x = i + 1.
        g.zone(kvx_shapes::PRISM, 2, {cn[0], cn[1], cn[2], cn[3], cn[7], cn[6]});
        g.zone(kvx_shapes::PRISM, 2, {cn[0], cn[1], cn[6], cn[7], cn[4], cn[5]});
        return;
    }
    if ((i + j + k) % 2 == 0) {
        g.zone(kvx_shapes::HEX, 3, {cn[0], cn[1], cn[2], cn[3], cn[4], cn[5], cn[6], cn[7]});
        return;
    }
    const int e = centre();
    for (int f = 0; f < 6; f++) {
        const int *fc = kvx_shapes::HEX.faces[f];
        g.zone(kvx_shapes::PYRAMID, 1, {cn[fc[0]], cn[fc[1]], cn[fc[2]], cn[fc[3]], e});
    }
}

void write_cells(const std::string &name, const NoiseBlock &b, double iso, Cells kind)
{
    Grid g = b.grid();
    std::vector<float> values = b.values;
    Noise n{777};
    for (int k = 0; k + 1 < b.nk; k++)
        for (int j = 0; j + 1 < b.nj; j++)
            for (int i = 0; i + 1 < b.ni; i++) {
                int cn[8];
                b.corners(i, j, k, cn);
                if (kind == Cells::HEX) {
                    g.zone(kvx_shapes::HEX, 3, {cn[0], cn[1], cn[2], cn[3], cn[4], cn[5], cn[6], cn[7]});
                } else if (kind == Cells::PRISM) {
                    // Two prisms about the cell's diagonal plane (0 2 6 4).
                    g.zone(kvx_shapes::PRISM, 2, {cn[0], cn[4], cn[5], cn[1], cn[2], cn[6]});
                    g.zone(kvx_shapes::PRISM, 2, {cn[0], cn[4], cn[6], cn[2], cn[3], cn[7]});
                } else {
                    mixed_cell(b, g, values, n, i, j, k);
                }
            }
    char meta[64];
    snprintf(meta, sizeof meta, " %.9g", iso);
    contour_zones(name, g, values, iso, meta);
}

void noise()
{
    // The lower cell in case 174, the upper in 250; their shared face has
    // its set corners on a diagonal.
    NoiseBlock two(2, 2, 3, 1);
    two.values = {-0.376506746f, -0.279244423f, -0.295414299f, -0.349946737f,
                  -0.39163506f,  -0.288151443f, -0.306533188f, -0.356493175f,
                  -0.307014436f, -0.238329709f, -0.244339332f, -0.319875538f};
    for (int d = 0; d < 3; d++)
        for (size_t i = 0; i < two.axis[d].size(); i++) two.axis[d][i] = float(i);
    write_structured("two_rect", two, -0.35, false, two.values);
    write_cells("two_hex", two, -0.35, Cells::HEX);
    NoiseBlock b(23, 19, 17, 4242);
    write_structured("noise_rect", b, 0.5, false, b.values);
    write_structured("noise_curv", b, 0.5, true, b.values);
    write_cells("noise_hex", b, 0.5, Cells::HEX);
    write_cells("noise_prism", b, 0.5, Cells::PRISM);
    write_cells("noise_mixed", b, 0.5, Cells::MIXED);
}

}  // namespace

int main(int argc, char **argv)
{
    InstallLayers();
    if (argc != 2) {
        fprintf(stderr, "usage: kvx_iso_dump DIR\n");
        return 2;
    }
    dir = argv[1];
    structured();
    zones();
    noise();
    return 0;
}
