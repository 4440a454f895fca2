// The vector PostScript driver's files: families, documents and pages,
// the one-page saves and prints of any workstation, colours and slots.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver_test_util.h"
#include "ruv/drivers/ps_vector.h"

namespace {

// Drives the PostScript driver through workstation calls, or straight through its driver table
// where a return value matters, then reads the written files back as text and compares them with
// exact strings. A fixture posts one diagonal line, whose "M 58982 58982 L S" ending serves as the
// mark of a drawn page when pages are counted. Display files are read after the workstation is
// closed, because the trailer and the final name come only then; one-page saves can be read as
// soon as the call returns. The print tests extend the fixture by putting a directory of their own
// first on PATH, so that a small shell script receives the job.
bool ends_with(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// In device units the ends are 0.1 * 65536 = 6553.6 and 0.9 * 65536 = 58982.4, which the page
// holds cut to 6553 and 58982.
const float LINE_X[] = {0.1f, 0.9f}, LINE_Y[] = {0.1f, 0.9f};

class PsFileTest : public FileDriverTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first; structure 1 must exist before open_ws posts it.
        FileDriverTest::SetUp();
        build_structure(1, [] { PPolyline(2, LINE_X, LINE_Y); });
    }
    // A family root, not a file name: the driver adds a four-digit member number and ".ps", so the
    // first file is plot0000.ps.
    std::string root() const { return dir.file("plot"); }
    void open_ws(int ws, const std::string &name)
    {
        // A failed ASSERT leaves only this helper, so the structure is not posted but the calling
        // test still runs on.
        ASSERT_EQ(POpenWorkstation(ws, name.c_str(), RUV_DRIVER_PS), 0);
        post(ws, 1);
    }
};

// A polyline of n points zig-zagging over the picture (about 14 bytes of
// page a point).
void long_polyline(int n)
{
    std::vector<float> x(n), y(n);
    // Neighbouring points always differ: point 8, for instance, is (0.008, 1/7) after (0.007, 0).
    for (int i = 0; i < n; i++) {
        x[i] = static_cast<float>(i % 1000) / 1000.0f;
        y[i] = static_cast<float>(i % 7) / 7.0f;
    }
    PPolyline(n, x.data(), y.data());
}

TEST_F(PsFileTest, WorkstationFileHasTheHeaderAndCountsItsPages)
{
    open_ws(1, root());
    PUpdateWorkstation(1, 0);
    PUpdateWorkstation(1, 0);
    PCloseWorkstation(1);
    std::string doc = read_text(dir.file("plot0000.ps"));
    std::vector<std::string> l = text_lines(doc);
    ASSERT_GT(l.size(), 20u);
    EXPECT_EQ(l[0], "%!PS-Adobe-3.0");
    EXPECT_EQ(l[1], "%%Creator:       korvex");
    EXPECT_EQ(l[2].rfind("%%For:           ", 0), 0u);
    // Only the label is compared, as the date changes from run to run.
    EXPECT_EQ(l[3].rfind("%%CreationDate:  ", 0), 0u);
    EXPECT_EQ(l[4], "%%Title:         korvex.ps");
    EXPECT_EQ(l[5], "%%BoundingBox:   0 0 612 792");
    EXPECT_EQ(l[6], "%%Pages:         (atend)");
    EXPECT_EQ(l[7], "%%BeginComments");
    EXPECT_EQ(l[8], "%%EndComments");
    EXPECT_EQ(l[9], "/M {newpath moveto} bind def");
    EXPECT_EQ(l[17], "2 div 0 exch sub 0 rmoveto show } def");
    EXPECT_EQ(l[18], "%%EndProlog");
    EXPECT_EQ(l[19], "%%Page: 1 1");
    // The leading newline ties the match to the start of a line.
    EXPECT_EQ(count_of(doc, "\n%%Page: 2 2\n"), 1);
    EXPECT_EQ(count_of(doc, "%%%"), 0);
    EXPECT_EQ(count_of(doc, "\nrestore\ncopypage\n"), 2);
    // The total stands in the trailer because the header, written before the number of pages is
    // known, says "(atend)".
    EXPECT_TRUE(ends_with(doc, "\n%%Trailer\n%%Pages:         2\n"));
}

