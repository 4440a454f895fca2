// Per-material colour lists shared by the boundary and filled boundary
// windows.
#include "gui/plotwin/material_colors.h"

#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/window_manage.h"

#include <algorithm>

// Maps material numbers to slots in a ColorList and copies colours between lists without running
// past either one. material_entry turns a number into an index or -1, and material_enable relies
// on it to skip numbers that have no slot. The copying functions grow the destination first and
// then copy no more entries than the source has room for. count and capacity are separate: count
// is the length in use, capacity the room allocated.
int material_largest(const std::vector<int> &numbers) {
    int m = 0;
    for (int n : numbers)
        if (n <= MATERIAL_COLOR_LIMIT) m = std::max(m, n);
    return m;
}

int material_entry(const ColorList &colors, int number) {
    return number >= 1 && number <= MATERIAL_COLOR_LIMIT && number <= colors.capacity ? number - 1 : -1;
}

void material_enable(ColorList &colors, const std::vector<int> &numbers) {
    for (int m : numbers)
        if (int e = material_entry(colors, m); e >= 0) colors.enabled[static_cast<std::size_t>(e)] = 1;
}

void material_copy_colors(const ColorList &s, const std::vector<int> &source_numbers, ColorList &d) {
    // With count 4, largest number 9 and capacity 6, d grows to 9, six colours are copied and its
    // count becomes 9.
    int size = std::max(s.count, material_largest(source_numbers));
    if (d.capacity < size) paletteGrowColorList(&d, size);
    int copied = std::min(size, s.capacity);
    for (int i = 0; i < copied; ++i) d.colorIndex[static_cast<std::size_t>(i)] = s.colorIndex[static_cast<std::size_t>(i)];
    d.count = size;
}

void material_take_all(const ColorList &s, const std::vector<int> &numbers, ColorList &d,
                       std::vector<int> &destination_numbers) {
    if (d.capacity < s.count) paletteGrowColorList(&d, s.count);
    d.count = s.count;
    int copied = std::min(s.count, s.capacity);
    for (int i = 0; i < copied; ++i) d.colorIndex[static_cast<std::size_t>(i)] = s.colorIndex[static_cast<std::size_t>(i)];
    destination_numbers = numbers;
    material_enable(d, numbers);
}

void material_take_one(ColorList &d, int entry, int colour) {
    if (entry < 0) return;
    if (entry >= d.capacity) {
        // Growing may change count, so it is saved and put back. Entry 7 needs a capacity of 8.
        int count = d.count;
        paletteGrowColorList(&d, entry + 1);
        d.count = count;
    }
    d.colorIndex[static_cast<std::size_t>(entry)] = static_cast<unsigned char>(colour);
    d.enabled[static_cast<std::size_t>(entry)] = 1;
}

void material_keep_all(const ColorList &cur, ColorList &def) {
    int count = def.count;
    if (def.capacity < cur.capacity) paletteGrowColorList(&def, cur.capacity);
    // Covers the entries past the window's count: with count 3 and capacity 8, entries 3 to 7 are
    // copied and enabled.
    for (int i = cur.count; i < cur.capacity; ++i) {
        def.colorIndex[static_cast<std::size_t>(i)] = cur.colorIndex[static_cast<std::size_t>(i)];
        def.enabled[static_cast<std::size_t>(i)] = 1;
    }
    def.count = std::max(count, cur.capacity);
}

std::vector<int> active_window_materials() {
    const WindowState &w = window_table[active_window];
    if (!w.materials || w.material_count <= 0) return {};
    return std::vector<int>(w.materials, w.materials + w.material_count);
}

bool material_set_numbers(int count, const int *numbers, std::vector<int> &matnos, int &nmat, ColorList &colors) {
    if (count < 0 || (count > 0 && !numbers)) return false;
    matnos.assign(numbers, numbers + count);
    nmat = count;
    // Numbers {3, 70} need 70 entries although count is 2.
    paletteGrowColorList(&colors, std::max(count, material_largest(matnos)));
    return true;
}
