// The segment operator on ucd blocks built in memory (regions checked
// against a breadth-first search over shared nodes written here) and on
// quad blocks (index boxes), with its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "engine/operators/meshops.h"
#include "engine/windows/segcache.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"
#include "tests/data/data_fixtures.h"
#include "tests/data/mvdb_fixtures.h"
#include "tests/fixtures/samples.h"

namespace {

// Node (i, j, k) of an (n+1)^3 lattice.
int node(int n, int i, int j, int k) { return i + (n + 1) * (j + (n + 1) * k); }

std::vector<fx::Point> lattice(int n)
{
    // Points are pushed with i fastest, then j, then k, which must match the numbering in node(),
    // since zone lists refer to points by position.
    std::vector<fx::Point> p;
    for (int k = 0; k <= n; k++)
        for (int j = 0; j <= n; j++)
            for (int i = 0; i <= n; i++)
                p.push_back({float(i), float(j), float(k)});
    return p;
}

std::vector<int> cube(int n, int i, int j, int k)
{
    // Corners go round the face at k and then, in the same sense, round the face at k + 1. For n =
    // 3 the first cube is 0, 1, 5, 4, 16, 17, 21, 20. The mixed block picks its smaller shapes by
    // position in this list.
    return {node(n, i, j, k),         node(n, i + 1, j, k),         node(n, i + 1, j + 1, k),
            node(n, i, j + 1, k),     node(n, i, j, k + 1),         node(n, i + 1, j, k + 1),
            node(n, i + 1, j + 1, k + 1), node(n, i, j + 1, k + 1)};
}

// n^3 hexahedra, zone (i, j, k) numbered i + n (j + n k).
UMD *hexes(int n)
{
    std::vector<int> list;
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                std::vector<int> c = cube(n, i, j, k);
                list.insert(list.end(), c.begin(), c.end());
            }
    DBucdmesh *m = fx::ucd_mesh(3, lattice(n), DB_ZONETYPE_HEX, 8, list);
    int nodes = (n + 1) * (n + 1) * (n + 1), zones = n * n * n;
    // Each variable encodes its own index, node v as v and zone v as 10 v, so a test can tell from
    // a value which source node or zone it was copied from.
    return fx::umd(m, {fx::ucd_var("nd", DB_NODECENT, nodes, 1, [](int, int v) { return float(v); }),
                       fx::ucd_var("zn", DB_ZONECENT, zones, 1, [](int, int v) { return float(10 * v); })});
}

// Zones of four shapes over a 4^3 lattice of cells: each cell gives one
// zone of a size that depends on the cell (tetrahedra, pyramids and prisms
// take some of the cell's corners), in four groups by shape.
UMD *mixed(std::vector<std::vector<int>> &zones_out)
{
    const int n = 4;
    std::vector<int> group[4];
    std::vector<std::vector<int>> by_group[4];
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                std::vector<int> c = cube(n, i, j, k);
                // Along i the remainder takes all four values, so each shape gets 16 of the 64
                // cells and neighbouring cells differ in shape.
                int t = (i + 2 * j + 3 * k) % 4;
                std::vector<int> z;
                if (t == 0)
                    z = {c[0], c[1], c[3], c[4]};
                else if (t == 1)
                    z = {c[0], c[1], c[2], c[3], c[6]};
                else if (t == 2)
                    z = {c[0], c[1], c[2], c[3], c[4], c[5]};
                else
                    z = c;
                by_group[t].push_back(z);
            }
    const int types[4] = {DB_ZONETYPE_TET, DB_ZONETYPE_PYRAMID, DB_ZONETYPE_PRISM, DB_ZONETYPE_HEX};
    const int sizes[4] = {4, 5, 6, 8};
    // The first group creates the mesh and the later ones are appended. Zone numbers therefore run
    // by shape and not by cell: 0-15 tetrahedra, 16-31 pyramids, 32-47 prisms, 48-63 hexahedra.
    // zones_out is filled in the same order, so its index is the zone number.
    DBucdmesh *m = nullptr;
    zones_out.clear();
    for (int t = 0; t < 4; t++) {
        std::vector<int> flat;
        for (const auto &z : by_group[t]) {
            flat.insert(flat.end(), z.begin(), z.end());
            zones_out.push_back(z);
        }
        if (!m)
            m = fx::ucd_mesh(3, lattice(n), types[t], sizes[t], flat);
        else
            fx::add_zone_group(m, types[t], sizes[t], flat);
    }
    return fx::umd(m);
}

