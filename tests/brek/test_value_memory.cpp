// The keep of large value blocks: a working set of blocks released by the
// records (or by the engine) serves the next arrays of about their size,
// within a bound of blocks and bytes; small blocks are freed at once.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/address_sanitizer.h"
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

// When the system has no memory for an array, every keep is emptied (by
// the program's function when it set one) and the array tried once more.
// Each case runs in a child whose address space is limited to 64 MB more
// than it holds, 256 MB of it kept, and asks for 160 MB, which the kept
// block would waste too much of.
#if !KVX_ADDRESS_SANITIZER
int release_calls = 0;
std::size_t counted_release()
{
    release_calls++;
    return db_DropSpareValues();
}

long address_space_kb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::atol(line.c_str() + 7);
    return -1;
}
#endif

TEST_F(ValueMemory, WhenMemoryRunsOutTheKeepsAreEmptiedAndTheArrayTriedAgain)
{
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would count";
#else
    const struct {
        const char *name;
        void *(*alloc)(std::size_t);
        DBReleaseKeepsFn release;
        int calls;  // of release
    } cases[] = {
        {"db_ValueMemory, the program's release", db_ValueMemory, counted_release, 1},
        {"db_HugeValueMemory, the program's release", db_HugeValueMemory, counted_release, 1},
        {"db_ValueMemory, none set", db_ValueMemory, nullptr, 0},
    };
    for (const auto &c : cases) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            db_SetReleaseKeeps(c.release);
            db_ReleaseValues(db_ValueMemory(256 * MB));
            const rlim_t room = (static_cast<rlim_t>(address_space_kb()) << 10) + 64 * MB;
            const struct rlimit limit = {room, room};
            if (kept_blocks() != 1 || setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(2);
            char *p = static_cast<char *>(c.alloc(160 * MB));
            if (!p)
                _exit(3);
            std::memset(p, 1, 160 * MB);
            _exit(kept_blocks() == 0 && release_calls == c.calls ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": status " << status;
    }
#endif
}

}  // namespace
