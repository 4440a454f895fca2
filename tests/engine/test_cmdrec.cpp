// Command records: the debug print, the executor's dispatch to the other
// layers (recorded through the executor's targets), bypass, the freeing of
// string lists, and records that are wrong.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/commands/cmdrec.h"
#include "engine/shell/debug.h"
#include "engine/lang/keyword.h"
#include "engine_test_util.h"
#include "lang_test_util.h"

namespace {

using kvxtest::captured;

// What the executor called, one line per call.
std::vector<std::string> calls;
// A null path and an empty path both count as no open data file for cd and ls.
const char *window_path = nullptr;  // the active window's data file
// The counter below starts at 0 and goes up, so -1 matches no call and every setter succeeds.
int foutput_failure_at = -1;        // option index whose setter fails
// Counts the foutput setter calls across commands, so a test that runs a second command must set
// it back to 0 for the failure index to count from that command's first option.
int foutput_seen = 0;
// Returned as it is by display_has_plots; a nonzero value makes reset annotate the window.
int plots_in_window = 0;

// Every recorded target appends here, so the vector holds the calls of all targets in the order
// they were made, and a test can check order as well as content.
void note(const std::string &s) { calls.push_back(s); }
// Values are separated by one blank: {1, 3, 5} gives "[1 3 5]", and a length of zero or less gives
// "[]" without reading the pointer.
std::string ints_text(const int *v, int n) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::to_string(v[i]);
    return s + "]";
}
// The text is the option number, a colon and the value: an integer 640 for option 296 gives
// "296:[640]", a string gives "265:tif". Other types show nothing after the colon. A string
// argument must have text here, since appending a null pointer to a std::string is undefined.
std::string arg_text(const CmdArg *a) {
    std::string s = std::to_string(a->option) + ":";
    if (a->type == CMD_INT) {
        int n = 0;
        // cmd_arg_ints gives one view of both forms, a single integer and an array, so a single
        // value is printed in brackets as well.
        const int *v = cmd_arg_ints(a, &n);
        s += ints_text(v, n);
    } else if (a->type == CMD_STRING) {
        s += a->value.text;
    }
    return s;
}

// The label must be a string literal, because it is joined to "(" as adjacent literals. The macro
// also expects a local named t. The lambda returns 0, so the executor goes on to the next
// argument.
#define SETTER(slot, label) \
    t.slot = [](CmdArg *a) { note(std::string(label "(") + arg_text(a) + ")"); return 0; }

