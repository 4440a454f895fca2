// The file panel's Replace with the real engine: the window's plots drawn
// again from another file.  The front end's picture is compared with the
// commands it sent replayed by korvexx -nowin, and with the same commands
// without the replace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Xm/List.h>
#include <Xm/Xm.h>

#include "brek/brek.h"
#include "gui/shell/browse.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/file_panel.h"
#include "gui/shell/file_select.h"
#include "gui/shell/korvex.h"
#include "gui/shell/main_window.h"
#include "gui/shell/open_files.h"
#include "gui/shell/send_queue.h"
#include "tests/gui/gui_test_util.h"

namespace {

using ::testing::ExitedWithCode;

// Two files of one shape whose zone variable runs opposite ways; each
// names its default plot.
void write_states(const std::string &dir) {
    const char *names[] = {"first.brk", "second.brk"};
    for (int k = 0; k < 2; ++k) {
        DBfile *f = DBCreate((dir + "/" + names[k]).c_str(), DB_CLOBBER, 0, "replace", DB_HXF);
        ASSERT_NE(f, nullptr);
        float x[4] = {0, 1, 2, 3}, y[3] = {0, 1, 2}, p[6];
        // Zone i holds i in the first file and 5 - i in the second. The range is 0 to 5 in both,
        // yet no zone keeps its value, so a picture of one cannot pass for the other.
        for (int i = 0; i < 6; ++i) p[i] = static_cast<float>(k == 0 ? i : 5 - i);
        const void *coords[2] = {x, y};
        // dims counts nodes and zdims zones, one fewer each way: 3 x 2 zones take the six values
        // of p.
        int dims[2] = {4, 3}, zdims[2] = {3, 2};
        ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
        ASSERT_EQ(DBPutQuadvar1(f, "p", "mesh", p, zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
        std::string info = "pseudocolor p;";
        int length = static_cast<int>(info.size());
        ASSERT_EQ(DBWrite(f, "_korvexinfo", info.c_str(), &length, 1, DB_CHAR), 0);
        DBClose(f);
    }
}

// The path goes in without its extension: the test reads the picture back as path + ".ppm".
const char *const SAVE = "winset 1\nsavewin filename=\"%s\",type=ppm,family=off\n"
                         "savewin capture=off,tiled=off,xres=300,yres=300\nsavewin\n";

std::string save_lines(const std::string &path) {
    char text[1024];
    std::snprintf(text, sizeof text, SAVE, path.c_str());
    return text;
}

void pick_and(int position, void (*action)()) {
    // True makes the list call its selection callback, as a user's click does.
    XmListSelectPos(main_selected_files_list(), position, True);
    action();
    wait_engine_idle();
}

// Runs in the child process of EXPECT_EXIT, so trouble is told by exit codes (3 files not listed,
// 4 an error message shown, 5 an engine error) and the commands go back through a file.
void replace_in_front_end(XtAppContext) {
    std::string dir = getenv("HOME");
    wait_engine_idle();
    // The clock's date would tell the pictures apart.
    send_command("legend time=off\n");
    wait_engine_idle();
    // Cleared after the legend command, which is therefore missing from lines.kvx; the replay puts
    // it in itself.
    gui_calls().clear();
    gui_output_text().clear();
    selection_list().clear();
    fileAddSelected(dir, {"first.brk", "second.brk"});
    fileApply();
    refill_file_list();
    if (!main_selected_files_list() || open_file_count() != 2) std::_Exit(3);
    // List positions count from 1: first.brk is 1, second.brk is 2.
    pick_and(1, [] { open_file_cb(nullptr, nullptr, nullptr); });
    add_default_plots();
    wait_engine_idle();
    pick_and(2, replace_file);
    std::string lines;
    for (const std::string &c : gui_calls()) {
        if (c.rfind("show_message 0 ", 0) == 0) {
            std::fprintf(stderr, "%s\n", c.c_str());
            std::_Exit(4);
        }
        // 19 is the length of "command_log_append "; the logged text brings its own newlines.
        if (c.rfind("command_log_append ", 0) == 0) lines += c.substr(19);
    }
    if (gui_output_text().find("Error") != std::string::npos) {
        std::fprintf(stderr, "%s\n", gui_output_text().c_str());
        std::_Exit(5);
    }
    // Written before the save commands are sent, so that each replay can save under its own
    // picture name.
    write_file(dir + "/lines.kvx", lines);
    send_command(save_lines(dir + "/fe").c_str());
    wait_engine_idle();
    exit_cleanup();
}

long differing(const std::string &a, const std::string &b) {
    // The shell takes a and b as $0 and $1, so the paths need no quoting of their own. compare
    // prints its count of differing pixels on stderr, hence 2>&1.
    ProgramResult r = run_program({"/bin/sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", a, b});
    return r.out.empty() ? -1 : std::atol(r.out.c_str());
}

TEST(FilePanelReplace, TheEngineDrawsTheNewFileInTheWindow) {
    std::string home = make_temp_dir();
    write_states(home);
    EXPECT_EXIT(run_front_end(home, KVX_KORVEXX, {}, replace_in_front_end), ExitedWithCode(0), "^$");
    std::string lines = read_file(home + "/lines.kvx");
    std::size_t at = lines.find("winset 1;replace ");
    ASSERT_NE(at, std::string::npos) << lines;
    EXPECT_NE(lines.find("second.brk", at), std::string::npos) << lines;
    // Cuts from the replace command through the newline that ends its line, keeping what stands
    // before and after.
    std::string without = lines.substr(0, at) + lines.substr(lines.find('\n', at) + 1);
    std::string env = "VEZODURIVA=" + home;
    auto replay = [&](const std::string &commands, const std::string &picture) {
        write_file(home + "/replay.kvx", "legend time=off\n" + commands + save_lines(home + "/" + picture) + "end\n");
        // exec puts the engine in the shell's place, so the status returned is the engine's own.
        return run_program({"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" -nowin < replay.kvx", home, KVX_KORVEXX},
                           {env, "HOME=" + home});
    };
    ProgramResult r = replay(lines, "nowin");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
    EXPECT_EQ(differing(home + "/fe.ppm", home + "/nowin.ppm"), 0);
    replay(without, "before");
    // Guards the comparison above: had the replace no effect, all three pictures would agree and
    // that check would still pass.
    EXPECT_GT(differing(home + "/fe.ppm", home + "/before.ppm"), 100) << "the replace changed nothing";
    remove_tree(home);
}

}  // namespace
