// The XPM 3 icon reader (see xpm.h).
#include "common/xui/xpm.h"

#include <X11/StringDefs.h>
#include <X11/Xutil.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Bounds on what an icon may ask for, so that a broken array cannot make
// the reader allocate without limit.
constexpr unsigned MAX_SIDE = 4096;
// Together with MAX_SIDE this caps a row at 4096 x 8 = 32768 characters and the index table at
// 16777216 entries. The colour count has no constant of its own; XpmParse holds it against the
// number of strings supplied.
constexpr unsigned MAX_CPP = 8;

// Indexed by the XPM_KEY_ values, so the order must follow that enum. Slot 0 is null because
// key_index uses 0 for "not a key".
const char *const KEYS[6] = {nullptr, "s", "m", "g4", "g", "c"};

// Splits at runs of white space, so leading, trailing and doubled blanks yield no empty words; a
// blank text yields no words at all.
std::vector<std::string> words_of(const char *text) {
    std::vector<std::string> words;
    const char *p = text;
    while (*p) {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        const char *start = p;
        while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (p > start) words.emplace_back(start, static_cast<std::size_t>(p - start));
    }
    return words;
}

// Digits only: a sign or a hex prefix is refused. Nine digits at most keeps the value to
// 999999999, which fits a 32-bit unsigned. On failure *value is left alone.
bool read_unsigned(const std::string &word, unsigned *value) {
    if (word.empty() || word.size() > 9) return false;
    for (char c : word)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    *value = static_cast<unsigned>(std::strtoul(word.c_str(), nullptr, 10));
    return true;
}

// The search starts at 1 since comparing a string with the null KEYS[0] would be undefined.
int key_index(const std::string &word) {
    for (int k = 1; k <= 5; ++k)
        if (word == KEYS[k]) return k;
    return 0;
}

// Collects words under the latest key until another key begins. With cpp 1, "a c light blue m
// black" gives code "a", c = "light blue" and m = "black"; inner runs of blanks shrink to one
// space.
bool parse_color_line(const char *line, unsigned cpp, XpmColor *color) {
    // The code is cut off by position before the line is split into words, because a blank is a
    // legal code character.
    if (std::strlen(line) < cpp) return false;
    color->code.assign(line, cpp);
    int key = 0;
    bool previous_was_key = false;
    std::string value;
    for (const std::string &word : words_of(line + cpp)) {
        int k = key_index(word);
        // A key name directly after a key is that key's value, not a new key: "c m" means the
        // colour called "m".
        if (k && !previous_was_key) {
            // A new key closes the one before it. When a key is repeated, the later value replaces
            // the earlier.
            if (key) color->values[key] = value, color->given[key] = true;
            key = k;
            value.clear();
            previous_was_key = true;
            continue;
        }
        if (!key) return false;   // a value before any key
        if (!value.empty()) value += ' ';
        value += word;
        previous_was_key = false;
    }
    if (!key) return false;
    // The last key has no successor to store it in the loop, so it is stored here.
    color->values[key] = value;
    color->given[key] = true;
    return true;
}

// Packing of the engine's TrueColor pixels.
struct Packing {
    // One packing serves the whole process. Until XpmSetPacking runs, the defaults describe a
    // 0xrrggbb pixel.
    int mode = 0;
    int shift[3] = {16, 8, 0};
    int bits[3] = {8, 8, 8};
    // While set, XpmEngineColor uses the colour cube and ignores the mode, shifts and bits.
    bool pseudo = false;
    unsigned long base = 0;
} packing;

// Counts the zero bits below the mask, then its run of ones: 0x07e0 gives shift 5 and bits 6.
void mask_layout(unsigned long mask, int *shift, int *bits) {
    *shift = 0;
    *bits = 0;
    // Without this exit the first loop would never end, as a zero mask has no bit to find.
    if (!mask) return;
    while (!(mask & 1)) mask >>= 1, ++*shift;
    while (mask & 1) mask >>= 1, ++*bits;
}

// Fits an 8-bit component to the field by keeping its top bits or by adding zero bits below. For
// 200 in 5 bits at shift 11: 200 >> 3 = 25, then 25 << 11 = 51200. A field of no bits gives 0.
unsigned long scale_component(unsigned value, int bits, int shift) {
    unsigned long v = bits <= 8 ? value >> (8 - bits) : static_cast<unsigned long>(value) << (bits - 8);
    return v << shift;
}

// The front end's conversion: the server's colour syntax, allocated
// read-only in the attribute colour map.
struct AllocClosure {
    Display *display;
    Colormap colormap;
};

