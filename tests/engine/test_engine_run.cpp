// The engine as a program: exit statuses, the prompt, standard input, the
// log file and the order of the start-up files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "common/quote.h"
#include "engine_test_util.h"

namespace {

using kvxtest::RunOptions;
using kvxtest::RunResult;
using kvxtest::TempDir;

// A working directory, a home and an installation directory of its own.
class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir(dir_.file("work").c_str(), 0755);
        ::mkdir(dir_.file("home").c_str(), 0755);
        ::mkdir(dir_.file("install").c_str(), 0755);
    }
    RunOptions options(std::vector<std::string> args, std::string input = "") const {
        RunOptions o;
        o.args = std::move(args);
        o.input = std::move(input);
        o.cwd = dir_.file("work");
        o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", dir_.file("home")}, {"VEZODURIVA", dir_.file("install")}};
        return o;
    }
    RunResult run(std::vector<std::string> args, std::string input = "") const {
        return kvxtest::run_engine(options(std::move(args), std::move(input)));
    }
    std::string log() const { return kvxtest::read_file(dir_.file("work/%korvex.log")); }
    static std::string host() {
        char h[256] = {0};
        ::gethostname(h, sizeof h - 1);
        return std::string(h).substr(0, 100);
    }
    static std::string header(const std::string &args) {
        return "# %korvex.log\n# Serial Korvex 4.1.1 run on " + host() + "\n# Command line: " +
               kvxtest::engine_path() + " " + args + "\n";
    }
    TempDir dir_;
};

TEST_F(Engine, ExitStatuses) {
    struct Case {
        std::vector<std::string> args;
        const char *input;
        int status;
        const char *err;
    };
    const Case cases[] = {
        {{"-version"}, "", 0, "korvexx version 4.1.1\n"},
        {{"-nowin", "-version"}, "", 0, "korvexx version 4.1.1\n"},
        {{"-nowin"}, "", 0, ""},
        {{"-nowin"}, "quit\necho \"not run\"\n", 0, ""},
        {{"-nowin"}, "end\n", 0, ""},
        {{"-nowin"}, "end_of_stdin\n", 0, ""},
        {{"-Korvex_version", "4.1.1", "-nowin"}, "", 0, ""},
        {{"-nowin", "-Korvex_version", "4.0"}, "", 5,
         "The CLI is unable to run due to:\n    The GUI is version 4.0,\n    while the CLI is version 4.1.1.\n"},
        {{"-nowin", "-s"}, "", 1, "Korvex Error: -s option requires a filename\n"},
        {{"-nowin", "-res"}, "", 1, "Korvex Error: -res option requires an integer resolution\n"},
        {{"-nowin", "-res", "wide"}, "", 1, "Korvex Error: -res option requires an integer resolution\n"},
        {{"-nowin", "-xres"}, "", 1, "Korvex Error: -xres option requires an integer resolution\n"},
        {{"-nowin", "-yres"}, "", 1, "Korvex Error: -yres option requires an integer resolution\n"},
        {{"-nowin", "-ppm"}, "", 1, "Korvex Error: -ppm option requires a filename\n"},
        {{"-nowin", "-ps"}, "", 1, "Korvex Error: -ps option requires a filename\n"},
        {{"-nowin", "-rps"}, "", 1, "Korvex Error: -rps option requires a filename\n"},
        {{"-nowin", "-tif"}, "", 1, "Korvex Error: -tif option requires a filename\n"},
        {{"-nowin", "-rgb"}, "", 1, "Korvex Error: -rgb option requires a filename\n"},
        {{"-nowin", "-banner"}, "", 1, "Korvex Error: -banner option requires a string\n"},
        {{"-nowin", "-Korvex_version"}, "", 1, "Korvex Error: -Korvex_version option requires a version\n"},
        {{"-nowin", "-stdio", "host"}, "", 1, "Korvex Error: -stdio option requires a host name and a port\n"},
        {{"-nowin", "-cmap"}, "", 1, "Korvex Error: -cmap option requires a colormap and a first cell\n"},
        {{"-nowin", "-bgfg", "ffffff"}, "", 1,
         "Korvex Error: -bgfg option requires a background and a foreground\n"},
    };
    for (const Case &c : cases) {
        RunResult r = run(c.args, c.input);
        std::string what = c.args.back();
        EXPECT_FALSE(r.timed_out) << what;
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.err, c.err) << what;
    }
}

