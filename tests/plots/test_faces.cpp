// Edge and face tables of zone lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "engine/plots/kernels.h"
#include "engine/plots/plot.h"
#include "sample_data.h"
#include "tests/fixtures/samples.h"

namespace {

using Triple = std::array<int, 3>;

std::multiset<std::pair<Triple, int>> faces_of(const FaceTable &t)
{
    std::multiset<std::pair<Triple, int>> out;
    for (int n = 0; n < t.nnodes; n++)
        for (int s = 0; s < t.count[n]; s++) {
            const int i = t.first[n] + s;
            out.insert({{n, t.second[i], t.third[i]}, t.mult[i]});
        }
    return out;
}

TEST(CalcFaces, SampleBoundaryFacesAreTheExternalFaceList)
{
    DBfile *f = DBOpen(sample_path(kvx_samples::UCD_FILE).c_str(), DB_UNKNOWN, DB_READ);
    ASSERT_NE(f, nullptr);
    DBucdmesh *m = DBGetUcdmesh(f, "ucd3d");
    ASSERT_NE(m, nullptr);
    const DBzonelist *zl = m->zones;
    FaceTable t;
    ASSERT_EQ(calc_faces(m->nnodes, zl->nshapes, zl->shapesize, zl->shapecnt, zl->shapetype,
                         zl->nodelist, -1, 0, &t), 0);
    std::set<Triple> ours, theirs;
    for (const auto &e : faces_of(t)) {
        EXPECT_LE(e.second, 2);
        if (e.second == 1) ours.insert(e.first);
    }
    DBfacelist *fl = DBMakeExternalFacelist(zl->nodelist, m->nnodes, 0, zl->shapesize,
                                            zl->shapecnt, zl->nshapes, nullptr, 0);
    ASSERT_NE(fl, nullptr);
    int pos = 0;
    for (int g = 0; g < fl->nshapes; g++)
        for (int k = 0; k < fl->shapecnt[g]; k++, pos += fl->shapesize[g]) {
            std::vector<int> v(fl->nodelist + pos, fl->nodelist + pos + fl->shapesize[g]);
            std::sort(v.begin(), v.end());
            theirs.insert({v[0], v[1], v[2]});
        }
    EXPECT_EQ(static_cast<int>(theirs.size()), kvx_samples::UCD3D_NFACES);
    EXPECT_EQ(ours, theirs);
    DBFreeFacelist(fl);
    free_face_table(&t);
    DBFreeUcdmesh(m);
    DBClose(f);
}

TEST(CalcFaces, TwoHexesShareOneFace)
{
    // Nodes of a 3 x 2 x 2 grid, hexes on cells x 0..1 and 1..2.
    auto n = [](int i, int j, int k) { return i + 3 * j + 6 * k; };
    std::vector<int> nodes;
    for (int c = 0; c < 2; c++)
        nodes.insert(nodes.end(), {n(c, 0, 0), n(c + 1, 0, 0), n(c + 1, 1, 0), n(c, 1, 0),
                                   n(c, 0, 1), n(c + 1, 0, 1), n(c + 1, 1, 1), n(c, 1, 1)});
    int size = 8, cnt = 2, type = 38;
    FaceTable t;
    ASSERT_EQ(calc_faces(12, 1, &size, &cnt, &type, nodes.data(), -1, 0, &t), 0);
    auto all = faces_of(t);
    EXPECT_EQ(all.size(), 11u);
    EXPECT_EQ(all.count({{1, 4, 7}, 2}), 1u);  // the face x = 1
    free_face_table(&t);

    struct Bad {
        const char *what;
        int type, node;
        const char *message;
    } bad[] = {
        {"shape type 37", 37, 0, "Unsupported type in calc_faces"},
        {"node past the last", 38, 12, "node 12 out of range"},
    };
    for (const Bad &b : bad) {
        std::vector<int> nd = nodes;
        if (b.node) nd[5] = b.node;
        testing::internal::CaptureStderr();
        EXPECT_EQ(calc_faces(12, 1, &size, &cnt, &b.type, nd.data(), -1, 0, &t), -1) << b.what;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(b.message), std::string::npos)
            << b.what;
        EXPECT_EQ(t.count, nullptr);
    }
}

