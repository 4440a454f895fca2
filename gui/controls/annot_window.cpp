// The annotation window (see annot_window.h).
//
// Records: loaded (the settings read at start-up), current (what the
// controls show and edit, with the groups still to be sent in changeMask)
// and applied (as of the last Apply: Reset returns to it, the settings
// file stores it).  The texts of the seven fields are read into the
// current record by Return or by Apply; a text that Apply finds changed
// marks its group, so that what was typed is what the engine gets.
#include "gui/controls/annot_window.h"

#include "gui/controls/annot_commands.h"
#include "gui/controls/palette.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/help.h"
#include "gui/shell/main_window.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_config.h"
#include "gui/shell/window_manage.h"

#include "common/xui/hints.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs the annotation window and keeps its controls, its records and the engine in step. A
// control's callback writes its field in cur and calls mark, which notes the group; with automatic
// update on, annotApply follows at once, otherwise the group waits for the Apply button.
// annotApply reads the typed fields, copies cur to applied and sends the marked groups. The hooks
// that annotInit registers hand out a copy of cur and take in another record. The widgets are kept
// in wd, and update, set_sensitivity and read_widgets do nothing until wd.viewport exists.
int annot_made = 0;
AnnotAttributes loaded = annot_default(), cur = annot_default(), applied = annot_default();

// Declared ahead because the initializer of win takes the addresses of these functions.
void forget();
Widget create_widgets(Widget parent);
void update();
// Makes the settings now in force the ones that Reset returns to.
void seed() { applied = cur; }

AttrWindow win = {"annot", 0, "Annotation", "Annotation", "Annotation", "annot", 220, 0, nullptr, nullptr,
                  "+16+96", nullptr, nullptr, create_widgets, update, seed, nullptr, forget, annotApply,
                  nullptr, nullptr, &annot_made};

// The banner controls, top (0) and bottom (1).
struct BannerWidgets {
    Widget toggle, text, location, height, color;
};

// An option menu's field and group, and the entries' names and labels.
struct MenuDef {
    // Item i stands for field value i, so the items must follow the order of the word tables in
    // annot_commands.cpp: in the grid lines menu "Y axis" is item 2, sent as "y".
    const char *name, *label, *pulldown;
    AttrItem items[5];
    int count, help;
    // A pointer to member lets update and menu_cb serve every menu with one piece of code, as
    // cur.*s.field.
    int AnnotAttributes::*field;
    int group;
};

const MenuDef menus_2d[] = {
    {"annot2DAxesLabelsOptionMenu", "2D axis labels", "annot2DAxesLabelsPulldown",
     {{"annot2DAxesLabelsOffButton", "Off"}, {"annot2DAxesLabelsBottomButton", "Bottom"},
      {"annot2DAxesLabelsLeftButton", "Left"}, {"annot2DAxesLabelsBothButton", "Both axes"}},
     4, 203, &AnnotAttributes::axisLabels2d, ANNOT_LEGEND},
    {"annot2DGridLinesOptionMenu", "2D grid lines", "annot2DGridLinesPulldown",
     {{"annot2DGridLinesOffButton", "Off"}, {"annot2DGridLinesXButton", "X axis"},
      {"annot2DGridLinesYButton", "Y axis"}, {"annot2DGridLinesBothButton", "Both axes"}},
     4, 204, &AnnotAttributes::gridLines2d, ANNOT_LEGEND},
    {"annot2DTickMarksOptionMenu", "2D tick marks", "annot2DTickMarksPulldown",
     {{"annot2DTickMarksOffButton", "Off"}, {"annot2DTickMarksBottomButton", "Bottom"},
      {"annot2DTickMarksLeftButton", "Left"}, {"annot2DTickMarksBottomLeftButton", "Bottom-left"},
      {"annot2DTickMarksAllButton", "All axes"}},
     5, 205, &AnnotAttributes::tickMarks2d, ANNOT_LEGEND},
    {"annot2DTickMarkLocationsOptionMenu", "2D tick mark locations", "annot2DTickMarkLocationsPulldown",
     {{"annot2DTickMarkLocationsOutsideButton", "Outside"}, {"annot2DTickMarkLocationsInsideButton", "Inside"},
      {"annot2DTickMarkLocationsBothButton", "Both"}},
     3, 206, &AnnotAttributes::tickLocation2d, ANNOT_LEGEND},
};
const MenuDef menu_3d_location = {
    "annot3DTickMarkLocationsOptionMenu", "3D tick mark locations", "annot3DTickMarkLocationsPulldown",
    {{"annot3DTickMarkLocationsOutsideButton", "Outside"}, {"annot3DTickMarkLocationsInsideButton", "Inside"},
     {"annot3DTickMarkLocationsBothButton", "Both"}},
    3, 211, &AnnotAttributes::tickLocation3d, ANNOT_LEGEND};
