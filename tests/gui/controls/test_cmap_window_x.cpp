// The colour table window on an X server: the lines it sends at start-up
// and on each edit, its settings section, colour table files, the limits
// of its controls, the window switch and its saved size.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <pwd.h>

#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <functional>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gui/controls/cmap_window.h"
#include "gui/controls/color_tables.h"
#include "gui/controls/spectrum_bar.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/main_window.h"
#include "gui/shell/notepad.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/query.h"
#include "gui/shell/reader.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/controls/spectrum_bar_values.h"
#include "tests/gui/window_driver.h"

namespace {

using namespace kvxtest;
using Bytes = std::vector<unsigned char>;

// The point list of the built-in hot table as it appears in a definition line: each group of four
// is a position followed by red, green and blue, all from 0 to 1, with two spaces between groups.
// The lines are compared as whole strings, so the spacing counts.
const char *const HOT_COLORS = "colors={ 0 0 0 1  0.25 0 1 1  0.5 0 1 0  0.75 1 1 0  1 1 0 0 }";

// Picks the texts of one kind of message out of the recorded calls, in the order they were made.
// The space that ends the prefix keeps kind 2 from matching a kind such as 20. In these tests kind
// 0 carries refusals and failures, kind 2 notices.
std::vector<std::string> messages(int kind) {
    std::vector<std::string> found;
    std::string prefix = "show_message " + std::to_string(kind) + " ";
    for (const std::string &c : gui_calls())
        if (c.rfind(prefix, 0) == 0) found.push_back(c.substr(prefix.size()));
    return found;
}

// Reads the points back from the bar widget and not from the table list, so the tests check what
// the user sees. The index of the selected point is stored only when the caller passes a pointer.
std::vector<ColorControlPoint> bar_points(int *selected = nullptr) {
    return spectrum_bar_points(find("colorSpectrumBar"), selected);
}

// Three bytes come back for each colour, so n = 223 gives 669 bytes.
Bytes bar_colors(int n) { return spectrum_bar_colors(find("colorSpectrumBar"), n); }

// Stands in for the user moving a slider. A failed ASSERT here leaves only this helper, and the
// calling test goes on.
void slide(const char *name, int value, int reason = XmCR_VALUE_CHANGED) {
    Widget w = find(name);
    ASSERT_NE(w, nullptr) << name;
    // The last argument, False, makes Motif set the value without calling the callbacks, so they
    // are called by hand below with the reason the test wants.
    XmScrollBarSetValues(w, value, 3, 1, 10, False);
    XmScrollBarCallbackStruct cb{};
    cb.reason = reason;
    cb.value = value;
    XtCallCallbacks(w, reason == XmCR_DRAG ? XmNdragCallback : XmNvalueChangedCallback, &cb);
}

// The start value of -1 lies outside the 0 to 255 of a colour component.
int slider_value(const char *name) {
    int v = -1;
    XtVaGetValues(find(name), XmNvalue, &v, nullptr);
    return v;
}

// XtIsSensitive also looks at the ancestors, so a control inside a greyed parent counts as
// insensitive too.
bool sensitive(const char *name) { return XtIsSensitive(find(name)); }

// Collects the values by key because "table" may occur several times; the vector of each key keeps
// the order of the section, which the round trip test relies on.
std::map<std::string, std::vector<std::string>> section() {
    std::map<std::string, std::vector<std::string>> out;
    for (ConfigEntry *e = config_find_section("color"); e; e = e->next) out[e->key].push_back(e->value);
    return out;
}

// The window, the settings store, the window table and the call record are global, so each test
// resets them before it starts and puts back what it could leave behind. A test reads the engine
// lines through sent() and the messages through gui_calls().
class ColorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        color_reset_window();
        config_free();
        reset_main_settings();
        reset_window_table();
        // The tests switch among windows 1 to 3, so these are marked open and in use, with window
        // 1 active.
        for (int w = 1; w <= 3; ++w) window_table[w].open = window_table[w].in_use = 1;
        active_window = 1;
        gui_messages_quiet(true);
        gui_calls().clear();
        unsetenv("VEZODURIVA");
        dir = make_temp_dir();
        // Started last, after the resets, so that sent() returns only what the test itself causes.
        capture.start();
    }
    void TearDown() override {
        capture.stop();
        // An empty set of hooks takes the place of those registered for this window, so a window
        // switch in a later test does not call into a window that was reset.
        set_control_window_hooks(CONTROL_COLOR_TABLE, {});
        color_reset_window();
        config_free();
        // Some tests turn Auto update on; left on, it would make edits in the next test go out
        // without Apply.
        main_settings.auto_update = 0;
        gui_messages_quiet(false);
        remove_tree(dir);
    }
    // Starts the window from the settings in the store and shows it; what
    // the start sent is kept apart.
    void start() {
        colorInit();
        started = sent();
        colorShow();
        flush_events();
        // The result is dropped on purpose: lines sent while showing the window must not mix with
        // those a test checks next, and the start-up lines are already in started.
        sent();
    }
    // Returns what was sent since the last call and empties the capture, so a call whose result is
    // ignored serves to discard earlier lines.
    std::string sent() { return capture.take(); }
    CommandCapture capture;
    std::string dir, started;
};

