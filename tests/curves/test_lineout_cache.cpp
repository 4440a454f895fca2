// The per-window cache of line-out data: one read per variable and
// selection, a hit never stored again, and stores beyond 16 reusing the
// oldest slot.
#include <gtest/gtest.h>

#include "engine/curves/lineout.h"
#include "engine/data/mwd.h"
#include "engine/windows/windows.h"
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

TEST_F(LineoutCache, ReasonCodes) {
    MWD *d = nullptr;
    EXPECT_EQ(GetDistData(0, "rect3d_dist", &d, 0, nullptr), 3);   // not 2-D
    EXPECT_EQ(GetDistData(0, "rect2d_rot", &d, 0, nullptr), 4);    // not a scalar
    EXPECT_EQ(GetDistData(0, "rect2d", &d, 0, nullptr), 4);        // a mesh
    EXPECT_EQ(d, nullptr);
}

}  // namespace
