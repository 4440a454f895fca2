// The slice tool of a 3-D window: entering slice pick mode slices every
// plot through one plane with defined variables a100, a101 ...; the plane
// follows the view and stays inside the box; leaving gives the plots their
// variables back.  The logged slice commands come from korvexx itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "engine/data/expr.h"
#include "engine/windows/slicetool.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/display.h"
#include "tests/engine/engine_test_util.h"
#include "tests/wincmd/wincmd_test.h"

namespace {

class SliceTool : public CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        SetDisplay2dMode(0, 278);
        ResetPlotOptions(0);
        ResetSliceNameCounter(SLICE_NAME_FIRST);
        kvxtest::Ran r = run("open \"" + sample("quad.brek") +
                                                 "\"\nmesh var=rect3d\npc var=rect3d_lin\nplot mesh pc\n");
        ASSERT_EQ(r.err, "");
        ASSERT_EQ(GetDisplayRank(0), 3);
    }
    void TearDown() override
    {
        SetDisplay2dMode(0, 278);
        WindowsTest::TearDown();
    }
    static std::string var_of(int type)
    {
        PlotNode *p = FindPlot(0, type, 1);
        return p ? (type == PLOT_PC ? p->options.pc.var : p->options.mesh.var) : "";
    }
};

TEST_F(SliceTool, EnteringSlicesEveryPlotThroughTheMiddleOnce)
{
    EXPECT_EQ(run("winmode slicepick\n").err, "");
    EXPECT_EQ(GetSliceToolAxis(0), 3);
    EXPECT_FLOAT_EQ(GetSliceToolPosition(0), 0.5f);
    std::string pc = var_of(PLOT_PC), mesh = var_of(PLOT_MESH);
    EXPECT_TRUE((pc == "a100" && mesh == "a101") || (pc == "a101" && mesh == "a100")) << pc << " " << mesh;
    EXPECT_TRUE(defvar_exists("a100"));
    EXPECT_TRUE(defvar_exists("a101"));
    float coords[3];
    GetSliceToolPlaneCoords(coords);
    EXPECT_FLOAT_EQ(coords[2], 0.75f);   // z of the mesh runs from 0 to 1.5
    // The second time changes nothing: the mode stays, the slices too.
    EXPECT_EQ(run("winmode slicepick\n").err, "");
    EXPECT_EQ(var_of(PLOT_PC), pc);
    EXPECT_EQ(var_of(PLOT_MESH), mesh);
    // The slices are drawn: the plots are 2-D cuts of the 3-D data.
    EXPECT_EQ(FindPlot(0, PLOT_PC, 1)->status, 0);
    EXPECT_EQ(GetPickAsliceAllowed(0), 0);
}

TEST_F(SliceTool, TheAxisFollowsTheView)
{
    run("roty 180\nwinmode slicepick\n");
    EXPECT_EQ(GetSliceToolAxis(0), -3);
    run("winmode navigate\nroty 180\nroty 90\nwinmode slicepick\n");
    EXPECT_EQ(std::abs(GetSliceToolAxis(0)), 1);
}

TEST_F(SliceTool, DraggingStaysInsideTheBox)
{
    run("winmode slicepick\n");
    MoveSliceToolPlane(0, 5.0f);
    EXPECT_FLOAT_EQ(GetSliceToolPosition(0), SLICE_PLANE_MIN);
    MoveSliceToolPlane(0, -5.0f);
    EXPECT_FLOAT_EQ(GetSliceToolPosition(0), SLICE_PLANE_MAX);
    float coords[3];
    GetSliceToolPlaneCoords(coords);
    EXPECT_NEAR(coords[2], 1.5f * SLICE_PLANE_MAX, 1e-5);
    // Applying the moved plane reuses each plot's name.
    std::string pc = var_of(PLOT_PC);
    EXPECT_EQ(ApplySliceTool(0, 0, 0, 0), 0);
    EXPECT_EQ(var_of(PLOT_PC), pc);
}

TEST_F(SliceTool, LeavingRestoresTheVariables)
{
    run("winmode slicepick\n");
    ASSERT_NE(var_of(PLOT_PC), "rect3d_lin");
    EXPECT_EQ(run("winmode navigate\n").err, "");
    EXPECT_EQ(var_of(PLOT_PC), "rect3d_lin");
    EXPECT_EQ(var_of(PLOT_MESH), "rect3d");
    EXPECT_EQ(FindPlot(0, PLOT_PC, 1)->slice_name_set, 0);
    EXPECT_EQ(FindPlot(0, PLOT_PC, 1)->status, 0);
}

TEST_F(SliceTool, APlotMadeInTheModeIsSlicedToo)
{
    run("winmode slicepick\n");
    EXPECT_EQ(run("plot mesh\n").err, "");
    PlotNode *second = FindPlot(0, PLOT_MESH, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->slice_name_set, 1);
    EXPECT_EQ(std::string(second->options.mesh.var), second->slice_name);
}

