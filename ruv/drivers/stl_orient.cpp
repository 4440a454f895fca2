/*
 * Orientation: every connected piece wound alike, closed pieces and
 * pieces that wrap a volume outward, others as most of their facets were
 * posted.  A piece wraps a volume only beyond what the rounding of its
 * corners to the file's floats can give a sheet: far from 0 a flat piece
 * is a crumpled one in those floats, with a volume of its area times a
 * fraction of a float step.
 */
#include "ruv/drivers/stl_builder.h"

#include <algorithm>
#include <cmath>

namespace stl_build {

/* Winds every connected piece alike across the edges it shares by two,
 * then outward when the piece wraps a volume, else as most of its facets
 * were posted. */
void Builder::orient(Solid &s)
{
    if (all_closed) {
        /* Every facet came from a closed piece, wound outward: so is every
         * piece they make. */
        if (lean) {
            edges.release();
            edges_of_result = false;
        }
        return;
    }
    if (oriented && !mended)
        return;  /* as the faces were found */
    Winding w;
    each_piece(
        s, [&](int f) { add_winding(w, s, f); },
        [&](bool closed, int root) {
            if (turn_over(w, closed))
                revisit(root, [&](int f) { s.flip[f] ^= 1; });
            w = Winding();
        });
    if (lean) {
        edges.release();
        edges_of_result = false;
    }
}

}  // namespace stl_build
