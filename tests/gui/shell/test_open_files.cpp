// The open-files table, its families and command texts, and the animation
// controls that step through a family.
#include <gtest/gtest.h>

#include <Xm/Scale.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gui/shell/animation.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_list.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/windows_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// The map sits inside the function, so it is built on first use, and the returned reference lets a
// test assign a whole table at once. It outlives a single test, which is why SetUp empties it.
std::map<std::string, double> &file_times() {
    static std::map<std::string, double> times;
    return times;
}

// Ignores the directory and looks up the bare name, so equal names in two directories share one
// time. A name that is not in the map gives 0, the same as a file without a time. Using find keeps
// a lookup from adding an entry.
double read_time(const char *, const char *name) {
    auto it = file_times().find(name);
    return it == file_times().end() ? 0 : it->second;
}

// The tables, preferences and the time reader are shared by the whole process, so this fixture
// puts them back around each test. Tests start with an empty open-files table, window 1 open and
// file times ignored.
class OpenFiles : public Commands {
protected:
    void SetUp() override {
        reset_link_state();
        init_free_table();
        reset_window_table();
        reset_main_settings();
        clear_open_files();
        file_times().clear();
        set_file_time_reader(read_time);
        // With file times ignored, the time slider goes by family position. ScalePositionsByTime
        // sets this to 0 to get the other behaviour.
        pref_ignore_file_times = 1;
        window_table[1].open = window_table[1].in_use = 1;
        Commands::SetUp();
    }
    // The base fixture goes first, then the time reader is taken out, so that no later test
    // reaches the map of this file through it. The loop frees the variable copies that installing
    // a file leaves in a window, and it starts at 1, as entry 0 of the window table is not used
    // here.
    void TearDown() override {
        Commands::TearDown();
        set_file_time_reader(nullptr);
        clear_open_files();
        for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) free_window_variables(window_table[w]);
        pref_ignore_file_times = 1;
    }
    // Turns C++ strings into the parallel pointer arrays of set_open_files. The directory pointer
    // is repeated for each name, and the pointers belong to the arguments, so they hold only
    // during the call. The null id list and the closing 0 mark these entries as plain files, not
    // simulations.
    static void files(const std::string &dir, const Strings &names) {
        std::vector<const char *> d(names.size(), dir.c_str()), n;
        for (const std::string &s : names) n.push_back(s.c_str());
        set_open_files(d.data(), n.data(), nullptr, static_cast<int>(names.size()), 0);
    }
    // Walks family_next from the given entry and writes "index@position " for each stop. The links
    // form a closed ring, so a file without relatives points at itself, and the do-while still
    // prints it once, as in "3@0 ". The walk ends only when it comes back to its start.
    static std::string ring(int index) {
        std::string text;
        int i = index;
        do {
            text += std::to_string(i) + "@" + std::to_string(open_files[i].family_pos) + " ";
            i = open_files[i].family_next;
        } while (i != index);
        return text;
    }
    // Gives an entry one variable so that it can be installed.
    static void give_variables(int index) {
        // Overwrites the variable pointers without freeing what they held, so it is meant for
        // entries that have no variables yet.
        OpenFile &f = open_files[static_cast<std::size_t>(index)];
        f.var_count = 1;
        f.var_names = static_cast<char **>(std::calloc(1, sizeof(char *)));
        f.var_names[0] = strdup("p");
        f.var_types = static_cast<int *>(std::calloc(1, sizeof(int)));
        f.var_types[0] = VAR_SCALAR;
    }
    // Picks the messages out of the call trace. "show_message " is 13 characters long, so what
    // remains starts with the number in front of the text, as in "1 The files in the family...".
    static Strings warnings() {
        Strings w;
        for (const std::string &c : gui_calls())
            if (c.rfind("show_message", 0) == 0) w.push_back(c.substr(13));
        return w;
    }
};

