// The polygon form of a zone's material surface triangles.
#ifndef KVX_ENGINE_DATA_MATSEL3D_H
#define KVX_ENGINE_DATA_MATSEL3D_H

#include <vector>

// Triangles (three node numbers each) with one category each, merged in
// order into polygons: a triangle of the polygon's category that shares an
// edge with it, run the other way, adds its third node between the edge's
// ends; spikes (a, b, a) are removed.  No size limit.
std::vector<std::vector<int>> merge_surface_triangles(const std::vector<int> &tris,
                                                      const std::vector<int> &cats);

#endif
