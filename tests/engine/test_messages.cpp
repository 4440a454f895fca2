// Message output: the five reporting functions and their switches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "common/safe_file.h"
#include "engine/shell/messages.h"
#include "engine_test_util.h"

namespace {

// Text from files is read in the user's character set: these tests hold
// it to UTF-8, whatever the environment they were started from says.
const bool utf8_locale = ::setenv("LC_ALL", "C.UTF-8", 1) == 0;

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

// ------------------------------------------------------------ shown text

// Each control character (C0, DEL, C1) and each byte that begins no UTF-8
// character is one '?'; every character passes as it is.
TEST(ShownText, ControlsAndStrayBytesAreOneStandInEach) {
    ASSERT_TRUE(utf8_locale);
    struct Case {
        const char *what, *in, *out;
    };
    const Case cases[] = {
        {"clear screen", "a\x1b[2Jb", "a?[2Jb"},
        {"window title (OSC, BEL)", "\x1b]0;owned\x07name", "?]0;owned?name"},
        {"window title (OSC, ST)", "\x1b]2;t\x1b\\x", "?]2;t?\\x"},
        {"raw C1 CSI byte", "a\x9b" "31mb", "a?31mb"},
        {"C1 CSI as UTF-8 (U+009B)", "a\xc2\x9b" "31mb", "a?31mb"},
        {"line feed, return, tab", "x\nactivate 3\r\t", "x?activate 3??"},
        {"bell, backspace, DEL", "\x07\x08\x7f", "???"},
        {"stray continuation, 0xff", "\x80\xff", "??"},
        {"overlong '/'", "\xc0\xaf", "??"},
        {"surrogate", "\xed\xa0\x80", "???"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "????"},
        {"cut short at the end", "ab\xe6\x97", "ab??"},
        {"cut short by ASCII", "\xe6\x97x", "??x"},
        {"valid UTF-8", "\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xe2\x98\x83 \xf0\x9d\x84\x9e",
         "\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xe2\x98\x83 \xf0\x9d\x84\x9e"},
        {"no-break space (after C1)", "\xc2\xa0", "\xc2\xa0"},
        {"plain", "rect2d_lin", "rect2d_lin"},
        {"empty", "", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(ShownText(c.in), c.out) << c.what;
    EXPECT_EQ(ShownText(nullptr), "");
}

// A listing's column is a number of characters shown: cut or padded.
TEST(ShownText, FitCountsCharactersShown) {
    ASSERT_TRUE(utf8_locale);
    struct Case {
        const char *in;
        int width;
        const char *out;
    };
    const Case cases[] = {
        {"\xc3\xa9\xe6\x97\xa5\xe6\x9c\xac", 5, "\xc3\xa9\xe6\x97\xa5\xe6\x9c\xac  "},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x83\x86", 3, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
        {"abcdefghij", 4, "abcd"},
        {"\x1b[2J", 6, "?[2J  "},
        {"\xff\xfe", 3, "?? "},
        {"x", 0, ""},
        {nullptr, 3, "   "},
    };
    for (const Case &c : cases) EXPECT_EQ(ShownTextFit(c.in, c.width), c.out) << (c.in ? c.in : "(none)");
}

// printf's conversions but %s are printf's own.
template <typename... A>
void expect_as_printf(const char *format, A... args) {
    char want[256];
    std::snprintf(want, sizeof want, format, args...);
    EXPECT_EQ(ShownFormatf(format, args...), want) << format;
}

TEST(ShownText, FormatKeepsEveryOtherConversion) {
    expect_as_printf("%d|%5d|%-5d|%05d|%+d|% d", 42, -42, 42, 42, 42, 42);
    expect_as_printf("%x %X %#o %u", 255u, 255u, 8u, 4000000000u);
    expect_as_printf("%ld %lld %zu %hd %hhd", -7L, 1LL << 40, static_cast<size_t>(99), 7, 65);
    expect_as_printf("%g %f %.3f %10.4e %#-9.4g| %E", 1.5, 0.1, 2.0 / 3, 12345.678, 0.5, 1e300);
    expect_as_printf("%Lg", 1.25L);
    expect_as_printf("%*d|%-*d|%.*f", 6, 1, 6, 2, 2, 3.14159);
    expect_as_printf("%*d|", -6, 1);
    expect_as_printf("%c%c 100%%", 'A', 'z');
}

TEST(ShownText, FormatShowsStringsInCharacters) {
    ASSERT_TRUE(utf8_locale);
    EXPECT_EQ(ShownFormatf("mesh %s.", "m\x1b[2J"), "mesh m?[2J.");
    EXPECT_EQ(ShownFormatf("[%-8s]", "\xc3\xa9\xe6\x97\xa5"), "[\xc3\xa9\xe6\x97\xa5      ]");
    EXPECT_EQ(ShownFormatf("[%5s]", "\xc3\xa9"), "[    \xc3\xa9]");
    EXPECT_EQ(ShownFormatf("[%.2s]", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"), "[\xe6\x97\xa5\xe6\x9c\xac]");
    EXPECT_EQ(ShownFormatf("[%*.*s]", -4, 1, "ab"), "[a   ]");
    EXPECT_EQ(ShownFormatf("%c|%c", 27, 'x'), "?|x");
}

// A name with a line feed never starts a line of its own in what the front
// end reads.
TEST_F(Messages, FormattedErrorsShowTheirNames) {
    ASSERT_TRUE(utf8_locale);
    CaptureFd err(2);
    ErrorMsgf("(MBMD_Get) Could not read mesh %s.", "m\nactivate 3\x1b]0;x\x07");
    EXPECT_EQ(err.text(), "Korvex Error: (MBMD_Get) Could not read mesh m?activate 3?]0;x?.\n");
}

TEST_F(Messages, OverlongFormattedErrorIsCutBetweenCharacters) {
    ASSERT_TRUE(utf8_locale);
    std::string name;
    for (int i = 0; i < 3000; ++i) name += "\xc3\xa9";
    CaptureFd err(2);
    ErrorMsgf("file  %s", name.c_str());
    // 4095 bytes would end inside an 'é': the cut is one byte before.
    EXPECT_EQ(err.text(), "Korvex Error: file  " + name.substr(0, 2 * 2044) + "\n");
}

}  // namespace
