// Defined variables meeting the windows: stored definitions replayed when a
// window opens a file, window definitions copied at a first activation,
// the slice builders refused in slice pick mode, the segment request kept
// per window, the printed pop operations, and minmax over a window's blocks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "tests/fixtures/hostile.h"
#include "engine/commands/cmdrec.h"
#include "engine/commands/handle_defvar.h"
#include "engine/data/expr.h"
#include "engine/data/mwd_cache.h"
#include "engine/windows/options.h"
#include "engine/windows/segcache.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/display.h"
#include "engine_test_util.h"
#include "lang_test_util.h"
#include "tests/windows/windows_fixture.h"

namespace {

using kvxtest::run_statements;
using kvxtest::stored_file;

// The tests run command statements and engine calls inside the test process, then read back what
// these left in two places: the table of definitions, whose entries carry a window number or -1
// for a global one, and the state kept per window, such as the display mode, the segment request
// and the selected blocks. What the engine prints is caught with captured, where 1 stands for the
// output and 2 for the errors. The fixture puts the table and window 0's pick settings back around
// each test, because both outlive it. Tests that need data open a sample or hostile file first,
// since the open is what replays stored definitions, and then compare the line minmax prints.
constexpr int NAVIGATE = 278, SLICEPICK = 153;
constexpr int SHOW_MESH = 126, POP = 158;

// The reset runs on both sides of a test: before it, so that exact window lists start from an
// empty table, and after it, so that no definition or pick mode reaches another suite in the same
// process.
class DefvarWindows : public WindowsTest {
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        reset_modes();
        // The files' stored definitions are replayed as the engine's
        // start-up has them replayed.
        defvar_set_replayer(defvar_replay);
    }
    void TearDown() override
    {
        WindowsTest::TearDown();
        reset_modes();
    }

    // Only window 0 is put back, to the navigate mode with the aslice permission granted. Segment
    // requests are not touched, so a test that depends on one sets it first.
    static void reset_modes()
    {
        SetDisplay2dMode(0, NAVIGATE);
        SetPickAsliceAllowed(0, 1);
        defvar_clear_all();
    }

    // The window of each definition of the name, in table order.
    static std::vector<int> windows_of(const char *name)
    {
        // An unknown name gives an empty list and a duplicate shows as a repeated number, so one
        // comparison checks absence, ownership and count: {0, 1} is exactly one definition in
        // window 0 and one in window 1.
        std::vector<int> w;
        for (int i = 0; i < defvar_count(); i++)
            if (std::string(defvar_entry(i)->name) == name)
                w.push_back(defvar_entry(i)->window);
        return w;
    }
};

// Returns the error text of the open; the inner capture takes the standard output, which is
// dropped. The result code is stored only when a pointer is given.
std::string open_quietly(const std::string &path, int *rc = nullptr)
{
    return kvxtest::captured(2, [&] {
        kvxtest::captured(1, [&] {
            int r = Open(path.c_str());
            if (rc)
                *rc = r;
        });
    });
}

