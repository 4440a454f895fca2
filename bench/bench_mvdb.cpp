// Fetching a multi-block mesh and a variable of 64 or 640 blocks dealt out
// over member files in turn (block b in file b mod the file count), so that
// consecutive blocks always lie in different files: over 8 files, and over
// 17, more than the cache of member files holds.  Each fetch starts with no
// member file open; the counter "opens" is the number of files opened per
// fetch, one per file since the reads are grouped by member file.  A third
// case reads the blocks stored file after file in 8 files.  The files were
// just written and are read again and again: the page cache is warm.
// There is no peer: the figure is "s_per_item", the time per block, which
// must not grow with the blocks (64 and 640, 10x apart).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_file.h"
#include "brek/brek.h"
#include "engine/windows/dbstate.h"
#include "ruv/ruv.h"
#include "engine/windows/anim.h"
#include "engine/curves/lineout.h"

namespace {

constexpr int N = 9;  // nodes per axis of a block
constexpr int BLOCK_COUNTS[] = {64, 640};

// The database in a directory of its own; removed at exit.
struct Database {
    std::string dir;
    DBfile *root = nullptr;

    void block(DBfile *f, int b)
    {
        std::string d = "b" + std::to_string(b);
        DBMkDir(f, d.c_str());
        DBSetDir(f, d.c_str());
        std::vector<float> x(N), y(N), z(N), v(N * N * N);
        for (int i = 0; i < N; i++) {
            x[i] = float(b % 4 + i / float(N - 1));
            y[i] = float(b / 4 % 4 + i / float(N - 1));
            z[i] = float(b / 16 + i / float(N - 1));
        }
        for (int n = 0; n < N * N * N; n++)
            v[n] = 0.5f * n + b;
        const void *coords[3] = {x.data(), y.data(), z.data()};
        int dims[3] = {N, N, N};
        DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr);
        DBPutQuadvar1(f, "var", "mesh", v.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT,
                      nullptr);
        DBSetDir(f, "/");
    }

    // nblocks blocks, block b in file file_of(b, nblocks, nfiles); the
    // multi-block objects are <layout><nblocks>_mesh and _var.
    void write(const char *layout, int nblocks, int nfiles, int (*file_of)(int, int, int))
    {
        const std::string name = layout + std::to_string(nblocks) + "_";
        std::vector<DBfile *> files;
        for (int f = 0; f < nfiles; f++) {
            std::string path = dir + "/" + name + std::to_string(f) + ".brek";
            files.push_back(DBCreate(path.c_str(), DB_CLOBBER, 0, "benchmark", DB_HXF));
        }
        std::vector<std::string> meshes, vars;
        for (int b = 0; b < nblocks; b++) {
            int f = file_of(b, nblocks, nfiles);
            block(files[f], b);
            std::string member = name + std::to_string(f) + ".brek:/b" +
                                 std::to_string(b) + "/";
            meshes.push_back(member + "mesh");
            vars.push_back(member + "var");
        }
        for (DBfile *f : files)
            DBClose(f);
        std::vector<const char *> mp, vp;
        for (int b = 0; b < nblocks; b++) {
            mp.push_back(meshes[b].c_str());
            vp.push_back(vars[b].c_str());
        }
        std::vector<int> mt(nblocks, DB_QUADMESH), vt(nblocks, DB_QUADVAR);
        std::string m = name + "mesh", v = name + "var";
        DBPutMultimesh(root, m.c_str(), nblocks, mp.data(), mt.data(), nullptr);
        DBPutMultivar(root, v.c_str(), nblocks, vp.data(), vt.data(), nullptr);
    }

    Database()
    {
        char pattern[] = "/tmp/kvx_bench_mvdb_XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        dir = pattern;
        DBForceSingle(1);
        std::string path = dir + "/root.brek";
        root = DBCreate(path.c_str(), DB_CLOBBER, 0, "benchmark", DB_HXF);
        auto dealt = [](int b, int, int nfiles) { return b % nfiles; };
        for (int nblocks : BLOCK_COUNTS) {
            write("dealt8_", nblocks, 8, dealt);
            write("dealt17_", nblocks, 17, dealt);
            write("runs8_", nblocks, 8, [](int b, int blocks, int nfiles) { return b / (blocks / nfiles); });
        }
        DBClose(root);
        root = DBOpen(path.c_str(), DB_UNKNOWN, DB_READ);
        SetTimeState(0, root, 5, path.c_str());
    }
    ~Database()
    {
        mvdb_close_all();
        DBClose(root);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Database &database()
{
    static Database db;
    return db;
}

void fetch(benchmark::State &state, const char *layout)
{
    Database &db = database();
    const int nblocks = static_cast<int>(state.range(0));
    const std::string name = layout + std::to_string(nblocks) + "_";
    std::string mesh = name + "mesh", var = name + "var";
    const char *names[2] = {mesh.c_str(), var.c_str()};
    long opens = 0, fetches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        mvdb_close_all();
        long before = mvdb_cache()->opens;
        state.ResumeTiming();
        MWD *mwd = nullptr;
        if (MWD_Read(db.root, names, 2, &mwd) != 0 || mwd->nqmesh != nblocks) {
            state.SkipWithError("fetch failed");
            break;
        }
        benchmark::DoNotOptimize(mwd);
        MWD_Free(mwd);
        opens += mvdb_cache()->opens - before;
        fetches++;
    }
    state.counters["opens"] = fetches ? double(opens) / fetches : 0;
    state.counters["blocks"] = nblocks;
    kvx_report_per_item(state, nblocks);
    state.SetLabel("page cache warm");
}

void BM_MultiBlockFetchDealtOver8Files(benchmark::State &state) { fetch(state, "dealt8_"); }
void BM_MultiBlockFetchDealtOver17Files(benchmark::State &state) { fetch(state, "dealt17_"); }
void BM_MultiBlockFetchFileAfterFile(benchmark::State &state) { fetch(state, "runs8_"); }

}  // namespace

BENCHMARK(BM_MultiBlockFetchDealtOver8Files)->Arg(64)->Arg(640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiBlockFetchDealtOver17Files)->Arg(64)->Arg(640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiBlockFetchFileAfterFile)->Arg(64)->Arg(640)->Unit(benchmark::kMillisecond);
