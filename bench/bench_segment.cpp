// The segment operator on a ucd block of 46^3 or 100^3 hexahedra (about
// 10^5 and 10^6): the centre zone grown to 1 layer, then 10, then shrunk
// back to 3, through the window's cached region (the connectivity is built
// on the first call).  Reported, no peer: the time of the whole sequence
// and of its steps, and "s_per_item", the time per zone of the block,
// which may grow at most 1.3x from the smaller block to the larger.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/hex_block.h"
#include "bench/peer.h"
#include "engine/operators/meshops.h"
#include "engine/windows/segcache.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"
#include "engine/data/mwd_ucd.h"

namespace {

// n^3 hexahedra with a zonal variable, as one ucd block.
UMD *hex_block(int n)
{
    const int m = n + 1;
    DBucdmesh *mesh = DBAllocUcdmesh();
    mesh->name = save_string("ucd");
    mesh->ndims = 3;
    mesh->datatype = DB_FLOAT;
    mesh->nnodes = m * m * m;
    for (int d = 0; d < 3; d++)
        mesh->coords[d] = std::malloc(sizeof(float) * mesh->nnodes);
    for (int k = 0, p = 0; k < m; k++)
        for (int j = 0; j < m; j++)
            for (int i = 0; i < m; i++, p++) {
                static_cast<float *>(mesh->coords[0])[p] = float(i);
                static_cast<float *>(mesh->coords[1])[p] = float(j);
                static_cast<float *>(mesh->coords[2])[p] = float(k);
            }
    DBzonelist *zl = hex_zone_list(m);
    mesh->zones = zl;
    UMD *u = UMD_New();
    u->mesh = mesh;
    u->nvars = 1;
    u->vars = static_cast<DBucdvar **>(std::calloc(1, sizeof(DBucdvar *)));
    DBucdvar *var = DBAllocUcdvar();
    var->name = save_string("z");
    var->datatype = DB_FLOAT;
    var->centering = DB_ZONECENT;
    var->nvals = 1;
    var->nels = zl->nzones;
    var->vals = static_cast<void **>(std::calloc(1, sizeof(void *)));
    var->vals[0] = std::calloc(zl->nzones, sizeof(float));
    u->vars[0] = var;
    return u;
}

// A copy of the block in a fresh MWD, as each evaluation fetches one.
MWD *fetch(const UMD *block)
{
    MWD *m = MWD_New();
    m->nspace = m->ndims = 3;
    m->numesh = 1;
    m->umd = static_cast<UMD **>(std::calloc(1, sizeof(UMD *)));
    UMD *u = UMD_New();
    u->mesh = DBAllocUcdmesh();
    UM_Copy(u->mesh, block->mesh);
    u->nvars = 1;
    u->vars = static_cast<DBucdvar **>(std::calloc(1, sizeof(DBucdvar *)));
    u->vars[0] = DBAllocUcdvar();
    UV_Copy(u->vars[0], block->vars[0]);
    m->umd[0] = u;
    return m;
}

void BM_SegmentHexesLayers1To10To3(benchmark::State &state)
{
    static bool started = false;
    if (!started) {
        POpenPhigs(nullptr, 0, nullptr);
        InitDisplays();
        started = true;
    }
    // The segment state belongs to a window showing a file.
    std::string path = "/tmp/kvx_bench_segment_" + std::to_string(getpid()) + ".brek";
    DBfile *db = DBCreate(path.c_str(), DB_CLOBBER, 0, "segment benchmark", DB_HXF);
    if (!db) {
        state.SkipWithError("cannot create the window's file");
        return;
    }
    SetTimeState(0, db, TS_KIND_FILE, path.c_str());
    const int n = static_cast<int>(state.range(0));
    UMD *block = hex_block(n);
    ResetSegmentCache(0);  // the connectivity of another block may be kept
    SetSegmentSeedZone(0, n / 2 + n * (n / 2 + n * (n / 2)));
    SetSegmentBlock(0, -1);
    SetSegmentUseIndex(0, 0);
    double steps[3] = {0, 0, 0}, total = 0;
    int zones[3] = {0, 0, 0};
    const int layers[3] = {1, 10, 3};
    for (auto _ : state) {
        for (int s = 0; s < 3; s++) {
            MWD *m = fetch(block);
            const double t0 = kvx_now();
            int rc = MWD_Segment(0, m, layers[s]);
            steps[s] += kvx_now() - t0;
            total += kvx_now() - t0;
            zones[s] = rc == 0 ? m->umd[0]->mesh->zones->nzones : -1;
            MWD_Free(m);
        }
        // A new seed for the next iteration's first step: the region is
        // built again from the seed, the connectivity kept.
        SetSegmentSeedZone(0, GetSegmentSeedZone(0) + 1);
    }
    for (int s = 0; s < 3; s++) {
        state.counters["layers" + std::to_string(layers[s]) + "_ms"] = 1e3 * steps[s] / state.iterations();
        state.counters["layers" + std::to_string(layers[s]) + "_zones"] = zones[s];
    }
    if (state.iterations() > 0)
        state.counters["s_per_item"] = total / state.iterations() / (double(n) * n * n);
    SetTimeState(0, nullptr, TS_KIND_FILE, "");
    DBClose(db);
    std::remove(path.c_str());
    UMD_Free(block);
}
BENCHMARK(BM_SegmentHexesLayers1To10To3)->Arg(46)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
