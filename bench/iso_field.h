// The float distance field of the iso-surface benchmarks.
#ifndef KVX_BENCH_ISO_FIELD_H
#define KVX_BENCH_ISO_FIELD_H

#include <cmath>
#include <vector>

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

#endif
