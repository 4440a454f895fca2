// The option parser: found, absent, kept, and every refusal with its
// message and its result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/shell/getarg.h"

namespace {

// Owns a command line in the form main receives it. The parser shortens argv and argc in place
// while words keeps the full list. argv points into words' own strings, so a copied Args would
// still point at the strings of its source.
struct Args {
    std::vector<std::string> words;
    std::vector<char *> argv;
    int argc;
    explicit Args(std::vector<std::string> w) : words(std::move(w)) {
        // The pointers are taken only after the move into words, because moving a short string can
        // change where its characters live.
        for (std::string &s : words) argv.push_back(&s[0]);
        argv.push_back(nullptr);
        argc = static_cast<int>(words.size());
    }
    // Reads through argc and argv, not words, so it shows what the parser left behind.
    std::vector<std::string> left() const {
        std::vector<std::string> out;
        for (int i = 0; i < argc; ++i) out.push_back(argv[static_cast<std::size_t>(i)]);
        return out;
    }
};

TEST(Getarg, IntegerRemovedWithItsValueSecondOccurrenceStays) {
    Args a({"korvex", "-np", "4", "x", "-np", "7"});
    int n = 0;
    EXPECT_EQ(getarg_remove(&n, &a.argc, a.argv.data(), "np:i"), 1);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(a.left(), (std::vector<std::string>{"korvex", "x", "-np", "7"}));
    // Six words less the option and its value leave four, so the closing null must have moved down
    // from index 6 to index 4.
    EXPECT_EQ(a.argv[4], nullptr);
}

TEST(Getarg, FlagAndKeptString) {
    Args a({"korvex", "-display", ":3 extra", "-version"});
    char *display = nullptr;
    EXPECT_EQ(getarg_keep(&display, &a.argc, a.argv.data(), "display:s"), 1);
    EXPECT_STREQ(display, ":3 extra") << "the whole value, blanks and all";
    // The kept string is handed over to the caller, who releases it with free.
    std::free(display);
    EXPECT_EQ(a.argc, 4);
    // A spec without ":" and a type takes no value, so no place for a result is needed.
    EXPECT_EQ(getarg_remove(nullptr, &a.argc, a.argv.data(), "version"), 1);
    EXPECT_EQ(a.left(), (std::vector<std::string>{"korvex", "-display", ":3 extra"}));
}

TEST(Getarg, TypesConvert) {
    // "-1e3" is taken as the value of -d although it starts with a dash, and "c" stores just the
    // first character of "xyz".
    Args a({"korvex", "-f", "2.5", "-d", "-1e3", "-c", "xyz"});
    float f = 0;
    double d = 0;
    char c = 0;
    EXPECT_EQ(getarg_remove(&f, &a.argc, a.argv.data(), "f:f"), 1);
    EXPECT_EQ(getarg_remove(&d, &a.argc, a.argv.data(), "d:d"), 1);
    EXPECT_EQ(getarg_remove(&c, &a.argc, a.argv.data(), "c:c"), 1);
    EXPECT_FLOAT_EQ(f, 2.5f);
    EXPECT_DOUBLE_EQ(d, -1000.0);
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(a.argc, 1);
}

TEST(Getarg, AbsentLeavesResult) {
    // Neither word matches "np": "-npx" merely begins like the option, and the last word has no
    // dash.
    Args a({"korvex", "-npx", "3", "np"});
    int n = 42;
    EXPECT_EQ(getarg_remove(&n, &a.argc, a.argv.data(), "np:i"), 0);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(a.argc, 4);
}

TEST(Getarg, Refusals) {
    // Results: -1 for a bad spec, -2 for an option with no word after it, -3 for a value that does
    // not convert, an empty one included.
    struct Case {
        std::vector<std::string> words;
        const char *spec;
        int result;
        const char *message;
    } cases[] = {
        {{"korvex", "-np"}, nullptr, -1, "getarg: optstring is NULL or invalid.\n"},
        {{"korvex", "-np"}, "", -1, "getarg: optstring is NULL or invalid.\n"},
        {{"korvex", "-np", "3"}, "np:q", -1, "getarg: Unknown option type 'q'.\n"},
        {{"korvex", "-np"}, "np:i", -2, "Parameter not found for -np.\n"},
        {{"korvex", "-np", "four"}, "np:i", -3, "Integer expected for -np.\n"},
        {{"korvex", "-z", "x"}, "z:f", -3, "Float expected for -z.\n"},
        {{"korvex", "-z", "x"}, "z:d", -3, "Double expected for -z.\n"},
        {{"korvex", "-z", ""}, "z:c", -3, "Character expected for -z.\n"},
        {{"korvex", "-z", ""}, "z:s", -3, "String expected for -z.\n"},
    };
    for (const Case &c : cases) {
        Args a(c.words);
        int before = a.argc;
        double result = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(getarg_remove(&result, &a.argc, a.argv.data(), c.spec), c.result) << c.message;
        // Collecting the text also ends the capture, so the next case can start its own.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(a.argc, before) << "nothing is removed on error";
    }
}

}  // namespace
