// The orthogonal slice operator window: a plane perpendicular to the X, Y
// or Z axis, placed by a percentage along the axis, a coordinate, or a
// zone (a logical index, optionally in a group, or a zone number,
// optionally in a block).
#include "gui/plotwin/op_windows.h"
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/help.h"
#include "gui/shell/number_text.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include <Xm/ScrollBar.h>

#include <cstdio>
#include <cstring>
#include <string>

// Keeps a slice plane's settings in step between the window, the config and the operator command
// text. cur.mode decides whether the percentage, the coordinate or the zone counts, and zonemode
// with the group and block flags refines the zone case; values not in use stay in the record.
// commit moves one text field into cur and writes the stored value back, and text_cb, read_widgets
// and set_mode all rely on it. Because set_mode reads every text, the texts must match cur before
// update calls it. Config values pass through loaded into def and cur, and def is what gets saved.
int oslice_made = 0;

namespace {

// The three ones after nindex fill index[0] to index[2]. Formatted, this record ends in ", py =
// 50)": axis 1 is y, and mode 0 takes the percentage.
const OsliceAttributes compiled = {1, 0, 50, 0.0f, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0};
OsliceAttributes loaded = compiled, def = compiled, cur = compiled;

// These words are both the toggle labels and the config values, so changing one also changes which
// saved configs can be read.
const char *const axis_words[3] = {"X", "Y", "Z"};
const char *const mode_words[3] = {"Percent", "Coordinate", "Zone"};
const char *const zonemode_words[2] = {"Index", "Zone"};

struct Widgets {
    Widget axis[3], mode[3], percent, bar, coordinate, zone_index, index, use_group, group, zone_zone, zone, use_block,
        block;
} wd;

// A null wd.percent is what update and read_widgets take to mean that there is no window to work
// on.
void forget() { wd = Widgets{}; }
void seed() { cur = def = loaded; }
void reset();
void make_default();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update();

// Filled by position. The null between seed and forget is the slot where the mesh window has its
// after_show.
AttrWindow win = {"oslice", 17, "Orthogonal slice attributes", "Orthogonal slice attributes", "Orthogonal slice",
                  "oslice", 419, 11, nullptr, "osliceDismissButtton", "+16+96", posted_cb, unposted_cb,
                  create_widgets, update, seed, nullptr, forget, osliceApply, reset, make_default, &oslice_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

void auto_apply() {
    if (attr_auto_update()) osliceApply();
}

// Any nindex other than 1 shows all three numbers. An entry of "3,5" therefore comes back with the
// stored third number added, and reading that text again gives nindex 3; the command text treats 2
// and 3 alike.
std::string index_text(const OsliceAttributes &r) {
    if (r.nindex == 1) return std::to_string(r.index[0]);
    return std::to_string(r.index[0]) + " " + std::to_string(r.index[1]) + " " + std::to_string(r.index[2]);
}

void show_percent() {
    attr_set_text(wd.percent, std::to_string(cur.percent).c_str());
    // Setting XmNvalue this way does not run the bar's callbacks, so cur.percent is not replaced
    // by a value rounded through the bar's position.
    if (wd.bar) XtVaSetValues(wd.bar, XmNvalue, oslice_percent_position(cur.percent), nullptr);
}

// Field numbers of the six text fields.
enum { PERCENT, COORDINATE, INDEX, ZONE, GROUP, BLOCK };

// When no number can be read, sscanf leaves the field alone and the old value is shown again. With
// 7 stored, "abc" goes back to 7, while "12abc" stores and shows 12.
void read_int(Widget w, int *field) {
    std::sscanf(attr_get_text(w).c_str(), "%d", field);
    attr_set_text(w, std::to_string(*field).c_str());
}

// Reads one field into the current record and shows the stored value.
void commit(int field) {
    switch (field) {
    case PERCENT:
        std::sscanf(attr_get_text(wd.percent).c_str(), "%d", &cur.percent);
        show_percent();
        break;
    case COORDINATE:
        std::sscanf(attr_get_text(wd.coordinate).c_str(), "%lf", &cur.coordinate);
        attr_set_text(wd.coordinate, exact_text("%g", cur.coordinate).c_str());
        break;
    case INDEX:
        // The parser also sets cur.nindex, so index_text below already uses the new count.
        oslice_parse_index(attr_get_text(wd.index).c_str(), &cur);
        attr_set_text(wd.index, index_text(cur).c_str());
        break;
    case ZONE:
        read_int(wd.zone, &cur.zone);
        break;
    case GROUP:
        read_int(wd.group, &cur.group);
        break;
    case BLOCK:
        read_int(wd.block, &cur.block);
        break;
    }
}

void read_widgets() {
    if (win.parsed || !wd.percent) {
        win.parsed = 1;
        return;
    }
    // Only the fields in use are read, so a greyed-out text cannot alter the record here. Mode 2
    // with zonemode 1 and useblock 1 reads ZONE and BLOCK; the group and block flags count in
    // every mode.
    if (cur.mode == 0) commit(PERCENT);
    if (cur.mode == 1) commit(COORDINATE);
    if (cur.mode == 2) commit(cur.zonemode == 0 ? INDEX : ZONE);
    if (cur.usegroup == 1) commit(GROUP);
    if (cur.useblock == 1) commit(BLOCK);
    win.parsed = 1;
}

void set_axis(int axis) {
    for (int a = 0; a < 3; ++a) attr_set_toggle(wd.axis[a], a == axis);
}

// Changes only the widgets; callers store zonemode themselves. The group and block flags come from
// cur, so those must be current before the call.
void set_zone_mode(int kind) {
    attr_set_toggle(wd.zone_index, kind == 0);
    attr_set_toggle(wd.zone_zone, kind == 1);
    attr_sensitive(wd.index, kind == 0);
    attr_sensitive(wd.use_group, kind == 0);
    // Needs both conditions: the group text is live only with a logical index and the group toggle
    // on. The block text follows the same pattern for zone numbers.
    attr_sensitive(wd.group, kind == 0 && cur.usegroup == 1);
    attr_sensitive(wd.zone, kind == 1);
    attr_sensitive(wd.use_block, kind == 1);
    attr_sensitive(wd.block, kind == 1 && cur.useblock == 1);
}

void set_mode(int mode) {
    // Reads all six texts, so what was typed for the old mode is kept before its fields are greyed
    // out. The loop depends on PERCENT being the first and BLOCK the last enum value, with no
    // gaps.
    for (int f = PERCENT; f <= BLOCK; ++f) commit(f);
    attr_set_toggle(wd.use_group, cur.usegroup);
    attr_set_toggle(wd.use_block, cur.useblock);
    for (int m = 0; m < 3; ++m) attr_set_toggle(wd.mode[m], m == mode);
    attr_sensitive(wd.percent, mode == 0);
    attr_sensitive(wd.bar, mode == 0);
    attr_sensitive(wd.coordinate, mode == 1);
    attr_sensitive(wd.zone_index, mode == 2);
    attr_sensitive(wd.zone_zone, mode == 2);
    if (mode == 2) {
        // Among the zone widgets, zonemode decides which are live. In the other modes the toggles
        // still show the stored choice but the whole group is greyed out.
        set_zone_mode(cur.zonemode);
    } else {
        attr_set_toggle(wd.zone_index, cur.zonemode == 0);
        attr_set_toggle(wd.zone_zone, cur.zonemode == 1);
        for (Widget w : {wd.index, wd.use_group, wd.group, wd.zone, wd.use_block, wd.block}) attr_sensitive(w, 0);
    }
    if (mode == 0) show_percent();
}

void update() {
    if (!wd.percent) return;
    // The six texts are filled before set_mode below, which reads them all back into cur. In the
    // other order, old text on screen would overwrite the record that is to be shown.
    show_percent();
    attr_set_text(wd.coordinate, exact_text("%g", cur.coordinate).c_str());
    attr_set_text(wd.index, index_text(cur).c_str());
    attr_set_text(wd.zone, std::to_string(cur.zone).c_str());
    attr_set_text(wd.group, std::to_string(cur.group).c_str());
    attr_set_text(wd.block, std::to_string(cur.block).c_str());
    set_axis(cur.axis);
    set_mode(cur.mode);
    // Texts and record now agree, so read_widgets has nothing to fetch.
    win.parsed = 1;
}

void reset() { attr_reset_record(cur, def, update, osliceApply); }
void make_default() { attr_make_default(def, cur, read_widgets); }

// Undoes value(): the callbacks carry small integers in the pointer itself, so it must never be
// dereferenced.
int client_value(XtPointer client) { return static_cast<int>(reinterpret_cast<long>(client)); }

// Runs for the toggle switched off too; the axis chosen last stays set.
void axis_cb(Widget, XtPointer client, XtPointer) {
    set_axis(client_value(client));
    cur.axis = client_value(client);
    auto_apply();
}
void mode_cb(Widget, XtPointer client, XtPointer) {
    // Commits the texts still on screen before the new mode is stored and possibly applied.
    set_mode(client_value(client));
    cur.mode = client_value(client);
    auto_apply();
}
void zone_mode_cb(Widget, XtPointer client, XtPointer) {
    set_zone_mode(client_value(client));
    cur.zonemode = client_value(client);
    auto_apply();
}
void use_group_cb(Widget, XtPointer, XtPointer call) {
    // Stored in cur because set_zone_mode looks there when it decides whether the group text is
    // live.
    cur.usegroup = attr_toggle_set(call);
    attr_sensitive(wd.group, cur.usegroup);
}
void use_block_cb(Widget, XtPointer, XtPointer call) {
    cur.useblock = attr_toggle_set(call);
    attr_sensitive(wd.block, cur.useblock);
}
void scroll_cb(Widget, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmScrollBarCallbackStruct *>(call);
    // Turns the bar's 0 to 169 into a percentage, so the far end gives 100 and position 84 gives
    // 49.
    int percent = oslice_position_percent(cb->value);
    attr_set_text(wd.percent, std::to_string(percent).c_str());
    // While the slider is being dragged only the text follows. The record and any automatic apply
    // wait for a callback with another reason, so a drag does not send a command for every step.
    if (cb->reason == XmCR_DRAG) return;
    cur.percent = percent;
    auto_apply();
}
void text_cb(Widget, XtPointer client, XtPointer) {
    // Unlike in the mesh window, Enter stores the value at once, even with auto update off.
    // osliceApply depends on this, as it skips read_widgets when auto update is on.
    commit(client_value(client));
    auto_apply();
}

// The integer travels as the pointer value, so there is no storage to keep alive or free.
// client_value reverses it.
XtPointer value(long v) { return reinterpret_cast<XtPointer>(v); }

// The field number becomes the client data, which lets one text_cb serve all six texts.
Widget text(Widget parent, const char *name, int help, int field) {
    return attr_text(win, parent, name, 5, 19, help, text_cb, value(field));
}

// Rows are managed once their children exist, inner ones before the forms around them, so layout
// runs with the contents in place.
Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    Widget info = attr_row(inner, "osliceInfoForm", 419, true);
    Widget axis = attr_row(info, "osliceAxisForm", 414);
    attr_label(axis, "osliceAxisLabel", "Axis", 414);
    Widget box = attr_radio_box(axis, "osliceCoordRadioBox", 414);
    static const char *const axis_names[3] = {"osliceXAxisToggleButton", "osliceYAxisToggleButton",
                                              "osliceZAxisToggleButton"};
    for (int a = 0; a < 3; ++a)
        wd.axis[a] = attr_toggle(box, axis_names[a], axis_words[a], 414, axis_cb, value(a), true);
    XtManageChild(axis);
    attr_label(info, "osliceSliceByLabel", "Slice by", 415);
    Widget frame = attr_row(info, "osliceSliceByFrame", 415, true);
    Widget by_form = attr_row(frame, "osliceSliceByForm", 415, true);
    Widget by = attr_row(by_form, "osliceByForm", 415);
    static const char *const mode_names[3] = {"oslicePercentToggleButton", "osliceCoordinateToggleButton",
                                              "osliceZoneToggleButton"};
    static const int mode_help[3] = {417, 416, 418};
    for (int m = 0; m < 3; ++m)
        wd.mode[m] = attr_toggle(by, mode_names[m], mode_words[m], mode_help[m], mode_cb, value(m));
    XtManageChild(by);
    Widget percent = attr_row(by_form, "oslicePercentForm", 417);
    wd.percent = text(percent, "oslicePercentText", 417, PERCENT);
    // The highest value a Motif scroll bar reaches is maximum minus slider size: 179 - 10 = 169.
    // Both conversion functions use that 169, so these resources and the functions must change
    // together.
    wd.bar = XtVaCreateManagedWidget("oslicePercentScrollBar", xmScrollBarWidgetClass, percent, XmNorientation,
                                     XmHORIZONTAL, XmNwidth, 180, XmNminimum, 0, XmNmaximum, 179, XmNsliderSize, 10,
                                     XmNincrement, 2, nullptr);
    set_help(wd.bar, 417);
    // Arrow clicks, page steps, jumps to either end and drags all go to scroll_cb, which treats
    // only the drag differently.
    for (const char *reason : {XmNvalueChangedCallback, XmNincrementCallback, XmNdecrementCallback,
                               XmNpageIncrementCallback, XmNpageDecrementCallback, XmNtoTopCallback,
                               XmNtoBottomCallback, XmNdragCallback})
        XtAddCallback(wd.bar, reason, scroll_cb, nullptr);
    XtManageChild(percent);
    Widget coordinate = attr_row(by_form, "osliceCoordinateForm", 416);
    wd.coordinate = text(coordinate, "osliceCoordinateText", 416, COORDINATE);
    XtManageChild(coordinate);
    Widget zone = attr_row(by_form, "osliceZoneForm", 418, true);
    wd.zone_index = attr_toggle(zone, "osliceZoneIndexToggleButton", "Logical index", 418, zone_mode_cb, value(0));
    wd.index = text(zone, "osliceIndexText", 418, INDEX);
    wd.use_group = attr_toggle(zone, "osliceGroupToggleButton", "Group", 418, use_group_cb, nullptr);
    wd.group = text(zone, "osliceGroupText", 418, GROUP);
    wd.zone_zone = attr_toggle(zone, "osliceZoneZoneToggleButton", "Zone number", 418, zone_mode_cb, value(1));
    wd.zone = text(zone, "osliceZoneText", 418, ZONE);
    wd.use_block = attr_toggle(zone, "osliceBlockToggleButton", "Block", 418, use_block_cb, nullptr);
    wd.block = text(zone, "osliceBlockText", 418, BLOCK);
    XtManageChild(zone);
    XtManageChild(by_form);
    XtManageChild(frame);
    attr_stack(s, info);
    attr_stack(s, attr_control_area(win, inner));
    return inner;
}

void answer_cb(int reply) {  // 1: Yes, 2: No
    // Any other reply does nothing. The new operator takes its settings from cur, through the
    // function registered in osliceInit.
    if (reply == 1) apply_oslice_operator(1);
}

template <std::size_t N>
void read_word(const char *value, const char *const (&words)[N], int *field) {
    // The bound comes from the array's own size. A word that matches nothing leaves the field as
    // it was, so the stored number is always a valid position in words.
    for (std::size_t i = 0; i < N; ++i)
        if (!std::strcmp(value, words[i])) *field = static_cast<int>(i);
}

}  // namespace

