// gui/controls: the control, colour and output windows: palette, colour
// table with its spectrum bar, annotation, lighting with its preview
// renderer, animation, block, group and species selection, expressions,
// print and save, movie, powerwall, release notes and simulation.  They are
// built on the shell's window frame (gui/shell/attr_window.h) and call the
// shell, never gui/plotwin; the shell reaches them through the registry
// (gui/shell/registry.h), its start-up and its message reader.
//
// This header: the palette editor, the window the others' colours come
// from.  Every engine window's 32 colours as the front end knows them (the
// edited and the applied table and the colours still to be sent), the
// commands that send them, the settings section "palette" and the editor
// window itself.
//
// Colours are packed 0x00BBGGRR; indices 0 background, 1 foreground,
// 2..31 the colours the engine numbers 1..30.
#ifndef KVX_GUI_PALETTE_H
#define KVX_GUI_PALETTE_H

#include <X11/Intrinsic.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/controls/palette_defaults.h"

struct PaletteWindow {
    uint32_t working[PALETTE_COLORS];
    uint32_t applied[PALETTE_COLORS];
    unsigned char changed[PALETTE_COLORS];
    int applied_flag;
    char select_title[80];
};

// Window 1..16, or null.
PaletteWindow *palette_window(int window);
// The applied colour of an index 0..31 of a window (the defaults for a
// window outside 1..16).
uint32_t palette_applied_color(int window, int index);

// The command text for the active window's applied colours (all, or the
// changed ones), clearing the changed flags of the colours it holds;
// empty when nothing is to be sent.
std::string palette_command_text(int all, int startup, int no_prefix);
void paletteSendCommand(int all, int startup, int no_prefix);

void paletteResetWindow(int window);
void paletteCopyWindow(int to, int from);
void paletteSwapColors(int window);
void paletteLoadWindow(int window);
// The engine's "Palette: SOURCE DESTINATION" (1-based here).
void palette_copy_message(int source, int destination);

void paletteReadConfig();
void paletteWriteConfig();
void paletteInit(Widget parent);
void paletteShow();

// The editor's actions.
void paletteApply();
void palette_reset_edits();
void palette_dismiss();
void palette_korvex_defaults();
// The control an edited component comes from.  That control is left as
// the user has it (a text field keeps its text and cursor); the other
// shows the value.  Edits of the program's own show it in both.
enum class PaletteSource { Program, Slider, TextField };
// Sets component 0 red, 1 green, 2 blue (0..255; others are ignored) of
// the selected colour.
void palette_set_component(int component, int value, PaletteSource from = PaletteSource::Program);
// Looks a colour name up and makes it the selected colour; 0 with a
// message when it fails.
int palette_lookup_color(const char *text);
// A counted pick of an index (the Auto update steps included).
void palette_pick(int index);

// The square under (x, y) of a grid W x H pixels (indices 2..31), or of
// the output colours area (0, 1) given the grid's width; -1 in a gap or
// outside.
int palette_grid_index(int x, int y, int width, int height);
int palette_output_index(int x, int y, int grid_width, int area_height);

// The editor's part of a colour-select request and of a colour button
// that marks its colour: the previous selected index is redrawn.
void palette_editor_select(int previous, const char *title);
void palette_mark_selected(int previous);

// A saved "WxH+X+Y" with the size raised to a minimum (never 0 x 0, which
// the server refuses); a position alone is left as it is.
void geometry_at_least(char *geometry, std::size_t size, unsigned min_width, unsigned min_height);
// The position part ("+X+Y", signs kept) of a geometry, or empty.
std::string geometry_position(const char *geometry);
// The same with the editor's minimum 215 x 550.
void palette_clamp_geometry(char *geometry, std::size_t size);

int palette_editor_selected();
int palette_editor_up();
// Forgets every window's colours and the editor state (tests).
void palette_reset_all();

#endif
