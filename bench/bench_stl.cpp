// STL files written through the STL driver, against vtkSTLWriter writing
// the same triangles as ASCII STL in the same run (bench/peers/stl_vtk.py;
// counter "ours/peer": below 1, we are faster): a height field, and the
// iso-surface of a 256^3 distance field (about 222.5k triangles) posted as
// the contour plot posts it.  Our side also makes the facets a solid
// (welded, each face once, wound outward), which VTK's writer does not.
// Then open triangles, small ones alone and beside one large one, whose
// cost per triangle should not grow with their number or with the large
// one (counter "s_per_item").
//
// Last, a whole session as a process: korvexx -nowin opens a 256^3
// rectilinear block of a float gyroid (period 32), plots its iso-surface at
// level 1.2 (about 3.09M triangles) and saves the window as ASCII STL; the
// peer (bench/peers/stl_process_vtk.py) is python reading the same field,
// running vtkFlyingEdges3D and vtkSTLWriter as a user's script would (the
// field not copied, no normals the writer drops, one pipeline).
// "ours/peer" is the time of the save alone (the engine's piped, from the
// command to its prompt, the peer's Write; goal 0.5 at most), "script
// ours/peer" that of the whole run from a script file against the peer's
// whole process; "process_MB" and "peer_process_MB" the peak resident size
// of each whole process (VmHWM, read from outside for ours), with their
// ratio "process ours/peer" (goal: 0.8 at most).
//
// And the memory of an STL save of a 3-D material surface: korvexx -nowin
// opens an n^3 block of three materials (a ball in a shell, the block of
// bench_mir3d.cpp), plots the shell with smat, and saves the window as
// TIFF in one process and as ASCII STL in another.  From outside, the peak
// resident size of each process is reset once the plot is drawn
// (/proc/PID/clear_refs) and read after the save: "save B/facet" is the
// STL save's peak over the TIFF save's, per facet written (goal: 80 at
// most); "stl rise B/facet" and "tiff rise B/facet" what each save adds to
// the resident size of the drawn plot; "stl_process_MB" and
// "tiff_process_MB" the whole processes' peaks.  n is 128; set
// KVX_BENCH_STL_MIR_256 for 256 too.  No peer: the engine's own two saves
// are compared.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/iso_field.h"
#include "bench/peer.h"
#include "bench/interleave.h"
#include "bench/process.h"
#include "bench/mir3d_block.h"
#include "brek/brek.h"
#include "engine/plots/kernels.h"
#include "ruv/ruv.h"

