// 3-D material surfaces against VTK in the same run: 64^3 to 256^3
// rectilinear blocks of a sphere in a shell in a third material (level 1,
// no iterations) beside vtkDiscreteMarchingCubes and, as a second peer,
// vtkDiscreteFlyingEdges3D on the label volume (each zone's largest
// fraction), in time, memory and triangles, and the old algorithm's
// iso-surfaces of the three fractions (128^3) beside vtkMarchingCubes on the
// same fields; the sides are taken in turn (bench/peer.h).  Levels 2 and 3 with 10 iterations on a 64^3 hexahedral ucd
// block report our time only.
// VTK runs on one thread.  Counter "ours/peer": below 1, we are faster.
// Our surfaces hold about three times the triangles of the peers', so each
// material-surface case also reports per output triangle: "ns/tri" and
// "peer ns/tri" with their ratio "per tri ours/peer", and "peak B/tri" and
// "peer peak B/tri", the peak bytes a first run adds to its process per
// triangle.  "process_MB" and "peer process_MB" are the peak resident size
// of a fresh process that holds the input and makes one surface (ours: the
// material arrays; the peer: the interpreter, VTK and the label volume),
// with their ratio "process ours/peer".  BM_MaterialSurfaceSessionVsVtk
// runs the whole user's session at 128^3 and 256^3: korvexx opening the
// block's file, drawing its smat picture and saving it, from a script and
// piped, beside bench/peers/mir3d_session_vtk.py; times from outside and
// peak resident sizes from /proc.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <malloc.h>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/interleave.h"
#include "bench/peer.h"
#include "bench/process.h"
#include "tests/support/proc_status.h"
#include "tests/support/spawn.h"
#include "brek/brek.h"
#include "brek/value_memory.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_matfrac.h"
#include "engine/plots/kernels.h"
#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir3d.h"
#include "engine/plots/mir/mir_store.h"

namespace {

int shells(double x, double y, double z)
{
    const double dx = x - 0.5, dy = y - 0.49, dz = z - 0.51, r2 = dx * dx + dy * dy + dz * dz;
    return r2 < 0.25 * 0.25 ? 1 : r2 < 0.45 * 0.45 ? 2 : 3;
}

struct Block {
    int n;
    std::vector<float> axis;
    std::vector<int> matlist, mix_mat, mix_next;
    std::vector<float> mix_vf, labels;
    int mixed = 0;
};

// Fractions by 3 x 3 x 3 samples per zone.
Block make_block(int n)
{
    Block b;
    b.n = n;
    for (int i = 0; i <= n; i++) b.axis.push_back(float(i) / n);
    b.labels.reserve(static_cast<size_t>(n) * n * n);
    b.matlist.reserve(static_cast<size_t>(n) * n * n);
    const int s = 3;
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                int hits[4] = {0, 0, 0, 0};
                for (int c = 0; c < s * s * s; c++)
                    hits[shells((i + (c % s + 0.5) / s) / n, (j + (c / s % s + 0.5) / s) / n,
                                (k + (c / (s * s) + 0.5) / s) / n)]++;
                int present = 0, only = 0, best = 1;
                for (int m = 1; m <= 3; m++) {
                    if (hits[m]) present++, only = m;
                    if (hits[m] > hits[best]) best = m;
                }
                b.labels.push_back(float(best));
                if (present == 1) {
                    b.matlist.push_back(only);
                    continue;
                }
                b.mixed++;
                b.matlist.push_back(-static_cast<int>(b.mix_mat.size()) - 1);
                int left = present;
                for (int m = 1; m <= 3; m++) {
                    if (!hits[m]) continue;
                    b.mix_mat.push_back(m);
                    b.mix_vf.push_back(float(hits[m]) / (s * s * s));
                    b.mix_next.push_back(--left ? static_cast<int>(b.mix_mat.size()) + 1 : 0);
                }
            }
    return b;
}

const Block &block_of(int n)
{
    static std::map<int, Block> blocks;
    auto it = blocks.find(n);
    if (it == blocks.end()) it = blocks.emplace(n, make_block(n)).first;
    return it->second;
}

const int kSel[3] = {1, 2, 3};

