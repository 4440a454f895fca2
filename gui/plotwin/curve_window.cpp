// The curve plot window and the engine's curve announcements: every curve
// the engine draws becomes a curve plot of its window, at once when that
// window is active, else when it becomes active.
#include "gui/plotwin/attr_windows.h"
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/reader.h"
#include "gui/shell/registry.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include <Xm/RowColumn.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Queues the engine's curve announcements per window, turns them into plots and edits the
// attributes those plots are drawn with. An announcement line is parsed, checked against the label
// table and stored in pending; curveAddPendingPlots later drains the queue and puts each record
// into cur before it asks for the plot. cur is therefore shared by the window's controls, by Apply
// and by the making of new plots, while def holds the defaults and loaded the configuration
// values. curveInit reads the configuration first and then copies it into the other two records.
int curve_made = 0;

namespace {

// The braces zero the whole record, so name starts empty, and seed takes an empty name to mean
// that no curve has reached cur yet. A colour of -1 stands for no chosen colour:
// curveFormatCommand sends 2 for it and curveFormatDefaults writes "off".
CurveAttributes make_compiled() {
    CurveAttributes r{};
    r.lc = -1;
    r.ls = 0;
    r.lt = 1;
    r.marker = 1;
    r.legend = 0;
    r.lineout = 1;
    return r;
}
const CurveAttributes compiled = make_compiled();
// These copies need compiled to be initialised first, which holds because it is declared above
// them in the same file.
CurveAttributes loaded = compiled, def = compiled, cur = compiled;

// The fields Apply copies into plots: everything before the name.
constexpr std::size_t APPLIED_SIZE = offsetof(CurveAttributes, name);

// The description is kept beside the record, not in it, so it can be looked up only while the
// curve is still waiting.
struct PendingCurve {
    CurveAttributes entry;
    std::string description;
};
// Per engine window 1..16; grows as curves are announced.
std::vector<PendingCurve> pending[WINDOW_TABLE_SIZE];
// Filled on first use by curveInitTables. curveLabel hands out pointers into these strings, so
// building the table again makes the earlier pointers invalid.
std::vector<std::string> label_texts;

struct Widgets {
    Widget color, labels, legend;
} wd;

void forget() { wd = Widgets{}; }
void seed() {
    // A name in cur means it already holds a real curve, which the configuration values must not
    // overwrite.
    if (!cur.name[0]) cur = def = loaded;
}
void reset();
void make_default();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update();
void after_show() { paletteSetColorButton(wd.color, cur.lc, 0); }

// The entries are matched by position, so a hook added or moved here must follow the field order
// of AttrWindow.
AttrWindow win = {"curve", 8, "Curve plot attributes", "Curve plot attributes", "Curve", "curve", 352, 10, nullptr,
                  nullptr, nullptr, posted_cb, unposted_cb, create_widgets, update, seed, after_show, forget,
                  curveApply, reset, make_default, &curve_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

void auto_apply() {
    if (attr_auto_update()) curveApply();
}

void update() {
    // The legend toggle is the last of the three controls create_widgets makes, so once it is set
    // the other two exist as well. It is null before creation and after forget.
    if (!wd.legend) return;
    attr_set_toggle(wd.labels, cur.marker);
    attr_set_toggle(wd.legend, cur.legend);
    paletteSetColorButton(wd.color, cur.lc, 1);
}

// There is no text to parse here: the control callbacks store each change in cur at once. Only the
// colour button is refreshed, and only while the window is live.
void read_widgets() {
    if (attr_live(win)) paletteSetColorButton(wd.color, cur.lc, 1);
    win.parsed = 1;
}

void reset() { attr_reset_record(cur, def, update, curveApply); }

// The whole record is copied, name included. The copy comes before lineoutSendCommand so that def
// is already up to date when the command is sent.
void make_default() {
    read_widgets();
    def = cur;
    lineoutSendCommand();
}

void style_cb(Widget, XtPointer client, XtPointer) {
    // The menu's client data is one more than the style index: item 3 stores 2, the position of
    // its word in attr_style_words.
    cur.ls = static_cast<int>(reinterpret_cast<long>(client)) - 1;
    auto_apply();
}
void width_cb(Widget, XtPointer client, XtPointer) {
    cur.lt = static_cast<int>(reinterpret_cast<long>(client));
    auto_apply();
}
void labels_cb(Widget, XtPointer, XtPointer call) {
    cur.marker = attr_toggle_set(call);
    auto_apply();
}
void legend_cb(Widget, XtPointer, XtPointer call) {
    cur.legend = attr_toggle_set(call);
    auto_apply();
}
void color_selected_cb(int colour, unsigned long, long) {
    // A choice that arrives when the window is not live is dropped, so neither cur nor a vanished
    // button is touched.
    if (!attr_live(win)) return;
    cur.lc = colour;
    paletteSetColorButton(wd.color, cur.lc, 0);
    auto_apply();
}
void color_button_cb(Widget, XtPointer, XtPointer) {
    paletteSetColorButton(wd.color, cur.lc, 1);
    auto_apply();
    paletteSelectColor(cur.lc, "Selecting line color for Curve.", color_selected_cb, 0);
}
void palette_changed_cb(int *indices, int count) {
    // curveInit registers this callback before any control exists, hence the test before the
    // button is used.
    if (attr_built(win)) attr_color_changed(wd.color, cur.lc, indices, count);
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    attr_stack(s, attr_line_menus(inner, "curve", "pulldownMenu1", "pulldownMenu2", style_cb, width_cb));
    Widget lc = attr_row(inner, "curveLCForm", 352);
    attr_label(lc, "curveLCLabel", "Line color", 6);
    wd.color = attr_color_button(lc, "curveLCButton", 6, color_button_cb, nullptr);
    attr_stack(s, lc);
    Widget toggles = attr_row(inner, "curveToggleForm", -1, true);
    wd.labels = attr_toggle(toggles, "curveLabelToggleButton", "Labels", 351, labels_cb, nullptr);
    wd.legend = attr_toggle(toggles, "curveLegendToggleButton", "Legend", 5, legend_cb, nullptr);
    attr_stack(s, toggles);
    attr_stack(s, attr_control_area(win, inner));
    return inner;
}

// Returns the position 0 to 3, which is also the value kept in ls, or -1 for a word not in the
// table. The comparison is exact, case included.
int style_index(const char *word) {
    for (int i = 0; i < 4; ++i)
        if (!std::strcmp(word, attr_style_words[i])) return i;
    return -1;
}

void fill_entry(CurveAttributes &e, const char *label, const char *colour, const char *style, int width, int marker,
                int legend, int lineout) {
    // Clearing first means that no field keeps a value from the curve that used this record
    // before.
    e = CurveAttributes{};
    e.lc = paletteColorIndex(colour);
    // A style no command can carry is drawn solid.
    int ls = style_index(style);
    e.ls = ls < 0 ? 0 : ls;
    e.lt = width;
    e.marker = marker;
    e.legend = legend;
    e.lineout = lineout;
    attr_copy_text(e.name, sizeof e.name, label);
}

bool known_label(const char *label) {
    // Building the table also empties all pending queues. curveAddplotMessage checks the label
    // before it queues the curve, so the first announcement is not lost to this.
    if (label_texts.empty()) curveInitTables();
    for (const std::string &l : label_texts)
        if (l == label) return true;
    return false;
}

void ignore_line(const char *text) {
    // Works on a copy cut at the first line end. The caller's buffer stays unchanged, and the
    // logger gets a writable pointer that is valid for the length of the call.
    std::string line = text;
    std::size_t nl = line.find('\n');
    if (nl != std::string::npos) line.resize(nl);
    gui_trace("curveAddplotMessage", line);
    log_engine_line(const_cast<char *>(line.c_str()));
}

}  // namespace

CurveAttributes &curve_current() { return cur; }
CurveAttributes &curve_default() { return def; }

// label_texts is left alone, since its content depends only on CURVE_LABELS and not on the
// session.
void curve_reset_window() {
    attr_reset_state(win);
    forget();
    loaded = def = cur = compiled;
    for (auto &p : pending) p.clear();
}

// Gives an empty string, not null, for anything but a curve with a record. Otherwise the pointer
// leads into the plot's own record and lasts only as long as that record.
const char *curve_label(const PlotRecord *plot) {
    if (!plot || plot->type != PLOT_CURVE || !plot->attributes) return "";
    return static_cast<const CurveAttributes *>(plot->attributes)->name;
}

int curve_is_lineout(const PlotRecord *plot) {
    if (!plot || plot->type != PLOT_CURVE || !plot->attributes) return 0;
    return static_cast<const CurveAttributes *>(plot->attributes)->lineout;
}

void curveInitTables() {
    for (auto &p : pending) p.clear();
    label_texts.clear();
    // digits works like an odometer in base 26, leftmost digit first, with 0 shown as A. From
    // "AZ", {0, 25}, the last digit overflows to 0 and the carry makes {1, 0}, "BA".
    std::vector<int> digits{0};
    for (int n = 0; n < CURVE_LABELS; ++n) {
        std::string text;
        for (int d : digits) text += static_cast<char>('A' + d);
        label_texts.push_back(text);
        std::size_t i = digits.size();
        for (;;) {
            // i is one more than the index of the digit being advanced, so 0 means that every
            // digit overflowed. The label then grows by one letter and restarts at all A: "Z" is
            // followed by "AA".
            if (i == 0) {
                digits.assign(digits.size() + 1, 0);
                break;
            }
            if (++digits[i - 1] < 26) break;
            digits[i - 1] = 0;
            --i;
        }
    }
}

const char *curveLabel(int n) {
    if (label_texts.empty()) curveInitTables();
    // Labels count from 1, so n = 3 reads entry 2, "C". Numbers outside 1 to CURVE_LABELS give
    // null.
    if (n < 1 || n > CURVE_LABELS) return nullptr;
    return label_texts[static_cast<std::size_t>(n - 1)].c_str();
}

void curveAddplotMessage(char *text) {
    int window = 0, width = 0, marker = 0, legend = 0, lineout = 0;
    char label[256], colour[256], style[256], description[256];
    // Each %255s leaves room for the terminator in its 256 bytes. It also stops at white space, so
    // the description has to arrive as a single word.
    int n = std::sscanf(text, "addplot curve %d %255s %255s %255s %d %d %d %d %255s", &window, label, colour, style,
                        &width, &marker, &legend, &lineout, description);
    // The count is tested first because the label buffer is set only when enough fields were read.
    // Window 0 is refused although the table has a slot for it.
    if (n != 9 || window < 1 || window >= WINDOW_TABLE_SIZE || !known_label(label)) {
        ignore_line(text);
        return;
    }
    // The first curve of a line-out into a window the engine picked.
    lineout_output_window_taken(window);
    if (window != active_window && active_window >= 1 && active_window < WINDOW_TABLE_SIZE) {
        // A window not filled yet takes the active window's time state, so
        // that its curves belong to the same state when it is shown.
        WindowState &w = window_table[window];
        const WindowState &a = window_table[active_window];
        if (!w.in_use) {
            w.current_file = a.current_file;
            w.state_index = a.state_index;
            w.state_count = a.state_count;
            w.time = a.time;
            w.first_time = a.first_time;
            w.last_time = a.last_time;
            // Marks the window as filled, so that its later curves keep this time state instead of
            // copying the active window's again.
            w.in_use = 1;
        }
    }
    // Curves for the active window also go through the queue, so any still waiting there become
    // plots first, in the order they were announced.
    curveAddPending(window, label, colour, style, width, marker, legend, lineout, description);
    if (window == active_window) curveAddPendingPlots(window);
}

void curveAddPending(int window, const char *label, const char *colour, const char *style, int width, int marker,
                     int legend, int lineout, const char *description) {
    // A window out of range is dropped without a message. The label is not checked here; that is
    // left to the caller.
    if (window < 1 || window >= WINDOW_TABLE_SIZE) return;
    PendingCurve p;
    fill_entry(p.entry, label, colour, style, width, marker, legend, lineout);
    p.description = description ? description : "";
    pending[window].push_back(p);
}

void curveAddPendingPlots(int window) {
    // add_plot is given no window number, so the queue may be drained only while its window is the
    // active one.
    if (window < 1 || window >= WINDOW_TABLE_SIZE || window != active_window) return;
    std::vector<PendingCurve> entries;
    // The swap empties the queue before the first plot is made. A curve queued while the loop runs
    // waits for the next call and cannot upset the iteration.
    entries.swap(pending[window]);
    for (PendingCurve &p : entries) {
        // add_plot receives only the name, and curveNewAttributes copies cur, so cur must hold
        // this curve beforehand. The last curve of the batch stays in cur afterwards.
        cur = p.entry;
        if (PlotRecord *plot = add_plot(-1, PLOT_CURVE, p.entry.name)) plot->flags = PLOT_DRAWN;
    }
}

void curveClearPending(int window) {
    if (window >= 1 && window < WINDOW_TABLE_SIZE) pending[window].clear();
}

int curve_pending_count(int window) {
    return window >= 1 && window < WINDOW_TABLE_SIZE ? static_cast<int>(pending[window].size()) : 0;
}

// Finds the first waiting curve of that name. It gives null once the queue has been drained, and
// the pointer is good only until the queue changes.
const char *curveFindDescription(int window, const char *name) {
    if (!name || window < 1 || window >= WINDOW_TABLE_SIZE) return nullptr;
    for (const PendingCurve &p : pending[window])
        if (!std::strcmp(p.entry.name, name)) return p.description.c_str();
    return nullptr;
}

void curveReadConfig() {
    for (ConfigEntry *e = config_find_section("curve"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        // The empty branch means the shared reader has taken the key, which must then not be
        // passed on to attr_read_common.
        if (attr_read_line_setting(k, v, {nullptr, &loaded.lc, &loaded.ls, &loaded.lt, &loaded.legend})) {
        } else if (!std::strcmp(k, "label")) {
            // The key "label" sets the field marker. Any word other than "on" or "off" leaves the
            // earlier value.
            if (!std::strcmp(v, "on")) loaded.marker = 1;
            if (!std::strcmp(v, "off")) loaded.marker = 0;
        } else {
            attr_read_common(win, k, v);
        }
    }
}

void curveWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    // def is written, not cur, so edits in the window reach the configuration only after they have
    // been made the default.
    ConfigEntry *c = attr_write_line_settings(nullptr, {nullptr, &def.lc, &def.ls, &def.lt, &def.legend});
    c = config_new_entry("legend", def.legend ? "on" : "off", c);
    c = config_new_entry("label", def.marker ? "on" : "off", c);
    config_add_section("curve", attr_write_common(win, c, viewable));
}

void curveInit() {
    paletteAddChangedCallback(palette_changed_cb);
    curveReadConfig();
    cur = def = loaded;
    attr_init(win);
}

void curveShow() { attr_show(win); }

void curveSetAttributes(void *record) {
    // Only the drawing attributes count; the whole record is taken.
    attr_set_record(cur, def, record, read_widgets, update, [](const CurveAttributes &a, const CurveAttributes &b) {
        return a.lc == b.lc && a.ls == b.ls && a.lt == b.lt && a.legend == b.legend && a.marker == b.marker;
    });
}

void curveApply() {
    read_widgets();
    // Only the leading part of the record is copied, so several selected curves take on the same
    // colour and style while each keeps the label its engine commands are addressed to.
    attr_apply_plot(PLOT_CURVE, &cur, APPLIED_SIZE, "There were no CURVE plots selected.");
}

void curveFormatCommand(int, int *, PlotRecord *plot, int) {
    const CurveAttributes &r = plot->attributes ? *static_cast<CurveAttributes *>(plot->attributes) : def;
    // The plot owns defvar, so the old string is freed before it is replaced; free accepts null on
    // the first call.
    std::free(plot->defvar);
    plot->defvar = strdup(r.name);
    const char *l = r.name;
    char text[1600];
    // Each setting is its own command naming the curve. For label A with colour 3, width 2, labels
    // on and legend off, the text holds "color A 3", "lnwidth A 2", "marker A on" and "clegend A
    // off".
    std::snprintf(text, sizeof text, "color %s %d;lnstyle %s %s;lnwidth %s %d;marker %s %s;clegend %s %s", l,
                  r.lc < 0 ? 2 : r.lc, l, attr_style_word(r.ls), l, r.lt, l, r.marker ? "on" : "off", l,
                  r.legend ? "on" : "off");
    send_command(text);
}

void curveFormatDefaults(char *buffer, std::size_t size) {
    char lc[16];
    if (def.lc == -1)
        std::strcpy(lc, "off");
    else
        std::snprintf(lc, sizeof lc, "%d", def.lc);
    std::snprintf(buffer, size, "curve lc=%s ls=%s lt=%d legend=%s label=%s;", lc, attr_style_word(def.ls), def.lt,
                  def.legend ? "on" : "off", def.marker ? "on" : "off");
}

// Copies cur and not def, because curveAddPendingPlots has just put the announced curve there.
void *curveNewAttributes() { return curveCopyAttributes(&cur); }

void *curveCopyAttributes(const void *record) { return attr_copy_plain(record, sizeof(CurveAttributes)); }
