// Without a display: the XPM reader's parsing and colours, the hint tree
// and placement, the menu command lines, the layouts and the gesture
// arithmetic and log lines.
#include <gtest/gtest.h>

#include <X11/X.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/xui/hints.h"
#include "common/xui/xpm.h"
#include "engine/shell/input.h"
#include "engine/windows/viewer.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "ruv/ruv.h"

namespace {

// ------------------------------------------------------------------ XPM

const char *const RED_AND_CLEAR[] = {
    "2 2 2 1",
    "r c #FF0000",
    ". c none",
    "r.",
    ".r"};

TEST(Xpm, ParsesSizeColoursAndPixels) {
    XpmImage image;
    ASSERT_EQ(XpmParse(RED_AND_CLEAR, 5, &image), XPM_SUCCESS);
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.cpp, 1u);
    ASSERT_EQ(image.colors.size(), 2u);
    EXPECT_EQ(image.colors[0].values[XPM_KEY_C], "#FF0000");
    EXPECT_EQ(image.pixels, (std::vector<unsigned>{0, 1, 1, 0}));
    EXPECT_FALSE(image.has_hotspot);
}

TEST(Xpm, ValuesOfSeveralWordsAndKeys) {
    const char *const data[] = {"1 1 1 2 0 0", "ab s my colour m white c #000000", "ab"};
    XpmImage image;
    ASSERT_EQ(XpmParse(data, 3, &image), XPM_SUCCESS);
    EXPECT_EQ(image.colors[0].values[XPM_KEY_S], "my colour");
    EXPECT_EQ(image.colors[0].values[XPM_KEY_M], "white");
    EXPECT_EQ(image.colors[0].values[XPM_KEY_C], "#000000");
    EXPECT_TRUE(image.has_hotspot);
}

TEST(Xpm, InvalidData) {
    struct Case {
        const char *what;
        std::vector<const char *> data;
    };
    const std::vector<Case> cases = {
        {"a value word with a letter", {"2x 1 1 1", "a c #000000", "aa"}},
        {"three values", {"2 1 1", "a c #000000", "aa"}},
        {"a value before any key", {"2 1 1 1", "a #000000 c #000000", "aa"}},
        {"a colour line without a key", {"2 1 1 1", "a #000000", "aa"}},
        {"a pixel code not in the table", {"2 1 1 1", "a c #000000", "ab"}},
        {"a row too short", {"2 1 1 1", "a c #000000", "a"}},
        {"rows missing", {"2 2 1 1", "a c #000000", "aa"}},
        {"no characters per pixel", {"2 1 1 0", "a c #000000", "aa"}},
    };
    for (const Case &c : cases) {
        XpmImage image;
        EXPECT_EQ(XpmParse(c.data.data(), c.data.size(), &image), XPM_FILE_INVALID) << c.what;
    }
}

TEST(Xpm, EngineColours) {
    unsigned long pixel = 0;
    bool clear = false;
    XpmSetPseudoColor(0, 0);
    XpmSetPacking(0xff0000, 0xff00, 0xff);
    EXPECT_EQ(XpmPackingMode(), 0);
    ASSERT_TRUE(XpmEngineColor(nullptr, "#FF0000", &pixel, &clear));
    EXPECT_EQ(pixel, 16711680u);
    EXPECT_FALSE(clear);

    XpmSetPacking(0xff, 0xff00, 0xff0000);
    EXPECT_EQ(XpmPackingMode(), 1);
    XpmEngineColor(nullptr, "#FF0000", &pixel, &clear);
    EXPECT_EQ(pixel, 0xffu);

    XpmSetPacking(0xf800, 0x07e0, 0x001f);   // 5-6-5
    EXPECT_EQ(XpmPackingMode(), 2);
    XpmEngineColor(nullptr, "#FF8000", &pixel, &clear);
    EXPECT_EQ(pixel, (0x1fu << 11) | (0x20u << 5));

    XpmSetPseudoColor(1, 8);
    XpmEngineColor(nullptr, "#FF0000", &pixel, &clear);
    EXPECT_EQ(pixel, 56u);
    XpmSetPseudoColor(0, 0);

    for (const char *none : {"None", "none", "NONE"}) {
        pixel = 7;
        ASSERT_TRUE(XpmEngineColor(nullptr, none, &pixel, &clear));
        EXPECT_TRUE(clear) << none;
        EXPECT_EQ(pixel, 0u);
    }
}