// Value of a "VmRSS:"-style line of this process's /proc status in kB, -1
// when absent.
long status_kb(const char *name) { return kvx_status_kb(getpid(), name); }

std::string write_fields(const std::vector<float> &values)
{
    char path[] = "/tmp/kvx_mir3d_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    FILE *f = fdopen(fd, "wb");
    std::fwrite(values.data(), sizeof(float), values.size(), f);
    std::fclose(f);
    return path;
}

// The peak resident bytes run() adds, measured in a child without the
// blocks earlier runs kept and with the heap's free pages given back, so
// that it counts as in a fresh process; -1 when it could not be measured.
template <class Run> long peak_extra_bytes(Run run)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        close(fds[0]);
        db_DropSpareValues();
        malloc_trim(0);  // the heap's free pages too
        long peak = -1;
        FILE *clear = std::fopen("/proc/self/clear_refs", "w");
        if (clear && std::fputs("5", clear) >= 0 && std::fclose(clear) == 0) {
            const long before = status_kb("VmRSS");
            run();
            const long hwm = status_kb("VmHWM");
            if (before >= 0 && hwm >= 0) peak = (hwm - before) * 1024;
        }
        if (write(fds[1], &peak, sizeof peak) != sizeof peak) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    long peak = -1;
    if (read(fds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return peak;
}

// What a run of each side gave beside the other's.
struct Sides {
    long ntris = 0, peer_tris = -1, peak = -1, peer_peak = -1, peer_process = -1;
    double ours = 0, peer = 0;
};

// Ours against the VTK peer on the same fields, taken in turn; the triangle counts and the peak memory of a first run of each
// printed beside each other.  False when the peer could not run.
template <class Run>
bool against(benchmark::State &state, const std::vector<float> &fields,
             std::vector<std::string> args, Run run, Sides *sides, const char *peer_name = nullptr)
{
    const std::string file = write_fields(fields);
    const std::string report = file + ".report";
    args.insert(args.begin() + 1, file);
    Sides &r = *sides;
    const bool ran = kvx_medians_vs_python_peer(state, "mir3d_vtk.py", args, {report},
                                                [&] { r.ntris = run(); }, &r.ours, &r.peer);
    std::remove(file.c_str());
    if (FILE *f = std::fopen(report.c_str(), "r")) {
        if (std::fscanf(f, "triangles %ld peak_bytes %ld process_peak_bytes %ld", &r.peer_tris,
                        &r.peer_peak, &r.peer_process) != 3)
            r.peer_tris = r.peer_peak = r.peer_process = -1;
        std::fclose(f);
    }
    std::remove(report.c_str());
    if (!ran) return false;
    r.peak = peak_extra_bytes(run);
    state.counters["triangles"] = double(r.ntris);
    state.counters["peer_triangles"] = double(r.peer_tris);
    state.counters["peak_MB"] = double(r.peak) / (1 << 20);
    state.counters["peer_peak_MB"] = double(r.peer_peak) / (1 << 20);
    if (r.peak > 0 && r.peer_peak > 0)
        state.counters["mem ours/peer"] = double(r.peak) / double(r.peer_peak);
    kvx_report_vs_peer(state, r.ours, r.peer, PageCache::None, peer_name);
    return true;
}

// The per-triangle and whole-process figures of a material-surface case.
void report_per_triangle(benchmark::State &state, const Sides &r, long process_peak)
{
    if (r.ntris <= 0 || r.peer_tris <= 0) return;
    const double ours = r.ours / double(r.ntris), peer = r.peer / double(r.peer_tris);
    state.counters["ns/tri"] = 1e9 * ours;
    state.counters["peer ns/tri"] = 1e9 * peer;
    if (peer > 0) state.counters["per tri ours/peer"] = ours / peer;
    if (r.peak > 0) state.counters["peak B/tri"] = double(r.peak) / double(r.ntris);
    if (r.peer_peak > 0) state.counters["peer peak B/tri"] = double(r.peer_peak) / double(r.peer_tris);
    if (process_peak > 0) state.counters["process_MB"] = double(process_peak) / (1 << 20);
    if (r.peer_process > 0) state.counters["peer process_MB"] = double(r.peer_process) / (1 << 20);
    if (process_peak > 0 && r.peer_process > 0)
        state.counters["process ours/peer"] = double(process_peak) / double(r.peer_process);
}

// Triangles of the zones that have rows.
long count_triangles(const MaterialSurface *s)
{
    long n = 0;
    for (long r = 0; r < s->zones->nrows; r++) n += s->zones->row(r).tcount;
    return n;
}

// The surface of a block, its triangles counted.
long rect_surface(const Block &b)
{
    const int n = b.n, nd[3] = {n + 1, n + 1, n + 1}, zd[3] = {n, n, n}, lo[3] = {0, 0, 0},
              hi[3] = {n, n, n};
    MaterialSurface *s = get_material_surface_quad3(
        b.axis.data(), b.axis.data(), b.axis.data(), nd, zd, lo, hi, b.matlist.data(),
        b.mix_mat.data(), b.mix_next.data(), b.mix_vf.data(), static_cast<int>(b.mix_mat.size()),
        kSel, 3, 1, 0, 0, 1);
    const long t = count_triangles(s);
    free_material_surface(s);
    std::free(s);
    return t;
}

// A fresh process making one surface of an n^3 block holds only the block's
// material arrays and what the surface needs: this program runs again with
// KVX_MIR3D_PROCESS set to n and the name of a file for its peak resident
// bytes, and does only that before anything else.
const char *const kProcessEnv = "KVX_MIR3D_PROCESS";

struct ProcessRun {
    ProcessRun()
    {
        const char *v = std::getenv(kProcessEnv);
        if (!v) return;
        int n = 0;
        char out[4096];
        if (std::sscanf(v, "%d %4095s", &n, out) != 2 || n < 1) _exit(2);
        {
            Block b = make_block(n);
            std::vector<float>().swap(b.labels);  // the peer's input, not ours
            rect_surface(b);
        }
        FILE *f = std::fopen(out, "w");
        if (!f) _exit(1);
        std::fprintf(f, "%ld\n", status_kb("VmHWM") * 1024);
        std::fclose(f);
        _exit(0);
    }
} process_run;

// The peak resident bytes of such a process, -1 when it could not be run.
long process_peak_bytes(int n)
{
    static std::map<int, long> known;
    auto it = known.find(n);
    if (it != known.end()) return it->second;
    char path[] = "/tmp/kvx_mir3d_peak_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    close(fd);
    long peak = -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string v = std::to_string(n) + " " + path;
        setenv(kProcessEnv, v.c_str(), 1);
        execl("/proc/self/exe", "kvx_bench", "--benchmark_list_tests=true", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        if (FILE *f = std::fopen(path, "r")) {
            if (std::fscanf(f, "%ld", &peak) != 1) peak = -1;
            std::fclose(f);
        }
    std::remove(path);
    known[n] = peak;
    return peak;
}

// Ours beside vtkDiscreteMarchingCubes (mode labels) or
// vtkDiscreteFlyingEdges3D (mode labels_fe).
void material_surface_rect(benchmark::State &state, const char *mode, const char *peer_name)
{
    const Block &b = block_of(static_cast<int>(state.range(0)));
    const int n = b.n;
    state.counters["mixed"] = b.mixed;
    Sides r;
    if (!against(state, b.labels, {mode, std::to_string(n), std::to_string(n), std::to_string(n), "3"},
                 [&] { return rect_surface(b); }, &r, peer_name))
        return;
    report_per_triangle(state, r, process_peak_bytes(n));
}

void BM_MaterialSurfaceRect(benchmark::State &state)
{
    material_surface_rect(state, "labels", "vtkDiscreteMarchingCubes");
}
BENCHMARK(BM_MaterialSurfaceRect)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_MaterialSurfaceRectFlyingEdges(benchmark::State &state)
{
    material_surface_rect(state, "labels_fe", "vtkDiscreteFlyingEdges3D");
}
BENCHMARK(BM_MaterialSurfaceRectFlyingEdges)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The old algorithm's work per material: the padded zone field and its
// iso-surface on the zone centres.
void BM_OldMaterialSurfaceRect128(benchmark::State &state)
{
    const Block &b = block_of(128);
    const int n = b.n, N = n + 4, lo[3] = {0, 0, 0}, strides[3] = {1, n, n * n};
    std::vector<float> centre(N);
    for (int e = 0; e < N; e++) centre[e] = (e - 1.5f) / n;
    std::vector<float> fields;
    std::vector<float> field(size_t(N) * N * N);
    for (int m : kSel) {
        ExtractR3Mat(field.data(), N, N, N, m, b.matlist.data(), strides, b.mix_next.data(),
                     b.mix_mat.data(), b.mix_vf.data(), static_cast<int>(b.mix_mat.size()), lo);
        fields.insert(fields.end(), field.begin(), field.end());
    }
    Sides r;
    against(state, fields,
            {"fractions", std::to_string(N), std::to_string(N), std::to_string(N), "3"}, [&] {
                long t = 0;
                for (int m : kSel) {
                    ExtractR3Mat(field.data(), N, N, N, m, b.matlist.data(), strides,
                                 b.mix_next.data(), b.mix_mat.data(), b.mix_vf.data(),
                                 static_cast<int>(b.mix_mat.size()), lo);
                    float *verts = nullptr;
                    int *tris = nullptr, nv = 0, nt = 0;
                    gen_iso_rect(0.501, field.data(), N, N, N, centre.data(), centre.data(),
                                 centre.data(), &verts, &nv, &tris, &nt);
                    std::free(verts);
                    std::free(tris);
                    t += nt;
                }
                return t;
            }, &r, "vtkMarchingCubes");
}
BENCHMARK(BM_OldMaterialSurfaceRect128)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every zone of a 12^3 rectilinear block mixes twelve materials in uneven
// fractions (level 1, no iterations; our time only): zones carved into
// hundreds of pieces, whose interfaces are many triangles to a zone.
void BM_MaterialSurfaceManyMixed12(benchmark::State &state)
{
    constexpr int n = 12, nmat = 12;
    std::vector<float> axis;
    for (int i = 0; i <= n; i++) axis.push_back(float(i) / n);
    std::vector<int> matlist, mix_mat, mix_next, sel;
    std::vector<float> mix_vf;
    for (int m = 1; m <= nmat; m++) sel.push_back(m);
    for (int z = 0; z < n * n * n; z++) {
        matlist.push_back(-static_cast<int>(mix_mat.size()) - 1);
        float w[nmat], sum = 0;
        for (int m = 0; m < nmat; m++) {
            const unsigned h = static_cast<unsigned>(z * 131 + m * 977) * 2654435761u;
            w[m] = 0.05f + float(h >> 24) / 256.0f;
            sum += w[m];
        }
        for (int m = 0; m < nmat; m++) {
            mix_mat.push_back(m + 1);
            mix_vf.push_back(w[m] / sum);
            mix_next.push_back(m + 1 < nmat ? static_cast<int>(mix_mat.size()) + 1 : 0);
        }
    }
    const int nd[3] = {n + 1, n + 1, n + 1}, zd[3] = {n, n, n}, lo[3] = {0, 0, 0}, hi[3] = {n, n, n};
    long ntris = 0;
    for (auto _ : state) {
        MaterialSurface *s = get_material_surface_quad3(
            axis.data(), axis.data(), axis.data(), nd, zd, lo, hi, matlist.data(), mix_mat.data(), mix_next.data(),
            mix_vf.data(), static_cast<int>(mix_mat.size()), sel.data(), nmat, 1, 0, 0, 1);
        ntris = count_triangles(s);
        free_material_surface(s);
        std::free(s);
    }
    state.counters["triangles"] = double(ntris);
}
BENCHMARK(BM_MaterialSurfaceManyMixed12)->Unit(benchmark::kMillisecond)->Iterations(3);

// Levels 2 and 3, 10 iterations, on 64^3 hexahedra (our time only).
void BM_MaterialSurfaceHexUcd64(benchmark::State &state)
{
    const Block b = make_block(64);
    const int n = b.n, m = n + 1;
    std::vector<float> x, y, z;
    for (int k = 0; k <= n; k++)
        for (int j = 0; j <= n; j++)
            for (int i = 0; i <= n; i++) {
                x.push_back(b.axis[i]);
                y.push_back(b.axis[j]);
                z.push_back(b.axis[k]);
            }
    std::vector<int> nodes;
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                const int c = i + m * (j + m * k);
                const int h[8] = {c, c + 1, c + 1 + m, c + m, c + m * m, c + 1 + m * m,
                                  c + 1 + m + m * m, c + m + m * m};
                nodes.insert(nodes.end(), h, h + 8);
            }
    const int nz = n * n * n, cnt = nz, size = 8, type = 38;
    long ntris = 0;
    for (auto _ : state) {
        MaterialSurface *s = plot_bound_ucd3_new(
            x.data(), y.data(), z.data(), static_cast<int>(x.size()), nz, 0, nz - 1,
            static_cast<int>(nodes.size()), 1, nodes.data(), &cnt, &size, &type, b.matlist.data(),
            b.mix_mat.data(), b.mix_next.data(), b.mix_vf.data(),
            static_cast<int>(b.mix_mat.size()), kSel, 3, 1, 10, static_cast<int>(state.range(0)));
        ntris = count_triangles(s);
        free_material_surface(s);
        std::free(s);
    }
    state.counters["triangles"] = double(ntris);
}
BENCHMARK(BM_MaterialSurfaceHexUcd64)->Arg(2)->Arg(3)->Unit(benchmark::kSecond)->Iterations(1);

// The session: korvexx -nowin opens a Brek file of the n^3 block (mesh
// "mesh", material "mat"), draws its material surfaces (smat: level 1, no
// iterations) and saves the window as a 1024 x 1024 TIFF, run as users run
// it, from a script file named on the command line ("ours/peer") and from
// piped input ("piped ours/peer"); its peak resident size is read from
// /proc/PID/status just before it is asked to quit.  The peer
// (bench/peers/mir3d_session_vtk.py) reads the label volume from a raw file
// and does the same in one process; its peak is the one the system gives
// its parent at its end (getrusage of the child).  Each side is timed from
// outside, from its start to its end.
constexpr int kSessionSize = 1024;

std::string session_dir()
{
    char templ[] = "/tmp/kvx-bench-mir3d.XXXXXX";
    return mkdtemp(templ) ? templ : "";
}

// The block as a Brek file: a rectilinear mesh over the unit cube and its
// material (zones of mix entries numbered from 0).
bool write_block_file(const std::string &path, const Block &b)
{
    const int n = b.n, dims[3] = {n + 1, n + 1, n + 1}, zdims[3] = {n, n, n}, matnos[3] = {1, 2, 3};
    std::vector<int> mix_zone(b.mix_mat.size(), 0);
    for (size_t z = 0; z < b.matlist.size(); z++)
        for (int e = -b.matlist[z]; e > 0; e = b.mix_next[static_cast<size_t>(e) - 1])
            mix_zone[static_cast<size_t>(e) - 1] = static_cast<int>(z);
    const void *coords[3] = {b.axis.data(), b.axis.data(), b.axis.data()};
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "benchmark", DB_HXF);
    if (!f) return false;
    int failed = DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr);
    failed |= DBPutMaterial(f, "mat", "mesh", 3, matnos, b.matlist.data(), zdims, 3, b.mix_next.data(),
                            b.mix_mat.data(), mix_zone.data(), b.mix_vf.data(),
                            static_cast<int>(b.mix_mat.size()), DB_FLOAT, nullptr);
    return DBClose(f) == 0 && failed == 0;
}

