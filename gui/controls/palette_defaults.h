// The palette's default colours: the start-up values of every window's
// 32 palette entries, the colours the X resources and the settings give
// the background and foreground, the colour-name lookup, and the texts
// handed to the engine for its default window colours.
//
// Colours are packed 0x00BBGGRR (red in the low byte), as the engine's
// "-bgfg" option reads them.
#ifndef KVX_GUI_PALETTE_DEFAULTS_H
#define KVX_GUI_PALETTE_DEFAULTS_H

#include <cstdint>

constexpr int PALETTE_COLORS = 32;

// Packs three components 0..255 (out-of-range values are clamped).
uint32_t palette_pack(int red, int green, int blue);

// The default palette entry of an index 0..31 (0 for other indices).
uint32_t palette_default_color(int index);

// Sets a default palette entry; indices outside 0..31 are ignored.
void paletteSetDefaultColor(int index, int red, int green, int blue);

// When the settings set colours: two new "%06x" texts (free with free())
// of default entries 0 and 1, and 1; otherwise 0 and nothing allocated.
int paletteGetDefaultColors(char **background, char **foreground);

// Looks a colour name up in "$VEZODURIVA/rgb.txt" (case ignored): 1 and
// the components 0..255, or 0 and zeros.
int paletteLookupRGB(const char *name, int *red, int *green, int *blue);

// Reads the colour keys of the settings' "palette" section: any of
// "colors1".."colors4" marks the settings as setting colours, and
// "colors1" ("%x %x") gives default entries 0 and 1.
void palette_read_default_colors();

// Back to the built-in defaults, with no colours from the settings.
void palette_reset_defaults();

#endif
