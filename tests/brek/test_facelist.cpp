// External face lists, checked against a brute-force count of faces by
// their sorted nodes.

#include "fake_driver.h"
#include "hexblock.h"

#include <algorithm>
#include <array>
#include <set>

namespace {

using Face = std::vector<int>;   // sorted node numbers
using FaceSet = std::set<std::pair<Face, int>>;   // (face, zone number)

// Works on a copy, so the caller keeps the original node order. Sorting makes two faces equal
// whenever they have the same nodes, whatever their start or direction.
Face sorted(Face f)
{
    std::sort(f.begin(), f.end());
    return f;
}

// Faces that only one zone has: every hexahedron's six sides, counted by
// their sorted corners.
FaceSet oracle(const HexBlock &b, int origin)
{
    std::vector<std::pair<std::array<int, 4>, int>> all;   // (sorted corners, zone)
    // Zones are numbered with i running fastest, then j, then k. This has to match the order of
    // the zones in the block's node list, or the zone numbers would not compare.
    int zone = 0;
    for (int k = 0; k < b.nz; k++)
        for (int j = 0; j < b.ny; j++)
            for (int i = 0; i < b.nx; i++, zone++) {
                for (int axis = 0; axis < 3; axis++)
                    for (int side = 0; side < 2; side++) {
                        // One axis is held at the near or far side while u and v run over the
                        // other two. Axis 0 with side 1, for instance, gives the four corners at i
                        // + 1.
                        std::array<int, 4> f;
                        int n = 0;
                        for (int u = 0; u < 2; u++)
                            for (int v = 0; v < 2; v++) {
                                int d[3];
                                d[axis] = side;
                                d[(axis + 1) % 3] = u;
                                d[(axis + 2) % 3] = v;
                                f[n++] = b.node(i + d[0], j + d[1], k + d[2]);
                            }
                        std::sort(f.begin(), f.end());
                        all.push_back({f, zone});
                    }
            }
    // Sorting brings equal corner sets next to each other, so a side shared by two zones becomes a
    // run of two and an outer side a run of one. For a 2 x 1 x 1 block, 12 sides with one shared
    // pair leave 10.
    std::sort(all.begin(), all.end());
    FaceSet once;
    for (size_t i = 0; i < all.size();) {
        size_t j = i;
        while (j < all.size() && all[j].first == all[i].first)
            j++;
        // The origin is added here, since the face list numbers its zones from it.
        if (j - i == 1)
            once.insert({Face(all[i].first.begin(), all[i].first.end()), origin + all[i].second});
        i = j;
    }
    return once;
}

// Walks the groups in step with two positions: f counts faces over all groups, and at moves
// through the node list by the size of the current shape. Being a set, the result hides
// duplicates, so callers that care must compare nfaces as well.
FaceSet faces_of(const DBfacelist *fl)
{
    FaceSet got;
    int at = 0, f = 0;
    for (int g = 0; g < fl->nshapes; g++)
        for (int n = 0; n < fl->shapecnt[g]; n++, f++) {
            Face face(fl->nodelist + at, fl->nodelist + at + fl->shapesize[g]);
            at += fl->shapesize[g];
            got.insert({sorted(face), fl->zoneno[f]});
        }
    return got;
}

// Every face starts at its smallest node.
bool rotated_to_smallest(const DBfacelist *fl)
{
    int at = 0;
    for (int g = 0; g < fl->nshapes; g++)
        for (int n = 0; n < fl->shapecnt[g]; n++) {
            const int *f = fl->nodelist + at;
            // Tests compare node lists directly and take a face's first node as its smallest, so
            // this property is checked on its own.
            if (*std::min_element(f, f + fl->shapesize[g]) != f[0])
                return false;
            at += fl->shapesize[g];
        }
    return true;
}

DBfacelist *hexes(const HexBlock &b, int origin, const int *matlist = nullptr, int bnd = 0)
{
    // The whole block is one group of eight-node zones. The caller owns the returned list and must
    // free it.
    const int size = 8, count = b.nzones();
    return DBMakeExternalFacelist(b.nodelist.data(), b.nnodes(), origin, &size, &count, 1,
                                  matlist, bnd);
}

class FacelistTest : public BrekTest {};

}  // namespace

