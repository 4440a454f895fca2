// The plot and operator attribute windows in this process on an X server:
// their command texts, the shell/notepad frame, Auto update, settings,
// the yes/no question of operator windows, curve announcements and the
// palette services.  Widgets are found by name and driven through their
// callbacks; the command text is captured instead of sent.
#include <gtest/gtest.h>

#include <X11/Shell.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/xui/hints.h"
#include "gui/plotwin/attr_windows.h"
#include "gui/shell/attr_window.h"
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

using Strings = std::vector<std::string>;

// References rather than copies, so code here sees whatever the driver holds at the moment of use,
// even if it is set after static initialisation.
XtAppContext &app = kvxtest::driver_app;
Widget &top = kvxtest::driver_top;
using namespace kvxtest;

std::string label_text(Widget w) { return widget_label(w); }

// Widget name prefixes of the eight windows; SetUp adds "Shell" to each to find its free-standing
// shell. A new window needs an entry here and its notepad number in keys. The two lists are walked
// separately, so they do not have to run in step.
const char *const prefixes[] = {"blockplot", "label", "aslice", "erase", "iselect", "curve", "bnd", "iso"};
const int keys[] = {3, 14, 1, 10, 12, 8, 4, 13};

// Every window back to unbuilt with its compiled records; captured commands.
class AttrWindows : public ::testing::Test {
protected:
    // The fixture works on one process-wide set of widgets, records and tables, so whatever a test
    // changes is still there for the next. SetUp puts these back in turn: notepad pages, shells,
    // the windows' own records, settings, plots, and then window 1 as the open and active one.
    void SetUp() override {
        for (int key : keys) notepad_unpost(key, nullptr);
        for (const char *p : prefixes) {
            // The name is looked up again after each destroy, because a window may have left more
            // than one shell. Outside event dispatch XtDestroyWidget works at once, which lets the
            // loop end; inside a callback the destruction would be put off and the same shell
            // could be found again.
            std::string shell = std::string(p) + "Shell";
            while (Widget w = find(shell.c_str())) XtDestroyWidget(w);
        }
        attr_windows_reset();
        config_free();
        clear_plots();
        reset_window_table();
        // The reset comes first, since it would undo these values. Window 1 is the window that
        // plot() and the Apply functions work on in nearly all the tests.
        window_table[1].open = window_table[1].in_use = 1;
        if (Widget list = main_active_plots_list()) XmListDeleteAllItems(list);
        reset_main_settings();
        main_settings.apply_operators = 0;
        window_table[1].current_file = 0;
        active_window = 1;
        // called() searches this log, so entries left from an earlier test could satisfy an
        // expectation here.
        gui_calls().clear();
        // A test may end with a question still open, as the operator window test does. Answering
        // No drops it before a new test asks its own.
        answer_yes_no(0);
        // Started last, so that texts sent by the resets above stay out of the test's first
        // sent().
        capture.start();
    }
    // Capturing stops first, so clearing the plots is not recorded as part of the test.
    void TearDown() override {
        capture.stop();
        clear_plots();
        config_free();
    }
    // Takes the text captured since the last call and empties the buffer. An assertion therefore
    // sees only the commands of the steps just before it, and a bare sent() throws away those that
    // are not of interest.
    std::string sent() { return capture.take(); }
    // A drawn plot of the active window, selected.
    PlotRecord *plot(int type, const char *variable) {
        // add_plot leaves the drawn flag to its caller. The flag is set by hand here because no
        // engine draws anything, and the texts sent while adding are dropped so that a test starts
        // with an empty capture.
        PlotRecord *p = add_plot(0, type, variable);
        p->flags |= PLOT_DRAWN;
        sent();
        return p;
    }
    CommandCapture capture;
};

// The end of an operator chain, the variable itself. calloc leaves next and attributes null, so
// the node ends its chain, and both the node and its name come from the C heap because
// free_operator_chain releases them.
OperatorNode *variable_node(const char *name) {
    auto *n = static_cast<OperatorNode *>(std::calloc(1, sizeof(OperatorNode)));
    n->name = strdup(name);
    n->type = OP_VARIABLE;
    return n;
}

// A plot of the variable d with a copy of a record, not in any list.
struct LoosePlot {
    PlotRecord p{};
    // The record is copied byte by byte, which is right only for plain records. The contour and
    // boundary records hold a ColorList with a std::vector in it, so their tests use
    // isoNewAttributes and bndNewAttributes instead.
    LoosePlot(int type, const void *record, std::size_t size) {
        p.type = type;
        p.file = 0;
        p.operators = variable_node("d");
        p.attributes = std::malloc(size);
        std::memcpy(p.attributes, record, size);
    }
    // defvar is released too: it starts out null, but a formatter may fill it, as the curve
    // formatter does with the curve's name.
    ~LoosePlot() {
        free_operator_chain(p.operators);
        std::free(p.attributes);
        std::free(p.defvar);
    }
};

// ---- the command texts ----

TEST_F(AttrWindows, PlotCommandTexts) {
    // A formatter sends its text instead of returning it, so each call is followed by sent(). The
    // text has no end of its own: ",pop=off;" or ";" comes from the caller, which the Apply tests
    // further down show in full.
    int counter = 0;
    BlockplotAttributes block = blockplot_default();
    {
        LoosePlot lp(PLOT_BLOCK, &block, sizeof block);
        blockplotFormatCommand(1, &counter, &lp.p, 0);
    }
    EXPECT_EQ(sent(), "block var=\"d\",lc=off,ls=solid,lt=1,legend=on,type=filled,ptsize=0.050000,separate=true");
    // lc counts only once lcOff is 0; until then the text says lc=off. The styles are numbered
    // from 0 as solid, dash, dot and dotdash, so 3 gives dotdash, and type 2 gives wireframe.
    block.lcOff = 0;
    block.lc = 7;
    block.ls = 3;
    block.type = 2;
    // With %f this would become 0.000000. The text falls back to nine significant digits, enough
    // to read the same float back: 1e-9f prints as 9.99999972e-10.
    block.ptsize = 1e-9f;
    block.separate = 0;
    {
        LoosePlot lp(PLOT_BLOCK, &block, sizeof block);
        blockplotFormatCommand(1, &counter, &lp.p, 0);
    }
    EXPECT_EQ(sent(), "block var=\"d\",lc=7,ls=dotdash,lt=1,legend=on,type=wireframe,ptsize=9.99999972e-10,separate=false")
        << "a point size %f would print as 0 keeps its value";

    LabelAttributes label = label_default();
    {
        LoosePlot lp(PLOT_LABEL, &label, sizeof label);
        labelFormatCommand(1, &counter, &lp.p, 0);
    }
    EXPECT_EQ(sent(),
              "label type=n,node=all,string=\"*\",hjust=c,vjust=c,tc=1,tht=0.02,nlabels=200,var=\"d\",legend=on");
    // The modes are 0 for all, 1 for one and 2 for none. The default labels nodes only (type=n);
    // one node and all zones together give type=nz. toshow 0 turns the count into nlabels=all, and
    // the quotes within the string get a backslash so that they do not end it.
    label.nodeMode = 1;
    std::strcpy(label.node, "17");
    label.zoneMode = 0;
    std::strcpy(label.string, "say \"hi\"");
    label.toshow = 0;
    label.hjust = 2;
    label.vjust = 1;
    {
        LoosePlot lp(PLOT_LABEL, &label, sizeof label);
        labelFormatCommand(1, &counter, &lp.p, 0);
    }
    EXPECT_EQ(sent(), "label type=nz,node={17},zone=all,string=\"say \\\"hi\\\"\",hjust=r,vjust=t,tc=1,tht=0.02,"
                      "nlabels=all,var=\"d\",legend=on");
    // With nodes set to none the node item disappears from the text altogether, and the type
    // becomes z.
    label.nodeMode = 2;
    label.zoneMode = 1;
    std::strcpy(label.zone, "3");
    {
        LoosePlot lp(PLOT_LABEL, &label, sizeof label);
        labelFormatCommand(1, &counter, &lp.p, 0);
    }
    EXPECT_EQ(sent(), "label type=z,zone={3},string=\"say \\\"hi\\\"\",hjust=r,vjust=t,tc=1,tht=0.02,nlabels=all,"
                      "var=\"d\",legend=on");

    // A curve has no single plot command: colour, style, width, marker and legend are five
    // commands, each naming the curve. The name comes from the record and is also left in the
    // plot's defvar.
    CurveAttributes curve = curve_default();
    curve.lc = 5;
    curve.ls = 1;
    curve.lt = 2;
    curve.marker = 1;
    curve.legend = 0;
    std::strcpy(curve.name, "B");
    {
        LoosePlot lp(PLOT_CURVE, &curve, sizeof curve);
        curveFormatCommand(1, &counter, &lp.p, 0);
        EXPECT_STREQ(lp.p.defvar, "B");
    }
    EXPECT_EQ(sent(), "color B 5;lnstyle B dash;lnwidth B 2;marker B on;clegend B off");
    // The defaults text comes from the window's default record, not from the local copy changed
    // above, so it still says lc=off and lt=1. Unlike the plot texts it brings its own closing
    // semicolon.
    char defaults[128];
    curveFormatDefaults(defaults, sizeof defaults);
    EXPECT_STREQ(defaults, "curve lc=off ls=solid lt=1 legend=off label=on;");
}

// Builds the chain operator -> variable "d" and calls the formatter on its head. The text lands in
// the running capture, where the caller must fetch it; the string returned here is empty. The
// record is copied as plain bytes, which suits the three operator records.
std::string format_operator(void (*format)(OperatorNode *), const void *record, std::size_t size) {
    OperatorNode node{};
    node.next = variable_node("d");
    node.attributes = std::malloc(size);
    std::memcpy(node.attributes, record, size);
    format(&node);
    free_operator_chain(node.next);
    std::free(node.attributes);
    return "";
}

