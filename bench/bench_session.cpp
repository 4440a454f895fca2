// A long windowed session: korvexx with its viewer windows on the X server
// of the run runs a soak's cycle 1,000 times (open a file and plot, draw
// and save pictures of its 2-D and 3-D meshes, a 3-D block plot, a curve
// made, saved and deleted, a window made with a plot and deleted) and the
// resident size is read after a warm-up of 100 cycles and at the end.  The
// goal is a size that grows less than 5% after the warm-up.  Each cycle
// goes in as one write, so its lines are read together, as a script piped
// into the engine sends them; the next waits for the end of the last.
//
// No outside program does this job; the peer is the same cycle in
// korvexx -nowin, which draws off screen without windows and has always
// stayed flat.  Besides the sizes, the figure is the windowed engine's time
// over the headless one's.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "bench/process.h"

namespace {

constexpr int CYCLES = 1000, WARM_UP = 100;

std::string cycle_text()
{
    return "open quad.brek\n"
           "pc var=rect2d_lin\nplot pc\nmesh var=rect2d\nplot mesh\nredraw\n"
           "savewin filename=quad type=tif\nsavewin\ndelete pc mesh\n"
           "block var=rect3d\nplot block\nrotx 20\nsavewin\ndelete block\n"
           "open ucd.brek\nmesh var=ucd3d\nplot mesh\nsavewin\ndelete mesh\n"
           "span 0 1 50\nsave curves.txt A\ndel A\n"
           "winnew\nopen multi.brek\nblock var=mesh\nplot block\nwindel\n";
}

long resident_kb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

struct Soak {
    double seconds = 0;
    long warm_kb = -1, end_kb = -1;
    std::string error;
};

// The cycles in one engine started in dir with the extra arguments.
Soak soak(const std::string &dir, const std::vector<std::string> &extra)
{
    Soak s;
    KvxEngineProcess engine = kvx_start_engine(dir, extra);
    if (engine.pid < 0) {
        s.error = "no engine";
        return s;
    }
    const std::string cycle = cycle_text();
    std::string seen;
    double t0 = kvx_now();
    for (int i = 1; i <= CYCLES && s.error.empty(); ++i) {
        std::string marker = "cycle " + std::to_string(i) + " done";
        std::string text = cycle + "echo \"" + marker + "\"\n";
        if (write(engine.to, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            s.error = "the engine stopped reading";
            break;
        }
        // Prompts and messages go by; only the marker's line is kept.
        for (;;) {
            char buf[4096];
            ssize_t n = read(engine.from, buf, sizeof buf);
            if (n <= 0) {
                s.error = "the engine ended at cycle " + std::to_string(i);
                break;
            }
            seen.append(buf, static_cast<size_t>(n));
            size_t at = seen.find(marker);
            if (at != std::string::npos) {
                seen.erase(0, at + marker.size());
                break;
            }
            if (seen.size() > 4096)
                seen.erase(0, seen.size() - 256);
        }
        if (i == WARM_UP)
            s.warm_kb = resident_kb(engine.pid);
        if (i == CYCLES)
            s.end_kb = resident_kb(engine.pid);
    }
    s.seconds = kvx_now() - t0;
    kvx_end_engine(engine);
    return s;
}

double growth_pct(const Soak &s) { return 100.0 * (s.end_kb - s.warm_kb) / s.warm_kb; }

void BM_WindowedSessionSize(benchmark::State &state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("the windowed engine needs an X display");
        return;
    }
    char templ[] = "/tmp/kvx-bench-session.XXXXXX";
    if (!mkdtemp(templ)) {
        state.SkipWithError("no directory");
        return;
    }
    std::string dir = templ;
    std::string samples = kvx_program_dir() + "/../samples";
    std::error_code ec;
    for (const char *name : {"quad.brek", "ucd.brek", "multi.brek", "multi_blk0.brek", "multi_blk1.brek"})
        std::filesystem::copy_file(samples + "/" + name, dir + "/" + name, ec);
    Soak ours, peer;
    for (auto _ : state) {
        ours = soak(dir, {});
        peer = soak(dir, {"-nowin"});
    }
    std::filesystem::remove_all(dir, ec);
    if (!ours.error.empty() || !peer.error.empty()) {
        state.SkipWithError((ours.error.empty() ? "-nowin: " + peer.error : ours.error).c_str());
        return;
    }
    state.counters["rss_warm_MB"] = ours.warm_kb / 1024.0;
    state.counters["rss_end_MB"] = ours.end_kb / 1024.0;
    state.counters["growth_%"] = growth_pct(ours);
    state.counters["nowin_growth_%"] = growth_pct(peer);
    kvx_report_vs_peer(state, ours.seconds, peer.seconds, PageCache::Warm, "korvexx -nowin");
    state.SetLabel(std::string(growth_pct(ours) < 5 ? "grows less than 5%" : "GROWS") +
                   " after 100 cycles, 1000 cycles; vs korvexx -nowin");
}

BENCHMARK(BM_WindowedSessionSize)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