TEST_F(FacelistTest, HexBlocksMatchTheOracle)
{
    struct BlockCase {
        int nx, ny, nz, origin;
    };
    for (BlockCase c : {BlockCase{1, 1, 1, 1}, BlockCase{2, 2, 2, 0}, BlockCase{50, 50, 50, 0},
                        BlockCase{3, 1, 2, 1}}) {
        HexBlock b(c.nx, c.ny, c.nz);
        DBfacelist *fl = hexes(b, c.origin);
        ASSERT_NE(fl, nullptr);
        FaceSet expected = oracle(b, c.origin);
        EXPECT_EQ(fl->nfaces, static_cast<int>(expected.size()));
        // The closed formula is a check independent of the oracle: 3 x 1 x 2 gives 2 * (3 + 2 + 6)
        // = 22 faces.
        EXPECT_EQ(fl->nfaces, 2 * (c.nx * c.ny + c.ny * c.nz + c.nx * c.nz));
        EXPECT_EQ(faces_of(fl), expected) << c.nx << "x" << c.ny << "x" << c.nz;
        EXPECT_EQ(fl->ndims, 3);
        EXPECT_EQ(fl->origin, c.origin);
        EXPECT_EQ(fl->nshapes, 1);
        EXPECT_EQ(fl->shapesize[0], 4);
        EXPECT_EQ(fl->lnodelist, 4 * fl->nfaces);
        EXPECT_EQ(fl->ntypes, 0);
        EXPECT_EQ(fl->types, nullptr);
        EXPECT_EQ(fl->nodeno, nullptr);
        EXPECT_TRUE(rotated_to_smallest(fl));
        DBFreeFacelist(fl);
    }
}

// The faces come bucket by bucket (smallest node modulo the smaller of the
// node count and 100003), each bucket newest face first, where faces are
// made zone by zone in the hexahedron's face order.  The 50^3 block has
// more nodes than buckets, so buckets gather several smallest nodes.
TEST_F(FacelistTest, BlockFacesInBucketOrderNewestFirst)
{
    // The row order matters as much as the corners, because a face's row number enters its
    // creation number below.
    const int hex_faces[6][4] = {{0, 1, 2, 3}, {1, 5, 6, 2}, {5, 4, 7, 6},
                                 {4, 0, 3, 7}, {0, 4, 5, 1}, {3, 2, 6, 7}};
    for (int n : {3, 50}) {
        // Three different side lengths make a mix-up of axes visible. For n = 3 there are 4 * 3 *
        // 5 = 60 nodes, so each bucket holds one smallest node; for n = 50 there are 51 * 50 * 52
        // = 132600, more than 100003.
        HexBlock b(n, n - 1, n + 1);
        const int nbuckets = std::min(b.nnodes(), 100003);
        DBfacelist *fl = hexes(b, 0);
        ASSERT_NE(fl, nullptr);
        ASSERT_EQ(fl->nshapes, 1);
        long last_bucket = -1, last_made = 0;
        for (int f = 0; f < fl->nfaces; f++) {
            const int *face = fl->nodelist + 4 * f, zone = fl->zoneno[f];
            const int *zn = b.nodelist.data() + 8 * zone;
            int which = -1;
            // Finds which side of its zone the face is. Both are sorted first, because the list
            // has rotated the face to start at its smallest node.
            for (int h = 0; h < 6 && which < 0; h++) {
                Face mine{zn[hex_faces[h][0]], zn[hex_faces[h][1]], zn[hex_faces[h][2]], zn[hex_faces[h][3]]};
                if (sorted(mine) == sorted(Face(face, face + 4)))
                    which = h;
            }
            ASSERT_GE(which, 0) << "face " << f << " is not a face of its zone";
            // Each zone makes six faces in turn, so 6 * zone + which is the position at which this
            // one was made; side 2 of zone 4 is number 26.
            const long bucket = face[0] % nbuckets, made = 6L * zone + which;
            ASSERT_GE(bucket, last_bucket) << "face " << f;
            // Creation numbers must fall strictly within a bucket but may jump at the start of a
            // new one. Starting last_bucket at -1 keeps the first face from being compared with
            // anything.
            if (bucket == last_bucket) {
                ASSERT_LT(made, last_made) << "face " << f;
            }
            last_bucket = bucket;
            last_made = made;
        }
        DBFreeFacelist(fl);
    }
}