TEST_F(AttrWindows, OperatorTexts) {
    format_operator(asliceFormatOperator, &aslice_default(), sizeof(AsliceAttributes));
    EXPECT_EQ(sent(), "aslice(\"d\",0. 0. 0.,1. 0. 0.,0. 0. 1.,2)");

    // The erase operator does not wrap the variable as the others do; it yields a pop option to be
    // added to a plot command. The default has one plane switched on, at 0 0 0.
    EraseAttributes erase = erase_default();
    format_operator(eraseFormatOperator, &erase, sizeof erase);
    EXPECT_EQ(sent(), ",pop=clipp(0 0 0 )");
    // Planes that are on follow each other as longitude, latitude and radius, and planes that are
    // off are left out. The radius is kept in percent and sent as a fraction, so plane 1 gives 30
    // -45 0.5 and plane 4 gives -180 0 1. A distance, once set, goes first.
    erase.status[0] = 0;
    erase.status[1] = erase.status[4] = 1;
    erase.longitude[1] = 30;
    erase.latitude[1] = -45;
    erase.radius[1] = 50;
    erase.longitude[4] = -180;
    erase.radius[4] = 100;
    erase.dist = 0.5f;
    format_operator(eraseFormatOperator, &erase, sizeof erase);
    EXPECT_EQ(sent(), ",pop=clipp(dist=0.5,30 -45 0.5 -180 0 1 )");
    // With no plane on there is nothing to clip, and the option becomes pop=off.
    for (int &s : erase.status) s = 0;
    format_operator(eraseFormatOperator, &erase, sizeof erase);
    EXPECT_EQ(sent(), ",pop=off");

    // hierarchy 1 selects everything, 2 adds block= and 3 adds group=. ndims decides how many of
    // the ranges i, j and k are written, so the text set in k has no effect once ndims is 1.
    IselectAttributes insel = iselect_default();
    format_operator(iselectFormatOperator, &insel, sizeof insel);
    EXPECT_EQ(sent(), "insel(\"d\",1: 10: 1,1: 10: 1)");
    insel.hierarchy = 2;
    insel.block = 4;
    insel.ndims = 3;
    std::strcpy(insel.k, "2:8:2");
    format_operator(iselectFormatOperator, &insel, sizeof insel);
    EXPECT_EQ(sent(), "insel(\"d\",block=4,1: 10: 1,1: 10: 1,2:8:2)");
    insel.hierarchy = 3;
    insel.group = 2;
    insel.ndims = 1;
    format_operator(iselectFormatOperator, &insel, sizeof insel);
    EXPECT_EQ(sent(), "insel(\"d\",group=2,1: 10: 1)");
}

TEST(EraseScrollBars, PositionsAndValues) {
    // The slider runs from 0 to 139 and fractions are cut off: 0 between -180 and 180 is
    // 180*139/360 = 69.5, giving 69, and 45 between -90 and 90 is 135*139/180 = 104.25, giving
    // 104. A value beyond the range stays at the end of the slider.
    struct Case {
        int value, low, high, position;
    } cases[] = {{0, -180, 180, 69}, {-180, -180, 180, 0}, {180, -180, 180, 139}, {200, -180, 180, 139},
                 {45, -90, 90, 104}, {-100, -100, 100, 0}};
    for (const Case &c : cases) EXPECT_EQ(erase_value_position(c.value, c.low, c.high), c.position) << c.value;
    // The way back cuts off as well: position 70 is 70*200/139 = 100.7 steps above -100, which
    // gives 0. Positions past 139 give the upper limit.
    EXPECT_EQ(erase_position_value(0, -180, 180), -180);
    EXPECT_EQ(erase_position_value(139, -90, 90), 90);
    EXPECT_EQ(erase_position_value(70, -100, 100), 0);
    EXPECT_EQ(erase_position_value(500, -100, 100), 100);
}

// ---- the frame ----

TEST_F(AttrWindows, ShownPostedHiddenAndBack) {
    // Init reads the settings but builds widgets only for a window that the settings call posted
    // or visible. Show builds the shell when it is first needed.
    blockplotInit();
    EXPECT_EQ(find("blockplotShell"), nullptr) << "neither posted nor visible: not built";
    EXPECT_EQ(blockplot_made, 0);
    blockplotShow();
    Widget shell = find("blockplotShell");
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(XtIsRealized(shell));
    EXPECT_NE(blockplot_made, 0);
    EXPECT_EQ(label_text(find("blockplotPostButton")), "Post");
    // Posting moves the window into the main window's notepad and destroys its own shell.
    // notepad_position counts from 1 and gives -1 for a window that is not there.
    activate("blockplotPostButton");
    flush_events();
    EXPECT_EQ(notepad_position(3), 1);
    // The search starts at the main shell to prove where the button now lives, not merely that one
    // of that name exists.
    Widget posted_button = XtNameToWidget(main_shell_widget(), "*blockplotPostButton");
    ASSERT_NE(posted_button, nullptr);
    EXPECT_EQ(label_text(posted_button), "Unpost");
    EXPECT_EQ(XtNameToWidget(top, "*blockplotShell"), nullptr) << "the shell is destroyed";
    // Dismiss from the notepad: a new shell, not popped up.
    activate("blockplotDismissButton");
    flush_events();
    EXPECT_EQ(notepad_position(3), -1);
    shell = find("blockplotShell");
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(label_text(find("blockplotPostButton")), "Post");
    blockplotShow();
    activate("blockplotDismissButton");
    flush_events();
    EXPECT_EQ(notepad_position(3), -1);
    // Post again, then Show takes it out of the notepad.
    blockplotShow();
    activate("blockplotPostButton");
    flush_events();
    EXPECT_EQ(notepad_position(3), 1);
    // A window is in one place at a time, so showing a posted window takes its page out and gives
    // it a shell again.
    blockplotShow();
    flush_events();
    EXPECT_EQ(notepad_position(3), -1);
    EXPECT_NE(find("blockplotShell"), nullptr);
}

TEST_F(AttrWindows, ControlsCanCarryHints) {
    blockplotInit();
    blockplotShow();
    Widget legend = find("blockplotLegendToggleButton");
    attr_set_hint(legend, "Show the legend.");
    EXPECT_STREQ(FindHint(legend), "Show the legend.");
    activate("blockplotDismissButton");
    EXPECT_EQ(HintState(), 0);
}

TEST_F(AttrWindows, PostingKeepsGeometryAndVisibility) {
    // The position must be in the settings before Init, which reads them; entries added later
    // would not reach this window.
    config_add_entry("aslice", "geometry", "+120+140");
    asliceInit();
    asliceShow();
    flush_events();
    activate("aslicePostButton");
    flush_events();
    // Emptied first, so the section holds only what the write adds.
    config_free();
    asliceWriteConfig();
    Strings entries;
    for (ConfigEntry *e = config_find_section("aslice"); e; e = e->next) entries.push_back(std::string(e->key) + "=" + e->value);
    // A posted window writes its notepad place (postposition, posted) and an unposted one visible
    // and geometry. With the plane's origin, normal, up axis and dimension that makes six entries
    // either way. The origin is written first and so ends up last.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0], "postposition=1") << "entries are written in reverse order";
    EXPECT_EQ(entries[1], "posted=true");
    EXPECT_EQ(entries[5], "origin=0. 0. 0.");
    activate("asliceDismissButton");
    flush_events();
    config_free();
    asliceWriteConfig();
    entries.clear();
    for (ConfigEntry *e = config_find_section("aslice"); e; e = e->next) entries.push_back(std::string(e->key) + "=" + e->value);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0], "visible=false") << "never \"posted\" \"false\"";
    EXPECT_EQ(entries[1].rfind("geometry=", 0), 0u) << entries[1];
}

TEST_F(AttrWindows, SettingsPostedComeBackInTheNotepad) {
    // These two settings are enough for Init to build the window straight into the notepad; Show
    // is not called.
    config_add_entry("iselect", "posted", "true");
    config_add_entry("iselect", "postposition", "1");
    iselectInit();
    EXPECT_EQ(notepad_position(12), 1);
    EXPECT_EQ(text_of("iselectXMinMaxText"), "1: 10: 1");
    EXPECT_EQ(label_text(XtNameToWidget(main_shell_widget(), "*iselectPostButton")), "Unpost");
    notepad_unpost(12, nullptr);

    // Init would otherwise work with the records and entries of the first half of the test.
    attr_windows_reset();
    config_free();
    config_add_entry("label", "posted", "yes");
    labelInit();
    EXPECT_EQ(notepad_position(14), -1) << "only true and false are read";
    EXPECT_EQ(find("labelShell"), nullptr);
}

TEST_F(AttrWindows, AutoUpdateAppliesTogglesAtOnceTextOnReturnAndApplyAfterAnEdit) {
    // With Auto update a toggle, or Return in a text field, applies at once. Plain typing only
    // marks an edit as pending, and Apply sends something only if there is one. Without Auto
    // update, Apply is what sends.
    blockplotInit();
    blockplotShow();
    plot(PLOT_BLOCK, "d");
    main_settings.auto_update = 1;
    toggle("blockplotLegendToggleButton", false);
    // The whole of an Apply: the plot command closed by ",pop=off;", a replot of that plot, and
    // one redraw.
    EXPECT_EQ(sent(), "block var=\"d\",lc=off,ls=solid,lt=1,legend=off,type=filled,ptsize=0.050000,separate=true"
                      ",pop=off;\nreplot block1;\nredraw\n");
    activate("blockplotApplyButton");
    EXPECT_EQ(sent(), "") << "nothing pending after a toggle";
    type("blockplotPtSizeText", "0.123456", false);
    EXPECT_EQ(sent(), "") << "typing alone sends nothing";
    activate("blockplotApplyButton");
    EXPECT_NE(sent().find("ptsize=0.123456,"), std::string::npos);
    activate("blockplotApplyButton");
    EXPECT_EQ(sent(), "") << "applied once";
    type("blockplotPtSizeText", "0.25", true);
    EXPECT_NE(sent().find("ptsize=0.250000,"), std::string::npos) << "Return applies";
    main_settings.auto_update = 0;
    toggle("blockplotSeparateToggleButton", false);
    EXPECT_EQ(sent(), "") << "without Auto update only the record changes";
    activate("blockplotApplyButton");
    EXPECT_NE(sent().find("separate=false"), std::string::npos);
}