struct SessionSide {
    double seconds = -1;
    long peak = -1;
    long triangles = -1;  // the peer's
    std::string error;
};

// korvexx -nowin drawing the surface and saving it, from a script file or
// piped, timed from its start to the prompt after its last statement.
SessionSide engine_side(const std::string &dir, bool piped)
{
    SessionSide r;
    const std::string script = "open block.brek\nsmat var=mat\nplot smat\n"
                               "savewin filename=ours type=tif\nsavewin\n",
                      done = "echo \"session done\"\n";
    std::filesystem::remove(dir + "/ours.tif");
    if (!piped) std::ofstream(dir + "/session.kvx") << "# session\n" << script << done << "pause\n";
    const double t0 = kvx_now();
    KvxEngineProcess engine =
        kvx_start_engine(dir, piped ? std::vector<std::string>{"-nowin"} : std::vector<std::string>{"-nowin", "session.kvx"});
    if (engine.pid < 0) {
        r.error = "no engine";
        return r;
    }
    std::string seen;
    if (kvx_engine_exchange(engine, piped ? script + done : std::string(), "session done", seen)) {
        r.seconds = kvx_now() - t0;
        r.peak = kvx_peak_resident_bytes(engine.pid);
    } else {
        r.error = "the engine ended before the end of its session";
    }
    if (!piped && write(engine.to, "\n", 1) != 1) r.error = "the engine ended at its pause";
    kvx_end_engine(engine);
    if (r.error.empty() && !std::filesystem::exists(dir + "/ours.tif")) r.error = "the engine saved no picture";
    return r;
}