bool only_white(void *, const char *value, unsigned long *pixel, bool *clear) {
    *clear = false;
    *pixel = 1;
    return std::string(value) == "white";
}

TEST(Xpm, KeyOrderAndFailures) {
    EXPECT_EQ(XpmDefaultKey(StaticGray, 2), XPM_KEY_M);
    EXPECT_EQ(XpmDefaultKey(GrayScale, 4), XPM_KEY_G4);
    EXPECT_EQ(XpmDefaultKey(GrayScale, 256), XPM_KEY_G);
    EXPECT_EQ(XpmDefaultKey(TrueColor, 256), XPM_KEY_C);
    EXPECT_EQ(XpmDefaultKey(PseudoColor, 256), XPM_KEY_C);

    std::vector<unsigned long> pixels;
    int clear = 0;
    // Only an m value: still used on a colour visual.
    const char *const mono[] = {"1 1 1 1", "a m white", "a"};
    XpmImage image;
    ASSERT_EQ(XpmParse(mono, 3, &image), XPM_SUCCESS);
    EXPECT_EQ(XpmSelectPixels(image, XPM_KEY_C, only_white, nullptr, &pixels, &clear), XPM_SUCCESS);
    // The c value fails, m serves: result 1.
    const char *const both[] = {"1 1 1 1", "a m white c nosuchcolour", "a"};
    ASSERT_EQ(XpmParse(both, 3, &image), XPM_SUCCESS);
    EXPECT_EQ(XpmSelectPixels(image, XPM_KEY_C, only_white, nullptr, &pixels, &clear), XPM_COLOR_ERROR);
    // Nothing converts; the symbolic name is never tried.
    const char *const none[] = {"1 1 1 1", "a s white c nosuchcolour", "a"};
    ASSERT_EQ(XpmParse(none, 3, &image), XPM_SUCCESS);
    EXPECT_EQ(XpmSelectPixels(image, XPM_KEY_C, only_white, nullptr, &pixels, &clear), XPM_COLOR_FAILED);
}

// ---------------------------------------------------------------- hints

Widget fake(std::uintptr_t n) { return reinterpret_cast<Widget>(n * 16); }

TEST(Hints, TreeKeepsOneNodePerWidgetAndStaysBalanced) {
    AddHint(fake(5), "first");
    AddHint(fake(5), "later");
    EXPECT_STREQ(FindHint(fake(5)), "later");
    EXPECT_EQ(HintTreeHeight(), 0);
    // Ascending keys: the worst case of an unbalanced tree.
    for (std::uintptr_t i = 10; i < 10 + 127; ++i) AddHint(fake(i), "x");
    for (std::uintptr_t i = 1000; i > 900; --i) AddHint(fake(i), "y");
    EXPECT_TRUE(HintTreeBalanced());
    EXPECT_LE(HintTreeHeight(), 10);   // 1.44 log2(229)
    EXPECT_STREQ(FindHint(fake(950)), "y");
    EXPECT_EQ(FindHint(fake(3)), nullptr);
}

// Hints dropped in any order (a window's buttons go together, their
// addresses in any order): the others stay found, the tree balanced, and a
// widget without a hint is dropped as a no-op.
TEST(Hints, DroppedHintsGoAndTheTreeStaysBalanced) {
    const int before = HintTreeHeight();
    for (std::uintptr_t i = 5000; i < 5300; ++i) AddHint(fake(i), "z");
    for (std::uintptr_t i = 5000; i < 5300; i += 3) RemoveHint(fake(i));
    for (std::uintptr_t i = 5299; i > 5150; --i) RemoveHint(fake(i));
    RemoveHint(fake(4999));
    EXPECT_TRUE(HintTreeBalanced());
    for (std::uintptr_t i = 5000; i < 5300; ++i) {
        bool kept = (i - 5000) % 3 != 0 && i <= 5150;
        EXPECT_EQ(FindHint(fake(i)) != nullptr, kept) << i;
    }
    for (std::uintptr_t i = 5000; i <= 5150; ++i) RemoveHint(fake(i));
    EXPECT_TRUE(HintTreeBalanced());
    EXPECT_EQ(HintTreeHeight(), before);
}

