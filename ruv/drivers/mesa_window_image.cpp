/*
 * Frames to pixels of a window's visual: dithering to the 4 x 4 x 4 colour
 * cube on colormapped visuals, packing by the pixel format on true-colour
 * ones.  Input frames are RGBA, bottom row first; outputs top row first.
 */
#include "ruv/drivers/xdrivers.h"

#include <cstring>

namespace {

/* Thresholds 0..15 of ordered dithering, by rows. */
const int DITHER[4][4] = {{15, 7, 13, 5}, {3, 11, 1, 9}, {12, 4, 14, 6}, {0, 8, 2, 10}};

// Each level must be 0..3: red steps by 16, green by 4 and blue by 1, so the 64 cells take
// consecutive pixels from base_pixel, wrapping past 255 to 0. Levels (3, 2, 1) give base_pixel +
// 57.
unsigned char cube_cell(int r, int g, int b)
{
    return static_cast<unsigned char>((16 * r + 4 * g + b + ruv_display_defaults.base_pixel) & 0xFF);
}

unsigned char clamp_byte(int v)
{
    return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
}

/* Bytes of a pixel value, most significant first or in the host's order. */
void put_bytes(unsigned char *out, unsigned long pixel, int bytes)
{
    if (ruv_pixel_packing.msb_first) {
        for (int i = 0; i < bytes; i++)
            out[i] = static_cast<unsigned char>(pixel >> (8 * (bytes - 1 - i)));
    } else if (bytes == 2) {
        // Narrowing to exactly two bytes first makes memcpy store them in host order, and out
        // needs no alignment.
        uint16_t v = static_cast<uint16_t>(pixel);
        std::memcpy(out, &v, 2);
    } else {
        uint32_t v = static_cast<uint32_t>(pixel);
        std::memcpy(out, &v, 4);
    }
}

template <int BYTES>
void convert(unsigned char *out, const unsigned char *pixels, int width, int height)
{
    for (int i = 0; i < height; i++) {
        // Widening before the multiplication keeps the offset of a large picture from overflowing
        // int.
        const unsigned char *in = pixels + static_cast<std::size_t>(i) * width * 4;
        unsigned char *row = out + static_cast<std::size_t>(height - 1 - i) * width * BYTES;
        for (int j = 0; j < width; j++, in += 4)
            put_bytes(row + j * BYTES, x11_rgb_to_pixel(in[0], in[1], in[2]), BYTES);
    }
}

}  // namespace

// The scaled component is 0..48, so with a threshold of 0..15 the sum stays below 64 and the level
// within 0..3. Component 128 scales to 24: thresholds 8..15 give level 2 and 0..7 give level 1,
// averaging 1.5 over a 4 x 4 tile.
int mglx_ordered_level(int component, int threshold)
{
    return (48 * component / 255 + threshold) / 16;
}

int mglx_diffuse_level(int component, int *error)
{
    // Levels stand 85 apart. Component 128 gives 160 / 85 = 1 and leaves an error of 43; over
    // 0..255 the error runs from -32 to 52.
    int level = (component + 32) / 85;
    *error = component - 85 * level;
    return level;
}

void mglx_dither_ordered(unsigned char *out, const unsigned char *pixels, int width, int height)
{
    for (int i = 0; i < height; i++) {
        const unsigned char *in = pixels + static_cast<std::size_t>(i) * width * 4;
        unsigned char *row = out + static_cast<std::size_t>(height - 1 - i) * width;
        for (int j = 0; j < width; j++, in += 4) {
            // One threshold serves all three components, so equal components get equal levels and
            // greys stay grey.
            int t = DITHER[j % 4][i % 4];
            row[j] = cube_cell(mglx_ordered_level(in[0], t), mglx_ordered_level(in[1], t),
                               mglx_ordered_level(in[2], t));
        }
    }
}

// The input is used as the store for carried errors, so its colours are altered; a caller needing
// the frame again must keep a copy.
void mglx_dither_diffuse(unsigned char *out, unsigned char *pixels, int width, int height)
{
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    for (int i = 0; i < height; i++) {
        unsigned char *in = pixels + i * stride;
        // Input rows run upwards, so errors move to the row above in the picture; the last row has
        // none to pass to.
        unsigned char *next = i + 1 < height ? in + stride : nullptr;
        unsigned char *row = out + static_cast<std::size_t>(height - 1 - i) * width;
        for (int j = 0; j < width; j++) {
            int level[3];
            for (int c = 0; c < 3; c++) {
                int e;
                level[c] = mglx_diffuse_level(in[4 * j + c], &e);
                int e7 = 7 * e / 16, e3 = 3 * e / 16, e5 = 5 * e / 16;
                // The remainder takes what the truncated divisions drop, so the shares add up to
                // e: 43 splits into 18, 8, 13 and 4.
                int e1 = e - e7 - e3 - e5;
                // Shares that would fall outside the picture are dropped, and clamping loses
                // whatever exceeds a byte.
                if (j + 1 < width)
                    in[4 * (j + 1) + c] = clamp_byte(in[4 * (j + 1) + c] + e7);
                if (next) {
                    if (j > 0)
                        next[4 * (j - 1) + c] = clamp_byte(next[4 * (j - 1) + c] + e3);
                    next[4 * j + c] = clamp_byte(next[4 * j + c] + e5);
                    if (j + 1 < width)
                        next[4 * (j + 1) + c] = clamp_byte(next[4 * (j + 1) + c] + e1);
                }
            }
            row[j] = cube_cell(level[0], level[1], level[2]);
        }
    }
}

void mglx_convert_image16(unsigned char *out, const unsigned char *pixels, int width, int height)
{
    convert<2>(out, pixels, width, height);
}

// Each pixel takes four bytes, so out must hold 4 * width * height.
void mglx_convert_image24(unsigned char *out, const unsigned char *pixels, int width, int height)
{
    convert<4>(out, pixels, width, height);
}

// Rows keep their input order here. The buffers must be separate, since out[0] is zeroed before
// indices[0] is read.
void mglx_widen_index_image(unsigned char *out, const unsigned char *indices, int width,
                            int height)
{
    std::size_t n = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < n; i++) {
        out[2 * i] = 0;
        out[2 * i + 1] = indices[i];
    }
}
