// Operator application from the Operators menu: refusals by the plots'
// chains, the pick mode, the surface plot rule, segment's return to
// navigate mode, and Remove last / Remove all.
#include <gtest/gtest.h>

#include <Xm/List.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gui/plotwin/plot_windows.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/plot_panel.h"
#include "gui/shell/reader.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/windows_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// Adds an empty plot list and one open file at index 0 to the base fixture. apply_operators is on,
// so an operator goes to all plots of the window, selected or not, and tests that turn it off work
// on the selection.
class Operators : public Commands {
protected:
    void SetUp() override {
        Commands::SetUp();
        clear_plots();
        main_settings.apply_operators = 1;
        clear_open_files();
        append_open_file("/d", "f.brk");
    }
    void TearDown() override {
        clear_plots();
        // The window modes are shared by the tests, and one left in pick mode would make the slice
        // and segment operators refuse in a later test.
        for (int &m : window_modes) m = 0;
        main_settings.apply_operators = 1;
        Commands::TearDown();
    }
    static void clear_plots() { clear_window_plots(1); }
    // Adds a plot with a bare chain and then deselects all plots, because add_plot selects the new
    // one. The commands and calls that this caused are thrown away, so a test sees only the
    // effects of its own steps. The drawn argument only sets the flag, and nothing is drawn.
    PlotRecord *plot(int type, const char *variable, bool drawn = false) {
        int apply = main_settings.apply_operators;
        main_settings.apply_operators = 0;  // no chain copied from the first plot
        PlotRecord *p = add_plot(0, type, variable);
        main_settings.apply_operators = apply;
        if (drawn) p->flags |= PLOT_DRAWN;
        for (PlotRecord *q = window_table[1].plots; q; q = q->next) q->selected = 0;
        sent();
        gui_calls().clear();
        return p;
    }
    // Cuts the 13 characters of "show_message " and keeps the number in front of the text, so the
    // checks cover that number too.
    static Strings messages() {
        Strings m;
        for (const std::string &c : gui_calls())
            if (c.rfind("show_message", 0) == 0) m.push_back(c.substr(13));
        return m;
    }
    // Compares whole trace entries, so it finds only calls that were recorded without arguments.
    // An entry such as "simOpen 1 7" would not be found by "simOpen".
    static bool called(const char *name) {
        const Strings &c = gui_calls();
        return std::find(c.begin(), c.end(), name) != c.end();
    }
};

TEST_F(Operators, OrthogonalSliceGoesInFrontAndReplotsDrawnPlots) {
    PlotRecord *p = plot(PLOT_PC, "p", true);
    activate("mainOsliceButton");
    EXPECT_STREQ(p->label, "0: PSEUDO COLOR - oslice ( p )");
    ASSERT_NE(p->operators, nullptr);
    EXPECT_EQ(p->operators->type, OP_OSLICE);
    // The new operator becomes the head of the chain and the variable node stays at its end. The
    // label reads from the head inwards.
    EXPECT_EQ(p->operators->next->type, OP_VARIABLE);
    EXPECT_TRUE(called("lineoutSendCommand"));
    EXPECT_TRUE(called("reflSendVariable"));
    // A slice makes the lineouts and the reference lines send their settings again, but not the
    // picks, which follow only when a segment comes or goes.
    EXPECT_FALSE(called("pickSendCommand"));
    std::string out = sent();
    EXPECT_NE(out.find("oslice("), std::string::npos) << out;
    EXPECT_EQ(messages(), Strings{});
}

TEST_F(Operators, UndrawnPlotsOnlyChangeTheirLabels) {
    PlotRecord *p = plot(PLOT_PC, "p");
    // The chain and the label change at once, but a plot that is not drawn has nothing on the
    // screen to renew, so no command goes out.
    activate("mainIselectButton");
    EXPECT_STREQ(p->label, "0: PSEUDO COLOR - iselect ( p )");
    EXPECT_EQ(sent(), "");
}