TEST_F(ColorWindow, StartUpWithoutSettingsSelectsHotOnly) {
    start();
    EXPECT_EQ(started, "winset 1;ct \"hot\"\n");
    EXPECT_EQ(bar_points().size(), 5u);
    EXPECT_TRUE(XmToggleButtonGetState(find("colorSmoothToggleButton")));
    EXPECT_FALSE(XmToggleButtonGetState(find("colorEqualSpacingToggleButton")));
    EXPECT_EQ(widget_label(find("colorColorsLabel")), "Color table [ hot ]");
    EXPECT_EQ(text_of("colorNameText"), "hot");
    EXPECT_FALSE(sensitive("colorDeleteButton")) << "a built-in cannot be deleted";
    EXPECT_TRUE(sensitive("colorKorvexDefaultButton"));
    EXPECT_FALSE(sensitive("colorUserCascadeButton")) << "no user tables yet";
    // Apply with no pending edit still selects the table in the active window, but sends no defct
    // line.
    colorApply();
    EXPECT_EQ(sent(), "winset 1;ct \"hot\"\n") << "nothing changed: no definitions";
}

TEST_F(ColorWindow, EditsSendTheirDefinitions) {
    start();
    sent();
    // The cases share one window and run in order, each starting from the state the one before
    // left: the reset in the second needs the change applied in the first, and the last edits the
    // table made by the fifth.
    struct Case {
        const char *what;
        std::function<void()> edit;
        std::string lines;
    } cases[] = {
        {"align", [] { activate("colorAlignButton"); },
         std::string("defct \"hot\", ") + HOT_COLORS + ";\nwinset 1;ct \"hot\"\n"},
        {"default after an applied change", [] { activate("colorKorvexDefaultButton"); },
         "defct \"hot\" reset=on;\nwinset 1;ct \"hot\"\n"},
        {"everything changed, then default",
         [] {
             // All three edits are still pending when the default is pressed, so Apply sends every
             // touched attribute with its default value. The case before had nothing pending, and
             // there the short reset=on was enough.
             toggle("colorSmoothToggleButton", false);
             toggle("colorEqualSpacingToggleButton", true);
             slide("colorRedScrollBar", 200);
             activate("colorKorvexDefaultButton");
         },
         std::string("defct \"hot\", smooth=on, equal=off, ") + HOT_COLORS + ";\nwinset 1;ct \"hot\"\n"},
        {"a new table from hot",
         [] {
             // New copies the selected table under the typed name. The engine does not know that
             // name yet, so the definition goes out whole, with smooth, equal and colors.
             type("colorNameText", "mine", false);
             activate("colorNewButton");
         },
         std::string("defct \"mine\", smooth=on, equal=off, ") + HOT_COLORS + ";\nwinset 1;ct \"mine\"\n"},
        {"a name in quotes",
         [] {
             // The name is a"b\c. In the engine lines the quote and the backslash each get a
             // backslash in front; in the settings, checked below, the name is written as it is.
             type("colorNameText", "a\"b\\c", false);
             activate("colorNewButton");
         },
         std::string("defct \"a\\\"b\\\\c\", smooth=on, equal=off, ") + HOT_COLORS + ";\nwinset 1;ct \"a\\\"b\\\\c\"\n"},
        {"the first point moved", [] {
             // The ends lie at 0.1 and 0.9, but the line must give them as 0 and 1. Only the
             // colors part is sent, since smooth and equal were not touched.
             ColorControlPoint p[2] = {{0.1f, 1, 0, 0}, {0.9f, 0, 0, 1}};
             XmSpectrumBarSetControlPoints(find("colorSpectrumBar"), 0, 2, p, 0, 1);
             // Setting the points does not by itself tell the window about them here; the callback
             // is what makes it take them over.
             XmSpectrumBarCallbackStruct cb{};
             cb.reason = XmCR_VALUE_CHANGED;
             XtCallCallbacks(find("colorSpectrumBar"), XmNvalueChangedCallback, &cb);
         },
         "defct \"a\\\"b\\\\c\", colors={ 0 1 0 0  1 0 0 1 };\nwinset 1;ct \"a\\\"b\\\\c\"\n"},
    };
    for (const Case &c : cases) {
        c.edit();
        activate("colorApplyButton");
        EXPECT_EQ(sent(), c.lines) << c.what;
    }
    // The settings keep the stored positions.
    colorWriteConfig();
    // The entry holds the name, equal spacing, smooth and then the points, separated by commas.
    // The table made last is written first, hence front().
    EXPECT_EQ(section()["table"].front(), "a\"b\\c off on { 0.1 1 0 0, 0.9 0 0 1}");
    // Under Auto update every edit goes out at once; Apply adds nothing.
    main_settings.auto_update = 1;
    // The first point is selected and red, (1, 0, 0). 51 / 255 = 0.2 becomes its green, which
    // gives "0 1 0.2 0" in the line.
    slide("colorGreenScrollBar", 51);
    EXPECT_EQ(sent(), "defct \"a\\\"b\\\\c\", colors={ 0 1 0.2 0  1 0 0 1 };\nwinset 1;ct \"a\\\"b\\\\c\"\n");
    activate("colorApplyButton");
    EXPECT_EQ(sent(), "");
}