TEST_F(DefvarWindows, OpeningAFileReplaysItsDefinitionsForThatWindowAndRunsNothingElse)
{
    // The process id keeps test processes running side by side off one another's marker, and the
    // removal clears a leftover that would look like a command that ran.
    std::string marker = "/tmp/kvx_dvwin_marker_" + std::to_string(getpid());
    std::remove(marker.c_str());
    // Each entry is a name, a type and an expression ended by ';'. Four of them carry a sh
    // command: after a newline in the name, after a newline in the expression, in parentheses, and
    // in a quoted string whose inner ';' would put sh at the start of a piece if the text were cut
    // there. The entry for sum follows these to show that reading picks up again at the right
    // place.
    std::string path = stored_file("  sq scalar x*x;\n"
                                   "bad\nsh touch " + marker + " scalar a;"
                                   "semi scalar a\nsh touch " + marker + ";"
                                   "call scalar a+(sh touch " + marker + ");"
                                   "quoted scalar \"a;sh touch " + marker + "\";"
                                   "  sum   vector  {u, v};"
                                   "last scalar y");
    run_statements("defvar g a+1");   // a global definition stays
    winnew(2);
    ActivateDisplay(2);
    int rc = -1;
    std::string err = open_quietly(path, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(access(marker.c_str(), F_OK), -1) << "a stored text never reaches the shell";
    EXPECT_NE(err.find("refused"), std::string::npos) << err;
    EXPECT_EQ(windows_of("sq"), (std::vector<int>{2}));
    EXPECT_EQ(windows_of("sum"), (std::vector<int>{2})) << "a refused definition leaves the next one whole";
    EXPECT_EQ(windows_of("last"), (std::vector<int>{})) << "a definition without its ';' is not replayed";
    EXPECT_EQ(windows_of("g"), (std::vector<int>{-1}));
    // The source is printed back from the parsed tree and not from the stored text, so x*x returns
    // with each name wrapped in readvar and with the printer's own spacing.
    EXPECT_EQ(exptree_source(defvar_lookup("sq")), " readvar(x) *  readvar(x)");
    EXPECT_EQ(defvar_exists("sq"), 1);
    // defvar_exists answers for the active window: sq belongs to window 2 and vanishes from window
    // 0, while g, held under -1, is seen from both.
    ActivateDisplay(0);
    EXPECT_EQ(defvar_exists("sq"), 0) << "another window does not see them";
    EXPECT_EQ(defvar_exists("g"), 1);

    // Opening a file without stored definitions drops the window's own.
    ActivateDisplay(2);
    open_quietly(sample("point.brek"));
    EXPECT_EQ(windows_of("sq"), (std::vector<int>{}));
    EXPECT_EQ(windows_of("g"), (std::vector<int>{-1}));
    std::remove(path.c_str());
}

TEST_F(DefvarWindows, AFirstActivationCopiesTheWindowsDefinitionsOnce)
{
    // The first statement ties w to window 0, the second stores g under -1. Only w therefore has a
    // window of its own to be copied from.
    run_statements("tdefvar 1 w a+1\ndefvar g b*2");
    winnew(1);
    ActivateDisplay(1);
    EXPECT_EQ(windows_of("w"), (std::vector<int>{0, 1}));
    EXPECT_EQ(windows_of("g"), (std::vector<int>{-1})) << "global definitions are not copied";
    EXPECT_EQ(exptree_source(defvar_lookup("w")), " readvar(a) +  1");
    // Leaving and coming back must not copy again; a second copy would make the list {0, 1, 1}.
    ActivateDisplay(0);
    ActivateDisplay(1);
    EXPECT_EQ(windows_of("w"), (std::vector<int>{0, 1})) << "a later activation copies nothing";
}

TEST_F(DefvarWindows, ADeletedWindowsDefinitionsGoWithIt)
{
    // A window made and deleted again and again in one slot copies the
    // definitions anew each time; the table holds one copy, not one for
    // every window the slot ever had.
    run_statements("tdefvar 1 w a+1");
    // With DEFVAR_MAX rounds, a copy left behind by each deletion would add that many entries to
    // the original one.
    for (int i = 0; i < DEFVAR_MAX; ++i) {
        winnew(1);
        ActivateDisplay(1);
        ActivateDisplay(0);
        windel(1, 1);
    }
    EXPECT_EQ(windows_of("w"), (std::vector<int>{0}));
    winnew(1);
    std::string err = kvxtest::captured(2, [] { ActivateDisplay(1); });
    // The empty error text shows that the table still takes a new copy after all those rounds.
    EXPECT_EQ(err, "");
    EXPECT_EQ(windows_of("w"), (std::vector<int>{0, 1}));
}

TEST_F(DefvarWindows, SliceBuildersRefuseInSlicePickMode)
{
    // Every statement runs twice, refused in the pick mode and then accepted in the navigate mode,
    // which shows that the mode and not the statement caused the refusal.
    struct Case {
        const char *statement;
        const char *message;
    } cases[] = {
        {"defvar d aslice(v, 0,0,0, 0,0,1, 0,1,0)",
         "You cannot apply an arbitrary slice when your 3D window is in the pick mode."},
        {"defvar d segment(v, zone=3)",
         "You cannot apply the segment operator when your 3D window is in the pick mode.  You can, however, "
         "return to the navigate mode, apply the operator, and then return to the pick mode."},
        {"defvar d gslice(v, 10, 20, 1)", "You cannot apply a cut plane when your 3D window is in the pick mode."},
        {"defvar d oslice(v, ix=2)", "You cannot apply an orthogonal slice when your 3D window is in the pick mode."},
    };
    // The fixture grants the aslice permission, and with it the first case would be let through in
    // the pick mode, so it is withdrawn here.
    SetPickAsliceAllowed(0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        SetDisplay2dMode(0, SLICEPICK);
        // A known value that no statement here asks for: had the refused segment stored its
        // request first, the zone would read 3 instead of -1.
        SetSegmentSeedZone(0, -1);
        auto ran = run_statements(c.statement);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; further text may follow the message.
        EXPECT_EQ(ran.err.rfind(std::string("Korvex Error: ") + c.message + "\n", 0), 0u) << ran.err;
        EXPECT_EQ(defvar_exists("d"), 0);
        EXPECT_EQ(GetSegmentSeedZone(0), -1) << "a refusal changes no window state";
        EXPECT_EQ(GetDisplay2dMode(0), SLICEPICK);
        SetDisplay2dMode(0, NAVIGATE);
        ran = run_statements(c.statement);
        EXPECT_EQ(ran.err.find("pick mode"), std::string::npos) << ran.err;
        EXPECT_EQ(defvar_exists("d"), 1);
        // The accepted run leaves d behind, and the next case expects it to be absent after its
        // refusal.
        defvar_clear_all();
    }
    // The slice tool lets its own aslice definitions through.
    SetDisplay2dMode(0, SLICEPICK);
    SetPickAsliceAllowed(0, 1);
    auto ran = run_statements("defvar a100 aslice(v, 0,0,0, 0,0,1, 0,1,0, 3)");
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(defvar_exists("a100"), 1);
    ran = run_statements("defvar o oslice(v, ix=2)");
    EXPECT_NE(ran.err.find("orthogonal slice"), std::string::npos) << "the permission is for aslice alone";
    // The two neighbouring indexes pin the boundary between ordinary windows and tiles.
    EXPECT_EQ(GetPickAsliceAllowed(19), 1);
    EXPECT_EQ(GetPickAsliceAllowed(20), 0) << "powerwall tiles start without it";
}

TEST_F(DefvarWindows, SegmentStoresItsRequestInEveryFrameOfTheWindow)
{
    // A second frame is added before the statement runs, so the loop can tell a request stored in
    // both frames from one stored in the current frame alone. The getters take no frame, hence the
    // GotoFrame before they are read.
    NewFrame(0);
    auto ran = run_statements("defvar s segment(v, zone=5, layer=2, block=3, index={4, 5, 6})");
    EXPECT_EQ(ran.err, "");
    for (int frame = 0; frame < 2; frame++) {
        SCOPED_TRACE(frame);
        GotoFrame(0, frame);
        EXPECT_EQ(GetSegmentSeedZone(0), 5);
        EXPECT_EQ(GetSegmentBlock(0), 3);
        EXPECT_EQ(GetSegmentGroup(0), -1);
        EXPECT_EQ(GetSegmentUseIndex(0), 1);
        int i = 0, j = 0, k = 0;
        GetSegmentSeedIndex(0, &i, &j, &k);
        EXPECT_EQ(std::vector<int>({i, j, k}), (std::vector<int>{4, 5, 6}));
    }
    const ExpNode *n = defvar_lookup("s");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type, EXP_SEGMENT);
    const ExpLeaf *layer = n->leaves[1];
    EXPECT_EQ(layer->len, 1);
    // A leaf holds its number either behind a pointer, when owned is set, or in the leaf itself;
    // the check accepts both forms.
    EXPECT_EQ(layer->owned ? *static_cast<const int *>(layer->value.ptr) : layer->value.i, 2)
        << "the node keeps the layer alone";

    // Defaults; a group with a block is refused after seed and block are stored.
    run_statements("defvar s segment(v, group=2)");
    // The earlier request had zone 5, block 3 and an index, so reading 1, -1 and 0 here proves
    // that arguments left out go back to their defaults and do not keep the last values.
    EXPECT_EQ(GetSegmentSeedZone(0), 1);
    EXPECT_EQ(GetSegmentBlock(0), -1);
    EXPECT_EQ(GetSegmentGroup(0), 2);
    EXPECT_EQ(GetSegmentUseIndex(0), 0);
    ran = run_statements("defvar t segment(v, zone=9, block=1, group=2)");
    EXPECT_EQ(ran.err.rfind("Korvex Error: function `segment': block and group may not both be specified.\n", 0),
              0u);
    EXPECT_EQ(defvar_exists("t"), 0);
    // Zone 9 and block 1 differ from the 1 and -1 left by the statement before, so they can only
    // come from the refused one.
    EXPECT_EQ(GetSegmentSeedZone(0), 9);
    EXPECT_EQ(GetSegmentBlock(0), 1);
    EXPECT_EQ(GetSegmentGroup(0), 2) << "the refused group is not stored";
    ran = run_statements("defvar t segment(v, index={1, 2})");
    EXPECT_EQ(ran.err.rfind("Korvex Error: must specify 3 arguments to 'index' in function `segment'.\n", 0), 0u);
}

