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
#include "gui/attr_window.h"
#include "gui/attr_windows.h"
#include "gui/korvex.h"
#include "gui/op_windows.h"
#include "gui/palette_colors.h"
#include "gui/plot_windows.h"
#include "gui/query.h"
#include "gui/standins.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/window_driver.h"

namespace {

XtAppContext &app = kvxtest::driver_app;
Widget &top = kvxtest::driver_top;
using namespace kvxtest;

// Names SetUp looks up to destroy leftover shells. Widgets are found by name across the whole
// process, so a shell missing from this list could be found again by a later test in place of its
// own window.
const char *const shells[] = {"pcShell",   "meshShell",     "vecShell",    "surfShell",
                              "smatShell", "osliceShell", "reflectpShell", "segmentShell"};
// The numbers SetUp passes to notepad_unpost. They are walked in a separate loop from the shell
// names, so the two lists may be changed independently.
const int keys[] = {18, 16, 27, 26, 25, 17, 23, 24};

// Gives each test a fresh process state: no plot windows, no settings entries, no plots, and
// window 1 open and active. The tests then change fields and buttons by widget name and compare
// the captured command text. SetUp does nearly all the cleaning, because a test that stops at a
// failed ASSERT may skip its own last lines.
class PlotWindows : public ::testing::Test {
protected:
    void SetUp() override {
        for (int key : keys) notepad_unpost(key, nullptr);
        // The loop handles several shells of the same name. Outside event dispatch XtDestroyWidget
        // completes before it returns, so the next find can no longer meet the destroyed shell and
        // the loop ends.
        for (const char *shell : shells)
            while (Widget w = find(shell)) XtDestroyWidget(w);
        attr_windows_reset();
        config_free();
        clear_plots();
        reset_window_table();
        // Window 1 is the window of every test here: plot_text formats for it, and it is made
        // active below.
        window_table[1].open = window_table[1].in_use = 1;
        if (Widget list = main_active_plots_list()) XmListDeleteAllItems(list);
        reset_main_settings();
        window_table[1].current_file = 0;
        active_window = 1;
        graphics_driver = -1;
        gui_standin_calls().clear();
        // Answers no to a question an earlier test may have left open, so that a later yes goes to
        // the question asked in the current test.
        standin_answer_yes_no(0);
        main_settings.apply_operators = 0;
        // Started last, so commands sent while the state is being reset do not show up in a test's
        // first sent().
        capture.start();
    }
    void TearDown() override {
        // The engine test has already stopped the capture itself, so this may be a second stop.
        capture.stop();
        clear_plots();
        config_free();
        graphics_driver = -1;
    }
    // Returns the text captured since the previous call and empties the buffer. Tests also call it
    // just to discard text they do not want to compare.
    std::string sent() { return capture.take(); }
    // Adds a plot, marks it drawn and throws away whatever command text that produced, so the next
    // sent() holds only what the test itself causes. Tests that apply to such a plot expect a
    // replot command in the text.
    PlotRecord *plot(int type, const char *variable) {
        PlotRecord *p = add_plot(0, type, variable);
        p->flags |= PLOT_DRAWN;
        sent();
        return p;
    }
    CommandCapture capture;
};

// Builds the end of an operator chain, the node that carries the variable's name. It uses calloc
// and strdup because the chain is later released by free_operator_chain; calloc also leaves the
// other pointers null.
OperatorNode *variable_node(const char *name) {
    auto *n = static_cast<OperatorNode *>(std::calloc(1, sizeof(OperatorNode)));
    n->name = strdup(name);
    n->type = OP_VARIABLE;
    return n;
}

// A window's command text for a plot of a variable with a copy of a record.
std::string plot_text(int type, const void *record, std::size_t size, const char *variable) {
    // The plot lives on the stack and is never entered in the plot list, so only the window's
    // formatter sees it. Value initialisation makes the unset pointers null.
    PlotRecord p{};
    p.type = type;
    p.operators = variable_node(variable);
    // The formatter gets a heap copy of the record, so the caller's record stays as it was and can
    // be edited further for the next text.
    p.attributes = std::malloc(size);
    std::memcpy(p.attributes, record, size);
    int counter = 0;
    // A capture of its own lets this helper work even where a test has stopped the fixture's
    // capture, as the engine test does.
    CommandCapture capture;
    type_windows[type].format_command(1, &counter, &p, 0);
    std::string text = capture.take();
    // Null unless the formatter filled it in, and free accepts null. The attributes need their own
    // free as well, since they hang on the plot and not on the operator chain.
    std::free(p.defvar);
    std::free(p.attributes);
    free_operator_chain(p.operators);
    return text;
}

// ---- pseudocolor ----

TEST_F(PlotWindows, PseudocolorTexts) {
    // Each case edits a fresh copy of the defaults. The lambdas capture nothing, so they convert
    // to plain function pointers.
    struct Case {
        void (*edit)(PcAttributes &);
        const char *text;
    } cases[] = {
        {[](PcAttributes &) {},
         "pc  type=natural,scale=linear,lit=on,min=off,max=off,legend=on,ptsize=0.05,var=\"p\""},
        {[](PcAttributes &r) {
             r.centering = 1;
             r.scaling = 2;
             r.skew = 2.5f;
             r.lighting = 0;
         },
         "pc  type=zonesmooth,scale=skew,skew=2.5,lit=off,min=off,max=off,legend=on,ptsize=0.05,var=\"p\""},
        {[](PcAttributes &r) {
             // Settings that are not in force must stay out of the text: the skew of 3 is dropped
             // because scaling is log, and the minimum of 1 is sent as off because limits are off.
             r.centering = 2;
             r.scaling = 1;
             r.skew = 3;
             r.legend = 0;
             std::strcpy(r.min, "1");
         },
         "pc  type=zone,scale=log,lit=on,min=off,max=off,legend=off,ptsize=0.05,var=\"p\""},
        {[](PcAttributes &r) {
             // With limits on, the two ends are still independent: the minimum is sent as -2.5
             // while the untouched maximum stays off. The tiny point size checks that small
             // numbers go out in exponent form and are not rounded to 0.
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
    // The quote and the backslash each gain a backslash, while the semicolon passes unchanged
    // because it sits inside the quoted string.
    PcAttributes r = pc_default();
    EXPECT_EQ(plot_text(PLOT_PC, &r, sizeof r, "a\"b\\c;unix touch x"),
              "pc  type=natural,scale=linear,lit=on,min=off,max=off,legend=on,ptsize=0.05,"
              "var=\"a\\\"b\\\\c;unix touch x\"")
        << "the variable goes through the quoting";
}

TEST_F(PlotWindows, PseudocolorPlotLineAndFields) {
    pcInit();
    pcShow();
    plot(PLOT_PC, "p");
    // The last argument tells whether the field's own callback runs after the text is entered.
    // With true the field checks and rewrites its text at once; with false the text waits until
    // Apply reads it. Here -2 is not a valid skew, so both the field and the record go back to 1.
    type("pcSkewFactorText", "-2", true);
    EXPECT_EQ(text_of("pcSkewFactorText"), "1");
    EXPECT_FLOAT_EQ(pc_current().skew, 1.0f);
    EXPECT_FALSE(XtIsSensitive(find("pcSkewFactorText"))) << "only while scaling is skew";
    toggle("pcSkewToggle", true);
    EXPECT_TRUE(XtIsSensitive(find("pcSkewFactorText")));
    EXPECT_FALSE(XtIsSensitive(find("pcLimitsMinText")));
    // The limit fields follow the limits toggle just as the skew field follows the skew button,
    // and each starts insensitive.
    toggle("pcLimitsToggle", true);
    EXPECT_TRUE(XtIsSensitive(find("pcLimitsMinText")));
    // A valid number is rewritten in the program's own form, so 1e3 reads 1000 afterwards.
    type("pcLimitsMinText", "1e3", true);
    EXPECT_EQ(text_of("pcLimitsMinText"), "1000");
    type("pcLimitsMaxText", "abc", true);
    EXPECT_EQ(text_of("pcLimitsMaxText"), "off") << "a text that is no number is refused";
    // Apply has to collect fields that were typed in but never confirmed. Unlike the limit fields,
    // which fall back to off, the point size turns an unreadable text into 0.
    type("pcPointSizeText", "junk", false);
    activate("pcApplyButton");
    EXPECT_EQ(text_of("pcPointSizeText"), "0");
    // The text joins everything above: skew=1 from the refused -2, min=1000 from 1e3, max=off from
    // the refused word and ptsize=0 from the junk. The plot supplies the variable name.
    EXPECT_EQ(sent(), "pc  type=natural,scale=skew,skew=1,lit=on,min=1000,max=off,legend=on,ptsize=0,var=\"p\""
                      ",pop=off;\nreplot pc1;\nredraw\n");
}

TEST_F(PlotWindows, PseudocolorRefusalAndX11Centering) {
    // Apply is called before the window has been initialised or shown, and with no plot it must
    // warn and not fail.
    pcApply();
    EXPECT_TRUE(called("show_message 1 There were no PSEUDOCOLOR plots selected."));
    // Has to be set before the window is built, since the centering controls are expected to come
    // up insensitive under this driver. Their hints must still be attached.
    graphics_driver = 4;
    pcInit();
    pcShow();
    EXPECT_FALSE(XtIsSensitive(find("pcCenteringLabel")));
    EXPECT_FALSE(XtIsSensitive(find("pcZonalToggleButton")));
    EXPECT_STREQ(FindHint(find("pcZonalToggleButton")), "Display the data zone centered.");
    EXPECT_STREQ(FindHint(find("pcPointSizeText")), "Enter the point size for point meshes.");
    EXPECT_STREQ(FindHint(find("pcApplyButton")), "Click to apply changes.");
}

TEST_F(PlotWindows, PseudocolorSettingsRoundTrip) {
    // Entries go in before pcInit, which turns them into the defaults. The values mix good ones
    // with wrong case, a negative skew, a word for a number and a number with trailing text.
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
    // An unreadable limit in the settings becomes 0, whereas the same word typed in the window's
    // field gives off.
    EXPECT_STREQ(d.min, "0");
    EXPECT_STREQ(d.max, "200");
    EXPECT_EQ(d.legend, 1);
    EXPECT_EQ(d.lighting, 0);
    // The leading number is used and the trailing x is ignored, so 0.5x reads as 0.5.
    EXPECT_FLOAT_EQ(d.pointsize, 0.5f);
    // Emptied before writing, so every entry found below was put there by pcWriteConfig and is not
    // left over from the input.
    config_free();
    pcWriteConfig();
    std::vector<std::string> entries;
    for (ConfigEntry *e = config_find_section("pc"); e; e = e->next)
        entries.push_back(std::string(e->key) + "=" + e->value);
    for (const char *want : {"centering=zonal", "scaling=linear", "skew=1", "min=0", "max=200", "legend=on",
                             "lighting=off", "limits=off", "pointsize=0.5"})
        EXPECT_NE(std::find(entries.begin(), entries.end(), want), entries.end()) << want;
    // Without the reset the check could pass on values still held in memory. After it, pcInit has
    // to take them from the entries just written.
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
    // With the outline on, the stored error of 0.5 is finally sent. The other fields move away
    // from their defaults too, so each has to appear in the text from its own member.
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
    // Typed without confirming, so the 0.125 expected in the command shows that Apply reads the
    // error field itself.
    type("meshErrorText", "0.125", false);
    activate("meshLSdashButton");
    activate("meshApplyButton");
    EXPECT_EQ(sent(), "mesh lc=1,ls=dash,lt=1,legend=on,err=0.125,var=\"m\",ptsize=0.05,opaque=true,pop=off;\n"
                      "replot mesh1;\nredraw\n");
    activate("meshDismissButton");
    // A colour pick after the window was dismissed. Nothing is checked afterwards; the call only
    // has to return normally.
    paletteSelectColor(1, "x", nullptr, 0);
}

TEST_F(PlotWindows, MeshAndVectorSettings) {
    struct Case {
        const char *key, *value;
    } mesh[] = {{"linewidth", "9"}, {"linestyle", "solid"}, {"linecolor", "nocolour"}, {"opaque", "false"},
                {"outline", "on"},  {"error", "x"},         {"pointsize", "0.5"}};
    // A width of 9 is cut to 4, while an unknown colour name gives colour 1 and an unreadable
    // error gives 0.01.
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
    // Changed through the reference to the live defaults, so the writer must turn style 3 into its
    // settings word, DotDash. The command text spells the same style dotdash.
    mesh_default().ls = 3;
    config_free();
    meshWriteConfig();
    std::vector<std::string> entries;
    for (ConfigEntry *e = config_find_section("mesh"); e; e = e->next)
        entries.push_back(std::string(e->key) + "=" + e->value);
    for (const char *want : {"linestyle=DotDash", "linewidth=4", "linecolor=Foreground", "opaque=false", "outline=on"})
        EXPECT_NE(std::find(entries.begin(), entries.end(), want), entries.end()) << want;

    config_free();
    // Each number lies at or below its lower bound or is no number: size 0 is raised to 1e-10,
    // head size -1 to 0 and the vector count 0 to 1. The style word Dot is valid and gives 2.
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
    // The same lower bounds as for the settings, reached through the window. The scale is
    // corrected when its field is confirmed, the head size and the count only when Apply reads
    // them.
    type("vecScaleText", "0", true);
    EXPECT_EQ(text_of("vecScaleText"), "1e-10");
    type("vecHeadSizeText", "-3", false);
    type("vecNVectorsText", "0", false);
    toggle("vecLegendToggle", false);
    // Auto update is turned off so that the changes are sent by the Apply button, in one command.
    // The reflect window's test shows that button sending nothing under auto update.
    main_settings.auto_update = 0;
    activate("vecApplyButton");
    EXPECT_EQ(text_of("vecHeadSizeText"), "0");
    EXPECT_EQ(text_of("vecNVectorsText"), "1");
    EXPECT_EQ(sent(), "vec lc=1,ls=solid,lt=1,size=1e-10,headsize=0,numvec=1,legend=off,var=\"v\",pop=off;\n"
                      "replot vec1;\nredraw\n");
    // A second apply reads the field's 1e-10 back, and the value must come through unchanged; the
    // comparison is exact.
    vecApply();
    EXPECT_EQ(vec_current().size, 1e-10f);
}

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
    // One key, surfcol, carries three states: off without a surface, z when coloured by value,
    // otherwise a colour number. The wire colour likewise goes out only while the wire frame is
    // on.
    r.surface = 0;
    r.wireframe = 1;
    r.wirecol = 3;
    EXPECT_EQ(plot_text(PLOT_SURF, &r, sizeof r, "d"),
              "surf surfcol=off,scale=linear,min=off,max=off,legend=on,wirecol=3,var=\"d\"");
    r.surface = 1;
    // Leaving z-value colouring makes the stored number, 6, take effect. Only the maximum is set,
    // so the minimum still goes out as off although limits are on.
    r.zvalue = 0;
    r.surfcol = 6;
    r.log = 1;
    r.limits = 1;
    std::strcpy(r.max, "9");
    r.legend = 0;
    EXPECT_EQ(plot_text(PLOT_SURF, &r, sizeof r, "d"),
              "surf surfcol=6,scale=log,min=off,max=9,legend=off,wirecol=3,var=\"d\"");
}

TEST_F(PlotWindows, SurfaceColours) {
    surfInit();
    surfShow();
    plot(PLOT_SURF, "s");
    // With auto update on, each change sends its own command, so the test can check single steps
    // through sent().
    main_settings.auto_update = 1;
    activate("surfSurfaceColorButton");
    EXPECT_EQ(sent(), "surf surfcol=2,scale=linear,min=off,max=off,legend=on,wirecol=off,var=\"s\",pop=off;\n"
                      "replot surf1;\nredraw\n")
        << "pressing the button leaves z-value colouring at once";
    EXPECT_TRUE(XmToggleButtonGetState(find("surfSCColorButton")));
    // Colour 0 is refused with a message and the surface keeps colour 2.
    palette_pick_color(0);
    EXPECT_TRUE(called("show_message 2 The background color cannot be used for the surface color."));
    EXPECT_EQ(surf_current().surfcol, 2);
    // The button is pressed again before the next pick, and the text from the press is dropped so
    // that the later check sees only the pick of colour 7.
    activate("surfSurfaceColorButton");
    sent();
    palette_pick_color(7);
    EXPECT_EQ(surf_current().surfcol, 7);
    EXPECT_NE(sent().find("surfcol=7,"), std::string::npos);
    activate("surfWireColorButton");
    palette_pick_color(5);
    EXPECT_EQ(surf_current().wirecol, 1) << "the wire frame is off";
    EXPECT_EQ(sent(), "");
    // Going back to z-value colouring replaces surfcol=7, and switching the surface off then
    // overrides z in turn.
    toggle("surfSCZvalueButton", true);
    EXPECT_NE(sent().find("surfcol=z,"), std::string::npos);
    toggle("surfSurfaceToggle", false);
    EXPECT_NE(sent().find("surfcol=off,"), std::string::npos);
    EXPECT_FALSE(XtIsSensitive(find("surfSurfaceColorButton")));
}

TEST_F(PlotWindows, SurfaceSettings) {
    config_add_entry("surf", "surfacecolor", "Foreground");
    config_add_entry("surf", "wirecolor", "nocolour");
    config_add_entry("surf", "wireframe", "on");
    surfInit();
    EXPECT_EQ(surf_default().zvalue, 1) << "the foreground never colours the surface";
    EXPECT_EQ(surf_default().wirecol, 1);
    config_free();
    surfWriteConfig();
    bool z = false;
    for (ConfigEntry *e = config_find_section("surf"); e; e = e->next)
        if (!std::strcmp(e->key, "surfacecolor")) z = !std::strcmp(e->value, "Z value");
    EXPECT_TRUE(z);
    // The window has already been initialised in this test, so it is reset to make the next
    // surfInit read the Red entry.
    surf_reset_window();
    config_free();
    config_add_entry("surf", "surfacecolor", "Red");
    surfInit();
    EXPECT_EQ(surf_default().zvalue, 0);
    EXPECT_EQ(surf_default().surfcol, 2);
    config_free();
    config_add_entry("surf", "surfacecolor", "Z value");
    // Reading and then loading brings the changed entry into the defaults without a reset or a new
    // surfInit.
    surfReadConfig();
    surfLoadConfig();
    EXPECT_EQ(surf_default().zvalue, 1) << "read back";
}

// ---- filled boundary ----

std::string button_text(const char *name) { return widget_label(find(name)); }

TEST_F(PlotWindows, FilledBoundaryMaterialsAndColourLines) {
    int materials[] = {1, 2, 5};
    // The table borrows this local array, so the pointer is cleared at the end of the test, before
    // the array goes out of scope.
    window_table[1].materials = materials;
    window_table[1].material_count = 3;
    smatInit();
    smatShow();
    smatSetMaterials(3, materials);
    // Buttons are numbered by row and not by material: the third row, smatMCButton3, stands for
    // material 5.
    EXPECT_NE(find("smatMCButton3"), nullptr);
    EXPECT_EQ(find("smatMCButton4"), nullptr) << "three rows";
    EXPECT_EQ(button_text("smatMCButton3"), "    5     ") << "material 5 shows colour number 5";
    // The colour table runs up to material number 5 although only three materials exist, so
    // materials 3 and 4 have entries too.
    EXPECT_EQ(smat_current().colors.count, 5);
    PlotRecord *p = add_plot(0, PLOT_SMAT, "d");
    p->flags |= PLOT_DRAWN;
    main_settings.auto_update = 1;
    toggle("smatLegendToggle", false);
    // The colours are sent as pairs of material and colour, from the highest material down: 5 with
    // 6, 4 with 5, and so on to 1 with 2. The number sent is one more than the number on the
    // button, which shows 5 for material 5.
    EXPECT_EQ(sent(), "smat colors={5 6 4 5 3 4 2 3 1 2 };\nsmat legend=off,var=\"d\",clean=off,pop=off;\n"
                      "replot smat1;\nredraw\n")
        << "the plot's first line carries every colour";
    toggle("smatLegendToggle", true);
    EXPECT_EQ(sent(), "smat legend=on,var=\"d\",clean=off,pop=off;\nreplot smat1;\nredraw\n")
        << "no colour line for a legend change";
    // Row 2 is material 2, and only its pair, 2 9, is sent; the colours the plot already received
    // are not repeated.
    activate("smatMCButton2");
    palette_pick_color(9);
    EXPECT_EQ(sent(), "smat colors={2 9 };\nsmat legend=on,var=\"d\",clean=off,pop=off;\nreplot smat1;\nredraw\n");
    toggle("smatCleanOnlyButton", true);
    std::string twice = sent();
    // The second search starts one character after the first hit, so it succeeds only if the
    // replot occurs twice in the same captured text.
    std::size_t first = twice.find("replot smat1;");
    EXPECT_NE(twice.find("replot smat1;", first + 1), std::string::npos) << "a change of zone type applies twice";
    EXPECT_NE(twice.find("clean=on,pop=off;"), std::string::npos) << twice;
    window_table[1].materials = nullptr;
    window_table[1].material_count = 0;
}

TEST_F(PlotWindows, FilledBoundaryBadMaterialNumbersAndSettings) {
    // Neither -4 nor the huge number may stretch the colour table to fit; the count stays at 4.
    int materials[] = {0, -4, 3, 1 << 30};
    smatInit();
    smatSetMaterials(4, materials);
    EXPECT_EQ(smat_current().colors.count, 4) << "numbers beyond the bound give no entry";
    SmatAttributes small;
    small.colors.count = 8;  // claims more than it holds
    SmatAttributes into;
    smatCopyInto(&small, &into);
    EXPECT_EQ(into.colors.count, 8);
    smatApply();
    EXPECT_TRUE(called("show_message 1 There were no FILLED BOUNDARY plots selected."));
    config_add_entry("smat", "zonetype", "Clean zones only");
    config_add_entry("smat", "legend", "off");
    // smatInit already ran above, so the window is reset before the entries just added can be read
    // as defaults.
    smat_reset_window();
    smatInit();
    EXPECT_EQ(smat_default().clean, 1);
    EXPECT_EQ(smat_default().legend, 0);
    config_free();
    smatWriteConfig();
    std::vector<std::string> keys;
    for (ConfigEntry *e = config_find_section("smat"); e; e = e->next) keys.push_back(e->key);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "zonetype"), keys.end());
    // Material colours are not saved, so no settings key may contain the word color.
    for (const std::string &k : keys) EXPECT_EQ(k.find("color"), std::string::npos) << k;
}

// ---- operator texts ----

std::string operator_text(void (*format)(OperatorNode *), const void *record, std::size_t size) {
    // The operator sits on the stack in front of a variable node, which supplies the name d in the
    // expected texts. That is why only node.next goes to free_operator_chain, and the attributes
    // are freed by hand.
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
    // The key in the text has two letters. Modes 0, 1 and 2 give p, x and i, and axes 0, 1 and 2
    // give x, y and z, so mode 2 on axis 2 makes iz.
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
             // Zone mode 1 names the block and a single zone. The group is switched on as well but
             // must be left out, whereas the case before, in the other mode, names the group and
             // an index list.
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

TEST(OrthogonalSlice, PercentScrollAndIndexText) {
    // Positions run from 0 to 169 and both conversions cut off the fraction: 50 percent is 84.5,
    // giving 84, and 84 converts back to 49.7, giving 49. A percentage therefore does not survive
    // a round trip through the bar. Values outside 0 to 100 stop at the ends.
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
    for (const Case &c : cases) {
        OsliceAttributes r{};
        // Distinct starting values show which entries a text reached: "8 9" sets two and leaves
        // the 30. A text without a number changes nothing but still gives a count of 1, and a
        // fourth number is ignored.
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
    type("oslicePercentText", "150", true);
    EXPECT_EQ(text_of("oslicePercentText"), "150");
    Widget bar = find("oslicePercentScrollBar");
    int at = -1;
    XtVaGetValues(bar, XmNvalue, &at, nullptr);
    // The bar stops at its end, 169, while the field keeps the typed 150, so the bar does not
    // overwrite the text.
    EXPECT_EQ(at, 169);
    type("oslicePercentText", "abc", true);
    EXPECT_EQ(text_of("oslicePercentText"), "150") << "no number: the stored value returns";
    toggle("osliceZoneToggleButton", true);
    type("osliceIndexText", "   4, 5 ,6", true);
    EXPECT_EQ(text_of("osliceIndexText"), "4 5 6");
    // The plot has no slice operator yet, so Apply asks first and the chain stays as it was until
    // the answer arrives.
    activate("osliceApplyButton");
    EXPECT_TRUE(called("ask_yes_no No ORTHOGONAL SLICE operator found for selected plots.  Do you want to apply "
                       "the ORTHOGONAL SLICE operator?"));
    EXPECT_EQ(p->operators->type, OP_VARIABLE);
    // A result of 1 shows that a question was waiting. ASSERT is used because the following lines
    // read the new operator's attributes, which would be the wrong type or null without it. The
    // new operator becomes the head of the chain.
    ASSERT_EQ(standin_answer_yes_no(1), 1);
    ASSERT_EQ(p->operators->type, OP_OSLICE);
    EXPECT_EQ(static_cast<OsliceAttributes *>(p->operators->attributes)->nindex, 3);
    EXPECT_NE(sent().find("oslice(\"p\", iy = {4,5,6})"), std::string::npos);
    EXPECT_EQ(oslice_default().percent, 50) << "the defaults stay";
}

// ---- reflect plot ----

TEST_F(PlotWindows, ReflectOptionsAndRefusal) {
    ReflectpAttributes r = reflectp_default();
    EXPECT_EQ(operator_text(reflectpFormatOperator, &r, sizeof r), ",pop=symmetry(ppp pnp )");
    // With all the flags cleared the formatter writes pop=off in place of an empty symmetry list.
    std::memset(r.flags, 0, sizeof r.flags);
    EXPECT_EQ(operator_text(reflectpFormatOperator, &r, sizeof r), ",pop=off");
    PlotRecord *p = plot(PLOT_PC, "p");
    reflectpInit();
    reflectpShow();
    // The two reflections that are on by default are switched off, leaving none selected. Apply
    // must then refuse before it asks anything or touches the plot.
    activate("reflectpPPPButton");
    activate("reflectpPNPButton");
    EXPECT_EQ(reflectp_current().flags[0], 0);
    activate("reflectpApplyButton");
    EXPECT_TRUE(called("show_message 2 You must select at least one quadrant."));
    EXPECT_EQ(p->operators->type, OP_VARIABLE);
    activate("reflectpNNNButton");
    activate("reflectpApplyButton");
    ASSERT_EQ(standin_answer_yes_no(1), 1);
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
    // An unrecognised word turns the reflection off; it does not keep the default, which is on for
    // ppp. Flag 3, pnp, has no entry here and so keeps its default of on.
    EXPECT_EQ(reflectp_default().flags[0], 0) << "only \"on\" reads as on";
    EXPECT_EQ(reflectp_default().flags[7], 1);
    EXPECT_EQ(reflectp_default().flags[3], 1);
    config_free();
    reflectpWriteConfig();
    std::vector<std::string> entries;
    for (ConfigEntry *e = config_find_section("reflectp"); e; e = e->next)
        entries.push_back(std::string(e->key) + "=" + e->value);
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
    // Mode 2 sends zone=-1 and leaves the block out although it is still switched on. Mode 1 sends
    // the three indices and, if enabled, the group, but again no block.
    r.zonemode = 2;
    r.layer = 1;
    EXPECT_EQ(operator_text(segmentFormatOperator, &r, sizeof r), "segment(\"d\",zone=-1,layer=1)");
    r.zonemode = 1;
    r.usegroups = 1;
    r.groupnum = 2;
    r.index[2] = 7;
    EXPECT_EQ(operator_text(segmentFormatOperator, &r, sizeof r), "segment(\"d\",index={1,1,7},layer=1,group=2)");
    r.usegroups = 0;
    EXPECT_EQ(operator_text(segmentFormatOperator, &r, sizeof r), "segment(\"d\",index={1,1,7},layer=1)");
}

TEST_F(PlotWindows, SegmentValidateOnBlocksAndGroups) {
    struct Case {
        // The number is stored as both block and group number, and the mode decides which one
        // counts: 0 checks blocks, 1 checks groups. Valid numbers run from the first number for as
        // many as there are, so four blocks starting at 1 accept 4 and refuse 0 and 5.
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
        // Cleared for each case, so a message from an earlier case cannot satisfy the check.
        gui_standin_calls().clear();
        WindowState &w = window_table[1];
        w.block_count = c.blocks;
        w.first_block = c.first_block;
        w.group_count = c.groups;
        w.first_group = c.first_group;
        SegmentAttributes &r = segment_current();
        r.zonemode = c.mode;
        r.useblocks = c.mode == 0;
        r.usegroups = c.mode == 1;
        r.blocknum = r.groupnum = c.number;
        EXPECT_EQ(segmentValidate(), c.message ? -1 : 0) << c.number;
        if (c.message) {
            EXPECT_TRUE(called(std::string("show_message 2 ") + c.message)) << c.message;
        }
    }
    segment_current().zonemode = 2;
    // The picked zone arrives as a line of engine output. A last number of -1 means that none is
    // picked and validation fails; after the line with 5 the same record is accepted.
    std::string none = std::string(KVX_FE_PICKED_ZONE_PREFIX) + " 0 -1\n";
    std::string picked = std::string(KVX_FE_PICKED_ZONE_PREFIX) + " 0 5\n";
    engine_output_received(none.data(), none.size());
    EXPECT_EQ(segmentValidate(), -1) << "no zone picked";
    EXPECT_TRUE(called("show_message 2 You have indicated you wish to use the picked zone, but you haven't picked "
                       "one.  You need to go into pick mode and pick your zone before you can use this option."));
    engine_output_received(picked.data(), picked.size());
    EXPECT_EQ(segmentValidate(), 0);
    // Back to a zone by number with blocks off, so that no block or pick check can fail before the
    // layer is looked at.
    segment_current().zonemode = 0;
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
    // A confirmed layer count is held between 0 and 100, so 150 becomes 100 and -2 becomes 0.
    type("segmentLayersText", "150", true);
    EXPECT_EQ(text_of("segmentLayersText"), "100");
    type("segmentLayersText", "-2", true);
    EXPECT_EQ(text_of("segmentLayersText"), "0");
    toggle("segmentIndexToggleButton", true);
    type("segmentIndexText", "1 2", true);
    EXPECT_TRUE(called("show_message 2 You must specify three indices."));
    gui_standin_calls().clear();
    // Typed without confirming, -3 is not corrected, and Apply refuses it. The index text is still
    // two numbers, so two fields are wrong and the order of the checks shows.
    type("segmentLayersText", "-3", false);
    activate("segmentApplyButton");
    EXPECT_TRUE(called("show_message 2 You must specify three indices."));
    EXPECT_FALSE(called("show_message 2 You must specify a positive layer number.")) << "Apply stops at the index";
    EXPECT_EQ(p->operators->type, OP_VARIABLE);
    type("segmentIndexText", "1, 2, 3", false);
    activate("segmentApplyButton");
    EXPECT_TRUE(called("show_message 2 You must specify a positive layer number."));
    type("segmentLayersText", "2", false);
    // All fields are valid by now, so the surface plot in the window is the only remaining reason
    // to refuse. The mesh plot's chain must be untouched after every refusal.
    plot(PLOT_SURF, "s");
    activate("segmentApplyButton");
    EXPECT_TRUE(called("show_message 2 You can't apply the segment operator when there's a surface plot in the "
                       "window."));
    EXPECT_EQ(p->operators->type, OP_VARIABLE);
}

// ---- the real engine takes the texts ----

TEST_F(PlotWindows, TheEngineTakesTheTexts) {
    // The texts now go into script files for a separate engine process, and plot_text does its own
    // capturing.
    capture.stop();
    std::string script = "open \"" KVX_SAMPLES "/quad.brek\"\n";
    PcAttributes pc = pc_default();
    // The window formatter leaves the command open, so the script adds the last option and the
    // semicolon itself. Each block changes the record a little more, so the engine meets each
    // scaling and centering word at least once.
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
    // The second surface plot covers the other branch: a fixed colour number, log scaling and a
    // minimum in place of z-value colouring.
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
    // Kept in a script of its own, since the unknown variable may produce an error text and the
    // main run is checked for having none.
    write_file(dir + "/inject.kvx", injected + "end\n");
    // The engine runs inside the temporary directory, so a file created by the quoted name would
    // appear there, and the listing below would find it. The listing has to be taken before the
    // directory is removed.
    ProgramResult r = run_program({"/bin/sh", "-c", "cd '" + dir + "' && exec '" KVX_KORVEXX "' -nowin < script.kvx"},
                                  {"VEZODURIVA=" + dir, "HOME=" + dir});
    ProgramResult bad = run_program(
        {"/bin/sh", "-c", "cd '" + dir + "' && exec '" KVX_KORVEXX "' -nowin < inject.kvx"},
        {"VEZODURIVA=" + dir, "HOME=" + dir});
    EXPECT_EQ(bad.status, 0);
    std::vector<std::string> files = list_dir(dir);
    EXPECT_EQ(std::find(files.begin(), files.end(), "injected"), files.end()) << injected;
    remove_tree(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << script << r.out;
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
}

}  // namespace
