// The boundary plot window: line colour, style, width and legend of
// boundary plots, and one colour per material, sent as a colour list.
// Only what changed is handed to the plots (a change mask).
#include "gui/plotwin/attr_windows.h"
#include "gui/plotwin/material_colors.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/help.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include <Xm/RowColumn.h>
#include <Xm/ScrolledW.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Edits the look of boundary plots, with one line colour for the plot and one colour for each
// material, and sends both to the plots and onward as commands. The window edits cur; def supplies
// the defaults and loaded what the configuration held. Each callback changes cur and passes a mask
// of what it touched to apply_mask, and set_plot_attributes copies those fields alone into the
// selected plots' records. Colours are stored by material number while the table shows rows, so
// material_entry translates between them. Whenever cur.matnos changes, the rows have to be
// rebuilt.
int bnd_made = 0;

namespace {

BndAttributes loaded, def, cur;

// The material whose colour was picked last (for mask 64).
int picked_position = 0;
// picked_position is an entry of the colour list, not a row of the table. color_selected_cb sets
// both values just before it applies mask 64, and set_plot_attributes reads them.
int picked_colour = 0;

struct Widgets {
    AttrLineColor lc;
    Widget legend, scrolled, rows;
    std::vector<Widget> buttons;
} wd;

void enable_materials(BndAttributes &r) { material_enable(r.colors, r.matnos); }

void paint(int select) { paletteSetColorButton(wd.lc.button, cur.lcOff ? -1 : cur.lc, select); }

void forget() { wd = Widgets{}; }
// Nothing is left to fill in here, since bndInit copies loaded into cur and def before it calls
// attr_init.
void seed() {}
void reset();
void make_default();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update();
void after_show() { paint(0); }

AttrWindow win = {"bnd", 4, "Boundary plot attributes", "Boundary plot attributes", "Boundary", "bnd", 344, 10,
                  nullptr, nullptr, nullptr, posted_cb, unposted_cb, create_widgets, update, seed, after_show,
                  forget, bndApply, reset, make_default, &bnd_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

// Mask bits: 1 lcOff, 2 line colour, 4 style, 8 width, 16 legend, 32 the whole material list with
// its colours, 64 the one colour picked last. 63 is everything up to the whole list, which makes
// 64 needless there.
void apply_mask(int mask) {
    if (attr_auto_update()) bndApplyMask(mask);
}

void material_button_cb(Widget, XtPointer client, XtPointer);

void rebuild_rows() {
    if (!wd.scrolled) return;
    // Destroying the row column destroys its labels and buttons too, so the stored button handles
    // must be dropped with it.
    if (wd.rows) XtDestroyWidget(wd.rows);
    wd.buttons.clear();
    int rows = std::min(cur.nmat, BND_MATERIAL_ROWS);
    // With horizontal orientation and column packing, Motif takes the number of columns as the
    // number of rows. Three materials thus give three rows of a label and a button; the lower
    // bound of 1 covers an empty list.
    wd.rows = XtVaCreateWidget("bndMCRowColumn", xmRowColumnWidgetClass, wd.scrolled, XmNorientation, XmHORIZONTAL,
                               XmNpacking, XmPACK_COLUMN, XmNnumColumns, std::max(rows, 1), nullptr);
    set_help(wd.rows, 342);
    for (int p = 1; p <= rows; ++p) {
        char name[32];
        std::snprintf(name, sizeof name, "bndMCLabel%d", p);
        attr_label(wd.rows, name, std::to_string(cur.matnos[static_cast<std::size_t>(p - 1)]).c_str(), 342);
        std::snprintf(name, sizeof name, "bndMCButton%d", p);
        Widget b = attr_color_button(wd.rows, name, 342, material_button_cb,
                                     reinterpret_cast<XtPointer>(static_cast<long>(p)));
        wd.buttons.push_back(b);
    }
    for (int p = 1; p <= rows; ++p) {
        // A material without an entry in the colour list, such as one above BND_MATERIAL_LIMIT,
        // gets -1 and so a button without colour.
        int e = material_entry(cur.colors, cur.matnos[static_cast<std::size_t>(p - 1)]);
        paletteSetColorButton(wd.buttons[static_cast<std::size_t>(p - 1)],
                              e >= 0 ? cur.colors.colorIndex[static_cast<std::size_t>(e)] : -1, 0);
    }
    XtManageChild(wd.rows);
}

void update() {
    if (!wd.legend) return;
    attr_set_toggle(wd.legend, cur.legend);
    attr_line_color_show(wd.lc, cur.lcOff, cur.lc);
    rebuild_rows();
}

void reset() {
    // The materials describe the data and not a preference, so they are set aside and put back
    // after the copy, which may replace them with those of def.
    int count = cur.colors.count;
    int nmat = cur.nmat;
    std::vector<int> matnos = cur.matnos;
    // Fills the list with a repeating cycle from 2 to 31: entry 0 gets 2, entry 29 gets 31, entry
    // 30 gets 2 again. This comes before the copy so that default colours can replace it.
    for (int i = 0; i < cur.colors.capacity; ++i)
        cur.colors.colorIndex[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i % 30 + 2);
    bndCopyRecord(&def, &cur);
    cur.colors.count = count;
    cur.nmat = nmat;
    cur.matnos = matnos;
    enable_materials(cur);
    update();
    apply_mask(63);
}

// No widgets need reading first, because this window has no text field and its callbacks have
// already put each choice into cur.
void make_default() {
    bndCopyRecord(&cur, &def);
    // The colours of materials beyond the present ones stay defaults too.
    material_keep_all(cur.colors, def.colors);
}

void color_mode_cb(Widget, XtPointer client, XtPointer call) {
    if (!attr_toggle_set(call)) return;
    attr_line_color_mode(wd.lc, client, &cur.lcOff, cur.lc);
    apply_mask(1);
}

// Serves both kinds of colour button. Position 0 stands for the line colour; a higher one is a
// table row counted from 1, as material_button_cb passed it.
void color_selected_cb(int colour, unsigned long, long position) {
    if (!attr_live(win)) return;
    int mask;
    if (position > 0) {
        // The materials can change while the palette is open, so the row is checked against the
        // present list before it is used as an index.
        if (position > cur.nmat) return;
        int e = material_entry(cur.colors, cur.matnos[static_cast<std::size_t>(position - 1)]);
        if (e < 0) return;
        cur.colors.colorIndex[static_cast<std::size_t>(e)] = static_cast<unsigned char>(colour);
        cur.colors.enabled[static_cast<std::size_t>(e)] = 1;
        // The table stops at BND_MATERIAL_ROWS, so a valid position need not have a button.
        if (position <= static_cast<long>(wd.buttons.size()))
            paletteSetColorButton(wd.buttons[static_cast<std::size_t>(position - 1)], colour, 0);
        picked_position = e;
        picked_colour = colour;
        mask = 64;
    } else {
        cur.lc = colour;
        attr_line_color_single(wd.lc, &cur.lcOff, cur.lc, 0);
        // 3 sends lcOff together with the colour, since picking a colour also turns single colour
        // mode on.
        mask = 3;
    }
    apply_mask(mask);
}

void color_button_cb(Widget, XtPointer, XtPointer) {
    attr_line_color_single(wd.lc, &cur.lcOff, cur.lc, 1);
    apply_mask(1);
    paletteSelectColor(cur.lc, "Selecting single color for Boundary plot.", color_selected_cb, 0);
}

void material_button_cb(Widget w, XtPointer client, XtPointer) {
    long p = reinterpret_cast<long>(client);
    if (p < 1 || p > cur.nmat) return;
    int number = cur.matnos[static_cast<std::size_t>(p - 1)];
    int e = material_entry(cur.colors, number);
    if (e < 0) return;
    int colour = cur.colors.colorIndex[static_cast<std::size_t>(e)];
    paletteSetColorButton(w, colour, 1);
    char title[96];
    std::snprintf(title, sizeof title, "Selecting color for boundary %d in Boundary plot.", number);
    paletteSelectColor(colour, title, color_selected_cb, p);
}

void palette_changed_cb(int *indices, int count) {
    if (!attr_built(win) || !indices || count <= 0) return;
    attr_line_color_changed(wd.lc, cur.lcOff, cur.lc, indices, count);
    for (int i = 0; i < count; ++i) {
        for (std::size_t p = 0; p < wd.buttons.size(); ++p) {
            // Button p belongs to cur.matnos[p]. This holds because the rows are built in that
            // order and rebuilt when the list changes; a shorter list with old buttons would be
            // read past its end.
            int e = material_entry(cur.colors, cur.matnos[p]);
            if (e >= 0 && cur.colors.colorIndex[static_cast<std::size_t>(e)] == indices[i])
                paletteSetColorButton(wd.buttons[p], indices[i], 0);
        }
    }
}

void legend_cb(Widget, XtPointer, XtPointer call) {
    cur.legend = attr_toggle_set(call);
    apply_mask(16);
}
void line_style_cb(Widget, XtPointer client, XtPointer) {
    cur.ls = static_cast<int>(reinterpret_cast<long>(client)) - 1;
    apply_mask(4);
}
void line_width_cb(Widget, XtPointer client, XtPointer) {
    cur.lt = static_cast<int>(reinterpret_cast<long>(client));
    apply_mask(8);
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    attr_stack(s, attr_line_menus(inner, "bnd", "pulldownMenu1", "pulldownMenu2", line_style_cb, line_width_cb));
    attr_stack(s, attr_label(inner, "bndColorlabel", "Color", 344));
    Widget frame = attr_row(inner, "bndColorFrame", 344, true);
    Widget form = attr_row(frame, "bndColorForm", 344, true);
    Widget lc = attr_row(form, "bndLCForm", 344);
    wd.lc = attr_line_color(lc, "bnd", "bndMultipleColorRadioButton", 344, color_mode_cb, color_button_cb);
    attr_label(lc, "bndMultipleLabel", "(table)", 13);
    XtManageChild(lc);
    Widget mc = attr_row(form, "bndMCForm", 342, true);
    attr_label(mc, "bndMCLabel", "Boundary colors", 342);
    wd.scrolled = XtVaCreateManagedWidget("bndMCScrolledWindow", xmScrolledWindowWidgetClass, mc, XmNscrollingPolicy,
                                          XmAUTOMATIC, XmNwidth, 246, XmNheight, 119, nullptr);
    set_help(wd.scrolled, 342);
    XtManageChild(mc);
    XtManageChild(form);
    attr_stack(s, frame);
    wd.legend = attr_toggle(inner, "bndLegendToggle", "Legend", 5, legend_cb, nullptr);
    attr_stack(s, wd.legend);
    attr_stack(s, attr_control_area(win, inner));
    return inner;
}

// Called for a selected plot's record, with the mask packed into the pointer argument. Fields
// whose bit is clear keep the plot's own values, so plots that differ in other settings stay
// different.
void set_plot_attributes(void *value, void *record, int) {
    int mask = static_cast<int>(reinterpret_cast<long>(value));
    auto &r = *static_cast<BndAttributes *>(record);
    if (mask & 1) r.lcOff = cur.lcOff;
    if (mask & 2) r.lc = cur.lc;
    if (mask & 4) r.ls = cur.ls;
    if (mask & 8) r.lt = cur.lt;
    if (mask & 16) r.legend = cur.legend;
    if (mask & 32) {
        material_take_all(cur.colors, cur.matnos, r.colors, r.matnos);
        r.nmat = cur.nmat;
    }
    // Changes one entry and leaves the plot's other material colours alone, where bit 32 would
    // replace them all with those of cur.
    if (mask & 64) material_take_one(r.colors, picked_position, picked_colour);
}

}  // namespace

BndAttributes &bnd_current() { return cur; }
BndAttributes &bnd_default() { return def; }

void bnd_reset_window() {
    attr_reset_state(win);
    forget();
    loaded = def = cur = BndAttributes{};
    picked_position = picked_colour = 0;
}

void bndCopyRecord(const BndAttributes *source, BndAttributes *destination) {
    const BndAttributes &s = *source;
    BndAttributes &d = *destination;
    d.lcOff = s.lcOff;
    d.lc = s.lc;
    d.ls = s.ls;
    d.lt = s.lt;
    d.legend = s.legend;
    // A source without materials leaves the destination's list in place. Copying defaults with
    // nmat 0 over a record with three materials therefore keeps those three.
    if (s.nmat > 0) {
        d.matnos = s.matnos;
        d.nmat = s.nmat;
    }
    // Has to follow the step above, because the colours are copied for the numbers the destination
    // has by now.
    material_copy_colors(s.colors, d.matnos, d.colors);
}

void bndReadConfig() {
    for (ConfigEntry *e = config_find_section("bnd"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        if (!attr_read_line_setting(k, v, {&loaded.lcOff, &loaded.lc, &loaded.ls, &loaded.lt, &loaded.legend}))
            attr_read_common(win, k, v);
    }
}

void bndWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    // Material colours are not saved; the section holds the line settings, the legend and the
    // common window settings.
    ConfigEntry *c = attr_write_line_settings(nullptr, {&def.lcOff, &def.lc, &def.ls, &def.lt, &def.legend});
    c = config_new_entry("legend", def.legend ? "on" : "off", c);
    config_add_section("bnd", attr_write_common(win, c, viewable));
}

void bndInit() {
    paletteAddChangedCallback(palette_changed_cb);
    bndReadConfig();
    bndCopyRecord(&loaded, &cur);
    bndCopyRecord(&loaded, &def);
    attr_init(win);
}

void bndShow() { attr_show(win); }

void bndSetAttributes(void *record) {
    // A null record shows the defaults. Materials already in cur survive if the chosen record has
    // none, and they are enabled before update rebuilds the rows.
    bndCopyRecord(record ? static_cast<BndAttributes *>(record) : &def, &cur);
    enable_materials(cur);
    update();
}

void bndApply() { bndApplyMask(63); }

void bndApplyMask(int mask) {
    attr_apply_plot_mask(PLOT_BND, mask, set_plot_attributes, "There were no BOUNDARY plots selected.");
}

void bndSetMaterials(int count, const int *numbers) {
    if (!material_set_numbers(count, numbers, cur.matnos, cur.nmat, cur.colors)) return;
    // The new list goes to the selected plots even with auto update off, as it follows the data
    // and is no user choice. 32 is the mask for the whole material list.
    apply_to_selected_plots(active_window, PLOT_BND, reinterpret_cast<void *>(32L), set_plot_attributes);
    if (attr_built(win)) rebuild_rows();
}

void bndFormatCommand(int window, int *counter, PlotRecord *plot, int all) {
    std::string v = attr_plot_variable("a", window, counter, plot);
    BndAttributes &r = plot->attributes ? *static_cast<BndAttributes *>(plot->attributes) : def;
    // The colour list goes out before the bnd command. A plot without a record uses def for both.
    attr_send_colors("bnd", r.colors, all);
    char lc[16];
    if (r.lcOff)
        std::strcpy(lc, "off");
    else
        std::snprintf(lc, sizeof lc, "%d", r.lc);
    std::string text = std::string("bnd lc=") + lc + ",ls=" + attr_style_word(r.ls) + ",lt=" + std::to_string(r.lt) +
                       ",legend=" + (r.legend ? "on" : "off") + ",var=" + v;
    send_command(text.c_str());
}

void *bndNewAttributes() { return material_new_record(def, bndCopyRecord); }

void *bndCopyAttributes(const void *record) {
    // Starts from a fresh record, so a source without materials gives a copy without them. The
    // vectors get storage of their own, and the caller releases the copy with bndFreeAttributes.
    auto *r = new BndAttributes;
    bndCopyRecord(static_cast<const BndAttributes *>(record), r);
    return r;
}

// The cast matters: deleting through the real type runs the destructors that release the vectors.
// A null record is harmless.
void bndFreeAttributes(void *record) { delete static_cast<BndAttributes *>(record); }
