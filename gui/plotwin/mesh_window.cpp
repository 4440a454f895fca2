// The mesh plot window: line colour, style and width of the mesh lines,
// opaque drawing, outline-only drawing with its error tolerance, the
// legend and the point size of point meshes.
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/number_text.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/send_queue.h"

#include <cstdio>
#include <cstring>
#include <string>

// Keeps mesh plot settings in three records and moves them between config entries, widgets and
// command text. Config reading fills loaded, which seed and meshLoadConfig copy to def and cur.
// Widget callbacks edit cur, while def is what gets saved, copied for new records and used for a
// plot that has no record. Toggles and menus write cur at once; the two text fields wait for
// read_widgets, so meshApply calls that first. win.parsed tells read_widgets whether the texts
// still need reading.
int mesh_made = 0;

namespace {

const MeshAttributes compiled = {1, 0, 1, 1, 0, 1, 0.01f, 0.05f};
// All three start from compiled, so a setting missing from the config keeps its built-in value.
MeshAttributes loaded = compiled, def = compiled, cur = compiled;

struct Widgets {
    Widget color, opaque, ptsize, error_label, error, outline, legend;
} wd;

// Clears the handles only and destroys no widget. With wd.legend null, update returns at once and
// read_widgets reads no text.
void forget() { wd = Widgets{}; }
void seed() { cur = def = loaded; }
void reset();
void make_default();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update();
void paint(int select);
void after_show() { paint(0); }

// Entries are matched by position, so a function must stay in its slot. The declarations above let
// the table name functions defined further down.
AttrWindow win = {"mesh", 16, "Mesh plot attributes", "Mesh plot attributes", "Mesh", "mesh", 371, 10, nullptr,
                  nullptr, "+16+96", posted_cb, unposted_cb, create_widgets, update, seed, after_show, forget,
                  meshApply, reset, make_default, &mesh_made};

// Holds addresses, not values. It stays valid because cur and wd are always assigned in place, and
// the colour button, the palette callback and paint all share it.
PlotColorBinding colour = {&win, &wd.color, &cur.lc, "Selecting line color for Mesh plot", meshApply};
void paint(int select) { plot_color_paint(colour, select); }

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

void auto_apply() {
    if (attr_auto_update()) meshApply();
}

void update() {
    // create_widgets stores wd.legend after all the other handles, so when it is set the rest are
    // too.
    if (!wd.legend) return;
    attr_set_toggle(wd.legend, cur.legend);
    attr_set_toggle(wd.opaque, cur.opaque);
    attr_set_toggle(wd.outline, cur.outline);
    attr_set_text(wd.error, number_text("%.4g", cur.error).c_str());
    attr_set_text(wd.ptsize, number_text("%.4g", cur.pointsize).c_str());
    // The error tolerance counts only with outline on; meshFormatCommand sends 0 for it otherwise.
    attr_sensitive(wd.error_label, cur.outline);
    attr_sensitive(wd.error, cur.outline);
    paint(1);
    // The texts show four significant digits, so reading them back would lose precision: 0.123456
    // would return as 0.1235. While parsed is 1, read_widgets leaves the record's exact values
    // alone.
    win.parsed = 1;
}

void read_widgets() {
    // Comes before the parsed test, so the colour is painted even when no text needs reading.
    if (attr_live(win)) paint(1);
    if (win.parsed || !wd.legend) {
        win.parsed = 1;
        return;
    }
    // Only the texts are read here, since the toggle and menu callbacks have already stored their
    // values in cur.
    attr_read_float(wd.error, &cur.error);
    attr_read_float(wd.ptsize, &cur.pointsize);
    win.parsed = 1;
}

void reset() { attr_reset_record(cur, def, update, meshApply); }
void make_default() { attr_make_default(def, cur, read_widgets); }

void palette_changed_cb(int *indices, int count) { plot_color_changed(colour, indices, count); }
void line_style_cb(Widget, XtPointer client, XtPointer) {
    // The menu's client value is one above the stored style, so 1 stores 0. The width below is
    // stored as it comes.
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
void opaque_cb(Widget, XtPointer, XtPointer call) {
    cur.opaque = attr_toggle_set(call);
    auto_apply();
}
void outline_cb(Widget, XtPointer, XtPointer call) {
    cur.outline = attr_toggle_set(call);
    // update does not run after a click, so the error field's sensitivity has to follow the toggle
    // here as well.
    attr_sensitive(wd.error_label, cur.outline);
    attr_sensitive(wd.error, cur.outline);
    auto_apply();
}
// Stores nothing itself. With auto update on, meshApply reads the text; otherwise it waits for a
// later read_widgets.
void text_activate_cb(Widget, XtPointer, XtPointer) { auto_apply(); }

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    attr_stack(s, attr_line_menus(inner, "mesh", "meshLSpulldown", "meshLWpulldown", line_style_cb,
                                  line_width_cb));
    wd.opaque = attr_toggle(inner, "meshOpaqueToggleButton", "Opaque", 368, opaque_cb, nullptr);
    attr_stack(s, wd.opaque);
    Widget color = attr_row(inner, "meshLineColorForm", 6);
    attr_label(color, "meshLineColorLabel", "Line color", 6);
    // The binding goes along as client data, which is how the shared button callback finds this
    // window's colour field.
    wd.color = attr_button(color, "meshLCButton", "", 6, plot_color_button_cb, &colour);
    attr_stack(s, color);
    Widget size = attr_row(inner, "meshPointSizeForm", 370);
    attr_label(size, "meshPointSizeLabel", "Point size", 370);
    wd.ptsize = attr_text(win, size, "meshPointSizeText", 10, 20, 370, text_activate_cb, nullptr);
    attr_stack(s, size);
    Widget outline = attr_row(inner, "meshOutlineForm", 369);
    wd.outline = attr_toggle(outline, "meshOutlineToggleButton", "Outline only", 369, outline_cb, nullptr);
    wd.error_label = attr_label(outline, "meshErrorLabel", "Error", 367);
    wd.error = attr_text(win, outline, "meshErrorText", 10, 20, 367, text_activate_cb, nullptr);
    attr_stack(s, outline);
    wd.legend = attr_toggle(inner, "meshLegendToggleButton", "Legend", 5, legend_cb, nullptr);
    attr_stack(s, wd.legend);
    attr_stack(s, attr_control_area(win, inner));
    return inner;
}

// Used with loaded for reading and def for writing, so both directions work on the same fields.
AttrLineFields line_fields(MeshAttributes &r) { return {nullptr, &r.lc, &r.ls, &r.lt, &r.legend}; }

}  // namespace