// The star replaces the last run of digits, and only if a dot or the end of the name follows it.
// So "a1b22.c" keeps its first 1 and gives "a1b*.c", while "run12a" has a letter after the digits
// and gets no pattern.
TEST_F(OpenFiles, FamilyPatterns) {
    const struct {
        const char *name, *pattern;
    } cases[] = {{"run0042.brk", "run*.brk"}, {"plot12", "plot*"}, {"run12a", ""}, {"run", ""},
                 {"a1b22.c", "a1b*.c"},       {"7", "*"},          {"x.1.brk", "x.*.brk"}};
    for (const auto &c : cases) EXPECT_EQ(family_pattern(c.name), c.pattern) << c.name;
    // The star stands for digits only, and for none at all as well.
    EXPECT_TRUE(match_family_pattern("run*.brk", "run.brk"));
    EXPECT_TRUE(match_family_pattern("run*.brk", "run7.brk"));
    EXPECT_FALSE(match_family_pattern("run*.brk", "run7.brk.old"));
    EXPECT_FALSE(match_family_pattern("run*.brk", "runx.brk"));
    // The fixed ends "ab" and "ba" need four characters, and "aba" has three. Comparing the prefix
    // and the suffix separately would accept it, because both would use the same b.
    EXPECT_FALSE(match_family_pattern("ab*ba", "aba")) << "the two ends may not overlap";
}

TEST_F(OpenFiles, RunsOfOneDirectoryMakeOneFamily) {
    files("/d", {"run1.brk", "run2.brk", "run10.brk", "other.brk"});
    // Sorted as text, run10 would come before run2. It stands at position 2 instead.
    EXPECT_EQ(ring(0), "0@0 1@1 2@2 ");
    EXPECT_EQ(ring(3), "3@0 ");
    // The same two names appear in two directories, so grouping by pattern alone would make one
    // ring of four. The directory is part of what makes a family.
    std::vector<const char *> dirs = {"/a", "/a", "/b", "/b"}, names = {"run1.brk", "run2.brk", "run1.brk", "run2.brk"};
    set_open_files(dirs.data(), names.data(), nullptr, 4, 0);
    EXPECT_EQ(ring(0), "0@0 1@1 ");
    EXPECT_EQ(ring(2), "2@0 3@1 ");
    EXPECT_EQ(find_open_file("/b", "run2.brk"), 3);
    // A null directory asks for a simulation, so a file of that name does not count as a match.
    EXPECT_EQ(find_open_file(nullptr, "run2.brk"), -1) << "no simulation of that name";
}

TEST_F(OpenFiles, TimesOutOfSequenceAreDropped) {
    files("/d", {"s0", "s1", "s2", "s3"});
    file_times() = {{"s0", 0.0}, {"s1", 0.5}, {"s2", 0.4}, {"s3", 1.0}};
    // The family may be named by any of its members, here the second one. Going along the ring,
    // 0.4 for s2 is below the 0.5 of s1, so s2 is taken out, and s3 moves from position 3 to 2 but
    // keeps its table index 3.
    order_family_by_time(1);
    EXPECT_EQ(ring(0), "0@0 1@1 3@2 ");
    // The dropped file stays in the table as a family of its own.
    EXPECT_EQ(ring(2), "2@0 ");
    EXPECT_EQ(warnings(), (Strings{"1 The following files were dropped from the family because their times were out "
                                   "of sequence:\n\ts2"}));
}

TEST_F(OpenFiles, NoTimesDissolveTheFamily) {
    files("/d", {"s0", "s1", "s2"});
    order_family_by_time(0);  // the reader gives 0 for files without a time
    // All three times are 0, so no order can be derived from them, and each file ends as a ring of
    // one.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ring(i), std::to_string(i) + "@0 ");
    EXPECT_EQ(warnings(), (Strings{"1 The files in the family either had no times in them, or they all had the same "
                                   "times.  The time slider is inoperative."}));
}

TEST_F(OpenFiles, SetTheSameListKeepsWhatIsKnown) {
    files("/d", {"run1", "run2"});
    give_variables(0);
    open_files[0].time = 3;
    install_window_file(0, 0);
    // Discards the commands of the install, so that the check below sees only what the second call
    // with the same list sends.
    sent();
    files("/d", {"run1", "run2"});
    // The table was set anew, but entries found again under the same directory and name carry over
    // their variables and time.
    EXPECT_EQ(open_files[0].var_count, 1);
    EXPECT_EQ(open_files[0].time, 3);
    EXPECT_EQ(window_table[1].current_file, 0);
    EXPECT_EQ(sent(), "") << "the window's family did not change";
    // A third member joins: the window opens its family again.
    files("/d", {"run1", "run2", "run3"});
    EXPECT_EQ(window_table[1].state_count, 3);
    // Opening a family means one open for the first frame and one addframe for each further
    // member.
    EXPECT_EQ(sent(), "winset 1;open \"/d/run1\";cd \"/\";\naddframe \"/d/run2\"\naddframe \"/d/run3\"\nwinset 1\n");
    // The window's file goes away: the window forgets it.
    files("/d", {"other"});
    // No entry is left for the window's old file, so its index is set to -1 and its variable list
    // is emptied, instead of pointing at whatever now has that index.
    EXPECT_EQ(window_table[1].current_file, -1);
    EXPECT_EQ(window_table[1].variable_count, 0);
}

