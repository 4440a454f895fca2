// The lighting window on an X server: the light commands it sends at
// start-up, on the controls and under Auto update, the per-window
// lighting, the engine's copies, the settings section, the preview's drags
// and what the drawing surface shows.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gui/controls/light_commands.h"
#include "gui/controls/light_preview.h"
#include "gui/controls/light_window.h"
#include "gui/controls/m3d_math.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/reader.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/window_driver.h"

namespace {

using namespace kvxtest;
// A reference, not a copy, so whatever shell the driver stores in driver_top later is the one the
// tests use.
Widget &top = kvxtest::driver_top;

// Lights n..8 off and ambient, as the Standard and Eye tables have them.
std::string ambient_lines(int from) {
    // Lights are numbered from 1: from = 3 gives six lines, 3 to 8, and a value above 8 gives an
    // empty string.
    std::string lines;
    for (int n = from; n <= 8; ++n) lines += "lightsrc " + std::to_string(n) + " off ambient     0.20 0.20 0.20;\n";
    return lines;
}

// These strings are compared byte for byte with what was sent, so the padding between columns is
// tested along with the numbers. Lights 1 and 2 shine along exactly opposite directions.
const std::string STANDARD_LINES = "lightsrc 1 on  directional 1.00 1.00 1.00   -1.40 -1.00 -0.70;\n"
                                   "lightsrc 2 on  directional 1.00 1.00 1.00    1.40  1.00  0.70;\n" +
                                   ambient_lines(3);
const std::string EYE_LINES = "lightsrc 1 on  eye         1.00 1.00 1.00    0.00  0.00 -1.00;\n" + ambient_lines(2);

bool is_set(const char *name) { return XmToggleButtonGetState(find(name)); }

// Stands in for a user moving the slider. The last argument of XmScrollBarSetValues is False, so
// the bar itself raises no callback and the handlers run once, from the call below it.
void slide_brightness(int value) {
    XmScrollBarCallbackStruct cb = {};
    cb.reason = XmCR_VALUE_CHANGED;
    cb.value = value;
    // The bar moves before the callbacks run, so a handler finds the same value in the widget as
    // in the callback structure.
    XmScrollBarSetValues(find("lightBrightnessScroll"), value, 0, 0, 0, False);
    XtCallCallbacks(find("lightBrightnessScroll"), XmNvalueChangedCallback, &cb);
}

// A pointer event on the preview's drawing surface.
void pointer(int type, unsigned button, int x, int y) {
    // The event goes straight to the preview without passing through the X server. All fields not
    // set here, such as the window and the time, stay zero, and the button argument is ignored for
    // a motion event.
    XEvent e = {};
    e.type = type;
    if (type == MotionNotify) {
        e.xmotion.x = x;
        e.xmotion.y = y;
    } else {
        e.xbutton.button = button;
        e.xbutton.x = x;
        e.xbutton.y = y;
    }
    light_preview_event(&e);
}

M3dVector apply(const M3dMatrix &m, M3dVector v) { return m3d_transform_direction(m, v); }

// Every test starts with windows 1 to 3 open, window 1 active, default lighting and the lighting
// window built but hidden. Commands are captured throughout, so a test can compare exactly what it
// caused to be sent.
class LightWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The old settings go first; freeing them any later would also discard the geometry line
        // parsed further down.
        config_free();
        reset_window_table();
        for (int w = 1; w <= 3; ++w) window_table[w].open = window_table[w].in_use = 1;
        reset_main_settings();
        active_window = 1;
        light_reset_all();
        // Away from the main window, so that the preview can be read back.
        std::string text = "light.geometry      +700+400\n";
        config_parse_text(text.data(), text.size());
        // Capturing starts before lightInit() because that call sends all eight lights. show()
        // throws those lines away for the tests that do not look at them.
        capture.start();
        lightInit(top);
        gui_calls().clear();
    }
    void TearDown() override {
        capture.stop();
        // The widget's name really has three t's, and find and activate need it spelt that way.
        // Dismissing drops pending edits and hides the window, which the start-up test relies on.
        if (light_window_up()) activate("lightDismissButtton");
        config_free();
    }
    // Taking empties the capture, so each call returns only what was sent since the previous one.
    // A test that skips a call finds the earlier commands in its next comparison.
    std::string sent() { return capture.take(); }
    // Opens the window, lets the pending X events settle sizes and visibility, and discards the
    // commands sent so far, so that the next sent() reports the test's own actions alone.
    void show() {
        lightShow();
        flush_events();
        sent();
    }
    CommandCapture capture;
};

