// The colour table window (see cmap_window.h).  The table list and the
// current choice live for the whole run; the widgets exist from the first
// show (or post) on and are rebuilt on every post and unpost.
#include "gui/controls/cmap_window.h"

#include "gui/controls/color_tables.h"
#include "gui/controls/palette.h"
#include "gui/controls/spectrum_bar.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/control_window.h"
#include "gui/shell/help.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/notepad.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/query.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_manage.h"

#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Lets the user pick a colour table, edit its control points and save its colours to a file, and
// sends the result to the engine. The choice is kept by name in currentSelection and looked up in
// the table list when needed. An edit changes the table, marks what changed with CT_ bits and,
// under Auto update, runs colorApply(), which settles the colour fields, sends the changed
// definitions and then the choice. In the other direction update() copies the chosen table to the
// widgets. While the window itself writes a colour field, acceptTextChanges is 0 so that
// field_cb() does not take it for typing.
const char *const HOT = "hot";
// add_cb() refuses to go beyond this limit, and its message spells out the number, so the two must
// be changed together.
const int MAX_POINTS = 20;
// A file table shows its first 223 colours; Save samples 224.
const int FILE_TABLE_COLORS = 223;
const int SAVED_COLORS = 224;

// The lists names and tables run in parallel: names[i] belongs to tables[i]. A pointer to a table
// should be looked up again after one has been stored or removed.
ColorTableList tables;
// The default comes from the settings and is copied to the current choice once they are read. Both
// are plain character arrays, which is why they can be cleared with memset and copied as bytes.
ColorTableSelection defaultSelection, currentSelection;
// The position of the next new point's colour in the cycle of add_cb().
int addColorIndex = 0;
// Motif calls the value-changed callback for text set by the program too, so each write to a
// colour field is bracketed by 0 and 1 here.
int acceptTextChanges = 1;
int color_made = 0;

// What a colour field's text began from: the component and the table as
// they were before its first key.  A text ends when the field is done with
// or the window writes the field; a change that keeps nothing of the text
// before (a new text typed over the whole old one) begins another.
struct FieldEdit {
    bool open = false;
    float value = 0;      // the component before the text
    ColorTableDef table;  // the table before it
    bool sent = false;    // a number of the text went to the engine
    std::string text;     // the field's text at the last change
};
FieldEdit edits[3];
int typing_field = -1;  // the field whose number is being applied, or -1

// Compares exactly, without tolerance: settle_field() asks whether anything at all has changed
// since its snapshot.
bool same_points(const std::vector<ColorControlPoint> &a, const std::vector<ColorControlPoint> &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].position != b[i].position || a[i].red != b[i].red || a[i].green != b[i].green ||
            a[i].blue != b[i].blue)
            return false;
    return true;
}

// Whether the text after keeps neither the first nor the last character
// of the text before: the whole text was typed over.
bool replaced_whole(const std::string &before, const std::string &after) {
    // Going from "200" to "45" counts as typed over, while "200" to "20" or to "1200" keeps an end
    // character and remains the same text. Clearing the field does not count either, since an
    // empty text on either side gives false.
    return !before.empty() && !after.empty() && before.front() != after.front() && before.back() != after.back();
}

// Drops the snapshots once the fields show another point or table, so that a later refusal cannot
// put back a value that belonged to the earlier one.
void end_edits() {
    for (FieldEdit &e : edits) e = FieldEdit();
}

struct Widgets {
    Widget colors_label, name_text, bar, user_cascade, user_pulldown;
    Widget delete_button, default_button, new_button, name_pulldown;
    Widget align, equal, smooth, remove, add;
    Widget component_labels[3], fields[3], sliders[3];
    Widget builtin_buttons[COLOR_TABLE_BUILTINS];
} wd;

void forget();
void seed() {}
Widget create_widgets(Widget parent);
void update();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);

// The callbacks named here also use win, hence their declarations above and definitions further
// down.
AttrWindow win = {"color", 6, "Color table", "Color table controls", "Color table", "color", 256, 0, nullptr,
                  nullptr, "+16+96", posted_cb, unposted_cb, create_widgets, update, seed, nullptr, forget,
                  colorApply, nullptr, nullptr, &color_made};

// The limit is fixed rather than taken from the destination, so a field passed here must hold at
// least 80 characters.
void copy_text(char *field, const char *text) { attr_copy_text(field, 80, text); }

// Gives null for an unknown name. The pointer leads into the list itself, so changes made through
// it are changes to the stored table.
ColorTableDef *find_table(const char *name) {
    int i = colorTableFind(tables, name);
    return i < 0 ? nullptr : &tables.tables[static_cast<std::size_t>(i)];
}

ColorTableDef *current_table() { return find_table(currentSelection.table); }

void auto_apply() {
    if (attr_auto_update()) colorApply();
}

// ---------------------------------------------------------------------------
// The controls
// ---------------------------------------------------------------------------

Pixel bar_pixel(float r, float g, float b) {
    return paletteRGBToPixel(XtDisplay(korvex_top_level), r, g, b);
}

// Shows a colour in the three sliders and fields without starting an edit: the scroll bars are set
// with notification off, and text changes are ignored meanwhile. The handles are tested one by one
// because the widgets may not exist.
void set_sliders(float r, float g, float b) {
    end_edits();
    const float c[3] = {r, g, b};
    acceptTextChanges = 0;
    for (int i = 0; i < 3; ++i) {
        int v = attr_clamp(static_cast<int>(c[i] * 255.0f), 0, 255);
        if (wd.sliders[i]) XmScrollBarSetValues(wd.sliders[i], v, 3, 1, 10, False);
        if (wd.fields[i]) attr_set_text(wd.fields[i], std::to_string(v).c_str());
    }
    acceptTextChanges = 1;
}

// Only an editable table (kind 0) has control points to show; for a file table the sliders keep
// their last values. The index is clamped for this display only and the table is left as it is.
void show_selected_color(const ColorTableDef &t) {
    if (t.kind != 0 || t.points.empty()) return;
    int s = attr_clamp(t.selected, 0, static_cast<int>(t.points.size()) - 1);
    const ColorControlPoint &p = t.points[static_cast<std::size_t>(s)];
    set_sliders(p.red, p.green, p.blue);
}

int user_table_count() {
    int n = 0;
    for (const ColorTableDef &t : tables.tables) n += t.userDefined != 0;
    return n;
}

