// Palette services shared by the attribute windows (see palette_colors.h).
#include "gui/shell/palette_colors.h"

#include "gui/controls/palette.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/korvex.h"
#include "gui/shell/main_window.h"
#include "gui/shell/window_manage.h"

#include <Xm/Xm.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The active window's applied colours as components 0..255.
struct Rgb {
    int r, g, b;
};
// Red sits in the lowest byte of the applied colour: 0x204080 gives r 128, g 64, b 32.
Rgb palette_rgb(int index) {
    uint32_t c = palette_applied_color(active_window, index);
    return {static_cast<int>(c & 0xff), static_cast<int>((c >> 8) & 0xff), static_cast<int>((c >> 16) & 0xff)};
}

// The position is the palette index. White and Black stand at 0 and 1 and are accepted when a text
// is read, but paletteColorName writes Background and Foreground for those two.
const char *const color_names[11] = {"White", "Black", "Red",    "Green",  "Blue", "Cyan",
                                     "Magenta", "Yellow", "Orange", "Violet", "Grey"};

constexpr int MAX_CHANGED_CALLBACKS = 25;
PaletteChanged changed_callbacks[MAX_CHANGED_CALLBACKS];
int changed_count = 0;

PaletteSelected select_callback = nullptr;
// Handed back to the callback unchanged.
long select_client = 0;
// Stays within 0..31, since every function that sets it from an argument checks the range first.
int selected_index = 2;
bool select_held = false;

bool same_text(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

// The layout of the default visual, found once per display.
PalettePixelLayout layout;
// Null means that no layout has been worked out; palette_find_layout sets it so to force a new
// look.
Display *layout_display = nullptr;

const PalettePixelLayout &layout_of(Display *display) {
    if (display != layout_display) {
        Visual *v = DefaultVisual(display, DefaultScreen(display));
        layout = palette_pixel_layout(v->red_mask, v->green_mask, v->blue_mask);
        layout_display = display;
    }
    return layout;
}

// Zero bits below the mask's lowest set bit. The test of mask itself ends the loop for an empty
// mask, which gives 0.
int mask_shift(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}
// Counts the unbroken run of ones from the lowest set bit: 0xff00 has shift 8 and width 8.
int mask_width(unsigned long mask) {
    mask >>= mask_shift(mask);
    int w = 0;
    while (mask & 1) {
        mask >>= 1;
        ++w;
    }
    return w;
}

}  // namespace

void paletteGrowColorList(ColorList *list, int n) {
    if (!list || n < 0) return;
    // Shrinking only lowers the count, and entries that come back later keep both their colour and
    // their enabled mark.
    if (n < list->capacity) {
        list->count = n;
        return;
    }
    list->colorIndex.resize(static_cast<std::size_t>(n));
    list->enabled.resize(static_cast<std::size_t>(n));
    // Starts at the old capacity so that existing choices survive. Entry 0 gets colour 2, entry 29
    // colour 31 and entry 30 colour 2 again; background and foreground are never handed out.
    for (int i = list->capacity; i < n; ++i) {
        list->colorIndex[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i % 30 + 2);
        list->enabled[static_cast<std::size_t>(i)] = 1;
    }
    list->count = list->capacity = n;
}

void palette_enable_entries(ColorList *list, int n) {
    if (!list) return;
    // The bound is the capacity, not the count, so entries beyond the present count can be marked
    // too.
    for (int i = 0; i < n && i < list->capacity; ++i) list->enabled[static_cast<std::size_t>(i)] = 1;
}

// "Background" and "Foreground" fill the buffer exactly, ten characters and the terminator; the
// number branch is cut to the same size.
void paletteColorName(int index, char *buffer) {
    if (index == -1)
        std::strcpy(buffer, "Default");
    else if (index == 0)
        std::strcpy(buffer, "Background");
    else if (index == 1)
        std::strcpy(buffer, "Foreground");
    else if (index >= 2 && index <= 10)
        std::strcpy(buffer, color_names[index]);
    else
        std::snprintf(buffer, 11, "%d", index);
}

