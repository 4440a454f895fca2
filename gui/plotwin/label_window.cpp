// The label plot window: which nodes or zones are labelled, with what
// text, justification, height, colour and count.
#include "gui/plotwin/attr_windows.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/message_window.h"
#include "gui/shell/number_text.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/send_queue.h"

#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Builds label commands from two independent modes, one for nodes and one for zones: 0 means all,
// 1 the one named in the text field, 2 none. Settings begin as compiled, take config values in
// loaded and pass on to def and cur, which the widgets edit. Typed texts reach cur on Enter or
// through read_widgets, which skips the work while win.parsed is 1. Under auto update the toggles,
// menus and Enter go on to labelApply, which checks the modes against the texts before handing the
// whole record to the plots. labelFormatCommand turns such a record into a command.
int label_made = 0;

namespace {

// The starting point when the config sets nothing: all nodes and no zones labelled, at most 200
// labels, text height 0.02.
LabelAttributes make_compiled() {
    LabelAttributes r{};
    r.tc = 1;
    r.nodeMode = 0;
    r.zoneMode = 2;
    std::strcpy(r.string, "*");
    r.tht = 0.02f;
    r.toshow = 1;
    r.nlabels = 200;
    r.legend = 1;
    return r;
}
const LabelAttributes compiled = make_compiled();
// Must stay below compiled: variables in one file are initialised in order, and these three copy
// it at start-up.
LabelAttributes loaded = compiled, def = compiled, cur = compiled;

struct Widgets {
    Widget color, nodes, zones, node_label, node, zone_label, zone, flip, string_label, string, toshow, count,
        hjust, vjust, height, legend;
} wd;

// The position in each of these arrays is the value kept in the record, so the words, the menu
// items and the letters in labelFormatCommand must stay in the same order.
const char *const mode_words[3] = {"All", "One", "None"};
const char *const hjust_words[3] = {"Center", "Left", "Right"};
const char *const vjust_words[3] = {"Center", "Top", "Bottom"};
const char *const hjust_items[3] = {"labelHJCenterButton", "labelHJLeftButton", "labelHJRightButton"};
const char *const vjust_items[3] = {"labelVJCenterButton", "labelVJTopButton", "labelVJBottomButton"};

void forget() { wd = Widgets{}; }
// A plain assignment is enough here, and sets both the defaults and the working record back to the
// config settings.
void seed() { cur = def = loaded; }
void reset();
void make_default();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update();
void after_show() { paletteSetColorButton(wd.color, cur.tc, 0); }

AttrWindow win = {"label", 14, "Label plot attributes", "Label plot attributes", "Label", "label", 364, 10,
                  "labelControlAreaform", nullptr, "+49+160", posted_cb, unposted_cb, create_widgets, update, seed,
                  after_show, forget, labelApply, reset, make_default, &label_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

void auto_apply() {
    if (attr_auto_update()) labelApply();
}

void set_sensitivity() {
    // The string is used for labelling a single node or zone, so it is open for input when either
    // mode is 1.
    bool one = cur.nodeMode == 1 || cur.zoneMode == 1;
    attr_sensitive(wd.string_label, one);
    attr_sensitive(wd.string, one);
    attr_sensitive(wd.node_label, cur.nodeMode != 2);
    attr_sensitive(wd.node, cur.nodeMode != 2);
    attr_sensitive(wd.zone_label, cur.zoneMode != 2);
    attr_sensitive(wd.zone, cur.zoneMode != 2);
    // Flip swaps nodes and zones, which makes sense only when exactly one of them is None: nodes
    // All with zones None enables it, both All disables it.
    attr_sensitive(wd.flip, (cur.nodeMode == 2) != (cur.zoneMode == 2));
}

// Shows cur in the widgets. The texts are filled before the two toggles that notify, because under
// auto update those callbacks reach labelApply, which may read the texts back into cur.
void update() {
    if (!wd.legend) return;
    attr_set_toggle(wd.nodes, cur.nodeMode != 2);
    attr_set_toggle(wd.zones, cur.zoneMode != 2);
    attr_set_text(wd.node, cur.node);
    attr_set_text(wd.zone, cur.zone);
    attr_set_text(wd.string, cur.string);
    attr_option_show(wd.hjust, hjust_items[attr_clamp(cur.hjust, 0, 2)]);
    attr_option_show(wd.vjust, vjust_items[attr_clamp(cur.vjust, 0, 2)]);
    attr_set_text(wd.height, number_text("%g", cur.tht).c_str());
    char text[32];
    std::snprintf(text, sizeof text, "%d", cur.nlabels);
    attr_set_text(wd.count, text);
    // With notification: their callbacks run as if the user set them.
    attr_set_toggle(wd.toshow, cur.toshow, true);
    attr_set_toggle(wd.legend, cur.legend, true);
    paletteSetColorButton(wd.color, cur.tc, 1);
    set_sensitivity();
    // Set at the end because mode_changed, the value-changed handler of the node and zone texts,
    // clears it.
    win.parsed = 1;
}

// Node and zone texts are numbers or offsets; anything else is refused and
// the field keeps its value.
void take_plain(char *field, std::size_t size, const std::string &text, const char *what) {
    if (attr_check_plain(what, text.c_str())) attr_copy_text(field, size, text.c_str());
}

void read_widgets() {
    if (attr_live(win)) paletteSetColorButton(wd.color, cur.tc, 1);
    // Either cur is up to date or the widgets were not built, so there is nothing to read. Reading
    // anyway would fetch texts from widgets that do not exist.
    if (win.parsed || !wd.node) {
        win.parsed = 1;
        return;
    }
    take_plain(cur.node, sizeof cur.node, attr_get_text(wd.node), "node");
    take_plain(cur.zone, sizeof cur.zone, attr_get_text(wd.zone), "zone");
    attr_copy_text(cur.string, sizeof cur.string, attr_get_text(wd.string).c_str());
    attr_read_float(wd.height, &cur.tht);
    attr_read_int(wd.count, &cur.nlabels);
    win.parsed = 1;
}

void reset() { attr_reset_record(cur, def, update, labelApply); }

void make_default() { attr_make_default(def, cur, read_widgets); }

// Shared by nodes and zones; mode refers to the matching field of cur. Switching on picks One if
// the text field holds something and All if it is empty, switching off gives None.
void mode_toggle(int &mode, Widget text, XtPointer call) {
    if (attr_toggle_set(call))
        mode = attr_get_text(text).empty() ? 0 : 1;
    else
        mode = 2;
    set_sensitivity();
    auto_apply();
}
void node_toggle_cb(Widget, XtPointer, XtPointer call) { mode_toggle(cur.nodeMode, wd.node, call); }
void zone_toggle_cb(Widget, XtPointer, XtPointer call) { mode_toggle(cur.zoneMode, wd.zone, call); }

// Runs as the user types and keeps the mode in step with the text: typing "5" turns All into One,
// and clearing the field turns One back into All. None is left alone when the text is empty.
// Nothing is applied yet; clearing win.parsed makes the next read_widgets pick the text up.
void mode_changed(int &mode, Widget text) {
    win.parsed = 0;
    if (!attr_get_text(text).empty()) {
        if (mode != 1) {
            mode = 1;
            set_sensitivity();
        }
    } else {
        if (mode != 2) mode = 0;
        set_sensitivity();
    }
}
void node_changed_cb(Widget, XtPointer, XtPointer) { mode_changed(cur.nodeMode, wd.node); }
void zone_changed_cb(Widget, XtPointer, XtPointer) { mode_changed(cur.zoneMode, wd.zone); }

void node_activate_cb(Widget, XtPointer, XtPointer) {
    // Copies just this field and leaves win.parsed alone, so labelApply can still read other texts
    // that were typed but not entered.
    take_plain(cur.node, sizeof cur.node, attr_get_text(wd.node), "node");
    auto_apply();
}
void zone_activate_cb(Widget, XtPointer, XtPointer) {
    take_plain(cur.zone, sizeof cur.zone, attr_get_text(wd.zone), "zone");
    auto_apply();
}
void string_activate_cb(Widget, XtPointer, XtPointer) {
    attr_copy_text(cur.string, sizeof cur.string, attr_get_text(wd.string).c_str());
    auto_apply();
}

void flip_cb(Widget, XtPointer, XtPointer) {
    // The button is enabled only when one side is None, so the zones toggle alone tells the
    // direction.
    if (XmToggleButtonGetState(wd.zones)) {
        attr_set_toggle(wd.nodes, 1);
        attr_set_toggle(wd.zones, 0);
        // The toggles were set without notification, so mode_toggle does not run and the modes are
        // set by hand. This also avoids applying twice. The side switched on becomes All or One by
        // its text, as in mode_toggle.
        cur.nodeMode = attr_get_text(wd.node).empty() ? 0 : 1;
        cur.zoneMode = 2;
    } else {
        attr_set_toggle(wd.nodes, 0);
        attr_set_toggle(wd.zones, 1);
        cur.zoneMode = attr_get_text(wd.zone).empty() ? 0 : 1;
        cur.nodeMode = 2;
    }
    set_sensitivity();
    auto_apply();
}

void count_toggle_cb(Widget, XtPointer, XtPointer call) {
    cur.toshow = attr_toggle_set(call);
    // The count field matters only while toshow is on; otherwise labelFormatCommand sends "all".
    // update relies on this callback to set the field's sensitivity.
    attr_sensitive(wd.count, cur.toshow);
    auto_apply();
}
void count_activate_cb(Widget, XtPointer, XtPointer) {
    attr_read_int(wd.count, &cur.nlabels);
    auto_apply();
}
void height_activate_cb(Widget, XtPointer, XtPointer) {
    attr_read_float(wd.height, &cur.tht);
    auto_apply();
}
void hjust_cb(Widget, XtPointer client, XtPointer) {
    // Menu items count from 1 and the stored value from 0, so the first item, Center, becomes 0.
    cur.hjust = static_cast<int>(reinterpret_cast<long>(client)) - 1;
    auto_apply();
}
void vjust_cb(Widget, XtPointer client, XtPointer) {
    cur.vjust = static_cast<int>(reinterpret_cast<long>(client)) - 1;
    auto_apply();
}
void legend_cb(Widget, XtPointer, XtPointer call) {
    cur.legend = attr_toggle_set(call);
    auto_apply();
}

void color_selected_cb(int colour, unsigned long, long) {
    // The colour selector is separate, so this window may be gone when the choice arrives.
    if (!attr_live(win)) return;
    cur.tc = colour;
    paletteSetColorButton(wd.color, cur.tc, 0);
    auto_apply();
}
void color_button_cb(Widget, XtPointer, XtPointer) {
    paletteSetColorButton(wd.color, cur.tc, 1);
    paletteSelectColor(cur.tc, "Selecting text color for Label plot.", color_selected_cb, 0);
}
void palette_changed_cb(int *indices, int count) {
    // The palette can change before the window is built, when there is no button to repaint.
    if (!attr_built(win) || !indices || count <= 0) return;
    for (int i = 0; i < count; ++i)
        if (indices[i] == cur.tc) paletteSetColorButton(wd.color, cur.tc, 0);
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    Widget color = attr_row(inner, "labelTextColorForm", 364);
    wd.color = attr_color_button(color, "labelTextColorButton", 17, color_button_cb, nullptr);
    attr_label(color, "labelTextColorLabel", "Text color", 17);
    attr_stack(s, color);
    attr_stack(s, attr_label(inner, "labelLabelLabel", "Label", -1));
    // Laid out horizontally, so XmNnumColumns counts rows: 21 children make 7 rows of three. The
    // order of creation decides the cell, and the empty labels below fill middle cells; adding or
    // removing one child would shift all that follow.
    Widget info = XtVaCreateWidget("labelInfoForm", xmRowColumnWidgetClass, inner, XmNorientation, XmHORIZONTAL,
                                   XmNpacking, XmPACK_COLUMN, XmNnumColumns, 7, nullptr);
    wd.nodes = attr_toggle(info, "labelNodeToggleButton", "Nodes", 358, node_toggle_cb, nullptr);
    wd.node_label = attr_label(info, "labelNodeOneLabel", "if one, # or offset", 359);
    wd.node = attr_text(win, info, "labelNodenumText", 10, 21, 359, node_activate_cb, nullptr);
    // Besides the Enter callback, each keystroke must be seen so that the mode can change between
    // All and One.
    XtAddCallback(wd.node, XmNvalueChangedCallback, node_changed_cb, nullptr);
    wd.zones = attr_toggle(info, "labelZoneToggleButton", "Zones", 365, zone_toggle_cb, nullptr);
    wd.zone_label = attr_label(info, "labelZoneOneLabel", "if one, # or offset", 366);
    wd.zone = attr_text(win, info, "labelZonenumText", 10, 21, 366, zone_activate_cb, nullptr);
    XtAddCallback(wd.zone, XmNvalueChangedCallback, zone_changed_cb, nullptr);
    wd.flip = attr_button(info, "labelFlipPushButton", "Flip", -1, flip_cb, nullptr);
    wd.string_label = attr_label(info, "labelStringLabel", "String", 361);
    wd.string = attr_text(win, info, "labelStringText", 10, 21, 361, string_activate_cb, nullptr);
    wd.toshow = attr_toggle(info, "labelToShowToggleButton", "Number of labels to show", 360, count_toggle_cb,
                            nullptr);
    attr_label(info, "labelToShowSpace", "", -1);
    wd.count = attr_text(win, info, "labelToShowText", 10, 21, 360, count_activate_cb, nullptr);
    attr_label(info, "labelHorizJustLabel", "Horizontal justification", 357);
    attr_label(info, "labelHorizJustSpace", "", -1);
    static const AttrItem h[3] = {{hjust_items[0], "Center"}, {hjust_items[1], "Left"}, {hjust_items[2], "Right"}};
    wd.hjust = attr_option_menu(info, "labelHorizJustOptionMenu", "", "pulldownMenu5", h, 3, 357, hjust_cb);
    attr_label(info, "labelVertJustLabel", "Vertical justification", 363);
    attr_label(info, "labelVertJustSpace", "", -1);
    static const AttrItem v[3] = {{vjust_items[0], "Center"}, {vjust_items[1], "Top"}, {vjust_items[2], "Bottom"}};
    wd.vjust = attr_option_menu(info, "labelVertJustOptionMenu", "", "pulldownMenu2", v, 3, 363, vjust_cb);
    attr_label(info, "labelTextHeightLabel", "Text height", 362);
    attr_label(info, "labelTextHeightSpace", "", -1);
    wd.height = attr_text(win, info, "labelTextHeightText", 10, 10, 362, height_activate_cb, nullptr);
    attr_stack(s, info);
    wd.legend = attr_toggle(inner, "labelLegendToggleButton", "Legend", 5, legend_cb, nullptr);
    attr_stack(s, wd.legend);
    attr_stack(s, attr_control_area(win, inner));
    return inner;
}

// Any word other than "One" or "None", a misspelt one included, means All.
int mode_from_setting(const char *v) { return !std::strcmp(v, "One") ? 1 : !std::strcmp(v, "None") ? 2 : 0; }

// All gives "all", One puts the text in braces, so "12" becomes "{12}", and None gives an empty
// string, which labelFormatCommand takes as a sign to leave that part out.
std::string node_part(int mode, const char *text) {
    if (mode == 0) return "all";
    if (mode == 1) return std::string("{") + text + "}";
    return "";
}

}  // namespace

LabelAttributes &label_current() { return cur; }
LabelAttributes &label_default() { return def; }

void label_reset_window() {
    attr_reset_state(win);
    forget();
    loaded = def = cur = compiled;
}

void labelReadConfig() {
    for (ConfigEntry *e = config_find_section("label"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        if (!std::strcmp(k, "textcolor")) {
            int i = paletteColorIndex(v);
            // A colour name that is not found gives -1, which is replaced by colour 1, the same as
            // the compiled setting.
            loaded.tc = i == -1 ? 1 : i;
        } else if (!std::strcmp(k, "n_all_or_one")) {
            loaded.nodeMode = mode_from_setting(v);
        } else if (!std::strcmp(k, "z_all_or_one")) {
            loaded.zoneMode = mode_from_setting(v);
        } else if (!std::strcmp(k, "node") || !std::strcmp(k, "zone")) {
            // Both keys share a branch, and the first letter tells them apart. Text that fails the
            // check leaves the earlier value in place.
            char *field = k[0] == 'n' ? loaded.node : loaded.zone;
            if (attr_check_plain(k, v)) attr_copy_text(field, 81, v);
        } else if (!std::strcmp(k, "string")) {
            attr_copy_text(loaded.string, sizeof loaded.string, v);
        } else if (!std::strcmp(k, "horizjust") || !std::strcmp(k, "vertjust")) {
            const char *const *words = k[0] == 'h' ? hjust_words : vjust_words;
            for (int i = 0; i < 3; ++i)
                if (!std::strcmp(v, words[i])) (k[0] == 'h' ? loaded.hjust : loaded.vjust) = i;
        } else if (!std::strcmp(k, "textheight")) {
            float f;
            // A height that does not parse keeps the earlier one. nlabels below behaves the same
            // way, since sscanf stores nothing when it fails.
            if (std::sscanf(v, "%f", &f) == 1) loaded.tht = f;
        } else if (!std::strcmp(k, "toshow")) {
            // Only the exact word "Off" switches this off, with a capital, while legend expects
            // "off" in lower case. labelWriteConfig writes them in just these forms, so both sides
            // must change together.
            loaded.toshow = std::strcmp(v, "Off") != 0;
        } else if (!std::strcmp(k, "legend")) {
            loaded.legend = std::strcmp(v, "off") != 0;
        } else if (!std::strcmp(k, "nlabels")) {
            std::sscanf(v, "%d", &loaded.nlabels);
        } else {
            attr_read_common(win, k, v);
        }
    }
}

// Writes def, so changes in cur are saved only once they have been made the default. The modes and
// justifications are clamped because they index arrays of three words.
void labelWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    char text[32];
    paletteColorName(def.tc, text);
    ConfigEntry *c = config_new_entry("textcolor", text, nullptr);
    c = config_new_entry("n_all_or_one", mode_words[attr_clamp(def.nodeMode, 0, 2)], c);
    c = config_new_entry("node", def.node, c);
    c = config_new_entry("z_all_or_one", mode_words[attr_clamp(def.zoneMode, 0, 2)], c);
    c = config_new_entry("zone", def.zone, c);
    c = config_new_entry("string", def.string, c);
    c = config_new_entry("horizjust", hjust_words[attr_clamp(def.hjust, 0, 2)], c);
    c = config_new_entry("vertjust", vjust_words[attr_clamp(def.vjust, 0, 2)], c);
    c = config_new_entry("textheight", number_text("%g", def.tht).c_str(), c);
    c = config_new_entry("toshow", def.toshow ? "On" : "Off", c);
    c = config_new_entry("legend", def.legend ? "on" : "off", c);
    std::snprintf(text, sizeof text, "%d", def.nlabels);
    c = config_new_entry("nlabels", text, c);
    config_add_section("label", attr_write_common(win, c, viewable));
}

void labelInit() {
    paletteAddChangedCallback(palette_changed_cb);
    labelReadConfig();
    // Has to follow labelReadConfig, or the config settings would stay in loaded and not reach the
    // defaults or the window.
    cur = def = loaded;
    attr_init(win);
}

void labelShow() { attr_show(win); }

void labelSetAttributes(void *record) {
    // Records are compared field by field, with texts compared only up to their end, so leftover
    // bytes behind a shorter text do not count as a difference. A new field has to be added here,
    // or two records differing only in it would pass as equal.
    attr_set_record(cur, def, record, read_widgets, update, [](const LabelAttributes &a, const LabelAttributes &b) {
        return a.tc == b.tc && a.nodeMode == b.nodeMode && a.zoneMode == b.zoneMode && !std::strcmp(a.node, b.node) &&
               !std::strcmp(a.zone, b.zone) && !std::strcmp(a.string, b.string) && a.hjust == b.hjust &&
               a.vjust == b.vjust && a.tht == b.tht && a.toshow == b.toshow && a.legend == b.legend &&
               a.nlabels == b.nlabels;
    });
}

void labelApply() {
    // The checks below look at cur, so typed texts must be brought in first.
    read_widgets();
    const char *error = nullptr;
    // The first failing test decides the message, and nothing is sent. Nodes and zones may both be
    // One, in which case each needs its own text while the string is shared.
    if (cur.nodeMode == 2 && cur.zoneMode == 2)
        error = "Apply aborted.  Both nodes and zones are set to None.  You must label at least one node or zone.";
    else if (cur.nodeMode == 1 && !cur.node[0])
        error = "Apply aborted.  You must specify the node you wish to label.";
    else if (cur.nodeMode == 1 && !cur.string[0])
        error = "Apply aborted.  You must specify a string for your label.";
    else if (cur.zoneMode == 1 && !cur.zone[0])
        error = "Apply aborted.  You must specify the zone you wish to label.";
    else if (cur.zoneMode == 1 && !cur.string[0])
        error = "Apply aborted.  You must specify a string for your label.";
    if (error) {
        show_message(0, error);
        return;
    }
    // The record is passed as an address and a size and is copied elsewhere as plain bytes, so it
    // must stay free of members that own memory, such as std::string.
    attr_apply_plot(PLOT_LABEL, &cur, sizeof cur, "There were no LABEL plots selected.");
}

// With node mode 1, text "12" and zone mode 0 the command starts "label
// type=nz,node={12},zone=all". With zones None, the type is "n" and the zone part is left out. A
// plot without a record uses def.
void labelFormatCommand(int window, int *counter, PlotRecord *plot, int) {
    std::string v = attr_plot_variable("a", window, counter, plot);
    const LabelAttributes &r = plot->attributes ? *static_cast<LabelAttributes *>(plot->attributes) : def;
    std::string n = node_part(r.nodeMode, r.node), z = node_part(r.zoneMode, r.zone);
    std::string string = quoted_name(r.string);
    // The string argument is always sent, so an empty result is replaced by a pair of quotes to
    // keep the command well formed.
    if (string.empty()) string = "\"\"";
    const char *type = !n.empty() && !z.empty() ? "nz" : !n.empty() ? "n" : !z.empty() ? "z" : "n";
    std::string text = std::string("label type=") + type;
    if (!n.empty()) text += ",node=" + n;
    if (!n.empty() && !z.empty()) text += ",zone=" + z;
    if (n.empty()) text += ",zone=" + z;
    static const char hj[3] = {'c', 'l', 'r'}, vj[3] = {'c', 't', 'b'};
    char tail[160];
    std::snprintf(tail, sizeof tail, ",hjust=%c,vjust=%c,tc=%d,tht=%s,nlabels=", hj[attr_clamp(r.hjust, 0, 2)],
                  vj[attr_clamp(r.vjust, 0, 2)], r.tc, number_text("%g", r.tht).c_str());
    // nlabels takes the number only when toshow is on: 200 gives "nlabels=200", and with toshow
    // off it reads "nlabels=all" whatever the stored count is.
    text += ",string=" + string + tail + (r.toshow ? std::to_string(r.nlabels) : std::string("all")) + ",var=" + v +
            ",legend=" + (r.legend ? "on" : "off");
    send_command(text.c_str());
}

void *labelNewAttributes() { return labelCopyAttributes(&def); }

// A byte copy is enough because the record holds its texts in fixed arrays; labelNewAttributes
// uses it to start a plot from def.
void *labelCopyAttributes(const void *record) { return attr_copy_plain(record, sizeof(LabelAttributes)); }
