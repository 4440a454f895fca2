// The attribute windows' common frame (see attr_window.h).
#include "gui/shell/attr_window.h"
#include "gui/shell/shown_names.h"

#include "gui/plotwin/attr_windows.h"
#include "gui/plotwin/op_windows.h"
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/config.h"
#include "gui/shell/help.h"
#include "gui/shell/line_icons.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/notepad.h"
#include "gui/shell/number_text.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/query.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_config.h"
#include "gui/shell/window_manage.h"

#include "common/xui/hints.h"

#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Set while the program itself writes a text field, so that the write is
// not taken for a user's edit.
bool writing_text = false;

// A negative number means that the widget gets no help topic.
void help_on(Widget w, int help) {
    if (help >= 0) set_help(w, help);
}

// Builds widget names from the window's prefix: "vec" and "Shell" give "vecShell".
std::string named(const AttrWindow &w, const char *role) { return std::string(w.prefix) + role; }

void set_label(Widget w, const char *text) {
    XmString s = text_to_xmstring(text);
    XtVaSetValues(w, XmNlabelString, s, nullptr);
    // The label keeps its own copy of the string, so ours is freed here.
    XmStringFree(s);
}

void reset_cb(Widget, XtPointer client, XtPointer) { static_cast<AttrWindow *>(client)->reset(); }
void make_default_cb(Widget, XtPointer client, XtPointer) { static_cast<AttrWindow *>(client)->make_default(); }
// Takes down any hint first, because the dismissed window may take the button under the pointer
// with it.
void dismiss_cb(Widget, XtPointer client, XtPointer) {
    hint_hide();
    attr_dismiss(*static_cast<AttrWindow *>(client));
}
void post_cb(Widget, XtPointer client, XtPointer) {
    hint_hide();
    attr_post(*static_cast<AttrWindow *>(client));
}

void no_button3(Widget w) { XtOverrideTranslations(w, no_button3_translations(w)); }

}  // namespace

// The words of the engine commands, also used in the widget names of the style menu. They share
// their index with attr_style_settings, the spelling in the config, so both tables must keep the
// same order.
const char *const attr_style_words[4] = {"solid", "dash", "dot", "dotdash"};
const char *const attr_style_settings[4] = {"Solid", "Dash", "Dot", "DotDash"};

// A style outside 0..3 is sent as "solid" instead of reading past the table.
const char *attr_style_word(int ls) { return attr_style_words[ls >= 0 && ls < 4 ? ls : 0]; }

// Compares with exact case: "Dash" gives 1, "dash" gives -1.
int attr_style_setting(const char *text) {
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(text, attr_style_settings[i]) == 0) return i;
    return -1;
}

int attr_clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

bool attr_auto_update() { return main_settings.auto_update != 0; }

// Puts the window's state back to "not built, not shown" and drops the shell pointer without
// destroying the shell. The parsed flag starts at 1, meaning that no typed text waits to be read.
void attr_reset_state(AttrWindow &w) {
    w.shell = nullptr;
    w.post_button = nullptr;
    *w.made = w.posted = w.up = w.visible = 0;
    w.postposition = -1;
    w.parsed = 1;
    w.iconic = 0;
    std::snprintf(w.geometry, sizeof w.geometry, "%s", w.default_geometry ? w.default_geometry : "+16+96");
}

// The state starts on first use (the window's record leaves it zeroed).
static void ensure(AttrWindow &w) {
    // An empty geometry marks a state that was not set up yet. A default_geometry of "" would
    // therefore reset the window on each call.
    if (!w.geometry[0]) attr_reset_state(w);
}

// True while the window is up in its own shell or posted in the notepad.
bool attr_live(const AttrWindow &w) { return w.up || w.posted; }
// Stays true after a shell is destroyed for posting; just attr_reset_state clears it.
bool attr_built(const AttrWindow &w) { return *w.made != 0; }

void attr_init(AttrWindow &w) {
    ensure(w);
    // Posted wins over visible. The records are seeded first because attr_posted fills the new
    // widgets from them and does not seed.
    if (w.posted) {
        w.seed_records();
        notepad_post_at(w.postposition, w.key, w.notepad_title, w.posted_cb);
    } else if (w.visible) {
        attr_show(w);
    }
}

