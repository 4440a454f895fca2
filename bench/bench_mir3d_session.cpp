// Material pictures of a whole user's session against VTK: korvexx -nowin
// opens a Brek file of the n^3 block of bench/mir3d_block.h (mesh "mesh",
// material "mat"), draws one material picture (level 1, no iterations) and
// saves the window as a 1024 x 1024 TIFF, run as users run it, from a
// script file named on the command line ("ours/peer") and from piped input
// ("piped ours/peer").  The pictures: smat of every material, of
// `materials 1 2`, `materials 1 3` and `materials 2` (the shell alone), and
// bnd of every material.  The peer (bench/peers/mir3d_session_vtk.py) reads
// the label volume from a raw file, makes the surfaces of the same
// materials with vtkDiscreteMarchingCubes and draws and saves them in one
// process.
//
// Each side is timed from outside, from its start to its end, the sides
// taken in turn (ours from the script, the peer, ours piped: the two pairs
// in opposite orders), and the figures are medians over the pairs.  Besides
// the wall-clock ratios: "cpu ours/peer", the per-pair ratio of the CPU
// seconds each side took (every thread's), which a loaded machine disturbs
// less; "process ours/peer", of the peak resident sizes (ours read from
// /proc/PID just before the engine is asked to quit, the peer's the one the
// system gives its parent at its end); the triangles each side draws; and
// what a drawn triangle costs each side, "B/tri" and "peer B/tri": its peak
// resident size over that of the same session drawing nothing (a material
// number the block does not hold; the median of three runs), per triangle
// drawn.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/mir3d_block.h"
#include "bench/peer.h"
#include "bench/process.h"
#include "tests/support/spawn.h"
#include "engine/plots/mir/mir3d.h"
#include "engine/plots/mir/mir_store.h"
#include "engine/plots/mir/mir_surface.h"

