// The erase operator window: up to six clipping planes, each given by a
// direction (longitude, latitude) and a distance, and one offset for all.
#include "gui/plotwin/attr_windows.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/help.h"
#include "gui/shell/number_text.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/ToggleB.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Edits a record of six clipping planes with a common offset and turns an operator's record into
// the engine's clipping text. The controls show one plane at a time: the plane number in cur picks
// the array slot that the texts, scroll bars and toggles read and write. Callbacks change cur, and
// eraseApply hands it to the operators of the selected plots. eraseFormatOperator works from the
// record held by the operator, or from def if it has none. The scroll bars count in positions 0 to
// 139, which two conversion functions map to and from the range of each axis.
int erase_made = 0;

namespace {

const EraseAttributes compiled = {0, {1, 0, 0, 0, 0, 0}, {0}, {0}, {0}, 0.0f};
EraseAttributes loaded = compiled, def = compiled, cur = compiled;

struct Widgets {
    Widget planes, on, off, text[3], bar[3], offset;
} wd;

// Longitude, latitude and radius: their controls and ranges.
const struct {
    const char *label_name, *label, *text_name, *bar_name;
    // low and high bound both the typed number and the scroll bar mapping. The radius is a
    // percentage here and is divided by 100 when it is sent.
    int help, low, high;
} axes[3] = {{"eraseLongLabel", "Long", "eraseLongText", "eraseLongScrollBar", 404, -180, 180},
             {"eraseLatLabel", "Lat", "eraseLatText", "eraseLatScrollBar", 403, -90, 90},
             {"eraseRadiusLabel", "Radius", "eraseRadiusText", "eraseRadiusScrollBar", 407, -100, 100}};

// Returns the first of six values, to be indexed by plane. The axis numbers follow the order of
// axes, and any number other than 0 or 1 gives the radius.
int *axis_values(EraseAttributes &r, int axis) {
    return axis == 0 ? r.longitude : axis == 1 ? r.latitude : r.radius;
}

// Keeps the index inside the six-element arrays even when a record brings in another plane number.
int plane_of(const EraseAttributes &r) { return attr_clamp(r.plane, 0, 5); }

void forget() { wd = Widgets{}; }
void seed() { cur = def = loaded; }
void reset();
void make_default();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update();

AttrWindow win = {"erase", 10, "Erase attributes", "Erase operator attributes", "Erase", "erase", 409, 11, nullptr,
                  "eraseDismissButtton", nullptr, posted_cb, unposted_cb, create_widgets, update, seed, nullptr,
                  forget, eraseApply, reset, make_default, &erase_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) {
    // Leaving the notepad keeps the up flag as it was.
    int up = win.up;
    attr_unposted(win, parent);
    win.up = up;
}

void auto_apply() {
    if (attr_auto_update()) eraseApply();
}

// The text shows the stored number as it is, while the bar position is limited to its range, so a
// number beyond the axis range puts the bar at its end.
void show_axis(int axis) {
    int p = plane_of(cur);
    int v = axis_values(cur, axis)[p];
    attr_set_text(wd.text[axis], std::to_string(v).c_str());
    if (wd.bar[axis])
        XtVaSetValues(wd.bar[axis], XmNvalue, erase_value_position(v, axes[axis].low, axes[axis].high), nullptr);
}

void update() {
    if (!wd.on) return;
    int p = plane_of(cur);
    static const char *const buttons[6] = {"erasePlane1Button", "erasePlane2Button", "erasePlane3Button",
                                           "erasePlane4Button", "erasePlane5Button", "erasePlane6Button"};
    attr_option_show(wd.planes, buttons[p]);
    // Only the value 1 counts as on, the same test eraseFormatOperator uses, so the toggles agree
    // with what is sent.
    attr_set_toggle(wd.on, cur.status[p] == 1);
    attr_set_toggle(wd.off, cur.status[p] != 1);
    for (int a = 0; a < 3; ++a) show_axis(a);
    attr_set_text(wd.offset, number_text("%g", cur.dist).c_str());
}

void read_widgets() {
    // Typed text is read only if it has not been parsed yet, and always into the plane being
    // shown.
    if (!win.parsed && wd.on) {
        int p = plane_of(cur);
        // A field without a leading number leaves the stored value alone. "12abc" is read as 12,
        // and the update below then shows the plain number.
        for (int a = 0; a < 3; ++a) std::sscanf(attr_get_text(wd.text[a]).c_str(), "%d", &axis_values(cur, a)[p]);
        float f;
        if (std::sscanf(attr_get_text(wd.offset).c_str(), "%f", &f) == 1) cur.dist = f;
        update();
    }
    win.parsed = 1;
}

void reset() { attr_reset_record(cur, def, update, eraseApply); }

void make_default() { attr_make_default(def, cur, read_widgets); }

void answer_cb(int reply) {  // 1: Yes, 2: No
    if (reply == 1) apply_erase_operator(1);
}

void plane_cb(Widget, XtPointer client, XtPointer) {
    // The menu counts planes from 1 and the record from 0. Choosing a plane only changes which
    // slot is shown, so nothing is applied.
    cur.plane = attr_clamp(static_cast<int>(reinterpret_cast<long>(client)) - 1, 0, 5);
    update();
}

void status_cb(Widget, XtPointer, XtPointer) {
    // Both toggles share this callback. Asking the On toggle for its state gives the same answer
    // whichever of them fired.
    cur.status[plane_of(cur)] = XmToggleButtonGetState(wd.on) ? 1 : 0;
    auto_apply();
}

void slider_cb(Widget, XtPointer client, XtPointer call) {
    int a = static_cast<int>(reinterpret_cast<long>(client));
    auto *cb = static_cast<XmScrollBarCallbackStruct *>(call);
    int v = erase_position_value(cb->value, axes[a].low, axes[a].high);
    attr_set_text(wd.text[a], std::to_string(v).c_str());
    // While the slider is dragged only the text follows. The value is stored and applied when
    // another reason arrives, such as the release, so a drag does not apply every position it
    // passes.
    if (cb->reason == XmCR_DRAG) return;
    axis_values(cur, a)[plane_of(cur)] = v;
    auto_apply();
}

void axis_text_cb(Widget, XtPointer client, XtPointer) {
    int a = static_cast<int>(reinterpret_cast<long>(client));
    // v refers straight into cur, so text that is no number keeps the old value. A longitude of
    // 200 is cut to 180, and show_axis then corrects both the text and the bar.
    int &v = axis_values(cur, a)[plane_of(cur)];
    std::sscanf(attr_get_text(wd.text[a]).c_str(), "%d", &v);
    v = attr_clamp(v, axes[a].low, axes[a].high);
    show_axis(a);
    auto_apply();
}

void offset_cb(Widget, XtPointer, XtPointer) {
    attr_read_float(wd.offset, &cur.dist);
    auto_apply();
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    // With horizontal orientation and XmPACK_COLUMN, XmNnumColumns counts rows. The 17 children
    // fill six rows of three, which is why the plane and status rows get an empty label as third
    // child; adding a child shifts all that follow.
    Widget info = XtVaCreateWidget("eraseInfoForm", xmRowColumnWidgetClass, inner, XmNorientation, XmHORIZONTAL,
                                   XmNpacking, XmPACK_COLUMN, XmNnumColumns, 6, nullptr);
    set_help(info, 409);
    attr_label(info, "erasePlaneLabel", "Plane", 406);
    static const AttrItem planes[6] = {{"erasePlane1Button", "1"}, {"erasePlane2Button", "2"},
                                       {"erasePlane3Button", "3"}, {"erasePlane4Button", "4"},
                                       {"erasePlane5Button", "5"}, {"erasePlane6Button", "6"}};
    wd.planes = attr_option_menu(info, "erasePlaneOptionMenu", "", "pulldownMenu", planes, 6, 406, plane_cb);
    attr_label(info, "erasePlaneSpace", "", -1);
    attr_label(info, "eraseStatusLabel", "Status", 408);
    Widget radio = XmCreateRadioBox(info, const_cast<char *>("eraseRadioBox"), nullptr, 0);
    XtVaSetValues(radio, XmNorientation, XmHORIZONTAL, nullptr);
    wd.on = attr_toggle(radio, "eraseStatusOnToggleButton", "On", 408, status_cb, nullptr, true);
    wd.off = attr_toggle(radio, "eraseStatusOffToggleButton", "Off", 408, status_cb, nullptr, true);
    // Motif creates the radio box unmanaged. Managing it after both toggles exist lets it be laid
    // out once with its full content.
    XtManageChild(radio);
    attr_label(info, "eraseStatusSpace", "", -1);
    for (int a = 0; a < 3; ++a) {
        // The axis number travels inside the pointer itself, so one callback serves all three axes
        // and there is no memory to free.
        XtPointer client = reinterpret_cast<XtPointer>(static_cast<long>(a));
        attr_label(info, axes[a].label_name, axes[a].label, axes[a].help);
        wd.text[a] = attr_text(win, info, axes[a].text_name, 6, 8, axes[a].help, axis_text_cb, client);
        // A maximum of 140 with a slider size of 1 makes 139 the highest position, the figure both
        // conversion functions divide by or multiply with. These numbers have to change together.
        wd.bar[a] = XtVaCreateManagedWidget(axes[a].bar_name, xmScrollBarWidgetClass, info, XmNorientation,
                                            XmHORIZONTAL, XmNwidth, 200, XmNminimum, 0, XmNmaximum, 140,
                                            XmNsliderSize, 1, nullptr);
        set_help(wd.bar[a], axes[a].help);
        // Motif reports arrow clicks, page steps and jumps to an end under their own reasons, so
        // each is tied to the same callback.
        for (const char *reason : {XmNvalueChangedCallback, XmNincrementCallback, XmNdecrementCallback,
                                   XmNpageIncrementCallback, XmNpageDecrementCallback, XmNtoTopCallback,
                                   XmNtoBottomCallback, XmNdragCallback})
            XtAddCallback(wd.bar[a], reason, slider_cb, client);
    }
    attr_label(info, "eraseOffsetLabel", "Offset", 405);
    wd.offset = attr_text(win, info, "eraseOffsetText", 8, 19, 405, offset_cb, nullptr);
    attr_stack(s, info);
    attr_stack(s, attr_control_area(win, inner));
    return inner;
}

std::string six(const int *v) {
    // Six 32-bit numbers of at most 11 characters, five blanks and the terminator need 72 bytes.
    char text[96];
    std::snprintf(text, sizeof text, "%d %d %d %d %d %d", v[0], v[1], v[2], v[3], v[4], v[5]);
    return text;
}

}  // namespace