const MenuDef menu_verbose = {"annotVerboseLegendOptionMenu", "Verbose plot legends", "annotVerboseLegendPulldown",
                               {{"annotVerboseLegendDiffButton", "Diff"}, {"annotVerboseLegendOnButton", "On"},
                                {"annotVerboseLegendOffButton", "Off"}},
                               3, 221, &AnnotAttributes::verboseLegend, ANNOT_LEGEND};
const MenuDef menu_viewport = {"annotViewportTypeOptionMenu", "Viewport type", "annotViewportTypePulldown",
                                {{"annotViewportTypeDefaultButton", "Default"}, {"annotViewportTypeFullButton", "Full"},
                                 {"annotViewportTypeUserButton", "User defined"}},
                                3, 219, &AnnotAttributes::viewportType, ANNOT_VIEWPORT};
// Positions in this list are used as plain numbers elsewhere: 0 to 3 are made in the 2D row, 3 and
// 4 are the tick location menus in set_sensitivity, and 5 and 6 are made in create_general. A new
// menu in the middle would shift them.
const MenuDef *const all_menus[] = {&menus_2d[0], &menus_2d[1], &menus_2d[2], &menus_2d[3],
                                     &menu_3d_location, &menu_verbose, &menu_viewport};
constexpr int MENUS = sizeof all_menus / sizeof all_menus[0];

// The 3-D rows of X, Y and Z toggles.
struct AxisRow {
    const char *label_name, *label, *form;
    const char *toggles[3];
    int AnnotAttributes::*field;  // the first of three
    int help;
};
const AxisRow axis_rows[3] = {
    {"annot3DAxisLabelsLabel", "3D axis labels", "annot3DAxisLabelsForm",
     {"annot3DAxisLabelsXAxisToggleButton", "annot3DAxisLabelsYAxisToggleButton",
      "annot3DAxisLabelsZAxisToggleButton"},
     nullptr, 208},
    {"annot3DGridLinesLabel", "3D grid lines", "annot3DGridLinesForm",
     {"annot3DGridLinesXAxisToggleButton", "annot3DGridLinesYAxisToggleButton", "annot3DGridLinesZAxisToggleButton"},
     nullptr, 209},
    {"annot3DTickMarksLabel", "3D tick marks", "annot3DTickMarksForm",
     {"annot3DTickMarksXAxisToggleButton", "annot3DTickMarksYAxisToggleButton", "annot3DTickMarksZAxisToggleButton"},
     nullptr, 210},
};
// The row number picks the array, in the order of axis_rows: 0 labels, 1 grid lines, 2 tick marks.
int *axis_field(AnnotAttributes &a, int row) {
    return row == 0 ? a.axisLabels3d : row == 1 ? a.gridLines3d : a.tickMarks3d;
}

// The plain on/off toggles of group 1.
struct ToggleDef {
    const char *name, *label;
    int help;
    int AnnotAttributes::*field;
};
// The order matters: create_axes makes entries 0 and 1 beside their axes, and create_general makes
// those from 2 on.
const ToggleDef plain_toggles[] = {
    {"annot2DToggleButton", "2D axes", 202, &AnnotAttributes::axes2d},
    {"annot3DToggleButton", "3D axes", 207, &AnnotAttributes::axes3d},
    {"annotPlotLegendsToggleButton", "Plot legends", 215, &AnnotAttributes::plotLegends},
    {"annotDatabaseToggleButton", "Database info", 213, &AnnotAttributes::databaseInfo},
    {"annotUserToggleButton", "User info", 216, &AnnotAttributes::userInfo},
};
constexpr int PLAIN_TOGGLES = sizeof plain_toggles / sizeof plain_toggles[0];

// The widgets of the built window. They belong to the shell and go with it, after which forget
// must clear them.
struct Widgets {
    BannerWidgets banner[2];
    Widget banner_labels[4];
    Widget menus[MENUS], pulldowns[MENUS];
    Widget plain[PLAIN_TOGGLES];
    Widget row2d;
    Widget axis_labels[3], axis_forms[3], axis_toggles[3][3];
    Widget triad_on, triad_off;
    Widget viewport, viewport_label;
} wd;

// Sets every widget to null, which turns update, set_sensitivity and read_widgets back into calls
// that do nothing.
void forget() { wd = Widgets{}; }

AnnotBanner &banner_of(AnnotAttributes &a, int which) { return which == 0 ? a.topBanner : a.bottomBanner; }
const char *banner_word(int which) { return which == 0 ? "top" : "bottom"; }

// Goes through annotApply rather than sending directly, so texts typed but not yet entered with
// Return go out as well.
void auto_apply() {
    if (attr_auto_update()) annotApply();
}

// Call this after the field in cur is set, since with automatic update the record is sent before
// mark returns.
void mark(int group) {
    cur.changeMask |= group;
    auto_apply();
}

