// The main window: menu bar, file panel, plots panel and notepad.  Every
// menu entry opens a window (through the window registry) or sends engine
// commands through send_command.
#include "gui/shell/main_window.h"

#include "gui/shell/animation.h"
#include "gui/shell/config.h"
#include "gui/shell/file_panel.h"
#include "gui/shell/help.h"
#include "gui/shell/korvex.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/plot_panel.h"
#include "gui/shell/query.h"
#include "gui/shell/registry.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/stopwatch.h"
#include "gui/shell/text_windows.h"
#include "gui/shell/variable_menus.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_manage.h"

#include <X11/Shell.h>
#include <Xm/CascadeB.h>
#include <Xm/DrawingA.h>
#include <Xm/DrawnB.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/ScrolledW.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Builds the Motif main window and keeps its widgets, held in the record mw, in step with
// main_settings. main_window_init makes the shell, greys out a set of controls, measures the
// frames while they stand one above the other, and then reads the settings, so that a saved
// horizontal layout has sizes to work with. Menus come from static tables whose entries reach
// their action through one shared callback. Toggles write main_settings, some sending engine
// commands too, and proc_menu_message brings engine reports back into the same settings.
// auto_update_all and show_attribute_window reach other windows through the registry and
// type_windows.
MainSettings main_settings;
// Set at the start of main_window_init, before any widget is made, and null until then.
Widget korvex_top_level = nullptr;

