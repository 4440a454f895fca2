// Arrow glyphs and surface drawing, read back from the elements they emit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/plots/surf_draw.h"
#include "tests/plots_draw/elements.h"
#include "tests/plots_draw/scene.h"
#include "tests/vecsurf/blocks.h"

namespace {

using elements::count;
using elements::data;
using blocks::of_type;
using elements::record;

class GlyphTest : public ::testing::Test {
protected:
    void SetUp() override { scene::start(); }
};

TEST_F(GlyphTest, TwoDimensionalArrowsGoOutThreeHundredAtATime)
{
    int n = 301;
    std::vector<float> x(n), y(n, 0.0f), u(n, 1.0f), v(n, 0.0f);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(i);
    // Three segments an arrow: the first 300 arrows fill a batch of 900 and the last one goes out
    // alone with 3.
    auto els = record([&] { draw_arrows2(x.data(), y.data(), u.data(), v.data(), n, 30, 0.2f, 0, 0); });
    auto lines = of_type(els, RUV_EL_DISJOINT_POLYLINE);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(data<RuvDisjointData>(lines[0])->segments, 900);
    EXPECT_EQ(data<RuvDisjointData>(lines[1])->segments, 3);
}

TEST_F(GlyphTest, TwoDimensionalArrowTipAndHeadFollowTheVector)
{
    // P = (1, 2), vector (3, 4): m = 5, e = (0.6, 0.8); factor 2 -> L = 10.
    float x = 1, y = 2, u = 3, v = 4;
    double angle = 30, s = 0.25;
    auto els = record([&] { draw_arrows2(&x, &y, &u, &v, 1, angle, s, 0, 2); });
    auto lines = of_type(els, RUV_EL_DISJOINT_POLYLINE);
    ASSERT_EQ(lines.size(), 1u);
    const RuvDisjointData *d = data<RuvDisjointData>(lines[0]);
    ASSERT_EQ(d->segments, 3);
    const float *px = d->coords, *py = d->coords + 6;
    // The tip is (7, 10). With c1 = 0.75 along the vector and c2 = 0.1443 across it, the head
    // corners come to about (4.35, 8.87) and (6.65, 7.13).
    double ex = 0.6, ey = 0.8, L = 10, tx = 1 + L * ex, ty = 2 + L * ey;
    double c1 = 1 - s, c2 = s * std::tan(angle * M_PI / 180), qx = -ey, qy = ex;
    // Order matters, as each pair is one segment: tail to tip, first corner to tip, tip to second
    // corner.
    const double want[6][2] = {{1, 2},
                               {tx, ty},
                               {1 + L * (c1 * ex + c2 * qx), 2 + L * (c1 * ey + c2 * qy)},
                               {tx, ty},
                               {tx, ty},
                               {1 + L * (c1 * ex - c2 * qx), 2 + L * (c1 * ey - c2 * qy)}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(px[k], want[k][0], 1e-4) << k;
        EXPECT_NEAR(py[k], want[k][1], 1e-4) << k;
    }
}

TEST_F(GlyphTest, ZeroVectorsAndNegativeHeadSizes)
{
    float x = 5, y = 6, zero = 0, one = 1;
    // A zero 2-D vector: three segments all at the point.
    auto els = record([&] { draw_arrows2(&x, &y, &zero, &zero, 1, 30, 0.3f, 0, 1); });
    // at(0) throws when no polyline was drawn, so the test fails there instead of reading past the
    // vector.
    auto d = data<RuvDisjointData>(of_type(els, RUV_EL_DISJOINT_POLYLINE).at(0));
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE(d->coords[k] == 5 && d->coords[6 + k] == 6);
    // A negative head size is no head: the head segments collapse onto the tip.
    els = record([&] { draw_arrows2(&x, &y, &one, &zero, 1, 30, -1, 0, 1); });
    d = data<RuvDisjointData>(of_type(els, RUV_EL_DISJOINT_POLYLINE).at(0));
    // Entries 2 and 5 are the x of the outer head ends; the shaft runs from 5 by length 1, so both
    // must equal the tip, 6.
    EXPECT_FLOAT_EQ(d->coords[2], 6.0f);
    EXPECT_FLOAT_EQ(d->coords[5], 6.0f);
    // A zero 3-D vector draws nothing.
    float z = 0;
    els = record([&] { draw_arrows3(&x, &y, &z, &zero, &zero, &zero, 1, 20, 0.3f, 0, 1); });
    EXPECT_EQ(count(els, RUV_EL_DISJOINT_POLYLINE3), 0);
    EXPECT_EQ(count(els, RUV_EL_FILL_AREA_SET_DATA3), 0);
}

// The half-width of a 3-D arrow's head over its length along the shaft,
// as drawn, in degrees.
double drawn_head_angle(float angle)
{
    // A unit vector from the origin with factor 1 gives L = 1, and size 0.5 puts the head's base
    // at x = 0.5. At 45 degrees q0 is (0.5, 0.5, 0), and atan2(0.5, 1 - 0.5) gives 45 back.
    float x = 0, y = 0, z = 0, u = 1, v = 0, w = 0;
    auto els = record([&] { draw_arrows3(&x, &y, &z, &u, &v, &w, 1, angle, 0.5f, 0, 1); });
    auto heads = of_type(els, RUV_EL_FILL_AREA_SET_DATA3);
    // -1 lies outside 10 to 80, so a missing head or a second one fails the caller's check.
    if (heads.size() != 1)
        return -1;
    const RuvFillAreaSetWData *h = data<RuvFillAreaSetWData>(heads[0]);
    // First vertex of triangle 0 is Q0 = L*(c1*e + c2*A), A = (0, 1, 0).
    const float *q0 = h->vertices;
    return std::atan2(q0[1], 1.0 - q0[0]) * 180 / M_PI;
}

TEST_F(GlyphTest, ThreeDimensionalHeadAngleIsClampedToTenAndEighty)
{
    EXPECT_NEAR(drawn_head_angle(5), 10, 1e-3);
    EXPECT_NEAR(drawn_head_angle(85), 80, 1e-3);
    EXPECT_NEAR(drawn_head_angle(45), 45, 1e-3);
}

TEST_F(GlyphTest, ThreeDimensionalArrowAlongXUsesTheYAndZAxesForItsHead)
{
    float x = 1, y = 2, z = 3, u = 2, v = 0, w = 0;
    auto els = record([&] { draw_arrows3(&x, &y, &z, &u, &v, &w, 1, 45, 0.5f, 0, 0); });
    auto shafts = of_type(els, RUV_EL_DISJOINT_POLYLINE3);
    ASSERT_EQ(shafts.size(), 1u);
    // One segment is stored as x0 x1 y0 y1 z0 z1, so odd entries are the tip: (1, 2, 3) moved by 2
    // along x is (3, 2, 3). A length factor of 0 leaves the vector's own length.
    const RuvDisjointData *s = data<RuvDisjointData>(shafts[0]);
    // Tip at P + L*e with L = m = 2.
    EXPECT_FLOAT_EQ(s->coords[1], 3.0f);
    EXPECT_FLOAT_EQ(s->coords[3], 2.0f);
    EXPECT_FLOAT_EQ(s->coords[5], 3.0f);
    const RuvFillAreaSetWData *h = data<RuvFillAreaSetWData>(of_type(els, RUV_EL_FILL_AREA_SET_DATA3).at(0));
    // The head is six triangles round the shaft, and ends holds the index of each one's last
    // vertex: 2, 5 and so on.
    ASSERT_EQ(h->sets, 6);
    EXPECT_EQ(h->ends[0], 2);
    EXPECT_EQ(h->ends[1], 5);
    // c1 = 0.5, c2 = 0.5: Q0 = P + 2*(0.5, 0.5, 0), Q1 = P + 2*(0.5, 0.25, 0.433).
    const float *q = h->vertices;
    EXPECT_NEAR(q[0], 2, 1e-5);
    EXPECT_NEAR(q[1], 3, 1e-5);
    EXPECT_NEAR(q[2], 3, 1e-5);
    // Vertices are packed x, y, z, so offset 6 is the third vertex of triangle 0. It lies 60
    // degrees round from Q0: 0.5 cos 60 = 0.25 toward y and 0.5 sin 60 = 0.433 toward z, giving
    // (2, 2.5, 3.866).
    const float *q1 = h->vertices + 6;
    EXPECT_NEAR(q1[1], 2 + 2 * 0.25, 1e-5);
    EXPECT_NEAR(q1[2], 3 + 2 * 0.5 * std::sin(M_PI / 3), 1e-5);
    // Facet normal of triangle 0: direction from the tail to Q0.
    EXPECT_NEAR(h->facets[0], 0.5, 1e-5);
    EXPECT_NEAR(h->facets[1], 0.5, 1e-5);
}

TEST_F(GlyphTest, ThreeDimensionalBatchesHoldThreeHundredShaftsAndSixtyHeads)
{
    int n = 301;
    std::vector<float> x(n, 0), y(n, 0), z(n, 0), u(n, 0), v(n, 0), w(n, 1);
    auto els = record([&] {
        draw_arrows3(x.data(), y.data(), z.data(), u.data(), v.data(), w.data(), n, 20, 0.2f, 0, 1);
    });
    auto shafts = of_type(els, RUV_EL_DISJOINT_POLYLINE3);
    ASSERT_EQ(shafts.size(), 2u);
    // A 3-D shaft is one segment, its head being filled separately, so 300 arrows make 300
    // segments and not 900.
    EXPECT_EQ(data<RuvDisjointData>(shafts[0])->segments, 300);
    EXPECT_EQ(data<RuvDisjointData>(shafts[1])->segments, 1);
    auto heads = of_type(els, RUV_EL_FILL_AREA_SET_DATA3);
    ASSERT_EQ(heads.size(), 6u);
    // Six triangles a head: 60 heads make 360 sets, and 301 = 5 * 60 + 1 leaves one head, 6 sets,
    // for the sixth batch.
    EXPECT_EQ(data<RuvFillAreaSetWData>(heads[0])->sets, 360);
    EXPECT_EQ(data<RuvFillAreaSetWData>(heads[5])->sets, 6);
}

}  // namespace

