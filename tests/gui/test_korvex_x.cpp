// The whole front end on an X server: against the real engine, and as a
// program against the fake engine (its engine arguments and its ends).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "gui/korvex.h"
#include "gui/standins.h"
#include "tests/gui/gui_test_util.h"

namespace {

using Words = std::vector<std::string>;
using ::testing::ExitedWithCode;

// Both programs are taken from the build directory, so the tests run what was just built and not
// an installed copy.
const std::string korvex = std::string(KVX_BINARY_DIR) + "/bin/korvex";
const std::string korvexx = std::string(KVX_BINARY_DIR) + "/bin/korvexx";

// The front end in this process, with its own HOME and installation
// directory; `started` runs at the engine's first prompt.  Standard output
// joins standard error for the death test's match.
void run_korvex(const std::string &home, void (*started)(XtAppContext)) {
    dup2(2, 1);
    setenv("HOME", home.c_str(), 1);
    setenv("VEZODURIVA", home.c_str(), 1);
    gui_standins_quiet(true);
    // The hook has to be in place before korvex_main, which runs the event loop and calls it from
    // inside.
    korvex_set_started_hook(started);
    std::string x = korvexx;
    // The argument vector needs writable strings and a closing null, which the count of 3 leaves
    // out.
    std::vector<char *> argv = {const_cast<char *>("korvex"), const_cast<char *>("-x"), &x[0], nullptr};
    korvex_main(3, argv.data());
    // Reached if korvex_main returns. No test expects status 98, so that shows as a failure, and
    // _Exit ends the child without running exit handlers taken over from the test program.
    std::_Exit(98);
}

class RealEngine : public ::testing::Test {
protected:
    // The directory is made and removed around the death test. The child ends inside the test
    // body, so removing it is left to the parent.
    void SetUp() override { home = make_temp_dir(); }
    void TearDown() override { remove_tree(home); }
    std::string home;
};

TEST_F(RealEngine, StartsSendsACommandShowsItsOutputAndQuits) {
    EXPECT_EXIT(run_korvex(home,
                           [](XtAppContext) {
                               // Each check ends the child with its own status, 3, 4 or 5, so a
                               // failing run tells which one it was.
                               if (!first_prompt_seen || !engine_idle) std::_Exit(3);
                               // A busy cursor argument of 2 is refused with -1, while 1 and 0
                               // switch it on and off and return 0.
                               if (set_busy_cursor(2) != -1 || set_busy_cursor(1) != 0 || set_busy_cursor(0) != 0)
                                   std::_Exit(5);
                               send_command("echo \"hello from korvex\"\n");
                               // The engine is another process, so its answer can be looked for
                               // just after it is idle again.
                               wait_engine_idle();
                               if (gui_output_text().find("hello from korvex\n") == std::string::npos) std::_Exit(4);
                               exit_cleanup();
                           }),
                ExitedWithCode(0), "^$");
}

TEST_F(RealEngine, KilledEngineIsReportedAndKorvexFails) {
    // The hook returns after the kill, and the front end has to notice the engine's end by itself.
    // SIGKILL is the signal 9 in the message.
    EXPECT_EXIT(run_korvex(home, [](XtAppContext) { kill(engine_pid, SIGKILL); }), ExitedWithCode(1),
                "^The Korvex Command Line Interface \\(korvexx\\) was ended by signal 9\\.\n$");
}

TEST_F(RealEngine, ErrorLinesReachTheMessageHandler) {
    EXPECT_EXIT(run_korvex(home,
                           [](XtAppContext) {
                               // Drops calls recorded during start-up, so that a message found
                               // below comes from the bad command.
                               gui_standin_calls().clear();
                               send_command("nosuchcommand 1\n");
                               wait_engine_idle();
                               bool shown = false;
                               // Tests just the start of each call, kind 0 for an error, because
                               // the wording after it is the engine's own.
                               for (const std::string &c : gui_standin_calls())
                                   shown = shown || c.rfind("show_message 0 ", 0) == 0;
                               if (!shown) std::_Exit(3);
                               exit_cleanup();
                           }),
                ExitedWithCode(0), "^$");
}

// The program with the fake engine: the engine's whole argument vector.
TEST(KorvexProgram, EngineArgumentsOnATrueColorScreen) {
    FakeEngine fake("prompt\nexit 0\n");
    const char *display = getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    ProgramResult r = run_program({korvex, "-geometry", "640x480+5+5", "-display", display, "-x", fake_engine_path(),
                                   "-np", "1", "data.brk"},
                                  {"KVX_FAKE_DIR=" + fake.dir, "HOME=" + fake.dir});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "The Korvex Command Line Interface (korvexx) exited with an exit status of 0.\n");
    Words argv = fake.argv();
    // The total is 3 leading words, one that is not compared, 6 for display, file and geometry,
    // and 2 each for the window and the version. A word passed on by mistake would change it.
    ASSERT_EQ(argv.size(), 14u);
    EXPECT_EQ(Words(argv.begin(), argv.begin() + 3), (Words{fake_engine_path(), "-stdio", host_name()}));
    EXPECT_EQ(Words(argv.begin() + 4, argv.begin() + 10),
              (Words{"-display", display, "data.brk", "-v", "-geometry", "640x480+5+5"}));
    EXPECT_EQ(argv[10], "-winid");
    // The window number differs from run to run, so it is checked for form alone: decimal, not
    // zero and without leading zeros.
    EXPECT_TRUE(std::regex_match(argv[11], std::regex("[1-9][0-9]*"))) << argv[11];
    EXPECT_EQ(Words(argv.begin() + 12, argv.end()), (Words{"-Korvex_version", "4.1.1"}));
}