TEST_F(LightWindow, StartUpSendsEveryLightWithoutRedraw) {
    // SetUp has already initialised once and its commands are in the capture; starting again drops
    // them, so the comparison sees one set of lines. Being exact, it also fails if a redraw
    // follows.
    capture.start();
    light_reset_all();
    lightInit(top);
    EXPECT_EQ(sent(), STANDARD_LINES);
    EXPECT_FALSE(light_window_up()) << "built hidden";
    const char *names[] = {"lightShell", "lightInnerForm", "lightInfoForm", "lightAdvancedInfoForm",
                           "lightAdvancedSeparator", "lightControlAreaForm", "lightBasicTypeLabel",
                           "lightBasicTypeRadio", "lightBasicStandard", "lightBasicEye", "lightBasicCustom",
                           "lightShowFrame", "lightShowForm", "lightSelectLabel", "lightSelectFrame", "lightSelectForm",
                           "lightSelectSeparator", "lightSelectAll", "lightSelect1", "lightSelect8", "lightPropLabel",
                           "lightPropFrame", "lightPropForm", "lightPropOn", "lightTypeLabel", "lightTypeFrame",
                           "lightTypeRadio", "lightTypeDirectional", "lightTypeEye", "lightTypeAmbient",
                           "lightDirectionLabel", "lightDirectionLabel2", "lightDirectionTextField",
                           "lightBrightnessLabel", "lightBrightnessScroll", "lightColorFrame", "lightColorForm",
                           "lightResetButton", "lightDismissButtton", "lightApplyButton"};
    for (const char *name : names) EXPECT_NE(find(name), nullptr) << name;
    EXPECT_EQ(widget_label(find("lightBasicTypeLabel")), "Lighting layout");
    EXPECT_EQ(widget_label(find("lightDirectionLabel2")), "(x y z)");
    EXPECT_EQ(widget_label(find("lightSelectAll")), "All");
    // A Motif scroll bar's highest value is its maximum less the slider size, so a maximum of 110
    // with a slider of 10, for instance, would give positions 0 to 100.
    int maximum = 0, size = 0;
    XtVaGetValues(find("lightBrightnessScroll"), XmNmaximum, &maximum, XmNsliderSize, &size, nullptr);
    EXPECT_EQ(maximum - size, 100) << "positions 0 to 100";
}

TEST_F(LightWindow, LayoutsUnderAutoUpdate) {
    show();
    EXPECT_TRUE(is_set("lightBasicStandard"));
    EXPECT_FALSE(XtIsSensitive(find("lightSelectForm"))) << "lights are chosen only in Custom";
    main_settings.auto_update = 1;
    toggle("lightBasicEye", true);
    EXPECT_EQ(sent(), EYE_LINES + "redraw\n");
    // Layouts are stored as numbers: 0 is Standard, 1 is Eye and 2 is Custom. Under Auto update
    // the choice reaches the window's stored layout at once and marks it for the settings.
    EXPECT_EQ(light_layout(1)->layout, 1);
    EXPECT_EQ(light_saved(1, 0), 1);
    toggle("lightBasicEye", true);
    EXPECT_EQ(sent(), "") << "the layout it has: nothing changes";
    // Without Auto update a choice changes only the working copy, so the stored layout stays at
    // Eye until Apply.
    main_settings.auto_update = 0;
    toggle("lightBasicCustom", true);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(light_layout(1)->layout, 1) << "not applied yet";
    activate("lightApplyButton");
    // The window was showing Eye, yet the Standard lights go out: the custom lights are a set of
    // their own, still at their defaults, and are not taken from the layout shown before.
    EXPECT_EQ(sent(), STANDARD_LINES + "redraw\n") << "Custom starts from the window's own lights";
    activate("lightApplyButton");
    EXPECT_EQ(sent(), "") << "nothing changed since";
}

