/*
 * The solid builder's own records, shared by its stages: the facets of a
 * frame or of one source by their corners' vertex ids (Solid), their
 * edges (Edges), the open-addressed index (FlatIndex) and the builder that
 * holds every array a frame is built with, kept from frame to frame.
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

template <class T>
std::size_t bytes_of(const StlArray<T> &v)
{
    return v.capacity() * sizeof(T);
}

/* Gives v's memory back when `lean` (a frame too large to keep its
 * arrays), else keeps it for the next use. */
template <class T>
void done(StlArray<T> &v, bool lean)
{
    if (lean)
        StlArray<T>().swap(v);
}

/* Facets of a frame or of one source, by their numbers among the frame's
 * facets (StlFrame::at), whose corners are vertex ids.  The faces of the
 * frame hold `closed` (empty while every one is -1), those of a source
 * `both` and `face`; the arrays a solid does not hold are empty.  Where
 * facet i is frame facet i for every i (one source posting each face
 * once), `facet` is empty too. */
struct Solid {
    StlArray<int> facet;
    StlArray<char> flip;   /* one for each facet */
    StlArray<int> closed;  /* the closed piece it comes from wound outward by flip, or -1 */
    StlArray<char> both;   /* posted more than once by its source */
    StlArray<int> face;    /* the frame-wide face of each */

    int offset = 0;        /* where facet is empty, facet i is frame facet offset + i */
    /* Where facet (face) is empty and this is set, the facet (face) of i
     * is facet_view[i] (face_view[i]): a run of another solid's lists. */
    const int *facet_view = nullptr, *face_view = nullptr;

    int closed_of(std::size_t i) const { return closed.empty() ? -1 : closed[i]; }
    /* The frame's number of facet i. */
    int facet_at(std::size_t i) const
    {
        return !facet.empty() ? facet[i] : facet_view ? facet_view[i] : offset + static_cast<int>(i);
    }
    /* The frame-wide face of facet i where faces are held, else its facet. */
    int face_at(std::size_t i) const { return !face.empty() ? face[i] : face_view ? face_view[i] : facet_at(i); }
    /* Lists the frame's numbers (and faces) where they were left out or
     * seen in another solid. */
    void list_facets()
    {
        if (face_view && face.empty() && !flip.empty())
            face.assign(face_view, face_view + flip.size());
        face_view = nullptr;
        if (!facet.empty() || flip.empty()) {
            facet_view = nullptr;
            return;
        }
        facet.resize(flip.size());
        for (std::size_t i = 0; i < facet.size(); i++)
            facet[i] = facet_view ? facet_view[i] : offset + static_cast<int>(i);
        facet_view = nullptr;
    }

    std::size_t size() const { return flip.size(); }
    void clear()
    {
        offset = 0;
        facet_view = face_view = nullptr;
        facet.clear();
        flip.clear();
        closed.clear();
        both.clear();
        face.clear();
    }
    void push(int f, char fl, int cl)
    {
        list_facets();
        if (cl >= 0 && closed.empty())
            closed.assign(size(), -1);
        facet.push_back(f);
        flip.push_back(fl);
        if (cl >= 0 || !closed.empty())
            closed.push_back(cl);
    }
    void push_face(int f, char b, int fc)
    {
        push_both(f, b);
        face.push_back(fc);
    }
    /* Facet f, whose face is itself. */
    void push_both(int f, char b)
    {
        list_facets();
        facet.push_back(f);
        flip.push_back(0);
        both.push_back(b);
    }
    /* Leaves out the facets i with drop[i] set, the rest in order. */
    void drop(const StlArray<char> &drop)
    {
        list_facets();
        const bool faces = !face.empty(), pieces = !closed.empty(), twice = !both.empty();
        std::size_t n = 0;
        for (std::size_t i = 0; i < size(); i++) {
            if (drop[i]) continue;
            facet[n] = facet[i], flip[n] = flip[i];
            if (pieces) closed[n] = closed[i];
            if (twice) both[n] = both[i];
            if (faces) face[n] = face[i];
            n++;
        }
        facet.resize(n), flip.resize(n);
        if (pieces) closed.resize(n);
        if (twice) both.resize(n);
        if (faces) face.resize(n);
    }
    void release()
    {
        Solid none;
        std::swap(*this, none);
    }
    std::size_t bytes() const
    {
        return bytes_of(facet) + bytes_of(flip) + bytes_of(closed) + bytes_of(both) + bytes_of(face);
    }
};

