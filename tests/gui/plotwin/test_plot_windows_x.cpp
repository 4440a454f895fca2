// The pseudocolor plot window in this process on an X server: its
// command texts, text fields, settings, hints, refusals, and the real
// engine taking its texts.  Widgets are found by name and driven through
// their callbacks; the command text is captured instead of sent.
#include <gtest/gtest.h>

#include <Xm/List.h>
#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/link_lines.h"
#include "common/xui/hints.h"
#include "gui/controls/species_select.h"
#include "gui/plotwin/attr_windows.h"
#include "gui/plotwin/op_windows.h"
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/main_window.h"
#include "gui/shell/notepad.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/query.h"
#include "gui/shell/reader.h"
#include "gui/shell/registry.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/window_driver.h"

namespace {

// This name and the next are references rather than copies, so they show whatever the driver
// stores in its own variables later, even after the statics of this file are set up.
XtAppContext &app = kvxtest::driver_app;
Widget &top = kvxtest::driver_top;
using namespace kvxtest;

// Shell names that SetUp destroys before each test. A window that gets a test here needs its shell
// in this list, or its widgets and their contents carry over into the next test.
const char *const shells[] = {"pcShell",      "meshShell",   "vecShell",      "surfShell",    "smatShell",
                              "osliceShell",  "reflectpShell", "segmentShell", "reflShell",  "lineoutShell",
                              "pickShell",    "matselShell"};
// Notepad keys in the same order as the shells above: the tenth, 9, belongs to the line-out window
// and the last, 15, to the material selection window, as the posting test shows. SetUp walks the
// two arrays separately, so nothing indexes one by the other, but a new window needs an entry in
// both.
const int keys[] = {18, 16, 27, 26, 25, 17, 23, 24, 21, 9, 19, 15};

// Fixture for windows that keep their state in globals: the window table, the settings list, the
// main settings and the current records. Since the tests share one process, SetUp has to put these
// back by hand. A test then builds a window, adds plots with plot(), drives widgets and compares
// what sent() returns.
class PlotWindows : public ::testing::Test {
protected:
    // The order matters. Posted panels are taken off the notepad first, then the shells are
    // destroyed, then the records and tables behind them are reset. Only after that is window 1
    // made usable, and the capture starts last so that nothing sent by the reset shows up in a
    // test.
    void SetUp() override {
        for (int key : keys) notepad_unpost(key, nullptr);
        // The inner loop runs until find() returns null, because an earlier test may have left
        // more than one shell of that name. It ends because XtDestroyWidget, called outside event
        // dispatch, finishes the destruction before it returns.
        for (const char *shell : shells)
            while (Widget w = find(shell)) XtDestroyWidget(w);
        attr_windows_reset();
        // The Init functions read the settings list, so entries added by an earlier test would
        // otherwise become this test's defaults.
        config_free();
        clear_plots();
        reset_window_table();
        // The table was reset one line up, so window 1 has to be marked open and in use again
        // before plots can be added to it as the active window.
        window_table[1].open = window_table[1].in_use = 1;
        // The list is absent while the main window has not been built, hence the test for null.
        if (Widget list = main_active_plots_list()) XmListDeleteAllItems(list);
        reset_main_settings();
        window_table[1].current_file = 0;
        active_window = 1;
        // The centering test sets this to 4, which greys controls. Both SetUp and TearDown restore
        // -1 so that the value does not reach another test.
        graphics_driver = -1;
        gui_calls().clear();
        // Answers No to a question an earlier test may have left open. Otherwise the next
        // answer_yes_no(1) could meet that old question instead of the one its own test raised.
        answer_yes_no(0);
        // Has to follow reset_main_settings. With this off, a window asks before it adds a missing
        // operator, which is the path the slice, reflect and material tests check.
        main_settings.apply_operators = 0;
        capture.start();
    }
    // Stops the capture before the plots go. The two tests that run the real engine have already
    // stopped it themselves, so stop() is called a second time there.
    void TearDown() override {
        capture.stop();
        clear_plots();
        config_free();
        graphics_driver = -1;
    }
    // Returns what was captured since the last call and empties the capture. A bare sent()
    // therefore discards earlier commands, and sent() compared with "" proves that a step sent
    // nothing.
    std::string sent() { return capture.take(); }
    // Adds a plot to the active window, marks it drawn and throws away whatever adding it sent, so
    // that the next sent() holds only the test's own commands. New plots come selected; tests that
    // need otherwise clear the flag. The record stays in the window's list and goes with
    // clear_plots, so a test must not free it while it is still linked.
    PlotRecord *plot(int type, const char *variable) {
        PlotRecord *p = add_plot(0, type, variable);
        p->flags |= PLOT_DRAWN;
        sent();
        return p;
    }
    CommandCapture capture;
};

// An operator node that owns a copy of the name and takes the record.
OperatorNode *operator_node(int type, const char *name, void *record, OperatorNode *next) {
    // calloc zeroes the members not set below, and together with strdup it keeps the node on the C
    // heap, where free_operator_chain can release it.
    auto *n = static_cast<OperatorNode *>(std::calloc(1, sizeof(OperatorNode)));
    n->name = strdup(name);
    n->type = type;
    n->attributes = record;
    // The new node goes in front: passing a plot's chain as next and storing the result back
    // prepends an operator. The variable node stays at the end.
    n->next = next;
    return n;
}

// The last link of a chain. It has no record and no successor, and its name is the variable that
// the command texts quote.
OperatorNode *variable_node(const char *name) { return operator_node(OP_VARIABLE, name, nullptr, nullptr); }

// A settings section's entries, "key=value", in order.
std::vector<std::string> section_entries(const char *section) {
    std::vector<std::string> entries;
    // A section that does not exist gives a null start and so an empty vector. The value is
    // appended as a C string, so an entry must not hold a null value.
    for (ConfigEntry *e = config_find_section(section); e; e = e->next)
        entries.push_back(std::string(e->key) + "=" + e->value);
    return entries;
}

// A window's command text for a plot of a variable with a copy of a record.
std::string plot_text(int type, const void *record, std::size_t size, const char *variable) {
    // The record lives on the stack and starts zeroed, so only the parts hung on it are released
    // below, and free_plot must not be used on it.
    PlotRecord p{};
    p.type = type;
    p.operators = variable_node(variable);
    p.attributes = std::malloc(size);
    // A plain byte copy: pointers inside the record would be shared with the caller's, not
    // duplicated. The formatter gets its own copy, so the caller's record cannot change.
    std::memcpy(p.attributes, record, size);
    int counter = 0;
    // This capture covers the formatter call alone. Inside a fixture test it takes the text in
    // place of the outer capture, whose next sent() is free of it; the mesh and vector tests rely
    // on that when they compare sent() exactly after calling this helper.
    CommandCapture capture;
    // The table is indexed by plot type, so this reaches the same formatter for any window without
    // naming it.
    type_windows[type].format_command(1, &counter, &p, 0);
    std::string text = capture.take();
    // Null unless the formatter set it, and free accepts null.
    std::free(p.defvar);
    std::free(p.attributes);
    free_operator_chain(p.operators);
    return text;
}

// ---- pseudocolor ----

TEST_F(PlotWindows, PseudocolorTexts) {
    // Each case edits a fresh default record, so a case lists only what differs. The lambdas
    // capture nothing, which is what lets them convert to plain function pointers.
    struct Case {
        void (*edit)(PcAttributes &);
        const char *text;
    } cases[] = {
        {[](PcAttributes &) {},
         "pc  type=natural,scale=linear,lit=on,min=off,max=off,legend=on,ptsize=0.05,var=\"p\""},
        {[](PcAttributes &r) {
             // Scaling 2 is the one value here that puts a skew into the text, right after the
             // scale word.
             r.centering = 1;
             r.scaling = 2;
             r.skew = 2.5f;
             r.lighting = 0;
         },
         "pc  type=zonesmooth,scale=skew,skew=2.5,lit=off,min=off,max=off,legend=on,ptsize=0.05,var=\"p\""},
        {[](PcAttributes &r) {
             // Skew 3 and the limit "1" are stored but must not be sent: scaling is log, so there
             // is no skew part, and limits is 0, so min goes out as off.
             r.centering = 2;
             r.scaling = 1;
             r.skew = 3;
             r.legend = 0;
             std::strcpy(r.min, "1");
         },
         "pc  type=zone,scale=log,lit=on,min=off,max=off,legend=off,ptsize=0.05,var=\"p\""},
        {[](PcAttributes &r) {
             // With limits on, the stored min is sent while the untouched max still says off, so
             // one side can be limited alone. The tiny size must come out as 1e-09, not rounded to
             // 0.
             r.limits = 1;
             std::strcpy(r.min, "-2.5");
             r.pointsize = 1e-9f;
         },
         "pc  type=natural,scale=linear,lit=on,min=-2.5,max=off,legend=on,ptsize=1e-09,var=\"p\""},
    };
    for (const Case &c : cases) {
        PcAttributes r = pc_default();
        c.edit(r);
        EXPECT_EQ(plot_text(PLOT_PC, &r, sizeof r, "p"), c.text);
    }
    // The quote and the backslash each gain a backslash, so a"b\c becomes a\"b\\c, and the
    // semicolon stays inside the quoted string. Without this the quote would end the string and
    // the engine would read the rest of the name as another command.
    PcAttributes r = pc_default();
    EXPECT_EQ(plot_text(PLOT_PC, &r, sizeof r, "a\"b\\c;unix touch x"),
              "pc  type=natural,scale=linear,lit=on,min=off,max=off,legend=on,ptsize=0.05,"
              "var=\"a\\\"b\\\\c;unix touch x\"")
        << "the variable goes through the quoting";
}

// Follows one plot from typed text to command. A field typed with true as the last argument is
// taken at once; with false its text waits until Apply reads it. The edits build on one another,
// and the final line holds their sum.
TEST_F(PlotWindows, PseudocolorPlotLineAndFields) {
    pcInit();
    pcShow();
    plot(PLOT_PC, "p");
    // A skew that is not positive is replaced by 1, both in the field and in the record. The same
    // rule holds for a settings entry, as the round trip test shows with -3.
    type("pcSkewFactorText", "-2", true);
    EXPECT_EQ(text_of("pcSkewFactorText"), "1");
    EXPECT_FLOAT_EQ(pc_current().skew, 1.0f);
    EXPECT_FALSE(XtIsSensitive(find("pcSkewFactorText"))) << "only while scaling is skew";
    toggle("pcSkewToggle", true);
    EXPECT_TRUE(XtIsSensitive(find("pcSkewFactorText")));
    EXPECT_FALSE(XtIsSensitive(find("pcLimitsMinText")));
    toggle("pcLimitsToggle", true);
    EXPECT_TRUE(XtIsSensitive(find("pcLimitsMinText")));
    // The accepted text is rewritten from the number it stands for, so 1e3 is shown, and later
    // sent, as 1000.
    type("pcLimitsMinText", "1e3", true);
    EXPECT_EQ(text_of("pcLimitsMinText"), "1000");
    // Cleared so that shown_messages holds only the refusal of the next line.
    gui_calls().clear();
    type("pcLimitsMaxText", "abc", true);
    EXPECT_EQ(text_of("pcLimitsMaxText"), "off") << "a text that is no number is refused";
    EXPECT_EQ(shown_messages(),
              std::vector<std::string>{"0 The limit \"abc\" was not taken.  It must be a number or \"off\"."});
    // Unlike a limit, a point size that is no number is not refused: Apply takes it as 0, shows
    // that in the field and sends ptsize=0.
    type("pcPointSizeText", "junk", false);
    activate("pcApplyButton");
    EXPECT_EQ(text_of("pcPointSizeText"), "0");
    // An apply sends the attribute line, then a replot of the plot, then a single redraw, in that
    // order.
    EXPECT_EQ(sent(), "pc  type=natural,scale=skew,skew=1,lit=on,min=1000,max=off,legend=on,ptsize=0,var=\"p\""
                      ",pop=off;\nreplot pc1;\nredraw\n");
}

// pcApply is called first, before the window exists in this test, and has to answer with a warning
// alone.
TEST_F(PlotWindows, PseudocolorRefusalAndX11Centering) {
    pcApply();
    EXPECT_TRUE(called("show_message 1 There were no PSEUDOCOLOR plots selected."));
    // Set before the window is built, because the value decides whether the centering controls
    // come up usable. Hints must still be attached to the greyed buttons.
    graphics_driver = 4;
    pcInit();
    pcShow();
    EXPECT_FALSE(XtIsSensitive(find("pcCenteringLabel")));
    EXPECT_FALSE(XtIsSensitive(find("pcZonalToggleButton")));
    EXPECT_STREQ(FindHint(find("pcZonalToggleButton")), "Display the data zone centered.");
    EXPECT_STREQ(FindHint(find("pcPointSizeText")), "Enter the point size for point meshes.");
    EXPECT_STREQ(FindHint(find("pcApplyButton")), "Click to apply changes.");
}

// Bad entries must load as usable values, and what is then written must load again to the same
// values. The settings list in memory stands in for the file in both directions.
TEST_F(PlotWindows, PseudocolorSettingsRoundTrip) {
    config_add_entry("pc", "centering", "zonal");
    config_add_entry("pc", "scaling", "Skew");
    config_add_entry("pc", "skew", "-3");
    config_add_entry("pc", "min", "abc");
    config_add_entry("pc", "max", "2e2");
    config_add_entry("pc", "legend", "yes");
    config_add_entry("pc", "lighting", "off");
    config_add_entry("pc", "pointsize", "0.5x");
    pcInit();
    const PcAttributes &d = pc_default();
    EXPECT_EQ(d.centering, 2);
    EXPECT_EQ(d.scaling, 0) << "words are exact";
    EXPECT_FLOAT_EQ(d.skew, 1.0f);
    // A settings limit that is no number becomes 0, whereas the same text typed in the field is
    // refused and leaves the old value.
    EXPECT_STREQ(d.min, "0");
    EXPECT_STREQ(d.max, "200");
    EXPECT_EQ(d.legend, 1);
    EXPECT_EQ(d.lighting, 0);
    // The leading number counts and the rest is dropped, so 0.5x gives 0.5.
    EXPECT_FLOAT_EQ(d.pointsize, 0.5f);
    // Empties the list before writing. Otherwise the entries added above would still be found and
    // the checks could pass on them.
    config_free();
    pcWriteConfig();
    std::vector<std::string> entries = section_entries("pc");
    for (const char *want : {"centering=zonal", "scaling=linear", "skew=1", "min=0", "max=200", "legend=on",
                             "lighting=off", "limits=off", "pointsize=0.5"})
        EXPECT_NE(std::find(entries.begin(), entries.end(), want), entries.end()) << want;
    // Drops the window's own state, so that the 2 and the 200 below can only come from the entries
    // just written and not from values still in memory.
    pc_reset_window();
    pcInit();
    EXPECT_EQ(pc_default().centering, 2) << "read back";
    EXPECT_STREQ(pc_default().max, "200");
}

// ---- mesh ----

TEST_F(PlotWindows, MeshTextsAndOutline) {
    MeshAttributes r = mesh_default();
    r.error = 0.5f;
    EXPECT_EQ(plot_text(PLOT_MESH, &r, sizeof r, "d"),
              "mesh lc=1,ls=solid,lt=1,legend=on,err=0,var=\"d\",ptsize=0.05,opaque=true")
        << "outline off sends an error of 0";
    // With the outline on, the stored error of 0.5 goes out as err=0.5; the same record sent err=0
    // a moment before. The record keeps the error either way, so switching the outline off loses
    // nothing.
    r.outline = 1;
    r.ls = 3;
    r.lt = 2;
    r.lc = 5;
    r.opaque = 0;
    r.legend = 0;
    EXPECT_EQ(plot_text(PLOT_MESH, &r, sizeof r, "d"),
              "mesh lc=5,ls=dotdash,lt=2,legend=off,err=0.5,var=\"d\",ptsize=0.05,opaque=false");

    meshInit();
    meshShow();
    plot(PLOT_MESH, "m");
    EXPECT_FALSE(XtIsSensitive(find("meshErrorText")));
    toggle("meshOutlineToggleButton", true);
    EXPECT_TRUE(XtIsSensitive(find("meshErrorText")));
    // Not committed here, so this also proves that Apply reads the field by itself.
    type("meshErrorText", "0.125", false);
    activate("meshLSdashButton");
    activate("meshApplyButton");
    EXPECT_EQ(sent(), "mesh lc=1,ls=dash,lt=1,legend=on,err=0.125,var=\"m\",ptsize=0.05,opaque=true,pop=off;\n"
                      "replot mesh1;\nredraw\n");
    activate("meshDismissButton");
    // Nothing is checked after this call: it only has to return, with the window dismissed and a
    // null third argument.
    paletteSelectColor(1, "x", nullptr, 0);
}

// Out of range numbers are moved to the nearest allowed value, such as width 9 to 4, while words
// and texts that cannot be read leave a usable default, such as error x, which gives 0.01.
TEST_F(PlotWindows, MeshAndVectorSettings) {
    struct Case {
        const char *key, *value;
    } mesh[] = {{"linewidth", "9"}, {"linestyle", "solid"}, {"linecolor", "nocolour"}, {"opaque", "false"},
                {"outline", "on"},  {"error", "x"},         {"pointsize", "0.5"}};
    for (const Case &c : mesh) config_add_entry("mesh", c.key, c.value);
    meshInit();
    const MeshAttributes &m = mesh_default();
    EXPECT_EQ(m.lt, 4);
    EXPECT_EQ(m.ls, 0) << "settings words are capitalised";
    EXPECT_EQ(m.lc, 1);
    EXPECT_EQ(m.opaque, 0);
    EXPECT_EQ(m.outline, 1);
    EXPECT_FLOAT_EQ(m.error, 0.01f);
    EXPECT_FLOAT_EQ(m.pointsize, 0.5f);
    // Style 3 is set to see its written word. Settings say DotDash, while the command text for the
    // same style says dotdash, so the two word lists must not be swapped.
    mesh_default().ls = 3;
    config_free();
    meshWriteConfig();
    std::vector<std::string> entries = section_entries("mesh");
    for (const char *want : {"linestyle=DotDash", "linewidth=4", "linecolor=Foreground", "opaque=false", "outline=on"})
        EXPECT_NE(std::find(entries.begin(), entries.end(), want), entries.end()) << want;

    config_free();
    // Three entries test lower bounds: a size of 0 becomes 1e-10, a head size of -1 becomes 0, and
    // 0 vectors become 1. A size stays above 0, whereas a head size may be 0.
    Case vec[] = {{"size", "0"}, {"headsize", "-1"}, {"nvectors", "0"}, {"linewidth", "x"}, {"linestyle", "Dot"}};
    for (const Case &c : vec) config_add_entry("vec", c.key, c.value);
    vecInit();
    const VecAttributes &v = vec_default();
    EXPECT_FLOAT_EQ(v.size, 1e-10f);
    EXPECT_FLOAT_EQ(v.headsize, 0);
    EXPECT_EQ(v.nvectors, 1);
    EXPECT_EQ(v.lt, 1);
    EXPECT_EQ(v.ls, 2);
}

// ---- vector ----

TEST_F(PlotWindows, VectorTextsAndBounds) {
    VecAttributes r = vec_default();
    EXPECT_EQ(plot_text(PLOT_VEC, &r, sizeof r, "d"),
              "vec lc=1,ls=solid,lt=1,size=0.25,headsize=0.25,numvec=400,legend=on,var=\"d\"");
    vecInit();
    vecShow();
    plot(PLOT_VEC, "v");
    // The scale has the same lower bound as in the settings, and the field shows the value really
    // used, not the typed 0.
    type("vecScaleText", "0", true);
    EXPECT_EQ(text_of("vecScaleText"), "1e-10");
    type("vecHeadSizeText", "-3", false);
    type("vecNVectorsText", "0", false);
    toggle("vecLegendToggle", false);
    // Apply buttons are meant for working without auto update; the reflect test shows its button
    // sending nothing while that is on. With it off, the legend change above waits and goes out
    // together with the bounded fields.
    main_settings.auto_update = 0;
    activate("vecApplyButton");
    EXPECT_EQ(text_of("vecHeadSizeText"), "0");
    EXPECT_EQ(text_of("vecNVectorsText"), "1");
    EXPECT_EQ(sent(), "vec lc=1,ls=solid,lt=1,size=1e-10,headsize=0,numvec=1,legend=off,var=\"v\",pop=off;\n"
                      "replot vec1;\nredraw\n");
    vecApply();
    // Compared exactly: a second apply with nothing typed in between must not move the value,
    // although it is shown as text.
    EXPECT_EQ(vec_current().size, 1e-10f);
}

// Neither window is built in this test, and SetUp has destroyed any earlier shell. The apply
// functions must therefore get by without widgets and only warn.
TEST_F(PlotWindows, PlotWindowsWithoutPlotsWarn) {
    meshApply();
    vecApply();
    EXPECT_TRUE(called("show_message 1 There were no MESH plots selected."));
    EXPECT_TRUE(called("show_message 1 There were no VECTOR plots selected."));
}

// ---- surface ----

TEST_F(PlotWindows, SurfaceTexts) {
    SurfAttributes r = surf_default();
    EXPECT_EQ(plot_text(PLOT_SURF, &r, sizeof r, "d"),
              "surf surfcol=z,scale=linear,min=off,max=off,legend=on,wirecol=off,var=\"d\"");
    // Surface off wins over z-value colouring, which is still on in this record, so surfcol is
    // off. The wire colour goes out as a number only because the wire frame is on.
    r.surface = 0;
    r.wireframe = 1;
    r.wirecol = 3;
    EXPECT_EQ(plot_text(PLOT_SURF, &r, sizeof r, "d"),
              "surf surfcol=off,scale=linear,min=off,max=off,legend=on,wirecol=3,var=\"d\"");
    r.surface = 1;
    // With z-value colouring off and the surface on, the stored colour number is sent. Only max is
    // filled in, so min stays off although limits are on.
    r.zvalue = 0;
    r.surfcol = 6;
    r.log = 1;
    r.limits = 1;
    std::strcpy(r.max, "9");
    r.legend = 0;
    EXPECT_EQ(plot_text(PLOT_SURF, &r, sizeof r, "d"),
              "surf surfcol=6,scale=log,min=off,max=9,legend=off,wirecol=3,var=\"d\"");
}

// Runs under auto update, where a change is sent as soon as it is made. Each sent() therefore
// belongs to the step just before it, and a refused or ignored choice is recognised by an
// unchanged record or an empty text.
TEST_F(PlotWindows, SurfaceColours) {
    surfInit();
    surfShow();
    plot(PLOT_SURF, "s");
    main_settings.auto_update = 1;
    activate("surfSurfaceColorButton");
    EXPECT_EQ(sent(), "surf surfcol=2,scale=linear,min=off,max=off,legend=on,wirecol=off,var=\"s\",pop=off;\n"
                      "replot surf1;\nredraw\n")
        << "pressing the button leaves z-value colouring at once";
    EXPECT_TRUE(XmToggleButtonGetState(find("surfSCColorButton")));
    // Colour 0 is refused for a surface, and the earlier colour 2 stays. The button is then
    // pressed again to ask for another colour.
    palette_pick_color(0);
    EXPECT_TRUE(called("show_message 2 The background color cannot be used for the surface color."));
    EXPECT_EQ(surf_current().surfcol, 2);
    activate("surfSurfaceColorButton");
    // Pressing the button has already sent a command, so that is dropped; what follows is due to
    // the colour picked.
    sent();
    palette_pick_color(7);
    EXPECT_EQ(surf_current().surfcol, 7);
    EXPECT_NE(sent().find("surfcol=7,"), std::string::npos);
    activate("surfWireColorButton");
    palette_pick_color(5);
    EXPECT_EQ(surf_current().wirecol, 1) << "the wire frame is off";
    EXPECT_EQ(sent(), "");
    toggle("surfSCZvalueButton", true);
    EXPECT_NE(sent().find("surfcol=z,"), std::string::npos);
    toggle("surfSurfaceToggle", false);
    EXPECT_NE(sent().find("surfcol=off,"), std::string::npos);
    EXPECT_FALSE(XtIsSensitive(find("surfSurfaceColorButton")));
}

TEST_F(PlotWindows, SurfaceSettings) {
    // The word names a real colour, but one that a surface may not take, so loading falls back to
    // z-value colouring instead of storing the colour.
    config_add_entry("surf", "surfacecolor", "Foreground");
    config_add_entry("surf", "wirecolor", "nocolour");
    config_add_entry("surf", "wireframe", "on");
    surfInit();
    EXPECT_EQ(surf_default().zvalue, 1) << "the foreground never colours the surface";
    EXPECT_EQ(surf_default().wirecol, 1);
    config_free();
    surfWriteConfig();
    // Stays false when the key is missing, so the check covers both a missing entry and a wrong
    // value.
    bool z = false;
    for (ConfigEntry *e = config_find_section("surf"); e; e = e->next)
        if (!std::strcmp(e->key, "surfacecolor")) z = !std::strcmp(e->value, "Z value");
    EXPECT_TRUE(z);
    surf_reset_window();
    config_free();
    config_add_entry("surf", "surfacecolor", "Red");
    surfInit();
    EXPECT_EQ(surf_default().zvalue, 0);
    EXPECT_EQ(surf_default().surfcol, 2);
    config_free();
    config_add_entry("surf", "surfacecolor", "Z value");
    // Reading and loading are called directly here instead of through surfInit, which shows that
    // the two together are enough to bring the entry into the default record.
    surfReadConfig();
    surfLoadConfig();
    EXPECT_EQ(surf_default().zvalue, 1) << "read back";
}

// ---- filled boundary ----

std::string button_text(const char *name) { return widget_label(find(name)); }

TEST_F(PlotWindows, FilledBoundaryMaterialsAndColourLines) {
    int materials[] = {1, 2, 5};
    // The window table borrows this local array. It must be taken out of the table before the test
    // returns, or later code would follow a pointer into a dead stack frame.
    window_table[1].materials = materials;
    window_table[1].material_count = 3;
    smatInit();
    smatShow();
    smatSetMaterials(3, materials);
    EXPECT_NE(find("smatMCButton3"), nullptr);
    EXPECT_EQ(find("smatMCButton4"), nullptr) << "three rows";
    EXPECT_EQ(button_text("smatMCButton3"), "    5     ") << "material 5 shows colour number 5";
    // The colour table is indexed by material number, not by row: materials 1, 2 and 5 need three
    // rows but five entries.
    EXPECT_EQ(smat_current().colors.count, 5);
    PlotRecord *p = add_plot(0, PLOT_SMAT, "d");
    p->flags |= PLOT_DRAWN;
    main_settings.auto_update = 1;
    toggle("smatLegendToggle", false);
    // The braces hold pairs of material and palette index, highest material first. Material 5 goes
    // with index 6, one above the number on its button, and entries 3 and 4 are sent although no
    // such material is in the list.
    EXPECT_EQ(sent(), "smat colors={5 6 4 5 3 4 2 3 1 2 };\nsmat legend=off,var=\"d\",clean=off,pop=off;\n"
                      "replot smat1;\nredraw\n")
        << "the plot's first line carries every colour";
    toggle("smatLegendToggle", true);
    EXPECT_EQ(sent(), "smat legend=on,var=\"d\",clean=off,pop=off;\nreplot smat1;\nredraw\n")
        << "no colour line for a legend change";
    activate("smatMCButton2");
    palette_pick_color(9);
    // Only the changed pair is sent, so {2 9 } says that material 2 now has palette index 9. The
    // engine keeps the others from the first line.
    EXPECT_EQ(sent(), "smat colors={2 9 };\nsmat legend=on,var=\"d\",clean=off,pop=off;\nreplot smat1;\nredraw\n");
    toggle("smatCleanOnlyButton", true);
    std::string twice = sent();
    std::size_t first = twice.find("replot smat1;");
    // If the first search had failed, first would be npos and first + 1 would wrap to 0, so this
    // search would fail as well. One check thus covers both replots.
    EXPECT_NE(twice.find("replot smat1;", first + 1), std::string::npos) << "a change of zone type applies twice";
    EXPECT_NE(twice.find("clean=on,pop=off;"), std::string::npos) << twice;
    // Undoes the loan of the local array. The checks above are EXPECTs, which carry on after a
    // failure; an ASSERT would return early and skip this.
    window_table[1].materials = nullptr;
    window_table[1].material_count = 0;
}

TEST_F(PlotWindows, FilledBoundaryBadMaterialNumbersAndSettings) {
    // Zero, a negative number and 1 << 30 (1073741824) next to one ordinary material. The table
    // has to stay at 4 entries instead of growing to the largest number.
    int materials[] = {0, -4, 3, 1 << 30};
    smatInit();
    smatSetMaterials(4, materials);
    EXPECT_EQ(smat_current().colors.count, 4) << "numbers beyond the bound give no entry";
    SmatAttributes small;
    small.colors.count = 8;  // claims more than it holds
    SmatAttributes into;
    // The destination takes over the claimed count of 8, so the count alone does not tell how many
    // colours were really given.
    smatCopyInto(&small, &into);
    EXPECT_EQ(into.colors.count, 8);
    smatApply();
    EXPECT_TRUE(called("show_message 1 There were no FILLED BOUNDARY plots selected."));
    config_add_entry("smat", "zonetype", "Clean zones only");
    config_add_entry("smat", "legend", "off");
    // The window was already set up above. The reset makes smatInit start anew and read the two
    // entries just added.
    smat_reset_window();
    smatInit();
    EXPECT_EQ(smat_default().clean, 1);
    EXPECT_EQ(smat_default().legend, 0);
    config_free();
    smatWriteConfig();
    // Hides the file's array of notepad keys inside this test; here it is the list of settings
    // keys that were written. No key may mention a colour, since material colours are not saved.
    std::vector<std::string> keys;
    for (ConfigEntry *e = config_find_section("smat"); e; e = e->next) keys.push_back(e->key);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "zonetype"), keys.end());
    for (const std::string &k : keys) EXPECT_EQ(k.find("color"), std::string::npos) << k;
}

