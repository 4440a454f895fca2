// Palette services the attribute windows use: per-item colour lists, the
// settings names of palette indices, colour buttons, the change
// notification and the colour-select request.  The palette editor itself
// is not here.
#ifndef KVX_GUI_PALETTE_COLORS_H
#define KVX_GUI_PALETTE_COLORS_H

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

// Per-item colours: entry i is the palette index of item i + 1 and whether
// it is to be sent with the next colour list.  The list owns its storage;
// entries past count keep their colours for a later growth.
struct ColorList {
    int count = 0;
    int capacity = 0;
    std::vector<unsigned char> colorIndex;
    std::vector<unsigned char> enabled;
};

// Count becomes n; storage grows to n when n reaches the capacity, each new
// entry i taking colour i % 30 + 2, enabled.
void paletteGrowColorList(ColorList *list, int n);
// Marks entries 0 .. n-1 (bounded by the storage) to be sent.
void palette_enable_entries(ColorList *list, int n);

// Settings text of a palette index -1..31 ("Default", "Background", ...).
// The buffer holds at least 11 characters.
void paletteColorName(int index, char *buffer);
// Palette index of a settings text, -1 when it names none.
int paletteColorIndex(const char *text);
// The ten-character label of a colour button for an index.
std::string palette_button_label(int index);

// Paints and labels a push button for a palette index of the active
// window; select marks the index as the editor's selected colour.
void paletteSetColorButton(Widget button, int index, int select);
// Pixel of a colour (components 0..1) for the front end's drawing: a
// cell of the 4 x 4 x 4 colour cube with a private colormap (or a visual
// without colour masks), else the components placed by the default
// visual's masks.
unsigned long paletteRGBToPixel(Display *display, double r, double g, double b);
enum PixelLayoutKind { PIXEL_RGB = 0, PIXEL_BGR = 1, PIXEL_MASKS = 2, PIXEL_CUBE = 3 };
struct PalettePixelLayout {
    int kind = PIXEL_CUBE;
    int shift[3] = {0, 0, 0};  // zero bits below the red, green, blue masks
    int width[3] = {0, 0, 0};  // one bits of each mask
};
PalettePixelLayout palette_pixel_layout(unsigned long red_mask, unsigned long green_mask, unsigned long blue_mask);
unsigned long palette_layout_pixel(const PalettePixelLayout &layout, double r, double g, double b);
// Cell first_cell + 16 R + 4 G + B, each level rounded from 3 x component.
unsigned long palette_cube_pixel(double r, double g, double b, int first_cell);
// Works the default visual's layout out again (start-up).
void palette_find_layout(Display *display);
// The front end's grey: the background of "off" and "z-value" buttons.
unsigned long palette_gray_pixel(Display *display);

typedef void (*PaletteChanged)(int *indices, int count);
typedef void (*PaletteSelected)(int index, unsigned long pixel, long client);
// At most 25 functions; later ones are ignored.
void paletteAddChangedCallback(PaletteChanged callback);
// Tells every registered function that these indices changed.
void palette_notify_changed(int *indices, int count);
void paletteSelectColor(int index, const char *title, PaletteSelected callback, long client);
// The editor's selected index (last select request or marked button).
int palette_selected_index();
void palette_set_selected(int index);
// The active window's colour-select request: ended, held back (while a
// pick applies the previous edit), and answered.
void palette_clear_select();
void palette_hold_select(bool hold);
void palette_call_select(int index, unsigned long pixel);
// Forgets the registered functions and the pending selection (tests).
void palette_reset_services();
// Answers the active window's pending colour-select request as a pick in
// the editor would; 0 when none is pending.
int palette_pick_color(int index);

#endif
