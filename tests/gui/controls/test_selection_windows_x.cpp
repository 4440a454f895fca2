// The block and group selection windows on an X server: their controls,
// the lines they send, new data and a window switch.
#include <gtest/gtest.h>

#include <Xm/List.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <string>
#include <vector>

#include "common/xui/xft_draws.h"
#include "gui/controls/block_select.h"
#include "gui/controls/group_select.h"
#include "gui/controls/species_select.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/window_driver.h"
#include "tests/support/text_drawings.h"

namespace {

// Works the block, group and species selection windows as a user would and compares the lines they
// send with the expected ones. Data arrive through the SetBlocks, SetGroups and SetSpecies calls,
// the helpers press buttons or type into fields, and the capture collects the lines sent. Reading
// the capture or the errors also empties them, so each check covers only what happened since the
// one before. The last test builds lines without the windows and runs them through the real
// engine.
Widget find(const std::string &name) { return named_widget(kvxtest::driver_top, name.c_str()); }

// ASSERT_TRUE leaves only this helper when it fails: the failure is recorded, but the calling test
// goes on.
void press(const char *name) { ASSERT_TRUE(activate_widget(find(name))) << name; }

// Setting the string does not count as pressing Return, so the activate callbacks are called by
// hand with the reason they would get from Motif.
void type(const char *name, const char *text) {
    Widget w = find(name);
    ASSERT_NE(w, nullptr) << name;
    XmTextFieldSetString(w, const_cast<char *>(text));
    XmAnyCallbackStruct cb = {};
    cb.reason = XmCR_ACTIVATE;
    XtCallCallbacks(w, XmNactivateCallback, &cb);
}

std::vector<std::string> list_items() {
    std::vector<std::string> items;
    XmStringTable table = nullptr;
    int count = 0;
    // The table belongs to the list widget and must not be freed. The text that XmStringUnparse
    // makes for each item is the caller's.
    XtVaGetValues(find("blockScrolledList"), XmNitems, &table, XmNitemCount, &count, nullptr);
    for (int i = 0; i < count; ++i) {
        char *text = static_cast<char *>(XmStringUnparse(table[i], nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr,
                                                         0, XmOUTPUT_ALL));
        items.push_back(text);
        XtFree(text);
    }
    return items;
}

// Gives the texts of the messages of kind 0, without the 15 characters of the prefix. It clears
// the whole record of calls, so a test that looks for some other call must do so before it asks
// for the errors.
std::vector<std::string> errors() {
    std::vector<std::string> found;
    for (const std::string &c : gui_calls())
        if (c.rfind("show_message 0 ", 0) == 0) found.push_back(c.substr(15));
    gui_calls().clear();
    return found;
}

class Selections : public ::testing::Test {
protected:
    void SetUp() override {
        block_reset_window();
        group_reset_window();
        config_free();
        reset_main_settings();
        reset_window_table();
        // Two windows are open, so that a test can switch between them.
        for (int w = 1; w <= 2; ++w) window_table[w].open = window_table[w].in_use = 1;
        active_window = 1;
        gui_messages_quiet(true);
        blockInit();
        groupInit();
        blockShow();
        groupShow();
        gui_calls().clear();
        // The capture starts last, so lines sent while the windows are set up are not seen by the
        // tests.
        capture.start();
    }
    void TearDown() override {
        capture.stop();
        set_control_window_hooks(CONTROL_BLOCKS, {});
        set_control_window_hooks(CONTROL_GROUPS, {});
        block_reset_window();
        group_reset_window();
        gui_messages_quiet(false);
    }
    std::string sent() { return capture.take(); }
    CommandCapture capture;
};

// Taking 4 to 6 and 9 out of 1 to 10 leaves 1-3, 7-8 and 10. The list shows ranges with a dash,
// the line sent has a colon.
TEST_F(Selections, BlocksTypedAppliedAndRefused) {
    press("blockApplyButton");
    EXPECT_EQ(errors(), (std::vector<std::string>{"Apply failed.  The database has no blocks. "}));
    blockSetBlocks(10, 1);
    EXPECT_EQ(sent(), "blocks all\n");
    EXPECT_EQ(list_items(), (std::vector<std::string>{"1-10"}));
    type("blockOffTextField", "4:6, 9");
    EXPECT_EQ(list_items(), (std::vector<std::string>{"1-3", "7-8", "10"}));
    EXPECT_EQ(XmTextFieldGetLastPosition(find("blockOffTextField")), 0) << "the field is cleared";
    EXPECT_EQ(sent(), "") << "Auto update is off";
    press("blockApplyButton");
    EXPECT_EQ(sent(), "blocks 1:3,7:8,10\nwinset 1\n") << "then the window is replotted";
    press("blockTurnAllOffButton");
    press("blockApplyButton");
    EXPECT_EQ(errors(),
              (std::vector<std::string>{"Apply failed.  You must have at least one block in the active blocks list. "}));
    EXPECT_EQ(sent(), "");
    main_settings.auto_update = 1;
    // All blocks were off, so turning on block 2 leaves just that one, and it is sent without
    // Apply.
    type("blockOnTextField", "2");
    EXPECT_EQ(sent(), "blocks 2\nwinset 1\n");
    press("blockApplyButton");
    EXPECT_EQ(sent(), "") << "under Auto update Apply does nothing";
}

// Window 2 takes over the selection of window 1 at the first switch. After that each keeps its
// own: turning all on in window 2 leaves block 5 off in window 1.
TEST_F(Selections, BlocksFollowTheActiveWindow) {
    blockSetBlocks(10, 1);
    type("blockOffTextField", "5");
    // Drops the line sent for the new data, so that the last check covers the switches alone.
    sent();
    set_active_window(2, 0);
    EXPECT_EQ(list_items(), (std::vector<std::string>{"1-4", "6-10"})) << "a new window inherits";
    press("blockTurnAllOnButton");
    set_active_window(1, 0);
    EXPECT_EQ(list_items(), (std::vector<std::string>{"1-4", "6-10"}));
    set_active_window(2, 0);
    EXPECT_EQ(list_items(), (std::vector<std::string>{"1-10"}));
    EXPECT_EQ(sent(), "") << "a switch sends nothing";
}

TEST_F(Selections, GroupGridFollowsTheData) {
    groupSetGroups(12, 1);
    EXPECT_EQ(sent(), "groups all\n");
    for (int i = 0; i < 12; ++i) {
        Widget t = find("groupGroup" + std::to_string(i) + "Button");
        ASSERT_NE(t, nullptr) << i;
        EXPECT_TRUE(XmToggleButtonGetState(t));
        EXPECT_EQ(widget_label(t), std::to_string(i + 1));
    }
    EXPECT_EQ(find("groupGroup12Button"), nullptr);
    press("groupNoneButton");
    // Buttons are counted from 0 and groups from 1, so group 2 is button 1. The last argument
    // makes the toggle call its callbacks, as a click would. In the line sent, the pair 2,3 keeps
    // its comma and the run 7 to 9 becomes a range.
    for (int g : {2, 3, 7, 8, 9}) XmToggleButtonSetState(find("groupGroup" + std::to_string(g - 1) + "Button"), True, True);
    press("groupApplyButton");
    EXPECT_EQ(sent(), "groups 2,3,7:9\nwinset 1\n");

    groupSetGroups(80, 1);
    EXPECT_NE(find("groupGroup79Button"), nullptr);
    groupSetGroups(10, 1);
    EXPECT_EQ(find("groupGroup10Button"), nullptr);
    // The count stays at 10 and only the first number changes: the buttons keep their names and
    // get new labels, from 5 on.
    groupSetGroups(10, 5);
    EXPECT_EQ(widget_label(find("groupGroup0Button")), "5") << "renumbered";
    sent();
    // With no groups the line is still sent, but no toggle is left.
    groupSetGroups(0, 1);
    EXPECT_EQ(sent(), "groups all\n");
    EXPECT_EQ(find("groupGroup0Button"), nullptr);
    press("groupApplyButton");
    EXPECT_EQ(errors(), (std::vector<std::string>{"Apply failed.  The database has no groups. "}));
    groupSetGroups(3, 1);
    press("groupNoneButton");
    press("groupApplyButton");
    EXPECT_EQ(errors(), (std::vector<std::string>{"Apply failed.  You must have at least one group selected. "}));
}

// The toggles of groups that are gone free the text drawings the widget
// set made for them, as does a whole grid made again: each would otherwise
// keep a hundred bytes or so for good, every time other data are opened.
TEST_F(Selections, GroupTogglesDestroyedFreeTheirTextDrawings) {
    // If no drawings were kept, the counts would be equal whatever the toggles did, and the test
    // would prove nothing.
    ASSERT_TRUE(TextDrawingsKept()) << "the widget set keeps no text drawings: nothing to see";
    // The count is taken after the server has caught up and the pending events are handled, so
    // that toggles just made have drawn and those destroyed are gone.
    auto drawn = [] {
        XSync(XtDisplay(kvxtest::driver_top), False);
        kvxtest::flush_events();
        return kvxtest::live_text_drawings();
    };
    groupSetGroups(3, 1);
    const int three = drawn();
    groupSetGroups(40, 1);
    EXPECT_GT(drawn(), three) << "labels of the toggles in sight";
    groupSetGroups(3, 1);
    EXPECT_EQ(drawn(), three) << "toggles destroyed";
    groupSetGroups(80, 1);
    drawn();
    groupSetGroups(3, 1);
    EXPECT_EQ(drawn(), three) << "the grid made again";
}

}  // namespace