TEST(CalcEdges, MultiplicitiesAndRange)
{
    // A lone 2-node zone: its two edges are one edge of multiplicity 2.
    int nodes2[2] = {3, 1}, size2 = 2, cnt1 = 1;
    EdgeTable t;
    ASSERT_EQ(calc_edges(4, 1, &size2, &cnt1, nodes2, -1, 0, &t), 0);
    EXPECT_EQ(t.count[1], 1);
    EXPECT_EQ(t.upper[t.first[1]], 3);
    EXPECT_EQ(t.mult[t.first[1]], 2);
    free_edge_table(&t);
    // Two triangles sharing edge 1-2, in two groups; the range keeps only
    // the second group.
    int nodes[6] = {0, 1, 2, 2, 1, 3}, sizes[2] = {3, 3}, cnts[2] = {1, 1};
    ASSERT_EQ(calc_edges(4, 2, sizes, cnts, nodes, -1, 0, &t), 0);
    EXPECT_EQ(t.count[1], 2);
    int shared = -1;
    for (int s = 0; s < t.count[1]; s++)
        if (t.upper[t.first[1] + s] == 2) shared = t.mult[t.first[1] + s];
    EXPECT_EQ(shared, 2);
    free_edge_table(&t);
    ASSERT_EQ(calc_edges(4, 2, sizes, cnts, nodes, 1, 1, &t), 0);
    EXPECT_EQ(t.count[0], 0);
    EXPECT_EQ(t.count[1], 2);
    free_edge_table(&t);
    nodes[4] = 7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(calc_edges(4, 2, sizes, cnts, nodes, -1, 0, &t), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("node 7 out of range"), std::string::npos);
}

// The sample's poly3d: a hex (x 0..1), a polyhedral cube (x 1..2) and a
// ghost hex (x 2..3), read without a face list.
TEST(MissingFaceLists, RealZonesOfAPolyhedralMeshGetTheirSkin)
{
    DBfile *f = DBOpen(sample_path(kvx_samples::FEATURES_FILE).c_str(), DB_UNKNOWN, DB_READ);
    ASSERT_NE(f, nullptr);
    DBucdmesh *m = DBGetUcdmesh(f, "poly3d");
    DBClose(f);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->faces, nullptr);
    UMD u{};
    u.mesh = m;
    UMD *blocks[1] = {&u};
    MWD d{};
    d.numesh = 1;
    d.umd = blocks;
    ASSERT_EQ(AddMissingFaceLists(&d), 0);
    const DBfacelist *fl = m->faces;
    ASSERT_NE(fl, nullptr);
    // Six faces each: the sample winds its polyhedron's faces the other
    // way round from a hex's, so the face the two real zones share is
    // kept by both.  The face towards the ghost zone is there, none of the
    // ghost zone's own.
    EXPECT_EQ(fl->nfaces, 12);
    const float *x = static_cast<const float *>(m->coords[0]);
    int at[4] = {0, 0, 0, 0}, pos = 0;
    for (int g = 0; g < fl->nshapes; g++)
        for (int k = 0; k < fl->shapecnt[g]; k++, pos += fl->shapesize[g])
            for (int c = 0; c < 4; c++) {
                bool all = true;
                for (int n = 0; n < fl->shapesize[g]; n++) all = all && x[fl->nodelist[pos + n]] == c;
                at[c] += all;
            }
    EXPECT_EQ(at[0], 1);
    EXPECT_EQ(at[1], 2);
    EXPECT_EQ(at[2], 1);
    EXPECT_EQ(at[3], 0);
    for (int i = 0; i < fl->nfaces; i++) EXPECT_TRUE(fl->zoneno[i] == 0 || fl->zoneno[i] == 1) << i;

    // A node list naming a node the mesh lacks is refused with a message.
    DBFreeFacelist(m->faces);
    m->faces = nullptr;
    m->zones->nodelist[8 + 2] = 99;  // a node of the polyhedron's first face
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(AddMissingFaceLists(&d), -1);
    std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("does not fit its 16 nodes"), std::string::npos) << said;
    EXPECT_EQ(m->faces, nullptr);
    DBFreeUcdmesh(m);
}

}  // namespace
