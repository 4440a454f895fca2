// Contour surfaces of 3-D blocks: one triangle mesh per level, colours
// from the window's options, decimation, and traces on ucd faces.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/plots/kernels.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "fixtures.h"

namespace {

// Distances from c on an n^3 grid spanning -1..1 (rectilinear or as node
// coordinates), scaled by sx, sy, sz.
MWD *sphere_field(int coordtype, int n, float sx = 1, float sy = 1, float sz = 1)
{
    int dims[3] = {n, n, n};
    std::vector<float> ax, x, y, z, v;
    // The n nodes of an axis run evenly from -1 to 1, so n must be at least 2. With n = 9 the step
    // is 0.25 and node 4 falls exactly on 0.
    for (int i = 0; i < n; ++i) ax.push_back(-1 + 2.0f * i / (n - 1));
    // x varies fastest, then y, then z, and the values and the three coordinate arrays are filled
    // in that same order so that entry m of each describes one node.
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                float px = ax[i] * sx, py = ax[j] * sy, pz = ax[k] * sz;
                v.push_back(std::sqrt(px * px + py * py + pz * pz));
                x.push_back(px), y.push_back(py), z.push_back(pz);
            }
    // A rectilinear block takes n coordinates per axis, while the curvilinear one takes n * n * n
    // per axis. The values are measured from the scaled coordinates in both cases, so the two
    // forms hold the same field.
    if (coordtype == DB_COLLINEAR) {
        std::vector<float> xs, ys, zs;
        for (float a : ax) xs.push_back(a * sx), ys.push_back(a * sy), zs.push_back(a * sz);
        return quad_block(coordtype, dims, 3, xs, ys, zs, v);
    }
    return quad_block(coordtype, dims, 3, x, y, z, v);
}

// Sums half the length of each triangle's edge cross product, which makes the result independent
// of winding. A vertex takes six floats in verts and only the first three, its position, are read
// here.
double mesh_area(const Elem &e)
{
    double area = 0;
    for (int t = 0; t < e.ntris; ++t) {
        const float *p[3];
        for (int c = 0; c < 3; ++c) p[c] = &e.verts[6 * e.tris[3 * t + c]];
        double u[3], w[3];
        for (int a = 0; a < 3; ++a) u[a] = p[1][a] - p[0][a], w[a] = p[2][a] - p[0][a];
        double cx = u[1] * w[2] - u[2] * w[1], cy = u[2] * w[0] - u[0] * w[2],
               cz = u[0] * w[1] - u[1] * w[0];
        area += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
    }
    return area;
}

// Volume enclosed by a closed triangle mesh (divergence theorem).
double mesh_volume(const Elem &e)
{
    double vol = 0;
    for (int t = 0; t < e.ntris; ++t) {
        const float *a = &e.verts[6 * e.tris[3 * t]], *b = &e.verts[6 * e.tris[3 * t + 1]],
                    *c = &e.verts[6 * e.tris[3 * t + 2]];
        // The determinant of the three corners is six times the signed volume of the tetrahedron
        // they form with the origin. Parts outside the mesh cancel only if the triangles all wind
        // the same way; the products are taken in double to keep that cancellation accurate.
        vol += a[0] * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
               a[1] * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
               a[2] * (double(b[0]) * c[1] - double(b[1]) * c[0]);
    }
    // The absolute value lets the whole mesh face inward or outward.
    return std::fabs(vol) / 6;
}

// Draws contours with known window colours. The window's options belong to the active display and
// outlive a test, so SetUp keeps a copy before changing them and TearDown puts it back.
class Contour3DTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = &GetDisplayState(GetActiveDisplay())->options.iso;
        saved = *window;
        // With -1 here and no colour list, surfaces get the per-level default colours, whatever
        // the window held before.
        window->color = -1;
        window->colors.colors = nullptr;
        window->colors.count = 0;
        elems_begin();
    }
    void TearDown() override
    {
        *window = saved;
        ruv_reset();
    }
    int draw(MWD *d, IsoOptions *o, std::vector<Elem> *out)
    {
        return draw_plot(Contour, d, o, out);
    }
    IsoOptions *window = nullptr;
    IsoOptions saved{};
};

// Options asking for exactly these levels, in this order. The list has to fit the fixed levels
// array of the options.
IsoOptions levels_at(std::vector<float> lv)
{
    IsoOptions o = default_iso();
    o.level_mode = 1;
    o.nlevels = static_cast<int>(lv.size());
    for (size_t i = 0; i < lv.size(); ++i) o.levels[i] = lv[i];
    return o;
}

