// Cut cases of the 3-D zone shapes: for every pattern of corner signs of a
// tetrahedron, pyramid, prism or hexahedron, the polygons along which a
// surface through the cut edges crosses the zone.  Shared by the plane
// slicers and the material-surface builders.
//
// Case code: bit n is the sign of corner n (1 for a value >= 0).  Edges are
// numbered from 1 (tables below).  Every table follows one rule: each cut
// edge is a vertex of exactly one polygon; on each face the cut edges are
// joined in pairs, a quadrilateral face with alternating signs joining the
// two face edges of each positive corner; the joins close into loops, one
// polygon each; each polygon runs counterclockwise seen from the side of
// its positive corners (vertices at edge midpoints of the reference shape).
#ifndef KVX_ENGINE_OPERATORS_SLICE_CASES_H
#define KVX_ENGINE_OPERATORS_SLICE_CASES_H

enum SliceShape { SLICE_TET = 0, SLICE_PYRAMID = 1, SLICE_PRISM = 2, SLICE_HEX = 3 };

constexpr int SLICE_MAX_POLYS = 4;
constexpr int SLICE_MAX_VERTS = 12;

struct SliceCase {
    int npolys;
    int nverts[SLICE_MAX_POLYS];
    int edges[SLICE_MAX_POLYS][SLICE_MAX_VERTS];   // 1-based edge numbers
};

struct SliceShapeInfo {
    int ncorners;      // 4, 5, 6, 8
    int nedges;        // 6, 8, 9, 12
    int edge[12][2];   // corners of edge e + 1
    int ncases;        // 1 << ncorners
    const SliceCase *cases;
    float corner[8][3];  // reference positions
};

// The shape's edges and case table (built once, on first use).
const SliceShapeInfo &slice_shape(SliceShape shape);

// The tables by the names the slicers use.
inline const SliceCase *SliceTetCases() { return slice_shape(SLICE_TET).cases; }
inline const SliceCase *SlicePyramidCases() { return slice_shape(SLICE_PYRAMID).cases; }
inline const SliceCase *SlicePrismCases() { return slice_shape(SLICE_PRISM).cases; }
inline const SliceCase *SliceHexCases() { return slice_shape(SLICE_HEX).cases; }

#endif
