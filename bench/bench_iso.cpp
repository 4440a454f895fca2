// Iso-surfaces of large blocks against VTK in the same run: gen_iso_rect on
// a 256^3 float distance field (iso 0.3 * 256, about 222.5k triangles)
// beside vtkMarchingCubes with normals and beside vtkFlyingEdges3D; on a
// gyroid of period 16 at 64^3, 128^3 and 256^3 (level 0: a surface through
// every part of the block, 0.16, 1.28 and 10.4 million triangles) beside
// vtkFlyingEdges3D, where making the output lists weighs most; and
// gen_iso_ucd per level on 10^6 hexahedra beside vtkContourFilter.  The
// two sides are taken in turn (bench/peer.h).  Ours runs as the engine
// runs it: under the engine's allocation policy (bench/main.cpp), its lists
// released as a plot releases them, to the keep of large blocks
// (brek/value_memory.h); VTK's filter keeps its output from one run to the
// next.  VTK's SMP backend is sequential.  Counter "ours/peer": below 1, we
// are faster.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/iso_field.h"
#include "bench/interleave.h"
#include "bench/peer.h"
#include "brek/value_memory.h"
#include "engine/plots/kernels.h"

namespace {

// Ours and the peer script taken in turn; run() makes one surface and
// returns its triangle count.
template <class Run>
void time_against(benchmark::State &state, const char *script, std::vector<std::string> args,
                  Run run)
{
    int ntris = 0;
    double ours = 0, peer = 0;
    if (!kvx_medians_vs_python_peer(state, script, args, {}, [&] { ntris = run(); }, &ours, &peer))
        return;
    state.counters["triangles"] = ntris;
    kvx_report_vs_peer(state, ours, peer, PageCache::None);
}

// One surface, its lists released as a plot releases them.
struct Lists {
    float *verts = nullptr;
    int *tris = nullptr;
    int nverts = 0, ntris = 0;
    ~Lists()
    {
        db_ReleaseValues(verts);
        db_ReleaseValues(tris);
    }
};

std::string num(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// gen_iso_rect on a field of n^3 unit-spaced nodes; field_args tell the
// peer which field v is.
void iso_rect_vs(benchmark::State &state, int n, double iso, const std::vector<float> &v,
                 const char *mode, std::vector<std::string> field_args)
{
    std::vector<float> axis(n);
    for (int i = 0; i < n; i++) axis[i] = float(i);
    std::vector<std::string> args = {std::to_string(n), num(iso), mode};
    args.insert(args.end(), field_args.begin(), field_args.end());
    time_against(state, "iso_rect_vtk.py", args, [&]() {
        Lists l;
        gen_iso_rect(iso, v.data(), n, n, n, axis.data(), axis.data(), axis.data(), &l.verts,
                     &l.nverts, &l.tris, &l.ntris);
        return l.ntris;
    });
}

void iso_sphere_vs(benchmark::State &state, const char *mode)
{
    const int n = 256;
    const double c = 127.5;
    iso_rect_vs(state, n, 0.3 * n, iso_distance_field(n, c), mode,
                {"sphere", num(c), num(c), num(c)});
}

void BM_IsoRect256VsMarchingCubes(benchmark::State &state) { iso_sphere_vs(state, "mc"); }
BENCHMARK(BM_IsoRect256VsMarchingCubes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IsoRect256VsFlyingEdges(benchmark::State &state) { iso_sphere_vs(state, "fe"); }
BENCHMARK(BM_IsoRect256VsFlyingEdges)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IsoGyroidVsFlyingEdges(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const double period = 16;
    iso_rect_vs(state, n, 0, iso_gyroid_field(n, period), "fe", {"gyroid", num(period)});
}
BENCHMARK(BM_IsoGyroidVsFlyingEdges)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_IsoUcdMillionHexesVsContourFilter(benchmark::State &state)
{
    const int n = 100, m = n + 1;
    const double c = 50, iso = 30;
    std::vector<float> v = iso_distance_field(m, c), x, y, z;
    for (int k = 0; k < m; k++)
        for (int j = 0; j < m; j++)
            for (int i = 0; i < m; i++) {
                x.push_back(float(i));
                y.push_back(float(j));
                z.push_back(float(k));
            }
    std::vector<int> nodes;
    nodes.reserve(8L * n * n * n);
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                const int b = i + m * (j + m * k);
                nodes.insert(nodes.end(), {b, b + 1, b + 1 + m, b + m, b + m * m, b + 1 + m * m,
                                           b + 1 + m + m * m, b + m + m * m});
            }
    int cnt = n * n * n, size = 8, type = 38, nnodes = m * m * m;
    int *start, *upper, nedges;
    if (gen_edge_list(nodes.data(), &cnt, &size, 1, nnodes, &start, &upper, &nedges) != 0) {
        state.SkipWithError("edge list");
        return;
    }
    time_against(state, "iso_ucd_vtk.py", {std::to_string(n), num(iso), num(c), num(c), num(c)},
                 [&]() {
                     Lists l;
                     gen_iso_ucd(iso, v.data(), nullptr, 0, 0, nodes.data(), cnt, &cnt, &size,
                                 &type, 1, 0, cnt - 1, start, upper, nedges, x.data(), y.data(),
                                 z.data(), nnodes, &l.verts, &l.nverts, &l.tris, &l.ntris);
                     return l.ntris;
                 });
    free(start);
    free(upper);
}
BENCHMARK(BM_IsoUcdMillionHexesVsContourFilter)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
