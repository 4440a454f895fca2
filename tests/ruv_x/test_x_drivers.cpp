// One picture through every screen driver: a lit surface and a 2-D mesh
// scene, drawn by the Mesa window driver (7), the GLX driver (9) and the
// Xlib driver (4) into windows of Ruv's own, captured by xwd and read by
// ImageMagick, against the off-screen driver's (8) picture of the same
// structures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "ruv/drivers/gl_color.h"
#include "ruv/drivers/gl_offscreen.h"
#include "ruv/drivers/xdrivers.h"
#include "ruv/ruvdraw.h"
#include "x_test_util.h"

namespace {

const int W = 180, H = 180;
const int LIT = 1, MESH = 2;

class Drivers : public ::testing::Test {
protected:
    void TearDown() override { xtest::close_ruv(); }

    // ws 1 on `type` in a window, ws 2 off screen, both showing structure id.
    bool draw_both(int screen, int type, int id)
    {
        if (!xtest::open_ruv_on_screen(screen))
            return false;
        xtest::make_scenes();
        if (!xtest::open_window(1, type, W, H))
            return false;
        PSetWorkstationAttr(2, -1, -1, W, H, "ref");
        POpenWorkstation(2, nullptr, RUV_DRIVER_OFFSCREEN);
        const float white[3] = {1, 1, 1}, dir[3] = {0.3f, 0.2f, -1};
        for (int ws = 1; ws <= 2; ws++) {
            PSetLightSourceRep(ws, 0, 2, 0, 0, white, dir, dir, nullptr, 0, 0);
            PPostStruct(ws, id, 0);
            PUpdateWorkstation(ws, 0);
        }
        return true;
    }
};

TEST_F(Drivers, MesaWindowShowsExactlyTheOffScreenPicture)
{
    for (int id : {LIT, MESH}) {
        ASSERT_TRUE(draw_both(0, RUV_DRIVER_MESA_WINDOW, id)) << "needs the test server";
        xtest::Picture shown = xtest::capture(1), ref = xtest::offscreen(2);
        ASSERT_EQ(shown.width, W);
        ASSERT_EQ(shown.height, H);
        EXPECT_EQ(xtest::differing(shown, ref, 0, 0), 0) << "scene " << id;
        // Not a blank picture.
        int painted = 0;
        for (uint32_t c : ref.rgb)
            painted += c != ref.rgb[0];
        EXPECT_GT(painted, W * H / 4);
        xtest::close_ruv();
    }
}

TEST_F(Drivers, GlxShowsTheOffScreenPictureWithinOneStep)
{
    for (int id : {LIT, MESH}) {
        ASSERT_TRUE(xtest::open_ruv_on_screen(0)) << "needs the test server";
        if (!ruv_driver_tables[RUV_DRIVER_GLX])
            GTEST_SKIP() << "no GLX library";
        xtest::close_ruv();
        if (!draw_both(0, RUV_DRIVER_GLX, id))
            GTEST_SKIP() << "the server has no GLX";
        xtest::Picture shown = xtest::capture(1), ref = xtest::offscreen(2);
        ASSERT_EQ(shown.width, W);
        // The same Mesa rasteriser on both sides: at most one step of
        // rounding per component, on no more than 1% of the pixels.
        EXPECT_LE(xtest::differing(shown, ref, 1, 0), W * H / 100) << "scene " << id;
        EXPECT_EQ(xtest::differing(shown, ref, 2, 0), 0) << "scene " << id;
        xtest::close_ruv();
    }
}

TEST_F(Drivers, XlibDrawsTheMeshSceneOfTheOffScreenDriver)
{
    ASSERT_TRUE(draw_both(0, RUV_DRIVER_XLIB, MESH)) << "needs the test server";
    xtest::Picture shown = xtest::capture(1), ref = xtest::offscreen(2);
    ASSERT_EQ(shown.width, W);
    EXPECT_EQ(xtest::differing(shown, ref, 0, 1), 0);
}

// On the 8-bit screen the window shows the colour cube: the Mesa window
// driver's pixels are the ordered dither of the off-screen picture, the
// Xlib driver's the cube cells of its colours.
TEST_F(Drivers, EightBitScreenShowsCubeCells)
{
    ruv_dither_mode = 1;
    ASSERT_TRUE(draw_both(1, RUV_DRIVER_MESA_WINDOW, LIT)) << "needs the test server";
    int w, h;
    std::vector<unsigned long> shown = xtest::pixel_values(1, &w, &h);
    ASSERT_EQ(w, W);
    int fw, fh;
    const unsigned char *frame = osmesa_pixels(2, &fw, &fh);
    std::vector<unsigned char> cells(static_cast<std::size_t>(W) * H);
    mglx_dither_ordered(cells.data(), frame, fw, fh);
    int differ = 0;
    for (std::size_t i = 0; i < cells.size(); i++)
        differ += shown[i] != cells[i];
    EXPECT_EQ(differ, 0);
    xtest::close_ruv();

    ASSERT_TRUE(draw_both(1, RUV_DRIVER_XLIB, MESH));
    shown = xtest::pixel_values(1, &w, &h);
    xtest::Picture ref = xtest::offscreen(2);
    xtest::Picture as_cells;
    as_cells.width = W;
    as_cells.height = H;
    // The cell of the colour-table entry the off-screen picture shows.
    const RuvGLColorTable *t = ruvgl_color_table(2);
    for (uint32_t c : ref.rgb) {
        uint32_t cell = 0xFFFFFFFFu;
        for (int i = 0; i < 32; i++) {
            uint32_t p = t->packed[i];
            if (((p & 0xFF) << 16 | (p & 0xFF00) | ((p >> 16) & 0xFF)) == c) {
                cell = static_cast<uint32_t>(x11_cube_pixel(t->red[i], t->green[i], t->blue[i]));
                break;
            }
        }
        as_cells.rgb.push_back(cell);
    }
    xtest::Picture got;
    got.width = w;
    got.height = h;
    for (unsigned long p : shown)
        got.rgb.push_back(static_cast<uint32_t>(p));
    EXPECT_EQ(xtest::differing(got, as_cells, 0, 1), 0);
    ruv_dither_mode = 0;
}

// Saving renders the workstation at its own size whatever the window
// shows; an unknown format fails and writes nothing.
TEST_F(Drivers, SavesRenderAtWorkstationSize)
{
    for (int type : {RUV_DRIVER_MESA_WINDOW, RUV_DRIVER_GLX, RUV_DRIVER_XLIB}) {
        if (!draw_both(0, type, MESH)) {
            xtest::close_ruv();
            continue;   // GLX absent
        }
        std::string name = "saved_" + std::to_string(type);
        std::remove((name + ".ppm").c_str());
        EXPECT_EQ(PSaveWorkstationImage(1, (name + ".ppm").c_str(), "ppm", "t"), 0) << type;
        FILE *f = std::fopen((name + ".ppm").c_str(), "rb");
        ASSERT_NE(f, nullptr) << type;
        int w = 0, h = 0;
        EXPECT_EQ(std::fscanf(f, "P6 %d %d", &w, &h), 2);
        std::fclose(f);
        EXPECT_EQ(w, W);
        EXPECT_EQ(h, H);
        std::remove((name + ".gif").c_str());
        EXPECT_NE(PSaveWorkstationImage(1, (name + ".gif").c_str(), "gif", "t"), 0) << type;
        f = std::fopen((name + ".gif").c_str(), "rb");
        EXPECT_EQ(f, nullptr);
        if (f)
            std::fclose(f);
        xtest::close_ruv();
    }
}

// A workstation in a window of its own on every driver, up to the 26th.
TEST_F(Drivers, TwentySixMesaWindowsEachHoldAPicture)
{
    ASSERT_TRUE(xtest::open_ruv_on_screen(0));
    for (int ws = 1; ws <= RUV_MAX_WORKSTATIONS; ws++) {
        PSetWorkstationAttr(ws, -1, -1, 40, 40, "w");
        POpenWorkstation(ws, nullptr, RUV_DRIVER_MESA_WINDOW);
        ASSERT_EQ(wsl_is_closed(ws), 0) << ws;
    }
    int w, h;
    EXPECT_NE(osmesa_pixels(26, &w, &h), nullptr);
    PCloseWorkstation(26);
    EXPECT_EQ(ruv_x.windows[25], 0u);
}

// The Xlib driver's outlines and large polygons: a triangle outlined on
// all three edges, a hollow set closed back to its first point, and a set
// of 300 points filled whole as driver 8 fills it.
void outlines()
{
    // x, y, z, nx, ny, nz
    static const float tri[] = {0.1f, 0.1f, 0, 0, 0, 1, 0.9f, 0.1f, 0, 0, 0, 1,
                                0.5f, 0.9f, 0, 0, 0, 1};
    static const int corners[3] = {0, 1, 2};
    static const float hx[4] = {0.3f, 0.7f, 0.7f, 0.3f}, hy[4] = {0.3f, 0.3f, 0.6f, 0.6f},
                       hz[4] = {0, 0, 0, 0};
    static const int ends[1] = {3};
    PSetInteriorColorIndex(2);
    PTriMeshWData3(0, 2, 1, 3, 0, corners, nullptr, tri);
    PSetLineColorIndex(3);
    const float *xyz[3] = {hx, hy, hz};
    std::vector<float> coords;
    for (const float *a : xyz)
        coords.insert(coords.end(), a, a + 4);
    PHollowFillAreaSet3(1, ends, coords.data(), coords.data() + 4, coords.data() + 8);
}

void big_polygon()
{
    const int N = 300;
    std::vector<float> x, y;
    for (int i = 0; i < N; i++) {
        x.push_back(0.5f + 0.4f * std::cos(2 * 3.14159265f * i / N));
        y.push_back(0.5f + 0.4f * std::sin(2 * 3.14159265f * i / N));
    }
    const int ends[1] = {N - 1};
    PSetInteriorColorIndex(4);
    PFillAreaSet(1, ends, x.data(), y.data());
}

TEST_F(Drivers, XlibOutlinesAreClosedAndPolygonsFilledWhole)
{
    ASSERT_TRUE(xtest::open_ruv_on_screen(0)) << "needs the test server";
    POpenStruct(3);
    outlines();
    PCloseStruct();
    POpenStruct(4);
    big_polygon();
    PCloseStruct();
    ASSERT_TRUE(xtest::open_window(1, RUV_DRIVER_XLIB, 100, 100));
    PPostStruct(1, 3, 0);
    PUpdateWorkstation(1, 0);
    xtest::Picture p = xtest::capture(1);
    ASSERT_EQ(p.width, 100);
    auto near = [&](int x, int y, uint32_t colour) {
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                if (p.at(x + dx, y + dy) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(near(50, 90, 0xFF0000));   // first edge, along the bottom
    EXPECT_TRUE(near(70, 50, 0xFF0000));   // second edge
    EXPECT_TRUE(near(30, 50, 0xFF0000));   // third edge, back to the first corner
    EXPECT_TRUE(near(50, 70, 0x00FF00));   // hollow set, bottom side
    EXPECT_TRUE(near(30, 55, 0x00FF00));   // its closing side

    PUnpostStruct(1, 3);
    PPostStruct(1, 4, 0);
    PSetWorkstationAttr(2, -1, -1, 100, 100, "ref");
    POpenWorkstation(2, nullptr, RUV_DRIVER_OFFSCREEN);
    PPostStruct(2, 4, 0);
    PUpdateWorkstation(1, 0);
    PUpdateWorkstation(2, 0);
    EXPECT_EQ(xtest::differing(xtest::capture(1), xtest::offscreen(2), 0, 1), 0);
}

// Immediate texts reach the window at once on every screen driver; on the
// Mesa window driver the next exposure, served from the back pixmap, takes
// them away again.
TEST_F(Drivers, ImmediateTextsShowAtOnce)
{
    auto red_pixels = [](const xtest::Picture &p) {
        int n = 0;
        for (uint32_t c : p.rgb)
            n += c == 0xFF0000;
        return n;
    };
    for (int type : {RUV_DRIVER_MESA_WINDOW, RUV_DRIVER_GLX, RUV_DRIVER_XLIB}) {
        ASSERT_TRUE(xtest::open_ruv_on_screen(0)) << "needs the test server";
        if (!xtest::open_window(1, type, 120, 120)) {
            xtest::close_ruv();
            continue;   // GLX absent
        }
        PUpdateWorkstation(1, 0);
        EXPECT_EQ(red_pixels(xtest::capture(1)), 0) << type;
        PImmediateText(1, 0, 0.1, 0.4, "Ruv", 2, 0.3, 0, 0);
        PImmediateAnnotText(1, 0, 0.1, 0.1, "ok", 2, 0.1, 0, 0);
        EXPECT_GT(red_pixels(xtest::capture(1)), 50) << type;
        if (type == RUV_DRIVER_MESA_WINDOW) {
            ruv_workstations[0].controls->expose(1, 0, 0, 0, 0);
            EXPECT_EQ(red_pixels(xtest::capture(1)), 0);
        }
        xtest::close_ruv();
    }
}

int frames = 0;
int count_frame(void *, float *, float *, float *, int, int, RuvTraversalContext *,
                RuvElementTable *)
{
    frames++;
    return 0;
}

// Exposures of an own window: two queued in a row cost one redraw; a
// resize makes the next frame's pixmap at the new size.
TEST_F(Drivers, OwnWindowExposuresAndResizes)
{
    ASSERT_TRUE(xtest::open_ruv_on_screen(0)) << "needs the test server";
    POpenStruct(5);
    PUserDefined(count_frame, nullptr, nullptr);
    PCloseStruct();
    ASSERT_TRUE(xtest::open_window(1, RUV_DRIVER_XLIB, 100, 100));
    PPostStruct(1, 5, 0);
    Display *d = ruv_x.display;
    Window w = ruv_x.windows[0];
    auto serve = [&] {
        XSync(d, False);
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            xwin_serve_event(&e);
        }
    };
    frames = 0;
    XClearArea(d, w, 0, 0, 10, 10, True);
    XClearArea(d, w, 50, 50, 10, 10, True);
    serve();
    EXPECT_EQ(frames, 1);

    // The Mesa window driver: a resize drops the pixmap; the next frame
    // makes one of the new size.
    xtest::close_ruv();
    ASSERT_TRUE(xtest::open_ruv_on_screen(0));
    xtest::make_scenes();
    ASSERT_TRUE(xtest::open_window(1, RUV_DRIVER_MESA_WINDOW, 100, 100));
    PPostStruct(1, MESH, 0);
    PUpdateWorkstation(1, 0);
    EXPECT_TRUE(mglx_has_pixmap(1));
    XResizeWindow(ruv_x.display, ruv_x.windows[0], 140, 120);
    XSync(ruv_x.display, False);
    usleep(100000);
    Display *d2 = ruv_x.display;
    XSync(d2, False);
    while (XPending(d2)) {
        XEvent e;
        XNextEvent(d2, &e);
        xwin_serve_event(&e);
    }
    int w2, h2;
    wsl_get_size(1, &w2, &h2);
    EXPECT_EQ(w2, 140);
    EXPECT_EQ(h2, 120);
    xtest::Picture p = xtest::capture(1);
    EXPECT_EQ(p.width, 140);
    int fw, fh;
    osmesa_pixels(1, &fw, &fh);
    EXPECT_EQ(fw, 140);
    EXPECT_EQ(fh, 120);
}

// The current window follows a destroyed one to the lowest remaining
// workstation; a put image shows at the window's top-left corner.
TEST_F(Drivers, CurrentWindowAndPutImage)
{
    ASSERT_TRUE(xtest::open_ruv_on_screen(0)) << "needs the test server";
    ASSERT_TRUE(xtest::open_window(3, RUV_DRIVER_MESA_WINDOW, 60, 60));
    ASSERT_TRUE(xtest::open_window(5, RUV_DRIVER_MESA_WINDOW, 60, 60));
    ASSERT_TRUE(xtest::open_window(7, RUV_DRIVER_MESA_WINDOW, 60, 60));
    EXPECT_EQ(ruv_x.current_window, ruv_x.windows[6]);
    PCloseWorkstation(7);
    EXPECT_EQ(ruv_x.current_window, ruv_x.windows[2]);
    EXPECT_EQ(ruv_window_to_wsid(ruv_x.windows[4]), 5);
    EXPECT_EQ(ruv_window_to_wsid(12345), -1);
    PCloseWorkstation(5);
    EXPECT_EQ(ruv_x.current_window, ruv_x.windows[2]);

    // A 20 x 10 picture, bottom row first: the bottom row blue, the rest
    // green.
    std::vector<unsigned char> picture(20 * 10 * 4);
    for (int i = 0; i < 20 * 10; i++) {
        bool bottom = i < 20;
        picture[4 * i + 1] = bottom ? 0 : 255;
        picture[4 * i + 2] = bottom ? 255 : 0;
    }
    EXPECT_FALSE(mglx_has_pixmap(3));
    EXPECT_EQ(PPutWorkstationImage(3, picture.data(), 20, 10), 0);
    EXPECT_TRUE(mglx_has_pixmap(3));
    xtest::Picture shown = xtest::capture(3);
    ASSERT_EQ(shown.width, 60);
    EXPECT_EQ(shown.at(0, 0), 0x00FF00u);
    EXPECT_EQ(shown.at(19, 9), 0x0000FFu);
    EXPECT_EQ(shown.at(30, 30), 0xFFFFFFu);
    PCloseWorkstation(3);
    EXPECT_EQ(ruv_x.current_window, 0u);
}

}  // namespace
