// The per-window cache of line-out data (one read per variable and
// selection, a hit never stored again) and the choice of the window that
// shows the distance curves.
#include <gtest/gtest.h>

#include <string>

#include "engine/curves/lineout.h"
#include "engine/data/mwd.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "tests/engine/engine_test_util.h"
#include "tests/plots_draw/scene.h"

namespace {

class LineoutCache : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scene::open_sample("quad.brek"));
        FreeRefCache(0);
    }
    static void select_all() {
        SetDBMats(0, nullptr, 0, 0);   // an empty list
        SetDBMats(0, nullptr, 0, 1);
    }
    void TearDown() override {
        select_all();
        FreeRefCache(0);
    }
};

TEST_F(LineoutCache, AHitIsTheSameDataAndIsNotStoredAgain) {
    MWD *first = nullptr, *again = nullptr, *other = nullptr;
    ASSERT_EQ(GetDistData(0, "rect2d_dist", &first, 1, nullptr), 0);
    // Seventeen more uses of one variable: had a hit been stored again,
    // the seventeenth store would free the data the first slot still holds.
    for (int k = 0; k < 17; ++k) {
        ASSERT_EQ(GetDistData(0, "rect2d_dist", &again, 1, nullptr), 0);
        EXPECT_EQ(again, first);
    }
    ASSERT_EQ(GetDistData(0, "rect2d_lin", &other, 0, nullptr), 0);
    EXPECT_NE(other, first);
    EXPECT_GT(first->qmd[0]->mesh->dims[0], 0);   // still alive
}

TEST_F(LineoutCache, TheMaterialSelectionIsPartOfTheKey) {
    MWD *all = nullptr, *one = nullptr, *back = nullptr;
    ASSERT_EQ(GetDistData(0, "rect2d_lin", &all, 0, nullptr), 0);
    const int mats[1] = {1};
    SetDBNoMats(0);
    SetDBMats(0, mats, 1, 0);
    ASSERT_EQ(GetDistData(0, "rect2d_lin", &one, 0, nullptr), 0);
    EXPECT_NE(one, all);
    select_all();
    ASSERT_EQ(GetDistData(0, "rect2d_lin", &back, 0, nullptr), 0);
    EXPECT_EQ(back, all);
}

// The line-out data carry the window's species selection: clean zones of
// material 1 (zone columns 0..3 of the sample) weighed by the mass fraction
// of its species 2, the others as read; the selection is part of the key.
// rect2d_spec is written with species selection on, rect2d_lin with it off.
TEST_F(LineoutCache, TheSpeciesSelectionWeighsTheZones) {
    MWD *plain = nullptr, *weighed = nullptr, *off = nullptr;
    ASSERT_EQ(GetDistData(0, "rect2d_spec", &plain, 0, nullptr), 0);
    const int species[1] = {2};
    SetDBMatspecies(0, 1, species, 1, 0);
    int code = GetDistData(0, "rect2d_spec", &weighed, 0, nullptr);
    int code_off = GetDistData(0, "rect2d_lin", &off, 0, nullptr);
    ResetDBMatspecies(0);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(code_off, 0);
    ASSERT_NE(weighed, plain);
    const DBquadvar *a = plain->qmd[0]->vars[0], *b = weighed->qmd[0]->vars[0];
    ASSERT_EQ(a->nels, 80);
    for (int z = 0; z < a->nels; ++z) {
        const float v = static_cast<const float *>(a->vals[0])[z];
        const float want = z % 10 < 4 ? v * 0.75f : v;
        EXPECT_FLOAT_EQ(static_cast<const float *>(b->vals[0])[z], want) << "zone " << z;
        EXPECT_EQ(static_cast<const float *>(off->qmd[0]->vars[0]->vals[0])[z], v) << "zone " << z;
    }
}

// Every species of a material weighs by the sum of its mass fractions, 1:
// its zones keep their values while another material's selection applies.
TEST_F(LineoutCache, AllSpeciesOfAMaterialKeepItsZones) {
    MWD *plain = nullptr, *weighed = nullptr;
    ASSERT_EQ(GetDistData(0, "rect2d_spec", &plain, 0, nullptr), 0);
    const int species[2] = {1, 3};
    SetDBMatspecies(0, 1, nullptr, 0, 1);
    SetDBMatspecies(0, 3, species, 2, 0);
    int code = GetDistData(0, "rect2d_spec", &weighed, 0, nullptr);
    ResetDBMatspecies(0);
    ASSERT_EQ(code, 0);
    const DBquadvar *a = plain->qmd[0]->vars[0], *b = weighed->qmd[0]->vars[0];
    for (int z = 0; z < a->nels; ++z) {
        const float v = static_cast<const float *>(a->vals[0])[z];
        const float want = z % 10 > 6 ? v * (0.5f + 0.2f) : v;   // material 3: species 1 and 3
        EXPECT_FLOAT_EQ(static_cast<const float *>(b->vals[0])[z], want) << "zone " << z;
    }
}

