// DBGetQuadvar of a 256^3 float variable, single precision forced as the
// engine asks, against a plain fread of the same bytes, timed alternately
// in the same loop (bench/peer.h).  The file has just been written and
// read, so the page cache is warm for both.  The counter "ours/peer" is
// our time over fread's; the target is 1.25 or less (0.8 of fread's speed).
// Each case names how both sides treat memory.  Warm: reads after the
// first use the block that DBFreeQuadvar gave back, and fread reads into a
// buffer it keeps.  Fresh: the case frees the values itself, so that every
// read fills memory fresh from the kernel, as a caller that keeps the
// values would see, and fread too reads into new memory each time, taken
// the way Brek takes a large block (aligned to and advised for huge
// pages), so that both pay the same faults and zeroing.  The third reads
// with DBGetQuadvar1 into a buffer the caller keeps, warm on both sides.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "brek/brek.h"
#include "brek/value_memory.h"
#include "hxf/hxf.h"

namespace {

constexpr int kN = 256;
constexpr long kItems = static_cast<long>(kN) * kN * kN;  // 64 MB of floats

struct QuadvarFile {
    std::string path;
    long addr = 0;  // address of the values in the file
    std::vector<float> out;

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
        plain_read();  // the page cache holds the file from here on
    }
    ~QuadvarFile() { std::remove(path.c_str()); }

    // The peer: the values' bytes read with one fread into memory the
    // caller keeps, or into new memory given back after the read.
    void plain_read(bool fresh_memory = false)
    {
        FILE *fp = std::fopen(path.c_str(), "rb");
        std::fseek(fp, addr, SEEK_SET);
        float *to = fresh_memory ? static_cast<float *>(db_ValueMemory(sizeof(float) * kItems)) : out.data();
        size_t n = std::fread(to, sizeof(float), static_cast<size_t>(kItems), fp);
        std::fclose(fp);
        benchmark::DoNotOptimize(n);
        if (fresh_memory)
            std::free(to);
    }
};

QuadvarFile &quadvar_file()
{
    static QuadvarFile qf;
    return qf;
}

void get_quadvar(benchmark::State &state, bool fresh_memory)
{
    QuadvarFile &qf = quadvar_file();  // made outside the timing
    DBForceSingle(1);
    DBfile *f = DBOpen(qf.path.c_str(), DB_UNKNOWN, DB_READ);
    bool ok = true;
    // One read before timing, as the peer's buffer was filled before: the
    // block it gives back serves the timed reads that are warm.
    DBFreeQuadvar(DBGetQuadvar(f, "v"));
    if (fresh_memory)
        db_DropSpareValues();
    kvx_vs_peer(
        state, PageCache::Warm,
        [&] {
            DBquadvar *q = DBGetQuadvar(f, "v");
            ok = ok && q && q->nels == kItems && static_cast<float *>(q->vals[0])[kItems - 1] ==
                                                     static_cast<float>((kItems - 1) % 1000) * 0.5f;
            benchmark::DoNotOptimize(q);
            if (fresh_memory && q && q->vals) {
                free(q->vals[0]);
                q->vals[0] = nullptr;
            }
            DBFreeQuadvar(q);
        },
        [&] { qf.plain_read(fresh_memory); }, fresh_memory ? "fread, both fresh" : "fread, both warm");
    if (!ok)
        state.SkipWithError("DBGetQuadvar did not give the values written");
    DBClose(f);
    DBForceSingle(0);
}

// DBGetQuadvar1 into a buffer the caller keeps, against fread into one.
void BM_BrekGetQuadvar1_256(benchmark::State &state)
{
    QuadvarFile &qf = quadvar_file();
    DBForceSingle(1);
    DBfile *f = DBOpen(qf.path.c_str(), DB_UNKNOWN, DB_READ);
    std::vector<float> mine(static_cast<size_t>(kItems), 0.0f);
    int dims[3], ndims = 0, datatype = 0, centering = 0;
    bool ok = DBGetQuadvar1(f, "v", mine.data(), dims, &ndims, nullptr, nullptr, &datatype, &centering) == 0;
    kvx_vs_peer(
        state, PageCache::Warm,
        [&] {
            ok = ok && DBGetQuadvar1(f, "v", mine.data(), dims, &ndims, nullptr, nullptr, &datatype,
                                     &centering) == 0;
        },
        [&] { qf.plain_read(); }, "fread, both warm");
    if (!ok || mine[kItems - 1] != static_cast<float>((kItems - 1) % 1000) * 0.5f)
        state.SkipWithError("DBGetQuadvar1 did not give the values written");
    DBClose(f);
    DBForceSingle(0);
}

void BM_BrekGetQuadvar256Warm(benchmark::State &state)
{
    get_quadvar(state, false);
}

void BM_BrekGetQuadvar256Fresh(benchmark::State &state)
{
    get_quadvar(state, true);
}

void BM_BrekGetQuadvar1_256Warm(benchmark::State &state)
{
    BM_BrekGetQuadvar1_256(state);
}

BENCHMARK(BM_BrekGetQuadvar256Warm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrekGetQuadvar256Fresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrekGetQuadvar1_256Warm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
