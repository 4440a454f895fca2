// The cut-case tables: sizes, the known rows, and for every case of every
// shape the properties each polygon must have.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/operators/slice_cases.h"

namespace {

using Poly = std::vector<int>;

// A polygon written from its smallest edge number, so that rows can be
// compared whatever vertex a polygon starts with.
Poly canonical(Poly p)
{
    // Rotating keeps the cyclic order, so the winding still counts: 4 1 9 becomes 1 9 4, while the
    // same triangle run the other way becomes 1 4 9 and compares unequal.
    std::rotate(p.begin(), std::min_element(p.begin(), p.end()), p.end());
    return p;
}

// The polygons of a case may come in any order, so they are compared as a multiset, which still
// tells a polygon given twice from one given once.
std::multiset<Poly> polys(const SliceCase &c)
{
    std::multiset<Poly> out;
    // Only the first nverts[p] entries of a row of edges belong to polygon p.
    for (int p = 0; p < c.npolys; p++)
        out.insert(canonical(Poly(c.edges[p], c.edges[p] + c.nverts[p])));
    return out;
}

// "3 1 4 / 2 5 6" -> polygons.
std::multiset<Poly> parse(const std::string &row)
{
    std::multiset<Poly> out;
    std::stringstream all(row);
    std::string part;
    // An empty row yields no parts and so no polygons. The blanks around a slash are skipped when
    // the numbers are read.
    while (std::getline(all, part, '/')) {
        std::stringstream in(part);
        Poly p;
        int e;
        while (in >> e)
            p.push_back(e);
        out.insert(canonical(p));
    }
    return out;
}

TEST(SliceCases, HexTableSizesAndTellingRows)
{
    const SliceCase *hex = SliceHexCases();
    // Indexed by polygon count, 0 to 4. The expected counts below add up to all the cases: 2 + 162
    // + 82 + 8 + 2 = 256.
    int by_count[5] = {0, 0, 0, 0, 0};
    for (int c = 0; c < 256; c++)
        by_count[hex[c].npolys]++;
    EXPECT_EQ(by_count[0], 2);
    EXPECT_EQ(by_count[1], 162);
    EXPECT_EQ(by_count[2], 82);
    EXPECT_EQ(by_count[3], 8);
    EXPECT_EQ(by_count[4], 2);
    // Keyed by case code, in which bit n is set when corner n is positive. Codes 1 and 254 are
    // complements: they cut the same three edges, but the polygon runs the other way round.
    const std::map<int, std::string> rows = {
        {1, "4 1 9"},
        {3, "4 2 10 9"},
        {5, "2 3 12 / 4 1 9"},
        {15, "12 10 9 11"},
        {23, "4 3 12 10 5 8"},
        {60, "2 4 11 12 / 10 6 8 9"},
        {90, "3 4 11 / 1 2 10 / 6 12 7 / 5 8 9"},
        {199, "4 3 11 8 6 10 9"},
        {254, "1 4 9"},
    };
    for (const auto &[code, row] : rows)
        EXPECT_EQ(polys(hex[code]), parse(row)) << "case " << code;
}

TEST(SliceCases, SmallShapesEqualTheirTables)
{
    // In these lists a row's position is its case code, so rows must not be moved or left out.
    const std::vector<std::string> tet = {"", "3 1 4", "1 2 5", "3 2 5 4", "2 3 6", "2 1 4 6", "1 3 6 5", "5 4 6",
                                          "4 5 6", "3 1 5 6", "1 2 6 4", "3 2 6", "2 3 4 5", "2 1 5", "1 3 4", ""};
    // A complement need not be the same polygons reversed: case 5 gives two triangles, and case
    // 26, its complement in five bits, joins the same six edges into one hexagon.
    const std::vector<std::string> pyramid = {
        "", "4 1 5", "1 2 6", "4 2 6 5", "2 3 7", "2 3 7 / 4 1 5", "1 3 7 6", "4 3 7 6 5", "3 4 8",
        "3 1 5 8", "1 2 6 / 3 4 8", "3 2 6 5 8", "2 4 8 7", "2 1 5 8 7", "1 4 8 7 6", "6 5 8 7",
        "5 6 7 8", "4 1 6 7 8", "1 2 7 8 5", "4 2 7 8", "2 3 8 5 6", "2 3 8 4 1 6", "1 3 8 5", "4 3 8",
        "3 4 5 6 7", "3 1 6 7", "1 2 7 3 4 5", "3 2 7", "2 4 5 6", "2 1 6", "1 4 5", ""};
    const std::vector<std::string> prism = {
        "", "4 1 5", "1 2 6", "4 2 6 5", "2 3 7", "2 3 7 / 4 1 5", "1 3 7 6", "4 3 7 6 5", "3 4 8",
        "3 1 5 8", "1 2 6 / 3 4 8", "3 2 6 5 8", "2 4 8 7", "2 1 5 8 7", "1 4 8 7 6", "8 7 6 5",
        "9 8 5", "4 1 9 8", "1 2 6 / 9 8 5", "4 2 6 9 8", "2 3 7 / 9 8 5", "2 3 7 / 4 1 9 8",
        "1 3 7 6 / 9 8 5", "4 3 7 6 9 8", "3 4 5 9", "3 1 9", "1 2 6 / 3 4 5 9", "3 2 6 9",
        "2 4 5 9 7", "2 1 9 7", "1 4 5 9 7 6", "9 7 6", "7 9 6", "4 1 5 / 7 9 6", "1 2 7 9",
        "4 2 7 9 5", "2 3 9 6", "2 3 9 6 / 4 1 5", "1 3 9", "4 3 9 5", "3 4 8 / 7 9 6",
        "3 1 5 8 / 7 9 6", "1 2 7 9 / 3 4 8", "3 2 7 9 5 8", "2 4 8 9 6", "2 1 5 8 9 6", "1 4 8 9",
        "8 9 5", "7 8 5 6", "4 1 6 7 8", "1 2 7 8 5", "4 2 7 8", "2 3 8 5 6", "2 3 8 4 1 6", "1 3 8 5",
        "4 3 8", "3 4 5 6 7", "3 1 6 7", "1 2 7 3 4 5", "3 2 7", "2 4 5 6", "2 1 6", "1 4 5", ""};
    struct Shape {
        const SliceCase *table;
        // A reference to one of the lists above, which outlive the loop.
        const std::vector<std::string> &rows;
    };
    for (const Shape &s : {Shape{SliceTetCases(), tet}, Shape{SlicePyramidCases(), pyramid},
                           Shape{SlicePrismCases(), prism}}) {
        // The list's length sets how many cases are compared: 16, 32 and 64.
        for (std::size_t c = 0; c < s.rows.size(); c++) {
            std::multiset<Poly> want = s.rows[c].empty() ? std::multiset<Poly>{} : parse(s.rows[c]);
            EXPECT_EQ(polys(s.table[c]), want) << "case " << c << " of a " << s.rows.size() << "-case table";
        }
    }
}

// Checks the tables against the shape's own corners and edges instead of written rows, so it also
// covers the hexahedron cases not listed above.
TEST(SliceCases, EveryPolygonUsesTheCutEdgesAndFacesItsPositiveCorners)
{
    for (SliceShape shape : {SLICE_TET, SLICE_PYRAMID, SLICE_PRISM, SLICE_HEX}) {
        const SliceShapeInfo &info = slice_shape(shape);
        for (int code = 0; code < info.ncases; code++) {
            SCOPED_TRACE(testing::Message() << "shape " << shape << " case " << code);
            const SliceCase &c = info.cases[code];
            auto sign = [&](int corner) { return (code >> corner) & 1; };
            std::multiset<int> used;
            for (int p = 0; p < c.npolys; p++) {
                // Asserted, not expected, because the code below divides by the vertex count and
                // needs three points for a normal.
                ASSERT_GE(c.nverts[p], 3);
                float mid[12][3], centre[3] = {0, 0, 0}, pos[3] = {0, 0, 0};
                int m = c.nverts[p];
                for (int v = 0; v < m; v++) {
                    // The tables number edges from 1, while info.edge is indexed from 0.
                    int e = c.edges[p][v] - 1;
                    used.insert(e);
                    int a = info.edge[e][0], b = info.edge[e][1];
                    // On a cut edge exactly one end is positive. An edge that is not cut would be
                    // caught by the comparison of used and cut edges at the end.
                    int positive = sign(a) ? a : b;
                    for (int k = 0; k < 3; k++) {
                        // Any point strictly between the ends would be a possible crossing; the
                        // midpoint stands for it, since a case depends on signs alone.
                        mid[v][k] = 0.5f * (info.corner[a][k] + info.corner[b][k]);
                        centre[k] += mid[v][k] / m;
                        pos[k] += info.corner[positive][k] / m;
                    }
                }
                // Sum of the triangle-fan normals about the centre.
                float n[3] = {0, 0, 0};
                for (int v = 0; v < m; v++) {
                    // The modulo closes the polygon, joining its last vertex to the first.
                    const float *p0 = mid[v], *p1 = mid[(v + 1) % m];
                    float a[3] = {p0[0] - centre[0], p0[1] - centre[1], p0[2] - centre[2]};
                    float b[3] = {p1[0] - centre[0], p1[1] - centre[1], p1[2] - centre[2]};
                    n[0] += a[1] * b[2] - a[2] * b[1];
                    n[1] += a[2] * b[0] - a[0] * b[2];
                    n[2] += a[0] * b[1] - a[1] * b[0];
                }
                // Positive when the normal points from the polygon's centre towards the mean of
                // the positive ends. Reversing the vertex order negates n, and with it this value.
                float side = n[0] * (pos[0] - centre[0]) + n[1] * (pos[1] - centre[1]) + n[2] * (pos[2] - centre[2]);
                EXPECT_GT(side, 0.0f) << "polygon " << p;
            }
            std::multiset<int> cut;
            for (int e = 0; e < info.nedges; e++)
                if (sign(info.edge[e][0]) != sign(info.edge[e][1]))
                    cut.insert(e);
            // Each cut edge must be used exactly once over all polygons of the case: a missing,
            // repeated or uncut edge makes the multisets differ. With all corners of one sign both
            // are empty.
            EXPECT_EQ(used, cut);
        }
    }
}

}  // namespace
