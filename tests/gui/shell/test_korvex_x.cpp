// The whole front end on an X server: against the real engine, and as a
// program against the fake engine (its engine arguments and its ends).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <Xm/List.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <fstream>

#include "brek/brek.h"
#include "common/xui/hints.h"
#include "gui/plotwin/op_windows.h"
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/animation.h"
#include "gui/shell/browse.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/engine_link.h"
#include "gui/shell/file_panel.h"
#include "gui/shell/file_select.h"
#include "gui/shell/korvex.h"
#include "gui/shell/line_icons.h"
#include "gui/shell/main_window.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/preferences.h"
#include "gui/shell/query.h"
#include "gui/shell/reader.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/text_windows.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/layout_check.h"
#include "tests/support/command_output.h"

namespace {

using Words = std::vector<std::string>;
using ::testing::ExitedWithCode;

const std::string korvex = std::string(KVX_BINARY_DIR) + "/bin/korvex";
const std::string korvexx = std::string(KVX_BINARY_DIR) + "/bin/korvexx";

// The front end in this process, with its own HOME and installation
// directory; `started` runs at the engine's first prompt.  Standard output
// joins standard error for the death test's match.
void run_korvex(const std::string &home, void (*started)(XtAppContext), std::vector<std::string> extra = {}) {
    run_front_end(home, korvexx, extra, started);
}

class RealEngine : public ::testing::Test {
protected:
    // The engine's drawing library draws in the engine's own thread: the
    // same pixels, without a thread started for each core in every start.
    void SetUp() override {
        home = make_temp_dir();
        setenv("LP_NUM_THREADS", "0", 1);
    }
    void TearDown() override { remove_tree(home); }
    std::string home;
};

// Two ranks of the engine under Open MPI's mpirun: the second leaves at
// once, the first connects and serves, and its log is whole.
TEST_F(RealEngine, TwoRanksUnderMpirunGiveAWorkingSession) {
    if (access("/usr/bin/mpirun", X_OK) != 0) GTEST_SKIP() << "mpirun is not installed";
    EXPECT_EXIT(
        {
            setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
            setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
            setenv("OMPI_MCA_rmaps_base_oversubscribe", "1", 1);
            if (chdir(home.c_str()) != 0) std::_Exit(2);
            run_korvex(home,
                       [](XtAppContext) {
                           wait_engine_idle();
                           send_command("echo \"served by one rank\"\n");
                           wait_engine_idle();
                           if (gui_output_text().find("served by one rank\n") == std::string::npos) std::_Exit(3);
                           exit_cleanup();
                       },
                       {"-np", "2"});
        },
        ExitedWithCode(0), "");
    // One rank's log, whole: one header, and the session's command.
    std::string log = read_file(home + "/%korvex.log");
    std::size_t header = log.find("# Serial Korvex ");
    EXPECT_NE(header, std::string::npos) << log;
    EXPECT_EQ(log.find("# Serial Korvex ", header + 1), std::string::npos) << log;
    EXPECT_NE(log.find("echo \"served by one rank\""), std::string::npos) << log;
}

TEST_F(RealEngine, KilledEngineIsReportedAndKorvexFails) {
    EXPECT_EXIT(run_korvex(home, [](XtAppContext) { kill(engine_pid, SIGKILL); }), ExitedWithCode(1),
                "^The Korvex Command Line Interface \\(korvexx\\) was ended by signal 9\\.\n$");
}

// The front end in this process against the fake engine (script "serve"),
// with extra arguments; `started` runs at the first prompt and ends with
// exit_cleanup, so korvex ends with status 0 once the fake has read "quit".
void run_korvex_fake(const FakeEngine &fake, const std::vector<std::string> &extra, void (*started)(XtAppContext)) {
    run_front_end(fake.dir, fake_engine_path(), extra, started);
}

// Lines the hook reports to the test, one a line.
void report(const std::string &line) {
    std::ofstream out(std::string(getenv("KVX_FAKE_DIR")) + "/hook", std::ios::app);
    out << line << "\n";
}

Widget find_widget(const char *name) {
    std::string path = std::string("*") + name;
    return XtNameToWidget(main_shell_widget(), path.c_str());
}

void press(const char *name) {
    Widget w = find_widget(name);
    if (!w) {
        report(std::string("missing ") + name);
        return;
    }
    XtCallCallbacks(w, XmNactivateCallback, nullptr);
}

TEST(KorvexFake, MenuCallbacksReachTheEngine) {
    FakeEngine fake("serve\n");
    EXPECT_EXIT(run_korvex_fake(fake, {"-geometry", "640x480+5+5"},
                                [](XtAppContext) {
                                    press("mainPrintButton");
                                    press("main2x2Button");
                                    press("mainWindowButton1");
                                    wait_engine_idle();
                                    exit_cleanup();
                                }),
                ExitedWithCode(0), "^$");
    Words received = fake.received();
    auto has = [&](const std::string &line) {
        return std::find(received.begin(), received.end(), line) != received.end();
    };
    // The view-mode settings of the start end without a line end: the first
    // command completes their line.
    EXPECT_TRUE(has("line winset 1; fullframe off; spinmode off;navigate bbox; perspective off; winset 1;printwin"))
        << testing::PrintToString(received);
    // The save, print and animation windows' options at the first prompt.
    EXPECT_TRUE(has("line winset 1;savewin filename=\"korvex\",type=rgb,family=on"));
    EXPECT_TRUE(has("line savewin capture=on,tiled=off,xres=1024,yres=1024"));
    EXPECT_TRUE(has("line winset 1;printwin command=\"lpr -P\" printer=\"ps\",type=ps"));
    EXPECT_TRUE(has("line printwin capture=on,xres=800,yres=800,tiled=off"));
    EXPECT_TRUE(has("line winset 1;animate cache=off,fps=0."));
    EXPECT_TRUE(has("line winnum 4"));
    EXPECT_TRUE(has("line windeicon 2"));
    EXPECT_EQ(received.back(), "line quit");
    EXPECT_EQ(read_file(fake.dir + "/hook"), "");
}

TEST(KorvexFake, FallbackResourcesAndDeferredWindowOrder) {
    FakeEngine fake("serve\n");
    EXPECT_EXIT(run_korvex_fake(fake, {},
                                [](XtAppContext) {
                                    XrmDatabase db = XtDatabase(XtDisplay(main_shell_widget()));
                                    const char *names[][2] = {
                                        {"korvex.mainShell.fontList", "Korvex.TopLevelShell.FontList"},
                                        {"korvex.errorShell.errorForm.errorErrorLabel.fontList",
                                         "Korvex.TopLevelShell.XmForm.XmLabel.FontList"},
                                        {"korvex.creditsShell.creditsQuoteLabel.fontList",
                                         "Korvex.TopLevelShell.XmLabel.FontList"},
                                        {"korvex.doubleClickInterval", "Korvex.DoubleClickInterval"},
                                        {"korvex.background", "Korvex.Background"},
                                        {"korvex.foreground", "Korvex.Foreground"},
                                        {"korvex.selectColor", "Korvex.SelectColor"}};
                                    for (auto &n : names) {
                                        char *type = nullptr;
                                        XrmValue value;
                                        if (XrmGetResource(db, n[0], n[1], &type, &value))
                                            report(std::string(n[0]) + ": " + value.addr);
                                        else
                                            report(std::string(n[0]) + ": none");
                                    }
                                    for (const std::string &c : gui_calls())
                                        if (c == "init_deferred_windows")
                                            report(c);
                                        else if (c.rfind("deferred_init ", 0) == 0)
                                            report(c.substr(14));
                                    report(XtNameToWidget(korvex_top_level, "*fileShell") ? "fileShell" : "none");
                                    exit_cleanup();
                                }),
                ExitedWithCode(0), "^$");
    EXPECT_EQ(read_lines(fake.dir + "/hook"),
              (Words{"korvex.mainShell.fontList: -adobe-times-bold-r-normal-*-14-*-*-*-*-*-*-*",
                     "korvex.errorShell.errorForm.errorErrorLabel.fontList: "
                     "-adobe-times-bold-r-normal-*-24-*-*-*-*-*-*-*",
                     "korvex.creditsShell.creditsQuoteLabel.fontList: "
                     "-*-helvetica-bold-o-*-*-*-120-*-*-*-*-iso8859-1",
                     "korvex.doubleClickInterval: 500", "korvex.background: Gray70", "korvex.foreground: black",
                     "korvex.selectColor: yellow", "init_deferred_windows", "copyrightInit", "relnotesInit",
                     "saveInit", "printInit", "animateInit", "lightInit", "asliceInit", "eraseInit", "iselectInit", "osliceInit", "reflectpInit", "segmentInit",
                     "blockplotInit", "bndInit", "curveInit", "lineoutInit", "isoInit", "smatInit", "labelInit",
                     "meshInit", "pickInit", "pcInit", "reflInit", "surfInit", "vecInit", "fileShell"}));
}

std::string screen_one() { return screen_display(1); }

TEST(KorvexFake, PrivateCellsOnAnEightBitScreen) {
    FakeEngine fake("serve\n");
    EXPECT_EXIT(run_korvex_fake(fake, {"-display", screen_one()},
                                [](XtAppContext) {
                                    report("private " + std::to_string(private_colormap));
                                    Display *d = XtDisplay(main_shell_widget());
                                    std::vector<XColor> cells(PRIVATE_COLOR_CELLS);
                                    for (int i = 0; i < PRIVATE_COLOR_CELLS; ++i)
                                        cells[static_cast<std::size_t>(i)].pixel =
                                            static_cast<unsigned long>(first_private_cell + i);
                                    XQueryColors(d, colormap_in_use, cells.data(), PRIVATE_COLOR_CELLS);
                                    for (int i : {0, 21, 63, 64, 65, 69, 83}) {
                                        const XColor &c = cells[static_cast<std::size_t>(i)];
                                        char line[64];
                                        std::snprintf(line, sizeof line, "cell %d %04x %04x %04x", i, c.red,
                                                      c.green, c.blue);
                                        report(line);
                                    }
                                    // An icon's private pixmap is drawn once and then reused.
                                    int before = private_pixmaps_drawn();
                                    Pixmap a = make_widget_pixmap(main_shell_widget(), output_icon_new);
                                    Pixmap b = make_widget_pixmap(main_shell_widget(), output_icon_new);
                                    report("pixmaps " + std::to_string(private_pixmaps_drawn() - before) + " " +
                                           std::to_string(a == b && a != UNSPECIFIED_PIXMAP));
                                    // The line pictures draw the line in cell 0 on cell 63.
                                    register_line_icons();
                                    Pixmap dash = make_widget_pixmap(main_shell_widget(), line_style_icon(1));
                                    if (XImage *im = XGetImage(d, dash, 0, 0, 48, 12, AllPlanes, ZPixmap)) {
                                        report("dash " +
                                               std::to_string(static_cast<long>(XGetPixel(im, 0, 5)) -
                                                              first_private_cell) +
                                               " " +
                                               std::to_string(static_cast<long>(XGetPixel(im, 9, 5)) -
                                                              first_private_cell));
                                        XDestroyImage(im);
                                    }
                                    Pixel bg = 0;
                                    XtVaGetValues(find_widget("mainDrawButton"), XmNbackground, &bg, nullptr);
                                    report("background " + std::to_string(static_cast<long>(bg) - first_private_cell));
                                    exit_cleanup();
                                }),
                ExitedWithCode(0), "^$");
    EXPECT_EQ(read_lines(fake.dir + "/hook"),
              (Words{"private 1", "cell 0 0000 0000 0000", "cell 21 5555 5555 5555", "cell 63 ffff ffff ffff",
                     "cell 64 8c8c 8c8c 8c8c", "cell 65 0000 0000 0000", "cell 69 ffff ffff 0000",
                     "cell 83 8282 5858 2c2c", "pixmaps 0 1", "dash 0 63", "background 64"}));
}

// The preferences' commands sent at start-up go first; the busy cursor
// follows the engine; a command's output comes back.
void starts_and_echoes() {
    // The preferences' commands sent at start-up go first.
    if (!first_prompt_seen) std::_Exit(3);
    wait_engine_idle();
    if (!engine_idle) std::_Exit(3);
    if (set_busy_cursor(2) != -1 || set_busy_cursor(1) != 0 || set_busy_cursor(0) != 0)
        std::_Exit(5);
    send_command("echo \"hello from korvex\"\n");
    wait_engine_idle();
    if (gui_output_text().find("hello from korvex\n") == std::string::npos) std::_Exit(4);
}

// An error line of the engine reaches the message handler.
void error_lines_reach_the_message_handler() {
    gui_calls().clear();
    send_command("nosuchcommand 1\n");
    wait_engine_idle();
    bool shown = false;
    for (const std::string &c : gui_calls())
        shown = shown || c.rfind("show_message 0 ", 0) == 0;
    if (!shown) std::_Exit(6);
}

// Names with quotes, backslashes and semicolons reach the real engine as
// one string each; a name with a line break is refused.
void quoted_names_run_only_the_intended_command() {
    const char *names[] = {"plain", "with \"quotes\"", "back\\slash\\",
                           "semi;colon", "x\";echo \"INJECTED", "q\"#h.brek",
                           "Pipe 2\" #3", "end\\\"#\\"};
    // The view-mode settings sent at start-up end without a
    // line end and join the next line; let them go first.
    send_command("echo \"ready\"\n");
    wait_engine_idle();
    for (const char *name : names) {
        gui_output_text().clear();
        std::string q = quoted_name(name);
        send_command(("echo " + q + "\n").c_str());
        wait_engine_idle();
        if (gui_output_text() != std::string(name) + "\n") {
            std::fprintf(stderr, "echo of %s gave [%s]\n", name,
                         gui_output_text().c_str());
            std::_Exit(7);
        }
    }
    gui_calls().clear();
    if (!quoted_name("two\nlines").empty()) std::_Exit(8);
    if (gui_calls().empty() ||
        gui_calls()[0] !=
            "show_message 0 The name \"two lines\" holds a line break and cannot be "
            "used in a command.")
        std::_Exit(9);
}

// File and directory names that hold quotes, backslashes, semicolons and
// "$(...)" reach the real engine as names: an injected "unix touch" runs
// nowhere.  A name with a line break is refused before anything is sent.
void file_names_run_only_the_intended_command() {
    const std::string dir = getenv("HOME");
    wait_engine_idle();
    const char *names[] = {"a\";unix touch INJECTED1;\"b", "c\\\";unix touch INJECTED2;\"",
                           "$(touch INJECTED3)", "d;unix touch INJECTED4"};
    for (const char *name : names) {
        send_open_command(1, dir.c_str(), name);
        wait_engine_idle();
        send_addframe_command(dir.c_str(), name);
        wait_engine_idle();
        send_replace_command(1, (dir + "/e\";unix touch INJECTED5;\"").c_str(), name);
        wait_engine_idle();
    }
    gui_calls().clear();
    send_open_command(1, dir.c_str(), "two\nlines");
    if (gui_calls().empty()) std::_Exit(10);
    for (const char *f : {"INJECTED1", "INJECTED2", "INJECTED3", "INJECTED4", "INJECTED5"})
        if (access(f, F_OK) == 0 || access((dir + "/" + f).c_str(), F_OK) == 0)
            std::_Exit(11);
}

// One session of the front end with the real engine serves the four
// checks above in turn, each failing the run with exit statuses of its
// own: a start of the two programs is most of what each would cost alone.
TEST_F(RealEngine, OneSessionEchoesShowsErrorsAndRunsOnlyTheIntendedCommands) {
    EXPECT_EXIT(run_korvex(home,
                           [](XtAppContext) {
                               starts_and_echoes();
                               error_lines_reach_the_message_handler();
                               quoted_names_run_only_the_intended_command();
                               file_names_run_only_the_intended_command();
                               exit_cleanup();
                           }),
                ExitedWithCode(0), "^$");
}

// The reference line, line-out, pick and material selection windows with
// the real engine: a non-default Apply in each on the sample database
// gives no error, and the engine's saved picture is the one korvexx
// -nowin makes of the same lines.
TEST_F(RealEngine, LineWindowsApplyAndThePictureMatchesTheSameLinesReplayed) {
    write_file(home + "/samples", std::string(KVX_BINARY_DIR) + "/samples/quad.brek");
    EXPECT_EXIT(
        run_korvex(home,
                   [](XtAppContext) {
                       std::string dir = getenv("HOME");
                       std::string sample = read_file(dir + "/samples");
                       send_command("echo \"ready\"\n");
                       wait_engine_idle();
                       gui_calls().clear();
                       // The clock's date would tell the two pictures apart.
                       send_command("legend time=off\n");
                       send_command(("open " + quoted_name(sample.c_str()) + "\n").c_str());
                       std::size_t slash = sample.rfind('/');
                       clear_open_files();
                       append_open_file(sample.substr(0, slash).c_str(), sample.c_str() + slash + 1);
                       window_table[1].current_file = 0;
                       int materials[] = {1, 2, 3};
                       matselSetMaterials(3, materials);
                       add_plot(0, PLOT_PC, "rect2d_lin");
                       draw_window(1, 0, 0, 0);
                       wait_engine_idle();
                       // Material 2 left out; the window's Apply adds the operator.
                       matsel_current().selected[1] = 0;
                       matselApply();
                       if (answer_yes_no(1) != 1) std::_Exit(3);
                       wait_engine_idle();
                       lineout_current().legend = 1;
                       lineout_current().ls = 1;
                       lineoutApply();
                       pick_text_color(1) = 5;
                       pickApply();
                       wait_engine_idle();
                       // A line typed by the user: the engine reports it and
                       // the front end lists it; then its colour and width change.
                       send_command("refl x1=0.1 y1=0.5 x2=1.9 y2=1.5 name=rl1\nplot refl\n");
                       wait_engine_idle();
                       PlotRecord *line = nullptr;
                       for (PlotRecord *p = window_table[1].plots; p; p = p->next)
                           if (p->type == PLOT_REFL) line = p;
                       if (!line || std::string(refl_line_name(line)) != "rl1") std::_Exit(4);
                       for (PlotRecord *p = window_table[1].plots; p; p = p->next) p->selected = p == line;
                       refl_current().lc = 4;
                       refl_current().lt = 3;
                       reflApply();
                       wait_engine_idle();
                       // A line-out: its first curve names the window the engine opened.
                       send_command("distline 1 0.1 0.5 0.9 0.5\n");
                       wait_engine_idle();
                       if (lineoutGetNewWindowPending() != 0 || lineout_current().outwin != 2 ||
                           !window_table[2].open)
                           std::_Exit(6);
                       std::string lines;
                       for (const std::string &c : gui_calls()) {
                           if (c.rfind("show_message 0 ", 0) == 0) {
                               std::fprintf(stderr, "%s\n", c.c_str());
                               std::_Exit(5);
                           }
                           if (c.rfind("command_log_append ", 0) == 0) lines += c.substr(19);
                       }
                       write_file(dir + "/lines.kvx", lines);
                       send_command(("winset 1\nsavewin filename=" + quoted_name((dir + "/fe").c_str()) +
                                     ",type=ppm,family=off\nsavewin capture=off,tiled=off,xres=300,yres=300\n"
                                     "savewin\n")
                                        .c_str());
                       wait_engine_idle();
                       exit_cleanup();
                   }),
        ExitedWithCode(0), "^$");
    std::string lines = read_file(home + "/lines.kvx");
    for (const char *want : {"matsel(\"rect2d_lin\",  1,3)", "dist var=", "legend=on", "ls=dash",
                             "winset 1;pick tc=5,var=", "refl name=\"rl1\" x1=0.1 y1=0.5 x2=1.9 y2=1.5",
                             " lc=5 ls=solid lt=3 "})
        EXPECT_NE(lines.find(want), std::string::npos) << want << "\n" << lines;
    write_file(home + "/replay.kvx", lines + "winset 1\nsavewin filename=\"nowin\",type=ppm,family=off\n"
                                             "savewin capture=off,tiled=off,xres=300,yres=300\nsavewin\nend\n");
    ProgramResult r = run_program({"/bin/sh", "-c", "cd '" + home + "' && exec '" + korvexx + "' -nowin < replay.kvx"},
                                  {"VEZODURIVA=" + home, "HOME=" + home});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
    // One ImageMagick run: each picture's pixel signature and colours.
    ProgramResult read = run_program({"/usr/bin/convert", home + "/fe.ppm", home + "/nowin.ppm", "-format", "%# %k\n",
                                      "info:"});
    std::istringstream pictures(read.out);
    std::string fe_signature, nowin_signature;
    int fe_colours = 0, nowin_colours = 0;
    ASSERT_TRUE(pictures >> fe_signature >> fe_colours >> nowin_signature >> nowin_colours) << read.out << read.err;
    EXPECT_EQ(fe_signature, nowin_signature) << "the two pictures differ";
    EXPECT_GE(fe_colours, 16) << "a picture, not an empty window";
}

// The program with the fake engine: the engine's whole argument vector.
TEST(KorvexProgram, EngineArgumentsOnATrueColorScreen) {
    FakeEngine fake("prompt\nexit 0\n");
    const char *display = getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    ProgramResult r = run_program({korvex, "-geometry", "640x480+5+5", "-display", display, "-x", fake_engine_path(),
                                   "-np", "1", "data.brk"},
                                  {"KVX_FAKE_DIR=" + fake.dir, "HOME=" + fake.dir});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "The Korvex Command Line Interface (korvexx) exited with an exit status of 0.\n");
    Words argv = fake.argv();
    ASSERT_EQ(argv.size(), 14u);
    EXPECT_EQ(Words(argv.begin(), argv.begin() + 3), (Words{fake_engine_path(), "-stdio", host_name()}));
    EXPECT_EQ(Words(argv.begin() + 4, argv.begin() + 10),
              (Words{"-display", display, "data.brk", "-v", "-geometry", "640x480+5+5"}));
    EXPECT_EQ(argv[10], "-winid");
    EXPECT_TRUE(std::regex_match(argv[11], std::regex("[1-9][0-9]*"))) << argv[11];
    EXPECT_EQ(Words(argv.begin() + 12, argv.end()), (Words{"-Korvex_version", "4.1.1"}));
}

