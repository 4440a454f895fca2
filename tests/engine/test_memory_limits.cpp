// korvexx under a limit on its address space (as `ulimit -v` sets it, here
// by prlimit in the engine's own process), with the drawing library's
// threads as many as it starts by default (one count per processor): a
// command that asks for more than the limit leaves fails alone with its
// message, and the engine answers the next statement rightly; a windowed
// engine whose drawing library cannot start all its threads draws with
// fewer, or fails that drawing with a message, and goes on.  A hung engine
// is killed by the run's guard (minutes) and counts as a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/address_sanitizer.h"
#include "engine/shell/messages.h"
#include "tests/engine/engine_test_util.h"

namespace {

constexpr long MB = 1L << 20;
const char *const kSpanFailure = "Korvex Error: (span) -- Memory allocation failure.\n";
const char *const kPlotFailure = "Korvex Error: (plot) -- Memory allocation failure.\n";
const char *const kFatal = "Korvex Fatal Error";

// korvexx under the limit, in dir, reading the input; windowed on the
// test's display unless nowin.
[[maybe_unused]] kvxtest::RunResult run_limited(const std::string &dir, long limit_mb, const std::string &input, bool nowin)
{
    kvxtest::RunOptions o = kvxtest::headless_options(dir, input);
    o.program = "/usr/bin/prlimit";
    o.args = {"--as=" + std::to_string(limit_mb * MB), kvxtest::engine_path()};
    if (nowin)
        o.args.push_back("-nowin");
    for (const char *name : {"DISPLAY", "XAUTHORITY"})
        if (const char *value = std::getenv(name))
            o.env[name] = value;
    o.env["LP_NUM_THREADS"] = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
    return kvxtest::run_engine(o);
}

// The limits of a test, in MB, one a case: each case runs an engine of
// its own.
class MemoryLimitEach : public ::testing::TestWithParam<long> {};

std::string limit_name(const ::testing::TestParamInfo<long> &info) { return std::to_string(info.param) + "MB"; }

// A span of ten million points does not fit under any of these limits:
// the span fails, and fails the same way again once what it held is given
// back; its curve is never made (the next span takes label A), and the
// next statements are answered.
class MemoryLimitSpan : public MemoryLimitEach {};

TEST_P(MemoryLimitSpan, ASpanTooLargeForTheLimitFailsAloneAndTheNextStatementsAreAnswered)
{
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would count";
#else
    const std::string script = "span 0 1 10000000\nspan 0 1 10000000\nspan 0 2 11\ngetx a 1\necho \"answered\"\n";
    {
        const long limit_mb = GetParam();
        SCOPED_TRACE("ulimit -v " + std::to_string(limit_mb * 1024));
        kvxtest::TempDir dir;
        const kvxtest::RunResult r = run_limited(dir.path(), limit_mb, script, true);
        ASSERT_FALSE(r.timed_out) << r.out << r.err;
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, std::string(kSpanFailure) + kSpanFailure);
        EXPECT_NE(r.out.find("Curve A\nA 1.000000 1.000000\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("answered"), std::string::npos) << r.out;
    }
#endif
}
INSTANTIATE_TEST_SUITE_P(MemoryLimit, MemoryLimitSpan, ::testing::Values(180L, 210L, 240L, 270L, 300L, 330L), limit_name);

// two.brek, written by the build (make_two_fields.cpp): a 256^3
// rectilinear block with two node fields, "p0" a gyroid whose iso-surfaces
// fill the block (sixteen periods along each axis) and "p1" the distance
// from the centre, in node units.
[[maybe_unused]] std::string two_fields() { return std::string(KVX_BINARY_DIR) + "/tests/engine/two.brek"; }

// Ten iso-surfaces of a definition over the gyroid take gigabytes: under
// 700 and 800 MB the plot fails with its message, and fails the same way
// again and again, since what it held is given back each time; the range
// of the other field and a plot of it come out as they should.
class MemoryLimitIso : public MemoryLimitEach {};

TEST_P(MemoryLimitIso, ATooLargeIsoSurfaceInAWindowFailsAloneAndTheNextStatementsAreAnswered)
{
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would count";
#else
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    kvxtest::TempDir dir;
    ASSERT_TRUE(std::filesystem::is_regular_file(two_fields())) << "the build writes " << two_fields();
    const std::string script = "open \"" + two_fields() +
                               "\"\ndefvar d p0+p1*0.001\niso var=d nlevels=10\nplot iso\nplot iso\nplot iso\n"
                               "minmax p1\npc var=p1\nplot pc\necho \"answered\"\n";
    {
        const long limit_mb = GetParam();
        SCOPED_TRACE("ulimit -v " + std::to_string(limit_mb * 1024));
        const kvxtest::RunResult r = run_limited(dir.path(), limit_mb, script, false);
        ASSERT_FALSE(r.timed_out) << r.out << r.err;
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, std::string(kPlotFailure) + kPlotFailure + kPlotFailure);
        EXPECT_NE(r.out.find("p1 -- Min = 0.866025 (node 8355711)   Max = 220.836 (node 0)"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("answered"), std::string::npos) << r.out;
    }
#endif
}
INSTANTIATE_TEST_SUITE_P(MemoryLimit, MemoryLimitIso, ::testing::Values(700L, 800L), limit_name);

// The small pseudocolour plot of the sample file in a window, under limits
// where the drawing library's default threads do not all fit: the engine
// draws (with fewer threads, or on its own), or fails that drawing with
// its message; either way it answers the next statement and ends as asked.
TEST(MemoryLimit, AWindowedEngineUnderALimitDrawsAndAnswersTheNextStatement)
{
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would count";
#else
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    const std::string quad = std::string(KVX_BINARY_DIR) + "/samples/quad.brek";
    const std::string script = "open \"" + quad + "\"\npc var=rect2d_lin\nplot pc\nminmax rect2d_lin\n"
                               "echo \"answered\"\n";
    for (const long limit_mb : {250L, 300L}) {
        SCOPED_TRACE("ulimit -v " + std::to_string(limit_mb * 1024));
        kvxtest::TempDir dir;
        const kvxtest::RunResult r = run_limited(dir.path(), limit_mb, script, false);
        ASSERT_FALSE(r.timed_out) << "the engine hung\n" << r.out << r.err;
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err.find(kFatal), std::string::npos) << r.err;
        if (!r.err.empty()) {
            EXPECT_EQ(r.err, kPlotFailure);
        }
        EXPECT_NE(r.out.find("rect2d_lin -- Min = 1.575 (zone 0)   Max = 10.425 (zone 79)"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("answered"), std::string::npos) << r.out;
    }
#endif
}

// What a limited run of the sample's drawing may end with, whatever the
// limit: a picture; a command that failed with its memory message, the
// engine going on; or the engine's end for exhausted memory (status 9 and
// its message).  Never a signal, never another message.  What the drawing
// library's loader prints of itself ("libGL error: ...") is its own.
// (Unused in the sanitizer build, whose sweep is skipped.)
[[maybe_unused]] void expect_drawn_or_told(const kvxtest::RunResult &r, const std::string &picture)
{
    ASSERT_FALSE(r.timed_out) << "the engine hung\n" << r.out << r.err;
    ASSERT_LT(r.status, 128) << "ended by signal " << r.status - 128 << "\n" << r.out << r.err;
    if (r.status == 9) {
        EXPECT_NE(r.err.find("Korvex Fatal Error: Korvex is unable to allocate any more memory."), std::string::npos)
            << r.err;
        return;
    }
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("answered"), std::string::npos) << r.out << r.err;
    std::istringstream lines(r.err);
    bool save_failed = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("libGL error: ", 0) == 0)
            continue;
        const std::string tail = ") -- Memory allocation failure.";
        const bool told = line.rfind("Korvex Error: (", 0) == 0 && line.size() > tail.size() &&
                          line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
        EXPECT_TRUE(told) << "said: " << line << "\n" << r.err;
        save_failed |= line == "Korvex Error: (savewin) -- Memory allocation failure.";
    }
    if (!save_failed) {
        EXPECT_EQ(kvxtest::read_file(picture).rfind("%!", 0), 0u) << "no picture, nothing said\n" << r.out << r.err;
    }
}

