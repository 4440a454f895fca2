// The preferences window.
#include "gui/shell/preferences.h"

#include "gui/shell/animation.h"
#include "gui/shell/browse.h"
#include "gui/shell/config.h"
#include "gui/shell/file_select.h"
#include "gui/shell/help.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/number_text.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/reader.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_config.h"
#include "gui/shell/window_manage.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Keeps the user's preferences and the window that edits them. Three copies carry the values:
// saved takes what the settings file holds, working takes each edit in the window, and applied is
// what the program runs on. Loading copies saved into the other two; Apply copies working into
// applied, publishes it to the globals that other modules read and sends the matching engine
// commands. Writing the settings file uses applied, so edits that were not applied are not stored.
// The widgets exist from the first show on, and code that touches them tests shell first.
constexpr Preferences DEFAULTS = {1, 1, 0, 1, 0, 0, 0, 30, 1, 0, 0, 0, 0, 1, 0, 0.501f};

Preferences saved = DEFAULTS, applied = DEFAULTS, working = DEFAULTS;
// Null until the window is first shown. Dismiss pops it down without destroying it, so the same
// widgets serve each later show.
Widget shell = nullptr;
WindowSettings settings = {"+16+100", 0, 0, 0};
// parsed is 0 while a text field may hold text that working does not have yet; file_sort_changed
// asks the next send of the commands to sort the file lists again.
int up = 0, parsed = 1, file_sort_changed = 0, iconic = 1;

// The handles are null until create_widgets fills them.
struct {
    Widget hints, warnings, messages, optimize, depth_cue, fast, nice, fade, fade_label, type_box;
    Widget file_times, use_path, alphabetic, numeric, hidden_vars, mir_old, subdiv[3], subdiv_label;
    Widget iter_label, iter, vf_label, vf;
} pw;

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Values from anywhere (settings file, fields) are brought into range.
void clamp_record(Preferences &p) {
    // These are the limits of the fade scroll bar, the three subdivision toggles and the
    // iterations field, so a record that has been through here can be shown by the widgets as it
    // is.
    p.fade = clamp(p.fade, 1, 101);
    p.mir_subdiv = clamp(p.mir_subdiv, 1, 3);
    p.mir_iter = clamp(p.mir_iter, 0, 1000);
    // NaN and infinity fall back to the default; a finite value stays as it is.
    if (!std::isfinite(p.mir_vf)) p.mir_vf = DEFAULTS.mir_vf;
}

// The values the other modules read.
void publish(const Preferences &p) {
    // The globals are copies, so a later change to applied reaches the other modules only through
    // another call.
    pref_display_warnings = p.display_warnings;
    pref_display_messages = p.display_messages;
    pref_ignore_file_times = p.ignore_file_times;
    pref_numeric_sort = p.file_sort;
    pref_disable_directory_list = p.no_directory_list;
    pref_show_hidden_vars = p.show_hidden_vars;
}

// Ties a settings key to an int field through a member pointer, with the words for 1 and 0.
// Reading and writing share the table, so a new switch needs just one row to be both loaded and
// stored.
struct Switch {
    const char *key;
    int Preferences::*field;
    const char *on, *off;
};
const Switch switches[] = {
    {"showwarnings", &Preferences::display_warnings, "on", "off"},
    {"showmessages", &Preferences::display_messages, "on", "off"},
    {"showhints", &Preferences::display_hints, "on", "off"},
    {"ignorefiletimes", &Preferences::ignore_file_times, "on", "off"},
    {"optimize2dgraphics", &Preferences::optimize_2d, "on", "off"},
    {"depthcueenable", &Preferences::depth_cue, "on", "off"},
    {"depthcuetype", &Preferences::depth_cue_type, "nice", "fast"},
    {"savecwd", &Preferences::save_cwd, "on", "off"},
    {"showhiddenvars", &Preferences::show_hidden_vars, "on", "off"},
    {"disabledirectorylist", &Preferences::no_directory_list, "on", "off"},
    {"filesort", &Preferences::file_sort, "numeric", "alphabetic"},
    {"miruseold", &Preferences::mir_use_old, "true", "false"},
};
struct Number {
    const char *key;
    int Preferences::*field;
};
// The values are read as plain integers with no range check per row; clamp_record brings them into
// range after the whole section is read.
const Number numbers[] = {{"depthcuefade", &Preferences::fade},
                          {"mirsubdiv", &Preferences::mir_subdiv},
                          {"miriter", &Preferences::mir_iter}};