TEST(KorvexProgram, ColormappedScreenSharesCells) {
    FakeEngine fake("prompt\nexit 0\n");
    std::string display = getenv("DISPLAY");
    display = display.substr(0, display.rfind('.') < display.size() && display.rfind('.') > display.rfind(':')
                                    ? display.rfind('.')
                                    : display.size()) +
              ".1";
    ProgramResult r = run_program({korvex, "-display", display, "-x", fake_engine_path()},
                                  {"KVX_FAKE_DIR=" + fake.dir, "HOME=" + fake.dir});
    EXPECT_EQ(r.status, 0) << r.err;
    Words argv = fake.argv();
    ASSERT_GE(argv.size(), 2u);
    EXPECT_EQ(argv[argv.size() - 2], "-cmap");
    EXPECT_TRUE(std::regex_match(argv.back(), std::regex("[0-9]+_[0-9]+"))) << argv.back();
}

TEST(KorvexProgram, VersionRefusedByTheEngine) {
    FakeEngine fake("stderr The CLI is unable to run due to:\\n\nexit 5\n");
    ProgramResult r =
        run_program({korvex, "-x", fake_engine_path()}, {"KVX_FAKE_DIR=" + fake.dir, "HOME=" + fake.dir});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "The CLI is unable to run due to:\n"
              "Korvex is unable to run due to:\n"
              "    The GUI is version 4.1.1,\n"
              "    while the CLI is a different version.\n"
              "\n"
              "Please check that Korvex has been installed correctly.\n");
}

