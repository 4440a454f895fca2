// Material pictures of 2-D quad and ucd blocks, read back from the
// structure they draw into.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/plots/mir/mir_poly.h"
#include "engine/plots/mir/mir2d.h"
#include "engine/plots/mir/mir_plot.h"
#include "mir_fixtures.h"
#include "mir_state.h"
#include "tests/plots/drawn.h"

namespace {

using MirBlocks = MirTest;

// Fill polygons in structure 1 with the interior colour in force.
struct Piece {
    // The interior colour index in force when the fill was met, which the tests read as material +
    // 1.
    int color;
    std::vector<double> x, y;
    double area() const
    {
        // Shoelace sum. Taking the absolute value at the end makes the result independent of
        // whether the piece was drawn clockwise or counter-clockwise.
        double a = 0;
        const size_t n = x.size();
        // The modulo pairs the last vertex with the first, since the drawn polygon does not repeat
        // its starting point.
        for (size_t k = 0; k < n; k++)
            a += x[k] * y[(k + 1) % n] - x[(k + 1) % n] * y[k];
        return std::fabs(a) / 2;
    }
};

// Walks structure 1 from its first element and turns each fill area into a Piece. Colour is a
// running attribute: one colour element applies to all the fill areas after it until the next, so
// the walk has to keep the drawing order.
std::vector<Piece> read_fills()
{
    PCloseStruct();
    std::vector<Piece> out;
    // Colour given to fills that come before any colour element.
    int color = 1;
    for (RuvElement *e = ruv_struct_first(1); e; e = e->next) {
        if (e->type == RUV_EL_INTERIOR_COLOR)
            color = static_cast<RuvIntData *>(ruv_element_data(e))->value;
        if (e->type != RUV_EL_FILL_AREA) continue;
        auto *p = static_cast<const RuvPointsData *>(ruv_element_data(e));
        Piece pc{color, {}, {}};
        // The points are stored as all x values followed by all y values, so y of point k sits n
        // places after its x. With n = 4, point 1 is coords[1] and coords[5].
        for (int k = 0; k < p->n; k++) {
            pc.x.push_back(p->coords[k]);
            pc.y.push_back(p->coords[p->n + k]);
        }
        out.push_back(pc);
    }
    return out;
}

// Volume fraction of material m in zone z of the arrays.
float fraction(const MatArrays &a, int z, int m)
{
    // An entry of zero or more is the material number of a clean zone. A negative one is minus the
    // 1-based slot where the zone's mix list starts.
    const int e = a.matlist[z];
    if (e >= 0) return e == m ? 1.0f : 0.0f;
    // Follows the 1-based links of the mix arrays; a link of 0 becomes -1 and ends the loop. For
    // example, entry -3 starts at slot 2; if mix_next[2] is 4, slot 3 follows, and a 0 there stops
    // the walk.
    for (int k = -e - 1; k >= 0; k = a.mix_next[k] - 1)
        if (a.mix_mat[k] == m) return a.mix_vf[k];
    return 0;
}

// Per mixed zone: the area of its pieces per colour (colour 2 + material - 1).
using ZoneAreas = std::map<int, std::map<int, double>>;

// Assigns each piece to the zone holding the mean of its vertices, found by the caller's locate.
// For a convex piece that mean lies inside it, whereas its vertices may sit on edges shared with
// neighbouring zones.
template <class Locate> ZoneAreas areas_by_zone(const std::vector<Piece> &pieces, Locate locate)
{
    ZoneAreas za;
    for (const Piece &p : pieces) {
        double cx = 0, cy = 0;
        for (size_t k = 0; k < p.x.size(); k++) {
            cx += p.x[k];
            cy += p.y[k];
        }
        const int z = locate(cx / p.x.size(), cy / p.y.size());
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns the map. A piece outside the grid is still entered, under the
        // negative key.
        EXPECT_GE(z, 0);
        za[z][p.color] += p.area();
    }
    return za;
}

// Checks that the pieces of each mixed zone, over all colours, cover the zone once: a gap lowers
// the sum and an overlap raises it. It does not look at how the area is shared between materials,
// and it takes one area for all zones.
void expect_conserved(const ZoneAreas &za, const MatArrays &a, double zone_area, double rel)
{
    int mixed = 0;
    for (size_t z = 0; z < a.matlist.size(); z++) {
        if (a.matlist[z] >= 0) continue;
        mixed++;
        double sum = 0;
        auto it = za.find(static_cast<int>(z));
        // A mixed zone that drew nothing ends the check here. The ASSERT leaves only this
        // function; the calling test goes on.
        ASSERT_NE(it, za.end()) << z;
        for (const auto &c : it->second) sum += c.second;
        EXPECT_NEAR(sum, zone_area, rel * zone_area) << "zone " << z;
    }
    // Keeps the check from passing on a grid that has hardly any mixed zones.
    EXPECT_GT(mixed, 10);
}

// Compares each material's share of a mixed zone's area with the volume fraction in the arrays,
// within 0.01 absolute. Clean zones are skipped.
void expect_shares(const ZoneAreas &za, const MatArrays &a, double zone_area,
                   const std::vector<double> &areas, const std::vector<int> &mats)
{
    for (size_t z = 0; z < a.matlist.size(); z++) {
        if (a.matlist[z] >= 0) continue;
        // Per-zone areas take precedence; zone_area is used only when the list is empty, as for
        // the uniform quad grids.
        const double area = areas.empty() ? zone_area : areas[z];
        for (int m : mats) {
            // Material m is drawn in colour m + 1, so material 2 is looked up as colour 3. The
            // at() throws if the zone has no pieces, which gtest reports as a failure.
            auto it = za.at(static_cast<int>(z)).find(m + 1);
            // A material with no piece in the zone has share 0, which still passes if its fraction
            // is below the tolerance.
            const double got = it == za.at(static_cast<int>(z)).end() ? 0 : it->second / area;
            EXPECT_NEAR(got, fraction(a, static_cast<int>(z), m), 0.01)
                << "zone " << z << " material " << m;
        }
    }
}

const int kDiscMats[2] = {1, 2};

struct QuadCase {
    const char *name;
    float shear;
    bool curvilinear;
};

// Runs with 0 iterations, so only the total area per zone is checked here, not the shares of the
// materials.
TEST_F(MirBlocks, QuadPiecesAddUpToTheirZones)
{
    for (const QuadCase &qc : {QuadCase{"rectilinear", 0, false},
                               QuadCase{"curvilinear", 0.3f, true}}) {
        SCOPED_TRACE(qc.name);
        // Empties the drawing before each case; otherwise the pieces of the previous grid would be
        // read again and added to the sums.
        drawn_reset();
        drawn_begin(1);
        const int n = 24;
        const Grid g = make_grid(n, qc.shear);
        const MatArrays a = sample_quads(g, disc_material, 16);
        // A rectilinear block passes one coordinate array per axis, a curvilinear one passes the
        // coordinates of every node, and the last argument tells which form is meant.
        ASSERT_EQ(DrawMaterialInterfacesQuad(qc.curvilinear ? g.x.data() : g.ax.data(),
                                             qc.curvilinear ? g.y.data() : g.ay.data(), n + 1, 0,
                                             n, 0, n, a.matlist.data(), n, n, a.mix_mat.data(),
                                             a.mix_next.data(), a.mix_vf.data(), a.mixlen(),
                                             kDiscMats, 2, nullptr, 0, 1, 1, 0, qc.curvilinear),
                  0);
        const ZoneAreas za =
            areas_by_zone(read_fills(), [&](double x, double y) { return g.locate(x, y); });
        // Each of the 24 x 24 zones has area 1/576, about 0.00174, sheared or not, so the sum may
        // be off by about 1.7e-8.
        expect_conserved(za, a, 1.0 / (n * n), 1e-5);
    }
}

// With up to 100 iterations the interfaces must have moved until each material's share of area
// matches its fraction. In a zone of area 1/400 the 0.01 tolerance is an area of 2.5e-5.
TEST_F(MirBlocks, IterationsBringQuadSharesToTheFractions)
{
    const int n = 20;
    const Grid g = make_grid(n, 0);
    const MatArrays a = sample_quads(g, disc_material, 16);
    ASSERT_EQ(DrawMaterialInterfacesQuad(g.ax.data(), g.ay.data(), n + 1, 0, n, 0, n,
                                         a.matlist.data(), n, n, a.mix_mat.data(),
                                         a.mix_next.data(), a.mix_vf.data(), a.mixlen(),
                                         kDiscMats, 2, nullptr, 0, 1, 1, 100, 0),
              0);
    const ZoneAreas za =
        areas_by_zone(read_fills(), [&](double x, double y) { return g.locate(x, y); });
    expect_shares(za, a, 1.0 / (n * n), {}, {1, 2});
}

// Zones where three materials meet need more than one cut, so both checks are made: the pieces
// must still cover the zone and each of the three shares must match.
TEST_F(MirBlocks, ThreeMaterialsAtAPoint)
{
    const int n = 16;
    const Grid g = make_grid(n, 0);
    const MatArrays a = sample_quads(g, sectors_material, 16);
    const int mats[3] = {1, 2, 3};
    ASSERT_EQ(DrawMaterialInterfacesQuad(g.ax.data(), g.ay.data(), n + 1, 0, n, 0, n,
                                         a.matlist.data(), n, n, a.mix_mat.data(),
                                         a.mix_next.data(), a.mix_vf.data(), a.mixlen(), mats, 3,
                                         nullptr, 0, 1, 1, 100, 0),
              0);
    const ZoneAreas za =
        areas_by_zone(read_fills(), [&](double x, double y) { return g.locate(x, y); });
    expect_conserved(za, a, 1.0 / (n * n), 1e-5);
    expect_shares(za, a, 1.0 / (n * n), {}, {1, 2, 3});
}

// Four runs: quads and triangles, each with 0 and with 100 iterations. Coverage has to hold in all
// of them, the shares only after iterating.
TEST_F(MirBlocks, UcdPiecesAddUpAndIterationsConverge)
{
    for (bool triangles : {false, true}) {
        SCOPED_TRACE(triangles ? "triangles" : "quads");
        for (int iter : {0, 100}) {
            drawn_reset();
            drawn_begin(1);
            const int n = 16;
            const Grid g = make_grid(n, 0);
            // Both zone shapes are built over the same node grid, so the coordinate arrays passed
            // below do not change with the shape.
            const Ucd u = make_ucd(g, triangles);
            const MatArrays a = sample_ucd(g, u, disc_material, 16);
            ASSERT_EQ(DrawMaterialInterfacesUcd(
                          g.x.data(), g.y.data(), nullptr, (n + 1) * (n + 1), u.nzones,
                          static_cast<int>(u.nodelist.size()), 1, u.shapecnt.data(),
                          u.shapesize.data(), u.nodelist.data(), 0, u.nzones - 1,
                          a.matlist.data(), a.mix_mat.data(), a.mix_next.data(),
                          a.mix_vf.data(), a.mixlen(), kDiscMats, 2, nullptr, 0, 1, 1, iter, 0),
                      0);
            const ZoneAreas za = areas_by_zone(
                read_fills(), [&](double x, double y) { return u.locate(g, x, y); });
            // Quad sub-zones are parallelograms; triangle ones are not, and
            // their pieces are measured within 1e-4.
            expect_conserved(za, a, u.area[0], triangles ? 1e-4 : 1e-5);
            // The zone area of 0 is never used, because the list of zone areas is not empty.
            if (iter) expect_shares(za, a, 0, u.area, {1, 2});
        }
    }
}

// Measures the number of passes through the global count of sub-zones, which shows whether
// iterating ends by itself before the limit.
TEST_F(MirBlocks, PassesStopOnceTheSharesAgree)
{
    const int n = 12;
    const Grid g = make_grid(n, 0);
    const MatArrays a = sample_quads(g, disc_material, 8);
    int mixed = 0;
    for (int e : a.matlist) mixed += e < 0;
    auto run = [&](int iter) {
        // The counter is global and adds up over calls, so each run has to start it from zero.
        mir_subzone_count = 0;
        DrawMaterialInterfacesQuad(g.ax.data(), g.ay.data(), n + 1, 0, n, 0, n, a.matlist.data(),
                                   n, n, a.mix_mat.data(), a.mix_next.data(), a.mix_vf.data(),
                                   a.mixlen(), kDiscMats, 2, nullptr, 0, 1, 1, iter, 0);
        // One pass makes 4 sub-zones per mixed zone, so the quotient is the number of passes. With
        // 30 mixed zones, a count of 240 means 2 passes.
        return mir_subzone_count / (4 * mixed);
    };
    // The first division is not counted as an iteration: a limit of 0 gives 1 pass and a limit of
    // 1 gives 2.
    EXPECT_EQ(run(0), 1);
    // A limit far above what is needed: stopping below 1000 shows that agreement of the shares,
    // not the limit, ended the run.
    const long passes = run(1000);
    EXPECT_GT(passes, 2);
    EXPECT_LT(passes, 1000);
    EXPECT_EQ(run(1), 2);
}

TEST_F(MirBlocks, CleanOutlineOfOneMaterialAgainstTheNullMaterial)
{
    // 4 x 3 zones: material 5 in the middle two columns, unfilled elsewhere.
    const int nx = 4, ny = 3;
    std::vector<std::vector<std::pair<int, float>>> zones;
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++) {
            zones.emplace_back();
            // The outer columns keep an empty material list, which makes their zones the unfilled
            // ones.
            if (i == 1 || i == 2) zones.back().push_back({5, 1.0f});
        }
    const MatArrays a = make_material(zones);
    const float x[5] = {0, 1, 2, 3, 4}, y[4] = {0, 1, 2, 3};
    const int mats[1] = {5};
    // The mix arrays may be null because the mix length is 0 and no zone is mixed. Fill is 0, so
    // lines are drawn instead of areas.
    ASSERT_EQ(DrawMaterialInterfacesQuad(x, y, 5, 0, nx, 0, ny, a.matlist.data(), nx, ny, nullptr,
                                         nullptr, nullptr, 0, mats, 1, nullptr, 0, 1, 0, 0, 0),
              0);
    std::vector<std::vector<float>> lines;
    for (const DrawnElement &e : drawn_end(1))
        if (e.type == RUV_EL_POLYLINE) lines.push_back(e.coords);
    // The left side at x = 1 and the right side at x = 3, three zones each;
    // nothing on the border of the range.
    ASSERT_EQ(lines.size(), 6u);
    for (const auto &l : lines) {
        // The first two coordinates are the x values of the segment's two ends; equal values mean
        // a vertical line.
        EXPECT_EQ(l[0], l[1]);
        EXPECT_TRUE(l[0] == 1 || l[0] == 3);
    }
}

