// The plot manager on the sample database in window 1: plots that fail
// leave nothing behind, a batch of statements redraws once, redraws drop
// the plots that fail, replots keep their limits when autoscale is off,
// and plots are named by id.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/plots/plot.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/display_state.h"
#include "tests/plots_draw/elements.h"
#include "tests/plots_draw/scene.h"

namespace {

// Gives the types in list order, so comparing two results catches a node added, removed or moved,
// but not a change in a node's options.
std::vector<int> types_of_plots()
{
    std::vector<int> t;
    for (PlotNode *p = GetPlotList(0); p; p = p->next)
        t.push_back(p->type);
    return t;
}

// A missing plot gives "(none)", so a wrong ordinal shows up as a failed comparison rather than a
// null dereference.
std::string pc_var(int ordinal)
{
    PlotNode *p = FindPlot(0, PLOT_PC, ordinal);
    return p ? p->options.pc.var : "(none)";
}

// At most NAME_LEN - 1 bytes are written and a shorter name is padded with zeros. A name that
// fills them all gets no terminator here, so the field's last byte must already be zero.
void set_var(char *field, const char *name) { std::strncpy(field, name, NAME_LEN - 1); }

class PlotManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs without the
        // database.
        ASSERT_TRUE(scene::open_sample("quad.brek"));
        GetDisplayState(0)->view.autoscale_data = 1;
    }
    // Runs even when an ASSERT leaves a test early, so a batch cut short between its two
    // SetDeferRedraw calls does not leave redraws deferred for the tests after it.
    void TearDown() override { SetDeferRedraw(0); }
};