// Builds a target table that records instead of acting. It starts from the default table, so a
// slot not replaced here keeps its real function, and a target added to the executor needs a
// recorder here if a test can reach it.
ExecTargets recorder() {
    ExecTargets t = ExecDefaultTargets;
    // The window number 3 in the expected calls comes from here.
    t.active_display = [] { return 3; };
    t.close_window_db = [](int s) { note("CloseWindowDB(" + std::to_string(s) + ")"); };
    t.open_db = [](const char *n) { note(std::string("Open(") + n + ")"); return 0; };
    t.window_db_path = [](int) { return window_path; };
    // The directory name "bad" selects the failing result, after the call has been noted, so a
    // test sees both the attempt and the error.
    t.set_window_db_dir = [](int s, const char *p) {
        note("SetWindowDBDir(" + std::to_string(s) + "," + p + ")");
        return std::strcmp(p, "bad") == 0 ? -1 : 0;
    };
    // The address is made up and must not be followed. It only has to differ from null, which is
    // all that list_dir below looks at when it writes "db".
    t.window_db = [](int) { return reinterpret_cast<DBfile *>(0x1234); };
    t.list_dir = [](DBfile *f, char **args, int n) {
        std::string s = std::string("DBListDir(") + (f ? "db" : "none");
        for (int i = 0; i < n; ++i) s += std::string(",") + args[i];
        note(s + ")");
        return 0;
    };
    // A link given no name shows as (none).
    t.open_live_link = [](const char *n) { note(std::string("OpenLiveLink(") + (n ? n : "(none)") + ")"); return 0; };
    t.close_live_link = [](const char *n) { note(std::string("CloseLiveLink(") + (n ? n : "(none)") + ")"); return 0; };
    t.continue_live_link = [](const char *n) {
        note(std::string("ContinueLiveLink(") + (n ? n : "(none)") + ")");
        return 0;
    };
    t.pause_live_link = [](const char *n) { note(std::string("PauseLiveLink(") + (n ? n : "(none)") + ")"); return 0; };
    t.set_foutput_option = [](CmdArg *a) {
        note("SetFoutputOption(" + arg_text(a) + ")");
        // The counter is compared before it is raised, so index 0 fails the first option. The call
        // is noted first and therefore appears in the record even when it fails.
        return foutput_seen++ == foutput_failure_at ? -1 : 0;
    };
    // These settings are fixed and do not follow the options that were set. The "frame", 640 and
    // 480 in the expected DFtCreate line come from here, and the banner keeps its default, which
    // shows as "none".
    t.foutput_options = [] {
        FoutputSettings f;
        f.type = "tif";
        f.root = "frame";
        f.width = 640;
        f.height = 480;
        return f;
    };
    t.send_all_plots_to_display_files = [] { note("SendAllPlotsToDisplayFiles"); };
    t.create_display_file = [](const char *type, const char *root, const char *banner, int w, int h) {
        note(std::string("DFtCreate(") + type + "," + root + "," + (banner ? banner : "none") + "," +
             std::to_string(w) + "," + std::to_string(h) + ")");
        return 0;
    };
    t.print_window = [] { note("printwin"); };
    t.save_window = [] { note("savewin"); };
    SETTER(set_block_option, "SetBlockOption");
    SETTER(set_bnd_option, "SetBndOption");
    SETTER(set_iso_option, "SetIsoOption");
    SETTER(set_label_option, "SetLabelOption");
    SETTER(set_mesh_option, "SetMeshOption");
    SETTER(set_isofill_option, "SetIsofillOption");
    SETTER(set_pick_option, "SetPickOption");
    SETTER(set_rect_option, "SetRectOption");
    SETTER(set_ribbon_option, "SetRibbonOption");
    SETTER(set_bndfill_option, "SetBndfillOption");
    SETTER(set_stream_option, "SetStreamOption");
    SETTER(set_surf_option, "SetSurfOption");
    SETTER(set_topol_option, "SetTopolOption");
    SETTER(set_vec_option, "SetVecOption");
    t.set_no_mats = [](int s) { note("SetDBNoMats(" + std::to_string(s) + ")"); };
    // The numbers are turned into text during the call, so nothing here depends on how long the
    // array lives afterwards.
    t.set_mats = [](int s, const int *v, int n, int all) {
        note("SetDBMats(" + std::to_string(s) + "," + ints_text(v, n) + ",all=" + std::to_string(all) + ")");
    };
    t.reset_matspecies = [](int s) { note("ResetDBMatspecies(" + std::to_string(s) + ")"); };
    t.set_matspecies = [](int s, int m, const int *v, int n, int all) {
        note("SetDBMatspecies(" + std::to_string(s) + "," + std::to_string(m) + "," + ints_text(v, n) +
             ",all=" + std::to_string(all) + ")");
    };
    t.send_active_plot_to_display_files = [] { note("SendActivePlotToDisplayFiles"); };
    t.reset = [](int o) { note("Reset(" + std::to_string(o) + ")"); return 0; };
    t.display_has_plots = [](int) { return plots_in_window; };
    t.annotate = [](int s) { note("Annotate(" + std::to_string(s) + ")"); };
    t.propagate_locked_view = [](int s) { note("PropagateLockedView(" + std::to_string(s) + ")"); };
    t.update_display = [](int s) { note("UpdateDisplay(" + std::to_string(s) + ")"); };
    t.defvar_list = [] { note("defvar_list"); };
    t.defvar_print = [](const char *n) { note(std::string("defvar_print(") + n + ")"); return 0; };
    // The expression is only tested for null and not looked into, which lets a test pass any
    // non-null address as the node.
    t.defvar_define = [](int w, const char *n, ExpNode *root) {
        note("defvar_define(" + std::to_string(w) + "," + n + "," + (root ? "node" : "none") + ")");
        return 0;
    };
    return t;
}
#undef SETTER

