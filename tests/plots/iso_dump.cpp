// Writes the iso-surface kernels' inputs and outputs for the VTK
// comparison (iso_vs_vtk.py): a rectilinear sphere, a warped curvilinear
// copy and a grid of tetrahedra, pyramids, prisms and hexahedra.
//
// Usage: kvx_iso_dump DIR.  Files per case NAME: NAME_meta.txt (one line of
// numbers), NAME_points.f32 (x y z per node), NAME_values.f32,
// NAME_verts.f32 (our IsoVertex list), NAME_tris.i32, and for the zone
// grid NAME_cells.i32 (shape type, node count, nodes, per zone).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/plots/kernels.h"
#include "engine/plots/shapes.h"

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
    std::vector<float> values, points;
    for (int p = 0; p < nnodes; p++) {
        values.push_back(static_cast<float>(dist(g.x[p], g.y[p], g.z[p], c)));
        points.insert(points.end(), {g.x[p], g.y[p], g.z[p]});
    }
    write("ucd_values.f32", values);
    write("ucd_points.f32", points);
    write("ucd_cells.i32", cells);
    write_meta("ucd", std::to_string(nnodes) + " " + std::to_string(nzones) + " 7 10.3 9.8 10.1");
    int *start, *upper, nedges;
    if (gen_edge_list(nodelist.data(), shapecnt, sizes, 4, nnodes, &start, &upper, &nedges) != 0)
        exit(1);
    float *v;
    int *t, nv, nt;
    if (gen_iso_ucd(iso, values.data(), nullptr, 0, 0, nodelist.data(), nzones, shapecnt, sizes,
                    types, 4, 0, nzones, start, upper, nedges, g.x.data(), g.y.data(), g.z.data(),
                    nnodes, &v, &nv, &t, &nt) != 0)
        exit(1);
    write_surface("ucd", v, nv, 6, t, nt);
    free(start);
    free(upper);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: kvx_iso_dump DIR\n");
        return 2;
    }
    dir = argv[1];
    structured();
    zones();
    return 0;
}
