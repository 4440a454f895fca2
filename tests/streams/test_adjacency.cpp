// Zone adjacency across edges and faces: small cases, the sample mixed
// mesh checked against the data library's external faces, and the pending
// pool outgrowing its first size.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/plots/stream.h"
#include "sample_data.h"
#include "stream_blocks.h"
#include "tests/fixtures/samples.h"

namespace {

TEST(EdgeAdjacency, TwoTrianglesShareOneEdge)
{
    // Triangles 0-1-2 and 2-1-3 share the edge 1-2 (edge 1 of the first,
    // edge 0 of the second).
    const int nodes[] = {0, 1, 2, 2, 1, 3}, cnt = 2, size = 3;
    EdgeAdjacency *a = um2_adjacency(1, &cnt, &size, nodes, 6, 4);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nzones, 2);
    EXPECT_EQ(a->neighbour, (std::vector<int>{-1, 1, -1, 0, -1, -1}));
    um2_adjacency_free(a);
}

TEST(EdgeAdjacency, QuadEdgesAndBadNodes)
{
    // Two quads side by side: P0-P1 is edge 0 and P3-P0 edge 3.
    const int nodes[] = {0, 3, 4, 1, 1, 4, 5, 2}, cnt = 2, size = 4;
    EdgeAdjacency *a = um2_adjacency(1, &cnt, &size, nodes, 8, 6);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->neighbour, (std::vector<int>{-1, -1, 1, -1, 0, -1, -1, -1}));
    um2_adjacency_free(a);
    testing::internal::CaptureStderr();
    EXPECT_EQ(um2_adjacency(1, &cnt, &size, nodes, 8, 5), nullptr);  // node 5 of 5
    EXPECT_EQ(um2_adjacency(1, &cnt, &size, nodes, 7, 6), nullptr);  // list too short
    testing::internal::GetCapturedStderr();
}

TEST(EdgeAdjacency, LongStripOutgrowsHalfPool)
{
    // A strip of 200 quads: 402 boundary edges of 800 are pending at once
    // near the end, more than the 400 records of half the edges.
    auto u = ucd2_block(axis(0, 200, 201), axis(0, 1, 2),
                        [](double, double, double, double v[4]) { v[0] = v[1] = 0; }, 2, false);
    const DBzonelist &zl = u->zl;
    EdgeAdjacency *a = um2_adjacency(zl.nshapes, zl.shapecnt, zl.shapesize, zl.nodelist,
                                     zl.lnodelist, u->mesh.nnodes);
    ASSERT_NE(a, nullptr);
    EXPECT_GT(a->pool_peak, 400);
    int inner = 0;
    for (int z = 0; z < 200; z++)
        for (int e = 0; e < 4; e++) {
            int n = a->neighbour[4 * z + e];
            if (n >= 0) {
                inner++;
                EXPECT_EQ(std::abs(n - z), 1);
            }
        }
    EXPECT_EQ(inner, 2 * 199);
    um2_adjacency_free(a);
}

ZoneAdjacency *adjacency_quiet(const DBucdmesh *m, std::string *out = nullptr)
{
    char *text = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&text, &len);
    ZoneAdjacency *a = um3_adjacency(m, f);
    fclose(f);
    if (out) *out = text;
    free(text);
    return a;
}

TEST(ZoneAdjacency, StackedHexesAndLoneHex)
{
    auto u = ucd3_block(axis(0, 1, 2), axis(0, 1, 2), axis(0, 2, 3),
                        [](double, double, double, double v[4]) { v[0] = v[1] = v[2] = 0; }, 3);
    std::string out;
    ZoneAdjacency *a = adjacency_quiet(&u->mesh, &out);
    ASSERT_NE(a, nullptr);
    // Corners 0-3 lie at the lower z of each hexahedron: the two meet at
    // z = 1 with the first's slot 1 (corners 4-7) and the second's slot 0.
    EXPECT_EQ(a->neighbour, (std::vector<int>{-1, 1, -1, -1, -1, -1, 0, -1, -1, -1, -1, -1}));
    EXPECT_EQ(out.substr(0, out.find("adjacency computed")),
              "2 shapes of size 8\ncomputed adjacency\nthere were 2 zones\n");
    EXPECT_NE(out.find(" zones/sec\n"), std::string::npos);
    um3_adjacency_free(a);

    auto one = ucd3_block(axis(0, 1, 2), axis(0, 1, 2), axis(0, 1, 2),
                          [](double, double, double, double v[4]) { v[0] = v[1] = v[2] = 0; }, 3);
    a = adjacency_quiet(&one->mesh);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->pool_peak, 6);  // every face pending: three times the first pool
    EXPECT_EQ(a->neighbour, std::vector<int>(6, -1));
    um3_adjacency_free(a);
}

