// Index selection, reflection, species, addvf and resrad on blocks built in
// memory, checked against strided slices and flips computed independently
// here.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/operators/meshops.h"
#include "tests/data/data_fixtures.h"

namespace {

// Gives a distinct whole number to each component and node while i, j and k stay below 10:
// component 2 at node (3, 1, 4) is 2000 + 3 + 10 + 400 = 2413. Such sums are exact in float, so
// the tests can compare with EXPECT_EQ, and a mismatch can be read back as the component and node
// the value was taken from.
float field(int c, int i, int j, int k) { return 1000.0f * c + i + 10.0f * j + 100.0f * k; }

// A 3-D rectilinear block of nx x ny x nz nodes at x = i, y = 2j, z = 3k,
// with a nodal vector (3 components), a zonal scalar, a material and
// species whose zone lists hold the zone numbers.
QMD *rect3d(int nx, int ny, int nz)
{
    // The steps 1, 2 and 3 differ so that a swap of axes shows up in the coordinates; expect_cut
    // relies on them when it computes the coordinate of node n on axis a as n * (a + 1).
    DBquadmesh *m = fx::rect_mesh({fx::axis(nx, 0, 1), fx::axis(ny, 0, 2), fx::axis(nz, 0, 3)});
    DBquadvar *node = fx::quad_var("n", 3, fx::node_dims(m), false, 3, field);
    DBquadvar *zone = fx::quad_var("z", 3, fx::zone_dims(m), true, 1, field);
    // The order matters: the checks read vars[0] as the nodal vector and vars[1] as the zonal
    // scalar.
    QMD *q = fx::qmd(m, {node, zone});
    auto zd = fx::zone_dims(m);
    // These numbers are tags that tell zones apart, not entries of a real material table. Zone (2,
    // 1, 0) gets 2 + 10 + 1 = 13, and the 1 added keeps zone (0, 0, 0) from being tagged 0.
    std::vector<int> list;
    for (int k = 0; k < zd[2]; k++)
        for (int j = 0; j < zd[1]; j++)
            for (int i = 0; i < zd[0]; i++)
                list.push_back(i + 10 * j + 100 * k + 1);
    q->mat = fx::material(3, zd, list);
    q->matspecies = fx::species(3, zd);
    // Species lists get the same tags as the material list, so one expected number serves for both
    // after a cut or a reflection.
    for (std::size_t z = 0; z < list.size(); z++)
        q->matspecies->speclist[z] = list[z];
    return q;
}

// Values of a block-local strided range along one axis.
std::vector<int> lattice(int b, int e, int s)
{
    // The end is inclusive and s must be positive, or the loop would not finish. With b = 1, e = 8
    // and s = 3 the result is 1, 4, 7; the end itself is left out when the step does not land on
    // it.
    std::vector<int> v;
    for (int i = b; i <= e; i += s)
        v.push_back(i);
    return v;
}

struct Sel {
    // The ends e are inclusive zone numbers. Zone e lies between nodes e and e + 1, which is why
    // callers pass e + 1 to lattice when they want nodes.
    int b[3], e[3], s[3];   // zones, as the user gives them
};

// Checks that a block cut from rect3d(nx, ny, nz) holds the nodes idx[axis]
// (and the zones up to the last node but one).
void expect_cut(const QMD *q, const std::vector<int> idx[3])
{
    // The function returns void because the ASSERT macros need that. A failed ASSERT leaves just
    // this function, so the calling test still goes on to its own checks and frees its data.
    const DBquadmesh *m = q->mesh;
    std::vector<int> zidx[3];
    for (int a = 0; a < 3; a++) {
        ASSERT_EQ(m->dims[a], static_cast<int>(idx[a].size()));
        // A zone of the cut block spans two kept nodes and takes its value from the source zone at
        // its low end. Kept nodes 1, 4, 7 therefore give two zones, carrying the data of source
        // zones 1 and 4.
        zidx[a].assign(idx[a].begin(), idx[a].end() - 1);
        const float *x = static_cast<const float *>(m->coords[a]);
        for (std::size_t n = 0; n < idx[a].size(); n++)
            EXPECT_EQ(x[n], static_cast<float>(idx[a][n] * (a + 1)));
        // Coordinates rise along each axis, so the first and last kept nodes are the extents. They
        // have to be those of the cut block, not of the block it came from.
        EXPECT_EQ(m->min_extents[a], static_cast<float>(idx[a].front() * (a + 1)));
        EXPECT_EQ(m->max_extents[a], static_cast<float>(idx[a].back() * (a + 1)));
        // The last real node is the last node of the array, so the cut block carries no ghost
        // layer at its high end.
        EXPECT_EQ(m->max_index[a], m->dims[a] - 1);
    }
    const DBquadvar *node = q->vars[0], *zone = q->vars[1];
    for (int c = 0; c < 3; c++) {
        // The counter restarts for each component, since a component has its own array. Within it
        // i runs fastest, then j, then k, the storage order the loops must follow.
        long n = 0;
        for (int k : idx[2])
            for (int j : idx[1])
                for (int i : idx[0])
                    ASSERT_EQ(fx::vals(node, c)[n++], field(c, i, j, k));
    }
    long n = 0;
    for (int k : zidx[2])
        for (int j : zidx[1])
            for (int i : zidx[0]) {
                ASSERT_EQ(fx::vals(zone)[n], field(0, i, j, k));
                ASSERT_EQ(q->mat->matlist[n], i + 10 * j + 100 * k + 1);
                ASSERT_EQ(q->matspecies->speclist[n], i + 10 * j + 100 * k + 1);
                // Advanced once per zone, after the three comparisons, because the zonal values,
                // material list and species list share one index.
                n++;
            }
    // The loops compare just the first n entries, so the stored sizes are checked as well: a block
    // with correct leading values but its old length would otherwise pass.
    EXPECT_EQ(zone->nels, n);
    EXPECT_EQ(q->mat->dims[0] * q->mat->dims[1] * q->mat->dims[2], n);
}

// Each case runs on a fresh 10 x 6 x 5 node block, because IndexSelect cuts the data in place. In
// the last case the x nodes run from 2 by 4 up to 9, giving 2 and 6, while the y step of 5 lands
// exactly on node 5, so a single wide zone layer remains there.
TEST(IndexSelect, SingleBlockEqualsStridedSlices)
{
    // Zones b..e step s per axis; the nodes kept are b, b+s, ... <= e+1.
    const Sel cases[] = {
        {{0, 0, 0}, {8, 4, 3}, {1, 1, 1}},
        {{0, 0, 0}, {8, 4, 3}, {2, 2, 1}},
        {{1, 1, 0}, {7, 3, 2}, {3, 1, 2}},
        {{3, 2, 1}, {3, 2, 1}, {1, 1, 1}},   // one zone layer on each axis
        {{2, 0, 0}, {8, 4, 3}, {4, 5, 3}},
    };
    for (const Sel &c : cases) {
        SCOPED_TRACE(testing::Message() << c.b[0] << ":" << c.e[0] << ":" << c.s[0]);
        MWD *mwd = fx::mwd({rect3d(10, 6, 5)});
        // The selection is passed as nine ints: three begins, three ends, then three steps, in x,
        // y, z order.
        int sel[9] = {c.b[0], c.b[1], c.b[2], c.e[0], c.e[1], c.e[2], c.s[0], c.s[1], c.s[2]};
        ASSERT_EQ(IndexSelect(mwd, 0, sel, -1, -1), 0);
        ASSERT_EQ(mwd->nqmesh, 1);
        std::vector<int> idx[3];
        for (int a = 0; a < 3; a++)
            idx[a] = lattice(c.b[a], c.e[a] + 1, c.s[a]);
        expect_cut(mwd->qmd[0], idx);
        // The offset is the first kept node in the source block's numbering, independent of the
        // step.
        for (int a = 0; a < 3; a++)
            EXPECT_EQ(mwd->qmd[0]->mesh->index_offset[a], c.b[a]) << "axis " << a;
        // The extents of the whole data set must follow the cut too. The factor 3 is the node
        // spacing of rect3d along z.
        EXPECT_EQ(mwd->min_extents[0], static_cast<float>(idx[0].front()));
        EXPECT_EQ(mwd->max_extents[2], static_cast<float>(3 * idx[2].back()));
        MWD_Free(mwd);
    }
}

TEST(IndexSelect, GlobalIndicesRaiseClampAndDrop)
{
    // Three blocks along x holding global nodes 0..4, 4..8 and 8..12.
    auto block = [](int base, int no) {
        // The blocks have 5 nodes along x, so bases 0, 4 and 8 make neighbours share a node:
        // global node 4 is the last of the first block and the first of the second.
        QMD *q = rect3d(5, 3, 3);
        q->mesh->base_index[0] = base;
        q->mesh->block_no = no;
        // The x coordinates are overwritten with global node numbers, so reading a coordinate
        // after the cut tells directly which global node was kept.
        float *x = static_cast<float *>(q->mesh->coords[0]);
        for (int i = 0; i < 5; i++)
            x[i] = static_cast<float>(base + i);
        return q;
    };
    MWD *mwd = fx::mwd({block(0, 1), block(4, 2), block(8, 3)});
    // The y and z ranges cover both zones of every block, so what is kept or dropped depends on x
    // alone.
    int sel[9] = {1, 0, 0, 9, 1, 1, 3, 1, 1};
    ASSERT_EQ(IndexSelect(mwd, 0, sel, -1, -1), 0);
    // Zones 1..9 step 3, nodes 1, 4, 7, 10: block 1 keeps 1 and 4 (its end
    // clamped); block 2 rises to its first lattice node 4 and keeps 4 and
    // 7; block 3 would keep 10 alone and is dropped.
    ASSERT_EQ(mwd->nqmesh, 2);
    const float *x0 = static_cast<const float *>(mwd->qmd[0]->mesh->coords[0]);
    const float *x1 = static_cast<const float *>(mwd->qmd[1]->mesh->coords[0]);
    ASSERT_EQ(mwd->qmd[0]->mesh->dims[0], 2);
    ASSERT_EQ(mwd->qmd[1]->mesh->dims[0], 2);
    EXPECT_EQ(x0[0], 1.0f);
    EXPECT_EQ(x0[1], 4.0f);
    EXPECT_EQ(x1[0], 4.0f);
    EXPECT_EQ(x1[1], 7.0f);
    // The first node kept, in each block's own numbering before the cut.
    EXPECT_EQ(mwd->qmd[0]->mesh->index_offset[0], 1);
    // Global node 4 is local node 0 of the second block, whose base is 4; in the first block node
    // 1 is both the global and the local number.
    EXPECT_EQ(mwd->qmd[1]->mesh->index_offset[0], 0);
    EXPECT_EQ(mwd->qmd[1]->mesh->block_no, 2);
    EXPECT_EQ(mwd->min_extents[0], 1.0f);
    // The upper extent is 7, not 10 or 12: a dropped block adds nothing to the extents of the data
    // set.
    EXPECT_EQ(mwd->max_extents[0], 7.0f);
    MWD_Free(mwd);

    // Zones 2..11 step 3 give nodes 2, 5, 8, 11: block 1 holds node 2 only
    // and is dropped; block 2 (4..8) starts at 5, block 3 at 8.
    mwd = fx::mwd({block(0, 1), block(4, 2), block(8, 3)});
    int sel2[9] = {2, 0, 0, 11, 1, 1, 3, 1, 1};
    ASSERT_EQ(IndexSelect(mwd, 0, sel2, -1, -1), 0);
    ASSERT_EQ(mwd->nqmesh, 2);
    // The remaining blocks close up after a drop, so qmd[0] is now the second block. Global node 8
    // is kept twice, as the last node of one block and the first of the next, because both contain
    // it.
    const float *x = static_cast<const float *>(mwd->qmd[0]->mesh->coords[0]);
    EXPECT_EQ(x[0], 5.0f);
    EXPECT_EQ(x[1], 8.0f);
    x = static_cast<const float *>(mwd->qmd[1]->mesh->coords[0]);
    EXPECT_EQ(x[0], 8.0f);
    EXPECT_EQ(x[1], 11.0f);
    MWD_Free(mwd);

    // A block number keeps that block only, with local indices.
    mwd = fx::mwd({block(0, 1), block(4, 2), block(8, 3)});
    // Read as global numbers, zones 1 to 2 would miss the second block, which starts at node 4.
    // Read as local ones they keep its nodes 1, 2 and 3, at x = 5, 6 and 7.
    int sel3[9] = {1, 0, 0, 2, 1, 1, 1, 1, 1};
    ASSERT_EQ(IndexSelect(mwd, 0, sel3, 2, -1), 0);
    ASSERT_EQ(mwd->nqmesh, 1);
    x = static_cast<const float *>(mwd->qmd[0]->mesh->coords[0]);
    EXPECT_EQ(mwd->qmd[0]->mesh->dims[0], 3);
    EXPECT_EQ(x[0], 5.0f);
    EXPECT_EQ(x[2], 7.0f);
    EXPECT_EQ(mwd->qmd[0]->mesh->index_offset[0], 1);
    MWD_Free(mwd);
}

TEST(IndexSelect, CurvilinearExtentsAreTheTrueRange)
{
    // The shape is chosen so that the y range cannot be read off the corner nodes. For the nodes
    // kept below, y is -0.25 at both the first and the last, while the true range runs from -2.25
    // at i = 3, j = 0 to 1.75 at i = 1, j = 2.
    DBquadmesh *m = fx::curv_mesh(3, {5, 4, 3}, [](int i, int j, int k) {
        return fx::Point{float(i) + 0.5f * j, float(j) - 0.25f * i * i, float(k)};
    });
    DBquadvar *v = fx::quad_var("n", 3, fx::node_dims(m), false, 1, field);
    MWD *mwd = fx::mwd({fx::qmd(m, {v})});
    int sel[9] = {1, 0, 0, 3, 2, 1, 2, 2, 1};
    ASSERT_EQ(IndexSelect(mwd, 0, sel, -1, -1), 0);
    const DBquadmesh *c = mwd->qmd[0]->mesh;
    ASSERT_EQ(c->dims[0], 2);
    ASSERT_EQ(c->dims[1], 2);
    ASSERT_EQ(c->dims[2], 3);
    float ymin = 1e30f, ymax = -1e30f;
    long n = 0;
    // A curvilinear mesh stores a coordinate for each node rather than for each axis position, so
    // the same running n indexes the coordinates and the nodal values.
    for (int k = 0; k <= 2; k++)
        for (int j : {0, 2})
            for (int i : {1, 3}) {
                float y = float(j) - 0.25f * i * i;
                EXPECT_EQ(static_cast<const float *>(c->coords[1])[n], y);
                EXPECT_EQ(fx::vals(mwd->qmd[0]->vars[0])[n], field(0, i, j, k));
                ymin = std::min(ymin, y);
                ymax = std::max(ymax, y);
                n++;
            }
    EXPECT_EQ(c->min_extents[1], ymin);
    EXPECT_EQ(c->max_extents[1], ymax);
    MWD_Free(mwd);
}

TEST(IndexSelect, Messages)
{
    // Each case holds a selection, the block argument, whether a ucd block is added beside the
    // quad block, and the text and result expected together. An empty message means that nothing
    // may be reported.
    struct Case {
        Sel sel;
        int block;
        bool ucd;
        const char *message;
        int result;
    };
    const Case cases[] = {
        // local end beyond the last node
        {{{0, 0, 0}, {9, 1, 1}, {1, 1, 1}}, 1, false, "Korvex Error: (IndexSelect) -- Selection data is out of range.\n", -1},
        // local skip longer than the range, and a range that would keep one node plane
        {{{0, 0, 0}, {2, 1, 1}, {5, 1, 1}}, 1, false, "Korvex Error: (IndexSelect) -- Selection data is out of range.\n", -1},
        {{{3, 0, 0}, {3, 1, 1}, {2, 1, 1}}, 1, false, "Korvex Error: (IndexSelect) -- Selection data is out of range.\n", -1},
        {{{0, 0, 0}, {2, 1, 1}, {1, 1, 1}}, -1, true, "Korvex Error: (IndexSelect) -- Doesn't work on ucd meshes.\n", -1},
        // a global selection missing every block is no error
        {{{20, 0, 0}, {30, 1, 1}, {1, 1, 1}}, -1, false, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Six nodes along x make zones 0 to 4 valid. In the third case zone 3 with a step of 2
        // would keep node 3 alone, since the next node, 5, lies past the end node 4, and one node
        // plane bounds no zone.
        QMD *q = rect3d(6, 3, 3);
        // The block number has to match the block argument 1 of the local cases, so that they fail
        // for their range and not for a block that cannot be found.
        q->mesh->block_no = 1;
        std::vector<UMD *> u;
        if (c.ucd)
            u.push_back(fx::umd(fx::ucd_grid(2, 2, false, [](int i, int j) { return fx::Point{float(i), float(j), 0}; })));
        MWD *mwd = fx::mwd({q}, u);
        int sel[9] = {c.sel.b[0], c.sel.b[1], c.sel.b[2], c.sel.e[0], c.sel.e[1], c.sel.e[2],
                      c.sel.s[0], c.sel.s[1], c.sel.s[2]};
        int result = 0;
        std::string err = fx::err_of([&] { result = IndexSelect(mwd, 0, sel, c.block, -1); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(err, c.message);
        MWD_Free(mwd);
    }
    // Both pointers are null here, so the arguments must be checked before either is read.
    std::string err = fx::err_of([] { EXPECT_EQ(IndexSelect(nullptr, 0, nullptr, -1, -1), -1); });
    EXPECT_EQ(err, "Korvex Error: (IndexSelect) -- Invalid arguments.\n");
}

// ---------------------------------------------------------------- reflection

const float *coords(const QMD *q, int a) { return static_cast<const float *>(q->mesh->coords[a]); }

// An MWD as the fetch leaves it: nspace and ndims those of its first block.
MWD *data(std::vector<QMD *> q, std::vector<UMD *> u = {})
{
    MWD *m = fx::mwd(q, u);
    // With no quad blocks there is no mesh to take the dimension from, and 2 is used.
    m->nspace = m->ndims = q.empty() ? 2 : q[0]->mesh->nspace;
    return m;
}

TEST(Reflect, LineAboutItsMinimum)
{
    // x = 0..3, nodal a b c d, zonal p q r, a 2-component nodal vector.
    DBquadmesh *m = fx::rect_mesh({{0, 1, 2, 3}, {0, 1}});
    auto nodal = fx::quad_var("n", 2, fx::node_dims(m), false, 1, [](int, int i, int j, int) { return float(10 * i + j); });
    auto zonal = fx::quad_var("z", 2, fx::zone_dims(m), true, 1, [](int, int i, int, int) { return float(100 + i); });
    // Adding 1 keeps the component nonzero at the mirror plane (i = 0). A sign wrongly flipped
    // there would go unseen on a zero, as -0 equals 0.
    auto vec = fx::quad_var("v", 2, fx::node_dims(m), false, 2, [](int c, int i, int, int) { return float(1 + i + 10 * c); });
    QMD *q = fx::qmd(m, {nodal, zonal, vec});
    // Zone 2 is mixed: -1 points to the first mix entry. The entries give material, volume
    // fraction and the 1-origin number of the next entry, so the chain goes from entry 1 to entry
    // 2 and ends at 0.
    q->mat = fx::material(2, fx::zone_dims(m), {1, 2, -1}, {{1, 0.5f, 2}, {2, 0.5f, 0}});
    MWD *mwd = data({q});
    // Planes and flags share one order: xmin, xmax, ymin, ymax, zmin, zmax.
    float planes[6] = {0, 3, 0, 1, 0, 0};
    int flags[6] = {1, 1, 0, 0, 1, 1};   // xmin wins over xmax; z is ignored in 2-D
    ASSERT_EQ(Reflect(mwd, planes, flags), 0);
    const QMD *r = mwd->qmd[0];
    // Four nodes become 2 * 4 - 1 = 7, because the node on the plane is shared by the block and
    // its image.
    ASSERT_EQ(r->mesh->dims[0], 7);
    ASSERT_EQ(r->mesh->dims[1], 2);
    const float want_x[7] = {-3, -2, -1, 0, 1, 2, 3};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(coords(r, 0)[i], want_x[i]);
    const int node_from[7] = {3, 2, 1, 0, 1, 2, 3};
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 7; i++)
            EXPECT_EQ(fx::vals(r->vars[0])[i + 7 * j], float(10 * node_from[i] + j));
    // Zones are not shared across the plane, so three become six and zone 0 appears on both sides
    // of it.
    const int zone_from[6] = {2, 1, 0, 0, 1, 2};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(fx::vals(r->vars[1])[i], float(100 + zone_from[i]));
        EXPECT_EQ(r->mat->matlist[i], (std::vector<int>{1, 2, -1})[zone_from[i]]);
    }
    EXPECT_EQ(r->vars[1]->nels, 6);
    for (int i = 0; i < 7; i++) {
        float x = float(1 + node_from[i]);
        // Reflection in x negates the x component, and just in the image: nodes 0 to 2 change
        // sign, node 3 on the plane does not. The second component keeps its sign throughout.
        EXPECT_EQ(fx::vals(r->vars[2], 0)[i], i < 3 ? -x : x) << i;
        EXPECT_EQ(fx::vals(r->vars[2], 1)[i], x + 10) << i;
    }
    // Zones 0 and 5 of the result are now both mixed and hold the same -1, so they share one
    // chain, and an entry could no longer name a single owning zone.
    EXPECT_EQ(r->mat->mix_zone, nullptr);
    EXPECT_EQ(mwd->min_extents[0], -3.0f);
    EXPECT_EQ(mwd->max_extents[0], 3.0f);
    MWD_Free(mwd);
}

// Reference 3-D reflection about the minimum of each axis: the new index
// n' along an axis of n nodes reads node |n' - (n - 1)|; zones likewise.
TEST(Reflect, ThreeDBlocksWithGhostsEqualFlips)
{
    QMD *q = rect3d(4, 3, 3);
    DBquadmesh *m = q->mesh;
    // Both ghost layers lie against the plane their axis is mirrored about, x at the low end and y
    // at the high end. The outer ends have none, so the result is expected to start at index 0 and
    // end at its last node on these axes.
    m->min_index[0] = 1;   // one ghost layer at the low x end, one at the high y end
    m->max_index[1] = 1;
    MWD *mwd = data({q});
    float planes[6] = {0, 3, 0, 4, 0, 6};
    int flags[6] = {1, 0, 0, 1, 1, 0};
    ASSERT_EQ(Reflect(mwd, planes, flags), 0);
    const QMD *r = mwd->qmd[0];
    ASSERT_EQ(r->mesh->dims[0], 7);
    ASSERT_EQ(r->mesh->dims[1], 5);
    ASSERT_EQ(r->mesh->dims[2], 5);
    // Ghosts stay at the outer ends.
    EXPECT_EQ(r->mesh->min_index[0], 4 - 3 - 1 + 0);
    EXPECT_EQ(r->mesh->max_index[0], 7 - (4 - 3));
    EXPECT_EQ(r->mesh->min_index[1], 0);
    EXPECT_EQ(r->mesh->max_index[1], 5 - 0 - 1);
    // n nodes: the image shares the node on the plane.
    auto from_min = [](int q0, int n) { return std::abs(q0 - (n - 1)); };
    // For 3 nodes mirrored about the high end, new nodes 0 to 4 read nodes 0, 1, 2, 1, 0.
    auto from_max = [](int q0, int n) { return q0 < n ? q0 : 2 * (n - 1) - q0; };
    // n zones: the image doubles them.
    auto zone_min = [](int q0, int n) { return q0 < n ? n - 1 - q0 : q0 - n; };
    // For 2 zones mirrored about the high end, new zones 0 to 3 read zones 0, 1, 1, 0.
    auto zone_max = [](int q0, int n) { return q0 < n ? q0 : 2 * n - 1 - q0; };
    for (int c = 0; c < 3; c++) {
        long n = 0;
        for (int k = 0; k < 5; k++)
            for (int j = 0; j < 5; j++)
                for (int i = 0; i < 7; i++, n++) {
                    int oi = from_min(i, 4), oj = from_max(j, 3), ok = from_min(k, 3);
                    // A component changes sign only where the node lies in the image along that
                    // component's own axis, with the plane nodes i = 3, j = 2 and k = 2 excluded.
                    // At node (1, 4, 2) the x and y components are negated and z is not.
                    bool mir[3] = {i < 3, j > 2, k < 2};
                    float want = field(c, oi, oj, ok) * (mir[c] ? -1.0f : 1.0f);
                    ASSERT_EQ(fx::vals(r->vars[0], c)[n], want) << i << " " << j << " " << k;
                }
    }
    long n = 0;
    for (int k = 0; k < 4; k++)
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 6; i++, n++) {
                // Zonal scalars and the two tag lists are moved without any change of sign, so
                // source indices are all that is needed here.
                int oi = zone_min(i, 3), oj = zone_max(j, 2), ok = zone_min(k, 2);
                ASSERT_EQ(fx::vals(r->vars[1])[n], field(0, oi, oj, ok));
                ASSERT_EQ(r->mat->matlist[n], oi + 10 * oj + 100 * ok + 1);
                ASSERT_EQ(r->matspecies->speclist[n], oi + 10 * oj + 100 * ok + 1);
            }
    // The y plane is at 4, so the low end y = 0 lands at 2 * 4 - 0 = 8; the z plane is at 0, so z
    // = 6 lands at -6.
    EXPECT_EQ(coords(r, 1)[4], 8.0f);
    EXPECT_EQ(coords(r, 2)[0], -6.0f);
    MWD_Free(mwd);
}

TEST(Reflect, ABlockOffThePlaneGetsAMirroredBlockOfItsOwn)
{
    QMD *near = fx::qmd(fx::rect_mesh({{0, 1}, {0, 1}}),
                        {fx::quad_var("z", 2, {1, 1, 1}, true, 1, [](int, int, int, int) { return 1.0f; })});
    // This block starts at x = 2, away from the plane at 0, so joining it to its image would
    // bridge a gap. Its uneven spacing, 1 then 2, shows whether the image is turned round
    // correctly: -5, -3, -2, still rising, with the zone values 2, 3 swapped to 3, 2.
    QMD *far = fx::qmd(fx::rect_mesh({{2, 3, 5}, {0, 1}}),
                       {fx::quad_var("z", 2, {2, 1, 1}, true, 1, [](int, int i, int, int) { return 2.0f + i; })});
    MWD *mwd = data({near, far});
    float planes[6] = {0, 5, 0, 1, 0, 0};
    int flags[6] = {1, 0, 0, 0, 0, 0};
    ASSERT_EQ(Reflect(mwd, planes, flags), 0);
    ASSERT_EQ(mwd->nqmesh, 3);
    EXPECT_EQ(mwd->qmd[0]->mesh->dims[0], 3);   // -1 0 1
    const QMD *f = mwd->qmd[1], *image = mwd->qmd[2];
    ASSERT_EQ(f->mesh->dims[0], 3);            // unchanged
    EXPECT_EQ(coords(f, 0)[0], 2.0f);
    ASSERT_EQ(image->mesh->dims[0], 3);
    const float want[3] = {-5, -3, -2};
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(coords(image, 0)[i], want[i]);
    EXPECT_EQ(fx::vals(image->vars[0])[0], 3.0f);
    EXPECT_EQ(fx::vals(image->vars[0])[1], 2.0f);
    EXPECT_EQ(mwd->min_extents[0], -5.0f);
    MWD_Free(mwd);
}

TEST(Reflect, FailuresAndNoFlags)
{
    std::string err;
    MWD *mwd = data({rect3d(3, 3, 3)});
    float planes[6] = {0, 2, 0, 4, 0, 6};
    int none[6] = {0, 0, 0, 0, 0, 0};
    ASSERT_EQ(Reflect(mwd, planes, none), 0);
    EXPECT_EQ(mwd->qmd[0]->mesh->dims[0], 3);
    int x[6] = {1, 0, 0, 0, 0, 0};
    // Just the type is changed to provoke the refusal; the coordinate arrays stay one per axis, so
    // the type is put back before the block is freed.
    mwd->qmd[0]->mesh->coordtype = DB_NONCOLLINEAR;
    err = fx::err_of([&] { EXPECT_EQ(Reflect(mwd, planes, x), -1); });
    EXPECT_EQ(err, "Korvex Error: (Reflect) -- Not implemented for curvilinear meshes.\n");
    mwd->qmd[0]->mesh->coordtype = DB_COLLINEAR;
    MWD_Free(mwd);
    mwd = data({rect3d(3, 3, 3)}, {fx::umd(fx::ucd_grid(2, 2, false, [](int i, int j) { return fx::Point{float(i), float(j), 0}; }))});
    err = fx::err_of([&] { EXPECT_EQ(Reflect(mwd, planes, x), -1); });
    EXPECT_EQ(err, "Korvex Error: (Reflect) -- Not yet implemented for ucd meshes.\n");
    // Quad blocks are handled before ucd ones, so a failed call can leave the data partly
    // reflected: 3 nodes have already become 5. Callers cannot take -1 to mean that nothing
    // changed.
    EXPECT_EQ(mwd->qmd[0]->mesh->dims[0], 5);   // reflected before the failure
    MWD_Free(mwd);
    const float rising[4] = {0, 1, 2, 3};
    // With 2 as the third argument the result is the last coordinate below the value, or -1 if
    // there is none; with 1 it is the first one above, or the count, 4, if there is none. Both
    // out-of-range results must be tested before they are used as an index.
    EXPECT_EQ(FindCoordIndex(rising, 4, 2, 1.5f), 1);
    EXPECT_EQ(FindCoordIndex(rising, 4, 2, -1.0f), -1);
    EXPECT_EQ(FindCoordIndex(rising, 4, 1, 1.5f), 2);
    EXPECT_EQ(FindCoordIndex(rising, 4, 1, 9.0f), 4);
}

// ---------------------------------------------------------------- species

// A 2 x 2 zone block: zone 0 clean material 1 (species at index 1: 0.25,
// 0.75), zone 1 clean material 5 (species at 3: 0.5, 0.25, 0.25), zone 2
// material 0, zone 3 mixed 1 (vf 0.4, species at 6) + 5 (vf 0.6, species
// at 8).
QMD *spec2d()
{
    DBquadmesh *m = fx::rect_mesh({{0, 1, 2}, {0, 1, 2}});
    QMD *q = fx::qmd(m);
    q->mat = fx::material(2, {2, 2, 1}, {1, 5, 0, -1}, {{1, 0.4f, 2}, {5, 0.6f, 0}});
    // The second material is numbered 5, so its number differs from its position in matnos. Its
    // species count is nmatspec[1], and using the material number as an index would run off the
    // array.
    q->mat->matnos[1] = 5;
    q->matspecies = fx::species(2, {2, 2, 1});
    DBmatspecies *s = q->matspecies;
    s->nmat = 2;
    s->nmatspec = static_cast<int *>(std::malloc(2 * sizeof(int)));
    s->nmatspec[0] = 2;
    s->nmatspec[1] = 3;
    // Four runs, each summing to 1: entries 1-2 for zone 0, 3-5 for zone 1, 6-7 and 8-10 for the
    // two materials of zone 3. Their lengths follow nmatspec, 2 for material 1 and 3 for material
    // 5.
    const float mf[] = {0.25f, 0.75f, 0.5f, 0.25f, 0.25f, 0.125f, 0.875f, 0.2f, 0.3f, 0.5f};
    s->nspecies_mf = 10;
    s->species_mf = std::malloc(sizeof mf);
    std::memcpy(s->species_mf, mf, sizeof mf);
    s->datatype = DB_FLOAT;
    // A positive entry is the 1-origin start of the zone's run, 0 means no species, and -1 leads
    // to the first mix entry, whose start is then taken from mix_speclist.
    const int list[4] = {1, 3, 0, -1};
    std::memcpy(s->speclist, list, sizeof list);
    s->mixlen = 2;
    s->mix_speclist = static_cast<int *>(std::malloc(2 * sizeof(int)));
    s->mix_speclist[0] = 6;
    s->mix_speclist[1] = 8;
    return q;
}

TEST(SpecMF, NamesAndValues)
{
    struct Case {
        // Materials and species are ranges given as begin, end, step, with -1 three times for
        // everything. The flag decides on weighting by volume fraction: 1 asks for it, -1 turns it
        // off, and 0 weights when several materials are selected but not for a single one, as the
        // mixed zone shows with 0.875 against 0.4 * 0.875.
        int mat[3], spec[3], flag;
        const char *name;
        float want[4];
    };
    // In the fifth case species 1 and 3 are summed. Material 1 has no species 3 and gives 0.25 in
    // zone 0; the mixed zone gives 0.4 * 0.125 + 0.6 * (0.2 + 0.5) = 0.47. The last case selects
    // materials that do not occur, which yields zeros and not an error.
    const Case cases[] = {
        {{-1, -1, -1}, {-1, -1, -1}, 0, "SpecMF--mat -1:-1:-1--spec -1:-1:-1", {1, 1, 0, 0.4f * 1 + 0.6f * 1}},
        {{-1, -1, -1}, {1, 1, 1}, -1, "SpecMF--mat -1:-1:-1--spec 1:1:1--vf false", {0.25f, 0.5f, 0, 0.125f + 0.2f}},
        {{1, 1, 1}, {2, 2, 1}, 0, "SpecMF--mat 1:1:1--spec 2:2:1", {0.75f, 0, 0, 0.875f}},
        {{1, 1, 1}, {2, 2, 1}, 1, "SpecMF--mat 1:1:1--spec 2:2:1--vf true", {0.75f, 0, 0, 0.4f * 0.875f}},
        {{1, 5, 4}, {1, 3, 2}, 0, "SpecMF--mat 1:5:4--spec 1:3:2", {0.25f, 0.75f, 0, 0.4f * 0.125f + 0.6f * 0.7f}},
        {{2, 4, 1}, {1, 1, 1}, 0, "SpecMF--mat 2:4:1--spec 1:1:1", {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MWD *mwd = fx::mwd({spec2d()});
        ASSERT_EQ(MWD_SpecMF(mwd, c.mat, c.spec, c.flag), 0);
        // The block starts without variables, and the result becomes its first one, zone-centred
        // as the 0.5 alignment says.
        const DBquadvar *v = mwd->qmd[0]->vars[0];
        EXPECT_STREQ(v->name, c.name);
        EXPECT_EQ(v->nels, 4);
        EXPECT_EQ(v->align[0], 0.5f);
        for (int z = 0; z < 4; z++)
            EXPECT_NEAR(fx::vals(v)[z], c.want[z], 1e-6) << z;
        MWD_Free(mwd);
    }
}

TEST(SpecMF, Messages)
{
    int all[3] = {-1, -1, -1}, zero[3] = {0, 1, 1};
    MWD *mwd = fx::mwd({spec2d()});
    std::string err = fx::err_of([&] { EXPECT_EQ(MWD_SpecMF(mwd, all, zero, 0), -1); });
    EXPECT_EQ(err, "Korvex Error: Species numbers are 1-origin.\n");
    // This call succeeds, so the refused one before it left no variable behind. The variable it
    // adds is what makes the next call fail.
    ASSERT_EQ(MWD_SpecMF(mwd, all, all, 0), 0);
    err = fx::err_of([&] { EXPECT_EQ(MWD_SpecMF(mwd, all, all, 0), -1); });
    EXPECT_EQ(err, "Korvex Error: There should be no variables!\n");
    MWD_Free(mwd);
    mwd = fx::mwd({spec2d()});
    DBFreeMatspecies(mwd->qmd[0]->matspecies);
    // The pointer is cleared after the free so that MWD_Free does not release the species a second
    // time.
    mwd->qmd[0]->matspecies = nullptr;
    err = fx::err_of([&] { EXPECT_EQ(MWD_SpecMF(mwd, all, all, 0), -1); });
    EXPECT_EQ(err, "Korvex Error: No species information was found!\n");
    MWD_Free(mwd);
    // A species index beyond the mass fractions is refused, not read.
    mwd = fx::mwd({spec2d()});
    // Entry 9 itself exists, but zone 1 is material 5 with three species, so its run would be 9 to
    // 11 while there are 10 fractions. The check has to cover the whole run, not just its start.
    mwd->qmd[0]->matspecies->speclist[1] = 9;
    err = fx::err_of([&] { EXPECT_EQ(MWD_SpecMF(mwd, all, all, 0), -1); });
    EXPECT_EQ(err, "Korvex Error: Species index out of range! - zone 1\n");
    MWD_Free(mwd);
}

TEST(Matspecsel, ScalesZoneValuesBySummedMassFractions)
{
    QMD *q = spec2d();
    q->vars = static_cast<DBquadvar **>(std::calloc(1, sizeof(DBquadvar *)));
    q->vars[0] = fx::quad_var("z", 2, {2, 2, 1}, true, 1, [](int, int i, int j, int) { return 10.0f + i + 2 * j; });
    q->nvars = 1;
    MWD *mwd = fx::mwd({q});
    int mats[2] = {1, 5};
    int s1[1] = {2}, s5[2] = {1, 3};
    // The species lists and their counts run parallel to mats: species 2 of material 1, and
    // species 1 and 3 of material 5.
    const int *lists[2] = {s1, s5};
    int counts[2] = {1, 2};
    ASSERT_EQ(MWD_Matspecsel(mwd, mats, 2, lists, counts), 0);
    const float *v = fx::vals(mwd->qmd[0]->vars[0]);
    EXPECT_FLOAT_EQ(v[0], 10.0f * 0.75f);
    EXPECT_FLOAT_EQ(v[1], 11.0f * (0.5f + 0.25f));
    EXPECT_FLOAT_EQ(v[2], 12.0f);
    EXPECT_FLOAT_EQ(v[3], 13.0f);   // mixed, without mixed values
    int bad[1] = {7};
    const int *bad_lists[1] = {bad};
    int one[1] = {1};
    std::string err = fx::err_of([&] { EXPECT_EQ(MWD_Matspecsel(mwd, mats, 1, bad_lists, one), -1); });
    EXPECT_EQ(err, "Korvex Error: (validate_Matspecsel) -- species 7 does not exist in material 1\n");
    MWD_Free(mwd);
    mwd = fx::mwd({}, {fx::umd(fx::ucd_grid(2, 2, false, [](int i, int j) { return fx::Point{float(i), float(j), 0}; }))});
    std::string out = fx::out_of([&] { EXPECT_EQ(MWD_Matspecsel(mwd, mats, 1, lists, one), -1); });
    EXPECT_NE(out.find("(UMD_Matspecsel) -- Material species selection not implemented"), std::string::npos);
    MWD_Free(mwd);
}

TEST(AddVF, OffsetsOneMaterialsMixedFractions)
{
    MWD *mwd = fx::mwd({spec2d()});
    ASSERT_EQ(AddVF(mwd, 5, 0.25f), 0);
    // The pointer is kept across the later AddVF calls, so the test also relies on the fractions
    // being updated in place.
    const float *vf = static_cast<const float *>(mwd->qmd[0]->mat->mix_vf);
    EXPECT_FLOAT_EQ(vf[0], 0.4f);
    EXPECT_FLOAT_EQ(vf[1], 0.85f);
    ASSERT_EQ(AddVF(mwd, 9, 1.0f), 0);
    EXPECT_FLOAT_EQ(vf[1], 0.85f);
    // A chain that loops back on itself is walked once per entry.
    mwd->qmd[0]->mat->mix_next[1] = 1;
    ASSERT_EQ(AddVF(mwd, 5, 0.25f), 0);
    // 0.85 + 0.25 = 1.1: the offset is applied once despite the loop, and the sum is not clamped
    // to 1.
    EXPECT_FLOAT_EQ(vf[1], 1.1f);
    MWD_Free(mwd);
}

// ---------------------------------------------------------------- resrad

QMD *uniform2d(int nx, int ny, float h, float value)
{
    DBquadmesh *m = fx::rect_mesh({fx::axis(nx, 0, h), fx::axis(ny, 0, h)});
    return fx::qmd(m, {fx::quad_var("c", 2, fx::node_dims(m), false, 1, [=](int, int, int, int) { return value; })});
}

TEST(Resrad, ConstantFieldKeepsTheKernelWeight)
{
    for (float radius : {0.5f, 2.5f, 7.9f}) {
        SCOPED_TRACE(radius);
        MWD *mwd = fx::mwd({uniform2d(30, 30, 1.0f, 4.0f)});
        ASSERT_EQ(Resrad(mwd, radius), 0);
        // The farthest node the kernel can touch: 1, 3 and 8 for the three radii. Nodes at least
        // this far from the high edges keep the full weight, and the loops start at 0 because the
        // low edges keep it as well.
        int reach = static_cast<int>(radius + 1);
        const float *v = fx::vals(mwd->qmd[0]->vars[0]);
        for (int j = 0; j < 30 - reach; j++)
            for (int i = 0; i < 30 - reach; i++)
                ASSERT_NEAR(v[i + 30 * j], 0.9995f * 4.0f, 4e-3) << i << " " << j;
        EXPECT_LT(v[29 + 30 * 29], 0.9f * 4.0f);   // the high corner loses weight
        MWD_Free(mwd);
    }
}

TEST(Resrad, Messages)
{
    struct Case {
        // A function rather than a block, so that each case builds its data when its turn comes
        // and MWD_Free can release it.
        std::function<QMD *()> block;
        float radius;
        const char *message;
    };
    const Case cases[] = {
        {[] { return uniform2d(10, 10, 1, 1); }, 8.0f, "Korvex Error: (RESRAD) : Invalid radius. radius>7.000000\n"},
        // Radii far beyond the reach are as much too large as 8 dx.
        {[] { return uniform2d(8, 8, 0.25f, 1); }, 1e30f, "Korvex Error: (RESRAD) : Invalid radius. radius>1.750000\n"},
        {[] { return uniform2d(8, 8, 0.25f, 1); }, INFINITY, "Korvex Error: (RESRAD) : Invalid radius. radius>1.750000\n"},
        {[] { return uniform2d(10, 10, 1, 1); }, 0.0f, "Korvex Error: (RESRAD) : Invalid radius<=0.0\n"},
        {[] { return rect3d(3, 3, 3); }, 1.0f, "Korvex Error: (RESRAD) : Mesh not 2D, rectilinear\n"},
        {[] {
             QMD *q = uniform2d(5, 5, 1, 1);
             // The spacing becomes 1.001 where the others are 1, a difference in the fourth digit,
             // and is refused; the 4.00001 used further down passes.
             static_cast<float *>(q->mesh->coords[0])[4] = 4.001f;
             return q;
         }, 1.0f, "Korvex Error: (RESRAD) : Invalid coordinate spacing\n"},
        {[] {
             QMD *q = uniform2d(5, 5, 1, 1);
             // Index 3 leaves out the last node of a 5-node axis, so the block has a ghost layer,
             // which Resrad does not accept.
             q->mesh->max_index[1] = 3;
             return q;
         }, 1.0f, "Korvex Error: (RESRAD) : Invalid index range\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        MWD *mwd = fx::mwd({c.block()});
        std::string err = fx::err_of([&] { EXPECT_EQ(Resrad(mwd, c.radius), -1); });
        EXPECT_EQ(err, c.message);
        MWD_Free(mwd);
    }
    // Just under 8 dx is accepted; spacings equal to 4 digits pass.
    MWD *mwd = fx::mwd({uniform2d(10, 10, 1, 1)});
    static_cast<float *>(mwd->qmd[0]->mesh->coords[0])[4] = 4.00001f;
    EXPECT_EQ(Resrad(mwd, 7.99f), 0);
    MWD_Free(mwd);
}

TEST(Resrad, GridsSmallerThanTheReachStayInside)
{
    // Mirrored indices beyond the far edge are clamped to the grid.
    MWD *mwd = fx::mwd({uniform2d(2, 3, 1.0f, 2.0f)});
    ASSERT_EQ(Resrad(mwd, 6.0f), 0);
    const float *v = fx::vals(mwd->qmd[0]->vars[0]);
    // The reach exceeds both axes of this 2 x 3 grid. A weighted mean of a constant 2 with weights
    // adding up to at most 1 stays above 0 and does not exceed 2, so a value read from outside the
    // grid would probably break one of the bounds.
    for (int n = 0; n < 6; n++) {
        EXPECT_GT(v[n], 0.0f);
        EXPECT_LE(v[n], 2.0f);
    }
    MWD_Free(mwd);
}

}  // namespace