namespace {

// An XPM picture: "20 16 2 1" gives the width, height, number of colours and characters per pixel.
// Two colour strings follow, then 16 rows of 20 characters. A change to the drawing must keep
// these counts in agreement with the header string.
const char *const icon_fadv[] = {"20 16 2 1", ". c #8c8c8c", "X c #000000",
    "....................", "....................", ".....X........XX....", ".....XX.......XX....",
    ".....XXXX.....XX....", ".....XXXXX....XX....", ".....XXXXXX...XX....", ".....XXXXXXXX.XX....",
    ".....XXXXXXXX.XX....", ".....XXXXXX...XX....", ".....XXXXX....XX....", ".....XXXX.....XX....",
    ".....XX.......XX....", ".....X........XX....", "....................", "....................",
};

// The same drawing as icon_fadv on a darker ground, for the insensitive state. The other four
// pictures are paired in the same way, so a change of shape has to be made in both halves of a
// pair.
const char *const icon_fadv_insensitive[] = {"20 16 2 1", ". c #777777", "X c #000000",
    "....................", "....................", ".....X........XX....", ".....XX.......XX....",
    ".....XXXX.....XX....", ".....XXXXX....XX....", ".....XXXXXX...XX....", ".....XXXXXXXX.XX....",
    ".....XXXXXXXX.XX....", ".....XXXXXX...XX....", ".....XXXXX....XX....", ".....XXXX.....XX....",
    ".....XX.......XX....", ".....X........XX....", "....................", "....................",
};

const char *const icon_play[] = {"20 16 2 1", ". c #8c8c8c", "X c #000000",
    "....................", "......X.............", "......XX............", "......XXX...........",
    "......XXXXX.........", "......XXXXXX........", "......XXXXXXX.......", "......XXXXXXXXX.....",
    "......XXXXXXXXX.....", "......XXXXXXX.......", "......XXXXXX........", "......XXXXX.........",
    "......XXX...........", "......XX............", "......X.............", "....................",
};

const char *const icon_play_insensitive[] = {"20 16 2 1", ". c #777777", "X c #000000",
    "....................", "......X.............", "......XX............", "......XXX...........",
    "......XXXXX.........", "......XXXXXX........", "......XXXXXXX.......", "......XXXXXXXXX.....",
    "......XXXXXXXXX.....", "......XXXXXXX.......", "......XXXXXX........", "......XXXXX.........",
    "......XXX...........", "......XX............", "......X.............", "....................",
};

const char *const icon_stop[] = {"20 16 2 1", ". c #8c8c8c", "X c #000000",
    "....................", "....................", "....................", ".....XXXXXXXXXX.....",
    ".....XXXXXXXXXX.....", ".....XXXXXXXXXX.....", ".....XXXXXXXXXX.....", ".....XXXXXXXXXX.....",
    ".....XXXXXXXXXX.....", ".....XXXXXXXXXX.....", ".....XXXXXXXXXX.....", ".....XXXXXXXXXX.....",
    ".....XXXXXXXXXX.....", "....................", "....................", "....................",
};

const char *const icon_stop_insensitive[] = {"20 16 2 1", ". c #777777", "X c #000000",
    "....................", "....................", "....................", ".....XXXXXXXXXX.....",
    ".....XXXXXXXXXX.....", ".....XXXXXXXXXX.....", ".....XXXXXXXXXX.....", ".....XXXXXXXXXX.....",
    ".....XXXXXXXXXX.....", ".....XXXXXXXXXX.....", ".....XXXXXXXXXX.....", ".....XXXXXXXXXX.....",
    ".....XXXXXXXXXX.....", "....................", "....................", "....................",
};

const char *const icon_back[] = {"20 16 2 1", ". c #8c8c8c", "X c #000000",
    "....................", ".............X......", "............XX......", "...........XXX......",
    ".........XXXXX......", "........XXXXXX......", ".......XXXXXXX......", ".....XXXXXXXXX......",
    ".....XXXXXXXXX......", ".......XXXXXXX......", "........XXXXXX......", ".........XXXXX......",
    "...........XXX......", "............XX......", ".............X......", "....................",
};

const char *const icon_back_insensitive[] = {"20 16 2 1", ". c #777777", "X c #000000",
    "....................", ".............X......", "............XX......", "...........XXX......",
    ".........XXXXX......", "........XXXXXX......", ".......XXXXXXX......", ".....XXXXXXXXX......",
    ".....XXXXXXXXX......", ".......XXXXXXX......", "........XXXXXX......", ".........XXXXX......",
    "...........XXX......", "............XX......", ".............X......", "....................",
};

const char *const icon_frev[] = {"20 16 2 1", ". c #8c8c8c", "X c #000000",
    "....................", "....................", "....XX........X.....", "....XX.......XX.....",
    "....XX.....XXXX.....", "....XX....XXXXX.....", "....XX...XXXXXX.....", "....XX.XXXXXXXX.....",
    "....XX.XXXXXXXX.....", "....XX...XXXXXX.....", "....XX....XXXXX.....", "....XX.....XXXX.....",
    "....XX.......XX.....", "....XX........X.....", "....................", "....................",
};

const char *const icon_frev_insensitive[] = {"20 16 2 1", ". c #777777", "X c #000000",
    "....................", "....................", "....XX........X.....", "....XX.......XX.....",
    "....XX.....XXXX.....", "....XX....XXXXX.....", "....XX...XXXXXX.....", "....XX.XXXXXXXX.....",
    "....XX.XXXXXXXX.....", "....XX...XXXXXX.....", "....XX....XXXXX.....", "....XX.....XXXX.....",
    "....XX.......XX.....", "....XX........X.....", "....................", "....................",
};

// Static storage, so each field is null or zero until the build functions fill it. Several
// functions below rely on that to tell whether the window exists yet: show_busy_indicator tests
// stopwatch, set_main_layout tests form, and refresh_main_window tests selected_files.
struct {
    Widget shell, form;
    Widget menu_bar, files_frame, plots_frame, notepad_frame, notepad_scrolled, notepad_form;
    Widget selected_files, time_scale, time_text;
    Widget fadv, play, stop, back, frev;
    Widget open, overlay, replace, output_button, stopwatch;
    Widget plots_list, plots_menu_bar, operators_menu_bar, variables_menu, draw;
    // window_buttons is indexed from 0 while windows are numbered from 1, so window 3 has its
    // button in element 2.
    Widget window_cascade, window_menu, window_buttons[ENGINE_WINDOWS];
    Widget auto_update, maintain_data, maintain_view, apply_operators, replace_plots;
    // Natural sizes in pixels, taken once by main_window_init in the vertical layout and used by
    // set_main_layout for the shell's size. They must stay Dimension, because XtVaGetValues writes
    // a value of exactly that type through the pointer it is given.
    Dimension files_height, plots_height, notepad_height, menu_height, files_width;
    Pixel draw_background;  // Draw's own, while it shows its armed colour
} mw;

// A menu entry: a label and widget name; a separator when the label is
// none.  The action is a window function by its registry name, or a
// function with an argument.
struct MenuItem {
    // A null label makes the entry a separator, which still uses its name as the widget name. When
    // both window and action are set, window wins. Entries are handed to Xt by address, so they
    // must live in static tables.
    const char *label;
    const char *name;
    int help;
    const char *window;
    void (*action)(int);
    int arg;
};

// The client data is the table entry itself, as fill_menu passed it. An entry with neither a
// window name nor an action does nothing when chosen.
void menu_item_cb(Widget, XtPointer client, XtPointer) {
    auto *item = static_cast<const MenuItem *>(client);
    if (item->window)
        call_window_function(item->window);
    else if (item->action)
        item->action(item->arg);
}

// The range test comes first because the type is used as an index into type_windows. A type whose
// record has no show function is passed over in silence.
void show_type_window(int type) {
    if (type >= 0 && type < TYPE_CODES && type_windows[type].show) type_windows[type].show();
}

// Lets a menu entry, whose argument is an int, use the table in show_attribute_window, which goes
// by text: 3 becomes "3" and ends at "lineoutShow".
void show_attribute_number(int number) { show_attribute_window(std::to_string(number).c_str()); }

// The Operators menu gives each new operator its window's default record.
void apply_operator(int type) {
    // Each case calls the operator's own function, since the operators share no common entry here.
    // A new operator needs a case here as well as a row in operators_menu; without the case its
    // menu entry does nothing.
    switch (type) {
    case OP_ASLICE: apply_aslice_operator(0); break;
    case OP_ERASE: apply_erase_operator(0); break;
    case OP_ISELECT: apply_iselect_operator(0); break;
    case OP_MATSEL: apply_matsel_operator(0); break;
    case OP_OSLICE: apply_oslice_operator(0); break;
    case OP_REFLECT: apply_reflect_operator(0); break;
    case OP_SEGMENT: apply_segment_operator(0); break;
    default: break;
    }
}

// Nothing is saved at this point: the question is put up with save_settings as its callback, and
// the answer decides there. The unused int is there to fit the action type of MenuItem.
void ask_save_settings(int) {
    ask_yes_no("Do you want to save your settings?  This wipes out previous settings.", save_settings);
}

void quit(int) { exit_cleanup(); }

void help_topic(int topic) { helpShowTopic(topic); }

void delete_window(int) { delete_active_window(1); }

// Rows appear in the menu in table order, as fill_menu makes the widgets one after the other. The
// third field is the help number given to set_help, and is not used for separators.
const MenuItem file_menu[] = {
    {"Select file . . .", "mainSelectFileButton", 24, "fileShow", nullptr, 0},
    {nullptr, "mainFileSeparator", 0, nullptr, nullptr, 0},
    {"Print window", "mainPrintButton", 25, "printPrintWindow", nullptr, 0},
    {"Set print options . . .", "mainPrintOptionsButton", 26, "printShow", nullptr, 0},
    {"Save window", "mainSaveButton", 27, "saveSaveWindow", nullptr, 0},
    {"Set save options . . .", "mainSaveOptionsButton", 29, "saveShow", nullptr, 0},
    {"Save movie . . .", "mainSaveMovieButton", 28, "movieShow", nullptr, 0},
    {nullptr, "mainPrintSaveSeparator", 0, nullptr, nullptr, 0},
    {"Save settings", "mainSaveSettingsButton", 30, nullptr, ask_save_settings, 0},
    {"Simulation . . .", "mainSimulationButton", 31, "simShow", nullptr, 0},
    {nullptr, "mainQuitSeparator", 0, nullptr, nullptr, 0},
    {"Quit", "mainQuitButton", 32, nullptr, quit, 0},
};

// Two rows do not go through the registry by name. Line-out passes 3, a number from the table in
// show_attribute_window, while Material passes an operator type and so opens the same window as
// "Material select" in the operator attributes menu.
const MenuItem controls_menu[] = {
    {"Animation . . .", "mainAnimateButton", 34, "animateShow", nullptr, 0},
    {"Annotation . . .", "mainAnnotationButton", 35, "annotShow", nullptr, 0},
    {"Blocks . . .", "mainBlocksButton", 36, "blockShow", nullptr, 0},
    {"Color table . . .", "mainColortableButton", 37, "colorShow", nullptr, 0},
    {"Expressions . . .", "mainExpressionsButton", 38, "exprShow", nullptr, 0},
    {"Groups . . .", "mainGroupsButton", 39, "groupShow", nullptr, 0},
    {"Lighting . . .", "mainLightingButton", 40, "lightShow", nullptr, 0},
    {"Line-out . . .", "mainLineOutAttribsButton", 41, nullptr, show_attribute_number, 3},
    {"Material . . .", "mainMaterialsButton", 42, nullptr, show_type_window, OP_MATSEL},
    {"Palette editor . . .", "mainPaletteButton", 43, "paletteShow", nullptr, 0},
    {"Powerwall . . .", "mainPowerwallButton", 44, "powerwallShow", nullptr, 0},
    {"Species . . .", "mainSpeciesButton", 45, "specShow", nullptr, 0},
};

const MenuItem extra_menu[] = {
    {"Command line . . .", "mainCliButton", 47, "cliShow", nullptr, 0},
    {"Command log . . .", "mainCommandButton", 48, "commandShow", nullptr, 0},
    {"Preferences . . .", "mainPreferencesButton", 49, "preferencesShow", nullptr, 0},
};

// For "On help" the number 63 stands twice, once as the entry's own help number and once as the
// topic to show. The manual rows pass 1, 2 and 3, the numbers that manual_address accepts.
const MenuItem help_menu[] = {
    {"On help . . .", "mainHelpButton", 63, nullptr, help_topic, 63},
    {"Getting Started . . .", "mainGettingStartedButton", 64, nullptr, open_manual, 1},
    {"User Manual . . .", "mainUserButton", 65, nullptr, open_manual, 2},
    {"Command Line Interface . . .", "mainCLIButton", 66, nullptr, open_manual, 3},
    {"Release notes . . .", "mainReleaseNotesButton", 68, "relnotesShow", nullptr, 0},
    {"Copyright . . .", "mainCopyrightButton", 67, "copyrightShow", nullptr, 0},
    {"Credits . . .", "mainCreditsButton", 69, "creditsShow", nullptr, 0},
};

// This table fills the Window menu of the menu bar, to which create_main_widgets then adds the
// Layout cascade. It is not mw.window_menu, the pulldown in the plots panel that holds the
// numbered window buttons.
const MenuItem window_menu[] = {
    {"Add", "mainAddButton", 51, "add_window", nullptr, 0},
    {"Delete", "mainDeleteButton", 52, nullptr, delete_window, 0},
    {"Clear all", "mainClearAllButton", 53, "clear_all_windows", nullptr, 0},
    {nullptr, "mainLayoutSeparator", 0, nullptr, nullptr, 0},
    {"Flip Main window", "mainFlipMainWindowButton", 54, "flip_main_window", nullptr, 0},
};

// The argument is the number of windows in the arrangement, the product of the label's two
// figures: "2 X 4" passes 8 and "3 X 3" passes 9. set_main_layout passes 1 or 2 to the same
// function.
const MenuItem layout_menu[] = {
    {"1 X 1", "main1x1Button", 56, nullptr, mainLayoutMenuCB, 1},
    {"2 X 1", "main2x1Button", 57, nullptr, mainLayoutMenuCB, 2},
    {"2 X 2", "main2x2Button", 58, nullptr, mainLayoutMenuCB, 4},
    {"2 X 4", "main2x4Button", 59, nullptr, mainLayoutMenuCB, 8},
    {"3 X 3", "main3x3Button", 60, nullptr, mainLayoutMenuCB, 9},
    {"4 X 4", "main4x4Button", 61, nullptr, mainLayoutMenuCB, 16},
};

const MenuItem operator_attribs_menu[] = {
    {"Arbitrary slice . . .", "mainAsliceAttribsButton", 127, nullptr, show_type_window, OP_ASLICE},
    {"Erase . . .", "mainEraseAttribsButton", 128, nullptr, show_type_window, OP_ERASE},
    {"Index select . . .", "mainIselectAttribsButton", 129, nullptr, show_type_window, OP_ISELECT},
    {"Material select . . .", "mainMatselAttribsButton", 130, nullptr, show_type_window, OP_MATSEL},
    {"Orthogonal slice . . .", "mainOsliceAttribsButton", 131, nullptr, show_type_window, OP_OSLICE},
    {"Reflect plot . . .", "mainReflectPAttribsButton", 132, nullptr, show_type_window, OP_REFLECT},
    {"Segment . . .", "mainSegmentAttribsButton", 133, nullptr, show_type_window, OP_SEGMENT},
};

const MenuItem operators_menu[] = {
    {"Arbitrary slice", "mainAsliceButton", 117, nullptr, apply_operator, OP_ASLICE},
    {"Erase", "mainEraseButton", 118, nullptr, apply_operator, OP_ERASE},
    {"Index select", "mainIselectButton", 119, nullptr, apply_operator, OP_ISELECT},
    {"Material select", "mainMaterialSelectButton", 120, nullptr, apply_operator, OP_MATSEL},
    {"Orthogonal slice", "mainOsliceButton", 121, nullptr, apply_operator, OP_OSLICE},
    {"Reflect plot", "mainReflectPlotButton", 122, nullptr, apply_operator, OP_REFLECT},
    {"Segment", "mainSegmentButton", 125, nullptr, apply_operator, OP_SEGMENT},
    {nullptr, "mainOperatorSeparator", 0, nullptr, nullptr, 0},
    {"Remove last", "mainRemoveLastButton", 124, "remove_last_operator", nullptr, 0},
    {"Remove all", "mainRemoveAllButton", 123, "remove_all_operators", nullptr, 0},
};

// The last field is a number from the table in show_attribute_window and not a PLOT_ code. Filled
// boundary passes 4, which that table turns into PLOT_SMAT, and Pick passes 7, which opens a
// registry window instead of a plot type's window.
const MenuItem plot_attribs_menu[] = {
    {"Block . . .", "mainBlockAttribsButton", 102, nullptr, show_attribute_number, 14},
    {"Boundary . . .", "mainBndAttribsButton", 103, nullptr, show_attribute_number, 1},
    {"Contour . . .", "mainIsoAttribsButton", 104, nullptr, show_attribute_number, 2},
    {"Curve . . .", "mainCurveAttribsButton", 105, nullptr, show_attribute_number, 13},
    {"Filled boundary . . .", "mainSmatAttribsButton", 106, nullptr, show_attribute_number, 4},
    {"Label . . .", "mainLabelAttribsButton", 107, nullptr, show_attribute_number, 5},
    {"Mesh . . .", "mainMeshAttribsButton", 108, nullptr, show_attribute_number, 6},
    {"Pick . . .", "mainPickAttribsButton", 109, nullptr, show_attribute_number, 7},
    {"Pseudocolor . . .", "mainPcAttribsButton", 110, nullptr, show_attribute_number, 9},
    {"Refline . . .", "mainReflineAttribsButton", 111, nullptr, show_attribute_number, 12},
    {"Surface . . .", "mainSurfAttribsButton", 112, nullptr, show_attribute_number, 10},
    {"Vector . . .", "mainVecAttribsButton", 113, nullptr, show_attribute_number, 11},
};

// One plot type in the Plots menu: cascade and menu are the widget names of the cascade button and
// of its pulldown. The pulldown is made empty by build_plots_panel, which has no use for its
// widget and passes null for it.
struct PlotCascade {
    const char *label, *cascade, *menu;
    int help, type;
};
const PlotCascade plot_cascades[] = {
    {"Block", "mainBlockButton", "mainBlockMenu", 101, PLOT_BLOCK},
    {"Boundary", "mainBndButton", "mainBndMenu", 93, PLOT_BND},
    {"Contour", "mainContourButton", "mainContourMenu", 95, PLOT_ISO},
    {"Filled boundary", "mainSmatButton", "mainSmatMenu", 94, PLOT_SMAT},
    {"Label", "mainLabelButton", "mainLabelMenu", 96, PLOT_LABEL},
    {"Mesh", "mainMeshButton", "mainMeshMenu", 97, PLOT_MESH},
    {"Pseudocolor", "mainPseudoColorButton", "mainPcMenu", 98, PLOT_PC},
    {"Surface", "mainSurfaceButton", "mainSurfaceMenu", 99, PLOT_SURF},
    {"Vector", "mainVectorButton", "mainVectorMenu", 100, PLOT_VEC},
};

// Filled by create_main_shell before the widgets are made. While it is null no_button3 does
// nothing and gives no sign of it, so menu buttons created earlier would keep their default
// handling of the third mouse button.
XtTranslations button3_none = nullptr;

void no_button3(Widget w) {
    if (button3_none) XtOverrideTranslations(w, button3_none);
}

// Taking the table by reference lets the compiler supply its length, so no count or end marker has
// to be kept in step with the rows. A pointer would not match this template.
template <std::size_t N>
void fill_menu(Widget menu, const MenuItem (&items)[N]) {
    for (const MenuItem &item : items) {
        // Separators must be dealt with before the rest of the loop, because they have no label to
        // set and get neither a help number nor a callback.
        if (!item.label) {
            XtVaCreateManagedWidget(item.name, xmSeparatorWidgetClass, menu, nullptr);
            continue;
        }
        Widget b = XtVaCreateManagedWidget(item.name, xmPushButtonWidgetClass, menu, nullptr);
        set_label_text(b, item.label);
        set_help(b, item.help);
        no_button3(b);
        // The callback keeps the entry's address, not a copy, so the table must outlive the menu.
        // The const_cast is needed because Xt client data is a plain pointer; menu_item_cb casts
        // it back to const and does not write through it.
        XtAddCallback(b, XmNactivateCallback, menu_item_cb, const_cast<MenuItem *>(&item));
    }
}

// A cascade with its pulldown in a menu bar (or menu).
Widget add_cascade(Widget bar, const char *cascade, const char *label, const char *menu_name, int help,
                   Widget *menu_out) {
    // The pulldown has to exist before the cascade button, which takes it as XmNsubMenuId on
    // creation. It is left unmanaged, as Motif posts it when the cascade is used. When bar is
    // itself a pulldown, the result is a submenu.
    Widget menu = XmCreatePulldownMenu(bar, const_cast<char *>(menu_name), nullptr, 0);
    Widget c = XtVaCreateManagedWidget(cascade, xmCascadeButtonWidgetClass, bar, XmNsubMenuId, menu, nullptr);
    if (label) set_label_text(c, label);
    // A help number of 0 means none. The active-window cascade uses this, its help being set on
    // the form around it.
    if (help) set_help(c, help);
    no_button3(c);
    if (menu_out) *menu_out = menu;
    // The cascade button is returned, and the pulldown to be filled goes out through menu_out,
    // which may be null.
    return c;
}

Widget menu_bar(const char *name, Widget parent) {
    // Motif's XmCreate functions return unmanaged widgets, unlike XtVaCreateManagedWidget, so the
    // bar would stay invisible without the next call.
    Widget bar = XmCreateMenuBar(parent, const_cast<char *>(name), nullptr, 0);
    XtManageChild(bar);
    return bar;
}

Widget push_button(const char *name, const char *label, Widget parent, int help, XtCallbackProc cb) {
    Widget b = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, parent, nullptr);
    // With a null label the button keeps the one it gets from its resources or its widget name.
    if (label) set_label_text(b, label);
    set_help(b, help);
    if (cb) XtAddCallback(b, XmNactivateCallback, cb, nullptr);
    return b;
}

