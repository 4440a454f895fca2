// One small grid of mixed materials written at any placement and scale:
// node coordinates origin + scale * c, where c are the grid's own uneven
// coordinates (quarters of whole numbers, so that the layouts at powers of
// two and at 4e6 with whole zones are the unit grid's floats exactly), and
// the same volume fractions at every placement and scale.  Four materials:
// a disc (2-D) or ball (3-D) of material 1 in material 2, material 3
// beyond a tilted plane, and a thin band of material 4 that fills no zone,
// so that it lies only in mixed zones.  Written by the project's own
// writers as a rectilinear, curvilinear or ucd block (quads, hexahedra).
#ifndef KVX_TESTS_MIR_SCALED_GRID_H
#define KVX_TESTS_MIR_SCALED_GRID_H

#include <string>
#include <vector>

namespace scaled_grid {

enum class Storage { RECT, CURV, UCD };

// Zones along x, y and z (3-D).
constexpr int ZONES[3] = {8, 6, 4};
constexpr int MATERIALS = 4;

// The grid's own coordinate of node i along an axis (a curvilinear block
// leans its nodes further by quarters along the other axes).
double coord(int axis, int i);

// The grid's arrays at a placement and scale.
struct Block {
    int ndims = 2;
    Storage storage = Storage::RECT;
    int nodes[3] = {1, 1, 1}, zones[3] = {1, 1, 1};
    std::vector<float> coords[3];  // axes (rectilinear) or one per node, i fastest
    std::vector<int> nodelist;     // ucd: quads or hexahedra, zone by zone
    // The material, zone by zone, i fastest (mix_next 1-based, 0 ending).
    std::vector<int> matlist, mix_next, mix_mat, mix_zone;
    std::vector<float> mix_vf;
    int nzones() const { return zones[0] * zones[1] * zones[2]; }
    int nnodes() const { return nodes[0] * nodes[1] * nodes[2]; }
};
Block make(int ndims, Storage storage, double origin, double scale);

// The grid into path (an HXF file): mesh "mesh", material "mat".
// False, with a message on stderr, when it could not be written.
bool write(const std::string &path, const Block &b);

}  // namespace scaled_grid

#endif