TEST_F(ColorWindow, SettingsRoundTrip) {
    start();
    // Hot starts with (0, 0, 1), and the slider at 255 sets red to 1. The edit comes before New,
    // so both hot and its copy hold the changed point.
    slide("colorRedScrollBar", 255);  // hot's first point: (1, 0, 1)
    type("colorNameText", "mine", false);
    activate("colorNewButton");
    // The copy is selected by now, so equal spacing changes for "mine" alone and hot stays off.
    toggle("colorEqualSpacingToggleButton", true);
    // Emptying the store first makes sure that the section holds only what colorWriteConfig puts
    // there.
    config_free();
    colorWriteConfig();
    auto s = section();
    EXPECT_EQ(s["colortable"], std::vector<std::string>({"mine"}));
    // "mine on on" has equal spacing and smooth both on, "hot off on" only smooth. The new table
    // stands before the built-in, while on reading back hot is defined first.
    EXPECT_EQ(s["table"], std::vector<std::string>({"mine on on { 0 1 0 1, 0.25 0 1 1, 0.5 0 1 0, 0.75 1 1 0, 1 1 0 0}",
                                                    "hot off on { 0 1 0 1, 0.25 0 1 1, 0.5 0 1 0, 0.75 1 1 0, 1 1 0 0}"}));
    EXPECT_EQ(s["visible"], std::vector<std::string>({"true"}));
    // Read back: both are defined whole, then the choice is selected.
    color_reset_window();
    sent();
    start();
    EXPECT_EQ(started, "defct \"hot\", smooth=on, equal=off, colors={ 0 1 0 1  0.25 0 1 1  0.5 0 1 0  0.75 1 1 0  1 1 0 0 };\n"
                      "defct \"mine\", smooth=on, equal=on, colors={ 0 1 0 1  0.25 0 1 1  0.5 0 1 0  0.75 1 1 0  1 1 0 0 };\n"
                      "winset 1;ct \"mine\"\n");
    EXPECT_TRUE(XmToggleButtonGetState(find("colorEqualSpacingToggleButton")));
    config_free();
    colorWriteConfig();
    // The second write must give the same entries in the same order; a reading that turned the
    // list round would swap "mine" and "hot" at each start.
    EXPECT_EQ(section()["table"], s["table"]);
    // A built-in is written by its label.
    activate("colorHottocoldButton");
    config_free();
    colorWriteConfig();
    // The table is called hot in the engine lines, but the settings carry the text of its button.
    EXPECT_EQ(section()["colortable"], std::vector<std::string>({"Hot to cold"}));
}

TEST_F(ColorWindow, TheSettingsChoiceIsResolved) {
    // The choice may be a button label, a table name or a path. A path that cannot be found falls
    // back to hot with an error; a null error means that no message of kind 0 may appear.
    struct Case {
        const char *value, *table, *error;
    } cases[] = {
        {"Hot to cold", "hot", nullptr},
        {"Rainbow", "rainbow", nullptr},
        {"xray", "xray", nullptr},
        {"/no/such/file", "hot", "The color table file, /no/such/file, does not exist."},
    };
    for (const Case &c : cases) {
        color_reset_window();
        config_free();
        // Cleared before the start, so that the messages counted below come from this case alone.
        gui_calls().clear();
        config_set_value("color", "colortable", c.value);
        start();
        EXPECT_EQ(started, std::string("winset 1;ct \"") + c.table + "\"\n") << c.value;
        EXPECT_EQ(messages(0), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{}) << c.value;
    }
}