TEST_F(AttrWindows, SingleOrMultipleLineColour) {
    blockplotInit();
    blockplotShow();
    plot(PLOT_BLOCK, "d");
    main_settings.auto_update = 1;
    // Two settings lie behind this label, the on/off choice and the colour itself. Turning to
    // Single brings back the stored colour 1 (fg), and Multiple sends lc=off again.
    EXPECT_EQ(label_text(find("blockplotColorButton")), "   off    ");
    toggle("blockplotSingleColorRadioButton", true);
    EXPECT_NE(sent().find(",lc=1,"), std::string::npos);
    EXPECT_EQ(label_text(find("blockplotColorButton")), "    fg    ");
    toggle("blockplotMultipleColorRadioButton", true);
    EXPECT_NE(sent().find(",lc=off,"), std::string::npos);
    // Pressing the colour button chooses Single by itself and opens a request that
    // palette_pick_color answers. The request carries the current colour, 1.
    activate("blockplotColorButton");
    EXPECT_TRUE(called("paletteSelectColor 1 Selecting single color for Block plot."));
    EXPECT_TRUE(XmToggleButtonGetState(find("blockplotSingleColorRadioButton")));
    sent();
    palette_pick_color(12);
    EXPECT_NE(sent().find(",lc=12,"), std::string::npos);
    // Labels count the numbered colours from index 2 as 1, so index 12 reads 11. The command still
    // carries the index.
    EXPECT_EQ(label_text(find("blockplotColorButton")), "    11    ");
    int changed[] = {3, 12};
    palette_notify_changed(changed, 2);
    EXPECT_EQ(label_text(find("blockplotColorButton")), "    11    ");
}

// Rows of a pixmap that hold at least one pixel of the given value, and the
// number of such pixels in its middle row.
struct PictureInk {
    int rows = 0, middle = 0;
};
// Needs a pixmap of the screen's own depth, since its pixels are compared with a screen colour. If
// the size or the image cannot be had, the counts stay 0 and the caller's expectations fail.
PictureInk picture_ink(Pixmap pm, unsigned long ink) {
    Display *d = XtDisplay(top);
    Window root;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    PictureInk out;
    if (!XGetGeometry(d, pm, &root, &x, &y, &w, &h, &border, &depth)) return out;
    XImage *image = XGetImage(d, pm, 0, 0, w, h, AllPlanes, ZPixmap);
    if (!image) return out;
    for (unsigned r = 0; r < h; ++r) {
        int count = 0;
        for (unsigned c = 0; c < w; ++c) count += XGetPixel(image, static_cast<int>(c), static_cast<int>(r)) == ink;
        out.rows += count > 0;
        // For an even height h/2 is the lower of the two central rows; the sample lines are
        // expected to pass through it.
        if (r == h / 2) out.middle = count;
    }
    XDestroyImage(image);
    return out;
}

// The line style and line width items show pictures, and choosing one
// still sends its value.
TEST_F(AttrWindows, LineMenusShowPicturesAndSendTheirValues) {
    // One row for each window with line menus. The curve window has commands of its own form, so
    // the expected fragments differ. The width fragments still name dash, because the second
    // choice must keep the first.
    struct Case {
        const char *prefix;
        void (*init)();
        void (*show)();
        int type;
        const char *dash, *width3;  // in the command sent after each choice
    } cases[] = {
        {"blockplot", blockplotInit, blockplotShow, PLOT_BLOCK, ",ls=dash,lt=1,", ",ls=dash,lt=3,"},
        {"bnd", bndInit, bndShow, PLOT_BND, ",ls=dash,lt=1,", ",ls=dash,lt=3,"},
        {"iso", isoInit, isoShow, PLOT_ISO, ",ls=dash,lt=1,", ",ls=dash,lt=3,"},
        {"curve", curveInit, curveShow, PLOT_CURVE, "lnstyle A dash;lnwidth A 1;", "lnstyle A dash;lnwidth A 3;"},
    };
    const char *const styles[] = {"solid", "dash", "dot", "dotdash"};
    const char *const widths[] = {"one", "two", "three", "four"};
    unsigned long black = BlackPixelOfScreen(XtScreen(top));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix);
        clear_plots();
        c.init();
        c.show();
        PictureInk style_ink[4], width_ink[4];
        for (int i = 0; i < 4; ++i) {
            for (bool is_style : {true, false}) {
                std::string name = std::string(c.prefix) + (is_style ? "LS" : "LW") +
                                   (is_style ? styles[i] : widths[i]) + "Button";
                Widget b = find(name.c_str());
                ASSERT_NE(b, nullptr) << name;
                unsigned char type = 0;
                // Preset to the unspecified value, so a button without a picture fails the check
                // below instead of passing on a stray number.
                Pixmap pm = XmUNSPECIFIED_PIXMAP;
                XtVaGetValues(b, XmNlabelType, &type, XmNlabelPixmap, &pm, nullptr);
                EXPECT_EQ(type, XmPIXMAP) << name;
                ASSERT_NE(pm, static_cast<Pixmap>(XmUNSPECIFIED_PIXMAP)) << name;
                (is_style ? style_ink : width_ink)[i] = picture_ink(pm, black);
            }
        }
        // A solid line inks all 48 pixels of the middle row. The other styles must ink some but
        // fewer, and dash and dot different numbers, or the user could not tell them apart.
        EXPECT_EQ(style_ink[0].middle, 48) << "solid runs through";
        for (int i = 1; i < 4; ++i) {
            EXPECT_GT(style_ink[i].middle, 0) << styles[i];
            EXPECT_LT(style_ink[i].middle, 48) << styles[i] << " has gaps";
        }
        EXPECT_NE(style_ink[1].middle, style_ink[2].middle) << "dash and dot differ";
        // The rows with ink measure the thickness, so each width must cover more rows than the one
        // before it.
        for (int i = 1; i < 4; ++i) EXPECT_GT(width_ink[i].rows, width_ink[i - 1].rows) << "width " << i + 1;

        // A curve has to come from an announcement, which gives it the label its commands need;
        // the other types are simply added. Both start as solid with width 1, so both choices are
        // real changes.
        if (c.type == PLOT_CURVE) {
            char line[] = "addplot curve 1 A red solid 1 1 0 0 (unknown)\n";
            curveAddplotMessage(line);
            sent();
        } else {
            plot(c.type, "d");
        }
        // Turned on only now, so that each menu choice sends its command at once, and off again
        // before the next window is set up.
        main_settings.auto_update = 1;
        activate((std::string(c.prefix) + "LSdashButton").c_str());
        EXPECT_NE(sent().find(c.dash), std::string::npos);
        activate((std::string(c.prefix) + "LWthreeButton").c_str());
        EXPECT_NE(sent().find(c.width3), std::string::npos);
        main_settings.auto_update = 0;
    }
}

// The field shows four digits where they are the value, and all of it
// where four would change it, so that reading the field again keeps it.
TEST_F(AttrWindows, UpdateShowsFourDigitsWhereTheyAreTheValue) {
    blockplotInit();
    blockplotShow();
    // Four digits are enough for 0.5 and 0.125. For 0.123456 they would give 0.1235, another
    // number, so nine digits appear: the float nearest to 0.123456 reads 0.123456001. Likewise
    // 1000002.5 would shrink to 1e+06.
    const struct {
        const char *typed, *shown;
    } cases[] = {{"0.5", "0.5"}, {"0.125", "0.125"}, {"0.123456", "0.123456001"}, {"1000002.5", "1000002.5"}};
    for (const auto &c : cases) {
        type("blockplotPtSizeText", c.typed, false);
        // Make default reads the typed text into the records, and Reset writes the field anew from
        // the default. Together they take a value from text to float and back to text.
        activate("blockplotMakeDefaultButton");
        EXPECT_EQ(blockplot_default().ptsize, std::strtof(c.typed, nullptr)) << c.typed;
        activate("blockplotResetButton");
        EXPECT_EQ(text_of("blockplotPtSizeText"), c.shown) << c.typed;
        EXPECT_EQ(std::strtof(text_of("blockplotPtSizeText").c_str(), nullptr), blockplot_current().ptsize) << c.typed;
    }
}

TEST_F(AttrWindows, MakeDefaultThenSaveWritesTheDefaults) {
    blockplotInit();
    blockplotShow();
    // Both choices change only the current record. Settings are written from the default record,
    // so they stay out of the file until Make default copies them.
    activate("blockplotLWthreeButton");
    toggle("blockplotWireframeRadioButton", true);
    config_free();
    blockplotWriteConfig();
    // Entries are kept in reverse order of writing, which puts the point size third, after visible
    // and geometry.
    EXPECT_STREQ(config_find_section("blockplot")->next->next->value, "0.05") << "pointsize";
    std::string text = config_format();
    EXPECT_NE(text.find("type"), std::string::npos);
    EXPECT_EQ(text.find("wireframe"), std::string::npos) << "not made default: not saved";
    activate("blockplotMakeDefaultButton");
    config_free();
    blockplotWriteConfig();
    text = config_format();
    EXPECT_NE(text.find("wireframe"), std::string::npos);
    bool width3 = false;
    // Key and value are compared entry by entry, because a bare 3 in the formatted text could
    // belong to another entry, such as the geometry.
    for (ConfigEntry *e = config_find_section("blockplot"); e; e = e->next)
        width3 = width3 || (!std::strcmp(e->key, "linewidth") && !std::strcmp(e->value, "3"));
    EXPECT_TRUE(width3);
}

TEST_F(AttrWindows, PlotWindowWithoutPlotsWarns) {
    // None of these windows has been built: Apply has to work on the records alone and, with no
    // plot of its type selected, send nothing.
    blockplotApply();
    labelApply();
    curveApply();
    EXPECT_TRUE(called("show_message 1 There were no BLOCK plots selected."));
    EXPECT_TRUE(called("show_message 1 There were no LABEL plots selected."));
    EXPECT_TRUE(called("show_message 1 There were no CURVE plots selected."));
    EXPECT_EQ(sent(), "");
}

