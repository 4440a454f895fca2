// The frame every plot and operator attribute window is built on: the
// window's shell or its place in the notepad, its settings section's
// common keys, its control area, the Apply paths of plot and operator
// windows, and small builders for the controls.
//
// Each window module keeps one AttrWindow (its shell state) and its three
// records (loaded, default, current); the hooks below are the module's own
// functions.
#ifndef KVX_GUI_ATTR_WINDOW_H
#define KVX_GUI_ATTR_WINDOW_H

#include <X11/Intrinsic.h>

#include <string>

#include "gui/shell/config.h"
#include "gui/shell/plot_list.h"

// The Auto update switch of the main window.
bool attr_auto_update();

struct AttrWindow {
    // What the window is.
    const char *prefix;         // "blockplot": names of the shell, forms and buttons
    int key;                    // notepad key
    const char *title;          // shell title
    const char *notepad_title;
    const char *icon_name;
    const char *section;        // settings section
    int help;                   // the window's own help topic
    int make_default_help;      // 10 plot windows, 11 operator windows
    const char *control_area;   // null: prefix + "ControlAreaForm"
    const char *dismiss_name;   // null: prefix + "DismissButton"
    const char *default_geometry;

    // The module's functions.
    Widget (*posted_cb)(Widget parent);    // notepad entry builder
    void (*unposted_cb)(Widget parent);    // shell rebuilder
    Widget (*create_widgets)(Widget parent);
    void (*update_widgets)();
    void (*seed_records)();   // Create: current = loaded, default = loaded
    void (*after_show)();     // repaint colour buttons; may be null
    void (*forget_widgets)(); // before the controls are built anew; may be null
    void (*apply)();
    void (*reset)();
    void (*make_default)();
    int *made;         // the module's flag: the shell or the notepad entry exists

    // Shell state.
    Widget shell = nullptr;
    Widget post_button = nullptr;
    int posted = 0;
    int up = 0;
    int visible = 0;
    int postposition = -1;
    int parsed = 1;    // no text edit waits to be read
    int iconic = 0;
    char geometry[80] = "";
};

// Puts the state to its start (geometry from default_geometry).
void attr_reset_state(AttrWindow &w);

// Init after LoadConfig: posts, shows, or leaves the window unbuilt.
void attr_init(AttrWindow &w);
void attr_create(AttrWindow &w);
void attr_create_shell(AttrWindow &w, Widget parent, const char *geometry);
void attr_show(AttrWindow &w);
void attr_post(AttrWindow &w);
void attr_dismiss(AttrWindow &w);
Widget attr_posted(AttrWindow &w, Widget parent);
void attr_unposted(AttrWindow &w, Widget parent);
// The window is up or posted: colour picks count only then.
bool attr_live(const AttrWindow &w);
// The widgets exist (shell made, possibly posted).
bool attr_built(const AttrWindow &w);

// Settings: the common keys; returns whether the key was one.
bool attr_read_common(AttrWindow &w, const char *key, const char *value);
// Before writing: the shell's geometry and map state when not posted.
void attr_write_begin(AttrWindow &w, int *viewable);
// Appends the common entries to a chain (each in front).
ConfigEntry *attr_write_common(AttrWindow &w, ConfigEntry *chain, int viewable);

// Text copies cut to a field, and the safe form of texts sent as typed:
// only digits, signs, points, exponents, blanks, commas and ':'.
void attr_copy_text(char *field, std::size_t size, const char *text);
bool attr_plain_numbers(const char *text);
// Refuses (with the message) a text that is not of the plain form.
bool attr_check_plain(const char *what, const char *text);
// Shows "The WHAT "TEXT" was not taken.  RULE" (the text on one line).
void attr_refuse_text(const char *what, const char *text, const char *rule);
bool attr_is_number_text(const char *text);