// An XpmConvertFn whose closure must be an AllocClosure. Returning false makes XpmSelectPixels try
// another key of the same colour.
bool allocate_color(void *closure, const char *value, unsigned long *pixel, bool *transparent) {
    *transparent = false;
    // Tested before the server sees the value, since "None" is an XPM word and not an X colour
    // name.
    if (strcasecmp(value, "None") == 0) {
        *pixel = 0;
        *transparent = true;
        return true;
    }
    auto *c = static_cast<AllocClosure *>(closure);
    XColor color;
    if (!XParseColor(c->display, c->colormap, value, &color)) return false;
    if (!XAllocColor(c->display, c->colormap, &color)) return false;
    *pixel = color.pixel;
    return true;
}

// Xlib takes only 8, 16 or 32 as scan line padding, so depth 1 pads to 8 and depth 24 to 32.
int bitmap_pad(unsigned depth) { return depth <= 8 ? 8 : depth <= 16 ? 16 : 32; }

XImage *make_image(Display *display, Visual *visual, unsigned depth, unsigned width, unsigned height) {
    // A line length of 0 has Xlib work it out from width, depth and padding; the buffer below is
    // sized from that result.
    XImage *image = XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, width, height,
                                 bitmap_pad(depth), 0);
    if (!image) return nullptr;
    // The buffer must come from the malloc family because XDestroyImage frees it along with the
    // image.
    image->data = static_cast<char *>(std::calloc(static_cast<std::size_t>(image->bytes_per_line) * height, 1));
    if (!image->data) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

// The drawable only tells the server which screen to use. The caller owns the returned pixmap and
// still owns the image.
Pixmap image_to_pixmap(Display *display, Drawable drawable, XImage *image, unsigned depth) {
    Pixmap pixmap = XCreatePixmap(display, drawable, static_cast<unsigned>(image->width),
                                  static_cast<unsigned>(image->height), depth);
    XGCValues values;
    values.function = GXcopy;
    // The GC is made on the new pixmap, not on the drawable, because a GC works only with its own
    // depth and the mask is one bit deep.
    GC gc = XCreateGC(display, pixmap, GCFunction, &values);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(image->width),
              static_cast<unsigned>(image->height));
    XFreeGC(display, gc);
    return pixmap;
}
}  // namespace

// Expects a header string, then the colour lines, then the rows. The result is reset first, but
// after a failure it may be partly filled and is not to be used.
int XpmParse(const char *const *data, std::size_t count, XpmImage *image) {
    *image = XpmImage();
    if (!data || count < 1 || !data[0]) return XPM_FILE_INVALID;
    std::vector<std::string> words = words_of(data[0]);
    // Four numbers are width, height, colours and characters per pixel; six add the hotspot. Five
    // are refused.
    if (words.size() != 4 && words.size() != 6) return XPM_FILE_INVALID;
    unsigned v[6] = {};
    for (std::size_t i = 0; i < words.size(); ++i)
        if (!read_unsigned(words[i], &v[i])) return XPM_FILE_INVALID;
    image->width = v[0], image->height = v[1], image->ncolors = v[2], image->cpp = v[3];
    if (words.size() == 6) image->has_hotspot = true, image->hotspot_x = v[4], image->hotspot_y = v[5];
    // A width or height of 0 passes here; CreatePixmapFromData turns it down later.
    if (image->cpp < 1 || image->cpp > MAX_CPP || image->width > MAX_SIDE || image->height > MAX_SIDE ||
        image->ncolors < 1)
        return XPM_FILE_INVALID;
    // Must precede the resize below, so that a huge colour count fails instead of allocating. An
    // icon of 3 colours and 2 rows needs 1 + 3 + 2 = 6 strings; more are tolerated. The
    // subtraction cannot wrap, as count is at least 1 here.
    if (count - 1 < static_cast<std::size_t>(image->ncolors) + image->height) return XPM_FILE_INVALID;

    image->colors.resize(image->ncolors);
    for (unsigned i = 0; i < image->ncolors; ++i) {
        const char *line = data[1 + i];
        if (!line || !parse_color_line(line, image->cpp, &image->colors[i])) return XPM_FILE_INVALID;
    }
    image->pixels.resize(static_cast<std::size_t>(image->width) * image->height);
    for (unsigned y = 0; y < image->height; ++y) {
        const char *row = data[1 + image->ncolors + y];
        // Characters beyond the needed width are ignored; a short row is refused so that the
        // comparisons below stay inside it.
        if (!row || std::strlen(row) < static_cast<std::size_t>(image->width) * image->cpp) return XPM_FILE_INVALID;
        for (unsigned x = 0; x < image->width; ++x) {
            const char *code = row + static_cast<std::size_t>(x) * image->cpp;
            // The colour count doubles as "not found", being one past the last valid index. If two
            // colours share a code, the first wins.
            unsigned found = image->ncolors;
            for (unsigned c = 0; c < image->ncolors && found == image->ncolors; ++c)
                if (std::memcmp(image->colors[c].code.data(), code, image->cpp) == 0) found = c;
            if (found == image->ncolors) return XPM_FILE_INVALID;
            image->pixels[static_cast<std::size_t>(y) * image->width + x] = found;
        }
    }
    return XPM_SUCCESS;
}

