// Views: the matrices and camera of 2-D and 3-D views against a numpy
// reference, the dscale clamps, locking, the refusal between 2-D and 3-D
// windows, and degenerate extents and zooms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "ruv/ruv.h"
#include "tests/windows/windows_fixture.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/view.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"

namespace {

// Gives the window one plot of the dimension with those extents.
PlotNode *plot_with_extents(int slot, int type, int nspace, std::initializer_list<float> e)
{
    // The six extents are the lower and upper limits of x, then y, then z; flat plots pass 0, 0
    // for z. Callers run UpdateWindowExtents afterwards, which brings the extents into the
    // window's view.
    PlotNode *p = NewPlot(slot, type);
    std::copy(e.begin(), e.end(), p->extents);
    p->nspace = nspace;
    return p;
}

void write_values(std::ofstream &out, const char *name, const float *v, int n)
{
    out << name;
    for (int i = 0; i < n; ++i)
        out << ' ' << static_cast<double>(v[i]);
    out << '\n';
}

TEST_F(WindowsTest, ViewMatricesMatchTheNumpyReference)
{
    std::string path = "/tmp/kvx_views_" + std::to_string(getpid()) + ".txt";
    std::ofstream out(path);
    // Nine significant digits are enough to write a float and read back the same value, so no
    // difference found by the script comes from the text.
    out.precision(9);

    // 2-D: a window twice as wide as tall keeps its aspect in the viewport.
    plot_with_extents(0, PLOT_PC, 2, {-1, 3, 0, 2, 0, 0});
    UpdateWindowExtents(0);
    const ViewState &v = GetDisplayState(0)->view;
    ASSERT_EQ(GetDisplayRank(0), 2);
    write_values(out, "2d_window", v.window, 4);
    write_values(out, "2d_viewport", v.viewport, 4);

    // 3-D: extents, longitude and latitude give the camera.
    EmptyFrames(0);
    ResetDataExtents(0);
    plot_with_extents(0, PLOT_BND, 3, {0, 2, -1, 1, 0, 4});
    UpdateWindowExtents(0);
    ASSERT_EQ(GetDisplayRank(0), 3);
    SetViewLongitude(0, 30);
    SetViewLatitude(0, 20);
    write_values(out, "3d_box", v.extents, 6);
    float angles[2] = {v.longitude, v.latitude};
    write_values(out, "3d_angles", angles, 2);
    write_values(out, "3d_vrp", v.vrp, 3);
    write_values(out, "3d_vpn", v.vpn, 3);
    write_values(out, "3d_vup", v.vup, 3);
    write_values(out, "3d_prp", v.prp, 3);
    write_values(out, "3d_window", v.window, 4);
    float planes[3] = {v.view_plane, v.back_plane, v.front_plane};
    write_values(out, "3d_planes", planes, 3);

    // Zoom, pan and rotations about a centre, composed in order.
    EXPECT_EQ(ZoomView3d(0, 2), 1);
    EXPECT_EQ(PanView(0, 0.1f, 0.2f), 1);
    // This is the middle of the box: x from 0 to 2 gives 1, y from -1 to 1 gives 0, z from 0 to 4
    // gives 2. It must be set before the rotations that turn about it.
    float centre[3] = {1, 0, 2};
    SetViewCenter3d(0, 1, centre);
    write_values(out, "centre", v.center, 3);
    EXPECT_EQ(RotateView(0, 30, 'x'), 1);
    EXPECT_EQ(RotateView(0, 45, 'y'), 1);
    EXPECT_EQ(RotateView(0, -60, 'z'), 1);
    write_values(out, "mapping", v.mapping_matrix, 16);
    write_values(out, "rotation", v.rotation_matrix, 16);

    // Many turns show the literal degree factor.
    SetViewLongitude(0, 30);   // back to identity matrices
    // 36000 degrees are 100 full turns, which would give the identity again with an exact factor.
    // A small error in the factor from degrees to radians grows with the angle and becomes visible
    // in the matrix.
    RotateView(0, 36000, 'x');
    write_values(out, "turns", v.rotation_matrix, 16);
    // The file has to be closed before the script runs, or values still in the buffer would be
    // missing from it.
    out.close();

    std::string command = std::string(KVX_PYTHON_EXE) + " " + KVX_SOURCE_DIR "/tests/windows/views_vs_numpy.py " + path;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::remove(path.c_str());
}

TEST_F(WindowsTest, TheDepthOffsetOfViewTwoFollowsZoomAndMapping)
{
    plot_with_extents(0, PLOT_BND, 3, {0, 1, 0, 1, 0, 1});
    UpdateWindowExtents(0);
    ZoomView3d(0, 2);
    ApplyView(0);
    const ViewRep *one = GetAppliedViewRep(0, 1), *two = GetAppliedViewRep(0, 2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // The zoom of 2 halves the offset. clip[5] of view 1 is 1 - k and clip[4] of view 2 is k, so a
    // larger zoom brings them closer to 1 and 0.
    float k = GetViewIndexOffset() / 2 / 1;   // mapping[0][0] is 2 after zoom3 2
    EXPECT_NEAR(one->clip[5], 1 - k, 1e-7);
    EXPECT_NEAR(two->clip[4], k, 1e-7);
    const ViewRep *triad = GetAppliedViewRep(0, 3);
    ASSERT_NE(triad, nullptr);
    EXPECT_EQ(triad->clip[1], 0.2f);
    EXPECT_EQ(GetAppliedViewRep(0, 4), nullptr);
}

// With its workstation open, a window's views, palette and lights reach
// Ruv as they are built.
TEST_F(WindowsTest, AnOpenWorkstationReceivesTheViewsPaletteAndLights)
{
    // The attributes are set before the opening. A machine that cannot open an off-screen
    // workstation skips the test instead of failing it.
    PSetWorkstationAttr(1, -1, -1, 64, 64, "windows");
    if (POpenWorkstation(1, nullptr, RUV_DRIVER_OFFSCREEN) != 0)
        GTEST_SKIP() << "no off-screen workstation";
    plot_with_extents(0, PLOT_BND, 3, {0, 1, 0, 2, 0, 3});
    UpdateWindowExtents(0);
    RotateView(0, 20, 'y');
    // View 0 is Ruv's own screen view, which it keeps.
    for (int index = 1; index <= 3; ++index) {
        const ViewRep *rep = GetAppliedViewRep(0, index);
        ASSERT_NE(rep, nullptr);
        int error = 1, update = 0, xy = 0, back = 0, front = 0;
        float orientation[16], mapping[16], clip[6];
        // The values are asked back from Ruv and compared with the window's own record of each
        // view. error starts at 1, so the 0 has to come from the call.
        PInquireViewRep3(1, index, 0, &error, &update, orientation, mapping, clip, &xy, &back, &front);
        EXPECT_EQ(error, 0) << "view " << index;
        for (int i = 0; i < 16; ++i) {
            EXPECT_FLOAT_EQ(orientation[i], rep->orientation[i]) << "view " << index;
            EXPECT_FLOAT_EQ(mapping[i], rep->mapping[i]) << "view " << index;
        }
    }
    LoadColorTable(0, "rainbow");
    float r[256], g[256], b[256];
    int error = 1;
    PInquireColorTable(1, 0, 256, &error, r, g, b);
    EXPECT_EQ(error, 0);
    const ViewState &v = GetDisplayState(0)->view;
    EXPECT_EQ(r[200], v.palette[0][200]);
    EXPECT_EQ(b[40], v.palette[2][40]);
    PCloseWorkstation(1);
}

TEST_F(WindowsTest, EventModesFollowRankAndWindowMode)
{
    UpdateWindowEventMode(0);
    EXPECT_EQ(GetDisplayEventMode(0), 6) << "no valid extents";
    // The same window mode can give another event mode in 3-D: 170 gives 3 on a flat window and 0
    // on a 3-D one, 153 gives 3 and 5, while 168 gives 4 in each rank. The rank 1 rows give what
    // the flat rows give.
    struct Case {
        int dimension, mode, event;
    } cases[] = {
        {2, 278, 1}, {2, 152, 2}, {2, 154, 2}, {2, 168, 4}, {2, 170, 3}, {2, 153, 3},
        {3, 278, 0}, {3, 170, 0}, {3, 153, 5}, {3, 168, 4}, {3, 152, 2}, {1, 168, 4}, {1, 278, 1},
    };
    for (const Case &c : cases) {
        clear(0);
        plot_with_extents(0, c.dimension == 3 ? PLOT_BND : PLOT_PC, c.dimension, {0, 1, 0, 1, 0, 1});
        SetDisplay2dMode(0, c.mode);
        UpdateWindowExtents(0);
        EXPECT_EQ(GetDisplayEventMode(0), c.event) << c.dimension << " " << c.mode;
    }
}

TEST_F(WindowsTest, PanfOnA3dWindowDropsZoomPanAndRotations)
{
    plot_with_extents(0, PLOT_BND, 3, {0, 1, 0, 1, 0, 1});
    UpdateWindowExtents(0);
    ZoomView3d(0, 3);
    PanView(0, 0.2f, 0);
    RotateView(0, 40, 'z');
    SetViewPan(0, 0.1f, 0.3f);
    const ViewState &v = GetDisplayState(0)->view;
    // In a 4 by 4 matrix the indexes 0, 5, 10 and 15 form the diagonal, so i % 5 == 0 describes
    // the identity.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(v.mapping_matrix[i], i % 5 == 0 ? 1 : 0);
        EXPECT_EQ(v.rotation_matrix[i], i % 5 == 0 ? 1 : 0);
    }
    EXPECT_EQ(v.panx, 0.1f);
    // The pan is scaled by the box: a cube of side 1 has a diagonal of sqrt(3), so a pan of 0.3
    // gives -0.3 * 2 * 1.732, about -1.039.
    EXPECT_NEAR(v.prp[1], -0.3 * 2 * std::sqrt(3.0), 1e-5);
}

TEST_F(WindowsTest, AutoscaleOffFreezesTheAutomaticLimitsOfTheRank)
{
    plot_with_extents(0, PLOT_PC, 2, {1, 5, 2, 4, 0, 0});
    UpdateWindowExtents(0);
    SetAutoscale(1, 0);
    const ViewState &v = GetDisplayState(0)->view;
    // Switching off keeps the numbers found so far and marks them with mode 2; window2d[1] is the
    // upper x limit, 5. Switching on again returns to mode 0.
    EXPECT_EQ(v.window2d_mode, 2);
    EXPECT_EQ(v.window2d[1], 5);
    EXPECT_EQ(GetAutoscaleFlag(1), 0);
    SetAutoscale(1, 1);
    EXPECT_EQ(v.window2d_mode, 0);
    SetViewWindow2d(0, 1, 0, 2, 0, 8);
    // The limits were x 0 to 2 and y 0 to 8; after the flip the window holds 0 to 8 first. vpn[2]
    // is then -1, as exchanging two axes mirrors the picture unless it is seen from the other
    // side.
    SetViewFlipXY(0, 1);
    EXPECT_EQ(std::vector<float>(v.window2d, v.window2d + 4), (std::vector<float>{0, 8, 0, 2}))
        << "a user window is swapped";
    EXPECT_EQ(v.vpn[2], -1);
}

TEST_F(WindowsTest, DscaleIsClampedWithAWarning)
{
    plot_with_extents(0, PLOT_BND, 3, {0, 1, 0, 1, 0, 1});
    UpdateWindowExtents(0);
    struct Case {
        float given, stored;
        const char *warning_start;
    } cases[] = {
        {1, 1.7142857f, "Korvex Warning: The specified dscale is too small"},
        {3000, 995, "Korvex Warning: The specified dscale is too large"},
        {2, 2, ""},
    };
    for (const Case &c : cases) {
        SetViewPerspective(0, 1, c.given);
        // The capture wraps ResetView3d, since the warning is written when the view is set up: 1
        // is raised to 1.7142857, 3000 is lowered to 995 and 2 is kept.
        Output o = capture([] { ResetView3d(0); });
        EXPECT_EQ(GetViewDscale(0), c.stored) << c.given;
        EXPECT_EQ(o.err.rfind(c.warning_start, 0), 0u) << o.err;
    }
}

TEST_F(WindowsTest, LockedWindowsOfOneRankFollowEachOther)
{
    winnew(1);
    winnew(2);
    // Windows 0 and 1 share rank 3 and are both locked, so turning 0 must turn 1. Window 2 is
    // locked too but flat; it takes no part, and its limits are read before and after to show it.
    for (int s : {0, 1}) {
        plot_with_extents(s, PLOT_BND, 3, {0, 1, 0, 1, 0, 1});
        UpdateWindowExtents(s);
        SetViewLock(s, 1);
    }
    plot_with_extents(2, PLOT_PC, 2, {0, 1, 0, 1, 0, 0});
    UpdateWindowExtents(2);
    SetViewLock(2, 1);
    float before[4];
    GetView2dWindow(2, &before[0], &before[1], &before[2], &before[3]);
    RotateView(0, 30, 'y');
    const float *r0 = GetDisplayState(0)->view.rotation_matrix, *r1 = GetDisplayState(1)->view.rotation_matrix;
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(r0[i], r1[i]);
    float after[4];
    GetView2dWindow(2, &after[0], &after[1], &after[2], &after[3]);
    EXPECT_EQ(std::vector<float>(before, before + 4), std::vector<float>(after, after + 4))
        << "a locked 2-D window is not changed by a 3-D one";
    EXPECT_EQ(GetActiveDisplay(), 0);

    Output o = capture([] { EXPECT_EQ(CopyView(0, 2), 0); });
    EXPECT_EQ(o.err,
              "Korvex Error: You can't copy views between windows that have different 'dimensions'.  For "
              "example, if one window contains 2D plots and the other contains 3D plots, you can't copy views "
              "between them.\n");
}

// The source of a 3-D copy is set up with the target's extents and centre
// for the copy, and gets its own camera back afterwards.
TEST_F(WindowsTest, A3dViewCopyRestoresTheSourcesCamera)
{
    winnew(1);
    plot_with_extents(0, PLOT_BND, 3, {0, 1, 0, 1, 0, 1});
    UpdateWindowExtents(0);
    plot_with_extents(1, PLOT_BND, 3, {0, 10, 0, 10, 0, 10});
    UpdateWindowExtents(1);
    float centre[3] = {5, 5, 5};
    SetViewCenter3d(1, 1, centre);
    RotateView(0, 25, 'x');
    ZoomView3d(0, 1.5f);
    const ViewState &s = GetDisplayState(0)->view, &t = GetDisplayState(1)->view;
    // A copy by value is needed here: s refers to the live state, which CopyView changes for a
    // while.
    ViewState before = s;
    EXPECT_EQ(CopyView(0, 1), 1);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(t.rotation_matrix[i], s.rotation_matrix[i]);
        EXPECT_EQ(t.mapping_matrix[i], s.mapping_matrix[i]);
    }
    EXPECT_EQ(t.center_set, 1) << "the target keeps its centre flag";
    // The target's camera was made for its own extents (a box 10 wide).
    EXPECT_NEAR(t.vrp[0], 5, 1e-5);
    // A cube of side 10 has a diagonal of sqrt(300), about 17.32, which sets the back plane; the
    // diagonal of the source's unit cube is only about 1.73.
    EXPECT_NEAR(t.back_plane, -std::sqrt(300.0), 1e-4);
    // The source's camera is its own again.
    EXPECT_EQ(std::vector<float>(s.vrp, s.vrp + 3), std::vector<float>(before.vrp, before.vrp + 3));
    EXPECT_EQ(std::vector<float>(s.window, s.window + 4), std::vector<float>(before.window, before.window + 4));
    EXPECT_EQ(s.back_plane, before.back_plane);
    EXPECT_EQ(s.center_set, before.center_set);
    EXPECT_EQ(std::vector<float>(s.extents, s.extents + 6), std::vector<float>(before.extents, before.extents + 6));
}

