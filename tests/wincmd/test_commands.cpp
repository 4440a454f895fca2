// The window, view, rendering and colour commands run as typed statements
// in process, checked against the state they leave in the windows; and the
// lines the engine prints for the front end (-v), from korvexx itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/data/matrix.h"
#include "engine/windows/lights.h"
#include "engine/windows/view.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "tests/engine/engine_test_util.h"
#include "tests/wincmd/wincmd_test.h"

namespace {

// Types command lines into the engine and compares the window state they leave, such as views,
// palettes, lights and colour tables, with expected values. Commands count windows from 1 while
// the state is indexed by slot from 0, so window 2 is slot 1. The fixture starts slots 0 and 1
// with rank 2 and unlocked views, and tests of 3-D views raise the rank to 3 themselves. Refusals
// are checked twice, by the error text and by the state left untouched. The final test runs
// korvexx as a program and searches its output.
class WindowCommands : public CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        for (int slot = 0; slot < 2; ++slot) {
            SetDisplayRank(slot, 2);
            SetViewLock(slot, 0);
        }
    }
    static ViewState &view(int slot) { return GetDisplayState(slot)->view; }
};

TEST_F(WindowCommands, WindelActivatesTheLowestOtherWindow)
{
    // Slots 0, 1 and 2 now exist with 2 active. Deleting window 2 removes slot 1, which is not the
    // active one, and slot 0 still becomes active.
    run("winnew\nwinnew\n");
    ASSERT_EQ(GetActiveDisplay(), 2);
    auto r = run("windel 2\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(GetActiveDisplay(), 0);
    EXPECT_FALSE(DisplayExists(1));
    EXPECT_TRUE(DisplayExists(2));
}

TEST_F(WindowCommands, WinnewWithSixteenWindowsIsSilent)
{
    EXPECT_EQ(run("winnum 16\n").err, "");
    int count = 0;
    // The caller owns the returned array and must free it; only the count matters here.
    std::free(ListDisplays(&count));
    ASSERT_EQ(count, 16);
    auto r = run("winnew\n");
    EXPECT_EQ(r.out + r.err, "");
    std::free(ListDisplays(&count));
    EXPECT_EQ(count, 16);
}

TEST_F(WindowCommands, WinsetNocopyMakesAWindowActiveWithoutItsFirstActivation)
{
    run("winnew\nwinset 1\n");
    auto r = run("winset 2 nocopy\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(GetActiveDisplay(), 1);
    // Slot 1 is active before this line, so a misspelt option that still switched windows would
    // show up as slot 0.
    r = run("winset 1 nocpy\n");
    EXPECT_NE(r.err.find("optional argument called 'nocopy'"), std::string::npos);
    EXPECT_EQ(GetActiveDisplay(), 1);
}

TEST_F(WindowCommands, LockedViewsFollowARotation)
{
    run("winnew\nwinset 1\n");
    SetDisplayRank(0, 3);
    SetDisplayRank(1, 3);
    EXPECT_EQ(run("lock view 1 2\nrotx 30\n").err, "");
    EXPECT_EQ(view(0).view_lock, 1);
    EXPECT_EQ(view(1).view_lock, 1);
    // The matrices are compared bit for bit, so the locked window must hold exactly the same
    // floats, not merely close ones.
    EXPECT_EQ(std::memcmp(view(0).rotation_matrix, view(1).rotation_matrix, sizeof(float) * 16), 0);
    // Element 5 is row 1, column 1, the cosine of a turn about x: 1 in an unturned matrix, about
    // 0.866 after 30 degrees.
    EXPECT_NE(view(0).rotation_matrix[5], 1.0f);
    run("unlock view 2\nroty 20\n");
    EXPECT_NE(std::memcmp(view(0).rotation_matrix, view(1).rotation_matrix, sizeof(float) * 16), 0);
}

TEST_F(WindowCommands, CopyattCopiesGroupsUpToABadWord)
{
    run("winnew\nwinset 1\n");
    SetDisplayRank(0, 3);
    SetDisplayRank(1, 3);
    run("bg 0.25 0.5 0.75\nlightsrc 3 on ambient 0.5 0.5 0.5\nrotx 40\n");
    // Words are taken from left to right: palette is copied, bogus stops the command, and view
    // after it is never reached.
    auto r = run("copyatt 1 2 palette bogus view\n");
    EXPECT_NE(r.err.find("\"bogus\" is an invalid string"), std::string::npos);
    // The palette is indexed by component, then colour, so [2][0] is the blue of the background,
    // 0.75 from the bg line.
    EXPECT_EQ(view(1).palette[2][0], 0.75f);
    EXPECT_NE(view(1).rotation_matrix[5], view(0).rotation_matrix[5]);
    EXPECT_EQ(view(1).lights[2].on, 0);
    EXPECT_EQ(run("copyatt 1 2 lighting view\n").err, "");
    EXPECT_EQ(view(1).lights[2].on, 1);
    EXPECT_EQ(view(1).lights[2].type, 1);
    EXPECT_FLOAT_EQ(view(1).rotation_matrix[5], view(0).rotation_matrix[5]);
}

TEST_F(WindowCommands, LightsrcFormsSetTheLightRecord)
{
    // Numbers fill the colour first and then the direction, and a group begun but not finished is
    // padded with 0: "0.5 0.25" gives blue 0, and "0 1 0 1 2" gives direction 1 2 0. With no
    // direction typed it is 0 0 -1. Type 1 is ambient, type 2 a light with a direction.
    struct Case {
        const char *statement;
        int n, on, type, eye;
        float color[3], direction[3];
    } cases[] = {
        {"lightsrc 1 on ambient red", 1, 1, 1, 0, {1, 0, 0}, {0, 0, -1}},
        {"lightsrc 3 on dir 1 1 1 0 0 -1", 3, 1, 2, 0, {1, 1, 1}, {0, 0, -1}},
        {"lightsrc 3 on eye red", 3, 1, 2, 1, {1, 0, 0}, {0, 0, 1}},   // the window keeps an eye light's z negated
        {"lightsrc 4 on infinite 0.5 0.25", 4, 1, 2, 0, {0.5f, 0.25f, 0}, {0, 0, -1}},
        {"lightsrc 5 on directional 0 1 0 1 2", 5, 1, 2, 0, {0, 1, 0}, {1, 2, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(std::string(c.statement) + "\n").err, "") << c.statement;
        const LightSource &l = view(0).lights[c.n - 1];
        EXPECT_EQ(l.on, c.on) << c.statement;
        EXPECT_EQ(l.type, c.type) << c.statement;
        EXPECT_EQ(l.eye, c.eye) << c.statement;
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(l.color[i], c.color[i]) << c.statement;
            EXPECT_FLOAT_EQ(l.direction[i], c.direction[i]) << c.statement;
        }
    }
}

TEST_F(WindowCommands, LightsrcWithoutAKindChangesOnlyTheSwitch)
{
    run("lightsrc 3 on eye red\n");
    LightSource before = view(0).lights[2];
    EXPECT_EQ(run("lightsrc 3 off\n").err, "");
    LightSource after = view(0).lights[2];
    EXPECT_EQ(after.on, 0);
    // With the switch put back, the two records must match byte for byte, which covers the colour,
    // direction and kind at once.
    after.on = before.on;
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(WindowCommands, RefusedLightsrcChangesNothing)
{
    // The whole array is saved, so a refused number that wrote into some other light's record
    // would be noticed too.
    LightSource before[MAX_LIGHTS];
    std::memcpy(before, view(0).lights, sizeof before);
    for (const char *s : {"lightsrc 9 on red\n", "lightsrc 0 off\n", "lightsrc 1 on spot red\n"})
        EXPECT_NE(run(s).err, "") << s;
    EXPECT_EQ(std::memcmp(before, view(0).lights, sizeof before), 0);
}

TEST_F(WindowCommands, DepthcueStopsAtTheFirstRefusal)
{
    // Both values differ from the ones typed below, so a setting that was wrongly applied can be
    // told from one left alone.
    SetDepthCueStart(0.3f);
    SetDepthCueEnd(0.7f);
    auto r = run("depthcue end=0.5 start=2 fade=4\n");
    EXPECT_NE(r.err.find("Argument to 'start' must be in the range 0..1."), std::string::npos);
    EXPECT_FLOAT_EQ(GetDepthCueStart(), 0.3f);
    // start is judged before end: the end stays as it was.
    EXPECT_FLOAT_EQ(GetDepthCueEnd(), 0.7f);
    EXPECT_EQ(run("depthcue start=0.25 end=0.5 fade=2\n").err, "");
    EXPECT_FLOAT_EQ(GetDepthCueStart(), 0.25f);
    EXPECT_FLOAT_EQ(GetDepthCueEnd(), 0.5f);
    // A fade of 2 is accepted, so the 0..1 range that binds start does not apply to it.
    EXPECT_FLOAT_EQ(GetDepthCueFade(), 2.0f);
}

TEST_F(WindowCommands, RendererOffsetAcceptsItsBoundsAndJudgesEachOptionAlone)
{
    EXPECT_EQ(run("renderer offset=0.2\n").err, "");
    // The upper bound 0.2 is itself allowed, as is 0 further down; 0.25 and -0.1 fall just
    // outside.
    EXPECT_FLOAT_EQ(GetViewIndexOffset(), 0.2f);
    EXPECT_NE(run("renderer offset=0.25\n").err, "");
    EXPECT_NE(run("renderer offset=-0.1\n").err, "");
    EXPECT_FLOAT_EQ(GetViewIndexOffset(), 0.2f);
    // Unlike depthcue, a bad option does not stop the others: dither is refused and offset=0 still
    // takes effect.
    auto r = run("renderer dither=floyd offset=0\n");
    EXPECT_NE(r.err.find("Invalid dither option."), std::string::npos);
    EXPECT_FLOAT_EQ(GetViewIndexOffset(), 0.0f);
}

TEST_F(WindowCommands, BackgroundForegroundAndInvert)
{
    run("bg 0 0 0\nfg 1 1 1\n");
    EXPECT_EQ(view(0).palette[0][0], 0.0f);
    // One component out of range refuses the whole colour, so blue stays 0 rather than being
    // clamped to 1.
    EXPECT_NE(run("bg 1 1 1.5\n").err, "");
    EXPECT_EQ(view(0).palette[2][0], 0.0f);
    // Entry 0 is the background and entry 1 the foreground. Their reds go from 0 and 1 to 1 and 0,
    // and the second invert brings them back.
    run("invert\n");
    EXPECT_EQ(view(0).palette[0][0], 1.0f);
    EXPECT_EQ(view(0).palette[0][1], 0.0f);
    run("invert\n");
    EXPECT_EQ(view(0).palette[0][0], 0.0f);
    EXPECT_EQ(view(0).palette[0][1], 1.0f);
}

TEST_F(WindowCommands, ColordefScalesAndNames)
{
    EXPECT_EQ(run("colordef 5 1 0.5 0\n").err, "");
    // Colour 5 is kept in palette entry 6, one further on, and the name lookup below returns that
    // same entry number.
    EXPECT_FLOAT_EQ(view(0).palette[1][6], 0.5f);
    // The fourth number is a scale that divides the other three: 2 1 0 over 2 gives 1, 0.5, 0.
    EXPECT_EQ(run("colordef 5 2 1 0 2 orangey\n").err, "");
    EXPECT_FLOAT_EQ(view(0).palette[0][6], 1.0f);
    EXPECT_FLOAT_EQ(view(0).palette[1][6], 0.5f);
    EXPECT_EQ(ColorNameToIndex(0, "orangey"), 6);
    // A number that does not scan is refused, not taken as 0.
    auto r = run("colordef 5 0.25 half 0\n");
    EXPECT_NE(r.err.find("arg-3 `half' of function `colordef' is not a number"), std::string::npos) << r.err;
    // Red was typed as a valid 0.25 but is still 1, so the arguments before the bad one are not
    // applied either.
    EXPECT_FLOAT_EQ(view(0).palette[0][6], 1.0f);
}

TEST_F(WindowCommands, DefctSortsAndFixesTheEnds)
{
    // Each point is four numbers, a position and then red, green and blue. A first position other
    // than 0 is moved to 0 and the last one is kept: t1 goes from 0.5..0.8 to 0..0.8. When the
    // first is already 0, the last is moved to 1 instead, as in t2.
    struct Case {
        const char *name, *colors;
        float first, last;
    } cases[] = {
        {"t1", "0.5 0 0 1 0.8 1 0 0", 0, 0.8f},
        {"t2", "0 0 0 1 0.8 1 0 0", 0, 1},
        {"t3", "0.9 1 0 0 0.2 0 0 1", 0, 0.9f},
    };
    for (const Case &c : cases) {
        std::string statement = std::string("defct ") + c.name + " colors={" + c.colors + "}";
        EXPECT_EQ(run(statement + "\n").err, "") << statement;
        const ColorTable *t = ColorTableFind(c.name);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->count, 2);
        // The points lie flat in one array, four values each, so index 4 is the position of the
        // second point.
        EXPECT_FLOAT_EQ(t->points[0], c.first) << statement;
        EXPECT_FLOAT_EQ(t->points[4], c.last) << statement;
    }
    // t3 was sorted: blue first.
    EXPECT_FLOAT_EQ(ColorTableFind("t3")->points[3], 1.0f);
}

TEST_F(WindowCommands, ViewSettings)
{
    run("vp 0.2 0.8 0.3 0.9\n");
    float v[4];
    GetSlotViewport(0, &v[0], &v[1], &v[2], &v[3]);
    EXPECT_FLOAT_EQ(v[0], 0.2f);
    EXPECT_EQ(run("vp full\n").err, "");
    GetSlotViewport(0, &v[0], &v[1], &v[2], &v[3]);
    // A full viewport is not 0 to 1 but leaves a margin, 0.1 to 0.95 on both axes.
    EXPECT_FLOAT_EQ(v[0], 0.1f);
    EXPECT_FLOAT_EQ(v[1], 0.95f);
    EXPECT_FLOAT_EQ(v[2], 0.1f);
    EXPECT_FLOAT_EQ(v[3], 0.95f);

    float d = GetViewDscale(0);
    // The bare word turns perspective on, and switching it off and on again must not disturb
    // dscale.
    run("perspective off\nperspective\n");
    EXPECT_EQ(GetViewPerspective(0), 1);
    EXPECT_FLOAT_EQ(GetViewDscale(0), d);
    run("perspective off dscale=2\n");
    EXPECT_EQ(GetViewPerspective(0), 0);
    EXPECT_FLOAT_EQ(GetViewDscale(0), 2.0f);

    SetDisplayRank(0, 3);
    run("center3 1 2 3\n");
    EXPECT_EQ(view(0).center_set, 1);
    run("center3 off\n");
    EXPECT_EQ(view(0).center_set, 0);
    run("navigate bbox\n");
    EXPECT_EQ(GetViewNavigate(0), 1);
    run("navigate normal\n");
    EXPECT_EQ(GetViewNavigate(0), 0);
    float before[16];
    std::memcpy(before, view(0).rotation_matrix, sizeof before);
    // The second number is a repeat count; zero repeats is accepted without an error and turns
    // nothing.
    EXPECT_EQ(run("rotx 10 0\n").err, "");
    EXPECT_EQ(std::memcmp(before, view(0).rotation_matrix, sizeof before), 0);
    run("rotz 90 2\n");
    // Two turns of 90 degrees make 180, whose cosine is -1.
    EXPECT_NEAR(view(0).rotation_matrix[0], -1.0f, 1e-5);
}

// Whether the picture of a window's plots can be mapped back to the world
// (labels culled, points picked), as its applied views say.
bool plot_views_invertible(int slot)
{
    // Only applied views 1 and 2 are tested, while view_snapshot also records view 3. A missing
    // view counts as not invertible.
    for (int index = 1; index <= 2; ++index) {
        const ViewRep *r = GetAppliedViewRep(slot, index);
        if (!r)
            return false;
        float m[16], inverse[16];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // The sum is kept in float on purpose of the check: 1e20 times 1e20 is past the
                // float limit of about 3.4e38, becomes infinite and is caught below.
                float sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += r->orientation[4 * i + k] * r->mapping[4 * k + j];
                m[4 * i + j] = sum;
            }
        if (matrix_invert4(m, inverse) != 0)
            return false;
        // An inversion can report success and still hold infinite or undefined entries, so each
        // one is looked at.
        for (float x : inverse)
            if (!std::isfinite(x))
                return false;
    }
    return true;
}

// Zooms multiply, and a view zoomed far enough in or out no longer maps
// back to the world: such a zoom is refused and the view stays as it was;
// zooms within reach go on working, in and out.
TEST_F(WindowCommands, AZoomThatWouldMakeTheViewSingularIsRefused)
{
    SetDisplayRank(0, 3);
    ApplyView(0);
    // The repeats are enough to leave float range if nothing were refused: two zooms of 1e20 make
    // 1e40, 600 of 1.2 make about 3e47, and 600 of 0.8 about 1e-58, below the smallest float.
    struct Case {
        const char *line;
        int repeats;
        const char *back;   // a zoom towards the start, taken after
    } cases[] = {{"zoom3 1e20\n", 2, "zoom3 0.5\n"},
                 {"zoom3 1e-20\n", 4, "zoom3 2\n"},
                 {"zoom3 1.2\n", 600, "zoom3 0.5\n"},
                 {"zoom3 0.8\n", 600, "zoom3 2\n"}};
    for (const Case &c : cases) {
        run("panf 0 0\n");   // the starting view again
        int refused = 0;
        for (int i = 0; i < c.repeats; ++i) {
            float before[16];
            std::memcpy(before, view(0).mapping_matrix, sizeof before);
            std::string err = run(c.line).err;
            if (!err.empty()) {
                ++refused;
                // Searching backwards from position 0 can match only at the start, so this tests
                // for a prefix.
                EXPECT_EQ(err.rfind("Korvex Error: (zoom3) -- zooming by ", 0), 0u) << err;
                EXPECT_NE(err.find(" would make the view singular; nothing done.\n"), std::string::npos) << err;
                EXPECT_EQ(std::memcmp(before, view(0).mapping_matrix, sizeof before), 0) << c.line;
            }
            // Checked after each step, accepted or refused, so a singular view cannot slip in on
            // the way to the limit.
            ASSERT_TRUE(plot_views_invertible(0)) << c.line << " step " << i;
        }
        // Without at least one refusal the case never reached the limit and would prove nothing.
        EXPECT_GT(refused, 0) << c.line;
        EXPECT_EQ(run(c.back).err, "") << c.line;
        EXPECT_TRUE(plot_views_invertible(0)) << c.line;
    }
    // There is no reset before this: it starts from the far zoomed-out view left by the last case.
    EXPECT_EQ(run("zoom3 1e20\n").err, "");
    float zoomed[16];
    std::memcpy(zoomed, view(0).mapping_matrix, sizeof zoomed);
    EXPECT_EQ(run("zoom3 1e-20\n").err, "") << "a zoom back out is within reach";
    // An empty error text alone would not show that the zoom back was carried out, so the matrix
    // must have changed as well.
    EXPECT_NE(std::memcmp(zoomed, view(0).mapping_matrix, sizeof zoomed), 0);
}

// What a window shows of its 3-D view and what later changes start from:
// the applied views and the view's own parameters.
std::vector<float> view_snapshot(int slot)
{
    // The result holds 161 floats: 38 for each of three applied views, 41 for the view's matrices,
    // limits and centre, and 6 single values. It is empty when an applied view is missing.
    std::vector<float> out;
    auto add = [&](const float *p, int n) { out.insert(out.end(), p, p + n); };
    for (int index = 1; index <= 3; ++index) {
        const ViewRep *r = GetAppliedViewRep(slot, index);
        if (!r)
            return {};
        add(r->orientation, 16);
        add(r->mapping, 16);
        add(r->clip, 6);
    }
    const ViewState &v = GetDisplayState(slot)->view;
    add(v.rotation_matrix, 16);
    add(v.mapping_matrix, 16);
    add(v.window3d, 6);
    add(v.center, 3);
    const float more[] = {v.zoom, v.panx, v.pany, v.latitude, v.longitude, static_cast<float>(v.center_set)};
    add(more, 6);
    return out;
}

// Every route to a view that no longer maps back to the world is refused
// as zoom3 refuses a zoom: a message naming the command and the change,
// the view kept as it was, and the view still taking later changes.
TEST_F(WindowCommands, EveryRouteToASingularViewIsRefusedAndKeepsTheView)
{
    SetDisplayRank(0, 3);
    ApplyView(0);
    const std::string zeros = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    // 1e39 is too large for a float and 1e400 even for a double, so both arrive as inf. 1e-44 lies
    // among the smallest floats, where the nearest value is 9.80909e-45, the number the message
    // shows.
    struct Case {
        std::string line;
        std::string says;   // the refusal's text up to " would make ..."
    } cases[] = {
        {"zoomf3 1e39\n", "(zoomf3) -- a zoom factor of inf"},
        {"zoomf3 1e-44\n", "(zoomf3) -- a zoom factor of 9.80909e-45"},
        {"rotx 1e400\n", "(rotx) -- rotating by inf degrees"},
        {"roty -1e400 5\n", "(roty) -- rotating by -inf degrees"},
        {"rotz 1e400\n", "(rotz) -- rotating by inf degrees"},
        {"rotation" + zeros, "(rotation) -- this matrix"},
        {"mapping" + zeros, "(mapping) -- this matrix"},
        {"latitude 1e400\n", "(latitude) -- an angle of inf degrees"},
        {"longitude -1e400\n", "(longitude) -- an angle of -inf degrees"},
        {"panf 1e39 0\n", "(panf) -- panning to inf 0"},
        {"pan 0 1e39\n", "(pan) -- panning by 0 inf"},
        {"wp3 0 1e-44 0 1e-44 0 1e-44\n", "(wp3) -- these limits"},
        {"center3 1e39 0 0\n", "(center3) -- a center of rotation at inf 0 0"},
    };
    for (const Case &c : cases) {
        // A view turned, zoomed and panned, about a set centre.
        ASSERT_EQ(run("wp3 0 1 0 1 0 1\nlatitude 20\nrotx 30\nzoom3 2\npan 0.1 0\ncenter3 0.5 0.5 0.5\n").err,
                  "");
        std::vector<float> before = view_snapshot(0);
        // Two empty snapshots would compare equal, so a missing view has to fail here and not pass
        // the comparison below.
        ASSERT_FALSE(before.empty());
        // The whole error text is compared, so a second message or a further line would fail as
        // well.
        EXPECT_EQ(run(c.line).err,
                  "Korvex Error: " + c.says + " would make the view singular; nothing done.\n");
        EXPECT_EQ(view_snapshot(0), before) << c.line;
        // The kept view must still be usable, not merely unchanged: three ordinary changes have to
        // go through without an error.
        EXPECT_EQ(run("zoom3 2\nrotx 10\nzoomf3 3\n").err, "") << "after " << c.line;
        EXPECT_TRUE(plot_views_invertible(0)) << c.line;
    }
    // Within reach, the same commands are taken, each from the plain view.
    for (const char *line : {"zoomf3 1e6\n", "zoomf3 0.01\n", "rotx 1e30\n", "latitude -1e9\n", "panf 100 -100\n",
                             "wp3 0 1e-9 0 1e-9 0 1e-9\n", "center3 1e30 0 0\n"}) {
        // Limits, angles, zoom, pan and centre are all put back each time, so that one large
        // change does not add to the one before it.
        ASSERT_EQ(run("wp3 0 1 0 1 0 1\nlatitude 0\nzoomf3 1\npanf 0 0\ncenter3 off\n").err, "");
        EXPECT_EQ(run(line).err, "") << line;
        EXPECT_TRUE(plot_views_invertible(0)) << line;
    }
}

// What korvexx -v prints for the front end.
TEST(FrontEndLines, InvertAndStopPrintTheirLines)
{
    kvxtest::TempDir dir;
    // This runs the real program with three database files in a temporary directory and feeds it
    // the statements as text, since the lines wanted are the ones it prints.
    kvxtest::RunResult r = run_korvexx(dir, {"a.brek", "b.brek", "c.brek"}, {"-v"},
                                       "invert\ninvert\nwinnew\nopen a.brek\naddframe b.brek\naddframe c.brek\n"
                                       "pc var=rect2d_lin\nplot pc\nnextframe\nnextframe\nstop\n");
    EXPECT_EQ(r.status, 0);
    size_t first = r.out.find("menu invert, winset=1\n");
    ASSERT_NE(first, std::string::npos) << r.out;
    // The search resumes one character past the first match, so the same line cannot be counted
    // twice.
    EXPECT_NE(r.out.find("menu invert, winset=1\n", first + 1), std::string::npos);
    // Three frames are loaded, and two nextframe steps from frame 0 end at index 2.
    EXPECT_NE(r.out.find("Newframe 2 2\n"), std::string::npos) << r.out;
}

}  // namespace
