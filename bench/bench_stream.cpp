// Stream tracers against vtkStreamTracer (RK4, serial) in the same run:
// rk4 on a 128^3 rectilinear block, on 64^3 ucd hexahedra and on 48^3
// cubes of six tetrahedra (the zone adjacency built in every run, as VTK
// rebuilds its cell locator), 1000 seeds x 1000 points, field
// (-(y - 0.5), x - 0.5, 0.05) over the unit cube.
// Both take steps of the same length: VTK's are 0.0005 length units, and
// since the field's speed is constant along each line (a helix about the
// axis), ours are 0.0005 / speed time units, chosen per seed.  The lines'
// end points must then agree within kEndTolerance (counter "end_max_dist"),
// so that both sides do the same work at the same accuracy.  Counters:
// points/s of each side; "ours/peer" is our time per point over VTK's in
// runs taken in turn (below 1, we are faster).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "engine/plots/stream.h"

namespace {

constexpr int SEEDS = 1000, STEPS = 1000;
constexpr double PI = 3.14159265358979;
constexpr double STEP = 0.0005;        // length units
constexpr double kEndTolerance = 1e-3;  // unit-cube lengths

// Our step in time units for the line from p: the field's speed there is
// the speed along the whole line.
float time_step(const double p[3])
{
    const double dx = p[0] - 0.5, dy = p[1] - 0.5;
    return static_cast<float>(STEP / std::sqrt(dx * dx + dy * dy + 0.05 * 0.05));
}

double frac(double v) { return v - std::floor(v); }

// The seeds of the peer script: rings about the block's axis.
void seed(int k, double p[3])
{
    double r = 0.1 + 0.3 * frac(k * 0.618034), th = 2 * PI * frac(k * 0.7548777);
    p[0] = 0.5 + r * std::cos(th);
    p[1] = 0.5 + r * std::sin(th);
    p[2] = 0.1 + 0.3 * frac(k * 0.5698403);
}

// A unit-cube block of `nodes` nodes a side: axes, node field, owners.
struct Field {
    std::vector<float> axis, u, v, w;
    explicit Field(int nodes) : axis(nodes)
    {
        for (int k = 0; k < nodes; k++) axis[k] = float(double(k) / (nodes - 1));
        size_t n = size_t(nodes) * nodes * nodes;
        u.resize(n);
        v.resize(n);
        w.assign(n, 0.05f);
        for (int k = 0, q = 0; k < nodes; k++)
            for (int j = 0; j < nodes; j++)
                for (int i = 0; i < nodes; i++, q++) {
                    u[q] = float(-(double(axis[j]) - 0.5));
                    v[q] = float(double(axis[i]) - 0.5);
                }
    }
};

// The peer's "points N" line: the points of its lines, or -1.
double peer_points(const std::string &output)
{
    const size_t at = output.rfind("points ");
    return at == std::string::npos ? -1 : std::atof(output.c_str() + at + 7);
}

// Ours against the peer, taken in turn (bench/peer.h): trace(ends) makes
// every seed's line once and returns the points made, ends our last point
// of each seed's line (NaN for a line cut short).  The ratio is of the
// seconds per point made.
template <class Trace>
void against_vtk(benchmark::State &state, const char *kind, int n, Trace trace)
{
    const std::string ends_file = "/tmp/kvx_bench_stream_" + std::to_string(getpid()) + ".txt";
    KvxPythonPeer peer("stream_vtk.py", {kind, std::to_string(n), std::to_string(SEEDS), std::to_string(STEPS),
                                         std::to_string(STEP), "1", ends_file});
    if (!peer.ready()) {
        state.SkipWithError(peer.error().c_str());
        return;
    }
    std::vector<std::array<double, 3>> ends(SEEDS);
    long points = 0;
    auto ours = [&] { points = trace(ends); };
    ours();
    // Each side makes the same points in every run: the spread of the
    // ratios of whole runs is that of the ratios per point.
    KvxPairs runs;
    std::vector<double> ours_s, peer_s;
    const bool ok = kvx_run_pairs(state, {&runs}, [&] {
        const double o = kvx_seconds_of(ours);
        const double p = peer.run();
        if (p < 0) {
            state.SkipWithError(peer.error().c_str());
            return false;
        }
        runs.add(o, p);
        ours_s.push_back(o);
        peer_s.push_back(p);
        return true;
    });
    const bool ended = peer.finish();
    if (ok && !ended) state.SkipWithError(peer.error().c_str());
    double worst = 0;
    int compared = 0;
    if (FILE *f = std::fopen(ends_file.c_str(), "r")) {
        int id, count;
        double e[3];
        while (std::fscanf(f, "%d %d %lf %lf %lf", &id, &count, &e[0], &e[1], &e[2]) == 5) {
            if (id < 0 || id >= SEEDS || count < STEPS || std::isnan(ends[id][0]))
                continue;
            double d2 = 0;
            for (int a = 0; a < 3; a++) d2 += (e[a] - ends[id][a]) * (e[a] - ends[id][a]);
            worst = std::max(worst, std::sqrt(d2));
            compared++;
        }
        std::fclose(f);
    }
    std::remove(ends_file.c_str());
    if (!ok || !ended) return;
    state.counters["end_max_dist"] = worst;
    state.counters["ends_compared"] = compared;
    if (compared < SEEDS / 2 || worst > kEndTolerance) {
        state.SkipWithError("the lines' end points do not agree with VTK's");
        return;
    }
    const double vtk_points = peer_points(peer.output());
    if (vtk_points <= 0 || points <= 0) {
        state.SkipWithError("no points traced");
        return;
    }
    KvxPairs per_point;
    for (size_t i = 0; i < ours_s.size(); i++) per_point.add(ours_s[i] / points, peer_s[i] / vtk_points);
    state.counters["points"] = double(points);
    state.counters["ours points/s"] = points / runs.ours_median();
    state.counters["peer points/s"] = vtk_points / runs.peer_median();
    kvx_report_pairs(state, per_point, PageCache::None);
}

void BM_StreamRk4Rect128VsVtk(benchmark::State &state)
{
    const int n = 128;
    Field f(n);
    DBquadmesh mesh{};
    mesh.ndims = 3;
    mesh.coordtype = DB_COLLINEAR;
    mesh.datatype = DB_FLOAT;
    void *coords[3] = {f.axis.data(), f.axis.data(), f.axis.data()};
    for (int a = 0; a < 3; a++) {
        mesh.coords[a] = coords[a];
        mesh.dims[a] = n;
        mesh.min_index[a] = 0;
        mesh.max_index[a] = n - 1;
    }
    mesh.stride[0] = 1;
    mesh.stride[1] = n;
    mesh.stride[2] = n * n;
    void *vals[3] = {f.u.data(), f.v.data(), f.w.data()};
    DBquadvar var{};
    var.vals = vals;
    var.nvals = 3;
    var.nels = n * n * n;
    var.datatype = DB_FLOAT;
    DBquadvar *varp = &var;
    QMD q{};
    q.mesh = &mesh;
    q.vars = &varp;
    q.nvars = 1;
    std::vector<float> x(STEPS), y(STEPS), z(STEPS);
    against_vtk(state, "rect", n, [&](std::vector<std::array<double, 3>> &ends) {
        long points = 0;
        for (int k = 0; k < SEEDS; k++) {
            double p[3], c[3];
            int cell[3], count;
            seed(k, p);
            float h = time_step(p);
            for (int a = 0; a < 3; a++) {
                cell[a] = int(p[a] * (n - 1));
                c[a] = p[a] * (n - 1) - cell[a];
            }
            rm3_trace(&q, cell, c, STREAM_RK4, &h, STEPS, x.data(), y.data(), z.data(), nullptr,
                      &count);
            points += count;
            ends[k] = count == STEPS ? std::array<double, 3>{x[STEPS - 1], y[STEPS - 1], z[STEPS - 1]}
                                     : std::array<double, 3>{NAN, NAN, NAN};
        }
        return points;
    });
}
BENCHMARK(BM_StreamRk4Rect128VsVtk)->Unit(benchmark::kSecond)->Iterations(1);

// A ucd block of the unit cube with `nodes` nodes a side and the field at
// them; the zone list is filled by the caller.
struct UcdField {
    Field f;
    std::vector<float> X, Y, Z;
    std::vector<int> nodelist;
    int cnt = 0, size = 0, type = 0;
    DBzonelist zl{};
    DBucdmesh mesh{};
    void *vals[3];
    DBucdvar var{};
    DBucdvar *varp = &var;
    UMD u{};
    explicit UcdField(int nodes) : f(nodes)
    {
        for (int k = 0; k < nodes; k++)
            for (int j = 0; j < nodes; j++)
                for (int i = 0; i < nodes; i++) {
                    X.push_back(f.axis[i]);
                    Y.push_back(f.axis[j]);
                    Z.push_back(f.axis[k]);
                }
    }
    UcdField(const UcdField &) = delete;
    UcdField &operator=(const UcdField &) = delete;
    void finish(int shapesize, int shapetype)
    {
        size = shapesize;
        type = shapetype;
        cnt = int(nodelist.size()) / size;
        zl.ndims = 3;
        zl.nzones = cnt;
        zl.nshapes = 1;
        zl.shapecnt = &cnt;
        zl.shapesize = &size;
        zl.shapetype = &type;
        zl.nodelist = nodelist.data();
        zl.lnodelist = int(nodelist.size());
        mesh.ndims = 3;
        mesh.datatype = DB_FLOAT;
        mesh.nnodes = int(X.size());
        mesh.coords[0] = X.data();
        mesh.coords[1] = Y.data();
        mesh.coords[2] = Z.data();
        mesh.zones = &zl;
        vals[0] = f.u.data();
        vals[1] = f.v.data();
        vals[2] = f.w.data();
        var.vals = vals;
        var.nvals = 3;
        var.nels = mesh.nnodes;
        var.datatype = DB_FLOAT;
        u.mesh = &mesh;
        u.vars = &varp;
        u.nvars = 1;
    }
};

// Times the lines from every seed through the block, the zone adjacency
// built in every run; locate gives a seed's zone and coordinates.
void trace_ucd(benchmark::State &state, UcdField &b, const char *kind, int n,
               const std::function<int(const double p[3], ZoneCoords *zc)> &locate)
{
    std::vector<float> x(STEPS), y(STEPS), z(STEPS);
    FILE *null = fopen("/dev/null", "w");
    against_vtk(state, kind, n, [&](std::vector<std::array<double, 3>> &ends) {
        long points = 0;
        ZoneAdjacency *adj = um3_adjacency(&b.mesh, null);
        for (int k = 0; k < SEEDS; k++) {
            double p[3];
            seed(k, p);
            ZoneCoords zc;
            const int zone = locate(p, &zc);
            int count;
            um3_trace(adj, &b.u, zone, &zc, STREAM_RK4, time_step(p), STEPS, x.data(), y.data(),
                      z.data(), nullptr, &count);
            points += count;
            ends[k] = count == STEPS ? std::array<double, 3>{x[STEPS - 1], y[STEPS - 1], z[STEPS - 1]}
                                     : std::array<double, 3>{NAN, NAN, NAN};
        }
        um3_adjacency_free(adj);
        return points;
    });
    fclose(null);
}

void BM_StreamRk4Hex64VsVtk(benchmark::State &state)
{
    const int n = 64, nodes = n + 1;
    UcdField b(nodes);
    b.nodelist.reserve(size_t(8) * n * n * n);
    auto id = [&](int i, int j, int k) { return i + nodes * (j + nodes * k); };
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++)
                b.nodelist.insert(b.nodelist.end(),
                                  {id(i, j, k), id(i + 1, j, k), id(i + 1, j + 1, k), id(i, j + 1, k),
                                   id(i, j, k + 1), id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1),
                                   id(i, j + 1, k + 1)});
    b.finish(8, DB_ZONETYPE_HEX);
    trace_ucd(state, b, "hex", n, [&](const double p[3], ZoneCoords *zc) {
        int i = int(p[0] * n), j = int(p[1] * n), kk = int(p[2] * n);
        // P4, the origin of (s, t, u), is the node (i, j, k + 1).
        *zc = {{p[0] * n - i, p[1] * n - j, 1 - (p[2] * n - kk), 0, 0, 0}};
        return i + n * (j + n * kk);
    });
}
BENCHMARK(BM_StreamRk4Hex64VsVtk)->Unit(benchmark::kSecond)->Iterations(1);