TEST_F(LightWindow, CustomLightEditsSendOnlyThatLightAndAreSaved) {
    show();
    main_settings.auto_update = 1;
    toggle("lightBasicCustom", true);
    // Changing the layout sends all eight lights even though the custom ones still equal the
    // Standard ones. This also clears the capture, so the later comparisons see single-light
    // edits.
    EXPECT_EQ(sent(), STANDARD_LINES + "redraw\n");
    // Choosing a light only loads its values into the controls. It sends nothing, which the exact
    // comparison after the brightness change confirms.
    toggle("lightSelect2", true);
    EXPECT_TRUE(is_set("lightPropOn"));
    EXPECT_TRUE(XtIsSensitive(find("lightBrightnessScroll")));
    EXPECT_EQ(text_of("lightDirectionTextField"), "1.40 1.00 0.70");
    EXPECT_FALSE(is_set("lightSelectAll"));
    EXPECT_TRUE(is_set("lightTypeDirectional"));
    slide_brightness(50);
    EXPECT_EQ(sent(), "lightsrc 2 on  directional 0.50 0.50 0.50    1.40  1.00  0.70;\nredraw\n");
    // The swatch shows the brightness as grey.
    flush_events();
    Widget swatch = find("lightColorForm");
    XImage *image = XGetImage(XtDisplay(swatch), XtWindow(swatch), 2, 2, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // Half brightness is 0.5 * 255 = 127.5, cut to 127 or 0x7f in each channel. Comparing the raw
    // pixel takes for granted a display whose pixel values are 24-bit RGB.
    EXPECT_EQ(XGetPixel(image, 0, 0), 0x7f7f7fu);
    XDestroyImage(image);

    toggle("lightTypeAmbient", true);
    // An ambient light has no direction, so its command ends after the colour and the field is
    // emptied. The direction is still remembered: the settings written at the end of this test
    // hold 1.400 1.000 0.700 for light 2.
    EXPECT_EQ(sent(), "lightsrc 2 on  ambient     0.50 0.50 0.50;\nredraw\n");
    EXPECT_EQ(text_of("lightDirectionTextField"), "");
    EXPECT_FALSE(XtIsSensitive(find("lightDirectionTextField")));
    toggle("lightSelect5", true);
    EXPECT_FALSE(XtIsSensitive(find("lightTypeRadio"))) << "an off light's properties wait for On";
    toggle("lightPropOn", true);
    EXPECT_EQ(sent(), "lightsrc 5 on  ambient     0.20 0.20 0.20;\nredraw\n");
    EXPECT_TRUE(XtIsSensitive(find("lightTypeRadio")));
    Pixel blue = 0, normal = 0;
    XtVaGetValues(find("lightSelect5"), XmNforeground, &blue, nullptr);
    XtVaGetValues(find("lightSelect3"), XmNforeground, &normal, nullptr);
    EXPECT_EQ(blue, 0x0000ffu) << "lights that are on are labelled in blue";
    EXPECT_NE(normal, blue);

    // Emptying the settings first means the text examined below comes from lightWriteConfig()
    // alone.
    config_free();
    lightWriteConfig();
    std::string written = config_format();
    // The three lines are searched for as one piece, so they must be adjacent: lights 1, 3 and 4,
    // which were not edited, get no line between them. The last number on a light's line is its
    // brightness.
    EXPECT_NE(written.find("light.layout        1   custom\n"
                           "light.customlight   1   2 on  amb   1.400  1.000  0.700  0.50\n"
                           "light.customlight   1   5 on  amb   0.000  0.000 -1.000  0.20\n"),
              std::string::npos)
        << written;
    EXPECT_EQ(written.find("light.layout        2"), std::string::npos) << "windows never applied are not written";
}

TEST_F(LightWindow, TypedDirectionsAreReadOnReturnAndOnApply) {
    show();
    toggle("lightBasicCustom", true);
    // Applying Custom now gets its eight lines out of the way. Otherwise the later Apply would
    // send the whole layout instead of light 1 alone.
    activate("lightApplyButton");
    sent();
    toggle("lightSelect1", true);
    // The last argument says whether Return is pressed after typing. With it the text is read at
    // once and written back in the field's own form, so the commas become blanks and two decimals
    // appear.
    type("lightDirectionTextField", "1,0,0", true);
    EXPECT_EQ(text_of("lightDirectionTextField"), "1.00 0.00 0.00");
    type("lightDirectionTextField", "0 1 0", false);
    activate("lightApplyButton");
    // With Auto update off, the direction 1 0 0 taken on Return stayed in the working copy. Apply
    // reads the field again first, so only the final 0 1 0 is sent.
    EXPECT_EQ(sent(), "lightsrc 1 on  directional 1.00 1.00 1.00    0.00  1.00  0.00;\nredraw\n");
    // The array counts from 0 while the window and the commands count from 1, so light[0] is light
    // 1.
    const LightSetting &l = light_layout(1)->light[0];
    EXPECT_EQ(l.x, 0.0f);
    EXPECT_EQ(l.y, 1.0f);
    EXPECT_EQ(l.z, 0.0f);
}

// A direction is three finite numbers, not all 0: any other text is
// refused naming the field, by Return and by Apply (with Auto update on
// and off), nothing is sent, and the light keeps its direction (no number
// borrowed from the one before).
TEST_F(LightWindow, TypedDirectionsThatAreNoDirectionAreRefused) {
    // Turned off again on the last line of the test. The checks in between are all EXPECT, which
    // carry on after a failure, so that line is still reached.
    gui_messages_quiet(true);
    show();
    toggle("lightBasicCustom", true);
    activate("lightApplyButton");
    toggle("lightSelect1", true);
    // A known direction is put in force first, so that a refused entry which changed even one
    // component would show up below.
    type("lightDirectionTextField", "0 1 0", true);
    activate("lightApplyButton");
    sent();
    const char *const form = "It must be three numbers, parted by blanks or a comma (0. 0. 1.).";
    const char *const finite = "Each of its three numbers must be finite.";
    const char *const zero = "Its three numbers must not all be 0: a direction needs a length.";
    // The range cases follow from storing floats: 1e-50 is too small for one and becomes 0, while
    // 1e39 exceeds the largest, about 3.4e38. Minus zero counts as 0. The word "inf" is refused
    // for its form, not for being infinite.
    const struct {
        const char *typed, *rule;
    } cases[] = {{"1 2", form},        {"1 2 3 4", form},        {"inf 0 0", form},  {"1,,2 3", form},
                 {"0 0 0", zero},      {"0, -0.0 0e9", zero},    {"1e-50 0 0", zero}, {"1e39 0 0", finite},
                 {"0 -1e400 1", finite}};
    for (const auto &c : cases) {
        for (int way = 0; way < 3; ++way) {  // Return, Apply, Return under Auto update
            main_settings.auto_update = way == 2;
            // Cleared on each round so that the comparison below demands exactly one message for
            // this attempt, not one among earlier ones.
            gui_calls().clear();
            type("lightDirectionTextField", c.typed, way != 1);
            if (way == 1) activate("lightApplyButton");
            const std::string what = std::string(c.typed) + " way " + std::to_string(way);
            EXPECT_EQ(sent(), "") << what;
            EXPECT_EQ(shown_messages(),
                      std::vector<std::string>{std::string("0 The direction \"") + c.typed + "\" was not taken.  " +
                                               c.rule})
                << what;
            // The working copy is checked rather than the stored layout, because a refused
            // direction must not get even that far.
            const LightSetting &l = light_working().light[0];
            EXPECT_EQ(l.x, 0.0f) << what;
            EXPECT_EQ(l.y, 1.0f) << what;
            EXPECT_EQ(l.z, 0.0f) << what;
            EXPECT_EQ(text_of("lightDirectionTextField"), c.typed) << what << ": the text stays to be mended";
        }
    }
    // Auto update was left on by the last round; it goes off so that the mended text is taken by
    // Apply and not before.
    main_settings.auto_update = 0;
    // Mended, it is taken.
    type("lightDirectionTextField", "3.4e38, 0 -2", false);
    activate("lightApplyButton");
    // Only the front of the command is matched, since the values are checked as floats below.
    // 3.4e38 is just under the largest float, so it still counts as finite.
    EXPECT_NE(sent().find("lightsrc 1 on  directional 1.00 1.00 1.00"), std::string::npos);
    EXPECT_EQ(light_layout(1)->light[0].x, 3.4e38f);
    EXPECT_EQ(light_layout(1)->light[0].z, -2.0f);
    gui_messages_quiet(false);
}

TEST_F(LightWindow, WindowsSwitchAndTheEngineCopiesLighting) {
    show();
    main_settings.auto_update = 1;
    toggle("lightBasicEye", true);
    sent();
    // "Lightsrc: 0 2": window 1's lighting to window 3.
    const char *line = "Lightsrc: 0 2\n";
    // The line is handed over as if the engine had printed it. Its window numbers count from 0, so
    // "0 2" means window 1 to window 3.
    engine_output_received(line, std::strlen(line));
    EXPECT_EQ(light_layout(3)->layout, 1);
    EXPECT_EQ(light_saved(3, 0), 0) << "a copy is not marked for the settings";
    set_active_window(3, 0);
    EXPECT_EQ(sent(), "") << "the engine keeps each window's lights";
    EXPECT_TRUE(is_set("lightBasicEye"));
    // This copies window 2, still Standard, over window 3, which is now active, so the toggles
    // must change without any further action.
    line = "Lightsrc: 1 2\n";
    engine_output_received(line, std::strlen(line));
    EXPECT_TRUE(is_set("lightBasicStandard")) << "the active window's controls change at once";
    EXPECT_EQ(sent(), "");
    lightSendWindow(1);
    // Window 1 is sent while window 3 is active, so the command first names its window. No redraw
    // follows, and the exact comparison would show one.
    EXPECT_EQ(sent(), "winset 1 nocopy\n" + EYE_LINES);
    EXPECT_EQ(light_working().layout, 0) << "the working copy stays";
    // Copies to window 17 and from window 0 are asked for; window 2 must still be Standard
    // afterwards.
    lightCopyWindow(1, 17);
    lightCopyWindow(0, 2);
    EXPECT_EQ(light_layout(2)->layout, 0);
}

TEST_F(LightWindow, DismissDropsEditsAndResetGoesBack) {
    show();
    toggle("lightBasicCustom", true);
    toggle("lightSelect1", true);
    toggle("lightPropOn", false);
    activate("lightDismissButtton");
    EXPECT_FALSE(light_window_up());
    EXPECT_EQ(light_working().layout, 0);
    show();
    EXPECT_TRUE(is_set("lightBasicStandard"));
    // Eye is chosen while Auto update is off, so it stays in the working copy. The exact
    // comparison after Reset would show its lines had they been sent.
    toggle("lightBasicEye", true);
    main_settings.auto_update = 1;
    activate("lightResetButton");
    EXPECT_TRUE(is_set("lightBasicStandard"));
    EXPECT_EQ(sent(), STANDARD_LINES + "redraw\n") << "Reset applies under Auto update";
}

TEST_F(LightWindow, SettingsRoundTrip) {
    // The text mixes good lines with ones to be passed over or read in part: a light number 9
    // where there are eight, a window 17, an unknown layout word, and unknown words for a light's
    // state and type.
    std::string text =
        "main.version        Korvex 4.1.1\n"
        "light.visible       false\n"
        "light.geometry      600x400+10+20\n"
        "light.layout        2   custom\n"
        "light.customlight   2   3 on  eye   0.100 -0.200 -0.900  0.70\n"
        "light.customlight   2   9 on  dir 0 0 1 1\n"
        "light.layout        17   eye\n"
        "light.layout        4   bogus\n"
        "light.customlight   4   1 nope xyz 0 0 -1 0.3\n";
    config_free();
    config_parse_text(text.data(), text.size());
    lightReadConfig();
    EXPECT_STREQ(light_geometry(), "600x400+10+20") << "a saved size comes back as it was";
    EXPECT_EQ(light_layout(2)->layout, 2);
    EXPECT_EQ(light_layout(4)->layout, 0) << "another word leaves the layout";
    // The line for window 4 is not thrown away: "nope" reads as off and "xyz" as type 1, ambient,
    // while the brightness 0.3 is kept. It therefore comes out again below as "off amb" with 0.30.
    EXPECT_EQ(light_layout(4)->light[0].on, 0);
    EXPECT_EQ(light_layout(4)->light[0].type, 1);
    const LightSetting &l = light_layout(2)->light[2];
    EXPECT_EQ(l.on, 1);
    EXPECT_EQ(l.type, 3);
    EXPECT_FLOAT_EQ(l.brightness, 0.7f);
    // Written from the shell when it has a window.
    char geometry[80] = "600x400+10+20";
    int visible = 0;
    Widget shell = find("lightShell");
    // Once the shell has an X window its real geometry is written, which may differ from the saved
    // text, so the expected line is built from the same source. Before that the saved text is
    // written back unchanged.
    if (XtWindow(shell)) get_window_geometry(shell, geometry, &visible);
    config_free();
    lightWriteConfig();
    // Window 17 and light 9 leave no trace. Window 4 is written although its layout word was
    // refused, because its light 1 was changed; layout 0 is written as "directional".
    const std::string expected =
        "light.visible       false\n"
        "light.geometry      " + std::string(geometry) + "\n"
        "light.layout        2   custom\n"
        "light.customlight   2   3 on  eye   0.100 -0.200 -0.900  0.70\n"
        "light.layout        4   directional\n"
        "light.customlight   4   1 off amb   0.000  0.000 -1.000  0.30\n";
    std::string written = config_format();
    EXPECT_EQ(written, expected);
    config_free();
    // lightWriteConfig() writes no version line, so it is put back to make the text start like the
    // one read first. Reading and writing once more must then give identical text.
    written = "main.version        Korvex 4.1.1\n" + written;
    config_parse_text(written.data(), written.size());
    lightReadConfig();
    config_free();
    lightWriteConfig();
    EXPECT_EQ(config_format(), expected);
}

TEST(LightGeometry, SavedSizesComeBackNeverBelowTheMinimum) {
    struct Case {
        const char *saved, *used;
    } cases[] = {{"600x400+10+20", "600x400+10+20"}, {"100x50+1+2", "446x298+1+2"}, {"0x0+3+4", "446x298+3+4"},
                 {"+40+50", "+40+50"},               {"junk", "+16+96"},          {"600x400-10+20", "+16+96"},
                 {"", "+16+96"}};
    for (const Case &c : cases) {
        // Set afresh for each case, because a refused text leaves the buffer as it was: "junk",
        // the negative offset and the empty string all end as +16+96. A position without a size is
        // accepted as it stands.
        char g[80] = "+16+96";
        light_read_geometry(c.saved, g, sizeof g);
        EXPECT_STREQ(g, c.used) << c.saved;
    }
}

TEST_F(LightWindow, DragsTurnTheSceneOrTheSelectedLightAsSeen) {
    show();
    int w = m3d_width(), h = m3d_height();
    Dimension sw = 0, sh = 0;
    XtVaGetValues(find("lightShowForm"), XmNwidth, &sw, XmNheight, &sh, nullptr);
    EXPECT_EQ(w, sw);
    EXPECT_EQ(h, sh);
    // Turns surface pixels into the trackball's coordinates, from -1 to 1 with y pointing up: x =
    // 0 gives -1, x = w gives 1, and y = 0, the top row, gives 1.
    auto unit = [&](int px, int py) {
        return std::make_pair(2.0f * px / w - 1.0f, 1.0f - 2.0f * py / h);
    };
    // A move to the right turns the point nearest the viewer to the right.
    pointer(ButtonPress, 1, w / 2, h / 2);
    // The press sets the starting point and the motion does the turning. Moving an eighth of the
    // width from the middle is a step of 0.25 in trackball coordinates.
    pointer(MotionNotify, 0, w / 2 + w / 8, h / 2);
    pointer(ButtonRelease, 1, w / 2 + w / 8, h / 2);
    M3dMatrix r = light_rotation();
    M3dVector front = apply(r, m3d_vector(0, 0, 1));
    EXPECT_GT(front.x, 0.1f);
    EXPECT_NEAR(front.y, 0.0f, 0.01);
    EXPECT_EQ(sent(), "") << "turning the scene sends nothing";

    main_settings.auto_update = 1;
    toggle("lightBasicCustom", true);
    toggle("lightSelect1", true);
    sent();
    // A copy, because the drag overwrites the working light. "after" further down is a reference
    // instead, so it still gives the current values once the button is released.
    LightSetting before = light_working().light[0];
    M3dVector d0 = m3d_normalize(m3d_vector(before.x, before.y, before.z));
    int x0 = w / 3, y0 = h / 2, x1 = w / 3 + 7, y1 = h / 2 - 11;
    pointer(ButtonPress, 1, x0, y0);
    pointer(MotionNotify, 0, x1, y1);
    auto p0 = unit(x0, y0), p1 = unit(x1, y1);
    // The expected result uses the same trackball turn, applied after the scene's rotation r. The
    // stored direction is in scene coordinates, so it must satisfy r * after = t * r * d0; turning
    // it by t directly would look wrong in a turned scene.
    M3dMatrix t = m3d_trackball(p0.first, p0.second, p1.first, p1.second);
    const LightSetting &after = light_working().light[0];
    // As seen on the screen, the light turned with the pointer.
    M3dVector seen = apply(r, m3d_vector(after.x, after.y, after.z)), wanted = apply(t, apply(r, d0));
    EXPECT_NEAR(seen.x, wanted.x, 1e-5);
    EXPECT_NEAR(seen.y, wanted.y, 1e-5);
    EXPECT_NEAR(seen.z, wanted.z, 1e-5);
    // The light began with a length of about 1.86, from 1.40, 1.00 and 0.70; a drag leaves it with
    // a direction of length 1.
    EXPECT_NEAR(m3d_length(m3d_vector(after.x, after.y, after.z)), 1.0f, 1e-5);
    EXPECT_EQ(sent(), "") << "sent when the button is released";
    pointer(ButtonRelease, 1, x1, y1);
    // The command and the field give the engine and the next reading the
    // direction as it was turned, not one cut to two decimals.
    const std::string line = sent();
    float x, y, z;
    int end = 0;
    // The %n stores where the third number ended and is not counted in the result, hence 3. The
    // rest of the line can then be compared exactly, whatever number of digits was printed.
    ASSERT_EQ(std::sscanf(line.c_str(), "lightsrc 1 on  directional 1.00 1.00 1.00   %f %f %f%n", &x, &y, &z, &end), 3)
        << line;
    EXPECT_EQ(line.substr(static_cast<std::size_t>(end)), ";\nredraw\n");
    // Exact equality is intended: the printed text must carry enough digits to give back the same
    // float.
    EXPECT_EQ(x, after.x);
    EXPECT_EQ(y, after.y);
    EXPECT_EQ(z, after.z);
    ASSERT_EQ(std::sscanf(text_of("lightDirectionTextField").c_str(), "%f %f %f", &x, &y, &z), 3);
    EXPECT_EQ(x, after.x);
    EXPECT_EQ(y, after.y);
    EXPECT_EQ(z, after.z);
    M3dMatrix unturned = light_rotation();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(unturned.m[i], r.m[i]) << "a light's drag leaves the scene";
    // The press alone restores the view; no motion or release is needed.
    pointer(ButtonPress, 2, 5, 5);
    M3dMatrix back = light_rotation();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back.m[i], m3d_identity().m[i]) << "button 2: the start view";
}

