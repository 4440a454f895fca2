// Stream tracers against vtkStreamTracer (RK4, serial) in the same run:
// rk4 on a 128^3 rectilinear block and on 64^3 ucd hexahedra (the zone
// adjacency built in every run, as VTK rebuilds its cell locator), 1000
// seeds x 1000 points, field (-(y - 0.5), x - 0.5, 0.05) over the unit cube.
// Both take steps of the same length: VTK's are 0.0005 length units, and
// since the field's speed is constant along each line (a helix about the
// axis), ours are 0.0005 / speed time units, chosen per seed.  The lines'
// end points must then agree within kEndTolerance (counter "end_max_dist"),
// so that both sides do the same work at the same accuracy.  Counters:
// points/s of each side; "ours/peer" is our time per point over VTK's
// (below 1, we are faster).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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

// ends: our last point of each seed's line (NaN for a line cut short).
void report(benchmark::State &state, double ours, long points, const char *kind, int n,
            const std::vector<std::array<double, 3>> &ends)
{
    std::string err;
    const std::string ends_file = "/tmp/kvx_bench_stream_" + std::to_string(getpid()) + ".txt";
    const double peer = kvx_python_peer(
        "stream_vtk.py",
        {kind, std::to_string(n), std::to_string(SEEDS), std::to_string(STEPS), std::to_string(STEP), "1",
         ends_file},
        &err);
    if (peer < 0) {
        state.SkipWithError(err.c_str());
        return;
    }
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
    state.counters["end_max_dist"] = worst;
    state.counters["ends_compared"] = compared;
    if (compared < SEEDS / 2 || worst > kEndTolerance) {
        state.SkipWithError("the lines' end points do not agree with VTK's");
        return;
    }
    const double nominal = double(SEEDS) * STEPS;
    state.counters["points"] = double(points);
    state.counters["ours points/s"] = points / ours;
    state.counters["peer points/s"] = nominal / peer;
    kvx_report_vs_peer(state, ours / points, peer / nominal, PageCache::None);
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
    std::vector<std::array<double, 3>> ends(SEEDS);
    double ours = 0;
    long points = 0;
    for (auto _ : state) {
        points = 0;
        const double t0 = kvx_now();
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
        ours += kvx_now() - t0;
    }
    report(state, ours / state.iterations(), points, "rect", n, ends);
}
BENCHMARK(BM_StreamRk4Rect128VsVtk)->Unit(benchmark::kSecond)->Iterations(1);

void BM_StreamRk4Hex64VsVtk(benchmark::State &state)
{
    const int n = 64, nodes = n + 1;
    Field f(nodes);
    std::vector<float> X, Y, Z;
    for (int k = 0; k < nodes; k++)
        for (int j = 0; j < nodes; j++)
            for (int i = 0; i < nodes; i++) {
                X.push_back(f.axis[i]);
                Y.push_back(f.axis[j]);
                Z.push_back(f.axis[k]);
            }
    std::vector<int> nodelist;
    nodelist.reserve(size_t(8) * n * n * n);
    auto id = [&](int i, int j, int k) { return i + nodes * (j + nodes * k); };
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++)
                nodelist.insert(nodelist.end(),
                                {id(i, j, k), id(i + 1, j, k), id(i + 1, j + 1, k), id(i, j + 1, k),
                                 id(i, j, k + 1), id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1),
                                 id(i, j + 1, k + 1)});
    int cnt = n * n * n, size = 8, type = DB_ZONETYPE_HEX;
    DBzonelist zl{};
    zl.ndims = 3;
    zl.nzones = cnt;
    zl.nshapes = 1;
    zl.shapecnt = &cnt;
    zl.shapesize = &size;
    zl.shapetype = &type;
    zl.nodelist = nodelist.data();
    zl.lnodelist = int(nodelist.size());
    DBucdmesh mesh{};
    mesh.ndims = 3;
    mesh.datatype = DB_FLOAT;
    mesh.nnodes = nodes * nodes * nodes;
    mesh.coords[0] = X.data();
    mesh.coords[1] = Y.data();
    mesh.coords[2] = Z.data();
    mesh.zones = &zl;
    void *vals[3] = {f.u.data(), f.v.data(), f.w.data()};
    DBucdvar var{};
    var.vals = vals;
    var.nvals = 3;
    var.nels = mesh.nnodes;
    var.datatype = DB_FLOAT;
    DBucdvar *varp = &var;
    UMD u{};
    u.mesh = &mesh;
    u.vars = &varp;
    u.nvars = 1;
    std::vector<float> x(STEPS), y(STEPS), z(STEPS);
    std::vector<std::array<double, 3>> ends(SEEDS);
    FILE *null = fopen("/dev/null", "w");
    double ours = 0;
    long points = 0;
    for (auto _ : state) {
        points = 0;
        const double t0 = kvx_now();
        ZoneAdjacency *adj = um3_adjacency(&mesh, null);
        for (int k = 0; k < SEEDS; k++) {
            double p[3];
            seed(k, p);
            int i = int(p[0] * n), j = int(p[1] * n), kk = int(p[2] * n), count;
            // P4, the origin of (s, t, u), is the node (i, j, k + 1).
            ZoneCoords zc = {{p[0] * n - i, p[1] * n - j, 1 - (p[2] * n - kk), 0, 0, 0}};
            um3_trace(adj, &u, i + n * (j + n * kk), &zc, STREAM_RK4, time_step(p), STEPS, x.data(),
                      y.data(), z.data(), nullptr, &count);
            points += count;
            ends[k] = count == STEPS ? std::array<double, 3>{x[STEPS - 1], y[STEPS - 1], z[STEPS - 1]}
                                     : std::array<double, 3>{NAN, NAN, NAN};
        }
        um3_adjacency_free(adj);
        ours += kvx_now() - t0;
    }
    fclose(null);
    report(state, ours / state.iterations(), points, "hex", n, ends);
}
BENCHMARK(BM_StreamRk4Hex64VsVtk)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