TEST_F(AttrWindows, OperatorWindowAsksAndYesAddsTheCurrentRecord) {
    // With no plot selected there is only a message. With a plot that lacks the operator, Apply
    // asks first; with one that has it, Apply copies the record and replots without a question.
    asliceApply();
    EXPECT_TRUE(called("show_message 0 No plot is selected for attribute setting."));
    PlotRecord *p = plot(PLOT_MESH, "m");
    asliceInit();
    asliceShow();
    type("asliceNormalText", "0. 1. 0.", false);
    activate("asliceApplyButton");
    EXPECT_TRUE(called("ask_yes_no No ARBITRARY SLICE operator found for selected plots.  Do you want to apply the "
                       "ARBITRARY SLICE operator?"));
    EXPECT_EQ(p->operators->type, OP_VARIABLE) << "nothing before the answer";
    ASSERT_EQ(answer_yes_no(1), 1);
    // Yes puts the new operator at the head of the chain with the variable behind it. The text
    // nests the same way, as aslice("m",...).
    ASSERT_EQ(p->operators->type, OP_ASLICE);
    EXPECT_STREQ(static_cast<AsliceAttributes *>(p->operators->attributes)->normal, "0. 1. 0.");
    std::string text = sent();
    EXPECT_NE(text.find("aslice(\"m\",0. 0. 0.,0. 1. 0.,0. 0. 1.,2)"), std::string::npos) << text;
    // With the operator present, Apply copies and replots.
    activate("asliceProjectToggleButton");
    toggle("asliceProjectToggleButton", false);
    activate("asliceApplyButton");
    EXPECT_EQ(static_cast<AsliceAttributes *>(p->operators->attributes)->dim, 3);
    EXPECT_NE(sent().find(",0. 0. 1.,3)"), std::string::npos);
    EXPECT_FALSE(XtIsSensitive(find("asliceUpAxisText")));

    eraseInit();
    eraseApply();
    EXPECT_TRUE(called(
        "ask_yes_no No ERASE operator found for selected plots.  Do you want to apply the ERASE operator?"));
    answer_yes_no(0);
    EXPECT_EQ(chain_find_operator(p->operators, OP_ERASE), nullptr) << "No adds nothing";
    // The question is left open here; SetUp answers No before a later test of this fixture starts.
    iselectApply();
    EXPECT_TRUE(called("ask_yes_no No INDEX SELECT operator found for selected plots.  Do you want to apply the "
                       "INDEX SELECT operator?"));
}

TEST_F(AttrWindows, TextsSentAsTypedMustBePlainNumbers) {
    asliceInit();
    asliceShow();
    // Accepted text goes into aslice(...) just as typed, so a closing parenthesis would end the
    // call and the rest would be read as a further command. The whole text is refused and the
    // default keeps its old value.
    type("asliceOriginText", "1 2 3);quit;(", false);
    activate("asliceMakeDefaultButton");
    EXPECT_STREQ(aslice_default().origin, "0. 0. 0.");
    ASSERT_FALSE(gui_calls().empty());
    // Finding the text at position 0 means that the message starts with it; the rule named after
    // it is left to the test of typed planes.
    EXPECT_EQ(gui_calls().back().rfind("show_message 0 The origin \"1 2 3);quit;(\" was not taken.", 0), 0u)
        << gui_calls().back();
    type("asliceOriginText", "-1.5e2, 2 +4", false);
    activate("asliceMakeDefaultButton");
    EXPECT_STREQ(aslice_default().origin, "-1.5e2, 2 +4") << "kept byte for byte";

    attr_windows_reset();
    // Settings pass the same kind of check as typed text. A line break would start a new engine
    // command, and a brace would close node={...} early, so both entries are dropped and the
    // compiled values remain.
    config_add_entry("iselect", "ilimits", "1:2\nquit");
    config_add_entry("label", "node", "7}");
    iselectReadConfig();
    labelReadConfig();
    iselectInit();
    labelInit();
    EXPECT_STREQ(iselect_default().i, "1: 10: 1");
    EXPECT_STREQ(label_default().node, "");
}

// The plane's fields take a whole typed text (a record's 79 characters),
// and Apply goes ahead only when each holds three numbers: the engine
// reads the nine by their places, so one number too many or too few would
// move the rest into the next vector without a word.
TEST_F(AttrWindows, TypedSlicePlanesAreTakenWhole) {
    PlotRecord *p = plot(PLOT_MESH, "m");
    asliceInit();
    asliceShow();
    Widget origin = find("asliceOriginText");
    ASSERT_NE(origin, nullptr);
    // 79 characters and the closing zero fill the record's field, so the text widget itself limits
    // the input and nothing has to be cut off later.
    int longest = 0;
    XtVaGetValues(origin, XmNmaxLength, &longest, nullptr);
    EXPECT_EQ(longest, 79);
    // The field is emptied first because keys() types into it as a user would, and the old text
    // would otherwise stay in place.
    type("asliceOriginText", "", false);
    const char typed[] = "0.123456789 1.0000001 -4e-7";
    kvxtest::keys(origin, typed);
    EXPECT_EQ(text_of("asliceOriginText"), typed);
    activate("asliceApplyButton");
    ASSERT_EQ(answer_yes_no(1), 1);
    ASSERT_EQ(p->operators->type, OP_ASLICE);
    EXPECT_STREQ(static_cast<AsliceAttributes *>(p->operators->attributes)->origin, typed) << "kept as typed";
    std::string text = sent();
    EXPECT_NE(text.find("aslice(\"m\",0.123456789 1.0000001 -4e-7,1. 0. 0.,0. 0. 1.,2)"), std::string::npos)
        << text;
    // Three numbers in exactly 79 characters: blanks at index 1 and 39 part runs of 1, 37 and 39
    // digits. The 2 typed after them is the 80th character and must be turned away.
    std::string longest_text(79, '1');
    longest_text[1] = longest_text[39] = ' ';
    type("asliceOriginText", "", false);
    kvxtest::keys(origin, (longest_text + "2").c_str());
    EXPECT_EQ(text_of("asliceOriginText"), longest_text) << "a 79th character is the last";

    const char *const form = "It must be three numbers, parted by blanks or a comma (0. 0. 1.).";
    const char *const finite = "Each of its three numbers must be finite.";
    const char *const zero = "Its three numbers must not all be 0: a direction needs a length.";
    // Three rules in this order: form, then finite, then length. "inf" is not written as a number
    // and fails on form, while 1e400 is well formed but too large for a number. Zero is judged by
    // value, so -0 and 0e5 count too. The origin is a point and may be 0 0 0.
    const struct {
        const char *field, *text, *what, *rule;
    } refused[] = {
        {"asliceOriginText", "0.5 0.5", "origin", form},
        {"asliceOriginText", "1 2 3 4", "origin", form},
        {"asliceNormalText", "1,,0 0", "normal", form},
        {"asliceNormalText", "1 0 x", "normal", form},
        {"asliceNormalText", ",1 0 0", "normal", form},
        {"asliceUpAxisText", "0 0 1,", "up axis", form},
        {"asliceUpAxisText", "0 0 1:2", "up axis", form},
        {"asliceUpAxisText", "0 - 1 0", "up axis", form},
        {"asliceUpAxisText", "0 1e 0", "up axis", form},
        {"asliceOriginText", "0 inf 0", "origin", form},
        {"asliceOriginText", "1e400 0 0", "origin", finite},
        {"asliceNormalText", "0 0 -1e999", "normal", finite},
        {"asliceNormalText", "0 0 0", "normal", zero},
        {"asliceNormalText", "0., -0, 0e5", "normal", zero},
        {"asliceUpAxisText", "0 0 0", "up axis", zero},
    };
    for (const auto &r : refused) {
        // All three fields get good values in each round, or the bad text of an earlier round
        // would still be there and be reported in place of this one.
        type("asliceOriginText", "0 0 0", false);
        type("asliceNormalText", "1 0 0", false);
        type("asliceUpAxisText", "0 0 1", false);
        type(r.field, r.text, false);
        gui_calls().clear();
        // The fields now differ from the record, which still holds the plane applied earlier. An
        // unchanged record afterwards shows that Apply took none of the three fields, not even the
        // two good ones.
        AsliceAttributes before = aslice_current();
        activate("asliceApplyButton");
        EXPECT_EQ(shown_messages(), Strings{std::string("0 The ") + r.what + " \"" + r.text + "\" was not taken.  " +
                                            r.rule})
            << r.text;
        EXPECT_EQ(sent(), "") << r.text;
        EXPECT_EQ(std::memcmp(&before, &aslice_current(), sizeof before), 0) << r.text;
    }
    // Three numbers in any of the forms the engine reads are taken.
    type("asliceOriginText", " -1,+2.5e+1 .5 ", false);
    // Covers signs, exponents, a bare leading or trailing point, and blanks, tabs and commas as
    // separators. The texts are sent unchanged, down to the blanks around the origin.
    type("asliceNormalText", "0., 1.,0.", false);
    type("asliceUpAxisText", "1E-3\t0 -1", false);
    gui_calls().clear();
    activate("asliceApplyButton");
    EXPECT_EQ(shown_messages(), Strings{});
    text = sent();
    EXPECT_NE(text.find("aslice(\"m\", -1,+2.5e+1 .5 ,0., 1.,0.,1E-3\t0 -1,2)"), std::string::npos) << text;
}

TEST_F(AttrWindows, LabelApplyChecks) {
    labelInit();
    labelShow();
    plot(PLOT_LABEL, "v");
    // Zones are set to none by default, so turning the nodes off as well leaves nothing to label.
    toggle("labelNodeToggleButton", false);
    activate("labelApplyButton");
    EXPECT_TRUE(called("show_message 0 Apply aborted.  Both nodes and zones are set to None.  You must label at "
                       "least one node or zone."));
    toggle("labelNodeToggleButton", true);
    // The mode follows the text while it is being typed, without Return: a number means one node
    // and an empty field all nodes.
    type("labelNodenumText", "17", false);
    EXPECT_EQ(label_current().nodeMode, 1) << "typing a node chooses one node";
    type("labelStringText", "", false);
    activate("labelApplyButton");
    EXPECT_TRUE(called("show_message 0 Apply aborted.  You must specify a string for your label."));
    type("labelNodenumText", "", false);
    EXPECT_EQ(label_current().nodeMode, 0) << "clearing it goes back to all nodes";
    // Flip exchanges the two sides. All nodes and no zones (0 and 2) become no nodes and all
    // zones.
    activate("labelFlipPushButton");
    EXPECT_EQ(label_current().zoneMode, 0);
    EXPECT_EQ(label_current().nodeMode, 2);
    // Set directly in the record: one zone is asked for, but its number is missing.
    label_current().zoneMode = 1;
    label_current().zone[0] = 0;
    std::strcpy(label_current().string, "X");
    labelApply();
    EXPECT_TRUE(called("show_message 0 Apply aborted.  You must specify the zone you wish to label."));
    EXPECT_EQ(sent(), "") << "no check passed, nothing sent";
    // This flip turns one zone back into one node. The zone toggle with an empty number then means
    // all zones, so the text that is finally sent has type=nz.
    activate("labelFlipPushButton");
    type("labelNodenumText", "17", false);
    type("labelStringText", "X", false);
    toggle("labelZoneToggleButton", true);
    type("labelZonenumText", "", false);
    activate("labelApplyButton");
    EXPECT_EQ(sent(), "label type=nz,node={17},zone=all,string=\"X\",hjust=c,vjust=c,tc=1,tht=0.02,nlabels=200,"
                      "var=\"v\",legend=on,pop=off;\nreplot label1;\nredraw\n");
}

