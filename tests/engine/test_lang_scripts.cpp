// Scripts typed into the engine, compared with their golden standard output
// and standard error.  Each scripts/NAME.kvx is the input; NAME.out and
// NAME.err hold what the engine must print.  The files of scripts/files
// are put into the engine's working directory first.  With
// KVX_UPDATE_GOLDEN=1 in the environment the golden files are written
// instead (check the differences before committing them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine_test_util.h"

namespace {

namespace fs = std::filesystem;

const std::string SCRIPTS = std::string(KVX_SOURCE_DIR) + "/tests/engine/scripts/";

class Script : public ::testing::TestWithParam<const char *> {};

TEST_P(Script, PrintsItsGoldenOutput) {
    const std::string name = GetParam();
    kvxtest::TempDir dir;
    for (const auto &f : fs::directory_iterator(SCRIPTS + "files"))
        fs::copy_file(f.path(), dir.file(f.path().filename().string()));
    fs::create_directory(dir.file("home"));
    kvxtest::RunOptions o;
    o.args = {"-nowin"};
    o.input = kvxtest::read_file(SCRIPTS + name + ".kvx");
    o.cwd = dir.path();
    o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", dir.file("home")}, {"VEZODURIVA", dir.path()}};
    kvxtest::RunResult r = kvxtest::run_engine(o);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.timed_out);
    if (const char *update = std::getenv("KVX_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::ofstream(SCRIPTS + name + ".out", std::ios::binary) << r.out;
        std::ofstream(SCRIPTS + name + ".err", std::ios::binary) << r.err;
        return;
    }
    EXPECT_EQ(r.out, kvxtest::read_file(SCRIPTS + name + ".out"));
    EXPECT_EQ(r.err, kvxtest::read_file(SCRIPTS + name + ".err"));
}

INSTANTIATE_TEST_SUITE_P(Lang, Script,
                         ::testing::Values("aliases", "control", "system", "help", "debug", "end", "quit",
                                           "end_of_stdin"));

}  // namespace