TEST_F(ColorWindow, ColourTableFiles) {
    std::string long_file(1000, '\0');
    // Because 7 is odd, the bytes run through all 256 values before they repeat, so colours read
    // from a wrong offset, such as 0 instead of 1000 - 768 = 232, show up in the comparison below.
    for (int i = 0; i < 1000; ++i) long_file[static_cast<std::size_t>(i)] = static_cast<char>(i * 7 % 256);
    std::string good = dir + "/sea", short_file = dir + "/short";
    write_file(good, long_file);
    // One byte short of the 768 that 256 colours of three bytes need.
    write_file(short_file, std::string(767, 'x'));
    start();
    sent();
    // With true as the last argument the entry is completed and the path is read at once; with
    // false the text only stands in the field until a button uses it.
    type("colorNameText", short_file.c_str(), true);
    EXPECT_EQ(messages(0), std::vector<std::string>{"The color table file, " + short_file +
                                                    ", is not a valid color table file."});
    EXPECT_EQ(color_current_selection().table, std::string("hot")) << "a failed read changes nothing";
    gui_calls().clear();
    type("colorNameText", good.c_str(), true);
    EXPECT_EQ(messages(2), std::vector<std::string>{"Since this colortable was loaded from a file, it cannot be edited."});
    EXPECT_EQ(color_current_selection().table, good);
    activate("colorApplyButton");
    EXPECT_EQ(sent(), "winset 1;ct \"" + good + "\"\n") << "no definition for a file table";
    // The bar shows the first 223 of the 256 colours read from byte 232 on.
    Bytes shown = bar_colors(223);
    // 223 colours of three bytes make 669. The ASSERT stops the test before the loop could read
    // past a shorter answer.
    ASSERT_EQ(shown.size(), 669u);
    for (int i = 0; i < 669; ++i) ASSERT_EQ(shown[i], static_cast<unsigned char>((232 + i) * 7 % 256)) << i;
    for (const char *name : {"colorAddColorButton", "colorRemoveColorButton", "colorSpectrumBar", "colorRedScrollBar",
                             "colorSmoothToggleButton", "colorNewButton"})
        EXPECT_FALSE(sensitive(name)) << name;
    // A table from a file cannot be edited or copied, but it can be deleted and is listed among
    // the user tables.
    EXPECT_TRUE(sensitive("colorDeleteButton"));
    EXPECT_TRUE(sensitive("colorUserCascadeButton"));
    int listed = colorTableFind(color_table_list(), good.c_str());
    // colorTableFind gives -1 for a name it does not find, so this check must hold before the
    // result is used as an index.
    ASSERT_GE(listed, 7);
    EXPECT_NE(color_table_list().tables[static_cast<std::size_t>(listed)].button, nullptr) << "in the User menu";

    // Save to file: 224 sampled colours, the last one 32 times more.
    std::string saved = dir + "/saved";
    // A table that is not from a file is selected again, so what is saved is sampled from hot.
    activate("colorHottocoldButton");
    type("colorNameText", saved.c_str(), false);
    gui_calls().clear();
    activate("colorSaveToFileButton");
    std::string bytes = read_file(saved);
    ASSERT_EQ(bytes.size(), 768u);
    Bytes sampled = bar_colors(224);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 672), sampled);
    // The 224 sampled colours fill bytes 0 to 671. The last colour sits at 669 to 671 and 672 is
    // divisible by 3, so i % 3 picks its matching component: byte 672 repeats 669, byte 673
    // repeats 670. The 32 repeats add 96 bytes and make 768.
    for (std::size_t i = 672; i < 768; ++i) EXPECT_EQ(bytes[i], bytes[669 + i % 3]) << i;
    EXPECT_EQ(messages(2), std::vector<std::string>{"The color table was saved to the file: \"" + saved + "\"."});
    EXPECT_EQ(colorTableFind(color_table_list(), saved.c_str()), -1) << "a saved file is not listed";
    type("colorNameText", "", false);
    activate("colorSaveToFileButton");
    EXPECT_EQ(messages(0).back(), "You must provide a filename in order to save a colortable file.");
    // The directory "none" was not created, so opening the file for writing fails.
    std::string nowhere = dir + "/none/x";
    type("colorNameText", nowhere.c_str(), false);
    activate("colorSaveToFileButton");
    EXPECT_EQ(messages(0).back(),
              "Could not open file \"" + nowhere + "\" for writing. Checkdirectory write permissions.");

    // A table named in the settings is read when first chosen, and goes
    // when it cannot be read.
    color_reset_window();
    config_free();
    // The third argument is the entry that follows, so the section lists the good file and then
    // the one that does not exist.
    config_add_section("color", config_new_entry("file", good.c_str(),
                                                 config_new_entry("file", (dir + "/gone").c_str(), nullptr)));
    start();
    // No error is due at the start, since the file is only looked for now. The failed read takes
    // the entry off the list and leaves hot selected.
    type("colorNameText", (dir + "/gone").c_str(), true);
    EXPECT_EQ(colorTableFind(color_table_list(), (dir + "/gone").c_str()), -1);
    EXPECT_EQ(color_current_selection().table, std::string("hot"));
    EXPECT_EQ(messages(0).back(), "The color table file, " + dir + "/gone, does not exist.");
}

// The name field doubles as the path: a table named like a file of the
// working directory replaces that file only when the user says so, and
// the file stays whole until then.  A name nothing has is saved at once.
TEST_F(ColorWindow, SaveAsksBeforeReplacingAFile) {
    start();
    // The name under test is relative, so the whole process moves into the test directory; the old
    // one is kept to return to.
    std::string old_dir = current_dir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // Far longer than the 768 bytes of a table, so a file overwritten without being cut would be
    // seen by its size.
    const std::string data(53000, 'd');
    write_file(dir + "/run.brek", data);
    const std::string question = "ask_yes_no The file \"run.brek\" already exists.  Do you want to replace it?";
    activate("colorHottocoldButton");
    type("colorNameText", "run.brek", false);
    // The first round answers no, the second yes. The read in the second round, before its answer,
    // also proves that the refusal left the file as it was.
    for (int answer : {0, 1}) {
        gui_calls().clear();
        activate("colorSaveToFileButton");
        EXPECT_TRUE(called(question));
        EXPECT_TRUE(read_file(dir + "/run.brek") == data) << "nothing is written before the answer";
        EXPECT_EQ(answer_yes_no(answer), 1);
    }
    std::string bytes = read_file(dir + "/run.brek");
    EXPECT_EQ(bytes.size(), 768u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 672), bar_colors(224));
    EXPECT_EQ(messages(2), std::vector<std::string>{"The color table was saved to the file: \"run.brek\"."})
        << "said once, for the save that was allowed";

    gui_calls().clear();
    type("colorNameText", "new.ct", false);
    activate("colorSaveToFileButton");
    // There is no file of that name, so no question may be waiting and the table is already on
    // disk.
    EXPECT_EQ(query_pending_count(), 0);
    EXPECT_EQ(read_file(dir + "/new.ct").size(), 768u);
    EXPECT_EQ(messages(2), std::vector<std::string>{"The color table was saved to the file: \"new.ct\"."});
    // Back before TearDown removes the directory, which would otherwise be the working directory
    // of the tests that follow.
    ASSERT_EQ(chdir(old_dir.c_str()), 0);
}

