// The off-screen driver's control slots: colour tables, light sources, the
// frame and depth buffers, sizes, saving and printing.
#include <gtest/gtest.h>

#include <GL/osmesa.h>
#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../ruv_image/image_test_util.h"
#include "gl_test_util.h"
#include "ruv/drivers/gl_api.h"
#include "ruv/drivers/gl_color.h"
#include "ruv/drivers/gl_offscreen.h"

using gltest::GLLog;
using gltest::pixel;
using gltest::post;

namespace {

class Offscreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        gltest::open_ruv();
        gltest::open_ws(1, 100, 100);
    }
    void TearDown() override { ruv_reset(); }

    // The driver's own entry points. A test calls one directly to reach the driver's range checks
    // and messages without passing through the public function first.
    RuvControlTable *slots() { return ruv_driver_tables[RUV_DRIVER_OFFSCREEN]; }
    // A frame of a red box from the left edge to x1, all at NPC z 0.5.
    void draw_red_box(float x1)
    {
        post(1, 1, [x1] {
            PSetZBufferMode(1);
            PSetInteriorColorIndex(2);
            gltest::box3(0, 0, x1, 1, 0.5f);
        });
        PUpdateWorkstation(1, 0);
    }
    // Points at the live table of workstation 1, not at a copy: tests write through it to plant a
    // wrong value and see the driver put it right.
    RuvGLColorTable *table() { return ruvgl_color_table(1); }
};

TEST_F(Offscreen, NewWorkstationGetsTheDefaultColours)
{
    const RuvGLColorTable *t = table();
    EXPECT_EQ(t->count, 256);
    EXPECT_EQ(t->red[0], 1.0f);
    EXPECT_EQ(t->packed[0], 0xFFFFFFFFu);
    EXPECT_EQ(t->packed[1], 0xFF000000u);
    EXPECT_EQ(t->blue[1], 0.0f);
    // Red as bytes R, G, B, A in memory.
    unsigned char bytes[4];
    std::memcpy(bytes, &t->packed[2], 4);
    // The packed word has red in its lowest byte, so on a little-endian machine 0xFF0000FF lies in
    // memory as 255, 0, 0, 255, the order GL_RGBA with unsigned bytes uses.
    EXPECT_EQ(t->packed[2], 0xFF0000FFu);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[3], 255);
    EXPECT_FLOAT_EQ(t->red[31], 0.51f);
    EXPECT_EQ(t->green[31], 0.0f);
    EXPECT_EQ(t->blue[31], 1.0f);
    // Entries past the 32 predefined ones hold the background colour, so drawing with an index
    // nobody has set gives white on the default background.
    for (int i = 32; i < 256; i++)
        EXPECT_EQ(t->packed[i], t->packed[0]) << i;
}

