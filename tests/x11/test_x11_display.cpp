// The test runner's X server: every test labelled "display" gets DISPLAY set
// to a private Xvfb with a 24-bit screen 0 and an 8-bit screen 1.
// gtest comes before Xlib, whose macros None and Bool clash with its names.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct DisplayCloser {
    void operator()(Display *d) const { if (d) XCloseDisplay(d); }
};

TEST(XServer, DisplayIsSetAndReachable) {
    const char *name = std::getenv("DISPLAY");
    ASSERT_NE(name, nullptr) << "display tests must run under the test runner's Xvfb";
    std::unique_ptr<Display, DisplayCloser> dpy(XOpenDisplay(nullptr));
    ASSERT_NE(dpy.get(), nullptr) << "cannot open " << name;
    EXPECT_GE(ScreenCount(dpy.get()), 2);
}

TEST(XServer, ScreensHaveTrueColourAndEightBitDepths) {
    std::unique_ptr<Display, DisplayCloser> dpy(XOpenDisplay(nullptr));
    ASSERT_NE(dpy.get(), nullptr);
    ASSERT_GE(ScreenCount(dpy.get()), 2);
    EXPECT_EQ(DefaultDepth(dpy.get(), 0), 24);
    EXPECT_EQ(DefaultDepth(dpy.get(), 1), 8);
    XVisualInfo tmpl{};
    tmpl.screen = 1;
    tmpl.depth = 8;
    tmpl.c_class = PseudoColor;
    int n = 0;
    XVisualInfo *vi = XGetVisualInfo(dpy.get(), VisualScreenMask | VisualDepthMask | VisualClassMask,
                                     &tmpl, &n);
    EXPECT_GT(n, 0) << "screen 1 offers no 8-bit PseudoColor visual";
    if (vi) XFree(vi);
}

TEST(XServer, WindowRoundTrip) {
    std::unique_ptr<Display, DisplayCloser> dpy(XOpenDisplay(nullptr));
    ASSERT_NE(dpy.get(), nullptr);
    Display *d = dpy.get();
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 32, 0,
                                   BlackPixel(d, 0), WhitePixel(d, 0));
    XSync(d, False);
    XWindowAttributes attr;
    ASSERT_TRUE(XGetWindowAttributes(d, w, &attr));
    EXPECT_EQ(attr.width, 64);
    EXPECT_EQ(attr.height, 32);
    XDestroyWindow(d, w);
}

}  // namespace
