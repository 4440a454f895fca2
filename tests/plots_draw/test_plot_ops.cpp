// Plot operators at drawing time: the copies a reflect or symmetry
// operator executes, the clip planes, and the extents after the operators.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/plots_draw/plot_op_nodes.h"
#include "engine/plots/plot.h"
#include "tests/plots_draw/elements.h"
#include "tests/plots_draw/scene.h"

namespace {

using Leaves = OpLeaves;

// Fixture around a hand-built 2-D plot with x in [0, 1] and y in [0, 2]. Tests append operators
// with add(), run the operator functions on the node, and check either the resulting limits or the
// elements recorded while drawing.
class PlotOpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene::start();
        // node has no initialiser of its own; zeroing it gives add() an operator count of 0 to
        // start from.
        std::memset(static_cast<void *>(&node), 0, sizeof node);
        node.type = PLOT_PC;
        ext = PlotExtents{};
        ext.type = PLOT_PC;
        ext.nspace = 2;
        ext.min[0] = 0, ext.max[0] = 1, ext.min[1] = 0, ext.max[1] = 2;
    }
    void TearDown() override
    {
        // Goes by made and not by the node's list, because some tests set the list's count back to
        // 0 and would otherwise leak the operators dropped that way.
        for (ExpNode *n : made)
            free_plot_op(n);
    }
    // Appends an operator to the node's list.
    ExpNode *add(int type, const Leaves &leaves)
    {
        ExpNode *n = make_plot_op(type, leaves);
        made.push_back(n);
        PlotOps &ops = node.options.pc.pops;
        // The list gets a plain pointer; made keeps the ownership until TearDown.
        ops.ops[ops.count++] = PlotOp{POP_OPTION, POP_VALUE_NODE, 1, 0, 0, n};
        return n;
    }
    PlotNode node;
    PlotExtents ext;
    std::vector<ExpNode *> made;
    // Structure id handed to the operators as the plot's geometry. The tests count executions and
    // do not look at what is drawn, so no structure is built under it.
    static constexpr int GEOMETRY = 999999;
};

TEST_F(PlotOpsTest, ReflectAboutBothXBoundsCoversMinusOneToThree)
{
    add(POP_REFLECT, {{POP_LEAF_BOUNDARY, {1}}, {POP_LEAF_BOUNDARY, {2}}});
    float min[3], max[3];
    ASSERT_EQ(get_plot_ops_limits(&ext, min, max, &node), 0);
    // Mirroring [0, 1] about 0 gives [-1, 0], about 1 gives [1, 2], and both together shift it to
    // [2, 3]; the union is [-1, 3]. No operator touches y, which keeps [0, 2].
    EXPECT_FLOAT_EQ(min[0], -1);
    EXPECT_FLOAT_EQ(max[0], 3);
    EXPECT_FLOAT_EQ(min[1], 0);
    EXPECT_FLOAT_EQ(max[1], 2);

    // Four executions: the plot, x -> -x, x -> 2 - x, and both (x -> x + 2),
    // the two single mirrors with the front face turned.
    auto els = elements::record([&] { do_plot_ops(&ext, GEOMETRY, &node); });
    EXPECT_EQ(elements::count(els, RUV_EL_EXECUTE_STRUCT), 4);
    std::vector<float> shifts, scales;
    std::vector<int> faces;
    for (RuvElement *e : els) {
        if (e->type == RUV_EL_GLOBAL_TRANSFORM3) {
            const float *m = elements::data<RuvMatrixData>(e)->m;
            // m[0] is the x scale and m[12] the x translation, so each pair describes x -> scale *
            // x + shift.
            scales.push_back(m[0]);
            shifts.push_back(m[12]);
        } else if (e->type == RUV_EL_FRONT_FACE) {
            faces.push_back(elements::int_value(e));
        }
    }
    // Three transforms for four executions, as the plain plot needs none. Read in pairs with the
    // shifts: (-1, 0), (-1, 2) and (1, 2).
    EXPECT_EQ(scales, (std::vector<float>{-1, -1, 1}));
    EXPECT_EQ(shifts, (std::vector<float>{0, 2, 2}));
    // A mirror reverses the winding of the facets, so each single mirror sets 0 and afterwards 1
    // again. In the double mirror the two reversals cancel and no element is needed.
    EXPECT_EQ(faces, (std::vector<int>{0, 1, 0, 1}));
}

