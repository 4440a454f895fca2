// Delaunay triangulation of large point sets: uniform random points (to set
// beside scipy.spatial.Delaunay on the same kind of set: about 9 s for 10^6
// points on the development machine), a square grid, where every cell is a
// tie decided by the exact in-circle test, and points on a parabola, which
// cost quadratic time when inserted in sorted order.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/operators/delaunay.h"

namespace {

void triangulateAll(benchmark::State &state, const std::vector<double> &xy) {
    for (auto _ : state) {
        DelaunayProblem *pb = delaunay_newProblem();
        for (size_t i = 0; i < xy.size() / 2; i++) delaunay_addSample(pb, (int)i, xy[2 * i], xy[2 * i + 1]);
        delaunay_triangulate(pb);
        int count = 0, a, b, c;
        for (const DelaunayFacet *f = nullptr; (f = delaunay_nextTriangle(pb, f, &a, &b, &c));) count++;
        benchmark::DoNotOptimize(count);
        state.counters["triangles"] = count;
        delaunay_freeProblem(pb);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)(xy.size() / 2));
}

void BM_DelaunayRandom(benchmark::State &state) {
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> xy(2 * state.range(0));
    for (double &v : xy) v = u(rng);
    triangulateAll(state, xy);
}
BENCHMARK(BM_DelaunayRandom)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_DelaunayGrid(benchmark::State &state) {
    const int side = (int)state.range(0);
    std::vector<double> xy;
    for (int j = 0; j < side; j++)
        for (int i = 0; i < side; i++) xy.push_back(0.1 * i), xy.push_back(0.1 * j);
    triangulateAll(state, xy);
}
BENCHMARK(BM_DelaunayGrid)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_DelaunayParabola(benchmark::State &state) {
    const int n = (int)state.range(0);
    std::vector<double> xy;
    for (int i = 0; i < n; i++) {
        double x = -1.0 + 2.0 * i / (n - 1);
        xy.push_back(x), xy.push_back(x * x);
    }
    triangulateAll(state, xy);
}
BENCHMARK(BM_DelaunayParabola)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