Widget toggle(const char *name, const char *label, Widget parent, int help, XtCallbackProc cb) {
    Widget t = XtVaCreateManagedWidget(name, xmToggleButtonWidgetClass, parent, nullptr);
    set_label_text(t, label);
    set_help(t, help);
    // The callback runs when the user changes the toggle. Code that brings a toggle into line with
    // main_settings uses XmToggleButtonSetState with False, which does not call it, so settings
    // can be shown without sending commands again.
    XtAddCallback(t, XmNvalueChangedCallback, cb, nullptr);
    return t;
}

// Valid just for the call data of a toggle button's value-changed callback, since the pointer is
// cast without a check. The result is 0 or 1, ready to be stored in main_settings.
int toggle_state(XtPointer call) { return static_cast<XmToggleButtonCallbackStruct *>(call)->set ? 1 : 0; }

void auto_update_cb(Widget, XtPointer, XtPointer call) {
    main_settings.auto_update = toggle_state(call);
    // Switching the toggle on brings the windows up to date at once, so that changes made while it
    // was off are not left waiting. Switching it off applies nothing.
    if (main_settings.auto_update) auto_update_all();
}
void maintain_view_cb(Widget, XtPointer, XtPointer call) {
    main_settings.maintain_view = toggle_state(call);
    // The sense is reversed: maintaining the limits means that the engine must not autoscale.
    // Toggle on sends "view=off" and toggle off sends "view=on". The data toggle below works
    // alike, and read_main_settings sends the same pairs for saved values.
    send_command(main_settings.maintain_view ? "autoscale view=off\n" : "autoscale view=on\n");
}
void maintain_data_cb(Widget, XtPointer, XtPointer call) {
    main_settings.maintain_data = toggle_state(call);
    send_command(main_settings.maintain_data ? "autoscale data=off\n" : "autoscale data=on\n");
}
// This toggle and the next one record the choice and send no command when they change.
void apply_operators_cb(Widget, XtPointer, XtPointer call) { main_settings.apply_operators = toggle_state(call); }
void replace_plots_cb(Widget, XtPointer, XtPointer call) { main_settings.replace_plots = toggle_state(call); }

void hide_cb(Widget, XtPointer, XtPointer) { hide_show_plots(); }
void delete_cb(Widget, XtPointer, XtPointer) { delete_plots(); }
void draw_cb(Widget, XtPointer, XtPointer) { draw_plots(); }
void output_cb(Widget, XtPointer, XtPointer) { call_window_function("outputShow"); }

// The client data is the window number itself packed into the pointer, counted from 1, and not an
// address. The window is made active first, then the engine is told to bring it back from its
// icon: for window 3 the command is "windeicon 3".
void window_button_cb(Widget, XtPointer client, XtPointer) {
    int n = static_cast<int>(reinterpret_cast<long>(client));
    set_active_window(n, 1);
    char text[32];
    std::snprintf(text, sizeof text, "windeicon %d\n", n);
    send_command(text);
}

// The client data carries the command number from the table in build_files_panel, such as 2 for
// Play, not a pointer to anything.
void vcr_cb(Widget, XtPointer client, XtPointer) { animation_button(static_cast<int>(reinterpret_cast<long>(client))); }

// Returns the form inside, which is where children go. Callers that need the frame, as for the
// arrangement of the main form, get it with XtParent.
Widget frame_with_form(const char *frame, const char *form, Widget parent) {
    Widget f = XtVaCreateManagedWidget(frame, xmFrameWidgetClass, parent, nullptr);
    Widget inner = XtVaCreateManagedWidget(form, xmFormWidgetClass, f, nullptr);
    return inner;
}

// Sets the top and left sides and leaves right and bottom as they were. top_widget and left_widget
// are looked at when the matching side is XmATTACH_WIDGET, so null will do otherwise. As with any
// Motif form, w and the widgets it is attached to must be children of the same form.
void attach(Widget w, unsigned char top, Widget top_widget, unsigned char left, Widget left_widget, int top_offset = 5,
            int left_offset = 5) {
    XtVaSetValues(w, XmNtopAttachment, top, XmNtopOffset, top_offset, XmNleftAttachment, left, XmNleftOffset,
                  left_offset, nullptr);
    if (top == XmATTACH_WIDGET) XtVaSetValues(w, XmNtopWidget, top_widget, nullptr);
    if (left == XmATTACH_WIDGET) XtVaSetValues(w, XmNleftWidget, left_widget, nullptr);
}

