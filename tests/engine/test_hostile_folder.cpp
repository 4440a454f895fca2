// korvexx started in a folder whose name holds control characters (a
// terminal's clear screen, a window title, a bell, a carriage return and
// a backspace), where the log cannot be kept, saving a picture under a
// name of the same kind: the warning about the log and the message of the
// save show every control character as '?', and the picture is saved
// under its own name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/engine/engine_test_util.h"

namespace {

// Each control character shown as the engine shows it.
std::string shown(const std::string &text)
{
    std::string out;
    for (unsigned char c : text)
        out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
    return out;
}

TEST(HostileFolder, TheLogWarningAndTheSavedPictureShowTheirNamesEscaped)
{
    kvxtest::TempDir top;
    const std::string folder = top.file("d\x1b[2J\x1b]0;T\x07\r\bx"), picture = "p\x1b[8mq\x07";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder + "/out").c_str(), 0755), 0);
    // A folder the user may not write keeps the log out; so does a folder
    // taking the log's name, for a user (root) whom the mode does not stop.
    ASSERT_EQ(::mkdir((folder + "/%korvex.log").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::string quad = std::string(KVX_BINARY_DIR) + "/samples/quad.brek";
    kvxtest::RunOptions o = kvxtest::headless_options(
        folder, "open \"" + quad + "\"\npc var=rect2d_lin\nplot pc\nsavewin filename=\"out/" + picture +
                    "\" type=ppm xres=64 yres=64\nsavewin\n");
    o.env["HOME"] = o.env["VEZODURIVA"] = top.path();
    const kvxtest::RunResult r = kvxtest::run_engine(o);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(r.status, 0);
    const std::string dir = shown(std::filesystem::canonical(folder).string());
    EXPECT_EQ(r.err.rfind("Korvex Warning: Unable to open the log file \"%korvex.log\" in " + dir + ": ", 0), 0u)
        << r.err;
    EXPECT_NE(r.out.find("Saved image to out/" + shown(picture) + ".ppm\n"), std::string::npos) << r.out;
    // Nothing else of the names reached the terminal raw.
    for (const std::string *said : {&r.out, &r.err})
        EXPECT_EQ(said->find_first_of("\x1b\x07\r\b"), std::string::npos) << *said;
    struct stat st;
    EXPECT_EQ(::stat((folder + "/out/" + picture + ".ppm").c_str(), &st), 0);
}

}  // namespace