namespace {

// The plane z = 2x + 3y over a 4 x 3 grid whose x runs up or down.
std::vector<float> plane_normals(bool x_down, bool curvilinear)
{
    int nx = 4, ny = 3;
    std::vector<float> x(nx), y(ny), z(nx * ny), cx(nx * ny), cy(nx * ny);
    for (int i = 0; i < nx; ++i)
        x[i] = x_down ? 3.0f - i : static_cast<float>(i);
    for (int j = 0; j < ny; ++j)
        y[j] = 0.5f * j;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            // The curvilinear form repeats the same axes at each node, so both routines see one
            // surface and must give equal normals.
            z[i + nx * j] = 2 * x[i] + 3 * y[j];
            cx[i + nx * j] = x[i], cy[i + nx * j] = y[j];
        }
    float *n = curvilinear ? surf_normals_curv(cx.data(), cy.data(), z.data(), nx, ny, 0, nx - 1, 0, ny - 1)
                           : surf_normals_rect(x.data(), y.data(), z.data(), nx, ny, 0, nx - 1, 0, ny - 1);
    // The returned array has three floats a node and is the caller's to release with free(), so it
    // is copied first.
    std::vector<float> out(n, n + 3 * nx * ny);
    std::free(n);
    return out;
}

TEST(SurfaceNormals, ATiltedPlaneHasItsOwnNormalWhicheverWayTheAxesRun)
{
    // z = 2x + 3y has the upward normal (-2, -3, 1) / sqrt(14). Running x downward reverses the
    // cross product of the grid directions, so a routine that ignores direction would give the
    // opposite sign.
    double len = std::sqrt(14.0);
    for (bool curv : {false, true})
        for (bool down : {false, true}) {
            std::vector<float> n = plane_normals(down, curv);
            for (size_t v = 0; v < n.size(); v += 3) {
                EXPECT_NEAR(n[v], -2 / len, 1e-5) << "curv " << curv << " down " << down << " node " << v / 3;
                EXPECT_NEAR(n[v + 1], -3 / len, 1e-5);
                EXPECT_NEAR(n[v + 2], 1 / len, 1e-5);
            }
        }
}

