// The save and print windows (see output_windows.h).  Both are top-level
// shells of their own, never posted into the notepad, and the active
// window changing leaves their options alone.
#include "gui/controls/output_windows.h"

#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/control_window.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include <Xm/ToggleB.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Keeps the user's choices for saving or printing the active engine window and turns them into
// savewin and printwin commands. Each window has three records: load holds what the settings gave,
// cur follows the widgets, and apply is the one sent to the engine and written back to the
// settings. Callbacks change cur; the Apply functions first take unread text fields, then copy cur
// to apply and send it. The AttrWindow descriptors hand the build, update, seed, forget and apply
// functions to the shared window code. Options must reach the engine before the bare savewin or
// printwin that carries out the job.
int save_made = 0, print_made = 0;

const SaveOptions save_compiled = {"korvex", SAVE_RGB, 1, 0, 0, 1, 1024, 1024, 1, ""};
SaveOptions save_load = save_compiled, save_apply = save_compiled, save_cur = save_compiled;
const PrintOptions print_compiled = {"ps", 0, 0, 1, 800, 800, 0, ""};
PrintOptions print_load = print_compiled, print_apply = print_compiled, print_cur = print_compiled;

// Indexed by the file type constant, so the rows must stay in the order of the constants' values.
// The label is for the user, setting is the spelling in the settings file and word is the
// engine's; they differ, as in Tiff, TIFF and tif, and changing a setting would make older
// settings files lose their type.
const struct {
    const char *label, *widget, *setting, *word;
    int help;
} save_types[SAVE_FILE_TYPES] = {
    {"Raster postscript", "saveRasPostscriptToggleButton", "Raster postscript", "ps", 164},
    {"Postscript", "savePostscriptToggleButton", "Postscript", "vps", 163},
    {"Rgb", "saveRgbToggleButton", "Rgb", "rgb", 165},
    {"Tiff", "saveTiffToggleButton", "TIFF", "tif", 166},
    {"Ppm", "savePpmToggleButton", "PPM", "ppm", 167},
    {"STL", "saveSTLToggleButton", "STL", "stl", 168},
};
// The radio box's order of the file types.
const int save_type_order[SAVE_FILE_TYPES] = {SAVE_RASTER_PS, SAVE_VECTOR_PS, SAVE_PPM, SAVE_RGB, SAVE_TIFF, SAVE_STL};

const char *on_off(int flag) { return flag ? "on" : "off"; }

void read_on_off(const char *value, int *flag) { control_read_on_off(value, flag); }

void read_resolution(const char *value, int *field) {
    int v;
    // A value that does not begin with a number leaves the field at what it held, while trailing
    // text is ignored, so "800x" is read as 800.
    if (std::sscanf(value, "%d", &v) == 1) *field = attr_clamp(v, OUTPUT_RES_MIN, OUTPUT_RES_MAX);
}

// A typed resolution: "%d" into the field (a text that is no number keeps
// it), clamped, and the text rewritten.
void take_resolution(Widget text, int *field) {
    int v;
    if (std::sscanf(attr_get_text(text).c_str(), "%d", &v) == 1) *field = attr_clamp(v, OUTPUT_RES_MIN, OUTPUT_RES_MAX);
    // The text is rewritten even when nothing could be read, so that the field shows the number
    // really stored.
    attr_set_text(text, std::to_string(*field).c_str());
}

// The window's common settings keys: geometry and visible (no posting).
bool read_window_key(AttrWindow &w, const char *key, const char *value) {
    // These two keys are reported as handled without being stored, so a settings file cannot mark
    // either window as posted.
    if (!std::strcmp(key, "posted") || !std::strcmp(key, "postposition")) return true;
    return attr_read_common(w, key, value);
}

void write_window_keys(AttrWindow &w, const char *section) {
    int viewable = 0;
    // Must come before the entries are written, because it fills in the flag that becomes
    // "visible".
    attr_write_begin(w, &viewable);
    config_add_entry(section, "visible", viewable ? "true" : "false");
    config_add_entry(section, "geometry", w.geometry);
}

void write_int(const char *section, const char *key, int value) {
    config_add_entry(section, key, std::to_string(value).c_str());
}