TEST_F(OpenFiles, SimulationsComeFirstAndFilesStay) {
    files("/d", {"a", "b"});
    const char *names[] = {"live"};
    const int ids[] = {7};
    // The closing 1 says that the list holds simulations. It replaces only the simulation part of
    // the table, and the files stay but move up by one: "a" goes from index 0 to 1.
    set_open_files(nullptr, names, ids, 1, 1);
    ASSERT_EQ(open_files.size(), 3u);
    EXPECT_EQ(open_files[0].sim, 1);
    EXPECT_EQ(open_files[0].sim_state, 2);
    EXPECT_STREQ(open_files[1].name, "a");
    EXPECT_STREQ(open_files[2].name, "b");
    EXPECT_EQ(find_open_file(nullptr, "live"), 0);
    EXPECT_EQ(open_file_sim_id(0), 7);
    // A plain file has no simulation id and answers -1.
    EXPECT_EQ(open_file_sim_id(1), -1);
    gui_calls().clear();
    // A simulation is opened by a simOpen call with the window and the id, not by an open command
    // with a path. Its sim_state falls from 2 to 0 on the way.
    send_open_commands(2, 1, 0, nullptr, nullptr);
    EXPECT_EQ(gui_calls(), (Strings{"simOpen 2 7"}));
    EXPECT_EQ(open_files[0].sim_state, 0);
}

// A path may go on past the file into a directory inside it. The open command splits
// "run.brk/state003" into the file and a cd, while addframe joins both parts with a colon.
TEST_F(OpenFiles, CommandTextsQuoteEveryPath) {
    send_open_command(1, "/d", "run.brk");
    send_open_command(2, "/d", "run.brk/state003");
    send_replace_command(3, "/d", "run.brk");
    send_addframe_command("/d", "run.brk");
    send_addframe_command("/d", "run.brk/state003");
    EXPECT_EQ(sent(),
              "winset 1;open \"/d/run.brk\";cd \"/\";\n"
              "winset 2;open \"/d/run.brk\";cd \"/state003\";\n"
              "winset 3;replace \"/d/run.brk\";cd \"/\"\n"
              "addframe \"/d/run.brk\"\n"
              "addframe \"/d/run.brk:/state003\"\n");
    // The name holds a quote, a semicolon and a final backslash. The quote and the backslash are
    // escaped, so the quoted text does not end early, and the semicolon remains part of the name
    // instead of starting a second command.
    send_open_command(1, "/d", "a\"b;unix touch x\\");
    EXPECT_EQ(sent(), "winset 1;open \"/d/a\\\"b;unix touch x\\\\\";cd \"/\";\n");
    gui_calls().clear();
    // Commands are sent as lines, so a line break inside a name would cut the command in two, even
    // within quotes. Both names are refused, each with its own message.
    send_open_command(1, "/d", "two\nlines");
    send_addframe_command("/d", "cr\rhere");
    EXPECT_EQ(sent(), "") << "a name with a line break is refused";
    EXPECT_EQ(warnings().size(), 2u);
}

// A replace that names a directory inside the file is sent as an open with a cd, and the plots are
// then replotted by separate commands.
TEST_F(OpenFiles, ReplaceWithADirectoryInsideReplots) {
    append_open_file("/d", "f.brk");
    window_table[1].current_file = 0;
    PlotRecord *p = add_plot(0, PLOT_PC, "p");
    // A replot covers only plots that are marked as drawn, so the flag is set by hand, without
    // drawing anything.
    p->flags |= PLOT_DRAWN;
    sent();
    send_replace_command(1, "/d", "f.brk/dir2");
    std::string out = sent();
    EXPECT_EQ(out.rfind("winset 1;open \"/d/f.brk\";cd \"/dir2\"\n", 0), 0u) << out;
    EXPECT_NE(out.find("replot pc1"), std::string::npos) << out;
    // The plot was added by this test, so the test empties the list itself. The head moves on
    // before the free, as q->next cannot be read afterwards.
    while (PlotRecord *q = window_table[1].plots) {
        window_table[1].plots = q->next;
        free_plot(q);
    }
}

