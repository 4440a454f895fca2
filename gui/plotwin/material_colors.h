// Per-material colour lists of the boundary and filled boundary windows:
// entry m - 1 of a ColorList holds the colour of material number m.
// Material numbers outside 1..MATERIAL_COLOR_LIMIT never index a list.
#ifndef KVX_GUI_MATERIAL_COLORS_H
#define KVX_GUI_MATERIAL_COLORS_H

#include "gui/shell/palette_colors.h"

#include <vector>

constexpr int MATERIAL_COLOR_LIMIT = 65536;

// The largest material number that may index a list (0 for none).
int material_largest(const std::vector<int> &numbers);
// The entry of a material number in a list, -1 when it has none.
int material_entry(const ColorList &colors, int number);
// Marks the entries of the given materials to be sent.
void material_enable(ColorList &colors, const std::vector<int> &numbers);
// The colour part of a record copy: the destination grows to the larger of
// the source's count and its largest material number; only the entries the
// source holds are copied; the enabled flags are not.
void material_copy_colors(const ColorList &source, const std::vector<int> &source_numbers, ColorList &destination);
// A plot takes the window's whole list and materials, every material's
// colour to be sent.
void material_take_all(const ColorList &source, const std::vector<int> &numbers, ColorList &destination,
                       std::vector<int> &destination_numbers);
// A plot takes one chosen colour; its list's count stays.
void material_take_one(ColorList &destination, int entry, int colour);
// Make default: the defaults keep every colour the window holds.
void material_keep_all(const ColorList &current, ColorList &defaults);
// The material numbers of the active window's data.
std::vector<int> active_window_materials();
// A window's new material numbers (count of them at numbers): the list
// grows to hold them.  False, and nothing changed, for a bad count.
bool material_set_numbers(int count, const int *numbers, std::vector<int> &matnos, int &nmat, ColorList &colors);

// A new plot's record of a window with per-material colours (fields
// colors, nmat, matnos): the defaults, copied by copy, with the active
// window's materials and room for their colours.
template <class Record, class Copy> Record *material_new_record(const Record &defaults, Copy copy) {
    auto *r = new Record;
    std::vector<int> numbers = active_window_materials();
    const int size = material_largest(numbers) > 1 ? material_largest(numbers) : 1;
    paletteGrowColorList(&r->colors, size);
    copy(&defaults, r);
    r->colors.count = size;
    r->nmat = static_cast<int>(numbers.size());
    r->matnos = numbers;
    return r;
}

#endif
