// The palette editor on an X server: the colour commands it sends, the
// per-window palettes, the settings section, picking squares, the
// sliders, text fields and colour lookup, and the real engine taking the
// command texts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// Exercises the palette editor's state, the text it sends and its widgets. A window has 32 colours
// packed as 0x00BBGGRR: 0 is the background, 1 the foreground, and index n from 2 up goes out as
// "colordef n-1". Edits change the working colours; Apply sends the changed ones and makes them
// the applied colours. The fixture resets defaults, windows, callbacks and settings before a test
// and captures the commands. Most tests need no editor on screen; those that use its widgets call
// paletteShow first.
XtAppContext &app = kvxtest::driver_app;
Widget &top = kvxtest::driver_top;
using namespace kvxtest;

// Selects an index of the active window and sets its colour as the
// sliders would.
void edit(int index, int r, int g, int b) {
    // The old selection must be read before it is replaced, because palette_mark_selected takes it
    // as its argument.
    int previous = palette_editor_selected();
    palette_set_selected(index);
    palette_mark_selected(previous);
    palette_set_component(0, r);
    palette_set_component(1, g);
    palette_set_component(2, b);
}

uint32_t applied(int window, int index) { return palette_applied_color(window, index); }

// The callbacks are plain functions and cannot reach the fixture, so they record into globals,
// which SetUp clears.
std::vector<std::pair<int, long>> picks;
void record_pick(int index, unsigned long, long client) { picks.emplace_back(index, client); }
std::vector<int> changes;
void record_change(int *indices, int count) {
    for (int i = 0; i < count; ++i) changes.push_back(indices[i]);
}

class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        config_free();
        reset_window_table();
        window_table[1].open = window_table[1].in_use = 1;
        reset_main_settings();
        active_window = 1;
        // The defaults are put back before the windows are reset, so colours set as defaults by an
        // earlier test are gone by then.
        palette_reset_defaults();
        palette_reset_services();
        palette_reset_all();
        gui_calls().clear();
        picks.clear();
        changes.clear();
        capture.start();
    }
    void TearDown() override {
        capture.stop();
        // Dismiss also ends colour-select mode, so a request left open by one test does not reach
        // the next.
        palette_dismiss();
        config_free();
    }
    std::string sent() { return capture.take(); }
    CommandCapture capture;
};

TEST_F(PaletteTest, ApplySendsTheChangedColours) {
    // Background and foreground go out as fractions of 255, so 51 gives 0.2 and 1 gives
    // 0.00392157, and they add a redraw. Other colours stay 0..255 with a fixed 255 at the end. A
    // ';' joins the lines, but a foreground that comes alone has none before its redraw.
    struct Case {
        std::vector<std::vector<int>> edits;  // index, red, green, blue
        const char *text;
    } cases[] = {
        {{}, ""},
        {{{3, 10, 20, 30}}, "colordef 2 10 20 30 255\n"},
        {{{0, 255, 0, 0}}, "bg 1 0 0;\nredraw\n"},
        {{{1, 51, 102, 255}}, "fg 0.2 0.4 1\nredraw\n"},
        {{{5, 1, 2, 3}, {31, 4, 5, 6}}, "colordef 4 1 2 3 255;\ncolordef 30 4 5 6 255\n"},
        {{{1, 0, 0, 1}, {2, 7, 8, 9}}, "fg 0 0 0.00392157;\ncolordef 1 7 8 9 255;\nredraw\n"},
        {{{4, 0, 0, 255}}, ""},  // the colour it had: nothing to send
    };
    for (const Case &c : cases) {
        // The cases must not build on one another, and what the reset and the edits may have sent
        // is dropped before Apply.
        palette_reset_all();
        for (const std::vector<int> &e : c.edits) edit(e[0], e[1], e[2], e[3]);
        sent();
        paletteApply();
        EXPECT_EQ(sent(), c.text);
        paletteApply();
        EXPECT_EQ(sent(), "") << "sent colours are not sent again";
    }
}