// Replaces any earlier shell. The stored widget handles are dropped before create_widgets runs, as
// they pointed into the destroyed tree. The caller still has to call update_widgets, since nothing
// here fills in values.
void attr_create_shell(AttrWindow &w, Widget parent, const char *geometry) {
    if (w.shell) XtDestroyWidget(w.shell);
    if (w.forget_widgets) w.forget_widgets();
    w.shell = create_window_shell(named(w, "Shell").c_str(), parent, w.title, w.icon_name, geometry, &w.iconic,
                                  w.help);
    Widget form = XtVaCreateWidget(named(w, "Form").c_str(), xmFormWidgetClass, w.shell, nullptr);
    help_on(form, w.help);
    Widget inner = w.create_widgets(form);
    // Attached on all four sides, so the contents follow the shell when it is resized.
    XtVaSetValues(inner, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                  XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(inner);
    apply_private_colors(w.shell);
    // Managed after its contents, so the form is laid out once with its child in place.
    XtManageChild(form);
    *w.made = 1;
}

// The first build: it seeds the records from the loaded settings. attr_unposted builds a shell
// without seeding, so that edits made in the notepad survive.
void attr_create(AttrWindow &w) {
    ensure(w);
    attr_create_shell(w, korvex_top_level, w.geometry);
    w.seed_records();
    w.update_widgets();
}

// Brings the window up whatever its state: a posted one is taken out of the notepad, a missing one
// is built, and a dismissed one is popped up again with its widgets intact.
void attr_show(AttrWindow &w) {
    ensure(w);
    if (w.posted) {
        // Cleared before unposting, because attr_control_area reads it while the new shell is
        // built and would otherwise label the button "Unpost".
        w.posted = 0;
        // The shell popped up next comes from the unposted callback, as attr_post destroyed the
        // earlier one; see attr_unposted.
        notepad_unpost(w.key, w.unposted_cb);
        popup_window(w.shell);
    } else {
        if (!w.shell) attr_create(w);
        popup_window(w.shell);
    }
    w.up = 1;
    // Runs after up is set, so attr_live already answers true inside the hook.
    if (w.after_show) w.after_show();
}

// The Post button's action, which works as a switch: a posted window returns to its own shell, an
// unposted one moves into the notepad.
void attr_post(AttrWindow &w) {
    ensure(w);
    if (w.posted) {
        w.posted = 0;
        notepad_unpost(w.key, w.unposted_cb);
        popup_window(w.shell);
        w.up = 1;
        return;
    }
    // Set before the notepad builds the contents, so that attr_control_area labels the button
    // "Unpost".
    w.posted = 1;
    w.up = 0;
    if (w.shell) {
        // The position is saved before the shell goes; attr_unposted hands it to the new shell,
        // which thus reappears in the same place.
        get_window_geometry(w.shell, w.geometry, &w.visible);
        XtDestroyWidget(w.shell);
        w.shell = nullptr;
    }
    // The widgets died with the shell, so their handles must be dropped as well.
    if (w.forget_widgets) w.forget_widgets();
    notepad_post(w.key, w.notepad_title, w.posted_cb);
}

void attr_dismiss(AttrWindow &w) {
    if (w.posted) {
        w.posted = 0;
        notepad_unpost(w.key, w.unposted_cb);
    } else if (w.shell) {
        // Popped down but not destroyed: the next attr_show reuses shell and widgets, along with
        // edits not yet applied.
        XtPopdown(w.shell);
    }
    // Comes last, because attr_unposted sets up to 1 when the window was posted.
    w.up = 0;
}

// The notepad's callback: builds the contents under the notepad's parent instead of a shell and
// fills them from the current records. The inner form is returned for the notepad to place.
Widget attr_posted(AttrWindow &w, Widget parent) {
    if (w.forget_widgets) w.forget_widgets();
    Widget inner = w.create_widgets(parent);
    *w.made = 1;
    w.update_widgets();
    w.up = 0;
    if (w.post_button) set_label(w.post_button, "Unpost");
    return inner;
}

// The callback for leaving the notepad: builds a fresh shell at the saved geometry. It does not
// pop it up; that is left to the caller that asked for the unposting.
void attr_unposted(AttrWindow &w, Widget parent) {
    attr_create_shell(w, parent, w.geometry);
    w.update_widgets();
    w.up = 1;
}

// Takes the entries that attr_write_common writes. The result tells whether the key is known, not
// whether the value was good: "posted" with a value other than true or false returns true and
// changes nothing.
bool attr_read_common(AttrWindow &w, const char *key, const char *value) {
    ensure(w);
    if (!std::strcmp(key, "posted")) {
        if (!std::strcmp(value, "true")) w.posted = 1;
        if (!std::strcmp(value, "false")) w.posted = 0;
    } else if (!std::strcmp(key, "postposition")) {
        std::sscanf(value, "%d", &w.postposition);
    } else if (!std::strcmp(key, "geometry")) {
        merge_geometry(value, w.geometry);
    } else if (!std::strcmp(key, "visible")) {
        if (!std::strcmp(value, "true")) w.visible = 1;
        if (!std::strcmp(value, "false")) w.visible = 0;
    } else {
        return false;
    }
    return true;
}

// Must run before attr_write_common. A posted or unbuilt window has no shell to ask, so viewable
// stays 0 and the stored geometry is kept.
void attr_write_begin(AttrWindow &w, int *viewable) {
    ensure(w);
    *viewable = 0;
    if (!w.posted && w.shell) get_window_geometry(w.shell, w.geometry, viewable);
}

ConfigEntry *attr_write_common(AttrWindow &w, ConfigEntry *chain, int viewable) {
    // A posted window saves its place in the notepad, any other its geometry and visibility; the
    // two pairs are not mixed.
    if (w.posted) {
        chain = config_new_entry("posted", "true", chain);
        w.postposition = notepad_position(w.key);
        char text[16];
        std::snprintf(text, sizeof text, "%d", w.postposition);
        return config_new_entry("postposition", text, chain);
    }
    chain = config_new_entry("geometry", w.geometry, chain);
    return config_new_entry("visible", viewable ? "true" : "false", chain);
}

void attr_copy_text(char *field, std::size_t size, const char *text) {
    // The whole field is written, so that records compare byte for byte.
    std::memset(field, 0, size);
    // Copies at most size - 1 bytes, so the zeroed last byte ends the string: a field of 4 given
    // "abcdef" holds "abc". A size of 0 would wrap round, so it must be at least 1.
    std::strncpy(field, text ? text : "", size - 1);
}

// Checks the characters, not the grammar: "1-2e" passes, and so do empty and null text.
bool attr_plain_numbers(const char *text) {
    for (const char *c = text ? text : ""; *c; ++c)
        if (!std::strchr("0123456789+-.eE ,:\t", *c)) return false;
    return true;
}

void attr_refuse_text(const char *what, const char *text, const char *rule) {
    std::string t;
    // Line breaks become blanks and the quote stops at 80 characters, which keeps the message
    // short and on one line.
    for (const char *c = text ? text : ""; *c && t.size() < 80; ++c) t += (*c == '\n' || *c == '\r') ? ' ' : *c;
    show_message(0, (std::string("The ") + what + " \"" + t + "\" was not taken.  " + rule).c_str());
}

bool attr_check_plain(const char *what, const char *text) {
    if (attr_plain_numbers(text)) return true;
    attr_refuse_text(what, text, "It may hold only numbers, blanks, commas and ':'.");
    return false;
}

// Looks at the beginning only: "-.5x" counts as a number text, while "." and "+-3" do not.
bool attr_is_number_text(const char *text) {
    if (!text) return false;
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '+' || *text == '-') ++text;
    if (*text == '.') ++text;
    return *text >= '0' && *text <= '9';
}

