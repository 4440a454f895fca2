// Curve transforms against numpy doing the same in the same run: the
// Fourier transform (resampling onto an even grid and the transform) of
// curves of 2^17, 2^20 and 2^23 points, and the window smoothings of 5 and
// 101 points of a curve of a million points.  The peer
// (bench/peers/curves.py) builds the same curves and times the same steps.
//
// Both sides run warm, in one process each: every timed run finds its
// memory already touched by the run before it.  Ours keeps its transform's
// work arrays and writes over the output curves of the run before (the
// smoothings work on a copy of the curve made untimed before each run);
// the peer's allocator is told to keep freed memory in its heap instead
// of returning large blocks to the kernel, so that numpy's arrays of one
// run take the memory of the run before.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench/peer.h"
#include "engine/curves/curve_math.h"

namespace {

// x ascends unevenly (1 + 0.3 cos i > 0); the peer builds the same curve.
CurvePoints make_curve(int points) {
    CurvePoints p;
    p.x.resize(static_cast<size_t>(points));
    p.y.resize(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) {
        p.x[static_cast<size_t>(i)] = i + 0.3 * std::sin(i);
        p.y[static_cast<size_t>(i)] = std::sin(0.001 * i) + 0.1 * std::cos(0.37 * i);
    }
    return p;
}

void BM_CurveFftWarm(benchmark::State &state) {
    const int points = 1 << state.range(0);
    const CurvePoints c = make_curve(points);
    CurvePoints re, im;
    kvx_vs_python_peer(state, "curves.py", {"fft", std::to_string(points)}, [&] {
        curve_fft(c, c.x.front(), c.x.back(), re, im);
        benchmark::DoNotOptimize(re.y.data());
    }, PageCache::None, "numpy, both warm");
}

// ours() gets a copy of the curve each run (the smoothings work in place);
// the copy is not timed, as the peer times no copy either.
void smooth_vs_peer(benchmark::State &state, const char *what, int window) {
    constexpr int POINTS = 1000000;
    const CurvePoints curve = make_curve(POINTS);
    CurvePoints c;
    kvx_vs_python_peer(state, "curves.py", {what, std::to_string(POINTS)}, [&] {
        c.x.assign(curve.x.begin(), curve.x.end());
        c.y.assign(curve.y.begin(), curve.y.end());
        const double t0 = kvx_now();
        curve_smooth(c, window);
        benchmark::DoNotOptimize(c.y.data());
        return kvx_now() - t0;
    }, PageCache::None, "numpy, both warm");
}

void BM_CurveSmooth5Warm(benchmark::State &state) { smooth_vs_peer(state, "smooth5", 5); }
void BM_CurveSmo101Warm(benchmark::State &state) { smooth_vs_peer(state, "smo101", 101); }

}  // namespace

BENCHMARK(BM_CurveFftWarm)->Arg(17)->Arg(20)->Arg(23)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CurveSmooth5Warm)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CurveSmo101Warm)->Unit(benchmark::kMillisecond)->Iterations(5);