TEST_F(Contour3DTest, SphereSurfacesOnRectilinearAndCurvilinearBlocks)
{
    for (int coordtype : {DB_COLLINEAR, DB_NONCOLLINEAR}) {
        // Starts a new recording for each block type, so that the counts below concern one draw.
        elems_begin();
        IsoOptions o = levels_at({0.5f, 0.8f});
        std::vector<Elem> el;
        ASSERT_EQ(draw(sphere_field(coordtype, 41), &o, &el), 0);
        auto meshes = of_type(el, RUV_EL_TRI_MESH_DATA3);
        ASSERT_EQ(meshes.size(), 2u);
        const double r[2] = {0.5, 0.8};
        for (int l = 0; l < 2; ++l) {
            // Both radii are below 1, so the spheres close inside the block. For r = 0.5 the area
            // is 3.1416 with a tolerance of 0.0314; the nodes are 0.05 apart.
            EXPECT_NEAR(mesh_area(meshes[l]), 4 * M_PI * r[l] * r[l], 0.01 * 4 * M_PI * r[l] * r[l])
                << coordtype << " " << l;
            for (int k = 0; k < meshes[l].nverts; ++k) {
                const float *p = &meshes[l].verts[6 * k];
                EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), r[l], 0.01);
            }
        }
        // The shading element is expected once for the plot, not once per level.
        ASSERT_EQ(of_type(el, RUV_EL_INTERIOR_SHADING).size(), 1u);
        EXPECT_EQ(of_type(el, RUV_EL_INTERIOR_SHADING)[0].value, 2);
    }
}

TEST_F(Contour3DTest, ColoursComeFromTheWindowNotThePlot)
{
    // Level i takes colors[i] (contour i + 1) when set, else i % 30 + 2;
    // the plot's own copy is ignored.
    int colors[1] = {12};
    // The window now points at this local array, which is usable only while the test body runs;
    // TearDown restores the former pointer.
    window->colors.colors = colors;
    window->colors.count = 1;
    IsoOptions o = levels_at({0.3f, 0.5f, 0.7f});
    o.color = 8;
    std::vector<Elem> el;
    ASSERT_EQ(draw(sphere_field(DB_COLLINEAR, 9), &o, &el), 0);
    std::vector<int> seen;
    for (const Elem &e : of_type(el, RUV_EL_LINE_COLOR)) seen.push_back(e.value);
    // Level 0 takes the one listed colour, 12. Levels 1 and 2 lie past the list and get 1 % 30 + 2
    // = 3 and 2 % 30 + 2 = 4. The plot's 8 must not show up.
    EXPECT_EQ(seen, (std::vector<int>{12, 3, 4}));

    elems_begin();
    window->color = 7;
    ASSERT_EQ(draw(sphere_field(DB_COLLINEAR, 9), &o, &el), 0);
    seen.clear();
    for (const Elem &e : of_type(el, RUV_EL_LINE_COLOR)) seen.push_back(e.value);
    // A window colour other than -1 wins over the list, which is still set, and is emitted once
    // for all three surfaces.
    EXPECT_EQ(seen, (std::vector<int>{7}));
    EXPECT_EQ(of_type(el, RUV_EL_TRI_MESH_DATA3).size(), 3u);
}

TEST_F(Contour3DTest, DecimationOnlyOnRectilinearBlocksWithExtent)
{
    struct Case {
        int coordtype;
        float sx, sy, sz, err;
        bool thinned;
    } cases[] = {
        {DB_COLLINEAR, 5, 10, 2.5f, 0.1f, true},     // 10 x 20 x 5: tolerance 0.5
        {DB_COLLINEAR, 5, 10, 2.5f, 0.0f, false},
        {DB_COLLINEAR, 5, 10, 0.0f, 0.1f, false},    // flat: tolerance 0
        {DB_NONCOLLINEAR, 5, 10, 2.5f, 0.1f, false},
    };
    for (const Case &c : cases) {
        elems_begin();
        // The level follows the x scale: 0.6 * 5 gives a radius of 3, which the z range of -2.5 to
        // 2.5 cuts off at top and bottom.
        IsoOptions o = levels_at({0.6f * c.sx});
        // The same block is drawn first with err 0 to get its undecimated triangle count. In the
        // first case the tolerance of 0.5 is then 0.1 times the shortest side, 5.
        o.err = 0;
        std::vector<Elem> el;
        ASSERT_EQ(draw(sphere_field(c.coordtype, 21, c.sx, c.sy, c.sz), &o, &el), 0);
        int plain = of_type(el, RUV_EL_TRI_MESH_DATA3)[0].ntris;
        elems_begin();
        o.err = c.err;
        ASSERT_EQ(draw(sphere_field(c.coordtype, 21, c.sx, c.sy, c.sz), &o, &el), 0);
        int thinned = of_type(el, RUV_EL_TRI_MESH_DATA3)[0].ntris;
        if (c.thinned)
            EXPECT_LT(thinned, plain);
        else
            EXPECT_EQ(thinned, plain) << c.coordtype << " " << c.sz << " " << c.err;
    }
}

