// The block plot window: colour, type, point size, separation and legend
// of block plots.
#include "gui/plotwin/attr_windows.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/number_text.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/send_queue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Lets the user choose how block plots look, stores those choices in the configuration and turns a
// plot's record into the "block" command. Three records carry the state: loaded holds what the
// configuration gave, def the defaults, and cur what the window edits. Widget callbacks write into
// cur at once and apply it if auto update is on; the typed point size gets there through
// read_widgets, which blockplotApply calls before it hands cur to the plots. The table win
// connects these functions to the common window frame, and blockplotInit has to load the
// configuration before it calls attr_init.
int blockplot_made = 0;

namespace {

const BlockplotAttributes compiled = {1, 1, 0, 1, 0, 1, 1, 0.05f};
BlockplotAttributes loaded = compiled, def = compiled, cur = compiled;

// Handles are null until create_widgets fills them, and forget sets them back to null. update and
// read_widgets test a handle to learn whether there are widgets to work on, so a handle left over
// from a destroyed window would be used by mistake.
struct Widgets {
    AttrLineColor lc;
    Widget filled, internal, wireframe, ptsize, separate, legend;
} wd;

const char *const type_words[3] = {"filled", "internal", "wireframe"};

// The button shows the line colour, or -1 for no colour when lcOff is set. cur.lc keeps its number
// meanwhile, so switching back to a single colour finds the earlier choice.
void paint(int select) { paletteSetColorButton(wd.lc.button, cur.lcOff ? -1 : cur.lc, select); }

void forget() { wd = Widgets{}; }

void update() {
    // The legend toggle is the last handle create_widgets sets, so if it is there the others are
    // too. A handle added after it would need its own test here.
    if (!wd.legend) return;
    attr_set_toggle(wd.legend, cur.legend);
    attr_set_toggle(wd.separate, cur.separate);
    attr_set_toggle(wd.filled, cur.type == 0);
    attr_set_toggle(wd.internal, cur.type == 1);
    attr_set_toggle(wd.wireframe, cur.type == 2);
    attr_set_text(wd.ptsize, number_text("%.4g", cur.ptsize).c_str());
    attr_line_color_show(wd.lc, cur.lcOff, cur.lc);
}

void seed() { cur = def = loaded; }

void read_widgets();
void reset() ;
void make_default();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void after_show() { paint(0); }

// The entries are matched by position, which is why the functions are declared above and defined
// below. The frame calls back through this table, so each function has to stand in its own slot;
// several share a signature and a swap would still compile.
AttrWindow win = {"blockplot", 3, "Block plot attributes", "Block plot attributes", "Block", "blockplot", 341, 10,
                  nullptr, nullptr, nullptr, posted_cb, unposted_cb, create_widgets, update, seed, after_show,
                  forget, blockplotApply, reset, make_default, &blockplot_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

void auto_apply() {
    if (attr_auto_update()) blockplotApply();
}

void read_widgets() {
    if (attr_live(win)) paint(cur.lcOff ? 0 : 1);
    // The text field is read while win.parsed is 0 and the field exists. In the other cases
    // cur.ptsize stands as it is, so blockplotApply also works when no window was built.
    if (win.parsed || !wd.ptsize) {
        win.parsed = 1;
        return;
    }
    attr_read_float(wd.ptsize, &cur.ptsize);
    win.parsed = 1;
}

void reset() { attr_reset_record(cur, def, update, blockplotApply); }

void make_default() { attr_make_default(def, cur, read_widgets); }

void color_mode_cb(Widget, XtPointer client, XtPointer call) {
    // Choosing one radio button also reports the one that goes off. That second call is dropped
    // here, as in type_cb, so that it can't overwrite the new choice.
    if (!attr_toggle_set(call)) return;
    attr_line_color_mode(wd.lc, client, &cur.lcOff, cur.lc);
    auto_apply();
}

void color_selected_cb(int colour, unsigned long, long) {
    // The palette answers later, when the window may have gone, so the answer is dropped unless
    // the window is live.
    if (!attr_live(win)) return;
    cur.lc = colour;
    attr_line_color_single(wd.lc, &cur.lcOff, cur.lc, 0);
    auto_apply();
}

// Pressing the button already switches the plot to a single colour and applies it, before any
// colour is picked. The palette then starts from cur.lc and reports through color_selected_cb.
void color_button_cb(Widget, XtPointer, XtPointer) {
    attr_line_color_single(wd.lc, &cur.lcOff, cur.lc, 1);
    auto_apply();
    paletteSelectColor(cur.lc, "Selecting single color for Block plot.", color_selected_cb, 0);
}

void palette_changed_cb(int *indices, int count) {
    if (!attr_built(win) || !indices || count <= 0) return;
    attr_line_color_changed(wd.lc, cur.lcOff, cur.lc, indices, count);
}

void type_cb(Widget, XtPointer client, XtPointer call) {
    if (!attr_toggle_set(call)) return;
    // The client value is the type number itself, 0 to 2, as create_widgets passes it with
    // value(). It has to agree with the order of type_words.
    cur.type = static_cast<int>(reinterpret_cast<long>(client));
    auto_apply();
}
void separate_cb(Widget, XtPointer, XtPointer call) {
    cur.separate = attr_toggle_set(call);
    auto_apply();
}
void legend_cb(Widget, XtPointer, XtPointer call) {
    cur.legend = attr_toggle_set(call);
    auto_apply();
}
void line_style_cb(Widget, XtPointer client, XtPointer) {
    // Menu items count from 1 and styles from 0, so item 1 stores style 0. The width callback
    // below stores its item number unchanged.
    cur.ls = static_cast<int>(reinterpret_cast<long>(client)) - 1;
    auto_apply();
}
void line_width_cb(Widget, XtPointer client, XtPointer) {
    cur.lt = static_cast<int>(reinterpret_cast<long>(client));
    auto_apply();
}

XtPointer value(long v) { return reinterpret_cast<XtPointer>(v); }

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    attr_stack(s, attr_line_menus(inner, "blockplot", "blockplotLSpulldown", "blockplotLWpulldown", line_style_cb,
                                  line_width_cb));
    Widget label = attr_label(inner, "blockplotColorLabel", "Color", 341);
    XtUnmanageChild(label);
    attr_stack(s, label);
    Widget frame = attr_row(inner, "blockplotColorFrame", 341);
    Widget form = attr_row(frame, "blockplotColorForm", 341);
    XtManageChild(form);
    wd.lc = attr_line_color(form, "blockplot", "blockplotMultipleColorRadioButton", 341, color_mode_cb, color_button_cb);
    attr_stack(s, frame);
    Widget types = attr_row(inner, "blockplotTypeRadioForm", 341);
    Widget box = attr_radio_box(types, "blockplotTypeRadioBox", 18);
    wd.filled = attr_toggle(box, "blockplotFilledRadioButton", "Filled", 18, type_cb, value(0), true);
    wd.internal = attr_toggle(box, "blockplotInternalRadioButton", "Internal", 18, type_cb, value(1), true);
    wd.wireframe = attr_toggle(box, "blockplotWireframeRadioButton", "Wireframe", 18, type_cb, value(2), true);
    attr_stack(s, types);
    Widget size = attr_row(inner, "blockplotPointSizeForm", 341);
    attr_label(size, "blockplotPtSizeLabel", "Point size", 339);
    wd.ptsize = attr_text(win, size, "blockplotPtSizeText", 10, 19, 339, nullptr, nullptr);
    attr_stack(s, size);
    wd.separate = attr_toggle(inner, "blockplotSeparateToggleButton", "Separate", 340, separate_cb, nullptr);
    XtUnmanageChild(wd.separate);
    attr_stack(s, wd.separate);
    wd.legend = attr_toggle(inner, "blockplotLegendToggleButton", "Legend", 5, legend_cb, nullptr);
    XtUnmanageChild(wd.legend);
    attr_stack(s, wd.legend);
    attr_stack(s, attr_control_area(win, inner));
    return inner;
}

// Pointers into the given record, so the shared line setting code can fill loaded when reading and
// take from def when writing.
AttrLineFields line_fields(BlockplotAttributes &r) { return {&r.lcOff, &r.lc, &r.ls, &r.lt, &r.legend}; }

void load_config() {
    blockplotReadConfig();
    cur = def = loaded;
}

}  // namespace

