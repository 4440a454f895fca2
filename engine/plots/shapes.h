// The solid cell shapes of the plot kernels: corners, edges and faces of
// the tetrahedron, pyramid, prism and hexahedron, in the corner order of the
// data library's zone lists (pyramid: base 0-3, apex 4; prism: quadrilateral
// base 0-3, corner 4 over the base edge 0-3, corner 5 over 1-2).
//
// Edges are numbered from 1 in the case tables (edge e is edges[e - 1]);
// faces are cycles of corners as the data library lists them: in a cell of
// positive handedness (see hand) their right-hand normal points into the
// cell, so seen from outside they turn clockwise.  The iso-surface, contour, face-table and zone
// adjacency code all index this one table.
#ifndef KVX_PLOTS_SHAPES_H
#define KVX_PLOTS_SHAPES_H

namespace kvx_shapes {

constexpr int MAX_CORNERS = 8;
constexpr int MAX_EDGES = 12;
constexpr int MAX_FACES = 6;
constexpr int MAX_FACE_CORNERS = 4;

// Zone shape type codes of the data library.
constexpr int TYPE_TET = 34, TYPE_PYRAMID = 35, TYPE_PRISM = 36, TYPE_HEX = 38;

struct Shape {
    int type;                                   // zone shape type code
    int ncorners;
    int nedges;
    int edges[MAX_EDGES][2];                    // corner pairs, case-table numbering
    int nfaces;
    int face_size[MAX_FACES];                   // 3 or 4
    int faces[MAX_FACES][MAX_FACE_CORNERS];     // cycles, normals inward
    int case_offset;                            // first row in the iso case block
    int count_offset;                           // first entry in iso_tri_counts
    int hand[4];  // corners o, a, b, c: (a - o) . ((b - o) x (c - o)) > 0 in a
                  // cell of positive handedness, as the case rows assume
};

constexpr Shape TET = {
    TYPE_TET, 4, 6,
    {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}},
    4, {3, 3, 3, 3},
    {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}},
    24, 0, {0, 1, 2, 3}};

constexpr Shape PYRAMID = {
    TYPE_PYRAMID, 5, 8,
    {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 4}, {2, 4}, {3, 4}},
    5, {4, 3, 3, 3, 3},
    {{0, 1, 2, 3}, {0, 4, 1}, {1, 4, 2}, {2, 4, 3}, {3, 4, 0}},
    40, 16, {0, 1, 3, 4}};

constexpr Shape PRISM = {
    TYPE_PRISM, 6, 9,
    {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5}, {2, 5}, {3, 4}, {4, 5}},
    5, {4, 4, 4, 3, 3},
    {{0, 1, 2, 3}, {3, 2, 5, 4}, {4, 5, 1, 0}, {3, 4, 0}, {1, 5, 2}},
    72, 48, {0, 1, 3, 4}};

// Edge 11 is (3,7) and edge 12 is (2,6), in that order.
constexpr Shape HEX = {
    TYPE_HEX, 8, 12,
    {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4},
     {0, 4}, {1, 5}, {3, 7}, {2, 6}},
    6, {4, 4, 4, 4, 4, 4},
    {{0, 1, 2, 3}, {1, 5, 6, 2}, {5, 4, 7, 6}, {4, 0, 3, 7}, {0, 4, 5, 1}, {3, 2, 6, 7}},
    136, 112, {0, 1, 3, 4}};

// The shape of a zone shape type code, or none.
inline const Shape *shape_of_type(int type)
{
    switch (type) {
    case TYPE_TET: return &TET;
    case TYPE_PYRAMID: return &PYRAMID;
    case TYPE_PRISM: return &PRISM;
    case TYPE_HEX: return &HEX;
    default: return nullptr;
    }
}

// The shape of a zone of n nodes (4, 5, 6, 8), or none.
inline const Shape *shape_of_size(int n)
{
    switch (n) {
    case 4: return &TET;
    case 5: return &PYRAMID;
    case 6: return &PRISM;
    case 8: return &HEX;
    default: return nullptr;
    }
}

// The 2-D cells of the contour kernels.
constexpr int TRI_EDGES[3][2] = {{0, 1}, {1, 2}, {2, 0}};
constexpr int QUAD_EDGES[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
constexpr int TRI_CASE_OFFSET = 0, QUAD_CASE_OFFSET = 8;

}  // namespace kvx_shapes

#endif
