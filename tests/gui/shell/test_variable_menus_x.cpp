// The plot menus cascading by directories, "More..." past 100 entries,
// and changing the variable of the selected plots; the preferences.
#include <gtest/gtest.h>

#include <Xm/CascadeB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <string>
#include <vector>

#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/message_window.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/preferences.h"
#include "gui/shell/reader.h"
#include "gui/shell/variable_menus.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/windows_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// A pulldown's entries as "label" for buttons and "label>[...]" for cascades.
std::string describe_menu(Widget pulldown) {
    // XmNchildren gives back the widget's own array, not a copy, so it is read here and must not
    // be freed.
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(pulldown, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    std::string out;
    for (Cardinal i = 0; i < count; ++i) {
        // Hidden entries are left out of the text. The two counters below do count them, so their
        // numbers can exceed what describe_menu shows.
        if (!XtIsManaged(children[i])) continue;
        if (!out.empty()) out += " ";
        out += label_text(children[i]);
        Widget sub = nullptr;
        // Only a cascade button is asked for XmNsubMenuId; for other children sub stays null and
        // the label stands alone. The recursion closes its own bracket, so "blk/sub/r" and "blk/q"
        // come out as "blk>[sub>[r] q]".
        if (XtIsSubclass(children[i], xmCascadeButtonWidgetClass)) {
            XtVaGetValues(children[i], XmNsubMenuId, &sub, nullptr);
            if (sub) out += ">[" + describe_menu(sub) + "]";
        }
    }
    return out;
}

// Push buttons in a pulldown and every pulldown below it.
int count_buttons(Widget pulldown) {
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(pulldown, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    int buttons = 0;
    for (Cardinal i = 0; i < count; ++i) {
        Widget sub = nullptr;
        if (XtIsSubclass(children[i], xmCascadeButtonWidgetClass))
            XtVaGetValues(children[i], XmNsubMenuId, &sub, nullptr);
        // A cascade adds the buttons below it and not itself. A cascade without a pulldown counts
        // as one button.
        buttons += sub ? count_buttons(sub) : 1;
    }
    return buttons;
}

// Direct children only: a cascade counts once however much lies below it, and unmanaged children
// count too.
int count_entries(Widget pulldown) {
    Cardinal count = 0;
    XtVaGetValues(pulldown, XmNnumChildren, &count, nullptr);
    return static_cast<int>(count);
}

class Menus : public Commands {
protected:
    void SetUp() override {
        Commands::SetUp();
        // main_settings is global and outlives the fixture, so the 0 used in these tests is turned
        // back to 1 in TearDown.
        main_settings.apply_operators = 0;
    }
    void TearDown() override {
        clear_window_plots(1);
        free_window_variables(window_table[1]);
        window_table[1].current_file = -1;
        // Rebuilt after the variables are freed and the file is unset, so that the test's entries
        // do not stay in the menus for the next test.
        rebuild_variable_menus();
        init_variable_use_lists();
        main_settings.apply_operators = 1;
        Commands::TearDown();
    }
    // Makes the names and types the variables of window 1 and rebuilds the menus from them. Both
    // lists must have the same length, because the count is taken from names alone.
    static void variables(const Strings &names, const std::vector<int> &types) {
        WindowState &w = window_table[1];
        free_window_variables(w);
        std::vector<char *> n;
        // These pointers borrow from names, and n itself ends with this call, so the window has to
        // be given copies.
        for (const std::string &s : names) n.push_back(const_cast<char *>(s.c_str()));
        w.variable_names = copy_texts(n.data(), static_cast<int>(n.size()));
        w.variable_types = copy_ints(types.data(), static_cast<int>(types.size()));
        w.variable_count = static_cast<int>(names.size());
        rebuild_variable_menus();
    }
};

TEST_F(Menus, DirectoriesCascade) {
    variables({"blk/sub/r", "blk/q", "p", "mat"}, {VAR_SCALAR, VAR_SCALAR, VAR_SCALAR, VAR_MATERIAL});
    // "blk/sub/r" opens two levels, "blk/q" joins the blk cascade already there, and "p" has no
    // directory. The material is sorted by its type into the boundary menu, and with no vector
    // variable that menu is empty and its button insensitive.
    EXPECT_EQ(describe_menu(find("mainPcMenu")), "blk>[sub>[r] q] p");
    EXPECT_EQ(describe_menu(find("mainBndMenu")), "mat");
    EXPECT_EQ(describe_menu(find("mainVectorMenu")), "");
    EXPECT_TRUE(XtIsSensitive(find("mainPseudoColorButton")));
    EXPECT_FALSE(XtIsSensitive(find("mainVectorButton")));
    // Picking an entry adds a plot of the menu's type with the full name.
    Widget pc = find("mainPcMenu");
    WidgetList children = nullptr;
    XtVaGetValues(pc, XmNchildren, &children, nullptr);
    // Child 0 is the blk cascade, as the text expected above shows, so child 1 is the button for
    // "p".
    Widget p_button = children[1];
    XmPushButtonCallbackStruct cb = {};
    XtCallCallbacks(p_button, XmNactivateCallback, &cb);
    ASSERT_NE(window_table[1].plots, nullptr);
    EXPECT_EQ(window_table[1].plots->type, PLOT_PC);
    EXPECT_STREQ(window_table[1].plots->operators->name, "p");
}

TEST_F(Menus, MoreAfterAHundred) {
    Strings names;
    std::vector<int> types;
    for (int i = 0; i < 150; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "v%03d", i);
        names.push_back(n);
        types.push_back(VAR_SCALAR);
    }
    variables(names, types);
    Widget pc = find("mainPcMenu");
    int n = count_entries(pc);
    // The top level may hold at most 102 children for 150 variables. The last must be the
    // "More..." cascade that takes the rest.
    EXPECT_LE(n, 102);
    WidgetList children = nullptr;
    XtVaGetValues(pc, XmNchildren, &children, nullptr);
    EXPECT_EQ(label_text(children[n - 1]), "More...");
    Widget more = nullptr;
    XtVaGetValues(children[n - 1], XmNsubMenuId, &more, nullptr);
    ASSERT_NE(more, nullptr);
    // The count goes down through "More...", so it reaches 150 only if the split neither loses nor
    // repeats an entry.
    EXPECT_EQ(count_buttons(pc), 150) << "every variable is in the menu or below a More...";
}

TEST_F(Menus, NoFileNoMenus) {
    // Zero variables: both vectors are empty and the count becomes 0, after which each of the nine
    // plot buttons must be insensitive.
    variables({}, {});
    for (const char *c : {"mainBndButton", "mainContourButton", "mainSmatButton", "mainLabelButton", "mainMeshButton",
                          "mainBlockButton", "mainPseudoColorButton", "mainSurfaceButton", "mainVectorButton"})
        EXPECT_FALSE(XtIsSensitive(find(c))) << c;
}

TEST_F(Menus, ChangingTheVariableOfMixedPlots) {
    variables({"p", "q", "m"}, {VAR_SCALAR, VAR_SCALAR, VAR_MESH});
    PlotRecord *mesh = add_plot(0, PLOT_MESH, "m");
    PlotRecord *pc = add_plot(0, PLOT_PC, "p");
    mesh->selected = pc->selected = 1;
    int all = 1;
    // The result -2 stands for a partial change: "q" is a scalar, so the pseudocolor plot takes it
    // while the mesh plot keeps "m". Further down, -3 means that no selected plot could take the
    // name, and -1 that nothing was selected.
    EXPECT_EQ(change_selected_plots_variable("q", &all), -2);
    EXPECT_STREQ(pc->label, "0: PSEUDO COLOR - q");
    EXPECT_STREQ(mesh->label, "0: MESH - m");
    EXPECT_EQ(change_selected_plots_variable("nothing", &all), -3);
    mesh->selected = pc->selected = 0;
    EXPECT_EQ(change_selected_plots_variable("q", &all), -1);
    // Emptied first, so that the last entry of the trace can only come from the call below.
    gui_calls().clear();
    change_plot_variable("q");
    EXPECT_EQ(gui_calls().back(), "show_message 0 No plot is selected.");
    // The Variables popup lists what the selected plots can take.
    pc->selected = 1;
    // The selected flags were set directly in the records, so the popup has to be brought up to
    // date by hand.
    update_variable_menus();
    EXPECT_EQ(describe_menu(find("mainVariablesMenu")), "p q") << "the scalars, not the mesh";
    EXPECT_TRUE(XtIsSensitive(find("mainVariablesMenu")));
}

}  // namespace

