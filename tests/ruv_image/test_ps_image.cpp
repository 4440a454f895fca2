// Raster PostScript pages read back as text, and print jobs fed to a
// recording stand-in for the print command.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "ruv/ruv_image.h"

namespace {

// getline gives no extra element for a final newline, but keeps blank lines inside the text as
// empty strings. The line counts below rely on both.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Matches whole lines and returns the first hit. Callers must test for npos before they add an
// offset to the result.
size_t index_of(const std::vector<std::string> &lines, const std::string &line) {
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i] == line) return i;
    return std::string::npos;
}

// The data lines between "ImPsImage" and "%%EndData".
std::vector<std::string> data_lines(const std::vector<std::string> &lines) {
    size_t from = index_of(lines, "ImPsImage"), to = index_of(lines, "%%EndData");
    EXPECT_NE(from, std::string::npos);
    EXPECT_NE(to, std::string::npos);
    // EXPECT_NE only records a failure and carries on, so this return keeps npos out of the
    // iterator arithmetic below.
    if (from == std::string::npos || to == std::string::npos) return {};
    return std::vector<std::string>(lines.begin() + from + 1, lines.begin() + to);
}

// The name goes in without a suffix and the page is read from page.ps. A second call in the same
// directory replaces the first page, so keep the returned text if both are needed.
std::string write_page(const ScratchDir &dir, const TestImage &img, const char *banner = "") {
    EXPECT_EQ(ps_write_image(dir.file("page").c_str(), banner, img.pixels.data(), img.bottom_up,
                             &img.info, img.colormap()),
              0);
    return read_text(dir.file("page.ps"));
}

// Repeats x + 16y in all three colour bytes: pixel (1, 1) is 17, so 0x111111. This is grey only
// while the sum stays below 256; in the large print images it carries into the neighbouring bytes,
// where only the amount of data matters.
uint32_t grey_ramp(int x, int y, void *) { return (uint32_t)(x + 16 * y) * 0x010101u; }

TEST(PsImage, DocumentHeadAndTrailer) {
    ScratchDir dir;
    std::vector<std::string> l = lines_of(write_page(dir, make_image(Layout::X32Lsb, 2, 2, 0, grey_ramp)));
    ASSERT_GT(l.size(), 12u);
    EXPECT_EQ(l[0], "%!PS-Adobe-3.0");
    EXPECT_EQ(l[1], "%%Creator:       korvex");
    // getpwuid returns null for a user id without a password entry, and the name is then expected
    // to be empty.
    struct passwd *pw = getpwuid(getuid());
    EXPECT_EQ(l[2], std::string("%%For:           ") + (pw ? pw->pw_name : ""));
    ASSERT_EQ(l[3].size(), 17u + 24u) << l[3];  // ctime's 24 characters
    EXPECT_EQ(l[3].substr(0, 17), "%%CreationDate:  ");
    EXPECT_EQ(l[4], "%%Title:         korvex.ps");
    EXPECT_EQ(l[5], "%%BoundingBox:   0 0 612 792");
    EXPECT_EQ(l[6], "%%Orientation:   Portrait");
    EXPECT_EQ(l[8], "%%Pages:         1");
    size_t page = index_of(l, "%%Page:  1 1");
    ASSERT_NE(page, std::string::npos);
    EXPECT_EQ(l[page + 1], "");
    EXPECT_EQ(l[page + 2], "/ImPsImageW\t2 def\t\t\t% Width in pixels");
    EXPECT_EQ(l[page + 3], "/ImPsImageH\t2 def\t\t\t% Height in pixels");
    // The count includes the ImPsImage line itself: four pixels fill one line of digits, and 1 + 1
    // = 2.
    EXPECT_EQ(l[page + 4], "%%BeginData  2 Hex Lines");
    EXPECT_EQ(l[page + 5], "ImPsImage");
    const std::vector<std::string> tail(l.end() - 5, l.end());
    // Pixels run left to right from the top row: 0 and 1, then 16 and 17, which are 10 and 11 in
    // hex.
    EXPECT_EQ(tail, (std::vector<std::string>{"000000010101101010111111", "%%EndData",
                                              "%%PageTrailer", "%%Trailer", "%%EOF"}));
}

