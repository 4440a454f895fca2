// The front end on an installed copy.  The build tree is installed into a
// temporary prefix; the front end then runs with that installation alone:
// in this process (its windows driven by name) with VEZODURIVA naming the
// installation, and as the installed program started without VEZODURIVA
// and without -x, which must find both on its own.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>

#include "common/install_dir.h"
#include "gui/controls/movie_window.h"
#include "gui/controls/relnotes_window.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/credits.h"
#include "gui/shell/engine_link.h"
#include "gui/shell/help.h"
#include "gui/shell/korvex.h"
#include "gui/shell/main_window.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/send_queue.h"
#include "tests/gui/gui_test_util.h"

namespace {

using ::testing::ExitedWithCode;

// An installation of the build tree, made once for the test program and
// removed at its end (not at the end of a death test's child, which shares
// it): the programs run on it only read it.
std::string install_copy() {
    struct Installation {
        std::string dir = make_temp_dir() + "/korvex";
        pid_t owner = getpid();
        Installation() {
            ProgramResult r = run_program({KVX_CMAKE, "--install", KVX_BINARY_DIR, "--prefix", dir});
            if (r.status != 0) ADD_FAILURE() << "cmake --install: " << r.out << r.err;
        }
        ~Installation() {
            if (getpid() == owner) remove_tree(dir.substr(0, dir.rfind('/')));
        }
    };
    static Installation installation;
    return installation.dir;
}

// Whether a viewable window under w is named `name`.
bool viewable_window_named(Display *d, Window w, const char *name) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    char *title = nullptr;
    if (XFetchName(d, w, &title) && title) {
        const bool same = std::strcmp(title, name) == 0;
        XFree(title);
        if (same) return true;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) found = viewable_window_named(d, children[i], name);
    if (children) XFree(children);
    return found;
}

// A user who has seen this version's release notes: no update note.
void seen_this_version(const std::string &home) {
    setenv("HOME", home.c_str(), 1);
    config_reset_path();
    config_free();
    config_add_entry("releasenotes", "version", "4.1.1");
    ASSERT_EQ(config_write(), 0);
    config_free();
}

// A text widget's contents, found by name under any shell of the program.
std::string text_of(const char *name) {
    Widget root = main_shell_widget();
    while (root && XtParent(root)) root = XtParent(root);
    Widget w = root ? XtNameToWidget(root, (std::string("*") + name).c_str()) : nullptr;
    if (!w) return "(no widget " + std::string(name) + ")";
    char *t = XmTextGetString(w);
    std::string text = t ? t : "";
    XtFree(t);
    return text;
}

bool error_shown() {
    for (const std::string &c : gui_calls())
        if (c.rfind("show_message 0 ", 0) == 0) {
            std::fprintf(stderr, "%s\n", c.c_str());
            return true;
        }
    return false;
}

void fail(int code, const std::string &why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::_Exit(code);
}

void installed_texts(XtAppContext) {
    wait_engine_idle();
    if (error_shown()) std::_Exit(3);
    const std::string home = std::getenv("VEZODURIVA");
    ShowHelpTopic(23);
    if (text_of("helpSystemText") != read_file(home + "/help/file/file_menu.help"))
        fail(4, "help: " + text_of("helpSystemText"));
    relnotesShow();
    std::string notes = text_of("relnotesText");
    if (notes.find("1. Enhancements and Modifications.") == std::string::npos ||
        notes.find("The replace command") == std::string::npos)
        fail(5, "release notes: " + notes);
    copyrightShow();
    if (text_of("copyrightText").find("Copyright (c) the Korvex developers.") == std::string::npos)
        fail(6, "copyright: " + text_of("copyrightText"));
    movietipsShow();
    if (text_of("movietipsText").find("Making movies with Korvex") == std::string::npos)
        fail(7, "movie tips: " + text_of("movietipsText"));
    if (error_shown()) std::_Exit(8);
    exit_cleanup();
}

// The whole front end in this process on the installation, with its
// engine; installed_texts runs at the first prompt.
[[noreturn]] void run_installed(const std::string &home, const std::string &prefix) {
    dup2(2, 1);
    // The engine writes its log in the working directory.
    if (chdir(home.c_str()) != 0) std::_Exit(2);
    setenv("HOME", home.c_str(), 1);
    setenv("VEZODURIVA", prefix.c_str(), 1);
    gui_messages_quiet(true);
    korvex_set_started_hook(installed_texts);
    std::vector<std::string> words = {"korvex", "-x", prefix + "/bin/korvexx"};
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    korvex_main(static_cast<int>(words.size()), argv.data());
    std::_Exit(98);
}

