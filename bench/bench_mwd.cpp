// Re-centring of a 256^3 quad block: a nodal field to the zones and a zonal
// field (zone-sized storage) to the nodes, and the dual of a curvilinear
// mesh of that size.  Each iteration starts from a fresh copy of the input
// (copying is not timed).  The peer is numpy doing the same averages on
// arrays of the same size in the same run (bench/peers/recentre_numpy.py);
// counter "ours/peer": below 1, we are faster.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <string>

#include "bench/peer.h"
#include "engine/data/mwd.h"

namespace {

constexpr int N = 256;

DBquadmesh *mesh(int coordtype)
{
    DBquadmesh *m = DBAllocQuadmesh();
    m->ndims = m->nspace = 3;
    m->coordtype = coordtype;
    m->datatype = DB_FLOAT;
    for (int d = 0; d < 3; d++) {
        m->dims[d] = N;
        m->max_index[d] = N - 1;
    }
    m->nnodes = N * N * N;
    long len = coordtype == DB_COLLINEAR ? N : static_cast<long>(N) * N * N;
    for (int d = 0; d < 3; d++) {
        float *c = static_cast<float *>(std::malloc(sizeof(float) * len));
        for (long n = 0; n < len; n++)
            c[n] = 0.01f * (n % N) + 0.001f * d * (n / N % N);
        m->coords[d] = c;
    }
    QM_SetStrides(m);
    return m;
}

DBquadvar *variable(int size, bool zonal)
{
    DBquadvar *v = DBAllocQuadvar();
    v->ndims = 3;
    v->nvals = 1;
    v->datatype = DB_FLOAT;
    for (int d = 0; d < 3; d++) {
        v->dims[d] = size;
        v->max_index[d] = size - 1;
        v->align[d] = zonal ? 0.5f : 0.0f;
    }
    v->nels = size * size * size;
    QV_SetStrides(v);
    float *a = static_cast<float *>(std::malloc(sizeof(float) * v->nels));
    for (long n = 0; n < v->nels; n++)
        a[n] = std::sin(0.001f * n);
    v->vals = static_cast<void **>(std::calloc(1, sizeof(void *)));
    v->vals[0] = a;
    return v;
}

// The numpy peer's seconds for one run of mode, or negative after
// skipping the case with its message.
double numpy_peer(benchmark::State &state, const char *mode)
{
    std::string err;
    const double peer = kvx_python_peer("recentre_numpy.py", {mode, std::to_string(N), "3"}, &err);
    if (peer < 0)
        state.SkipWithError(err.c_str());
    return peer;
}

void recentre(benchmark::State &state, bool to_zones)
{
    const double peer = numpy_peer(state, to_zones ? "n2z" : "z2n");
    if (peer < 0)
        return;
    DBquadmesh *m = mesh(DB_COLLINEAR);
    double ours = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DBquadvar *v = variable(to_zones ? N : N - 1, !to_zones);
        state.ResumeTiming();
        const double t0 = kvx_now();
        int r = to_zones ? QV_NodeToZone(v, m) : QV_ZoneToNode(v, m);
        ours += kvx_now() - t0;
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        DBFreeQuadvar(v);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(N) * N * N);
    kvx_report_vs_peer(state, ours / state.iterations(), peer, PageCache::None);
    DBFreeQuadmesh(m);
}

void BM_QuadNodeToZone256(benchmark::State &state) { recentre(state, true); }
void BM_QuadZoneToNode256(benchmark::State &state) { recentre(state, false); }

void BM_CurvilinearDual256(benchmark::State &state)
{
    const double peer = numpy_peer(state, "dual");
    if (peer < 0)
        return;
    const int centering[3] = {MWD_ZONECENT, MWD_ZONECENT, MWD_ZONECENT};
    double ours = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DBquadmesh *m = mesh(DB_NONCOLLINEAR);
        state.ResumeTiming();
        const double t0 = kvx_now();
        QM_Center(m, centering);
        ours += kvx_now() - t0;
        state.PauseTiming();
        DBFreeQuadmesh(m);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(N) * N * N);
    kvx_report_vs_peer(state, ours / state.iterations(), peer, PageCache::None);
}

BENCHMARK(BM_QuadNodeToZone256)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QuadZoneToNode256)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CurvilinearDual256)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
