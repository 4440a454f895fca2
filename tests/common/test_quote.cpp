// The quoting of names and paths for command lines.
#include <gtest/gtest.h>

#include <string>

#include "common/quote.h"

namespace {

struct Case {
    std::string name;
    int result;
    std::string quoted;
};

TEST(QuoteName, Table) {
    // The NUL row gives its length, 5, since a plain literal would end at the NUL and test only
    // "nul".
    const Case cases[] = {
        {"p", 0, "\"p\""},
        {"", 0, "\"\""},
        {"/data/run 1/x.brk", 0, "\"/data/run 1/x.brk\""},
        {"a\"b", 0, "\"a\\\"b\""},
        {"a\\b", 0, "\"a\\\\b\""},
        {"x\";quit;\"", 0, "\"x\\\";quit;\\\"\""},
        {"trailing\\", 0, "\"trailing\\\\\""},
        {"semi;colon", 0, "\"semi;colon\""},
        {"line\nbreak", -1, "kept"},
        {"cr\rhere", -1, "kept"},
        {std::string("nul\0x", 5), -1, "kept"},
    };
    for (const Case &c : cases) {
        // Refused names start from "kept", so the comparison below also shows that a failure
        // leaves the output untouched.
        std::string out = c.result ? "kept" : "";
        EXPECT_EQ(kvx_quote_name(c.name, out), c.result) << c.name;
        EXPECT_EQ(out, c.quoted) << c.name;
        // The check alone must agree with the quoting, true just where that gives 0.
        EXPECT_EQ(kvx_name_quotable(c.name), c.result == 0) << c.name;
    }
}

TEST(QuoteName, Appends) {
    // Text already in the output stays in front, so a command can be built up in one string.
    std::string out = "open ";
    ASSERT_EQ(kvx_quote_name("f.brk", out), 0);
    EXPECT_EQ(out, "open \"f.brk\"");
}

}  // namespace
