// The block emitters, read back from the structure they draw into.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "drawn.h"
#include "engine/plots/kernels.h"

namespace {

// Structure 1 is open when a test body starts. A test that needs a second, empty structure calls
// drawn_reset and then drawn_begin(2). TearDown also runs after a failed ASSERT, so one test's
// elements do not reach the next.
class BlockEmit : public ::testing::Test {
protected:
    void SetUp() override { drawn_begin(1); }
    void TearDown() override { drawn_reset(); }
};

// A curvilinear block of ni x nj x nk nodes: a sheared unit grid.
struct Curv {
    std::vector<float> x, y, z;
    QuadBlock b;
    Curv(int ni, int nj, int nk)
    {
        for (int k = 0; k < nk; k++)
            for (int j = 0; j < nj; j++)
                for (int i = 0; i < ni; i++) {
                    x.push_back(i + 0.1f * j);
                    y.push_back(float(j));
                    z.push_back(k + 0.05f * i);
                }
        // Taken after the loops, since push_back may move the arrays. The block points into this
        // object's own vectors, so a copied Curv would still refer to the original's. The index
        // limits are inclusive; the last two values are the steps to the next j and the next k.
        b = {x.data(), y.data(), z.data(), {0, 0, 0}, {ni - 1, nj - 1, nk - 1}, ni, ni * nj};
    }
};

TEST_F(BlockEmit, CurvilinearLinesComeInOverlappingPieces)
{
    Curv c(600, 2, 1);
    block_wire_curv2(&c.b);
    auto el = drawn_end(1);
    std::vector<int> sizes;
    for (const DrawnElement &e : el) {
        EXPECT_EQ(e.type, RUV_EL_POLYLINE);
        sizes.push_back(e.points);
    }
    // A 600-node line is cut into nodes 0-255, 255-510 and 510-599, which is 256, 256 and 90
    // points. That happens for both j lines; the two-point lines are the short ends.
    EXPECT_EQ(sizes, (std::vector<int>{256, 256, 90, 256, 256, 90, 2, 2}));
    // The second piece starts with the first one's last point.
    EXPECT_EQ(el[1].coords[0], el[0].coords[255]);
    EXPECT_EQ(el[1].coords[0], c.x[255]);
}

TEST_F(BlockEmit, CurvilinearSidesInSetsOf63Faces)
{
    Curv c(10, 10, 10);
    block_fill_curv3(&c.b);
    auto el = drawn_end(1);
    int faces = 0;
    for (RuvElement *e = ruv_struct_first(1); e; e = e->next) {
        ASSERT_EQ(e->type, RUV_EL_FILL_AREA_SET_DATA3);
        auto *d = static_cast<const RuvFillAreaSetWData *>(ruv_element_data(e));
        // ends holds the index of a face's last vertex, so the last entry plus one is the vertex
        // count: 63 quadrilaterals of 4 make 252.
        EXPECT_LE(d->ends[d->sets - 1] + 1, 252);
        EXPECT_EQ(d->facet_flag, RUV_DATA_NORMAL);
        for (int f = 0; f < d->sets; f++) {
            const float *n = d->facets + 3 * f;
            EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1, 1e-5);
        }
        faces += d->sets;
    }
    EXPECT_EQ(faces, 6 * 81);
    // Six sides of 9 x 9 faces make 486, or seven full sets of 63 and one of 45. Batches therefore
    // run on from one side to the next; starting afresh on each side would give 12 elements.
    EXPECT_EQ(el.size(), 8u);
}

TEST_F(BlockEmit, LineBlockAndWireframes)
{
    // With a single node in i and j the block has no faces, and the fill draws a line instead:
    // nodes 0-255, then 255-299, which is 45 points.
    Curv line(1, 1, 300);
    block_fill_curv3(&line.b);
    Curv box(3, 4, 5);
    block_wire_curv3(&box.b);
    auto el = drawn_end(1);
    ASSERT_EQ(el.size(), 2u + 12u);
    EXPECT_EQ(el[0].points, 256);
    EXPECT_EQ(el[1].points, 45);
    int along[3] = {0, 0, 0};
    // The node counts differ by direction (3, 4, 5), so an edge's point count tells which way it
    // runs; a box has four edges each way.
    for (size_t k = 2; k < el.size(); k++) {
        const int n = el[k].points;
        along[n == 3 ? 0 : n == 4 ? 1 : 2]++;
    }
    EXPECT_EQ(along[0], 4);
    EXPECT_EQ(along[1], 4);
    EXPECT_EQ(along[2], 4);
}

