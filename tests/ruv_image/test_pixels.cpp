// Pixel extraction, image checks and the behaviour every writer shares:
// file names, refused images and failed writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>

#include "image_test_util.h"
#include "ruv/ruv_image.h"

namespace {

// shift is the position of the mask's lowest set bit, and keep is 8 minus the number of bits in
// the mask. 0x07e0 starts at bit 5 and has 6 bits, giving 5 and 2; the 10-bit mask 0x3ff00000
// gives a negative keep, -2. An empty mask must give 0 and 8.
TEST(MaskShift, ShiftAndWidening) {
    struct Case {
        unsigned long mask;
        int shift, keep;
    } cases[] = {
        {0xff000000UL, 24, 0}, {0xff0000, 16, 0}, {0xff, 0, 0},   {0xf800, 11, 3},
        {0x07e0, 5, 2},        {0x001f, 0, 3},    {0xf00, 8, 4},  {0x3ff00000, 20, -2},
        {0, 0, 8},             {0x1, 0, 7},
    };
    for (const Case &c : cases) {
        // No case expects -99, so an output that ruv_mask_shift leaves unset fails the test.
        int shift = -99, keep = -99;
        ruv_mask_shift(c.mask, &shift, &keep);
        EXPECT_EQ(shift, c.shift) << std::hex << c.mask;
        EXPECT_EQ(keep, c.keep) << std::hex << c.mask;
    }
}

// Narrow components are widened with zero bits, not by repeating their high bits, so a full 5-bit
// value reads as 0xf8. In the 10-bit case the bytes ff 03 00 3c form 0x3c0003ff: red is 0x3c0,
// which loses two bits and becomes 0xf0, and blue 0x3ff becomes 0xff.
TEST(ExtractRow, EveryLayoutGivesComponentBytes) {
    struct Case {
        const char *what;
        int bits, byte_order;
        unsigned long masks[3];
        std::vector<unsigned char> stored;  // two pixels
        unsigned char rgb[2][3];
    } cases[] = {
        {"565 host order", 16, 0, {0xf800, 0x07e0, 0x001f}, {0x00, 0xf8, 0xe0, 0x07},
         {{0xf8, 0, 0}, {0, 0xfc, 0}}},
        {"565 msb first", 16, 1, {0xf800, 0x07e0, 0x001f}, {0x00, 0x1f, 0xff, 0xff},
         {{0, 0, 0xf8}, {0xf8, 0xfc, 0xf8}}},
        {"444", 16, 0, {0xf00, 0xf0, 0xf}, {0xbc, 0x0a, 0x21, 0x03},
         {{0xa0, 0xb0, 0xc0}, {0x30, 0x20, 0x10}}},
        {"GL bytes R G B A", 32, 1, {0xff000000UL, 0xff0000, 0xff00},
         {1, 2, 3, 4, 250, 251, 252, 253}, {{1, 2, 3}, {250, 251, 252}}},
        {"X 0RGB host order", 32, 0, {0xff0000, 0xff00, 0xff}, {3, 2, 1, 9, 0x30, 0x20, 0x10, 0},
         {{1, 2, 3}, {0x10, 0x20, 0x30}}},
        {"X 0RGB msb first", 32, 1, {0xff0000, 0xff00, 0xff}, {9, 1, 2, 3, 0, 0x10, 0x20, 0x30},
         {{1, 2, 3}, {0x10, 0x20, 0x30}}},
        {"first byte 255, masks on the first three bytes", 32, 1,
         {0xff000000UL, 0xff0000, 0xff00}, {255, 0, 0, 0, 0, 0, 0, 0}, {{255, 0, 0}, {0, 0, 0}}},
        {"10-bit components keep their top 8 bits", 32, 0, {0x3ff00000, 0xffc00, 0x3ff},
         {0xff, 0x03, 0x00, 0x3c, 0x00, 0x54, 0x05, 0x00}, {{0xf0, 0, 0xff}, {0, 0x55, 0}}},
        {"24-bit pixels are not converted", 24, 1, {0xff0000, 0xff00, 0xff},
         {1, 2, 3, 4, 5, 6}, {{0, 0, 0}, {0, 0, 0}}},
    };
    for (const Case &c : cases) {
        int shift[3], keep[3];
        for (int i = 0; i < 3; i++) ruv_mask_shift(c.masks[i], &shift[i], &keep[i]);
        // These start uninitialised, so the zeros expected for 24-bit pixels have to be written by
        // ruv_extract_row itself.
        unsigned char r[2], g[2], b[2];
        ruv_extract_row(c.stored.data(), 2, c.byte_order, c.bits, shift, keep, r, g, b);
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(r[i], c.rgb[i][0]) << c.what << " pixel " << i;
            EXPECT_EQ(g[i], c.rgb[i][1]) << c.what << " pixel " << i;
            EXPECT_EQ(b[i], c.rgb[i][2]) << c.what << " pixel " << i;
        }
    }
}

