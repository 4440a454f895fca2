// The save and print windows in this process on an X server: the option
// lines they send (checked against the real engine too), the clamps and
// sensitivity rules of their controls, Auto update, auto save and their
// settings sections.  Widgets are found by name and driven through their
// callbacks; the command text is captured instead of sent.
#include <gtest/gtest.h>

#include <X11/Shell.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/controls/output_windows.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/window_driver.h"

namespace {

// Drives the save and print windows through their widgets and compares the exact command text they
// send. The fixture clears the shared settings and records, makes window 1 active and starts a
// capture. Reading the capture empties it, so an expectation covers just the text since the last
// read. Edits go into a current record; Apply sends it and updates the applied record, which auto
// save and the settings writer use. The two engine tests run the collected text and check the
// resulting files.
XtAppContext &app = kvxtest::driver_app;
Widget &top = kvxtest::driver_top;
using namespace kvxtest;

bool is_set(const char *name) { return XmToggleButtonGetState(find(name)) == True; }
// XtIsSensitive also looks at the ancestors, so a control inside an insensitive parent counts as
// insensitive too.
bool sensitive(const char *name) { return XtIsSensitive(find(name)) == True; }

// The name of the one file of a directory with the ending ("" for none).
std::string file_ending(const std::string &dir, const std::string &ending) {
    std::string found;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            // The size test comes first because n.size() - ending.size() would wrap around for a
            // shorter name. The prefix test keeps the script and other files out; if several names
            // fit, the last one read wins.
            if (n.size() > ending.size() && n.compare(n.size() - ending.size(), ending.size(), ending) == 0 &&
                n.rfind("pic \"q\"", 0) == 0)
                found = n;
        }
        closedir(d);
    }
    return found;
}

class OutputWindows : public ::testing::Test {
protected:
    void SetUp() override {
        output_windows_reset();
        config_free();
        reset_main_settings();
        reset_window_table();
        // Window 1 has to be open and in use, since active_window points at it and the expected
        // lines start with "winset 1".
        window_table[1].open = window_table[1].in_use = 1;
        active_window = 1;
        gui_calls().clear();
        // Capturing starts after the resets, so text they might send is not taken for the test's
        // own.
        capture.start();
    }
    void TearDown() override {
        capture.stop();
        config_free();
        output_windows_reset();
    }
    // Taking the text empties the capture. Two calls in a row therefore give the new lines and
    // then "".
    std::string sent() { return capture.take(); }
    // Both windows started and shown; the start-up lines taken.
    void show_both() {
        saveInit();
        printInit();
        saveShow();
        printShow();
        // Both start-ups and both first shows send their option lines, four sets in all; they are
        // dropped here so that a test begins with an empty capture.
        sent();
    }
    CommandCapture capture;
};

// The rgb type has a size line but no banner, not even after a banner has been typed.
const char *const save_default_lines = "winset 1;savewin filename=\"korvex\",type=rgb,family=on\n"
                                       "savewin capture=on,tiled=off,xres=1024,yres=1024\n";
// The raster type, "ps", sends three lines. The banner line goes out even when the banner is
// empty; the capture and size line is left out for the vector type, "vps".
const char *const print_default_lines = "winset 1;printwin command=\"lpr -P\" printer=\"ps\",type=ps\n"
                                        "printwin banner=\"\"\n"
                                        "printwin capture=on,xres=800,yres=800,tiled=off\n";

TEST_F(OutputWindows, StartUpSendsTheOptionsOnceAndCreationOnceMore) {
    saveInit();
    EXPECT_EQ(sent(), save_default_lines);
    printInit();
    EXPECT_EQ(sent(), print_default_lines);
    saveShow();
    // The first show builds the widgets and sends the same lines as the start-up did; the second
    // show finds them built and sends nothing.
    EXPECT_EQ(sent(), save_default_lines);
    saveShow();
    EXPECT_EQ(sent(), "") << "a built window is only popped up";
    printShow();
    EXPECT_EQ(sent(), print_default_lines);
    EXPECT_STREQ(text_of("saveNameText").c_str(), "korvex");
    EXPECT_TRUE(is_set("saveRgbToggleButton"));
    // One text field stands for both print sizes, xres and yres.
    EXPECT_EQ(text_of("printXYResolutionText"), "800");
}

