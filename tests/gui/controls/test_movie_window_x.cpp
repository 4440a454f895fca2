// The movie and movie tips windows in this process on an X server: the
// checks of Generate, the command file it writes, the script's argument
// vector (through a recording movie_generate), the deferred command, the
// signals' report from the event loop, the tips text and the settings.
#include <gtest/gtest.h>

#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gui/controls/annot_window.h"
#include "gui/controls/cmap_window.h"
#include "gui/controls/movie_window.h"
#include "gui/controls/output_windows.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/reader.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/window_driver.h"

namespace {

using namespace kvxtest;
using Strings = std::vector<std::string>;

// Tests clear gui_calls() before an action, so that this list holds the messages of that action
// alone.
Strings messages() { return shown_messages(); }

void set_env(const char *name, const std::string &value) { setenv(name, value.c_str(), 1); }

// The 15 lines the engine writes after "View Information:".
void take_view(const Strings &lines) {
    // The parser takes writable char pointers, so it gets pointers into a copy, which has to live
    // until the call returns.
    std::vector<std::string> copy = lines;
    std::vector<char *> p;
    for (std::string &l : copy) p.push_back(&l[0]);
    movieParseViewInfo(p.data(), static_cast<int>(p.size()));
}

// A two-dimensional view. Its Window, Viewport and Timeformat lines come back as the wp, vp and
// timeformat commands of golden_0_9_by_3.
const Strings view_2d = {"Rank = 2",
                         "Rotation = 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1",
                         "Longitude = 0",
                         "Latitude = 0",
                         "Window3 = 0 1 0 1 0 1",
                         "Center3 = off",
                         "Mapping = 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1",
                         "Pan = 0 0",
                         "Zoom3 = 1",
                         "Perspective = off",
                         "Fullframe = on",
                         "Flipxy = off",
                         "Window = 0 2 0 2.5",
                         "Viewport = 0.1 0.9 0.15 0.85",
                         "Timeformat = %g"};

// The windows, the settings and the tables are global to the process, so SetUp and TearDown both
// reset them. Each test runs with a fresh temporary directory as its current directory and as
// VEZODURIVA, which is where the command file appears and where the converter is looked up.
class Movie : public ::testing::Test {
protected:
    void SetUp() override {
        movie_window_reset();
        output_windows_reset();
        config_free();
        reset_link_state();
        reset_main_settings();
        init_free_table();
        reset_window_table();
        clear_open_files();
        pref_ignore_file_times = 1;
        // Window 1 is the active window in these tests; family() puts its files and its plot
        // there.
        window_table[1].open = window_table[1].in_use = 1;
        active_window = 1;
        engine_idle = 1;
        dir = make_temp_dir();
        // Taken before the chdir, so that TearDown can find its way back.
        old_dir = current_dir();
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // An empty string stands for an unset variable, and TearDown then unsets it again.
        old_home = std::getenv("VEZODURIVA") ? std::getenv("VEZODURIVA") : "";
        set_env("VEZODURIVA", dir);
        movieSetEngine("/opt/korvex/bin/korvexx");
        movieSetLauncher("");
        // Started last, so that nothing sent during the set-up counts as a test's output.
        capture.start();
    }
    void TearDown() override {
        capture.stop();
        // The process has to leave the directory before remove_tree deletes it. A failure is noted
        // without returning, so that the rest of the clean-up still runs.
        if (chdir(old_dir.c_str()) != 0) ADD_FAILURE() << old_dir;
        clear_plots();
        clear_open_files();
        // Windows are numbered from 1, so entry 0 is passed over.
        for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) free_window_variables(window_table[w]);
        movie_window_reset();
        output_windows_reset();
        config_free();
        if (old_home.empty())
            unsetenv("VEZODURIVA");
        else
            set_env("VEZODURIVA", old_home);
        remove_tree(dir);
    }
    // A family of n files in window 1 with one drawn pseudocolour plot of
    // the variable.
    void family(int n, const std::string &where = "/data", const char *variable = "p") {
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "run%04d.brek", i);
            names.push_back(name);
        }
        // The pointers are collected only once names is complete: a growing vector moves its
        // strings, and pointers taken earlier could be left dangling. The one directory pointer is
        // repeated for each of the n files.
        std::vector<const char *> d(names.size(), where.c_str()), p;
        for (const std::string &s : names) p.push_back(s.c_str());
        set_open_files(d.data(), p.data(), nullptr, n, 0);
        OpenFile &f = open_files[0];
        f.var_count = 1;
        f.var_names = static_cast<char **>(std::calloc(1, sizeof(char *)));
        f.var_names[0] = strdup(variable);
        f.var_types = static_cast<int *>(std::calloc(1, sizeof(int)));
        f.var_types[0] = VAR_SCALAR;
        install_window_file(0, 1);
        PlotRecord *plot = add_plot(0, PLOT_PC, variable);
        // An ASSERT in a helper returns from the helper only, and the test goes on.
        ASSERT_NE(plot, nullptr);
        // Generate refuses a window whose plots are not drawn, and no engine is there to draw this
        // one, so the flag is set by hand.
        plot->flags |= PLOT_DRAWN;
        take_view(view_2d);
    }
    // Opens the save and movie windows and sets the frame range. The save window is needed because
    // Generate looks at its family flag. With now = 0 Generate writes the command file and shows
    // the shell call; with 1 it starts the script.
    void ready(int start, int end, int increment, int now = 1) {
        saveInit();
        saveShow();
        movieInit();
        movieShow();
        // Set after movieShow(), which puts the last frame of the family into end and would
        // overwrite a value set earlier.
        MovieOptions &m = movie_current();
        m.start = start;
        m.end = end;
        m.increment = increment;
        m.generate_now = now;
        // Drops what opening the windows recorded and sent, so that a test sees just the effects
        // of Generate.
        gui_calls().clear();
        capture.take();
    }
    // A recording movie_generate in the installation's bin.
    void recording_script(mode_t mode = 0755) {
        // mkdir fails on an existing directory, so a test can call this helper once.
        ASSERT_EQ(mkdir((dir + "/bin").c_str(), 0755), 0);
        write_file(dir + "/bin/movie_generate",
                   "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + dir + "/argv\"\n");
        ASSERT_EQ(chmod((dir + "/bin/movie_generate").c_str(), mode), 0);
    }
    // Runs the Generate callback and returns the text sent to the engine meanwhile. Messages are
    // read separately through messages().
    std::string generate() {
        movieGenerateCB();
        std::string text = capture.take();
        capture.start();
        return text;
    }
    std::string dir, old_dir, old_home;
    CommandCapture capture;
};