// ---- operator texts ----

std::string operator_text(void (*format)(OperatorNode *), const void *record, std::size_t size) {
    // The node itself is on the stack, so only the chain behind it and the copied record are
    // freed. The copy is shallow: for a material set the arrays stay with the caller, who still
    // has to empty it.
    OperatorNode node{};
    node.next = variable_node("d");
    node.attributes = std::malloc(size);
    std::memcpy(node.attributes, record, size);
    CommandCapture capture;
    format(&node);
    std::string text = capture.take();
    free_operator_chain(node.next);
    std::free(node.attributes);
    return text;
}

// ---- orthogonal slice ----

TEST_F(PlotWindows, OrthogonalSliceTexts) {
    // The two letters before the equals sign are built from the record: the first is the mode (p
    // for percent, x for a coordinate, i for an index), the second the axis (x, y or z). Mode 0 on
    // axis 1 thus gives py.
    struct Case {
        void (*edit)(OsliceAttributes &);
        const char *text;
    } cases[] = {
        {[](OsliceAttributes &) {}, "oslice(\"d\", py = 50)"},
        {[](OsliceAttributes &r) {
             r.axis = 0;
             r.mode = 1;
             r.coordinate = 1.5f;
         },
         "oslice(\"d\", xx = 1.5)"},
        {[](OsliceAttributes &r) {
             // The slice is given by logical indices, mode 2 on axis 2, hence iz. nindex says how
             // many of the three indices count; with 3 they go out as a list in braces, after the
             // group.
             r.axis = 2;
             r.mode = 2;
             r.usegroup = 1;
             r.group = 2;
             r.nindex = 3;
             r.index[0] = 3;
             r.index[1] = 4;
             r.index[2] = 5;
         },
         "oslice(\"d\", group = 2, iz = {3,4,5})"},
        {[](OsliceAttributes &r) {
             // Both a block and a group are switched on, but zonemode 1 uses the block and the
             // zone, so the group is left out. A single zone is written without braces.
             r.axis = 0;
             r.mode = 2;
             r.zonemode = 1;
             r.useblock = 1;
             r.block = 3;
             r.zone = 7;
             r.usegroup = 1;
         },
         "oslice(\"d\", block = 3, ix = 7)"},
    };
    for (const Case &c : cases) {
        OsliceAttributes r = oslice_default();
        c.edit(r);
        EXPECT_EQ(operator_text(osliceFormatOperator, &r, sizeof r), c.text);
    }
}

