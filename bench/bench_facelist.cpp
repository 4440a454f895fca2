// External face list of a large hexahedral block.

#include <benchmark/benchmark.h>

#include "brek/brek.h"
#include "../tests/brek/hexblock.h"

static void BM_ExternalFacelistHexBlock(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    HexBlock b(n, n, n);
    const int size = 8, count = b.nzones();
    for (auto _ : state) {
        DBfacelist *fl = DBMakeExternalFacelist(b.nodelist.data(), b.nnodes(), 0, &size, &count,
                                                1, nullptr, 0);
        benchmark::DoNotOptimize(fl->nfaces);
        DBFreeFacelist(fl);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_ExternalFacelistHexBlock)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
