/*
 * The solid builder's records of pieces: the facets of a frame or of one
 * source by their corners' vertex ids (Solid), their edges (Edges), and
 * what a walk over the connected pieces of a solid works with (Walker).
 */
#ifndef KVX_RUV_DRIVERS_STL_PIECES_H
#define KVX_RUV_DRIVERS_STL_PIECES_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "ruv/drivers/stl_solid.h"

namespace stl_build {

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
    bool kept = false;  /* queue holds the whole piece the walk grew last */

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
        if (kept && !queue.empty() && queue[0] == root) {
            /* The walk that grew it kept the piece. */
            kept = false;
            for (int f : queue)
                fn(f);
            return;
        }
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
     * held, not the piece, unless `keep`): root is marked `mark`, and each neighbour g
     * of a facet f across half-edge h (g's own half-edge t) joins when
     * take(f, g, h, t) says so; fn(f) for each once its neighbours that
     * join are taken. */
    template <class Take, class Fn>
    void walk(int root, char mark, Take take, Fn fn, bool keep = false)
    {
        constexpr std::size_t AHEAD = 8;
        queue.clear();
        queue.push_back(root);
        seen[root] = mark;
        for (std::size_t head = 0; head < queue.size();) {
            const int f = queue[head++];
            /* The edges of a facet a few places on are asked of memory
             * (the facets of a piece lie anywhere). */
            if (head + AHEAD < queue.size())
                __builtin_prefetch(&edges.twin[3 * static_cast<std::size_t>(queue[head + AHEAD])]);
            if (!keep && head >= 4096 && 2 * head >= queue.size()) {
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
                 },
                 true);
            kept = true;
            finish(manifold, root);
            kept = false;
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

}  // namespace stl_build

#endif