// The three rule texts end the refusal messages of attr_take_vector.
const char ATTR_VECTOR_FORM_RULE[] = "It must be three numbers, parted by blanks or a comma (0. 0. 1.).";
const char ATTR_VECTOR_FINITE_RULE[] = "Each of its three numbers must be finite.";
const char ATTR_VECTOR_ZERO_RULE[] = "Its three numbers must not all be 0: a direction needs a length.";

namespace {

// The length of the number at c as the engine's reader takes it, 0 when
// none begins there.
std::size_t number_length(const char *c) {
    // Takes a sign, digits with an optional point, and an exponent. "1.5e+3," gives 6, "1." gives
    // 2, and "." gives 0 because at least one digit is needed.
    const char *p = c;
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p, digits = true;
    if (*p == '.') ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p, digits = true;
    if (!digits) return 0;
    if (*p == 'e' || *p == 'E') {
        const char *e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        // An exponent without digits refuses the whole number: "1e" gives 0, not 1.
        if (!std::isdigit(static_cast<unsigned char>(*e))) return 0;
        while (std::isdigit(static_cast<unsigned char>(*e))) ++e;
        p = e;
    }
    return static_cast<std::size_t>(p - c);
}

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Reads exactly three numbers with blanks or one comma between them, so "0, 0 1." is taken. "1,,2
// 3" fails because the second comma is no number, and "1 2 3," fails because text remains at the
// end. On failure v is untouched.
bool attr_three_numbers(const char *text, double v[3]) {
    const char *c = text ? text : "";
    double read[3];
    for (int i = 0; i < 3; ++i) {
        while (blank(*c)) ++c;
        if (i > 0 && *c == ',') {
            ++c;
            while (blank(*c)) ++c;
        }
        std::size_t n = number_length(c);
        if (!n) return false;
        // Converts a copy of just the n accepted characters, since strtod alone would take more
        // forms: of "0x10" only the "0" is accepted, and the "x" is then refused below.
        read[i] = std::strtod(std::string(c, n).c_str(), nullptr);
        c += n;
        if (*c && !blank(*c) && *c != ',') return false;
    }
    while (blank(*c)) ++c;
    if (*c) return false;
    // Stored after the whole text has passed, so a caller never sees half a vector.
    for (int i = 0; i < 3; ++i) v[i] = read[i];
    return true;
}

// Checks form, then finiteness, then length, and shows a message for the first rule broken. v
// changes only on success, so callers may pass the vector in use.
bool attr_take_vector(const char *what, const char *text, unsigned rules, double v[3]) {
    double read[3];
    if (!attr_three_numbers(text, read)) {
        attr_refuse_text(what, text, ATTR_VECTOR_FORM_RULE);
        return false;
    }
    bool zero = true;
    // By reference, because with the float rule the rounded value replaces the read one. 1e-50
    // then becomes 0 and counts as zero in the length test, and 1e39 becomes infinite and is
    // refused.
    for (double &x : read) {
        // Past the float range when it rounds beyond FLT_MAX (2^128 - 2^103
        // is the first double that does).
        if (rules & ATTR_VECTOR_FLOAT)
            x = std::fabs(x) >= 0x1.ffffffp127 ? HUGE_VAL : static_cast<double>(static_cast<float>(x));
        if (!std::isfinite(x)) {
            attr_refuse_text(what, text, ATTR_VECTOR_FINITE_RULE);
            return false;
        }
        zero = zero && x == 0;
    }
    if ((rules & ATTR_VECTOR_NOT_ZERO) && zero) {
        attr_refuse_text(what, text, ATTR_VECTOR_ZERO_RULE);
        return false;
    }
    for (int i = 0; i < 3; ++i) v[i] = read[i];
    return true;
}

// The copy belongs to the caller and is released with free. A null record gives a zeroed block,
// and a failed allocation gives null. Bytes are copied, so it suits plain records without owned
// pointers.
void *attr_copy_plain(const void *record, std::size_t size) {
    void *r = std::calloc(1, size);
    if (r && record) std::memcpy(r, record, size);
    return r;
}

void attr_read_float(Widget text, float *field) {
    float f;
    // Parsed into a local first; unless a number was read the field keeps its value, which the
    // next line writes back over the text.
    if (std::sscanf(attr_get_text(text).c_str(), "%f", &f) == 1) *field = f;
    attr_set_text(text, number_text("%g", *field).c_str());
}

void attr_read_int(Widget text, int *field) {
    std::sscanf(attr_get_text(text).c_str(), "%d", field);
    attr_set_text(text, std::to_string(*field).c_str());
}

// Returns true for a known key even when its value is refused: an unknown style leaves the style
// alone, and a width of 9 is cut to 4. Pointers other than lcOff must be set for the keys that can
// occur.
bool attr_read_line_setting(const char *k, const char *v, const AttrLineFields &f) {
    if (!std::strcmp(k, "linecolor")) {
        int i = paletteColorIndex(v);
        // With lcOff present, index -1 means "multiple". lc then gets 2, so that a usable colour
        // is there when the user changes to "single".
        if (f.lcOff) {
            *f.lcOff = i == -1;
            *f.lc = i == -1 ? 2 : i;
        } else {
            *f.lc = i;
        }
    } else if (!std::strcmp(k, "linestyle")) {
        int i = attr_style_setting(v);
        if (i >= 0) *f.ls = i;
    } else if (!std::strcmp(k, "linewidth")) {
        int n;
        if (std::sscanf(v, "%d", &n) == 1) *f.lt = attr_clamp(n, 1, 4);
    } else if (!std::strcmp(k, "legend")) {
        if (!std::strcmp(v, "on")) *f.legend = 1;
        if (!std::strcmp(v, "off")) *f.legend = 0;
    } else {
        return false;
    }
    return true;
}

// The counterpart of attr_read_line_setting, except that legend is left to the caller. A colour of
// -1 is written when lcOff is set, which the reader turns back into lcOff.
ConfigEntry *attr_write_line_settings(ConfigEntry *chain, const AttrLineFields &f) {
    char text[16];
    paletteColorName(f.lcOff && *f.lcOff ? -1 : *f.lc, text);
    chain = config_new_entry("linecolor", text, chain);
    // Clamped because the style is used as a table index.
    chain = config_new_entry("linestyle", attr_style_settings[attr_clamp(*f.ls, 0, 3)], chain);
    return config_new_entry("linewidth", std::to_string(*f.lt).c_str(), chain);
}

// Builds the single/multiple choice and its colour button. The toggles pass 1 for single and 0 for
// multiple, the values attr_line_color_mode decodes. multiple_name is a full widget name and gets
// no prefix.
AttrLineColor attr_line_color(Widget parent, const char *prefix, const char *multiple_name, int radio_help,
                              XtCallbackProc mode, XtCallbackProc press) {
    std::string p = prefix;
    AttrLineColor c;
    Widget radio = attr_radio_box(parent, (p + "LCRadioBox").c_str(), radio_help);
    c.single = attr_toggle(radio, (p + "SingleColorRadioButton").c_str(), "single", 16, mode,
                           reinterpret_cast<XtPointer>(1L), true);
    c.multiple = attr_toggle(radio, multiple_name, "multiple", 13, mode, reinterpret_cast<XtPointer>(0L), true);
    c.button = attr_color_button(parent, (p + "ColorButton").c_str(), 16, press, nullptr);
    return c;
}

void attr_line_color_show(const AttrLineColor &c, int lcOff, int lc) {
    attr_set_toggle(c.multiple, lcOff);
    attr_set_toggle(c.single, !lcOff);
    paletteSetColorButton(c.button, lcOff ? -1 : lc, lcOff ? 0 : 1);
}

// Handles a click on either toggle. The radio box has already moved the mark, so just the flag and
// the button follow; lc is kept for a later return to "single".
void attr_line_color_mode(const AttrLineColor &c, XtPointer client, int *lcOff, int lc) {
    *lcOff = reinterpret_cast<long>(client) == 0;
    paletteSetColorButton(c.button, *lcOff ? -1 : lc, *lcOff ? 0 : 1);
}

// For a colour that was picked: picking one implies "single", and since no toggle was clicked both
// must be set here.
void attr_line_color_single(const AttrLineColor &c, int *lcOff, int lc, int select) {
    *lcOff = 0;
    paletteSetColorButton(c.button, lc, select);
    attr_set_toggle(c.multiple, 0);
    attr_set_toggle(c.single, 1);
}

void attr_line_color_changed(const AttrLineColor &c, int lcOff, int lc, const int *indices, int count) {
    // In "multiple" mode the button does not show lc, so a change to that colour does not concern
    // it.
    if (!lcOff) attr_color_changed(c.button, lc, indices, count);
}

// Repaints the button if its colour is among the changed ones; a missing widget or an empty list
// is ignored.
void attr_color_changed(Widget button, int index, const int *indices, int count) {
    if (!button || !indices || count <= 0) return;
    if (std::find(indices, indices + count, index) != indices + count) paletteSetColorButton(button, index, 0);
}

// Gives the record to the selected plots of the active window and redraws them on success. Result
// -2 shows the caller's warning; other failures pass without a message here.
void attr_apply_plot(int type, const void *record, std::size_t size, const char *warning) {
    int rc = set_selected_plot_attributes(active_window, type, record, size);
    if (rc == 0)
        replot_selected(active_window, type);
    else if (rc == -2)
        show_message(1, warning);
}

void attr_apply_plot_mask(int type, int mask, void (*setter)(void *, void *, int), const char *warning) {
    // The mask travels in the pointer argument itself, so setter must cast it back to a number and
    // not dereference it.
    int rc = apply_to_selected_plots(active_window, type, reinterpret_cast<void *>(static_cast<long>(mask)), setter);
    if (rc == 0)
        replot_selected(active_window, type);
    else if (rc == -2)
        show_message(1, warning);
}

void attr_apply_operator(int type, void *record, void (*copy)(void *, void *), const char *question,
                         void (*answer)(int)) {
    // The apply_operators setting decides the reach, and the redraw below has to match it: the
    // whole window when it is on, the selected plots otherwise.
    int rc = apply_to_plot_operators(active_window, type, record, copy, main_settings.apply_operators);
    if (rc == 0) {
        if (main_settings.apply_operators)
            replot_window(active_window);
        else
            replot_selected(active_window, ALL_PLOT_TYPES);
    } else if (rc == -1) {
        show_message(0, "No plot is selected for attribute setting.");
    } else if (rc == -2) {
        // Nothing is redrawn in this case; what follows depends on the answer callback.
        ask_yes_no(question, answer);
    }
}

// Returned unmanaged, so that the builder can fill and attach it first.
Widget attr_inner_form(AttrWindow &w, Widget parent) {
    Widget inner = XtVaCreateWidget(named(w, "InnerForm").c_str(), xmFormWidgetClass, parent, nullptr);
    help_on(inner, w.help);
    return inner;
}

// Puts child below the one stacked before, or at the top of the form if it is the first.
// Attachments are set before the child is managed, and s.last moves on, so one AttrStack must
// serve all rows of a form in order.
void attr_stack(AttrStack &s, Widget child) {
    if (s.last)
        XtVaSetValues(child, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, s.last, XmNtopOffset, 4,
                      XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 4, nullptr);
    else
        XtVaSetValues(child, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 4, XmNleftAttachment, XmATTACH_FORM,
                      XmNleftOffset, 4, nullptr);
    XtManageChild(child);
    s.last = child;
}

// Left unmanaged so that the children can be added first; attr_stack manages it.
Widget attr_row(Widget parent, const char *name, int help, bool vertical) {
    Widget w = XtVaCreateWidget(name, xmRowColumnWidgetClass, parent, XmNorientation,
                                vertical ? XmVERTICAL : XmHORIZONTAL, XmNpacking, XmPACK_TIGHT, nullptr);
    help_on(w, help);
    return w;
}

Widget attr_label(Widget parent, const char *name, const char *text, int help) {
    XmString s = text_to_xmstring(text);
    Widget w = XtVaCreateManagedWidget(name, xmLabelWidgetClass, parent, XmNlabelString, s, nullptr);
    // The widget has copied the string by now, here as in the button and toggle makers.
    XmStringFree(s);
    help_on(w, help);
    return w;
}

Widget attr_button(Widget parent, const char *name, const char *text, int help, XtCallbackProc cb,
                   XtPointer client) {
    XmString s = text_to_xmstring(text);
    Widget w = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, parent, XmNlabelString, s, nullptr);
    XmStringFree(s);
    if (cb) XtAddCallback(w, XmNactivateCallback, cb, client);
    help_on(w, help);
    return w;
}