TEST(InstalledFrontEnd, StartsWithoutAnErrorAndShowsTheInstalledTexts) {
    const std::string prefix = install_copy();
    const std::string home = make_temp_dir();
    seen_this_version(home);
    EXPECT_EXIT(run_installed(home, prefix), ExitedWithCode(0), "");
    remove_tree(home);
}

// The installed program with nothing but its installation: no VEZODURIVA,
// no -x and no engine on PATH.  It starts its own engine, which connects
// and takes the front end's commands, and no message box comes up.
TEST(InstalledFrontEnd, ProgramFindsItsEngineAndInstallationAlone) {
    const std::string prefix = install_copy();
    const std::string home = make_temp_dir();
    seen_this_version(home);

    const char *display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(home.c_str()) != 0) _exit(126);
        std::string out = home + "/korvex.out";
        FILE *f = std::freopen(out.c_str(), "w", stdout);
        if (!f || dup2(1, 2) < 0) _exit(126);
        std::string h = "HOME=" + home, d = std::string("DISPLAY=") + display;
        char *env[] = {const_cast<char *>(h.c_str()), const_cast<char *>(d.c_str()),
                       const_cast<char *>("PATH=/usr/bin:/bin"), nullptr};
        std::string program = prefix + "/bin/korvex";
        execle(program.c_str(), program.c_str(), "-geometry", "600x400+0+0", static_cast<char *>(nullptr), env);
        _exit(127);
    }
    // The engine logs every line the front end sends it; the front end
    // sends its start-up commands once the engine has connected.  The log
    // is read again each time the folder says a file in it was written.
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, home.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string log;
    while (std::chrono::steady_clock::now() < deadline) {
        log = read_file(home + "/%korvex.log");
        if (log.find("lightsrc 8") != std::string::npos)
            break;
        pollfd p = {watch, POLLIN, 0};
        if (poll(&p, 1, 1000) > 0) {
            char events[4096];
            if (read(watch, events, sizeof events) < 0) break;
        }
    }
    close(watch);
    // A message box would be up by the time the engine has answered the
    // first commands; look for one on the screen for a few seconds more.
    Display *screen = XOpenDisplay(display);
    ASSERT_NE(screen, nullptr);
    bool boxed = false;
    for (int i = 0; i < 15 && !boxed; ++i) {
        boxed = viewable_window_named(screen, DefaultRootWindow(screen), "Information");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    XCloseDisplay(screen);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string out = read_file(home + "/korvex.out");
    EXPECT_NE(log.find("lightsrc 8"), std::string::npos) << "the engine took no command\n" << log << out;
    EXPECT_FALSE(boxed) << "a message box came up\n" << out;
    EXPECT_EQ(out.find("Unable to run korvexx"), std::string::npos) << out;
    EXPECT_EQ(out.find("VEZODURIVA"), std::string::npos) << out;
    remove_tree(home);
}

// The front end's part of a movie from an installation: draw a plot of
// the file given with -i, generate a one-frame movie of it, and wait for
// the script's report.  The process ends with 0 when the images were
// made (the engine ends at the quit sent then).
void movie_from_installation(XtAppContext app) {
    wait_engine_idle();
    // The window's file by its place in the file table, which may also
    // list the simulations of a daemon on this machine.
    if (!add_plot(window_table[1].current_file, PLOT_PC, "rect2d_lin")) fail(3, "no plot");
    draw_window(1, 0, 0, 0);
    wait_engine_idle();
    movieShow();
    movie_current().width = movie_current().height = 100;
    Widget generate = XtNameToWidget(korvex_top_level, "*movieGenerateButton");
    if (!generate) fail(4, "no Generate button");
    XtCallCallbacks(generate, XmNactivateCallback, nullptr);
    const std::string made = "2 The movie_generate script reports that TIFF files have been created.";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string &m : shown_messages()) {
            if (m == made) {
                exit_cleanup();
                return;
            }
            if (m.rfind("2 The movie_generate script reports", 0) == 0 || m[0] == '0') fail(5, m);
        }
        if (XtAppPending(app))
            XtAppProcessEvent(app, XtIMAll);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fail(6, "no report from the movie script");
}

