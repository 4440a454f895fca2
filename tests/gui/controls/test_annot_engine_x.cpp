// The annotation window and the palette editor in the whole front end: on
// a 24-bit and an 8-bit screen against the fake engine (its log), and with
// the real engine, whose saved picture after Apply equals the picture of a
// "korvexx -nowin" script of the same lines; the palette editor and the
// colour table window likewise.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <X11/Xutil.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include "gui/controls/annot_window.h"
#include "gui/controls/cmap_window.h"
#include "gui/controls/color_tables.h"
#include "gui/controls/palette.h"
#include "gui/controls/spectrum_bar.h"
#include "gui/shell/korvex.h"
#include "gui/shell/main_window.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/send_queue.h"
#include "tests/gui/gui_test_util.h"
#include "tests/support/ppm_pixels.h"

namespace {

using Words = std::vector<std::string>;
using ::testing::ExitedWithCode;

// Lines the started hook reports to the test.
void report(const std::string &line) {
    std::ofstream out(std::string(getenv("HOME")) + "/hook", std::ios::app);
    out << line << "\n";
}

Widget widget(const char *name) { return XtNameToWidget(korvex_top_level, (std::string("*") + name).c_str()); }

void press(const char *name) {
    if (Widget w = widget(name)) XtCallCallbacks(w, XmNactivateCallback, nullptr);
    else report(std::string("missing ") + name);
}

void set_toggle(const char *name, bool on) {
    if (Widget w = widget(name)) XmToggleButtonSetState(w, on, True);
    else report(std::string("missing ") + name);
}

void enter_text(const char *name, const char *text) {
    Widget w = widget(name);
    if (!w) return report(std::string("missing ") + name);
    XmTextFieldSetString(w, const_cast<char *>(text));
    XtCallCallbacks(w, XmNactivateCallback, nullptr);
}

// Serves the front end's events for a while, so that exposures are drawn
// and the pointer's clicks arrive.
void serve_events(int ms) {
    XtAppContext app = XtWidgetToApplicationContext(korvex_top_level);
    for (int i = 0; i < ms / 10; ++i) {
        XSync(XtDisplay(korvex_top_level), False);
        while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
        usleep(10000);
    }
}

std::string pixel_text(unsigned long pixel) {
    char text[32];
    if (private_colormap)
        std::snprintf(text, sizeof text, "cell %ld", static_cast<long>(pixel) - first_private_cell);
    else
        std::snprintf(text, sizeof text, "%06lx", pixel);
    return text;
}

std::string display_name() { return DisplayString(XtDisplay(korvex_top_level)); }

// Clicks button 1 at (x, y) of a widget's window with the real pointer.
void click(Widget w, int x, int y) {
    std::string command = "DISPLAY='" + display_name() + "' xdotool mousemove --window " +
                          std::to_string(XtWindow(w)) + " " + std::to_string(x) + " " + std::to_string(y) +
                          " click 1";
    if (std::system(command.c_str()) != 0) report("xdotool failed");
    serve_events(300);
}

std::string screen_one() {
    std::string display = getenv("DISPLAY");
    std::size_t colon = display.rfind(':'), dot = display.rfind('.');
    if (dot != std::string::npos && dot > colon) display.resize(dot);
    return display + ".1";
}

// A record of the fake engine's log that ends with the line.
bool received_line(const Words &received, const std::string &line) {
    return std::any_of(received.begin(), received.end(), [&](const std::string &r) {
        return r.size() >= line.size() && r.compare(r.size() - line.size(), line.size(), line) == 0;
    });
}

void drive_windows(XtAppContext) {
    annotShow();
    set_toggle("annot3DTriadOffToggleButton", true);
    press("annotApplyButton");
    set_toggle("annotBannerTopToggleButton", true);
    enter_text("annotBannerTopText", "Hi");
    press("annotApplyButton");
    // The banner colour button: foreground (black) with white text, then
    // "off" on the front end's grey with black text.
    Widget button = widget("annotBannerTopColorButton");
    Pixel bg = 0, fg = 0;
    XtVaGetValues(button, XmNbackground, &bg, XmNforeground, &fg, nullptr);
    report("button " + pixel_text(bg) + " " + pixel_text(fg));
    paletteSetColorButton(button, -1, 0);
    XtVaGetValues(button, XmNbackground, &bg, XmNforeground, &fg, nullptr);
    report("off " + pixel_text(bg) + " " + pixel_text(fg));

    // The palette editor's squares as drawn, and picks with the pointer.
    paletteShow();
    serve_events(500);
    Widget grid = widget("paletteColorsForm");
    Dimension w = 0, h = 0;
    XtVaGetValues(grid, XmNwidth, &w, XmNheight, &h, nullptr);
    int cw = (w - 10) / 6, ch = (h - 10) / 5;
    for (int index : {2, 4, 7}) {
        int col = (index - 2) % 6, row = (index - 2) / 6;
        XImage *image = XGetImage(XtDisplay(grid), XtWindow(grid), 10 + col * cw + (cw - 10) / 2,
                                  10 + row * ch + (ch - 10) / 2, 1, 1, AllPlanes, ZPixmap);
        report("square " + std::to_string(index) + " " + (image ? pixel_text(XGetPixel(image, 0, 0)) : "none"));
        if (image) XDestroyImage(image);
    }
    click(grid, 10 + 3 * cw + 5, 10 + 2 * ch + 5);
    report("picked " + std::to_string(palette_editor_selected()));
    click(grid, 10 + cw - 5, 10 + 5);
    report("gap " + std::to_string(palette_editor_selected()));
    wait_engine_idle();
    exit_cleanup();
}

TEST(AnnotFrontEnd, WindowsAtBothDepthsAgainstTheFakeEngine) {
    for (bool eight_bit : {false, true}) {
        FakeEngine fake("serve\n");
        write_file(fake.dir + "/.korvexconfig", "annot.2daxes off\n");
        Words extra;
        if (eight_bit) extra = {"-display", screen_one()};
        EXPECT_EXIT(run_front_end(fake.dir, fake_engine_path(), extra, drive_windows), ExitedWithCode(0), "^$");
        Words received = fake.received();
        for (const char *line : {"legend all=on,verbose=diff,axis2d=off,axis3d=on;",
                                 "line legend axlab3d=xyz,gridax3d=off,tickax3d=xyz,tickloc3d=in;", "triad off",
                                 "line banner \"top\" on, text=\"Hi\", location={center, 0.96}, tc=1, height=0.025;",
                                 "line banner \"bottom\" off"})
            EXPECT_TRUE(received_line(received, line)) << line << "\n" << testing::PrintToString(received);
        Words expected = eight_bit ? Words{"button cell 0 cell 63", "off cell 64 cell 65", "square 2 cell 48",
                                           "square 4 cell 3", "square 7 cell 60", "picked 17", "gap 17"}
                                   : Words{"button 000000 ffffff", "off b3b3b3 000000", "square 2 ff0000",
                                           "square 4 0000ff", "square 7 ffff00", "picked 17", "gap 17"};
        EXPECT_EQ(read_lines(fake.dir + "/hook"), expected) << (eight_bit ? "8 bits" : "24 bits");
    }
}

// The real engine: the sample plotted, a window's settings applied, the
// picture saved off screen; then the same lines as a -nowin script.  The
// legend's clock is off so that the two pictures can be compared.
const char *const plot_lines = "legend time=off\npc var=rect2d_lin type=zone\nplot pc\n";
const char *const annot_lines =
    "legend all=on,verbose=diff,axis2d=on,axis3d=off,db=off,time=off,plot=off;\n"
    "legend axlab2d=xy,gridax2d=off,tickloc2d=out,tickax2d=bltr;\n"
    "vp full;\n"
    "triad off;\n"
    "banner \"top\" on, text=\"Korvex \\\"top\\\"\", location={center, 0.9}, tc=2, height=0.05;\n"
    "banner \"bottom\" off\n";
const char *const palette_lines = "bg 0.2 0.4 0.6;\ncolordef 2 250 200 0 255\nredraw\n";
const char *const color_lines = "defct \"hot\", colors={ 0 1 0 0  1 0 0 1 };\nwinset 1;ct \"hot\"\n";

std::string sample() { return std::string(KVX_BINARY_DIR) + "/samples/quad.brek"; }

std::string save_lines(const std::string &name) {
    return "savewin filename=\"" + name + "\",type=ppm,family=off\nsavewin capture=off,tiled=off,xres=400,yres=300\n"
           "savewin\n";
}

void send_lines(const std::string &text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        send_command(text.substr(start, nl + 1 - start).c_str());
        start = nl + 1;
    }
}