// Names compare without regard to case. A result of -1 stands both for "Default" or "off" and for
// a text that is not understood, so callers cannot tell them apart.
int paletteColorIndex(const char *text) {
    if (!text) return -1;
    if (same_text(text, "Default") || same_text(text, "off")) return -1;
    for (int i = 0; i < 11; ++i)
        if (same_text(text, color_names[i])) return i;
    if (same_text(text, "BACKGROUND")) return 0;
    if (same_text(text, "FOREGROUND")) return 1;
    // Zero needs its own exact test because the range below starts at 1; otherwise a text that
    // merely begins with 0 would pass as the background. sscanf stops at the first non-digit, so
    // "12x" still reads as 12.
    if (std::strcmp(text, "0") == 0) return 0;
    int n = 0;
    if (std::sscanf(text, "%d", &n) == 1 && n >= 1 && n <= 31) return n;
    return -1;
}

std::string palette_button_label(int index) {
    if (index == -1) return "   off    ";
    if (index == -2) return "  z-value ";
    if (index == 0) return "    bg    ";
    if (index == 1) return "    fg    ";
    // Buttons count from 1 after the two special entries: index 2 shows 1 and index 31 shows 30.
    // The padding drops by one space for two digits to keep ten characters.
    std::string number = std::to_string(index - 1);
    return "    " + number + (index - 1 <= 9 ? "     " : "    ");
}

PalettePixelLayout palette_pixel_layout(unsigned long red_mask, unsigned long green_mask, unsigned long blue_mask) {
    PalettePixelLayout l;
    unsigned long masks[3] = {red_mask, green_mask, blue_mask};
    for (int i = 0; i < 3; ++i) {
        l.shift[i] = mask_shift(masks[i]);
        l.width[i] = mask_width(masks[i]);
    }
    // The two common byte layouts get their own kinds so that pixels can be put together without
    // the per-mask loop. Others, such as a 5-6-5 visual, fall to PIXEL_MASKS, and a visual with no
    // masks at all uses the cube.
    bool eight = l.width[0] == 8 && l.width[1] == 8 && l.width[2] == 8;
    if (!red_mask && !green_mask && !blue_mask)
        l.kind = PIXEL_CUBE;
    else if (eight && l.shift[0] == 16 && l.shift[1] == 8 && l.shift[2] == 0)
        l.kind = PIXEL_RGB;
    else if (eight && l.shift[0] == 0 && l.shift[1] == 8 && l.shift[2] == 16)
        l.kind = PIXEL_BGR;
    else
        l.kind = PIXEL_MASKS;
    return l;
}

// Components must lie in 0..1, as nothing is clamped here. 0.5 gives level 2 and 1.0 gives level
// 3, so white is 48 + 12 + 3 = 63 cells past the first.
unsigned long palette_cube_pixel(double r, double g, double b, int first_cell) {
    auto level = [](double c) { return static_cast<int>(3 * c + 0.5); };
    return static_cast<unsigned long>(level(r) * 16 + level(g) * 4 + level(b) + first_cell);
}