// Enables the controls whose settings have an effect at the moment. It reads cur, so callbacks
// call it after changing the record.
void set_sensitivity() {
    if (!wd.viewport) return;
    for (int b = 0; b < 2; ++b) {
        // The toggle itself is not in the list: it has to stay usable to switch the banner on
        // again.
        int on = banner_of(cur, b).displayed;
        for (Widget w : {wd.banner[b].text, wd.banner[b].location, wd.banner[b].height, wd.banner[b].color})
            attr_sensitive(w, on);
    }
    // One call on the row covers its four menus, because Xt treats a widget inside an insensitive
    // parent as insensitive.
    attr_sensitive(wd.row2d, cur.axes2d);
    // Menu 3 is the 2D tick mark locations, which mean nothing with the tick marks off.
    attr_sensitive(wd.menus[3], cur.tickMarks2d != 0);
    bool any_ticks = cur.tickMarks3d[0] || cur.tickMarks3d[1] || cur.tickMarks3d[2];
    for (int r = 0; r < 3; ++r) {
        attr_sensitive(wd.axis_labels[r], cur.axes3d);
        attr_sensitive(wd.axis_forms[r], cur.axes3d);
    }
    // Menu 4 is the 3D tick mark locations. It needs the 3D axes on and a tick mark on at least
    // one of them.
    attr_sensitive(wd.menus[4], cur.axes3d && any_ticks);
    // Type 2 is "User defined", the one type for which the viewport text is sent.
    attr_sensitive(wd.viewport, cur.viewportType == 2);
    attr_sensitive(wd.viewport_label, cur.viewportType == 2);
}

// Shows cur in every control. It may be called before the window is built, as on a window switch,
// and then leaves the controls to annotCreate, which calls it again.
void update() {
    if (!wd.viewport) return;
    for (int i = 0; i < PLAIN_TOGGLES; ++i) attr_set_toggle(wd.plain[i], cur.*plain_toggles[i].field);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) attr_set_toggle(wd.axis_toggles[r][k], axis_field(cur, r)[k]);
    for (int m = 0; m < MENUS; ++m) {
        const MenuDef &s = *all_menus[m];
        // The index is clamped for the display only; the value in cur stays as it is.
        attr_option_show(wd.menus[m], s.items[attr_clamp(cur.*s.field, 0, s.count - 1)].name);
    }
    attr_set_toggle(wd.triad_on, cur.triad);
    attr_set_toggle(wd.triad_off, !cur.triad);
    attr_set_text(wd.viewport, cur.viewport);
    for (int b = 0; b < 2; ++b) {
        const AnnotBanner &banner = banner_of(cur, b);
        const BannerWidgets &w = wd.banner[b];
        attr_set_toggle(w.toggle, banner.displayed);
        attr_set_text(w.text, banner.text);
        attr_set_text(w.location, banner.location);
        attr_set_text(w.height, banner.height);
        paletteSetColorButton(w.color, banner.color, 0);
    }
    // The fields hold the record's texts again: nothing waits to be read.
    win.parsed = 1;
    set_sensitivity();
}

// A field's text into a record's text; whether it changed.
bool take_text(Widget field, char *text, std::size_t size) {
    std::string typed = attr_get_text(field);
    // An unchanged text is left alone and reported as such, so that its group is not sent for
    // nothing.
    if (typed == text) return false;
    attr_copy_text(text, size, typed.c_str());
    return true;
}

// The seven fields into the current record.  A text that differs from the
// record marks its group, so that Apply sends what was typed even without
// Return.
void read_widgets() {
    // With parsed set, the fields hold nothing that the record lacks, and there is nothing to
    // read.
    if (win.parsed || !wd.viewport) return;
    if (take_text(wd.viewport, cur.viewport, sizeof cur.viewport)) cur.changeMask |= ANNOT_VIEWPORT;
    for (int b = 0; b < 2; ++b) {
        AnnotBanner &banner = banner_of(cur, b);
        const BannerWidgets &w = wd.banner[b];
        bool changed = take_text(w.text, banner.text, sizeof banner.text);
        // take_text stands before the || so that it runs each time. The other way round, a changed
        // text would end the test early, and a new location or height would never be read.
        changed = take_text(w.location, banner.location, sizeof banner.location) || changed;
        changed = take_text(w.height, banner.height, sizeof banner.height) || changed;
        if (changed) cur.changeMask |= ANNOT_BANNER;
    }
    win.parsed = 1;
}

// Client values of the banner controls: banner * 8 + role.
enum { ROLE_TOGGLE, ROLE_TEXT, ROLE_LOCATION, ROLE_HEIGHT };
// The height of the bottom banner is 1 * 8 + 3 = 11; back, 11 / 8 = 1 is the banner and 11 % 8 = 3
// the role.
XtPointer banner_client(int banner, int role) { return reinterpret_cast<XtPointer>(static_cast<long>(banner * 8 + role)); }

void banner_toggle_cb(Widget, XtPointer client, XtPointer call) {
    int b = static_cast<int>(reinterpret_cast<long>(client)) / 8;
    banner_of(cur, b).displayed = static_cast<unsigned char>(attr_toggle_set(call));
    set_sensitivity();
    mark(ANNOT_BANNER);
}