TEST(ZoneAdjacency, SameOrientationStaysUnmatched)
{
    // Two tetrahedra listing their shared face 0-1-2 with the same turn.
    UcdBlock u;
    u.coord[0] = {0, 1, 0, 0, 0};
    u.coord[1] = {0, 0, 1, 0, 0};
    u.coord[2] = {0, 0, 0, 1, -1};
    for (int c = 0; c < 3; c++) u.vals[c].assign(5, 0);
    u.nodelist = {0, 1, 2, 3, 0, 1, 2, 4};
    u.shapecnt = {2};
    u.shapesize = {4};
    u.shapetype = {DB_ZONETYPE_TET};
    ucd_finish(&u, 3, 3);
    ZoneAdjacency *a = adjacency_quiet(&u.mesh);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->neighbour, std::vector<int>(8, -1));
    um3_adjacency_free(a);
}

// A polyhedral group is stepped by its polyhedra's own face and node
// counts: each polyhedron starts where the one before it ends, and the
// hexahedron after the group where its last polyhedron ends.  Polyhedra
// get no faces, so the hexahedra end at them.
TEST(ZoneAdjacency, PolyhedralGroupIsSteppedByItsOwnCounts)
{
    auto u = polyhedra_row([](double, double, double, double v[4]) { v[0] = v[1] = v[2] = 0; });
    ZoneAdjacency *a = adjacency_quiet(&u->mesh);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nzones, 4);
    EXPECT_EQ(a->count, (std::vector<int>{8, UM3_POLYHEDRON, UM3_POLYHEDRON, 8}));
    EXPECT_EQ(a->offset, (std::vector<int>{0, 8, 39, 70}));
    EXPECT_EQ(a->neighbour, std::vector<int>(12, -1));
    um3_adjacency_free(a);

    // The group's shapesize only bounds its polyhedra: a group too short
    // for them refuses the block; one stated longer than they are is still
    // stepped by their own counts, not by its shapesize (the file reader
    // refuses such a group before it gets here).
    u->shapesize[1] = 61;
    testing::internal::CaptureStderr();
    EXPECT_EQ(adjacency_quiet(&u->mesh), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    u->shapesize[1] = 71;
    a = adjacency_quiet(&u->mesh);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->offset, (std::vector<int>{0, 8, 39, 70}));
    um3_adjacency_free(a);
}

using Key = std::vector<int>;

Key sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST(ZoneAdjacency, SampleMixedMeshMatchesEveryInnerFace)
{
    DBfile *f = DBOpen(sample_path(kvx_samples::UCD_FILE).c_str(), DB_UNKNOWN, DB_READ);
    ASSERT_NE(f, nullptr);
    DBucdmesh *m = DBGetUcdmesh(f, "ucd3d");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->faces, nullptr);
    const DBzonelist *zl = m->zones;
    std::string out;
    ZoneAdjacency *a = adjacency_quiet(m, &out);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(out.substr(0, out.find("adjacency computed")),
              "2 shapes of size 8\n2 shapes of size 6\n5 shapes of size 5\n"
              "4 shapes of size 4\ncomputed adjacency\nthere were 13 zones\n");
    EXPECT_EQ(a->nzones, kvx_samples::UCD3D_NZONES);

    // Our unmatched faces are exactly the data library's external faces.
    std::multiset<Key> external;
    const DBfacelist *fl = m->faces;
    for (int g = 0, k = 0; g < fl->nshapes; g++)
        for (int n = 0; n < fl->shapecnt[g]; n++, k += fl->shapesize[g])
            external.insert(sorted(Key(fl->nodelist + k, fl->nodelist + k + fl->shapesize[g])));
    ASSERT_EQ(external.size(), size_t(kvx_samples::UCD3D_NFACES));

    std::multiset<Key> unmatched;
    std::map<std::pair<int, Key>, int> face_zone;  // (zone, nodes) -> neighbour
    std::set<std::pair<int, int>> shape_pairs;
    for (int z = 0; z < a->nzones; z++) {
        const int n = a->count[z];
        const int nf = n == 4 ? 4 : n == 8 ? 6 : 5;
        for (int fc = 0; fc < nf; fc++) {
            int c[4];
            int k = um3_face_corners(n, fc, c);
            Key key;
            for (int q = 0; q < k; q++) key.push_back(zl->nodelist[a->offset[z] + c[q]]);
            key = sorted(key);
            int nb = a->neighbour[a->first_face[z] + fc];
            face_zone[{z, key}] = nb;
            if (nb < 0) unmatched.insert(key);
            else shape_pairs.insert({n, a->count[nb]});
        }
    }
    EXPECT_EQ(unmatched, external);
    // Every match is mutual and names a zone with the same face.
    for (const auto &e : face_zone) {
        if (e.second < 0) continue;
        auto back = face_zone.find({e.second, e.first.second});
        ASSERT_NE(back, face_zone.end()) << "zone " << e.first.first;
        EXPECT_EQ(back->second, e.first.first);
    }
    EXPECT_EQ(shape_pairs.count({8, 6}), 1u);  // hexahedron - prism
    EXPECT_EQ(shape_pairs.count({8, 5}), 1u);  // hexahedron - pyramid
    EXPECT_EQ(shape_pairs.count({5, 4}), 1u);  // pyramid - tetrahedron
    EXPECT_EQ(shape_pairs.count({6, 6}), 1u);  // prism - prism
    um3_adjacency_free(a);
    DBFreeUcdmesh(m);
    DBClose(f);
}

}  // namespace
