// Plot options: the parser table of each kind, its refusals and special
// rules, the printers of every kind against goldens, and the copies
// between windows.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/data/expr.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "tests/windows/windows_fixture.h"

namespace {

// Keyword ids as the option commands send them.
enum {
    LEGEND = 104, LC = 103, LS = 115, LT = 116, VAR = 270, POP = 158, COLORS = 36, TYPE = 265, MIN = 241,
    MAX = 240, PCT = 148, LEVEL = 105, NLEVELS = 133, SURFCOL = 223, WIRECOL = 293, NODE = 134, ZONE = 306,
    BASE = 16, OUTWIN = 145, OFF = 242, SHADEVAR = 195, NUMVEC = 138,
};

TEST_F(WindowsTest, ShowPrintsTheDefaultsOfEveryKind)
{
    // Each golden is what one keyword prints. The last three label lines are joined on outside
    // lines() because they end in one newline; the options searched for further down, such as
    // Lev[0] and Shadecol, are followed by an empty line too.
    struct Case {
        int keyword;
        std::string golden;
    } cases[] = {
        {18, lines({"Block Options:", "\tColor=\t-1", "\tStyle=\t1", "\tThick=\t1.000000", "\tPtSize=\t0.050000",
                    "\tSeparate=\ttrue", "\tMesh=\tdefault", "\tOrig Mesh=\tdefault", "\tLegend=\ton",
                    "\tType=\tfilled"})},
        {21, lines({"Bnd Options:", "\tColor=\t-1", "\tStyle=\t1", "\tThick=\t1.000000", "\tVariable=\tmaterial",
                    "\tOrig Name=\tmaterial"})},
        {207, lines({"Bnd Fill Options:", "\tType=\t0", "\tClean=\t0", "\tVariable=\tmaterial",
                     "\tOrig Name=\tmaterial"})},
        {58, lines({"Dist Options:", "\tVariable=\td", "\tColor=\t-1", "\tStyle=\t1", "\tThick=\t1.000000",
                    "\tOutput Display=\t-2", "\tReplace Output Plot=\ton", "\tReplace Output Line=\toff",
                    "\tLogical Mode=\toff", "\tLegend=\toff"})},
        {47, lines({"Curve Options:", "\tVariable=\toff", "\tColor=\t-1", "\tStyle=\t1", "\tThick=\t1.000000",
                    "\tLegend=\toff", "\tLabel=\ton"})},
        {170, lines({"Reference Options:", "\tVariable=\td", "\tReference line=\ta"})},
        {171, lines({"Reference line Options:", "\tColor=\t-1", "\tStyle=\t1", "\tThick=\t1.000000",
                     "\tLogical Mode=\toff", "\tLegend=\toff"})},
        {168, lines({"Rect Options:", "\tColor=\t-1", "\tStyle=\t1", "\tThick=\t1.000000", "\tSource Display=\t0",
                     "\tOutput Display=\t2", "\tVariable=\td"})},
        {152, lines({"Pick Options:", "\tColor=\t0", "\tVariable=\t"})},
        {93, lines({"Iso Options:", "\tColor=\t1", "\tStyle=\t1", "\tThick=\t1.000000", "\tVariable=\td",
                    "\tOrig Name=\td", "\tNPcts=\t0", "\tNLEvs=\t0"})},
        {147, lines({"Iso Fill Options:", "\tScale=\t0", "\tFactor=\t0.500000", "\tPctype=\t307",
                     "\tMin=\t123456.000000", "\tMax=\t123456.000000", "\tSkew=\t1", "\tLighting=\ton",
                     "\tVariable=\td", "\tOrig Name=\td"})},
        {126, lines({"Mesh Options:", "\tColor=\t1", "\tStyle=\t1", "\tThick=\t1.000000", "\tPoint size=\t0.500000",
                     "\tErr=\t0.000000", "\tOpaque=\ttrue", "\tMesh=\tdefault", "\tOrig Name=\tdefault"})},
        {222, lines({"\tVariable=\td", "\tOrig Name=\td", "\tType=    \t194", "\tShadecol=\tz", "\tWirecol= \toff"})},
        {271, lines({"Vec Options:", "\tColor=\t1", "\tStyle=\t1", "\tThick=\t1.000000", "\tFactor=\t0.250000",
                     "\tHeadsize=\t0.250000", "\tNumvec=\t400", "\tMin=\t123456.000000", "\tMax=\t123456.000000",
                     "\tVarname=\tvelocity", "\tOrig Name=\tvelocity"})},
        {221, lines({"Stream Options:", "\tColor=\t1", "\tStyle=\t1", "\tThick=\t1.000000", "\tDensity=\t1.000000",
                     "\tMethod=\t178", "\tVarname=\tvelocity", "\tOrig Name=\t"})},
        {177, lines({"Ribbon Options:", "\tDensity=\t1.000000", "\tMethod=\t178", "\tNumpoints=\t2",
                     "\tVarname=\tvelocity", "\tOrig Name=\tvelocity"})},
        {262, lines({"Topolm Options:", "\tColor=\t1", "\tStyle=\t1", "\tThick=\t1.000000", "\tVarname=\tvelocity",
                     "\tOrig Name=\tvelocity"})},
        {101, lines({"\tType=\tn", "\tVar=\tdefault", "\tOrig Name=\tdefault", "\tString=\t*",
                     "\tXoffset=\t0.000000", "\tYoffset=\t0.000000", "\tHjust=\tc", "\tVjust=\tc", "\tColor=\t1",
                     "\tTht=\t0.010000"}) +
                  "\tNLabels=\t200\n\tLogBase=\t2\n\tLegend=\t1\n"},
    };
    for (const Case &c : cases) {
        Output o = capture([&] { Show(c.keyword); });
        EXPECT_EQ(o.out, c.golden) << "show " << c.keyword;
    }
}

TEST_F(WindowsTest, EachKindRefusesTheOptionsItDoesNotKnow)
{
    struct Case {
        int (*parse)(CmdArg *);
        const char *message;
    } cases[] = {
        {SetBndOption, "Unknown BND option"},       {SetBndfillOption, "Unknown BNDFILL option"},
        {SetIsoOption, "Unknown ISO option"},       {SetIsofillOption, "Unknown ISOFILL option"},
        {SetMeshOption, "Unknown MESH option"},     {SetSurfOption, "Unknown SURF option"},
        {SetVecOption, "Unknown VEC option"},       {SetStreamOption, "Unknown STREAM option"},
        {SetRibbonOption, "Unknown RIBBON option"}, {SetTopolOption, "Unknown TOPOL option"},
        {SetLabelOption, "Unknown LABEL option"},   {SetBlockOption, "Unknown BLOCK option"},
        {SetRectOption, "Unknown RECT option"},     {SetPickOption, "Unknown PICK option"},
        {SetCurveOption, "Unknown CURVE option"},   {SetDistOption, "Unknown DIST option"},
        {SetRefOption, "Unknown REF option"},       {SetReflineOption, "Unknown REFLINE option"},
    };
    for (const Case &c : cases) {
        CmdArg a = int_arg(9999, 1);
        int result = 1;
        Output o = capture([&] { result = c.parse(&a); });
        EXPECT_EQ(result, 0) << c.message;
        EXPECT_EQ(o.err, std::string("Korvex Error: ") + c.message + "\n");
    }
}

// The steps build on each other in one window: the boundary name mat2 is what the refused long
// name must leave in place, and the surface types act on the colours set just before them.
TEST_F(WindowsTest, ParsersStoreByTheirKindsRules)
{
    // The parsers take no window and write to the active one, which is window 0 here. The
    // reference reads the same storage, so it shows each change without being fetched again.
    PlotOptions &o = GetDisplayState(0)->options;
    // Scalars, names and limits.
    CmdArg a = int_arg(LC, 7);
    EXPECT_EQ(SetBndOption(&a), 1);
    a = float_arg(LT, 2.5f);
    SetBndOption(&a);
    a = text_arg(VAR, "mat2");
    SetBndOption(&a);
    EXPECT_EQ(o.bnd.color, 7);
    EXPECT_EQ(o.bnd.thick, 2.5f);
    EXPECT_STREQ(o.bnd.var, "mat2");
    EXPECT_STREQ(o.bnd.given, "mat2");
    a = float_arg(MIN, 2.0f);
    SetIsofillOption(&a);
    EXPECT_EQ(o.pc.min_mode, 3);
    a = float_arg(MIN, OPTION_UNSET);
    SetIsofillOption(&a);
    EXPECT_EQ(o.pc.min_mode, 0) << "123456 means no minimum";
    a = float_arg(MAX, 9.0f);
    SetVecOption(&a);
    EXPECT_EQ(o.vec.max, 9.0f);
    EXPECT_EQ(o.vec.max_mode, 3);
    EXPECT_EQ(o.vec.min_mode, 0);

    // Levels, percentages and nlevels: the last given decides the mode.
    std::vector<float> levels = {1, 2, 3};
    a = floats_arg(LEVEL, levels);
    SetIsoOption(&a);
    // The order is levels, then a count: level_mode becomes 3 for the count, yet the three stored
    // levels are not wiped. A later percentage list gives mode 2.
    a = int_arg(NLEVELS, 12);
    SetIsoOption(&a);
    EXPECT_EQ(o.iso.level_mode, 3);
    EXPECT_EQ(o.iso.levels[2], 3.0f) << "the levels stay";
    a = floats_arg(LEVEL, levels);
    SetIsoOption(&a);
    Output out = capture([] { Show(93); });
    EXPECT_NE(out.out.find("\tLev[0]=\t1.000000\n\n\tLev[1]=\t2.000000\n\n\tLev[2]=\t3.000000\n\n"), std::string::npos);
    // Forty percentages are ten more than fit. The list is cut to 30 with a warning and still
    // takes effect, unlike a name that is too long, which is turned down as a whole.
    std::vector<float> many(40, 0.5f);
    a = floats_arg(PCT, many);
    out = capture([&] { SetIsoOption(&a); });
    EXPECT_EQ(out.err, "Korvex Warning: Only the first 30 percentages are kept.\n");
    EXPECT_EQ(o.iso.npct, 30);
    EXPECT_EQ(o.iso.level_mode, 2);

    // A name longer than its field is refused, not cut.
    std::string long_name(300, 'v');
    a = text_arg(VAR, long_name.c_str());
    out = capture([&] { EXPECT_EQ(SetBndOption(&a), 0); });
    EXPECT_EQ(out.err, "Korvex Error: The option text is longer than 255 characters; it is not used.\n");
    EXPECT_STREQ(o.bnd.var, "mat2");

    // Mesh var pin.
    a = text_arg(VAR, "pin");
    SetMeshOption(&a);
    EXPECT_STREQ(o.mesh.var, "pinmeshinfo");
    a = text_arg(VAR, "pinx");
    SetMeshOption(&a);
    EXPECT_STREQ(o.mesh.var, "pinx");

    // Surface rules.
    a = int_arg(SURFCOL, 102);
    SetSurfOption(&a);
    EXPECT_EQ(o.surf.shade_mode, 102);
    a = int_arg(WIRECOL, 5);
    SetSurfOption(&a);
    EXPECT_EQ(o.surf.wire_mode, 101);
    EXPECT_EQ(o.surf.wire_color, 5);
    out = capture([] { Show(222); });
    EXPECT_NE(out.out.find("\tShadecol=\toff\n\n\tWirecol= \t5\n\n"), std::string::npos);
    // A surface type brings its own colours and overwrites earlier ones. Type 292 takes wire_color
    // from 5 back to 0 and leaves shade_mode at 102; type 23 then sets shade_mode to 101 with
    // shade_color 100. A colour meant to last therefore has to be set after the type.
    a = int_arg(TYPE, 292);
    SetSurfOption(&a);
    EXPECT_EQ(o.surf.shade_mode, 102);
    EXPECT_EQ(o.surf.wire_color, 0);
    a = int_arg(TYPE, 23);
    SetSurfOption(&a);
    EXPECT_EQ(o.surf.shade_mode, 101);
    EXPECT_EQ(o.surf.shade_color, 100);
    EXPECT_EQ(o.surf.wire_mode, 101);
}

TEST_F(WindowsTest, LabelLettersIndexesAndBase)
{
    PlotOptions &o = GetDisplayState(0)->options;
    CmdArg a = text_arg(TYPE, "nz");
    SetLabelOption(&a);
    EXPECT_EQ(o.label.type_n, 1);
    EXPECT_EQ(o.label.type_z, 1);
    a = text_arg(TYPE, "q");
    Output out = capture([&] { SetLabelOption(&a); });
    EXPECT_EQ(out.err, "Korvex Error: (label) -- Unknown label/type value\n");
    a = text_arg(TYPE, "ne");
    out = capture([&] { SetLabelOption(&a); });
    EXPECT_EQ(out.err, "Korvex Error: (label) -- label type not yet implemented\n");
    EXPECT_EQ(o.label.type_n, 1);
    std::vector<int> node = {1, 2, 3, 4};
    a = ints_arg(NODE, node);
    SetLabelOption(&a);
    EXPECT_EQ(o.label.nnode, 3) << "cut to three";
    std::vector<int> zone = {4, 5};
    a = ints_arg(ZONE, zone);
    SetLabelOption(&a);
    out = capture([] { Show(101); });
    EXPECT_NE(out.out.find("\tNode=\t123\n\n\tNode=\t4 5 \n\n"), std::string::npos);
    a = int_arg(ZONE, 123456);
    SetLabelOption(&a);
    EXPECT_EQ(o.label.nzone, 0);
    // The logarithm of 1 is 0, so it cannot serve as a divisor when changing base. The value is
    // replaced by 2 with an error message, and a usable base such as 10 is stored as given.
    a = float_arg(BASE, 1.0f);
    out = capture([&] { SetLabelOption(&a); });
    EXPECT_EQ(out.err, "Korvex Error: (label) -- invalid logorithm base (reset to 2)\n");
    EXPECT_EQ(o.label.base, 2.0);
    a = float_arg(BASE, 10.0f);
    SetLabelOption(&a);
    EXPECT_EQ(o.label.base, 10.0);
}

// The first value is a count of the numbers that follow, which are then read as pairs of item and
// colour. Items count from 1, so item 3 lands in colors[2], and the list grows to the largest item
// named. Entries that have not been set hold 0.
TEST_F(WindowsTest, ColourListsGrowToTheirLargestItemAndAreCapped)
{
    ColorList &c = GetDisplayState(0)->options.bnd.colors;
    std::vector<int> value = {3, 3, 5, 1};   // n = 3: item 3 gets colour 5, item 1 none
    CmdArg a = ints_arg(COLORS, value);
    Output out = capture([&] { EXPECT_EQ(SetBndOption(&a), 1); });
    EXPECT_EQ(out.err, "Korvex Error: Could not set the last color. No color index was provided.\n");
    ASSERT_EQ(c.count, 3);
    EXPECT_EQ(c.colors[2], 5);
    EXPECT_EQ(c.colors[0], 0);
    value = {4, 2, -3, 0, 9};
    a = ints_arg(COLORS, value);
    SetBndOption(&a);
    EXPECT_EQ(c.colors[1], 0) << "negative colours become 0, item 0 skipped";
    // Growing the list to the item named would ask for two billion entries. The item is turned
    // down instead, the count stays at 3, and the message names the number.
    value = {2, 2000000000, 4};
    a = ints_arg(COLORS, value);
    out = capture([&] { SetBndOption(&a); });
    EXPECT_EQ(c.count, 3) << "an item beyond the cap is not stored";
    EXPECT_NE(out.err.find("2000000000"), std::string::npos);
    // A count larger than the values given reads only what is there.
    value = {40, 1, 6};
    a = ints_arg(COLORS, value);
    SetBndOption(&a);
    EXPECT_EQ(c.colors[0], 6);
    // A listed colour other than 0 wins. With 0 in the list the given default is used, as 12 is;
    // with a default of -1 the colour is made from the index, and both results fit index + 2: 1
    // gives 3 and -1 gives 1. The last call also shows that no list is needed when the count is 0.
    EXPECT_EQ(GetDefaultColorIndex(0, c.colors, c.count, -1), 6);
    EXPECT_EQ(GetDefaultColorIndex(1, c.colors, c.count, -1), 3);
    EXPECT_EQ(GetDefaultColorIndex(1, c.colors, c.count, 12), 12);
    EXPECT_EQ(GetDefaultColorIndex(-1, nullptr, 0, -1), 1);
}

// A pop value as the option commands hand it over: a new operation node.
ExpNode *operation(int type, int code)
{
    // The tree is built in the expression pools, which each call empties first. The returned
    // duplicate has to outlive that, because the window still holds an earlier operation when the
    // next one is made.
    expr_pools_reset();
    // The code picks the arguments of the leaf: 9 gives exptree_int_leaf(64, 1) and 3 gives
    // exptree_int_leaf(70, 3).
    int leaf = exptree_int_leaf(code < 8 ? 70 : 64, code % 8);
    return exptree_dup(exptree_node(exptree_new_nary(type, &leaf, 1)));
}

TEST_F(WindowsTest, APopReplacesThePreviousOneAndOffClearsIt)
{
    // The window owns its operations: replaced, reset and copied-over ones
    // are freed (the sanitizer build sees a leak or a double free).
    PlotOptions &o = GetDisplayState(0)->options;
    // One argument is used for the pops and only its node changes. A parser takes the node over,
    // so each call needs a fresh one and the test frees none of them.
    CmdArg a{};
    a.option = POP, a.type = CMD_EXPR_COPY, a.len = 1;
    a.value.node = operation(28, 9);
    SetBndOption(&a);
    ExpNode *second = operation(37, 3);
    a.value.node = second;
    SetBndOption(&a);
    EXPECT_EQ(o.bnd.pops.count, 1);
    EXPECT_EQ(o.bnd.pops.ops[0].node, second);
    winnew(1);
    ActivateDisplay(1);
    PlotOps &copied = GetDisplayState(1)->options.bnd.pops;
    ASSERT_EQ(copied.count, 1);
    EXPECT_NE(copied.ops[0].node, second) << "a first activation copies the operation, not its pointer";
    EXPECT_EQ(copied.ops[0].node->type, 37);
    PlotOptions &o1 = GetDisplayState(1)->options;
    a.value.node = operation(28, 10);
    SetMeshOption(&a);   // window 1 is active now
    // Window 0 has no mesh operation, so copying its options over window 1 must end with a count
    // of 0 and free the operation that was there.
    CopyPlotOptions(0, 1);
    EXPECT_EQ(o1.mesh.pops.count, 0) << "copied over";
    a.value.node = operation(28, 11);
    SetMeshOption(&a);
    EXPECT_EQ(o1.mesh.pops.count, 1);
    EXPECT_EQ(Reset(126), 0);
    EXPECT_EQ(o1.mesh.pops.count, 0);
    // This drops window 1's own copy of the boundary operation. The parsers write to the active
    // window, so window 0 has to be made active before its operation can be switched off.
    ResetPlotOptions(1);
    winset(0);
    CmdArg off = int_arg(POP, OFF);
    SetBndOption(&off);
    EXPECT_EQ(o.bnd.pops.count, 0);
    PlotNode *p = NewPlot(0, PLOT_RIBBON);
    // n starts at 5, so the 0 checked below must have been written by GetPlotOps along with the
    // null result.
    int n = 5;
    EXPECT_EQ(GetPlotOps(PLOT_RIBBON, &n, p), nullptr) << "ribbon operators are stored but not applied";
    EXPECT_EQ(n, 0);
}

TEST_F(WindowsTest, ResetOfOneKindLeavesTheOthers)
{
    PlotOptions &o = GetDisplayState(0)->options;
    CmdArg a = int_arg(NUMVEC, 9);
    SetVecOption(&a);
    a = int_arg(LC, 4);
    SetIsoOption(&a);
    a = text_arg(VAR, "speed");
    SetStreamOption(&a);
    EXPECT_EQ(Reset(271), 0);
    EXPECT_EQ(o.vec.numvec, 400);
    EXPECT_EQ(o.iso.color, 4);
    Reset(221);
    EXPECT_STREQ(o.stream.var, "velocity");
    EXPECT_STREQ(o.stream.given, "speed") << "the stream's given name is not reset";
    a = int_arg(OUTWIN, 3);
    SetDistOption(&a);
    EXPECT_EQ(o.dist.outwin, 2) << "stored as the window number minus 1";
    // A companion has no options of its own to return. For the reflection kind the pointer leads
    // into the window's state and is not a copy, so writing through it changes the window.
    EXPECT_EQ(GetPlotOptions(0, PLOT_COMPANION), nullptr);
    EXPECT_EQ(GetPlotOptions(0, PLOT_REFL), &o.refl);
    // The pick options come as a separate heap copy that belongs to the caller, who releases it
    // with free().
    PickOptions *pick = CopyPickOptions(0);
    ASSERT_NE(pick, nullptr);
    free(pick);
}

}  // namespace