// Typed vectors (a slice's origin, normal and up axis, a light's
// direction): three numbers, parted by blanks with at most one comma among
// them, each as the engine's reader takes a number (an optional sign,
// digits with at most one point, an optional exponent).  The engine reads
// such numbers by their places, so a fourth, a missing one or an empty
// place between two commas would move every number after it.
bool attr_three_numbers(const char *text, double v[3]);
// What a vector field must hold besides its three numbers.
enum AttrVectorRule : unsigned {
    ATTR_VECTOR_FINITE = 0,       // each number finite (as a double)
    ATTR_VECTOR_FLOAT = 1u << 0,  // each finite as a float
    ATTR_VECTOR_NOT_ZERO = 1u << 1  // not all 0 (as stored): a direction
};
// Takes a typed vector into v when it keeps the rules; else refuses it
// (naming the field), leaves v and returns false.
bool attr_take_vector(const char *what, const char *text, unsigned rules, double v[3]);
// The refusals' rules, as the message box shows them.
extern const char ATTR_VECTOR_FORM_RULE[];
extern const char ATTR_VECTOR_FINITE_RULE[];
extern const char ATTR_VECTOR_ZERO_RULE[];

// A heap copy of a plain record (freed with free()).
void *attr_copy_plain(const void *record, std::size_t size);
// Reads a number from a text field into a field (a text that does not
// scan leaves it) and writes the field back ("%g" by number_text, "%d").
void attr_read_float(Widget text, float *field);
void attr_read_int(Widget text, int *field);

// The line keys of a plot window's settings: "linecolor" (a palette name;
// "Default" means multiple colours, lc 2, where the record has lcOff),
// "linestyle", "linewidth" (clamped to 1..4) and "legend".
struct AttrLineFields {
    int *lcOff;  // none: lc keeps -1 for "Default"
    int *lc, *ls, *lt, *legend;
};
bool attr_read_line_setting(const char *key, const char *value, const AttrLineFields &f);
// Adds "linecolor", "linestyle" and "linewidth" in front of a chain.
ConfigEntry *attr_write_line_settings(ConfigEntry *chain, const AttrLineFields &f);

// The line colour control of a plot window: Single and Multiple radio
// buttons (client values 1 and 0 of the mode callback) and a colour button
// that shows "off" while multiple colours are chosen.
struct AttrLineColor {
    Widget single, multiple, button;
};
AttrLineColor attr_line_color(Widget parent, const char *prefix, const char *multiple_name, int radio_help,
                              XtCallbackProc mode, XtCallbackProc press);
// Shows lcOff and lc (the colour selected in the palette when single).
void attr_line_color_show(const AttrLineColor &c, int lcOff, int lc);
// A mode button became set: lcOff follows it and the button is repainted.
void attr_line_color_mode(const AttrLineColor &c, XtPointer client, int *lcOff, int lc);
// A single colour was taken: lcOff = 0, Single on, the button repainted.
void attr_line_color_single(const AttrLineColor &c, int *lcOff, int lc, int select);
// Repaints the button when its single colour is among changed indices.
void attr_line_color_changed(const AttrLineColor &c, int lcOff, int lc, const int *indices, int count);
// Repaints a colour button (not selected) when the palette index it shows
// is among the changed ones; no button or no indices: nothing.
void attr_color_changed(Widget button, int index, const int *indices, int count);

// The Reset, Make default and SetAttributes roles of a window whose
// records are plain values: Reset shows the default record and applies it
// under Auto update; Make default takes pending edits first; SetAttributes
// takes pending edits, then shows the given record (the default for none)
// unless it is the same as the current one.
template <class R>
void attr_reset_record(R &cur, const R &def, void (*update)(), void (*apply)()) {
    cur = def;
    update();
    if (attr_auto_update()) apply();
}
template <class R>
void attr_make_default(R &def, const R &cur, void (*read_widgets)()) {
    read_widgets();
    def = cur;
}
template <class R, class Same>
void attr_set_record(R &cur, const R &def, const void *record, void (*read_widgets)(), void (*update)(), Same same) {
    read_widgets();
    const R &r = record ? *static_cast<const R *>(record) : def;
    if (same(r, cur)) return;
    cur = r;
    update();
}