// The control area: Apply, the window's action button and Dismiss.
Widget control_area(AttrWindow &w, Widget parent, const char *action_name, const char *action_label, int action_help,
                    XtCallbackProc action, XtCallbackProc apply) {
    std::string area = std::string(w.prefix) + "ControlsForm";
    // The print window's area does not follow the prefix + "ControlsForm" pattern. Widget names
    // are what X resources match, so both names have to stay as they are.
    if (!std::strcmp(w.prefix, "print")) area = "printControlAreaForm";
    Widget row = attr_row(parent, area.c_str(), -1);
    attr_button(row, (std::string(w.prefix) + "ApplyButton").c_str(), "Apply", 0, apply, nullptr);
    attr_button(row, action_name, action_label, action_help, action, nullptr);
    // The button keeps a pointer to the descriptor, so w must outlive the widgets; both callers
    // pass descriptors that live as long as the program.
    attr_button(row, (std::string(w.prefix) + "DismissButton").c_str(), "Dismiss", 2,
                [](Widget, XtPointer client, XtPointer) { attr_dismiss(*static_cast<AttrWindow *>(client)); }, &w);
    XtManageChild(row);
    return row;
}

// ---- save window ----

struct SaveWidgets {
    // Handles of the built window, all null before the build and after save_forget. A null name
    // field is the test for "not built" in the functions that read or show the whole window.
    Widget res_label, res_frame, aspect, width_label, width, height_label, height;
    Widget capture, tiled, autosave, name, types[SAVE_FILE_TYPES], family, banner_label, banner;
} sw;

void save_forget() { sw = SaveWidgets{}; }
// Restarts both working records from the loaded settings, so edits made in cur or apply are
// dropped when this runs.
void save_seed() { save_apply = save_cur = save_load; }
Widget save_create_widgets(Widget parent);
void save_update();

// The descriptor names functions whose bodies come later, which is why two of them are declared
// above it. Its initializers are positional, so a hook put in the wrong slot with a matching type
// would compile without complaint.
AttrWindow save_win = {"save", 0, "Set save options", "Set save options", "Save", "save", 174, 0, nullptr, nullptr,
                       "+16+96", nullptr, nullptr, save_create_widgets, save_update, save_seed, nullptr,
                       save_forget, saveApply, nullptr, nullptr, &save_made};

// With auto update on, each finished edit goes to the engine at once; otherwise it waits in
// save_cur for Apply or Save.
void save_auto_apply() {
    if (attr_auto_update()) saveApply();
}

void save_set_resolution_sensitive(int on) {
    for (Widget w : {sw.res_label, sw.res_frame, sw.aspect, sw.width_label, sw.width, sw.height_label, sw.height})
        attr_sensitive(w, on);
}

// Shows save_cur in the widgets and overwrites the text fields, so typed text that is still unread
// must be taken first, as save_refresh does. Does nothing before the window is built.
void save_update() {
    if (!sw.name) return;
    const SaveOptions &c = save_cur;
    attr_set_text(sw.name, c.file);
    attr_set_text(sw.width, std::to_string(c.width).c_str());
    attr_set_text(sw.height, std::to_string(c.height).c_str());
    attr_set_text(sw.banner, c.banner);
    attr_set_toggle(sw.aspect, c.aspect);
    attr_set_toggle(sw.family, c.family);
    attr_set_toggle(sw.autosave, c.autosave);
    attr_set_toggle(sw.tiled, c.tiled);
    attr_set_toggle(sw.capture, c.capture);
    for (int t = 0; t < SAVE_FILE_TYPES; ++t) attr_set_toggle(sw.types[t], t == c.type);
    int ps = c.type == SAVE_RASTER_PS || c.type == SAVE_VECTOR_PS;
    // Vector postscript and STL have no pixels, so capture, tiling and resolution do not apply to
    // them. For example, TIFF with capture on leaves capture and tiled usable but greys the
    // resolution and the banner.
    int no_image = c.type == SAVE_VECTOR_PS || c.type == SAVE_STL;
    attr_sensitive(sw.banner_label, ps);
    attr_sensitive(sw.banner, ps);
    attr_sensitive(sw.capture, !no_image);
    attr_sensitive(sw.tiled, !no_image);
    save_set_resolution_sensitive(!no_image && !c.capture);
}

// With the 1:1 aspect on, the larger side wins: 800 by 600 becomes 800 by 800. This serves the
// cases where no single field was the one just edited; save_size_cb lets the edited field win
// instead.
void save_keep_aspect() {
    if (!save_cur.aspect) return;
    int larger = save_cur.width > save_cur.height ? save_cur.width : save_cur.height;
    save_cur.width = save_cur.height = larger;
    if (sw.width) attr_set_text(sw.width, std::to_string(larger).c_str());
    if (sw.height) attr_set_text(sw.height, std::to_string(larger).c_str());
}

