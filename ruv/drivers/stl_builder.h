/*
 * The solid builder's own records, shared by its stages: the
 * open-addressed index (FlatIndex) and the builder that holds every array
 * a frame is built with, kept from frame to frame, beside the records of
 * pieces (stl_pieces.h).
 *
 * The stages, in the order stl_build_solid runs them: welding and vertex
 * ids (stl_weld.cpp), faces and walls of each source's closed surfaces
 * (stl_faces.cpp), walls between closed pieces that tile them differently
 * (stl_walls.cpp), T-junctions (stl_mend.cpp), orientation
 * (stl_orient.cpp).
 */
#ifndef KVX_RUV_DRIVERS_STL_BUILDER_H
#define KVX_RUV_DRIVERS_STL_BUILDER_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "ruv/drivers/stl_pieces.h"
#include "ruv/drivers/stl_solid.h"

namespace stl_build {

typedef StlVec Vec;

inline Vec unit(const Vec &v)
{
    const double l = std::sqrt(dot(v, v));
    return l > 0 ? Vec{v.x / l, v.y / l, v.z / l} : Vec{0, 0, 0};
}

/* A piece with holes counts as wrapping a volume when that volume is
 * above this fraction of its area to the power 3/2 (a cube gives 0.07, a
 * sphere 0.09, a flat sheet 0). */
constexpr double WRAPS = 1e-4;

/* Corners that the arithmetic of different zones put a rounding apart
 * are one vertex: two computations of one point lie within WELD_STEPS
 * float steps of each other on every axis, each axis at its coordinates'
 * own magnitude; corners that a material interface solved for may also lie
 * apart by their solved reach, SOLVED_PART of the smallest zone edge of
 * the block they were solved in (as the plot hands it to the driver).
 * Neither depends on the size of the facets: a zone whose floats hold its
 * thickness (four float steps) keeps its sides apart however thin it is
 * beside its other edges, and the two ends of a zone edge never become
 * one.  Nothing here depends on where the frame lies or on its size. */
constexpr double WELD_STEPS = 2, SOLVED_PART = 0x1p-12;
/* Where the facets at a corner are themselves a few float steps long (a
 * block far from 0 whose zones its floats barely hold), its points are
 * the data's own however close: the reach is at most WELD_SHARE of the
 * longest edge at either corner. */
constexpr double WELD_SHARE = 1.0 / 16;

/* The step between floats of magnitude m: the distance from m to the next
 * float up (the least step for m below the normal floats). */
inline double float_step(double m)
{
    if (!(m >= 0x1p-126))
        return 0x1p-149;
    if (!(m < 0x1p127))
        return 0x1p104;
    /* m = 1.f 2^(E - 1023) for its biased exponent E: the step is
     * 2^(E - 1046), whose biased exponent is E - 23. */
    uint64_t b;
    std::memcpy(&b, &m, sizeof b);
    b = ((b >> 52) - 23) << 52;
    double step;
    std::memcpy(&step, &b, sizeof step);
    return step;
}

/* The exponent e of r = f 2^e with f in [0.5, 1), as frexp gives it. */
inline int exponent_of(double r)
{
    uint64_t b;
    std::memcpy(&b, &r, sizeof b);
    const int biased = static_cast<int>(b >> 52 & 0x7ff);
    if (biased == 0 || biased == 0x7ff) {
        int e;
        std::frexp(r, &e);
        return e;
    }
    return biased - 1022;
}

/* How far apart two computations of a coordinate may lie whose larger
 * magnitude is m, the two solved within `solved` of each other (0 for the
 * data's own points). */
inline double rounding_reach(double m, double solved)
{
    return std::max(WELD_STEPS * float_step(m), solved);
}

/* The largest magnitude of a point's coordinates. */
inline double magnitude(const StlVec &p)
{
    return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
}

inline uint64_t mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

inline uint64_t hash3(uint64_t a, uint64_t b, uint64_t c)
{
    return mix(a + mix(b + mix(c)));
}

inline uint64_t hash_text(const char *p, std::size_t n)
{
    uint64_t h = n;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = mix(h ^ w) + 0x9e3779b97f4a7c15ULL;
    }
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    return mix(h ^ w);
}