// Frames 0, 3, 6 and 9: the first is opened, the other three are added, and three nextframe lines
// step through them, one fewer than there are frames.
const char *const golden_0_9_by_3 =
    "winset 1;open \"/data/run0000.brek\";cd \"/\";\n"
    "addframe \"/data/run0003.brek\"\n"
    "addframe \"/data/run0006.brek\"\n"
    "addframe \"/data/run0009.brek\"\n"
    "winset 1; reset win;\n"
    "depthcue type=off;\n"
    "fullframe on;\n"
    "flipxy off;\n"
    "wp 0 2 0 2.5;\n"
    "vp 0.1 0.9 0.15 0.85;\n"
    "timeformat \"%g\";\n"
    "winset 1 nocopy\n"
    "lightsrc 1 on  directional 1.00 1.00 1.00   -1.40 -1.00 -0.70;\n"
    "lightsrc 2 on  directional 1.00 1.00 1.00    1.40  1.00  0.70;\n"
    "lightsrc 3 off ambient     0.20 0.20 0.20;\n"
    "lightsrc 4 off ambient     0.20 0.20 0.20;\n"
    "lightsrc 5 off ambient     0.20 0.20 0.20;\n"
    "lightsrc 6 off ambient     0.20 0.20 0.20;\n"
    "lightsrc 7 off ambient     0.20 0.20 0.20;\n"
    "lightsrc 8 off ambient     0.20 0.20 0.20;\n"
    "winset 1\n"
    "pc  type=natural,scale=linear,lit=on,min=off,max=off,legend=on,ptsize=0.05,var=\"p\",pop=off;\n"
    "plot pc;\n"
    "nextframe\nnextframe\nnextframe\n"
    "quit\n";

// The command file's lines from the active window's own state: the open
// and addframe lines of the frames, the view, the plot, the steps, quit
// (the lighting window's lines for the active window; the colour table
// adds its lines once its window is set up).
TEST_F(Movie, CommandFileStepsThroughItsFramesOnce) {
    family(10);
    ready(0, 9, 3, 0);
    // Called after ready(), which would otherwise throw away the start-up line expected next.
    // Taking that line also leaves the capture empty for generate().
    colorInit();
    EXPECT_EQ(capture.take(), "winset 1;ct \"hot\"\n") << "the start-up line";
    std::string sent = generate();
    EXPECT_EQ(sent, "show view\n") << "only the view query reaches the engine";
    std::string file = read_file(dir + "/korvex.korvexx.params");
    // The preference lines come from the preferences window as it stands.
    std::size_t pref = file.find("depthcue type=");
    ASSERT_NE(pref, std::string::npos);
    std::size_t open = file.find("winset 1;open");
    ASSERT_NE(open, std::string::npos);
    // Compares everything from the open line to the end of the file, so a line added after quit
    // fails too.
    EXPECT_EQ(file.substr(open), golden_0_9_by_3);
    // The colour table goes in before the frames are opened.
    std::size_t table = file.find("winset 1;ct \"hot\"\n");
    ASSERT_NE(table, std::string::npos);
    EXPECT_LT(table, open);
    // No annotation was ever sent to the window: its frames keep the
    // engine's own annotation, as the window does.
    EXPECT_EQ(file.find("legend all="), std::string::npos);
    EXPECT_EQ(file.find("triad"), std::string::npos);
    // The light lines of the file come from the lighting window, asked for window 1.
    EXPECT_TRUE(called("lightSendWindow 1"));
}