TEST_F(PsFileTest, PageSetsUpTheSquareInDeviceUnits)
{
    open_ws(1, root());
    PUpdateWorkstation(1, 0);
    PCloseWorkstation(1);
    std::string doc = read_text(dir.file("plot0000.ps"));
    // One unbroken string, so the order is checked as well as the text: the background is filled
    // before the clip is set and the line drawn. At 72 points an inch, 18 and 108 put the corner
    // 0.25 inch from the left and 1.5 inches from the bottom; a unit is 9/1024 point, so 65536
    // units make 576 points, or 8 inches.
    EXPECT_NE(doc.find("%%Page: 1 1\n"
                       "erasepage initgraphics\n"
                       "save\n"
                       "18 108 translate\n"
                       "9 1024 div dup scale\n"
                       "newpath\n0 0 moveto\n"
                       "65536 0 rlineto\n0 65536 rlineto\n-65536 0 rlineto\n"
                       "closepath\n0.0000 0.0000 1.0000 C\nfill\n"
                       "initclip\nnewpath\n0 0 moveto\n65536 0 lineto\n65536 65536 lineto\n"
                       "0 65536 lineto\nclosepath clip\n"
                       "1.0000 1.0000 1.0000 C\n"
                       "81 setlinewidth\n"
                       "[] 0 setdash\n"
                       "6553 6553 M 58982 58982 L S\n"),
              std::string::npos)
        << doc;
}

// Past 4,000,000 bytes the next page starts a new member of the family,
// with its own header and pages counted from 1.
TEST_F(PsFileTest, FamilyRollsOverPastFourMillionBytes)
{
    // At about 14 bytes a point a page takes some 2.2 million bytes. One page stays below the
    // limit and two pass it, so the third of the three updates opens plot0001.ps.
    build_structure(2, [] { long_polyline(160000); });
    ASSERT_EQ(POpenWorkstation(1, root().c_str(), RUV_DRIVER_PS), 0);
    post(1, 2);
    for (int i = 0; i < 3; i++)
        PUpdateWorkstation(1, 0);
    PCloseWorkstation(1);

    struct stat st;
    ASSERT_EQ(stat(dir.file("plot0000.ps").c_str(), &st), 0);
    // A member may run past the limit, since the page that crosses it is finished in the same
    // file.
    EXPECT_GT(st.st_size, 4000000);
    std::string first = read_text(dir.file("plot0000.ps"));
    std::string second = read_text(dir.file("plot0001.ps"));
    EXPECT_FALSE(file_exists(dir.file("plot0002.ps")));
    EXPECT_EQ(count_of(first, "%%Page: "), 2);
    EXPECT_TRUE(ends_with(first, "\n%%Trailer\n%%Pages:         2\n"));
    EXPECT_EQ(second.compare(0, 15, "%!PS-Adobe-3.0\n"), 0);
    EXPECT_EQ(count_of(second, "%%Page: "), 1);
    EXPECT_EQ(count_of(second, "\n%%Page: 1 1\n"), 1);
    EXPECT_TRUE(ends_with(second, "\n%%Trailer\n%%Pages:         1\n"));
}

TEST_F(PsFileTest, OutputOfTwoWorkstationsGoesEachToItsFile)
{
    // The updates alternate between the two workstations, so workstation 1 must find its own file
    // again after workstation 2 has written. A mix-up would show as a second header or as a line
    // counted in the wrong file.
    open_ws(1, dir.file("a"));
    PUpdateWorkstation(1, 0);
    open_ws(2, dir.file("b"));  // takes the buffer over
    PUpdateWorkstation(2, 0);
    PUpdateWorkstation(1, 0);
    PCloseWorkstation(2);
    PCloseWorkstation(1);
    for (const char *name : {"a0000.ps", "b0000.ps"}) {
        std::string doc = read_text(dir.file(name));
        EXPECT_EQ(count_of(doc, "%!PS-Adobe-3.0"), 1) << name;
        EXPECT_EQ(count_of(doc, "%%Trailer"), 1) << name;
        EXPECT_EQ(count_of(doc, "M 58982 58982 L S\n"), name[0] == 'a' ? 2 : 1) << name;
    }
}

