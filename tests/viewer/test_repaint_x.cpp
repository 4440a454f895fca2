// A viewer window shows its picture again whenever a part of it comes back
// into view, with each of the screen drivers, on the suite's own server:
// covered and uncovered by another window, and with the toolbar collapsed
// or expanded while the uncovering's exposures wait; and it shows it when
// the server refuses the GL context.  The screen is read back from the
// root window, as a user's capture reads it.
#include <gtest/gtest.h>

#include <Xm/Xm.h>
#include <X11/Intrinsic.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/lang/symtab.h"
#include "engine/windows/display.h"
#include "engine/windows/viewer.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/lang_test_util.h"
#include "tests/viewer/engine_display.h"

namespace {

// What the screen shows in a rectangle: its mean brightness and its number
// of colours.
struct Shown {
    double mean = -1;
    int colours = -1;
};

// The screen's pixels in a rectangle of the root window, read from the
// server as a capture reads them, each pixel's colour as the screen shows
// it: through the visual's masks on a TrueColor screen, through the
// colormap the server has installed on a PseudoColor one.
Shown screen_area(Display *display, int x, int y, int width, int height)
{
    Shown s;
    const int screen = DefaultScreen(display);
    Visual *visual = DefaultVisual(display, screen);
    // Each pixel value's colour, 0xRRGGBB.
    std::function<unsigned long(unsigned long)> colour_of;
    std::vector<unsigned long> table;
    if (visual->c_class == TrueColor) {
        colour_of = [visual](unsigned long value) {
            unsigned long colour = 0;
            for (unsigned long mask : {visual->red_mask, visual->green_mask, visual->blue_mask}) {
                int shift = 0;
                while (mask && !((mask >> shift) & 1))
                    ++shift;
                const unsigned long most = mask >> shift;
                colour = colour << 8 | (most ? ((value & mask) >> shift) * 255 / most : 0);
            }
            return colour;
        };
    } else {
        int n = 0;
        Colormap *installed = XListInstalledColormaps(display, RootWindow(display, screen), &n);
        const Colormap map = n > 0 ? installed[0] : DefaultColormap(display, screen);
        XFree(installed);
        std::vector<XColor> cells(static_cast<size_t>(visual->map_entries));
        for (size_t i = 0; i < cells.size(); ++i)
            cells[i].pixel = i;
        XQueryColors(display, map, cells.data(), static_cast<int>(cells.size()));
        for (const XColor &c : cells)
            table.push_back(static_cast<unsigned long>(c.red >> 8) << 16 | static_cast<unsigned long>(c.green >> 8) << 8 |
                            static_cast<unsigned long>(c.blue >> 8));
        colour_of = [&table](unsigned long value) { return value < table.size() ? table[value] : 0; };
    }
    XImage *image = XGetImage(display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return s;
    // The mean of every channel of every pixel, from 0 to 1, and the
    // colours.
    std::vector<bool> seen(1u << 24);
    double sum = 0;
    int colours = 0;
    unsigned long last_value = 0, last_colour = colour_of(0);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const unsigned long value = XGetPixel(image, col, row);
            if (value != last_value) {
                last_value = value;
                last_colour = colour_of(value);
            }
            const unsigned long c = last_colour;
            if (!seen[c]) {
                seen[c] = true;
                ++colours;
            }
            sum += static_cast<double>((c >> 16 & 255) + (c >> 8 & 255) + (c & 255));
        }
    XDestroyImage(image);
    s.mean = sum / (3.0 * 255.0 * width * height);
    s.colours = colours;
    return s;
}

// A driver as the widget's resource asks for it, and the name the engine
// gives it.
struct Driver {
    const char *resource, *name;
};
void PrintTo(const Driver &d, std::ostream *os) { *os << d.resource; }

// The engine's display opened with a driver resource, window 1 showing a
// pseudocolor plot; what the engine said meanwhile.
class EngineWindow : public ::testing::Test {
protected:
    std::string open_and_plot(const std::string &resource)
    {
        std::string out = kvxtest::open_engine_display(&app, &display, resource.c_str());
        if (!display)
            return out;
        draw = GetViewerDrawWidget(0);
        if (!draw)
            return out;
        const std::string quad = std::string(KVX_BINARY_DIR) + "/samples/quad.brek";
        kvxtest::Ran r = kvxtest::run_statements("open \"" + quad + "\"\npc var=rect2d_lin\nplot pc\n");
        EXPECT_EQ(r.err, "");
        serve_x();
        return out;
    }
    // The X events that have come by now (the toolkit's work procedures do
    // not run), and what serving them drew, done by the server.
    void serve_x()
    {
        XSync(display, False);
        while (XtAppPending(app) & XtIMXEvent)
            XtAppProcessEvent(app, XtIMXEvent);
        XSync(display, False);
    }
    void draw_area(int *x, int *y, int *width, int *height)
    {
        Window child;
        XTranslateCoordinates(display, XtWindow(draw), DefaultRootWindow(display), 0, 0, x, y, &child);
        Dimension w = 0, h = 0;
        XtVaGetValues(draw, XtNwidth, &w, XtNheight, &h, nullptr);
        *width = w, *height = h;
    }
    // The drawing area as the screen shows it, below the toolbar.
    Shown picture()
    {
        int x, y, w, h;
        draw_area(&x, &y, &w, &h);
        return screen_area(display, x, y + 60, w, h - 60);
    }
    // A black window over the drawing area, mapped and then destroyed: the
    // area it covered waits to be drawn again, its exposures read into the
    // queue but not served.
    void cover_and_uncover()
    {
        int x, y, w, h;
        draw_area(&x, &y, &w, &h);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = BlackPixel(display, DefaultScreen(display));
        Window cover = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(w),
                                     static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(display, cover);
        serve_x();
        ASSERT_LT(picture().mean, 0.05) << "the cover is not on the screen";
        XDestroyWindow(display, cover);
        XSync(display, False);
    }
    void press_toolbar_arrow()
    {
        Widget arrow = XtNameToWidget(GetToolbarForm(0), "arrows");
        ASSERT_NE(arrow, nullptr);
        XtCallCallbacks(arrow, XmNactivateCallback, nullptr);
    }
    XtAppContext app = nullptr;
    Display *display = nullptr;
    Widget draw = nullptr;
};

class Repaint : public EngineWindow, public ::testing::WithParamInterface<Driver> {
protected:
    void SetUp() override
    {
        std::string out = open_and_plot(std::string("korvex*ruvDraw.driver: ") + GetParam().resource);
        ASSERT_NE(draw, nullptr) << out;
        ASSERT_NE(out.find(std::string("\"") + GetParam().name + "\""), std::string::npos) << out;
    }
};

// White around a plot of many colours.
void expect_the_plot(const Shown &s)
{
    EXPECT_GT(s.mean, 0.5);
    EXPECT_GE(s.colours, 8) << "no plot";
}

TEST_P(Repaint, AnUncoveredWindowShowsItsPictureAgain)
{
    expect_the_plot(picture());
    cover_and_uncover();
    serve_x();
    expect_the_plot(picture());
}

// The toolbar collapsed, or expanded again, while the exposures of the
// uncovered drawing area wait: expanding it threw them away, and the area
// kept the cover's black, or only the window's background, until something
// covered and uncovered it again.
TEST_P(Repaint, TheToolbarChangedWhileExposuresWaitKeepsThem)
{
    for (const char *change : {"collapsed", "expanded"}) {
        SCOPED_TRACE(change);
        cover_and_uncover();
        press_toolbar_arrow();
        serve_x();
        expect_the_plot(picture());
    }
}

// A GL library made to ask for contexts that the server does not make (an
// indirect one, of a server without them): the refusal, an X error, ended
// the engine as its first window was made.  The window is drawn by the
// software renderer, or by GL where the server makes the context after all.
TEST_F(EngineWindow, AContextTheServerRefusesLeavesTheSoftwareRenderer)
{
    setenv("LIBGL_ALWAYS_INDIRECT", "1", 1);
    std::string out = open_and_plot("korvex*ruvDraw.driver: glx");
    ASSERT_NE(draw, nullptr) << out;
    EXPECT_TRUE(out.find("\"Software Renderer\"") != std::string::npos ||
                out.find("\"Open GL\"") != std::string::npos)
        << out;
    expect_the_plot(picture());
    unsetenv("LIBGL_ALWAYS_INDIRECT");
}

INSTANTIATE_TEST_SUITE_P(Drivers, Repaint,
                         ::testing::Values(Driver{"glx", "Open GL"}, Driver{"sgl", "Software Renderer"},
                                           Driver{"x11", "X11"}),
                         [](const ::testing::TestParamInfo<Driver> &info) {
                             return std::string(info.param.resource);
                         });

}  // namespace