// The peer in one process, timed from its start to its end.
SessionSide peer_side(const std::string &dir, int n)
{
    SessionSide r;
    std::filesystem::remove(dir + "/peer.tif");
    const std::string out_path = dir + "/peer.out";
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        r.error = "no peer output";
        return r;
    }
    KvxSpawn s;
    s.argv = {"/usr/bin/python3", std::string(KVX_SOURCE_DIR) + "/bench/peers/mir3d_session_vtk.py", "labels.raw",
              std::to_string(n), "3", std::to_string(kSessionSize), "peer.tif"};
    s.dir = dir;
    s.in = KVX_SPAWN_NULL;
    s.out = out;
    const double t0 = kvx_now();
    const pid_t pid = kvx_spawn(s);
    close(out);
    int status = 0;
    struct rusage use {};
    if (pid < 0 || wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        r.error = "the peer did not finish its session";
        return r;
    }
    r.seconds = kvx_now() - t0;
    r.peak = use.ru_maxrss * 1024L;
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

void BM_MaterialSurfaceSessionVsVtk(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string dir = session_dir();
    if (dir.empty()) {
        state.SkipWithError("no folder");
        return;
    }
    long ours_tris = 0;
    {
        const Block b = make_block(n);
        if (!write_block_file(dir + "/block.brek", b)) {
            state.SkipWithError("the block could not be written");
            std::filesystem::remove_all(dir);
            return;
        }
        std::ofstream(dir + "/labels.raw", std::ios::binary)
            .write(reinterpret_cast<const char *>(b.labels.data()),
                   static_cast<std::streamsize>(sizeof(float) * b.labels.size()));
        ours_tris = rect_surface(b);
    }
    KvxPairs from_script, piped;
    std::vector<double> ours_peak, peer_peak;
    long peer_tris = -1;
    const bool ok = kvx_run_pairs(state, {&from_script, &piped}, [&] {
        const SessionSide s = engine_side(dir, false), p = peer_side(dir, n), i = engine_side(dir, true);
        const std::string &error = !s.error.empty() ? s.error : !p.error.empty() ? p.error : i.error;
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return false;
        }
        from_script.add(s.seconds, p.seconds);
        piped.add(i.seconds, p.seconds);
        ours_peak.push_back(double(s.peak));
        ours_peak.push_back(double(i.peak));
        peer_peak.push_back(double(p.peak));
        peer_tris = p.triangles;
        return true;
    });
    std::filesystem::remove_all(dir);
    if (!ok) return;
    kvx_report_pairs(state, from_script, PageCache::Warm, "python + VTK in one process");
    state.counters["piped ours/peer"] = piped.ratio_quantile(0.5);
    const double peak = median_of(ours_peak), peer = median_of(peer_peak);
    state.counters["process_MB"] = peak / (1 << 20);
    state.counters["peer process_MB"] = peer / (1 << 20);
    if (peer > 0) state.counters["process ours/peer"] = peak / peer;
    state.counters["triangles"] = double(ours_tris);
    state.counters["peer_triangles"] = double(peer_tris);
    if (ours_tris > 0 && peer_tris > 0) {
        const double ours = from_script.ours_median() / double(ours_tris),
                     other = from_script.peer_median() / double(peer_tris);
        state.counters["ns/tri"] = 1e9 * ours;
        state.counters["peer ns/tri"] = 1e9 * other;
        state.counters["per tri ours/peer"] = ours / other;
        state.counters["B/tri"] = peak / double(ours_tris);
        state.counters["peer B/tri"] = peer / double(peer_tris);
    }
}
BENCHMARK(BM_MaterialSurfaceSessionVsVtk)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
