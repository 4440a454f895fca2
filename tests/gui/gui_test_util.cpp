/*
 * Helpers shared by the front end's tests: they set up a known state, run engines and the front
 * end in processes of their own, and read back what those did. Scratch directories lie under one
 * root for each test program. run_program sends a child's output to files there, and the engine
 * script and Python helpers build on it. serve_front_end and run_front_end change the environment
 * and standard output and do not return, so they belong in a forked child. Window tests call
 * open_front_end_windows first, then find and drive widgets by name.
 */
#include <gtest/gtest.h>

#include "tests/gui/gui_test_util.h"

#include <dirent.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/xui/xft_draws.h"
#include "gui/controls/light_preview.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/engine_link.h"
#include "gui/shell/korvex.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/reader.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/text_windows.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_manage.h"

#include <X11/Shell.h>
#include <X11/Xutil.h>
#include <Xm/PushB.h>
#include <Xm/Xm.h>

// Leaves the link as if the engine had already given its first prompt, with window 1 active. The
// recorded calls and text are cleared after the resets, so that nothing those record is left over.
void reset_link_state() {
    reset_engine_output();
    reset_command_queue();
    init_symbol_table();
    gui_messages_quiet(true);
    gui_calls().clear();
    gui_output_text().clear();
    active_window = 1;
    first_prompt_seen = 1;
}

namespace {

// The directories the tests make lie in one of the program's own, made
// before any test forks and removed when the program ends by the process
// that made it (not by the forked children that share it), whatever the
// tests left in it.
struct TempRoot {
    // Stays /tmp itself when mkdtemp fails. The destructor tests for this value, as it would
    // otherwise delete the whole of /tmp.
    std::string dir = "/tmp";
    pid_t owner = getpid();
    TempRoot() {
        char templ[] = "/tmp/kvx-gui-XXXXXX";
        if (const char *d = mkdtemp(templ)) dir = d;
    }
    // A forked child that ends through exit runs this destructor too. Its process id differs from
    // the stored one, so the parent's files survive.
    ~TempRoot() {
        if (dir != "/tmp" && getpid() == owner) remove_tree(dir);
    }
};

TempRoot &temp_root() {
    static TempRoot root;
    return root;
}

// Forces the root to be made during static initialisation. Made on first use inside a forked
// child, it would belong to that child, and one ending through _Exit would leave it behind.
const bool kTempRootMade = !temp_root().dir.empty();

}  // namespace

// mkdtemp replaces the six X in place, so it needs a writable buffer. On failure the result is
// empty, a name remove_tree ignores.
std::string make_temp_dir() {
    std::string templ = temp_root().dir + "/kvx-gui-XXXXXX";
    char *d = mkdtemp(&templ[0]);
    return d ? d : "";
}

// The path goes to the shell in single quotes: spaces are fine, a single quote in the name is not.
// A failed removal is only reported and does not fail the test.
void remove_tree(const std::string &dir) {
    if (dir.empty()) return;
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
}

std::string current_dir() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "/";
}

