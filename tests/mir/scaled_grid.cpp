/*
 * Generates a block of mixed zones in the grid's own coordinates and writes it to a file. make
 * places the nodes by origin and scale, but sample and material_at see only the unplaced
 * coordinates, which is why the fractions cannot change with the placement. Both the node
 * positions and the sample points start from node, so the material follows the lean of a
 * curvilinear block. write takes the finished Block and only passes its arrays on, so their zone
 * order has to be right when make returns.
 */
#include "tests/mir/scaled_grid.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "brek/brek.h"

namespace scaled_grid {

// The added term is 0, 0.25 or 0.5, so nodes always increase. Axis 0 starts 0, 1.25, 2.25, 3, with
// steps of 1.25, 1 and 0.75.
double coord(int axis, int i) { return i + 0.25 * ((i * i + axis) % 3); }

namespace {

// The node (i, j, k) of the grid's own coordinates: curvilinear blocks
// lean x along j and k, and y along k.
void node(int ndims, Storage storage, int i, int j, int k, double p[3])
{
    p[0] = coord(0, i);
    p[1] = coord(1, j);
    p[2] = ndims == 3 ? coord(2, k) : 0;
    if (storage == Storage::CURV) {
        p[0] += 0.25 * j + 0.25 * k;
        p[1] += 0.25 * k;
    }
}

// Band of material 4 first (it crosses the others), then 3 beyond the
// plane, then 1 in the disc or ball, else 2.
int material_at(int ndims, const double p[3])
{
    const double z = ndims == 3 ? p[2] : 0;
    // The band is 0.6 wide in x. Even in the narrowest zone, 0.75 wide, the first and last of 6
    // samples in a row are 0.625 apart, so one of them falls outside the band.
    if (std::abs(p[0] - 0.45 * p[1] - 0.2 * z - 4.9) < 0.3) return 4;
    if (p[0] + 0.6 * p[1] + 0.3 * z > 8.2) return 3;
    const double dx = p[0] - 3.1, dy = p[1] - 3.2, dz = ndims == 3 ? z - 2.1 : 0;
    return dx * dx + dy * dy + dz * dz < 2.2 * 2.2 ? 1 : 2;
}

// Samples of each material in zone (i, j, k), at points of the zone's
// trilinear (bilinear) map.
std::array<int, MATERIALS> sample(int ndims, Storage storage, int i, int j, int k, int *total)
{
    const int s = ndims == 3 ? 6 : 10;
    double c[8][3];
    // The bits of q pick the corner: q = 5 is (i + 1, j, k + 1), and its weight below is u * (1 -
    // v) * w. In 2-D w is 0 and q stops at 3, so the last factor is 1.
    for (int q = 0; q < (ndims == 3 ? 8 : 4); q++) node(ndims, storage, i + (q & 1), j + (q >> 1 & 1), k + (q >> 2 & 1), c[q]);
    std::array<int, MATERIALS> n{};
    for (int cw = 0; cw < (ndims == 3 ? s : 1); cw++)
        for (int b = 0; b < s; b++)
            for (int a = 0; a < s; a++) {
                const double u = (a + 0.5) / s, v = (b + 0.5) / s, w = ndims == 3 ? (cw + 0.5) / s : 0;
                double p[3] = {0, 0, 0};
                for (int q = 0; q < (ndims == 3 ? 8 : 4); q++) {
                    const double f = ((q & 1) ? u : 1 - u) * ((q >> 1 & 1) ? v : 1 - v) * ((q >> 2 & 1) ? w : 1 - w);
                    for (int d = 0; d < 3; d++) p[d] += f * c[q][d];
                }
                n[static_cast<size_t>(material_at(ndims, p) - 1)]++;
            }
    *total = ndims == 3 ? s * s * s : s * s;
    return n;
}

}  // namespace

Block make(int ndims, Storage storage, double origin, double scale)
{
    Block b;
    b.ndims = ndims;
    b.storage = storage;
    // Unused axes keep one zone and one node, so the triple loops and the products in nzones() and
    // nnodes() also work in 2-D.
    for (int a = 0; a < 3; a++) {
        b.zones[a] = a < ndims ? ZONES[a] : 1;
        b.nodes[a] = a < ndims ? ZONES[a] + 1 : 1;
    }
    // Worked out in double and rounded to float once, at the end.
    auto place = [&](double c) { return static_cast<float>(origin + scale * c); };
    if (storage == Storage::RECT) {
        for (int a = 0; a < ndims; a++)
            for (int i = 0; i < b.nodes[a]; i++) b.coords[a].push_back(place(coord(a, i)));
    } else {
        for (int k = 0; k < b.nodes[2]; k++)
            for (int j = 0; j < b.nodes[1]; j++)
                for (int i = 0; i < b.nodes[0]; i++) {
                    double p[3];
                    node(ndims, storage, i, j, k, p);
                    for (int a = 0; a < ndims; a++) b.coords[a].push_back(place(p[a]));
                }
    }
    const int *n = b.nodes;
    for (int k = 0; k < b.zones[2]; k++)
        for (int j = 0; j < b.zones[1]; j++)
            for (int i = 0; i < b.zones[0]; i++) {
                if (storage == Storage::UCD)
                    for (int layer = 0; layer < (ndims == 3 ? 2 : 1); layer++) {
                        // The lower face comes first, then the upper, each going round the quad.
                        // With 9 x 7 nodes per layer, zone 0 lists 0, 1, 10, 9 and in 3-D then 63,
                        // 64, 73, 72.
                        const int o = n[0] * n[1] * (k + layer);
                        for (int q : {i + n[0] * j, i + 1 + n[0] * j, i + 1 + n[0] * (j + 1), i + n[0] * (j + 1)})
                            b.nodelist.push_back(o + q);
                    }
                int total;
                const std::array<int, MATERIALS> f = sample(ndims, storage, i, j, k, &total);
                const int zone = static_cast<int>(b.matlist.size());
                // Material numbers start at 1, so 0 can mean that no single material took all the
                // samples.
                int clean = 0;
                for (int m = 0; m < MATERIALS; m++)
                    if (f[static_cast<size_t>(m)] == total) clean = m + 1;
                if (clean) {
                    b.matlist.push_back(clean);
                    continue;
                }
                // Minus the 1-based slot of the zone's first entry, taken before it is pushed:
                // with 5 entries stored this is -6.
                b.matlist.push_back(-static_cast<int>(b.mix_mat.size()) - 1);
                for (int m = 0; m < MATERIALS; m++) {
                    if (!f[static_cast<size_t>(m)]) continue;
                    // An entry is pushed with mix_next 0 and linked only when another of the same
                    // zone follows. The zone check keeps a chain from running into the next
                    // zone's.
                    if (!b.mix_zone.empty() && b.mix_zone.back() == zone)
                        b.mix_next.back() = static_cast<int>(b.mix_mat.size()) + 1;
                    b.mix_mat.push_back(m + 1);
                    b.mix_vf.push_back(static_cast<float>(f[static_cast<size_t>(m)]) / static_cast<float>(total));
                    b.mix_next.push_back(0);
                    b.mix_zone.push_back(zone);
                }
            }
    return b;
}

bool write(const std::string &path, const Block &b)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "scaled grid", DB_HXF);
    if (!f) {
        std::fprintf(stderr, "scaled_grid: cannot create %s\n", path.c_str());
        return false;
    }
    const int nd = b.ndims;
    const void *coords[3] = {b.coords[0].data(), b.coords[1].data(), nd == 3 ? b.coords[2].data() : nullptr};
    int dims[3] = {b.nodes[0], b.nodes[1], b.nodes[2]}, zdims[3] = {b.zones[0], b.zones[1], b.zones[2]};
    const int nzones = b.nzones();
    bool ok;
    if (b.storage != Storage::UCD) {
        ok = DBPutQuadmesh(f, "mesh", nullptr, coords, dims, nd, DB_FLOAT,
                           b.storage == Storage::RECT ? DB_COLLINEAR : DB_NONCOLLINEAR, nullptr) == 0;
    } else {
        const int type = nd == 3 ? DB_ZONETYPE_HEX : DB_ZONETYPE_QUAD, size = nd == 3 ? 8 : 4;
        // One shape covers the whole list. The mesh refers to "zl" by name and is put only if the
        // zone list succeeded.
        ok = DBPutZonelist2(f, "zl", nzones, nd, b.nodelist.data(), static_cast<int>(b.nodelist.size()), 0, 0, 0,
                            &type, &size, &nzones, 1, nullptr) == 0 &&
             DBPutUcdmesh(f, "mesh", nd, nullptr, coords, b.nnodes(), nzones, "zl", nullptr, DB_FLOAT, nullptr) == 0;
    }
    static const int matnos[MATERIALS] = {1, 2, 3, 4};
    const bool ucd = b.storage == Storage::UCD;
    // A ucd material is a flat list of nzones, the others have one dimension per axis.
    ok = ok && DBPutMaterial(f, "mat", "mesh", MATERIALS, matnos, b.matlist.data(), ucd ? &nzones : zdims,
                             ucd ? 1 : nd, b.mix_next.data(), b.mix_mat.data(), b.mix_zone.data(), b.mix_vf.data(),
                             static_cast<int>(b.mix_mat.size()), DB_FLOAT, nullptr) == 0;
    // DBClose stands first so that the file is closed even after a failed put.
    ok = DBClose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "scaled_grid: cannot write %s\n", path.c_str());
    return ok;
}

}  // namespace scaled_grid