TEST(PsImage, TwelvePixelsALine) {
    struct Case {
        int width;
        std::vector<size_t> line_lengths;
    } cases[] = {
        {12, {72, 0}},  // a full line, then a lone newline
        {13, {72, 6}},
        {1, {6}},
        {25, {72, 72, 6}},
    };
    // Twelve pixels of six digits make 72 characters. A newline follows each twelfth pixel and
    // another ends the data, so a width of 12 leaves an empty last line while 13 leaves one of six
    // digits.
    for (const Case &c : cases) {
        ScratchDir dir;
        std::vector<std::string> data =
            data_lines(lines_of(write_page(dir, make_image(Layout::X32Lsb, c.width, 1, 0, grey_ramp))));
        std::vector<size_t> lengths;
        for (const std::string &d : data) lengths.push_back(d.size());
        EXPECT_EQ(lengths, c.line_lengths) << c.width;
    }
    // Pixels run on from one row to the next.
    ScratchDir dir;
    std::vector<std::string> data =
        data_lines(lines_of(write_page(dir, make_image(Layout::X32Lsb, 5, 3, 0, grey_ramp))));
    ASSERT_EQ(data.size(), 2u);
    // Row 0 has five pixels, so its last one starts at digit 4 * 6 = 24 and is followed directly
    // by the first pixel of row 1, value 16.
    EXPECT_EQ(data[0].substr(24, 12), "040404101010");  // row 0 ends, row 1 begins
}

TEST(PsImage, BannerAddsTwoCentredLinesBeforeTheImage) {
    ScratchDir dir;
    TestImage img = make_image(Layout::X32Lsb, 30, 7, 0, grey_ramp);
    std::vector<std::string> plain = lines_of(write_page(dir, img));
    std::vector<std::string> l = lines_of(write_page(dir, img, "Run 3 (final) \\ 100%"));
    // 30 * 7 = 210 pixels need 18 lines of digits, and ImPsImage makes 19. The two banner lines
    // come after %%BeginData, so they raise the count to 21.
    EXPECT_NE(index_of(plain, "%%BeginData  19 Hex Lines"), std::string::npos);
    size_t at = index_of(l, "%%BeginData  21 Hex Lines");
    ASSERT_NE(at, std::string::npos);
    // 4.25 inches is half the page width of 612 points at 72 to the inch. Parentheses and the
    // backslash are escaped, while the percent sign passes through unchanged.
    EXPECT_EQ(l[at + 1], "4.25 inch 1.25 inch moveto (Run 3 \\(final\\) \\\\ 100%) center");
    EXPECT_EQ(l[at + 2], "4.25 inch 9.50 inch moveto (Run 3 \\(final\\) \\\\ 100%) center");
    EXPECT_EQ(l[at + 3], "ImPsImage");
}

TEST(PsEscape, StringsAreSafeInsideParentheses) {
    EXPECT_EQ(ps_escape_string("plain text"), "plain text");
    EXPECT_EQ(ps_escape_string("a)b(c\\"), "a\\)b\\(c\\\\");
    EXPECT_EQ(ps_escape_string(") showpage ("), "\\) showpage \\(");
    // Control bytes and bytes from 0x7f up become three octal digits: 0xe9 is 233 = 3 * 64 + 5 * 8
    // + 1, hence \351.
    EXPECT_EQ(ps_escape_string("line\nbreak\t\x7f\xe9"), "line\\012break\\011\\177\\351");
    EXPECT_EQ(ps_escape_string(nullptr), "");
}

// Ignores the position, so ctx must point to a uint32_t. The mapped image uses that number as a
// colour index, the others as a colour.
uint32_t single(int, int, void *ctx) { return *static_cast<uint32_t *>(ctx); }