// ---- settings ----

TEST_F(AttrWindows, SettingsRoundTripEverySection) {
    // The fields get values other than the compiled ones, so that a setting lost on the way would
    // come back as its default and be noticed.
    blockplot_default() = {0, 7, 2, 3, 1, 0, 0, 0.125f};
    LabelAttributes &l = label_default();
    l.tc = 12;
    l.nodeMode = 1;
    std::strcpy(l.node, "17");
    l.zoneMode = 0;
    std::strcpy(l.string, "here");
    l.hjust = 1;
    l.vjust = 2;
    l.tht = 0.05f;
    l.toshow = 0;
    l.nlabels = 9;
    l.legend = 0;
    aslice_default() = {"1 2 3", "0 0 1", "0 1 0", 3};
    erase_default() = {4, {1, 0, 1, 0, 0, 1}, {10, 20, 30, 40, 50, 60}, {-1, -2, -3, -4, -5, -6}, {0, 5, 0, 0, 0, 100}, 0.25f};
    iselect_default() = {3, "1:2:1", "3:4:1", "5:6:1", 2, 4, 5};
    CurveAttributes &c = curve_default();
    c.lc = 9;
    c.ls = 3;
    c.lt = 4;
    c.marker = 0;
    c.legend = 1;
    // Copies, because attr_windows_reset puts the compiled values back into the default records.
    BlockplotAttributes block = blockplot_default();
    LabelAttributes label = l;
    AsliceAttributes aslice = aslice_default();
    EraseAttributes erase = erase_default();
    IselectAttributes insel = iselect_default();
    CurveAttributes curve = c;

    config_free();
    blockplotWriteConfig();
    labelWriteConfig();
    asliceWriteConfig();
    eraseWriteConfig();
    iselectWriteConfig();
    curveWriteConfig();
    // The entries go through the text form of the settings file and are parsed again, so quoting
    // and number formats are tested along with the keys.
    std::string text = config_format();
    config_free();
    config_parse_text(text.c_str(), text.size());
    attr_windows_reset();
    blockplotInit();
    labelInit();
    asliceInit();
    eraseInit();
    iselectInit();
    curveInit();
    // Whole records are compared, including the bytes behind the end of each string, so loading
    // must leave those as they were. The curve record is compared by field, since its name and
    // lineout mark are not among the values checked here.
    EXPECT_EQ(std::memcmp(&blockplot_default(), &block, sizeof block), 0);
    EXPECT_EQ(std::memcmp(&label_default(), &label, sizeof label), 0);
    EXPECT_EQ(std::memcmp(&aslice_default(), &aslice, sizeof aslice), 0);
    EXPECT_EQ(std::memcmp(&erase_default(), &erase, sizeof erase), 0);
    EXPECT_EQ(std::memcmp(&iselect_default(), &insel, sizeof insel), 0);
    EXPECT_EQ(curve_default().lc, curve.lc);
    EXPECT_EQ(curve_default().ls, curve.ls);
    EXPECT_EQ(curve_default().lt, curve.lt);
    EXPECT_EQ(curve_default().marker, curve.marker);
    EXPECT_EQ(curve_default().legend, curve.legend);
    EXPECT_EQ(std::memcmp(&blockplot_current(), &block, sizeof block), 0) << "current = loaded";
}

TEST_F(AttrWindows, SettingsValuesAreCheckedAndClamped) {
    // "Default" means no single colour, so lcOff is set and lc becomes 2. A width is held between
    // 1 and 4: 9 turns into 4 and, for the curve, 0 into 1.
    config_add_entry("blockplot", "linecolor", "Default");
    config_add_entry("blockplot", "linewidth", "9");
    config_add_entry("blockplot", "Legend", "off");
    config_add_entry("curve", "linewidth", "0");
    config_add_entry("curve", "label", "yes");
    config_add_entry("curve", "linecolor", "Red");
    // A single run of 100 digits is cut to the 79 characters that fit. The setting is not held to
    // the three-number rule that Apply uses.
    std::string origin(100, '1');
    config_add_entry("aslice", "origin", origin.c_str());
    // The plane number is limited to 5, the index of the sixth plane. In the status list "maybe"
    // ends up as on, and planes without a word stay off.
    config_add_entry("erase", "plane", "9");
    config_add_entry("erase", "status", "off on maybe");
    // These are not moved to the nearest end of their range: a dimension of 7 falls back to 2, not
    // 3, and a hierarchy of 0 to 1.
    config_add_entry("iselect", "dimension", "7");
    config_add_entry("iselect", "hierarchy", "0");
    config_add_entry("label", "toshow", "yes");
    config_add_entry("label", "n_all_or_one", "Some");
    config_add_entry("label", "textcolor", "nonsense");
    blockplotInit();
    curveInit();
    asliceInit();
    eraseInit();
    iselectInit();
    labelInit();
    EXPECT_EQ(blockplot_default().lcOff, 1);
    EXPECT_EQ(blockplot_default().lc, 2);
    EXPECT_EQ(blockplot_default().lt, 4);
    EXPECT_EQ(blockplot_default().legend, 1) << "keys match exactly";
    EXPECT_EQ(curve_default().lt, 1);
    EXPECT_EQ(curve_default().marker, 1);
    EXPECT_EQ(curve_default().lc, 2);
    EXPECT_EQ(std::string(aslice_default().origin), origin.substr(0, 79));
    EXPECT_EQ(erase_default().plane, 5) << "clamped to the six planes";
    EXPECT_EQ(erase_default().status[0], 0);
    EXPECT_EQ(erase_default().status[1], 1);
    EXPECT_EQ(erase_default().status[2], 1);
    EXPECT_EQ(erase_default().status[3], 0);
    EXPECT_EQ(iselect_default().ndims, 2);
    EXPECT_EQ(iselect_default().hierarchy, 1);
    EXPECT_EQ(label_default().toshow, 1);
    EXPECT_EQ(label_default().nodeMode, 0);
    EXPECT_EQ(label_default().tc, 1);
}

// ---- erase and index select controls ----

TEST_F(AttrWindows, EraseControls) {
    eraseInit();
    eraseShow();
    plot(PLOT_MESH, "m");
    // Apply and a Yes give the plot the operator, so that the controls below have something to
    // update without asking.
    eraseApply();
    answer_yes_no(1);
    sent();
    main_settings.auto_update = 1;
    // Plane 2 has index 1. Choosing it only changes which plane the fields show; turning its
    // status on sends both planes, each as 0 0 0.
    activate("erasePlane2Button");
    EXPECT_EQ(sent(), "") << "choosing a plane sends nothing";
    toggle("eraseStatusOnToggleButton", true);
    EXPECT_NE(sent().find(",pop=clipp(0 0 0 0 0 0 );"), std::string::npos);
    // Return confirms a text and limits it to the slider's range, so 200 becomes 180 in the field,
    // the record and the command.
    type("eraseLongText", "200", true);
    EXPECT_EQ(text_of("eraseLongText"), "180");
    EXPECT_EQ(erase_current().longitude[1], 180);
    EXPECT_NE(sent().find("180 0 0 )"), std::string::npos);
    Widget bar = find("eraseRadiusScrollBar");
    ASSERT_NE(bar, nullptr);
    // A callback structure made by hand stands for the mouse. Position 139 is the end of the
    // slider, which is a radius of 100. A drag only updates the text; the final value change
    // stores it and sends it as the fraction 1.
    XmScrollBarCallbackStruct cb = {};
    cb.reason = XmCR_DRAG;
    cb.value = 139;
    XtCallCallbacks(bar, XmNdragCallback, &cb);
    EXPECT_EQ(text_of("eraseRadiusText"), "100");
    EXPECT_EQ(erase_current().radius[1], 0) << "dragging only shows";
    EXPECT_EQ(sent(), "");
    cb.reason = XmCR_VALUE_CHANGED;
    XtCallCallbacks(bar, XmNvalueChangedCallback, &cb);
    EXPECT_EQ(erase_current().radius[1], 100);
    EXPECT_NE(sent().find("180 0 1 )"), std::string::npos);
    // Typed without Return. With Auto update Apply leaves such a text alone and the record keeps
    // 0; without it Apply reads the fields itself and does not limit them, so 500 goes in.
    type("eraseLatText", "500", false);
    activate("eraseApplyButton");
    EXPECT_EQ(erase_current().latitude[1], 0) << "with Auto update an unconfirmed text is not read";
    main_settings.auto_update = 0;
    activate("eraseApplyButton");
    EXPECT_EQ(erase_current().latitude[1], 500) << "without it Apply reads the text unclamped";
}

TEST_F(AttrWindows, IselectControls) {
    iselectInit();
    iselectShow();
    toggle("iselectBlockButton", true);
    EXPECT_FALSE(XmToggleButtonGetState(find("iselectAllButton")));
    EXPECT_TRUE(XtIsSensitive(find("iselectBlockText")));
    EXPECT_FALSE(XtIsSensitive(find("iselectGroupText")));
    // The number is read as far as its digits go, so 12abc gives 12 and an empty field gives 0.
    // Nothing is refused here, unlike the texts that are sent as typed.
    type("iselectBlockText", "12abc", false);
    activate("iselectMakeDefaultButton");
    EXPECT_EQ(iselect_default().block, 12);
    EXPECT_EQ(iselect_default().hierarchy, 2);
    type("iselectBlockText", "", false);
    activate("iselectMakeDefaultButton");
    EXPECT_EQ(iselect_default().block, 0);
    toggle("iselect1DButton", true);
    EXPECT_FALSE(XtIsSensitive(find("iselectYMinMaxText")));
    // Changed in the record behind the window's back, so the field can show 4:5:1 only if choosing
    // 2D fills it from the record again.
    iselect_current().j[0] = 0;
    std::strcpy(iselect_current().j, "4:5:1");
    toggle("iselect2DButton", true);
    EXPECT_EQ(text_of("iselectYMinMaxText"), "4:5:1") << "the second range is refilled";
    EXPECT_TRUE(XtIsSensitive(find("iselectYMinMaxText")));
}

// ---- following the plot selection ----