// Takes all text fields into save_cur once. The parsed flag marks them as taken, and while it is
// set, or before the window exists, the call changes nothing, so saveApply can call it freely.
void save_read_widgets() {
    if (save_win.parsed || !sw.name) return;
    attr_copy_text(save_cur.file, sizeof save_cur.file, attr_get_text(sw.name).c_str());
    take_resolution(sw.width, &save_cur.width);
    take_resolution(sw.height, &save_cur.height);
    // Runs after both sizes are taken, since it compares them; doing it earlier would square the
    // old values.
    save_keep_aspect();
    attr_copy_text(save_cur.banner, sizeof save_cur.banner, attr_get_text(sw.banner).c_str());
    save_win.parsed = 1;
}

// A refresh after a toggle first takes pending text edits, so that
// showing the record does not throw them away.
void save_refresh() {
    save_read_widgets();
    save_update();
}

void save_size_cb(Widget, XtPointer client, XtPointer) {
    // The width field is registered with client data 1 and the height field with null, so one
    // callback serves both.
    bool width = client != nullptr;
    take_resolution(width ? sw.width : sw.height, width ? &save_cur.width : &save_cur.height);
    if (save_cur.aspect) {
        int v = width ? save_cur.width : save_cur.height;
        save_cur.width = save_cur.height = v;
        // The partner's text is rewritten before the auto apply, because that may read both fields
        // again. With 1024 by 1024 and a height of 512 entered, a width text left at 1024 would
        // win in save_keep_aspect and undo the entry.
        attr_set_text(width ? sw.height : sw.width, std::to_string(v).c_str());
    }
    save_auto_apply();
}

void save_text_cb(Widget w, XtPointer, XtPointer) {
    if (w == sw.name) attr_copy_text(save_cur.file, sizeof save_cur.file, attr_get_text(w).c_str());
    if (w == sw.banner) attr_copy_text(save_cur.banner, sizeof save_cur.banner, attr_get_text(w).c_str());
    save_auto_apply();
}

// Keeps screen capture and tiled saving from both being on: switching one on clears the other. A
// capture change refreshes in both directions because the resolution fields depend on it, while
// switching tiled off affects no other widget.
void save_toggle_cb(Widget w, XtPointer, XtPointer call) {
    int on = attr_toggle_set(call);
    if (w == sw.aspect) {
        save_cur.aspect = on;
        save_keep_aspect();
    } else if (w == sw.capture) {
        save_cur.capture = on;
        if (on) save_cur.tiled = 0;
        save_refresh();
    } else if (w == sw.tiled) {
        save_cur.tiled = on;
        if (on) {
            save_cur.capture = 0;
            save_refresh();
        }
    } else if (w == sw.autosave) {
        save_cur.autosave = on;
    } else if (w == sw.family) {
        save_cur.family = on;
    }
    save_auto_apply();
}

void save_type_cb(Widget, XtPointer client, XtPointer call) {
    // A radio box also reports the button being switched off; only the one switched on carries the
    // new type.
    if (!attr_toggle_set(call)) return;
    save_cur.type = static_cast<int>(reinterpret_cast<long>(client));
    save_refresh();
    save_auto_apply();
}