// The button goes before the entry that holds its handle. A built-in table's button is a fixed
// part of the menu and is not destroyed.
void remove_table(const char *name) {
    ColorTableDef *t = find_table(name);
    if (t && t->button && t->userDefined) XtDestroyWidget(t->button);
    colorTableRemove(&tables, name);
}

void select_user_cb(Widget, XtPointer client, XtPointer);

// The User menu can be opened only while it lists a table.
void sensitise_user_menu() {
    int users = user_table_count();
    attr_sensitive(wd.user_cascade, users > 0);
    attr_sensitive(wd.user_pulldown, users > 0);
}

// Can be called again after any change to the list, because a user table that already has a button
// is skipped. Built-in tables are linked to their fixed buttons by name, ignoring case.
void build_user_menu() {
    if (!wd.user_pulldown) return;
    for (std::size_t i = 0; i < tables.names.size(); ++i) {
        ColorTableDef &t = tables.tables[i];
        if (!t.userDefined) {
            for (int b = 0; b < COLOR_TABLE_BUILTINS; ++b)
                if (!strcasecmp(colorTableBuiltinName(b), tables.names[i].c_str())) t.button = wd.builtin_buttons[b];
            continue;
        }
        if (t.button) continue;
        // The button's activate callback owns a copy of the name.
        char *name = strdup(tables.names[i].c_str());
        t.button = attr_button(wd.user_pulldown, (tables.names[i] + "Button").c_str(), name, 255, select_user_cb, name);
        XtOverrideTranslations(t.button, no_button3_translations(t.button));
        // The copied name is freed when the button is destroyed, whether its table was deleted or
        // the whole window was rebuilt.
        XtAddCallback(t.button, XmNdestroyCallback, [](Widget, XtPointer client, XtPointer) { std::free(client); },
                      name);
    }
    sensitise_user_menu();
}

// A table read from a file can be chosen and deleted but not edited, nor used as the model for a
// new one. Delete and Korvex default exclude each other: the first is for user tables, the second
// for built-in ones.
void set_editing_sensitive(const ColorTableDef &t) {
    int editable = t.kind == 0;
    for (Widget w : {wd.colors_label, wd.align, wd.equal, wd.smooth, wd.remove, wd.add, wd.bar, wd.new_button})
        attr_sensitive(w, editable);
    for (int i = 0; i < 3; ++i) {
        attr_sensitive(wd.component_labels[i], editable);
        attr_sensitive(wd.fields[i], editable);
        attr_sensitive(wd.sliders[i], editable);
    }
    attr_sensitive(wd.delete_button, t.userDefined);
    attr_sensitive(wd.default_button, !t.userDefined);
    sensitise_user_menu();
}

// Does nothing until the window is built, so the choice may change earlier; building the window is
// followed by another call that catches up.
void update() {
    if (!wd.bar) return;
    ColorTableDef *t = current_table();
    if (!t) return;
    // Kind 2 is a file named in the settings but not read yet. It is read when it is first shown;
    // if that fails, the table is dropped and the choice falls back to "hot".
    if (t->kind == 2 && !colorLoadFile(currentSelection.table)) {
        remove_table(currentSelection.table);
        copy_text(currentSelection.table, HOT);
        // The earlier pointer referred to the removed table, so the lookup is repeated.
        t = current_table();
        if (!t) return;
    }
    std::string label = std::string("Color table [ ") + currentSelection.table + " ]";
    set_label_text(wd.colors_label, label.c_str());
    if (t->kind == 0) {
        // The bar gets no more points than the table really holds, and the selected index is
        // brought back into range, being 0 for an empty table.
        int n = std::min(t->count, static_cast<int>(t->points.size()));
        t->selected = attr_clamp(t->selected, 0, std::max(n - 1, 0));
        XmSpectrumBarSetControlPoints(wd.bar, t->selected, n, t->points.data(), t->equal, t->smooth);
        attr_set_toggle(wd.smooth, t->smooth);
        attr_set_toggle(wd.equal, t->equal);
        show_selected_color(*t);
    } else {
        attr_set_toggle(wd.smooth, 0);
        attr_set_toggle(wd.equal, 0);
        // File colours take three bytes each: 300 bytes make 100 colours, even where count says
        // 223.
        XmSpectrumBarSetColors(wd.bar, t->fileColors.data(),
                               std::min(t->count, static_cast<int>(t->fileColors.size() / 3)));
    }
    attr_set_text(wd.name_text, currentSelection.table);
    set_editing_sensitive(*t);
}

// The name is copied before update() runs because it may be the string owned by a menu button, and
// update() destroys that button when the table's file cannot be read.
void select_table(const char *name) {
    copy_text(currentSelection.table, name);
    update();
    auto_apply();
}

void select_builtin_cb(Widget, XtPointer client, XtPointer) {
    long n = reinterpret_cast<long>(client);
    // The buttons number the tables from 1, so 1 is taken off to get the index, and a number
    // outside the list is ignored.
    if (n >= 1 && n <= COLOR_TABLE_BUILTINS) select_table(colorTableBuiltinName(static_cast<int>(n - 1)));
}

void select_user_cb(Widget, XtPointer client, XtPointer) { select_table(static_cast<const char *>(client)); }

// A known table comes first; a name not in the list is tried as a file. If that fails too, the
// current table stays chosen.
void name_text_cb(Widget, XtPointer, XtPointer) {
    std::string typed = attr_get_text(wd.name_text);
    if (typed.empty()) return;
    if (!find_table(typed.c_str()) && !colorLoadFile(typed.c_str())) return;
    select_table(typed.c_str());
}

// Makes a user table from a copy of the current one under the typed name. The name must not be in
// use, as storing under it would overwrite that table.
void new_cb(Widget, XtPointer, XtPointer) {
    std::string name = attr_get_text(wd.name_text);
    if (name.empty()) {
        show_message(0, "You must type a colortable name before clicking the \"New\" button.");
        return;
    }
    if (find_table(name.c_str())) {
        show_message(2, "To create a new color table based on an existing one, you must first type a unique name for "
                        "the new color table into the name text field. After doing that, click the \"New\" button "
                        "again to generate a new color table with the same values as the currently active color "
                        "table.");
        return;
    }
    ColorTableDef *from = current_table();
    ColorTableDef t = from ? *from : ColorTableDef();
    // The engine does not know the new name yet, so the colours and both flags are all marked as
    // changed.
    t.changed = CT_COLORS | CT_SMOOTH | CT_EQUAL;
    t.userDefined = 1;
    // The copied handle belongs to the original's button. Left in place, it would make
    // build_user_menu() skip the new table, and deleting the new table could destroy the
    // original's button.
    t.button = nullptr;
    t.modified = 1;
    colorTableStore(&tables, name.c_str(), t);
    copy_text(currentSelection.table, name.c_str());
    build_user_menu();
    update();
    auto_apply();
}