TEST_F(AttrWindows, SelectionShowsThePlotsRecordOrTheDefaults) {
    asliceInit();
    asliceShow();
    PlotRecord *p = plot(PLOT_MESH, "m");
    // Dimension 3 makes the record visible in two places: the origin text and the greyed up axis.
    AsliceAttributes other = {"5 5 5", "0 0 1", "0 1 0", 3};
    auto *n = static_cast<OperatorNode *>(std::calloc(1, sizeof(OperatorNode)));
    n->name = strdup("aslice");
    n->type = OP_ASLICE;
    // The chain gets a copy of its own, since the record above lives on the stack.
    n->attributes = asliceCopyAttributes(&other);
    n->next = p->operators;
    p->operators = n;
    refresh_attribute_windows();
    EXPECT_EQ(text_of("asliceOriginText"), "5 5 5");
    EXPECT_FALSE(XtIsSensitive(find("asliceUpAxisText")));
    // With no plot selected the window falls back to its defaults.
    p->selected = 0;
    refresh_attribute_windows();
    EXPECT_EQ(text_of("asliceOriginText"), "0. 0. 0.");
}

// ---- boundary colours ----

TEST_F(AttrWindows, MaterialColoursAndRows) {
    bndInit();
    bndShow();
    int materials[] = {1, 2, 5};
    // Colours are indexed by material number, not by row: the highest number is 5, so there are
    // five colours, and material n has colour n+1. The rows follow the list, so row 3 belongs to
    // material 5.
    bndSetMaterials(3, materials);
    EXPECT_EQ(bnd_current().colors.count, 5);
    EXPECT_EQ(bnd_current().colors.colorIndex, (std::vector<unsigned char>{2, 3, 4, 5, 6}));
    EXPECT_NE(find("bndMCButton3"), nullptr);
    EXPECT_EQ(find("bndMCButton4"), nullptr);
    EXPECT_EQ(label_text(find("bndMCLabel3")), "5");
    EXPECT_EQ(label_text(find("bndMCButton3")), "    5     ") << "colour 6 is palette number 5";

    // Lent to the window table so that a new boundary plot finds its materials. The array is
    // local, so the pointer must be taken back before the test ends.
    window_table[1].materials = materials;
    window_table[1].material_count = 3;
    PlotRecord *p = plot(PLOT_BND, "d");
    auto *r = static_cast<BndAttributes *>(p->attributes);
    EXPECT_EQ(r->nmat, 3);
    EXPECT_EQ(r->colors.count, 5);
    bndApply();
    // The first Apply sends the whole colour list as pairs of material and colour, from the
    // highest number down: 5 6, 4 5, and so on. Later commands carry only what has changed since.
    EXPECT_EQ(sent(), "bnd colors={5 6 4 5 3 4 2 3 1 2 };\nbnd lc=off,ls=solid,lt=1,legend=on,var=\"d\",pop=off;\n"
                      "replot bnd1;\nredraw\n");
    main_settings.auto_update = 1;
    activate("bndMCButton3");
    EXPECT_TRUE(called("paletteSelectColor 6 Selecting color for boundary 5 in Boundary plot."));
    ASSERT_EQ(palette_pick_color(9), 1);
    EXPECT_EQ(sent(), "bnd colors={5 9 };\nbnd lc=off,ls=solid,lt=1,legend=on,var=\"d\",pop=off;\nreplot bnd1;\n"
                      "redraw\n")
        << "one pick sends only that material";
    activate("bndLWtwoButton");
    // No colour has changed, so there is no colour command before the plot command.
    EXPECT_EQ(sent(), "bnd lc=off,ls=solid,lt=2,legend=on,var=\"d\",pop=off;\nreplot bnd1;\nredraw\n");
    main_settings.auto_update = 0;
    activate("bndResetButton");
    EXPECT_EQ(bnd_current().nmat, 3) << "Reset keeps the materials";
    EXPECT_EQ(bnd_current().colors.colorIndex[4], 6) << "and restores the colours";
    window_table[1].materials = nullptr;
    window_table[1].material_count = 0;
}

TEST_F(AttrWindows, ManyMaterialsKeepEveryColour) {
    bndInit();
    bndShow();
    PlotRecord *p = plot(PLOT_BND, "d");
    std::vector<int> numbers;
    // More materials than the window has rows for: the rows stop at 2048, but the record and the
    // command must still hold all 3000 colours.
    for (int i = 1; i <= 3000; ++i) numbers.push_back(i);
    bndSetMaterials(3000, numbers.data());
    EXPECT_NE(find("bndMCButton2048"), nullptr);
    EXPECT_EQ(find("bndMCButton2049"), nullptr);
    EXPECT_EQ(static_cast<BndAttributes *>(p->attributes)->colors.count, 3000);
    bndApply();
    std::string text;
    // The first pair stands right behind the brace. A blank is put in between, so that each pair
    // can be searched for with a blank on both sides.
    for (char c : sent()) text += c == '{' ? std::string("{ ") : std::string(1, c);
    int pairs = 0;
    for (int i = 1; i <= 3000; ++i) {
        char item[32];
        // The default colours repeat after 30: material 30 has 31 and material 31 has 2 again.
        std::snprintf(item, sizeof item, " %d %d ", i, (i - 1) % 30 + 2);
        pairs += text.find(item) != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(pairs, 3000);
    int odd[] = {0, -3, 70000, 4};
    // Only 4 is a usable number, so the list has four colours, while nmat still counts all four
    // entries given.
    bndSetMaterials(4, odd);
    EXPECT_EQ(bnd_current().colors.count, 4) << "numbers out of range index no colour";
    EXPECT_EQ(bnd_current().nmat, 4);
}

TEST_F(AttrWindows, BoundarySettings) {
    config_add_entry("bnd", "linecolor", "Red");
    config_add_entry("bnd", "linewidth", "0");
    config_add_entry("bnd", "legend", "off");
    bndInit();
    EXPECT_EQ(bnd_default().lcOff, 0);
    EXPECT_EQ(bnd_default().lc, 2);
    EXPECT_EQ(bnd_default().lt, 1);
    EXPECT_EQ(bnd_default().legend, 0);
    config_free();
    bndWriteConfig();
    Strings entries;
    for (ConfigEntry *e = config_find_section("bnd"); e; e = e->next) entries.push_back(std::string(e->key) + "=" + e->value);
    // Reverse order of writing again, and values after checking: the width given as 0 is saved as
    // 1. The window was not built, so it saves its compiled position.
    EXPECT_EQ(entries, (Strings{"visible=false", "geometry=+16+96", "legend=off", "linewidth=1", "linestyle=Solid",
                                "linecolor=Red"}));
}

// ---- contour levels ----

// The text after the colour list commands.
std::string after_colors(const std::string &text) {
    // The last "};" with a line break ends a colour list. Braces of level={...} and pct={...} do
    // not match, as more of the command follows them. Text without a colour list comes back whole.
    std::size_t end = text.rfind("};\n");
    return end == std::string::npos ? text : text.substr(end + 3);
}

TEST_F(AttrWindows, ContourCommandTexts) {
    int counter = 0;
    // Made by the window's own function because the record holds a growing colour list;
    // isoFreeAttributes below is its counterpart.
    auto *r = static_cast<IsoAttributes *>(isoNewAttributes());
    PlotRecord p{};
    p.type = PLOT_ISO;
    p.operators = variable_node("d");
    p.attributes = r;
    isoFormatCommand(1, &counter, &p, 0);
    std::string text = sent();
    EXPECT_EQ(after_colors(text), "iso lc=off,ls=solid,lt=1,nlevels=10,min=off,max=off,legend=on,var=\"d\"");
    EXPECT_NE(text.find("10 11 "), std::string::npos) << text;
    EXPECT_EQ(text.rfind("iso colors={", 0), 0u);
    // selectby chooses between nlevels= (0), level={} (1) and pct={} (2); the texts of the other
    // choices stay in the record unused. In the same way min is sent only while limits is on, so
    // 0.001 disappears again once it is 0.
    r->selectby = 1;
    std::strcpy(r->levels, "0.1 0.5 2");
    r->limits = 1;
    std::strcpy(r->min, "0.001");
    isoFormatCommand(1, &counter, &p, 0);
    EXPECT_EQ(sent(), "iso lc=off,ls=solid,lt=1,level={0.1 0.5 2},min=0.001,max=off,legend=on,var=\"d\"")
        << "colours already sent are not sent again";
    r->selectby = 2;
    std::strcpy(r->percent, "10 50 90");
    r->limits = 0;
    r->lcOff = 0;
    r->lc = 4;
    isoFormatCommand(1, &counter, &p, 1);
    EXPECT_EQ(after_colors(sent()), "iso lc=4,ls=solid,lt=1,pct={10 50 90},min=off,max=off,legend=on,var=\"d\"");
    free_operator_chain(p.operators);
    isoFreeAttributes(r);
    std::free(p.defvar);
    // A word that is no number counts as 0 instead of being skipped, which keeps the later values
    // at their places. Null gives an empty list.
    EXPECT_EQ(isoParseNumbers("  1 x 2.5  "), (std::vector<float>{1, 0, 2.5f}));
    EXPECT_TRUE(isoParseNumbers(nullptr).empty());
}

TEST_F(AttrWindows, ContourLevelsRowsAndColours) {
    isoInit();
    isoShow();
    PlotRecord *p = plot(PLOT_ISO, "d");
    // This sends the full colour list once, so that later picks can be sent as single pairs.
    isoApply();
    sent();
    type("isoValueText", "5", true);
    EXPECT_EQ(sent(), "") << "without Auto update nothing is sent";
    EXPECT_NE(find("isoILCButton5"), nullptr);
    EXPECT_EQ(find("isoILCButton6"), nullptr);
    EXPECT_EQ(label_text(find("isoILCButton5")), "    5     ");
    // The window now has 5 levels, but the plot keeps its 10 until Apply.
    EXPECT_EQ(static_cast<IsoAttributes *>(p->attributes)->nlevels, 10);

    main_settings.auto_update = 1;
    activate("isoILCButton3");
    EXPECT_TRUE(called("paletteSelectColor 4 Selecting contour color 3 for Contour plot."));
    palette_pick_color(20);
    std::string text = sent();
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "iso colors={3 20 };\n") << text;
    // Two contour plots: the whole list goes again.
    PlotRecord *q = plot(PLOT_ISO, "e");
    // Both plots are selected by hand, so that the pick below applies to the two of them.
    p->selected = 1;
    activate("isoILCButton2");
    palette_pick_color(21);
    text = sent();
    EXPECT_NE(text.find("iso colors={10 11 9 10 8 9 7 8 6 7 5 6 4 5 3 20 2 21 1 2 };"), std::string::npos) << text;
    (void)q;
    main_settings.auto_update = 0;

    // 10 -> 5 -> 10 keeps the colours of levels 6 to 10.
    type("isoValueText", "10", true);
    // Index 7 is level 8. The lower count must only hide it, so that colour 25 is back when the
    // count returns to 10.
    iso_current().colors.colorIndex[7] = 25;
    type("isoValueText", "5", true);
    type("isoValueText", "10", true);
    EXPECT_EQ(iso_current().colors.count, 10);
    EXPECT_EQ(iso_current().colors.colorIndex[7], 25);
    type("isoValueText", "450", true);
    EXPECT_NE(find("isoILCButton450"), nullptr) << "more than 400 levels get rows";
    // A count that is too large is cut to the limit, while one with letters is refused with a
    // message and the field goes back to the old number.
    type("isoValueText", "99999999", true);
    EXPECT_EQ(iso_current().nlevels, ISO_MAX_LEVELS);
    type("isoValueText", "10", true);
    gui_calls().clear();
    type("isoValueText", "abc", true);
    EXPECT_EQ(iso_current().nlevels, 10) << "letters are refused";
    EXPECT_EQ(text_of("isoValueText"), "10");
    EXPECT_EQ(shown_messages(),
              std::vector<std::string>{"0 The number of levels \"abc\" was not taken.  It must be a whole number."});

    // The same text field now holds the levels themselves, one row for each value, so three values
    // leave no row 4. Limits do not apply to given levels and go grey; with percentages they can
    // be used again.
    activate("isoLevelsButton");
    type("isoValueText", "0.1 0.5 2", true);
    EXPECT_EQ(find("isoILCButton4"), nullptr);
    EXPECT_EQ(label_text(find("isoILCValue2")), "     0.5");
    EXPECT_FALSE(XtIsSensitive(find("isoLimitsToggle")));
    EXPECT_FALSE(XtIsSensitive(find("isoLimitsMinText")));
    type("isoValueText", "1;quit", true);
    EXPECT_STREQ(iso_current().levels, "0.1 0.5 2") << "only numbers are taken";
    activate("isoPercentButton");
    type("isoValueText", "10 50 90", true);
    EXPECT_EQ(label_text(find("isoILCValue3")), "     90 %");
    EXPECT_TRUE(XtIsSensitive(find("isoLimitsToggle")));
    // A limit is stored in its shortest form, so 1e-3 reads 0.001. A text that is no number brings
    // the previous value back.
    type("isoLimitsMinText", "1e-3", true);
    EXPECT_EQ(text_of("isoLimitsMinText"), "0.001");
    type("isoLimitsMinText", "abc", true);
    EXPECT_EQ(text_of("isoLimitsMinText"), "0.001") << "not a number: the previous value";
    // The minimum is set but the limits toggle is not on, so the command still says min=off.
    activate("isoApplyButton");
    EXPECT_NE(after_colors(sent()).find(",pct={10 50 90},min=off,max=off,"), std::string::npos);
}

