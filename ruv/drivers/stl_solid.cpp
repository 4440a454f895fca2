/*
 * The solid of an STL frame.  Readers of STL want each face once (the
 * screen drivers post faces of closed surfaces once per side for
 * lighting), neighbouring facets wound alike, closed surfaces wound
 * outward, and open ones wound the way most of their facets were posted.
 * Closed surfaces that touch (the blocks of a mesh, the materials of a
 * block) make one solid: a face that two of them share, each wound its own
 * way out, lies inside it, as does, where they tile their common wall
 * differently, a face of one whose middle lies on a face of the other; an
 * edge that facets on one side cut where the facet on the other side does
 * not is cut alike.
 *
 * Every step takes time in proportion to the facets of the frame: edges
 * and faces are found by sorting their corners' vertex ids into buckets,
 * corners and cells by open-addressed tables of indexes.  The arrays are
 * kept from one frame to the next.
 */
#include "ruv/drivers/stl_solid.h"

#include <stdlib.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

typedef StlVec Vec;

const std::size_t HUGE_PAGE = std::size_t(2) << 20;

Vec unit(const Vec &v)
{
    const double l = std::sqrt(dot(v, v));
    return l > 0 ? Vec{v.x / l, v.y / l, v.z / l} : Vec{0, 0, 0};
}

/* A piece with holes counts as wrapping a volume when that volume is
 * above this fraction of its area to the power 3/2 (a cube gives 0.07, a
 * sphere 0.09, a flat sheet 0). */
const double WRAPS = 1e-4;

/* Corners that the arithmetic of different zones put a rounding apart
 * are one vertex: each corner moves to the first corner posted within
 * this distance of it (in units of the frame's extent, at least the
 * file's last decimal twice, so that corners the file shows alike are
 * always that close). */
const double WELD = 1e-6, WELD_MIN = 2e-6;

uint64_t mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

uint64_t hash3(uint64_t a, uint64_t b, uint64_t c)
{
    return mix(a + mix(b + mix(c)));
}

uint64_t hash_text(const char *p, std::size_t n)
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

uint64_t bits_of(double v)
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
bool rising(const Solid &s, int h)
{
    const std::array<int, 3> &c = s.corner[h / 3];
    return c[h % 3] < c[(h % 3 + 1) % 3];
}

/* Wound alike, two postings of three corners come in the same turn of
 * order. */
bool alike(const std::array<int, 3> &c, const std::array<int, 3> &k)
{
    return (c[0] == k[0] && c[1] == k[1]) || (c[0] == k[1] && c[1] == k[2]) ||
           (c[0] == k[2] && c[1] == k[0]);
}

/* The corners of facet i of s as written before orientation: as posted,
 * turned over where flipped. */
std::array<int, 3> wound(const Solid &s, std::size_t i)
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
    double enclosed_volume(const Solid &s) const;
    void drop_touching_walls(Solid &s);
    void mend_t_junctions(Solid &s);
    void orient(Solid &s);
    std::size_t bytes() const;
};

Builder builder;

/* ---- Welding ---- */

/* Each corner moves onto the first corner posted within weld_tol of it,
 * searching the cells of that size around it in a fixed order.  Only
 * corners with another corner that near can move, and only onto such
 * corners: those are found first, and the rest stay where they are. */
