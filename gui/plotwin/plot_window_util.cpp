// Steps shared by the pseudocolor, mesh, vector and surface windows:
// number texts, on/off and limit settings, and a colour button bound to
// one palette index.
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/palette_colors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns setting and field texts into stored values and ties colour buttons to palette indices for
// several plot windows. Both limit readers store "off" or a "%.12g" number. plot_color_button_cb
// opens the palette, and color_selected receives the choice; the binding's address travels between
// them as a long, so the binding must outlive the selection.
void plot_read_switch(const char *value, int *field) {
    if (!std::strcmp(value, "on")) *field = 1;
    if (!std::strcmp(value, "off")) *field = 0;
}

// "1e3" is stored as "1000". A text equal to the stored one is never refused, and the field is
// rewritten in every case.
void plot_read_limit(char *field, std::size_t size, Widget text) {
    std::string t = attr_get_text(text);
    if (t == "off")
        attr_copy_text(field, size, "off");
    else if (attr_is_number_text(t.c_str()))
        std::snprintf(field, size, "%.12g", std::strtod(t.c_str(), nullptr));
    else if (t != field)
        attr_refuse_text("limit", t.c_str(), "It must be a number or \"off\".");
    attr_set_text(text, field);
}

void plot_read_limit_setting(const char *value, char *field, std::size_t size) {
    attr_copy_text(field, size, "off");
    if (std::strcmp(value, "off")) std::snprintf(field, size, "%.12g", std::strtod(value, nullptr));
}

bool plot_read_line_setting(const char *key, const char *value, const AttrLineFields &f) {
    float scanned;
    // Caught before the shared reader sees the key, so an unreadable width gives 1; true means the
    // key was taken.
    if (!std::strcmp(key, "linewidth") && std::sscanf(value, "%f", &scanned) != 1) {
        *f.lt = 1;
        return true;
    }
    if (!attr_read_line_setting(key, value, f)) return false;
    // A name that is no colour gives the foreground.
    if (*f.lc < 0) *f.lc = 1;
    return true;
}

void plot_color_paint(const PlotColorBinding &b, int select) { paletteSetColorButton(*b.button, *b.index, select); }

namespace {

void color_selected(int colour, unsigned long, long client) {
    auto &b = *reinterpret_cast<PlotColorBinding *>(client);
    if (!attr_live(*b.win)) return;
    *b.index = colour;
    plot_color_paint(b, 0);
    if (attr_auto_update()) b.apply();
}

}  // namespace

void plot_color_button_cb(Widget, XtPointer client, XtPointer) {
    auto &b = *static_cast<PlotColorBinding *>(client);
    plot_color_paint(b, 1);
    paletteSelectColor(*b.index, b.title, color_selected, reinterpret_cast<long>(&b));
}

void plot_color_changed(const PlotColorBinding &b, const int *indices, int count) {
    if (!attr_built(*b.win) || !indices) return;
    // A binding has one index, so the first match settles it.
    for (int i = 0; i < count; ++i)
        if (indices[i] == *b.index) {
            plot_color_paint(b, 0);
            return;
        }
}