TEST_F(AttrWindows, ContourSettings) {
    // The values pass the same checks as typed ones: min is rewritten as 0.001, max is no number
    // and becomes 0, and percent is dropped for its semicolon.
    config_add_entry("iso", "linecolor", "Default");
    config_add_entry("iso", "nlevels", "20");
    config_add_entry("iso", "min", "1e-3");
    config_add_entry("iso", "max", "abc");
    config_add_entry("iso", "selectby", "Levels");
    config_add_entry("iso", "levels", "1 2 3");
    config_add_entry("iso", "percent", "5;quit");
    isoInit();
    EXPECT_EQ(iso_default().lcOff, 1);
    EXPECT_EQ(iso_default().lc, 2);
    EXPECT_EQ(iso_default().nlevels, 20);
    EXPECT_EQ(iso_default().colors.count, 20);
    EXPECT_STREQ(iso_default().min, "0.001");
    EXPECT_STREQ(iso_default().max, "0");
    EXPECT_EQ(iso_default().selectby, 1);
    EXPECT_STREQ(iso_default().percent, "");
    config_free();
    isoWriteConfig();
    Strings keys;
    for (ConfigEntry *e = config_find_section("iso"); e; e = e->next) keys.push_back(e->key);
    EXPECT_EQ(keys, (Strings{"visible", "geometry", "selectby", "percent", "nlevels", "min", "max", "linewidth",
                             "linestyle", "linecolor", "limits", "levels", "legend"}));
    std::string text = config_format();
    config_free();
    config_parse_text(text.c_str(), text.size());
    // A real copy with its own colour list, needed because the reset below restores the default
    // record.
    IsoAttributes before = iso_default();
    attr_windows_reset();
    isoInit();
    const IsoAttributes &after = iso_default();
    EXPECT_EQ(after.nlevels, before.nlevels);
    EXPECT_STREQ(after.levels, before.levels);
    EXPECT_STREQ(after.min, before.min);
    EXPECT_EQ(after.selectby, before.selectby);
    EXPECT_EQ(after.lcOff, before.lcOff);
}

// ---- curves ----

TEST_F(AttrWindows, AnnouncedCurveBecomesADrawnPlotAndSendsNothing) {
    // The words are the window, label, colour, style, width, marker, legend, line-out mark and
    // description. The buffer is an array because the function takes a char pointer it may write
    // to. The engine already shows the curve, so the plot starts as drawn and no command follows.
    char line[] = "addplot curve 1 A red dash 2 1 0 0 (unknown)\n";
    curveAddplotMessage(line);
    PlotRecord *p = window_table[1].plots;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, PLOT_CURVE);
    EXPECT_EQ(p->flags, PLOT_DRAWN);
    auto *r = static_cast<CurveAttributes *>(p->attributes);
    EXPECT_EQ(r->lc, 2);
    EXPECT_EQ(r->ls, 1);
    EXPECT_EQ(r->lt, 2);
    EXPECT_EQ(r->marker, 1);
    EXPECT_EQ(r->legend, 0);
    EXPECT_EQ(r->lineout, 0);
    EXPECT_STREQ(r->name, "A");
    EXPECT_STREQ(curve_label(p), "A");
    EXPECT_EQ(sent(), "");
    // Apply never renames the curve.
    curve_current().lc = 7;
    std::strcpy(curve_current().name, "Z");
    curveApply();
    EXPECT_STREQ(r->name, "A");
    EXPECT_EQ(sent(), "color A 7;lnstyle A dash;lnwidth A 2;marker A on;clegend A off;\nredraw\np\n");
}

TEST_F(AttrWindows, CurvesOfAnInactiveWindowWaitUntilItIsActive) {
    // Values that window 3 can only have by taking them over from window 1.
    window_table[1].time = 2.5;
    window_table[1].state_count = 7;
    window_table[3].in_use = 0;
    char line[] = "addplot curve 3 B blue dot 1 0 1 1 run.brk";
    curveAddplotMessage(line);
    EXPECT_EQ(window_table[3].in_use, 1) << "an unfilled window takes the active window's time state";
    EXPECT_EQ(window_table[3].current_file, 0);
    EXPECT_EQ(window_table[3].time, 2.5);
    EXPECT_EQ(window_table[3].state_count, 7);
    EXPECT_EQ(window_table[1].plots, nullptr);
    // Plots are made only in the active window, so the curve waits in a table for window 3. Its
    // description can be looked up while it waits.
    EXPECT_EQ(curve_pending_count(3), 1);
    EXPECT_STREQ(curveFindDescription(3, "B"), "run.brk");
    EXPECT_EQ(curveFindDescription(3, nullptr), nullptr);
    // Making the window active turns its waiting curves into plots and empties the table for it.
    set_active_window(3, 0);
    ASSERT_NE(window_table[3].plots, nullptr);
    EXPECT_STREQ(curve_label(window_table[3].plots), "B");
    EXPECT_EQ(curve_pending_count(3), 0);
    set_active_window(1, 0);
    char again[] = "addplot curve 3 C blue dot 1 0 1 1 run.brk";
    curveAddplotMessage(again);
    char cleared[] = "Cleared window 3\n";
    // Passed in as engine output, so the reader has to recognise the line and clear the window's
    // curves by itself.
    engine_output_received(cleared, std::strlen(cleared));
    EXPECT_EQ(curve_pending_count(3), 0) << "a cleared window drops its pending curves";
    set_active_window(3, 0);
    EXPECT_EQ(window_table[3].plots, nullptr) << "the cleared window's plots go with it";
    set_active_window(1, 0);
}

TEST_F(AttrWindows, PendingTableGrowsAndBadAnnouncementsAreIgnored) {
    // curveLabel goes only to 1000, so the last 100 announcements use A onwards again. Repeated
    // labels are not merged: all 1100 are counted.
    for (int i = 1; i <= 1100; ++i) {
        char line[128];
        std::snprintf(line, sizeof line, "addplot curve 2 %s red solid 1 1 0 0 f", curveLabel((i - 1) % 1000 + 1));
        curveAddplotMessage(line);
    }
    EXPECT_EQ(curve_pending_count(2), 1100);
    curveClearPending(2);
    // Window numbers 17 and 0 are out of range, AMM is 676+338+13 = 1027 and beyond the 1000
    // labels, one line lacks its last words, and one label contains a semicolon. Each is logged
    // and makes no plot.
    const char *bad[] = {"addplot curve 17 A red solid 1 1 0 0 f", "addplot curve 0 A red solid 1 1 0 0 f",
                         "addplot curve 1 AMM red solid 1 1 0 0 f", "addplot curve 1 A red solid 1 1 0",
                         "addplot curve 1 a;quit red solid 1 1 0 0 f"};
    for (const char *b : bad) {
        std::string copy = b;
        curveAddplotMessage(&copy[0]);
        EXPECT_TRUE(called(std::string("curveAddplotMessage ") + b)) << b;
    }
    EXPECT_EQ(window_table[1].plots, nullptr);
    // An unknown style is no reason to drop a curve: it is taken with style 0.
    char odd[] = "addplot curve 1 D green zigzag 3 1 1 0 f";
    curveAddplotMessage(odd);
    ASSERT_NE(window_table[1].plots, nullptr);
    EXPECT_EQ(static_cast<CurveAttributes *>(window_table[1].plots->attributes)->ls, 0) << "unknown style: solid";
}

