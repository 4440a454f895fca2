// A long windowed session: korvexx with its viewer windows on the X server
// of the run runs a soak's cycle 1,000 times (open a file and plot, draw
// and save pictures of its 2-D and 3-D meshes, a 3-D block plot, a curve
// made, saved and deleted, a window made with a plot and deleted) and the
// resident size is read after a warm-up of 100 cycles and at the end.  The
// goal is a size that grows less than 5% after the warm-up.  Each cycle
// goes in as one write, so its lines are read together, as a script piped
// into the engine sends them; the next waits for the end of the last.
//
// No outside program does this job; the peer is the same cycle in
// korvexx -nowin, which draws off screen without windows and has always
// stayed flat.  Besides the sizes, the figure is the windowed engine's time
// over the headless one's.
//
// Windows opened and closed (BM_WindowCycleSize): korvexx with its viewer
// windows makes and deletes a window 1,000 times, bare or with a plot drawn
// in it, reading the lines as users give them: from a terminal, which hands
// over one line at a time as typed or pasted lines come; or from scripts,
// read without a pause: one script of the 1,000 cycles named on the
// command line, without a window manager and under twm.
// The resident size is read after 100 cycles and after 1,000; the goal is
// a loop that grows less than 1% between the two, and at most 10 kB a
// cycle.  The peer is the same loop in korvexx -nowin, which makes no
// windows and has always stayed flat.
//
// A mixed session of 25 minutes (BM_MixedSessionSize): iso-surfaces,
// slices, pseudocolour, material surfaces and boundaries, picks and curves
// of a 64^3 block and the sample quad block, their levels, planes, views,
// picks and lengths new each cycle, with the viewer windows, and beside it,
// at the same time, the same session in korvexx -nowin.  The resident
// sizes after 2, 15 and 25 minutes; the goal is a windowed engine that
// grows less than 1% over the last 10 minutes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/peer.h"
#include "bench/process.h"
#include "brek/brek.h"
#include "tests/fixtures/ball_block.h"
#include "tests/support/spawn.h"

// Last: Xlib's None would take the place of PageCache::None above.
#include <X11/Xlib.h>

namespace {

constexpr int CYCLES = 1000, WARM_UP = 100;

std::string cycle_text()
{
    return "open quad.brek\n"
           "pc var=rect2d_lin\nplot pc\nmesh var=rect2d\nplot mesh\nredraw\n"
           "savewin filename=quad type=tif\nsavewin\ndelete pc mesh\n"
           "block var=rect3d\nplot block\nrotx 20\nsavewin\ndelete block\n"
           "open ucd.brek\nmesh var=ucd3d\nplot mesh\nsavewin\ndelete mesh\n"
           "span 0 1 50\nsave curves.txt A\ndel A\n"
           "winnew\nopen multi.brek\nblock var=mesh\nplot block\nwindel\n";
}

long resident_kb(pid_t pid) { return kvx_status_kb(pid, "VmRSS"); }

struct Soak {
    double seconds = 0;
    long warm_kb = -1, end_kb = -1;
    std::string error;
};

// Sends one cycle's text followed by an echo of "cycle i done" and waits
// for it; an error when the engine stopped first.
std::string run_cycle(const KvxEngineProcess &engine, const std::string &cycle, int i, std::string &seen)
{
    const std::string marker = "cycle " + std::to_string(i) + " done";
    if (!kvx_engine_exchange(engine, cycle + "echo \"" + marker + "\"\n", marker, seen))
        return "the engine ended at cycle " + std::to_string(i);
    return "";
}

// The cycles in one engine started in dir with the extra arguments.
Soak soak(const std::string &dir, const std::vector<std::string> &extra)
{
    Soak s;
    KvxEngineProcess engine = kvx_start_engine(dir, extra);
    if (engine.pid < 0) {
        s.error = "no engine";
        return s;
    }
    const std::string cycle = cycle_text();
    std::string seen;
    double t0 = kvx_now();
    for (int i = 1; i <= CYCLES && s.error.empty(); ++i) {
        s.error = run_cycle(engine, cycle, i, seen);
        if (i == WARM_UP)
            s.warm_kb = resident_kb(engine.pid);
        if (i == CYCLES)
            s.end_kb = resident_kb(engine.pid);
    }
    s.seconds = kvx_now() - t0;
    kvx_end_engine(engine);
    return s;
}

// A fresh directory holding copies of the named sample files; empty when
// none could be made.
std::string session_dir(std::initializer_list<const char *> samples)
{
    char templ[] = "/tmp/kvx-bench-session.XXXXXX";
    if (!mkdtemp(templ))
        return "";
    const std::string dir = templ, from = kvx_program_dir() + "/../samples";
    std::error_code ec;
    for (const char *name : samples)
        std::filesystem::copy_file(from + "/" + name, dir + "/" + name, ec);
    return dir;
}

double growth_pct(const Soak &s) { return 100.0 * (s.end_kb - s.warm_kb) / s.warm_kb; }

void BM_WindowedSessionSize(benchmark::State &state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("the windowed engine needs an X display");
        return;
    }
    const std::string dir = session_dir({"quad.brek", "ucd.brek", "multi.brek", "multi_blk0.brek", "multi_blk1.brek"});
    if (dir.empty()) {
        state.SkipWithError("no directory");
        return;
    }
    std::error_code ec;
    Soak ours, peer;
    for (auto _ : state) {
        ours = soak(dir, {});
        peer = soak(dir, {"-nowin"});
    }
    std::filesystem::remove_all(dir, ec);
    if (!ours.error.empty() || !peer.error.empty()) {
        state.SkipWithError((ours.error.empty() ? "-nowin: " + peer.error : ours.error).c_str());
        return;
    }
    state.counters["rss_warm_MB"] = ours.warm_kb / 1024.0;
    state.counters["rss_end_MB"] = ours.end_kb / 1024.0;
    state.counters["growth_%"] = growth_pct(ours);
    state.counters["nowin_growth_%"] = growth_pct(peer);
    kvx_report_vs_peer(state, ours.seconds, peer.seconds, PageCache::Warm, "korvexx -nowin");
    state.SetLabel(std::string(growth_pct(ours) < 5 ? "grows less than 5%" : "GROWS") +
                   " after 100 cycles, 1000 cycles; vs korvexx -nowin");
}