namespace {

constexpr int kSessionSize = 1024;

// A picture of the session: the lines that select and draw it, and the
// materials the peer draws.
struct Picture {
    const char *name;
    const char *select;  // "materials ..." line, or none
    bool boundaries;     // bnd (else smat)
    std::vector<int> mats;
};

const Picture kPictures[] = {
    {"every material", nullptr, false, {1, 2, 3}},
    {"materials 1 2", "materials 1 2", false, {1, 2}},
    {"materials 1 3", "materials 1 3", false, {1, 3}},
    {"materials 2", "materials 2", false, {2}},
    {"bnd", nullptr, true, {1, 2, 3}},
};
// A material number the block does not hold: the picture draws nothing.
const Picture kNothing = {"nothing", "materials 4", false, {4}};

std::string session_dir()
{
    char templ[] = "/tmp/kvx-bench-mir3d.XXXXXX";
    return mkdtemp(templ) ? templ : "";
}

// The triangles our picture draws, counted on the surface the plot makes.
long drawn_triangles(const MirBlock &b, const Picture &p)
{
    const int n = b.n, nd[3] = {n + 1, n + 1, n + 1}, zd[3] = {n, n, n}, lo[3] = {0, 0, 0}, hi[3] = {n, n, n};
    const int filled = p.boundaries ? 0 : 1;
    MirQuad3Job *job = mir_quad3_start(b.axis.data(), b.axis.data(), b.axis.data(), nd, zd, lo, hi,
                                       b.matlist.data(), b.mix_mat.data(), b.mix_next.data(), b.mix_vf.data(),
                                       static_cast<int>(b.mix_mat.size()), p.mats.data(),
                                       static_cast<int>(p.mats.size()), filled, 0, 0, 1);
    mir_quad3_for_drawing(job);
    if (filled) mir_quad3_for_filled(job);
    MaterialSurface *s = mir_quad3_finish(job);
    const SurfaceZones *zs = s->zones;
    long drawn = 0;
    for (long place = 0; place < zs->nplaces; place++)
        for (int m = 0; m < s->nmat; m++) {
            const int at = zs->row_number(place, m);
            if (at < 0) continue;
            const SurfaceZoneRows &r = zs->row(at);
            const SurfaceStore &st = surface_zone_store(s, m, r.zone);
            for (int t = 0; t < r.tcount; t++)
                drawn += !(filled && mir_between_drawn(s, m, st.tri.at(r.tstart + static_cast<long>(t)).other));
        }
    mir_free_surface(s);
    return drawn;
}

struct SessionSide {
    double seconds = -1, cpu = -1;
    long peak = -1;
    long triangles = -1;  // the peer's
    std::string error;
};

// korvexx -nowin drawing the picture and saving it, from a script file or
// piped, timed from its start to the prompt after its last statement.
SessionSide engine_side(const std::string &dir, const Picture &p, bool piped)
{
    SessionSide r;
    std::string script = "open block.brek\n";
    if (p.select) script += std::string(p.select) + "\n";
    script += p.boundaries ? "bnd var=mat\nplot bnd\n" : "smat var=mat\nplot smat\n";
    script += "savewin filename=ours type=tif\nsavewin\n";
    std::filesystem::remove(dir + "/ours.tif");
    const KvxSessionRun run = kvx_run_session(dir, script, piped);
    r.seconds = run.seconds, r.peak = run.peak, r.cpu = run.cpu, r.error = run.error;
    if (r.error.empty() && !std::filesystem::exists(dir + "/ours.tif")) r.error = "the engine saved no picture";
    return r;
}

// The peer in one process, timed from its start to its end.
SessionSide peer_side(const std::string &dir, int n, const Picture &p)
{
    SessionSide r;
    std::filesystem::remove(dir + "/peer.tif");
    const std::string out_path = dir + "/peer.out";
    std::string labels;
    for (int m : p.mats) labels += (labels.empty() ? "" : ",") + std::to_string(m);
    const KvxSessionRun run =
        kvx_run_peer(dir,
                     {"/usr/bin/python3", std::string(KVX_SOURCE_DIR) + "/bench/peers/mir3d_session_vtk.py",
                      "labels.raw", std::to_string(n), "3", std::to_string(kSessionSize), "peer.tif", labels},
                     out_path, "the peer did not finish its session");
    r.seconds = run.seconds, r.cpu = run.cpu, r.peak = run.peak, r.error = run.error;
    if (!r.error.empty()) return r;
    std::ifstream in(out_path);
    std::string key;
    long value;
    while (in >> key >> value)
        if (key == "triangles") r.triangles = value;
    if (!std::filesystem::exists(dir + "/peer.tif")) r.error = "the peer saved no picture";
    return r;
}

double median_of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// The folder of an n^3 block's file and labels, made once; its peaks when
// nothing is drawn (ours, the peer's), measured once.
struct Session {
    std::string dir;
    long ours_nothing = -1, peer_nothing = -1;
    std::map<int, long> drawn;  // by picture
};

// The sessions' folders, removed at the program's end.
struct Sessions {
    std::map<int, Session> by_size;
    ~Sessions()
    {
        for (const auto &s : by_size)
            if (!s.second.dir.empty()) std::filesystem::remove_all(s.second.dir);
    }
};

Session *session_of(benchmark::State &state, int n)
{
    static Sessions sessions;
    auto it = sessions.by_size.find(n);
    if (it != sessions.by_size.end()) return it->second.dir.empty() ? nullptr : &it->second;
    Session &s = sessions.by_size[n];
    const std::string dir = session_dir();
    if (dir.empty()) {
        state.SkipWithError("no folder");
        return nullptr;
    }
    const MirBlock b = make_mir_block(n);
    if (!write_mir_block_file(dir + "/block.brek", b)) {
        state.SkipWithError("the block could not be written");
        std::filesystem::remove_all(dir);
        return nullptr;
    }
    std::ofstream(dir + "/labels.raw", std::ios::binary)
        .write(reinterpret_cast<const char *>(b.labels.data()),
               static_cast<std::streamsize>(sizeof(float) * b.labels.size()));
    for (size_t k = 0; k < sizeof kPictures / sizeof kPictures[0]; k++)
        s.drawn[static_cast<int>(k)] = drawn_triangles(b, kPictures[k]);
    // The median of three of each side.
    std::vector<double> ours, peer;
    for (int k = 0; k < 3; k++) {
        const SessionSide o = engine_side(dir, kNothing, false), p = peer_side(dir, n, kNothing);
        if (o.error.empty()) ours.push_back(double(o.peak));
        if (p.error.empty()) peer.push_back(double(p.peak));
    }
    s.ours_nothing = ours.size() == 3 ? static_cast<long>(median_of(ours)) : -1;
    s.peer_nothing = peer.size() == 3 ? static_cast<long>(median_of(peer)) : -1;
    s.dir = dir;
    return &s;
}

void BM_MaterialSurfaceSessionVsVtk(benchmark::State &state)
{
    const int which = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    const Picture &p = kPictures[which];
    state.SetLabel(p.name);
    Session *session = session_of(state, n);
    if (!session) return;
    const std::string &dir = session->dir;
    KvxPairs from_script, piped, cpu;
    std::vector<double> ours_peak, peer_peak;
    long peer_tris = -1;
    const bool ok = kvx_run_pairs(state, {&from_script, &piped, &cpu}, [&] {
        const SessionSide s = engine_side(dir, p, false), o = peer_side(dir, n, p), i = engine_side(dir, p, true);
        const std::string &error = !s.error.empty() ? s.error : !o.error.empty() ? o.error : i.error;
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return false;
        }
        from_script.add(s.seconds, o.seconds);
        piped.add(i.seconds, o.seconds);
        cpu.add(0.5 * (s.cpu + i.cpu), o.cpu);
        ours_peak.push_back(double(s.peak));
        ours_peak.push_back(double(i.peak));
        peer_peak.push_back(double(o.peak));
        peer_tris = o.triangles;
        return true;
    });
    if (!ok) return;
    kvx_report_pairs(state, from_script, PageCache::Warm, "python + VTK in one process");
    state.SetLabel(std::string(p.name) + ", vs python + VTK in one process, page cache warm");
    state.counters["piped ours/peer"] = piped.ratio_quantile(0.5);
    state.counters["cpu ours/peer"] = cpu.ratio_quantile(0.5);
    state.counters["cpu_s"] = cpu.ours_median();
    state.counters["peer cpu_s"] = cpu.peer_median();
    const double peak = median_of(ours_peak), peer = median_of(peer_peak);
    state.counters["process_MB"] = peak / (1 << 20);
    state.counters["peer process_MB"] = peer / (1 << 20);
    if (peer > 0) state.counters["process ours/peer"] = peak / peer;
    const long ours_tris = session->drawn[which];
    state.counters["triangles"] = double(ours_tris);
    state.counters["peer_triangles"] = double(peer_tris);
    if (ours_tris > 0 && session->ours_nothing > 0)
        state.counters["B/tri"] = (peak - double(session->ours_nothing)) / double(ours_tris);
    if (peer_tris > 0 && session->peer_nothing > 0)
        state.counters["peer B/tri"] = (peer - double(session->peer_nothing)) / double(peer_tris);
}
BENCHMARK(BM_MaterialSurfaceSessionVsVtk)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {128, 256}})
    ->ArgNames({"picture", "n"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