// Each test runs with the recording targets in place of the real ones and with debug switches of
// its own, and the previous state is put back afterwards. Both are global to the program, so
// leaving them changed would affect later tests.
class Exec : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        window_path = nullptr;
        foutput_failure_at = -1;
        foutput_seen = 0;
        plots_in_window = 0;
        targets_ = recorder();
        // targets_ must be filled before its address is handed over. It is a member rather than a
        // local so that it outlives this function and lasts through the test body.
        previous_ = ExecSetTargets(&targets_);
        saved_ = DebugFlags;
        // All switches start from a fresh set, so no record is printed or bypassed unless the test
        // asks for it.
        DebugFlags = DebugFlagSet();
    }
    void TearDown() override {
        // The executor must stop pointing at targets_ before the fixture is destroyed.
        ExecSetTargets(previous_);
        DebugFlags = saved_;
    }
    // Runs the record; what it reported.
    std::string run(CmdRecord &rec) {
        // Descriptor 2 is standard error. The result of ExecCmd is dropped, so a test that needs a
        // return code calls the executor function directly.
        return captured(2, [&] { ExecCmd(&rec); });
    }
    ExecTargets targets_;
    const ExecTargets *previous_ = nullptr;
    DebugFlagSet saved_;
};

using Calls = std::vector<std::string>;

// Simple input commands make exactly one call each and report nothing; close acts on the window
// given by active_display.
TEST_F(Exec, InputCommandsActOnTheActiveWindow) {
    struct Case {
        int command;
        const char *text;
        Calls expected;
    };
    const Case cases[] = {
        {KW_CLOSE, nullptr, {"CloseWindowDB(3)"}},
        {KW_OPEN, "data/a.hxf", {"Open(data/a.hxf)"}},
        {KW_SIMOPEN, "sim", {"OpenLiveLink(sim)"}},
        {KW_SIMCLOSE, "sim", {"CloseLiveLink(sim)"}},
        {KW_SIMPAUSE, "sim", {"PauseLiveLink(sim)"}},
        {KW_SIMCONT, "sim", {"ContinueLiveLink(sim)"}},
        // Without a name, or with the empty one: the window's own link.
        {KW_SIMCLOSE, nullptr, {"CloseLiveLink((none))"}},
        {KW_SIMPAUSE, nullptr, {"PauseLiveLink((none))"}},
        {KW_SIMCONT, nullptr, {"ContinueLiveLink((none))"}},
        {KW_SIMCONT, "", {"ContinueLiveLink((none))"}},
    };
    for (const Case &c : cases) {
        // All rows share one fixture, so the record of the row before must be cleared.
        calls.clear();
        CmdRecord rec;
        cmd_init(&rec, c.command, CMD_INPUT);
        // A null text adds no argument at all, while "" adds an empty string argument. Both must
        // reach the link target as a null name.
        if (c.text) cmd_add_string(&rec, c.command, c.text);
        EXPECT_EQ(run(rec), "");
        EXPECT_EQ(calls, c.expected) << c.command;
    }
}