// One row of zones, all of material 2, at the batch size and just past it: 64 zones fill one
// element exactly, with no empty one after it, and the 65th starts a second.
TEST_F(MirBlocks, CleanFillsComeInSetsOf64)
{
    for (int zones : {64, 65}) {
        drawn_reset();
        drawn_begin(1);
        std::vector<int> matlist(zones, 2);
        std::vector<float> x(zones + 1), y = {0, 1};
        for (int i = 0; i <= zones; i++) x[i] = float(i);
        // Material 0 is listed but no zone has it, so it must add no element to the sizes compared
        // below.
        const int strides[2] = {1, zones}, mats[2] = {0, 2};
        FillCleanZonesRect(x.data(), y.data(), matlist.data(), strides, mats, 2, nullptr, 0, 0,
                           zones, 0, 1);
        std::vector<int> sets;
        PCloseStruct();
        for (RuvElement *e = ruv_struct_first(1); e; e = e->next)
            if (e->type == RUV_EL_FILL_AREA_SET)
                sets.push_back(static_cast<RuvFillAreaSetData *>(ruv_element_data(e))->sets);
        EXPECT_EQ(sets, (zones == 64 ? std::vector<int>{64} : std::vector<int>{64, 1}));
    }
}

// Segments reach the file only when both collecting and printing are on. The test draws once with
// printing off and once with it on, then looks for what the second drawing left.
TEST_F(MirBlocks, BoundarySegmentsGoToTheOutputFile)
{
    const int n = 10;
    const Grid g = make_grid(n, 0);
    const MatArrays a = sample_quads(g, disc_material, 8);
    const std::string path = ::testing::TempDir() + "mir_bnd.output";
    // A file left by an earlier run would add its own sections and upset the count below.
    std::remove(path.c_str());
    auto draw = [&] {
        DrawMaterialInterfacesQuad(g.ax.data(), g.ay.data(), n + 1, 0, n, 0, n, a.matlist.data(),
                                   n, n, a.mix_mat.data(), a.mix_next.data(), a.mix_vf.data(),
                                   a.mixlen(), kDiscMats, 2, nullptr, 0, 1, 0, 0, 0);
    };
    bnd_collecting = 1;
    draw();  // print off: nothing collected
    write_bnd_output(path.c_str());
    bnd_print = 1;
    draw();
    write_bnd_output(path.c_str());
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    EXPECT_NE(s.find("# Material Number: 1"), std::string::npos);
    EXPECT_NE(s.find("# Material Number: 2"), std::string::npos);
    // The first and last occurrence coincide, so the heading appears exactly once and the drawing
    // made with printing off added nothing.
    EXPECT_EQ(s.find("# Material Number: 1"), s.rfind("# Material Number: 1"));
    std::remove(path.c_str());
}