TEST_F(WindowsTest, DegenerateExtentsAndZoomsNeverDivideByZero)
{
    const ViewRep *before = nullptr;
    // The x extent runs from 2 to 2. Fitting the aspect would divide by that width, so the
    // viewport must stay the full one of its slot.
    plot_with_extents(0, PLOT_PC, 2, {2, 2, 1, 3, 0, 0});
    Output o = capture([] { UpdateWindowExtents(0); });
    const ViewState &v = GetDisplayState(0)->view;
    float vp[4];
    GetSlotViewport(0, &vp[0], &vp[1], &vp[2], &vp[3]);
    EXPECT_EQ(std::vector<float>(v.viewport, v.viewport + 4), std::vector<float>(vp, vp + 4))
        << "a window without width keeps its viewport";
    (void)before;

    EmptyFrames(0);
    ResetDataExtents(0);
    // All three sides are 0 here, and so is the diagonal of the box; the window limits must still
    // come out as finite numbers.
    plot_with_extents(0, PLOT_BND, 3, {1, 1, 1, 1, 1, 1});
    o = capture([] { UpdateWindowExtents(0); });
    for (float w : v.window)
        EXPECT_TRUE(std::isfinite(w));
    // A factor of 0 is refused: the call returns 0 and zoom stays 1. ZoomView3d does the same for
    // the matrix, whose first element stays 1.
    o = capture([] { EXPECT_EQ(SetViewZoomFactor3d(0, 0), 0); });
    EXPECT_EQ(o.err, "Korvex Error: (zoomf3) -- the zoom factor must be greater than 0; nothing done.\n");
    EXPECT_EQ(v.zoom, 1);
    o = capture([] { EXPECT_EQ(ZoomView3d(0, 0), 0); });
    EXPECT_EQ(v.mapping_matrix[0], 1);
    o = capture([] { EXPECT_EQ(domain(0, 1, 2, 2), 0); });
    EXPECT_EQ(o.err, "Korvex Error: (domain) -- min >= max; nothing done.\n");
    o = capture([] { EXPECT_EQ(range(0, 1, 3, 1), 0); });
    EXPECT_EQ(o.err, "Korvex Error: (range) -- min >= max; nothing done.\n");
}