TEST_F(PaletteTest, StartUpAllAndWindowPrefixTexts) {
    edit(3, 1, 2, 3);
    edit(0, 0, 0, 0);
    // The applied colours are set by hand instead of through paletteApply, which would send the
    // edits and clear their marks before the text is asked for.
    palette_window(1)->applied[3] = palette_window(1)->working[3];
    palette_window(1)->applied[0] = 0;
    EXPECT_EQ(palette_command_text(0, 1, 1), "bg 0 0 0;\ncolordef 2 1 2 3 255;\n");
    // The call above cleared the marks of 0 and 3. Marking the foreground by hand now gives a text
    // with that one line, although its colour is still the default black.
    palette_window(1)->changed[1] = 1;
    EXPECT_EQ(palette_command_text(0, 1, 1), "fg 0 0 0;\n") << "at start-up the foreground alone keeps its ';'";
    std::string all = palette_command_text(1, 0, 0);
    // rfind with position 0 tests for a beginning. The first colordef is index 2, default red, and
    // the last is index 31, whose 0xff0082 reads as 130 0 255.
    EXPECT_EQ(all.rfind("winset 1;\nbg 0 0 0;\nfg 0 0 0;\ncolordef 1 255 0 0 255;\n", 0), 0u) << all;
    EXPECT_NE(all.find("colordef 30 130 0 255 255;\n"), std::string::npos) << "with bg and fg every line has ';'";
    EXPECT_EQ(all.find("redraw"), std::string::npos);
    // A colordef line has at most 29 characters, as in "colordef 30 255 255 255 255;" and its line
    // end, so the thirty of them stay within 870.
    EXPECT_LT(all.size(), 1000u);
}

TEST_F(PaletteTest, PickingSquaresAndGaps) {
    // A grid of 370 x 135: cells 60 x 25, squares 50 x 15 from (10, 10).
    struct Case {
        // The index is 2 + 6 * row + column, so row 2, column 3 gives 17 and row 4, column 5 gives
        // 31. The far edges still belong to a square: x = 60 hits, x = 61 misses.
        int x, y, index;
    } cases[] = {{10, 10, 2},   {60, 25, 2},  {61, 25, -1}, {60, 26, -1}, {10 + 3 * 60 + 5, 10 + 2 * 25 + 5, 17},
                 {369, 134, -1}, {9, 30, -1},  {10 + 5 * 60, 10 + 4 * 25, 31}, {10 + 6 * 60, 10, -1}};
    for (const Case &c : cases) EXPECT_EQ(palette_grid_index(c.x, c.y, 370, 135), c.index) << c.x << "," << c.y;
    // The output area 70 high: rows of 30, squares 25 high.
    EXPECT_EQ(palette_output_index(15, 15, 370, 70), 0);
    // The second row starts at 10 + 30 = 40, so y = 45 is inside it, while y = 37 lies past the
    // first square's end at 35.
    EXPECT_EQ(palette_output_index(15, 45, 370, 70), 1);
    EXPECT_EQ(palette_output_index(15, 37, 370, 70), -1) << "the gap between them";
    // An area smaller than the margin of 10 leaves no width or height for cells; the answer must
    // be -1, with no division by an empty cell.
    EXPECT_EQ(palette_grid_index(20, 20, 5, 5), -1) << "no cells at all";
}

TEST_F(PaletteTest, AutoUpdatePickAppliesTheEditFirstWithoutTheSelectCallback) {
    paletteSelectColor(3, "Selecting single color for Block plot.", record_pick, 7);
    paletteAddChangedCallback(record_change);
    EXPECT_EQ(palette_editor_selected(), 3);
    main_settings.auto_update = 1;
    // Colour 3 is green by default, so changing red to 9 leaves 9 255 0 waiting to be sent.
    palette_set_component(0, 9);
    sent();
    // The pick first applies the waiting edit of 3, which calls the changed callback but not the
    // select callback. The request is then answered once, with the new index 17 and the client
    // value 7.
    palette_pick(17);
    EXPECT_EQ(sent(), "colordef 2 9 255 0 255\n");
    EXPECT_EQ(changes, (std::vector<int>{3}));
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], std::make_pair(17, 7L));
    EXPECT_EQ(palette_editor_selected(), 17);
    main_settings.auto_update = 0;
    palette_pick(4);
    EXPECT_EQ(picks.size(), 1u) << "without Auto update a pick only selects";
    paletteApply();
    EXPECT_EQ(picks.size(), 2u) << "Apply answers the request";
    palette_dismiss();
    paletteApply();
    EXPECT_EQ(picks.size(), 2u) << "Dismiss ends colour-select mode";
}