int erase_value_position(int value, int low, int high) {
    // The cast to double comes before the division, which would otherwise drop the fraction.
    // Longitude 0 in -180 to 180 gives 0.5 * 139 = 69.5, cut to 69.
    int q = static_cast<int>(std::trunc(static_cast<double>(value - low) / (high - low) * 139));
    return attr_clamp(q, 0, 139);
}

int erase_position_value(int position, int low, int high) {
    // The way back is not exact: position 69 gives about -1.29, cut to -1, although longitude 0 is
    // shown there. The record therefore holds the number, and the position is only derived from
    // it. Positions 0 and 139 do hit the two limits.
    int v = static_cast<int>(std::trunc(position / 139.0 * (high - low) + low));
    return attr_clamp(v, low, high);
}

EraseAttributes &erase_current() { return cur; }
EraseAttributes &erase_default() { return def; }

void erase_reset_window() {
    attr_reset_state(win);
    forget();
    loaded = def = cur = compiled;
}

void eraseReadConfig() {
    for (ConfigEntry *e = config_find_section("erase"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        if (!std::strcmp(k, "plane")) {
            int p;
            // The file counts planes from 1: "2" is stored as 1, and "9" ends up as 5 after the
            // clamp.
            if (std::sscanf(v, "%d", &p) == 1) loaded.plane = attr_clamp(p - 1, 0, 5);
        } else if (!std::strcmp(k, "status")) {
            char words[6][16];
            int n = std::sscanf(v, "%15s %15s %15s %15s %15s %15s", words[0], words[1], words[2], words[3], words[4],
                                words[5]);
            // Words that are absent leave their planes unchanged, and for an empty value n is
            // negative, so the loop does not run. Every word except "off" switches its plane on.
            for (int i = 0; i < n; ++i) loaded.status[i] = std::strcmp(words[i], "off") != 0;
        } else if (!std::strcmp(k, "longitude") || !std::strcmp(k, "latitude") || !std::strcmp(k, "radius")) {
            // The first letter singles out the radius, the second tells "longitude" from
            // "latitude".
            int *f = axis_values(loaded, k[0] == 'r' ? 2 : k[1] == 'o' ? 0 : 1);
            // Numbers are stored from the first plane on, and a short list leaves the remaining
            // planes as they were.
            std::sscanf(v, "%d %d %d %d %d %d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
        } else if (!std::strcmp(k, "offset")) {
            float f;
            if (std::sscanf(v, "%g", &f) == 1) loaded.dist = f;
        } else {
            attr_read_common(win, k, v);
        }
    }
}

void eraseWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    // Adds back the 1 that eraseReadConfig takes off, so a saved plane comes back as the same
    // plane.
    ConfigEntry *c = config_new_entry("plane", std::to_string(plane_of(def) + 1).c_str(), nullptr);
    std::string status;
    for (int i = 0; i < 6; ++i) status += std::string(i ? " " : "") + (def.status[i] ? "on" : "off");
    c = config_new_entry("status", status.c_str(), c);
    c = config_new_entry("longitude", six(def.longitude).c_str(), c);
    c = config_new_entry("latitude", six(def.latitude).c_str(), c);
    c = config_new_entry("radius", six(def.radius).c_str(), c);
    c = config_new_entry("offset", number_text("%g", def.dist).c_str(), c);
    config_add_section("erase", attr_write_common(win, c, viewable));
}

void eraseInit() {
    eraseReadConfig();
    cur = def = loaded;
    attr_init(win);
    // A "yes" to adding the operator uses the window's current record.
    set_operator_current_record(OP_ERASE, eraseNewCurrentAttributes);
}

void eraseShow() { attr_show(win); }

void eraseSetAttributes(void *record) {
    attr_set_record(cur, def, record, read_widgets, update,
                    [](const EraseAttributes &a, const EraseAttributes &b) { return a == b; });
}

void eraseApply() {
    // With automatic update on, the control callbacks have already stored their values. Otherwise
    // typed text may still be waiting in the fields and has to be fetched first.
    if (!attr_auto_update()) read_widgets();
    attr_apply_operator(OP_ERASE, &cur, eraseCopyRecord,
                        "No ERASE operator found for selected plots.  Do you want to apply the ERASE operator?",
                        answer_cb);
}

void eraseFormatOperator(OperatorNode *node) {
    const EraseAttributes &r = node->attributes ? *static_cast<EraseAttributes *>(node->attributes) : def;
    bool any = false;
    for (int i = 0; i < 6; ++i) any = any || r.status[i] == 1;
    // With no plane on, the clipping is switched off outright instead of sending an empty plane
    // list.
    if (!any) {
        send_command(",pop=off");
        return;
    }
    // For one active plane with longitude 90, latitude 0, radius 50 and no offset the text is
    // ",pop=clipp(90 0 0.5 )"; an offset of 2 would put "dist=2," before the numbers.
    std::string text = ",pop=clipp(";
    if (r.dist != 0) text += "dist=" + number_text("%g", r.dist) + ",";
    for (int i = 0; i < 6; ++i) {
        // A plane that is off is not sent, but its numbers stay in the record for when it is
        // switched on again.
        if (r.status[i] != 1) continue;
        text += number_text("%g", r.longitude[i]) + " " + number_text("%g", r.latitude[i]) + " " +
                number_text("%g", r.radius[i] / 100.0) + " ";
    }
    send_command((text + ")").c_str());
}

void eraseCopyRecord(void *source, void *destination) {
    // The untyped signature is the one attr_apply_operator takes. Both pointers must lead to
    // complete erase records, since the full size is copied.
    if (source && destination) std::memcpy(destination, source, sizeof(EraseAttributes));
}

void *eraseCopyAttributes(const void *record) { return attr_copy_plain(record, sizeof(EraseAttributes)); }
// Starts from the defaults, while the function below copies what the window currently shows;
// eraseInit registers that one for operators added after a "yes".
void *eraseNewAttributes() { return eraseCopyAttributes(&def); }
void *eraseNewCurrentAttributes() { return eraseCopyAttributes(&cur); }