TEST_F(WindowsTest, ViewportsAreCheckedOnFlatWindowsOnly)
{
    // 1.2 lies beyond 1, the upper end of the viewport range. No plot exists yet, so the window is
    // not 3-D and the check applies.
    Output o = capture([] { viewport(0, 0.1f, 1.2f, 0.1f, 0.9f); });
    EXPECT_EQ(o.err, "Korvex Error: (viewport) -- invalid viewport.\n");
    plot_with_extents(0, PLOT_BND, 3, {0, 1, 0, 1, 0, 1});
    UpdateWindowExtents(0);
    o = capture([] { viewport(0, 0.1f, 1.2f, 0.1f, 0.9f); });
    EXPECT_EQ(o.err, "") << "ignored on a 3-D window";
    o = capture([] { Reset(275); });
    float vp[4];
    GetSlotViewport(0, &vp[0], &vp[1], &vp[2], &vp[3]);
    EXPECT_EQ(std::vector<float>(vp, vp + 4), (std::vector<float>{0.25f, 0.95f, 0.2f, 0.9f}));
    o = capture([] { Show(274); });
    // rfind with position 0 asks whether the output starts with this text; the rest of the matrix
    // is left out of the comparison.
    EXPECT_EQ(o.out.rfind("View Information:\nRank = 3\nRotation = 1 0 0 0 0 1 0 0", 0), 0u);
    EXPECT_NE(o.out.find("Center3 = off\n"), std::string::npos);
    EXPECT_NE(o.out.find("Viewport = 0.25 0.95 0.2 0.9\nTimeformat = %-10g\n"), std::string::npos);
}

}  // namespace