int oslice_percent_position(int percent) {
    // Truncates and then limits the result to the bar's range: 50 gives 84.5 and so 84, 150 stops
    // at 169 and -5 at 0. Only the bar is limited; the percentage in the record stays as entered.
    double q = percent / 100.0 * 169;
    if (q < 0) return 0;
    if (q > 169) return 169;
    return static_cast<int>(q);
}

// Truncates as well, so a round trip can lose one: 50 becomes position 84, which becomes 49. For
// this reason the bar is set from the record and read only when the user moves it.
int oslice_position_percent(int position) { return static_cast<int>(position / 169.0 * 100); }

int oslice_count_tokens(const char *text) {
    // strnlen stops at the terminator, so shorter text is not read past its end.
    // oslice_parse_index cuts at the same 39, which keeps the count in line with the text it
    // scans.
    std::string t(text, strnlen(text, 39));
    int tokens = 0;
    bool in = false;
    for (char c : t) {
        bool word = c != ' ' && c != ',';
        // Counts only the step from separator to word, so repeated separators add nothing: "1,
        // 2,,3" gives 3.
        if (word && !in) ++tokens;
        in = word;
    }
    return tokens;
}

void oslice_parse_index(const char *text, OsliceAttributes *r) {
    std::string t(text, strnlen(text, 39));
    // sscanf skips blanks between numbers but would stop at a comma.
    for (char &c : t)
        if (c == ',') c = ' ';
    int tokens = oslice_count_tokens(text);
    // Kept within 1 to 3. Empty text gives nindex 1 and leaves index[0] unchanged; "4 5 6 7" gives
    // 3 and the 7 is ignored.
    r->nindex = tokens < 1 ? 1 : tokens > 3 ? 3 : tokens;
    if (r->nindex == 1)
        std::sscanf(t.c_str(), "%d", &r->index[0]);
    else
        std::sscanf(t.c_str(), "%d %d %d", &r->index[0], &r->index[1], &r->index[2]);
}