TEST_F(GlyphTest, HiddenUcdWireframeFillsBeforeItDrawsLines)
{
    // Two unit squares side by side.
    std::vector<float> x = {0, 1, 2, 0, 1, 2}, y = {0, 0, 0, 1, 1, 1}, z(6, 0.0f);
    std::vector<int> nodes = {0, 1, 4, 3, 1, 2, 5, 4};
    int cnt = 2, size = 4;
    auto els = record([&] {
        // The 1 before the 7 asks for hidden lines; the zone range 0, 1 is inclusive.
        surf_wire_ucd(x.data(), y.data(), z.data(), &cnt, &size, 1, 0, 1, nodes.data(), 1, 7);
    });
    std::vector<int> t = elements::types(els);
    auto fill = std::find(t.begin(), t.end(), RUV_EL_FILL_AREA_SET3);
    auto lines = std::find(t.begin(), t.end(), RUV_EL_POLYLINE_SET_DATA3);
    ASSERT_NE(fill, t.end());
    ASSERT_NE(lines, t.end());
    // The fills must be down before the lines for depth to hide what lies behind them.
    EXPECT_LT(fill - t.begin(), lines - t.begin());
    const RuvPolylineSetData *d = data<RuvPolylineSetData>(els[lines - t.begin()]);
    ASSERT_EQ(d->lines, 2);
    EXPECT_EQ(d->ends[0], 4);   // closed loops of 5 points
    EXPECT_EQ(d->ends[1], 9);
    // Without hidden lines: only the line pass.
    els = record([&] {
        surf_wire_ucd(x.data(), y.data(), z.data(), &cnt, &size, 1, 0, 1, nodes.data(), 0, 7);
    });
    EXPECT_EQ(count(els, RUV_EL_FILL_AREA_SET3), 0);
    EXPECT_EQ(count(els, RUV_EL_POLYLINE_SET_DATA3), 1);
}

