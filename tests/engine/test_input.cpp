// The input stack: string and file sources, their order, comments,
// continuation lines, sourcing files, and the line buffer under stdin.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/shell/input.h"
#include "engine/shell/linebuf.h"
#include "engine/program/mainloop.h"
#include "engine_test_util.h"

namespace {

using kvxtest::CaptureFd;
using kvxtest::TempDir;

// Reads characters until the stack is empty.
std::string read_all() {
    // Taking characters stops at the first negative value. The value stays an int until that test,
    // so byte 0xff (255) is added to the text and not taken for the end.
    std::string s;
    for (int c; (c = input_next_char()) >= 0;) s += static_cast<char>(c);
    return s;
}

// Gives each test an empty input stack and an environment without VEZODURIVA, so a lookup in the
// install directory happens only where the test sets the variable itself. The stack and the
// environment belong to the whole process, hence the restoring in TearDown.
class Input : public ::testing::Test {
protected:
    void SetUp() override {
        kvxtest::empty_input_stack();
        // The comma keeps both assignments under the if. The value is copied before unsetenv,
        // after which the pointer from getenv may no longer be valid.
        if (const char *v = std::getenv("VEZODURIVA")) saved_home_ = v, had_home_ = true;
        ::unsetenv("VEZODURIVA");
    }
    void TearDown() override {
        if (had_home_) ::setenv("VEZODURIVA", saved_home_.c_str(), 1);
        else ::unsetenv("VEZODURIVA");
    }
    TempDir dir_;

private:
    std::string saved_home_;
    // Tells a variable that was not set from one set to an empty value; saved_home_ is empty in
    // both cases.
    bool had_home_ = false;
};

TEST_F(Input, StringsAreReadLastPushedFirst) {
    input_push_string("c");
    // An empty source between two others must not read as the end of input: after "ab" the reading
    // has to go on to "c".
    input_push_string("");
    input_push_string("ab");
    EXPECT_EQ(input_ready(), 1);
    EXPECT_EQ(read_all(), "abc");
    EXPECT_EQ(input_ready(), 0);
    EXPECT_EQ(input_next_char(), -1);
}

TEST_F(Input, UngetGivesTheCharacterBackFirst) {
    input_push_string("xy");
    EXPECT_EQ(input_next_char(), 'x');
    input_unget_char('x');
    // Giving back 0 must add nothing. If it were stored, a NUL would come before the "x" given
    // back just above.
    input_unget_char(0);
    EXPECT_EQ(read_all(), "xy");
}

TEST_F(Input, CharactersAboveAsciiAreNotTheEnd) {
    // Bytes have to come back as 0 to 255. Read as a signed char, 0xff would be -1, the value that
    // means the end.
    input_push_string("\xc3\xa9\xff");
    EXPECT_EQ(input_next_char(), 0xc3);
    EXPECT_EQ(input_next_char(), 0xa9);
    EXPECT_EQ(input_next_char(), 0xff);
    EXPECT_EQ(input_next_char(), -1);
}

TEST_F(Input, FileWithoutFinalNewlineYieldsItsLastLine) {
    ASSERT_EQ(input_source_file(dir_.write("f.kvx", "one\ntwo").c_str(), 0), 0);
    EXPECT_EQ(input_ready(), 1);
    EXPECT_EQ(read_all(), "one\ntwo");
}

TEST_F(Input, SourcesAreReadInTheReverseOrderOfPushing) {
    ASSERT_EQ(input_source_file(dir_.write("a.kvx", "from a\n").c_str(), 0), 0);
    input_push_string("string\n");
    ASSERT_EQ(input_source_file(dir_.write("b.kvx", "from b\n").c_str(), 0), 0);
    EXPECT_EQ(read_all(), "from b\nstring\nfrom a\n");
}

TEST_F(Input, FileLinesLoseTheirComments) {
    // A comment is cut up to its newline but not including it, so the statement before it still
    // ends and a line that is all comment reads as an empty one.
    input_source_file(dir_.write("c.kvx", "plot mesh # note\necho \"a#b\" # c\n# whole line\n").c_str(), 0);
    EXPECT_EQ(read_all(), "plot mesh \necho \"a#b\" \n\n");
}

TEST_F(Input, StripCommentTable) {
    struct Case { const char *line, *stripped; };
    // A backslash inside double quotes takes the next character with it. In q\"#h the quote is
    // escaped, the string stays open and the # is kept; in "a\\" the backslashes pair up, the
    // quote closes the string and the # after it starts a comment. A quote never closed protects
    // the rest of its line. "x#" has no newline, yet gains one when its comment is cut.
    const Case cases[] = {
        {"plot mesh # c\n", "plot mesh \n"},
        {"echo \"a#b\" # c\n", "echo \"a#b\" \n"},
        {"echo 'a#b'\n", "echo 'a\n"},          // single quotes do not protect
        {"#all\n", "\n"},
        {"no comment\n", "no comment\n"},
        {"\"open # quote\n", "\"open # quote\n"},
        {"x#", "x\n"},
        {"open \"d/q\\\"#h.brek\";cd \"/\";\n", "open \"d/q\\\"#h.brek\";cd \"/\";\n"},
        {"echo \"a\\\\\" # c\n", "echo \"a\\\\\" \n"},
        {"echo \"\\\\\\\"#\" #c\n", "echo \"\\\\\\\"#\" \n"},
    };
    for (const Case &c : cases) {
        // Stripping changes the string in place, so it works on a copy and c.line stays whole for
        // the failure message.
        std::string line = c.line;
        input_strip_comment(line);
        EXPECT_EQ(line, c.stripped) << c.line;
    }
}

TEST_F(Input, ContinuedLinesAreJoined) {
    // The backslash and its newline both go while the blank before them stays, which gives "a b
    // c". A backslash that ends the file with nothing to join is dropped too.
    input_source_file(dir_.write("k.kvx", "echo a \\\nb \\\nc\nnext\nlast\\").c_str(), 0);
    EXPECT_EQ(read_all(), "echo a b c\nnext\nlast");
}

TEST_F(Input, LinesBelowTheInputLimitPassWhole) {
    std::string longline = "echo " + std::string(200000, 'x') + "\n";
    std::string continued = std::string(3000, 'a') + "\\\n" + std::string(3000, 'b') + "\n";
    input_source_file(dir_.write("long.kvx", longline + continued).c_str(), 0);
    EXPECT_EQ(read_all(), longline + std::string(3000, 'a') + std::string(3000, 'b') + "\n");
}

TEST_F(Input, CarriageReturnsBeforeNewlinesAreDropped) {
    // A carriage return goes only before a newline or at the end of the file; the one within
    // "in\rside" is data and stays. One between the backslash and the newline does not stop the
    // line from being continued.
    input_source_file(dir_.write("crlf.kvx", "one\r\ntwo \\\r\nthree\r\nin\rside\r\nlast\r").c_str(), 0);
    EXPECT_EQ(read_all(), "one\ntwo three\nin\rside\nlast");
}

// Lines holding a NUL byte and lines past the input limit are refused: each
// reads as an empty line, so it still ends the statement before it.
TEST_F(Input, RefusedLinesReadAsEmptyLines) {
    const size_t limit = 1u << 20;
    // Five bytes of "echo ", limit - 6 of filling and the newline make exactly limit bytes, the
    // longest line still accepted.
    std::string fits = "echo " + std::string(limit - 6, 'f') + "\n";
    ASSERT_EQ(fits.size(), limit);
    std::string over = std::string(limit, 'o') + "\n";
    // Each half is well below the limit; only the joined line, 2 * 524288 bytes and a newline, is
    // one byte over it. The limit thus holds for the whole statement, not for each line of the
    // file.
    std::string continued_over = std::string(limit / 2, 'c') + "\\\n" + std::string(limit / 2, 'd') + "\n";
    // The refused line ends in a backslash, so its continuation has to go with it; otherwise "rest
    // of it" would be read as a statement of its own.
    std::string over_continued = std::string(limit + 5, 'e') + "\\\nrest of it\n";
    // a dropped line whose last bytes are as long as what came before it
    std::string short_then_over = "ab\\\n" + std::string(limit, 'e') + "\\\nrun me\n";
    // The length is given because the NUL would otherwise end the literal after "b".
    std::string text =
        "a\n" + std::string("b\0c\n", 4) + fits + over + continued_over + over_continued + short_then_over + "z";
    input_source_file(dir_.write("refused.kvx", text).c_str(), 0);
    std::string got;
    std::string err = kvxtest::captured(2, [&] { got = read_all(); });
    EXPECT_EQ(got, "a\n\n" + fits + "\n\n\n\nz");
    // Each refusal names the file and the first line of what it refused.
    const std::string at = "Korvex Error: " + dir_.file("refused.kvx") + ", line ";
    const std::string nul = "Input line holds a NUL character (input ignored).\n";
    const std::string long_line = "Input line longer than 1048576 bytes (input ignored).\n";
    EXPECT_EQ(err, at + "2: " + nul + at + "4: " + long_line + at + "5: " + long_line + at + "7: " + long_line +
                       at + "9: " + long_line);
}

TEST_F(Input, EveryLoggedLineEndsWithItsNewline) {
    std::string log = dir_.file("echo.log");
    input_init(log.c_str());   // standard input is /dev/null: its end logs an empty line
    input_source_file(dir_.write("last.kvx", "one\r\ntwo").c_str(), 1);
    input_source_file(dir_.write("nul.kvx", std::string("n\0l\n", 4)).c_str(), 1);
    std::string err = kvxtest::captured(2, [] { read_all(); });
    input_init(nullptr);
    EXPECT_EQ(err, "Korvex Error: " + dir_.file("nul.kvx") + ", line 1: Input line holds a NUL character (input ignored).\n");
    // The file sourced last is read first. Its refused line is logged as it stood, NUL included,
    // while "one" has lost its carriage return and "two" has gained a newline.
    EXPECT_EQ(kvxtest::read_file(log), "# " + log + "\n" + std::string("n\0l\n", 4) + "one\ntwo\n\n");
}

TEST_F(Input, SourcingErrorsLeaveTheStackAlone) {
    // A regular file, so that a path below it makes stat() fail with something other than a
    // missing file, which has a message of its own.
    std::string file = dir_.write("plain", "x\n");
    ::mkdir(dir_.file("adir").c_str(), 0755);
    ::setenv("VEZODURIVA", dir_.path().c_str(), 1);
    struct Case { std::string name, message; };
    const Case cases[] = {
        {"", ""},
        {dir_.file("adir"), "Korvex Error: " + dir_.file("adir") + " is a directory.  You must specify a file name.\n"},
        {"nosuch-kvx-script", "Korvex Error: Couldn't find file \"nosuch-kvx-script\" for sourcing.\n"},
        {file + "/below", "Korvex Error: stat() call failed.  Something is wrong with this file, possibly its permissions.\n"},
    };
    for (const Case &c : cases) {
        CaptureFd err(2);
        EXPECT_EQ(input_source_file(c.name.c_str(), 1), -1) << c.name;
        EXPECT_EQ(err.text(), c.message) << c.name;
        EXPECT_EQ(input_ready(), 0) << c.name;
    }
    EXPECT_EQ(input_source_file(nullptr, 1), -1);
}

TEST_F(Input, MissingFileWithoutInstallDirectoryAsksForIt) {
    CaptureFd err(2);
    EXPECT_EQ(input_source_file("nosuch-kvx-script", 1), -1);
    // rfind from position 0 finds the text only at the very start, so this checks how the message
    // begins and leaves its rest open.
    EXPECT_EQ(err.text().rfind("Korvex Error: You should set the VEZODURIVA environmental variable.", 0), 0u)
        << err.text();
}

TEST_F(Input, UnreadableFileIsReported) {
    std::string file = dir_.write("secret", "x\n");
    ::chmod(file.c_str(), 0);
    if (::geteuid() != 0) {
        CaptureFd err(2);
        EXPECT_EQ(input_source_file(file.c_str(), 1), -1);
        EXPECT_EQ(err.text(), "Korvex Error: " + file + " lacks read permission.\n");
        return;
    }
    // Root reads every file: check as an unprivileged user in a child.
    ::chmod(dir_.path().c_str(), 0711);
    // The child can give up root without changing the test process. The group goes first, since an
    // ordinary user may no longer change it. Mode 0711 lets that user pass through the directory
    // to the file. Exit status 3 means the identity could not be changed, 1 that the file was
    // sourced after all.
    EXPECT_EXIT(
        {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(3);
            std::_Exit(input_source_file(file.c_str(), 1) == -1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "Korvex Error: .*secret lacks read permission\\.");
}

TEST_F(Input, NameNotFoundHereIsLookedUpInTheAliasesDirectory) {
    dir_.write("install/aliases/init", "alias from install\n");
    ::setenv("VEZODURIVA", dir_.file("install").c_str(), 1);
    ::mkdir(dir_.file("work").c_str(), 0755);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir_.file("work").c_str()), 0);
    // The working directory is empty, so "init" can only come from install/aliases. The result is
    // checked after changing back, so that a failure does not leave later tests in a directory
    // about to be removed.
    int r = input_source_file("init", 0);
    ASSERT_EQ(::chdir(cwd), 0);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(read_all(), "alias from install\n");
}

TEST(InputDeathTest, UsedUpInputEndsTheEngineInsteadOfWaiting) {
    // Standard input already ended and its end_of_stdin was read, yet the
    // engine goes on (as under an alias of that name): nothing is left.
    EXPECT_EXIT(
        {
            kvxtest::empty_input_stack();
            DrainInput();
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LineBuffer, TwoLinesWrittenTogetherAreBothSeenAsReady) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ASSERT_EQ(::write(p[1], "one\ntwo\nthr", 11), 11);
    LineBuffer lb;
    linebuf_attach(lb, p[0], true);
    std::string line;
    ASSERT_TRUE(linebuf_read_line(lb, line));
    EXPECT_EQ(line, "one\n");
    // The second line is in our buffer; select() on the pipe would not know.
    EXPECT_TRUE(linebuf_line_ready(lb));
    line.clear();
    ASSERT_TRUE(linebuf_read_line(lb, line));
    EXPECT_EQ(line, "two\n");
    EXPECT_FALSE(linebuf_line_ready(lb));   // "thr" waits for its newline
    ::close(p[1]);
    // With the writing end closed no newline can follow, so the unfinished "thr" is handed out as
    // the last line.
    line.clear();
    ASSERT_TRUE(linebuf_read_line(lb, line));
    EXPECT_EQ(line, "thr");
    EXPECT_TRUE(linebuf_eof(lb));
    EXPECT_FALSE(linebuf_read_line(lb, line));
    linebuf_close(lb);
}

TEST(LineBuffer, BoundedReadDropsALongLineAndKeepsItsTail) {
    TempDir dir;
    std::string path = dir.write("lines", std::string(10000, 'a') + "\\\nok\n" + std::string(9, 'b'));
    LineBuffer lb;
    linebuf_attach(lb, ::open(path.c_str(), O_RDONLY), true);
    std::string line = "kept", tail;
    // The refused line leaves the caller's text alone, and its last two bytes go to tail, where
    // the caller can still see that it was to be continued.
    EXPECT_EQ(linebuf_read_line_max(lb, line, 100, tail), LineRead::TooLong);
    EXPECT_EQ(line, "kept");
    EXPECT_EQ(tail, "\\\n");
    // The bound counts the newline but not what the string already held: "ok\n" is exactly 3 bytes
    // and is added after "kept".
    EXPECT_EQ(linebuf_read_line_max(lb, line, 3, tail), LineRead::Whole);
    EXPECT_EQ(line, "keptok\n");
    // Nine bytes against a bound of 8: a last line without a newline is measured like the others.
    EXPECT_EQ(linebuf_read_line_max(lb, line, 8, tail), LineRead::TooLong);
    EXPECT_EQ(tail, "bb");
    EXPECT_EQ(linebuf_read_line_max(lb, line, 8, tail), LineRead::End);
    linebuf_close(lb);
}

TEST(LineBuffer, LineLongerThanManyReads) {
    std::string big(1 << 20, 'z');
    TempDir dir;
    std::string path = dir.write("big", big + "\nend\n");
    LineBuffer lb;
    linebuf_attach(lb, ::open(path.c_str(), O_RDONLY), true);
    std::string line;
    ASSERT_TRUE(linebuf_read_line(lb, line));
    EXPECT_EQ(line, big + "\n");
    // Single characters and whole lines come from the same buffer, so the "e" taken here is
    // missing from the line read next.
    EXPECT_EQ(linebuf_getc(lb), 'e');
    line.clear();
    ASSERT_TRUE(linebuf_read_line(lb, line));
    EXPECT_EQ(line, "nd\n");
    EXPECT_EQ(linebuf_getc(lb), -1);
    linebuf_close(lb);
}

}  // namespace
