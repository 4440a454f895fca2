// What an append's note costs: korvexx -nowin appends a 3,000,000-point
// curve (`span`, then `save ... A`) to a curve file of a few curves, its
// note beside the file holding a digest of every 4096-byte block of the
// record and its last bytes, each value written with every digit it
// needs.  The peer is the same engine making no note at all (the test
// setting KVX_TEST_NO_NOTES), taken in turn with ours.
// Each side's figure is its append alone: a run that only makes the curve
// is timed next to each pair, and its seconds are taken from both.  The
// goal is ours/peer at most 1.3.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "bench/process.h"

namespace {

constexpr int POINTS = 3000000;
const char OLD_CURVES[] = "# first\n0 0\n1 1\n\n# second\n0 1\n1 0\n\n";

struct Session {
    std::string dir;
    Session()
    {
        char templ[] = "/tmp/kvx-bench-note.XXXXXX";
        dir = mkdtemp(templ) ? templ : "/tmp";
        const std::string span = "# benchmark\nspan 0 1 " + std::to_string(POINTS) + "\n";
        std::ofstream(dir + "/span.kvx") << span;
        std::ofstream(dir + "/save.kvx") << span << "save cur.txt A\n";
    }
    ~Session() { std::filesystem::remove_all(dir); }

    // Seconds of one run of a script on a curve file as it was; negative
    // when the run failed or, saving, left no whole curve file and note
    // behind it.
    double run(const std::string &script, const std::vector<std::string> &settings) const
    {
        const std::string file = dir + "/cur.txt";
        std::ofstream(file, std::ios::trunc) << OLD_CURVES;
        const std::vector<std::string> argv = {kvx_program_dir() + "/korvexx", "-nowin", script};
        std::vector<std::string> env = {"VEZODURIVA=" + kvx_program_dir() + "/..", "HOME=" + dir};
        env.insert(env.end(), settings.begin(), settings.end());
        const double t0 = kvx_now();
        const bool ok = kvx_run_program(dir, argv, env);
        const double seconds = kvx_now() - t0;
        const bool saved = script == "span.kvx" || std::filesystem::file_size(file) > 10u * POINTS;
        return ok && saved && !note_left() ? seconds : -1;
    }

    // Whether a note of an append (".DEV-INO.kvj") is left beside the file.
    bool note_left() const
    {
        for (const auto &e : std::filesystem::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".kvj") == 0)
                return true;
        }
        return false;
    }
};

void BM_AppendA3MPointCurveWithItsNote(benchmark::State &state)
{
    Session s;
    const std::vector<std::string> no_note = {"KVX_TEST_NO_NOTES=1"};
    bool failed = false;
    // One untimed run of each.
    for (const char *script : {"span.kvx", "save.kvx"})
        failed |= s.run(script, {}) < 0;
    failed |= s.run("save.kvx", no_note) < 0;
    KvxPairs pairs;
    int turn = 0;
    const bool ok = !failed && kvx_run_pairs(state, {&pairs}, [&] {
        // The two appends take turns going first: the run after the curve
        // alone, on a file another append just wrote 115 MB to, finds the
        // system's page cache in another state than the run after it.
        const double span = s.run("span.kvx", {});
        const bool ours_first = turn++ % 2 == 0;
        const double first = s.run("save.kvx", ours_first ? std::vector<std::string>{} : no_note);
        const double second = s.run("save.kvx", ours_first ? no_note : std::vector<std::string>{});
        const double ours = ours_first ? first : second, peer = ours_first ? second : first;
        if (span < 0 || ours < 0 || peer < 0) {
            state.SkipWithError("korvexx did not write the curve");
            return false;
        }
        pairs.add(ours - span, peer - span);
        return true;
    });
    if (failed)
        state.SkipWithError("korvexx did not write the curve");
    if (ok)
        kvx_report_pairs(state, pairs, PageCache::None, "the same append with no note");
}

BENCHMARK(BM_AppendA3MPointCurveWithItsNote)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