TEST_F(BlockEmit, RectilinearBoxes)
{
    const float x[3] = {0, 1, 2}, y[2] = {5, 6}, z[2] = {-1, 1};
    // The range starts at i = 1, so x = 0 must not show up in the box or the drawings. The
    // coordinates are one array per axis, and the node steps stay zero.
    QuadBlock b = {x, y, z, {1, 0, 0}, {2, 1, 1}, 0, 0};
    float mn[3], mx[3];
    block_bbox_rect3(&b, mn, mx);
    EXPECT_EQ(std::vector<float>(mn, mn + 3), (std::vector<float>{1, 5, -1}));
    EXPECT_EQ(std::vector<float>(mx, mx + 3), (std::vector<float>{2, 6, 1}));
    block_wire_rect2(&b);
    block_fill_rect2(&b);
    block_fill_rect3(&b);
    block_wire_rect3(&b);
    auto el = drawn_end(1);
    ASSERT_EQ(el.size(), 4u);
    // Coordinates come back as all x, then all y; the fifth point repeats the first to close the
    // outline.
    EXPECT_EQ(el[0].coords, (std::vector<float>{1, 1, 2, 2, 1, 5, 6, 6, 5, 5}));
    EXPECT_EQ(el[1].points, 4);
    EXPECT_EQ(el[3].type, RUV_EL_DISJOINT_POLYLINE3);
    EXPECT_EQ(el[3].points, 24);
    // Elements follow the order of the calls, so the third one is the 3-D fill.
    RuvElement *e = ruv_struct_first(1)->next->next;
    auto *d = static_cast<const RuvFillAreaSetWData *>(ruv_element_data(e));
    ASSERT_EQ(d->sets, 6);
    EXPECT_EQ(std::vector<float>(d->facets, d->facets + 6), (std::vector<float>{1, 0, 0, -1, 0, 0}));
}

TEST_F(BlockEmit, PointsAreSmallSquares)
{
    const float x[1] = {1}, y[1] = {2}, z[1] = {3};
    block_points2(x, y, 1, 1);
    block_points3(x, y, z, 1, 2);
    auto el = drawn_end(1);
    // One element for the 2-D point and three for the 3-D one.
    ASSERT_EQ(el.size(), 4u);
    const std::vector<float> &c = el[0].coords;
    // Four x values precede four y values: corners 0 and 1 share an x, corner 2 lies one side
    // length away, and c[4] - c[5] is the height.
    EXPECT_EQ(c[0], c[1]);
    EXPECT_NEAR(c[0] - c[2], 0.06f, 1e-5);  // side 0.06 at point size 1
    EXPECT_NEAR(c[4] - c[5], 0.06f, 1e-5);
    for (int k = 1; k < 4; k++) {
        EXPECT_EQ(el[k].type, RUV_EL_FILL_AREA3);
        EXPECT_EQ(el[k].points, 4);
    }
}

// Faces of a unit cube as six quadrilaterals over eight nodes.
struct CubeFaces {
    std::vector<float> x, y, z;
    // Bits 0, 1 and 2 of a node's number are its x, y and z, so node 5 is (1, 0, 1). Each face is
    // listed so that its normal points out of the cube.
    std::vector<int> nodes = {0, 2, 3, 1, 4, 5, 7, 6, 0, 1, 5, 4, 2, 6, 7, 3, 0, 4, 6, 2, 1, 3, 7, 5};
    int size = 4, count = 6;
    CubeFaces()
    {
        for (int k = 0; k < 8; k++) {
            x.push_back(float(k & 1));
            y.push_back(float((k >> 1) & 1));
            z.push_back(float((k >> 2) & 1));
        }
    }
    // The block borrows this object's arrays and counts, so the CubeFaces must outlive it.
    UcdBlock block() { return {x.data(), y.data(), z.data(), 8, nodes.data(), &size, &count, 1, -1, 0, nullptr}; }
};

