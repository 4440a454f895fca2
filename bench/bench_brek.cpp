// DBGetQuadvar of a 256^3 float variable, single precision forced as the
// engine asks, against a plain fread of the same bytes in the same run.
// The counter vs_fread is the speed relative to that fread (1 = as fast);
// the target is 0.5 or more.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "hxf/hxf.h"

namespace {

constexpr int kN = 256;
constexpr long kItems = static_cast<long>(kN) * kN * kN;  // 64 MB of floats

struct QuadvarFile {
    std::string path;
    long addr = 0;  // address of the values in the file
    std::vector<float> out;
    double fread_seconds = 0;

    QuadvarFile()
    {
        path = "/tmp/kvx_bench_brek_" + std::to_string(getpid()) + ".brek";
        std::vector<float> axis(kN), values(static_cast<size_t>(kItems));
        for (int i = 0; i < kN; i++)
            axis[i] = 0.1f * i;
        for (long k = 0; k < kItems; k++)
            values[static_cast<size_t>(k)] = static_cast<float>(k % 1000) * 0.5f;
        const void *coords[3] = {axis.data(), axis.data(), axis.data()};
        int dims[3] = {kN, kN, kN};
        DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "bench", DB_HXF);
        DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr);
        DBPutQuadvar1(f, "v", "mesh", values.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT,
                      nullptr);
        DBClose(f);
        HXFfile *h = HX_open(path.c_str(), "r");
        addr = HX_inquire_entry(h, "/v_data", 0, nullptr)->blocks[0].diskaddr;
        HX_close(h);
        out.resize(static_cast<size_t>(kItems));
        for (int k = 0; k < 3; k++) {
            auto t0 = std::chrono::steady_clock::now();
            plain_read();
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (k == 0 || s < fread_seconds)
                fread_seconds = s;
        }
    }
    ~QuadvarFile() { std::remove(path.c_str()); }

    void plain_read()
    {
        FILE *fp = std::fopen(path.c_str(), "rb");
        std::fseek(fp, addr, SEEK_SET);
        size_t n = std::fread(out.data(), sizeof(float), static_cast<size_t>(kItems), fp);
        std::fclose(fp);
        benchmark::DoNotOptimize(n);
    }
};

QuadvarFile &quadvar_file()
{
    static QuadvarFile f;
    return f;
}

template <class Fn>
void timed(benchmark::State &state, Fn fn)
{
    QuadvarFile &qf = quadvar_file();  // made outside the timing
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        fn(qf);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kItems * 4);
    state.counters["vs_fread"] =
        qf.fread_seconds / (total / static_cast<double>(state.iterations()));
}

void BM_BrekFreadPlain(benchmark::State &state)
{
    timed(state, [](QuadvarFile &qf) { qf.plain_read(); });
}

void BM_BrekGetQuadvar256(benchmark::State &state)
{
    DBForceSingle(1);
    DBfile *f = DBOpen(quadvar_file().path.c_str(), DB_UNKNOWN, DB_READ);
    timed(state, [f](QuadvarFile &) {
        DBquadvar *q = DBGetQuadvar(f, "v");
        if (!q || q->nels != kItems)
            std::fprintf(stderr, "bench_brek: DBGetQuadvar failed: %s\n", DBErrorText());
        benchmark::DoNotOptimize(q);
        DBFreeQuadvar(q);
    });
    DBClose(f);
    DBForceSingle(0);
}

BENCHMARK(BM_BrekFreadPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrekGetQuadvar256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