void Builder::weld()
{
    StlArray<StlFacet> &facets = *pending;
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const StlFacet &t : facets)
        for (const Vec &p : t.v) {
            const double c[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; a++)
                lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
        }
    double extent = 0;
    for (int a = 0; a < 3; a++)
        extent = std::max(extent, hi[a] - lo[a]);
    const double tol = std::max(WELD_MIN, WELD * extent);
    weld_tol = tol;

    /* The distinct corners, by their bits. */
    const std::size_t corners = 3 * facets.size();
    distinct.clear();
    vertex_of.resize(corners);
    corner_index.reset(corners / 4 + 16);
    for (std::size_t c = 0; c < corners; c++) {
        const Vec &p = facets[c / 3].v[c % 3];
        const uint64_t bx = bits_of(p.x), by = bits_of(p.y), bz = bits_of(p.z);
        const int fresh = static_cast<int>(distinct.size());
        const int d = corner_index.find_or_add(
            hash3(bx, by, bz),
            [&](int i) {
                const Vec &q = distinct[i];
                return bits_of(q.x) == bx && bits_of(q.y) == by && bits_of(q.z) == bz;
            },
            fresh);
        if (d == fresh) distinct.push_back(p);
        vertex_of[c] = d;
    }

    /* Which distinct corners have another within tol: each is placed in a
     * cell of CELL weld distances and compared with the others of its cell
     * and, near a side of the cell, of the cell beyond. */
    const int CELL = 16;
    const double h = CELL * tol;
    const std::size_t m = distinct.size();
    clustered.assign(m, 0);
    bool any = false;
    if (!std::isfinite(h)) {
        std::fill(clustered.begin(), clustered.end(), 1);
        any = true;
    } else {
        const double inv = 1 / h;
        const long long top = (1 << 20) - 1;
        auto cell_of = [&](const Vec &p, double frac[3]) {
            const double c[3] = {(p.x - lo[0]) * inv, (p.y - lo[1]) * inv, (p.z - lo[2]) * inv};
            long long cell[3];
            for (int a = 0; a < 3; a++) {
                const double f = std::floor(c[a]);
                cell[a] = static_cast<long long>(std::min(std::max(f, 0.0), static_cast<double>(top)));
                if (frac) frac[a] = c[a] - f;
            }
            return static_cast<uint64_t>(cell[0]) | static_cast<uint64_t>(cell[1]) << 21 |
                   static_cast<uint64_t>(cell[2]) << 42;
        };
        by_cell.resize(m);
        for (std::size_t d = 0; d < m; d++)
            by_cell[d] = {cell_of(distinct[d], nullptr), static_cast<int>(d)};
        std::sort(by_cell.begin(), by_cell.end());
        /* The first of each cell's run, by its key. */
        cell_index.reset(m);
        for (std::size_t r = 0; r < m; r++)
            if (r == 0 || by_cell[r].first != by_cell[r - 1].first) {
                const uint64_t key = by_cell[r].first;
                cell_index.find_or_add(mix(key), [&](int i) { return by_cell[i].first == key; },
                                       static_cast<int>(r));
            }
        const double tol2 = tol * tol;
        auto meet = [&](int a, int b) {
            const Vec d = sub(distinct[a], distinct[b]);
            if (dot(d, d) <= tol2) {
                clustered[a] = clustered[b] = 1;
                any = true;
            }
        };
        /* Within tol of a side, with room for the roundings of the cell. */
        const double edge = 2.0 / CELL;
        for (std::size_t r = 0; r < m; r++) {
            const uint64_t key = by_cell[r].first;
            const int d = by_cell[r].second;
            for (std::size_t q = r + 1; q < m && by_cell[q].first == key; q++)
                meet(d, by_cell[q].second);
            double frac[3];
            cell_of(distinct[d], frac);
            int from[3], to[3];
            for (int a = 0; a < 3; a++) {
                const long long c = static_cast<long long>((key >> (21 * a)) & top);
                from[a] = frac[a] < edge && c > 0 ? -1 : 0;
                to[a] = frac[a] > 1 - edge && c < top ? 1 : 0;
            }
            for (int i = from[0]; i <= to[0]; i++)
                for (int j = from[1]; j <= to[1]; j++)
                    for (int k = from[2]; k <= to[2]; k++) {
                        if (i == 0 && j == 0 && k == 0) continue;
                        const uint64_t other = key + static_cast<uint64_t>(static_cast<long long>(i)) +
                                               (static_cast<uint64_t>(static_cast<long long>(j)) << 21) +
                                               (static_cast<uint64_t>(static_cast<long long>(k)) << 42);
                        const int run = cell_index.find(mix(other), [&](int x) { return by_cell[x].first == other; });
                        for (std::size_t q = run; run >= 0 && q < m && by_cell[q].first == other; q++)
                            meet(d, by_cell[q].second);
                    }
        }
    }
    if (!any) return;

    /* The corners with another near, in the order posted.  (Cells beyond
     * the range of their numbers are held at its ends.) */
    auto cell_coord = [&](double v) {
        const double limit = 4e18;
        return static_cast<long long>(std::min(std::max(std::floor(v / tol), -limit), limit));
    };
    /* The corners that others move onto, by cells of the weld distance:
     * those of cell x are weld_pos[weld_first[x]], then on by weld_next,
     * in the order posted. */
    std::size_t near_corners = 0;
    for (std::size_t c = 0; c < corners; c++) near_corners += clustered[vertex_of[c]] ? 1 : 0;
    cell_index.reset(near_corners);
    weld_cell.clear();
    weld_first.clear();
    weld_last.clear();
    weld_pos.clear();
    weld_next.clear();
    auto cell_hash = [](const std::array<long long, 3> &c) {
        return hash3(static_cast<uint64_t>(c[0]), static_cast<uint64_t>(c[1]), static_cast<uint64_t>(c[2]));
    };
    for (std::size_t c = 0; c < corners; c++) {
        if (!clustered[vertex_of[c]]) continue;
        Vec &p = facets[c / 3].v[c % 3];
        const std::array<long long, 3> cell = {cell_coord(p.x), cell_coord(p.y), cell_coord(p.z)};
        int found = -1;
        for (int i = -1; i <= 1 && found < 0; i++)
            for (int j = -1; j <= 1 && found < 0; j++)
                for (int k = -1; k <= 1 && found < 0; k++) {
                    const std::array<long long, 3> near = {cell[0] + i, cell[1] + j, cell[2] + k};
                    const int x = cell_index.find(cell_hash(near), [&](int y) { return weld_cell[y] == near; });
                    for (int r = x < 0 ? -1 : weld_first[x]; r >= 0; r = weld_next[r]) {
                        const Vec d = sub(p, weld_pos[r]);
                        if (dot(d, d) <= tol * tol) {
                            found = r;
                            break;
                        }
                    }
                }
        if (found >= 0) {
            p = weld_pos[found];
            continue;
        }
        const int fresh = static_cast<int>(weld_cell.size());
        const int x = cell_index.find_or_add(cell_hash(cell), [&](int y) { return weld_cell[y] == cell; }, fresh);
        if (x == fresh) {
            weld_cell.push_back(cell);
            weld_first.push_back(-1);
            weld_last.push_back(-1);
        }
        const int r = static_cast<int>(weld_pos.size());
        weld_pos.push_back(p);
        weld_next.push_back(-1);
        (weld_last[x] < 0 ? weld_first[x] : weld_next[weld_last[x]]) = r;
        weld_last[x] = r;
    }
}

/* Corners are one vertex when the file shows them alike: ids in the order
 * the corners come.  A corner with no other within the weld distance has
 * a text of its own, since texts alike are closer than that. */
void Builder::vertex_ids()
{
    const StlArray<StlFacet> &facets = *pending;
    vertex_pos.clear();
    vertex_pos.reserve(distinct.size() + distinct.size() / 4);
    id_of.assign(distinct.size(), -1);
    /* The texts of the vertices of corners that have another near:
     * text_bytes[text_start[x] .. text_start[x + 1]) is that of vertex
     * text_id[x]. */
    text_bytes.clear();
    text_start.assign(1, 0);
    text_id.clear();
    std::size_t near_corners = 0;
    for (std::size_t c = 0; c < 3 * facets.size(); c++) near_corners += clustered[vertex_of[c]] ? 1 : 0;
    corner_index.reset(near_corners);
    for (std::size_t c = 0; c < 3 * facets.size(); c++) {
        const int d = vertex_of[c];
        const Vec &p = facets[c / 3].v[c % 3];
        if (!clustered[d]) {
            if (id_of[d] < 0) {
                id_of[d] = static_cast<int>(vertex_pos.size());
                vertex_pos.push_back(p);
            }
            vertex_of[c] = id_of[d];
            continue;
        }
        char text[3 * STL_NUMBER_MAX + 3], *e = text;
        e = stl_put_number(e, p.x);
        *e++ = ' ';
        e = stl_put_number(e, p.y);
        *e++ = ' ';
        e = stl_put_number(e, p.z);
        const std::size_t len = static_cast<std::size_t>(e - text);
        const int fresh = static_cast<int>(text_id.size());
        const int x = corner_index.find_or_add(
            hash_text(text, len),
            [&](int y) {
                return static_cast<std::size_t>(text_start[y + 1] - text_start[y]) == len &&
                       std::memcmp(text_bytes.data() + text_start[y], text, len) == 0;
            },
            fresh);
        if (x == fresh) {
            text_bytes.insert(text_bytes.end(), text, e);
            text_start.push_back(static_cast<long long>(text_bytes.size()));
            text_id.push_back(static_cast<int>(vertex_pos.size()));
            vertex_pos.push_back(p);
        }
        vertex_of[c] = text_id[x];
    }
}