inline uint64_t bits_of(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

/* Items found by a key that the caller keeps: an open-addressed table of
 * item numbers with 32 bits of each item's hash, at most half full. */
class FlatIndex {
  public:
    /* Empties the table, sized for `expected` items. */
    void reset(std::size_t expected)
    {
        std::size_t n = 16;
        while (n < 2 * expected) n *= 2;
        slot_.assign(n, 0);
        count_ = 0;
    }
    /* The item whose key hashes to h and satisfies same(item), or fresh,
     * which is then added. */
    template <class Same>
    int find_or_add(uint64_t h, Same same, int fresh)
    {
        const uint32_t h32 = static_cast<uint32_t>(h >> 32);
        const std::size_t mask = slot_.size() - 1;
        for (std::size_t at = h32 & mask;; at = (at + 1) & mask) {
            const uint64_t s = slot_[at];
            if (s == 0) {
                slot_[at] = static_cast<uint64_t>(h32) << 32 | static_cast<uint32_t>(fresh + 1);
                if (++count_ * 2 > slot_.size()) grow();
                return fresh;
            }
            if (static_cast<uint32_t>(s >> 32) == h32 && same(item(s))) return item(s);
        }
    }
    /* The item, or -1. */
    template <class Same>
    int find(uint64_t h, Same same) const
    {
        const uint32_t h32 = static_cast<uint32_t>(h >> 32);
        const std::size_t mask = slot_.size() - 1;
        for (std::size_t at = h32 & mask;; at = (at + 1) & mask) {
            const uint64_t s = slot_[at];
            if (s == 0) return -1;
            if (static_cast<uint32_t>(s >> 32) == h32 && same(item(s))) return item(s);
        }
    }
    std::size_t bytes() const { return slot_.capacity() * sizeof(uint64_t); }
    void release()
    {
        StlArray<uint64_t>().swap(slot_);
        count_ = 0;
    }

  private:
    static int item(uint64_t s) { return static_cast<int>(static_cast<uint32_t>(s)) - 1; }
    void grow()
    {
        StlArray<uint64_t> old;
        old.swap(slot_);
        slot_.assign(old.size() * 2, 0);
        const std::size_t mask = slot_.size() - 1;
        for (uint64_t s : old) {
            if (s == 0) continue;
            std::size_t at = static_cast<uint32_t>(s >> 32) & mask;
            while (slot_[at] != 0) at = (at + 1) & mask;
            slot_[at] = s;
        }
    }

    StlArray<uint64_t> slot_;
    std::size_t count_ = 0;
};

/* Everything one frame is built with; kept from frame to frame unless the
 * frame is too large to keep it. */
struct Builder : Walker {
    bool all_closed = false;   /* every facet of the result came from a closed piece */
    bool oriented = false;     /* every piece of the result is wound as orient winds it */
    bool mended = false;       /* T-junctions were mended */
    /* The result holds each face of every closed piece, each face of one
     * piece alone: each edge has an even number of uses, none is open. */
    bool closed_whole = false;
    StlArray<StlPoint> vertex_pos;  /* the position of each vertex id */

    /* Corners: the frame's points, each a distinct float triple. */
    StlArray<uint64_t> grid, grid_scratch;     /* points by cells, and sorting room */
    StlArray<std::pair<int, int>> near_pairs;  /* points within reach of each other, the later first */
    /* The pass over solved corners, beside the one over every point. */
    StlArray<uint64_t> solved_grid, solved_scratch;
    StlArray<std::pair<int, int>> solved_near;
    StlArray<float> edge_cap;    /* of each point of a pair, the longest edge at it */
    StlArray<int> cluster;       /* of each point: the first point of its vertex, or -1 alone */
    StlArray<int> cluster_next;  /* the next point of the same vertex, or -1 */
    StlArray<int> id_of;         /* of each point that starts a vertex, its id, or -1 */
    StlArray<float> vertex_solved;  /* of each vertex, its solved reach; empty when none is solved */
    FlatIndex cell_index;

    /* Faces. */
    StlArray<int> sort_count;                   /* scratch of sort_by */
    StlArray<int> order, face_of;               /* by face key; the face of each */
    StlArray<int> face_facet;                   /* the first posting of each face */
    StlArray<int> face_last;                    /* the last entry of each face */
    Solid entries;                /* the faces of every source, in the order posted */
    StlArray<int> source_start;   /* the first entry of each source */
    StlArray<int> source_group;   /* the picture (transform) of each source */
    /* Faces of open pieces: picture, source, facet and face of each. */
    StlArray<std::array<int, 4>> open_pool;
    StlArray<signed char> net;   /* of each face, how its closed pieces hold it */
    StlArray<int> closed_in;
    StlArray<char> open_in;

    /* Pieces. */
    Solid result, next;
    std::vector<Walker> helpers;  /* of the helper threads, walking sources */
    /* The edges are those of `result` as it stands, so that a stage after
     * the faces finds them built. */
    bool edges_of_result = false;

    /* Walls between touching pieces. */
    struct Plane {
        uint64_t normal;  /* rounded up-normal, packed, and whether turned */
        double offset;    /* along the up-normal */
        float tol;        /* how far a rounding of the face may move the offset */
        int facet;
    };
    StlArray<Plane> plane_of;

    /* T-junctions. */
    StlArray<double> open_length;
    StlArray<int> placed_order, placed_cell, cell_start, cell_vertex, cell_fill, cell_stamp;
    StlArray<std::array<long long, 3>> cell_at;
    StlArray<char> placed;

    void weld();
    void solved_pairs();
    void vertex_ids();
    /* The solved reach of vertex v (0 for the data's own points). */
    double solved_of(int v) const
    {
        return static_cast<std::size_t>(v) < vertex_solved.size() ? vertex_solved[v] : 0.0;
    }
    void frame_faces(Solid &out);
    /* The edges of the result, built unless they are at hand. */
    void result_edges()
    {
        if (!edges_of_result)
            edges.build(result, *frame, lean);
        edges_of_result = true;
    }
    /* For every connected piece of s as Walker::pieces walks them, the
     * edges of s built first unless s is the result and they are at
     * hand. */
    template <class Visit, class Finish>
    void each_piece(Solid &s, Visit visit, Finish finish)
    {
        if (&s == &result)
            result_edges();
        else if (edges_of != &s)
            edges.build(s, *frame, lean);
        pieces(s, visit, finish);
    }
    /* Sums over the facets of a piece, each wound as posted unless
     * flipped, from which the volume they enclose seen from their centre
     * (the mean of their corners) and their area come, in one pass: about
     * a corner r of the piece, with a' = a - r and d the centre less r,
     * the volume of a facet seen from the centre is (a'.(b' x c') - d.(a'
     * x b' + b' x c' + c' x a')) / 6. */
    struct PieceVolume {
        bool started = false;
        Vec r = {0, 0, 0}, corners = {0, 0, 0}, s1 = {0, 0, 0};
        double s0 = 0, area = 0, count = 0;

        void add(const Vec &pa, const Vec &pb, const Vec &pc, bool flip)
        {
            if (!started)
                r = pa, started = true;
            const Vec a = sub(pa, r), b = sub(pb, r), c = sub(pc, r);
            const double sign = flip ? -1 : 1;
            const Vec ab = cross(a, b), bc = cross(b, c), ca = cross(c, a);
            s0 += sign * dot(a, bc);
            s1 = {s1.x + sign * (ab.x + bc.x + ca.x), s1.y + sign * (ab.y + bc.y + ca.y),
                  s1.z + sign * (ab.z + bc.z + ca.z)};
            corners = {corners.x + a.x + b.x + c.x, corners.y + a.y + b.y + c.y, corners.z + a.z + b.z + c.z};
            count += 3;
            const Vec nrm = cross(sub(b, a), sub(c, a));
            area += std::sqrt(dot(nrm, nrm)) / 2;
        }
        double volume() const
        {
            if (count == 0)
                return 0;
            const Vec d = {corners.x / count, corners.y / count, corners.z / count};
            return (s0 - dot(d, s1)) / 6;
        }
    };
    /* Adds facet f of s to the sums v. */
    void add_volume(PieceVolume &v, const Solid &s, int f) const
    {
        const int *k = frame->at(s.facet_at(f)).v;
        v.add(vertex_pos[k[0]], vertex_pos[k[1]], vertex_pos[k[2]], s.flip[f] != 0);
    }
    /* What decides which way a piece wound alike faces: the volume its
     * facets enclose, how many of them its walk turned over, and the
     * largest magnitude of its corners. */
    struct Winding {
        PieceVolume volume;
        std::size_t facets = 0, flipped = 0;
        double reach = 0;
    };
    void add_winding(Winding &w, const Solid &s, int f) const
    {
        add_volume(w.volume, s, f);
        const int *k = frame->at(s.facet_at(f)).v;
        for (int c = 0; c < 3; c++)
            w.reach = std::max(w.reach, magnitude(vertex_pos[k[c]]));
        w.facets++;
        w.flipped += s.flip[f] ? 1 : 0;
    }
    /* Whether a piece wound alike is to be turned over: a closed piece,
     * or one with holes that still wraps a volume, to face outward, others
     * as most of their facets were posted.  Each corner lies within half a
     * float step of its place on every axis, so within sqrt(3)/2 steps of
     * it along any facet's normal: a sheet's volume moves by at most that
     * times its area. */
    static bool turn_over(const Winding &w, bool closed)
    {
        const double v = w.volume.volume(), area = w.volume.area;
        const double rounding = std::sqrt(3.0) / 2 * float_step(w.reach) * area;
        const bool wraps = std::fabs(v) > std::max(WRAPS * area * std::sqrt(area), rounding);
        return closed || wraps ? v < 0 : 2 * w.flipped > w.facets;
    }
    bool pieces_meet(const Solid &s, double size);
    void drop_touching_walls(Solid &s);
    void mend_t_junctions(Solid &s);
    void orient(Solid &s);
    std::size_t bytes() const;
    std::size_t helpers_bytes() const;
};

}  // namespace stl_build

#endif