int XpmDefaultKey(int visual_class, int colormap_size) {
    if (visual_class == StaticGray || visual_class == GrayScale) {
        if (colormap_size == 2) return XPM_KEY_M;
        if (colormap_size == 4) return XPM_KEY_G4;
        return XPM_KEY_G;
    }
    return XPM_KEY_C;
}

int XpmSelectPixels(const XpmImage &image, int default_key, XpmConvertFn convert, void *closure,
                    std::vector<unsigned long> *pixels, int *transparent) {
    // Once a conversion fails this stays XPM_COLOR_ERROR even if a later key serves. That code is
    // positive, so callers testing for a negative result carry on.
    int result = XPM_SUCCESS;
    pixels->assign(image.colors.size(), 0);
    *transparent = -1;
    // Four slots are enough for a default key from m to c, as the two loops then visit each of
    // those keys once. A default of g4 gives g4, m, g, c.
    int order[4];
    int n = 0;
    for (int k = default_key; k >= XPM_KEY_M; --k) order[n++] = k;
    for (int k = default_key + 1; k <= XPM_KEY_C; ++k) order[n++] = k;
    for (std::size_t i = 0; i < image.colors.size(); ++i) {
        const XpmColor &color = image.colors[i];
        bool done = false;
        for (int j = 0; j < n && !done; ++j) {
            int k = order[j];
            if (!color.given[k]) continue;
            bool clear = false;
            if (convert(closure, color.values[k].c_str(), &(*pixels)[i], &clear)) {
                done = true;
                if (clear) *transparent = static_cast<int>(i);
            } else {
                result = XPM_COLOR_ERROR;
            }
        }
        // One colour without a usable key fails the whole icon.
        if (!done) return XPM_COLOR_FAILED;
    }
    return result;
}

bool XpmEngineColor(void *, const char *value, unsigned long *pixel, bool *transparent) {
    *transparent = false;
    if (strcasecmp(value, "None") == 0) {
        *pixel = 0;
        *transparent = true;
        return true;
    }
    unsigned rgb[3] = {0, 0, 0};
    // Reading stops at the first mismatch and leaves the remaining components 0. The function
    // still returns true, so engine pixels do not fall back to another key.
    std::sscanf(value, "#%2x%2x%2x", &rgb[0], &rgb[1], &rgb[2]);
    // %2x also accepts a sign, and "-1" would fill the whole unsigned. The mask keeps each
    // component within its byte before the shifts.
    for (unsigned &c : rgb) c &= 0xff;
    // The cube takes two bits per component. "#ff8000" gives 3, 2 and 0, hence base + 48 + 8 + 0 =
    // base + 56; the highest entry is base + 63.
    if (packing.pseudo) {
        *pixel = packing.base + 16 * (rgb[0] >> 6) + 4 * (rgb[1] >> 6) + (rgb[2] >> 6);
    } else if (packing.mode == 0) {
        *pixel = static_cast<unsigned long>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2];
    } else if (packing.mode == 1) {
        *pixel = static_cast<unsigned long>(rgb[2]) << 16 | rgb[1] << 8 | rgb[0];
    } else {
        *pixel = 0;
        // With masks f800, 07e0 and 001f, "#ff8000" packs to f800 | 0400 | 0 = fc00 in hex.
        for (int i = 0; i < 3; ++i) *pixel |= scale_component(rgb[i], packing.bits[i], packing.shift[i]);
    }
    return true;
}

// Shifts and bits are recorded in every mode, though only mode 2 reads them. The colour cube
// switch is not touched.
void XpmSetPacking(unsigned long red_mask, unsigned long green_mask, unsigned long blue_mask) {
    const unsigned long masks[3] = {red_mask, green_mask, blue_mask};
    for (int i = 0; i < 3; ++i) mask_layout(masks[i], &packing.shift[i], &packing.bits[i]);
    bool eight = packing.bits[0] == 8 && packing.bits[1] == 8 && packing.bits[2] == 8;
    if (eight && packing.shift[0] == 16 && packing.shift[1] == 8 && packing.shift[2] == 0)
        packing.mode = 0;
    else if (eight && packing.shift[0] == 0 && packing.shift[1] == 8 && packing.shift[2] == 16)
        packing.mode = 1;
    else
        packing.mode = 2;
}

int XpmPackingMode() { return packing.mode; }

// A null visual leaves the packing as it was. A visual with zero masks ends in mode 2 with no
// bits, where each colour packs to 0, so it needs XpmSetPseudoColor as well.
void SetupPixelPacking(Display *, Visual *visual) {
    if (visual) XpmSetPacking(visual->red_mask, visual->green_mask, visual->blue_mask);
}