unsigned long palette_layout_pixel(const PalettePixelLayout &l, double r, double g, double b) {
    auto byte = [](double c) {
        int v = static_cast<int>(255 * c);
        return static_cast<unsigned long>(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    unsigned long c[3] = {byte(r), byte(g), byte(b)};
    switch (l.kind) {
    // The cube takes the original components, not the clamped bytes.
    case PIXEL_CUBE: return palette_cube_pixel(r, g, b, first_private_cell);
    case PIXEL_RGB: return c[0] << 16 | c[1] << 8 | c[2];
    case PIXEL_BGR: return c[2] << 16 | c[1] << 8 | c[0];
    default: break;
    }
    // For a 5-bit red mask at shift 11, a full byte 255 is shifted right by 3 to 31 and placed as
    // 0xf800.
    unsigned long pixel = 0;
    for (int i = 0; i < 3; ++i) {
        int w = l.width[i];
        if (w <= 0) continue;
        // Wider than a byte (deep visuals): the byte fills the top bits.
        unsigned long part = w <= 8 ? c[i] >> (8 - w) : c[i] << (w - 8);
        pixel |= part << l.shift[i];
    }
    return pixel;
}

// The private colormap is asked first because the default visual's masks say nothing about its
// cells.
unsigned long paletteRGBToPixel(Display *display, double r, double g, double b) {
    if (private_colormap) return palette_cube_pixel(r, g, b, first_private_cell);
    return palette_layout_pixel(layout_of(display), r, g, b);
}

void palette_find_layout(Display *display) {
    // Dropping the remembered display makes layout_of read the masks again even when the display
    // is the same.
    layout_display = nullptr;
    if (display && !private_colormap) layout_of(display);
}

unsigned long palette_gray_pixel(Display *d) {
    // The cube takes cells 0 to 63 past the first, so 64 is the cell just after it.
    if (private_colormap) return static_cast<unsigned long>(first_private_cell + 64);
    static Display *known = nullptr;
    static unsigned long gray = 0;
    // The named colour is allocated once per display and remembered; black stands in when the
    // allocation fails.
    if (d != known) {
        XColor shown, exact;
        Colormap cmap = DefaultColormap(d, DefaultScreen(d));
        gray = XAllocNamedColor(d, cmap, "Gray70", &shown, &exact) ? shown.pixel : BlackPixel(d, DefaultScreen(d));
        known = d;
    }
    return gray;
}

void paletteSetColorButton(Widget button, int index, int select) {
    if (!button) return;
    std::string label = palette_button_label(index);
    Display *d = XtDisplay(button);
    bool none = index < 0;
    // Indices without a palette colour count as white here, which makes the brightness test below
    // choose the text for a light background.
    Rgb c = index >= 0 && index < 32 ? palette_rgb(index) : Rgb{255, 255, 255};
    unsigned long background =
        none ? palette_gray_pixel(d) : paletteRGBToPixel(d, c.r / 255.0, c.g / 255.0, c.b / 255.0);
    int screen = DefaultScreen(d);
    // Weighted brightness: pure green gives about 150 and gets black text, pure red about 77 and
    // gets white.
    bool dark = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b < 127;
    unsigned long text;
    // In the private colormap, cell 63 is the cube's white and cell 0 its black; the "off" and
    // "z-value" buttons take cell 65 instead.
    if (private_colormap)
        text = static_cast<unsigned long>(first_private_cell + (none ? 65 : dark ? 63 : 0));
    else
        text = dark ? WhitePixel(d, screen) : BlackPixel(d, screen);
    XmString s = XmStringCreateLocalized(const_cast<char *>(label.c_str()));
    XtVaSetValues(button, XmNlabelString, s, XmNbackground, background, XmNforeground, text, nullptr);
    // The label widget keeps its own copy of the string, so this one is freed here.
    XmStringFree(s);
    if (select && index >= 0 && index <= 31) {
        // The new index must be stored before the call, which is given only the old one.
        int previous = selected_index;
        selected_index = index;
        palette_mark_selected(previous);
    }
}

// Duplicates are not filtered: a function added twice is called twice for each change.
void paletteAddChangedCallback(PaletteChanged callback) {
    if (changed_count < MAX_CHANGED_CALLBACKS) changed_callbacks[changed_count++] = callback;
}

void palette_notify_changed(int *indices, int count) {
    for (int i = 0; i < changed_count; ++i) changed_callbacks[i](indices, count);
}

// A new request replaces the pending one. An index outside 0..31 leaves the selection as it was,
// but the callback is still installed. All of this is stored before the editor is told.
void paletteSelectColor(int index, const char *title, PaletteSelected callback, long client) {
    gui_trace("paletteSelectColor", std::to_string(index) + " " + (title ? title : ""));
    int previous = selected_index;
    if (index >= 0 && index <= 31) selected_index = index;
    select_callback = callback;
    select_client = client;
    palette_editor_select(previous, title);
}

void palette_set_selected(int index) {
    if (index >= 0 && index <= 31) selected_index = index;
}

void palette_clear_select() {
    select_callback = nullptr;
    select_client = 0;
}

void palette_hold_select(bool hold) { select_held = hold; }

// While the request is held back, a call is dropped, not kept for later.
void palette_call_select(int index, unsigned long pixel) {
    if (select_callback && !select_held) select_callback(index, pixel, select_client);
}

int palette_selected_index() { return selected_index; }

void palette_reset_services() {
    changed_count = 0;
    select_callback = nullptr;
    select_client = 0;
    selected_index = 2;
}

// Returns 0 without changing the selection when nothing is pending or the index is out of range.
// Without a top-level widget there is no display to ask, and the callback receives pixel 0. The
// request is not cleared here.
int palette_pick_color(int index) {
    if (!select_callback || index < 0 || index > 31) return 0;
    selected_index = index;
    Rgb c = palette_rgb(index);
    unsigned long pixel = 0;
    if (korvex_top_level) pixel = paletteRGBToPixel(XtDisplay(korvex_top_level), c.r / 255.0, c.g / 255.0, c.b / 255.0);
    select_callback(index, pixel, select_client);
    return 1;
}
