// What the live-simulation tests share: the python stand-in for the
// daemon and its scripted simulations (tests/fixtures/rqv_peer.py), the
// project's example simulation (kvx_heat_sim), and the minimum and
// maximum lines the engine prints of the example's variable.
#ifndef KVX_TESTS_RQV_SIM_LIVE_PEER_H
#define KVX_TESTS_RQV_SIM_LIVE_PEER_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/engine/engine_test_util.h"
#include "tests/engine/piped_engine.h"
#include "tests/support/watched_child.h"

namespace {

using Child = KvxWatchedChild;

// How many times part occurs in text.
size_t count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

struct MinMax {
    double min, max;
};

// The example's plate holds 10 j + i + cycle in zone (i, j): zone 0 holds
// the smallest value, zone 11 the largest.
std::vector<MinMax> minmax_lines(const std::string &out)
{
    std::vector<MinMax> found;
    std::regex line("temp -- Min = ([-0-9.e+]+) \\(zone 0\\)   Max = ([-0-9.e+]+) \\(zone 11\\)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        found.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    return found;
}

// A korvexx -nowin working in the peer's folder, fed one step at a time;
// each step gives what the engine printed while running it, its errors
// among its output.
class LiveSession {
public:
    explicit LiveSession(const kvxtest::TempDir &dir)
        : engine_(dir.path(), {"HOME=" + dir.path(), "VEZODURIVA=" + dir.path()})
    {
    }
    bool started() const { return engine_.started(); }
    // What the statements printed; empty, with ok false, when the engine
    // ended before running them.
    std::string step(const std::string &statements, bool &ok)
    {
        const size_t from = engine_.output().size();
        ok = engine_.run(statements);
        return engine_.output().substr(from);
    }
    // Lets a running simulation go on until the example's minimum, read
    // anew by every statement, shows a cycle past `cycle`, however long
    // that takes; the cycle seen, or -1 when the engine ended or printed
    // no minimum.
    double run_past(double cycle)
    {
        for (;;) {
            bool ok = false;
            const std::vector<MinMax> m = minmax_lines(step("minmax temp\n", ok));
            if (!ok || m.size() != 1)
                return -1;
            if (m[0].min > cycle)
                return m[0].min;
        }
    }
    int finish() { return engine_.finish(); }
    const std::string &output() const { return engine_.output(); }

private:
    kvxtest::PipedEngine engine_;
};

// The python daemon with its scripted simulations, the project's example
// simulation when a test asks for it, and runs of the engine against them.
// The daemon's ten minutes and an engine run's five only end a hang: the
// test ends the daemon, and the engine ends with its input.
struct Peer {
    Child daemon{{KVX_PYTHON_EXE, std::string(KVX_SOURCE_DIR) + "/tests/fixtures/rqv_peer.py", "600"}};
    std::unique_ptr<Child> sim;
    kvxtest::TempDir dir;

    Peer() = default;
    // The daemon prints every request its simulations receive ("asked SIM
    // CODE KIND NAME").
    struct Logged {};
    explicit Peer(Logged)
        : daemon({KVX_PYTHON_EXE, std::string(KVX_SOURCE_DIR) + "/tests/fixtures/rqv_peer.py", "600", "--log"})
    {
    }

    bool ready() { return daemon.wait_for("ready\n"); }
    // Starts the example simulation under `name` and waits for the daemon
    // to list it; step_ms, when given, is the time between two of its
    // steps (100 ms by default).  The tests that wait for it to move on
    // (LiveSession::run_past, however long it takes), or show that it does
    // not while paused (0.2 s, twenty of its steps), step it every 10 ms;
    // except where the curve list shows the values, in two digits, which
    // the cycle must then stay under 100 for.
    ::testing::AssertionResult example(const std::string &name, int step_ms = 0)
    {
        std::vector<std::string> argv{std::string(KVX_BINARY_DIR) + "/examples/kvx_heat_sim", name};
        if (step_ms > 0) {
            argv.push_back("localhost");
            argv.push_back(std::to_string(step_ms));
        }
        sim = std::make_unique<Child>(argv);
        if (!sim->wait_for("registered " + name + "\n"))
            return ::testing::AssertionFailure() << "the simulation did not register: " << sim->seen;
        if (!daemon.wait_for("registered " + name + " 2\n"))
            return ::testing::AssertionFailure() << "the daemon did not list it: " << daemon.seen;
        return ::testing::AssertionSuccess();
    }
    // The cycle the example says the next pause stopped it at ("paused at
    // cycle N", printed before it replies), read however long it takes;
    // -1 when it has ended.
    int paused_cycle()
    {
        const std::string said = "paused at cycle ";
        for (;;) {
            const size_t at = sim->seen.find(said);
            const size_t end = at == std::string::npos ? at : sim->seen.find('\n', at);
            if (end != std::string::npos) {
                const int cycle = std::stoi(sim->seen.substr(at + said.size(), end - at - said.size()));
                sim->seen.erase(0, end + 1);
                return cycle;
            }
            char c[256];
            const ssize_t n = read(sim->out, c, sizeof c);
            if (n <= 0)
                return -1;
            sim->seen.append(c, static_cast<size_t>(n));
        }
    }
    kvxtest::RunOptions options(const std::string &input) const
    {
        kvxtest::RunOptions o = kvxtest::headless_options(dir.path());
        o.input = input;
        o.timeout_seconds = 300;
        return o;
    }
    kvxtest::RunResult engine(const std::string &input) { return kvxtest::run_engine(options(input)); }
};

}  // namespace

#endif