// Three kinds of bad input, each of which must return -1 instead of reading past the arrays.
TEST_F(MirBlocks, BadRangesAndNodesFailThePlot)
{
    const std::vector<int> matlist(4, 1);
    const float x[3] = {0, 1, 2};
    const int mats[1] = {1};
    testing::internal::CaptureStderr();
    // The x range ends at zone 3, while the block has only 2 zones and 3 nodes along x.
    EXPECT_EQ(DrawMaterialInterfacesQuad(x, x, 3, 0, 3, 0, 2, matlist.data(), 2, 2, nullptr,
                                         nullptr, nullptr, 0, mats, 1, nullptr, 0, 1, 0, 0, 0),
              -1);
    // Node 7 does not exist among the 3 nodes given.
    const int nodes[4] = {0, 1, 7, 2}, cnt[1] = {1}, size[1] = {4};
    EXPECT_EQ(DrawMaterialInterfacesUcd(x, x, nullptr, 3, 1, 4, 1, cnt, size, nodes, 0, 0,
                                        matlist.data(), nullptr, nullptr, nullptr, 0, mats, 1,
                                        nullptr, 0, 1, 0, 0, 0),
              -1);
    // Same zone, but the node list is said to hold 3 entries while the shape needs 4.
    EXPECT_EQ(DrawMaterialInterfacesUcd(x, x, nullptr, 3, 1, 3, 1, cnt, size, nodes, 0, 0,
                                        matlist.data(), nullptr, nullptr, nullptr, 0, mats, 1,
                                        nullptr, 0, 1, 0, 0, 0),
              -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Korvex Error"), std::string::npos);
}

}  // namespace

