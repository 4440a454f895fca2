// Mesh drawing and the pseudocoloured faces of 3-D blocks, read back from
// the elements they emit.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "engine/plots/plot.h"
#include "tests/plots_draw/elements.h"
#include "tests/plots_draw/scene.h"

namespace {

using elements::count;
using elements::data;
using elements::record;

class MeshDrawTest : public ::testing::Test {
protected:
    void SetUp() override { scene::start(); }
};

// Node arrays whose x holds the node number, so that a drawn point tells
// which node it came from.
struct NumberedNodes {
    std::vector<float> x, y, z;
    explicit NumberedNodes(int n) : x(n), y(n, 0.0f), z(n, 0.0f) { std::iota(x.begin(), x.end(), 0.0f); }
};

TEST_F(MeshDrawTest, CurvilinearNodesAreAddressedByTheBlockDimensions)
{
    // A 2 x 2 x 2 real box inside 3 x 3 x 3 nodes (a ghost layer on the
    // high side of every axis): node (1, 1, 1) is number 13, not 7.
    NumberedNodes n(27);
    const int min[3] = {0, 0, 0}, max[3] = {1, 1, 1}, dims[3] = {3, 3, 3};
    auto els = record([&] { plot_mesh_curv3(n.x.data(), n.y.data(), n.z.data(), min, max, dims); });
    std::vector<float> nodes;
    for (RuvElement *e : els)
        if (e->type == RUV_EL_DISJOINT_POLYLINE3) {
            const RuvDisjointData *d = data<RuvDisjointData>(e);
            nodes.insert(nodes.end(), d->coords, d->coords + 2 * d->segments);
        }
    ASSERT_FALSE(nodes.empty());
    for (float v : nodes) {
        int node = static_cast<int>(v), i = node % 3, j = node / 3 % 3, k = node / 9;
        EXPECT_TRUE(i <= 1 && j <= 1 && k <= 1) << "node " << node << " lies outside the real box";
    }
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), 13.0f), nodes.end());
    // 12 edges of the cube, each drawn on both of its sides.
    EXPECT_EQ(nodes.size(), 2u * 24u);
}

TEST_F(MeshDrawTest, ALineOfNodesGoesOutInPiecesThatShareTheirJoins)
{
    NumberedNodes n(600);
    const int min[3] = {0, 0, 0}, max[3] = {599, 0, 0}, dims[3] = {600, 1, 1};
    auto els = record([&] { plot_mesh_curv3(n.x.data(), n.y.data(), n.z.data(), min, max, dims); });
    std::vector<int> sizes;
    std::vector<float> firsts;
    for (RuvElement *e : els) {
        ASSERT_EQ(e->type, RUV_EL_POLYLINE3);
        sizes.push_back(data<RuvPointsData>(e)->n);
        firsts.push_back(data<RuvPointsData>(e)->coords[0]);
    }
    EXPECT_EQ(sizes, (std::vector<int>{256, 256, 90}));
    EXPECT_EQ(firsts, (std::vector<float>{0, 255, 510}));
}

TEST_F(MeshDrawTest, RectilinearSidesGoOutIn128SegmentBatches)
{
    std::vector<float> c(100);
    std::iota(c.begin(), c.end(), 0.0f);
    const int min[3] = {0, 0, 0}, max[3] = {99, 9, 9};
    auto els = record([&] { plot_mesh_rect3(c.data(), c.data(), c.data(), min, max); });
    int segments = 0;
    for (RuvElement *e : els) {
        ASSERT_EQ(e->type, RUV_EL_DISJOINT_POLYLINE3);
        EXPECT_LE(data<RuvDisjointData>(e)->segments, MESH_SEGMENT_BATCH);
        segments += data<RuvDisjointData>(e)->segments;
    }
    // i sides: 10 + 10 each; j sides: 100 + 10 each; k sides: 100 + 10 each.
    EXPECT_EQ(segments, 2 * 20 + 2 * 110 + 2 * 110);
}

TEST_F(MeshDrawTest, AFlatCurvilinearBlockIsNotFilled)
{
    NumberedNodes n(9);
    const int min[3] = {0, 0, 0}, max[3] = {2, 2, 0}, dims[3] = {3, 3, 1};
    EXPECT_TRUE(record([&] { fill_mesh_curv3(n.x.data(), n.y.data(), n.z.data(), min, max, dims); }).empty());
    const int max3[3] = {2, 2, 2}, dims3[3] = {3, 3, 3};
    NumberedNodes m(27);
    auto els = record([&] { fill_mesh_curv3(m.x.data(), m.y.data(), m.z.data(), min, max3, dims3); });
    int loops = 0;
    for (RuvElement *e : els)
        loops += data<RuvFillAreaSetData>(e)->sets;
    EXPECT_EQ(loops, 6 * 4);
}

