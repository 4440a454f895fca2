// The surface plot window: whether the surface is drawn and how it is
// coloured (by its z value or in one palette colour), the wire frame and
// its colour, log or linear scaling, fixed data limits and the legend.
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/message_window.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/send_queue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Edits surface plot settings in cur, with def for the defaults and loaded for the configuration.
// Callbacks change cur and call auto_apply, which leads to surfApply; that reads the limit texts
// and copies the whole record to the selected plots. Colour choices come back later through
// color_selected_cb, which tells the surface from the wire by the value passed along. update
// writes cur to all widgets and greys those that do not apply. surfFormatCommand turns the record
// of a plot into command text.
int surf_made = 0;

namespace {

// The values are matched to members by position, so a change in the member order of SurfAttributes
// must be made here too.
const SurfAttributes compiled = {0, 1, 1, 0, "off", "off", 1, 0, 0, 1};
SurfAttributes loaded = compiled, def = compiled, cur = compiled;
// The colour button pressed last: 0 the surface colour, 1 the wire colour.
int color_target = 0;

struct Widgets {
    Widget wire_label, wire, zvalue, color, surface_label, surface_button;
    Widget legend, log, wireframe, surface, limits, min_label, min, max_label, max;
} wd;

// Compares field by field because the limits are text buffers: two equal strings may be followed
// by different leftover bytes, which a byte comparison would count as a change.
bool same(const SurfAttributes &a, const SurfAttributes &b) {
    return a.surfcol == b.surfcol && a.zvalue == b.zvalue && a.wirecol == b.wirecol && a.limits == b.limits &&
           !std::strcmp(a.min, b.min) && !std::strcmp(a.max, b.max) && a.surface == b.surface &&
           a.wireframe == b.wireframe && a.log == b.log && a.legend == b.legend;
}

// What each button shows: off, z-value (-2) or the colour.
int surface_shown() { return !cur.surface ? -1 : cur.zvalue ? -2 : cur.surfcol; }
// -1 means off, as in surface_shown.
int wire_shown() { return cur.wireframe ? cur.wirecol : -1; }

void paint_surface(int select) { paletteSetColorButton(wd.surface_button, surface_shown(), select); }
void paint_wire(int select) { paletteSetColorButton(wd.wire, wire_shown(), select); }
// Only the button pressed last is drawn as selected.
void paint_both() {
    paint_surface(color_target == 0);
    paint_wire(color_target == 1);
}

void forget() { wd = Widgets{}; }
void seed() { cur = def = loaded; }
void reset();
void make_default();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update();
// Draws both buttons unselected, so no mark from an earlier colour choice remains.
void after_show() {
    paint_surface(0);
    paint_wire(0);
}

AttrWindow win = {"surf", 26, "Surface plot attributes", "Surface plot attributes", "Surface", "surf", 391, 10,
                  nullptr, nullptr, "+16+96", posted_cb, unposted_cb, create_widgets, update, seed, after_show,
                  forget, surfApply, reset, make_default, &surf_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

// surfApply reads the limit texts itself, so a toggle callback also sends limits that were typed
// but not yet read.
void auto_apply() {
    if (attr_auto_update()) surfApply();
}

void show_mode() {
    attr_set_toggle(wd.zvalue, cur.zvalue);
    attr_set_toggle(wd.color, !cur.zvalue);
}

void limit_sensitivity() {
    for (Widget w : {wd.min_label, wd.min, wd.max_label, wd.max}) attr_sensitive(w, cur.limits);
}

// Does nothing until the widgets exist, with wd.legend as the sign. The colour button and mode
// toggles are active only while the surface is on, the wire colour only while the wire frame is
// on.
void update() {
    if (!wd.legend) return;
    attr_set_toggle(wd.legend, cur.legend);
    attr_set_toggle(wd.log, cur.log);
    attr_set_toggle(wd.surface, cur.surface);
    attr_set_toggle(wd.wireframe, cur.wireframe);
    attr_set_toggle(wd.limits, cur.limits);
    show_mode();
    attr_set_text(wd.min, cur.min);
    attr_set_text(wd.max, cur.max);
    limit_sensitivity();
    attr_sensitive(wd.wire_label, cur.wireframe);
    attr_sensitive(wd.wire, cur.wireframe);
    for (Widget w : {wd.zvalue, wd.color, wd.surface_label, wd.surface_button}) attr_sensitive(w, cur.surface);
    paint_both();
    // The texts have just been written from cur, so there is nothing left to read from them.
    win.parsed = 1;
}

// The buttons are repainted even when the texts have been read already; only the reading depends
// on the parsed flag.
void read_widgets() {
    if (attr_live(win)) paint_both();
    if (win.parsed || !wd.legend) {
        win.parsed = 1;
        return;
    }
    plot_read_limit(cur.min, sizeof cur.min, wd.min);
    plot_read_limit(cur.max, sizeof cur.max, wd.max);
    win.parsed = 1;
}

void reset() { attr_reset_record(cur, def, update, surfApply); }
void make_default() { attr_make_default(def, cur, read_widgets); }

// The surface takes a single colour: palette colour 2 when none was set.
void single_colour() {
    color_target = 0;
    // Colours 0 and 1 are the background and foreground, which color_selected_cb refuses for a
    // surface as well. A surfcol of 0 or 1 becomes 2, while 5 stays 5.
    if (cur.surfcol <= 1) cur.surfcol = 2;
    cur.zvalue = 0;
    paint_surface(1);
}

// The choice arrives after the button callback has returned, so the window may be closed or the
// part switched off by then; in both cases it is ignored. A refused surface colour leaves cur
// unchanged. The wire takes any colour, including 0 and 1.
void color_selected_cb(int colour, unsigned long, long which) {
    if (!attr_live(win)) return;
    if (which == 0 && cur.surface) {
        if (colour == 0) {
            show_message(2, "The background color cannot be used for the surface color.");
            return;
        }
        if (colour == 1) {
            show_message(2, "The foreground color cannot be used for the surface color.");
            return;
        }
        cur.zvalue = 0;
        cur.surfcol = colour;
        paint_surface(0);
        // The choice has turned z-value colouring off, so the mode toggles must be brought into
        // line.
        show_mode();
    } else if (which == 1 && cur.wireframe) {
        cur.wirecol = colour;
        paint_wire(0);
    } else {
        return;
    }
    auto_apply();
}

// Pressing the button already switches from z-value to a single colour and applies that, before
// any choice is made in the palette. A later choice then changes the colour through
// color_selected_cb.
void surface_color_cb(Widget, XtPointer, XtPointer) {
    single_colour();
    paletteSelectColor(cur.surfcol, "Selecting surface color for Surface plot.", color_selected_cb, 0);
    auto_apply();
    show_mode();
}

// Nothing is applied here, as cur does not change until a colour is chosen.
void wire_color_cb(Widget, XtPointer, XtPointer) {
    color_target = 1;
    paint_wire(1);
    paletteSelectColor(cur.wirecol, "Selecting wire color for Surface plot.", color_selected_cb, 1);
}

void color_mode_cb(Widget, XtPointer client, XtPointer call) {
    // The toggle being switched off also calls this. Skipping it gives one apply for each change
    // of mode.
    if (!attr_toggle_set(call)) return;
    if (reinterpret_cast<long>(client) == 0) {
        cur.zvalue = 1;
        paint_surface(0);
    } else {
        single_colour();
    }
    auto_apply();
}

void surface_cb(Widget, XtPointer, XtPointer call) {
    cur.surface = attr_toggle_set(call);
    // The apply must come before update: it reads limit texts that are still pending, whereas
    // update overwrites them with the values in cur.
    auto_apply();
    update();
}
void wireframe_cb(Widget, XtPointer, XtPointer call) {
    cur.wireframe = attr_toggle_set(call);
    auto_apply();
    update();
}
void log_cb(Widget, XtPointer, XtPointer call) {
    cur.log = attr_toggle_set(call);
    auto_apply();
}
void legend_cb(Widget, XtPointer, XtPointer call) {
    cur.legend = attr_toggle_set(call);
    auto_apply();
}
// Only the use of the limits is switched; the texts in min and max are kept and return when the
// toggle goes on again.
void limits_cb(Widget, XtPointer, XtPointer call) {
    cur.limits = attr_toggle_set(call);
    limit_sensitivity();
    auto_apply();
}
void min_text_cb(Widget, XtPointer, XtPointer) {
    plot_read_limit(cur.min, sizeof cur.min, wd.min);
    auto_apply();
}
void max_text_cb(Widget, XtPointer, XtPointer) {
    plot_read_limit(cur.max, sizeof cur.max, wd.max);
    auto_apply();
}

// Buttons that show off (-1) or z-value (-2) match no palette index and are left alone.
void palette_changed_cb(int *indices, int count) {
    if (!attr_built(win) || !indices) return;
    for (int i = 0; i < count; ++i) {
        if (indices[i] == surface_shown()) paint_surface(0);
        if (indices[i] == wire_shown()) paint_wire(0);
    }
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    Widget wire = attr_row(inner, "surfWireColorForm", 393);
    wd.wire_label = attr_label(wire, "surfWireColorLabel", "Wire color", 393);
    wd.wire = attr_button(wire, "surfWireColorButton", "", 393, wire_color_cb, nullptr);
    attr_stack(s, wire);
    Widget surface = attr_row(inner, "surfSurfColorForm", 390);
    Widget box = attr_radio_box(surface, "surfSCRadioBox", 390);
    // The null client pointer reads as 0 in color_mode_cb and selects z-value; the 1 on the other
    // toggle selects the single colour.
    wd.zvalue = attr_toggle(box, "surfSCZvalueButton", "z-value", 390, color_mode_cb, nullptr, true);
    wd.color = attr_toggle(box, "surfSCColorButton", "color", 390, color_mode_cb, reinterpret_cast<XtPointer>(1L),
                           true);
    wd.surface_label = attr_label(surface, "surfSurfaceColorLabel", "Surface color", 390);
    wd.surface_button = attr_button(surface, "surfSurfaceColorButton", "", 390, surface_color_cb, nullptr);
    attr_stack(s, surface);
    Widget info = attr_row(inner, "surfInfoForm", -1);
    wd.legend = attr_toggle(info, "surfLegendToggle", "Legend", 5, legend_cb, nullptr);
    wd.log = attr_toggle(info, "surfLogToggle", "Log scale", 9, log_cb, nullptr);
    wd.wireframe = attr_toggle(info, "surfWireFrameToggle", "Wire frame", 392, wireframe_cb, nullptr);
    wd.surface = attr_toggle(info, "surfSurfaceToggle", "Surface", 389, surface_cb, nullptr);
    attr_stack(s, info);
    Widget limits = attr_row(inner, "surfLimitsForm", -1);
    wd.limits = attr_toggle(limits, "surfLimitsToggle", "Limits", 386, limits_cb, nullptr);
    wd.min_label = attr_label(limits, "surfLimitsMinLabel", "Min:", 387);
    wd.min = attr_text(win, limits, "surfLimitsMinText", 12, 20, 387, min_text_cb, nullptr);
    wd.max_label = attr_label(limits, "surfLimitsMaxLabel", "Max:", 388);
    wd.max = attr_text(win, limits, "surfLimitsMaxText", 12, 20, 388, max_text_cb, nullptr);
    attr_stack(s, limits);
    attr_stack(s, attr_control_area(win, inner));
    return inner;
}

}  // namespace

SurfAttributes &surf_current() { return cur; }
SurfAttributes &surf_default() { return def; }

// color_target is reset with the records, so the surface button counts as the last pressed again.
void surf_reset_window() {
    attr_reset_state(win);
    forget();
    loaded = def = cur = compiled;
    color_target = 0;
}

// Fills loaded only. Keys missing from the section keep the built-in values, and unknown keys go
// to the shared reader.
void surfReadConfig() {
    for (ConfigEntry *e = config_find_section("surf"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        if (!std::strcmp(k, "limits")) {
            plot_read_switch(v, &loaded.limits);
        } else if (!std::strcmp(k, "max")) {
            plot_read_limit_setting(v, loaded.max, sizeof loaded.max);
        } else if (!std::strcmp(k, "min")) {
            plot_read_limit_setting(v, loaded.min, sizeof loaded.min);
        } else if (!std::strcmp(k, "legend")) {
            plot_read_switch(v, &loaded.legend);
        } else if (!std::strcmp(k, "log")) {
            plot_read_switch(v, &loaded.log);
        } else if (!std::strcmp(k, "surface")) {
            plot_read_switch(v, &loaded.surface);
        } else if (!std::strcmp(k, "wireframe")) {
            plot_read_switch(v, &loaded.wireframe);
        } else if (!std::strcmp(k, "surfacecolor")) {
            // The background and the foreground never colour the surface.
            int i = paletteColorIndex(v);
            // Index 5 gives surfcol 5 with z-value off. An index of 1 or less, as for a name the
            // palette does not know, gives surfcol 0 with z-value on.
            loaded.surfcol = i > 1 ? i : 0;
            loaded.zvalue = i > 1 ? 0 : 1;
        } else if (!std::strcmp(k, "wirecolor")) {
            int i = paletteColorIndex(v);
            // An unknown wire colour name falls back to colour 1, the foreground. Colour 0 is
            // accepted here, unlike for the surface.
            loaded.wirecol = i == -1 ? 1 : i;
        } else {
            attr_read_common(win, k, v);
        }
    }
}

void surfLoadConfig() {
    surfReadConfig();
    cur = def = loaded;
}

// Saves the defaults, so edits in cur are kept only once they have been made the default.
void surfWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    char name[16];
    ConfigEntry *c = config_new_entry("limits", def.limits ? "on" : "off", nullptr);
    c = config_new_entry("max", def.max, c);
    c = config_new_entry("min", def.min, c);
    c = config_new_entry("legend", def.legend ? "on" : "off", c);
    c = config_new_entry("log", def.log ? "on" : "off", c);
    c = config_new_entry("surface", def.surface ? "on" : "off", c);
    // In z-value mode surfcol may hold no usable colour, so a fixed text is written in place of a
    // colour name.
    if (def.zvalue)
        std::strcpy(name, "Z value");
    else
        paletteColorName(def.surfcol, name);
    c = config_new_entry("surfacecolor", name, c);
    paletteColorName(def.wirecol, name);
    c = config_new_entry("wirecolor", name, c);
    c = config_new_entry("wireframe", def.wireframe ? "on" : "off", c);
    config_add_section("surf", attr_write_common(win, c, viewable));
}

// The palette callback may be registered before the window exists, because palette_changed_cb
// returns until the window is built.
void surfInit() {
    paletteAddChangedCallback(palette_changed_cb);
    surfLoadConfig();
    attr_init(win);
}

void surfShow() { attr_show(win); }

// Passes same as the comparison, so leftover bytes behind the limit texts do not count as a
// difference.
void surfSetAttributes(void *record) { attr_set_record(cur, def, record, read_widgets, update, same); }

void surfApply() {
    // Must come first, or limits typed without pressing return would be missing from the record
    // that is applied.
    read_widgets();
    attr_apply_plot(PLOT_SURF, &cur, sizeof cur, "There were no SURFACE plots selected.");
}

// Builds one command from the plot's own record, or from the defaults when it has none. Surface on
// in colour 5, linear scale, no limits, legend on and no wire frame gives "surf
// surfcol=5,scale=linear,min=off,max=off,legend=on,wirecol=off,var=" and the variable.
void surfFormatCommand(int window, int *counter, PlotRecord *plot, int) {
    std::string v = attr_plot_variable("a", window, counter, plot);
    const SurfAttributes &r = plot->attributes ? *static_cast<SurfAttributes *>(plot->attributes) : def;
    std::string text = "surf surfcol=";
    // A hidden surface is sent as "off" whatever its colouring; z-value takes precedence over a
    // stored surfcol.
    text += !r.surface ? "off," : r.zvalue ? "z," : std::to_string(r.surfcol) + ",";
    text += r.log ? "scale=log," : "scale=linear,";
    // With the limits switched off, "off" is sent for both even if min and max still hold numbers.
    if (r.limits)
        text += std::string("min=") + r.min + ",max=" + r.max + ",";
    else
        text += "min=off,max=off,";
    text += r.legend ? "legend=on," : "legend=off,";
    text += r.wireframe ? "wirecol=" + std::to_string(r.wirecol) + "," : std::string("wirecol=off,");
    text += "var=" + v;
    send_command(text.c_str());
}

void *surfNewAttributes() { return surfCopyAttributes(&def); }
// A byte copy is enough because the limit texts are arrays inside the record; a member that owned
// memory would need a real copy.
void *surfCopyAttributes(const void *record) { return attr_copy_plain(record, sizeof(SurfAttributes)); }
