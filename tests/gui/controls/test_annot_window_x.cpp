// The annotation window on an X server, driven by widget name: what it
// sends at start-up and on Apply, its refusals, the sensitivity of its
// controls, the settings of several engine windows, its settings section
// and its saved size.
#include <gtest/gtest.h>

#include <Xm/Xm.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/controls/annot_commands.h"
#include "gui/controls/annot_window.h"
#include "gui/controls/palette.h"
#include "gui/controls/palette_defaults.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/reader.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/window_driver.h"

namespace {

using namespace kvxtest;

// Drives the annotation window by widget name and checks the command text it produces. Each test
// resets the shared state, loads a settings text, works the controls through callbacks and then
// reads what was sent. The edits pass through a current record, an applied record and a loaded
// record, which the tests inspect beside the commands. The window table, settings, palette and
// call trace are global, so the fixture has to put them back between tests. Reading the captured
// commands also empties them, so a bare sent() marks the point from which the next check counts.
class AnnotWindow : public ::testing::Test {
protected:
    void SetUp() override {
        config_free();
        reset_link_state();
        reset_window_table();
        // Windows 1 to 3 count as open so that a test can switch between them and copy settings;
        // window 2 serves as the one that never kept any.
        for (int w = 1; w <= 3; ++w) window_table[w].open = window_table[w].in_use = 1;
        reset_main_settings();
        active_window = 1;
        palette_reset_defaults();
        palette_reset_services();
        palette_reset_all();
        annot_reset_window();
        // Capturing starts last, so nothing the resets above may send can turn up in a test's
        // first sent().
        capture.start();
    }
    void TearDown() override {
        capture.stop();
        palette_dismiss();
        annot_reset_window();
        // Each engine window keeps its own annotation record behind an untyped pointer. The
        // reference lets the loop free the record and clear the table's own slot, so the next test
        // cannot pick up a freed pointer.
        for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) {
            void *&slot = window_table[w].control_settings[CONTROL_ANNOTATION];
            annotFreeAttributes(slot);
            slot = nullptr;
        }
        // Empty hooks replace the registered ones, so a window switch in a later test does not
        // call into this control.
        set_control_window_hooks(CONTROL_ANNOTATION, {});
        config_free();
    }
    // Start-up with a settings text, then the window shown.
    void start(std::string settings = "") {
        config_free();
        settings = "main.version Korvex 4.1.1\n" + settings;
        // The settings must be parsed before annotInit, which turns them into records and start-up
        // commands; annotShow then makes the widgets the tests look up by name.
        config_parse_text(settings.data(), settings.size());
        annotInit();
        annotShow();
    }
    std::string sent() { return capture.take(); }
    void choose(const char *item) { activate(item); }
    // XtIsSensitive also takes the ancestors into account, so a control inside a greyed form
    // counts as insensitive. A missing widget gives false but also records a failure, so a
    // misspelt name cannot pass an EXPECT_FALSE unnoticed.
    bool sensitive(const char *name) {
        Widget w = find(name);
        EXPECT_NE(w, nullptr) << name;
        return w && XtIsSensitive(w);
    }
    CommandCapture capture;
};

// The whole legend group as Apply sends it when only the database entry differs from the defaults.
// Commands within one Apply are joined by ";" and a newline, and the last one ends with the
// newline alone; the start-up commands, in contrast, keep the ";" on the last one too.
const char *const legend_lines =
    "legend all=on,verbose=diff,axis2d=on,axis3d=on,db=off;\n"
    "legend axlab2d=xy,gridax2d=off,tickloc2d=out,tickax2d=bl;\n"
    "legend axlab3d=xyz,gridax3d=off,tickax3d=xyz,tickloc3d=in\n";

