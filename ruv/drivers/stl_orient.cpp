/*
 * Orientation: every connected piece wound alike, closed pieces and
 * pieces that wrap a volume outward, others as most of their facets were
 * posted.
 */
#include "ruv/drivers/stl_builder.h"

#include <cmath>

namespace stl_build {

/* The volume the facets of the piece enclose, each wound as posted unless
 * flipped, seen from their centre, and, when asked, their area. */
double Builder::enclosed_volume(const Solid &s, double *area) const
{
    Vec o = {0, 0, 0};
    for (int f : piece)
        for (int v : frame->at(s.facet[f]).v) {
            const Vec &p = vertex_pos[v];
            o = {o.x + p.x, o.y + p.y, o.z + p.z};
        }
    const double corners = 3.0 * static_cast<double>(piece.size());
    o = {o.x / corners, o.y / corners, o.z / corners};
    double volume = 0, sum = 0;
    for (int f : piece) {
        const int *k = frame->at(s.facet[f]).v;
        Vec a = sub(vertex_pos[k[0]], o), b = sub(vertex_pos[k[1]], o), c = sub(vertex_pos[k[2]], o);
        double v = dot(a, cross(b, c)) / 6;
        volume += s.flip[f] ? -v : v;
        if (area) {
            Vec nrm = cross(sub(b, a), sub(c, a));
            sum += std::sqrt(dot(nrm, nrm)) / 2;
        }
    }
    if (area)
        *area = sum;
    return volume;
}

/* Winds every connected piece alike across the edges it shares by two,
 * then outward when the piece wraps a volume, else as most of its facets
 * were posted. */
void Builder::orient(Solid &s)
{
    each_piece(s, [&](bool closed) {
        /* A piece with holes that still wraps a volume is turned like a
         * closed one. */
        double area;
        const double volume = enclosed_volume(s, &area);
        bool turn;
        if (closed || std::fabs(volume) > WRAPS * area * std::sqrt(area)) {
            turn = volume < 0;
        } else {
            std::size_t flipped = 0;
            for (int f : piece)
                flipped += s.flip[f] ? 1 : 0;
            turn = 2 * flipped > piece.size();
        }
        if (turn)
            for (int f : piece)
                s.flip[f] ^= 1;
    });
    if (lean) {
        edges.release();
        edges_of_result = false;
    }
}

}  // namespace stl_build
