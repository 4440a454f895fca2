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
// with their ratio "process ours/peer".  The whole user's session is in
// bench/bench_mir3d_session.cpp.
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
#include "bench/mir3d_block.h"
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

using Block = MirBlock;

Block make_block(int n) { return make_mir_block(n); }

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

}  // namespace
