// The range of a 256^3 field beside numpy's min and max
// (bench/peers/range_numpy.py).  Re-centring of a 256^3 quad block: a nodal
// field to the zones and a zonal field (zone-sized storage) to the nodes,
// and the dual of a curvilinear mesh of that size.  Each run of ours starts
// from a fresh copy of the input (copying and freeing are not timed).  The peer is numpy doing the same averages on
// arrays of the same size in the same run (bench/peers/recentre_numpy.py);
// counter "ours/peer": below 1, we are faster.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

#include "bench/peer.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_quad.h"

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

// Ours and the numpy peer taken in turn (bench/peer.h): a run of ours is
// make() the input, time run(input), release(input).  Both sides take their
// output's memory from the kernel afresh on every run, which costs the most
// and varies the most on a loaded machine (with the memory earlier cases of
// the program have left); taken in turn, the two sides pay it under the
// same conditions.
template <class Make, class Run, class Release>
void against_numpy(benchmark::State &state, const char *mode, Make make, Run run, Release release)
{
    kvx_vs_python_peer(state, "recentre_numpy.py", {mode, std::to_string(N), "1"}, [&] {
        auto input = make();
        const double t0 = kvx_now();
        run(input);
        const double seconds = kvx_now() - t0;
        release(input);
        return seconds;
    }, PageCache::None);
}

void recentre(benchmark::State &state, bool to_zones)
{
    DBquadmesh *m = mesh(DB_COLLINEAR);
    against_numpy(
        state, to_zones ? "n2z" : "z2n", [&] { return variable(to_zones ? N : N - 1, !to_zones); },
        [&](DBquadvar *v) {
            int r = to_zones ? QV_NodeToZone(v, m) : QV_ZoneToNode(v, m);
            benchmark::DoNotOptimize(r);
        },
        DBFreeQuadvar);
    DBFreeQuadmesh(m);
}

void BM_QuadNodeToZone256(benchmark::State &state) { recentre(state, true); }
void BM_QuadZoneToNode256(benchmark::State &state) { recentre(state, false); }

void BM_CurvilinearDual256(benchmark::State &state)
{
    const int centering[3] = {MWD_ZONECENT, MWD_ZONECENT, MWD_ZONECENT};
    against_numpy(
        state, "dual", [] { return mesh(DB_NONCOLLINEAR); },
        [&](DBquadmesh *m) { QM_Center(m, centering); }, DBFreeQuadmesh);
}

// The range of a 256^3 nodal field (MWD_VarRange: one pass over the
// values, as read) beside numpy's min and max of the same values
// (bench/peers/range_numpy.py).  The range is not kept between runs: the
// field is no kept array.
void BM_VarRange256(benchmark::State &state)
{
    DBquadmesh *m = mesh(DB_COLLINEAR);
    QMD *q = QMD_New();
    q->mesh = m;
    q->nvars = 1;
    q->vars = static_cast<DBquadvar **>(std::calloc(1, sizeof(DBquadvar *)));
    q->vars[0] = variable(N, false);
    MWD *mwd = MWD_New();
    mwd->nqmesh = 1;
    mwd->qmd = static_cast<QMD **>(std::calloc(1, sizeof(QMD *)));
    mwd->qmd[0] = q;
    float lo = 0, hi = 0;
    kvx_vs_python_peer(state, "range_numpy.py", {std::to_string(N), "1"}, [&] {
        MWD_VarRange(mwd, 0, 0, &lo, &hi);
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
    }, PageCache::None, "numpy min and max");
    MWD_Free(mwd);
}

BENCHMARK(BM_VarRange256)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QuadNodeToZone256)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QuadZoneToNode256)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CurvilinearDual256)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
