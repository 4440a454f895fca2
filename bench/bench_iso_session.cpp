// Repeated plots in one session, end to end as one process: korvexx -nowin
// reads a script that opens a 256^3 rectilinear block with a float
// distance field, then for each of 10 levels in turn sets the iso level,
// replots the iso-surface (about 100k to 400k triangles) and saves the
// window as TIFF at the save default of 1024 x 1024.  The time includes
// the engine's start and the file read.  The peer does the same job as one
// process (bench/peers/iso_session_vtk.py): the interpreter and VTK start,
// the field is read from a raw file, and one pipeline of vtkFlyingEdges3D,
// an off-screen render at the same size and the TIFF writer runs for each
// level.  Both sides are timed from the outside alike, taken in turn with
// a third: the same engine with its allocation policy undone (mallopt made
// a no-op, bench/no_alloc_policy.cpp), so that "ours/no_policy" shows what
// the policy costs repeated plots: every large block the C library maps
// afresh is memory the system clears again on first touch.  Mesa and VTK
// draw on one thread (bench/main.cpp).  The peer needs an X display.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/iso_field.h"
#include "bench/peer.h"
#include "bench/process.h"

namespace {

constexpr int N = 256, LEVELS = 10, SIZE = 1024;

// Radii of the spheres from a fifth to two fifths of the block.
double level(int i) { return N * (0.2 + 0.2 * i / (LEVELS - 1)); }

struct IsoSession {
    std::string dir;
    IsoSession()
    {
        char templ[] = "/tmp/kvx-bench-isosession.XXXXXX";
        dir = mkdtemp(templ) ? templ : "/tmp";
        const double c = (N - 1) / 2.0;
        std::vector<float> v = iso_distance_field(N, c);
        iso_write_block(dir + "/field.brek", v, N, "d");
        std::ofstream(dir + "/field.raw", std::ios::binary)
            .write(reinterpret_cast<const char *>(v.data()), static_cast<std::streamsize>(sizeof(float) * v.size()));
        std::ofstream script(dir + "/session.kvx");
        script << "# benchmark\nopen field.brek\nsavewin filename=o type=tif\n";
        for (int i = 0; i < LEVELS; ++i) {
            script << (i == 0 ? "iso var=d level=" : "iso level=") << level(i) << "\n";
            script << (i == 0 ? "plot iso\n" : "replot iso\n");
            script << "savewin\n";
        }
    }
    ~IsoSession() { std::filesystem::remove_all(dir); }
};

void BM_IsoSessionVsVtk(benchmark::State &state)
{
    IsoSession s;
    const std::vector<std::string> ours = {kvx_program_dir() + "/korvexx", "-nowin", "session.kvx"};
    std::vector<std::string> peer = {"/usr/bin/python3", std::string(KVX_SOURCE_DIR) + "/bench/peers/iso_session_vtk.py",
                                     "field.raw", std::to_string(N), std::to_string(SIZE), "peer"};
    for (int i = 0; i < LEVELS; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", level(i));
        peer.push_back(text);
    }
    const std::string no_policy = "LD_PRELOAD=" + kvx_program_dir() + "/libkvx_no_alloc_policy.so";
    const std::string home = "VEZODURIVA=" + s.dir;
    const char *failed = nullptr;
    auto side = [&](const std::vector<std::string> &argv, std::vector<std::string> env, const char *picture,
                    const char *who) {
        std::filesystem::remove(s.dir + "/" + picture);
        env.push_back(home);
        const double t0 = kvx_now();
        const bool ok = kvx_run_program(s.dir, argv, env) && std::filesystem::exists(s.dir + "/" + picture);
        const double t = kvx_now() - t0;
        if (!ok && !failed) failed = who;
        return t;
    };
    KvxPairs vs_peer, vs_no_policy;
    side(ours, {}, "o.tif", "korvexx did not write its pictures");
    side(peer, {}, "peer0009.tif", "the VTK peer did not write its pictures");
    const bool ok = kvx_run_pairs(state, {&vs_peer, &vs_no_policy}, [&] {
        const double o = side(ours, {}, "o.tif", "korvexx did not write its pictures");
        vs_peer.add(o, side(peer, {}, "peer0009.tif", "the VTK peer did not write its pictures"));
        vs_no_policy.add(o, side(ours, {no_policy}, "o.tif", "korvexx without its policy did not write its pictures"));
        return failed == nullptr;
    });
    if (failed) {
        state.SkipWithError(failed);
        return;
    }
    if (!ok) return;
    const char *peer_name = "python + VTK in one process";
    kvx_report_pairs(state, vs_no_policy, PageCache::Warm, peer_name, "ours/no_policy");
    kvx_report_pairs(state, vs_peer, PageCache::Warm, peer_name);
}

BENCHMARK(BM_IsoSessionVsVtk)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