TEST_F(Offscreen, ColourRepresentationLeavesBackgroundAndForeground)
{
    testing::internal::CaptureStdout();
    // Index 1 is refused without a message, unlike an index outside the table, which prints one
    // below.
    PSetColorRepresentation(1, 1, 1, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(table()->packed[1], 0xFF000000u);
    PSetColorRepresentation(1, 5, 0.5, 0.25, 1);
    // Components are cut off, not rounded: 0.5 * 255 = 127.5 gives 0x7F, 0.25 * 255 = 63.75 gives
    // 0x3F, and 1 gives 0xFF in the blue byte.
    EXPECT_EQ(table()->packed[5], 0xFFFF3F7Fu);
    testing::internal::CaptureStdout();
    // 256 is the first index past the end, as the table has entries 0 to 255.
    slots()->set_color_rep(1, 256, 1, 1, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PSetColorRepresentation: Ignoring function, illegal color table index.\n");
}

TEST_F(Offscreen, ColourTableSkipsEntriesZeroAndOne)
{
    float r[10], g[10], b[10];
    for (int i = 0; i < 10; i++) {
        r[i] = 0.1f * i;
        g[i] = 0;
        b[i] = 1;
    }
    // The load starts at entry 0, yet entries 0 and 1 keep white and black. The rest are not
    // shifted by the skip: entry i still comes from r[i], so entry 2 gets 0.2.
    PSetColorTable(1, 0, r, g, b, 10);
    EXPECT_EQ(table()->packed[0], 0xFFFFFFFFu);
    EXPECT_EQ(table()->packed[1], 0xFF000000u);
    for (int i = 2; i < 10; i++)
        EXPECT_FLOAT_EQ(table()->red[i], 0.1f * i);
    // Ten values fill entries up to 9, so entry 10 must still have its default grey.
    EXPECT_EQ(table()->packed[10], ruvgl_pack(0.66f, 0.66f, 0.66f));
    testing::internal::CaptureStdout();
    // The start index 250 is legal by itself, but ten entries would run to 259, past 255, so the
    // whole load is refused.
    slots()->set_color_table(1, 250, r, g, b, 10);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PSetColorTable: Ignoring function, illegal color table index.\n");
}

TEST_F(Offscreen, InvertingTwiceGivesTheTableBack)
{
    // A copy by value, since table() gives the live table that the calls below change.
    RuvGLColorTable before = *table();
    PInvertImage(1);
    // Only the colour is inverted: white 0xFFFFFFFF becomes 0xFF000000, with the alpha byte still
    // 0xFF.
    EXPECT_EQ(table()->packed[0], 0xFF000000u);
    EXPECT_EQ(table()->red[1], 1.0f);
    PInvertImage(1);
    // Compares every byte, so the float components as well as the packed words must come back
    // exactly, not just nearly.
    EXPECT_EQ(std::memcmp(&before, table(), sizeof before), 0);
}

TEST_F(Offscreen, BackgroundAndForegroundSlots)
{
    // A wrong count is planted to show that setting the background also brings the count back to
    // 256.
    table()->count = 7;
    PSetBackground(1, 0.5, 1, 0);
    EXPECT_EQ(table()->count, 256);
    float r, g, b;
    uint32_t packed;
    PGetBackground(1, &r, &g, &b, &packed);
    EXPECT_EQ(r, 0.5f);
    EXPECT_EQ(packed, 0xFF00FF7Fu);
    PSetForeground(1, 0, 0, 1);
    // Null is accepted for components the caller does not want.
    PGetForeground(1, nullptr, nullptr, &b, &packed);
    EXPECT_EQ(b, 1.0f);
    EXPECT_EQ(packed, 0xFFFF0000u);
}

TEST_F(Offscreen, DriverChangePacksTheColoursAgain)
{
    table()->packed[3] = 0x1234;  // an X pixel left by the Xlib driver
    // The driver is the one already in use, and the packed words are still made again from the
    // float components: entry 3 is green, so 0xFF00FF00 replaces the planted value.
    PSetDriver(1, RUV_DRIVER_OFFSCREEN);
    EXPECT_EQ(table()->packed[3], 0xFF00FF00u);
}

TEST_F(Offscreen, LightSourceRepresentations)
{
    const float yellow[3] = {1, 1, 0}, dir[3] = {0, 0, -1};
    PSetLightSourceRep(1, 3, 2, 0, 1, yellow, dir, dir, nullptr, 0, 0);
    float diffuse[4], position[4];
    ruvgl->GetLightfv(GL_LIGHT3, GL_DIFFUSE, diffuse);
    ruvgl->GetLightfv(GL_LIGHT3, GL_POSITION, position);
    EXPECT_EQ(diffuse[0], 1.0f);
    EXPECT_EQ(diffuse[2], 0.0f);
    // A fourth coordinate of 0 is how GL marks a directional light, so type 2 has no place in
    // space, only a direction.
    EXPECT_EQ(position[3], 0.0f);

    const float red[3] = {1, 0, 0};
    testing::internal::CaptureStdout();
    PSetLightSourceRep(1, 3, 4, 0, 1, red, dir, dir, nullptr, 0, 0);
    // GL light numbers 0 to 7 are accepted here, so 8 and -1 are the nearest values outside on
    // either side.
    slots()->set_light_rep(1, 8, 2, 0, 1, red, dir, dir, nullptr, 0, 0);
    slots()->set_light_rep(1, -1, 2, 0, 1, red, dir, dir, nullptr, 0, 0);
    slots()->set_light_rep(1, 3, 9, 0, 1, red, dir, dir, nullptr, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PSetLightSourceRep: Ignoring function, spot light not implemented.\n"
              "PSetLightSourceRep: Ignoring function, illegal light source index.\n"
              "PSetLightSourceRep: Ignoring function, illegal light source index.\n"
              "PSetLightSourceRep: Ignoring function, illegal light source type.\n");
    // All four refused calls passed red. Green at 1 shows that none of them reached light 3, not
    // even the two that named it.
    ruvgl->GetLightfv(GL_LIGHT3, GL_DIFFUSE, diffuse);
    EXPECT_EQ(diffuse[1], 1.0f);  // still yellow
}

TEST_F(Offscreen, FrameAndDepthBufferOfOneFrame)
{
    draw_red_box(0.5f);
    unsigned char *color = nullptr;
    void *depth = nullptr;
    ASSERT_EQ(PGetFrameZBuffer(1, &color, &depth), 1);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    // Colour: bottom row first, left half red.
    EXPECT_EQ(color[0], 255);
    EXPECT_EQ(color[1], 0);
    // Pixel 99 is the last of the bottom row. Its green byte is 255 on the white background, where
    // red would give 0.
    EXPECT_EQ(color[4 * 99 + 1], 255);
    // Depth as OSMesa keeps it: the plane at NPC z 0.5 lies half way.
    GLint w, h, bytes;
    void *same;
    ASSERT_TRUE(OSMesaGetDepthBuffer(OSMesaGetCurrentContext(), &w, &h, &bytes, &same));
    EXPECT_EQ(same, depth);
    ASSERT_EQ(bytes, 4);
    const uint32_t *z = static_cast<const uint32_t *>(depth);
    const double max = 16777215.0;  // 24 bits of depth below the stencil byte
    // The mask drops the stencil byte. Column 10 lies in the box, which covers columns 0 to 49,
    // and has depth 0.5; column 90 was not drawn on and keeps the cleared depth of 1.
    EXPECT_NEAR((z[10 * w + 10] & 0xFFFFFF) / max, 0.5, 1e-6);
    EXPECT_NEAR((z[10 * w + 90] & 0xFFFFFF) / max, 1.0, 1e-6);
}

TEST_F(Offscreen, BufferFollowsTheWorkstationSize)
{
    int w, h;
    osmesa_pixels(1, &w, &h);
    EXPECT_EQ(w * h * 4, 40000);
    PSetWorkstationAttr(1, -1, -1, 300, 200, "test");
    osmesa_pixels(1, &w, &h);
    EXPECT_EQ(w, 100);  // nothing happens before the next frame
    PUpdateWorkstation(1, 0);
    osmesa_pixels(1, &w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    ScratchDir dir;
    // The name is given without an ending; the save adds ".ppm", as the read below shows. The
    // first 14 characters hold the whole size line, so the file has the new size too.
    ASSERT_EQ(PSaveWorkstationImage(1, dir.file("p").c_str(), "ppm", ""), 0);
    EXPECT_EQ(read_text(dir.file("p.ppm")).substr(0, 14), "P6\n300 200\n255");
}

TEST_F(Offscreen, DefaultSizeBuffer)
{
    POpenWorkstation(2, nullptr, RUV_DRIVER_OFFSCREEN);
    int w, h;
    osmesa_pixels(2, &w, &h);
    // 3240000 bytes are 810000 pixels of 4 bytes.
    EXPECT_EQ(static_cast<long>(w) * h * 4, 3240000);
}

TEST_F(Offscreen, WorkstationsKeepTheirOwnPictures)
{
    gltest::open_ws(2, 50, 50);
    post(1, 1, [] {
        PSetInteriorColorIndex(2);
        gltest::box(0, 0, 1, 1);
    });
    post(2, 2, [] {
        PSetInteriorColorIndex(4);
        gltest::box(0, 0, 1, 1);
    });
    // Both frames are drawn before either picture is read, so a buffer shared between the two
    // would show the later colour in both.
    PUpdateWorkstation(2, 0);
    PUpdateWorkstation(1, 0);
    EXPECT_EQ(pixel(1, 50, 50), gltest::RED);
    EXPECT_EQ(pixel(2, 25, 25), gltest::BLUE);
}

TEST_F(Offscreen, UnknownFormatIsAFailureAndDrawsNothing)
{
    ScratchDir dir;
    GLLog log;
    EXPECT_EQ(PSaveWorkstationImage(1, dir.file("p").c_str(), "gif", ""), RUV_UNKNOWN_FORMAT);
    // Format names are matched with case: "PPM" is as unknown as "gif".
    EXPECT_EQ(PSaveWorkstationImage(1, dir.file("p").c_str(), "PPM", ""), RUV_UNKNOWN_FORMAT);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(file_count(dir.path), 0);
    PCloseWorkstation(1);
    gltest::open_ws(2, 10, 10);
    // Workstation 1 is closed while 2 is open: the save must fail for the identifier it was given
    // and not fall back on the open one.
    EXPECT_EQ(PSaveWorkstationImage(1, dir.file("p").c_str(), "ppm", ""), 1);
}

// Puts a small shell script named lpr first on the PATH, so printing runs it instead of a real
// print command. The script writes its arguments, one a line, to "args" and its standard input to
// "job" in the scratch directory, where the tests read them. The old PATH is put back before the
// base class resets, so later tests do not find the script.
class Printing : public Offscreen {
protected:
    ScratchDir dir;
    std::string old_path;
    void SetUp() override
    {
        Offscreen::SetUp();
        const char *p = getenv("PATH");
        old_path = p ? p : "";
        setenv("PATH", (dir.path + ":" + old_path).c_str(), 1);
        std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir.path +
                             "/args'\ncat > '" + dir.path + "/job'\n";
        write_file(dir.file("lpr"), std::vector<unsigned char>(script.begin(), script.end()));
        // Without the execute bit the search along the PATH would pass over the script and go on
        // to a real lpr.
        chmod(dir.file("lpr").c_str(), 0755);
    }
    void TearDown() override
    {
        setenv("PATH", old_path.c_str(), 1);
        Offscreen::TearDown();
    }
};

TEST_F(Printing, PostScriptGoesToThePrinter)
{
    int result = 99;
    EXPECT_EQ(PPrintWorkstationImage(1, "lab", "ps", "banner", &result), 0);
    EXPECT_EQ(result, 0);
    // The match is exact, so the printer name is the only thing passed: the banner text does not
    // appear among the arguments.
    EXPECT_EQ(read_text(dir.file("args")), "-P\nlab\n");
    EXPECT_EQ(read_text(dir.file("job")).substr(0, 14), "%!PS-Adobe-3.0");
}

TEST_F(Printing, VectorPostScriptGoesToThePrinter)
{
    int result = 99;
    EXPECT_EQ(PPrintWorkstationImage(1, "lab", "vps", "banner", &result), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(read_text(dir.file("job")).substr(0, 14), "%!PS-Adobe-3.0");
}

// The print command finds the signals as the program found them at its
// start: what the program ignores or blocks for itself since is at its
// default again, and nothing is blocked.
TEST_F(Printing, ThePrintCommandStartsWithDefaultSignals)
{
    // The shell reads its own status, which shows the signal state it was started with. The
    // unquoted echo turns the tab after "SigBlk:" into one space, which the searches below count
    // on. The final cat takes in the whole job, so the writer does not meet a closed pipe.
    std::string script = "#!/bin/sh\nwhile read l; do case $l in SigBlk*|SigIgn*) echo $l;; esac; done < /proc/$$/status > '" +
                         dir.path + "/signals'\ncat > /dev/null\n";
    write_file(dir.file("lpr"), std::vector<unsigned char>(script.begin(), script.end()));
    struct sigaction ignore = {}, old_xfsz, old_ttou;
    ignore.sa_handler = SIG_IGN;
    // Ignored signals and the blocked mask both pass through fork and exec, so without a reset in
    // the child the script would see these settings.
    sigaction(SIGXFSZ, &ignore, &old_xfsz);
    sigaction(SIGTTOU, &ignore, &old_ttou);
    sigset_t usr1, old_mask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, &old_mask);
    int result = 99;
    EXPECT_EQ(PPrintWorkstationImage(1, "lab", "ps", "", &result), 0);
    // The test's own signal state is put back before the first ASSERT, which leaves the function
    // at once on failure and would otherwise carry the settings into later tests.
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGXFSZ, &old_xfsz, nullptr);
    sigaction(SIGTTOU, &old_ttou, nullptr);
    const std::string text = read_text(dir.file("signals"));
    ASSERT_NE(text.find("SigBlk: 0000000000000000"), std::string::npos) << text;
    const size_t at = text.find("SigIgn: ");
    ASSERT_NE(at, std::string::npos) << text;
    // Skips the 8 characters of "SigIgn: " and reads the 16 hex digits of the mask.
    const unsigned long long ignored = std::stoull(text.substr(at + 8, 16), nullptr, 16);
    // Signal n is bit n - 1 of the mask: if SIGXFSZ is 25, as on common Linux machines, its bit is
    // 0x1000000.
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << text;
    EXPECT_EQ(ignored & (1ull << (SIGTTOU - 1)), 0u) << text;
}

TEST_F(Printing, OtherFormatsAreFailures)
{
    int result = 99;
    EXPECT_EQ(PPrintWorkstationImage(1, "lab", "tif", "", &result), RUV_UNKNOWN_FORMAT);
    EXPECT_EQ(result, RUV_UNKNOWN_FORMAT);
    // No "job" file means the print command was never started.
    EXPECT_FALSE(file_exists(dir.file("job")));
    PCloseWorkstation(1);
    gltest::open_ws(2, 10, 10);
    EXPECT_EQ(PPrintWorkstationImage(1, "lab", "ps", "", &result), 1);
    EXPECT_EQ(result, -1);
}

TEST_F(Offscreen, NoLocatorOffScreen)
{
    int status = 5, view = 5;
    float x = 5, y = 5;
    testing::internal::CaptureStdout();
    PRequestLocator(1, 1, &status, &view, &x, &y);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PRequestLocator: Ignoring function, no locator while software rendering a "
              "pixmap.\n");
    // The outputs were set to 5 beforehand, so the zeros show that the refused call fills them in
    // instead of leaving them as they were.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(view, 0);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

TEST_F(Offscreen, WorkstationWithoutAPictureIsNotOpened)
{
    // A width of 0 leaves no pixels to make a picture from, so the open must fail and leave the
    // identifier closed and free for a later try.
    PSetWorkstationAttr(3, -1, -1, 0, 10, "empty");
    testing::internal::CaptureStdout();
    EXPECT_EQ(POpenWorkstation(3, nullptr, RUV_DRIVER_OFFSCREEN), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "POpenWorkstation: Ignoring function, cannot make the off-screen picture.\n"
              "POpenWorkstation: Ignoring function, error opening workstation.\n");
    EXPECT_EQ(wsl_is_closed(3), 1);
    int w = -1, h = -1;
    EXPECT_EQ(osmesa_pixels(3, &w, &h), nullptr);
    EXPECT_EQ(w, 0);
    post(1, 1, [] {
        PSetInteriorColorIndex(2);
        gltest::box(0, 0, 1, 1);
    });
    // Workstation 1 draws a frame first, so that there is a finished picture which the calls for
    // the closed workstation 3 could wrongly hand out or save.
    PUpdateWorkstation(1, 0);
    unsigned char *color = nullptr;
    void *depth = nullptr;
    EXPECT_EQ(PGetFrameZBuffer(3, &color, &depth), 1);  // closed
    EXPECT_EQ(color, nullptr);
    ScratchDir dir;
    EXPECT_EQ(PSaveWorkstationImage(3, dir.file("p").c_str(), "ppm", ""), 1);
    EXPECT_EQ(file_count(dir.path), 0);
    EXPECT_EQ(pixel(1, 50, 50), gltest::RED);
    // Given a size, the identifier opens.
    PSetWorkstationAttr(3, -1, -1, 10, 10, "small");
    EXPECT_EQ(POpenWorkstation(3, nullptr, RUV_DRIVER_OFFSCREEN), 0);
}

// The depth buffer handed out belongs to the frame's context: growing the
// workstation afterwards draws the next frame whole at the new size (and,
// under the address checker, within OSMesa's own buffers).
TEST_F(Offscreen, GrowingAfterTheDepthBufferWasHandedOut)
{
    draw_red_box(1);
    unsigned char *color = nullptr;
    void *depth = nullptr;
    ASSERT_EQ(PGetFrameZBuffer(1, &color, &depth), 1);
    ASSERT_NE(depth, nullptr);
    for (int size : {400, 700}) {
        SCOPED_TRACE(size);
        PSetWorkstationAttr(1, -1, -1, size, size - 100, "grown");
        PUpdateWorkstation(1, 0);
        int w, h;
        osmesa_pixels(1, &w, &h);
        EXPECT_EQ(w, size);
        EXPECT_EQ(h, size - 100);
        // Corners, edge middles and the centre: at size 400 the picture is 400 by 300, so x is 0,
        // 200 or 399 and y is 0, 150 or 299. A frame drawn only at the old size would leave the
        // far ones white.
        for (int y : {0, (size - 100) / 2, size - 101})
            for (int x : {0, size / 2, size - 1})
                EXPECT_EQ(pixel(1, x, y), gltest::RED) << x << " " << y;
        ASSERT_EQ(PGetFrameZBuffer(1, &color, &depth), 1);
        GLint dw, dh, bytes;
        void *z;
        ASSERT_TRUE(OSMesaGetDepthBuffer(OSMesaGetCurrentContext(), &dw, &dh, &bytes, &z));
        EXPECT_EQ(dw, size);
        EXPECT_EQ(z, depth);
        const uint32_t *d = static_cast<const uint32_t *>(depth);
        // This is the last element of the depth buffer, index 119999 at 400 by 300, so the depth
        // too must cover the full new size.
        EXPECT_NEAR((d[(dh - 1) * dw + dw - 1] & 0xFFFFFF) / 16777215.0, 0.5, 1e-6);
    }
}

// x, y, z, nx, ny, nz: the left triangle faces the viewer, the right one
// is wound the other way and shows its back; lit by light 0.
void lit_scene()
{
    static const float tri[] = {0.05f, 0.1f, 0.5f, 0, 0, 1,    0.45f, 0.1f, 0.5f, 0.3f, 0, 0.95f,
                                0.25f, 0.9f, 0.5f, 0, 0.3f, 0.95f,
                                0.55f, 0.1f, 0.5f, 0, 0, 1,    0.95f, 0.1f, 0.5f, 0.3f, 0, 0.95f,
                                0.75f, 0.9f, 0.5f, 0, 0.3f, 0.95f};
    // The right triangle has the left one's shape moved by 0.5 in x; taking its corners as 3, 5, 4
    // instead of 3, 4, 5 is what turns its back to the viewer.
    static const int corners[6] = {0, 1, 2, 3, 5, 4};
    static const int on[1] = {0};
    PSetZBufferMode(1);
    PSetLightSourceState(1, on, 0, nullptr);
    PSetInteriorReflect(4);
    PSetInteriorColorIndex(16);
    PSetAreaProperties(0.4, 0.6, 0.5, 0, 1, 20, 0, 0);
    PTriMeshWData3(0, 2, 2, 6, 0, corners, nullptr, tri);
}

// A lit scene: a light defined in the workstation's first context lights
// the same after the workstation is closed and opened again (a new
// context), model ambient and two-sided lighting included.
TEST_F(Offscreen, LitSceneIsTheSameAfterAReopen)
{
    const float white[3] = {1, 1, 1}, dir[3] = {0.2f, 0.3f, -1};
    PSetLightSourceRep(1, 0, 2, 0, 0, white, dir, dir, nullptr, 0, 0);
    post(1, 1, lit_scene);
    PUpdateWorkstation(1, 0);
    int w, h;
    const unsigned char *p = osmesa_pixels(1, &w, &h);
    // Copied, because the buffer passes to workstation 2 once this one is closed.
    std::vector<unsigned char> first(p, p + 4 * w * h);
    // Both points lie well inside a triangle: at height 0.6 each is 0.15 wide, centred on x 0.25
    // and 0.75.
    uint32_t lit = pixel(1, 25, 60), back = pixel(1, 75, 60);
    EXPECT_NE(lit, gltest::WHITE);
    EXPECT_NE(back, gltest::WHITE);

    PCloseWorkstation(1);
    // Another workstation of the size takes the closed one's context, so
    // that the workstation opened again makes a new one.
    gltest::open_ws(2, 100, 100);
    gltest::open_ws(1, 100, 100);
    // Only the posting is repeated. The light is not defined again, so the new context has to get
    // it from what the library kept.
    PPostStruct(1, 1, 0);
    PUpdateWorkstation(1, 0);
    p = osmesa_pixels(1, &w, &h);
    // Must hold before the comparison, which reads first.size() bytes from the new buffer.
    ASSERT_EQ(static_cast<std::size_t>(4 * w * h), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), p));
    EXPECT_EQ(pixel(1, 25, 60), lit);
    EXPECT_EQ(pixel(1, 75, 60), back);
}

