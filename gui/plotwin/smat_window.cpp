// The filled boundary plot window: one colour per material of the active
// window's data, the legend, and all zones or clean zones only.  Only the
// fields that changed are handed to the plots (a field mask), so that each
// plot keeps its own materials and only changed colours are sent.
#include "gui/plotwin/material_colors.h"
#include "gui/plotwin/plot_windows.h"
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

// Edits the legend, the zone type and the material colours of filled boundary plots in cur, with
// def for defaults and loaded for the configuration. A change travels as a mask: 1 is the zone
// type, 2 the legend, 4 all materials with their colours, 8 the one colour picked last. Callbacks
// store their change in cur and call apply_fields; set_plot_fields then copies just the masked
// fields into a plot's record. smatSetMaterials brings in a new material list, and
// smatFormatCommand sends the colours and the plot command.
int smat_made = 0;

namespace {

// The window shows at most this many material rows; the other materials
// keep their colours.
constexpr int MATERIAL_ROWS = 2048;

SmatAttributes loaded, def, cur;

// The position is the value of clean, and the same words are written to and matched from the
// configuration.
const char *const zone_types[2] = {"All zones", "Clean zones only"};

// The entry and colour of the last colour choice (mask 8).
int picked_entry = 0;
int picked_colour = 2;

// buttons[p - 1] belongs to row p and so to material cur.matnos[p - 1]. rebuild_rows keeps the two
// in step.
struct Widgets {
    Widget legend, all, clean, scrolled, rows;
    std::vector<Widget> buttons;
} wd;

void forget() { wd = Widgets{}; }
// Copies nothing: assigning loaded as a whole would wipe the material list and colours gathered in
// cur and def. smatLoadConfig uses smatCopyInto instead.
void seed() {}
void reset();
void make_default();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update();

AttrWindow win = {"smat", 25, "Filled boundary plot attributes", "Filled material plot attributes",
                  "Filled boundary", "smat", 355, 10, nullptr, nullptr, "+16+96", posted_cb, unposted_cb,
                  create_widgets, update, seed, nullptr, forget, smatApply, reset, make_default, &smat_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

void apply_fields(int mask) {
    if (attr_auto_update()) smatApplyFields(mask);
}

void material_button_cb(Widget, XtPointer client, XtPointer);

void rebuild_rows() {
    if (!wd.scrolled) return;
    // Destroying the row widget destroys its labels and buttons too, so the stored button handles
    // must be cleared with it.
    if (wd.rows) XtDestroyWidget(wd.rows);
    wd.buttons.clear();
    int rows = std::min(cur.nmat, MATERIAL_ROWS);
    // In a horizontal row column with column packing, XmNnumColumns counts rows. Three materials
    // give six children in three rows, each a label and its button. The value must be at least 1
    // even with no materials.
    wd.rows = XtVaCreateWidget("smatMCRowColumn", xmRowColumnWidgetClass, wd.scrolled, XmNorientation, XmHORIZONTAL,
                               XmNpacking, XmPACK_COLUMN, XmNnumColumns, std::max(rows, 1), nullptr);
    set_help(wd.rows, 353);
    // Rows are numbered from 1 and that number is the client data of the button, so the callbacks
    // subtract 1 before indexing.
    for (int p = 1; p <= rows; ++p) {
        std::string number = std::to_string(cur.matnos[static_cast<std::size_t>(p - 1)]);
        attr_label(wd.rows, ("smatMCLabel" + std::to_string(p)).c_str(), number.c_str(), 353);
        Widget b = attr_color_button(wd.rows, ("smatMCButton" + std::to_string(p)).c_str(), 353,
                                     material_button_cb, reinterpret_cast<XtPointer>(static_cast<long>(p)));
        wd.buttons.push_back(b);
    }
    for (int p = 1; p <= rows; ++p) {
        // A material without a colour entry gets -1 and its button is painted without a palette
        // colour.
        int e = material_entry(cur.colors, cur.matnos[static_cast<std::size_t>(p - 1)]);
        paletteSetColorButton(wd.buttons[static_cast<std::size_t>(p - 1)],
                              e >= 0 ? cur.colors.colorIndex[static_cast<std::size_t>(e)] : -1, 0);
    }
    XtManageChild(wd.rows);
}

void update() {
    if (!wd.legend) return;
    attr_set_toggle(wd.legend, cur.legend);
    attr_set_toggle(wd.all, cur.clean == 0);
    attr_set_toggle(wd.clean, cur.clean == 1);
    rebuild_rows();
}

void reset() {
    // The materials belong to the data and not to the defaults, so they are set aside here and put
    // back after the copy, which replaces the list whenever def has one.
    int count = cur.colors.count;
    int nmat = cur.nmat;
    std::vector<int> matnos = cur.matnos;
    // Gives every slot a starting colour before the defaults are copied over. Colours run from 2
    // to 31 and then repeat: slot 0 gets 2, slot 29 gets 31 and slot 30 gets 2 again.
    for (int i = 0; i < cur.colors.capacity; ++i)
        cur.colors.colorIndex[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i % 30 + 2);
    smatCopyInto(&def, &cur);
    cur.colors.count = count;
    cur.nmat = nmat;
    cur.matnos = matnos;
    update();
    apply_fields(7);
}

void make_default() {
    smatCopyInto(&cur, &def);
    // The colours of materials beyond the present ones stay defaults too.
    material_keep_all(cur.colors, def.colors);
}

// Runs when the user has chosen in the palette, which may be after the window was closed or the
// materials changed. The window and the row are therefore checked again.
void color_selected_cb(int colour, unsigned long, long row) {
    if (!attr_live(win) || row < 1 || row > cur.nmat) return;
    int e = material_entry(cur.colors, cur.matnos[static_cast<std::size_t>(row - 1)]);
    if (e < 0) return;
    cur.colors.colorIndex[static_cast<std::size_t>(e)] = static_cast<unsigned char>(colour);
    cur.colors.enabled[static_cast<std::size_t>(e)] = 1;
    if (row <= static_cast<long>(wd.buttons.size()))
        paletteSetColorButton(wd.buttons[static_cast<std::size_t>(row - 1)], colour, 0);
    // Must be set before apply_fields, since set_plot_fields takes the changed colour from these
    // two variables.
    picked_entry = e;
    picked_colour = colour;
    apply_fields(8);
}

// Marks the button as selected and opens the colour choice. The row goes along as the caller's
// value and comes back to color_selected_cb.
void material_button_cb(Widget w, XtPointer client, XtPointer) {
    long row = reinterpret_cast<long>(client);
    if (row < 1 || row > cur.nmat) return;
    int number = cur.matnos[static_cast<std::size_t>(row - 1)];
    int e = material_entry(cur.colors, number);
    if (e < 0) return;
    int colour = cur.colors.colorIndex[static_cast<std::size_t>(e)];
    paletteSetColorButton(w, colour, 1);
    char title[96];
    std::snprintf(title, sizeof title, "Selecting color for material %d in Filled Boundary plot.", number);
    paletteSelectColor(colour, title, color_selected_cb, row);
}

// Repaints only the buttons whose colour is among the changed palette indices.
void palette_changed_cb(int *indices, int count) {
    if (!attr_built(win) || !indices || count <= 0 || cur.nmat == 0) return;
    for (std::size_t p = 0; p < wd.buttons.size(); ++p) {
        int e = material_entry(cur.colors, cur.matnos[p]);
        if (e < 0) continue;
        int colour = cur.colors.colorIndex[static_cast<std::size_t>(e)];
        if (std::find(indices, indices + count, colour) != indices + count)
            paletteSetColorButton(wd.buttons[p], colour, 0);
    }
}

void legend_cb(Widget, XtPointer, XtPointer call) {
    cur.legend = attr_toggle_set(call);
    apply_fields(2);
}

// Runs for the toggle switched off as well as the one switched on, so a
// change of zone type applies twice.
void zone_type_cb(Widget, XtPointer client, XtPointer call) {
    long choice = reinterpret_cast<long>(client);
    // Only the toggle being switched on decides: choice 1 stores clean 0 and choice 2 stores clean
    // 1.
    if (attr_toggle_set(call) && (choice == 1 || choice == 2)) cur.clean = choice == 2;
    apply_fields(1);
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    Widget mc = attr_row(inner, "smatMCForm", 355, true);
    attr_label(mc, "smatMCLabel", "Material colors", 353);
    // The scrolled window is created empty; rebuild_rows fills it when update runs or the
    // materials change.
    wd.scrolled = XtVaCreateManagedWidget("smatMCScrolledWindow", xmScrolledWindowWidgetClass, mc,
                                          XmNscrollingPolicy, XmAUTOMATIC, XmNwidth, 246, XmNheight, 119, nullptr);
    set_help(wd.scrolled, 353);
    attr_stack(s, mc);
    Widget info = attr_row(inner, "smatInfoForm", 355);
    wd.legend = attr_toggle(info, "smatLegendToggle", "Legend", 5, legend_cb, nullptr);
    Widget zone = attr_row(info, "smatZoneTypeForm", 356);
    attr_label(zone, "smatZoneTypeLabel", "Zone\ntype", 356);
    Widget box = attr_radio_box(zone, "smatZoneTypeRadioBox", 356);
    wd.all = attr_toggle(box, "smatAllButton", "All zones", 356, zone_type_cb, reinterpret_cast<XtPointer>(1L), true);
    wd.clean = attr_toggle(box, "smatCleanOnlyButton", "Clean zones only (2D only)", 356, zone_type_cb,
                           reinterpret_cast<XtPointer>(2L), true);
    XtManageChild(zone);
    attr_stack(s, info);
    attr_stack(s, attr_control_area(win, inner));
    return inner;
}

// The mask arrives inside the pointer value itself. Its bits are independent: 3 copies zone type
// and legend and leaves the colours of the plot untouched.
void set_plot_fields(void *value, void *record, int n) {
    if (n <= 0) return;
    int mask = static_cast<int>(reinterpret_cast<long>(value));
    auto &r = *static_cast<SmatAttributes *>(record);
    if (mask & 1) r.clean = cur.clean;
    if (mask & 2) r.legend = cur.legend;
    if (mask & 4) {
        material_take_all(cur.colors, cur.matnos, r.colors, r.matnos);
        r.nmat = cur.nmat;
    }
    // Changes one entry only, so the other colours of the plot stay as they are.
    if (mask & 8) material_take_one(r.colors, picked_entry, picked_colour);
}

}  // namespace

SmatAttributes &smat_current() { return cur; }
SmatAttributes &smat_default() { return def; }

void smat_reset_window() {
    attr_reset_state(win);
    forget();
    loaded = def = cur = SmatAttributes{};
    picked_entry = 0;
    picked_colour = 2;
}

// Both pointers must be valid. A source without materials leaves the destination its own list,
// which lets loaded, where no list is ever stored, be copied over records that have one.
void smatCopyInto(const SmatAttributes *source, SmatAttributes *destination) {
    const SmatAttributes &s = *source;
    SmatAttributes &d = *destination;
    if (s.nmat > 0) {
        d.matnos = s.matnos;
        d.nmat = s.nmat;
    }
    d.clean = s.clean;
    d.legend = s.legend;
    material_copy_colors(s.colors, s.matnos, d.colors);
}

void smatReadConfig() {
    for (ConfigEntry *e = config_find_section("smat"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        if (!std::strcmp(k, "legend")) {
            if (!std::strcmp(v, "on")) loaded.legend = 1;
            if (!std::strcmp(v, "off")) loaded.legend = 0;
        } else if (!std::strcmp(k, "zonetype")) {
            for (int i = 0; i < 2; ++i)
                if (!std::strcmp(v, zone_types[i])) loaded.clean = i;
        } else {
            attr_read_common(win, k, v);
        }
    }
}

void smatLoadConfig() {
    smatReadConfig();
    smatCopyInto(&loaded, &cur);
    smatCopyInto(&loaded, &def);
}

// Saves the legend and zone type of the defaults; the material colours are not written.
void smatWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    ConfigEntry *c = config_new_entry("legend", def.legend ? "on" : "off", nullptr);
    c = config_new_entry("zonetype", zone_types[def.clean ? 1 : 0], c);
    config_add_section("smat", attr_write_common(win, c, viewable));
}

void smatInit() {
    paletteAddChangedCallback(palette_changed_cb);
    smatLoadConfig();
    attr_init(win);
}

void smatShow() { attr_show(win); }

// A null record loads the defaults into the window.
void smatSetAttributes(void *record) {
    smatCopyInto(record ? static_cast<SmatAttributes *>(record) : &def, &cur);
    update();
}

// 7 is 1 + 2 + 4. Bit 8 is not needed, because bit 4 already takes every colour.
void smatApply() { smatApplyFields(7); }

void smatApplyFields(int mask) {
    attr_apply_plot_mask(PLOT_SMAT, mask, set_plot_fields, "There were no FILLED BOUNDARY plots selected.");
}

void smatSetMaterials(int count, const int *numbers) {
    if (!material_set_numbers(count, numbers, cur.matnos, cur.nmat, cur.colors)) return;
    // Sends mask 4 alone, so the selected plots keep their own legend and zone type. This happens
    // whether or not automatic update is on.
    apply_to_selected_plots(active_window, PLOT_SMAT, reinterpret_cast<void *>(4L), set_plot_fields);
    if (attr_built(win)) rebuild_rows();
}

// The colours go out before the plot command. With the legend on and all zones shown the command
// reads "smat legend=on,var=", the variable, then ",clean=off". A plot without a record uses the
// defaults.
void smatFormatCommand(int window, int *counter, PlotRecord *plot, int all) {
    std::string v = attr_plot_variable("a", window, counter, plot);
    SmatAttributes &r = plot->attributes ? *static_cast<SmatAttributes *>(plot->attributes) : def;
    attr_send_colors("smat", r.colors, all);
    std::string text = std::string("smat legend=") + (r.legend ? "on" : "off") + ",var=" + v +
                       ",clean=" + (r.clean == 1 ? "on" : "off");
    send_command(text.c_str());
}

void *smatNewAttributes() { return material_new_record(def, smatCopyInto); }

// The record holds a vector, so it is made with new and filled by assignment; a byte copy would
// leave two records sharing one storage. It has to be released by smatFreeAttributes, whose delete
// runs the destructor.
void *smatCopyAttributes(const void *record) {
    auto *r = new SmatAttributes;
    smatCopyInto(static_cast<const SmatAttributes *>(record), r);
    return r;
}

void smatFreeAttributes(void *record) { delete static_cast<SmatAttributes *>(record); }
