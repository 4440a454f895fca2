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
    PieceVolume volume;
    std::size_t facets = 0, flipped = 0;
    double reach = 0;   /* the largest magnitude of the piece's corners */
    each_piece(
        s,
        [&](int f) {
            add_volume(volume, s, f);
            const int *k = frame->at(s.facet_at(f)).v;
            for (int c = 0; c < 3; c++)
                reach = std::max(reach, magnitude(vertex_pos[k[c]]));
            facets++;
            flipped += s.flip[f] ? 1 : 0;
        },
        [&](bool closed, int root) {
            /* A piece with holes that still wraps a volume is turned like a
             * closed one.  Each corner lies within half a float step of
             * its place on every axis, so within sqrt(3)/2 steps of it
             * along any facet's normal: a sheet's volume moves by at most
             * that times its area. */
            const double v = volume.volume(), area = volume.area;
            const double rounding = std::sqrt(3.0) / 2 * float_step(reach) * area;
            const bool wraps = std::fabs(v) > std::max(WRAPS * area * std::sqrt(area), rounding);
            const bool turn = closed || wraps ? v < 0 : 2 * flipped > facets;
            if (turn)
                revisit(root, [&](int f) { s.flip[f] ^= 1; });
            volume = PieceVolume();
            facets = flipped = 0;
            reach = 0;
        });
    if (lean) {
        edges.release();
        edges_of_result = false;
    }
}

}  // namespace stl_build
