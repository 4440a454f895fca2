// Zone lists holding groups of several polyhedra: the shared zone walk
// steps each polyhedral group by its own face and node counts, and a mesh
// of hexahedra and polyhedra, written and read back as the data library
// stores it, gives iso-surfaces, contour traces and plane slices on every
// zone the kernels handle, with nothing read past the node list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "engine/data/zone_walk.h"
#include "engine/operators/slice.h"
#include "engine/plots/plot.h"
#include "engine/plots/shapes.h"
#include "engine/windows/options.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "tests/contour/fixtures.h"
#include "tests/data/data_fixtures.h"

namespace {

// The part of a ZoneGroup the test compares. start and length count node-list entries, while
// first_zone counts zones, so it is the number of zones in all groups before this one.
struct WalkGroup {
    long start, length, first_zone;
    bool polyhedral;
};

// One node list with its group arrays and what the walk should give. want holds the groups handed
// out before the walk stops, so a bad case may still want some: those ahead of the broken group
// are delivered.
struct WalkCase {
    const char *what;
    std::vector<int> nodelist;
    long lnodelist;  // -1: not given
    std::vector<int> cnt, size, type;  // type empty: the list gives none
    std::vector<WalkGroup> want;
    bool bad;
};

// Two polyhedra: a tetrahedron as four triangles (17 entries) and one face
// of four nodes (6 entries).
const std::vector<int> kTwoPolyhedra = {4, 3, 0, 1, 2, 3, 0, 3, 1, 3, 0, 2, 3, 3, 1, 3, 2,
                                        1, 4, 4, 5, 6, 7};

// Takes the parts by value so that a case can mix named lists with braced ones.
std::vector<int> joined(std::vector<std::vector<int>> parts)
{
    std::vector<int> out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(ZoneWalk, PolyhedralGroupsStepByTheirOwnCounts)
{
    const std::vector<int> hex = {0, 1, 2, 3, 4, 5, 6, 7};
    // A plain group's size is per zone, a polyhedral group's size covers the whole group. In the
    // second case the hexahedron fills entries 0-7, the two polyhedra 17 + 6 = 23 entries from 8,
    // so the last group starts at 31 and its first zone is 1 + 2 = 3. The bad cases each break one
    // bound: a group size of 20 for 23 entries, a length of 30 where 31 are needed, 15 where 16
    // are, or a count below zero.
    const WalkCase cases[] = {
        {"plain groups", joined({hex, hex, {0, 1, 2, 3}}), 20, {2, 1}, {8, 4}, {38, 34},
         {{0, 16, 0, false}, {16, 4, 2, false}}, false},
        {"two polyhedra between hexahedra", joined({hex, kTwoPolyhedra, hex}), 39, {1, 2, 1},
         {8, 23, 8}, {38, 30, 38},
         {{0, 8, 0, false}, {8, 23, 1, true}, {31, 8, 3, false}}, false},
        {"the same with the length unknown", joined({hex, kTwoPolyhedra, hex}), -1, {1, 2, 1},
         {8, 23, 8}, {38, 30, 38},
         {{0, 8, 0, false}, {8, 23, 1, true}, {31, 8, 3, false}}, false},
        {"without shape types every group is plain", joined({hex, hex}), 16, {2}, {8}, {},
         {{0, 16, 0, false}}, false},
        {"polyhedra running past their group", joined({hex, kTwoPolyhedra}), 31, {1, 2},
         {8, 20}, {38, 30}, {{0, 8, 0, false}}, true},
        {"polyhedra running past the list", joined({hex, kTwoPolyhedra}), 30, {1, 2},
         {8, 23}, {38, 30}, {{0, 8, 0, false}}, true},
        {"a plain group past the list", joined({hex, hex}), 15, {1, 1}, {8, 8}, {38, 38},
         {{0, 8, 0, false}}, true},
        {"a negative face count", joined({{-1}, hex}), 9, {1}, {9}, {30}, {}, true},
        {"a negative count", hex, 8, {-1}, {8}, {38}, {}, true},
    };
    for (const WalkCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A null type array, not an empty one, is how the walk is told that the list has no shape
        // types.
        ZoneWalk walk(c.nodelist.data(), c.lnodelist, static_cast<int>(c.cnt.size()),
                      c.cnt.data(), c.size.data(), c.type.empty() ? nullptr : c.type.data());
        std::vector<ZoneGroup> got;
        // next ends the loop both at the end of the list and at a broken group, so only bad(),
        // checked below, tells the two apart.
        for (ZoneGroup g; walk.next(&g);) got.push_back(g);
        // Fatal, because the loop below indexes got and want by the same k.
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t k = 0; k < got.size(); k++) {
            EXPECT_EQ(got[k].start, c.want[k].start) << k;
            EXPECT_EQ(got[k].length, c.want[k].length) << k;
            EXPECT_EQ(got[k].first_zone, c.want[k].first_zone) << k;
            EXPECT_EQ(got[k].polyhedral, c.want[k].polyhedral) << k;
        }
        EXPECT_EQ(walk.bad(), c.bad);
    }
}

TEST(ZoneWalk, ZonesGiveTheirNodesAPolyhedronItsDistinctOnes)
{
    // The tetrahedron names its four nodes twelve times, three times each over its faces, yet the
    // callback must see each once. The plain zones on either side must come through in their
    // listed order, and their descending numbers would show any sorting.
    const std::vector<int> list = joined({{9, 8, 7, 6}, kTwoPolyhedra, {5, 4, 3, 2}});
    const int cnt[3] = {1, 2, 1}, size[3] = {4, 23, 4}, type[3] = {24, 30, 24};
    std::vector<std::pair<long, std::vector<int>>> zones;
    const long n = for_each_zone(ZoneWalk(list.data(), static_cast<long>(list.size()), 3, cnt,
                                          size, type),
                                 [&](long zone, const int *nodes, int count) {
                                     // The nodes are copied out, so the comparison after the walk
                                     // does not depend on how long the pointer stays valid.
                                     zones.push_back({zone, std::vector<int>(nodes, nodes + count)});
                                 });
    // The return value counts zones, not groups: 1 + 2 + 1.
    EXPECT_EQ(n, 4);
    const std::vector<std::pair<long, std::vector<int>>> want = {
        {0, {9, 8, 7, 6}}, {1, {0, 1, 2, 3}}, {2, {4, 5, 6, 7}}, {3, {5, 4, 3, 2}}};
    EXPECT_EQ(zones, want);
}

// ------------------------------------------------------- a stored mesh

// Nine unit cubes along x (node i + 10 j + 20 k at (i, j, k)): cubes 0, 4,
// 5 and 8 are hexahedra, cubes 1-3 one group of three polyhedra (six quads
// each) and cubes 6-7 one of two, each polyhedral group's shapesize its
// whole node-list length.  f = x on the nodes.
constexpr int NX = 10, NNODES = 40, NZONES = 9;
const std::set<int> kHexes = {0, 4, 5, 8};

// A row along x has NX nodes and a layer has two rows, hence the step of 2 * NX in k: node(3, 1,
// 1) is 3 + 10 + 20 = 33.
int node(int i, int j, int k) { return i + NX * j + 2 * NX * k; }

// Goes round the z = 0 face and then round the z = 1 face in the same sense, the corner order the
// shape table's faces index into. Cube 0 gives 0, 1, 11, 10, 20, 21, 31, 30.
std::vector<int> hex_nodes(int c)
{
    return {node(c, 0, 0), node(c + 1, 0, 0), node(c + 1, 1, 0), node(c, 1, 0),
            node(c, 0, 1), node(c + 1, 0, 1), node(c + 1, 1, 1), node(c, 1, 1)};
}

// Writes the face count and then, for each of the six quads, its node count and nodes: 1 + 6 * (1
// + 4) = 31 entries per cube. The origin shift in write relies on this fixed layout.
std::vector<int> polyhedron(int c)
{
    const std::vector<int> h = hex_nodes(c);
    // The hexahedron's faces as the data library lists them, so that a
    // face shared with a neighbour cancels in the skin.
    std::vector<int> out = {6};
    // f holds corner numbers within the shape, which h turns into node numbers of the mesh.
    for (const auto &f : kvx_shapes::HEX.faces) {
        out.push_back(4);
        for (int q = 0; q < 4; q++) out.push_back(h[f[q]]);
    }
    return out;
}

// Gives each test a fresh directory with the mesh already written to path_, and puts the active
// display's iso options back afterwards. Tests that need another variant write it under one of the
// names TearDown removes.
class StoredPolyhedra : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char dir[] = "/tmp/kvx_polyhedraXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = dir_ + "/poly.brek";
        write(path_, false, 0);
        window_ = &GetDisplayState(GetActiveDisplay())->options.iso;
        // Copied before the first change below, as window_ points at the display's live options
        // and TearDown restores them from here.
        saved_ = *window_;
        window_->color = -1;
        window_->colors.colors = nullptr;
        window_->colors.count = 0;
    }
    void TearDown() override
    {
        *window_ = saved_;
        ruv_reset();
        unlink(path_.c_str());
        // The variants exist only after the tests that write them; for the others unlink just
        // fails. rmdir needs the directory empty, so a new file name in a test needs its own
        // unlink here.
        unlink((dir_ + "/slack.brek").c_str());
        unlink((dir_ + "/origin1.brek").c_str());
        rmdir(dir_.c_str());
    }

    // With slack, the first polyhedral group claims two entries more than
    // its zones fill.  origin: the first node's number.
    static void write(const std::string &path, bool slack, int origin)
    {
        DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "polyhedra", DB_HXF);
        ASSERT_NE(f, nullptr);
        std::vector<float> x, y, z;
        // i runs fastest, then j, then k, so that a node's place in x, y and z is the number
        // node(i, j, k) gives.
        for (int k = 0; k < 2; k++)
            for (int j = 0; j < 2; j++)
                for (int i = 0; i < NX; i++) {
                    x.push_back(float(i));
                    y.push_back(float(j));
                    z.push_back(float(k));
                }
        std::vector<int> list, type, size, cnt;
        // Appends one shape group: its zones to the node list and one entry each to type, cnt and
        // size, which must stay in step.
        auto group = [&](int t, const std::vector<int> &cubes) {
            const size_t before = list.size();
            for (int c : cubes) {
                std::vector<int> nd = t == DB_ZONETYPE_HEX ? hex_nodes(c) : polyhedron(c);
                // The origin is added to node numbers only. In a polyhedron p starts past the face
                // count and moves by 5, a quad's count and its four nodes, so the counts 6 and 4
                // stay as they are.
                if (t == DB_ZONETYPE_HEX)
                    for (int &n : nd) n += origin;
                else
                    for (size_t p = 1; p < nd.size(); p += 5)
                        for (int q = 1; q <= 4; q++) nd[p + q] += origin;
                list.insert(list.end(), nd.begin(), nd.end());
            }
            type.push_back(t);
            cnt.push_back(static_cast<int>(cubes.size()));
            // Per zone for hexahedra, but the length of the whole group for polyhedra: 93 for
            // three cubes, 62 for two.
            size.push_back(t == DB_ZONETYPE_HEX ? 8 : static_cast<int>(list.size() - before));
        };
        group(DB_ZONETYPE_HEX, {0});
        group(DB_ZONETYPE_POLYHEDRON, {1, 2, 3});
        // Has to run straight after the group of cubes 1-3, while size.back() is still that
        // group's. It then claims 95 entries where its zones fill 93, and the list really has the
        // two extra ones, so every later group still starts where the sizes say.
        if (slack) {
            list.insert(list.end(), {0, 0});
            size.back() += 2;
        }
        group(DB_ZONETYPE_HEX, {4, 5});
        group(DB_ZONETYPE_POLYHEDRON, {6, 7});
        group(DB_ZONETYPE_HEX, {8});
        ASSERT_EQ(DBPutZonelist2(f, "zl", NZONES, 3, list.data(), static_cast<int>(list.size()),
                                 origin, 0, 0, type.data(), size.data(), cnt.data(),
                                 static_cast<int>(cnt.size()), nullptr),
                  0);
        const void *coords[3] = {x.data(), y.data(), z.data()};
        ASSERT_EQ(DBPutUcdmesh(f, "mesh", 3, nullptr, coords, NNODES, NZONES, "zl", nullptr,
                               DB_FLOAT, nullptr),
                  0);
        ASSERT_EQ(DBPutUcdvar1(f, "f", "mesh", x.data(), NNODES, nullptr, 0, DB_FLOAT,
                               DB_NODECENT, nullptr),
                  0);
        DBClose(f);
    }

    // The stored mesh and f as a block of data, as the engine reads it.
    MWD *read() const { return read(path_); }
    static MWD *read(const std::string &path)
    {
        DBfile *f = DBOpen(path.c_str(), DB_UNKNOWN, DB_READ);
        // Not ASSERT, which cannot be used in a function returning a value. On failure read
        // returns null instead, and each test checks for that.
        EXPECT_NE(f, nullptr);
        if (!f) return nullptr;
        DBucdmesh *m = DBGetUcdmesh(f, "mesh");
        DBucdvar *v = DBGetUcdvar(f, "f");
        DBClose(f);
        EXPECT_NE(m, nullptr);
        EXPECT_NE(v, nullptr);
        if (!m || !v) return nullptr;
        // No quad blocks and a single unstructured one, which is why the tests look at umd[0].
        MWD *d = fx::mwd({}, {fx::umd(m, {v})});
        d->ndims = d->nspace = 3;
        return d;
    }

    std::string dir_, path_;
    IsoOptions *window_ = nullptr;
    IsoOptions saved_{};
};

