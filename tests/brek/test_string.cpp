// String utilities and the column layout of name lists.

#include "fake_driver.h"
#include "hxf/hxf.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Tests the string helpers at their edges (null, empty, negative length, text longer or shorter
// than asked) and the printing of name lists in columns. Most helpers return memory that the test
// frees, with free or, for tagged copies, with XC_free. The column tests send the output through
// printed(), which turns what a function writes to a FILE into a string, and compare it with
// golden files or literal text. Failures are checked by their return value and by what reaches
// stderr.
class StringTest : public BrekTest {};


// What fn prints on a memory stream.
template <class F>
std::string printed(F fn)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *out = open_memstream(&buf, &len);
    fn(out);
    // The buffer and its length are only settled once the stream is flushed or closed, so closing
    // comes before reading them. The buffer then belongs to the caller and is freed below.
    fclose(out);
    std::string s(buf, len);
    free(buf);
    return s;
}

const char *const names9[] = {"pressure", "density", "velocity",    "u",  "v",
                              "w",        "energy",  "temperature", "zc"};

}  // namespace

TEST_F(StringTest, SaveStringAndLength)
{
    // An empty string gets an allocated copy of its own, while null gives null, so the two stay
    // distinguishable.
    char *empty = save_string("");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    free(empty);
    EXPECT_EQ(save_string(nullptr), nullptr);
    EXPECT_EQ(string_length(nullptr), 0);
    EXPECT_EQ(string_length("abc"), 3);
}

TEST_F(StringTest, PrefixCopies)
{
    // Both functions must keep the same contract, including null for a length of 0 or less.
    for (auto copy : {db_strndup, copy_prefix}) {
        char *s = copy("abc", 5);
        ASSERT_NE(s, nullptr);
        // Compares six bytes, not a C string: a length of 5 gives 5 bytes plus the terminator, and
        // those behind "abc" must be zero.
        EXPECT_EQ(std::string(s, 6), std::string("abc\0\0\0", 6));
        free(s);
        s = copy("abc", 2);
        EXPECT_STREQ(s, "ab");
        free(s);
        EXPECT_EQ(copy("abc", 0), nullptr);
        EXPECT_EQ(copy("abc", -1), nullptr);
        EXPECT_EQ(copy(nullptr, 3), nullptr);
    }
}

TEST_F(StringTest, TaggedPrefixCopies)
{
    char *s = copy_prefix_tagged("abc", 2);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "ab");
    // The length counts the terminator: two characters and one zero byte.
    EXPECT_EQ(XC_length(s), 3);
    XC_free(s);
    s = copy_prefix_tagged("abc", 5);
    EXPECT_EQ(std::string(s, 6), std::string("abc\0\0\0", 6));
    XC_free(s);
    // Unlike copy_prefix, the tagged copy gives an empty string for length 0; only a negative
    // length gives null.
    s = copy_prefix_tagged("abc", 0);
    EXPECT_STREQ(s, "");
    XC_free(s);
    EXPECT_EQ(copy_prefix_tagged("abc", -1), nullptr);
}

TEST_F(StringTest, TextLines)
{
    FILE *in = tmpfile();
    // The literal is split because "\x1fcd" would be read as one long hex escape. The byte 0x1f
    // must end a line just as the newline does.
    fputs("ab\x1f" "cd\nabcd", in);
    rewind(in);
    char buf[16];
    EXPECT_STREQ(get_text_line(buf, sizeof buf, in), "ab");
    EXPECT_STREQ(get_text_line(buf, sizeof buf, in), "cd");
    // A buffer of 3 holds two characters and the terminator, so "abcd" comes in two pieces. It has
    // no newline, and the end of the file finishes it.
    EXPECT_STREQ(get_text_line(buf, 3, in), "ab");
    EXPECT_STREQ(get_text_line(buf, 3, in), "cd");
    EXPECT_EQ(get_text_line(buf, sizeof buf, in), nullptr);
    fclose(in);
}

TEST_F(StringTest, Suffixes)
{
    EXPECT_EQ(ends_with_suffix("mesh.brek", ".brek"), 1);
    EXPECT_EQ(ends_with_suffix("mesh.brek", ""), 1);
    EXPECT_EQ(ends_with_suffix("mesh.brek", ".hxf"), 0);
    // A text shorter than the suffix must not match, even though it equals the suffix's end.
    EXPECT_EQ(ends_with_suffix("ek", "brek"), 0);
}

