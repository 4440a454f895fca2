// Defined variables on a 256^3 rectilinear block, fetched through MWD_Get:
// a + b*c, mag(v) of a 3-component variable, and grad(p).  The peer is
// numpy doing the same on the same arrays in the same run, loading them
// from .npy files as we read them from the data file (page cache warm on
// both sides); numpy.gradient is the peer of grad.  A fourth case reads
// one file variable alone against numpy's load of it.
//
// Both sides run warm: each timed run finds its memory touched by the run
// before.  Ours takes the large blocks the run before released (Brek keeps
// them, brek/value_memory.h); the peer runs once untimed first in its
// process, with its allocator keeping freed blocks in its heap.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "engine/commands/handle_defvar.h"
#include "engine/data/expr.h"
#include "brek/brek.h"
#include "engine/windows/dbstate.h"
#include "ruv/ruv.h"
#include "engine/windows/anim.h"
#include "engine/curves/lineout.h"

namespace {

constexpr int N = 256;

struct Fixture {
    std::string dir, file;
    DBfile *db = nullptr;
    bool ready = false;

    void npy(const std::string &name, const std::vector<float> &v)
    {
        // numpy's format, version 1: shape (N, N, N), first index slowest
        // in numpy's view is our last axis, as in the file.
        std::string header = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + std::to_string(N) + ", " +
                             std::to_string(N) + ", " + std::to_string(N) + "), }";
        while ((10 + header.size() + 1) % 64 != 0)
            header += ' ';
        header += '\n';
        FILE *f = std::fopen((dir + "/" + name + ".npy").c_str(), "wb");
        unsigned short len = static_cast<unsigned short>(header.size());
        std::fwrite("\x93NUMPY\x01\x00", 1, 8, f);
        std::fwrite(&len, 2, 1, f);
        std::fwrite(header.data(), 1, header.size(), f);
        std::fwrite(v.data(), sizeof(float), v.size(), f);
        std::fclose(f);
    }

    void make()
    {
        if (ready)
            return;
        char tmpl[] = "/tmp/kvx_bench_defvarXXXXXX";
        dir = mkdtemp(tmpl);
        file = dir + "/cube.brek";
        DBForceSingle(1);
        DBfile *f = DBCreate(file.c_str(), DB_CLOBBER, 0, "bench", DB_HXF);
        std::vector<float> x(N);
        for (int i = 0; i < N; i++)
            x[i] = 0.01f * i;
        const void *coords[3] = {x.data(), x.data(), x.data()};
        const char *names[3] = {"x", "y", "z"};
        int dims[3] = {N, N, N};
        DBPutQuadmesh(f, "mesh", names, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr);
        const long n = static_cast<long>(N) * N * N;
        std::vector<float> v(n);
        auto put = [&](const char *name, int seed) {
            for (long k = 0; k < n; k++)
                v[k] = std::sin(0.001f * static_cast<float>(k % 100003) + seed) + 1.5f;
            DBPutQuadvar1(f, name, "mesh", v.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr);
            npy(name, v);
        };
        put("a", 0);
        put("b", 1);
        put("c", 2);
        put("p", 3);
        std::vector<std::vector<float>> comps(3, std::vector<float>(n));
        for (int c = 0; c < 3; c++)
            for (long k = 0; k < n; k++)
                comps[c][k] = std::cos(0.002f * static_cast<float>(k % 7919) + c);
        const void *vals[3] = {comps[0].data(), comps[1].data(), comps[2].data()};
        const char *vnames[3] = {"v_x", "v_y", "v_z"};
        DBPutQuadvar(f, "v", "mesh", 3, vnames, vals, dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr);
        for (int c = 0; c < 3; c++)
            npy(std::string("v") + std::to_string(c), comps[c]);
        DBClose(f);
        db = DBOpen(file.c_str(), DB_UNKNOWN, DB_READ);
        SetTimeState(0, db, 5, file.c_str());
        defvar_replay(0, "abc", "a+b*c");
        defvar_replay(0, "magv", "mag(v)");
        defvar_replay(0, "gradp", "grad(p)");
        ready = true;
    }
};

Fixture fixture;

// The fixture's files go when the program ends.
struct Cleanup {
    ~Cleanup()
    {
        if (!fixture.ready)
            return;
        DBClose(fixture.db);
        for (const char *f : {"cube.brek", "a.npy", "b.npy", "c.npy", "p.npy", "v0.npy", "v1.npy", "v2.npy"})
            std::remove((fixture.dir + "/" + f).c_str());
        rmdir(fixture.dir.c_str());
    }
} cleanup;

void run(benchmark::State &state, const char *name, const char *mode)
{
    fixture.make();
    const char *names[] = {name};
    // Warm the page cache for both sides.
    MWD *m = nullptr;
    MWD_Get(fixture.db, names, 1, &m);
    MWD_Free(m);
    // The two sides taken in turn, the peer's arrays loaded afresh each run
    // as ours are read.
    bool failed = false;
    kvx_vs_python_peer(state, "defvar_numpy.py", {fixture.dir, mode}, [&] {
        MWD *r = nullptr;
        failed |= MWD_Get(fixture.db, names, 1, &r) != 0;
        MWD_Free(r);
    }, PageCache::Warm, "numpy, both warm");
    if (failed && !state.error_occurred())
        state.SkipWithError("MWD_Get failed");
}

// The file variable alone: what reading costs against numpy's load.
void BM_DefvarRead256Warm(benchmark::State &state) { run(state, "a", "read"); }
void BM_DefvarArith256Warm(benchmark::State &state) { run(state, "abc", "arith"); }
void BM_DefvarMag256Warm(benchmark::State &state) { run(state, "magv", "mag"); }
void BM_DefvarGrad256Warm(benchmark::State &state) { run(state, "gradp", "grad"); }

}  // namespace

BENCHMARK(BM_DefvarRead256Warm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DefvarArith256Warm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DefvarMag256Warm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DefvarGrad256Warm)->Unit(benchmark::kMillisecond)->Iterations(3);
