// Re-centring of quad meshes and variables.  Larger fields with ghost
// zones are compared with numpy by data_vs_numpy.py.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/data/data_fixtures.h"
#include "engine/data/mwd_arrays.h"
#include "engine/data/mwd_quad.h"

namespace {

using fx::Point;

// An axis given 111 is replaced by the midpoints of its nodes, (0+1)/2, (1+3)/2 and (3+7)/2 along
// x, and loses one entry. Axes given 110 keep their nodes. Node count and strides must follow the
// new dims: 3*3*2 = 18 nodes and a z stride of 3*3 = 9.
TEST(QuadMeshCenter, OnlyCentredAxesMove)
{
    DBquadmesh *m = fx::rect_mesh({{0, 1, 3, 7}, {0, 2, 4}, {-1, 1}});
    const int centering[3] = {111, 110, 110};
    QM_Center(m, centering);
    EXPECT_EQ(m->dims[0], 3);
    EXPECT_EQ(m->dims[1], 3);
    EXPECT_EQ(m->dims[2], 2);
    EXPECT_EQ(std::vector<float>(static_cast<float *>(m->coords[0]), static_cast<float *>(m->coords[0]) + 3),
              (std::vector<float>{0.5f, 2, 5}));
    EXPECT_EQ(static_cast<float *>(m->coords[1])[2], 4.0f);
    // The real range shrinks along x only, within the new dims.
    EXPECT_EQ(m->max_index[0], 2);
    EXPECT_EQ(m->max_index[1], 2);
    EXPECT_EQ(m->max_index[2], 1);
    EXPECT_EQ(m->nnodes, 18);
    EXPECT_EQ(m->stride[2], 9);
    const int nodal[3] = {110, 110, 110};
    // Asking for nodes on all axes changes nothing. It does not undo the centring already done, so
    // x stays at 3 entries.
    QM_Center(m, nodal);
    EXPECT_EQ(m->dims[0], 3);
    DBFreeQuadmesh(m);
}

TEST(QuadMeshCenter, CurvilinearDualHasTheZoneCentres)
{
    // A rotated, stretched grid: zone centres are the means of the corners.
    auto at = [](int i, int j, int) {
        float x = 2.0f * i, y = 1.0f * j;
        return Point{0.6f * x - 0.8f * y, 0.8f * x + 0.6f * y, 0};
    };
    DBquadmesh *m = fx::curv_mesh(2, {4, 3, 1}, at);
    const int centering[3] = {111, 111, 111};
    QM_Center(m, centering);
    ASSERT_EQ(m->dims[0], 3);
    ASSERT_EQ(m->dims[1], 2);
    EXPECT_EQ(m->nnodes, 6);
    EXPECT_EQ(m->max_index[0], 2);
    EXPECT_EQ(m->max_index[1], 1);
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 3; i++) {
            // The grid is an affine image of a square one, so each zone is a parallelogram and the
            // mean of its four corners equals the mean of two opposite ones. The expected values
            // therefore need only corners (i, j) and (i+1, j+1).
            Point a = at(i, j, 0), b = at(i + 1, j + 1, 0);
            EXPECT_FLOAT_EQ(static_cast<float *>(m->coords[0])[j * 3 + i], (a[0] + b[0]) / 2);
            EXPECT_FLOAT_EQ(static_cast<float *>(m->coords[1])[j * 3 + i], (a[1] + b[1]) / 2);
        }
    DBFreeQuadmesh(m);
}