/* ---- Faces and pieces ---- */

/* The connected piece of facets around root, over the edges two facets
 * share, each wound alike with the root (s.flip set) and marked seen;
 * `edges` are those of s.  *manifold is false when an edge of the piece
 * has other than two uses. */
void Builder::grow_piece(Solid &s, int root, bool *manifold)
{
    piece.clear();
    queue.assign(1, root);
    seen[root] = 1;
    *manifold = true;
    while (!queue.empty()) {
        int f = queue.back();
        queue.pop_back();
        piece.push_back(f);
        for (int k = 0; k < 3; k++) {
            const int mine = 3 * f + k, other = edges.twin[mine];
            if (other < 0) {
                *manifold = false;
                continue;
            }
            const int g = other / 3;
            if (seen[g])
                continue;
            /* Wound alike, the two run their shared edge opposite ways. */
            s.flip[g] = s.flip[f] ^ (rising(s, mine) == rising(s, other));
            seen[g] = 1;
            queue.push_back(g);
        }
    }
}

/* Two closed surfaces of one source that touch each post the faces they
 * share (zones whose face lists both give a face they share, wound alike
 * or not).  Such a wall lies inside the solid the two make together and is
 * left out: a sheet of faces posted more than once whose every rim edge is
 * also an edge of two faces posted once. */
void Builder::remove_walls(Solid &s)
{
    const int n = static_cast<int>(s.size());
    edges.build(s);
    seen.assign(n, 0);
    drop.assign(n, 0);
    for (int root = 0; root < n; root++) {
        if (!s.both[root] || seen[root])
            continue;
        sheet.clear();
        queue.assign(1, root);
        seen[root] = 1;
        bool wall = true, rim = false;
        while (!queue.empty()) {
            int f = queue.back();
            queue.pop_back();
            sheet.push_back(f);
            for (int k = 0; k < 3; k++) {
                const int e = edges.of_half[3 * f + k];
                const int *u = edges.uses(e);
                const int count = edges.count(e);
                int others_once = 0, others_both = 0;
                for (int x = 0; x < count; x++)
                    if (u[x] / 3 != f)
                        (s.both[u[x] / 3] ? others_both : others_once)++;
                if (count == 2 && others_both == 1) {
                    int g = u[0] / 3 == f ? u[1] / 3 : u[0] / 3;
                    if (!seen[g])
                        seen[g] = 1, queue.push_back(g);
                    continue;
                }
                rim = true;
                if (others_once < 2)
                    wall = false;
            }
        }
        if (wall && rim)
            for (int f : sheet)
                drop[f] = 1;
    }
    s.drop(drop);
    std::fill(s.flip.begin(), s.flip.end(), 0);
}

/* The volume the facets of the piece enclose, each wound as posted unless
 * flipped, seen from their centre. */
double Builder::enclosed_volume(const Solid &s) const
{
    const StlArray<StlFacet> &facets = *pending;
    Vec o = {0, 0, 0};
    for (int f : piece)
        for (const Vec &p : facets[s.facet[f]].v)
            o = {o.x + p.x, o.y + p.y, o.z + p.z};
    const double corners = 3.0 * static_cast<double>(piece.size());
    o = {o.x / corners, o.y / corners, o.z / corners};
    double volume = 0;
    for (int f : piece) {
        const StlFacet &t = facets[s.facet[f]];
        Vec a = sub(t.v[0], o), b = sub(t.v[1], o), c = sub(t.v[2], o);
        double v = dot(a, cross(b, c)) / 6;
        volume += s.flip[f] ? -v : v;
    }
    return volume;
}

/* The facets to write.  Each source's faces are found, walls between its
 * own closed surfaces left out, and its closed pieces wound outward; a
 * face then counts +1 for each closed piece that holds it wound as first
 * posted and -1 for each that holds it wound the other way.  A face shared
 * by two closed pieces that touch counts 0 and lies inside the solid they
 * make; faces of open pieces are kept as they are. */