// A group is sent at start-up only if a setting names one of its values, and then it goes whole:
// "annot.2daxes off" alone brings the complete legend line and the 3D line, while the 2D line
// drops out because those axes are off. Geometry, visibility and unknown names belong to no group
// and send nothing.
TEST_F(AnnotWindow, StartUpSendsTheGroupsTheSettingsMention) {
    struct Case {
        const char *settings, *sent;
    } cases[] = {
        {"", ""},
        {"annot.2daxes off\n",
         "legend all=on,verbose=diff,axis2d=off,axis3d=on;\n"
         "legend axlab3d=xyz,gridax3d=off,tickax3d=xyz,tickloc3d=in;\n"},
        {"annot.3dtriad off\n", "triad off;\n"},
        {"annot.tb_displayed on\nannot.tb_text Hi\n",
         "banner \"top\" on, text=\"Hi\", location={center, 0.96}, tc=1, height=0.025;\nbanner \"bottom\" off;\n"},
        {"annot.viewporttype Full\n", "vp full;\n"},
        {"annot.geometry 500x400+1+2\nannot.visible false\nannot.nosuch on\n", ""},
    };
    for (const Case &c : cases) {
        annot_reset_window();
        palette_reset_services();
        config_free();
        config_parse_text(c.settings, std::strlen(c.settings));
        sent();
        annotInit();
        EXPECT_EQ(sent(), c.sent) << c.settings;
        // The masks are joined with OR so that one comparison covers the three records: start-up
        // must leave no group marked as changed, or the first Apply would send it again.
        EXPECT_EQ(annot_current().changeMask | annot_applied().changeMask | annot_loaded().changeMask, 0);
        EXPECT_FALSE(annot_window_built()) << "shown only when the settings say visible";
    }
    config_free();
    const char visible[] = "annot.visible true\n";
    // The array's size includes the terminating zero, which is not part of the settings text.
    config_parse_text(visible, sizeof visible - 1);
    annotInit();
    EXPECT_TRUE(annot_window_up());
}

// Each case changes a few controls and expects only the groups they belong to. Switching the 2D
// axes off removes the 2D line, and the 3D axis toggles combine into letters: x and z labels
// without y give "axlab3d=xz", and the z grid line alone gives "gridax3d=z".
TEST_F(AnnotWindow, ControlsSendTheirGroupsOnApply) {
    struct Case {
        std::vector<const char *> toggles_on, toggles_off, items;
        std::vector<std::pair<const char *, const char *>> typed;  // field, text (Return)
        const char *sent;
    } cases[] = {
        {{"annot3DTriadOffToggleButton"}, {}, {}, {}, "triad off\n"},
        {{}, {"annotDatabaseToggleButton"}, {}, {}, legend_lines},
        {{"annotBannerTopToggleButton"}, {}, {}, {{"annotBannerTopText", "Hi"}},
         "banner \"top\" on, text=\"Hi\", location={center, 0.96}, tc=1, height=0.025;\nbanner \"bottom\" off\n"},
        {{}, {}, {"annotViewportTypeUserButton"}, {{"annotViewportText", "0.1 0.9 0.2 0.8"}}, "vp 0.1 0.9 0.2 0.8\n"},
        {{}, {}, {"annot2DTickMarksAllButton", "annotVerboseLegendOffButton"}, {},
         "legend all=on,verbose=off,axis2d=on,axis3d=on;\n"
         "legend axlab2d=xy,gridax2d=off,tickloc2d=out,tickax2d=bltr;\n"
         "legend axlab3d=xyz,gridax3d=off,tickax3d=xyz,tickloc3d=in\n"},
        {{"annot3DGridLinesZAxisToggleButton"}, {"annot2DToggleButton", "annot3DAxisLabelsYAxisToggleButton"}, {}, {},
         "legend all=on,verbose=diff,axis2d=off,axis3d=on;\n"
         "legend axlab3d=xz,gridax3d=z,tickax3d=xyz,tickloc3d=in\n"},
    };
    for (const Case &c : cases) {
        annot_reset_window();
        start();
        sent();
        for (const char *t : c.toggles_on) toggle(t, true);
        for (const char *t : c.toggles_off) toggle(t, false);
        for (const char *i : c.items) choose(i);
        // Texts come after the toggles and menu items because those make the fields usable: the
        // viewport text, for one, is insensitive until the User type is chosen.
        for (const auto &t : c.typed) type(t.first, t.second, true);
        EXPECT_EQ(sent(), "") << "nothing goes before Apply without Auto update";
        activate("annotApplyButton");
        EXPECT_EQ(sent(), c.sent);
        activate("annotApplyButton");
        EXPECT_EQ(sent(), "") << "sent groups are not sent again";
    }
}

