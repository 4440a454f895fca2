// The lighting preview renderer on an X server: its misuse checks, the
// primitive store, lighting and the viewport, and the preview scene drawn
// at 24 and 8 bits against a numpy render of the same scene.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gui/controls/light_commands.h"
#include "gui/controls/light_preview.h"
#include "gui/controls/light_window.h"
#include "gui/controls/m3d_math.h"
#include "gui/shell/korvex.h"
#include "tests/gui/gui_test_util.h"

namespace {

// A connection to one screen of the test server (0: 24 bits, 1: 8 bits).
Display *open_screen(int screen) { return std::getenv("DISPLAY") ? XOpenDisplay(screen_display(screen).c_str()) : nullptr; }

int x_errors = 0;
// Xlib's default handler would end the program at the first error; this one counts it so that a
// test can check the number. Errors arrive late, so XSync has to run before the count is read.
int count_error(Display *, XErrorEvent *) {
    ++x_errors;
    return 0;
}

// The pixmap's pixels as red, green and blue levels: 0..255 on a true
// colour screen, the private colour cube's 0..3 on a colour-mapped one.
std::vector<unsigned char> picture_levels(Display *d) {
    // The size comes from the renderer, so m3d_create must have run; without it m3d_get_buffer
    // aborts.
    int w = m3d_width(), h = m3d_height();
    XImage *image = XGetImage(d, m3d_get_buffer(), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    std::vector<unsigned char> rgb;
    if (!image) return rgb;
    Visual *v = DefaultVisual(d, DefaultScreen(d));
    // Moves the mask down to bit 0 and cuts the channel out. For mask 0xff00 the shift is 8 and
    // the result is (p >> 8) & 0xff. The test for a zero mask keeps the loop from running forever.
    auto channel = [](unsigned long p, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<unsigned char>((p >> shift) & mask);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            if (private_colormap) {
                // Cells count 16 per red, 4 per green and 1 per blue level from the first private
                // cell. Cell 27 is red 1, green 2 and blue 3.
                long cell = static_cast<long>(p) - first_private_cell;
                rgb.insert(rgb.end(), {static_cast<unsigned char>(cell / 16), static_cast<unsigned char>(cell / 4 % 4),
                                       static_cast<unsigned char>(cell % 4)});
            } else {
                rgb.insert(rgb.end(), {channel(p, v->red_mask), channel(p, v->green_mask), channel(p, v->blue_mask)});
            }
        }
    XDestroyImage(image);
    return rgb;
}

// The renderer keeps its display, matrices and lights in process-wide state, so each test sets
// them all again instead of relying on the test before.
class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        display = open_screen(0);
        ASSERT_NE(display, nullptr);
        private_colormap = 0;
        m3d_set_display(display);
        // With three identity matrices, the coordinates -1 to 1 go straight to the viewport, so
        // the tests can work out pixel positions by hand.
        m3d_set_model_matrix(m3d_identity());
        m3d_set_view_matrix(m3d_identity());
        m3d_set_projection_matrix(m3d_identity());
        m3d_set_background(0, 0, 0);
        // Type 0 is no light, so lights set by an earlier test add nothing here.
        for (int n = 1; n <= 8; ++n) m3d_set_light(n, 0, 0, 0, 0, 0, 0, 0);
    }
    void TearDown() override {
        // The width is 0 while nothing has been created, and destroying then would abort. This
        // comes before the display is closed, since the pixmap belongs to that connection.
        if (m3d_width()) m3d_destroy();
        if (display) XCloseDisplay(display);
        private_colormap = 0;
    }
    // The pixel's levels at (x, y).
    std::vector<int> at(int x, int y) {
        std::vector<unsigned char> p = picture_levels(display);
        // Pixels are stored row after row with three bytes each: (50, 60) in a picture 100 wide
        // starts at 3 * (60 * 100 + 50) = 18150.
        std::size_t i = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(m3d_width()) + static_cast<std::size_t>(x));
        return {p[i], p[i + 1], p[i + 2]};
    }
    Display *display = nullptr;
};