void delete_cb(Widget, XtPointer, XtPointer) {
    ColorTableDef *t = current_table();
    if (!t || !t->userDefined) return;
    // Removal comes before the fallback because it goes by the current name; the other way round
    // it would be aimed at "hot".
    remove_table(currentSelection.table);
    copy_text(currentSelection.table, HOT);
    update();
    auto_apply();
}

// Takes the original from a freshly made list of built-in tables, so edits in the working list
// cannot affect it. User tables have no original and are left alone.
void default_cb(Widget, XtPointer, XtPointer) {
    ColorTableList builtins;
    colorTableBuiltins(&builtins);
    ColorTableDef *t = nullptr;
    const ColorTableDef *original = nullptr;
    for (std::size_t i = 0; i < builtins.names.size(); ++i)
        if (builtins.names[i] == currentSelection.table) {
            original = &builtins.tables[i];
            t = find_table(currentSelection.table);
        }
    if (!t || !original || t->userDefined) return;
    t->changed |= CT_RESET;
    // If seven points were in use, the last one was selected and the original has five, the
    // selection moves from 6 to 4.
    if (t->selected > original->count - 1) t->selected = original->count - 1;
    t->smooth = original->smooth;
    t->equal = original->equal;
    t->points = original->points;
    t->count = original->count;
    update();
    auto_apply();
    // With this flag clear, colorWriteConfig() does not write the table out, so the next start
    // takes the built-in values.
    t->modified = 0;
}

// Spreads the points evenly from 0 to 1: five points land on 0, 0.25, 0.5, 0.75 and 1. Fewer than
// two are left alone, since the divisor is count - 1.
void align_cb(Widget, XtPointer, XtPointer) {
    ColorTableDef *t = current_table();
    if (!t || t->kind != 0 || t->count < 2) return;
    for (int i = 0; i < t->count; ++i)
        t->points[static_cast<std::size_t>(i)].position = static_cast<float>(i) / static_cast<float>(t->count - 1);
    t->changed |= CT_COLORS;
    update();
    auto_apply();
}

// Handles both toggles: a non-null client means Equal spacing, null means Smooth. A state the
// table already has is ignored, so nothing is sent for it.
void flag_cb(Widget, XtPointer client, XtPointer call) {
    auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call);
    ColorTableDef *t = current_table();
    if (cb->reason != XmCR_VALUE_CHANGED || !t || t->kind != 0) return;
    bool equal = client != nullptr;
    int &flag = equal ? t->equal : t->smooth;
    int state = cb->set ? 1 : 0;
    if (state == flag) return;
    flag = state;
    t->changed |= equal ? CT_EQUAL : CT_SMOOTH;
    t->modified = 1;
    XmSpectrumBarSetDrawProperties(wd.bar, t->equal, t->smooth);
    auto_apply();
}

void add_cb(Widget, XtPointer, XtPointer) {
    ColorTableDef *t = current_table();
    if (!t || t->kind != 0) return;
    if (t->count >= MAX_POINTS) {
        show_message(2, "The maximum number of color control points is 20.");
        return;
    }
    static const float cycle[8][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1},
                                      {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 0, 0}};
    // Successive new points take red, yellow, green, cyan, blue, magenta, white and black, then
    // start again. The point is added to the bar, and bar_cb() is what copies the bar's points
    // into the table.
    const float *c = cycle[addColorIndex];
    XmSpectrumBarAddControlPoint(wd.bar, c[0], c[1], c[2], 1);
    addColorIndex = (addColorIndex + 1) % 8;
}

void remove_cb(Widget, XtPointer, XtPointer) { XmSpectrumBarRemoveControlPoint(wd.bar, 1); }

// Carries the bar's points and selection over to the table. A change of selection alone updates
// the sliders but marks and sends nothing.
void bar_cb(Widget, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmSpectrumBarCallbackStruct *>(call);
    ColorTableDef *t = current_table();
    // XmCR_DRAG lies just above this range of Motif's reason codes, so the drag callback
    // registered for the bar has no effect here.
    if (!t || t->kind != 0 || cb->reason < XmCR_VALUE_CHANGED || cb->reason > XmCR_TO_BOTTOM) return;
    int selected = 0, count = 0;
    ColorControlPoint *points = nullptr;
    XmSpectrumBarGetValues(wd.bar, &selected, &points, &count);
    if (!points) return;
    // The bar hands out an allocated array; it is copied and freed at once so that the later
    // returns have nothing to release.
    std::vector<ColorControlPoint> bar(points, points + count);
    std::free(points);
    t->selected = selected;
    // The size is checked first so that the comparison cannot read beyond the table's points.
    bool same = count == t->count && static_cast<int>(t->points.size()) >= count;
    for (int i = 0; same && i < count; ++i) {
        const ColorControlPoint &a = bar[static_cast<std::size_t>(i)], &b = t->points[static_cast<std::size_t>(i)];
        same = a.position == b.position && a.red == b.red && a.green == b.green && a.blue == b.blue;
    }
    if (!same) {
        t->points = bar;
        t->count = count;
        t->changed |= CT_COLORS;
        t->modified = 1;
        auto_apply();
    }
    show_selected_color(*t);
}

// Gives null for a file table or one without points. Otherwise it also corrects the stored index,
// so the callers can edit through the pointer and rely on t->selected naming the same point.
ColorControlPoint *selected_point() {
    ColorTableDef *t = current_table();
    if (!t || t->kind != 0 || t->points.empty()) return nullptr;
    t->selected = attr_clamp(t->selected, 0, static_cast<int>(t->points.size()) - 1);
    return &t->points[static_cast<std::size_t>(t->selected)];
}

float &component(ColorControlPoint &p, int c) { return c == 0 ? p.red : c == 1 ? p.green : p.blue; }

// Finishes an edit of the selected point after its component has been stored. The point must come
// from selected_point(), which is what guarantees that a current table exists.
void color_edited(const ColorControlPoint &p) {
    ColorTableDef *t = current_table();
    XmSpectrumBarSetSelectedColor(wd.bar, p.red, p.green, p.blue);
    t->changed |= CT_COLORS;
    t->modified = 1;
    auto_apply();
}

