// Hand-built blocks for the label routines: quad blocks (rectilinear or
// curvilinear, 2-D or 3-D, unit spacing), ucd blocks of quadrilaterals in
// 2-D or with an external face list in 3-D, and point meshes.
#ifndef KVX_TESTS_LABELS_LABEL_BLOCKS_H
#define KVX_TESTS_LABELS_LABEL_BLOCKS_H

#include <string>
#include <vector>

#include "engine/plots/labels.h"
#include "engine/plots/plot.h"

namespace lblocks {

// Node (i, j, k) at (i, j, k).
struct Quad {
    std::vector<float> c[3];
    std::vector<float> values;
    void *vals[1] = {nullptr};
    DBquadmesh mesh{};
    DBquadvar var{};
    Quad(int nx, int ny, int nz, bool rect, int origin = 0);
    // A variable of n values (node or zone centred), value = index + 0.5.
    DBquadvar *variable(bool zonal);
};

// nx x ny nodes in 2-D, one quadrilateral per cell; in 3-D the same grid
// at z = 0 and z = 1 with the two layers' quadrilaterals as its external
// faces (the face of cell n belongs to zone n).
struct Ucd {
    std::vector<float> c[3];
    std::vector<int> zone_nodes, face_nodes, zoneno, face_zone;
    int zone_count = 0, zone_size = 4, face_count = 0, face_size = 4;
    DBzonelist zones{};
    DBfacelist faces{};
    DBucdmesh mesh{};
    Ucd(int nx, int ny, bool three_d, int origin = 0);
};

struct Points {
    std::vector<float> c[3];
    std::vector<float> values;
    void *vals[1] = {nullptr};
    DBpointmesh mesh{};
    DBmeshvar var{};
    explicit Points(int n);
};

LabelOptions options();   // tc 3, tht 0.02, no culling, every node

// The annotation text sets among elements: every label's text and its
// reference record.
struct Label {
    std::string text;
    std::vector<float> ref;
};
std::vector<Label> labels(const std::vector<RuvElement *> &els);

}  // namespace lblocks

#endif