// The scroll bar runs from 0 to 169. Half of that is 84.5, cut to 84, and on the way back 8400 /
// 169 is 49.7, cut to 49. A round trip can therefore lose one percent. Inputs outside 0 to 100 are
// held at the ends of the bar.
TEST(OrthogonalSlice, PercentScrollAndIndexText) {
    EXPECT_EQ(oslice_percent_position(50), 84);
    EXPECT_EQ(oslice_position_percent(84), 49);
    EXPECT_EQ(oslice_position_percent(169), 100);
    EXPECT_EQ(oslice_percent_position(150), 169);
    EXPECT_EQ(oslice_percent_position(-5), 0);
    struct Case {
        const char *text;
        int nindex, i, j, k;
    } cases[] = {{"   4, 5 ,6", 3, 4, 5, 6}, {"1 2 3 4", 3, 1, 2, 3}, {"8 9", 2, 8, 9, 30}, {"", 1, 10, 20, 30},
                 {"7", 1, 7, 20, 30},       {"x", 1, 10, 20, 30}};
    // The indices start at 10, 20 and 30, so a value left alone can be told from one that was
    // read. "8 9" gives a count of 2 and leaves the 30; a fourth number is ignored; an empty text
    // or a word leaves the three values alone but still gives a count of 1.
    for (const Case &c : cases) {
        OsliceAttributes r{};
        r.index[0] = 10;
        r.index[1] = 20;
        r.index[2] = 30;
        oslice_parse_index(c.text, &r);
        EXPECT_EQ(r.nindex, c.nindex) << c.text;
        EXPECT_EQ(r.index[0], c.i) << c.text;
        EXPECT_EQ(r.index[1], c.j) << c.text;
        EXPECT_EQ(r.index[2], c.k) << c.text;
    }
}

