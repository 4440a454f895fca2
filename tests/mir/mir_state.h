// Engine-wide state of the material interface code, reset between tests.
#ifndef KVX_TESTS_MIR_STATE_H
#define KVX_TESTS_MIR_STATE_H

#include "engine/plots/kernels.h"
#include "engine/plots/mir.h"

inline void mir_reset_state()
{
    bnd_print = 0;
    bnd_collecting = 0;
    reset_bnd_output();
    mir_capacity_skips = 0;
    mir_subzone_count = 0;
    mir_reset_normals();
    mir_reset_zone_normal();
    mir_tets.count = 0;
}

#endif