// Builds the widgets without putting values in them; save_update does that from the record. Each
// row is managed after its children exist, so that it is laid out once with its full contents.
Widget save_create_widgets(Widget parent) {
    Widget inner = attr_inner_form(save_win, parent);
    AttrStack s{inner, nullptr};
    XtCallbackProc toggle = save_toggle_cb;

    sw.res_label = attr_label(inner, "saveResolutionLabel", "Resolution", 170);
    attr_stack(s, sw.res_label);
    sw.res_frame = attr_row(inner, "saveResolutionFrame", 170, true);
    sw.aspect = attr_toggle(sw.res_frame, "saveMaintainAspectToggle", "Maintain 1:1 aspect", 169, toggle, nullptr);
    Widget xy = attr_row(sw.res_frame, "saveXYResolutionForm", 170);
    sw.width_label = attr_label(xy, "saveWidthLabel", "Width", 170);
    sw.width = attr_text(save_win, xy, "saveWidthText", 6, 20, 170, save_size_cb, reinterpret_cast<XtPointer>(1));
    sw.height_label = attr_label(xy, "saveHeightLabel", "Height", 170);
    sw.height = attr_text(save_win, xy, "saveHeightText", 6, 20, 170, save_size_cb, nullptr);
    XtManageChild(xy);
    attr_stack(s, sw.res_frame);

    Widget options = attr_row(inner, "saveOptionsForm", 174);
    sw.capture = attr_toggle(options, "saveCaptureToggleButton", "Screen capture", 173, toggle, nullptr);
    sw.tiled = attr_toggle(options, "saveSavetiledToggleButton", "Save tiled", 172, toggle, nullptr);
    sw.autosave = attr_toggle(options, "saveAutosaveToggleButton", "Auto save", 158, toggle, nullptr);
    attr_stack(s, options);

    attr_stack(s, attr_label(inner, "saveFileInfoLabel", "File information", -1));
    Widget info = attr_row(inner, "saveFileInfoForm", -1, true);
    Widget name = attr_row(info, "saveFileNameForm", -1);
    attr_label(name, "saveNameLabel", "Name", 160);
    sw.name = attr_text(save_win, name, "saveNameText", 30, 511, 160, save_text_cb, nullptr);
    XtManageChild(name);
    Widget types = attr_row(info, "saveFileTypeForm", -1);
    attr_label(types, "saveFileTypeLabel", "File type", 162);
    Widget radio = attr_radio_box(types, "saveFileTypeRadioBox", 162);
    // The client data is the type constant and not the position, so the display order can change
    // without altering what is stored.
    for (int t : save_type_order)
        sw.types[t] = attr_toggle(radio, save_types[t].widget, save_types[t].label, save_types[t].help, save_type_cb,
                                  reinterpret_cast<XtPointer>(static_cast<long>(t)), true);
    XtManageChild(types);
    sw.family = attr_toggle(info, "saveFamilyToggleButton", "Family", 161, toggle, nullptr);
    Widget banner = attr_row(info, "saveBannerForm", -1);
    sw.banner_label = attr_label(banner, "saveBannerLabel", "Banner", 159);
    sw.banner = attr_text(save_win, banner, "saveBannerText", 30, 79, 159, save_text_cb, nullptr);
    XtManageChild(banner);
    XtManageChild(info);
    attr_stack(s, info);

    attr_stack(s, control_area(
                      save_win, inner, "saveSaveButton", "Save", 171,
                      [](Widget, XtPointer, XtPointer) {
                          // Order matters: the apply sends the current options, the save then acts
                          // on them, and the window goes away last, after its fields have been
                          // read.
                          saveApply();
                          saveSaveWindow();
                          attr_dismiss(save_win);
                      },
                      [](Widget, XtPointer, XtPointer) {
                          // With auto update on and the text already taken, the engine has the
                          // current options and sending them again is skipped. Unread text, or
                          // auto update off, still needs the full apply.
                          if (!attr_auto_update() || !save_win.parsed) saveApply();
                      }));
    return inner;
}

// ---- print window ----

struct PrintWidgets {
    // Handles of the built print window, null before the build and after print_forget; here the
    // printer field is the test for "built".
    Widget printer, lpr, lp, raster, vector, capture, res_label, res, tiled, banner;
} pw;

void print_forget() { pw = PrintWidgets{}; }
void print_seed() { print_apply = print_cur = print_load; }
Widget print_create_widgets(Widget parent);
void print_update();

AttrWindow print_win = {"print", 0, "Set print options", "Set print options", "Print", "print", 157, 0, nullptr,
                        nullptr, "+16+96", nullptr, nullptr, print_create_widgets, print_update, print_seed,
                        nullptr, print_forget, printApply, nullptr, nullptr, &print_made};

void print_auto_apply() {
    if (attr_auto_update()) printApply();
}

// Type 0 is raster postscript and 1 is vector postscript. Capture and tiling need the raster type,
// and the resolution also needs capture to be off, since a screen capture does not use the typed
// size.
void print_sensitivity() {
    int raster = print_cur.type == 0;
    attr_sensitive(pw.capture, raster);
    attr_sensitive(pw.tiled, raster);
    attr_sensitive(pw.res_label, raster && !print_cur.capture);
    attr_sensitive(pw.res, raster && !print_cur.capture);
}

