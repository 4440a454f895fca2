// korvex's own options and the main window's placement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/shell/korvex.h"
#include "tests/gui/gui_test_util.h"

namespace {

// Path of the built program. The directory comes from the build as a macro, so the tests run the
// real binary and not a function in this process.
const std::string korvex = std::string(KVX_BINARY_DIR) + "/bin/korvex";

TEST(KorvexOptions, VersionAndRefusals) {
    // A missing or malformed value gives two lines, one from reading the value and one from the
    // option. "-np 0" is a proper integer, so it passes the first step and only the second line
    // appears.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"-version"}, 0, "Korvex version: 4.1.1\n"},
        {{"-x"}, 255, "Parameter not found for -x.\nBad -x argument.  Please specify an executable name.\n"},
        {{"-i"}, 255, "Parameter not found for -i.\nBad -i argument.  Please specify a Brek file.\n"},
        {{"-geometry"}, 255,
         "Parameter not found for -geometry.\nBad -geometry argument.  Please specify a maximum geometry.\n"},
        {{"-display"}, 255,
         "Parameter not found for -display.\nBad -display argument.  Please specify a valid X display.\n"},
        {{"-np", "many"}, 255,
         "Integer expected for -np.\nBad -np argument.  Please specify the number of processors.\n"},
        {{"-np", "0"}, 255, "Bad -np argument.  Please specify the number of processors.\n"},
        {{"-p"}, 255, "Parameter not found for -p.\nBad -p argument.  Please specify a partition.\n"},
        // Options are taken in their order: a bad -x is reported before -version is seen.
        {{"-version", "-x"}, 255, "Parameter not found for -x.\nBad -x argument.  Please specify an executable name.\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> argv = {korvex};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProgramResult r = run_program(argv);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
        // Standard output stays empty in all cases, as the version text goes to the error stream
        // too.
        EXPECT_EQ(r.out, "");
    }
}

TEST(KorvexOptions, NoDisplay) {
    ProgramResult r = run_program({korvex, "-display", "nowhere:99"});
    // A display that cannot be opened ends with status 1, which tells it apart from a bad option
    // with 255.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot open display"), std::string::npos) << r.err;
}

TEST(MainPlacement, VendorAllowancesAndGeometry) {
    WindowManagerAllowance sun = wm_allowance("X11/NeWS - Sun Microsystems Inc.");
    WindowManagerAllowance sgi = wm_allowance("Silicon Graphics");
    WindowManagerAllowance other = wm_allowance("The X.Org Foundation");
    EXPECT_EQ(sun.title_height * 100 + sun.border, 2005);
    // Packs four values into one number so that one check covers them: 8322408 reads as x offset
    // 8, y offset 32, title height 24 and border 8.
    EXPECT_EQ(sgi.x_offset * 1000000 + sgi.y_offset * 10000 + sgi.title_height * 100 + sgi.border, 8322408);
    // The longer vendor name has other allowances, 22 instead of 24 for the title, so a match on
    // the first words alone would be wrong.
    EXPECT_EQ(wm_allowance("Silicon Graphics Inc").title_height, 22);
    // The size is kept between 800x600 and the real screen. Offsets below zero become 0, and large
    // ones stop 100 short of the size. In the last case 3000 becomes 900 - 100 = 800, plus the x
    // offset 8 gives 808, and the height is 700 - 24 - 2 * 8 = 660.
    struct Case {
        WindowManagerAllowance wm;
        const char *geometry;
        int width, height;
        const char *main;
    } cases[] = {
        {other, "640x480+5+5", 800, 600, "371x556+5+5"},
        {other, "2000x2000+0+0", 1280, 1024, "371x980+0+0"},
        {other, "640x480+5000+5000", 800, 600, "371x556+700+500"},
        {other, "640x480-5-5", 800, 600, "371x556+0+0"},
        {other, "+10+20", 800, 600, "371x556+10+20"},
        {other, nullptr, 1280, 1024, "371x980+0+0"},
        {sgi, nullptr, 1280, 1024, "371x984+8+32"},
        {sgi, "900x700+3000+1", 900, 700, "371x660+808+33"},
    };
    for (const Case &c : cases) {
        MainPlacement p = place_main_window(1280, 1024, c.wm, c.geometry);
        EXPECT_EQ(p.screen_width, c.width) << (c.geometry ? c.geometry : "none");
        EXPECT_EQ(p.screen_height, c.height) << (c.geometry ? c.geometry : "none");
        EXPECT_STREQ(p.geometry, c.main) << (c.geometry ? c.geometry : "none");
    }
}

}  // namespace
