// Command history, its '!' references, and the second name/value table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/shell/history.h"
#include "engine_test_util.h"

namespace {

using kvxtest::captured;

// Every test starts with an empty ring. The history belongs to the process, so without the clear
// the numbers and prefixes of an earlier test would still be found.
class History : public ::testing::Test {
protected:
    void SetUp() override {
        history_init('!');
        history_clear();
    }
    static void add_range(int first, int last) {
        // Each line is added with its newline, yet later lookups return "cmd 11" without one: the
        // newline is not kept.
        for (int i = first; i <= last; ++i) history_add(("cmd " + std::to_string(i) + "\n").c_str(), i);
    }
};

TEST_F(History, FirstInitChoosesTheCharacterLaterOnesDoNothing) {
    // The fixture's call was the first one in this process or an earlier
    // test's; either way the engine's character stays '!'.
    history_init('#');
    EXPECT_EQ(history_char(), '!');
}

TEST_F(History, ExpansionTable) {
    history_add("echo one\n", 1);
    history_add("plot mesh", 2);
    history_add("echo two", 3);
    struct Case {
        const char *line;
        int result;
        const char *expanded;
        const char *printed;
    };
    const Case cases[] = {
        {"!!\n", 1, "echo two\n", ""},
        {"!1\n", 1, "echo one\n", ""},
        {"!p\n", 1, "plot mesh\n", ""},
        {"!e\n", 1, "echo two\n", ""},
        {"!echo o;x\n", 1, "echo two o;x\n", ""},   // the prefix ends at the blank
        {"!ech;x\n", 1, "echo two;x\n", ""},
        {"!!!!\n", 2, "echo twoecho two\n", ""},
        {"winset !1 !3\n", 2, "winset echo one echo two\n", ""},
        {"!!-x\n", 1, "echo two-x\n", ""},
        {"a != b\n", 0, "a != b\n", ""},
        {"a!=b\n", 0, "a!=b\n", ""},
        {"!\n", 0, "!\n", ""},
        {"!\t!\r\n", 0, "!\t!\r\n", ""},
        {"echo \"!!\" '!1'\n", 0, "echo \"!!\" '!1'\n", ""},
        {"echo \"it's !!\"\n", 0, "echo \"it's !!\"\n", ""},
        {"\\!!\n", 0, "!!\n", ""},
        {"echo \"\\!\"\n", 0, "echo \"!\"\n", ""},
        {"!z\n", -1, "", "z: Event not found.\n"},
        {"!9\n", -1, "", "  9: Event not found.\n"},
        {"!0\n", -1, "", "Illegal event request\n"},
        {"!1 !x\n", -1, "", "x: Event not found.\n"},
    };
    for (const Case &c : cases) {
        // Filled beforehand to show that a failed call empties the string: "!1 !x" must not leave
        // the half already expanded.
        std::string expanded = "junk";
        int r = 0;
        std::string printed = captured(1, [&] { r = history_expand(c.line, expanded); });
        EXPECT_EQ(r, c.result) << c.line;
        EXPECT_EQ(expanded, c.expanded) << c.line;
        EXPECT_EQ(printed, c.printed) << c.line;
    }
}

// With nothing stored, "!!" and a number fail without a message, while a prefix still reports that
// it was not found.
TEST_F(History, EmptyHistoryResolvesNothingSilentlyByNumber) {
    std::string s;
    int r1 = 0, r2 = 0, r3 = 0;
    EXPECT_EQ(captured(1, [&] {
                  r1 = history_expand("!!\n", s);
                  r2 = history_expand("!3\n", s);
              }),
              "");
    EXPECT_EQ(captured(1, [&] { r3 = history_expand("!p\n", s); }), "p: Event not found.\n");
    EXPECT_EQ(r1, -1);
    EXPECT_EQ(r2, -1);
    EXPECT_EQ(r3, -1);
}

TEST_F(History, ListShowsTheLastEntriesOldestFirst) {
    // 0 asks for the default of 20 lines, 41 to 60. 100 is cut to the 50 the ring holds, 11 to 60,
    // and a negative count lists nothing.
    add_range(1, 60);
    std::string expected20, expected50;
    for (int i = 41; i <= 60; ++i) expected20 += "\t  " + std::to_string(i) + "  cmd " + std::to_string(i) + "\n";
    for (int i = 11; i <= 60; ++i) expected50 += "\t  " + std::to_string(i) + "  cmd " + std::to_string(i) + "\n";
    EXPECT_EQ(captured(1, [] { history_list(0); }), expected20);
    EXPECT_EQ(captured(1, [] { history_list(100); }), expected50);
    EXPECT_EQ(captured(1, [] { history_list(-1); }), "");
}

TEST_F(History, ListIsCutToTheLinesAdded) {
    add_range(1, 3);
    EXPECT_EQ(captured(1, [] { history_list(10); }), "\t   1  cmd 1\n\t   2  cmd 2\n\t   3  cmd 3\n");
}

TEST_F(History, RingForgetsTheOldest) {
    add_range(1, 60);
    std::string s;
    int r = 0;
    EXPECT_EQ(captured(1, [&] { r = history_by_number(s, 5); }), "  5: Event not found.\n");
    EXPECT_EQ(r, -1);
    EXPECT_EQ(history_by_number(s, 11), 0);
    EXPECT_EQ(s, "cmd 11");
    EXPECT_EQ(history_by_prefix(s, "cmd 1"), 0);
    EXPECT_EQ(s, "cmd 19");
    EXPECT_EQ(history_last(s), 0);
    EXPECT_EQ(s, "cmd 60");
}

TEST(HistoryInitDeathTest, FirstCallTakesAPrintableCharacterOrBang) {
    // A fresh process, so that this is the first call.
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // A control character is not accepted, but the call still counts as the first: it settles on
    // '!', and the '%' after it comes too late. The exit code carries the answer out of the child
    // process.
    EXPECT_EXIT(
        {
            history_init('\x01');
            history_init('%');
            std::exit(history_char() == '!' ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            history_init('%');
            std::exit(history_char() == '%' ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(History, ExpansionPastTheInputLimitIsRefused) {
    // Each "!!;!!" doubles the line: past 1 MiB the line is refused as a
    // bad reference instead of growing until memory runs out.
    const size_t limit = 1u << 20;
    std::string half(limit / 2, 'x');
    history_add(half.c_str(), 1);
    std::string out;
    // Two halves and the semicolon make 1048577 characters, one more than the limit. The string
    // comes back empty, not cut off.
    EXPECT_EQ(history_expand("!!;!!", out), -1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(history_expand("!!;", out), 1);
    EXPECT_EQ(out, half + ";");
    history_add(std::string(limit, 'y').c_str(), 2);
    EXPECT_EQ(history_expand("!!", out), 1);   // exactly the limit fits
    EXPECT_EQ(out.size(), limit);
    // Ordinary characters count as well: the blank after a full-size expansion is one too many.
    EXPECT_EQ(history_expand("!! ", out), -1);
}

TEST_F(History, AddRefusesNoLine) { EXPECT_EQ(history_add(nullptr, 1), -1); }

TEST(SecondTable, SetGetReplaceRemoveAndFull) {
    alias2_init();
    EXPECT_EQ(alias2_find("a"), -1);
    EXPECT_EQ(alias2_set("a", "1"), 0);
    EXPECT_EQ(alias2_set("b", "2"), 0);
    // Setting a known name replaces its value in place, so a is still listed before b below.
    EXPECT_EQ(alias2_set("a", "3"), 0);
    std::string v;
    EXPECT_EQ(alias2_get("a", v), 0);
    EXPECT_EQ(v, "3");
    EXPECT_TRUE(alias2_exists("b"));
    // With a name only the value is printed; null lists the whole table, name and value separated
    // by a tab.
    EXPECT_EQ(captured(1, [] {
                  alias2_print("a");
                  alias2_print(nullptr);
              }),
              "3\na\t3\nb\t2\n");
    EXPECT_EQ(alias2_remove("a"), 0);
    EXPECT_FALSE(alias2_exists("a"));
    EXPECT_EQ(alias2_get("a", v), -1);
    // b still takes one slot, so SIZE - 1 new names fill the table exactly, including the slot
    // freed by a. The next name is refused.
    for (int i = 0; i < ALIAS2_SIZE - 1; ++i) EXPECT_EQ(alias2_set(("n" + std::to_string(i)).c_str(), "v"), 0);
    int r = 0;
    EXPECT_EQ(captured(1, [&] { r = alias2_set("one-too-many", "v"); }), "Insufficient space for new alias.\n");
    EXPECT_EQ(r, -1);
}

}  // namespace
