// The blocks of the weld rows of the placement-and-scale checks
// (placed_welds.cpp): thin zones, and a block of nested materials whole and
// as two blocks joined at a seam.
#ifndef KVX_TESTS_PLACEMENT_PLACED_WELDS_H
#define KVX_TESTS_PLACEMENT_PLACED_WELDS_H

#include "brek/brek.h"

// Writes them into f at the placement and scale; false after a message.
bool write_weld_blocks(DBfile *f, double offset, double scale);

#endif
