// The benchmark program's main: Google Benchmark's console output, then one
// table of every case against a peer: the median seconds of each side (per
// point for the stream tracers), the median of the per-pair ratios
// ours/peer and their interquartile range, the number of pairs
// (bench/peer.h).  A case with two peers has a row for each; a case that
// reports one ratio of its own has no spread.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/program/startup.h"
#include "engine/program/layers.h"

namespace {

struct Row {
    std::string name, error;
    double ours = -1, peer = -1, ratio = -1, q1 = -1, q3 = -1, pairs = 0;
};

class TableReporter : public benchmark::ConsoleReporter {
  public:
    explicit TableReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            if (run.error_occurred) {
                Row r;
                r.name = case_name(run);
                r.error = run.error_message.substr(0, run.error_message.find('\n'));
                if (r.error.size() > 60) r.error = r.error.substr(0, 57) + "...";
                errors_.push_back(r);
                continue;
            }
            for (const auto &c : run.counters) {
                const std::string &key = c.first;
                if (key.compare(0, 5, "ours/") != 0 || key.size() < 6 || ends_with(key, "_q1") ||
                    ends_with(key, "_q3"))
                    continue;
                const std::string side = key.substr(5);
                Row r;
                r.name = case_name(run) + (side == "peer" ? "" : " [" + side + "]");
                r.ratio = c.second.value;
                r.q1 = value(run, key + "_q1");
                r.q3 = value(run, key + "_q3");
                r.ours = value(run, "ours_s");
                r.peer = value(run, side + "_s");
                r.pairs = value(run, "pairs");
                rows_.push_back(r);
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (rows_.empty() && errors_.empty()) return;
        size_t width = 4;
        for (const Row &r : rows_) width = std::max(width, r.name.size());
        for (const Row &r : errors_) width = std::max(width, r.name.size());
        std::FILE *out = stdout;
        std::fflush(out);
        std::fprintf(out,
                     "\nOurs against the peers: median seconds of each side, the median of the per-pair\n"
                     "ratios ours/peer (below 1: we are faster) and their interquartile range.\n");
        std::fprintf(out, "%-*s %12s %12s %9s %19s %6s\n", static_cast<int>(width), "case", "ours_ms", "peer_ms",
                     "ours/peer", "IQR of ratios", "pairs");
        for (const Row &r : rows_) {
            char ours[32] = "-", peer[32] = "-", iqr[48] = "-", pairs[16] = "-";
            if (r.ours >= 0) std::snprintf(ours, sizeof ours, "%.4g", 1e3 * r.ours);
            if (r.peer >= 0) std::snprintf(peer, sizeof peer, "%.4g", 1e3 * r.peer);
            if (r.q1 >= 0 && r.q3 >= 0) std::snprintf(iqr, sizeof iqr, "%.3f..%.3f", r.q1, r.q3);
            if (r.pairs > 0) std::snprintf(pairs, sizeof pairs, "%.0f", r.pairs);
            std::fprintf(out, "%-*s %12s %12s %9.3f %19s %6s\n", static_cast<int>(width), r.name.c_str(), ours, peer,
                         r.ratio, iqr, pairs);
        }
        for (const Row &r : errors_)
            std::fprintf(out, "%-*s skipped: %s\n", static_cast<int>(width), r.name.c_str(), r.error.c_str());
        std::fflush(out);
    }

  private:
    // The case's name and arguments, less the settings of its runs.
    static std::string case_name(const Run &run)
    {
        std::string name = run.benchmark_name(), kept;
        size_t at = 0;
        while (at <= name.size()) {
            size_t end = name.find('/', at);
            if (end == std::string::npos) end = name.size();
            const std::string part = name.substr(at, end - at);
            if (part.compare(0, 11, "iterations:") != 0 && part.compare(0, 9, "min_time:") != 0 &&
                part != "real_time" && part != "manual_time")
                kept += (kept.empty() ? "" : "/") + part;
            at = end + 1;
        }
        return kept;
    }

    static bool ends_with(const std::string &s, const char *tail)
    {
        const std::string t(tail);
        return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
    }

    static double value(const Run &run, const std::string &key)
    {
        auto it = run.counters.find(key);
        return it == run.counters.end() ? -1 : it->second.value;
    }

    std::vector<Row> rows_, errors_;
};

}  // namespace

int main(int argc, char **argv)
{
    InstallLayers();
    // Mesa's software renderer draws in the calling thread, here and in the
    // peers this program starts, as every other kernel and peer runs on one
    // thread: with its worker threads a side's time would follow the cores
    // other work leaves free, and a loaded machine would move the ratios.
    // A setting in the environment is kept.
    setenv("LP_NUM_THREADS", "0", 0);
    // The kernels run as the engine runs them: under its allocation policy.
    SetLargeBlockPolicy();
    // Ours and the peers run on one CPU, the one this program starts on:
    // the engines and peers it starts keep the mask.  The CPUs of a virtual
    // machine differ in speed by a third and more as the host loads them,
    // so that a side left to the scheduler timed itself on a slow CPU and
    // the other on a fast one.  KVX_BENCH_ANY_CPU leaves the choice to the
    // scheduler.
    const int cpu = sched_getcpu();
    if (cpu >= 0 && !std::getenv("KVX_BENCH_ANY_CPU")) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter(isatty(1) ? benchmark::ConsoleReporter::OO_Color : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