TEST_F(DefvarWindows, ShowPrintsThePopOperations)
{
    // Show prints this block ahead of the pop operations in each case. It holds the default mesh
    // options, so it matches only while no other mesh option has been changed.
    const std::string mesh = lines({"Mesh Options:", "\tColor=\t1", "\tStyle=\t1", "\tThick=\t1.000000",
                                    "\tPoint size=\t0.500000", "\tErr=\t0.000000", "\tOpaque=\ttrue",
                                    "\tMesh=\tdefault", "\tOrig Name=\tdefault"});
    // The expected text is the printed form, not the typed one: the two-letter pn comes back as
    // pnp. The clipp case prints nothing after the mesh block and puts its message on the error
    // side.
    struct Case {
        const char *pop;
        std::string out, err;
    } cases[] = {
        {"reflectp(xmin, ymax, x=0.5, z=-2)",
         lines({"\t\t Reflect Plot Operations:", "\t\t\txmin", "\t\t\tymax", "\t\t\tx = 0.5", "\t\t\tz = -2"}), ""},
        {"reflectp(zmax, y=1e-07)", lines({"\t\t Reflect Plot Operations:", "\t\t\tzmax", "\t\t\ty = 1e-07"}), ""},
        {"symmetry(ppp, npp, nnn, pn)",
         lines({"\t\t Symmetry Plot Operations:", "\t\t\tppp", "\t\t\tnpp", "\t\t\tnnn", "\t\t\tpnp"}), ""},
        {"clipp(dist=2, 10, 20, 1)", "", "Korvex Error: Unknown reflection option\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pop);
        expr_pools_reset();
        PtCell *value = kvxtest::value_of(c.pop);
        CmdArg a{};
        a.option = POP, a.type = CMD_EXPR_COPY, a.len = 1;
        // The parse tree is freed before the node is used, so arg_pop_option must return a node
        // that does not point into it.
        a.value.node = arg_pop_option(value);
        pt_freetree(value);
        ASSERT_NE(a.value.node, nullptr);
        SetMeshOption(&a);
        std::string out;
        std::string err = kvxtest::captured(2, [&] { out = kvxtest::captured(1, [] { Show(SHOW_MESH); }); });
        EXPECT_EQ(out, mesh + c.out);
        EXPECT_EQ(err, c.err);
    }
    // Without this the last pop would stay in the mesh options for later tests.
    ResetPlotOptions(0);
}

TEST_F(DefvarWindows, MaterialsOfADefinedSelection)
{
    run_statements("defvar m matsel(v, 3:5, 7)");
    // The flag starts at -1 so that a 0 can only have been written by the call. Each call hands
    // over a list that the caller frees, which must happen before the next call overwrites the
    // pointer.
    int all = -1, n = 0, *list = nullptr;
    SelectMaterialsOfVar("m", nullptr, &all, &list, &n);
    // The range 3:5 includes both ends, and the single 7 follows it.
    EXPECT_EQ(std::vector<int>(list, list + n), (std::vector<int>{3, 4, 5, 7}));
    EXPECT_EQ(all, 0);
    std::free(list);
    SelectMaterialsOfVar("v", nullptr, &all, &list, &n);
    EXPECT_EQ(all, 1) << "a name that selects no materials takes the window's selection";
    std::free(list);
}

TEST_F(DefvarWindows, MinmaxOverTheWindowsBlocks)
{
    // Zone or node in the expected line follows the variable's centring, and the multi-block file
    // adds the block number. For rect2d_lin1 both extremes are those of rect2d_lin plus one, 1.575
    // to 2.575 and 10.425 to 11.425, at the same zones.
    struct Case {
        const char *file, *name, *line;
    } cases[] = {
        {"quad.brek", "rect2d_lin", "rect2d_lin -- Min = 1.575 (zone 0)   Max = 10.425 (zone 79)\n"},
        {"quad.brek", "rect2d_dist", "rect2d_dist -- Min = 0 (node 49)   Max = 1.41421 (node 0)\n"},
        // Stored in quad.brek as rect2d_lin+1, replayed by the open.
        {"quad.brek", "rect2d_lin1", "rect2d_lin1 -- Min = 2.575 (zone 0)   Max = 11.425 (zone 79)\n"},
        {"multi.brek", "dist", "dist -- Min = 0 (node 74 in block 0)   Max = 1.5 (node 0 in block 0)\n"},
        {"multi.brek", "lin", "lin -- Min = 0.75 (zone 0 in block 0)   Max = 8.25 (zone 63 in block 3)\n"},
        {"ucd.brek", "ucd3d_lin", "ucd3d_lin -- Min = 2.75 (zone 11)   Max = 6 (zone 1)\n"},
        {"ucd.brek", "ucd3d_dist", "ucd3d_dist -- Min = 0.5 (node 4)   Max = 1.5 (node 0)\n"},
        {"point.brek", "pts_dist", "pts_dist -- Min = 1 (node 0)   Max = 4.0625 (node 63)\n"},
    };
    // This has to come before the first open, while the window still has no database.
    std::string err = kvxtest::captured(2, [] { kvxtest::captured(1, [] { EXPECT_EQ(minmax("dist"), -1); }); });
    EXPECT_NE(err.find("Korvex Error: (minmax) -- Couldn't find requested variable.\n"), std::string::npos)
        << "a window without a database: " << err;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open_quietly(sample(c.file));
        std::string out;
        err = kvxtest::captured(2, [&] { out = kvxtest::captured(1, [&] { minmax(c.name); }); });
        EXPECT_EQ(err, "");
        EXPECT_EQ(out, c.line);
    }
    err = kvxtest::captured(2, [] { kvxtest::captured(1, [] { EXPECT_EQ(minmax("nosuch"), -1); }); });
    EXPECT_NE(err.find("Korvex Error: (minmax) -- Couldn't find requested variable.\n"), std::string::npos) << err;
    open_quietly(sample("multi.brek"));
    const int none[] = {99};
    // The selection is emptied first and then given block 99 alone, which matches no block of the
    // file. The variable exists, so the message differs from that of an unknown name.
    SetDBNoBlocks(0);
    SetDBBlocks(0, none, 1, 0);
    err = kvxtest::captured(2, [] { kvxtest::captured(1, [] { EXPECT_EQ(minmax("dist"), -1); }); });
    EXPECT_NE(err.find("Korvex Error: (minmax) -- No blocks selected for requested variable.\n"), std::string::npos)
        << err;
}

