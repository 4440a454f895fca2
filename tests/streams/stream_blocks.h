// Small quad and ucd blocks with analytic vector fields for the stream
// tests and the dump tool.
#ifndef KVX_TESTS_STREAMS_STREAM_BLOCKS_H
#define KVX_TESTS_STREAMS_STREAM_BLOCKS_H

#include <functional>
#include <memory>
#include <vector>

#include "engine/data/mwd.h"

// Velocity (and a 4th colour value) at a point.
using VecField = std::function<void(double x, double y, double z, double v[4])>;

struct QuadBlock {
    std::vector<float> coord[3];
    std::vector<float> vals[4];
    void *valp[4] = {nullptr, nullptr, nullptr, nullptr};
    DBquadmesh mesh{};
    DBquadvar var{};
    DBquadvar *varp = &var;
    QMD qmd{};
    QuadBlock() = default;
    QuadBlock(const QuadBlock &) = delete;
    QuadBlock &operator=(const QuadBlock &) = delete;
};

struct UcdBlock {
    std::vector<float> coord[3];
    std::vector<float> vals[4];
    void *valp[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<int> nodelist, shapecnt, shapesize, shapetype;
    DBzonelist zl{};
    DBucdmesh mesh{};
    DBucdvar var{};
    DBucdvar *varp = &var;
    UMD umd{};
    UcdBlock() = default;
    UcdBlock(const UcdBlock &) = delete;
    UcdBlock &operator=(const UcdBlock &) = delete;
};

// Rectilinear block on the given axes (2 or 3 of them), ncomp components.
std::unique_ptr<QuadBlock> rect_block(const std::vector<std::vector<float>> &axes,
                                      const VecField &f, int ncomp);
// Curvilinear 2-D block: node (i, j) at map(a[i], b[j]).
std::unique_ptr<QuadBlock> curv_block(const std::vector<float> &a, const std::vector<float> &b,
                                      const std::function<void(double, double, double *)> &map,
                                      const VecField &f, int ncomp);
// 2-D ucd block of the grid's quadrilaterals (nodes in list order
// (i,j), (i,j+1), (i+1,j+1), (i+1,j), so that s runs along x), or of
// triangles splitting them.
std::unique_ptr<UcdBlock> ucd2_block(const std::vector<float> &a, const std::vector<float> &b,
                                     const VecField &f, int ncomp, bool triangles);
// 3-D ucd block of the grid's hexahedra, in the data library's corner order.
std::unique_ptr<UcdBlock> ucd3_block(const std::vector<float> &a, const std::vector<float> &b,
                                     const std::vector<float> &c, const VecField &f, int ncomp);
// 3-D ucd block of the grid's cells cut into solids by column (i, j):
// 'h' one hexahedron, 'p' two prisms split along the diagonal (i, j) -
// (i+1, j+1), 'y' six pyramids on the cell's faces with their apex at a
// node in its centre, 't' the same with every face that a 't' or a prism's
// triangle lies across cut into two tetrahedra.  Faces shared by two cells
// are cut alike (along the diagonal through their smallest node), so the
// zones meet face to face; every zone turns as the data library's shapes.
// Groups come in the order hexahedra, prisms, pyramids, tetrahedra.
std::unique_ptr<UcdBlock> solid_block(const std::vector<float> &a, const std::vector<float> &b,
                                      const std::vector<float> &c,
                                      const std::function<char(int i, int j)> &column,
                                      const VecField &f, int ncomp);
// A row of four unit cubes along x: a hexahedron, two polyhedra of six
// quadrilaterals in one group (whose size is its node-list length, 62) and
// a hexahedron.
std::unique_ptr<UcdBlock> polyhedra_row(const VecField &f);
// Finishes a ucd block whose coordinates, values and zone list are filled.
void ucd_finish(UcdBlock *u, int ndims, int ncomp);

std::vector<float> axis(double lo, double hi, int n);

#endif