namespace {

std::string scratch_dir()
{
    const char *tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvx-stl.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? buf.data() : "/tmp";
}

void open_stl_driver()
{
    ruv_reset();
    for (RuvDriverInstaller &d : ruv_driver_installers)
        if (d.type != RUV_DRIVER_STL)
            d.install = nullptr;
    POpenPhigs(nullptr, 0, nullptr);
}

// Structure 1 written as an STL file, as a save of a window writes it.
void write_stl(const std::string &file)
{
    POpenWorkstation(1, file.c_str(), RUV_DRIVER_STL);
    PPostStruct(1, 1, 1.0);
    PUpdateWorkstation(1, 0);
    PCloseWorkstation(1);
}

template <class T>
bool write_raw(const std::string &file, const T *data, size_t n)
{
    FILE *f = fopen(file.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(data, sizeof(T), n, f) == n;
    return fclose(f) == 0 && ok;
}

void BM_StlTriangleMesh(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    std::string dir = scratch_dir();
    open_stl_driver();
    // A height field of n x n vertices, two triangles per square.
    std::vector<float> vertices;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            vertices.push_back(static_cast<float>(i));
            vertices.push_back(static_cast<float>(j));
            vertices.push_back(static_cast<float>((i * j) % 7));
        }
    std::vector<int> corners;
    for (int j = 0; j + 1 < n; j++)
        for (int i = 0; i + 1 < n; i++) {
            int a = j * n + i;
            corners.insert(corners.end(), {a, a + 1, a + n + 1, a, a + n + 1, a + n});
        }
    int triangles = static_cast<int>(corners.size() / 3);
    POpenStruct(1);
    PTriMeshWData3(RUV_DATA_NONE, RUV_DATA_NONE, triangles, n * n, 0, corners.data(), nullptr,
                   vertices.data());
    PCloseStruct();
    const std::string file = dir + "/mesh.stl", peer_file = dir + "/vtk.stl";
    kvx_vs_python_peer(state, "stl_vtk.py", {std::to_string(n), peer_file, "3"}, [&] { write_stl(file); },
                       PageCache::None);
    state.counters["facets"] = triangles;
    unlink(file.c_str());
    unlink(peer_file.c_str());
    rmdir(dir.c_str());
    ruv_reset();
}
BENCHMARK(BM_StlTriangleMesh)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StlIsoSphere256VsSTLWriter(benchmark::State &state)
{
    const int n = 256;
    std::vector<float> v = iso_distance_field(n, 127.5), axis(n);
    for (int i = 0; i < n; i++) axis[i] = static_cast<float>(i);
    float *verts = nullptr;
    int *tris = nullptr, nverts = 0, ntris = 0;
    gen_iso_rect(0.3 * n, v.data(), n, n, n, axis.data(), axis.data(), axis.data(), &verts, &nverts,
                 &tris, &ntris);
    std::vector<float>().swap(v);
    std::string dir = scratch_dir();
    const std::string points = dir + "/points.raw", triangles = dir + "/triangles.raw";
    std::vector<float> xyz(3 * static_cast<size_t>(nverts));
    for (int p = 0; p < nverts; p++)
        for (int a = 0; a < 3; a++) xyz[3 * p + a] = verts[6 * p + a];
    if (!write_raw(points, xyz.data(), xyz.size()) || !write_raw(triangles, tris, 3 * static_cast<size_t>(ntris))) {
        state.SkipWithError("cannot write the triangles for the peer");
    } else {
        open_stl_driver();
        // As the contour plot posts a surface: positions and normals.
        POpenStruct(1);
        PTriMeshWData3(RUV_DATA_NONE, 2, ntris, nverts, 0, tris, nullptr, verts);
        PCloseStruct();
        const std::string file = dir + "/iso.stl", peer_file = dir + "/vtk.stl";
        kvx_vs_python_peer(state, "stl_vtk.py", {"mesh", points, triangles, peer_file, "3"},
                           [&] { write_stl(file); }, PageCache::None);
        state.counters["facets"] = ntris;
        unlink(file.c_str());
        unlink(peer_file.c_str());
        ruv_reset();
    }
    free(verts);
    free(tris);
    unlink(points.c_str());
    unlink(triangles.c_str());
    rmdir(dir.c_str());
}
BENCHMARK(BM_StlIsoSphere256VsSTLWriter)->Unit(benchmark::kMillisecond)->Iterations(3);

// range(0) small open triangles in rows, and with range(1) one large one
// beside them: edges that no other facet shares, where the writer looks
// for the corners of other facets.
void BM_StlOpenTriangles(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const bool large = state.range(1) != 0;
    std::string dir = scratch_dir();
    open_stl_driver();
    POpenStruct(1);
    for (int t = 0; t < n; t++) {
        const float x0 = 0.5f * (t % 200), y0 = 5 + 0.5f * (t / 200);
        const float x[3] = {x0, x0 + 0.2f, x0}, y[3] = {y0, y0, y0 + 0.2f}, z[3] = {0, 0, 0};
        PFillArea3(3, x, y, z);
    }
    if (large) {
        const float x[3] = {0, 50, 100}, y[3] = {0, -50, 0}, z[3] = {0, 0, 0};
        PFillArea3(3, x, y, z);
    }
    PCloseStruct();
    const std::string file = dir + "/open.stl";
    for (auto _ : state) write_stl(file);
    kvx_report_per_item(state, n);
    unlink(file.c_str());
    rmdir(dir.c_str());
    ruv_reset();
}
BENCHMARK(BM_StlOpenTriangles)
    ->Args({2000, 0})
    ->Args({8000, 0})
    ->Args({2000, 1})
    ->Args({4000, 1})
    ->Args({8000, 1})
    ->Unit(benchmark::kMillisecond);

struct GyroidSession {
    static constexpr int N = 256;
    static constexpr double PERIOD = 32, LEVEL = 1.2;
    std::string dir;
    GyroidSession()
    {
        dir = scratch_dir();
        const std::vector<float> v = iso_gyroid_field(N, PERIOD);
        iso_write_block(dir + "/field.brek", v, N, "g");
        write_raw(dir + "/field.raw", v.data(), v.size());
    }
    ~GyroidSession() { std::filesystem::remove_all(dir); }
};

// One side's run: the seconds of its save (-1 from a script, where only
// the whole run is timed), of its whole run, and the peak of its process.
struct SaveRun {
    double seconds = -1, whole = -1;
    long peak = -1, triangles = -1;
    std::string error;
};

std::string level_text()
{
    char level[32];
    std::snprintf(level, sizeof level, "%.9g", GyroidSession::LEVEL);
    return level;
}

// Piped, the save is timed from its command to the prompt after it; from a
// script file, the run from its start to its last statement.
SaveRun engine_save(const GyroidSession &s, bool piped)
{
    SaveRun r;
    const std::string file = s.dir + "/o.stl";
    std::filesystem::remove(file);
    const std::string plot = "open field.brek\niso var=g level=" + level_text() + "\nplot iso\n",
                      save = "savewin filename=o type=stl\nsavewin\n";
    if (!piped) std::ofstream(s.dir + "/session.kvx") << "# session\n" << plot << save << "echo \"saved\"\npause\n";
    const double t0 = kvx_now();
    KvxEngineProcess engine =
        kvx_start_engine(s.dir, piped ? std::vector<std::string>{"-nowin"} : std::vector<std::string>{"-nowin", "session.kvx"});
    if (engine.pid < 0) {
        r.error = "no engine";
        return r;
    }
    std::string seen;
    if (!piped) {
        if (kvx_engine_exchange(engine, "", "saved", seen)) r.whole = kvx_now() - t0;
        r.peak = kvx_peak_resident_bytes(engine.pid);
        if (write(engine.to, "\n", 1) != 1) r.error = "the engine ended at its pause";
    } else if (!kvx_engine_exchange(engine, plot + "echo \"plotted\"\n", "plotted", seen)) {
        r.error = "the engine ended before the save";
    } else {
        const double t1 = kvx_now();
        if (kvx_engine_exchange(engine, save + "echo \"saved\"\n", "saved", seen)) {
            r.seconds = kvx_now() - t1;
            r.whole = kvx_now() - t0;
        }
        r.peak = kvx_peak_resident_bytes(engine.pid);
    }
    if (r.error.empty() && (r.whole < 0 || !std::filesystem::exists(file))) r.error = "korvexx did not save its STL file";
    kvx_end_engine(engine);
    std::filesystem::remove(file);
    return r;
}

SaveRun vtk_save(const GyroidSession &s)
{
    SaveRun r;
    const std::string report = s.dir + "/peer.report", file = s.dir + "/peer.stl";
    std::filesystem::remove(report);
    const double t0 = kvx_now();
    const bool ran = kvx_run_program(s.dir, {"/usr/bin/python3", std::string(KVX_SOURCE_DIR) + "/bench/peers/stl_process_vtk.py",
                                             "field.raw", std::to_string(GyroidSession::N), level_text(), file, report});
    r.whole = kvx_now() - t0;
    std::ifstream in(report);
    std::string key;
    while (in >> key) {
        if (key == "triangles") in >> r.triangles;
        else if (key == "seconds") in >> r.seconds;
        else if (key == "peak_bytes") in >> r.peak;
    }
    if (!ran || r.seconds < 0 || r.peak < 0) r.error = "the VTK peer did not write its STL file";
    std::filesystem::remove(file);
    return r;
}

// Each step runs ours from a script, the peer, and ours piped, so that the
// pairs take the two sides in both orders: "ours/peer" is the piped save
// over the peer's Write, "script ours/peer" the whole run from a script
// over the peer's whole process.
void BM_StlGyroidSaveProcessVsVtk(benchmark::State &state)
{
    GyroidSession s;
    KvxPairs save, script;
    std::vector<double> ours_peak, peer_peak;
    long triangles = -1;
    std::string error;
    const bool ok = kvx_run_pairs(state, {&save, &script}, [&] {
        const SaveRun f = engine_save(s, false), p = vtk_save(s), i = engine_save(s, true);
        error = !f.error.empty() ? f.error : !p.error.empty() ? p.error : i.error;
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return false;
        }
        save.add(i.seconds, p.seconds);
        script.add(f.whole, p.whole);
        ours_peak.push_back(double(f.peak));
        ours_peak.push_back(double(i.peak));
        peer_peak.push_back(double(p.peak));
        triangles = p.triangles;
        return true;
    });
    if (!ok) return;
    kvx_report_pairs(state, save, PageCache::None, "python + VTK in one process");
    state.counters["script ours/peer"] = script.ratio_quantile(0.5);
    const double ours = kvx_median_of(ours_peak), peer = kvx_median_of(peer_peak);
    state.counters["process_MB"] = ours / (1 << 20);
    state.counters["peer_process_MB"] = peer / (1 << 20);
    state.counters["process ours/peer"] = ours / peer;
    state.counters["peer_triangles"] = double(triangles);
}
BENCHMARK(BM_StlGyroidSaveProcessVsVtk)->Unit(benchmark::kMillisecond)->Iterations(1);

