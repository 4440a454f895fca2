// Curves made one after another in a windowed session: korvexx with its
// viewer window on the X server of the run makes 150 straight lines with
// `span`, one a statement, in six groups of 25, each group timed up to the
// echo that ends it.  Two ways of sending them: each span on its own,
// waited for before the next is sent (as a user types them: every curve is
// drawn into the window before the prompt), and the 25 lines of a group
// written together (as a script piped into the engine sends them).  The
// cost of one more curve must not grow with the curves already shown: the
// goal is the last 25 within twice the time of the first 25
// ("last/first").
//
// No outside program does this job; the peer is the same session in
// korvexx -nowin, which draws no window, taken in turn with ours.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "bench/process.h"

namespace {

constexpr int GROUPS = 6, GROUP_CURVES = 25;

struct Session {
    std::vector<double> group_seconds;   // one per group
    std::string error;
    double total() const
    {
        double t = 0;
        for (double s : group_seconds)
            t += s;
        return t;
    }
};

// The spans of one engine started in dir with the extra arguments, each
// on its own or a group's written together.
Session spans(const std::string &dir, const std::vector<std::string> &extra, bool each_alone)
{
    Session s;
    KvxEngineProcess engine = kvx_start_engine(dir, extra);
    if (engine.pid < 0) {
        s.error = "no engine";
        return s;
    }
    std::string seen;
    // Before the first group: the engine's start, its window, and a first
    // curve drawn and deleted, which makes the window's curve plot.
    for (int g = 0; g <= GROUPS && s.error.empty(); ++g) {
        std::string marker = "group " + std::to_string(g) + " done";
        std::vector<std::string> lines;
        if (g == 0)
            lines.push_back("span 0 1 2\ndel A\n");
        else
            for (int i = 0; i < GROUP_CURVES; ++i)
                lines.push_back("span 0 " + std::to_string(1 + (g - 1) * GROUP_CURVES + i) + " 100\n");
        double t0 = kvx_now();
        if (each_alone) {
            for (size_t i = 0; i < lines.size() && s.error.empty(); ++i) {
                std::string each = marker + " " + std::to_string(i) + ".";
                if (!kvx_engine_exchange(engine, lines[i] + "echo \"" + each + "\"\n", each, seen))
                    s.error = "the engine ended in group " + std::to_string(g);
            }
        } else {
            std::string text;
            for (const std::string &line : lines)
                text += line;
            if (!kvx_engine_exchange(engine, text + "echo \"" + marker + "\"\n", marker, seen))
                s.error = "the engine ended in group " + std::to_string(g);
        }
        if (g > 0)
            s.group_seconds.push_back(kvx_now() - t0);
    }
    kvx_end_engine(engine);
    return s;
}

// state.range(0): 1 each span on its own, 0 a group's written together.
void BM_WindowedCurvesOneAfterAnother(benchmark::State &state)
{
    const bool each_alone = state.range(0) != 0;
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("the windowed engine needs an X display");
        return;
    }
    char templ[] = "/tmp/kvx-bench-curves.XXXXXX";
    if (!mkdtemp(templ)) {
        state.SkipWithError("no directory");
        return;
    }
    std::string dir = templ;
    std::vector<double> first, second, last;
    KvxPairs pairs;
    std::string error;
    for (auto _ : state) {
        // Sides in turn, five sessions each: the median growth is the figure.
        for (int run = 0; run < 5 && error.empty(); ++run) {
            Session ours = spans(dir, {}, each_alone);
            Session peer = spans(dir, {"-nowin"}, each_alone);
            if (!ours.error.empty() || !peer.error.empty()) {
                error = ours.error.empty() ? "-nowin: " + peer.error : ours.error;
                break;
            }
            first.push_back(ours.group_seconds.front());
            second.push_back(ours.group_seconds[1]);
            last.push_back(ours.group_seconds.back());
            pairs.add(ours.total(), peer.total());
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> growth, growth_second;
    for (size_t i = 0; i < first.size(); ++i) {
        growth.push_back(last[i] / first[i]);
        growth_second.push_back(last[i] / second[i]);
    }
    double g = median(growth), g2 = median(growth_second);
    state.counters["first25_s"] = median(first);
    state.counters["second25_s"] = median(second);
    state.counters["last25_s"] = median(last);
    state.counters["last/first"] = g;
    state.counters["last/second"] = g2;
    kvx_report_pairs(state, pairs, PageCache::None, "korvexx -nowin");
    state.SetLabel(std::string(std::max(g, g2) <= 2 ? "last 25 within 2x of first 25" : "GROWS") +
                   ", 150 spans " + (each_alone ? "each on its own" : "25 written together") +
                   "; vs korvexx -nowin");
}

BENCHMARK(BM_WindowedCurvesOneAfterAnother)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