TEST_F(StoredPolyhedra, ReadBackAsWritten)
{
    MWD *d = read();
    ASSERT_NE(d, nullptr);
    const DBzonelist *zl = d->umd[0]->mesh->zones;
    // Fatal, since shapesize is indexed up to 3 next.
    ASSERT_EQ(zl->nshapes, 5);
    EXPECT_EQ(zl->shapesize[1], 3 * 31);
    EXPECT_EQ(zl->shapesize[3], 2 * 31);
    // Four hexahedra of 8 entries and five polyhedra of 31 make 187.
    EXPECT_EQ(zl->lnodelist, 4 * 8 + 5 * 31);
    std::vector<long> starts;
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) starts.push_back(g.start);
    EXPECT_FALSE(walk.bad());
    // The starts are 0, 8, 101, 117 and 179; the last hexahedron ends at 187, the length of the
    // list.
    EXPECT_EQ(starts, (std::vector<long>{0, 8, 8 + 93, 8 + 93 + 16, 8 + 93 + 16 + 62}));
    MWD_Free(d);
}

TEST_F(StoredPolyhedra, SurfacesAndTracesOnEveryZone)
{
    // A level through the middle of every cube: each hexahedron holds a
    // unit square of two triangles at x = level; every cube, polyhedra
    // included, has its four side faces traced by the skin the plot adds.
    MWD *d = read();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(AddMissingFaceLists(d), 0);
    IsoOptions o = default_iso();
    o.level_mode = 1;
    o.nlevels = NZONES;
    // f runs from c to c + 1 within cube c, so the level c + 0.5 meets that cube and no other. A
    // result can then be traced to its cube by its x alone.
    for (int c = 0; c < NZONES; c++) o.levels[c] = c + 0.5f;
    elems_begin();
    std::vector<Elem> el;
    ASSERT_EQ(draw_plot(Contour, d, &o, &el), 0);
    std::map<float, int> triangles;
    for (const Elem &m : of_type(el, RUV_EL_TRI_MESH_DATA3))
        for (int t = 0; t < m.ntris; t++) {
            // Each vertex takes six floats with x first, and each triangle three indices. The
            // first corner's x names the level, and the other corners must share it for the
            // triangle to lie in the plane. Halves are exact in float, so they serve as map keys.
            const float at = m.verts[6 * m.tris[3 * t]];
            for (int q = 0; q < 3; q++) EXPECT_FLOAT_EQ(m.verts[6 * m.tris[3 * t + q]], at);
            triangles[at]++;
        }
    std::map<float, int> want;
    for (int c : kHexes) want[c + 0.5f] = 2;
    // Comparing whole maps also shows that no triangle came from the levels inside the polyhedra.
    EXPECT_EQ(triangles, want);
    std::map<float, int> segments;
    // Two points make one segment, and all x values come first in coords, so coords[2 * s] is the
    // x of segment s's first point.
    for (const Elem &t : of_type(el, RUV_EL_DISJOINT_POLYLINE3))
        for (int s = 0; s < t.points / 2; s++) segments[t.coords[2 * s]]++;
    // A level without a trace is put into the map as 0 by the lookup and so fails the comparison.
    // The end faces at x = 0 and x = 9 have constant f and add no segments.
    for (int c = 0; c < NZONES; c++) EXPECT_EQ(segments[c + 0.5f], 4) << "cube " << c;
}

