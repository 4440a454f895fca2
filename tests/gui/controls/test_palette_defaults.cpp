// The palette's default colours: the settings' colour keys, the texts of
// the engine's "-bgfg" option, and the colour-name lookup.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "gui/controls/palette_defaults.h"
#include "gui/shell/config.h"
#include "tests/gui/gui_test_util.h"

namespace {

// The "-bgfg" texts after reading a settings text, or "none".
std::string bgfg_after(const std::string &settings) {
    palette_reset_defaults();
    config_free();
    config_parse_text(settings.data(), settings.size());
    palette_read_default_colors();
    config_free();
    char *bg = nullptr, *fg = nullptr;
    if (!paletteGetDefaultColors(&bg, &fg)) return "none";
    std::string out = std::string(bg) + " " + fg;
    std::free(bg);
    std::free(fg);
    return out;
}

TEST(PaletteDefaults, SettingsColourKeysGiveTheEngineColours) {
    struct Case {
        const char *settings, *expected;
    } cases[] = {
        {"", "none"},
        {"palette.geometry +1+2\npalette.activesquare 4\n", "none"},
        // colors1 holds packed 0x00BBGGRR background and foreground.
        {"palette.colors1 ff 80ff00\n", "0000ff 80ff00"},
        // Any colour key says the settings set colours; the defaults stay.
        {"palette.colors3 1 2 3 4 5 6 7 8 9 a\n", "ffffff 000000"},
        // Not colour keys: too short, no number, a number outside 1..4.
        {"palette.colors 1 2\npalette.colorsX 1 2\npalette.colors5 1 2\npalette.colors0 1 2\n", "none"},
        // A damaged value never makes a text longer than six digits.
        {"palette.colors1 7fffffff 1ffffff\n", "ffffff ffffff"},
        // A value that does not read leaves the defaults.
        {"palette.colors1 zz\n", "ffffff 000000"},
        // Colour keys of other sections are not the palette's.
        {"pc.colors1 ff 0\n", "none"},
    };
    for (const Case &c : cases) EXPECT_EQ(bgfg_after(c.settings), c.expected) << c.settings;
}

TEST(PaletteDefaults, ResourceColoursAreTheDefaultsTheSettingsDoNotReplace) {
    palette_reset_defaults();
    paletteSetDefaultColor(0, 16, 32, 48);
    paletteSetDefaultColor(1, 300, -4, 255);  // clamped to 0..255
    paletteSetDefaultColor(32, 1, 1, 1);      // ignored
    paletteSetDefaultColor(-1, 1, 1, 1);      // ignored
    EXPECT_EQ(palette_default_color(0), 0x302010u);
    EXPECT_EQ(palette_default_color(1), 0xff00ffu);
    EXPECT_EQ(palette_default_color(2), 0x0000ffu);
    EXPECT_EQ(palette_default_color(31), 0xff0082u);
    std::string settings = "palette.colors2 1 2 3 4 5 6 7 8 9 a\n";
    config_free();
    config_parse_text(settings.data(), settings.size());
    palette_read_default_colors();
    config_free();
    char *bg = nullptr, *fg = nullptr;
    ASSERT_EQ(paletteGetDefaultColors(&bg, &fg), 1);
    EXPECT_STREQ(bg, "302010");
    EXPECT_STREQ(fg, "ff00ff");
    std::free(bg);
    std::free(fg);
    palette_reset_defaults();
}

class ColourNames : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        const char *old = std::getenv("VEZODURIVA");
        had_old = old != nullptr;
        if (old) old_value = old;
        setenv("VEZODURIVA", dir.c_str(), 1);
    }
    void TearDown() override {
        if (had_old)
            setenv("VEZODURIVA", old_value.c_str(), 1);
        else
            unsetenv("VEZODURIVA");
        remove_tree(dir);
    }
    std::string lookup(const char *name) {
        int r = -1, g = -1, b = -1;
        int found = paletteLookupRGB(name, &r, &g, &b);
        return std::to_string(found) + " " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b);
    }
    std::string dir, old_value;
    bool had_old = false;
};

TEST_F(ColourNames, NamesAreFoundInTheInstalledColourFile) {
    // The part of a too-long line after its 199th character is read as a
    // line of its own.
    std::string long_line = std::string(199, 'x') + "  1   2   3\t\tlongtail";
    write_file(dir + "/rgb.txt",
               "!  1   1   1\t\tsnow\n"
               "255 250 250\t\tsnow\n"
               "  0   0 128\t\tnavy blue\n"
               " 12  34  56\t\tnavy blue\n"
               "  9   9   9\t\t tabbed\n"
               "short\n" +
                   long_line +
                   "\n"
                   " 70  80  90\t\tlast");
    struct Case {
        const char *name, *expected;
    } cases[] = {
        {"snow", "1 255 250 250"},     {"SNOW", "1 255 250 250"},   {"Navy Blue", "1 0 0 128"},
        {"tabbed", "1 9 9 9"},         {"longtail", "1 1 2 3"},     {"last", "1 70 80 90"},
        {"nosuchcolour", "0 0 0 0"},   {"", "0 0 0 0"},
    };
    for (const Case &c : cases) EXPECT_EQ(lookup(c.name), c.expected) << c.name;
}

TEST_F(ColourNames, AMissingOrClosedColourFileFindsNothing) {
    EXPECT_EQ(lookup("snow"), "0 0 0 0");
    write_file(dir + "/rgb.txt", "255 250 250\t\tsnow\n");
    // Whether this process may read the file decides, not the bits of
    // its owner or group.
    ASSERT_EQ(chmod((dir + "/rgb.txt").c_str(), 0004), 0);
    EXPECT_EQ(lookup("snow"), access((dir + "/rgb.txt").c_str(), R_OK) == 0 ? "1 255 250 250" : "0 0 0 0");
    ASSERT_EQ(chmod((dir + "/rgb.txt").c_str(), 0400), 0);
    EXPECT_EQ(lookup("snow"), "1 255 250 250");
    unsetenv("VEZODURIVA");
    EXPECT_EQ(lookup("snow"), "0 0 0 0");
}

}  // namespace