BlockplotAttributes &blockplot_current() { return cur; }
BlockplotAttributes &blockplot_default() { return def; }

// All three records go back to the compiled values, and the handles are cleared so that no later
// update reaches old widgets.
void blockplot_reset_window() {
    attr_reset_state(win);
    forget();
    loaded = def = cur = compiled;
}

void blockplotReadConfig() {
    for (ConfigEntry *e = config_find_section("blockplot"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        // The branch is empty because the call has already stored the setting. The keys tested
        // below belong to block plots alone, and what is left goes to the common window settings.
        if (attr_read_line_setting(k, v, line_fields(loaded))) {
        } else if (!std::strcmp(k, "separate")) {
            // A word other than "on" or "off" leaves the value as it was. Unknown type words and
            // point sizes that don't parse are passed over in the same way.
            if (!std::strcmp(v, "on")) loaded.separate = 1;
            if (!std::strcmp(v, "off")) loaded.separate = 0;
        } else if (!std::strcmp(k, "type")) {
            for (int i = 0; i < 3; ++i)
                if (!std::strcmp(v, type_words[i])) loaded.type = i;
        } else if (!std::strcmp(k, "pointsize")) {
            float f;
            if (std::sscanf(v, "%f", &f) == 1) loaded.ptsize = f;
        } else {
            attr_read_common(win, k, v);
        }
    }
}

void blockplotWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    // The defaults are saved, not cur: a change made in the window reaches the configuration once
    // it has been made the default.
    ConfigEntry *c = attr_write_line_settings(nullptr, line_fields(def));
    c = config_new_entry("legend", def.legend ? "on" : "off", c);
    c = config_new_entry("separate", def.separate ? "on" : "off", c);
    // The clamp keeps the index inside type_words, so a type of 7 would be written as "wireframe".
    c = config_new_entry("type", type_words[attr_clamp(def.type, 0, 2)], c);
    c = config_new_entry("pointsize", number_text("%g", def.ptsize).c_str(), c);
    config_add_section("blockplot", attr_write_common(win, c, viewable));
}