TEST_F(StoredPolyhedra, SlicesCutEveryHexahedron)
{
    // The plane z = 0.5 cuts every cube; the hexahedra give unit squares,
    // the polyhedra nothing.
    MWD *d = read();
    ASSERT_NE(d, nullptr);
    float origin[3] = {0, 0, 0.5f}, normal[3] = {0, 0, 1}, up[3] = {0, 1, 0}, points[9];
    ASSERT_EQ(CalcSlicePoints(origin, normal, up, 3, d->min_extents, d->max_extents, points), 0);
    ASSERT_EQ(ArbitrarySlice(d, 3, points), 0);
    ASSERT_EQ(d->numesh, 1);
    const DBucdmesh *m = d->umd[0]->mesh;
    const DBzonelist *zl = m->zones;
    // zoneno names the cube each polygon was cut from, so the set shows both that every hexahedron
    // was cut and that no polyhedron was.
    std::set<int> cut(zl->zoneno, zl->zoneno + zl->nzones);
    EXPECT_EQ(cut, kHexes);
    const float *x = static_cast<const float *>(m->coords[0]);
    const float *y = static_cast<const float *>(m->coords[1]);
    for_each_zone(ZoneWalk(zl), [&](long zone, const int *nd, int n) {
        // The shoelace sum over the polygon's edges, the last one wrapping to the first node. For
        // a unit square at the origin the edges give 0, 0.5, 0.5 and 0. The sign depends on the
        // turning direction, so the size alone is compared; nodes out of ring order would give
        // another area.
        double area = 0;
        for (int v = 0; v < n; v++) {
            const int a = nd[v], b = nd[(v + 1) % n];
            area += 0.5 * (double(x[a]) * y[b] - double(x[b]) * y[a]);
        }
        EXPECT_NEAR(std::fabs(area), 1, 1e-5) << "polygon " << zone;
    });
    MWD_Free(d);
}