// At its minimum size the window shows every control whole: the point
// in the middle of each belongs to it, and it lies inside the shell.
TEST_F(LightWindow, EveryControlIsSeenAtTheMinimumSize) {
    show();
    Widget shell = find("lightShell");
    Dimension sw = 0, sh = 0;
    XtVaGetValues(shell, XmNwidth, &sw, XmNheight, &sh, nullptr);
    // SetUp's geometry gives only a position, so the window opens at its minimum size, the same
    // 446x298 that too small saved sizes are raised to.
    EXPECT_EQ(sw, 446);
    EXPECT_EQ(sh, 298);
    Display *d = XtDisplay(shell);
    Window root = DefaultRootWindow(d);
    const char *names[] = {"lightBasicStandard", "lightBasicEye", "lightBasicCustom", "lightShowForm",
                           "lightSelectAll", "lightSelect1", "lightSelect4", "lightSelect5", "lightSelect8",
                           "lightPropOn", "lightTypeLabel", "lightTypeDirectional", "lightTypeEye", "lightTypeAmbient",
                           "lightDirectionLabel", "lightDirectionLabel2", "lightDirectionTextField",
                           "lightBrightnessLabel", "lightBrightnessScroll", "lightColorForm", "lightResetButton",
                           "lightDismissButtton", "lightApplyButton"};
    int shell_x = 0, shell_y = 0;
    Window child = 0;
    // All positions are converted to root window coordinates, so controls at different depths can
    // be compared directly.
    XTranslateCoordinates(d, XtWindow(shell), root, 0, 0, &shell_x, &shell_y, &child);
    for (const char *name : names) {
        Widget w = find(name);
        ASSERT_NE(w, nullptr) << name;
        Dimension ww = 0, wh = 0;
        XtVaGetValues(w, XmNwidth, &ww, XmNheight, &wh, nullptr);
        int x = 0, y = 0;
        XTranslateCoordinates(d, XtWindow(w), root, 0, 0, &x, &y, &child);
        // Whole inside its part of the window, so nothing is cut off.
        Widget part = w;
        // Climbs from the control to whichever of the three main forms holds it, since a control
        // can lie within the shell and still be clipped by its form. If none is met, the climb
        // ends at the shell.
        while (part && part != shell &&
               !(std::string(XtName(part)) == "lightInfoForm" || std::string(XtName(part)) == "lightAdvancedInfoForm" ||
                 std::string(XtName(part)) == "lightControlAreaForm"))
            part = XtParent(part);
        ASSERT_NE(part, nullptr) << name;
        Dimension pw = 0, ph = 0;
        XtVaGetValues(part, XmNwidth, &pw, XmNheight, &ph, nullptr);
        int px = 0, py = 0;
        XTranslateCoordinates(d, XtWindow(part), root, 0, 0, &px, &py, &child);
        // Two containments are checked together: the control within its form, and the form within
        // the shell.
        EXPECT_TRUE(ww > 0 && wh > 0 && x >= px && y >= py && x + ww <= px + pw && y + wh <= py + ph &&
                    px >= shell_x && py >= shell_y && px + pw <= shell_x + sw && py + ph <= shell_y + sh)
            << name << " at " << x - shell_x << "," << y - shell_y << " " << ww << "x" << wh << " in "
            << XtName(part);
        // The deepest window under the middle of the control.
        Window at = root;
        // Starting at the root, each translation reports the child window under the point, and the
        // loop goes down until there is none. That finds what is really on top, whichever client
        // owns it.
        int cx = x + ww / 2, cy = y + wh / 2, lx = 0, ly = 0;
        while (XTranslateCoordinates(d, root, at, cx, cy, &lx, &ly, &child) && child) at = child;
        // The window found may belong to a widget inside the control, so the parents are climbed
        // until the control is met. A window of another client gives no widget, and the check
        // fails.
        Widget hit = XtWindowToWidget(d, at);
        while (hit && hit != w) hit = XtParent(hit);
        EXPECT_EQ(hit, w) << name << " is covered by "
                          << (XtWindowToWidget(d, at) ? XtName(XtWindowToWidget(d, at)) : "another window");
    }
}

// The drawing surface shows the renderer's picture, and follows a change
// of the window's size.
TEST_F(LightWindow, TheSurfaceShowsThePreviewAndFollowsResizes) {
    show();
    Widget surface = find("lightShowForm");
    Display *d = XtDisplay(surface);
    // Returns how many pixels differ between the renderer's picture and the window. It also asks
    // that more than one pixel in twenty differ from the first, so two equally blank pictures
    // cannot pass.
    auto same = [&]() {
        int differ = 0;
        std::vector<unsigned long> pixels = light_preview_pixels(d, XtWindow(surface), &differ);
        long colours = std::count_if(pixels.begin(), pixels.end(), [&](unsigned long p) { return p != pixels[0]; });
        EXPECT_GT(colours, static_cast<long>(pixels.size() / 20)) << "a scene is drawn";
        return differ;
    };
    EXPECT_EQ(same(), 0);
    Dimension w0 = 0;
    XtVaGetValues(surface, XmNwidth, &w0, nullptr);
    XtVaSetValues(find("lightShell"), XmNwidth, 600, XmNheight, 420, nullptr);
    Dimension w1 = 0, h1 = 0;
    // The server's size notices arrive in their own time.
    for (int tries = 0; tries < 200; ++tries) {
        // Each round waits for the server to handle the requests, then processes the resulting
        // events. The loop ends as soon as the preview has the surface's size, and gives up after
        // 200 rounds of 10 ms, about two seconds.
        XSync(d, False);
        flush_events();
        XtVaGetValues(surface, XmNwidth, &w1, XmNheight, &h1, nullptr);
        if (m3d_width() == w1 && m3d_height() == h1) break;
        usleep(10000);
    }
    // Widening the shell to 600 must reach the surface too; without this check, a surface that
    // kept its old size would satisfy the comparisons that follow.
    EXPECT_GT(w1, w0);
    EXPECT_EQ(m3d_width(), w1);
    EXPECT_EQ(m3d_height(), h1);
    EXPECT_EQ(same(), 0);
}

}  // namespace