TEST_F(PlotOpsTest, ExplicitPlanesAndBadReflectCodes)
{
    add(POP_REFLECT, {{POP_LEAF_PLANE_Y, {3}}});
    float min[3], max[3];
    ASSERT_EQ(get_plot_ops_limits(&ext, min, max, &node), 0);
    EXPECT_FLOAT_EQ(min[1], 0);
    // y in [0, 2] mirrored about y = 3 lands on [4, 6]; the limits span both copies and the gap
    // between them.
    EXPECT_FLOAT_EQ(max[1], 6);
    // Setting the count to 0 is enough to empty the list: the next add() writes over slot 0.
    node.options.pc.pops.count = 0;
    add(POP_REFLECT, {{POP_LEAF_BOUNDARY, {7}}});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(get_plot_ops_limits(&ext, min, max, &node), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Korvex Error: (do_reflect_plot_op) -- Invalid reflect option\n");
}

TEST_F(PlotOpsTest, SymmetryOctants)
{
    // pp and np: the plot and its mirror about the x minimum.
    add(POP_SYMMETRY, {{POP_LEAF_OCTANT, {0}}, {POP_LEAF_OCTANT, {1}}});
    float min[3], max[3];
    ASSERT_EQ(get_plot_ops_limits(&ext, min, max, &node), 0);
    // Octant 1 takes x from [0, 1] to [-1, 0]; octant 0 keeps the plot itself, so the union is
    // [-1, 1].
    EXPECT_FLOAT_EQ(min[0], -1);
    EXPECT_FLOAT_EQ(max[0], 1);
    auto els = elements::record([&] { do_plot_ops(&ext, GEOMETRY, &node); });
    EXPECT_EQ(elements::count(els, RUV_EL_EXECUTE_STRUCT), 2);
    // Both belong to the one mirrored copy: the front face is turned before it and turned back
    // after it.
    EXPECT_EQ(elements::count(els, RUV_EL_FRONT_FACE), 2);

    // np alone: only the mirror; [min - w, min].
    node.options.pc.pops.count = 0;
    add(POP_SYMMETRY, {{POP_LEAF_OCTANT, {1}}});
    ASSERT_EQ(get_plot_ops_limits(&ext, min, max, &node), 0);
    EXPECT_FLOAT_EQ(min[0], -1);
    // With octant 0 absent the original is neither drawn nor counted, so the upper limit falls
    // from 1 to 0.
    EXPECT_FLOAT_EQ(max[0], 0);
    EXPECT_EQ(elements::count(elements::record([&] { do_plot_ops(&ext, GEOMETRY, &node); }),
                              RUV_EL_EXECUTE_STRUCT),
              1);
}

TEST_F(PlotOpsTest, SymmetryAboutXYOfA2dPlotWarnsAndDrawsUnmirrored)
{
    add(POP_SYMMETRY, {{POP_LEAF_OCTANT, {4}}});
    ::testing::internal::CaptureStderr();
    auto els = elements::record([&] { do_plot_ops(&ext, GEOMETRY, &node); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Korvex Warning: (do_symmetry_plot_op) symmetry about the XY plane is ignored for a 2d plot\n");
    // The copy is still executed, but nothing was mirrored, so the front face must not be turned.
    EXPECT_EQ(elements::count(els, RUV_EL_FRONT_FACE), 0);
    EXPECT_EQ(elements::count(els, RUV_EL_EXECUTE_STRUCT), 1);
}

TEST_F(PlotOpsTest, ClipUsesTwentyPlanesAndClearsThem)
{
    Leaves planes;
    // One plane more than MAX_CLIP_PLANES. The surplus plane is dropped without an error: the call
    // below still returns 0.
    for (int i = 0; i < 21; ++i)
        planes.push_back({POP_LEAF_CLIP_PLANE, {static_cast<float>(i), 0, 0}});
    add(POP_CLIP, planes);
    auto els = elements::record([&] { EXPECT_EQ(do_clip_ops(&ext, GEOMETRY, &node), 0); });
    // Each plane: set with flag 0, the plot drawn, set again with flag 1
    // (a plot with only clip operators has nothing more to execute).
    EXPECT_EQ(elements::count(els, RUV_EL_CLIP_PLANE), 2 * MAX_CLIP_PLANES);
    EXPECT_EQ(elements::count(els, RUV_EL_EXECUTE_STRUCT), MAX_CLIP_PLANES);
    ASSERT_FALSE(els.empty());
    // The clear has to come last, or whatever is drawn next would still be cut by the final plane.
    EXPECT_EQ(els.back()->type, RUV_EL_CLEAR_CLIP_PLANE);
    EXPECT_EQ(elements::int_value(els.back()), -1);
    // The extents are those of the plot.
    float min[3], max[3];
    ASSERT_EQ(get_plot_ops_limits(&ext, min, max, &node), 0);
    EXPECT_FLOAT_EQ(min[0], 0);
    EXPECT_FLOAT_EQ(max[0], 1);
}

TEST_F(PlotOpsTest, UnknownOperationsFail)
{
    // 42 matches no operator type. The node stays in the list for both calls, so each function has
    // to reject it and print its own message.
    add(42, {});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(do_plot_ops(&ext, GEOMETRY, &node), -1);
    EXPECT_EQ(do_clip_ops(&ext, GEOMETRY, &node), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Korvex Error: (do_plot_ops) -- Unknown plot operation\n"
              "Korvex Error: (do_clip_ops) -- Unknown clip operation\n");
    // Without operators the plot is executed once.
    node.options.pc.pops.count = 0;
    // Comparing the whole list of types, not just a count, also catches a stray transform or clip
    // element.
    EXPECT_EQ(elements::types(elements::record([&] { do_clip_ops(&ext, GEOMETRY, &node); })),
              (std::vector<int>{RUV_EL_EXECUTE_STRUCT}));
}

}  // namespace