namespace {

TEST_F(Selections, SpeciesTogglesAndLines) {
    // The fixture looks after the block and group windows only, so this test resets the species
    // window itself, here and at the end.
    spec_reset_window();
    specInit();
    gui_calls().clear();
    // Material 2 has three species and material 5 has six. Material buttons are numbered from 1 by
    // position, while a species button has 1000 times the material's position plus the species'
    // position, both from 0: specSpec1005Button is the sixth species of material 5.
    int counts[2] = {3, 6}, numbers[2] = {2, 5};
    specSetSpecies(2, counts, numbers);
    EXPECT_EQ(sent(), "matspecies all\n");
    for (const char *name : {"specMat1Button", "specMat2Button", "specSpec0Button", "specSpec2Button",
                             "specSpec1005Button"}) {
        ASSERT_NE(find(name), nullptr) << name;
        EXPECT_TRUE(XmToggleButtonGetState(find(name))) << name;
    }
    EXPECT_EQ(widget_label(find("specMat2Button")), "5");
    // Material 2 goes off as a whole and material 5 loses its third species, which leaves {5
    // 1,2,4:6}.
    XmToggleButtonSetState(find("specMat1Button"), False, True);
    XmToggleButtonSetState(find("specSpec1002Button"), False, True);
    press("specApplyButton");
    EXPECT_EQ(sent(), "matspecies {5 1,2,4:6}\nwinset 1\n");
    bool pushed = false;
    for (const std::string &c : gui_calls()) pushed = pushed || c == "matselSetSelectedMaterials 2";
    EXPECT_TRUE(pushed) << "the material window learns the flags";
    const unsigned char both[2] = {1, 1};
    specSetSelectedMaterials(2, both);
    EXPECT_EQ(sent(), "matspecies all\n");
    EXPECT_EQ(errors().size(), 1u);
    // Only two materials are held, so a length of 3 must be turned away before the flags are read:
    // the array has just two.
    specSetSelectedMaterials(3, both);
    EXPECT_EQ(sent(), "") << "another length is ignored";
    press("specNoneButton");
    press("specApplyButton");
    EXPECT_EQ(errors(), (std::vector<std::string>{"Apply failed.  You must have at least one material selected."}));
    specSetSpecies(0, nullptr, nullptr);
    EXPECT_EQ(sent(), "matspecies all\n");
    EXPECT_EQ(find("specMat1Button"), nullptr);
    // The form keeps a height of 121 even with no toggles in it.
    Dimension height = 0;
    XtVaGetValues(find("specActiveListForm"), XmNheight, &height, nullptr);
    EXPECT_EQ(height, 121);
    set_control_window_hooks(CONTROL_SPECIES, {});
    spec_reset_window();
}

}  // namespace

