// The file selection model: name orders, globs, paths, listings and the
// selection list that becomes the open-files table.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/shell/file_select.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_list.h"
#include "tests/gui/gui_test_util.h"

namespace {

using Strings = std::vector<std::string>;

// Numeric names order unless a test says otherwise.
class FileSelect : public ::testing::Test {
protected:
    // The preference is a global, so it is set for each test and put back to 0 afterwards.
    void SetUp() override { pref_numeric_sort = 1; }
    void TearDown() override { pref_numeric_sort = 0; }
};

TEST_F(FileSelect, NaturalAndAlphabeticOrder) {
    Strings names = {"state10", "state2", "state1", "b", "a10b", "a9b", "state02"};
    pref_numeric_sort = 1;
    sort_names(names);
    // Digit runs compare as numbers, so 9 comes before 10. Where the numbers are equal, as in
    // state2 and state02, the form without the leading zero is expected first.
    EXPECT_EQ(names, (Strings{"a9b", "a10b", "b", "state1", "state2", "state02", "state10"}));
    pref_numeric_sort = 0;
    sort_names(names);
    // Now plain character order: "a10b" precedes "a9b" because '1' is less than '9'.
    EXPECT_EQ(names, (Strings{"a10b", "a9b", "b", "state02", "state1", "state10", "state2"}));
    pref_numeric_sort = 1;
}

// A strict weak order: irreflexive, antisymmetric and transitive over a
// set with prefixes, equal numbers and digit runs too long for any integer.
TEST_F(FileSelect, NaturalCompareIsAStrictWeakOrder) {
    const Strings names = {"", "a", "a1", "a01", "a2", "a10", "ab", "a99999999999999999999999", "a1b", "1", "z"};
    for (const std::string &a : names) {
        EXPECT_EQ(natural_compare(a, a), 0) << a;
        for (const std::string &b : names) {
            // Stricter than a sign check: swapping the arguments must give exactly the negated
            // value.
            EXPECT_EQ(natural_compare(a, b), -natural_compare(b, a)) << a << " " << b;
            for (const std::string &c : names)
                if (natural_compare(a, b) < 0 && natural_compare(b, c) < 0) {
                    EXPECT_LT(natural_compare(a, c), 0) << a << " " << b << " " << c;
                }
        }
    }
    // The digit run exceeds what 64 bits can hold; a comparison that converted it could overflow
    // and put it before 2.
    EXPECT_LT(natural_compare("a2", "a99999999999999999999999"), 0);
    EXPECT_LT(natural_compare("a", "a1"), 0) << "a name that runs out first is less";
}

TEST_F(FileSelect, Globs) {
    // A ? takes exactly one character and a * may take none. Brackets are not special, so "[ab]"
    // does not match "a".
    const struct {
        const char *pattern, *name;
        int match;
    } cases[] = {{"*", "x", 1},          {"*", "", 1},           {"state0?", "state01", 1}, {"state0?", "state1", 0},
                 {"state0?", "state012", 0}, {"*.brk", "a.brk", 1}, {"*.brk", "a.brk.old", 0}, {"a*b*c", "axxbyyc", 1},
                 {"a*b*c", "axxbyy", 0}, {"??", "ab", 1},        {"[ab]", "a", 0}};
    for (const auto &c : cases) EXPECT_EQ(glob_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    // A matcher that tried every split for every star would take exponential time here; the forty
    // stars must behave like one.
    EXPECT_TRUE(glob_match(std::string(40, '*') + "b", std::string(2000, 'a') + "b"));
}

TEST_F(FileSelect, PathsHomeAndUp) {
    std::string dir = make_temp_dir();
    mkdir((dir + "/sub").c_str(), 0755);
    // Doubled slash, parent step and trailing slash in one path; all must vanish from the result.
    std::string p = dir + "//sub/../sub/";
    EXPECT_TRUE(resolve_directory(p));
    EXPECT_EQ(p, dir + "/sub");
    std::string q = "/..";
    EXPECT_TRUE(resolve_directory(q));
    EXPECT_EQ(q, "/");
    std::string none = dir + "/missing";
    EXPECT_FALSE(resolve_directory(none));
    // The argument is both input and output, and a failure must leave it as it was.
    EXPECT_EQ(none, dir + "/missing");
    struct passwd *pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(expand_home("~/x"), std::string(pw->pw_dir) + "/x");
    // An unknown user leaves the tilde in place instead of giving an empty or partial path.
    EXPECT_EQ(expand_home("~no-such-user-kvx/x"), "~no-such-user-kvx/x");
    write_file(dir + "/sub/f.brk", "");
    std::string d, n;
    EXPECT_TRUE(split_input_file(dir + "/sub/../sub/f.brk", d, n));
    EXPECT_EQ(d, dir + "/sub");
    EXPECT_EQ(n, "f.brk");
    EXPECT_FALSE(split_input_file(dir + "/sub", d, n)) << "a directory is no input file";
    remove_tree(dir);
}

TEST_F(FileSelect, ListingWithFilters) {
    std::string dir = make_temp_dir();
    for (const char *f : {"state00", "state01", "state12", "state1", "x.brk", ".hidden"}) write_file(dir + "/" + f, "");
    mkdir((dir + "/run2").c_str(), 0755);
    mkdir((dir + "/run10").c_str(), 0755);
    // Patterns are separated by blanks or tabs, and a name stays if one of them matches. state12
    // and state1 match neither.
    DirectoryListing l = list_directory(dir, " state0?\t*.brk ");
    EXPECT_EQ(l.files, (Strings{"state00", "state01", "x.brk"}));
    // The filter applies to files alone: run2 and run10 match no pattern and are still listed, in
    // numeric order.
    EXPECT_EQ(l.dirs, (Strings{"run2", "run10"}));
    l = list_directory(dir, "");
    // An empty filter lets every name through except the hidden one.
    EXPECT_EQ(l.files, (Strings{"state00", "state01", "state1", "state12", "x.brk"}));
    remove_tree(dir);
}

TEST_F(FileSelect, SelectionKeepsFamiliesTogether) {
    reset_link_state();
    reset_window_table();
    clear_open_files();
    selection_list().clear();
    fileAddSelected("/b", {"run2", "run1"});
    fileAddSelected("/a", {"run1", "run2", "run10"});
    fileAddSelected("/a", {"run1"});  // a duplicate goes
    Strings got;
    for (const SelectedFile &f : selection_list()) got.push_back(f.dir + "/" + f.name);
    // Directories are grouped and ordered whatever the order of adding, and names within each
    // follow the numeric order.
    EXPECT_EQ(got, (Strings{"/a/run1", "/a/run2", "/a/run10", "/b/run1", "/b/run2"}));
    // Positions count from 1: 5 removes /b/run2, while 0 and 99 lie outside the list and are
    // ignored.
    fileRemoveSelected({5, 0, 99});
    fileApply();
    ASSERT_EQ(open_files.size(), 4u);
    // The last member links back to the first, closing the ring 0, 1, 2.
    EXPECT_EQ(open_files[2].family_next, 0) << "run1, run2, run10 of /a are one family";
    EXPECT_EQ(open_files[2].family_pos, 2);
    // A file without relatives links to itself, here /b/run1 at index 3.
    EXPECT_EQ(open_files[3].family_next, 3);
    // The selection and the open-files table are global and the fixture resets only the
    // preference, so the test empties them itself.
    selection_list().clear();
    clear_open_files();
}

}  // namespace