// Without a data file both commands stop with an error before any target is called. With one they
// go ahead, and cd reports a directory that the target refuses.
TEST_F(Exec, CdAndLsNeedAnOpenDataFile) {
    CmdRecord rec;
    cmd_init(&rec, KW_CD, CMD_INPUT);
    cmd_add_string(&rec, KW_CD, "/mesh");
    EXPECT_EQ(run(rec), "Korvex Error: (cd) -- Must first open data file.\n");
    EXPECT_TRUE(calls.empty());

    // The array receives the record's own copies of the words. The executor frees them and sets
    // the entries to null, which is how the test can tell that they were freed.
    char *words[1];
    const char *from[] = {"-cdmMrsv"};
    // cmd_init makes the same record usable again; the arguments of the command before do not
    // carry over.
    cmd_init(&rec, KW_LS, CMD_INPUT);
    cmd_add_string_list(&rec, KW_LS, words, from, 1);
    EXPECT_EQ(run(rec), "Korvex Error: (ls) -- Must first open data file.\n");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(words[0], nullptr);  // freed all the same

    // The empty entry a nameless simclose leaves is no data file either.
    window_path = "";
    cmd_init(&rec, KW_CD, CMD_INPUT);
    cmd_add_string(&rec, KW_CD, "/mesh");
    EXPECT_EQ(run(rec), "Korvex Error: (cd) -- Must first open data file.\n");
    EXPECT_TRUE(calls.empty());

    // From here on the same commands get through, since the path is neither null nor empty.
    window_path = "a.hxf";
    cmd_init(&rec, KW_CD, CMD_INPUT);
    cmd_add_string(&rec, KW_CD, "/mesh");
    EXPECT_EQ(run(rec), "");
    cmd_init(&rec, KW_CD, CMD_INPUT);
    cmd_add_string(&rec, KW_CD, "bad");
    // The target was called and returned -1, so the message differs from the one for a missing
    // data file, and the call is still in the record below.
    EXPECT_EQ(run(rec), "Korvex Error: (cd) -- Invalid directory\n");
    char *paths[1];
    const char *from_path[] = {"."};
    const char *from_words[] = {"-c", "-d"};
    char *two[2];
    cmd_init(&rec, KW_LS, CMD_INPUT);
    cmd_add_string_list(&rec, KW_LS, two, from_words, 2);
    cmd_add_string_list(&rec, KW_LS, paths, from_path, 1);
    EXPECT_EQ(run(rec), "");
    // The record holds two lists, but only the words of the first reach DBListDir; the "." of the
    // second does not appear. Both lists must be freed, as the checks below show.
    EXPECT_EQ(calls, (Calls{"SetWindowDBDir(3,/mesh)", "SetWindowDBDir(3,bad)", "DBListDir(db,-c,-d)"}));
    EXPECT_EQ(two[0], nullptr);
    EXPECT_EQ(two[1], nullptr);
    EXPECT_EQ(paths[0], nullptr);
}

// foutput first passes its arguments to the setter in order, then sends the plots, and creates the
// display file last, with the settings read back from foutput_options.
TEST_F(Exec, OutputCommands) {
    CmdRecord rec;
    cmd_init(&rec, KW_FOUTPUT, CMD_OUTPUT);
    cmd_add_string(&rec, 265, "tif");
    cmd_add_int(&rec, 296, 640);
    EXPECT_EQ(run(rec), "");
    EXPECT_EQ(calls, (Calls{"SetFoutputOption(265:tif)", "SetFoutputOption(296:[640])", "SendAllPlotsToDisplayFiles",
                            "DFtCreate(tif,frame,none,640,480)"}));

    // A failed option ends the command before the display file is made.
    calls.clear();
    // The first command raised the counter to 2, so without this reset index 0 would not match and
    // the option would succeed.
    foutput_seen = 0;
    foutput_failure_at = 0;
    cmd_init(&rec, KW_FOUTPUT, CMD_OUTPUT);
    cmd_add_string(&rec, 265, "gif");
    cmd_add_int(&rec, 296, 640);
    // Called directly because run() drops the result, and the -1 is what shows that the command
    // was cut short. The second option, 296, is not even tried.
    EXPECT_EQ(ExecOutputCmd(&rec), -1);
    EXPECT_EQ(calls, (Calls{"SetFoutputOption(265:gif)"}));

    const struct {
        int command;
        Calls expected;
    } cases[] = {{KW_PRINTWIN, {"printwin"}}, {KW_SAVEWIN, {"savewin"}}, {KW_PRINTWIN_OPTIONS, {}},
                 {KW_SAVEWIN_OPTIONS, {}}};
    // The two option commands carry no arguments here, so they must neither call a target nor
    // report an unknown command.
    for (const auto &c : cases) {
        calls.clear();
        cmd_init(&rec, c.command, CMD_OUTPUT);
        EXPECT_EQ(run(rec), "");
        EXPECT_EQ(calls, c.expected) << c.command;
    }
}