// The axis orders of the six tetrahedra of a cube (Kuhn's split): the
// tetrahedron of order (a, b, c) runs from the cube's corner 000 along a,
// then b, then c, and holds the points whose coordinates fall in that order.
constexpr int KUHN[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

// 48^3 cubes of six tetrahedra each (663,552 zones).
void BM_StreamRk4Tet48VsVtk(benchmark::State &state)
{
    const int n = 48, nodes = n + 1;
    UcdField b(nodes);
    b.nodelist.reserve(size_t(24) * n * n * n);
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++)
                for (const auto &order : KUHN) {
                    int c[3] = {i, j, k}, path[4];
                    for (int q = 0; q < 4; q++) {
                        if (q > 0) c[order[q - 1]]++;
                        path[q] = c[0] + nodes * (c[1] + nodes * c[2]);
                    }
                    // An odd order turns the wrong way: swap its middle corners.
                    const bool odd = (order[0] + 1) % 3 != order[1];
                    b.nodelist.insert(b.nodelist.end(), {path[0], path[odd ? 2 : 1], path[odd ? 1 : 2], path[3]});
                }
    b.finish(4, DB_ZONETYPE_TET);
    trace_ucd(state, b, "tet", n, [&](const double p[3], ZoneCoords *zc) {
        const int cell[3] = {int(p[0] * n), int(p[1] * n), int(p[2] * n)};
        const double f[3] = {p[0] * n - cell[0], p[1] * n - cell[1], p[2] * n - cell[2]};
        int t = 0;
        while (!(f[KUHN[t][0]] >= f[KUHN[t][1]] && f[KUHN[t][1]] >= f[KUHN[t][2]])) t++;
        const int *o = KUHN[t];
        const bool odd = (o[0] + 1) % 3 != o[1];
        const double w[4] = {1 - f[o[0]], f[o[0]] - f[o[1]], f[o[1]] - f[o[2]], f[o[2]]};
        *zc = {{w[0], w[odd ? 2 : 1], w[odd ? 1 : 2], w[3], 0, 0}};
        return 6 * (cell[0] + n * (cell[1] + n * cell[2])) + t;
    });
}
BENCHMARK(BM_StreamRk4Tet48VsVtk)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