// Shows print_cur in the widgets, text fields included, and does nothing before the window is
// built. Only xres is shown, as one field stands for both directions.
void print_update() {
    if (!pw.printer) return;
    const PrintOptions &c = print_cur;
    attr_set_text(pw.printer, c.printer);
    attr_set_toggle(pw.lpr, c.command == 0);
    attr_set_toggle(pw.lp, c.command == 1);
    attr_set_text(pw.res, std::to_string(c.xres).c_str());
    attr_set_toggle(pw.capture, c.capture);
    attr_set_toggle(pw.raster, c.type == 0);
    attr_set_toggle(pw.vector, c.type == 1);
    attr_set_toggle(pw.tiled, c.tiled);
    attr_set_text(pw.banner, c.banner);
    print_sensitivity();
}

void print_take_resolution() {
    take_resolution(pw.res, &print_cur.xres);
    // One field sets both directions. Settings may load 600 and 800 as separate values, but once
    // the field is taken both become 600.
    print_cur.yres = print_cur.xres;
}

// The counterpart of save_read_widgets: takes the text fields once and then sets parsed, so later
// calls leave print_cur alone until the flag is cleared.
void print_read_widgets() {
    if (print_win.parsed || !pw.printer) return;
    attr_copy_text(print_cur.printer, sizeof print_cur.printer, attr_get_text(pw.printer).c_str());
    print_take_resolution();
    attr_copy_text(print_cur.banner, sizeof print_cur.banner, attr_get_text(pw.banner).c_str());
    print_win.parsed = 1;
}

void print_text_cb(Widget w, XtPointer, XtPointer) {
    if (w == pw.printer) attr_copy_text(print_cur.printer, sizeof print_cur.printer, attr_get_text(w).c_str());
    if (w == pw.banner) attr_copy_text(print_cur.banner, sizeof print_cur.banner, attr_get_text(w).c_str());
    // Goes through the clamping path, so the field is rewritten with the stored number and yres
    // follows.
    if (w == pw.res) print_take_resolution();
    print_auto_apply();
}

// Handles both radio boxes and the two check toggles. Dependent toggles are set one at a time and
// not through print_update, which would overwrite typed text that has not been taken yet.
void print_toggle_cb(Widget w, XtPointer, XtPointer call) {
    int on = attr_toggle_set(call);
    if (w == pw.lpr || w == pw.lp || w == pw.raster || w == pw.vector) {
        if (!on) return;  // the radio partner's unset
        // The comparison gives the stored number directly: lpr is 0 and lp is 1. The type below
        // works the same way, with raster 0 and vector 1.
        if (w == pw.lpr || w == pw.lp) print_cur.command = w == pw.lp;
        if (w == pw.raster || w == pw.vector) print_cur.type = w == pw.vector;
        // Vector postscript cannot be tiled, so the record and the toggle are both cleared;
        // clearing the record alone would leave the window showing a setting that is not sent.
        if (print_cur.type == 1) {
            print_cur.tiled = 0;
            attr_set_toggle(pw.tiled, 0);
        }
    } else if (w == pw.capture) {
        print_cur.capture = on;
        // Capture and tiled exclude each other here as in the save window, and the later choice
        // wins.
        if (on) {
            print_cur.tiled = 0;
            attr_set_toggle(pw.tiled, 0);
        }
    } else if (w == pw.tiled) {
        print_cur.tiled = on;
        if (on) {
            print_cur.capture = 0;
            attr_set_toggle(pw.capture, 0);
        }
    }
    print_sensitivity();
    print_auto_apply();
}

