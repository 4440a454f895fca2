// Streams and ribbons as Ruv elements (recording drivers): pieces,
// thinning, strips and closed ribbons.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawn.h"
#include "engine/plots/stream.h"
#include "tests/ruv/recording_driver.h"

namespace {

struct Element {
    int type;
    int points;               // polyline points, or triangles of a mesh
    std::vector<float> data;  // coordinates (and colours) as stored
    int vertices = 0;
    std::vector<int> corners;
};

std::vector<Element> elements(int id)
{
    PCloseStruct();
    std::vector<Element> out;
    for (RuvElement *e = ruv_struct_first(id); e; e = e->next) {
        Element el{e->type, 0, {}, 0, {}};
        const void *d = ruv_element_data(e);
        if (e->type == RUV_EL_POLYLINE_SET_DATA || e->type == RUV_EL_POLYLINE_SET_DATA3) {
            const RuvPolylineSetData *p = static_cast<const RuvPolylineSetData *>(d);
            el.points = p->ends[p->lines - 1] + 1;
            int per = (e->type == RUV_EL_POLYLINE_SET_DATA ? 2 : 3) + (p->vertex_flag ? 1 : 0);
            el.data.assign(p->coords, p->coords + per * el.points);
        } else if (e->type == RUV_EL_POLYLINE3) {
            const RuvPointsData *p = static_cast<const RuvPointsData *>(d);
            el.points = p->n;
            el.data.assign(p->coords, p->coords + 3 * p->n);
        } else if (e->type == RUV_EL_TRI_MESH_DATA3) {
            const RuvTriMeshData *t = static_cast<const RuvTriMeshData *>(d);
            el.points = t->triangles;
            el.vertices = t->vertices;
            el.corners.assign(t->corners, t->corners + 3 * t->triangles);
            el.data.assign(t->vertex_data,
                           t->vertex_data + t->vertices * (t->vertex_flag == 3 ? 7 : 6));
        }
        out.push_back(el);
    }
    drawn_reset();
    return out;
}

TEST(StreamDraw, LongStreamGoesInOverlappingPieces)
{
    // A zigzag of 3601 points: nothing thins at tolerance 0.
    const int n = 3601;
    std::vector<float> x(n), y(n);
    std::vector<int> c(n);
    for (int g = 0; g < n; g++) {
        x[g] = float(g);
        y[g] = float(g % 2);
        c[g] = g % 200;
    }
    drawn_begin(1);
    plotstream(x.data(), y.data(), c.data(), &n, 1, 0.0f);
    std::vector<Element> e = elements(1);
    ASSERT_EQ(e.size(), 3u);
    const int want[3] = {1800, 1800, 3};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(e[k].type, RUV_EL_POLYLINE_SET_DATA);
        EXPECT_EQ(e[k].points, want[k]);
    }
    // Pieces share their joining point: x of the first's last is the second's first.
    EXPECT_EQ(e[0].data[1799], 1799.0f);
    EXPECT_EQ(e[1].data[0], 1799.0f);
    EXPECT_EQ(e[2].data[0], 3598.0f);
    EXPECT_EQ(e[2].data[2 * 3 + 2], float(3600 % 200));  // colour of the last point
}

TEST(StreamDraw, Thinning)
{
    struct Case {
        std::vector<float> x, y;
        float tol;
        int kept;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5}, {0, 0, 0, 0, 0, 0}, 1e-6f, 2},          // collinear: the ends
        {{0, 1, 1, 1, 2}, {0, 1, 1, 1, 0}, 0.0f, 3},                 // repeats dropped at 0
        {{0, 1, 2, 3, 4}, {0, 0.01f, 0, 0.01f, 0}, 0.1f, 2},         // small zigzag collapses
        {{0, 1, 2}, {0, 0.5f, 0}, 0.1f, 3},                          // a larger apex stays
        {{0, 1}, {0, 0}, 1.0f, 2},                                   // two points untouched
    };
    for (const Case &k : cases) {
        std::vector<float> x = k.x, y = k.y;
        int count = int(x.size());
        ThinPolyline2(&count, x.data(), y.data(), nullptr, k.tol);
        EXPECT_EQ(count, k.kept);
        EXPECT_EQ(x[0], k.x.front());
        EXPECT_EQ(x[count - 1], k.x.back());
    }
    float a[2] = {0, 0}, c[2] = {0, 0}, p[2] = {1, 1};
    EXPECT_EQ(PointLineDistance2(a, c, p), 1e10f);
}