TEST_F(PaletteTest, WindowsCopySwapAndReset) {
    window_table[2].open = window_table[3].open = 1;
    edit(0, 0, 0, 255);
    edit(6, 1, 1, 1);
    paletteApply();
    // The destination comes first: window 3 takes the colours of window 1.
    paletteCopyWindow(3, 1);
    EXPECT_EQ(applied(3, 6), 0x010101u);
    // The copy marks just the colours that differ: window 3 had a white background and gets a blue
    // one, while the foreground is black in both.
    EXPECT_EQ(palette_window(3)->changed[0], 1) << "the background differs";
    EXPECT_EQ(palette_window(3)->changed[1], 0);
    // The engine's "Palette: 0 2": window 1 to window 3 (0-based).
    palette_reset_all();
    edit(9, 2, 2, 2);
    paletteApply();
    const char copy[] = "Palette: 0 2\n";
    // The length leaves out the array's ending zero, so the reader gets the characters of the line
    // alone.
    engine_output_received(copy, sizeof copy - 1);
    EXPECT_EQ(applied(3, 9), 0x020202u);
    // "menu invert, winset=2" swaps window 2's background and foreground.
    const char invert[] = "menu invert, winset=2\n";
    engine_output_received(invert, sizeof invert - 1);
    EXPECT_EQ(applied(2, 0), 0u);
    EXPECT_EQ(applied(2, 1), 0xffffffu);
    EXPECT_EQ(applied(1, 0), 0xffffffu);
    paletteResetWindow(3);
    EXPECT_EQ(applied(3, 9), palette_default_color(9));
    // Nothing is checked after these calls with window numbers 0 and 17; they just have to return.
    paletteResetWindow(0);
    paletteCopyWindow(0, 1);
    paletteSwapColors(17);
}

TEST_F(PaletteTest, ResetAndKorvexDefaults) {
    edit(5, 1, 2, 3);
    // Dropping the edits brings the working colour back to the default, and the Apply below then
    // finds nothing to send.
    palette_reset_edits();
    EXPECT_EQ(palette_window(1)->working[5], palette_default_color(5));
    sent();
    paletteApply();
    EXPECT_EQ(sent(), "");
    // A reset window takes the current defaults, so window 1 gets a black background here. The
    // Korvex defaults below ignore that and bring back white, and they send their text without an
    // Apply.
    paletteSetDefaultColor(0, 0, 0, 0);
    paletteResetWindow(1);
    edit(7, 0, 0, 0);
    paletteApply();
    sent();
    palette_korvex_defaults();
    EXPECT_EQ(sent(), "bg 1 1 1;\ncolordef 6 255 255 0 255;\nredraw\n");
}