TEST_F(MeshDrawTest, FeatureLinesOfOneCurvilinearCell)
{
    // A unit cube inside 3 x 2 x 2 nodes (a ghost layer along i): with
    // cos_limit 0.5 its twelve edges, each once; with -1 nothing.
    const int dims[3] = {3, 2, 2}, min[3] = {0, 0, 0}, max[3] = {1, 1, 1};
    std::vector<float> x(12), y(12), z(12);
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i) {
                int n = i + 3 * (j + 2 * k);
                x[n] = static_cast<float>(i), y[n] = static_cast<float>(j), z[n] = static_cast<float>(k);
            }
    auto els = record([&] { feature_mesh_curv3(x.data(), y.data(), z.data(), min, max, dims, 0.5f); });
    EXPECT_EQ(count(els, RUV_EL_POLYLINE3), 12);
    for (RuvElement *e : els)
        for (int p = 0; p < 2; ++p)
            EXPECT_LE(data<RuvPointsData>(e)->coords[p], 1.0f) << "a point of the ghost layer";
    EXPECT_EQ(count(record([&] { feature_mesh_curv3(x.data(), y.data(), z.data(), min, max, dims, -1); }),
                    RUV_EL_POLYLINE3),
              0);
}

TEST_F(MeshDrawTest, MarkersSetTheirColourOnlyWhereItChanges)
{
    const float x[3] = {0, 1, 2}, y[3] = {0, 0, 0};
    const int colors[3] = {3, 3, 5};
    auto els = record([&] { plot_mesh_point2(x, y, colors, 3, 2.0f, 0); });
    std::vector<int> set;
    for (RuvElement *e : els)
        if (e->type == RUV_EL_INTERIOR_COLOR)
            set.push_back(elements::int_value(e));
    EXPECT_EQ(set, (std::vector<int>{3, 5}));
    EXPECT_EQ(count(els, RUV_EL_FILL_AREA), 3);
    // A point size of 0 keeps the last size: half-width 0.03 x 2.
    set_point_size(0);
    EXPECT_FLOAT_EQ(get_point_size(), 2.0f);
    const RuvPointsData *square = data<RuvPointsData>(els.back());
    EXPECT_FLOAT_EQ(square->coords[0], 2 - 0.06f);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(plot_mesh_point2(x, nullptr, nullptr, 3, 1, 1), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Korvex Error: (plot_mesh_point2) Bad point mesh data.\n");
}

TEST_F(MeshDrawTest, UcdGroupsInsideTheRealRangeAreDrawnWhole)
{
    // Groups of 2 and 1 triangles; the real range 0..0 takes the first
    // group whole (2 zones) and skips the second.
    const float x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1};
    const int cnt[2] = {2, 1}, size[2] = {3, 3}, nodes[9] = {0, 1, 2, 0, 2, 3, 1, 2, 3};
    auto els = record([&] { plot_mesh_ucd2(x, y, cnt, size, 2, nodes, 0, 0); });
    ASSERT_EQ(count(els, RUV_EL_POLYLINE), 2);
    EXPECT_EQ(data<RuvPointsData>(els[1])->n, 4);
    EXPECT_EQ(data<RuvPointsData>(els[1])->coords[0], 0);   // closed at node 0
    EXPECT_EQ(data<RuvPointsData>(els[1])->coords[3], 0);
}

