// Pixel extraction: stored pixel rows of any mask layout into red, green
// and blue bytes, and the picture's rows in top-down order.
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "ruv/image_io.h"
#include "ruv/ruv_image.h"

// Turns stored pixel rows into separate red, green and blue bytes. ruv_mask_shift reduces each
// colour mask to two shift counts, ruv_picture_rows_init keeps them with the image's pointers, and
// ruv_picture_row_rgb then uses them for each row, or looks up the colour map at depth 8. The init
// must come before any row is fetched, and nothing here checks the image again, so
// ruv_image_readable belongs ahead of both.
void ruv_mask_shift(unsigned long mask, int *shift, int *keep) {
    int s = 0;
    // The search below needs a set bit to stop at. With keep 8, component shifts everything out of
    // the low byte, so a missing mask yields 0.
    if (mask == 0) {
        *shift = 0;
        *keep = 8;
        return;
    }
    while (!((mask >> s) & 1UL)) s++;
    // Counts the unbroken run of ones: 0xf800 gives shift 11 and 5 bits, so keep is 3.
    int bits = 0;
    while (s + bits < (int)(8 * sizeof mask) && ((mask >> (s + bits)) & 1UL)) bits++;
    *shift = s;
    *keep = 8 - bits;
}

// Brings a component's top bit to bit 7; the cast drops the bits above it, so no masking is
// needed. With shift 11 and keep 3, pixel 0xf800 becomes 31, then 248. A negative keep discards
// low bits of components wider than 8.
static inline unsigned char component(uint32_t pixel, int shift, int keep) {
    // A mask may be wider than 32 bits, and shifting a 32-bit value by 32 or more is undefined.
    uint32_t v = shift < 32 ? pixel >> shift : 0;
    if (keep >= 0) return (unsigned char)(v << keep);
    return (unsigned char)(v >> -keep);
}

void ruv_extract_row(const unsigned char *row, int width, int byte_order, int bits_per_pixel,
                     const int shift[3], const int keep[3],
                     unsigned char *red, unsigned char *green, unsigned char *blue) {
    // Other pixel sizes come out as black rather than leaving the output unset.
    if (bits_per_pixel != 16 && bits_per_pixel != 32) {
        std::memset(red, 0, width);
        std::memset(green, 0, width);
        std::memset(blue, 0, width);
        return;
    }
    const bool msb = byte_order == 1;
    const int step = bits_per_pixel / 8;
    for (int i = 0; i < width; i++) {
        const unsigned char *p = row + (size_t)i * step;
        uint32_t v;
        if (step == 2)
            v = msb ? (uint32_t)p[0] << 8 | p[1] : (uint32_t)p[1] << 8 | p[0];
        else if (msb)
            v = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        else
            v = (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
        red[i] = component(v, shift[0], keep[0]);
        green[i] = component(v, shift[1], keep[1]);
        blue[i] = component(v, shift[2], keep[2]);
    }
}

int ruv_image_supported(const RuvImageInfo *info, const RuvXColor *cmap) {
    if (!info || info->width <= 0 || info->height <= 0) return 0;
    long long min_line;
    if (info->depth == 8) {
        // Depth 8 pixels are indices, so a map is required; the other depths ignore it.
        if (info->bits_per_pixel != 8 || !cmap) return 0;
        min_line = info->width;
    } else if (info->depth == 12 || info->depth == 15 || info->depth == 16 ||
               info->depth == 24) {
        if (info->bits_per_pixel != 16 && info->bits_per_pixel != 32) return 0;
        // Widened first, so that a very large width cannot overflow int.
        min_line = (long long)info->width * (info->bits_per_pixel / 8);
    } else {
        return 0;
    }
    // Padding is allowed: 101 pixels of 16 bits need 202 bytes, and a 204-byte line passes.
    return info->bytes_per_line >= min_line;
}

int ruv_image_readable(const unsigned char *pixels, const RuvImageInfo *info,
                       const RuvXColor *cmap) {
    return pixels != nullptr && ruv_image_supported(info, cmap);
}

void ruv_picture_rows_init(RuvPictureRows *rows, const unsigned char *pixels, int bottom_up,
                           const RuvImageInfo *info, const RuvXColor *cmap) {
    // Only the pointers are kept, so pixels, info and cmap must outlive rows.
    rows->pixels = pixels;
    rows->bottom_up = bottom_up;
    rows->info = info;
    rows->cmap = cmap;
    ruv_mask_shift(info->red_mask, &rows->shift[0], &rows->keep[0]);
    ruv_mask_shift(info->green_mask, &rows->shift[1], &rows->keep[1]);
    ruv_mask_shift(info->blue_mask, &rows->shift[2], &rows->keep[2]);
}

const unsigned char *ruv_picture_row(const RuvPictureRows *rows, int k) {
    // With height 10 and bottom-up storage, picture row 0 is stored row 9. k must lie in 0..height
    // - 1.
    int stored = rows->bottom_up ? rows->info->height - 1 - k : k;
    return rows->pixels + (size_t)stored * (size_t)rows->info->bytes_per_line;
}

void ruv_picture_row_rgb(const RuvPictureRows *rows, int k, unsigned char *red,
                         unsigned char *green, unsigned char *blue) {
    const RuvImageInfo *info = rows->info;
    const unsigned char *row = ruv_picture_row(rows, k);
    if (info->depth == 8) {
        for (int i = 0; i < info->width; i++) {
            const RuvXColor &c = rows->cmap[row[i]];
            red[i] = (unsigned char)(c.red >> 8);
            green[i] = (unsigned char)(c.green >> 8);
            blue[i] = (unsigned char)(c.blue >> 8);
        }
        return;
    }
    ruv_extract_row(row, info->width, info->byte_order, info->bits_per_pixel, rows->shift,
                    rows->keep, red, green, blue);
}

std::string ruv_image_file_name(const char *name, const char *suffix) {
    if (!ruv_image_name_given(name)) return std::string();
    std::string s(name);
    size_t n = std::strlen(suffix);
    // The size test keeps the subtraction from wrapping on short names. The match is
    // case-sensitive.
    if (s.size() >= n && s.compare(s.size() - n, n, suffix) == 0) return s;
    return s + suffix;
}

bool ruv_image_name_given(const char *name) { return name && *name; }

std::string ruv_image_base_name(const char *base, const char *suffix) {
    return ruv_image_name_given(base) ? std::string(base) + suffix : std::string();
}
