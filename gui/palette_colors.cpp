// Palette services shared by the attribute windows (see palette_colors.h).
#include "gui/palette_colors.h"

#include "gui/korvex.h"
#include "gui/palette.h"
#include "gui/palette_defaults.h"
#include "gui/standins.h"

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
// The packed colour holds red in its low byte, then green, then blue, so 0x0000ff unpacks to {255,
// 0, 0}.
Rgb palette_rgb(int index) {
    uint32_t c = palette_applied_color(active_window, index);
    return {static_cast<int>(c & 0xff), static_cast<int>((c >> 8) & 0xff), static_cast<int>((c >> 16) & 0xff)};
}

// A name's position is its colour index. The first two names are only matched when text is read:
// "White" gives 0 and "Black" 1, while paletteColorName writes "Background" and "Foreground" for
// them.
const char *const color_names[11] = {"White", "Black", "Red",    "Green",  "Blue", "Cyan",
                                     "Magenta", "Yellow", "Orange", "Violet", "Grey"};

constexpr int MAX_CHANGED_CALLBACKS = 25;
PaletteChanged changed_callbacks[MAX_CHANGED_CALLBACKS];
int changed_count = 0;

PaletteSelected select_callback = nullptr;
long select_client = 0;
int selected_index = 2;
// Holding back affects palette_call_select only; palette_pick_color calls the callback whether or
// not this is set.
bool select_held = false;

bool same_text(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

// Counts the zero bits below the mask's lowest set bit, so 0xff00 gives 8. The test for a zero
// mask is what ends the loop when no bit is set.
int mask_shift(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}
// Counts the run of set bits after shifting them down: 0xf800 moves down by 11 to 0x1f, giving 5.
// An empty mask gives 0, which paletteRGBToPixel uses to skip the channel.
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
    // Shrinking changes only the count; the entries past it keep their values and reappear if the
    // list grows again within its capacity.
    if (n < list->capacity) {
        list->count = n;
        return;
    }
    list->colorIndex.resize(static_cast<std::size_t>(n));
    list->enabled.resize(static_cast<std::size_t>(n));
    for (int i = list->capacity; i < n; ++i) {
        // New entries cycle through colours 2 to 31, leaving out background and foreground: entry
        // 0 gets 2, entry 29 gets 31 and entry 30 gets 2 again.
        list->colorIndex[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i % 30 + 2);
        list->enabled[static_cast<std::size_t>(i)] = 1;
    }
    list->count = list->capacity = n;
}

void palette_enable_entries(ColorList *list, int n) {
    if (!list) return;
    // The bound is the capacity, not the count, so entries hidden by a shrink can be enabled too.
    for (int i = 0; i < n && i < list->capacity; ++i) list->enabled[static_cast<std::size_t>(i)] = 1;
}

// The buffer must hold at least 11 bytes, since "Background" and "Foreground" fill 10 characters
// plus the terminator.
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

// Names are compared without regard to case, then numbers are tried. The result -1 stands both for
// "Default" or "off" and for text that matches nothing, so a caller cannot tell them apart.
int paletteColorIndex(const char *text) {
    if (!text) return -1;
    if (same_text(text, "Default") || same_text(text, "off")) return -1;
    for (int i = 0; i < 11; ++i)
        if (same_text(text, color_names[i])) return i;
    if (same_text(text, "BACKGROUND")) return 0;
    if (same_text(text, "FOREGROUND")) return 1;
    // Zero needs its own test because the numeric branch below accepts 1 to 31 only.
    if (std::strcmp(text, "0") == 0) return 0;
    int n = 0;
    if (std::sscanf(text, "%d", &n) == 1 && n >= 1 && n <= 31) return n;
    return -1;
}

// Each label is 10 characters wide, so buttons keep their text length as the colour changes.
// Numbers are shown one below the index: index 2 reads "1" and index 11 reads "10", with one
// trailing space fewer.
std::string palette_button_label(int index) {
    if (index == -1) return "   off    ";
    if (index == -2) return "  z-value ";
    if (index == 0) return "    bg    ";
    if (index == 1) return "    fg    ";
    std::string number = std::to_string(index - 1);
    return "    " + number + (index - 1 <= 9 ? "     " : "    ");
}