// The client is the component, 0 to 2 for red, green and blue, and slider value 51 is stored as
// 0.2.
void slider_cb(Widget, XtPointer client, XtPointer call) {
    auto *cb = static_cast<XmScrollBarCallbackStruct *>(call);
    int c = static_cast<int>(reinterpret_cast<long>(client));
    ColorControlPoint *p = selected_point();
    if (!p) return;
    component(*p, c) = static_cast<float>(cb->value) / 255.0f;
    if (cb->reason == XmCR_TO_TOP || cb->reason == XmCR_TO_BOTTOM) return;
    // During a drag the component and the field follow the slider, while the bar and the engine
    // wait for the value change that Motif reports on release.
    if (cb->reason != XmCR_DRAG) color_edited(*p);
    edits[c] = FieldEdit();
    acceptTextChanges = 0;
    attr_set_text(wd.fields[c], std::to_string(cb->value).c_str());
    acceptTextChanges = 1;
}

const char COMPONENT_RULE[] = "It must be a whole number from 0 to 255.";

// Whether a component field may hold the text: blanks (the field waits for
// its number) or a whole number (in *value), blanks around it allowed.
bool component_text(const std::string &text, long *value) {
    if (text.find_first_not_of(" \t") == std::string::npos) return true;
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str()) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return false;
    *value = v;
    return true;
}

bool blank_text(const std::string &text) { return text.find_first_not_of(" \t") == std::string::npos; }

// A colour field takes the text the user types as it is.  A text that is
// a whole number is applied at once (a negative one as 0, one above 255 as
// 255); any other waits until the field is done with (Return, the focus
// leaving it, Apply) and is then refused whole: the component and the
// table go back to what they were before the text was typed (the numbers
// its first keys made on the way are undone, in the engine too), the field
// shows that value and the box names it.  So "127.6" is neither 127. nor
// 1276, "12x3" is not 123, and "200x" is not 200.
void field_cb(Widget w, XtPointer client, XtPointer) {
    if (!acceptTextChanges) return;
    int c = static_cast<int>(reinterpret_cast<long>(client));
    ColorControlPoint *p = selected_point();
    if (!p) return;
    FieldEdit &e = edits[c];
    std::string text = attr_get_text(w);
    // The snapshot is taken before the first number overwrites the component. Typing "200" over
    // 128 one key at a time applies 2, 20 and 200, yet the snapshot still says 128, so adding an x
    // and pressing Return brings back 128.
    if (!e.open || replaced_whole(e.text, text)) {
        e.open = true;
        e.value = component(*p, c);
        e.table = *current_table();
        e.sent = false;
    }
    e.text = text;
    long v = 0;
    if (blank_text(text) || !component_text(text, &v)) return;
    // The slider and the component take the limited number, while the text in the field stays as
    // typed: 300 sets 255 and -5 sets 0.
    v = std::max(0L, std::min(255L, v));
    XmScrollBarSetValues(wd.sliders[c], static_cast<int>(v), 3, 1, 10, False);
    component(*p, c) = static_cast<float>(v) / 255.0f;
    // Stays set for the rest of the text once a number has been applied under Auto update, because
    // the engine then has to be corrected if the text is refused.
    e.sent = e.sent || attr_auto_update();
    // The apply this number makes under Auto update is no end of its text.
    typing_field = c;
    color_edited(*p);
    typing_field = -1;
}

const char *const COMPONENT_NAMES[3] = {"Red", "Green", "Blue"};

// Ends the text of field c: one that is no number is refused whole and
// undoes its edit, an emptied field shows the component in force again.
void settle_field(int c) {
    Widget w = wd.fields[c];
    ColorControlPoint *p = selected_point();
    // Must come before the record is cleared: colorApply() settles all three fields, including the
    // one whose key has just caused the apply.
    if (c == typing_field) return;
    const FieldEdit e = edits[c];
    // Cleared before anything else happens, so that a nested call for the same field starts
    // without a snapshot and cannot undo a second time.
    edits[c] = FieldEdit();
    if (!w || !p) return;
    std::string text = attr_get_text(w);
    long v = 0;
    const bool empty = blank_text(text);
    // A valid number was already applied by field_cb() as it was typed, so there is nothing left
    // to do.
    if (!empty && component_text(text, &v)) return;
    // Needed only when the first keys of the text moved the component: "12x3" has passed through 1
    // and 12, whereas "x" has changed nothing.
    if (!empty && e.open && component(*p, c) != e.value) {
        ColorTableDef *t = current_table();
        component(*p, c) = e.value;
        XmScrollBarSetValues(wd.sliders[c], attr_clamp(static_cast<int>(e.value * 255.0f + 0.5f), 0, 255), 3, 1,
                             10, False);
        XmSpectrumBarSetSelectedColor(wd.bar, p->red, p->green, p->blue);
        // The table as it was, unless something else changed it meanwhile.
        const bool same = t->count == e.table.count && t->smooth == e.table.smooth &&
                          t->equal == e.table.equal && same_points(t->points, e.table.points);
        // If the table is back to its snapshot and the engine saw none of the numbers, the old
        // marks return too, and the refused text leaves nothing to send.
        if (same && !e.sent) t->changed = e.table.changed;
        if (same) t->modified = e.table.modified;
        // The engine has had a number of the text: the table goes again
        // (once the field shows the value kept).
        if (e.sent) t->changed |= CT_COLORS;
    }
    // Adding a half rounds to the nearest whole number, so a component typed as 127 and stored as
    // 127/255 is shown as 127 again.
    const int kept = static_cast<int>(component(*p, c) * 255.0f + 0.5f);
    acceptTextChanges = 0;
    attr_set_text(w, std::to_string(kept).c_str());
    acceptTextChanges = 1;
    if (empty) return;
    std::string rule = std::string(COMPONENT_RULE) + "  " + COMPONENT_NAMES[c] + " keeps " + std::to_string(kept) + ".";
    attr_refuse_text("colour component", text.c_str(), rule.c_str());
    // Comes last because colorApply() settles this field again. By now it holds a valid number and
    // passes; with the bad text still there, it would be refused a second time.
    if (e.sent) auto_apply();
}

// Connected both to Return and to the loss of focus. After Return the field holds a number, so
// leaving it afterwards does nothing more.
void field_done_cb(Widget, XtPointer client, XtPointer) {
    settle_field(static_cast<int>(reinterpret_cast<long>(client)));
}