// The annotation the window holds goes into the frames, before the frames
// are opened: the groups sent to it, and only those.
TEST_F(Movie, FramesHaveTheAnnotationTheWindowShows) {
    // The fixture does not reset the annotation state, so this test does so at its start and again
    // at its end.
    annot_reset_window();
    family(4);
    ready(0, 3, 1, 0);
    AnnotAttributes &a = annot_current();
    a.triad = 0;
    // The mask names the groups to send; here that is the triad group alone.
    a.changeMask = ANNOT_TRIAD;
    annotSendCommand(0, 0);
    EXPECT_EQ(capture.take(), "triad off\n");
    a.viewportType = 1;  // changed, not applied
    a.changeMask = ANNOT_VIEWPORT;
    generate();
    std::string file = read_file(dir + "/korvex.korvexx.params");
    std::size_t open = file.find("winset 1;open");
    ASSERT_NE(open, std::string::npos);
    // The command file ends the command with a semicolon, unlike the line sent to the engine
    // above.
    std::size_t triad = file.find("triad off;\n");
    EXPECT_NE(triad, std::string::npos) << file;
    EXPECT_LT(triad, open);
    EXPECT_EQ(file.find("legend all="), std::string::npos) << file;
    EXPECT_EQ(file.find("vp full"), std::string::npos) << "a change not applied stays out";
    annot_reset_window();
}

TEST_F(Movie, FramesThatDoNotReachTheEndAreNotSteppedPast) {
    family(11);
    ready(0, 10, 3, 0);
    generate();
    std::string file = read_file(dir + "/korvex.korvexx.params");
    int steps = 0;
    // Counts by searching again from one character past each match. After frame 9 the next would
    // be 12, beyond the end at 10, so four frames need three steps.
    for (std::size_t at = file.find("nextframe\n"); at != std::string::npos; at = file.find("nextframe\n", at + 1))
        ++steps;
    EXPECT_EQ(steps, 3) << "frames 0, 3, 6 and 9 are shown once each";
    EXPECT_EQ(file.find("run0010"), std::string::npos);
}

TEST_F(Movie, WindowCountForTheHighestWindowInUse) {
    // Counts go up to the next of 1, 2, 4, 8, 9 and 16: 5 windows need 8, 9 fit exactly and 10
    // need 16.
    const int cases[][2] = {{1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 9}, {10, 16}, {16, 16}};
    for (const auto &c : cases) EXPECT_EQ(movie_window_count(c[0]), c[1]) << c[0];
    family(3);
    // The highest window in use decides, not how many are: windows 1 and 5 give a count of 8.
    window_table[5].in_use = 1;
    ready(0, 2, 1, 0);
    generate();
    // rfind with position 0 tests a prefix, so winnum has to be the very first line of the file.
    EXPECT_EQ(read_file(dir + "/korvex.korvexx.params").rfind("winnum 8\n", 0), 0u);
}

TEST_F(Movie, ChecksStopGenerateWithTheirMessages) {
    family(10);
    // The family has frames 0 to 9. The end may not lie before the start, and the increment may
    // not exceed end - start: from 2 to 5 the largest is 3. With start equal to end only 1 is
    // accepted. In the row with start 10 and end 5 the start is the one reported.
    const struct {
        int start, end, increment, width, height;
        const char *file;
        const char *message;
    } cases[] = {
        {0, 0, 2, 480, 480, "m", "0 Image frame increment must 1."},
        {-1, 5, 1, 480, 480, "m", "0 Image start frame must be a value from 0 to 9."},
        {10, 5, 1, 480, 480, "m", "0 Image start frame must be a value from 0 to 9."},
        {2, 1, 1, 480, 480, "m", "0 Image end frame must be a value from 2 to 9."},
        {2, 10, 1, 480, 480, "m", "0 Image end frame must be a value from 2 to 9."},
        {2, 5, 4, 480, 480, "m", "0 Image frame increment must be a value from 1 to 3."},
        {2, 5, 0, 480, 480, "m", "0 Image frame increment must be a value from 1 to 3."},
        {0, 9, 1, 5000, 480, "m",
         "0 Image width must be a value from 100 to 4096. The upper limit is required by the Software Renderer.\n"},
        {0, 9, 1, 480, 99, "m",
         "0 Image height must be a value from 100 to 4096. The upper limit is required by the Software Renderer.\n"},
        {0, 9, 1, 480, 480, "", "0 Please make sure that the filename field was not left empty."},
    };
    // One call serves all rows, since the loop writes the fields directly. No converter is
    // installed, so a row that slipped past its check would show a different message.
    ready(0, 0, 1);
    for (const auto &c : cases) {
        MovieOptions &m = movie_current();
        m.start = c.start;
        m.end = c.end;
        m.increment = c.increment;
        m.width = c.width;
        m.height = c.height;
        std::snprintf(m.file, sizeof m.file, "%s", c.file);
        gui_calls().clear();
        // The checks come before the view query, so not even show view is sent.
        EXPECT_EQ(generate(), "") << c.message;
        EXPECT_EQ(messages(), Strings{c.message});
        // Refused values are stored as well, a width of 5000 among them.
        EXPECT_EQ(movie_loaded().width, c.width) << "the settings keep what was last used";
    }
    EXPECT_TRUE(list_dir(dir).empty()) << "nothing written";
}

