// HXF reads of a large array: the host format, big-endian IEEE, and doubles
// converted to floats, each against a plain fread of the same bytes.  The
// counter vs_fread is the speed relative to that fread (1 = as fast).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "hxf/hxf.h"

namespace {

constexpr long kItems = 30000000;  // 240 MB of doubles, under the largest XC request

struct Files {
    std::string host, big;
    long addr = 0;  // data address in the host file
    std::vector<double> data, out;
    std::vector<float> fout;
    double fread_seconds = 0;

    Files() {
        std::string dir = "/tmp/kvx_bench_hxf_" + std::to_string(getpid());
        host = dir + "_host.hxf";
        big = dir + "_be.hxf";
        data.resize(kItems);
        for (long k = 0; k < kItems; k++) data[static_cast<size_t>(k)] = k * 0.5 - 1e6;
        out.resize(kItems);
        fout.resize(kItems);
        std::string name = "d[" + std::to_string(kItems) + "]";
        HXFfile *f = HX_open(host.c_str(), "w");
        HX_write(f, name.c_str(), "double", data.data());
        addr = HX_inquire_entry(f, "d", 0, nullptr)->blocks[0].diskaddr;
        HX_close(f);
        HX_target(&HX_STD_S2, &HX_ALIGN_A4);
        f = HX_open(big.c_str(), "w");
        HX_write(f, name.c_str(), "double", data.data());
        HX_close(f);
        for (int k = 0; k < 3; k++) {
            auto t0 = std::chrono::steady_clock::now();
            plain_read();
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (k == 0 || s < fread_seconds) fread_seconds = s;
        }
    }
    ~Files() {
        std::remove(host.c_str());
        std::remove(big.c_str());
    }
    void plain_read() {
        FILE *fp = std::fopen(host.c_str(), "rb");
        std::fseek(fp, addr, SEEK_SET);
        size_t n = std::fread(out.data(), sizeof(double), kItems, fp);
        std::fclose(fp);
        benchmark::DoNotOptimize(n);
    }
};

Files &files() {
    static Files f;
    return f;
}

void report(benchmark::State &state, double seconds) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kItems * 8);
    state.counters["vs_fread"] = files().fread_seconds / (seconds / static_cast<double>(state.iterations()));
}

template <class Fn> void timed(benchmark::State &state, Fn fn) {
    files();  // the files are made outside the timing
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        fn();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    report(state, total);
}

void BM_HxfFreadPlain(benchmark::State &state) {
    timed(state, [] { files().plain_read(); });
}

void read_as(const std::string &path, const char *type, void *out) {
    HXFfile *f = HX_open(path.c_str(), "r");
    long n = HX_read_as(f, "d", type, out);
    HX_close(f);
    if (n != kItems) std::fprintf(stderr, "bench_hxf: read %ld items: %s", n, HX_err);
}

void BM_HxfReadHost(benchmark::State &state) {
    timed(state, [] { read_as(files().host, nullptr, files().out.data()); });
}

void BM_HxfReadBigEndian(benchmark::State &state) {
    timed(state, [] { read_as(files().big, nullptr, files().out.data()); });
}

void BM_HxfReadDoubleAsFloat(benchmark::State &state) {
    timed(state, [] { read_as(files().host, "float", files().fout.data()); });
}

BENCHMARK(BM_HxfFreadPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HxfReadHost)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HxfReadBigEndian)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HxfReadDoubleAsFloat)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