// Apply of a plot window with a plain record.
void attr_apply_plot(int type, const void *record, std::size_t size, const char *warning);
// The same for windows that copy the fields of a mask into each selected
// plot's record with their own setter.
void attr_apply_plot_mask(int type, int mask, void (*setter)(void *, void *, int), const char *warning);
// Apply of an operator window: copies into the operators, replots, or
// asks whether to add the operator (answer called with 1 or 0).
void attr_apply_operator(int type, void *record, void (*copy)(void *, void *), const char *question,
                         void (*answer)(int));

// Control builders.  Help topics go on each widget made.
Widget attr_inner_form(AttrWindow &w, Widget parent);
// Adds a child under the previous one in a vertical stack.
struct AttrStack {
    Widget form;
    Widget last;
};
void attr_stack(AttrStack &s, Widget child);
Widget attr_row(Widget parent, const char *name, int help, bool vertical = false);
Widget attr_label(Widget parent, const char *name, const char *text, int help);
Widget attr_button(Widget parent, const char *name, const char *text, int help, XtCallbackProc cb,
                   XtPointer client);
// A colour button (paletteSetColorButton labels and paints it), as large
// as its widest label.
Widget attr_color_button(Widget parent, const char *name, int help, XtCallbackProc cb, XtPointer client);
Widget attr_toggle(Widget parent, const char *name, const char *text, int help, XtCallbackProc cb,
                   XtPointer client, bool one_of_many = false);
Widget attr_radio_box(Widget parent, const char *name, int help);
Widget attr_text(AttrWindow &w, Widget parent, const char *name, int columns, int max_length, int help,
                 XtCallbackProc activate, XtPointer client);
// An option menu; items are name/label pairs with client values 1.. .
struct AttrItem {
    const char *name;
    const char *label;
};
Widget attr_option_menu(Widget parent, const char *name, const char *label, const char *pulldown,
                        const AttrItem *items, int count, int help, XtCallbackProc cb);
// The line style and line width menus: a menu bar with two cascades whose
// widgets are named from the prefix ("reflMenuBar", "reflLSbutton",
// "reflLSdashButton", "reflLWtwoButton", ...); the pulldowns are named as
// given.  Items call back with client values 1..4.
Widget attr_line_menus(Widget parent, const char *prefix, const char *ls_pulldown, const char *lw_pulldown,
                       XtCallbackProc style, XtCallbackProc width);
Widget attr_control_area(AttrWindow &w, Widget parent);

// A pop-up hint on a control (the text is not copied); Dismiss and Post
// take a shown hint down.
void attr_set_hint(Widget w, const char *text);
void attr_set_text(Widget w, const char *text);
std::string attr_get_text(Widget w);
void attr_set_toggle(Widget w, int on, bool notify = false);
int attr_toggle_set(XtPointer call);  // a toggle callback's new state
void attr_sensitive(Widget w, int on);
// Shows item n (1-based) of an option menu.
void attr_option_show(Widget menu, const char *item);

// Names of line styles: sent, and in the settings.
extern const char *const attr_style_words[4];      // "solid" ...
extern const char *const attr_style_settings[4];   // "Solid" ...
const char *attr_style_word(int ls);
int attr_style_setting(const char *text);  // -1 unknown
int attr_clamp(int v, int low, int high);
// Callbacks shared by every window (client: the AttrWindow).  Apply runs
// the window's apply unless Auto update is on and no edit waits.
void attr_apply_cb(Widget, XtPointer client, XtPointer);
void attr_text_changed_cb(Widget, XtPointer client, XtPointer);
void attr_text_activate_cb(Widget, XtPointer client, XtPointer);

// Steps every plot window's FormatCommand starts with: the plot's variable
// text (a defvar is sent first when the plot has expression operators),
// also kept as the plot's stored variable text.
std::string attr_plot_variable(const char *prefix, int window, int *counter, PlotRecord *plot);
// Sends a colour list's enabled entries (all of them when all is set) as
// colour list commands, and clears the enabled flags sent.
struct ColorList;
void attr_send_colors(const char *command, ColorList &list, int all);
#endif