TEST_F(PaletteTest, SettingsColoursAndRoundTrip) {
    // ff0000ff loses its top byte and becomes 0x0000ff, which is red. In 123456 the red part is
    // the last byte, 0x56 = 86, and 86 / 255 gives the 0.337255 expected below.
    std::string text = "palette.colors1 ff0000ff 123456\npalette.activesquare 12\n";
    config_parse_text(text.data(), text.size());
    paletteReadConfig();
    EXPECT_EQ(applied(1, 0), 0x0000ffu) << "only the 24 colour bits are kept";
    EXPECT_EQ(applied(1, 1), 0x123456u);
    EXPECT_EQ(applied(2, 0), 0xffffffu) << "other windows keep white and black";
    EXPECT_EQ(applied(2, 1), 0u);
    EXPECT_EQ(palette_default_color(1), 0x123456u);
    EXPECT_EQ(palette_editor_selected(), 12);
    EXPECT_EQ(palette_command_text(0, 1, 1), "bg 1 0 0;\nfg 0.337255 0.203922 0.0705882;\n");
    config_free();
    // The ten values of colors3 fill the indices 12 to 21, so 12 gets 1 and 21 gets 10.
    text = "palette.colors3 1 2 3 4 5 6 7 8 9 a\npalette.activesquare 40\npalette.colors5 1\n";
    config_parse_text(text.data(), text.size());
    paletteReadConfig();
    EXPECT_EQ(applied(1, 12), 1u);
    EXPECT_EQ(applied(1, 21), 10u);
    EXPECT_EQ(palette_editor_selected(), 12) << "40 is no index";
    paletteWriteConfig();
    std::string written = config_format();
    EXPECT_NE(written.find("colors3"), std::string::npos) << written;
    std::string saved = written;
    // The settings are emptied before the written text is parsed, so the colours checked below
    // come from that text.
    config_free();
    config_parse_text(saved.data(), saved.size());
    paletteReadConfig();
    for (int i = 0; i < 32; ++i) EXPECT_EQ(applied(1, i), i >= 12 && i <= 21 ? unsigned(i - 11) : palette_default_color(i));
}

TEST(PalettePixels, LayoutsOfTheVisualAndTheColourCube) {
    // Components are clamped to 0..1, then scaled to a byte and cut, so 0.5 gives 127. Masks
    // narrower than a byte drop low bits (127 becomes 15 in five bits); wider ones are filled with
    // zeros, which is why full red in ten bits is 0x3fc and not 0x3ff.
    struct Case {
        unsigned long red, green, blue;  // the visual's masks
        int kind;
        double r, g, b;
        unsigned long pixel;
    } cases[] = {
        {0xff0000, 0xff00, 0xff, PIXEL_RGB, 1, 0.5, 0, 0xff7f00},
        {0xff0000, 0xff00, 0xff, PIXEL_RGB, 1.5, -0.2, 0.2, 0xff0033},  // clamped components
        {0xff, 0xff00, 0xff0000, PIXEL_BGR, 1, 0.5, 0, 0x007fff},
        {0xf800, 0x07e0, 0x001f, PIXEL_MASKS, 1, 1, 1, 0xffff},
        {0xf800, 0x07e0, 0x001f, PIXEL_MASKS, 0.5, 0.5, 0.5, 0x7bef},
        {0xf800, 0x07e0, 0x001f, PIXEL_MASKS, 1, 0, 0, 0xf800},
        {0x3ff00000, 0xffc00, 0x3ff, PIXEL_MASKS, 1, 0, 0, 0x3fc00000},  // wider than a byte
        {0xff0000, 0xff00, 0xff00, PIXEL_MASKS, 0, 0, 1, 0xff00},         // shifts not of either order
        {0, 0, 0, PIXEL_CUBE, 1, 1, 1, 63},
        {0, 0, 0, PIXEL_CUBE, 0.5, 0.5, 0.5, 42},
        {0, 0, 0, PIXEL_CUBE, 0.16, 0.17, 0.5, 0 * 16 + 1 * 4 + 2},
    };
    for (const Case &c : cases) {
        PalettePixelLayout l = palette_pixel_layout(c.red, c.green, c.blue);
        EXPECT_EQ(l.kind, c.kind) << std::hex << c.red;
        EXPECT_EQ(palette_layout_pixel(l, c.r, c.g, c.b), c.pixel) << std::hex << c.red << " " << c.r;
    }
    // Full red is 3 * 16 = 48 cells after the start at 100; full blue below is 3 cells after 7.
    EXPECT_EQ(palette_cube_pixel(1, 0, 0, 100), 148u) << "the cube starts at the first private cell";
    EXPECT_EQ(palette_cube_pixel(0, 0, 1, 7), 10u);
}