Widget attr_color_button(Widget parent, const char *name, int help, XtCallbackProc cb, XtPointer client) {
    // The button keeps the size of the widest label a colour button shows,
    // which it is given as it is made.
    Widget w = attr_button(parent, name, "  z-value ", help, cb, client);
    XtVaSetValues(w, XmNrecomputeSize, False, nullptr);
    return w;
}

Widget attr_toggle(Widget parent, const char *name, const char *text, int help, XtCallbackProc cb,
                   XtPointer client, bool one_of_many) {
    XmString s = text_to_xmstring(text);
    Widget w = XtVaCreateManagedWidget(name, xmToggleButtonWidgetClass, parent, XmNlabelString, s,
                                       XmNindicatorType, one_of_many ? XmONE_OF_MANY : XmN_OF_MANY, nullptr);
    XmStringFree(s);
    if (cb) XtAddCallback(w, XmNvalueChangedCallback, cb, client);
    help_on(w, help);
    return w;
}

// The radio box enforces the single choice among its toggles; the one_of_many argument of
// attr_toggle sets only the indicator's shape.
Widget attr_radio_box(Widget parent, const char *name, int help) {
    Arg args[1];
    XtSetArg(args[0], XmNorientation, XmVERTICAL);
    Widget w = XmCreateRadioBox(parent, const_cast<char *>(name), args, 1);
    help_on(w, help);
    XtManageChild(w);
    return w;
}

