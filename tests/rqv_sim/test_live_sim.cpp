// The engine reads the example simulation live: a python stand-in plays
// the daemon, kvx_heat_sim registers with it, and korvexx -nowin opens,
// queries, picks, pauses, continues and closes it.  The plate's zone
// (i, j) holds 10 j + i + cycle, so every value read is checked against
// the cycle the minimum gives.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/engine/engine_test_util.h"

namespace {

// A child process whose standard output is read line by line.
struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string seen;

    explicit Child(const std::vector<std::string> &argv)
    {
        int p[2];
        if (pipe(p) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(p[1], 1);
            close(p[0]);
            std::vector<char *> args;
            for (const std::string &a : argv)
                args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(p[1]);
        out = p[0];
    }
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            close(out);
    }
    // Waits at most ten seconds for a line holding `text`.
    bool wait_for(const std::string &text)
    {
        while (seen.find(text) == std::string::npos) {
            struct pollfd p = {out, POLLIN, 0};
            if (poll(&p, 1, 10000) != 1)
                return false;
            char c[256];
            ssize_t n = read(out, c, sizeof c);
            if (n <= 0)
                return false;
            seen.append(c, static_cast<size_t>(n));
        }
        return true;
    }
};

struct MinMax {
    double min, max;
};

std::vector<MinMax> minmax_lines(const std::string &out)
{
    std::vector<MinMax> found;
    std::regex line("temp -- Min = ([-0-9.e+]+) \\(zone 0\\)   Max = ([-0-9.e+]+) \\(zone 11\\)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        found.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    return found;
}

TEST(LiveSimulation, EngineReadsPausesAndClosesTheExample)
{
    Child daemon({KVX_PYTHON_EXE, std::string(KVX_SOURCE_DIR) + "/tests/fixtures/rqv_peer.py", "60"});
    ASSERT_TRUE(daemon.wait_for("ready\n")) << "the daemon did not start";
    Child sim({std::string(KVX_BINARY_DIR) + "/examples/kvx_heat_sim", "heat"});
    ASSERT_TRUE(sim.wait_for("registered heat\n")) << sim.seen;
    ASSERT_TRUE(daemon.wait_for("registered heat 2\n")) << daemon.seen;

    kvxtest::TempDir dir;
    kvxtest::RunOptions o;
    o.args = {"-nowin"};
    o.cwd = dir.path();
    o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", dir.path()}, {"VEZODURIVA", dir.path()}};
    o.input = "simopen heat\n"
              "minmax temp\n"
              "simpause heat\n"
              "minmax temp\n"
              "pick var=temp\n"
              "pickpt 1 2.5 1.5\n"
              "sh \"sleep 0.5\"\n"
              "minmax temp\n"
              "simcont heat\n"
              "sh \"sleep 0.5\"\n"
              "minmax temp\n"
              "simclose heat\n"
              "minmax temp\n";
    kvxtest::RunResult r = kvxtest::run_engine(o);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Current DB is: heat\n\t'Korvex example: a heated plate, served live'"),
              std::string::npos)
        << r.out;

    // A simulation's name is no file to look up.
    EXPECT_EQ(r.err.find("Unable to determine file information"), std::string::npos) << r.err;

    std::vector<MinMax> m = minmax_lines(r.out);
    ASSERT_EQ(m.size(), 4u) << r.out;
    for (const MinMax &v : m)
        EXPECT_EQ(v.max - v.min, 23) << r.out;   // zone (3, 2) against zone (0, 0)
    // Paused: the same cycle half a second apart, and the pick of zone
    // (2, 1) at that cycle.
    double cycle = m[1].min;
    EXPECT_EQ(m[2].min, cycle) << r.out;
    EXPECT_GE(cycle, m[0].min);
    char pick[96];
    std::snprintf(pick, sizeof pick, "A: temp from heat at (2.500000,1.500000) (2,1) = %g\n", cycle + 12);
    EXPECT_NE(r.out.find(pick), std::string::npos) << pick << r.out;
    // Going on again: later cycles.
    EXPECT_GT(m[3].min, cycle) << r.out;
    // Closed: the window no longer reads the simulation.
    EXPECT_NE(r.err.find("(minmax) -- Couldn't find requested variable."), std::string::npos) << r.err;
    // The simulation is still registered and serves the next reader.
    kvxtest::RunOptions again = o;
    again.input = "simopen heat\nsimpause heat\nminmax temp\nsimclose heat\n";
    kvxtest::RunResult r2 = kvxtest::run_engine(again);
    ASSERT_EQ(r2.status, 0) << r2.err;
    ASSERT_EQ(minmax_lines(r2.out).size(), 1u) << r2.out << r2.err;
}

TEST(LiveSimulation, CommandsWithoutANameMeanTheWindowsOwnLink)
{
    Child daemon({KVX_PYTHON_EXE, std::string(KVX_SOURCE_DIR) + "/tests/fixtures/rqv_peer.py", "60"});
    ASSERT_TRUE(daemon.wait_for("ready\n")) << "the daemon did not start";
    Child sim({std::string(KVX_BINARY_DIR) + "/examples/kvx_heat_sim", "heat"});
    ASSERT_TRUE(sim.wait_for("registered heat\n")) << sim.seen;
    ASSERT_TRUE(daemon.wait_for("registered heat 2\n")) << daemon.seen;

    kvxtest::TempDir dir;
    kvxtest::RunOptions o;
    o.args = {"-nowin"};
    o.cwd = dir.path();
    o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", dir.path()}, {"VEZODURIVA", dir.path()}};
    // What the front end sends when it shows a simulation: the nameless
    // simcont.
    o.input = "simopen heat;simcont\n"
              "simpause\n"
              "minmax temp\n"
              "sh \"sleep 0.5\"\n"
              "minmax temp\n"
              "simcont\n"
              "sh \"sleep 0.5\"\n"
              "minmax temp\n"
              "simclose\n"
              "inq\n"
              "minmax temp\n"
              "simopen heat\n"
              "minmax temp\n";
    kvxtest::RunResult r = kvxtest::run_engine(o);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<MinMax> m = minmax_lines(r.out);
    ASSERT_EQ(m.size(), 4u) << r.out << r.err;
    EXPECT_EQ(m[1].min, m[0].min) << "paused, yet the cycle moved on\n" << r.out;
    EXPECT_GT(m[2].min, m[1].min) << "continued, yet the cycle stayed\n" << r.out;
    // Closed in the window: no database there, and nothing read live.
    EXPECT_NE(r.out.find("Current Status:\n\tDatabase = \n\tCycle = 0; Time = 0;"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("(minmax) -- Couldn't find requested variable."), std::string::npos) << r.err;
    // No link of an empty name was ever opened, and the window's empty
    // entry is no file to look for.
    EXPECT_EQ(r.out.find("Current DB is: \n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("DBOpen"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Unable to determine file information"), std::string::npos) << r.err;
    // The link itself stayed open: opened again it is the same link, with
    // no second information line, and reads on.
    size_t first = r.out.find("Current DB is: heat");
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Current DB is: heat", first + 1), std::string::npos) << r.out;
    EXPECT_GE(m[3].min, m[2].min) << r.out;
}

}  // namespace