// Creates the panel's widgets first and attaches them at the end, because an attachment can name a
// widget only once it exists. Callbacks here go to small wrappers or straight to the plot list's
// functions.
void build_plots_panel(Widget form) {
    Widget hide = push_button("mainHidePlotButton", "Hide/Show", form, 87, hide_cb);
    // XmNrecomputeSize False holds the button at 80 by 30, whatever its label would need. Delete
    // and Draw get the same size, which keeps the column even.
    XtVaSetValues(hide, XmNwidth, 80, XmNheight, 30, XmNrecomputeSize, False, nullptr);
    mw.apply_operators = toggle("mainApplyOperatorsToggle", "Apply operators to all plots", form, 91, apply_operators_cb);
    Widget maintain = XtVaCreateManagedWidget("mainMaintainLimitsForm", xmFormWidgetClass, form, nullptr);
    Widget maintain_label = XtVaCreateManagedWidget("mainMaintainLimitsLabel", xmLabelWidgetClass, maintain, nullptr);
    set_label_text(maintain_label, "Maintain limits");
    set_help(maintain_label, 90);
    mw.maintain_data = toggle("mainMaintainDataToggle", "Data", maintain, 90, maintain_data_cb);
    mw.maintain_view = toggle("mainMaintainViewToggle", "View", maintain, 90, maintain_view_cb);
    attach(mw.maintain_data, XmATTACH_FORM, nullptr, XmATTACH_WIDGET, maintain_label, 0);
    attach(mw.maintain_view, XmATTACH_FORM, nullptr, XmATTACH_WIDGET, mw.maintain_data, 0);
    Widget replace_update = XtVaCreateManagedWidget("mainReplaceUpdateForm", xmFormWidgetClass, form, nullptr);
    mw.auto_update = toggle("mainAutoUpdateToggle", "Auto update", replace_update, 84, auto_update_cb);
    mw.replace_plots = toggle("mainReplacePlotsToggle", "Replace plots", replace_update, 85, replace_plots_cb);
    attach(mw.replace_plots, XmATTACH_WIDGET, mw.auto_update, XmATTACH_FORM, nullptr, 0, 0);

    Widget operator_attribs_bar = menu_bar("mainOperatorAttribsMenuBar", form);
    // One variable serves for each pulldown in turn, and add_cascade overwrites it. The fill_menu
    // call must therefore follow its own add_cascade before the next one, or the entries land in
    // the wrong menu.
    Widget menu = nullptr;
    add_cascade(operator_attribs_bar, "mainOperatorAttribsCascadeButton", "Operator attributes",
                "mainOperatorAttribsMenu", 126, &menu);
    fill_menu(menu, operator_attribs_menu);
    mw.operators_menu_bar = menu_bar("mainOperatorsMenuBar", form);
    add_cascade(mw.operators_menu_bar, "mainOperatorsCascadeButton", "Operators", "mainOperatorsMenu", 116, &menu);
    fill_menu(menu, operators_menu);
    Widget variables_frame = XtVaCreateManagedWidget("mainVariablesFrame", xmFrameWidgetClass, form, nullptr);
    Widget variables_label = XtVaCreateManagedWidget("mainVariablesLabel", xmLabelWidgetClass, variables_frame, nullptr);
    set_label_text(variables_label, "Variables");
    set_help(variables_label, 115);
    // This menu hangs on a plain label, which has no activate callback and no cascade to post it.
    // A raw button-press handler does the work instead, with the menu as its client data;
    // popup_variables_menu then places and manages it.
    mw.variables_menu = XmCreatePopupMenu(variables_label, const_cast<char *>("mainVariablesMenu"), nullptr, 0);
    XtAddEventHandler(variables_label, ButtonPressMask, False, popup_variables_menu, mw.variables_menu);
    Widget plot_attribs_bar = menu_bar("mainPlotAttribsMenuBar", form);
    add_cascade(plot_attribs_bar, "mainPlotAttribsCascadeButton", "Plot attributes", "mainPlotAttribsMenu", 114,
                &menu);
    fill_menu(menu, plot_attribs_menu);
    mw.plots_menu_bar = menu_bar("mainPlotsMenuBar", form);
    add_cascade(mw.plots_menu_bar, "mainPlotsCascadeButton", "Plots", "mainPlotsMenu", 92, &menu);
    // The parent here is the Plots pulldown, still held in menu, and not the menu bar, so the plot
    // types become submenus of Plots.
    for (const PlotCascade &c : plot_cascades) add_cascade(menu, c.cascade, c.label, c.menu, c.help, nullptr);

    Widget active_label = XtVaCreateManagedWidget("mainActivePlotsLabel", xmLabelWidgetClass, form, nullptr);
    set_label_text(active_label, "Active plots");
    set_help(active_label, 86);
    Arg args[4];
    int n = 0;
    XtSetArg(args[n], XmNselectionPolicy, XmEXTENDED_SELECT); ++n;
    XtSetArg(args[n], XmNvisibleItemCount, 5); ++n;
    mw.plots_list = XmCreateScrolledList(form, const_cast<char *>("mainActivePlotsList"), args, static_cast<Cardinal>(n));
    XtVaSetValues(XtParent(mw.plots_list), XmNuserData, 0, nullptr);
    set_help(mw.plots_list, 86);
    // With extended selection the user may pick several plots at once, and this callback reports
    // such changes. The default action below it is Motif's double click.
    XtAddCallback(mw.plots_list, XmNextendedSelectionCallback, plots_list_select_cb, nullptr);
    XtAddCallback(mw.plots_list, XmNdefaultActionCallback, plots_list_default_cb, nullptr);
    XtManageChild(mw.plots_list);
    // XmCreateScrolledList returns the list, but the child of the form is the scrolled window
    // around it. Attachments must be set on that parent; on the list itself they would have no
    // effect on the form.
    Widget list_window = XtParent(mw.plots_list);
    Widget del = push_button("mainDeletePlotButton", "Delete", form, 88, delete_cb);
    Widget draw = push_button("mainDrawButton", "Draw", form, 89, draw_cb);
    mw.draw = draw;
    for (Widget b : {del, draw}) XtVaSetValues(b, XmNwidth, 80, XmNheight, 30, XmNrecomputeSize, False, nullptr);

    Widget active_form = XtVaCreateManagedWidget("mainActiveWindowForm", xmFormWidgetClass, form, nullptr);
    set_help(active_form, 83);
    Widget window_bar = menu_bar("mainWindowMenuBar", active_form);
    // The label "1" is a starting value that refresh_main_window replaces with the active window's
    // number. The pulldown is kept in mw because create_window_buttons fills it later.
    mw.window_cascade = add_cascade(window_bar, "mainWindowCascadeButton", "1", "mainWindowMenu", 0, &mw.window_menu);
    Widget window_label = XtVaCreateManagedWidget("mainWindowLabel", xmLabelWidgetClass, active_form, nullptr);
    set_label_text(window_label, ":::t\"Active\"\"window\"");
    set_help(window_label, 83);
    attach(window_label, XmATTACH_FORM, nullptr, XmATTACH_WIDGET, window_bar, 0);

    // Arrangement: menus and toggles in the upper rows, the list below.
    attach(mw.plots_menu_bar, XmATTACH_FORM, nullptr, XmATTACH_FORM, nullptr);
    attach(plot_attribs_bar, XmATTACH_FORM, nullptr, XmATTACH_WIDGET, mw.plots_menu_bar);
    attach(variables_frame, XmATTACH_FORM, nullptr, XmATTACH_WIDGET, plot_attribs_bar);
    attach(mw.operators_menu_bar, XmATTACH_WIDGET, mw.plots_menu_bar, XmATTACH_FORM, nullptr);
    attach(operator_attribs_bar, XmATTACH_WIDGET, mw.plots_menu_bar, XmATTACH_WIDGET, mw.operators_menu_bar);
    attach(replace_update, XmATTACH_WIDGET, mw.operators_menu_bar, XmATTACH_FORM, nullptr);
    attach(maintain, XmATTACH_WIDGET, mw.operators_menu_bar, XmATTACH_WIDGET, replace_update, 5, 15);
    attach(mw.apply_operators, XmATTACH_WIDGET, replace_update, XmATTACH_FORM, nullptr);
    attach(active_label, XmATTACH_WIDGET, mw.apply_operators, XmATTACH_FORM, nullptr);
    attach(list_window, XmATTACH_WIDGET, active_label, XmATTACH_FORM, nullptr, 2);
    // The list ends left of the active-window form, the widest of the column
    // of controls at its right; the column's top follows the list's label,
    // not the list, so that no attachment goes round in a circle.
    XtVaSetValues(list_window, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, active_form, XmNrightOffset, 5,
                  XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 5, nullptr);
    // Hide/Show, Delete, Draw and the active-window form hang one under another, and all are tied
    // to the right edge. The column thus keeps its place, and the list beside it takes up the
    // remaining width.
    XtVaSetValues(hide, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, active_label, XmNtopOffset, 2,
                  XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 5, nullptr);
    XtVaSetValues(del, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, hide, XmNtopOffset, 3, XmNrightAttachment,
                  XmATTACH_FORM, XmNrightOffset, 5, nullptr);
    XtVaSetValues(draw, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, del, XmNtopOffset, 3, XmNrightAttachment,
                  XmATTACH_FORM, XmNrightOffset, 5, nullptr);
    XtVaSetValues(active_form, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, draw, XmNtopOffset, 3,
                  XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 5, nullptr);
}