// Apply ends the fields' texts also under Auto update, where it has
// nothing else to send.
void apply_cb(Widget, XtPointer, XtPointer) {
    for (int c = 0; c < 3; ++c) settle_field(c);
    if (!attr_auto_update()) colorApply();
}

// Saves waiting for the answer to whether they may replace their file,
// in the order their questions were asked (each gets one answer).
struct PendingSave {
    std::string path;
    // Sampled at the click, so edits made while the question is open do not reach the file.
    std::vector<unsigned char> colors;
};
std::deque<PendingSave> pending_saves;

// Each answer takes the oldest entry off the queue, whether it was yes or no; otherwise the next
// answer would be matched to the wrong file. An answer that finds the queue empty, as after
// color_reset_window(), is ignored.
void save_answered(int reply) {
    if (pending_saves.empty()) return;
    PendingSave save = pending_saves.front();
    pending_saves.pop_front();
    if (reply == 1) colorWriteFile(save.path.c_str(), save.colors);
}

// The name field doubles as the path, so a table named like a file of the
// working directory would replace that file: an existing file is replaced
// only when the user says so.  (A directory is not asked about: writing
// fails and says so.)
void save_cb(Widget, XtPointer, XtPointer) {
    unsigned char *sampled = XmSpectrumBarGetColors(wd.bar, SAVED_COLORS);
    if (!sampled) return;
    // Three bytes per colour make 672 bytes for 224 colours. The allocated array is freed right
    // after the copy, before any of the returns below.
    std::vector<unsigned char> colors(sampled, sampled + 3 * SAVED_COLORS);
    std::free(sampled);
    std::string path = attr_get_text(wd.name_text);
    struct stat st;
    if (!path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        pending_saves.push_back({path, colors});
        ask_yes_no(("The file \"" + path + "\" already exists.  Do you want to replace it?").c_str(), save_answered);
        return;
    }
    colorWriteFile(path.c_str(), colors);
}

struct ButtonSpec {
    // Where the new button's handle is stored, usually a member of wd, so that
    // set_editing_sensitive() can reach it later.
    Widget *made;
    const char *name, *label;
    int help;
    XtCallbackProc action;
    const char *hint;
};

void make_buttons(Widget parent, std::initializer_list<ButtonSpec> buttons) {
    for (const ButtonSpec &b : buttons) {
        *b.made = attr_button(parent, b.name, b.label, b.help, b.action, nullptr);
        attr_set_hint(*b.made, b.hint);
    }
}

// Returns the form and leaves its frame unmanaged. The caller reaches the frame with XtParent(),
// as create_widgets() does when stacking the finished section.
Widget frame_with_form(Widget parent, const char *frame_name, const char *form_name, int help) {
    Widget frame = XtVaCreateWidget(frame_name, xmFrameWidgetClass, parent, nullptr);
    set_help(frame, help);
    Widget form = XtVaCreateManagedWidget(form_name, xmFormWidgetClass, frame, nullptr);
    set_help(form, help);
    return form;
}