TEST_F(SliceTool, ANameHoldingALineBreakIsRefused)
{
    PlotNode *pc = FindPlot(0, PLOT_PC, 1);
    std::strcpy(pc->options.pc.given, "rect3d_lin\nquit");
    ::testing::internal::CaptureStderr();
    int r = ApplySliceTool(0, 0, 0, 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, -1);
    EXPECT_NE(err.find("holds a line break"), std::string::npos) << err;
    EXPECT_EQ(GetPickAsliceAllowed(0), 1);
}

// The plane's label is its world coordinate, written as the slice made
// there writes it: "%f" where that keeps the value, more digits where "%f"
// would print 0.  A block of quarter zones four million units out either
// way (an origin of its own in the window) and one of 2^-26 zones at 0.
struct Placed {
    double offset, step;
    const char *label;   // of the plane through the middle of z; none: read back
};

class SliceToolPlaced : public CommandTest, public ::testing::WithParamInterface<Placed> {
protected:
    void TearDown() override
    {
        SetDisplay2dMode(0, 278);
        WindowsTest::TearDown();
    }
};

TEST_P(SliceToolPlaced, ThePlaneIsLabelledInWorldCoordinates)
{
    const Placed &c = GetParam();
    kvxtest::TempDir dir;
    const std::string path = dir.file("placed.brek");
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "placed", DB_HXF);
    ASSERT_NE(f, nullptr);
    // z from 2 to 5 steps: its middle, 3.5 steps, lies off the nodes.
    std::vector<float> x, z, v(4 * 4 * 3, 1.0f);
    for (int i = 0; i < 5; i++) x.push_back(static_cast<float>(c.offset + c.step * i));
    for (int k = 0; k < 4; k++) z.push_back(static_cast<float>(c.offset + c.step * (2 + k)));
    const int dims[3] = {5, 5, 4}, zdims[3] = {4, 4, 3};
    const void *coords[3] = {x.data(), x.data(), z.data()};
    ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "zv", "mesh", v.data(), zdims, 3, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
    ASSERT_EQ(DBClose(f), 0);
    SetDisplay2dMode(0, 278);
    ResetPlotOptions(0);
    ResetSliceNameCounter(SLICE_NAME_FIRST);
    ASSERT_EQ(run("open \"" + path + "\"\npc var=zv\nplot pc\nwinmode slicepick\n").err, "");
    ASSERT_EQ(GetSliceToolAxis(0), 3);
    const std::string label = SliceToolLabel(0);
    ASSERT_GE(label.size(), 3u);
    const std::string number = label.substr(1, label.size() - 2);
    if (c.label) {
        EXPECT_EQ(label, c.label);
    } else {
        EXPECT_EQ(static_cast<float>(std::stod(number)), static_cast<float>(c.offset + 3.5 * c.step)) << label;
    }
    // The slice the tool makes, as korvexx logs it, is made where the
    // label says.
    kvxtest::RunOptions o = kvxtest::headless_options(dir.path());
    o.input = "open placed.brek\npc var=zv\nplot pc\nwinmode slicepick\n";
    const kvxtest::RunResult r = kvxtest::run_engine(o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string log = kvxtest::read_file(dir.file("%korvex.log"));
    EXPECT_NE(log.find(" " + number + ", 0.000000 0.000000 1.000000, 3);\n"), std::string::npos) << log << label;
}

INSTANTIATE_TEST_SUITE_P(Places, SliceToolPlaced,
                         ::testing::Values(Placed{4e6, 0.25, "<4000000.875000>"},
                                           Placed{-4e6, 0.25, "<-3999999.125000>"},
                                           Placed{0, 1.0 / (1 << 26), nullptr}),
                         [](const ::testing::TestParamInfo<Placed> &i) {
                             return i.param.offset > 0 ? "far" : i.param.offset < 0 ? "far_minus" : "small";
                         });

// The slice commands as the log records them.
TEST(SliceToolLog, LogsOneDefinitionPerPlot)
{
    kvxtest::TempDir dir;
    kvxtest::RunResult r = run_korvexx(dir, {"quad.brek"}, {},
                                       "open quad.brek\npc var=rect3d_lin\nmesh var=rect3d\nplot pc mesh\n"
                                       "winmode slicepick\nwinmode slicepick\n");
    EXPECT_EQ(r.status, 0);
    std::string log = kvxtest::read_file(dir.file("%korvex.log"));
    const std::string first = "winmode slicepick\n"
                              "defvar a100 aslice(\"rect3d_lin\", 0.000000 0.000000 0.750000, 0.000000 0.000000 "
                              "1.000000, 3);\n"
                              "defvar a101 aslice(\"rect3d\", 0.000000 0.000000 0.750000, 0.000000 0.000000 "
                              "1.000000, 3);\n"
                              "winmode slicepick\n";
    EXPECT_NE(log.find(first), std::string::npos) << log;
}

}  // namespace