// The engine's default window colours: from the settings' palette colours,
// after the colours the X resources give the engine's windows.
TEST(KorvexProgram, SettingsColoursReachTheEngine) {
    struct Case {
        std::vector<std::string> options;
        std::string settings;
        Words tail;
    } cases[] = {
        {{}, "", {"-Korvex_version", "4.1.1"}},
        {{}, "palette.colors1     ff 80ff00\n", {"4.1.1", "-bgfg", "0000ff", "80ff00"}},
        // The resource colours are the defaults; colors1 would replace them.
        {{"-xrm", "korvex*ruvDraw.background: #102030", "-xrm", "korvex*ruvDraw.foreground: white"},
         "palette.colors2     1 2 3 4 5 6 7 8 9 a\n",
         {"4.1.1", "-bgfg", "302010", "ffffff"}},
        // White and black, and colours equal to the front end's, are not handed on.
        {{"-xrm", "korvex*ruvDraw.background: white", "-xrm", "korvex*ruvDraw.foreground: black"},
         "palette.colors2     1 2 3 4 5 6 7 8 9 a\n",
         {"4.1.1", "-bgfg", "ffffff", "000000"}},
        {{"-xrm", "korvex*ruvDraw.background: Gray70", "-xrm", "korvex*background: Gray70"},
         "palette.colors2     1 2 3 4 5 6 7 8 9 a\n",
         {"4.1.1", "-bgfg", "ffffff", "000000"}},
    };
    for (const Case &c : cases) {
        FakeEngine fake("prompt\nexit 0\n");
        write_file(fake.dir + "/.korvexconfig", c.settings);
        Words words = {korvex, "-x", fake_engine_path()};
        words.insert(words.end(), c.options.begin(), c.options.end());
        ProgramResult r = run_program(words, {"KVX_FAKE_DIR=" + fake.dir, "HOME=" + fake.dir});
        EXPECT_EQ(r.status, 0) << r.err;
        Words argv = fake.argv();
        ASSERT_GE(argv.size(), c.tail.size());
        EXPECT_EQ(Words(argv.end() - static_cast<long>(c.tail.size()), argv.end()), c.tail) << c.settings;
    }
}

