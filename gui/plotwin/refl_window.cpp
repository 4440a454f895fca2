// The reference line window: the end points of a line through a 2-D plot
// (absolute coordinates or logical index pairs), its line colour, style,
// width and legend.  Lines are usually made in the engine by a drag in a
// viewer window; the engine's "addplot refl" report adds or updates the
// front end's plots of that name.
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/message_window.h"
#include "gui/shell/number_text.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/reader.h"
#include "gui/shell/registry.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Keeps a reference line's settings in three records: loaded holds what was read from the
// settings, def the default, and cur what the window shows and edits. Widget callbacks change cur
// and, with auto update on, run reflApply, which first reads the typed end points and then copies
// cur into the selected line plots. Engine reports travel the other way, from reflAddplotMessage
// into cur or into plots that already carry the reported name. reflFormatCommand turns a plot's
// record into engine text. reflSendVariable stays silent until reflInit has run. Line colour is
// held as one less than the palette index.
int refl_made = 0;

namespace {

// The record starts as zeros with an empty name, so just the non-zero values are set: an absolute
// line from 0,0 to 1,1, one wide, in palette colour 2 (lc 1 plus one).
ReflAttributes make_compiled() {
    ReflAttributes r{};
    r.lc = 1;
    r.lt = 1;
    r.x2 = r.y2 = 1;
    r.ix2 = r.iy2 = 1;
    r.mode = 1;
    return r;
}
const ReflAttributes compiled = make_compiled();
// Must stay below compiled, because definitions in one source file are initialised in the order
// they are written.
ReflAttributes loaded = compiled, def = compiled, cur = compiled;
// Set once the settings are read (at the engine's first prompt); the
// reference plots' variable is not sent before.
bool initialised = false;

// The handles are null until create_widgets fills them and again after forget. The legend handle
// doubles as the test for a built window in update and read_widgets.
struct Widgets {
    Widget color, legend, logical, absolute;
    Widget logical_from, logical_to, absolute_from, absolute_to;
    Widget logical_labels[2], absolute_labels[2];
} wd;

void forget() { wd = Widgets{}; }
// Built: the defaults from the settings; the current record may already
// hold what the engine reported.
void seed() { def = loaded; }
void reset();
void make_default();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update();
void paint(int select) {
    if (wd.color) paletteSetColorButton(wd.color, cur.lc + 1, select);
}
void after_show() { paint(0); }

// The callbacks need win and win needs the callbacks, hence the declarations above and the
// definitions below. The values are matched by position, so their order must follow AttrWindow.
AttrWindow win = {"refl", 21, "Reference line plot attributes", "Reference line plot attributes", "Reference line",
                  "refl", 385, 10, nullptr, nullptr, "+16+96", posted_cb, unposted_cb, create_widgets, update, seed,
                  after_show, forget, reflApply, reset, make_default, &refl_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

void auto_apply() {
    if (attr_auto_update()) reflApply();
}

// Mode 2 is logical and any other value counts as absolute. The fields of the mode not chosen are
// made insensitive but keep their text, and read_widgets still parses them, so both pairs of end
// points survive a change of mode.
void show_mode() {
    bool logical = cur.mode == 2;
    attr_set_toggle(wd.logical, logical);
    attr_set_toggle(wd.absolute, !logical);
    for (Widget w : {wd.logical_from, wd.logical_to, wd.logical_labels[0], wd.logical_labels[1]})
        attr_sensitive(w, logical);
    for (Widget w : {wd.absolute_from, wd.absolute_to, wd.absolute_labels[0], wd.absolute_labels[1]})
        attr_sensitive(w, !logical);
}

// The %g format gives six significant digits, so 1.2345678 shows as 1.23457 and text read back can
// differ from the float it came from.
std::string pair_text(float a, float b) { return number_text("%g", a) + " " + number_text("%g", b); }
std::string pair_text(int a, int b) { return std::to_string(a) + " " + std::to_string(b); }

void show_points() {
    attr_set_text(wd.absolute_from, pair_text(cur.x1, cur.y1).c_str());
    attr_set_text(wd.absolute_to, pair_text(cur.x2, cur.y2).c_str());
    attr_set_text(wd.logical_from, pair_text(cur.ix1, cur.iy1).c_str());
    attr_set_text(wd.logical_to, pair_text(cur.ix2, cur.iy2).c_str());
}

void update() {
    if (!wd.legend) return;
    show_points();
    attr_set_toggle(wd.legend, cur.legend);
    show_mode();
    paint(1);
    // The fields now match cur. Marking them parsed keeps read_widgets from reading the rounded
    // text back over the exact values.
    win.parsed = 1;
}

// Two numbers separated by a comma, else by blanks; a field that gives
// fewer keeps its numbers.
template <class T>
void read_pair(Widget field, const char *comma, const char *blank, T *a, T *b) {
    std::string t = attr_get_text(field);
    T x, y;
    // x and y are separate from the targets, so a partial match changes nothing. For "3 4" the
    // comma form stops after one number and the blank form then reads both; for "2.5 3" in an
    // index field both forms stop at the point and the old pair stays.
    if (std::sscanf(t.c_str(), comma, &x, &y) == 2 || std::sscanf(t.c_str(), blank, &x, &y) == 2) {
        *a = x;
        *b = y;
    }
}

void read_widgets() {
    if (attr_live(win)) paint(1);
    // With the text already parsed, or no fields built, cur stands as it is.
    if (win.parsed || !wd.legend) {
        win.parsed = 1;
        return;
    }
    read_pair(wd.absolute_from, "%f , %f", "%f %f", &cur.x1, &cur.y1);
    read_pair(wd.absolute_to, "%f , %f", "%f %f", &cur.x2, &cur.y2);
    read_pair(wd.logical_from, "%d , %d", "%d %d", &cur.ix1, &cur.iy1);
    read_pair(wd.logical_to, "%d , %d", "%d %d", &cur.ix2, &cur.iy2);
    // Shows what was understood: accepted numbers in the common form, and the old pair in place of
    // text that could not be read.
    show_points();
    win.parsed = 1;
}

// Apply gives the selected lines the window's settings but never its
// name: each plot stays the line the engine knows.
void set_fields(void *value, void *record, int) {
    auto &r = *static_cast<ReflAttributes *>(record);
    // The whole record is copied and the plot's own name put back, so a field added to
    // ReflAttributes is applied without a change here. same_but_name lists its fields one by one
    // and would need the new one added.
    char name[sizeof r.name];
    std::memcpy(name, r.name, sizeof name);
    r = *static_cast<const ReflAttributes *>(value);
    std::memcpy(r.name, name, sizeof name);
}

// Passed to attr_set_record as its comparison. Floats are compared exactly, and two lines with the
// same settings under different names count as equal.
bool same_but_name(const ReflAttributes &a, const ReflAttributes &b) {
    return a.lc == b.lc && a.ls == b.ls && a.lt == b.lt && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 &&
           a.y2 == b.y2 && a.ix1 == b.ix1 && a.iy1 == b.iy1 && a.ix2 == b.ix2 && a.iy2 == b.iy2 &&
           a.legend == b.legend && a.mode == b.mode;
}

void reset() { attr_reset_record(cur, def, update, reflApply); }

void make_default() {
    attr_make_default(def, cur, read_widgets);
    // Lineouts share the default colour, style, width and legend, so these are copied to the
    // lineout window's record before its command is sent. The end points and the mode stay with
    // the reference line.
    LineoutAttributes &l = lineout_current();
    l.lc = cur.lc;
    l.ls = cur.ls;
    l.lt = cur.lt;
    l.legend = cur.legend;
    lineoutSendCommand();
}

void color_selected(int index, unsigned long, long) {
    // The choice arrives through a callback, and the window may be gone by then.
    if (!attr_live(win)) return;
    if (index == 0) {
        show_message(1, "Cannot use the background color for a reference line.");
        return;
    }
    if (index == 1) {
        show_message(1, "Cannot use the foreground color for a reference line.");
        return;
    }
    // With 0 and 1 refused above, the lowest palette index accepted is 2. It is stored as lc 1,
    // which reflFormatCommand sends as a colour and not as "off".
    cur.lc = index - 1;
    paint(0);
    auto_apply();
}

void line_color_cb(Widget, XtPointer, XtPointer) {
    paint(1);
    auto_apply();
    paletteSelectColor(cur.lc + 1, "Selecting line color for Refline.", color_selected, 0);
}

void palette_changed_cb(int *indices, int count) { attr_color_changed(wd.color, cur.lc + 1, indices, count); }

void line_style_cb(Widget, XtPointer client, XtPointer) {
    // The menu numbers the styles from 1, while ls counts from 0 as an index into
    // attr_style_words. Widths need no such shift.
    cur.ls = static_cast<int>(reinterpret_cast<long>(client)) - 1;
    auto_apply();
}
void line_width_cb(Widget, XtPointer client, XtPointer) {
    cur.lt = static_cast<int>(reinterpret_cast<long>(client));
    auto_apply();
}
void legend_cb(Widget, XtPointer, XtPointer call) {
    cur.legend = attr_toggle_set(call);
    auto_apply();
}
// Each mode toggle stands alone: pressing it chooses its mode whatever
// its new state.
void mode_cb(Widget, XtPointer client, XtPointer) {
    cur.mode = static_cast<int>(reinterpret_cast<long>(client));
    // Sets both toggles from cur.mode, so pressing the one already chosen cannot leave it off.
    show_mode();
    auto_apply();
}

// One mode's toggle and its From/To fields.
void mode_rows(Widget parent, const char *mode, const char *label, int help, long value, Widget *toggle,
               Widget *from, Widget *to, Widget labels[2]) {
    // The mode word becomes part of the widget names: "Logical" gives reflLogicalForm and
    // reflLogicalFromText.
    std::string m = mode;
    Widget form = attr_row(parent, ("refl" + m + "Form").c_str(), -1, true);
    Widget radio = attr_radio_box(form, ("refl" + m + "RadioBox").c_str(), -1);
    *toggle = attr_toggle(radio, ("refl" + m + "ToggleButton").c_str(), label, help, mode_cb,
                          reinterpret_cast<XtPointer>(value), true);
    Widget row = attr_row(form, ("refl" + m + "ToFromForm").c_str(), -1);
    labels[0] = attr_label(row, ("refl" + m + "FromLabel").c_str(), "From", help);
    *from = attr_text(win, row, ("refl" + m + "FromText").c_str(), 9, 19, help, nullptr, nullptr);
    labels[1] = attr_label(row, ("refl" + m + "ToLabel").c_str(), "To", help);
    *to = attr_text(win, row, ("refl" + m + "ToText").c_str(), 9, 19, help, nullptr, nullptr);
    // Containers are managed after their children, so the layout is worked out with the contents
    // in place.
    XtManageChild(row);
    XtManageChild(form);
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    attr_stack(s, attr_line_menus(inner, "refl", "pulldownMenu1", "pulldownMenu2", line_style_cb, line_width_cb));
    Widget color = attr_row(inner, "reflLCForm", 385);
    wd.color = attr_button(color, "reflLCButton", "", 6, line_color_cb, nullptr);
    attr_label(color, "reflLCLabel", "Line color", 6);
    attr_stack(s, color);
    attr_stack(s, attr_label(inner, "reflEndpointLabel", "Endpoints", -1));
    Widget frame = attr_row(inner, "reflEndpointFrame", -1, true);
    Widget points = attr_row(frame, "reflEndpointForm", 383, true);
    // The values 2 and 1 are what mode_cb stores in cur.mode; they must agree with show_mode,
    // take_report and reflFormatCommand.
    mode_rows(points, "Logical", "Logical (node/zone i,j pairs)", 384, 2, &wd.logical, &wd.logical_from,
              &wd.logical_to, wd.logical_labels);
    mode_rows(points, "Absolute", "Absolute (x,y coordinates)", 382, 1, &wd.absolute, &wd.absolute_from,
              &wd.absolute_to, wd.absolute_labels);
    XtManageChild(points);
    attr_stack(s, frame);
    Widget toggles = attr_row(inner, "reflToggleForm", -1);
    // Created after the end point fields, because a non-null legend handle tells update and
    // read_widgets that those fields exist.
    wd.legend = attr_toggle(toggles, "reflLegendToggleButton", "Legend", 5, legend_cb, nullptr);
    attr_stack(s, toggles);
    attr_stack(s, attr_control_area(win, inner));
    return inner;
}

// A report's fields, as read.
struct Report {
    int window = 0;
    // The text arrays hold 255 characters and a terminating null, matching the %255s in
    // reflAddplotMessage; change both together.
    char name[256] = "";
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int ix1 = 0, iy1 = 0, ix2 = 0, iy2 = 0;
    char colour[256] = "";
    char style[256] = "";
    int width = 0, outwin = 0, logical = 0, legend = 0, action = 0;
};

// Leaves the name to the caller. An unknown style becomes 0, the first style, and the width is
// held to 1 through 4, so a reported 9 is stored as 4.
void take_report(ReflAttributes &r, const Report &m) {
    r.x1 = m.x1;
    r.y1 = m.y1;
    r.x2 = m.x2;
    r.y2 = m.y2;
    r.ix1 = m.ix1;
    r.iy1 = m.iy1;
    r.ix2 = m.ix2;
    r.iy2 = m.iy2;
    r.lc = paletteColorIndex(m.colour) - 1;
    int style = reflLineStyleIndex(m.style);
    r.ls = style < 0 ? 0 : style;
    r.lt = attr_clamp(m.width, 1, 4);
    r.mode = m.logical ? 2 : 1;
    r.legend = m.legend;
}

void set_current_from_report(const Report &m) {
    take_report(cur, m);
    attr_copy_text(cur.name, sizeof cur.name, m.name);
}

// If several plots in the window carry the name, each of them is updated. The changed record also
// goes to reflSetAttributes, so the window can follow it.
void update_named_lines(const Report &m) {
    for (PlotRecord *p = window_table[m.window].plots; p; p = p->next) {
        if (p->type != PLOT_REFL || !p->attributes) continue;
        auto &r = *static_cast<ReflAttributes *>(p->attributes);
        if (std::strcmp(r.name, m.name) != 0) continue;
        take_report(r, m);
        reflSetAttributes(&r);
    }
}

void ignore_report(const char *text) {
    // Works on a copy, so cutting at the first newline leaves the caller's text whole.
    std::string line = text;
    std::size_t nl = line.find('\n');
    if (nl != std::string::npos) line.resize(nl);
    gui_trace("reflAddplotMessage", line);
    log_engine_line(&line[0]);
}

}  // namespace

ReflAttributes &refl_current() { return cur; }
ReflAttributes &refl_default() { return def; }

// Returns to the state before reflInit: records as compiled, no widget handles, and no variable
// sent until reflInit runs again.
void refl_reset_window() {
    attr_reset_state(win);
    forget();
    loaded = def = cur = compiled;
    initialised = false;
}

// Gives 0 to 3 for a known word and -1 for an unknown or null one, leaving the fallback to the
// caller; take_report uses 0.
int reflLineStyleIndex(const char *word) {
    for (int i = 0; i < 4; ++i)
        if (word && !std::strcmp(word, attr_style_words[i])) return i;
    return -1;
}

const char *reflCurrentName() { return cur.name; }

// The result points into the plot's own record and lasts no longer than that record.
const char *refl_line_name(const PlotRecord *plot) {
    if (!plot || plot->type != PLOT_REFL || !plot->attributes) return "";
    return static_cast<const ReflAttributes *>(plot->attributes)->name;
}

void reflReadConfig() {
    // Fills the colour slot of the shared reader's list, because linecolor is handled here with
    // its own lower limit.
    int unused = 0;
    for (ConfigEntry *e = config_find_section("refl"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        if (!std::strcmp(k, "linecolor")) {
            int index = paletteColorIndex(v);
            // Background and foreground are no line colours here either: an index below 2 is
            // raised to 2, so foreground, index 1, ends up as lc 1.
            loaded.lc = (index < 2 ? 2 : index) - 1;
        } else if (!attr_read_line_setting(k, v, {nullptr, &unused, &loaded.ls, &loaded.lt, &loaded.legend})) {
            attr_read_common(win, k, v);
        }
    }
}

void reflLoadConfig() {
    reflReadConfig();
    cur = def = loaded;
}

// Saves def and not cur, so choices that were not made the default are left out.
void reflWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    int index = def.lc > 0 ? def.lc + 1 : -1;  // colour numbers count from the first colour
    ConfigEntry *c = attr_write_line_settings(nullptr, {nullptr, &index, &def.ls, &def.lt, &def.legend});
    c = config_new_entry("legend", def.legend ? "on" : "off", c);
    config_add_section("refl", attr_write_common(win, c, viewable));
}

void reflInit() {
    paletteAddChangedCallback(palette_changed_cb);
    reflLoadConfig();
    initialised = true;
    // Posted from the settings the notepad names it shorter.
    win.notepad_title = "Reference line attributes";
    attr_init(win);
    win.notepad_title = "Reference line plot attributes";
}

void reflShow() { attr_show(win); }

void reflSetAttributes(void *record) {
    attr_set_record(cur, def, record, read_widgets, update, same_but_name);
}

void reflApply() {
    read_widgets();
    // A logical line must run along one index. From 1,1 to 5,1 passes because the second index
    // stays the same; from 1,1 to 5,3 both change, so nothing is applied, though cur keeps the
    // numbers.
    if (cur.mode == 2 && cur.ix2 != cur.ix1 && cur.iy2 != cur.iy1) {
        show_message(0, "Not a logically connected line.");
        return;
    }
    attr_apply_plot_mask(PLOT_REFL, 0, [](void *, void *record, int) { set_fields(&cur, record, 0); },
                         "There were no REFLINE plots selected.");
}

void reflFormatCommand(int, int *, PlotRecord *plot, int) {
    const ReflAttributes &r = plot->attributes ? *static_cast<ReflAttributes *>(plot->attributes) : cur;
    // The plot owns defvar, so the old text is freed and replaced by a strdup copy. This happens
    // even when the name is empty and no command follows.
    std::free(plot->defvar);
    plot->defvar = strdup(r.name);
    std::string name = quoted_name(r.name);
    if (name.empty()) return;
    std::string colour = r.lc > 0 ? std::to_string(r.lc + 1) : "off";
    std::string tail = " lc=" + colour + " ls=" + attr_style_word(r.ls) + " lt=" + std::to_string(r.lt);
    std::string text = "refl name=" + name;
    // A logical line sends its indexes alone. An absolute line sends its coordinates with -1 for
    // the four indexes, the same mark that reflAddplotMessage recognises in a report.
    if (r.mode == 2) {
        text += " ix1=" + std::to_string(r.ix1) + " iy1=" + std::to_string(r.iy1) + " ix2=" + std::to_string(r.ix2) +
                " iy2=" + std::to_string(r.iy2) + tail + " logical=on";
    } else {
        text += " x1=" + number_text("%g", r.x1) + " y1=" + number_text("%g", r.y1) + " x2=" +
                number_text("%g", r.x2) + " y2=" + number_text("%g", r.y2) + " ix1=-1 iy1=-1 ix2=-1 iy2=-1" + tail +
                " logical=off";
    }
    text += std::string(" legend=") + (r.legend ? "on" : "off");
    send_command(text.c_str());
}

// A new record starts as a copy of cur, which is why a report is put into cur before add_plot is
// called.
void *reflNewAttributes() { return reflCopyAttributes(&cur); }
void *reflCopyAttributes(const void *record) { return attr_copy_plain(record, sizeof(ReflAttributes)); }

void reflAddplotMessage(char *text) {
    Report m;
    int n = std::sscanf(text, "addplot refl %d %255s %f %f %f %f %d %d %d %d %255s %255s %d %d %d %d %d", &m.window,
                        m.name, &m.x1, &m.y1, &m.x2, &m.y2, &m.ix1, &m.iy1, &m.ix2, &m.iy2, m.colour, m.style,
                        &m.width, &m.outwin, &m.logical, &m.legend, &m.action);
    // The window number is used as an index into window_table below, so it is checked along with
    // the count of 17 fields. A report that fails either test is logged and changes nothing.
    if (n != 17 || m.window < 1 || m.window > ENGINE_WINDOWS) {
        ignore_report(text);
        return;
    }
    // Four -1 values together mean that no indexes were given, and they become 0. If just some are
    // -1, they are kept.
    if (m.ix1 == -1 && m.iy1 == -1 && m.ix2 == -1 && m.iy2 == -1) m.ix1 = m.iy1 = m.ix2 = m.iy2 = 0;
    if (m.action == 1) {
        update_named_lines(m);
        return;
    }
    set_current_from_report(m);
    if (m.action == 0) {
        // The plot is added with the reported window active, and the window that was active before
        // is restored afterwards.
        int previous = active_window;
        bool switched = m.window != previous;
        if (switched) set_active_window(m.window, 1);
        // The switch showed the window's selection: the report again.
        set_current_from_report(m);
        add_plot(window_table[m.window].current_file, PLOT_REFL, m.name);
        if (switched) set_active_window(previous, 1);
    }
    // Reached for actions other than 1. The last reference line in list order is marked as drawn;
    // a window without one is left alone.
    PlotRecord *last = nullptr;
    for (PlotRecord *p = window_table[m.window].plots; p; p = p->next)
        if (p->type == PLOT_REFL) last = p;
    if (last) last->flags |= PLOT_DRAWN;
}

void reflSendVariable() {
    gui_trace("reflSendVariable", "");
    if (!initialised) return;
    for (PlotRecord *p = window_table[active_window].plots; p; p = p->next) {
        // The first selected plot that is neither a curve nor a reference line supplies the
        // variable. The search ends there even if that variable comes out empty.
        if (!p->selected || p->type == PLOT_CURVE || p->type == PLOT_REFL) continue;
        int counter = active_window - 1;
        std::string variable = send_plot_defvar("d", active_window, &counter, p->operators);
        if (!variable.empty()) send_command(("rect var=" + variable + "\n").c_str());
        return;
    }
}