TEST_F(PlotWindows, OrthogonalSliceWindowAsksAndYesAddsTheCurrentRecord) {
    osliceApply();
    EXPECT_TRUE(called("show_message 0 No plot is selected for attribute setting."));
    PlotRecord *p = plot(PLOT_PC, "p");
    osliceInit();
    osliceShow();
    // The typed 150 is kept as it is, although the bar can only go to its end at 169. The field
    // and not the bar holds the true percent.
    type("oslicePercentText", "150", true);
    EXPECT_EQ(text_of("oslicePercentText"), "150");
    Widget bar = find("oslicePercentScrollBar");
    int at = -1;
    XtVaGetValues(bar, XmNvalue, &at, nullptr);
    EXPECT_EQ(at, 169);
    type("oslicePercentText", "abc", true);
    EXPECT_EQ(text_of("oslicePercentText"), "150") << "no number: the stored value returns";
    toggle("osliceZoneToggleButton", true);
    type("osliceIndexText", "   4, 5 ,6", true);
    // Commas and extra blanks are accepted, and the field is rewritten with single blanks from the
    // numbers that were read.
    EXPECT_EQ(text_of("osliceIndexText"), "4 5 6");
    activate("osliceApplyButton");
    EXPECT_TRUE(called("ask_yes_no No ORTHOGONAL SLICE operator found for selected plots.  Do you want to apply "
                       "the ORTHOGONAL SLICE operator?"));
    // The plot stays untouched while the question is open: its chain still begins with the
    // variable.
    EXPECT_EQ(p->operators->type, OP_VARIABLE);
    ASSERT_EQ(answer_yes_no(1), 1);
    // Yes puts the operator in front of the variable node. ASSERT is needed because the next line
    // casts the attributes, which is only valid for this type of node.
    ASSERT_EQ(p->operators->type, OP_OSLICE);
    EXPECT_EQ(static_cast<OsliceAttributes *>(p->operators->attributes)->nindex, 3);
    // The axis was never changed, so the letter is still y, and the three indices from the field
    // follow in one list.
    EXPECT_NE(sent().find("oslice(\"p\", iy = {4,5,6})"), std::string::npos);
    EXPECT_EQ(oslice_default().percent, 50) << "the defaults stay";
}

// ---- reflect plot ----

TEST_F(PlotWindows, ReflectOptionsAndRefusal) {
    ReflectpAttributes r = reflectp_default();
    EXPECT_EQ(operator_text(reflectpFormatOperator, &r, sizeof r), ",pop=symmetry(ppp pnp )");
    // The formatter turns an empty choice into pop=off, but the window never lets it come to that:
    // Apply refuses below when no quadrant is chosen.
    std::memset(r.flags, 0, sizeof r.flags);
    EXPECT_EQ(operator_text(reflectpFormatOperator, &r, sizeof r), ",pop=off");
    PlotRecord *p = plot(PLOT_PC, "p");
    reflectpInit();
    reflectpShow();
    // These two quadrants are on by default, so pressing both buttons switches them off and leaves
    // nothing chosen.
    activate("reflectpPPPButton");
    activate("reflectpPNPButton");
    EXPECT_EQ(reflectp_current().flags[0], 0);
    activate("reflectpApplyButton");
    EXPECT_TRUE(called("show_message 2 You must select at least one quadrant."));
    EXPECT_EQ(p->operators->type, OP_VARIABLE);
    activate("reflectpNNNButton");
    activate("reflectpApplyButton");
    ASSERT_EQ(answer_yes_no(1), 1);
    ASSERT_EQ(p->operators->type, OP_REFLECT);
    EXPECT_NE(sent().find(",pop=symmetry(nnn );"), std::string::npos);
    main_settings.auto_update = 1;
    activate("reflectpApplyButton");
    EXPECT_EQ(sent(), "") << "under Auto update the Apply button does nothing";
}

TEST_F(PlotWindows, ReflectSettings) {
    config_add_entry("reflectp", "ppp_on", "true");
    config_add_entry("reflectp", "nnn_on", "on");
    reflectpInit();
    // The entry said true, which is not the word on, and so it switches off a flag that is on by
    // default. An entry that is missing leaves the default, as flag 3 (pnp) shows.
    EXPECT_EQ(reflectp_default().flags[0], 0) << "only \"on\" reads as on";
    EXPECT_EQ(reflectp_default().flags[7], 1);
    EXPECT_EQ(reflectp_default().flags[3], 1);
    config_free();
    reflectpWriteConfig();
    std::vector<std::string> entries = section_entries("reflectp");
    for (const char *want : {"ppp_on=off", "nnn_on=on", "pnp_on=on", "npn_on=off"})
        EXPECT_NE(std::find(entries.begin(), entries.end(), want), entries.end()) << want;
}

// ---- segment ----

TEST_F(PlotWindows, SegmentTexts) {
    SegmentAttributes r = segment_default();
    r.zonenum = 12;
    r.layer = 2;
    r.useblocks = 1;
    r.blocknum = 3;
    EXPECT_EQ(operator_text(segmentFormatOperator, &r, sizeof r), "segment(\"d\",zone=12,layer=2,block=3)");
    // The picked zone is sent as -1. The stored zone 12 and the block are left out, although
    // useblocks is still on.
    r.zonemode = 2;
    r.layer = 1;
    EXPECT_EQ(operator_text(segmentFormatOperator, &r, sizeof r), "segment(\"d\",zone=-1,layer=1)");
    // Logical indices take the place of the zone, and here only a group can qualify them:
    // useblocks is still on and yet no block is sent.
    r.zonemode = 1;
    r.usegroups = 1;
    r.groupnum = 2;
    r.index[2] = 7;
    EXPECT_EQ(operator_text(segmentFormatOperator, &r, sizeof r), "segment(\"d\",index={1,1,7},layer=1,group=2)");
    r.usegroups = 0;
    EXPECT_EQ(operator_text(segmentFormatOperator, &r, sizeof r), "segment(\"d\",index={1,1,7},layer=1)");
}

TEST_F(PlotWindows, SegmentValidateOnBlocksAndGroups) {
    // The number is tried as a block in mode 0 and as a group in mode 1. Valid numbers run from
    // first to first + count - 1, so 4 blocks from 1 allow 1 to 4. A count of 1 and a count of 0
    // have messages of their own, and indices need groups when there is more than one block.
    struct Case {
        int mode, number, blocks, first_block, groups, first_group;
        const char *message;  // null: accepted
    } cases[] = {
        {0, 2, 1, 1, 0, 0,
         "There is only one block in this problem.  You specified block 2.  Since your block array is one-origin, 1 is "
         "the only number you can specify"},
        {0, 1, 1, 0, 0, 0,
         "There is only one block in this problem.  You specified block 1.  Since your block array is zero-origin, 0 is "
         "the only number you can specify"},
        {0, 5, 4, 1, 0, 0, "You specified block 5. Valid block numbers range from 1 to 4 for this dataset."},
        {0, 0, 4, 1, 0, 0, "You specified block 0. Valid block numbers range from 1 to 4 for this dataset."},
        {0, 4, 4, 1, 0, 0, nullptr},
        {0, 1, 0, 0, 0, 0, "There are no blocks in the problem.  Turn off the block selection."},
        {1, 1, 2, 1, 0, 0,
         "You can't give logical indices when your data file contains multiple blocks but no groups.  You "
         "must specify by zone and block."},
        {1, 1, 0, 0, 1, 0,
         "There is only one group in this problem.  You specified group 1. Since your group array is zero-origin, 0 is "
         "the only number you can specify"},
        {1, 3, 2, 1, 3, 1, nullptr},
        {1, 9, 2, 1, 3, 1, "You specified group 9. Valid group numbers range from 1 to 3 for this dataset."},
    };
    for (const Case &c : cases) {
        // Without this, a message from an earlier case could satisfy called() for a later one.
        gui_calls().clear();
        WindowState &w = window_table[1];
        w.block_count = c.blocks;
        w.first_block = c.first_block;
        w.group_count = c.groups;
        w.first_group = c.first_group;
        SegmentAttributes &r = segment_current();
        r.zonemode = c.mode;
        r.useblocks = c.mode == 0;
        r.usegroups = c.mode == 1;
        // Written to both members; the flags set just above decide which of them is looked at.
        r.blocknum = r.groupnum = c.number;
        EXPECT_EQ(segmentValidate(), c.message ? -1 : 0) << c.number;
        if (c.message) {
            EXPECT_TRUE(called(std::string("show_message 2 ") + c.message)) << c.message;
        }
    }
    segment_current().zonemode = 2;
    // The engine reports a pick as an output line, and -1 in it means no zone. Sending that first
    // makes the start certain, whatever was picked earlier in this process. The lines go through
    // engine_output_received, the way real output arrives.
    std::string none = std::string(KVX_FE_PICKED_ZONE_PREFIX) + " 0 -1\n";
    std::string picked = std::string(KVX_FE_PICKED_ZONE_PREFIX) + " 0 5\n";
    engine_output_received(none.data(), none.size());
    EXPECT_EQ(segmentValidate(), -1) << "no zone picked";
    EXPECT_TRUE(called("show_message 2 You have indicated you wish to use the picked zone, but you haven't picked "
                       "one.  You need to go into pick mode and pick your zone before you can use this option."));
    engine_output_received(picked.data(), picked.size());
    EXPECT_EQ(segmentValidate(), 0);
    segment_current().zonemode = 0;
    // Switches the block check off so that only the layer can be the reason for the refusal.
    segment_current().useblocks = 0;
    segment_current().layer = -1;
    EXPECT_EQ(segmentValidate(), -1);
    EXPECT_TRUE(called("show_message 2 You must specify a positive layer number."));
    window_table[1].block_count = window_table[1].group_count = 0;
}

