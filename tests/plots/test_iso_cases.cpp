// The case tables: the rows written out below must stand in the tables as
// they are; every row names exactly its crossed edges; the counts follow
// the rows; the oriented rows keep each row's triples and face increasing
// values.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/plots/kernels.h"
#include "engine/plots/shapes.h"

namespace {

using Row = std::vector<int>;

// Reads a row up to its first zero. Edge numbers start at 1, so zero can only be the end mark, and
// the ISO_ROW_LEN bound stops the loop on a row without one. Row 1 gives {1, 3}; an uncut cell
// gives an empty vector.
std::vector<int> row_of(int index)
{
    std::vector<int> r;
    for (int k = 0; k < ISO_ROW_LEN && iso_cases[index][k]; k++) r.push_back(iso_cases[index][k]);
    return r;
}

// One expected row. The table index is offset + code, where offset is the first row of a cell
// shape and bit k of code stands for corner k being set.
struct Fixed {
    int offset;
    int code;
    Row row;
};

TEST(IsoCases, GivenRowsStandAsWritten)
{
    // Each shape with c corners takes 2^c rows, so the offsets add up: 0, then 8 after 2^3, 24
    // after 2^4, 40 after another 2^4, 72 after 2^5 and 136 after 2^6. Rows below 24 list edge
    // numbers in pairs, the ends of line segments; later rows list them in threes, the corners of
    // triangles. The code with no corner set and the code with every corner set cut nothing and
    // are empty.
    std::vector<Fixed> fixed = {
        // triangle
        {0, 0, {}}, {0, 1, {1, 3}}, {0, 2, {1, 2}}, {0, 3, {2, 3}}, {0, 4, {2, 3}},
        {0, 5, {1, 2}}, {0, 6, {1, 3}}, {0, 7, {}},
        // quadrilateral
        {8, 0, {}}, {8, 1, {1, 4}}, {8, 2, {1, 2}}, {8, 3, {2, 4}}, {8, 4, {2, 3}},
        {8, 5, {1, 2, 3, 4}}, {8, 6, {1, 3}}, {8, 7, {3, 4}}, {8, 8, {3, 4}}, {8, 9, {1, 3}},
        {8, 10, {1, 4, 2, 3}}, {8, 11, {2, 3}}, {8, 12, {2, 4}}, {8, 13, {1, 2}},
        {8, 14, {1, 4}}, {8, 15, {}},
        // tetrahedron
        {24, 0, {}}, {24, 1, {3, 4, 1}}, {24, 2, {5, 2, 1}}, {24, 3, {5, 2, 3, 4, 5, 3}},
        {24, 4, {2, 6, 3}}, {24, 5, {1, 2, 6, 4, 1, 6}}, {24, 6, {6, 3, 1, 5, 6, 1}},
        {24, 7, {5, 6, 4}}, {24, 8, {6, 5, 4}}, {24, 9, {1, 3, 6, 5, 1, 6}},
        {24, 10, {6, 2, 1, 6, 1, 4}}, {24, 11, {6, 2, 3}}, {24, 12, {3, 2, 5, 4, 3, 5}},
        {24, 13, {5, 1, 2}}, {24, 14, {4, 3, 1}}, {24, 15, {}},
        // pyramid
        {40, 0, {}}, {40, 1, {4, 1, 5}}, {40, 2, {1, 2, 6}}, {40, 3, {4, 6, 5, 2, 6, 4}},
        {40, 4, {2, 3, 7}}, {40, 5, {4, 1, 5, 2, 3, 7}}, {40, 6, {1, 7, 6, 3, 7, 1}},
        {40, 7, {4, 6, 5, 3, 6, 4, 3, 7, 6}}, {40, 8, {8, 3, 4}}, {40, 9, {8, 1, 5, 3, 1, 8}},
        {40, 10, {1, 2, 6, 8, 3, 4}}, {40, 11, {3, 5, 8, 2, 5, 3, 2, 6, 5}},
        {40, 12, {2, 8, 7, 4, 8, 2}}, {40, 13, {2, 8, 7, 1, 8, 2, 5, 8, 1}},
        {40, 14, {4, 8, 7, 1, 7, 6, 1, 4, 7}}, {40, 15, {7, 6, 8, 8, 6, 5}},
        {40, 16, {8, 6, 7, 5, 6, 8}}, {40, 17, {1, 6, 4, 4, 6, 8, 8, 6, 7}},
        {40, 18, {2, 7, 1, 1, 7, 5, 7, 8, 5}}, {40, 19, {2, 7, 4, 4, 7, 8}},
        {40, 20, {3, 6, 2, 3, 8, 6, 8, 5, 6}}, {40, 21, {3, 6, 2, 3, 8, 6, 4, 6, 8, 4, 1, 6}},
        {40, 22, {3, 8, 5, 3, 5, 1}}, {40, 23, {4, 3, 8}}, {40, 24, {4, 7, 3, 7, 5, 6, 4, 5, 7}},
        {40, 25, {1, 7, 3, 1, 6, 7}}, {40, 26, {4, 5, 7, 4, 7, 3, 1, 7, 5, 1, 2, 7}},
        {40, 27, {2, 7, 3}}, {40, 28, {2, 5, 6, 2, 4, 5}}, {40, 29, {1, 6, 2}},
        {40, 30, {4, 5, 1}}, {40, 31, {}},
        // prism
        {72, 0, {}}, {72, 1, {1, 4, 5}}, {72, 3, {2, 4, 5, 2, 5, 6}},
        {72, 7, {4, 5, 6, 6, 7, 3, 6, 3, 4}}, {72, 16, {5, 8, 9}}, {72, 24, {3, 4, 9, 4, 9, 5}},
        {72, 25, {1, 3, 9}}, {72, 31, {6, 7, 9}}, {72, 32, {6, 7, 9}}, {72, 62, {1, 5, 4}},
        {72, 63, {}},
        // hexahedron
        {136, 0, {}}, {136, 1, {1, 9, 4}}, {136, 3, {2, 10, 9, 2, 9, 4}},
        {136, 5, {1, 9, 4, 2, 3, 12}}, {136, 7, {3, 9, 4, 3, 12, 9, 12, 10, 9}},
        {136, 15, {10, 9, 12, 12, 9, 11}}, {136, 60, {10, 6, 9, 9, 6, 8, 12, 2, 4, 12, 4, 11}},
        // 90 and 123 mended: 90 cut its unset corners off where 165, on the
        // same faces turned, cuts the set ones; 123 ran through the cell.
        {136, 90, {1, 2, 10, 5, 8, 9, 3, 4, 11, 6, 12, 7}},
        {136, 123, {11, 3, 2, 11, 2, 8, 12, 7, 2, 7, 8, 2}},
        {136, 165, {1, 9, 4, 7, 11, 8, 2, 3, 12, 5, 10, 6}}, {136, 254, {1, 4, 9}},
        {136, 255, {}},
    };
    // The vectors are compared in order, so a row that names the right edges in another sequence
    // fails too.
    for (const Fixed &f : fixed)
        EXPECT_EQ(row_of(f.offset + f.code), f.row) << "row " << f.offset << "+" << f.code;
    // A zero in the last place of every row guarantees that a reader who stops at zero stays
    // inside the row.
    for (int r = 0; r < ISO_CASE_ROWS; r++) EXPECT_EQ(iso_cases[r][ISO_ROW_LEN - 1], 0) << r;
}

// One block of rows for one shape. group is 2 for segment ends and 3 for triangle corners.
// count_offset is where the shape starts in iso_tri_counts, which begins with the tetrahedron,
// hence offset - 24 (prism: 72 - 24 = 48); -1 marks the flat shapes, which have no counts there.
struct Table {
    int offset, ncorners, group, count_offset;
    const int (*edges)[2];
};

TEST(IsoCases, EveryRowNamesExactlyItsCrossedEdges)
{
    const Table tables[] = {
        {0, 3, 2, -1, kvx_shapes::TRI_EDGES},
        {8, 4, 2, -1, kvx_shapes::QUAD_EDGES},
        {24, 4, 3, 0, kvx_shapes::TET.edges},
        {40, 5, 3, 16, kvx_shapes::PYRAMID.edges},
        {72, 6, 3, 48, kvx_shapes::PRISM.edges},
        {136, 8, 3, 112, kvx_shapes::HEX.edges},
    };
    // Edge counts in the order of the entries in tables; t walks both together, so a shape added
    // to one must be added at the same place in the other.
    const int nedges[] = {3, 4, 6, 8, 9, 12};
    int t = 0;
    for (const Table &tb : tables) {
        for (int code = 0; code < (1 << tb.ncorners); code++) {
            std::vector<int> row = row_of(tb.offset + code);
            std::set<int> named(row.begin(), row.end()), crossed;
            // An edge is crossed when exactly one of its two corners is set. Tetrahedron code 1
            // sets corner 0 only, which crosses edges 0-1, 2-0 and 0-3, numbers 1, 3 and 4, and
            // the row is {3, 4, 1}. The + 1 turns the array index into the edge number used in the
            // rows.
            for (int e = 0; e < nedges[t]; e++)
                if (((code >> tb.edges[e][0]) & 1) != ((code >> tb.edges[e][1]) & 1))
                    crossed.insert(e + 1);
            EXPECT_EQ(named, crossed) << "table " << t << " code " << code;
            EXPECT_EQ(row.size() % tb.group, 0u);
            // At most two segments or five triangles to a cell.
            EXPECT_LE(row.size(), tb.group == 2 ? 4u : 15u);
            if (tb.count_offset >= 0) {
                EXPECT_EQ(iso_tri_counts[tb.count_offset + code],
                          static_cast<int>(row.size() / 3));
            }
        }
        t++;
    }
}

TEST(IsoCases, OrientedRowsKeepTheTriples)
{
    // Starts at ISO_TET_CASES because the flat shapes' rows hold pairs, which cannot be read as
    // triples.
    for (int r = ISO_TET_CASES; r < ISO_CASE_ROWS; r++) {
        const int *o = iso_oriented_row(r);
        // Runs over the zero padding as well, so an oriented row must end where the plain one
        // does. With the same three numbers and the same first one, the only change open to a
        // triple is a swap of its last two, which reverses its winding.
        for (int k = 0; k < 3 * ISO_MAX_TRIS; k += 3) {
            std::multiset<int> a(iso_cases[r] + k, iso_cases[r] + k + 3), b(o + k, o + k + 3);
            EXPECT_EQ(a, b) << r;
            EXPECT_EQ(o[k], iso_cases[r][k]) << r;
        }
    }
    // Within a row, triangles sharing an edge run it in opposite directions.
    for (int r = ISO_TET_CASES; r < ISO_CASE_ROWS; r++) {
        // Stores each triangle side as a (from, to) pair. Two neighbours wound alike run their
        // shared side in opposite directions, so a pair that is already in the set means one of
        // them is flipped. In {5, 2, 3, 4, 5, 3} the first triangle runs 3 to 5 and the second 5
        // to 3.
        const int *o = iso_oriented_row(r);
        std::set<std::pair<int, int>> directed;
        for (int k = 0; k < 3 * ISO_MAX_TRIS && o[k]; k += 3)
            for (int v = 0; v < 3; v++)
                EXPECT_TRUE(directed.insert({o[k + v], o[k + (v + 1) % 3]}).second) << "row " << r;
    }
    // The mended rows: prism rows 31 and 32 share one triple, which must
    // face opposite ways; hexahedron rows as given already face up.
    const int *r31 = iso_oriented_row(ISO_PRISM_CASES + 31), *r32 = iso_oriented_row(ISO_PRISM_CASES + 32);
    // Same first edge and the other two exchanged: the same triangle with reversed winding. Codes
    // 31 and 32 are complements (31 + 32 = 63), so set and unset corners trade places and "up the
    // field" turns round.
    EXPECT_EQ(r31[0], r32[0]);
    EXPECT_EQ(r31[1], r32[2]);
    EXPECT_EQ(r31[2], r32[1]);
    for (int code : {1, 3, 5, 7, 15, 60, 90, 123, 165, 254})
        for (int k = 0; k < ISO_ROW_LEN; k++)
            EXPECT_EQ(iso_oriented_row(ISO_HEX_CASES + code)[k], iso_cases[ISO_HEX_CASES + code][k]);
}

}  // namespace

