/*
 * X pixel formats, conversions between colours and pixels, and the colour
 * cube of colour-index visuals.
 */
#include "ruv/x_pixels.h"
#include "ruv/drivers/xdrivers.h"

#include <cstdint>
#include <vector>

namespace {

// Turns colours into X pixel values and back, and builds the 64-cell colour cube for colormapped
// visuals. On the true-colour side x11_init_pixel_format derives shifts, widths and a format code
// into ruv_pixel_packing; the conversions read that shared record, so it has to be filled first.
// On the colour-index side x11_setup_colormap finds the cells and hands back a colormap and base
// pixel. The cube lookup and store take both from ruv_display_defaults, so the values must be
// there before either runs.
const int PIXEL_BITS = 32;
const int MAX_COLORMAP = 256;
/* The server's 16-bit colour unit of one cube level (65535 / 3). */
const unsigned short CUBE_STEP = 21845;

// Zeroing gives null pointers and None for the windows; only fd needs its own value, since 0 is a
// valid descriptor.
RuvXState initial_state()
{
    RuvXState s{};
    s.fd = -1;
    return s;
}

bool host_msb_first()
{
    const uint16_t one = 1;
    return *reinterpret_cast<const unsigned char *>(&one) == 0;
}

// Counts up to the first set bit: 0xF800 gives 11. A zero mask would run to 64, so
// x11_init_pixel_format tests for it before calling.
int lowest_bit(unsigned long mask)
{
    int shift = 0;
    while (shift < 64 && !(mask >> shift & 1))
        shift++;
    return shift;
}

// Counts set bits upward from shift and stops at the first gap: 0x7E0 from 5 gives 6.
int run_length(unsigned long mask, int shift)
{
    int n = 0;
    while (shift + n < 64 && (mask >> (shift + n) & 1))
        n++;
    return n;
}

/* A byte narrowed by keep (negative: widened) and moved to shift, or 0 when
 * either would leave a 32-bit pixel. */
uint32_t place(int value, int keep, int shift)
{
    // A keep of 8 or more would discard the whole byte; a component with an empty mask has keep 8
    // and drops out here. For a 5-bit red at shift 11, 255 with keep 3 becomes 31, then 0xF800.
    if (shift < 0 || shift >= PIXEL_BITS || keep >= 8 || keep <= -PIXEL_BITS)
        return 0;
    uint32_t v = static_cast<uint32_t>(value) & 0xFF;
    v = keep >= 0 ? v >> keep : v << -keep;
    return v << shift;
}

/* Field of a pixel at shift, masked by the field maximum. */
int field(unsigned long pixel, int shift, int maximum)
{
    if (shift < 0 || shift >= PIXEL_BITS)
        return 0;
    return static_cast<int>((pixel >> shift) & static_cast<unsigned long>(maximum));
}

int float_byte(float c)
{
    float v = c * 255.0f;
    // Written as a negated comparison so that NaN also gives 0 and never reaches the integer cast.
    if (!(v >= 0))
        return 0;
    if (v >= 255)
        return 255;
    return static_cast<int>(v);
}

int cube_level(float c)
{
    // Rounds to the nearest of four levels, with steps at 1/6, 1/2 and 5/6: 0.5 gives q = 2.0,
    // level 2.
    float q = 3 * c + 0.5f;
    if (!(q >= 1))
        return 0;
    if (q >= RUV_CUBE_LEVELS - 1)
        return RUV_CUBE_LEVELS - 1;
    return static_cast<int>(q);
}

bool writable_class(int c_class)
{
    return c_class == PseudoColor || c_class == GrayScale || c_class == DirectColor;
}

/* 64 consecutive writable cells of the default colormap; their base, or -1
 * (nothing kept) when the server gives none or scattered ones. */
int consecutive_cells(Display *display, Colormap colormap)
{
    int screen = DefaultScreen(display);
    if (!writable_class(DefaultVisual(display, screen)->c_class))
        return -1;
    unsigned long pixels[RUV_CUBE_CELLS];
    // The contiguity argument concerns planes, not pixel values, and no planes are requested, so
    // the loop below has to check that the cells are consecutive.
    if (!XAllocColorCells(display, colormap, True, nullptr, 0, pixels, RUV_CUBE_CELLS))
        return -1;
    for (int i = 1; i < RUV_CUBE_CELLS; i++)
        if (pixels[i] != pixels[0] + static_cast<unsigned long>(i)) {
            // All 64 cells go back, otherwise the shared default colormap would stay short of
            // them.
            XFreeColors(display, colormap, pixels, RUV_CUBE_CELLS, 0);
            return -1;
        }
    return static_cast<int>(pixels[0]);
}

/* A private colormap of the visual with the default map's first entries
 * copied in; its size, or -1. */
int private_colormap(Display *display, Window root, Visual *visual, Colormap from,
                     Colormap *made)
{
    int size = visual->map_entries < MAX_COLORMAP ? visual->map_entries : MAX_COLORMAP;
    // The size limit keeps the base, size - 80, from going negative. With 256 entries the cube
    // takes 176 to 239.
    if (!writable_class(visual->c_class) || size < RUV_CUBE_PRIVATE_OFFSET)
        return -1;
    // AllocAll makes every entry writable by this client, which the server permits just for the
    // classes checked above. The caller receives the map and nothing here frees it.
    Colormap map = XCreateColormap(display, root, visual, AllocAll);
    int from_size = DefaultVisual(display, DefaultScreen(display))->map_entries;
    // The smaller size bounds both the query of the default map and the store into the new one.
    int copied = size < from_size ? size : from_size;
    std::vector<XColor> colors(static_cast<std::size_t>(copied));
    for (int i = 0; i < copied; i++) {
        colors[i].pixel = static_cast<unsigned long>(i);
        colors[i].flags = DoRed | DoGreen | DoBlue;
    }
    if (copied > 0) {
        XQueryColors(display, from, colors.data(), copied);
        // XStoreColors changes only the components whose flags are set.
        for (XColor &c : colors)
            c.flags = DoRed | DoGreen | DoBlue;
        XStoreColors(display, map, colors.data(), copied);
    }
    *made = map;
    return size;
}

}  // namespace

