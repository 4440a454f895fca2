// Helpers of the front end's tests: scratch directories and files, and
// runs of the front end's engine link against the fake engine.
#ifndef KVX_TESTS_GUI_TEST_UTIL_H
#define KVX_TESTS_GUI_TEST_UTIL_H

#include <X11/Intrinsic.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The link as it is before the engine starts, with the message table
// filled, the first prompt taken as seen (the deferred windows are tested
// on their own), window 1 active, and the call trace quiet and empty.
void reset_link_state();

std::string make_temp_dir();
void remove_tree(const std::string &dir);
std::string current_dir();
void write_file(const std::string &path, const std::string &text);
std::string read_file(const std::string &path);
std::vector<std::string> read_lines(const std::string &path);
std::vector<std::string> list_dir(const std::string &dir);

// A scratch directory for one run of the fake engine with its script.
struct FakeEngine {
    explicit FakeEngine(const std::string &script);
    ~FakeEngine();
    std::string dir;
    std::vector<std::string> argv(int rank = 0) const { return read_lines(dir + "/argv." + std::to_string(rank)); }
    std::vector<std::string> received() const { return read_lines(dir + "/received"); }
    std::vector<std::string> launcher() const { return read_lines(dir + "/launcher"); }
};

const char *fake_engine_path();
std::string host_name();

// Runs the engine link in this process, as the front end does without its
// windows: standard output joins standard error (for death tests), the
// fake engine's records go to fake.dir, `before` runs before the engine is
// started (command text it sends is queued), `after` once the first prompt
// has been seen; then the link is served until the engine ends, which
// ends the process.  Meant for EXPECT_EXIT.
void serve_front_end(const FakeEngine &fake, const char *executable, int processors, const char *partition,
                     const std::vector<std::string> &engine_args, const std::function<void()> &before,
                     const std::function<void()> &after);

// Command text queued for the engine, kept in memory instead of sent,
// from start() to stop() (start() on construction; start() again begins
// afresh, after anything that reset the send queue).
class CommandCapture {
public:
    CommandCapture() { start(); }
    ~CommandCapture() { stop(); }
    CommandCapture(const CommandCapture &) = delete;
    CommandCapture &operator=(const CommandCapture &) = delete;
    void start();
    void stop();
    // The text queued since the last call (or the start).
    std::string take();

private:
    FILE *stream_ = nullptr;
    char *buffer_ = nullptr;
    std::size_t size_ = 0;
};

// The messages shown since the call trace was cleared, as
// "KIND TEXT".
std::vector<std::string> shown_messages();

// Opens the display and builds the main window and the message, output
// and command-log windows once, as the front end does (HOME points
// nowhere, so no settings are read).  Returns false without a display.
bool open_front_end_windows(XtAppContext *app, Widget *top);
// A widget by name under the main window, else under the top shell.
Widget named_widget(Widget top, const char *name);
// Calls a push button's activate callbacks as a click would.
bool activate_widget(Widget w);
// A label's or button's text.
std::string widget_label(Widget w);

// Runs the whole front end in this process and ends the process (for
// EXPECT_EXIT): HOME, VEZODURIVA and KVX_FAKE_DIR are home, the engine is
// the given program ("-x"), `started` runs at the engine's first prompt;
// standard output joins standard error.
[[noreturn]] void run_front_end(const std::string &home, const std::string &engine,
                                const std::vector<std::string> &extra, void (*started)(XtAppContext));
// The lighting preview's pixels (its pixmap, row by row) and how many of
// them the drawing surface shows otherwise.
std::vector<unsigned long> light_preview_pixels(Display *d, Window surface, int *differ);
// The test server's display name with a screen (0: 24 bits, 1: 8 bits).
std::string screen_display(int screen);
// The lines ("line TEXT", as the fake engine records them) that the save,
// print and animation windows and the lighting window send at the first
// prompt of a process that has not initialised its windows before.
std::vector<std::string> window_startup_lines();

// Runs a program to its end with extra environment entries ("NAME=value").
struct ProgramResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out, err;
};
ProgramResult run_program(const std::vector<std::string> &argv, const std::vector<std::string> &env = {});
// Runs a numpy reference script (/usr/bin/python3 SCRIPT CASES) on a
// text of cases; its output's lines as numbers (a failed run fails the
// test and gives none).
std::vector<std::vector<double>> run_python_reference(const std::string &script, const std::string &cases);
// Runs the engine program "-nowin" on a script in a fresh directory (its
// home and VEZODURIVA).
ProgramResult run_engine_script(const char *korvexx, const std::string &script);
// Runs the script and expects a clean end without any "Error".
void expect_engine_takes(const char *korvexx, const std::string &script);
// Runs the engine program "-nowin" on a script written as script.kvx in
// the given directory, which stays (its home and VEZODURIVA).
ProgramResult run_engine_script_in(const char *korvexx, const std::string &dir, const std::string &script);

// The settings `write` puts into an emptied configuration, read back
// through `reload` and written again: the second text is expected equal
// to the first, which is returned.
std::string expect_settings_round_trip(const std::function<void()> &write, const std::function<void()> &reload);
#endif