// Builds the window from top to bottom: the table manager, the colour editor with its bar and
// sliders, and the control buttons. The contents come from update() afterwards; only the User menu
// is filled here.
Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    attr_stack(s, attr_label(inner, "colorManagerLabel", "Color table manager", 238));
    Widget manager = frame_with_form(inner, "colorManagerFrame", "colorManagerForm", 238);
    Widget buttons = attr_row(manager, "colorManagerButtonForm", 238);
    Widget save = nullptr;
    make_buttons(buttons, {{&wd.delete_button, "colorDeleteButton", "Delete", 236, delete_cb,
                            "Click to delete the current color table."},
                           {&wd.default_button, "colorKorvexDefaultButton", "Korvex default", 239, default_cb,
                            "Click to change the current color table back to default values."},
                           {&wd.new_button, "colorNewButton", "New", 241, new_cb, "Click to create a new color table."},
                           {&save, "colorSaveToFileButton", "Save to file", 243, save_cb,
                            "Click to save the current color table to a file."}});
    XtVaSetValues(buttons, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(buttons);

    Widget name_form = attr_row(manager, "colorNameForm", 240);
    Widget menu_bar = XmCreateMenuBar(name_form, const_cast<char *>("colorNameMenuBar"), nullptr, 0);
    attr_set_hint(menu_bar, "Select the active color table.");
    wd.name_pulldown = XmCreatePulldownMenu(menu_bar, const_cast<char *>("colorNamePulldownMenu"), nullptr, 0);
    XtOverrideTranslations(wd.name_pulldown, no_button3_translations(wd.name_pulldown));
    // Entry i belongs to colorTableBuiltinName(i) and to help topic 248 + i, so the order of these
    // names must follow that of the built-in tables.
    static const char *const builtin_widgets[COLOR_TABLE_BUILTINS] = {"colorVrelBlackButton", "colorVrelWhiteButton",
                                                   "colorContouredButton", "colorGrayscaleButton",
                                                   "colorHottocoldButton", "colorRainbowButton", "colorXrayButton"};
    for (int i = 0; i < COLOR_TABLE_BUILTINS; ++i) {
        wd.builtin_buttons[i] =
            attr_button(wd.name_pulldown, builtin_widgets[i], colorTableLabel(colorTableBuiltinName(i)), 248 + i,
                        select_builtin_cb, reinterpret_cast<XtPointer>(static_cast<long>(i + 1)));
        XtOverrideTranslations(wd.builtin_buttons[i], no_button3_translations(wd.builtin_buttons[i]));
    }
    XtVaCreateManagedWidget("colorSeparator", xmSeparatorWidgetClass, wd.name_pulldown, nullptr);
    wd.user_pulldown = XmCreatePulldownMenu(wd.name_pulldown, const_cast<char *>("colorUserPulldown"), nullptr, 0);
    XtOverrideTranslations(wd.user_pulldown, no_button3_translations(wd.user_pulldown));
    XmString user = XmStringCreateLocalized(const_cast<char *>("User"));
    wd.user_cascade = XtVaCreateManagedWidget("colorUserCascadeButton", xmCascadeButtonWidgetClass, wd.name_pulldown,
                                              XmNsubMenuId, wd.user_pulldown, XmNlabelString, user, nullptr);
    XmStringFree(user);
    set_help(wd.user_cascade, 255);
    XtOverrideTranslations(wd.user_cascade, no_button3_translations(wd.user_cascade));
    XmString name = XmStringCreateLocalized(const_cast<char *>("Name"));
    Widget cascade = XtVaCreateManagedWidget("colorNameCascadeButton", xmCascadeButtonWidgetClass, menu_bar,
                                             XmNsubMenuId, wd.name_pulldown, XmNlabelString, name, nullptr);
    XmStringFree(name);
    set_help(cascade, 247);
    set_help(menu_bar, 247);
    attr_set_hint(cascade, "Select the active color table.");
    XtOverrideTranslations(cascade, no_button3_translations(cascade));
    XtManageChild(menu_bar);
    wd.name_text = attr_text(win, name_form, "colorNameText", 20, 75, 240, name_text_cb, nullptr);
    attr_set_hint(wd.name_text, "Color table name or filename.");
    XtVaSetValues(name_form, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, buttons, XmNleftAttachment,
                  XmATTACH_FORM, nullptr);
    XtManageChild(name_form);
    attr_stack(s, XtParent(manager));

    wd.colors_label = attr_label(inner, "colorColorsLabel", "Color table", 246);
    attr_set_hint(wd.colors_label, "This label indicates the name of the currently active color table.");
    attr_stack(s, wd.colors_label);
    Widget source = frame_with_form(inner, "colorSourceColorsFrame", "colorSourceColorsForm", 246);
    Widget color_form = attr_row(source, "colorColorForm", 246);
    make_buttons(color_form, {{&wd.align, "colorAlignButton", "Align", 233, align_cb,
                               "Makes control points equally spaced giving them new position values."}});
    // The client value tells the two toggles apart in flag_cb(): 1 for this one, null for Smooth.
    wd.equal = attr_toggle(color_form, "colorEqualSpacingToggleButton", "Equal spacing", 237, flag_cb,
                           reinterpret_cast<XtPointer>(1));
    attr_set_hint(wd.equal, "Makes control points equally spaced.");
    wd.smooth = attr_toggle(color_form, "colorSmoothToggleButton", "Smooth", 244, flag_cb, nullptr);
    attr_set_hint(wd.smooth, "Interpolates colors between control points.");
    make_buttons(color_form, {{&wd.remove, "colorRemoveColorButton", "-", 242, remove_cb,
                               "Click to remove the currently selected control point."},
                              {&wd.add, "colorAddColorButton", "+", 232, add_cb, "Click to add a control point."}});
    XtVaSetValues(color_form, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(color_form);

    Widget spectrum = XtVaCreateWidget("colorSpectrumForm", xmFormWidgetClass, source, XmNtopAttachment,
                                       XmATTACH_WIDGET, XmNtopWidget, color_form, XmNleftAttachment, XmATTACH_FORM,
                                       XmNrightAttachment, XmATTACH_FORM, nullptr);
    set_help(spectrum, 245);
    Arg args[6];
    XtSetArg(args[0], XmNorientation, XmHORIZONTAL);
    XtSetArg(args[1], XmNheight, 100);
    XtSetArg(args[2], XmNwidth, 400);
    XtSetArg(args[3], XmNleftAttachment, XmATTACH_FORM);
    XtSetArg(args[4], XmNrightAttachment, XmATTACH_FORM);
    XtSetArg(args[5], XmNtopAttachment, XmATTACH_FORM);
    wd.bar = XmCreateSpectrumBar(spectrum, "colorSpectrumBar", args, 6);
    // The bar turns its colours into pixels through this function.
    XtVaSetValues(wd.bar, XmNcolorFunction, bar_pixel, nullptr);
    set_help(wd.bar, 245);
    attr_set_hint(wd.bar, "Move or select control points with left mouse button.");
    for (const char *list : {XmNvalueChangedCallback, XmNincrementCallback, XmNdecrementCallback,
                             XmNpageIncrementCallback, XmNpageDecrementCallback, XmNdragCallback})
        XtAddCallback(wd.bar, list, bar_cb, nullptr);
    XtManageChild(wd.bar);
    XtManageChild(spectrum);

    Widget sliders = XtVaCreateWidget("colorSlidersForm", xmRowColumnWidgetClass, source, XmNorientation, XmVERTICAL,
                                      XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, spectrum, XmNleftAttachment,
                                      XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    set_help(sliders, 246);
    static const struct {
        const char *label, *label_name, *field, *slider;
    } parts[3] = {{"Red", "colorRedLabel", "colorRedTextField", "colorRedScrollBar"},
                  {"Green", "colorGreenLabel", "colorGreenTextField", "colorGreenScrollBar"},
                  {"Blue", "colorBlueLabel", "colorBlueTextField", "colorBlueScrollBar"}};
    for (int c = 0; c < 3; ++c) {
        auto client = reinterpret_cast<XtPointer>(static_cast<long>(c));
        Widget row = attr_row(sliders, (std::string(parts[c].label_name) + "Form").c_str(), 246);
        wd.component_labels[c] = attr_label(row, parts[c].label_name, parts[c].label, 235);
        // Made directly rather than with attr_text() because every change of the text is followed,
        // not only Return. The five characters leave room for text such as "127.6", which is
        // refused as a whole later.
        wd.fields[c] = XtVaCreateManagedWidget(parts[c].field, xmTextFieldWidgetClass, row, XmNcolumns, 5,
                                               XmNmaxLength, 5, nullptr);
        set_help(wd.fields[c], 234);
        attr_set_hint(wd.fields[c], "Enter an integer from 0 to 255.");
        XtAddCallback(wd.fields[c], XmNvalueChangedCallback, field_cb, client);
        XtAddCallback(wd.fields[c], XmNactivateCallback, field_done_cb, client);
        XtAddCallback(wd.fields[c], XmNlosingFocusCallback, field_done_cb, client);
        // A Motif scroll bar's value goes up to the maximum less the slider size, so 258 and 3
        // give the range 0 to 255. The calls to XmScrollBarSetValues() pass the same size of 3.
        wd.sliders[c] = XtVaCreateManagedWidget(parts[c].slider, xmScrollBarWidgetClass, row, XmNorientation,
                                                XmHORIZONTAL, XmNminimum, 0, XmNmaximum, 258, XmNsliderSize, 3,
                                                XmNwidth, 256, nullptr);
        set_help(wd.sliders[c], 235);
        attr_set_hint(wd.sliders[c], "Drag slider to change color values.");
        for (const char *list : {XmNvalueChangedCallback, XmNincrementCallback, XmNdecrementCallback,
                                 XmNpageIncrementCallback, XmNpageDecrementCallback, XmNtoTopCallback,
                                 XmNtoBottomCallback, XmNdragCallback})
            XtAddCallback(wd.sliders[c], list, slider_cb, client);
        XtManageChild(row);
    }
    XtManageChild(sliders);
    attr_stack(s, XtParent(source));

    // apply_cb is given for the Apply button so that pressing it also settles the colour fields
    // when Auto update leaves nothing else to send.
    Widget area = control_area(win, inner, CONTROL_APPLY | CONTROL_DISMISS | CONTROL_POST, apply_cb);
    attr_set_hint(XtNameToWidget(area, "colorPostButton"), "Click to post/unpost window.");
    attr_set_hint(XtNameToWidget(area, "colorDismissButton"), "Click to dismiss window.");
    attr_set_hint(XtNameToWidget(area, "colorApplyButton"), "Click to apply changes.");
    // The window's own topic in place of the template's Post topic (14).
    if (Widget post = XtNameToWidget(area, "colorPostButton")) {
        // Xt removes a callback or an event handler only if both the procedure and the client data
        // match, so 14 has to be repeated exactly.
        XtRemoveCallback(post, XmNhelpCallback, helpCB, reinterpret_cast<XtPointer>(14L));
        XtRemoveEventHandler(post, ButtonReleaseMask, False, widgetHelpEventCB, reinterpret_cast<XtPointer>(14L));
        set_help(post, 256);
    }
    set_help(area, 256);
    attr_stack(s, area);
    // Comes after the pulldown exists. Since forget() has cleared the old handles, each user table
    // gets a button in the new menu.
    build_user_menu();
    return inner;
}

void forget() {
    // The old widgets are gone: so are the tables' buttons.
    for (ColorTableDef &t : tables.tables) t.button = nullptr;
    // Stale table buttons would make build_user_menu() skip those tables and would leave
    // remove_table() destroying a widget that is already gone.
    wd = Widgets{};
}

// A saved size comes back as it was, but never below the window's own
// size (nor 0x0).  The shell is realised at its own size first, which is
// then its minimum.
void keep_usable_size() {
    if (!win.shell) return;
    // The toolkit keeps the pointer until the shell is realised.
    static char position[48];
    // Only the position is given to the shell at first, so that realising it yields the natural
    // size needed as the minimum.
    std::snprintf(position, sizeof position, "%s", geometry_position(win.geometry).c_str());
    XtVaSetValues(win.shell, XmNgeometry, position[0] ? position : nullptr, nullptr);
    XtRealizeWidget(win.shell);
    Dimension min_w = 0, min_h = 0;
    XtVaGetValues(win.shell, XmNwidth, &min_w, XmNheight, &min_h, nullptr);
    XtVaSetValues(win.shell, XmNminWidth, static_cast<int>(min_w), XmNminHeight, static_cast<int>(min_h), nullptr);
    // The saved geometry is raised to the natural size first and then read back, so the shell and
    // the stored string end up agreeing.
    geometry_at_least(win.geometry, sizeof win.geometry, min_w, min_h);
    int x = 0, y = 0;
    unsigned int w = 0, h = 0;
    int flags = XParseGeometry(win.geometry, &x, &y, &w, &h);
    if ((flags & WidthValue) && (flags & HeightValue))
        XtVaSetValues(win.shell, XmNwidth, static_cast<Dimension>(w), XmNheight, static_cast<Dimension>(h), nullptr);
}

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }

// The order matters: the shell and its widgets must exist before they can be measured, and
// update() can fill them only after that.
void unposted_cb(Widget parent) {
    attr_create_shell(win, parent, win.geometry);
    keep_usable_size();
    update();
    win.up = 1;
}

// For "0x0+5+5" only "+5+5" is merged, so a size already in win.geometry is kept. Any other value
// is merged as it stands.
void read_geometry(const char *value) {
    int x = 0, y = 0;
    unsigned int w = 0, h = 0;
    int flags = XParseGeometry(value, &x, &y, &w, &h);
    if ((flags & WidthValue) && (flags & HeightValue) && (w == 0 || h == 0)) {
        // A size of nothing is no size: the position alone is taken.
        std::string position = geometry_position(value);
        if (!position.empty()) merge_geometry(position.c_str(), win.geometry);
        return;
    }
    merge_geometry(value, win.geometry);
}

void colorReadConfig() {
    // The choice is only noted during the loop and resolved after it, because the table or file it
    // names may be listed further on.
    char choice[80] = "hot";
    for (ConfigEntry *e = config_find_section("color"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        if (!std::strcmp(k, "colortable")) {
            attr_copy_text(choice, sizeof choice, v);
        } else if (!std::strcmp(k, "filename")) {
            copy_text(defaultSelection.fileName, v);
        } else if (!std::strcmp(k, "geometry")) {
            read_geometry(v);
        } else if (!std::strcmp(k, "table")) {
            colorParseTable(&tables, v);
        } else if (!std::strcmp(k, "file")) {
            // The file is not opened here. An entry of kind 2 keeps its place until update() or
            // the resolving below needs its colours. A name already in the list is left as it is.
            if (!find_table(v)) {
                ColorTableDef t;
                t.kind = 2;
                t.userDefined = 1;
                t.count = 0;
                t.points.clear();
                colorTableStore(&tables, v, t);
            }
        } else {
            attr_read_common(win, k, v);
        }
    }
    // Tried in order: the label of a built-in table, the name of a listed table, a file to load,
    // and finally "hot". The match by label is kept in a string outside the loop because resolved
    // points into it until the copy below.
    const char *resolved = HOT;
    std::string by_label;
    for (std::size_t i = 0; i < tables.names.size(); ++i)
        if (!tables.tables[i].userDefined) {
            const char *label = colorTableLabel(tables.names[i].c_str());
            if (label && !std::strcmp(label, choice)) by_label = tables.names[i];
        }
    if (!by_label.empty()) {
        resolved = by_label.c_str();
    } else if (ColorTableDef *t = find_table(choice)) {
        resolved = t->kind != 2 || colorLoadFile(choice) ? choice : HOT;
    } else if (colorLoadFile(choice)) {
        resolved = choice;
    }
    copy_text(defaultSelection.table, resolved);
}

// Finds a stored selection of an engine window (front-end number).
void *&stored_selection(int window) { return window_table[window].control_settings[CONTROL_COLOR_TABLE]; }

}  // namespace

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

int colorLoadFile(const char *path) {
    std::vector<unsigned char> colors;
    if (!path || !colorReadFile(path, &colors)) return 0;
    show_message(2, "Since this colortable was loaded from a file, it cannot be edited.");
    ColorTableDef t;
    // Starting from the existing entry keeps its menu button, so build_user_menu() does not add a
    // second one.
    if (ColorTableDef *old = find_table(path)) t = *old;
    t.kind = 1;
    t.userDefined = 1;
    t.count = FILE_TABLE_COLORS;
    t.fileColors = colors;
    t.changed = 0;
    colorTableStore(&tables, path, t);
    copy_text(currentSelection.table, path);
    build_user_menu();
    return 1;
}

// ---------------------------------------------------------------------------
// Start-up, settings and commands
// ---------------------------------------------------------------------------

void colorLoadConfig() {
    colorTableBuiltins(&tables);
    copy_text(defaultSelection.table, HOT);
    colorReadConfig();
    currentSelection = defaultSelection;
    // The definitions precede the choice because the "ct" command refers to a table by name.
    colorSendDefinitions(0);
    colorSendTable();
}

// Sets the preset file name from the directory in the environment variable, then lets the settings
// override it. If the variable is unset, the name is empty unless the settings give one.
void colorInit() {
    const char *home = std::getenv("VEZODURIVA");
    std::memset(&defaultSelection, 0, sizeof defaultSelection);
    if (home) {
        std::string sea = std::string(home) + "/colortables/sea";
        copy_text(defaultSelection.fileName, sea.c_str());
    }
    attr_reset_state(win);
    set_control_window_hooks(CONTROL_COLOR_TABLE, {colorNewAttributes, colorSetAttributes, colorFreeAttributes});
    colorLoadConfig();
    // A window saved as posted goes back to its place in the notepad; only otherwise does a
    // visible one open its own shell.
    if (win.posted) {
        notepad_post_at(win.postposition, win.key, win.notepad_title, win.posted_cb);
    } else if (win.visible) {
        colorShow();
    }
}

// Writes what colorReadConfig() understands: a built-in choice by its label and a user table by
// its name.
void colorWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    ConfigEntry *chain = nullptr;
    int current = colorTableFind(tables, currentSelection.table);
    if (current >= 0) {
        const std::string &name = tables.names[static_cast<std::size_t>(current)];
        const char *label = colorTableLabel(name.c_str());
        if (tables.tables[static_cast<std::size_t>(current)].userDefined)
            chain = config_new_entry("colortable", name.c_str(), chain);
        else if (label)
            chain = config_new_entry("colortable", label, chain);
    }
    chain = attr_write_common(win, chain, viewable);
    for (std::size_t i = 0; i < tables.names.size(); ++i) {
        const ColorTableDef &t = tables.tables[i];
        // A file table is saved by name only, as its colours stay in the file. Other tables are
        // written in full if modified, and an untouched built-in one is left out.
        if (t.kind == 1 || t.kind == 2)
            chain = config_new_entry("file", tables.names[i].c_str(), chain);
        else if (t.modified)
            chain = config_new_entry("table", colorTableSetting(tables.names[i].c_str(), t).c_str(), chain);
    }
    config_add_section("color", chain);
}

