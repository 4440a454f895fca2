// The pseudocolor plot window: centering, linear, log or skew scaling,
// lighting, fixed data limits, the legend and the point size of point
// meshes.  Every control carries a pop-up hint.
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/number_text.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/reader.h"
#include "gui/shell/send_queue.h"

#include <Xm/ToggleB.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Holds the pseudocolor settings in three records and turns them into settings entries and engine
// commands. pcReadConfig fills loaded, pcLoadConfig copies that to def and cur, and seed does so
// again. cur is what the widgets show and pcApply hands on; def is what new plots copy and
// pcWriteConfig saves. Toggle callbacks store into cur at once, while texts are read by their own
// callbacks or by read_widgets, which pcApply runs first. pcFormatCommand works from a plot's own
// record, with def standing in when the plot has none.
int pc_made = 0;

namespace {

// The values follow the field order of PcAttributes, so moving a field there means moving its
// value here.
const PcAttributes compiled = {0, 0, 0, 1, 1, "off", "off", 0.05f, 1.0f};
PcAttributes loaded = compiled, def = compiled, cur = compiled;

// The handles are null until create_widgets fills them and again after forget. update and
// read_widgets test wd.legend alone as the sign that the window is built.
struct Widgets {
    Widget centering_label, centering[3], scale[3], skew_label, skew, limits, min_label, min, max_label, max;
    Widget lighting, legend, ptsize;
} wd;

// Centering as the settings say it and as the command says it.
const char *const centering_settings[3] = {"natural", "nodal", "zonal"};
// Both centering tables share the index kept in the record: centering 1 is saved as "nodal" but
// sent as "zonesmooth".
const char *const centering_words[3] = {"natural", "zonesmooth", "zone"};
const char *const scaling_words[3] = {"linear", "log", "skew"};

// Limits are compared as texts, which works because both limit readers store numbers in the same
// "%.12g" form. A field added to PcAttributes needs a test here too, or a change in it goes
// unnoticed.
bool same(const PcAttributes &a, const PcAttributes &b) {
    return a.centering == b.centering && a.limits == b.limits && a.scaling == b.scaling && a.legend == b.legend &&
           a.lighting == b.lighting && !std::strcmp(a.min, b.min) && !std::strcmp(a.max, b.max) &&
           a.pointsize == b.pointsize && a.skew == b.skew;
}

// Only drops the handles; no widget is destroyed here.
void forget() { wd = Widgets{}; }
void seed() { cur = def = loaded; }
// Declared ahead because win below stores the addresses of these functions, while several of their
// bodies use win.
void read_widgets();
void reset();
void make_default();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update();

AttrWindow win = {"pc", 18, "Pseudocolor plot attributes", "Pseudocolor plot attributes", "Pseudocolor", "pc",
                  381, 10, nullptr, nullptr, "+16+96", posted_cb, unposted_cb, create_widgets, update, seed, nullptr,
                  forget, pcApply, reset, make_default, &pc_made};

// The table's callbacks receive just a parent widget, so these two wrappers supply the window.
Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

void auto_apply() {
    if (attr_auto_update()) pcApply();
}

// A skew factor is always above 0.
float skew_value(const char *text) {
    // strtod gives 0 for text without a leading number, so "", "abc", "0" and "-2" all become 1,
    // while "2.5" stays 2.5.
    float f = static_cast<float>(std::strtod(text, nullptr));
    return f > 0 ? f : 1.0f;
}

void limit_sensitivity() {
    for (Widget w : {wd.min_label, wd.min, wd.max_label, wd.max}) attr_sensitive(w, cur.limits);
}
void skew_sensitivity() {
    // Scaling 2 is skew, the one choice for which pcFormatCommand sends the factor.
    attr_sensitive(wd.skew_label, cur.scaling == 2);
    attr_sensitive(wd.skew, cur.scaling == 2);
}

// Copies cur into the widgets; does nothing while the window is not built.
void update() {
    if (!wd.legend) return;
    for (int i = 0; i < 3; ++i) {
        attr_set_toggle(wd.centering[i], cur.centering == i);
        attr_set_toggle(wd.scale[i], cur.scaling == i);
    }
    // The X11 driver draws only natural centering; once off, the choice
    // stays off for the run.
    if (graphics_driver == 4) {
        attr_sensitive(wd.centering_label, 0);
        for (Widget w : wd.centering) attr_sensitive(w, 0);
    }
    attr_set_text(wd.min, cur.min);
    attr_set_text(wd.max, cur.max);
    attr_set_text(wd.ptsize, number_text("%.4g", cur.pointsize).c_str());
    attr_set_text(wd.skew, number_text("%.4g", cur.skew).c_str());
    attr_set_toggle(wd.limits, cur.limits);
    limit_sensitivity();
    skew_sensitivity();
    attr_set_toggle(wd.legend, cur.legend);
    attr_set_toggle(wd.lighting, cur.lighting);
    // The fields now show cur, so they count as read. This keeps the full values: a point size of
    // 0.123456 shows as 0.1235, and without the mark read_widgets would store the rounded text.
    win.parsed = 1;
}

// Writes the stored number back, so the field shows what was understood: "0.0500" turns into
// "0.05".
void read_point_size() {
    cur.pointsize = static_cast<float>(std::strtod(attr_get_text(wd.ptsize).c_str(), nullptr));
    attr_set_text(wd.ptsize, number_text("%g", cur.pointsize).c_str());
}

// The format decides how many digits return to the field: 2.1 held as a float shows as 2.1 with
// "%g" and as 2.09999990463 with "%.12g".
void read_skew(const char *format) {
    cur.skew = skew_value(attr_get_text(wd.skew).c_str());
    attr_set_text(wd.skew, number_text(format, cur.skew).c_str());
}

// Brings typed texts into cur, once, until win.parsed is cleared. Toggles are not read here
// because their callbacks have already stored them.
void read_widgets() {
    if (win.parsed || !wd.legend) {
        win.parsed = 1;
        return;
    }
    plot_read_limit(cur.min, sizeof cur.min, wd.min);
    plot_read_limit(cur.max, sizeof cur.max, wd.max);
    read_point_size();
    read_skew("%g");
    win.parsed = 1;
}

void reset() { attr_reset_record(cur, def, update, pcApply); }
// cur can lag behind text typed but not yet read, which is why read_widgets goes along with the
// records.
void make_default() { attr_make_default(def, cur, read_widgets); }

// Reverses value(): the number travels in the pointer itself, which is never dereferenced.
int client_value(XtPointer client) { return static_cast<int>(reinterpret_cast<long>(client)); }

// In a radio box, one click reports both the button going off and the one going on. Only the
// latter counts, so going from Natural to Zonal stores 2 and applies once.
void centering_cb(Widget, XtPointer client, XtPointer call) {
    if (!attr_toggle_set(call)) return;
    cur.centering = client_value(client);
    auto_apply();
}
void scale_cb(Widget, XtPointer client, XtPointer call) {
    if (!attr_toggle_set(call)) return;
    cur.scaling = client_value(client);
    // Done before the apply, so the skew field follows the choice even when automatic updates are
    // off.
    skew_sensitivity();
    auto_apply();
}
void limits_cb(Widget, XtPointer, XtPointer call) {
    // This toggle stands alone, so going off is stored as well as going on, unlike in the radio
    // callbacks above.
    cur.limits = attr_toggle_set(call);
    limit_sensitivity();
    auto_apply();
}
void legend_cb(Widget, XtPointer, XtPointer call) {
    cur.legend = attr_toggle_set(call);
    auto_apply();
}
void lighting_cb(Widget, XtPointer, XtPointer call) {
    cur.lighting = attr_toggle_set(call);
    auto_apply();
}
void min_text_cb(Widget, XtPointer, XtPointer) {
    // A refused text leaves cur.min as it was and the field shows the stored text again; the
    // automatic apply then runs with the old limit.
    plot_read_limit(cur.min, sizeof cur.min, wd.min);
    auto_apply();
}
void max_text_cb(Widget, XtPointer, XtPointer) {
    plot_read_limit(cur.max, sizeof cur.max, wd.max);
    auto_apply();
}
void point_size_text_cb(Widget, XtPointer, XtPointer) {
    read_point_size();
    auto_apply();
}
void skew_text_cb(Widget, XtPointer, XtPointer) {
    read_skew("%.12g");
    auto_apply();
}

XtPointer value(long v) { return reinterpret_cast<XtPointer>(v); }

// Returns the widget so that it can be created, given its hint and stored in one expression.
Widget hinted(Widget w, const char *hint) {
    attr_set_hint(w, hint);
    return w;
}

// Builds the rows from top to bottom, passing each to attr_stack once its children exist, and
// keeps in wd the handles needed later. No values are set here; update copies them from cur.
Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};

    Widget centering = attr_row(inner, "pcCenteringForm", 373);
    wd.centering_label = attr_label(centering, "pcCenteringLabel", "Centering", 373);
    Widget box = attr_radio_box(centering, "pcCenteringRadioBox", 373);
    static const char *const c_names[3] = {"pcNaturalToggleButton", "pcNodalToggleButton", "pcZonalToggleButton"};
    static const char *const c_labels[3] = {"Natural", "Nodal", "Zonal"};
    static const char *const c_hints[3] = {"Display the data with its natural centering.",
                                           "Display the data interpolated to the nodes.",
                                           "Display the data zone centered."};
    // The loop index becomes the callback's client data and so the stored centering. The name,
    // label and hint arrays must therefore keep the order natural, nodal, zonal.
    for (int i = 0; i < 3; ++i)
        wd.centering[i] =
            hinted(attr_toggle(box, c_names[i], c_labels[i], 373, centering_cb, value(i), true), c_hints[i]);
    attr_stack(s, centering);

    Widget scale = attr_row(inner, "pcScaleForm", 380);
    attr_label(scale, "pcScaleLabel", "Scale", 380);
    box = attr_radio_box(scale, "pcScaleRadioBox", 380);
    static const char *const s_names[3] = {"pcLinearToggle", "pcLogToggle", "pcSkewToggle"};
    static const char *const s_labels[3] = {"Linear", "Log", "Skew"};
    static const char *const s_hints[3] = {"Display data in linear format.", "Display data in log format.",
                                           "Display data in skew format."};
    // The same holds for scaling: the order must match scaling_words, and skew must stay at 2 for
    // the tests on cur.scaling.
    for (int i = 0; i < 3; ++i)
        wd.scale[i] = hinted(attr_toggle(box, s_names[i], s_labels[i], 380, scale_cb, value(i), true), s_hints[i]);
    attr_stack(s, scale);

    const char *skew_hint = "Enter skew factor used for skew scaling.";
    Widget skew = attr_row(inner, "pcSkewFactorForm", 379);
    // The label's handle is kept because it changes sensitivity together with its text field.
    wd.skew_label = hinted(attr_label(skew, "pcSkewFactorLabel", "Skew factor", 379), skew_hint);
    wd.skew = hinted(attr_text(win, skew, "pcSkewFactorText", 10, 20, 379, skew_text_cb, nullptr), skew_hint);
    attr_stack(s, skew);

    const char *limits_hint = "Enter the range of data used in the plot.";
    Widget limits = attr_row(inner, "pcLimitsForm", 375);
    wd.limits = hinted(attr_toggle(limits, "pcLimitsToggle", "Limits", 375, limits_cb, nullptr), limits_hint);
    wd.min_label = hinted(attr_label(limits, "pcLimitsMinLabel", "Min", 377), limits_hint);
    wd.min = hinted(attr_text(win, limits, "pcLimitsMinText", 12, 20, 377, min_text_cb, nullptr), limits_hint);
    wd.max_label = hinted(attr_label(limits, "pcLimitsMaxLabel", "Max", 376), limits_hint);
    wd.max = hinted(attr_text(win, limits, "pcLimitsMaxText", 12, 20, 376, max_text_cb, nullptr), limits_hint);
    attr_stack(s, limits);

    Widget legend = attr_row(inner, "pcLegendForm", -1);
    wd.lighting = hinted(attr_toggle(legend, "pcLightingToggle", "Lighting", 374, lighting_cb, nullptr),
                         "Toggle lighting for 3d plots.");
    wd.legend = hinted(attr_toggle(legend, "pcLegendToggle", "Legend", 5, legend_cb, nullptr),
                       "Determines if the plot has a legend.");
    attr_stack(s, legend);

    const char *size_hint = "Enter the point size for point meshes.";
    Widget size = attr_row(inner, "pcPointSizeForm", 378);
    hinted(attr_label(size, "pcPointSizeLabel", "Point size", 378), size_hint);
    wd.ptsize = hinted(attr_text(win, size, "pcPointSizeText", 10, 20, 378, point_size_text_cb, nullptr), size_hint);
    attr_stack(s, size);

    Widget area = attr_control_area(win, inner);
    static const char *const buttons[5][2] = {
        {"pcResetButton", "Click to reset the window to the last applied values."},
        {"pcPostButton", "Click to post/unpost window."},
        {"pcDismissButton", "Click to dismiss window."},
        {"pcMakeDefaultButton", "Click to make the current values the defaults."},
        {"pcApplyButton", "Click to apply changes."}};
    // XtNameToWidget gives null for a name not found under the area, and such a button simply gets
    // no hint.
    for (const auto &b : buttons)
        if (Widget w = XtNameToWidget(area, b[0])) attr_set_hint(w, b[1]);
    attr_stack(s, area);
    return inner;
}

