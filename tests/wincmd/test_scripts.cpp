// The refusals of the window, view, rendering and colour commands, run as
// korvexx -nowin scripts (scripts/NAME.kvx) against their golden standard
// output and standard error (KVX_UPDATE_GOLDEN=1 writes the goldens).  The
// engine works in a directory holding the sample quad.brek and a two-line
// X colour file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/engine/engine_test_util.h"

namespace {

const std::string SCRIPTS = std::string(KVX_SOURCE_DIR) + "/tests/wincmd/scripts/";

class CommandScript : public ::testing::TestWithParam<const char *> {};

TEST_P(CommandScript, PrintsItsGoldenOutput) {
    kvxtest::TempDir dir;
    std::filesystem::copy_file(std::string(KVX_BINARY_DIR) + "/samples/quad.brek", dir.file("quad.brek"));
    dir.write("rgb.txt", "255   0   0\t\tred\n  0 255   0\t\tgreen\n");
    std::filesystem::create_directory(dir.file("home"));
    kvxtest::GoldenRun g = kvxtest::run_golden_script(SCRIPTS, GetParam(), dir);
    EXPECT_EQ(g.run.status, 0);
    EXPECT_FALSE(g.run.timed_out);
    if (g.updated) return;
    EXPECT_EQ(g.run.out, g.want_out);
    EXPECT_EQ(g.run.err, g.want_err);
}

INSTANTIATE_TEST_SUITE_P(WindowRefusals, CommandScript, ::testing::Values("windows", "views", "render", "colors"));

}  // namespace
