// Delaunay triangulation of large point sets against two peers on the same
// points in the same run: scipy.spatial.Delaunay (Qhull, through
// bench/peers/delaunay_scipy.py) and CGAL's Delaunay_triangulation_2 with
// exact predicates (Epick), inserting the whole range at once (its own
// spatial sort) and keeping each point's index, as ours does.  Each side
// returns the triangles as triples of point indexes.  Cases: uniform random
// points, a square grid (every cell a tie decided by the exact in-circle
// test), and points on a parabola (quadratic when inserted in sorted order).
// Counters: "ours/scipy" and "ours/CGAL", our time over the peer's (below 1:
// we are faster).  No file is read by a timed part.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/peer.h"
#include "engine/operators/delaunay.h"

#if defined(KVX_HAVE_CGAL)
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#endif

namespace {

using Points = std::vector<double>;  // x0, y0, x1, y1, ...

size_t ours(const Points &xy) {
    DelaunayProblem *pb = delaunay_newProblem();
    for (size_t i = 0; i < xy.size() / 2; i++) delaunay_addSample(pb, (int)i, xy[2 * i], xy[2 * i + 1]);
    delaunay_triangulate(pb);
    std::vector<int> tris;
    tris.reserve(xy.size() * 3);
    int a, b, c;
    for (const DelaunayFacet *f = nullptr; (f = delaunay_nextTriangle(pb, f, &a, &b, &c));)
        tris.push_back(a), tris.push_back(b), tris.push_back(c);
    delaunay_freeProblem(pb);
    benchmark::DoNotOptimize(tris.data());
    return tris.size() / 3;
}

#if defined(KVX_HAVE_CGAL)
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_2<int, Kernel>;
using Tds = CGAL::Triangulation_data_structure_2<Vb>;
using CgalDelaunay = CGAL::Delaunay_triangulation_2<Kernel, Tds>;

size_t cgal(const Points &xy) {
    std::vector<std::pair<Kernel::Point_2, int>> pts;
    pts.reserve(xy.size() / 2);
    for (size_t i = 0; i < xy.size() / 2; i++) pts.emplace_back(Kernel::Point_2(xy[2 * i], xy[2 * i + 1]), (int)i);
    CgalDelaunay dt;
    dt.insert(pts.begin(), pts.end());
    std::vector<int> tris;
    tris.reserve(xy.size() * 3);
    for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f)
        for (int k = 0; k < 3; k++) tris.push_back(f->vertex(k)->info());
    benchmark::DoNotOptimize(tris.data());
    return tris.size() / 3;
}
#endif

// The points in a file for the python peer; removed at exit.
struct PointFile {
    std::string path;
    explicit PointFile(const Points &xy) {
        char pattern[] = "/tmp/kvx_bench_delaunay_XXXXXX";
        int fd = mkstemp(pattern);
        if (fd < 0) return;
        path = pattern;
        std::FILE *f = fdopen(fd, "wb");
        std::fwrite(xy.data(), sizeof(double), xy.size(), f);  // the host is little-endian
        std::fclose(f);
    }
    ~PointFile() {
        if (!path.empty()) unlink(path.c_str());
    }
};

void compare(benchmark::State &state, const Points &xy, bool with_scipy) {
    PointFile file(xy);
    double t_ours = 0, t_scipy = 0, t_cgal = 0;
    size_t triangles = 0;
    for (auto _ : state) {
        double t0 = kvx_now();
        triangles = ours(xy);
        t_ours += kvx_now() - t0;
        if (with_scipy) {
            std::string error;
            double s = kvx_python_peer("delaunay_scipy.py", {file.path}, &error);
            if (s < 0) {
                state.SkipWithError(("scipy peer: " + error).c_str());
                return;
            }
            t_scipy += s;
        }
#if defined(KVX_HAVE_CGAL)
        t0 = kvx_now();
        size_t peer = cgal(xy);
        t_cgal += kvx_now() - t0;
        if (peer != triangles) {
            state.SkipWithError("CGAL made another number of triangles");
            return;
        }
#endif
    }
    if (t_scipy > 0) state.counters["ours/scipy"] = t_ours / t_scipy;
    if (t_cgal > 0) state.counters["ours/CGAL"] = t_ours / t_cgal;
    state.counters["triangles"] = (double)triangles;
    state.counters["ours_s"] = t_ours / (double)state.iterations();
    state.SetItemsProcessed(state.iterations() * (int64_t)(xy.size() / 2));
}

void BM_DelaunayRandom(benchmark::State &state) {
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Points xy(2 * state.range(0));
    for (double &v : xy) v = u(rng);
    compare(state, xy, true);
}
// Several runs of each side, alternating, so that a busy machine weighs on
// both alike.
BENCHMARK(BM_DelaunayRandom)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_DelaunayRandom)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_DelaunayGrid(benchmark::State &state) {
    const int side = (int)state.range(0);
    Points xy;
    for (int j = 0; j < side; j++)
        for (int i = 0; i < side; i++) xy.push_back(0.1 * i), xy.push_back(0.1 * j);
    compare(state, xy, false);
}
BENCHMARK(BM_DelaunayGrid)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DelaunayParabola(benchmark::State &state) {
    const int n = (int)state.range(0);
    Points xy;
    for (int i = 0; i < n; i++) {
        double x = -1.0 + 2.0 * i / (n - 1);
        xy.push_back(x), xy.push_back(x * x);
    }
    compare(state, xy, false);
}
BENCHMARK(BM_DelaunayParabola)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