using RendererDeathTest = Renderer;

// Each case runs in a child process, which is expected to die. The lambdas capture nothing, so
// they fit a plain function pointer, and the patterns are anchored at both ends so that no other
// output is accepted.
TEST_F(RendererDeathTest, MisuseAbortsWithItsMessage) {
    struct Case {
        void (*misuse)();
        const char *message;
    } cases[] = {
        {[] {
             // A connection of the child's own.
             m3d_set_display(open_screen(0));
             m3d_create(4, 4);
             m3d_create(4, 4);
         },
         "^m3d_create\\(\\) called twice before m3d_destroy\\(\\)\n$"},
        {[] { m3d_destroy(); }, "^m3d_destroy\\(\\) called before m3d_create\\(\\)\n$"},
        {[] { m3d_get_buffer(); }, "^m3d_get_buffer\\(\\) called before m3d_create\\(\\)\n$"},
        {[] { m3d_set_light(0, 1, 0, 0, 1, 1, 1, 1); }, "^m3d_set_light\\(\\) called on invalid light\n$"},
        {[] { m3d_set_light(9, 1, 0, 0, 1, 1, 1, 1); }, "^m3d_set_light\\(\\) called on invalid light\n$"},
    };
    for (const Case &c : cases) EXPECT_DEATH(c.misuse(), c.message);
}

// 1001 small white squares (two triangles each would be 2002; one
// triangle each is enough) on a 40 x 40 grid of cells: the store doubles
// to 2000 and every one of them reaches the picture.
TEST_F(Renderer, StoreDoublesAndEveryPrimitiveIsDrawn) {
    // 400 pixels over 40 cells give cells of 10 by 10 pixels.
    m3d_create(400, 400);
    m3d_clear();
    const float white[3] = {1, 1, 1};
    const int cells = 40;
    std::vector<M3dPrimitive> added;
    for (int k = 0; k < 1001; ++k) {
        // Cell k is column k % 40 and row k / 40, counted from the top left corner; y falls from 1
        // because it points up in these coordinates.
        float x0 = -1.0f + 2.0f * static_cast<float>(k % cells) / cells, y0 = 1.0f - 2.0f * static_cast<float>(k / cells) / cells;
        float step = 2.0f / cells;
        const float a[3] = {x0, y0, 0}, b[3] = {x0 + step, y0, 0}, c[3] = {x0, y0 - step, 0};
        added.push_back(m3d_make_triangle(a, b, c, white));
    }
    // Exactly 1000 fit the first store, so the capacity must not have grown yet. The next single
    // one is what makes it double.
    m3d_add_primitives(1000, M3D_TRIANGLE, added.data());
    EXPECT_EQ(m3d_store_capacity(), 1000);
    // Copied by value, since growing may move the store and a reference would then no longer hold.
    M3dVector first = m3d_stored(0).v[0];
    m3d_add_primitive(M3D_TRIANGLE, added[1000]);
    EXPECT_EQ(m3d_store_capacity(), 2000);
    EXPECT_EQ(m3d_store_count(), 1001);
    EXPECT_EQ(m3d_stored(0).v[0].x, first.x) << "growing keeps what was stored";
    // The store holds transformed coordinates, while the caller's array must keep the -1 it was
    // made with.
    EXPECT_EQ(added[0].v[0].x, -1.0f) << "the caller's primitive is not changed";
    m3d_flush();
    std::vector<unsigned char> p = picture_levels(display);
    int drawn = 0;
    for (int k = 0; k < cells * cells; ++k) {
        // A point well inside the cell's triangle.
        int x = (k % cells) * 10 + 2, y = (k / cells) * 10 + 2;
        // Two pixels in from the cell's top left corner is inside the triangle that covers this
        // half. Looking at all 1600 cells also shows that the 599 without a triangle stay black.
        drawn += p[3 * static_cast<std::size_t>(y * 400 + x)] == 255;
    }
    EXPECT_EQ(drawn, 1001);
    m3d_clear();
    EXPECT_EQ(m3d_store_count(), 0);
    EXPECT_EQ(m3d_store_capacity(), 2000) << "the store is kept";
}