// The command number alone selects the setter, and the setter is called once per argument, in
// order, whatever the argument's option or type. A new option command needs a row here and a slot
// in recorder().
TEST_F(Exec, EveryOptionCommandReachesItsSetterOncePerArgument) {
    const struct {
        int command;
        const char *setter;
    } cases[] = {
        {18, "SetBlockOption"},   {21, "SetBndOption"},     {93, "SetIsoOption"},      {101, "SetLabelOption"},
        {126, "SetMeshOption"},   {147, "SetIsofillOption"}, {152, "SetPickOption"},   {168, "SetRectOption"},
        {177, "SetRibbonOption"}, {207, "SetBndfillOption"}, {221, "SetStreamOption"}, {222, "SetSurfOption"},
        {262, "SetTopolOption"},  {271, "SetVecOption"},
    };
    for (const auto &c : cases) {
        calls.clear();
        CmdRecord rec;
        cmd_init(&rec, c.command, CMD_OPTION);
        cmd_add_int(&rec, 103, 2);
        // An integer and a string are used so that the dispatch is seen not to depend on the type
        // of the value.
        cmd_add_string(&rec, 270, "d");
        EXPECT_EQ(run(rec), "");
        std::string s = c.setter;
        EXPECT_EQ(calls, (Calls{s + "(103:[2])", s + "(270:d)"}));
    }
}

TEST_F(Exec, MaterialsAndSpeciesSelections) {
    int list[] = {1, 3, 5};
    CmdRecord rec;
    cmd_init(&rec, KW_MATERIALS, CMD_OPTION);
    cmd_add_int(&rec, KW_MATERIALS, CMD_ALL_MATERIALS);
    // A list argument is made by adding one integer and then setting the length and the array
    // pointer. The array stays with the test and must live until the record has run.
    CmdArg *a = cmd_add_int(&rec, KW_MATERIALS, 0);
    a->len = 3;
    a->value.ints = list;
    EXPECT_EQ(run(rec), "");
    // The material selection is cleared once for the command, then each argument is applied. The
    // marker arrives as the one-element list [-12345] with all=1, the plain list with all=0.
    EXPECT_EQ(calls, (Calls{"SetDBNoMats(3)", "SetDBMats(3,[-12345],all=1)", "SetDBMats(3,[1 3 5],all=0)"}));

    // Material 4 and species 4 are numbers like any other (4 is also the
    // keyword id of `all'); only the all-materials marker selects all.
    calls.clear();
    // In each array the first number is the material and the rest are its species: {4, 1, 4} means
    // species 1 and 4 of material 4.
    int species[] = {2, 4};
    int four[] = {4, 1, 4};
    // The marker in the material place resets the species of the whole window instead of selecting
    // for one material.
    int every[] = {CMD_ALL_MATERIALS, CMD_ALL_MATERIALS};
    int all_of_5[] = {5, CMD_ALL_MATERIALS};
    cmd_init(&rec, KW_MATSPECIES, CMD_OPTION);
    for (auto &list : std::vector<std::pair<int *, int>>{{species, 2}, {four, 3}, {every, 2}, {all_of_5, 2}}) {
        a = cmd_add_int(&rec, KW_MATSPECIES, 0);
        a->len = list.second;
        a->value.ints = list.first;
    }
    EXPECT_EQ(run(rec), "");
    // The first reset opens the command, the second comes from the argument that names all
    // materials. {5, marker} selects all species of material 5 only, so it gives a selection with
    // all=1.
    EXPECT_EQ(calls, (Calls{"ResetDBMatspecies(3)", "SetDBMatspecies(3,2,[4],all=0)",
                            "SetDBMatspecies(3,4,[1 4],all=0)", "ResetDBMatspecies(3)",
                            "SetDBMatspecies(3,5,[-12345],all=1)"}));
}

