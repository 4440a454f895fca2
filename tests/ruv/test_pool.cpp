// Element memory: page sizes, first fit with the rover, coalescing, the
// active pool.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "common/address_sanitizer.h"
#include "ruv/ruv.h"

namespace {

struct Dump {
    std::vector<int> pages;   // page sizes in units, header included
    std::vector<int> free;    // free block sizes, largest first; the base node's 0 left out
};

Dump dump(RuvElementPool *pool)
{
    testing::internal::CaptureStdout();
    pool_dump(pool);
    std::string out = testing::internal::GetCapturedStdout();
    Dump d;
    std::regex page("Page \\d+ has a size of (\\d+) at location 0x[0-9a-f]+\\.");
    std::regex element("Element \\d+ has a size of (\\d+) at location 0x[0-9a-f]+\\.");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), page); it != std::sregex_iterator(); ++it)
        d.pages.push_back(std::stoi((*it)[1]));
    for (auto it = std::sregex_iterator(out.begin(), out.end(), element); it != std::sregex_iterator(); ++it)
        if (int size = std::stoi((*it)[1]))
            d.free.push_back(size);
    std::sort(d.free.begin(), d.free.end(), std::greater<int>());
    return d;
}

// Page headers take two units on this host; the blocks are what counts.
const int PAGE_HEADER = 2;

class Pool : public ::testing::Test {
protected:
    void SetUp() override
    {
        pool = pool_new();
        ASSERT_NE(pool, nullptr);
        ASSERT_EQ(pool_activate(pool), 0);
    }
    void TearDown() override { pool_free(pool); }
    RuvElementPool *pool = nullptr;
};

// A page that cannot be had leaves the request unserved and counted, in a
// child whose address space is limited to a little more than it holds.
TEST(PoolRefusals, ARequestNoPageCanServeIsCounted)
{
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would count";
#else
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        long kb = 0;
        if (FILE *f = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f))
                if (std::strncmp(line, "VmSize:", 7) == 0)
                    kb = std::atol(line + 7);
            std::fclose(f);
        }
        const rlim_t bytes = (static_cast<rlim_t>(kb) << 10) + (rlim_t(64) << 20);
        const struct rlimit limit = {bytes, bytes};
        RuvElementPool *pool = pool_new();
        if (kb == 0 || setrlimit(RLIMIT_AS, &limit) != 0 || !pool || pool_activate(pool) != 0)
            _exit(2);
        const unsigned long before = pool_refusals();
        if (pool_alloc(1 << 27) != nullptr)  // a gigabyte
            _exit(3);
        if (pool_refusals() != before + 1)
            _exit(4);
        if (pool_alloc(4) == nullptr || pool_refusals() != before + 1)
            _exit(5);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
#endif
}

TEST_F(Pool, EmptyPoolDump)
{
    testing::internal::CaptureStdout();
    pool_dump(pool);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nThe page was empty.\n\n");
    EXPECT_EQ(pool_dump(nullptr), 1);
}

TEST_F(Pool, SmallRequestsShareOnePageOf2000Units)
{
    for (int i = 0; i < 1000; i++)
        ASSERT_NE(pool_alloc(1), nullptr);
    Dump d = dump(pool);
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(d.pages[0], 2000 + PAGE_HEADER);
    EXPECT_TRUE(d.free.empty());  // 1000 blocks of 2 units fill it exactly
    pool_alloc(1);
    EXPECT_EQ(dump(pool).pages.size(), 2u);
}

TEST_F(Pool, PageSizeByRequest)
{
    const struct {
        int units;
        int block;
        int left;
    } cases[] = {
        {600, 2524, 2524 - 601},   // 4.2 x 601
        {2000, 2001, 0},           // the request takes it all
        {499, 2000, 1500},
        {1499, 6300, 6300 - 1500}, // 4.2 x 1500
        {1500, 1501, 0},
    };
    for (const auto &c : cases) {
        RuvElementPool *p = pool_new();
        pool_deactivate(pool);
        ASSERT_EQ(pool_activate(p), 0);
        ASSERT_NE(pool_alloc(c.units), nullptr);
        Dump d = dump(p);
        ASSERT_EQ(d.pages.size(), 1u) << c.units;
        EXPECT_EQ(d.pages[0], c.block + PAGE_HEADER) << c.units;
        EXPECT_EQ(d.free, c.left ? std::vector<int>{c.left} : std::vector<int>{}) << c.units;
        pool_free(p);
        ASSERT_EQ(pool_activate(pool), 0);
    }
}

