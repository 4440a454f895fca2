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

#endif
