// 3-D material surfaces against VTK in the same run: 64^3 to 256^3
// rectilinear blocks of a sphere in a shell in a third material (level 1,
// no iterations) beside vtkDiscreteMarchingCubes on the label volume (each
// zone's largest fraction), in time, peak memory and triangles, and the old
// algorithm's iso-surfaces of the three fractions (128^3) beside
// vtkMarchingCubes on the same fields; the sides are taken in turn three
// times and their medians compared.  Levels 2 and 3 with 10 iterations on a
// 64^3 hexahedral ucd block report our time only.
// VTK runs on one thread.  Counter "ours/peer": below 1, we are faster.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/interleave.h"
#include "bench/peer.h"
#include "engine/data/mwd.h"
#include "engine/plots/kernels.h"
#include "engine/plots/mir.h"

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

// Value of a "VmRSS:"-style line of /proc/self/status in kB, -1 when absent.
long status_kb(const char *name)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    const size_t len = std::strlen(name);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, name, len) == 0 && line[len] == ':') kb = std::atol(line + len + 1);
    std::fclose(f);
    return kb;
}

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
        mir_release_kept_blocks();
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

// Ours against the VTK peer on the same fields, taken in turn, the medians
// compared; the triangle counts and the peak memory of a first run of each
// printed beside each other.
template <class Run>
void against(benchmark::State &state, const std::vector<float> &fields,
             std::vector<std::string> args, Run run)
{
    const std::string file = write_fields(fields);
    const std::string report = file + ".report";
    args.insert(args.begin() + 1, file);
    long ntris = 0, peer_tris = -1, peer_peak = -1;
    double ours = 0, peer = 0;
    const bool ran = kvx_medians_vs_python_peer(state, "mir3d_vtk.py", args, {report},
                                                [&] { ntris = run(); }, &ours, &peer);
    std::remove(file.c_str());
    if (FILE *f = std::fopen(report.c_str(), "r")) {
        if (std::fscanf(f, "triangles %ld peak_bytes %ld", &peer_tris, &peer_peak) != 2)
            peer_tris = peer_peak = -1;
        std::fclose(f);
    }
    std::remove(report.c_str());
    if (!ran) return;
    const long peak = peak_extra_bytes(run);
    state.counters["triangles"] = double(ntris);
    state.counters["peer_triangles"] = double(peer_tris);
    state.counters["peak_MB"] = double(peak) / (1 << 20);
    state.counters["peer_peak_MB"] = double(peer_peak) / (1 << 20);
    if (peak > 0 && peer_peak > 0) state.counters["mem ours/peer"] = double(peak) / double(peer_peak);
    kvx_report_vs_peer(state, ours, peer, PageCache::None);
}

// Triangles of the zones that have rows.
long count_triangles(const MaterialSurface *s)
{
    long n = 0;
    for (long r = 0; r < s->zones->nrows; r++) n += s->zones->row(r).tcount;
    return n;
}

void BM_MaterialSurfaceRect(benchmark::State &state)
{
    const Block &b = block_of(static_cast<int>(state.range(0)));
    const int n = b.n, nd[3] = {n + 1, n + 1, n + 1}, zd[3] = {n, n, n}, lo[3] = {0, 0, 0},
              hi[3] = {n, n, n};
    state.counters["mixed"] = b.mixed;
    against(state, b.labels, {"labels", std::to_string(n), std::to_string(n), std::to_string(n), "3"},
            [&] {
                MaterialSurface *s = get_material_surface_quad3(
                    b.axis.data(), b.axis.data(), b.axis.data(), nd, zd, lo, hi, b.matlist.data(),
                    b.mix_mat.data(), b.mix_next.data(), b.mix_vf.data(),
                    static_cast<int>(b.mix_mat.size()), kSel, 3, 1, 0, 0, 1);
                const long t = count_triangles(s);
                free_material_surface(s);
                std::free(s);
                return t;
            });
}
BENCHMARK(BM_MaterialSurfaceRect)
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
            });
}
BENCHMARK(BM_OldMaterialSurfaceRect128)->Unit(benchmark::kMillisecond)->Iterations(3);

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