TEST_F(ColorWindow, FileChecksTestTheCallersAccess) {
    std::string path = dir + "/locked";
    write_file(path, std::string(768, 'c'));
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // A readable path is needed as well as a readable file: this directory is closed, so its file
    // cannot be reached and the message speaks of the path.
    std::string inner = dir + "/closed";
    ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
    write_file(inner + "/t", std::string(768, 'c'));
    ASSERT_EQ(chmod(inner.c_str(), 0), 0);
    // The caller's own access decides, whatever the owner's bits say (a
    // privileged caller reads both).
    bool privileged = access(path.c_str(), R_OK) == 0;
    start();
    gui_calls().clear();
    // colorLoadFile returns 1 when the table was read and 0 when it was refused. A privileged
    // caller passes despite the mode of 0.
    EXPECT_EQ(colorLoadFile(path.c_str()), privileged ? 1 : 0);
    EXPECT_EQ(colorLoadFile((inner + "/t").c_str()), privileged ? 1 : 0);
    if (!privileged)
        EXPECT_EQ(messages(0), std::vector<std::string>({"The color table file, " + path + ", lacks read permission.",
                                                         "The path to the color table file, " + inner +
                                                             "/t, lacks read permission."}));
    else
        EXPECT_TRUE(messages(0).empty());
    // Owner-readable but not for this caller: refused before opening.
    if (privileged && getpwnam("nobody")) {
        // A group of -1 leaves the group alone. The file now belongs to another user, and mode
        // 0004 gives its owner nothing and others read access, so a check of the owner's bits
        // alone would refuse it.
        ASSERT_EQ(chown(path.c_str(), getpwnam("nobody")->pw_uid, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(path.c_str(), 0004), 0);
        EXPECT_EQ(colorLoadFile(path.c_str()), 1) << "others may read it: so may the caller";
    }
    // Opened again so that remove_tree can go into the directory and delete it.
    chmod(inner.c_str(), 0700);
}

TEST_F(ColorWindow, PointsColourCycleAndLimits) {
    start();
    type("colorNameText", "mine", false);
    activate("colorNewButton");
    sent();
    // "-" keeps two points, "+" stops at twenty and the cycle waits.
    ColorControlPoint two[2] = {{0, 0, 0, 0}, {1, 1, 1, 1}};
    // The table is brought down to two points, the smallest allowed, and the callback then hands
    // them to the window. Both presses of "-" must leave them in place.
    XmSpectrumBarSetControlPoints(find("colorSpectrumBar"), 0, 2, two, 0, 1);
    XmSpectrumBarCallbackStruct cb{};
    cb.reason = XmCR_VALUE_CHANGED;
    XtCallCallbacks(find("colorSpectrumBar"), XmNvalueChangedCallback, &cb);
    activate("colorRemoveColorButton");
    activate("colorRemoveColorButton");
    EXPECT_EQ(bar_points().size(), 2u);
    const float cycle[8][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 0, 0}};
    // 18 additions take the table from 2 points to the limit of 20. Each new point becomes the
    // selected one, so its colour is read at the index s.
    for (int i = 0; i < 18; ++i) {
        activate("colorAddColorButton");
        int s = 0;
        std::vector<ColorControlPoint> p = bar_points(&s);
        ASSERT_EQ(p.size(), 3u + i);
        // At i = 8 the remainder is 0, so red comes round again after the eighth colour, black.
        const float *want = cycle[i % 8];  // the ninth is red again
        EXPECT_EQ(p[static_cast<std::size_t>(s)].red, want[0]) << i;
        EXPECT_EQ(p[static_cast<std::size_t>(s)].green, want[1]) << i;
        EXPECT_EQ(p[static_cast<std::size_t>(s)].blue, want[2]) << i;
    }
    // A new table is added at the end of the list, so back() is "mine".
    const ColorTableDef &mine = color_table_list().tables.back();
    EXPECT_EQ(mine.count, 20);
    gui_calls().clear();
    activate("colorAddColorButton");
    EXPECT_EQ(messages(2), std::vector<std::string>{"The maximum number of color control points is 20."});
    EXPECT_EQ(bar_points().size(), 20u);
    activate("colorRemoveColorButton");
    // 18 colours have been given out, so this one has index 18, and 18 % 8 = 2 is green. Had the
    // refused press used one up, 19 % 8 = 3 would give cyan.
    activate("colorAddColorButton");
    int s = 0;
    std::vector<ColorControlPoint> p = bar_points(&s);
    // The refused "+" did not advance the cycle: the 19th colour, green.
    EXPECT_EQ(p[static_cast<std::size_t>(s)].red, 0.0f);
    EXPECT_EQ(p[static_cast<std::size_t>(s)].green, 1.0f);
    EXPECT_EQ(p[static_cast<std::size_t>(s)].blue, 0.0f);

    // Names are unique without regard to case; Delete and Korvex default
    // act only on their kind of table.
    gui_calls().clear();
    // The name clashes with the built-in hot although the case differs. The refusal leaves "mine"
    // selected, which is why Delete stays available and the Korvex default does not.
    type("colorNameText", "HOT", false);
    activate("colorNewButton");
    ASSERT_EQ(messages(2).size(), 1u);
    EXPECT_EQ(messages(2)[0].rfind("To create a new color table based on an existing one,", 0), 0u);
    EXPECT_FALSE(sensitive("colorKorvexDefaultButton"));
    EXPECT_TRUE(sensitive("colorDeleteButton"));
    type("colorNameText", "", false);
    activate("colorNewButton");
    EXPECT_EQ(messages(0), std::vector<std::string>{"You must type a colortable name before clicking the \"New\" button."});
    // Deleting the only user table selects hot, removes the list entry and its menu button, and
    // greys the User menu.
    activate("colorDeleteButton");
    EXPECT_EQ(color_current_selection().table, std::string("hot"));
    EXPECT_EQ(colorTableFind(color_table_list(), "mine"), -1);
    EXPECT_EQ(find("mineButton"), nullptr);
    EXPECT_FALSE(sensitive("colorUserCascadeButton"));
}