TEST(CurveLabels, BijectiveBase26) {
    // Letters count from 1, with no digit for zero: Z is 26, AA is 26+1, ZZ is 26*26+26 = 702 and
    // ALL is 676+12*26+12 = 1000. Outside 1 to 1000 the result is null.
    EXPECT_STREQ(curveLabel(1), "A");
    EXPECT_STREQ(curveLabel(26), "Z");
    EXPECT_STREQ(curveLabel(27), "AA");
    EXPECT_STREQ(curveLabel(702), "ZZ");
    EXPECT_STREQ(curveLabel(703), "AAA");
    EXPECT_STREQ(curveLabel(1000), "ALL");
    EXPECT_EQ(curveLabel(0), nullptr);
    EXPECT_EQ(curveLabel(1001), nullptr);
    for (int n = 1; n <= 1000; ++n) ASSERT_EQ(curve_letters_number(curveLabel(n)), n);
}

// ---- the real engine takes the texts ----

// The windows' texts for a plot of a variable of the sample database.
std::string plot_text(int type, void *record, const char *variable, int all = 0) {
    // The plot only borrows the record, which the caller keeps and releases. The formatter is
    // found through the table by plot type, as Apply does not have to be involved.
    PlotRecord p{};
    p.type = type;
    p.operators = variable_node(variable);
    p.attributes = record;
    int counter = 0;
    CommandCapture capture;
    type_windows[type].format_command(1, &counter, &p, all);
    std::string text = capture.take();
    std::free(p.defvar);
    free_operator_chain(p.operators);
    return text;
}

std::string operator_text_of(void (*format)(OperatorNode *), void *record, const char *variable) {
    CommandCapture capture;
    // The size must match the record type of the formatter; the last branch takes whatever is not
    // one of the first two, so a further operator needs a branch of its own.
    format_operator(format, record, format == asliceFormatOperator   ? sizeof(AsliceAttributes)
                                    : format == eraseFormatOperator  ? sizeof(EraseAttributes)
                                                                     : sizeof(IselectAttributes));
    std::string text = capture.take();
    // format_operator writes "d" as the variable, which is exchanged here for one from the sample.
    // The erase text contains no variable and stays as it is.
    std::size_t d = text.find("\"d\"");
    if (d != std::string::npos) text.replace(d, 3, std::string("\"") + variable + "\"");
    return text;
}

TEST_F(AttrWindows, TheEngineTakesTheTexts) {
    // The helpers above use a capture of their own, so the fixture's is stopped first.
    capture.stop();
    std::string script = "open \"" KVX_SAMPLES "/quad.brek\"\n";
    BlockplotAttributes block = blockplot_default();
    // The formatters leave the end of the command open, so the script adds ",pop=off;" as Apply
    // does. The erase texts bring their own pop option and need only the semicolon.
    script += plot_text(PLOT_BLOCK, &block, "rect3d_lin") + ",pop=off;\nplot block;\n";
    EraseAttributes erase = erase_default();
    std::string clip = operator_text_of(eraseFormatOperator, &erase, "");
    erase.status[0] = 0;
    erase.status[1] = erase.status[4] = 1;
    erase.longitude[1] = 30;
    erase.radius[4] = 50;
    erase.dist = 0.5f;
    std::string planes = operator_text_of(eraseFormatOperator, &erase, "");
    script += plot_text(PLOT_BLOCK, &block, "rect3d_lin") + clip + ";\nplot block;\n";
    script += plot_text(PLOT_BLOCK, &block, "rect3d_lin") + planes + ";\nplot block;\n";
    int materials[] = {1, 2, 3};
    // Needed only while the new record is made: it takes its material count and colours from the
    // window table, which is then emptied because the array is local.
    window_table[1].materials = materials;
    window_table[1].material_count = 3;
    auto *bnd = static_cast<BndAttributes *>(bndNewAttributes());
    window_table[1].materials = nullptr;
    window_table[1].material_count = 0;
    script += plot_text(PLOT_BND, bnd, "mat2d", 1) + ",pop=off;\n";
    bndFreeAttributes(bnd);
    auto *iso = static_cast<IsoAttributes *>(isoNewAttributes());
    script += plot_text(PLOT_ISO, iso, "rect2d_dist") + ",pop=off;\nplot iso;\n";
    iso->selectby = 1;
    std::strcpy(iso->levels, "0.1 0.5 2");
    script += plot_text(PLOT_ISO, iso, "rect2d_dist") + ",pop=off;\nplot iso;\n";
    iso->selectby = 2;
    std::strcpy(iso->percent, "10 50 90");
    script += plot_text(PLOT_ISO, iso, "rect2d_dist") + ",pop=off;\nplot iso;\n";
    isoFreeAttributes(iso);
    LabelAttributes label = label_default();
    script += plot_text(PLOT_LABEL, &label, "rect2d_dist") + ",pop=off;\n";
    label.nodeMode = 1;
    std::strcpy(label.node, "17");
    std::strcpy(label.string, "X");
    label.zoneMode = 0;
    script += plot_text(PLOT_LABEL, &label, "rect2d_dist") + ",pop=off;\n";
    script += "span 0 1 10\n";
    CurveAttributes curve = curve_default();
    std::strcpy(curve.name, "A");
    curve.lc = 5;
    script += plot_text(PLOT_CURVE, &curve, "A") + ";\n";
    char defaults[128];
    curveFormatDefaults(defaults, sizeof defaults);
    script += std::string(defaults) + "\n";
    script += "defvar s1 " + operator_text_of(asliceFormatOperator, &aslice_default(), "rect3d_dist") + ";\n";
    IselectAttributes insel = iselect_default();
    std::strcpy(insel.j, "1: 8: 1");
    script += "defvar s2 " + operator_text_of(iselectFormatOperator, &insel, "rect2d_dist") + ";\nminmax s2\n";
    insel.hierarchy = 2;
    insel.block = 4;
    script += "defvar s3 " + operator_text_of(iselectFormatOperator, &insel, "rect2d_dist") + ";\n";
    script += "end\n";
    ProgramResult r = run_engine_script(KVX_KORVEXX, script);
    // The exit status alone may not show a refused command, so both output streams are searched
    // for errors as well. The line with the minimum of s2 shows that the index selection really
    // produced a variable.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << script << r.out;
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << script << r.err;
    EXPECT_NE(r.out.find("s2 -- Min = 0"), std::string::npos) << r.out;
    EXPECT_NE(script.find("insel(\"rect2d_dist\",block=4,1: 10: 1,1: 8: 1)"), std::string::npos);
}

// ---- palette services ----

TEST(Palette, ColorIndexAndName) {
    // Names match in either case. -1 stands for off as well as for text that is not understood,
    // including "00" and 32, one past the last colour.
    struct Case {
        const char *text;
        int index;
    } cases[] = {{"white", 0}, {"WhItE", 0}, {"background", 0}, {"FOREGROUND", 1}, {"Default", -1}, {"OFF", -1},
                 {"Red", 2},   {"grey", 10}, {"0", 0},           {"00", -1},        {"31", 31},     {"32", -1},
                 {"11", 11},   {"x", -1},    {"", -1}};
    for (const Case &c : cases) EXPECT_EQ(paletteColorIndex(c.text), c.index) << c.text;
    EXPECT_EQ(paletteColorIndex(nullptr), -1);
    const char *names[] = {"Default", "Background", "Foreground", "Red", "Green", "Blue", "Cyan", "Magenta",
                           "Yellow",  "Orange",     "Violet",     "Grey", "11"};
    // The loop starts at -1, hence names[i + 1]. Index 11 has no name and is written as a number,
    // which must read back as the same index.
    for (int i = -1; i <= 11; ++i) {
        char buffer[16];
        paletteColorName(i, buffer);
        EXPECT_STREQ(buffer, names[i + 1]);
        EXPECT_EQ(paletteColorIndex(buffer), i) << buffer;
    }
}

TEST(Palette, ButtonLabelsAreTenWide) {
    // The four special values have names; from index 2 on the label is the index minus 1, so 11
    // reads 10. The fixed width of ten keeps a button's size the same whatever its colour.
    EXPECT_EQ(palette_button_label(-1), "   off    ");
    EXPECT_EQ(palette_button_label(-2), "  z-value ");
    EXPECT_EQ(palette_button_label(0), "    bg    ");
    EXPECT_EQ(palette_button_label(1), "    fg    ");
    EXPECT_EQ(palette_button_label(10), "    9     ");
    EXPECT_EQ(palette_button_label(11), "    10    ");
    for (int i = -2; i <= 31; ++i) EXPECT_EQ(palette_button_label(i).size(), 10u) << i;
}

TEST(Palette, GrowColorList) {
    // New entry i gets the colour i % 30 + 2, so entry 29 has 31 and entry 30 starts again at 2.
    // Entries already there are not touched.
    ColorList list;
    paletteGrowColorList(&list, 3);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.colorIndex, (std::vector<unsigned char>{2, 3, 4}));
    paletteGrowColorList(&list, 5);
    EXPECT_EQ(list.colorIndex[3], 5);
    EXPECT_EQ(list.colorIndex[4], 6);
    list.colorIndex[2] = 20;
    // Only the count goes down; the capacity stays 5, and the colour 20 set above is back as soon
    // as the list grows again.
    paletteGrowColorList(&list, 2);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.capacity, 5);
    paletteGrowColorList(&list, 3);
    EXPECT_EQ(list.colorIndex[2], 20) << "shrinking keeps the entries";
    paletteGrowColorList(&list, 40);
    EXPECT_EQ(list.colorIndex[29], 31);
    EXPECT_EQ(list.colorIndex[30], 2);
    // A null list must be accepted without effect.
    paletteGrowColorList(nullptr, 4);
}

TEST_F(AttrWindows, ColourPickAndPaletteChange) {
    curveInit();
    curveShow();
    activate("curveLCButton");
    EXPECT_TRUE(called("paletteSelectColor -1 Selecting line color for Curve."));
    ASSERT_EQ(palette_pick_color(6), 1);
    EXPECT_EQ(curve_current().lc, 6);
    EXPECT_EQ(label_text(find("curveLCButton")), "    5     ");
    activate("curveDismissButton");
    // The dismissed window still has its widgets, so the button can be pressed and a pick made,
    // but a window out of sight must not change its record.
    activate("curveLCButton");
    palette_pick_color(9);
    EXPECT_EQ(curve_current().lc, 6) << "a pick for a window neither up nor posted is ignored";
    int changed[] = {6};
    palette_notify_changed(changed, 1);
    EXPECT_EQ(label_text(find("curveLCButton")), "    5     ");
}

}  // namespace
