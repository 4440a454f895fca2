// Contour segments on 2-D zones, drawn into a Ruv structure.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drawn.h"
#include "engine/plots/kernels.h"

namespace {

class Contour : public ::testing::Test {
protected:
    void SetUp() override { drawn_begin(1); }
    void TearDown() override { drawn_reset(); }
};

TEST_F(Contour, TriangleWithANodeAtTheLevel)
{
    // Values (0, 1, 1) at level 1: code 6, the segment from edge 1 (at
    // corner 1 itself) to edge 3.
    const float v[3] = {0, 1, 1}, x[3] = {0, 1, 0}, y[3] = {0, 0, 1};
    const int nodes[3] = {0, 1, 2}, size = 3, cnt = 1;
    ASSERT_EQ(iso_lines_ucd2(v, 1.0, x, y, 3, nodes, &cnt, &size, 1, 0, 0), 0);
    auto el = drawn_end(1);
    ASSERT_EQ(el.size(), 1u);
    EXPECT_EQ(el[0].type, RUV_EL_DISJOINT_POLYLINE);
    EXPECT_EQ(el[0].coords, (std::vector<float>{1, 0, 0, 1}));  // x0 x1 y0 y1
}

struct QuadCase {
    int code;
    std::vector<float> coords;
};

TEST_F(Contour, SaddleQuadrilaterals)
{
    // Unit square, corners (0,0) (1,0) (1,1) (0,1); level 0.5.
    const float x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1};
    const int nodes[4] = {0, 1, 2, 3}, size = 4, cnt = 1;
    const QuadCase cases[] = {
        // corners 0 and 2 set: (edges 1, 2) and (3, 4)
        {5, {0.5f, 1, 0.5f, 0, 0, 0.5f, 1, 0.5f}},
        // corners 1 and 3 set: (1, 4) and (2, 3)
        {10, {0.5f, 0, 1, 0.5f, 0, 0.5f, 0.5f, 1}},
    };
    for (const QuadCase &c : cases) {
        float v[4];
        for (int k = 0; k < 4; k++) v[k] = (c.code >> k) & 1;
        ASSERT_EQ(iso_lines_ucd2(v, 0.5, x, y, 4, nodes, &cnt, &size, 1, 0, 0), 0);
    }
    auto el = drawn_end(1);
    ASSERT_EQ(el.size(), 2u);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(el[k].points, 4);
        EXPECT_EQ(el[k].coords, cases[k].coords) << cases[k].code;
    }
}

TEST_F(Contour, PolygonsBatchesAndRanges)
{
    // A hexagon around the origin, value = x: 4 strip triangles, 2
    // crossed; a 21-node zone gives nothing.
    std::vector<float> x, y, v;
    for (int k = 0; k < 6; k++) {
        x.push_back(static_cast<float>(std::cos(k * M_PI / 3)));
        y.push_back(static_cast<float>(std::sin(k * M_PI / 3)));
    }
    for (int k = 0; k < 21; k++) {
        x.push_back(static_cast<float>(std::cos(k * M_PI / 10.5)));
        y.push_back(static_cast<float>(std::sin(k * M_PI / 10.5)));
    }
    for (float a : x) v.push_back(a);
    std::vector<int> hex = {0, 1, 2, 3, 4, 5}, big;
    for (int k = 0; k < 21; k++) big.push_back(6 + k);
    int size6 = 6, size21 = 21, one = 1;
    ASSERT_EQ(iso_lines_ucd2(v.data(), 0.1, x.data(), y.data(), 27, hex.data(), &one, &size6, 1,
                             0, 0), 0);
    ASSERT_EQ(iso_lines_ucd2(v.data(), 0.1, x.data(), y.data(), 27, big.data(), &one, &size21, 1,
                             0, 0), 0);
    auto el = drawn_end(1);
    ASSERT_EQ(el.size(), 1u);
    EXPECT_EQ(el[0].points, 4);  // one straight crossing through two strip triangles

    // 300 crossed triangles: one batch of 512 entries, then one of 88.
    drawn_reset();
    drawn_begin(2);
    std::vector<float> tx, ty, tv;
    std::vector<int> tn;
    for (int t = 0; t < 300; t++) {
        tx.insert(tx.end(), {float(t), float(t) + 1, float(t)});
        ty.insert(ty.end(), {0, 0, 1});
        tv.insert(tv.end(), {0, 1, 1});
        tn.insert(tn.end(), {3 * t, 3 * t + 1, 3 * t + 2});
    }
    int size3 = 3, cnt300 = 300;
    ASSERT_EQ(iso_lines_ucd2(tv.data(), 0.5, tx.data(), ty.data(), 900, tn.data(), &cnt300,
                             &size3, 1, 0, 299), 0);
    // A group starting just below the range is skipped whole.
    ASSERT_EQ(iso_lines_ucd2(tv.data(), 0.5, tx.data(), ty.data(), 900, tn.data(), &cnt300,
                             &size3, 1, 1, 299), 0);
    el = drawn_end(2);
    ASSERT_EQ(el.size(), 2u);
    EXPECT_EQ(el[0].points, 512);
    EXPECT_EQ(el[1].points, 88);
}