// A 3-D dual is the same, bit for bit, as averaging along i, then j, then k.
TEST(QuadMeshCenter, CurvilinearDual3dAveragesAlongEachAxisInTurn)
{
    // The coordinates are not linear in the indexes, so rounding can differ with the order of
    // averaging, which a linear grid might hide.
    auto at = [](int i, int j, int k) {
        return Point{std::sin(0.7f * i) + 0.1f * j * k, 0.3f * j * j - 0.01f * i, std::cos(0.4f * k + 0.2f * i)};
    };
    const int dims[3] = {6, 5, 4};
    DBquadmesh *m = fx::curv_mesh(3, {dims[0], dims[1], dims[2]}, at);
    std::vector<std::vector<float>> want(3);
    // These stay the strides of the full grid: average_along_axis works in place and leaves its
    // results at the original positions, so only the extents in d shrink.
    const int strides[3] = {1, dims[0], dims[0] * dims[1]};
    for (int c = 0; c < 3; c++) {
        const float *coords = static_cast<const float *>(m->coords[c]);
        std::vector<float> v(coords, coords + dims[0] * dims[1] * dims[2]);
        int d[3] = {dims[0], dims[1], dims[2]};
        for (int axis = 0; axis < 3; axis++) {
            average_along_axis(v.data(), d, strides, axis);
            // The averaged axis has one entry less, and the next pass must not read the stale last
            // layer.
            d[axis]--;
        }
        // Gathers the 5 x 4 x 3 averages out of the full-size array into packed order, the layout
        // the centred mesh is expected to have (strides 1, 5, 20).
        for (int k = 0; k < 3; k++)
            for (int j = 0; j < 4; j++)
                for (int i = 0; i < 5; i++)
                    want[c].push_back(v[i + strides[1] * j + strides[2] * k]);
    }
    const int centering[3] = {111, 111, 111};
    QM_Center(m, centering);
    ASSERT_EQ(m->dims[0], 5);
    ASSERT_EQ(m->dims[2], 3);
    EXPECT_EQ(m->nnodes, 60);
    EXPECT_EQ(m->stride[1], 5);
    EXPECT_EQ(m->stride[2], 20);
    EXPECT_EQ(m->max_index[1], 3);
    // Compared with exact equality on purpose: averaging along the axes in another order could
    // change the last bits and would fail here.
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(std::vector<float>(static_cast<float *>(m->coords[c]), static_cast<float *>(m->coords[c]) + 60),
                  want[c])
            << "coordinate " << c;
    DBFreeQuadmesh(m);
}

TEST(QuadVarCenter, ZonesToNodesOnATwoByTwoField)
{
    DBquadmesh *m = fx::rect_mesh({fx::axis(3, 0, 1), fx::axis(3, 0, 1)});
    DBquadvar *v = fx::quad_var("z", 2, {2, 2, 1}, true, 1,
                                [](int, int i, int j, int) { return float(1 + i + 2 * j); });
    // The zones hold 1 2 / 3 4. A corner node takes its one zone, an edge node the mean of two,
    // such as (1+2)/2 = 1.5, and the centre node the mean of all four, 2.5. The variable is
    // changed in place, with its dims, size and alignment brought to the nodes.
    ASSERT_EQ(QV_ZoneToNode(v, m), 0);
    EXPECT_EQ(v->dims[0], 3);
    EXPECT_EQ(v->dims[1], 3);
    EXPECT_EQ(v->nels, 9);
    EXPECT_EQ(v->max_index[0], 2);
    EXPECT_EQ(v->align[0], 0.0f);
    EXPECT_EQ(std::vector<float>(fx::vals(v), fx::vals(v) + 9),
              (std::vector<float>{1, 1.5f, 2, 2, 2.5f, 3, 3, 3.5f, 4}));
    DBFreeQuadvar(v);
    DBFreeQuadmesh(m);
}

TEST(QuadVarCenter, NodesToZonesOfALinearFieldGiveTheCentreValues)
{
    DBquadmesh *m = fx::rect_mesh({fx::axis(5, 0, 1), fx::axis(4, 0, 1), fx::axis(3, 0, 1)});
    // Averaging the eight corners of a zone reproduces a linear field exactly at the zone centre,
    // so the expected values come from the formula at i + 0.5, j + 0.5, k + 0.5.
    auto f = [](int, int i, int j, int k) { return 1.0f + 2.0f * i + 3.0f * j - 4.0f * k; };
    DBquadvar *v = fx::quad_var("n", 3, fx::node_dims(m), false, 2, f);
    ASSERT_EQ(QV_NodeToZone(v, m), 0);
    // Node-sized storage: zone (i, j, k) at node position (i, j, k).
    EXPECT_EQ(v->dims[0], 5);
    EXPECT_EQ(v->nels, 60);
    // Since dims stay those of the nodes, max_index is what tells where the zones end: 5 nodes
    // along x give zones 0 to 3.
    EXPECT_EQ(v->max_index[0], 3);
    EXPECT_EQ(v->max_index[2], 1);
    EXPECT_EQ(v->align[1], 0.5f);
    for (int k = 0; k < 3; k++)
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 5; i++) {
                // The second component is read here, so the centring must cover each component and
                // not just the first. Positions without a zone are zeroed instead of keeping old
                // node values.
                float got = fx::vals(v, 1)[i + 5 * (j + 4 * k)];
                if (i < 4 && j < 3 && k < 2)
                    EXPECT_FLOAT_EQ(got, 1.0f + 2.0f * (i + 0.5f) + 3.0f * (j + 0.5f) - 4.0f * (k + 0.5f));
                else
                    EXPECT_EQ(got, 0.0f);
            }
    // And back: the boundary nodes take their one zone, inner ones the mean.
    ASSERT_EQ(QV_ZoneToNode(v, m), 0);
    EXPECT_EQ(v->max_index[0], 4);
    // Node (1, 1, 1) has eight zones around it, whose centres average to the node itself, so the
    // linear field returns: 1 + 2 + 3 - 4 = 2.
    EXPECT_FLOAT_EQ(fx::vals(v)[1 + 5 * (1 + 4 * 1)], f(0, 1, 1, 1));
    DBFreeQuadvar(v);
    DBFreeQuadmesh(m);
}

