// Delaunay triangulation of large point sets against two peers on the same
// points in the same run: scipy.spatial.Delaunay (Qhull, through
// bench/peers/delaunay_scipy.py) and CGAL's Delaunay_triangulation_2 with
// exact predicates (Epick), inserting the whole range at once (its own
// spatial sort) and keeping each point's index, as ours does.  Each side
// returns the triangles as triples of point indexes.  Cases: uniform random
// points, a square grid (every cell a tie decided by the exact in-circle
// test), and points on a parabola (quadratic when inserted in sorted order).
// Counters: "ours/scipy" and "ours/CGAL", the median of our time over the
// peer's in runs taken in turn (below 1: we are faster), with their spread
// (bench/peer.h).  No file is read by a timed part.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/peer.h"
#include "engine/data/delaunay.h"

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

// Ours, CGAL and scipy taken in turn (bench/peer.h), each after one
// untimed run; a pair of ours with each peer.
void compare(benchmark::State &state, const Points &xy, bool with_scipy) {
    PointFile file(xy);
    std::unique_ptr<KvxPythonPeer> scipy;
    if (with_scipy) {
        scipy = std::make_unique<KvxPythonPeer>("delaunay_scipy.py", std::vector<std::string>{file.path});
        if (!scipy->ready()) {
            state.SkipWithError(("scipy peer: " + scipy->error()).c_str());
            return;
        }
    }
    size_t triangles = ours(xy);
    KvxPairs vs_scipy, vs_cgal;
#if defined(KVX_HAVE_CGAL)
    const bool with_cgal = true;
    cgal(xy);
#else
    const bool with_cgal = false;
#endif
    const bool ok = kvx_run_pairs(state, {with_scipy ? &vs_scipy : &vs_cgal, with_cgal ? &vs_cgal : &vs_scipy}, [&] {
        double t0 = kvx_now();
        triangles = ours(xy);
        const double t_ours = kvx_now() - t0;
#if defined(KVX_HAVE_CGAL)
        t0 = kvx_now();
        const size_t peer = cgal(xy);
        vs_cgal.add(t_ours, kvx_now() - t0);
        if (peer != triangles) {
            state.SkipWithError("CGAL made another number of triangles");
            return false;
        }
#endif
        if (scipy) {
            const double s = scipy->run();
            if (s < 0) {
                state.SkipWithError(("scipy peer: " + scipy->error()).c_str());
                return false;
            }
            vs_scipy.add(t_ours, s);
        }
        return true;
    });
    const bool ended = !scipy || scipy->finish();
    if (!ok) return;
    if (!ended) {
        state.SkipWithError(("scipy peer: " + scipy->error()).c_str());
        return;
    }
    if (with_scipy) kvx_report_pairs(state, vs_scipy, PageCache::None, nullptr, "ours/scipy");
    if (with_cgal) kvx_report_pairs(state, vs_cgal, PageCache::None, nullptr, "ours/CGAL");
    state.counters["triangles"] = (double)triangles;
}

void BM_DelaunayRandom(benchmark::State &state) {
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Points xy(2 * state.range(0));
    for (double &v : xy) v = u(rng);
    compare(state, xy, true);
}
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
