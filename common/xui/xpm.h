// The XPM 3 icon reader shared by both programs: icons compiled in as
// arrays of strings become an X pixmap and, when the icon has a transparent
// colour, a one-bit mask.  Only in-memory data is read.
//
// The engine computes pixels itself (TrueColor packing or the colour cube of
// an 8-bit screen); the front end allocates its colours in a colour map.
#ifndef KVX_COMMON_XUI_XPM_H
#define KVX_COMMON_XUI_XPM_H

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <vector>

// Result codes.
enum {
    XPM_SUCCESS = 0,
    XPM_COLOR_ERROR = 1,     // one colour value failed, another key served
    XPM_OPEN_FAILED = -1,
    XPM_FILE_INVALID = -2,
    XPM_NO_MEMORY = -3,
    XPM_COLOR_FAILED = -4    // no key of a colour converts
};

// Keys of a colour line, by index: 1 s, 2 m, 3 g4, 4 g, 5 c.
enum { XPM_KEY_S = 1, XPM_KEY_M = 2, XPM_KEY_G4 = 3, XPM_KEY_G = 4, XPM_KEY_C = 5 };

struct XpmColor {
    std::string code;          // chars-per-pixel characters
    std::string values[6];     // by key index; empty: not given
    bool given[6] = {};
};

struct XpmImage {
    unsigned width = 0, height = 0, cpp = 0, ncolors = 0;
    bool has_hotspot = false;
    unsigned hotspot_x = 0, hotspot_y = 0;
    std::vector<XpmColor> colors;
    std::vector<unsigned> pixels;   // height x width colour indexes
};

// Value mask bits of XpmAttributes.
enum {
    XPM_VISUAL = 1, XPM_COLORMAP = 2, XPM_DEPTH = 4, XPM_SIZE = 8, XPM_HOTSPOT = 0x10
};

// How a colour value becomes a pixel.
enum XpmColorMode { XPM_ENGINE_PIXELS, XPM_ALLOCATE_PIXELS };

struct XpmAttributes {
    unsigned long valuemask = 0;
    Visual *visual = nullptr;
    Colormap colormap = 0;
    unsigned depth = 0;
    unsigned width = 0, height = 0;
    unsigned x_hotspot = 0, y_hotspot = 0;
    XpmColorMode mode = XPM_ENGINE_PIXELS;
};

// Parses `count` strings (the whole array); XPM_SUCCESS or XPM_FILE_INVALID.
int XpmParse(const char *const *data, std::size_t count, XpmImage *image);

// The key tried first for a visual: m for a grey visual (classes 0 and 1)
// with 2 entries, g4 with 4, g with any other number, c for other classes.
int XpmDefaultKey(int visual_class, int colormap_size);

// Converts one colour value; true when it gave a pixel.  `transparent` is
// set for "None".
typedef bool (*XpmConvertFn)(void *closure, const char *value, unsigned long *pixel, bool *transparent);

// Chooses each colour's pixel: the values from the default key down to m,
// then from the key above the default up to c; s is never converted.
// XPM_SUCCESS, XPM_COLOR_ERROR or XPM_COLOR_FAILED; `transparent` holds
// the index of the transparent colour or -1.
int XpmSelectPixels(const XpmImage &image, int default_key, XpmConvertFn convert, void *closure,
                    std::vector<unsigned long> *pixels, int *transparent);

// The engine's conversion.  "None" in any case is transparent (pixel 0);
// other values are read as "#rrggbb" and packed by the mode set up below.
bool XpmEngineColor(void *closure, const char *value, unsigned long *pixel, bool *transparent);
// Packing from the TrueColor masks: mode 0 r<<16|g<<8|b, mode 1
// b<<16|g<<8|r, mode 2 by each mask's shift and bits.
void XpmSetPacking(unsigned long red_mask, unsigned long green_mask, unsigned long blue_mask);
int XpmPackingMode();
void SetupPixelPacking(Display *display, Visual *visual);
// On an 8-bit screen the engine's pixels come from the 4 x 4 x 4 colour
// cube starting at `base`.
void XpmSetPseudoColor(int on, unsigned long base);

// Parses, builds the images and makes pixmaps on the drawable's screen.
// The mask is made only when the icon has a transparent colour and `mask`
// is given.  Frees everything it built on failure.
int CreatePixmapFromData(Display *display, Drawable drawable, const char *const *data, std::size_t count,
                         Pixmap *pixmap, Pixmap *mask, XpmAttributes *attributes);

// The engine's icon: the widget's depth and colour map, the default visual,
// the root window; the mask is released.  On failure the toolkit warning
// "Could not create pixmap." and XmUNSPECIFIED_PIXMAP (2).
Pixmap CreateIconPixmap(Widget widget, const char *const *data, std::size_t count);

template <std::size_t N>
Pixmap CreateIconPixmap(Widget widget, const char *const (&data)[N]) {
    return CreateIconPixmap(widget, data, N);
}

#endif