// Every argument sends the active plot out, resets and then passes the view on, but the display is
// updated only once, after the last argument.
TEST_F(Exec, ResetRedrawsOnceAfterItsArguments) {
    CmdRecord rec;
    cmd_init(&rec, KW_RESET, CMD_OPTION);
    cmd_add_int(&rec, 283, 0);
    cmd_add_int(&rec, 274, 0);
    EXPECT_EQ(run(rec), "");
    EXPECT_EQ(calls, (Calls{"SendActivePlotToDisplayFiles", "Reset(283)", "PropagateLockedView(3)",
                            "SendActivePlotToDisplayFiles", "Reset(274)", "PropagateLockedView(3)", "UpdateDisplay(3)"}));
    calls.clear();
    // With plots in the window an Annotate call appears between Reset and PropagateLockedView; the
    // first part, with no plots, has none.
    plots_in_window = 1;
    cmd_init(&rec, KW_RESET, CMD_OPTION);
    cmd_add_int(&rec, 45, 0);
    run(rec);
    EXPECT_EQ(calls, (Calls{"SendActivePlotToDisplayFiles", "Reset(45)", "Annotate(3)", "PropagateLockedView(3)",
                            "UpdateDisplay(3)"}));
}

// The record is deliberately not initialised between the runs. It grows from no argument to one to
// two, which selects list, print and define in turn.
TEST_F(Exec, DefvarRecordsByTheirArgumentCount) {
    CmdRecord rec;
    cmd_init(&rec, KW_DEFVAR, CMD_DEFVAR);
    run(rec);
    cmd_add_string(&rec, KW_DEFVAR, "d2");
    run(rec);
    CmdArg *a = cmd_add_string(&rec, KW_DEFVAR, nullptr);
    // The argument is added as a string and then turned into an expression by hand. The type must
    // be CMD_EXPR, since a second argument that is still a string is refused.
    a->type = CMD_EXPR;
    // The address of the record merely stands for a node that is not null; it must not be
    // followed, and the recorder does not do so.
    a->value.node = reinterpret_cast<ExpNode *>(&rec);
    run(rec);
    EXPECT_EQ(calls, (Calls{"defvar_list", "defvar_print(d2)", "defvar_define(0,d2,node)"}));
}

TEST_F(Exec, UnknownTypesAndCommandsAreInternalErrors) {
    CmdRecord rec;
    // The type is looked at before the command, so even a valid command such as open fails under
    // an unknown type.
    cmd_init(&rec, KW_OPEN, 3);
    EXPECT_EQ(run(rec), "Korvex Error: (ExecCmd) -- Internal error: unknown command type.\n");
    // mesh is a known option command, yet each executor accepts only its own commands, so it is
    // unknown as input and as output.
    cmd_init(&rec, KW_MESH, CMD_INPUT);
    EXPECT_EQ(run(rec), "Korvex Error: (ExecInputCmd) -- Internal error: unknown command.\n");
    cmd_init(&rec, KW_MESH, CMD_OUTPUT);
    EXPECT_EQ(run(rec), "Korvex Error: (ExecOutputCmd) -- Internal error: unknown command.\n");
    cmd_init(&rec, KW_OPEN, CMD_OPTION);
    // Options are dispatched argument by argument, so an unknown option command with two arguments
    // reports its error twice.
    cmd_add_int(&rec, 1, 1);
    cmd_add_int(&rec, 2, 2);
    EXPECT_EQ(run(rec), "Korvex Error: (ExecOptionCmd) -- Internal error: unknown command.\n"
                        "Korvex Error: (ExecOptionCmd) -- Internal error: unknown command.\n");
    // Two arguments ask for a definition, but the second is text and not an expression, so there
    // is nothing to define.
    cmd_init(&rec, KW_DEFVAR, CMD_DEFVAR);
    cmd_add_string(&rec, KW_DEFVAR, "x");
    cmd_add_string(&rec, KW_DEFVAR, "x+1");
    EXPECT_EQ(run(rec), "Korvex Error: (ExecDefvarCmd) -- Internal error: no expression to define.\n");
    EXPECT_TRUE(calls.empty());
}

