// The frame the material interfaces of a plot's data are built in
// (MirFrame, engine/plots/mir/mir_surface.h), one for all its blocks, so
// that a block split into several, with or without ghost layers, is
// divided and merged as it is whole.
#ifndef KVX_PLOTS_MIR_FRAME_H
#define KVX_PLOTS_MIR_FRAME_H

#include "brek/brek.h"
#include "engine/plots/mir/mir_surface.h"

struct MWD;

// The frame of the span of the nodes of every block's real zones (quad
// and ucd blocks of single-precision coordinates; others add nothing),
// merging points within MIR_SAME_EDGE_PART of the smallest zone edge at
// most.
MirFrame mir_data_frame(const MWD *mwd);
constexpr double MIR_SAME_EDGE_PART = 1.0 / 16;

// The smallest zone edge of a block's real zones, in its single-precision
// coordinates (edges of no length left out); HUGE_VAL when it has none.
double mir_quad_zone_edge(const DBquadmesh *m);
double mir_ucd_zone_edge(const DBucdmesh *m);

#endif
