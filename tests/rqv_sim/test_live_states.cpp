// Every state a live simulation is paused at is the one the engine shows:
// korvexx -nowin is fed statement by statement, lets the example
// simulation run until it has moved on, pauses it, and finds in its
// minimum, its pick and its line-out the cycle the simulation says it
// stopped at.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/engine_test_util.h"
#include "tests/rqv_sim/live_peer.h"

namespace {

// What one state of the plate shows through the engine: the window's
// cycle, the minimum and maximum, the pick of zone (2, 1) and the four
// points of the line along row 1, zones (0, 1) to (3, 1).
struct StateShown {
    std::vector<double> values;   // cycle, min, max, pick, then the line's points
    std::string text;             // what the engine printed
};

StateShown state_shown(const std::string &out)
{
    StateShown s;
    s.text = out;
    std::smatch status;
    if (std::regex_search(out, status, std::regex("\tDatabase = heat\n\tCycle = (-?[0-9]+);")))
        s.values.push_back(std::stod(status[1]));
    const std::vector<MinMax> m = minmax_lines(out);
    if (m.size() == 1)
        s.values.insert(s.values.end(), {m[0].min, m[0].max});
    std::smatch pick;
    const std::regex picked("[A-Z]: temp from heat at \\(2\\.500000,1\\.500000\\) \\(2,1\\) = ([-0-9.e+]+)\n");
    if (std::regex_search(out, pick, picked))
        s.values.push_back(std::stod(pick[1]));
    std::smatch curve;
    const std::regex points("Display curve A [^\\n]*\\n((?:\\s+\\S+\\s+\\S+\\n)+)");
    if (std::regex_search(out, curve, points)) {
        std::istringstream in(curve[1].str());
        for (double x, y; in >> x >> y;)
            s.values.push_back(y);
    }
    return s;
}

// What the example's formula gives at a cycle, in the order of StateShown.
std::vector<double> plate_at(int cycle)
{
    const double c = cycle;
    return {c, c, c + 23, c + 12, c + 10, c + 11, c + 12, c + 13};
}

// Twenty new states: before each, the simulation runs on until the
// engine's minimum shows a cycle past the last state's, however long that
// takes; paused, it says the cycle it stopped at.  That state must be new
// (every value past the last state's by the cycles between them, as the
// plate's formula says) and the one the window's cycle, the minimum, the
// pick and the line drawn again along the same line (dist repline=on, one
// curve kept) show.
TEST(LiveStates, EveryPausedStateIsTheOneShown)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << "the daemon did not start";
    ASSERT_TRUE(peer.example("heat", 10));
    LiveSession engine(peer.dir);
    ASSERT_TRUE(engine.started());
    bool ok = false;
    engine.step("simopen heat\nsimpause heat\n", ok);
    ASSERT_TRUE(ok) << engine.output();
    int cycle = peer.paused_cycle();
    ASSERT_GE(cycle, 0) << "the simulation ended";
    engine.step("pc var=temp\nplot pc\npick var=temp\ndist var=temp outwin=0 repline=on\n", ok);
    ASSERT_TRUE(ok) << engine.output();
    const std::string look = "inq\nreplot pc1\nminmax temp\npickpt 1 2.5 1.5\ndistline 1 0.5 1.5 3.5 1.5\ndisp A 0 3\n";
    StateShown last = state_shown(engine.step(look, ok));
    ASSERT_TRUE(ok) << engine.output();
    ASSERT_EQ(last.values, plate_at(cycle)) << "the first state, cycle " << cycle << "\n" << last.text;

    constexpr int STATES = 20;
    for (int n = 1; n <= STATES; n++) {
        SCOPED_TRACE("state " + std::to_string(n));
        engine.step("simcont heat\n", ok);
        ASSERT_TRUE(ok) << engine.output();
        // The simulation's next cycle, past the last state's.
        const double seen = engine.run_past(cycle);
        ASSERT_GT(seen, cycle) << engine.output();
        engine.step("simpause heat\n", ok);
        ASSERT_TRUE(ok) << engine.output();
        // Stopped at the cycle seen running, or later.
        const int paused = peer.paused_cycle();
        ASSERT_GE(paused, seen) << "the simulation stopped before a cycle it had served";
        const StateShown now = state_shown(engine.step(look, ok));
        ASSERT_TRUE(ok) << engine.output();
        // The state the simulation stopped at, in every value shown.
        EXPECT_EQ(now.values, plate_at(paused)) << "cycle " << paused << "\n" << now.text;
        // New: each value moved on from the last state's by the cycles
        // between them.
        ASSERT_EQ(now.values.size(), last.values.size()) << now.text;
        for (size_t k = 0; k < now.values.size(); k++)
            EXPECT_EQ(now.values[k] - last.values[k], paused - cycle) << "value " << k << "\n" << now.text;
        cycle = paused;
        last = now;
    }
    const std::string listed = engine.step("lst\nsimclose heat\n", ok);
    ASSERT_TRUE(ok) << engine.output();
    // The line drawn again kept its one curve.
    EXPECT_EQ(count(listed, " temp  "), 1u) << listed;
    EXPECT_EQ(engine.finish(), 0) << engine.output();
    for (const char *said : {"Error", "error", "Warning"})
        EXPECT_EQ(engine.output().find(said), std::string::npos) << engine.output();
}

}  // namespace