void set_toggle(Widget w, int on) {
    // The last False keeps Motif from calling the value-changed callback. With True, a refresh
    // from update_widgets would run the store functions, and two of those call update_widgets
    // again.
    if (w) XmToggleButtonSetState(w, on ? True : False, False);
}

void update_widgets() {
    if (!shell) return;
    set_toggle(pw.hints, working.display_hints);
    set_toggle(pw.warnings, working.display_warnings);
    set_toggle(pw.messages, working.display_messages);
    set_toggle(pw.optimize, working.optimize_2d);
    set_toggle(pw.depth_cue, working.depth_cue);
    set_toggle(pw.fast, !working.depth_cue_type);
    set_toggle(pw.nice, working.depth_cue_type);
    // The type and fade controls mean something only with depth cueing on, so they are greyed out
    // together with it.
    for (Widget w : {pw.type_box, pw.fade, pw.fade_label}) XtSetSensitive(w, working.depth_cue ? True : False);
    // The arguments after the value are the slider size, the step and the page step; False again
    // means no callback.
    XmScrollBarSetValues(pw.fade, working.fade, 1, 1, 10, False);
    set_toggle(pw.file_times, working.ignore_file_times);
    set_toggle(pw.use_path, working.save_cwd);
    set_toggle(pw.alphabetic, !working.file_sort);
    set_toggle(pw.numeric, working.file_sort);
    set_toggle(pw.hidden_vars, working.show_hidden_vars);
    set_toggle(pw.mir_old, working.mir_use_old);
    // The two algorithms take different settings: subdivision level and iterations belong to the
    // new one, the volume fraction to the old one. Just the matching group accepts input.
    bool old = working.mir_use_old != 0;
    for (Widget w : {pw.subdiv_label, pw.subdiv[0], pw.subdiv[1], pw.subdiv[2], pw.iter_label, pw.iter})
        XtSetSensitive(w, old ? False : True);
    for (Widget w : {pw.vf_label, pw.vf}) XtSetSensitive(w, old ? True : False);
    // The levels are stored as 1 to 3 while the array counts from 0, so level 2 lights subdiv[1].
    for (int i = 0; i < 3; ++i) set_toggle(pw.subdiv[i], working.mir_subdiv == i + 1);
    XmTextFieldSetString(pw.iter, const_cast<char *>(std::to_string(working.mir_iter).c_str()));
    XmTextFieldSetString(pw.vf, const_cast<char *>(number_text("%f", working.mir_vf).c_str()));
}

// The two text fields into the working copy, clamped and shown back.
void read_fields() {
    if (!shell) return;
    char *iter = XmTextFieldGetString(pw.iter);
    int value = working.mir_iter;
    // Text with no leading number keeps the previous value: "abc" changes nothing, "12x" gives 12
    // and 5000 becomes 1000.
    if (iter && std::sscanf(iter, "%d", &value) == 1) working.mir_iter = clamp(value, 0, 1000);
    XtFree(iter);
    char *vf = XmTextFieldGetString(pw.vf);
    float f = working.mir_vf;
    // %f also accepts words such as "nan" and "inf", so the result is tested before it replaces
    // the old value.
    if (vf && std::sscanf(vf, "%f", &f) == 1 && std::isfinite(f)) working.mir_vf = f;
    XtFree(vf);
    XmTextFieldSetString(pw.iter, const_cast<char *>(std::to_string(working.mir_iter).c_str()));
    XmTextFieldSetString(pw.vf, const_cast<char *>(number_text("%f", working.mir_vf).c_str()));
    // This must come last: setting the strings above fires the fields' value-changed callback,
    // which puts parsed back to 0.
    parsed = 1;
}