TEST_F(LineoutCache, ReasonCodes) {
    MWD *d = nullptr;
    EXPECT_EQ(GetDistData(0, "rect3d_dist", &d, 0, nullptr), 3);   // not 2-D
    EXPECT_EQ(GetDistData(0, "rect2d_rot", &d, 0, nullptr), 4);    // not a scalar
    EXPECT_EQ(GetDistData(0, "rect2d", &d, 0, nullptr), 4);        // a mesh
    EXPECT_EQ(d, nullptr);
}

}  // namespace

namespace {

// The output window of distance line-outs.
class LineoutWindow : public ::testing::Test {
protected:
    void SetUp() override {
        scene::start();
        SetLineoutWindow(-1);
    }
    void TearDown() override {
        for (int s = 1; s < MAX_WINDOWS; ++s)
            if (DisplayExists(s)) windel(s, 1);
        SetLineoutNewWindow(0);
        SetLineoutWindow(-1);
        winset(0);
    }
};

TEST_F(LineoutWindow, WithoutTheSwitchTheNamedWindowIsMadeActive) {
    ASSERT_EQ(winnew(3), 0);
    winset(0);
    SetLineoutNewWindow(0);
    DistOptions o = GetDisplayState(0)->options.dist;
    o.outwin = 3;
    EXPECT_EQ(CalcNewWindow(&o, 0), 0);
    EXPECT_EQ(GetActiveDisplay(), 3);
    EXPECT_EQ(GetLineoutWindow(), -1);
}

TEST_F(LineoutWindow, TheFirstEmptyWindowIsTakenAndKept) {
    NewPlot(0, PLOT_MESH);          // window 1 holds a plot
    ASSERT_EQ(winnew(5), 0);        // window 6 is empty
    winset(0);
    SetLineoutNewWindow(1);
    DistOptions o = GetDisplayState(0)->options.dist;
    EXPECT_EQ(CalcNewWindow(&o, 0), 0);
    EXPECT_EQ(o.outwin, 5);
    EXPECT_EQ(GetActiveDisplay(), 5);
    EXPECT_EQ(GetLineoutWindow(), 5);
    EXPECT_FALSE(DisplayExists(1));  // no new window was opened
    // Deleting that window forgets it.
    windel(5, 1);
    EXPECT_EQ(GetLineoutWindow(), -1);
}

// The line-out window serves while it holds nothing but curves: one that
// came to hold another plot is chosen again, and the window the line is
// drawn in is never chosen, empty or not.
TEST_F(LineoutWindow, OnlyAWindowOfCurvesOtherThanTheLinesOwnServes) {
    winset(0);                      // window 1, empty, draws the line
    SetLineoutNewWindow(1);
    DistOptions o = GetDisplayState(0)->options.dist;
    EXPECT_EQ(CalcNewWindow(&o, 0), 0);
    EXPECT_EQ(o.outwin, 1);         // a new window 2, not window 1
    EXPECT_TRUE(DisplayExists(1));
    NewPlot(1, PLOT_CURVE);
    winset(0);
    EXPECT_EQ(CalcNewWindow(&o, 0), 0);
    EXPECT_EQ(o.outwin, 1);         // curves alone: kept
    NewPlot(1, PLOT_MESH);
    winset(0);
    EXPECT_EQ(CalcNewWindow(&o, 0), 0);
    EXPECT_EQ(o.outwin, 2);         // window 2 holds a mesh now
    EXPECT_EQ(GetLineoutWindow(), 2);
    winset(0);
    EXPECT_EQ(CalcNewWindow(&o, 2), 0);
    EXPECT_EQ(o.outwin, 0);         // drawn in window 3: the empty window 1
}

TEST_F(LineoutWindow, SixteenWindowsWithPlotsLeaveNoRoom) {
    NewPlot(0, PLOT_MESH);
    for (int s = 1; s < MAX_WINDOWS; ++s) {
        ASSERT_EQ(winnew(s), 0);
        NewPlot(s, PLOT_MESH);
    }
    winset(0);
    SetLineoutNewWindow(1);
    DistOptions o = GetDisplayState(0)->options.dist;
    std::string err;
    int status = 0;
    err = kvxtest::captured(2, [&] { status = CalcNewWindow(&o, 0); });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(err, "Korvex Error: You have specified that Korvex should open a new window when doing a lineout for "
                   "the first time, but you already have 16 windows open.  You must delete a window for this "
                   "operation to work.\n");
}

}  // namespace