TEST_F(Contour, ThreeDimensionalSegmentsAndBadNodes)
{
    const float v[3] = {0, 1, 1}, x[3] = {0, 2, 0}, y[3] = {0, 0, 2}, z[3] = {1, 1, 1};
    int nodes[3] = {0, 1, 2};
    const int size = 3, cnt = 1;
    ASSERT_EQ(iso_lines_ucd3(v, 0.5, x, y, z, 3, nodes, &cnt, &size, 1), 0);
    nodes[2] = 3;
    testing::internal::CaptureStderr();
    EXPECT_EQ(iso_lines_ucd2(v, 0.5, x, y, 3, nodes, &cnt, &size, 1, 0, 0), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("node 3 out of range"),
              std::string::npos);
    auto el = drawn_end(1);
    ASSERT_EQ(el.size(), 1u);
    EXPECT_EQ(el[0].type, RUV_EL_DISJOINT_POLYLINE3);
    EXPECT_EQ(el[0].coords, (std::vector<float>{1, 0, 0, 1, 1, 1}));
}

TEST(ContourCodes, QuadMeshCodesAndVerticalEdges)
{
    // A 3 x 2 node mesh, value = i; level 1: node column 1 and 2 set.
    const float v[6] = {0, 1, 2, 0, 1, 2};
    unsigned char flags[6], codes[2];
    gen_node_flags(v, 1.0, 6, flags);
    const int strides[2] = {1, 3};
    gen_quad_mesh_codes(flags, strides, 3, 2, codes);
    EXPECT_EQ(codes[0], 0x4 | 0x8);  // (i+1, j+1) and (i+1, j)
    EXPECT_EQ(codes[1], 15);
    // Row j to j+1 of a field rising in y: crossings at t = 0.25.
    const float w[4] = {0, 0, 4, 4}, y[2] = {10, 14}, cv[4] = {0, 1, 4, 5};
    unsigned char f0[2], f1[2];
    gen_node_flags(w, 1.0, 2, f0);
    gen_node_flags(w + 2, 1.0, 2, f1);
    float ox[2] = {-1, -1}, oy[2] = {-1, -1};
    int oc[2] = {-1, -1};
    iso_vedge_points(1, w, cv, nullptr, 2, 0, 1, y, 0, 1.0, f0, f1, ox, oy, oc, 0, 5);
    EXPECT_EQ(oy[0], 11);
    EXPECT_EQ(oy[1], 11);
    EXPECT_EQ(oc[0], 10 + 240 * 1 / 5);
    EXPECT_EQ(oc[1], 10 + 240 * 2 / 5);
    EXPECT_EQ(ox[0], -1);
    iso_vedge_points(1, w, cv, nullptr, 2, 0, 1, y, 0, 1.0, f0, f1, ox, oy, oc, 3, 3);
    EXPECT_EQ(oc[0], 10);  // an empty colour range gives the first colour
}

}  // namespace