// "on"/"off" into a flag; other texts leave it.
void read_word(const char *value, const char *const words[3], int *field) {
    // Stores the position of the matching word, so "log" among scaling_words gives 1. A text that
    // matches none of the three leaves the field alone.
    for (int i = 0; i < 3; ++i)
        if (!std::strcmp(value, words[i])) *field = i;
}

}  // namespace

// These accessors return the records themselves, not copies: a write through pc_default changes
// what the next new plot starts with.
PcAttributes &pc_current() { return cur; }
PcAttributes &pc_default() { return def; }

// loaded has to go back as well, since pcReadConfig overwrites only the keys it finds and old
// settings would otherwise survive.
void pc_reset_window() {
    attr_reset_state(win);
    forget();
    loaded = def = cur = compiled;
}

// Changes loaded only. A missing key keeps its earlier value, the last of repeated keys wins, and
// keys not named here go to the reader shared by the attribute windows.
void pcReadConfig() {
    for (ConfigEntry *e = config_find_section("pc"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        if (!std::strcmp(k, "legend")) {
            plot_read_switch(v, &loaded.legend);
        } else if (!std::strcmp(k, "limits")) {
            plot_read_switch(v, &loaded.limits);
        } else if (!std::strcmp(k, "lighting")) {
            plot_read_switch(v, &loaded.lighting);
        } else if (!std::strcmp(k, "max")) {
            plot_read_limit_setting(v, loaded.max, sizeof loaded.max);
        } else if (!std::strcmp(k, "min")) {
            plot_read_limit_setting(v, loaded.min, sizeof loaded.min);
        } else if (!std::strcmp(k, "centering")) {
            read_word(v, centering_settings, &loaded.centering);
        } else if (!std::strcmp(k, "scaling")) {
            read_word(v, scaling_words, &loaded.scaling);
        } else if (!std::strcmp(k, "skew")) {
            float f;
            // f is unset when the scan fails, so the scan result must be tested before f. Text
            // that does not scan, 0 and negative numbers give 1.
            loaded.skew = std::sscanf(v, "%g", &f) == 1 && f > 0 ? f : 1.0f;
        } else if (!std::strcmp(k, "pointsize")) {
            loaded.pointsize = static_cast<float>(std::strtod(v, nullptr));
        } else {
            attr_read_common(win, k, v);
        }
    }
}

void pcLoadConfig() {
    pcReadConfig();
    cur = def = loaded;
}

// Saves def, so changes in cur that were not made the default are not written. Each new entry
// receives the one before it, which links them into one section.
void pcWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    ConfigEntry *c = config_new_entry("legend", def.legend ? "on" : "off", nullptr);
    c = config_new_entry("limits", def.limits ? "on" : "off", c);
    c = config_new_entry("lighting", def.lighting ? "on" : "off", c);
    c = config_new_entry("max", def.max, c);
    c = config_new_entry("min", def.min, c);
    // The clamp keeps the table index within 0 to 2 whatever the record holds.
    c = config_new_entry("centering", centering_settings[attr_clamp(def.centering, 0, 2)], c);
    c = config_new_entry("scaling", scaling_words[attr_clamp(def.scaling, 0, 2)], c);
    c = config_new_entry("skew", number_text("%g", def.skew).c_str(), c);
    c = config_new_entry("pointsize", number_text("%g", def.pointsize).c_str(), c);
    config_add_section("pc", attr_write_common(win, c, viewable));
}