TEST_F(Renderer, LitTrianglesTakeTheirLightsShares) {
    struct Light {
        // 1 is ambient, 2 a direction turned with the scene's matrices and 3 a direction in
        // viewing coordinates; 0 and unknown values add no light.
        int type;
        float x, y, z, grey;
    };
    struct Case {
        std::vector<Light> lights;
        // This value is not clamped, so 1.2 is stored although 255 is drawn. Below 1 the level is
        // the value times 255: 0.2 gives 51 and 0.7071 gives 180.
        float stored;  // the worked-out red, green and blue
        int level;     // the drawn level
    } cases[] = {
        {{}, 0.0f, 0},
        {{{2, 0, 0, 1, 1}}, 0.0f, 0},                    // from behind
        {{{2, 0, 0, -1, 1}, {1, 0, 0, 0, 0.2f}}, 1.2f, 255},  // head-on plus ambient, clamped
        {{{1, 5, 5, 5, 0.2f}}, 0.2f, 51},
        {{{3, 0, -3, -3, 1}}, 0.70710677f, 180},         // at 45 degrees, in viewing coordinates
        {{{0, 0, 0, -1, 1}, {7, 0, 0, -1, 1}}, 0.0f, 0},  // no light and an unknown type add nothing
    };
    m3d_create(100, 100);
    for (const Case &c : cases) {
        // A case may set fewer lights than the one before it, so the leftovers have to be cleared.
        for (int n = 1; n <= 8; ++n) m3d_set_light(n, 0, 0, 0, 0, 0, 0, 0);
        int n = 1;
        for (const Light &l : c.lights) m3d_set_light(n++, l.type, l.x, l.y, l.z, l.grey, l.grey, l.grey);
        m3d_clear();
        // The normal has length 4 and must be brought to length 1: head-on light of 1 plus ambient
        // 0.2 gives 1.2, where the raw length would give 4.2.
        const float a[3] = {-1, -1, 0}, b[3] = {1, -1, 0}, d[3] = {0, 1, 0}, normal[3] = {0, 0, 4};
        // The color is worked out as the triangle is added, so the lights have to be set before
        // this call and not just before the flush.
        m3d_add_primitive(M3D_LIT_TRIANGLE, m3d_make_lit_triangle(a, b, d, normal));
        // The fifth vector holds the worked-out color, with red in x and blue in z.
        EXPECT_NEAR(m3d_stored(0).v[4].x, c.stored, 1e-6);
        EXPECT_NEAR(m3d_stored(0).v[4].z, c.stored, 1e-6);
        m3d_flush();
        // The triangle has its tip at the top middle and its base along the bottom, so (50, 60) is
        // well inside it.
        EXPECT_EQ(at(50, 60), (std::vector<int>{c.level, c.level, c.level})) << c.stored;
    }
}