TEST_F(Engine, VersionMismatchEndsBeforeAnyInputIsRead) {
    RunResult r = run({"-Korvex_version", "3.9", "-nowin"}, "echo \"never\"\n");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "");
}

TEST_F(Engine, PromptAndCommandCounter) {
    // Blank lines keep the number; the end of input reads one more empty
    // line before end_of_stdin ends the engine.
    RunResult r = run({"-nowin"}, "\n\necho \"x\"\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1-> 1-> 1-> x\n2-> 2-> 2-> ");
    EXPECT_EQ(r.err, "");
}

TEST_F(Engine, PromptNewlineWithQuietAndADatabaseArgument) {
    TempDir data;
    std::string db = data.write("run.hxf", std::string("\x89HXF\0\x01", 6));
    RunOptions o = options({"-q", "-n", db, "-nowin"}, "echo \"hidden\"\n");
    o.merge_err = true;
    RunResult r = kvxtest::run_engine(o);
    EXPECT_EQ(r.status, 0);
    // Brek reports every error while the file is opened, then the engine.
    EXPECT_EQ(r.out,
              "db_unk_Open: Not implemented: attempted BREK drivers: HXF NetCDF Stelk debug\n"
              "Korvex Error: (Open) -- Cannot open requested DB.\n1-> \n2-> \n2-> \n");
}

TEST_F(Engine, StatementsOfOneLineGiveOnePrompt) {
    RunResult r = run({"-nowin"}, "echo \"a\";echo \"b\" ; echo \"c\"\n");
    EXPECT_EQ(r.out, "1-> a\nb\nc\n2-> 2-> ");
}

TEST_F(Engine, TwoLinesArrivingTogetherAreBothServed) {
    RunOptions o = options({"-nowin"}, "echo \"one\"\necho \"two\"\n");
    o.close_stdin_after = "3-> ";
    RunResult r = kvxtest::run_engine(o);
    EXPECT_FALSE(r.timed_out) << "the second line was left waiting: " << r.out;
    EXPECT_EQ(r.out.substr(0, 20), "1-> one\n2-> two\n3-> ");
}

TEST_F(Engine, HistoryReferencesOnStandardInput) {
    RunResult r = run({"-nowin"}, "echo \"one\"\n!!\n!x\necho \"two\"\n!1\n");
    EXPECT_EQ(r.out,
              "1-> one\n2-> echo \"one\"\none\n3-> x: Event not found.\n3-> two\n4-> echo \"one\"\none\n"
              "5-> 5-> ");
    EXPECT_EQ(r.err, "Korvex Error: Bad history specification (input ignored).\n");
}

TEST_F(Engine, LogHoldsTheHeaderAndEveryLineOnceJoined) {
    RunResult r = run({"-nowin"}, "echo \\\n\"hi there\"   # greeting\n\n!!\nquit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1-> hi there\n2-> 2-> echo \"hi there\"   \nhi there\n3-> ");
    EXPECT_EQ(log(), header("-nowin ") + "echo \"hi there\"   # greeting\n\n!!\nquit\n");
}

TEST_F(Engine, LongLinesPassWhole) {
    std::string word(100000, 'w');
    RunResult r = run({"-nowin"}, "echo \"" + word + "\"\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1-> " + word + "\n2-> 2-> ");
    EXPECT_NE(log().find("echo \"" + word + "\"\n"), std::string::npos);
}