// Builds the file list, the file buttons, the time controls, the animation buttons and the output
// button. As in the plots panel, creation comes first and the attachments between the main parts
// last.
void build_files_panel(Widget form) {
    // The list keeps the width the window gives it: a long name scrolls
    // sideways rather than pushing the list's arrows out of the window.
    Arg args[2];
    int n = 0;
    XtSetArg(args[n], XmNvisibleItemCount, 1); ++n;
    XtSetArg(args[n], XmNlistSizePolicy, XmCONSTANT); ++n;
    mw.selected_files = XmCreateScrolledList(form, const_cast<char *>("mainSelectedFileList"), args, static_cast<Cardinal>(n));
    XtVaSetValues(XtParent(mw.selected_files), XmNuserData, 0, nullptr);
    set_help(mw.selected_files, 73);
    XtManageChild(mw.selected_files);
    Widget files_window = XtParent(mw.selected_files);
    mw.time_text = XtVaCreateManagedWidget("mainTimeText", xmTextFieldWidgetClass, form, XmNcolumns, 10, nullptr);
    set_help(mw.time_text, 81);
    // The scale reports whole numbers from 0 to 1000, not times, and its own number is switched
    // off because the text field beside it has that place. The same callback is tied to drag and
    // to value changed, so it runs both during a drag and at its end.
    mw.time_scale = XtVaCreateManagedWidget("mainTimeScale", xmScaleWidgetClass, form, XmNorientation, XmHORIZONTAL,
                                            XmNminimum, 0, XmNmaximum, 1000, XmNshowValue, False, XmNscaleHeight, 33,
                                            nullptr);
    set_help(mw.time_scale, 80);
    XtAddCallback(mw.time_scale, XmNvalueChangedCallback, time_scale_cb, nullptr);
    XtAddCallback(mw.time_scale, XmNdragCallback, time_scale_cb, nullptr);
    XtAddCallback(mw.time_text, XmNactivateCallback, time_text_cb, nullptr);
    Widget vcr = XtVaCreateManagedWidget("mainVCRControlsForm", xmFormWidgetClass, form, nullptr);
    // command is passed on to animation_button and equals the index main_vcr_button uses for the
    // same button, for example 3 for Stop and 4 for the fast-advance widget. The rows stand in
    // another order, which is the order on the screen from left to right.
    struct Vcr {
        const char *name;
        Widget *w;
        const char *const *icon;
        const char *const *insensitive;
        int help, command, width;
    } buttons[] = {{"mainFAdvButton", &mw.fadv, icon_fadv, icon_fadv_insensitive, 76, 4, 72},
                   {"mainPlayButton", &mw.play, icon_play, icon_play_insensitive, 78, 2, 70},
                   {"mainStopButton", &mw.stop, icon_stop, icon_stop_insensitive, 82, 3, 70},
                   {"mainBackButton", &mw.back, icon_back, icon_back_insensitive, 77, 1, 70},
                   {"mainFRevButton", &mw.frev, icon_frev, icon_frev_insensitive, 79, 0, 70}};
    // The previous button in the row. It is null for the first, which is attached to the form's
    // edge; the later ones are attached to their neighbour. XmNleftWidget has no effect while the
    // attachment is to the form, so passing null there is harmless.
    Widget left = nullptr;
    for (Vcr &b : buttons) {
        *b.w = XtVaCreateManagedWidget(
            b.name, xmPushButtonWidgetClass, vcr, XmNlabelType, XmPIXMAP, XmNlabelPixmap,
            make_widget_pixmap(vcr, b.icon), XmNlabelInsensitivePixmap, make_widget_pixmap(vcr, b.insensitive),
            XmNwidth, b.width, XmNheight, 30, XmNrecomputeSize, False, XmNtopAttachment, XmATTACH_FORM,
            XmNleftAttachment, left ? XmATTACH_WIDGET : XmATTACH_FORM, XmNleftWidget, left, nullptr);
        set_help(*b.w, b.help);
        // The number is widened to long before the cast so that it fits a pointer; vcr_cb undoes
        // both steps. Passing &b would not do, since the table is a local that is gone when the
        // button is pressed.
        XtAddCallback(*b.w, XmNactivateCallback, vcr_cb, reinterpret_cast<XtPointer>(static_cast<long>(b.command)));
        left = *b.w;
    }
    Widget files_label = XtVaCreateManagedWidget("mainSelectedFilesLabel", xmLabelWidgetClass, form, nullptr);
    set_label_text(files_label, "Selected files");
    set_help(files_label, 73);
    // A lambda without captures converts to an Xt callback. It is needed because overlay_file
    // takes no arguments; open_file_cb already has the callback form and is passed as it is.
    mw.overlay = push_button("mainOverlayButton", "Overlay", form, 71, [](Widget, XtPointer, XtPointer) {
        overlay_file();
    });
    mw.replace = push_button("mainReplaceButton", "Replace", form, 72, [](Widget, XtPointer, XtPointer) {
        replace_file();
    });
    mw.open = push_button("mainOpenButton", "Open", form, 70, open_file_cb);
    XtAddCallback(mw.selected_files, XmNbrowseSelectionCallback, file_list_select_cb, nullptr);
    // A double click on a file runs the same callback as the Open button.
    XtAddCallback(mw.selected_files, XmNdefaultActionCallback, open_file_cb, nullptr);
    XtVaSetValues(mw.overlay, XmNheight, 30, nullptr);
    XtVaSetValues(mw.replace, XmNheight, 30, nullptr);
    XtVaSetValues(mw.open, XmNwidth, 114, XmNheight, 30, XmNrecomputeSize, False, nullptr);
    mw.output_button = XtVaCreateManagedWidget("mainOutputButton", xmDrawnButtonWidgetClass, form, XmNlabelType,
                                               XmPIXMAP, XmNlabelPixmap, make_widget_pixmap(form, output_icon_normal),
                                               nullptr);
    set_help(mw.output_button, 74);
    XtAddCallback(mw.output_button, XmNactivateCallback, output_cb, nullptr);
    // Made but not managed, so it is hidden until show_busy_indicator manages it. XmRESIZE_NONE
    // holds its area at 46 by 42.
    mw.stopwatch = XtVaCreateWidget("mainStopWatchDrawingA", xmDrawingAreaWidgetClass, form, XmNwidth, 46,
                                    XmNheight, 42, XmNresizePolicy, XmRESIZE_NONE, nullptr);
    init_mainStopWatchDrawRoutines(mw.stopwatch);

    attach(files_label, XmATTACH_FORM, nullptr, XmATTACH_FORM, nullptr);
    attach(files_window, XmATTACH_WIDGET, files_label, XmATTACH_FORM, nullptr, 2);
    XtVaSetValues(files_window, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 5, nullptr);
    attach(mw.open, XmATTACH_WIDGET, files_window, XmATTACH_FORM, nullptr);
    attach(mw.overlay, XmATTACH_WIDGET, files_window, XmATTACH_WIDGET, mw.open);
    attach(mw.replace, XmATTACH_WIDGET, files_window, XmATTACH_WIDGET, mw.overlay);
    attach(mw.time_scale, XmATTACH_WIDGET, mw.open, XmATTACH_FORM, nullptr);
    // The text field is fixed to the right edge with its own width, and the scale stretches
    // between the left edge and that field. The text field does not refer back to the scale, which
    // keeps the attachments free of a circle.
    XtVaSetValues(mw.time_scale, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, mw.time_text, XmNrightOffset, 5,
                  nullptr);
    XtVaSetValues(mw.time_text, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, mw.open, XmNtopOffset, 5,
                  XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 5, nullptr);
    attach(vcr, XmATTACH_WIDGET, mw.time_scale, XmATTACH_FORM, nullptr);
    attach(mw.output_button, XmATTACH_WIDGET, vcr, XmATTACH_FORM, nullptr);
    attach(mw.stopwatch, XmATTACH_WIDGET, vcr, XmATTACH_WIDGET, mw.output_button);
    // The bottom attachment of the lowest row is what gives the panel's form its lower margin of 5
    // pixels.
    XtVaSetValues(mw.output_button, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 5, nullptr);
}

}  // namespace

// The patch number is shown when it is not 0. If parse_version finds 4, 1 and 2 in "4.1.2", the
// title is "Korvex 4.1.2"; for "4.1.0" it is "Korvex 4.1". A title longer than 63 characters is
// cut by snprintf.
std::string main_window_title(const char *version) {
    int major = 0, minor = 0, patch = 0;
    parse_version(version, &major, &minor, &patch);
    char title[64];
    if (patch != 0)
        std::snprintf(title, sizeof title, "Korvex %s", version);
    else
        std::snprintf(title, sizeof title, "Korvex %d.%d", major, minor);
    return title;
}

