// The plot list model and the command lines built from it: golden command
// streams for draw, replot, delete, hide, and the quoting of names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/plotwin/attr_windows.h"
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/variable_menus.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"

namespace {

using Calls = std::vector<std::string>;

class PlotModel : public ::testing::Test {
protected:
    // Plots left by an earlier test are freed while the window table still holds their list heads,
    // and only then is the table reset. The capture starts last, so the commands of the setup
    // itself are not seen.
    void SetUp() override {
        reset_link_state();
        init_free_table();
        for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) clear_window(w);
        reset_window_table();
        reset_main_settings();
        main_settings.apply_operators = 0;  // tests that want it say so
        curve_reset_window();
        active_window = 1;
        window_table[1].current_file = 0;
        clear_open_files();
        append_open_file("/data", "run.brk");
        // The quotes in this name make each command that opens the second file a check of the
        // escaping.
        append_open_file("/data", "other \"x\".brk");
        capture.start();
    }
    void TearDown() override {
        capture.stop();
        for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) clear_window(w);
    }
    // The next pointer is read before the plot is freed, since the record is gone afterwards. The
    // head is then set to null, so the function can run again on the same window.
    static void clear_window(int w) {
        PlotRecord *p = window_table[w].plots;
        while (p) {
            PlotRecord *next = p->next;
            free_plot(p);
            p = next;
        }
        window_table[w].plots = nullptr;
    }
    // The command text sent since the last call.
    std::string sent() { return capture.take(); }
    PlotRecord *plot(int type, const char *variable, int file = 0) {
        PlotRecord *p = add_plot(file, type, variable);
        return p;
    }
    // A curve plot as an announcement leaves it: the curve window's current
    // record carries the label letters.
    PlotRecord *curve_plot(const char *letters, const char *variable) {
        std::snprintf(curve_current().name, sizeof curve_current().name, "%s", letters);
        return plot(PLOT_CURVE, variable, -1);
    }
    // Builds a node by hand with C allocation. calloc leaves the fields that are not set here at
    // zero.
    static OperatorNode *node(const char *name, int type, OperatorNode *next) {
        auto *n = static_cast<OperatorNode *>(std::calloc(1, sizeof(OperatorNode)));
        n->name = strdup(name);
        n->type = type;
        n->next = next;
        return n;
    }
    // Puts operators in front of a plot's variable node (outermost first).
    static void wrap(PlotRecord *p, const char *name, int type) { p->operators = node(name, type, p->operators); }
    // A prefix match, so a test can name the start of a message without its full text.
    static bool has_call_starting(const std::string &text) {
        for (const std::string &c : gui_calls())
            if (c.rfind(text, 0) == 0) return true;
        return false;
    }
    // Reads the list of the active window, which SetUp makes window 1.
    static std::vector<std::string> labels() {
        std::vector<std::string> v;
        for (PlotRecord *p = window_table[active_window].plots; p; p = p->next) v.push_back(p->label);
        return v;
    }

    CommandCapture capture;
};

TEST_F(PlotModel, PlotTypeIndex) {
    EXPECT_EQ(plot_type_index("vec"), 17);
    EXPECT_EQ(plot_type_index("ref"), 20);
    EXPECT_EQ(plot_type_index("pc"), 14);
    // The empty name is a valid entry at 0, so a failed lookup needs -1. Only the short names are
    // known, not the long ones used in labels.
    EXPECT_EQ(plot_type_index(""), 0);
    EXPECT_EQ(plot_type_index("pseudocolor"), -1);
}