void write_file(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A missing file and an empty one both give an empty string, so a test that must tell them apart
// needs another check.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> read_lines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Sorted because readdir promises no order. Other names that begin with a dot are kept, and a
// directory that cannot be opened gives an empty list.
std::vector<std::string> list_dir(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The script is written in the constructor because the fake reads it once, as it starts.
FakeEngine::FakeEngine(const std::string &script) : dir(make_temp_dir()) { write_file(dir + "/script", script); }
// The fake's records go with the directory, so tests must read them while the object lives.
FakeEngine::~FakeEngine() { remove_tree(dir); }

const char *fake_engine_path() { return KVX_FAKE_ENGINE; }

std::string host_name() {
    char own[257] = {0};
    // One byte less than the buffer holds is offered, so a name cut at 256 bytes still ends in a
    // zero.
    gethostname(own, 256);
    return own;
}

void serve_front_end(const FakeEngine &fake, const char *executable, int processors, const char *partition,
                     const std::vector<std::string> &engine_args, const std::function<void()> &before,
                     const std::function<void()> &after) {
    dup2(2, 1);
    // Set before the engine starts, which inherits it: this is how the fake finds its script and
    // where to put its records.
    setenv("KVX_FAKE_DIR", fake.dir.c_str(), 1);
    // The start-up version check writes the settings file: none here.
    setenv("HOME", "/nonexistent-kvx-home", 1);
    // Follows the change of HOME, so that a path worked out afresh uses the new directory.
    config_reset_path();
    gui_messages_quiet(true);
    if (before) before();
    start_engine(nullptr, executable, processors, partition, engine_args);
    if (after) after();
    bool open = true;
    for (;;) {
        // The child pipe comes first so that the socket can be dropped by polling one entry
        // instead of two. At its end a socket stays readable, and polling it further would keep
        // the loop spinning.
        pollfd p[2] = {{engine_child_pipe(), POLLIN, 0}, {engine_output_socket, POLLIN, 0}};
        int n = poll(p, open ? 2 : 1, 20000);
        if (n == 0) {
            std::fprintf(stderr, "serve_front_end: the engine neither wrote nor ended\n");
            // Twenty silent seconds end the process with 99, a status that tells a hang from the
            // engine's own exit.
            std::_Exit(99);
        }
        // A signal, such as the one for a child's end, can interrupt poll. The entries hold no
        // results then, so poll again.
        if (n < 0) continue;
        // Output is read before the child's end is handled, so that text waiting in the socket
        // gets its turn first. A hang-up also leads to a read, whose result of 0 or less closes
        // this side.
        if (open && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) open = read_engine_output() > 0;
        if (p[0].revents & POLLIN) engine_child_event();
    }
}

// The first word must be a path, as execv does not search PATH. Output goes to files, not pipes,
// so a child that writes a lot to both streams cannot block while the parent waits.
ProgramResult run_program(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
    ProgramResult r;
    std::string out_path = make_temp_dir();
    pid_t pid = fork();
    if (pid == 0) {
        freopen((out_path + "/out").c_str(), "w", stdout);
        freopen((out_path + "/err").c_str(), "w", stderr);
        // putenv keeps the pointer instead of copying, which works because env outlives the exec.
        // Each entry has the form NAME=value.
        for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> words;
        for (const std::string &w : argv) words.push_back(const_cast<char *>(w.c_str()));
        words.push_back(nullptr);
        execv(words[0], words.data());
        // Reached only when execv fails. _Exit keeps the child from running the test program's
        // destructors and flushing its copied buffers; 127 is the shell's status for a command not
        // found.
        std::_Exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal has no exit status, so the field keeps its initial value.
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = read_file(out_path + "/out");
    r.err = read_file(out_path + "/err");
    remove_tree(out_path);
    return r;
}

bool open_front_end_windows(XtAppContext *app, Widget *top) {
    setenv("HOME", "/nonexistent-kvx-home", 1);
    XtToolkitInitialize();
    *app = XtCreateApplicationContext();
    int argc = 1;
    char name[] = "korvex";
    char *argv[] = {name, nullptr};
    Display *d = XtOpenDisplay(*app, nullptr, "korvex", "Korvex", nullptr, 0, &argc, argv);
    // Without a display the caller gets false, with the application context made but top not set.
    if (!d) return false;
    ReleaseTextDrawingsOnDestroy(d);
    *top = XtVaAppCreateShell("korvex", "Korvex", applicationShellWidgetClass, d, XmNmappedWhenManaged, False,
                              XmNwidth, 1, XmNheight, 1, nullptr);
    // Realising gives the shell its X window, while the mapping resource set above keeps it off
    // the screen.
    XtRealizeWidget(*top);
    reset_link_state();
    init_free_table();
    reset_window_table();
    reset_main_settings();
    // Matches the active window 1 that reset_link_state sets; done after the table's reset.
    window_table[1].open = 1;
    korvex_top_level = *top;
    // Must come before the windows are made, since Xt converts resource values while it creates
    // widgets.
    register_xmstring_converters(*app);
    commandInit();
    main_window_init(*top, "371x556+5+5");
    outputInit();
    errorInit(*top);
    return true;
}

// The leading asterisk matches at any depth. The main shell is searched first, so it wins when a
// name occurs in both trees; the result is null when neither has it.
Widget named_widget(Widget top, const char *name) {
    std::string path = std::string("*") + name;
    Widget w = XtNameToWidget(main_shell_widget(), path.c_str());
    if (!w) w = XtNameToWidget(top, path.c_str());
    return w;
}

// Runs the callbacks directly, so the button need not be mapped or even sensitive. The zeroed
// event gives callbacks that look at it something to read other than a null pointer.
bool activate_widget(Widget w) {
    if (!w) return false;
    XmPushButtonCallbackStruct cb = {};
    XEvent event = {};
    cb.reason = XmCR_ACTIVATE;
    cb.event = &event;
    XtCallCallbacks(w, XmNactivateCallback, &cb);
    return true;
}

std::string widget_label(Widget w) {
    XmString s = nullptr;
    // Motif hands out a copy of the label, and XmStringUnparse allocates its text, so both are
    // freed below.
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    auto text = static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string result = text ? text : "";
    XtFree(text);
    XmStringFree(s);
    return result;
}

std::vector<std::string> shown_messages() {
    std::vector<std::string> out;
    for (const std::string &c : gui_calls())
        if (c.rfind("show_message ", 0) == 0) out.push_back(c.substr(13));
    return out;
}

// Stops first, so that starting twice does not lose the earlier stream and its buffer.
void CommandCapture::start() {
    stop();
    buffer_ = nullptr;
    size_ = 0;
    stream_ = open_memstream(&buffer_, &size_);
    redirect_commands(stream_, 0);
}

void CommandCapture::stop() {
    if (!stream_) return;
    // Commands are turned away before the stream closes, or a later one would be written to a
    // closed file. The buffer belongs to the caller of open_memstream and is freed after fclose.
    redirect_commands(nullptr, 1);
    std::fclose(stream_);
    std::free(buffer_);
    stream_ = nullptr;
    buffer_ = nullptr;
}

std::string CommandCapture::take() {
    if (!stream_) return "";
    // buffer_ and size_ are only up to date after a flush. The text is copied before stop frees
    // the buffer, and start then opens an empty one, so each call returns just what came since the
    // last.
    std::fflush(stream_);
    std::string text(buffer_, size_);
    stop();
    start();
    return text;
}

// Returns the off-screen buffer's pixels row by row, so (x, y) is at y * width + x, and counts in
// differ those the window shows otherwise. XGetImage needs the window viewable, and covered parts
// have no defined contents.
std::vector<unsigned long> light_preview_pixels(Display *d, Window surface, int *differ) {
    int w = m3d_width(), h = m3d_height();
    XImage *shown = XGetImage(d, surface, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    XImage *drawn =
        XGetImage(d, m3d_get_buffer(), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    std::vector<unsigned long> pixels;
    *differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            pixels.push_back(XGetPixel(drawn, x, y));
            *differ += pixels.back() != XGetPixel(shown, x, y);
        }
    XDestroyImage(shown);
    XDestroyImage(drawn);
    return pixels;
}

std::string screen_display(int screen) {
    const char *env = std::getenv("DISPLAY");
    std::string display = env ? env : "";
    std::size_t colon = display.rfind(':');
    std::size_t dot = display.rfind('.');
    // Only a dot after the last colon starts a screen number: for screen 1, :0.0 becomes :0.1,
    // while the dots of a host name as in a.b:0 stay and give a.b:0.1.
    if (dot != std::string::npos && colon != std::string::npos && dot > colon) display.resize(dot);
    return display + "." + std::to_string(screen);
}

std::vector<std::string> window_startup_lines() {
    // Each entry carries the word "line" that the fake engine puts before a received line. Spacing
    // counts, since these are whole records.
    std::vector<std::string> lines = {"line winset 1;savewin filename=\"korvex\",type=rgb,family=on",
                                      "line savewin capture=on,tiled=off,xres=1024,yres=1024",
                                      "line winset 1;printwin command=\"lpr -P\" printer=\"ps\",type=ps",
                                      "line printwin banner=\"\"",
                                      "line printwin capture=on,xres=800,yres=800,tiled=off",
                                      "line winset 1;animate cache=off,fps=0.",
                                      "line lightsrc 1 on  directional 1.00 1.00 1.00   -1.40 -1.00 -0.70;",
                                      "line lightsrc 2 on  directional 1.00 1.00 1.00    1.40  1.00  0.70;"};
    // Lights 3 to 8 differ only in their number, which brings the list to 14 lines.
    for (int n = 3; n <= 8; ++n) lines.push_back("line lightsrc " + std::to_string(n) + " off ambient     0.20 0.20 0.20;");
    return lines;
}

void run_front_end(const std::string &home, const std::string &engine, const std::vector<std::string> &extra,
                   void (*started)(XtAppContext)) {
    dup2(2, 1);
    setenv("HOME", home.c_str(), 1);
    setenv("VEZODURIVA", home.c_str(), 1);
    setenv("KVX_FAKE_DIR", home.c_str(), 1);
    gui_messages_quiet(true);
    // Set before korvex_main, which does not come back to let it be set later.
    korvex_set_started_hook(started);
    std::vector<std::string> words = {"korvex", "-x", engine};
    words.insert(words.end(), extra.begin(), extra.end());
    std::vector<char *> argv;
    // The pointers lead into the strings of words, so nothing may be added to words from here on.
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    korvex_main(static_cast<int>(words.size()), argv.data());
    // Status 98 marks the case where korvex_main did return.
    std::_Exit(98);
}

ProgramResult run_engine_script(const char *korvexx, const std::string &script) {
    std::string dir = make_temp_dir();
    write_file(dir + "/script.kvx", script);
    // The cd makes files the engine writes by relative name land in the scratch directory, so
    // korvexx itself should be an absolute path. exec replaces the shell, so the status is the
    // engine's own.
    ProgramResult r = run_program({"/bin/sh", "-c", "cd '" + dir + "' && exec '" + korvexx + "' -nowin < script.kvx"},
                                  {"VEZODURIVA=" + dir, "HOME=" + dir});
    remove_tree(dir);
    return r;
}

// The exit status alone does not settle it: the word Error, in this spelling, must be missing from
// both streams too.
void expect_engine_takes(const char *korvexx, const std::string &script) {
    ProgramResult r = run_engine_script(korvexx, script);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << script << r.out;
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << script << r.err;
}

// The directory is the caller's and is kept, so files the engine made can be examined afterwards.
// Another call overwrites script.kvx.
ProgramResult run_engine_script_in(const char *korvexx, const std::string &dir, const std::string &script) {
    write_file(dir + "/script.kvx", script);
    return run_program({"/bin/sh", "-c", "cd '" + dir + "' && exec '" + korvexx + "' -nowin < script.kvx"},
                       {"VEZODURIVA=" + dir, "HOME=" + dir});
}

std::string expect_settings_round_trip(const std::function<void()> &write, const std::function<void()> &reload) {
    config_free();
    write();
    std::string first = config_format();
    config_free();
    config_parse_text(first.c_str(), first.size());
    reload();
    // Drops the parsed entries before the second writing. Otherwise a setting that reload failed
    // to take over could still be in the table and make the texts agree.
    config_free();
    write();
    EXPECT_EQ(config_format(), first) << "read back and written again";
    return first;
}

// Each output line becomes a row, an empty line an empty row, and reading a line stops at the
// first word that is no number. A failed script is reported here and gives no rows, so callers
// compare the number of rows as well.
std::vector<std::vector<double>> run_python_reference(const std::string &script, const std::string &cases) {
    std::string dir = make_temp_dir();
    write_file(dir + "/cases.txt", cases);
    ProgramResult r = run_program({"/usr/bin/python3", script, dir + "/cases.txt"});
    remove_tree(dir);
    std::vector<std::vector<double>> rows;
    EXPECT_EQ(r.status, 0) << r.err;
    if (r.status != 0) return rows;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream values(line);
        rows.emplace_back();
        double v;
        while (values >> v) rows.back().push_back(v);
    }
    return rows;
}