TEST_F(ColorWindow, ColourFieldsAndSliders) {
    start();
    sent();
    // A number above the range is taken as the limit: 300 becomes 255, and the selected point gets
    // 255 / 255 = 1.
    type("colorRedTextField", "300", false);
    EXPECT_EQ(slider_value("colorRedScrollBar"), 255);
    int s = 0;
    EXPECT_EQ(bar_points(&s)[static_cast<std::size_t>(s)].red, 1.0f);
    gui_calls().clear();
    type("colorRedTextField", "x", false);
    EXPECT_EQ(slider_value("colorRedScrollBar"), 255) << "no number: the component stays";
    EXPECT_EQ(shown_messages(), std::vector<std::string>{}) << "the field waits for the rest of the text";
    type("colorRedTextField", "x", true);
    EXPECT_EQ(slider_value("colorRedScrollBar"), 255);
    EXPECT_EQ(text_of("colorRedTextField"), "255") << "and the field shows the component again";
    EXPECT_EQ(shown_messages(), std::vector<std::string>{"0 The colour component \"x\" was not taken.  It must be "
                                                         "a whole number from 0 to 255.  Red keeps 255."});
    // While dragging, the text follows the slider, but the point keeps its blue of 1 until the
    // slider is released.
    slide("colorBlueScrollBar", 102, XmCR_DRAG);
    EXPECT_EQ(text_of("colorBlueTextField"), "102");
    EXPECT_EQ(bar_points(&s)[static_cast<std::size_t>(s)].blue, 1.0f) << "a drag shows its value only";
    slide("colorBlueScrollBar", 102);
    // 102 / 255 = 0.4, now that the value change has been reported.
    EXPECT_FLOAT_EQ(bar_points(&s)[static_cast<std::size_t>(s)].blue, 0.4f);
    activate("colorApplyButton");
    EXPECT_EQ(sent(), "defct \"hot\", colors={ 0 1 0 0.4  0.25 0 1 1  0.5 0 1 0  0.75 1 1 0  1 1 0 0 };\n"
                      "winset 1;ct \"hot\"\n");
}

// A text typed into a colour field that holds a character no whole number
// has is refused whole once the field is done with (Return, the focus
// leaving it, Apply): no key of it is joined to the next ("127.6" is not
// 1276, "12x3" not 123), the numbers its first keys made ("127", "200",
// "1", "0") are undone, in the engine too, so the component and the table
// are as they were before the text, the field shows that value again, and
// the box names the text and the value kept.
TEST_F(ColorWindow, ATextWithARefusedCharacterIsRefusedWhole) {
    start();
    // With Auto update on, the numbers made by the first keys reach the engine at once, so the
    // test can see whether they are taken back there too.
    main_settings.auto_update = 1;
    Widget red = find("colorRedTextField");
    ASSERT_NE(red, nullptr);
    enum End { RETURN, FOCUS, APPLY };
    // The keys replace the selection or go in at the cursor. "200" with its middle digit selected
    // and "a5" typed gives "2" + "a5" + "0" = "2a50"; "255" with the cursor at 0 and "." gives
    // ".255". "12" followed by "3" is the one accepted text, 123.
    struct Case {
        const char *before;
        XmTextPosition left, right, cursor;  // a selection when left < right
        const char *typed;                   // keys, one by one
        End end;
        const char *refused;                 // the text refused, or null
        int red;                             // the component then, 0..255
    } cases[] = {
        {"0", 0, 1, 1, "127.6", RETURN, "127.6", 0},
        {"12", 0, 0, 2, "x3", RETURN, "12x3", 12},
        {"0", 0, 1, 1, "x1", FOCUS, "x1", 0},
        {"200", 1, 2, 2, "a5", APPLY, "2a50", 200},
        {"255", 0, 0, 0, ".", FOCUS, ".255", 255},
        {"12", 0, 0, 2, "3", RETURN, nullptr, 123},
        {"50", 0, 2, 2, "-", RETURN, "-", 50},
        {"50", 0, 2, 2, "200x", RETURN, "200x", 50},
        {"50", 0, 2, 2, "1e2", FOCUS, "1e2", 50},
        {"50", 0, 2, 2, "0x10", APPLY, "0x10", 50},
        {"7", 0, 1, 1, "127.6", APPLY, "127.6", 7},
    };
    for (const Case &c : cases) {
        // The field holds the text before, in force.
        type("colorRedTextField", c.before, true);
        // Motif wants a server time for taking or giving up a selection; that of the last event
        // processed serves here.
        Time now = XtLastTimestampProcessed(XtDisplay(red));
        if (c.left < c.right)
            XmTextFieldSetSelection(red, c.left, c.right, now);
        else
            XmTextFieldClearSelection(red, now);
        XmTextFieldSetInsertionPosition(red, c.cursor);
        // The lines sent so far are kept and not discarded: keys like "x1" may send nothing, and
        // then the last definition is the one from setting up the text before.
        std::string lines = sent();
        gui_calls().clear();
        keys(red, c.typed);
        const std::string what = std::string(c.before) + " then " + c.typed;
        EXPECT_EQ(shown_messages(), std::vector<std::string>{}) << what << ": nothing is said while typing";
        if (c.end == RETURN) {
            press_return(red);
        } else if (c.end == FOCUS) {
            // The callback is called directly, so the case does not depend on the real keyboard
            // focus on the server.
            XmTextVerifyCallbackStruct cb{};
            cb.reason = XmCR_LOSING_FOCUS;
            XtCallCallbacks(red, XmNlosingFocusCallback, &cb);
        } else {
            activate("colorApplyButton");
        }
        EXPECT_EQ(slider_value("colorRedScrollBar"), c.red) << what;
        int s = 0;
        // Compared exactly, so a component must be the whole number divided by 255 in float, with
        // no trace of a number typed in between.
        EXPECT_EQ(bar_points(&s)[static_cast<std::size_t>(s)].red, static_cast<float>(c.red) / 255.0f) << what;
        if (!c.refused) {
            EXPECT_EQ(shown_messages(), std::vector<std::string>{}) << what;
            EXPECT_EQ(text_of("colorRedTextField"), std::to_string(c.red)) << what;
            continue;
        }
        EXPECT_EQ(text_of("colorRedTextField"), std::to_string(c.red)) << what;
        // The engine has the table as it was: the last definition sent
        // carries the component kept.
        lines += sent();
        // The search runs from the end, since definitions with the undone numbers may come
        // earlier. The final 0 is the position of the first point, and its red comes next.
        const std::size_t last = lines.rfind("defct \"hot\", colors={ 0 ");
        ASSERT_NE(last, std::string::npos) << what << ": " << lines;
        char kept[32];
        // Four significant digits, as in the engine lines: 12 / 255 is written 0.04706. The space
        // added after it in the next string keeps a kept value of 0 from matching 0.04706.
        std::snprintf(kept, sizeof kept, "%.4g", static_cast<double>(static_cast<float>(c.red) / 255.0f));
        const std::string want = "defct \"hot\", colors={ 0 " + std::string(kept) + " ";
        EXPECT_EQ(lines.compare(last, want.size(), want), 0) << what << ": " << lines;
        EXPECT_EQ(shown_messages(), std::vector<std::string>{std::string("0 The colour component \"") + c.refused +
                                                             "\" was not taken.  It must be a whole number from 0 "
                                                             "to 255.  Red keeps " + std::to_string(c.red) + "."})
            << what;
    }
}

