// Polygon meshes and feature edges.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "drawn.h"
#include "engine/plots/kernels.h"

namespace {

struct MeshDeleter {
    void operator()(PolyMesh *m) const { PolyMesh_Free(m); }
};

// The unit cube, to be freed by the caller. The bits of k give vertex k's position, so vertex 5 is
// (1, 0, 1). The faces turn counterclockwise seen from outside, which makes their normals point
// outward.
PolyMesh *box()
{
    PolyMesh *m = PolyMesh_New(2, 2);
    for (int k = 0; k < 8; k++) {
        const float p[3] = {float(k & 1), float((k >> 1) & 1), float((k >> 2) & 1)};
        PolyMesh_AddVertex(m, p);
    }
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto &f : faces) PolyMesh_AddFace(m, 4, f);
    return m;
}

TEST(PolyMesh, FacesDuplicatesAndBadIndices)
{
    PolyMesh *m = box();
    EXPECT_EQ(m->nfaces, 6);
    EXPECT_EQ(m->verts[0].nfaces, 3);
    EXPECT_FLOAT_EQ(m->faces[0].normal[2], -1);  // outward, Newell
    // again is face 0, {0, 2, 3, 1}, in another order; two has too few vertices; bad names vertex
    // 8 while the box has 0 to 7.
    const int again[4] = {3, 1, 0, 2}, two[2] = {0, 1}, bad[3] = {0, 1, 8};
    EXPECT_EQ(PolyMesh_AddFace(m, 4, again), -1);
    EXPECT_EQ(PolyMesh_AddFace(m, 2, two), -1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(PolyMesh_AddFace(m, 3, bad), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vert 8 out of range\n");
    EXPECT_EQ(m->nfaces, 6);
    // A collinear face keeps its raw (zero) Newell sum.
    const float p[3] = {2, 0, 0};
    // This becomes vertex 8, on the x axis with vertices 0 and 1, so the same triple {0, 1, 8}
    // that was refused above is now accepted as face 6.
    PolyMesh_AddVertex(m, p);
    const int line[3] = {0, 1, 8};
    ASSERT_EQ(PolyMesh_AddFace(m, 3, line), 6);
    EXPECT_EQ(m->faces[6].normal[0], 0);
    EXPECT_EQ(m->faces[6].normal[1], 0);
    EXPECT_EQ(m->faces[6].normal[2], 0);
    // Face lists grow past their first room.
    PolyMesh *fan = PolyMesh_New(1, 1);
    const float c[3] = {0, 0, 0};
    PolyMesh_AddVertex(fan, c);
    // Rim vertices take numbers 1 to 41 after the centre, and the 40 triangles between neighbours
    // all meet at vertex 0.
    for (int k = 0; k < 41; k++) {
        const float q[3] = {float(std::cos(k * 0.15)), float(std::sin(k * 0.15)), 0};
        PolyMesh_AddVertex(fan, q);
    }
    for (int k = 1; k < 41; k++) {
        const int t[3] = {0, k, k + 1};
        PolyMesh_AddFace(fan, 3, t);
    }
    EXPECT_EQ(fan->verts[0].nfaces, 40);
    PolyMesh_Free(fan);
    PolyMesh_Free(m);
    PolyMesh_Free(nullptr);
}

class FeatureEdges : public ::testing::Test {
protected:
    void SetUp() override { drawn_begin(1); }
    void TearDown() override { drawn_reset(); }
};

TEST_F(FeatureEdges, BoxDrawsItsTwelveEdgesOnce)
{
    PolyMesh *m = box();
    int region[6];
    draw_feature_edges(m, 0.5f, region);
    auto el = drawn_end(1);
    EXPECT_EQ(std::set<int>(region, region + 6).size(), 6u);
    // Each edge is a set of its two end points, so one drawn again backwards would count once here
    // but twice in el. Twelve in both means no repeats.
    std::set<std::set<std::vector<float>>> edges;
    for (const DrawnElement &e : el) {
        ASSERT_EQ(e.type, RUV_EL_POLYLINE3);
        ASSERT_EQ(e.points, 2);
        edges.insert({{e.coords[0], e.coords[2], e.coords[4]}, {e.coords[1], e.coords[3], e.coords[5]}});
    }
    EXPECT_EQ(el.size(), 12u);
    EXPECT_EQ(edges.size(), 12u);
    PolyMesh_Free(m);
}

TEST_F(FeatureEdges, OneRegionDrawsNothing)
{
    PolyMesh *m = box();
    int region[6];
    draw_feature_edges(m, -1.0f, region);
    EXPECT_EQ(drawn_end(1).size(), 0u);
    // All six faces share region 1, leaving no border between regions to draw.
    for (int f = 0; f < 6; f++) EXPECT_EQ(region[f], 1);
    PolyMesh_Free(m);
}

}  // namespace