TEST_F(FacelistTest, SingleHexInBucketOrder)
{
    // The zone's nodes are 0 1 3 2 4 5 7 6, so its sides 0, 3 and 4 contain node 0 and share a
    // bucket. They come out as 4, 3, 0: side 4 is 0 4 5 1, side 3 is 4 0 2 6 rotated to 0 2 6 4,
    // and side 0 is 0 1 3 2.
    HexBlock b(1, 1, 1);
    DBfacelist *fl = hexes(b, 1);
    // Buckets by smallest node; within one, the newest face first.
    const std::vector<int> expected = {
        0, 4, 5, 1,   0, 2, 6, 4,   0, 1, 3, 2,   1, 5, 7, 3,   2, 3, 7, 6,   4, 6, 7, 5,
    };
    EXPECT_EQ(std::vector<int>(fl->nodelist, fl->nodelist + fl->lnodelist), expected);
    EXPECT_EQ(std::vector<int>(fl->zoneno, fl->zoneno + 6), std::vector<int>(6, 1));
    DBFreeFacelist(fl);
}

TEST_F(FacelistTest, MaterialBoundaries)
{
    HexBlock b(2, 1, 1);
    const int different[] = {1, 2}, same[] = {3, 3};
    struct MatCase {
        const int *matlist;
        int bnd;
        int nfaces;
    };
    // Two cubes have 12 sides, and the shared one normally cancels, which leaves 10. Both copies
    // stay, giving 12, only when the boundary flag is set and the two materials differ. The flag
    // without a material list has no effect.
    for (MatCase c : {MatCase{nullptr, 0, 10}, MatCase{different, 0, 10},
                      MatCase{different, 1, 12}, MatCase{same, 1, 10}, MatCase{nullptr, 1, 10}}) {
        DBfacelist *fl = hexes(b, 0, c.matlist, c.bnd);
        EXPECT_EQ(fl->nfaces, c.nfaces);
        DBFreeFacelist(fl);
    }
}

TEST_F(FacelistTest, GhostZonesAreLeftOut)
{
    HexBlock b(3, 1, 1);
    const int type = DB_ZONETYPE_HEX, size = 8, count = 3;
    struct GhostCase {
        int lo, hi;
        std::set<int> zones;
    };
    // lo and hi count the ghost zones at the start and at the end of the zone list.
    for (GhostCase c : {GhostCase{1, 0, {1, 2}}, GhostCase{0, 1, {0, 1}}, GhostCase{1, 1, {1}}}) {
        DBfacelist *fl = DBMakeExternalFacelist2(b.nodelist.data(), b.nnodes(), c.lo, c.hi, 0,
                                                 &type, &size, &count, 1, nullptr, 0);
        std::set<int> zones(fl->zoneno, fl->zoneno + fl->nfaces);
        EXPECT_EQ(zones, c.zones);
        int expected = 0;
        for (int z : c.zones)
            expected += z == 1 ? 4 : 5;
        EXPECT_EQ(fl->nfaces, expected);
        DBFreeFacelist(fl);
    }
}