TEST_F(Movie, FamilyFlagAndDrawnPlotsComeFirst) {
    family(4);
    ready(0, 3, 1);
    // The flag belongs to the save window, and Generate checks it before it looks at the plots.
    toggle("saveFamilyToggleButton", false);
    gui_calls().clear();
    EXPECT_EQ(generate(), "");
    EXPECT_EQ(messages(), Strings{"0 Family flag in Save options must be set to create movies."});
    toggle("saveFamilyToggleButton", true);
    // The plot still exists; without its drawn flag it does not count.
    window_table[1].plots->flags &= ~PLOT_DRAWN;
    gui_calls().clear();
    EXPECT_EQ(generate(), "");
    EXPECT_EQ(messages(), Strings{"0 No plots have been drawn in the active window."});
    EXPECT_TRUE(list_dir(dir).empty());
}

TEST_F(Movie, DeferredCommandIsShownShellQuoted) {
    family(3);
    // The trailing blank is part of the value and has to come through unchanged inside the quotes.
    movieSetLauncher("mpirun -np 4 ");
    ready(0, 2, 1, 0);
    generate();
    Strings m = messages();
    ASSERT_EQ(m.size(), 1u);
    // The call for the shell has no process id, unlike the argument vector of a script started
    // from here.
    EXPECT_NE(m[0].find("make the following call from the shell:\n\nmovie_generate korvex tiff 480 480 "
                        "/opt/korvex/bin/korvexx -launch \"mpirun -np 4 \"\n\nMake sure"),
              std::string::npos)
        << m[0];
    EXPECT_NE(m[0].find("\n\nThe following file was saved:\nkorvex.korvexx.params"), std::string::npos);

    // A name a shell would split or expand is quoted for it.
    std::snprintf(movie_current().file, sizeof movie_current().file, "%s", "my $movie's");
    // Type 0 is written as rgb in the call; the tiff of the first call is type 2.
    movie_current().type = 0;
    // With an empty launcher the -launch argument is left out altogether.
    movieSetLauncher("");
    gui_calls().clear();
    generate();
    m = messages();
    ASSERT_EQ(m.size(), 1u);
    // A single quote cannot stand inside single quotes, so the quoted text is closed, an escaped
    // quote is added and the text is opened again: 'my $movie' then \' then 's'.
    EXPECT_NE(m[0].find("\n\nmovie_generate 'my $movie'\\''s' rgb 480 480 /opt/korvex/bin/korvexx\n\n"),
              std::string::npos)
        << m[0];
    // The quoting is for the shell only; the file on disk carries the plain name.
    EXPECT_TRUE(std::ifstream(dir + "/my $movie's.korvexx.params").good());
}

TEST_F(Movie, ScriptGetsItsArgumentVector) {
    family(3);
    recording_script();
    movieSetLauncher("mpirun -np 4 ");
    ready(0, 2, 1);
    generate();
    int child = movie_last_child();
    ASSERT_GT(child, 0);
    int status = 0;
    // The argv file is complete only once the script has ended, so the test waits for it before
    // reading.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The script is started without a shell's word splitting: the launcher arrives as one
    // argument, blanks included and without quotes. The process id tells the script which process
    // to signal when it is done.
    EXPECT_EQ(read_lines(dir + "/argv"),
              (Strings{"korvex", "tiff", "480", "480", "/opt/korvex/bin/korvexx", std::to_string(getpid()), "-launch",
                       "mpirun -np 4 "}));
    EXPECT_EQ(messages(), (Strings{"2 Starting tiff file generator...\n\nTiff file generation may be take a long time. "
                                   "Korvex will indicate when the tiff file generator is done by displaying a "
                                   "message."}));
    // The probe file is gone again.
    for (const std::string &f : list_dir(dir)) EXPECT_EQ(f.find(".korvex_test_wp_"), std::string::npos) << f;
}

TEST_F(Movie, ScriptThatCannotBeRunIsRefused) {
    family(3);
    // Generating now is the default of ready(), so the converter is looked up at once. The three
    // refusals follow in turn: no such file, a file without execute permission, and no VEZODURIVA
    // to look in.
    ready(0, 2, 1);
    generate();
    EXPECT_EQ(messages(), (Strings{"0 Couldn't find converter \"" + dir + "/bin/movie_generate\"."}));
    recording_script(0644);
    gui_calls().clear();
    generate();
    EXPECT_EQ(messages(), (Strings{"0 Converter " + dir + "/bin/movie_generate does not have execute permission."}));
    // -1 means that no child was started.
    EXPECT_EQ(movie_last_child(), -1);
    // TearDown puts the variable back to what it was before the test.
    unsetenv("VEZODURIVA");
    gui_calls().clear();
    generate();
    Strings m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].rfind("0 You should set the VEZODURIVA environmental variable. ", 0), 0u) << m[0];
}