// Brings file families and window state counts in line with a changed file-time setting. It reads
// working, which Apply has already copied into applied.
void regroup_open_files() {
    show_busy_indicator(1);
    // Ignoring times regroups the whole open-files table once, before the windows are looked at;
    // respecting them is done family by family inside the loop.
    if (working.ignore_file_times) build_families(open_files);
    for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) {
        WindowState &ws = window_table[w];
        // Skips windows with no file, with an index outside the table, or with a single state,
        // where there is no family to recount.
        if (ws.current_file < 0 || ws.current_file >= static_cast<int>(open_files.size()) || ws.state_count <= 1)
            continue;
        if (!working.ignore_file_times) order_family_by_time(ws.current_file);
        int count = 1;
        // Family members form a ring through family_next. With 3 -> 4 -> 5 -> 3 and current file
        // 3, count goes 1, 2, 3 and the walk stops on returning to 3. The bound on count ends the
        // walk even if the links do not lead back to the start.
        for (int m = open_files[ws.current_file].family_next; m != ws.current_file && count <= static_cast<int>(open_files.size());
             m = open_files[m].family_next)
            ++count;
        // The window's file is opened again in the engine only when the family's length differs
        // from the stored count.
        if (count != ws.state_count) send_open_commands(w, 1, ws.current_file, nullptr, nullptr);
        ws.state_count = count;
    }
    char text[32];
    // The loop may have sent commands for several windows, so the active one is selected again at
    // the end.
    std::snprintf(text, sizeof text, "winset %d\n", active_window);
    send_command(text);
    refresh_time_controls();
    show_busy_indicator(0);
}

// Widgets ------------------------------------------------------------------

Widget column = nullptr;  // the sections, top to bottom
// The widget placed most recently, below which the next one goes; null stands for the top of the
// form.
Widget last = nullptr;

// Puts a widget under the previous one and makes it the new anchor, so the order of the calls is
// the order on screen. Each widget to be stacked has to pass through here once.
void place(Widget w, int offset = 5) {
    XtVaSetValues(w, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 10, XmNtopAttachment,
                  last ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, last, XmNtopOffset, offset, nullptr);
    last = w;
}

Widget label(const char *name, const char *text, int help) {
    Widget l = XtVaCreateManagedWidget(name, xmLabelWidgetClass, column, nullptr);
    set_label_text(l, text);
    set_help(l, help);
    place(l, 10);
    return l;
}

// Creates a toggle whose new state, 0 or 1, is handed to store. The store must be a lambda without
// captures, because it is turned into a plain function pointer to travel as the callback's client
// data.
template <class F>
Widget toggle(const char *name, const char *text, int help, F store, Widget parent = nullptr) {
    Widget t = XtVaCreateManagedWidget(name, xmToggleButtonWidgetClass, parent ? parent : column, nullptr);
    set_label_text(t, text);
    set_help(t, help);
    XtAddCallback(t, XmNvalueChangedCallback, [](Widget, XtPointer client, XtPointer call) {
        int on = static_cast<XmToggleButtonCallbackStruct *>(call)->set ? 1 : 0;
        // Turns the client data back into exactly the function type it was cast from below; the
        // two casts must stay in step.
        reinterpret_cast<void (*)(int)>(client)(on);
    }, reinterpret_cast<XtPointer>(static_cast<void (*)(int)>(store)));
    // A toggle inside a radio box is laid out by the box, so it is not attached itself and does
    // not become the anchor for the next widget.
    if (!parent) place(t);
    return t;
}

void separator(const char *name) {
    Widget s = XtVaCreateManagedWidget(name, xmSeparatorWidgetClass, column, XmNrightAttachment, XmATTACH_FORM,
                                       nullptr);
    place(s, 8);
}

