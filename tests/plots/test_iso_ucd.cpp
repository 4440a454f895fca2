// Iso-surfaces of unstructured zones: the edge list, the zone range, the
// sample mixed mesh (orientation and normals), bad zone lists.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <cstdlib>
#include <set>
#include <vector>

#include "engine/plots/kernels.h"
#include "engine/plots/shapes.h"
#include "engine/shell/messages.h"
#include "mesh_check.h"
#include "sample_data.h"
#include "tests/fixtures/samples.h"

namespace {

// Owns the two arrays that gen_edge_list hands back through pointers to start and upper. They are
// released with free, so they must come from malloc, and copying an Edges would free them twice.
// start is indexed by an edge's lower node, upper holds the higher node of each edge.
struct Edges {
    int *start = nullptr, *upper = nullptr;
    int nedges = 0;
    ~Edges()
    {
        free(start);
        free(upper);
    }
};

// Two hexahedra of a 3 x 2 x 2 node grid sharing the face x = 1.
struct TwoHexes {
    std::vector<float> x, y, z;
    std::vector<int> nodes;
    // Node (i, j, k) gets number i + 3j + 6k, the same order in which the loops push coordinates,
    // so x, y and z must be filled with i running fastest. The first cell comes out as 0 1 4 3 6 7
    // 10 9 and the second as 1 2 5 4 7 8 11 10; nodes 1, 4, 7 and 10 are common.
    TwoHexes()
    {
        for (int k = 0; k < 2; k++)
            for (int j = 0; j < 2; j++)
                for (int i = 0; i < 3; i++) {
                    x.push_back(float(i));
                    y.push_back(float(j));
                    z.push_back(float(k));
                }
        auto n = [](int i, int j, int k) { return i + 3 * j + 6 * k; };
        for (int c = 0; c < 2; c++)
            nodes.insert(nodes.end(), {n(c, 0, 0), n(c + 1, 0, 0), n(c + 1, 1, 0), n(c, 1, 0),
                                       n(c, 0, 1), n(c + 1, 0, 1), n(c + 1, 1, 1), n(c, 1, 1)});
    }
};

TEST(EdgeList, SharedEdgesAreStoredOnce)
{
    TwoHexes h;
    int cnt = 2, size = 8;
    Edges e;
    ASSERT_EQ(gen_edge_list(h.nodes.data(), &cnt, &size, 1, 12, &e.start, &e.upper, &e.nedges), 0);
    // Two separate hexahedra have 24 edges; the four around the shared face count once, which
    // leaves 20.
    EXPECT_EQ(e.nedges, 20);
    // Edges hang on their lower node, so the highest node, 11, can have none and its entry is -1.
    EXPECT_EQ(e.start[11], -1);
    std::set<std::pair<int, int>> seen;
    for (int a = 0; a < 12; a++)
        for (int b = 0; b < 12; b++) {
            // All 144 ordered pairs are looked up, so each edge is met from both ends and the set
            // folds the two together. Its size agrees with nedges only if every stored edge can be
            // found.
            int i = find_edge(a, b, e.nedges, e.start, e.upper);
            if (i >= 0) {
                EXPECT_EQ(e.upper[i], std::max(a, b));
                seen.insert({std::min(a, b), std::max(a, b)});
            }
        }
    EXPECT_EQ(seen.size(), 20u);
    EXPECT_EQ(find_edge(4, 4, e.nedges, e.start, e.upper), -1);
    EXPECT_EQ(find_edge(0, 8, e.nedges, e.start, e.upper), -1);   // a diagonal
    EXPECT_EQ(find_edge(1, 0, e.nedges, e.start, e.upper), find_edge(0, 1, e.nedges, e.start, e.upper));
}

TEST(EdgeList, BadNodeNumbersFailWithAMessage)
{
    TwoHexes h;
    // Entry 9 is the second corner of the second cell, normally node 2. With 12 nodes the valid
    // numbers are 0 to 11, so 12 is the first one past the end.
    h.nodes[9] = 12;
    int cnt = 2, size = 8;
    Edges e;
    testing::internal::CaptureStderr();
    EXPECT_EQ(gen_edge_list(h.nodes.data(), &cnt, &size, 1, 12, &e.start, &e.upper, &e.nedges), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("node 12 out of range"), std::string::npos);
    h.nodes[9] = -3;
    testing::internal::CaptureStderr();
    EXPECT_EQ(gen_edge_list(h.nodes.data(), &cnt, &size, 1, 12, &e.start, &e.upper, &e.nedges), -1);
    // The text is dropped here, but the call is still needed: it ends the capture and gives stderr
    // back.
    testing::internal::GetCapturedStderr();
}

// types and counts run in parallel, one entry per shape group. lo and hi are zone numbers with
// both ends included, and ntris is the expected triangle count.
struct RangeCase {
    const char *what;
    std::vector<int> types, counts;
    int lo, hi;
    int ntris;
};

// The field equals z, so level 0.5 crosses the four upright edges of each cell and gives one
// quadrilateral, two triangles, per cell drawn. A group is taken or left by its first zone: range
// 0 to 0 draws both zones of a two-zone group (4 triangles), while 1 to 1 draws neither, because
// the group starts at zone 0. The group of type 37 draws nothing and does not make the call fail.
TEST(IsoUcd, ZoneRangeSelectsWholeGroups)
{
    // The two hexes as two groups of one zone each; the level cuts both.
    TwoHexes h;
    std::vector<float> v(12);
    for (int n = 0; n < 12; n++) v[n] = h.z[n];
    const RangeCase cases[] = {
        {"both groups", {38, 38}, {1, 1}, 0, 1, 4},
        {"second group only", {38, 38}, {1, 1}, 1, 5, 2},
        {"range past both", {38, 38}, {1, 1}, 2, 9, 0},
        {"one group starting in range, its last zone beyond", {38}, {2}, 0, 0, 4},
        {"one group starting below the range", {38}, {2}, 1, 1, 0},
        {"first group of another shape type", {37, 38}, {1, 1}, 0, 1, 2},
    };
    for (const RangeCase &c : cases) {
        int ng = static_cast<int>(c.types.size());
        // Sizes are given per group, not per zone, so a group of two hexahedra still has a single
        // 8.
        std::vector<int> sizes(ng, 8);
        Edges e;
        ASSERT_EQ(gen_edge_list(h.nodes.data(), c.counts.data(), sizes.data(), ng, 12, &e.start,
                                &e.upper, &e.nedges), 0);
        Surface s;
        ASSERT_EQ(gen_iso_ucd(0.5, v.data(), nullptr, 0, 0, h.nodes.data(), 2, c.counts.data(),
                              sizes.data(), c.types.data(), ng, c.lo, c.hi, e.start, e.upper,
                              e.nedges, h.x.data(), h.y.data(), h.z.data(), 12, &s.verts,
                              &s.nverts, &s.tris, &s.ntris), 0) << c.what;
        EXPECT_EQ(s.ntris, c.ntris) << c.what;
        // Zones sharing a crossed edge share its vertex.
        if (c.ntris == 4) {
            // The upright edges stand at x = 0, 1, 2 and y = 0, 1, which makes six crossings.
            // Cells that kept their own vertices would give eight.
            EXPECT_EQ(s.nverts, 6) << c.what;
        }
        for (int t = 0; t < s.ntris; t++) {
            // Without a colour field a vertex takes six floats, position then normal, so p[5] is
            // the normal's z. The long factor keeps the offset from being computed in int.
            const float *p = s.verts + 6L * s.tris[3 * t];
            EXPECT_GT(p[5], 0.99f) << c.what;  // normal up the field (+z)
        }
    }
}

TEST(IsoUcd, NanNodesGiveNoNanVertex)
{
    TwoHexes h;
    std::vector<float> v(12), cv(12, NAN);
    for (int n = 0; n < 12; n++) v[n] = h.z[n];
    // Node 1 is a corner of both cells, so each has to cope with the NaN. The other five upright
    // edges still have finite ends.
    v[1] = NAN;
    int cnt = 2, size = 8, type = 38;
    Edges e;
    ASSERT_EQ(gen_edge_list(h.nodes.data(), &cnt, &size, 1, 12, &e.start, &e.upper, &e.nedges), 0);
    Surface s;
    ASSERT_EQ(gen_iso_ucd(0.5, v.data(), cv.data(), 0, 1, h.nodes.data(), 2, &cnt, &size, &type,
                          1, 0, 1, e.start, e.upper, e.nedges, h.x.data(), h.y.data(), h.z.data(),
                          12, &s.verts, &s.nverts, &s.tris, &s.ntris), 0);
    // An empty surface would pass the loop below without testing anything.
    ASSERT_GT(s.nverts, 0);
    // Passing a colour field widens the vertex to seven floats. All seven are checked, so the NaN
    // colours in cv must not come through either.
    for (long k = 0; k < 7L * s.nverts; k++) ASSERT_TRUE(std::isfinite(s.verts[k])) << k;
}

TEST(IsoUcd, ColoursClampAndBadZoneListsFail)
{
    TwoHexes h;
    std::vector<float> v(12), cv(12);
    for (int n = 0; n < 12; n++) {
        v[n] = h.z[n];
        cv[n] = h.x[n];  // 0, 1, 2 along x
    }
    int cnt = 2, size = 8, type = 38;
    Edges e;
    ASSERT_EQ(gen_edge_list(h.nodes.data(), &cnt, &size, 1, 12, &e.start, &e.upper, &e.nedges), 0);
    Surface s;
    ASSERT_EQ(gen_iso_ucd(0.5, v.data(), cv.data(), 0.5f, 1.5f, h.nodes.data(), 2, &cnt, &size,
                          &type, 1, 0, 1, e.start, e.upper, e.nedges, h.x.data(), h.y.data(),
                          h.z.data(), 12, &s.verts, &s.nverts, &s.tris, &s.ntris), 0);
    std::multiset<float> colours;
    for (int n = 0; n < s.nverts; n++) colours.insert(s.verts[7L * n + 3]);
    // Each x column has two vertices, at y = 0 and y = 1, so each colour appears twice; the
    // multiset keeps the pairs and ignores vertex order. With the range 0.5 to 1.5, x = 0 is below
    // it and gives 32, x = 1 is halfway and gives 143.5, and x = 2 is above it and gives 254.
    EXPECT_EQ(colours, (std::multiset<float>{32, 32, 143.5f, 143.5f, 254, 254}));
    Surface flat;
    // Equal colour limits leave no width to scale by. Every vertex must then get 32, even those at
    // x = 2, above the limit.
    ASSERT_EQ(gen_iso_ucd(0.5, v.data(), cv.data(), 1, 1, h.nodes.data(), 2, &cnt, &size, &type,
                          1, 0, 1, e.start, e.upper, e.nedges, h.x.data(), h.y.data(), h.z.data(),
                          12, &flat.verts, &flat.nverts, &flat.tris, &flat.ntris), 0);
    for (int n = 0; n < flat.nverts; n++) EXPECT_EQ(flat.verts[7L * n + 3], 32);

    // One broken zone list per row. count is what the single group claims to hold and nzones what
    // the caller says the list holds; a node of 0 means that the node list stays as it was.
    struct Bad {
        const char *what;
        int node, count, size, type, nzones;
        const char *message;
    } bad[] = {
        {"node past the last", 12, 2, 8, 38, 2, "node 12 out of range"},
        {"more zones than the list", 0, 2, 8, 38, 1, "2 zones in the shape groups, 1 in"},
        {"type and size disagree", 0, 2, 8, 36, 2, "shape type 36 with 8 nodes"},
    };
    for (const Bad &b : bad) {
        std::vector<int> nodes = h.nodes;
        nodes[3] = b.node ? b.node : nodes[3];
        Surface out;
        testing::internal::CaptureStderr();
        // The edge list stays the good one from above, so the fault lies in the zone arguments
        // alone, and the message shows which check caught it.
        EXPECT_EQ(gen_iso_ucd(0.5, v.data(), nullptr, 0, 0, nodes.data(), b.nzones, &b.count,
                              &b.size, &b.type, 1, 0, 1, e.start, e.upper, e.nedges, h.x.data(),
                              h.y.data(), h.z.data(), 12, &out.verts, &out.nverts, &out.tris,
                              &out.ntris), -1) << b.what;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(b.message), std::string::npos) << b.what << ": " << err;
        // A failed call must leave no triangles for a caller to draw.
        EXPECT_EQ(out.ntris, 0);
    }
    // An edge list of another zone list: the missing edge fails the plot.
    int one = 1;
    // Built from the first cell only, this list lacks edges 2-8 and 5-11 of the second cell. Level
    // 0.5 crosses both, so their vertices cannot be looked up.
    Edges other;
    ASSERT_EQ(gen_edge_list(h.nodes.data(), &one, &size, 1, 12, &other.start, &other.upper,
                            &other.nedges), 0);
    Surface out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(gen_iso_ucd(0.5, v.data(), nullptr, 0, 0, h.nodes.data(), 2, &cnt, &size, &type, 1,
                          0, 1, other.start, other.upper, other.nedges, h.x.data(), h.y.data(),
                          h.z.data(), 12, &out.verts, &out.nverts, &out.tris, &out.ntris), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Internal error in gen_verlist"),
              std::string::npos);
}