TEST_F(AnnotWindow, ResetViewgraphAndAutoUpdate) {
    start();
    toggle("annot3DTriadOffToggleButton", true);
    activate("annotApplyButton");
    sent();
    // The viewgraph button sets a whole preset and marks the groups as changed, so the Apply after
    // it sends the legend, viewport, triad and banners together, even the triad that was sent just
    // before.
    activate("annotViewGraphButton");
    activate("annotApplyButton");
    EXPECT_EQ(sent(),
              "legend all=on,verbose=diff,axis2d=on,axis3d=off,db=off,time=off,plot=off;\n"
              "legend axlab2d=xy,gridax2d=off,tickloc2d=out,tickax2d=bltr;\n"
              "vp full;\ntriad off;\nbanner \"top\" off;\nbanner \"bottom\" off\n");
    // This change is deliberately not applied, so that Reset has something to take back.
    toggle("annotUserToggleButton", true);
    activate("annotResetButton");
    EXPECT_EQ(annot_current().userInfo, 0) << "Reset goes back to the applied record";
    // Sends whatever is still marked while Auto update is off; the sent() below discards it, so
    // the next check sees the triad alone.
    activate("annotApplyButton");
    main_settings.auto_update = 1;
    sent();
    toggle("annot3DTriadOnToggleButton", true);
    EXPECT_EQ(sent(), "triad on\n") << "Auto update applies each change";
    activate("annotApplyButton");
    EXPECT_EQ(sent(), "") << "with Auto update, Apply waits for an edited text";
    toggle("annotBannerBottomToggleButton", true);
    sent();
    // The last argument false means no Return, so the field's callback does not run and Auto
    // update sends nothing yet. Apply then reads the field, finds it edited and sends the banner
    // group, which holds both banners.
    type("annotBannerBottomText", "edited", false);
    activate("annotApplyButton");
    EXPECT_EQ(sent(),
              "banner \"top\" off;\nbanner \"bottom\" on, text=\"edited\", location={center, 0.02}, tc=1, "
              "height=0.025\n");
}

// Texts typed without Return go with the next Apply, and the quoting keeps
// a banner text one string.
TEST_F(AnnotWindow, ApplySendsTextsTypedWithoutReturn) {
    start();
    toggle("annotBannerTopToggleButton", true);
    activate("annotApplyButton");
    sent();
    // The text holds a quote and a semicolon. Unescaped, the quote would end the string early and
    // the engine would read "quit" as a command of its own; the expected line has a backslash
    // before each inner quote.
    type("annotBannerTopText", "say \"hi\"; quit", false);
    type("annotBannerTopHeightText", "0.05", false);
    activate("annotApplyButton");
    EXPECT_EQ(sent(),
              "banner \"top\" on, text=\"say \\\"hi\\\"; quit\", location={center, 0.96}, tc=1, height=0.05;\n"
              "banner \"bottom\" off\n");
    // The record keeps the text as typed; the backslashes exist only in the command.
    EXPECT_STREQ(annot_applied().topBanner.text, "say \"hi\"; quit");
    choose("annotViewportTypeUserButton");
    // Applied before typing, so that the next Apply has nothing but the typed text as its reason
    // to send.
    activate("annotApplyButton");
    sent();
    type("annotViewportText", "0 1 0 1", false);
    activate("annotApplyButton");
    EXPECT_EQ(sent(), "vp 0 1 0 1\n");
    activate("annotApplyButton");
    EXPECT_EQ(sent(), "") << "an unchanged text marks nothing";
}