namespace {

// The lines of the selection and animation windows are taken by the real
// engine without an error.
TEST_F(Selections, TheEngineTakesTheLines) {
    std::string script = block_command(BlockSelection{1, 10, {{1, 3}, {7, 7}}}) +
                         block_command(BlockSelection{1, 10, {{1, 10}}});
    GroupSelection groups;
    groups.count = 12;
    groups.selected = {0, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0};
    script += group_command(groups);
    int counts[1] = {5}, numbers[1] = {3};
    SpeciesSelection species = species_all(1, counts, numbers);
    // Species 4 of material 3 goes off, so the line reads {3 1:3,5}.
    species.species[0][3] = 0;
    std::string message;
    script += species_command(species, &message);
    script += "winset 1;animate cache=off,fps=0.\nwinset 1;animate cache=on,fps=2.000000\n";
    // The text is compared first, so that the engine run below is known to be about exactly these
    // lines.
    EXPECT_EQ(script, "blocks 1:3,7\nblocks all\ngroups 2,3,7:9\nmatspecies {3 1:3,5}\n"
                      "winset 1;animate cache=off,fps=0.\nwinset 1;animate cache=on,fps=2.000000\n");
    std::string dir = make_temp_dir();
    FILE *f = std::fopen((dir + "/script.kvx").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs((script + "quit\n").c_str(), f);
    std::fclose(f);
    ProgramResult r = run_program({"/bin/sh", "-c", "cd '" + dir + "' && exec '" KVX_KORVEXX "' -nowin < script.kvx"},
                                  {"VEZODURIVA=" + dir});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The exit status is not enough, as the engine can report an error and still end with 0, so
    // both output streams are searched too.
    EXPECT_EQ((r.out + r.err).find("Error"), std::string::npos) << r.out << r.err;
}

}  // namespace
