// X pixel formats of true-colour visuals and the conversions between
// colours and pixels.
#include <gtest/gtest.h>

#include "gl_test_util.h"
#include "ruv/x_pixels.h"

namespace {

// Checks how a visual's colour masks become the shift, maximum and keep fields of
// ruv_pixel_packing, and how colours then go into pixels and come back. The format must be set up
// first, because the conversions take no visual and rely on what was stored. PSetColorApprox fills
// the same fields by another path. The packing is shared by the whole program, so each test ends
// with ruv_reset.
Visual visual_with(unsigned long red, unsigned long green, unsigned long blue)
{
    Visual v{};
    v.red_mask = red;
    v.green_mask = green;
    v.blue_mask = blue;
    return v;
}

struct FormatCase {
    const char *name;
    unsigned long masks[3];
    int format;
    // A component's byte is moved down by keep and then up by shift: for rgb565, red 0x12 >> 3 is
    // 2, and 2 << 11 is 0x1000. The maximum is the mask moved down to bit 0, so 0xF800 gives 31.
    int shift[3], maximum[3], keep[3];
    unsigned long white;       // pixel of (255, 255, 255)
    unsigned long some;        // pixel of (0x12, 0x34, 0x56)
    // Fields come back as they lie in the pixel, not scaled up to a byte, so rgb565 gives 2, 13
    // and 10.
    int some_back[3];          // x11_pixel_to_rgb of `some`
};

const FormatCase FORMATS[] = {
    {"rgb888", {0xFF0000, 0xFF00, 0xFF}, 0, {16, 8, 0}, {255, 255, 255}, {0, 0, 0},
     0xFFFFFF, 0x123456, {0x12, 0x34, 0x56}},
    {"bgr888", {0xFF, 0xFF00, 0xFF0000}, 1, {0, 8, 16}, {255, 255, 255}, {0, 0, 0},
     0xFFFFFF, 0x563412, {0x12, 0x34, 0x56}},
    {"rgb565", {0xF800, 0x07E0, 0x001F}, 2, {11, 5, 0}, {31, 63, 31}, {3, 2, 3},
     0xFFFF, (0x12 >> 3) << 11 | (0x34 >> 2) << 5 | 0x56 >> 3, {0x12 >> 3, 0x34 >> 2, 0x56 >> 3}},
    {"xrgb shifted", {0xFF00, 0xFF0000, 0xFF000000}, 2, {8, 16, 24}, {255, 255, 255},
     {0, 0, 0}, 0xFFFFFF00, 0x56341200, {0x12, 0x34, 0x56}},
};

void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name;
}

class PixelFormat : public ::testing::TestWithParam<FormatCase> {
protected:
    void TearDown() override { ruv_reset(); }
};

TEST_P(PixelFormat, FieldsAndConversions)
{
    const FormatCase &c = GetParam();
    Visual v = visual_with(c.masks[0], c.masks[1], c.masks[2]);
    EXPECT_EQ(x11_init_pixel_format(nullptr, &v), c.format);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(ruv_pixel_packing.shift[k], c.shift[k]) << k;
        EXPECT_EQ(ruv_pixel_packing.maximum[k], c.maximum[k]) << k;
        EXPECT_EQ(ruv_pixel_packing.keep[k], c.keep[k]) << k;
    }
    EXPECT_EQ(x11_rgb_to_pixel(255, 255, 255), c.white);
    EXPECT_EQ(x11_rgb_to_pixel(0x12, 0x34, 0x56), c.some);
    int r, g, b;
    x11_pixel_to_rgb(c.some, &r, &g, &b);
    EXPECT_EQ(r, c.some_back[0]);
    EXPECT_EQ(g, c.some_back[1]);
    EXPECT_EQ(b, c.some_back[2]);
    float fr, fg, fb;
    x11_pixel_to_float_rgb(c.white, &fr, &fg, &fb);
    // A full field need not give 1: in rgb565 red is (31 << 3) / 255, about 0.973.
    EXPECT_NEAR(fr, (c.maximum[0] << c.keep[0]) / 255.0f, 1e-6);
    EXPECT_NEAR(fb, (c.maximum[2] << c.keep[2]) / 255.0f, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Visuals, PixelFormat, ::testing::ValuesIn(FORMATS),
                         [](const testing::TestParamInfo<FormatCase> &i) {
                             std::string n = i.param.name;
                             // GoogleTest allows only letters, digits and underscores here, so
                             // "xrgb shifted" becomes xrgb_shifted.
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST(PixelConversion, FloatsAreCutToBytes)
{
    Visual v = visual_with(0xFF0000, 0xFF00, 0xFF);
    x11_init_pixel_format(nullptr, &v);
    // 0.999 * 255 is about 254.7, cut to 254 (0xFE) and not rounded; values outside 0 to 1 are
    // held to the ends.
    EXPECT_EQ(x11_float_rgb_to_pixel(0.999f, 0, 0), 0xFE0000u);
    EXPECT_EQ(x11_float_rgb_to_pixel(1.0f, 0, 0), 0xFF0000u);
    EXPECT_EQ(x11_float_rgb_to_pixel(-0.5f, 0, 2.0f), 0xFFu);
    ruv_reset();
}

// PSetColorApprox stores its maxima as keep counts and its multipliers as
// shifts, which need not fit a pixel.
TEST(PixelConversion, ColourApproximationShiftsOutsideAPixelDropTheirComponent)
{
    gltest::open_ruv();
    PSetColorApprox(1, 0, 7, 7, 3, 32, 4, 1);
    EXPECT_EQ(ruv_pixel_packing.format, 2);
    // Red's shift of 32 leaves the pixel. Green is 255 >> 7, or 1, at bit 4, and blue 255 >> 3, or
    // 31, at bit 1; the fields overlap and are ORed, giving 62.
    EXPECT_EQ(x11_rgb_to_pixel(255, 255, 255), (1u << 4) | (31u << 1));
    PSetColorApprox(1, 0, -3, 40, 0, 64, -2, 1000);
    EXPECT_EQ(x11_rgb_to_pixel(255, 255, 255), 0u);
    PSetColorApprox(1, 0, -2, 0, 0, 0, 30, 8);
    // A negative keep count moves the byte up, so red 1 becomes 4; below, green at shift 30 keeps
    // only its low two bits.
    EXPECT_EQ(x11_rgb_to_pixel(1, 0, 0), 4u);
    EXPECT_EQ(x11_rgb_to_pixel(0, 255, 255), 0xFF00u | (3u << 30));
    int r, g, b;
    x11_pixel_to_rgb(0xFFFFFFFF, &r, &g, &b);  // maxima 0: every field empty
    EXPECT_EQ(r + g + b, 0);
    ruv_reset();
}

}  // namespace