TEST_F(ColorWindow, AWindowSwitchShowsItsTableAndSendsNothing) {
    start();
    activate("colorRainbowButton");
    sent();
    set_active_window(2, 0);
    EXPECT_EQ(color_current_selection().table, std::string("rainbow")) << "a new window keeps the choice";
    // Chosen while window 2 is active, so window 1 must still have rainbow when it comes back.
    activate("colorXrayButton");
    set_active_window(1, 0);
    EXPECT_EQ(widget_label(find("colorColorsLabel")), "Color table [ rainbow ]");
    set_active_window(2, 0);
    EXPECT_EQ(widget_label(find("colorColorsLabel")), "Color table [ xray ]");
    // Without Apply or Auto update neither the choices nor the switches reach the engine.
    EXPECT_EQ(sent(), "");
    // The engine copied window 2's colours to window 1 (windows counted
    // from 0 in its line).
    const char copied[] = "Palette: 1 0\n";
    // The line names the source and then the target, so "1 0" is window 2 to window 1. The length
    // leaves out the closing null of the array. Window 2 is active here, so the effect shows only
    // after the switch to window 1.
    engine_output_received(copied, sizeof copied - 1);
    set_active_window(1, 0);
    EXPECT_EQ(color_current_selection().table, std::string("xray"));
    activate("colorGrayscaleButton");
    engine_output_received(copied, sizeof copied - 1);
    EXPECT_EQ(color_current_selection().table, std::string("xray")) << "the active window takes it at once";
    // Neither window active: window 3 keeps a copy of window 2's choice.
    activate("colorGrayscaleButton");
    const char to_third[] = "Palette: 1 2\n";
    // "1 2" is window 2 to window 3. The active window 1 keeps its gray, and window 3 shows xray
    // once it is made active.
    engine_output_received(to_third, sizeof to_third - 1);
    EXPECT_EQ(color_current_selection().table, std::string("gray"));
    set_active_window(3, 0);
    EXPECT_EQ(color_current_selection().table, std::string("xray"));
    EXPECT_EQ(sent(), "");
    set_active_window(1, 0);
}

