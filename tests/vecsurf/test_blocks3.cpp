// Internal boundaries of 3-D block plots: the faces where blocks meet,
// found on any face of a side, and the shared edges of sliced data.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/plots/surf_draw.h"
#include "engine/shell/messages.h"
#include "tests/plots_draw/elements.h"
#include "tests/plots_draw/scene.h"
#include "tests/vecsurf/blocks.h"

namespace {

using elements::data;
using elements::record;

constexpr int TYPE_FILLED = 71, TYPE_INTERNAL = 92, TYPE_WIREFRAME = 294;

// A rectilinear 3-D block of nx x ny x nz nodes from (x0, y0, z0), unit
// spacing.
struct Block3 {
    std::vector<float> c[3];
    DBquadmesh mesh{};
    QMD qmd{};
    Block3(int nx, int ny, int nz, float x0, float y0, float z0, int block_no)
    {
        const int d[3] = {nx, ny, nz};
        const float o[3] = {x0, y0, z0};
        for (int a = 0; a < 3; ++a) {
            for (int i = 0; i < d[a]; ++i)
                c[a].push_back(o[a] + i);
            mesh.coords[a] = c[a].data();
            mesh.dims[a] = d[a];
            mesh.max_index[a] = d[a] - 1;
        }
        mesh.coordtype = DB_COLLINEAR;
        mesh.ndims = mesh.nspace = 3;
        mesh.nnodes = nx * ny * nz;
        mesh.block_no = block_no;
        qmd.mesh = &mesh;
    }
};

BlockOptions options(int type)
{
    BlockOptions o{};
    o.type = type, o.color = -1, o.style = 1, o.thick = 1, o.ptsize = 1;
    return o;
}

// The vertices of every fill-area set among the elements, as points.
std::vector<std::vector<float>> fill_vertices(const std::vector<RuvElement *> &els)
{
    std::vector<std::vector<float>> out;
    for (RuvElement *e : blocks::of_type(els, RUV_EL_FILL_AREA_SET_DATA3)) {
        auto *d = data<RuvFillAreaSetWData>(e);
        int n = d->ends[d->sets - 1] + 1;   // vertices of bare x, y, z
        for (int v = 0; v < n; ++v)
            out.push_back({d->vertices[3 * v], d->vertices[3 * v + 1], d->vertices[3 * v + 2]});
    }
    return out;
}

class Blocks3Test : public ::testing::Test {
protected:
    void SetUp() override { scene::start(); }
};

std::vector<std::vector<float>> internal_faces(Block3 &a, Block3 &b)
{
    QMD *both[2] = {&a.qmd, &b.qmd};
    MWD mwd{};
    mwd.nqmesh = 2, mwd.qmd = both, mwd.blockorigin = 1, mwd.nspace = mwd.ndims = 3;
    BlockOptions o = options(TYPE_INTERNAL);
    PlotData pd{};
    pd.data = &mwd, pd.atts = &o;
    auto els = record([&] { EXPECT_EQ(PO_PlotBlock3(0, &pd), 0); });
    return fill_vertices(els);
}

TEST_F(Blocks3Test, BlocksSharingASideDrawThatSideFromBothBlocks)
{
    Block3 a(3, 3, 3, 0, 0, 0, 1), b(3, 3, 3, 2, 0, 0, 2);
    std::vector<std::vector<float>> v = internal_faces(a, b);
    // Four cells of each block's side x = 2, four vertices each.
    ASSERT_EQ(v.size(), 2u * 4u * 4u);
    for (const auto &p : v)
        EXPECT_EQ(p[0], 2.0f);
}

TEST_F(Blocks3Test, BlocksMeetingAlongAnEdgeOnlyDrawNothing)
{
    Block3 a(3, 3, 3, 0, 0, 0, 1), b(3, 3, 3, 2, 2, 0, 2);
    EXPECT_TRUE(internal_faces(a, b).empty());
}

TEST_F(Blocks3Test, AnInterfaceBeyondTheTenthFaceOfASideIsFound)
{
    // a's side x = 2 has 1 x 14 cells; b touches only the last two.
    Block3 a(3, 2, 15, 0, 0, 0, 1), b(3, 2, 3, 2, 0, 12, 2);
    std::vector<std::vector<float>> v = internal_faces(a, b);
    ASSERT_FALSE(v.empty());
    for (const auto &p : v)
        EXPECT_EQ(p[0], 2.0f);
    // The whole side of a (14 faces) and b's side (2 faces).
    EXPECT_EQ(v.size(), 4u * (14u + 2u));
}

TEST_F(Blocks3Test, ColoursComeFromTheListBeforeTheLineColour)
{
    struct Case {
        int block_no, lc;
        std::vector<int> list;
        int want;
    } cases[] = {
        {1, -1, {}, 2},     // index 0
        {31, -1, {}, 2},    // index 30 wraps
        {1, 6, {9}, 9},     // 3-D: the list entry wins over lc
        {1, 6, {}, 6},
    };
    for (const Case &c : cases) {
        Block3 a(2, 2, 2, 0, 0, 0, c.block_no);
        QMD *one[1] = {&a.qmd};
        MWD mwd{};
        mwd.nqmesh = 1, mwd.qmd = one, mwd.blockorigin = 1, mwd.nspace = mwd.ndims = 3;
        BlockOptions o = options(TYPE_FILLED);
        o.color = c.lc;
        std::vector<int> list = c.list;
        o.colors.count = static_cast<int>(list.size());
        o.colors.colors = list.empty() ? nullptr : list.data();
        PlotData pd{};
        pd.data = &mwd, pd.atts = &o;
        auto els = record([&] { EXPECT_EQ(PO_PlotBlock3(0, &pd), 0); });
        auto colours = blocks::of_type(els, RUV_EL_INTERIOR_COLOR);
        ASSERT_FALSE(colours.empty());
        EXPECT_EQ(elements::int_value(colours.back()), c.want) << c.block_no << " lc " << c.lc;
    }
}

TEST_F(Blocks3Test, WireframeTypeSetsLinesAndTheOthersFills)
{
    Block3 a(2, 2, 2, 0, 0, 0, 1);
    QMD *one[1] = {&a.qmd};
    MWD mwd{};
    mwd.nqmesh = 1, mwd.qmd = one, mwd.nspace = mwd.ndims = 3;
    for (int type : {TYPE_FILLED, TYPE_WIREFRAME, TYPE_INTERNAL}) {
        BlockOptions o = options(type);
        PlotData pd{};
        pd.data = &mwd, pd.atts = &o;
        auto els = record([&] { EXPECT_EQ(PO_PlotBlock3(0, &pd), 0); });
        bool lines = !blocks::of_type(els, RUV_EL_LINE_STYLE).empty();
        EXPECT_EQ(lines, type == TYPE_WIREFRAME) << type;
        EXPECT_EQ(blocks::of_type(els, RUV_EL_FILL_AREA_SET_DATA3).empty(), type != TYPE_FILLED) << type;
    }
}

// A ucd block of quadrilateral faces: nodes (x, y, z), four a face.
struct FaceBlock {
    std::vector<float> c[3];
    std::vector<int> nodes;
    int count = 0, size = 4;
    DBfacelist faces{};
    DBucdmesh mesh{};
    UMD umd{};
    FaceBlock(std::vector<float> x, std::vector<float> y, std::vector<float> z, std::vector<int> list,
              int block_no)
        : c{std::move(x), std::move(y), std::move(z)}, nodes(std::move(list))
    {
        count = static_cast<int>(nodes.size()) / size;
        faces.nfaces = count, faces.nshapes = 1, faces.shapecnt = &count, faces.shapesize = &size;
        faces.nodelist = nodes.data(), faces.lnodelist = static_cast<int>(nodes.size());
        for (int a = 0; a < 3; ++a)
            mesh.coords[a] = c[a].data();
        mesh.ndims = 3, mesh.nnodes = static_cast<int>(c[0].size()), mesh.faces = &faces;
        mesh.block_no = block_no;
        umd.mesh = &mesh;
    }
};

// A unit cube from (x0, 0, 0), its six faces.
FaceBlock cube(float x0, int block_no)
{
    std::vector<float> x, y, z;
    for (int n = 0; n < 8; ++n)
        x.push_back(x0 + (n & 1)), y.push_back((n >> 1) & 1), z.push_back(n >> 2);
    return FaceBlock(x, y, z, {0, 2, 6, 4, 1, 5, 7, 3, 0, 4, 5, 1, 2, 3, 7, 6, 0, 1, 3, 2, 4, 6, 7, 5},
                     block_no);
}

// The unit square from (x0, 0) at z = 0.5, one face (sliced data).
FaceBlock square(float x0, int block_no)
{
    return FaceBlock({x0, x0 + 1, x0 + 1, x0}, {0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 1, 2, 3},
                     block_no);
}

TEST_F(Blocks3Test, UcdBlocksFillTheFacesTheyShare)
{
    FaceBlock a = cube(0, 1), b = cube(1, 2), far = cube(5, 3);
    UMD *all[3] = {&a.umd, &b.umd, &far.umd};
    MWD mwd{};
    mwd.numesh = 3, mwd.umd = all, mwd.blockorigin = 1, mwd.nspace = mwd.ndims = 3;
    BlockOptions o = options(TYPE_INTERNAL);
    PlotData pd{};
    pd.data = &mwd, pd.atts = &o;
    auto els = record([&] { EXPECT_EQ(PO_PlotBlock3(0, &pd), 0); });
    std::vector<std::vector<float>> v = fill_vertices(els);
    ASSERT_EQ(v.size(), 2u * 4u);   // the face x = 1 from each cube
    for (const auto &p : v)
        EXPECT_EQ(p[0], 1.0f);
}

TEST_F(Blocks3Test, SlicedBlocksDrawTheEdgesTheyShare)
{
    FaceBlock a = square(0, 1), b = square(1, 2);   // side by side at x = 1
    UMD *both[2] = {&a.umd, &b.umd};
    MWD mwd{};
    mwd.numesh = 2, mwd.umd = both, mwd.blockorigin = 1, mwd.nspace = 3, mwd.ndims = 2;
    BlockOptions o = options(TYPE_INTERNAL);
    PlotData pd{};
    pd.data = &mwd, pd.atts = &o;
    auto els = record([&] { EXPECT_EQ(PO_PlotBlockSliced3(0, &pd), 0); });
    auto lines = blocks::of_type(els, RUV_EL_POLYLINE3);
    ASSERT_EQ(lines.size(), 2u);   // the edge x = 1, once from each block
    for (RuvElement *e : lines) {
        auto *d = data<RuvPointsData>(e);
        ASSERT_EQ(d->n, 2);
        EXPECT_EQ(d->coords[0], 1.0f);
        EXPECT_EQ(d->coords[1], 1.0f);
    }
    // Quad blocks in sliced data are reported and left out.
    Block3 q(2, 2, 2, 5, 5, 5, 3);
    QMD *quads[1] = {&q.qmd};
    mwd.nqmesh = 1, mwd.qmd = quads;
    ::testing::internal::CaptureStderr();
    els = record([&] { EXPECT_EQ(PO_PlotBlockSliced3(0, &pd), 0); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Korvex Error: (PO_PlotBlockSliced3) Internal Error: Expected only UCD meshes after a "
              "slice operation.\n");
    EXPECT_EQ(blocks::of_type(els, RUV_EL_POLYLINE3).size(), 2u);
}

}  // namespace