// Returns the form unmanaged. The caller manages it after its children are in place, so the layout
// is worked out once rather than after each addition. The frames are created before the menu bar
// and arranged at the end, from the bar downwards.
Widget create_main_widgets(Widget shell) {
    // The base of 3 lets set_main_layout place frames at thirds of the width; the vertical layout
    // made here uses no positions.
    Widget form = XtVaCreateWidget("mainForm", xmFormWidgetClass, shell, XmNfractionBase, 3, nullptr);
    set_help(form, 21);
    mw.form = form;
    Widget notepad = frame_with_form("mainNotepadFrame", "mainNotepadForm", form);
    // frame_with_form returned the inner form, so the frame that set_main_layout will move is its
    // parent.
    mw.notepad_frame = XtParent(notepad);
    set_help(mw.notepad_frame, 134);
    set_help(notepad, 134);
    mw.notepad_scrolled = XtVaCreateManagedWidget("mainNotepadScrolledWindow", xmScrolledWindowWidgetClass, notepad,
                                                  XmNscrollingPolicy, XmAUTOMATIC, XmNtopAttachment, XmATTACH_FORM,
                                                  XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                                                  XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    set_help(mw.notepad_scrolled, 134);
    mw.notepad_form = XtVaCreateManagedWidget("mainNotepadInnerForm", xmFormWidgetClass, mw.notepad_scrolled, nullptr);
    set_help(mw.notepad_form, 134);
    Widget plots = frame_with_form("mainPlotsFrame", "mainPlotsForm", form);
    mw.plots_frame = XtParent(plots);
    build_plots_panel(plots);
    Widget files = frame_with_form("mainFilesFrame", "mainFilesForm", form);
    mw.files_frame = XtParent(files);
    build_files_panel(files);

    mw.menu_bar = menu_bar("mainMenuBar", form);
    Widget menu = nullptr;
    add_cascade(mw.menu_bar, "mainFileCascadeButton", "File", "mainFileMenu", 23, &menu);
    fill_menu(menu, file_menu);
    add_cascade(mw.menu_bar, "mainControlsCascadeButton", "Controls", "mainControlsMenu", 33, &menu);
    fill_menu(menu, controls_menu);
    add_cascade(mw.menu_bar, "mainExtraCascadeButton", "Extra", "mainExtraMenu", 46, &menu);
    fill_menu(menu, extra_menu);
    Widget help = add_cascade(mw.menu_bar, "mainHelpCascadeButton", "Help", "mainHelpMenu", 62, &menu);
    fill_menu(menu, help_menu);
    add_cascade(mw.menu_bar, "mainWindowCascadeButton1", "Window", "mainWindowMenu1", 50, &menu);
    fill_menu(menu, window_menu);
    Widget layout = nullptr;
    // Here menu must still be the Window pulldown, since it serves as the parent of the Layout
    // cascade. Another add_cascade on the menu bar in between would move Layout into that other
    // menu.
    add_cascade(menu, "mainLayoutCascadeButton", "Layout", "mainLayoutMenu", 55, &layout);
    fill_menu(layout, layout_menu);
    // Motif puts the menu bar's help widget at the far end, so Help comes last on the screen
    // although Window is created after it.
    XtVaSetValues(mw.menu_bar, XmNmenuHelpWidget, help, nullptr);

    XtVaSetValues(mw.menu_bar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, nullptr);
    XtVaSetValues(mw.files_frame, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, mw.menu_bar, XmNleftAttachment,
                  XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    XtVaSetValues(mw.plots_frame, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, mw.files_frame,
                  XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    // The notepad is the one frame tied to the bottom as well, so it takes up the height that the
    // bar, files and plots leave over.
    XtVaSetValues(mw.notepad_frame, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, mw.plots_frame,
                  XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                  XmATTACH_FORM, nullptr);
    return form;
}

// Needs mw.window_menu, and therefore runs after create_main_widgets. Names count from 0 and
// labels from 1: for i = 2 the widget is "mainWindowButton2", its label is "3" and its callback
// gets 3.
void create_window_buttons() {
    for (int i = 0; i < ENGINE_WINDOWS; ++i) {
        char name[32], label[8];
        std::snprintf(name, sizeof name, "mainWindowButton%d", i);
        std::snprintf(label, sizeof label, "%d", i + 1);
        Widget b = XtVaCreateWidget(name, xmPushButtonWidgetClass, mw.window_menu, nullptr);
        set_label_text(b, label);
        no_button3(b);
        XtAddCallback(b, XmNactivateCallback, window_button_cb, reinterpret_cast<XtPointer>(static_cast<long>(i + 1)));
        // The first window's button alone is shown at the start. The others exist from now on and
        // are brought in or taken out by main_show_window_button.
        if (i == 0) XtManageChild(b);
        mw.window_buttons[i] = b;
    }
}

void main_show_window_button(int window, int show) {
    // Window numbers run from 1 to ENGINE_WINDOWS. The last test covers calls made before
    // create_window_buttons, when the array still holds nulls.
    if (window < 1 || window > ENGINE_WINDOWS || !mw.window_buttons[window - 1]) return;
    if (show)
        XtManageChild(mw.window_buttons[window - 1]);
    else
        XtUnmanageChild(mw.window_buttons[window - 1]);
}

// Registers pictures, converters and the menu translations before any widget exists, then makes
// the shell, its contents and the window buttons, and pops it up at the end. fill_menu and
// make_widget_pixmap depend on this preparation being done beforehand or run while the widgets are
// built, so keep it at the top.
Widget create_main_shell(Widget top, const char *geometry) {
    register_pixmap_slot(0, output_icon_normal);
    static const char *const *const vcr_icons[] = {icon_fadv, icon_fadv_insensitive, icon_play, icon_play_insensitive,
                                                   icon_stop, icon_stop_insensitive, icon_back, icon_back_insensitive,
                                                   icon_frev, icon_frev_insensitive};
    // Normal pictures in slots 2 to 6, insensitive ones in 7 to 11.
    for (int i = 0; i < 5; ++i) {
        // The table alternates normal and insensitive pictures, hence the steps of two. For i = 0
        // slot 2 gets icon_fadv and slot 7 its insensitive form; for i = 4 slots 6 and 11 get
        // entries 8 and 9, the icon_frev pair.
        register_pixmap_slot(2 + i, vcr_icons[2 * i]);
        register_pixmap_slot(7 + i, vcr_icons[2 * i + 1]);
    }
    register_xmstring_converters(XtWidgetToApplicationContext(top));
    button3_none = no_button3_translations(top);
    int x = 0, y = 0;
    unsigned int width = 0, height = 0;
    // XParseGeometry writes just the parts that the string contains, so the others keep the zeros
    // set above. Of the four values the height is used, as the shell's greatest height.
    XParseGeometry(geometry, &x, &y, &width, &height);
    // The shell may not be made taller than the screen area allows; a
    // minimum above that maximum would leave the window manager no size.
    int max_height = static_cast<int>(height);
    // For a given height of 900 the limits are 700 and 900. A height of 650 lies under the usual
    // minimum, so both limits become 650 and the height is fixed.
    int min_height = max_height > 0 && max_height < 700 ? max_height : 700;
    std::string title = main_window_title(KORVEX_VERSION);
    Arg args[16];
    int n = 0;
    // The argument list holds a pointer into title, so the string has to stay in scope until the
    // shell has been created.
    XtSetArg(args[n], XmNtitle, title.c_str()); ++n;
    XtSetArg(args[n], XmNiconName, "Korvex"); ++n;
    // Equal minimum and maximum widths stop the user from changing the width. set_main_layout
    // lifts these limits for the horizontal layout and puts them back for the vertical one.
    XtSetArg(args[n], XmNminWidth, 371); ++n;
    XtSetArg(args[n], XmNmaxWidth, 371); ++n;
    XtSetArg(args[n], XmNminHeight, min_height); ++n;
    XtSetArg(args[n], XmNmaxHeight, max_height); ++n;
    XtSetArg(args[n], XmNgeometry, geometry); ++n;
    XtSetArg(args[n], XmNx, 8); ++n;
    XtSetArg(args[n], XmNy, 32); ++n;
    // Without this, closing the window from the window manager would destroy the shell, and the
    // widgets kept in mw would dangle.
    XtSetArg(args[n], XmNdeleteResponse, XmDO_NOTHING); ++n;
    if (private_colormap) {
        XtSetArg(args[n], XmNcolormap, colormap_in_use); ++n;
    }
    mw.shell = XtCreatePopupShell("mainShell", topLevelShellWidgetClass, top, args, static_cast<Cardinal>(n));
    // The number 21 is the help number that create_main_widgets gives the main form, passed inside
    // the pointer.
    XtAddEventHandler(mw.shell, ButtonReleaseMask, False, widgetHelpEventCB, reinterpret_cast<XtPointer>(21L));
    XtAddEventHandler(mw.shell, StructureNotifyMask, False, main_structure_cb, nullptr);
    Widget form = create_main_widgets(mw.shell);
    XtManageChild(form);
    create_window_buttons();
    // Called after the window buttons are made, so that the whole widget tree exists, and before
    // the shell appears on the screen.
    apply_private_colors(mw.shell);
    XtPopup(mw.shell, XtGrabNone);
    return mw.shell;
}

// The order matters: widgets are created, frame sizes measured, and only then are the settings
// read, because a saved "layout" of "horizontal" makes read_main_settings call set_main_layout,
// which works from those sizes.
Widget main_window_init(Widget top, const char *geometry) {
    korvex_top_level = top;
    create_main_shell(top, geometry);
    // These controls start out insensitive. Accessors such as main_file_button and main_vcr_button
    // hand the widgets to other code.
    for (Widget w : {mw.open, mw.replace, mw.overlay, mw.time_scale, mw.time_text, mw.frev, mw.back, mw.stop, mw.play,
                     mw.fadv, mw.plots_menu_bar, mw.operators_menu_bar})
        XtSetSensitive(w, False);
    register_pixmap_slot(0, output_icon_normal);
    register_pixmap_slot(1, output_icon_new);
    make_widget_pixmap(mw.shell, output_icon_normal);
    make_widget_pixmap(mw.shell, output_icon_new);
    // XtPopup has realized the shell by now, so the sizes are real ones. Measured after a change
    // to the horizontal layout they would describe stretched frames, and a later return to the
    // vertical layout would get a wrong height.
    XtVaGetValues(mw.files_frame, XmNheight, &mw.files_height, XmNwidth, &mw.files_width, nullptr);
    XtVaGetValues(mw.plots_frame, XmNheight, &mw.plots_height, nullptr);
    XtVaGetValues(mw.notepad_frame, XmNheight, &mw.notepad_height, nullptr);
    XtVaGetValues(mw.menu_bar, XmNheight, &mw.menu_height, nullptr);
    read_main_settings();
    // False keeps the callbacks from running. read_main_settings has already sent the autoscale
    // commands, and a callback here would send them a second time or start auto_update_all.
    XmToggleButtonSetState(mw.auto_update, main_settings.auto_update, False);
    XmToggleButtonSetState(mw.maintain_view, main_settings.maintain_view, False);
    XmToggleButtonSetState(mw.maintain_data, main_settings.maintain_data, False);
    XmToggleButtonSetState(mw.apply_operators, main_settings.apply_operators, False);
    XmToggleButtonSetState(mw.replace_plots, main_settings.replace_plots, False);
    paletteReadConfig();
    paletteSendCommand(0, 1, 1);
    return mw.shell;
}

// Null before create_main_shell has run, as are the widgets returned by the accessors that follow.
Widget main_shell_widget() { return mw.shell; }
Widget main_active_plots_list() { return mw.plots_list; }
Widget main_draw_button() { return mw.draw; }

// No separate flag is kept: the button's present background tells whether it is highlighted.
// Repeated calls with the same argument therefore change nothing.
void main_show_undrawn(int undrawn) {
    // Draw stands out in its armed colour while plots wait for it.  (A
    // default button's frame would grow it by 12 pixels each way, or, kept
    // to its 80 by 30, cut its label.)
    if (!mw.draw) return;
    Pixel background = 0, armed = 0;
    XtVaGetValues(mw.draw, XmNbackground, &background, XmNarmColor, &armed, nullptr);
    if (undrawn && background != armed) {
        // Saved only on the way into the highlight. A second call with undrawn set finds the armed
        // colour already in place and skips this branch, so the saved colour cannot be replaced by
        // the armed one.
        mw.draw_background = background;
        XtVaSetValues(mw.draw, XmNbackground, armed, nullptr);
    } else if (!undrawn && background == armed && armed != mw.draw_background) {
        // Reached when the button shows its armed colour and a different colour was saved. If the
        // two colours are the same to begin with, neither branch acts.
        XtVaSetValues(mw.draw, XmNbackground, mw.draw_background, nullptr);
    }
}
Widget main_notepad_form() { return mw.notepad_form; }
Widget main_output_button() { return mw.output_button; }
Widget main_selected_files_list() { return mw.selected_files; }
Widget main_time_scale() { return mw.time_scale; }
Widget main_time_text() { return mw.time_text; }
// 0 is Open, 1 Replace and 2 Overlay, which is not their order on the screen. Other numbers give
// null.
Widget main_file_button(int button) {
    Widget buttons[] = {mw.open, mw.replace, mw.overlay};
    return button >= 0 && button < 3 ? buttons[button] : nullptr;
}
Widget main_plots_menu_bar() { return mw.plots_menu_bar; }
Widget main_operators_menu_bar() { return mw.operators_menu_bar; }
// The index equals the command numbers of the VCR table: 0 frev, 1 back, 2 play, 3 stop, 4 fadv.
// Other numbers give null, which callers have to expect.
Widget main_vcr_button(int button) {
    Widget buttons[] = {mw.frev, mw.back, mw.play, mw.stop, mw.fadv};
    return button >= 0 && button < 5 ? buttons[button] : nullptr;
}

// Clears the whole record to 0, so a field added later starts as off unless it is set here. It
// leaves the widgets alone; refresh_main_window brings the toggles into line.
void reset_main_settings() {
    main_settings = MainSettings{};
    main_settings.navigate_bbox = 1;
    main_settings.apply_operators = 1;
}

// Changes just the settings that the section names; the rest keep the values they had, and without
// a section nothing happens. If a key occurs twice, the later entry in the list wins.
void read_main_settings() {
    struct OnOff {
        const char *key;
        int *flag;
    } on_off[] = {{"autoupdate", &main_settings.auto_update},      {"full_frame", &main_settings.full_frame},
                  {"spin_mode", &main_settings.spin_mode},         {"perspective", &main_settings.perspective},
                  {"applyoperators", &main_settings.apply_operators}, {"drawmode", &main_settings.replace_plots}};
    for (ConfigEntry *e = config_find_section("main"); e; e = e->next) {
        // A value that is neither "on" nor "off" leaves the flag as it was, rather than counting
        // as off. Note that the key "drawmode" sets replace_plots.
        bool on = !std::strcmp(e->value, "on"), off = !std::strcmp(e->value, "off");
        for (OnOff &o : on_off)
            if (!std::strcmp(e->key, o.key) && (on || off)) *o.flag = on ? 1 : 0;
        // The two maintain keys stand outside the table because the engine has to be told as well,
        // in the reversed sense used by the toggle callbacks.
        if (!std::strcmp(e->key, "maintainview") && (on || off)) {
            main_settings.maintain_view = on;
            send_command(on ? "autoscale view=off\n" : "autoscale view=on\n");
        } else if (!std::strcmp(e->key, "maintaindata") && (on || off)) {
            main_settings.maintain_data = on;
            send_command(on ? "autoscale data=off\n" : "autoscale data=on\n");
        } else if (!std::strcmp(e->key, "layout")) {
            if (!std::strcmp(e->value, "vertical")) {
                // The window is built vertically, so this value needs no rearrangement, while
                // "horizontal" has to move the frames.
                main_settings.layout = 0;
            } else if (!std::strcmp(e->value, "horizontal")) {
                main_settings.layout = 1;
                set_main_layout(1);
            }
        } else if (!std::strcmp(e->key, "navigate_bbox")) {
            if (!std::strcmp(e->value, "bbox")) main_settings.navigate_bbox = 1;
            if (!std::strcmp(e->value, "normal")) main_settings.navigate_bbox = 0;
        }
    }
}

// May be called before the window exists: the widget part is skipped, but the plot list and
// variable menus are refreshed in either case. The toggles are set without their callbacks, so a
// refresh sends no toggle commands.
void refresh_main_window() {
    if (mw.selected_files) {
        // Every open file, not the window's own alone: the list is where
        // Open, Overlay and Replace find the file to use.
        refill_file_list();
        XmToggleButtonSetState(mw.auto_update, main_settings.auto_update, False);
        XmToggleButtonSetState(mw.maintain_view, main_settings.maintain_view, False);
        XmToggleButtonSetState(mw.maintain_data, main_settings.maintain_data, False);
        XmToggleButtonSetState(mw.apply_operators, main_settings.apply_operators, False);
        XmToggleButtonSetState(mw.replace_plots, main_settings.replace_plots, False);
        set_label_text(mw.window_cascade, std::to_string(active_window).c_str());
        refresh_window_time_controls();
    }
    refresh_plot_list();
    update_variable_menus();
    rebuild_variable_menus();
}

// Takes one line from the engine, such as "menu navigate=bbox", and copies the setting into
// main_settings. Lines without the "menu " prefix or without a "=" or "," are ignored. The work is
// done on a copy, so the caller's line stays as it was.
void proc_menu_message(char *line) {
    if (std::strncmp(line, "menu ", 5) != 0) return;
    std::string text(line + 5);
    std::size_t end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    // The first of the two signs ends the key. In "menu invert, winset=3" that is the comma, so
    // the key is "invert" and the value is " winset=3" with its blank.
    std::size_t sep = text.find_first_of("=,");
    if (sep == std::string::npos) return;
    std::string key = text.substr(0, sep), value = text.substr(sep + 1);
    // Blanks between the key and the sign are cut off here. The value is kept as it is and must
    // match exactly.
    std::size_t blank = key.find_first_of(" \t");
    if (blank != std::string::npos) key.resize(blank);
    auto on_off = [&](int &flag) {
        if (value == "on") flag = 1;
        if (value == "off") flag = 0;
    };
    if (key == "fullframe") {
        on_off(main_settings.full_frame);
    } else if (key == "spinmode") {
        on_off(main_settings.spin_mode);
    } else if (key == "perspective") {
        on_off(main_settings.perspective);
    } else if (key == "navigate") {
        if (value == "normal") main_settings.navigate_bbox = 0;
        if (value == "bbox") main_settings.navigate_bbox = 1;
    } else if (key == "invert") {
        int window = 0;
        // One character, the blank after the comma, is skipped before the match, and the size test
        // makes sure that something follows it. From " winset=3" the window number 3 is read; when
        // the match fails no colours are swapped.
        if (value.size() > 1 && std::sscanf(value.c_str() + 1, "winset=%d", &window) == 1) paletteSwapColors(window);
    }
}

// Sends the active window's four view settings in one string, led by winset. With window 1 and the
// values of reset_main_settings it begins "winset 1; fullframe off; spinmode off;navigate bbox;".
void send_view_mode() {
    char text[160];
    std::snprintf(text, sizeof text, "winset %d; fullframe %s; spinmode %s;navigate %s; perspective %s; ", active_window,
                  main_settings.full_frame ? "on" : "off", main_settings.spin_mode ? "on" : "off",
                  main_settings.navigate_bbox ? "bbox" : "normal", main_settings.perspective ? "on" : "off");
    send_command(text);
}

// Answers whether it is clear which plot a change of this type is meant for: yes if a matching
// plot is selected, or if there is exactly one. Two mesh plots with neither selected give 0, while
// a single unselected one gives 1.
int window_has_plot_type(int window, int by_operator, int type) {
    if (window < 1 || window >= WINDOW_TABLE_SIZE) return 0;
    int matching = 0;
    bool selected = false;
    for (PlotRecord *p = window_table[window].plots; p; p = p->next) {
        // With by_operator set, the first operator in the plot's list is compared and later ones
        // are not looked at. A plot without operators counts as -1.
        int t = by_operator ? (p->operators ? p->operators->type : -1) : p->type;
        if (t != type) continue;
        ++matching;
        selected = selected || p->selected;
    }
    return selected || matching == 1;
}

// Applies the control windows first, then operator and plot attributes, and draws last, so that
// the drawing takes in what was applied before it.
void auto_update_all() {
    static const char *const controls[] = {"animateApply", "annotApply", "blockApply", "colorApply", "exprApply",
                                           "groupApply", "lineoutApply", "preferencesApply", "pickApply",
                                           "powerwallApply", "printApply", "saveApply", "specApply"};
    // The function is looked up and tested instead of being called by name, so a name that
    // window_function does not find is simply skipped.
    for (const char *name : controls)
        if (void (*f)() = window_function(name)) f();
    // For a type to be applied its window must have been created, and window_has_plot_type must
    // find a clear target in the active window. created points to the window's own flag, which is
    // why both the pointer and its value are tested.
    static const int operator_types[] = {OP_ASLICE, OP_ERASE, OP_ISELECT, OP_MATSEL, OP_OSLICE, OP_REFLECT};
    for (int t : operator_types)
        if (type_windows[t].created && *type_windows[t].created && window_has_plot_type(active_window, 1, t))
            type_windows[t].apply();
    static const int plot_types[] = {PLOT_BLOCK, PLOT_BND, PLOT_CURVE, PLOT_ISO, PLOT_LABEL, PLOT_MESH,
                                     PLOT_PC, PLOT_REFL, PLOT_SMAT, PLOT_SURF, PLOT_VEC};
    for (int t : plot_types)
        if (type_windows[t].created && *type_windows[t].created && window_has_plot_type(active_window, 0, t))
            type_windows[t].apply();
    // One undrawn plot is enough: draw_window is called for the whole window, so the loop stops
    // after the first find. If each plot is drawn already, no draw is requested.
    for (PlotRecord *p = window_table[active_window].plots; p; p = p->next)
        if (!(p->flags & PLOT_DRAWN)) {
            draw_window(active_window, 0, 0, 0);
            break;
        }
}

void show_busy_indicator(int on) {
    // Covers calls made before the window is built.
    if (!mw.stopwatch) return;
    if (on)
        XtManageChild(mw.stopwatch);
    else
        XtUnmanageChild(mw.stopwatch);
}

// Opens the menu under its label like a pulldown. For a label 30 high whose top is at 400 on a
// screen of 1000, a menu of 200 opens at 430. With the label's top at 900 it would end at 1130, so
// it moves up by 230 to 700 and ends where the label begins.
void popup_variables_menu(Widget w, XtPointer menu, XEvent *event, Boolean *) {
    if (event->type != ButtonPress || event->xbutton.button != Button1) return;
    // Asked for once and kept for later calls; 0 means not yet known.
    static int screen_height = 0;
    if (!screen_height) screen_height = DisplayHeight(XtDisplay(w), DefaultScreen(XtDisplay(w)));
    auto m = static_cast<Widget>(menu);
    Dimension label_width = 0, label_height = 0, menu_height = 0;
    XtVaGetValues(w, XmNwidth, &label_width, XmNheight, &label_height, nullptr);
    XtVaGetValues(m, XmNheight, &menu_height, nullptr);
    // The pointer's position on the screen minus its position in the label gives the label's
    // corner on the screen, wherever in the label the press was. Adding the height gives the lower
    // edge.
    int top = event->xbutton.y_root - event->xbutton.y + label_height;
    int left = event->xbutton.x_root - event->xbutton.x;
    if (top + menu_height > screen_height) top -= menu_height + label_height;
    // The menu fits neither below nor above. A menu of 950 with the label's top at 400 comes out
    // at -550, so it is set to end at the bottom of the screen, at 50, and moved right by the
    // label's width to leave the label uncovered.
    if (top < 0) {
        top = screen_height - menu_height;
        left += label_width;
    }
    // The position has to be set first, because managing a popup menu is what puts it on the
    // screen.
    XtVaSetValues(m, XmNx, left, XmNy, top, nullptr);
    XtManageChild(m);
}

// Turns an attribute number into a window. Rows with a name go through the registry and carry -1
// as their type; the others use the plot type's own window. An unknown number, such as "8", opens
// nothing.
void show_attribute_window(const char *number) {
    static const struct {
        const char *number;
        int type;
        const char *window;
    } windows[] = {{"1", PLOT_BND, nullptr},    {"2", PLOT_ISO, nullptr},   {"3", -1, "lineoutShow"},
                   {"4", PLOT_SMAT, nullptr},   {"5", PLOT_LABEL, nullptr}, {"6", PLOT_MESH, nullptr},
                   {"7", -1, "pickShow"},       {"9", PLOT_PC, nullptr},    {"10", PLOT_SURF, nullptr},
                   {"11", PLOT_VEC, nullptr},   {"12", PLOT_REFL, nullptr}, {"13", PLOT_CURVE, nullptr},
                   {"14", PLOT_BLOCK, nullptr}};
    for (const auto &w : windows) {
        // The numbers are compared as text, so "1" does not match "10", and "01" matches nothing.
        // They are all different, so at most one window opens.
        if (std::strcmp(w.number, number) != 0) continue;
        if (w.window)
            call_window_function(w.window);
        else
            show_type_window(w.type);
    }
}

void draw_plots() { draw_window(active_window, 0, 0, 0); }

// Rearranges the three frames and sizes the shell to suit, from the sizes main_window_init
// measured. Before the form exists it does no more than pass the window count on to
// mainLayoutMenuCB.
void set_main_layout(int horizontal) {
    if (!mw.form) {
        mainLayoutMenuCB(horizontal ? 2 : 1);
        return;
    }
    // The form is taken out of management while its attachments change and put back at the end, so
    // the half-changed states are not laid out on the screen.
    XtUnmanageChild(mw.form);
    if (!horizontal) {
        // The files frame keeps its top attachment to the menu bar in both layouts, so it is not
        // set here. Giving up the bottom attachment lets the frame return to its natural height.
        XtVaSetValues(mw.files_frame, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                      XmNbottomAttachment, XmATTACH_NONE, XmNleftOffset, 0, XmNrightOffset, 0, nullptr);
        XtVaSetValues(mw.plots_frame, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, mw.files_frame,
                      XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                      XmATTACH_NONE, XmNtopOffset, 0, XmNleftOffset, 0, XmNrightOffset, 0, nullptr);
        XtVaSetValues(mw.notepad_frame, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, mw.plots_frame,
                      XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                      XmATTACH_FORM, XmNtopOffset, 0, XmNleftOffset, 0, XmNrightOffset, 0, XmNbottomOffset, 0,
                      nullptr);
        // Together the three frames and the menu bar give the full height of the stack, used both
        // as the new height and as its upper limit. The width goes back to the fixed 371.
        int height = mw.files_height + mw.plots_height + mw.notepad_height + mw.menu_height;
        XtVaSetValues(mw.shell, XmNminWidth, 371, XmNmaxWidth, 371, XmNwidth, 371, XmNminHeight, 700, XmNmaxHeight,
                      height, XmNheight, height, nullptr);
    } else {
        // The frames that depend on the file frame let go of it first, so
        // that no step of the change leaves the form contradictory.
        XtVaSetValues(mw.form, XmNfractionBase, 3, nullptr);
        // An opposite-widget attachment lines up the tops of the two frames instead of putting one
        // below the other. Position 2 of 3 starts the notepad two thirds of the way across.
        XtVaSetValues(mw.notepad_frame, XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, mw.files_frame,
                      XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, 2, XmNrightAttachment, XmATTACH_FORM,
                      XmNbottomAttachment, XmATTACH_FORM, XmNtopOffset, 0, XmNleftOffset, 0, XmNrightOffset, 0,
                      XmNbottomOffset, 0, nullptr);
        // The middle third, from position 1 to 2, again with its top level with that of the files
        // frame.
        XtVaSetValues(mw.plots_frame, XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, mw.files_frame,
                      XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, 1, XmNrightAttachment,
                      XmATTACH_POSITION, XmNrightPosition, 2, XmNbottomAttachment, XmATTACH_FORM, XmNtopOffset,
                      0, XmNleftOffset, 0, XmNrightOffset, 0, XmNbottomOffset, 0, nullptr);
        // Comes last, after the other two frames have stopped hanging below it. It takes the first
        // third and now reaches to the bottom.
        XtVaSetValues(mw.files_frame, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_POSITION,
                      XmNrightPosition, 1, XmNbottomAttachment, XmATTACH_FORM, XmNleftOffset, 0, XmNrightOffset, 0,
                      XmNbottomOffset, 0, nullptr);
        // Unset limits are the shell's "no limit" value (XtUnspecifiedShellInt).
        int higher = mw.files_height > mw.plots_height ? mw.files_height : mw.plots_height;
        // The limits are lifted in the same call that widens the shell, since the old maximum
        // width would not allow three columns: a measured width of 371 gives 1113. The height is
        // the bar plus the taller of files and plots; the notepad takes what height that leaves
        // it.
        XtVaSetValues(mw.shell, XmNminWidth, -1, XmNmaxWidth, -1, XmNminHeight, -1, XmNmaxHeight, -1, XmNwidth,
                      3 * mw.files_width, XmNheight, mw.menu_height + higher, nullptr);
    }
    XtManageChild(mw.form);
    // Before realization the shell has no X window to raise.
    if (XtIsRealized(mw.shell)) XRaiseWindow(XtDisplay(mw.shell), XtWindow(mw.shell));
    // Passes 2 for horizontal and 1 for vertical, the same arguments as the "2 X 1" and "1 X 1"
    // entries of the Layout menu.
    mainLayoutMenuCB(horizontal ? 2 : 1);
}