TEST_F(BlockEmit, FeatureEdgesOfFaceLists)
{
    CubeFaces cube;
    UcdBlock b = cube.block();
    EXPECT_EQ(block_wire_ucd3(&b), 0);
    auto el = drawn_end(1);
    EXPECT_EQ(el.size(), 12u);
    drawn_reset();
    drawn_begin(2);
    // A flat square of two triangles: only its four outer edges.
    std::vector<int> tris = {0, 1, 3, 0, 3, 2};
    int three = 3, two = 2;
    // The triangles share diagonal 0-3 and lie in one plane, so that edge is no feature and is
    // left out.
    UcdBlock sq = {cube.x.data(), cube.y.data(), cube.z.data(), 8, tris.data(), &three, &two, 1, -1, 0, nullptr};
    EXPECT_EQ(block_wire_ucd3(&sq), 0);
    EXPECT_EQ(drawn_end(2).size(), 4u);
}

TEST_F(BlockEmit, UnstructuredFillsAndOutlines)
{
    CubeFaces cube;
    // 100 copies of the cube's faces plus a chain of 3 line segments.
    std::vector<int> nodes;
    for (int c = 0; c < 100; c++) nodes.insert(nodes.end(), cube.nodes.begin(), cube.nodes.end());
    // The segments 0-1, 1-3 and 3-2 meet end to end, so they are expected as one polyline of four
    // points.
    nodes.insert(nodes.end(), {0, 1, 1, 3, 3, 2});
    int sizes[2] = {4, 2}, counts[2] = {600, 3};
    UcdBlock faces = {cube.x.data(), cube.y.data(), cube.z.data(), 8, nodes.data(), sizes, counts, 2, -1, 0, nullptr};
    EXPECT_EQ(block_fill_ucd3(&faces), 0);
    float mn[3], mx[3];
    block_bbox_ucd3(&faces, mn, mx);
    EXPECT_EQ(mx[2], 1);
    int filled = 0, lines = 0;
    for (RuvElement *e = ruv_struct_first(1); e; e = e->next) {
        if (e->type == RUV_EL_POLYLINE3) {
            EXPECT_EQ(static_cast<const RuvPointsData *>(ruv_element_data(e))->n, 4);
            lines++;
            continue;
        }
        ASSERT_EQ(e->type, RUV_EL_FILL_AREA_SET_DATA3);
        auto *d = static_cast<const RuvFillAreaSetWData *>(ruv_element_data(e));
        EXPECT_LE(d->ends[d->sets - 1] + 1, 255);
        filled += d->sets;
    }
    EXPECT_EQ(filled, 600);
    EXPECT_EQ(lines, 1);
    drawn_end(1);
    drawn_reset();
    drawn_begin(2);
    // Two triangles in 2-D: filled each, outlined by their four outer edges.
    std::vector<int> tris = {0, 1, 3, 0, 3, 2};
    int three = 3, two = 2;
    UcdBlock flat = {cube.x.data(), cube.y.data(), nullptr, 4, tris.data(), &three, &two, 1, 0, 0, nullptr};
    EXPECT_EQ(block_fill_ucd2(&flat), 0);
    EXPECT_EQ(block_wire_ucd2(&flat), 0);
    // flat points at this array, so the change reaches the next calls without rebuilding the
    // block. Node 9 is beyond the block's four nodes and sits in the second triangle.
    tris[4] = 9;
    testing::internal::CaptureStderr();
    EXPECT_EQ(block_fill_ucd2(&flat), -1);
    EXPECT_EQ(block_wire_ucd2(&flat), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("node 9 out of range"), std::string::npos);
    auto el = drawn_end(2);
    // Two fills and four outline edges, all from the first pair of calls: the refused calls leave
    // nothing behind, not even the valid first triangle.
    ASSERT_EQ(el.size(), 6u);
    EXPECT_EQ(el[0].type, RUV_EL_FILL_AREA);
    EXPECT_EQ(el[2].type, RUV_EL_POLYLINE);
}

}  // namespace