void Builder::frame_faces(Solid &out)
{
    const StlArray<StlFacet> &facets = *pending;
    const StlArray<int> &vertex = vertex_of;
    /* The faces: the facets whose three corners differ, by their corners in
     * ascending order, numbered in the order first posted. */
    live.clear();
    face_key.clear();
    for (auto *v : {&live, &face_facet, &face_first, &entries.facet, &entries.closed, &entries.face})
        v->reserve(facets.size());
    for (auto *v : {&face_key, &entries.corner}) v->reserve(facets.size());
    entries.both.reserve(facets.size());
    entries.flip.reserve(facets.size());
    entry_link.reserve(facets.size());
    for (std::size_t f = 0; f < facets.size(); f++) {
        std::array<int, 3> key = {vertex[3 * f], vertex[3 * f + 1], vertex[3 * f + 2]};
        if (key[0] == key[1] || key[1] == key[2] || key[2] == key[0])
            continue;
        std::sort(key.begin(), key.end());
        live.push_back(static_cast<int>(f));
        face_key.push_back(key);
    }
    sort_by(
        live.size(), [&](int i) { return face_key[i][0]; },
        [&](int i) { return static_cast<long long>(face_key[i][1]) << 32 | static_cast<unsigned>(face_key[i][2]); },
        order, edges.count_);
    face_of.resize(live.size());
    for (std::size_t x = 0; x < order.size(); x++)  /* the first of each run of one face */
        face_of[order[x]] = x > 0 && face_key[order[x]] == face_key[order[x - 1]] ? face_of[order[x - 1]] : order[x];
    face_facet.clear();
    face_first.clear();
    entries.clear();
    entry_link.clear();
    std::unordered_map<int, int> source_at;
    int last_source = 0, last_at = -1;
    for (std::size_t i = 0; i < live.size(); i++) {
        const int f = live[i];
        const std::array<int, 3> c = {vertex[3 * f], vertex[3 * f + 1], vertex[3 * f + 2]};
        int face;
        if (face_of[i] == static_cast<int>(i)) {
            face = static_cast<int>(face_facet.size());
            face_facet.push_back(f);
            face_first.push_back(-1);
        } else {
            face = face_of[face_of[i]];
        }
        face_of[i] = face;
        const int source = facets[f].source;
        if (last_at < 0 || source != last_source) {
            auto sat = source_at.emplace(source, static_cast<int>(source_at.size()));
            last_source = source;
            last_at = sat.first->second;
        }
        /* A face this source posted before is posted more than once. */
        int e = face_first[face], prev = -1;
        while (e >= 0 && entry_link[e].source != last_at) prev = e, e = entry_link[e].next;
        if (e >= 0) {
            entries.both[e] = 1;
            continue;
        }
        const int at = static_cast<int>(entries.size());
        entries.push(f, c, 0, 0, -1, face);
        entry_link.push_back({last_at, -1});
        if (prev >= 0)
            entry_link[prev].next = at;
        else
            face_first[face] = at;
    }
    /* The entries of each source together, in the order posted. */
    const int sources = static_cast<int>(source_at.size());
    source_start.assign(sources + 1, 0);
    for (const Entry &e : entry_link) source_start[e.source + 1]++;
    for (int s = 0; s < sources; s++) source_start[s + 1] += source_start[s];
    by_source.resize(entries.size());
    {
        StlArray<int> &fill = edges.count_;
        fill.assign(source_start.begin(), source_start.end() - 1);
        for (std::size_t e = 0; e < entries.size(); e++) by_source[fill[entry_link[e].source]++] = static_cast<int>(e);
    }

    const std::size_t nfaces = face_facet.size();
    /* The corners of face g as first posted. */
    auto first_posting = [&](int g) {
        const int f = face_facet[g];
        return std::array<int, 3>{vertex[3 * f], vertex[3 * f + 1], vertex[3 * f + 2]};
    };
    net.assign(nfaces, 0);
    closed_in.assign(nfaces, -1);
    open_in.assign(nfaces, 0);
    int pieces = 0;
    for (int source = 0; source < sources; source++) {
        /* A frame of one source needs no copy of it. */
        Solid &s = sources == 1 ? entries : src;
        if (sources > 1) {
            src.clear();
            for (int x = source_start[source]; x < source_start[source + 1]; x++) {
                const int e = by_source[x];
                src.push(entries.facet[e], entries.corner[e], entries.both[e], 0, -1, entries.face[e]);
            }
        }
        if (std::find(s.both.begin(), s.both.end(), 1) != s.both.end())
            remove_walls(s);
        each_piece(s, [&](bool) {
            /* Closed: each edge of the piece is an edge of two of its faces,
             * run once each way.  The twin of a half-edge is in the piece;
             * the uses in the piece of an edge of other than two uses are
             * counted. */
            bool closed = true;
            odd_uses.clear();
            for (int f : piece)
                for (int k = 0; k < 3; k++) {
                    const int h = 3 * f + k, t = edges.twin[h];
                    const bool up = rising(s, h) != (s.flip[f] != 0);
                    if (t >= 0)
                        closed = closed && up != (rising(s, t) != (s.flip[t / 3] != 0));
                    else
                        odd_uses.push_back({edges.of_half[h], up ? 1 : -1});
                }
            std::sort(odd_uses.begin(), odd_uses.end());
            for (std::size_t x = 0; x < odd_uses.size() && closed;) {
                std::size_t y = x;
                int run = 0;
                for (; y < odd_uses.size() && odd_uses[y].first == odd_uses[x].first; y++) run += odd_uses[y].second;
                closed = y - x == 2 && run == 0;
                x = y;
            }
            if (!closed) {
                for (int f : piece)
                    open_in[s.face[f]] = 1;
                return;
            }
            const bool outward = enclosed_volume(s) >= 0;
            const int id = pieces++;
            for (int f : piece) {
                const int face = s.face[f];
                /* Wound outward, the posting runs as the face's first one? */
                const std::array<int, 3> &c = s.corner[f];
                const bool as_first =
                    alike((s.flip[f] != 0) == outward ? std::array<int, 3>{c[0], c[2], c[1]} : c, first_posting(face));
                net[face] += as_first ? 1 : -1;
                closed_in[face] = id;
            }
        });
    }
    out.clear();
    for (auto *v : {&out.facet, &out.closed, &out.face}) v->reserve(nfaces);
    out.corner.reserve(nfaces);
    out.both.reserve(nfaces);
    out.flip.reserve(nfaces);
    for (std::size_t g = 0; g < nfaces; g++) {
        if (closed_in[g] >= 0 ? net[g] == 0 : !open_in[g])
            continue;
        out.push(face_facet[g], first_posting(static_cast<int>(g)), 0, closed_in[g] >= 0 && net[g] < 0 ? 1 : 0, closed_in[g],
                 static_cast<int>(g));
    }
}

/* Closed pieces that touch along a plane, their faces there tiled
 * differently (blocks whose zones a material interface crosses at their
 * common wall), leave those faces unmatched by the count of frame_faces.
 * A face of a closed piece, wound outward, whose centre lies inside a face
 * of another closed piece in the same plane wound the other way, lies
 * inside the solid the two make and is left out.  Planes are keyed by the
 * text of the outward normal made to point up its largest axis, and of the
 * offset, both rounded; only faces that another face of the same rounded
 * normal turned the other way could meet are keyed in full. */