TEST_F(StringTest, PaddingAndLeadingWords)
{
    struct PadCase {
        const char *text;
        int width;
        const char *result;
    };
    // Covers padding, cutting, an empty text and an exact fit.
    for (PadCase c : {PadCase{"ab", 4, "ab  "}, PadCase{"abcdef", 3, "abc"},
                      PadCase{"", 2, "  "}, PadCase{"ab", 2, "ab"}}) {
        char *s = pad_to_width(c.text, c.width);
        EXPECT_STREQ(s, c.result);
        free(s);
    }
    EXPECT_EQ(pad_to_width("ab", 0), nullptr);
    char *wide = pad_to_width("x", 300);
    EXPECT_EQ(std::string(wide), "x" + std::string(299, ' '));
    free(wide);

    struct WordCase {
        const char *text;
        const char *word;
    };
    // Leading blanks are not skipped, so " lead" has an empty first word. A tab ends a word as a
    // blank does.
    for (WordCase c : {WordCase{"open file.brek", "open"}, WordCase{"", ""},
                       WordCase{" lead", ""}, WordCase{"ab\tc", "ab"}}) {
        char *w = leading_word(c.text);
        EXPECT_STREQ(w, c.word);
        free(w);
    }
    EXPECT_EQ(leading_word(nullptr), nullptr);
    std::string long_word(300, 'w');
    char *w = leading_word(long_word.c_str());
    // A word is cut after 256 characters.
    EXPECT_EQ(std::string(w), std::string(256, 'w'));
    free(w);
}

TEST_F(StringTest, SortStrings)
{
    char a[] = "b", b[] = "B", c[] = "ab", d[] = "a", e[] = "\xe9t", f[] = "zz";
    char *strs[] = {a, b, c, d, e, f};
    sort_strings(strs, 6);
    std::vector<std::string> got(strs, strs + 6);
    // The order is by unsigned byte value: 'B' (0x42) comes before 'a' (0x61), and 0xe9 comes
    // after 'z'.
    EXPECT_EQ(got, (std::vector<std::string>{"B", "a", "ab", "b", "zz", "\xe9t"}));
    sort_strings(strs, 0);
}

TEST_F(StringTest, ColumnsMatchGoldens)
{
    // The value 99 fills the columns downwards and 0 goes across. The other numbers are the left
    // margin, the gap and the line width.
    auto down = [](FILE *out) { EXPECT_EQ(_DBstrprint(out, names9, 9, 99, 10, 5, 80), 0); };
    EXPECT_EQ(printed(down), golden("strprint_down.txt"));
    auto across = [](FILE *out) { print_columns(out, names9, 9, 0, 10, 5, 80); };
    EXPECT_EQ(printed(across), golden("strprint_across.txt"));
    EXPECT_STREQ(names9[0], "pressure");  // the caller's array is not reordered
}

TEST_F(StringTest, ColumnsAndRows)
{
    const char *five[] = {"abcd", "b", "c", "d", "e"};
    std::string out = printed([&](FILE *f) { print_columns(f, five, 5, 99, 2, 1, 20); });
    // The widest name has 4 characters, so with the gap a column takes 5. Three columns and the
    // margin need 17 of 20 places, a fourth would need 22. Five names in three columns make two
    // rows, filled downwards.
    EXPECT_EQ(out, "  abcd c    e    \n  b    d    \n");
    // A margin and a gap of 0 still print one blank each.
    out = printed([&](FILE *f) { print_columns(f, five, 2, 0, 0, 0, 20); });
    EXPECT_EQ(out, " abcd b    \n");
}

TEST_F(StringTest, ColumnFailures)
{
    // The name has 72 characters, and with the margin of 10 it needs 82 of 80 places.
    const char *wide[] = {"a-name-wider-than-the-line-a-name-wider-than-the-line-a-name-wider-than-"};
    CaptureStderr();
    std::string out = printed([&](FILE *f) {
        EXPECT_EQ(_DBstrprint(f, names9, 0, 99, 10, 5, 80), -1);
        EXPECT_EQ(_DBstrprint(f, names9, 9, 99, -1, 5, 80), -1);
        EXPECT_EQ(_DBstrprint(f, names9, 9, 99, 81, 5, 80), -1);
        EXPECT_EQ(_DBstrprint(f, wide, 1, 99, 10, 5, 80), -1);
        print_columns(f, names9, 0, 99, 10, 5, 80);
        print_columns(f, names9, 9, 99, 90, 5, 80);
        const char *empties[] = {"", ""};
        print_columns(f, empties, 2, 99, 10, 0, 80);
    });
    EXPECT_EQ(out, "");
    // Only the bad count and the two bad margins given to _DBstrprint are reported. The name that
    // is too wide fails silently, and print_columns prints and reports nothing in its three calls.
    EXPECT_EQ(GetCapturedStderr(), "_DBstrprint: Invalid argument: nstrs\n"
                                   "_DBstrprint: Invalid argument: left margin\n"
                                   "_DBstrprint: Invalid argument: left margin\n");
}
