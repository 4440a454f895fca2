// Generated command texts and the engine's main loop with the language.
#include <gtest/gtest.h>

#include <string>

#include "engine/lang/parse.h"
#include "engine/lang/pt.h"
#include "engine/shell/input.h"
#include "engine/program/mainloop.h"
#include "brek/brek.h"
#include "ruv/ruv.h"
#include "engine/windows/anim.h"
#include "engine_test_util.h"
#include "engine/windows/plotmgr.h"

namespace {

using kvxtest::captured;
using kvxtest::TempDir;

// Each test gets its own log in its own folder, so the text checked by logged() comes from that
// test alone.
class Generated : public ::testing::Test {
protected:
    void SetUp() override {
        kvxtest::empty_input_stack();
        // Generated texts run under the hooks the statement loop installs.
        InstallStatementHooks();
        log_ = dir_.file("gen.log");
        input_init(log_.c_str());
    }
    void TearDown() override { input_init(nullptr); }
    // Skips a first line made of "# ", the log's path and a newline: 2 + log_.size() + 1
    // characters. On a shorter file substr would throw std::out_of_range.
    std::string logged() { return kvxtest::read_file(log_).substr(std::string("# ").size() + log_.size() + 1); }
    TempDir dir_;
    std::string log_;
};

TEST_F(Generated, ACommandTextIsLoggedOnceAndRunWithoutAPrompt) {
    // The count is compared as a difference, since it may not be zero when the test starts.
    int before = PendingDisplayUpdates();
    std::string out = captured(1, [] { RunCommandString("echo \"g\";echo \"h\"\n"); });
    EXPECT_EQ(out, "g\nh\n");
    EXPECT_EQ(logged(), "echo \"g\";echo \"h\"\n");
    // The text holds two echo statements, yet the count rises by one: it goes by the text, not by
    // the statement.
    EXPECT_EQ(PendingDisplayUpdates(), before + 1);
    EXPECT_EQ(input_ready(), 0);
}

TEST_F(Generated, OnlyTheCommandTextRunsNotTheScriptBelowIt) {
    // A command that generates a statement while a script is being read
    // (the slice tool's defvar) gets it run at once; the script's next
    // statements wait until that command is done.
    input_push_string("echo \"script\"\n");
    std::string out = captured(1, [] { RunCommandString("echo \"generated\"\n"); });
    EXPECT_EQ(out, "generated\n");
    EXPECT_EQ(input_ready(), 1);
    // run_statement hands back a tree that the caller frees.
    out = captured(1, [] { pt_freetree(run_statement(1)); });
    EXPECT_EQ(out, "script\n");
    EXPECT_EQ(input_ready(), 0);
}

TEST_F(Generated, ATextWithoutItsNewlineIsEndedAndBadTextsAreReported) {
    std::string err;
    // The captures are nested, stdout outside and stderr inside, so that one run of the four texts
    // fills both strings.
    std::string out = captured(1, [&] {
        err = captured(2, [] {
            RunCommandString("echo \"one\"");
            RunCommandString("7\n");
            RunCommandString("");
            RunCommandString("echo \"two\"\n");
        });
    });
    EXPECT_EQ(out, "one\ntwo\n");
    EXPECT_EQ(err, "Korvex Error: invalid statement\n");
    // The rejected 7 is logged like the others, "one" gains its newline, and the empty text adds
    // nothing.
    EXPECT_EQ(logged(), "echo \"one\"\n7\necho \"two\"\n");
}

class Program : public ::testing::Test {
protected:
    kvxtest::RunResult run(const std::string &input) {
        return kvxtest::run_headless(dir_.path(), input);
    }
    TempDir dir_;
};

TEST_F(Program, BadStatementsAreReportedAndTheEngineGoesOn) {
    kvxtest::RunResult r = run("2\necho abs(2^3^4)\nnosuch\necho {1\necho \"still here\"\n");
    EXPECT_EQ(r.status, 0);
    // A rejected line still uses up its number, so the fifth line runs at prompt 5. At the end of
    // the input prompt 6 comes twice, as nothing was read to advance it.
    EXPECT_EQ(r.out, "1-> 2-> 3-> 4-> 5-> still here\n6-> 6-> ");
    // The last message breaks over two lines because the token it quotes is the newline itself.
    EXPECT_EQ(r.err,
              "Korvex Error: invalid statement\n"
              "Korvex Error: non-associative `^' operator -- use parentheses\n"
              "Korvex Error: invalid statement\n"
              "Korvex Error: expected `}' near end of list (next token is `\n"
              "')\n");
}

TEST_F(Program, StrayTokensAtALineEndGiveOnePrompt) {
    kvxtest::RunResult r = run("echo x ) y\necho z\n");
    EXPECT_EQ(r.out, "1-> 2-> z\n3-> 3-> ");
    // 41 is the character code of `)'. The output shows that x is not echoed either: the whole
    // line is dropped.
    EXPECT_EQ(r.err, "Korvex Error: end of statement expected.  Symbol 41 found instead.\n");
}

TEST_F(Program, ValuesOfStatementsArePrinted) {
    kvxtest::RunResult r = run("List 1 {2 x} ; Negative 2.5\n");
    // Both statements share prompt 1. The braces become a List node nested as the second element,
    // and each list ends in NULL.
    EXPECT_EQ(r.out,
              "1-> statement returned: ([FUNC List].([NUM 1].(([FUNC List invoked as {].([NUM 2].([SYM x].NULL)))"
              ".NULL)))\nstatement returned: [NUM -2.5]\n2-> 2-> ");
    EXPECT_EQ(r.err, "");
}

}  // namespace
