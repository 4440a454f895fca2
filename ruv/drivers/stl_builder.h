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
 * are one vertex: each corner moves to the first corner posted within
 * this distance of it (in units of the frame's extent, at least the
 * file's last decimal twice, so that corners the file shows alike are
 * always that close). */
constexpr double WELD = 1e-6, WELD_MIN = 2e-6;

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

/* Facets of a frame or of one source, by their corners' vertex ids. */
struct Solid {
    StlArray<int> facet;                 /* index into the frame's facets */
    StlArray<std::array<int, 3>> corner; /* vertex ids */
    StlArray<char> both;                 /* posted more than once by its source */
    StlArray<char> flip;
    StlArray<int> closed;  /* the closed piece it comes from wound outward by flip, or -1 */
    StlArray<int> face;    /* the frame-wide face of each */

    std::size_t size() const { return facet.size(); }
    void clear()
    {
        facet.clear();
        corner.clear();
        both.clear();
        flip.clear();
        closed.clear();
        face.clear();
    }
    void push(int f, const std::array<int, 3> &c, char b, char fl, int cl, int fc)
    {
        facet.push_back(f);
        corner.push_back(c);
        both.push_back(b);
        flip.push_back(fl);
        closed.push_back(cl);
        face.push_back(fc);
    }
    /* Leaves out the facets i with drop[i] set, the rest in order. */
    void drop(const StlArray<char> &drop)
    {
        std::size_t n = 0;
        for (std::size_t i = 0; i < size(); i++) {
            if (drop[i]) continue;
            facet[n] = facet[i], corner[n] = corner[i], both[n] = both[i], flip[n] = flip[i];
            closed[n] = closed[i], face[n] = face[i];
            n++;
        }
        facet.resize(n), corner.resize(n), both.resize(n), flip.resize(n), closed.resize(n), face.resize(n);
    }
    std::size_t bytes() const
    {
        return bytes_of(facet) + bytes_of(corner) + bytes_of(both) + bytes_of(flip) + bytes_of(closed) +
               bytes_of(face);
    }
};

/* Items 0 .. n - 1 in order by (major(i), minor(i), i): counted into
 * buckets by major where its values span few more than there are items,
 * else compared. */
template <class Major, class Minor>
void sort_by(std::size_t n, Major major, Minor minor, StlArray<int> &order, StlArray<int> &count)
{
    order.resize(n);
    if (n == 0)
        return;
    int lo = major(0), hi = lo;
    for (std::size_t i = 1; i < n; i++) {
        const int m = major(static_cast<int>(i));
        lo = std::min(lo, m);
        hi = std::max(hi, m);
    }
    auto less = [&](int a, int b) {
        const int ma = major(a), mb = major(b);
        if (ma != mb) return ma < mb;
        const auto na = minor(a), nb = minor(b);
        return na != nb ? na < nb : a < b;
    };
    const std::size_t range = static_cast<std::size_t>(static_cast<long long>(hi) - lo) + 1;
    if (range > 4 * n + 1024) {
        for (std::size_t i = 0; i < n; i++) order[i] = static_cast<int>(i);
        std::sort(order.begin(), order.end(), less);
        return;
    }
    count.assign(range + 1, 0);
    for (std::size_t i = 0; i < n; i++) count[major(static_cast<int>(i)) - lo + 1]++;
    for (std::size_t b = 0; b < range; b++) count[b + 1] += count[b];
    for (std::size_t i = 0; i < n; i++) order[count[major(static_cast<int>(i)) - lo]++] = static_cast<int>(i);
    /* count[b] is now the end of bucket b. */
    for (std::size_t b = 0, begin = 0; b < range; begin = count[b++])
        if (count[b] - begin > 1)
            std::sort(order.begin() + begin, order.begin() + count[b], less);
}

/* The undirected edges of a solid's facets: half-edge h is edge k (from
 * corner k to corner k + 1) of facet h / 3; the uses of edge e are the
 * half-edges use[start[e]] .. use[start[e + 1] - 1], in the order the
 * facets and their edges come; the two uses of an edge of two are each
 * other's twins. */
struct Edges {
    StlArray<int> of_half;  /* the edge of each half-edge */
    StlArray<int> twin;     /* the other use of its edge when it has two, else -1 */
    StlArray<int> start, use, count_;

    void build(const Solid &s)
    {
        const std::size_t halves = 3 * s.size();
        auto end_of = [&](int h, bool high) {
            const int a = s.corner[h / 3][h % 3], b = s.corner[h / 3][(h % 3 + 1) % 3];
            return (a < b) == high ? b : a;
        };
        sort_by(
            halves, [&](int h) { return end_of(h, false); }, [&](int h) { return end_of(h, true); }, use, count_);
        of_half.resize(halves);
        twin.assign(halves, -1);
        start.clear();
        start.reserve(halves + 1);
        for (std::size_t x = 0; x < halves; x++) {
            const int h = use[x];
            if (x == 0 || end_of(h, false) != end_of(use[x - 1], false) ||
                end_of(h, true) != end_of(use[x - 1], true))
                start.push_back(static_cast<int>(x));
            of_half[h] = static_cast<int>(start.size()) - 1;
        }
        start.push_back(static_cast<int>(halves));
        for (std::size_t e = 0; e + 1 < start.size(); e++)
            if (start[e + 1] - start[e] == 2) {
                twin[use[start[e]]] = use[start[e] + 1];
                twin[use[start[e] + 1]] = use[start[e]];
            }
    }
    int count(int e) const { return start[e + 1] - start[e]; }
    const int *uses(int e) const { return use.data() + start[e]; }
    bool open(int h) const { return count(of_half[h]) % 2 != 0; }
    std::size_t bytes() const
    {
        return bytes_of(of_half) + bytes_of(twin) + bytes_of(start) + bytes_of(use) + bytes_of(count_);
    }
};