// Return in one of the six banner fields. The group is marked even if the text is the same, so
// Return can be used to send the banners again.
void banner_text_cb(Widget w, XtPointer client, XtPointer) {
    int v = static_cast<int>(reinterpret_cast<long>(client));
    AnnotBanner &b = banner_of(cur, v / 8);
    std::string typed = attr_get_text(w);
    switch (v % 8) {
    case ROLE_TEXT: attr_copy_text(b.text, sizeof b.text, typed.c_str()); break;
    case ROLE_LOCATION: attr_copy_text(b.location, sizeof b.location, typed.c_str()); break;
    // The toggle has its own callback, so the role left over here is ROLE_HEIGHT.
    default: attr_copy_text(b.height, sizeof b.height, typed.c_str()); break;
    }
    mark(ANNOT_BANNER);
}

// Called by the palette editor with the chosen color and the banner number given to
// paletteSelectColor.
void banner_selected(int index, unsigned long, long which) {
    // The choice comes from another window and may arrive when this one is no longer up; it is
    // then dropped. The number is checked because it is used as an index into wd.banner.
    if (!win.up || which < 0 || which > 1) return;
    int b = static_cast<int>(which);
    paletteSetColorButton(wd.banner[b].color, index, 0);
    banner_of(cur, b).color = index;
    mark(ANNOT_BANNER);
}

void banner_color_cb(Widget w, XtPointer client, XtPointer) {
    int b = static_cast<int>(reinterpret_cast<long>(client));
    int index = banner_of(cur, b).color;
    // The button is drawn with 1 while its color is being chosen; banner_selected draws it with 0
    // again.
    paletteSetColorButton(w, index, 1);
    char title[64];
    std::snprintf(title, sizeof title, "Selecting %s banner color.", banner_word(b));
    paletteSelectColor(index, title, banner_selected, b);
}

// The client value is the index into plain_toggles. All of these fields go out in the legend
// lines, hence the one group.
void plain_toggle_cb(Widget, XtPointer client, XtPointer call) {
    const ToggleDef &t = plain_toggles[reinterpret_cast<long>(client)];
    cur.*t.field = attr_toggle_set(call);
    set_sensitivity();
    mark(ANNOT_LEGEND);
}

void axis_toggle_cb(Widget, XtPointer client, XtPointer call) {
    // The value is row * 3 + axis: 5 is row 1 (grid lines) and axis 2 (Z).
    long v = reinterpret_cast<long>(client);
    axis_field(cur, static_cast<int>(v / 3))[v % 3] = attr_toggle_set(call);
    set_sensitivity();
    mark(ANNOT_LEGEND);
}

void triad_cb(Widget, XtPointer client, XtPointer call) {
    // The radio box sets one and clears the other: the one that became set
    // says it.
    if (!attr_toggle_set(call)) return;
    // The client value is 1 for the On toggle and 0 for the Off toggle.
    cur.triad = reinterpret_cast<long>(client) ? 1 : 0;
    mark(ANNOT_TRIAD);
}

// One callback serves all the menus. The button's parent is the pulldown, and its place in
// wd.pulldowns gives the menu.
void menu_cb(Widget button, XtPointer client, XtPointer) {
    Widget pulldown = XtParent(button);
    for (int m = 0; m < MENUS; ++m) {
        if (wd.pulldowns[m] != pulldown) continue;
        const MenuDef &s = *all_menus[m];
        // The items arrive numbered from 1 while the fields count from 0: "Left" in the axis
        // labels menu arrives as 3 and is stored as 2.
        cur.*s.field = static_cast<int>(reinterpret_cast<long>(client)) - 1;
        set_sensitivity();
        mark(s.group);
        return;
    }
}

// Return in the viewport field. The text is not checked here; annot_command_lines does that when
// it builds the line.
void viewport_cb(Widget w, XtPointer, XtPointer) {
    attr_copy_text(cur.viewport, sizeof cur.viewport, attr_get_text(w).c_str());
    mark(ANNOT_VIEWPORT);
}

void apply_cb(Widget, XtPointer, XtPointer) {
    // With automatic update on and nothing typed since, each change has already been sent, so
    // Apply has nothing to add.
    if (!(attr_auto_update() && win.parsed)) annotApply();
}

// Puts a whole record into the window, in place of the edits and typed texts that were there. All
// four groups are marked, since any of them may differ from what the engine holds; without
// automatic update they wait for Apply.
void show_record(const AnnotAttributes &a) {
    cur = a;
    update();
    // Set after the copy, because cur = a also brings in the mask of the other record.
    cur.changeMask = ANNOT_LEGEND | ANNOT_VIEWPORT | ANNOT_TRIAD | ANNOT_BANNER;
    auto_apply();
}

void reset_cb(Widget, XtPointer, XtPointer) { show_record(applied); }
void viewgraph_cb(Widget, XtPointer, XtPointer) { show_record(annot_viewgraph()); }

void dismiss_cb(Widget, XtPointer, XtPointer) {
    // A hint shown for one of the controls must not outlast the window.
    hint_hide();
    attr_dismiss(win);
}