namespace {

// Fixes the order of drawing: materials in the order of the list, and within one material the
// zones with i as the outer loop, although i runs fastest in memory.
TEST_F(MirBlocks, CleanFillsFollowTheListAndTheWalk)
{
    // 3 x 2 zones, i fastest in the material: 1 2 1 / 2 1 0.
    const int matlist[6] = {1, 2, 1, 2, 1, 0};
    const float x[4] = {0, 1, 2, 3}, y[3] = {0, 1, 2};
    // Zone (i, j) is matlist[i + 3 * j]. Material 2 is listed twice on purpose, to show that a
    // repeated entry is drawn again.
    const int strides[2] = {1, 3}, mats[3] = {2, 1, 2};
    FillCleanZonesRect(x, y, matlist, strides, mats, 3, nullptr, 0, 0, 3, 0, 2);
    PCloseStruct();
    std::vector<int> colors;
    std::vector<std::vector<float>> firsts;  // first corner of each quad, per set
    int color = 0;
    for (RuvElement *e = ruv_struct_first(1); e; e = e->next) {
        if (e->type == RUV_EL_INTERIOR_COLOR)
            color = static_cast<RuvIntData *>(ruv_element_data(e))->value;
        if (e->type != RUV_EL_FILL_AREA_SET) continue;
        auto *d = static_cast<RuvFillAreaSetData *>(ruv_element_data(e));
        colors.push_back(color);
        // ends holds the index of each quad's last point, so the last entry plus one is the total
        // number of points. Two quads give ends 3 and 7 and n = 8; the second quad's first corner
        // is then coords[4] and coords[12].
        const int n = d->ends[d->sets - 1] + 1;
        std::vector<float> f;
        for (int q = 0; q < d->sets; q++) {
            f.push_back(d->coords[4 * q]);
            f.push_back(d->coords[n + 4 * q]);
        }
        firsts.push_back(f);
    }
    EXPECT_EQ(colors, (std::vector<int>{3, 2, 3}));
    // Material 2: zones (0, 1) then (1, 0), i outer.
    EXPECT_EQ(firsts[0], (std::vector<float>{0, 1, 1, 0}));
    // Material 1: zones (0, 0), (1, 1) and (2, 0). The zone of material 0 at (2, 1) is in none of
    // the sets.
    EXPECT_EQ(firsts[1], (std::vector<float>{0, 0, 1, 1, 2, 0}));
    EXPECT_EQ(firsts[2], firsts[0]);
}

}  // namespace