TEST_F(OutputWindows, EachFileTypeSendsItsLines) {
    show_both();
    // A banner is set before the loop so that the table shows which types carry it: the two
    // PostScript types do, while rgb, tif, ppm and stl leave it out.
    type("saveBannerText", "top", true);
    sent();
    const struct {
        const char *toggle, *lines;
    } cases[] = {
        {"saveRasPostscriptToggleButton",
         "winset 1;savewin filename=\"korvex\",type=ps,family=on\n"
         "savewin banner=\"top\",capture=on,tiled=off,xres=1024,yres=1024\n"},
        {"savePostscriptToggleButton", "winset 1;savewin filename=\"korvex\",type=vps,family=on\nsavewin banner=\"top\"\n"},
        {"saveRgbToggleButton",
         "winset 1;savewin filename=\"korvex\",type=rgb,family=on\nsavewin capture=on,tiled=off,xres=1024,yres=1024\n"},
        {"saveTiffToggleButton",
         "winset 1;savewin filename=\"korvex\",type=tif,family=on\nsavewin capture=on,tiled=off,xres=1024,yres=1024\n"},
        {"savePpmToggleButton",
         "winset 1;savewin filename=\"korvex\",type=ppm,family=on\nsavewin capture=on,tiled=off,xres=1024,yres=1024\n"},
        {"saveSTLToggleButton", "winset 1;savewin filename=\"korvex\",type=stl,family=on\n"},
    };
    // The cases share one record, so the name, family and size carry over from case to case and
    // the type alone changes.
    for (const auto &c : cases) {
        toggle(c.toggle, true);
        EXPECT_EQ(sent(), "") << "Auto update is off";
        activate("saveApplyButton");
        EXPECT_EQ(sent(), c.lines) << c.toggle;
    }
}

TEST_F(OutputWindows, PrinterTypesAndCommands) {
    show_both();
    toggle("printPostscriptToggleButton", true);
    activate("printApplyButton");
    // The vector type has no capture, size or tiled options: its third line is missing, and the
    // three controls for them go insensitive below.
    EXPECT_EQ(sent(), "winset 1;printwin command=\"lpr -P\" printer=\"ps\",type=vps\nprintwin banner=\"\"\n");
    EXPECT_FALSE(sensitive("printCaptureToggleButton"));
    EXPECT_FALSE(sensitive("printXYResolutionText"));
    EXPECT_FALSE(sensitive("printPrintTiledToggleButton"));
    toggle("printRasPostscriptToggleButton", true);
    toggle("printLpToggleButton", true);
    type("printPrinterTextField", "lab2", false);
    // The window number is read from active_window when the lines are sent, so changing it after
    // the edits moves the whole text to window 3.
    active_window = 3;
    activate("printApplyButton");
    EXPECT_EQ(sent(), "winset 3;printwin command=\"lp -d\" printer=\"lab2\",type=ps\nprintwin banner=\"\"\n"
                      "printwin capture=on,xres=800,yres=800,tiled=off\n");
    // Print sends the full options again although Apply has just sent them, then selects the
    // window once more and prints.
    activate("printPrintButton");
    EXPECT_EQ(sent(), "winset 3;printwin command=\"lp -d\" printer=\"lab2\",type=ps\nprintwin banner=\"\"\n"
                      "printwin capture=on,xres=800,yres=800,tiled=off\nwinset 3;printwin\n");
}

TEST_F(OutputWindows, ResolutionsAreClamped) {
    show_both();
    const struct {
        const char *typed;
        // Values are held to 100..4096, so 50 becomes 100 and 9999 becomes 4096. "x" is no number
        // and keeps the 640 of the case before it, so the order of the cases matters.
        int value;
    } cases[] = {{"50", 100}, {"9999", 4096}, {"640", 640}, {"x", 640}};
    for (const auto &c : cases) {
        type("printXYResolutionText", c.typed, true);
        EXPECT_EQ(print_current().xres, c.value) << c.typed;
        EXPECT_EQ(print_current().yres, c.value) << c.typed;
        EXPECT_EQ(text_of("printXYResolutionText"), std::to_string(c.value));
    }
    // Save: width and height kept equal while the aspect is maintained.
    type("saveWidthText", "50", true);
    EXPECT_EQ(save_current().width, 100);
    EXPECT_EQ(text_of("saveHeightText"), "100");
    type("saveHeightText", "5000", true);
    // 5000 is first cut to 4096 and then copied to the width, so both fields show the clamped
    // value, not the typed one.
    EXPECT_EQ(save_current().width, 4096);
    EXPECT_EQ(text_of("saveWidthText"), "4096");
    // With the aspect free the two sizes can differ, here 800 by 1024. Turning it on again makes
    // them equal at once, without another edit, and 800 by 1024 becomes 1024 by 1024.
    toggle("saveMaintainAspectToggle", false);
    type("saveWidthText", "800", true);
    type("saveHeightText", "1024", true);
    EXPECT_EQ(save_current().width, 800);
    toggle("saveMaintainAspectToggle", true);
    EXPECT_EQ(save_current().width, 1024);
    EXPECT_EQ(save_current().height, 1024);
    EXPECT_EQ(text_of("saveWidthText"), "1024");
    sent();
}