Widget make_menu(Widget parent, int m) {
    const MenuDef &s = *all_menus[m];
    wd.menus[m] = attr_option_menu(parent, s.name, s.label, s.pulldown, s.items, s.count, s.help, menu_cb);
    // menu_cb knows a menu by its pulldown, so the pulldown is read back from the option menu and
    // kept at the same index.
    XtVaGetValues(wd.menus[m], XmNsubMenuId, &wd.pulldowns[m], nullptr);
    return wd.menus[m];
}

// Stacks a label and, under it, an empty frame, which is returned for the caller to fill. Both get
// the same help number.
Widget framed(Widget parent, const char *label_name, const char *label, const char *frame_name, int help,
              AttrStack &s) {
    attr_stack(s, attr_label(parent, label_name, label, help));
    Widget frame = XtVaCreateWidget(frame_name, xmFrameWidgetClass, parent, nullptr);
    set_help(frame, help);
    attr_stack(s, frame);
    return frame;
}

Widget create_banners(Widget inner, AttrStack &s) {
    Widget frame = framed(inner, "annotBannerLabel", "Banner", "annotBannerFrame", 196, s);
    // With horizontal orientation the number of columns counts rows. The 15 children, a blank
    // corner, four headings and two banners of five controls, make 3 rows of 5, so the order of
    // creation decides each cell.
    Widget form = XtVaCreateWidget("annotBannerInnerForm", xmRowColumnWidgetClass, frame, XmNorientation,
                                   XmHORIZONTAL, XmNpacking, XmPACK_COLUMN, XmNnumColumns, 3, nullptr);
    set_help(form, 196);
    // The empty label fills the corner above the Top and Bottom toggles; without it the headings
    // would stand one cell too far left.
    attr_label(form, "annotBannerSpaceLabel", "", 196);
    static const struct {
        const char *name, *text;
        int help;
    } heads[4] = {{"annotBannerTextLabel", "Text", 200},
                  {"annotBannerLocationLabel", "Location", 199},
                  {"annotBannerHeightLabel", "Height", 198},
                  {"annotBannerColorLabel", "Color", 197}};
    for (int i = 0; i < 4; ++i) wd.banner_labels[i] = attr_label(form, heads[i].name, heads[i].text, heads[i].help);
    static const char *const names[2][5] = {
        {"annotBannerTopToggleButton", "annotBannerTopText", "annotBannerTopLocationText", "annotBannerTopHeightText",
         "annotBannerTopColorButton"},
        {"annotBannerBottomToggleButton", "annotBannerBottomText", "annotBannerBottomLocationText",
         "annotBannerBottomHeightText", "annotBannerBottomColorButton"}};
    for (int b = 0; b < 2; ++b) {
        BannerWidgets &w = wd.banner[b];
        w.toggle = attr_toggle(form, names[b][0], b == 0 ? "Top" : "Bottom", 201, banner_toggle_cb,
                               banner_client(b, ROLE_TOGGLE));
        // The limits 50, 30 and 10 in these three calls are one less than the arrays in
        // AnnotBanner, whose last place is for the ending null.
        w.text = attr_text(win, form, names[b][1], 20, 50, 200, banner_text_cb, banner_client(b, ROLE_TEXT));
        w.location = attr_text(win, form, names[b][2], 15, 30, 199, banner_text_cb, banner_client(b, ROLE_LOCATION));
        w.height = attr_text(win, form, names[b][3], 5, 10, 198, banner_text_cb, banner_client(b, ROLE_HEIGHT));
        // The color button's client value is the banner number alone, not banner * 8 + role, and
        // banner_color_cb reads it that way.
        w.color = attr_color_button(form, names[b][4], 197, banner_color_cb,
                                    reinterpret_cast<XtPointer>(static_cast<long>(b)));
        attr_set_hint(w.toggle, "When this button is toggled, the banner is displayed.");
        attr_set_hint(w.text, "Enter the banner's text.");
        attr_set_hint(w.location, "Enter the banner's x,y location.");
        attr_set_hint(w.height, "Enter the banner's height.");
        attr_set_hint(w.color, "Click to select banner color with the palette editor.");
    }
    XtManageChild(form);
    return frame;
}

// The index i serves as the place in wd.plain and as the client value, so plain_toggle_cb and
// update meet the same entry.
Widget plain_toggle(Widget parent, int i) {
    const ToggleDef &t = plain_toggles[i];
    wd.plain[i] = attr_toggle(parent, t.name, t.label, t.help, plain_toggle_cb, reinterpret_cast<XtPointer>(static_cast<long>(i)));
    return wd.plain[i];
}

