// Volume fractions of one material on zones (a zone list, a padded
// rectilinear grid) and on the nodes of a curvilinear block.
#include <gtest/gtest.h>

#include <vector>

#include "tests/data/data_fixtures.h"
#include "engine/data/mwd_matfrac.h"

namespace {

// Zones 0..5: clean 1, clean 2, mixed (1: 0.25, 2: 0.75), clean 1, mixed
// without material 1 (2: 0.4, 3: 0.6), clean 3.
const std::vector<int> matlist = {1, 2, -1, 1, -3, 3};
const int mix_mat[4] = {1, 2, 2, 3};
const int mix_next[4] = {2, 0, 4, 0};
const float mix_vf[4] = {0.25f, 0.75f, 0.4f, 0.6f};

TEST(ExtractG3Mat, CleanAndMixedZones)
{
    std::vector<float> out(6, -1);
    std::string err = fx::err_of([&] {
        ExtractG3Mat(out.data(), 6, 1, matlist.data(), mix_next, mix_mat, mix_vf, 4);
    });
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, (std::vector<float>{1, 0, 0.25f, 1, 0, 0}));
    ExtractG3Mat(out.data(), 6, 2, matlist.data(), mix_next, mix_mat, mix_vf, 4);
    EXPECT_EQ(out, (std::vector<float>{0, 1, 0.75f, 0, 0.4f, 0}));
}

TEST(ExtractG3Mat, FractionsOutsideZeroToOneAreKeptAndReported)
{
    const int list[2] = {-1, -2};
    const int mat[2] = {1, 1}, next[2] = {0, 0};
    const float vf[2] = {-0.1f, 1.2f};
    float out[2];
    std::string err = fx::err_of([&] { ExtractG3Mat(out, 2, 1, list, next, mat, vf, 2); });
    EXPECT_EQ(out[0], -0.1f);
    EXPECT_EQ(out[1], 1.2f);
    EXPECT_EQ(err, "Korvex Error: (ExtractG3Mat) - Volume fraction for material at zone 0 is less than 0.0\n\n"
                   "Korvex Error: (ExtractG3Mat) - Volume fraction for material at zone 1 is greater than 1.0\n\n");
}

TEST(ExtractG3Mat, ChainsAreBoundedByTheMixArrays)
{
    // Entry 0 points back to itself; entry 1 points past the arrays.
    const int list[2] = {-1, -2};
    const int mat[2] = {2, 2}, next[2] = {1, 9};
    const float vf[2] = {0.5f, 0.5f};
    float out[2] = {-1, -1};
    ExtractG3Mat(out, 2, 1, list, next, mat, vf, 2);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
}

TEST(ExtractR3Mat, PaddedGridWithReplicatedGhosts)
{
    // 3 x 2 x 1 zones: material 1 in the zones with i = 0.
    const int n0 = 7, n1 = 6, n2 = 5;
    std::vector<int> list = {1, 2, 2, 1, 2, 2};
    const int strides[3] = {1, 3, 6}, min_index[3] = {0, 0, 0};
    std::vector<float> out(n0 * n1 * n2, -1);
    ExtractR3Mat(out.data(), n0, n1, n2, 1, list.data(), strides, nullptr, nullptr, nullptr, 0,
                 min_index);
    auto at = [&](int i, int j, int k) { return out[i + n0 * (j + n1 * k)]; };
    EXPECT_EQ(at(2, 2, 2), 1.0f);
    EXPECT_EQ(at(3, 3, 2), 0.0f);
    EXPECT_EQ(at(0, 0, 0), 0.0f);
    ReplicateR3Ghosts(out.data(), n0, n1, n2);
    for (int k = 0; k < n2; k++)
        for (int j = 0; j < n1; j++)
            for (int i = 0; i < n0; i++) {
                int ri = std::min(std::max(i, 2), n0 - 3), rj = std::min(std::max(j, 2), n1 - 3),
                    rk = std::min(std::max(k, 2), n2 - 3);
                EXPECT_EQ(at(i, j, k), at(ri, rj, rk)) << i << "," << j << "," << k;
            }
}

TEST(ExtractC3Mat, EveryNodeHasTheMeanOfItsZones)
{
    // One zone: every node gets its fraction.
    const int one[1] = {-1};
    const int strides1[3] = {1, 1, 1}, min_index[3] = {0, 0, 0};
    std::vector<float> out(8, -1);
    ExtractC3Mat(out.data(), 2, 2, 2, 2, one, strides1, mix_next, mix_mat, mix_vf, 4, min_index);
    EXPECT_EQ(out, std::vector<float>(8, 0.75f));
    // 2 x 1 x 1 zones, material 1 in the first: the shared face nodes 0.5.
    const int two[2] = {1, 2};
    const int strides2[3] = {1, 2, 2};
    out.assign(12, -1);
    ExtractC3Mat(out.data(), 3, 2, 2, 1, two, strides2, nullptr, nullptr, nullptr, 0, min_index);
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 2; j++) {
            EXPECT_EQ(out[0 + 3 * (j + 2 * k)], 1.0f);
            EXPECT_EQ(out[1 + 3 * (j + 2 * k)], 0.5f);
            EXPECT_EQ(out[2 + 3 * (j + 2 * k)], 0.0f);
        }
    // A single node layer along k: the zones of that layer.
    out.assign(6, -1);
    ExtractC3Mat(out.data(), 3, 2, 1, 1, two, strides2, nullptr, nullptr, nullptr, 0, min_index);
    EXPECT_EQ(out, (std::vector<float>{1, 0.5f, 0, 1, 0.5f, 0}));
}

}  // namespace
