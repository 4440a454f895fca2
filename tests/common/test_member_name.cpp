// The rule of multi-block members in other files, which the engine and
// the front end share: the forms of names, where a relative file lies,
// and which files are opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/member_name.h"

namespace {

namespace fs = std::filesystem;

TEST(MemberName, FormsOfNames) {
    const struct {
        const char *name;
        bool member;
        const char *file, *object;
    } cases[] = {
        {"blk1.dat:/mesh", true, "blk1.dat", "/mesh"},
        {"blk1.dat:mesh", true, "blk1.dat", "/mesh"},
        {"dir/blk1.dat:/d/mesh", true, "dir/blk1.dat", "/d/mesh"},
        {"/abs/blk.dat:d/m", true, "/abs/blk.dat", "/d/m"},
        {"a:b:c", true, "a", "/b:c"},
        {"blk1.dat:", false, "", ""},
        {":mesh", false, "", ""},
        {"mesh", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto &c : cases) {
        std::string file = "", object = "";
        EXPECT_EQ(split_member_name(c.name, &file, &object), c.member) << c.name;
        EXPECT_EQ(file, c.file) << c.name;
        EXPECT_EQ(object, c.object) << c.name;
        EXPECT_EQ(member_colon(c.name) != nullptr, c.member) << c.name;
    }
    std::string file = "kept", object = "kept";
    EXPECT_FALSE(split_member_name(nullptr, &file, &object));
    EXPECT_EQ(file + object, "keptkept");
}

TEST(MemberName, RelativeFilesLieBesideTheDatabase) {
    const struct {
        const char *name, *database, *beside;
    } cases[] = {
        {"blk.brk", "/data/run/root.brk", "/data/run/blk.brk"},
        {"sub/blk.brk", "/data/root.brk", "/data/sub/blk.brk"},
        {"blk.brk", "rel/root.brk", "rel/blk.brk"},
        {"blk.brk", "/root.brk", "/blk.brk"},
        {"blk.brk", "root.brk", "blk.brk"},
        {"/abs/blk.brk", "/data/root.brk", "/abs/blk.brk"},
        {"blk.brk", nullptr, "blk.brk"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(member_beside(c.name, c.database), c.beside) << c.name << " beside " << (c.database ? c.database : "none");
}

// Only a regular file that holds something: an empty file, a directory,
// a pipe and a missing file are refused; a link to a good file is taken.
TEST(MemberName, OnlyRegularFilesThatHoldSomethingAreOpened) {
    std::string dir = (fs::temp_directory_path() / "kvx_member_XXXXXX").string();
    ASSERT_NE(::mkdtemp(&dir[0]), nullptr);
    std::ofstream(dir + "/data.brk") << "something";
    std::ofstream(dir + "/empty.brk").close();
    ASSERT_EQ(::mkdir((dir + "/dir.brk").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir + "/pipe.brk").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((dir + "/data.brk").c_str(), (dir + "/link.brk").c_str()), 0);
    const struct {
        const char *name;
        bool opened;
    } cases[] = {{"data.brk", true}, {"link.brk", true}, {"empty.brk", false},
                 {"dir.brk", false}, {"pipe.brk", false}, {"missing.brk", false}};
    for (const auto &c : cases) EXPECT_EQ(member_file_openable(dir + "/" + c.name), c.opened) << c.name;
    EXPECT_FALSE(member_file_openable("/proc/self/status")) << "an empty-looking file of /proc";
    fs::remove_all(dir);
}

}  // namespace
