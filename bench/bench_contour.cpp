// 2-D contour lines of a 4096^2 float field at 10 levels, emitted into a
// Ruv structure, beside vtkFlyingEdges2D on the same field (sequential).
// Counter "ours/peer": below 1, we are faster.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "engine/plots/plot_iso.h"
#include "ruv/ruv.h"

namespace {

constexpr int N = 4096, LEVELS = 10, PEER_REPEATS = 3;

// The distance from the grid's centre, x fastest, as the peer builds it.
std::vector<float> distance_field2(int n)
{
    std::vector<float> v(static_cast<size_t>(n) * n);
    const double c = (n - 1) / 2.0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            v[static_cast<size_t>(j) * n + i] =
                static_cast<float>(std::sqrt((i - c) * (i - c) + (j - c) * (j - c)));
    return v;
}

void BM_Contour2D4096VsFlyingEdges2D(benchmark::State &state)
{
    std::vector<float> v = distance_field2(N), axis(N), levels(LEVELS);
    for (int i = 0; i < N; ++i) axis[i] = static_cast<float>(i);
    // Levels spread over the inscribed disc: every one crosses the grid.
    for (int l = 0; l < LEVELS; ++l) levels[l] = (N / 2.0f) * (l + 1) / (LEVELS + 1);
    std::vector<std::string> args = {std::to_string(N), std::to_string(LEVELS),
                                     std::to_string(PEER_REPEATS)};
    ruv_reset();
    POpenPhigs(nullptr, 0, nullptr);
    // The previous lines are deleted inside the timing, as VTK's filter
    // frees its previous output when it runs again.
    kvx_vs_python_peer(state, "contour2d_vtk.py", args, [&] {
        PDeleteStruct(1);
        POpenStruct(1);
        iso_lines_quad2(1, levels.data(), LEVELS, v.data(), N, 0, N - 1, 0, N - 1, axis.data(),
                        axis.data());
        PCloseStruct();
    }, PageCache::None);
    PDeleteStruct(1);
    ruv_reset();
}

BENCHMARK(BM_Contour2D4096VsFlyingEdges2D)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