namespace {

TEST_F(BlockEmit, SharedSegmentsAndSides)
{
    // First: A-B, B-C, C-D along y = 0; second: C-B reversed (within the
    // tolerance) and a stray segment.
    const float x1[6] = {0, 1, 1, 2, 2, 3}, y1[6] = {0, 0, 0, 0, 0, 0};
    const float x2[4] = {2, 1.000004f, 7, 8}, y2[4] = {0, -0.000004f, 7, 8};
    SegmentRecord a = {3, x1, y1, nullptr, 0, nullptr}, b = {2, x2, y2, nullptr, 0, nullptr};
    EXPECT_EQ(block_shared_edges_ucd2(&a, &b), 0);
    // A quad record of two sides: side 0 of 12 segments whose 11th alone
    // matches (beyond the ten tried), side 1 of 2 whose first matches.
    std::vector<float> qx, qy;
    for (int s = 0; s < 14; s++) {
        qx.insert(qx.end(), {float(s), float(s + 1)});
        qy.insert(qy.end(), {5, 5});
    }
    // Offsets into the segment list: side 0 holds segments 0 to 11, side 1 holds 12 and 13.
    const int sides[3] = {0, 12, 14};
    SegmentRecord quad = {14, qx.data(), qy.data(), nullptr, 2, sides};
    // Segment 10-11 is the eleventh of side 0; 13-12 is the first of side 1, reversed.
    const float ox[4] = {10, 11, 13, 12}, oy[4] = {5, 5, 5, 5};
    SegmentRecord other = {2, ox, oy, nullptr, 0, nullptr};
    EXPECT_EQ(block_shared_sides2(&quad, &other), 0);
    auto el = drawn_end(1);
    ASSERT_EQ(el.size(), 3u);
    // The coordinates are the first record's exact ones, not the slightly shifted ones of the
    // second.
    EXPECT_EQ(el[0].coords, (std::vector<float>{1, 2, 0, 0}));
    // Side 1 is drawn whole, although only its first segment has a match; side 0 adds nothing.
    EXPECT_EQ(el[1].coords, (std::vector<float>{12, 13, 5, 5}));
    EXPECT_EQ(el[2].coords, (std::vector<float>{13, 14, 5, 5}));
}

TEST_F(BlockEmit, SharedFaces)
{
    // Two unit squares at x = 0 and x = 1 (faces of two blocks) and the
    // other block's face x = 1 listed from another corner.
    const float x[8] = {0, 0, 0, 0, 1, 1, 1, 1}, y[8] = {0, 1, 1, 0, 0, 1, 1, 0},
                z[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    const int nodes[8] = {0, 1, 2, 3, 4, 5, 6, 7}, sizes[2] = {4, 4};
    const int sides[3] = {0, 1, 2};
    FaceRecord first = {2, sizes, nodes, x, y, z, 8, 2, sides};
    // The x = 1 face, 4-5-6-7, started two corners later; matching must not depend on the starting
    // corner.
    const int onodes[4] = {6, 7, 4, 5};
    FaceRecord second = {1, sizes, onodes, x, y, z, 8, 0, nullptr};
    EXPECT_EQ(block_shared_faces_ucd3(&first, &second), 0);
    EXPECT_EQ(block_shared_sides3(&first, &second), 0);
    const int bad[4] = {6, 7, 4, 8};
    FaceRecord broken = {1, sizes, bad, x, y, z, 8, 0, nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(block_shared_faces_ucd3(&first, &broken), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("node 8 out of range"), std::string::npos);
    drawn_end(1);
    int sets = 0;
    for (RuvElement *e = ruv_struct_first(1); e; e = e->next) {
        ASSERT_EQ(e->type, RUV_EL_FILL_AREA_SET_DATA3);
        auto *d = static_cast<const RuvFillAreaSetWData *>(ruv_element_data(e));
        ASSERT_EQ(d->sets, 1);
        EXPECT_EQ(d->vertices[0], 1);  // the face at x = 1
        // Either direction of the normal is accepted, as long as it lies along x.
        EXPECT_EQ(std::fabs(d->facets[0]), 1);
        sets++;
    }
    // One face from the shared-faces call and one from the shared-sides call; the record naming
    // node 8 drew none.
    EXPECT_EQ(sets, 2);
}

}  // namespace
