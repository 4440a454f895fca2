// The simulation window against the python RQV peer as the daemon: the
// list it reports (sorted), opening a simulation in a window, a vanished
// simulation, new data, Pause and Continue, a failed control link, the
// table's limit, and the real engine drawing the peer's simulation.
#include <gtest/gtest.h>

#include <Xm/List.h>
#include <Xm/Xm.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "brek/rqv.h"
#include "gui/controls/sim_window.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/reader.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"
#include "tests/gui/layout_check.h"
#include "tests/gui/window_driver.h"

namespace {

using namespace kvxtest;
using Strings = std::vector<std::string>;

int count_of(const std::string &text, const std::string &what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class Simulation : public ::testing::Test {
protected:
    void SetUp() override {
        sim_window_reset();
        config_free();
        reset_link_state();
        reset_main_settings();
        init_free_table();
        reset_window_table();
        clear_open_files();
        for (int w = 1; w <= 3; ++w) window_table[w].open = window_table[w].in_use = 1;
        active_window = 1;
        engine_idle = 1;
        rqv_timeout_ms = 5000;
        capture.start();
    }
    void TearDown() override {
        capture.stop();
        clear_plots();
        sim_window_reset();
        clear_open_files();
        stop_peer();
        config_free();
    }
    void start_peer(const char *names) {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        peer = fork();
        ASSERT_GE(peer, 0);
        if (peer == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::string script = std::string(KVX_SOURCE_DIR) + "/tests/fixtures/rqv_peer.py";
            execl("/usr/bin/python3", "/usr/bin/python3", script.c_str(), "60", "--control", names,
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        peer_in = in[1];
        peer_out = out[0];
        ASSERT_EQ(peer_line(), "ready");
    }
    std::string peer_line() {
        std::string line;
        char c;
        while (true) {
            pollfd p = {peer_out, POLLIN, 0};
            if (poll(&p, 1, 20000) != 1 || read(peer_out, &c, 1) != 1) return "<none>";
            if (c == '\n') return line;
            line += c;
        }
    }
    void tell_peer(const std::string &line) {
        std::string text = line + "\n";
        ASSERT_EQ(write(peer_in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ASSERT_EQ(peer_line(), "done");
    }
    void stop_peer() {
        if (peer > 0) {
            kill(peer, SIGTERM);
            waitpid(peer, nullptr, 0);
        }
        if (peer_in >= 0) close(peer_in);
        if (peer_out >= 0) close(peer_out);
        peer = -1;
        peer_in = peer_out = -1;
    }
    // Runs the event loop until the condition holds (20 s at most).
    template <class F>
    bool pump_until(F done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            if (XtAppPending(driver_app))
                XtAppProcessEvent(driver_app, XtIMAll);
            else
                usleep(10000);
        }
        return done();
    }
    // The shell has taken its size.
    void settle() {
        for (int i = 0; i < 30; ++i) {
            flush_events();
            usleep(10000);
        }
    }
    Strings names() {
        Strings out;
        for (const SimulationEntry &e : sim_table()) out.push_back(e.name);
        return out;
    }
    PlotRecord *drawn_plot(int window, const char *sim) {
        int keep = active_window;
        active_window = window;
        PlotRecord *p = add_plot(find_open_file(nullptr, sim), PLOT_MESH, "mesh");
        active_window = keep;
        if (p) p->flags |= PLOT_DRAWN;
        return p;
    }
    pid_t peer = -1;
    int peer_in = -1, peer_out = -1;
    CommandCapture capture;
};

TEST_F(Simulation, DaemonListIsSortedAndFollowed) {
    start_peer("b,a,c");
    simInit();
    ASSERT_GE(sim_socket(), 0);
    EXPECT_EQ(names(), (Strings{"a", "b", "c"}));
    for (const SimulationEntry &e : sim_table()) EXPECT_EQ(e.state, SIM_LISTED);
    EXPECT_EQ(sim_table()[0].var_names, (Strings{"mesh", "uv", "qm"}));
    simShow();
    EXPECT_EQ(sim_list_items(), (Strings{"a", "b", "c"}));
    int items = 0;
    XtVaGetValues(find("simList"), XmNitemCount, &items, nullptr);
    EXPECT_EQ(items, 3);
    flush_events();
    // The open-files table holds the simulations in table order.
    ASSERT_GE(find_open_file(nullptr, "a"), 0);
    EXPECT_TRUE(open_file_is_simulation(find_open_file(nullptr, "c")));

    // Opening "a" in window 2 starts it.
    capture.take();
    send_open_commands(2, 1, find_open_file(nullptr, "a"), nullptr, nullptr);
    EXPECT_EQ(capture.take(), "winset 2;simopen \"a\";simcont\n");
    EXPECT_EQ(sim_table()[0].state, SIM_RUNNING);

    // A list without "b": it is closed and leaves the table.
    simAddInput(driver_app);
    ASSERT_TRUE(sim_input_registered());
    tell_peer("list c,a");
    ASSERT_TRUE(pump_until([&] { return sim_table().size() == 2; }));
    EXPECT_EQ(names(), (Strings{"a", "c"}));
    EXPECT_EQ(capture.take(), "simclose \"b\"\n");
    EXPECT_EQ(find_open_file(nullptr, "b"), -1);

    // New data for a running simulation shown in window 1: one replot, one simcont.
    drawn_plot(1, "a");
    tell_peer("news a");
    std::string sent;
    ASSERT_TRUE(pump_until([&] {
        sent += capture.take();
        return sent.find("simcont") != std::string::npos;
    }));
    EXPECT_EQ(count_of(sent, "replot mesh1;"), 1) << sent;
    EXPECT_EQ(count_of(sent, "simcont"), 1) << sent;
    EXPECT_EQ(sent.substr(sent.rfind("simcont")), "simcont \"a\"\n") << "after the replot";

    // The control link fails: its input callback goes.
    tell_peer("close");
    ASSERT_TRUE(pump_until([&] { return !sim_input_registered(); }));
    EXPECT_EQ(sim_socket(), -1);
}

// The list is 188 pixels wide, whatever the names: a name of 64
// characters scrolls sideways, the window's controls all in view.
TEST_F(Simulation, ListKeepsItsWidthAndScrollsLongNames) {
    std::string name = "a_long_running_heat_conduction_simulation_" + std::string(22, 'x');
    ASSERT_EQ(name.size(), 64u);
    start_peer(("short," + name).c_str());
    simInit();
    simShow();
    settle();
    EXPECT_EQ(sim_list_items(), (Strings{name, "short"}));
    Widget list = find("simList");
    Dimension width = 0;
    XtVaGetValues(list, XmNwidth, &width, nullptr);
    EXPECT_EQ(width, 188);
    Widget bar = XtNameToWidget(XtParent(list), "HorScrollBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(XtIsManaged(bar)) << "the long name scrolls";
    EXPECT_EQ(kvxlayout::layout_faults("simulation window", find("simShell")), Strings{});
}

TEST_F(Simulation, PauseContinueAndClose) {
    start_peer("run2,run1");
    simInit();
    simShow();
    ASSERT_EQ(names(), (Strings{"run1", "run2"}));
    send_open_commands(1, 1, find_open_file(nullptr, "run1"), nullptr, nullptr);
    send_open_commands(3, 1, find_open_file(nullptr, "run2"), nullptr, nullptr);
    drawn_plot(3, "run2");
    capture.take();
    Widget list = find("simList");
    // Both positions selected, as a shift-click would.
    XtVaSetValues(list, XmNselectionPolicy, XmMULTIPLE_SELECT, nullptr);
    XmListSelectPos(list, 1, False);
    XmListSelectPos(list, 2, False);
    XtVaSetValues(list, XmNselectionPolicy, XmEXTENDED_SELECT, nullptr);
    XmListCallbackStruct cb = {};
    cb.reason = XmCR_EXTENDED_SELECT;
    XtCallCallbacks(list, XmNextendedSelectionCallback, &cb);
    bool pause = false, resume = false;
    sim_button_states(&pause, &resume);
    EXPECT_TRUE(pause);
    EXPECT_FALSE(resume);
    simPauseCB();
    std::string sent = capture.take();
    EXPECT_EQ(sent.rfind("simpause \"run1\"\nsimpause \"run2\"\nwinset 3\n", 0), 0u) << sent;
    EXPECT_EQ(count_of(sent, "replot mesh1;"), 1) << "window 3 shows run2";
    EXPECT_EQ(count_of(sent, "simcont"), 0);
    EXPECT_EQ(sim_list_items(), (Strings{"run1 (PAUSED)", "run2 (PAUSED)"}));
    // A paused simulation opened in another window is not continued.
    send_open_commands(2, 1, find_open_file(nullptr, "run1"), nullptr, nullptr);
    EXPECT_EQ(capture.take(), "winset 2;simopen \"run1\"\n");
    // New data for a paused simulation replots without simcont.
    simDataReady("run2");
    sent = capture.take();
    EXPECT_EQ(count_of(sent, "replot mesh1;"), 1);
    EXPECT_EQ(count_of(sent, "simcont"), 0);
    simContinueCB();
    EXPECT_EQ(capture.take(), "simcont \"run1\"\nsimcont \"run2\"\n");
    // Exit closes every simulation opened.
    simCloseAll();
    EXPECT_EQ(capture.take(), "simclose \"run1\"\nsimclose \"run2\"\n");
}

// A table of 16 at most, variable kinds, and what a window switch and the
// settings do, without a daemon.
TEST_F(Simulation, TableLimitKindsSettingsAndSwitch) {
    // The settings round-trip (an empty list both times).
    simShow();
    settle();
    std::string first = expect_settings_round_trip(simWriteConfig, [this] {
        sim_window_reset();
        simReadConfig();
        simShow();
        settle();
    });
    EXPECT_NE(first.find("geometry"), std::string::npos);
    // A window never shown writes back what it read (a stored geometry
    // keeps its position only).
    sim_window_reset();
    config_free();
    config_parse_text(first.c_str(), first.size());
    simReadConfig();
    config_free();
    simWriteConfig();
    EXPECT_EQ(config_format(), "sim.visible         true\nsim.geometry        +16+96\n");
    sim_window_reset();

    std::vector<std::string> storage;
    for (int i = 0; i < 20; ++i) storage.push_back("s" + std::to_string(100 + i));
    std::vector<char *> sim_names, obj_names;
    std::vector<int> nobjs(20, 1), types(20, 530), mats(20, 2), blocks(20, 3);
    std::vector<std::string> objs(20, "mat");
    for (int i = 0; i < 20; ++i) {
        sim_names.push_back(&storage[static_cast<std::size_t>(i)][0]);
        obj_names.push_back(&objs[static_cast<std::size_t>(i)][0]);
    }
    rqv_control_list l;
    l.nsims = 20;
    l.sim_names = sim_names.data();
    l.nobjs = nobjs.data();
    l.nobj_total = 20;
    l.obj_names = obj_names.data();
    l.obj_types = types.data();
    l.extra1 = mats.data();
    l.extra2 = blocks.data();
    simSetControlInfo(l);
    EXPECT_EQ(sim_table().size(), static_cast<std::size_t>(SIM_MAX));
    int warnings = 0;
    for (const std::string &c : gui_calls()) warnings += c.rfind("show_message 1 ", 0) == 0;
    EXPECT_EQ(warnings, 1);
    OpenFile &f = open_files[static_cast<std::size_t>(find_open_file(nullptr, "s105"))];
    simGetVariables(&f);
    EXPECT_EQ(f.var_count, 1);
    EXPECT_EQ(f.var_types[0], VAR_MATERIAL);
    EXPECT_EQ(f.nmat, 2);
    EXPECT_EQ(f.matnos[1], 2);
    EXPECT_EQ(f.nmatspec[0], 0);
    EXPECT_EQ(f.nblocks, 3);
    const int kinds[][2] = {{500, 4}, {510, 4}, {520, 4}, {501, 8}, {511, 8}, {521, 8}, {522, 2}, {530, 2}, {999, 0}};
    for (const auto &k : kinds) EXPECT_EQ(sim_variable_kind(k[0]), k[1]) << k[0];
    l = rqv_control_list();  // the arrays are this test's

    capture.take();
    set_active_window(2, 0);
    EXPECT_EQ(capture.take(), "");
    set_active_window(1, 0);

}

// The lines the front end sends for a mesh plot of the peer's simulation
// make the real engine draw it.
TEST_F(Simulation, RealEngineDrawsThePeersSimulation) {
    start_peer("live");
    simInit();
    ASSERT_EQ(names(), Strings{"live"});
    drawn_plot(1, "live")->flags &= ~PLOT_DRAWN;
    capture.take();
    draw_window(1, 0, 0, 0);
    std::string lines = capture.take();
    ASSERT_NE(lines.find("simopen \"live\";simcont"), std::string::npos) << lines;
    // What the front end sends at its exit.
    simCloseAll();
    std::string closing = capture.take();
    EXPECT_EQ(closing, "simclose \"live\"\n");
    // The front end's link ends before the engine opens its own.
    sim_window_reset();
    std::string dir = make_temp_dir();
    const std::string save = "savewin capture=off,tiled=off,xres=200,yres=200\n";
    ProgramResult r = run_engine_script_in(KVX_KORVEXX, dir,
                                           "savewin filename=\"blank\",type=tif,family=off\n" + save + "savewin\n" +
                                               lines + "savewin filename=\"sim\",type=tif,family=off\n" + save +
                                               "savewin\n" + closing + "quit\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Invalid variable"), std::string::npos) << r.out;
    ProgramResult differ =
        run_program({"/bin/sh", "-c", "compare -metric AE '" + dir + "/blank.tif' '" + dir + "/sim.tif' null: 2>&1"});
    EXPECT_GT(std::atol(differ.out.c_str()), 1000) << "the mesh is drawn: " << differ.out << r.out;
    if (!HasFailure()) remove_tree(dir);
}

}  // namespace