unsigned long paletteRGBToPixel(Display *display, double r, double g, double b) {
    if (private_colormap)
        return static_cast<unsigned long>(static_cast<int>(3 * r + 0.5) * 16 + static_cast<int>(3 * g + 0.5) * 4 +
                                          static_cast<int>(3 * b + 0.5) + first_private_cell);
    auto byte = [](double c) {
        int v = static_cast<int>(255 * c);
        return v < 0 ? 0 : v > 255 ? 255 : v;
    };
    Visual *v = DefaultVisual(display, DefaultScreen(display));
    unsigned long masks[3] = {v->red_mask, v->green_mask, v->blue_mask};
    int c[3] = {byte(r), byte(g), byte(b)};
    unsigned long pixel = 0;
    for (int i = 0; i < 3; ++i) {
        int width = mask_width(masks[i]);
        if (width <= 0) continue;
        // Narrow channels keep the top bits of the byte: with a 5-bit mask 255 becomes 31, and the
        // shift below moves it into the mask's place.
        unsigned long part = width >= 8 ? static_cast<unsigned long>(c[i]) : static_cast<unsigned long>(c[i]) >> (8 - width);
        pixel |= part << mask_shift(masks[i]);
    }
    return pixel;
}

void paletteSetColorButton(Widget button, int index, int select) {
    if (!button) return;
    std::string label = palette_button_label(index);
    Display *d = XtDisplay(button);
    Rgb c = index >= 0 && index < 32 ? palette_rgb(index) : Rgb{255, 255, 255};
    unsigned long background = paletteRGBToPixel(d, c.r / 255.0, c.g / 255.0, c.b / 255.0);
    // Off and z-value buttons are grey, yet the text colour below is still worked out from the
    // white placeholder, so it comes out black.
    if (index < 0) background = paletteRGBToPixel(d, 0.75, 0.75, 0.75);
    int screen = DefaultScreen(d);
    // The weighted sum estimates brightness: pure red gives 76.5 and gets white text, pure green
    // about 150 and gets black.
    unsigned long text = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b < 127 ? WhitePixel(d, screen) : BlackPixel(d, screen);
    XmString s = XmStringCreateLocalized(const_cast<char *>(label.c_str()));
    XtVaSetValues(button, XmNlabelString, s, XmNbackground, background, XmNforeground, text, nullptr);
    XmStringFree(s);
    if (select && index >= 0 && index <= 31) {
        // The old index is kept before it is overwritten, because palette_mark_selected is told
        // which colour was selected before.
        int previous = selected_index;
        selected_index = index;
        palette_mark_selected(previous);
    }
}

void paletteAddChangedCallback(PaletteChanged callback) {
    if (changed_count < MAX_CHANGED_CALLBACKS) changed_callbacks[changed_count++] = callback;
}

void palette_notify_changed(int *indices, int count) {
    for (int i = 0; i < changed_count; ++i) changed_callbacks[i](indices, count);
}

void paletteSelectColor(int index, const char *title, PaletteSelected callback, long client) {
    gui_trace("paletteSelectColor", std::to_string(index) + " " + (title ? title : ""));
    int previous = selected_index;
    // An index outside 0 to 31, such as -1 for off, leaves the selection alone, but the callback
    // and its client value are still replaced.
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

int palette_pick_color(int index) {
    if (!select_callback || index < 0 || index > 31) return 0;
    // The selection moves before the callback runs, so a callback that asks for
    // palette_selected_index gets the new colour. Without a top-level widget there is no display
    // to ask, and the pixel passed on is 0.
    selected_index = index;
    Rgb c = palette_rgb(index);
    unsigned long pixel = 0;
    if (korvex_top_level) pixel = paletteRGBToPixel(XtDisplay(korvex_top_level), c.r / 255.0, c.g / 255.0, c.b / 255.0);
    select_callback(index, pixel, select_client);
    return 1;
}
