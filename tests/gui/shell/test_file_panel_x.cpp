// The file panel: Open, Overlay and Replace of a file picked in the main
// window's file list, with the file information read through the
// browsing hooks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <Xm/List.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/shell/call_trace.h"
#include "gui/shell/file_panel.h"
#include "gui/shell/file_select.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/variable_menus.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/windows_fixture.h"

namespace {

using Strings = std::vector<std::string>;

int reads = 0;

int read_info(const char *, const char *, OpenFile *e) {
    ++reads;
    e->var_count = 2;
    e->var_names = static_cast<char **>(std::calloc(2, sizeof(char *)));
    e->var_names[0] = strdup("p");
    e->var_names[1] = strdup("m");
    e->var_types = static_cast<int *>(std::calloc(2, sizeof(int)));
    e->var_types[0] = VAR_SCALAR;
    e->var_types[1] = VAR_MESH;
    return 2;
}

int no_directories(const char *, const char *, std::vector<std::string> *, int *others) {
    *others = 1;
    return 0;
}

class FilePanel : public Commands {
protected:
    void SetUp() override {
        Commands::SetUp();
        dir = make_temp_dir();
        for (int i = 1; i <= 5; ++i) write_file(dir + "/run" + std::to_string(i), "");
        set_file_browser({no_directories, read_info});
        reads = 0;
        clear_plots();
        reset_window_table();
        window_table[1].open = window_table[1].in_use = 1;
        main_settings.apply_operators = 0;
        selection_list().clear();
        fileAddSelected(dir, {"run1", "run2", "run3", "run4", "run5"});
        fileApply();
        sent();
        gui_calls().clear();
    }
    void TearDown() override {
        clear_plots();
        selection_list().clear();
        clear_open_files();
        free_window_variables(window_table[1]);
        std::free(window_table[1].materials);
        std::free(window_table[1].material_second);
        window_table[1].materials = window_table[1].material_second = nullptr;
        reset_window_table();
        set_file_browser({nullptr, nullptr});
        main_settings.apply_operators = 1;
        remove_tree(dir);
        Commands::TearDown();
    }
    static void clear_plots() { clear_window_plots(1); }
    static void pick(int position) { XmListSelectPos(find("mainSelectedFileList"), position, True); }
    std::string path(const char *name) { return "\"" + dir + "/" + name + "\""; }
    std::string dir;
};

TEST_F(FilePanel, OpenGivesTheWindowTheWholeFamily) {
    Widget list = find("mainSelectedFileList");
    int items = 0;
    XtVaGetValues(list, XmNitemCount, &items, nullptr);
    EXPECT_EQ(items, 5) << "the list offers every open file";
    pick(3);
    EXPECT_TRUE(XtIsSensitive(find("mainOpenButton")));
    EXPECT_FALSE(XtIsSensitive(find("mainReplaceButton"))) << "no plots yet";
    activate("mainOpenButton");
    EXPECT_EQ(sent(), "winset 1;open " + path("run3") + ";cd \"/\";\naddframe " + path("run4") + "\naddframe " +
                          path("run5") + "\naddframe " + path("run1") + "\naddframe " + path("run2") + "\n");
    EXPECT_EQ(window_table[1].current_file, 2);
    EXPECT_EQ(window_table[1].state_count, 5);
    EXPECT_EQ(window_table[1].state_index, 2);
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(XtIsSensitive(find("mainOpenButton")));
    EXPECT_TRUE(XtIsSensitive(find("mainPlotsMenuBar")));
    EXPECT_TRUE(XtIsSensitive(find("mainFAdvButton")));
    // An unchanged file is not read again.
    fileApply();
    pick(3);
    EXPECT_EQ(resolve_selected_file(), 2);
    EXPECT_EQ(reads, 2) << "carried-over entries lose their modification time";
    EXPECT_EQ(resolve_selected_file(), 2);
    EXPECT_EQ(reads, 2) << "now it returns at once";
    // A newer file is read again.
    struct utimbuf later = {time(nullptr) + 100, time(nullptr) + 100};
    utime((dir + "/run3").c_str(), &later);
    EXPECT_EQ(resolve_selected_file(), 2);
    EXPECT_EQ(reads, 3);
}

TEST_F(FilePanel, WithPlotsTheFileStandsAlone) {
    add_plot(-1, PLOT_PC, "p");
    sent();
    pick(2);
    activate("mainOpenButton");
    EXPECT_EQ(sent(), "winset 1;open " + path("run2") + ";cd \"/\";\n");
    EXPECT_EQ(window_table[1].state_count, 1);
    EXPECT_EQ(open_files[1].family_next, 2) << "the family is restored";
}

TEST_F(FilePanel, ReplaceInTheSameFamilyOnlyMovesTheFrame) {
    pick(3);
    activate("mainOpenButton");
    add_plot(2, PLOT_PC, "p");
    sent();
    pick(4);
    EXPECT_TRUE(XtIsSensitive(find("mainReplaceButton")));
    activate("mainReplaceButton");
    EXPECT_EQ(sent(), "winset 1;setframe 1\n");
    EXPECT_EQ(window_table[1].current_file, 3);
    EXPECT_STREQ(window_table[1].plots->label, "3: PSEUDO COLOR - p");
}

TEST_F(FilePanel, ReplaceReportsPlotsWithoutTheirVariable) {
    pick(1);
    activate("mainOpenButton");
    add_plot(0, PLOT_PC, "gone");
    sent();
    gui_calls().clear();
    pick(2);
    EXPECT_EQ(replace_plots_file(), -2);
    EXPECT_EQ(gui_calls().back(),
              "show_message 1 Some plots were not plotted because the new plot file did not contain the variable used "
              "by the plot.");
    EXPECT_EQ(window_table[1].plots->flags & PLOT_VARIABLE_CHANGED, PLOT_VARIABLE_CHANGED) << "marked";
    PlotRecord *v = add_plot(0, PLOT_VEC, "gone");
    EXPECT_EQ(check_plot_variable(v), -1) << "the file has no vector at all";
}

TEST_F(FilePanel, OverlayCopiesThePlotsWithoutTheHiddenMark) {
    pick(1);
    activate("mainOpenButton");
    PlotRecord *p = add_plot(0, PLOT_PC, "p");
    p->flags |= PLOT_DRAWN | PLOT_HIDDEN;
    rebuild_plot_label(p);
    sent();
    pick(5);
    activate("mainOverlayButton");
    ASSERT_NE(p->next, nullptr);
    EXPECT_STREQ(p->next->label, "4: PSEUDO COLOR - p");
    std::string out = sent();
    EXPECT_NE(out.find("pc  type=natural,scale=linear,lit=on,min=off,max=off,legend=on,ptsize=0.05,var=\"p\""), std::string::npos) << out;
}

TEST_F(FilePanel, ABadSelectionIsReported) {
    XmListDeselectAllItems(find("mainSelectedFileList"));
    EXPECT_EQ(resolve_selected_file(), -1);
    EXPECT_EQ(gui_calls().back(), "show_message 0 Internal error getting the filename.");
    set_file_browser({no_directories, [](const char *, const char *, OpenFile *) { return 0; }});
    pick(1);
    EXPECT_EQ(resolve_selected_file(), -1);
    EXPECT_EQ(gui_calls().back(), "show_message 0 The selected file had no variables to plot.");
}

}  // namespace
