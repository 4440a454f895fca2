// The format names of the image writers, and Ruv's image calls built on
// them: writing RGBA pixels, converting an SGI RGB file, joining tiles.
#include <cstring>
#include <vector>

#include "ruv/ruv_image.h"

// Names an image format and hands the pixels to that format's writer. The two public calls differ
// in where the pixels come from: PConvertImageFile reads them from an SGI RGB file, PWriteImage
// takes the caller's buffer. Both check the format first, describe the pixels as 32-bit with masks
// that fit their byte order, and end in the dispatcher. The banner reaches the PostScript writer
// alone. A null or unlisted format gives RUV_UNKNOWN_FORMAT.
int ruv_write_image(const char *format, const char *name, const char *banner,
                    const unsigned char *pixels, int bottom_up, const RuvImageInfo *info,
                    const RuvXColor *cmap) {
    if (!format) return RUV_UNKNOWN_FORMAT;
    if (std::strcmp(format, "ps") == 0)
        return ps_write_image(name, banner, pixels, bottom_up, info, cmap);
    if (std::strcmp(format, "tif") == 0) return tiff_write_image(name, pixels, bottom_up, info, cmap);
    if (std::strcmp(format, "rgb") == 0) return rgb_write_image(name, pixels, bottom_up, info, cmap);
    if (std::strcmp(format, "ppm") == 0) return ppm_write_image(name, pixels, bottom_up, info, cmap);
    return RUV_UNKNOWN_FORMAT;
}

// 32-bit pixels stored most significant byte first, four bytes a pixel.
static RuvImageInfo packed_rgb32(int width, int height, unsigned long red_mask,
                                 unsigned long green_mask, unsigned long blue_mask) {
    RuvImageInfo info = {};
    info.width = width;
    info.height = height;
    info.xoffset = 0;
    info.byte_order = 1;
    info.bitmap_unit = 32;
    info.bitmap_bit_order = 1;
    info.bitmap_pad = 32;
    info.depth = 24;
    // Rows are packed without padding, which is exactly the minimum ruv_image_supported accepts at
    // 32 bits a pixel.
    info.bytes_per_line = 4 * width;
    info.bits_per_pixel = 32;
    info.red_mask = red_mask;
    info.green_mask = green_mask;
    info.blue_mask = blue_mask;
    return info;
}

// Must accept the same names as ruv_write_image, since the callers use it to refuse a format
// before doing any work.
static bool known_format(const char *format) {
    return format && (!std::strcmp(format, "ps") || !std::strcmp(format, "tif") ||
                      !std::strcmp(format, "rgb") || !std::strcmp(format, "ppm"));
}

int PConvertImageFile(const char *base, const char *format, const char *banner) {
    if (!known_format(format)) return RUV_UNKNOWN_FORMAT;
    int width, height;
    std::vector<unsigned char> pixels = rgb_read_image(base, &width, &height);
    // A zero dimension means there is no picture to write.
    if (width == 0 || height == 0) return -1;
    // rgb_read_image gives the bytes 0, blue, green, red.
    RuvImageInfo info = packed_rgb32(width, height, 0xff, 0xff00, 0xff0000);
    RuvXColor cmap[RUV_COLORMAP_SIZE] = {};
    return ruv_write_image(format, base, banner, pixels.data(), 0, &info, cmap);
}

// Row 0 of pixels is the bottom of the picture. Each pixel is red, green, blue and an ignored
// byte; the null map is acceptable because depth 24 needs none.
int PWriteImage(const unsigned char *pixels, int width, int height, const char *name,
                const char *format, const char *banner) {
    if (!known_format(format)) return RUV_UNKNOWN_FORMAT;
    RuvImageInfo info = packed_rgb32(width, height, 0xff000000UL, 0xff0000, 0xff00);
    return ruv_write_image(format, name, banner, pixels, 1, &info, nullptr);
}
