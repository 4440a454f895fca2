// The keep of large value blocks: a working set of blocks released by the
// records (or by the engine) serves the next arrays of about their size,
// within a bound of blocks and bytes; small blocks are freed at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

#include "brek/value_memory.h"

namespace {

class ValueMemory : public ::testing::Test {
protected:
    void SetUp() override { db_DropSpareValues(); }
    void TearDown() override { db_DropSpareValues(); }
    static int kept_blocks()
    {
        int n = -1;
        db_KeptValues(&n, nullptr);
        return n;
    }
};

constexpr std::size_t MB = std::size_t(1) << 20;

TEST_F(ValueMemory, AWorkingSetOfBlocksServesTheNextArrays)
{
    // An expression's set: three operands and a result.
    std::set<void *> released;
    for (int k = 0; k < 4; k++) {
        void *p = db_ValueMemory(9 * MB);
        ASSERT_NE(p, nullptr);
        static_cast<char *>(p)[9 * MB - 1] = 1;
        released.insert(p);
    }
    for (void *p : released)
        db_ReleaseValues(p);
    EXPECT_EQ(kept_blocks(), 4);
    std::set<void *> taken;
    for (int k = 0; k < 4; k++)
        taken.insert(db_ValueMemory(9 * MB - 4096));
    EXPECT_EQ(taken, released);
    EXPECT_EQ(kept_blocks(), 0);
    for (void *p : taken)
        db_ReleaseValues(p);
}

TEST_F(ValueMemory, OnlyBlocksThatFitWithinAnEighthAreTaken)
{
    void *big = db_ValueMemory(32 * MB);
    db_ReleaseValues(big);
    void *small = db_ValueMemory(12 * MB);   // would waste a third of it
    EXPECT_NE(small, big);
    EXPECT_EQ(kept_blocks(), 1);
    void *again = db_ValueMemory(30 * MB);
    EXPECT_EQ(again, big);
    db_ReleaseValues(small);
    db_ReleaseValues(again);
    // Arrays below the large size are freed, not kept.
    db_ReleaseValues(std::malloc(MB));
    EXPECT_EQ(kept_blocks(), 2);
}

TEST_F(ValueMemory, TheKeepIsBoundedInBlocksAndBytes)
{
    std::vector<void *> blocks;
    for (int k = 0; k < DB_KEPT_BLOCKS + 1; k++)
        blocks.push_back(db_ValueMemory(8 * MB));
    for (void *p : blocks)
        db_ReleaseValues(p);
    EXPECT_EQ(kept_blocks(), DB_KEPT_BLOCKS);
    // The oldest went.
    std::vector<void *> taken;
    for (int k = 0; k < DB_KEPT_BLOCKS; k++)
        taken.push_back(db_ValueMemory(8 * MB));
    EXPECT_EQ(std::count(taken.begin(), taken.end(), blocks[0]), 0);
    for (void *p : taken)
        db_ReleaseValues(p);
    db_DropSpareValues();
    // Blocks of more than a third of the bytes: two fit, the third pushes
    // the oldest out.
    const std::size_t third = DB_KEPT_BYTES / 3 + MB;
    void *thirds[3];
    for (void *&p : thirds)
        p = db_ValueMemory(third);
    for (void *p : thirds)
        db_ReleaseValues(p);
    std::size_t bytes = 0;
    EXPECT_EQ(kept_blocks(), 2);
    db_KeptValues(nullptr, &bytes);
    EXPECT_LE(bytes, DB_KEPT_BYTES);
}

TEST_F(ValueMemory, ABlockReleasedTwiceIsHandedOutOnce)
{
    void *p = db_ValueMemory(9 * MB);
    ASSERT_NE(p, nullptr);
    db_ReleaseValues(p);
    db_ReleaseValues(p);
    EXPECT_EQ(kept_blocks(), 1);
    void *a = db_ValueMemory(9 * MB);
    void *b = db_ValueMemory(9 * MB);
    EXPECT_EQ(a, p);
    EXPECT_NE(b, p);
    db_ReleaseValues(a);
    db_ReleaseValues(b);
}

}  // namespace