RuvXState ruv_x = initial_state();

void ruv_x_reset(void)
{
    // Only overwrites the record; this assignment releases no window, GC or connection.
    ruv_x = initial_state();
    xwin_forget_colormaps();
}

int x11_init_pixel_format(Display *display, const Visual *visual)
{
    RuvPixelPacking &p = ruv_pixel_packing;
    p.msb_first = display ? ImageByteOrder(display) == MSBFirst : host_msb_first();
    p.lsb_first = !p.msb_first;
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    bool narrow = false;
    for (int c = 0; c < 3; c++) {
        // An empty mask gets shift 0, maximum 0 and keep 8, which makes the format general and the
        // component always 0.
        p.shift[c] = masks[c] ? lowest_bit(masks[c]) : 0;
        p.maximum[c] = static_cast<int>((masks[c] >> p.shift[c]) & 0xFF);
        // Bits a byte loses to fit the field. A 5-6-5 visual gives shifts 11, 5, 0, maxima 31, 63,
        // 31 and keeps 3, 2, 3.
        p.keep[c] = 8 - run_length(masks[c], p.shift[c]);
        narrow = narrow || p.maximum[c] != 0xFF;
    }
    // Tested before the shifts, because the fixed formats assume full bytes in each component.
    if (narrow)
        p.format = 2;
    else if (p.shift[0] == 16 && p.shift[1] == 8 && p.shift[2] == 0)
        p.format = 0;
    else if (p.shift[0] == 0 && p.shift[1] == 8 && p.shift[2] == 16)
        p.format = 1;
    else
        p.format = 2;
    return p.format;
}

unsigned long x11_rgb_to_pixel(int r, int g, int b)
{
    const RuvPixelPacking &p = ruv_pixel_packing;
    // Takes the low byte rather than clamping: 256 becomes 0.
    uint32_t R = static_cast<uint32_t>(r) & 0xFF, G = static_cast<uint32_t>(g) & 0xFF,
             B = static_cast<uint32_t>(b) & 0xFF;
    switch (p.format) {
    case 0:
        return R << 16 | G << 8 | B;
    case 1:
        return B << 16 | G << 8 | R;
    default:
        return place(r, p.keep[0], p.shift[0]) | place(g, p.keep[1], p.shift[1]) |
               place(b, p.keep[2], p.shift[2]);
    }
}