TEST_F(ColorWindow, PostedInTheNotepadAndBack) {
    start();
    type("colorNameText", "mine", false);
    activate("colorNewButton");
    // Posting destroys the shell and builds the controls anew inside the main window, so widget
    // pointers from before no longer hold and are looked up again.
    activate("colorPostButton");
    flush_events();
    EXPECT_EQ(notepad_position(6), 1);
    EXPECT_EQ(find("colorShell"), nullptr) << "the shell is gone";
    // Searched from the main shell, with "*" matching at any depth, to prove that the bar now
    // lives in the main window.
    Widget bar = XtNameToWidget(main_shell_widget(), "*colorSpectrumBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar_points().size(), 5u);
    EXPECT_NE(XtNameToWidget(main_shell_widget(), "*mineButton"), nullptr) << "the User menu is made again";
    EXPECT_EQ(widget_label(XtNameToWidget(main_shell_widget(), "*colorPostButton")), "Unpost");
    config_free();
    colorWriteConfig();
    EXPECT_EQ(section()["posted"], std::vector<std::string>{"true"});
    EXPECT_EQ(section()["postposition"], std::vector<std::string>{"1"});
    // Dismiss on a posted window takes it out of the notepad and builds its own shell again, with
    // the user tables' menu buttons.
    activate("colorDismissButton");
    flush_events();
    EXPECT_EQ(notepad_position(6), -1);
    ASSERT_NE(find("colorShell"), nullptr);
    EXPECT_NE(color_table_list().tables.back().button, nullptr);
    EXPECT_TRUE(sensitive("colorDeleteButton"));
    // Posted in the settings: back in the notepad at start-up.
    color_reset_window();
    config_free();
    config_add_entry("color", "posted", "true");
    config_add_entry("color", "postposition", "1");
    // colorInit alone must post the window; colorShow is not called, so the settings are the only
    // cause.
    colorInit();
    flush_events();
    EXPECT_EQ(notepad_position(6), 1);
    EXPECT_EQ(widget_label(find("colorColorsLabel")), "Color table [ hot ]");
    // The notepad is not among the things the fixture resets, so the window is taken out here.
    notepad_unpost(6, nullptr);
}

TEST_F(ColorWindow, SavedSizesComeBackUsable) {
    start();
    Widget shell = find("colorShell");
    ASSERT_NE(shell, nullptr);
    int min_w = 0, min_h = 0;
    // Xt stores each value in the resource's own size, so the variables must match: int for the
    // minimum sizes here, Dimension for the width and height below.
    XtVaGetValues(shell, XmNminWidth, &min_w, XmNminHeight, &min_h, nullptr);
    // A shell without a minimum width would report -1, and the cases below would then prove
    // nothing.
    ASSERT_GT(min_w, 1);
    struct Case {
        std::string geometry;
        int width, height;
    } cases[] = {
        {std::to_string(min_w + 120) + "x" + std::to_string(min_h + 40) + "+30+40", min_w + 120, min_h + 40},
        {"0x0+30+40", min_w, min_h},
        {"10x10+30+40", min_w, min_h},
    };
    for (const Case &c : cases) {
        color_reset_window();
        config_free();
        config_set_value("color", "geometry", c.geometry.c_str());
        // With visible set, colorInit shows the window by itself, so the saved size is applied
        // without start().
        config_set_value("color", "visible", "true");
        colorInit();
        flush_events();
        shell = find("colorShell");
        ASSERT_NE(shell, nullptr) << c.geometry;
        Dimension w = 0, h = 0;
        XtVaGetValues(shell, XmNwidth, &w, XmNheight, &h, nullptr);
        EXPECT_EQ(w, c.width) << c.geometry;
        EXPECT_EQ(h, c.height) << c.geometry;
        // Written and read again, the size stays.
        config_free();
        colorWriteConfig();
        std::string saved = section()["geometry"].front();
        // Only the size is compared; the position after the "+" is left open.
        EXPECT_EQ(saved.rfind(std::to_string(c.width) + "x" + std::to_string(c.height) + "+", 0), 0u) << saved;
    }
}

// The engine draws what the lines say: a changed table and its reset, and
// a new table made from hot, against hot itself (pictures compared by
// ImageMagick).
TEST_F(ColorWindow, TheEngineDrawsWhatTheLinesSay) {
    start();
    slide("colorRedScrollBar", 255);
    activate("colorApplyButton");
    // The lines of each step are kept apart, so they can be replayed in the engine with a picture
    // saved after each.
    std::string changed = sent();
    activate("colorKorvexDefaultButton");
    activate("colorApplyButton");
    std::string reset = sent();
    type("colorNameText", "mine", false);
    activate("colorNewButton");
    activate("colorApplyButton");
    std::string mine = sent();
    // The change was applied first, so the default is sent as reset=on. This makes sure that the
    // pictures test the engine's own reset and not a full definition.
    ASSERT_EQ(reset, "defct \"hot\" reset=on;\nwinset 1;ct \"hot\"\n");
    auto save = [&](const char *name) {
        return "savewin filename=\"" + dir + "/" + name + "\",type=tif\nsavewin\n";
    };
    // One engine run draws the plot once and then works through the steps in order. "reset" is
    // drawn after "changed", so it matches "hot" only if the reset really undoes the edit.
    std::string script = "open \"" KVX_SAMPLES "/quad.brek\"\npc var=rect2d_lin type=zone\nplot pc\n" + save("hot") +
                         changed + save("changed") + reset + save("reset") + mine + save("mine") + "end\n";
    ProgramResult r = run_engine_script(KVX_KORVEXX, script);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    auto differing = [&](const char *a, const char *b) {
        // The AE metric counts differing pixels and is printed on the error stream, hence 2>&1;
        // null: discards the difference image. The paths go in as $1 and $2, with "sh" as $0, so
        // the shell does not split or interpret them.
        ProgramResult c = run_program({"/bin/sh", "-c", "compare -metric AE \"$1\" \"$2\" null: 2>&1", "sh",
                                       dir + "/" + a + ".tif", dir + "/" + b + ".tif"});
        return std::atol(c.out.c_str());
    };
    EXPECT_GT(differing("hot", "changed"), 1000);
    EXPECT_EQ(differing("hot", "reset"), 0);
    EXPECT_EQ(differing("hot", "mine"), 0);
}

}  // namespace
