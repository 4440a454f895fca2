// Off-screen Mesa and the system's GLX library in one process: one
// structure drawn through driver 8 and through a GLX context of the
// test's own, each through its own table of GL functions, gives the same
// pixels, and neither disturbs the other's picture.  The scene is lit by a
// light defined while the off-screen context was current, so the GLX
// context and the context of a reopened workstation light it only by the
// state every frame sets.
#include <gtest/gtest.h>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

#include "gl_test_util.h"
#include "ruv/drivers/gl_api.h"
#include "ruv/drivers/gl_offscreen.h"
#include "ruv/drivers/gl_render.h"

namespace {

const int W = 160, H = 120;

Display *display = nullptr;
Window window = 0;
GLXContext context = nullptr;

// The frame's start on the GLX side.  The two libraries may share one
// dispatch underneath, so the GLX context is released and bound again
// after an OSMesa one was current.
bool glx_begin(int ws)
{
    glXMakeCurrent(display, None, nullptr);
    if (!glXMakeCurrent(display, window, context))
        return false;
    ruvgl_bind(ruvgl_glx_functions());
    ruvgl_clear(ws, W, H);
    return true;
}

void scene()
{
    static const float lx[4] = {0.05f, 0.95f, 0.5f, 0.2f}, ly[4] = {0.1f, 0.3f, 0.9f, 0.5f};
    static const float mx[9] = {0.1f, 0.3f, 0.5f, 0.1f, 0.3f, 0.5f, 0.1f, 0.3f, 0.5f};
    static const float my[9] = {0.1f, 0.1f, 0.1f, 0.3f, 0.3f, 0.3f, 0.5f, 0.5f, 0.5f};
    static const int mc[9] = {2, 3, 4, 5, 6, 7, 8, 9, 10};
    // x, y, z, nx, ny, nz
    static const float tri[] = {0.6f, 0.6f, 0.4f, 0, 0, 1, 0.9f, 0.6f, 0.6f, 0.3f, 0, 0.95f,
                                0.75f, 0.95f, 0.5f, 0, 0.3f, 0.95f};
    static const int corners[3] = {0, 2, 1};
    static const int on[1] = {0};
    PSetZBufferMode(1);
    PSetInteriorColorIndex(12);
    gltest::box3(0.55f, 0.05f, 0.95f, 0.45f, 0.2f);
    PQuadMeshWData(0, 1, 3, 3, 0, 0, 3, 3, 0, nullptr, mx, my, mc);
    PSetLineColorIndex(21);
    PSetLineWidth(2);
    PPolyline(4, lx, ly);
    PSetLightSourceState(1, on, 0, nullptr);
    PSetInteriorReflect(4);
    PSetInteriorColorIndex(16);
    PSetAreaProperties(0.2, 0.8, 0.5, 0, 1, 20, 0, 0);
    PTriMeshWData3(0, 2, 1, 3, 0, corners, nullptr, tri);
    // Stroke text: filled text is smoothed differently on the GLX side.
    PSetTextFont(2);
    PSetCharHeight(0.12);
    PSetTextColorIndex(19);
    PText(0.05, 0.7, "Ruv");
    PAnnotText(0.05, 0.95, 0, 0, "annotation");
}

// Keeps the GLX library's rendering driver loaded to the end, so that the
// leak checker names it (scripts/lsan.supp) instead of an unknown module.
int pin_driver(struct dl_phdr_info *info, size_t, void *)
{
    std::string name = info->dlpi_name ? info->dlpi_name : "";
    if (name.size() > 7 && name.compare(name.size() - 7, 7, "_dri.so") == 0)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

class SamePixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "needs an X server";
        int error_base, event_base;
        if (!glXQueryExtension(display, &error_base, &event_base))
            GTEST_SKIP() << "the server has no GLX";
        int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                            GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 24, None};
        XVisualInfo *vi = glXChooseVisual(display, DefaultScreen(display), attributes);
        ASSERT_NE(vi, nullptr);
        Window root = RootWindow(display, vi->screen);
        XSetWindowAttributes swa{};
        swa.colormap = XCreateColormap(display, root, vi->visual, AllocNone);
        window = XCreateWindow(display, root, 0, 0, W, H, 0, vi->depth, InputOutput, vi->visual,
                               CWColormap | CWBorderPixel, &swa);
        context = glXCreateContext(display, vi, nullptr, True);
        XFree(vi);
        ASSERT_NE(context, nullptr);
        dl_iterate_phdr(pin_driver, nullptr);
        ASSERT_NE(ruvgl_glx_functions(), nullptr);
    }
    void TearDown() override
    {
        ruv_reset();
        if (display) {
            glXMakeCurrent(display, None, nullptr);
            if (context)
                glXDestroyContext(display, context);
            if (window)
                XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
        display = nullptr;
        context = nullptr;
        window = 0;
    }

    // The off-screen picture as R, G, B bytes, bottom row first.
    std::vector<unsigned char> offscreen()
    {
        int w, h;
        const unsigned char *p = osmesa_pixels(1, &w, &h);
        std::vector<unsigned char> rgb;
        for (int i = 0; p && i < w * h; i++)
            rgb.insert(rgb.end(), p + 4 * i, p + 4 * i + 3);
        return rgb;
    }
};

TEST_F(SamePixels, OffScreenAndGlxDrawTheSamePicture)
{
    gltest::open_ruv();
    gltest::open_ws(1, W, H);
    const float white[3] = {1, 1, 1}, dir[3] = {0.2f, 0.3f, -1};
    PSetLightSourceRep(1, 0, 2, 0, 0, white, dir, dir, nullptr, 0, 0);
    gltest::post(1, 1, scene);

    PUpdateWorkstation(1, 0);
    std::vector<unsigned char> mesa = offscreen();
    ASSERT_EQ(mesa.size(), static_cast<std::size_t>(W * H * 3));
    int painted = 0;
    for (std::size_t i = 0; i < mesa.size(); i += 3)
        painted += mesa[i] != 255 || mesa[i + 1] != 255 || mesa[i + 2] != 255;
    EXPECT_GT(painted, W * H / 8);

    ruvgl_redraw(1, glx_begin);
    ASSERT_EQ(ruvgl, ruvgl_glx_functions());
    std::vector<unsigned char> rgba(W * H * 4);
    ruvgl->ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<unsigned char> glx;
    for (int i = 0; i < W * H; i++)
        glx.insert(glx.end(), &rgba[4 * i], &rgba[4 * i + 3]);
    int differ = 0;
    for (std::size_t i = 0; i < glx.size(); i++)
        differ += glx[i] != mesa[i];
    EXPECT_EQ(differ, 0);
    // The GLX frame left the off-screen picture alone...
    EXPECT_EQ(offscreen(), mesa);

    // ...and driver 8 draws the same again after it, and in the new
    // context of a reopened workstation.
    PUpdateWorkstation(1, 0);
    EXPECT_EQ(ruvgl, ruvgl_osmesa_functions());
    EXPECT_EQ(offscreen(), mesa);
    PCloseWorkstation(1);
    gltest::open_ws(1, W, H);
    PPostStruct(1, 1, 0);
    PUpdateWorkstation(1, 0);
    EXPECT_EQ(offscreen(), mesa);
}

}  // namespace