TEST_F(StoredPolyhedra, NodesNumberedFromOneShiftButCountsStay)
{
    const std::string one = dir_ + "/origin1.brek";
    write(one, false, 1);
    MWD *d0 = read(), *d1 = read(one);
    ASSERT_NE(d0, nullptr);
    ASSERT_NE(d1, nullptr);
    DBucdmesh *m1 = d1->umd[0]->mesh;
    // Renumbers the mesh in place, so z1 below sees the shifted list.
    UM_ZeroOrigin(m1);
    const DBzonelist *z0 = d0->umd[0]->mesh->zones, *z1 = m1->zones;
    EXPECT_EQ(z1->origin, 0);
    ASSERT_EQ(z1->lnodelist, z0->lnodelist);
    // The whole lists are compared, counts included: had every entry been shifted, a face count of
    // 6 would now read 5.
    EXPECT_EQ(std::vector<int>(z1->nodelist, z1->nodelist + z1->lnodelist),
              std::vector<int>(z0->nodelist, z0->nodelist + z0->lnodelist));
    MWD_Free(d0);
    MWD_Free(d1);
}

TEST_F(StoredPolyhedra, PolyhedraThatDoNotFillTheirGroupAreRefused)
{
    const std::string slack = dir_ + "/slack.brek";
    write(slack, true, 0);
    DBfile *f = DBOpen(slack.c_str(), DB_UNKNOWN, DB_READ);
    ASSERT_NE(f, nullptr);
    // Captured only to keep any message about the refusal out of the test output; the text is not
    // checked.
    testing::internal::CaptureStderr();
    DBucdmesh *m = DBGetUcdmesh(f, "mesh");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(m, nullptr);
    // Matters when the expectation above has failed and a mesh did come back.
    DBFreeUcdmesh(m);
    DBClose(f);
}

}  // namespace