// A refused text must stay out of the commands and be reported. The cases cover three numbers
// where four are needed, a semicolon that would start another command, a height that is no number,
// and a location without its comma.
TEST_F(AnnotWindow, TextsThatAreNotNumbersAreRefused) {
    struct Case {
        const char *field, *text, *message;
    } cases[] = {
        {"annotViewportText", "0 1;quit", "The viewport needs four numbers."},
        {"annotViewportText", "0 1 0", "The viewport needs four numbers."},
        {"annotBannerTopHeightText", "big", "The top banner needs"},
        {"annotBannerTopLocationText", "left;x, 0.5", "The top banner needs"},
        {"annotBannerTopLocationText", "0.5 0.5", "The top banner needs"},
    };
    for (const Case &c : cases) {
        annot_reset_window();
        start();
        choose("annotViewportTypeUserButton");
        toggle("annotBannerTopToggleButton", true);
        // Switching the controls on is applied and discarded first, so what follows comes from the
        // bad text alone.
        activate("annotApplyButton");
        sent();
        gui_calls().clear();
        type(c.field, c.text, true);
        activate("annotApplyButton");
        std::string out = sent();
        EXPECT_EQ(out.find(c.text), std::string::npos) << out;
        // The message is searched for as a fragment of any recorded call, since the banner
        // messages are given here only by their opening words.
        bool told = false;
        for (const std::string &call : gui_calls())
            told = told || call.find(c.message) != std::string::npos;
        EXPECT_TRUE(told) << c.field << " " << c.text;
    }
    // A location may be a word or a number, then a number.
    annot_reset_window();
    start();
    toggle("annotBannerTopToggleButton", true);
    type("annotBannerTopLocationText", "0.3, 0.5", true);
    activate("annotApplyButton");
    EXPECT_NE(sent().find("location={0.3, 0.5}"), std::string::npos);
}

TEST_F(AnnotWindow, SensitivityFollowsTheSettings) {
    start();
    EXPECT_FALSE(sensitive("annotBannerTopText")) << "banners are off by default";
    EXPECT_FALSE(sensitive("annotViewportText"));
    EXPECT_TRUE(sensitive("annot2DRowColumn"));
    toggle("annotBannerTopToggleButton", true);
    EXPECT_TRUE(sensitive("annotBannerTopColorButton"));
    EXPECT_FALSE(sensitive("annotBannerBottomLocationText"));
    // With tick marks off, their location has no meaning, so that menu is greyed while the rest of
    // the 2D controls stay usable.
    choose("annot2DTickMarksOffButton");
    EXPECT_FALSE(sensitive("annot2DTickMarkLocationsOptionMenu"));
    toggle("annot2DToggleButton", false);
    EXPECT_FALSE(sensitive("annot2DRowColumn"));
    for (const char *t : {"annot3DTickMarksXAxisToggleButton", "annot3DTickMarksYAxisToggleButton",
                          "annot3DTickMarksZAxisToggleButton"})
        toggle(t, false);
    EXPECT_FALSE(sensitive("annot3DTickMarkLocationsOptionMenu"));
    EXPECT_TRUE(sensitive("annot3DGridLinesForm"));
    // One axis with tick marks is enough to bring the 3D location menu back; it was greyed only
    // because x, y and z were off together.
    toggle("annot3DTickMarksYAxisToggleButton", true);
    EXPECT_TRUE(sensitive("annot3DTickMarkLocationsOptionMenu"));
    toggle("annot3DToggleButton", false);
    for (const char *w : {"annot3DAxisLabelsForm", "annot3DGridLinesForm", "annot3DTickMarksForm",
                          "annot3DTickMarksLabel", "annot3DTickMarkLocationsOptionMenu"})
        EXPECT_FALSE(sensitive(w)) << w;
    // The triad does not depend on the 3D axes, so its radio box stays usable when they are off.
    EXPECT_TRUE(sensitive("annot3DTriadRadioBox"));
    choose("annotViewportTypeUserButton");
    EXPECT_TRUE(sensitive("annotViewportText"));
}

