// The lexer: tokens, their blanks and flags, warnings, look-ahead and joining.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/shell/debug.h"
#include "engine/shell/input.h"
#include "engine/lang/lex.h"
#include "engine_test_util.h"

namespace {

using kvxtest::CaptureFd;

// A copy of the LexToken fields that the token table compares. The field typed is left out, so a
// mismatch there shows only in NumbersKeepTheirTextAndWhatWasTyped.
struct Tok {
    int type;
    std::string text;
    // Blank characters skipped before the token, tabs counted as one: "  \t f" gives 4 for f.
    int blanks;
    int flags;
};

// EXPECT_EQ on whole vectors of tokens needs this, and a field left out here would go unchecked in
// every table row.
bool operator==(const Tok &a, const Tok &b) {
    return a.type == b.type && a.text == b.text && a.blanks == b.blanks && a.flags == b.flags;
}

// Lets a failed comparison print the tokens in readable form.
std::ostream &operator<<(std::ostream &os, const Tok &t) {
    return os << "{" << t.type << " \"" << t.text << "\" b" << t.blanks << " f" << t.flags << "}";
}

// Short names for the tables. A punctuation token has its own character as its type, such as '='.
constexpr int SYM = TOK_SYM, NUM = TOK_NUM, EOS = TOK_EOS;

// Input and debug flags are global and outlive a test, so the fixture resets them around each one.
class Lexer : public ::testing::Test {
protected:
    void SetUp() override { kvxtest::empty_input_stack(); }
    // Done here and not at the end of the debug test, so that the flag is cleared even if that
    // test stops early.
    void TearDown() override { DebugFlags.lex = 0; }