TEST_F(OutputWindows, CaptureAndTiledExcludeEachOther) {
    show_both();
    EXPECT_FALSE(sensitive("saveWidthText")) << "screen capture is on";
    // Turning one of the two on clears the other. The size controls follow capture: insensitive
    // while it is on, usable again once tiled has replaced it.
    toggle("saveSavetiledToggleButton", true);
    EXPECT_FALSE(is_set("saveCaptureToggleButton"));
    EXPECT_TRUE(sensitive("saveWidthText"));
    EXPECT_TRUE(sensitive("saveResolutionLabel"));
    toggle("saveCaptureToggleButton", true);
    EXPECT_FALSE(is_set("saveSavetiledToggleButton"));
    EXPECT_FALSE(sensitive("saveMaintainAspectToggle"));
    // STL sends neither capture nor banner options, so both controls go insensitive; going back to
    // raster PostScript returns the banner.
    toggle("saveSTLToggleButton", true);
    EXPECT_FALSE(sensitive("saveCaptureToggleButton"));
    EXPECT_FALSE(sensitive("saveBannerText"));
    toggle("saveRasPostscriptToggleButton", true);
    EXPECT_TRUE(sensitive("saveBannerText"));

    // The print window keeps the same rule. Its type is still the raster one here, as the vector
    // type would make these controls insensitive whatever their state.
    toggle("printPrintTiledToggleButton", true);
    EXPECT_FALSE(is_set("printCaptureToggleButton"));
    EXPECT_TRUE(sensitive("printXYResolutionText"));
    toggle("printCaptureToggleButton", true);
    EXPECT_FALSE(is_set("printPrintTiledToggleButton"));
    EXPECT_FALSE(sensitive("printXYResolutionText"));
    sent();
}

TEST_F(OutputWindows, AutoUpdateAppliesAtOnceAndApplyOnlyAfterAnEdit) {
    show_both();
    main_settings.auto_update = 1;
    // With Auto update on, a toggle sends the complete option lines by itself, so the Apply that
    // follows has nothing left to send.
    toggle("saveFamilyToggleButton", false);
    EXPECT_EQ(sent(), "winset 1;savewin filename=\"korvex\",type=rgb,family=off\n"
                      "savewin capture=on,tiled=off,xres=1024,yres=1024\n");
    activate("saveApplyButton");
    EXPECT_EQ(sent(), "");
    // Typing the name sends nothing yet: the capture after Apply holds one set of lines, not two.
    // Family stays off from the earlier toggle.
    type("saveNameText", "pic", false);
    activate("saveApplyButton");
    EXPECT_EQ(sent(), "winset 1;savewin filename=\"pic\",type=rgb,family=off\n"
                      "savewin capture=on,tiled=off,xres=1024,yres=1024\n");
    // Nothing was edited in the print window, and the edits in the save window do not count for
    // it.
    activate("printApplyButton");
    EXPECT_EQ(sent(), "");
}

TEST_F(OutputWindows, SaveButtonAppliesSavesAndCloses) {
    show_both();
    EXPECT_TRUE(find("saveShell") && XtIsRealized(find("saveShell")));
    activate("saveSaveButton");
    // Save sends the whole set of options even though nothing was changed, then the save command
    // itself, so the engine saves with what the window shows.
    EXPECT_EQ(sent(), std::string(save_default_lines) + "winset 1;savewin\n");
    activate("saveDismissButton");
    EXPECT_EQ(sent(), "") << "Dismiss applies nothing";
}

TEST_F(OutputWindows, AutoSaveFollowsTheAppliedRecord) {
    show_both();
    saveAutoSave(1);
    EXPECT_EQ(sent(), "");
    // The toggle changes the current record alone. Auto save looks at the applied one, so it stays
    // silent until Apply.
    toggle("saveAutosaveToggleButton", true);
    saveAutoSave(1);
    EXPECT_EQ(sent(), "") << "not applied yet";
    // Starting at -1 makes the check fail if saveGetFamily leaves its output untouched.
    int family = -1;
    toggle("saveFamilyToggleButton", false);
    saveGetFamily(&family);
    EXPECT_EQ(family, 0) << "the toggle's state, applied or not";
    activate("saveApplyButton");
    sent();
    saveAutoSave(1);
    // Auto save sends just the save command, without options, because Apply has already sent them.
    EXPECT_EQ(sent(), "winset 1;savewin\n");
}

