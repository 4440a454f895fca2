// The frame the material interfaces of a plot's data are built in
// (MirFrame, engine/plots/mir/mir_surface.h), one for all its blocks, so
// that a block split into several, with or without ghost layers, is
// divided and merged as it is whole.
#ifndef KVX_PLOTS_MIR_FRAME_H
#define KVX_PLOTS_MIR_FRAME_H

#include "engine/plots/mir/mir_surface.h"

struct MWD;

// The frame of the span of the nodes of every block's real zones (quad
// and ucd blocks of single-precision coordinates; others add nothing).
MirFrame mir_data_frame(const MWD *mwd);

#endif