// Colours the user gives the front end replace the interface colours of
// its private cells; Motif derives the shadows from the background.
TEST(KorvexFake, UserColoursFillThePrivateInterfaceCells) {
    FakeEngine fake("serve\n");
    EXPECT_EXIT(run_korvex_fake(fake,
                                {"-display", screen_one(), "-xrm", "korvex*background: rgb:40/80/60", "-xrm",
                                 "korvex*foreground: white", "-xrm", "korvex*selectColor: red"},
                                [](XtAppContext) {
                                    Display *d = XtDisplay(main_shell_widget());
                                    std::vector<XColor> cells(6);
                                    for (int i = 0; i < 6; ++i)
                                        cells[static_cast<std::size_t>(i)].pixel =
                                            static_cast<unsigned long>(first_private_cell + 64 + i);
                                    XQueryColors(d, colormap_in_use, cells.data(), 6);
                                    XColor bg, fg, sel, top, bottom;
                                    bg.red = 0x4040;
                                    bg.green = 0x8080;
                                    bg.blue = 0x6060;
                                    XmGetColorCalculation()(&bg, &fg, &sel, &top, &bottom);
                                    const XColor *derived[] = {&bg, nullptr, &top, &bottom, &sel};
                                    for (int i = 0; i < 6; ++i) {
                                        const XColor &c = cells[static_cast<std::size_t>(i)];
                                        char line[64];
                                        std::snprintf(line, sizeof line, "cell %d %02x %02x %02x", 64 + i,
                                                      c.red >> 8, c.green >> 8, c.blue >> 8);
                                        report(line);
                                        if (i < 5 && derived[i]) {
                                            const XColor &e = *derived[i];
                                            std::snprintf(line, sizeof line, "motif %d %02x %02x %02x", 64 + i,
                                                          e.red / 257, e.green / 257, e.blue / 257);
                                            report(line);
                                        }
                                    }
                                    exit_cleanup();
                                }),
                ExitedWithCode(0), "^$");
    Words lines = read_lines(fake.dir + "/hook");
    ASSERT_EQ(lines.size(), 10u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "cell 64 40 80 60");
    EXPECT_EQ(lines[1], "motif 64 40 80 60");
    EXPECT_EQ(lines[2], "cell 65 ff ff ff");
    // Top shadow, bottom shadow and select colour are Motif's own.
    for (int i : {3, 5, 7}) EXPECT_EQ(lines[static_cast<std::size_t>(i)].substr(5), lines[static_cast<std::size_t>(i + 1)].substr(6));
    EXPECT_NE(lines[3], "cell 66 cd cd cd");
    EXPECT_EQ(lines[9], "cell 69 ff 00 00");
}

