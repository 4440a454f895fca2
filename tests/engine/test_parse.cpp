// The parser and the statement runner: trees of the grammar, parse errors
// and recovery, the parse traces, results and deferred redraws.
#include <gtest/gtest.h>

#include <string>

#include "engine/shell/debug.h"
#include "engine/shell/input.h"
#include "engine/lang/parse.h"
#include "brek/brek.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/view.h"
#include "ruv/ruv.h"
#include "engine_test_util.h"
#include "lang_test_util.h"

namespace {

using kvxtest::parse_tree;
using kvxtest::run_statements;

// A printed cons is "(car.cdr)" and NULL ends a list. A call is a cons whose car is the FUNC cell
// and whose cdr is the argument list, so "echo x" prints as ([FUNC echo].([SYM x].NULL)).
struct TreeCase {
    const char *statement;
    // Compared as exact text. "invoked as" shows the spelling typed, so {1 2} and 1:2 both give
    // List but print differently.
    const char *tree;
};

// echo reads its argument with no flags, source as a path word, and the
// arguments of the defvar functions (abs) are expressions.
const TreeCase TREES[] = {
    {"", "NULL"},
    {"echo", "([FUNC echo].NULL)"},
    {"echo x", "([FUNC echo].([SYM x].NULL))"},
    {"echo \"two words\"", "([FUNC echo].([SYM two words].NULL))"},
    {"echo 1:5", "([FUNC echo].(([FUNC List].([NUM 1].([NUM 5].NULL))).NULL))"},
    {"echo 1:10:2", "([FUNC echo].(([FUNC List].([NUM 1].([NUM 10].([NUM 2].NULL)))).NULL))"},
    {"echo {1 2 3}", "([FUNC echo].(([FUNC List invoked as {].([NUM 1].([NUM 2].([NUM 3].NULL)))).NULL))"},
    {"echo {}", "([FUNC echo].(([FUNC List invoked as {].NULL).NULL))"},
    {"echo {1 {2}}",
     "([FUNC echo].(([FUNC List invoked as {].([NUM 1].(([FUNC List invoked as {].([NUM 2].NULL)).NULL))).NULL))"},
    {"echo x=3", "([FUNC echo].(([FUNC Assign invoked as =].([SYM x].([NUM 3].NULL))).NULL))"},
    {"echo x={1 2}",
     "([FUNC echo].(([FUNC Assign invoked as =].([SYM x].(([FUNC List invoked as {].([NUM 1].([NUM 2].NULL))).NULL)))"
     ".NULL))"},
    {"echo -x", "([FUNC echo].(([FUNC Negative invoked as -].([SYM x].NULL)).NULL))"},
    {"echo -2", "([FUNC echo].(([FUNC Negative invoked as -].([NUM 2].NULL)).NULL))"},
    {"echo +2", "([FUNC echo].([NUM 2].NULL))"},
    // Without ARG_EXPR there is no arithmetic: a-b is a and -b.
    {"echo a-b", "([FUNC echo].([SYM a].(([FUNC Negative invoked as -].([SYM b].NULL)).NULL)))"},
    {"echo a+b", "([FUNC echo].([SYM a].([SYM b].NULL)))"},
    {"echo a,b c", "([FUNC echo].([SYM a].([SYM b].([SYM c].NULL))))"},
    {"echo a b c", "([FUNC echo].([SYM a].([SYM b].([SYM c].NULL))))"},
    {"echo (1)", "([FUNC echo].([NUM 1].NULL))"},
    {"echo (echo x)", "([FUNC echo].(([FUNC echo].([SYM x].NULL)).NULL))"},
    {"source a/b-c.d", "([FUNC source].([SYM a/b-c.d].NULL))"},
    {"source \"my file\"", "([FUNC source].([SYM my file].NULL))"},
    {"List 1 2", "([FUNC List].([NUM 1].([NUM 2].NULL)))"},
    // Expressions, in a function's argument.
    {"echo abs(a-b)",
     "([FUNC echo].(([FUNC abs].(([FUNC Subtract invoked as -].([SYM a].([SYM b].NULL))).NULL)).NULL))"},
    {"echo abs(a-b*c^2)",
     "([FUNC echo].(([FUNC abs].(([FUNC Subtract invoked as -].([SYM a].(([FUNC Multiply invoked as *].([SYM b]"
     ".(([FUNC Power invoked as ^].([SYM c].([NUM 2].NULL))).NULL))).NULL))).NULL)).NULL))"},
    {"echo abs(1+2+3)",
     "([FUNC echo].(([FUNC abs].(([FUNC Add invoked as +].(([FUNC Add invoked as +].([NUM 1].([NUM 2].NULL)))"
     ".([NUM 3].NULL))).NULL)).NULL))"},
    {"echo abs(8/4/2)",
     "([FUNC echo].(([FUNC abs].(([FUNC Divide invoked as /].(([FUNC Divide invoked as /].([NUM 8].([NUM 4].NULL)))"
     ".([NUM 2].NULL))).NULL)).NULL))"},
    {"echo abs((2^3)^4)",
     "([FUNC echo].(([FUNC abs].(([FUNC Power invoked as ^].(([FUNC Power invoked as ^].([NUM 2].([NUM 3].NULL)))"
     ".([NUM 4].NULL))).NULL)).NULL))"},
    {"echo abs(-2^2)",
     "([FUNC echo].(([FUNC abs].(([FUNC Power invoked as ^].(([FUNC Negative invoked as -].([NUM 2].NULL))"
     ".([NUM 2].NULL))).NULL)).NULL))"},
    {"echo abs(1:2+3)",
     "([FUNC echo].(([FUNC abs].(([FUNC List].([NUM 1].(([FUNC Add invoked as +].([NUM 2].([NUM 3].NULL))).NULL)))"
     ".NULL)).NULL))"},
    {"echo abs({1 x})",
     "([FUNC echo].(([FUNC abs].(([FUNC Compv invoked as {].([NUM 1].([SYM x].NULL))).NULL)).NULL))"},
    {"echo abs(sqrt(x))", "([FUNC echo].(([FUNC abs].(([FUNC sqrt].([SYM x].NULL)).NULL)).NULL))"},
    {"echo oslice(v, ix=1:2)",
     "([FUNC echo].(([FUNC oslice].([SYM v].(([FUNC Assign invoked as =].([SYM ix].(([FUNC List].([NUM 1].([NUM 2]"
     ".NULL))).NULL))).NULL))).NULL))"},
    // A name is a function call only where a function of that name exists.
    {"echo nosuch(1)", "([FUNC echo].([SYM nosuch].([NUM 1].NULL)))"},
};

// Pins precedence and grouping through the shape of the tree: in 8/4/2 the inner Divide holds 8
// and 4, so division groups to the left, and in -2^2 the minus binds tighter than the power.
TEST(Parser, TreesOfTheGrammar) {
    for (const TreeCase &c : TREES) {
        std::string err;
        EXPECT_EQ(parse_tree(c.statement, &err), c.tree) << c.statement;
        // An empty statement and a refused one both print NULL, so only the empty error text
        // proves that the case was accepted.
        EXPECT_EQ(err, "") << c.statement;
    }
}

// A statement that must be refused, with the one message it must give.
struct ErrorCase {
    const char *statement;
    // The bare message: the test adds the "Korvex Error: " prefix and the line feed, and compares
    // the whole text, so a second message for the same statement fails as well.
    const char *message;
};

// Most operator cases sit inside abs( ) because echo reads its own arguments without arithmetic,
// where "1+" would not reach the rule under test. Chained powers are refused here, while (2^3)^4
// parses in TREES.
const ErrorCase ERRORS[] = {
    {"2", "invalid statement"},
    {"{1 2}", "invalid statement"},
    {"nosuch x", "invalid statement"},
    {"echo abs(2^3^4)", "non-associative `^' operator -- use parentheses"},
    {"echo abs(2^)", "sub expression (signed) expected after `^'"},
    {"echo abs(1+)", "sub expression (product) exptected after `+'"},
    {"echo abs(1-)", "sub expression (product) exptected after `+'"},
    {"echo abs(1*)", "sub expression (exponential) expected after `*'"},
    {"echo 1:", "sub expression (sum) expected after `:'"},
    {"echo -", "sub expression (term) expected after `-'"},
    {"echo {1 2", "expected `}' near end of list (next token is `\n')"},
    {"echo ()", "empty parenthesised expression `()'"},
    {"echo (1 2", "right paren expected at end of parenthesised expression"},
    {"echo (echo x", "right paren expected at end of function `echo' arg list"},
    {"echo abs(1 2", "right paren expected at end of function `abs' arg list"},
    {"echo abs(x, (2^3))", "right paren expected at end of parenthesised expression"},
    {"echo x=", "named arg `x' of function `echo' is malformed"},
    {"echo abs((2^3^4))", "non-associative `^' operator -- use parentheses"},
};

TEST(Parser, BadStatementsReportAndRunNothing) {
    for (const ErrorCase &c : ERRORS) {
        std::string err;
        // A refused statement yields a null tree, even where valid arguments came before the
        // fault, as in "echo (1 2".
        EXPECT_EQ(parse_tree(c.statement, &err), "NULL") << c.statement;
        EXPECT_EQ(err, std::string("Korvex Error: ") + c.message + "\n") << c.statement;
        // The whole statement, its end included, was read.
        EXPECT_EQ(input_ready(), 0) << c.statement;
    }
}

// What was read of a statement refused for its syntax may mean something
// else than was typed: it runs nothing.
TEST(Parser, StrayTokensAfterTheArgumentsRunNothing) {
    std::string err;
    // The arguments end at the ")", which closes nothing. Returning the tree read so far would run
    // "echo x", so the whole statement is dropped instead.
    EXPECT_EQ(parse_tree("echo x ) y", &err), "NULL");
    // 41 is the character code of ")", the token found where the statement should have ended.
    EXPECT_EQ(err, "Korvex Error: end of statement expected.  Symbol 41 found instead.\n");
    EXPECT_EQ(input_ready(), 0);
}

// Recovery skips to the next semicolon and no further: " more" goes with the first bad statement,
// and the unclosed parenthesis of the fourth does not swallow "echo last". Five statements
// therefore give five results, three of them NULL.
TEST(Parser, TheNextStatementStartsCleanAfterAnError) {
    kvxtest::push_only("echo abs(2^3^4) more; echo ok; 7 x; echo (1 2 ; echo last");
    std::string trees;
    std::string err = kvxtest::captured(2, [&] {
        while (input_ready()) {
            // One call reads one statement, so the loop runs until the input is used up. The tree
            // belongs to the caller and is null after an error, which pt_freetree accepts.
            PtCell *t = pt_parse_toplevel();
            trees += kvxtest::show(t) + "\n";
            pt_freetree(t);
        }
    });
    EXPECT_EQ(trees, "NULL\n([FUNC echo].([SYM ok].NULL))\nNULL\nNULL\n([FUNC echo].([SYM last].NULL))\n");
    // One message for each refused statement, in the order typed; the two good ones add nothing.
    EXPECT_EQ(err,
              "Korvex Error: non-associative `^' operator -- use parentheses\n"
              "Korvex Error: invalid statement\n"
              "Korvex Error: right paren expected at end of parenthesised expression\n");
}

// Tries both sides of the limit: 31 characters pass whole, 32 are refused and the message quotes
// the first 31 followed by "...".
TEST(Parser, NamesOfNamedArgumentsHaveAtMost31Characters) {
    std::string name31(31, 'n'), name32(32, 'n');
    std::string err;
    EXPECT_EQ(parse_tree("echo " + name31 + "=1", &err),
              "([FUNC echo].(([FUNC Assign invoked as =].([SYM " + name31 + "].([NUM 1].NULL))).NULL))");
    EXPECT_EQ(err, "");
    EXPECT_EQ(parse_tree("echo " + name32 + "=1", &err), "NULL");
    EXPECT_EQ(err, "Korvex Error: named arg `" + name31 + "...' of function `echo' is longer than 31 characters\n");
    std::string huge(100000, 'h');
    EXPECT_EQ(parse_tree("echo " + huge + "=1 ; echo after", &err), "NULL");
    // Only the length is compared, since the quoted letters are "h" here and not "n". Equal length
    // shows that a name of 100000 characters is cut to the same 31 in the message.
    EXPECT_EQ(err.size(), std::string("Korvex Error: named arg `" + name31 +
                                      "...' of function `echo' is longer than 31 characters\n")
                              .size());
    EXPECT_EQ(parse_tree("echo after", &err), "([FUNC echo].([SYM after].NULL))");
}

TEST(Parser, NestingIsBounded) {
    // nested(2) is "echo ((1))". Parentheses leave no cell in the tree, so whatever the accepted
    // depth the result is the same as for "echo 1".
    auto nested = [](int n) { return "echo " + std::string(n, '(') + "1" + std::string(n, ')'); };
    std::string err;
    EXPECT_EQ(parse_tree(nested(PT_MAX_NESTING - 1), &err), "([FUNC echo].([NUM 1].NULL))");
    EXPECT_EQ(err, "");
    // Far past the limit the parser must still return normally and report once, not once for each
    // open level.
    EXPECT_EQ(parse_tree(nested(100000), &err), "NULL");
    EXPECT_EQ(err, "Korvex Error: expression nested too deeply (limit of 128 levels)\n");
    // No brace is closed here, yet the depth is reported and not the missing "}", because the
    // limit is met on the way in.
    std::string braces = "echo " + std::string(5000, '{');
    EXPECT_EQ(parse_tree(braces, &err), "NULL");
    EXPECT_EQ(err, "Korvex Error: expression nested too deeply (limit of 128 levels)\n");
}

TEST(Parser, ColonRangesHaveAtMost2048Parts) {
    // n counts the parts and not the colons: range(3) is "echo 1:1:1".
    auto range = [](int n) {
        std::string s = "echo 1";
        for (int i = 1; i < n; ++i) s += ":1";
        return s;
    };
    PtCell *t = kvxtest::parse_statement(range(PT_MAX_COLON_PARTS));
    // Stops the test here on a null tree, which the walk below would dereference.
    ASSERT_NE(t, nullptr);
    int parts = 0;
    // t->cdr is echo's argument list, its car is the List call, and the cdr of that call is the
    // chain of parts. A range is one flat list, so counting conses counts parts.
    for (PtCell *a = t->cdr->car->cdr; a; a = a->cdr) ++parts;
    EXPECT_EQ(parts, PT_MAX_COLON_PARTS);
    pt_freetree(t);
    std::string err;
    EXPECT_EQ(parse_tree(range(PT_MAX_COLON_PARTS + 1), &err), "NULL");
    EXPECT_EQ(err, "Korvex Error: too many parts in a `:' range (limit of 2048)\n");
}

// The defer flag, the count of deferred statements and the count of pending updates are global, so
// the test follows all three across two calls on one input line.
TEST(Parser, ASemicolonDefersRedrawsTheLineEndReleasesThem) {
    kvxtest::push_only("echo a; echo b\n");
    auto next = [] {
        // Runs one statement as a top-level one (argument 1) and returns what it printed. The
        // value of the statement is the caller's to free.
        std::string out = kvxtest::captured(1, [] { pt_freetree(run_statement(1)); });
        return out;
    };
    // Earlier tests may have left updates pending, so later checks compare with this count and not
    // with zero.
    int before = PendingDisplayUpdates();
    EXPECT_EQ(next(), "a\n");
    // "echo a" ended in a semicolon: the flag is up and one statement is owed a redraw, but no
    // update is queued yet.
    EXPECT_EQ(GetDeferRedraw(), 1);
    EXPECT_EQ(pt_deferred_statements(), 1);
    EXPECT_EQ(PendingDisplayUpdates(), before);
    EXPECT_EQ(next(), "b\n");
    // The line feed after "echo b" clears the flag and the count and queues a single update for
    // the whole line.
    EXPECT_EQ(GetDeferRedraw(), 0);
    EXPECT_EQ(pt_deferred_statements(), 0);
    EXPECT_EQ(PendingDisplayUpdates(), before + 1);
}

TEST(Parser, ThreeStatementsJoinedBySemicolonsRedrawOnce) {
    int before = PendingDisplayUpdates();
    kvxtest::Ran r = run_statements("echo \"a\";echo \"b\" ; echo \"c\"");
    EXPECT_EQ(r.out, "a\nb\nc\n");
    // Two statements were deferred, yet the line end adds one update and not two.
    EXPECT_EQ(PendingDisplayUpdates(), before + 1);
    // A line without ';' defers nothing and so redraws nothing.
    run_statements("echo \"d\"");
    EXPECT_EQ(PendingDisplayUpdates(), before + 1);
}

// With argument 0 even a statement without a semicolon is deferred. The redraw it is owed waits
// until a top-level statement ends its line.
TEST(Parser, StatementsRunFromHandlersDeferWithoutRedrawing) {
    kvxtest::push_only("echo inner");
    int before = PendingDisplayUpdates();
    // Cleared first, so that the 1 found after the run was set by run_statement and not left by an
    // earlier test.
    SetDeferRedraw(0);
    std::string out = kvxtest::captured(1, [] { pt_freetree(run_statement(0)); });
    EXPECT_EQ(out, "inner\n");
    EXPECT_EQ(GetDeferRedraw(), 1);
    EXPECT_EQ(pt_deferred_statements(), 1);
    EXPECT_EQ(PendingDisplayUpdates(), before);
    run_statements("echo outer");  // a top-level statement that leaves the flag clear
    EXPECT_EQ(pt_deferred_statements(), 0);
    // The outer line deferred nothing itself; the one update is the redraw owed to "echo inner".
    EXPECT_EQ(PendingDisplayUpdates(), before + 1);
}

TEST(Parser, StatementValuesArePrinted) {
    // Values are printed after evaluation, so Negative 3 shows as -3. "echo quiet" and the empty
    // line have no value to print, and "Add 1 2" is refused as a statement.
    kvxtest::Ran r = run_statements("List 1 x\nNegative 3\nAdd 1 2\necho quiet\n\n");
    EXPECT_EQ(r.out,
              "statement returned: ([FUNC List].([NUM 1].([SYM x].NULL)))\n"
              "statement returned: [NUM -3]\n"
              "quiet\n");
    EXPECT_EQ(r.err, "Korvex Error: invalid statement\n");
}

TEST(Parser, ParseTraces) {
    // The flag is global: left set, it would mix traces into the output that later tests compare
    // exactly.
    DebugFlags.parse = 1;
    kvxtest::Ran r = run_statements("echo x");
    DebugFlags.parse = 0;
    // One descent through the grammar, from the loosest binding level to the tightest.
    const std::string chain =
        "parsing expression\nparsing colon\nparsing sum\nparsing product\nparsing exponential\n"
        "parsing signed\nparsing term\n";
    // The chain appears twice for a single argument: once for x, and once for the attempt at
    // another argument, which finds the end of the statement.
    EXPECT_EQ(r.out, "parsing toplevel\nparsing arglist\n" + chain + chain +
                         "Parse tree: ([FUNC echo].([SYM x].NULL))\nx\nAfter eval(): NULL\n");
    DebugFlags.parse = 1;
    r = run_statements("Negative 2\n\n");
    DebugFlags.parse = 0;
    EXPECT_NE(r.out.find("Parse tree: ([FUNC Negative].([NUM 2].NULL))\nAfter eval(): [NUM -2]\n"
                         "statement returned: [NUM -2]\n"),
              std::string::npos)
        << r.out;
    // An empty line is traced too, and goes from the top level straight to a NULL tree without
    // reading an argument list.
    EXPECT_NE(r.out.find("parsing toplevel\nParse tree: NULL\n"), std::string::npos) << r.out;
}

}  // namespace