// Returns the box, to be passed as parent to the toggles that exclude each other.
Widget radio(const char *name, int help) {
    Widget box = XmCreateRadioBox(column, const_cast<char *>(name), nullptr, 0);
    XtVaSetValues(box, XmNorientation, XmHORIZONTAL, nullptr);
    set_help(box, help);
    // Motif's create functions return unmanaged widgets, so the box would not appear without this
    // call.
    XtManageChild(box);
    place(box);
    return box;
}

Widget create_widgets(Widget parent) {
    register_xmstring_converters(XtWidgetToApplicationContext(parent));
    // Left unmanaged until the contents are complete, so the form is laid out once at the end and
    // not again for each child.
    Widget form = XtVaCreateWidget("preferencesInnerForm", xmFormWidgetClass, parent, nullptr);
    set_help(form, 324);
    column = XtVaCreateManagedWidget("preferencesInfoForm", xmFormWidgetClass, form, XmNtopAttachment, XmATTACH_FORM,
                                     XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    // Starts the stack at the top of the new column; the first label attaches to the form itself.
    last = nullptr;
    label("preferencesInfoDisplayLabel", "Information display", 313);
    pw.hints = toggle("preferencesDisplayHintsToggle", "Display hints", 312, [](int on) {
        working.display_hints = on;
        // Hints switch at once, without waiting for Apply, unlike the other toggles, which only
        // change the window's own state.
        hint_enable(on);
    });
    pw.warnings = toggle("preferencesDisplayWarnToggle", "Display warnings", 309,
                         [](int on) { working.display_warnings = on; });
    pw.messages = toggle("preferencesDisplayMessToggle", "Display messages", 308,
                         [](int on) { working.display_messages = on; });
    separator("preferencesInfoDisplaySeparator");
    label("preferencesRendererLabel", "Renderer", 321);
    pw.optimize = toggle("preferencesOptimize2DToggle", "Optimize for 2D graphics", 306,
                         [](int on) { working.optimize_2d = on; });
    pw.depth_cue = toggle("preferencesDepthCueToggle", "Depth cueing", 307, [](int on) {
        working.depth_cue = on;
        update_widgets();
    });
    pw.type_box = radio("preferencesDepthCueTypeRadioBox", 307);
    pw.fast = toggle("preferencesDepthCueFastToggleButton", "Fast", 307, [](int on) {
        // In a radio box the button being released reports too, with on 0. Ignoring that report
        // leaves the choice to the button being pressed, in whatever order the two arrive.
        if (on) working.depth_cue_type = 0;
    }, pw.type_box);
    pw.nice = toggle("preferencesDepthCueNiceToggleButton", "Nice", 307, [](int on) {
        if (on) working.depth_cue_type = 1;
    }, pw.type_box);
    pw.fade_label = label("preferencesFadeLabel", "Fade", 307);
    // A Motif scroll bar's largest value is the maximum less the slider size, so 102 and 1 give a
    // top of 101, the upper limit in clamp_record.
    pw.fade = XtVaCreateManagedWidget("preferencesFadeScrollBar", xmScrollBarWidgetClass, column, XmNorientation,
                                      XmHORIZONTAL, XmNminimum, 1, XmNmaximum, 102, XmNsliderSize, 1, XmNvalue, 30,
                                      XmNwidth, 200, nullptr);
    set_help(pw.fade, 307);
    XtAddCallback(pw.fade, XmNvalueChangedCallback, [](Widget, XtPointer, XtPointer call) {
        working.fade = clamp(static_cast<XmScrollBarCallbackStruct *>(call)->value, 1, 101);
    }, nullptr);
    place(pw.fade);
    separator("preferencesRendererSeparator");
    label("preferencesFileOpenLabel", "Opening files", 320);
    pw.file_times = toggle("preferencesFileTimeToggle", "Ignore file times when opening a family of files", 310,
                           [](int on) { working.ignore_file_times = on; });
    pw.use_path = toggle("preferencesUsePathToggle",
                         ":::t\"Use \\\"current working directory\\\" as the start up\"\"directory\"", 323,
                         [](int on) { working.save_cwd = on; });
    label("preferencesFileSortLabel", "File sorting", 325);
    Widget sort = radio("preferencesFileSortRadioBox", 325);
    pw.alphabetic = toggle("preferencesFileSortAlphabeticToggleButton", "Alphabetic", 325, [](int on) {
        // The flag is raised on a choice here, not by comparing values on Apply, so the next Apply
        // sorts the lists again even if the user switched back meanwhile.
        if (on) working.file_sort = 0, file_sort_changed = 1;
    }, sort);
    pw.numeric = toggle("preferencesFileSortNumericToggleButton", "Numeric", 325, [](int on) {
        if (on) working.file_sort = 1, file_sort_changed = 1;
    }, sort);
    label("preferencesMiscLabel", "Miscellaneous", 314);
    pw.hidden_vars = toggle("preferencesHiddenVarsToggle", "Show hidden variables", 311,
                            [](int on) { working.show_hidden_vars = on; });
    separator("preferencesMIRSeparator");
    label("preferencesMIRLabel", "Material interface reconstruction", 315);
    pw.mir_old = toggle("preferencesMIRIsoToggleButton", "Use old isosurface algorithm", 318, [](int on) {
        working.mir_use_old = on;
        update_widgets();
    });
    pw.subdiv_label = label("preferencesMIRSubdivLabel", "Subdivision level", 316);
    const char *levels[] = {"Low", "Med", "High"};
    for (int i = 0; i < 3; ++i) {
        std::string name = "preferencesMIRSubdiv" + std::to_string(i + 1) + "ToggleButton";
        // These toggles sit directly in the column, one under the other, and not in a radio box,
        // so their callback has to keep exactly one of them on.
        pw.subdiv[i] = XtVaCreateManagedWidget(name.c_str(), xmToggleButtonWidgetClass, column, nullptr);
        set_label_text(pw.subdiv[i], levels[i]);
        set_help(pw.subdiv[i], 316);
        XtAddCallback(pw.subdiv[i], XmNvalueChangedCallback, [](Widget, XtPointer level, XtPointer) {
            // The level travels as the client data itself, not as a pointer to a variable. Setting
            // all three toggles afterwards also turns a level back on when the user clicks the one
            // already chosen.
            working.mir_subdiv = static_cast<int>(reinterpret_cast<long>(level));
            for (int k = 0; k < 3; ++k) set_toggle(pw.subdiv[k], working.mir_subdiv == k + 1);
        }, reinterpret_cast<XtPointer>(static_cast<long>(i + 1)));
        place(pw.subdiv[i], 2);
    }
    pw.iter_label = label("preferencesMIRIterLabel", "Maximum iterations", 317);
    // The text fields do not go through place; they are attached beside their labels below, once
    // both labels exist.
    pw.iter = XtVaCreateManagedWidget("preferencesMIRIterText", xmTextFieldWidgetClass, column, XmNcolumns, 8, nullptr);
    pw.vf_label = label("preferencesMIRVFLabel", "Volume Fraction", 319);
    pw.vf = XtVaCreateManagedWidget("preferencesMIRVFText", xmTextFieldWidgetClass, column, XmNcolumns, 12, nullptr);
    for (Widget t : {pw.iter, pw.vf}) {
        // Typing only marks the text as unread. It is parsed on Return, or by Apply if Return was
        // not pressed.
        XtAddCallback(t, XmNvalueChangedCallback, [](Widget, XtPointer, XtPointer) { parsed = 0; }, nullptr);
        XtAddCallback(t, XmNactivateCallback, [](Widget, XtPointer, XtPointer) { read_fields(); }, nullptr);
    }
    set_help(pw.iter, 317);
    set_help(pw.vf, 319);
    // Aligns the field's top with its label's top and puts it to the label's right, making one row
    // of the two.
    XtVaSetValues(pw.iter, XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, pw.iter_label,
                  XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, pw.iter_label, XmNleftOffset, 10, nullptr);
    // The volume fraction's row starts below the iterations' field, the taller of its row.
    XtVaSetValues(pw.vf_label, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, pw.iter, XmNtopOffset, 5, nullptr);
    // Follows the label, whose own attachment was just moved, so both land in the same row.
    XtVaSetValues(pw.vf, XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, pw.vf_label, XmNleftAttachment,
                  XmATTACH_WIDGET, XmNleftWidget, pw.vf_label, XmNleftOffset, 10, nullptr);
    // The buttons have their own form below the column and hold on to the bottom edge, outside the
    // chain kept in last.
    Widget controls = XtVaCreateManagedWidget("preferencesControlAreaForm", xmFormWidgetClass, form,
                                              XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, column, XmNtopOffset,
                                              10, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                              XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    Widget apply = XtVaCreateManagedWidget("preferencesApplyButton", xmPushButtonWidgetClass, controls,
                                           XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 10, nullptr);
    set_label_text(apply, "Apply");
    set_help(apply, 0);
    XtAddCallback(apply, XmNactivateCallback, preferencesApplyCB, nullptr);
    Widget dismiss = XtVaCreateManagedWidget("preferencesDismissButton", xmPushButtonWidgetClass, controls,
                                             XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, apply, XmNleftOffset,
                                             20, nullptr);
    set_label_text(dismiss, "Dismiss");
    set_help(dismiss, 2);
    XtAddCallback(dismiss, XmNactivateCallback, preferencesDismissCB, nullptr);
    XtManageChild(form);
    return form;
}

}  // namespace

const Preferences &preferences_applied() { return applied; }
Preferences &preferences_working() { return working; }

// Puts all three copies back to the defaults and drops a pending sort. The globals are updated,
// but no engine command is sent and the widgets are not refreshed.
void preferences_reset() {
    saved = applied = working = DEFAULTS;
    parsed = 1;
    file_sort_changed = 0;
    publish(applied);
}

// Reads into saved alone, on top of what it holds: a key missing from the section keeps its value,
// and of a repeated key the later entry wins.
void preferencesReadConfig() {
    for (ConfigEntry *e = config_find_section("preferences"); e; e = e->next) {
        for (const Switch &s : switches) {
            if (std::strcmp(e->key, s.key) != 0) continue;
            // A value that matches neither word leaves the field alone. For depthcuetype, "nice"
            // stores 1, "fast" stores 0 and "on" changes nothing.
            if (!std::strcmp(e->value, s.on)) saved.*(s.field) = 1;
            if (!std::strcmp(e->value, s.off)) saved.*(s.field) = 0;
            if (!std::strcmp(s.key, "showhints")) hint_enable(saved.display_hints);
        }
        for (const Number &n : numbers) {
            int v = 0;
            // sscanf fills v, not the field, so text that is no number cannot overwrite the value.
            if (!std::strcmp(e->key, n.key) && std::sscanf(e->value, "%d", &v) == 1) saved.*(n.field) = v;
        }
        float f = 0;
        if (!std::strcmp(e->key, "mirvf") && std::sscanf(e->value, "%f", &f) == 1) saved.mir_vf = f;
    }
    // Done after the loop, so values from the file are in range before they are copied, published
    // or sent.
    clamp_record(saved);
    read_window_settings("preferences", &settings);
}

void preferencesLoadConfig() {
    preferencesReadConfig();
    // The copies must be made before the commands go out, because send_preference_commands reads
    // working.
    working = applied = saved;
    publish(applied);
    send_preference_commands();
}

void preferencesInit() {
    preferencesLoadConfig();
    // The window opens at start-up if the settings file says it was visible.
    if (settings.visible) preferencesShow();
}

void preferencesWriteConfig() {
    // Geometry can be asked only of a shell that has an X window. Otherwise the position and
    // visibility read earlier are written back unchanged.
    if (shell && XtWindow(shell)) get_window_geometry(shell, settings.geometry, &settings.visible);
    for (const Switch &s : switches)
        config_set_value("preferences", s.key, applied.*(s.field) ? s.on : s.off);
    for (const Number &n : numbers)
        config_set_value("preferences", n.key, std::to_string(applied.*(n.field)).c_str());
    config_set_value("preferences", "mirvf", number_text("%f", applied.mir_vf).c_str());
    config_set_value("preferences", "geometry", settings.geometry);
    config_set_value("preferences", "visible", settings.visible ? "true" : "false");
}

// Builds the window on the first call; later calls only pop the existing one up again.
void preferencesShow() {
    if (!shell) {
        shell = create_window_shell("preferencesShell", korvex_top_level, "Preferences", "Preferences",
                                    settings.geometry, &iconic, 324);
        create_widgets(shell);
        apply_private_colors(shell);
        // The window shows what is applied: values applied before it was
        // first shown stay.
        working = applied;
        // The 2D switch is open to the user just for the driver to which send_preference_commands
        // sends it.
        XtSetSensitive(pw.optimize, graphics_driver == 7 ? True : False);
        update_widgets();
    }
    popup_window(shell);
    up = 1;
    parsed = 1;
}

void preferencesDismissCB(Widget, XtPointer, XtPointer) {
    if (shell) XtPopdown(shell);
    up = 0;
}

void preferencesApplyCB(Widget, XtPointer, XtPointer) {
    // Picks up text typed without pressing Return, which would otherwise be missing from what is
    // applied.
    if (!parsed) read_fields();
    clamp_record(working);
    // Has to be taken before applied is overwritten; it is what tells whether the families need
    // regrouping.
    int old_times = applied.ignore_file_times;
    applied = working;
    publish(applied);
    if (applied.ignore_file_times != old_times) regroup_open_files();
    send_preference_commands();
    // Goes last, so the picture is drawn with the settings sent before it.
    send_command("redraw\n");
}

// Builds one command line from a record, for example "mir algorithm=new subdiv=2 iter=10 vf="
// followed by the fraction and a newline when mir_use_old is 0.
std::string mir_command(const Preferences &p) {
    char text[160];
    std::snprintf(text, sizeof text, "mir algorithm=%s subdiv=%d iter=%d vf=%s\n", p.mir_use_old ? "old" : "new",
                  p.mir_subdiv, p.mir_iter, number_text("%f", p.mir_vf).c_str());
    return text;
}

// Sends the settings from working, so callers bring working and applied into agreement first, as
// loading and Apply do.
void send_preference_commands() {
    if (graphics_driver == 7) send_command(working.optimize_2d ? "renderer optim2d=on;\n" : "renderer optim2d=off;\n");
    // The depthcue command is sent in three pieces and ends with the semicolon after fade, so no
    // other command may be put between them.
    send_command("depthcue ");
    send_command(!working.depth_cue ? "type=off " : working.depth_cue_type ? "type=nice " : "type=fast ");
    // The fade is kept in tenths: 30 is sent as 3.0, and the limits 1 and 101 as 0.1 and 10.1.
    send_command(("fade=" + number_text("%f", working.fade / 10.0) + ";\n").c_str());
    send_command(mir_command(working).c_str());
    if (file_sort_changed) {
        // The new order shows at once: the selection list is sorted again and
        // becomes the open-files table, and both lists are filled again.
        file_sort_changed = 0;
        fileSortSelected();
        fileApply();
        fileRefreshLists();
        fileUpdateSelectedList();
    }
}

// Switches to driver 7 with 2D optimization on and lets an existing window show it. No command is
// sent from here; the renderer setting goes out with the next send_preference_commands.
void preferences_software_renderer() {
    graphics_driver = 7;
    working.optimize_2d = 1;
    applied = working;
    if (shell) {
        XtSetSensitive(pw.optimize, True);
        update_widgets();
    }
}
