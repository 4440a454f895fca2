// STL saves of material pictures as a user runs them, against a lean python
// script that writes the same surface with vtkSTLWriter (ASCII), each side
// a whole process timed from outside.
//
// Ours: korvexx -nowin opens the n^3 block of three nested materials
// (bench/mir3d_block.h, mesh "mesh", material "mat"), plots the selection with smat (every material,
// `materials 1 2`, `materials 1 3`, `materials 2`) or the boundaries with
// bnd, and saves the window as STL; from a script file named on the command
// line and from piped input, timed from its start to the prompt after its
// last statement, its peak resident size read from /proc/PID/status just
// before it is asked to quit.  The peer (bench/peers/mir3d_stl_vtk.py)
// reads the block's label volume, makes the surface with
// vtkDiscreteMarchingCubes (of the selected materials' mask padded round
// the block, or of every material for the boundaries) and writes it with
// vtkSTLWriter, once, as a user's script would; its time is from its start
// to its end and its peak the one the system gives its parent.
//
// Each step runs ours from a script, the peer, and ours piped: the pairs
// (script, peer) and (peer, piped) take the two sides in both orders.
// "ours/peer" is the median of the script pairs' time ratios, "piped
// ours/peer" that of the piped ones, "cpu ours/peer" that of the CPU
// seconds each side took (every thread's; a loaded machine disturbs it
// less), "process ours/peer" the median peak over the peer's (goal for
// each: 1 at most).  "facets" and "peer_triangles" are what each file
// holds (ours are material interfaces cut in tetrahedra, finer than the
// peer's cubes).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "bench/interleave.h"
#include "bench/process.h"
#include "bench/mir3d_block.h"
#include "tests/support/spawn.h"

namespace {

struct Selection {
    const char *name;     // the case's label
    const char *plot;     // the engine's statements
    const char *peer;     // the peer's SELECTION
};
const Selection kSelections[] = {
    {"every material", "smat var=mat\nplot smat\n", "1,2,3"},
    {"materials 1 2", "materials 1 2\nsmat var=mat\nplot smat\n", "1,2"},
    {"materials 1 3", "materials 1 3\nsmat var=mat\nplot smat\n", "1,3"},
    {"materials 2", "materials 2\nsmat var=mat\nplot smat\n", "2"},
    {"bnd", "bnd var=mat\nplot bnd\n", "bnd"},
};

struct Side {
    double seconds = -1, cpu = -1;
    long peak = -1, facets = -1;
    std::string error;
};

std::string session_dir()
{
    const char *tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvx-stl-session.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? buf.data() : "";
}

long facets_of(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    long n = 0;
    while (std::getline(in, line))
        n += line.compare(0, 14, "  facet normal") == 0;
    return n;
}

Side engine_side(const std::string &dir, const Selection &sel, bool piped)
{
    Side r;
    const std::string script = std::string("open block.brek\n") + sel.plot + "savewin filename=ours type=stl\nsavewin\n",
                      file = dir + "/ours.stl";
    std::filesystem::remove(file);
    const KvxSessionRun run = kvx_run_session(dir, script, piped);
    r.seconds = run.seconds, r.peak = run.peak, r.cpu = run.cpu, r.error = run.error;
    r.facets = std::filesystem::exists(file) ? facets_of(file) : -1;
    if (r.error.empty() && r.facets <= 0) r.error = "the engine saved no STL facet";
    std::filesystem::remove(file);
    return r;
}

Side peer_side(const std::string &dir, int n, const Selection &sel)
{
    Side r;
    const std::string file = dir + "/peer.stl", out_path = dir + "/peer.out";
    std::filesystem::remove(file);
    const KvxSessionRun run =
        kvx_run_peer(dir,
                     {"/usr/bin/python3", std::string(KVX_SOURCE_DIR) + "/bench/peers/mir3d_stl_vtk.py", "labels.raw",
                      std::to_string(n), sel.peer, "peer.stl"},
                     out_path, "the peer did not write its STL file");
    r.seconds = run.seconds, r.cpu = run.cpu, r.peak = run.peak, r.error = run.error;
    if (!r.error.empty()) return r;
    std::ifstream in(out_path);
    std::string key;
    while (in >> key)
        if (key == "triangles") in >> r.facets;
    if (!std::filesystem::exists(file)) r.error = "the peer wrote no STL file";
    std::filesystem::remove(file);
    return r;
}

void BM_StlMaterialSessionVsVtk(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const Selection &sel = kSelections[state.range(1)];
    const std::string dir = session_dir();
    const MirBlock b = make_mir_block(n);
    if (dir.empty() || !write_mir_block_file(dir + "/block.brek", b) ||
        !write_mir_block_labels(dir + "/labels.raw", b)) {
        state.SkipWithError("the block could not be written");
        if (!dir.empty()) std::filesystem::remove_all(dir);
        return;
    }
    KvxPairs from_script, piped, cpu;
    std::vector<double> ours_peak, peer_peak;
    long facets = -1, peer_triangles = -1;
    const bool ok = kvx_run_pairs(state, {&from_script, &piped, &cpu}, [&] {
        const Side s = engine_side(dir, sel, false), p = peer_side(dir, n, sel), i = engine_side(dir, sel, true);
        const std::string &error = !s.error.empty() ? s.error : !p.error.empty() ? p.error : i.error;
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return false;
        }
        from_script.add(s.seconds, p.seconds);
        piped.add(i.seconds, p.seconds);
        cpu.add(0.5 * (s.cpu + i.cpu), p.cpu);
        ours_peak.push_back(double(s.peak));
        ours_peak.push_back(double(i.peak));
        peer_peak.push_back(double(p.peak));
        facets = s.facets;
        peer_triangles = p.facets;
        return true;
    });
    std::filesystem::remove_all(dir);
    if (!ok) return;
    const std::string peer_name = std::string("python + VTK in one process, ") + sel.name;
    kvx_report_pairs(state, from_script, PageCache::Warm, peer_name.c_str());
    state.counters["piped ours/peer"] = piped.ratio_quantile(0.5);
    state.counters["cpu ours/peer"] = cpu.ratio_quantile(0.5);
    state.counters["cpu_s"] = cpu.ours_median();
    state.counters["peer cpu_s"] = cpu.peer_median();
    const double ours = kvx_median_of(ours_peak), peer = kvx_median_of(peer_peak);
    state.counters["process_MB"] = ours / (1 << 20);
    state.counters["peer_process_MB"] = peer / (1 << 20);
    state.counters["process ours/peer"] = ours / peer;
    state.counters["facets"] = double(facets);
    state.counters["peer_triangles"] = double(peer_triangles);
}
BENCHMARK(BM_StlMaterialSessionVsVtk)
    ->ArgsProduct({{128, 256}, {0, 1, 2, 3, 4}})
    ->ArgNames({"n", "selection"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