TEST(QuadVarCenter, FlatAxesStayFlat)
{
    // A 3-D variable on a mesh of one node layer along z.
    DBquadmesh *m = fx::rect_mesh({fx::axis(3, 0, 1), fx::axis(2, 0, 1), fx::axis(1, 0, 1)});
    DBquadvar *v = fx::quad_var("n", 3, {3, 2, 1}, false, 1,
                                [](int, int i, int j, int) { return float(2 * i + 4 * j); });
    // The axis of one layer counts as one zone thick, and its max_index stays 0 instead of going
    // to -1. Zone (0, 0) is the mean of 0, 2, 4 and 6, which is 3; zone (1, 0) is the mean of 2,
    // 4, 6 and 8.
    ASSERT_EQ(QV_NodeToZone(v, m), 0);
    EXPECT_EQ(v->max_index[2], 0);
    EXPECT_EQ(fx::vals(v)[0], 3.0f);
    EXPECT_EQ(fx::vals(v)[1], 5.0f);
    ASSERT_EQ(QV_ZoneToNode(v, m), 0);
    // One row of zones, 3 and 5, lies between the two node rows, so both get 3, 4, 5. The original
    // node values do not come back.
    EXPECT_EQ(std::vector<float>(fx::vals(v), fx::vals(v) + 6), (std::vector<float>{3, 4, 5, 3, 4, 5}));
    EXPECT_EQ(v->max_index[2], 0);
    // A line of nodes along y in 3-D.
    DBquadmesh *line = fx::rect_mesh({fx::axis(1, 0, 1), fx::axis(4, 0, 1), fx::axis(1, 0, 1)});
    DBquadvar *z = fx::quad_var("z", 3, {1, 3, 1}, true, 1, [](int, int, int j, int) { return float(j * j); });
    ASSERT_EQ(QV_ZoneToNode(z, line), 0);
    // The zones hold 0, 1 and 4: the end nodes copy their only zone, the inner ones give 0.5 and
    // 2.5.
    EXPECT_EQ(std::vector<float>(fx::vals(z), fx::vals(z) + 4), (std::vector<float>{0, 0.5f, 2.5f, 4}));
    EXPECT_EQ(z->max_index[1], 3);
    EXPECT_EQ(z->max_index[0], 0);
    DBFreeQuadvar(v);
    DBFreeQuadvar(z);
    DBFreeQuadmesh(m);
    DBFreeQuadmesh(line);
}

TEST(QuadVarCenter, OnlyOneToThreeDimensions)
{
    DBquadmesh *m = fx::rect_mesh({fx::axis(3, 0, 1)});
    DBquadvar *v = fx::quad_var("n", 1, {3, 1, 1}, false, 1, [](int, int i, int, int) { return float(i); });
    // Only the count is altered, then restored: the correct result afterwards shows that the
    // refused calls left the values alone. Nodes 0, 1, 2 give 0.5 and 1.5, with the spare last
    // position zeroed.
    v->ndims = 4;
    EXPECT_EQ(QV_NodeToZone(v, m), -1);
    EXPECT_EQ(QV_ZoneToNode(v, m), -1);
    v->ndims = 1;
    ASSERT_EQ(QV_NodeToZone(v, m), 0);
    EXPECT_EQ(std::vector<float>(fx::vals(v), fx::vals(v) + 3), (std::vector<float>{0.5f, 1.5f, 0}));
    DBFreeQuadvar(v);
    DBFreeQuadmesh(m);
}

}  // namespace
