// Decimation of an iso-surface sphere (64^3 distance field, radius 20
// cells) against vtkDecimatePro at the same reduction, in the same run.
// The target: ours/peer within 3.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/iso_field.h"
#include "bench/peer.h"
#include "engine/plots/kernels.h"

namespace {

constexpr float TOLERANCE = 0.05f;  // cells

template <class T>
bool write_raw(const std::string &path, const T *p, size_t n)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(p, sizeof(T), n, f) == n;
    return fclose(f) == 0 && ok;
}

void BM_DecimateSphereVsDecimatePro(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const double c = n / 2 - 0.4, r = 20.0 * n / 64;
    std::vector<float> v = iso_distance_field(n, c), axis(n);
    for (int i = 0; i < n; i++) axis[i] = float(i);
    float *verts;
    int *tris, nverts, ntris;
    gen_iso_rect(r, v.data(), n, n, n, axis.data(), axis.data(), axis.data(), &verts, &nverts,
                 &tris, &ntris);
    char dir[] = "/tmp/kvx_bench_decimate_XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string vpath = std::string(dir) + "/verts.f32", tpath = std::string(dir) + "/tris.i32";
    write_raw(vpath, verts, 6L * nverts);
    write_raw(tpath, tris, 3L * ntris);
    // Each run decimates a fresh copy of the list (the copy not timed); the
    // peer is asked for the reduction ours reaches.
    int left = 0;
    std::vector<int> work;
    auto ours = [&] {
        work.assign(tris, tris + 3L * ntris);
        left = ntris;
        const double t0 = kvx_now();
        decimateTriangles(&left, nverts, work.data(), verts, TOLERANCE);
        return kvx_now() - t0;
    };
    ours();
    const double reduction = 1.0 - static_cast<double>(left) / ntris;
    char rtext[32];
    snprintf(rtext, sizeof rtext, "%.6f", reduction);
    const bool ran = kvx_vs_python_peer(state, "decimate_vtk.py", {vpath, tpath, rtext, "3"}, ours, PageCache::None);
    unlink(vpath.c_str());
    unlink(tpath.c_str());
    rmdir(dir);
    free(verts);
    free(tris);
    if (!ran) return;
    state.counters["triangles_in"] = ntris;
    state.counters["reduction"] = reduction;
}
BENCHMARK(BM_DecimateSphereVsDecimatePro)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