TEST_F(AnnotWindow, EveryEngineWindowKeepsItsOwnSettings) {
    start();
    toggle("annot3DTriadOffToggleButton", true);
    type("annotBannerTopText", "one", true);
    activate("annotApplyButton");
    // The engine's "Annotation: 0 2": window 1's settings to window 3.
    const char message[] = "Annotation: 0 2\n";
    // The message enters through the reader as engine output would. The engine counts windows from
    // 0 and the front end from 1, so "0 2" becomes a copy from window 1 to window 3.
    engine_output_received(message, sizeof message - 1);
    set_active_window(3, 0);
    EXPECT_EQ(annot_current().triad, 0);
    EXPECT_STREQ(annot_current().topBanner.text, "one");
    // The switch must refresh the widgets as well as the record, because Apply also reads the text
    // fields.
    EXPECT_EQ(text_of("annotBannerTopText"), "one");
    // Window 3 changes; window 1 keeps its own.
    toggle("annot3DTriadOnToggleButton", true);
    // Window 3's triad change was not applied. Leaving and returning shows that a switch stores
    // the current edits of the window being left and not just its applied settings.
    set_active_window(1, 0);
    EXPECT_EQ(annot_current().triad, 0);
    set_active_window(3, 0);
    EXPECT_EQ(annot_current().triad, 1);
    // A source that never kept settings changes nothing; a copy to a
    // window that is not active waits in its store.
    annotCopyWindow(2, 3);
    EXPECT_EQ(annot_current().triad, 1);
    annotCopyWindow(3, 1);
    set_active_window(1, 0);
    EXPECT_EQ(annot_current().triad, 1);
    annotCopyWindow(0, 1);
    annotCopyWindow(1, 17);
    EXPECT_TRUE(called("annotCopyWindow 1 3"));
}

TEST_F(AnnotWindow, BannerColourFromThePalette) {
    start();
    toggle("annotBannerTopToggleButton", true);
    activate("annotApplyButton");
    activate("annotBannerTopColorButton");
    EXPECT_TRUE(called("paletteSelectColor 1 Selecting top banner color."));
    sent();
    ASSERT_EQ(palette_pick_color(5), 1);
    // The stored colour and the "tc" value are 5 while the button reads 4: the label is one lower
    // than the number in the command.
    EXPECT_EQ(widget_label(find("annotBannerTopColorButton")), "    4     ");
    activate("annotApplyButton");
    EXPECT_NE(sent().find("tc=5, height"), std::string::npos);
    activate("annotDismissButton");
    EXPECT_FALSE(annot_window_up());
    palette_pick_color(7);
    EXPECT_EQ(annot_current().topBanner.color, 5) << "a colour handed over while the window is down is ignored";
}

// Changes values of several kinds, saves them, wipes the window and settings, and loads the saved
// text again. The record read back must match the one that was applied.
TEST_F(AnnotWindow, SettingsRoundTrip) {
    start("annot.tb_color Red\nannot.2dgridlines Y axis\n");
    toggle("annotBannerBottomToggleButton", true);
    type("annotBannerBottomText", "bottom text", true);
    type("annotBannerBottomLocationText", "left, 0.03", true);
    choose("annot3DTickMarkLocationsBothButton");
    choose("annotViewportTypeUserButton");
    type("annotViewportText", "0.2 0.8 0.2 0.8", false);
    toggle("annot3DGridLinesXAxisToggleButton", true);
    toggle("annotPlotLegendsToggleButton", false);
    activate("annotApplyButton");
    AnnotAttributes applied = annot_applied();
    // Empties the settings first, so that the saved text holds only what annotWriteConfig puts
    // there.
    config_free();
    annotWriteConfig();
    std::string saved = config_format();
    EXPECT_NE(saved.find("annot.2dgridlines"), std::string::npos) << saved;
    annot_reset_window();
    config_free();
    saved = "main.version Korvex 4.1.1\n" + saved;
    config_parse_text(saved.data(), saved.size());
    annotLoadConfig();
    AnnotAttributes back = annot_loaded();
    applied.changeMask = back.changeMask = 0;
    // A comparison of raw bytes also covers padding and whatever lies behind the end of each text,
    // so both records must be filled the same way throughout. The change masks are cleared
    // beforehand because they track pending edits, not settings.
    EXPECT_EQ(std::memcmp(&applied, &back, sizeof back), 0) << saved;
    // Equality alone would also hold if both records had lost a value, so these lines check that
    // the words "Red", "Y axis" and the Both item became the expected numbers.
    EXPECT_EQ(back.topBanner.color, 2);
    EXPECT_EQ(back.gridLines2d, 2);
    EXPECT_EQ(back.tickLocation3d, 2);
}