// The extremes start from bounds that are not data: a variable that holds
// no finite value says so instead of printing them.
TEST_F(DefvarWindows, MinmaxOfAVariableWithoutFiniteValues)
{
    open_quietly(std::string(KVX_BINARY_DIR) + "/hostile/" + kvx_hostile::NONFINITE);
    // One finite value is enough for a result: some_inf is accepted, and its infinity still counts
    // as the maximum. Only a variable with no finite value at all is refused.
    const struct {
        const char *name, *out, *err;
    } cases[] = {
        {"nan", "", "Korvex Error: (minmax) -- The requested variable holds no finite values.\n"},
        {"inf", "", "Korvex Error: (minmax) -- The requested variable holds no finite values.\n"},
        {"some_inf", "some_inf -- Min = 0 (node 0)   Max = inf (node 4)\n", ""},
        {"var", "var -- Min = 0 (node 0)   Max = 22 (node 8)\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        std::string err = kvxtest::captured(2, [&] { out = kvxtest::captured(1, [&] { minmax(c.name); }); });
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(out, c.out);
    }
}

// A stored sum too long for anything to walk is refused at the open, and
// the definitions after it are kept.
TEST_F(DefvarWindows, AStoredChainTooDeepIsRefusedAtTheOpen)
{
    using namespace kvx_hostile;
    for (const char *file : {DEFVARS_CHAIN, DEFVARS_LONG_CHAIN}) {
        SCOPED_TRACE(file);
        // Nothing the first file left, above all its ok, may satisfy the checks made for the
        // second.
        defvar_clear_all();
        int rc = -1;
        std::string err = open_quietly(std::string(KVX_BINARY_DIR) + "/hostile/" + file, &rc);
        EXPECT_EQ(rc, 0);
        // Comparing the whole text shows that the chain is reported once and that ok adds no
        // message. The result code stays 0, so a refused definition does not fail the open.
        EXPECT_EQ(err,
                  "Korvex Error: expression nested too deeply: more than 128 operators and calls inside one another\n"
                  "Korvex Error: (defvar) -- Stored definition of `chain' refused: not an expression.\n");
        EXPECT_EQ(defvar_exists("chain"), 0);
        EXPECT_EQ(defvar_exists("ok"), 1);
        std::string out;
        err = kvxtest::captured(2, [&] { out = kvxtest::captured(1, [&] { minmax("ok"); }); });
        EXPECT_EQ(err, "");
        EXPECT_EQ(out, "ok -- Min = 1 (node 0)   Max = 23 (node 8)\n");
    }
}

// Definitions that reuse one another (dk is d(k-1)+d(k-1), d0 a file
// variable): one evaluation of dk evaluates each of d0 .. dk once.
TEST_F(DefvarWindows, DefinitionsThatReuseOneAnotherAreEvaluatedOnceEach)
{
    using namespace kvx_hostile;
    open_quietly(std::string(KVX_BINARY_DIR) + "/hostile/" + DEFVARS_DOUBLING);
    ASSERT_EQ(defvar_exists("d20"), 1);
    // Evaluating dk costs k + 1 evaluations, so d10 takes 11. Were each operand evaluated anew,
    // the count would be 2^(k+1) - 1, which is 2047 for d10 and 2097151 for d20. The maximum
    // doubles at each step: 22 * 2^10 = 22528, and 22 * 2^20 = 23068672 prints as 2.30687e+07.
    const struct {
        const char *name, *line;
        long evaluations;
    } cases[] = {
        {"d0", "d0 -- Min = 0 (node 0)   Max = 22 (node 8)\n", 1},
        {"d1", "d1 -- Min = 0 (node 0)   Max = 44 (node 8)\n", 2},
        {"d10", "d10 -- Min = 0 (node 0)   Max = 22528 (node 8)\n", 11},
        {"d20", "d20 -- Min = 0 (node 0)   Max = 2.30687e+07 (node 8)\n", 21},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case evaluates afresh, not from the values the cases before
        // it left kept.
        MWD_CacheDropAll();
        // The counter keeps running from case to case, so only the difference across the call is
        // compared.
        long before = defvar_evaluations();
        std::string out;
        std::string err = kvxtest::captured(2, [&] { out = kvxtest::captured(1, [&] { minmax(c.name); }); });
        EXPECT_EQ(err, "");
        EXPECT_EQ(out, c.line);
        EXPECT_EQ(defvar_evaluations() - before, c.evaluations);
    }
}

// A quad variable of no components is refused when it is read, also as an
// operand.
TEST_F(DefvarWindows, AVariableWithoutValuesIsRefusedWhenItIsRead)
{
    using namespace kvx_hostile;
    open_quietly(std::string(KVX_BINARY_DIR) + "/hostile/" + QUAD2D_NO_VALUES);
    run_statements("defvar d var+bad");
    std::string out;
    // Evaluating d reads both operands, and the one without components makes the whole minmax
    // return -1. The output must stay empty, so that no extremes of var alone are shown as those
    // of the sum.
    std::string err = kvxtest::captured(2, [&] { out = kvxtest::captured(1, [&] { EXPECT_EQ(minmax("d"), -1); }); });
    EXPECT_NE(err.find("(QMD_Get) Couldn't get variable bad: it holds no values (0 components)."), std::string::npos)
        << err;
    EXPECT_EQ(out, "");
}

}  // namespace