// The pseudocolour plot of a 3-D block of the sample file, saved, under a
// sweep of limits in 10 MB steps across those where the drawing stops
// fitting, without a window and in one, with a limit far below and two
// above: every run draws, fails a command with its message, or ends for
// exhausted memory with its message, never with a signal.  What runs out
// (the requests refused, the threads started, the command failed) changes
// many times across these limits; steps of 5 MB reached nothing that these
// steps miss.
// Without a window, and in one: a case each.
class MemoryLimitSweep : public ::testing::TestWithParam<bool> {};

TEST_P(MemoryLimitSweep, TheSamplesDrawingUnderAnyLimitDrawsOrSaysWhyNeverASignal)
{
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would count";
#else
    const bool nowin = GetParam();
    if (!nowin && !std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    const std::string quad = std::string(KVX_BINARY_DIR) + "/samples/quad.brek";
    const std::string script = "open \"" + quad + "\"\npc var=rect3d_dist\nplot pc\nsavewin\necho \"answered\"\n";
    std::vector<long> limits = {150, 400, 1000};
    for (long mb = nowin ? 210 : 230; mb <= (nowin ? 280 : 320); mb += 10)
        limits.push_back(mb);
    for (const long limit_mb : limits) {
        SCOPED_TRACE(std::string(nowin ? "-nowin" : "a window") + ", ulimit -v " + std::to_string(limit_mb * 1024));
        kvxtest::TempDir dir;
        const kvxtest::RunResult r = run_limited(dir.path(), limit_mb, script, nowin);
        expect_drawn_or_told(r, dir.file("korvex.ps"));
        // A gigabyte is room enough for all of it.
        if (limit_mb == 1000) {
            EXPECT_EQ(r.err, "");
        }
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(MemoryLimit, MemoryLimitSweep, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "nowin" : "window");
                         });

}  // namespace