// The installed front end started as a user of the installation starts
// it: no -x and no engine on PATH, so it runs the korvexx beside it.  The
// movie must run that same engine.  This test program stands in for the
// installed korvex: a copy of it in the installation's bin/ finds its
// engine and installation as the installed program does, and does the
// front end's part there (movie_from_installation).
TEST(InstalledFrontEnd, MovieRunsTheEngineThatWasStarted) {
    if (const char *work = std::getenv("KVX_INSTALLED_MOVIE")) {
        dup2(2, 1);
        gui_messages_quiet(true);
        kvx_default_install_dir();
        korvex_set_started_hook(movie_from_installation);
        std::string data = std::string(work) + "/run0000.brek";
        std::vector<std::string> words = {"korvex", "-i", data};
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        korvex_main(static_cast<int>(words.size()), argv.data());
        std::_Exit(98);
    }
    const std::string prefix = install_copy();
    const std::string home = make_temp_dir();
    seen_this_version(home);
    const std::string work = home + "/work";
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    write_file(work + "/run0000.brek", read_file(KVX_SAMPLES "/quad.brek"));
    std::vector<char> exe(4096);
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    ASSERT_GT(n, 0);
    const std::string copy = prefix + "/bin/kvx_front_end_probe";
    write_file(copy, read_file(std::string(exe.data(), static_cast<std::size_t>(n))));
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);

    const char *display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(work.c_str()) != 0) _exit(126);
        std::vector<std::string> vars = {"HOME=" + home, std::string("DISPLAY=") + display, "PATH=/usr/bin:/bin",
                                         "KVX_INSTALLED_MOVIE=" + work};
        // The sanitizer build's settings (the engine draws with Mesa).
        for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "LP_NUM_THREADS", "MESA_SHADER_CACHE_DISABLE"})
            if (const char *value = std::getenv(name)) vars.push_back(std::string(name) + "=" + value);
        std::vector<char *> env;
        for (std::string &v : vars) env.push_back(&v[0]);
        env.push_back(nullptr);
        execle(copy.c_str(), copy.c_str(), "--gtest_filter=InstalledFrontEnd.MovieRunsTheEngineThatWasStarted",
               static_cast<char *>(nullptr), env.data());
        _exit(127);
    }
    int status = -1;
    for (int i = 0; i < 1800 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << "; the front end's engine read:\n" << read_file(work + "/%korvex.log");
    ProgramResult info = run_program({"/usr/bin/tiffinfo", work + "/korvex0000.tif"});
    EXPECT_NE(info.out.find("Image Width: 100 Image Length: 100"), std::string::npos) << info.out << info.err;
    remove_tree(home);
}

// A bare engine name that PATH does not give comes from the program's own
// directory; names PATH gives and paths stay as they are.
TEST(EngineProgram, OwnDirectoryOnlyWhenPathHasNone) {
    std::vector<char> exe(4096);
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    ASSERT_GT(n, 0);
    std::string self(exe.data(), static_cast<std::size_t>(n));
    std::string dir = self.substr(0, self.rfind('/'));
    std::string name = "kvx_engine_probe_" + std::to_string(getpid());
    write_file(dir + "/" + name, "#!/bin/sh\n");
    ASSERT_EQ(chmod((dir + "/" + name).c_str(), 0755), 0);
    const char *old = std::getenv("PATH");
    std::string saved = old ? old : "";
    setenv("PATH", "/usr/bin:/bin", 1);
    EXPECT_EQ(engine_program(name.c_str()), dir + "/" + name);
    EXPECT_EQ(engine_program("sh"), "sh");
    EXPECT_EQ(engine_program("./korvexx"), "./korvexx");
    EXPECT_EQ(engine_program("kvx_no_such_engine"), "kvx_no_such_engine");
    setenv("PATH", (dir + ":/usr/bin").c_str(), 1);
    EXPECT_EQ(engine_program(name.c_str()), name) << "on PATH";
    setenv("PATH", saved.c_str(), 1);
    std::remove((dir + "/" + name).c_str());
}

}  // namespace