TEST(StreamDraw, Streams3dWithAndWithoutColour)
{
    const float x[3] = {0, 1, 2}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    const int counts[2] = {2, 1}, colors[3] = {5, 6, 7};
    drawn_begin(2);
    plotstream3(x, y, z, nullptr, counts, 2, 0.0f);
    plotstream3(x, y, z, colors, counts, 2, 0.0f);
    std::vector<Element> e = elements(2);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].type, RUV_EL_POLYLINE3);
    EXPECT_EQ(e[1].type, RUV_EL_POLYLINE3);
    EXPECT_EQ(e[1].points, 1);  // a one-point stream is a one-point polyline
    EXPECT_EQ(e[2].type, RUV_EL_POLYLINE_SET_DATA3);
    EXPECT_EQ(e[3].data[3], 7.0f);

    drawn_begin(3);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    plotstream3(x, y, z, nullptr, counts, 0, 0.0f);
    std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("(plotstream3) -- No data to plot!"), std::string::npos);
    EXPECT_TRUE(elements(3).empty());
}

TEST(RibbonDraw, StripAdvancesAlongTheLongerLine)
{
    std::vector<float> x, y, z;
    for (int k = 0; k < 10; k++) {
        x.push_back(float(k));
        y.push_back(0);
        z.push_back(float(k % 2) * 0.5f);  // keep every point at tolerance 0
    }
    for (int k = 0; k < 4; k++) {
        x.push_back(float(3 * k));
        y.push_back(1);
        z.push_back(float(k % 2) * 0.5f);
    }
    const int counts[2] = {10, 4};
    drawn_begin(4);
    plotribbon3(x.data(), y.data(), z.data(), nullptr, counts, 1, 2, 0.0f);
    std::vector<Element> e = elements(4);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].type, RUV_EL_TRI_MESH_DATA3);
    EXPECT_EQ(e[0].points, 12);
    EXPECT_EQ(e[0].vertices, 14);
    // The first triangles take from the longer line (vertex 2 is its point 1).
    EXPECT_EQ(e[0].corners[0], 0);
    EXPECT_EQ(e[0].corners[1], 1);
    EXPECT_EQ(e[0].corners[2], 2);
    EXPECT_EQ(e[0].data[2 * 6], 1.0f);
    // Normals are unit length.
    for (int v = 0; v < 14; v++) {
        const float *nn = &e[0].data[v * 6 + 3];
        EXPECT_NEAR(std::sqrt(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]), 1, 1e-5);
    }
}

TEST(RibbonDraw, ThreeLinesCloseTheTube)
{
    // Three straight lines of 3 points around the z axis, coloured.
    std::vector<float> x, y, z;
    std::vector<int> c;
    for (int l = 0; l < 3; l++)
        for (int k = 0; k < 3; k++) {
            x.push_back(std::cos(2.0f * float(M_PI) * l / 3));
            y.push_back(std::sin(2.0f * float(M_PI) * l / 3));
            z.push_back(float(k));
            c.push_back(40 + l);
        }
    const int counts[3] = {3, 3, 3};
    drawn_begin(5);
    plotribbon3(x.data(), y.data(), z.data(), c.data(), counts, 1, 3, 1e-3f);
    std::vector<Element> e = elements(5);
    ASSERT_EQ(e.size(), 3u);  // lines 0-1, 1-2 and 2 back to 0
    for (const Element &el : e) {
        EXPECT_EQ(el.type, RUV_EL_TRI_MESH_DATA3);
        EXPECT_EQ(el.points, 2);  // straight lines thin to their ends
        EXPECT_EQ(el.vertices, 4);
    }
    EXPECT_EQ(e[2].data[3], 42.0f);  // the closing strip starts on the last line
    EXPECT_EQ(e[2].data[7 + 3], 40.0f);
}

}  // namespace