namespace {

// Closes the structure and returns pointers to the elements' data, not copies, so they have to be
// used before the drawing is reset.
std::vector<RuvFillAreaSetWData *> wdata_sets()
{
    PCloseStruct();
    std::vector<RuvFillAreaSetWData *> out;
    for (RuvElement *e = ruv_struct_first(1); e; e = e->next)
        if (e->type == RUV_EL_FILL_AREA_SET_DATA3)
            out.push_back(static_cast<RuvFillAreaSetWData *>(ruv_element_data(e)));
    return out;
}

// A collinear triangle has no normal of its own, so it takes that of the zone before it. Both
// drawn sets must therefore have a normal with z = 1.
TEST_F(MirBlocks, UcdZonesInSpaceKeepTheLastNormal)
{
    // Triangle in the plane z = 0 facing +z, then a collinear one, then a
    // zone of material 7 that is not listed.
    const float x[6] = {0, 1, 0, 2, 3, 4}, y[6] = {0, 0, 1, 0, 0, 0}, z[6] = {0, 0, 0, 0, 0, 0};
    // The third zone lists its nodes in the opposite sense and would face -z, so it would also
    // show up in the normal check if it were drawn.
    const int nodes[9] = {0, 1, 2, 3, 4, 5, 0, 2, 1}, cnt[1] = {3}, size[1] = {3};
    const int matlist[3] = {4, 4, 7}, mats[1] = {4};
    ASSERT_EQ(FillCleanZonesUcd3(x, y, z, 6, cnt, size, 1, nodes, 9, 0, 2, matlist, 3, mats, 1,
                                 nullptr, 0),
              0);
    auto sets = wdata_sets();
    ASSERT_EQ(sets.size(), 2u);
    for (auto *d : sets) {
        EXPECT_EQ(d->facet_flag, 2);
        EXPECT_EQ(d->facets[2], 1.0f);
        EXPECT_EQ(d->ends[0], 2);
    }
}

// Each face takes its material from the zone it belongs to, and the sets come out in the order of
// the material list.
TEST_F(MirBlocks, OuterFacesAsFanTriangles)
{
    const float x[5] = {0, 1, 1, 0, 5}, y[5] = {0, 0, 1, 1, 5}, z[5] = {0, 0, 0, 0, 0};
    const int nodes[7] = {0, 1, 2, 3, 0, 1, 4}, cnt[2] = {1, 1}, size[2] = {4, 3};
    // The quad face belongs to zone 1, of material 2, and the triangle to zone 0, of material 3.
    // Material 0 has no face and adds no set, which leaves two.
    const int zoneno[2] = {1, 0}, matlist[2] = {3, 2}, mats[3] = {0, 2, 3};
    ASSERT_EQ(FillCleanFacesUcd3(x, y, z, 5, nodes, 7, cnt, size, 2, zoneno, 2, matlist, 2, mats,
                                 3, nullptr, 0),
              0);
    auto sets = wdata_sets();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0]->sets, 2);  // material 2: the quad face as two triangles
    EXPECT_EQ(sets[1]->sets, 1);
    // Two triangles have 6 points, so the last index is 5: the corners on the quad's diagonal are
    // repeated.
    EXPECT_EQ(sets[0]->ends[1], 5);
    // Zone 9 does not exist among the 2 zones, so the call must fail with a message.
    const int bad[2] = {1, 9};
    testing::internal::CaptureStderr();
    EXPECT_EQ(FillCleanFacesUcd3(x, y, z, 5, nodes, 7, cnt, size, 2, bad, 2, matlist, 2, mats, 3,
                                 nullptr, 0),
              -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("outside"), std::string::npos);
}

}  // namespace