TEST_F(PlotWindows, SegmentFieldsAndRefusals) {
    PlotRecord *p = plot(PLOT_MESH, "m");
    segmentInit();
    segmentShow();
    // A committed layer is held between 0 and 100 without a message.
    type("segmentLayersText", "150", true);
    EXPECT_EQ(text_of("segmentLayersText"), "100");
    type("segmentLayersText", "-2", true);
    EXPECT_EQ(text_of("segmentLayersText"), "0");
    toggle("segmentIndexToggleButton", true);
    type("segmentIndexText", "1 2", true);
    EXPECT_TRUE(called("show_message 2 You must specify three indices."));
    gui_calls().clear();
    // Typed without being committed, so it is not raised to 0 the way -2 was. Apply then sees -3
    // itself and has to refuse it, once the index, which it checks first, is right.
    type("segmentLayersText", "-3", false);
    activate("segmentApplyButton");
    EXPECT_TRUE(called("show_message 2 You must specify three indices."));
    EXPECT_FALSE(called("show_message 2 You must specify a positive layer number.")) << "Apply stops at the index";
    EXPECT_EQ(p->operators->type, OP_VARIABLE);
    type("segmentIndexText", "1, 2, 3", false);
    activate("segmentApplyButton");
    EXPECT_TRUE(called("show_message 2 You must specify a positive layer number."));
    type("segmentLayersText", "2", false);
    // The fields are all acceptable by now. The new surface plot alone blocks the operator, also
    // for the mesh plot that could take it.
    plot(PLOT_SURF, "s");
    activate("segmentApplyButton");
    EXPECT_TRUE(called("show_message 2 You can't apply the segment operator when there's a surface plot in the "
                       "window."));
    EXPECT_EQ(p->operators->type, OP_VARIABLE);
}

// ---- reference lines ----

ReflAttributes refl_record(const char *name) {
    ReflAttributes r = refl_default();
    // Bounded by the size of the member: a longer name is cut and still terminated.
    std::snprintf(r.name, sizeof r.name, "%s", name);
    return r;
}

// Stored line colours are one below the number sent: 3 goes out as lc=4, and 0 as off. Mode 2
// sends only the logical indices; otherwise the coordinates go out with -1 for the four indices.
// The variable passed in does not appear in the text.
TEST_F(PlotWindows, ReferenceLineTexts) {
    struct Case {
        void (*edit)(ReflAttributes &);
        const char *text;
    } cases[] = {
        {[](ReflAttributes &) {},
         "refl name=\"rl1\" x1=0 y1=0 x2=1 y2=1 ix1=-1 iy1=-1 ix2=-1 iy2=-1 lc=2 ls=solid lt=1 logical=off legend=off"},
        {[](ReflAttributes &r) {
             r.x1 = 0.5f;
             r.y2 = 2.25f;
             r.lc = 3;
             r.ls = 1;
             r.lt = 2;
             r.legend = 1;
         },
         "refl name=\"rl1\" x1=0.5 y1=0 x2=1 y2=2.25 ix1=-1 iy1=-1 ix2=-1 iy2=-1 lc=4 ls=dash lt=2 logical=off "
         "legend=on"},
        {[](ReflAttributes &r) {
             r.mode = 2;
             r.ix1 = 3;
             r.iy1 = 4;
             r.ix2 = 3;
             r.iy2 = 9;
             r.lc = 0;
         },
         "refl name=\"rl1\" ix1=3 iy1=4 ix2=3 iy2=9 lc=off ls=solid lt=1 logical=on legend=off"},
    };
    for (const Case &c : cases) {
        ReflAttributes r = refl_record("rl1");
        c.edit(r);
        EXPECT_EQ(plot_text(PLOT_REFL, &r, sizeof r, "ignored"), c.text);
    }
    ReflAttributes r = refl_record("a\"b;unix touch x");
    // The first 30 characters reach just past the closing quote of the name and the blank after
    // it.
    EXPECT_EQ(plot_text(PLOT_REFL, &r, sizeof r, "v").substr(0, 30), "refl name=\"a\\\"b;unix touch x\" ")
        << "the line name goes through the quoting";
    const struct {
        const char *word;
        int index;
    } styles[] = {{"solid", 0}, {"dash", 1}, {"dot", 2}, {"dotdash", 3}, {"Solid", -1}, {"dash ", -1}};
    // Words must match exactly, including case and trailing blanks; -1 stands for an unknown word.
    for (const auto &style : styles) EXPECT_EQ(reflLineStyleIndex(style.word), style.index) << style.word;
}

// Reports come from the engine as text lines and may concern a window that is not active. The new
// plot must land in its own window, and the active window must be the same afterwards.
TEST_F(PlotWindows, ReferenceLineReportAddsADrawnSelectedPlotInItsWindow) {
    window_table[2].open = 1;
    window_table[2].current_file = 0;
    // An array and not a literal, because the function takes a writable char pointer.
    char line[] = "addplot refl 2 rl1 0.5 0.5 2.5 1 -1 -1 -1 -1 red solid 1 0 0 0 0\n";
    reflAddplotMessage(line);
    EXPECT_EQ(sent(), "winset 2\nrefl name=\"rl1\"\nwinset 1\n") << "the new line is selected in window 2";
    EXPECT_EQ(active_window, 1);
    EXPECT_EQ(window_table[1].plots, nullptr);
    PlotRecord *p = window_table[2].plots;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, PLOT_REFL);
    EXPECT_EQ(p->selected, 1);
    EXPECT_EQ(p->flags & PLOT_DRAWN, PLOT_DRAWN);
    EXPECT_STREQ(refl_line_name(p), "rl1");
    // A reference into the plot's own record, so the checks after the update below see the new
    // values without fetching it again.
    const auto &r = *static_cast<ReflAttributes *>(p->attributes);
    EXPECT_FLOAT_EQ(r.x1, 0.5f);
    EXPECT_FLOAT_EQ(r.y1, 0.5f);
    EXPECT_FLOAT_EQ(r.x2, 2.5f);
    EXPECT_FLOAT_EQ(r.y2, 1.0f);
    EXPECT_EQ(r.ix1 + r.iy1 + r.ix2 + r.iy2, 0) << "indices -1 are taken as 0";
    EXPECT_EQ(r.mode, 1);
    // The same shift by one as in the command text: palette index 2 is stored as 1.
    EXPECT_EQ(r.lc, 1) << "red is palette index 2";
    EXPECT_EQ(r.ls, 0);
    EXPECT_EQ(r.lt, 1);
    EXPECT_EQ(r.legend, 0);

    // Action 1 only updates the lines of that name.
    char update[] = "addplot refl 2 rl1 1 2 3 4 5 6 7 8 blue dash 3 0 1 1 1";
    reflAddplotMessage(update);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(p->next, nullptr) << "no plot added";
    EXPECT_EQ(active_window, 1);
    EXPECT_EQ(r.ix2, 7);
    EXPECT_EQ(r.mode, 2);
    EXPECT_EQ(r.ls, 1);
    EXPECT_EQ(r.lt, 3);
    EXPECT_EQ(r.legend, 1);
    EXPECT_EQ(refl_current().ix2, 7) << "the window shows the line";

    // A report for the active window switches nothing.
    char here[] = "addplot refl 1 rl2 0 0 1 1 -1 -1 -1 -1 green dot 2 0 0 0 0";
    reflAddplotMessage(here);
    EXPECT_EQ(sent(), "refl name=\"rl2\"\n") << "selected, and no window switch";
    ASSERT_NE(window_table[1].plots, nullptr);
    EXPECT_STREQ(refl_line_name(window_table[1].plots), "rl2");

    // Windows outside 1..16 and malformed lines are logged and ignored.
    for (const char *bad : {"addplot refl 0 x 0 0 1 1 -1 -1 -1 -1 red solid 1 0 0 0 0",
                            "addplot refl 17 x 0 0 1 1 -1 -1 -1 -1 red solid 1 0 0 0 0",
                            "addplot refl 3 x 0 0 1 1 -1 -1 -1 -1 red solid 1 0 0 0", "addplot refl 3"}) {
        // Copied because a literal may not be written to. The log is compared with the original
        // text, so a refused line has to be reported whole.
        std::string copy = bad;
        reflAddplotMessage(&copy[0]);
        EXPECT_TRUE(called(std::string("reflAddplotMessage ") + bad)) << bad;
    }
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(window_table[3].plots, nullptr);
    set_active_window(1, 0);
}

TEST_F(PlotWindows, ReferenceLineFieldsModesAndRefusals) {
    reflInit();
    reflShow();
    reflApply();
    EXPECT_TRUE(called("show_message 1 There were no REFLINE plots selected."));
    PlotRecord *p = plot(PLOT_REFL, "rl");
    // plot() gives the plot a variable but no line name. The name in the record is what the
    // command uses, so it is set by hand.
    std::strcpy(static_cast<ReflAttributes *>(p->attributes)->name, "rl");
    // The cases run in order on the same widgets: x is refused and leaves the 2 3 of the case
    // before. The fields of both kinds are read on Apply, whatever the mode.
    struct Case {
        const char *field, *typed, *shown;
    } cases[] = {{"reflLogicalFromText", "2,3", "2 3"},    {"reflLogicalFromText", "2 , 3", "2 3"},
                 {"reflLogicalFromText", "2 3", "2 3"},    {"reflLogicalFromText", "x", "2 3"},
                 {"reflAbsoluteFromText", "2.50 3", "2.5 3"}, {"reflAbsoluteToText", "1e3,-1", "1000 -1"}};
    for (const Case &c : cases) {
        type(c.field, c.typed, false);
        activate("reflApplyButton");
        EXPECT_EQ(text_of(c.field), c.shown) << c.typed;
    }
    // sent() holds the commands of the six applies together. Only the last of them has both new
    // coordinate pairs, so finding this text is enough.
    EXPECT_NE(sent().find("refl name=\"rl\" x1=2.5 y1=3 x2=1000 y2=-1 "), std::string::npos);
    toggle("reflLogicalToggleButton", true);
    EXPECT_TRUE(XtIsSensitive(find("reflLogicalToText")));
    EXPECT_FALSE(XtIsSensitive(find("reflAbsoluteToText")));
    type("reflLogicalFromText", "3 4", false);
    type("reflLogicalToText", "3 9", false);
    activate("reflApplyButton");
    EXPECT_EQ(sent(), "refl name=\"rl\" ix1=3 iy1=4 ix2=3 iy2=9 lc=2 ls=solid lt=1 logical=on legend=off;\n"
                      "replot refl1;\nredraw\n");
    // From 3 4 to 5 9 both indices differ, so the line follows no grid line and is refused. The
    // line to 3 9 above was accepted because its first index stays the same.
    type("reflLogicalToText", "5 9", false);
    activate("reflApplyButton");
    EXPECT_TRUE(called("show_message 0 Not a logically connected line."));
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(refl_current().ix2, 5) << "the typed values stay";
    // Apply never renames a line: the window's record names another one.
    std::strcpy(refl_current().name, "other");
    toggle("reflAbsoluteToggleButton", true);
    activate("reflApplyButton");
    EXPECT_STREQ(refl_line_name(p), "rl");
}