TEST(PaletteGeometry, SavedSizesComeBackNeverBelowTheMinimum) {
    // Width and height are raised separately to 215 and 550; the position stays as it was, and a
    // text without a size is left alone.
    struct Case {
        const char *saved, *used;
    } cases[] = {{"600x400+10+20", "600x550+10+20"}, {"0x0+1+2", "215x550+1+2"}, {"300x600-5-6", "300x600-5-6"},
                 {"+100+250", "+100+250"},          {"700x800", "700x800"}};
    for (const Case &c : cases) {
        // The geometry is changed in place and can grow, as "0x0+1+2" does when it becomes
        // "215x550+1+2", so the buffer needs more room than the saved text.
        char g[80];
        std::snprintf(g, sizeof g, "%s", c.saved);
        palette_clamp_geometry(g, sizeof g);
        EXPECT_STREQ(g, c.used) << c.saved;
    }
}

TEST_F(PaletteTest, EditorControls) {
    paletteShow();
    ASSERT_TRUE(palette_editor_up());
    Widget red = find("paletteRedScrollBar");
    ASSERT_NE(red, nullptr);
    palette_set_selected(8);
    // Loading the window fills the fields from the selected colour 8, whose default is 255 136 0.
    paletteLoadWindow(1);
    EXPECT_EQ(text_of("paletteRedTextField"), "255");
    EXPECT_EQ(text_of("paletteGreenTextField"), "136");
    XmScrollBarCallbackStruct cb = {};
    cb.reason = XmCR_DRAG;
    cb.value = 40;
    // The drag callback is called directly with the new value; the slider itself is not moved, so
    // the check is on the field and the working colour.
    XtCallCallbacks(red, XmNdragCallback, &cb);
    EXPECT_EQ(text_of("paletteRedTextField"), "40");
    EXPECT_EQ(palette_window(1)->working[8], 0x008828u);
    // Setting the string runs the field's value-changed callback as typing would, so the colour
    // follows without a further call. 300 is outside 0..255 and must leave blue at 0.
    XmTextFieldSetString(find("paletteBlueTextField"), const_cast<char *>("300"));
    EXPECT_EQ(palette_window(1)->working[8], 0x008828u) << "300 is ignored";
    XmTextFieldSetString(find("paletteBlueTextField"), const_cast<char *>("16"));
    EXPECT_EQ(palette_window(1)->working[8], 0x108828u);
    int value = 0, size = 0, inc = 0, page = 0;
    // Motif returns all four numbers together; the position is the one that matters here, and it
    // must follow the text field.
    XmScrollBarGetValues(find("paletteBlueScrollBar"), &value, &size, &inc, &page);
    EXPECT_EQ(value, 16);
    sent();
    ASSERT_TRUE(activate_widget(find("paletteApplyButton")));
    EXPECT_EQ(sent(), "colordef 7 40 136 16 255\n");
    ASSERT_TRUE(activate_widget(find("paletteDismissButton")));
    EXPECT_FALSE(palette_editor_up());
}

// Types digits into a field key by key, as the user does: each key press
// goes in at the cursor, which moves on.
void type_keys(Widget field, const std::string &digits) {
    for (char digit : digits) {
        XKeyEvent event = {};
        event.type = KeyPress;
        event.display = XtDisplay(field);
        // The widget has no X window until it is realized, so the editor must be shown before keys
        // are typed.
        event.window = XtWindow(field);
        event.root = DefaultRootWindow(event.display);
        event.time = CurrentTime;
        event.same_screen = True;
        // For a digit the keysym's name is the digit itself, so a string of one character is
        // enough to find its key code.
        const char name[2] = {digit, '\0'};
        event.keycode = XKeysymToKeycode(event.display, XStringToKeysym(name));
        // The insert action is called directly, so the field needs no keyboard focus and no event
        // passes through the server.
        XtCallActionProc(field, "self-insert", reinterpret_cast<XEvent *>(&event), nullptr, 0);
    }
}