namespace {

// A multi-block object of the disc: a rectilinear quad block, a quad block
// without material, and a ucd block of triangles.
struct DiscObject {
    // The grid has to be declared first: members are initialised in order of declaration, and the
    // arrays below are sampled from it.
    Grid g = make_grid(12, 0);
    MatArrays qa = sample_quads(g, disc_material, 8);
    Ucd u = make_ucd(g, true);
    MatArrays ua = sample_ucd(g, u, disc_material, 8);
    DBquadmesh qm{}, bare{};
    DBmaterial qmat{}, umat{};
    DBucdmesh um{};
    DBzonelist zl{};
    QMD q{}, qbare{};
    UMD ub{};
    // The block without material comes first, so a plot has to pass over it and still draw the
    // block after it.
    QMD *qs[2] = {&qbare, &q};
    UMD *us[1] = {&ub};
    MWD w{};
    // Links the mesh and material structures to the vectors of this same object. A copy would
    // still point at the original's members, so it is to be used in place.
    DiscObject()
    {
        for (DBquadmesh *m : {&qm, &bare}) {
            m->coordtype = DB_COLLINEAR;
            m->datatype = DB_FLOAT;
            m->coords[0] = g.ax.data();
            m->coords[1] = g.ay.data();
            // 13 nodes bound 12 zones along each axis, and 12 is the index of the last node.
            m->dims[0] = m->dims[1] = 13;
            m->max_index[0] = m->max_index[1] = 12;
        }
        fill(&qmat, qa, 12, 12);
        q.mesh = &qm;
        q.mat = &qmat;
        qbare.mesh = &bare;
        // Unstructured zones form a plain list, described as a material array of nzones x 1.
        fill(&umat, ua, u.nzones, 1);
        zl.nzones = u.nzones;
        zl.nshapes = 1;
        zl.shapecnt = u.shapecnt.data();
        zl.shapesize = u.shapesize.data();
        zl.nodelist = u.nodelist.data();
        zl.lnodelist = static_cast<int>(u.nodelist.size());
        zl.max_index = u.nzones - 1;
        um.datatype = DB_FLOAT;
        um.coords[0] = g.x.data();
        um.coords[1] = g.y.data();
        um.nnodes = static_cast<int>(g.x.size());
        um.zones = &zl;
        ub.mesh = &um;
        ub.mat = &umat;
        w.nqmesh = 2;
        w.qmd = qs;
        w.numesh = 1;
        w.umd = us;
        w.nspace = w.ndims = 2;
    }
    // Lends the arrays to the material without copying them, so they must outlive it. The casts
    // are there because the structure's pointers are not const.
    static void fill(DBmaterial *m, const MatArrays &a, int nx, int ny)
    {
        m->dims[0] = nx;
        m->dims[1] = ny;
        m->stride[0] = 1;
        m->stride[1] = nx;
        m->matlist = const_cast<int *>(a.matlist.data());
        m->mixlen = a.mixlen();
        m->datatype = DB_FLOAT;
        m->mix_vf = const_cast<float *>(a.mix_vf.data());
        m->mix_next = const_cast<int *>(a.mix_next.data());
        m->mix_mat = const_cast<int *>(a.mix_mat.data());
    }
};

// Counts the elements by type; asking the map for an absent type gives 0. It also closes the
// structure, which line_colors does not do, so it has to be called first.
std::map<int, int> count_types()
{
    PCloseStruct();
    std::map<int, int> n;
    for (RuvElement *e = ruv_struct_first(1); e; e = e->next) n[e->type]++;
    return n;
}

std::vector<int> line_colors()
{
    std::vector<int> c;
    for (RuvElement *e = ruv_struct_first(1); e; e = e->next)
        if (e->type == RUV_EL_LINE_COLOR)
            c.push_back(static_cast<RuvIntData *>(ruv_element_data(e))->value);
    return c;
}

// The request is reused and changed between the parts, while the drawing is reset before each, so
// every count belongs to one plot only.
TEST_F(MirBlocks, SmatAndBndPicturesOfAnObject)
{
    DiscObject d;
    MirPlotRequest r{&d.w, kDiscMats, 2, 7, 1, 1.5f, nullptr, 0, 0, 0, 0, 0, 0.5f, nullptr};
    ASSERT_EQ(PlotSmat2(&r), 0);
    auto n = count_types();
    EXPECT_GT(n[RUV_EL_FILL_AREA], 50);       // mixed pieces, quad and ucd
    EXPECT_GT(n[RUV_EL_FILL_AREA_SET], 1);    // clean quads
    EXPECT_EQ(n[RUV_EL_LINE_COLOR], 0);

    drawn_reset();
    drawn_begin(1);
    r.clean = 1;
    ASSERT_EQ(PlotSmat2(&r), 0);
    n = count_types();
    EXPECT_GT(n[RUV_EL_FILL_AREA], 0);  // clean ucd zones only
    // With mixed zones left out, each clean ucd zone of a listed material is one fill area, while
    // clean quads are in fill area sets and do not count here.
    const int clean_ucd = std::count(d.ua.matlist.begin(), d.ua.matlist.end(), 1) +
                          std::count(d.ua.matlist.begin(), d.ua.matlist.end(), 2);
    EXPECT_EQ(n[RUV_EL_FILL_AREA], clean_ucd);

    // bnd with lc set: one colour; with lc off, each material's.
    drawn_reset();
    drawn_begin(1);
    ASSERT_EQ(PlotBoundary2(&r), 0);
    n = count_types();
    EXPECT_GT(n[RUV_EL_POLYLINE], 50);
    // The whole list is compared, so the colour must be set exactly once for all blocks and
    // materials.
    EXPECT_EQ(line_colors(), std::vector<int>{7});
    drawn_reset();
    drawn_begin(1);
    r.lc = -1;
    ASSERT_EQ(PlotBoundary2(&r), 0);
    // Called only to close the structure before the line colours are read; the counts are not
    // needed.
    count_types();
    std::vector<int> c = line_colors();
    // Colours may be set again for each block, so they are reduced to the distinct values: 2 and 3
    // for materials 1 and 2.
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
    EXPECT_EQ(c, (std::vector<int>{2, 3}));
    // The plot must leave collecting switched off when it returns.
    EXPECT_EQ(bnd_collecting, 0);
}

TEST_F(MirBlocks, BndPrintAppendsPerMaterialSections)
{
    DiscObject d;
    MirPlotRequest r{&d.w, kDiscMats, 2, -1, 1, 1.0f, nullptr, 0, 0, 0, 0, 0, 0.5f, nullptr};
    // The file name is fixed and plots append to it, so a leftover file would spoil both the check
    // that no file exists and the count.
    std::remove("bnd.output");
    ASSERT_EQ(PlotBoundary2(&r), 0);
    std::ifstream none("bnd.output");
    EXPECT_FALSE(none.good());
    bnd_print = 1;
    ASSERT_EQ(PlotBoundary2(&r), 0);
    ASSERT_EQ(PlotBoundary2(&r), 0);
    std::ifstream in("bnd.output");
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    size_t sections = 0;
    // The line break in the search text keeps a heading for material 10 or 11 from counting as one
    // for material 1.
    for (size_t at = s.find("# Material Number: 1\n"); at != std::string::npos;
         at = s.find("# Material Number: 1\n", at + 1))
        sections++;
    EXPECT_EQ(sections, 2u);  // a replot appends
    EXPECT_NE(s.find("# Material Number: 2\n"), std::string::npos);
    std::remove("bnd.output");
}

}  // namespace

