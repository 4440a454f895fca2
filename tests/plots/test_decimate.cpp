// Triangle decimation and its block memory pool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "engine/plots/kernels.h"
#include "mesh_check.h"

namespace {

struct Tri {
    std::vector<float> verts;  // 6 floats per vertex
    std::vector<int> tris;
    int add(float x, float y, float z)
    {
        verts.insert(verts.end(), {x, y, z, 0, 0, 1});
        return static_cast<int>(verts.size() / 6) - 1;
    }
    int nverts() const { return static_cast<int>(verts.size() / 6); }
    int ntris() const { return static_cast<int>(tris.size() / 3); }
};

// An n x n grid of squares, each cut in two, in the plane z = 0 (or
// folded along x = fold into the plane x = fold when fold > 0).
Tri grid(int n, int fold = 0)
{
    Tri t;
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) {
            if (fold > 0 && i > fold)
                t.add(float(fold), float(j), float(i - fold));
            else
                t.add(float(i), float(j), 0);
        }
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
            t.tris.insert(t.tris.end(), {a, b, c, a, c, d});
        }
    return t;
}

std::set<int> used_vertices(const Tri &t, int ntris)
{
    return std::set<int>(t.tris.begin(), t.tris.begin() + 3 * ntris);
}

TEST(Decimate, FlatGridKeepsItsOutlineCorners)
{
    Tri t = grid(6);
    int n = t.ntris();
    decimateTriangles(&n, t.nverts(), t.tris.data(), t.verts.data(), 0.01f);
    EXPECT_LT(n, t.ntris());
    std::set<int> used = used_vertices(t, n);
    for (int corner : {0, 6, 42, 48}) EXPECT_TRUE(used.count(corner)) << corner;
    MeshCheck mc = check_mesh(t.tris.data(), n, t.nverts(), false);
    EXPECT_EQ(mc.error, "");
    EXPECT_NEAR(mesh_area(t.verts.data(), 6, t.tris.data(), n), 36, 1e-4);
    EXPECT_EQ(n, 2);
}

TEST(Decimate, ToleranceZeroRemovesNothing)
{
    Tri t = grid(4);
    const std::vector<int> before = t.tris;
    int n = t.ntris();
    decimateTriangles(&n, t.nverts(), t.tris.data(), t.verts.data(), 0);
    EXPECT_EQ(n, t.ntris());
    EXPECT_EQ(t.tris, before);
}

TEST(Decimate, CubeOfTwelveTrianglesStays)
{
    Tri t;
    for (int k = 0; k < 8; k++) t.add(float(k & 1), float((k >> 1) & 1), float((k >> 2) & 1));
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto &q : quads) t.tris.insert(t.tris.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    int n = 12;
    decimateTriangles(&n, 8, t.tris.data(), t.verts.data(), 0.1f);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(check_mesh(t.tris.data(), n, 8, true).error, "");
}

TEST(Decimate, CreaseIsSplitFirstAndStays)
{
    // A grid folded at 90 degrees along x = 3: the crease survives, the
    // two flat halves are thinned, the surface stays manifold.
    Tri t = grid(6, 3);
    int n = t.ntris();
    decimateTriangles(&n, t.nverts(), t.tris.data(), t.verts.data(), 0.01f);
    EXPECT_LT(n, t.ntris());
    EXPECT_EQ(check_mesh(t.tris.data(), n, t.nverts(), false).error, "");
    for (int k = 0; k < n; k++) {
        // No triangle spans both halves: every triangle lies in one plane.
        const int *v = t.tris.data() + 3 * k;
        bool flat = true, wall = true;
        for (int c = 0; c < 3; c++) {
            flat = flat && t.verts[6 * v[c] + 2] == 0;
            wall = wall && t.verts[6 * v[c]] == 3;
        }
        EXPECT_TRUE(flat || wall) << "triangle " << k;
    }
    EXPECT_NEAR(mesh_area(t.verts.data(), 6, t.tris.data(), n), 36, 1e-4);
}

TEST(Decimate, SphereStaysClosed)
{
    // An octahedron refined three times and pushed onto the unit sphere.
    Tri t;
    const float o[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto &p : o) t.add(p[0], p[1], p[2]);
    t.tris = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
    for (int level = 0; level < 3; level++) {
        std::vector<int> next;
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            float p[3];
            for (int c = 0; c < 3; c++) p[c] = t.verts[6 * a + c] + t.verts[6 * b + c];
            const float l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            return mid[key] = t.add(p[0] / l, p[1] / l, p[2] / l);
        };
        for (size_t k = 0; k < t.tris.size(); k += 3) {
            const int a = t.tris[k], b = t.tris[k + 1], c = t.tris[k + 2];
            const int ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            next.insert(next.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
        }
        t.tris = next;
    }
    int n = t.ntris();
    decimateTriangles(&n, t.nverts(), t.tris.data(), t.verts.data(), 0.05f);
    EXPECT_LT(n, t.ntris());
    EXPECT_GT(n, 8);
    EXPECT_EQ(check_mesh(t.tris.data(), n, t.nverts(), true).error, "");
}

TEST(MemPool, AlignedFirstFitWithMerging)
{
    MemBlock *b = memNewBlock(1000);
    void *p1 = memBlockAlloc(b, 10), *p2 = memBlockAlloc(b, 100), *p3 = memBlockAlloc(b, 1);
    for (void *p : {p1, p2, p3}) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    }
    EXPECT_GE(static_cast<char *>(p2) - static_cast<char *>(p1), 10 + 16);
    EXPECT_EQ(memFindBlock(p2), memFindBlock(p1));
    EXPECT_GE(memFindBlock(p1), 0);
    // Releasing p1 and p2 merges them: a request of their joint size fits
    // first at p1's place.
    memBlockRelease(b, p1);
    memBlockRelease(b, p2);
    void *q = memBlockAlloc(b, 110);
    EXPECT_EQ(q, p1);
    EXPECT_EQ(memBlockAlloc(b, 5000), nullptr);
    // With the block current, memAlloc falls back to the heap when full.
    memSetCurrentBlock(b);
    void *big = memAlloc(5000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(memFindBlock(big), -1);
    memFree(big);
    memFree(nullptr);
    memSetCurrentBlock(nullptr);
    memFreeBlock(b);
    testing::internal::CaptureStdout();
    memFreeBlock(b);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "memFreeBlock of illegal block\n");
    // More than twenty live blocks are fine.
    std::vector<MemBlock *> many;
    for (int k = 0; k < 25; k++) many.push_back(memNewBlock(64));
    for (MemBlock *m : many) memFreeBlock(m);
}

}  // namespace