// A face of more nodes than a batch holds (a polygon of a material's
// surface) is a set of its own, whole and closed; the faces around it
// are gathered as ever.
TEST_F(MeshDrawTest, UcdFacesLongerThanABatchGoOutAlone)
{
    const int long_face = MESH_POINT_BATCH + 44;
    NumberedNodes n(long_face);
    std::vector<int> nodes = {0, 1, 2, 3};
    for (int k = 0; k < long_face; ++k) nodes.push_back(k);
    nodes.insert(nodes.end(), {4, 5, 6});
    const int cnt[3] = {1, 1, 1}, size[3] = {4, long_face, 3};
    for (bool fill : {false, true}) {
        SCOPED_TRACE(fill);
        auto els = record([&] {
            if (fill)
                fill_mesh_ucd3(n.x.data(), n.y.data(), n.z.data(), cnt, size, 3, nodes.data());
            else
                plot_mesh_ucd3(n.x.data(), n.y.data(), n.z.data(), cnt, size, 3, nodes.data());
        });
        std::vector<std::vector<int>> loops;
        for (RuvElement *e : els) {
            ASSERT_EQ(e->type, fill ? RUV_EL_FILL_AREA_SET3 : RUV_EL_HOLLOW_FILL_AREA_SET3);
            const RuvFillAreaSetData *d = data<RuvFillAreaSetData>(e);
            for (int s = 0, first = 0; s < d->sets; first = d->ends[s++] + 1) {
                EXPECT_LE(d->ends[s] + 1, std::max(MESH_POINT_BATCH, long_face + 1));
                loops.push_back(std::vector<int>(d->coords + first, d->coords + d->ends[s] + 1));
            }
        }
        ASSERT_EQ(loops.size(), 3u);
        EXPECT_EQ(loops[0], (std::vector<int>{0, 1, 2, 3, 0}));
        ASSERT_EQ(loops[1].size(), static_cast<size_t>(long_face + 1));
        for (int k = 0; k <= long_face; ++k) EXPECT_EQ(loops[1][k], k % long_face);
        EXPECT_EQ(loops[2], (std::vector<int>{4, 5, 6, 4}));
    }
}

TEST_F(MeshDrawTest, IntPointDataAreColourIndicesClampedToThePalette)
{
    // Three points with int data 300, -4 and 7: colours 255, 0 and 7.
    float x[3] = {0, 1, 2}, y[3] = {0, 0, 0}, z[3] = {0, 0, 0};
    int ints[3] = {300, -4, 7};
    void *vals[1] = {ints};
    DBpointmesh mesh{};
    mesh.coords[0] = x, mesh.coords[1] = y, mesh.coords[2] = z;
    mesh.ndims = 2, mesh.nels = 3;
    DBmeshvar var{};
    var.vals = vals, var.datatype = DB_INTEGER, var.nels = 3, var.nvals = 1;
    DBmeshvar *vars[1] = {&var};
    PMD block{&mesh, vars, 1};
    PMD *blocks[1] = {&block};
    MWD data{};
    data.npmesh = 1, data.pmd = blocks, data.nspace = 2;
    PcOptions options{};
    options.min = options.max = OPTION_UNSET;
    options.factor = 1, options.skew = 1;
    PlotData pd{PLOT_PC, &data, nullptr, &options, nullptr, 0};
    std::vector<int> set;
    for (RuvElement *e : record([&] { EXPECT_EQ(Pseudocolor(&pd), 0); }))
        if (e->type == RUV_EL_INTERIOR_COLOR)
            set.push_back(elements::int_value(e));
    EXPECT_EQ(set, (std::vector<int>{255, 0, 7}));
}

// ---------------------------------------------------------- 3-D faces

TEST_F(MeshDrawTest, ZonalBoxFacesTakeTheZoneBehindThem)
{
    // 2 x 2 x 2 zones with values 0..7 (zone i + 2j + 4k): every face is 2 x
    // 2 cells coloured by the layer of zones behind it.
    const float c[3] = {0, 1, 2};
    const int min[3] = {0, 0, 0}, max[3] = {2, 2, 2}, strides[3] = {1, 2, 4};
    float values[8];
    std::iota(values, values + 8, 0.0f);
    auto faces = [&](int lit) {
        std::vector<std::vector<int>> colors;
        for (RuvElement *e : record([&] { plot_pc_rect3(c, c, c, min, max, values, strides, nullptr, 1, 0, 7, 1, 0, lit); }))
            if (e->type == RUV_EL_QUAD_MESH_DATA3) {
                const RuvMeshData *m = data<RuvMeshData>(e);
                EXPECT_EQ(m->columns, 3);
                EXPECT_EQ(m->rows, 3);
                colors.emplace_back(m->facet_colors, m->facet_colors + 4);
            }
        return colors;
    };
    auto idx = [](int v) { return 32 + static_cast<int>(v * 223.0 / 7 + 0.5); };
    std::vector<std::vector<int>> unlit = faces(0);
    ASSERT_EQ(unlit.size(), 6u);
    // x = 0 face: cells (j, k) over zones (0, j, k): 0, 2, 4, 6.
    EXPECT_EQ(unlit[0], (std::vector<int>{idx(0), idx(2), idx(4), idx(6)}));
    // x = 2 face: zones (1, j, k).
    EXPECT_EQ(unlit[1], (std::vector<int>{idx(1), idx(3), idx(5), idx(7)}));
    // z = 2 face: cells (i, j) over zones (i, j, 1).
    EXPECT_EQ(unlit[5], (std::vector<int>{idx(4), idx(5), idx(6), idx(7)}));
    // Lit faces differ only in their normals and area properties.
    EXPECT_EQ(faces(1), unlit);
}

