// The contour plot window: how the levels are chosen (a count, values or
// percentages), their limits, line attributes and one colour per level,
// sent as a colour list.  Only what changed is handed to the plots.
#include "gui/plotwin/attr_windows.h"
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/help.h"
#include "gui/shell/number_text.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/send_queue.h"

#include <Xm/Label.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrolledW.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Keeps three contour records: loaded takes the config settings, def holds the defaults and cur is
// what the widgets edit. Callbacks change cur and then call isoApplyMask, whose mask bits tell
// set_plot_attributes which groups of fields to copy into a plot's own record. Texts are read
// late: win.parsed is 1 while cur is taken to match the widgets, and read_widgets reads them only
// when it is 0. The colour rows follow iso_level_count, so a new number of levels needs both a
// resized colour list and a call to rebuild_rows. isoFormatCommand builds the final command from
// the plot's record, not from cur.
int iso_made = 0;

namespace {

// Copy between these with isoCopyRecord, not by plain assignment: it keeps the destination's
// colour list and grows it only when the source has more entries in use.
IsoAttributes loaded, def, cur;
// Once set, init_lists returns at once, so calling it from isoShow or isoSetAttributes does not
// overwrite edits in cur. isoInit and iso_reset_window clear it to force a fresh copy from loaded.
bool lists_ready = false;
// The level whose colour was picked last (for mask 2048).
int picked_level = 0;
int picked_colour = 0;

// buttons[p - 1] is the colour button of level p. The buttons are children of rows, so both must
// be replaced together, as rebuild_rows does.
struct Widgets {
    AttrLineColor lc;
    Widget scrolled, rows, select, value, limits, min_label, min, max_label, max, legend;
    std::vector<Widget> buttons;
} wd;

const char *const select_items[3] = {"isoNLevelsButton", "isoLevelsButton", "isoPercentButton"};
const char *const select_settings[3] = {"N levels", "Levels", "Percent"};

// Takes a long so that a strtol result is limited before it is narrowed to int: 0 and negative
// numbers become 1, and huge ones become ISO_MAX_LEVELS.
int clamp_levels(long n) { return static_cast<int>(std::clamp<long>(n, 1, ISO_MAX_LEVELS)); }

void init_lists() {
    if (lists_ready) return;
    // The list must have its entries before the two copies below, because isoCopyRecord copies as
    // many colours as the source's count says.
    paletteGrowColorList(&loaded.colors, clamp_levels(loaded.nlevels));
    isoCopyRecord(&loaded, &cur);
    isoCopyRecord(&loaded, &def);
    wd.rows = nullptr;
    wd.buttons.clear();
    lists_ready = true;
}

// With lcOff set there is no single line colour to show, so -1 is passed in place of an index.
void paint(int select) { paletteSetColorButton(wd.lc.button, cur.lcOff ? -1 : cur.lc, select); }

void forget() { wd = Widgets{}; }
void seed() {}
void reset();
void make_default();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update();
void after_show() { paint(0); }

AttrWindow win = {"iso", 13, "Contour plot attributes", "Contour plot attributes", "Contour", "iso", 350, 10,
                  nullptr, nullptr, nullptr, posted_cb, unposted_cb, create_widgets, update, seed, after_show,
                  forget, isoApply, reset, make_default, &iso_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

// Without auto update the change just stays in cur, and the mask is dropped. The later isoApply
// sends 2047, which covers all the field groups and the whole colour list.
void apply_mask(int mask) {
    if (attr_auto_update()) isoApplyMask(mask);
}

void level_button_cb(Widget, XtPointer client, XtPointer);

// Destroys the old rows and builds one per level from cur: its number, a colour button and its
// value. Does nothing until create_widgets has made the scrolled window. The button vector is
// cleared along with the rows, so no destroyed widget stays in it.
void rebuild_rows() {
    if (!wd.scrolled) return;
    if (wd.rows) XtDestroyWidget(wd.rows);
    wd.buttons.clear();
    int levels = iso_level_count(cur);
    std::vector<float> values;
    if (cur.selectby == 1) values = isoParseNumbers(cur.levels);
    if (cur.selectby == 2) values = isoParseNumbers(cur.percent);
    // In a horizontal RowColumn with packed columns, XmNnumColumns counts rows, so this gives one
    // row of three cells per level. An empty level list still asks for one row.
    wd.rows = XtVaCreateWidget("isoILCRowColumn", xmRowColumnWidgetClass, wd.scrolled, XmNorientation, XmHORIZONTAL,
                               XmNpacking, XmPACK_COLUMN, XmNnumColumns, std::max(levels, 1), nullptr);
    set_help(wd.rows, 345);
    for (int p = 1; p <= levels; ++p) {
        char name[32], text[64];
        std::snprintf(name, sizeof name, "isoILCLabel%d", p);
        attr_label(wd.rows, name, std::to_string(p).c_str(), 345);
        std::snprintf(name, sizeof name, "isoILCButton%d", p);
        // The level number, counted from 1, travels as client data. level_button_cb and
        // color_selected_cb subtract 1 to index the colour list.
        Widget b = attr_color_button(wd.rows, name, 345, level_button_cb,
                                     reinterpret_cast<XtPointer>(static_cast<long>(p)));
        wd.buttons.push_back(b);
        // When a count is used, values is empty and v falls back to 0, which is not shown because
        // the text is a blank then. In the other two modes the same text was parsed for levels, so
        // a value exists for every row.
        double v = p <= static_cast<int>(values.size()) ? values[static_cast<std::size_t>(p - 1)] : 0.0;
        if (cur.selectby == 1)
            std::snprintf(text, sizeof text, "     %s", number_text("%g", v).c_str());
        else if (cur.selectby == 2)
            std::snprintf(text, sizeof text, "     %s %%", number_text("%g", v).c_str());
        else
            std::strcpy(text, " ");
        std::snprintf(name, sizeof name, "isoILCValue%d", p);
        attr_label(wd.rows, name, text, 345);
    }
    // Rows past the colour list (the way of choosing was switched without
    // resizing it) show no colour.
    for (int p = 1; p <= levels; ++p)
        paletteSetColorButton(wd.buttons[static_cast<std::size_t>(p - 1)],
                              p <= cur.colors.capacity ? cur.colors.colorIndex[static_cast<std::size_t>(p - 1)] : -1, 0);
    // Managed only after all children exist, so the layout is worked out once instead of for every
    // cell.
    XtManageChild(wd.rows);
}

// Explicit level values make limits pointless, so the toggle and the min and max fields are all
// disabled then. Otherwise the fields follow the toggle.
void limit_sensitivity() {
    bool levels = cur.selectby == 1;
    attr_sensitive(wd.limits, !levels);
    for (Widget w : {wd.min_label, wd.min, wd.max_label, wd.max}) attr_sensitive(w, !levels && cur.limits);
}

// One text field serves all three ways of choosing. The record keeps nlevels, levels and percent
// apart, so switching back brings up the earlier entry.
void show_value() {
    if (cur.selectby == 0)
        attr_set_text(wd.value, std::to_string(cur.nlevels).c_str());
    else
        attr_set_text(wd.value, cur.selectby == 1 ? cur.levels : cur.percent);
}

void update() {
    // The legend toggle is made after the other widgets stored in wd, so if it exists they do too.
    if (!wd.legend) return;
    attr_set_toggle(wd.limits, cur.limits);
    attr_set_text(wd.max, cur.max);
    attr_set_text(wd.min, cur.min);
    attr_set_toggle(wd.legend, cur.legend);
    attr_option_show(wd.select, select_items[std::clamp(cur.selectby, 0, 2)]);
    show_value();
    limit_sensitivity();
    attr_line_color_show(wd.lc, cur.lcOff, cur.lc);
    rebuild_rows();
    win.parsed = 1;
}

// Min or max: "off", or a number written back with "%.12g"; other texts
// are refused and keep the previous value.
void read_limit(char *field, Widget text) { plot_read_limit(field, 21, text); }

// The value text into the record by the way levels are chosen.
void read_value() {
    std::string t = attr_get_text(wd.value);
    if (cur.selectby == 0) {
        char *end = nullptr;
        long n = std::strtol(t.c_str(), &end, 10);
        while (end && (*end == ' ' || *end == '\t')) ++end;
        // Accepts a whole number with trailing blanks: "12 " gives 12, while "12a" and an empty
        // text are refused. The field is then rewritten from nlevels, so a refused or clamped
        // entry does not stay visible.
        if (end != t.c_str() && end && !*end)
            cur.nlevels = clamp_levels(n);
        else if (t != std::to_string(cur.nlevels))
            attr_refuse_text("number of levels", t.c_str(), "It must be a whole number.");
        attr_set_text(wd.value, std::to_string(cur.nlevels).c_str());
    } else if (attr_check_plain(cur.selectby == 1 ? "levels" : "percentages", t.c_str())) {
        attr_copy_text(cur.selectby == 1 ? cur.levels : cur.percent, 81, t.c_str());
    }
}

// Brings typed texts and toggles into cur, unless win.parsed says this was done already. Callers
// that need a fresh read must clear the flag first, as value_activate_cb does.
void read_widgets() {
    if (!wd.legend || win.parsed) {
        win.parsed = 1;
        return;
    }
    read_value();
    int levels = iso_level_count(cur);
    // A changed number of levels needs a colour for each new one before the rows are drawn, hence
    // resize first, rebuild second.
    if (levels != cur.colors.count) {
        paletteGrowColorList(&cur.colors, levels);
        rebuild_rows();
    }
    read_limit(cur.min, wd.min);
    read_limit(cur.max, wd.max);
    cur.limits = XmToggleButtonGetState(wd.limits) ? 1 : 0;
    cur.legend = XmToggleButtonGetState(wd.legend) ? 1 : 0;
    win.parsed = 1;
}

void reset() {
    // Fills the list with the repeating colours 2 to 31 (entry 0 gets 2, entry 29 gets 31, entry
    // 30 gets 2 again). The copy of def that follows overwrites the entries def has, so the cycle
    // remains only past them; in the other order it would wipe out the default colours.
    for (int i = 0; i < cur.colors.capacity; ++i)
        cur.colors.colorIndex[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i % 30 + 2);
    isoCopyRecord(&def, &cur);
    palette_enable_entries(&cur.colors, cur.colors.count);
    update();
    apply_mask(2047);
}

// Saves more than isoCopyRecord does: that copies the colours in use, and the code after it adds
// the spare ones up to cur's capacity. Colours picked for levels that are not shown at the moment
// are thus kept in the defaults.
void make_default() {
    read_widgets();
    isoCopyRecord(&cur, &def);
    if (def.colors.capacity < cur.colors.capacity) {
        int count = def.colors.count;
        paletteGrowColorList(&def.colors, cur.colors.capacity);
        def.colors.count = count;
    }
    for (int i = cur.colors.count; i < cur.colors.capacity; ++i) {
        def.colors.colorIndex[static_cast<std::size_t>(i)] = cur.colors.colorIndex[static_cast<std::size_t>(i)];
        def.colors.enabled[static_cast<std::size_t>(i)] = 1;
    }
    // The count now covers the spare entries too, so later copies of def carry them along. It can
    // therefore be larger than the number of levels.
    def.colors.count = cur.colors.capacity;
}

void color_mode_cb(Widget, XtPointer client, XtPointer call) {
    // Changing a radio button also reports the one being switched off; only the one switched on is
    // acted upon.
    if (!attr_toggle_set(call)) return;
    attr_line_color_mode(wd.lc, client, &cur.lcOff, cur.lc);
    apply_mask(1);
}

// Receives the choice made in the colour selector. p is the number given to paletteSelectColor: 0
// for the single line colour, otherwise a level counted from 1. The window may be gone by the time
// a colour is picked, hence the attr_live test.
void color_selected_cb(int colour, unsigned long, long p) {
    if (!attr_live(win)) return;
    int mask;
    if (p >= 1) {
        if (p > cur.colors.capacity) return;
        cur.colors.colorIndex[static_cast<std::size_t>(p - 1)] = static_cast<unsigned char>(colour);
        cur.colors.enabled[static_cast<std::size_t>(p - 1)] = 1;
        if (p <= static_cast<long>(wd.buttons.size()))
            paletteSetColorButton(wd.buttons[static_cast<std::size_t>(p - 1)], colour, 0);
        picked_level = static_cast<int>(p - 1);
        picked_colour = colour;
        // Sends just this one entry, through picked_level and picked_colour, so the other colours
        // of each plot stay as they are.
        mask = 2048;
    } else {
        cur.lc = colour;
        attr_line_color_single(wd.lc, &cur.lcOff, cur.lc, 0);
        // Bits 1 and 2 together: picking a line colour also switches to single colour mode, so
        // lcOff has to go with lc.
        mask = 3;
    }
    apply_mask(mask);
}

void color_button_cb(Widget, XtPointer, XtPointer) {
    attr_line_color_single(wd.lc, &cur.lcOff, cur.lc, 1);
    apply_mask(1);
    paletteSelectColor(cur.lc, "Selecting single color for Contour plot.", color_selected_cb, 0);
}

void level_button_cb(Widget w, XtPointer client, XtPointer) {
    long p = reinterpret_cast<long>(client);
    if (p < 1 || p > cur.colors.capacity) return;
    int colour = cur.colors.colorIndex[static_cast<std::size_t>(p - 1)];
    paletteSetColorButton(w, colour, 1);
    char title[80];
    std::snprintf(title, sizeof title, "Selecting contour color %ld for Contour plot.", p);
    paletteSelectColor(colour, title, color_selected_cb, p);
}

void palette_changed_cb(int *indices, int count) {
    // Only colours shown on existing buttons need repainting, so this leaves early when the window
    // was not built or nothing changed.
    if (!attr_built(win) || !indices || count <= 0) return;
    attr_line_color_changed(wd.lc, cur.lcOff, cur.lc, indices, count);
    for (int i = 0; i < count; ++i) {
        for (std::size_t p = 0; p < wd.buttons.size(); ++p)
            if (static_cast<int>(p) < cur.colors.capacity && cur.colors.colorIndex[p] == indices[i])
                paletteSetColorButton(wd.buttons[p], indices[i], 0);
    }
}

void select_cb(Widget, XtPointer client, XtPointer) {
    // Menu items count from 1 and selectby from 0. The colour list is left at its old length here,
    // which is why rebuild_rows copes with rows beyond its end.
    cur.selectby = static_cast<int>(reinterpret_cast<long>(client)) - 1;
    show_value();
    limit_sensitivity();
    rebuild_rows();
    apply_mask(16);
}

void value_activate_cb(Widget, XtPointer, XtPointer) {
    read_value();
    int mask = cur.selectby == 0 ? 32 : cur.selectby == 1 ? 64 : 128;
    if (attr_auto_update()) {
        // Clearing the flag makes isoApplyMask read the widgets again, which resizes cur's colour
        // list. Bit 4096 then gives the plots' lists the same length; without the reread it would
        // pass on the old one.
        win.parsed = 0;
        isoApplyMask(mask + 4096);
    } else {
        paletteGrowColorList(&cur.colors, iso_level_count(cur));
        rebuild_rows();
    }
}

void min_activate_cb(Widget, XtPointer, XtPointer) {
    read_limit(cur.min, wd.min);
    apply_mask(256);
}
void max_activate_cb(Widget, XtPointer, XtPointer) {
    read_limit(cur.max, wd.max);
    apply_mask(256);
}
void limits_cb(Widget, XtPointer, XtPointer call) {
    cur.limits = attr_toggle_set(call);
    limit_sensitivity();
    apply_mask(256);
}
void legend_cb(Widget, XtPointer, XtPointer call) {
    cur.legend = attr_toggle_set(call);
    apply_mask(512);
}
void line_style_cb(Widget, XtPointer client, XtPointer) {
    cur.ls = static_cast<int>(reinterpret_cast<long>(client)) - 1;
    apply_mask(4);
}
void line_width_cb(Widget, XtPointer client, XtPointer) {
    // Unlike the style, the width is used as it comes: a client value of 2 gives ls 1 but lt 2.
    cur.lt = static_cast<int>(reinterpret_cast<long>(client));
    apply_mask(8);
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    attr_stack(s, attr_line_menus(inner, "iso", "pulldownMenu1", "pulldownMenu2", line_style_cb, line_width_cb));
    attr_stack(s, attr_label(inner, "isoCLabel", "Color", 350));
    Widget frame = attr_row(inner, "isoColorFrame", -1, true);
    Widget form = attr_row(frame, "isoColorForm", 350, true);
    Widget lc = attr_row(form, "isoLCForm", 350);
    wd.lc = attr_line_color(lc, "iso", "isoSolidColorRadioButton", -1, color_mode_cb, color_button_cb);
    attr_label(lc, "isoMultipleLable", "(table)", 13);
    XtManageChild(lc);
    Widget ilc = attr_row(form, "isoILCForm", 350, true);
    attr_label(ilc, "isoContourColorLabel", "Contour colors", 345);
    // Created empty: the level rows are put in by rebuild_rows, because their number depends on
    // cur.
    wd.scrolled = XtVaCreateManagedWidget("isoILCScrolledWindow", xmScrolledWindowWidgetClass, ilc, XmNscrollingPolicy,
                                          XmAUTOMATIC, XmNwidth, 246, XmNheight, 119, nullptr);
    set_help(wd.scrolled, 345);
    XtManageChild(ilc);
    XtManageChild(form);
    attr_stack(s, frame);
    Widget select = attr_row(inner, "isoSelectByForm", 349);
    static const AttrItem items[3] = {{select_items[0], "N levels"}, {select_items[1], "Levels"},
                                      {select_items[2], "Percent"}};
    wd.select = attr_option_menu(select, "isoSelectOption", "Select by", "pulldownMenu3", items, 3, 349, select_cb);
    wd.value = attr_text(win, select, "isoValueText", 13, 79, 349, value_activate_cb, nullptr);
    attr_stack(s, select);
    Widget limits = attr_row(inner, "isoLimitsForm", -1);
    wd.limits = attr_toggle(limits, "isoLimitsToggle", "Limits", 346, limits_cb, nullptr);
    wd.min_label = attr_label(limits, "isoLimitsMinLabel", "Min", 348);
    wd.min = attr_text(win, limits, "isoLimitsMinText", 15, 79, 348, min_activate_cb, nullptr);
    wd.max_label = attr_label(limits, "isoLimitsMaxLabel", "Max", 347);
    wd.max = attr_text(win, limits, "isoLimitsMaxText", 15, 79, 347, max_activate_cb, nullptr);
    attr_stack(s, limits);
    wd.legend = attr_toggle(inner, "isoLegendToggle", "Legend", 5, legend_cb, nullptr);
    attr_stack(s, wd.legend);
    attr_stack(s, attr_control_area(win, inner));
    return inner;
}

// Copies the groups chosen by the mask, which arrives packed in a pointer, from cur into one
// plot's record. Bits 1 to 512 are plain fields, 1024 is the whole colour list, 2048 the colour
// picked last and 4096 a resize of the list.
void set_plot_attributes(void *value, void *record, int n) {
    if (n < 1) return;
    int mask = static_cast<int>(reinterpret_cast<long>(value));
    auto &r = *static_cast<IsoAttributes *>(record);
    // When n is above 1 all colour entries are marked enabled at the end, with two exceptions: a
    // switch to single colour mode, and a full colour copy, which has marked them itself.
    bool mark_all = n > 1;
    if (mask & 1) {
        r.lcOff = cur.lcOff;
        if (!cur.lcOff) mark_all = false;
    }
    if (mask & 2) r.lc = cur.lc;
    if (mask & 4) r.ls = cur.ls;
    if (mask & 8) r.lt = cur.lt;
    if (mask & 16) r.selectby = cur.selectby;
    if (mask & 32) r.nlevels = cur.nlevels;
    if (mask & 64) std::memcpy(r.levels, cur.levels, sizeof r.levels);
    if (mask & 128) std::memcpy(r.percent, cur.percent, sizeof r.percent);
    if (mask & 256) {
        r.limits = cur.limits;
        std::memcpy(r.min, cur.min, sizeof r.min);
        std::memcpy(r.max, cur.max, sizeof r.max);
    }
    if (mask & 512) r.legend = cur.legend;
    if (mask & 1024) {
        if (r.colors.capacity < cur.colors.count) paletteGrowColorList(&r.colors, cur.colors.count);
        r.colors.count = cur.colors.count;
        for (int i = 0; i < cur.colors.count; ++i) {
            r.colors.colorIndex[static_cast<std::size_t>(i)] = cur.colors.colorIndex[static_cast<std::size_t>(i)];
            r.colors.enabled[static_cast<std::size_t>(i)] = 1;
        }
        mark_all = false;
    }
    if (mask & 2048) {
        // The picked level may lie beyond this plot's colours. With 10 in use and level index 11
        // picked, the list is grown for 12 entries if its capacity is too small, and the count is
        // put back to 10 so the plot gains no levels.
        if (picked_level >= r.colors.count) {
            int count = r.colors.count;
            if (picked_level >= r.colors.capacity) paletteGrowColorList(&r.colors, picked_level + 1);
            r.colors.count = count;
        }
        r.colors.colorIndex[static_cast<std::size_t>(picked_level)] = static_cast<unsigned char>(picked_colour);
        r.colors.enabled[static_cast<std::size_t>(picked_level)] = 1;
    }
    if (mask & 4096) paletteGrowColorList(&r.colors, cur.colors.count);
    if (mark_all) palette_enable_entries(&r.colors, r.colors.count);
}

std::string limit_text(const char *field) {
    // Min and max go out as "off" or a number.
    return !std::strcmp(field, "off") || attr_is_number_text(field) ? std::string(field) : std::string("off");
}

}  // namespace

IsoAttributes &iso_current() { return cur; }
IsoAttributes &iso_default() { return def; }

void iso_reset_window() {
    attr_reset_state(win);
    forget();
    loaded = def = cur = IsoAttributes{};
    lists_ready = false;
    picked_level = picked_colour = 0;
}

// Splits at spaces only, and every word yields a number, so the size of the result is the number
// of words. A word that does not start with a number counts as 0: "1 2.5 x" gives 1, 2.5 and 0.
std::vector<float> isoParseNumbers(const char *text) {
    std::vector<float> numbers;
    if (!text) return numbers;
    const char *c = text;
    while (*c) {
        while (*c == ' ') ++c;
        if (!*c) break;
        const char *end = c;
        while (*end && *end != ' ') ++end;
        std::string word(c, end);
        numbers.push_back(static_cast<float>(std::strtod(word.c_str(), nullptr)));
        c = end;
    }
    return numbers;
}

// An empty levels or percent text gives 0, so callers must cope with no levels. Only the count
// mode is held to at least 1.
int iso_level_count(const IsoAttributes &r) {
    if (r.selectby == 1) return static_cast<int>(isoParseNumbers(r.levels).size());
    if (r.selectby == 2) return static_cast<int>(isoParseNumbers(r.percent).size());
    return clamp_levels(r.nlevels);
}

// The two records must be different, since the destination's texts are blanked before they are
// copied. The enabled flags are not copied; callers that depend on them set them afterwards.
void isoCopyRecord(const IsoAttributes *source, IsoAttributes *destination) {
    const IsoAttributes &s = *source;
    IsoAttributes &d = *destination;
    // The list is set aside because the assignment below replaces the whole record, and with it
    // would go the spare entries past the source's count.
    ColorList keep = std::move(d.colors);
    d = IsoAttributes{s.lcOff, s.lc, s.ls, s.lt, s.selectby, s.nlevels, {}, {}, s.limits, {}, {}, s.legend, {}};
    std::memcpy(d.levels, s.levels, sizeof d.levels);
    std::memcpy(d.percent, s.percent, sizeof d.percent);
    std::memcpy(d.min, s.min, sizeof d.min);
    std::memcpy(d.max, s.max, sizeof d.max);
    d.colors = std::move(keep);
    if (s.colors.count > d.colors.capacity) paletteGrowColorList(&d.colors, s.colors.capacity);
    for (int i = 0; i < s.colors.count; ++i)
        d.colors.colorIndex[static_cast<std::size_t>(i)] = s.colors.colorIndex[static_cast<std::size_t>(i)];
    d.colors.count = s.colors.count;
}

void isoReadConfig() {
    for (ConfigEntry *e = config_find_section("iso"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        // The shared line settings are tried first and the branch is empty because the call has
        // already stored the value. Keys that no branch knows end up in attr_read_common.
        if (attr_read_line_setting(k, v, {&loaded.lcOff, &loaded.lc, &loaded.ls, &loaded.lt, &loaded.legend})) {
        } else if (!std::strcmp(k, "limits")) {
            if (!std::strcmp(v, "on")) loaded.limits = 1;
            if (!std::strcmp(v, "off")) loaded.limits = 0;
        } else if (!std::strcmp(k, "levels") || !std::strcmp(k, "percent")) {
            if (attr_check_plain(k, v)) attr_copy_text(k[0] == 'l' ? loaded.levels : loaded.percent, 81, v);
        } else if (!std::strcmp(k, "max") || !std::strcmp(k, "min")) {
            char *field = k[1] == 'a' ? loaded.max : loaded.min;
            if (!std::strcmp(v, "off"))
                attr_copy_text(field, 21, "off");
            else
                std::snprintf(field, 21, "%.12g", std::strtod(v, nullptr));
        } else if (!std::strcmp(k, "nlevels")) {
            loaded.nlevels = clamp_levels(std::strtol(v, nullptr, 10));
        } else if (!std::strcmp(k, "selectby")) {
            for (int i = 0; i < 3; ++i)
                if (!std::strcmp(v, select_settings[i])) loaded.selectby = i;
        } else {
            attr_read_common(win, k, v);
        }
    }
}

// Saves def, not cur, so edits last beyond the session only after make_default. Each entry is
// given the previous one, which chains them in order.
void isoWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    ConfigEntry *c = config_new_entry("legend", def.legend ? "on" : "off", nullptr);
    c = config_new_entry("levels", def.levels, c);
    c = config_new_entry("limits", def.limits ? "on" : "off", c);
    c = attr_write_line_settings(c, {&def.lcOff, &def.lc, &def.ls, &def.lt, &def.legend});
    c = config_new_entry("max", def.max, c);
    c = config_new_entry("min", def.min, c);
    c = config_new_entry("nlevels", std::to_string(def.nlevels).c_str(), c);
    c = config_new_entry("percent", def.percent, c);
    c = config_new_entry("selectby", select_settings[std::clamp(def.selectby, 0, 2)], c);
    config_add_section("iso", attr_write_common(win, c, viewable));
}

void isoInit() {
    paletteAddChangedCallback(palette_changed_cb);
    isoReadConfig();
    // The config must be read before this point, and the flag cleared, so that init_lists copies
    // the new settings even if it ran earlier.
    lists_ready = false;
    init_lists();
    attr_init(win);
}

void isoShow() {
    init_lists();
    attr_show(win);
}

// Loads a plot's record, or the defaults when record is null, into the widgets. The colour list is
// resized afterwards because the copied count may differ from the number of levels.
void isoSetAttributes(void *record) {
    init_lists();
    read_widgets();
    isoCopyRecord(record ? static_cast<IsoAttributes *>(record) : &def, &cur);
    int levels = iso_level_count(cur);
    paletteGrowColorList(&cur.colors, levels);
    palette_enable_entries(&cur.colors, levels);
    update();
}

void isoApply() { isoApplyMask(2047); }

void isoApplyMask(int mask) {
    // Must come before the plots are updated: it can still change cur's texts and the length of
    // its colour list.
    read_widgets();
    attr_apply_plot_mask(PLOT_ISO, mask, set_plot_attributes, "There were no CONTOUR plots selected.");
}

// Sends the colour list first, then the command itself. A plot with lc 3, lt 1, selectby 2,
// percent "10 50" and no limits gets "lc=3", "lt=1", "pct={10 50}" and "min=off,max=off". A plot
// without a record of its own uses def.
void isoFormatCommand(int window, int *counter, PlotRecord *plot, int all) {
    std::string v = attr_plot_variable("a", window, counter, plot);
    IsoAttributes &r = plot->attributes ? *static_cast<IsoAttributes *>(plot->attributes) : def;
    attr_send_colors("iso", r.colors, all);
    std::string text = r.lcOff ? std::string("iso lc=off") : "iso lc=" + std::to_string(r.lc);
    text += std::string(",ls=") + attr_style_word(r.ls) + ",lt=" + std::to_string(r.lt);
    if (r.selectby == 1)
        text += std::string(",level={") + r.levels + "}";
    else if (r.selectby == 2)
        text += std::string(",pct={") + r.percent + "}";
    else
        text += ",nlevels=" + std::to_string(clamp_levels(r.nlevels));
    if (r.limits)
        text += ",min=" + limit_text(r.min) + ",max=" + limit_text(r.max);
    else
        text += ",min=off,max=off";
    text += std::string(",legend=") + (r.legend ? "on" : "off") + ",var=" + v;
    send_command(text.c_str());
}

void *isoNewAttributes() {
    init_lists();
    auto *r = new IsoAttributes;
    isoCopyRecord(&def, r);
    return r;
}

void *isoCopyAttributes(const void *record) {
    auto *r = new IsoAttributes;
    isoCopyRecord(static_cast<const IsoAttributes *>(record), r);
    return r;
}

// Records come from new in isoNewAttributes and isoCopyAttributes and hold a colour list, so they
// need delete with the right type rather than free.
void isoFreeAttributes(void *record) { delete static_cast<IsoAttributes *>(record); }
