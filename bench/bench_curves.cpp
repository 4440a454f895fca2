// Curve transforms on a curve of a million points against numpy doing the
// same in the same run: the Fourier transform (resampling onto an even grid
// and the transform) and the window smoothings of 5 and 101 points.  The
// peer (bench/peers/curves.py) builds the same curve and times the same
// steps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench/peer.h"
#include "engine/curves/curve_math.h"

namespace {

constexpr int POINTS = 1000000;

// x ascends unevenly (1 + 0.3 cos i > 0); the peer builds the same curve.
const CurvePoints &curve() {
    static CurvePoints c = [] {
        CurvePoints p;
        p.x.resize(POINTS);
        p.y.resize(POINTS);
        for (int i = 0; i < POINTS; ++i) {
            p.x[static_cast<size_t>(i)] = i + 0.3 * std::sin(i);
            p.y[static_cast<size_t>(i)] = std::sin(0.001 * i) + 0.1 * std::cos(0.37 * i);
        }
        return p;
    }();
    return c;
}

// ours() gets a fresh copy of the curve each run (the smoothings work in
// place); the copy is not timed, as the peer times no copy either.
void run_vs_peer(benchmark::State &state, const char *what, void (*ours)(CurvePoints &)) {
    std::string error;
    double peer = kvx_python_peer("curves.py", {what, std::to_string(POINTS)}, &error);
    if (peer < 0) {
        state.SkipWithError(error.c_str());
        return;
    }
    double total = 0;
    long runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CurvePoints c = curve();
        state.ResumeTiming();
        double t0 = kvx_now();
        ours(c);
        total += kvx_now() - t0;
        ++runs;
    }
    kvx_report_vs_peer(state, total / static_cast<double>(runs), peer, PageCache::None);
}

void BM_CurveFft(benchmark::State &state) {
    run_vs_peer(state, "fft", [](CurvePoints &c) {
        CurvePoints re, im;
        curve_fft(c, c.x.front(), c.x.back(), re, im);
        benchmark::DoNotOptimize(re.y.data());
    });
}

void BM_CurveSmooth5(benchmark::State &state) {
    run_vs_peer(state, "smooth5", [](CurvePoints &c) {
        curve_smooth(c, 5);
        benchmark::DoNotOptimize(c.y.data());
    });
}

void BM_CurveSmo101(benchmark::State &state) {
    run_vs_peer(state, "smo101", [](CurvePoints &c) {
        curve_smooth(c, 101);
        benchmark::DoNotOptimize(c.y.data());
    });
}

}  // namespace

BENCHMARK(BM_CurveFft)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CurveSmooth5)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CurveSmo101)->Unit(benchmark::kMillisecond)->Iterations(5);
