// The default driver chosen from a real display and its resource database.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstring>

#include "recording_driver.h"

namespace {

class DriverChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "needs an X server";
        int n = 0;
        char **ext = XListExtensions(display, &n);
        for (int i = 0; i < n; i++)
            has_glx = has_glx || std::strcmp(ext[i], "GLX") == 0;
        XFreeExtensionList(ext);
        rec::fresh();
    }
    void TearDown() override
    {
        ruv_reset();
        // TearDown runs even when the assertion in SetUp has failed, and then there is no display
        // to close.
        if (!display)
            return;
        // A database set on a display is not freed by XCloseDisplay.
        if (XrmDatabase db = XrmGetDatabase(display)) {
            XrmDestroyDatabase(db);
            XrmSetDatabase(display, nullptr);
        }
        XCloseDisplay(display);
    }

    int open_with(const char *resources)
    {
        XrmInitialize();
        if (resources) {
            XrmDatabase old = XrmGetDatabase(display);
            // XrmSetDatabase does not free the database it replaces. The new one is set before the
            // old one is destroyed, so the display does not point to freed memory.
            XrmSetDatabase(display, XrmGetStringDatabase(resources));
            if (old)
                XrmDestroyDatabase(old);
        }
        RuvOpenRecord r{};
        r.flags = RUV_OPEN_DISPLAY;
        r.display = display;
        POpenPhigs(nullptr, 0, &r);
        // Read before the reset below. Installing the recording drivers again after it lets one
        // test call open_with several times.
        int type = ruv_workstations[12].driver_type;
        ruv_reset();
        rec::install_everywhere();
        return type;
    }

    Display *display = nullptr;
    bool has_glx = false;
};

TEST_F(DriverChoice, WithoutDatabaseStaysOffScreen)
{
    if (XrmGetDatabase(display))
        GTEST_SKIP() << "the display already has a resource database";
    EXPECT_EQ(open_with(nullptr), RUV_DRIVER_OFFSCREEN);
}

TEST_F(DriverChoice, ResourceValues)
{
    // Without GLX the best type is the same as for glrx and sgl, so those values are told apart
    // from it just where the server has GLX.
    const int best = has_glx ? RUV_DRIVER_GLX : RUV_DRIVER_MESA_WINDOW;
    EXPECT_EQ(open_with("other.resource: 1\n"), best);  // unset: "sglpix"
    EXPECT_EQ(open_with("korvex*ruvDraw.driver: x11\n"), RUV_DRIVER_XLIB);
    EXPECT_EQ(open_with("korvex*ruvDraw.driver: glrx\n"), RUV_DRIVER_MESA_WINDOW);
    EXPECT_EQ(open_with("korvex*ruvDraw.driver: sgl\n"), RUV_DRIVER_MESA_WINDOW);
    EXPECT_EQ(open_with("korvex*ruvDraw.driver: OGL\n"), best);
    // Uses the OGL database that the previous open_with left on the display, so it has to stay
    // after that line.
    EXPECT_EQ(ruv_choose_driver(nullptr, display), best);
}

}  // namespace
