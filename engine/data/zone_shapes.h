// The solid zone shapes of a zone list: tetrahedron, pyramid, prism and
// hexahedron, with their corners in the order of the zone list (pyramid:
// base 0-3, apex 4; prism: quadrilateral base 0-3, corner 4 over the base
// edge 0-3, corner 5 over 1-2), their edges, their faces and a reference
// zone.  The one table of them: the iso-surface, contour, face-list and
// adjacency kernels, the slicers and the material interfaces read their
// shapes here, each in the face order and orientation it needs.
//
// Faces are cycles of corners: in a zone of positive handedness (the
// reference zone is one) the right-hand normal of each points into the
// zone, so seen from outside it turns clockwise.
#ifndef KVX_ENGINE_DATA_ZONE_SHAPES_H
#define KVX_ENGINE_DATA_ZONE_SHAPES_H

namespace kvx_shapes {

constexpr int MAX_CORNERS = 8;
constexpr int MAX_EDGES = 12;
constexpr int MAX_FACES = 6;
constexpr int MAX_FACE_CORNERS = 4;

// Zone shape type codes of the data library.
constexpr int TYPE_TET = 34, TYPE_PYRAMID = 35, TYPE_PRISM = 36, TYPE_HEX = 38;

struct ZoneShape {
    int type;                                   // zone shape type code
    int ncorners;
    int nedges;
    int edges[MAX_EDGES][2];                    // corner pairs; the case tables number them from 1
    int nfaces;
    int face_size[MAX_FACES];                   // 3 or 4
    int faces[MAX_FACES][MAX_FACE_CORNERS];     // cycles, normals inward
    float corner[MAX_CORNERS][3];               // the reference zone
};

constexpr ZoneShape ZONE_TET = {
    TYPE_TET, 4, 6,
    {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}},
    4, {3, 3, 3, 3},
    {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}},
    {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

constexpr ZoneShape ZONE_PYRAMID = {
    TYPE_PYRAMID, 5, 8,
    {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 4}, {2, 4}, {3, 4}},
    5, {4, 3, 3, 3, 3},
    {{0, 1, 2, 3}, {0, 4, 1}, {1, 4, 2}, {2, 4, 3}, {3, 4, 0}},
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}}};

constexpr ZoneShape ZONE_PRISM = {
    TYPE_PRISM, 6, 9,
    {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5}, {2, 5}, {3, 4}, {4, 5}},
    5, {4, 4, 4, 3, 3},
    {{0, 1, 2, 3}, {3, 2, 5, 4}, {4, 5, 1, 0}, {3, 4, 0}, {1, 5, 2}},
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0.5f, 1}, {1, 0.5f, 1}}};

// Edge 11 is (3,7) and edge 12 is (2,6), in that order.
constexpr ZoneShape ZONE_HEX = {
    TYPE_HEX, 8, 12,
    {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4},
     {0, 4}, {1, 5}, {3, 7}, {2, 6}},
    6, {4, 4, 4, 4, 4, 4},
    {{0, 1, 2, 3}, {1, 5, 6, 2}, {5, 4, 7, 6}, {4, 0, 3, 7}, {0, 4, 5, 1}, {3, 2, 6, 7}},
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};

// The four shapes in the order of their type codes.
constexpr const ZoneShape *ZONE_SHAPES[4] = {&ZONE_TET, &ZONE_PYRAMID, &ZONE_PRISM, &ZONE_HEX};

// The shape of a zone shape type code, or none.
constexpr const ZoneShape *zone_shape_of_type(int type)
{
    for (const ZoneShape *s : ZONE_SHAPES)
        if (s->type == type) return s;
    return nullptr;
}

}  // namespace kvx_shapes

#endif