// The shell is created and sized only the first time; a posted window has no shell of its own to
// prepare.
void colorShow() {
    if (!win.posted && !win.shell) {
        attr_create(win);
        keep_usable_size();
    }
    attr_show(win);
}

// Texts are settled first, so a refused one has been undone before the definitions are composed.
void colorApply() {
    for (int c = 0; c < 3; ++c) settle_field(c);
    colorSendDefinitions(0);
    colorSendTable();
}

// Tables with nothing to send give an empty line and are skipped.
void colorSendDefinitions(int all) {
    for (std::size_t i = 0; i < tables.names.size(); ++i) {
        std::string line = colorTableDefine(tables.names[i].c_str(), &tables.tables[i], all);
        if (!line.empty()) send_command(line.c_str());
    }
}

// The command names the active window because each engine window has its own choice of table.
void colorSendTable() {
    std::string quoted = quoted_name(currentSelection.table);
    if (quoted.empty()) return;
    std::string line = "winset " + std::to_string(active_window) + ";ct " + quoted + "\n";
    send_command(line.c_str());
}

// ---------------------------------------------------------------------------
// The choice of each engine window
// ---------------------------------------------------------------------------

void colorSetAttributes(void *selection) {
    const auto *s = selection ? static_cast<const ColorTableSelection *>(selection) : &currentSelection;
    if (!std::strcmp(s->table, currentSelection.table) && !std::strcmp(s->fileName, currentSelection.fileName))
        return;
    currentSelection = *s;
    update();
}

