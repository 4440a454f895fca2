// The one table of zone shapes and the kernels that read it.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "engine/data/zone_shapes.h"
#include "engine/operators/slice_cases.h"
#include "engine/plots/shapes.h"

namespace {

using kvx_shapes::ZoneShape;

// Every directed edge of the faces is met once and its reverse once (a
// closed surface, consistently turned), every face edge is an edge of the
// shape, and each face's right-hand normal points into the reference zone.
TEST(ZoneShapes, FacesCloseTheZoneTurnedInward)
{
    for (const ZoneShape *s : kvx_shapes::ZONE_SHAPES) {
        SCOPED_TRACE(testing::Message() << "type " << s->type);
        std::map<std::pair<int, int>, int> directed;
        float centre[3] = {0, 0, 0};
        for (int c = 0; c < s->ncorners; c++)
            for (int k = 0; k < 3; k++) centre[k] += s->corner[c][k] / s->ncorners;
        for (int f = 0; f < s->nfaces; f++) {
            const int n = s->face_size[f];
            ASSERT_TRUE(n == 3 || n == 4);
            float nrm[3] = {0, 0, 0}, fc[3] = {0, 0, 0};
            for (int k = 0; k < n; k++) {
                const int a = s->faces[f][k], b = s->faces[f][(k + 1) % n];
                directed[{a, b}]++;
                bool edge = false;
                for (int e = 0; e < s->nedges; e++)
                    edge |= (s->edges[e][0] == a && s->edges[e][1] == b) || (s->edges[e][0] == b && s->edges[e][1] == a);
                EXPECT_TRUE(edge) << "face " << f << " corners " << a << " " << b;
                const float *p = s->corner[a], *q = s->corner[b];
                nrm[0] += (p[1] - q[1]) * (p[2] + q[2]);
                nrm[1] += (p[2] - q[2]) * (p[0] + q[0]);
                nrm[2] += (p[0] - q[0]) * (p[1] + q[1]);
                for (int c = 0; c < 3; c++) fc[c] += p[c] / n;
            }
            float inward = 0;
            for (int c = 0; c < 3; c++) inward += nrm[c] * (centre[c] - fc[c]);
            EXPECT_GT(inward, 0) << "face " << f;
        }
        EXPECT_EQ(static_cast<int>(directed.size()), 2 * s->nedges);
        for (const auto &[edge, count] : directed) {
            EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
            EXPECT_EQ(directed.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
        }
        EXPECT_EQ(kvx_shapes::zone_shape_of_type(s->type), s);
    }
    EXPECT_EQ(kvx_shapes::zone_shape_of_type(37), nullptr);
}

bool same_shape(const ZoneShape &a, const ZoneShape &b)
{
    if (a.type != b.type || a.ncorners != b.ncorners || a.nedges != b.nedges || a.nfaces != b.nfaces)
        return false;
    for (int e = 0; e < a.nedges; e++)
        if (a.edges[e][0] != b.edges[e][0] || a.edges[e][1] != b.edges[e][1]) return false;
    for (int f = 0; f < a.nfaces; f++) {
        if (a.face_size[f] != b.face_size[f]) return false;
        for (int k = 0; k < a.face_size[f]; k++)
            if (a.faces[f][k] != b.faces[f][k]) return false;
    }
    for (int c = 0; c < a.ncorners; c++)
        for (int k = 0; k < 3; k++)
            if (a.corner[c][k] != b.corner[c][k]) return false;
    return true;
}

// The plot kernels take the table as it stands; the slicers its edges and
// reference zones (their cases are checked against tables of their own in
// tests/operators, the carving's face numbering in tests/mir3d).
TEST(ZoneShapes, KernelsReadTheOneTable)
{
    const kvx_shapes::Shape *plots[4] = {&kvx_shapes::TET, &kvx_shapes::PYRAMID, &kvx_shapes::PRISM,
                                         &kvx_shapes::HEX};
    const SliceShape slices[4] = {SLICE_TET, SLICE_PYRAMID, SLICE_PRISM, SLICE_HEX};
    for (int k = 0; k < 4; k++) {
        const ZoneShape &s = *kvx_shapes::ZONE_SHAPES[k];
        SCOPED_TRACE(testing::Message() << "type " << s.type);
        EXPECT_TRUE(same_shape(*plots[k], s));
        const SliceShapeInfo &slice = slice_shape(slices[k]);
        ASSERT_EQ(slice.ncorners, s.ncorners);
        ASSERT_EQ(slice.nedges, s.nedges);
        for (int e = 0; e < s.nedges; e++) {
            EXPECT_EQ(slice.edge[e][0], s.edges[e][0]);
            EXPECT_EQ(slice.edge[e][1], s.edges[e][1]);
        }
        for (int c = 0; c < s.ncorners; c++)
            for (int a = 0; a < 3; a++) EXPECT_EQ(slice.corner[c][a], s.corner[c][a]);
    }
}

}  // namespace