TEST(PsImage, PixelsAsSixHexDigits) {
    // A colour-map entry of high bytes 255, 128, 0.
    ScratchDir dir;
    uint32_t index = 7;
    TestImage mapped = make_image(Layout::Mapped8, 1, 1, 0, single, &index);
    mapped.cmap[7].red = 0xff12;
    mapped.cmap[7].green = 0x8034;
    mapped.cmap[7].blue = 0x00ff;
    EXPECT_EQ(data_lines(lines_of(write_page(dir, mapped))),
              std::vector<std::string>{"ff8000"});
    // First byte 255 of a most-significant-first pixel, masks on the first
    // three bytes.
    uint32_t red = 0xff0000;
    TestImage gl = make_image(Layout::Gl32, 1, 1, 0, single, &red);
    // The pixel's bytes are now ff 00 00 00. Code that ignored the masks and took the low three
    // bytes of the value would print 000000.
    gl.pixels[3] = 0;
    EXPECT_EQ(data_lines(lines_of(write_page(dir, gl))), std::vector<std::string>{"ff0000"});
    // Each channel has zeros in the bits that 5-6-5 drops, so nothing is lost in storing it. Blue
    // must come back as f8, which shows that the missing low bits are filled with zeros and not
    // with copies of the high ones.
    uint32_t c565 = 0x08fcf8;
    EXPECT_EQ(data_lines(lines_of(write_page(dir, make_image(Layout::Rgb565Msb, 1, 1, 0, single, &c565)))),
              std::vector<std::string>{"08fcf8"});
}

uint32_t row_colour(int, int y, void *) { return y == 0 ? 0x112233 : 0xaabbcc; }

TEST(PsImage, BottomUpWritesTheLastStoredRowFirst) {
    ScratchDir dir;
    // Stored bottom row first, memory begins with the aabbcc row, yet the page must begin with
    // 112233.
    TestImage img = make_image(Layout::Gl32, 2, 2, 1, row_colour);
    EXPECT_EQ(data_lines(lines_of(write_page(dir, img))),
              std::vector<std::string>{"112233112233aabbccaabbcc"});
    // The same stored rows read as top-down come out the other way round.
    img.bottom_up = 0;
    EXPECT_EQ(data_lines(lines_of(write_page(dir, img))),
              std::vector<std::string>{"aabbccaabbcc112233112233"});
}