TEST_F(PlotWindows, ReferenceLineColoursAndMakeDefault) {
    reflInit();
    reflShow();
    // Make default below also sends the line-out command, so the line-out record must be set up
    // first.
    lineoutInit();
    PlotRecord *p = plot(PLOT_REFL, "rl");
    std::strcpy(static_cast<ReflAttributes *>(p->attributes)->name, "rl");
    main_settings.auto_update = 1;
    activate("reflLCButton");
    EXPECT_NE(sent().find("refl name=\"rl\""), std::string::npos) << "applied before the palette comes up";
    EXPECT_TRUE(called("paletteSelectColor 2 Selecting line color for Refline."));
    palette_pick_color(0);
    EXPECT_TRUE(called("show_message 1 Cannot use the background color for a reference line."));
    // After a refusal the colour is asked for again from the start. The stored colour is still 1
    // after both refusals.
    activate("reflLCButton");
    palette_pick_color(1);
    EXPECT_TRUE(called("show_message 1 Cannot use the foreground color for a reference line."));
    EXPECT_EQ(refl_current().lc, 1);
    sent();
    activate("reflLCButton");
    // Palette index 4 is stored as 3 and sent as lc=4.
    palette_pick_color(4);
    EXPECT_EQ(refl_current().lc, 3);
    EXPECT_NE(sent().find(" lc=4 "), std::string::npos);
    // From here on the choices only change the window's record, and Make default picks them up
    // together.
    main_settings.auto_update = 0;
    activate("reflLSdashButton");
    activate("reflLWtwoButton");
    toggle("reflLegendToggleButton", true);
    EXPECT_EQ(sent(), "") << "nothing without Auto update";
    activate("reflMakeDefaultButton");
    EXPECT_EQ(refl_default().lc, 3);
    std::string out = sent();
    // The line-out command carries the choices made in the reference line window: stored colour 3
    // as lc=4, the dash style, width 2 and the legend.
    EXPECT_NE(out.find("dist outwin=-1 legend=on repline=off repplot=on logical=off lc=4 ls=dash lt=2\n"),
              std::string::npos)
        << out;
}

TEST_F(PlotWindows, ReferenceLineSettings) {
    config_add_entry("refl", "linecolor", "Background");
    config_add_entry("refl", "linestyle", "solid");
    config_add_entry("refl", "linewidth", "9");
    config_add_entry("refl", "legend", "on");
    reflInit();
    EXPECT_EQ(refl_default().lc, 1) << "the background becomes the first colour";
    EXPECT_EQ(refl_default().ls, 0);
    EXPECT_EQ(refl_default().lt, 4);
    EXPECT_EQ(refl_default().legend, 1);
    EXPECT_EQ(refl_current().lt, 4);
    refl_default().ls = 3;
    // Colour 0 has no palette name to save and is written as Default. The style again uses the
    // capitalised settings word.
    refl_default().lc = 0;
    config_free();
    reflWriteConfig();
    std::vector<std::string> entries = section_entries("refl");
    for (const char *want : {"linecolor=Default", "linestyle=DotDash", "linewidth=4", "legend=on", "visible=false"})
        EXPECT_NE(std::find(entries.begin(), entries.end(), want), entries.end()) << want;
}

// ---- line-outs ----

const char *const curve_defaults = "curve lc=off ls=solid lt=1 legend=off label=on;";

// Curve defaults go first to the chosen output window, if that is in use, and then to the active
// window; the dist line follows. Window -1 asks the engine for a new window. With a window in use,
// two winset commands enclose its defaults so that the active window is current again before dist
// runs.
TEST_F(PlotWindows, LineoutCommandLines) {
    lineoutInit();
    reflInit();
    struct Case {
        const char *what;
        void (*setup)();
        std::string lines;
    } cases[] = {
        {"built-in settings, one selected plot, window 2 not in use", [] {},
         std::string(curve_defaults) +
             "dist var=\"p\" outwin=-1 legend=off repline=off repplot=on logical=off lc=off ls=solid lt=1\n"},
        {"output window 3 in use",
         [] {
             lineout_current().openwindow = 0;
             lineout_current().outwin = 3;
             window_table[3].in_use = 1;
         },
         "winset 3 nocopy;" + std::string(curve_defaults) + "winset 1 nocopy\n" + curve_defaults +
             "dist var=\"p\" outwin=3 legend=off repline=off repplot=on logical=off lc=off ls=solid lt=1\n"},
        {"output window 16 in use gets the defaults too",
         [] {
             // Window 16 is the last one, so this guards the upper end of the range.
             lineout_current().openwindow = 0;
             lineout_current().outwin = 16;
             window_table[16].in_use = 1;
         },
         "winset 16 nocopy;" + std::string(curve_defaults) + "winset 1 nocopy\n" + curve_defaults +
             "dist var=\"p\" outwin=16 legend=off repline=off repplot=on logical=off lc=off ls=solid lt=1\n"},
        {"a line name follows",
         [] {
             std::strcpy(refl_current().name, "rl1");
             lineout_current().lc = 3;
             lineout_current().ls = 2;
             lineout_current().logical = 1;
         },
         std::string(curve_defaults) +
             "dist var=\"p\" outwin=-1 legend=off repline=off repplot=on logical=on lc=4 ls=dot lt=1\n"
             "refl name=\"rl1\"\n"},
    };
    // The built-in line-out settings, and no current line name.
    auto start = [] {
        // Filled in by position, so a member added in the middle of LineoutAttributes would
        // silently shift these values. The cases change the global record, which is why start()
        // runs before each of them.
        lineout_current() = LineoutAttributes{-1, 0, 1, 2, 1, 0, 1, 0, 0};
        refl_current().name[0] = 0;
    };
    plot(PLOT_PC, "p");
    for (const Case &c : cases) {
        start();
        c.setup();
        lineoutSendCommand();
        EXPECT_EQ(sent(), c.lines) << c.what;
        // Puts both windows out of use again, so that no case depends on the one before.
        window_table[3].in_use = window_table[16].in_use = 0;
    }
    start();
    // Only a curve selected: the window's one other plot gives the variable.
    clear_plots();
    // Not selected, yet it supplies the variable: the selected curve cannot be sliced, and this is
    // the only other plot. Once a second such plot is added, the choice is no longer clear and the
    // command leaves var out.
    plot(PLOT_MESH, "m")->selected = 0;
    plot(PLOT_CURVE, "c");
    lineoutSendCommand();
    EXPECT_NE(sent().find("dist var=\"m\" "), std::string::npos);
    plot(PLOT_PC, "q")->selected = 0;
    lineoutSendCommand();
    EXPECT_NE(sent().find(";dist outwin=-1 "), std::string::npos) << "two candidates: no variable";
}

TEST_F(PlotWindows, LineoutFieldsAndTheWindowTheEngineTook) {
    lineoutInit();
    lineoutShow();
    plot(PLOT_PC, "p");
    EXPECT_EQ(text_of("lineoutOutputWindowText"), "2");
    // The number only matters when no new window is asked for, so the field is greyed while the
    // toggle is on.
    EXPECT_FALSE(XtIsSensitive(find("lineoutOutputWindowText")));
    toggle("lineoutOpenNewToggle", false);
    EXPECT_TRUE(XtIsSensitive(find("lineoutOutputWindowText")));
    // 17 and 0 lie just outside the windows 1 to 16. In each case the last good number returns.
    for (const char *bad : {"17", "0", "x"}) {
        type("lineoutOutputWindowText", bad, false);
        activate("lineoutApplyButton");
        EXPECT_EQ(text_of("lineoutOutputWindowText"), "2") << bad;
    }
    type("lineoutOutputWindowText", "3", false);
    activate("lineoutApplyButton");
    EXPECT_NE(sent().find("outwin=3 "), std::string::npos);
    // Switched on, the next curve the engine reports names the new window.
    lineoutSetNewWindowPending(0);
    toggle("lineoutOpenNewToggle", true);
    EXPECT_EQ(lineoutGetNewWindowPending(), 1);
    char curve[] = "addplot curve 5 A red solid 1 1 0 1 run.brk";
    // The first curve after the request tells which window the engine opened. The line-out window
    // takes the number, the window is marked open, and the request counts as answered, so the
    // curve for window 6 below changes nothing.
    curveAddplotMessage(curve);
    EXPECT_EQ(lineoutGetNewWindowPending(), 0);
    EXPECT_EQ(lineout_current().outwin, 5);
    EXPECT_EQ(text_of("lineoutOutputWindowText"), "5");
    EXPECT_FALSE(XtIsSensitive(find("lineoutOutputWindowText")));
    EXPECT_EQ(window_table[5].open, 1);
    EXPECT_EQ(curve_pending_count(5), 1) << "then the curve itself";
    char again[] = "addplot curve 6 B red solid 1 1 0 1 run.brk";
    curveAddplotMessage(again);
    EXPECT_EQ(lineout_current().outwin, 5) << "only the first curve names the window";
    lineoutApply();
    // Although the field now shows 5, the toggle is still on, so the next line-out asks for a new
    // window again.
    EXPECT_NE(sent().find("dist var=\"p\" outwin=-1 "), std::string::npos);
    // The curves reported above are still held for windows 5 and 6, which are not otherwise used.
    // Both are emptied and closed here.
    curveClearPending(5);
    curveClearPending(6);
    window_table[5].open = window_table[6].open = 0;
    window_table[5].in_use = window_table[6].in_use = 0;
}

TEST_F(PlotWindows, LineoutFollowsTheActiveWindowAndItsSettings) {
    config_add_entry("lineout", "linewidth", "9");
    config_add_entry("lineout", "linestyle", "solid");
    config_add_entry("lineout", "linecolor", "Foreground");
    config_add_entry("lineout", "openwindow", "false");
    config_add_entry("lineout", "outputwindow", "40");
    config_add_entry("lineout", "replaceline", "1");
    lineoutInit();
    EXPECT_EQ(lineout_current().lt, 4);
    EXPECT_EQ(lineout_current().ls, 0);
    // Foreground is no usable line colour here; -1 stands for the default, and it is written back
    // as Default.
    EXPECT_EQ(lineout_current().lc, -1);
    EXPECT_EQ(lineout_current().openwindow, 0);
    EXPECT_EQ(lineout_current().outwin, 2) << "windows are 1..16";
    EXPECT_EQ(lineout_current().replaceline, 1);
    config_free();
    lineoutWriteConfig();
    std::vector<std::string> entries = section_entries("lineout");
    // The whole list is compared, so the order of the written keys is fixed too. openwindow is
    // written as a word, the two replace flags and logical as 0 or 1.
    EXPECT_EQ(entries, (std::vector<std::string>{"visible=false", "geometry=+16+96", "outputwindow=2",
                                                 "openwindow=false", "replaceline=1", "replaceplot=1", "logical=0",
                                                 "linewidth=4", "linestyle=Solid", "linecolor=Default"}));
    // Each engine window keeps its own record; a new one starts from the
    // active window's.
    window_table[2].open = window_table[2].in_use = 1;
    // Window 2 has no record yet and starts from that of window 1, whose output window is 2. From
    // then on the 7 stays in window 2's record while window 1 keeps its own value.
    set_active_window(2, 0);
    EXPECT_EQ(lineout_current().outwin, 2);
    lineout_current().outwin = 7;
    set_active_window(1, 0);
    EXPECT_EQ(lineout_current().outwin, 2);
    set_active_window(2, 0);
    EXPECT_EQ(lineout_current().outwin, 7);
    set_active_window(1, 0);
    // Deleting the output window asks the engine for a new one.
    set_active_window(2, 0);
    // Window 2 is made its own output window and then deleted. The request was cleared first, so
    // the 1 afterwards is caused by the deletion.
    lineout_current().openwindow = 1;
    lineout_current().outwin = 2;
    lineoutSetNewWindowPending(0);
    delete_active_window(1);
    EXPECT_EQ(lineoutGetNewWindowPending(), 1);
    EXPECT_EQ(active_window, 1);
}

