// Without a display: the Xlib driver's square, clip rectangle, device
// points and request pieces, and the put-image conversions of the Mesa
// window driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ruv/drivers/xdrivers.h"
#include "ruv/ruvdraw.h"

namespace {

const float I[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float WHOLE[4] = {0, 1, 0, 1};

TEST(XlibSquare, NormalisedPointsLandInTheCentredSquare)
{
    XlibSquare sq;
    x11_square(600, 400, WHOLE, &sq);
    EXPECT_EQ(sq.s, 400);
    EXPECT_EQ(sq.ox, 100);
    EXPECT_EQ(sq.oy, 0);
    float g[16];
    x11_make_device_matrix(I, I, I, &sq, g);
    XPoint p = x11_device_point(g, 0, 0, 0);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 400);
    p = x11_device_point(g, 1, 1, 0);
    EXPECT_EQ(p.x, 500);
    EXPECT_EQ(p.y, 0);
}

TEST(XlibSquare, ClipRectangles)
{
    struct Case {
        int w, h;
        float clip[4];
        int want[4];
    } cases[] = {
        {400, 400, {0.25f, 0.75f, 0, 1}, {0, 0, 400, 400}},          // y extent exactly 1
        {400, 400, {0, 0.5f, 0.25f, 0.625f}, {0, 150, 201, 151}},
        {400, 400, {0.25f, 0.75f, 0.25f, 0.625f}, {100, 150, 201, 151}},
        {600, 400, {0, 1, 0.5f, 0.75f}, {100, 0, 400, 400}},
        {400, 400, {0.5f, 0.5f, 0.2f, 0.4f}, {0, 0, 400, 400}},      // empty: whole square
        {400, 400, {0.7f, 0.2f, 0.2f, 0.4f}, {0, 0, 400, 400}},      // inverted
        {400, 400, {NAN, 0.2f, 0.2f, 0.4f}, {0, 0, 400, 400}},
        {400, 400, {0, 1e30f, 0.2f, 0.4f}, {0, 0, 400, 400}},        // no pixel count holds it
        {400, 400, {-1e30f, 0.5f, 0.2f, INFINITY}, {0, 0, 400, 400}},
    };
    for (const Case &c : cases) {
        XlibSquare sq;
        x11_square(c.w, c.h, c.clip, &sq);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(sq.clip[k], c.want[k]) << c.clip[0] << " " << c.clip[2] << " " << k;
    }
}

TEST(XlibPoints, EveryPointIsDividedAndClamped)
{
    XlibSquare sq;
    x11_square(400, 400, WHOLE, &sq);
    // A mapping whose w grows with z: w = 0.5 z + 1.
    float m3[16];
    std::memcpy(m3, I, sizeof m3);
    m3[11] = 0.5f;
    float g[16];
    x11_make_device_matrix(I, I, m3, &sq, g);
    XPoint p = x11_device_point(g, 0.5f, 0.5f, 2);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 300);
    x11_make_device_matrix(I, I, I, &sq, g);
    struct Case {
        float x, y;
        short px, py;
    } cases[] = {{1e6f, -1e6f, 32767, 32767}, {-1e6f, 1e6f, -32767, -32767},
                 {NAN, 0, 0, 0}, {INFINITY, 0, 32767, 0}, {0.25f, 0.5f, 100, 200}};
    for (const Case &c : cases) {
        p = x11_device_point(g, c.x, c.y, 0);
        EXPECT_EQ(p.x, c.px) << c.x;
        EXPECT_EQ(p.y, c.py) << c.y;
    }
}

TEST(XlibPieces, ConsecutivePiecesShareAPoint)
{
    struct Case {
        int n;
        std::vector<int> starts, counts;
    } cases[] = {{0, {}, {}},
                 {2, {0}, {2}},
                 {128, {0, 127}, {128, 1}},
                 {300, {0, 127, 254}, {128, 128, 46}}};
    for (const Case &c : cases) {
        std::vector<int> s, k;
        x11_polyline_pieces(c.n, &s, &k);
        EXPECT_EQ(s, c.starts) << c.n;
        EXPECT_EQ(k, c.counts) << c.n;
    }
}

// Pixels of bytes R, G, B, A, bottom row first.
std::vector<unsigned char> frame(int w, int h, std::initializer_list<unsigned> rgb)
{
    std::vector<unsigned char> f;
    for (unsigned c : rgb) {
        f.push_back(static_cast<unsigned char>(c >> 16));
        f.push_back(static_cast<unsigned char>(c >> 8));
        f.push_back(static_cast<unsigned char>(c));
        f.push_back(255);
    }
    f.resize(static_cast<std::size_t>(w) * h * 4);
    return f;
}