namespace {

// Expected edges of a shape in numbered order, entry e being edge e + 1, and a sample cell to test
// the geometry on.
struct ShapeRow {
    const kvx_shapes::Shape *shape;
    std::vector<std::pair<int, int>> edges;
    std::vector<std::vector<float>> corners;  // a cell of positive handedness
};

TEST(Shapes, EdgesAsNumberedFacesTurnedInwardAndHanded)
{
    const ShapeRow rows[] = {
        {&kvx_shapes::TET,
         {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}},
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {&kvx_shapes::PYRAMID,
         {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 4}, {2, 4}, {3, 4}},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {.5f, .5f, 1}}},
        // Quadrilateral base 0-3; corner 4 over edge 0-3, corner 5 over 1-2.
        {&kvx_shapes::PRISM,
         {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5}, {2, 5}, {3, 4}, {4, 5}},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, .5f, 1}, {1, .5f, 1}}},
        // Edge 11 is (3,7) and edge 12 is (2,6).
        {&kvx_shapes::HEX,
         {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5},
          {3, 7}, {2, 6}},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
    };
    for (const ShapeRow &r : rows) {
        const kvx_shapes::Shape &s = *r.shape;
        ASSERT_EQ(s.nedges, static_cast<int>(r.edges.size()));
        std::set<std::pair<int, int>> edges;
        for (int e = 0; e < s.nedges; e++) {
            // Order and direction both count here: the case rows refer to edges by number, so a
            // reordered list would put vertices on the wrong edges.
            EXPECT_EQ(std::make_pair(s.edges[e][0], s.edges[e][1]), r.edges[e]) << s.type << " edge " << e + 1;
            // Kept without direction for the face check below, since a face may run an edge either
            // way.
            edges.insert({std::min(s.edges[e][0], s.edges[e][1]), std::max(s.edges[e][0], s.edges[e][1])});
        }
        // The mean of the corners lies inside these convex cells, which makes it the reference for
        // telling inward from outward.
        float centre[3] = {0, 0, 0};
        for (const auto &c : r.corners)
            for (int k = 0; k < 3; k++) centre[k] += c[k] / s.ncorners;
        int face_edges = 0;
        for (int f = 0; f < s.nfaces; f++) {
            const int n = s.face_size[f];
            // nrm sums Newell's formula over the face's sides, giving a right-hand normal of twice
            // the face's area for three or four corners alike. Its dot product with the direction
            // from cell centre to face centre is negative when it points inward.
            float nrm[3] = {0, 0, 0}, fc[3] = {0, 0, 0};
            for (int k = 0; k < n; k++) {
                const auto &a = r.corners[s.faces[f][k]], &b = r.corners[s.faces[f][(k + 1) % n]];
                nrm[0] += (a[1] - b[1]) * (a[2] + b[2]);
                nrm[1] += (a[2] - b[2]) * (a[0] + b[0]);
                nrm[2] += (a[0] - b[0]) * (a[1] + b[1]);
                for (int c = 0; c < 3; c++) fc[c] += a[c] / n;
                const int lo = std::min(s.faces[f][k], s.faces[f][(k + 1) % n]);
                const int hi = std::max(s.faces[f][k], s.faces[f][(k + 1) % n]);
                EXPECT_TRUE(edges.count({lo, hi})) << s.type << " face " << f;
                face_edges++;
            }
            // As the data library lists them: right-hand normals inward.
            EXPECT_LT(nrm[0] * (fc[0] - centre[0]) + nrm[1] * (fc[1] - centre[1]) +
                          nrm[2] * (fc[2] - centre[2]), 0) << s.type << " face " << f;
        }
        // In a closed solid each edge borders two faces: the hexahedron has 6 * 4 = 24 face sides
        // for 12 edges, the prism 3 * 4 + 2 * 3 = 18 for 9.
        EXPECT_EQ(face_edges, 2 * s.nedges) << s.type;  // a closed solid
        // Vector from the first hand corner to corner c of the four. The determinant of the three
        // vectors is positive when they form a right-handed set, as unit vectors along x, y and z
        // do with the value 1.
        auto p = [&](int c, int k) { return r.corners[s.hand[c]][k] - r.corners[s.hand[0]][k]; };
        const float det = p(1, 0) * (p(2, 1) * p(3, 2) - p(2, 2) * p(3, 1)) +
                          p(1, 1) * (p(2, 2) * p(3, 0) - p(2, 0) * p(3, 2)) +
                          p(1, 2) * (p(2, 0) * p(3, 1) - p(2, 1) * p(3, 0));
        EXPECT_GT(det, 0) << s.type;
        // Compares addresses: both lookups must return the shared shape object itself, not an
        // equal copy.
        EXPECT_EQ(kvx_shapes::shape_of_type(s.type), &s);
        EXPECT_EQ(kvx_shapes::shape_of_size(s.ncorners), &s);
    }
    EXPECT_EQ(kvx_shapes::shape_of_type(37), nullptr);
}

}  // namespace
