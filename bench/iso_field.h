// The float fields of the iso-surface benchmarks, and a Brek file of one.
#ifndef KVX_BENCH_ISO_FIELD_H
#define KVX_BENCH_ISO_FIELD_H

#include <cmath>
#include <string>
#include <vector>

#include "brek/brek.h"

// Distance from (c, c, c) at the nodes of an n^3 unit grid, x fastest.
inline std::vector<float> iso_distance_field(int n, double c)
{
    std::vector<float> v(static_cast<size_t>(n) * n * n);
    size_t p = 0;
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++)
                v[p++] = static_cast<float>(
                    std::sqrt((i - c) * (i - c) + (j - c) * (j - c) + (k - c) * (k - c)));
    return v;
}

// sin x cos y + sin y cos z + sin z cos x at the nodes of an n^3 unit grid,
// x fastest, the angles 2 pi node / period: a surface through the whole
// block, as dense as the period is short.
inline std::vector<float> iso_gyroid_field(int n, double period)
{
    const double a = 2 * M_PI / period;
    std::vector<double> s(n), c(n);
    for (int i = 0; i < n; i++) {
        s[i] = std::sin(a * i);
        c[i] = std::cos(a * i);
    }
    std::vector<float> v(static_cast<size_t>(n) * n * n);
    size_t p = 0;
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++)
                v[p++] = static_cast<float>(s[i] * c[j] + s[j] * c[k] + s[k] * c[i]);
    return v;
}

// Writes v as the node variable `var` of an n^3 unit rectilinear mesh
// "mesh", in single precision, to the Brek file at path.
inline void iso_write_block(const std::string &path, const std::vector<float> &v, int n, const char *var)
{
    std::vector<float> axis(n);
    for (int i = 0; i < n; ++i) axis[i] = float(i);
    int dims[3] = {n, n, n};
    const void *coords[3] = {axis.data(), axis.data(), axis.data()};
    DBForceSingle(1);
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "benchmark", DB_HXF);
    DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr);
    DBPutQuadvar1(f, var, "mesh", v.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr);
    DBClose(f);
}

#endif
