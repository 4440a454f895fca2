// The yes/no dialog, the path services, and the management of the
// engine's windows: switching, Add, Delete, layouts, flips and the
// engine's "activate", "delete:" and "Cleared" lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Xm/Text.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/plotwin/attr_windows.h"
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/credits.h"
#include "gui/shell/help.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/query.h"
#include "gui/shell/reader.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/windows_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// ---- the yes/no dialog ----

std::vector<std::string> answers;
// The two callbacks record which question was answered and with what number, so a mixed-up order
// or a double call shows in the list.
void first_answer(int a) { answers.push_back("first " + std::to_string(a)); }
void second_answer(int a) { answers.push_back("second " + std::to_string(a)); }

// The leading "*" finds the text widget at any depth below top. XmTextGetString returns an
// allocated copy, which is freed once it is in the string.
std::string question_text() {
    char *t = XmTextGetString(XtNameToWidget(top, "*queryMessageText"));
    std::string text = t ? t : "";
    XtFree(t);
    return text;
}

TEST(Query, EachQuestionGetsOneAnswerAndASecondWaits) {
    answers.clear();
    // Drops questions left by earlier tests; one of them would otherwise be shown in place of
    // "One?".
    query_reset();
    ask_yes_no("One?", first_answer);
    ask_yes_no("Two?", second_answer);
    Widget shell = XtNameToWidget(top, "*queryShell");
    ASSERT_NE(shell, nullptr);
    for (const char *n : {"queryMessageForm", "queryMessageNoButton", "queryKorvexButton", "queryMessageLabel",
                          "queryMessageYesButton", "queryScrolledWindow", "queryMessageText"})
        EXPECT_NE(XtNameToWidget(shell, (std::string("*") + n).c_str()), nullptr) << n;
    EXPECT_EQ(label_text(XtNameToWidget(shell, "*queryMessageLabel")), "Query");
    EXPECT_EQ(label_text(XtNameToWidget(shell, "*queryMessageYesButton")), "Yes");
    EXPECT_EQ(label_text(XtNameToWidget(shell, "*queryMessageNoButton")), "No");
    EXPECT_EQ(question_text(), "One?") << "the second question waits";
    XmPushButtonCallbackStruct cb = {};
    // Runs the button's callbacks directly, without a pointer event. Yes hands 1 to the first
    // question's function, and the waiting question then takes over the same dialog.
    XtCallCallbacks(XtNameToWidget(shell, "*queryMessageYesButton"), XmNactivateCallback, &cb);
    EXPECT_EQ(answers, (Strings{"first 1"}));
    EXPECT_EQ(question_text(), "Two?");
    XtCallCallbacks(XtNameToWidget(shell, "*queryMessageNoButton"), XmNactivateCallback, &cb);
    // No is answered with 2, not 0. save_settings further down is given the same two numbers.
    EXPECT_EQ(answers, (Strings{"first 1", "second 2"}));
    // A stray press after the last answer calls nothing again.
    XtCallCallbacks(XtNameToWidget(shell, "*queryMessageYesButton"), XmNactivateCallback, &cb);
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_EQ(query_pending_count(), 0);
    char *title = nullptr;
    XtVaGetValues(shell, XmNtitle, &title, nullptr);
    EXPECT_STREQ(title, "Query");
}

// ---- path services ----

TEST(Paths, DirAndBaseNames) {
    // Trailing and doubled slashes do not count as parts: "a/b/" splits like "a/b", and "//x//"
    // like "/x". An empty path gives "." for both halves, and a path of one slash gives "/" for
    // both.
    const struct {
        const char *path, *dir, *base;
    } cases[] = {{"", ".", "."},        {"file", ".", "file"}, {"/usr", "/", "usr"}, {"/", "/", "/"},
                 {"a/b/c", "a/b", "c"}, {"a/b/", "a", "b"},    {"//x//", "/", "x"},  {"a//b", "a", "b"}};
    for (const auto &c : cases) {
        EXPECT_EQ(dir_name(c.path), c.dir) << c.path;
        EXPECT_EQ(base_name(c.path), c.base) << c.path;
    }
}

TEST(Paths, NumberTexts) {
    // One sign is allowed, and a digit may be missing before the point, but "." alone and an
    // exponent without digits before it are refused.
    const struct {
        const char *text;
        int number;
    } cases[] = {{"-.5", 1}, {"+3", 1}, {"7e2", 1}, {"e5", 0}, {".", 0}, {"", 0}, {"+-1", 0}, {"..5", 0}};
    for (const auto &c : cases) EXPECT_EQ(is_number_text(c.text), c.number) << c.text;
}