    // Every token of the text up to the end of input (not included).
    static std::vector<Tok> tokens(const std::string &text) {
        input_push_string(text.c_str());
        std::vector<Tok> out;
        for (;;) {
            const LexToken &t = lex_slot(0);
            // Both conditions are needed: ";" and a newline are TOK_EOS as well, but with text.
            // With the type alone, "plot mesh;plot pc" would end after mesh.
            if (t.type == TOK_EOS && t.text.empty()) {
                // The end token is dropped too, so that it is not still in slot 0 when the next
                // table row pushes its input.
                lex_consume(1);
                break;
            }
            out.push_back({t.type, t.text, t.blanks, t.flags});
            lex_consume(1);
        }
        return out;
    }
};

struct LexCase {
    const char *input;
    std::vector<Tok> expected;
    const char *messages;   // standard error
};

TEST_F(Lexer, TokenTable) {
    // Numbers are normalised: "1.5D3" becomes "1.5e3", and a missing exponent gets a 0, so "3e-x"
    // gives "3e-0" and then x. A second point starts a new number, as in "1.2.3". In strings, \0
    // ends the text but reading goes on to the closing quote, and an unknown escape such as \q
    // keeps its backslash. A comment takes its newline with it, and ";" takes the blanks and
    // newline after it, so neither yields an extra end of statement.
    const LexCase cases[] = {
        {"plot mesh;plot pc\n",
         {{SYM, "plot", 0, 0}, {SYM, "mesh", 1, 0}, {EOS, ";", 0, 0}, {SYM, "plot", 0, 0},
          {SYM, "pc", 1, 0}, {EOS, "\n", 0, 0}},
         ""},
        {"x=3\n", {{SYM, "x", 0, 0}, {'=', "=", 0, 0}, {NUM, "3", 0, 0}, {EOS, "\n", 0, 0}}, ""},
        {"  \t f", {{SYM, "f", 4, 0}}, ""},
        {"-5", {{'-', "-", 0, 0}, {NUM, "5", 0, 0}}, ""},
        {"1e", {{NUM, "1e0", 0, 0}}, "Korvex Error: malformed numeric constant: no digits in exponent\n"},
        {"3e-x", {{NUM, "3e-0", 0, 0}, {SYM, "x", 0, 0}},
         "Korvex Error: malformed numeric constant: no digits in exponent\n"},
        {"1.5D3 2E+5 7d2 .25 5.", {{NUM, "1.5e3", 0, 0}, {NUM, "2e+5", 1, 0}, {NUM, "7e2", 1, 0},
                                   {NUM, ".25", 1, 0}, {NUM, "5.", 1, 0}}, ""},
        {"1.2.3", {{NUM, "1.2", 0, 0}, {NUM, ".3", 0, 0}}, ""},
        {". x", {{'.', ".", 0, 0}, {SYM, "x", 1, 0}}, ""},
        {"\"a b\" c", {{SYM, "a b", 0, LEX_QUOTED}, {SYM, "c", 1, 0}}, ""},
        {"\"\\\"\\'\\\\\\b\\d\\e\\f\\v\\n\\r\\t\\q\"",
         {{SYM, "\"'\\\b\x7f\x1b\f\v\n\r\t\\q", 0, LEX_QUOTED}}, ""},
        {"\"ab\\0cd\" e", {{SYM, "ab", 0, LEX_QUOTED}, {SYM, "e", 1, 0}}, ""},
        {"\"two\nlines\"", {{SYM, "two\nlines", 0, LEX_QUOTED}},
         "Korvex Error: warning: line-feed character in string constant\n"},
        {"\"open", {{SYM, "open", 0, LEX_QUOTED}},
         "Korvex Error: warning: end-of-file inside string constant\n"},
        {"\"end\\", {{SYM, "end\\", 0, LEX_QUOTED}},
         "Korvex Error: warning: end-of-file inside string constant\n"},
        {"a # note\nb\n", {{SYM, "a", 0, 0}, {SYM, "b", 0, 0}, {EOS, "\n", 0, 0}}, ""},
        {"a;   \nb\n", {{SYM, "a", 0, 0}, {EOS, ";", 0, 0}, {SYM, "b", 0, 0}, {EOS, "\n", 0, 0}}, ""},
        {"a; b", {{SYM, "a", 0, 0}, {EOS, ";", 0, 0}, {SYM, "b", 0, 0}}, ""},
        {"a\fb", {{SYM, "a", 0, 0}, {EOS, "\f", 0, 0}, {SYM, "b", 0, 0}}, ""},
        {"a\"b ~/x_1", {{SYM, "a\"b", 0, 0}, {SYM, "~", 1, 0}, {'/', "/", 0, 0}, {SYM, "x_1", 0, 0}}, ""},
        {"f(x)", {{SYM, "f", 0, 0}, {'(', "(", 0, 0}, {SYM, "x", 0, 0}, {')', ")", 0, 0}}, ""},
        {"{}[]!@$%^&*+|<>,?:", {{'{', "{", 0, 0}, {'}', "}", 0, 0}, {'[', "[", 0, 0}, {']', "]", 0, 0},
                                {'!', "!", 0, 0}, {'@', "@", 0, 0}, {'$', "$", 0, 0}, {'%', "%", 0, 0},
                                {'^', "^", 0, 0}, {'&', "&", 0, 0}, {'*', "*", 0, 0}, {'+', "+", 0, 0},
                                {'|', "|", 0, 0}, {'<', "<", 0, 0}, {'>', ">", 0, 0}, {',', ",", 0, 0},
                                {'?', "?", 0, 0}, {':', ":", 0, 0}},
         ""},
    };
    for (const LexCase &c : cases) {
        CaptureFd err(2);
        // The tokens must be read before err.text(), because the warnings are written while
        // reading.
        EXPECT_EQ(tokens(c.input), c.expected) << "input: " << c.input;
        EXPECT_EQ(err.text(), c.messages) << "input: " << c.input;
    }
}

TEST_F(Lexer, LongTokensAreWhole) {
    std::string name(5000, 'n'), str(3000, 's'), num(2000, '7');
    EXPECT_EQ(tokens(name + " \"" + str + "\" " + num),
              (std::vector<Tok>{{SYM, name, 0, 0}, {SYM, str, 1, LEX_QUOTED}, {NUM, num, 1, 0}}));
}

TEST_F(Lexer, EndOfInputIsAnEmptyEndOfStatement) {
    EXPECT_EQ(lex_token(0), TOK_EOS);
    EXPECT_STREQ(lex_text(0), "");
}

TEST_F(Lexer, LookAheadAndConsume) {
    input_push_string("a b c d e f g h\n");
    // Asking for slot 4 first makes the lexer read five tokens ahead, which must leave "a" in slot
    // 0.
    EXPECT_EQ(lex_token(4), TOK_SYM);
    EXPECT_STREQ(lex_text(4), "e");
    EXPECT_STREQ(lex_text(0), "a");
    lex_consume(7);   // more than the window: read and dropped five at a time
    EXPECT_STREQ(lex_text(0), "h");
    lex_consume(1);
    EXPECT_EQ(lex_token(0), TOK_EOS);
}

TEST_F(Lexer, SkipStopsBeforeTheEndOfStatement) {
    input_push_string("a ( b ) c\nnext\n");
    // The match is dropped along with all before it, so c is next.
    EXPECT_EQ(lex_skip(')'), ')');
    EXPECT_STREQ(lex_text(0), "c");
    // With no further ")" in the statement, c is dropped and the newline stops the search.
    EXPECT_EQ(lex_skip(')'), TOK_EOS);
    EXPECT_EQ(lex_token(0), TOK_EOS);   // not dropped
    lex_consume(1);
    EXPECT_STREQ(lex_text(0), "next");
}

TEST_F(Lexer, JoinSymbol) {
    struct Case {
        const char *input;
        int result;
        const char *first;      // slot 0 afterwards
        const char *second;     // slot 1 afterwards
        const char *messages;   // standard error
    };
    const char *no_exponent = "Korvex Error: malformed numeric constant: no digits in exponent\n";
    // "run-2e-/data/3d" holds two numbers without exponent digits, and each gives its own message.
    const std::string two_no_exponents = std::string(no_exponent) + no_exponent;
    // A join starts at an unquoted symbol, "/" or "." and takes the tokens that follow without a
    // blank, up to a quoted string or the end of the statement. "a /b" still returns 1, with "a"
    // alone. A start at a quoted string, a number or "(" returns 0 and leaves the slots as they
    // were. In "data/3d/quad.brek" the number's text would be "3e0", but the path keeps "3d".
    const Case cases[] = {
        {"dir/sub-1/file.2 next\n", 1, "dir/sub-1/file.2", "next", ""},
        {"data/run-3/file.dat\n", 1, "data/run-3/file.dat", "\n", ""},
        {"/usr/lib x\n", 1, "/usr/lib", "x", ""},
        {"a$b.c\n", 1, "a$b.c", "\n", ""},
        {"a /b\n", 1, "a", "/", ""},
        {"a/ b\n", 1, "a/", "b", ""},
        {"a/\"q\"\n", 1, "a/", "q", ""},
        {"\"q\"/a\n", 0, "q", "/", ""},
        {"5/x\n", 0, "5", "/", ""},
        {"(x\n", 0, "(", "x", ""},
        // Numbers join as typed, whatever their text: exponent letters,
        // signs and missing exponents stay as they were written.
        {"data/3d/quad.brek\n", 1, "data/3d/quad.brek", "\n", no_exponent},
        {"run-1E5/quad.brek\n", 1, "run-1E5/quad.brek", "\n", ""},
        {"run-2e/x.brek\n", 1, "run-2e/x.brek", "\n", no_exponent},
        {"v1.5D3/x.brek\n", 1, "v1.5D3/x.brek", "\n", ""},
        {"build-109ebcd3/x.brek\n", 1, "build-109ebcd3/x.brek", "\n", no_exponent},
        {"/tmp/x/run-2e-/data/3d\n", 1, "/tmp/x/run-2e-/data/3d", "\n", two_no_exponents.c_str()},
        {"r-1e+07.0/a\n", 1, "r-1e+07.0/a", "\n", ""},
        {"./2d.brek\n", 1, "./2d.brek", "\n", no_exponent},
    };
    for (const Case &c : cases) {
        // Each case leaves tokens unread, such as "next", which would otherwise come before the
        // following input.
        kvxtest::empty_input_stack();
        input_push_string(c.input);
        CaptureFd err(2);
        EXPECT_EQ(lex_join_symbol(0), c.result) << c.input;
        EXPECT_STREQ(lex_text(0), c.first) << c.input;
        // Shows that the joined pieces are gone and the token after them has moved up to slot 1.
        EXPECT_STREQ(lex_text(1), c.second) << c.input;
        // A refused start keeps its own type, such as TOK_NUM for "5/x", so the type is checked
        // only after a join.
        if (c.result) {
            EXPECT_EQ(lex_token(0), TOK_SYM) << c.input;
        }
        EXPECT_EQ(err.text(), c.messages) << c.input;
    }
}

// A number alone keeps its text: the typed characters serve joins only.
TEST_F(Lexer, NumbersKeepTheirTextAndWhatWasTyped) {
    const struct {
        const char *input, *text, *typed;
    } cases[] = {
        {"3d/", "3e0", "3d"}, {"1E5 ", "1e5", "1E5"}, {"1.5D+3 ", "1.5e+3", "1.5D+3"},
        {"2e-x", "2e-0", "2e-"}, {".25 ", ".25", ".25"}, {"7 ", "7", "7"},
    };
    for (const auto &c : cases) {
        kvxtest::empty_input_stack();
        input_push_string(c.input);
        // Keeps the warnings for "3d/" and "2e-x" out of the test's output; their wording is
        // checked in the tables above.
        CaptureFd err(2);
        const LexToken &t = lex_slot(0);
        EXPECT_EQ(t.type, TOK_NUM) << c.input;
        EXPECT_EQ(t.text, c.text) << c.input;
        EXPECT_EQ(t.typed, c.typed) << c.input;
    }
}

TEST_F(Lexer, DebugPrintsEveryToken) {
    DebugFlags.lex = 1;
    std::string printed = kvxtest::captured(1, [] {
        input_push_string("x=3\n");
        // Slot 3 makes the lexer read four tokens, and each is printed as it is read, before any
        // is consumed.
        lex_token(3);
    });
    // The last token's text is itself a newline, hence the two at the end.
    EXPECT_EQ(printed, "Token: TOK_SYM x\nToken:         =\nToken: TOK_NUM 3\nToken: TOK_EOS \n\n");
}

TEST(LexerDeathTest, LookAheadBeyondTheWindowIsFatal) {
    // Slots count from 0, so LEX_SLOTS is the first index outside the window. The exit happens in
    // a child process, and the other tests still run.
    EXPECT_EXIT(lex_token(LEX_SLOTS), ::testing::ExitedWithCode(9), "Korvex Fatal Error: ");
}

}  // namespace
