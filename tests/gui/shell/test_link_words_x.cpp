// Data named like the words of the front end's message table, from a file
// and from a live simulation, answered by the real engine through the whole
// front end: it is text in the output window and changes nothing.
#include <gtest/gtest.h>

#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/korvex.h"
#include "gui/shell/main_window.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/text_windows.h"
#include "gui/shell/window_manage.h"
#include "tests/gui/gui_test_util.h"

namespace link_words {

using ::testing::ExitedWithCode;

Widget named(const char *name) { return XtNameToWidget(korvex_top_level, (std::string("*") + name).c_str()); }

// Ends the front end's run with the status when the condition fails,
// saying why on standard error.
void need(bool ok, int status, const std::string &why) {
    if (ok) return;
    std::fprintf(stderr, "%s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(status);
}

std::string widget_string(Widget w) {
    char *t = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

void expect_no_error(int status) {
    for (const std::string &c : gui_calls()) need(c.rfind("show_message 0 ", 0) != 0, status, c);
}

// ---- link words as data ----

// Names of the message table's words, each a zone variable (1, 2) on a
// 2 x 1 plate.
const char *const WORD_NAMES[] = {"activate3_", "delete1", "menu", "addplot"};

void write_words_file(const std::string &path) {
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "link words", DB_HXF);
    ASSERT_NE(f, nullptr);
    float x[3] = {0, 1, 2}, y[2] = {0, 1}, v[2] = {1, 2};
    const void *coords[2] = {x, y};
    int dims[2] = {3, 2}, zdims[2] = {2, 1};
    ASSERT_EQ(DBPutQuadmesh(f, "plate", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    for (const char *name : WORD_NAMES)
        ASSERT_EQ(DBPutQuadvar1(f, name, "plate", v, zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0) << name;
    DBClose(f);
}

// Each name's answer is in the output window (the record and the widget),
// window 1 is still the active one and the only one, and nothing was
// shown as an error.
void expect_answers_shown(const std::vector<std::string> &names, int status) {
    expect_no_error(status);
    outputShow();
    const std::string widget = widget_string(named("outputText"));
    for (const std::string &n : names) {
        const std::string answer = n + " -- Min = 1 ";
        need(gui_output_text().find(answer) != std::string::npos, status + 1, "no answer for " + n + " in [" +
                                                                                  gui_output_text() + "]");
        need(widget.find(answer) != std::string::npos, status + 2, "the window does not show " + n);
    }
    need(active_window == 1, status + 3, "the active window is " + std::to_string(active_window));
    for (int w = 2; w < WINDOW_TABLE_SIZE; ++w) need(!window_table[w].open, status + 4, "window " + std::to_string(w));
    need(window_table[1].open, status + 5, "window 1 was deleted");
}

TEST(LinkWords, DataNamesFromAFileAreShownAsText) {
    std::string home = make_temp_dir();
    write_words_file(home + "/words.brek");
    EXPECT_EXIT(run_front_end(home, KVX_KORVEXX, {}, [](XtAppContext) {
        wait_engine_idle();
        gui_calls().clear();
        const std::string dir = getenv("HOME");
        std::string commands = "open \"" + dir + "/words.brek\"\n";
        for (const char *n : WORD_NAMES) commands += std::string("minmax ") + n + "\n";
        send_command(commands.c_str());
        wait_engine_idle();
        expect_answers_shown(std::vector<std::string>(std::begin(WORD_NAMES), std::end(WORD_NAMES)), 10);
        exit_cleanup();
    }),
                ExitedWithCode(0), "^$");
    remove_tree(home);
}

// The stand-in daemon whose "zones*" simulations name their variables
// "activate3_" and "menu", until stopped.
struct WordsPeer {
    WordsPeer() {
        int out[2];
        if (pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            const std::string script = std::string(KVX_SOURCE_DIR) + "/tests/gui/shell/link_words_peer.py";
            execl("/usr/bin/python3", "/usr/bin/python3", script.c_str(), "120", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(out[1]);
        from = out[0];
    }
    ~WordsPeer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (from >= 0) close(from);
    }
    // The peer's first line ("ready"), or "<none>".
    std::string first_line() {
        std::string line;
        char c;
        for (;;) {
            pollfd p = {from, POLLIN, 0};
            if (poll(&p, 1, 60000) != 1 || read(from, &c, 1) != 1) return "<none>";
            if (c == '\n') return line;
            line += c;
        }
    }
    pid_t pid = -1;
    int from = -1;
};

TEST(LinkWords, DataNamesFromALiveSimulationAreShownAsText) {
    WordsPeer peer;
    ASSERT_EQ(peer.first_line(), "ready");
    std::string home = make_temp_dir();
    EXPECT_EXIT(run_front_end(home, KVX_KORVEXX, {}, [](XtAppContext) {
        wait_engine_idle();
        gui_calls().clear();
        send_command("simopen zoneswords\nsimpause zoneswords\nminmax activate3_\nminmax menu\n"
                     "simclose zoneswords\n");
        wait_engine_idle();
        expect_answers_shown({"activate3_", "menu"}, 20);
        exit_cleanup();
    }),
                ExitedWithCode(0), "^$");
    remove_tree(home);
}

}  // namespace link_words
