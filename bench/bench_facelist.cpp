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
    std::string err;
    const double peer = kvx_python_peer("facelist_vtk.py", {std::to_string(n), "3"}, &err);
    if (peer < 0) {
        state.SkipWithError(err.c_str());
        return;
    }
    HexBlock b(n, n, n);
    const int size = 8, count = b.nzones();
    int nfaces = 0;
    const double ours = kvx_time_warm(state, [&] {
        DBfacelist *fl = DBMakeExternalFacelist(b.nodelist.data(), b.nnodes(), 0, &size, &count, 1, nullptr, 0);
        nfaces = fl->nfaces;
        DBFreeFacelist(fl);
    });
    state.counters["faces"] = nfaces;
    state.counters["s_per_zone"] = ours / count;
    kvx_report_vs_peer(state, ours, peer, PageCache::None);
}

}  // namespace

BENCHMARK(BM_ExternalFacelistHexBlock)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