TEST_F(OpenFiles, FamilyFramesForTheMovie) {
    Strings names;
    for (int i = 0; i < 10; ++i) names.push_back("f" + std::to_string(i));
    files("/d", names);
    // The current file only tells which family is meant. The frame numbers below count from the
    // start of that family, not from this file.
    window_table[1].current_file = 4;
    // From 2 to 8 in steps of 3 gives positions 2, 5 and 8, hence three frames.
    EXPECT_EQ(open_family_frames(2, 8, 3), 3);
    EXPECT_EQ(sent(), "winset 1;open \"/d/f2\";cd \"/\";\naddframe \"/d/f5\"\naddframe \"/d/f8\"\n");
    // A start past the end is brought back to the last member, position 9, so at least one frame
    // is opened.
    EXPECT_EQ(open_family_frames(20, 20, 1), 1);
    EXPECT_EQ(sent(), "winset 1;open \"/d/f9\";cd \"/\";\n");
    EXPECT_EQ(open_family_frames(8, 2, 1), 1) << "an end below the start adds nothing";
    sent();
    EXPECT_EQ(open_family_frames(0, 9, 0), 10) << "a zero stride steps by one";
}

// state_index is the family position of the window's frame 0. Here frame 0 is r3 at position 2, so
// the frames run r3, r4, r1, r2, and r2 at position 1 is frame (1 - 2 + 4) % 4 = 3.
TEST_F(OpenFiles, ReplaceOfTheSameFamilySendsOnlySetframe) {
    files("/d", {"r1", "r2", "r3", "r4"});
    window_table[1].current_file = 1;
    window_table[1].state_count = 4;
    window_table[1].state_index = 2;
    send_replace_commands(1, 1, 1);
    EXPECT_EQ(sent(), "winset 1;setframe 3\n");
    // With 0 as the last argument the whole family is sent again. It begins at the current file
    // and goes round the ring, so r1 comes last.
    send_replace_commands(1, 1, 0);
    EXPECT_EQ(sent(), "winset 1;replace \"/d/r2\";cd \"/\"\naddframe \"/d/r3\"\naddframe \"/d/r4\"\naddframe \"/d/r1\"\n");
}

TEST_F(OpenFiles, InstallKeepsTheStateWithinTheFamily) {
    files("/d", {"r1", "r2", "r3"});
    for (int i = 0; i < 3; ++i) give_variables(i);
    open_files[0].time = 1;
    open_files[1].time = 2;
    open_files[2].time = 3;
    // Installing the second file makes it the window's frame 0, so state_index becomes 1. The
    // first and last times still come from the ends of the family, 1 and 3.
    install_window_file(1, 0);
    WindowState &w = window_table[1];
    EXPECT_EQ(w.state_index, 1);
    EXPECT_EQ(w.state_count, 3);
    EXPECT_EQ(w.first_time, 1);
    EXPECT_EQ(w.last_time, 3);
    EXPECT_EQ(w.time, 2);
    ASSERT_EQ(w.variable_count, 1);
    EXPECT_STREQ(w.variable_names[0], "p");
    install_window_file(2, 0);
    EXPECT_EQ(w.state_index, 1) << "same family: the window keeps its first frame";
    // The closing 1 forces a new first frame even though the family is the same.
    install_window_file(2, 1);
    EXPECT_EQ(w.state_index, 2);
}

// ---- animation ----

TEST(TimeValues, Formats) {
    // A negative number spends one character on its sign and loses a digit for it: 1234567 gives
    // "1.235e+06" and -1234567 gives "-1.23e+06", both nine characters. The change to exponents
    // also depends on the sign, as 0.005 uses one and -0.005 does not.
    const struct {
        double x;
        const char *text;
    } cases[] = {{0, "0.0"},          {12.5, "12.5000"},       {0.05, "0.05000"},       {0.005, "5.000e-03"},
                 {-0.005, "-0.00500"}, {1234567, "1.235e+06"}, {-1234567, "-1.23e+06"}, {123456, "123456"},
                 {-0.0005, "-5.00e-04"}, {1, "1.00000"}};
    for (const auto &c : cases) {
        char text[32];
        format_time_value(text, c.x);
        EXPECT_STREQ(text, c.text) << c.x;
    }
}