TEST_F(PlotManagerTest, AFailingPlotLeavesNoNode)
{
    // A good plot comes first so that the list has something to lose: the comparisons below then
    // show that a failure adds nothing and removes nothing.
    ASSERT_EQ(scene::plot_mesh("rect2d"), 0);
    std::vector<int> before = types_of_plots();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(scene::plot_pc("rect2d_rot", 1, 0), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Korvex Error: (CheckPlotData) -- Invalid variable for pseudo color plot.\n");
    EXPECT_EQ(types_of_plots(), before);
    EXPECT_EQ(GetPlotsDrawn(0), 0);
    // Nor does a failing mesh plot leave its companion.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(scene::plot_mesh("no_such_mesh"), -1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(types_of_plots(), before);
}

TEST_F(PlotManagerTest, TwoPlotsInOneBatchGiveOneUpdate)
{
    // The counter is compared with this starting value, so updates made earlier in the same
    // process do not matter.
    int updates = WorkstationUpdates();
    SetDeferRedraw(1);
    ASSERT_EQ(scene::plot_pc("rect2d_lin", 1, 0), 0);
    UpdateDisplay(0);
    ASSERT_EQ(scene::plot_mesh("rect2d"), 0);
    UpdateDisplay(0);
    // While redraws are deferred, both UpdateDisplay calls only leave the frame pending.
    EXPECT_EQ(WorkstationUpdates(), updates);
    EXPECT_EQ(GetFramePending(0), 1);
    SetDeferRedraw(0);
    UpdatePendingDisplays();
    EXPECT_EQ(WorkstationUpdates(), updates + 1);
    EXPECT_EQ(GetFramePending(0), 0);
    // The first flush cleared the pending flag, so a second one must not update again.
    UpdatePendingDisplays();
    EXPECT_EQ(WorkstationUpdates(), updates + 1);
}

TEST_F(PlotManagerTest, RedrawDeletesFailuresHighestOrdinalFirst)
{
    for (const char *var : {"rect2d_lin", "rect2d_dist", "rect2d_lin"})
        ASSERT_EQ(scene::plot_pc(var, 1, 0), 0);
    // Breaks plots 1 and 3 behind the manager's back, leaving only plot 2 able to draw. Ordinals
    // close up after a deletion: if 1 went first, the old 3 would become 2, and deleting 3 would
    // miss it.
    set_var(FindPlot(0, PLOT_PC, 1)->options.pc.var, "rect2d_rot");
    set_var(FindPlot(0, PLOT_PC, 3)->options.pc.var, "rect2d_rot");
    ::testing::internal::CaptureStderr();
    // One surviving plot is enough for success; the failures show only in the list and on stderr.
    EXPECT_EQ(RedrawAllPlots(0), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(types_of_plots(), std::vector<int>{PLOT_PC});
    // The survivor was plotted as number 2 and now answers to number 1.
    EXPECT_EQ(pc_var(1), "rect2d_dist");
    EXPECT_EQ(GetPlotsDrawn(0), 1);
}

TEST_F(PlotManagerTest, RedrawOfNothingDrawnFails)
{
    // An empty list and, below, a list whose one plot fails give the same -1; in the second case
    // the node is removed as well.
    EXPECT_EQ(RedrawAllPlots(0), -1);
    ASSERT_EQ(scene::plot_pc("rect2d_lin", 1, 0), 0);
    set_var(FindPlot(0, PLOT_PC, 1)->options.pc.var, "rect2d_rot");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RedrawAllPlots(0), -1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(types_of_plots().empty());
}

TEST_F(PlotManagerTest, PseudocolorWritesItsLimitsBack)
{
    ASSERT_EQ(scene::plot_pc("rect2d_lin", 1, 0), 0);
    const PcOptions &o = FindPlot(0, PLOT_PC, 1)->options.pc;
    // 2x + 3y + 1 at the zone centres: x 0.1..1.9, y 0.125..1.875.
    EXPECT_FLOAT_EQ(o.min, 2 * 0.1f + 3 * 0.125f + 1);
    // 3.8 + 5.625 + 1 = 10.425; the minimum above is 0.2 + 0.375 + 1 = 1.575.
    EXPECT_FLOAT_EQ(o.max, 2 * 1.9f + 3 * 1.875f + 1);
    EXPECT_DOUBLE_EQ(o.data_min, o.min);
    EXPECT_DOUBLE_EQ(o.data_max, o.max);
}

TEST_F(PlotManagerTest, ReplotKeepsLimitsWhenAutoscaleIsOff)
{
    ASSERT_EQ(scene::plot_pc("rect2d_lin", 1, 0), 0);
    PlotNode *node = FindPlot(0, PLOT_PC, 1);
    // Copies, not references, because Replot rewrites the node's options in place.
    float min = node->options.pc.min, max = node->options.pc.max;
    // The change goes into the window's options; the node takes it over only when Replot runs.
    set_var(GetDisplayState(0)->options.pc.var, "rect2d_dist");
    GetDisplayState(0)->view.autoscale_data = 0;
    ASSERT_EQ(Replot("pc1"), 0);
    EXPECT_EQ(std::string(node->options.pc.var), "rect2d_dist");
    EXPECT_EQ(node->options.pc.min, min);
    EXPECT_EQ(node->options.pc.max, max);
    // With autoscale on the new options' limits come along: the range of
    // the distance at the zones, which the limits are set to.
    GetDisplayState(0)->view.autoscale_data = 1;
    // A name without a number means plot 1, so this is the same node as "pc1".
    ASSERT_EQ(Replot("pc"), 0);
    EXPECT_NE(node->options.pc.min, min);
    EXPECT_EQ(node->options.pc.min, static_cast<float>(node->options.pc.data_min));
    EXPECT_EQ(node->options.pc.max, static_cast<float>(node->options.pc.data_max));
    // The old maximum was about 10.4, so a bound near 1.41 shows that the limits now belong to the
    // distance.
    EXPECT_LT(node->options.pc.max, std::sqrt(2.0f));
    ::testing::internal::CaptureStderr();
    // The name is well formed but no such plot exists, which gives a different message from a name
    // that cannot be parsed.
    EXPECT_EQ(Replot("pc2"), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Korvex Error: (Replot) - The plot pc2 does not exist\n");
}

// Species selection weighs each clean zone of a selected material by the
// summed mass fractions of its selected species (sample mat2d: columns 0..3
// material 1, fractions 0.25 0.75; 7..9 material 3, fractions 0.5 0.3 0.2;
// the mixed columns 4 and 6 and material 2 keep their values).  The sample's
// rect2d_spec holds rect2d_lin's values with species selection on.
TEST_F(PlotManagerTest, PseudocolorOfASpeciesSelection)
{
    // Species are counted from 1: species 2 of material 1 weighs 0.75, and species 1 and 3 of
    // material 3 weigh 0.5 + 0.2 = 0.7.
    const int one[1] = {2}, three[2] = {1, 3};
    SetDBMatspecies(0, 1, one, 1, 0);
    SetDBMatspecies(0, 3, three, 2, 0);
    int plotted = scene::plot_pc("rect2d_spec", 1, 0);
    // Reset before the ASSERT, which could otherwise return with the selection still in force.
    ResetDBMatspecies(0);
    ASSERT_EQ(plotted, 0);
    const PcOptions &o = FindPlot(0, PLOT_PC, 1)->options.pc;
    EXPECT_FLOAT_EQ(o.min, (2 * 0.1f + 3 * 0.125f + 1) * 0.75f);     // zone (0, 0)
    // The unweighted 2.6 + 5.625 + 1 = 9.225 wins: the largest weighted zone of material 3, in
    // column 9, is only 10.425 * 0.7 = 7.2975, and material 2 reaches 8.825 in column 5.
    EXPECT_FLOAT_EQ(o.max, 2 * 1.3f + 3 * 1.875f + 1);                // mixed zone (6, 7)

    // A material the data do not have fails the plot with its message.
    const int first[1] = {1};
    SetDBMatspecies(0, 7, first, 1, 0);
    ::testing::internal::CaptureStderr();
    plotted = scene::plot_pc("rect2d_spec", 1, 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    ResetDBMatspecies(0);
    EXPECT_EQ(plotted, -1);
    EXPECT_NE(err.find("(validate_Matspecsel) -- species material 7 does not exist"), std::string::npos) << err;
}

TEST_F(PlotManagerTest, ASlicedPlotReplotsItsSliceWhateverTheWindowNames)
{
    ASSERT_EQ(scene::plot_pc("rect2d_lin", 1, 0), 0);
    PlotNode *node = FindPlot(0, PLOT_PC, 1);
    node->slice_name_set = 1;
    set_var(node->slice_name, "rect2d_dist");   // stands for the slice's variable
    // The window names another variable than the slice. Replot must prefer the slice's name, and
    // it also writes that name back into the window's options.
    set_var(GetDisplayState(0)->options.pc.var, "rect2d_lin");
    ASSERT_EQ(Replot("pc1"), 0);
    EXPECT_EQ(std::string(GetDisplayState(0)->options.pc.var), "rect2d_dist");
    EXPECT_EQ(std::string(node->options.pc.var), "rect2d_dist");
    EXPECT_LT(node->options.pc.max, std::sqrt(2.0f));
}

TEST(ReferenceLines, TheSameLineByItsLogicalOrItsPhysicalEnds)
{
    RefLineAtts a{};
    a.x1 = 1, a.y1 = 2, a.x2 = 3, a.y2 = 4;
    a.ix1 = 1, a.iy1 = 1, a.ix2 = 5, a.iy2 = 1;
    struct Case {
        void (*change)(RefLineAtts &);
        int same;
    } cases[] = {
        {[](RefLineAtts &) {}, 1},
        // The same end points exactly: a line along y = 3.5e-6 is not one
        // along y = 1.5e-6, nor is a line one float step away.
        {[](RefLineAtts &b) { b.x2 += 0.00009f; }, 0},
        {[](RefLineAtts &b) { b.y1 = std::nextafter(b.y1, 10.0f); }, 0},
        {[](RefLineAtts &b) { b.y1 += 0.0002f; }, 0},
        {[](RefLineAtts &b) { b.ix2 = 6; }, 1},                      // not logical: indexes ignored
        {[](RefLineAtts &b) { b.logical = 1; }, 0},
    };
    for (const Case &c : cases) {
        // Each case changes a fresh copy, so the changes do not add up.
        RefLineAtts b = a;
        c.change(b);
        EXPECT_EQ(SameRefLine(&a, &b), c.same);
    }
    RefLineAtts small = a, other = a;
    small.y1 = small.y2 = 1.5e-6f;
    other.y1 = other.y2 = 3.5e-6f;
    EXPECT_EQ(SameRefLine(&small, &other), 0);
    RefLineAtts la = a, lb = a;
    la.logical = lb.logical = 1;
    lb.x1 = 9;   // physical ends do not matter for logical lines
    EXPECT_EQ(SameRefLine(&la, &lb), 1);
    // With the physical ends already shown to be ignored, this index alone makes the lines differ.
    lb.iy2 = 2;
    EXPECT_EQ(SameRefLine(&la, &lb), 0);
}

TEST_F(PlotManagerTest, LogScaleOfNonPositiveDataIsRefusedBeforeDrawing)
{
    GetDisplayState(0)->options.pc.scale = PC_SCALE_LOG;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(scene::plot_pc("rect2d_dist", 0, 0), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Korvex Error: (Pseudocolor) - You have non-positive data values, so a log plot won't work.  "
              "You must use the limits option to restrict the data limits to positive values.\n");
    EXPECT_TRUE(types_of_plots().empty());
    // The scale is still logarithmic; this variable's minimum is 1.575, so the same setting now
    // draws.
    EXPECT_EQ(scene::plot_pc("rect2d_lin", 1, 0), 0);
}

TEST_F(PlotManagerTest, AttributeBlockOfAPlot)
{
    ASSERT_EQ(scene::plot_pc("rect2d_lin", 1, 0), 0);
    PlotNode *node = FindPlot(0, PLOT_PC, 1);
    std::vector<int> labels, types;
    bool inside = false;
    for (RuvElement *e : elements::of(node->plots_struct)) {
        if (e->type == RUV_EL_LABEL) {
            int v = elements::int_value(e);
            // The flag changes before the element is recorded below, so types begins with the
            // label2 element itself and stops short of label3, while labels holds only the values
            // strictly between them.
            if (v == node->label2)
                inside = true;
            else if (v == node->label3)
                inside = false;
            else if (inside)
                labels.push_back(v);
        }
        if (inside)
            types.push_back(e->type);
    }
    EXPECT_EQ(labels, (std::vector<int>{40, 41, 42, 43}));
    // Fatal, because the indexing below, size() - 2 included, needs these elements to exist.
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types[1], RUV_EL_VIEW_INDEX);
    EXPECT_EQ(types.back(), RUV_EL_EXECUTE_STRUCT);
    EXPECT_EQ(types[types.size() - 2], RUV_EL_GLOBAL_TRANSFORM3);
}

// For a result of -1 the type and ordinal are placeholders that the test does not compare.
struct NameCase {
    const char *id;
    int result, type, ordinal;
};

TEST(ParsePlotName, Table)
{
    // Parsing does not ask whether the plot exists: "bnd0" passes with ordinal 0. An underscore
    // after the type is accepted and gives ordinal 1, while letters directly after the type or
    // after the number are refused.
    const NameCase cases[] = {
        {"pc2", 0, PLOT_PC, 2},      {"pc", 0, PLOT_PC, 1},      {"mesh10", 0, PLOT_MESH, 10},
        {"pc_x", 0, PLOT_PC, 1},     {"bnd0", 0, PLOT_BND, 0},   {"pc2x", -1, 0, 0},
        {"Pc1", -1, 0, 0},           {"2pc", -1, 0, 0},          {"pcfoo", -1, 0, 0},
        {"", -1, 0, 0},              {"curve1", -1, 0, 0},
    };
    for (const NameCase &c : cases) {
        // No row expects -9, so an output left unwritten on success is caught.
        int type = -9, ordinal = -9;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ParsePlotName(c.id, "Replot", &type, &ordinal), c.result) << c.id;
        std::string err = ::testing::internal::GetCapturedStderr();
        if (c.result == 0) {
            EXPECT_EQ(type, c.type) << c.id;
            EXPECT_EQ(ordinal, c.ordinal) << c.id;
            EXPECT_EQ(err, "") << c.id;
        } else {
            EXPECT_EQ(err, "Korvex Error: (Replot) -- Invalid plot specified\n") << c.id;
        }
    }
}

}  // namespace