TEST_F(FacelistTest, TwoDimensionalZonesAreTheirOwnFaces)
{
    struct FlatCase {
        int type, size, count;
        std::vector<int> nodes;
        int nfaces;
    };
    // A flat zone yields itself as one face, and two faces cancel only if their nodes run in
    // opposite directions. 0 1 2 3 and 3 2 1 0 cancel; rotated to the smallest node the second
    // reads 0 3 2 1. Beams follow the same rule with two nodes.
    const FlatCase cases[] = {
        {DB_ZONETYPE_QUAD, 4, 2, {0, 1, 4, 3, 1, 2, 5, 4}, 2},   // neighbours by an edge
        {DB_ZONETYPE_QUAD, 4, 2, {0, 1, 2, 3, 0, 1, 2, 3}, 2},   // same orientation
        {DB_ZONETYPE_QUAD, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0}, 0},   // each other's reverse
        {DB_ZONETYPE_TRIANGLE, 3, 2, {0, 1, 2, 1, 0, 2}, 0},
        {DB_ZONETYPE_POLYGON, 5, 1, {4, 3, 2, 1, 0}, 1},
        {DB_ZONETYPE_BEAM, 2, 2, {0, 1, 1, 0}, 0},
        {DB_ZONETYPE_QUAD, 4, 3, {0, 1, 2, 3, 3, 2, 1, 0, 1, 2, 3, 0}, 1},   // three share
        {99, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0}, 0},                             // no faces
    };
    for (const FlatCase &c : cases) {
        DBfacelist *fl = DBMakeExternalFacelist2(c.nodes.data(), 6, 0, 0, 0, &c.type, &c.size,
                                                 &c.count, 1, nullptr, 0);
        EXPECT_EQ(fl->nfaces, c.nfaces) << c.type;
        DBFreeFacelist(fl);
    }
    // Of three zones sharing a face the third one's copy stays.
    const int type = DB_ZONETYPE_QUAD, size = 4, count = 3;
    // The second zone reverses the first and both are removed, so the third finds no partner. Its
    // nodes 1 2 3 0 come out rotated as 0 1 2 3.
    const int nodes[] = {0, 1, 2, 3, 3, 2, 1, 0, 1, 2, 3, 0};
    DBfacelist *fl = DBMakeExternalFacelist2(nodes, 4, 0, 0, 0, &type, &size, &count, 1,
                                             nullptr, 0);
    ASSERT_EQ(fl->nfaces, 1);
    EXPECT_EQ(fl->zoneno[0], 2);
    EXPECT_EQ(std::vector<int>(fl->nodelist, fl->nodelist + 4), (std::vector<int>{0, 1, 2, 3}));
    DBFreeFacelist(fl);
}

TEST_F(FacelistTest, TetAndPyramidGroupsFollowTheFirstFace)
{
    // A pyramid on the base 0 1 2 3 with apex 4, and a tet on its side 1 4 2.
    const int nodes[] = {0, 1, 2, 3, 4, 1, 2, 4, 5};
    // No zone types are passed, so the node counts 5 and 4 alone mark a pyramid and a tet. They
    // have 4 + 4 triangles and one quadrilateral; the shared triangle removes two, which leaves 6
    // + 1 = 7 faces and 6 * 3 + 4 = 22 node entries.
    const int sizes[] = {5, 4}, counts[] = {1, 1};
    DBfacelist *fl = DBMakeExternalFacelist(nodes, 6, 0, sizes, counts, 2, nullptr, 0);
    ASSERT_EQ(fl->nshapes, 2);
    EXPECT_EQ(fl->shapesize[0], 3);
    EXPECT_EQ(fl->shapecnt[0], 6);
    EXPECT_EQ(fl->shapesize[1], 4);
    EXPECT_EQ(fl->shapecnt[1], 1);
    EXPECT_EQ(fl->nfaces, 7);
    EXPECT_EQ(fl->lnodelist, 22);
    DBFreeFacelist(fl);
}