TEST_F(Renderer, ViewportFollowsTheSizeAndNothingIsZeroSized) {
    // The shorter side sets the scale and the origin is in the middle. At 400 by 300 half the
    // short side is 150, so (1, 1) lands at 200 + 150 = 350 and 150 - 150 = 0.
    struct Case {
        int w, h;
        float x1, y1;  // where (1, 1) lands
    } cases[] = {{400, 300, 350, 0}, {200, 100, 150, 0}, {100, 300, 100, 100}};
    const float white[3] = {1, 1, 1}, o[3] = {0, 0, 0}, one[3] = {1, 1, 0};
    m3d_create(50, 50);
    // Something has to be in the store before the first resize, or finding it empty afterwards
    // would show nothing.
    m3d_add_primitive(M3D_LINE, m3d_make_line(o, one, white));
    int capacity = m3d_store_capacity();
    for (const Case &c : cases) {
        m3d_resize(c.w, c.h);
        EXPECT_EQ(m3d_store_count(), 0) << "a resize empties the store";
        EXPECT_EQ(m3d_store_capacity(), capacity) << "and keeps its memory";
        m3d_add_primitive(M3D_LINE, m3d_make_line(o, one, white));
        const M3dPrimitive &p = m3d_stored(0);
        EXPECT_FLOAT_EQ(p.v[0].x, c.w / 2.0f);
        EXPECT_FLOAT_EQ(p.v[0].y, c.h / 2.0f);
        EXPECT_FLOAT_EQ(p.v[1].x, c.x1);
        EXPECT_FLOAT_EQ(p.v[1].y, c.y1);
        m3d_clear();
    }
    // A drawing surface not laid out yet: the pixmap still has a pixel.
    XSync(display, False);
    XErrorHandler old = XSetErrorHandler(count_error);
    x_errors = 0;
    // X refuses a pixmap with a zero side, so the renderer has to raise both sides to 1, as the
    // last two checks confirm.
    m3d_resize(0, 0);
    m3d_clear();
    m3d_flush();
    // Waits until the server has answered the requests above; without it an error could arrive
    // after the old handler is back.
    XSync(display, False);
    XSetErrorHandler(old);
    EXPECT_EQ(x_errors, 0);
    EXPECT_EQ(m3d_width(), 1);
    EXPECT_EQ(m3d_height(), 1);
}

// ---- the preview scene against numpy ----

struct SceneCase {
    const char *name;
    LightLayout layout;
    M3dMatrix rotation;
};

// The scenes cover the three layouts, turned and unturned, and a single selected light. Their
// order matters: expect_scenes_equal_numpy uses scenes[1] as the wrong reference for the first
// picture.
std::vector<SceneCase> scene_cases() {
    std::vector<SceneCase> cases;
    LightLayout standard = light_standard_layout();
    cases.push_back({"standard", standard, m3d_identity()});
    LightLayout eye = standard;
    eye.layout = 1;
    cases.push_back({"eye turned", eye, m3d_trackball(0.1f, 0.2f, 0.5f, -0.3f)});
    LightLayout custom = standard;
    custom.layout = 2;
    custom.light[0] = {1, 2, 0.3f, -0.8f, -0.5f, 0.6f};
    custom.light[1] = {1, 1, 0, 0, -1, 0.15f};
    custom.light[2] = {1, 3, -0.2f, 0.1f, -1.0f, 0.7f};
    // This light is off but has full brightness, so it would show in the picture if the renderer
    // ignored the switch.
    custom.light[3] = {0, 2, 1, 0, 0, 1};
    custom.light[4] = {1, 1, 0, 0, -1, 0.1f};
    custom.light[6] = {1, 2, -1, 0.5f, 0.2f, 0.9f};
    cases.push_back({"custom turned", custom, m3d_trackball(-0.4f, 0.1f, 0.2f, 0.4f)});
    // Added after the copy above was stored, so the selection changes this last scene only.
    custom.selected = 3;
    cases.push_back({"custom, light 3 alone", custom, m3d_identity()});
    return cases;
}

// One case as the reference script reads it: a picture line, a layout line, a line for each light
// and the rotation on one line.
std::string case_text(const SceneCase &c, int width, int height, int bits, const std::string &image) {
    char line[512];
    std::string text;
    std::snprintf(line, sizeof line, "picture %d %d %d %s\nlayout %d %d\n", width, height, bits, image.c_str(),
                  c.layout.layout, c.layout.selected);
    text += line;
    for (const LightSetting &l : c.layout.light) {
        // Nine significant digits are enough to give back the same float, so both sides start from
        // equal numbers.
        std::snprintf(line, sizeof line, "light %d %d %.9g %.9g %.9g %.9g\n", l.on, l.type, l.x, l.y, l.z,
                      l.brightness);
        text += line;
    }
    text += "rotation";
    for (float f : c.rotation.m) {
        std::snprintf(line, sizeof line, " %.9g", f);
        text += line;
    }
    return text + "\n";
}

