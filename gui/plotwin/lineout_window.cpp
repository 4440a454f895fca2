// The line-out window: how the engine turns reference lines into curves
// (the output window, or one the engine picks on the first line-out,
// whether new curves and redrawn lines replace the old ones, logical
// lines) and the curves' line settings, sent with "dist" together with the
// selected plot's variable.  One record, kept per engine window by the
// window switch.
#include "gui/plotwin/attr_windows.h"
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/control_window.h"
#include "gui/shell/help.h"
#include "gui/shell/main_window.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/registry.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Keeps one live record, cur, of the line-out settings and turns it into engine commands. Toggle
// callbacks write into cur at once, while the typed output window number waits in its field until
// read_widgets takes it. lineoutApply therefore reads the field first and then calls
// lineoutSendCommand, which stays silent until lineoutInit has read the configuration. Record
// copies leave and enter through lineoutNewAttributes and lineoutSetAttributes, and
// lineout_output_window_taken writes the window the engine chose back into the same record.
int lineout_made = 0;

namespace {

// The starting settings, kept constant so that lineout_reset_window can put cur back to them.
const LineoutAttributes compiled = {-1, 0, 1, 2, 1, 0, 1, 0, 0};
LineoutAttributes cur = compiled;
// Set while the next curve the engine reports names the window it took as
// output window; one flag for the whole front end.
int new_window_pending = 1;
// Set once the settings are read (at the engine's first prompt); nothing
// of the window's own reaches the engine before.
bool initialised = false;

// All handles are null while the controls do not exist. create_widgets fills them together, so a
// test of outwin stands for the whole set.
struct Widgets {
    Widget open_new, curve_replace, outwin, outwin_label, refl_replace, logical;
} wd;

void forget() { wd = Widgets{}; }
void seed() {}
// Declared ahead because the initialiser of win takes these addresses while the bodies use win.
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update();

AttrWindow win = {"lineout", 9, "Line-out", "Line-out controls", "Line-out", "lineout", 277, 0, nullptr, nullptr,
                  "+16+96", posted_cb, unposted_cb, create_widgets, update, seed, nullptr, forget, lineoutApply,
                  nullptr, nullptr, &lineout_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

// Toggle callbacks call this last, after cur has its new value, because lineoutApply sends what
// cur holds.
void auto_apply() {
    if (attr_auto_update()) lineoutApply();
}

bool valid_window(int n) { return n >= 1 && n <= ENGINE_WINDOWS; }

void show_outwin() {
    if (wd.outwin) attr_set_text(wd.outwin, std::to_string(cur.outwin).c_str());
}

// Brings the controls in line with cur. The number field is greyed while openwindow is set, since
// the number is not sent then. Setting parsed marks the field as agreeing with cur, so the next
// read_widgets leaves it alone.
void update() {
    if (!wd.outwin) return;
    show_outwin();
    attr_set_toggle(wd.refl_replace, cur.replaceline);
    attr_set_toggle(wd.curve_replace, cur.replaceplot);
    attr_set_toggle(wd.logical, cur.logical);
    attr_set_toggle(wd.open_new, cur.openwindow);
    attr_sensitive(wd.outwin, !cur.openwindow);
    attr_sensitive(wd.outwin_label, !cur.openwindow);
    win.parsed = 1;
}

// A window number outside 1..16 is not taken.
void read_widgets() {
    if (win.parsed || !wd.outwin) {
        win.parsed = 1;
        return;
    }
    int n = 0;
    // With outwin at 2 and "20" typed, sscanf succeeds but valid_window(20) fails, so cur keeps 2
    // and show_outwin puts "2" back in the field. Text without a leading number ends the same way.
    if (std::sscanf(attr_get_text(wd.outwin).c_str(), "%d", &n) == 1 && valid_window(n)) cur.outwin = n;
    show_outwin();
    win.parsed = 1;
}

// client points at the int inside cur that the toggle stands for, as given in create_widgets. cur
// is a static object that is assigned to but never replaced, so these addresses stay good.
void flag_cb(Widget, XtPointer client, XtPointer call) {
    *static_cast<int *>(client) = attr_toggle_set(call);
    auto_apply();
}

void open_new_cb(Widget, XtPointer, XtPointer call) {
    cur.openwindow = attr_toggle_set(call);
    attr_sensitive(wd.outwin, !cur.openwindow);
    attr_sensitive(wd.outwin_label, !cur.openwindow);
    // Turning the toggle on arms the flag again, so the next window the engine reports becomes the
    // output window. This comes before auto_apply because applying may already send the line-out
    // command.
    if (cur.openwindow) new_window_pending = 1;
    auto_apply();
}

// Puts a title label and then a frame on the stack s and returns the form inside the frame, where
// the caller places its toggles. A negative frame_help leaves the frame without help of its own.
Widget titled_frame(Widget inner, AttrStack &s, const char *label, const char *text, int label_help,
                    const char *frame_name, int frame_help, const char *form_name, int form_help) {
    attr_stack(s, attr_label(inner, label, text, label_help));
    Widget frame = XtVaCreateWidget(frame_name, xmFrameWidgetClass, inner, nullptr);
    if (frame_help >= 0) set_help(frame, frame_help);
    Widget form = attr_row(frame, form_name, form_help, true);
    XtManageChild(form);
    attr_stack(s, frame);
    return form;
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    Widget curve = titled_frame(inner, s, "lineoutCurveTitleLabel", "Curve plot attributes", 270,
                                "lineoutCurveFrame", 270, "lineoutCurveForm", 270);
    wd.open_new = attr_toggle(curve, "lineoutOpenNewToggle",
                              ":::t\"Use 1st unused\":t\"window, or open new\"\"one on 1st lineout\"", 276,
                              open_new_cb, nullptr);
    wd.curve_replace = attr_toggle(curve, "lineoutCurveReplaceToggleButton", "Replace on redraw", 274, flag_cb,
                                   &cur.replaceplot);
    Widget info = attr_row(curve, "lineoutInfoForm", -1);
    wd.outwin = attr_text(win, info, "lineoutOutputWindowText", 3, 19, 272, nullptr, nullptr);
    wd.outwin_label = attr_label(info, "lineoutOutputWindowLabel", "Output window", 272);
    XtManageChild(info);
    Widget refl = titled_frame(inner, s, "lineoutReflTitleLabel", "Reference line plot attributes", 273,
                               "lineoutReflFrame", -1, "lineoutReflForm", 273);
    wd.refl_replace = attr_toggle(refl, "lineoutReflReplaceToggleButton", "Replace on redraw", 275, flag_cb,
                                  &cur.replaceline);
    wd.logical = attr_toggle(refl, "lineoutLogicalToggleButton", "Logical", 384, flag_cb, &cur.logical);
    attr_stack(s, control_area(win, inner, CONTROL_APPLY | CONTROL_DISMISS | CONTROL_POST, attr_apply_cb));
    return inner;
}

// The plot whose variable line-outs take: the first selected plot when it
// is neither a curve nor a reference line, else the window's only such plot.
PlotRecord *variable_plot() {
    // With a curve selected and one plain plot in the window, that plain plot is used. With two
    // plain plots the choice is ambiguous, the result is null and the command goes out without
    // "var=".
    auto plain = [](const PlotRecord *p) { return p->type != PLOT_CURVE && p->type != PLOT_REFL; };
    PlotRecord *first = nullptr;
    for (PlotRecord *p = window_table[active_window].plots; p && !first; p = p->next)
        if (p->selected) first = p;
    if (first && plain(first)) return first;
    PlotRecord *only = nullptr;
    for (PlotRecord *p = window_table[active_window].plots; p; p = p->next) {
        if (!plain(p)) continue;
        if (only) return nullptr;
        only = p;
    }
    return only;
}

const char *on_off(int flag) { return flag ? "on" : "off"; }

}  // namespace

LineoutAttributes &lineout_current() { return cur; }

// Clearing initialised keeps lineoutSendCommand silent until lineoutInit runs again. forget drops
// the handles without destroying the widgets.
void lineout_reset_window() {
    attr_reset_state(win);
    forget();
    cur = compiled;
    new_window_pending = 1;
    initialised = false;
}

// Keys not known here go to attr_read_common. A number that sscanf cannot read leaves the earlier
// setting in place.
void lineoutReadConfig() {
    int unused = 0;
    for (ConfigEntry *e = config_find_section("lineout"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        int n;
        if (!std::strcmp(k, "linecolor")) {
            // lc is one less than the palette index: index 5 is kept as 4, sent as "lc=5" and
            // written back to the configuration as 5. An index below 2 becomes -1, which is sent
            // as "off".
            int index = paletteColorIndex(v);
            cur.lc = index < 2 ? -1 : index - 1;
        } else if (!std::strcmp(k, "linestyle") || !std::strcmp(k, "linewidth")) {
            attr_read_line_setting(k, v, {nullptr, &unused, &cur.ls, &cur.lt, &unused});
        } else if (!std::strcmp(k, "logical")) {
            std::sscanf(v, "%d", &cur.logical);
        } else if (!std::strcmp(k, "replaceplot")) {
            std::sscanf(v, "%d", &cur.replaceplot);
        } else if (!std::strcmp(k, "replaceline")) {
            std::sscanf(v, "%d", &cur.replaceline);
        } else if (!std::strcmp(k, "openwindow")) {
            // Words other than "true" and "false" leave the setting as it was.
            if (!std::strcmp(v, "true")) cur.openwindow = 1;
            if (!std::strcmp(v, "false")) cur.openwindow = 0;
        } else if (!std::strcmp(k, "outputwindow")) {
            if (std::sscanf(v, "%d", &n) == 1 && valid_window(n)) cur.outwin = n;
        } else {
            attr_read_common(win, k, v);
        }
    }
}

void lineoutWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    int index = cur.lc > 0 ? cur.lc + 1 : -1;  // colour numbers count from the first colour
    // The entries form a chain: the result of one call is passed to the next, and the finished
    // chain goes to attr_write_common before the section is added.
    ConfigEntry *c = attr_write_line_settings(nullptr, {nullptr, &index, &cur.ls, &cur.lt, &cur.legend});
    c = config_new_entry("logical", std::to_string(cur.logical).c_str(), c);
    c = config_new_entry("replaceplot", std::to_string(cur.replaceplot).c_str(), c);
    c = config_new_entry("replaceline", std::to_string(cur.replaceline).c_str(), c);
    c = config_new_entry("openwindow", cur.openwindow ? "true" : "false", c);
    c = config_new_entry("outputwindow", std::to_string(cur.outwin).c_str(), c);
    config_add_section("lineout", attr_write_common(win, c, viewable));
}

void lineoutInit() {
    set_control_window_hooks(CONTROL_LINEOUT, {lineoutNewAttributes, lineoutSetAttributes, lineoutFreeAttributes});
    lineoutReadConfig();
    // Set after the configuration is read, so that the first command sent carries the configured
    // values.
    initialised = true;
    attr_init(win);
}

void lineoutShow() { attr_show(win); }

void lineoutApply() {
    read_widgets();
    lineoutSendCommand();
}

// Typed text is read first, so cur is up to date before it is compared. A null record does no more
// than that read. An equal record returns early and the controls are not redrawn.
void lineoutSetAttributes(void *record) {
    gui_trace("lineoutSetAttributes", "");
    read_widgets();
    if (!record) return;
    const LineoutAttributes &r = *static_cast<const LineoutAttributes *>(record);
    if (!std::memcmp(&r, &cur, sizeof r)) return;
    cur = r;
    update();
}

// Returns a separate copy of cur, which the holder gives back through lineoutFreeAttributes.
void *lineoutNewAttributes() { return attr_copy_plain(&cur, sizeof cur); }
void lineoutFreeAttributes(void *record) { std::free(record); }

int lineoutGetNewWindowPending() { return new_window_pending; }
void lineoutSetNewWindowPending(int flag) {
    gui_trace("lineoutSetNewWindowPending", std::to_string(flag));
    new_window_pending = flag;
}

// True when the record lets the engine choose and the chosen number is this window. A record with
// openwindow clear gives 0 even if its number matches.
int lineout_targets_window(const void *record, int window) {
    if (!record) return 0;
    const auto &r = *static_cast<const LineoutAttributes *>(record);
    return r.openwindow && r.outwin == window;
}

void lineout_output_window_taken(int window) {
    // Only the first valid report after the flag was armed counts. Later ones return here until
    // open_new_cb, a reset or lineoutSetNewWindowPending arms it again.
    if (!new_window_pending || !valid_window(window)) return;
    lineoutSetNewWindowPending(0);
    window_table[window].open = 1;
    main_show_window_button(window, 1);
    LineoutAttributes taken = cur;
    taken.outwin = window;
    // The field is written before lineoutSetAttributes because that call may read the field back
    // into cur, and it must then find the new number.
    if (wd.outwin) attr_set_text(wd.outwin, std::to_string(window).c_str());
    lineoutSetAttributes(&taken);
}

void lineoutSendCommand() {
    gui_trace("lineoutSendCommand", "");
    if (!initialised) return;
    char defaults[160];
    curveFormatDefaults(defaults, sizeof defaults);
    // The output window gets the curve defaults too, the last window
    // included, so that its first curve looks like every later one.
    if (valid_window(cur.outwin)) {
        // A window in use is made current for the defaults, and the second winset returns the
        // engine to the active window, on which the commands below depend.
        if (window_table[cur.outwin].in_use) {
            char text[48];
            std::snprintf(text, sizeof text, "winset %d nocopy;", cur.outwin);
            send_command(text);
            send_command(defaults);
            std::snprintf(text, sizeof text, "winset %d nocopy\n", active_window);
            send_command(text);
        }
        send_command(defaults);
    }
    std::string variable;
    if (PlotRecord *p = variable_plot()) {
        // The engine window number counts from 1, this counter from 0.
        int counter = active_window - 1;
        variable = send_plot_defvar("d", active_window, &counter, p->operators);
    }
    std::string colour = cur.lc == -1 ? "off" : std::to_string(cur.lc + 1);
    std::string text = "dist ";
    if (!variable.empty()) text += "var=" + variable + " ";
    char rest[200];
    // An outwin of -1 asks the engine to choose the window; the number in cur is kept but not
    // sent.
    std::snprintf(rest, sizeof rest, "outwin=%d legend=%s repline=%s repplot=%s logical=%s lc=%s ls=%s lt=%d\n",
                  cur.openwindow ? -1 : cur.outwin, on_off(cur.legend), on_off(cur.replaceline),
                  on_off(cur.replaceplot), on_off(cur.logical), colour.c_str(), attr_style_word(cur.ls), cur.lt);
    send_command((text + rest).c_str());
    // The current reference line is named again after "dist". Nothing is sent when there is no
    // name or quoted_name returns an empty string.
    const char *name = reflCurrentName();
    if (name && *name) {
        std::string q = quoted_name(name);
        if (!q.empty()) send_command(("refl name=" + q + "\n").c_str());
    }
}