void attr_apply_cb(Widget, XtPointer client, XtPointer) {
    auto &w = *static_cast<AttrWindow *>(client);
    // Under auto update changes are applied as they are made, so Apply has work left just when
    // typed text is still unread.
    if (!(attr_auto_update() && w.parsed)) w.apply();
}

void attr_text_changed_cb(Widget, XtPointer client, XtPointer) {
    // Marks typed text as pending, so that the next apply reads the fields. Writes by the program
    // leave the flag alone.
    if (!writing_text) static_cast<AttrWindow *>(client)->parsed = 0;
}

// The default for Return in a field: without auto update the text simply waits for Apply.
void attr_text_activate_cb(Widget, XtPointer client, XtPointer) {
    if (attr_auto_update()) static_cast<AttrWindow *>(client)->apply();
}

Widget attr_text(AttrWindow &w, Widget parent, const char *name, int columns, int max_length, int help,
                 XtCallbackProc activate, XtPointer client) {
    Widget t = XtVaCreateManagedWidget(name, xmTextFieldWidgetClass, parent, XmNcolumns, columns, XmNmaxLength,
                                       max_length, nullptr);
    XtAddCallback(t, XmNvalueChangedCallback, attr_text_changed_cb, &w);
    // With no callback of its own the field uses attr_text_activate_cb, which needs the window as
    // client data; a given callback gets the caller's client instead. The two must be switched
    // together.
    XtAddCallback(t, XmNactivateCallback, activate ? activate : attr_text_activate_cb, activate ? client : &w);
    help_on(t, help);
    return t;
}