OsliceAttributes &oslice_current() { return cur; }
OsliceAttributes &oslice_default() { return def; }

// Also puts the three records back to compiled, which drops whatever the config had set.
void oslice_reset_window() {
    attr_reset_state(win);
    forget();
    loaded = def = cur = compiled;
}

void osliceReadConfig() {
    for (ConfigEntry *e = config_find_section("oslice"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        if (!std::strcmp(k, "axis")) {
            read_word(v, axis_words, &loaded.axis);
        } else if (!std::strcmp(k, "mode")) {
            read_word(v, mode_words, &loaded.mode);
        } else if (!std::strcmp(k, "zonemode")) {
            read_word(v, zonemode_words, &loaded.zonemode);
        } else if (!std::strcmp(k, "coordinate")) {
            std::sscanf(v, "%lf", &loaded.coordinate);
        } else if (!std::strcmp(k, "index")) {
            int i, j, kk;
            // Needs all three numbers. The locals keep a short value such as "4,5" from changing
            // part of the stored triple.
            if (std::sscanf(v, "%d,%d,%d", &i, &j, &kk) == 3) {
                loaded.index[0] = i;
                loaded.index[1] = j;
                loaded.index[2] = kk;
            }
        } else {
            // A table for the plain integer settings, so another one needs only a new row here and
            // an entry in osliceWriteConfig. A value without a number leaves the field alone.
            struct Int {
                const char *key;
                int *field;
            } ints[] = {{"percent", &loaded.percent}, {"nindex", &loaded.nindex},     {"zone", &loaded.zone},
                        {"block", &loaded.block},     {"useblock", &loaded.useblock}, {"group", &loaded.group},
                        {"usegroup", &loaded.usegroup}};
            bool found = false;
            for (const Int &n : ints)
                if (!std::strcmp(k, n.key)) {
                    std::sscanf(v, "%d", n.field);
                    found = true;
                }
            // Only keys that match nothing in the table go to the reader shared by all windows.
            if (!found) attr_read_common(win, k, v);
        }
    }
}

void osliceLoadConfig() {
    osliceReadConfig();
    cur = def = loaded;
}

void osliceWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    // The clamp keeps the lookup inside the word table if the record holds an axis out of range;
    // mode and zonemode are guarded the same way.
    ConfigEntry *c = config_new_entry("axis", axis_words[attr_clamp(def.axis, 0, 2)], nullptr);
    c = config_new_entry("mode", mode_words[attr_clamp(def.mode, 0, 2)], c);
    c = config_new_entry("percent", std::to_string(def.percent).c_str(), c);
    c = config_new_entry("coordinate", exact_text("%g", def.coordinate).c_str(), c);
    c = config_new_entry("zonemode", zonemode_words[attr_clamp(def.zonemode, 0, 1)], c);
    c = config_new_entry("nindex", std::to_string(def.nindex).c_str(), c);
    // Joined with commas and no blanks, the form osliceReadConfig scans for. All three numbers are
    // written even when nindex is 1.
    std::string index = std::to_string(def.index[0]) + "," + std::to_string(def.index[1]) + "," +
                        std::to_string(def.index[2]);
    c = config_new_entry("index", index.c_str(), c);
    c = config_new_entry("zone", std::to_string(def.zone).c_str(), c);
    c = config_new_entry("block", std::to_string(def.block).c_str(), c);
    c = config_new_entry("useblock", std::to_string(def.useblock).c_str(), c);
    c = config_new_entry("group", std::to_string(def.group).c_str(), c);
    c = config_new_entry("usegroup", std::to_string(def.usegroup).c_str(), c);
    config_add_section("oslice", attr_write_common(win, c, viewable));
}