TEST(Paths, MakeParentDirsFromTheOutside) {
    std::string dir = make_temp_dir();
    // The test uses relative paths and so moves into the temporary directory. The old directory is
    // kept because the process shares it with the tests that follow.
    std::string here = current_dir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::string buffer;
    make_parent_dirs("notes/x/y.txt", buffer);
    // Only the part up to the last slash is created and reported. The last name, "y.txt", is taken
    // as a file and left alone.
    EXPECT_EQ(buffer, "notes/x/");
    struct stat st;
    ASSERT_EQ(stat("notes/x", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // umask can only be read by setting it, so the lambda sets 0 and puts the old mask straight
    // back. With a mask of 022 the expected mode is 0770 without those bits, 0750.
    EXPECT_EQ(st.st_mode & 0777, 0770 & ~[] { mode_t m = umask(0); umask(m); return m; }());
    buffer.clear();
    make_parent_dirs("notes/x/z.txt", buffer);  // existing directories are fine
    EXPECT_EQ(buffer, "notes/x/");
    // Leaves the directory before it is removed; otherwise the process would stay in one that no
    // longer exists.
    ASSERT_EQ(chdir(here.c_str()), 0);
    remove_tree(dir);
}

// ---- window management ----

class Manage : public Commands {
protected:
    void SetUp() override {
        Commands::SetUp();
        reset_windows();
    }
    void TearDown() override {
        reset_windows();
        Commands::TearDown();
    }
    // Brings the shared window table, the buttons and the line-out state to one known start:
    // window 1 open, in use and active. It runs before and after each test.
    static void reset_windows() {
        // Windows are numbered from 1, so slot 0 of the table is skipped here and in open_list.
        for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) {
            clear_window_plots(w);
            main_show_window_button(w, w == 1);
        }
        reset_window_table();
        window_table[1].open = 1;
        window_table[1].in_use = 1;
        active_window = 1;
        lineout_reset_window();
        refresh_main_window();
        // Cleared last, because the steps above can leave calls in the trace that a test would
        // take for its own.
        gui_calls().clear();
    }
    // Marks windows as open and shows their buttons without going through Add or the engine. The
    // in_use flag is not touched, so such a window is open but has not been filled.
    static void open_windows(std::initializer_list<int> windows) {
        for (int w : windows) {
            window_table[w].open = 1;
            main_show_window_button(w, 1);
        }
    }
    static Strings open_list() {
        Strings open;
        for (int w = 1; w < WINDOW_TABLE_SIZE; ++w)
            if (window_table[w].open) open.push_back(std::to_string(w));
        return open;
    }
    // The whole entry must match, arguments included: "lightSendWindow 2" does not find
    // "lightSendWindow 4".
    static bool called(const std::string &call) {
        const Strings &c = gui_calls();
        return std::find(c.begin(), c.end(), call) != c.end();
    }
    // Searches from the end, so later calls of other kinds do not hide the message. The empty
    // string means that no message was shown since the trace was cleared.
    static std::string last_message() {
        for (auto it = gui_calls().rbegin(); it != gui_calls().rend(); ++it)
            if (it->rfind("show_message", 0) == 0) return *it;
        return "";
    }
};

TEST_F(Manage, AddOpensTheFirstClosedWindowAndFillsItFromTheActiveOne) {
    // With 1, 2 and 4 open, the first closed window is 3. Add has to fill this gap and not take
    // number 5.
    open_windows({2, 4});
    add_plot(0, PLOT_PC, "p");
    window_table[1].current_file = 3;
    window_table[1].time = 1.5;
    sent();
    activate("mainAddButton");
    EXPECT_EQ(active_window, 3);
    EXPECT_EQ(sent(), "winnew\nwinset 3\n" + standard_light_lines()) << "the new window's lights follow";
    // The button names count from 0, the windows from 1: mainWindowButton2 belongs to window 3.
    EXPECT_TRUE(XtIsManaged(find("mainWindowButton2")));
    WindowState &w = window_table[3];
    EXPECT_EQ(w.in_use, 1);
    EXPECT_EQ(w.current_file, 3);
    EXPECT_EQ(w.time, 1.5);
    ASSERT_NE(w.plots, nullptr);
    EXPECT_STREQ(w.plots->label, "0: PSEUDO COLOR - p");
    EXPECT_NE(w.plots, window_table[1].plots) << "a copy, not the same list";
    // The copied plot must not carry over the drawn flag, since nothing has been drawn in the new
    // window yet.
    EXPECT_EQ(w.plots->flags & PLOT_DRAWN, 0);
    // The argument order differs between these calls: the palette copy names the new window 3
    // first, the material selection copy names the old window 1 first.
    for (const char *c : {"paletteCopyWindow 3 1", "matselCopyWindowSelection 1 3", "paletteLoadWindow 3",
                          "lightLoadWindow 3", "lightSendCommand 1 0"})
        EXPECT_TRUE(called(c)) << c;
    EXPECT_EQ(std::string(XtName(find("mainWindowCascadeButton"))), "mainWindowCascadeButton");
    // Only the label follows the active window. The widget keeps its name, which find() depends
    // on.
    EXPECT_EQ(label_text(find("mainWindowCascadeButton")), "3");
}

TEST_F(Manage, AddRefusesASeventeenthWindow) {
    // Window 1 is open already, so opening 2 to 16 uses up all sixteen. The refusal has to come
    // before a command is sent or the active window changes.
    for (int w = 2; w <= 16; ++w) open_windows({w});
    sent();
    add_window();
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(active_window, 1);
    EXPECT_EQ(last_message(), "show_message 0 You have exceeded the maximum number of windows.");
}

TEST_F(Manage, DeleteRefusesTheLastWindow) {
    activate("mainDeleteButton");
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(open_list(), (Strings{"1"}));
    EXPECT_EQ(last_message(), "show_message 0 You can not delete the last window.");
}

TEST_F(Manage, DeleteMakesTheFirstOtherOpenWindowActive) {
    open_windows({3});
    activate("mainDeleteButton");
    // The window is selected and deleted in one line, and the new active window is selected in a
    // line of its own.
    EXPECT_EQ(sent(), "winset 1;windel\nwinset 3\n");
    EXPECT_EQ(active_window, 3);
    EXPECT_EQ(open_list(), (Strings{"3"}));
    EXPECT_FALSE(XtIsManaged(find("mainWindowButton0")));
    EXPECT_EQ(window_table[1].in_use, 0) << "a later Add fills it afresh";
    EXPECT_TRUE(called("paletteResetWindow 1"));
    // No line-out window was set up here, so the deletion must leave the line-out alone. The next
    // test covers the other case.
    EXPECT_FALSE(called("lineoutSetNewWindowPending 1"));
}

TEST_F(Manage, DeleteOfTheLineOutWindowAsksForANewOne) {
    open_windows({2});
    // Line-out output goes to window 1, which is the active window and so the one deleted below.
    // The line-out must then be told to use a new window and its command sent again.
    lineout_current().openwindow = 1;
    lineout_current().outwin = 1;
    delete_active_window(1);
    EXPECT_TRUE(called("lineoutSetNewWindowPending 1"));
    EXPECT_TRUE(called("lineoutSetAttributes"));
    EXPECT_TRUE(called("lineoutSendCommand"));
}

TEST_F(Manage, EngineActivateAndDeleteSendOnlyTheClosingWinset) {
    open_windows({3, 5});
    char activate_line[] = "activate 4\n";
    engine_output_received(activate_line, sizeof activate_line - 1);
    // The engine counts windows from 0 in these lines, the table from 1: "activate 4" is window 5,
    // and "delete: 2" below is window 3.
    EXPECT_EQ(active_window, 5);
    EXPECT_EQ(sent(), "") << "activate sends nothing back";
    set_active_window(1, 0);
    char delete_line[] = "delete: 2\n";
    engine_output_received(delete_line, sizeof delete_line - 1);
    // Just one winset goes out for the window that stays active. No windel is sent back, because
    // the engine reported the deletion itself.
    EXPECT_EQ(sent(), "winset 1\n");
    EXPECT_EQ(active_window, 1);
    EXPECT_EQ(open_list(), (Strings{"1", "5"}));
}

TEST_F(Manage, LayoutsOpenWindowsButNeverCloseThem) {
    activate("main2x2Button");
    // winnum 4 comes first, then each newly opened window is selected with "nocopy" and given its
    // lights. Window 1 was open already and gets nothing.
    EXPECT_EQ(sent(), "winnum 4\nwinset 2 nocopy\n" + standard_light_lines() + "winset 3 nocopy\n" + standard_light_lines() +
                          "winset 4 nocopy\n" + standard_light_lines());
    EXPECT_EQ(open_list(), (Strings{"1", "2", "3", "4"}));
    EXPECT_EQ(active_window, 1);
    EXPECT_TRUE(called("lightSendWindow 2")) << "the lights of the new window, with it active meanwhile";
    EXPECT_TRUE(called("lightSendWindow 4"));
    EXPECT_TRUE(called("lineoutSendCommand"));
    activate("main1x1Button");
    // The smaller layout changes only what the engine shows; windows 2 to 4 stay open in the
    // table.
    EXPECT_EQ(sent(), "winnum 1\n");
    EXPECT_EQ(open_list(), (Strings{"1", "2", "3", "4"}));
    // Window 6 is open before the 3x3 layout asks for nine windows. The layout must fill in 5, 7,
    // 8 and 9 around it without a message.
    open_windows({6});
    activate("main3x3Button");
    EXPECT_EQ(open_list(), (Strings{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(last_message(), "");
}

TEST_F(Manage, FlipSendsTwoWindowsThenOne) {
    int width_before = 0;
    // XtVaGetValues writes a Dimension, which is narrower than an int, so the value is fetched
    // into w and then copied to width_before.
    Dimension w = 0;
    XtVaGetValues(main_shell_widget(), XmNwidth, &w, nullptr);
    width_before = w;
    activate("mainFlipMainWindowButton");
    EXPECT_EQ(sent(), "winnum 2\nwinset 2 nocopy\n" + standard_light_lines());
    EXPECT_EQ(main_settings.layout, 1);
    EXPECT_EQ(open_list(), (Strings{"1", "2"}));
    activate("mainFlipMainWindowButton");
    EXPECT_EQ(sent(), "winnum 1\n");
    // The second flip returns the layout to 0 and the shell to its old width, but window 2 stays
    // open in the table, as with the layout buttons.
    EXPECT_EQ(main_settings.layout, 0);
    XtVaGetValues(main_shell_widget(), XmNwidth, &w, nullptr);
    EXPECT_EQ(w, 371);
    EXPECT_EQ(width_before, 371);
}

TEST_F(Manage, ClearedLines) {
    open_windows({5});
    add_plot(0, PLOT_PC, "p");
    PlotRecord *p = window_table[1].plots;
    p->flags |= PLOT_DRAWN | PLOT_HIDDEN;
    // The flags were changed directly in the record, so the label has to be rebuilt by hand to
    // carry their marks. The check after the clear can then show that the marks are gone.
    rebuild_plot_label(p);
    window_table[1].defvar_counter = 4;
    // Curves announced for windows that are not active wait; a cleared
    // window drops them.
    char curve5[] = "addplot curve 5 B blue dot 1 0 1 1 run.brk";
    // The number after "curve" is the window, here 5. It is not the active one, so the curve is
    // kept pending instead of becoming a plot.
    curveAddplotMessage(curve5);
    ASSERT_EQ(curve_pending_count(5), 1);
    char five[] = "Cleared window 5\n";
    EXPECT_EQ(proc_cleared_message(five), 0);
    EXPECT_EQ(curve_pending_count(5), 0) << "a window without plots";
    char one[] = "Cleared window 1\n";
    EXPECT_EQ(proc_cleared_message(one), 0);
    // Clearing resets the flags of an ordinary plot but keeps its record in the list, so p is
    // still valid here.
    EXPECT_EQ(p->flags, 0);
    EXPECT_STREQ(p->label, "0: PSEUDO COLOR - p");
    EXPECT_EQ(window_table[1].defvar_counter, 0);
    char curve7[] = "addplot curve 7 C blue dot 1 0 1 1 run.brk";
    char curve9[] = "addplot curve 9 D blue dot 1 0 1 1 run.brk";
    curveAddplotMessage(curve7);
    curveAddplotMessage(curve9);
    // "Cleared all windows" also drops the curves pending for 7 and 9, which are not even open.
    char all[] = "Cleared all windows\n";
    EXPECT_EQ(proc_cleared_message(all), 0);
    EXPECT_EQ(curve_pending_count(7) + curve_pending_count(9), 0);
    // Each of these lines is refused with -1: no number, a word in its place, 17 when the windows
    // end at 16, and nothing after the first word.
    for (const char *bad : {"Cleared windows\n", "Cleared window x\n", "Cleared window 17\n", "Cleared\n"}) {
        std::string line = bad;
        EXPECT_EQ(proc_cleared_message(&line[0]), -1) << bad;
    }
    activate("mainClearAllButton");
    EXPECT_EQ(sent(), "clear all\n");
    // With a number the clear goes to that window, selected in the same line, whichever window is
    // active.
    clear_window(2);
    EXPECT_EQ(sent(), "winset 2;clear\n");
}

TEST_F(Manage, ClearedWindowDropsItsCurves) {
    add_plot(0, PLOT_PC, "p");
    // A curve plot, here with file -1, is removed by the clear, while the pseudocolor plot stays
    // and ends up alone in the list.
    add_plot(-1, PLOT_CURVE, "c");
    char one[] = "Cleared window 1\n";
    EXPECT_EQ(proc_cleared_message(one), 0);
    ASSERT_NE(window_table[1].plots, nullptr);
    EXPECT_EQ(window_table[1].plots->next, nullptr);
    EXPECT_EQ(window_table[1].plots->type, PLOT_PC);
}

TEST_F(Manage, ControlWindowsFollowTheActiveWindow) {
    // These are static so that the lambdas below can use them without a capture. Statics outlive
    // the test body, so the log is emptied before use.
    static std::vector<std::string> log;
    static int current = 10;
    log.clear();
    // The hooks save the state of the window being left, load that of the window entered, and free
    // a saved record. The record comes from malloc and is released with free.
    ControlWindowHooks hooks = {
        [] {
            auto *r = static_cast<int *>(std::malloc(sizeof(int)));
            *r = current;
            return static_cast<void *>(r);
        },
        [](void *r) { log.push_back(r ? std::to_string(*static_cast<int *>(r)) : "none"); },
        [](void *r) { std::free(r); }};
    set_control_window_hooks(CONTROL_ANNOTATION, hooks);
    open_windows({2});
    set_active_window(2, 0);
    current = 20;
    set_active_window(1, 0);
    set_active_window(2, 0);
    // Entering 2 for the first time finds nothing saved, "none", while 10 is kept for window 1.
    // Going back to 1 saves 20 for window 2 and loads 10, and the last switch loads that 20.
    EXPECT_EQ(log, (Strings{"none", "10", "20"}));
    // Empty hooks replace the test's own, so later window switches do not write to its log.
    set_control_window_hooks(CONTROL_ANNOTATION, ControlWindowHooks{});
    // Window 2 is active now, so the flag belongs to it. Switching to 1 must bring back 0, and
    // returning to 2 must bring back 1.
    main_settings.maintain_view = 1;
    set_active_window(1, 0);
    EXPECT_EQ(main_settings.maintain_view, 0) << "window 1 kept its own flag";
    set_active_window(2, 0);
    EXPECT_EQ(main_settings.maintain_view, 1);
    main_settings.maintain_view = 0;
}

}  // namespace

// ---- the stopwatch, read back by xwd and ImageMagick ----

namespace {

// The dial's pixels as "x,y colour" text from ImageMagick.
std::string pixel(const std::string &txt, int x, int y) {
    // The newline before and the colon after make the match exact; without the newline a search
    // for "5,17:" would also hit "25,17:".
    std::string key = "\n" + std::to_string(x) + "," + std::to_string(y) + ":";
    std::size_t at = txt.find(key);
    if (at == std::string::npos) return "";
    std::size_t hash = txt.find('#', at);
    // Seven characters are the "#RRGGBB" form, which drops whatever follows the colour on that
    // line.
    return txt.substr(hash, 7);
}

std::string dump_dial(Widget dial) {
    std::string dir = make_temp_dir();
    char id[32];
    // xwd takes the X window id, so the dial must be realized before it is dumped.
    std::snprintf(id, sizeof id, "0x%lx", XtWindow(dial));
    // The id and directory reach the script as $1 and $2 and are not pasted into its text; "sh"
    // only fills $0. With "&&" a failed dump also fails the whole command.
    ProgramResult r = run_program({"/bin/sh", "-c", "xwd -silent -id \"$1\" -out \"$2/dial.xwd\" && "
                                                    "convert \"$2/dial.xwd\" \"$2/dial.txt\"",
                                   "sh", id, dir});
    EXPECT_EQ(r.status, 0) << r.err;
    // The newline put in front lets pixel() find the first line with the same key as the others.
    std::string text = "\n" + read_file(dir + "/dial.txt");
    remove_tree(dir);
    return text;
}

}  // namespace

TEST(Stopwatch, BusyTwentyFiveShowsAQuarterSector) {
    Widget dial = find("mainStopWatchDrawingA");
    ASSERT_NE(dial, nullptr);
    show_busy_indicator(1);
    flush_events();
    // Waits until the server has handled the requests so far, then lets the events this caused be
    // processed, so that a late expose does not paint over the picture.
    XSync(XtDisplay(dial), False);
    flush_events();
    char line[] = "Busy: 25\n";
    engine_output_received(line, sizeof line - 1);
    // The drawing must have reached the server before xwd, a separate client, reads the window.
    XSync(XtDisplay(dial), False);
    std::string txt = dump_dial(dial);
    const std::string red = "#FF0000", white = "#FFFFFF";
    // The progress circle is centred at (20, 22) with radius 10.
    EXPECT_EQ(pixel(txt, 25, 17), red) << "upper right quarter";
    // This point lies 7 right of and 7 above the centre, about 9.9 away and so just inside the
    // radius of 10. At 25 percent the red sector runs from twelve to three o'clock and must reach
    // this far.
    EXPECT_EQ(pixel(txt, 27, 15), red);
    EXPECT_EQ(pixel(txt, 14, 16), white) << "upper left stays white";
    EXPECT_EQ(pixel(txt, 14, 28), white) << "lower left";
    EXPECT_EQ(pixel(txt, 26, 29), white) << "lower right (away from the long hand)";
    EXPECT_EQ(pixel(txt, 32, 24), "#000000") << "the short hand at three o'clock";
    EXPECT_EQ(pixel(txt, 22, 38), "#000000") << "the long hand at half a turn";
    EXPECT_EQ(pixel(txt, 1, 22), "#000000") << "the rim";
    // The indicator is shared by the whole interface and is switched off again for the tests that
    // follow.
    show_busy_indicator(0);
}

// ---- copyright and credits ----

// A label's text with a line end for each separator.
std::string label_lines(Widget w) {
    XmString s = nullptr;
    // Motif returns a copy of a label's compound string, so the caller has to free it, as is done
    // at the end.
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    std::string out;
    XmStringContext context;
    if (XmStringInitContext(&context, s)) {
        char *text = nullptr;
        XmStringCharSet tag = nullptr;
        XmStringDirection direction;
        Boolean separator = False;
        // Each round hands over newly allocated text and tag, which are freed within the loop. Two
        // separators in a row give an empty line in the result.
        while (XmStringGetNextSegment(context, &text, &tag, &direction, &separator)) {
            out += text ? text : "";
            if (separator) out += "\n";
            XtFree(text);
            XtFree(tag);
        }
        XmStringFreeContext(context);
    }
    XmStringFree(s);
    return out;
}

TEST(Copyright, FoldsLinesIntoParagraphs) {
    // Every line end becomes a space and an empty line becomes a line break: "one\ntwo\n\n" turns
    // into "one two \n". Empty lines at the start are kept as breaks.
    EXPECT_EQ(fold_copyright_text("one\ntwo\n\nthree\nfour\n"), "one two \nthree four ");
    EXPECT_EQ(fold_copyright_text("\n\na\n"), "\n\na ");
    std::string dir = make_temp_dir();
    write_file(dir + "/COPYRIGHT", "Rights are\nreserved.\n\nSecond\nparagraph.\n");
    setenv("VEZODURIVA", dir.c_str(), 1);
    activate("mainCopyrightButton");
    unsetenv("VEZODURIVA");
    Widget text = XtNameToWidget(top, "*copyrightText");
    ASSERT_NE(text, nullptr);
    char *shown = XmTextGetString(text);
    EXPECT_STREQ(shown, "Rights are reserved. \nSecond paragraph. ");
    XtFree(shown);
    Widget shell = XtNameToWidget(top, "*copyrightShell");
    char *title = nullptr;
    XtVaGetValues(shell, XmNtitle, &title, nullptr);
    EXPECT_STREQ(title, "Copyright");
    activate("copyrightDismissButton");
    remove_tree(dir);
}

TEST(Credits, TheMessageIconGrabsUntilDismiss) {
    activate("mainCreditsButton");
    // The same window opens in two ways: from the menu without a grab, and through errorIconCB
    // with one.
    EXPECT_EQ(credits_grabbed(), 0) << "the Help menu sets no grab";
    Widget shell = XtNameToWidget(top, "*creditsShell");
    ASSERT_NE(shell, nullptr);
    char *title = nullptr;
    XtVaGetValues(shell, XmNtitle, &title, nullptr);
    EXPECT_STREQ(title, "Roll the Credits!");
    EXPECT_EQ(label_lines(XtNameToWidget(shell, "*creditsQuoteLabel")),
              "It's a rare problem which can't be solved \nby the suitable application\nof high explosives.\n");
    EXPECT_EQ(label_lines(XtNameToWidget(shell, "*creditsListLabel")),
              "Korvex\n\nbrought to you by:\n\n\nThe Korvex developers\n\n...and the letter `B'");
    activate("creditsDismissButton");
    errorIconCB(nullptr, nullptr, nullptr);
    EXPECT_EQ(credits_grabbed(), 1);
    activate("creditsDismissButton");
    // Dismissing has to release the grab as well as close the window.
    EXPECT_EQ(credits_grabbed(), 0);
}

// ---- settings and manuals ----

TEST(MainSettings, SaveWritesMainFirstInItsOrder) {
    std::string home = make_temp_dir();
    setenv("HOME", home.c_str(), 1);
    // The path is reset after HOME changes, so the save goes to this directory and not to one
    // worked out earlier.
    config_reset_path();
    reset_main_settings();
    // The argument is an answer as the yes/no dialog gives it: 2 is No and must not create a file,
    // 1 is Yes.
    save_settings(2);
    EXPECT_TRUE(list_dir(home).empty()) << "no writes nothing";
    save_settings(1);
    Strings lines = read_lines(home + "/.korvexconfig");
    Strings main_lines;
    for (const std::string &l : lines)
        if (l.rfind("main", 0) == 0) main_lines.push_back(l);
    ASSERT_EQ(main_lines.size(), 11u);
    const char *keys[] = {"version", "drawmode", "applyoperators", "perspective", "navigate_bbox", "spin_mode",
                          "full_frame", "layout", "maintaindata", "maintainview", "autoupdate"};
    const char *values[] = {"Korvex 4.1.1", "off", "on", "off", "bbox", "off", "off", "vertical", "off", "off", "off"};
    for (int i = 0; i < 11; ++i) {
        std::string l = main_lines[static_cast<std::size_t>(i)];
        EXPECT_NE(l.find(std::string(".") + keys[i]), std::string::npos) << l;
        // Keys are padded so that the value starts at column 20: "main.maintainview" has 17
        // characters and is followed by three spaces.
        EXPECT_EQ(l.substr(20), values[i]) << l;
    }
    // "main" comes first; the output window's section, written first, last.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("main", 0), 0u) << lines.front();
    EXPECT_EQ(lines.back().rfind("output", 0), 0u) << lines.back();
    // Points HOME at a directory that does not exist, so later tests neither read nor write this
    // one, and forgets the path built from it.
    setenv("HOME", "/nonexistent-kvx-home", 1);
    config_reset_path();
    config_free();
    remove_tree(home);
}

TEST(MainSettings, MaintainViewQueuesItsCommand) {
    config_free();
    const char text[] = "main.maintainview   on\nmain.maintaindata   off\nmain.autoupdate     maybe\n";
    config_parse_text(text, sizeof text - 1);
    FILE *f = nullptr;
    char *buffer = nullptr;
    size_t size = 0;
    // The stream collects the commands in memory. Its buffer and size are dependable only after a
    // flush or close, so the string is built after fclose.
    f = open_memstream(&buffer, &size);
    redirect_commands(f, 0);
    reset_main_settings();
    read_main_settings();
    // Commands are turned away from the stream before it is closed; a later one would otherwise be
    // written to a closed file.
    redirect_commands(nullptr, 1);
    std::fclose(f);
    std::string sent(buffer, size);
    std::free(buffer);
    // The setting and the command are opposites: keeping the view means autoscale off for it, so
    // "maintainview on" sends view=off and "maintaindata off" sends data=on.
    EXPECT_NE(sent.find("autoscale view=off\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("autoscale data=on\n"), std::string::npos) << sent;
    EXPECT_EQ(main_settings.maintain_view, 1);
    EXPECT_EQ(main_settings.auto_update, 0) << "an unknown value keeps the default";
    config_free();
    reset_main_settings();
}

TEST(Manuals, TheBrowserGetsItsArgumentsAndTheFallbackRuns) {
    // Only the user manual's address has no slash at its end; the other two end in one.
    EXPECT_EQ(manual_address("http://h/", 2), "http://h/grell/korvex/manuals/user_manual");
    EXPECT_EQ(manual_address("http://h/", 1), "http://h/grell/korvex/manuals/getting_started/");
    EXPECT_EQ(manual_address("http://h/", 3), "http://h/grell/korvex/manuals/cli_manual/");
    std::string dir = make_temp_dir();
    // A recording browser whose remote call fails.
    write_file(dir + "/netscape",
               "#!/bin/sh\nn=$(ls \"$0.d\" 2>/dev/null | wc -l)\nmkdir -p \"$0.d\"\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.d/call$n\"\n"
               "echo noise >&2\n[ \"$1\" = -remote ] && exit 1\nexit 0\n");
    chmod((dir + "/netscape").c_str(), 0755);
    // The temporary directory is put first so its netscape wins. The old path stays behind it,
    // because the script needs ls, wc and mkdir.
    std::string path = dir + ":" + std::getenv("PATH");
    std::string old_path = std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    // The quotes and $(touch x) are bait: if a shell read the address, a file "x" would appear in
    // the current directory. The last check looks for it.
    setenv("KORVEXURLHOME", "http://h/'$(touch x)'/", 1);
    gui_calls().clear();
    open_manual(2);
    unsetenv("KORVEXURLHOME");
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(gui_calls().back(), "show_message 2 Starting Netscape Navigator...");
    std::string address = "http://h/'$(touch x)'/grell/korvex/manuals/user_manual";
    // The browser runs on its own, so its files are waited for, at most 600 times 50 ms or 30
    // seconds.
    for (int i = 0; i < 600 && list_dir(dir + "/netscape.d").size() < 2; ++i) usleep(50000);
    // The script numbers its calls by the files already there. The first asks a running browser
    // and fails with 1, so the second must start a new one with the bare address as its only
    // argument.
    EXPECT_EQ(read_lines(dir + "/netscape.d/call0"), (Strings{"-remote", "openURL(" + address + ")"}));
    EXPECT_EQ(read_lines(dir + "/netscape.d/call1"), (Strings{address}));
    EXPECT_FALSE(access("x", F_OK) == 0) << "no shell ran the address";
    remove_tree(dir);
}

// The address the fallback prints comes from KORVEXURLHOME: control bytes
// and bytes of no character are shown as '?', and the line ends.
TEST(Manuals, TheFallbackPrintsTheAddressEscapedWithItsLineEnd) {
    setenv("LC_ALL", "C", 1);
    std::string dir = make_temp_dir();
    const std::string log = dir + "/stderr";
    std::string old_path = std::getenv("PATH");
    setenv("PATH", dir.c_str(), 1);  // no browser at all
    // The literal is split after \x9b because a hex escape takes all hex digits that follow and
    // would swallow the "31".
    setenv("KORVEXURLHOME", "http://h/\x1b[2J\x1b]0;T\x07\r\bx\xff\xc3(\x9b" "31m/", 1);
    fflush(stderr);
    int saved = dup(2);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    // Descriptor 2 itself is replaced, not just the stream, so that a child process inherits the
    // file. The child keeps it even after the parent has its own stderr back.
    dup2(out, 2);
    close(out);
    gui_calls().clear();
    open_manual(1);
    dup2(saved, 2);
    close(saved);
    unsetenv("KORVEXURLHOME");
    setenv("PATH", old_path.c_str(), 1);
    // The child ends by writing its line (and ends even when it cannot).
    for (int i = 0; i < 600 && read_file(log).find('\n') == std::string::npos; ++i) usleep(50000);
    EXPECT_EQ(read_file(log), "Cannot start Netscape Navigator automatically. Please direct your browser to the URL:  "
                              "http://h/?[2J?]0;T???x?" "?(?31m/grell/korvex/manuals/getting_started/\n");
    remove_tree(dir);
}

// ---- help ----

namespace {

std::string text_of(const char *name) {
    char *t = XmTextGetString(XtNameToWidget(top, (std::string("*") + name).c_str()));
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

TEST(Help, EveryTopicShipsItsFile) {
    // Topic numbers have gaps, so the loop tries each number below the limit and must find exactly
    // as many topics as the table claims.
    EXPECT_EQ(help_topic_count, 427);
    int found = 0;
    for (int n = 0; n < HELP_TOPIC_LIMIT; ++n) {
        const HelpTopic *t = find_help_topic(n);
        if (!t) continue;
        ++found;
        EXPECT_EQ(access((std::string(KVX_HELP_DIR) + "/" + t->file).c_str(), R_OK), 0) << t->file;
    }
    EXPECT_EQ(found, 427);
    // Numbers in a gap, and a negative one, must give null instead of a neighbouring topic or a
    // read outside the table.
    for (int n : {4, 230, 325, 343, 354, 424, 425, 434, -1}) EXPECT_EQ(find_help_topic(n), nullptr) << n;
    EXPECT_STREQ(find_help_topic(291)->file, "controls/palette/window.help");
    EXPECT_STREQ(find_help_topic(291)->title, "Palette editor window");
}

TEST(Help, NotesGoUnderHomeAndUnknownTopicsHaveNone) {
    std::string home = make_temp_dir();
    setenv("HOME", home.c_str(), 1);
    setenv("KORVEXHELPHOME", KVX_HELP_DIR, 1);
    gui_calls().clear();
    // Topic 4 is one of the gaps, so both texts show the same notice and the trace gets a message.
    ShowHelpTopic(4);
    EXPECT_EQ(label_text(XtNameToWidget(top, "*helpLabel")), "No Help Available");
    EXPECT_EQ(text_of("helpSystemText"), "No help available on selection.");
    EXPECT_EQ(text_of("helpUserText"), "No help available on selection.");
    EXPECT_EQ(gui_calls().back(), "show_message 1 No helpfile for selection.");
    ShowHelpTopic(291);
    EXPECT_EQ(label_text(XtNameToWidget(top, "*helpLabel")), "Palette editor window");
    EXPECT_NE(text_of("helpSystemText").find("Palette editor window"), std::string::npos);
    EXPECT_EQ(text_of("helpUserText"), "No user notes yet typed.");
    EXPECT_TRUE(list_dir(home).empty()) << "no notes, nothing written";
    // Setting the text is enough to save the notes; no button is pressed before the file is read.
    // It has the same relative path as the topic's help file, so the directories in between must
    // be created too.
    XmTextSetString(XtNameToWidget(top, "*helpUserText"), const_cast<char *>("m"));
    EXPECT_EQ(read_file(home + "/.KorvexHelp/controls/palette/window.help"), "m");
    // Shows another topic in between, so the "m" must be loaded again and cannot just be left over
    // in the widget.
    ShowHelpTopic(63);
    ShowHelpTopic(291);
    EXPECT_EQ(text_of("helpUserText"), "m") << "the notes come back";
    unsetenv("KORVEXHELPHOME");
    setenv("HOME", "/nonexistent-kvx-home", 1);
    errorDismissCB(nullptr, nullptr, nullptr);
    activate("helpDismissButton");
    remove_tree(home);
}

}  // namespace