// Layers of zones by breadth-first search over shared nodes.
std::vector<std::set<int>> bfs(const std::vector<std::vector<int>> &zones, int seed, int layers)
{
    // Layer 0 is the seed alone. An entry is pushed for a layer even when it is empty, so the
    // result has layers + 1 entries.
    std::vector<std::set<int>> out = {{seed}};
    std::set<int> seen = {seed};
    for (int l = 1; l <= layers; l++) {
        // Nodes are collected from the last layer only. That is enough, because a zone touching an
        // earlier layer has already been seen.
        std::set<int> nodes, next;
        for (int z : out.back())
            nodes.insert(zones[z].begin(), zones[z].end());
        for (std::size_t z = 0; z < zones.size(); z++) {
            if (seen.count(static_cast<int>(z)))
                continue;
            for (int v : zones[z])
                if (nodes.count(v)) {
                    next.insert(static_cast<int>(z));
                    break;
                }
        }
        seen.insert(next.begin(), next.end());
        out.push_back(next);
    }
    return out;
}

// Source zones of each layer of a segment result (four shape groups per layer).
std::vector<std::set<int>> layers_of(const UMD *u)
{
    const DBzonelist *zl = u->mesh->zones;
    std::vector<std::set<int>> out;
    // Runs on across the groups, since zoneno is one list for the whole result; shapecnt tells how
    // much of it belongs to each group. A group with a count of 0 adds nothing but still counts
    // towards the four of its layer.
    int z = 0;
    for (int g = 0; g < zl->nshapes; g++) {
        if (g % 4 == 0)
            out.emplace_back();
        for (int c = 0; c < zl->shapecnt[g]; c++, z++)
            out.back().insert(zl->zoneno[z]);
    }
    return out;
}

MWD *data3d(std::vector<QMD *> q, std::vector<UMD *> u)
{
    MWD *m = fx::mwd(q, u);
    // The operator refuses data that is not 3-D, so the dimension has to be set here.
    m->nspace = m->ndims = 3;
    return m;
}

// Fixture for window 0. The seed, picked zone, block, group and index settings live with the
// window and outlast a test, so SetUp returns them to their unset values before each one. The
// region grown by an earlier call can also be reused, which is why some tests run another seed
// first.
class Segment : public mf::WindowTest {
protected:
    void SetUp() override
    {
        // Static, so that the display is set up once per process although SetUp runs before each
        // test.
        static bool started = false;
        if (!started) {   // the segment state lives with window 0's frame
            POpenPhigs(nullptr, 0, nullptr);
            InitDisplays();
            started = true;
        }
        mf::WindowTest::SetUp();
        window_sample(kvx_samples::UCD_FILE);
        SetSegmentSeedZone(0, -1);
        SetSegmentPickZone(0, -1);
        SetSegmentBlock(0, -1);
        SetSegmentGroup(0, -1);
        SetSegmentUseIndex(0, 0);
    }
    // The region of `layers` around seed in a fresh copy of the block.
    MWD *run(UMD *(*make)(), int seed, int layers, int expect = 0)
    {
        // The seed must be set before MWD_Segment, which takes only the window, the data and the
        // layer count. The result is checked with EXPECT, so the data is returned even after a
        // mismatch, and the caller has to free it.
        SetSegmentSeedZone(0, seed);
        MWD *m = data3d({}, {make()});
        EXPECT_EQ(MWD_Segment(0, m, layers), expect);
        return m;
    }
};

UMD *hex3() { return hexes(3); }
UMD *hex5() { return hexes(5); }
// Refilled by each call of mixed_block, so it describes the block built last. run takes a plain
// function pointer, which leaves no other way to hand the zones back.
std::vector<std::vector<int>> mixed_zones;
UMD *mixed_block() { return mixed(mixed_zones); }