TEST_F(Movie, ReadOnlyDirectoryIsRefusedBeforeAnythingIsWritten) {
    // Permission bits do not stop the superuser, so the refusal could not be seen.
    if (geteuid() == 0) GTEST_SKIP() << "the superuser writes anywhere";
    family(3);
    recording_script();
    ready(0, 2, 1);
    // Done after recording_script(), which has to create bin in this directory.
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    generate();
    // Write permission returns before anything is checked, since remove_tree needs it to empty the
    // directory.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    EXPECT_EQ(messages(), (Strings{"0 Current directory lacks write permission. Cannot write movie files."}));
    EXPECT_FALSE(std::ifstream(dir + "/korvex.korvexx.params").good());
}

// A command file cut short by a full disk (here a file-size limit) is no
// command file: the old one stays, the message is the one of a file that
// cannot be made, and nothing is started.
TEST_F(Movie, CommandFileCutShortIsRefusedAndTheOldOneKept) {
    family(3);
    recording_script();
    ready(0, 2, 1);
    write_file(dir + "/korvex.korvexx.params", "the old command file\n");
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the code under test can handle.
    void (*before)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops, to 16 bytes. The hard limit stays as it was, so the old soft
    // limit can be restored without privileges.
    struct rlimit small = {16, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    generate();
    // Restored before the checks, because the limit holds for each file this process writes.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, before);
    EXPECT_EQ(messages(), (Strings{"0 Cannot create korvexx parameter file for tiff file generation.\n"}));
    EXPECT_EQ(read_file(dir + "/korvex.korvexx.params"), "the old command file\n");
    EXPECT_EQ(movie_last_child(), -1);
    // The new text goes to a temporary file with this prefix, which must not be left behind after
    // the failure.
    for (const std::string &f : list_dir(dir)) EXPECT_NE(f.rfind(".korvex.korvexx.params.", 0), 0u) << f;
}

// SIGUSR2 then SIGUSR1: the handlers only note them; the report comes
// from the event loop.
TEST_F(Movie, SignalsAreReportedFromTheEventLoop) {
    movie_install_handlers(driver_app);
    movieInit();
    const struct {
        bool success;
        int type;
        const char *message;
    } cases[] = {
        {true, 2, "2 The movie_generate script reports that TIFF files have been created."},
        {false, 2, "2 The movie_generate script reports that TIFF files could not be created."},
        {true, 0, "2 The movie_generate script reports that RGB files have been created."},
        {false, 0, "2 The movie_generate script reports that RGB files could not be created."},
    };
    for (const auto &c : cases) {
        movie_current().type = c.type;
        gui_calls().clear();
        // SIGUSR2 notes success and SIGUSR1 asks for the report, so SIGUSR1 alone means failure.
        // The second row follows a success and therefore also shows that the note is cleared after
        // each report.
        if (c.success) raise(SIGUSR2);
        raise(SIGUSR1);
        // raise returns after the handler has run, so a message shown by the handler itself would
        // already be in the list.
        EXPECT_TRUE(messages().empty()) << "nothing shown inside the handler";
        // Each call handles one event; the loop stops at the first message and gives up after 100
        // events.
        for (int i = 0; i < 100 && messages().empty(); ++i) XtAppProcessEvent(driver_app, XtIMAll);
        EXPECT_EQ(messages(), Strings{c.message});
    }
}

TEST_F(Movie, ViewLinesByRank) {
    // Everything starts at zero, which is why center3 and perspective come out as off below.
    MovieView v = {};
    v.rank = 3;
    // Indices 0, 5, 10 and 15 are the diagonal, so both matrices are the identity.
    for (int i = 0; i < 16; ++i) v.rotation[i] = v.mapping[i] = i % 5 == 0 ? 1.0f : 0.0f;
    v.longitude = 30;
    v.latitude = -15.5f;
    const float w3[6] = {0, 1, 0, 2, -1, 1};
    std::memcpy(v.window3, w3, sizeof w3);
    v.zoom3 = 1.25f;
    v.pan[0] = 0.5f;
    std::snprintf(v.timeformat, sizeof v.timeformat, "%s", "%.3f");
    EXPECT_EQ(movie_view_text(v), "longitude 30;\nlatitude -15.5;\nwp3 0 1 0 2 -1 1;\ncenter3 off;\nzoom3 1.25;\n"
                                  "perspective off;\npan 0.5 0;rotation 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1;\n"
                                  "mapping 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1;\ntimeformat \"%.3f\";\n");
    v.center_on = 1;
    v.center[0] = 0.5f;
    EXPECT_NE(movie_view_text(v).find("center3 0.5 0 0;\n"), std::string::npos);
    // Rank 2 has its own set of lines, beginning with depthcue, fullframe and flipxy, in place of
    // the angles and the three-dimensional window.
    v.rank = 2;
    EXPECT_EQ(movie_view_text(v).rfind("depthcue type=off;\nfullframe off;\nflipxy off;\n", 0), 0u);
    // Any other rank gives no lines; 4 stands for that case here.
    v.rank = 4;
    EXPECT_EQ(movie_view_text(v), "");

    // The other direction: the engine's lines into the stored view. Most values differ from their
    // neighbours, so a number stored in the wrong place shows. Numbers after Center3 switch the
    // centre on, where the word off would leave it off.
    take_view({"Rank = 3", "Rotation = 0 1 0 0 1 0 0 0 0 0 1 0 0 0 0 1", "Longitude = 12", "Latitude = 34",
               "Window3 = 1 2 3 4 5 6", "Center3 = 7 8 9", "Mapping = 1 0 0 0 0 2 0 0 0 0 3 0 0 0 0 1", "Pan = 0.25 -0.5",
               "Zoom3 = 2", "Perspective = on", "Fullframe = off", "Flipxy = on", "Window = 1 2 3 4",
               "Viewport = 0 1 0 1", "Timeformat = %5.2f"});
    const MovieView &p = movie_view();
    EXPECT_EQ(p.rank, 3);
    EXPECT_EQ(p.rotation[1], 1);
    EXPECT_EQ(p.latitude, 34);
    EXPECT_EQ(p.window3[5], 6);
    EXPECT_EQ(p.center_on, 1);
    EXPECT_EQ(p.center[2], 9);
    EXPECT_EQ(p.mapping[10], 3);
    EXPECT_EQ(p.pan[1], -0.5f);
    EXPECT_EQ(p.perspective, 1);
    EXPECT_EQ(p.fullframe, 0);
    EXPECT_EQ(p.flipxy, 1);
    EXPECT_EQ(p.viewport[1], 1);
    EXPECT_STREQ(p.timeformat, "%5.2f");
}

TEST_F(Movie, MpegIsRefusedAndTheTypeStays) {
    movieInit();
    movieShow();
    // RGB is chosen first, so that the refusal has to return to the type in use and not to the
    // TIFF default.
    toggle("movieRgbFilesToggleButton", true);
    gui_calls().clear();
    toggle("movieMpegToggleButton", true);
    EXPECT_EQ(messages(), Strings{"0 MPEG output is only supported for SGI machines.  You might want to try TIFF."});
    EXPECT_TRUE(XmToggleButtonGetState(find("movieRgbFilesToggleButton")));
    EXPECT_FALSE(XmToggleButtonGetState(find("movieMpegToggleButton")));
    EXPECT_EQ(movie_current().type, 0);
    // Number fields take what scans; other text leaves the value.
    type("movieWidthText", "640", false);
    // Text that does not start with a number does not scan, so the height keeps its default of
    // 480.
    type("movieHeightText", "x1", false);
    EXPECT_EQ(movie_current().width, 640);
    EXPECT_EQ(movie_current().height, 480);
    type("movieFileNameText", "spin", false);
    EXPECT_STREQ(movie_current().file, "spin");
}

TEST_F(Movie, ShowingSetsTheEndFrameAndSwitchingWindowsSendsNothing) {
    family(7);
    movieInit();
    movieShow();
    // Seven files are frames 0 to 6.
    EXPECT_EQ(movie_current().end, 6);
    EXPECT_EQ(text_of("movieEndFrameText"), "6");
    // A value that showing the window would not produce, so that a reload on the switch could not
    // go unnoticed.
    movie_current().start = 2;
    MovieOptions before = movie_current();
    window_table[2].open = window_table[2].in_use = 1;
    // Empties the capture, so that what follows comes from the switch alone.
    capture.take();
    set_active_window(2, 0);
    EXPECT_EQ(capture.take(), "");
    EXPECT_EQ(std::memcmp(&before, &movie_current(), sizeof before), 0);
    set_active_window(1, 0);
}

TEST_F(Movie, SettingsRoundTrip) {
    // The parser is given the length of the text, so the literal is repeated for strlen and both
    // copies must be changed together.
    config_parse_text("movie.moviefilename spin\nmovie.moviefiletype mpeg\nmovie.generatenow off\n"
                      "movie.frameincrement 3\nmovie.width 5000\nmovie.height 640\nmovie.visible false\n"
                      "movie.geometry +5+6\nmovietips.geometry +7+8\n",
                      std::strlen("movie.moviefilename spin\nmovie.moviefiletype mpeg\nmovie.generatenow off\n"
                                  "movie.frameincrement 3\nmovie.width 5000\nmovie.height 640\nmovie.visible false\n"
                                  "movie.geometry +5+6\nmovietips.geometry +7+8\n"));
    movieInit();
    const MovieOptions &l = movie_loaded();
    EXPECT_STREQ(l.file, "spin");
    EXPECT_EQ(l.type, 2) << "mpeg is read as TIFF";
    EXPECT_EQ(l.generate_now, 0);
    EXPECT_EQ(l.increment, 3);
    EXPECT_EQ(l.width, 480) << "outside 100..4096";
    EXPECT_EQ(l.height, 640);
    // The first function writes the settings, the second reads them into windows that have been
    // reset, so that no old value can survive in memory and hide a setting that was not written.
    std::string first = expect_settings_round_trip(
        [] {
            movieWriteConfig();
            movietipsWriteConfig();
        },
        [] {
            movie_window_reset();
            movieInit();
            movietipsInit();
        });
    // Two empty texts would also be equal, so the written text must contain a known setting.
    EXPECT_NE(first.find("moviefilename"), std::string::npos);
}

TEST_F(Movie, TipsTextFlowsIntoParagraphs) {
    // A newline after text becomes a blank, a newline on an empty line stays a newline, and #
    // becomes a newline. So "two", its newline and the empty line after it give "two ", then a
    // line break.
    EXPECT_EQ(movie_tips_text("one\ntwo\n\nthree#four\n"), "one two \nthree\nfour ");
    // After # the line counts as empty, so the newline that follows is kept as well: two line
    // breaks between a and b.
    EXPECT_EQ(movie_tips_text("a#\nb"), "a\n\nb");
    write_file(dir + "/MPEGTIPS", "COMMAND LINE\n\nmovie_generate NAME#TYPE\n");
    movietipsInit();
    movietipsShow();
    Widget text = find("movietipsText");
    ASSERT_NE(text, nullptr);
    char *shown = XmTextGetString(text);
    EXPECT_STREQ(shown, "COMMAND LINE \nmovie_generate NAME\nTYPE ");
    // XmTextGetString returns a copy that the caller has to free with XtFree.
    XtFree(shown);
}

}  // namespace