void annot_apply() {
    annotShow();
    press("annotViewGraphButton");
    set_toggle("annotBannerTopToggleButton", true);
    enter_text("annotBannerTopText", "Korvex \"top\"");
    enter_text("annotBannerTopLocationText", "center, 0.9");
    enter_text("annotBannerTopHeightText", "0.05");
    annot_current().topBanner.color = 2;
    press("annotApplyButton");
}

// A new background and colour 2 in the palette editor.
void palette_apply() {
    paletteShow();
    auto edit = [](int index, int r, int g, int b) {
        int previous = palette_editor_selected();
        palette_set_selected(index);
        palette_mark_selected(previous);
        palette_set_component(0, r);
        palette_set_component(1, g);
        palette_set_component(2, b);
    };
    edit(0, 51, 102, 153);
    edit(3, 250, 200, 0);
    paletteApply();
}

// Two control points set on the colour table's spectrum bar.
void color_apply() {
    colorShow();
    Widget bar = widget("colorSpectrumBar");
    if (!bar) return report("missing colorSpectrumBar");
    ColorControlPoint p[2] = {{0.1f, 1, 0, 0}, {0.9f, 0, 0, 1}};
    XmSpectrumBarSetControlPoints(bar, 0, 2, p, 0, 1);
    XmSpectrumBarCallbackStruct cb{};
    cb.reason = XmCR_VALUE_CHANGED;
    XtCallCallbacks(bar, XmNvalueChangedCallback, &cb);
    press("colorApplyButton");
}

