// The seams of a plot's 3-D blocks, for the material interfaces of blocks
// with ghost zones.
#ifndef KVX_PLOTS_MIR_SEAMS_H
#define KVX_PLOTS_MIR_SEAMS_H

#include <unordered_set>

#include "engine/plots/corner_key.h"

struct MWD;

// The faces where the real zones of two blocks of a plot meet (seams
// between blocks), known by the positions of their corners.  A face of a
// real zone towards a ghost zone lies inside the mesh when it is a seam,
// and on the mesh's boundary otherwise (towards an outer ghost layer).
// What a ghost zone counts as in the averages at the nodes is MirGhosts'
// (engine/plots/mir/mir_ghosts.h).
class MirSeams {
public:
    // The seams of the 3-D blocks of the data; none when no block has
    // ghost zones.
    explicit MirSeams(const MWD *mwd);
    // Whether the face of n (3 or 4) corners is a seam.
    bool has(const float corner[][3], int n) const;

    using Key = CornerKey<4>;
    using Hash = CornerKeyHash;

private:
    std::unordered_set<Key, Hash> faces_;
};

#endif
