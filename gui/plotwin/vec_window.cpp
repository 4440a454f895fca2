// The vector plot window: line colour, style and width of the arrows, the
// arrow scale, the head size, the number of vectors and the legend.
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/number_text.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/send_queue.h"

#include <Xm/ToggleB.h>

#include <cstdio>
#include <cstring>
#include <string>

// Edits the settings of vector plots and turns them into config entries and the engine's vec
// command. Widget callbacks and text readers change the record cur; vecApply first reads pending
// text, then hands cur to the selected plots. The record loaded holds what the config gave, while
// def is what new plots copy and the config writer saves. The shared attr_ functions run the
// window through win, which points back to the functions here for widgets, seeding and applying.
// The config has to be read before attr_init, because the posted and visible flags decide there
// what opens.
int vec_made = 0;

namespace {

const VecAttributes compiled = {1, 0, 1, 0.25f, 0.25f, 400, 1};
VecAttributes loaded = compiled, def = compiled, cur = compiled;

// Handles of the widgets now standing, all null while none are built; update and read_widgets test
// legend on behalf of the whole set.
struct Widgets {
    Widget color, legend, nvectors, headsize, scale;
} wd;

// Run before widgets are rebuilt and when the shell is destroyed, so that no handle to a dead
// widget is used later.
void forget() { wd = Widgets{}; }
// Drops edits in cur and def in favour of the loaded record, so it belongs to a first build and
// not to posting or unposting.
void seed() { cur = def = loaded; }
void reset();
void make_default();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update();
void paint(int select);
void after_show() { paint(0); }

AttrWindow win = {"vec", 27, "Vector plot attributes", "Vector plot attributes", "Vector", "vec", 397, 10, nullptr,
                  nullptr, "+16+96", posted_cb, unposted_cb, create_widgets, update, seed, after_show, forget,
                  vecApply, reset, make_default, &vec_made};

// Holds the addresses of wd.color and cur.lc, not their values. Both outlive each rebuild of the
// widgets, so the binding needs no refresh.
PlotColorBinding colour = {&win, &wd.color, &cur.lc, "Selecting line color for Vector plot.", vecApply};
void paint(int select) { plot_color_paint(colour, select); }

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

void auto_apply() {
    if (attr_auto_update()) vecApply();
}

// The bounds: the scale never below 1e-10, the head size never below 0,
// at least one vector.
void bound(VecAttributes &r) {
    // The comparisons come after parsing: a typed scale of 0 or -3 becomes 1e-10, and 0 vectors
    // become 1.
    if (r.size < 1e-10f) r.size = 1e-10f;
    if (r.headsize < 0) r.headsize = 0;
    if (r.nvectors <= 0) r.nvectors = 1;
}

void read_scale() {
    // Text that is no number leaves cur.size as it was; the write-back then replaces the bad text
    // with the value in force.
    std::sscanf(attr_get_text(wd.scale).c_str(), "%f", &cur.size);
    bound(cur);
    attr_set_text(wd.scale, number_text("%g", cur.size).c_str());
}
void read_headsize() {
    std::sscanf(attr_get_text(wd.headsize).c_str(), "%f", &cur.headsize);
    bound(cur);
    attr_set_text(wd.headsize, number_text("%g", cur.headsize).c_str());
}
void read_nvectors() {
    // Reads an integer, so "12.7" gives 12 and the field is rewritten as 12.
    std::sscanf(attr_get_text(wd.nvectors).c_str(), "%d", &cur.nvectors);
    bound(cur);
    attr_set_text(wd.nvectors, std::to_string(cur.nvectors).c_str());
}

// Copies cur to the widgets. The texts go through attr_set_text, which keeps parsed from being
// cleared, and parsed ends at 1 because fields and record now agree.
void update() {
    if (!wd.legend) return;
    attr_set_text(wd.scale, number_text("%g", cur.size).c_str());
    attr_set_text(wd.headsize, number_text("%g", cur.headsize).c_str());
    attr_set_text(wd.nvectors, std::to_string(cur.nvectors).c_str());
    attr_set_toggle(wd.legend, cur.legend);
    paint(1);
    win.parsed = 1;
}

void read_widgets() {
    if (attr_live(win)) paint(1);
    // The fields are read just when a user has edited one since the last read; otherwise cur
    // already holds their values and rereading would round them to the shown digits.
    if (win.parsed || !wd.legend) {
        win.parsed = 1;
        return;
    }
    read_scale();
    read_headsize();
    read_nvectors();
    cur.legend = XmToggleButtonGetState(wd.legend) ? 1 : 0;
    win.parsed = 1;
}

void reset() { attr_reset_record(cur, def, update, vecApply); }
void make_default() { attr_make_default(def, cur, read_widgets); }

void palette_changed_cb(int *indices, int count) { plot_color_changed(colour, indices, count); }
void line_style_cb(Widget, XtPointer client, XtPointer) {
    // The menu items pass 1 to 4 while styles count from 0, so the item "Dash" (2) stores 1.
    // Widths in the next callback are stored as passed.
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
void scale_text_cb(Widget, XtPointer, XtPointer) {
    // Reads just this field; edits still pending in the other fields are picked up by read_widgets
    // if auto update leads on to vecApply.
    read_scale();
    auto_apply();
}
void headsize_text_cb(Widget, XtPointer, XtPointer) {
    read_headsize();
    auto_apply();
}
void nvectors_text_cb(Widget, XtPointer, XtPointer) {
    read_nvectors();
    auto_apply();
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    // The order of the attr_stack calls is the order of the rows from top to bottom.
    attr_stack(s, attr_line_menus(inner, "vec", "pulldownMenu1", "pulldownMenu2", line_style_cb, line_width_cb));
    Widget color = attr_row(inner, "vecLineColorForm", 6);
    attr_label(color, "vecLineColorLabel", "Line color", 6);
    wd.color = attr_button(color, "vecLCButton", "", 6, plot_color_button_cb, &colour);
    attr_stack(s, color);
    Widget info = attr_row(inner, "vecInfoForm", -1, true);
    wd.legend = attr_toggle(info, "vecLegendToggle", "Legend", 5, legend_cb, nullptr);
    attr_label(info, "vecNVectorsLabel", "N vectors", 395);
    wd.nvectors = attr_text(win, info, "vecNVectorsText", 10, 20, 395, nvectors_text_cb, nullptr);
    attr_label(info, "vecHeadSizeLabel", "Head size", 394);
    wd.headsize = attr_text(win, info, "vecHeadSizeText", 10, 20, 394, headsize_text_cb, nullptr);
    attr_label(info, "vecScaleLabel", "Scale", 396);
    wd.scale = attr_text(win, info, "vecScaleText", 10, 20, 396, scale_text_cb, nullptr);
    attr_stack(s, info);
    attr_stack(s, attr_control_area(win, inner));
    return inner;
}

// The null pointer stands for the missing lcOff: a vector plot has one line colour and no
// "multiple" mode.
AttrLineFields line_fields(VecAttributes &r) { return {nullptr, &r.lc, &r.ls, &r.lt, &r.legend}; }

}  // namespace

VecAttributes &vec_current() { return cur; }
VecAttributes &vec_default() { return def; }

void vec_reset_window() {
    attr_reset_state(win);
    forget();
    loaded = def = cur = compiled;
}

void vecReadConfig() {
    for (ConfigEntry *e = config_find_section("vec"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        // The branch is empty because the call itself stores the value in loaded; it is tried
        // first, and keys not matched here end in attr_read_common.
        if (plot_read_line_setting(k, v, line_fields(loaded))) {
        } else if (!std::strcmp(k, "headsize")) {
            std::sscanf(v, "%f", &loaded.headsize);
        } else if (!std::strcmp(k, "nvectors")) {
            std::sscanf(v, "%d", &loaded.nvectors);
        } else if (!std::strcmp(k, "size")) {
            std::sscanf(v, "%f", &loaded.size);
        } else {
            attr_read_common(win, k, v);
        }
        // Runs after each entry, so a config value such as nvectors 0 is corrected to 1 before
        // anything can copy the record.
        bound(loaded);
    }
}

void vecLoadConfig() {
    vecReadConfig();
    cur = def = loaded;
}

void vecWriteConfig() {
    int viewable = 0;
    // Has to come before attr_write_common, which writes the geometry and the viewable flag that
    // are fetched here.
    attr_write_begin(win, &viewable);
    // Each call takes the chain built so far and returns the new one, so c must be passed on. The
    // values come from def, not from the unsaved edits in cur.
    ConfigEntry *c = config_new_entry("headsize", number_text("%g", def.headsize).c_str(), nullptr);
    c = config_new_entry("legend", def.legend ? "on" : "off", c);
    c = attr_write_line_settings(c, line_fields(def));
    c = config_new_entry("nvectors", std::to_string(def.nvectors).c_str(), c);
    c = config_new_entry("size", number_text("%g", def.size).c_str(), c);
    config_add_section("vec", attr_write_common(win, c, viewable));
}

void vecInit() {
    paletteAddChangedCallback(palette_changed_cb);
    // Fills loaded, def and win's posted and visible flags, which attr_init on the next line acts
    // upon.
    vecLoadConfig();
    attr_init(win);
}

void vecShow() { attr_show(win); }

void vecSetAttributes(void *record) {
    // Compares field by field. A field added to VecAttributes must be added here too, or records
    // that differ in it alone count as equal.
    attr_set_record(cur, def, record, read_widgets, update, [](const VecAttributes &a, const VecAttributes &b) {
        return a.lc == b.lc && a.ls == b.ls && a.lt == b.lt && a.size == b.size && a.headsize == b.headsize &&
               a.nvectors == b.nvectors && a.legend == b.legend;
    });
}

void vecApply() {
    // Brings edited but unread text into cur; without it Apply would send the old numbers.
    read_widgets();
    attr_apply_plot(PLOT_VEC, &cur, sizeof cur, "There were no VECTOR plots selected.");
}

void vecFormatCommand(int window, int *counter, PlotRecord *plot, int) {
    // Besides returning the name for var=, this replaces the plot's stored defvar.
    std::string v = attr_plot_variable("a", window, counter, plot);
    // A plot without a record of its own is drawn with the defaults.
    const VecAttributes &r = plot->attributes ? *static_cast<VecAttributes *>(plot->attributes) : def;
    std::string text = "vec lc=" + std::to_string(r.lc) + ",ls=" + attr_style_word(r.ls) +
                       ",lt=" + std::to_string(r.lt) + ",size=" + number_text("%g", r.size) +
                       ",headsize=" + number_text("%g", r.headsize) + ",numvec=" + std::to_string(r.nvectors) +
                       ",legend=" + (r.legend ? "on" : "off") + ",var=" + v;
    send_command(text.c_str());
}

void *vecNewAttributes() { return vecCopyAttributes(&def); }
// Returns calloc memory that the receiver releases with free. The byte copy is right as long as
// VecAttributes holds plain values and no owning pointers.
void *vecCopyAttributes(const void *record) { return attr_copy_plain(record, sizeof(VecAttributes)); }