// Corners of the reference solids (positive handedness).
const float REF_PYR[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {.5f, .5f, 1}};
// A square base at z = 0 with a ridge, nodes 4 and 5, above its middle. That gives three
// quadrilateral faces, the base and two slopes, and two triangular ends.
const float REF_PRISM[6][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, .5f, 1},
                               {1, .5f, 1}};
const float REF_HEX[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                             {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

TEST(IsoUcd, CellsSharingAQuadrilateralFaceCutItAlike)
{
    // Every quadrilateral face of every solid, glued in each of its four
    // turns onto the base of a hexahedron, under every case of both cells:
    // the surface may end on the block's outside but never on the shared
    // face, where the two cells' segments must coincide.  Nodes are +1 or
    // -1 about the level 0, so every vertex is the midpoint of its edge.
    struct Solid {
        // ref holds shape->ncorners rows, in the corner numbering that the shape's face table
        // uses.
        const kvx_shapes::Shape *shape;
        const float (*ref)[3];
    } solids[] = {{&kvx_shapes::PYRAMID, REF_PYR}, {&kvx_shapes::PRISM, REF_PRISM},
                  {&kvx_shapes::HEX, REF_HEX}};
    long glued = 0;
    for (const Solid &a : solids) {
        const kvx_shapes::Shape &sa = *a.shape;
        for (int f = 0; f < sa.nfaces; f++) {
            if (sa.face_size[f] != 4) continue;
            for (int turn = 0; turn < 4; turn++) {
                // Nodes 0..na-1 are the first cell's corners; the hexahedron's
                // base runs over the shared face backwards, its top is new.
                const int na = sa.ncorners, nn = na + 4;
                std::vector<float> x(nn), y(nn), z(nn);
                for (int c = 0; c < na; c++) {
                    x[c] = a.ref[c][0];
                    y[c] = a.ref[c][1];
                    z[c] = a.ref[c][2];
                }
                std::vector<int> nodes(a.shape->ncorners);
                for (int c = 0; c < na; c++) nodes[c] = c;
                int hex[8];
                // Running backwards keeps the hexahedron's handedness, since the two cells see the
                // face from opposite sides. Turn 1 picks face corners 1, 0, 3, 2; the added 4
                // keeps the index from going negative, as for turn 0 and q = 3, which gives 1.
                for (int q = 0; q < 4; q++) hex[q] = sa.faces[f][(turn + 4 - q) % 4];
                // The top one step out of the face, away from the first cell.
                float out[3] = {0, 0, 0};
                // Sums to the face's centre minus the first cell's centre. For a unit cube's face
                // z = 0 this is (0, 0, -0.5), and doubling it below puts the new top at z = -1.
                for (int c = 0; c < 3; c++) {
                    for (int q = 0; q < 4; q++) out[c] += a.ref[hex[q]][c] / 4;
                    for (int q = 0; q < na; q++) out[c] -= a.ref[q][c] / na;
                }
                // Each top corner is offset from the base corner four places earlier, so hex[0] to
                // hex[3] must be set first.
                for (int q = 4; q < 8; q++) {
                    hex[q] = na + q - 4;
                    x[hex[q]] = x[hex[q - 4]] + 2 * out[0];
                    y[hex[q]] = y[hex[q - 4]] + 2 * out[1];
                    z[hex[q]] = z[hex[q - 4]] + 2 * out[2];
                }
                nodes.insert(nodes.end(), hex, hex + 8);
                // Each cell is a group of its own because the two may differ in type and size.
                const int counts[2] = {1, 1}, sizes[2] = {na, 8};
                const int types[2] = {sa.type, kvx_shapes::TYPE_HEX};
                Edges e;
                // Edges depend on the node numbers alone, so one list serves all the sign patterns
                // tried below.
                ASSERT_EQ(gen_edge_list(nodes.data(), counts, sizes, 2, nn, &e.start, &e.upper,
                                        &e.nedges), 0);
                // The midpoints of the shared face's edges.
                std::vector<std::array<float, 3>> mid;
                for (int q = 0; q < 4; q++) {
                    const int p = sa.faces[f][q], r = sa.faces[f][(q + 1) % 4];
                    mid.push_back({(x[p] + x[r]) / 2, (y[p] + y[r]) / 2, (z[p] + z[r]) / 2});
                }
                // Vertices are matched by position. The tolerance absorbs float rounding and is
                // far smaller than the distance between two midpoints.
                auto on_face = [&](const float *v) {
                    for (const auto &m : mid)
                        if (std::fabs(v[0] - m[0]) + std::fabs(v[1] - m[1]) +
                                std::fabs(v[2] - m[2]) < 1e-5f)
                            return true;
                    return false;
                };
                std::vector<float> v(nn);
                for (int code = 0; code < (1 << nn); code++) {
                    // Bit n of code is the sign of node n, so the loop covers all 2^nn patterns,
                    // for example 512 for the pyramid's nine nodes.
                    for (int n = 0; n < nn; n++) v[n] = (code >> n) & 1 ? 1.0f : -1.0f;
                    Surface s;
                    ASSERT_EQ(gen_iso_ucd(0, v.data(), nullptr, 0, 0, nodes.data(), 2, counts,
                                          sizes, types, 2, 0, 1, e.start, e.upper, e.nedges,
                                          x.data(), y.data(), z.data(), nn, &s.verts, &s.nverts,
                                          &s.tris, &s.ntris), 0);
                    MeshCheck mc = check_mesh(s.tris, s.ntris, s.nverts, false);
                    ASSERT_EQ(mc.error, "") << sa.type << " face " << f << " code " << code;
                    // Counts the triangles on each edge, with direction ignored. A count of one
                    // means that the surface ends there.
                    std::map<std::pair<int, int>, int> uses;
                    for (int t = 0; t < s.ntris; t++)
                        for (int k = 0; k < 3; k++) {
                            const int p = s.tris[3 * t + k], r = s.tris[3 * t + (k + 1) % 3];
                            uses[{std::min(p, r), std::max(p, r)}]++;
                        }
                    for (const auto &u : uses)
                        if (u.second == 1) {
                            // A lone edge with both ends on the shared face means one cell drew a
                            // segment there that the other did not. The message gives each cell's
                            // case in its own corner order: the low na bits for the first, and for
                            // the hexahedron its base corners through hex[] plus the four new
                            // nodes as bits 4 to 7.
                            ASSERT_FALSE(on_face(s.verts + 6L * u.first.first) &&
                                         on_face(s.verts + 6L * u.first.second))
                                << "shape " << sa.type << " face " << f << " turn " << turn
                                << ": the cells' cases " << (code & ((1 << na) - 1)) << " and "
                                << (((code >> hex[0]) & 1) | ((code >> hex[1]) & 1) << 1 |
                                    ((code >> hex[2]) & 1) << 2 | ((code >> hex[3]) & 1) << 3 |
                                    (code >> na) << 4)
                                << " open their shared face";
                        }
                    glued++;
                }
            }
        }
    }
    // Guards against faces being skipped: the pyramid has one quadrilateral face and 2^9 patterns,
    // the prism three and 2^10, the hexahedron six and 2^12, each in four turns, 112640 in all.
    EXPECT_EQ(glued, 4 * (512 + 3 * 1024 + 6 * 4096));
}

TEST(IsoUcd, SampleMixedMeshIsTurnedUpTheField)
{
    DBfile *f = DBOpen(sample_path(kvx_samples::UCD_FILE).c_str(), DB_UNKNOWN, DB_READ);
    ASSERT_NE(f, nullptr);
    DBucdmesh *m = DBGetUcdmesh(f, "ucd3d");
    DBucdvar *d = DBGetUcdvar(f, "ucd3d_dist");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(d, nullptr);
    // The zone list belongs to the mesh, so m must not be freed before the last call that uses zl.
    const DBzonelist *zl = m->zones;
    std::vector<float> x = as_floats(m->coords[0], m->datatype, m->nnodes);
    std::vector<float> y = as_floats(m->coords[1], m->datatype, m->nnodes);
    std::vector<float> z = as_floats(m->coords[2], m->datatype, m->nnodes);
    std::vector<float> v = as_floats(d->vals[0], d->datatype, d->nels);
    Edges e;
    ASSERT_EQ(gen_edge_list(zl->nodelist, zl->shapecnt, zl->shapesize, zl->nshapes, m->nnodes,
                            &e.start, &e.upper, &e.nedges), 0);
    int total = 0;
    for (float level : {0.4f, 0.7f, 1.0f, 1.2f}) {
        Surface s;
        ASSERT_EQ(gen_iso_ucd(level, v.data(), nullptr, 0, 0, zl->nodelist, zl->nzones,
                              zl->shapecnt, zl->shapesize, zl->shapetype, zl->nshapes, 0,
                              zl->nzones - 1, e.start, e.upper, e.nedges, x.data(), y.data(),
                              z.data(), m->nnodes, &s.verts, &s.nverts, &s.tris, &s.ntris), 0);
        total += s.ntris;
        // Closedness is not asked for, since a surface may end on the outside of the mesh.
        MeshCheck mc = check_mesh(s.tris, s.ntris, s.nverts, false);
        EXPECT_EQ(mc.error, "") << "level " << level;
        for (int n = 0; n < s.nverts; n++) {
            const float *p = s.verts + 6L * n;
            // Offset from the point (1, 1, 0.5). Its dot product with the normal, divided by its
            // length, is the cosine between them when the normal has unit length, and 0.25 then
            // allows about 75 degrees.
            const double r[3] = {p[0] - 1.0, p[1] - 1.0, p[2] - 0.5};
            const double len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
            EXPECT_GT((p[3] * r[0] + p[4] * r[1] + p[5] * r[2]) / len, 0.25)
                << "level " << level << " vertex " << n;
        }
    }
    // Levels that miss the mesh would pass the checks above with no vertices at all, so some real
    // surface is required.
    EXPECT_GT(total, 20);
    DBFreeUcdvar(d);
    DBFreeUcdmesh(m);
    DBClose(f);
}

}  // namespace
