/*
 * Orientation: every connected piece wound alike, closed pieces and
 * pieces that wrap a volume outward, others as most of their facets were
 * posted.
 */
#include "ruv/drivers/stl_builder.h"

#include <cmath>

namespace stl_build {

/* Winds every connected piece alike across the edges it shares by two,
 * then outward when the piece wraps a volume, else as most of its facets
 * were posted. */
void Builder::orient(Solid &s)
{
    PieceVolume volume;
    std::size_t facets = 0, flipped = 0;
    each_piece(
        s,
        [&](int f) {
            add_volume(volume, s, f);
            facets++;
            flipped += s.flip[f] ? 1 : 0;
        },
        [&](bool closed, int root) {
            /* A piece with holes that still wraps a volume is turned like a
             * closed one. */
            const double v = volume.volume(), area = volume.area;
            const bool turn = closed || std::fabs(v) > WRAPS * area * std::sqrt(area) ? v < 0 : 2 * flipped > facets;
            if (turn)
                revisit(root, [&](int f) { s.flip[f] ^= 1; });
            volume = PieceVolume();
            facets = flipped = 0;
        });
    if (lean) {
        edges.release();
        edges_of_result = false;
    }
}

}  // namespace stl_build