TEST_F(Pool, BlocksAreEightByteAligned)
{
    for (int units : {1, 3, 7, 0, 600, 2})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pool_alloc(units)) % 8, 0u);
}

TEST_F(Pool, ReleasedBlockIsReusedFirstFit)
{
    void *a = pool_alloc(4);
    void *b = pool_alloc(4);
    void *c = pool_alloc(4);
    ASSERT_TRUE(a && b && c);
    pool_release(b);
    // The search starts after the rover, the block before the hole.
    EXPECT_EQ(pool_alloc(4), b);
    // A request the hole cannot hold is served elsewhere; the hole stays.
    pool_release(b);
    void *big = pool_alloc(10);
    EXPECT_NE(big, b);
    EXPECT_EQ(dump(pool).free.back(), 5);
}

TEST_F(Pool, AdjacentReleasesCoalesceInEitherOrder)
{
    for (int order = 0; order < 2; order++) {
        RuvElementPool *p = pool_new();
        pool_deactivate(pool);
        pool_activate(p);
        // Blocks are carved from the top of the free block downwards, so
        // the two kept blocks fence a and b off from the free remainder.
        pool_alloc(1);
        void *a = pool_alloc(10);
        void *b = pool_alloc(10);
        pool_alloc(1);
        int remainder = dump(p).free.at(0);
        pool_release(order ? a : b);
        pool_release(order ? b : a);
        EXPECT_EQ(dump(p).free, (std::vector<int>{remainder, 22})) << order;
        pool_free(p);
        pool_activate(pool);
    }
}

TEST_F(Pool, ActivePoolRules)
{
    RuvElementPool *other = pool_new();
    EXPECT_EQ(pool_activate(other), 2);
    EXPECT_EQ(pool_activate(nullptr), 1);
    EXPECT_EQ(pool_deactivate(nullptr), 1);
    EXPECT_EQ(pool_deactivate(pool), 0);
    EXPECT_EQ(pool_deactivate(pool), 2);
    EXPECT_EQ(pool_alloc(1), nullptr);
    EXPECT_EQ(pool_release(nullptr), 1);
    EXPECT_EQ(pool_activate(other), 0);
    pool_free(other);  // the active one: none is active afterwards
    EXPECT_EQ(pool_alloc(1), nullptr);
    EXPECT_EQ(pool_activate(pool), 0);
    pool_free(nullptr);
}

TEST_F(Pool, ManyMixedAllocationsAndReleases)
{
    std::vector<void *> blocks;
    for (int i = 0; i < 3000; i++) {
        void *p = pool_alloc(1 + (i * 37) % 300);
        ASSERT_NE(p, nullptr);
        std::memset(p, 0xAB, 8 * (1 + (i * 37) % 300));
        blocks.push_back(p);
        if (i % 3 == 2) {
            pool_release(blocks[i - 1]);
            blocks[i - 1] = nullptr;
        }
    }
    for (void *p : blocks)
        if (p)
            pool_release(p);
    // Everything given back: each page is one free block again.
    Dump d = dump(pool);
    ASSERT_EQ(d.free.size(), d.pages.size());
    long total_free = 0, total_pages = 0;
    for (int f : d.free) total_free += f;
    for (int p : d.pages) total_pages += p - PAGE_HEADER;
    EXPECT_EQ(total_free, total_pages);
}

TEST(PoolPrinters, Arrays)
{
    const int ints[5] = {1, 2, 3, 4, 5};
    const float floats[3] = {0.5f, 1.5f, 2.5f};
    testing::internal::CaptureStdout();
    print_int_array("ints", "%d ", 2, ints, 5);
    print_float_array("floats", "%.1f,", 3, floats, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ints\n1 2 \n3 4 \n5 \n\nfloats\n0.5,1.5,2.5,\n\n");
}

}  // namespace