TEST_F(PlotModel, LabelsAndOperatorText) {
    PlotRecord *p = plot(PLOT_PC, "p");
    wrap(p, "iselect", OP_ISELECT);
    // wrap puts a node in front, so the operator added last is the outer one in the text.
    wrap(p, "oslice", OP_OSLICE);
    rebuild_plot_label(p);
    EXPECT_STREQ(p->label, "0: PSEUDO COLOR - oslice ( iselect ( p ) )");
    // With a file the label starts with its index. A plot whose file is gone uses its stored name
    // instead.
    p->file = -1;
    p->name = strdup("gone.brk");
    p->flags |= PLOT_HIDDEN;
    rebuild_plot_label(p);
    EXPECT_STREQ(p->label, "gone.brk: PSEUDO COLOR - oslice ( iselect ( p ) ) (hidden)");
    PlotRecord *c = curve_plot("A", "p");
    EXPECT_STREQ(c->label, "A: CURVE - p");
    EXPECT_STREQ(c->name, "A");
    // No file and no stored name leave nothing to start the label with, so a placeholder and a
    // message take its place. A curve gets along without a file because its letters serve as the
    // name.
    PlotRecord *m = plot(PLOT_MESH, "mesh1", -1);
    EXPECT_STREQ(m->label, "(unknown)");
    EXPECT_TRUE(has_call_starting("show_message 0 Unknown error encountered while creating the plot label string."));
}

TEST_F(PlotModel, ApplyOperatorsToAllCopiesTheFirstChain) {
    main_settings.apply_operators = 1;
    PlotRecord *first = plot(PLOT_MESH, "mesh1");
    wrap(first, "oslice", OP_OSLICE);
    // The new plot copies the operators of the first plot but puts its own variable at the end, so
    // the text ends in p and not in mesh1.
    PlotRecord *p = plot(PLOT_PC, "p");
    EXPECT_EQ(operator_text(p->operators), "oslice ( p )");
    main_settings.apply_operators = 0;
    PlotRecord *q = plot(PLOT_PC, "q");
    EXPECT_EQ(operator_text(q->operators), "q");
    main_settings.apply_operators = 1;
    PlotRecord *c = plot(PLOT_CURVE, "r");
    EXPECT_EQ(operator_text(c->operators), "r") << "curves never take the chain";
}

TEST_F(PlotModel, SurfacePlotDropsTheSegmentOperator) {
    main_settings.apply_operators = 1;
    PlotRecord *first = plot(PLOT_MESH, "mesh1");
    wrap(first, "segment", OP_SEGMENT);
    wrap(first, "oslice", OP_OSLICE);
    // The chain to copy is oslice over segment. The segment is left out and the rest is kept,
    // because a surface plot does not allow it, and the user is told.
    PlotRecord *s = plot(PLOT_SURF, "p");
    EXPECT_EQ(operator_text(s->operators), "oslice ( p )");
    EXPECT_TRUE(
        has_call_starting("show_message 0 You can't apply the segment operator when there's a surface plot in the window."));
}

TEST_F(PlotModel, NewPlotIsTheOnlySelectedOne) {
    PlotRecord *a = plot(PLOT_PC, "p");
    PlotRecord *b = plot(PLOT_PC, "q");
    // Adding a plot takes the selection away from the older ones. Many tests below rely on the
    // newest plot being the selected one.
    EXPECT_EQ(a->selected, 0);
    EXPECT_EQ(b->selected, 1);
    EXPECT_NE(a->id, b->id);
    // A code that is no plot type gives a null pointer, so the caller has to check the result.
    EXPECT_EQ(add_plot(0, OP_OSLICE, "p"), nullptr) << "an operator's code is no plot type";
    EXPECT_EQ(add_plot(0, 21, "p"), nullptr);
}

