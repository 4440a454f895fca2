// The lighting window as the whole program runs it.  With the real engine:
// a lit 3-D plot, lights laid out in the window and applied, the picture
// saved; the same lines run by the engine alone ("-nowin") save the same
// picture (ImageMagick compares them), and without the light lines the
// picture differs.  On an 8-bit screen (with the fake engine): the
// brightness swatch dithered over the private grey cells and the preview
// drawn in the private colour cube.
#include <gtest/gtest.h>

#include <Xm/ScrollBar.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <string>

#include <X11/Xutil.h>

#include "gui/controls/light_window.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/korvex.h"
#include "gui/shell/main_window.h"
#include "gui/shell/send_queue.h"
#include "tests/gui/gui_test_util.h"

namespace {

using ::testing::ExitedWithCode;

Widget widget(const char *name) { return XtNameToWidget(korvex_top_level, (std::string("*") + name).c_str()); }

void set(const char *name) {
    Widget w = widget(name);
    if (!w) std::_Exit(20);
    XmToggleButtonSetState(w, True, True);
}

// Every line the front end sent to the engine, in order.
std::string sent_lines() {
    const std::string tag = "command_log_append ";
    std::string text;
    for (const std::string &c : gui_calls())
        if (c.compare(0, tag.size(), tag) == 0) text += c.substr(tag.size());
    return text;
}

void lay_out_and_save(XtAppContext) {
    std::string home = std::getenv("HOME");
    std::string sample = read_file(home + "/sample");
    send_command("echo \"ready\"\n");
    wait_engine_idle();
    send_command(("open \"" + sample + "\"\npc var=rect3d_lin lit=on\nplot pc\nrotx -30\nroty 35\n").c_str());
    wait_engine_idle();
    // Custom: light 1 shines from the eye, light 3 is a dim ambient light.
    lightShow();
    set("lightBasicCustom");
    set("lightSelect1");
    set("lightTypeEye");
    set("lightSelect3");
    XmToggleButtonSetState(widget("lightPropOn"), True, True);
    XmScrollBarCallbackStruct cb = {};
    cb.reason = XmCR_VALUE_CHANGED;
    cb.value = 35;
    XtCallCallbacks(widget("lightBrightnessScroll"), XmNvalueChangedCallback, &cb);
    XtCallCallbacks(widget("lightApplyButton"), XmNactivateCallback, nullptr);
    wait_engine_idle();
    // The clock in the picture would tell the two runs apart.
    send_command("legend time=off\n");
    send_command(("savewin filename=\"" + home + "/gui\",type=tif,family=off,capture=off\nsavewin\n").c_str());
    wait_engine_idle();
    write_file(home + "/sent.kvx", sent_lines());
    exit_cleanup();
}

// The picture a script of the lines saves, as "NAME.tif" in dir.
void save_alone(const std::string &lines, const std::string &dir, const std::string &name) {
    std::string script = lines;
    std::size_t at = script.find(dir + "/gui\"");
    ASSERT_NE(at, std::string::npos);
    script.replace(at, dir.size() + 4, dir + "/" + name);
    ProgramResult r = run_engine_script(KVX_KORVEXX, script + "end\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

std::string differing_pixels(const std::string &a, const std::string &b) {
    ProgramResult r = run_program({"/bin/sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", a, b});
    return r.out;
}

TEST(LightEngine, AppliedLightsSaveThePictureTheEngineAloneSaves) {
    std::string home = make_temp_dir();
    write_file(home + "/sample", std::string(KVX_BINARY_DIR) + "/samples/quad.brek");
    EXPECT_EXIT(run_front_end(home, KVX_KORVEXX, {}, lay_out_and_save), ExitedWithCode(0), "");
    std::string lines = read_file(home + "/sent.kvx");
    ASSERT_NE(lines.find("lightsrc 1 on  eye         1.00 1.00 1.00   -1.40 -1.00 -0.70;\n"
                         "lightsrc 2 on  directional 1.00 1.00 1.00    1.40  1.00  0.70;\n"
                         "lightsrc 3 on  ambient     0.35 0.35 0.35;\n"),
              std::string::npos)
        << lines;
    save_alone(lines, home, "alone");
    EXPECT_EQ(differing_pixels(home + "/gui.tif", home + "/alone.tif"), "0");
    // The lights matter: without the applied lines the picture differs.
    std::string unlit = lines;
    std::size_t at = unlit.rfind("lightsrc 1 on  eye");
    std::size_t end = unlit.find("redraw\n", at);
    ASSERT_NE(end, std::string::npos);
    unlit.erase(at, end - at);
    save_alone(unlit, home, "unlit");
    EXPECT_NE(differing_pixels(home + "/gui.tif", home + "/unlit.tif"), "0");
    remove_tree(home);
}

// What the 8-bit screen shows, as lines for the test.
std::string eight_bit_report;

void count_line(const char *what, int count) { eight_bit_report += std::string(what) + " " + std::to_string(count) + "\n"; }

void dither_and_preview(XtAppContext app) {
    // The windows are initialised at the engine's first prompt.
    send_command("echo \"ready\"\n");
    wait_engine_idle();
    lightShow();
    set("lightBasicCustom");
    set("lightSelect2");
    XmScrollBarCallbackStruct cb = {};
    cb.reason = XmCR_VALUE_CHANGED;
    cb.value = 40;
    XtCallCallbacks(widget("lightBrightnessScroll"), XmNvalueChangedCallback, &cb);
    Widget swatch = widget("lightColorForm"), surface = widget("lightShowForm");
    Display *d = XtDisplay(swatch);
    for (int i = 0; i < 50; ++i) {
        XSync(d, False);
        while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
    }
    count_line("private", private_colormap);
    // The ordered dither of brightness 0.4 (level 102) over the grey
    // cells first + 21 v.
    const int M[16] = {15, 7, 13, 5, 3, 11, 1, 9, 12, 4, 14, 6, 0, 8, 2, 10};
    Dimension w = 0, h = 0;
    XtVaGetValues(swatch, XmNwidth, &w, XmNheight, &h, nullptr);
    XImage *image = XGetImage(d, XtWindow(swatch), 0, 0, w, h, AllPlanes, ZPixmap);
    int wrong = 0, greys[4] = {};
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            int v = (48 * 102 / 255 + M[(r % 4) + 4 * (c % 4)]) * 3 / 48;
            long p = static_cast<long>(XGetPixel(image, c, r));
            wrong += p != first_private_cell + 21 * v;
            if (p >= first_private_cell && (p - first_private_cell) % 21 == 0 && p - first_private_cell <= 63)
                ++greys[(p - first_private_cell) / 21];
        }
    XDestroyImage(image);
    count_line("swatch wrong", wrong);
    count_line("swatch greys 1 and 2", greys[1] > 0 && greys[2] > 0 && greys[0] == 0 && greys[3] == 0);
    // The preview: the renderer's pixmap on the surface, every pixel a
    // cell of the colour cube.
    int differ = 0, outside = 0;
    for (unsigned long p : light_preview_pixels(d, XtWindow(surface), &differ))
        outside += static_cast<long>(p) < first_private_cell || static_cast<long>(p) > first_private_cell + 63;
    count_line("preview differs", differ);
    count_line("preview outside the cube", outside);
    write_file(std::string(std::getenv("KVX_FAKE_DIR")) + "/report", eight_bit_report);
    exit_cleanup();
}

TEST(LightEightBit, SwatchIsDitheredAndThePreviewUsesTheColourCube) {
    FakeEngine fake("serve\n");
    // Away from the main window, so that what it shows can be read back.
    write_file(fake.dir + "/.korvexconfig", "main.version        Korvex 4.1.1\nlight.geometry      +560+400\n");
    EXPECT_EXIT(run_front_end(fake.dir, fake_engine_path(), {"-display", screen_display(1)}, dither_and_preview),
                ExitedWithCode(0), "");
    EXPECT_EQ(read_file(fake.dir + "/report"), "private 1\n"
                                                "swatch wrong 0\n"
                                                "swatch greys 1 and 2 1\n"
                                                "preview differs 0\n"
                                                "preview outside the cube 0\n");
}

}  // namespace
