// Help and apropos: the wrapping of help bodies, the case-blind search,
// the headings, and the documentation of every registered symbol.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "engine/commands/help.h"
#include "engine/lang/symtab.h"
#include "engine_test_util.h"
#include "lang_test_util.h"

namespace {

using kvxtest::run_statements;

// compare clamps the length to the end of s, so a string shorter than the prefix is simply
// unequal.
bool starts_with(const std::string &s, const std::string &prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

std::string wrapped(const char *text, int indent = HELP_INDENT, int width = HELP_WIDTH) {
    char *buf = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    print_wrapped(f, indent, width, text);
    // open_memstream only guarantees buf and size after a flush or close, so the stream is closed
    // before they are read. The buffer then belongs to the caller and is freed below.
    std::fclose(f);
    std::string s(buf, size);
    std::free(buf);
    return s;
}

// The first line is printed as it stands and only the body is wrapped. In the body, blank lines
// and leading blanks go, a tab becomes one blank and double blanks inside a line stay. The room is
// width minus indent: 78 - 3 = 75, so 80 letters without a blank split into 75 and 5.
TEST(PrintWrapped, Cases) {
    const std::string word80(80, 'w');
    const std::string line75 = std::string(70, 'a') + " bcde";  // exactly 75 characters
    // With indent 2 and width 10 the room is 8. "one two " fills it and is cut at its last blank,
    // "three fo" is cut back to "three", and "four" is left over. Text that exactly fills the room
    // is cut at its last blank as well, so 75 characters split where 74 stay whole.
    const struct {
        std::string text;
        int indent, width;
        std::string out;
    } cases[] = {
        {"", 3, 78, "No documentation.\n"},
        {"%s FILE", 3, 78, "%s FILE\n"},
        {"syn\n", 3, 78, "syn\n"},
        {"  syn  \tx\nbody", 3, 78, "  syn  \tx\n   body\n"},  // the first line as it stands
        {"syn\n\n   indented  body\n\n\n  \t more\n", 3, 78, "syn\n   indented  body\n   more\n"},
        {"syn\na\tb\tc", 3, 78, "syn\n   a b c\n"},
        {"syn\n" + word80, 3, 78, "syn\n   " + std::string(75, 'w') + "\n   wwwww\n"},
        {"syn\n" + word80 + " tail", 3, 78, "syn\n   " + std::string(75, 'w') + "\n   wwwww tail\n"},
        {"s\none two three four", 2, 10, "s\n  one two\n  three\n  four\n"},
        {"s\nonetwothreefour", 2, 10, "s\n  onetwoth\n  reefour\n"},
        // A piece that fills the line ends before its last blank, even when
        // the text ends right after it.
        {"syn\n" + line75, 3, 78, "syn\n   " + std::string(70, 'a') + "\n   bcde\n"},
        {"syn\n" + line75.substr(1), 3, 78, "syn\n   " + line75.substr(1) + "\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(wrapped(c.text.c_str(), c.indent, c.width), c.out) << c.text;
    // Null is treated like the empty text.
    EXPECT_EQ(wrapped(nullptr), "No documentation.\n");
    EXPECT_EQ(wrapped("s\nab", 10, 5), "s\n          a\n          b\n");  // no room: one character a line
}

TEST(ContainsNocase, Cases) {
    // An empty key matches every text but the empty one, which matches nothing. "aab" with "ab"
    // needs the search to start again one character on after a partial match.
    const struct {
        const char *text, *key;
        int result;
    } cases[] = {
        {"", "", 0},       {"abc", "", 1},    {"Hello World", "WORLD", 1}, {"Hello World", "o w", 1},
        {"abc", "abcd", 0}, {"aab", "ab", 1}, {"colour", "color", 0},      {"COLOR table", "color", 1},
        {"x%sy", "%S", 1},
    };
    for (const auto &c : cases) EXPECT_EQ(contains_nocase(c.text, c.key), c.result) << c.text << " / " << c.key;
    // Null on either side is no match, so an entry without a help text can be searched.
    EXPECT_EQ(contains_nocase(nullptr, "a"), 0);
    EXPECT_EQ(contains_nocase("a", nullptr), 0);
}

TEST(Help, OneWordHasItsHeadingAndHelp) {
    auto r = run_statements("help echo");
    // The underline is as long as the name with a blank on each side: 4 + 2 = 6 for echo. The kind
    // label is followed by the first help line, and the body is wrapped below it.
    EXPECT_EQ(r.out, " echo \n======\nCommand: echo [\"echo string\"]\n   Prints the string as one line.\n");
    // Topics and symbols are looked up alike, and an empty line separates the answers to several
    // words.
    r = run_statements("help curve-io setenv");
    EXPECT_EQ(r.out,
              " curve-io \n==========\nTopic: Curve I/O commands.\n"
              "   read reads the curves of a text file; write saves curves into one.\n"
              "\n setenv \n========\nCommand: setenv string \n"
              "   Sets an environment variable; the string has the form NAME=VALUE.\n");
    r = run_statements("help Add");
    EXPECT_TRUE(starts_with(r.out, " Add \n=====\nOperator: EXPR1 +")) << r.out;
    // Only the start of the answer is compared here; the later search finds the second kind
    // without depending on the text between them.
    r = run_statements("help sqrt");
    // sqrt is a curve command and a defvar function: both are shown.
    EXPECT_TRUE(starts_with(r.out, " sqrt \n======\nCommand: sqrt CURVES [...]\n")) << r.out;
    EXPECT_NE(r.out.find("\nFunction: sqrt("), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST(Help, DefvarShowsBothFormsAndSegmentItsNamedArguments) {
    // The second and third form are body lines of the help text, which is why they are indented
    // and the first is not.
    auto r = run_statements("help defvar");
    EXPECT_TRUE(starts_with(r.out, " defvar \n========\nCommand: defvar VARNAME=EXPRESSION\n"
                                   "   defvar VARNAME EXPRESSION\n   defvar [VARNAME]\n")) << r.out;
    r = run_statements("help segment");
    // This line is longer than the 78 columns and still comes out unbroken, since first lines are
    // not wrapped.
    EXPECT_TRUE(starts_with(r.out, " segment \n=========\nFunction: segment( EXPR, zone=ZONE, layer=LAYER [, "
                                   "block=BLOCK | group=GROUP] [, index={I J K}] )\n")) << r.out;
    EXPECT_NE(r.out.find("The zones of a 3-D mesh"), std::string::npos) << r.out;
}

TEST(Help, AWordThatNamesNothingFallsBackToApropos) {
    // zqxv is neither symbol nor topic and finds nothing in the help texts either; shell is no
    // name but occurs in the help of csh. The heading is printed before the lookup fails, so both
    // words get one.
    auto r = run_statements("help zqxv\nhelp shell");
    EXPECT_TRUE(starts_with(r.out, " zqxv \n======\nNo appropriate key words.\nChecking for `zqxv' in documentation strings...\n"
              "Nothing appropriate.\n shell \n")) << r.out;
    EXPECT_NE(r.out.find("Checking for `shell' in documentation strings...\n\nCommand: csh COMMAND \n"), std::string::npos)
        << r.out;
}

TEST(Help, OverviewAndTopicList) {
    auto r = run_statements("help");
    EXPECT_TRUE(starts_with(r.out, "This is Korvex, an interactive graphics post-processor.  Consult the Korvex\n"
              "User's Manual for full documentation.  In the meantime, here are some of the\n"
              "commands available...\n\n"
              "To see the documentation string for a Korvex command or function type\n"
              "   help FUNCTION\n\n"
              "For documentation on how to use the help command, type\n")) << r.out;
    // Topic names are set flush right in 20 columns: curve-commands has 14 letters and gets 6
    // blanks, curve-arithmetic has 16 and gets 4.
    EXPECT_NE(r.out.find("   help help\n\nFor help on one of the following topics type\n   help TOPIC\n\n"
                         "To display all documentation, type\n   help all\n\n"
                         "\nThese topics are available...\n"
                         "      curve-commands:  Commands which operate on 1-dimensional data.\n"
                         "    curve-arithmetic:  Curve arithmetic commands.\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("          curve-misc:  Miscellaneous curve commands.\n"), std::string::npos);
}

// Every registered symbol and topic gets its heading and its help, with
// every body line indented and within the width.
TEST(Help, AllDocumentsEverySymbolAndTopic) {
    // The table must be filled before the loops below read it; with NSyms at 0 they would check
    // nothing.
    sym_init();
    auto r = run_statements("help all");
    EXPECT_TRUE(starts_with(r.out, "Korvex command, function, operator, and topic documentation\n\n")) << r.out;
    // A set, because a name registered as several kinds shares one heading.
    std::set<std::string> names;
    for (int i = 0; i < NSyms; ++i) names.insert(SymTab[i].name);
    for (const std::string &n : names) {
        // Here the name has no blank after it, unlike the heading of "help echo", yet the
        // underline is still two longer than the name.
        std::string heading = " " + n + "\n" + std::string(n.size() + 2, '=') + "\n";
        EXPECT_NE(r.out.find(heading), std::string::npos) << n;
    }
    for (int i = 0; i < NSyms; ++i) {
        const SymTabEntry &e = SymTab[i];
        std::string first = help_text(&e);
        // Only the first help line is looked for, as the body is rewrapped and may be broken
        // elsewhere than in the source text.
        first = first.empty() ? "No documentation." : first.substr(0, first.find('\n'));
        EXPECT_NE(r.out.find(std::string(help_kind_label(e.disc)) + first + "\n"), std::string::npos) << e.name;
    }
    for (const HelpTopic &t : HelpTopics)
        EXPECT_NE(r.out.find(std::string("\n ") + t.name + "\n"), std::string::npos) << t.name;
    // Body lines: indented and within the width (first lines stand as written).
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        // Headings and first lines do not begin with three blanks and are passed over.
        if (line.compare(0, 3, "   ") != 0) continue;
        EXPECT_LE(line.size(), static_cast<size_t>(HELP_WIDTH)) << line;
        // A line of just three blanks is no problem here: index 3 is then the end of the string,
        // where a std::string yields a zero character.
        EXPECT_NE(line[3], ' ') << line;
    }
}

TEST(Help, AllGivesANameOfSeveralKindsOneHeading) {
    sym_init();
    // Putting the count back at the end drops both test symbols, because they are the last entries
    // of the table.
    int saved = NSyms;
    // Names after every registered one keep the table sorted.
    sym_add("zzzz_twice", nullptr, SYM_COMMAND).help("%s ONE\nAs a command.");
    sym_add("zzzz_twice", nullptr, SYM_FUNCTION).help("%s(TWO)\nAs a function.");
    auto r = run_statements("help all\nhelp zzzz_twice");
    NSyms = saved;
    // The second kind follows after an empty line without a heading of its own. The topics start
    // right after the last symbol, which places curve-commands behind it.
    EXPECT_NE(r.out.find("\n zzzz_twice\n============\nCommand: zzzz_twice ONE\n   As a command.\n"
                         "\nFunction: zzzz_twice(TWO)\n   As a function.\n\n curve-commands\n"),
              std::string::npos);
    EXPECT_NE(r.out.find(" zzzz_twice \n============\nCommand: zzzz_twice ONE\n   As a command.\n"
                         "\nFunction: zzzz_twice(TWO)\n   As a function.\n"),
              std::string::npos);
}

TEST(Apropos, SearchesNamesHelpAndTopicsIgnoringCase) {
    // pause matches on a word of its help text in capitals, progn only inside a longer word. The
    // missing echo shows that entries without a match are left out.
    auto r = run_statements("apropos RETURN");
    EXPECT_NE(r.out.find("\nCommand: pause\n   Waits until RETURN is pressed.\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nCommand: progn [EXPRESSIONS...]\n"), std::string::npos);  // "returns"
    EXPECT_EQ(r.out.find("Command: echo"), std::string::npos);
    // The word occurs only in the last line of the topic's body, and the whole topic is printed
    // for it.
    r = run_statements("apropos SPECTRUM");
    EXPECT_EQ(r.out, "\nTopic: Curve calculus and algebra commands.\n"
                     "   der and derivative differentiate curves, int and integrate integrate a\n"
                     "   curve over an x range, fft and ifft transform between a curve and its\n"
                     "   spectrum.\n");
    r = run_statements("apropos nothing_like_it");
    EXPECT_EQ(r.out, "Nothing appropriate.\n");
}

TEST(Apropos, ASymbolWithoutHelpGetsNoDocumentationForGood) {
    sym_init();
    SymTabEntry *compv = sym_find_entry("Compv", SYM_ANY);
    ASSERT_NE(compv, nullptr);
    // The search writes a placeholder into the entry itself, and the table outlives this test. The
    // old pointer is kept so that it can be put back.
    const char *before = compv->help;
    auto r = run_statements("apropos compv");
    EXPECT_EQ(r.out, "\nCommand: Compv\n   No documentation.\n");
    ASSERT_NE(compv->help, nullptr);
    // The stored text begins with %s, which is replaced by the symbol's name when printed; that is
    // why the output above shows Compv on its first line.
    EXPECT_STREQ(compv->help, "%s\nNo documentation.\n");
    compv->help = before;
}

TEST(Apropos, TheEmptyWordListsEverything) {
    sym_init();
    // The empty key matches any text that is not empty, and a name never is, so every symbol and
    // topic should come out exactly once.
    auto r = run_statements("apropos \"\"");
    int labels = 0;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line))
        for (const char *l : {"Command: ", "Function: ", "Operator: ", "Topic: "})
            if (line.compare(0, std::char_traits<char>::length(l), l) == 0) ++labels;
    // Labels are counted only at the start of a line. Body lines are indented, so a label quoted
    // inside a help text does not add to the count.
    EXPECT_EQ(labels, NSyms + HELP_TOPIC_COUNT);
}

}  // namespace