TEST(KorvexProgram, ColormappedScreenSharesCells) {
    FakeEngine fake("prompt\nexit 0\n");
    std::string display = getenv("DISPLAY");
    // Replaces the screen number by 1. A dot counts just when it comes after the last colon:
    // ":5.0" becomes ":5.1", while the dot in "host.net:5" is part of the host name and the result
    // is "host.net:5.1".
    display = display.substr(0, display.rfind('.') < display.size() && display.rfind('.') > display.rfind(':')
                                    ? display.rfind('.')
                                    : display.size()) +
              ".1";
    ProgramResult r = run_program({korvex, "-display", display, "-x", fake_engine_path()},
                                  {"KVX_FAKE_DIR=" + fake.dir, "HOME=" + fake.dir});
    EXPECT_EQ(r.status, 0) << r.err;
    Words argv = fake.argv();
    ASSERT_GE(argv.size(), 2u);
    // The colormap option comes last, so it is found from the end whatever stands before it. Its
    // value is two numbers joined by an underscore.
    EXPECT_EQ(argv[argv.size() - 2], "-cmap");
    EXPECT_TRUE(std::regex_match(argv.back(), std::regex("[0-9]+_[0-9]+"))) << argv.back();
}

TEST(KorvexProgram, VersionRefusedByTheEngine) {
    // The fake engine writes its line to standard error and ends with status 5 without giving a
    // prompt.
    FakeEngine fake("stderr The CLI is unable to run due to:\\n\nexit 5\n");
    ProgramResult r =
        run_program({korvex, "-x", fake_engine_path()}, {"KVX_FAKE_DIR=" + fake.dir, "HOME=" + fake.dir});
    EXPECT_EQ(r.status, 1);
    // The engine's line comes first, on standard output although it was written to standard error,
    // and the front end's explanation follows. The status is the front end's own 1, not the
    // engine's 5.
    EXPECT_EQ(r.out,
              "The CLI is unable to run due to:\n"
              "Korvex is unable to run due to:\n"
              "    The GUI is version 4.1.1,\n"
              "    while the CLI is a different version.\n"
              "\n"
              "Please check that Korvex has been installed correctly.\n");
}

}  // namespace