// A fresh engine that plots the block's materials and saves its window as
// `type`: the peak resident bytes of its process, and the facets of an STL
// file (-1 for other types).
struct MaterialSave {
    long peak = -1, before = -1, save_peak = -1, facets = -1;
    std::string error;
};

// Sets the peak resident size of a process back to its resident size now.
bool reset_peak(int pid)
{
    FILE *f = std::fopen(("/proc/" + std::to_string(pid) + "/clear_refs").c_str(), "w");
    return f && (std::fputs("5", f) >= 0) + (std::fclose(f) == 0) == 2;
}

MaterialSave material_save(const std::string &dir, const char *type)
{
    MaterialSave r;
    const std::string file = dir + "/o." + (std::string(type) == "tiff" ? "tif" : type);
    std::filesystem::remove(file);
    KvxEngineProcess engine = kvx_start_engine(dir, {"-nowin"});
    if (engine.pid < 0) {
        r.error = "no engine";
        return r;
    }
    std::string seen;
    if (!kvx_engine_exchange(engine, "open block.brek\nmaterials 2\nsmat var=mat\nplot smat\necho \"plotted\"\n",
                             "plotted", seen)) {
        r.error = "the engine ended before its save";
    } else {
        r.peak = kvx_peak_resident_bytes(engine.pid);
        const bool reset = reset_peak(engine.pid);
        r.before = kvx_peak_resident_bytes(engine.pid);
        if (!reset)
            r.error = "the engine's peak resident size cannot be reset";
        else if (!kvx_engine_exchange(engine, std::string("savewin filename=o type=") + type + "\nsavewin\necho \"saved\"\n",
                                      "saved", seen))
            r.error = "the engine ended in its save";
        r.save_peak = kvx_peak_resident_bytes(engine.pid);
        r.peak = std::max(r.peak, r.save_peak);
    }
    kvx_end_engine(engine);
    if (r.error.empty() && !std::filesystem::exists(file))
        r.error = std::string("korvexx saved no ") + type + " file";
    if (r.error.empty() && std::string(type) == "stl") {
        std::ifstream in(file);
        std::string line;
        r.facets = 0;
        while (std::getline(in, line))
            r.facets += line.compare(0, 14, "  facet normal") == 0;
    }
    std::filesystem::remove(file);
    return r;
}

