// Message output: the five reporting functions and their switches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "common/safe_file.h"
#include "engine/shell/messages.h"
#include "engine_test_util.h"

namespace {

using kvxtest::captured;
using kvxtest::CaptureFd;

// What f writes on standard output and on standard error.
template <typename F>
std::pair<std::string, std::string> out_and_err(F &&f) {
    std::string out;
    std::string err = captured(2, [&] { out = captured(1, f); });
    return {out, err};
}

// Every test leaves the switches on, as the engine starts.
class Messages : public ::testing::Test {
protected:
    void TearDown() override {
        SetMsgOutput("error", 1);
        SetMsgOutput("warn", 1);
        SetMsgOutput("fatal", 1);
        SetInfoOutput(1);
    }
};

TEST_F(Messages, LinesHaveTheirPrefixesAndStreams) {
    auto [out, err] = out_and_err([] {
        ErrorMsg("(winset) -- Illegal window ID");
        WarningMsg("careful");
        InfoMsg("listing");
    });
    EXPECT_EQ(err, "Korvex Error: (winset) -- Illegal window ID\nKorvex Warning: careful\n");
    EXPECT_EQ(out, "listing\n");
}

TEST_F(Messages, TextIsNeverAFormat) {
    EXPECT_EQ(captured(2, [] { ErrorMsg("100%s %d %n"); }), "Korvex Error: 100%s %d %n\n");
    EXPECT_EQ(captured(1, [] { InfoMsg("50% done"); }), "50% done\n");
}

TEST_F(Messages, SwitchNamesAreExact) {
    struct Case { const char *name; int on; int result; };
    const Case cases[] = {
        {"error", 1, 1}, {"warn", 0, 0}, {"fatal", 7, 1}, {"warn", -3, 1},
        {"warning", 0, -1}, {"Error", 0, -1}, {"", 0, -1}, {"errors", 0, -1},
    };
    for (const Case &c : cases) EXPECT_EQ(SetMsgOutput(c.name, c.on), c.result) << c.name;
    // Neither "warning" nor "Error" switched anything off.
    CaptureFd err(2);
    ErrorMsg("e");
    WarningMsg("w");
    EXPECT_EQ(err.text(), "Korvex Error: e\nKorvex Warning: w\n");
}

TEST_F(Messages, QuietSilencesWarningsAndInformationButNotErrors) {
    SetInfoOutput(0);
    SetMsgOutput("warn", 0);
    EXPECT_EQ(GetInfoOutput(), 0);
    auto [out, err] = out_and_err([] {
        WarningMsg("w");
        InfoMsg("i");
        ErrorMsg("e");
    });
    EXPECT_EQ(err, "Korvex Error: e\n");
    EXPECT_EQ(out, "");
}

TEST_F(Messages, ErrorOutputOffSilencesFormattedErrorsToo) {
    SetMsgOutput("error", 0);
    CaptureFd err(2);
    ErrorMsg("e");
    ErrorMsgf("arg-%d `%s' of function `%s' %s", 1, "x", "plot", "is not a number");
    EXPECT_EQ(err.text(), "");
}

TEST_F(Messages, FormattedError) {
    CaptureFd err(2);
    ErrorMsgf("arg-%d `%s' of function `%s' %s", 2, "foo", "winset", "is not an integer");
    EXPECT_EQ(err.text(), "Korvex Error: arg-2 `foo' of function `winset' is not an integer\n");
}

TEST_F(Messages, OverlongFormattedErrorIsCutAtItsBuffer) {
    std::string name(10000, 'n');
    CaptureFd err(2);
    ErrorMsgf("file %s", name.c_str());
    std::string expected = "Korvex Error: " + ("file " + name).substr(0, ERRORMSGF_BUFSIZE - 1) + "\n";
    EXPECT_EQ(err.text(), expected);
}

// Within a command a repeated text is printed once; the command ends with
// each such text and the number of repeats dropped, in the order the texts
// came, errors and warnings apart.  Texts printed once get nothing more,
// nor does a command inside the command end the outer one's count.
TEST_F(Messages, ACommandEndsWithTheNumberOfRepeatsItDropped) {
    auto [out, err] = out_and_err([] {
        MsgCommandScope command;
        for (int i = 0; i < 5; ++i) WarningMsg("zone skipped");
        ErrorMsg("once");
        {
            MsgCommandScope inner;
            ErrorMsg("no file");
            WarningMsg("zone skipped");
        }
        ErrorMsg("no file");
        ErrorMsg("zone skipped");
        ErrorMsg("zone skipped");
    });
    EXPECT_EQ(err,
              "Korvex Warning: zone skipped\n"
              "Korvex Error: once\n"
              "Korvex Error: no file\n"
              "Korvex Error: zone skipped\n"
              "Korvex Warning: zone skipped (5 more like this)\n"
              "Korvex Error: no file (1 more like this)\n"
              "Korvex Error: zone skipped (1 more like this)\n");
    EXPECT_EQ(out, "");
    // The next command starts with nothing counted.
    std::string again = captured(2, [] {
        MsgCommandScope command;
        WarningMsg("zone skipped");
    });
    EXPECT_EQ(again, "Korvex Warning: zone skipped\n");
}

// A class switched off counts nothing and reports nothing.
TEST_F(Messages, SilencedRepeatsAreNotReported) {
    std::string err = captured(2, [] {
        MsgCommandScope command;
        SetMsgOutput("warn", 0);
        WarningMsg("w");
        WarningMsg("w");
        SetMsgOutput("warn", 1);
        ErrorMsg("e");
    });
    EXPECT_EQ(err, "Korvex Error: e\n");
}

TEST(MessagesDeathTest, FatalErrorExitsWithNine) {
    EXPECT_EXIT(FatalMsg("out of memory"), ::testing::ExitedWithCode(9),
                "^Korvex Fatal Error: out of memory\n$");
}

// A fatal end, from the engine's thread or at once from any thread,
// undoes the writes under way: the file being replaced keeps its old
// contents and no temporary is left beside it.
TEST(MessagesDeathTest, FatalErrorsUndoUnfinishedWrites) {
    struct Case {
        const char *what;
        void (*end)(const char *);
    };
    const Case cases[] = {{"FatalMsg", [](const char *t) { FatalMsg(t); }},
                          {"FatalMsgNow", [](const char *t) { FatalMsgNow(t); }}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kvxtest::TempDir dir;
        const std::string path = dir.write("saved.txt", "old\n");
        EXPECT_EXIT(
            {
                SafeFile f;
                if (safe_open(&f, path.c_str()) == 0 && ::write(f.fd, "half", 4) == 4) c.end("out of memory");
                std::exit(1);
            },
            ::testing::ExitedWithCode(FATAL_EXIT_STATUS), "Korvex Fatal Error: out of memory");
        EXPECT_EQ(kvxtest::read_file(path), "old\n");
        size_t files = 0;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
            (void)entry;
            files++;
        }
        EXPECT_EQ(files, 1u) << "a temporary was left";
    }
}

TEST(MessagesDeathTest, SilencedFatalErrorStillExitsWithNine) {
    EXPECT_EXIT(
        {
            SetMsgOutput("fatal", 0);
            FatalMsg("out of memory");
        },
        ::testing::ExitedWithCode(9), "^$");
}

TEST(MessagesDeathTest, TerminateUsesTheStatus) {
    EXPECT_EXIT(Terminate(1), ::testing::ExitedWithCode(1), "");
}

}  // namespace