// The masks are the same for each depth and byte_order stays 0, so the cases that use this differ
// only in depth, pixel size, dimensions and row length.
RuvImageInfo info_of(int depth, int bpp, int width, int height, int bpl) {
    RuvImageInfo info = {};
    info.width = width;
    info.height = height;
    info.depth = depth;
    info.bits_per_pixel = bpp;
    info.bytes_per_line = bpl;
    info.red_mask = 0xff0000;
    info.green_mask = 0xff00;
    info.blue_mask = 0xff;
    return info;
}

// The row must hold at least width times bits_per_pixel: ten 32-bit pixels need 40 bytes, so 40
// passes and 39 does not. Depth 8 passes only with 8-bit pixels and a colour map. The depth 1 row
// is long enough for its ten bits, so it has to be refused for its format, and a zero or negative
// size is refused as well.
TEST(ImageSupported, DepthsPixelSizesAndRowLengths) {
    RuvXColor cmap[256] = {};
    struct Case {
        RuvImageInfo info;
        bool with_cmap;
        int expected;
    } cases[] = {
        {info_of(8, 8, 10, 2, 10), true, 1},   {info_of(8, 8, 10, 2, 10), false, 0},
        {info_of(8, 8, 10, 2, 9), true, 0},    {info_of(8, 16, 10, 2, 20), true, 0},
        {info_of(24, 32, 10, 2, 40), false, 1}, {info_of(24, 32, 10, 2, 39), false, 0},
        {info_of(16, 16, 10, 2, 20), false, 1}, {info_of(15, 16, 10, 2, 20), false, 1},
        {info_of(12, 16, 10, 2, 20), false, 1}, {info_of(24, 24, 10, 2, 30), false, 0},
        {info_of(1, 1, 10, 2, 2), true, 0},     {info_of(32, 32, 10, 2, 40), false, 0},
        {info_of(24, 32, 0, 2, 40), false, 0},  {info_of(24, 32, 10, 0, 40), false, 0},
        {info_of(24, 32, -1, 2, 40), false, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ruv_image_supported(&c.info, c.with_cmap ? cmap : nullptr), c.expected)
            << "depth " << c.info.depth << " bpp " << c.info.bits_per_pixel << " width "
            << c.info.width << " bpl " << c.info.bytes_per_line;
}

// In a 5 by 3 image the components reach at most 160 and 120, so they stay within their bytes. In
// larger images they spill over, and make_image masks off what lies above 24 bits. The low byte is
// constant, so a Mapped8 image has index 0x80 in every pixel.
uint32_t gradient(int x, int y, void *) { return (uint32_t)(x * 40) << 16 | (uint32_t)(y * 60) << 8 | 0x80; }

using Writer = std::function<int(const char *name, const TestImage &t)>;

// Gives the four writers one signature, so that a test can loop over them; format doubles as the
// file suffix.
struct NamedWriter {
    const char *format;
    Writer write;
};

// The order matters: ReportAFileThatCannotBeCreated matches its list of expected codes to it by
// position.
std::vector<NamedWriter> writers() {
    return {
        {"tif", [](const char *n, const TestImage &t) {
             return tiff_write_image(n, t.pixels.data(), t.bottom_up, &t.info, t.colormap());
         }},
        {"ps", [](const char *n, const TestImage &t) {
             return ps_write_image(n, "", t.pixels.data(), t.bottom_up, &t.info, t.colormap());
         }},
        {"ppm", [](const char *n, const TestImage &t) {
             return ppm_write_image(n, t.pixels.data(), t.bottom_up, &t.info, t.colormap());
         }},
        {"rgb", [](const char *n, const TestImage &t) {
             return rgb_write_image(n, t.pixels.data(), t.bottom_up, &t.info, t.colormap());
         }},
    };
}

// The suffix counts as present only with its dot and in lower case, so "tif" becomes "tif.tif" and
// "a.TIF" becomes "a.TIF.tif".
TEST(WriterNames, SuffixAddedUnlessPresent) {
    struct Case {
        const char *format, *name, *file;
    } cases[] = {
        {"tif", "picture.tif", "picture.tif"}, {"tif", "picture", "picture.tif"},
        {"tif", "tif", "tif.tif"},             {"tif", "a.TIF", "a.TIF.tif"},
        {"ps", "plot", "plot.ps"},             {"ps", "plot.ps", "plot.ps"},
        {"ps", "ps", "ps.ps"},                 {"ps", "plot.PS", "plot.PS.ps"},
        {"ppm", "shot", "shot.ppm"},           {"ppm", "shot.ppm", "shot.ppm"},
        {"ppm", "ppm", "ppm.ppm"},             {"rgb", "shot", "shot.rgb"},
        {"rgb", "shot.rgb", "shot.rgb"},       {"rgb", "rgb", "rgb.rgb"},
    };
    TestImage t = make_image(Layout::X32Lsb, 5, 3, 0, gradient);
    for (const Case &c : cases) {
        // A new directory for each case keeps a file left by an earlier case, such as picture.tif,
        // from satisfying the check.
        ScratchDir dir;
        EXPECT_EQ(ruv_write_image(c.format, dir.file(c.name).c_str(), "", t.pixels.data(), 0,
                                  &t.info, nullptr),
                  0)
            << c.name;
        EXPECT_TRUE(file_exists(dir.file(c.file))) << c.format << " " << c.name;
    }
}

// Each bad image breaks one condition and is otherwise acceptable. A refusal must come before the
// output is opened, because an existing file of that name would otherwise be lost to a picture
// that cannot be written.
TEST(Writers, RefuseUnsupportedImagesWithoutMakingAFile) {
    TestImage t = make_image(Layout::X32Lsb, 5, 3, 0, gradient);
    TestImage mapped = make_image(Layout::Mapped8, 5, 3, 0, gradient);
    mapped.cmap.clear();  // depth 8 without a colour map
    TestImage odd = t;
    // The row length stays 24 bytes, more than the 15 that five 24-bit pixels need, so the pixel
    // size is what gets this image refused.
    odd.info.bits_per_pixel = 24;
    TestImage deep = t;
    deep.info.depth = 30;
    for (const NamedWriter &w : writers()) {
        for (const TestImage *bad : {&mapped, &odd, &deep}) {
            ScratchDir dir;
            EXPECT_EQ(w.write(dir.file("x").c_str(), *bad), -1) << w.format;
            EXPECT_FALSE(file_exists(dir.file(std::string("x.") + w.format))) << w.format;
        }
    }
}

TEST(Writers, ReportAFileThatCannotBeCreated) {
    TestImage t = make_image(Layout::X32Lsb, 5, 3, 0, gradient);
    // ppm returns -2 where the others return -1, so callers cannot take one code to mean the same
    // failure in every writer.
    const int expected[] = {-1, -1, -2, -1};  // tif, ps, ppm, rgb
    int i = 0;
    for (const NamedWriter &w : writers())
        EXPECT_EQ(w.write("/nonexistent-dir/x", t), expected[i++]) << w.format;
}

// A file name that leads to a full device: every write fails.
TEST(Writers, ReportFailedWrites) {
    // /dev/full accepts an open but fails writes with a no-space error; it does not exist on every
    // platform.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // The two sizes can fail at different points: ps is expected to give -3 for the small picture
    // and -2 for the large one.
    TestImage small = make_image(Layout::X32Lsb, 5, 3, 0, gradient);
    TestImage large = make_image(Layout::X32Lsb, 200, 200, 0, gradient);
    struct Case {
        const char *format;
        const TestImage *image;
        int expected;
    } cases[] = {
        {"tif", &small, -2}, {"tif", &large, -2}, {"ps", &small, -3}, {"ps", &large, -2},
        {"ppm", &small, -4}, {"rgb", &small, -2}, {"rgb", &large, -2},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        // The link name already carries the suffix, so the writer opens the link itself and does
        // not create a second file beside it.
        std::string link = dir.file(std::string("full.") + c.format);
        ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
        EXPECT_EQ(ruv_write_image(c.format, link.c_str(), "", c.image->pixels.data(), 0,
                                  &c.image->info, nullptr),
                  c.expected)
            << c.format << " " << c.image->info.width;
    }
}

// Format names are matched whole and with their case, so "tiff" and "PS" are unknown although
// "tif" and "ps" are valid.
TEST(WriteImageByFormat, UnknownNamesWriteNothing) {
    TestImage t = make_image(Layout::X32Lsb, 5, 3, 0, gradient);
    for (const char *format : {"tiff", "PS", "vps", "", "gif"}) {
        ScratchDir dir;
        EXPECT_EQ(ruv_write_image(format, dir.file("x").c_str(), "", t.pixels.data(), 0, &t.info,
                                  nullptr),
                  RUV_UNKNOWN_FORMAT)
            << format;
        // Counting entries, instead of looking for one name, also catches a file made under an
        // unexpected suffix.
        EXPECT_EQ(file_count(dir.path), 0) << format;
    }
    // A null format must be answered like an unknown name, before anything tries to compare it as
    // a string.
    EXPECT_EQ(ruv_write_image(nullptr, "x", "", t.pixels.data(), 0, &t.info, nullptr),
              RUV_UNKNOWN_FORMAT);
}

}  // namespace