void BM_StlMaterialSurfaceSaveMemory(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    if (n > 128 && !std::getenv("KVX_BENCH_STL_MIR_256")) {
        state.SkipWithError("set KVX_BENCH_STL_MIR_256 for the 256^3 block");
        return;
    }
    const std::string dir = scratch_dir();
    const bool written = write_mir_block_file(dir + "/block.brek", make_mir_block(n));
    MaterialSave tiff, stl;
    for (auto _ : state) {
        if (!written)
            break;
        tiff = material_save(dir, "tiff");
        stl = material_save(dir, "stl");
    }
    std::filesystem::remove_all(dir);
    const std::string error = !written ? "the block could not be written" : !tiff.error.empty() ? tiff.error : stl.error;
    if (!error.empty() || stl.facets <= 0) {
        state.SkipWithError(error.empty() ? "the STL file holds no facet" : error.c_str());
        return;
    }
    state.counters["facets"] = double(stl.facets);
    state.counters["tiff_process_MB"] = double(tiff.peak) / (1 << 20);
    state.counters["stl_process_MB"] = double(stl.peak) / (1 << 20);
    state.counters["save B/facet"] = double(stl.save_peak - tiff.save_peak) / double(stl.facets);
    state.counters["stl rise B/facet"] = double(stl.save_peak - stl.before) / double(stl.facets);
    state.counters["tiff rise B/facet"] = double(tiff.save_peak - tiff.before) / double(stl.facets);
    state.SetLabel("STL save's peak over the TIFF save's, per facet (goal 80)");
}
BENCHMARK(BM_StlMaterialSurfaceSaveMemory)->Arg(128)->Arg(256)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
