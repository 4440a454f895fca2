// An append of one curve to a large curve file, as `save` and `bnd.output`
// write it: the file opened for appending and locked, the curve's lines
// written through a stream, synced, and closed.  The file holds 200 MB of
// curves before each append.  The peer appends the same lines with plain
// stdio (fopen "a", fwrite, fflush, fsync, fclose).  Each side's figure is
// the append alone: the file is cut back to its 200 MB after it, untimed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/peer.h"
#include "common/safe_file.h"

namespace {

constexpr long long kFileBytes = 200LL << 20;
constexpr int kPoints = 1000;

struct LargeCurveFile {
    std::string dir, path;
    bool ok = false;
    LargeCurveFile()
    {
        char templ[] = "/tmp/kvx-bench-append.XXXXXX";
        dir = mkdtemp(templ) ? templ : "/tmp";
        path = dir + "/curves.txt";
        std::FILE *f = std::fopen(path.c_str(), "w");
        if (!f)
            return;
        long long n = 0;
        for (int curve = 0; n < kFileBytes; ++curve) {
            n += std::fprintf(f, "# curve %d\n", curve);
            for (int i = 0; i < kPoints && n < kFileBytes; ++i)
                n += std::fprintf(f, "%g %g\n", i * 0.001, curve + i * 0.5);
            n += std::fprintf(f, "\n");
        }
        ok = std::fclose(f) == 0;
    }
    ~LargeCurveFile() { std::filesystem::remove_all(dir); }
    long long size() const { return static_cast<long long>(std::filesystem::file_size(path)); }
};

void write_curve(std::FILE *f)
{
    std::fputs("# appended\n", f);
    for (int i = 0; i < kPoints; ++i)
        std::fprintf(f, "%g %g\n", i * 0.001, i * 0.25);
    std::fputs("\n", f);
}

void BM_AppendACurveToA200MBFile(benchmark::State &state)
{
    LargeCurveFile file;
    if (!file.ok) {
        state.SkipWithError("cannot write the large curve file");
        return;
    }
    const long long size = file.size();
    bool failed = false;
    auto cut_back = [&] { failed |= ::truncate(file.path.c_str(), size) != 0; };
    kvx_vs_peer(
        state, PageCache::None,
        [&] {
            const double t0 = kvx_now();
            SafeFile f;
            if (safe_open(&f, file.path.c_str(), 0666, SAFE_APPEND) != 0 || !safe_stream(&f)) {
                failed = true;
                return 0.0;
            }
            write_curve(safe_stream(&f));
            failed |= safe_commit(&f) != 0;
            const double seconds = kvx_now() - t0;
            cut_back();
            return seconds;
        },
        [&] {
            const double t0 = kvx_now();
            std::FILE *f = std::fopen(file.path.c_str(), "a");
            if (!f) {
                failed = true;
                return 0.0;
            }
            write_curve(f);
            failed |= std::fflush(f) != 0 || ::fsync(fileno(f)) != 0;
            failed |= std::fclose(f) != 0;
            const double seconds = kvx_now() - t0;
            cut_back();
            return seconds;
        },
        "stdio");
    if (failed)
        state.SkipWithError("an append failed");
}

}  // namespace

BENCHMARK(BM_AppendACurveToA200MBFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