TEST_F(FacelistTest, PrismsAndPolyhedra)
{
    // Two prisms sharing a quadrilateral side, which cancels.
    const int prisms[] = {0, 1, 2, 3, 4, 5,   3, 2, 6, 7, 4, 5};
    // Each prism has five sides. The side with nodes 2 3 4 5 belongs to both, so 10 - 2 = 8
    // remain.
    const int psize = 6, pcount = 2;
    DBfacelist *fl = DBMakeExternalFacelist(prisms, 8, 0, &psize, &pcount, 1, nullptr, 0);
    EXPECT_EQ(fl->nfaces, 8);
    DBFreeFacelist(fl);

    // Two unit cubes given as polyhedra (six faces each), sharing a face.
    HexBlock b(2, 1, 1);
    const int sides[6][4] = {{0, 1, 2, 3}, {1, 5, 6, 2}, {5, 4, 7, 6},
                             {4, 0, 3, 7}, {0, 4, 5, 1}, {3, 2, 6, 7}};
    std::vector<int> nodes;
    for (int z = 0; z < 2; z++) {
        // A polyhedron is written as its number of faces, then for each face a node count and the
        // nodes. A cube takes 1 + 6 * (1 + 4) = 31 entries.
        nodes.push_back(6);
        for (const auto &s : sides) {
            nodes.push_back(4);
            for (int p : s)
                nodes.push_back(b.nodelist[z * 8 + p]);
        }
    }
    // The size is 0 because the list itself carries the lengths. The result must equal that of the
    // same block given as hexahedra.
    const int type = DB_ZONETYPE_POLYHEDRON, size = 0, count = 2;
    fl = DBMakeExternalFacelist2(nodes.data(), b.nnodes(), 0, 0, 0, &type, &size, &count, 1,
                                 nullptr, 0);
    EXPECT_EQ(faces_of(fl), oracle(b, 0));
    DBFreeFacelist(fl);
}

TEST_F(FacelistTest, NodeNumbersBeyondTheNodeCount)
{
    HexBlock b(2, 2, 1);
    std::vector<int> shifted = b.nodelist;
    for (int &n : shifted)
        n -= 5;   // negative node numbers
    const int size = 8, count = 4;
    // The node count of 3 is far below the 18 nodes in use, and some numbers are negative. Both
    // must still lead to a valid bucket, and the 2 * (4 + 2 + 2) = 16 outer faces must not change.
    DBfacelist *fl = DBMakeExternalFacelist(shifted.data(), 3, 0, &size, &count, 1, nullptr, 0);
    EXPECT_EQ(fl->nfaces, 16);
    DBFreeFacelist(fl);
    // The largest number becomes 2000000012, which still fits in an int but is far too large to
    // serve as an index by node.
    for (int &n : shifted)
        n += 2000000000;
    fl = DBMakeExternalFacelist(shifted.data(), b.nnodes(), 0, &size, &count, 1, nullptr, 0);
    EXPECT_EQ(fl->nfaces, 16);
    DBFreeFacelist(fl);
}

TEST_F(FacelistTest, EmptyZoneList)
{
    // No zones is a valid input: the call returns a list object that must be freed as usual, with
    // zero counts and null arrays.
    DBfacelist *fl = DBMakeExternalFacelist(nullptr, 0, 0, nullptr, nullptr, 0, nullptr, 0);
    ASSERT_NE(fl, nullptr);
    EXPECT_EQ(fl->nfaces, 0);
    EXPECT_EQ(fl->nshapes, 0);
    EXPECT_EQ(fl->lnodelist, 0);
    EXPECT_EQ(fl->nodelist, nullptr);
    EXPECT_EQ(fl->zoneno, nullptr);
    EXPECT_EQ(fl->shapecnt, nullptr);
    DBFreeFacelist(fl);
}