Widget attr_option_menu(Widget parent, const char *name, const char *label, const char *pulldown,
                        const AttrItem *items, int count, int help, XtCallbackProc cb) {
    Widget menu = XmCreatePulldownMenu(parent, const_cast<char *>(pulldown), nullptr, 0);
    help_on(menu, help);
    for (int i = 0; i < count; ++i) {
        // Items pass their place counted from 1, so a callback that wants an index subtracts 1.
        Widget b = attr_button(menu, items[i].name, items[i].label, help, cb, reinterpret_cast<XtPointer>(static_cast<long>(i + 1)));
        no_button3(b);
    }
    Arg args[2];
    XmString s = text_to_xmstring(label ? label : "");
    // The option menu needs its pulldown at creation, which is why the items are built first.
    XtSetArg(args[0], XmNsubMenuId, menu);
    XtSetArg(args[1], XmNlabelString, s);
    Widget option = XmCreateOptionMenu(parent, const_cast<char *>(name), args, 2);
    XmStringFree(s);
    help_on(option, help);
    XtManageChild(option);
    return option;
}

// Finds the item by widget name, not by label. A name that is not there leaves the menu as it is,
// and setting XmNmenuHistory does not run the item's callback.
void attr_option_show(Widget menu, const char *item) {
    if (!menu) return;
    Widget sub = nullptr;
    XtVaGetValues(menu, XmNsubMenuId, &sub, nullptr);
    if (!sub) return;
    Widget b = XtNameToWidget(sub, item);
    if (b) XtVaSetValues(menu, XmNmenuHistory, b, nullptr);
}