// A saved size comes back as it was, but never below what the controls
// need, and never 0 x 0.
TEST_F(AnnotWindow, SavedSizeComesBackNeverBelowTheControls) {
    struct Case {
        const char *geometry;
        int width, height;  // 0: at least the controls' size
    } cases[] = {{"annot.geometry 0x0+30+40\n", 0, 0}, {"annot.geometry 1x1+30+40\n", 0, 0},
                 {"annot.geometry 1400x1000+30+40\n", 1400, 1000}, {"annot.geometry +30+40\n", 0, 0}};
    for (const Case &c : cases) {
        annot_reset_window();
        start(c.geometry);
        // The requested size must have gone through the shell and the X server before it is read.
        flush_events();
        Widget shell = XtParent(find("annotForm"));
        Dimension w = 0, h = 0;
        int min_w = 0, min_h = 0;  // the shell's minimum size is an int resource
        XtVaGetValues(shell, XmNwidth, &w, XmNheight, &h, XmNminWidth, &min_w, XmNminHeight, &min_h, nullptr);
        if (c.width) {
            EXPECT_EQ(w, c.width) << c.geometry;
            EXPECT_EQ(h, c.height) << c.geometry;
        } else {
            EXPECT_GE(w, min_w) << c.geometry;
            EXPECT_GE(h, min_h) << c.geometry;
            // Without this the comparisons above would hold trivially for a minimum of 0.
            EXPECT_GT(min_w, 100) << c.geometry;
            EXPECT_GT(min_h, 100) << c.geometry;
        }
        XWindowAttributes a;
        // Asks the server for the real window size, which must agree with what the toolkit
        // believes.
        ASSERT_TRUE(XGetWindowAttributes(XtDisplay(shell), XtWindow(shell), &a));
        EXPECT_EQ(a.width, w);
        EXPECT_EQ(a.height, h);
        config_free();
        annotWriteConfig();
        std::string saved = config_format();
        EXPECT_EQ(saved.find("0x0"), std::string::npos) << saved;
    }
}

// Width and height are raised separately: 500x100 with a minimum of 300x200 becomes 500x200. The
// offset is kept, negative ones included, and a text without a size stays as it is.
TEST(AnnotGeometry, SavedSizesAreRaisedToTheMinimum) {
    struct Case {
        const char *saved;
        unsigned min_w, min_h;
        const char *used;
    } cases[] = {{"0x0+1+2", 1, 1, "1x1+1+2"},          {"0x0", 300, 200, "300x200"},
                 {"500x100-3+4", 300, 200, "500x200-3+4"}, {"+5+6", 300, 200, "+5+6"},
                 {"", 300, 200, ""}};
    for (const Case &c : cases) {
        // The text is changed in place and can grow, as "0x0" does when it becomes "300x200", so
        // the buffer is larger than the input.
        char g[80];
        std::snprintf(g, sizeof g, "%s", c.saved);
        geometry_at_least(g, sizeof g, c.min_w, c.min_h);
        EXPECT_STREQ(g, c.used) << c.saved;
    }
}

}  // namespace
