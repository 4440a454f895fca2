// Annotation command lines and settings, and the real engine taking them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/controls/annot_commands.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "tests/gui/gui_test_util.h"

namespace {

using Lines = std::vector<std::string>;

// Checks the path from settings text to annotation attributes to engine command lines, and back to
// settings text. Reading settings marks the groups they change in changeMask, and
// annot_command_lines turns the marked groups into lines, leaving out viewports and banners with
// malformed values. The settings store is shared, so it is emptied before the text is parsed and
// again after it is read; otherwise one test's entries would show up in the next. The last test
// hands the lines to the engine itself.
AnnotAttributes from_settings(const std::string &text) {
    config_free();
    config_parse_text(text.data(), text.size());
    AnnotAttributes a = annot_default();
    annot_read_settings(&a);
    config_free();
    return a;
}

// With the second argument 1 every line ends in a semicolon, so that more commands can follow;
// with 0 the last line has none. A set of axes that is off gets no detail line: 2D axes off leaves
// only the axlab3d line.
TEST(AnnotCommands, LinesOfTheChangedGroups) {
    EXPECT_EQ(annot_command_lines(from_settings(""), 1, 0), Lines{}) << "defaults send nothing";
    EXPECT_EQ(annot_command_lines(from_settings("annot.2daxes off\n"), 1, 0),
              (Lines{"legend all=on,verbose=diff,axis2d=off,axis3d=on;\n",
                     "legend axlab3d=xyz,gridax3d=off,tickax3d=xyz,tickloc3d=in;\n"}));
    AnnotAttributes a = annot_default();
    a.triad = 0;
    // The tests set the mask by hand when they change a field directly, since assigning the field
    // marks nothing.
    a.changeMask = ANNOT_TRIAD;
    EXPECT_EQ(annot_command_lines(a, 0, 0), Lines{"triad off\n"});
    a = annot_default();
    a.databaseInfo = 0;
    a.changeMask = ANNOT_LEGEND;
    // The db item appears only when the database information is off; the default legend line has
    // no such item.
    EXPECT_EQ(annot_command_lines(a, 0, 0),
              (Lines{"legend all=on,verbose=diff,axis2d=on,axis3d=on,db=off;\n",
                     "legend axlab2d=xy,gridax2d=off,tickloc2d=out,tickax2d=bl;\n",
                     "legend axlab3d=xyz,gridax3d=off,tickax3d=xyz,tickloc3d=in\n"}));
    a = annot_default();
    a.topBanner.displayed = 1;
    std::strcpy(a.topBanner.text, "Hi");
    a.changeMask = ANNOT_BANNER;
    // A banner that is not displayed is sent as a bare off, without text or location.
    EXPECT_EQ(annot_command_lines(a, 1, 0),
              (Lines{"banner \"top\" on, text=\"Hi\", location={center, 0.96}, tc=1, height=0.025;\n",
                     "banner \"bottom\" off;\n"}));
    AnnotAttributes v = annot_viewgraph();
    // The third argument asks for all groups: the viewgraph preset gives legend, viewport, triad
    // and banner lines without a mask being set here.
    Lines all = annot_command_lines(v, 0, 1);
    EXPECT_EQ(all, (Lines{"legend all=on,verbose=diff,axis2d=on,axis3d=off,db=off,time=off,plot=off;\n",
                          "legend axlab2d=xy,gridax2d=off,tickloc2d=out,tickax2d=bltr;\n", "vp full;\n",
                          "triad off;\n", "banner \"top\" off;\n", "banner \"bottom\" off\n"}));
    a = annot_default();
    // Type 2 sends the typed numbers, where the viewgraph preset sends "vp full".
    a.viewportType = 2;
    std::strcpy(a.viewport, "0.1 0.9 0.1 0.9");
    a.changeMask = ANNOT_VIEWPORT;
    EXPECT_EQ(annot_command_lines(a, 0, 0), Lines{"vp 0.1 0.9 0.1 0.9\n"});
}

// A semicolon would end the command and start another, so the viewport and the top banner, whose
// location has one, are left out whole. Quotes and backslashes in a text are no reason to refuse
// it: they are escaped, so a\b "c" goes out as a\\b \"c\".
TEST(AnnotCommands, UnsafeTextsAreRefused) {
    gui_calls().clear();
    AnnotAttributes a = annot_default();
    a.viewportType = 2;
    std::strcpy(a.viewport, "0 1;quit");
    a.topBanner.displayed = 1;
    std::strcpy(a.topBanner.text, "say \"x\"");
    std::strcpy(a.topBanner.location, "left;end, 3");
    a.bottomBanner.displayed = 1;
    std::strcpy(a.bottomBanner.text, "a\\b \"c\"");
    std::strcpy(a.bottomBanner.location, "0.5, 0.1");
    std::strcpy(a.bottomBanner.height, "0.03");
    a.changeMask = ANNOT_VIEWPORT | ANNOT_BANNER;
    EXPECT_EQ(annot_command_lines(a, 0, 0),
              Lines{"banner \"bottom\" on, text=\"a\\\\b \\\"c\\\"\", location={0.5, 0.1}, tc=1, height=0.03\n"});
    // Each refusal leaves a message that names the item left out.
    std::string calls;
    for (const std::string &c : gui_calls()) calls += c + "\n";
    EXPECT_NE(calls.find("viewport"), std::string::npos) << calls;
    EXPECT_NE(calls.find("top banner"), std::string::npos) << calls;
}

// Viewports and banner heights the engine takes as numbers, and locations
// of a word or a number and a number; anything else is left out.
TEST(AnnotCommands, NumbersAndLocations) {
    // Numbers are plain decimals with an optional sign, exponent and surrounding blanks. The words
    // nan and inf and hexadecimal, which strtod would take, are refused, and a viewport needs
    // exactly four numbers: "0 1 0" and "0 1 0 1 2" both fail.
    struct Case {
        const char *viewport, *location, *height;
        bool viewport_sent, banner_sent;
    } cases[] = {
        {"0.25 0.95 0.2 0.9", "center, 0.96", "0.025", true, true},
        {" -1 +2.5 1e-2 .5 ", "0.3,0.5", " 5 ", true, true},
        {"nan 1 0 1", "inf, 0.5", "inf", false, false},
        {"0x1p-2 1 0 1", "center, 0x10", "0x10", false, false},
        {"0 1 0", "center 0.5", "1e", false, false},
        {"0 1 0 1 2", "center, 0.5, 1", "1.5.", false, false},
        {"0 1 0 1;quit", ", 0.5", "", false, false},
        {"0 1 0 1e+3", "left,-0.5", "-.5", true, true},
    };
    for (const Case &c : cases) {
        AnnotAttributes a = annot_default();
        a.viewportType = 2;
        std::strcpy(a.viewport, c.viewport);
        a.topBanner.displayed = 1;
        std::strcpy(a.topBanner.location, c.location);
        std::strcpy(a.topBanner.height, c.height);
        a.changeMask = ANNOT_VIEWPORT | ANNOT_BANNER;
        Lines lines = annot_command_lines(a, 1, 0);
        std::string all;
        for (const std::string &l : lines) all += l;
        EXPECT_EQ(all.find("vp ") != std::string::npos, c.viewport_sent) << c.viewport;
        EXPECT_EQ(all.find("banner \"top\" on") != std::string::npos, c.banner_sent) << c.location << "|" << c.height;
    }
}

TEST(AnnotCommands, SettingsRoundTrip) {
    AnnotAttributes a = from_settings(
        "annot.2daxeslabels Bottom\nannot.2dtickmarks All\nannot.tb_color Red\nannot.bb_color nosuch\n"
        "annot.tb_text 0123456789012345678901234567890123456789012345678901234\nannot.3dtriad off\n");
    // Words are stored as numbers: Bottom is 1, All is 4 and Red is 2. The unknown colour name
    // leaves the banner at 1, and the long text is cut to 50 characters.
    EXPECT_EQ(a.axisLabels2d, 1);
    EXPECT_EQ(a.tickMarks2d, 4);
    EXPECT_EQ(a.topBanner.color, 2);
    EXPECT_EQ(a.bottomBanner.color, 1);
    EXPECT_EQ(std::strlen(a.topBanner.text), 50u);
    // No viewport setting was given, so that group stays unmarked.
    EXPECT_EQ(a.changeMask, ANNOT_LEGEND | ANNOT_TRIAD | ANNOT_BANNER);
    config_free();
    annot_write_settings(a);
    std::string saved = config_format();
    AnnotAttributes b = from_settings(saved);
    // The masks are zeroed because they record what was read and are not settings themselves. The
    // comparison then covers every byte, including those after the end of each text, so both
    // structures must be filled alike throughout.
    a.changeMask = b.changeMask = 0;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << saved;
}

TEST(AnnotCommands, TheEngineTakesTheLines) {
    std::string script;
    AnnotAttributes a = annot_viewgraph();
    // The second argument is 1 here so that the next set can follow on after a semicolon; the set
    // below closes without one, before "end". The first set turns things off, the second sends
    // banners and a typed viewport.
    for (const std::string &l : annot_command_lines(a, 1, 1)) script += l;
    a = annot_default();
    a.topBanner.displayed = a.bottomBanner.displayed = 1;
    std::strcpy(a.topBanner.text, "Hi");
    std::strcpy(a.bottomBanner.location, "0.5, 0.02");
    a.viewportType = 2;
    std::strcpy(a.viewport, "0.1 0.9 0.2 0.8");
    for (const std::string &l : annot_command_lines(a, 0, 1)) script += l;
    script += "end\n";
    expect_engine_takes(KVX_KORVEXX, script);
}

}  // namespace