TEST_F(Engine, StartupFilesRunInTheirOrder) {
    dir_.write("home/.korvexinit", "echo \"korvexinit\"\n");
    dir_.write("install/aliases/init", "echo \"aliases\"\n");
    std::string a = dir_.write("work/a.kvx", "# first script\necho \"a\"");
    std::string b = dir_.write("work/b.kvx", "# second script\necho \"b\"\n");
    std::string s1 = dir_.write("work/s1.kvx", "echo \"s1\"");
    std::string s2 = dir_.write("work/s2.kvx", "echo \"s2\"\n");
    RunResult r = run({"-nowin", "a.kvx", "-s", "s1.kvx", "b.kvx", "-s", "s2.kvx"}, "echo \"stdin\"\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "korvexinit\naliases\na\nb\ns2\ns1\n1-> stdin\n2-> 2-> ");
    // aliases/init is read without echo; everything else reaches the log.
    EXPECT_EQ(log(), header("-nowin a.kvx -s s1.kvx b.kvx -s s2.kvx ") +
                         "echo \"korvexinit\"\n# first script\necho \"a\"\n# second script\necho \"b\"\n"
                         "echo \"s2\"\necho \"s1\"\necho \"stdin\"\n\n");
}

// A leading "~" of a file name reads as a shell reads it: "~/x" is the
// home folder's x, "~user/x" that user's, and "~name" of no user is the
// name itself.
TEST_F(Engine, TildeNamesAreReadAsTheShellReadsThem) {
    const std::string sample = std::string(KVX_BINARY_DIR) + "/samples/quad.brek";
    std::filesystem::copy_file(sample, dir_.file("work/~tilde.brek"));
    std::filesystem::copy_file(sample, dir_.file("home/q.brek"));
    dir_.write("home/notes", "in home\n");
    RunResult r = run({"-nowin"}, "open ~tilde.brek\nopen ~/q.brek\ncat ~/notes\nopen ~nosuchuser_kvx/q.brek\n");
    EXPECT_EQ(r.status, 0);
    // Each open that finds its file shows the file's information line.
    const std::string info = "\n\t'Korvex sample: quad meshes, materials, species'\n";
    EXPECT_NE(r.out.find("\tCurrent DB is: ~tilde.brek" + info), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("\tCurrent DB is: ~/q.brek" + info), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("in home\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err,
              "Korvex Error: Unable to determine file information for file \"~nosuchuser_kvx/q.brek\".\n"
              "DBOpen: File not found or invalid permissions: ~nosuchuser_kvx/q.brek\n"
              "Korvex Error: (Open) -- Cannot open requested DB.\n");
}

// A path typed without quotes is opened as typed, whatever its parts look
// like as numbers ("3d", "1E5", "2e", "109ebcd"): never the file the
// numbers' own spelling names, which each case also holds.  A part that
// reads as a number without its exponent is still warned of.
TEST_F(Engine, PathsAreOpenedAsTyped) {
    const std::string no_exponent = "Korvex Error: malformed numeric constant: no digits in exponent";
    const std::string here = dir_.file("work");
    const struct {
        std::string typed, rewritten;
        int warnings;
    } cases[] = {
        {"data/3d/quad.brek", "data/3e0/quad.brek", 1},
        {"run-1E5/quad.brek", "run-1e5/quad.brek", 0},
        {"run-2e/x.brek", "run-2e0/x.brek", 1},
        {"v1.5D3/x.brek", "v1.5e3/x.brek", 0},
        {"build-109ebcd3/x.brek", "build-109e0bcd3/x.brek", 1},
        {here + "/t-2e/data/3d/x.brek", here + "/t-2e0/data/3e0/x.brek", 2},
    };
    auto write = [](const std::string &path, const char *title) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, title, DB_HXF);
        ASSERT_NE(f, nullptr) << path;
        DBClose(f);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const bool absolute = c.typed[0] == '/';
        write(absolute ? c.typed : here + "/" + c.typed, "as typed");
        write(absolute ? c.rewritten : here + "/" + c.rewritten, "another file");
        RunResult r = run({"-nowin"}, "open " + c.typed + "\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("\tCurrent DB is: " + c.typed + "\n\t'as typed'\n"), std::string::npos) << r.out;
        // A message given again in one command is counted on its second line.
        EXPECT_EQ(r.err, c.warnings == 0   ? ""
                         : c.warnings == 1 ? no_exponent + "\n"
                                           : no_exponent + "\n" + no_exponent + " (1 more like this)\n");
    }
}

TEST_F(Engine, MissingInstallDirectoryIsReported) {
    // An engine outside any installation: nothing above its bin/ holds one.
    RunOptions o = options({"-nowin"});
    o.env.erase("VEZODURIVA");
    ::mkdir(dir_.file("bare").c_str(), 0755);
    ::mkdir(dir_.file("bare/bin").c_str(), 0755);
    o.program = dir_.file("bare/bin/korvexx");
    std::filesystem::copy_file(kvxtest::engine_path(), o.program);
    ::chmod(o.program.c_str(), 0755);
    RunResult r = kvxtest::run_engine(o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind("Korvex Error: You should set the VEZODURIVA environmental variable.", 0), 0u) << r.err;
}

TEST_F(Engine, WithoutTheVariableTheBuildTreeIsTheInstallation) {
    // The build tree's rgb.txt names the colour; its aliases/ holds the init.
    RunOptions o = options({"-nowin"}, "colordef 5 orange\nsource init\n");
    o.env.erase("VEZODURIVA");
    RunResult r = kvxtest::run_engine(o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(Engine, MissingScriptIsReportedAndSkipped) {
    RunResult r = run({"-nowin", "nosuch.kvx"}, "echo \"go on\"\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Korvex Error: Couldn't find file \"nosuch.kvx\" for sourcing.\n");
    EXPECT_EQ(r.out, "1-> go on\n2-> 2-> ");
}

TEST_F(Engine, SourcedFileRunsBeforeTheNextPrompt) {
    dir_.write("work/inc.kvx", "echo \"inside\"\necho \"still inside\"\n");
    RunResult r = run({"-nowin"}, "source inc.kvx\necho \"after\"\n");
    EXPECT_EQ(r.out, "1-> inside\nstill inside\n2-> after\n3-> 3-> ");
}

TEST_F(Engine, OldLogRunsAsAStartupScript) {
    ASSERT_EQ(run({"-nowin"}, "echo \"replayed\"\n").status, 0);
    std::filesystem::copy_file(dir_.file("work/%korvex.log"), dir_.file("work/old.log"));
    RunResult r = run({"-nowin", "old.log"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "replayed\n1-> 1-> ");
}

// The log named in its own directory replays the run that left it: it is
// not read while this run writes it (which would never end), and the new
// log holds the replayed lines, so it replays the same again.
TEST_F(Engine, LogReplaysInPlace) {
    ASSERT_EQ(run({"-nowin"}, "echo \"replayed\"\n").status, 0);
    for (int round = 0; round < 2; ++round) {
        RunResult r = run({"-nowin", "%korvex.log"});
        EXPECT_EQ(r.status, 0) << round;
        EXPECT_EQ(r.err, "") << round;
        EXPECT_EQ(r.out, "replayed\n1-> 1-> ") << round;
        std::string text = log();
        EXPECT_EQ(text.rfind(header("-nowin %korvex.log "), 0), 0u) << text;
        EXPECT_EQ(text.find("echo \"replayed\"\n"), text.rfind("echo \"replayed\"\n")) << text;
        EXPECT_LT(text.size(), 4096u);
    }
    // Sourced during a run, the log is the previous run's too.
    RunResult r = run({"-nowin"}, "source \"%korvex.log\"\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "1-> replayed\n2-> 2-> ");
}

// Once replayed, the previous run's log (deleted when this run's log took
// its name) is let go: the engine holds no deleted file open.
TEST_F(Engine, ReplayedLogIsClosedOnceRead) {
    ASSERT_EQ(run({"-nowin"}, "echo \"replayed\"\n").status, 0);
    RunResult r = run({"-nowin", "%korvex.log"}, "sh \"ls -l /proc/$PPID/fd\"\n");
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("replayed\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("%korvex.log"), std::string::npos) << "the new log: " << r.out;
    EXPECT_EQ(r.out.find("(deleted)"), std::string::npos) << r.out;
}

// A program the tests run holds only its standard descriptors and finds
// every signal at its default, none blocked, whatever the test process was
// handed: a deleted file a shell kept open, SIGPIPE ignored, SIGUSR1
// blocked.  Checks of the engine's descriptors and signals see its own.
TEST_F(Engine, RunsInheritNothingOfTheTestProcess) {
    char name[] = "/tmp/kvx-inherited-XXXXXX";
    const int held = ::mkstemp(name);
    ASSERT_GE(held, 0);
    ::unlink(name);
    auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
    sigset_t usr1, old_mask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &usr1, &old_mask);

    // The shell's own signals are read by the program it becomes: while it
    // starts a program it blocks every signal for a moment.
    RunOptions o = options({"-c", "ls /proc/$$/fd; exec grep -E '^Sig(Blk|Ign)' /proc/self/status"});
    o.program = "/bin/sh";
    RunResult r = kvxtest::run_engine(o);

    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    std::signal(SIGPIPE, old_pipe);
    ::close(held);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\n1\n2\nSigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

// Without a previous run's log there is nothing to replay: the log being
// written is refused as a script.
TEST_F(Engine, LogBeingWrittenIsNotReadAsAScript) {
    RunOptions o = options({"-nowin"}, "source \"%korvex.log\"\necho \"after\"\n");
    RunResult r = kvxtest::run_engine(o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Korvex Error: %korvex.log is the log this run is writing; it cannot be read as a script.\n");
    EXPECT_EQ(r.out, "1-> 2-> after\n3-> 3-> ");
}

TEST_F(Engine, LogOfScriptsWithoutFinalNewlinesReplays) {
    dir_.write("work/a.kvx", "# a\necho \"a\"");
    dir_.write("work/b.kvx", "# b\necho \"b\"");
    RunResult first = run({"-nowin", "a.kvx", "b.kvx"}, "echo \"c\"");
    ASSERT_EQ(first.out, "a\nb\n1-> c\n2-> ");
    std::filesystem::copy_file(dir_.file("work/%korvex.log"), dir_.file("work/old.log"));
    RunResult again = run({"-nowin", "old.log"});
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.out, "a\nb\nc\n1-> 1-> ");
}

TEST_F(Engine, LinesWithNulOrPastTheLimitAreRefusedWithOnePromptEach) {
    const std::string nul = "Korvex Error: Input line holds a NUL character (input ignored).\n";
    const std::string too_long = "Korvex Error: Input line longer than 1048576 bytes (input ignored).\n";
    std::string bad = std::string("echo \"a\0b\"\n", 11);
    RunResult r = run({"-nowin"}, bad + "echo \"" + std::string(1u << 20, 'x') + "\"\necho \"next\"\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1-> 1-> 1-> next\n2-> 2-> ");
    EXPECT_EQ(r.err, nul + too_long);
    // The refused line is logged whole; the one past the limit is not kept.
    EXPECT_EQ(log(), header("-nowin ") + bad + "echo \"next\"\n\n");

    dir_.write("work/s.kvx", std::string("echo \"one\"\r\n") + std::string("echo \"t\0o\"\r\n", 12) + "echo \"three\"\r\n");
    r = run({"-nowin", "-s", "s.kvx"}, "echo \"in\"\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "one\nthree\n1-> in\n2-> 2-> ");
    EXPECT_EQ(r.err, "Korvex Error: s.kvx, line 2: " + nul.substr(14));
}

// A start-up script is told by its leading '#' alone: an accented comment
// does not make it a database to open.  Lines are counted across joined
// continuation lines when one is refused.
TEST_F(Engine, AScriptWithBytesBeyondAsciiRuns) {
    dir_.write("work/t.kvx", "# Temp\xc3\xa9rature\necho \"caf\xc3\xa9\"\n");
    RunResult r = run({"-nowin", "t.kvx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "caf\xc3\xa9\n1-> 1-> ");
    EXPECT_EQ(r.err, "");

    dir_.write("work/u.kvx", std::string("# \xff\necho \\\n\"a\"\necho \"b\0\"\necho \"c\"\n", 34));
    r = run({"-nowin", "u.kvx"});
    EXPECT_EQ(r.out, "a\nc\n1-> 1-> ");
    EXPECT_EQ(r.err, "Korvex Error: u.kvx, line 4: Input line holds a NUL character (input ignored).\n");
}

// Names the front end quotes (file names, save names, banners) come back
// whole, and the line after them is served: an escaped quote neither ends
// the string for the comment cutter nor lets a '#' cut the line.
TEST_F(Engine, QuotedNamesWithQuotesHashesAndBackslashesComeBackWhole) {
    const char *names[] = {"q\"#h.brek", "Pipe 2\" #3", "a\"\\b", "trail\\", "x\\\"#y\\", "\"#"};
    for (const char *name : names) {
        std::string quoted;
        ASSERT_EQ(kvx_quote_name(name, quoted), 0);
        RunResult r = run({"-nowin"}, "echo " + quoted + ";echo \"same\" # c\necho \"next\"\n");
        EXPECT_EQ(r.out, "1-> " + std::string(name) + "\nsame\n2-> next\n3-> 3-> ") << quoted;
        EXPECT_EQ(r.err, "") << quoted;
    }
}

// One message per cause per command: a thousand surplus arguments give
// one line, the command ends with the number left out, and the next
// command reports the same cause again.
TEST_F(Engine, ARepeatedMessageIsPrintedOncePerCommand) {
    std::string args;
    for (int i = 1; i <= 1000; ++i) args += " " + std::to_string(i);
    RunResult r = run({"-nowin"}, "echo" + args + "\necho" + args + "\n");
    const std::string ignored =
        "Korvex Error: too many positional arguments for function `echo' (following actual arguments are ignored)";
    const std::string each = ignored + "\nKorvex Error: too many positional arguments for function `echo', "
                                       "expected 1, got 80\n" + ignored + " (919 more like this)\n";
    EXPECT_EQ(r.err, each + each);
    EXPECT_EQ(r.out, "1-> 2-> 3-> 3-> ");
}

TEST_F(Engine, HistoryExpansionPastTheLimitIsRefused) {
    std::string word(600000, 'w');
    RunResult r = run({"-nowin"}, "echo \"" + word + "\"\n!!;!!\necho \"after\"\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1-> " + word + "\n2-> 2-> after\n3-> 3-> ");
    EXPECT_EQ(r.err, "Korvex Error: Bad history specification (input ignored).\n");
}

TEST_F(Engine, ClosedStandardDescriptorsDoNotBecomeTheLog) {
    RunOptions o = options({"-nowin"}, "echo \"x\"\n");
    o.close_fds = {1, 2};
    RunResult r = kvxtest::run_engine(o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(log(), header("-nowin ") + "echo \"x\"\n\n");
    o.close_fds = {0};
    r = kvxtest::run_engine(o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1-> 1-> ");
    EXPECT_EQ(log(), header("-nowin ") + "\n");
}

// The warning of a log that cannot be kept, for the working directory.
std::string unopened_log_warning(const std::string &dir, const char *why) {
    return "Korvex Warning: Unable to open the log file \"%korvex.log\" in " +
           std::filesystem::canonical(dir).string() + ": " + why + ".  This run is not logged.\n";
}

TEST_F(Engine, LogIsNotWrittenThroughASymbolicLink) {
    std::string victim = dir_.write("victim", "keep me\n");
    ASSERT_EQ(::symlink(victim.c_str(), dir_.file("work/%korvex.log").c_str()), 0);
    RunResult r = run({"-nowin"}, "echo \"x\"\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1-> x\n2-> 2-> ");
    EXPECT_EQ(r.err, unopened_log_warning(dir_.file("work"), "it is a symbolic link"));
    EXPECT_EQ(kvxtest::read_file(victim), "keep me\n");
    struct stat st;
    ASSERT_EQ(::lstat(dir_.file("work/%korvex.log").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A log that cannot be kept (here a directory takes its name; a folder the
// user may not write does the same) is told once, and the run goes on.
TEST_F(Engine, LogThatCannotBeKeptIsToldOnce) {
    ASSERT_EQ(::mkdir(dir_.file("work/%korvex.log").c_str(), 0755), 0);
    RunResult r = run({"-nowin"}, "echo \"x\"\necho \"y\"\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1-> x\n2-> y\n3-> 3-> ");
    EXPECT_EQ(r.err, unopened_log_warning(dir_.file("work"), "it is not a regular file"));
    // Warnings switched off leave it out; a log that opens says nothing.
    r = run({"-nowin", "-nowarn"}, "echo \"x\"\n");
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(::rmdir(dir_.file("work/%korvex.log").c_str()), 0);
    r = run({"-nowin"}, "echo \"x\"\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(log(), header("-nowin ") + "echo \"x\"\n\n");
}

// As `make demo` runs it: in a directory whose data/ holds the samples.
TEST_F(Engine, DemoScriptRunsCleanly) {
    ::mkdir(dir_.file("work/data").c_str(), 0755);
    std::string quad = kvxtest::read_file(std::string(KVX_BINARY_DIR) + "/samples/quad.brek");
    ASSERT_FALSE(quad.empty());
    dir_.write("work/data/quad.brek", quad);
    dir_.write("work/data/ucd.brek", kvxtest::read_file(std::string(KVX_BINARY_DIR) + "/samples/ucd.brek"));
    RunResult r = run({"-nowin", std::string(KVX_SOURCE_DIR) + "/demo/demo.kvx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("twice -- Min = 3.15 (zone 0)   Max = 20.85 (zone 79)"), std::string::npos);
    EXPECT_NE(kvxtest::read_file(dir_.file("work/demo_curves.txt")).find("# "), std::string::npos);
}

}  // namespace
