// The typed commands of a first session: plot options, selections and data
// files, run as scripts of korvexx -nowin against their golden standard
// output and standard error (scripts/typed/NAME.kvx, .out, .err; the
// engine works in a directory holding the sample quad.brek and a directory
// notes/ without data files; KVX_UPDATE_GOLDEN=1 writes the goldens), and
// the engine-wide settings checked in process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/commands/cmdrec.h"
#include "engine/commands/handle_frame.h"
#include "engine/commands/handle_register.h"
#include "engine/commands/handle_select.h"
#include "engine/lang/argtype.h"
#include "engine/lang/eval.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "engine_test_util.h"
#include "lang_test_util.h"

namespace {

namespace fs = std::filesystem;

const std::string SCRIPTS = std::string(KVX_SOURCE_DIR) + "/tests/engine/scripts/typed/";

// The parameter is the name of a script without its extension.
class TypedScript : public ::testing::TestWithParam<const char *> {};

TEST_P(TypedScript, PrintsItsGoldenOutput) {
    const std::string name = GetParam();
    kvxtest::TempDir dir;
    // The sample comes from the build tree and is copied, so the script finds it by its bare name
    // in its own directory.
    fs::copy_file(std::string(KVX_BINARY_DIR) + "/samples/quad.brek", dir.file("quad.brek"));
    dir.write("notes/readme.txt", "not a data file\n");
    fs::create_directory(dir.file("home"));
    kvxtest::GoldenRun g = kvxtest::run_golden_script(SCRIPTS, name, dir);
    // Status and time limit are checked before the return for updated goldens, so a failed run is
    // reported even while goldens are written.
    EXPECT_EQ(g.run.status, 0);
    EXPECT_FALSE(g.run.timed_out);
    if (g.updated) return;
    EXPECT_EQ(g.run.out, g.want_out);
    EXPECT_EQ(g.run.err, g.want_err);
}

// A script is run only if its name stands here; adding its files is not enough.
INSTANTIATE_TEST_SUITE_P(Typed, TypedScript, ::testing::Values("options", "select", "dbfiles", "plotlist"));

// The kinds of the plots of the active window's current frame, in draw
// order, without the companion plots some kinds bring along.
std::vector<int> plot_types_drawn() {
    std::vector<int> types;
    // Follows the list from its head through next; an empty list gives an empty vector.
    for (PlotNode *p = GetPlotList(GetActiveDisplay()); p; p = p->next)
        if (p->type != PLOT_COMPANION) types.push_back(p->type);
    return types;
}

TEST(PlotList, PlotAddsDrawnPlotsHideTogglesAndDeleteRemovesHighestOrdinalFirst) {
    sym_init();
    InitDisplays();
    ColorSymInit();
    const std::string quad = std::string(KVX_BINARY_DIR) + "/samples/quad.brek";
    auto r = kvxtest::run_statements("open \"" + quad + "\"\npc var=rect2d_lin\nplot pc\nplot mesh mesh\n");
    EXPECT_EQ(r.err, "");
    // The order of drawing is not what is tested here, so the types are sorted before the
    // comparison; want must therefore list them in ascending order.
    std::vector<int> drawn = plot_types_drawn();
    std::sort(drawn.begin(), drawn.end());
    std::vector<int> want = {PLOT_PC, PLOT_MESH, PLOT_MESH};
    EXPECT_EQ(drawn, want);
    r = kvxtest::run_statements("hide pc1\n");
    EXPECT_EQ(r.err, "");
    // FindPlot takes a type and an ordinal: pc1 is the plot of type PLOT_PC with ordinal 1. The
    // unhide below names no ordinal and must reach the same plot.
    EXPECT_EQ(FindPlot(GetActiveDisplay(), PLOT_PC, 1)->hidden, 1);
    r = kvxtest::run_statements("unhide pc\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(FindPlot(GetActiveDisplay(), PLOT_PC, 1)->hidden, 0);
    r = kvxtest::run_statements("delete mesh1 mesh2\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(plot_types_drawn(), std::vector<int>{PLOT_PC});
    // iso followed by wdata must give a single plot, drawn as PLOT_ISO, and not two.
    r = kvxtest::run_statements("delete pc1\niso var=rect2d_lin\nplot iso wdata\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(plot_types_drawn(), std::vector<int>{PLOT_ISO});
    // The displays outlive the test, so the last plot is removed.
    kvxtest::run_statements("delete iso1\n");
}

class Mir : public ::testing::Test {
protected:
    // The mir settings are globals that keep their values from one statement to the next, so each
    // test starts from these.
    void SetUp() override {
        sym_init();
        MirAlgorithm = 0;
        MirSubdiv = 1;
        MirIterations = 0;
        MirVF = 0.501f;
    }
};

TEST_F(Mir, ClampsIterationsAndKeepsWhatCameBeforeARefusal) {
    struct Case {
        const char *statement;
        int algorithm, subdiv, iterations;
        const char *err;
    } cases[] = {
        {"mir iter=5000", 0, 1, 1000, ""},
        {"mir iter=-3", 0, 1, 0, ""},
        {"mir iter=1000 subdiv=3", 0, 3, 1000, ""},
        {"mir algorithm=old subdiv=5 iter=7", 1, 1, 0, "subdiv must be 1, 2, or 3."},
        {"mir algorithm=odd iter=7", 0, 1, 0, "algorithm must be either `old' or `new'."},
    };
    // Every row starts again from the fixture's values. Options are applied from left to right
    // until one is refused: in the fourth row algorithm=old stays in force, subdiv=5 is refused
    // and iter=7 is not reached, which leaves 1, 1 and 0.
    for (const Case &c : cases) {
        SetUp();
        auto r = kvxtest::run_statements(c.statement);
        EXPECT_EQ(MirAlgorithm, c.algorithm) << c.statement;
        EXPECT_EQ(MirSubdiv, c.subdiv) << c.statement;
        EXPECT_EQ(MirIterations, c.iterations) << c.statement;
        if (*c.err)
            EXPECT_NE(r.err.find(std::string("mir: ") + c.err), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err, "") << c.statement;
    }
    SetUp();
    kvxtest::run_statements("mir vf=0.25");
    EXPECT_FLOAT_EQ(MirVF, 0.25f);
}

// The plot kinds a plot command's converted arguments name.
std::vector<int> seen_kinds;
// Takes the place of the plot command's handler and puts the kinds into seen_kinds, where the test
// can read them after the evaluation.
PtCell *record_kinds(const char *, SymTabEntry *, int n_named, int n_pos, PtCell **args) {
    int kinds[PLOT_MAX_KINDS];
    int n = plot_arg_kinds(n_named, n_pos, args, kinds);
    seen_kinds.assign(kinds, kinds + n);
    return nullptr;
}

TEST(PlotKinds, IsoFollowedByWdataIsOneIsowdata) {
    sym_init();
    kvxtest::TestEntry t("plot", record_kinds);
    // One required kind, one optional and eleven copies of that allow up to 13 in a call.
    t.def().req(ARGTYPE_PLOT).opt(ARGTYPE_PLOT).repeat(11);
    struct Case {
        const char *args;
        std::vector<int> kinds;
    } cases[] = {
        {"iso wdata", {94}},
        {"mesh iso wdata pc", {126, 94, 147}},
        {"iso mesh wdata", {93, 126, 279}},
        {"iso", {93}},
        {"isowdata block", {94, 18}},
    };
    // iso (93) directly followed by wdata (279) becomes the one kind 94, the same as isowdata;
    // with mesh (126) between them all three stay. seen_kinds is cleared first, so a call that
    // fails cannot pass with the kinds of the row before.
    for (const Case &c : cases) {
        seen_kinds.clear();
        std::string err;
        PtCell *call = kvxtest::parse_call(&t.entry, c.args, &err);
        PtCell *result = pt_eval(call);
        pt_freetree(result);
        pt_freetree(call);
        EXPECT_EQ(seen_kinds, c.kinds) << c.args << err;
    }
}

}  // namespace

namespace {

// The materials the executor was last asked to select (-1: no call).
int selected_count = -1;
// The last number handed over, or 0 if the list was empty.
int selected_last = 0;

TEST(Materials, ALimitOf2048NumbersCountsRangesWhole) {
    sym_init();
    // A copy of the default targets in which three calls are replaced; the rest work as usual. The
    // lambdas capture nothing and pass their results on through the two globals.
    ExecTargets t = ExecDefaultTargets;
    t.active_display = [] { return 0; };
    t.set_no_mats = [](int) {};
    t.set_mats = [](int, const int *values, int count, int) {
        selected_count = count;
        selected_last = count > 0 ? values[count - 1] : 0;
    };
    const ExecTargets *previous = ExecSetTargets(&t);
    // Numbers are counted as written, repeats included: 5 1:2047 makes 1 + 2047 = 2048 and passes,
    // 1 1:2048 makes 2049 and does not. The last range holds 4294967295 numbers, more than a
    // signed 32-bit int can count, and must still be refused.
    struct Case {
        const char *statement;
        int count, last;
        bool refused;
    } cases[] = {
        {"materials 1:2048", 2048, 2048, false},
        {"materials 5 1:2047", 2048, 2047, false},
        {"materials 1:2049", -1, 0, true},
        {"materials 1 1:2048", -1, 0, true},
        {"materials -2147483647:2147483647", -1, 0, true},
    };
    for (const Case &c : cases) {
        selected_count = -1;
        selected_last = 0;
        auto r = kvxtest::run_statements(c.statement);
        // After a refusal the count must still be -1: the executor was not called, not even with a
        // shortened list.
        EXPECT_EQ(selected_count, c.count) << c.statement;
        EXPECT_EQ(selected_last, c.last) << c.statement;
        EXPECT_EQ(r.err.find("(limit 2048)") != std::string::npos, c.refused) << c.statement << r.err;
    }
    // t is local to this test, so the former targets are put back before it goes out of scope.
    ExecSetTargets(previous);
}

}  // namespace