TEST_F(OpenFiles, ScalePositionsByFamilyPosition) {
    files("/d", {"f0", "f1", "f2", "f3", "f4"});
    for (int i = 0; i < 5; ++i) give_variables(i);
    install_window_file(0, 0);
    // Five files leave four steps, so each takes 1000 / 4 = 250 units of the scale.
    const int expected[] = {0, 250, 500, 750, 1000};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(scale_position(i), expected[i]) << i;
    XmScaleCallbackStruct cb = {};
    cb.reason = XmCR_VALUE_CHANGED;
    // 999 / 250 is just under 4. Cutting it off would select file 3, so the position is rounded to
    // the nearest file.
    cb.value = 999;
    time_scale_cb(nullptr, nullptr, &cb);
    EXPECT_EQ(window_table[1].current_file, 4);
    EXPECT_EQ(sent(), "winset 1;setframe 4\n");
    cb.value = 1000;
    time_scale_cb(nullptr, nullptr, &cb);
    EXPECT_EQ(window_table[1].current_file, 4);
    // A drag is reported while the slider is still held. By position it must not change the file,
    // otherwise value 0 would select file 0 here.
    cb.reason = XmCR_DRAG;
    cb.value = 0;
    time_scale_cb(nullptr, nullptr, &cb);
    sent();
    EXPECT_EQ(window_table[1].current_file, 4) << "dragging by position does nothing";
    animation_button(4);
    EXPECT_EQ(window_table[1].current_file, 0) << "FAdv goes round the ring";
    // Going back from the first file wraps to the last one. Both wraps are sent as nextframe and
    // prevframe, without a frame number.
    animation_button(0);
    EXPECT_EQ(window_table[1].current_file, 4);
    EXPECT_EQ(sent(), "winset 1;nextframe\nwinset 1;prevframe\n");
}

TEST_F(OpenFiles, ScalePositionsByTime) {
    pref_ignore_file_times = 0;
    files("/d", {"t0", "t1", "t2"});
    for (int i = 0; i < 3; ++i) give_variables(i);
    // The scale runs from the first to the last time, so 110 is at (110 - 100) / (120 - 100) *
    // 1000 = 500.
    open_files[0].time = 100;
    open_files[1].time = 110;
    open_files[2].time = 120;
    install_window_file(0, 0);
    EXPECT_EQ(scale_position(0), 0);
    EXPECT_EQ(scale_position(1), 500);
    EXPECT_EQ(scale_position(2), 1000);
    XmScaleCallbackStruct cb = {};
    cb.reason = XmCR_VALUE_CHANGED;
    cb.value = 500;
    time_scale_cb(nullptr, nullptr, &cb);
    EXPECT_EQ(window_table[1].current_file, 1);
    EXPECT_EQ(sent(), "winset 1;setframe 1\n");
    // The nearest time wins: 114 is 4 away from 110 and 6 away from 120. A time before the first
    // one gives the first member.
    EXPECT_EQ(family_member_near_time(114), 1);
    EXPECT_EQ(family_member_near_time(116), 2);
    EXPECT_EQ(family_member_near_time(50), 0);
}

TEST_F(OpenFiles, NewframeMovesTheCursor) {
    files("/d", {"f0", "f1", "f2", "f3", "f4"});
    WindowState &w = window_table[2];
    w.current_file = 0;
    w.state_count = 5;
    w.state_index = 3;
    // The message is parsed in a writable array. Frame 0 of a window whose state_index is 3 is
    // family position 3, so the current file moves there.
    char line[] = "Newframe 2 0\n";
    EXPECT_EQ(proc_newframe_message(line), 0);
    EXPECT_EQ(w.current_file, 3);
    // Five frames are numbered 0 to 4. Frame 5 is rejected with -2 and a message without a frame
    // number with -1, and the current file stays as it was.
    char beyond[] = "Newframe 2 5\n";
    EXPECT_EQ(proc_newframe_message(beyond), -2);
    EXPECT_EQ(w.current_file, 3);
    char bad[] = "Newframe 2\n";
    EXPECT_EQ(proc_newframe_message(bad), -1);
    w.state_index = 2;
    w.state_count = 4;
    w.current_file = 1;
    // The reverse of the step above: position 1 seen from a first frame at position 2 in a ring of
    // four is frame 3.
    send_setframe(2);
    EXPECT_EQ(sent(), "winset 2;setframe 3\n");
}

}  // namespace