unsigned long x11_float_rgb_to_pixel(float r, float g, float b)
{
    return x11_rgb_to_pixel(float_byte(r), float_byte(g), float_byte(b));
}

void x11_pixel_to_rgb(unsigned long pixel, int *r, int *g, int *b)
{
    const RuvPixelPacking &p = ruv_pixel_packing;
    int c[3];
    if (p.format == 0 || p.format == 1) {
        int lo = static_cast<int>(pixel & 0xFF), mid = static_cast<int>(pixel >> 8 & 0xFF),
            hi = static_cast<int>(pixel >> 16 & 0xFF);
        c[0] = p.format == 0 ? hi : lo;
        c[1] = mid;
        c[2] = p.format == 0 ? lo : hi;
    } else {
        for (int k = 0; k < 3; k++)
            c[k] = field(pixel, p.shift[k], p.maximum[k]);
    }
    *r = c[0];
    *g = c[1];
    *b = c[2];
}

void x11_pixel_to_float_rgb(unsigned long pixel, float *r, float *g, float *b)
{
    const RuvPixelPacking &p = ruv_pixel_packing;
    int c[3];
    x11_pixel_to_rgb(pixel, &c[0], &c[1], &c[2]);
    // Fields of the general format come back unwidened, so they are shifted up to byte scale
    // before the division: a 5-bit 31 becomes 248, about 0.97. A keep outside 0 to 7 leaves the
    // field as it is.
    if (p.format != 0 && p.format != 1)
        for (int k = 0; k < 3; k++)
            c[k] = p.keep[k] >= 0 && p.keep[k] < 8 ? c[k] << p.keep[k] : c[k];
    *r = static_cast<float>(c[0]) / 255.0f;
    *g = static_cast<float>(c[1]) / 255.0f;
    *b = static_cast<float>(c[2]) / 255.0f;
}

int x11_setup_colormap(Display *display, Window root, Visual *visual, Colormap *colormap,
                       int *base_pixel, int ws)
{
    Colormap standard = DefaultColormap(display, DefaultScreen(display));
    // Set before either attempt, so it changes even when the call returns -1.
    ruv_x.color_ws = ws;
    int base = consecutive_cells(display, standard);
    if (base >= 0) {
        *colormap = standard;
        *base_pixel = base;
        ruv_x.cube_owned = 1;
        return 0;
    }
    Colormap made = 0;
    int size = private_colormap(display, root, visual, standard, &made);
    // On this path the caller's colormap and base pixel and the cube_owned flag keep their
    // previous values.
    if (size < 0)
        return -1;
    *colormap = made;
    *base_pixel = size - RUV_CUBE_PRIVATE_OFFSET;
    ruv_x.cube_owned = 1;
    return 0;
}

unsigned long x11_cube_pixel(float r, float g, float b)
{
    // Red varies slowest: (1, 0.5, 0) gives 16 * 3 + 4 * 2 + 0 = 56, added to the base.
    int level = 16 * cube_level(r) + 4 * cube_level(g) + cube_level(b);
    return static_cast<unsigned long>(level + ruv_display_defaults.base_pixel);
}

int x11_store_color_cube(Display *display)
{
    if (!display || !ruv_x.cube_owned || !ruv_display_defaults.colormap)
        return -1;
    XColor cells[RUV_CUBE_CELLS];
    for (int i = 0; i < RUV_CUBE_LEVELS; i++)
        for (int j = 0; j < RUV_CUBE_LEVELS; j++)
            for (int k = 0; k < RUV_CUBE_LEVELS; k++) {
                // The index must match the weights in x11_cube_pixel, or lookups would find other
                // colours.
                XColor &c = cells[16 * i + 4 * j + k];
                c.pixel = static_cast<unsigned long>(ruv_display_defaults.base_pixel + 16 * i +
                                                     4 * j + k);
                // The top level is 3 * 21845 = 65535, the full range of an unsigned short.
                c.red = static_cast<unsigned short>(i * CUBE_STEP);
                c.green = static_cast<unsigned short>(j * CUBE_STEP);
                c.blue = static_cast<unsigned short>(k * CUBE_STEP);
                c.flags = DoRed | DoGreen | DoBlue;
            }
    XStoreColors(display, ruv_display_defaults.colormap, cells, RUV_CUBE_CELLS);
    return 0;
}