void osliceInit() {
    osliceLoadConfig();
    attr_init(win);
    // A "yes" to adding the operator uses the window's current record.
    set_operator_current_record(OP_OSLICE, osliceNewCurrentAttributes);
}

void osliceShow() { attr_show(win); }

void osliceSetAttributes(void *record) {
    // Field by field: the record has room between its ints and the
    // coordinate's double.
    attr_set_record(cur, def, record, read_widgets, update, [](const OsliceAttributes &a, const OsliceAttributes &b) {
        // A new field has to be added here, or a record that differs only in that field counts as
        // equal. The index array can be compared by bytes because ints in an array have no gaps.
        return a.axis == b.axis && a.mode == b.mode && a.percent == b.percent && a.coordinate == b.coordinate &&
               a.zonemode == b.zonemode && a.nindex == b.nindex && !std::memcmp(a.index, b.index, sizeof a.index) &&
               a.zone == b.zone && a.usegroup == b.usegroup && a.group == b.group && a.useblock == b.useblock &&
               a.block == b.block;
    });
}

void osliceApply() {
    // With auto update on, cur is used as the callbacks left it. Otherwise the texts are read
    // first, so a value typed without Enter still counts.
    if (!attr_auto_update()) read_widgets();
    attr_apply_operator(OP_OSLICE, &cur, osliceCopyRecord,
                        "No ORTHOGONAL SLICE operator found for selected plots.  Do you want to apply the "
                        "ORTHOGONAL SLICE operator?",
                        answer_cb);
}