TEST_F(Exec, BrokenRecordsAreRefusedWithoutACrash) {
    EXPECT_EQ(captured(2, [] { ExecCmd(nullptr); }), "Korvex Error: (ExecCmd) -- Internal error: bad command record.\n");
    CmdRecord rec;
    // The argument count must lie between 0 and CMD_MAX_ARGS. The three values are just below that
    // range, just above it, and far above it.
    for (int narg : {-1, CMD_MAX_ARGS + 1, 1 << 30}) {
        cmd_init(&rec, KW_OPEN, CMD_INPUT);
        rec.narg = narg;
        // The first argument claims a string list of 1 << 30 entries with no valid array behind
        // it. Walking or freeing it would read stray memory, so the count must be checked before
        // any argument is touched.
        rec.arg[0].type = CMD_STRING_LIST;
        rec.arg[0].len = 1 << 30;
        EXPECT_EQ(run(rec), "Korvex Error: (ExecCmd) -- Internal error: bad command record.\n");
    }
    // Missing values: no text, no list, no array.
    cmd_init(&rec, KW_OPEN, CMD_INPUT);
    cmd_add_string(&rec, KW_OPEN, nullptr);
    // The recording Open target appends its name to a string, which is undefined for null, so the
    // executor has to deal with the missing text before the call.
    EXPECT_EQ(run(rec), "");
    DebugFlags.cmd = 1;
    cmd_init(&rec, KW_MESH, CMD_OPTION);
    CmdArg *a = cmd_add_int(&rec, 103, 0);
    // Four values are claimed but there is no array. The debug print must still show the length
    // and leave out the value lines; the same holds for the list with no entries and for the
    // negative length below.
    a->len = 4;
    a->value.ints = nullptr;
    a = cmd_add_string_list(&rec, 270, nullptr, nullptr, 0);
    a->len = 3;
    a = cmd_add_float(&rec, 189, 0);
    a->len = -2;
    // The outer capture takes the debug print from standard output, while run() captures standard
    // error inside it and its text is dropped here.
    EXPECT_EQ(captured(1, [&] { run(rec); }),
              "Executed command:\n\tCommand = mesh(126), Type = 2, Narg = 3\n"
              "\tArg # 1 : Option = lc(103) Type = 1 Len = 4\n"
              "\tArg # 2 : Option = var(270) Type = 6 Len = 3\n"
              "\tArg # 3 : Option = scale(189) Type = 2 Len = -2\n");
    EXPECT_EQ(FreeCmdArgs(nullptr), -1);
    EXPECT_EQ(captured(1, [] { PrintCmd(nullptr); }), "");
}

TEST_F(Exec, AFullRecordTakesNoMoreArguments) {
    CmdRecord rec;
    cmd_init(&rec, KW_MESH, CMD_OPTION);
    // Fills the record exactly to its limit; each of these additions must still succeed.
    for (int i = 0; i < CMD_MAX_ARGS; ++i) ASSERT_NE(cmd_add_int(&rec, 103, i), nullptr);
    CmdArg *extra = nullptr;
    std::string err = captured(2, [&] { extra = cmd_add_int(&rec, 103, 99); });
    // The caller gets null for an argument that did not fit, so code that goes on to set fields of
    // the new argument must check for it. The count stays at the limit.
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(err, "Korvex Error: (cmd_add) -- Internal error: too many arguments for one command.\n");
    EXPECT_EQ(rec.narg, CMD_MAX_ARGS);
}

