// The solid cell shapes of the plot kernels: the zone shapes of
// engine/data/zone_shapes.h (corners, edges, faces with inward normals, the
// reference zone) with where their rows start in the iso-surface case
// tables and the corners by which their handedness is told.
//
// Edges are numbered from 1 in the case tables (edge e is edges[e - 1]).
// The iso-surface, contour, face-table and zone adjacency code all index
// these shapes.
#ifndef KVX_PLOTS_SHAPES_H
#define KVX_PLOTS_SHAPES_H

#include "engine/data/zone_shapes.h"

namespace kvx_shapes {

struct Shape : ZoneShape {
    int case_offset;                            // first row in the iso case block
    int count_offset;                           // first entry in iso_tri_counts
    int hand[4];  // corners o, a, b, c: (a - o) . ((b - o) x (c - o)) > 0 in a
                  // cell of positive handedness, as the case rows assume
};

constexpr Shape TET = {ZONE_TET, 24, 0, {0, 1, 2, 3}};
constexpr Shape PYRAMID = {ZONE_PYRAMID, 40, 16, {0, 1, 3, 4}};
constexpr Shape PRISM = {ZONE_PRISM, 72, 48, {0, 1, 3, 4}};
constexpr Shape HEX = {ZONE_HEX, 136, 112, {0, 1, 3, 4}};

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