// A picture saved at a time opens and closes a workstation: the next one
// opened at the closed one's size takes its context and buffer, and draws
// there what a new context draws, whatever the closed one drew last.
TEST_F(Offscreen, AWorkstationOpenedAtAClosedOnesSizeTakesItsContext)
{
    const float white[3] = {1, 1, 1}, dir[3] = {0.2f, 0.3f, -1};
    PSetLightSourceRep(1, 0, 2, 0, 0, white, dir, dir, nullptr, 0, 0);
    // Background, depth cueing and the light are set only on workstation 1, so anything of them
    // left in its context would make workstation 2 differ from 3.
    PSetBackground(1, 0.2, 0.4, 0.6);
    PSetDepthCueType(1, 2);
    PSetDepthCueEquation(1, 0);
    post(1, 1, lit_scene);
    PUpdateWorkstation(1, 0);
    int w, h;
    const unsigned char *closed = osmesa_pixels(1, &w, &h);
    PCloseWorkstation(1);
    gltest::open_ws(2, 100, 100);
    gltest::open_ws(3, 100, 100);
    // The old pointer is compared as an address and not read through. Workstation 2 is still open
    // when 3 is, so 3 cannot have the same buffer.
    EXPECT_EQ(osmesa_pixels(2, &w, &h), closed);
    EXPECT_NE(osmesa_pixels(3, &w, &h), closed);
    post(2, 2, [] {
        static const float x[3] = {0.1f, 0.9f, 0.5f}, y[3] = {0.1f, 0.1f, 0.9f}, z[3] = {0.5f, 0.5f, 0.5f};
        PSetZBufferMode(1);
        PSetInteriorColorIndex(3);
        PFillArea3(3, x, y, z);
        PSetInteriorColorIndex(4);
        // The box overlaps the triangle at another depth, so the comparison covers the depth test
        // as well as the colours.
        gltest::box3(0.2f, 0.2f, 0.6f, 0.6f, 0.25f);
    });
    PPostStruct(3, 2, 0);
    PUpdateWorkstation(2, 0);
    PUpdateWorkstation(3, 0);
    const unsigned char *reused = osmesa_pixels(2, &w, &h), *fresh = osmesa_pixels(3, &w, &h);
    ASSERT_NE(reused, nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(std::equal(reused, reused + 4 * w * h, fresh));
    EXPECT_EQ(pixel(2, 50, 50), pixel(3, 50, 50));
    // Guards against two equal but empty pictures passing the comparison.
    EXPECT_NE(pixel(2, 50, 50), gltest::WHITE);
}

}  // namespace
