// The 4 x 4 x 4 colour cube on the test server's 8-bit PseudoColor screen
// (screen 1): 64 consecutive cells of the default colormap when they can
// be had, else a private colormap with the cube at 176.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ruv/x_pixels.h"

namespace {

class ColourCube : public ::testing::Test {
protected:
    Display *display = nullptr;
    Visual *visual = nullptr;
    Colormap standard = 0;

    void SetUp() override
    {
        const char *name = std::getenv("DISPLAY");
        ASSERT_NE(name, nullptr) << "needs an X server";
        std::string screen1 = name;
        std::string::size_type colon = screen1.rfind(':'), dot = screen1.rfind('.');
        if (dot != std::string::npos && colon != std::string::npos && dot > colon)
            screen1.erase(dot);
        screen1 += ".1";
        display = XOpenDisplay(screen1.c_str());
        if (!display || DefaultDepth(display, DefaultScreen(display)) != 8)
            GTEST_SKIP() << "no 8-bit screen at " << screen1;
        visual = DefaultVisual(display, DefaultScreen(display));
        standard = DefaultColormap(display, DefaultScreen(display));
        ruv_reset();
        ruv_x_reset();
    }
    void TearDown() override
    {
        if (display)
            XCloseDisplay(display);  // frees every cell the test took
        ruv_reset();
        ruv_x_reset();
    }

    Window root() { return RootWindow(display, DefaultScreen(display)); }
};

TEST_F(ColourCube, ConsecutiveCellsOfTheDefaultColormap)
{
    ASSERT_EQ(visual->c_class, PseudoColor);
    Colormap map = 0;
    int base = -1;
    ASSERT_EQ(x11_setup_colormap(display, root(), visual, &map, &base, 3), 0);
    EXPECT_EQ(map, standard);
    EXPECT_GE(base, 0);
    EXPECT_LE(base, 256 - 64);
    EXPECT_EQ(ruv_x.cube_owned, 1);
    EXPECT_EQ(ruv_x.color_ws, 3);

    ruv_display_defaults.colormap = map;
    ruv_display_defaults.base_pixel = base;
    ASSERT_EQ(x11_store_color_cube(display), 0);
    std::vector<XColor> cells(64);
    for (int p = 0; p < 64; p++)
        cells[p].pixel = static_cast<unsigned long>(base + p);
    XQueryColors(display, map, cells.data(), 64);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            for (int k = 0; k < 4; k++) {
                const XColor &c = cells[16 * i + 4 * j + k];
                EXPECT_EQ(c.red, i * 21845) << i << j << k;
                EXPECT_EQ(c.green, j * 21845) << i << j << k;
                EXPECT_EQ(c.blue, k * 21845) << i << j << k;
            }
    // The cube rule: each component to the nearest of its four levels.
    EXPECT_EQ(x11_cube_pixel(1, 0.5f, 0), static_cast<unsigned long>(base + 48 + 8));
    EXPECT_EQ(x11_cube_pixel(0.16f, 0.17f, 2), static_cast<unsigned long>(base + 0 + 4 + 3));
}

TEST_F(ColourCube, ScatteredCellsGiveAPrivateColormap)
{
    // Take every free cell, then give back every other one: no 64 free
    // cells are consecutive any more.
    std::vector<unsigned long> taken;
    unsigned long p;
    while (XAllocColorCells(display, standard, False, nullptr, 0, &p, 1))
        taken.push_back(p);
    ASSERT_GT(taken.size(), 128u);
    std::vector<unsigned long> given;
    for (std::size_t i = 0; i < taken.size(); i += 2)
        given.push_back(taken[i]);
    XFreeColors(display, standard, given.data(), static_cast<int>(given.size()), 0);

    XColor white;
    white.pixel = WhitePixel(display, DefaultScreen(display));
    XQueryColor(display, standard, &white);

    Colormap map = 0;
    int base = -1;
    ASSERT_EQ(x11_setup_colormap(display, root(), visual, &map, &base, 1), 0);
    EXPECT_NE(map, standard);
    EXPECT_EQ(base, 176);
    EXPECT_EQ(ruv_x.cube_owned, 1);
    // The default map's colours are copied, so other windows keep theirs.
    XColor copy;
    copy.pixel = white.pixel;
    XQueryColor(display, map, &copy);
    EXPECT_EQ(copy.red, white.red);
    EXPECT_EQ(copy.blue, white.blue);

    ruv_display_defaults.colormap = map;
    ruv_display_defaults.base_pixel = base;
    ASSERT_EQ(x11_store_color_cube(display), 0);
    XColor top;
    top.pixel = 176 + 63;
    XQueryColor(display, map, &top);
    EXPECT_EQ(top.red, 65535);
    XFreeColormap(display, map);
}

}  // namespace
