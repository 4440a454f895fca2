// The elements that kernels write into an open Ruv structure, read back
// from the structure store (Ruv opened with the recording drivers).
#ifndef KVX_TESTS_PLOTS_DRAWN_H
#define KVX_TESTS_PLOTS_DRAWN_H

#include <vector>

#include "ruv/ruv.h"

struct DrawnElement {
    int type;
    int points;                 // points of a polyline or fill area, 2 x segments
    std::vector<float> coords;  // x[], y[] (, z[]) as stored
};

// Opens Ruv and structure id for the kernels to draw into.
void drawn_begin(int id);
// Closes the structure and returns its elements.
std::vector<DrawnElement> drawn_end(int id);
// Resets Ruv.
void drawn_reset();

#endif
