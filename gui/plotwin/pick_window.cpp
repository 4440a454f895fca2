// The pick window: the text colour of pick labels in each engine window,
// and the variable picks report (the first selected plot's), sent with
// "pick" after the active window's "winset".
#include "gui/plotwin/op_windows.h"
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/control_window.h"
#include "gui/shell/notepad.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/registry.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include <Xm/Xm.h>

#include <cstdio>
#include <cstring>
#include <string>

// Keeps one label colour for each engine window and sends the active window's colour, with the
// variable of its first selected plot, as a pick command. pickInit registers for palette changes,
// reads the settings and only then lets commands out. A colour chosen in the palette comes back
// through color_selected, which stores it, repaints the button and, with automatic updates on,
// sends the command. The settings hold a single colour: reading gives it to all windows, writing
// takes window 1's.
int pick_made = 0;

namespace {

// Palette indices, one per engine window 1..16 (entry 0 unused).
int colors[WINDOW_TABLE_SIZE];
// Set once the settings are read (at the engine's first prompt); no pick
// command goes before.
bool initialised = false;

struct Widgets {
    Widget color;
} wd;

void forget() { wd = Widgets{}; }
// Nothing to seed: the colours live in one array, without separate default and current records.
void seed() {}
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update() { pickUpdateWidgets(); }
// The single button shows the active window's colour, so it is painted afresh for whichever window
// is active now.
void after_show() {
    if (wd.color) paletteSetColorButton(wd.color, pick_text_color(active_window), 0);
}

// The two null entries before pick_made are where the pseudocolor window has reset and
// make_default; the control area below asks for neither button.
AttrWindow win = {"pick", PICK_NOTEPAD_KEY, "Pick attributes", "Pick plot attributes", "Pick", "pick", 372, 0,
                  nullptr, nullptr, "+16+96", posted_cb, unposted_cb, create_widgets, update, seed, after_show,
                  forget, pickApply, nullptr, nullptr, &pick_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

void color_selected(int index, unsigned long, long) {
    // A choice that arrives when the window is no longer live changes neither the colour nor the
    // button.
    if (!attr_live(win)) return;
    pick_text_color(active_window) = index;
    if (wd.color) paletteSetColorButton(wd.color, index, 0);
    if (attr_auto_update()) pickApply();
}

void text_color_cb(Widget, XtPointer, XtPointer) {
    int &c = pick_text_color(active_window);
    paletteSetColorButton(wd.color, c, 1);
    paletteSelectColor(c, "Selecting pick color.", color_selected, 0);
}

void palette_changed_cb(int *indices, int count) {
    // Only the active window's index matters here, since that is the one the button shows.
    attr_color_changed(wd.color, pick_text_color(active_window), indices, count);
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    Widget row = attr_row(inner, "pickTCForm", 372);
    wd.color = attr_color_button(row, "pickTCButton", 17, text_color_cb, nullptr);
    attr_label(row, "pickTCLabel", "Text color", 17);
    attr_stack(s, row);
    // The lambda captures nothing, so it converts to a plain Xt callback, dropping the arguments
    // pickApply does not take.
    attr_stack(s, control_area(win, inner, CONTROL_APPLY | CONTROL_POST | CONTROL_DISMISS,
                               [](Widget, XtPointer, XtPointer) { pickApply(); }));
    return inner;
}

void set_all(int index) {
    for (int &c : colors) c = index;
}

struct Start {
    // Runs during static initialisation; without it the colours would be 0 until pickReadConfig
    // runs.
    Start() { set_all(1); }
} start;

}  // namespace

// Returns a reference so that callers can assign through it. A window out of range gets a spare
// integer, set back to 1 on each such call, so a value written there is not seen by the next
// caller.
int &pick_text_color(int window) {
    static int none = 1;
    if (window < 1 || window >= WINDOW_TABLE_SIZE) return none = 1;
    return colors[window];
}

void pick_reset_window() {
    attr_reset_state(win);
    forget();
    set_all(1);
    // Silences pickSendCommand until pickInit has run again.
    initialised = false;
}

// index starts at 1, so a missing section, a missing key or an unknown colour name gives every
// window colour 1.
void pickReadConfig() {
    int index = 1;
    for (ConfigEntry *e = config_find_section("pick"); e; e = e->next) {
        if (!std::strcmp(e->key, "textcolor")) {
            index = paletteColorIndex(e->value);
            if (index < 0) index = 1;
        } else {
            attr_read_common(win, e->key, e->value);
        }
    }
    set_all(index);
}

void pickWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    char colour[16];
    paletteColorName(colors[1], colour);
    config_add_section("pick", attr_write_common(win, config_new_entry("textcolor", colour, nullptr), viewable));
}

void pickInit() {
    paletteAddChangedCallback(palette_changed_cb);
    pickReadConfig();
    initialised = true;
    attr_init(win);
}

void pickShow() { attr_show(win); }

void pickApply() { pickSendCommand(); }

void pickUpdateWidgets() {
    if (wd.color && attr_live(win)) paletteSetColorButton(wd.color, pick_text_color(active_window), 1);
}

// For window 2, colour 5 and variable text v this sends "winset 2;pick tc=5,var=v" and a newline.
// Nothing goes out without a selected plot, an operator list or a variable.
void pickSendCommand() {
    gui_trace("pickSendCommand", "");
    if (!initialised) return;
    PlotRecord *p = window_table[active_window].plots;
    while (p && !p->selected) p = p->next;
    if (!p || !p->operators) return;
    // inner trails leaf by one node, so it ends on the node just before the last, or null when the
    // list has one node.
    OperatorNode *inner = nullptr, *leaf = p->operators;
    while (leaf->next) {
        inner = leaf;
        leaf = leaf->next;
    }
    // Picks of a segment report the variable defined for it.
    const char *name = leaf->name;
    // Only a segment operator directly before the last node replaces the name.
    if (inner && inner->type == OP_SEGMENT && inner->attributes)
        name = static_cast<const SegmentAttributes *>(inner->attributes)->name;
    std::string variable = quoted_name(name ? name : "");
    if (variable.empty()) return;
    char head[64];
    std::snprintf(head, sizeof head, "winset %d;pick tc=%d,var=", active_window, pick_text_color(active_window));
    send_command((head + variable + "\n").c_str());
}