TEST_F(PsFileTest, BannerIsDrawnEscaped)
{
    // Set before the workstation is opened, so the banner has to outlast the opening.
    PSetBanner(1, "run (3) \\ final");
    open_ws(1, root());
    PUpdateWorkstation(1, 0);
    PSetBanner(1, "");
    PUpdateWorkstation(1, 0);
    PCloseWorkstation(1);
    std::string doc = read_text(dir.file("plot0000.ps"));
    // The banner comes before the "18 108" translation, so its places are in inches of the paper:
    // centred on the square at 0.25 + 4 = 4.25, once below it and once at its top edge, 1.5 + 8 =
    // 9.5. Parentheses and backslashes each get a backslash, as a PostScript string needs.
    EXPECT_EQ(count_of(doc, "save\n4.25 inch 1.25 inch moveto (run \\(3\\) \\\\ final) center\n"
                            "4.25 inch 9.50 inch moveto (run \\(3\\) \\\\ final) center\n18 108"),
              1);
    // Both matches belong to the first page, so an empty banner draws nothing on the second.
    EXPECT_EQ(count_of(doc, "inch moveto"), 2);
}

TEST_F(PsFileTest, VectorSaveNamesTheFileOnce)
{
    open_ws(3, root());  // any workstation can be drawn
    // The suffix is added unless the name already ends in ".ps" in lower case: "ps" has no dot and
    // "plot.PS" differs in case, so both get it. The first two cases write the same file, and the
    // single page found after the second shows that a save replaces the file rather than adding to
    // it.
    struct Case {
        const char *name, *file;
    } cases[] = {{"out", "out.ps"}, {"out.ps", "out.ps"}, {"ps", "ps.ps"}, {"plot.PS", "plot.PS.ps"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ps_write_vector(3, dir.file(c.name).c_str(), nullptr, nullptr, nullptr, nullptr),
                  0);
        std::string doc = read_text(dir.file(c.file));
        EXPECT_EQ(count_of(doc, "%%Page: "), 1);
        EXPECT_EQ(count_of(doc, "\n%%Page: 1 1\n"), 1);
        EXPECT_TRUE(ends_with(doc, "\n%%Trailer\n%%Pages:         1\n"));
        EXPECT_EQ(count_of(doc, "M 58982 58982 L S\n"), 1);
    }
    EXPECT_FALSE(file_exists(dir.file("out.ps.ps")));
}

TEST_F(PsFileTest, VectorSaveUsesTheGivenColoursAndGivesTheDriversBack)
{
    open_ws(1, root());
    std::vector<float> r(256, 0.0f), g(256, 0.5f), b(256, 0.25f);
    // Makes entry 1, the foreground, differ from entry 0, the background, so that the two can be
    // told apart in the page.
    r[1] = 0.75f;
    ASSERT_EQ(ps_write_vector(1, dir.file("v").c_str(), "", r.data(), g.data(), b.data()), 0);
    std::string doc = read_text(dir.file("v.ps"));
    EXPECT_EQ(count_of(doc, "closepath\n0.0000 0.5000 0.2500 C\nfill\n"), 1);
    EXPECT_EQ(count_of(doc, "0.7500 0.5000 0.2500 C\n"), 2);  // state, then after the structure
    float fr, fg, fb;
    // The foreground reads white again, so the tables handed to the save did not stay in the
    // driver.
    PGetForeground(1, &fr, &fg, &fb, nullptr);
    EXPECT_EQ(fr, 1.0f);
    EXPECT_EQ(fb, 1.0f);
}

