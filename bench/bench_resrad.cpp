// The resolution radius against scipy.ndimage.convolve in the same run:
// a 2048^2 variable of three components, radius 3.5 cells (a 9 x 9 kernel,
// built by its Monte Carlo draws on every component as the operator does),
// beside scipy convolving the same three fields with a 9 x 9 kernel.
// Counter "ours/peer": below 1, we are faster.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "engine/operators/meshops.h"

namespace {

void BM_Resrad2048x3VsScipyConvolve(benchmark::State &state)
{
    const int n = 2048, comps = 3, reach = 4;
    const float radius = 3.5f;
    std::vector<std::vector<float>> src(comps, std::vector<float>(static_cast<size_t>(n) * n));
    unsigned seed = 1;
    for (auto &f : src)
        for (float &v : f) {
            seed = seed * 1103515245u + 12345u;
            v = static_cast<float>((seed >> 8) & 0xffff) / 65536.0f;
        }
    std::vector<float> dst(static_cast<size_t>(n) * n);
    kvx_vs_python_peer(state, "resrad_scipy.py",
                       {std::to_string(n), std::to_string(reach), std::to_string(comps), "3"}, [&] {
                           for (int c = 0; c < comps; c++)
                               ResRadConvolve(src[c].data(), dst.data(), n, n, 1, 1.0f, 1.0f, radius);
                           benchmark::DoNotOptimize(dst.data());
                       }, PageCache::None);
}
BENCHMARK(BM_Resrad2048x3VsScipyConvolve)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