void *colorNewAttributes() { return colorCopyAttributes(&currentSelection); }

// Copies the record as plain bytes, so ColorTableSelection must not gain members that own memory.
// Null gives null.
void *colorCopyAttributes(const void *selection) {
    return selection ? attr_copy_plain(selection, sizeof(ColorTableSelection)) : nullptr;
}

// The records are released with free(), not delete, and null is allowed.
void colorFreeAttributes(void *selection) { std::free(selection); }

// Copies the choice of table from one engine window to another without sending anything. Window
// numbers start at 1; numbers outside the table are ignored.
void color_palette_message(int source, int destination) {
    if (source < 1 || source >= WINDOW_TABLE_SIZE || destination < 1 || destination >= WINDOW_TABLE_SIZE) return;
    void *&kept = stored_selection(destination);
    // The active window's choice lives in currentSelection and its stored copy may be out of date,
    // so the live one is copied.
    if (source == active_window) {
        colorFreeAttributes(kept);
        kept = colorNewAttributes();
    } else if (destination == active_window) {
        // The destination is on display, so the choice goes to the live selection and the widgets.
        // A source with nothing stored leaves it as it is.
        colorSetAttributes(stored_selection(source));
    } else if (source != destination) {
        // The copy is made before the old selection goes: source and
        // destination may share it.
        void *copy = colorCopyAttributes(stored_selection(source));
        colorFreeAttributes(kept);
        kept = copy;
    }
}

ColorTableList &color_table_list() { return tables; }
ColorTableSelection &color_current_selection() { return currentSelection; }
bool color_window_built() { return color_made != 0; }

// The chosen table returns to "hot" with an empty file name. Saves still waiting are dropped, so a
// late answer writes no file.
void color_reset_window() {
    control_reset(win);
    forget();
    colorTableBuiltins(&tables);
    std::memset(&defaultSelection, 0, sizeof defaultSelection);
    copy_text(defaultSelection.table, HOT);
    currentSelection = defaultSelection;
    addColorIndex = 0;
    acceptTextChanges = 1;
    pending_saves.clear();
}