TEST_F(GlyphTest, UcdLoopsGoOutBeforeTheBufferOverflows)
{
    // 60 quads: loops of 5 points, sent once past 248 points (50 loops).
    int n = 61;
    std::vector<float> x(2 * n), y(2 * n), z(2 * n, 0.0f);
    for (int i = 0; i < n; ++i)
        x[i] = x[n + i] = static_cast<float>(i), y[i] = 0, y[n + i] = 1;
    std::vector<int> nodes;
    // Nodes 0..60 form the bottom row and 61..121 the top; quad 0 is 0, 1, 62, 61.
    for (int i = 0; i + 1 < n; ++i)
        nodes.insert(nodes.end(), {i, i + 1, n + i + 1, n + i});
    int cnt = n - 1, size = 4;
    auto els = record([&] {
        surf_wire_ucd(x.data(), y.data(), z.data(), &cnt, &size, 1, 0, cnt - 1, nodes.data(), 0, 7);
    });
    int loops = 0;
    for (RuvElement *e : els)
        if (e->type == RUV_EL_POLYLINE_SET_DATA3) {
            const RuvPolylineSetData *d = data<RuvPolylineSetData>(e);
            // ends is inclusive, so the last end plus one is the number of points in the set.
            EXPECT_LE(d->ends[d->lines - 1] + 1, SURF_LOOP_BUFFER);
            loops += d->lines;
        }
    // 49 loops make 245 points and stay; the 50th makes 250, past 248, and the set is sent. The
    // other 10 go out at the end, giving two sets.
    EXPECT_EQ(loops, 60);
    EXPECT_EQ(count(els, RUV_EL_POLYLINE_SET_DATA3), 2);
}

TEST_F(GlyphTest, UcdShadedSurfaceIsAFanOfTrianglesOverEveryNode)
{
    std::vector<float> x = {0, 1, 1, 0, 2}, y = {0, 0, 1, 1, 0}, z = {0, 1, 2, 3, 4};
    // The list holds a quad 0 1 2 3 and then a triangle 1 4 2. A zone of k corners becomes k - 2
    // triangles from its first node: two plus one here.
    std::vector<int> nodes = {0, 1, 2, 3, 1, 4, 2};
    int cnt[2] = {1, 1}, size[2] = {4, 3};
    DBzonelist zl{};
    zl.nzones = 2, zl.nshapes = 2, zl.shapecnt = cnt, zl.shapesize = size;
    zl.nodelist = nodes.data(), zl.lnodelist = 7, zl.min_index = 0, zl.max_index = 1;
    // The final -1 asks for colour by height over 0 to 4; the later call passes 0 and expects
    // normals without colours.
    auto els = record([&] { surf_shaded_ucd(x.data(), y.data(), z.data(), 5, &zl, 0, 4, -1); });
    auto meshes = std::vector<RuvElement *>();
    for (RuvElement *e : els)
        if (e->type == RUV_EL_TRI_MESH_DATA3)
            meshes.push_back(e);
    ASSERT_EQ(meshes.size(), 1u);
    const RuvTriMeshData *m = data<RuvTriMeshData>(meshes[0]);
    EXPECT_EQ(m->triangles, 3);
    EXPECT_EQ(m->vertices, 5);
    const int want[9] = {0, 1, 2, 0, 2, 3, 1, 4, 2};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(m->corners[k], want[k]);
    // Coloured by height: the colour index rises with z.
    for (int v = 1; v < 5; ++v)
        EXPECT_GT(m->vertex_data[4 * v + 3], m->vertex_data[4 * (v - 1) + 3]);
    // The second group lies outside the real zones: one fan only.
    zl.max_index = 0;
    els = record([&] { surf_shaded_ucd(x.data(), y.data(), z.data(), 5, &zl, 0, 4, 0); });
    for (RuvElement *e : els)
        if (e->type == RUV_EL_TRI_MESH_DATA3) {
            EXPECT_EQ(data<RuvTriMeshData>(e)->triangles, 2);
            EXPECT_EQ(data<RuvTriMeshData>(e)->vertex_flag, RUV_DATA_NORMAL);
        }
}

}  // namespace