TEST_F(PsFileTest, FailedWritesAreFailures)
{
    // Opening /dev/full works but writing to it fails with ENOSPC, which separates a failed write
    // (-2) from a file that cannot be created (-1).
    ASSERT_EQ(symlink("/dev/full", dir.file("full.ps").c_str()), 0);
    open_ws(1, root());
    testing::internal::CaptureStderr();
    EXPECT_EQ(ps_write_vector(1, dir.file("full.ps").c_str(), "", nullptr, nullptr, nullptr), -2);
    EXPECT_EQ(ps_write_vector(1, dir.file("no/such/dir").c_str(), "", nullptr, nullptr, nullptr),
              -1);
    PCloseWorkstation(1);

    ASSERT_EQ(symlink("/dev/full", dir.file("full0000.ps").c_str()), 0);
    open_ws(2, dir.file("full"));
    // The slots are called directly so that their return values can be checked.
    RuvControlTable *ps = ruv_driver_tables[RUV_DRIVER_PS];
    EXPECT_EQ(ps_file_failed(2), nullptr) << "the header waits for the first page";
    // Each page is written out as it ends, so the failure shows at once.
    EXPECT_EQ(ps->redraw(2), -1);
    int page = -1;
    EXPECT_EQ(ps_file_error(2, &page), ENOSPC);
    EXPECT_EQ(page, 1);
    // A later page fails too, yet the recorded page stays 1, as checked after the close.
    EXPECT_EQ(ps->redraw(2), -1);
    EXPECT_EQ(ps->close(2), -1);
    testing::internal::GetCapturedStderr();
    // The caller tells the failure, with the name of the file it hit.
    ASSERT_NE(ps_file_failed(2), nullptr);
    EXPECT_EQ(std::string(ps_file_failed(2)), dir.file("full0000.ps"));
    EXPECT_EQ(ps_file_error(2, &page), ENOSPC);
    EXPECT_EQ(page, 1) << "the first failed page";
    // Workstation 1 had failed one-page saves only; those are reported by their return value and
    // leave no error on the workstation's own display file.
    EXPECT_EQ(ps_file_failed(1), nullptr);
    EXPECT_EQ(ps_file_error(1, &page), 0);
    EXPECT_EQ(page, 0);
}

// A display file is written beside its target: until it is closed whole
// the old file of its name is what is there, and one that fails leaves it.
TEST_F(PsFileTest, FamilyMembersReplaceTheOldFileOnlyWhenWhole)
{
    std::FILE *old = std::fopen(dir.file("plot0000.ps").c_str(), "w");
    ASSERT_NE(old, nullptr);
    std::fputs("old\n", old);
    std::fclose(old);
    open_ws(1, root());
    PUpdateWorkstation(1, 0);
    // Read while the workstation is still open and a page has been drawn: the new member has not
    // yet taken the name.
    EXPECT_EQ(read_text(dir.file("plot0000.ps")), "old\n");
    PCloseWorkstation(1);
    EXPECT_EQ(count_of(read_text(dir.file("plot0000.ps")), "%%Page: "), 1);

    // A member that cannot be created is a failure of the workstation too.
    ASSERT_NE(POpenWorkstation(2, dir.file("no/such/dir").c_str(), RUV_DRIVER_PS), 0);
    ASSERT_NE(ps_file_failed(2), nullptr);
    EXPECT_EQ(std::string(ps_file_failed(2)), dir.file("no/such/dir0000.ps"));
    int page = -1;
    EXPECT_EQ(ps_file_error(2, &page), ENOENT);
    // Page 0 means that the failure came before any page; the record can be read although the
    // workstation never opened.
    EXPECT_EQ(page, 0);
}