TEST_F(Segment, CentreOfThreeCubedHexes)
{
    // Zone 13 is 1 + 3 * (1 + 3 * 1), the centre, and it shares a node with all 26 others, so one
    // layer takes in the whole block.
    MWD *m = run(hex3, 13, 1);
    ASSERT_EQ(m->numesh, 1);
    const UMD *u = m->umd[0];
    EXPECT_EQ(u->mesh->zones->nzones, 27);
    EXPECT_EQ(u->mesh->nnodes, 64);
    std::vector<std::set<int>> l = layers_of(u);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], std::set<int>{13});
    EXPECT_EQ(l[1].size(), 26u);
    // Variables follow their maps.
    const float *nd = fx::vals(u->vars[0]), *zn = fx::vals(u->vars[1]);
    // node_data and zoneno map the result back to source nodes and zones. The variables hold
    // source indices, so they must agree with these maps wherever an entry ended up.
    for (int k = 0; k < u->mesh->nnodes; k++)
        EXPECT_EQ(nd[k], float(u->mesh->node_data[k]));
    for (int z = 0; z < 27; z++)
        EXPECT_EQ(zn[z], 10.0f * u->mesh->zones->zoneno[z]);
    EXPECT_EQ(m->full_extents_set, 1);
    EXPECT_EQ(m->full_extents[1], 3.0f);
    MWD_Free(m);
    // With 0 layers the seed zone and its 8 nodes remain, although the previous call with this
    // seed had grown the region to the whole block.
    m = run(hex3, 13, 0);
    EXPECT_EQ(m->umd[0]->mesh->zones->nzones, 1);
    EXPECT_EQ(m->umd[0]->mesh->nnodes, 8);
    MWD_Free(m);
}

// A copy of the arrays that define a result, so that it can be compared after its MWD has been
// freed.
struct Shape {
    std::vector<int> zoneno, nodelist, node_data, shapecnt;
    bool operator==(const Shape &o) const
    {
        return zoneno == o.zoneno && nodelist == o.nodelist && node_data == o.node_data && shapecnt == o.shapecnt;
    }
};
Shape shape_of(const MWD *m)
{
    const DBucdmesh *u = m->umd[0]->mesh;
    const DBzonelist *zl = u->zones;
    return {std::vector<int>(zl->zoneno, zl->zoneno + zl->nzones),
            std::vector<int>(zl->nodelist, zl->nodelist + zl->lnodelist),
            std::vector<int>(u->node_data, u->node_data + u->nnodes),
            std::vector<int>(zl->shapecnt, zl->shapecnt + zl->nshapes)};
}

TEST_F(Segment, GrowingAndShrinkingEqualsBuildingDirectly)
{
    for (auto make : {hex5, mixed_block}) {
        // 62 is the centre of the 5^3 block, 2 + 5 * (2 + 5 * 2); 21 is one of the pyramids of the
        // mixed block.
        int seed = make == hex5 ? 62 : 21;
        std::vector<Shape> direct;
        // Stores the region of 1 layer in direct[0] and of 3 layers in direct[1], each grown from
        // scratch, as the reference for the runs below.
        for (int layers : {1, 3}) {
            SetSegmentSeedZone(0, seed + 1);   // another seed first: a fresh region
            MWD *m = data3d({}, {make()});
            ASSERT_EQ(MWD_Segment(0, m, 0), 0);
            MWD_Free(m);
            m = run(make, seed, layers);
            direct.push_back(shape_of(m));
            MWD_Free(m);
        }
        // From here on the seed stays the same, so the calls work from the region left by the one
        // before: down to 1 layer, up to 3, down again and up again. Order and numbering must
        // match the direct build, not just the set of zones.
        MWD *m = run(make, seed, 1);
        MWD_Free(m);
        m = run(make, seed, 3);
        EXPECT_TRUE(shape_of(m) == direct[1]);
        MWD_Free(m);
        m = run(make, seed, 1);
        EXPECT_TRUE(shape_of(m) == direct[0]);
        MWD_Free(m);
        m = run(make, seed, 3);
        EXPECT_TRUE(shape_of(m) == direct[1]);
        MWD_Free(m);
    }
}

TEST_F(Segment, MixedShapesEqualABreadthFirstSearch)
{
    for (int seed : {0, 21, 37}) {
        for (int layers = 0; layers <= 5; layers++) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " layers " << layers);
            MWD *m = run(mixed_block, seed, layers);
            // mixed_zones must be read after run, which rebuilds the block and refills the list.
            std::vector<std::set<int>> want = bfs(mixed_zones, seed, layers), got = layers_of(m->umd[0]);
            ASSERT_EQ(got.size(), want.size());
            std::set<int> nodes;
            for (std::size_t l = 0; l < want.size(); l++) {
                EXPECT_EQ(got[l], want[l]) << "layer " << l;
                for (int z : want[l])
                    nodes.insert(mixed_zones[z].begin(), mixed_zones[z].end());
            }
            // Nodes shared between zones count once, and nodes that no kept zone uses must be gone
            // from the mesh.
            EXPECT_EQ(m->umd[0]->mesh->nnodes, static_cast<int>(nodes.size()));
            MWD_Free(m);
        }
    }
}