void osliceFormatOperator(OperatorNode *node) {
    // A node without a record of its own is written with the defaults.
    const OsliceAttributes &r = node->attributes ? *static_cast<OsliceAttributes *>(node->attributes) : def;
    // Sent in pieces because the operand comes in between: the rest of the operator chain is
    // written here, and the text built below closes the parenthesis.
    send_command("oslice(");
    if (node->next) send_operator_expression(node->next);
    char c = "xyz"[attr_clamp(r.axis, 0, 2)];
    std::string text;
    // For the y axis the endings are ", py = 50)" by percentage and ", yy = " with the value by
    // coordinate. A mode other than 0 or 1 falls through to the zone forms.
    if (r.mode == 0) {
        text = std::string(", p") + c + " = " + std::to_string(r.percent) + ")";
    } else if (r.mode == 1) {
        text = std::string(", ") + c + c + " = " + exact_text("%g", r.coordinate) + ")";
    } else if (r.zonemode == 0) {
        if (r.usegroup == 1) text = ", group = " + std::to_string(r.group);
        // A single index gives ", iy = 4)" and a triple ", iy = {4,5,6})". With the group in use,
        // ", group = 2" comes before either.
        if (r.nindex < 2)
            text += std::string(", i") + c + " = " + std::to_string(r.index[0]) + ")";
        else
            text += std::string(", i") + c + " = {" + std::to_string(r.index[0]) + "," +
                    std::to_string(r.index[1]) + "," + std::to_string(r.index[2]) + "})";
    } else {
        if (r.useblock == 1) text = ", block = " + std::to_string(r.block);
        text += std::string(", i") + c + " = " + std::to_string(r.zone) + ")";
    }
    send_command(text.c_str());
}

void osliceCopyRecord(void *source, void *destination) {
    // If either pointer is null, nothing is copied and the destination stays as it was.
    if (source && destination) std::memcpy(destination, source, sizeof(OsliceAttributes));
}

// The record holds no pointers, so copying its bytes copies everything.
void *osliceCopyAttributes(const void *record) { return attr_copy_plain(record, sizeof(OsliceAttributes)); }
void *osliceNewAttributes() { return osliceCopyAttributes(&def); }
void *osliceNewCurrentAttributes() { return osliceCopyAttributes(&cur); }