TEST_F(OutputWindows, NamesGoThroughTheQuotingFunction) {
    show_both();
    // Quotes and backslashes get a backslash in front, so a"b\c goes out as a\"b\\c. The semicolon
    // needs none: it stays inside the quoted name and does not start a new command.
    type("saveNameText", "a\"b\\c;unix touch x", false);
    activate("saveApplyButton");
    EXPECT_EQ(sent(), "winset 1;savewin filename=\"a\\\"b\\\\c;unix touch x\",type=rgb,family=on\n"
                      "savewin capture=on,tiled=off,xres=1024,yres=1024\n");
    // The line break is written straight into the record, past the text field. saveApply then
    // sends neither of its lines rather than a cut or changed name.
    std::strcpy(save_current().file, "two\nlines");
    saveApply();
    EXPECT_EQ(sent(), "") << "a name with a line break is refused whole";
    type("printPrinterTextField", "p\"q", false);
    activate("printApplyButton");
    std::string first = "winset 1;printwin command=\"lpr -P\" printer=\"p\\\"q\",type=ps\n";
    // The first line alone is compared, since the printer name is the point here; p"q must arrive
    // as p\"q.
    EXPECT_EQ(sent().substr(0, first.size()), first);
}

TEST_F(OutputWindows, SettingsRoundTripAndAreChecked) {
    // The values differ from the defaults, for example tif instead of rgb and 300 by 200 instead
    // of 1024 by 1024, so a setting that is not read back shows up.
    SaveOptions s = {"", SAVE_TIFF, 0, 1, 1, 0, 300, 200, 0, "a banner"};
    std::string long_name(511, 'n');
    // strcpy checks no length: the record's file array must have room for 511 characters and the
    // ending zero.
    std::strcpy(s.file, long_name.c_str());
    PrintOptions p = {"lab2", 1, 1, 0, 640, 640, 1, "hello"};
    // The writers take their values from the applied records, so the test fills those and not the
    // current ones.
    save_applied() = s;
    print_applied() = p;
    saveWriteConfig();
    printWriteConfig();
    std::string text = config_format();
    // Settings and records are both cleared before the text is parsed, so the values can come back
    // from the text alone.
    config_free();
    output_windows_reset();
    config_parse_text(text.c_str(), text.size());
    saveInit();
    printInit();
    // memcmp also compares the bytes after the end of the strings, so reading must leave them
    // zero, as the initializers above do.
    EXPECT_EQ(std::memcmp(&save_current(), &s, sizeof s), 0) << text;
    EXPECT_EQ(std::memcmp(&print_current(), &p, sizeof p), 0) << text;
    EXPECT_EQ(sent(), "winset 1;savewin filename=\"" + long_name + "\",type=tif,family=off\n"
                      "savewin capture=off,tiled=on,xres=300,yres=200\n"
                      "winset 1;printwin command=\"lp -d\" printer=\"lab2\",type=vps\nprintwin banner=\"hello\"\n");

    config_free();
    output_windows_reset();
    // Damaged or unknown settings must still give usable options: GIF falls back to rgb and "lpq"
    // to command 0, 99999 is cut to 4096, and -5 and 7 are raised to 100. The same word "yes"
    // turns capture on but leaves aspect at 0.
    config_add_entry("save", "aspect", "yes");
    config_add_entry("save", "capture", "yes");
    config_add_entry("save", "filetype", "GIF");
    config_add_entry("save", "xresolution", "99999");
    config_add_entry("save", "yresolution", "-5");
    config_add_entry("print", "command_type", "lpq");
    config_add_entry("print", "xresolution", "7");
    saveInit();
    printInit();
    EXPECT_EQ(save_current().aspect, 0);
    EXPECT_EQ(save_current().capture, 1);
    EXPECT_EQ(save_current().type, SAVE_RGB);
    EXPECT_EQ(save_current().width, 4096);
    EXPECT_EQ(save_current().height, 100);
    EXPECT_EQ(print_current().command, 0);
    EXPECT_EQ(print_current().xres, 100);
    sent();
}

