// The file panel: Open, Overlay and Replace of a file picked in the main
// window's file list, with the file information read through the
// browsing hooks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <X11/keysym.h>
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
#include "gui/shell/main_window.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/variable_menus.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/windows_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// Counts calls to read_info, so a test can tell a fresh read of a file from an answer out of the
// open-files table. SetUp zeroes it.
int reads = 0;

// Stands in for the real file reader. Whatever the path, it describes a scalar p and a mesh m and
// no vector, which the tests of missing variables rely on. The arrays and names come from calloc
// and strdup, so they must be released with free. The return value matches var_count; the
// bad-selection test returns 0 instead to mean a file with nothing to plot.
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

// Leaves the name vector untouched and returns 0, so a test never depends on directories inside a
// file.
int no_directories(const char *, const char *, std::vector<std::string> *, int *others) {
    *others = 1;
    return 0;
}

// Fixture with five files of one family, run1 to run5, listed and open for window 1. Three
// numberings meet here: names and list positions count from 1, indices into open_files from 0. So
// run3 is picked with pick(3) but appears as current_file 2 and as "2:" in labels.
class FilePanel : public Commands {
protected:
    void SetUp() override {
        Commands::SetUp();
        dir = make_temp_dir();
        // The files are empty because read_info never opens them. They must still exist on disk,
        // since their modification times decide whether a file is read again.
        for (int i = 1; i <= 5; ++i) write_file(dir + "/run" + std::to_string(i), "");
        set_file_browser({no_directories, read_info});
        // Zeroed before fileApply, so a read made while the list is being filled would show up in
        // the tests' counts.
        reads = 0;
        clear_plots();
        reset_window_table();
        // Set after the reset, so window 1 starts as an open window without a file or plots.
        window_table[1].open = window_table[1].in_use = 1;
        main_settings.apply_operators = 0;
        selection_list().clear();
        fileAddSelected(dir, {"run1", "run2", "run3", "run4", "run5"});
        fileApply();
        // Discards the commands and GUI calls that the setup caused, so a test compares only its
        // own.
        sent();
        gui_calls().clear();
    }
    void TearDown() override {
        clear_plots();
        selection_list().clear();
        clear_open_files();
        free_window_variables(window_table[1]);
        // Freed while the table still holds the pointers, before reset_window_table, and nulled so
        // that nothing later can use or free them again.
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
    // Positions count from 1. The True makes Motif run the list's selection callback, as a user's
    // click would; without it the buttons would not follow the pick.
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
    // The family is a ring: Open sends the picked file first and then follows the links past the
    // end, giving run3, run4, run5, run1, run2.
    EXPECT_EQ(sent(), "winset 1;open " + path("run3") + ";cd \"/\";\naddframe " + path("run4") + "\naddframe " +
                          path("run5") + "\naddframe " + path("run1") + "\naddframe " + path("run2") + "\n");
    EXPECT_EQ(window_table[1].current_file, 2);
    EXPECT_EQ(window_table[1].state_count, 5);
    // The index within the family stays that of the file, 2 for run3, although run3 was the first
    // frame sent.
    EXPECT_EQ(window_table[1].state_index, 2);
    // Five files were sent but one was read: the information of the picked file serves the whole
    // family.
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(XtIsSensitive(find("mainOpenButton")));
    EXPECT_TRUE(XtIsSensitive(find("mainPlotsMenuBar")));
    EXPECT_TRUE(XtIsSensitive(find("mainFAdvButton")));
    // An unchanged file is not read again.
    fileApply();
    pick(3);
    EXPECT_EQ(resolve_selected_file(), 2);
    EXPECT_EQ(reads, 2) << "carried-over entries lose their modification time";
    // The second call finds the modification time stored by the first and returns the index
    // without calling the hook.
    EXPECT_EQ(resolve_selected_file(), 2);
    EXPECT_EQ(reads, 2) << "now it returns at once";
    // A newer file is read again.
    struct utimbuf later = {time(nullptr) + 100, time(nullptr) + 100};
    // A time 100 seconds ahead differs from the stored one even where the file system keeps whole
    // seconds, so the test needs no sleep.
    utime((dir + "/run3").c_str(), &later);
    EXPECT_EQ(resolve_selected_file(), 2);
    EXPECT_EQ(reads, 3);
}

TEST_F(FilePanel, WithPlotsTheFileStandsAlone) {
    // The first argument is an index into open_files. The window has no file yet, hence -1.
    add_plot(-1, PLOT_PC, "p");
    sent();
    pick(2);
    activate("mainOpenButton");
    // No addframe follows: with a plot in the window, run2 is opened without the rest of its
    // family.
    EXPECT_EQ(sent(), "winset 1;open " + path("run2") + ";cd \"/\";\n");
    EXPECT_EQ(window_table[1].state_count, 1);
    // The ring must be whole again after the single open, with run2 at index 1 linked to run3 at
    // index 2, or later opens would lose frames.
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
    // Frames count from 0 in the order they were sent. Opening at run3 made it frame 0 and run4
    // frame 1, so no file is opened again. By the same order run1 would be frame 3.
    EXPECT_EQ(sent(), "winset 1;setframe 1\n");
    EXPECT_EQ(window_table[1].current_file, 3);
    // The plot was made for file 2; its label must be rebuilt with the new index 3.
    EXPECT_STREQ(window_table[1].plots->label, "3: PSEUDO COLOR - p");
}

TEST_F(FilePanel, ReplaceReportsPlotsWithoutTheirVariable) {
    pick(1);
    activate("mainOpenButton");
    add_plot(0, PLOT_PC, "gone");
    sent();
    gui_calls().clear();
    pick(2);
    // Called directly rather than through the button, because the return value is under test. The
    // variable "gone" is not among those read_info supplies.
    EXPECT_EQ(replace_plots_file(), -2);
    EXPECT_EQ(gui_calls().back(),
              "show_message 1 Some plots were not plotted because the new plot file did not contain the variable used "
              "by the plot.");
    EXPECT_EQ(window_table[1].plots->flags & PLOT_VARIABLE_CHANGED, PLOT_VARIABLE_CHANGED) << "marked";
    PlotRecord *v = add_plot(0, PLOT_VEC, "gone");
    // A different case from the one above: here the variable's whole type is absent, as read_info
    // offers a scalar and a mesh only.
    EXPECT_EQ(check_plot_variable(v), -1) << "the file has no vector at all";
}

TEST_F(FilePanel, OverlayCopiesThePlotsWithoutTheHiddenMark) {
    pick(1);
    activate("mainOpenButton");
    PlotRecord *p = add_plot(0, PLOT_PC, "p");
    // The flags are set by hand, so the label has to be rebuilt by hand as well before the plot is
    // copied.
    p->flags |= PLOT_DRAWN | PLOT_HIDDEN;
    rebuild_plot_label(p);
    sent();
    pick(5);
    activate("mainOverlayButton");
    // An assertion that stops the test, since the next line dereferences the copy.
    ASSERT_NE(p->next, nullptr);
    EXPECT_STREQ(p->next->label, "4: PSEUDO COLOR - p");
    std::string out = sent();
    // Searched for rather than compared whole, because the overlay sends other commands around
    // this one.
    EXPECT_NE(out.find("pc  type=natural,scale=linear,lit=on,min=off,max=off,legend=on,ptsize=0.05,var=\"p\""), std::string::npos) << out;
}

TEST_F(FilePanel, ABadSelectionIsReported) {
    XmListDeselectAllItems(find("mainSelectedFileList"));
    EXPECT_EQ(resolve_selected_file(), -1);
    EXPECT_EQ(gui_calls().back(), "show_message 0 Internal error getting the filename.");
    // Swapped in before the pick, so that the first read of run1 already goes through the hook
    // that finds no variables.
    set_file_browser({no_directories, [](const char *, const char *, OpenFile *) { return 0; }});
    pick(1);
    EXPECT_EQ(resolve_selected_file(), -1);
    EXPECT_EQ(gui_calls().back(), "show_message 0 The selected file had no variables to plot.");
}


// ---- the one-row list of files, driven by its keys ----

// The main window's file list as the user sees it: one row, the item in
// it, and whether that item is the selected one.
struct Row {
    std::string item;
    bool selected;
};

Row shown_row() {
    Widget list = find("mainSelectedFileList");
    int top = 0, count = 0;
    XmStringTable items = nullptr;
    XtVaGetValues(list, XmNtopItemPosition, &top, XmNitems, &items, XmNitemCount, &count, nullptr);
    // Guards the index below: an empty list has no item at the top position, and the row is then
    // empty and unselected.
    if (top < 1 || top > count) return {"", false};
    // Positions count from 1 but the item table from 0. The table belongs to the widget and must
    // not be freed; the unparsed text is a copy and is released here.
    char *text = static_cast<char *>(
        XmStringUnparse(items[top - 1], nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    Row row = {text ? text : "", XmListPosSelected(list, top) != 0};
    XtFree(text);
    return row;
}

// A key pressed in the list as the server delivers it, the main window
// and the list holding the keyboard focus (the list moves only then): the
// list's own translations choose the action.
void press(KeySym key) {
    Widget list = find("mainSelectedFileList");
    Display *d = XtDisplay(list);
    if (XmGetFocusWidget(list) != list) {
        // The shell needs the X focus before traversal inside it can take effect. XSync makes the
        // server handle the request, and flush_events lets the toolkit see the resulting focus
        // event.
        XSetInputFocus(d, XtWindow(main_shell_widget()), RevertToParent, CurrentTime);
        XSync(d, False);
        flush_events();
        XmProcessTraversal(list, XmTRAVERSE_CURRENT);
        flush_events();
    }
    // Zeroed, so the key carries no modifiers that would select another translation.
    XEvent e = {};
    e.xkey.type = KeyPress;
    e.xkey.display = d;
    e.xkey.window = XtWindow(list);
    e.xkey.root = RootWindowOfScreen(XtScreen(list));
    e.xkey.keycode = XKeysymToKeycode(d, key);
    e.xkey.same_screen = True;
    e.xkey.time = CurrentTime;
    // Dispatched directly instead of being sent through the server, so the list's actions have run
    // by the time this returns.
    XtDispatchEvent(&e);
    e.xkey.type = KeyRelease;
    XtDispatchEvent(&e);
}

class FileRow : public FilePanel {
protected:
    // Nothing picked, the first file in the row and under the keys' cursor.
    void SetUp() override {
        FilePanel::SetUp();
        Widget list = find("mainSelectedFileList");
        XmListDeselectAllItems(list);
        // Forgets the remembered pick as well; otherwise a refill could bring back a file chosen
        // earlier.
        remember_picked_file(-1);
        XmListSetPos(list, 1);
        // Motif keeps the keyboard cursor apart from the selection and the scroll position. With
        // it on item 1, two presses of Down reach item 3, shown as "2: run3".
        XmListSetKbdItemPos(list, 1);
    }
    void TearDown() override {
        // Windows are numbered from 1. The tests may have added some, so each slot is emptied and
        // every button but window 1's is hidden.
        for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) {
            clear_window_plots(w);
            main_show_window_button(w, w == 1);
            if (w == 1) continue;  // FilePanel frees window 1's
            free_window_variables(window_table[w]);
            std::free(window_table[w].materials);
            std::free(window_table[w].material_second);
            window_table[w].materials = window_table[w].material_second = nullptr;
        }
        active_window = 1;
        FilePanel::TearDown();
    }
    // The row after a refill: the expected item, selected.
    static void expect_row(const char *after, const std::string &item) {
        Row row = shown_row();
        EXPECT_EQ(row.item, item) << "after " << after;
        EXPECT_TRUE(row.selected) << "after " << after;
    }
    // Down from the row, then Return: the list's default action opens the
    // file below the one shown.
    static void open_next_by_keys() {
        press(XK_Down);
        press(XK_Return);
    }
};

TEST_F(FileRow, KeysPickAndOpenFromTheRowShown) {
    press(XK_Down);
    press(XK_Down);
    expect_row("two steps down", "2: run3");
    EXPECT_TRUE(XtIsSensitive(find("mainOpenButton"))) << "picked by the keys";
    press(XK_Return);
    EXPECT_EQ(window_table[1].current_file, 2) << "Return opens the file picked";
    expect_row("opening it", "2: run3");
    open_next_by_keys();
    // Opening refills the list. Had the cursor gone back to the top, Down would have reached run2
    // instead of run4.
    EXPECT_EQ(window_table[1].current_file, 3) << "the keys move on from the row shown";
    expect_row("opening the next", "3: run4");
}

// Every path that fills the list again leaves in its row the active
// window's file, selected, and the keys go on from there.
TEST_F(FileRow, EveryRefillShowsTheActiveWindowsFile) {
    press(XK_Down);
    press(XK_Down);
    press(XK_Return);  // window 1 shows run3
    add_plot(2, PLOT_PC, "p");
    sent();
    expect_row("opening run3", "2: run3");

    activate("mainAddButton");
    ASSERT_EQ(active_window, 2);
    expect_row("Window > Add", "2: run3");
    open_next_by_keys();  // window 2 shows run4, standing alone beside its plot
    ASSERT_EQ(window_table[2].current_file, 3);
    expect_row("Open in window 2", "3: run4");

    // Button names count from 0 and windows from 1, so mainWindowButton0 is window 1.
    activate("mainWindowButton0");
    ASSERT_EQ(active_window, 1);
    expect_row("switching to window 1", "2: run3");
    activate("mainWindowButton1");
    expect_row("switching to window 2", "3: run4");

    activate("mainClearAllButton");
    // A writable array, since the handler takes a plain char pointer. Calling it directly plays
    // the message that reports the clearing.
    char cleared[] = "Cleared all windows";
    EXPECT_EQ(proc_cleared_message(cleared), 0);
    expect_row("Clear all", "3: run4");

    fileApply();  // what the file selection's OK does with its list
    expect_row("File selection OK", "3: run4");

    // Delete works on the selected plot, so the plot is picked first, with its callback.
    XmListSelectPos(find("mainActivePlotsList"), 1, True);
    activate("mainDeletePlotButton");
    EXPECT_EQ(window_table[2].plots, nullptr);
    char window_cleared[] = "Cleared window 2";
    EXPECT_EQ(proc_cleared_message(window_cleared), 0);
    expect_row("deleting the plot", "3: run4");

    activate("mainDeleteButton");
    ASSERT_EQ(active_window, 1);
    // Window 1 never opened run4, so the row must go back from window 2's file to run3.
    expect_row("Window > Delete", "2: run3");

    // Replace and Overlay with the file below, by the keys.
    press(XK_Down);
    activate("mainReplaceButton");
    EXPECT_EQ(window_table[1].current_file, 3);
    expect_row("Replace", "3: run4");
    press(XK_Down);
    activate("mainOverlayButton");
    EXPECT_EQ(window_table[1].current_file, 4);
    expect_row("Overlay", "4: run5");
    sent();
}

// With no file open in the active window, the row shows the file picked
// last there, also after the row showed another window's file.
TEST_F(FileRow, WithoutAFileTheRowShowsTheFilePickedLast) {
    press(XK_Down);
    press(XK_Down);
    press(XK_Down);
    expect_row("picking", "3: run4");
    activate("mainAddButton");
    ASSERT_EQ(active_window, 2);
    ASSERT_EQ(window_table[2].current_file, -1);
    expect_row("Window > Add", "3: run4");
    press(XK_Return);  // window 2 shows run4
    ASSERT_EQ(window_table[2].current_file, 3);
    activate("mainWindowButton0");
    expect_row("switching to window 1", "3: run4");
    // Up twice from item 4 reaches item 2, "1: run2". This changes window 1's pick without opening
    // anything.
    press(XK_Up);
    press(XK_Up);
    expect_row("picking in window 1", "1: run2");
    activate("mainWindowButton1");
    expect_row("switching to window 2", "3: run4");
    activate("mainWindowButton0");
    // The row last showed run4 for window 2, so window 1's pick must be remembered apart from what
    // the list displayed.
    expect_row("switching back to window 1", "1: run2");
    fileApply();
    expect_row("File selection applied", "1: run2");
    press(XK_Down);
    // Proves that the cursor, not just the visible row, was restored to run2 by the refill.
    expect_row("one more step", "2: run3");
    sent();
}

}  // namespace
