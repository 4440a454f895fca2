// Small utilities of the engine.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/shell/util.h"
#include "engine_test_util.h"

namespace {

TEST(Util, MinAndMaxIndexFirstWinsTies) {
    const float v[] = {3, 1, 1, 5, 5};
    // Among 3, 1, 1 the smallest value stands at 1 and 2, and the first is returned. An empty
    // array gives 0 as well, so callers must check the count themselves.
    EXPECT_EQ(float_min_index(v, 3), 1);
    EXPECT_EQ(float_max_index(v, 5), 3);
    EXPECT_EQ(float_min_index(v, 1), 0);
    EXPECT_EQ(float_max_index(v, 0), 0);
}

TEST(Util, MinMax) {
    const int iv[] = {4, -2, 9, 0};
    int lo = 0, hi = 0;
    EXPECT_EQ(minmax_int(iv, 4, &lo, &hi), 0);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 9);
    // A null array or a count of 0 is answered with -1 instead of a range.
    EXPECT_EQ(minmax_int(nullptr, 4, &lo, &hi), -1);
    EXPECT_EQ(minmax_int(iv, 0, &lo, &hi), -1);
    const double dv[] = {0.5, -1.5};
    double dlo, dhi;
    EXPECT_EQ(minmax_double(dv, 2, &dlo, &dhi), 0);
    EXPECT_EQ(dlo, -1.5);
    EXPECT_EQ(dhi, 0.5);
    EXPECT_EQ(int_index(iv, 9, 4), 2);
    EXPECT_EQ(int_index(iv, 7, 4), -1);
}

TEST(Util, RandRangeStaysInItsInterval) {
    // The fixed seed makes each run draw the same numbers.
    std::srand(7);
    std::set<double> seen;
    for (int i = 0; i < 2000; ++i) {
        double r = rand_range(-2.0, 3.0);
        ASSERT_GE(r, -2.0);
        ASSERT_LT(r, 3.0);
        seen.insert(r);
    }
    // A few equal draws among the 2000 are tolerated, but a coarse generator would repeat itself
    // more often.
    EXPECT_GT(seen.size(), 1990u);
}

TEST(Util, StructIdsCountUp) {
    int a = new_struct_id();
    // Only the step is compared, because the counter is shared by the process and may already have
    // moved on.
    EXPECT_EQ(new_struct_id(), a + 1);
    EXPECT_GE(a, 1);
}

TEST(Util, ByteDup) {
    // A length of 0 gives null and not an empty block.
    EXPECT_EQ(byte_dup("abc", 0), nullptr);
    // The length of 4 includes the terminating zero; the copy belongs to the caller, who frees it.
    char *p = static_cast<char *>(byte_dup("abc", 4));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "abc");
    std::free(p);
    // byte_copy adds no terminator, so the fourth byte must already be zero.
    char dst[4] = {0};
    EXPECT_EQ(byte_copy("xyz", dst, 3), 3);
    EXPECT_STREQ(dst, "xyz");
}

TEST(Util, ListDirectoryInProcess) {
    kvxtest::TempDir dir;
    dir.write("b.txt", "");
    dir.write("a.txt", "");
    dir.write("c.dat", "");
    dir.write("it's here.txt", "");
    std::vector<std::string> names;
    EXPECT_EQ(list_directory(dir.path().c_str(), "*.txt", names), 3);
    // The names come back sorted and with the directory in front, and an apostrophe in a name has
    // no special meaning.
    EXPECT_EQ(names, (std::vector<std::string>{dir.file("a.txt"), dir.file("b.txt"), dir.file("it's here.txt")}));
    // No match gives -1 and empties the vector, so names of an earlier call do not remain.
    EXPECT_EQ(list_directory(dir.path().c_str(), "*.none", names), -1);
    EXPECT_TRUE(names.empty());
    // Without a directory, the pattern carries the path itself.
    EXPECT_EQ(list_directory(nullptr, dir.file("c.*").c_str(), names), 1);
    EXPECT_EQ(abs_float(-2.5f), 2.5f);
    EXPECT_TRUE(file_exists(dir.file("c.dat").c_str()));
    EXPECT_TRUE(file_readable(dir.file("c.dat").c_str()));
    EXPECT_FALSE(file_exists(dir.file("d.dat").c_str()));
}

// A leading "~" is read as a shell reads it: the home folder joined to the
// rest at its '/', another user's home for "~user", and the name as it is
// when there is no such user.
TEST(Util, HomeFoldersOfTildeNames) {
    const char *old = std::getenv("HOME");
    // The value is copied because the setenv below may overwrite what getenv returned.
    std::string saved = old ? old : "";
    setenv("HOME", "/home/me", 1);
    const struct passwd *root = getpwuid(0);
    ASSERT_NE(root, nullptr);
    // getpwuid may reuse its storage on the next call, so the strings are copied out.
    const std::string root_home = root->pw_dir, root_name = root->pw_name;
    const struct {
        std::string in, out;
    } cases[] = {
        {"~", "/home/me"},
        {"~/", "/home/me/"},
        {"~/x.brek", "/home/me/x.brek"},
        {"~tilde.brek", "~tilde.brek"},
        {"~nosuchuser_kvx/x.brek", "~nosuchuser_kvx/x.brek"},
        {"~" + root_name, root_home},
        {"~" + root_name + "/x.brek", root_home + "/x.brek"},
        {"a/~/b", "a/~/b"},
        {"", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(expand_home(c.in.c_str()), c.out) << c.in;
    EXPECT_EQ(expand_home(nullptr), "");
    // Without HOME, the user's own folder.
    unsetenv("HOME");
    const struct passwd *me = getpwuid(getuid());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(expand_home("~/x"), std::string(me->pw_dir) + "/x");
    // HOME is set again only if it was set before; otherwise it stays unset, as it was found.
    if (old) setenv("HOME", saved.c_str(), 1);
}

}  // namespace
