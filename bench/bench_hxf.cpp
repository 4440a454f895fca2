// HXF reads of a large array: the host format, big-endian IEEE, and doubles
// converted to floats.  The host read's peer is a plain fread of the same
// bytes of the same file, timed in the same loop as our read; the
// converting reads' peer is the same read plus numpy's conversion of the
// same bytes (bench/peers/hxf_numpy.py: byteswap, or astype to float32),
// each side into memory kept from run to run.  The counter ours/peer is
// our time over the peer's (1 = as fast).  The files are written and read
// once before timing, so the page cache is warm for both sides.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/peer.h"
#include "hxf/hxf.h"

namespace {

constexpr long kItems = 30000000;  // 240 MB of doubles, under the largest XC request

struct File {
    std::string path;
    long addr = 0;  // file address of the data
};

struct Files {
    File host, big;
    std::vector<double> data, out;  // out: what either side reads
    std::vector<float> fout;

    Files() {
        std::string dir = "/tmp/kvx_bench_hxf_" + std::to_string(getpid());
        host.path = dir + "_host.hxf";
        big.path = dir + "_be.hxf";
        data.resize(kItems);
        for (long k = 0; k < kItems; k++) data[static_cast<size_t>(k)] = k * 0.5 - 1e6;
        out.resize(kItems);
        fout.resize(kItems);
        write(host, nullptr, nullptr);
        write(big, &HX_STD_S2, &HX_ALIGN_A4);
        // warm the page cache for both sides alike
        plain_read(host);
        plain_read(big);
    }
    ~Files() {
        std::remove(host.path.c_str());
        std::remove(big.path.c_str());
    }
    void write(File &f, format_standard *std, format_alignment *align) {
        if (std) HX_target(std, align);
        std::string name = "d[" + std::to_string(kItems) + "]";
        HXFfile *h = HX_open(f.path.c_str(), "w");
        HX_write(h, name.c_str(), "double", data.data());
        f.addr = HX_inquire_entry(h, "d", 0, nullptr)->blocks[0].diskaddr;
        HX_close(h);
    }
    // The peer: the entry's bytes as they lie in the file, with one fread.
    void plain_read(const File &f) {
        FILE *fp = std::fopen(f.path.c_str(), "rb");
        std::fseek(fp, f.addr, SEEK_SET);
        size_t n = std::fread(out.data(), sizeof(double), kItems, fp);
        std::fclose(fp);
        benchmark::DoNotOptimize(n);
    }
};

Files &files() {
    static Files f;
    return f;
}

void read_as(const File &file, const char *type, void *out) {
    HXFfile *f = HX_open(file.path.c_str(), "r");
    long n = HX_read_as(f, "d", type, out);
    HX_close(f);
    if (n != kItems) std::fprintf(stderr, "bench_hxf: read %ld items: %s", n, HX_err);
}

// Our read of file against the fread of its bytes, alternately in one loop.
void vs_fread(benchmark::State &state, const File &file, const char *type, void *out) {
    kvx_vs_peer(state, PageCache::Warm, [&] { read_as(file, type, out); }, [&] { files().plain_read(file); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kItems * 8);
}

void BM_HxfReadHost(benchmark::State &state) { vs_fread(state, files().host, nullptr, files().out.data()); }

// Our converting read against fread plus numpy's conversion.
void vs_numpy(benchmark::State &state, const File &file, const char *type, void *out, const char *mode) {
    if (!kvx_vs_python_peer(state, "hxf_numpy.py",
                            {file.path, std::to_string(file.addr), std::to_string(kItems), mode, "3"},
                            [&] { read_as(file, type, out); }, PageCache::Warm))
        return;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kItems * 8);
}

void BM_HxfReadBigEndian(benchmark::State &state) {
    vs_numpy(state, files().big, nullptr, files().out.data(), "swap");
}

void BM_HxfReadDoubleAsFloat(benchmark::State &state) {
    vs_numpy(state, files().host, "float", files().fout.data(), "float");
}

BENCHMARK(BM_HxfReadHost)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HxfReadBigEndian)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HxfReadDoubleAsFloat)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