// The data file of "-i" goes to the file selection window; being the one
// open file, it is opened in window 1 with the plots it names.
TEST(KorvexFake, StartUpFileIsOpenedWithItsPlots) {
    struct Case {
        std::vector<std::string> options;
        Words calls;
    } cases[] = {
        // A file that does not exist is refused; nothing is opened.
        {{"-i", "/data/runs/run0042.brk"}, {"show_message 0 invalid input file specified"}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        FakeEngine fake("serve\n");
        EXPECT_EXIT(run_korvex_fake(fake, c.options,
                                    [](XtAppContext) {
                                        for (const std::string &call : gui_calls())
                                            if (call.rfind("show_message 0 invalid input", 0) == 0 ||
                                                call.rfind("show_message 0 The selected file", 0) == 0)
                                                report(call);
                                        exit_cleanup();
                                    }),
                    ExitedWithCode(0), "^$");
        EXPECT_EQ(read_lines(fake.dir + "/hook"), c.calls);
    }
}

TEST(KorvexProgram, StartUpFileWithoutItsNameIsRefused) {
    ProgramResult r = run_program({korvex, "-x", fake_engine_path(), "-i"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Parameter not found for -i.\nBad -i argument.  Please specify a Brek file.\n");
}

// The output of a shell command line, or "" when it cannot run.
std::string command_output(const std::string &command) { return kvx_command_output(command); }

// Makes the sample file, open in the engine, the window's file and draws a
// pseudocolour plot of rect2d_lin in it; false when the plot could not be
// added.
bool plot_sample_pc(const std::string &sample, int window) {
    std::size_t slash = sample.rfind('/');
    clear_open_files();
    append_open_file(sample.substr(0, slash).c_str(), sample.c_str() + slash + 1);
    window_table[window].current_file = 0;
    if (!add_plot(0, PLOT_PC, "rect2d_lin")) return false;
    draw_window(window, 0, 0, 0);
    wait_engine_idle();
    return true;
}

// Opens the sample file and draws the plot of plot_sample_pc.
bool draw_sample_pc(const std::string &sample, int window) {
    send_command(("open \"" + sample + "\"\n").c_str());
    wait_engine_idle();
    return plot_sample_pc(sample, window);
}

// What the screen shows of the engine's window titled NAME, read from the
// root window where the server places it (the screen's frame buffer, as
// `import -window root` reads it, in this process): its mean brightness,
// the share of its top right corner (200 x 24, where the toolbar stands)
// in the toolbar's grey, and its number of colours; all -1 while there is
// no such window.  xwd is no judge here: it reads the windows of a visual
// other than the screen's default (the engine's GL visual) one by one, and
// gives a window of the engine that overlaps another of them as black,
// whatever the screen shows.
struct WindowShot {
    double mean = -1, toolbar_grey = -1;
    int colours = -1;
};

// The first window under `w`, depth first, whose name is `name`.
Window window_named(Display *d, Window w, const std::string &name) {
    char *title = nullptr;
    if (XFetchName(d, w, &title) && title) {
        const bool same = name == title;
        XFree(title);
        if (same) return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = window_named(d, children[i], name);
    if (children) XFree(children);
    return found;
}

WindowShot shoot_window(const std::string &name) {
    WindowShot shot;
    Display *d = XtDisplay(main_shell_widget());
    XSync(d, False);
    const Window root = DefaultRootWindow(d);
    const Window w = window_named(d, root, name);
    if (!w) return shot;
    const kvxlayout::Picture p = kvxlayout::grab_window(d, w);
    if (p.empty()) return shot;
    const int width = p.width, height = p.height;
    const int corner_left = std::max(width - 200, 0), corner_bottom = std::min(height, 24);
    std::set<unsigned long> colours;
    double sum = 0;
    long greys = 0;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const unsigned char *c = p.at(col, row);
            colours.insert(static_cast<unsigned long>(c[0]) << 16 | static_cast<unsigned long>(c[1]) << 8 | c[2]);
            sum += (c[0] + c[1] + c[2]) / 255.0;
            if (col >= corner_left && row < corner_bottom) greys += c[0] == 0x99 && c[1] == 0x99 && c[2] == 0x99;
        }
    shot.mean = sum / (3.0 * width * height);
    shot.colours = static_cast<int>(colours.size());
    shot.toolbar_grey = static_cast<double>(greys) / ((width - corner_left) * corner_bottom);
    return shot;
}

// The whole path with the real engine: the sample database opened from
// the command-line window, a pseudocolor plot added and drawn by the
// front end, the plot listed, and the engine's viewer window on the screen
// with a picture in it (read from the screen).
TEST_F(RealEngine, CommandLineOpensTheSampleAndAPlotIsDrawnInTheEngineWindow) {
    write_file(home + "/samples", std::string(KVX_BINARY_DIR) + "/samples/quad.brek");
    EXPECT_EXIT(
        run_korvex(home,
                   [](XtAppContext) {
                       std::string sample = read_file(std::string(getenv("HOME")) + "/samples");
                       send_command("echo \"ready\"\n");
                       wait_engine_idle();
                       cliShow();
                       Widget field = XtNameToWidget(korvex_top_level, "*cliTextField");
                       if (!field) std::_Exit(3);
                       std::string open = "open \"" + sample + "\"";
                       XmTextFieldSetString(field, &open[0]);
                       gui_output_text().clear();
                       XtCallCallbacks(field, XmNactivateCallback, nullptr);
                       wait_engine_idle();
                       if (gui_output_text().find("Current DB is: " + sample) == std::string::npos ||
                           gui_output_text().find("Error") != std::string::npos) {
                           std::fprintf(stderr, "open gave [%s]\n", gui_output_text().c_str());
                           std::_Exit(4);
                       }
                       // The front end's own record of the file, as the file
                       // window would make it.
                       if (!plot_sample_pc(sample, 1)) std::_Exit(5);
                       send_command("echo \"drawn\"\n");
                       wait_engine_idle();
                       Widget list = XtNameToWidget(main_shell_widget(), "*mainActivePlotsList");
                       int items = 0;
                       XmStringTable table = nullptr;
                       if (list) XtVaGetValues(list, XmNitemCount, &items, XmNitems, &table, nullptr);
                       char *label = nullptr;
                       if (items == 1) XmStringGetLtoR(table[0], const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &label);
                       std::string shown = label ? label : "";
                       XtFree(label);
                       if (shown.find("rect2d_lin") == std::string::npos) {
                           std::fprintf(stderr, "plot list holds %d items [%s]\n", items, shown.c_str());
                           std::_Exit(6);
                       }
                       const WindowShot window = shoot_window("Window 1");
                       if (window.colours < 16) {
                           std::fprintf(stderr, "the engine window shows %d colours\n", window.colours);
                           std::_Exit(8);
                       }
                       exit_cleanup();
                   }),
        ExitedWithCode(0), "^$");
}

// How long a window may take to show before the test gives up: a bound
// against a hang only, which a loaded machine (the busy runs of
// new_window_twm.sh) stays far inside.
constexpr double SHOWN_WITHIN = 120;

timespec monotonic_now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}
double seconds_since(const timespec &start) {
    const timespec t = monotonic_now();
    return static_cast<double>(t.tv_sec - start.tv_sec) + static_cast<double>(t.tv_nsec - start.tv_nsec) * 1e-9;
}

// Waits, at most the seconds given, until the engine's window NAME shows
// what `shown` asks of it; the last capture.  Each capture reads the
// screen anew, so the wait counts captures, not a clock.
template <typename Shown> WindowShot wait_until_shown(const std::string &name, double seconds, Shown shown) {
    WindowShot shot;
    const timespec start = monotonic_now();
    do {
        shot = shoot_window(name);
        if (shown(shot)) break;
        usleep(100000);
    } while (seconds_since(start) < seconds);
    return shot;
}

// A window made with Window > Add shows its toolbar and its background as
// soon as it is up, and the plot drawn in it: under a window manager (run
// so by new_window_twm.sh, also on a busy machine) it came up black,
// toolbar and all, until it was moved.
TEST_F(RealEngine, AnAddedWindowShowsItsToolbarAndBackgroundAndThenItsPlot) {
    write_file(home + "/samples", std::string(KVX_BINARY_DIR) + "/samples/quad.brek");
    EXPECT_EXIT(
        run_korvex(home,
                   [](XtAppContext) {
                       std::string sample = read_file(std::string(getenv("HOME")) + "/samples");
                       wait_engine_idle();
                       add_window();
                       wait_engine_idle();
                       if (active_window != 2) std::_Exit(3);
                       WindowShot up = wait_until_shown("Window 2", SHOWN_WITHIN, [](const WindowShot &s) {
                           return s.mean > 0.9 && s.toolbar_grey > 0.2;
                       });
                       if (up.mean <= 0.9 || up.toolbar_grey <= 0.2) {
                           std::fprintf(stderr, "the new window: mean %g, toolbar grey %g\n", up.mean,
                                        up.toolbar_grey);
                           std::_Exit(4);
                       }
                       if (!draw_sample_pc(sample, 2)) std::_Exit(5);
                       WindowShot drawn = wait_until_shown("Window 2", SHOWN_WITHIN, [](const WindowShot &s) {
                           return s.colours >= 16 && s.toolbar_grey > 0.2;
                       });
                       if (drawn.colours < 16 || drawn.toolbar_grey <= 0.2) {
                           std::fprintf(stderr, "the plot in the new window: %d colours, toolbar grey %g\n",
                                        drawn.colours, drawn.toolbar_grey);
                           std::_Exit(6);
                       }
                       exit_cleanup();
                   }),
        ExitedWithCode(0), "^$");
}

// The window the engine makes for a line-out's curve shows its toolbar,
// its background and the curve, as an added window does.
TEST_F(RealEngine, ALineOutWindowTheEngineMakesShowsItsToolbarAndCurve) {
    write_file(home + "/samples", std::string(KVX_BINARY_DIR) + "/samples/quad.brek");
    EXPECT_EXIT(
        run_korvex(home,
                   [](XtAppContext) {
                       std::string sample = read_file(std::string(getenv("HOME")) + "/samples");
                       wait_engine_idle();
                       if (!draw_sample_pc(sample, 1)) std::_Exit(3);
                       lineoutApply();
                       send_command("distline 1 0.1 0.5 0.9 0.5\n");
                       wait_engine_idle();
                       if (lineout_current().outwin != 2 || !window_table[2].open) std::_Exit(4);
                       // White with black axes and the curve in colour.
                       WindowShot shown = wait_until_shown("Window 2", SHOWN_WITHIN, [](const WindowShot &s) {
                           return s.mean > 0.9 && s.colours >= 3 && s.toolbar_grey > 0.2;
                       });
                       if (shown.mean <= 0.9 || shown.colours < 3 || shown.toolbar_grey <= 0.2) {
                           std::fprintf(stderr, "the line-out window: mean %g, %d colours, toolbar grey %g\n",
                                        shown.mean, shown.colours, shown.toolbar_grey);
                           std::_Exit(5);
                       }
                       exit_cleanup();
                   }),
        ExitedWithCode(0), "^$");
}

// A family of files (three unless said) written by our Brek writer: a quad
// mesh with the zonal "p" equal to the file's number, the stored time, and
// the plots the file names.
void write_family(const std::string &dir, int count = 3) {
    for (int k = 1; k <= count; ++k) {
        std::string path = dir + "/run" + std::to_string(k) + ".brk";
        DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "family", DB_HXF);
        ASSERT_NE(f, nullptr);
        float x[3] = {0, 1, 2}, y[3] = {0, 1, 2}, p[4];
        for (float &v : p) v = static_cast<float>(k);
        const void *coords[2] = {x, y};
        int dims[2] = {3, 3}, zdims[2] = {2, 2}, one = 1;
        float time = static_cast<float>(k - 1);
        ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
        ASSERT_EQ(DBPutQuadvar1(f, "p", "mesh", p, zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
        ASSERT_EQ(DBWrite(f, "time", &time, &one, 1, DB_FLOAT), 0);
        // The plots the file names: a reference line and an unknown word add nothing.
        std::string info = "pseudocolor p; refline p; bogus p; mesh mesh;";
        int length = static_cast<int>(info.size());
        ASSERT_EQ(DBWrite(f, "_korvexinfo", info.c_str(), &length, 1, DB_CHAR), 0);
        DBClose(f);
    }
}

// The user's path with the real engine: a family picked in the file
// selection, its first file opened from the file panel (the browsing reads
// its variables and the members' times), the plots it names added and
// drawn, and FAdv steps to the
// next member (by the stored times), which the engine draws without an
// error.
TEST_F(RealEngine, FamilyIsOpenedPlottedAndSteppedForward) {
    write_family(home);
    EXPECT_EXIT(
        run_korvex(home,
                   [](XtAppContext) {
                       std::string dir = getenv("HOME");
                       wait_engine_idle();
                       // Families ordered by the files' stored times.
                       pref_ignore_file_times = 0;
                       selection_list().clear();
                       fileAddSelected(dir, {"run1.brk", "run2.brk", "run3.brk"});
                       fileApply();
                       refill_file_list();
                       Widget list = main_selected_files_list();
                       if (!list || open_file_count() != 3) std::_Exit(3);
                       XmListSelectPos(list, 1, True);
                       gui_output_text().clear();
                       open_file_cb(nullptr, nullptr, nullptr);
                       wait_engine_idle();
                       WindowState &w = window_table[1];
                       if (w.current_file < 0 || std::string(open_files[w.current_file].name) != "run1.brk" ||
                           w.state_count != 3 || family_size() != 3) {
                           std::fprintf(stderr, "opened file %d of %d states, family %d, active %d\n", w.current_file,
                                                    w.state_count, family_size(), active_window);
                           std::_Exit(4);
                       }
                       const OpenFile &f = open_files[w.current_file];
                       std::vector<std::string> vars(f.var_names, f.var_names + f.var_count);
                       if (vars != std::vector<std::string>{"mesh", "p"} || f.var_types[1] != VAR_SCALAR)
                           std::_Exit(5);
                       add_default_plots();
                       int plots = 0;
                       for (PlotRecord *p = w.plots; p; p = p->next) ++plots;
                       if (plots != 2) std::_Exit(6);
                       wait_engine_idle();
                       animation_button(4);
                       wait_engine_idle();
                       send_command("echo \"stepped\"\n");
                       wait_engine_idle();
                       double t = open_files[w.current_file].time;
                       if (std::string(open_files[w.current_file].name) != "run2.brk" || t != 1.0) {
                           std::fprintf(stderr, "after FAdv: file %d time %g\n", w.current_file, t);
                           std::_Exit(7);
                       }
                       const std::string &out = gui_output_text();
                       if (out.find("stepped") == std::string::npos || out.find("Error") != std::string::npos) {
                           std::fprintf(stderr, "engine said [%s]\n", out.c_str());
                           std::_Exit(8);
                       }
                       exit_cleanup();
                   }),
        ExitedWithCode(0), "^$");
}

// Twelve files of one run, picked in the file selection in alphabetical
// order (run1, run10, run11, run12, run2 ...) and opened from run2, so that
// the engine has them as frames in that order; Preferences > File sorting >
// Numeric sorts the family anew, and the engine gets it again in the new
// order: after eight steps forward the main window and the engine show the
// same file.
TEST_F(RealEngine, NumericSortingSendsTheFamilyInItsNewOrder) {
    write_family(home, 12);
    EXPECT_EXIT(
        run_korvex(home,
                   [](XtAppContext) {
                       std::string dir = getenv("HOME");
                       wait_engine_idle();
                       std::vector<std::string> names;
                       for (int k = 1; k <= 12; ++k) names.push_back("run" + std::to_string(k) + ".brk");
                       std::sort(names.begin(), names.end());
                       selection_list().clear();
                       fileAddSelected(dir, names);
                       fileApply();
                       int run2 = find_open_file(dir.c_str(), "run2.brk");
                       if (run2 != 4) std::_Exit(3);
                       XmListSelectPos(main_selected_files_list(), run2 + 1, True);
                       open_file_cb(nullptr, nullptr, nullptr);
                       wait_engine_idle();
                       if (window_table[1].current_file != run2 || window_table[1].state_count != 12) std::_Exit(4);
                       add_plot(run2, PLOT_PC, "p");
                       draw_window(1, 0, 0, 0);
                       wait_engine_idle();

                       preferencesShow();
                       Widget numeric = XtNameToWidget(korvex_top_level, "*preferencesFileSortNumericToggleButton");
                       Widget apply = XtNameToWidget(korvex_top_level, "*preferencesApplyButton");
                       if (!numeric || !apply) std::_Exit(5);
                       XmToggleButtonSetState(numeric, True, True);
                       if (!activate_widget(apply)) std::_Exit(6);
                       wait_engine_idle();
                       if (std::string(open_files[0].name) != "run1.brk") std::_Exit(7);

                       for (int step = 0; step < 8; ++step) {
                           animation_button(4);
                           wait_engine_idle();
                       }
                       const std::string shown = open_files[window_table[1].current_file].name;
                       gui_output_text().clear();
                       send_command("inq\n");
                       wait_engine_idle();
                       std::smatch m;
                       const std::string out = gui_output_text();
                       if (!std::regex_search(out, m, std::regex("Database = [^\n]*/([^/\n]+)\n"))) {
                           std::fprintf(stderr, "the engine said [%s]\n", out.c_str());
                           std::_Exit(8);
                       }
                       if (shown != "run10.brk" || m[1].str() != shown) {
                           std::fprintf(stderr, "the main window shows %s, the engine %s\n", shown.c_str(),
                                        m[1].str().c_str());
                           std::_Exit(9);
                       }
                       exit_cleanup();
                   }),
        ExitedWithCode(0), "^$");
}

// The main window's file list as the user drives it by its widgets, with
// the real engine: started in a folder of three files (one named in UTF-8,
// shown in the list's ISO 8859-1 font), a file picked and opened, a plot
// chosen from the Pseudocolor menu and drawn; then everything that brings
// the main window in line with the active window (Window > Add, the
// window buttons, deleting the window's only plot, which the engine
// answers with "Cleared") leaves every file in the list, so that Open can
// reach another one.
namespace file_list {

// "ünïcødé.brek" in UTF-8, and as the list's ISO 8859-1 font shows it.
const std::string UTF8_NAME = "\xc3\xbc" "n" "\xc3\xaf" "c" "\xc3\xb8" "d" "\xc3\xa9" ".brek";
const std::string SHOWN_NAME = "\xfc" "n" "\xef" "c" "\xf8" "d" "\xe9" ".brek";

Widget named(const char *name) { return XtNameToWidget(main_shell_widget(), (std::string("*") + name).c_str()); }

std::vector<std::string> items() {
    std::vector<std::string> out;
    XmStringTable table = nullptr;
    int count = 0;
    XtVaGetValues(main_selected_files_list(), XmNitems, &table, XmNitemCount, &count, nullptr);
    for (int i = 0; i < count; ++i) {
        char *text = static_cast<char *>(
            XmStringUnparse(table[i], nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
        out.push_back(text ? text : "");
        XtFree(text);
    }
    return out;
}

// Fails the run (exit status code) unless the list shows every open file
// (the folder's three and the engine's log), each as "INDEX: NAME".
void expect_all(const char *after, int code) {
    std::vector<std::string> want;
    for (int k = 0; k < open_file_count(); ++k) {
        const std::string name = open_files[k].name;
        want.push_back(std::to_string(k) + ": " + (name == UTF8_NAME ? SHOWN_NAME : name));
    }
    if (open_file_count() >= 3 && items() == want) return;
    std::fprintf(stderr, "after %s the list holds:", after);
    for (const std::string &i : items()) std::fprintf(stderr, " [%s]", i.c_str());
    std::fprintf(stderr, "\n");
    std::_Exit(code);
}

// The index of a file in the open-files table.
int file_index(const std::string &name) {
    for (int k = 0; k < open_file_count(); ++k)
        if (open_files[k].name == name) return k;
    std::_Exit(30);
}

void click(const char *name, int code) {
    if (!activate_widget(named(name))) std::_Exit(code);
    wait_engine_idle();
}

// Picks a file in the list and opens it.
void open_file(const std::string &name, int code) {
    XmListSelectPos(main_selected_files_list(), file_index(name) + 1, True);
    if (!XtIsSensitive(named("mainOpenButton"))) std::_Exit(code);
    click("mainOpenButton", code);
}

// Pseudocolor > VARIABLE, then Draw.
void draw_pc(const char *variable, int code) {
    Widget menu = named("mainPcMenu");
    WidgetList children = nullptr;
    Cardinal n = 0;
    if (menu) XtVaGetValues(menu, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    Widget entry = nullptr;
    for (Cardinal i = 0; i < n && !entry; ++i)
        if (widget_label(children[i]) == variable) entry = children[i];
    if (!entry) std::_Exit(code);
    click(XtName(entry), code);
    click("mainDrawButton", code);
}

}  // namespace file_list

TEST_F(RealEngine, MainWindowListKeepsEveryFileThroughItsRefreshes) {
    const std::string data = home + "/data";
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    const std::string quad = read_file(std::string(KVX_BINARY_DIR) + "/samples/quad.brek");
    ASSERT_FALSE(quad.empty());
    write_file(data + "/quad.brek", quad);
    write_file(data + "/ucd.brek", read_file(std::string(KVX_BINARY_DIR) + "/samples/ucd.brek"));
    write_file(data + "/" + file_list::UTF8_NAME, quad);
    EXPECT_EXIT(
        {
            if (chdir(data.c_str()) != 0) std::_Exit(2);
            run_korvex(home, [](XtAppContext) {
                using namespace file_list;
                wait_engine_idle();
                expect_all("start-up", 3);
                open_file("quad.brek", 4);
                draw_pc("rect2d_lin", 5);
                expect_all("drawing in window 1", 6);
                click("mainAddButton", 7);
                if (active_window != 2) std::_Exit(8);
                expect_all("Window > Add", 9);
                // The file named in UTF-8 opens and draws beside the first.
                open_file(UTF8_NAME, 10);
                if (open_files[window_table[2].current_file].name != UTF8_NAME) std::_Exit(11);
                draw_pc("rect2d_lin", 12);
                expect_all("drawing in window 2", 13);
                click("mainWindowButton0", 14);
                if (active_window != 1) std::_Exit(15);
                expect_all("the window button", 16);
                XmListSelectPos(named("mainActivePlotsList"), 1, True);
                click("mainDeletePlotButton", 17);
                if (window_table[1].plots) std::_Exit(18);
                expect_all("deleting the only plot", 19);
                // Another file is still offered.
                open_file("ucd.brek", 20);
                if (window_table[1].current_file != file_index("ucd.brek")) std::_Exit(21);
                // No error, apart from the release notes' at a first start
                // (the test's installation has no notes).
                std::istringstream lines(gui_output_text());
                for (std::string line; std::getline(lines, line);)
                    if (line.find("Error") != std::string::npos && line.find("release notes") == std::string::npos) {
                        std::fprintf(stderr, "%s\n", line.c_str());
                        std::_Exit(22);
                    }
                exit_cleanup();
            });
        },
        ExitedWithCode(0), "^$");
}

// A data file given with "-i" is the one selected file: it is opened in
// window 1 at start-up and the plots it names are added and drawn.
// The file's path holds a blank: -i takes the whole argument.  And in the
// same start (one session of the two programs for both), colours the
// settings give the palette become the real engine's window colours.
TEST_F(RealEngine, StartUpFileOpensWithItsDefaultPlotsAndSettingsColoursBecomeTheEngineWindowColours) {
    const std::string runs = home + "/two runs";
    ASSERT_EQ(mkdir(runs.c_str(), 0755), 0);
    write_family(runs);
    write_file(home + "/.korvexconfig", "palette.colors1     ff 80ff00\n");
    EXPECT_EXIT(run_korvex(
                    home,
                    [](XtAppContext) {
                        wait_engine_idle();
                        send_command("echo \"ready\"\n");
                        wait_engine_idle();
                        const WindowState &w = window_table[1];
                        int plots = 0;
                        for (PlotRecord *p = w.plots; p; p = p->next) plots += (p->flags & PLOT_DRAWN) ? 1 : 0;
                        if (open_file_count() != 1 || w.current_file != 0 || plots != 2) {
                            std::fprintf(stderr, "%d files, file %d, %d plots drawn\n", open_file_count(),
                                         w.current_file, plots);
                            std::_Exit(3);
                        }
                        // No error, apart from the release notes' two lines at a
                        // first start (the test's installation has no notes).
                        std::istringstream lines(gui_output_text());
                        for (std::string line; std::getline(lines, line);)
                            if (line.find("Error") != std::string::npos &&
                                line.find("release notes") == std::string::npos) {
                                std::fprintf(stderr, "%s\n", line.c_str());
                                std::_Exit(4);
                            }
                        gui_output_text().clear();
                        send_command("show colordef\n");
                        wait_engine_idle();
                        const std::string &out = gui_output_text();
                        if (out.find("bg 1.000 0.000 0.000\n") == std::string::npos ||
                            out.find("fg 0.000 1.000 0.502\n") == std::string::npos) {
                            std::fprintf(stderr, "the engine's colours: [%s]\n", out.c_str());
                            std::_Exit(5);
                        }
                        exit_cleanup();
                    },
                    {"-i", runs + "/run2.brk"}),
                ExitedWithCode(0), "^$");
}

// A -geometry smaller than the engine's windows and their frames, on the
// 24-bit screen and on the 8-bit one: the front end keeps its own window at
// its least size and hands the geometry on, and the engine, laying its
// windows out beside the front end's, got a negative size for them and died
// of the X server's BadValue, ending the session.  Now its window is made
// at a size that draws, shows the plot, and the engine answers.
TEST_F(RealEngine, ATinyGeometryGivesEngineWindowsThatDraw) {
    write_file(home + "/samples", std::string(KVX_BINARY_DIR) + "/samples/quad.brek");
    for (int screen : {0, 1}) {
        SCOPED_TRACE("screen " + std::to_string(screen));
        EXPECT_EXIT(
            run_korvex(home,
                       [](XtAppContext) {
                           std::string sample = read_file(std::string(getenv("HOME")) + "/samples");
                           wait_engine_idle();
                           send_command(("open \"" + sample + "\"\n").c_str());
                           send_command("pc var=rect2d_lin\n");
                           send_command("plot pc\n");
                           send_command("echo \"drawn\"\n");
                           wait_engine_idle();
                           if (gui_output_text().find("drawn\n") == std::string::npos) {
                               std::fprintf(stderr, "the engine gave [%s]\n", gui_output_text().c_str());
                               std::_Exit(3);
                           }
                           std::string display = DisplayString(XtDisplay(main_shell_widget()));
                           std::string info = command_output("xwininfo -display '" + display + "' -name 'Window 1'");
                           std::smatch w, h;
                           if (!std::regex_search(info, w, std::regex("Width: ([0-9]+)")) ||
                               !std::regex_search(info, h, std::regex("Height: ([0-9]+)")) ||
                               std::atoi(w[1].str().c_str()) < 64 || std::atoi(w[1].str().c_str()) > 1024 ||
                               std::atoi(h[1].str().c_str()) < 64 || std::atoi(h[1].str().c_str()) > 1024) {
                               std::fprintf(stderr, "the engine window: [%s]\n", info.c_str());
                               std::_Exit(4);
                           }
                           exit_cleanup();
                       },
                       {"-display", screen_display(screen), "-geometry", "20x20+0+0"}),
            ExitedWithCode(0), "^$");
    }
}

// The hint window exists from start-up (an override-redirect window, with
// the private colormap on a colour-mapped screen) and goes at the exit.
TEST(KorvexFake, HintWindowLivesFromStartUpToExit) {
    for (bool eight_bit : {false, true}) {
        FakeEngine fake("serve\n");
        std::vector<std::string> options;
        if (eight_bit) options = {"-display", screen_one()};
        EXPECT_EXIT(run_korvex_fake(fake, options,
                                    [](XtAppContext) {
                                        Display *d = XtDisplay(main_shell_widget());
                                        XWindowAttributes a;
                                        bool made = HintsAvailable() && HintWindow() &&
                                                    XGetWindowAttributes(d, HintWindow(), &a);
                                        report(std::string("hint ") + (made ? "made" : "missing"));
                                        if (made)
                                            report(std::string("override ") + (a.override_redirect ? "yes" : "no") +
                                                   " colormap " +
                                                   (a.colormap == colormap_in_use ? "in use" : "other"));
                                        exit_cleanup();
                                        report(std::string("after exit ") + (HintWindow() ? "kept" : "gone"));
                                    }),
                    ExitedWithCode(0), "^$");
        EXPECT_EQ(read_lines(fake.dir + "/hook"),
                  (Words{"hint made", "override yes colormap in use", "after exit gone"}))
            << eight_bit;
    }
}

// Icons on a true-colour screen go through the shared XPM reader with the
// front end's colour allocation: a transparent colour shows the widget's
// background, another key serves when the colour key fails, and an icon
// whose colour cannot be made is refused with the toolkit's warning.
const char *const test_icon[] = {"3 2 3 1", ". c None", "r c red", "k m black c no-such-colour", ".rk", "kr."};
const char *const bad_icon[] = {"2 1 2 1", "a c red", "b c no-such-colour", "ab"};

TEST(KorvexFake, IconsOnATrueColourScreen) {
    FakeEngine fake("serve\n");
    EXPECT_EXIT(run_korvex_fake(fake, {},
                                [](XtAppContext) {
                                    Widget w = find_widget("mainDrawButton");
                                    Display *d = XtDisplay(w);
                                    Pixel background = 0;
                                    XtVaGetValues(w, XmNbackground, &background, nullptr);
                                    Pixmap pm = make_widget_pixmap(w, test_icon);
                                    if (pm == UNSPECIFIED_PIXMAP) {
                                        report("no pixmap");
                                    } else {
                                        XImage *image = XGetImage(d, pm, 0, 0, 3, 2, AllPlanes, ZPixmap);
                                        for (int y = 0; y < 2; ++y) {
                                            std::string row;
                                            for (int x = 0; x < 3; ++x) {
                                                unsigned long p = XGetPixel(image, x, y);
                                                row += p == background ? "." : p == 0xff0000 ? "r" : p == 0 ? "k" : "?";
                                            }
                                            report(row);
                                        }
                                        XDestroyImage(image);
                                    }
                                    report(make_widget_pixmap(w, bad_icon) == UNSPECIFIED_PIXMAP ? "refused"
                                                                                                  : "made");
                                    exit_cleanup();
                                }),
                ExitedWithCode(0), "^Warning: Could not create pixmap\\.\n$");
    EXPECT_EQ(read_lines(fake.dir + "/hook"), (Words{".rk", "kr.", "refused"}));
}

// A registered hint shows below its widget once the delay has passed after
// the pointer entered it, and goes after more than 10 motions; disabled
// hints never arm.
TEST(KorvexFake, HintShowsBelowItsWidgetAndGoesAfterMotions) {
    FakeEngine fake("serve\n");
    EXPECT_EXIT(run_korvex_fake(fake, {},
                                [](XtAppContext app) {
                                    Widget w = find_widget("mainDrawButton");
                                    hint_register(w, "Draw the plots.");
                                    hint_enter(w);
                                    report("disabled " + std::to_string(HintState()));
                                    hint_enable(1);
                                    hint_enable(7);  // no change
                                    hint_enter(w);
                                    report("entered " + std::to_string(HintState()));
                                    struct timespec start;
                                    clock_gettime(CLOCK_MONOTONIC, &start);
                                    for (;;) {
                                        while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
                                        struct timespec now;
                                        clock_gettime(CLOCK_MONOTONIC, &now);
                                        if (HintState() == 2 || now.tv_sec - start.tv_sec > 10) break;
                                        usleep(10000);
                                    }
                                    report("waited " + std::to_string(HintState()));
                                    Display *d = XtDisplay(w);
                                    Window child;
                                    int wx = 0, wy = 0, hx = 0, hy = 0;
                                    XTranslateCoordinates(d, XtWindow(w), DefaultRootWindow(d), 0, 0, &wx, &wy,
                                                          &child);
                                    XTranslateCoordinates(d, HintWindow(), DefaultRootWindow(d), 0, 0, &hx, &hy,
                                                          &child);
                                    Dimension height = 0;
                                    XtVaGetValues(w, XmNheight, &height, nullptr);
                                    report(hy >= wy + height ? "below" : "not below");
                                    for (int i = 0; i < 10; ++i) hint_motion();
                                    report("ten motions " + std::to_string(HintState()));
                                    hint_motion();
                                    report("eleven motions " + std::to_string(HintState()));
                                    exit_cleanup();
                                }),
                ExitedWithCode(0), "^$");
    EXPECT_EQ(read_lines(fake.dir + "/hook"), (Words{"disabled 0", "entered 1", "waited 2", "below",
                                                     "ten motions 2", "eleven motions 0"}));
}

}  // namespace
