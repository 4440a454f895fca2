// The language and control commands run as statements, and the in-process
// cat and the shell of sh and csh.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "brek/brek.h"
#include "engine/shell/debug.h"
#include "engine/commands/handle_lang.h"
#include "engine/program/startup.h"
#include "engine/lang/symtab.h"
#include "engine_test_util.h"
#include "lang_test_util.h"

namespace {

using kvxtest::captured;
using kvxtest::run_statements;

// The debug switches, the trace descriptor and the alias table are globals that these commands
// change. The fixture saves the first two and empties the alias table, so no test sees another's
// settings.
class Lang : public ::testing::Test {
protected:
    void SetUp() override {
        sym_init();
        saved_ = DebugFlags;
        // All switches start off, since a trace line would end up in the output that the tests
        // compare exactly.
        DebugFlags = DebugFlagSet();
        saved_api_ = DBApiTraceFd;
    }
    void TearDown() override {
        DebugFlags = saved_;
        DBApiTraceFd = saved_api_;
        while (NAliases > 0) sym_remove_alias(&AliasTab[0]);
    }
    DebugFlagSet saved_;
    int saved_api_ = 0;
};

// A number is cut to an integer before it is tested, so 0.9 and -0.9 count as false and -1 as
// true. A word is true and an empty string false. A list is true even when its only item is 0, and
// a call that yields no value, such as (echo), is false after its own output has appeared.
TEST_F(Lang, IfTakesTheBranchItsConditionGives) {
    const struct {
        const char *condition, *out;
    } cases[] = {
        {"1", "yes\n"},       {"-1", "yes\n"},  {"0.9", "no\n"},   {"-0.9", "no\n"}, {"0", "no\n"},
        {"x", "yes\n"},       {"\"\"", "no\n"}, {"(echo)", "\nno\n"}, {"{0}", "yes\n"}, {"(progn 2)", "yes\n"},
    };
    for (const auto &c : cases) {
        auto r = run_statements(std::string("if ") + c.condition + " (echo yes) (echo no)");
        EXPECT_EQ(r.out, c.out) << c.condition;
        EXPECT_EQ(r.err, "") << c.condition;
    }
}

TEST_F(Lang, IfRunsOnlyWhatItChooses) {
    // The count of live cells must be the same afterwards, which shows that the branches not
    // chosen are freed too.
    long cells = pt_live_cells();
    // Everything after the first branch belongs to the else part: it runs in order and its last
    // value, 7, is the result. With no else part, a false condition prints nothing and returns
    // nothing.
    auto r = run_statements("if 0 (echo a)\nif 0 (echo a) (echo b) (echo c) (progn 7)\nif 1 (progn 5) (echo b)");
    EXPECT_EQ(r.out, "b\nc\nstatement returned: [NUM 7]\nstatement returned: [NUM 5]\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(pt_live_cells(), cells);
    r = run_statements("if 1");
    EXPECT_EQ(r.err, "Korvex Error: not enough positional arguments for function `if', expected 2, got 1\n");
}

TEST_F(Lang, PrognGivesItsLastValue) {
    // Without arguments there is no value and so no "statement returned" line. A list as last
    // argument comes back as a whole tree, not as its last item.
    auto r = run_statements("progn\nprogn 1 2 3\nprogn (echo a) x\nprogn 1 {2 3}");
    EXPECT_EQ(r.out,
              "statement returned: [NUM 3]\n"
              "a\nstatement returned: [SYM x]\n"
              "statement returned: ([FUNC List invoked as {].([NUM 2].([NUM 3].NULL)))\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Lang, DefinedNames) {
    // The two aliases differ in their third argument, 0 and 1; either kind makes a name count as
    // defined.
    sym_add_alias("lineal", "mesh", 0, nullptr);
    sym_add_alias("cmdal", "mesh", 1, nullptr);
    const struct {
        const char *name, *value;
    } cases[] = {
        {"echo", "1"}, {"Add", "1"}, {"abs", "1"}, {"lineal", "1"}, {"cmdal", "1"}, {"nothing", "0"}, {"", "0"},
    };
    for (const auto &c : cases) {
        auto r = run_statements(std::string("defined \"") + c.name + "\"");
        EXPECT_EQ(r.out, std::string("statement returned: [NUM ") + c.value + "]\n") << c.name;
    }
    EXPECT_EQ(run_statements("defined").out, "statement returned: [NUM 0]\n");
}

TEST_F(Lang, MessagesKeepTheirTextAsItStands) {
    // The text must never serve as a printf format: %s or %n would then reach for arguments that
    // do not exist. Without a string, error has a default text, warning prints its bare prefix and
    // echo an empty line.
    auto r = run_statements("echo \"50% %s %n %d\"\nerror \"%s%n\"\nerror\nwarning \"%x %%\"\nwarning\necho");
    EXPECT_EQ(r.out, "50% %s %n %d\n\n");
    EXPECT_EQ(r.err,
              "Korvex Error: %s%n\nKorvex Error: unspecified error\n"
              "Korvex Warning: %x %%\nKorvex Warning: \n");
}

TEST_F(Lang, DebugSwitches) {
    // on and yes mean the same, as do off and no. api takes a number and sets both the switch and
    // the descriptor the trace is written to.
    auto r = run_statements("debug lex=off parse=no cmd=on bypass=yes alias=on label=on api=2");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(DebugFlags.cmd, 1);
    EXPECT_EQ(DebugFlags.bypass, 1);
    EXPECT_EQ(DebugFlags.alias, 1);
    EXPECT_EQ(DebugFlags.label, 1);
    EXPECT_EQ(DebugFlags.api, 2);
    EXPECT_EQ(DBApiTraceFd, 2);

    // Only descriptors 1 and 2 take the trace; the whole command is refused.
    r = run_statements("debug cmd=off api=3");
    EXPECT_EQ(r.err, "Korvex Error: named actual arg `api' of function `debug' must be 1 or 2 (0 turns it off)\n");
    EXPECT_EQ(DebugFlags.cmd, 1);
    EXPECT_EQ(DBApiTraceFd, 2);
    r = run_statements("debug api=0");
    EXPECT_EQ(DBApiTraceFd, 0);
    // A negative number turns the trace off like 0, and the stored switch becomes 0 rather than
    // -4.
    r = run_statements("debug api=-4");
    EXPECT_EQ(DBApiTraceFd, 0);
    EXPECT_EQ(DebugFlags.api, 0);
}

TEST_F(Lang, DebugTracesItsOwnCallOnceWhenHandleGoesOn) {
    // The trace says 8 named arguments though one is given: it counts those the command declares,
    // which are handle and the seven set in the test above.
    auto r = run_statements("debug handle=on");
    // Traced once, after the switch went on (the named argument's Assign is
    // evaluated before).
    size_t at = r.out.find("called: debug with 0 positional arguments and 8 named arguments\n");
    EXPECT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("called: debug", at + 1), std::string::npos);
    r = run_statements("debug handle=off");
    EXPECT_NE(r.out.find("called: debug"), std::string::npos);  // traced on entry, while handle was on
    r = run_statements("debug handle=off");
    EXPECT_EQ(r.out, "");
}

TEST_F(Lang, SetenvChangesTheEnvironment) {
    // The name ends at the first equals sign, so the second one stays in the value.
    auto r = run_statements("setenv \"KVX_TEST_VAR=one two=three\"");
    EXPECT_EQ(r.err, "");
    ASSERT_NE(std::getenv("KVX_TEST_VAR"), nullptr);
    EXPECT_STREQ(std::getenv("KVX_TEST_VAR"), "one two=three");
    // A name without an equals sign removes the variable.
    r = run_statements("setenv \"KVX_TEST_VAR\"");
    EXPECT_EQ(std::getenv("KVX_TEST_VAR"), nullptr);
    r = run_statements("setenv \"=x\"");
    EXPECT_EQ(r.err, "Korvex Error: arg-1 `=x' of function `setenv' is not of the form NAME=VALUE\n");
}

TEST_F(Lang, CatCopiesAFileWhole) {
    kvxtest::TempDir dir;
    std::string data;
    // 7919 is odd, so each run of 256 bytes holds every byte value once, zero included. A copy
    // that stopped at a zero byte or changed line ends would not match.
    for (unsigned i = 0; i < 300000; ++i) data += static_cast<char>((i * 7919u) % 256u);
    std::string path = dir.write("big.bin", data);
    std::string out = captured(1, [&] { EXPECT_EQ(lang_cat_file(path.c_str()), 0); });
    EXPECT_EQ(out.size(), data.size());
    // EXPECT_TRUE keeps a mismatch from printing both 300000-byte strings.
    EXPECT_TRUE(out == data);

    // A name with quotes, blanks and shell characters is only a name.
    std::string odd = dir.write("it's $HOME; rm x", "safe\n");
    auto r = run_statements("cat \"" + odd + "\"");
    EXPECT_EQ(r.out, "safe\n");
    EXPECT_EQ(r.err, "");

    std::string err = captured(2, [&] { EXPECT_EQ(lang_cat_file(dir.file("missing").c_str()), -1); });
    EXPECT_EQ(err, "cat: " + dir.file("missing") + ": No such file or directory\n");
    err = captured(2, [&] { EXPECT_EQ(lang_cat_file(dir.path().c_str()), -1); });
    EXPECT_EQ(err, "cat: " + dir.path() + ": Is a directory\n");
}

TEST_F(Lang, CatFindsTheHomeDirectory) {
    kvxtest::TempDir dir;
    dir.write("notes", "in home\n");
    // HOME is changed for the whole process, so the old value is kept here and put back before the
    // result is checked.
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", dir.path().c_str(), 1);
    std::string out = captured(1, [&] { lang_cat_file("~/notes"); });
    ::setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(out, "in home\n");
}

TEST_F(Lang, TheShellGetsDefaultSignalsAndItsStatusIsKept) {
    // Ignored signals stay ignored across exec. Ignoring both in this process makes the shell
    // inherit that unless lang_run_shell resets them first.
    auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
    auto old_fpe = std::signal(SIGFPE, SIG_IGN);
    std::string out = captured(1, [&] {
        // $$ is the shell's own process number, so grep reads the shell's signal mask and not its
        // own. The result is a wait status, hence the macros below.
        int status = lang_run_shell("grep SigIgn /proc/$$/status; exit 3");
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3);
    });
    // Restored before the ASSERT, which would leave the test early on failure.
    std::signal(SIGPIPE, old_pipe);
    std::signal(SIGFPE, old_fpe);
    ASSERT_EQ(out.substr(0, 8), "SigIgn:\t");
    // The mask is hexadecimal, with signal n at bit n - 1: SIGFPE is 8, so it shows as 80.
    unsigned long long mask = std::stoull(out.substr(8), nullptr, 16);
    EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u);
    EXPECT_EQ(mask & (1ull << (SIGFPE - 1)), 0u);
}

TEST_F(Lang, ShAndCshRunTheirLineAfterSetenv) {
    // The shells inherit the variable from this process's environment. The output order shows that
    // each line has finished before the next statement runs.
    auto r = run_statements("setenv \"KVX_SH_TEST=bar\"\nsh \"echo $KVX_SH_TEST\"\ncsh \"echo csh $KVX_SH_TEST\"");
    EXPECT_EQ(r.out, "bar\ncsh bar\n");
    ::unsetenv("KVX_SH_TEST");
}

// Run twice, so the global switch ends as it began.
TEST_F(Lang, MonitorToggles) {
    int before = GetMonitor();
    run_statements("monitor");
    EXPECT_EQ(GetMonitor(), !before);
    run_statements("monitor");
    EXPECT_EQ(GetMonitor(), before);
}

}  // namespace