/* The undirected edges of a solid's facets: half-edge h is edge k (from
 * corner k to corner k + 1) of facet h / 3.  The two uses of an edge of
 * two are each other's twins; the uses of the other edges, the odd ones,
 * are listed by edge, in the order the facets and their edges come. */
struct Edges {
    StlArray<int> twin;       /* the twin of each half-edge, or -(k + 1) for odd edge k */
    StlArray<int> odd_start;  /* the uses of odd edge k: odd_use[odd_start[k] .. odd_start[k + 1]) */
    StlArray<int> odd_use;
    StlArray<int> head;       /* scratch: of each vertex, its last half-edge from it as lower end */

    /* The half-edges are chained by their lower end, the links held in
     * twin itself: the chain of each vertex is taken out, ordered by
     * upper end, and its twins written where its links were. */
    void build(const Solid &s, const StlFrame &frame, bool lean)
    {
        const std::size_t halves = 3 * s.size();
        auto end_of = [&](int h, bool high) {
            const int *c = frame.at(s.facet_at(h / 3)).v;
            const int a = c[h % 3], b = c[(h % 3 + 1) % 3];
            return (a < b) == high ? b : a;
        };
        int vertices = 0;
        for (std::size_t h = 0; h < halves; h++)
            vertices = std::max(vertices, end_of(static_cast<int>(h), true) + 1);
        head.assign(static_cast<std::size_t>(vertices), -1);
        twin.resize(halves);
        /* In descending order, so that each chain runs ascending. */
        for (std::size_t x = halves; x-- > 0;) {
            const int h = static_cast<int>(x), lo = end_of(h, false);
            twin[x] = head[lo];
            head[lo] = h;
        }
        odd_start.clear();
        odd_use.clear();
        std::vector<std::pair<int, int>> chain;  /* upper end, half-edge */
        for (int lo = 0; lo < vertices; lo++) {
            chain.clear();
            for (int h = head[lo]; h >= 0; h = twin[h])
                chain.push_back({end_of(h, true), h});
            std::sort(chain.begin(), chain.end());
            for (std::size_t x = 0, y; x < chain.size(); x = y) {
                for (y = x + 1; y < chain.size() && chain[y].first == chain[x].first; y++) {
                }
                if (y - x == 2) {
                    twin[chain[x].second] = chain[x + 1].second;
                    twin[chain[x + 1].second] = chain[x].second;
                    continue;
                }
                const int k = static_cast<int>(odd_start.size());
                odd_start.push_back(static_cast<int>(odd_use.size()));
                for (std::size_t z = x; z < y; z++) {
                    odd_use.push_back(chain[z].second);
                    twin[chain[z].second] = -(k + 1);
                }
            }
        }
        odd_start.push_back(static_cast<int>(odd_use.size()));
        done(head, lean);
    }
    /* The odd edge of half-edge h, which has no twin. */
    int odd(int h) const { return -twin[h] - 1; }
    int odd_count(int k) const { return odd_start[k + 1] - odd_start[k]; }
    const int *odd_uses(int k) const { return odd_use.data() + odd_start[k]; }
    /* Whether the edge of h has an odd number of uses. */
    bool open(int h) const { return twin[h] < 0 && odd_count(odd(h)) % 2 != 0; }
    void release()
    {
        Edges none;
        std::swap(*this, none);
    }
    std::size_t bytes() const { return bytes_of(twin) + bytes_of(odd_start) + bytes_of(odd_use) + bytes_of(head); }
};

/* Wound alike, two postings of three corners come in the same turn of
 * order. */
inline bool alike(const std::array<int, 3> &c, const std::array<int, 3> &k)
{
    return (c[0] == k[0] && c[1] == k[1]) || (c[0] == k[1] && c[1] == k[2]) ||
           (c[0] == k[2] && c[1] == k[0]);
}

/* What a walk over the pieces of a solid works with: the builder's own,
 * and one for each helper that walks the pieces of a source. */
struct Walker {
    StlFrame *frame = nullptr;
    bool lean = false;         /* give each array back once done with it */
    Solid src;                 /* the faces of a source */
    Edges edges;
    const Solid *edges_of = nullptr;  /* a solid other than the result whose edges they are */
    StlArray<char> seen, drop;
    StlArray<int> queue, sheet;
    StlArray<std::pair<int, int>> odd_uses;  /* edge and way of the uses of edges not of two */
    StlArray<std::array<int, 4>> pool;       /* faces of open pieces a helper found */