TEST_F(PsFileTest, ColourSlotsKeepBackgroundAndForeground)
{
    open_ws(1, root());
    RuvControlTable *ps = ruv_driver_tables[RUV_DRIVER_PS];
    float r, g, b;
    uint32_t packed;
    ps->get_color(1, 0, &r, &g, &b, &packed);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(b, 1.0f);
    // Red sits in the lowest byte and blue in the third, so pure blue packs to 0xFF0000.
    EXPECT_EQ(packed, 0xFF0000u);

    testing::internal::CaptureStdout();
    // Entries 0 and 1 are passed over without a message, 300 is refused with one, and 7 is stored.
    ps->set_color_rep(1, 0, 0.5, 0.5, 0.5);
    ps->set_color_rep(1, 1, 0.5, 0.5, 0.5);
    ps->set_color_rep(1, 300, 0.5, 0.5, 0.5);
    ps->set_color_rep(1, 7, 0.2, 0.4, 0.6);
    const float tr[3] = {0.1f, 0.2f, 0.3f}, tg[3] = {0, 0, 0}, tb[3] = {1, 1, 1};
    // Starting at 0, the first two values fall on the protected entries and are dropped, while
    // entry 2 takes the third, 0.3. The next call would reach entry 256, one past the last, and is
    // refused.
    ps->set_color_table(1, 0, tr, tg, tb, 3);
    ps->set_color_table(1, 254, tr, tg, tb, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PSetColorRepresentation: Ignoring function, illegal color table index.\n"
              "PSetColorTable: Ignoring function, illegal color table index.\n");
    ps->get_color(1, 1, &r, &g, &b, nullptr);
    EXPECT_EQ(r, 1.0f);
    ps->get_color(1, 7, &r, &g, &b, &packed);
    EXPECT_FLOAT_EQ(g, 0.4f);
    EXPECT_EQ(packed, ruv_pack_color(0.2, 0.4, 0.6));
    ps->get_color(1, 2, &r, &g, &b, nullptr);
    EXPECT_FLOAT_EQ(r, 0.3f);
    ps->get_color(1, 0, &r, &g, &b, nullptr);
    EXPECT_EQ(r, 0.0f);

    PSetBackground(1, 1, 1, 0);
    // Inverting swaps the two colours rather than complementing them: the foreground becomes the
    // yellow set above, and the background the former white, whose complement would have a red of
    // 0.
    PInvertImage(1);
    PGetForeground(1, &r, &g, &b, &packed);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(packed, 0x00FFFFu);
    PGetBackground(1, &r, &g, &b, nullptr);
    EXPECT_EQ(r, 1.0f);
}

TEST_F(PsFileTest, UnsupportedSlotsSayWhy)
{
    open_ws(1, root());
    testing::internal::CaptureStdout();
    PSetWorkstationAttr(1, 0, 0, 10, 10, "t");
    PSetWorkstationStereoMode(1, 1);
    PSetWorkstationAspectMode(1, 1);
    // Starts at 0 so that the -1 below must have been stored by the call.
    int result = 0;
    EXPECT_NE(PSaveWorkstationImage(1, "x", "tif", ""), 0);
    PPrintWorkstationImage(1, "p", "ps", "", &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PSetWorkstationAttr: Ignoring function, cannot set attributes for a postscript "
              "workstation.\n"
              "PSetWorkstationStereoMode: Ignoring function, cannot set stereo mode for a "
              "postscript workstation.\n"
              "PSetWorkstationAspectMode: Ignoring function, cannot set aspect mode for a "
              "postscript workstation.\n"
              "PSaveWorkstationImage not implemented in postscript version\n\n"
              "PPrintWorkstationImage not implemented in postscript version\n\n");
}

// The engine reads its commands from standard input, so the locator must
// not take anything from it.
TEST_F(PsFileTest, LocatorRefusesWithoutReadingInput)
{
    open_ws(1, root());
    // A pipe with 8 known bytes stands in for standard input. Its write end is closed at once, so
    // a locator that did read would meet the end of the input instead of blocking the test.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "0.5 0.5\n", 8), 8);
    close(fds[1]);
    int saved = dup(0);
    ASSERT_EQ(dup2(fds[0], 0), 0);
    int status = 7, view = 7;
    float x = -1, y = -1;
    testing::internal::CaptureStdout();
    PRequestLocator(1, 1, &status, &view, &x, &y);
    std::string said = testing::internal::GetCapturedStdout();
    char left[16] = {};
    // Reads the descriptor itself, so bytes drawn into a stdio buffer would also count as taken.
    // Standard input is put back before the checks.
    ssize_t n = read(0, left, sizeof left);
    dup2(saved, 0);
    close(saved);
    close(fds[0]);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(view, 0);
    EXPECT_EQ(said, "PRequestLocator: Ignoring function, no locator on a postscript workstation.\n");
}