// A reference to the live record: a change made through it does not show in the widgets until
// update runs.
MeshAttributes &mesh_current() { return cur; }
MeshAttributes &mesh_default() { return def; }

void mesh_reset_window() {
    attr_reset_state(win);
    forget();
    loaded = def = cur = compiled;
}

// Writes to loaded, never to def or cur, so new values take effect only when seed or
// meshLoadConfig copies them.
void meshReadConfig() {
    for (ConfigEntry *e = config_find_section("mesh"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        float f;
        // The empty body is deliberate: a true result means the key was a line setting and is
        // already stored.
        if (plot_read_line_setting(k, v, line_fields(loaded))) {
        } else if (!std::strcmp(k, "opaque")) {
            // Any other word leaves the earlier value in place. meshWriteConfig must keep writing
            // exactly these two words.
            if (!std::strcmp(v, "true")) loaded.opaque = 1;
            if (!std::strcmp(v, "false")) loaded.opaque = 0;
        } else if (!std::strcmp(k, "outline")) {
            plot_read_switch(v, &loaded.outline);
        } else if (!std::strcmp(k, "error")) {
            if (std::sscanf(v, "%f", &f) == 1) loaded.error = f;
        } else if (!std::strcmp(k, "pointsize")) {
            if (std::sscanf(v, "%f", &f) == 1) loaded.pointsize = f;
        } else {
            attr_read_common(win, k, v);
        }
    }
}

void meshLoadConfig() {
    meshReadConfig();
    cur = def = loaded;
}

// Saves def, so changes that exist only in cur are not written.
void meshWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    ConfigEntry *c = attr_write_line_settings(nullptr, line_fields(def));
    c = config_new_entry("legend", def.legend ? "on" : "off", c);
    c = config_new_entry("opaque", def.opaque ? "true" : "false", c);
    c = config_new_entry("outline", def.outline ? "on" : "off", c);
    c = config_new_entry("error", number_text("%g", def.error).c_str(), c);
    c = config_new_entry("pointsize", number_text("%g", def.pointsize).c_str(), c);
    config_add_section("mesh", attr_write_common(win, c, viewable));
}

void meshInit() {
    paletteAddChangedCallback(palette_changed_cb);
    // Loaded before attr_init because attr_read_common also takes win for the keys that are not
    // mesh settings.
    meshLoadConfig();
    attr_init(win);
}

void meshShow() { attr_show(win); }

void meshSetAttributes(void *record) {
    // Comparing raw bytes works only while the record has no padding; a field that brings some in
    // needs a field by field test, as in osliceSetAttributes.
    attr_set_record(cur, def, record, read_widgets, update,
                    [](const MeshAttributes &a, const MeshAttributes &b) { return !std::memcmp(&a, &b, sizeof a); });
}

void meshApply() {
    read_widgets();
    attr_apply_plot(PLOT_MESH, &cur, sizeof cur, "There were no MESH plots selected.");
}

void meshFormatCommand(int window, int *counter, PlotRecord *plot, int) {
    std::string v = attr_plot_variable("a", window, counter, plot);
    const MeshAttributes &r = plot->attributes ? *static_cast<MeshAttributes *>(plot->attributes) : def;
    // Outline has no word of its own and travels in err: with error 0.05, outline on gives
    // err=0.05 and outline off gives err=0.
    std::string text = "mesh lc=" + std::to_string(r.lc) + ",ls=" + attr_style_word(r.ls) +
                       ",lt=" + std::to_string(r.lt) + ",legend=" + (r.legend ? "on" : "off") +
                       ",err=" + number_text("%g", r.outline ? r.error : 0.0f) + ",var=" + v +
                       ",ptsize=" + number_text("%g", r.pointsize) + ",opaque=" + (r.opaque ? "true" : "false");
    send_command(text.c_str());
}

void *meshNewAttributes() { return meshCopyAttributes(&def); }
void *meshCopyAttributes(const void *record) { return attr_copy_plain(record, sizeof(MeshAttributes)); }