// Builds the widgets in their display order and leaves the values to print_update. The lpr, lp,
// raster and vector buttons share one callback, which tells them apart by comparing handles, so
// each handle must be stored in pw.
Widget print_create_widgets(Widget parent) {
    Widget inner = attr_inner_form(print_win, parent);
    AttrStack s{inner, nullptr};
    XtCallbackProc toggle = print_toggle_cb;

    attr_stack(s, attr_label(inner, "printPrinterCommandLabel", "Printer command", 149));
    Widget command = attr_row(inner, "printCommandForm", 149);
    Widget printer = attr_row(command, "printPrinterForm", 150);
    attr_label(printer, "printPrinterLabel", "Printer", 150);
    pw.printer = attr_text(print_win, printer, "printPrinterTextField", 12, 79, 150, print_text_cb, nullptr);
    XtManageChild(printer);
    Widget radio = attr_radio_box(command, "printCommandRadioBox", 149);
    pw.lpr = attr_toggle(radio, "printLprToggleButton", "lpr", 149, toggle, nullptr, true);
    pw.lp = attr_toggle(radio, "printLpToggleButton", "lp", 149, toggle, nullptr, true);
    attr_stack(s, command);

    attr_stack(s, attr_label(inner, "printPrinterTypeLabel", "Printer type", 151));
    Widget types = attr_radio_box(inner, "printPrinterTypeRadioBox", 151);
    pw.raster = attr_toggle(types, "printRasPostscriptToggleButton", "Raster postscript", 153, toggle, nullptr, true);
    pw.vector = attr_toggle(types, "printPostscriptToggleButton", "Postscript", 152, toggle, nullptr, true);
    attr_stack(s, types);

    Widget capture = attr_row(inner, "printCaptureForm", 155, true);
    pw.capture = attr_toggle(capture, "printCaptureToggleButton", "Screen Capture:", 155, toggle, nullptr);
    Widget xy = attr_row(capture, "printXYResForm", 154);
    pw.res_label = attr_label(xy, "printXYResolutionLabel", "X/Y resolution", 154);
    pw.res = attr_text(print_win, xy, "printXYResolutionText", 6, 20, 154, print_text_cb, nullptr);
    XtManageChild(xy);
    pw.tiled = attr_toggle(capture, "printPrintTiledToggleButton", "Print tiled", 156, toggle, nullptr);
    attr_stack(s, capture);

    Widget banner = attr_row(inner, "printBannerForm", 147);
    attr_label(banner, "printBannerLabel", "Banner", 147);
    pw.banner = attr_text(print_win, banner, "printBannerText", 30, 79, 147, print_text_cb, nullptr);
    attr_stack(s, banner);

    attr_stack(s, control_area(
                      print_win, inner, "printPrintButton", "Print", 148,
                      [](Widget, XtPointer, XtPointer) {
                          // Same order as the save button: options first, then the job, then the
                          // dismissal.
                          printApply();
                          printPrintWindow();
                          attr_dismiss(print_win);
                      },
                      [](Widget, XtPointer, XtPointer) {
                          if (!attr_auto_update() || !print_win.parsed) printApply();
                      }));
    return inner;
}

// Both windows: Create builds the shell, seeds the records, shows them and
// applies; Show builds on first use and pops the shell up.
void create_and_apply(AttrWindow &w) {
    attr_create(w);
    // Sends the options as soon as the window is built, so the engine agrees with what the window
    // shows even if nothing is edited.
    w.apply();
}

void show(AttrWindow &w) {
    // The shell pointer decides whether to build, so a later show neither rebuilds the window nor
    // applies again.
    if (!w.shell) create_and_apply(w);
    attr_show(w);
}

}  // namespace

// These accessors return the live records. Writing through them neither refreshes the widgets nor
// sends anything to the engine; that takes an update or an apply.
SaveOptions &save_loaded() { return save_load; }
SaveOptions &save_applied() { return save_apply; }
SaveOptions &save_current() { return save_cur; }
PrintOptions &print_loaded() { return print_load; }
PrintOptions &print_applied() { return print_apply; }
PrintOptions &print_current() { return print_cur; }

bool save_window_built() { return save_made != 0; }
bool print_window_built() { return print_made != 0; }

void output_windows_reset() {
    for (AttrWindow *w : {&save_win, &print_win}) {
        // The shell is destroyed while the descriptor still holds it, before the state is reset.
        // The handle records are cleared afterwards, so no function uses a widget that is gone.
        if (w->shell) XtDestroyWidget(w->shell);
        attr_reset_state(*w);
    }
    save_forget();
    print_forget();
    save_load = save_apply = save_cur = save_compiled;
    print_load = print_apply = print_cur = print_compiled;
}

// ---- save ----

