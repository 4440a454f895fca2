// Aliases: the line scan, the statement a command alias expands to, and
// the alias and unalias commands.
#include <gtest/gtest.h>

#include <string>

#include "engine/lang/alias.h"
#include "engine/shell/debug.h"
#include "engine/lang/symtab.h"
#include "engine_test_util.h"
#include "lang_test_util.h"

namespace {

using kvxtest::captured;
using kvxtest::run_statements;

void clear_aliases() {
    while (NAliases > 0) sym_remove_alias(&AliasTab[0]);
}

class Aliases : public ::testing::Test {
protected:
    void SetUp() override {
        sym_init();
        clear_aliases();
        saved_ = DebugFlags;
        DebugFlags = DebugFlagSet();
    }
    void TearDown() override {
        clear_aliases();
        DebugFlags = saved_;
    }
    DebugFlagSet saved_;
};

// The line after the scan, and what it reported.
std::pair<std::string, std::string> scan(std::string line, size_t capacity = 1024) {
    std::string err = captured(2, [&] { expand_line_aliases(line, capacity); });
    return {line, err};
}

TEST_F(Aliases, LineScanReplacesWordsOutsideQuotes) {
    sym_add_alias("pm", "plot mesh", 0, nullptr);
    sym_add_alias("two", "pm pm", 0, nullptr);
    sym_add_alias("v", "var=d", 0, nullptr);
    sym_add_alias("pl", "plot", 1, nullptr);  // a command alias: not a line alias
    sym_add_alias("gone", "", 0, nullptr);
    const struct {
        const char *in, *out;
    } cases[] = {
        {"pm\n", "plot mesh\n"},
        {"echo pm; pm\n", "echo plot mesh; plot mesh\n"},
        {"echo \"pm\" 'pm' pm\n", "echo \"pm\" 'pm' plot mesh\n"},
        {"echo \"it's pm\" pm\n", "echo \"it's pm\" pm\n"},  // ' opens a stretch of its own inside "..."
        {"echo \"a'b\" 'c\"d' pm\n", "echo \"a'b\" 'c\"d' pm\n"},
        {"two\n", "plot mesh plot mesh\n"},
        {"mesh v\n", "mesh var=d\n"},
        {"pl pmx xpm _pm pm1 1pm\n", "pl pmx xpm _pm pm1 1plot mesh\n"},
        {"a gone b\n", "a  b\n"},
        {"x=pm,pm\n", "x=plot mesh,plot mesh\n"},
        {"echo \"q\\\"pm\" pm\n", "echo \"q\\\"pm\" plot mesh\n"},  // \" does not end the string
        {"echo \"a\\\\\" pm\n", "echo \"a\\\\\" plot mesh\n"},      // nor does \\ keep it open
    };
    for (const auto &c : cases) {
        auto r = scan(c.in);
        EXPECT_EQ(r.first, c.out) << c.in;
        EXPECT_EQ(r.second, "") << c.in;
    }
}

TEST_F(Aliases, ALineThatWouldOutgrowItsBufferBecomesEmpty) {
    sym_add_alias("big", std::string(20, 'x').c_str(), 0, nullptr);
    auto r = scan("echo big\n", 27);
    EXPECT_EQ(r.first, "echo xxxxxxxxxxxxxxxxxxxx\n");  // 26 bytes and the NUL
    r = scan("echo big\n", 26);
    EXPECT_EQ(r.first, "\n");
    EXPECT_EQ(r.second, "Korvex Error: alias expansion `big' would make the input string too long\n");
}

TEST_F(Aliases, TheHundredthWordEndsTheScan) {
    // A line alias that begins with its own name grows until the count ends it.
    sym_add_alias("again", "again a", 0, nullptr);
    auto r = scan("again\n");
    EXPECT_EQ(r.second, "Korvex Error: runaway alias expansion\n");
    EXPECT_EQ(r.first.substr(0, 8), "again a ");
    EXPECT_EQ(r.first.size(), std::string("again").size() + 100 * 2 + 1);

    // A line of more than 100 words is cut short after its 100th, and when
    // that leaves an alias unexpanded the report names the limit; a line
    // that loses no alias (a long expression, one of 100 words) says
    // nothing.
    sym_add_alias("w", "W", 0, nullptr);
    const std::string limit =
        "Korvex Error: line of more than 100 words: aliases after its 100th word are not expanded\n";
    std::string line;
    for (int i = 0; i < 99; ++i) line += "x ";
    const struct {
        std::string in, out, err;
    } cases[] = {
        {line + "w w\n", line + "W w\n", limit},
        {line + "w 'w' \"w\" 1\n", line + "W 'w' \"w\" 1\n", ""},
        {line + "w\n", line + "W\n", ""},
        {line + "w x x_1 X\n", line + "W x x_1 X\n", ""},
        {"x x w\n", "x x W\n", ""},
        // Long, with a runaway alias in it: the length is what the report
        // tells.
        {"again " + line + "w\n", "again a a a ", limit},
    };
    for (const auto &c : cases) {
        r = scan(c.in);
        EXPECT_EQ(r.first.substr(0, c.out.size()), c.out) << c.in;
        EXPECT_EQ(r.second, c.err) << c.in;
    }
}

TEST_F(Aliases, LineScanTraces) {
    sym_add_alias("pm", "plot mesh", 0, nullptr);
    DebugFlags.alias = 1;
    auto r = scan("pm\n");
    EXPECT_EQ(r.second, "Korvex Error: expanding alias `pm'\nKorvex Error: resulting in: plot mesh\n\n");
}

// The statement of a command alias, from the arguments of a real call.
std::string statement(const char *expansion, const std::string &call) {
    static std::string text;
    static std::string result;
    text = expansion;
    PtCell *(*capture)(const char *, SymTabEntry *, int, int, PtCell **) =
        [](const char *, SymTabEntry *e, int nn, int np, PtCell **args) -> PtCell * {
        if (!alias_statement(text.c_str(), e, nn, np, args, result)) result = "<refused>";
        return nullptr;
    };
    kvxtest::TestEntry entry("ExpandAlias", capture);
    entry.def().opt(0).repeat(79).open();
    result.clear();
    PtCell *args = kvxtest::parse_call(&entry.entry, call);
    pt_freetree(kvxtest::eval_call(&entry.entry, args->cdr));
    args->cdr = nullptr;
    pt_freetree(args);
    return result;
}

TEST_F(Aliases, CommandAliasStatements) {
    const struct {
        const char *expansion, *call, *out;
    } cases[] = {
        {"plot $*", "mesh pc", "plot mesh pc\n"},
        {"plot $*", "", "plot \n"},
        {"foo($*,)", "a b 3.50", "foo(a, b, 3.50)\n"},
        {"foo($*,)", "a", "foo(a)\n"},
        {"show $2 $1", "a b", "show b a\n"},
        {"show $2", "a", "show \n"},
        {"show $0$3$10", "a b", "show \n"},
        {"open $file", "file=\"a.dat\"", "open a.dat\n"},
        {"open $file2", "file=\"a.dat\"", "open a.dat2\n"},
        {"open $nofile", "file=\"a.dat\"", "open \n"},
        {"cost $ 5$", "", "cost $ 5$\n"},
        {"a$$*b", "x y", "a$x yb\n"},
        {"$1", "\"two words\"", "two words\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(statement(c.expansion, c.call), c.out) << c.expansion << " / " << c.call;
}

TEST_F(Aliases, OverlongStatementsAreRefused) {
    std::string long_text(ALIAS_STATEMENT_MAX - 1, 'x');
    EXPECT_EQ(statement(long_text.c_str(), ""), long_text + "\n");
    EXPECT_EQ(statement((long_text + "y").c_str(), ""), "<refused>");
    EXPECT_EQ(statement("$* $* $* $*", std::string(2000, 'z')), "<refused>");
}

TEST_F(Aliases, CommandAliasesRunAsStatements) {
    auto r = run_statements("alias say \"echo $1\"\nsay hello\nsay\nalias pr \"progn $*,\"\npr 1 2 3");
    EXPECT_EQ(r.err, "");
    // The value is printed by the alias's own statement and by the caller's.
    EXPECT_EQ(r.out, "hello\n\nstatement returned: [NUM 3]\nstatement returned: [NUM 3]\n");

    DebugFlags.alias = 1;
    r = run_statements("say there");
    EXPECT_EQ(r.out, "expanding command alias `say' to: echo there\nthere\n");
}

TEST_F(Aliases, AnAliasThatCallsItselfIsStopped) {
    long cells = pt_live_cells();
    auto r = run_statements("alias loop \"loop\"\nloop\necho after");
    EXPECT_EQ(r.err, "Korvex Error: runaway alias expansion\n");
    EXPECT_EQ(r.out, "after\n");
    EXPECT_EQ(pt_live_cells(), cells);
}

// Calling itself twice, an alias would leave 2^100 calls behind on the
// input within the depth bound: the first refusal ends the statement that
// began it, with all it left to read (none of the echoes behind the calls
// runs), and is told once; the statements after it run as ever.
TEST_F(Aliases, AnAliasThatCallsItselfTwiceIsStoppedOnce) {
    long cells = pt_live_cells();
    auto r = run_statements("alias a \"a; echo in\"\na\necho after\na");
    EXPECT_EQ(r.err, "Korvex Error: runaway alias expansion\nKorvex Error: runaway alias expansion\n");
    EXPECT_EQ(r.out, "after\n");
    EXPECT_EQ(pt_live_cells(), cells);
}

TEST_F(Aliases, RemovedBeforeItRuns) {
    auto r = run_statements("alias x \"echo x\"\nprogn (unalias x) (x)");
    // The call of x was parsed while x was an alias.
    EXPECT_EQ(r.err, "Korvex Error: command alias `x' no longer exists\n");
}

TEST_F(Aliases, ShowListAndErrors) {
    auto r = run_statements(
        "alias pl \"plot $*\"\n"
        "alias x \"mesh\" command=off\n"
        "alias z \"zz\" type=mine\n"
        "alias\n"
        "alias type=all command=off\n"
        "alias type=mine\n"
        "alias pl\n"
        "alias x\n"
        "alias x command=off\n"
        "alias nope\n"
        "alias nope command=off\n"
        "alias \"a-b\" x\n"
        "alias \"1x\"\n"
        "alias z \"zzz\"\n"
        "alias type=all\n"
        "unalias z\n"
        "unalias z\n"
        "alias type=all command=no");
    EXPECT_EQ(r.out,
              "alias command=yes type=user pl         plot $*\n"
              "alias command=yes type=user pl         plot $*\n"
              "alias command=no  type=user x          mesh\n"
              "alias command=yes type=mine z          zz\n"
              "alias command=yes type=mine z          zz\n"
              "alias command=yes type=user pl         plot $*\n"
              "alias command=no  type=user x          mesh\n"
              "alias command=yes type=user pl         plot $*\n"
              "alias command=yes type=user z          zzz\n"
              "alias command=yes type=user pl         plot $*\n"
              "alias command=no  type=user x          mesh\n");
    EXPECT_EQ(r.err,
              "Korvex Error: arg-1 `x' of function `alias' is not a command alias\n"
              "Korvex Error: arg-1 `nope' of function `alias' is not a command alias\n"
              "Korvex Error: arg-1 `nope' of function `alias' is not an alias\n"
              "Korvex Error: arg-1 `a-b' of function `alias' is not a valid alias symbol\n"
              "Korvex Error: arg-1 `1x' of function `alias' is not a valid alias symbol\n"
              "Korvex Error: arg-1 `z' of function `unalias' is not an alias\n");
}

TEST_F(Aliases, TheTableHoldsAHundred) {
    std::string text;
    for (int i = 0; i < ALIAS_MAX; ++i) text += "alias a" + std::to_string(i) + " x\n";
    auto r = run_statements(text + "alias one_more x\nalias a7 y");
    EXPECT_EQ(r.err, "Korvex Error: too many aliases defined (limit of 100)\n");
    EXPECT_EQ(NAliases, ALIAS_MAX);
    ASSERT_NE(sym_find_alias("a7", 0), nullptr);
    EXPECT_STREQ(sym_find_alias("a7", 0)->value, "y");
}

}  // namespace