TEST_F(Segment, QuadBoxesClampAtTheBoundary)
{
    auto block = [] {
        DBquadmesh *qm = fx::rect_mesh({fx::axis(6, 0, 1), fx::axis(6, 0, 1), fx::axis(6, 0, 1)});
        // The value of a zone is its own number in the 5 x 5 x 5 block, so the first value of the
        // result identifies the low corner of the box.
        return fx::qmd(qm, {fx::quad_var("z", 3, fx::zone_dims(qm), true, 1,
                                         [](int, int i, int j, int k) { return float(i + 5 * j + 25 * k); })});
    };
    struct Case {
        int seed, layers;
        // Both ends are inclusive. Zone 124 is (4, 4, 4), so 3 layers would span 1 to 7 and are
        // cut to 1 to 4; for zone 0 two layers would span -2 to 2 and become 0 to 2.
        int lo[3], hi[3];   // zones kept
    };
    const Case cases[] = {
        {0, 2, {0, 0, 0}, {2, 2, 2}},
        {62, 1, {1, 1, 1}, {3, 3, 3}},   // zone (2, 2, 2)
        {124, 3, {1, 1, 1}, {4, 4, 4}},  // the last zone
        {62, 0, {2, 2, 2}, {2, 2, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seed);
        SetSegmentSeedZone(0, c.seed);
        MWD *m = data3d({block()}, {});
        ASSERT_EQ(MWD_Segment(0, m, c.layers), 0);
        const DBquadvar *v = m->qmd[0]->vars[0];
        for (int d = 0; d < 3; d++)
            ASSERT_EQ(v->dims[d], c.hi[d] - c.lo[d] + 1);
        EXPECT_EQ(fx::vals(v)[0], float(c.lo[0] + 5 * c.lo[1] + 25 * c.lo[2]));
        MWD_Free(m);
    }
    // One past the last zone, since 5 * 5 * 5 zones are numbered 0 to 124.
    SetSegmentSeedZone(0, 125);
    MWD *m = data3d({block()}, {});
    std::string err = fx::err_of([&] { EXPECT_EQ(MWD_Segment(0, m, 1), -1); });
    EXPECT_EQ(err, "Korvex Error: Your specified index, 125, is too large. Zones in the problem range from 0 to 124\n");
    MWD_Free(m);
}

// Layers past the zones left to reach are all empty: a count near 2^31
// gives the whole block at once, with no more layers than it has zones,
// on a fresh region and on one grown before.
TEST_F(Segment, ALayerCountNearTheLargestIntStopsWithTheZones)
{
    for (int grown : {0, 1}) {
        SCOPED_TRACE(grown);
        // Another seed first makes the next region a fresh one; the same
        // seed grows the region it left.
        MWD_Free(run(hex3, grown ? 13 : 0, 1));
        MWD *m = run(hex3, 13, INT_MAX);
        ASSERT_EQ(m->numesh, 1);
        EXPECT_EQ(m->umd[0]->mesh->zones->nzones, 27);
        // The layer count is bounded by the zones, not by the number asked for, so storage sized
        // by it stays small even for INT_MAX.
        EXPECT_LE(GetSegmentLayerCount(0), 27);
        EXPECT_GE(GetSegmentLayerCount(0), 1);
        MWD_Free(m);
        // Fewer layers again give the region as before.
        m = run(hex3, 13, 0);
        EXPECT_EQ(m->umd[0]->mesh->zones->nzones, 1);
        MWD_Free(m);
    }
    // A quad block's box of that many layers is the whole block.
    DBquadmesh *qm = fx::rect_mesh({fx::axis(4, 0, 1), fx::axis(4, 0, 1), fx::axis(4, 0, 1)});
    QMD *q = fx::qmd(qm, {fx::quad_var("z", 3, fx::zone_dims(qm), true, 1, [](int, int i, int, int) { return float(i); })});
    SetSegmentSeedZone(0, 13);
    MWD *m = data3d({q}, {});
    // The seed is zone (1, 1, 1), and 1 + INT_MAX does not fit in an int, so the box has to be
    // limited without forming that sum.
    ASSERT_EQ(MWD_Segment(0, m, INT_MAX), 0);
    for (int d = 0; d < 3; d++) EXPECT_EQ(m->qmd[0]->vars[0]->dims[d], 3);
    MWD_Free(m);
}

TEST_F(Segment, Messages)
{
    struct Case {
        int seed, block, layers, use_index;
        bool flat;
        const char *message;
    };
    const Case cases[] = {
        {-1, -1, 1, 0, false,
         "You have indicated that you wish to use the picked zone as the seed zone for your segment.  However, you "
         "never picked a zone.  To fix the problem, go into pick mode, select your point, and then reissue your "
         "segment command. "},
        {5, 7, 1, 0, false,
         "You specified block 7, but this problem doesn't have blocks. Reissue the command without specifying a "
         "block."},
        {5, -1, 1, 0, true, "You can only apply the segment operator to a 3D plot."},
        {5, -1, 1, 1, false, "Indices can only be used to specify a seed zone when you're using a structured mesh."},
        {5, -1, -1, 0, false, "Your layer number must be 0 or greater."},
        {27, -1, 1, 0, false,
         "Error - Segment zone number 27 is invalid.  Valid zones range from 0 to 26.  If you're plotting a "
         "problem with blocks, make sure you have specified the correct block number."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Cases share the window, so these settings are written anew for each one. The picked zone
        // stays at -1 from SetUp, which is what makes a seed of -1 an error in the first case.
        SetSegmentSeedZone(0, c.seed);
        SetSegmentBlock(0, c.block);
        SetSegmentUseIndex(0, c.use_index);
        MWD *m = data3d({}, {hexes(3)});
        if (c.flat)
            m->nspace = 2;
        std::string err = fx::err_of([&] { EXPECT_EQ(MWD_Segment(0, m, c.layers), -1); });
        EXPECT_EQ(err, std::string("Korvex Error: ") + c.message + "\n");
        MWD_Free(m);
    }
    // Blocks that exist are listed when another one is asked for.
    SetSegmentSeedZone(0, 0);
    SetSegmentBlock(0, 9);
    SetSegmentUseIndex(0, 0);
    UMD *a = hexes(2), *b = hexes(2);
    // The message gives the lowest and highest block number, 1 to 4, although 2 and 3 do not
    // exist.
    a->mesh->block_no = 1;
    b->mesh->block_no = 4;
    MWD *m = data3d({}, {a, b});
    std::string err = fx::err_of([&] { EXPECT_EQ(MWD_Segment(0, m, 1), -1); });
    EXPECT_EQ(err, "Korvex Error: You specified block 9, but that block doesn't exist.  Perhaps you have block "
                   "selection on.\n Valid blocks range from 1 to 4\n");
    MWD_Free(m);
    // Zone numbers count from the mesh's origin.
    SetSegmentBlock(0, -1);
    // Seed 27 was refused above with origin 0. With origin 1 it is the last zone, and zoneno still
    // reports it counted from 0, as 26.
    SetSegmentSeedZone(0, 27);
    m = data3d({}, {hexes(3)});
    m->umd[0]->mesh->origin = 1;
    ASSERT_EQ(MWD_Segment(0, m, 0), 0);
    EXPECT_EQ(m->umd[0]->mesh->zones->zoneno[0], 26);
    MWD_Free(m);
    SetSegmentSeedZone(0, 0);
    m = data3d({}, {hexes(3)});
    m->umd[0]->mesh->origin = 1;
    err = fx::err_of([&] { EXPECT_EQ(MWD_Segment(0, m, 0), -1); });
    EXPECT_EQ(err, "Korvex Error: Error - Segment zone number 0 is invalid.  Valid zones range from 1 to 27.  If "
                   "you're plotting a problem with blocks, make sure you have specified the correct block number.\n");
    MWD_Free(m);
    // A zone list naming a node beyond the mesh is refused, not followed.
    SetSegmentSeedZone(0, 1);
    m = data3d({}, {hexes(3)});
    // The fourth node of zone 5 becomes 64, one past the last node, 63. Zone 5 is cell (2, 1, 0)
    // and touches the seed, cell (1, 0, 0), so it belongs to the one layer asked for.
    m->umd[0]->mesh->zones->nodelist[8 * 5 + 3] = 64;
    err = fx::err_of([&] { EXPECT_EQ(MWD_Segment(0, m, 1), -1); });
    EXPECT_EQ(err, "Korvex Error: (Segment) -- The zone list names a node or zone outside the mesh.\n");
    MWD_Free(m);
    // The picked zone stands in for a missing seed.
    SetSegmentBlock(0, -1);
    // A seed of -1 means none was given. With zone 13 picked the call now succeeds, where the
    // first case above, with nothing picked, was refused.
    SetSegmentSeedZone(0, -1);
    SetSegmentPickZone(0, 13);
    m = data3d({}, {hexes(3)});
    ASSERT_EQ(MWD_Segment(0, m, 0), 0);
    EXPECT_EQ(m->umd[0]->mesh->zones->zoneno[0], 13);
    MWD_Free(m);
}

}  // namespace