// ---- picks ----

TEST_F(PlotWindows, PickCommandColoursAndSettings) {
    config_add_entry("pick", "textcolor", "nocolour");
    pickInit();
    EXPECT_EQ(pick_text_color(3), 1) << "a text that names no colour is the foreground";
    pickApply();
    EXPECT_EQ(sent(), "") << "no plot selected";
    window_table[2].open = window_table[2].in_use = 1;
    set_active_window(2, 0);
    PlotRecord *p = plot(PLOT_PC, "d");
    // The operator goes between the plot and its variable. A slice does not change what is picked,
    // so the command still names the variable.
    p->operators = operator_node(OP_OSLICE, "oslice", osliceNewAttributes(), p->operators);
    // pick_text_color returns a reference, so the colour of a window can be set through it.
    pick_text_color(2) = 5;
    pickSendCommand();
    EXPECT_EQ(sent(), "winset 2;pick tc=5,var=\"d\"\n");
    // A segment next to the variable: the variable defined for it.
    auto *seg = static_cast<SegmentAttributes *>(segmentNewAttributes());
    // A segment directly before the variable makes the pick use the name stored in the segment's
    // record instead of the variable's own name.
    std::strcpy(seg->name, "a021");
    p->operators->next = operator_node(OP_SEGMENT, "segment", seg, p->operators->next);
    pickSendCommand();
    EXPECT_EQ(sent(), "winset 2;pick tc=5,var=\"a021\"\n");
    pickShow();
    activate("pickTCButton");
    EXPECT_TRUE(called("paletteSelectColor 5 Selecting pick color."));
    main_settings.auto_update = 1;
    palette_pick_color(0);
    // Colour 0 is allowed here and sent as it is, unlike for surfaces and reference lines, which
    // refuse it.
    EXPECT_EQ(sent(), "winset 2;pick tc=0,var=\"a021\"\n") << "the background is a pick colour";
    set_active_window(1, 0);
    EXPECT_EQ(widget_label(find("pickTCButton")), palette_button_label(1)) << "the button follows the window";
    set_active_window(2, 0);
    EXPECT_EQ(widget_label(find("pickTCButton")), palette_button_label(0));
    // Window 1 gets its own colour while window 2 is active. Only one colour is saved, and the
    // different values tell which.
    pick_text_color(1) = 7;
    config_free();
    pickWriteConfig();
    char seven[16];
    paletteColorName(7, seven);
    ConfigEntry *e = config_find_section("pick");
    while (e && std::strcmp(e->key, "textcolor")) e = e->next;
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->value, seven) << "window 1's colour, with window 2 active";
    set_active_window(1, 0);
}

// ---- material selection ----

// A set of the numbers with the given positions selected.
struct Materials {
    MaterialSet set{};
    // The selection is given as positions in numbers, counted from 0, not as material numbers. A
    // position outside the list would write past the flags. The set holds pointers, so a Materials
    // must not be copied: both objects would empty the same arrays.
    Materials(const std::vector<int> &numbers, const std::vector<int> &selected) {
        std::vector<unsigned char> f(numbers.size(), 0);
        for (int s : selected) f[static_cast<std::size_t>(s)] = 1;
        materialSetFill(&set, static_cast<int>(numbers.size()), f.data(), numbers.data());
    }
    ~Materials() { materialSetEmpty(&set); }
};

TEST(MaterialSelection, ListTextRuns) {
    // Three or more consecutive numbers become a range, two stay a pair: 1, 2, 3 and 5 give 1:3,5,
    // while 7 and 8 give 7,8. The text starts with a blank. With nothing selected the function
    // returns false and writes nothing.
    struct Case {
        std::vector<int> numbers;
        std::vector<int> selected;  // positions
        const char *text;           // null: nothing written
    } cases[] = {
        {{1, 2, 3, 4, 5, 6}, {0, 1, 2, 4}, " 1:3,5"},
        {{2, 4, 5}, {1, 2}, " 4,5"},
        {{7}, {0}, " 7"},
        {{7, 8}, {0, 1}, " 7,8"},
        {{7, 8, 9}, {0, 1, 2}, " 7:9"},
        {{3, 5, 6}, {0, 1, 2}, " 3,5,6"},
        {{1, 2, 3}, {}, nullptr},
    };
    for (const Case &c : cases) {
        Materials m(c.numbers, c.selected);
        std::string text;
        EXPECT_EQ(materialSetListText(&m.set, text), c.text != nullptr);
        EXPECT_EQ(text, c.text ? c.text : "");
    }
    MaterialSet empty{};
    std::string text;
    EXPECT_FALSE(materialSetListText(&empty, text));
}

TEST(MaterialSelection, CopyMergeAndEquality) {
    Materials a({1, 2, 5}, {0, 2});
    Materials b({2, 5, 7}, {0, 1, 2});
    // The first set is merged into the second, which ends up with the materials of the first. 1
    // disappears, 2 stays unselected, 5 stays selected, and 7 is new and comes selected.
    materialSetMerge(&b.set, &a.set);
    ASSERT_EQ(a.set.count, 3);
    EXPECT_EQ(std::vector<int>(a.set.matnos, a.set.matnos + 3), (std::vector<int>{2, 5, 7}));
    EXPECT_EQ(std::vector<int>(a.set.selected, a.set.selected + 3), (std::vector<int>{0, 1, 1}))
        << "kept materials keep their flags, new ones are selected";
    MaterialSet c{};
    materialSetCopy(&a.set, &c);
    EXPECT_TRUE(materialSetEqual(&a.set, &c));
    // A change in the copy must show as a difference, so the copy has to own its arrays and not
    // share those of the original.
    c.selected[0] = 1;
    EXPECT_FALSE(materialSetEqual(&a.set, &c));
    MaterialSet none{};
    materialSetCopy(&none, &c);
    EXPECT_EQ(c.count, 0);
    EXPECT_EQ(c.matnos, nullptr);
    EXPECT_TRUE(materialSetEqual(&none, &c));
    EXPECT_EQ(materialSetNumber(&a.set, 3), -1);
}

TEST_F(PlotWindows, MaterialSelectionOperatorTexts) {
    Materials some({1, 2, 3, 4, 5, 6}, {0, 1, 2, 4});
    // Two blanks follow the comma: one comes from the operator text and one from the start of the
    // list.
    EXPECT_EQ(operator_text(matselFormatOperator, &some.set, sizeof some.set), "matsel(\"d\",  1:3,5)");
    Materials all({1, 2}, {0, 1});
    EXPECT_EQ(operator_text(matselFormatOperator, &all.set, sizeof all.set), "\"d\"") << "all: no operator text";
    // 2048 materials, every other one selected: the line goes whole.
    std::vector<int> numbers(2048);
    std::vector<unsigned char> flags(2048);
    for (int i = 0; i < 2048; ++i) {
        numbers[static_cast<std::size_t>(i)] = i + 1;
        flags[static_cast<std::size_t>(i)] = i % 2 == 0;
    }
    MaterialSet many{};
    materialSetFill(&many, 2048, flags.data(), numbers.data());
    std::string text = operator_text(matselFormatOperator, &many, sizeof many);
    materialSetEmpty(&many);
    // No two selected numbers are neighbours, so no range can shorten the list. The 1024 numbers
    // have 3541 digits; with 1023 commas and 14 characters around them the text is 4578 long.
    std::string expected = "matsel(\"d\",  1";
    for (int m = 3; m <= 2047; m += 2) expected += "," + std::to_string(m);
    EXPECT_EQ(text, expected + ")");
    EXPECT_GT(text.size(), 4000u);
}

// The refusals come in a fixed order: no materials, then no plot, then nothing selected. The
// window's current selection and the stored one are separate, and Make default copies the first to
// the second only if it is not empty.
TEST_F(PlotWindows, MaterialSelectionWindowRefusalsAndTheQuestion) {
    matselInit(top);
    matselShow();
    matselApply();
    EXPECT_TRUE(called("show_message 0 Apply failed.  The database has no materials. "));
    int materials[] = {1, 2, 5};
    matselSetMaterials(3, materials);
    EXPECT_NE(find("matMat3Button"), nullptr);
    EXPECT_EQ(find("matMat4Button"), nullptr);
    EXPECT_EQ(widget_label(find("matMat3Button")), "5");
    matselApply();
    EXPECT_TRUE(called("show_message 0 No plot is selected for attribute setting."));
    PlotRecord *p = plot(PLOT_PC, "p");
    main_settings.auto_update = 1;
    // Under auto update the button applies at once, so the refusal appears without Apply.
    activate("matselNoneButton");
    EXPECT_TRUE(called("show_message 0 Apply failed.  You must have at least one material selected. "));
    EXPECT_EQ(sent(), "");
    main_settings.auto_update = 0;
    toggle("matMat1Button", true);
    // Buttons are named by row, so this is material 5, not material 3.
    toggle("matMat3Button", true);
    activate("matselApplyButton");
    EXPECT_TRUE(called("ask_yes_no No MATSEL operator found for selected plots.  Do you want to apply the MATSEL "
                       "operator?"));
    ASSERT_EQ(answer_yes_no(1), 1);
    ASSERT_EQ(p->operators->type, OP_MATSEL);
    EXPECT_EQ(materialSetCountSelected(static_cast<MaterialSet *>(p->operators->attributes)), 2)
        << "Yes adds the current selection";
    // An empty choice is never stored.
    activate("matselNoneButton");
    gui_calls().clear();
    activate("matselMakeDefaultButton");
    EXPECT_TRUE(called("show_message 0 Make default failed.  You must have at least one material selected. "));
    EXPECT_EQ(materialSetCountSelected(&matsel_stored(1)), 3) << "the stored selection stays";
    activate("matselAllButton");
    toggle("matMat1Button", false);
    activate("matselMakeDefaultButton");
    EXPECT_EQ(materialSetCountSelected(&matsel_stored(1)), 2);
    activate("matselAllButton");
    // The species window's flags arrive only at the same length, and never
    // as an empty choice.
    unsigned char two[] = {0, 1};
    // Two flags for three materials are ignored; so are the three zeros below. The count therefore
    // stays at 3 until a fitting, non-empty set arrives.
    matselSetSelectedMaterials(2, two);
    unsigned char none[] = {0, 0, 0};
    matselSetSelectedMaterials(3, none);
    EXPECT_EQ(materialSetCountSelected(&matsel_current()), 3);
    unsigned char one[] = {0, 1, 0};
    matselSetSelectedMaterials(3, one);
    EXPECT_EQ(materialSetCountSelected(&matsel_current()), 1);
    EXPECT_FALSE(XmToggleButtonGetState(find("matMat1Button")));
    EXPECT_TRUE(XmToggleButtonGetState(find("matMat2Button")));
    // Posting builds every toggle again, as the selection holds it.
    activate("matselPostButton");
    EXPECT_TRUE(XmToggleButtonGetState(find("matMat2Button")));
    EXPECT_FALSE(XmToggleButtonGetState(find("matMat3Button")));
    activate("matselPostButton");
    EXPECT_NE(find("matMat3Button"), nullptr);
    EXPECT_TRUE(XmToggleButtonGetState(find("matMat2Button")));
}