TEST(Hints, Position) {
    struct Case {
        HintPlacement where;
        int wx, wy, ww, wh, hw, hh, x, y;
    };
    const Case cases[] = {
        {HINT_ABOVE, 300, 300, 30, 30, 80, 24, 310, 272},
        // Near the top the engine's hint goes above the screen.
        {HINT_ABOVE, 300, 5, 30, 30, 80, 24, 310, -23},
        {HINT_BELOW, 300, 300, 30, 30, 80, 24, 310, 334},
        // Off the right edge: moved left.
        {HINT_BELOW, 1260, 300, 30, 30, 80, 24, 1280 - 80 - 2, 334},
        // A front-end button at the bottom edge: the hint goes above it.
        {HINT_BELOW, 300, 990, 30, 30, 80, 24, 310, 990 + 30 + 4 - 30 - 24 - 10},
    };
    for (const Case &c : cases) {
        int x, y;
        HintPosition(c.where, c.wx, c.wy, c.ww, c.wh, c.hw, c.hh, 1280, 1024, &x, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

// -------------------------------------------------------- viewer windows

TEST(Viewer, MenuCommandLines) {
    EXPECT_EQ(WindowCommand("clear", 1, 0), "winset 2;clear;winset 1\n");
    EXPECT_EQ(WindowCommand("clear", 0, 0), "clear\n");
    EXPECT_EQ(WindowCommand("redraw;redraw;savewin", 15, 2), "winset 16;redraw;redraw;savewin;winset 3\n");
    // No fixed buffer: a long body is kept whole.
    std::string body = "perspective on dscale=" + std::string(200, '9');
    EXPECT_EQ(WindowCommand(body, 3, 1), "winset 4;" + body + ";winset 2\n");
}

TEST(Viewer, DriverNames) {
    EXPECT_STREQ(DriverName(3), "GLR");
    EXPECT_STREQ(DriverName(4), "X11");
    EXPECT_STREQ(DriverName(7), "Software Renderer");
    EXPECT_STREQ(DriverName(9), "Open GL");
    EXPECT_STREQ(DriverName(8), "UNKNOWN!");
}

TEST(Viewer, UsableAreaAndLayouts) {
    ViewerArea screen{0, 0, 1280, 1024};
    ViewerArea u = UsableSquare(screen, false);
    EXPECT_EQ(u.x, 1280 - 819);
    EXPECT_EQ(u.y, 0);
    EXPECT_EQ(u.width, 819);
    EXPECT_EQ(u.height, 819);
    ViewerArea g = UsableSquare({10, 20, 600, 400}, true);
    EXPECT_EQ(g.x, 10 + 600 - 400);
    EXPECT_EQ(g.width, 400);

    std::vector<ViewerCell> layouts[VIEWER_LAYOUTS];
    Decorations d = DEFAULT_DECORATIONS;   // top 22, bottom 7, left 6, right 7
    LayoutCells(u, d, layouts);
    const int counts[VIEWER_LAYOUTS] = {1, 4, 9, 16, 2, 8};
    for (int l = 0; l < VIEWER_LAYOUTS; ++l) EXPECT_EQ(layouts[l].size(), static_cast<size_t>(counts[l]));
    // One cell: min(819 - 13, 819 - 29).
    EXPECT_EQ(layouts[0][0].x, 461 + 6);
    EXPECT_EQ(layouts[0][0].y, 22);
    EXPECT_EQ(layouts[0][0].width, 790);
    // 2 x 2: side min(409 - 13, 409 - 29) = 380; next one side + hd right.
    EXPECT_EQ(layouts[1][1].x, 461 + 6 + 380 + 13);
    EXPECT_EQ(layouts[1][2].y, 22 + 380 + 29);
    EXPECT_EQ(layouts[1][3].width, 380);
    // 2 x 4: four columns.
    EXPECT_EQ(layouts[5][4].y, 22 + layouts[5][0].width + 29);
    for (int n : {1, 2, 4, 8, 9, 16}) EXPECT_GE(LayoutForCount(n), 0);
    EXPECT_EQ(LayoutForCount(3), -1);
}

// Areas smaller than a window's frame: a tiny -geometry alone, and the
// same beside the front end's window (371 x 556, left of the area), which
// left nothing but a negative width.  Every cell of every layout, and a
// cascaded window, keeps a side that can draw, at the place the layout
// gives it.
TEST(Viewer, TinyAreasGiveWindowsThatCanDraw) {
    const Decorations d = DEFAULT_DECORATIONS;   // top 22, bottom 7, left 6, right 7
    EXPECT_EQ(UsableBeside({0, 0, 1280, 1024}, 0, 0, d).width, 1280) << "no front-end window";
    ViewerArea beside = UsableBeside({0, 0, 1280, 1024}, 371, 556, d);
    EXPECT_EQ(beside.x, 371 + 13);
    EXPECT_EQ(beside.width, 1280 - 384);
    ViewerArea wide = UsableBeside({0, 0, 1280, 1024}, 556, 371, d);
    EXPECT_EQ(wide.y, 371 + 29);
    EXPECT_EQ(wide.height, 1024 - 400);
    struct Case {
        const char *what;
        ViewerArea usable;
    } cases[] = {
        {"1x1", UsableSquare({0, 0, 1, 1}, true)},
        {"2x2", UsableSquare({0, 0, 2, 2}, true)},
        {"10x10", UsableSquare({0, 0, 10, 10}, true)},
        {"20x20", UsableSquare({0, 0, 20, 20}, true)},
        {"0x0", UsableSquare({0, 0, 0, 0}, true)},
        {"20x20 beside the front end", UsableBeside({0, 0, 20, 20}, 371, 556, d)},
    };
    for (const Case &c : cases) {
        std::vector<ViewerCell> layouts[VIEWER_LAYOUTS];
        LayoutCells(c.usable, d, layouts);
        for (int l = 0; l < VIEWER_LAYOUTS; ++l)
            for (const ViewerCell &cell : layouts[l]) {
                EXPECT_EQ(cell.width, VIEWER_MIN_SIDE) << c.what << " layout " << l;
                EXPECT_EQ(cell.height, VIEWER_MIN_SIDE) << c.what << " layout " << l;
            }
        EXPECT_EQ(layouts[0][0].x, c.usable.x + d.left) << c.what;
        EXPECT_EQ(layouts[0][0].y, c.usable.y + d.top) << c.what;
        EXPECT_EQ(layouts[1][1].x, c.usable.x + d.left + VIEWER_MIN_SIDE + 13) << c.what;
        for (int steps : {1, 2, 5, 40}) {
            ViewerCell g = CascadeCell(layouts[0][0], layouts[0][0], steps, c.usable, d);
            EXPECT_EQ(g.width, VIEWER_MIN_SIDE) << c.what << " step " << steps;
            EXPECT_EQ(g.height, VIEWER_MIN_SIDE) << c.what << " step " << steps;
        }
    }
}

// Windows made when every cell is taken cascade 32 pixels apart from the
// one cell, shrinking where their frames would leave the usable area (here
// its bottom: side 790 - 32 k), and start again from the first step before
// they would be less than half a cell (after twelve steps).
TEST(Viewer, CascadedWindowsStayInTheUsableArea) {
    ViewerArea u = UsableSquare({0, 0, 1280, 1024}, false);
    Decorations d = DEFAULT_DECORATIONS;
    std::vector<ViewerCell> layouts[VIEWER_LAYOUTS];
    LayoutCells(u, d, layouts);
    const ViewerCell one = layouts[0][0], quarter = layouts[1][0];
    struct Case {
        ViewerCell size;
        int steps;
        ViewerCell want;
    } cases[] = {
        {one, 1, {467 + 32, 22 + 32, 758, 758}},       {one, 2, {467 + 64, 22 + 64, 726, 726}},
        {one, 12, {467 + 384, 22 + 384, 406, 406}},    {one, 13, {467 + 32, 22 + 32, 758, 758}},
        {one, 14, {467 + 64, 22 + 64, 726, 726}},      {quarter, 1, {467 + 32, 22 + 32, 380, 380}},
        {quarter, 10, {467 + 320, 22 + 320, 380, 380}}, {quarter, 11, {467 + 352, 22 + 352, 380, 380}},
    };
    for (const Case &c : cases) {
        ViewerCell g = CascadeCell(one, c.size, c.steps, u, d);
        EXPECT_EQ(g.x, c.want.x) << c.steps;
        EXPECT_EQ(g.y, c.want.y) << c.steps;
        EXPECT_EQ(g.width, c.want.width) << c.steps;
        EXPECT_EQ(g.height, c.want.height) << c.steps;
        EXPECT_LE(g.x + g.width + d.right, u.x + u.width) << c.steps;
        EXPECT_LE(g.y + g.height + d.bottom, u.y + u.height) << c.steps;
    }
}

// ------------------------------------------------------------- gestures

TEST(Gestures, NumbersKeepTheirValue) {
    struct Case {
        double value;
        const char *text;
    };
    const Case cases[] = {
        {0.25, "0.250000"},
        {-3.5, "-3.500000"},
        {1e-7, "1.00000001e-07"},   // "%f" would give 0
        {static_cast<float>(1.2345678e-3), "0.00123456784"},
        {0, "0.000000"},
    };
    for (const Case &c : cases) EXPECT_EQ(GestureNumber(static_cast<float>(c.value)), c.text) << c.value;
    EXPECT_EQ(PickptLine(1, 0.5, 2), "pickpt 1 0.500000 2.000000\n");
    EXPECT_EQ(WinzoomLine(3, 0.2f, 0.2f, 0.6f, 0.4f), "winzoom 3 0.200000 0.200000 0.600000 0.400000\n");
    EXPECT_EQ(WinzoomLine(1, 1e-8f, 0, 1, 1), "winzoom 1 1e-08 0.000000 1.000000 1.000000\n");
}

TEST(Gestures, ZoomOutWindow) {
    // A centred rectangle of half the window's size: the window doubles
    // about its centre.
    const float w[4] = {0, 10, 0, 10};
    const float r[4] = {2.5f, 2.5f, 7.5f, 7.5f};
    float out[4];
    ZoomOutWindow(w, r, out);
    EXPECT_FLOAT_EQ(out[0], -5);
    EXPECT_FLOAT_EQ(out[1], 15);
    EXPECT_FLOAT_EQ(out[2], -5);
    EXPECT_FLOAT_EQ(out[3], 15);
    // A wide rectangle widens the x range first.
    const float wide[4] = {0, 2, 4, 5};
    ZoomOutWindow(w, wide, out);
    EXPECT_FLOAT_EQ(out[1] - out[0], 10 * (4.0f / 3) * 10 / 4);
}

TEST(Gestures, ZoomAndPan2d) {
    float w[4] = {0, 10, 0, 20};
    const float pan[3] = {0.5f, -1, 0};
    ZoomPanWindow(GESTURE_PAN2, pan, 1, 1, w);
    EXPECT_FLOAT_EQ(w[0], -2.5f);
    EXPECT_FLOAT_EQ(w[1], 7.5f);
    EXPECT_FLOAT_EQ(w[2], 10);
    EXPECT_FLOAT_EQ(w[3], 30);
    float z[4] = {0, 10, 0, 20};
    const float zoom[3] = {2, 0, 0};
    ZoomPanWindow(GESTURE_ZOOM2, zoom, 1, 1, z);
    EXPECT_FLOAT_EQ(z[0], 2.5f);
    EXPECT_FLOAT_EQ(z[1], 7.5f);
    EXPECT_FLOAT_EQ(z[2], 5);
    EXPECT_FLOAT_EQ(z[3], 15);
}

TEST(Gestures, SegmentsClippedToTheViewport) {
    const float vp[4] = {0.1f, 0.9f, 0.1f, 0.9f};
    float a[2] = {0, 0.5f}, b[2] = {1, 0.5f};
    EXPECT_TRUE(ClipSegmentToViewport(a, b, vp));
    EXPECT_FLOAT_EQ(a[0], 0.1f);
    EXPECT_FLOAT_EQ(b[0], 0.9f);
    // Horizontal and wholly outside: two equal points.
    float c[2] = {0.2f, 0.95f}, d[2] = {0.8f, 0.95f};
    EXPECT_FALSE(ClipSegmentToViewport(c, d, vp));
    EXPECT_EQ(c[0], d[0]);
    EXPECT_EQ(c[1], d[1]);
    float e[2] = {0, 0}, f[2] = {0.05f, 1};
    EXPECT_FALSE(ClipSegmentToViewport(e, f, vp));
}

}  // namespace

namespace {

std::string read_log(const std::string &path) {
    std::string text, line;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, f))
        if (std::strncmp(buffer, "# ", 2) != 0) text += buffer;
    std::fclose(f);
    return text;
}

// A rubber band from (0.2, 0.2) to (0.6, 0.4) on a 3-D window: the
// rectangle's centre goes to the window's centre and the view zooms by
// 1 / 0.3; the log holds the winzoom line.  A pick logs its pickpt line.
TEST(Gestures, RubberBandAndPickOnWindowsWithoutX) {
    char dir_template[] = "/tmp/kvx-gestures.XXXXXX";
    std::string dir = mkdtemp(dir_template);
    std::string log = dir + "/korvex.log";
    input_init(log.c_str());
    POpenPhigs(nullptr, 0, nullptr);
    InitDisplays();
    SetDisplayRank(0, 3);
    DisplayState *d = GetDisplayState(0);
    ASSERT_NE(d, nullptr);
    const float c1[2] = {0.6f, 0.2f}, c2[2] = {0.2f, 0.4f};
    float before[16];
    std::memcpy(before, d->view.mapping_matrix, sizeof before);
    ZoomWindowRect(1, c1, c2, 1, 0);
    const float *m = d->view.mapping_matrix;
    // The change of the mapping: scale 1/0.3, centre (0.4, 0.3) to (0.5, 0.5).
    float sx = m[0] / before[0];
    EXPECT_NEAR(sx, 1 / 0.3f, 1e-4);
    EXPECT_NEAR(m[0] * 0.4f + m[12], before[0] * 0.5f + before[12], 1e-4);
    EXPECT_NEAR(m[5] * 0.3f + m[13], before[5] * 0.5f + before[13], 1e-4);
    EXPECT_EQ(read_log(log), "winzoom 1 0.200000 0.200000 0.600000 0.400000\n");

    // A degenerate rectangle is ignored.
    const float same[2] = {0.3f, 0.3f};
    ZoomWindowRect(1, same, same, 1, 0);
    EXPECT_EQ(read_log(log), "winzoom 1 0.200000 0.200000 0.600000 0.400000\n");

    // A pick in a 2-D window is logged; with logging off it is not.
    SetDisplayRank(0, 2);
    PickPoint(1, 1.5f, 1e-8f, 0.5f, 0.5f, 1, nullptr);
    PickPoint(1, 2.5f, 3, 0.5f, 0.5f, 0, nullptr);
    EXPECT_EQ(read_log(log), "winzoom 1 0.200000 0.200000 0.600000 0.400000\npickpt 1 1.500000 1e-08\n");
    // A window showing a slice far out logs the world's point, with the
    // digits its own coordinates read back with.
    d->view.origin2d[0] = 4e6, d->view.origin2d[1] = 1e6;
    d->view.origin2d_set = 1;
    double world[2];
    WindowPointToWorld(0, d->view.viewport[0], d->view.viewport[2], &world[0], &world[1]);
    EXPECT_EQ(world[0], 4e6 + d->view.window[0]);
    EXPECT_EQ(world[1], 1e6 + d->view.window[2]);
    PickPoint(1, 4e6 + 1.25, 1e6 + 2.75, 0.5f, 0.5f, 1, nullptr);
    d->view.origin2d[0] = d->view.origin2d[1] = 0;
    d->view.origin2d_set = 0;
    EXPECT_EQ(read_log(log), "winzoom 1 0.200000 0.200000 0.600000 0.400000\npickpt 1 1.500000 1e-08\n"
                             "pickpt 1 4000001.250000 1000002.750000\n");
    log_close();
    std::remove(log.c_str());
    rmdir(dir.c_str());
}

}  // namespace
