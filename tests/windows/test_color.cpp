// Colours: the colour tables and their interpolation, palette files,
// colordef, colour names and the colour lookup file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/windows/windows_fixture.h"
#include "engine/windows/view.h"
#include "engine/windows/color.h"
#include "engine/windows/display_state.h"

namespace {

// Loads tables, palette files and user colours through the window layer, then reads back the
// palette in the display state and the messages printed. Palette indices 2 to 31 hold the user
// colours and 32 to 255 the loaded table, so both kinds of change are checked through the same two
// helpers. Several tests depend on the order of their steps: a refused load or definition is
// checked by finding the colours left by the step before it.
struct RGB {
    float r, g, b;
};

// The palette is stored by channel first, then by index, so one colour is gathered from three
// separate arrays.
RGB entry(int slot, int i)
{
    const ViewState &v = GetDisplayState(slot)->view;
    return {v.palette[0][i], v.palette[1][i], v.palette[2][i]};
}

// The interpolation steps its fraction by addition, in single precision.
constexpr double TOLERANCE = 1e-5;

// Looks at window slot 0 only, so the change under test must have been made there. The label and
// index go into the failure text because loops call this for many entries.
void expect_color(int i, RGB want, const char *what)
{
    RGB got = entry(0, i);
    EXPECT_NEAR(got.r, want.r, TOLERANCE) << what << " index " << i;
    EXPECT_NEAR(got.g, want.g, TOLERANCE) << what << " index " << i;
    EXPECT_NEAR(got.b, want.b, TOLERANCE) << what << " index " << i;
}

// Covers three ways of filling the table range: interpolated, in flat bands, and reversed from
// another table.
TEST_F(WindowsTest, ColourTablesFillTheLast224Entries)
{
    LoadColorTable(0, "hot");
    // Four segments of 56 entries, each ending on its control colour.
    expect_color(32, {0, 0, 1}, "hot");
    expect_color(87, {0, 1, 1}, "hot");
    expect_color(143, {0, 1, 0}, "hot");
    expect_color(199, {1, 1, 0}, "hot");
    expect_color(255, {1, 0, 0}, "hot");
    // Entry 60 is 28 steps into the first segment, 32 to 87. Its 56 entries make 55 steps with
    // both ends included, so green is 28/55, about 0.509.
    expect_color(60, {0, 28.0f / 55, 1}, "hot");

    LoadColorTable(0, "contoured");
    // No blending here: each of the four colours holds for 56 entries, so blue covers 32 to 87 and
    // green starts at 88.
    const RGB bands[4] = {{0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    for (int band = 0; band < 4; ++band)
        for (int i = 32 + 56 * band; i < 32 + 56 * (band + 1); ++i)
            expect_color(i, bands[band], "contoured");

    // Derives a new table from gray. The last argument turns reversal on, while -1 leaves a
    // setting alone.
    ColorTableDefine("grayup", "gray", nullptr, 0, -1, -1, -1, 1);
    LoadColorTable(0, "grayup");
    expect_color(32, {1, 1, 1}, "reversed gray");
    expect_color(255, {0, 0, 0}, "reversed gray");
    EXPECT_TRUE(ColorTableFind("gray")->predefined);
    EXPECT_FALSE(ColorTableFind("gray")->reverse) << "the source is unchanged";

    // User colours fill 2..31; 0 and 1 stay.
    const float *red = GetUserColor(1);
    // User colour n sits at palette index n + 1, hence 1 at index 2 and 30 at index 31.
    expect_color(2, {red[0], red[1], red[2]}, "user colour 1");
}

TEST_F(WindowsTest, PalettesComeFromTheLast768BytesOfAFile)
{
    // The process id keeps test processes running at the same time from sharing the file.
    std::string path = std::string("/tmp/kvx_palette_") + std::to_string(getpid());
    // 1000 bytes is 232 more than a palette, so a reader that took the first 768 bytes would give
    // other colours: entry 32 would start with byte 0 instead of 232.
    std::vector<unsigned char> bytes(1000);
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<unsigned char>(k % 251);
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    LoadColorTable(0, path.c_str());
    // Triples start at byte 232 and the first goes to entry 32. The last step, i = 222, reads
    // bytes 898 to 900 for entry 254.
    for (int i = 0; i < 224; i += 37)
        expect_color(32 + i, {bytes[232 + 3 * i] / 255.0f, bytes[233 + 3 * i] / 255.0f, bytes[234 + 3 * i] / 255.0f},
                     "palette file");

    // Puts known colours in place, so that the two failing loads below can be seen to leave the
    // palette as it was.
    LoadColorTable(0, "hot");
    f = fopen(path.c_str(), "wb");
    // 700 bytes is short of the 768 needed, so the load is refused as a whole.
    fwrite(bytes.data(), 1, 700, f);
    fclose(f);
    Output o = capture([&] { LoadColorTable(0, path.c_str()); });
    EXPECT_EQ(o.err, "Korvex Error: (ReadPaletteFile) -- Bad palette size.\n");
    expect_color(32, {0, 0, 1}, "unchanged");
    remove(path.c_str());
    // A name that matches no table is tried as a file path, which is why the error comes from the
    // palette reader.
    o = capture([] { LoadColorTable(0, "no-such-table-or-file"); });
    EXPECT_EQ(o.err, "Korvex Error: (ReadPaletteFile) -- Cannot read palette\n");
    expect_color(255, {1, 0, 0}, "unchanged");
}

TEST_F(WindowsTest, ColordefScalesAndRefuses)
{
    // The cases run in order on the same colour, and a refused one expects what the case before it
    // stored. Scaling divides: 255 / 255 gives 1, and 2 with scale 1 is divided by 2 instead. The
    // 0.5 values are stored as given despite scale 7, not as 0.071.
    struct Case {
        int n;
        float r, g, b, scale;
        const char *out, *err;
        RGB stored;
    } cases[] = {
        {3, 255, 0, 0, 255, "", "", {1, 0, 0}},
        {3, 2, 0, 0, 1,
         "Scale argument is smaller than one or more of the rgb values. Using the maximum as the new scale "
         "value.\n\n",
         "", {1, 0, 0}},
        {3, 0.5f, 0.5f, 0.5f, 7, "", "", {0.5f, 0.5f, 0.5f}},
        {31, 1, 1, 1, 0, "", "Korvex Error: colordef: Invalid color number: 31.  Must be 1-30.\n\n", {0.5f, 0.5f, 0.5f}},
        {3, -1, 0, -2, 0, "",
         "Korvex Error: colordef: Invalid red value -1.000000blue value -2.000000.  Must be non-negative.\n\n",
         {0.5f, 0.5f, 0.5f}},
    };
    for (const Case &c : cases) {
        Output o = capture([&] { colordef(0, c.n, c.r, c.g, c.b, c.scale); });
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
        // User colour 3 is palette index 4. It is checked even for the case that names colour 31,
        // to show that nothing else was touched.
        expect_color(4, c.stored, "user colour 3");
        // The definition also reaches the user colours kept outside the window's palette. Exact
        // comparison works because 0, 0.5 and 1 have exact float values.
        const float *shared = GetUserColor(3);
        EXPECT_EQ(shared[0], c.stored.r);
    }
    Output o = capture([] { ShowColors(); });
    EXPECT_NE(o.out.find("\n3 0.500 0.500 0.500\n"), std::string::npos);
    // Finding the text at position 0 with rfind is a test for how the output starts.
    EXPECT_EQ(o.out.rfind("Colors:\nbg ", 0), 0u);
}

TEST_F(WindowsTest, ColourNamesAreAddedAndReassigned)
{
    EXPECT_EQ(ColorNameToIndex(0, "grey"), 10);
    EXPECT_EQ(ColorNameToIndex(0, "Grey"), -1) << "case matters";
    // An empty name has its own result, -2, apart from the -1 of an unknown name.
    EXPECT_EQ(ColorNameToIndex(0, ""), -2);
    EXPECT_EQ(ColorNameToIndex(20, "red"), -1) << "screen windows only";
    // The index passed is the palette's, but the message gives the user colour number, one lower:
    // 12 is reported as 11.
    Output o = capture([] { ColorNameAdd(0, 12, "red"); });
    EXPECT_EQ(o.out, "The color \"red\" has been reassigned to color index 11.\n");
    // Giving a name the index it already has prints nothing.
    o = capture([] { ColorNameAdd(0, 12, "red"); });
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(ColorNameToIndex(1, "red"), 2) << "each window has its own names";
    o = capture([] { ColorNameAdd(0, 3, std::string(60, 'a').c_str()); });
    EXPECT_NE(o.err.find("it is not a valid color name."), std::string::npos);
    // Forty additional names must fit, and the last one must still be found.
    for (int i = 0; i < 40; ++i)
        ColorNameAdd(0, 5, ("c" + std::to_string(i)).c_str());
    EXPECT_EQ(ColorNameToIndex(0, "c39"), 5);
    float r, g, b;
    EXPECT_EQ(ColorNameToRGB(0, "white", &r, &g, &b), 0);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(ColorNameToRGB(0, "black", &r, &g, &b), 0);
    EXPECT_EQ(g, 0);
    // Index 40 lies past the user colours, which end at 31, so no RGB value is returned for it.
    ColorNameAdd(0, 40, "far");
    EXPECT_EQ(ColorNameToRGB(0, "far", &r, &g, &b), -1);
}

TEST_F(WindowsTest, XColourNamesComeFromTheLookupFile)
{
    const char *old = getenv("VEZODURIVA");
    // Copied before the variable is changed, since the pointer from getenv may not survive setenv.
    std::string saved = old ? old : "";
    // The variable names the directory that holds rgb.txt, not the file itself.
    setenv("VEZODURIVA", KVX_SOURCE_DIR "/tests/windows/data", 1);
    struct Case {
        const char *name;
        int found;
        int rgb[3];
    } cases[] = {
        {"snow", 1, {255, 250, 250}},   {"ghost white", 1, {248, 248, 255}}, {"GHOSTWHITE", 1, {248, 248, 255}},
        {"royal Blue", 1, {65, 105, 225}}, {"deep", 1, {1, 2, 3}},           {"comment", 0, {0, 0, 0}},
        {"lastline", 0, {0, 0, 0}},     {"nothing", 0, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        int rgb[3] = {0, 0, 0};
        EXPECT_EQ(LookupXColorName(c.name, rgb), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(std::vector<int>(rgb, rgb + 3), std::vector<int>(c.rgb, c.rgb + 3)) << c.name;
        }
    }
    int rgb[3];
    setenv("VEZODURIVA", "/nowhere", 1);
    Output o = capture([&] { EXPECT_EQ(LookupXColorName("snow", rgb), 0); });
    EXPECT_EQ(o.err, "Korvex Error: Couldn't find color lookup file \"/nowhere/rgb.txt\".\n");
    // An unset variable gives a different message from a directory without the file.
    unsetenv("VEZODURIVA");
    o = capture([&] { EXPECT_EQ(LookupXColorName("snow", rgb), 0); });
    EXPECT_EQ(o.err.rfind("Korvex Error: You should set the VEZODURIVA environmental variable.", 0), 0u);
    // If the variable was not set at the start, the unsetenv above has already put things back.
    if (old)
        setenv("VEZODURIVA", saved.c_str(), 1);
}

TEST_F(WindowsTest, ColourTablesAreDefinedResetAndListed)
{
    // Each control point is four floats, position then red, green and blue, so these eight are two
    // points: red at 0 and blue at 1.
    const float points[] = {0, 1, 0, 0, 1, 0, 0, 1};
    ColorTableDefine("mine", nullptr, points, 2, 1, 0, -1, -1);
    // Reset applies to predefined tables only. For a user's table it is ignored with a message on
    // standard output, not an error.
    Output o = capture([] { ColorTableDefine("mine", nullptr, nullptr, 0, -1, -1, 1, -1); });
    EXPECT_EQ(o.out, "Color table \"mine\" is not a predefined color table. Ignoring reset option.\n");
    const float hot_points[] = {0, 1, 1, 1, 1, 1, 1, 1};
    // A predefined table can be overridden under its own name. Its count drops to 2 here, and the
    // reset below brings back the five points.
    ColorTableDefine("hot", nullptr, hot_points, 2, -1, -1, -1, -1);
    EXPECT_EQ(ColorTableFind("hot")->count, 2);
    ColorTableDefine("hot", nullptr, nullptr, 0, -1, -1, 1, -1);
    EXPECT_EQ(ColorTableFind("hot")->count, 5) << "a predefined table is rebuilt";
    float unsorted[] = {0.5f, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0};
    // Sorting by position must move whole groups of four: the positions 0.5, 0, 1 become 0, 0.5,
    // 1, which puts 0.5 at element 4.
    ColorTableSortPoints(unsorted, 3);
    EXPECT_EQ(unsorted[0], 0);
    EXPECT_EQ(unsorted[4], 0.5f);
    o = capture([] { ShowColorTables(); });
    EXPECT_EQ(o.out.rfind("Colortable Properties: (", 0), 0u);
    // The listed points begin at 0 and 0.25, the even spacing of five points, so this also shows
    // that hot was rebuilt with its own colours.
    EXPECT_NE(o.out.find("hot\n    equal=off, smooth= on, reverse=off\n    colors={0 0 0 1 0.25 0 1 1 "),
              std::string::npos);
}

}  // namespace