// Refusals come from the chains' operators: a variable whose name holds a
// blocking word takes the operator.
TEST_F(Operators, RefusalsByTheChainNotByWords) {
    // The variable name contains "slice", which also occurs in operator names. If refusals were
    // decided by searching the label text, this plot would be refused its first slice.
    PlotRecord *named = plot(PLOT_PC, "slice_rho");
    PlotRecord *sliced = plot(PLOT_MESH, "m");
    apply_aslice_operator(0);
    EXPECT_STREQ(named->label, "0: PSEUDO COLOR - aslice ( slice_rho )");
    EXPECT_STREQ(sliced->label, "0: MESH - aslice ( m )");
    apply_oslice_operator(0);
    // Both plots refuse the second slice, but the user gets one message and not one per plot.
    EXPECT_EQ(messages(), (Strings{"0 SLICE operators can only be applied once to a plot."})) << "shown once";
    gui_calls().clear();
    apply_segment_operator(0);
    EXPECT_EQ(messages(), (Strings{"0 The SEGMENT operator can't be applied to slices. It requires 3D plots."}));
    gui_calls().clear();
    apply_iselect_operator(0);
    EXPECT_EQ(messages(), (Strings{"0 Because the ARBITRARY SLICE opeartor turns the mesh into an unstructured mesh, "
                                   "the INDEX SELECT operator can't be applied if an an arbitary slice has already "
                                   "been applied."}));
    gui_calls().clear();
    apply_erase_operator(0);  // erase is refused after oslice only
    EXPECT_EQ(messages(), Strings{});
    // The chain now holds two operators, the newer one outside. The refused operators above left
    // no trace in it.
    EXPECT_STREQ(sliced->label, "0: MESH - erase ( aslice ( m ) )");
}

TEST_F(Operators, OnlyTheLastRefusalCountsForEraseReflectAndSegment) {
    PlotRecord *a = plot(PLOT_PC, "a");
    PlotRecord *b = plot(PLOT_PC, "b");
    plot(PLOT_CURVE, "c");
    a->selected = 1;
    // Turning the setting off limits an operator to the selected plot, which is how a gets only a
    // reflect and b only an erase.
    main_settings.apply_operators = 0;
    apply_reflect_operator(0);
    a->selected = 0;
    b->selected = 1;
    apply_erase_operator(0);
    main_settings.apply_operators = 1;
    gui_calls().clear();
    apply_erase_operator(0);  // a: reflect; b: erase (last); c: curve
    EXPECT_EQ(messages(), (Strings{"0 The ERASE operator can only be applied once to a plot.",
                                   "1 The ERASE operator cannot be applied to curve or refline plots."}));
    gui_calls().clear();
    // Both a and b have a reason to refuse, but a later refusal replaces an earlier one, so only
    // the one for b is shown. The curve plot has a message of its own and does not take part in
    // this.
    apply_reflect_operator(0);  // a: reflect; b: erase (last)
    EXPECT_EQ(messages(), (Strings{"0 The REFLECT PLOT operator can't be applied after an ERASE has already been done.",
                                   "1 The REFLECT PLOT operator cannot be applied to curve or refline plots."}));
}

TEST_F(Operators, PickModeRefusesBeforeAnything) {
    PlotRecord *p = plot(PLOT_PC, "p", true);
    // Puts the window into the state that the messages below call the pick mode.
    window_modes[0] = 4;
    const struct {
        void (*apply)(int);
        const char *message;
    } cases[] = {
        {apply_aslice_operator, "You cannot apply an arbitary slice when your 3D window is in the pick mode."},
        {apply_oslice_operator, "You cannot apply an orthogonal slice when your 3D window is in the pick mode."},
        {apply_segment_operator,
         "You cannot apply the segment operator when your 3D window is in the pick mode.  If you like, you can go "
         "back into navigate mode, apply the segment operator, and then return to 3D pick mode."},
    };
    for (const auto &c : cases) {
        gui_calls().clear();
        c.apply(0);
        EXPECT_EQ(messages(), (Strings{std::string("0 ") + c.message}));
    }
    // The plot is drawn, so an operator that got through would have caused a replot. No command
    // and an unchanged label show that the refusal came before any work.
    EXPECT_EQ(sent(), "");
    EXPECT_STREQ(p->label, "0: PSEUDO COLOR - p");
    apply_erase_operator(0);  // erase has no pick check
    EXPECT_STREQ(p->label, "0: PSEUDO COLOR - erase ( p )");
}

