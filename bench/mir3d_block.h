// The block of the material-surface benchmarks: an n^3 rectilinear block of
// the unit cube holding a sphere in a shell in a third material, each
// zone's fractions from 3 x 3 x 3 samples, and the label volume of its
// peers (each zone's largest fraction).
#ifndef KVX_BENCH_MIR3D_BLOCK_H
#define KVX_BENCH_MIR3D_BLOCK_H

#include <fstream>
#include <string>
#include <vector>

#include "brek/brek.h"

struct MirBlock {
    int n = 0;
    std::vector<float> axis;
    std::vector<int> matlist, mix_mat, mix_next;
    std::vector<float> mix_vf, labels;
    int mixed = 0;
};

inline int mir_block_shells(double x, double y, double z)
{
    const double dx = x - 0.5, dy = y - 0.49, dz = z - 0.51, r2 = dx * dx + dy * dy + dz * dz;
    return r2 < 0.25 * 0.25 ? 1 : r2 < 0.45 * 0.45 ? 2 : 3;
}

inline MirBlock make_mir_block(int n)
{
    MirBlock b;
    b.n = n;
    for (int i = 0; i <= n; i++) b.axis.push_back(float(i) / n);
    b.labels.reserve(static_cast<size_t>(n) * n * n);
    b.matlist.reserve(static_cast<size_t>(n) * n * n);
    const int s = 3;
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                int hits[4] = {0, 0, 0, 0};
                for (int c = 0; c < s * s * s; c++)
                    hits[mir_block_shells((i + (c % s + 0.5) / s) / n, (j + (c / s % s + 0.5) / s) / n,
                                          (k + (c / (s * s) + 0.5) / s) / n)]++;
                int present = 0, only = 0, best = 1;
                for (int m = 1; m <= 3; m++) {
                    if (hits[m]) present++, only = m;
                    if (hits[m] > hits[best]) best = m;
                }
                b.labels.push_back(float(best));
                if (present == 1) {
                    b.matlist.push_back(only);
                    continue;
                }
                b.mixed++;
                b.matlist.push_back(-static_cast<int>(b.mix_mat.size()) - 1);
                int left = present;
                for (int m = 1; m <= 3; m++) {
                    if (!hits[m]) continue;
                    b.mix_mat.push_back(m);
                    b.mix_vf.push_back(float(hits[m]) / (s * s * s));
                    b.mix_next.push_back(--left ? static_cast<int>(b.mix_mat.size()) + 1 : 0);
                }
            }
    return b;
}

// The block as a Brek file: a rectilinear mesh over the unit cube and its
// material (zones of mix entries numbered from 0).
inline bool write_mir_block_file(const std::string &path, const MirBlock &b)
{
    const int n = b.n, dims[3] = {n + 1, n + 1, n + 1}, zdims[3] = {n, n, n}, matnos[3] = {1, 2, 3};
    std::vector<int> mix_zone(b.mix_mat.size(), 0);
    for (size_t z = 0; z < b.matlist.size(); z++)
        for (int e = -b.matlist[z]; e > 0; e = b.mix_next[static_cast<size_t>(e) - 1])
            mix_zone[static_cast<size_t>(e) - 1] = static_cast<int>(z);
    const void *coords[3] = {b.axis.data(), b.axis.data(), b.axis.data()};
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "benchmark", DB_HXF);
    if (!f) return false;
    int failed = DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr);
    failed |= DBPutMaterial(f, "mat", "mesh", 3, matnos, b.matlist.data(), zdims, 3, b.mix_next.data(),
                            b.mix_mat.data(), mix_zone.data(), b.mix_vf.data(),
                            static_cast<int>(b.mix_mat.size()), DB_FLOAT, nullptr);
    return DBClose(f) == 0 && failed == 0;
}

// The block's label volume as raw float32, x fastest: its peers' input.
inline bool write_mir_block_labels(const std::string &path, const MirBlock &b)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(b.labels.data()),
              static_cast<std::streamsize>(sizeof(float) * b.labels.size()));
    return static_cast<bool>(out.flush());
}

#endif