BENCHMARK(BM_WindowedSessionSize)->Unit(benchmark::kSecond)->Iterations(1);

// ---------------------------------------------------------------------------
// Windows opened and closed, the lines coming from a terminal or from scripts.

constexpr int WINDOW_CYCLES = 100;   // the size is read after these and after ten times as many

// korvexx started in dir with the extra arguments, reading from and writing
// to a terminal of its own that echoes nothing; pid < 0 when it could not
// be started.
KvxEngineProcess start_on_terminal(const std::string &dir, const std::vector<std::string> &extra)
{
    KvxEngineProcess e;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return e;
    termios t{};
    if (tcgetattr(slave, &t) == 0) {
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
        tcsetattr(slave, TCSANOW, &t);
    }
    KvxSpawn s;
    s.argv = {kvx_program_dir() + "/korvexx"};
    s.argv.insert(s.argv.end(), extra.begin(), extra.end());
    s.dir = dir;
    s.in = s.out = slave, s.err = KVX_SPAWN_NULL;
    s.close_fds = {master};
    const pid_t pid = kvx_spawn(s);
    close(slave);
    const int from = pid < 0 ? -1 : fcntl(master, F_DUPFD_CLOEXEC, 0);
    if (pid < 0 || from < 0) {
        close(master);
        if (pid >= 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        return e;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    e.pid = pid, e.to = master, e.from = from;
    return e;
}

// One cycle's lines, written at once as a paste is: the terminal still
// hands them over one by one.
std::string window_cycle_text(bool plot)
{
    return plot ? "winnew\nopen quad.brek\npc var=rect2d_lin\nplot pc\nwindel\n" : "winnew\nwindel\n";
}

struct WindowSoak {
    long n_kb = -1, ten_n_kb = -1;   // after N and 10 N cycles
    std::string error;
    double growth_pct() const { return 100.0 * (ten_n_kb - n_kb) / n_kb; }
    double kb_per_cycle() const { return static_cast<double>(ten_n_kb - n_kb) / (9 * WINDOW_CYCLES); }
};

// How the engine reads the cycles' lines: typed, from scripts, or from
// scripts while twm manages the windows.
enum class CycleInput { Terminal = 0, Script = 1, ScriptUnderTwm = 2 };

// twm on the run's display, set up as users set it up (random placement,
// no server grabs, windows moved whole), with a home of its own in dir;
// running once it has made its first window (at most 30 s).
class WindowManager {
public:
    explicit WindowManager(const std::string &dir)
    {
        const std::string home = dir + "/twm";
        std::error_code ec;
        std::filesystem::create_directory(home, ec);
        if (FILE *rc = std::fopen((home + "/.twmrc").c_str(), "w")) {
            std::fputs("RandomPlacement\nNoGrabServer\nOpaqueMove\n", rc);
            std::fclose(rc);
        }
        KvxSpawn s;
        s.argv = {"/usr/bin/twm"};
        s.in = s.out = s.err = KVX_SPAWN_NULL;
        s.env = {"HOME=" + home};
        pid_ = kvx_spawn(s);
        Display *d = pid_ > 0 ? XOpenDisplay(nullptr) : nullptr;
        for (int tenths = 0; d && tenths < 300 && !running_; ++tenths) {
            Window root, parent, *children = nullptr;
            unsigned n = 0;
            running_ = XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n) && n > 0;
            if (children)
                XFree(children);
            if (!running_)
                usleep(100000);
        }
        if (d)
            XCloseDisplay(d);
    }
    ~WindowManager()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;
    bool running() const { return running_; }

private:
    pid_t pid_ = -1;
    bool running_ = false;
};

// The cycles read from one script named on the command line, as users run
// theirs: what the engine keeps while a script runs grows with the length
// of the script, not with the cycles of many short ones.  The script
// pauses after WINDOW_CYCLES cycles and after ten times as many, so that
// the size is read with the engine waiting.
WindowSoak script_window_soak(const std::string &dir, bool plot, const std::vector<std::string> &extra)
{
    WindowSoak s;
    std::string text = "#\n";
    for (int i = 1; i <= 10 * WINDOW_CYCLES; ++i) {
        text += window_cycle_text(plot);
        if (i == WINDOW_CYCLES || i == 10 * WINDOW_CYCLES)
            text += "echo \"cycle " + std::to_string(i) + " done\"\npause\n";
    }
    if (FILE *f = std::fopen((dir + "/cycles.kvx").c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    std::vector<std::string> args = extra;
    args.push_back("cycles.kvx");
    KvxEngineProcess engine = kvx_start_engine(dir, args);
    if (engine.pid < 0) {
        s.error = "no engine";
        return s;
    }
    // Each pause waits at a prompt for the line that lets the script go on.
    std::string seen;
    for (int i : {WINDOW_CYCLES, 10 * WINDOW_CYCLES}) {
        const std::string marker = "cycle " + std::to_string(i) + " done";
        if (!kvx_engine_exchange(engine, i == WINDOW_CYCLES ? "" : "\n", marker, seen)) {
            s.error = "the engine ended before " + marker;
            break;
        }
        (i == WINDOW_CYCLES ? s.n_kb : s.ten_n_kb) = resident_kb(engine.pid);
    }
    if (s.error.empty() && write(engine.to, "\n", 1) != 1)
        s.error = "the engine ended at the last pause";
    kvx_end_engine(engine);
    return s;
}

WindowSoak window_soak(const std::string &dir, bool plot, const std::vector<std::string> &extra)
{
    WindowSoak s;
    KvxEngineProcess engine = start_on_terminal(dir, extra);
    if (engine.pid < 0) {
        s.error = "no engine";
        return s;
    }
    const std::string cycle = window_cycle_text(plot);
    std::string seen;
    for (int i = 1; i <= 10 * WINDOW_CYCLES && s.error.empty(); ++i) {
        s.error = run_cycle(engine, cycle, i, seen);
        if (i == WINDOW_CYCLES)
            s.n_kb = resident_kb(engine.pid);
        if (i == 10 * WINDOW_CYCLES)
            s.ten_n_kb = resident_kb(engine.pid);
    }
    kvx_end_engine(engine);
    return s;
}

// state.range(0): 1 with a plot in each window, 0 without; state.range(1):
// the CycleInput.
void BM_WindowCycleSize(benchmark::State &state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("the windowed engine needs an X display");
        return;
    }
    const bool plot = state.range(0) != 0;
    const auto input = static_cast<CycleInput>(state.range(1));
    const std::string dir = session_dir({"quad.brek"});
    if (dir.empty()) {
        state.SkipWithError("no directory");
        return;
    }
    WindowSoak ours, peer;
    std::string trouble;
    for (auto _ : state) {
        if (input == CycleInput::Terminal) {
            ours = window_soak(dir, plot, {});
            peer = window_soak(dir, plot, {"-nowin"});
            continue;
        }
        {
            std::unique_ptr<WindowManager> twm;
            if (input == CycleInput::ScriptUnderTwm) {
                twm = std::make_unique<WindowManager>(dir);
                if (!twm->running())
                    trouble = "twm did not start";
            }
            if (trouble.empty())
                ours = script_window_soak(dir, plot, {});
        }
        peer = script_window_soak(dir, plot, {"-nowin"});
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!trouble.empty() || !ours.error.empty() || !peer.error.empty()) {
        state.SkipWithError((!trouble.empty() ? trouble : ours.error.empty() ? "-nowin: " + peer.error : ours.error).c_str());
        return;
    }
    state.counters["rss_100_MB"] = ours.n_kb / 1024.0;
    state.counters["rss_1000_MB"] = ours.ten_n_kb / 1024.0;
    state.counters["kB_per_cycle"] = ours.kb_per_cycle();
    state.counters["nowin_kB_per_cycle"] = peer.kb_per_cycle();
    static const char *const from[] = {"from a terminal", "from scripts", "from scripts under twm"};
    state.SetLabel(std::string(ours.growth_pct() < 1 && ours.kb_per_cycle() <= 10 ? "flat" : "GROWS") +
                   " from 100 to 1000 cycles of winnew" + (plot ? ", a plot" : "") + " and windel " +
                   from[static_cast<int>(input)] + "; korvexx -nowin beside it");
}

BENCHMARK(BM_WindowCycleSize)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"plot", "input"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// ---------------------------------------------------------------------------
// A mixed session of 25 minutes.

constexpr double MIXED_MINUTES = 25, MIXED_EARLY = 2, MIXED_LAST = 10;
constexpr int MIXED_BLOCK = 64;  // zones along each axis of the 3-D block

// Cycle i of the mixed session: an iso-surface, a slice and the block in
// pseudocolour, the material surfaces, the 2-D materials' boundaries and
// a pseudocolour plot picked at a point and a zone, and curves made,
// transformed and deleted; the level, the plane, the turns of the view,
// the picks and the curves' lengths drawn afresh each cycle (from a
// generator seeded with i, so that both sides run the same session).
std::string mixed_cycle(int i)
{
    std::mt19937 gen(static_cast<unsigned>(i));
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
    auto number = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    const double level = uniform(0.1, 0.48), turn_x = uniform(-40, 40), plane = uniform(0.05, 0.95),
                 turn_y = uniform(-40, 40), turn_z = uniform(-40, 40), x = uniform(0.05, 1.95),
                 y = uniform(0.05, 1.95);
    const int zone = number(1, 80), points = number(100, 5000);
    char text[2048];
    std::snprintf(text, sizeof text,
                  "open ball.brek\n"
                  "iso var=ball_dist level=%.5f\nplot iso\nrotx %.2f\nsavewin filename=mixed type=tif\nsavewin\n"
                  "delete iso\n"
                  "defvar cut aslice(ball_lin, 0,0,%.5f, 0,0,1, 0,1,0)\npc var=cut type=zone\nplot pc\nsavewin\n"
                  "delete pc\n"
                  "pc var=ball_lin type=zone\nplot pc\nroty %.2f\nsavewin\ndelete pc\n"
                  "smat var=ball_mat\nplot smat\nrotz %.2f\nsavewin\ndelete smat\n"
                  "open quad.brek\n"
                  "bnd var=mat2d\nplot bnd\npc var=rect2d_lin\nplot pc\npick var=rect2d_lin\n"
                  "pickpt 1 %.4f %.4f\npickzone 1 %d\nsavewin\nclear\n"
                  "span 0 6.28 %d\nsin A\ncopy A\nintegrate B 0 6\ndel A B C\n",
                  level, turn_x, plane, turn_y, turn_z, x, y, zone, points);
    return text;
}

// The session's length in minutes: MIXED_MINUTES, or KVX_MIXED_MINUTES
// when set (shorter runs to look into a growth); the times of the sizes
// read scale with it.
double mixed_minutes()
{
    const char *minutes = std::getenv("KVX_MIXED_MINUTES");
    const double m = minutes ? std::atof(minutes) : 0;
    return m > 0 ? m : MIXED_MINUTES;
}

// The resident size of a mixed session after MIXED_EARLY minutes of
// MIXED_MINUTES, before the last MIXED_LAST and at the end.
struct MixedSoak {
    long early_kb = -1, before_last_kb = -1, end_kb = -1;
    int cycles = 0;
    std::string error;
    double last_growth_pct() const { return 100.0 * (end_kb - before_last_kb) / before_last_kb; }
};

// The session in one engine started in dir with the extra arguments.
// With KVX_MIXED_TRACE set, the resident size goes to the errors after
// every 10 cycles.
MixedSoak mixed_soak(const std::string &dir, const std::vector<std::string> &extra)
{
    MixedSoak s;
    KvxEngineProcess engine = kvx_start_engine(dir, extra);
    if (engine.pid < 0) {
        s.error = "no engine";
        return s;
    }
    const bool trace = std::getenv("KVX_MIXED_TRACE") != nullptr;
    const char *const who = extra.empty() ? "windows" : "nowin";
    std::string seen;
    const double scale = 60 * mixed_minutes() / MIXED_MINUTES, t0 = kvx_now();
    const double early = scale * MIXED_EARLY, before_last = scale * (MIXED_MINUTES - MIXED_LAST),
                 end = scale * MIXED_MINUTES;
    while (s.error.empty()) {
        s.error = run_cycle(engine, mixed_cycle(s.cycles + 1), s.cycles + 1, seen);
        s.cycles++;
        const double t = kvx_now() - t0;
        if (trace && s.cycles % 10 == 0)
            std::fprintf(stderr, "%s cycle %d %.0f s rss %ld kB\n", who, s.cycles, t, resident_kb(engine.pid));
        if (t >= early && s.early_kb < 0)
            s.early_kb = resident_kb(engine.pid);
        if (t >= before_last && s.before_last_kb < 0)
            s.before_last_kb = resident_kb(engine.pid);
        if (t >= end) {
            s.end_kb = resident_kb(engine.pid);
            break;
        }
    }
    kvx_end_engine(engine);
    return s;
}

void BM_MixedSessionSize(benchmark::State &state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("the windowed engine needs an X display");
        return;
    }
    const std::string dir = session_dir({"quad.brek"});
    if (dir.empty()) {
        state.SkipWithError("no directory");
        return;
    }
    DBForceSingle(1);
    DBfile *f = DBCreate((dir + "/ball.brek").c_str(), DB_CLOBBER, 0, "mixed session", DB_HXF);
    const bool written = f && write_ball_block(f, MIXED_BLOCK) == 0;
    if (f)
        DBClose(f);
    MixedSoak ours, peer;
    for (auto _ : state) {
        if (!written)
            break;
        std::thread beside([&] { peer = mixed_soak(dir, {"-nowin"}); });
        ours = mixed_soak(dir, {});
        beside.join();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!written || !ours.error.empty() || !peer.error.empty()) {
        state.SkipWithError(!written            ? "the block could not be written"
                            : ours.error.empty() ? ("-nowin: " + peer.error).c_str()
                                                 : ours.error.c_str());
        return;
    }
    state.counters["rss_2min_MB"] = ours.early_kb / 1024.0;
    state.counters["rss_15min_MB"] = ours.before_last_kb / 1024.0;
    state.counters["rss_25min_MB"] = ours.end_kb / 1024.0;
    state.counters["last10_growth_%"] = ours.last_growth_pct();
    state.counters["nowin_rss_25min_MB"] = peer.end_kb / 1024.0;
    state.counters["nowin_last10_growth_%"] = peer.last_growth_pct();
    state.counters["cycles"] = ours.cycles;
    state.counters["nowin_cycles"] = peer.cycles;
    state.SetLabel(std::string(ours.last_growth_pct() < 1 ? "grows less than 1%" : "GROWS") +
                   " over the last 10 of 25 minutes; korvexx -nowin beside it");
}

BENCHMARK(BM_MixedSessionSize)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