    /* The corners of facet i of s. */
    std::array<int, 3> corners(const Solid &s, std::size_t i) const
    {
        const int *v = frame->at(s.facet_at(i)).v;
        return {v[0], v[1], v[2]};
    }
    /* The corners of facet i of s as written before orientation: as
     * posted, turned over where flipped. */
    std::array<int, 3> wound(const Solid &s, std::size_t i) const
    {
        const int *c = frame->at(s.facet_at(i)).v;
        return s.flip[i] ? std::array<int, 3>{c[0], c[2], c[1]} : std::array<int, 3>{c[0], c[1], c[2]};
    }
    /* Whether half-edge h of s runs from the lower vertex id to the higher. */
    bool rising(const Solid &s, int h) const
    {
        const int *c = frame->at(s.facet_at(h / 3)).v;
        return c[h % 3] < c[(h % 3 + 1) % 3];
    }

    void remove_walls(Solid &s);
    /* The piece grown last from root walked again in the order grown: fn(f)
     * for each of its facets. */
    template <class Fn>
    void revisit(int root, Fn fn)
    {
        auto take = [&](int, int g, int, int) {
            if (seen[g] != 1)
                return false;
            seen[g] = 2;
            return true;
        };
        walk(root, 2, take, fn);
    }
    /* The facets reachable from root over the edges two facets share, in
     * the order met (breadth first, so that only the front of the walk is
     * held, not the piece): root is marked `mark`, and each neighbour g
     * of a facet f across half-edge h (g's own half-edge t) joins when
     * take(f, g, h, t) says so; fn(f) for each once its neighbours that
     * join are taken. */
    template <class Take, class Fn>
    void walk(int root, char mark, Take take, Fn fn)
    {
        queue.clear();
        queue.push_back(root);
        seen[root] = mark;
        for (std::size_t head = 0; head < queue.size();) {
            const int f = queue[head++];
            if (head >= 4096 && 2 * head >= queue.size()) {
                queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head));
                head = 0;
            }
            for (int k = 0; k < 3; k++) {
                const int h = 3 * f + k, t = edges.twin[h];
                if (t >= 0 && take(f, t / 3, h, t))
                    queue.push_back(t / 3);
            }
            fn(f);
        }
    }
    /* For every connected piece of s over the edges two facets share, in
     * turn: each facet wound alike with the piece's first (s.flip set) and
     * marked seen; visit(f) for each facet once the windings of its
     * neighbours are set; then finish(manifold, root), manifold false when
     * an edge of the piece has other than two uses, and revisit(root, fn)
     * at hand to walk the piece again.  The edges are those of s. */
    template <class Visit, class Finish>
    void pieces(Solid &s, Visit visit, Finish finish)
    {
        const int n = static_cast<int>(s.size());
        edges_of = nullptr;
        seen.assign(n, 0);
        for (int root = 0; root < n; root++) {
            if (seen[root])
                continue;
            bool manifold = true;
            walk(root, 1,
                 [&](int f, int g, int h, int t) {
                     if (seen[g])
                         return false;
                     /* Wound alike, the two run their shared edge opposite ways. */
                     s.flip[g] = s.flip[f] ^ (rising(s, h) == rising(s, t));
                     seen[g] = 1;
                     return true;
                 },
                 [&](int f) {
                     for (int k = 0; k < 3; k++)
                         manifold = manifold && edges.twin[3 * f + k] >= 0;
                     visit(f);
                 });
            finish(manifold, root);
        }
        done(seen, lean);
        done(queue, lean);
    }
    std::size_t bytes() const
    {
        return src.bytes() + edges.bytes() + bytes_of(seen) + bytes_of(drop) + bytes_of(queue) + bytes_of(sheet) +
               bytes_of(odd_uses) + bytes_of(pool);
    }
    /* Gives back every array. */
    void release()
    {
        Walker none;
        none.frame = frame;
        none.lean = lean;
        std::swap(*this, none);
    }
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
    void drop_touching_walls(Solid &s);
    void mend_t_junctions(Solid &s);
    void orient(Solid &s);
    std::size_t bytes() const;
    std::size_t helpers_bytes() const;
};

}  // namespace stl_build

#endif