TEST_F(MeshDrawTest, BothFacesOfADirectionCarryTheSameNormal)
{
    const float c[2] = {0, 1};
    const int min[3] = {0, 0, 0}, max[3] = {1, 1, 1}, strides[3] = {1, 2, 4};
    const float values[8] = {0};
    auto els = record([&] { plot_pc_rect3(c, c, c, min, max, values, strides, nullptr, 0, 0, 1, 1, 0, 1); });
    std::vector<std::vector<float>> normals;
    for (RuvElement *e : els)
        if (e->type == RUV_EL_QUAD_MESH_DATA3)
            normals.emplace_back(data<RuvMeshData>(e)->vertex_normals, data<RuvMeshData>(e)->vertex_normals + 3);
    ASSERT_EQ(normals.size(), 6u);
    EXPECT_EQ(normals[0], (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(normals[1], (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(normals[4], (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(count(els, RUV_EL_AREA_PROPERTIES), 1);
}

TEST_F(MeshDrawTest, ACellOfCoincidingCornersGetsTheZAxisAsNormal)
{
    const float x[4] = {1, 1, 1, 2}, y[4] = {1, 1, 1, 3}, z[4] = {0, 0, 0, 0};
    float normal[3];
    curv_face_normals(x, y, z, 2, 2, 0, normal);
    EXPECT_EQ(std::vector<float>(normal, normal + 3), (std::vector<float>{0, 0, 1}));
}

TEST_F(MeshDrawTest, UcdFacesNeedZoneNumbersForZonalValues)
{
    const float x[4] = {0, 1, 0, 0}, y[4] = {0, 0, 1, 0}, z[4] = {0, 0, 0, 1};
    const int nodes[3] = {0, 1, 2}, cnt[1] = {1}, size[1] = {3};
    const float values[4] = {1, 2, 3, 4};
    EXPECT_EQ(plot_pc_ucd3(x, y, z, nodes, 1, cnt, size, 1, nullptr, values, 4, 1, 0, 4, 1, 0, 4, 0), -1);
    // A zone number outside the values colours as the first table colour.
    const int zoneno[1] = {9};
    auto els = record([&] {
        EXPECT_EQ(plot_pc_ucd3(x, y, z, nodes, 1, cnt, size, 1, zoneno, values, 4, 1, 0, 4, 1, 0, 4, 0), 0);
    });
    ASSERT_EQ(count(els, RUV_EL_FILL_AREA_SET_DATA3), 1);
    EXPECT_EQ(data<RuvFillAreaSetWData>(els.back())->facets[0], 32.0f);
}

TEST_F(MeshDrawTest, UcdNodeNormalsKeepSharpEdges)
{
    // Two triangles meeting at 90 degrees along the edge (0, 1): the edge
    // nodes get two normal slots, so each triangle keeps its own normal.
    const float x[4] = {0, 1, 0, 0}, y[4] = {0, 0, 1, 0}, z[4] = {0, 0, 0, 1};
    const int nodes[6] = {0, 1, 2, 1, 0, 3}, cnt[1] = {2}, size[1] = {3};
    const float values[4] = {0, 1, 2, 3};
    auto els = record([&] { plot_pc_ucd3(x, y, z, nodes, 1, cnt, size, 2, nullptr, values, 4, 0, 0, 3, 1, 0, 4, 1); });
    const RuvFillAreaSetWData *d = nullptr;
    for (RuvElement *e : els)
        if (e->type == RUV_EL_FILL_AREA_SET_DATA3)
            d = data<RuvFillAreaSetWData>(e);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->vertex_flag, RUV_DATA_COLOR_NORMAL);
    // Vertex records: x y z colour nx ny nz.
    auto normal = [&](int v) { return std::vector<float>(d->vertices + 7 * v + 4, d->vertices + 7 * v + 7); };
    EXPECT_EQ(normal(0), (std::vector<float>{0, 0, 1}));    // node 0 in the z = 0 triangle
    EXPECT_EQ(normal(4), (std::vector<float>{0, 1, 0}));    // node 0 in the y = 0 triangle
}

}  // namespace
