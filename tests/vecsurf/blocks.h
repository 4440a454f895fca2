// Small hand-built blocks and multi-block records for the plot drivers.
#ifndef KVX_TESTS_VECSURF_BLOCKS_H
#define KVX_TESTS_VECSURF_BLOCKS_H

#include <vector>

#include "engine/plots/plot.h"
#include "ruv/ruv.h"

namespace blocks {

// The elements of one type, in order.
std::vector<RuvElement *> of_type(const std::vector<RuvElement *> &els, int type);

// A rectilinear quad block of nx x ny nodes with a node variable of
// ncomp components; the records point into the vectors held here.
struct Quad {
    std::vector<float> x, y;
    std::vector<std::vector<float>> comps;
    std::vector<void *> vals;
    void *coords[3] = {nullptr, nullptr, nullptr};
    DBquadmesh mesh{};
    DBquadvar var{};
    DBquadvar *varp = &var;
    QMD qmd{};
    QMD *qmdp = &qmd;
    MWD mwd{};
    PlotData pd{};

    Quad(int nx, int ny, int ncomp);
    // Points every record at the right place; call after filling.
    void link(void *options);
};

// A ucd block of n nodes on a line (x = node number), one zone per node
// pair, with a node variable of ncomp components.
struct Ucd {
    std::vector<float> x, y, z;
    std::vector<int> nodes;
    std::vector<std::vector<float>> comps;
    std::vector<void *> vals;
    int shapecnt = 0, shapesize = 2;
    DBzonelist zones{};
    DBucdmesh mesh{};
    DBucdvar var{};
    DBucdvar *varp = &var;
    UMD umd{};
    UMD *umdp = &umd;
    MWD mwd{};
    PlotData pd{};

    Ucd(int n, int ncomp);
    void link(void *options);
};

}  // namespace blocks

#endif