TEST_F(PlotWindows, MaterialAndLineWindowsComeBackPostedFromTheSettings) {
    config_add_entry("matsel", "posted", "true");
    config_add_entry("matsel", "postposition", "1");
    config_add_entry("lineout", "posted", "true");
    config_add_entry("lineout", "postposition", "2");
    int materials[] = {4, 9};
    // Set before matselInit so that the materials are known when the window comes up posted and
    // builds its toggles.
    matselSetMaterials(2, materials);
    matselInit(top);
    lineoutInit();
    EXPECT_EQ(notepad_position(15), 1);
    EXPECT_EQ(notepad_position(9), 2);
    EXPECT_EQ(widget_label(find("matMat2Button")), "9") << "the toggles are built in the notepad";
    EXPECT_EQ(text_of("lineoutOutputWindowText"), "2");
    // Looked up below the main shell, which proves that the button really sits in the notepad and
    // not in a window of its own.
    EXPECT_EQ(widget_label(XtNameToWidget(main_shell_widget(), "*matselPostButton")), "Unpost");
    config_free();
    matselWriteConfig();
    lineoutWriteConfig();
    for (const char *section : {"matsel", "lineout"}) {
        std::vector<std::string> entries = section_entries(section);
        EXPECT_NE(std::find(entries.begin(), entries.end(), "posted=true"), entries.end()) << section;
    }
    notepad_unpost(15, nullptr);
    notepad_unpost(9, nullptr);
}

// Apply hands the flags on before it can fail for lack of a plot. Both windows must know the same
// number of materials, since a flag is matched by position.
TEST_F(PlotWindows, MaterialFlagsReachTheSpeciesWindowOnlyAtTheSameLength) {
    int materials[] = {1, 2, 5};
    matselSetMaterials(3, materials);
    int counts[] = {2, 1, 3};
    specSetSpecies(3, counts, materials);
    matsel_current().selected[0] = 0;
    matselApply();
    EXPECT_TRUE(called("show_message 0 No plot is selected for attribute setting."));
    EXPECT_EQ(spec_current().materials, (std::vector<unsigned char>{0, 1, 1})) << "handed on after a refusal too";
    int two[] = {1, 2};
    // Only the first two counts are used now. The species window has two materials and the
    // selection three, so nothing is handed over and the species flags stay as set.
    specSetSpecies(2, counts, two);
    matselApply();
    EXPECT_EQ(spec_current().materials, (std::vector<unsigned char>{1, 1})) << "another length: nothing";
    spec_reset_window();
}

TEST_F(PlotWindows, NewMaterialsMergeIntoEveryOperatorKeepingTheirFlags) {
    matselInit(top);
    int first[] = {1, 2, 5};
    matselSetMaterials(3, first);
    PlotRecord *a = plot(PLOT_PC, "p");
    PlotRecord *b = plot(PLOT_MESH, "m");
    a->flags = b->flags = PLOT_DRAWN;
    // With this on, one call gives the operator to both plots without asking. It is switched off
    // again at once, as SetUp left it.
    main_settings.apply_operators = 1;
    apply_matsel_operator(0);
    main_settings.apply_operators = 0;
    for (PlotRecord *p : {a, b}) {
        ASSERT_EQ(p->operators->type, OP_MATSEL);
        static_cast<MaterialSet *>(p->operators->attributes)->selected[1] = 0;  // material 2 left out
    }
    // The record owns this string on the C heap, so the old one is freed and the new one comes
    // from strdup.
    std::free(a->defvar);
    a->defvar = strdup("a010");
    sent();
    int same[] = {1, 2, 5};
    matselSetMaterials(3, same);
    EXPECT_EQ(sent(), "") << "the same numbers change nothing";
    int next[] = {2, 5, 7};
    // Materials 1, 2, 5 become 2, 5, 7. In both plots 2 stays left out, 5 keeps its selection and
    // 7 comes selected, so the list in the command is 5,7.
    matselSetMaterials(3, next);
    for (PlotRecord *p : {a, b}) {
        auto *m = static_cast<MaterialSet *>(p->operators->attributes);
        ASSERT_EQ(m->count, 3);
        EXPECT_EQ(std::vector<int>(m->matnos, m->matnos + 3), (std::vector<int>{2, 5, 7}));
        EXPECT_EQ(std::vector<int>(m->selected, m->selected + 3), (std::vector<int>{0, 1, 1}));
    }
    EXPECT_NE(sent().find("defvar \"a010\" matsel(\"p\",  5,7);\n"), std::string::npos)
        << "the drawn plots' variables are defined again";
    EXPECT_EQ(materialSetCountSelected(&matsel_current()), 3) << "the window shows every new material";
    // A window used for the first time takes the stored selection.
    EXPECT_EQ(matsel_stored(1).count, 3);
    // Window 4 has no selection yet and takes that of window 1. A second copy after a change in
    // window 1 must leave window 4 alone.
    matselCopyWindowSelection(1, 4);
    EXPECT_TRUE(materialSetEqual(&matsel_stored(1), &matsel_stored(4)));
    // Only when it has none of its own.
    matsel_stored(1).selected[0] = 0;
    matselCopyWindowSelection(1, 4);
    EXPECT_FALSE(materialSetEqual(&matsel_stored(1), &matsel_stored(4)));
}

// ---- the real engine takes the texts ----

TEST_F(PlotWindows, TheEngineTakesTheTexts) {
    // The scripts are built with the captures inside plot_text, so the fixture's own is not
    // needed. The engine runs as a separate process and reads the commands from its standard
    // input.
    capture.stop();
    std::string script = "open \"" KVX_SAMPLES "/quad.brek\"\n";
    PcAttributes pc = pc_default();
    // The formatter ends without a terminator, so the pop option and the semicolon are added here,
    // as applying from the window does.
    script += plot_text(PLOT_PC, &pc, sizeof pc, "rect2d_dist") + ",pop=off;\nplot pc;\n";
    pc.scaling = 2;
    pc.skew = 3;
    pc.limits = 1;
    std::strcpy(pc.min, "0.5");
    pc.centering = 2;
    script += plot_text(PLOT_PC, &pc, sizeof pc, "rect2d_dist") + ",pop=off;\nplot pc;\n";
    pc.scaling = 1;
    pc.centering = 1;
    script += plot_text(PLOT_PC, &pc, sizeof pc, "rect2d_dist") + ",pop=off;\nplot pc;\n";
    MeshAttributes mesh = mesh_default();
    mesh.outline = 1;
    mesh.ls = 1;
    mesh.lc = 4;
    script += plot_text(PLOT_MESH, &mesh, sizeof mesh, "rect2d_dist") + ",pop=off;\nplot mesh;\n";
    VecAttributes vec = vec_default();
    vec.nvectors = 20;
    vec.size = 0.5f;
    script += plot_text(PLOT_VEC, &vec, sizeof vec, "rect2d_rot") + ",pop=off;\nplot vec;\n";
    SurfAttributes surf = surf_default();
    surf.wireframe = 1;
    surf.wirecol = 3;
    script += plot_text(PLOT_SURF, &surf, sizeof surf, "rect2d_dist") + ",pop=off;\nplot surf;\n";
    surf.zvalue = 0;
    surf.surfcol = 5;
    surf.log = 1;
    surf.limits = 1;
    std::strcpy(surf.min, "0.5");
    script += plot_text(PLOT_SURF, &surf, sizeof surf, "rect2d_dist") + ",pop=off;\nplot surf;\n";
    // A name that tries to end the command runs nothing else: the engine
    // only fails to find such a variable.
    std::string injected = plot_text(PLOT_PC, &pc, sizeof pc, "x\";unix touch injected;\"") + ",pop=off;\n";
    script += "end\n";
    std::string dir = make_temp_dir();
    write_file(dir + "/script.kvx", script);
    write_file(dir + "/inject.kvx", injected + "end\n");
    // The shell changes into the temporary directory so that any file created lands there, and
    // exec makes the status that of the engine. HOME points there too, which keeps the user's own
    // directory out of the run.
    ProgramResult r = run_program({"/bin/sh", "-c", "cd '" + dir + "' && exec '" KVX_KORVEXX "' -nowin < script.kvx"},
                                  {"VEZODURIVA=" + dir, "HOME=" + dir});
    ProgramResult bad = run_program(
        {"/bin/sh", "-c", "cd '" + dir + "' && exec '" KVX_KORVEXX "' -nowin < inject.kvx"},
        {"VEZODURIVA=" + dir, "HOME=" + dir});
    EXPECT_EQ(bad.status, 0);
    // Listed before the directory is removed, since the check depends on what the run left behind.
    std::vector<std::string> files = list_dir(dir);
    EXPECT_EQ(std::find(files.begin(), files.end(), "injected"), files.end()) << injected;
    remove_tree(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << script << r.out;
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
}

// The reference line and pick texts with names that try to end the
// command: the engine runs only the intended commands.
TEST_F(PlotWindows, TheEngineRunsOnlyTheLineAndPickCommands) {
    capture.stop();
    const char *bad = "x\";unix touch injected;\"";
    ReflAttributes r = refl_record(bad);
    std::string script = "open \"" KVX_SAMPLES "/quad.brek\"\n" + plot_text(PLOT_REFL, &r, sizeof r, "") + ";\n";
    pickInit();
    // Here the awkward text is the plot's variable, which the pick command quotes; the line above
    // uses it as the name of a reference line.
    PlotRecord *p = add_plot(0, PLOT_PC, bad);
    {
        // The extra block ends this capture as soon as the pick command has been taken.
        CommandCapture pick;
        pickSendCommand();
        script += pick.take();
    }
    free_plot(p);
    // free_plot releases the record but leaves the window's list pointing at it. It was the only
    // plot, so the list is emptied here; otherwise clear_plots in TearDown would reach freed
    // memory.
    window_table[1].plots = nullptr;
    script += "end\n";
    std::string dir = make_temp_dir();
    write_file(dir + "/inject.kvx", script);
    ProgramResult run = run_program(
        {"/bin/sh", "-c", "cd '" + dir + "' && exec '" KVX_KORVEXX "' -nowin < inject.kvx"},
        {"VEZODURIVA=" + dir, "HOME=" + dir});
    std::vector<std::string> files = list_dir(dir);
    remove_tree(dir);
    EXPECT_EQ(run.status, 0);
    // Proves that the name really went into the script, escaped, so that the missing file is not
    // due to a command that was never there.
    EXPECT_NE(script.find("winset 1;pick tc=1,var=\"x\\\";unix touch injected;\\\"\"\n"), std::string::npos) << script;
    EXPECT_EQ(std::find(files.begin(), files.end(), "injected"), files.end()) << script;
    // A line break never reaches a command.
    gui_calls().clear();
    std::strcpy(r.name, "two\nlines");
    // The command is dropped as a whole, not cut or repaired. The message shows the name with a
    // blank in place of the break.
    EXPECT_EQ(plot_text(PLOT_REFL, &r, sizeof r, ""), "");
    EXPECT_TRUE(called("show_message 0 The name \"two lines\" holds a line break and cannot be used in a command."));
}

}  // namespace