// The record print of the debug switch cmd, every kind of value.
TEST_F(Exec, DebugPrintOfARecord) {
    int ints[] = {7, -8, 9};
    float floats[] = {0.5f, 1.25f};
    char *texts[2];
    const char *from[] = {"first", "second"};
    CmdRecord rec;
    cmd_init(&rec, 126, CMD_OPTION);
    cmd_add_int(&rec, 103, 12);
    // An integer just above a million gets a second reading as a possible pointer: 1000001 is
    // 0x000f4241. The negative value added next is printed plainly.
    cmd_add_int(&rec, 116, 1000001);
    cmd_add_int(&rec, 116, -1000000);
    cmd_add_float(&rec, 189, 2.5f);
    // Option 290 is printed without a name, only with its number, and a length above 1 gives
    // numbered value lines instead of a single one.
    CmdArg *a = cmd_add_int(&rec, 290, 0);
    a->len = 3;
    a->value.ints = ints;
    a = cmd_add_float(&rec, 241, 0);
    a->len = 2;
    a->value.floats = floats;
    cmd_add_string(&rec, 270, "pressure");
    cmd_add_string_list(&rec, 158, texts, from, 2);
    a = cmd_add_string(&rec, 52, nullptr);
    // An expression argument has only its header line in the print, so the missing node does no
    // harm.
    a->type = CMD_EXPR;
    DebugFlags.cmd = 1;
    // With bypass on the record is printed and its string lists are freed, but no target is
    // called, as the checks at the end confirm.
    DebugFlags.bypass = 1;
    std::string out = captured(1, [&] { ExecCmd(&rec); });
    EXPECT_EQ(out,
              "Executed command:\n\tCommand = mesh(126), Type = 2, Narg = 9\n"
              "\tArg # 1 : Option = lc(103) Type = 1 Len = 1\n\t\tValue = 12\n"
              "\tArg # 2 : Option = lt(116) Type = 1 Len = 1\n\t\tValue = 1000001 (possible ptr 0x000f4241)\n"
              "\tArg # 3 : Option = lt(116) Type = 1 Len = 1\n\t\tValue = -1000000\n"
              "\tArg # 4 : Option = scale(189) Type = 2 Len = 1\n\t\tValue = 2.500000\n"
              "\tArg # 5 : Option = (290) Type = 1 Len = 3\n\t\tValue 1 = 7\n\t\tValue 2 = -8\n\t\tValue 3 = 9\n"
              "\tArg # 6 : Option = min(241) Type = 2 Len = 2\n\t\tValue 1 = 0.500000\n\t\tValue 2 = 1.250000\n"
              "\tArg # 7 : Option = var(270) Type = 3 Len = 1\n\t\tValue = pressure\n"
              "\tArg # 8 : Option = pop(158) Type = 6 Len = 2\n\t\tValue 1 = first\n\t\tValue 2 = second\n"
              "\tArg # 9 : Option = defvar(52) Type = 5 Len = 1\n");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(texts[0], nullptr);
    EXPECT_EQ(texts[1], nullptr);
}

// The debug command sets the switches: with cmd and bypass on a record is
// printed and nothing runs; its string lists are freed all the same.
TEST_F(Exec, DebugCommandPrintsAndBypassesRecords) {
    // The switches are set through a real statement here and not by assignment, so this covers the
    // way from the command language to the flags that the executor reads. TearDown puts the flags
    // back.
    kvxtest::Ran r = kvxtest::run_statements("debug cmd=on bypass=on");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(DebugFlags.cmd, 1);
    EXPECT_EQ(DebugFlags.bypass, 1);
    char *texts[1];
    const char *from[] = {"sim"};
    CmdRecord rec;
    cmd_init(&rec, KW_SIMCLOSE, CMD_INPUT);
    cmd_add_string_list(&rec, KW_SIMCLOSE, texts, from, 1);
    std::string out = captured(1, [&] { ExecCmd(&rec); });
    EXPECT_EQ(out,
              "Executed command:\n\tCommand = simclose(201), Type = 4, Narg = 1\n"
              "\tArg # 1 : Option = simclose(201) Type = 6 Len = 1\n\t\tValue 1 = sim\n");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(texts[0], nullptr);

    // Switching both off again must restore normal running: the close record below prints nothing
    // and reaches its target.
    r = kvxtest::run_statements("debug bypass=off cmd=off");
    cmd_init(&rec, KW_CLOSE, CMD_INPUT);
    out = captured(1, [&] { ExecCmd(&rec); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(calls, (Calls{"CloseWindowDB(3)"}));
}

// Needs no recording targets, so it does not use the fixture. The loop ends only if the clock
// advances with the work done; a clock that stood still would hang the test rather than fail it.
TEST(CpuSeconds, GrowsWithWork) {
    double before = CpuSeconds();
    // volatile keeps the compiler from removing the additions, so the loop does real work between
    // the clock readings.
    volatile double x = 0;
    while (CpuSeconds() - before < 0.01) x = x + 1;
    // The clock is read once more after the loop, so this also checks that it does not fall back
    // below the amount already reached.
    EXPECT_GE(CpuSeconds() - before, 0.01);
    EXPECT_GE(before, 0.0);
}

}  // namespace