void XpmSetPseudoColor(int on, unsigned long base) {
    packing.pseudo = on != 0;
    packing.base = base;
}

// `attributes` must not be null: it supplies the mode and any overrides, and receives the size and
// hotspot on success. The caller frees the pixmaps.
int CreatePixmapFromData(Display *display, Drawable drawable, const char *const *data, std::size_t count,
                         Pixmap *pixmap, Pixmap *mask, XpmAttributes *attributes) {
    // Cleared before anything can fail, so a caller can test the ids whatever the result.
    if (pixmap) *pixmap = 0;
    if (mask) *mask = 0;
    XpmImage image;
    int result = XpmParse(data, count, &image);
    if (result != XPM_SUCCESS) return result;

    int screen = DefaultScreen(display);
    Visual *visual = (attributes->valuemask & XPM_VISUAL) ? attributes->visual : DefaultVisual(display, screen);
    Colormap colormap =
        (attributes->valuemask & XPM_COLORMAP) ? attributes->colormap : DefaultColormap(display, screen);
    unsigned depth = (attributes->valuemask & XPM_DEPTH) ? attributes->depth
                                                          : static_cast<unsigned>(DefaultDepth(display, screen));

    std::vector<unsigned long> pixels;
    int transparent = -1;
    AllocClosure alloc{display, colormap};
    int key = XpmDefaultKey(visual->c_class, visual->map_entries);
    result = attributes->mode == XPM_ENGINE_PIXELS
                 ? XpmSelectPixels(image, key, XpmEngineColor, nullptr, &pixels, &transparent)
                 : XpmSelectPixels(image, key, allocate_color, &alloc, &pixels, &transparent);
    if (result < 0) return result;
    // X has no pixmaps of zero size, so an empty icon stops here.
    if (image.width == 0 || image.height == 0) return XPM_FILE_INVALID;

    XImage *picture = make_image(display, visual, depth, image.width, image.height);
    if (!picture) return XPM_NO_MEMORY;
    XImage *clip = nullptr;
    // When no mask is asked for, transparent pixels are simply drawn with pixel 0.
    if (transparent >= 0 && mask) {
        clip = make_image(display, visual, 1, image.width, image.height);
        if (!clip) {
            XDestroyImage(picture);
            return XPM_NO_MEMORY;
        }
    }
    for (unsigned y = 0; y < image.height; ++y)
        for (unsigned x = 0; x < image.width; ++x) {
            unsigned c = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            XPutPixel(picture, static_cast<int>(x), static_cast<int>(y), pixels[c]);
            // The mask holds 1 where the icon is drawn and 0 where it is transparent, as X clip
            // masks expect.
            if (clip) XPutPixel(clip, static_cast<int>(x), static_cast<int>(y), static_cast<int>(c) != transparent);
        }
    if (pixmap) *pixmap = image_to_pixmap(display, drawable, picture, depth);
    if (clip) *mask = image_to_pixmap(display, drawable, clip, 1);
    XDestroyImage(picture);
    if (clip) XDestroyImage(clip);

    attributes->valuemask |= XPM_SIZE;
    attributes->width = image.width;
    attributes->height = image.height;
    if (image.has_hotspot) {
        attributes->valuemask |= XPM_HOTSPOT;
        attributes->x_hotspot = image.hotspot_x;
        attributes->y_hotspot = image.hotspot_y;
    }
    return result;
}

Pixmap CreateIconPixmap(Widget widget, const char *const *data, std::size_t count) {
    Display *display = XtDisplay(widget);
    int screen = DefaultScreen(display);
    // Must be an int: XtVaGetValues stores through the pointer in the resource's own type.
    int depth = 0;
    Colormap colormap = 0;
    XtVaGetValues(widget, XtNdepth, &depth, XtNcolormap, &colormap, nullptr);
    XpmAttributes attributes;
    attributes.valuemask = XPM_VISUAL | XPM_COLORMAP | XPM_DEPTH;
    attributes.visual = DefaultVisual(display, screen);
    attributes.colormap = colormap;
    attributes.depth = static_cast<unsigned>(depth);
    attributes.mode = XPM_ENGINE_PIXELS;
    Pixmap pixmap = 0, mask = 0;
    int result = CreatePixmapFromData(display, RootWindow(display, screen), data, count, &pixmap, &mask, &attributes);
    if (mask) XFreePixmap(display, mask);
    // XPM_COLOR_ERROR is positive and still returns the pixmap.
    if (result < 0) {
        if (pixmap) XFreePixmap(display, pixmap);
        XtWarning("Could not create pixmap.");
        // This is a marker, not a server resource; callers must not free it.
        return 2;   // XmUNSPECIFIED_PIXMAP
    }
    return pixmap;
}