TEST_F(Contour3DTest, CurvilinearLineDrawsNothing)
{
    // Five nodes in a row form no cell with volume, so level 2 has no surface although it lies
    // within the data. The draw still has to succeed.
    int dims[3] = {5, 1, 1};
    IsoOptions o = levels_at({2});
    std::vector<Elem> el;
    ASSERT_EQ(draw(quad_block(DB_NONCOLLINEAR, dims, 3, {0, 1, 2, 3, 4}, {0, 0, 0, 0, 0},
                              {0, 0, 0, 0, 0}, {0, 1, 2, 3, 4}),
                   &o, &el),
              0);
    EXPECT_TRUE(of_type(el, RUV_EL_TRI_MESH_DATA3).empty());
}

// One unit hexahedron, v = x, with or without its six outer faces.
MWD *hex(bool faces)
{
    // Nodes 0 to 3 go round the z = 0 face and 4 to 7 sit above them in the same order. The x
    // array also serves as the variable.
    std::vector<float> x = {0, 1, 1, 0, 0, 1, 1, 0}, y = {0, 0, 1, 1, 0, 0, 1, 1},
                       z = {0, 0, 0, 0, 1, 1, 1, 1};
    MWD *d = ucd_block(3, x, y, z, 8, DB_ZONETYPE_HEX, {0, 1, 2, 3, 4, 5, 6, 7}, x);
    if (faces)
        add_faces(d, 4, {0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6, 3, 0, 4, 7});
    return d;
}

TEST_F(Contour3DTest, UcdFacesCarryEachLevelsTrace)
{
    for (bool faces : {true, false}) {
        elems_begin();
        IsoOptions o = levels_at({0.25f, 0.75f});
        std::vector<Elem> el;
        ASSERT_EQ(draw(hex(faces), &o, &el), 0);
        auto meshes = of_type(el, RUV_EL_TRI_MESH_DATA3);
        ASSERT_EQ(meshes.size(), 2u);
        // With v = x the level 0.25 is the plane x = 0.25, which cuts the unit cube in a square of
        // area 1.
        EXPECT_NEAR(mesh_area(meshes[0]), 1.0, 1e-5);
        auto traces = of_type(el, RUV_EL_DISJOINT_POLYLINE3);
        if (!faces) {
            EXPECT_TRUE(traces.empty());
            continue;
        }
        // Each level crosses the four faces along x: four segments.
        int segments = 0;
        // The points come in pairs, two per segment. Faces x = 0 and x = 1 hold a constant value
        // and are not crossed, which leaves 2 levels * 4 faces = 8.
        for (const Elem &t : traces) segments += t.points / 2;
        EXPECT_EQ(segments, 8);
    }
}

TEST_F(Contour3DTest, BadZoneListFailsThePlot)
{
    MWD *d = hex(false);
    // The hexahedron has nodes 0 to 7, so 99 refers to none of them.
    d->umd[0]->mesh->zones->nodelist[3] = 99;
    IsoOptions o = levels_at({0.5f});
    std::vector<Elem> el;
    testing::internal::CaptureStderr();
    EXPECT_EQ(draw(d, &o, &el), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Contour3DTest, LogScaleOnNonPositiveDataIsRefused)
{
    IsoOptions o = default_iso();
    o.scale = 1;
    std::vector<Elem> el;
    testing::internal::CaptureStderr();
    // With n = 5 the middle node lies at the centre, where the distance is exactly 0. That one
    // value makes the data non-positive.
    EXPECT_EQ(draw(sphere_field(DB_COLLINEAR, 5), &o, &el), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Korvex Error: (Contour) - You have non-positive data values, so a log plot won't "
              "work.  You must use the limits option to restrict the data limits to positive "
              "values.\n");
    EXPECT_TRUE(of_type(el, RUV_EL_TRI_MESH_DATA3).empty());
}

TEST_F(Contour3DTest, DistanceFieldSphereOf64Cubed)
{
    IsoOptions o = levels_at({0.7f});
    std::vector<Elem> el;
    ASSERT_EQ(draw(sphere_field(DB_COLLINEAR, 64), &o, &el), 0);
    auto meshes = of_type(el, RUV_EL_TRI_MESH_DATA3);
    ASSERT_EQ(meshes.size(), 1u);
    // For r = 0.7 the area is about 6.158 and the volume about 1.437. The sphere stays inside the
    // block, so the mesh is closed, as mesh_volume requires.
    const double r = 0.7, area = 4 * M_PI * r * r, volume = 4.0 / 3 * M_PI * r * r * r;
    EXPECT_NEAR(mesh_area(meshes[0]), area, 0.01 * area);
    EXPECT_NEAR(mesh_volume(meshes[0]), volume, 0.01 * volume);
}

}  // namespace