TEST_F(PlotModel, SelectedNumbersCountEveryPlotOfTheType) {
    PlotRecord *a = plot(PLOT_PC, "p");
    plot(PLOT_MESH, "m");
    PlotRecord *b = plot(PLOT_PC, "q");
    for (PlotRecord *p = window_table[1].plots; p; p = p->next) p->flags |= PLOT_DRAWN;
    a->selected = 0;
    b->selected = 1;
    // The function allocates both arrays and the caller frees them with free.
    int *types = nullptr, *numbers = nullptr, count = 0;
    ASSERT_EQ(selected_plot_numbers(&types, &numbers, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(types[0], PLOT_PC);
    EXPECT_EQ(numbers[0], 2) << "the second pseudocolor plot is pc2 though the first is not selected";
    std::free(types);
    std::free(numbers);
}

TEST_F(PlotModel, LonePlotActsUnselected) {
    PlotRecord *a = plot(PLOT_PC, "p");
    // With one plot in the window there is no doubt which is meant, so it counts even without
    // being selected.
    a->selected = 0;
    a->flags |= PLOT_DRAWN;
    int *types = nullptr, *numbers = nullptr, count = 0;
    selected_plot_numbers(&types, &numbers, &count);
    EXPECT_EQ(count, 1);
    std::free(types);
    std::free(numbers);
}

TEST_F(PlotModel, HideAndShowNumbers) {
    plot(PLOT_PC, "p");
    PlotRecord *b = plot(PLOT_PC, "q");
    for (PlotRecord *p = window_table[1].plots; p; p = p->next) p->flags |= PLOT_DRAWN;
    b->flags |= PLOT_HIDDEN;
    rebuild_plot_label(b);
    int *types = nullptr, *numbers = nullptr, count = 0;
    ASSERT_EQ(toggle_hidden_plots(&types, &numbers, &count), 0);
    ASSERT_EQ(count, 1);
    // A positive number means hide. A plot to be shown again is given as -(number + 1), so plot 2
    // becomes -3.
    EXPECT_EQ(numbers[0], -3) << "showing hidden plot 2";
    EXPECT_EQ(b->flags & PLOT_HIDDEN, 0);
    EXPECT_STREQ(b->label, "0: PSEUDO COLOR - q");
    std::free(types);
    std::free(numbers);
    // One selected plot that is not drawn makes the whole call fail with -1.
    b->flags &= ~PLOT_DRAWN;
    EXPECT_EQ(toggle_hidden_plots(&types, &numbers, &count), -1) << "a selected plot that is not drawn";
}

TEST_F(PlotModel, SetSelectedAttributes) {
    // A small record in place of a real attribute record. The function copies as many bytes as it
    // is told, so two integers are enough to see that they arrive.
    struct Rec {
        int a, b;
    } rec = {7, 9};
    plot(PLOT_PC, "p");
    plot(PLOT_PC, "q");
    plot(PLOT_MESH, "m");
    // The mesh was added last and holds the selection. With two pseudocolor plots and neither
    // selected, there is no single target, hence -2.
    EXPECT_EQ(set_selected_plot_attributes(1, PLOT_PC, &rec, sizeof rec), -2)
        << "no pseudocolor plot selected and two of them";
    EXPECT_EQ(set_selected_plot_attributes(1, PLOT_MESH, &rec, sizeof rec), 0);
    Rec *got = static_cast<Rec *>(window_table[1].plots->next->next->attributes);
    EXPECT_EQ(got->a, 7);
    EXPECT_EQ(got->b, 9);
}

TEST_F(PlotModel, ApplyToPlotOperators) {
    auto touch = [](void *, void *) {};
    // The results tell the cases apart: -1 for a window without plots, -2 when no plot has that
    // operator, 0 when the function was applied.
    EXPECT_EQ(apply_to_plot_operators(1, OP_OSLICE, nullptr, touch, 1), -1);
    plot(PLOT_PC, "p");
    EXPECT_EQ(apply_to_plot_operators(1, OP_OSLICE, nullptr, touch, 1), -2);
    wrap(window_table[1].plots, "oslice", OP_OSLICE);
    EXPECT_EQ(apply_to_plot_operators(1, OP_OSLICE, nullptr, touch, 1), 0);
}

TEST_F(PlotModel, DeleteSelectedLeavesTheUseLists) {
    char p_name[] = "p", m_name[] = "m";
    char *names[] = {p_name, m_name};
    int types[] = {VAR_SCALAR, VAR_MESH};
    WindowState &w = window_table[1];
    // The window gets its own copies of the names and types, which free_window_variables releases
    // further down.
    w.variable_names = copy_texts(names, 2);
    w.variable_types = copy_ints(types, 2);
    w.variable_count = 2;
    init_variable_use_lists();
    plot(PLOT_PC, "p");
    PlotRecord *b = plot(PLOT_MESH, "m");
    EXPECT_EQ(use_list_names(1), (std::vector<std::string>{"m", "p"}));
    EXPECT_EQ(use_list_ids(1, "m"), (std::vector<int>{b->id}));
    // Removes the mesh, as the plot added last is the selected one. Its entry in the use lists has
    // to go with it, or the list would keep the id of a freed plot.
    ASSERT_EQ(delete_selected_plots(), 0);
    EXPECT_EQ(labels(), (std::vector<std::string>{"0: PSEUDO COLOR - p"}));
    EXPECT_EQ(use_list_names(1), (std::vector<std::string>{"p"})) << "the mesh left with its plot";
    free_window_variables(w);
    window_table[1].plots->selected = 0;
    // The remaining plot is not selected, so nothing is deleted and the result is -1.
    EXPECT_EQ(delete_selected_plots(), -1);
    EXPECT_EQ(delete_plots_of_type(1, PLOT_CURVE), -1);
    EXPECT_EQ(delete_plots_of_type(1, PLOT_PC), 0);
    EXPECT_EQ(window_table[1].plots, nullptr);
}

TEST_F(PlotModel, CopyPlotListClearsDrawnAndHidden) {
    PlotRecord *a = plot(PLOT_PC, "p");
    wrap(a, "oslice", OP_OSLICE);
    a->flags = PLOT_DRAWN | PLOT_HIDDEN | PLOT_VARIABLE_CHANGED;
    PlotRecord *copy = copy_plot_list(window_table[1].plots);
    // A copy has not been drawn yet, so it must not claim to be drawn or hidden. The mark for a
    // changed variable is kept.
    EXPECT_EQ(copy->flags, PLOT_VARIABLE_CHANGED);
    EXPECT_NE(copy->id, a->id);
    EXPECT_EQ(operator_text(copy->operators), "oslice ( p )");
    EXPECT_STREQ(copy->label, "0: PSEUDO COLOR - oslice ( p )");
    EXPECT_NE(copy->attributes, a->attributes);
    // The copy hangs in no window, so TearDown would not find it and the test frees it.
    free_plot(copy);
}

// Letters count in base 26 without a zero: AA is 1 * 26 + 1 = 27 and BC is 2 * 26 + 3 = 55.
TEST_F(PlotModel, CurveLetterNumbers) {
    EXPECT_EQ(curve_letters_number("A"), 1);
    EXPECT_EQ(curve_letters_number("Z"), 26);
    EXPECT_EQ(curve_letters_number("AA"), 27);
    EXPECT_EQ(curve_letters_number("BC"), 55);
}

TEST_F(PlotModel, RemapFollowsTheRebuiltOpenFilesTable) {
    PlotRecord *a = plot(PLOT_PC, "p", 0);
    PlotRecord *b = plot(PLOT_MESH, "m", 1);
    // File 0 closes, file 1 becomes 0.
    const int new_index[] = {-1, 0};
    const char *dirs[] = {"/data", "/data"};
    const char *names[] = {"run.brk", "other \"x\".brk"};
    clear_open_files();
    append_open_file("/data", "other \"x\".brk");
    // The map goes from old index to new, and dirs and names describe the old table. A plot whose
    // file maps to -1 takes its name from there, since the new table no longer holds it.
    remap_plot_files(new_index, dirs, names, 2);
    EXPECT_EQ(a->file, -1);
    EXPECT_STREQ(a->name, "run.brk");
    EXPECT_STREQ(a->label, "run.brk: PSEUDO COLOR - p");
    EXPECT_EQ(b->file, 0);
    EXPECT_STREQ(b->label, "0: MESH - m");
    // run.brk opens again, as index 1: the plot is attached.
    append_open_file("/data", "run.brk");
    const int same[] = {0, 1};
    // The plot has no index to map any more, so it is found again by its stored name. The name is
    // dropped once the plot has a file.
    remap_plot_files(same, dirs, names, 2);
    EXPECT_EQ(a->file, 1);
    EXPECT_EQ(a->name, nullptr);
    EXPECT_STREQ(a->label, "1: PSEUDO COLOR - p");
    // A plot of a vanished live simulation finds it open again: the
    // simulation is opened in the window and the window's file opened again.
    a->file = -1;
    a->name = strdup("sim");
    clear_open_files();
    append_open_file("/data", "other \"x\".brk");
    append_open_simulation("sim", 7);
    gui_calls().clear();
    sent();
    remap_plot_files(same, dirs, names, 2);
    EXPECT_EQ(a->file, 1);
    EXPECT_EQ(gui_calls(), (Calls{"simOpen 1 7"}));
    // Opening the simulation for the plot moves the window away from its own file, so that file is
    // opened again afterwards.
    EXPECT_EQ(sent(), "winset 1;open \"/data/other \\\"x\\\".brk\";cd \"/\";\n");
    // An index beyond the old table closes the plot's file instead of reading past it.
    const int short_table[] = {0};
    // The plot still has index 1 from the step before, and this table has one entry.
    remap_plot_files(short_table, dirs, names, 1);
    EXPECT_EQ(a->file, -1);
    EXPECT_EQ(a->flags & PLOT_NO_DIRECTORY, PLOT_NO_DIRECTORY);
}

// ---- command streams ----

TEST_F(PlotModel, DrawSendsOnlyNewPlots) {
    plot(PLOT_PC, "p");
    EXPECT_EQ(draw_window(1, 0, 0, 0), 1);
    EXPECT_EQ(sent(), "winset 1\npc  type=natural,scale=linear,lit=on,min=off,max=off,legend=on,ptsize=0.05,var=\"p\",pop=off;\nplot pc;\nredraw\n");
    plot(PLOT_PC, "q");
    // The first draw marked p as drawn, so the second sends only q. The return value counts the
    // plots sent.
    EXPECT_EQ(draw_window(1, 0, 0, 0), 1);
    EXPECT_EQ(sent(), "winset 1\npc  type=natural,scale=linear,lit=on,min=off,max=off,legend=on,ptsize=0.05,var=\"q\",pop=off;\nplot pc;\nredraw\n");
    EXPECT_EQ(draw_window(1, 0, 0, 1), 0);
    EXPECT_EQ(sent(), "winset 1\n") << "nothing new: no plot statement, no redraw";
}

TEST_F(PlotModel, ReplotSendsEveryDrawnPlotByNumber) {
    PlotRecord *a = plot(PLOT_PC, "p");
    wrap(a, "oslice", OP_OSLICE);
    plot(PLOT_MESH, "m");
    plot(PLOT_PC, "q");
    draw_window(1, 0, 0, 0);
    sent();
    // A leftover count must not influence the names. The replot starts counting anew, so the first
    // defined variable is a010 again and the counter ends at 1.
    window_table[1].defvar_counter = 5;
    // Plots are numbered per type, so the second pseudocolor plot is pc2 although a mesh stands
    // between the two. A plot with an operator refers to the defined variable without quotes, the
    // others to their quoted name.
    EXPECT_EQ(replot_window(1), 3);
    EXPECT_EQ(sent(),
              "winset 1\n"
              "defvar \"a010\" oslice(\"p\", py = 50);\n"
              "pc  type=natural,scale=linear,lit=on,min=off,max=off,legend=on,ptsize=0.05,var=a010,pop=off;\n"
              "replot pc1;\n"
              "mesh lc=1,ls=solid,lt=1,legend=on,err=0,var=\"m\",ptsize=0.05,opaque=true,pop=off;\n"
              "replot mesh1;\n"
              "pc  type=natural,scale=linear,lit=on,min=off,max=off,legend=on,ptsize=0.05,var=\"q\",pop=off;\n"
              "replot pc2;\n"
              "redraw\n");
    EXPECT_EQ(window_table[1].defvar_counter, 1);
}

TEST_F(PlotModel, OperatorExpressionNestsInnermostDeepest) {
    PlotRecord *a = plot(PLOT_PC, "p");
    wrap(a, "iselect", OP_ISELECT);
    wrap(a, "oslice", OP_OSLICE);
    window_table[1].defvar_counter = 0;
    // The 1 at the end holds back the redraw, so the stream stops after the plot statement. The
    // inner operator, insel, is the argument of the outer one.
    draw_window(1, 0, 0, 1);
    EXPECT_EQ(sent(), "winset 1\ndefvar \"a010\" oslice(insel(\"p\",1: 10: 1,1: 10: 1), py = 50);\npc  type=natural,scale=linear,lit=on,min=off,max=off,legend=on,ptsize=0.05,var=a010,pop=off;\nplot pc;\n");
}

TEST_F(PlotModel, EraseAndReflectBecomePlotOptions) {
    PlotRecord *a = plot(PLOT_MESH, "m");
    // Erase does not change the data, so no variable is defined for it. It replaces "pop=off" in
    // the options of the plot.
    wrap(a, "erase", OP_ERASE);
    draw_window(1, 0, 0, 0);
    EXPECT_EQ(sent(), "winset 1\nmesh lc=1,ls=solid,lt=1,legend=on,err=0,var=\"m\",ptsize=0.05,opaque=true,pop=clipp(0 0 0 );\nplot mesh;\nredraw\n");
    PlotRecord *b = plot(PLOT_MESH, "m2");
    wrap(b, "oslice", OP_OSLICE);
    wrap(b, "erase", OP_ERASE);
    // In the mixed chain oslice alone becomes a defined variable. Reflect and erase each add a pop
    // option, the outer one first.
    wrap(b, "reflectp", OP_REFLECT);
    draw_window(1, 0, 0, 0);
    EXPECT_EQ(sent(),
              "winset 1\ndefvar \"a010\" oslice(\"m2\", py = 50);\nmesh lc=1,ls=solid,lt=1,legend=on,err=0,var=a010,ptsize=0.05,opaque=true,pop=symmetry(ppp pnp ),pop=clipp(0 0 0 );\nplot mesh;\nredraw\n");
}

TEST_F(PlotModel, PlotsOfAnotherFileAreOpenedFirst) {
    plot(PLOT_PC, "p", 1);
    draw_window(1, 0, 0, 0);
    EXPECT_EQ(sent(),
              "winset 1\nwinset 1;open \"/data/other \\\"x\\\".brk\";cd \"/\";\npc  type=natural,scale=linear,lit=on,min=off,max=off,legend=on,ptsize=0.05,var=\"p\",pop=off;\nplot pc;\n"
              "redraw\nwinset 1;open \"/data/run.brk\";cd \"/\";\n")
        << "the plot's file first, then the window's own file again";
}

TEST_F(PlotModel, ReferenceLinesAreAlwaysReplotted) {
    PlotRecord *p = plot(PLOT_REFL, "rl1");
    std::strcpy(static_cast<ReflAttributes *>(p->attributes)->name, "rl1");
    // Even the first draw uses replot for a reference line. The inform commands around it switch
    // its reports off and on again.
    draw_window(1, 0, 0, 0);
    EXPECT_EQ(sent(), "winset 1\nrefl inform=off\nrefl name=\"rl1\" x1=0 y1=0 x2=1 y2=1 ix1=-1 iy1=-1 ix2=-1 iy2=-1 "
                      "lc=2 ls=solid lt=1 logical=off legend=off;\nreplot refl1;\nredraw\nrefl inform=on\n");
}

TEST_F(PlotModel, ReplotSelectedReopensAForeignFileQuoted) {
    plot(PLOT_PC, "p");
    PlotRecord *b = plot(PLOT_PC, "q", 1);
    draw_window(1, 0, 0, 0);
    sent();
    b->selected = 1;
    // Only the selected plot is sent, under its number among the plots of its type. It belongs to
    // another file, so that file is opened just for the replot, and the window's own file after
    // it.
    replot_selected(1, PLOT_PC);
    EXPECT_EQ(sent(),
              "pc  type=natural,scale=linear,lit=on,min=off,max=off,legend=on,ptsize=0.05,var=\"q\",pop=off;\n"
              "open \"/data/other \\\"x\\\".brk\";\n"
              "replot pc2;\n"
              "open \"/data/run.brk\";\n"
              "redraw\n");
}

TEST_F(PlotModel, ReplotSelectedCurvesEndWithP) {
    curve_plot("A", "p");
    curve_plot("B", "q");
    for (PlotRecord *p = window_table[1].plots; p; p = p->next) p->flags |= PLOT_DRAWN;
    // Both curves are drawn, but B was added last and is the selected one, so only B is sent.
    // Curves go out as separate settings and not as a replot statement.
    replot_selected(1, ALL_PLOT_TYPES);
    EXPECT_EQ(sent(), "color B 2;lnstyle B solid;lnwidth B 1;marker B on;clegend B off;\nredraw\np\n");
}

TEST_F(PlotModel, NamesThatCannotBeQuotedAreRefused) {
    plot(PLOT_PC, "bad\nname");
    gui_calls().clear();
    draw_window(1, 0, 0, 1);
    // The name is left out and the rest of the command is still sent. The message shows the line
    // break as a space, so it stays on one line itself.
    EXPECT_EQ(sent(), "winset 1\npc  type=natural,scale=linear,lit=on,min=off,max=off,legend=on,ptsize=0.05,var=,pop=off;\nplot pc;\n");
    ASSERT_FALSE(gui_calls().empty());
    EXPECT_EQ(gui_calls()[0],
              "show_message 0 The name \"bad name\" holds a line break and cannot be used in a command.");
}

TEST_F(PlotModel, DeleteHighestNumberFirst) {
    int types[] = {PLOT_PC, PLOT_PC, PLOT_MESH};
    int numbers[] = {1, 3, 2};
    // Plots are numbered by counting within their type, so taking the highest number first leaves
    // the lower ones valid. An empty list sends nothing, not even the winset.
    send_delete_plots(1, types, numbers, 3);
    EXPECT_EQ(sent(), "winset 1; delete pc3,mesh2,pc1;\n");
    send_delete_plots(1, types, numbers, 0);
    EXPECT_EQ(sent(), "");
}

TEST_F(PlotModel, DeleteLinesBreakAfter72AndCurvesAfter240) {
    std::vector<int> types, numbers;
    for (int i = 1; i <= 12; ++i) {
        types.push_back(PLOT_MESH);
        numbers.push_back(i);
    }
    for (int i = 1; i <= 40; ++i) {
        types.push_back(PLOT_CURVE);
        numbers.push_back(i);
    }
    send_delete_plots(2, types.data(), numbers.data(), static_cast<int>(types.size()));
    std::string text = sent();
    // With "winset 2; " counted, the line has 68 characters after mesh5 and 74 after mesh4, so it
    // is closed there, past 72. The second line repeats delete but not winset.
    std::string expected_plots =
        "winset 2; delete mesh12,mesh11,mesh10,mesh9,mesh8,mesh7,mesh6,mesh5,mesh4;\n"
        "delete mesh3,mesh2,mesh1;\n";
    ASSERT_EQ(text.substr(0, expected_plots.size()), expected_plots);
    std::string curves = text.substr(expected_plots.size());
    std::string first_line = curves.substr(0, curves.find('\n') + 1);
    // Curves follow the other plots and are named by letters, so number 40 is AN (26 + 14). The
    // limit is tested after an item is added, so a line may run past 240 by about one item.
    EXPECT_EQ(first_line.rfind("winset 2; del AN; del AM; ", 0), 0u) << first_line;
    EXPECT_GT(first_line.size(), 241u);
    EXPECT_LT(first_line.size(), 252u);
    EXPECT_EQ(first_line.substr(first_line.size() - 3), ";;\n");
    EXPECT_EQ(curves.substr(curves.size() - 8), "del A; \n");
}

TEST_F(PlotModel, HideThenUnhide) {
    int types[] = {PLOT_PC, PLOT_MESH};
    int numbers[] = {1, -3};
    // The numbers are coded as in toggle_hidden_plots: 1 hides pc1 and -3 shows mesh2. All plots
    // to hide go first, and winset stands only before the first command sent.
    send_hide_plots(1, types, numbers, 2);
    EXPECT_EQ(sent(), "winset 1;hide pc1;\nunhide mesh2\n");
    int only[] = {-2};
    send_hide_plots(1, types, only, 1);
    EXPECT_EQ(sent(), "winset 1;unhide pc1\n");
}

TEST_F(PlotModel, HideLinesBreakAfter200) {
    std::vector<int> types(40, PLOT_SURF), numbers;
    for (int i = 1; i <= 40; ++i) numbers.push_back(i);
    send_hide_plots(1, types.data(), numbers.data(), 40);
    std::string text = sent();
    std::size_t first = text.find('\n');
    ASSERT_NE(first, std::string::npos);
    std::string line1 = text.substr(0, first + 1);
    EXPECT_EQ(line1.rfind("winset 1;hide surf1, surf2, ", 0), 0u);
    EXPECT_EQ(line1.substr(line1.size() - 2), ";\n");
    // The limit of 200 counts the hide text alone, so the winset in front is taken off. The upper
    // bound allows for one more item, as ", surf40" has eight characters.
    std::size_t hide_line = line1.size() - std::string("winset 1;").size();
    EXPECT_GT(hide_line, 200u);
    EXPECT_LE(hide_line, 208u);
    EXPECT_EQ(text.substr(first + 1, 5), "hide ");
    EXPECT_EQ(text.substr(text.size() - 9), ", surf40\n");
}

TEST_F(PlotModel, NewplotResetsTheCounter) {
    window_table[3].defvar_counter = 4;
    // Newplot starts the window's list over, so the names of defined variables may start over too.
    // Only window 3 is concerned.
    send_newplot(3);
    EXPECT_EQ(sent(), "winset 3; newplot\n");
    EXPECT_EQ(window_table[3].defvar_counter, 0);
}

TEST_F(PlotModel, ColorListFromTheLastItemDown) {
    int colors[] = {10, 11, 12};
    int changed[] = {1, 0, 1};
    // The list holds pairs of item and colour, from the last item down: item 3 has 12 and item 1
    // has 10. Item 2 is not marked as changed and is skipped.
    send_color_list("bnd", 3, colors, changed, 0);
    EXPECT_EQ(sent(), "bnd colors={3 12 1 10 };\n");
    // Sending clears the marks, so the same call made again has nothing to send.
    EXPECT_EQ(changed[0] + changed[2], 0);
    send_color_list("bnd", 3, colors, changed, 0);
    EXPECT_EQ(sent(), "");
    std::vector<int> many(30, 5), flags(30, 0);
    // The closing 1 sends all items although none is marked, and a list of this length is broken
    // over several lines.
    send_color_list("iso", 30, many.data(), flags.data(), 1);
    std::string text = sent();
    EXPECT_EQ(text.rfind("iso colors={30 5 29 5 ", 0), 0u);
    EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST_F(PlotModel, AutoUpdateDrawsTheNewPlot) {
    main_settings.auto_update = 1;
    // Nothing here calls draw_window. With auto_update on, adding the plot draws it.
    plot(PLOT_MESH, "m");
    EXPECT_EQ(sent(), "winset 1\nmesh lc=1,ls=solid,lt=1,legend=on,err=0,var=\"m\",ptsize=0.05,opaque=true,pop=off;\nplot mesh;\nredraw\n");
}

TEST_F(PlotModel, ReplacePlotsStartsANewList) {
    plot(PLOT_MESH, "m");
    main_settings.replace_plots = 1;
    // The setting acts when a plot is added: the old list is emptied and newplot is sent. The new
    // plot itself is not drawn, as auto_update is off.
    plot(PLOT_PC, "p");
    EXPECT_EQ(sent(), "winset 1; newplot\n");
    EXPECT_EQ(labels(), (std::vector<std::string>{"0: PSEUDO COLOR - p"}));
}

}  // namespace