namespace {

TEST_F(MirBlocks, OneZoneWideAndTallRanges)
{
    // A 1 x 12 column and a 12 x 1 row of a stripe's fractions: neighbour
    // values come from the zone's own column or row; pieces still add up.
    const int n = 12;
    std::vector<std::vector<std::pair<int, float>>> zones;
    for (int k = 0; k < n; k++) {
        // Runs from 0.5/12, about 0.04, to 11.5/12, about 0.96. It never reaches 0 or 1, so all 12
        // zones are mixed and their pieces must cover the whole unit square.
        const float f = (k + 0.5f) / n;
        zones.push_back({{1, f}, {2, 1 - f}});
    }
    const MatArrays a = make_material(zones);
    std::vector<float> axis(n + 1), unit = {0, 1};
    for (int k = 0; k <= n; k++) axis[k] = float(k) / n;
    for (bool wide : {true, false}) {
        drawn_reset();
        drawn_begin(1);
        // Swaps the axes so that the same 12 zones form a column first and then a row, the single
        // zone spanning 0 to 1 across.
        const float *x = wide ? unit.data() : axis.data(), *y = wide ? axis.data() : unit.data();
        const int nzx = wide ? 1 : n, nzy = wide ? n : 1;
        ASSERT_EQ(DrawMaterialInterfacesQuad(x, y, nzx + 1, 0, nzx, 0, nzy, a.matlist.data(), nzx,
                                             nzy, a.mix_mat.data(), a.mix_next.data(),
                                             a.mix_vf.data(), a.mixlen(), kDiscMats, 2, nullptr,
                                             0, 1, 1, 20, 0),
                  0);
        double total = 0;
        for (const Piece &p : read_fills()) total += p.area();
        EXPECT_NEAR(total, 1.0, 1e-5);
    }
}

TEST_F(MirBlocks, UcdZonesInSpaceArePartitionedInTheirPlane)
{
    const int n = 12;
    const Grid g = make_grid(n, 0);
    const Ucd u = make_ucd(g, false);
    const MatArrays a = sample_ucd(g, u, disc_material, 8);
    std::vector<float> z(g.x.size());
    // Tilts the grid into the plane z = x / 2, which stretches areas by sqrt(1 + 0.5 * 0.5), about
    // 1.118.
    for (size_t k = 0; k < z.size(); k++) z[k] = 0.5f * g.x[k];
    ASSERT_EQ(DrawMaterialInterfacesUcd(g.x.data(), g.y.data(), z.data(),
                                        static_cast<int>(g.x.size()), u.nzones,
                                        static_cast<int>(u.nodelist.size()), 1, u.shapecnt.data(),
                                        u.shapesize.data(), u.nodelist.data(), 0, u.nzones - 1,
                                        a.matlist.data(), a.mix_mat.data(), a.mix_next.data(),
                                        a.mix_vf.data(), a.mixlen(), kDiscMats, 2, nullptr, 0, 1,
                                        1, 0, 1),
              0);
    int mixed = 0;
    for (int e : a.matlist) mixed += e < 0;
    PCloseStruct();
    double total = 0;
    for (RuvElement *e = ruv_struct_first(1); e; e = e->next) {
        if (e->type != RUV_EL_FILL_AREA_SET_DATA3) continue;
        auto *d = static_cast<RuvFillAreaSetWData *>(ruv_element_data(e));
        // Only the first polygon of each element is measured, its point count being its last index
        // plus one.
        const int nv = d->ends[0] + 1;
        std::vector<float> px(nv), py(nv), pz(nv);
        for (int k = 0; k < nv; k++) {
            // Here the coordinates are interleaved as x, y, z per vertex, unlike the fill areas,
            // which keep all x before all y.
            px[k] = d->vertices[3 * k];
            py[k] = d->vertices[3 * k + 1];
            pz[k] = d->vertices[3 * k + 2];
            // Each vertex must lie on the tilted plane: cutting a zone may not move its pieces out
            // of it.
            EXPECT_NEAR(pz[k], 0.5f * px[k], 1e-6);
        }
        total += polygon_area3(nv, px.data(), py.data(), pz.data());
    }
    // Only mixed zones are drawn in this form here, so the total is their number times the flat
    // zone area times the stretch.
    EXPECT_NEAR(total, mixed * u.area[0] * std::sqrt(1.25), 1e-4 * total);
}

}  // namespace

