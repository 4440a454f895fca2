// One grid stored as one block or as 2 x 1 and 2 x 2 blocks, each block
// once with a layer of ghost nodes and zones (on every side, or at the
// seams between blocks alone) and once without: twins that hold the same
// real zones, written by the project's own writers.  The ghost entries of
// the variables hold values no real entry has (GHOST and more, of either
// sign), so a report, a range or a curve that shows one is plainly wrong;
// the base index of every block is its first stored node's place in the
// whole grid, so that the reports of both twins name the same zones.
#ifndef KVX_TESTS_CURVES_GHOST_GRID_H
#define KVX_TESTS_CURVES_GHOST_GRID_H

#include <ostream>
#include <string>

#include "tests/engine/engine_test_util.h"

namespace ghost_grid {

// Nodes of the whole grid along x, y and z.
constexpr int N[3] = {7, 5, 4};
// Ghost entries hold GHOST plus their index, every other one negated;
// real values stay far inside.
constexpr float GHOST = 1000;

// Unevenly spaced, rising; defined beyond the grid for the outer ghosts.
float coord(int axis, int i);
float node_value(const float p[3]);
float zone_value(const float p[3]);

// Point meshes hold the grid's nodes as points (no zones, no zone
// variable, no material), their ghost nodes as ghost points.
enum class Storage { RECT, CURV, UCD, POINT };

// Where a block has a layer of ghost nodes and zones.
enum class Ghosts { NONE, EVERY_SIDE, SEAMS };

// What the ghost zones' material entries hold: the material of the real
// zone nearest to them in the whole grid (their own zone at a seam), or a
// material that zone does not hold at all.
enum class GhostMats { NEAREST, OTHER };

struct Layout {
    const char *name;
    int ndims;      // 2 or 3
    int bx, by;     // blocks along x and y
    Storage storage;
    Ghosts ghosts = Ghosts::EVERY_SIDE;   // of the ghosted twin
    // Material "mat" of three materials by global zone column: 1 in
    // columns 0 and 1, 2 in column 3, 3 in column 5; column 2 mixes 1 and
    // 2, column 4 mixes 2 and 3; ghost zones as ghost_mats says.
    bool materials = false;
    GhostMats ghost_mats = GhostMats::NEAREST;
};
inline void PrintTo(const Layout &l, std::ostream *os) { *os << l.name; }

// The layout into path: a single block at the root, or the blocks in
// directories /block0, /block1, ... under multi-block objects ("mesh",
// node variable "nv", zone variable "zv", and "mat" when asked for).
void write_grid(const std::string &path, const Layout &l, Ghosts ghosts);

// The same grid without and with ghost layers, as grid.brek in two
// directories of dir; with whole, the one without is a single block.
struct Twins {
    std::string plain, ghosted;
};
Twins write_twins(const kvxtest::TempDir &dir, const Layout &l, bool whole = false);

// korvexx -nowin running the script in dir.
kvxtest::RunResult run(const std::string &dir, const std::string &script);

// The largest magnitude of a number in a text (0 when there is none).
double largest_number(const std::string &text);
int count_of(const std::string &text, const std::string &what);

}  // namespace ghost_grid

#endif