// Adds the 2D controls, then the 3D ones and the triad, to the stack that create_banners began.
// The order of the attr_stack calls is the order in the window.
void create_axes(Widget inner, AttrStack &s) {
    Widget row = attr_row(inner, "annot2DForm", 202);
    plain_toggle(row, 0);
    XtManageChild(row);
    attr_stack(s, row);
    // The four 2D menus share a row of their own, so that set_sensitivity can switch them together
    // with the 2D axes toggle.
    wd.row2d = attr_row(inner, "annot2DRowColumn", 202, true);
    for (int m = 0; m < 4; ++m) make_menu(wd.row2d, m);
    XtManageChild(wd.row2d);
    attr_stack(s, wd.row2d);

    row = attr_row(inner, "annot3DForm", 207);
    plain_toggle(row, 1);
    XtManageChild(row);
    attr_stack(s, row);
    for (int r = 0; r < 3; ++r) {
        const AxisRow &a = axis_rows[r];
        // The outer row holds the label and the inner row of toggles. It takes the inner name with
        // "Row" added, so the two names differ: annot3DGridLinesFormRow around
        // annot3DGridLinesForm.
        Widget line = attr_row(inner, (std::string(a.form) + "Row").c_str(), a.help);
        wd.axis_labels[r] = attr_label(line, a.label_name, a.label, a.help);
        wd.axis_forms[r] = attr_row(line, a.form, a.help);
        for (int k = 0; k < 3; ++k)
            wd.axis_toggles[r][k] = attr_toggle(wd.axis_forms[r], a.toggles[k], k == 0 ? "X" : k == 1 ? "Y" : "Z",
                                                a.help, axis_toggle_cb, reinterpret_cast<XtPointer>(static_cast<long>(r * 3 + k)));
        XtManageChild(wd.axis_forms[r]);
        XtManageChild(line);
        attr_stack(s, line);
    }
    attr_stack(s, make_menu(inner, 4));

    row = attr_row(inner, "annot3DTriadForm", 212);
    attr_label(row, "annot3DTriadLabel", "3D triad", 212);
    Widget radio = attr_radio_box(row, "annot3DTriadRadioBox", 212);
    XtVaSetValues(radio, XmNorientation, XmHORIZONTAL, nullptr);
    // The client values 1 and 0 are what triad_cb stores when the toggle becomes set.
    wd.triad_on = attr_toggle(radio, "annot3DTriadOnToggleButton", "On", 212, triad_cb, reinterpret_cast<XtPointer>(1L), true);
    wd.triad_off = attr_toggle(radio, "annot3DTriadOffToggleButton", "Off", 212, triad_cb, reinterpret_cast<XtPointer>(0L), true);
    XtManageChild(row);
    attr_stack(s, row);
}

void create_general(Widget inner, AttrStack &s) {
    Widget frame = framed(inner, "annotGeneralLabel", "General options", "annotGeneralFrame", 214, s);
    Widget column = attr_row(frame, "annotGeneralRowColumn", 214, true);
    // Menus 5 and 6 of all_menus are the verbose legends and the viewport type.
    make_menu(column, 5);
    make_menu(column, 6);
    Widget vp = attr_row(column, "annotViewportForm", 218);
    wd.viewport_label = attr_label(vp, "annotViewportLabel", "Viewport", 218);
    // The limit of 40 characters fits the record's viewport array of 44 with its ending null.
    wd.viewport = attr_text(win, vp, "annotViewportText", 15, 40, 218, viewport_cb, nullptr);
    XtManageChild(vp);
    // Entries 0 and 1, the 2D and 3D axes, were made in create_axes.
    for (int i = 2; i < PLAIN_TOGGLES; ++i) plain_toggle(column, i);
    XtManageChild(column);
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    // The stack starts with no widget above, and each part goes below the one before it, which is
    // why one s is passed through all of them.
    AttrStack s{inner, nullptr};
    create_banners(inner, s);
    create_axes(inner, s);
    create_general(inner, s);
    Widget area = attr_row(inner, "annotControlAreaForm", -1);
    attr_button(area, "annotDismissButton", " Dismiss ", 2, dismiss_cb, nullptr);
    attr_button(area, "annotResetButton", "Reset", 15, reset_cb, nullptr);
    attr_button(area, "annotApplyButton", "Apply", 0, apply_cb, nullptr);
    attr_button(area, "annotViewGraphButton", " Viewgraph ", 217, viewgraph_cb, nullptr);
    attr_stack(s, area);
    return inner;
}

// The window's saved size never below what its controls need (and never
// 0 x 0); a position alone leaves the size to the controls.  The shell is
// realized unmapped so that its form has laid the controls out.
void size_shell() {
    Widget form = XtNameToWidget(win.shell, "annotForm");
    // Without the form there is nothing to measure, and the shell keeps the size it has.
    if (!form) return;
    XtRealizeWidget(win.shell);
    Dimension fw = 0, fh = 0;
    XtVaGetValues(form, XmNwidth, &fw, XmNheight, &fh, nullptr);
    // A width or height of 0 becomes 1, because X does not allow a window without extent.
    unsigned min_w = fw > 0 ? fw : 1, min_h = fh > 0 ? fh : 1;
    XtVaSetValues(win.shell, XmNminWidth, min_w, XmNminHeight, min_h, nullptr);
    // The enlarged size goes into a copy, so win.geometry keeps what was loaded or saved.
    char g[sizeof win.geometry];
    std::snprintf(g, sizeof g, "%s", win.geometry);
    geometry_at_least(g, sizeof g, min_w, min_h);
    unsigned w = 0, h = 0;
    int x = 0, y = 0;
    int flags = XParseGeometry(g, &x, &y, &w, &h);
    // Both parts must be present. For a position alone, such as "+16+96", XParseGeometry sets
    // neither flag and the size is left to the controls.
    if ((flags & WidthValue) && (flags & HeightValue))
        XtVaSetValues(win.shell, XmNwidth, static_cast<Dimension>(w), XmNheight, static_cast<Dimension>(h), nullptr);
}