void expect_scenes_equal_numpy(Display *d, int bits) {
    std::string dir = make_temp_dir();
    std::string cases;
    std::vector<SceneCase> scenes = scene_cases();
    // The odd sides of the second size put the middle of the picture between whole pixels, where
    // rounding differences would show.
    const int sizes[][2] = {{400, 300}, {217, 181}};
    std::vector<std::string> names;
    for (const auto &size : sizes) {
        // One buffer serves all scenes of a size, so each render also has to clear away the scene
        // before it.
        m3d_create(size[0], size[1]);
        for (const SceneCase &c : scenes) {
            light_render_scene(c.layout, c.rotation);
            std::vector<unsigned char> rgb = picture_levels(d);
            // The files are numbered by the count of names so far, 0 to 7 for four scenes at two
            // sizes, so 0.rgb is the standard scene at 400 by 300.
            std::string image = dir + "/" + std::to_string(names.size()) + ".rgb";
            // The stream is a temporary and closes at the end of the statement, so the file is
            // complete before the reference script reads it.
            std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char *>(rgb.data()),
                                                        static_cast<std::streamsize>(rgb.size()));
            cases += case_text(c, size[0], size[1], bits, image);
            names.push_back(std::string(c.name) + " at " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
        }
        m3d_destroy();
    }
    // The checker itself: the first picture against another scene's
    // reference is far off.
    cases += case_text(scenes[1], sizes[0][0], sizes[0][1], bits, dir + "/0.rgb");
    std::vector<std::vector<double>> results =
        run_python_reference(std::string(KVX_SOURCE_DIR) + "/tests/gui/controls/light_reference.py", cases);
    // One result for each picture and one more for the deliberate mismatch, which comes last.
    ASSERT_EQ(results.size(), names.size() + 1);
    ASSERT_EQ(results.back().size(), 3u);
    EXPECT_GT(results.back()[0], 1000) << "a wrong picture is told apart";
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(results[i].size(), 3u);
        EXPECT_EQ(results[i][0], 0) << names[i] << ": pixels off by more than one level";
        // Without this, zero wrong pixels could also mean that hardly any were compared; more than
        // 60 percent of the third number is asked for.
        EXPECT_GT(results[i][1], 0.6 * results[i][2]) << names[i] << ": too few pixels away from edges";
    }
    remove_tree(dir);
}

TEST_F(Renderer, PreviewSceneEqualsNumpyAt24Bits) {
    ASSERT_EQ(DefaultDepth(display, DefaultScreen(display)), 24);
    expect_scenes_equal_numpy(display, 24);
}

TEST_F(Renderer, PreviewSceneEqualsNumpyAt8Bits) {
    Display *eight = open_screen(1);
    ASSERT_NE(eight, nullptr);
    ASSERT_EQ(DefaultDepth(eight, DefaultScreen(eight)), 8);
    // Pixels of the private colour cube; which cells they are does not
    // matter to a pixmap.
    private_colormap = 1;
    // Must be set before drawing, because picture_levels subtracts the same number. The 64 cells
    // 40 to 103 fit an 8-bit pixel.
    first_private_cell = 40;
    // The renderer moves to the second connection, while the fixture's own stays open for TearDown
    // to close.
    m3d_set_display(eight);
    expect_scenes_equal_numpy(eight, 8);
    // The renderer has already been destroyed after the last size, so nothing of it still lives on
    // this connection.
    XCloseDisplay(eight);
}

}  // namespace