/* Whether half-edge h of s runs from the lower vertex id to the higher. */
inline bool rising(const Solid &s, int h)
{
    const std::array<int, 3> &c = s.corner[h / 3];
    return c[h % 3] < c[(h % 3 + 1) % 3];
}

/* Wound alike, two postings of three corners come in the same turn of
 * order. */
inline bool alike(const std::array<int, 3> &c, const std::array<int, 3> &k)
{
    return (c[0] == k[0] && c[1] == k[1]) || (c[0] == k[1] && c[1] == k[2]) ||
           (c[0] == k[2] && c[1] == k[0]);
}

/* The corners of facet i of s as written before orientation: as posted,
 * turned over where flipped. */
inline std::array<int, 3> wound(const Solid &s, std::size_t i)
{
    const std::array<int, 3> &c = s.corner[i];
    return s.flip[i] ? std::array<int, 3>{c[0], c[2], c[1]} : c;
}

/* Everything one frame is built with; kept from frame to frame. */
struct Builder {
    StlArray<StlFacet> *pending = nullptr;
    double weld_tol = 0;       /* the distance within which corners are welded */
    StlArray<Vec> vertex_pos;  /* the position of each vertex id */

    /* Corners. */
    StlArray<Vec> distinct;      /* the corners of the frame, each set of bits once */
    StlArray<int> vertex_of;     /* of each corner, its distinct corner, then its vertex id */
    StlArray<char> clustered;    /* of each distinct corner: another lies within the weld distance */
    StlArray<std::pair<uint64_t, int>> by_cell;
    FlatIndex corner_index, cell_index;
    StlArray<int> id_of;         /* of each distinct corner alone in its weld distance, or -1 */
    StlArray<std::array<long long, 3>> weld_cell;  /* cells of the corners that others move onto */
    StlArray<int> weld_first, weld_last, weld_next;
    StlArray<Vec> weld_pos;
    StlArray<char> text_bytes;   /* texts of vertices that corners near others take */
    StlArray<long long> text_start;
    StlArray<int> text_id;

    /* Faces. */
    StlArray<int> live;                         /* the facets whose corners differ */
    StlArray<std::array<int, 3>> face_key;      /* their corners in ascending order */
    StlArray<int> order, face_of;               /* by face key; the face of each */
    StlArray<int> face_facet;                   /* the first posting of each face */
    struct Entry {
        int source;  /* index of its source */
        int next;    /* the next entry of the same face, or -1 */
    };
    Solid entries;                /* the faces of every source, in the order posted */
    StlArray<Entry> entry_link;
    StlArray<int> face_first;     /* the first entry of each face */
    StlArray<int> by_source;      /* entries by source, each source in posting order */
    StlArray<int> source_start;
    StlArray<int> net, closed_in;
    StlArray<char> open_in;

    /* Pieces. */
    Solid result, src, next;
    Edges edges;
    StlArray<char> seen, drop;
    StlArray<int> piece, queue, sheet;
    StlArray<std::pair<int, int>> odd_uses;  /* edge and way of the uses of edges not of two */

    /* Walls between touching pieces. */
    struct Plane {
        uint64_t normal;  /* rounded up-normal, packed, and whether turned */
        double offset;    /* rounded */
        int facet;
    };
    StlArray<Plane> plane_of;

    /* T-junctions. */
    StlArray<double> open_length;
    StlArray<int> placed_order, placed_cell, cell_start, cell_vertex, cell_fill, cell_stamp;
    StlArray<std::array<long long, 3>> cell_at;
    StlArray<char> placed;

    void weld();
    void vertex_ids();
    void frame_faces(Solid &out);
    void remove_walls(Solid &s);
    void grow_piece(Solid &s, int root, bool *manifold);
    /* fn(manifold) for every piece of s, grown into `piece` in turn. */
    template <class Fn>
    void each_piece(Solid &s, Fn fn)
    {
        const int n = static_cast<int>(s.size());
        edges.build(s);
        seen.assign(n, 0);
        piece.reserve(n);
        queue.reserve(n);
        for (int root = 0; root < n; root++) {
            if (seen[root])
                continue;
            bool manifold;
            grow_piece(s, root, &manifold);
            fn(manifold);
        }
    }
    double enclosed_volume(const Solid &s, double *area = nullptr) const;
    void drop_touching_walls(Solid &s);
    void mend_t_junctions(Solid &s);
    void orient(Solid &s);
    std::size_t bytes() const;
};

}  // namespace stl_build

#endif