// ---- preferences ----

namespace {

class Prefs : public Commands {
protected:
    void SetUp() override {
        Commands::SetUp();
        // Preferences and graphics_driver are globals. They are reset both before and after each
        // test, so neither an earlier test nor this one leaks into the next.
        preferences_reset();
        graphics_driver = -1;
    }
    void TearDown() override {
        preferences_reset();
        graphics_driver = -1;
        config_free();
        Commands::TearDown();
    }
};

TEST_F(Prefs, DefaultsSendDepthCueAndMir) {
    send_preference_commands();
    // Reading sent() also empties it: the second expectation below holds the commands of the
    // second call only.
    EXPECT_EQ(sent(), "depthcue type=off fade=3.000000;\nmir algorithm=new subdiv=1 iter=0 vf=0.501000\n")
        << "no renderer command unless the engine renders in software";
    char line[] = "Korvex Warning: Switching to the software renderer\n";
    // The length leaves out the terminating null of the array. After this line from the engine the
    // same call also sends the renderer command, ahead of the other two.
    engine_output_received(line, sizeof line - 1);
    send_preference_commands();
    EXPECT_EQ(sent(), "renderer optim2d=on;\ndepthcue type=off fade=3.000000;\nmir algorithm=new subdiv=1 iter=0 "
                      "vf=0.501000\n");
    errorDismissCB(nullptr, nullptr, nullptr);
}

TEST_F(Prefs, SettingsAreClampedAndTinyFractionsKept) {
    const char text[] = "preferences.miriter  5000\npreferences.depthcuefade 0\npreferences.mirsubdiv 9\n"
                        "preferences.mirvf    1e-7\npreferences.miruseold on\npreferences.depthcueenable on\n"
                        "preferences.depthcuetype nice\n";
    config_parse_text(text, sizeof text - 1);
    preferencesLoadConfig();
    // Loading sends the commands by itself. The fade 0 is raised to 0.1, subdiv 9 is cut to 3 and
    // iter 5000 to 1000. The fraction 1e-7 is printed with an exponent, since six decimals would
    // turn it into 0.
    EXPECT_EQ(sent(), "depthcue type=nice fade=0.100000;\nmir algorithm=new subdiv=3 iter=1000 vf=1.00000001e-07\n")
        << "\"on\" is not a value of miruseold";
}

TEST_F(Prefs, ApplyClampsIterationsAndCreationKeepsApplied) {
    preferences_working().depth_cue = 1;
    preferencesApplyCB(nullptr, nullptr, nullptr);
    // Throws away the commands of the first Apply, so the check further down sees only those of
    // the button.
    sent();
    preferencesShow();
    Widget cue = find("preferencesDepthCueToggle");
    ASSERT_NE(cue, nullptr);
    EXPECT_TRUE(XmToggleButtonGetState(cue)) << "the applied value, not the saved one";
    EXPECT_FALSE(XtIsSensitive(find("preferencesOptimize2DToggle")));
    Widget iter = find("preferencesMIRIterText");
    XmTextFieldSetString(iter, const_cast<char *>("2000"));
    activate("preferencesApplyButton");
    // The typed 2000 is cut to 1000 in the command, and the field is rewritten to match, so the
    // user sees the value in force. Apply ends with a redraw.
    EXPECT_EQ(sent(), "depthcue type=fast fade=3.000000;\nmir algorithm=new subdiv=1 iter=1000 vf=0.501000\nredraw\n");
    char *shown = XmTextFieldGetString(iter);
    EXPECT_STREQ(shown, "1000");
    XtFree(shown);
    activate("preferencesDismissButton");
}

}  // namespace