namespace {

// A zone without area has nothing to share out between its materials. It must be skipped without
// failing the call or disturbing its neighbour, even when iterating.
TEST_F(MirBlocks, FlatUcdZonesAreLeftOut)
{
    // A mixed triangle of collinear nodes next to a mixed square.
    const float x[7] = {0, 1, 2, 0, 1, 1, 0}, y[7] = {0, 0, 0, 1, 1, 2, 2};
    // The triangle's nodes 0, 1 and 2 all lie on y = 0. The square 0, 1, 4, 3 shares the first two
    // of them and has area 1.
    const int nodes[7] = {0, 1, 2, 0, 1, 4, 3}, cnt[2] = {1, 1}, size[2] = {3, 4};
    const MatArrays a = make_material({{{1, 0.5f}, {2, 0.5f}}, {{1, 0.3f}, {2, 0.7f}}});
    ASSERT_EQ(DrawMaterialInterfacesUcd(x, y, nullptr, 7, 2, 7, 2, cnt, size, nodes, 0, 1,
                                        a.matlist.data(), a.mix_mat.data(), a.mix_next.data(),
                                        a.mix_vf.data(), a.mixlen(), kDiscMats, 2, nullptr, 0, 1,
                                        1, 5, 0),
              0);
    double total = 0;
    for (const Piece &p : read_fills()) {
        total += p.area();
        for (double v : p.y) EXPECT_GE(v, 0.0);
    }
    EXPECT_NEAR(total, 1.0, 1e-5);  // the square only
}

}  // namespace