TEST(PutImage, OrderedDither)
{
    ruv_display_defaults.base_pixel = 0;
    EXPECT_EQ(mglx_ordered_level(128, 15), 2);
    EXPECT_EQ(mglx_ordered_level(128, 0), 1);
    EXPECT_EQ(mglx_ordered_level(255, 0), 3);
    // 4 x 2: white anywhere is 63, black 0; the input's bottom row is the
    // output's last.
    std::vector<unsigned char> in =
        frame(4, 2, {0xFFFFFF, 0, 0x808080, 0x808080, 0x800000, 0x800000, 0x800000, 0x800000});
    unsigned char out[8];
    mglx_dither_ordered(out, in.data(), 4, 2);
    EXPECT_EQ(out[4], 63);
    EXPECT_EQ(out[5], 0);
    // 128 at row 0, column 2 (threshold 12): (24 + 12) / 16 = 2.
    EXPECT_EQ(out[6], 16 * 2 + 4 * 2 + 2);
    // Row 1, column 0 (threshold 3): 1; column 1 (threshold 4): 1.
    EXPECT_EQ(out[0], 16);
    ruv_display_defaults.base_pixel = 200;
    mglx_dither_ordered(out, in.data(), 4, 2);
    EXPECT_EQ(out[4], (63 + 200) % 256);
    ruv_display_defaults.base_pixel = 0;
}

TEST(PutImage, ErrorDiffusion)
{
    int e;
    EXPECT_EQ(mglx_diffuse_level(100, &e), 1);
    EXPECT_EQ(e, 15);
    EXPECT_EQ(mglx_diffuse_level(60, &e), 1);
    EXPECT_EQ(e, -25);
    ruv_display_defaults.base_pixel = 0;
    // Red 100 at the bottom-left of 2 x 2: 7/16 to the right, 5/16 above,
    // 1/16 above right (e = 15: 6, 4, 3); the right pixel's own error 6
    // then gives 1 to each pixel above, and the upper left's 5 gives 2 to
    // its right.
    std::vector<unsigned char> in = frame(2, 2, {0x640000, 0, 0, 0});
    unsigned char out[4];
    mglx_dither_diffuse(out, in.data(), 2, 2);
    EXPECT_EQ(out[2], 16);        // level 1, the last output row
    EXPECT_EQ(in[4], 6);
    EXPECT_EQ(in[8], 4 + 1);
    EXPECT_EQ(in[12], 3 + 1 + 2);
    // Red 60: e = -25 spreads -10, -7 and -4 (and -4 to the left); the
    // neighbours chosen to land exactly on level 1 pass nothing on.
    in = frame(2, 2, {0x3C0000, 0x5F0000, 0x5C0000, 0x590000});
    mglx_dither_diffuse(out, in.data(), 2, 2);
    EXPECT_EQ(in[4], 85);
    EXPECT_EQ(in[8], 85);
    EXPECT_EQ(in[12], 85);
    for (unsigned char c : out)
        EXPECT_EQ(c, 16);
    // Sums are kept to 0..255.
    in = frame(2, 1, {0x2A0000, 0xFA0000});   // 42: error 42, 18 to the right
    mglx_dither_diffuse(out, in.data(), 2, 1);
    EXPECT_EQ(in[4], 255);
    in = frame(2, 1, {0x3C0000, 0x050000});   // 60: -10 to the right
    mglx_dither_diffuse(out, in.data(), 2, 1);
    EXPECT_EQ(in[4], 0);
}

TEST(PutImage, TrueColourConversionsAreUpsideDown)
{
    Visual v{};
    v.red_mask = 0xFF0000;
    v.green_mask = 0xFF00;
    v.blue_mask = 0xFF;
    x11_init_pixel_format(nullptr, &v);
    std::vector<unsigned char> in = frame(2, 2, {0x102030, 0x405060, 0x708090, 0xA0B0C0});
    uint32_t out[4];
    mglx_convert_image24(reinterpret_cast<unsigned char *>(out), in.data(), 2, 2);
    EXPECT_EQ(out[0], 0x708090u);
    EXPECT_EQ(out[3], 0x405060u);
    Visual v16{};
    v16.red_mask = 0xF800;
    v16.green_mask = 0x07E0;
    v16.blue_mask = 0x001F;
    x11_init_pixel_format(nullptr, &v16);
    uint16_t out16[4];
    mglx_convert_image16(reinterpret_cast<unsigned char *>(out16), in.data(), 2, 2);
    EXPECT_EQ(out16[2], static_cast<uint16_t>(x11_rgb_to_pixel(0x10, 0x20, 0x30)));
    const unsigned char index[2] = {7, 200};
    unsigned char wide[4];
    mglx_widen_index_image(wide, index, 2, 1);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(wide[1], 7);
    EXPECT_EQ(wide[3], 200);
}

TEST(OwnWindowHints, AspectModes)
{
    int a, b, c, d, fixed;
    xwin_size_hint_values(1, &a, &b, &c, &d, &fixed);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(c, 984);
    EXPECT_EQ(d, 984);
    EXPECT_EQ(fixed, 1);
    xwin_size_hint_values(0, &a, &b, &c, &d, &fixed);
    EXPECT_EQ(c, 1279);
    EXPECT_EQ(d, 1024);
    EXPECT_EQ(fixed, 0);
}

}  // namespace