// The lines the window sends, run by the real engine: each image type
// reads back in its own tool.
TEST_F(OutputWindows, TheEngineSavesWhatTheWindowSends) {
    show_both();
    std::string dir = make_temp_dir();
    // The space and the quotes in the name check that the engine undoes the window's quoting;
    // file_ending looks for this same beginning.
    type("saveNameText", (dir + "/pic \"q\"").c_str(), false);
    toggle("saveCaptureToggleButton", false);
    // The aspect must be free before the sizes are typed, or the 200 would be copied over the
    // width of 320.
    toggle("saveMaintainAspectToggle", false);
    type("saveWidthText", "320", true);
    type("saveHeightText", "200", true);
    std::string script;
    const struct {
        const char *toggle, *ext;
    } types[] = {{"saveTiffToggleButton", "tif"}, {"savePpmToggleButton", "ppm"}, {"saveRgbToggleButton", "rgb"},
                 {"saveRasPostscriptToggleButton", "ps"}};
    sent();
    for (const auto &t : types) {
        // Each pass adds one full set of options and a save command, so the four types run in a
        // single engine.
        toggle(t.toggle, true);
        activate("saveSaveButton");
        script += sent();
    }
    FILE *f = std::fopen((dir + "/script.kvx").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs((script + "quit\n").c_str(), f);
    std::fclose(f);
    // exec puts the engine in the shell's place, so the status is the engine's own. The directory
    // stands in single quotes and must not contain one.
    ProgramResult r = run_program({"/bin/sh", "-c", "cd '" + dir + "' && exec '" KVX_KORVEXX "' -nowin < script.kvx"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    auto saved = [&](const char *ext) { return dir + "/" + file_ending(dir, std::string(".") + ext); };
    ProgramResult tiff = run_program({"/usr/bin/tiffinfo", saved("tif")});
    EXPECT_NE(tiff.out.find("Image Width: 320 Image Length: 200"), std::string::npos) << tiff.out << tiff.err << r.out;
    // identify prints a line for each file in the order given, so the two equal lines stand for
    // ppm and then rgb.
    ProgramResult id = run_program({"/usr/bin/identify", "-format", "%w %h\n", saved("ppm"), saved("rgb")});
    EXPECT_EQ(id.out, "320 200\n320 200\n") << "ppm, rgb" << id.err;
    // The nullpage device produces no output, so the exit status tells whether Ghostscript could
    // run the file.
    ProgramResult gs = run_program({"/usr/bin/gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage", saved("ps")});
    EXPECT_EQ(gs.status, 0) << gs.out << gs.err;
}

}  // namespace

namespace {

// The print window's lines run by the real engine, with a recording lpr
// on PATH: it gets the printer joined to -P and a PostScript file that
// Ghostscript renders.  Both print types' lines run in one engine, one
// after the other, the vector type's first: the raster type's lines set
// every option the vector type's do, and more; the recording lpr keeps
// each call's file.
TEST_F(OutputWindows, TheEnginePrintsWhatTheWindowSends) {
    show_both();
    std::string dir = make_temp_dir();
    FILE *f = std::fopen((dir + "/lpr").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("#!/bin/sh\nhere=$(dirname \"$0\")\necho \"$1\" >> \"$here/args\"\n"
               "cp \"$2\" \"$here/printed$(wc -l < \"$here/args\").ps\"\n",
               f);
    std::fclose(f);
    chmod((dir + "/lpr").c_str(), 0755);
    const char *const types[] = {"printPostscriptToggleButton", "printRasPostscriptToggleButton"};
    std::string script;
    // The loop variable hides the typing helper of the same name; the order of the types decides
    // which numbered copy belongs to which.
    for (const char *type : types) {
        toggle(type, true);
        activate("printPrintButton");
        script += sent();
    }
    f = std::fopen((dir + "/script.kvx").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs((script + "quit\n").c_str(), f);
    std::fclose(f);
    ProgramResult r = run_program({"/bin/sh", "-c", "cd '" + dir + "' && exec '" KVX_KORVEXX "' -nowin < script.kvx"},
                                  {"PATH=" + dir + ":/usr/bin:/bin"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The command "lpr -P" and the printer "ps" must arrive as the single argument -Pps, once for
    // each of the two types.
    EXPECT_EQ(read_file(dir + "/args"), "-Pps\n-Pps\n") << script << r.out;
    for (int k = 0; k < 2; ++k) {
        const char *type = types[k];
        // The bbox device writes its bounding boxes to the error output, which is why gs.err is
        // searched and not gs.out.
        ProgramResult gs = run_program({"/usr/bin/gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox",
                                        dir + "/printed" + std::to_string(k + 1) + ".ps"});
        EXPECT_EQ(gs.status, 0) << type << gs.out << gs.err;
        EXPECT_NE(gs.err.find("%%BoundingBox"), std::string::npos) << type << gs.err;
    }
}

}  // namespace