TEST(PsImage, FileModeAndTruncation) {
    ScratchDir dir;
    // The mode bits depend on the process umask, so it is fixed before the file is first created
    // and put back afterwards.
    mode_t old = umask(022);
    write_file(dir.file("page.ps"), std::vector<unsigned char>(100000, 'x'));
    write_page(dir, make_image(Layout::X32Lsb, 3, 3, 0, grey_ramp));
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(dir.file("page.ps").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Nine pixels make a short page. A size near 100000 would mean that the old contents still
    // follow the new ones.
    EXPECT_LT(st.st_size, 10000);
}

// A stand-in print command on PATH that records its arguments and input.
class PrintTest : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string old_path;

    void SetUp() override {
        const char *p = getenv("PATH");
        old_path = p ? p : "";
        // The scratch directory comes first so that its lpr is found before an installed one. The
        // rest of PATH stays because the scripts call cat.
        setenv("PATH", (dir.path + ":" + old_path).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", old_path.c_str(), 1); }

    // The body can use $out for the scratch directory. The execute bit set below is needed for the
    // file to be started as a command.
    void install_lpr(const std::string &body) {
        std::string script = "#!/bin/sh\nout='" + dir.path + "'\n" + body + "\n";
        write_file(dir.file("lpr"), std::vector<unsigned char>(script.begin(), script.end()));
        chmod(dir.file("lpr").c_str(), 0755);
    }
    int print(const TestImage &img, const char *printer = "lab3", const char *banner = "") {
        return ps_print_image(printer, banner, img.pixels.data(), img.bottom_up, &img.info,
                              img.colormap());
    }
};

// The page without its creation date, which may differ between two runs.
std::string without_date(const std::string &page) {
    std::vector<std::string> l = lines_of(page);
    std::string out;
    for (const std::string &line : l)
        if (line.compare(0, 15, "%%CreationDate:") != 0) out += line + "\n";
    return out;
}

sighandler_t sigpipe_handler() {
    // A null new action makes sigaction report the current handler without changing it.
    struct sigaction sa;
    sigaction(SIGPIPE, nullptr, &sa);
    return sa.sa_handler;
}

TEST_F(PrintTest, CommandReceivesThePageByteForByte) {
    install_lpr("printf '%s\\n' \"$@\" > \"$out/args\"\ncat > \"$out/job\"");
    // 60000 pixels give 360000 digits, far more than a pipe usually buffers, so the job arrives
    // whole only if the command reads while the page is being written.
    TestImage img = make_image(Layout::Rgb565Lsb, 300, 200, 0, grey_ramp);
    ASSERT_EQ(print(img, "lab 3", "Banner"), 0);
    ASSERT_EQ(ps_write_image(dir.file("page").c_str(), "Banner", img.pixels.data(), 0, &img.info,
                             nullptr),
              0);
    // The script prints one argument per line, so the space in the printer name must not split it.
    EXPECT_EQ(read_text(dir.file("args")), "-P\nlab 3\n");
    std::string job = read_text(dir.file("job")), page = read_text(dir.file("page.ps"));
    EXPECT_GT(job.size(), 300u * 200u * 6u);
    EXPECT_EQ(job.size(), page.size());
    EXPECT_EQ(without_date(job), without_date(page));
    EXPECT_EQ(sigpipe_handler(), SIG_DFL);
}

TEST_F(PrintTest, CommandThatExitsWithoutReadingGivesMinus4) {
    install_lpr("exit 0");
    TestImage img = make_image(Layout::X32Lsb, 256, 256, 0, grey_ramp);  // more than a pipe holds
    // The command reports success, so -4 has to come from the failed write. The test process also
    // has to survive writing to a pipe with no reader, which by default raises a fatal SIGPIPE.
    EXPECT_EQ(print(img), -4);
    EXPECT_EQ(sigpipe_handler(), SIG_DFL);
}

TEST_F(PrintTest, CommandThatFailsGivesMinus4) {
    // Here all input is read and the write succeeds, so only the exit status can tell of the
    // failure.
    install_lpr("cat > /dev/null\nexit 1");
    EXPECT_EQ(print(make_image(Layout::X32Lsb, 4, 4, 0, grey_ramp)), -4);
}

TEST_F(PrintTest, MissingCommandCannotBeStarted) {
    setenv("PATH", dir.path.c_str(), 1);  // no lpr there
    // -1 means that the command never started, as opposed to -4 for one that started and failed.
    EXPECT_EQ(print(make_image(Layout::X32Lsb, 4, 4, 0, grey_ramp)), -1);
    EXPECT_EQ(sigpipe_handler(), SIG_DFL);
}

TEST_F(PrintTest, EarlierSigpipeHandlingIsKept) {
    install_lpr("exit 0");
    signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(print(make_image(Layout::X32Lsb, 256, 256, 0, grey_ramp)), -4);
    // Printing must put back the handler it found. Resetting to SIG_DFL in every case would pass
    // the other tests but not this one.
    EXPECT_EQ(sigpipe_handler(), SIG_IGN);
    signal(SIGPIPE, SIG_DFL);
}

TEST_F(PrintTest, CommandSeesOnlyItsStandardDescriptors) {
    install_lpr("for f in 3 4 5 77; do [ -e /proc/$$/fd/$f ] && echo $f; done > \"$out/fds\"\n"
                "cat > /dev/null");
    int leaked = open("/dev/null", O_RDONLY);  // inheritable
    ASSERT_GE(leaked, 0);
    // dup2 leaves close-on-exec off for the copy. The high number catches code that closes only
    // the first few descriptors.
    ASSERT_EQ(dup2(leaked, 77), 77);
    EXPECT_EQ(print(make_image(Layout::X32Lsb, 4, 4, 0, grey_ramp)), 0);
    close(77);
    close(leaked);
    EXPECT_EQ(read_text(dir.file("fds")), "");
}

TEST_F(PrintTest, ArgumentsAreNotInterpretedByAShell) {
    install_lpr("printf '%s\\n' \"$@\" > \"$out/args\"\ncat > /dev/null");
    // Run through a shell, this name would end the print command at the semicolon and create a
    // file called pwned in the current directory.
    EXPECT_EQ(print(make_image(Layout::X32Lsb, 4, 4, 0, grey_ramp), "x; touch pwned"), 0);
    EXPECT_EQ(read_text(dir.file("args")), "-P\nx; touch pwned\n");
    EXPECT_FALSE(file_exists("pwned"));
}

}  // namespace