// Builds the style and width menus from one table. Names are joined from prefix, key and word:
// "vec", "LS" and "solid" give "vecLSsolidButton". The bar is returned unmanaged for attr_stack.
Widget attr_line_menus(Widget parent, const char *prefix, const char *ls_pulldown, const char *lw_pulldown,
                       XtCallbackProc style, XtCallbackProc width) {
    std::string p = prefix;
    Widget bar = XmCreateMenuBar(parent, const_cast<char *>((p + "MenuBar").c_str()), nullptr, 0);
    static const char *const style_labels[4] = {"Solid", "Dash", "Dot", "Dot dash"};
    static const char *const width_names[4] = {"one", "two", "three", "four"};
    static const char *const width_labels[4] = {"1", "2", "3", "4"};
    struct Menu {
        const char *key, *pulldown, *label;  // key: "LS" or "LW" in the widget names
        const char *const *names;
        const char *const *labels;
        const char *const *(*icon)(int);  // by client value 1..4
        int help;
        XtCallbackProc cb;
    } menus[2] = {{"LS", ls_pulldown, "Line style", attr_style_words, style_labels,
                   [](int value) { return line_style_icon(value - 1); }, 7, style},
                  {"LW", lw_pulldown, "Line width", width_names, width_labels, line_width_icon, 8, width}};
    // Done before the loop, in which the pictures are made.
    register_line_icons();
    for (const Menu &m : menus) {
        Widget pulldown = XmCreatePulldownMenu(bar, const_cast<char *>(m.pulldown), nullptr, 0);
        for (int i = 0; i < 4; ++i) {
            Widget b = attr_button(pulldown, (p + m.key + m.names[i] + "Button").c_str(), m.labels[i], m.help, m.cb,
                                   reinterpret_cast<XtPointer>(static_cast<long>(i + 1)));
            // The item shows its picture; one that cannot be made leaves
            // the text.
            Pixmap picture = make_widget_pixmap(b, m.icon(i + 1));
            if (picture != UNSPECIFIED_PIXMAP)
                XtVaSetValues(b, XmNlabelType, XmPIXMAP, XmNlabelPixmap, picture, nullptr);
            no_button3(b);
        }
        // The cascade button comes after its pulldown because it takes the finished menu as
        // XmNsubMenuId.
        XmString s = text_to_xmstring(m.label);
        Widget cascade = XtVaCreateManagedWidget((p + m.key + "button").c_str(), xmCascadeButtonWidgetClass, bar,
                                                 XmNsubMenuId, pulldown, XmNlabelString, s, nullptr);
        XmStringFree(s);
        help_on(cascade, m.help);
        no_button3(cascade);
    }
    return bar;
}