TEST_F(Operators, SegmentAndTheSurfacePlot) {
    PlotRecord *pc = plot(PLOT_PC, "p");
    plot(PLOT_SURF, "s");
    main_settings.apply_operators = 0;
    // Only the pseudocolor plot would get the operator. The surface plot blocks it merely by being
    // in the window, as the rule looks at the whole list and not at the selection.
    pc->selected = 1;  // the surface plot is not selected
    apply_segment_operator(0);
    EXPECT_EQ(messages(), (Strings{"0 You can't apply the segment operator when there's a surface plot in the window."}));
    EXPECT_EQ(sent(), "");
    EXPECT_STREQ(pc->label, "0: PSEUDO COLOR - p");
}

TEST_F(Operators, SegmentAlwaysReturnsToNavigateMode) {
    plot(PLOT_PC, "p", true);
    main_settings.apply_operators = 0;  // and nothing selected
    activate("mainSegmentButton");
    // The mode command is sent even though no plot took the operator, and no replot follows it.
    EXPECT_EQ(sent(), "winset 1;winmode navigate\n");
    EXPECT_TRUE(called("pickSendCommand"));
    static int validated = 0;
    // The lambda needs no capture because the counter is static. The comma counts the call first
    // and then returns -1, which stands for entries that the segment window rejects.
    set_segment_validate([] { return ++validated, -1; });
    apply_segment_operator(0);
    // The hook stays set across tests, so it is removed here. Otherwise later segment operators
    // would be refused as well.
    set_segment_validate(nullptr);
    EXPECT_EQ(validated, 1);
    EXPECT_EQ(sent(), "") << "the segment window refused its entries";
}

// The current record is asked for only when the operator is applied with 1. With 0 the callback is
// not called.
TEST_F(Operators, CurrentRecordForFlagOne) {
    PlotRecord *p = plot(PLOT_PC, "p");
    static int made = 0;
    set_operator_current_record(OP_MATSEL, [] { return ++made, std::calloc(1, 64); });
    apply_matsel_operator(0);
    EXPECT_EQ(made, 0);
    // Takes the first matsel away again, so the second call starts from a bare chain and the final
    // label shows one matsel.
    remove_last_operator();
    apply_matsel_operator(1);
    EXPECT_EQ(made, 1);
    set_operator_current_record(OP_MATSEL, nullptr);
    EXPECT_STREQ(p->label, "0: PSEUDO COLOR - matsel ( p )");
}

// Operators are applied from the inside outwards, so the last one applied is the outermost, and
// removing the last one means unlinking the head of the chain.
TEST_F(Operators, RemoveLastAndAll) {
    PlotRecord *p = plot(PLOT_PC, "p", true);
    PlotRecord *bare = plot(PLOT_MESH, "m");
    apply_iselect_operator(0);
    apply_matsel_operator(0);
    apply_segment_operator(0);
    sent();
    gui_calls().clear();
    activate("mainRemoveLastButton");
    EXPECT_STREQ(p->label, "0: PSEUDO COLOR - matsel ( iselect ( p ) )");
    // Picks are sent again when the operator removed was a segment. The later removal of matsel
    // and iselect does not cause it.
    EXPECT_TRUE(called("pickSendCommand")) << "a segment went";
    EXPECT_NE(sent(), "") << "the drawn plot is replotted";
    gui_calls().clear();
    activate("mainRemoveAllButton");
    EXPECT_STREQ(p->label, "0: PSEUDO COLOR - p");
    EXPECT_STREQ(bare->label, "0: MESH - m");
    EXPECT_FALSE(called("pickSendCommand"));
    EXPECT_TRUE(called("lineoutSendCommand"));
    sent();
    gui_calls().clear();
    // The chains are already bare, so even the drawn plot is not replotted.
    activate("mainRemoveAllButton");  // nothing left: labels only
    EXPECT_EQ(sent(), "");
    EXPECT_FALSE(called("lineoutSendCommand"));
    EXPECT_STREQ(bare->label, "0: MESH - m");
}

}  // namespace

// ---- the plots panel ----