void blockplotInit() {
    paletteAddChangedCallback(palette_changed_cb);
    load_config();
    attr_init(win);
}

void blockplotShow() {
    attr_show(win);
}

void blockplotSetAttributes(void *record) {
    attr_set_record(cur, def, record, read_widgets, update,
                    [](const BlockplotAttributes &a, const BlockplotAttributes &b) { return a == b; });
}

void blockplotApply() {
    read_widgets();
    attr_apply_plot(PLOT_BLOCK, &cur, sizeof cur, "There were no BLOCK plots selected.");
}

// A plot without a record of its own is sent with the defaults. The compiled values give lc=off,
// lt=1, legend=on, type=filled, ptsize=0.050000 and separate=true; separate is true or false here
// but on or off in the configuration.
void blockplotFormatCommand(int window, int *counter, PlotRecord *plot, int) {
    std::string v = attr_plot_variable("a", window, counter, plot);
    const BlockplotAttributes &r = plot->attributes ? *static_cast<BlockplotAttributes *>(plot->attributes) : def;
    char lc[24];
    if (r.lcOff)
        std::strcpy(lc, "off");
    else
        std::snprintf(lc, sizeof lc, "%d", r.lc);
    std::string text = "block var=" + v + ",lc=" + lc + ",ls=" + attr_style_word(r.ls) +
                       ",lt=" + std::to_string(r.lt) + ",legend=" + (r.legend ? "on" : "off") +
                       ",type=" + type_words[attr_clamp(r.type, 0, 2)] + ",ptsize=" + number_text("%f", r.ptsize) +
                       ",separate=" + (r.separate ? "true" : "false");
    send_command(text.c_str());
}

void *blockplotNewAttributes() { return blockplotCopyAttributes(&def); }

// The record holds just numbers, so copying its bytes is enough. A string or vector member would
// need a real copy, as boundary plots have.
void *blockplotCopyAttributes(const void *record) { return attr_copy_plain(record, sizeof(BlockplotAttributes)); }