// Settings come first because reading them also passes the common keys to win, which attr_init
// then uses.
void pcInit() {
    pcLoadConfig();
    attr_init(win);
}

void pcShow() { attr_show(win); }

void pcSetAttributes(void *record) { attr_set_record(cur, def, record, read_widgets, update, same); }

void pcApply() {
    // Picks up text typed without confirming it, so the applied record matches the fields.
    read_widgets();
    attr_apply_plot(PLOT_PC, &cur, sizeof cur, "There were no PSEUDOCOLOR plots selected.");
}

// With the compiled values and a variable text v this sends "pc
// type=natural,scale=linear,lit=on,min=off,max=off,legend=on,ptsize=0.05,var=v".
void pcFormatCommand(int window, int *counter, PlotRecord *plot, int) {
    std::string v = attr_plot_variable("a", window, counter, plot);
    const PcAttributes &r = plot->attributes ? *static_cast<PcAttributes *>(plot->attributes) : def;
    std::string text = std::string("pc  type=") + centering_words[attr_clamp(r.centering, 0, 2)];
    if (r.scaling == 2)
        text += ",scale=skew,skew=" + number_text("%g", r.skew);
    else
        text += r.scaling == 1 ? ",scale=log" : ",scale=linear";
    text += r.lighting ? ",lit=on" : ",lit=off";
    // With limits off, stored numbers stay in the record but "off" is sent for both. With limits
    // on, either one may still be "off".
    if (r.limits)
        text += std::string(",min=") + r.min + ",max=" + r.max;
    else
        text += ",min=off,max=off";
    text += r.legend ? ",legend=on" : ",legend=off";
    text += ",ptsize=" + number_text("%g", r.pointsize) + ",var=" + v;
    send_command(text.c_str());
}

void *pcNewAttributes() { return pcCopyAttributes(&def); }
// A plain copy by size is enough because the record holds only numbers and character arrays; a
// std::string or owning pointer among its fields would break this.
void *pcCopyAttributes(const void *record) { return attr_copy_plain(record, sizeof(PcAttributes)); }
