// Display files written by korvexx -nowin -tif: the picture a command is
// about to change goes to the file first, so stepping frames writes the
// frame being left and a rotation in steps writes one picture per step.
// Without windows the workstations still carry the start-up colours.
// Pictures are compared and read by ImageMagick.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/engine/engine_test_util.h"
#include "tests/wincmd/wincmd_test.h"
#include "engine/windows/color.h"

namespace {

const char *const PLAIN = "legend all=off axis2d=off axis3d=off\n";

// The TIFF pictures R0000.tif, R0001.tif, ... the run wrote, counted.
int pictures(const kvxtest::TempDir &dir)
{
    int n = 0;
    char name[32];
    for (;; ++n) {
        std::snprintf(name, sizeof name, "R%04d.tif", n);
        if (!std::filesystem::exists(dir.file(name)))
            return n;
    }
}

std::string picture(const kvxtest::TempDir &dir, int k)
{
    char name[32];
    std::snprintf(name, sizeof name, "R%04d.tif", k);
    return dir.file(name);
}

// Pixels that differ by more than 2% between two pictures (ImageMagick),
// or -1 when compare could not tell.  Files of the same bytes hold the
// same pixels: ImageMagick is asked only about files that differ.
long differing_pixels(const std::string &a, const std::string &b)
{
    const std::string bytes = kvxtest::read_file(a);
    if (!bytes.empty() && bytes == kvxtest::read_file(b))
        return 0;
    std::string command = "compare -metric AE -fuzz 2% '" + a + "' '" + b + "' null: 2>&1";
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    char text[128] = "";
    size_t got = std::fread(text, 1, sizeof text - 1, p);
    text[got] = '\0';
    pclose(p);
    char *end = nullptr;
    long n = std::strtol(text, &end, 10);
    return end == text ? -1 : n;
}

// korvexx -nowin -tif R on the input, in dir with the samples.  The
// drawing library draws in the engine's own thread: the same pixels,
// without a thread started for each core in every run.
kvxtest::RunResult run_tif(const kvxtest::TempDir &dir, std::initializer_list<const char *> samples,
                           const std::string &input)
{
    for (const char *name : samples)
        std::filesystem::copy_file(std::string(KVX_BINARY_DIR) + "/samples/quad.brek", dir.file(name));
    kvxtest::RunOptions o = kvxtest::headless_options(dir.path(), input);
    o.args.insert(o.args.end(), {"-tif", "R"});
    o.env["LP_NUM_THREADS"] = "0";
    kvxtest::RunResult r = kvxtest::run_engine(o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
    return r;
}

TEST(SentPictures, SteppingFramesWritesTheFrameBeingLeft)
{
    const std::string frames = "open a.brek\naddframe b.brek\naddframe c.brek\n" + std::string(PLAIN) +
                               "pc var=rect2d_lin\nplot pc\n";
    kvxtest::TempDir still, stepped;
    run_tif(still, {"a.brek", "b.brek", "c.brek"}, frames);
    // The last picture is written at the end of the run.
    ASSERT_EQ(pictures(still), 1);
    run_tif(stepped, {"a.brek", "b.brek", "c.brek"}, frames + "nextframe\nnextframe\nprevframe\nsetframe 1\n");
    // One picture per step, the frame shown at the end, and none for
    // setframe to the frame already shown.
    ASSERT_EQ(pictures(stepped), 4);
    // Every frame holds the same data, so every picture is the plot's.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(differing_pixels(picture(stepped, k), picture(still, 0)), 0) << k;
}

TEST(SentPictures, RotatingInStepsWritesEveryStep)
{
    const std::string plot = std::string("open q.brek\n") + PLAIN + "pc var=rect3d_lin\nplot pc\n";
    // A count of 0 at the end writes the picture once more and turns
    // nothing.
    kvxtest::TempDir steps;
    run_tif(steps, {"q.brek"}, plot + "rotx 30 3\nrotx 30 0\n");
    ASSERT_EQ(pictures(steps), 5);
    EXPECT_EQ(differing_pixels(picture(steps, 3), picture(steps, 4)), 0);
    // Picture k equals a run that turned by 30k degrees at once.
    for (int k = 1; k <= 3; ++k) {
        kvxtest::TempDir once;
        run_tif(once, {"q.brek"}, plot + "rotx " + std::to_string(30 * k) + "\n");
        ASSERT_EQ(pictures(once), 2);
        if (k == 1) {
            EXPECT_EQ(differing_pixels(picture(steps, 0), picture(once, 0)), 0);
        }
        EXPECT_EQ(differing_pixels(picture(steps, k), picture(once, 1)), 0) << k;
        EXPECT_GT(differing_pixels(picture(steps, k), picture(steps, k - 1)), 1000) << k;
    }
}

// A change that would leave the 3-D view singular is refused with its
// message, and the plot stays drawn: every picture written after it is the
// plot's as it was.
TEST(SentPictures, RefusedSingularViewsLeaveThePlotDrawn)
{
    const std::string plot = std::string("open q.brek\n") + PLAIN + "pc var=rect3d_lin\nplot pc\n";
    const std::string zeros = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    const std::string refused[] = {"zoomf3 1e39\n", "zoomf3 1e-44\n", "rotx 1e400\n", "rotation" + zeros,
                                   "mapping" + zeros};
    kvxtest::TempDir still, tried;
    run_tif(still, {"q.brek"}, plot);
    ASSERT_EQ(pictures(still), 1);
    std::string input = plot;
    for (const std::string &line : refused)
        input += line;
    kvxtest::RunResult r = run_korvexx(tried, {"q.brek"}, {"-tif", "R"}, input);
    EXPECT_EQ(r.status, 0);
    std::size_t messages = 0;
    for (std::size_t at = 0; (at = r.err.find(" would make the view singular; nothing done.", at)) != std::string::npos;
         ++at)
        ++messages;
    EXPECT_EQ(messages, std::size(refused)) << r.err;
    ASSERT_GE(pictures(tried), 2);
    for (int k = 0; k < pictures(tried); ++k)
        EXPECT_EQ(differing_pixels(picture(tried, k), picture(still, 0)), 0) << k;
}

// The colour of pixel (0, 0) as ImageMagick names it ("srgb(255,255,255)").
std::string corner_pixel(const std::string &file)
{
    std::string command = "convert '" + file + "' -format '%[pixel:p{0,0}]' info: 2>&1";
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return "";
    char text[128] = "";
    size_t got = std::fread(text, 1, sizeof text - 1, p);
    text[got] = '\0';
    pclose(p);
    return text;
}

struct StartColours {
    std::vector<const char *> args;
    const char *colordef;   // the bg and fg lines of show colordef
    const char *corner;     // the background of a picture
};

TEST(NowinColours, WindowsTakeTheStartUpColours)
{
    const StartColours cases[] = {
        {{"-tif", "R"}, "bg 1.000 1.000 1.000\nfg 0.000 0.000 0.000\n", "srgb(255,255,255)"},
        // Lowest byte red, then green, then blue.
        {{"-tif", "R", "-bgfg", "ff0000", "00ff00"}, "bg 0.000 0.000 1.000\nfg 0.000 1.000 0.000\n",
         "srgb(0,0,255)"},
    };
    for (const StartColours &c : cases) {
        kvxtest::TempDir dir;
        std::filesystem::copy_file(std::string(KVX_BINARY_DIR) + "/samples/quad.brek", dir.file("q.brek"));
        kvxtest::RunOptions o = kvxtest::headless_options(dir.path());
        o.args.insert(o.args.end(), c.args.begin(), c.args.end());
        // A new window has them too.
        o.input = std::string("show colordef\nwinnew\nshow colordef\nwinset 1\nopen q.brek\n") + PLAIN +
                  "pc var=rect2d_lin\nplot pc\n";
        kvxtest::RunResult r = kvxtest::run_engine(o);
        EXPECT_EQ(r.status, 0);
        std::string lines;
        std::regex colour("(bg|fg) [^\n]*\n");
        for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), colour); it != std::sregex_iterator(); ++it)
            lines += it->str();
        EXPECT_EQ(lines, std::string(c.colordef) + c.colordef) << c.args.back();
        ASSERT_EQ(pictures(dir), 1);
        EXPECT_EQ(corner_pixel(picture(dir, 0)), c.corner) << c.args.back();
    }
}

}  // namespace
