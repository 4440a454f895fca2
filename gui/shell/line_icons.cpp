// The line style and line width pictures, drawn once into XPM text rows.
#include "gui/shell/line_icons.h"

#include "gui/shell/widgets.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 48, HEIGHT = 12;

// One picture: its text rows and the XPM line array pointing into them.
struct Icon {
    std::vector<std::string> rows;
    std::vector<const char *> lines;
};

// The rows of a horizontal band of `thickness` rows through the middle,
// drawn where the repeating on/off pattern (pixel runs, starting with "on")
// is on.
std::vector<std::string> draw_rows(int thickness, const std::vector<int> &pattern) {
    int period = 0;
    for (int run : pattern) period += run;
    std::string line(WIDTH, '.');
    for (int x = 0; x < WIDTH; ++x) {
        int at = x % period, k = 0;
        while (at >= pattern[static_cast<size_t>(k)]) at -= pattern[static_cast<size_t>(k++)];
        if (k % 2 == 0) line[static_cast<size_t>(x)] = 'X';
    }
    std::vector<std::string> rows = {std::to_string(WIDTH) + " " + std::to_string(HEIGHT) + " 2 1", ". c None",
                                     "X c black"};
    int top = (HEIGHT - thickness) / 2;
    for (int y = 0; y < HEIGHT; ++y) rows.push_back(y >= top && y < top + thickness ? line : std::string(WIDTH, '.'));
    return rows;
}

// Styles 0..3, then widths 1..4; drawn on first use, kept for the run.  The
// line arrays are made once the rows are in their final place.
const std::array<Icon, 2 * LINE_ICON_COUNT> &icons() {
    static std::array<Icon, 2 * LINE_ICON_COUNT> all;
    static const bool drawn = [] {
        all[0].rows = draw_rows(2, {WIDTH});       // solid
        all[1].rows = draw_rows(2, {8, 4});        // dash
        all[2].rows = draw_rows(2, {2, 3});        // dot
        all[3].rows = draw_rows(2, {8, 3, 2, 3});  // dotdash
        for (int w = 1; w <= LINE_ICON_COUNT; ++w)
            all[static_cast<size_t>(LINE_ICON_COUNT + w - 1)].rows = draw_rows(2 * w - 1, {WIDTH});
        for (Icon &icon : all)
            for (const std::string &r : icon.rows) icon.lines.push_back(r.c_str());
        return true;
    }();
    (void)drawn;
    return all;
}

std::size_t clamp_index(int i) { return static_cast<std::size_t>(std::clamp(i, 0, LINE_ICON_COUNT - 1)); }

}  // namespace

const char *const *line_style_icon(int style) { return icons()[clamp_index(style)].lines.data(); }

const char *const *line_width_icon(int width) { return icons()[LINE_ICON_COUNT + clamp_index(width - 1)].lines.data(); }

void register_line_icons() {
    for (int i = 0; i < LINE_ICON_COUNT; ++i) {
        register_pixmap_slot(LINE_STYLE_ICON_SLOT + i, line_style_icon(i));
        register_pixmap_slot(LINE_WIDTH_ICON_SLOT + i, line_width_icon(i + 1));
    }
}