void saveReadConfig() {
    // Entries are handled in file order, so a repeated key takes its last readable value, and a
    // key that is absent leaves its field unchanged.
    SaveOptions &l = save_load;
    for (ConfigEntry *e = config_find_section("save"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        if (!std::strcmp(k, "banner")) {
            attr_copy_text(l.banner, sizeof l.banner, v);
        } else if (!std::strcmp(k, "xresolution")) {
            read_resolution(v, &l.width);
        } else if (!std::strcmp(k, "yresolution")) {
            read_resolution(v, &l.height);
        } else if (!std::strcmp(k, "capture")) {
            read_on_off(v, &l.capture);
        } else if (!std::strcmp(k, "autosave")) {
            read_on_off(v, &l.autosave);
        } else if (!std::strcmp(k, "savetiled")) {
            read_on_off(v, &l.tiled);
        } else if (!std::strcmp(k, "family")) {
            read_on_off(v, &l.family);
        } else if (!std::strcmp(k, "filetype")) {
            // The spelling must match the table exactly; an unknown type keeps the one already
            // loaded.
            for (int t = 0; t < SAVE_FILE_TYPES; ++t)
                if (!std::strcmp(v, save_types[t].setting)) l.type = t;
        } else if (!std::strcmp(k, "file")) {
            // The whole name the field holds: a cut path would save elsewhere.
            attr_copy_text(l.file, sizeof l.file, v);
        } else if (!std::strcmp(k, "aspect")) {
            // Unlike the other flags, which go through read_on_off, any value except exactly "on"
            // switches the aspect lock off.
            l.aspect = !std::strcmp(v, "on");
        } else {
            read_window_key(save_win, k, v);
        }
    }
}

// Replaces all three records and sends the result, so the engine gets the saved options even if
// the window is never opened. Unapplied edits are lost, and the widgets are not refreshed here.
void saveLoadConfig() {
    saveReadConfig();
    save_apply = save_cur = save_load;
    saveSendCommand();
}

void saveInit() {
    // The reset comes before reading, because the section's window keys, such as geometry and
    // visible, are stored in this same descriptor and would be wiped by a later reset.
    attr_reset_state(save_win);
    saveLoadConfig();
    if (save_win.visible) saveShow();
}

void saveShow() { show(save_win); }

// Works without a window too: the read then returns at once and save_cur is applied as it stands.
void saveApply() {
    save_read_widgets();
    save_apply = save_cur;
    saveSendCommand();
}

void saveSendCommand() {
    const SaveOptions &a = save_apply;
    // The type indexes save_types, so a value outside the table falls back to RGB instead of
    // reading past its end.
    int type = a.type >= 0 && a.type < SAVE_FILE_TYPES ? a.type : SAVE_RGB;
    std::string file = quoted_name(a.file), banner = quoted_name(a.banner);
    // Both names are checked before anything is sent, so a refused name leaves the engine's
    // options whole instead of half changed.
    if (file.empty() || banner.empty()) return;  // refused with its message
    char text[128];
    std::snprintf(text, sizeof text, "winset %d;savewin filename=", active_window);
    // Sends, for window 0 and RGB with family on, "winset 0;savewin filename=", the quoted name,
    // then ",type=rgb,family=on". The name is joined as a string and not printed into the 128-byte
    // buffer, so a long path is not cut.
    send_command((text + file + ",type=" + save_types[type].word + ",family=" + on_off(a.family) + "\n").c_str());
    std::snprintf(text, sizeof text, "capture=%s,tiled=%s,xres=%d,yres=%d", on_off(a.capture), on_off(a.tiled),
                  a.width, a.height);
    // The second command depends on the type: raster postscript sends banner and image options,
    // vector postscript the banner alone, STL nothing more, and the other types the image options.
    // It carries no winset, so it has to follow the first command.
    if (type == SAVE_RASTER_PS)
        send_command(("savewin banner=" + banner + "," + text + "\n").c_str());
    else if (type == SAVE_VECTOR_PS)
        send_command(("savewin banner=" + banner + "\n").c_str());
    else if (type != SAVE_STL)
        send_command((std::string("savewin ") + text + "\n").c_str());
}

// A savewin without options performs the save with those sent earlier, so saveApply must come
// first if there are pending edits.
void saveSaveWindow() {
    char text[64];
    std::snprintf(text, sizeof text, "winset %d;savewin\n", active_window);
    send_command(text);
}

void saveAutoSave(int) {
    // Looks at the applied record, so ticking Auto save has no effect until it has been applied.
    if (save_apply.autosave) saveSaveWindow();
}

void saveGetFamily(int *family) {
    // Reads the edited record and not the applied one, so the answer follows the toggle at once. A
    // null pointer is accepted and ignored.
    if (family) *family = save_cur.family;
}

// Writes the applied record, so edits that were never applied are not kept. Keys and value
// spellings must match those saveReadConfig compares with, or the setting is lost at the next
// start.
void saveWriteConfig() {
    const SaveOptions &a = save_apply;
    const char *s = "save";
    write_window_keys(save_win, s);
    config_add_entry(s, "file", a.file);
    config_add_entry(s, "filetype", save_types[a.type >= 0 && a.type < SAVE_FILE_TYPES ? a.type : SAVE_RGB].setting);
    config_add_entry(s, "family", on_off(a.family));
    config_add_entry(s, "savetiled", on_off(a.tiled));
    config_add_entry(s, "autosave", on_off(a.autosave));
    config_add_entry(s, "aspect", on_off(a.aspect));
    config_add_entry(s, "capture", on_off(a.capture));
    write_int(s, "xresolution", a.width);
    write_int(s, "yresolution", a.height);
    config_add_entry(s, "banner", a.banner);
}

// ---- print ----

void printReadConfig() {
    // Follows the same rules as saveReadConfig. The two resolutions are read separately and may
    // differ, although the window offers one field for both.
    PrintOptions &l = print_load;
    for (ConfigEntry *e = config_find_section("print"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        if (!std::strcmp(k, "banner")) {
            attr_copy_text(l.banner, sizeof l.banner, v);
        } else if (!std::strcmp(k, "xresolution")) {
            read_resolution(v, &l.xres);
        } else if (!std::strcmp(k, "yresolution")) {
            read_resolution(v, &l.yres);
        } else if (!std::strcmp(k, "capture")) {
            read_on_off(v, &l.capture);
        } else if (!std::strcmp(k, "tiled")) {
            read_on_off(v, &l.tiled);
        } else if (!std::strcmp(k, "printertype")) {
            // Any other printer type keeps the loaded one, whereas a command_type other than "lp"
            // selects lpr.
            if (!std::strcmp(v, "Raster postscript")) l.type = 0;
            if (!std::strcmp(v, "Postscript")) l.type = 1;
        } else if (!std::strcmp(k, "printer")) {
            attr_copy_text(l.printer, sizeof l.printer, v);
        } else if (!std::strcmp(k, "command_type")) {
            l.command = !std::strcmp(v, "lp");
        } else {
            read_window_key(print_win, k, v);
        }
    }
}

// Sends the loaded options at once, so printing works from the settings before the print window is
// ever built.
void printLoadConfig() {
    printReadConfig();
    print_apply = print_cur = print_load;
    printSendCommand();
}

void printInit() {
    // Reset first, then load, then show: the load stores the visible flag in the descriptor, and
    // the last step tests it.
    attr_reset_state(print_win);
    printLoadConfig();
    if (print_win.visible) printShow();
}

void printShow() { show(print_win); }

// Takes unread text before copying, so that Apply and Print include an entry the user typed
// without confirming it.
void printApply() {
    print_read_widgets();
    print_apply = print_cur;
    printSendCommand();
}

void printSendCommand() {
    const PrintOptions &a = print_apply;
    std::string printer = quoted_name(a.printer), banner = quoted_name(a.banner);
    // As with saving, one refused name stops the whole set of commands before the first is sent.
    if (printer.empty() || banner.empty()) return;  // refused with its message
    char text[128];
    // With lpr and window 2 this starts "winset 2;printwin command="lpr -P" printer=", and the
    // quoted printer name follows. The command ends in the option that takes a printer name, so
    // the two belong together.
    std::snprintf(text, sizeof text, "winset %d;printwin command=\"%s\" printer=", active_window,
                  a.command ? "lp -d" : "lpr -P");
    send_command((text + printer + ",type=" + (a.type ? "vps" : "ps") + "\n").c_str());
    send_command(("printwin banner=" + banner + "\n").c_str());
    // Capture, resolution and tiling are sent for raster postscript only, matching what
    // print_sensitivity leaves usable.
    if (a.type == 0) {
        std::snprintf(text, sizeof text, "printwin capture=%s,xres=%d,yres=%d,tiled=%s\n", on_off(a.capture), a.xres,
                      a.yres, on_off(a.tiled));
        send_command(text);
    }
}

// Starts the print with the options sent before; it reads no record itself, so the Print button
// applies first.
void printPrintWindow() {
    char text[64];
    std::snprintf(text, sizeof text, "winset %d;printwin\n", active_window);
    send_command(text);
}

void printWriteConfig() {
    // The applied record is what gets stored, with the words printReadConfig recognizes: "lp" or
    // "lpr" for the command and the full type names for the printer type.
    const PrintOptions &a = print_apply;
    const char *s = "print";
    config_add_entry(s, "tiled", on_off(a.tiled));
    write_window_keys(print_win, s);
    config_add_entry(s, "command_type", a.command ? "lp" : "lpr");
    config_add_entry(s, "printer", a.printer);
    config_add_entry(s, "printertype", a.type ? "Postscript" : "Raster postscript");
    config_add_entry(s, "capture", on_off(a.capture));
    write_int(s, "xresolution", a.xres);
    write_int(s, "yresolution", a.yres);
    config_add_entry(s, "banner", a.banner);
}