namespace {

// Lines of a program's output after a heading, at most n.
Strings lines_after(const std::string &text, const std::string &heading, std::size_t n) {
    Strings out;
    // The heading has to end its line. If it is not found the result is empty, which the caller
    // sees as a wrong number of lines.
    std::size_t at = text.find(heading + "\n");
    if (at == std::string::npos) return out;
    at += heading.size() + 1;
    while (out.size() < n && at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without a newline runs to the end of the text; at then passes the end and
        // the loop stops.
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Our movie_generate on a family of four: the real engine writes one
// TIFF per frame, each equal to a separate render of its member, and the
// script's signals come back as the report.
TEST_F(Movie, GeneratedImagesEqualSeparateRenders) {
    const int members = 4;
    std::vector<std::string> names;
    for (int i = 0; i < members; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "run%04d.brek", i);
        names.push_back(name);
        std::string copy = "cp '" KVX_BINARY_DIR "/samples/quad.brek' '" + dir + "/" + name + "'";
        ASSERT_EQ(std::system(copy.c_str()), 0);
    }
    // The directory and the variable are real here, since an engine will open these files.
    family(members, dir, "rect2d_lin");

    // The view the engine reports for the drawn plot.
    ProgramResult shown = run_engine_script_in(
        KVX_KORVEXX, dir, "open \"run0000.brek\"\npc var=rect2d_lin\nplot pc\nshow view\nquit\n");
    Strings view = lines_after(shown.out, "View Information:", 15);
    ASSERT_EQ(view.size(), 15u) << shown.out;
    // Replaces the made-up view that family() has just stored, so it has to come after that call.
    take_view(view);

    // From here the converter is the real script in the source tree and no longer one in the
    // temporary directory.
    set_env("VEZODURIVA", KVX_SOURCE_DIR);
    // The engines' drawing library draws in their own thread: the same
    // pixels, without a thread started for each core in each of them.
    set_env("LP_NUM_THREADS", "0");
    movieSetEngine(KVX_KORVEXX);
    movie_install_handlers(driver_app);
    ready(0, members - 1, 1);
    // Set after ready(), which leaves the size alone, and before generate(), which reads it.
    movie_current().width = movie_current().height = 200;
    generate();
    int child = movie_last_child();
    ASSERT_GT(child, 0);
    // Blocking: the handlers only note the script's signals, which the
    // event loop reports below.
    int status = -1;
    // The script signals this process while it waits, which can interrupt waitpid; the wait is
    // then simply repeated.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_EQ(status, 0) << read_file(dir + "/korvex.movie.log");
    Strings want = {"2 The movie_generate script reports that TIFF files have been created."};
    // The starting message is already in the list, so the loop waits until the report is the last
    // one, for at most 200 events.
    for (int i = 0; i < 200 && (messages().empty() || messages().back() != want[0]); ++i) XtAppProcessEvent(driver_app, XtIMAll);
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back(), want[0]);

    // Each member drawn on its own, by an engine of its own, from the same
    // command file's lines.
    std::string params = read_file(dir + "/korvex.korvexx.params");
    // setup is everything before the first open line: the colour table, preferences and
    // annotation. after is the view, the lights and the plot, up to the first nextframe. Between
    // them lie the open and addframe lines, which the script below replaces with a single member.
    std::string setup = params.substr(0, params.find("winset 1;open"));
    std::string after = params.substr(params.find("winset 1; reset win;"));
    after = after.substr(0, after.find("nextframe\n"));
    std::string images, tiffs;
    for (int k = 0; k < members; ++k) {
        char image[32], single[32];
        std::snprintf(image, sizeof image, "korvex%04d.tif", k);
        std::snprintf(single, sizeof single, "single%d", k);
        ASSERT_TRUE(std::ifstream(dir + "/" + image).good()) << image;
        // With family=off the engine writes the name without a number, single0.tif for the first
        // member.
        std::string script = setup + "winset 1;open \"" + dir + "/" + names[static_cast<std::size_t>(k)] +
                             "\";cd \"/\";\n" + after + "savewin filename=\"" + single +
                             "\",type=tif,family=off\n"
                             "savewin capture=off,tiled=off,xres=200,yres=200\nsavewin\nquit\n";
        ProgramResult r = run_engine_script_in(KVX_KORVEXX, dir, script);
        ASSERT_EQ(r.status, 0) << r.out;
        // Each frame is followed by its separate render, so frame k is picture 2k and its partner
        // 2k + 1.
        images += std::string(" ") + image + " " + single + ".tif";
        tiffs += std::string(" ") + image;
    }
    // The user legend at the foot of the picture carries the time of day:
    // the rows above it are compared, by the signatures of their pixels
    // (one ImageMagick run for every picture), and the frame's colours
    // counted.
    ProgramResult read = run_program(
        {"/bin/sh", "-c", "cd '" + dir + "' && convert" + images + " -crop 200x180+0+0 +repage -format '%# %k\\n' info:"});
    Strings pictures;
    for (std::size_t at = 0; at < read.out.size();) {
        std::size_t end = read.out.find('\n', at);
        if (end == std::string::npos) end = read.out.size();
        pictures.push_back(read.out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(pictures.size(), 2u * members) << read.out << read.err;
    for (int k = 0; k < members; ++k) {
        const std::string &frame = pictures[2u * static_cast<std::size_t>(k)];
        const std::string &alone = pictures[2u * static_cast<std::size_t>(k) + 1];
        // Only the signature before the blank is compared.
        EXPECT_EQ(frame.substr(0, frame.find(' ')), alone.substr(0, alone.find(' '))) << "frame " << k;
        // Two blank pictures would have equal signatures too, so more than 10 colours are asked
        // for.
        EXPECT_GT(std::atoi(frame.c_str() + frame.find(' ') + 1), 10) << "the pseudocolour plot is drawn in frame " << k;
    }
    ProgramResult info = run_program({"/bin/sh", "-c", "cd '" + dir + "' && tiffinfo" + tiffs});
    std::size_t sized = 0;
    for (std::size_t at = info.out.find("Image Width: 200 Image Length: 200"); at != std::string::npos;
         at = info.out.find("Image Width: 200 Image Length: 200", at + 1))
        ++sized;
    EXPECT_EQ(sized, static_cast<std::size_t>(members)) << info.out;
    // Numbers run from 0 to 3; a file 4 would mean one step too many.
    EXPECT_FALSE(std::ifstream(dir + "/korvex0004.tif").good());

    // Through a launcher: the engine runs under the (recording) mpirun.
    for (int k = 0; k < members; ++k) {
        char image[32];
        std::snprintf(image, sizeof image, "korvex%04d.tif", k);
        // Removed, so that the images found after the next run must come from that run.
        unlink((dir + "/" + image).c_str());
    }
    // Runs the script in its shell form, without a process id, on the command file that is still
    // in the directory. The test's bin directory comes first in PATH, so mpirun is the recording
    // one, which writes into KVX_FAKE_DIR.
    ProgramResult launched = run_program(
        {"/bin/sh", "-c",
         "cd '" + dir + "' && PATH='" KVX_SOURCE_DIR "/tests/gui/bin':\"$PATH\" KVX_FAKE_DIR='" + dir +
             "' exec '" KVX_SOURCE_DIR "/bin/movie_generate' korvex tiff 200 200 '" KVX_KORVEXX
             "' -launch 'mpirun -np 4 '"},
        {"VEZODURIVA=" + dir, "HOME=" + dir});
    EXPECT_EQ(launched.status, 0) << launched.err;
    // The script splits the launcher into words and puts the engine and its argument after them.
    EXPECT_EQ(read_lines(dir + "/launcher"), (Strings{"mpirun", "-np", "4", KVX_KORVEXX, "-nowin"}));
    // The last frame exists, so the engine did run to the end behind the launcher.
    EXPECT_TRUE(std::ifstream(dir + "/korvex0003.tif").good());
}

}  // namespace