// The groups each engine window holds from the front end's records; the
// rest it shows with its own defaults.
int sent_groups[WINDOW_TABLE_SIZE] = {0};

// The record kept for a window in the window table, or null if it has none. Callers check the
// window number first, since it is used as an index.
AnnotAttributes *stored(int window) {
    return static_cast<AnnotAttributes *>(window_table[window].control_settings[CONTROL_ANNOTATION]);
}

// Every field but changeMask, texts as strings (a banner's record has
// padding, which no copy is bound to keep).
bool same_settings(const AnnotAttributes &a, const AnnotAttributes &b) {
    auto same_banner = [](const AnnotBanner &p, const AnnotBanner &q) {
        return p.displayed == q.displayed && !std::strcmp(p.text, q.text) && !std::strcmp(p.location, q.location) &&
               !std::strcmp(p.height, q.height) && p.color == q.color;
    };
    auto same3 = [](const int *p, const int *q) { return std::equal(p, p + 3, q); };
    // A field added to AnnotAttributes has to be added here too; otherwise annotSetAttributes
    // would take two records that differ only in it as equal and not show the new one.
    return a.databaseInfo == b.databaseInfo && a.userInfo == b.userInfo && a.plotLegends == b.plotLegends &&
           a.axes2d == b.axes2d && a.axisLabels2d == b.axisLabels2d && a.gridLines2d == b.gridLines2d &&
           a.tickMarks2d == b.tickMarks2d && a.tickLocation2d == b.tickLocation2d &&
           a.viewportType == b.viewportType && !std::strcmp(a.viewport, b.viewport) && a.axes3d == b.axes3d &&
           same3(a.axisLabels3d, b.axisLabels3d) && same3(a.gridLines3d, b.gridLines3d) &&
           same3(a.tickMarks3d, b.tickMarks3d) && a.tickLocation3d == b.tickLocation3d && a.triad == b.triad &&
           a.verboseLegend == b.verboseLegend && same_banner(a.topBanner, b.topBanner) &&
           same_banner(a.bottomBanner, b.bottomBanner);
}

}  // namespace

AnnotAttributes &annot_current() { return cur; }
AnnotAttributes &annot_applied() { return applied; }
AnnotAttributes &annot_loaded() { return loaded; }
bool annot_window_built() { return annot_made != 0; }
bool annot_window_up() { return win.up != 0; }

// The shell is destroyed while win still holds it. The state in win and the widgets in wd are
// cleared next, then the records and the groups noted for each engine window.
void annot_reset_window() {
    if (win.shell) XtDestroyWidget(win.shell);
    attr_reset_state(win);
    forget();
    loaded = cur = applied = annot_default();
    std::fill(std::begin(sent_groups), std::end(sent_groups), 0);
}

void annotLoadConfig() {
    // Starts from the defaults, so keys missing from the section have their default values. The
    // changeMask then names just the groups whose keys were found.
    loaded = annot_default();
    annot_read_settings(&loaded);
    for (ConfigEntry *e = config_find_section("annot"); e; e = e->next) {
        if (!std::strcmp(e->key, "geometry")) merge_geometry(e->value, win.geometry);
        // Any value other than "true" or "false" leaves the flag as it was.
        if (!std::strcmp(e->key, "visible") && !std::strcmp(e->value, "true")) win.visible = 1;
        if (!std::strcmp(e->key, "visible") && !std::strcmp(e->value, "false")) win.visible = 0;
    }
    cur = applied = loaded;
}

void annotInit() {
    // Has to come before annotLoadConfig, which merges the stored geometry into win.geometry and
    // sets win.visible.
    if (!win.geometry[0]) attr_reset_state(win);
    paletteAddChangedCallback(annotPaletteChangedCB);
    set_control_window_hooks(CONTROL_ANNOTATION, {annotNewAttributes, annotSetAttributes, annotFreeAttributes});
    annotLoadConfig();
    // Sends just the groups that the settings section named, each line ending in ";\n" because end
    // is 1.
    annotSendCommand(1, 0);
    // annotSendCommand clears the mask of cur only; the two other records still carry the groups
    // marked while reading.
    loaded.changeMask = applied.changeMask = 0;
    if (win.visible) annotShow();
}

void annotCreate() {
    if (!win.geometry[0]) attr_reset_state(win);
    // The shell takes the position here and its size from size_shell: a
    // size in the geometry would override the one set there.
    // The toolkit keeps the pointer until the shell is realized.
    static char position[sizeof win.geometry];
    std::snprintf(position, sizeof position, "%s", geometry_position(win.geometry).c_str());
    // An empty position is passed as null rather than as an empty geometry.
    attr_create_shell(win, korvex_top_level, position[0] ? position : nullptr);
    size_shell();
    // The active window's settings: those read at start-up unless a window
    // switch or a copy from another window has changed them since.
    seed();
    update();
}