// A number typed into a component's field stays as typed, the cursor
// after it; the slider shows it and the colour takes it.
TEST_F(PaletteTest, TypingIntoAComponentFieldKeepsTheField) {
    paletteShow();
    palette_set_selected(2);
    paletteLoadWindow(1);
    struct Case {
        const char *field, *bar;
        int component;
    } cases[] = {{"paletteRedTextField", "paletteRedScrollBar", 0},
                 {"paletteGreenTextField", "paletteGreenScrollBar", 1},
                 {"paletteBlueTextField", "paletteBlueScrollBar", 2}};
    for (const Case &c : cases) {
        Widget field = find(c.field);
        ASSERT_NE(field, nullptr) << c.field;
        // The field is emptied first, so the keys make the number 128 and are not added to the old
        // one.
        XmTextFieldSetString(field, const_cast<char *>(""));
        // The colour is updated at 1, 12 and 128. If an update wrote the field again the cursor
        // could jump, so its position after the third digit is checked as well.
        type_keys(field, "128");
        EXPECT_EQ(text_of(c.field), "128");
        EXPECT_EQ(XmTextFieldGetInsertionPosition(field), 3) << c.field;
        int value = 0, size = 0, inc = 0, page = 0;
        XmScrollBarGetValues(find(c.bar), &value, &size, &inc, &page);
        EXPECT_EQ(value, 128) << c.bar;
        // Red is the lowest byte, so shifting by 8 * component brings the edited part down to be
        // compared with 128.
        EXPECT_EQ((palette_window(1)->working[2] >> (8 * c.component)) & 0xffu, 128u) << c.field;
    }
    EXPECT_EQ(text_of("paletteRedTextField"), "128") << "fields edited later leave the others alone";
    sent();
    paletteApply();
    EXPECT_EQ(sent(), "colordef 1 128 128 128 255\n");
}

TEST_F(PaletteTest, ColourLookupByName) {
    std::string dir = make_temp_dir();
    write_file(dir + "/rgb.txt", "! comment\n255 250 250\t\tsnow\n  0   0 128\t\tnavy blue\n1 2\n");
    // The lookup reads rgb.txt in the directory this variable names.
    setenv("VEZODURIVA", dir.c_str(), 1);
    palette_set_selected(4);
    // Blanks around the name and the case of its letters do not matter. Navy blue is 0 0 128, and
    // its blue lands in the top byte as 0x800000.
    EXPECT_EQ(palette_lookup_color("  Navy Blue "), 1);
    EXPECT_EQ(palette_window(1)->working[4], 0x800000u);
    EXPECT_EQ(palette_lookup_color("   "), 0);
    EXPECT_TRUE(called("show_message 0 No color name was entered."));
    EXPECT_EQ(palette_lookup_color("teal"), 0);
    EXPECT_TRUE(called("show_message 0 Color lookup failed on \"teal\"."));
    // With Auto update on, a found name is sent at once, without Apply; index 4 goes out as
    // colordef 3.
    main_settings.auto_update = 1;
    sent();
    EXPECT_EQ(palette_lookup_color("snow"), 1);
    EXPECT_EQ(sent(), "colordef 3 255 250 250 255\n");
    unsetenv("VEZODURIVA");
    remove_tree(dir);
}

TEST_F(PaletteTest, TheEngineTakesTheTexts) {
    std::string script;
    edit(3, 10, 20, 30);
    edit(0, 0, 0, 255);
    edit(1, 255, 255, 255);
    palette_window(1)->applied[3] = palette_window(1)->working[3];
    // The whole working palette becomes the applied one without a send, so the edits stay marked
    // and the start-up text below contains them.
    std::memcpy(palette_window(1)->applied, palette_window(1)->working, sizeof palette_window(1)->applied);
    script += palette_command_text(0, 1, 1);
    // The foreground goes from white back to black, so this Apply has a changed colour to send in
    // the form with a redraw.
    edit(1, 0, 0, 0);
    paletteApply();
    script += sent();
    edit(5, 1, 2, 3);
    edit(6, 4, 5, 6);
    paletteApply();
    script += sent();
    // Together with the start-up text and the two Apply texts, the full palette with its winset
    // line puts all the forms into one script.
    script += palette_command_text(1, 0, 0);
    script += "end\n";
    expect_engine_takes(KVX_KORVEXX, script);
}

}  // namespace