struct RealEngineCase {
    const char *window;
    void (*apply)();
    const char *lines;  // what the window's Apply sends
    long changed;       // pixels at least that the settings change
};

const RealEngineCase real_engine_cases[] = {
    {"annotation", annot_apply, annot_lines, 100},
    {"palette", palette_apply, palette_lines, 1000},
    {"colour table", color_apply, color_lines, 1000},
};

// Opens and plots the sample in the front end and saves the picture as
// "gui0" in the home directory; then runs each window's edits and its
// Apply in turn, saving the picture after each as "gui1", "gui2" ...
void plot_apply_and_save(XtAppContext) {
    std::string home = getenv("HOME");
    send_command("echo \"ready\"\n");
    wait_engine_idle();
    send_command(("open \"" + sample() + "\"\n").c_str());
    send_lines(plot_lines);
    wait_engine_idle();
    send_lines(save_lines(home + "/gui0"));
    wait_engine_idle();
    int k = 0;
    for (const RealEngineCase &c : real_engine_cases) {
        c.apply();
        wait_engine_idle();
        send_lines(save_lines(home + "/gui" + std::to_string(++k)));
        wait_engine_idle();
    }
    exit_cleanup();
}

// One session of the front end with the real engine applies the three
// windows' settings one after another, and one -nowin script runs the
// same lines: each picture saved in the session equals the script's
// picture at the same point, and differs from the one before it.
TEST(RealEngine, AppliedPictureEqualsTheScriptOfTheSameLines) {
    std::string home = make_temp_dir();
    // Both engines' drawing library draws in the engine's own thread: the
    // same pixels, without a thread started for each core.
    setenv("LP_NUM_THREADS", "0", 1);
    EXPECT_EXIT(run_front_end(home, std::string(KVX_BINARY_DIR) + "/bin/korvexx", {}, plot_apply_and_save),
                ExitedWithCode(0), "^$");
    std::string script = "open \"" + sample() + "\"\n" + plot_lines + save_lines(home + "/nowin0");
    int k = 0;
    for (const RealEngineCase &c : real_engine_cases)
        script += c.lines + save_lines(home + "/nowin" + std::to_string(++k));
    ProgramResult with = run_engine_script(KVX_KORVEXX, script + "end\n");
    EXPECT_EQ(with.out.find("Error"), std::string::npos) << with.out;
    std::vector<ppm::Picture> gui, nowin;
    for (k = 0; k <= 3; ++k) {
        gui.push_back(ppm::read(home + "/gui" + std::to_string(k) + ".ppm"));
        nowin.push_back(ppm::read(home + "/nowin" + std::to_string(k) + ".ppm"));
        ASSERT_TRUE(gui.back().ok()) << k << " " << testing::PrintToString(list_dir(home));
        ASSERT_TRUE(nowin.back().ok()) << k << " " << with.out << with.err;
        EXPECT_EQ(ppm::differing(gui[k], nowin[k]), 0) << "picture " << k;
    }
    k = 0;
    for (const RealEngineCase &c : real_engine_cases) {
        ++k;
        EXPECT_GT(ppm::differing(gui[k], gui[k - 1]), c.changed) << c.window << ": the settings show in the picture";
    }
    remove_tree(home);
}

}  // namespace