// Builds the row of buttons common to the windows; each gets the AttrWindow as client data, so w
// must live as long as the widgets. A window may replace the names of the row and the Dismiss
// button.
Widget attr_control_area(AttrWindow &w, Widget parent) {
    std::string area = w.control_area ? w.control_area : named(w, "ControlAreaForm");
    Widget row = attr_row(parent, area.c_str(), -1);
    auto *client = static_cast<XtPointer>(&w);
    attr_button(row, named(w, "ApplyButton").c_str(), "Apply", 0, attr_apply_cb, client);
    attr_button(row, named(w, "ResetButton").c_str(), "Reset", 15, reset_cb, client);
    std::string dismiss = w.dismiss_name ? w.dismiss_name : named(w, "DismissButton");
    attr_button(row, dismiss.c_str(), "Dismiss", 2, dismiss_cb, client);
    attr_button(row, named(w, "MakeDefaultButton").c_str(), "Make default", w.make_default_help, make_default_cb,
                client);
    // Kept so that attr_posted can relabel it. The first label follows w.posted, which callers
    // therefore set before building.
    w.post_button = attr_button(row, named(w, "PostButton").c_str(), w.posted ? "Unpost" : "Post", 14, post_cb,
                                client);
    return row;
}

void attr_set_hint(Widget w, const char *text) {
    if (!w || !text) return;
    hint_register(w, text);
    // The handler gets no client data, so the text must be registered for the widget first. Xt
    // does not add the same handler twice, so a later call can simply change the text.
    XtAddEventHandler(w, EnterWindowMask | LeaveWindowMask | PointerMotionMask, True, HintEventHandler, nullptr);
}

void attr_set_text(Widget w, const char *text) {
    if (!w) return;
    // Motif runs the value-changed callback inside the write, so the flag has to span the whole
    // call; without it each refresh would mark the field as edited.
    writing_text = true;
    widget_set_text(w, text);
    writing_text = false;
}

std::string attr_get_text(Widget w) {
    return widget_get_text(w);
}

void attr_set_toggle(Widget w, int on, bool notify) {
    // With notify the toggle's value-changed callback runs as if the user had clicked it.
    if (w) XmToggleButtonSetState(w, on ? True : False, notify ? True : False);
}

// For value-changed callbacks of toggle buttons, whose call data has this type; any set state
// becomes 1.
int attr_toggle_set(XtPointer call) { return static_cast<XmToggleButtonCallbackStruct *>(call)->set ? 1 : 0; }

void attr_sensitive(Widget w, int on) {
    if (w) XtSetSensitive(w, on ? True : False);
}

std::string attr_plot_variable(const char *prefix, int window, int *counter, PlotRecord *plot) {
    std::string v = send_plot_defvar(prefix, window, counter, plot->operators);
    // The plot owns this string: the old one is freed, where null is harmless, and replaced by a
    // strdup copy.
    std::free(plot->defvar);
    plot->defvar = strdup(v.c_str());
    return v;
}

// Resets the windows one by one and the palette services last. A window that is not listed keeps
// its state.
void attr_windows_reset() {
    blockplot_reset_window();
    label_reset_window();
    aslice_reset_window();
    erase_reset_window();
    iselect_reset_window();
    curve_reset_window();
    bnd_reset_window();
    iso_reset_window();
    pc_reset_window();
    mesh_reset_window();
    vec_reset_window();
    surf_reset_window();
    smat_reset_window();
    oslice_reset_window();
    reflectp_reset_window();
    segment_reset_window();
    refl_reset_window();
    lineout_reset_window();
    pick_reset_window();
    matsel_reset_window();
    palette_reset_services();
}

void attr_send_colors(const char *command, ColorList &list, int all) {
    // The count may exceed the capacity, so the smaller of the two is used.
    int n = std::min(list.count, list.capacity);
    if (n <= 0) return;
    std::vector<int> colors(list.colorIndex.begin(), list.colorIndex.begin() + n);
    std::vector<int> changed(list.enabled.begin(), list.enabled.begin() + n);
    send_color_list(command, n, colors.data(), changed.data(), all);
    // The flags are copied back because send_color_list gets them as a writable array; entries
    // past n stay as they were.
    for (int i = 0; i < n; ++i) list.enabled[static_cast<std::size_t>(i)] = static_cast<unsigned char>(changed[static_cast<std::size_t>(i)]);
}
