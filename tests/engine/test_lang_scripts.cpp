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
    kvxtest::GoldenRun g = kvxtest::run_golden_script(SCRIPTS, name, dir);
    EXPECT_EQ(g.run.status, 0);
    EXPECT_FALSE(g.run.timed_out);
    if (g.updated) return;
    EXPECT_EQ(g.run.out, g.want_out);
    EXPECT_EQ(g.run.err, g.want_err);
}

INSTANTIATE_TEST_SUITE_P(Lang, Script,
                         ::testing::Values("aliases", "control", "system", "help", "debug", "end", "quit",
                                           "end_of_stdin"));

}  // namespace
