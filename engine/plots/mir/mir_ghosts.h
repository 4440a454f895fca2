// The materials of a plot's blocks as the material interfaces and the 3-D
// material selection take them when blocks have ghost zones.  A ghost zone
// that another block of the plot holds as a real zone (a ghost zone at a
// seam) counts as that zone, with its material, whatever its own entry
// says; every other ghost zone lies outside the mesh and does not count: a
// structured block's takes the material of the real zone nearest to it, as
// the missing zones beyond the sides of a block without ghost zones do, and
// a ucd block's is left out of the zone list.  Blocks without ghost zones
// keep their own material and zone list.
#ifndef KVX_PLOTS_MIR_GHOSTS_H
#define KVX_PLOTS_MIR_GHOSTS_H

#include <memory>
#include <vector>

#include "brek/brek.h"

struct MWD;

class MirGhosts {
public:
    // The blocks of the data (held, not copied: the data must outlive this).
    explicit MirGhosts(const MWD *mwd);
    ~MirGhosts();
    MirGhosts(const MirGhosts &) = delete;
    MirGhosts &operator=(const MirGhosts &) = delete;

    // The material of quad block b: the block's own, or a copy whose
    // ghost zones' entries are those they count as.
    const DBmaterial *quad_material(int b) const;
    // The zones of quad block b that lie inside the mesh, per axis from
    // lo to hi - 1: its real zones and, on a side where another block
    // holds its ghost layer, that layer.  The real zones alone for a
    // block this cannot look at.
    void quad_cover(int b, int lo[3], int hi[3]) const;
    // The zone one step on from ghost zone idx of quad block b along axis
    // (dir +1 or -1) in the block that holds that ghost zone as a real
    // zone: that block and the zone's indices in it; false when no block
    // holds it.
    bool quad_beyond(int b, const int idx[3], int axis, int dir, int *block, int out[3]) const;

    // Ucd block b: the block's own zone list, face list and material, or a
    // zone list of its real zones (their groups in order) followed by its
    // ghost zones at seams (min_index 0, max_index its last real zone),
    // the outer faces of the real zones less the seams (only when the mesh
    // has a face list), the material by the zones of that list, and each of
    // its zones' number in the block's own list.
    struct Ucd {
        const DBzonelist *zones;
        const DBfacelist *faces;
        const DBmaterial *mat;
        const int *zone_of;  // none: the zones are the block's own
    };
    Ucd ucd(int b) const;

    // A ghost zone that counts as a real zone, and that zone: a ghost
    // zone at a seam counts as the zone another block holds there, any
    // other ghost zone of a structured block as the zone whose material it
    // takes.  Zones are numbered as the material interfaces take them: a
    // quad block's by i + j * (zones along i) + k * (zones along i and j)
    // over its whole material array, a ucd block's by their place in the
    // zone list ucd() gives.  What the interfaces make of a real zone in
    // each of their passes, its ghost zones must follow.
    struct Link {
        bool quad;
        int block;
        long zone;
        bool source_quad;
        int source_block;
        long source_zone;
    };
    const std::vector<Link> &links() const { return links_; }

    struct Block;  // one block's copies

private:
    const MWD *mwd_;
    std::vector<std::unique_ptr<Block>> quad_, ucd_;
    std::vector<Link> links_;
};

#endif