void Builder::drop_touching_walls(Solid &s)
{
    const double tol = 4 * weld_tol;
    const std::size_t n = s.size();
    /* (Adding 0 turns a rounded -0 into 0.) */
    auto round_to = [](double v, double step) { return std::round(v / step) * step + 0.0; };
    /* The outward normal of a closed face, its centre, and its normal
     * pointing up its largest axis; false when it has no normal. */
    struct Flat {
        Vec normal, centre, up;
        bool turned;
    };
    auto flat = [&](std::size_t i, Flat *f) {
        const std::array<int, 3> c = wound(s, i);
        const Vec a = vertex_pos[c[0]], b = vertex_pos[c[1]], d = vertex_pos[c[2]];
        f->normal = unit(cross(sub(b, a), sub(d, a)));
        if (dot(f->normal, f->normal) == 0)
            return false;
        f->centre = {(a.x + b.x + d.x) / 3, (a.y + b.y + d.y) / 3, (a.z + b.z + d.z) / 3};
        const double m[3] = {f->normal.x, f->normal.y, f->normal.z};
        int big = 0;
        for (int k = 1; k < 3; k++)
            if (std::fabs(m[k]) > std::fabs(m[big]))
                big = k;
        f->turned = m[big] < 0;
        f->up = f->turned ? Vec{-f->normal.x, -f->normal.y, -f->normal.z} : f->normal;
        return true;
    };
    /* The up-normal rounded to ten-thousandths, which is what its text
     * "%.4f" tells, packed with whether it was turned; and the offset. */
    plane_of.clear();
    plane_of.reserve(n);
    StlArray<int> &keyed = queue;  /* faces keyed in full */
    keyed.clear();
    for (std::size_t i = 0; i < n; i++) {
        Flat f;
        if (s.closed[i] < 0 || !flat(i, &f))
            continue;
        const double offset = round_to(dot(f.up, vertex_pos[wound(s, i)[0]]), tol);
        if (!(std::fabs(f.up.x) <= 2 && std::fabs(f.up.y) <= 2 && std::fabs(f.up.z) <= 2) || !std::isfinite(offset)) {
            keyed.push_back(static_cast<int>(i));  /* not a number */
            continue;
        }
        uint64_t packed = 0;
        for (double u : {f.up.z, f.up.y, f.up.x})
            packed = packed << 15 | static_cast<uint64_t>(static_cast<long long>(std::round(u / 1e-4)) + 16384);
        plane_of.push_back({packed << 1 | (f.turned ? 1 : 0), offset, static_cast<int>(i)});
    }
    /* Offsets that print alike ("%.6g") lie within 1e-5 of each other,
     * relatively. */
    std::sort(plane_of.begin(), plane_of.end(), [](const Plane &p, const Plane &q) {
        return p.normal != q.normal ? p.normal < q.normal : p.offset != q.offset ? p.offset < q.offset : p.facet < q.facet;
    });
    auto near = [](double a, double b) { return std::fabs(a - b) <= 3e-5 * std::max(std::fabs(a), std::fabs(b)); };
    /* Whether one of [from, to) has an offset near o: the nearest below or
     * above it does. */
    auto near_one = [&](std::size_t from, std::size_t to, double o) {
        const std::size_t at = static_cast<std::size_t>(
            std::lower_bound(plane_of.begin() + from, plane_of.begin() + to, o,
                             [](const Plane &p, double v) { return p.offset < v; }) -
            plane_of.begin());
        return (at < to && near(plane_of[at].offset, o)) || (at > from && near(plane_of[at - 1].offset, o));
    };
    for (std::size_t g = 0; g < plane_of.size();) {
        const uint64_t normal = plane_of[g].normal >> 1;
        std::size_t mid = g, end = g;
        for (; end < plane_of.size() && plane_of[end].normal >> 1 == normal; end++)
            if (!(plane_of[end].normal & 1)) mid = end + 1;
        if (mid > g && mid < end)
            for (std::size_t x = g; x < end; x++)
                if (x < mid ? near_one(mid, end, plane_of[x].offset) : near_one(g, mid, plane_of[x].offset))
                    keyed.push_back(plane_of[x].facet);
        g = end;
    }
    std::sort(keyed.begin(), keyed.end());
    /* The keyed faces by plane: their places in keyed. */
    std::vector<Flat> flats(keyed.size());
    /* Sorted by the plane's text, then turned, then place. */
    struct Keyed {
        std::string plane;
        bool turned;
        int x;
        bool operator<(const Keyed &k) const
        {
            return plane != k.plane ? plane < k.plane : turned != k.turned ? turned < k.turned : x < k.x;
        }
    };
    std::vector<Keyed> planes(keyed.size());
    for (std::size_t x = 0; x < keyed.size(); x++) {
        Flat &f = flats[x];
        flat(keyed[x], &f);
        char key[96];
        std::snprintf(key, sizeof key, "%.4f %.4f %.4f %.6g", round_to(f.up.x, 1e-4), round_to(f.up.y, 1e-4),
                      round_to(f.up.z, 1e-4), round_to(dot(f.up, vertex_pos[wound(s, keyed[x])[0]]), tol));
        planes[x] = {key, f.turned, static_cast<int>(x)};
    }
    std::sort(planes.begin(), planes.end());
    std::vector<int> up, down;
    std::vector<std::pair<std::array<long long, 3>, int>> cells;  /* their faces by cell, sorted */
    drop.assign(n, 0);
    /* Whether p lies inside the triangle of keyed face j, in the plane's
     * own coordinates (the two axes other than the normal's largest). */
    auto inside = [&](const Vec &p, int j) {
        const std::array<int, 3> c = wound(s, keyed[j]);
        const double m[3] = {flats[j].normal.x, flats[j].normal.y, flats[j].normal.z};
        int big = 0;
        for (int k = 1; k < 3; k++)
            if (std::fabs(m[k]) > std::fabs(m[big]))
                big = k;
        const int ua = (big + 1) % 3, va = (big + 2) % 3;
        auto coord = [&](const Vec &q, int a) { return a == 0 ? q.x : a == 1 ? q.y : q.z; };
        double x[3], y[3];
        for (int k = 0; k < 3; k++) {
            x[k] = coord(vertex_pos[c[k]], ua);
            y[k] = coord(vertex_pos[c[k]], va);
        }
        const double px = coord(p, ua), py = coord(p, va);
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (area == 0)
            return false;
        for (int k = 0; k < 3; k++) {
            const int k1 = (k + 1) % 3;
            const double side = (x[k1] - x[k]) * (py - y[k]) - (px - x[k]) * (y[k1] - y[k]);
            if (side * area < 0)
                return false;
        }
        return true;
    };
    for (std::size_t g = 0, end; g < planes.size(); g = end) {
        up.clear();
        down.clear();
        for (end = g; end < planes.size() && planes[end].plane == planes[g].plane; end++)
            (planes[end].turned ? down : up).push_back(planes[end].x);
        if (up.empty() || down.empty())
            continue;
        for (int pass = 0; pass < 2; pass++) {
            const std::vector<int> &mine = pass ? down : up;
            const std::vector<int> &theirs = pass ? up : down;
            /* Their faces by cells of their longest edge, by centre. */
            double size = 0;
            for (int j : theirs) {
                const std::array<int, 3> c = s.corner[keyed[j]];
                for (int k = 0; k < 3; k++) {
                    const Vec d = sub(vertex_pos[c[k]], vertex_pos[c[(k + 1) % 3]]);
                    size = std::max(size, std::sqrt(dot(d, d)));
                }
            }
            if (!(size > 0))
                continue;
            auto cell = [&](const Vec &p) {
                auto at = [&](double v) {
                    const double limit = 4e18;
                    return static_cast<long long>(std::min(std::max(std::floor(v / size), -limit), limit));
                };
                return std::array<long long, 3>{at(p.x), at(p.y), at(p.z)};
            };
            cells.clear();
            for (int j : theirs)
                cells.push_back({cell(flats[j].centre), j});
            std::sort(cells.begin(), cells.end());
            for (int i : mine) {
                const Vec &centre = flats[i].centre;
                const std::array<long long, 3> c = cell(centre);
                bool covered = false;
                for (int a = -1; a <= 1 && !covered; a++)
                    for (int b = -1; b <= 1 && !covered; b++)
                        for (int d = -1; d <= 1 && !covered; d++) {
                            const std::array<long long, 3> near = {c[0] + a, c[1] + b, c[2] + d};
                            for (auto at = std::lower_bound(cells.begin(), cells.end(), std::make_pair(near, -1));
                                 at != cells.end() && at->first == near; ++at)
                                if (s.closed[keyed[at->second]] != s.closed[keyed[i]] && inside(centre, at->second)) {
                                    covered = true;
                                    break;
                                }
                        }
                if (covered)
                    drop[keyed[i]] = 1;
            }
        }
    }
    s.drop(drop);
}

