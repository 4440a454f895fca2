// Windows under a window manager that answers late, as twm does on a loaded
// machine: twm (set up to place windows by hand, its default) is stopped by
// the test for longer than the engine waits for it, then let go.  A window
// the engine gave up waiting for is taken down only once twm has mapped
// it, so twm never frames a window that is gone (it then waited for a
// click to place it while it held the server, and the display stopped);
// the frame probed late gives the decorations; a window drawn before twm
// mapped it shows its picture once it has.  Run by with_twm.sh, which
// names twm's process in KVX_TWM_PID; each test in a process of its own.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/shell/input.h"
#include "engine/windows/display.h"
#include "engine/windows/viewer.h"
#include "tests/support/command_output.h"
#include "tests/viewer/engine_display.h"

namespace {

using kvxtest::Geometry;
using kvxtest::xwininfo;

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// A bound against a hang only: twm let go answers in well under a second.
constexpr double HANG = 60;

// What another program finds of a window: xwininfo's status, 124 when it
// got no answer (a twm placing a window by hand holds the server), and
// what it printed.
int xwininfo_of(const std::string &which, std::string *out = nullptr) {
    std::string command = "timeout 20 xwininfo -tree -stats " + which + " 2>/dev/null";
    FILE *p = popen(command.c_str(), "r");
    if (!p) return -1;
    char buffer[512];
    std::string text;
    while (std::fgets(buffer, sizeof buffer, p)) text += buffer;
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether twm still takes new windows: a window of the test's own, placed
// by the user's hand so that twm asks no one where, is mapped and must be
// framed.  twm takes its requests in order, so one framed now shows that
// it has dealt with every window before it.
bool twm_frames_a_new_window(Display *display) {
    XSetWindowAttributes a{};
    Window w = XCreateWindow(display, DefaultRootWindow(display), 10, 10, 20, 20, 0, CopyFromParent, InputOutput,
                             CopyFromParent, 0, &a);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = hints.y = 10;
    hints.width = hints.height = 20;
    XSetWMNormalHints(display, w, &hints);
    XMapWindow(display, w);
    XFlush(display);
    const std::string id = "-id " + std::to_string(w);
    bool framed = false;
    for (const double end = now() + HANG; !framed && now() < end; usleep(50000)) {
        std::string text;
        int status = xwininfo_of(id, &text);
        if (status == 124) break;   // no answer
        framed = status == 0 && text.find("Parent window id:") != std::string::npos &&
                 text.find("(the root window)", text.find("Parent window id:")) == std::string::npos;
    }
    XDestroyWindow(display, w);
    XFlush(display);
    return framed;
}

class LateWindowManager : public ::testing::Test {
protected:
    void SetUp() override {
        const char *pid = std::getenv("KVX_TWM_PID");
        if (!pid) GTEST_SKIP() << "run by with_twm.sh";
        twm = static_cast<pid_t>(std::atoi(pid));
        char dir_template[] = "/tmp/kvx-latewm.XXXXXX";
        dir = mkdtemp(dir_template);
    }
    void TearDown() override {
        if (twm > 0) kill(twm, SIGCONT);
        if (dir.empty()) return;
        std::string rm = "rm -rf '" + dir + "'";
        if (std::system(rm.c_str()) != 0) ADD_FAILURE() << rm;
    }
    pid_t twm = 0;
    std::string dir;
};

// The probe of the decorations gives up on a stopped twm, and the first
// window is laid out with the guess; once twm is let go it frames the
// probe (which the engine has kept) and the measured frame replaces the
// guess: the same frame twm puts around the window.
TEST_F(LateWindowManager, AProbeFramedLateGivesTheDecorations) {
    input_init((dir + "/korvex.log").c_str());
    XtAppContext app = nullptr;
    Display *display = nullptr;
    ASSERT_EQ(kill(twm, SIGSTOP), 0);
    kvxtest::open_engine_display(&app, &display);
    ASSERT_NE(display, nullptr);
    const Decorations guess = GetDecorations();
    EXPECT_EQ(guess.top, DEFAULT_DECORATIONS.top);
    EXPECT_EQ(guess.left, DEFAULT_DECORATIONS.left);
    ASSERT_EQ(kill(twm, SIGCONT), 0);
    ASSERT_TRUE(twm_frames_a_new_window(display)) << "twm took no new window";
    Window shell = XtWindow(GetViewerShell(0));
    auto serve = [&] {
        XSync(display, False);
        while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
        usleep(20000);
    };
    for (const double end = now() + HANG; !xwininfo(shell).viewable && now() < end;) serve();
    ASSERT_TRUE(xwininfo(shell).viewable);
    // The probe goes once twm has mapped it.
    for (const double end = now() + HANG; xwininfo_of("-name Temp") == 0 && now() < end;) serve();
    EXPECT_EQ(xwininfo_of("-name Temp"), 1);
    // Window 1's frame, read from the server: its title bar and borders.
    Window root, parent, *children = nullptr, w = shell;
    unsigned n = 0;
    for (;;) {
        ASSERT_TRUE(XQueryTree(display, w, &root, &parent, &children, &n));
        if (children) XFree(children);
        if (parent == root) break;
        w = parent;
    }
    const Geometry frame = xwininfo(w), inside = xwininfo(shell);
    const Decorations d = GetDecorations();
    EXPECT_EQ(d.left, inside.x - frame.x);
    EXPECT_EQ(d.top, inside.y - frame.y);
    EXPECT_NE(d.top, guess.top);
    log_close();
}

// The engine as users run it, with its commands on standard input.
struct Engine {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string said;
    void start(const std::string &dir, const char *resource = nullptr) {
        int to[2], from[2];
        ASSERT_EQ(pipe(to), 0);
        ASSERT_EQ(pipe(from), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(to[0], 0);
            dup2(from[1], 1);
            dup2(from[1], 2);
            close(to[1]);
            close(from[0]);
            if (chdir(dir.c_str()) != 0) _exit(126);
            if (resource)
                execl(KVX_KORVEXX, "korvexx", "-xrm", resource, static_cast<char *>(nullptr));
            else
                execl(KVX_KORVEXX, "korvexx", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(to[0]);
        close(from[1]);
        in = to[1];
        out = from[0];
    }
    void send(const std::string &text) { ASSERT_EQ(write(in, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
    // What the engine writes, until it has written `text` (HANG at most).
    bool wait_for(const std::string &text) {
        for (const double end = now() + HANG; said.find(text) == std::string::npos && now() < end;) {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[4096];
            ssize_t n = read(out, buffer, sizeof buffer);
            if (n <= 0) break;
            said.append(buffer, static_cast<std::size_t>(n));
        }
        return said.find(text) != std::string::npos;
    }
    ~Engine() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (in >= 0) close(in);
        if (out >= 0) close(out);
    }
};

// Whether the window of the name becomes viewable (within HANG, a guard
// against a hang only); what xwininfo last said of it in *text.
bool becomes_viewable(const std::string &name, std::string *text) {
    for (const double end = now() + HANG; now() < end; usleep(50000))
        if (xwininfo_of("-name '" + name + "'", text) == 0 && text->find("IsViewable") != std::string::npos)
            return true;
    return false;
}

// How many windows of the name the screen has, -1 without an answer.
int windows_named(const std::string &name) {
    std::string text;
    if (xwininfo_of("-root", &text) != 0) return -1;
    int n = 0;
    // A line of the tree: id "name": ("instance" "class") ...
    const std::string named = "\"" + name + "\": (";
    for (std::size_t at = 0; (at = text.find(named, at)) != std::string::npos; ++at) ++n;
    return n;
}

// A window deleted while twm, stopped, has not mapped it, and its slot
// given a window again: windel gives up waiting, and the deleted window
// goes once twm, let go, has mapped it; the display goes on, and so does
// the engine with its first window and the slot's new one.
TEST_F(LateWindowManager, AWindowDeletedBeforeItWasMappedGoesOnceItIs) {
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Engine engine;
    engine.start(dir);
    ASSERT_TRUE(engine.wait_for("1-> ")) << engine.said;
    std::string text;
    ASSERT_TRUE(becomes_viewable("Window 1", &text)) << text;
    ASSERT_EQ(kill(twm, SIGSTOP), 0);
    engine.send("winnew\nwindel\nwinnew\necho \"made again\"\n");
    ASSERT_TRUE(engine.wait_for("made again")) << engine.said;
    EXPECT_EQ(windows_named("Window 2"), 2) << "the deleted window and the new one";
    ASSERT_EQ(kill(twm, SIGCONT), 0);
    EXPECT_TRUE(twm_frames_a_new_window(display)) << "twm took no new window";
    for (const double end = now() + HANG; windows_named("Window 2") > 1 && now() < end;) usleep(50000);
    EXPECT_EQ(windows_named("Window 2"), 1);
    for (const char *name : {"'Window 1'", "'Window 2'"}) {
        EXPECT_EQ(xwininfo_of(std::string("-name ") + name, &text), 0) << name;
        EXPECT_NE(text.find("IsViewable"), std::string::npos) << name << "\n" << text;
    }
    engine.send("windel\necho \"still here\"\n");
    EXPECT_TRUE(engine.wait_for("still here")) << engine.said;
    for (const double end = now() + HANG; windows_named("Window 2") > 0 && now() < end;) usleep(50000);
    EXPECT_EQ(windows_named("Window 2"), 0);
    XCloseDisplay(display);
}

// A window of the screen by its name, None when there is none.
Window window_named(const std::string &name) {
    std::string text;
    if (xwininfo_of("-name '" + name + "'", &text) != 0) return None;
    unsigned long id = 0;
    const std::size_t at = text.find("Window id: ");
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "Window id: %lx", &id) != 1) return None;
    return static_cast<Window>(id);
}

// What the screen shows in a rectangle, as ImageMagick reads it from the
// root window: its mean brightness and its number of colours.
struct Shown {
    double mean = -1;
    int colours = -1;
};

Shown screen_area(const Geometry &g) {
    char command[256];
    std::snprintf(command, sizeof command,
                  "import -window root -crop %dx%d+%d+%d +repage png:- | convert png:- -format '%%[fx:mean] %%k' info:",
                  g.width, g.height, g.x, g.y);
    Shown s;
    if (std::sscanf(kvx_command_output(command).c_str(), "%lf %d", &s.mean, &s.colours) != 2) s = Shown();
    return s;
}

// Window 2 made, and a plot drawn in it, while twm is stopped for longer
// than the engine waits for a new window to be mapped: the drawing went to
// a window not on the screen yet.  Once twm, let go, has mapped it, the
// window shows its toolbar and background and its plot (white around many
// colours, where a window that did not draw itself stays black, or shows
// only its background).  Each screen driver the engine takes.
TEST_F(LateWindowManager, AWindowMappedAfterTheWaitShowsItsPicture) {
    const std::string copy = "cp '" KVX_BINARY_DIR "/samples/quad.brek' '" + dir + "/'";
    ASSERT_EQ(std::system(copy.c_str()), 0) << copy;
    const char *resource = std::getenv("KVX_TEST_DRIVER_RESOURCE");
    Engine engine;
    engine.start(dir, resource);
    ASSERT_TRUE(engine.wait_for("1-> ")) << engine.said;
    std::string text;
    ASSERT_TRUE(becomes_viewable("Window 1", &text)) << text;
    ASSERT_EQ(kill(twm, SIGSTOP), 0);
    engine.send("open \"quad.brek\"\nwinnew\npc var=rect2d_lin\nplot pc\necho \"drawn\"\n");
    ASSERT_TRUE(engine.wait_for("drawn")) << engine.said;
    Window w = window_named("Window 2");
    ASSERT_NE(w, None);
    EXPECT_FALSE(xwininfo(w).viewable) << "twm stopped, yet the window is on the screen";
    ASSERT_EQ(kill(twm, SIGCONT), 0);
    Geometry g;
    for (const double end = now() + HANG; !(g = xwininfo(w)).viewable && now() < end;) usleep(50000);
    ASSERT_TRUE(g.viewable);
    // The engine serves the window's exposures when it next looks at its
    // events: the screen is read until it shows the picture (HANG at most).
    Shown s;
    for (const double end = now() + HANG; now() < end; usleep(200000)) {
        s = screen_area(g);
        if (s.mean > 0.5 && s.colours >= 8) break;
    }
    EXPECT_GT(s.mean, 0.5) << "the window is dark";
    EXPECT_GE(s.colours, 8) << "no plot";
    // The toolbar: its corner of the window holds the buttons' colours.
    Geometry corner = g;
    corner.x = g.x + g.width - 200;
    corner.height = 30;
    corner.width = 200;
    const Shown bar = screen_area(corner);
    EXPECT_GE(bar.colours, 4) << "no toolbar";
    engine.send("echo \"still here\"\n");
    EXPECT_TRUE(engine.wait_for("still here")) << engine.said;
}

}  // namespace
