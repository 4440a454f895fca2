// The pictures of the line style and line width menus of the attribute
// windows: two-colour XPM images (the line black on a transparent ground),
// one per style (solid, dash, dot, dotdash) and one per width (1 to 4).
#ifndef KVX_GUI_LINE_ICONS_H
#define KVX_GUI_LINE_ICONS_H

// Their pixmap slots: the styles in 14..17, the widths in 18..21.
constexpr int LINE_STYLE_ICON_SLOT = 14;
constexpr int LINE_WIDTH_ICON_SLOT = 18;
constexpr int LINE_ICON_COUNT = 4;

// XPM data of style 0..3 or of width 1..4; the address stays the same for
// the whole run (slot registrations key on it).
const char *const *line_style_icon(int style);
const char *const *line_width_icon(int width);
// Registers the eight pictures in their slots (again is harmless).
void register_line_icons();

#endif
