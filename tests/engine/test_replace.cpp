// replace: a window's plots drawn again from another file of the same
// shape, a file that cannot be opened keeping the picture, and the timing
// report.  Pictures are compared by ImageMagick.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "engine_test_util.h"

namespace {

// Two states of one simulation: the same 5 x 4 rectilinear mesh "m" and a
// zone variable "v" that runs one way in the first file and the other way
// in the second.
void write_state(const std::string &path, bool reversed, int cycle) {
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "replace test", DB_HXF);
    ASSERT_NE(f, nullptr) << path;
    float x[5] = {0, 1, 2, 3, 4}, y[4] = {0, 1, 2, 3};
    const void *coords[2] = {x, y};
    int dims[2] = {5, 4}, zdims[2] = {4, 3};
    std::vector<float> v(12);
    for (int k = 0; k < 12; ++k) v[k] = static_cast<float>(reversed ? 11 - k : k);
    DBoptlist *opts = DBMakeOptlist(1);
    DBAddOption(opts, OPT_CYCLE, &cycle);
    EXPECT_EQ(DBPutQuadmesh(f, "m", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, opts), 0);
    EXPECT_EQ(DBPutQuadvar1(f, "v", "m", v.data(), zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT, opts), 0);
    DBFreeOptlist(opts);
    DBClose(f);
}

struct States {
    kvxtest::TempDir dir;
    States() {
        write_state(dir.file("s0.brek"), false, 0);
        write_state(dir.file("s1.brek"), true, 1);
    }
    kvxtest::RunResult engine(const std::string &statements) const {
        return kvxtest::run_headless(dir.path(), statements);
    }
    // The number of pixels in which two saved pictures differ, or -1.
    long differing(const std::string &a, const std::string &b) const {
        std::string cmd = "compare -metric AE '" + dir.file(a) + "' '" + dir.file(b) + "' null: 2>&1";
        FILE *p = popen(cmd.c_str(), "r");
        if (!p) return -1;
        char buf[256] = {0};
        size_t n = std::fread(buf, 1, sizeof buf - 1, p);
        pclose(p);
        buf[n] = '\0';
        char *end = nullptr;
        double count = std::strtod(buf, &end);
        return end == buf ? -1 : static_cast<long>(count);
    }
};

std::string save(const std::string &name) { return "savewin filename=" + name + " type=ppm\nsavewin\n"; }

// The clock of the legend stays out of the pictures.
const std::string PLOT_S0 = "legend time=false\nopen s0.brek\npc var=v type=zone\nplot pc\n";

TEST(Replace, RedrawsThePlotsFromTheNewFile) {
    States r;
    kvxtest::RunResult a = r.engine(PLOT_S0 + save("first") + "replace s1.brek\n" + save("replaced"));
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.err, "");
    kvxtest::RunResult b = r.engine("legend time=false\nopen s1.brek\npc var=v type=zone\nplot pc\n" + save("direct"));
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(r.differing("replaced.ppm", "direct.ppm"), 0);
    EXPECT_GT(r.differing("first.ppm", "replaced.ppm"), 1000);
}

TEST(Replace, AFileThatCannotBeOpenedKeepsThePicture) {
    States r;
    kvxtest::RunResult a = r.engine(PLOT_S0 + save("first") + "replace nosuch.brek\n" + save("after") + "inq\n");
    ASSERT_EQ(a.status, 0) << a.err;
    const std::string open_failed = "Korvex Error: (Open) -- Cannot open requested DB.\n";
    ASSERT_GE(a.err.size(), open_failed.size()) << a.err;
    EXPECT_EQ(a.err.substr(a.err.size() - open_failed.size()), open_failed);
    EXPECT_EQ(r.differing("first.ppm", "after.ppm"), 0);
    EXPECT_NE(a.out.find("s0.brek"), std::string::npos) << a.out;
}

TEST(Replace, TimingReportOnlyUnderMonitor) {
    States r;
    std::regex report("\tGenerated: [0-9]+ lines, [0-9]+ polys\\.\n"
                      "\tRendered plot in +[0-9]+\\.[0-9]{3} seconds\\.\n"
                      "\tTotal time for this plot: +[0-9]+\\.[0-9]{3} seconds\n");
    kvxtest::RunResult quiet = r.engine(PLOT_S0 + "replace s1.brek\n");
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_FALSE(std::regex_search(quiet.out, report)) << quiet.out;
    kvxtest::RunResult timed = r.engine(PLOT_S0 + "monitor\nreplace s1.brek\n");
    ASSERT_EQ(timed.status, 0) << timed.err;
    // The plot ran before monitor: the one report is replace's.
    auto n = std::distance(std::sregex_iterator(timed.out.begin(), timed.out.end(), report), std::sregex_iterator());
    EXPECT_EQ(n, 1) << timed.out;
}

}  // namespace
