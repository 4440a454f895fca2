// External face list of a hexahedral block of n^3 zones against VTK's
// vtkDataSetSurfaceFilter on the same block in the same run (counter
// "ours/peer": below 1, we are faster), at two sizes 8x apart in zones;
// "s_per_zone" is our time per zone, which must not grow with the block.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/peer.h"
#include "brek/brek.h"
#include "../tests/brek/hexblock.h"

namespace {

void BM_ExternalFacelistHexBlock(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    HexBlock b(n, n, n);
    const int size = 8, count = b.nzones();
    int nfaces = 0;
    if (!kvx_vs_python_peer(state, "facelist_vtk.py", {std::to_string(n), "3"}, [&] {
            DBfacelist *fl = DBMakeExternalFacelist(b.nodelist.data(), b.nnodes(), 0, &size, &count, 1, nullptr, 0);
            nfaces = fl->nfaces;
            DBFreeFacelist(fl);
        }, PageCache::None))
        return;
    state.counters["faces"] = nfaces;
    state.counters["s_per_zone"] = state.counters["ours_s"] / count;
}

}  // namespace

BENCHMARK(BM_ExternalFacelistHexBlock)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