// A stand-in print command on PATH.
class PsPrintTest : public PsFileTest {
protected:
    std::string old_path;
    void SetUp() override
    {
        PsFileTest::SetUp();
        const char *p = getenv("PATH");
        old_path = p ? p : "";
        // The test directory goes first, so its lpr is found before one of the system, while the
        // script can still find cat.
        setenv("PATH", (dir.path + ":" + old_path).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", old_path.c_str(), 1);
        PsFileTest::TearDown();
    }
    // The body is shell text run after $out is set to the test directory, where it can leave what
    // it received. The mode is needed because a file without execute permission cannot be started
    // as a command.
    void install_lpr(const std::string &body)
    {
        std::string script = "#!/bin/sh\nout='" + dir.path + "'\n" + body + "\n";
        write_file(dir.file("lpr"), std::vector<unsigned char>(script.begin(), script.end()));
        chmod(dir.file("lpr").c_str(), 0755);
    }
};

// Two documents made a moment apart may carry different dates, so that line is dropped before they
// are compared; 15 is the length of "%%CreationDate:".
std::string without_date(const std::string &doc)
{
    std::string out;
    for (const std::string &line : text_lines(doc))
        if (line.compare(0, 15, "%%CreationDate:") != 0)
            out += line + "\n";
    return out;
}

sighandler_t sigpipe_handler()
{
    // With no new action given, sigaction only reports the current one, so asking does not change
    // it.
    struct sigaction sa;
    sigaction(SIGPIPE, nullptr, &sa);
    return sa.sa_handler;
}

TEST_F(PsPrintTest, PrintCommandReceivesThePage)
{
    install_lpr("printf '%s\\n' \"$@\" > \"$out/args\"\ncat > \"$out/job\"");
    open_ws(1, root());
    ASSERT_EQ(ps_print_vector(1, "lab 3", "B", nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(ps_write_vector(1, dir.file("page").c_str(), "B", nullptr, nullptr, nullptr), 0);
    // The script writes one argument a line, so "lab 3" on a single line shows that a printer name
    // with a space arrives whole.
    EXPECT_EQ(read_text(dir.file("args")), "-P\nlab 3\n");
    EXPECT_EQ(without_date(read_text(dir.file("job"))), without_date(read_text(dir.file("page.ps"))));
    EXPECT_EQ(sigpipe_handler(), SIG_DFL);
}

TEST_F(PsPrintTest, CommandThatStopsReadingFailsThePrint)
{
    install_lpr("exit 0");
    // About 30000 * 14 = 420,000 bytes, against the 64 KiB a Linux pipe holds by default, so the
    // writer is bound to meet the closed end. The default action of SIGPIPE would end the test
    // program there; the print must return -1 instead and leave the handler as it was.
    build_structure(2, [] { long_polyline(30000); });  // more than a pipe holds
    open_ws(1, root());
    post(1, 2);
    EXPECT_EQ(ps_print_vector(1, "lab", "", nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(sigpipe_handler(), SIG_DFL);
    // The driver goes on working afterwards.
    EXPECT_EQ(ps_write_vector(1, dir.file("after").c_str(), "", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(count_of(read_text(dir.file("after.ps")), "%%Trailer"), 1);
}

TEST_F(PsPrintTest, MissingCommandCannotBeStarted)
{
    // The real PATH is left out, so a system lpr cannot be found either. A command that never
    // starts gives -2, apart from the -1 of one that stops reading; TearDown restores PATH.
    setenv("PATH", dir.path.c_str(), 1);  // no lpr there
    open_ws(1, root());
    EXPECT_EQ(ps_print_vector(1, "lab", "", nullptr, nullptr, nullptr), -2);
    EXPECT_EQ(sigpipe_handler(), SIG_DFL);
}

}  // namespace
