// A live simulation read by a script, end to end as whole processes: the
// tests' stand-in for the RQV daemon and its simulations
// (tests/fixtures/rqv_peer.py) serves the plate of two zones, slowly (each
// answer after SLOW_MS), and korvexx -nowin runs a script of 48 statements
// over one state of it (paused): plots of every kind of its objects,
// minmax, picks, definitions and a material selection, driven from a script
// file and from piped input.  The daemon's log of the questions gives the
// most times one object (a mesh, variable, material or list, or an
// object's mesh name or type) was asked for: the goal is 1, each object
// fetched once in a state.  "s_script" and "s_piped" are the seconds of
// each run; the objects' answers alone take SLOW_MS each.  No peer: the
// figure is the count.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "bench/process.h"
#include "tests/fixtures/live_script.h"
#include "tests/support/watched_child.h"

namespace {

constexpr int SLOW_MS = 200;

// The most times one object question of the simulation was asked, from
// the daemon's log; -1 without any.
int most_asked(const std::string &log, const std::string &sim)
{
    std::map<std::string, int> asked;
    const std::regex line("asked " + sim + " 832 (\\d+) (\\S+)\n");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        const int kind = std::stoi((*it)[1]);
        if ((kind >= 500 && kind <= 551) || kind == 841 || kind == 842)
            asked[(*it)[0]]++;
    }
    int most = -1;
    for (const auto &[q, n] : asked)
        most = std::max(most, n);
    return most;
}

void BM_LiveScriptOfOneState(benchmark::State &state)
{
    KvxWatchedChild daemon({"/usr/bin/python3", std::string(KVX_SOURCE_DIR) + "/tests/fixtures/rqv_peer.py", "3600", "--log"});
    if (!daemon.wait_for("ready\n")) {
        state.SkipWithError("the daemon did not start (another may hold its port)");
        return;
    }
    const std::string dir = std::filesystem::temp_directory_path() / "kvx-bench-live";
    std::filesystem::create_directories(dir);
    std::vector<double> script_s, piped_s;
    int most = 0, run = 0;
    for (auto _ : state) {
        for (const bool from_script : {true, false}) {
            const std::string sim = "zonesslow" + std::to_string(SLOW_MS) + "run" + std::to_string(run++);
            const std::string script = kvx_live_script(sim);
            const double t0 = kvx_now();
            bool ran;
            if (from_script) {
                std::ofstream(dir + "/live.kvx") << "# live\n" << script;
                ran = kvx_run_program(dir, {kvx_program_dir() + "/korvexx", "-nowin", "live.kvx"});
            } else {
                KvxEngineProcess engine = kvx_start_engine(dir, {"-nowin"});
                std::string seen;
                ran = engine.pid > 0 && kvx_engine_exchange(engine, script + "echo \"live done\"\n", "live done", seen);
                kvx_end_engine(engine);
            }
            (from_script ? script_s : piped_s).push_back(kvx_now() - t0);
            if (!ran || !daemon.wait_for("asked " + sim + " 833")) {
                state.SkipWithError("the engine did not run its live script");
                std::filesystem::remove_all(dir);
                return;
            }
            most = std::max(most, most_asked(daemon.seen, sim));
        }
    }
    std::filesystem::remove_all(dir);
    std::sort(script_s.begin(), script_s.end());
    std::sort(piped_s.begin(), piped_s.end());
    state.counters["most asks of an object"] = most;
    state.counters["s_script"] = script_s[script_s.size() / 2];
    state.counters["s_piped"] = piped_s[piped_s.size() / 2];
}
BENCHMARK(BM_LiveScriptOfOneState)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace
