// Light source lines and settings lines, and the real engine taking them.
#include <gtest/gtest.h>

#include <string>

#include "gui/controls/light_commands.h"
#include "tests/gui/gui_test_util.h"

namespace {

// The tail of the line for an unlit ambient light, which has a brightness but no direction. Lights
// 3 to 8 of the standard layout give this line.
const char *const AMBIENT_LINE = " off ambient     0.20 0.20 0.20;\n";

// Both ends are included, so (3, 8) gives six lines.
std::string ambient_lines(int from, int to) {
    std::string s;
    for (int n = from; n <= to; ++n) s += "lightsrc " + std::to_string(n) + AMBIENT_LINE;
    return s;
}

TEST(LightCommands, StartUpEyeAndOneLight) {
    // Entry 0 tells that the layout changed and entries 1 to 8 that the light of that number did.
    int none[9] = {};
    LightLayout l = light_standard_layout();
    // The third argument sends all eight lights whatever the flags say; the fourth adds a redraw,
    // but only when there are lines to send.
    EXPECT_EQ(light_command_text(l, none, 1, 0),
              "lightsrc 1 on  directional 1.00 1.00 1.00   -1.40 -1.00 -0.70;\n"
              "lightsrc 2 on  directional 1.00 1.00 1.00    1.40  1.00  0.70;\n" +
                  ambient_lines(3, 8));
    EXPECT_EQ(light_command_text(l, none, 0, 1), "") << "nothing changed: no redraw either";
    l.layout = 1;
    int layout_changed[9] = {1};
    EXPECT_EQ(light_command_text(l, layout_changed, 0, 1),
              "lightsrc 1 on  eye         1.00 1.00 1.00    0.00  0.00 -1.00;\n" + ambient_lines(2, 8) + "redraw\n");
    l.layout = 2;
    l.light[1].brightness = 0.5f;
    // Entry 2 stands for light 2, which is light[1] in the layout. Its brightness 0.5 is written
    // as equal red, green and blue.
    int second[9] = {0, 0, 1};
    EXPECT_EQ(light_command_text(l, second, 0, 1),
              "lightsrc 2 on  directional 0.50 0.50 0.50    1.40  1.00  0.70;\nredraw\n");
}

TEST(LightCommands, SettingsLinesRoundTrip) {
    LightLayout l = light_standard_layout();
    l.layout = 2;
    EXPECT_EQ(light_layout_setting(3, l), "3   custom");
    EXPECT_EQ(light_custom_setting(3, 1, l.light[0]), "3   1 on  dir  -1.400 -1.000 -0.700  1.00");
    EXPECT_EQ(light_custom_setting(3, 4, l.light[3]), "3   4 off amb   0.000  0.000 -1.000  0.20");
    int w = 0, n = 0, layout = 0;
    ASSERT_EQ(light_read_layout("3   custom", &w, &layout), 1);
    EXPECT_EQ(layout, 2);
    // The call still succeeds, and layout keeps the 2 left by the read before.
    EXPECT_EQ(light_read_layout("3   bogus", &w, &layout), 1) << "another word keeps the layout";
    EXPECT_EQ(layout, 2);
    EXPECT_EQ(light_read_layout("17   eye", &w, &layout), 0);
    LightSetting s{};
    ASSERT_EQ(light_read_custom("3   1 on  dir  -1.400 -1.000 -0.700  1.00", &w, &n, &s), 1);
    EXPECT_EQ(light_custom_setting(w, n, s), "3   1 on  dir  -1.400 -1.000 -0.700  1.00");
    // The unknown type word is read as type 1, ambient, rather than refusing the line.
    ASSERT_EQ(light_read_custom("2   5 off xyz  0.5 0.5 0.5  0.30", &w, &n, &s), 1);
    EXPECT_EQ(s.type, 1);
    EXPECT_EQ(s.on, 0);
    // Lights run from 1 to 8, so 9 is refused; the next line is refused because it stops after two
    // numbers.
    EXPECT_EQ(light_read_custom("2   9 on dir 0 0 1 1", &w, &n, &s), 0);
    EXPECT_EQ(light_read_custom("2   1 on dir 0 0", &w, &n, &s), 0);
}

TEST(LightCommands, TheEngineTakesTheLines) {
    int none[9] = {};
    LightLayout l = light_standard_layout();
    std::string script = light_command_text(l, none, 1, 0);
    l.layout = 1;
    script += light_command_text(l, none, 1, 1);
    l.layout = 2;
    // The values are on, type, the direction and the brightness. With types 3 and 1 added, the
    // script covers lines that the first two layouts do not give.
    l.light[2] = {1, 3, 0.1f, 0.2f, -0.9f, 0.7f};
    l.light[3] = {1, 1, 0, 0, 0, 0.4f};
    script += light_command_text(l, none, 1, 1) + "end\n";
    expect_engine_takes(KVX_KORVEXX, script);
}

}  // namespace