namespace {

// The same fixture under another name, so that the tests of the plots panel form their own group.
class Panel : public Operators {};

// Fills in what Motif would pass for a double click and runs the list's callbacks directly,
// without an X event. Motif counts list positions from 1. The position array lives on the stack,
// which is enough because the callbacks run before the function returns.
void double_click(int position) {
    XmListCallbackStruct cb = {};
    cb.reason = XmCR_DEFAULT_ACTION;
    cb.item_position = position;
    int positions[] = {position};
    cb.selected_item_positions = positions;
    cb.selected_item_count = 1;
    XtCallCallbacks(find("mainActivePlotsList"), XmNdefaultActionCallback, &cb);
}

TEST_F(Panel, SelectionSendsWhatFollowsIt) {
    plot(PLOT_PC, "p");
    plot(PLOT_CURVE, "c");
    PlotRecord *r = plot(PLOT_REFL, "r");
    // The name is written straight into the record, as the quote and the semicolon in it are the
    // point: they must arrive escaped inside one quoted name.
    std::strcpy(static_cast<ReflAttributes *>(r->attributes)->name, "line \"1\";unix touch x");
    // Position 2 is the second plot of the list. Selecting it clears the selection of the others,
    // and a curve has no settings that follow the selection, so nothing is sent.
    int curve[] = {2};
    select_listed_plots(curve, 1);
    EXPECT_EQ(sent(), "");
    EXPECT_FALSE(called("lineoutSendCommand"));
    EXPECT_EQ(window_table[1].plots->next->selected, 1);
    EXPECT_EQ(window_table[1].plots->selected, 0);
    int refl[] = {3};
    select_listed_plots(refl, 1);
    EXPECT_EQ(sent(), "refl name=\"line \\\"1\\\";unix touch x\"\n");
    // Position 9 is past the three plots. It raises an error, but the valid position beside it
    // still takes effect.
    int pc_and_missing[] = {1, 9};
    select_listed_plots(pc_and_missing, 2);
    EXPECT_TRUE(called("lineoutSendCommand"));
    EXPECT_TRUE(called("pickSendCommand"));
    EXPECT_TRUE(called("reflSendVariable"));
    EXPECT_EQ(messages(), (Strings{"2 Internal error setting the current plot."}));
}

TEST_F(Panel, DoubleClickOpensTheWindowOfThePlotsType) {
    // The variable names are chosen to look like the names of other plot types. The window must be
    // found by the plot's type, not by words in its label.
    plot(PLOT_SURF, "CONTOUR");
    plot(PLOT_PC, "POINT");
    double_click(1);
    EXPECT_NE(surf_made, 0) << "the surface window was shown";
    EXPECT_FALSE(called("isoShow"));
    double_click(2);
    EXPECT_NE(pc_made, 0) << "the pseudocolor window was shown";
}

TEST_F(Panel, HideAndDeleteRefusals) {
    PlotRecord *a = plot(PLOT_PC, "a");
    // A second plot is needed here, because a lone plot counts as selected even when it is not.
    plot(PLOT_MESH, "m");
    activate("mainHidePlotButton");
    EXPECT_EQ(messages(), (Strings{"0 No plot is selected to hide."}));
    gui_calls().clear();
    a->selected = 1;
    activate("mainHidePlotButton");
    EXPECT_EQ(messages(), (Strings{"0 Plots that have not been drawn cannot be hidden."}));
    a->selected = 0;
    gui_calls().clear();
    activate("mainDeletePlotButton");
    EXPECT_EQ(messages(), (Strings{"0 No plot is selected for deleting."}));
    // The trace was cleared just before the button, so this call can only come from the refused
    // deletion.
    EXPECT_TRUE(called("lineoutSendCommand")) << "also after a failure";
    EXPECT_EQ(sent(), "");
}

TEST_F(Panel, DeletingTheLastPlotClearsTheWindow) {
    PlotRecord *a = plot(PLOT_PC, "a", true);
    PlotRecord *b = plot(PLOT_MESH, "m", true);
    a->selected = 1;
    activate("mainDeletePlotButton");
    EXPECT_EQ(sent(), "winset 1; delete pc1;\n");
    b->selected = 1;
    // With no other plot left, the whole window is cleared instead of sending a delete for mesh1.
    activate("mainDeletePlotButton");
    EXPECT_EQ(sent(), "winset 1;clear\n");
    EXPECT_EQ(window_table[1].plots, nullptr);
}

}  // namespace
