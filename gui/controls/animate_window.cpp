// The animation window (see animate_window.h).  The speed field's text is
// the rate that is sent: any change of it, the window's own rewrites
// included, marks it unread, and reading it writes it back with "%g".
#include "gui/controls/animate_window.h"

#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/control_window.h"
#include "gui/shell/help.h"
#include "gui/shell/notepad.h"
#include "gui/shell/number_text.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include <Xm/Form.h>
#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int animate_made = 0;
const AnimateAttributes compiled = {0, 2.0f, 0};
// saved holds what the configuration gave and cur holds the live settings; seed() copies saved
// over cur, while window edits change cur only.
AnimateAttributes saved = compiled, cur = compiled;

// Null handles mean the window is not built; update(), scan_field() and read_widgets() test
// wd.text and do nothing then, which is why forget() must clear the handles.
struct Widgets {
    Widget bar, labels[4], text, speed_on, cache;
} wd;

void forget() { wd = Widgets{}; }
void seed() { cur = saved; }
Widget create_widgets(Widget parent);
void update();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);

AttrWindow win = {"animate", 0, "Animation", "Animation controls", "Animation", "animate", 195, 0, nullptr,
                  nullptr, "+16+96", posted_cb, unposted_cb, create_widgets, update, seed, nullptr, forget,
                  animateApply, nullptr, nullptr, &animate_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

void auto_apply() {
    if (attr_auto_update()) animateApply();
}

// The field's text changes only through here (or the user); either way it
// is unread afterwards.
void set_rate_text(const char *text) {
    // Motif runs text_changed_cb during this call, which clears win.parsed; the assignment below
    // also covers the case where no field exists yet.
    if (wd.text) XmTextFieldSetString(wd.text, const_cast<char *>(text));
    win.parsed = 0;
}

void show_rate_text() {
    char text[32];
    animate_rate_text(cur.fps, text, sizeof text);
    set_rate_text(text);
}

void set_speed_sensitive() {
    attr_sensitive(wd.bar, cur.speedOn);
    attr_sensitive(wd.text, cur.speedOn);
    for (Widget l : wd.labels) attr_sensitive(l, cur.speedOn);
}

// Copies cur into the widgets and sends nothing. It leaves the field unread, so the next
// read_widgets() takes the rounded text as the rate: bar position 98 gives about 1.95, shown as
// "2", and 2 is what animateApply() sends.
void update() {
    if (!wd.text) return;
    attr_set_toggle(wd.cache, cur.cache);
    show_rate_text();
    XtVaSetValues(wd.bar, XmNvalue, animate_rate_position(cur.fps), nullptr);
    attr_set_toggle(wd.speed_on, cur.speedOn);
    set_speed_sensitive();
}

// A rate above 0 too small for a float would be 0, which asks the engine
// for no fixed rate at all; one past the float range would be infinite,
// which the engine cannot read back: both are refused and the rate stays.
// (A rate of 0 or below is taken: it asks for no fixed rate.)
void scan_field() {
    if (!wd.text) return;
    std::string text = attr_get_text(wd.text);
    float f;
    double typed;
    // Only a leading number is needed, so "12abc" reads as 12; empty or non-numeric text leaves
    // cur.fps alone without a message.
    if (std::sscanf(text.c_str(), "%f", &f) != 1) return;
    if (std::isnan(f)) {
        attr_refuse_text("speed", text.c_str(), "It must be a number.");
        return;
    }
    if (std::isinf(f)) {
        attr_refuse_text("speed", text.c_str(), "A rate that large is past the largest rate that can be sent.");
        return;
    }
    // The text is read again as a double to tell a typed zero from an underflow: "1e-50" becomes 0
    // as a float but stays above 0 as a double, so it is refused, while "0" passes.
    if (f == 0.0f && std::sscanf(text.c_str(), "%lf", &typed) == 1 && typed > 0.0) {
        attr_refuse_text("speed", text.c_str(), "A rate above 0 that small cannot be told from 0, no fixed rate.");
        return;
    }
    cur.fps = f;
}

// Brings cur.fps up to date with the field before it is sent or compared. After a refused entry
// the rewrite puts the kept rate back in the field.
void read_widgets() {
    if (win.parsed || !wd.text) return;
    scan_field();
    set_rate_text(number_text("%g", cur.fps).c_str());
    // Must follow set_rate_text(), which clears the flag; set earlier, it would be lost and the
    // field would be read again each time.
    win.parsed = 1;
}

void bar_cb(Widget, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmScrollBarCallbackStruct *>(call);
    cur.fps = animate_position_rate(cb->value);
    // While the slider is dragged only the text follows it; the bar is not repositioned under the
    // pointer and no command goes out until a callback with another reason arrives.
    if (cb->reason == XmCR_DRAG) {
        show_rate_text();
        return;
    }
    update();
    auto_apply();
}

void text_changed_cb(Widget, XtPointer, XtPointer) { win.parsed = 0; }

void text_activate_cb(Widget, XtPointer, XtPointer) {
    scan_field();
    update();
    auto_apply();
}

void speed_on_cb(Widget, XtPointer, XtPointer call) {
    // cur.fps is kept while the speed is off, so switching it on again restores the same rate.
    cur.speedOn = attr_toggle_set(call);
    set_speed_sensitive();
    auto_apply();
}

void cache_cb(Widget, XtPointer, XtPointer call) {
    cur.cache = attr_toggle_set(call);
    auto_apply();
}

void apply_cb(Widget, XtPointer, XtPointer) {
    // Nothing waits when Auto update is on and the field was read.
    bool pending = !(attr_auto_update() && win.parsed);
    // pending has to be worked out before this point, because update() rewrites the field and so
    // clears win.parsed.
    scan_field();
    update();
    if (pending) animateApply();
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    Widget controls = attr_row(inner, "animateControlsForm", 195, true);
    Widget bar_form = XtVaCreateManagedWidget("animateSpeedBarForm", xmFormWidgetClass, controls, nullptr);
    set_help(bar_form, 194);
    Widget numbers = XtVaCreateManagedWidget("animateSpeedNumberForm", xmFormWidgetClass, bar_form, XmNwidth, 275,
                                             XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                             XmNrightAttachment, XmATTACH_FORM, XmNfractionBase, 100, nullptr);
    // left is a percentage of the form's width, through the fraction base of 100; the labels stand
    // roughly a third apart because each third of the bar covers one factor of ten.
    static const struct {
        const char *name, *text;
        int left;
    } ticks[4] = {{"animateSpeedScrollLabel", "100.", 90},
                  {"animateSpeedScrollLabel1", "10.", 63},
                  {"animateSpeedScrollLabel2", "1.", 33},
                  {"animateSpeedScrollLabel3", "0.1", 0}};
    for (int i = 0; i < 4; ++i) {
        wd.labels[i] = attr_label(numbers, ticks[i].name, ticks[i].text, 194);
        XtVaSetValues(wd.labels[i], XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, ticks[i].left, nullptr);
    }
    // A Motif scroll bar's value goes no higher than maximum less slider size, so the extra 10 in
    // the maximum lets the value reach ANIMATE_SLIDER_MAX itself.
    wd.bar = XtVaCreateManagedWidget("animateSpeedScrollBar", xmScrollBarWidgetClass, bar_form, XmNorientation,
                                     XmHORIZONTAL, XmNheight, 20, XmNminimum, 0, XmNmaximum, ANIMATE_SLIDER_MAX + 10,
                                     XmNsliderSize, 10, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, numbers,
                                     XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    set_help(wd.bar, 194);
    // Motif calls a specific callback, such as increment, in place of valueChanged when one is
    // registered; all of them lead to bar_cb, which tells only a drag apart.
    for (const char *reason : {XmNvalueChangedCallback, XmNincrementCallback, XmNdecrementCallback,
                               XmNpageIncrementCallback, XmNpageDecrementCallback, XmNtoTopCallback,
                               XmNtoBottomCallback, XmNdragCallback})
        XtAddCallback(wd.bar, reason, bar_cb, nullptr);
    Widget text_form = attr_row(controls, "animateSpeedTextForm", -1);
    wd.text = XtVaCreateManagedWidget("animateSpeedTextField", xmTextFieldWidgetClass, text_form, XmNcolumns, 5,
                                      nullptr);
    set_help(wd.text, 192);
    XtAddCallback(wd.text, XmNvalueChangedCallback, text_changed_cb, nullptr);
    XtAddCallback(wd.text, XmNactivateCallback, text_activate_cb, nullptr);
    wd.speed_on = attr_toggle(text_form, "animateSpeedOnToggleButton", "Speed (frames/sec)", 193, speed_on_cb,
                              nullptr);
    XtManageChild(text_form);
    Widget cache_form = attr_row(controls, "animateCacheForm", 195);
    wd.cache = attr_toggle(cache_form, "animateCacheToggleButton", "Cache", 191, cache_cb, nullptr);
    XtManageChild(cache_form);
    attr_stack(s, controls);

    attr_stack(s, control_area(win, inner, CONTROL_APPLY | CONTROL_DISMISS | CONTROL_POST, apply_cb));
    return inner;
}

}  // namespace

// Logarithmic scale, a factor of ten for every 76 steps: position 0 gives 0.1, 76 gives 1, 152
// gives 10 and 228 gives 100.
float animate_position_rate(int position) {
    return static_cast<float>(std::pow(10.0, position / 228.0 * 3.0 - 1.0));
}

int animate_rate_position(float fps) {
    if (!(fps > 0.1f)) return 0;  // zero, negative and NaN at the low end
    if (fps >= 100.0f) return ANIMATE_SLIDER_MAX;
    // Inverse of animate_position_rate(), cut down to a whole step: 1 gives 76 and 10 gives 152,
    // but 2 gives 98.88 and so 98, which stands for about 1.95.
    return attr_clamp(static_cast<int>((std::log10(static_cast<double>(fps)) + 1.0) * 76.0), 0, ANIMATE_SLIDER_MAX);
}

void animate_rate_text(float fps, char *buffer, int size) {
    const auto room = static_cast<std::size_t>(size);
    std::snprintf(buffer, room, fps < 1.0f ? "%.1f" : "%.0f", static_cast<double>(fps));
    // The text is what is read back and sent: a rate above 0 that rounds
    // to 0.0 would go out as 0, no fixed rate, so it keeps its digits.
    if (fps > 0.0f && !(std::strtod(buffer, nullptr) > 0.0))
        std::snprintf(buffer, room, "%s", number_text("%g", static_cast<double>(fps)).c_str());
}

// Hands out the live record itself; a change made through it does not reach the widgets until
// update() runs, and an unread field can still replace fps.
AnimateAttributes &animate_current() { return cur; }
AnimateAttributes &animate_saved() { return saved; }
bool animate_window_built() { return animate_made != 0; }

void animate_reset_window() {
    control_reset(win);
    saved = cur = compiled;
}

// Fills saved only, so cur is unchanged until a caller copies it. A speed that does not parse
// keeps its earlier value, and a repeated key takes the last one.
void animateReadConfig() {
    for (ConfigEntry *e = config_find_section("animate"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        if (!std::strcmp(k, "cache")) {
            control_read_on_off(v, &saved.cache);
        } else if (!std::strcmp(k, "speed")) {
            float f;
            if (std::sscanf(v, "%f", &f) == 1) saved.fps = f;
        } else if (!std::strcmp(k, "speedstate")) {
            control_read_on_off(v, &saved.speedOn);
        } else {
            attr_read_common(win, k, v);
        }
    }
}

void animateLoadConfig() {
    animateReadConfig();
    cur = saved;
    // Sent directly rather than through animateApply(), whose read_widgets() could replace the
    // rate just loaded with old text from the field.
    animateSendCommand();
}

void animateInit() {
    set_control_window_hooks(CONTROL_ANIMATION, {animateNewAttributes, animateSetAttributes, nullptr});
    animateLoadConfig();
    if (win.posted) {
        // Created, then built in the notepad: the settings go out once more.
        cur = saved;
        animateApply();
        notepad_post_at(win.postposition, win.key, win.notepad_title, win.posted_cb);
    } else if (win.visible) {
        animateShow();
    }
}

// Writes cur, not saved, so the settings in use are what the next start reads. Each new entry is
// given the chain built so far.
void animateWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    ConfigEntry *c = config_new_entry("cache", cur.cache ? "on" : "off", nullptr);
    c = config_new_entry("speed", number_text("%g", cur.fps).c_str(), c);
    c = config_new_entry("speedstate", cur.speedOn ? "on" : "off", c);
    config_add_section("animate", attr_write_common(win, c, viewable));
}

void animateShow() {
    // The settings are sent only when the window is first created here; showing an existing one
    // sends nothing.
    if (!win.posted && !win.shell) {
        attr_create(win);
        animateApply();
    }
    attr_show(win);
}

void animateApply() {
    read_widgets();
    animateSendCommand();
}

// Sends cur as it stands, without reading the field. With the speed off the rate goes out as 0,
// whatever cur.fps holds; with it on, a rate of 2 goes out as fps=2.000000. Even the largest float
// takes only 46 characters in this form, so the buffer has room.
void animateSendCommand() {
    char text[256];
    if (cur.speedOn)
        std::snprintf(text, sizeof text, "winset %d;animate cache=%s,fps=%s\n", active_window, cur.cache ? "on" : "off",
                      number_text("%f", cur.fps).c_str());
    else
        std::snprintf(text, sizeof text, "winset %d;animate cache=%s,fps=0.\n", active_window,
                      cur.cache ? "on" : "off");
    send_command(text);
}

void animateSetAttributes(void *record) {
    // Typed text is read first, so that the comparison below is made with the rate the user sees.
    // A null record makes r refer to cur, and the function then returns with nothing further
    // changed.
    read_widgets();
    const AnimateAttributes &r = record ? *static_cast<const AnimateAttributes *>(record) : cur;
    if (r.cache == cur.cache && r.fps == cur.fps && r.speedOn == cur.speedOn) return;
    cur = r;
    update();
}

// Copies cur without reading the field, so text typed but not yet read is not in the copy.
void *animateNewAttributes() { return attr_copy_plain(&cur, sizeof cur); }
