// Engine-wide state of the material interface code, reset between tests.
#ifndef KVX_TESTS_MIR_STATE_H
#define KVX_TESTS_MIR_STATE_H

#include <gtest/gtest.h>

#include "engine/plots/kernels.h"
#include "engine/plots/mir/mir_poly.h"
#include "engine/plots/mir/mir2d.h"
#include "engine/plots/mir/mir_tets.h"
#include "tests/plots/drawn.h"

inline void mir_reset_state()
{
    bnd_print = 0;
    bnd_collecting = 0;
    reset_bnd_output();
    mir_capacity_skips = 0;
    mir_subzone_count = 0;
    mir_reset_normals();
    mir_reset_zone_normal();
    mir_tet_list().count = 0;
}

// Fresh engine-wide state and structure 1 open for drawing.
class MirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mir_reset_state();
        drawn_begin(1);
    }
    void TearDown() override
    {
        mir_reset_state();
        drawn_reset();
    }
};

#endif
