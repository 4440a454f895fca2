// One grid of mixed materials written as a single block without ghost
// zones and as blocks that carry ghost layers holding the true materials
// of the zones they stand for (at the seams between blocks, or on every
// side), by the project's own writers: twins whose material pictures must
// be the same.  Three materials: a disc (2-D) or ball (3-D) of material 1
// in material 2, and material 3 beyond a tilted plane, both across the
// seams; volume fractions by subsampling the zones.
#ifndef KVX_TESTS_MIR_SEAM_GRID_H
#define KVX_TESTS_MIR_SEAM_GRID_H

#include <ostream>
#include <string>

namespace seam_grid {

// Zones of the whole grid along x, y and z (3-D); the blocks split x and
// y in halves, at even zone counts, so that the tetrahedra of structured
// zones, which alternate from each block's first real zone, alternate as
// in the whole grid.
constexpr int ZONES[3] = {12, 8, 6};

enum class Storage { RECT, UCD };

struct Layout {
    const char *name;
    int ndims;  // 2 or 3
    Storage storage;
    int bx, by;        // blocks along x and y: 1 or 2
    bool every_side;   // ghost layers on every side, else at the seams alone
};
inline void PrintTo(const Layout &l, std::ostream *os) { *os << l.name; }

// Coordinates of the whole grid's nodes along an axis (unevenly spaced,
// defined beyond the grid for the outer ghost layers).
float coord(int axis, int i);

// The grid into path (an HXF file): as one block, or split as the layout
// says, in directories /block0, /block1, ... under the multi-block mesh
// "mesh", zone variable "zv" and material "mat".
void write(const std::string &path, const Layout &l, bool split);

}  // namespace seam_grid

#endif