/* An edge of one facet only, with a vertex of another facet inside it, is
 * an edge that two facets on its other side split there: the facet is
 * split at that vertex too.  Split facets fan from the corner across the
 * split edge, or from their centre when more edges are split.  The
 * vertices are found in cells the size of the open edges' median length,
 * each open edge looking in the cells along it. */
void Builder::mend_t_junctions(Solid &s)
{
    StlArray<StlFacet> &facets = *pending;
    for (int round = 0; round < 4; round++) {
        edges.build(s);
        double size = 0;
        open_length.clear();
        for (std::size_t i = 0; i < s.size(); i++)
            for (int k = 0; k < 3; k++) {
                if (!edges.open(static_cast<int>(3 * i + k)))
                    continue;
                const Vec d = sub(vertex_pos[s.corner[i][k]], vertex_pos[s.corner[i][(k + 1) % 3]]);
                const double l = std::sqrt(dot(d, d));
                size = std::max(size, l);
                open_length.push_back(l);
            }
        if (!(size > 0))
            return;
        const double tol = 2 * weld_tol;
        std::nth_element(open_length.begin(), open_length.begin() + open_length.size() / 2, open_length.end());
        const double cell_size = std::max(open_length[open_length.size() / 2], 2 * tol);
        /* Cell coordinates, held within a range that keeps them exact. */
        auto cell_coord = [&](double v) {
            const double c = std::floor(v / cell_size), limit = 1e15;
            return static_cast<long long>(std::min(std::max(c, -limit), limit));
        };
        auto cell_hash = [](long long x, long long y, long long z) {
            return hash3(static_cast<uint64_t>(x), static_cast<uint64_t>(y), static_cast<uint64_t>(z));
        };
        /* The vertices of the facets by cells: cell_vertex[cell_start[c]
         * .. cell_start[c + 1]) are those of cell c. */
        placed.assign(vertex_pos.size(), 0);
        placed_order.clear();
        placed_cell.clear();
        cell_at.clear();
        cell_index.reset(3 * s.size());
        for (std::size_t i = 0; i < s.size(); i++)
            for (int v : s.corner[i])
                if (!placed[v]) {
                    placed[v] = 1;
                    const Vec &p = vertex_pos[v];
                    const std::array<long long, 3> c = {cell_coord(p.x), cell_coord(p.y), cell_coord(p.z)};
                    const int fresh = static_cast<int>(cell_at.size());
                    const int at = cell_index.find_or_add(cell_hash(c[0], c[1], c[2]),
                                                          [&](int x) { return cell_at[x] == c; }, fresh);
                    if (at == fresh) cell_at.push_back(c);
                    placed_order.push_back(v);
                    placed_cell.push_back(at);
                }
        const std::size_t cells = cell_at.size();
        cell_start.assign(cells + 1, 0);
        for (int c : placed_cell) cell_start[c + 1]++;
        for (std::size_t c = 0; c < cells; c++) cell_start[c + 1] += cell_start[c];
        cell_vertex.resize(placed_order.size());
        cell_fill.assign(cell_start.begin(), cell_start.end() - 1);
        for (std::size_t x = 0; x < placed_order.size(); x++) cell_vertex[cell_fill[placed_cell[x]]++] = placed_order[x];
        cell_stamp.assign(cells, -1);
        int stamp = 0;
        bool changed = false;
        next.clear();
        for (std::size_t i = 0; i < s.size(); i++) {
            /* Points inside each edge, ordered along it. */
            std::vector<std::pair<double, int>> inner[3];
            int split = 0, at = -1;
            for (int k = 0; k < 3; k++) {
                if (!edges.open(static_cast<int>(3 * i + k)))
                    continue;
                const int a = s.corner[i][k], b = s.corner[i][(k + 1) % 3];
                const Vec pa = vertex_pos[a], pb = vertex_pos[b], d = sub(pb, pa);
                const double dd = dot(d, d);
                auto consider = [&](int v) {
                    if (v == a || v == b)
                        return;
                    const Vec q = sub(vertex_pos[v], pa);
                    const double t = dot(q, d) / dd;
                    if (!(t > 0 && t < 1))
                        return;
                    const Vec off = sub(q, Vec{t * d.x, t * d.y, t * d.z});
                    if (dot(off, off) <= tol * tol)
                        inner[k].push_back({t, v});
                };
                /* The edge in pieces of at most a cell, each piece's box
                 * widened by tol and the roundings of its ends.  An edge
                 * that would cross more cells than there are vertices, or
                 * whose roundings span many cells, looks at every vertex. */
                const double parts = std::ceil(std::sqrt(dd) / cell_size);
                const int np = parts >= 1 && parts <= static_cast<double>(placed_order.size())
                                   ? static_cast<int>(parts)
                                   : 1;
                const double wide = tol * 1.001 + 1e-12 * std::max({std::fabs(pa.x), std::fabs(pa.y), std::fabs(pa.z),
                                                                    std::fabs(pb.x), std::fabs(pb.y), std::fabs(pb.z)});
                auto box = [&](int p, long long lo[3], long long hi[3]) {
                    const double t0 = static_cast<double>(p) / np, t1 = static_cast<double>(p + 1) / np;
                    const Vec s0 = p == 0 ? pa : Vec{pa.x + t0 * d.x, pa.y + t0 * d.y, pa.z + t0 * d.z};
                    const Vec s1 = p + 1 == np ? pb : Vec{pa.x + t1 * d.x, pa.y + t1 * d.y, pa.z + t1 * d.z};
                    const double a[3] = {s0.x, s0.y, s0.z}, b[3] = {s1.x, s1.y, s1.z};
                    double cells = 1;
                    for (int x = 0; x < 3; x++) {
                        lo[x] = cell_coord(std::min(a[x], b[x]) - wide);
                        hi[x] = cell_coord(std::max(a[x], b[x]) + wide);
                        cells *= static_cast<double>(hi[x] - lo[x] + 1);
                    }
                    return cells;
                };
                bool every = !(parts <= static_cast<double>(placed_order.size()));
                long long lo[3], hi[3];
                for (int p = 0; p < np && !every; p++)
                    every = box(p, lo, hi) > 64;
                if (every) {
                    for (int v : placed_order) consider(v);
                } else {
                    stamp++;
                    for (int p = 0; p < np; p++) {
                        box(p, lo, hi);
                        for (long long x = lo[0]; x <= hi[0]; x++)
                            for (long long y = lo[1]; y <= hi[1]; y++)
                                for (long long z = lo[2]; z <= hi[2]; z++) {
                                    const std::array<long long, 3> c = {x, y, z};
                                    const int cell =
                                        cell_index.find(cell_hash(x, y, z), [&](int q) { return cell_at[q] == c; });
                                    if (cell < 0 || cell_stamp[cell] == stamp)
                                        continue;
                                    cell_stamp[cell] = stamp;
                                    for (int q = cell_start[cell]; q < cell_start[cell + 1]; q++)
                                        consider(cell_vertex[q]);
                                }
                    }
                }
                if (!inner[k].empty()) {
                    std::sort(inner[k].begin(), inner[k].end());
                    split++;
                    at = k;
                }
            }
            if (!split) {
                next.push(s.facet[i], s.corner[i], 0, s.flip[i], s.closed[i], s.face[i]);
                continue;
            }
            changed = true;
            /* The ring of the facet as posted, the points inside its edges
             * in place. */
            std::vector<int> ring;
            for (int k = 0; k < 3; k++) {
                ring.push_back(s.corner[i][k]);
                for (const auto &p : inner[k])
                    ring.push_back(p.second);
            }
            const StlFacet parent = facets[s.facet[i]];
            auto add = [&](int a, int b, int c) {
                StlFacet f = parent;
                f.v[0] = vertex_pos[a];
                f.v[1] = vertex_pos[b];
                f.v[2] = vertex_pos[c];
                facets.push_back(f);
                next.push(static_cast<int>(facets.size()) - 1, {a, b, c}, 0, s.flip[i], s.closed[i], -1);
            };
            const int m = static_cast<int>(ring.size());
            if (split == 1) {
                /* From the corner across the split edge (the corner after
                 * it) round the ring. */
                int apex = 0;
                for (int r = 0; r < m; r++)
                    if (ring[r] == s.corner[i][(at + 2) % 3])
                        apex = r;
                for (int r = 1; r + 1 < m; r++)
                    add(ring[apex], ring[(apex + r) % m], ring[(apex + r + 1) % m]);
                continue;
            }
            const Vec a = vertex_pos[s.corner[i][0]], b = vertex_pos[s.corner[i][1]],
                      c = vertex_pos[s.corner[i][2]];
            vertex_pos.push_back({(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3});
            const int mid = static_cast<int>(vertex_pos.size()) - 1;
            for (int r = 0; r < m; r++)
                add(mid, ring[r], ring[(r + 1) % m]);
        }
        if (!changed)
            return;
        std::swap(s, next);
    }
}

/* Winds every connected piece alike across the edges it shares by two,
 * then outward when the piece wraps a volume, else as most of its facets
 * were posted. */
void Builder::orient(Solid &s)
{
    const StlArray<StlFacet> &facets = *pending;
    each_piece(s, [&](bool closed) {
        /* The volume the piece encloses, seen from its centre, and its
         * area; a piece with holes that still wraps a volume is turned
         * like a closed one. */
        Vec o = {0, 0, 0};
        for (int f : piece)
            for (const Vec &p : facets[s.facet[f]].v)
                o = {o.x + p.x, o.y + p.y, o.z + p.z};
        const double corners = 3.0 * static_cast<double>(piece.size());
        o = {o.x / corners, o.y / corners, o.z / corners};
        double volume = 0, area = 0;
        for (int f : piece) {
            const StlFacet &t = facets[s.facet[f]];
            Vec a = sub(t.v[0], o), b = sub(t.v[1], o), c = sub(t.v[2], o);
            double v = dot(a, cross(b, c)) / 6;
            volume += s.flip[f] ? -v : v;
            Vec nrm = cross(sub(b, a), sub(c, a));
            area += std::sqrt(dot(nrm, nrm)) / 2;
        }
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
}

std::size_t Builder::bytes() const
{
    return bytes_of(vertex_pos) + bytes_of(distinct) + bytes_of(vertex_of) + bytes_of(clustered) +
           bytes_of(by_cell) + corner_index.bytes() + cell_index.bytes() + bytes_of(id_of) + bytes_of(weld_cell) +
           bytes_of(weld_first) + bytes_of(weld_last) + bytes_of(weld_next) + bytes_of(weld_pos) +
           bytes_of(text_bytes) + bytes_of(text_start) + bytes_of(text_id) + bytes_of(live) +
           bytes_of(face_key) + bytes_of(order) + bytes_of(face_of) +
           bytes_of(face_facet) + entries.bytes() + bytes_of(entry_link) + bytes_of(face_first) +
           bytes_of(by_source) + bytes_of(source_start) + bytes_of(net) + bytes_of(closed_in) +
           bytes_of(open_in) + result.bytes() + src.bytes() + next.bytes() + edges.bytes() + bytes_of(seen) +
           bytes_of(drop) + bytes_of(piece) + bytes_of(queue) + bytes_of(sheet) + bytes_of(odd_uses) +
           bytes_of(plane_of) + bytes_of(open_length) + bytes_of(placed_order) + bytes_of(placed_cell) +
           bytes_of(cell_start) + bytes_of(cell_vertex) + bytes_of(cell_fill) + bytes_of(cell_stamp) +
           bytes_of(cell_at) + bytes_of(placed);
}

}  // namespace

void *stl_large_alloc(std::size_t bytes)
{
    if (bytes >= HUGE_PAGE) {
        const std::size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
        void *p = nullptr;
        if (posix_memalign(&p, HUGE_PAGE, rounded) != 0)
            return nullptr;
        madvise(p, rounded, MADV_HUGEPAGE);
        return p;
    }
    return malloc(bytes > 0 ? bytes : 1);
}

void stl_large_free(void *p)
{
    free(p);
}

void stl_build_solid(StlArray<StlFacet> &facets, StlArray<StlWritten> &written)
{
    written.clear();
    if (facets.empty())
        return;
    Builder &b = builder;
    b.pending = &facets;
    b.weld();
    b.vertex_ids();
    Solid &s = b.result;
    b.frame_faces(s);
    b.drop_touching_walls(s);
    b.mend_t_junctions(s);
    b.orient(s);
    written.resize(s.size());
    for (std::size_t i = 0; i < s.size(); i++)
        written[i] = {s.facet[i], s.flip[i] != 0};
    b.pending = nullptr;
}

std::size_t stl_solid_kept(void)
{
    return builder.bytes();
}

void stl_release_solid(void)
{
    Builder none;
    std::swap(builder, none);
}

char *stl_put_number(char *p, double v)
{
    if (!(std::fabs(v) < 1e12))
        return p + std::snprintf(p, STL_NUMBER_MAX, "%f", v);
    const uint64_t bits = bits_of(v);
    const int e = static_cast<int>(bits >> 52) & 0x7ff;
    uint64_t m = bits & ((uint64_t(1) << 52) - 1);
    /* |v| = m 2^-s, with s at least 12 below 1e12. */
    int s;
    if (e == 0) {
        s = 1074;
    } else {
        m |= uint64_t(1) << 52;
        s = 1075 - e;
    }
    /* q = |v| 10^6 rounded to nearest, ties to even. */
    uint64_t q = 0;
    if (s < 128) {
        typedef unsigned __int128 Wide;
        const Wide x = static_cast<Wide>(m) * 1000000u, whole = x >> s, rest = x - (whole << s),
                   half = static_cast<Wide>(1) << (s - 1);
        q = static_cast<uint64_t>(whole);
        if (rest > half || (rest == half && (q & 1)))
            q++;
    }
    if (bits >> 63)
        *p++ = '-';
    static const char PAIRS[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    uint64_t whole = q / 1000000;
    unsigned frac = static_cast<unsigned>(q - whole * 1000000);
    char digits[24], *d = digits + sizeof digits;
    while (whole >= 100) {
        const unsigned two = static_cast<unsigned>(whole % 100);
        whole /= 100;
        d -= 2;
        std::memcpy(d, PAIRS + 2 * two, 2);
    }
    if (whole >= 10) {
        d -= 2;
        std::memcpy(d, PAIRS + 2 * whole, 2);
    } else {
        *--d = static_cast<char>('0' + whole);
    }
    const std::size_t n = static_cast<std::size_t>(digits + sizeof digits - d);
    std::memcpy(p, d, n);
    p += n;
    *p++ = '.';
    for (int k = 4; k >= 0; k -= 2) {
        std::memcpy(p + k, PAIRS + 2 * (frac % 100), 2);
        frac /= 100;
    }
    return p + 6;
}