void annotShow() {
    if (!win.shell) {
        // Without the top-level shell the window cannot be created; it stays down and win.up is
        // not set.
        if (!korvex_top_level) return;
        annotCreate();
    }
    popup_window(win.shell);
    win.up = 1;
}

// The fields are read first so that typed texts get into both records, and their groups into the
// mask that annotSendCommand then uses and clears.
void annotApply() {
    read_widgets();
    applied = cur;
    annotSendCommand(0, 0);
}

// Sends cur: all groups with all set, else the marked ones. With a changeMask of 5 that is the
// legend lines and the triad line, and 5 is added to the groups noted for the active window.
void annotSendCommand(int end, int all) {
    for (const std::string &line : annot_command_lines(cur, end, all)) send_command(line.c_str());
    // The range test guards the index into sent_groups. The lines go out even if no engine window
    // in the table is active.
    if (active_window >= 1 && active_window < WINDOW_TABLE_SIZE)
        sent_groups[active_window] |= all ? ANNOT_LEGEND | ANNOT_VIEWPORT | ANNOT_TRIAD | ANNOT_BANNER : cur.changeMask;
    // Sending everything with all leaves the mask alone, so groups that were waiting still wait
    // for the next Apply.
    if (!all) cur.changeMask = 0;
}

// Repeats what the active window was sent before. The mask is set in a copy, so groups still
// waiting in cur are neither sent for that reason nor forgotten. A window without noted groups
// gets no lines.
void annotSendInForce(int end) {
    AnnotAttributes shown = cur;
    shown.changeMask = active_window >= 1 && active_window < WINDOW_TABLE_SIZE ? sent_groups[active_window] : 0;
    for (const std::string &line : annot_command_lines(shown, end, 0)) send_command(line.c_str());
}

void annotWriteConfig() {
    // The applied record is stored, so edits that were never applied do not get into the settings.
    annot_write_settings(applied);
    // Stays 0 if the shell was never created, and the window is then stored as not visible.
    int viewable = 0;
    if (win.shell) get_window_geometry(win.shell, win.geometry, &viewable);
    if (!win.geometry[0]) attr_reset_state(win);
    char g[sizeof win.geometry];
    std::snprintf(g, sizeof g, "%s", win.geometry);
    // An unmapped or unrealized shell reports no size worth keeping.
    geometry_at_least(g, sizeof g, 1, 1);
    config_set_value("annot", "geometry", g);
    config_set_value("annot", "visible", viewable ? "true" : "false");
}

void annotSetAttributes(void *record) {
    if (!record) return;
    const AnnotAttributes &r = *static_cast<const AnnotAttributes *>(record);
    // Equal settings leave the window untouched, including any text typed but not yet entered,
    // which update would overwrite.
    if (same_settings(r, cur)) return;
    // The changeMask comes along with the record, so groups that were waiting when it was copied
    // wait again.
    cur = r;
    update();
}

void *annotNewAttributes() {
    // A text still in a field belongs to the window being left, so it is read into cur before the
    // copy is made.
    read_widgets();
    return attr_copy_plain(&cur, sizeof cur);
}

// Releases a record made by annotNewAttributes.
void annotFreeAttributes(void *record) { std::free(record); }

// Gives the destination window the source's settings after a copy between engine windows. The
// active window's settings are in cur, those of the others in the window table, so either end
// needs its own case. Nothing is sent to the engine from here.
void annotCopyWindow(int source, int destination) {
    gui_trace("annotCopyWindow", std::to_string(source) + " " + std::to_string(destination));
    if (source < 1 || source > ENGINE_WINDOWS || destination < 1 || destination > ENGINE_WINDOWS) return;
    if (source == active_window) read_widgets();
    const AnnotAttributes *from = source == active_window ? &cur : stored(source);
    // A source without a stored record changes nothing, and neither does copying a window onto
    // itself.
    if (!from || source == destination) return;
    // The engine copied its own state: what it holds from the records too.
    sent_groups[destination] = sent_groups[source];
    if (destination == active_window) {
        cur = *from;
        update();
        return;
    }
    void *&slot = window_table[destination].control_settings[CONTROL_ANNOTATION];
    // The copy is made before the old record is freed and the slot filled; the slot is a
    // reference, so the table itself is updated.
    void *copy = attr_copy_plain(from, sizeof *from);
    std::free(slot);
    slot = copy;
}

void annotPaletteChangedCB(int *indices, int count) {
    // Before the window is built there are no color buttons to redraw.
    if (!annot_made) return;
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < count; ++i)
            if (indices[i] == banner_of(cur, b).color) {
                paletteSetColorButton(wd.banner[b].color, indices[i], 0);
                // The button needs one redraw, even if the color is listed more than once.
                break;
            }
}
